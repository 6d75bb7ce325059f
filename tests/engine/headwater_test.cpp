// Headwater flows derived from the given dam flows: regulated headwaters,
// storage basins, unregulated headwaters sharing the rest, losses balanced
// between dams, the marking of active segments, and drawdowns carried up
// into flooded reaches.
#include "engine/headwater.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/defaults.h"
#include "engine/flow.h"
#include "engine/log.h"
#include "engine/records.h"
#include "engine/run_state.h"
#include "support/log_capture.h"
#include "support/water_invariants.h"

namespace {

river_segment *make(int type, const char *name, river_segment *down = nullptr,
                    bool as_fork = false) {
    river_segment *s = new_river_segment(type);
    s->seg_name = name;
    s->river_name = std::string(name) + " River";
    if (down) {
        (as_fork ? down->fork : down->up) = s;
        s->down = down;
    }
    if (type == REACH_SEG) {
        reach_part &r = *s->reach;
        r.length = 10;
        r.width = 800;
        r.upper_depth = 30;
        r.lower_depth = 30;
        r.slope = 30;
    }
    if (type == DAM_SEG) {
        dam_part &d = *s->dam;
        d.floor_elevation = 1;
        d.forebay_elevation = 101;
        d.tailrace_elevation = 41;
        d.powerhouse_capacity = 500;
    }
    return s;
}

void set_flow(float *f, float v) {
    for (int d = 0; d < DAYS_IN_SEASON; ++d) f[d] = v;
}

struct river_guard {
    river_guard() {
        allocate_species();
        run_mode.stop = 0;
    }
    ~river_guard() { destroy_river_records(); }
};

}  // namespace

TEST(RegulatedHeadwater, TakesTheDamFlowPlusLossesOnTheWay) {
    river_guard g;
    river_segment *mouth = make(REACH_SEG, "Mouth");
    river_segment *dam = make(DAM_SEG, "Dam", mouth);
    river_segment *r1 = make(REACH_SEG, "Pool", dam);
    river_segment *r2 = make(REACH_SEG, "Upper", r1);
    river_segment *hw = make(HEADWATER_SEG, "Spring", r2);
    mark_only_dams_active();
    EXPECT_EQ(dam->derived_flow, 0);
    EXPECT_EQ(r1->derived_flow, 1);
    set_flow(dam->dam->flow, 70);
    set_flow(r1->reach->loss, 2);
    set_flow(r2->reach->loss, 3);
    mouth->reach->loss[0] = 50;  // below the dam: not on the way
    EXPECT_EQ(fill_headwaters_from_dams(river_mouth), 0);
    EXPECT_EQ(hw->headw->flow_coef, 0.0f);
    EXPECT_FLOAT_EQ(hw->headw->flow[0], 75);
    EXPECT_FLOAT_EQ(hw->headw->flow[365], 75);
    EXPECT_FLOAT_EQ(hw->headw->flow_max, 75);
}

namespace {

// Mouth <- Dam, with a storage basin (0 to 1000) and 10 kcfs every day,
// <- Spring.
struct regulated_by_basin {
    river_guard g;
    river_segment *mouth, *dam, *hw;
    basin *b;
    regulated_by_basin() {
        mouth = make(REACH_SEG, "Mouth");
        dam = make(DAM_SEG, "Dam", mouth);
        hw = make(HEADWATER_SEG, "Spring", dam);
        add_basin(dam, 0, 1000);
        mark_only_dams_active();
        set_flow(dam->dam->flow, 10);
        b = dam->dam->storage_basin.get();
    }
};

}  // namespace

