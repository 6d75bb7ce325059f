// The forward flow walk: given dam flows come back after the headwaters
// are derived from them, water balances at a confluence, reach
// cross-sections and velocities, storage basins, Cancel, and the repairs
// made on bad depths and flows.
#include "engine/flow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/defaults.h"
#include "engine/headwater.h"
#include "engine/modulation.h"
#include "engine/period_list.h"
#include "engine/spill.h"
#include "engine/records.h"
#include "engine/run_state.h"
#include "support/fixture_river.h"
#include "support/water_invariants.h"

namespace {

river_segment *make(int type, const char *name) {
    river_segment *s = new_river_segment(type);
    s->seg_name = name;
    s->river_name = "Test River";
    return s;
}

void link(river_segment *down, river_segment *up, bool as_fork = false) {
    (as_fork ? down->fork : down->up) = up;
    up->down = down;
}

void set_reach(river_segment *r, float length, float width, float upper, float lower,
               float slope_deg, float flow_min) {
    reach_part &p = *r->reach;
    p.length = length;
    p.width = width;
    p.upper_depth = upper;
    p.lower_depth = lower;
    p.slope = slope_deg;
    p.flow_min = flow_min;
}

void set_dam(river_segment *d, float capacity) {
    dam_part &p = *d->dam;
    p.floor_elevation = 1.0f;
    p.forebay_elevation = 101.0f;
    p.tailrace_elevation = 41.0f;
    p.powerhouse_capacity = capacity;
}

void set_temps(float *t, float value) {
    for (int h = 0; h < STEPS_IN_SEASON; ++h) t[h] = value;
}

// The round-trip river, named from the mouth up:
//   Mouth Reach <- Lower Dam <- Joining Reach (confluence)
//     up:   Middle Reach <- Basin Dam (storage basin) <- Basin Headwater
//     fork: Side Headwater (unregulated tributary)
struct fork_river {
    river_segment *mouth, *lower_dam, *joining, *middle, *basin_dam, *basin_hw, *side_hw;

    fork_river() {
        allocate_species();
        mouth = make(REACH_SEG, "Mouth Reach");
        lower_dam = make(DAM_SEG, "Lower Dam");
        joining = make(REACH_SEG, "Joining Reach");
        middle = make(REACH_SEG, "Middle Reach");
        basin_dam = make(DAM_SEG, "Basin Dam");
        basin_hw = make(HEADWATER_SEG, "Basin Headwater");
        side_hw = make(HEADWATER_SEG, "Side Headwater");
        link(mouth, lower_dam);
        link(lower_dam, joining);
        link(joining, middle);
        link(joining, side_hw, true);
        link(middle, basin_dam);
        link(basin_dam, basin_hw);
        for (river_segment *r : {mouth, joining, middle}) set_reach(r, 12, 900, 30, 40, 30, 1);
        set_dam(lower_dam, 150);
        set_dam(basin_dam, 150);
        add_basin(basin_dam, 100, 900);
        basin_hw->headw->flow_max = 10;
        side_hw->headw->flow_max = 10;
        init_quelp();
        set_temps(basin_hw->headw->water_temp, 10);
        set_temps(side_hw->headw->water_temp, 16);
        run_mode.stop = 0;
    }
    ~fork_river() {
        run_mode.stop = 0;
        destroy_river_records();
    }
};

}  // namespace

