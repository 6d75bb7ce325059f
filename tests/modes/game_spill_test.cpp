// Per-game spill schedules: the fish spill slices of an hour list and its
// daily fraction, and the planned spill fraction per six-hour slice that an
// archive period's planned and over-generation spill give a dam.
#include "modes/game_spill.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/log.h"
#include "engine/period_list.h"
#include "engine/powerhouse.h"
#include "engine/records.h"
#include "engine/spill.h"
#include "files/flow_archive.h"
#include "files/monte_records.h"
#include "support/doc_files.h"
#include "support/fixture_river.h"
#include "support/golden.h"
#include "support/period_lists.h"
#include "support/program_runner.h"

namespace {

// The hour ranges alone, as the sub-list of one day span.
period_list_struct *make_hours(const std::vector<std::pair<int, int>> &hours)
{
    period_list_struct *day = make_period_list({{0, 0, 0.0f, hours}});
    period_list_struct *sub = day->sub_list;
    day->sub_list = nullptr;
    destroy_period_struct(day);
    if (sub != nullptr)
        sub->prev = nullptr;
    return sub;
}

struct HourCase {
    const char *name;
    std::vector<std::pair<int, int>> hours;
    int slices[4];
    double fraction;  // the share of the day in those slices
    const char *said = nullptr; // the whole warning of the rounding, if any
};

class FishHours : public ::testing::TestWithParam<HourCase> {};

// The slices are those a scenario takes (its slice test on the same hours),
// the daily fraction is the share of the day in them, and the words say
// exactly that, once.
TEST_P(FishHours, SlicesAndDailyFraction)
{
    const HourCase &c = GetParam();
    fish_hour(nullptr, 0); // no earlier hours cached
    LogCapture log;
    period_list_struct *hours = make_hours(c.hours);
    period_list_struct *day = make_period_list({{0, 0, 0.0f, c.hours}});
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(fish_hour(hours, k), c.slices[k]) << "slice " << k;
        EXPECT_EQ(dam_slice_in_schedule(day, k), c.slices[k]) << "scenario, slice " << k;
    }
    EXPECT_DOUBLE_EQ(daily_fraction(hours), c.fraction);
    if (c.said == nullptr) {
        EXPECT_EQ(log.entries().size(), 0u) << log.text();
    } else {
        ASSERT_EQ(log.entries().size(), 1u) << log.text();
        EXPECT_EQ(log.entries()[0].text, c.said);
        // The slices are taken: a warning, not an error.
        EXPECT_EQ(log.entries()[0].level, L_WARNING);
    }
    destroy_period_struct(day);
    destroy_period_struct(hours);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, FishHours,
    ::testing::Values(
        HourCase{"night_as_two_ranges", {{0, 6}, {18, 24}}, {1, 0, 0, 1}, 0.5},
        HourCase{"off_grid_rounded", {{2, 20}}, {1, 1, 1, 0}, 0.75,
                 "Warning: spill schedule and dam time slice mismatch: fish spill hours 2:20 taken as 0:18\n"},
        HourCase{"start_too_late_in_its_slice", {{4, 20}}, {0, 1, 1, 0}, 0.5,
                 "Warning: spill schedule and dam time slice mismatch: fish spill hours 4:20 taken as 6:18\n"},
        HourCase{"four_hours_take_their_slice", {{0, 4}}, {1, 0, 0, 0}, 0.25,
                 "Warning: spill schedule and dam time slice mismatch: fish spill hours 0:4 taken as 0:6\n"},
        HourCase{"seven_hours_over_two_slices", {{1, 8}}, {1, 0, 0, 0}, 0.25,
                 "Warning: spill schedule and dam time slice mismatch: fish spill hours 1:8 taken as 0:6\n"},
        // Three hours in each of two slices: only the slice whose middle
        // hour (3) lies in them.
        HourCase{"three_hours_either_side_of_a_boundary", {{3, 9}}, {1, 0, 0, 0}, 0.25,
                 "Warning: spill schedule and dam time slice mismatch: fish spill hours 3:9 taken as 0:6\n"},
        HourCase{"one_hour_fills_no_slice", {{1, 2}}, {0, 0, 0, 0}, 0.0,
                 "Warning: spill schedule and dam time slice mismatch: fish spill hours 1:2 fill no six-hour "
                 "slice, none taken\n"},
        HourCase{"late_start_in_a_short_range", {{16, 20}}, {0, 0, 0, 0}, 0.0,
                 "Warning: spill schedule and dam time slice mismatch: fish spill hours 16:20 fill no six-hour "
                 "slice, none taken\n"},
        HourCase{"whole_day", {{0, 24}}, {1, 1, 1, 1}, 1.0},
        HourCase{"no_hours", {}, {0, 0, 0, 0}, 0.0}),
    [](const auto &info) { return std::string(info.param.name); });

