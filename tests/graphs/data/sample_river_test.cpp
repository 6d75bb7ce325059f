// Every site token on the sample river after a scenario run: the 366 days
// of each series equal the model's records found by the site's name, every
// graph request id builds a filled token for its kind of site, the passage
// histograms total what the release statistics of the same run count (the
// sample records every dam's routes and its transport: no histogram is left
// unrecorded), and a renamed or removed site fills nothing and says so.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "app/data_control.h"
#include "engine/defaults.h"
#include "engine/game.h"
#include "engine/log.h"
#include "engine/records.h"
#include "files/datafile.h"
#include "files/parse_utils.h"
#include "files/river_desc.h"
#include "graphs/data/input_tokens.h"
#include "graphs/data/output_tokens.h"
#include "graphs/data/passage_tokens.h"
#include "graphs/data/token_builder.h"
#include "engine/release_stats.h"
#include "engine/run_state.h"
#include "modes/scenario_run.h"
#include "support/log_capture.h"
#include "support/scratch_cwd.h"

namespace {

// Fixture shared by the whole suite: the sample river is loaded and run once, and every test reads
// the same results, so a test that changes the river, such as the renaming test, must put it back
// before it ends.
class SampleRiverTokens : public ::testing::Test {
protected:
    // The order matters: river records and name lists are cleared before the description is read,
    // init_quelp runs before the data file is parsed, and variance is suppressed before the run so
    // each daily value is repeatable. A failed ASSERT here only returns from this function,
    // leaving result_ at -1 so SetUp fails every test.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(enter_scratch_dir("quelp1-sample-tokens-", dir_, old_));
        // The capture lasts until this function returns, covering loading and the run.
        LogCapture log;
        destroy_river_records();
        reset_name_lists();
        ASSERT_EQ(get_river_file(QUELP_SOURCE_DIR "/data/tarnvale.desc"), 0);
        init_quelp();
        ASSERT_EQ(parse_datafile(QUELP_SOURCE_DIR "/data/base.dat", 0, 0), 1);
        // The sample's own output settings: every dam records its routes.
        current->runtime_settings |= RT_SUPPRESS_VARIANCE;
        run_mode.running = 1;
        run_mode.batch = 1;
        // The result is stored instead of asserted, so that each test's SetUp reports a failed
        // run.
        result_ = run_scenario_mode();
        run_mode.running = 0;
        run_mode.batch = 0;
    }
    // Undoes setup in reverse: purge notification, model results, river records, then the working
    // directory.
    static void TearDownTestSuite()
    {
        GEPurgeAllIDCs_.notify();
        model_cleanup();
        destroy_river_records();
        leave_scratch_dir(dir_, old_);
    }
    // Every test fails here, rather than being skipped, when the suite's one run did not return
    // SCENARIO_OK.
    void SetUp() override { ASSERT_EQ(result_, SCENARIO_OK); }

    // Segments of one type in river order, from the mouth along the next links; the result is
    // empty when the river has none, which callers assert against.
    static std::vector<river_segment *> ofType(int type)
    {
        std::vector<river_segment *> out;
        for (river_segment *s = river_mouth; s; s = s->next)
            if (s->seg_type == type)
                out.push_back(s);
        return out;
    }

    // Stays -1 until SetUpTestSuite stores the run's result, so a setup that stopped early still
    // fails SetUp.
    static int result_;
    static std::filesystem::path dir_, old_;
};

int SampleRiverTokens::result_ = -1;
std::filesystem::path SampleRiverTokens::dir_;
std::filesystem::path SampleRiverTokens::old_;

// Mean of the four quarter-day values of day d at indices 4d to 4d+3; for day 2 that is entries 8
// to 11, summed as double before scaling by 0.25.
double quarterSum(const float *v, int d)
{
    return (static_cast<double>(v[4 * d]) + v[4 * d + 1] + v[4 * d + 2] + v[4 * d + 3]) * 0.25;
}

// One expectation per graph request id: the segment type it applies to, how many 366-day series
// its token holds, and the expected value of series s on day d.
struct SeriesCase {
    int id;
    int type;
    int series;
    std::function<double(const river_segment *, int s, int d)> day;
};

