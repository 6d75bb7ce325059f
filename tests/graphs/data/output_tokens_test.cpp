// Dam and reach output tokens on the fixture river: each day formed from
// the segment's records as its class says, zeros while a run is active,
// nothing kept from an earlier site when a name names no site, and the
// group y-scales shared by dam and reach graphs of one quantity.
#include "graphs/data/output_tokens.h"

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "engine/flow.h"
#include "engine/log.h"
#include "engine/records.h"
#include "engine/run_state.h"
#include "support/fixture_river.h"
#include "support/log_capture.h"

namespace {

// Each test gets a fresh fixture river whose flow computation must succeed, and TearDown clears
// the running flag so a test that sets it cannot leave later tests seeing an active run.
class OutputTokens : public ::testing::Test {
protected:
    void SetUp() override
    {
        FixtureRiver::build();
        ASSERT_EQ(compute_all_flow(), 0); // allocates the gas records
    }
    void TearDown() override
    {
        run_mode.running = 0;
        FixtureRiver::destroy();
    }
};

// A distinct value for every index of a record.
float pattern(int i, float scale)
{
    // (i * 37) % 101 runs from 0 to 100, so the result lies between 0 and 10 times scale; for
    // example, i = 3 gives 111 % 101 = 10, or 1.0 * scale.
    return scale * static_cast<float>((i * 37) % 101) / 10.0f;
}

// One row per token class: make builds the token for a site name, setRecords writes the segment's
// records before the token exists, and day recomputes the expected value of series s on day d from
// those records.
struct OutputCase {
    const char *name;
    std::function<ZatGraphDataToken *(const char *)> make;
    const char *site;
    int requestId, mapType, series, help;
    const char *title;
    std::function<void(river_segment *)> setRecords;
    std::function<double(river_segment *, int s, int d)> day; // expected value, computed here
};

TEST_F(OutputTokens, EveryDayFromTheRecordsTable)
{
    // Daily values come from records of different resolution: flow is one value a day, spill and
    // gas are four slices a day, and water temperature and velocity are two steps a day.
    const OutputCase cases[] = {
        {"dam spill", [](const char *s) { return new ZasDamSpillGDT(s); }, "Lower Dam", 4000, 50, 1, 16,
         "Spill fraction for Lower Dam",
         [](river_segment *g) {
             // A scale of 0.1 keeps every spill fraction between 0 and 1.
             for (int i = 0; i < SLICES_IN_SEASON; ++i) g->dam->spill[i] = pattern(i, 0.1f);
         },
         [](river_segment *g, int, int d) {
             double sum = 0;
             for (int k = 0; k < 4; ++k) sum += g->dam->spill[4 * d + k];
             return sum / 4;
         }},
        {"dam flow", [](const char *s) { return new ZasDamFlowGDT(s); }, "Upper Dam", 4001, 50, 1, 13,
         "Flow for Upper Dam",
         [](river_segment *g) {
             for (int d = 0; d < DAYS_IN_SEASON; ++d) g->dam->flow[d] = pattern(d, 10);
         },
         [](river_segment *g, int, int d) { return static_cast<double>(g->dam->flow[d]); }},
        {"dam gas", [](const char *s) { return new ZasDamNSatGDT(s); }, "Lower Dam", 4003, 50, 2, 15,
         "TDG Saturation > 100% Output for Lower Dam",
         [](river_segment *g) {
             // With spill side 1, series 0 (powerhouse) reads gas side 0 and series 1 reads side
             // 1; the swapped case is covered in SpillSideChoosesTheSeriesAndSliceMeansAreExact.
             g->dam->spill_side = 1;
             for (int i = 0; i < SLICES_IN_SEASON; ++i) {
                 g->dam->gas_out->gas[0][i] = pattern(i, 1);
                 g->dam->gas_out->gas[1][i] = pattern(i + 5, 2);
             }
         },
         [](river_segment *g, int s, int d) {
             // spill side 1: series 0 (powerhouse side) is side 0.
             const float *v = g->dam->gas_out->gas[s == 0 ? 0 : 1];
             // The four slices of day d are 4d to 4d+3, summed in double so the expected mean does
             // not round the way a float sum would.
             return (static_cast<double>(v[4 * d]) + v[4 * d + 1] + v[4 * d + 2] + v[4 * d + 3]) / 4;
         }},
        {"dam water temperature", [](const char *s) { return new ZasDamWaterTempGDT(s); }, "Lower Dam", 4008, 50, 1,
         18, "Water Temperature (C) for Lower Dam",
         [](river_segment *g) {
             for (int i = 0; i < STEPS_IN_SEASON; ++i) g->dam->water_temp[i] = pattern(i, 1);
         },
         [](river_segment *g, int, int d) {
             return (static_cast<double>(g->dam->water_temp[2 * d]) + g->dam->water_temp[2 * d + 1]) / 2;
         }},
        {"reach velocity, not halved", [](const char *s) { return new ZasReachVelGDT(s); }, "Fork Reach", 4102, 10,
         1, 20, "Reach Velocity for Fork Reach",
         [](river_segment *g) {
             for (int i = 0; i < STEPS_IN_SEASON; ++i) g->reach->velocity[i] = pattern(i, 1);
         },
         [](river_segment *g, int, int d) {
             // Velocity is the sum of the day's two steps, not their mean; steps of 5 and 7 give
             // 12.
             return static_cast<double>(g->reach->velocity[2 * d]) + g->reach->velocity[2 * d + 1];
         }},
        {"reach water temperature", [](const char *s) { return new ZasReachWaterTempGDT(s); }, "Mouth Reach", 4104,
         10, 1, 19, "Water Temperature (C) for Mouth Reach",
         [](river_segment *g) {
             for (int i = 0; i < STEPS_IN_SEASON; ++i) g->reach->water_temp[i] = pattern(i, 1);
         },
         [](river_segment *g, int, int d) {
             return (static_cast<double>(g->reach->water_temp[2 * d]) + g->reach->water_temp[2 * d + 1]) / 2;
         }},
        {"reach gas: left is side 1", [](const char *s) { return new ZasReachNSatGDT(s); }, "Fork Reach", 4106, 10,
         2, 17, "TDG Saturation > 100% Output for Fork Reach",
         [](river_segment *g) {
             for (int i = 0; i < SLICES_IN_SEASON; ++i) {
                 g->reach->gas_out->gas[0][i] = pattern(i, 1);
                 g->reach->gas_out->gas[1][i] = pattern(i + 9, 3);
             }
         },
         [](river_segment *g, int s, int d) {
             // For the reach gas token, series 0 reads side 1 and series 1 reads side 0, the
             // reverse of the dam with spill side 1.
             const float *v = g->reach->gas_out->gas[s == 0 ? 1 : 0];
             return (static_cast<double>(v[4 * d]) + v[4 * d + 1] + v[4 * d + 2] + v[4 * d + 3]) / 4;
         }},
        {"reach flow", [](const char *s) { return new ZasReachFlowGDT(s); }, "Tributary Reach", 4107, 10, 1, 14,
         "Flow for Tributary Reach",
         [](river_segment *g) {
             for (int d = 0; d < DAYS_IN_SEASON; ++d) g->reach->flow[d] = pattern(d, 7);
         },
         [](river_segment *g, int, int d) { return static_cast<double>(g->reach->flow[d]); }},
    };
    for (const OutputCase &c : cases) {
        SCOPED_TRACE(c.name);
        river_segment *seg = FixtureRiver::seg(c.site);
        // The records are written before the token is built, because the checks below read at()
        // without calling Fill, so the token must have filled itself from the records when it was
        // constructed.
        c.setRecords(seg);
        std::unique_ptr<ZatGraphDataToken> t(c.make(c.site));
        EXPECT_EQ(t->requestId, c.requestId);
        EXPECT_EQ(t->mapObjectType, c.mapType);
        EXPECT_EQ(t->helpPage, c.help);
        EXPECT_EQ(t->getGraphTitle(), c.title);
        EXPECT_EQ(t->nSeries, c.series);
        EXPECT_EQ(t->nPoints, 366);
        EXPECT_EQ(t->xMax, 366.0);
        EXPECT_EQ(t->outputValidIndex, 0);
        EXPECT_EQ(t->yScaleMode, 0);
        EXPECT_EQ(t->siteFound, 1);
        // Values are stored series by series, 366 days each, so day d of series s is at index s *
        // 366 + d.
        ASSERT_EQ(t->values.size(), static_cast<size_t>(366 * c.series));
        // top tracks the largest expected value over all series; the patterns are never negative,
        // so the expected range is 0 to top.
        double top = 0;
        for (int s = 0; s < c.series; ++s)
            for (int d = 0; d < 366; ++d) {
                const double want = c.day(seg, s, d);
                top = std::max(top, want);
                ASSERT_DOUBLE_EQ(t->at(s * 366 + d), want) << "series " << s << " day " << d;
            }
        EXPECT_EQ(t->yMin, 0.0);
        EXPECT_DOUBLE_EQ(t->yMax, top);

        // While a run is active: every day 0 and the empty-range scale.
        run_mode.running = 1;
        EXPECT_EQ(t->Fill(c.site, nullptr), 1);
        run_mode.running = 0;
        for (double v : t->values)
            ASSERT_EQ(v, 0.0);
        EXPECT_EQ(t->yMax, 10.0);

        // A name that names no site of the kind: zeros, and it says so.
        EXPECT_EQ(t->Fill(c.site, nullptr), 1);
        EXPECT_GT(t->yMax, 0.0);
        // The captured log must hold exactly one message naming the missing site; the title still
        // ends with the requested name ("Nowhere" is 7 characters).
        LogCapture log;
        EXPECT_EQ(t->Fill("Nowhere", nullptr), 1);
        EXPECT_EQ(t->siteFound, 0);
        EXPECT_EQ(log.count("named Nowhere"), 1);
        for (double v : t->values)
            ASSERT_EQ(v, 0.0);
        EXPECT_EQ(t->getGraphTitle().substr(t->getGraphTitle().size() - 7), "Nowhere");
    }
}

// Water below 0 (a headwater at -5 upstream): the dam and reach graphs
// start their range below the coldest day, which is drawn inside them.
TEST_F(OutputTokens, WaterTemperatureBelowZeroStartsTheRangeBelowIt)
{
    // The first 14 steps are the first 7 days, so those daily means are -5 at the dam and -1 at
    // the reach. The expected yMin is one below that: -6 and -2. yMax is the warmest value, 12 and
    // 15.
    river_segment *dam = FixtureRiver::seg("Lower Dam");
    river_segment *reach = FixtureRiver::seg("Mouth Reach");
    for (int i = 0; i < STEPS_IN_SEASON; ++i) {
        dam->dam->water_temp[i] = i < 14 ? -5.0f : 12.0f;
        reach->reach->water_temp[i] = i < 14 ? -1.0f : 15.0f;
    }
    ZasDamWaterTempGDT d("Lower Dam");
    EXPECT_EQ(d.yMin, -6.0);
    EXPECT_EQ(d.yMax, 12.0);
    ZasReachWaterTempGDT r("Mouth Reach");
    EXPECT_EQ(r.yMin, -2.0);
    EXPECT_EQ(r.yMax, 15.0);
}

TEST_F(OutputTokens, SpillSideChoosesTheSeriesAndSliceMeansAreExact)
{
    river_segment *dam = FixtureRiver::seg("Lower Dam");
    // The mean of these four fractions is 1.2 / 4 = 0.3; the tolerance allows for float slices.
    const float fr[4] = {0.2f, 0.4f, 0.4f, 0.2f};
    for (int k = 0; k < 4; ++k) {
        dam->dam->spill[40 * 4 + k] = fr[k];
        dam->dam->gas_out->gas[0][40 * 4 + k] = 10.0f;
        dam->dam->gas_out->gas[1][40 * 4 + k] = 30.0f;
    }
    ZasDamSpillGDT spill("Lower Dam");
    EXPECT_NEAR(spill.at(40), 0.3, 1e-7);
    // Only spill side 1 keeps series 0 on gas side 0 (value 10). Every other side tried here (0, 2
    // and -1) puts side 1 (value 30) in series 0.
    dam->dam->spill_side = 1;
    ZasDamNSatGDT a("Lower Dam");
    EXPECT_EQ(a.legends, (std::vector<std::string>{"Powerhouse side", "Spill side"}));
    EXPECT_EQ(a.at(40), 10.0);
    EXPECT_EQ(a.at(366 + 40), 30.0);
    for (int side : {0, 2, -1}) {
        dam->dam->spill_side = side;
        ZasDamNSatGDT b("Lower Dam");
        EXPECT_EQ(b.at(40), 30.0) << side;
        EXPECT_EQ(b.at(366 + 40), 10.0) << side;
    }
    river_segment *reach = FixtureRiver::seg("Fork Reach");
    // Steps 80 and 81 are day 40, so the expected value is 5 + 7 = 12.
    reach->reach->velocity[80] = 5;
    reach->reach->velocity[81] = 7;
    ZasReachVelGDT vel("Fork Reach");
    EXPECT_EQ(vel.at(40), 12.0);
}

// Filling first from Lower Dam leaves nonzero values, so the zeros after refilling for Upper Dam
// show that nothing is carried over. siteFound stays 1 because the site exists and only its gas
// record is gone.
TEST_F(OutputTokens, NoGasRecordGivesZerosNotTheLastSite)
{
    river_segment *lower = FixtureRiver::seg("Lower Dam");
    for (int i = 0; i < SLICES_IN_SEASON; ++i)
        lower->dam->gas_out->gas[0][i] = 5.0f;
    ZasDamNSatGDT t("Lower Dam");
    EXPECT_GT(t.yMax, 0.0);
    FixtureRiver::seg("Upper Dam")->dam->gas_out.reset();
    EXPECT_EQ(t.Fill("Upper Dam", nullptr), 1);
    for (double v : t.values)
        ASSERT_EQ(v, 0.0);
    EXPECT_EQ(t.siteFound, 1);
}

// evScaleChanged identifies a token's y-scale group. Dam and reach tokens of one quantity (flow,
// gas or temperature) must share a group, while spill and velocity each have a separate, non-null
// group of their own.
TEST_F(OutputTokens, DamAndReachGraphsOfOneQuantityShareAGroup)
{
    ZasDamFlowGDT damFlow("Lower Dam");
    ZasReachFlowGDT reachFlow("Fork Reach");
    ZasDamNSatGDT damGas("Lower Dam");
    ZasReachNSatGDT reachGas("Fork Reach");
    ZasDamWaterTempGDT damTemp("Lower Dam");
    ZasReachWaterTempGDT reachTemp("Fork Reach");
    ZasDamSpillGDT spill("Lower Dam");
    ZasReachVelGDT vel("Fork Reach");
    EXPECT_EQ(damFlow.evScaleChanged(), reachFlow.evScaleChanged());
    EXPECT_EQ(damGas.evScaleChanged(), reachGas.evScaleChanged());
    EXPECT_EQ(damTemp.evScaleChanged(), reachTemp.evScaleChanged());
    EXPECT_NE(damFlow.evScaleChanged(), damGas.evScaleChanged());
    EXPECT_NE(spill.evScaleChanged(), vel.evScaleChanged());
    EXPECT_NE(spill.evScaleChanged(), damFlow.evScaleChanged());
    EXPECT_NE(vel.evScaleChanged(), nullptr);

    // A group maximum set through one token is read back through any other token of the same
    // group, from either the dam or the reach side, but not through a token of another group.
    damFlow.setGroupYMax(250);
    damFlow.setGroupYMin(0);
    EXPECT_EQ(reachFlow.getGroupYMax(), 250.0);
    EXPECT_NE(damGas.getGroupYMax(), 250.0);
    reachTemp.setGroupYMax(22);
    EXPECT_EQ(damTemp.getGroupYMax(), 22.0);
}

} // namespace
