// Whole games on the fixture river with variance suppressed: fish
// conservation with every mortality off, no fish created with mortality
// on, identical games, a release on a headwater, transport with late
// fish, and a cancel part way down the river.
#include "engine/game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/equation.h"
#include "engine/fish_equations.h"
#include "engine/flow.h"
#include "engine/gas_mortality.h"
#include "engine/heap.h"
#include "engine/notify.h"
#include "engine/records.h"
#include "engine/transport.h"
#include "engine/run_state.h"
#include "support/fixture_river.h"

namespace {

// Every test starts from a freshly built fixture river with one headwater release added, variance
// suppressed and the run flagged as running in batch. TearDown resets those flags, the notify
// handlers, the model state and the river, so a test may call TearDown then SetUp to start over
// within itself.
class Game : public ::testing::Test {
protected:
    void SetUp() override {
        FixtureRiver::build();
        // A release on the main stem's headwater, above the upper dam.
        release *r = FixtureRiver::add_headwater_release();
        r->start_date = 120;
        // number is indexed by half-day step: 5000 fish enter at step 0 and 2000 at step 3, and
        // the headwater test reads these back from the first segment's passage.
        r->number[0] = 5000.0f;
        r->number[3] = 2000.0f;
        // Suppressed variance keeps the games free of random draws; the migration multiplier test
        // clears this flag again for one of its cases.
        current->runtime_settings |= RT_SUPPRESS_VARIANCE;
        // A run with running at 0 is refused or stopped, as the cancel test shows, so every game
        // needs this set.
        run_mode.running = 1;
        run_mode.batch = 1;
    }
    void TearDown() override {
        run_mode.running = 0;
        run_mode.batch = 0;
        // Default handlers drop any hook a test installed, such as cancel_hook, so it cannot fire
        // in the next test.
        set_notify_handlers(notify_handlers{});
        model_cleanup();
        FixtureRiver::destroy();
    }