TEST_F(SampleRiverTokens, DailyValuesEqualTheRecordsByName)
{
    const SeriesCase cases[] = {
        {4000, DAM_SEG, 1, [](const river_segment *g, int, int d) { return quarterSum(g->dam->spill, d); }},
        {4001, DAM_SEG, 1, [](const river_segment *g, int, int d) { return double(g->dam->flow[d]); }},
        {4003, DAM_SEG, 2,
         [](const river_segment *g, int s, int d) {
             // A spill_side of 1 makes series 1 read gas entry 1; any other value makes it read
             // entry 0, and series 0 reads the other entry. With spill_side 2, series 1 reads
             // gas[0] and series 0 reads gas[1].
             const int spillSide = g->dam->spill_side == 1 ? 1 : 0;
             return quarterSum(g->dam->gas_out->gas[s == 1 ? spillSide : 1 - spillSide], d);
         }},
        {4008, DAM_SEG, 1,
         [](const river_segment *g, int, int d) {
             // Each day averages its two half-day temperatures, at indices 2d and 2d+1.
             return (double(g->dam->water_temp[2 * d]) + g->dam->water_temp[2 * d + 1]) * 0.5;
         }},
        {4004, DAM_SEG, 1, [](const river_segment *g, int, int d) { return double(g->dam->fb_depth[d]); }},
        {4005, DAM_SEG, 1, [](const river_segment *g, int, int d) { return double(g->dam->tr_depth[d]); }},
        {4102, REACH_SEG, 1,
         [](const river_segment *g, int, int d) {
             // For this id the two half-day velocities are summed, not averaged.
             return double(g->reach->velocity[2 * d]) + g->reach->velocity[2 * d + 1];
         }},
        {4104, REACH_SEG, 1,
         [](const river_segment *g, int, int d) {
             return (double(g->reach->water_temp[2 * d]) + g->reach->water_temp[2 * d + 1]) * 0.5;
         }},
        {4106, REACH_SEG, 2,
         [](const river_segment *g, int s, int d) { return quarterSum(g->reach->gas_out->gas[s == 0 ? 1 : 0], d); }},
        {4107, REACH_SEG, 1, [](const river_segment *g, int, int d) { return double(g->reach->flow[d]); }},
        {4100, REACH_SEG, 1, [](const river_segment *g, int, int d) { return double(g->reach->elevation_change[d]); }},
        {4103, REACH_SEG, 1, [](const river_segment *g, int, int d) { return double(g->reach->loss[d]); }},
        {4200, HEADWATER_SEG, 1, [](const river_segment *g, int, int d) { return double(g->headw->flow[d]); }},
        {4202, HEADWATER_SEG, 1,
         [](const river_segment *g, int, int d) { return double(g->headw->water_temp[2 * d]); }},
    };
    // Tokens are built from the site's name, so each series must equal the record of the segment
    // carrying that name; values are compared exactly, with series s starting at offset s*366.
    for (const SeriesCase &c : cases) {
        const auto sites = ofType(c.type);
        ASSERT_FALSE(sites.empty());
        for (river_segment *seg : sites) {
            SCOPED_TRACE(std::to_string(c.id) + " " + seg->seg_name);
            std::unique_ptr<ZatGraphDataToken> t(makeSiteToken(c.id, seg->seg_name.c_str()));
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->siteFound, 1);
            ASSERT_EQ(t->nSeries, c.series);
            ASSERT_EQ(t->values.size(), static_cast<size_t>(366 * c.series));
            for (int s = 0; s < c.series; ++s)
                for (int d = 0; d < 366; ++d)
                    ASSERT_EQ(t->at(s * 366 + d), c.day(seg, s, d)) << "series " << s << " day " << d;
        }
    }
}

// Guards against a run that left every record at zero, which would let the equality tests pass
// trivially: for each id, at least one dam must exceed 10.
TEST_F(SampleRiverTokens, ResultsAreThere)
{
    // The run gave the river flows, temperatures and passage to show.
    for (int id : {4001, 4008, 4400}) {
        double top = 0;
        for (river_segment *dam : ofType(DAM_SEG)) {
            std::unique_ptr<ZatGraphDataToken> t(makeSiteToken(id, dam->seg_name.c_str()));
            top = std::max(top, t->yMax);
        }
        EXPECT_GT(top, 10.0) << id;
    }
}

