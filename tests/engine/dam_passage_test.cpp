// Dam passage on a hand-built river (upstream reach, dam, mouth reach)
// with variance suppressed and predation off: the route split, fish
// conservation, forebay carry-over, a forebay below the bypass, and the
// transport start/stop rules.
#include "engine/dam_passage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/heap.h"
#include "engine/log.h"
#include "engine/powerhouse.h"
#include "engine/random.h"
#include "engine/transport.h"
#include "engine/records.h"
#include "support/fixture_river.h"

namespace {

class DamRig : public ::testing::Test {
protected:
    river_segment *mouth = nullptr, *dam = nullptr, *upper = nullptr;
    release *rls = nullptr;

    void SetUp() override {
        destroy_river_records();
        heap_init(PASSAGE_BLOCK_SIZE, 64);
        mouth = new_river_segment(REACH_SEG);
        dam = new_river_segment(DAM_SEG);
        upper = new_river_segment(REACH_SEG);
        mouth->seg_name = "Mouth";
        dam->seg_name = "Dam";
        upper->seg_name = "Upper";
        mouth->up = dam;
        dam->down = mouth;
        dam->up = upper;
        upper->down = dam;
        num_specs = 1;
        spec_names = {"Chinook 1"};
        allocate_species();
        allocate_dam_species(dam);
        for (river_segment *s : {mouth, upper}) {
            allocate_reach_species(s);
            s->reach->length = 10.0f;
            for (int i = 0; i < STEPS_IN_SEASON; ++i) s->reach->velocity[i] = 4.0f;
        }
        dam_part &d = *dam->dam;
        d.forebay_depth = 100.0f;
        d.bypass_elevation = 50.0f;
        for (int i = 0; i < SLICES_IN_SEASON; ++i) d.phouse_flow_fraction[i] = 1.0f;
        for (int i = 0; i < DAYS_IN_SEASON; ++i) {
            d.fb_depth[i] = 100.0f;
            d.flow[i] = 100.0f;
        }
        dam_species &ds = d.species_data[0];
        ds.spill_equation = *find_default_eq(1); // (a + b X) / 100 of the percent spilled
        ds.spill_equation.param[0].value = 0.0f;
        ds.spill_equation.param[1].value = 1.0f;
        ds.spill_equation.param[2].value = 0.0f;
        ds.delay_equation = *find_default_eq(46);
        set_pass_prob(1.0);
        ds.fge_equation = *find_default_eq(22);

        rel_site *site = new_release_site("Dam Site");
        site->seg = dam;
        rls = construct_release();
        rls->start_date = 100;
        rls->smolt_onset = rls->smolt_finish = 90;
        rls->number[0] = 0.0f;
        activate_release(rls);
        mortality_type = mortality_switches{};
        current->runtime_settings = RT_SUPPRESS_VARIANCE;
    }
    void TearDown() override {
        current->runtime_settings = 0;
        destroy_river_records();
    }