// The answer follows the hours, not the address of the list: a list changed
// in place (as a freed list's memory reused by a new one) is rounded anew.
TEST(FishHoursCache, FollowsTheContentOfAReusedList)
{
    period_list_struct *hours = make_hours({{0, 6}});
    EXPECT_EQ(fish_hour(hours, 0), 1);
    EXPECT_EQ(fish_hour(hours, 3), 0);
    EXPECT_DOUBLE_EQ(daily_fraction(hours), 0.25);
    hours->start = 18;
    hours->end = 24;
    EXPECT_EQ(fish_hour(hours, 0), 0);
    EXPECT_EQ(fish_hour(hours, 3), 1);
    EXPECT_DOUBLE_EQ(daily_fraction(hours), 0.25);
    hours->end = 20;
    EXPECT_DOUBLE_EQ(daily_fraction(hours), 0.0);
    destroy_period_struct(hours);
}

// One dam with a flow of 100 kcfs every day, fish spill at night (hours
// 0-6 and 18-24: slices 0 and 3, half the day), an archive of one period.
class SpillSchedule : public ::testing::Test {
protected:
    void SetUp() override
    {
        FixtureRiver::build();
        dam = FixtureRiver::seg("Lower Dam");
        ASSERT_NE(dam, nullptr);
        for (float &f : dam->dam->flow)
            f = 100.0f;
        header.ndams = 1;
        header.dams = {dam};
    }
    void TearDown() override
    {
        FixtureRiver::destroy();
    }
    void schedules(const std::vector<period_span> &fish, const std::vector<period_span> &planned)
    {
        destroy_period_struct(dam->dam->fish_spill);
        destroy_period_struct(dam->dam->planned_spill);
        dam->dam->fish_spill = make_period_list(fish);
        dam->dam->planned_spill = make_period_list(planned);
    }
    void period(int start, int end)
    {
        header.periods = make_period_list({{start, end, 0.0f, {}}});
        header.nperiods = 1;
    }
    float slice(int day, int k) const
    {
        return dam->dam->planned_spill_fraction[4 * day + k];
    }

    river_segment *dam = nullptr;
    archive_header header;
};

struct ScheduleCase {
    const char *name;
    std::vector<period_span> fish;
    std::vector<period_span> planned;
    int first, last;  // the archive period
    game_spill row;   // planned, over, total (kcfs)
    int source;
    float fish_value;   // fish slices on the period's first day
    float other_value;  // the other slices that day
    int last_set_day;   // last day of the period with a value (-1: none)
    const char *message;  // expected in the log ("" for none)
};

class SpillScheduleCases : public SpillSchedule, public ::testing::WithParamInterface<ScheduleCase> {};

TEST_P(SpillScheduleCases, SetsTheSlicesOfThePeriod)
{
    const ScheduleCase &c = GetParam();
    schedules(c.fish, c.planned);
    period(c.first, c.last);
    // Left-overs of an earlier game are cleared.
    for (float &f : dam->dam->planned_spill_fraction)
        f = 0.9f;
    LogCapture log;
    compute_spill_sched(dam, &header, &c.row, c.source);

    EXPECT_NEAR(slice(c.first, 0), c.fish_value, 1e-5);
    EXPECT_NEAR(slice(c.first, 3), c.fish_value, 1e-5);
    EXPECT_NEAR(slice(c.first, 1), c.other_value, 1e-5);
    EXPECT_NEAR(slice(c.first, 2), c.other_value, 1e-5);
    for (int d = 0; d < DAYS_IN_SEASON; ++d) {
        const bool set = d >= c.first && d <= c.last_set_day;
        for (int k = 0; k < 4; ++k) {
            const float v = slice(d, k);
            ASSERT_TRUE(std::isfinite(v));
            if (!set) {
                ASSERT_EQ(v, 0.0f) << "day " << d << " slice " << k;
            }
        }
    }
    if (*c.message != '\0') {
        EXPECT_GT(log.count(c.message), 0) << log.text();
    }
    // A schedule says at most a warning of what it took: the game runs.
    for (const auto &e : log.entries())
        EXPECT_NE(e.level, L_ERROR) << e.text;
}