// Only dams with a storage basin are checked; the final expectation makes sure the sample has at
// least one.
TEST_F(SampleRiverTokens, StorageDamTokens)
{
    int storage = 0;
    for (river_segment *dam : ofType(DAM_SEG)) {
        if (!dam->dam->storage_basin)
            continue;
        ++storage;
        SCOPED_TRACE(dam->seg_name);
        std::unique_ptr<ZatGraphDataToken> v(makeSiteToken(4007, dam->seg_name.c_str()));
        std::unique_ptr<ZatGraphDataToken> f(makeSiteToken(4002, dam->seg_name.c_str()));
        for (int d = 0; d < 366; ++d) {
            ASSERT_EQ(v->at(d), dam->dam->storage_basin->basin_volume[d]) << d;
            ASSERT_EQ(f->at(d), dam->dam->flow[d]) << d;
        }
    }
    EXPECT_GT(storage, 0);
}

// Recomputes each site's release statistics from the first game's record of every release that
// passes it, then compares each histogram's totals with them.
TEST_F(SampleRiverTokens, PassageTotalsEqualTheReleaseStatistics)
{
    struct Route {
        int id;
        // A pointer to member lets one loop read each route's statistic; routes[k] pairs with
        // total[k].
        float rls_stats::*field;
    } routes[] = {
        {4400, &rls_stats::total},        {4402, &rls_stats::bypass_out},   {4403, &rls_stats::spillway_out},
        {4404, &rls_stats::transport_out}, {4405, &rls_stats::turbine_out},
    };
    int passedSomewhere = 0;
    // Per histogram kind: the dams where it shows fish.
    std::map<int, std::set<std::string>> shown;
    for (int type : {DAM_SEG, REACH_SEG}) {
        for (river_segment *seg : ofType(type)) {
            // released sums every release, including those that never pass this site, to match the
            // histogram's totalReleased.
            float released = 0, total[5] = {};
            for (release *r = current->releases; r; r = r->next) {
                released += r->total_released;
                for (rls_seg *e = r->path; e; e = e->next) {
                    // A release whose path skips this segment, or whose first game left no record,
                    // adds nothing to the totals.
                    if (e->seg != seg || e->game_data.empty() || !e->game_data[0])
                        continue;
                    rls_seg_data *g = e->game_data[0].get();
                    // compute_stats refreshes g->stats from the record before the loop below reads
                    // it.
                    compute_stats(g, seg, r->start_date, static_cast<int>(r->stats.mean));
                    for (int k = 0; k < 5; ++k)
                        total[k] += g->stats.*routes[k].field;
                }
            }
            // Dams check all five routes; reaches check only the total, under id 4401, against
            // total[0].
            for (int k = 0; k < (type == DAM_SEG ? 5 : 1); ++k) {
                const int id = type == DAM_SEG ? routes[k].id : 4401;
                SCOPED_TRACE(std::to_string(id) + " " + seg->seg_name);
                std::unique_ptr<ZatGraphDataToken> t(makeSiteToken(id, seg->seg_name.c_str()));
                auto *h = dynamic_cast<ZasBasePassHistGDT *>(t.get());
                ASSERT_NE(h, nullptr);
                EXPECT_NEAR(h->totalPassage, total[k], 1e-4 * std::max(1.0f, total[k]));
                EXPECT_EQ(h->totalReleased, released);
                if (k == 0 && total[0] > 0)
                    ++passedSomewhere;
                // No histogram may carry a notice here, since the sample records every dam's
                // routes and transport.
                EXPECT_EQ(h->notice, "");
                // A route counts as showing fish at a dam only above half a fish, so rounding
                // residue is not counted.
                if (type == DAM_SEG && h->totalPassage > 0.5f)
                    shown[id].insert(seg->seg_name);
                // Expected text: for example, 1234.4 passed of 2000 released gives "total passage
                // 1234 = 62%".
                char text[100];
                std::snprintf(text, sizeof text, "total passage %.0f = %.0f%%", double(h->totalPassage),
                              double(h->totalPassage * 100.0f / released));
                EXPECT_EQ(h->xAxisText, text);
            }
        }
    }
    // More than four sites must pass fish, so the per-route sets below cannot match by being
    // empty.
    EXPECT_GT(passedSomewhere, 4);
    // Every dam below a release (all but Thistle Dam, whose hatchery is at
    // its foot) passes fish over the spillway and through the turbines. The
    // two dams that transport collect every guided fish while transport
    // runs, which it does all through the migration: their bypass passes
    // none on, their transport shows it; every other dam passes bypass fish.
    const std::set<std::string> transporting{"Wren Dam", "Greystone Dam"};
    const std::set<std::string> others{"Lowgate Dam", "Cinder Falls Dam", "Harrow Dam", "Fennick Dam"};
    std::set<std::string> below = others;
    below.insert(transporting.begin(), transporting.end());
    EXPECT_EQ(shown[4400], below);
    EXPECT_EQ(shown[4403], below);
    EXPECT_EQ(shown[4405], below);
    EXPECT_EQ(shown[4402], others);
    EXPECT_EQ(shown[4404], transporting);
}