    // Collects at the upper dam; at 1 mile a day the 10 miles to the
    // mouth reach take 20 half-day steps.
    static void add_upper_transport(float rate = 100.0f, const char *target = "Mouth Reach") {
        // An ASSERT inside a void helper returns only from the helper, so a failed add still lets
        // the calling test go on and fail on its later checks.
        ASSERT_EQ(FixtureRiver::add_season_transport("Upper Dam", target, rate), 1);
    }
    static double released(const release *r) {
        // Total fish of the release over every step of its number array.
        double t = 0;
        for (float n : r->number) t += n;
        return t;
    }
    // Follows next links to the final segment of the release's path. The path must be non-null.
    static rls_seg *last(release *r) {
        rls_seg *e = r->path;
        while (e->next) e = e->next;
        return e;
    }
    // Fish leaving the path: the summed passage out of the last segment for the given game slot.
    static double passed(release *r, int game = 0) {
        double t = 0;
        const float *p = last(r)->game_data[game]->passage;
        for (int k = 0; k < STEPS_IN_SEASON; ++k) t += p[k];
        return t;
    }
    // Fish still in the river at the season's end, summed over every segment of the path.
    static double censored(release *r, int game = 0) {
        double t = 0;
        for (rls_seg *e = r->path; e; e = e->next) t += e->game_data[game]->censored;
        return t;
    }
    static std::string name(const release *r) { return r->site->name; }
};

// With mortality off, each fish released must either pass the last segment or be censored
// somewhere on its path, with and without transport, to a reach or to a dam, early or late.
TEST_F(Game, WithoutMortalityEveryReleaseIsConserved) {
    struct {
        const char *name;
        bool transport;
        int late_start;     // 0: keep the release days
        const char *target; // release point of the transported fish
    } cases[] = {{"river", false, 0, nullptr},
                 {"transport", true, 0, "Mouth Reach"},
                 {"late transport", true, 358, "Mouth Reach"},
                 {"transport to a dam", true, 0, "Lower Dam"},
                 {"late transport to a dam", true, 358, "Lower Dam"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        current->mortality_class = 2; // no mortality class
        FixtureRiver::no_dam_mortality();
        // Late cases collect at rate 1.0 instead of 100.
        if (c.transport) add_upper_transport(c.late_start ? 1.0f : 100.0f, c.target);
        // Moves every release, and its smolt onset and finish, to day 358, so collected fish
        // cannot be delivered before the season ends.
        if (c.late_start)
            for (release *r = current->releases; r; r = r->next) {
                r->start_date = c.late_start;
                r->smolt_onset = r->smolt_finish = c.late_start;
            }
        ASSERT_EQ(FixtureRiver::prepare_and_play(), 0);
        for (release *r = current->releases; r; r = r->next) {
            const double in = released(r);
            // The tolerance is relative: for 7000 fish released the sum may differ by at most 0.07
            // fish.
            EXPECT_NEAR(passed(r) + censored(r), in, in * 1e-5) << name(r);
            // A positive passage shows the fish did not all end up censored.
            EXPECT_GT(passed(r), 0.0) << name(r);
        }
        if (c.transport) {
            // The headwater release passes the transporting dam.
            release *top = current->releases;
            ASSERT_EQ(name(top), "Top Site");
            rls_seg *dam = top->path->next;
            double collected = 0, delivered = 0;
            for (int k = 0; k < STEPS_IN_SEASON; ++k) collected += dam->game_data[0]->collected[k];
            rls_seg *point = dam;
            while (point->seg != FixtureRiver::seg(c.target)) point = point->next;
            const rls_seg_data &at_point = *point->game_data[0];
            for (int k = 0; k < STEPS_IN_SEASON; ++k) delivered += at_point.transported_in[k];
            EXPECT_GT(collected, 0.0);
            // Collected = delivered + censored at the release point (which
            // also holds the reach's own fish still travelling).
            if (c.late_start) {
                EXPECT_EQ(delivered, 0.0);
                // Nothing arrives in the season, so every collected fish must lie censored at the
                // release point, give or take 1e-6 of the collected count.
                EXPECT_GE(at_point.censored, collected * (1 - 1e-6));
            } else {
                EXPECT_NEAR(delivered, collected, collected * 1e-6);
            }
            // Transport is removed so that the next case starts with none and adds its own.
            remove_transport(FixtureRiver::seg("Upper Dam"));
        }
    }
}

// The first segment of a headwater release must pass exactly the numbers released at each step,
// with nothing lost or delayed there.
TEST_F(Game, ReleaseOnAHeadwaterLeavesItAsReleased) {
    current->mortality_class = 2;
    ASSERT_EQ(FixtureRiver::prepare_and_play(), 0);
    release *top = current->releases;
    ASSERT_EQ(name(top), "Top Site");
    const float *p = top->path->game_data[0]->passage;
    EXPECT_EQ(p[0], 5000.0f);
    EXPECT_EQ(p[3], 2000.0f);
    EXPECT_GT(passed(top), 0.0);
}

// Mortality classes 0 and 1 with transport: survivors plus censored fish must be finite and
// positive, and never more than released beyond a relative 1e-6.
TEST_F(Game, WithMortalityNoFishAreCreated) {
    for (int mclass : {0, 1}) {
        current->mortality_class = mclass;
        add_upper_transport();
        ASSERT_EQ(FixtureRiver::prepare_and_play(), 0) << mclass;
        for (release *r = current->releases; r; r = r->next) {
            const double got = passed(r) + censored(r);
            EXPECT_TRUE(std::isfinite(got)) << name(r);
            EXPECT_LE(got, released(r) * (1 + 1e-6)) << name(r) << " class " << mclass;
            EXPECT_GT(got, 0.0) << name(r);
        }
        remove_transport(FixtureRiver::seg("Upper Dam"));
    }
}

// Whole games with equations given parameters outside their ranges (as a
// data file may): each either plays with no fish made and every number
// finite, or is stopped (by the preparation or by the game) with an error
// naming the equation.
TEST_F(Game, EquationsOutsideTheirRangesMakeNoFishAndNoNaN) {
    // A case names its mortality class and a setup that spoils equation parameters. A null message
    // means the game must play; otherwise that exact text must be logged once.
    struct out_of_range_case {
        const char *what;
        int mortality_class;
        void (*setup)();
        const char *message; // null: the game plays
    };
    const out_of_range_case cases[] = {
        {"simple mortality R0 -0.5", 1,
         [] {
             for (species &sp : specs) sp.simple_mort_equation.param[2].value = -0.5f;
         },
         nullptr},
        {"simple mortality above 2 per day", 1,
         [] {
             for (species &sp : specs) sp.simple_mort_equation.param[2].value = 5.0f;
         },
         nullptr},
        {"simple mortality A -1: infinite at age 0", 1,
         [] {
             // With the daily rate at age 0 being B / (1 + A), A = -1 makes the divisor 0, hence
             // the infinite rate in the expected message.
             for (species &sp : specs) sp.simple_mort_equation.param[0].value = -1.0f;
         },
         "simple mortality equation 44 of Chinook 1 gives inf at age 0 days\n"},
        {"gas mortality mlow -1", 0,
         [] {
             for (species &sp : specs) sp.gas_mort_eqn.param[0].value = -1.0f;
         },
         nullptr},
        {"gas mortality mlow -1000", 0,
         [] {
             for (species &sp : specs) sp.gas_mort_eqn.param[0].value = -1000.0f;
         },
         nullptr},
        {"predator activity a -1000", 0,
         [] {
             // The predator equation is set both in each species' own stock and in every entry of
             // stocks, so no copy keeps a value in range.
             for (species &sp : specs) sp.stock.pred_temp_response_eqn.param[0].value = -1000.0f;
             for (auto &st : stocks) st->pred_temp_response_eqn.param[0].value = -1000.0f;
         },
         nullptr},
        {"predator activity b 20", 0,
         [] {
             for (species &sp : specs) sp.stock.pred_temp_response_eqn.param[1].value = 20.0f;
             for (auto &st : stocks) st->pred_temp_response_eqn.param[1].value = 20.0f;
         },
         "predator temperature response equation 37 of Chinook 1 stock "},
        {"delay A day -4, B flow -0.5", 0,
         [] {
             // Visits every segment from river_mouth along next and edits the delay equation of
             // each species at every dam.
             for (river_segment *s = river_mouth; s; s = s->next)
                 if (s->seg_type == DAM_SEG)
                     for (dam_species &d : s->dam->species_data) {
                         d.delay_equation.param[0].value = -4.0f;
                         d.delay_equation.param[2].value = -0.5f;
                     }
         },
         nullptr},
    };
    for (const out_of_range_case &c : cases) {
        SCOPED_TRACE(c.what);
        // Rebuilding before each case keeps one case's spoiled parameters out of the next.
        TearDown();
        SetUp();
        current->mortality_class = c.mortality_class;
        c.setup();
        // LogCapture gathers the log while it lives; its text is printed on failure, and count
        // checks the expected error.
        LogCapture log;
        const int rc = FixtureRiver::prepare_and_play();
        if (c.message) {
            EXPECT_NE(rc, 0);
            EXPECT_EQ(log.count(c.message), 1) << log.text();
            // A stopped game has no results to check.
            continue;
        }
        ASSERT_EQ(rc, 0) << log.text();
        for (release *r = current->releases; r; r = r->next) {
            const double p = passed(r), got = p + censored(r);
            EXPECT_TRUE(std::isfinite(got)) << name(r);
            EXPECT_GE(p, 0.0) << name(r);
            EXPECT_LE(got, released(r) * (1 + 1e-6)) << name(r);
        }
        if (c.mortality_class == 1) {
            // Survival by age must stay a probability, within 0 to 1, even with the rate
            // parameters out of range.
            for (float s : specs[0].surv_by_age) ASSERT_TRUE(s >= 0.0f && s <= 1.0f) << s;
        }
    }
}

// Game slots 0 and 1 are compared with memcmp, so even a last-bit difference between two plays of
// the same data fails.
TEST_F(Game, TwoGamesAreBitIdentical) {
    current->mortality_class = 0;
    add_upper_transport();
    ASSERT_EQ(FixtureRiver::prepare_and_play(1), 0);
    ASSERT_EQ(run_the_model(0), 0);
    for (release *r = current->releases; r; r = r->next)
        for (rls_seg *e = r->path; e; e = e->next) {
            const rls_seg_data &a = *e->game_data[0], &b = *e->game_data[1];
            EXPECT_EQ(std::memcmp(a.passage, b.passage, sizeof(float) * STEPS_IN_SEASON), 0)
                << name(r) << " at " << e->seg->seg_name;
            EXPECT_EQ(a.censored, b.censored);
        }
}

// Cancels the run when the walk announces the chosen segment.
std::string cancel_at;
// Clears running when the status line equals cancel_at. A null text is ignored.
void cancel_hook(const char *text) {
    if (text && cancel_at == text) run_mode.running = 0;
}

TEST_F(Game, CancelStopsTheWalkBelowTheSegmentAndFailsTheGame) {
    current->mortality_class = 2;
    run_mode.batch = 0;
    // The cancel fires once the walk announces Fork Reach; batch is cleared above before the
    // status-line hook is installed.
    cancel_at = "Fork Reach";
    notify_handlers h;
    h.status_line = &cancel_hook;
    set_notify_handlers(h);
    // A cancelled game returns -1.
    ASSERT_EQ(FixtureRiver::prepare_and_play(), -1);
    EXPECT_EQ(run_mode.running.load(), 0); // never raised again
    release *fork = nullptr;
    for (release *r = current->releases; r; r = r->next)
        if (name(r) == "Fork Site") fork = r;
    ASSERT_NE(fork, nullptr);
    auto total = [](rls_seg *e) {
        double t = 0;
        for (int k = 0; k < STEPS_IN_SEASON; ++k) t += e->game_data[0]->passage[k];
        return t;
    };
    // The announced segment had already run when the hook fired, so its passage is in; the
    // segments below it stay at zero.
    EXPECT_GT(total(fork->path), 0.0);       // the announced segment itself ran
    EXPECT_EQ(total(fork->path->next), 0.0); // Lower Dam was not computed
    EXPECT_EQ(total(last(fork)), 0.0);
    // A cancelled run stays cancelled.
    EXPECT_EQ(run_the_model(0), -1);
}

// The migration multiplier equals the mean when low equals high, whatever the variance setting,
// and also when variance is suppressed. Only with a range and variance on is it drawn, within low
// to high.
TEST_F(Game, MigrationMultiplierDrawnOnlyWithARangeAndVariance) {
    current->mortality_class = 2;
    struct {
        bool suppress;
        float mean, low, high;
        bool exactly_mean;
    } cases[] = {
        {false, 0.8f, 0.5f, 0.5f, true}, // no range: the mean, whatever low and high
        {true, 1.0f, 0.5f, 1.5f, true},  // variance suppressed
        {false, 1.0f, 0.5f, 1.5f, false},
    };
    for (const auto &c : cases) {
        // Only releases of specs[0]'s stock are checked; the fixture must hold three of them.
        stock &st = specs[0].stock;
        st.migr_var_coef_mean = c.mean;
        st.migr_var_coef_low = c.low;
        st.migr_var_coef_high = c.high;
        if (c.suppress)
            current->runtime_settings |= RT_SUPPRESS_VARIANCE;
        else
            current->runtime_settings &= ~RT_SUPPRESS_VARIANCE;
        ASSERT_EQ(FixtureRiver::prepare_and_play(), 0);
        int drawn = 0;
        for (release *r = current->releases; r; r = r->next) {
            if (r->stock != &st) continue;
            ++drawn;
            if (c.exactly_mean) {
                EXPECT_EQ(r->migr_draw, c.mean);
            } else {
                EXPECT_GE(r->migr_draw, c.low);
                EXPECT_LE(r->migr_draw, c.high);
            }
            // The release total recorded by the preparation must equal the sum of its per-step
            // numbers.
            EXPECT_EQ(r->total_released, released(r));
        }
        EXPECT_EQ(drawn, 3);
    }
}

TEST_F(Game, PreparationSetsFlagsInForceAndRefusesBadData) {
    // With argument 1 the preparation adds OUTPUT_PASSAGE to the requested flags, here on the dam
    // and its powerhouse. With 2 only the segment's own settings remain, and a segment with none
    // gets 0.
    FixtureRiver::seg("Lower Dam")->output_settings = OUTPUT_ROUTING;
    ASSERT_EQ(simulation_init(1), 0);
    EXPECT_EQ(FixtureRiver::seg("Lower Dam")->output_flags, OUTPUT_PASSAGE | OUTPUT_ROUTING);
    EXPECT_EQ(FixtureRiver::seg("Lower Dam Powerhouse 2")->output_flags, OUTPUT_PASSAGE);
    ASSERT_EQ(simulation_init(2), 0);
    EXPECT_EQ(FixtureRiver::seg("Lower Dam")->output_flags, OUTPUT_ROUTING);
    EXPECT_EQ(FixtureRiver::seg("Mouth Reach")->output_flags, 0u);

    // A start date past the season makes the preparation return 1 and log its abort line once.
    current->releases->start_date = 400; // outside the season
    LogCapture log;
    EXPECT_EQ(simulation_init(1), 1);
    EXPECT_EQ(log.count("aborting run due to bad parameter values."), 1);
}

// Preparation per mortality class: the switches, the seasonal migration
// factor of every stock per half-day step, and (simple mortality only) the
// survival by age of each species, one half-day of the daily rate per step.
TEST_F(Game, PreparationDerivesSwitchesFactorsAndSurvivalByAge) {
    // Class 0 turns on gas and predation, class 1 simple mortality only, and 7 none of them.
    struct {
        int32_t mortality_class;
        int gas, pred, simple;
    } cases[] = {{0, 1, 1, 0}, {1, 0, 0, 1}, {7, 0, 0, 0}};
    ASSERT_FALSE(stocks.empty());
    for (const auto &c : cases) {
        current->mortality_class = c.mortality_class;
        species &sp = specs[0];
        sp.simple_mort_equation = *find_default_eq(44); // A 14.07, B 0.182, R0 0
        // The -1 sentinels show which arrays the preparation writes: migration factors always,
        // survival by age only with simple mortality.
        std::fill(std::begin(sp.surv_by_age), std::end(sp.surv_by_age), -1.0f);
        std::fill(std::begin(sp.stock.migration_factor), std::end(sp.stock.migration_factor), -1.0f);
        std::fill(std::begin(stocks[0]->migration_factor), std::end(stocks[0]->migration_factor),
                  -1.0f);
        ASSERT_EQ(simulation_init(2), 0) << c.mortality_class;
        EXPECT_EQ(mortality_type.gas_mort, c.gas) << c.mortality_class;
        EXPECT_EQ(mortality_type.predation, c.pred) << c.mortality_class;
        EXPECT_EQ(mortality_type.simple_mort, c.simple) << c.mortality_class;
        for (int i : {0, 1, 300, 731}) {
            // Step i is day 0.5 * i, so each factor must equal the equation evaluated at that day.
            EXPECT_FLOAT_EQ(sp.stock.migration_factor[i], mb1factor(&sp.stock.migration_eqn, 0.5 * i));
            EXPECT_FLOAT_EQ(stocks[0]->migration_factor[i],
                            mb1factor(&stocks[0]->migration_eqn, 0.5 * i));
        }
        if (!c.simple) {
            EXPECT_EQ(sp.surv_by_age[0], -1.0f); // left alone
            continue;
        }
        // At age 0 the daily rate is B / (1 + A) = 0.182 / 15.07.
        EXPECT_NEAR(sp.surv_by_age[0], 1.0 - 0.5 * 0.182 / 15.07, 1e-6);
        // surv is the running product of each half-day step's survival, 1 - 0.5 * B / (1 + A e^(-B
        // age)). At step 0 that gives 1 - 0.5 * 0.182 / 15.07 ≈ 0.993962.
        double surv = 1.0;
        for (int i = 0; i < STEPS_IN_SEASON; ++i) {
            const double age = 0.5 * i;
            surv *= 1.0 - 0.5 * 0.182 / (1.0 + 14.07 * std::exp(-0.182 * age));
            // Checks every 61st step and the last one, each to within 1e-5 of the expected
            // survival.
            if (i % 61 == 0 || i == STEPS_IN_SEASON - 1) {
                EXPECT_NEAR(sp.surv_by_age[i], surv, 1e-5 * surv) << i;
            }
        }
    }
}

// With no releases the preparation still sets the mortality switches, but leaves the migration
// factors, the survival by age and the output flags as they were.
TEST_F(Game, PreparationWithoutReleasesLeavesTheDerivedDataAlone) {
    remove_all_releases();
    ASSERT_EQ(current->releases, nullptr);
    current->mortality_class = 1;
    std::fill(std::begin(specs[0].stock.migration_factor), std::end(specs[0].stock.migration_factor),
              -1.0f);
    std::fill(std::begin(specs[0].surv_by_age), std::end(specs[0].surv_by_age), -1.0f);
    FixtureRiver::seg("Lower Dam")->output_flags = 0;
    EXPECT_EQ(simulation_init(1), 0);
    EXPECT_EQ(mortality_type.simple_mort, 1);
    EXPECT_EQ(specs[0].stock.migration_factor[10], -1.0f);
    EXPECT_EQ(specs[0].surv_by_age[10], -1.0f);
    EXPECT_EQ(FixtureRiver::seg("Lower Dam")->output_flags, 0u);
}



// Games of one year may reuse the water of the game before and the gas
// mortality and predator temperature responses computed earlier. After an
// edit between two games, the next game must equal a game computed from
// nothing: no reuse and every cache emptied.
class GameReuse : public Game {
protected:
    void SetUp() override {
        Game::SetUp();
        // Gas and predation mortality, with 0.6 spill at both dams over every slice of the season
        // and a critical level of 0, so every game both makes gas and kills fish by it.
        current->mortality_class = MORTALITY_GAS_PRED;
        // Spill at both dams all season, so the river carries gas.
        for (const char *dam : {"Upper Dam", "Lower Dam"})
            std::fill_n(FixtureRiver::seg(dam)->dam->planned_spill_fraction, SLICES_IN_SEASON,
                        0.6f);
        // Any gas above saturation harms the fish.
        for (species &sp : specs) sp.gas_mort_eqn.param[2].value = 0.0f;
        ASSERT_EQ(simulation_init(2), 0);
        unsigned elements = 0;
        for (release *r = current->releases; r; r = r->next)
            for (rls_seg *e = r->path; e; e = e->next) ++elements;
        // The heap holds four passage blocks per path element, matching the four games (0 to 3)
        // these tests play.
        heap_init(PASSAGE_BLOCK_SIZE, elements * 4);
    }
    void TearDown() override {
        // Reuse is switched off before the base teardown so no test starts with it on.
        set_water_reuse(false);
        Game::TearDown();
    }
    // Every passage vector and censored count of one game, in path order.
    static std::vector<float> results(int game) {
        // For each path element in order: its STEPS_IN_SEASON passage values, then its censored
        // count.
        std::vector<float> out;
        for (release *r = current->releases; r; r = r->next)
            for (rls_seg *e = r->path; e; e = e->next) {
                const rls_seg_data &d = *e->game_data[game];
                out.insert(out.end(), d.passage, d.passage + STEPS_IN_SEASON);
                out.push_back(d.censored);
            }
        return out;
    }
    static bool same_bits(const std::vector<float> &a, const std::vector<float> &b) {
        // The size check comes first, so memcmp never reads past the shorter vector.
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
    }
};

struct ReuseEdit {
    const char *name;
    void (*apply)();
};

class GameReuseEdits : public GameReuse, public ::testing::WithParamInterface<ReuseEdit> {};

TEST_P(GameReuseEdits, TheGameAfterAnEditEqualsOneComputedAfresh) {
    set_water_reuse(true);
    // Invalidating first makes game 0 compute its water rather than take any left from before.
    invalidate_water();
    ASSERT_EQ(run_the_model(0), 0);
    // Game 1 may reuse game 0's water and caches, yet must match game 0 bit for bit.
    ASSERT_EQ(run_the_model(1), 0);  // reuses what game 0 left
    const std::vector<float> before = results(1);
    ASSERT_TRUE(same_bits(before, results(0)));

    GetParam().apply();
    ASSERT_EQ(run_the_model(2), 0);
    const std::vector<float> after = results(2);

    set_water_reuse(false);
    // With reuse off and both caches emptied, game 3 is computed from nothing and is the reference
    // for game 2.
    clear_gas_mort_caches();
    clear_temp_response_caches();
    ASSERT_EQ(run_the_model(3), 0);
    EXPECT_TRUE(same_bits(after, results(3))) << "stale results after the edit";
    // The edit must change the results, or the stale-result check above would prove nothing.
    EXPECT_FALSE(same_bits(after, before)) << "the edit changed nothing";
}

// Edits of the water go through the desktop's apply path, which
// invalidates the water; the caches of gas mortality and temperature
// response need nothing: they compare their inputs.
INSTANTIATE_TEST_SUITE_P(
    Edits, GameReuseEdits,
    ::testing::Values(
        ReuseEdit{"species_gas_mortality_equation",
                  [] {
                      for (species &sp : specs) {
                          // Gas and predator edits leave the water alone; the caches must notice
                          // the changed parameters on their own.
                          sp.gas_mort_eqn.param[0].value *= 4.0f;
                          sp.gas_mort_eqn.param[1].value *= 4.0f;
                      }
                  }},
        ReuseEdit{"dam_gas_production_equation",
                  [] {
                      dam_part &d = *FixtureRiver::seg("Upper Dam")->dam;
                      for (equation *e : {&d.nsat_day_equation, &d.nsat_night_equation})
                          e->param[0].value *= 1.5f;
                      // Water edits call invalidate_water, as the desktop's apply path does.
                      invalidate_water();
                  }},
        ReuseEdit{"headwater_flow",
                  [] {
                      for (float &f : FixtureRiver::seg("Main Headwater")->headw->flow) f *= 1.5f;
                      invalidate_water();
                  }},
        ReuseEdit{"reach_temperature",
                  [] {
                      for (float &t : FixtureRiver::seg("Fork Reach")->reach->delta_water_temp)
                          t += 3.0f;
                      invalidate_water();
                  }},
        ReuseEdit{"stock_predator_temperature_equation",
                  [] {
                      for (species &sp : specs)
                          sp.stock.pred_temp_response_eqn.param[1].value *= 2.0f;
                  }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(GameReuse, AStopRequestComputesTheWaterAgain) {
    set_water_reuse(true);
    invalidate_water();
    ASSERT_EQ(run_the_model(0), 0);
    // The stop word makes the next water computation fail, even where the
    // water of the game before could have stood.
    run_mode.stop = 1;
    EXPECT_EQ(run_the_model(1), -1);
    run_mode.stop = 0;
    // The flow is edited without invalidate_water; game 2 must still match game 3, which reuses
    // nothing, because the stopped game forced the water to be computed again.
    for (float &f : FixtureRiver::seg("Main Headwater")->headw->flow) f *= 1.5f;
    ASSERT_EQ(run_the_model(2), 0);
    set_water_reuse(false);
    ASSERT_EQ(run_the_model(3), 0);
    EXPECT_TRUE(same_bits(results(2), results(3)));
}

} // namespace
