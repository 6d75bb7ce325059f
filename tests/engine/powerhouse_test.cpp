// Powerhouses and daylight: schedule slices, the split of the non-spilled
// flow in priority order with the sum the dam model scales it by, sunrise
// and sunset, daylight per slice.
#include "engine/powerhouse.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "engine/period_list.h"
#include "engine/records.h"
#include "support/fixture_river.h"
#include "support/period_lists.h"

namespace {

// A slice is a quarter of a day, with index 4 * day + k, covering hours 6k to 6k + 6. The cases
// fix the rule: a slice is in when its middle hour falls in an hour range with the end left out,
// so 9-15 takes slice 1 (middle 9) but not slice 2 (middle 15).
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
        // Only the first day range ending on or after the slice's day is checked. On day 7 the
        // 0-10 range, whose hours 0-6 miss slice 2, decides 0 even though 5-20 would cover it; a
        // day range with no hours covers nothing.
        EXPECT_EQ(dam_slice_in_schedule(s, c.slice), c.want) << c.what;
        destroy_period_struct(s);
    }
    // The default schedule covers every slice through 1463, the last slice of day 365.
    period_list_struct *all = make_default_phouse_schedule();
    for (int slice : {0, 1, 2, 3, 731, 1463}) EXPECT_EQ(dam_slice_in_schedule(all, slice), 1) << slice;
    destroy_period_struct(all);
}

// Each test gets a fresh fixture river, with Lower Dam at capacity 10 and its second powerhouse at
// capacity 20; TearDown frees it all.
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
        bool scaled = false;      // the shares' sum is kept as the dam's divisor
        bool ph_runs_slice_1 = true;
    } cases[] = {
        {"first fills, second takes the rest", 25, 0, true, 0, 1, 0.4f, 0.6f},
        {"spilled half leaves 25", 50, 0.5f, true, 0, 1, 0.4f, 0.6f},
        {"first takes all", 5, 0, true, 0, 1, 1.0f, 0.0f},
        {"both full, rest unassigned", 100, 0, true, 0, 1, 0.1f, 0.2f, true},
        {"first full, second out of its schedule", 15, 0, true, 0, 1, 10.0f / 15, 0.0f, true, false},
        {"slice outside the dam's schedule", 15, 0, false, 0, 1, 0.0f, 1.0f},
        {"priority reversed", 25, 0, true, 1, 0, 0.2f, 0.8f},
        {"nothing to share", 0, 0, true, 0, 1, 0.0f, 0.0f},
        {"everything spilled", 30, 1, true, 0, 1, 0.0f, 0.0f},
    };
    // Shares are fractions of the non-spilled flow, filled in priority order up to each capacity.
    // Flow 25 gives the dam 10 / 25 = 0.4 and the second 15 / 25 = 0.6, and spilling half of 50
    // leaves the same 25. At flow 100 the two take 0.1 and 0.2, and their sum of 0.3 is kept as
    // the divisor.
    for (const auto &c : cases) {
        dam->dam->flow[day] = c.flow;
        for (int k = 0; k < 4; ++k) dam->dam->spill[4 * day + k] = c.spill;
        // The previous case's schedule is freed before a new one is set.
        destroy_period_struct(dam->dam->powerhouse_schedule);
        dam->dam->powerhouse_schedule =
            c.dam_runs_slice_1 ? make_default_phouse_schedule() : make_period_list({{0, 365, 0, {{12, 24}}}});
        destroy_period_struct(ph->dam->powerhouse_schedule);
        ph->dam->powerhouse_schedule =
            c.ph_runs_slice_1 ? make_default_phouse_schedule() : make_period_list({{0, 365, 0, {{12, 24}}}});
        dam->dam->powerhouse_priority = c.dam_priority;
        ph->dam->powerhouse_priority = c.ph_priority;
        // Setting -9 in each checked entry shows that set_powerhouse_fractions writes it, zeros
        // included.
        dam->dam->phouse_flow_fraction[4 * day + 1] = -9;
        ph->dam->phouse_flow_fraction[4 * day + 1] = -9;
        dam->dam->phouse_share_divisor[4 * day + 1] = -9;
        set_powerhouse_fractions(dam, day);
        EXPECT_FLOAT_EQ(dam->dam->phouse_flow_fraction[4 * day + 1], c.want_dam) << c.what;
        EXPECT_FLOAT_EQ(ph->dam->phouse_flow_fraction[4 * day + 1], c.want_ph) << c.what;
        // The sum as the dam model would add the shares: double, dam first.
        const double sum = static_cast<double>(dam->dam->phouse_flow_fraction[4 * day + 1]) +
                           ph->dam->phouse_flow_fraction[4 * day + 1];
        // The divisor is the sum only where the running shares leave part of the flow unassigned;
        // where they cover it, or nothing flows, it is 0.
        EXPECT_EQ(dam->dam->phouse_share_divisor[4 * day + 1], c.scaled ? sum : 0.0) << c.what;
    }
}