TEST(FlowWalk, GivenDamFlowsComeBackThroughForkAndBasin) {
    LogCapture log;
    fork_river river;
    mark_only_dams_active();
    basin *b = river.basin_dam->dam->storage_basin.get();
    for (int d = 0; d < DAYS_IN_SEASON; ++d) {
        river.basin_dam->dam->flow[d] = 40.0f + 15.0f * std::sin(d / 20.0f);
        river.lower_dam->dam->flow[d] = 90.0f + 25.0f * std::cos(d / 30.0f);
        // The basin draws down through spring and fills again.
        b->basin_volume[d] = 600.0f + 150.0f * std::cos(2.0f * 3.14159265f * d / 365.0f);
    }
    std::vector<float> given_lower(river.lower_dam->dam->flow, river.lower_dam->dam->flow + 366);
    std::vector<float> given_basin(river.basin_dam->dam->flow, river.basin_dam->dam->flow + 366);

    fill_headwaters_from_dams(river_mouth);
    ASSERT_EQ(compute_all_flow(), 0);

    for (int d = 0; d < DAYS_IN_SEASON; ++d) {
        SCOPED_TRACE(d);
        EXPECT_NEAR(river.basin_dam->dam->flow[d], given_basin[d], 1e-3f);
        EXPECT_NEAR(river.lower_dam->dam->flow[d], given_lower[d], 1e-3f);
        // Water balance where the tributary joins.
        const reach_part &j = *river.joining->reach;
        EXPECT_NEAR(j.flow[d] + j.loss[d],
                    river.middle->reach->flow[d] + river.side_hw->headw->flow[d], 1e-3f);
        EXPECT_FLOAT_EQ(j.confluence_gas->flow[d],
                        river.middle->reach->flow[d] + river.side_hw->headw->flow[d]);
        // Temperature below the confluence is the flow-weighted mean.
        const float up = river.middle->reach->flow[d], fork = river.side_hw->headw->flow[d];
        EXPECT_NEAR(j.water_temp[2 * d], (up * 10.0f + fork * 16.0f) / (up + fork), 1e-4f);
    }
    // Below a confluence the gas is mixed across the river.
    const gas_dist *cg = river.joining->reach->confluence_gas.get();
    for (int i = 0; i < SLICES_IN_SEASON; ++i) ASSERT_EQ(cg->gas[0][i], cg->gas[1][i]) << i;
    EXPECT_TRUE(water_is_sound());
    EXPECT_TRUE(water_is_conserved());
    EXPECT_EQ(log.count("ERROR"), 0);
}

TEST(FlowWalk, ZeroFlowDaysAtAConfluenceGiveZeroTemperatureAndGas) {
    fork_river river;
    remove_basin(river.basin_dam);
    for (int d = 0; d < DAYS_IN_SEASON; ++d) {
        const bool dry = d >= 100 && d < 110;
        river.basin_hw->headw->flow[d] = dry ? 0.0f : 30.0f;
        river.side_hw->headw->flow[d] = dry ? 0.0f : 20.0f;
    }
    // Spill that makes gas, so zero-flow days are not trivially zero.
    river.basin_dam->dam->powerhouse_capacity = 10;
    river.lower_dam->dam->powerhouse_capacity = 10;
    for (river_segment *r : {river.mouth, river.joining, river.middle}) r->reach->flow_min = 0;
    compute_all_flow();
    const reach_part &j = *river.joining->reach;
    for (int d = 100; d < 110; ++d) {
        EXPECT_EQ(j.water_temp[2 * d], 0.0f);
        EXPECT_EQ(j.water_temp[2 * d + 1], 0.0f);
        for (int i = 4 * d; i < 4 * d + 4; ++i) {
            EXPECT_EQ(j.confluence_gas->gas[0][i], 0.0f);
            EXPECT_EQ(j.gas_out->gas[0][i], 0.0f);
            EXPECT_EQ(j.gas_out->gas[1][i], 0.0f);
        }
    }
    EXPECT_GT(river.mouth->reach->gas_out->gas[0][4 * 50], 0.0f);
    EXPECT_TRUE(water_is_sound());
    EXPECT_TRUE(water_is_conserved());
}

TEST(FlowWalk, CancelStopsTheWalkAndIsNotCleared) {
    fork_river river;
    run_mode.stop = 1;
    EXPECT_NE(compute_all_flow(), 0);
    EXPECT_EQ(run_mode.stop.load(), 1);
    // Nothing below the headwaters was computed.
    EXPECT_EQ(river.mouth->reach->gas_out, nullptr);
}

// ---------------------------------------------------------------------------
// Cross-section and velocity of one reach below one headwater.

namespace {

struct reach_case {
    const char *what;
    float upper, lower, width, slope_deg;
    float flow, elevation_change;
    float area;       // sq ft
    float velocity;   // miles per half-day step
    float kept_change;  // elevation change after the clamp
    bool clamp_message;
};

// 0.19 * 43200: thousands of feet per second to miles per half-day step.
constexpr float STEP = 8208.0f;

const reach_case reach_cases[] = {
    {"uniform depth", 10, 10, 100, 0, 10, 0, 1000, 10.0f / 1000 * STEP, 0, false},
    {"uniform depth drawn down", 10, 10, 100, 0, 10, -2, 800, 10.0f / 800 * STEP, -2, false},
    {"sloped banks", 10, 10, 100, 45, 10, 0, 900, 10.0f / 900 * STEP, 0, false},
    {"shallower upper end", 5, 10, 100, 0, 10, 0, 750, 10.0f / 750 * STEP, 0, false},
    {"shallower upper end drawn down", 5, 10, 100, 0, 10, -2, 550, 10.0f / 550 * STEP, -2, false},
    // The drawdown exposes the upper end: 1 / (160/10 + (1 - 4/5) / 0.0045).
    {"upper end exposed", 5, 10, 100, 0, 10, -6, 160, STEP / (16.0f + 0.2f / 0.0045f), -6, false},
    {"drop below the depth is clamped", 7, 7, 100, 0, 10, -12, 35, 10.0f / 35 * STEP, -6.65f,
     true},
    {"no flow", 5, 10, 100, 0, 0, -6, 160, 0, -6, false},
};

}  // namespace