// A basin drawn down by 2 kcfs below a dam passing 0.5 kcfs drives the
// headwater's flow below zero, and one drawn down by 0.995 kcfs below a dam
// passing 1 kcfs leaves it short of its minimum: both are raised to the
// minimum, a correction the run goes on with, said once as a warning naming
// the flow taken (no error: the run goes on). One day names the day; more
// days are said once with their count.
TEST(RegulatedHeadwater, AddsTheBasinChangeAndRaisesToMinimum) {
    struct Case {
        std::vector<int> negative_days, short_days;
        std::vector<std::string> said;
    } cases[] = {
        {{5}, {}, {"Warning: day 5: basin volume change drove hw flow negative at Spring, setting to min (0.02)\n"}},
        {{5, 100, 101, 102, 120},
         {},
         {"Warning: basin volume change drove hw flow negative at Spring on 5 days of the season (first day 5, "
          "last 120), setting to min (0.02)\n"}},
        {{100},
         {7, 200},
         {"Warning: day 100: basin volume change drove hw flow negative at Spring, setting to min (0.02)\n",
          "Warning: insufficient flow at Spring on 2 days of the season (first day 7, last 200), setting to "
          "min (0.02)\n"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.said.front());
        LogCapture log;
        regulated_by_basin river;
        river_segment *dam = river.dam, *hw = river.hw;
        basin *b = river.b;
        for (int d = 0; d < DAYS_IN_SEASON; ++d) b->basin_volume[d] = 500 + 1.98347f * d;
        for (int d : c.negative_days) {
            dam->dam->flow[d] = 0.5f;
            b->basin_volume[d + 1] = b->basin_volume[d] - 2 * 1.98347f;  // drawn down by 2 kcfs
        }
        for (int d : c.short_days) {
            dam->dam->flow[d] = 1.0f;
            b->basin_volume[d + 1] = b->basin_volume[d] - 0.995f * 1.98347f;  // by 0.995 kcfs
        }
        fill_headwaters_from_dams(river_mouth);
        EXPECT_NEAR(hw->headw->flow[0], 11, 1e-4f);
        EXPECT_NEAR(hw->headw->flow[364], 11, 1e-4f);
        EXPECT_FLOAT_EQ(hw->headw->flow[365], 10);  // no basin change after the last day
        std::vector<std::string> said;
        for (const LogCapture::Entry &e : log.entries()) {
            said.push_back(e.text);
            EXPECT_EQ(e.level, L_WARNING) << e.text;
        }
        EXPECT_EQ(said, c.said);
        for (int d : c.negative_days) EXPECT_FLOAT_EQ(hw->headw->flow[d], 0.02f) << d;
        for (int d : c.short_days) EXPECT_FLOAT_EQ(hw->headw->flow[d], 0.02f) << d;
    }
}

// The starting flows raise a headwater to its minimum without a word; the
// raise is said later of the days whose flow still is it, and a fill from
// a game's dam flows leaves none to say.
TEST(RegulatedHeadwater, StartingFlowsRaisedAreSaidOnlyWhereTheyStand) {
    LogCapture log;
    river_guard g;
    river_segment *mouth = make(REACH_SEG, "Mouth");
    river_segment *dam = make(DAM_SEG, "Dam", mouth);
    river_segment *hw = make(HEADWATER_SEG, "Spring", dam);
    hw->headw->flow_min = 10;
    mark_only_dams_active();
    set_flow(dam->dam->flow, 4);
    fill_starting_headwater_flows(river_mouth);
    EXPECT_EQ(log.entries().size(), 0u) << log.text();
    EXPECT_FLOAT_EQ(hw->headw->flow[200], 10);
    EXPECT_EQ(hw->headw->raised_at_start.count(), static_cast<size_t>(DAYS_IN_SEASON));
    // Days 0 to 99 and 365 changed since (not read from a file).
    for (int d = 0; d < 100; ++d) hw->headw->flow[d] = 50;
    hw->headw->flow[365] = 12;
    say_flows_raised_at_start();
    EXPECT_EQ(log.text(), "Warning: insufficient flow at Spring on 265 days of the season (first day 100, last "
                          "364), setting to min (10.00)\n");
    set_flow(dam->dam->flow, 40);
    fill_headwaters_from_dams(river_mouth);
    EXPECT_EQ(hw->headw->raised_at_start.count(), 0u);
    say_flows_raised_at_start();
    EXPECT_EQ(log.entries().size(), 1u) << log.text();
}

// The basin's volume change is turned into a flow in double precision and
// added to the dam's flow with one rounding to a float.
TEST(RegulatedHeadwater, BasinChangeRoundedOnce) {
    regulated_by_basin river;
    river_segment *hw = river.hw;
    basin *b = river.b;
    const float tomorrow[] = {504.81f, 507.03f, 508.14f, 509.25f};
    for (int d = 0; d < DAYS_IN_SEASON; ++d) b->basin_volume[d] = 500;
    for (int d = 0; d < 4; ++d) b->basin_volume[2 * d + 1] = tomorrow[d];
    fill_headwaters_from_dams(river_mouth);
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE(d);
        const double kcfs = 10 + (static_cast<double>(tomorrow[d]) - 500) / 1.98347;
        EXPECT_EQ(hw->headw->flow[2 * d], static_cast<float>(kcfs));
    }
}

