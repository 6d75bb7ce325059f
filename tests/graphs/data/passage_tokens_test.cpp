// Passage histogram tokens after a scenario run on the fixture river: the
// days summed over the releases that pass the site, the species filter,
// passage after the season's end, the totals line, the route leaves, and
// the notice of a route the last run did not record, and the notice of
// releases that have not been run yet.
#include "graphs/data/passage_tokens.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <memory>

#include <gtest/gtest.h>

#include "app/inputs_in_force.h"
#include "app/run_guard.h"
#include "engine/game.h"
#include "engine/records.h"
#include "engine/run_state.h"
#include "modes/scenario_run.h"
#include "support/fixture_river.h"
#include "support/scratch_cwd.h"

namespace {

class PassageTokens : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(enter_scratch_dir("quelp1-hist-", dir_, old_));
        FixtureRiver::build();
        current->runtime_settings |= RT_SUPPRESS_VARIANCE;
        for (river_segment *s = river_mouth; s; s = s->next)
            if (s->seg_type == DAM_SEG)
                s->output_settings |= OUTPUT_PASSAGE | OUTPUT_TRANSPORT | OUTPUT_ROUTING;
        run_mode.running = 1;
        run_mode.batch = 1;
        ASSERT_EQ(run_scenario_mode(), SCENARIO_OK);
        run_mode.running = 0;
    }
    void TearDown() override
    {
        run_mode.running = 0;
        run_mode.batch = 0;
        run_mode.mode = 0;
        results_dropped_by_monte_carlo = 0;
        model_cleanup();
        FixtureRiver::destroy();
        leave_scratch_dir(dir_, old_);
    }
    // The first game's record of the release at the named segment.
    static rls_seg_data *at(release *r, const char *name)
    {
        for (rls_seg *e = r->path; e; e = e->next)
            if (e->seg->seg_name == name)
                return e->game_data.empty() ? nullptr : e->game_data[0].get();
        return nullptr;
    }
    std::filesystem::path dir_, old_;
};

TEST_F(PassageTokens, DaysAreTheSumOfEveryReleaseAtTheSite)
{
    // Expected days computed straight from the records.
    std::vector<double> want(366, 0.0);
    for (release *r = current->releases; r; r = r->next)
        if (rls_seg_data *g = at(r, "Lower Dam"))
            for (int s = 0; s < 732; ++s)
                if (r->start_date + s / 2 < 366)
                    want[r->start_date + s / 2] += g->passage[s];
    ZasDamPassHistGDT t("Lower Dam");
    double any = 0;
    for (int d = 0; d < 366; ++d) {
        ASSERT_NEAR(t.at(d), want[d], 1e-3 * std::max(1.0, want[d])) << d;
        any += want[d];
    }
    EXPECT_GT(any, 0.0);
    EXPECT_EQ(t.legends, std::vector<std::string>{"Fish leaving (per day)"});
    EXPECT_EQ(t.requestId, 4400);
    EXPECT_EQ(t.outputValidIndex, 1);
    EXPECT_EQ(t.species, "all");
    EXPECT_EQ(t.helpPage, 34);
}