class ReachGeometry : public ::testing::TestWithParam<reach_case> {};

TEST_P(ReachGeometry, AreaAndVelocity) {
    const reach_case &c = GetParam();
    LogCapture log;
    allocate_species();
    river_segment *reach = make(REACH_SEG, "Test Reach");
    river_segment *hw = make(HEADWATER_SEG, "Test Headwater");
    link(reach, hw);
    set_reach(reach, 10, c.width, c.upper, c.lower, c.slope_deg, 0);
    init_quelp();
    for (int d = 0; d < DAYS_IN_SEASON; ++d) {
        hw->headw->flow[d] = c.flow;
        reach->reach->elevation_change[d] = c.elevation_change;
    }
    EXPECT_EQ(compute_all_flow(), 0);
    const reach_part &r = *reach->reach;
    for (int h : {0, 1, 300, 731}) {
        EXPECT_NEAR(r.reach_volume[h], c.area, 1e-3f * c.area) << h;
        EXPECT_NEAR(r.velocity[h], c.velocity, 1e-4f * c.velocity + 1e-6f) << h;
    }
    EXPECT_FLOAT_EQ(r.elevation_change[17], c.kept_change);
    // A clamp of every day of the season is said once, with its count.
    const char *clamped =
        "elevation drop below depth in reach Test Reach on 366 days of the season (first day 0, "
        "last 365)\n\tadjusting...\n";
    EXPECT_EQ(log.count(clamped), c.clamp_message ? 1 : 0) << log.text();
    EXPECT_EQ(log.count("elevation drop"), c.clamp_message ? 1 : 0) << log.text();
    // The clamp holds: computing again reports nothing new.
    compute_all_flow();
    EXPECT_EQ(log.count("elevation drop"), c.clamp_message ? 1 : 0) << log.text();
    EXPECT_TRUE(water_is_sound());
    EXPECT_TRUE(water_is_conserved());
    destroy_river_records();
}

INSTANTIATE_TEST_SUITE_P(Cases, ReachGeometry, ::testing::ValuesIn(reach_cases),
                         [](const auto &info) {
                             std::string n = info.param.what;
                             for (char &ch : n)
                                 if (ch == ' ') ch = '_';
                             return n;
                         });

TEST(ReachFlow, MinimumFlowRaisesTheLossWithAMessageOnlyBeyondTolerance) {
    LogCapture log;
    allocate_species();
    river_segment *reach = make(REACH_SEG, "Thin Reach");
    river_segment *hw = make(HEADWATER_SEG, "Thin Headwater");
    link(reach, hw);
    set_reach(reach, 10, 100, 10, 10, 0, 5);
    init_quelp();
    for (int d = 0; d < DAYS_IN_SEASON; ++d) hw->headw->flow[d] = 8;
    reach->reach->loss[0] = 4;          // 8 - 4 < 5: adjusted, with a message
    reach->reach->loss[1] = 3.00005f;   // short by less than 0.0001: no message
    compute_all_flow();
    EXPECT_FLOAT_EQ(reach->reach->loss[0], 3);
    EXPECT_FLOAT_EQ(reach->reach->loss[1], 3);
    EXPECT_FLOAT_EQ(reach->reach->flow[0], 5);
    EXPECT_EQ(log.count("insufficient flow (8.00) on day 0 at Thin Reach;\n ...adjusting (old "
                        "loss: 4.00, new loss: 3.00, flow min: 5.00)\n"),
              1);
    EXPECT_EQ(log.count("insufficient flow"), 1);
    // Short on many days: said once, with the count, the first and last
    // day and the lowest inflow.
    log.clear();
    for (int d = 100; d < 110; ++d) reach->reach->loss[d] = 4;
    hw->headw->flow[105] = 6;
    reach->reach->loss[300] = 3.5f;
    compute_all_flow();
    EXPECT_EQ(log.count("insufficient flow (lowest 6.00) at Thin Reach on 11 days of the season "
                        "(first day 100, last 300);\n ...adjusting the losses (flow min: 5.00)\n"),
              1)
        << log.text();
    EXPECT_EQ(log.count("insufficient flow"), 1) << log.text();
    EXPECT_FLOAT_EQ(reach->reach->flow[105], 5);
    EXPECT_FLOAT_EQ(reach->reach->loss[300], 3);
    destroy_river_records();
}

