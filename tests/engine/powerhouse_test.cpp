// Powerhouses and daylight: schedule slices, the split of the non-spilled
// flow in priority order, sunrise and sunset, daylight per slice.
#include "engine/powerhouse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/period_list.h"
#include "engine/records.h"
#include "support/fixture_river.h"
#include "support/period_lists.h"

namespace {

TEST(Powerhouse, SliceInSchedule) {
    const struct {
        const char *what;
        std::vector<period_span> schedule;
        int slice;
        int want;
    } cases[] = {
        {"6-12 covers slice 1", {{0, 365, 0, {{6, 12}}}}, 1, 1},
        {"6-12 not slice 2", {{0, 365, 0, {{6, 12}}}}, 2, 0},
        {"6-12 not slice 0", {{0, 365, 0, {{6, 12}}}}, 0, 0},
        {"9-15 covers slice 1 (middle hour 9)", {{0, 365, 0, {{9, 15}}}}, 1, 1},
        {"9-15 not slice 2 (middle hour 15)", {{0, 365, 0, {{9, 15}}}}, 2, 0},
        {"second hour range", {{0, 365, 0, {{0, 2}, {17, 24}}}}, 3, 1},
        {"day before the range", {{10, 20, 0, {{0, 24}}}}, 4 * 9 + 1, 0},
        {"day after every range", {{10, 20, 0, {{0, 24}}}}, 4 * 21 + 1, 0},
        {"last day of the range", {{10, 20, 0, {{0, 24}}}}, 4 * 20 + 3, 1},
        {"only the first range ending on or after the day counts",
         {{0, 10, 0, {{0, 6}}}, {5, 20, 0, {{0, 24}}}}, 4 * 7 + 2, 0},
        {"day range without hours", {{0, 365, 0, {}}}, 5, 0},
        {"empty schedule", {}, 5, 0},
    };
    for (const auto &c : cases) {
        period_list_struct *s = make_period_list(c.schedule);
        EXPECT_EQ(dam_slice_in_schedule(s, c.slice), c.want) << c.what;
        destroy_period_struct(s);
    }
    period_list_struct *all = make_default_phouse_schedule();
    for (int slice : {0, 1, 2, 3, 731, 1463}) EXPECT_EQ(dam_slice_in_schedule(all, slice), 1) << slice;
    destroy_period_struct(all);
}

class PowerhouseSplit : public ::testing::Test {
protected:
    river_segment *dam = nullptr;
    river_segment *ph = nullptr;
    void SetUp() override {
        FixtureRiver::build();
        dam = FixtureRiver::seg("Lower Dam");
        ph = FixtureRiver::seg("Lower Dam Powerhouse 2");
        dam->dam->powerhouse_capacity = 10;
        ph->dam->powerhouse_capacity = 20;
    }
    void TearDown() override { FixtureRiver::destroy(); }
};

TEST_F(PowerhouseSplit, SharesPerSlice) {
    const int day = 40;
    const struct {
        const char *what;
        float flow, spill;
        bool dam_runs_slice_1;   // dam schedule covers slice 1 of the day
        int dam_priority, ph_priority;
        float want_dam, want_ph;  // shares in slice 1 of the day
    } cases[] = {
        {"first fills, second takes the rest", 25, 0, true, 0, 1, 0.4f, 0.6f},
        {"spilled half leaves 25", 50, 0.5f, true, 0, 1, 0.4f, 0.6f},
        {"first takes all", 5, 0, true, 0, 1, 1.0f, 0.0f},
        {"both full, rest unassigned", 100, 0, true, 0, 1, 0.1f, 0.2f},
        {"slice outside the dam's schedule", 15, 0, false, 0, 1, 0.0f, 1.0f},
        {"priority reversed", 25, 0, true, 1, 0, 0.2f, 0.8f},
        {"nothing to share", 0, 0, true, 0, 1, 0.0f, 0.0f},
        {"everything spilled", 30, 1, true, 0, 1, 0.0f, 0.0f},
    };
    for (const auto &c : cases) {
        dam->dam->flow[day] = c.flow;
        for (int k = 0; k < 4; ++k) dam->dam->spill[4 * day + k] = c.spill;
        destroy_period_struct(dam->dam->powerhouse_schedule);
        dam->dam->powerhouse_schedule =
            c.dam_runs_slice_1 ? make_default_phouse_schedule() : make_period_list({{0, 365, 0, {{12, 24}}}});
        dam->dam->powerhouse_priority = c.dam_priority;
        ph->dam->powerhouse_priority = c.ph_priority;
        dam->dam->phouse_flow_fraction[4 * day + 1] = -9;
        ph->dam->phouse_flow_fraction[4 * day + 1] = -9;
        set_powerhouse_fractions(dam, day);
        EXPECT_FLOAT_EQ(dam->dam->phouse_flow_fraction[4 * day + 1], c.want_dam) << c.what;
        EXPECT_FLOAT_EQ(ph->dam->phouse_flow_fraction[4 * day + 1], c.want_ph) << c.what;
    }
}

TEST_F(PowerhouseSplit, PriorityLookupAndClearing) {
    EXPECT_EQ(find_priority_phouse(dam, 0), dam);
    EXPECT_EQ(find_priority_phouse(dam, 1), ph);
    EXPECT_EQ(find_priority_phouse(dam, 2), nullptr);
    ph->dam->powerhouse_priority = 5;  // a priority nobody holds below the count
    EXPECT_EQ(find_priority_phouse(dam, 1), nullptr);

    dam->dam->phouse_flow_fraction[7] = 0.5f;
    clear_powerhouse_fractions(dam);
    EXPECT_EQ(dam->dam->phouse_flow_fraction[7], 0.0f);

    // Clearing the schedules before a new data file restores the start-up
    // schedule: a powerhouse left without one would never run.
    for (river_segment *p : phouses) {
        destroy_period_struct(p->dam->powerhouse_schedule);
        p->dam->powerhouse_schedule = make_period_list({{0, 365, 0, {{12, 24}}}});
    }
    remove_all_phouse_scheds();
    for (river_segment *p : phouses) {
        ASSERT_NE(p->dam->powerhouse_schedule, nullptr) << p->seg_name;
        for (int s : {0, 1, 2, 3, 4 * 200 + 1, 4 * 365 + 3})
            EXPECT_EQ(dam_slice_in_schedule(p->dam->powerhouse_schedule, s), 1) << p->seg_name << " slice " << s;
    }
}

TEST(Daylight, SunriseSunsetAndSliceShares) {
    const struct {
        const char *what;
        int day;
        double lat;
        float sunrise, sunset;
        float share[4];
    } cases[] = {
        {"longest day at 46", 172, 46, 4.21605f, 19.78395f, {0.29733f, 1, 1, 0.29733f}},
        {"shortest day at 46", 355, 46, 7.78403f, 16.21597f, {0, 0.70266f, 0.70266f, 0}},
        {"midnight sun at 80", 172, 80, 0, 24, {1, 1, 1, 1}},
        {"polar night at 80", 355, 80, 12, 12, {0, 0, 0, 0}},
        {"polar night in the south", 172, -80, 12, 12, {0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        float rise = -1, set = -1;
        get_sun(c.day, c.lat, &rise, &set);
        EXPECT_NEAR(rise, c.sunrise, 1e-4) << c.what;
        EXPECT_NEAR(set, c.sunset, 1e-4) << c.what;
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(daylight_proportion(k, rise, set), c.share[k], 1e-4) << c.what << " slice " << k;
    }
}

TEST(Daylight, DamDaylightFromItsUpstreamEnd) {
    FixtureRiver::build();
    const river_segment *dam = FixtureRiver::seg("Lower Dam");
    float rise, set;
    get_sun(172, dam->last_point->lat, &rise, &set);
    EXPECT_FLOAT_EQ(dam->dam->daylight[4 * 172 + 0], daylight_proportion(0, rise, set));
    EXPECT_FLOAT_EQ(dam->dam->daylight[4 * 172 + 1], 1.0f);
    EXPECT_NEAR(dam->dam->daylight[4 * 172 + 3], 0.3, 0.01);
    for (float v : dam->dam->daylight) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 1.0f);
    }
    FixtureRiver::destroy();
}

}  // namespace