TEST_F(PassageTokens, TotalsLineSpeciesFilterAndSeasonEnd)
{
    // Two releases of 1000 fish: 300 and 500 leave the lower dam.
    release *a = current->releases;
    ASSERT_NE(a, nullptr);
    release *b = a->next;
    ASSERT_NE(b, nullptr);
    a->total_released = 1000;
    b->total_released = 1000;
    rls_seg_data *ga = at(a, "Lower Dam"), *gb = at(b, "Lower Dam");
    ASSERT_NE(ga, nullptr);
    ASSERT_NE(gb, nullptr);
    for (int s = 0; s < 732; ++s)
        ga->passage[s] = gb->passage[s] = 0;
    a->start_date = 100;
    ga->passage[10] = 300; // day 105
    b->start_date = 300;
    gb->passage[2] = 200;   // day 301
    gb->passage[200] = 300; // day 400: after the season's end
    ZasDamPassHistGDT t("Lower Dam");
    EXPECT_EQ(t.at(105), 300.0);
    EXPECT_EQ(t.at(301), 200.0);
    EXPECT_EQ(t.totalPassage, 800.0f);
    EXPECT_EQ(t.xAxisText, "total passage 800 = 40%");
    EXPECT_EQ(t.yMax, 300.0);

    // Same site and species: no recompute, still a refill.
    ga->passage[10] = 900;
    EXPECT_EQ(t.Fill("Lower Dam", "all"), 1);
    EXPECT_EQ(t.Fill(nullptr, nullptr), 1);
    EXPECT_EQ(t.at(105), 300.0);

    struct Case {
        const char *species;
        const char *text;
    } cases[] = {
        {"ALL", "total passage 1400 = 70%"},
        {"", "total passage 1400 = 70%"},
        {"Chinook 1", "total passage 1400 = 70%"},
        {"chinook 1", "total passage 0 (no fish released)"},
        {"Steelhead", "total passage 0 (no fish released)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.species);
        t.Fill(nullptr, c.species);
        EXPECT_EQ(t.xAxisText, c.text);
        EXPECT_EQ(t.species, c.species);
    }

    // The saved file names the species.
    ASSERT_EQ(t.saveAs("hist.txt"), 0);
    FILE *f = std::fopen("hist.txt", "r");
    ASSERT_NE(f, nullptr);
    char line[128];
    std::fgets(line, sizeof line, f);
    EXPECT_STREQ(line, "Passage for Lower Dam\n");
    std::fgets(line, sizeof line, f);
    EXPECT_STREQ(line, "Species: Steelhead\n");
    std::fgets(line, sizeof line, f);
    EXPECT_STREQ(line, "Fish leaving (per day)\n");
    std::fclose(f);
}

TEST_F(PassageTokens, RouteLeavesReadTheirVectors)
{
    struct Case {
        std::unique_ptr<ZasBasePassHistGDT> t;
        float *(*vec)(rls_seg_data *);
        const char *title;
        int help;
    };
    Case cases[] = {
        {std::make_unique<ZasBypassPassHistGDT>("Lower Dam"), [](rls_seg_data *g) { return g->bypass_exit.get(); },
         "Bypass Passage for Lower Dam", 36},
        {std::make_unique<ZasSpillwayPassHistGDT>("Lower Dam"),
         [](rls_seg_data *g) { return g->spillway_exit.get(); }, "Spillway Passage for Lower Dam", 37},
        {std::make_unique<ZasTurbinePassHistGDT>("Lower Dam"),
         [](rls_seg_data *g) { return g->turbine_exit.get(); }, "Turbine Passage for Lower Dam", 38},
        {std::make_unique<ZasTransportPassHistGDT>("Lower Dam"),
         [](rls_seg_data *g) { return g->transport_exit.get(); }, "Transport Passage for Lower Dam", 39},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(c.t->getGraphTitle(), c.title);
        EXPECT_EQ(c.t->helpPage, c.help);
        EXPECT_EQ(c.t->mapObjectType, 50);
        std::vector<double> want(366, 0.0);
        for (release *r = current->releases; r; r = r->next) {
            rls_seg_data *g = at(r, "Lower Dam");
            const float *v = g ? c.vec(g) : nullptr;
            for (int s = 0; v && s < 732; ++s)
                if (r->start_date + s / 2 < 366)
                    want[r->start_date + s / 2] += v[s];
        }
        for (int d = 0; d < 366; ++d)
            ASSERT_NEAR(c.t->at(d), want[d], 1e-3 * std::max(1.0, want[d])) << d;
    }
    // A reach histogram, and one of a site no release passes.
    ZasReachPassHistGDT reach("Fork Reach");
    EXPECT_GT(reach.totalPassage, 0.0f);
    EXPECT_EQ(reach.mapObjectType, 10);
    EXPECT_EQ(reach.evScaleChanged(), ZasDamPassHistGDT("Lower Dam").evScaleChanged());
    ZasDamPassHistGDT none("Upper Dam");
    EXPECT_EQ(none.siteFound, 1);
    for (double v : none.values)
        ASSERT_EQ(v, 0.0);
}

TEST_F(PassageTokens, AnUnrecordedRouteSaysSoInsteadOfShowingZeros)
{
    river_segment *dam = nullptr, *upper = nullptr;
    for (river_segment *s = river_mouth; s; s = s->next) {
        if (s->seg_name == "Lower Dam")
            dam = s;
        if (s->seg_name == "Upper Dam")
            upper = s;
    }
    ASSERT_NE(dam, nullptr);
    ASSERT_NE(upper, nullptr);
    upper->output_settings = OUTPUT_PASSAGE;
    // Output settings of the dam for a scenario run, then the notice of each
    // histogram ("" when recorded). The first case runs after one that
    // recorded everything, so its vectors are left over from that run.
    struct Case {
        uint32_t settings;
        const char *routes, *transport;
    } cases[] = {
        {OUTPUT_PASSAGE, kRoutesNotRecorded, kTransportNotRecorded},
        {OUTPUT_PASSAGE | OUTPUT_TRANSPORT, kRoutesNotRecorded, ""},
        {OUTPUT_PASSAGE | OUTPUT_ROUTING, "", ""},
        {OUTPUT_PASSAGE | OUTPUT_TRANSPORT | OUTPUT_ROUTING, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.settings);
        dam->output_settings = c.settings;
        run_mode.running = 1;
        ASSERT_EQ(run_scenario_mode(), SCENARIO_OK);
        run_mode.running = 0;
        ZasBypassPassHistGDT bypass("Lower Dam");
        ZasSpillwayPassHistGDT spillway("Lower Dam");
        ZasTurbinePassHistGDT turbine("Lower Dam");
        ZasTransportPassHistGDT transport("Lower Dam");
        for (ZasBasePassHistGDT *t : {static_cast<ZasBasePassHistGDT *>(&bypass),
                                      static_cast<ZasBasePassHistGDT *>(&spillway),
                                      static_cast<ZasBasePassHistGDT *>(&turbine)}) {
            EXPECT_EQ(t->notice, c.routes) << t->getGraphTitle();
            if (!t->notice.empty())
                EXPECT_EQ(t->xAxisText, t->notice);
            else
                EXPECT_EQ(t->xAxisText.rfind("total passage ", 0), 0u) << t->xAxisText;
        }
        EXPECT_EQ(transport.notice, c.transport);
        // The saved file says so too, after the species line.
        ASSERT_EQ(bypass.saveAs("bypass.txt"), 0);
        std::ifstream saved("bypass.txt");
        std::string title, species, next;
        std::getline(saved, title);
        std::getline(saved, species);
        std::getline(saved, next);
        EXPECT_EQ(next, c.routes[0] ? c.routes : "Fish leaving (per day)");
        // All routes together are always recorded.
        ZasDamPassHistGDT all("Lower Dam");
        EXPECT_EQ(all.notice, "");
        EXPECT_GT(all.totalPassage, 0.0f);
        // Applying new settings does not change what the last run recorded.
        dam->output_settings = OUTPUT_PASSAGE | OUTPUT_ROUTING | OUTPUT_TRANSPORT;
        bypass.key.clear();
        bypass.Fill("Lower Dam", nullptr);
        EXPECT_EQ(bypass.notice, c.routes);
    }
    // A dam no release passes has nothing it did not record, although its
    // routes were not recorded either.
    ZasBypassPassHistGDT none("Upper Dam");
    EXPECT_EQ(none.notice, "");
}

TEST_F(PassageTokens, RunningShowsZeros)
{
    run_mode.running = 1;
    ZasDamPassHistGDT t("Lower Dam");
    run_mode.running = 0;
    for (double v : t.values)
        ASSERT_EQ(v, 0.0);
    EXPECT_EQ(t.totalPassage, 0.0f);
    t.key.clear(); // a reload recomputes
    t.Fill("Lower Dam", nullptr);
    EXPECT_GT(t.totalPassage, 0.0f);
}

// Releases made or moved since the run (the Release Tool's Apply All
// builds each path anew) carry the fish count of the release they copy but
// no record: a site they pass says that they were not run instead of
// counting their fish as released and none as passed. A release whose
// games were pruned to their statistics was run.
TEST_F(PassageTokens, ReleasesNotRunSinceTheLastRunAreNotCountedAsZeros)
{
    release *trib = nullptr, *fork = nullptr;
    for (release *r = current->releases; r; r = r->next)
        (r->site->name == "Tributary Site" ? trib : fork) = r;
    ASSERT_NE(trib, nullptr);
    ASSERT_NE(fork, nullptr);
    ASSERT_GT(trib->total_released, 0.0f);
    // The path of a release just made: no game's record in it.
    auto buildAnew = [](release *r) {
        for (rls_seg *e = r->path; e; e = e->next) {
            e->game_data.clear();
            e->kept_stats.clear();
            e->spare.reset();
        }
    };
    auto noticeOf = [](std::unique_ptr<ZasBasePassHistGDT> t) {
        return t->notice.empty() ? t->xAxisText.substr(0, 14) : t->notice + (t->xAxisText == t->notice ? "" : " ?");
    };
    const std::string total = "total passage ";
    // Pruned to statistics, the tributary release was run all the same.
    for (rls_seg *e = trib->path; e; e = e->next)
        e->spare = std::move(e->game_data[0]);
    EXPECT_EQ(noticeOf(std::make_unique<ZasReachPassHistGDT>("Tributary Reach")), total);
    buildAnew(trib);
    const struct Case {
        const char *what;
        std::unique_ptr<ZasBasePassHistGDT> (*make)();
        const char *tribNew, *bothNew; // "": the total is shown
    } cases[] = {
        {"dam both pass", [] { return std::unique_ptr<ZasBasePassHistGDT>(new ZasDamPassHistGDT("Lower Dam")); },
         kNotEveryReleaseRun, kNoRunYet},
        {"a route there", [] { return std::unique_ptr<ZasBasePassHistGDT>(new ZasBypassPassHistGDT("Lower Dam")); },
         kNotEveryReleaseRun, kNoRunYet},
        {"reach only the new one passes",
         [] { return std::unique_ptr<ZasBasePassHistGDT>(new ZasReachPassHistGDT("Tributary Reach")); }, kNoRunYet,
         kNoRunYet},
        {"reach both pass", [] { return std::unique_ptr<ZasBasePassHistGDT>(new ZasReachPassHistGDT("Fork Reach")); },
         kNotEveryReleaseRun, kNoRunYet},
        {"dam no release passes",
         [] { return std::unique_ptr<ZasBasePassHistGDT>(new ZasDamPassHistGDT("Upper Dam")); }, "", kNoRunYet},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(noticeOf(c.make()), *c.tribNew ? std::string(c.tribNew) : total);
    }
    // A species the new release is not of counts as before.
    ZasDamPassHistGDT other("Lower Dam");
    other.Fill(nullptr, "Steelhead");
    EXPECT_EQ(other.notice, "");
    buildAnew(fork);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(noticeOf(c.make()), c.bothNew);
    }
}