// ---------------------------------------------------------------------------
// Dams.

TEST(DamFlow, RepairsDepthsAndNegativeInflow) {
    LogCapture log;
    allocate_species();
    river_segment *below = make(REACH_SEG, "Below Reach");
    river_segment *dam = make(DAM_SEG, "Shallow Dam");
    river_segment *above = make(REACH_SEG, "Above Reach");
    river_segment *hw = make(HEADWATER_SEG, "Top Headwater");
    link(below, dam);
    link(dam, above);
    link(above, hw);
    set_reach(below, 10, 500, 50, 50, 30, 0);
    set_reach(above, 10, 500, 20, 20, 30, 0);
    set_dam(dam, 100);
    init_quelp();
    for (int d = 0; d < DAYS_IN_SEASON; ++d) hw->headw->flow[d] = 50;
    // Day 3: the tailrace drops to exactly the floor; day 4: the forebay
    // is drawn below its floor; days 200 to 209 and 250: the tailrace drops
    // below the floor.
    below->reach->elevation_change[3] = -40;
    above->reach->elevation_change[4] = -19;
    for (int d = 200; d < 210; ++d) below->reach->elevation_change[d] = -45;
    below->reach->elevation_change[250] = -41;
    dam->dam->forebay_depth = 10;
    above->reach->lower_depth = 100;  // so the reach keeps the drop
    const int failures = compute_all_flow();
    EXPECT_EQ(failures, 1);  // the negative forebay depth
    EXPECT_EQ(dam->dam->tr_depth[3], 1.0f);
    EXPECT_EQ(dam->dam->tr_depth[205], 1.0f);
    // A fault of one day names it; of more days, is said once with their
    // count.
    EXPECT_EQ(log.count("free running tailrace (depth 1) at Shallow Dam on 12 days of the season "
                        "(first day 3, last 250)\n"),
              1)
        << log.text();
    EXPECT_EQ(log.count("free running tailrace"), 1) << log.text();
    EXPECT_EQ(dam->dam->fb_depth[4], 0.0f);
    EXPECT_EQ(log.count("negative forebay depth at Shallow Dam\n"), 1) << log.text();
    EXPECT_EQ(log.count("negative forebay depth"), 1) << log.text();
    EXPECT_TRUE(water_is_sound());
    EXPECT_TRUE(water_is_conserved());
    destroy_river_records();
}

// No input hands a dam a negative inflow: forced here from the headwater
// right above, it is a fault of the model that stops the game, said once
// with its days.
TEST(DamFlow, NegativeInflowStopsTheGame) {
    LogCapture log;
    allocate_species();
    river_segment *below = make(REACH_SEG, "Below Reach");
    river_segment *dam = make(DAM_SEG, "Top Dam");
    river_segment *hw = make(HEADWATER_SEG, "Top Headwater");
    link(below, dam);
    link(dam, hw);
    set_reach(below, 10, 500, 50, 50, 30, 0);
    set_dam(dam, 100);
    init_quelp();
    for (int d = 0; d < DAYS_IN_SEASON; ++d) hw->headw->flow[d] = 50;
    for (int d = 10; d <= 12; ++d) hw->headw->flow[d] = -5;
    EXPECT_NE(compute_all_flow(), 0);
    EXPECT_EQ(dam->dam->flow[11], 0.0f);
    EXPECT_EQ(log.count("negative flow at Top Dam on 3 days of the season (first day 10, last 12)\n"), 1)
        << log.text();
    EXPECT_EQ(log.count("negative flow"), 1) << log.text();
    EXPECT_NE(compute_game_water(), 0);
    destroy_river_records();
}

TEST(DamFlow, DamNotBetweenReachesFails) {
    LogCapture log;
    allocate_species();
    river_segment *dam = make(DAM_SEG, "Mouth Dam");
    river_segment *hw = make(HEADWATER_SEG, "Only Headwater");
    link(dam, hw);
    init_quelp();
    EXPECT_NE(compute_all_flow(), 0);
    EXPECT_EQ(log.count("dam not enclosed by reaches at Mouth Dam\n"), 1);
    destroy_river_records();
}

