// The water a Monte Carlo alternative starts from: what an archive-driven
// game writes over (dam and reach flows, drawdowns carried upstream, losses,
// headwater flows and the days still at the raised starting flow, flow
// maxima) is put back, so the user's own water gives the same flows,
// depths and velocities as before the game.
#include "engine/water_inputs.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/basin.h"
#include "engine/flow.h"
#include "engine/headwater.h"
#include "engine/records.h"
#include "engine/run_state.h"
#include "support/fixture_river.h"
#include "support/log_capture.h"

namespace {

std::vector<float> days(const float *v) { return std::vector<float>(v, v + DAYS_IN_SEASON); }
std::vector<float> steps(const float *v) { return std::vector<float>(v, v + STEPS_IN_SEASON); }

// What a game's fish see of the water, and the inputs it came from.
struct water_seen {
    std::vector<std::vector<float>> arrays;
    std::vector<float> scalars;
};

water_seen look_at_water()
{
    water_seen w;
    for (river_segment *s = river_mouth; s != nullptr; s = s->next) {
        if (s->reach) {
            const reach_part &r = *s->reach;
            w.arrays.push_back(days(r.flow));
            w.arrays.push_back(days(r.loss));
            w.arrays.push_back(days(r.elevation_change));
            w.arrays.push_back(steps(r.velocity));
            w.scalars.push_back(r.flow_max);
        } else if (s->dam) {
            const dam_part &d = *s->dam;
            w.arrays.push_back(days(d.flow));
            w.arrays.push_back(days(d.fb_depth));
            if (d.storage_basin)
                w.arrays.push_back(days(d.storage_basin->basin_volume));
            w.scalars.push_back(d.flow_max);
        } else if (s->headw) {
            const headwater_part &h = *s->headw;
            w.arrays.push_back(days(h.flow));
            std::vector<float> raised;
            for (int d = 0; d < DAYS_IN_SEASON; ++d)
                raised.push_back(h.raised_at_start.test(static_cast<size_t>(d)) ? 1.0f : 0.0f);
            w.arrays.push_back(raised);
            w.arrays.push_back(days(h.elevation_change));
            w.scalars.push_back(h.flow_max);
            w.scalars.push_back(h.flow_coef);
        }
        w.scalars.push_back(static_cast<float>(s->derived_flow));
    }
    w.scalars.push_back(current->water_travel_time);
    return w;
}

} // namespace

TEST(WaterInputs, AnArchiveGameLeavesNoTraceOnTheUsersWater)
{
    FixtureRiver::build();
    LogCapture log;
    run_mode.stop = 0;
    river_segment *lower = FixtureRiver::seg("Lower Dam");
    river_segment *upper = FixtureRiver::seg("Upper Dam");
    river_segment *fork = FixtureRiver::seg("Fork Reach");
    river_segment *tributary = FixtureRiver::seg("Tributary Reach");

    // The user's water: headwater flows, a loss and a drawdown as a data
    // file gives them; the days from 300 the data file left at the main
    // headwater's raised starting flow.
    for (int d = 0; d < DAYS_IN_SEASON; ++d) {
        FixtureRiver::seg("Main Headwater")->headw->flow[d] = 80.0f;
        FixtureRiver::seg("Tributary Headwater")->headw->flow[d] = 30.0f;
    }
    for (int d = 300; d < DAYS_IN_SEASON; ++d) {
        FixtureRiver::seg("Main Headwater")->headw->flow[d] = FixtureRiver::seg("Main Headwater")->headw->flow_min;
        FixtureRiver::seg("Main Headwater")->headw->raised_at_start.set(static_cast<size_t>(d));
    }
    for (int d = 100; d < 150; ++d)
        tributary->reach->loss[d] = 2.0f;
    tributary->reach->elevation_change[120] = -1.0f;
    mark_only_dams_active();
    ASSERT_EQ(compute_all_flow(), 0) << log.text();
    const water_seen before = look_at_water();
    const saved_water saved = save_water_inputs();

    // An archive game: other dam flows, a drawdown above the lower dam
    // carried upstream, headwaters filled from the dams.
    for (int d = 0; d < DAYS_IN_SEASON; ++d) {
        lower->dam->flow[d] = 260.0f;
        upper->dam->flow[d] = 150.0f;
        fork->reach->elevation_change[d] = -4.0f;
    }
    propogate_elev_change(nullptr, 0.0f);
    river_segment *active[] = {lower, upper, nullptr};
    monte_prop_upstream(active, nullptr);
    ASSERT_EQ(compute_all_flow(), 0) << log.text();
    const water_seen game = look_at_water();
    ASSERT_NE(game.arrays, before.arrays);
    ASSERT_NE(game.scalars, before.scalars);

    restore_water_inputs(saved);
    mark_only_dams_active();
    ASSERT_EQ(compute_all_flow(), 0) << log.text();
    const water_seen after = look_at_water();
    EXPECT_EQ(after.arrays, before.arrays);
    EXPECT_EQ(after.scalars, before.scalars);
    EXPECT_FLOAT_EQ(tributary->reach->loss[120], 2.0f);
    EXPECT_FLOAT_EQ(tributary->reach->elevation_change[120], -1.0f);
    EXPECT_FLOAT_EQ(fork->reach->elevation_change[120], 0.0f);
    FixtureRiver::destroy();
}