    dam_species &ds() { return dam->dam->species_data[0]; }
    // No delay term but the constant: exp(-0.25 A) = 1 - pass.
    void set_pass_prob(double pass) {
        equation &e = dam->dam->species_data[0].delay_equation;
        for (int i = 0; i < 5; ++i) e.param[i].value = 0.0f;
        const double a = pass >= 1.0 ? 1e6 : -4.0 * std::log(1.0 - pass);
        e.param[0].value = e.param[1].value = static_cast<float>(a);
    }
    void set_spill(float f) {
        for (int i = 0; i < SLICES_IN_SEASON; ++i) dam->dam->spill[i] = f;
    }
    void set_fge(float f) {
        ds().day_fge_mean = ds().day_fge_low = ds().day_fge_high = f;
        ds().night_fge_mean = ds().night_fge_low = ds().night_fge_high = f;
    }
    void run() {
        ASSERT_EQ(clear_seg_data(rls, 0), 1);
        ASSERT_EQ(dam_model(dam, 0), 0);
    }
    rls_seg_data &rec() { return *rls->path->game_data[0]; }
    static double sum(const float *v) {
        double t = 0;
        for (int i = 0; i < STEPS_IN_SEASON; ++i) t += v[i];
        return t;
    }
};

TEST_F(DamRig, RouteSplitWithGivenSpillGuidanceAndMortalities) {
    struct {
        float spill, fge, spill_mort, bypass_mort, turbine_mort;
    } cases[] = {
        {0.3f, 0.6f, 0.1f, 0.05f, 0.2f},
        {0.0f, 0.8f, 0.5f, 0.02f, 0.1f},
        {1.0f, 0.5f, 0.04f, 0.5f, 0.5f},
        {0.5f, 0.0f, 0.0f, 0.9f, 0.15f},
    };
    dam->output_flags = OUTPUT_PASSAGE | OUTPUT_ROUTING;
    for (const auto &c : cases) {
        set_spill(c.spill);
        set_fge(c.fge);
        ds().spill_mort_mean = c.spill_mort;
        ds().bypass_mort_mean = c.bypass_mort;
        ds().turbine_mort_mean = c.turbine_mort;
        rls->number[0] = 1000.0f;
        rls->number[7] = 40.0f;
        run();
        const double s = c.spill, g = c.fge;
        const double surv = s * (1 - c.spill_mort) +
                            (1 - s) * ((1 - g) * (1 - c.turbine_mort) + g * (1 - c.bypass_mort));
        for (int k : {0, 7}) {
            const double n = rls->number[k];
            EXPECT_NEAR(rec().passage[k], n * surv, 1e-3) << c.spill << " " << c.fge;
            EXPECT_NEAR(rec().entering[k], n, 1e-3);
            EXPECT_NEAR(rec().spillway_entry[k], n * s, 1e-3);
            EXPECT_NEAR(rec().bypass_entry[k], n * (1 - s) * g, 1e-3);
            EXPECT_NEAR(rec().turbine_entry[k], n * (1 - s) * (1 - g), 1e-3);
            EXPECT_NEAR(rec().spillway_exit[k], n * s * (1 - c.spill_mort), 1e-3);
            EXPECT_NEAR(rec().bypass_exit[k], n * (1 - s) * g * (1 - c.bypass_mort), 1e-3);
            EXPECT_NEAR(rec().turbine_exit[k], n * (1 - s) * (1 - g) * (1 - c.turbine_mort), 1e-3);
        }
        EXPECT_NEAR(sum(rec().passage), 1040.0 * surv, 1e-2);
    }
}

TEST_F(DamRig, WithoutMortalityEveryFishPassesOrWaits) {
    struct {
        double pass;
        float spill, fge;
        float share = 1.0f; // the powerhouse's flow share, short of 1 by rounding
    } cases[] = {{1.0, 0.3f, 0.6f},
                 {0.5, 0.3f, 0.6f},
                 {0.1, 0.0f, 1.0f},
                 {0.9, 1.0f, 0.2f},
                 {1.0, 0.3f, 0.6f, 0.992f}};
    for (const auto &c : cases) {
        set_pass_prob(c.pass);
        set_spill(c.spill);
        set_fge(c.fge);
        for (float &h : dam->dam->phouse_flow_fraction) h = c.share;
        set_powerhouse_share_divisors(dam);
        std::fill(std::begin(rls->number), std::end(rls->number), 0.0f);
        rls->number[0] = 1000.0f;
        rls->number[100] = 333.0f;
        run();
        EXPECT_NEAR(sum(rec().passage) + rec().censored, 1333.0, 1e-2) << c.pass;
    }
    // Fish still delayed at the season's end stay in the forebay; the 333
    // of step 100 now fall after the season and are censored at the site.
    set_pass_prob(0.01);
    rls->start_date = 365;
    rls->number[0] = 1000.0f;
    run();
    EXPECT_GT(rec().censored, 900.0f + 333.0f);
    EXPECT_NEAR(sum(rec().passage) + rec().censored, 1333.0, 1e-2);
}

TEST_F(DamRig, ForebayCarryOverHalvesEachSliceUntilBelowOneTwentieth) {
    set_pass_prob(0.5);
    rls->number[0] = 100.0f;
    run();
    // Slice 0: 25 pass, 25 wait; slice 1: (50 + 25) / 2 pass.
    EXPECT_NEAR(rec().passage[0], 62.5, 1e-4);
    // The 37.5 waiting halve in every later slice.
    EXPECT_NEAR(rec().passage[1], 18.75 + 9.375, 1e-4);
    EXPECT_NEAR(sum(rec().passage), 100.0, 1e-3);
    EXPECT_EQ(rec().censored, 0.0f);
    int last = 0;
    for (int k = 0; k < STEPS_IN_SEASON; ++k)
        if (rec().passage[k] > 0) last = k;
    EXPECT_LT(last, 12); // the remainder below 0.05 went with its slice
}

TEST_F(DamRig, ForebayBelowBypassSendsNonSpilledFishThroughTurbines) {
    dam->output_flags = OUTPUT_PASSAGE | OUTPUT_ROUTING;
    set_spill(0.25f);
    set_fge(0.7f);
    dam->dam->fb_depth[100] = 40.0f; // below the bypass on the release day
    rls->number[0] = 800.0f;
    rls->number[2] = 800.0f; // next day: forebay back up
    run();
    EXPECT_EQ(rec().bypass_entry[0], 0.0f);
    EXPECT_NEAR(rec().turbine_entry[0], 600.0, 1e-3);
    EXPECT_NEAR(rec().turbine_entry[2], 600.0 * 0.3, 1e-3);
    EXPECT_NEAR(rec().bypass_entry[2], 600.0 * 0.7, 1e-3);
}

// A dam right below its river's headwater (as a storage basin's dam is)
// has no reach above to give its forebay a velocity: its fish pass
// undelayed, and each game says so once, as a warning the run goes past.
TEST_F(DamRig, HeadwaterAboveGivesNoDelayAndOneWarningPerGame) {
    river_segment *hw = new_river_segment(HEADWATER_SEG);
    dam->up = hw;
    hw->down = dam;
    upper->down = nullptr;
    set_pass_prob(0.5);
    rls->number[0] = 100.0f;
    rls->number[5] = 100.0f;
    const std::string said =
        "Warning: no reach right above dam Dam to give its forebay a water velocity: no passage delay taken\n";
    for (int game = 1; game <= 2; ++game) {
        SCOPED_TRACE(game);
        LogCapture log;
        run();
        EXPECT_NEAR(rec().passage[0], 100.0, 1e-4);
        EXPECT_NEAR(rec().passage[5], 100.0, 1e-4);
        ASSERT_EQ(log.entries().size(), 1u) << log.text();
        EXPECT_EQ(log.entries()[0].level, L_WARNING);
        EXPECT_EQ(log.entries()[0].text, said);
    }
}

// The delay probability of parameters outside the delay equation's range
// is at most 1; inside the range it is the exponential itself, and a NaN
// stays NaN for the dam model to stop on.
TEST(ForebayDelay, ProbabilityIsAtMostOne) {
    EXPECT_EQ(delay_prob(-4.0, -4.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0), 1.0);
    EXPECT_EQ(delay_prob(0.1, 0.2, -0.5, 0.3, 0.0, 0.5, 80.0, 0.25, 120.0), 1.0);
    EXPECT_EQ(delay_prob(0.1, 0.2, 0.1, 0.3, -0.1, 0.5, 8.0, 0.25, 120.0), 1.0);
    EXPECT_EQ(delay_prob(0.1, 0.2, 0.1, 0.3, 0.0, 0.5, 8.0, 0.25, 120.0),
              std::exp(-0.25 * (0.5 * 0.1 + 0.5 * 0.2 + 0.1 * 8.0 + 0.3 * 0.25 + 0.0 * 120.0)));
    EXPECT_EQ(delay_prob(0.0, 0.0, 0.0, 0.0, 0.0, 0.5, 8.0, 0.25, 120.0), 1.0);
    EXPECT_TRUE(std::isnan(delay_prob(std::nan(""), 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0)));
}

// Equations of the dam with parameters outside their ranges: either the
// fish are kept (nothing made, nothing lost, every number finite) or the
// dam stops the game with an error naming the equation, species, dam and
// day.
TEST_F(DamRig, EquationsOutsideTheirRangesKeepEveryFishOrStopTheGame) {
    struct out_of_range_case {
        const char *what;
        std::function<void()> setup;
        const char *message; // null: the dam runs
    };
    const out_of_range_case cases[] = {
        {"delay above 1 (A day and A night -4)",
         [this] {
             equation &e = ds().delay_equation;
             e.param[0].value = e.param[1].value = -4.0f;
         },
         nullptr},
        {"delay above 1 (B flow -0.5)",
         [this] { ds().delay_equation.param[2].value = -0.5f; }, nullptr},
        {"negative predator activity",
         [this] {
             mortality_type.predation = 1;
             equation &e = specs[0].stock.pred_temp_response_eqn;
             e = *find_default_eq(37);
             e.param[0].value = -1000.0f;
         },
         nullptr},
        {"predator activity overflows",
         [this] {
             mortality_type.predation = 1;
             equation &e = specs[0].stock.pred_temp_response_eqn;
             e = *find_default_eq(37);
             e.param[1].value = 20.0f;
             for (float &t : dam->dam->water_temp) t = 10.0f;
         },
         "predator temperature response equation 37 of Chinook 1 stock Generic gives inf at Dam on day 100: "
         "the game stops\n"},
        {"spill equation NaN",
         [this] {
             equation &e = ds().spill_equation;
             e = *find_default_eq(4);
             e.param[0].value = 30.0f;
             e.param[1].value = 0.0f;
             e.param[2].value = 0.0f;
             set_spill(0.25f);
         },
         "spill equation 4 of Chinook 1 gives nan at Dam on day 100: the game stops\n"},
        {"delay equation NaN",
         [this] { ds().delay_equation.param[0].value = std::numeric_limits<float>::quiet_NaN(); },
         "delay equation 46 of Chinook 1 gives nan at Dam on day 100: the game stops\n"},
    };
    for (const out_of_range_case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        set_pass_prob(0.5);
        specs[0].name = "Chinook 1";
        specs[0].stock.name = "Generic";
        specs[0].forebay_pred_coef_mean = specs[0].forebay_pred_coef_low =
            specs[0].forebay_pred_coef_high = 50.0f;
        ds().predation_prob[0] = ds().predation_prob[1] = 1000.0f;
        ds().pred_density_forebay = ds().pred_density_tailrace = 20.0f;
        rls->number[0] = 100.0f;
        rls->number[5] = 300.0f;
        c.setup();
        LogCapture log;
        ASSERT_EQ(clear_seg_data(rls, 0), 1);
        const int rc = dam_model(dam, 0);
        if (c.message) {
            EXPECT_EQ(rc, -1);
            EXPECT_EQ(log.count(c.message), 1) << log.text();
            continue;
        }
        ASSERT_EQ(rc, 0);
        const double passed = sum(rec().passage), censored = rec().censored;
        EXPECT_TRUE(std::isfinite(passed) && std::isfinite(censored)) << passed << " " << censored;
        EXPECT_GE(passed, 0.0);
        EXPECT_GE(censored, 0.0);
        EXPECT_LE(passed + censored, 400.0 * (1 + 1e-6));
    }
    mortality_type = mortality_switches{};
}

// Transport decided day by day. The release starts on day 100 at the dam
// with fish in pulses; half of the non-spilled fish are guided, so a day
// with 1000 fish per step guides 1000 fish.
struct TransportCase {
    const char *name;
    translist t;
    std::vector<std::pair<int, int>> pulses;   // day ranges with 1000 fish per step
    std::vector<std::pair<int, int>> expected; // day ranges with transport
};

translist rules(int start_by_date, int start_date, int max_restarts, int end_date) {
    translist t;
    t.start_by_date = start_by_date;
    t.start_date = start_date;
    t.start_count = 500;
    t.max_restarts = max_restarts;
    t.restart_by_date = 0;
    t.restart_date = 0;
    t.restart_count = 500;
    t.end_date = end_date;
    t.end_count = 500;
    t.num_low_days = 5;
    t.hfl_passed_perc = 0.0f;
    t.high_flow = 1000.0f;
    t.transport_rate = 100.0f;
    return t;
}

class TransportRules : public DamRig, public ::testing::WithParamInterface<TransportCase> {};

TEST_P(TransportRules, StartAndStopDays) {
    const TransportCase &c = GetParam();
    translist t = c.t;
    t.source_seg = dam;
    t.target_seg = mouth;
    t.high_flow_species = &specs[0];
    ASSERT_EQ(add_transport(&t), 1);
    set_fge(0.5f);
    for (auto [from, to] : c.pulses)
        for (int d = from; d <= to; ++d) rls->number[2 * (d - 100)] = rls->number[2 * (d - 100) + 1] = 1000.0f;
    run();
    for (int d = 100; d < 250; ++d) {
        bool want = false;
        for (auto [from, to] : c.expected) want = want || (d >= from && d <= to);
        const int k = 2 * (d - 100);
        const bool fish = rls->number[k] > 0;
        if (!fish) continue; // a day without fish shows nothing either way
        EXPECT_EQ(rec().collected[k] > 0, want) << c.name << " day " << d;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Days, TransportRules,
    ::testing::Values(
        // By date: day 105 at its first step.
        TransportCase{"by_date", rules(1, 105, 0, 300), {{100, 120}}, {{105, 120}}},
        // By count: the day after the first day with more than 500 guided.
        TransportCase{"by_count", rules(0, 0, 0, 300), {{100, 120}}, {{101, 120}}},
        // End date: stops at the end of day 110; no restart allowed.
        TransportCase{"end_date", rules(1, 103, 0, 110), {{100, 120}}, {{103, 110}}},
        // Five low days after a high day stop it (days 121..125); one
        // restart by count the day after fish return; never a third start.
        TransportCase{"one_restart", rules(0, 0, 1, 300),
                      {{100, 120}, {140, 150}, {170, 180}}, {{101, 125}, {141, 155}}},
        // Without a limit every return of fish restarts it.
        TransportCase{"no_limit", rules(0, 0, -1, 300),
                      {{100, 120}, {140, 150}, {170, 180}},
                      {{101, 125}, {141, 155}, {171, 185}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DamRig, TransportNeverStopsByCountWithoutAHighDay) {
    translist t = rules(1, 100, 0, 160);
    t.source_seg = dam;
    t.target_seg = mouth;
    ASSERT_EQ(add_transport(&t), 1);
    set_fge(0.5f);
    for (int k = 0; k < 150; ++k) rls->number[k] = 100.0f; // 100 guided a day
    LogCapture log;
    run();
    for (int k = 0; k < 122; ++k) EXPECT_GT(rec().collected[k], 0.0f) << k;
    EXPECT_EQ(log.count("transportation stopped at Dam, day 160"), 1);
    EXPECT_EQ(log.count("transportation started at Dam, day 100"), 1);
}

TEST_F(DamRig, CollectedFishAreDeliveredAndNotCountedAsPassage) {
    translist t = rules(1, 100, 0, 300);
    t.source_seg = dam;
    t.target_seg = mouth;
    ASSERT_EQ(add_transport(&t), 1);
    set_spill(0.2f);
    set_fge(0.5f);
    rls->number[0] = 1000.0f;
    run();
    // 800 non-spilled, 400 guided and all collected; 600 pass by the river.
    EXPECT_NEAR(rec().collected[0], 400.0, 1e-3);
    EXPECT_NEAR(rec().passage[0], 600.0, 1e-3);
    const rls_seg_data &below = *rls->path->next->game_data[0];
    ASSERT_TRUE(below.transported_in);
    EXPECT_NEAR(below.transported_in[0], 400.0, 1e-3);
}

TEST_F(DamRig, TransportedFishReleasedAtADamEnterItsForebay) {
    rls->number[0] = 100.0f;
    ASSERT_EQ(clear_seg_data(rls, 0), 1);
    rec().transported_in.reset(new float[STEPS_IN_SEASON]());
    rec().transported_in[4] = 50.0f;
    ASSERT_EQ(dam_model(dam, 0), 0);
    EXPECT_NEAR(rec().passage[0], 100.0, 1e-4);
    EXPECT_NEAR(rec().passage[4], 50.0, 1e-4);
}

// Forebay and tailrace predation of one slice. Predator activity a*exp(bT)
// with a = 2, b = 0.1 at 10 deg C is 2e; 1000 * 1e-5 * (50 * 0.01) = 0.005
// per unit of density.
TEST_F(DamRig, ForebayAndTailracePredationPerSlice) {
    struct {
        uint32_t settings;
        float fb_drawdown, tr_drawdown;
        double fb_density_scale, tr_density_scale; // density by volume
    } cases[] = {
        {0, 0.5f, 0.5f, 1.0, 1.0},
        {RT_PRED_DENSITY_BY_VOLUME, 0.5f, 0.0f, 2.0, 1.0},
        {RT_PRED_DENSITY_BY_VOLUME, 1.0f, 0.75f, 20.0, 4.0}, // 1 or more counts as 0.95
        {RT_PRED_DENSITY_BY_VOLUME, 3.0f, 0.0f, 20.0, 1.0},
    };
    mortality_type.predation = 1;
    species &sp = specs[0];
    sp.forebay_pred_coef_mean = sp.forebay_pred_coef_low = sp.forebay_pred_coef_high = 50.0f;
    sp.tailrace_pred_coef_mean = sp.tailrace_pred_coef_low = sp.tailrace_pred_coef_high = 20.0f;
    equation &temp = sp.stock.pred_temp_response_eqn;
    temp = *find_default_eq(37);
    temp.param[0].value = 2.0f;
    temp.param[1].value = 0.1f;
    ds().predation_prob[0] = 1000.0f;
    ds().predation_prob[1] = 3000.0f;
    ds().pred_density_forebay = 20.0f;
    ds().pred_density_tailrace = 10.0f;
    ds().mean_forebay_transit_time = 6.0f;
    for (float &t : dam->dam->water_temp) t = 10.0f;
    const double activity = 2.0 * std::exp(1.0);
    for (const auto &c : cases) {
        current->runtime_settings = RT_SUPPRESS_VARIANCE | c.settings;
        dam->dam->fb_drawdown[100] = c.fb_drawdown;
        dam->dam->tr_drawdown[100] = c.tr_drawdown;
        for (int s : {0, 1}) {
            route_record R{};
            pass_surv(dam, 0, &sp.stock, 100, s, 0.0, 10.0, &R, 0);
            const double prob = s == 0 ? 1000.0 : 3000.0;
            const double Rf = prob * 1e-5 * 0.5 * 20.0 * c.fb_density_scale * activity;
            const double Rt = prob * 1e-5 * 0.2 * 10.0 * c.tr_density_scale * activity;
            EXPECT_NEAR(R.fb_surv_slice, std::exp(-0.25 * Rf), 1e-5) << c.settings << " " << s;
            EXPECT_NEAR(R.fb_surv_short, std::exp(-0.0625 * Rf), 1e-5);
            EXPECT_NEAR(R.fb_surv_transit, std::exp(-Rf * 6.0 / 24.0), 1e-5);
            EXPECT_NEAR(R.tr_surv, std::exp(-Rt), 1e-5) << c.settings << " " << s;
        }
    }
    // Without the predation switch every predation survival is 1.
    mortality_type.predation = 0;
    route_record R{};
    pass_surv(dam, 0, &sp.stock, 100, 0, 0.0, 10.0, &R, 0);
    EXPECT_EQ(R.fb_surv_slice, 1.0);
    EXPECT_EQ(R.fb_surv_short, 1.0);
    EXPECT_EQ(R.fb_surv_transit, 1.0);
    EXPECT_EQ(R.tr_surv, 1.0);
}

// While transport runs, the high-flow rule returns the separated share of
// the guided fish to the river on high-flow days until the high-flow
// species has passed its share. 1000 fish per step on days 100..109, half
// of them guided, no spill: the running sum exceeds half of 20000 on day
// 105.
TEST_F(DamRig, HighFlowRuleReturnsSeparatedFishUntilTheCutOff) {
    struct {
        const char *name;
        float hfl_passed_perc;
        bool rule_species; // the release is of the high-flow species
        int low_flow_day;  // a day below the high flow, or -1
        int cutoff;        // first day without separation
    } cases[] = {
        {"half", 0.5f, true, -1, 105},
        {"low_flow_day", 0.5f, true, 102, 105},
        {"never_exceeded", 1.0f, true, -1, 365},
        {"no_share", 0.0f, true, -1, 0},
        {"other_species", 0.5f, false, -1, 0},
    };
    species other; // a species with no release here
    ds().separation_prob = 0.4f;
    set_fge(0.5f);
    for (const auto &c : cases) {
        translist t = rules(1, 100, 0, 300);
        t.source_seg = dam;
        t.target_seg = mouth;
        t.hfl_passed_perc = c.hfl_passed_perc;
        t.high_flow = 100.0f;
        t.high_flow_species = c.rule_species ? &specs[0] : &other;
        ASSERT_EQ(add_transport(&t), 1);
        for (int d = 0; d < DAYS_IN_SEASON; ++d) dam->dam->flow[d] = 100.0f;
        if (c.low_flow_day >= 0) dam->dam->flow[c.low_flow_day] = 50.0f;
        std::fill(std::begin(rls->number), std::end(rls->number), 0.0f);
        for (int k = 0; k < 20; ++k) rls->number[k] = 1000.0f;
        run();
        for (int k = 0; k < 20; ++k) {
            const int d = 100 + k / 2;
            const bool separated = d < c.cutoff && d != c.low_flow_day;
            const double X = separated ? 0.6 : 1.0;
            EXPECT_NEAR(rec().collected[k], 500.0 * X, 1e-3) << c.name << " day " << d;
            EXPECT_NEAR(rec().passage[k], 500.0 + 500.0 * (1.0 - X), 1e-3) << c.name << " day " << d;
        }
        remove_transport(dam);
    }
}

// A slice in which no powerhouse takes water: with the flow spilling the
// spillway is the only open route, whatever share the spill equation
// gives; without any water no fish leaves the forebay until water runs
// again. Day 100 is such a day; day 101 runs as usual (spill 0.7 by the
// equation below where the spill fraction is 0.7).
TEST_F(DamRig, SlicesWithoutARunningPowerhouse) {
    struct {
        const char *name;
        float spill_on_day_100;
    } cases[] = {{"the flow spills", 1.0f}, {"no water passes", 0.0f}};
    dam->output_flags = OUTPUT_PASSAGE | OUTPUT_ROUTING;
    ds().spill_equation.param[1].value = 0.7f; // 70 % of the fish at full spill
    set_fge(0.0f);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        set_spill(0.7f);
        for (int i = 400; i < 404; ++i) {
            dam->dam->spill[i] = c.spill_on_day_100;
            dam->dam->phouse_flow_fraction[i] = 0.0f;
        }
        std::fill(std::begin(rls->number), std::end(rls->number), 0.0f);
        rls->number[0] = 1000.0f; // day 100
        rls->number[1] = 500.0f;
        rls->number[2] = 200.0f;  // day 101
        run();
        if (c.spill_on_day_100 > 0.0f) {
            for (int k : {0, 1}) {
                EXPECT_NEAR(rec().passage[k], rls->number[k], 1e-3);
                EXPECT_NEAR(rec().spillway_entry[k], rls->number[k], 1e-3);
                EXPECT_EQ(rec().turbine_entry[k], 0.0f);
            }
            EXPECT_NEAR(rec().passage[2], 200.0, 1e-3);
        } else {
            // Held through day 100, they leave with day 101's fish.
            for (int k : {0, 1}) {
                EXPECT_EQ(rec().passage[k], 0.0f);
                EXPECT_EQ(rec().entering[k], 0.0f);
            }
            EXPECT_NEAR(rec().passage[2], 1700.0, 1e-3);
        }
        // 0.49 at spill 0.7 = 0.7 of 0.7
        EXPECT_NEAR(rec().spillway_entry[2], 0.49 * rec().entering[2], 1e-3);
        EXPECT_NEAR(sum(rec().passage) + rec().censored, 1700.0, 1e-2);
    }
    // Without water to the season's end the fish stay held: censored.
    set_spill(0.0f);
    for (int i = 0; i < SLICES_IN_SEASON; ++i) dam->dam->phouse_flow_fraction[i] = 0.0f;
    run();
    EXPECT_EQ(sum(rec().passage), 0.0);
    EXPECT_NEAR(rec().censored, 1700.0, 1e-2);
    // So do fewer fish than the forebay carry-over lets through at once.
    std::fill(std::begin(rls->number), std::end(rls->number), 0.0f);
    rls->number[0] = 0.04f;
    run();
    EXPECT_EQ(sum(rec().passage), 0.0);
    EXPECT_FLOAT_EQ(rec().censored, 0.04f);
}

// Each powerhouse guides by its own screens and kills by its own turbines
// and bypass, weighted by its share of the slice's powerhouse flow.
TEST_F(DamRig, AdditionalPowerhouseSplitsTheNonSpilledFish) {
    river_segment *ph = new_river_segment(POWERHOUSE_SEG);
    ph->seg_name = "Dam Powerhouse 2";
    allocate_dam_species(ph);
    dam->dam->additional_powerhouse = ph;
    dam_species &p2 = ph->dam->species_data[0];
    p2.day_fge_mean = p2.day_fge_low = p2.day_fge_high = 0.2f;
    p2.night_fge_mean = p2.night_fge_low = p2.night_fge_high = 0.2f;
    p2.turbine_mort_mean = p2.turbine_mort_low = p2.turbine_mort_high = 0.3f;
    p2.bypass_mort_mean = p2.bypass_mort_low = p2.bypass_mort_high = 0.1f;
    set_fge(0.8f);
    ds().turbine_mort_mean = 0.1f;
    ds().bypass_mort_mean = 0.02f;
    set_spill(0.5f);
    for (int i = 0; i < SLICES_IN_SEASON; ++i) {
        dam->dam->phouse_flow_fraction[i] = 0.75f;
        ph->dam->phouse_flow_fraction[i] = 0.25f;
    }
    set_powerhouse_share_divisors(dam);
    route_record R{};
    pass_surv(dam, 0, &specs[0].stock, 100, 1, 0.0, 10.0, &R, 1);
    const double G = 0.8 * 0.75 + 0.2 * 0.25;
    EXPECT_NEAR(R.guided, 0.5 * G, 1e-6);
    EXPECT_NEAR(R.turbine_surv, 0.5 * (0.9 * 0.2 * 0.75 + 0.7 * 0.8 * 0.25), 1e-6);
    EXPECT_NEAR(R.bypass_surv, 0.5 * (0.8 * 0.75 * 0.98 + 0.2 * 0.25 * 0.9), 1e-6);
    EXPECT_NEAR(R.turbine_share, 0.5 * (1.0 - G), 1e-6);
    EXPECT_NEAR(R.spill_share, 0.5, 1e-6);
    // A powerhouse without data for the species takes none of its fish:
    // the one left takes every fish that is not spilled, though the
    // divisor worked out for every species counted both.
    const dam_species second = p2;
    ph->dam->species_data.clear();
    pass_surv(dam, 0, &specs[0].stock, 100, 1, 0.0, 10.0, &R, 1);
    EXPECT_NEAR(R.guided, 0.5 * 0.8, 1e-6);
    EXPECT_NEAR(R.turbine_surv, 0.5 * 0.9 * 0.2, 1e-6);
    EXPECT_NEAR(R.bypass_surv, 0.5 * 0.8 * 0.98, 1e-6);
    ph->dam->species_data.assign(1, second);
    // A powerhouse without flow in the slice takes no part: the one
    // running takes every fish that is not spilled.
    for (int i = 0; i < SLICES_IN_SEASON; ++i) ph->dam->phouse_flow_fraction[i] = 0.0f;
    set_powerhouse_share_divisors(dam);
    pass_surv(dam, 0, &specs[0].stock, 100, 1, 0.0, 10.0, &R, 1);
    EXPECT_NEAR(R.guided, 0.5 * 0.8, 1e-6);
    EXPECT_NEAR(R.turbine_surv, 0.5 * 0.9 * 0.2, 1e-6);
}

TEST(FishGuidance, AgeAndDrawdownAdjustment) {
    equation e = *find_default_eq(22); // z0 15, z1 15, t0 10, dt 30
    e.param[1].value = 30.0f;
    struct {
        float base;
        double age, drawdown, want;
    } cases[] = {
        {0.5f, 0, 0, 0.5},                                        // no change at z = z0
        {0.5f, 0, 15, 0.0},                                       // drawn down to the screen depth
        {0.5f, 0, 20, 0.0},                                       // below: nothing guided
        {0.5f, 40, 0, 1 - std::exp(-0.693 * 15 / 30)},            // deeper guidance scale
        {0.5f, 25, 0, 1 - std::exp(-0.693 * 15 / 22.5)},          // halfway
        {0.75f, 0, 5, 1 - std::exp(-0.693 * (30 - 5) / 15)},
        {1.0f, 0, 5, 1.0},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(compute_fge(c.base, &e, c.age, c.drawdown), c.want, 2e-3)
            << c.base << " " << c.age << " " << c.drawdown;
}

TEST(FishPassageEfficiency, OneMinusTurbineShare) {
    rls_seg_data r;
    std::vector<float> out(STEPS_IN_SEASON, -1.0f);
    EXPECT_EQ(compute_fpe(out.data(), &r), 0);
    r.entering.reset(new float[STEPS_IN_SEASON]());
    r.turbine_entry.reset(new float[STEPS_IN_SEASON]());
    r.entering[3] = 200.0f;
    r.turbine_entry[3] = 50.0f;
    EXPECT_EQ(compute_fpe(out.data(), &r), 1);
    EXPECT_EQ(out[3], 0.75f);
    EXPECT_EQ(out[4], 1.0f);
}

} // namespace

namespace {

TEST(FgeCurve, AdditionalPowerhouseStandsForItsOwnDam) {
    FixtureRiver::build();
    river_segment *lower = FixtureRiver::seg("Lower Dam");
    river_segment *upper = FixtureRiver::seg("Upper Dam");
    river_segment *ph2 = FixtureRiver::seg("Lower Dam Powerhouse 2");
    int index = -1;
    for (size_t i = 0; i < phouses.size(); ++i)
        if (phouses[i] == ph2) index = static_cast<int>(i);
    ASSERT_GT(index, 0);
    ASSERT_NE(phouses[index - 1], lower); // the list entry before it is another dam
    for (river_segment *d : {lower, upper}) {
        for (float &f : d->dam->fb_depth) f = d->dam->bypass_elevation + 10.0f;
        dam_species &s = d->dam->species_data[0];
        s.night_fge_low = s.night_fge_high = 0.5f;
    }
    lower->dam->species_data[0].night_fge_mean = 0.6f;
    upper->dam->species_data[0].night_fge_mean = 0.2f;
    current->runtime_settings = 0;
    equation e = lower->dam->species_data[0].fge_equation;
    EXPECT_FLOAT_EQ(compute_fge_eqn_val(10, &e, index, 0, 0), 60.0f);
    EXPECT_FLOAT_EQ(compute_fge_eqn_val(10, &e, 0, 0, 0), 60.0f);
    EXPECT_EQ(compute_fge_eqn_val(10, &e, index, 0, 1), -1.0f); // low equals high
    lower->dam->species_data[0].night_fge_high = 0.7f;
    EXPECT_FLOAT_EQ(compute_fge_eqn_val(10, &e, index, 0, 2), 70.0f);
    // The forebay below the bypass guides nothing.
    for (float &f : lower->dam->fb_depth) f = 0.0f;
    EXPECT_EQ(compute_fge_eqn_val(10, &e, index, 0, 0), 0.0f);
    FixtureRiver::destroy();
}

} // namespace

// The route records remembered from game to game follow every input they are
// computed from: after a game fills them, each input is changed in turn and
// the next game must equal a game computed afresh, and must differ from the
// game before the change (so the change reaches the routes at all).
// Variance is on (the spill equation draws per call) with predation, age-
// dependent guidance, predator density by volume and a second powerhouse.
TEST_F(DamRig, MemoRoutesFollowEveryInputBetweenGames) {
    const uint32_t base_settings = RT_AGE_DEPENDENT_FGE | RT_PRED_DENSITY_BY_VOLUME;
    river_segment *ph = new_river_segment(POWERHOUSE_SEG);
    ph->seg_name = "Dam Powerhouse 2";
    allocate_dam_species(ph);
    dam_part &d = *dam->dam;
    dam_species &p2 = ph->dam->species_data[0];
    dam_species &s1 = ds();
    species &sp = specs[0];
    equation &temp_eqn = sp.stock.pred_temp_response_eqn;

    auto set_up = [&] {
        current->runtime_settings = base_settings;
        mortality_type.predation = 1;
        d.additional_powerhouse = ph;
        for (int i = 0; i < SLICES_IN_SEASON; ++i) {
            d.spill[i] = 0.3f + 0.0001f * static_cast<float>(i % 7);
            d.daylight[i] = (i % 4 == 1 || i % 4 == 2) ? 1.0f : 0.1f;
            d.phouse_flow_fraction[i] = 0.75f;
            ph->dam->phouse_flow_fraction[i] = 0.25f;
        }
        set_powerhouse_share_divisors(dam);
        for (int i = 0; i < DAYS_IN_SEASON; ++i) {
            d.fb_depth[i] = 98.0f;
            d.fb_drawdown[i] = 0.5f;
            d.tr_drawdown[i] = 0.25f;
        }
        d.forebay_depth = 100.0f;
        d.bypass_elevation = 50.0f;
        for (int i = 0; i < STEPS_IN_SEASON; ++i) {
            upper->reach->velocity[i] = 4.0f;
            d.water_temp[i] = 10.0f;
        }
        equation &spill = s1.spill_equation;
        spill = *find_default_eq(1);
        spill.param[0].value = 2.0f;
        spill.param[1].value = 0.9f;
        spill.param[2].value = 4.0f;
        equation &delay = s1.delay_equation;
        const float delay_params[] = {2.0f, 3.0f, 0.1f, 1.5f, 0.001f};
        for (int i = 0; i < 5; ++i) delay.param[i].value = delay_params[i];
        equation &fge = s1.fge_equation;
        fge = *find_default_eq(22);
        fge.param[0].value = 30.0f;
        fge.param[1].value = 20.0f;
        fge.param[2].value = 5.0f;
        fge.param[3].value = 20.0f;
        p2.fge_equation = fge;
        auto fixed = [](float &mean, float &low, float &high, float v) { mean = low = high = v; };
        fixed(s1.day_fge_mean, s1.day_fge_low, s1.day_fge_high, 0.6f);
        fixed(s1.night_fge_mean, s1.night_fge_low, s1.night_fge_high, 0.7f);
        fixed(s1.turbine_mort_mean, s1.turbine_mort_low, s1.turbine_mort_high, 0.1f);
        fixed(s1.bypass_mort_mean, s1.bypass_mort_low, s1.bypass_mort_high, 0.02f);
        fixed(s1.spill_mort_mean, s1.spill_mort_low, s1.spill_mort_high, 0.05f);
        fixed(p2.day_fge_mean, p2.day_fge_low, p2.day_fge_high, 0.3f);
        fixed(p2.night_fge_mean, p2.night_fge_low, p2.night_fge_high, 0.35f);
        fixed(p2.turbine_mort_mean, p2.turbine_mort_low, p2.turbine_mort_high, 0.2f);
        fixed(p2.bypass_mort_mean, p2.bypass_mort_low, p2.bypass_mort_high, 0.04f);
        fixed(sp.forebay_pred_coef_mean, sp.forebay_pred_coef_low, sp.forebay_pred_coef_high,
              50.0f);
        fixed(sp.tailrace_pred_coef_mean, sp.tailrace_pred_coef_low, sp.tailrace_pred_coef_high,
              20.0f);
        s1.predation_prob[0] = 1000.0f;
        s1.predation_prob[1] = 2000.0f;
        s1.predation_prob[2] = 3000.0f;
        s1.predation_prob[3] = 1500.0f;
        s1.pred_density_forebay = 20.0f;
        s1.pred_density_tailrace = 10.0f;
        s1.mean_forebay_transit_time = 6.0f;
        temp_eqn = *find_default_eq(37);
        temp_eqn.param[0].value = 2.0f;
        temp_eqn.param[1].value = 0.1f;
        rls->smolt_onset = 90;
        for (int k = 0; k < 8; ++k) rls->number[k] = 1000.0f;
    };

    // Day 101 is in every release step 2..3 and season slices 404..407.
    struct change {
        const char *what;
        std::function<void()> apply;
    };
    const change changes[] = {
        {"spill of a slice", [&] { d.spill[4 * 101 + 2] = 0.55f; }},
        {"daylight of a slice", [&] { d.daylight[4 * 101 + 1] = 0.3f; }},
        {"powerhouse share",
         [&] {
             d.phouse_flow_fraction[4 * 101 + 1] = 0.6f;
             set_powerhouse_share_divisors(dam);
         }},
        {"second powerhouse share",
         [&] {
             ph->dam->phouse_flow_fraction[4 * 101] = 0.5f;
             set_powerhouse_share_divisors(dam);
         }},
        {"no second powerhouse",
         [&] {
             d.additional_powerhouse = nullptr;
             set_powerhouse_share_divisors(dam);
         }},
        {"forebay depth of a day", [&] { d.fb_depth[101] = 97.0f; }},
        {"forebay below the bypass", [&] { d.fb_depth[101] = 40.0f; }},
        {"bypass elevation", [&] { d.bypass_elevation = 120.0f; }},
        {"full forebay depth", [&] { d.forebay_depth = 99.0f; }},
        {"forebay drawdown", [&] { d.fb_drawdown[101] = 0.8f; }},
        {"tailrace drawdown", [&] { d.tr_drawdown[101] = 0.7f; }},
        {"velocity above", [&] { upper->reach->velocity[202] = 6.0f; }},
        {"water temperature", [&] { d.water_temp[203] = 14.0f; }},
        {"temperature response", [&] { temp_eqn.param[1].value = 0.12f; }},
        {"age of the fish", [&] { rls->smolt_onset = 80; }},
        {"predation of a slice", [&] { s1.predation_prob[2] = 2500.0f; }},
        {"forebay density", [&] { s1.pred_density_forebay = 25.0f; }},
        {"tailrace density", [&] { s1.pred_density_tailrace = 15.0f; }},
        {"forebay transit", [&] { s1.mean_forebay_transit_time = 9.0f; }},
        {"spill mortality", [&] { s1.spill_mort_mean = 0.15f; }},
        {"day guidance", [&] { s1.day_fge_mean = 0.5f; }},
        {"night guidance", [&] { s1.night_fge_mean = 0.5f; }},
        {"turbine mortality", [&] { s1.turbine_mort_mean = 0.3f; }},
        {"bypass mortality", [&] { s1.bypass_mort_mean = 0.1f; }},
        {"guidance age equation", [&] { s1.fge_equation.param[1].value = 10.0f; }},
        {"second day guidance", [&] { p2.day_fge_mean = 0.1f; }},
        {"second night guidance", [&] { p2.night_fge_mean = 0.1f; }},
        {"second turbine mortality", [&] { p2.turbine_mort_mean = 0.4f; }},
        {"second bypass mortality", [&] { p2.bypass_mort_mean = 0.2f; }},
        {"second guidance age equation", [&] { p2.fge_equation.param[0].value = 40.0f; }},
        {"forebay predation coefficient", [&] { sp.forebay_pred_coef_mean = 80.0f; }},
        {"tailrace predation coefficient", [&] { sp.tailrace_pred_coef_mean = 40.0f; }},
        {"delay constant by day", [&] { s1.delay_equation.param[0].value = 1.0f; }},
        {"delay constant by night", [&] { s1.delay_equation.param[1].value = 1.0f; }},
        {"delay by flow", [&] { s1.delay_equation.param[2].value = 0.3f; }},
        {"delay by spill", [&] { s1.delay_equation.param[3].value = 0.5f; }},
        {"delay by date", [&] { s1.delay_equation.param[4].value = 0.002f; }},
        {"spill intercept", [&] { s1.spill_equation.param[0].value = 4.0f; }},
        {"spill slope", [&] { s1.spill_equation.param[1].value = 0.7f; }},
        {"spill variance", [&] { s1.spill_equation.param[2].value = 9.0f; }},
        {"spill equation", [&] { s1.spill_equation.id = 2; }},
        {"predation off", [&] { mortality_type.predation = 0; }},
        {"guidance not by age", [&] { current->runtime_settings &= ~RT_AGE_DEPENDENT_FGE; }},
        {"density not by volume", [&] { current->runtime_settings &= ~RT_PRED_DENSITY_BY_VOLUME; }},
        {"variance suppressed", [&] { current->runtime_settings |= RT_SUPPRESS_VARIANCE; }},
    };

    dam->output_flags = OUTPUT_PASSAGE | OUTPUT_ROUTING;
    struct outcome {
        std::vector<float> passage, turbine, spillway, bypass;
        bool operator==(const outcome &o) const {
            auto same = [](const std::vector<float> &x, const std::vector<float> &y) {
                return std::memcmp(x.data(), y.data(), x.size() * sizeof(float)) == 0;
            };
            return same(passage, o.passage) && same(turbine, o.turbine) &&
                   same(spillway, o.spillway) && same(bypass, o.bypass);
        }
    };
    auto game = [&] {
        dseed = 777.0;
        normal_spare_valid = 0;
        run();
        auto copy = [](const float *v) { return std::vector<float>(v, v + STEPS_IN_SEASON); };
        return outcome{copy(rec().passage), copy(rec().turbine_exit.get()),
                       copy(rec().spillway_exit.get()), copy(rec().bypass_exit.get())};
    };
    for (const change &c : changes) {
        SCOPED_TRACE(c.what);
        set_up();
        forget_dam_routes();
        const outcome before = game();
        EXPECT_TRUE(game() == before);  // memo routes give the same game
        c.apply();
        const outcome memo = game();
        forget_dam_routes();
        const outcome fresh = game();
        EXPECT_TRUE(memo == fresh);
        EXPECT_FALSE(fresh == before);
    }
}

// Releases of one species whose fish differ in age share a slice's memo
// routes under different keys: each release must get what it gets alone,
// whichever key a slice stored first, in the game that fills the routes and
// in a later game that finds them in the memo.
TEST_F(DamRig, MemoRoutesOfSeveralAgesInOneSliceServeEachRelease) {
    current->runtime_settings = RT_SUPPRESS_VARIANCE | RT_AGE_DEPENDENT_FGE;
    set_spill(0.3f);
    set_fge(0.6f);
    equation &fge = ds().fge_equation;
    fge.param[0].value = 20.0f;  // depth scale growing with age
    fge.param[1].value = 60.0f;
    fge.param[2].value = 5.0f;
    fge.param[3].value = 30.0f;
    ds().turbine_mort_mean = 0.2f;
    ds().bypass_mort_mean = 0.05f;
    set_pass_prob(0.7);

    release *older = construct_release();
    older->site = rls->site;
    older->species = rls->species;
    older->start_date = 100;
    older->smolt_onset = older->smolt_finish = 80;
    activate_release(older);
    ASSERT_NE(older->path, nullptr);

    auto game = [&](float young_fish, float old_fish) {
        for (int k = 0; k < 20; ++k) {
            rls->number[k] = young_fish * static_cast<float>(k + 1);
            older->number[k] = old_fish * static_cast<float>(20 - k);
        }
        EXPECT_EQ(clear_seg_data(rls, 0), 1);
        EXPECT_EQ(clear_seg_data(older, 0), 1);
        EXPECT_EQ(dam_model(dam, 0), 0);
        auto copy = [](const release *r) {
            const float *v = r->path->game_data[0]->passage;
            return std::vector<float>(v, v + STEPS_IN_SEASON);
        };
        return std::make_pair(copy(rls), copy(older));
    };
    forget_dam_routes();
    const std::vector<float> young_alone = game(100.0f, 0.0f).first;
    forget_dam_routes();
    const std::vector<float> old_alone = game(0.0f, 100.0f).second;
    EXPECT_NE(young_alone, old_alone);  // the ages give different guidance

    for (bool memo_from_a_game_alone : {false, true}) {
        SCOPED_TRACE(memo_from_a_game_alone);
        forget_dam_routes();
        if (memo_from_a_game_alone) game(0.0f, 100.0f);  // the older key is stored first
        for (int g = 0; g < 2; ++g) {
            const auto both = game(100.0f, 100.0f);
            EXPECT_EQ(std::memcmp(both.first.data(), young_alone.data(), sizeof(float) * STEPS_IN_SEASON), 0);
            EXPECT_EQ(std::memcmp(both.second.data(), old_alone.data(), sizeof(float) * STEPS_IN_SEASON), 0);
        }
    }
}