namespace {

// Mouth <- Dam <- Join: up Main Spring, fork Side Spring.
struct two_unregulated {
    river_guard g;
    river_segment *mouth, *dam, *join, *main_hw, *side_hw;
    two_unregulated(float max_main, float max_side) {
        mouth = make(REACH_SEG, "Mouth");
        dam = make(DAM_SEG, "Dam", mouth);
        join = make(REACH_SEG, "Join", dam);
        main_hw = make(HEADWATER_SEG, "Main Spring", join);
        side_hw = make(HEADWATER_SEG, "Side Spring", join, true);
        main_hw->headw->flow_max = max_main;
        side_hw->headw->flow_max = max_side;
        mark_only_dams_active();
        set_flow(dam->dam->flow, 100);
        set_flow(join->reach->loss, 4);
    }
};

}  // namespace

TEST(UnregulatedHeadwaters, ShareTheRestByMaximumFlow) {
    struct {
        float max_main, max_side, share_main;
    } cases[] = {
        {10, 30, 0.25f},
        {30, 10, 0.75f},
        {0, 0, 0.5f},  // no maximum flows to weigh by: equal shares
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.max_main);
        two_unregulated r(c.max_main, c.max_side);
        fill_headwaters_from_dams(river_mouth);
        // The dam's flow plus the loss above it, beyond both minimums.
        const float rest = 100 + 4 - 2 * 0.02f;
        EXPECT_FLOAT_EQ(r.main_hw->headw->flow_coef, c.share_main);
        EXPECT_NEAR(r.main_hw->headw->flow[9], 0.02f + rest * c.share_main, 1e-4f);
        EXPECT_NEAR(r.side_hw->headw->flow[9], 0.02f + rest * (1 - c.share_main), 1e-4f);
    }
}

TEST(UnregulatedHeadwaters, ShortfallKeepsMinimumAndAddsLossBelowTheDamsAbove) {
    river_guard g;
    river_segment *mouth = make(REACH_SEG, "Mouth");
    river_segment *lower = make(DAM_SEG, "Lower Dam", mouth);
    river_segment *join = make(REACH_SEG, "Join", lower);
    river_segment *mid = make(REACH_SEG, "Middle", join);
    river_segment *upper = make(DAM_SEG, "Upper Dam", mid);
    river_segment *reg_hw = make(HEADWATER_SEG, "Upper Spring", upper);
    river_segment *side_hw = make(HEADWATER_SEG, "Side Spring", join, true);
    side_hw->headw->flow_min = 5;
    side_hw->headw->flow_max = 10;
    init_quelp();
    mark_only_dams_active();
    set_flow(lower->dam->flow, 50);
    set_flow(upper->dam->flow, 60);
    fill_headwaters_from_dams(river_mouth);
    EXPECT_FLOAT_EQ(reg_hw->headw->flow[3], 60);
    EXPECT_FLOAT_EQ(side_hw->headw->flow[3], 5);
    // 60 + 5 arrive where 50 are wanted.
    EXPECT_FLOAT_EQ(mid->reach->loss[3], 15);
    EXPECT_EQ(compute_all_flow(), 0);
    EXPECT_NEAR(lower->dam->flow[3], 50, 1e-4f);
    EXPECT_TRUE(water_is_sound());
    EXPECT_TRUE(water_is_conserved());
}