// Tokens keep the name they were made with; after the rename each refill finds no site, logs the
// miss and zeroes its values.
TEST_F(SampleRiverTokens, RenamedOrRemovedSiteFillsNothingAndSaysSo)
{
    river_segment *dam = ofType(DAM_SEG).front();
    river_segment *reach = ofType(REACH_SEG).front();
    const std::string damName = dam->seg_name, reachName = reach->seg_name;
    ZasDamFlowGDT flow(damName.c_str());
    ZasReachVelGDT vel(reachName.c_str());
    ZasDamPassHistGDT hist(damName.c_str());
    ZasFlowLossGDT loss(reachName.c_str());
    EXPECT_GT(flow.yMax, 10.0);

    dam->seg_name = "Renamed Dam";
    reach->seg_name = "Renamed Reach";
    {
        LogCapture log;
        EXPECT_EQ(flow.Fill(damName.c_str(), nullptr), 1);
        EXPECT_EQ(vel.Fill(reachName.c_str(), nullptr), 1);
        // Clearing the key makes the refill recompute instead of keeping the result cached for the
        // same site and species.
        hist.key.clear();
        EXPECT_EQ(hist.Fill(damName.c_str(), nullptr), 1);
        // After the purge notification, the flow loss token's Fill returns 0, unlike the three
        // refills before it.
        GEPurgeAllIDCs_.notify();
        EXPECT_EQ(loss.Fill(reachName.c_str(), nullptr), 0);
        // Two dam lookups fail, for the flow and the histogram, and one reach lookup, for the
        // velocity; the loss fill after the purge logs no reach message.
        EXPECT_EQ(log.count("no dam named " + damName), 2);
        EXPECT_EQ(log.count("no reach named " + reachName), 1);
    }
    // Names are restored before the checks below, since the suite's other tests read the same
    // river by these names.
    dam->seg_name = damName;
    reach->seg_name = reachName;
    for (ZatGraphDataToken *t : std::initializer_list<ZatGraphDataToken *>{&flow, &vel, &hist, &loss})
        EXPECT_EQ(t->siteFound, 0);
    // Only the three tokens that refilled are checked for zero values; the loss token is left out.
    for (const ZatGraphDataToken *t : {static_cast<ZatGraphDataToken *>(&flow), static_cast<ZatGraphDataToken *>(&vel),
                                       static_cast<ZatGraphDataToken *>(&hist)})
        for (double v : t->values)
            ASSERT_EQ(v, 0.0);
    EXPECT_EQ(hist.totalPassage, 0.0f);

    // Back under its name the site fills again.
    EXPECT_EQ(flow.Fill(damName.c_str(), nullptr), 1);
    EXPECT_EQ(flow.siteFound, 1);
    EXPECT_EQ(flow.at(100), dam->dam->flow[100]);
}

} // namespace