// ---------------------------------------------------------------------------
// Storage basins.

TEST(StorageBasin, FillOnlyBelowAHeadwater) {
    LogCapture log;
    allocate_species();
    river_segment *below = make(REACH_SEG, "Below Reach");
    river_segment *dam = make(DAM_SEG, "Reach Dam");
    river_segment *above = make(REACH_SEG, "Above Reach");
    river_segment *hw = make(HEADWATER_SEG, "Top Headwater");
    link(below, dam);
    link(dam, above);
    link(above, hw);

    EXPECT_EQ(add_basin(above, 0, 10), -1);
    EXPECT_EQ(fill_basin(above, 5), -1);
    EXPECT_EQ(log.count("Tried to fill reservoir at non-dam segment Above Reach."), 1);
    EXPECT_EQ(fill_basin(dam, 5), -1);
    EXPECT_EQ(log.count("Tried to fill a nonexistent reservoir at Reach Dam.\n"), 1);
    ASSERT_EQ(add_basin(dam, 0, 10), 0);
    EXPECT_EQ(fill_basin(dam, 5), -1);
    EXPECT_EQ(log.count("Tried to fill a reservoir for a dam Reach Dam not preceded by a "
                        "headwater!\n"),
              1);
    EXPECT_EQ(dam->dam->storage_basin, nullptr);
    destroy_river_records();
}

namespace {
struct basin_case {
    float today, tomorrow, inflow, min, max;
    int result;
    float outflow, kept_tomorrow;
};
// 1.98347 thousand acre-feet is one kcfs for a day.
const basin_case basin_cases[] = {
    {100, 90, 5, 0, 1000, 0, 10.0f / 1.98347f + 5, 90},
    {100, 100, 5, 0, 1000, 0, 5, 100},
    // Filling faster than the inflow: nothing flows out and the basin
    // keeps exactly the day's inflow.
    {100, 200, 5, 0, 1000, 1, 0, 100 + 5 * 1.98347f},
    {995, 2000, 5, 0, 1000, 1, 0, 1000},
    {100, 200, 0, 150, 1000, 1, 0, 150},
};
}  // namespace

TEST(StorageBasin, OutflowFromVolumeChangeNeverCreatesWater) {
    allocate_species();
    river_segment *below = make(REACH_SEG, "Below Reach");
    river_segment *dam = make(DAM_SEG, "Basin Dam");
    river_segment *hw = make(HEADWATER_SEG, "Basin Headwater");
    link(below, dam);
    link(dam, hw);
    add_basin(dam, 0, 0);
    for (const basin_case &c : basin_cases) {
        SCOPED_TRACE(c.tomorrow);
        basin *b = dam->dam->storage_basin.get();
        b->basin_min = c.min;
        b->basin_max = c.max;
        b->basin_volume[7] = c.today;
        b->basin_volume[8] = c.tomorrow;
        hw->headw->flow[7] = c.inflow;
        EXPECT_EQ(calculate_flow(dam, 7), c.result);
        EXPECT_NEAR(dam->dam->flow[7], c.outflow, 1e-4f);
        EXPECT_NEAR(b->basin_volume[8], c.kept_tomorrow, 1e-3f);
    }
    destroy_river_records();
}

// The outflow is worked out in double precision from the stored volumes and
// rounded to a float once; a float divisor or float steps are off by a
// unit in the last place on days like these.
TEST(StorageBasin, OutflowRoundedOnceFromTheVolumeChange) {
    allocate_species();
    river_segment *below = make(REACH_SEG, "Below Reach");
    river_segment *dam = make(DAM_SEG, "Basin Dam");
    river_segment *hw = make(HEADWATER_SEG, "Basin Headwater");
    link(below, dam);
    link(dam, hw);
    add_basin(dam, 0, 1000);
    basin *b = dam->dam->storage_basin.get();
    const struct {
        float today, tomorrow, inflow;
    } cases[] = {{500, 496.3f, 5.25f}, {500, 495.93f, 5.25f}, {500, 491.49f, 5.25f}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tomorrow);
        b->basin_volume[7] = c.today;
        b->basin_volume[8] = c.tomorrow;
        hw->headw->flow[7] = c.inflow;
        ASSERT_EQ(calculate_flow(dam, 7), 0);
        const double kcfs = (static_cast<double>(c.today) - c.tomorrow) / 1.98347 + c.inflow;
        EXPECT_EQ(dam->dam->flow[7], static_cast<float>(kcfs));
    }
    destroy_river_records();
}

