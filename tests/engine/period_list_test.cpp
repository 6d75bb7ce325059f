#include "engine/period_list.h"

#include <gtest/gtest.h>

#include "engine/powerhouse.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Fixtures are written as text: "0-10=1 11-20=1" days with values, and
// "0-10=1(0-6=1 18-24=1)" adds hour sub-periods.
struct Spec {
    int start, end;
    float value;
    std::vector<Spec> sub;
};

period_list_struct *build(const std::vector<Spec> &specs, period_list_struct *parent = nullptr)
{
    period_list_struct *head = nullptr, *tail = nullptr;
    for (const Spec &s : specs) {
        period_list_struct *p = new_period_struct();
        p->start = s.start;
        p->end = s.end;
        p->value = s.value;
        p->prev = tail ? tail : parent;
        (tail ? tail->next : head) = p;
        tail = p;
        p->sub_list = build(s.sub, p);
    }
    return head;
}

// Text of a list, checking every prev link on the way.
std::string show(const period_list_struct *list, const period_list_struct *parent = nullptr)
{
    std::string out;
    const period_list_struct *expected_prev = parent;
    for (const period_list_struct *p = list; p; p = p->next) {
        EXPECT_EQ(p->prev, expected_prev) << "bad prev link at " << p->start;
        expected_prev = p;
        if (!out.empty())
            out += " ";
        out += std::to_string(p->start) + "-" + std::to_string(p->end) + "=" +
               std::to_string(int(p->value));
        if (p->sub_list)
            out += "(" + show(p->sub_list, p) + ")";
    }
    return out;
}

} // namespace

TEST(PeriodList, Collapse)
{
    struct Case {
        const char *name;
        std::vector<Spec> list;
        std::string expected;
    } cases[] = {
        {"adjacent equal periods merge", {{0, 10, 1, {}}, {11, 20, 1, {}}}, "0-20=1"},
        {"a gap keeps them apart", {{0, 10, 1, {}}, {12, 20, 1, {}}}, "0-10=1 12-20=1"},
        {"a one-day overlap merges", {{0, 10, 1, {}}, {10, 20, 1, {}}}, "0-20=1"},
        {"a longer overlap does not", {{0, 10, 1, {}}, {9, 20, 1, {}}}, "0-10=1 9-20=1"},
        {"different values stay apart", {{0, 10, 1, {}}, {11, 20, 2, {}}}, "0-10=1 11-20=2"},
        {"three in one call", {{0, 9, 3, {}}, {10, 19, 3, {}}, {20, 29, 3, {}}, {30, 39, 4, {}}},
         "0-29=3 30-39=4"},
        {"merging resumes after a break",
         {{0, 9, 3, {}}, {10, 19, 4, {}}, {20, 29, 4, {}}, {30, 39, 4, {}}},
         "0-9=3 10-39=4"},
        {"different hours stay apart",
         {{0, 10, 1, {{0, 6, 1, {}}}}, {11, 20, 1, {{0, 8, 1, {}}}}},
         "0-10=1(0-6=1) 11-20=1(0-8=1)"},
        {"equal hours merge", {{0, 10, 1, {{0, 6, 1, {}}}}, {11, 20, 1, {{0, 6, 1, {}}}}},
         "0-20=1(0-6=1)"},
        {"hours are collapsed first, then compared",
         {{0, 10, 1, {{0, 6, 1, {}}, {6, 12, 1, {}}}}, {11, 20, 1, {{0, 12, 1, {}}}}},
         "0-20=1(0-12=1)"},
        // Hours are points on the clock: 0:3 and 4:6 leave the hour from 3
        // to 4 out, which a merge to 0:6 would add.
        {"hours a step apart stay apart", {{0, 10, 1, {{0, 3, 1, {}}, {4, 6, 1, {}}, {18, 24, 1, {}}}}},
         "0-10=1(0-3=1 4-6=1 18-24=1)"},
        {"hours that touch merge", {{0, 10, 1, {{0, 3, 1, {}}, {3, 6, 1, {}}}}}, "0-10=1(0-6=1)"},
        // A range that runs backwards is left as it is, and so is its
        // neighbour: 95-150 and 150-120 would otherwise lose days 121-150.
        {"a reversed day range is kept", {{95, 150, 1, {}}, {150, 120, 1, {}}},
         "95-150=1 150-120=1"},
        {"a reversed range before a forward one", {{20, 10, 1, {}}, {11, 30, 1, {}}},
         "20-10=1 11-30=1"},
        {"reversed hour ranges are kept", {{0, 10, 1, {{6, 0, 1, {}}, {0, 12, 1, {}}}}},
         "0-10=1(6-0=1 0-12=1)"},
        {"hours against none", {{0, 10, 1, {{0, 6, 1, {}}}}, {11, 20, 1, {}}},
         "0-10=1(0-6=1) 11-20=1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        period_list_struct *list = build(c.list);
        collapse_period_list(list);
        EXPECT_EQ(show(list), c.expected);
        destroy_period_struct(list);
    }
    collapse_period_list(nullptr);
}

// A collapsed list says what the list said: every six-hour slice of the
// season is in or out of it as a schedule (fish spill hours, powerhouse
// hours), and every day gets the same value as a planned spill (the last
// period holding the day sets it). Lists are drawn from a fixed sequence:
// short day ranges near each other, some running backwards, with hour
// ranges a step apart, touching or overlapping.
TEST(PeriodList, CollapsedListSaysTheSame)
{
    unsigned state = 12345u;
    auto next = [&state](int n) {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 16) % static_cast<unsigned>(n));
    };
    auto day_value = [](const period_list_struct *list, int day) {
        float v = -1.0f;
        for (const period_list_struct *p = list; p; p = p->next)
            if (p->start <= day && day <= p->end) v = p->value;
        return v;
    };
    for (int round = 0; round < 2000; ++round) {
        std::vector<Spec> days;
        int at = next(5);
        for (int k = 0, n = 1 + next(4); k < n; ++k) {
            Spec d{at, at + next(4) - 1, static_cast<float>(next(2)), {}};
            int hour = next(4);
            for (int h = 0, m = next(4); h < m && hour <= 24; ++h) {
                int end = std::min(24, hour + next(8) - 1);
                d.sub.push_back({hour, end, 0.0f, {}});
                hour = end + next(3);
            }
            if (next(2) == 0) d.sub.clear(), d.sub.push_back({0, 24, 0.0f, {}});
            at = d.end + next(3);
            days.push_back(d);
        }
        period_list_struct *list = build(days);
        period_list_struct *merged = make_deep_copy(list);
        collapse_period_list(merged);
        SCOPED_TRACE(show(list) + " collapsed to " + show(merged));
        for (int s = 0; s < 31 * 4; ++s)
            ASSERT_EQ(dam_slice_in_schedule(merged, s), dam_slice_in_schedule(list, s)) << "slice " << s;
        for (int d = 0; d < 31; ++d)
            ASSERT_EQ(day_value(merged, d), day_value(list, d)) << "day " << d;
        destroy_period_struct(list);
        destroy_period_struct(merged);
    }
}