const std::vector<period_span> night{{0, 365, 0.0f, {{0, 6}, {18, 24}}}};
const std::vector<period_span> planned_all{{0, 365, 0.3f, {}}};

INSTANTIATE_TEST_SUITE_P(
    Periods, SpillScheduleCases,
    ::testing::Values(
        // 0.2 x 100 x 10 / (10 x 0.5 x 100) = 0.4 in the fish slices.
        ScheduleCase{"archive_plan", night, planned_all, 10, 19, {0.2f, 0.0f, 100.0f}, 2, 0.4f,
                     0.0f, 19, ""},
        // 0.4 + 0.4 / 0.5 = 1.2: fish slices 1, the rest 0.2 x 0.5 / 0.5.
        ScheduleCase{"overgeneration_overflows", night, planned_all, 10, 19,
                     {0.2f, 0.4f, 100.0f}, 2, 1.0f, 0.2f, 19, ""},
        ScheduleCase{"plan_above_all_spill", night, planned_all, 10, 19, {0.6f, 0.0f, 100.0f}, 2, 1.0f,
                     0.0f, 19, "inadequate spill schedule"},
        ScheduleCase{"nothing_from_archive", night, planned_all, 10, 19, {0.0f, 0.0f, 100.0f}, 2, 0.0f,
                     0.0f, -1, ""},
        // User data: the dam's own planned value in its fish slices.
        ScheduleCase{"own_plan", night, planned_all, 10, 19, {0.2f, 0.0f, 100.0f}, 0, 0.3f,
                     0.0f, 19, ""},
        // Own plan only where its entry lies; the rest of the period has no
        // fish spill hours and needs none.
        ScheduleCase{"own_plan_past_fish_hours", {{0, 14, 0.0f, {{0, 6}, {18, 24}}}},
                     {{0, 14, 0.3f, {}}}, 10, 19, {0.0f, 0.0f, 100.0f}, 0, 0.3f, 0.0f, 14, ""},
        ScheduleCase{"fish_hours_elsewhere", {{200, 300, 0.0f, {{0, 6}, {18, 24}}}},
                     planned_all, 10, 19, {0.2f, 0.0f, 100.0f}, 2, 0.0f, 0.0f, -1,
                     "archive period 0 (days 10-19) at Lower Dam: 10 days outside the dam's fish spill periods "
                     "(days 10-19) spill nothing\n"},
        // Fish spill all day: over-generation has no other hours to go to.
        ScheduleCase{"fish_hours_all_day", {{0, 365, 0.0f, {{0, 24}}}}, planned_all, 10, 19,
                     {0.2f, 0.9f, 100.0f}, 2, 1.0f, 1.0f, 19, ""},
        ScheduleCase{"no_plan_entry_overgeneration_only", night, {}, 10, 19,
                     {0.2f, 0.25f, 100.0f}, 2, 0.5f, 0.0f, 19, "no planned spill hours"}),
    [](const auto &info) { return std::string(info.param.name); });

// The small river's archive of three periods (days 0-99, 100-190,
// 191-365) with spill in the second only, at a dam of 100 kcfs every day
// whose data file plans 0.2 in days 100 to 190.
struct SpanValues {
    int first, last;   // days
    float slices[4];   // the planned spill fraction of each slice of those days
};

struct ArchivePeriodCase {
    const char *name;
    std::vector<period_span> fish;
    int source;
    game_spill row;  // period 100-190: planned, over, total (kcfs)
    std::vector<SpanValues> spill;  // every other slice of the season is 0
    std::vector<std::string> said;  // every warning, whole, in order
    bool plan_leaves_the_dam;       // the planned share of the period is spilled
};

class ArchivePeriodCases : public SpillSchedule, public ::testing::WithParamInterface<ArchivePeriodCase> {};