TEST(StorageBasin, LastDayFlowsFromTheHeadwater) {
    fork_river river;
    basin *b = river.basin_dam->dam->storage_basin.get();
    for (int d = 0; d < DAYS_IN_SEASON; ++d) {
        river.basin_hw->headw->flow[d] = 20;
        b->basin_volume[d] = 800.0f - d;  // one thousand acre-feet released a day
        river.side_hw->headw->flow[d] = 5;
    }
    compute_all_flow();
    EXPECT_NEAR(river.basin_dam->dam->flow[0], 20 + 1 / 1.98347f, 1e-4f);
    EXPECT_NEAR(river.basin_dam->dam->flow[364], 20 + 1 / 1.98347f, 1e-4f);
    EXPECT_FLOAT_EQ(river.basin_dam->dam->flow[365], 20);
    EXPECT_TRUE(water_is_conserved());
}

// ---------------------------------------------------------------------------
// Fork side, water travel time and temperatures.

TEST(ForkSide, CounterClockwiseOfDownstreamIsTheLeftBank) {
    struct {
        point a, b, c;
        int side;
    } cases[] = {
        // Flowing south: east is on the left bank.
        {{0, 0}, {-1, 0}, {0.5f, 1}, 1},
        {{0, 0}, {-1, 0}, {0.5f, -1}, 0},
        // Flowing east: north is on the left bank.
        {{0, 0}, {0, 1}, {1, 0.5f}, 1},
        {{0, 0}, {0, 1}, {-1, 0.5f}, 0},
        // Straight upstream of the downstream direction counts as left.
        {{0, 0}, {0, 1}, {0, -1}, 1},
    };
    for (auto &c : cases) EXPECT_EQ(determine_side(&c.a, &c.b, &c.c), c.side);
}

TEST(ForkSide, FoundFromThePointsOfTheConfluence) {
    // The main stem flows south; the tributary comes in from the east, on
    // the left bank looking downstream.
    for (float tributary_lon : {-119.9f, -120.1f}) {
        fork_river river;
        add_seg_point(river.joining, 46.0f, -120.0f);
        add_seg_point(river.joining, 46.1f, -120.0f);
        add_seg_point(river.side_hw, 46.1f, -120.0f);
        add_seg_point(river.side_hw, 46.15f, tributary_lon);
        const int left = tributary_lon > -120.0f ? 1 : 0;
        EXPECT_EQ(find_fork_side(river.joining, river.side_hw), left);
        for (int d = 0; d < DAYS_IN_SEASON; ++d) river.side_hw->headw->flow[d] = 5;
        compute_all_flow();
        EXPECT_EQ(river.joining->reach->confluence_gas->side, 1 - left);
    }
}

TEST(ForkSide, ConfluenceWithoutPointsGetsSideOne) {
    fork_river river;
    for (int d = 0; d < DAYS_IN_SEASON; ++d) river.side_hw->headw->flow[d] = 5;
    compute_all_flow();
    EXPECT_EQ(river.joining->reach->confluence_gas->side, 1);
}

TEST(WaterTravelTime, LengthOverMeanVelocity) {
    LogCapture log;
    allocate_species();
    river_segment *lower = make(REACH_SEG, "Lower Reach");
    river_segment *upper = make(REACH_SEG, "Upper Reach");
    river_segment *hw = make(HEADWATER_SEG, "Top Headwater");
    link(lower, upper);
    link(upper, hw);
    set_reach(lower, 20, 1000, 10, 10, 0, 0);
    set_reach(upper, 10, 1000, 10, 10, 0, 0);
    init_quelp();
    current->water_travel_upper_segment = upper;
    current->water_travel_lower_segment = lower;
    for (int d = 0; d < DAYS_IN_SEASON; ++d) hw->headw->flow[d] = 100;
    compute_all_flow();
    // 100 kcfs over 10000 sq ft: 82.08 miles per half-day step.
    EXPECT_NEAR(upper->reach->water_travel_time, 10 / 82.08f * 0.5f, 1e-4f);
    EXPECT_NEAR(lower->reach->water_travel_time, 20 / 82.08f * 0.5f, 1e-4f);
    EXPECT_NEAR(current->water_travel_time, 30 / 82.08f * 0.5f, 1e-4f);

    // No water moves: no travel time, and a message instead of infinity.
    for (int d = 0; d < DAYS_IN_SEASON; ++d) hw->headw->flow[d] = 0;
    compute_all_flow();
    EXPECT_EQ(upper->reach->water_travel_time, 0.0f);
    EXPECT_EQ(current->water_travel_time, 0.0f);
    EXPECT_EQ(log.count("no water velocity in reach Upper Reach; water travel time set to 0\n"), 1);
    EXPECT_TRUE(water_is_sound());
    EXPECT_TRUE(water_is_conserved());
    destroy_river_records();
}

