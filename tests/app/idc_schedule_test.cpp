// Schedule data controls: period lists into day and hour containers and
// back, compared as list structures, and the three controls' round trips.
#include "app/idc_schedule.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_test_util.h"
#include "engine/period_list.h"
#include "support/fixture_river.h"

namespace {

// "[a,b]v{[s,e),...} ..." of a list; "!" marks a broken prev link.
std::string describe(const period_list_struct *list)
{
    // prev starts as null, so the head node must also have a null prev link; any node whose prev
    // does not point at the node printed just before it gets a '!' in front, so one string
    // comparison checks both link directions.
    std::ostringstream out;
    const period_list_struct *prev = nullptr;
    for (const period_list_struct *p = list; p != nullptr; prev = p, p = p->next) {
        if (p != list)
            out << ' ';
        if (p->prev != prev)
            out << '!';
        // value is a float printed with the stream's default six significant digits, so a stored
        // 0.3f prints as 0.3 and 0.5f as 0.5.
        out << '[' << p->start << ',' << p->end << ']' << p->value;
        if (p->sub_list != nullptr) {
            out << '{';
            const period_list_struct *sprev = nullptr;
            for (const period_list_struct *s = p->sub_list; s != nullptr; sprev = s, s = s->next) {
                if (s != p->sub_list)
                    out << ',';
                if (s->prev != sprev)
                    out << '!';
                // Sub-periods print as half-open [start,end) and their value is not printed.
                out << '[' << s->start << ',' << s->end << ')';
            }
            out << '}';
        }
    }
    return out.str();
}

// Builds one unlinked node; linking into a list is left to chain.
period_list_struct *period(int start, int end, float value, period_list_struct *subs = nullptr)
{
    period_list_struct *p = new_period_struct();
    p->start = start;
    p->end = end;
    p->value = value;
    p->sub_list = subs;
    return p;
}

period_list_struct *chain(std::vector<period_list_struct *> ps)
{
    // Writing the bound as i + 1 < size avoids size_t underflow, so an empty vector skips the loop
    // and yields nullptr, and a single node is returned unchanged.
    for (size_t i = 0; i + 1 < ps.size(); ++i) {
        ps[i]->next = ps[i + 1];
        ps[i + 1]->prev = ps[i];
    }
    return ps.empty() ? nullptr : ps[0];
}

datContainer dayForm()
{
    // Day form: the tests address it with setDouble/getDouble for days 0 through 365.
    return datContainer(366, 2, 0);
}

datContainer hourForm()
{
    // Hour form: int slots indexed day * 24 + hour, so the last slot is 365 * 24 + 23 = 8783.
    return datContainer(0, 2, 366 * 24);
}

void setDays(datContainer &c, int from, int to, double v)
{
    // Both bounds are inclusive, so setDays(c, 100, 199, v) fills 100 days.
    for (int d = from; d <= to; ++d)
        c.setDouble(d, v);
}

void setHours(datContainer &c, int fromDay, int toDay, int fromHour, int toHour)
{
    // Both hour bounds are inclusive, so hours 6 to 17 set 12 slots, which the list form shows as
    // the half-open [6,18).
    for (int d = fromDay; d <= toDay; ++d)
        for (int h = fromHour; h <= toHour; ++h)
            c.setInt(d * 24 + h, 1);
}

class Schedules : public RiverControls {
protected:
    idcPlannedSpillDays conv; // any control converts
};

TEST_F(Schedules, ContainerToList)
{
    // hours selects the form, fill sets the input cells, and list is the expected describe() text
    // of the converted list.
    struct Case {
        const char *name;
        bool hours;
        void (*fill)(datContainer &);
        const char *list;
    };
    const Case cases[] = {
        {"all_zero_days", false, [](datContainer &) {}, "[0,365]0"},
        {"spill_block", false, [](datContainer &c) { setDays(c, 100, 199, 0.5); }, "[0,99]0 [100,199]0.5 [200,365]0"},
        {"inexact_decimal_one_run", false, [](datContainer &c) { setDays(c, 10, 20, 0.3); },
         "[0,9]0 [10,20]0.3 [21,365]0"},
        {"last_and_first_day", false,
         [](datContainer &c) {
             // Single marked days at both ends check that a run may start at day 0 and end at day
             // 365.
             c.setDouble(0, 1.0);
             c.setDouble(365, 2.0);
         },
         "[0,0]1 [1,364]0 [365,365]2"},
        {"no_hours", true, [](datContainer &) {}, ""},
        {"fish_spill_block", true, [](datContainer &c) { setHours(c, 50, 60, 6, 17); }, "[50,60]0{[6,18)}"},
        {"two_runs_in_a_day", true,
         [](datContainer &c) {
             // Two separate runs of set hours in one day become two sub-periods of a single
             // period.
             setHours(c, 5, 5, 0, 2);
             setHours(c, 5, 5, 22, 23);
         },
         "[5,5]0{[0,3),[22,24)}"},
        {"same_pattern_split_by_empty_day", true,
         [](datContainer &c) {
             // Day 13 is left empty, and empty days produce no period in the hour form, so the
             // identical patterns on either side stay two periods.
             setHours(c, 10, 12, 8, 9);
             setHours(c, 14, 16, 8, 9);
         },
         "[10,12]0{[8,10)} [14,16]0{[8,10)}"},
        {"pattern_changes", true,
         [](datContainer &c) {
             setHours(c, 10, 12, 8, 9);
             // Day 13's pattern is one hour longer than days 10 to 12, so it starts a new period
             // even though the days touch.
             setHours(c, 13, 13, 8, 10);
             // A full day reaches the last slot of the container and prints as [0,24).
             setHours(c, 365, 365, 0, 23);
         },
         "[10,12]0{[8,10)} [13,13]0{[8,11)} [365,365]0{[0,24)}"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        datContainer c = k.hours ? hourForm() : dayForm();
        k.fill(c);
        // The seeded node [0,5]9 would appear in the result if putToList appended instead of
        // replacing the list.
        period_list_struct *list = period(0, 5, 9.0f); // replaced and freed
        // The head is passed by address so putToList can replace it.
        conv.putToList(&c, &list);
        EXPECT_EQ(describe(list), k.list);
        destroy_period_struct(list);
    }
}

TEST_F(Schedules, ListToContainer)
{
    // Overlapping periods: the later one wins.
    period_list_struct *list = chain({period(0, 100, 0.2f), period(50, 60, 0.7f)});
    datContainer days = dayForm();
    conv.getFromList(&days, list);
    // Period values are floats, so the container holds 0.7f widened to double, not the double 0.7.
    EXPECT_EQ(days.getDouble(55), static_cast<double>(0.7f));
    EXPECT_EQ(days.getDouble(70), static_cast<double>(0.2f));
    // Day 101 lies past every period and stays zero.
    EXPECT_EQ(days.getDouble(101), 0.0);
    conv.putToList(&days, &list);
    // Converting back splits the overlap into three runs, with the later value in the middle.
    EXPECT_EQ(describe(list), "[0,49]0.2 [50,60]0.7 [61,100]0.2 [101,365]0");

    // A period without sub-periods sets no hour and is dropped on apply.
    destroy_period_struct(list);
    // The first period has no sub-list; the second has one sub-period covering hours 1 and 2.
    list = chain({period(10, 20, 1.0f), period(30, 40, 0.0f, chain({period(1, 3, 0.0f)}))});
    datContainer hours = hourForm();
    conv.getFromList(&hours, list);
    // Day 15 lies in the period with no sub-periods, so even hour 2 stays unset.
    EXPECT_EQ(hours.getInt(15 * 24 + 2), 0);
    EXPECT_EQ(hours.getInt(35 * 24 + 2), 1);
    EXPECT_EQ(hours.getInt(35 * 24 + 3), 0); // the end hour is not included
    conv.putToList(&hours, &list);
    // The sub-less [10,20] period does not come back, because it set no hours.
    EXPECT_EQ(describe(list), "[30,40]0{[1,3)}");
    destroy_period_struct(list);
}

TEST_F(Schedules, PartsOutsideTheSeasonAreIgnored)
{
    // The first period starts before day 0 and the second ends past day 365; only the parts inside
    // 0 to 365 are written.
    period_list_struct *list = chain({period(-5, 2, 0.25f), period(300, 400, 1.0f)});
    datContainer days = dayForm();
    conv.getFromList(&days, list);
    // 0.25f is exact in binary, so it equals the double 0.25.
    EXPECT_EQ(days.getDouble(0), 0.25);
    EXPECT_EQ(days.getDouble(365), 1.0);
    destroy_period_struct(list);

    // Days 364 to 370 are clipped to 364 and 365, and the hour ranges [-2,1) and [20,30) are
    // clipped to hour 0 and to hours 20 to 23.
    list = chain({period(364, 370, 0.0f, chain({period(-2, 1, 0.0f), period(20, 30, 0.0f)}))});
    datContainer hours = hourForm();
    conv.getFromList(&hours, list);
    EXPECT_EQ(hours.getInt(365 * 24 + 0), 1);
    EXPECT_EQ(hours.getInt(365 * 24 + 23), 1);
    // Hour 1 is the exclusive end of [-2,1), so it stays unset on day 364.
    EXPECT_EQ(hours.getInt(364 * 24 + 1), 0);
    destroy_period_struct(list);
}

TEST_F(Schedules, FillOfApplyGivesBackTheContainer)
{
    // A fixed seed makes every trial's runs the same on each test run.
    uint32_t seed = 12345;
    auto next = [&seed] {
        // Linear congruential step on 32-bit unsigned arithmetic, which wraps; the result keeps 15
        // bits, 0 to 32767.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    for (int trial = 0; trial < 20; ++trial) {
        SCOPED_TRACE(trial);
        datContainer days = dayForm();
        datContainer hours = hourForm();
        // Runs of random length with a few distinct values / hour patterns.
        for (int d = 0; d < 366;) {
            // Run lengths are 1 to 40 days; values are 0, 0.1, 0.2 or 0.3; pattern 0 sets no
            // hours, 1 sets hours 6 to 17, 2 sets hours 0, 5, 10, 15 and 20.
            int len = 1 + static_cast<int>(next() % 40);
            double v = (next() % 4) * 0.1;
            int pattern = static_cast<int>(next() % 3);
            // The d < 366 bound cuts the last run short at the end of the season.
            for (int k = 0; k < len && d < 366; ++k, ++d) {
                days.setDouble(d, v);
                for (int h = 0; h < 24; ++h)
                    hours.setInt(d * 24 + h, pattern == 0 ? 0 : pattern == 1 ? (h >= 6 && h < 18) : (h % 5 == 0));
            }
        }
        // The day form holds single-precision values.
        for (int d = 0; d < 366; ++d)
            days.setDouble(d, static_cast<float>(days.getDouble(d)));
        // Starts from an empty head, unlike ContainerToList's seeded node.
        period_list_struct *list = nullptr;
        datContainer back = dayForm();
        conv.putToList(&days, &list);
        conv.getFromList(&back, list);
        // ASSERT stops the trial at the first mismatching day.
        for (int d = 0; d < 366; ++d)
            ASSERT_EQ(back.getDouble(d), days.getDouble(d)) << "day " << d;
        destroy_period_struct(list);
        // Reset after freeing so the second putToList is not handed a pointer to freed nodes.
        list = nullptr;
        datContainer hback = hourForm();
        conv.putToList(&hours, &list);
        conv.getFromList(&hback, list);
        for (int i = 0; i < 366 * 24; ++i)
            ASSERT_EQ(hback.getInt(i), hours.getInt(i)) << "hour index " << i;
        destroy_period_struct(list);
    }
}

TEST_F(Schedules, ControlsRoundTrip)
{
    struct Case {
        const char *name;
        idcScheduleBase *ctl;
        const char *key;
        // Returns the address of the model's own list head, so the test can clear it and read what
        // ApplyData wrote.
        period_list_struct **(*list)();
        bool hours;
        const char *after;
    };
    const Case cases[] = {
        {"planned_spill", &idcPlannedSpillDays_, "Upper Dam",
         [] { return &FixtureRiver::seg("Upper Dam")->dam->planned_spill; }, false,
         "[0,99]0 [100,100]0.25 [101,365]0"},
        {"fish_spill", &idcFishSpillList_, "Lower Dam",
         [] { return &FixtureRiver::seg("Lower Dam")->dam->fish_spill; }, true, "[100,100]0{[7,8)}"},
        {"phouse_schedule", &idcPhouseSchedList_, "Lower Dam Powerhouse 2",
         [] { return &FixtureRiver::seg("Lower Dam Powerhouse 2")->dam->powerhouse_schedule; }, true,
         "[100,100]0{[7,8)}"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        period_list_struct **model = k.list();
        // The model list is emptied first so that the later null check and the expected text
        // depend only on this test's edits.
        destroy_period_struct(*model);
        *model = nullptr;
        k.ctl->Setup();
        datContainer *c = k.ctl->GetData(k.key, "all");
        ASSERT_NE(c, nullptr);
        // In the hour form, index 100 * 24 + 7 is day 100, hour 7, which comes back as
        // [100,100]0{[7,8)}; in the day form, day 100 is set to 0.25. The trailing zeros leave the
        // all-keys forms off.
        if (k.hours)
            k.ctl->ModifyCache(k.key, "all", 100 * 24 + 7, 1, 0, 0);
        else
            k.ctl->ModifyCache(k.key, "all", 100, 0.25, 0, 0);
        // The first edit is discarded by ClearCache, and the purge notification runs on top of
        // that; neither may write to the model.
        k.ctl->ClearCache();
        GEPurgeAllIDCs_.notify();
        EXPECT_EQ(*model, nullptr); // dropped edits never reach the model

        if (k.hours)
            k.ctl->ModifyCache(k.key, "all", 100 * 24 + 7, 1, 0, 0);
        else
            k.ctl->ModifyCache(k.key, "all", 100, 0.25, 0, 0);
        // Both output flags are raised so that their clearing by ApplyData can be observed.
        GOutputsValid_[0] = GOutputsValid_[1] = 1;
        // The container is fetched again because ClearCache discarded the earlier one.
        k.ctl->ApplyData(k.ctl->GetData(k.key, "all"));
        EXPECT_EQ(describe(*model), k.after);
        EXPECT_EQ(GOutputsValid_[0], 0);
        EXPECT_EQ(GOutputsValid_[1], 0);
    }
}

TEST_F(Schedules, KeysAndAllForms)
{
    idcPhouseSchedList_.Setup();
    // Dams come first in list order, followed by the additional powerhouse.
    EXPECT_EQ(idcPhouseSchedList_.firstKeys,
              (std::vector<std::string>{"Lower Dam", "Upper Dam", "Lower Dam Powerhouse 2"}));
    EXPECT_EQ(idcPhouseSchedList_.secondKeys, (std::vector<std::string>{"all"}));
    EXPECT_EQ(idcPlannedSpillDays_.GetData("nowhere", "all"), nullptr);
    // An unknown site makes ModifyCache return 0 even with the all-sites flag set.
    EXPECT_EQ(idcPlannedSpillDays_.ModifyCache("nowhere", "all", 3, 0.5, 1, 0), 0);

    // An additional powerhouse named like a dam: its own schedule is used.
    river_segment *ph = FixtureRiver::seg("Lower Dam Powerhouse 2");
    ph->seg_name = "Upper Dam";
    destroy_period_struct(ph->dam->powerhouse_schedule);
    // The powerhouse's own schedule marks day 3 with the sub-period [0,24), so hour 12 of day 3
    // reads 1.
    ph->dam->powerhouse_schedule = chain({period(3, 3, 0.0f, chain({period(0, 24, 0.0f)}))});
    datContainer *c = idcPhouseSchedList_.GetData("Upper Dam", "all");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getInt(3 * 24 + 12), 1);

    // An edit for every dam caches every dam's container and notifies once.
    int changes = 0;
    // A local struct supplies a plain static function for the callback; its void pointer is the
    // changes counter.
    struct Count {
        static void _cb(void *n) { ++*static_cast<int *>(n); }
    };
    idcPlannedSpillDays_.Setup();
    idcPlannedSpillDays_.evCacheChanged.attach(new utMaplet0(&Count::_cb, &changes));
    // With both all-flags set, one call edits day 10 in the container of every dam in the fixture
    // (two here), returns 1, and fires the event once.
    EXPECT_EQ(idcPlannedSpillDays_.ModifyCache("Lower Dam", "all", 10, 0.5, 1, 1), 1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(idcPlannedSpillDays_.cacheCount(), 2);
    EXPECT_EQ(idcPlannedSpillDays_.GetData("Upper Dam", "all")->getDouble(10), 0.5);
    // detach is given an equal maplet built from the same callback and pointer, not the attached
    // object.
    utMaplet0 key(&Count::_cb, &changes);
    idcPlannedSpillDays_.evCacheChanged.detach(&key);

    // Applying a container whose owner does not exist changes nothing.
    datContainer stray(366, 2, 0);
    // String slots 0 and 1 hold the keys through which ApplyData finds the owning segment.
    stray.setString(0, "nowhere");
    stray.setString(1, "all");
    GOutputsValid_[0] = 1;
    idcPlannedSpillDays_.ApplyData(&stray);
    // The flag stays raised, which shows that nothing was applied.
    EXPECT_EQ(GOutputsValid_[0], 1);
}

} // namespace