// Spill falls on the days and in the slices a scenario of the same
// schedules spills in, the period's planned share is spread over them, and
// the words say exactly what is taken.
TEST_P(ArchivePeriodCases, SpillsOnlyWhereTheFishSpillScheduleAllows)
{
    const ArchivePeriodCase &c = GetParam();
    schedules(c.fish, {{100, 190, 0.2f, {}}});
    header.periods = make_period_list({{0, 99, 0.0f, {}}, {100, 190, 0.0f, {}}, {191, 365, 0.0f, {}}});
    header.nperiods = 3;
    const game_spill rows[3] = {{0.0f, 0.0f, 100.0f}, c.row, {0.0f, 0.0f, 100.0f}};
    fish_hour(nullptr, 0); // no earlier hours cached
    LogCapture log;
    compute_spill_sched(dam, &header, rows, c.source);

    double spilled = 0.0; // kcfs-days
    for (int d = 0; d < DAYS_IN_SEASON; ++d) {
        const SpanValues *span = nullptr;
        for (const SpanValues &v : c.spill)
            if (v.first <= d && d <= v.last)
                span = &v;
        for (int k = 0; k < 4; ++k) {
            const float expected = span != nullptr ? span->slices[k] : 0.0f;
            ASSERT_NEAR(slice(d, k), expected, 1e-5) << "day " << d << " slice " << k;
            spilled += slice(d, k) * dam->dam->flow[d] / 4.0;
        }
    }
    if (c.plan_leaves_the_dam) {
        EXPECT_NEAR(spilled, c.row.planned * c.row.total * 91.0, 1e-3);
    }
    std::vector<std::string> said;
    for (const auto &e : log.entries())
        if (e.level <= L_WARNING)
            said.push_back(e.text);
    EXPECT_EQ(said, c.said);
    for (const auto &e : log.entries())
        EXPECT_NE(e.level, L_ERROR) << e.text;

    // A scenario of the same schedules spills in the same slices.
    const std::vector<float> archive(std::begin(dam->dam->planned_spill_fraction),
                                     std::end(dam->dam->planned_spill_fraction));
    set_dam_planned_spill(dam);
    for (int s = 0; s < SLICES_IN_SEASON; ++s)
        ASSERT_EQ(dam->dam->planned_spill_fraction[s] > 0.0f, archive[static_cast<size_t>(s)] > 0.0f)
            << "slice " << s;
}

const char gap_before[] = "Warning: archive period 1 (days 100-190) at Lower Dam: 20 days outside the dam's fish spill "
                          "periods (days 100-119) spill nothing";
const char gap_within[] = "Warning: archive period 1 (days 100-190) at Lower Dam: 19 days outside the dam's fish spill "
                          "periods (days 131-149) spill nothing";
const char gap_after[] = "Warning: archive period 1 (days 100-190) at Lower Dam: 40 days outside the dam's fish spill "
                         "periods (days 151-190) spill nothing";
const std::vector<std::pair<int, int>> night_hours{{0, 6}, {18, 24}};

std::vector<std::string> taken_as_0_6(const char *hours)
{
    return {"Warning: spill schedule and dam time slice mismatch: fish spill hours " + std::string(hours) +
            " taken as 0:6\n"};
}

std::string spread_over(int days)
{
    return "; the period's planned spill is spread over its " + std::to_string(days) + " days of fish spill\n";
}