// A dam that is its own only powerhouse: its share is the sum.
TEST_F(PowerhouseSplit, OnlyPowerhouseShortOfTheFlow) {
    river_segment *only = FixtureRiver::seg("Upper Dam");
    ASSERT_EQ(only->dam->additional_powerhouse, nullptr);
    only->dam->powerhouse_capacity = 10;
    const int day = 40, s = 4 * day + 1;
    const struct {
        const char *what;
        float flow;
        double want;
    } cases[] = {
        {"all the flow", 8, 0.0},
        {"short by a rounding", 10.000001f, 0.0},
        {"short by a third", 15, static_cast<double>(static_cast<float>(10.0 / 15.0))},
        {"no flow", 0, 0.0},
    };
    for (const auto &c : cases) {
        // Flow 15 against capacity 10 leaves a share of 10 / 15 as a float, which is kept as the
        // divisor. Flows 8 and 0 give 0, and 10.000001 misses 1 only by rounding, so it gives 0
        // too.
        only->dam->flow[day] = c.flow;
        only->dam->phouse_share_divisor[s] = -9;
        set_powerhouse_fractions(only, day);
        EXPECT_EQ(only->dam->phouse_share_divisor[s], c.want) << c.what;
        // The stored divisor matches what powerhouse_share_divisor works out from the stored
        // shares.
        EXPECT_EQ(only->dam->phouse_share_divisor[s], powerhouse_share_divisor(only, s)) << c.what;
    }
}

// The divisor of a slice is the shares' sum only where it misses 1 by more
// than the rounding of the running powerhouses' float shares.
TEST_F(PowerhouseSplit, ShareDivisorBeyondTheSharesRounding) {
    // 1 less n units in the last place of a float in [0.5, 1) (half an
    // epsilon each).
    auto short_of_one = [](int n) { return 1.0f - static_cast<float>(n) * (FLT_EPSILON / 2); };
    const struct {
        const char *what;
        float dam_share, ph_share;
        int spec;      // the species asked about; -1 for any
        bool ph_data;  // the second powerhouse has data for the species
        double want;
    } cases[] = {
        {"one powerhouse, all the flow", 1.0f, 0.0f, -1, true, 0.0},
        {"one powerhouse, an epsilon short", short_of_one(2), 0.0f, -1, true, 0.0},
        {"one powerhouse, an epsilon and a half short", short_of_one(3), 0.0f, -1, true,
         static_cast<double>(short_of_one(3))},
        {"two powerhouses, an epsilon and a half short", short_of_one(3) - 0.25f, 0.25f, -1, true,
         0.0},
        {"two powerhouses, two epsilons and a half short", short_of_one(5) - 0.25f, 0.25f, -1,
         true, static_cast<double>(short_of_one(5))},
        {"two powerhouses short of 1", 0.5f, 0.3f, -1, true, 0.5 + static_cast<double>(0.3f)},
        {"none runs", 0.0f, 0.0f, -1, true, 0.0},
        {"negative shares only", -0.5f, 0.0f, -1, true, 0.0},
        {"the second has no data for the species", 0.75f, 0.25f, 0, false, 0.75},
        {"any species counts the second", 0.75f, 0.25f, -1, false, 0.0},
    };
    // The allowed shortfall grows with the count of running powerhouses: one allows 2 units short
    // of 1 but not 3, and two allow 3 but not 5. Negative shares alone give 0.
    for (const auto &c : cases) {
        dam->dam->phouse_flow_fraction[9] = c.dam_share;
        ph->dam->phouse_flow_fraction[9] = c.ph_share;
        // Clearing species_data leaves the second powerhouse without data, and
        // allocate_dam_species restores it for the next case. Asked about species 0, the dam's
        // 0.75 alone is the sum; with -1 the second counts, and a sum of 1.0 gives 0.
        if (!c.ph_data) ph->dam->species_data.clear();
        EXPECT_EQ(powerhouse_share_divisor(dam, 9, c.spec), c.want) << c.what;
        if (!c.ph_data) allocate_dam_species(ph);
    }
    // Shares set by hand: set_powerhouse_share_divisors works out every slice.
    for (int s = 0; s < SLICES_IN_SEASON; ++s) {
        // Slice 5 is set half short of the flow, and every other slice is covered exactly.
        dam->dam->phouse_flow_fraction[s] = s == 5 ? 0.5f : 1.0f;
        ph->dam->phouse_flow_fraction[s] = 0.0f;
    }
    set_powerhouse_share_divisors(dam);
    for (int s = 0; s < SLICES_IN_SEASON; ++s)
        ASSERT_EQ(dam->dam->phouse_share_divisor[s], s == 5 ? 0.5 : 0.0) << s;
}