// A Monte Carlo run reads its alternatives' seasons and at its end puts the
// inputs in force back: the releases are made anew and the scenario run's
// results are gone. Every histogram says that the Monte Carlo run dropped
// them (not that no run was made) until the next scenario run counts the
// fish again.
TEST_F(PassageTokens, AfterAMonteCarloRunPutTheInputsBackTheyNameThatRun)
{
    auto notices = [] {
        std::vector<std::string> out;
        ZasDamPassHistGDT dam("Lower Dam");
        ZasReachPassHistGDT reach("Fork Reach");
        ZasBypassPassHistGDT bypass("Lower Dam");
        for (ZasBasePassHistGDT *t : {static_cast<ZasBasePassHistGDT *>(&dam),
                                      static_cast<ZasBasePassHistGDT *>(&reach),
                                      static_cast<ZasBasePassHistGDT *>(&bypass)})
            out.push_back(t->notice.empty() ? t->xAxisText.substr(0, 14)
                                            : t->notice + (t->xAxisText == t->notice ? "" : " ?"));
        return out;
    };
    const std::vector<std::string> totals(3, "total passage ");
    EXPECT_EQ(notices(), totals);
    {
        utInputsInForce inputs;
        ASSERT_TRUE(inputs.save());
        ASSERT_TRUE(inputs.restore());
    }
    EXPECT_EQ(notices(), std::vector<std::string>(3, kNoResultsSinceMonteCarlo));

    beginRunWords(1);
    run_mode.batch = 1;
    ASSERT_EQ(run_scenario_mode(), SCENARIO_OK);
    run_mode.running = 0;
    EXPECT_EQ(notices(), totals);
}