// a = planned x total x 91 days / (the fish spill days x their share of the
// day x total).
INSTANTIATE_TEST_SUITE_P(
    Days, ArchivePeriodCases,
    ::testing::Values(
        // 0.1 x 91 / (71 x 0.5)
        ArchivePeriodCase{"fish_spill_from_day_120_plan_0_10", {{120, 190, 0.0f, night_hours}}, 2,
                          {0.1f, 0.0f, 100.0f}, {{120, 190, {0.256338f, 0, 0, 0.256338f}}},
                          {gap_before + spread_over(71)}, true},
        ArchivePeriodCase{"fish_spill_from_day_120_plan_0_20", {{120, 190, 0.0f, night_hours}}, 2,
                          {0.2f, 0.0f, 100.0f}, {{120, 190, {0.512676f, 0, 0, 0.512676f}}},
                          {gap_before + spread_over(71)}, true},
        // 0.1 x 91 / (72 x 0.5)
        ArchivePeriodCase{"fish_spill_with_a_gap_plan_0_10",
                          {{100, 130, 0.0f, night_hours}, {150, 190, 0.0f, night_hours}}, 2,
                          {0.1f, 0.0f, 100.0f},
                          {{100, 130, {0.252778f, 0, 0, 0.252778f}}, {150, 190, {0.252778f, 0, 0, 0.252778f}}},
                          {gap_within + spread_over(72)}, true},
        ArchivePeriodCase{"fish_spill_with_a_gap_plan_0_20",
                          {{100, 130, 0.0f, night_hours}, {150, 190, 0.0f, night_hours}}, 2,
                          {0.2f, 0.0f, 100.0f},
                          {{100, 130, {0.505556f, 0, 0, 0.505556f}}, {150, 190, {0.505556f, 0, 0, 0.505556f}}},
                          {gap_within + spread_over(72)}, true},
        // 0.1 x 91 / (51 x 0.5): fish spill ending before the period does
        // is the same, not a refusal.
        ArchivePeriodCase{"fish_spill_to_day_150_plan_0_10", {{100, 150, 0.0f, night_hours}}, 2,
                          {0.1f, 0.0f, 100.0f}, {{100, 150, {0.356863f, 0, 0, 0.356863f}}},
                          {gap_after + spread_over(51)}, true},
        // The data file's own plan, and over-generation spill: the days
        // outside spill nothing either.
        ArchivePeriodCase{"own_plan_fish_spill_from_day_120", {{120, 190, 0.0f, night_hours}}, 0,
                          {0.1f, 0.0f, 100.0f}, {{120, 190, {0.2f, 0, 0, 0.2f}}}, {gap_before + std::string("\n")},
                          false},
        ArchivePeriodCase{"overgeneration_fish_spill_from_day_120", {{120, 190, 0.0f, night_hours}}, 2,
                          {0.0f, 0.1f, 100.0f}, {{120, 190, {0.2f, 0, 0, 0.2f}}}, {gap_before + std::string("\n")},
                          false}),
    [](const auto &info) { return std::string(info.param.name); });