TEST(Temperature, ReachAddsItsChangeAndOtherTypesHaveNone) {
    LogCapture log;
    allocate_species();
    river_segment *reach = make(REACH_SEG, "Warm Reach");
    river_segment *hw = make(HEADWATER_SEG, "Cold Headwater");
    river_segment *ph = make(POWERHOUSE_SEG, "Extra Powerhouse");
    link(reach, hw);
    set_reach(reach, 10, 100, 10, 10, 0, 0);
    init_quelp();
    for (int d = 0; d < DAYS_IN_SEASON; ++d) hw->headw->flow[d] = 10;
    set_temps(hw->headw->water_temp, 8);
    set_temps(reach->reach->delta_water_temp, 1.5f);
    compute_all_flow();
    EXPECT_FLOAT_EQ(reach->reach->water_temp[100], 9.5f);
    EXPECT_EQ(get_temp_ptr(reach), reach->reach->water_temp);
    EXPECT_EQ(get_temp_ptr(ph), nullptr);
    EXPECT_EQ(log.count("cannot get temperature of seg Extra Powerhouse\n"), 1);
    destroy_river_records();
}

// ---------------------------------------------------------------------------
// The shared fixture river: the season's water as a game computes it.

namespace {

// Fish spill from 6 to 18 every day and a planned spill of 30% in spring.
void plan_spill(river_segment *dam) {
    dam_part &d = *dam->dam;
    d.fish_spill = new_period_struct();
    d.fish_spill->start = 0;
    d.fish_spill->end = 365;
    period_list_struct *hours = new_period_struct();
    hours->start = 6;
    hours->end = 18;
    hours->prev = d.fish_spill;
    d.fish_spill->sub_list = hours;
    d.planned_spill = new_period_struct();
    d.planned_spill->start = 30;
    d.planned_spill->end = 180;
    d.planned_spill->value = 0.3f;
}

}  // namespace

TEST(FixtureRiverSeason, WaterOfTheWholeRiverIsSound) {
    FixtureRiver::build();
    LogCapture log;
    river_segment *lower = FixtureRiver::seg("Lower Dam");
    river_segment *upper = FixtureRiver::seg("Upper Dam");
    mark_only_dams_active();
    for (int d = 0; d < DAYS_IN_SEASON; ++d) {
        // The lower dam runs above its powerhouses' 200 kcfs in early summer.
        lower->dam->flow[d] = 150.0f + 90.0f * std::sin(3.14159265f * d / 365.0f);
        upper->dam->flow[d] = 60.0f + 20.0f * std::sin(3.14159265f * d / 365.0f);
    }
    FixtureRiver::seg("Fork Reach")->reach->elevation_change[120] = -3;
    plan_spill(lower);
    set_planned_spill();
    fill_headwaters_from_dams(river_mouth);
    propogate_elev_change(nullptr, 0);
    ASSERT_EQ(compute_all_flow(), 0) << log.text();
    EXPECT_TRUE(water_is_sound());
    EXPECT_TRUE(water_is_conserved());
    EXPECT_NEAR(lower->dam->flow[200], 150.0f + 90.0f * std::sin(3.14159265f * 200 / 365.0f),
                1e-3f);
    EXPECT_FLOAT_EQ(lower->dam->spill[4 * 35 + 1], 0.3f);  // planned
    EXPECT_FLOAT_EQ(lower->dam->spill[4 * 35], 0.0f);      // outside fish spill hours
    EXPECT_GT(lower->dam->spill[4 * 182 + 0], 0.0f);        // beyond the powerhouses
    EXPECT_GT(FixtureRiver::seg("Mouth Reach")->reach->gas_out->gas[0][4 * 35 + 1], 0.0f);
    EXPECT_GT(current->water_travel_time, 0.0f);

    // A Monte Carlo game on modulated flows keeps the water sound too.
    current->runtime_settings = 0;
    river_segment *active[] = {lower, upper, nullptr};
    modulate_flows(2001, active, nullptr);
    monte_prop_upstream(active, nullptr);
    ASSERT_EQ(compute_all_flow(), 0) << log.text();
    EXPECT_TRUE(water_is_sound());
    EXPECT_TRUE(water_is_conserved());
    FixtureRiver::destroy();
}