// Before the first run the releases hold fish to release but no game has
// counted them: every histogram says there is no run yet instead of a
// total of 0 "no fish released"; a river without releases says that.
TEST(PassageTokensBeforeARun, SayThereIsNoRunYet)
{
    std::filesystem::path dir, old;
    ASSERT_TRUE(enter_scratch_dir("quelp1-hist-", dir, old));
    FixtureRiver::build();
    ASSERT_NE(current->releases, nullptr);
    {
        ZasDamPassHistGDT dam("Lower Dam");
        ZasReachPassHistGDT reach("Fork Reach");
        ZasBypassPassHistGDT bypass("Lower Dam");
        ZasTransportPassHistGDT transport("Upper Dam");
        for (ZasBasePassHistGDT *t : {static_cast<ZasBasePassHistGDT *>(&dam), static_cast<ZasBasePassHistGDT *>(&reach),
                                      static_cast<ZasBasePassHistGDT *>(&bypass),
                                      static_cast<ZasBasePassHistGDT *>(&transport)}) {
            SCOPED_TRACE(t->getGraphTitle());
            EXPECT_EQ(t->notice, kNoRunYet);
            EXPECT_EQ(t->xAxisText, kNoRunYet);
            EXPECT_EQ(t->totalPassage, 0.0f);
        }
        // The saved file says so after the species line.
        ASSERT_EQ(dam.saveAs("before.txt"), 0);
        std::ifstream saved("before.txt");
        std::string title, species, next;
        std::getline(saved, title);
        std::getline(saved, species);
        std::getline(saved, next);
        EXPECT_EQ(next, kNoRunYet);

        // After a run the histogram counts the fish again.
        for (river_segment *s = river_mouth; s; s = s->next)
            if (s->seg_type == DAM_SEG)
                s->output_settings |= OUTPUT_PASSAGE | OUTPUT_ROUTING;
        run_mode.running = 1;
        run_mode.batch = 1;
        ASSERT_EQ(run_scenario_mode(), SCENARIO_OK);
        run_mode.running = 0;
        run_mode.batch = 0;
        dam.key.clear();
        dam.Fill("Lower Dam", nullptr);
        EXPECT_EQ(dam.notice, "");
        EXPECT_GT(dam.totalPassage, 0.0f);
        EXPECT_EQ(dam.xAxisText.rfind("total passage ", 0), 0u) << dam.xAxisText;
    }
    // Without releases there is nothing to run.
    remove_all_releases();
    ZasDamPassHistGDT none("Lower Dam");
    EXPECT_EQ(none.notice, "");
    EXPECT_EQ(none.xAxisText, "total passage 0 (no fish released)");
    model_cleanup();
    FixtureRiver::destroy();
    leave_scratch_dir(dir, old);
}

} // namespace