// Hours off the six-hour slices: the planned share is worked out over the
// slices that spill, so hours taken as 0:6 spill as 0:6 written does.
INSTANTIATE_TEST_SUITE_P(
    Hours, ArchivePeriodCases,
    ::testing::Values(
        // 0.1 x 91 / (91 x 0.25)
        ArchivePeriodCase{"hours_0_6_plan_0_10", {{100, 190, 0.0f, {{0, 6}}}}, 2, {0.1f, 0.0f, 100.0f},
                          {{100, 190, {0.4f, 0, 0, 0}}}, {}, true},
        ArchivePeriodCase{"hours_0_4_plan_0_10", {{100, 190, 0.0f, {{0, 4}}}}, 2, {0.1f, 0.0f, 100.0f},
                          {{100, 190, {0.4f, 0, 0, 0}}},
                          taken_as_0_6("0:4"), true},
        ArchivePeriodCase{"hours_0_4_plan_0_20", {{100, 190, 0.0f, {{0, 4}}}}, 2, {0.2f, 0.0f, 100.0f},
                          {{100, 190, {0.8f, 0, 0, 0}}},
                          taken_as_0_6("0:4"), true},
        ArchivePeriodCase{"hours_1_8_plan_0_10", {{100, 190, 0.0f, {{1, 8}}}}, 2, {0.1f, 0.0f, 100.0f},
                          {{100, 190, {0.4f, 0, 0, 0}}},
                          taken_as_0_6("1:8"), true},
        ArchivePeriodCase{"hours_1_8_plan_0_20", {{100, 190, 0.0f, {{1, 8}}}}, 2, {0.2f, 0.0f, 100.0f},
                          {{100, 190, {0.8f, 0, 0, 0}}},
                          taken_as_0_6("1:8"), true},
        // Over-generation spill fills the slice, the rest of it the others:
        // 0.1 / 0.25 = 0.4 on top of 0.4 there.
        ArchivePeriodCase{"hours_1_8_overgeneration", {{100, 190, 0.0f, {{1, 8}}}}, 2, {0.1f, 0.1f, 100.0f},
                          {{100, 190, {0.8f, 0, 0, 0}}},
                          taken_as_0_6("1:8"), false},
        // No slice spills: that is said, and nothing else.
        ArchivePeriodCase{"hours_1_2_plan_0_10", {{100, 190, 0.0f, {{1, 2}}}}, 2, {0.1f, 0.0f, 100.0f}, {},
                          {"Warning: spill schedule and dam time slice mismatch: fish spill hours 1:2 fill no six-hour "
                           "slice, none taken\n"},
                          false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SpillSchedule, PeriodPastTheSeasonIsCutWithAWarning)
{
    schedules(night, planned_all);
    period(360, 400);
    LogCapture log;
    game_spill row{0.0f, 0.2f, 100.0f};
    compute_spill_sched(dam, &header, &row, 2);
    EXPECT_EQ(log.count("period data beyond last season day"), 1) << log.text();
    EXPECT_NEAR(slice(365, 0), 0.4f, 1e-5);
    EXPECT_NEAR(slice(359, 0), 0.0f, 1e-5);
}

TEST_F(SpillSchedule, EveryArchiveDamOfTheRiverGetsItsRow)
{
    schedules(night, planned_all);
    river_segment *upper = FixtureRiver::seg("Upper Dam");
    for (float &f : upper->dam->flow)
        f = 100.0f;
    destroy_period_struct(upper->dam->fish_spill);
    destroy_period_struct(upper->dam->planned_spill);
    upper->dam->fish_spill = make_period_list(night);
    upper->dam->planned_spill = make_period_list(planned_all);
    // Rows: an abbreviation the river lacks, the lower dam, the upper dam.
    header.dams = {nullptr, dam, upper};
    header.ndams = 3;
    header.periods = make_period_list({{0, 99, 0.0f, {}}, {100, 199, 0.0f, {}}});
    header.nperiods = 2;
    game_spills_table *spills = alloc_game_spills(3, 2);
    ASSERT_NE(spills, nullptr);
    spills->row(0)[0] = {0.9f, 0.0f, 100.0f};
    spills->row(1)[1] = {0.1f, 0.0f, 100.0f};
    spills->row(2)[0] = {0.3f, 0.0f, 100.0f};
    LogCapture log;
    EXPECT_EQ(monte_compute_spill_schedules(&header, spills, 2), &header);
    EXPECT_NEAR(dam->dam->planned_spill_fraction[4 * 50], 0.0f, 1e-6);
    EXPECT_NEAR(dam->dam->planned_spill_fraction[4 * 150], 0.2f, 1e-5);
    EXPECT_NEAR(upper->dam->planned_spill_fraction[4 * 50], 0.6f, 1e-5);
    EXPECT_NEAR(upper->dam->planned_spill_fraction[4 * 150], 0.0f, 1e-6);
    free_game_spills(spills);
}

// The daily values of a series written in the compressed form of the data
// files ("[a:b] v", "[*] v", or the next day's value).
std::vector<double> series_days(const std::string &text)
{
    std::vector<double> days;
    std::istringstream words(text);
    std::string word;
    std::smatch m;
    static const std::regex range("\\[([0-9]+):([0-9]+)\\]");
    while (words >> word) {
        std::string value;
        if (word == "[*]" && words >> value)
            days.assign(366, std::stod(value));
        else if (std::regex_match(word, m, range) && words >> value)
            days.resize(static_cast<size_t>(std::stoi(m[2]) + 1), std::stod(value));
        else
            days.push_back(std::stod(word));
    }
    return days;
}

// Each series of Clear Dam's daily spill fraction in a summary: its days
// with spill, and its value on `day`.
struct SpillSeries {
    std::set<int> days;
    double on_day;
};

std::vector<SpillSeries> spill_series(const std::string &summary, int day)
{
    std::vector<SpillSeries> all;
    static const std::regex series("spill fraction vs. Julian day for Clear Dam ((?:[^\n]*\n)(?:\t\t\t[^\n]*\n)*)");
    for (std::sregex_iterator m(summary.begin(), summary.end(), series), end; m != end; ++m) {
        const std::vector<double> values = series_days((*m)[1]);
        EXPECT_EQ(values.size(), 366u) << (*m)[0];
        SpillSeries s{{}, values.size() > static_cast<size_t>(day) ? values[static_cast<size_t>(day)] : -1.0};
        for (size_t d = 0; d < values.size(); ++d)
            if (values[d] > 0.0)
                s.days.insert(static_cast<int>(d));
        all.push_back(s);
    }
    return all;
}

std::set<int> day_set(const std::vector<std::pair<int, int>> &spans)
{
    std::set<int> days;
    for (const auto &[first, last] : spans)
        for (int d = first; d <= last; ++d)
            days.insert(d);
    return days;
}

struct RiverCase {
    const char *name;
    const char *fish_spill;  // Clear Dam's line in my.dat
    std::vector<std::pair<int, int>> spilling;  // the days that spill
    double game_values[2];  // the two archive games' daily spill fraction on a spilling day
    const char *said;  // the archive run's warning, whole
};

class RiverSpillDays : public ::testing::TestWithParam<RiverCase> {};

// The small river of docs/your-own-river.md, its archive spilling 0.10 and
// 0.20 of Clear Dam's flow in days 100 to 190, with the variance
// suppressed: an archive game spills on the days a scenario of the same
// data file spills, and the period's share over those days alone (half a
// day of fish spill hours, so a day's fraction is half the slices').
TEST_P(RiverSpillDays, AnArchiveGameSpillsOnTheDaysAScenarioSpills)
{
    const RiverCase &c = GetParam();
    std::map<std::string, std::string> files = files_shown(doc_text("your-own-river.md"));
    ASSERT_EQ(files.count("my.dat"), 1u);
    std::string &season = files["my.dat"];
    for (const auto &[from, to] : {std::pair<std::string, std::string>{"    fish_spill 100:190 (0:6, 18:24)\n",
                                                                       std::string("    ") + c.fish_spill + "\n"},
                                   {"    output_settings 1\n", "    output_settings 257\n"}}) {
        const size_t at = season.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        season.replace(at, from.size(), to);
    }
    season += "runtime_settings 1\n";
    files[".quelp1-alts"] = "archived\n";
    ScratchDir dir;
    std::filesystem::create_directory(dir.file("archived"));
    std::filesystem::create_directory(dir.file("mine"));
    for (const auto &[name, text] : files)
        dir.write(name, text);

    const ProgramResult scenario = run_program(dir.path(), "-b -s -r my.desc -f my.dat");
    ASSERT_EQ(scenario.status, 0) << scenario.out << scenario.err;
    const ProgramResult archive = run_program(dir.path(), "-b -m -u -r my.desc");
    ASSERT_EQ(archive.status, 0) << archive.out << archive.err;
    EXPECT_NE(archive.out.find(c.said), std::string::npos) << archive.out;
    EXPECT_EQ(archive.out.find("ERROR"), std::string::npos) << archive.out;

    const int day = c.spilling.front().first;
    const std::vector<SpillSeries> alone = spill_series(read_text_file(dir.file("summary.dat")), day);
    const std::vector<SpillSeries> games = spill_series(read_text_file(dir.file("summary.alt1")), day);
    ASSERT_EQ(alone.size(), 1u);
    ASSERT_EQ(games.size(), 2u);
    EXPECT_EQ(alone[0].days, day_set(c.spilling));
    for (size_t g = 0; g < 2; ++g) {
        SCOPED_TRACE("game " + std::to_string(g + 1));
        EXPECT_EQ(games[g].days, alone[0].days);
        EXPECT_NEAR(games[g].on_day, c.game_values[g], 0.005); // written with two decimals
    }
}

INSTANTIATE_TEST_SUITE_P(
    FishSpill, RiverSpillDays,
    ::testing::Values(
        // 0.10 x 91 / 71 / 2, 0.20 x 91 / 71 / 2.
        RiverCase{"from_day_120", "fish_spill 120:190 (0:6, 18:24)", {{120, 190}}, {0.128169, 0.256338},
                  "Warning: archive period 1 (days 100-190) at Clear Dam: 20 days outside the dam's fish spill "
                  "periods (days 100-119) spill nothing; the period's planned spill is spread over its 71 days of "
                  "fish spill\n"},
        // 0.10 x 91 / 72 / 2, 0.20 x 91 / 72 / 2.
        RiverCase{"with_a_gap", "fish_spill 100:130 (0:6, 18:24) 150:190 (0:6, 18:24)", {{100, 130}, {150, 190}},
                  {0.126389, 0.252778},
                  "Warning: archive period 1 (days 100-190) at Clear Dam: 19 days outside the dam's fish spill "
                  "periods (days 131-149) spill nothing; the period's planned spill is spread over its 72 days of "
                  "fish spill\n"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