// A segment that stops before its gas record is wired (here a dam refused
// as a confluence; also memory running out above it) fails the walk, and
// the reaches below it never read its unwired record.
TEST(FlowWalk, ReachBelowAnUnwiredGasRecordFailsWithoutReadingIt) {
    LogCapture log;
    allocate_species();
    river_segment *mouth = make(REACH_SEG, "Mouth Reach");
    river_segment *middle = make(REACH_SEG, "Middle Reach");
    river_segment *dam = make(DAM_SEG, "Forked Dam");
    river_segment *hw = make(HEADWATER_SEG, "Main Headwater");
    river_segment *side = make(HEADWATER_SEG, "Side Headwater");
    link(mouth, middle);
    link(middle, dam);
    link(dam, hw);
    link(dam, side, true);
    set_reach(mouth, 2, 900, 30, 40, 30, 1);
    set_reach(middle, 2, 900, 30, 40, 30, 1);
    set_dam(dam, 150);
    hw->headw->flow_max = side->headw->flow_max = 10;
    init_quelp();
    run_mode.stop = 0;
    for (river_segment *h : {hw, side})
        for (int day = 0; day < DAYS_IN_SEASON; ++day) h->headw->flow[day] = 20.0f;

    EXPECT_NE(compute_all_flow(), 0);
    EXPECT_EQ(log.count("confluence at Forked Dam is not a reach"), 1) << log.text();
    destroy_river_records();
}

// A river as long as users build them (thousands of short reaches) is
// walked with no recursion as deep as the river: the headwater fills, the
// drawdowns carried up, the flow walk and flow modulation all reach the
// headwater of a 10,000-segment chain, with the water balanced throughout.
TEST(FlowWalk, TenThousandSegmentChainIsWalkedWhole) {
    LogCapture log;
    allocate_species();
    constexpr int SEGMENTS = 10000;
    std::vector<river_segment *> dams;
    river_segment *below = nullptr;
    for (int i = 0; i < SEGMENTS - 1; ++i) {
        const bool dam = i % 10 == 5;
        river_segment *s = make(dam ? DAM_SEG : REACH_SEG, dam ? "Chain Dam" : "Chain Reach");
        if (dam) {
            set_dam(s, 150);
            dams.push_back(s);
        } else {
            set_reach(s, 0.05f, 900, 30, 40, 30, 1);
        }
        if (below) link(below, s);
        below = s;
    }
    river_segment *hw = make(HEADWATER_SEG, "Chain Headwater");
    link(below, hw);
    hw->headw->flow_max = 10;
    init_quelp();
    set_temps(hw->headw->water_temp, 12);
    run_mode.stop = 0;

    mark_only_dams_active();
    for (river_segment *d : dams)
        for (int day = 0; day < DAYS_IN_SEASON; ++day)
            d->dam->flow[day] = 80.0f + 20.0f * std::sin(day / 25.0f);
    // A drawdown at the lowest dam's pool is carried up to the next dam.
    river_segment *pool = dams.front()->up;
    pool->reach->elevation_change[100] = -2.0f;
    fill_headwaters_from_dams(river_mouth);
    propogate_elev_change(nullptr, 0);
    EXPECT_FLOAT_EQ(pool->up->reach->elevation_change[100], -2.0f);

    ASSERT_EQ(compute_all_flow(), 0) << log.text();
    EXPECT_TRUE(water_is_conserved());
    EXPECT_NEAR(river_mouth->reach->flow[200], 80.0f + 20.0f * std::sin(200 / 25.0f), 1e-3f);
    EXPECT_FLOAT_EQ(river_mouth->reach->water_temp[7], 12.0f);

    current->runtime_settings = 0;
    dams.push_back(nullptr);
    modulate_flows(2001, dams.data(), nullptr);
    monte_prop_upstream(dams.data(), nullptr);
    ASSERT_EQ(compute_all_flow(), 0) << log.text();
    EXPECT_TRUE(water_is_conserved());
    destroy_river_records();
}