TEST(PeriodList, DataEqual)
{
    period_list_struct *a = build({{0, 10, 1, {{0, 6, 2, {}}, {12, 24, 3, {}}}}});
    period_list_struct *b = build({{0, 10, 1, {{0, 6, 2, {}}, {12, 24, 3, {}}}}});
    period_list_struct *shorter = build({{0, 10, 1, {{0, 6, 2, {}}}}});
    period_list_struct *other_hour = build({{0, 10, 1, {{0, 6, 2, {}}, {12, 23, 3, {}}}}});
    period_list_struct *other_end = build({{0, 11, 1, {{0, 6, 2, {}}, {12, 24, 3, {}}}}});
    EXPECT_EQ(period_data_equal(nullptr, nullptr), 1);
    EXPECT_EQ(period_data_equal(a, nullptr), 0);
    EXPECT_EQ(period_data_equal(a, b), 1);
    EXPECT_EQ(period_data_equal(a, shorter), 0);
    EXPECT_EQ(period_data_equal(shorter, a), 0);
    EXPECT_EQ(period_data_equal(a, other_hour), 0);
    EXPECT_EQ(period_data_equal(a, other_end), 0);
    for (period_list_struct *p : {a, b, shorter, other_hour, other_end})
        destroy_period_struct(p);
}

TEST(PeriodList, CheckDailyRanges)
{
    struct Case {
        std::vector<Spec> list;
        int bad;
    } cases[] = {
        {{{0, 365, 1, {{0, 24, 1, {}}}}}, 0},
        {{{0, 366, 1, {}}}, 1},
        {{{-1, 10, 1, {}}}, 1},
        {{{0, 10, 1, {}}, {20, 30, 1, {{0, 25, 1, {}}}}}, 1},
        {{{0, 10, 1, {{-1, 4, 1, {}}}}}, 1},
        {{}, 0},
    };
    for (const Case &c : cases) {
        period_list_struct *list = build(c.list);
        EXPECT_EQ(check_daily_period_list(list), c.bad) << show(list);
        destroy_period_struct(list);
    }
}

TEST(PeriodList, DeepCopyIsIndependentOfItsSource)
{
    period_list_struct *source =
        build({{0, 100, 1, {{0, 6, 1, {}}, {18, 24, 1, {}}}}, {101, 365, 0, {}}});
    period_list_struct *copy = make_deep_copy(source);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(show(copy), show(source)); // show() also checks every prev link of the copy
    EXPECT_EQ(copy->prev, nullptr);
    for (const period_list_struct *c = copy, *s = source; c; c = c->next, s = s->next) {
        EXPECT_NE(c, s);
        if (s->sub_list) {
            EXPECT_NE(c->sub_list, s->sub_list);
            EXPECT_EQ(c->sub_list->prev, c);
        }
    }
    destroy_period_struct(copy); // the sanitizer build sees any shared node freed twice
    EXPECT_EQ(show(source), "0-100=1(0-6=1 18-24=1) 101-365=0");

    // A copy of a sub-period list or of a later period has no link back
    // into the source either.
    period_list_struct *sub_copy = make_deep_copy(source->sub_list);
    period_list_struct *tail_copy = make_deep_copy(source->next);
    EXPECT_EQ(sub_copy->prev, nullptr);
    EXPECT_EQ(tail_copy->prev, nullptr);
    destroy_period_struct(source);
    EXPECT_EQ(show(sub_copy), "0-6=1 18-24=1");
    EXPECT_EQ(show(tail_copy), "101-365=0");
    destroy_period_struct(sub_copy);
    destroy_period_struct(tail_copy);
    EXPECT_EQ(make_deep_copy(nullptr), nullptr);
}

TEST(PeriodList, FreeOnePeriodLeavesTheRest)
{
    period_list_struct *list = build({{0, 10, 1, {{0, 6, 1, {}}}}, {11, 20, 2, {}}});
    period_list_struct *rest = list->next;
    rest->prev = nullptr;
    free_period_struct(list);
    EXPECT_EQ(show(rest), "11-20=2");
    destroy_period_struct(rest);
    destroy_period_struct(nullptr);
}