// A headwater above a basin whose dam plays no part in the game's flows
// (on a branch above a confluence) shares the rest as an unregulated one;
// the basin's volume change that drives it below 0 is raised to its
// minimum, said once as a warning naming the flow taken.
TEST(UnregulatedHeadwaters, BasinThatDrivesTheFlowBelowZeroRaisesItToTheMinimum) {
    river_guard g;
    LogCapture log;
    river_segment *mouth = make(REACH_SEG, "Mouth");
    river_segment *dam = make(DAM_SEG, "Dam", mouth);
    river_segment *join = make(REACH_SEG, "Join", dam);
    river_segment *main_hw = make(HEADWATER_SEG, "Main Spring", join);
    river_segment *basin_dam = make(DAM_SEG, "Basin Dam", join, true);
    river_segment *side_hw = make(HEADWATER_SEG, "Side Spring", basin_dam);
    add_basin(basin_dam, 0, 1000);
    main_hw->headw->flow_max = side_hw->headw->flow_max = 10;
    river_segment *dams[] = {dam, nullptr};
    mark_active_dam_list(dams, nullptr);
    set_flow(dam->dam->flow, 20);
    basin *b = basin_dam->dam->storage_basin.get();
    for (int d = 0; d < DAYS_IN_SEASON; ++d) b->basin_volume[d] = 500;
    b->basin_volume[10] = 500 - 15 * 1.98347f;  // drawn down by 15 kcfs on day 9
    fill_headwaters_from_dams(river_mouth);
    EXPECT_LT(side_hw->headw->flow_coef, 1.0f);
    EXPECT_GT(side_hw->headw->flow_coef, 0.0f);
    EXPECT_FLOAT_EQ(side_hw->headw->flow[9], 0.02f);
    EXPECT_NEAR(side_hw->headw->flow[8], 10, 1e-4f);
    std::vector<std::string> said;  // warnings and errors
    for (const LogCapture::Entry &e : log.entries())
        if (e.level <= L_WARNING) said.push_back(e.text);
    EXPECT_EQ(said, std::vector<std::string>{"Warning: day 9: basin volume change drove hw flow negative at Side "
                                             "Spring, setting to min (0.02)\n"});
}

TEST(RegulatedLoss, BalancedBetweenDamsInSeries) {
    river_guard g;
    river_segment *mouth = make(REACH_SEG, "Mouth");
    river_segment *lower = make(DAM_SEG, "Lower Dam", mouth);
    river_segment *pool = make(REACH_SEG, "Pool", lower);
    river_segment *upper = make(DAM_SEG, "Upper Dam", pool);
    make(HEADWATER_SEG, "Spring", upper);
    init_quelp();
    mark_only_dams_active();
    set_flow(upper->dam->flow, 100);
    set_flow(lower->dam->flow, 90);
    lower->dam->flow[7] = 110;  // a day on which the pool gains water
    fill_headwaters_from_dams(river_mouth);
    EXPECT_FLOAT_EQ(pool->reach->loss[0], 10);
    EXPECT_FLOAT_EQ(pool->reach->loss[7], -10);
    EXPECT_EQ(compute_all_flow(), 0);
    EXPECT_NEAR(lower->dam->flow[0], 90, 1e-4f);
    EXPECT_NEAR(lower->dam->flow[7], 110, 1e-4f);
    EXPECT_TRUE(water_is_sound());
    EXPECT_TRUE(water_is_conserved());
}

TEST(RegulatedLoss, SharedByTheDamsAboveAConfluence) {
    river_guard g;
    river_segment *mouth = make(REACH_SEG, "Mouth");
    river_segment *lower = make(DAM_SEG, "Lower Dam", mouth);
    river_segment *join = make(REACH_SEG, "Join", lower);
    river_segment *ra = make(REACH_SEG, "A Reach", join);
    river_segment *rb = make(REACH_SEG, "B Reach", join, true);
    river_segment *da = make(DAM_SEG, "A Dam", ra);
    river_segment *db = make(DAM_SEG, "B Dam", rb);
    make(HEADWATER_SEG, "A Spring", da);
    make(HEADWATER_SEG, "B Spring", db);
    init_quelp();
    da->dam->river_flow_min = 10;
    db->dam->river_flow_min = 10;
    mark_only_dams_active();
    set_flow(da->dam->flow, 60);
    set_flow(db->dam->flow, 40);
    set_flow(lower->dam->flow, 120);
    fill_headwaters_from_dams(river_mouth);
    // 20 kcfs are missing; the dam with less to spare above its minimum
    // takes the larger part: A (1 - 50/80) = 0.375, B 0.625, each spread
    // over its reach and the joining reach.
    EXPECT_FLOAT_EQ(ra->reach->loss[0], -3.75f);
    EXPECT_FLOAT_EQ(rb->reach->loss[0], -6.25f);
    EXPECT_FLOAT_EQ(join->reach->loss[0], -10);
    EXPECT_EQ(compute_all_flow(), 0);
    EXPECT_NEAR(lower->dam->flow[0], 120, 1e-4f);
    EXPECT_TRUE(water_is_sound());
    EXPECT_TRUE(water_is_conserved());
}