TEST_F(PowerhouseSplit, PriorityLookupAndClearing) {
    // Priorities 0 and 1 find the dam and its added powerhouse, while 2 is past the count and
    // finds none.
    EXPECT_EQ(find_priority_phouse(dam, 0), dam);
    EXPECT_EQ(find_priority_phouse(dam, 1), ph);
    EXPECT_EQ(find_priority_phouse(dam, 2), nullptr);
    ph->dam->powerhouse_priority = 5;  // a priority nobody holds below the count
    EXPECT_EQ(find_priority_phouse(dam, 1), nullptr);

    // clear_powerhouse_fractions zeroes both the shares and the divisors.
    dam->dam->phouse_flow_fraction[7] = 0.5f;
    dam->dam->phouse_share_divisor[7] = 0.5;
    clear_powerhouse_fractions(dam);
    EXPECT_EQ(dam->dam->phouse_flow_fraction[7], 0.0f);
    EXPECT_EQ(dam->dam->phouse_share_divisor[7], 0.0);

    // Clearing the schedules before a new data file restores the start-up
    // schedule: a powerhouse left without one would never run.
    for (river_segment *p : phouses) {
        destroy_period_struct(p->dam->powerhouse_schedule);
        // Each schedule is swapped for hours 12-24, which leaves slices 0 and 1 out. Finding those
        // slices in after remove_all_phouse_scheds therefore shows that the default came back.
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
    // In each case sunrise and sunset lie symmetric about hour 12. Slice 0 spans hours 0-6, so at
    // 46 degrees on day 172 its share is (6 - 4.21605) / 6 = 0.29733. At 80 degrees the sun stays
    // up all of day 172 (0 to 24) and down all of day 355 (12 to 12).
    for (const auto &c : cases) {
        float rise = -1, set = -1;
        // rise and set start at -1, so each case shows that get_sun wrote both.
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
    // The dam's daylight uses the latitude of its last_point, with four entries per day.
    get_sun(172, dam->last_point->lat, &rise, &set);
    EXPECT_FLOAT_EQ(dam->dam->daylight[4 * 172 + 0], daylight_proportion(0, rise, set));
    EXPECT_FLOAT_EQ(dam->dam->daylight[4 * 172 + 1], 1.0f);
    EXPECT_NEAR(dam->dam->daylight[4 * 172 + 3], 0.3, 0.01);
    // Every daylight entry of the season is a share between 0 and 1.
    for (float v : dam->dam->daylight) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 1.0f);
    }
    FixtureRiver::destroy();
}

}  // namespace