TEST(ActiveSegments, MarkedFromListsSkippingUnsetEntries) {
    river_guard g;
    river_segment *mouth = make(REACH_SEG, "Mouth");
    river_segment *dam = make(DAM_SEG, "Dam", mouth);
    river_segment *reach = make(REACH_SEG, "Pool", dam);
    river_segment *other_dam = make(DAM_SEG, "Other Dam", reach);
    make(HEADWATER_SEG, "Spring", other_dam);
    river_segment *skip = reinterpret_cast<river_segment *>(~std::uintptr_t{0});
    river_segment *dams_list[] = {skip, dam, nullptr};
    river_segment *reach_list[] = {reach, nullptr};
    mark_active_dam_list(dams_list, reach_list);
    EXPECT_EQ(dam->derived_flow, 0);
    EXPECT_EQ(reach->derived_flow, 0);
    EXPECT_EQ(other_dam->derived_flow, 1);
    EXPECT_EQ(mouth->derived_flow, 1);

    set_flow(reach->reach->loss, 3);
    set_flow(dam->dam->flow, 50);
    set_flow(reach->reach->flow, 45);
    EXPECT_EQ(monte_prop_upstream(dams_list, reach_list), 0);
    EXPECT_EQ(reach->reach->loss[0], 0.0f);
}

TEST(Drawdown, CarriedIntoTheReachesThePoolFloods) {
    LogCapture log;
    river_guard g;
    current->fork_threshold = 0.1f;
    auto reach = [](const char *name, river_segment *down, bool fork, float lower_elev,
                    float flow_max, float lower_depth) {
        river_segment *r = make(REACH_SEG, name, down, fork);
        r->reach->lower_elev = lower_elev;
        r->reach->flow_max = flow_max;
        r->reach->lower_depth = lower_depth;
        return r;
    };
    river_segment *mouth = make(REACH_SEG, "Mouth");
    river_segment *dam = make(DAM_SEG, "Dam", mouth);
    dam->dam->forebay_elevation = 300;
    river_segment *pool = reach("Pool", dam, false, 250, 100, 40);
    river_segment *flooded = reach("Flooded", pool, false, 290, 50, 20);
    river_segment *high = reach("Above Pool", pool, true, 310, 50, 20);
    river_segment *shallow = reach("Shallow", flooded, false, 295, 50, 3);
    river_segment *small = reach("Small", flooded, true, -10000, 4, 20);
    make(HEADWATER_SEG, "Spring 1", shallow);
    make(HEADWATER_SEG, "Spring 2", small);
    river_segment *upper_dam = make(DAM_SEG, "Upper Dam", high);
    upper_dam->dam->forebay_elevation = 400;
    river_segment *upper_pool = reach("Upper Pool", upper_dam, false, 320, 50, 30);
    river_segment *upper_flooded = reach("Upper Flooded", upper_pool, false, 350, 50, 20);
    make(HEADWATER_SEG, "Spring 3", upper_flooded);
    set_flow(pool->reach->elevation_change, -4);
    set_flow(upper_pool->reach->elevation_change, -6);

    propogate_elev_change(nullptr, 0);
    EXPECT_FLOAT_EQ(flooded->reach->elevation_change[10], -4);
    EXPECT_FLOAT_EQ(shallow->reach->elevation_change[10], -0.95f * 3 + 0.01f);
    EXPECT_FLOAT_EQ(small->reach->elevation_change[10], 0);
    EXPECT_FLOAT_EQ(high->reach->elevation_change[10], 0);
    EXPECT_FLOAT_EQ(upper_flooded->reach->elevation_change[10], -6);
    // Said of the reach without the value, not of the pool below it.
    EXPECT_EQ(log.count("Warning: reach Small, did not read lower_elev in river desc. file\n"), 1)
        << log.text();
    EXPECT_EQ(log.count("lower_elev"), 1) << log.text();
}
