// Reach passage: arrival vectors against the exact first-passage
// distribution, the travel-time grid look-up, and the reach model on
// hand-filled reaches.
#include "engine/reach_passage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <memory>
#include <vector>

namespace {

// Inverse Gaussian CDF with mean m and shape lambda = s^2, evaluated
// directly: Phi(q) + exp(2 lambda / m) * Phi(-r), the second term in
// log space so it neither overflows nor loses its small factor.
double exact_first_passage(double h, double m, double s) {
    const double q = s * (h - m) / (m * std::sqrt(h));
    const double r = s * (h + m) / (m * std::sqrt(h));
    const double first = 0.5 * std::erfc(-q / std::sqrt(2.0));
    const double tail = 0.5 * std::erfc(r / std::sqrt(2.0));
    const double second = tail > 0 ? std::exp(2.0 * s * s / m + std::log(tail)) : 0.0;
    return first + second;
}

struct ArrivalCase {
    double mean;
    double spread;
};

class ArrivalTest : public ::testing::TestWithParam<ArrivalCase> {};

TEST_P(ArrivalTest, MatchesExactFirstPassageDistribution) {
    const auto [m, s] = GetParam();
    std::unique_ptr<double[]> v(arrival(m, s, 732));
    ASSERT_NE(v, nullptr);
    const int n = static_cast<int>(v[0]);
    ASSERT_GE(n, 3);
    // The closed-form tail uses a polynomial of error below 7.5e-8 on the
    // normal tail, which the exponential factor can raise to a few 1e-4.
    for (int h = 1; h < n - 1; ++h)
        EXPECT_NEAR(v[h], exact_first_passage(h, m, s), 5e-4) << "h=" << h;
}

TEST_P(ArrivalTest, ShapeStopsAtFirstValueAbove0999AndEndsWithOne) {
    const auto [m, s] = GetParam();
    std::unique_ptr<double[]> v(arrival(m, s, 732));
    ASSERT_NE(v, nullptr);
    const int n = static_cast<int>(v[0]);
    EXPECT_EQ(v[n - 1], 1.0);
    const int last = n - 2; // last computed F
    ASSERT_GE(last, 1);
    if (last < 732) {
        EXPECT_GE(v[last], 0.999);
    }
    for (int h = 1; h < last; ++h) {
        EXPECT_LT(v[h], 0.999) << "h=" << h;
        EXPECT_LE(v[h], v[h + 1] + 1e-12) << "not cumulative at h=" << h;
    }
}

INSTANTIATE_TEST_SUITE_P(MeanSpreadPairs, ArrivalTest,
                         ::testing::Values(ArrivalCase{0.5, 0.5}, ArrivalCase{3, 1},
                                           ArrivalCase{10, 3}, ArrivalCase{40, 5},
                                           ArrivalCase{100, 8}, ArrivalCase{20, 12},
                                           ArrivalCase{7, 0.3}));

TEST(ArrivalShape, StopsAtMaxWhenArrivalIsSlow) {
    std::unique_ptr<double[]> v(arrival(500, 2, 20));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v[0], 22); // 20 values, element 0 and the final 1.0
    EXPECT_LT(v[20], 0.999);
    EXPECT_EQ(v[21], 1.0);
}

// The travel-time grid: 33 points per parameter on six bins.
std::vector<bin> travel_grid() {
    std::vector<bin> b = {{0, 1, 0.25, 0}, {0, 5, 0.5, 0},  {0, 10, 1, 0},  {0, 20, 2, 0},
                          {0, 50, 5, 0},   {0, 100, 10, 0}, {0, 0, 0, 0}};
    EXPECT_EQ(init_bins_from_ub(b.data(), 0), 0);
    return b;
}

TEST(TravelGrid, NearestSlot) {
    const auto b = travel_grid();
    struct {
        double x;
        int slot;
    } cases[] = {
        {0.0, 0},  {0.3, 0},    {0.375, 1}, {1.0, 3},   {1.1, 3},   {1.3, 4},
        {4.9, 11}, {10.0, 16},  {99, 32},   {100, 32},  {100.5, 33}, {150, 33},
        {-0.1, -1},
    };
    for (const auto &c : cases) EXPECT_EQ(find_slot(b.data(), c.x), c.slot) << "x=" << c.x;
}

TEST(TravelGrid, InvalidBinListsAreRefused) {
    std::vector<bin> zero_step = {{0, 1, 0, 0}, {0, 2, 1, 0}, {0, 0, 0, 0}};
    EXPECT_EQ(init_bins_from_ub(zero_step.data(), 0), -1);
    std::vector<bin> not_whole = {{0, 1, 0.3, 0}, {0, 0, 0, 0}};
    EXPECT_EQ(init_bins_from_ub(not_whole.data(), 0), -1);
    std::vector<bin> backwards = {{0, 2, 1, 0}, {0, 1, 0.5, 0}, {0, 0, 0, 0}};
    EXPECT_EQ(init_bins_from_ub(backwards.data(), 0), -1);
    std::vector<bin> empty = {{0, 0, 0, 0}};
    EXPECT_EQ(find_slot(empty.data(), 1.0), -1);
}

TEST(TravelTable, LooksUpNearestGridPointOrComputesOffGrid) {
    vector_table *t = init_travel_table();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->n1, 33);
    EXPECT_EQ(t->n2, 33);
    int status = -7;
    struct {
        double x, y;    // asked
        double gx, gy;  // grid point expected
    } on_grid[] = {{0.3, 2.0, 0.25, 2.0}, {0.375, 2.0, 0.5, 2.0}, {12.9, 7.2, 12.0, 7.0}};
    for (const auto &c : on_grid) {
        const double *v = get_vector(t, c.x, c.y, &status);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(status, 0);
        std::unique_ptr<double[]> want(tvec_create(c.gx, c.gy));
        ASSERT_EQ(v[0], want[0]) << c.x << "," << c.y;
        for (int i = 1; i < static_cast<int>(want[0]); ++i) EXPECT_EQ(v[i], want[i]);
    }
    // 150 steps is above the grid: computed for exactly (150, 3).
    const double *off = get_vector(t, 150, 3, &status);
    ASSERT_NE(off, nullptr);
    std::unique_ptr<double[]> want(tvec_create(150, 3));
    ASSERT_EQ(off[0], want[0]);
    for (int i = 1; i < static_cast<int>(want[0]); ++i) EXPECT_EQ(off[i], want[i]);
    EXPECT_EQ(t->free_count, 1);

    for (auto [x, y] : {std::pair{-1.0, 2.0}, std::pair{2.0, -1.0}}) {
        status = 0;
        EXPECT_EQ(get_vector(t, x, y, &status), nullptr);
        EXPECT_EQ(status, 1);
    }
    destroy_travel_table();
}

// The column-ordered records the passage reads hold, for every grid
// point, that point's vector, its element count and the index where its
// arrival terms stop (the first element of 1 or more, else the last).
TEST(TravelTable, ColumnRecordsMatchTheirVectors) {
    vector_table *t = init_travel_table();
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->by_column, nullptr);
    for (int a = 0; a < t->n1; ++a)
        for (int b = 0; b < t->n2; ++b) {
            const vector_table::grid_vector &g = t->by_column[b * t->n1 + a];
            const double *v = t->vectors[a][b];
            EXPECT_EQ(g.v, v) << a << "," << b;
            EXPECT_EQ(g.count, static_cast<int>(v[0]));
            int full = g.count - 1;
            for (int m = 1; m < g.count - 1; ++m)
                if (v[m] >= 1.0) {
                    full = m;
                    break;
                }
            EXPECT_EQ(g.full, full) << a << "," << b;
        }
    destroy_travel_table();
}

TEST(TravelTable, FullFreeListIsEmptiedNotGrown) {
    vector_table *t = init_travel_table();
    ASSERT_NE(t, nullptr);
    int status = 0;
    for (int i = 0; i < 1000; ++i) ASSERT_NE(get_vector(t, 101 + i * 0.01, 1, &status), nullptr);
    EXPECT_EQ(t->free_count, 1000);
    ASSERT_NE(get_vector(t, 200, 1, &status), nullptr);
    EXPECT_EQ(t->free_count, 1);
    destroy_travel_table();
}

} // namespace

// ---------------------------------------------------------------------
// The reach model on a hand-filled river: an upper reach (the release
// site, 10 miles up it) above the mouth reach (10 miles long).

#include <regex>

#include "engine/fish_equations.h"
#include "engine/heap.h"
#include "engine/log.h"
#include "engine/records.h"
#include "support/log_capture.h"

namespace {

class ReachRig : public ::testing::Test {
protected:
    river_segment *mouth = nullptr;
    river_segment *upper = nullptr;
    rel_site *site = nullptr;
    release *rls = nullptr;

    void SetUp() override {
        destroy_river_records();
        heap_init(PASSAGE_BLOCK_SIZE, 64);
        mouth = new_river_segment(REACH_SEG);
        upper = new_river_segment(REACH_SEG);
        mouth->seg_name = "Mouth";
        upper->seg_name = "Upper";
        mouth->up = upper;
        upper->down = mouth;
        num_specs = 1;
        spec_names = {"Chinook 1"};
        allocate_species();
        for (river_segment *s : {mouth, upper}) {
            allocate_reach_species(s);
            s->reach->length = 10.0f;
            s->reach->pred_mean.assign(1, 2000.0f);
            for (int i = 0; i < STEPS_IN_SEASON; ++i) {
                s->reach->velocity[i] = 4.0f;
                s->reach->water_temp[i] = 10.0f;
                s->reach->reach_volume[i] = 1000.0f;
            }
        }
        species &sp = specs[0];
        sp.stock.migration_eqn = *find_default_eq(39);
        set_constant_rate(10.0); // miles per day: 5 per step, 2 steps for 10 miles
        sp.stock.v_var = 0.0f;
        sp.stock.pred_temp_response_eqn = *find_default_eq(0);
        site = new_release_site("Upper Site");
        site->seg = upper;
        site->rivermile = 10.0f;
        rls = construct_release();
        rls->start_date = 100;
        rls->smolt_onset = rls->smolt_finish = 90;
        rls->number[0] = 0.0f;
        rls->migr_draw = 1.0f;
        activate_release(rls);
        mortality_type = mortality_switches{};
        current->runtime_settings = RT_SUPPRESS_VARIANCE;
        clear_log_surv_by_age();
    }
    void TearDown() override {
        mortality_type = mortality_switches{};
        current->runtime_settings = 0;
        clear_log_surv_by_age();
        destroy_river_records();
    }

    void set_constant_rate(double miles_per_day) {
        specs[0].stock.migration_eqn.param[0].value = static_cast<float>(miles_per_day);
    }
    // One game over both reaches, upstream first.
    void game(int g = 0) {
        ASSERT_EQ(clear_seg_data(rls, g), 1);
        ASSERT_EQ(reach_model(upper, g), 0);
        ASSERT_EQ(reach_model(mouth, g), 0);
    }
    rls_seg_data &at(river_segment *s, int g = 0) {
        rls_seg *e = rls->path;
        while (e->seg != s) e = e->next;
        return *e->game_data[g];
    }
    static float sum(const float *v) {
        float t = 0;
        for (int i = 0; i < STEPS_IN_SEASON; ++i) t += v[i];
        return t;
    }
};

TEST_F(ReachRig, WithoutSpreadFishExitAtEntryPlusOnePlusTravelTime) {
    rls->number[0] = 1000.0f;
    rls->number[5] = 500.0f;
    mouth->output_flags = OUTPUT_PASSAGE;
    game();
    // 10 miles at 5 miles per step: tt = 2, exit step j + 3 at each reach.
    const float *p = at(upper).passage;
    EXPECT_EQ(p[3], 1000.0f);
    EXPECT_EQ(p[8], 500.0f);
    EXPECT_EQ(sum(p), 1500.0f);
    const float *q = at(mouth).passage;
    EXPECT_EQ(q[6], 1000.0f);
    EXPECT_EQ(q[11], 500.0f);
    EXPECT_EQ(at(mouth).censored, 0.0f);
    // The mouth reach keeps a copy of its input.
    ASSERT_TRUE(at(mouth).entering);
    EXPECT_EQ(at(mouth).entering[3], 1000.0f);
}

// A migration rate below 0 is said once per release and reach (not once
// per step), naming the release, the reach, the days the fish entered and
// the lowest rate; the fish of those steps travel at the speed the words
// give. Equation 40, B0 + Bflow * u with u twice the velocity, Bflow 0.25:
// -1 mi/day at velocity 4, -2 at velocity 2. Without spread, the fish of
// entry step j leave at step j + 1 + the whole steps of 10 miles at the
// speed said.
TEST_F(ReachRig, ANegativeMigrationRateIsSaidOncePerReachWithTheSpeedTheFishTake) {
    struct {
        const char *name;
        std::vector<int> steps;  // entry steps at the site with 1000 fish each
        int slow_step;           // a step of velocity 2, or -1
        float draw;
        const char *upper_said;  // its words up to ": the fish entering then travel at"
    } cases[] = {
        {"one step", {0}, -1, 1.0f,
         "negative migration rate for release Upper Site (Chinook 1, Generic, day 100) in Upper on day 100, "
         "-1.00 mi/day"},
        {"three days, the lowest rate at a slower velocity, half the draw", {0, 1, 2, 5}, 5, 0.5f,
         "negative migration rate for release Upper Site (Chinook 1, Generic, day 100) in Upper on 3 days of the "
         "season (first day 100, last 102), the lowest -2.00 mi/day"},
    };
    specs[0].name = "Chinook 1";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        specs[0].stock.migration_eqn = *find_default_eq(40);
        specs[0].stock.migration_eqn.param[0].value = -3.0f; // B0
        specs[0].stock.migration_eqn.param[1].value = 0.25f; // Bflow
        std::fill(std::begin(rls->number), std::end(rls->number), 0.0f);
        for (int j : c.steps) rls->number[j] = 1000.0f;
        for (river_segment *s : {upper, mouth})
            for (int i = 0; i < STEPS_IN_SEASON; ++i) s->reach->velocity[i] = 4.0f;
        if (c.slow_step >= 0) upper->reach->velocity[200 + c.slow_step] = 2.0f;
        rls->migr_draw = c.draw;
        LogCapture log;
        game();
        std::vector<LogCapture::Entry> negative;
        for (const LogCapture::Entry &e : log.entries())
            if (e.text.find("negative migration rate") != std::string::npos) negative.push_back(e);
        ASSERT_EQ(negative.size(), 2u) << log.text();
        EXPECT_EQ(negative[0].level, L_WARNING);
        const std::string said = negative[0].text;
        EXPECT_EQ(said.rfind("Warning: " + std::string(c.upper_said) + ": the fish entering then travel at ", 0), 0u)
            << said;
        std::smatch speed;
        ASSERT_TRUE(std::regex_search(said, speed, std::regex("then travel at ([0-9.]+) mi/day\n$"))) << said;
        // Miles per half-day step, and the whole steps of the reach's 10 miles.
        const int steps = static_cast<int>(10.0 / (std::stod(speed[1]) / 2.0));
        float left = 0.0f;
        for (int j : c.steps) {
            EXPECT_EQ(at(upper).passage[j + 1 + steps], 1000.0f) << "entered at step " << j;
            left += 1000.0f;
        }
        EXPECT_EQ(sum(at(upper).passage), left);
        // The mouth's fish entered on the days they left the upper reach.
        EXPECT_NE(negative[1].text.find(" in Mouth on "), std::string::npos) << log.text();
        EXPECT_NE(negative[1].text.find(c.steps.size() == 1 ? "on day 150," : "(first day 150, last 153)"),
                  std::string::npos)
            << log.text();
    }
}

TEST_F(ReachRig, FishAreConservedWithMortalityOff) {
    struct {
        int start_date;
        float v_var;
        double rate;
    } cases[] = {{100, 0, 10}, {100, 100, 10}, {100, 400, 3}, {350, 100, 1.5}, {361, 0, 2},
                 {300, 50, 0.4}};
    for (const auto &c : cases) {
        rls->start_date = c.start_date;
        rls->smolt_onset = rls->smolt_finish = c.start_date;
        specs[0].stock.v_var = c.v_var;
        set_constant_rate(c.rate);
        std::fill(std::begin(rls->number), std::end(rls->number), 0.0f);
        rls->number[0] = 1000.0f;
        rls->number[3] = 250.0f;
        rls->number[9] = 40.0f;
        game();
        const float in = 1290.0f;
        const float out_upper = sum(at(upper).passage) + at(upper).censored;
        EXPECT_NEAR(out_upper, in, in * 1e-5) << c.start_date << " " << c.v_var << " " << c.rate;
        const float out_mouth = sum(at(mouth).passage) + at(mouth).censored + at(upper).censored;
        EXPECT_NEAR(out_mouth, in, in * 1e-5) << c.start_date << " " << c.v_var << " " << c.rate;
    }
}

TEST_F(ReachRig, TravelWindowFitsTheTravelTimeAndSlidesOverEmptySteps) {
    // Rate = the window's mean velocity (miles per step). From the release
    // step on the velocities are 5 6 7 1 2 3 4 5 6 7 1 2 3 4 5 ...
    specs[0].stock.migration_eqn = *find_default_eq(40);
    specs[0].stock.migration_eqn.param[0].value = 0.0f; // B0
    specs[0].stock.migration_eqn.param[1].value = 1.0f; // Bflow
    for (int i = 0; i < STEPS_IN_SEASON; ++i) upper->reach->velocity[i] = 1.0f + (i % 7);
    // Step 0: window 5 gives tt 2; grown to 5 6 it gives 1.8: exit 0+1+1.
    // Step 10: window 1 2 3 4 gives tt 4: exit 10+1+4, whether or not the
    // window was last fitted at step 0.
    struct {
        std::vector<int> steps;
        std::vector<int> exits;
    } cases[] = {{{10}, {15}}, {{0}, {2}}, {{0, 10}, {2, 15}}};
    for (const auto &c : cases) {
        std::fill(std::begin(rls->number), std::end(rls->number), 0.0f);
        for (int k : c.steps) rls->number[k] = 100.0f;
        game();
        for (int k : c.exits) EXPECT_EQ(at(upper).passage[k], 100.0f) << k;
        EXPECT_EQ(sum(at(upper).passage), 100.0f * c.exits.size());
    }
}

TEST_F(ReachRig, LateFishAreStillInTheReachAtSeasonEnd) {
    // Day 364: L = 4 steps. Fish of step 0 exit in step 3; those of step 1
    // would exit in step 4 and stay; those of the last step stay too.
    rls->start_date = 364;
    rls->smolt_onset = rls->smolt_finish = 364;
    rls->number[0] = 100.0f;
    rls->number[1] = 10.0f;
    rls->number[3] = 1.0f;
    game();
    EXPECT_EQ(at(upper).passage[3], 100.0f);
    EXPECT_EQ(at(upper).censored, 11.0f);
}

TEST_F(ReachRig, ZeroMigrationRateMeansNoArrival) {
    set_constant_rate(0.0);
    rls->number[0] = 1000.0f;
    specs[0].stock.v_var = 100.0f;
    game();
    EXPECT_EQ(sum(at(upper).passage), 0.0f);
    EXPECT_EQ(at(upper).censored, 1000.0f);
}

TEST_F(ReachRig, ReleasedNumbersUnchangedAfterTwoGames) {
    rls->smolt_onset = 100;
    rls->smolt_finish = 104; // a hold-back that works on the input
    specs[0].stock.v_var = 100.0f;
    rls->number[0] = 1000.0f;
    rls->number[2] = 300.0f;
    std::vector<float> before(rls->number, rls->number + STEPS_IN_SEASON);
    game(0);
    std::vector<float> first(at(mouth, 0).passage, at(mouth, 0).passage + STEPS_IN_SEASON);
    game(0);
    EXPECT_EQ(std::vector<float>(rls->number, rls->number + STEPS_IN_SEASON), before);
    EXPECT_EQ(std::vector<float>(at(mouth, 0).passage, at(mouth, 0).passage + STEPS_IN_SEASON),
              first);
}

TEST_F(ReachRig, SmoltHoldBackCarriesFishToTheSmoltDate) {
    // Onset and finish five days after the start: the fish of steps 0..8
    // are carried, one step of survival at a time, into step 9.
    rls->smolt_onset = rls->smolt_finish = 105;
    for (int j = 0; j < 9; ++j) rls->number[j] = 100.0f * (j + 1);
    std::vector<double> step_surv(STEPS_IN_SEASON, 0.9);
    set_log_surv_by_age(0, step_surv.data());
    mortality_type.simple_mort = 1;
    game();
    double at9 = 0;
    for (int j = 0; j < 9; ++j) at9 += 100.0 * (j + 1) * std::pow(0.9, 9 - j);
    // Reference step 9 (the median of the held-back fish); travel 9 -> 12.
    EXPECT_NEAR(at(upper).passage[12], at9 * std::pow(0.9, 3), 1e-2);
    EXPECT_EQ(sum(at(upper).passage), at(upper).passage[12]);
    EXPECT_FLOAT_EQ(rls->age_ref_day, 104.5f);
}

TEST_F(ReachRig, PredationHazardSurvivalPerStep) {
    // Rate per step p = 0.01 * 100 * 1e-5 * 2000 * 10 = 0.2: survival over
    // the three steps from entry to exit is exp(-0.5 * 0.2 * 3).
    mortality_type.predation = 1;
    specs[0].reach_pred_coef_mean = specs[0].reach_pred_coef_low =
        specs[0].reach_pred_coef_high = 100.0f;
    specs[0].stock.pred_temp_response_eqn.param[0].value = 10.0f;
    specs[0].stock.pred_temp_response_eqn.param[1].value = 0.0f;
    rls->number[0] = 1000.0f;
    game();
    EXPECT_NEAR(at(upper).passage[3], 1000.0 * std::exp(-0.3), 1e-3);
    EXPECT_NEAR(at(mouth).passage[6], 1000.0 * std::exp(-0.6), 1e-3);
}

TEST_F(ReachRig, OverwhelmingMortalityStaysFinite) {
    struct {
        const char *name;
        bool simple;
        float coef;
    } cases[] = {{"predation", false, 1e9f}, {"simple", true, 0}};
    for (const auto &c : cases) {
        mortality_type = mortality_switches{};
        if (c.simple) {
            // Cumulative survival far below the smallest float.
            std::vector<double> step_surv(STEPS_IN_SEASON, 1e-30);
            set_log_surv_by_age(0, step_surv.data());
            mortality_type.simple_mort = 1;
        } else {
            mortality_type.predation = 1;
            specs[0].reach_pred_coef_mean = specs[0].reach_pred_coef_low =
                specs[0].reach_pred_coef_high = c.coef;
            specs[0].stock.pred_temp_response_eqn.param[0].value = 1.0f;
        }
        specs[0].stock.v_var = 100.0f;
        rls->number[0] = 1000.0f;
        rls->number[400] = 1000.0f;
        game();
        for (river_segment *s : {upper, mouth}) {
            EXPECT_TRUE(std::isfinite(at(s).censored)) << c.name;
            for (int i = 0; i < STEPS_IN_SEASON; ++i)
                ASSERT_TRUE(std::isfinite(at(s).passage[i])) << c.name << " step " << i;
            EXPECT_LE(sum(at(s).passage) + at(s).censored, 2000.0f) << c.name;
        }
    }
}

// The survival factors and migration time terms the reach model keeps
// from game to game follow every change of their inputs: after each
// change, a game on the kept values gives, bit for bit, what a game on
// nothing kept gives. The changes apply one after another.
TEST_F(ReachRig, KeptValuesFollowEachChangeOfTheirInputs) {
    mortality_type.predation = 1;
    specs[0].reach_pred_coef_mean = specs[0].reach_pred_coef_low =
        specs[0].reach_pred_coef_high = 100.0f;
    equation &resp = specs[0].stock.pred_temp_response_eqn;
    resp.param[0].value = 10.0f;
    resp.param[1].value = 0.5f;
    equation &migr = specs[0].stock.migration_eqn;
    migr = *find_default_eq(24);
    migr.param[0].value = 1.5f; // Bmin, miles per day
    migr.param[1].value = 9.0f; // Bmax
    migr.param[5].value = 0.2f; // Alpha2
    specs[0].stock.v_var = 100.0f;
    for (int j = 0; j < 40; ++j) rls->number[j] = 100.0f + 7.0f * j;
    for (int i = 0; i < STEPS_IN_SEASON; ++i) upper->reach->water_temp[i] = 8.0f + 0.01f * i;

    struct Change {
        const char *name;
        std::function<void()> apply;
    } changes[] = {
        {"nothing", [] {}},
        {"slower migration draw", [&] { rls->migr_draw = 0.45f; }},
        {"faster migration draw", [&] { rls->migr_draw = 1.7f; }},
        {"predation coefficient",
         [&] {
             specs[0].reach_pred_coef_mean = specs[0].reach_pred_coef_low =
                 specs[0].reach_pred_coef_high = 130.0f;
         }},
        {"predator density", [&] { upper->reach->pred_mean[0] = 2500.0f; }},
        {"temperature response", [&] { resp.param[1].value = 0.25f; }},
        {"one step's temperature", [&] { upper->reach->water_temp[215] = 17.0f; }},
        {"density by volume",
         [&] {
             current->runtime_settings |= RT_PRED_DENSITY_BY_VOLUME;
             for (river_segment *s : {upper, mouth}) {
                 s->reach->volume = 1000.0f;
                 s->reach->pred_dist = 0.5f;
             }
             mouth->reach->reach_volume[230] = 400.0f;
         }},
        {"Bmax", [&] { migr.param[1].value = 11.0f; }},
        {"Alpha2", [&] { migr.param[5].value = 0.05f; }},
        {"migration equation", [&] { migr.id = 33; }},
        {"release timing", [&] { std::rotate(rls->number, rls->number + 5, rls->number + 60); }},
        {"start date",
         [&] {
             rls->start_date = 104;
             rls->smolt_onset = rls->smolt_finish = 104;
         }},
        {"late start date",
         [&] {
             rls->start_date = 330;
             rls->smolt_onset = rls->smolt_finish = 330;
         }},
    };
    auto outcome = [&] {
        std::vector<float> v;
        for (river_segment *s : {upper, mouth}) {
            v.insert(v.end(), at(s).passage, at(s).passage + STEPS_IN_SEASON);
            v.push_back(at(s).censored);
        }
        return v;
    };
    auto same_bits = [](const std::vector<float> &a, const std::vector<float> &b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
    };
    clear_reach_memory();
    game();
    std::vector<float> before = outcome();
    for (const Change &c : changes) {
        c.apply();
        game(); // on the values kept from the game before the change
        const std::vector<float> kept = outcome();
        game(); // and again, on values kept from a game after it
        const std::vector<float> kept_again = outcome();
        clear_reach_memory();
        game();
        const std::vector<float> fresh = outcome();
        EXPECT_TRUE(same_bits(kept, fresh)) << c.name;
        EXPECT_TRUE(same_bits(kept_again, fresh)) << c.name;
        if (std::string(c.name) != "nothing") {
            EXPECT_FALSE(same_bits(before, fresh)) << c.name;
        }
        before = fresh;
    }
}

// Releases whose hazard in a reach is the same share its summing and its
// kept survival factors in a game; each release still passes exactly as
// it does alone.
TEST_F(ReachRig, ReleasesSharingAHazardPassAsEachAlone) {
    mortality_type.predation = 1;
    specs[0].reach_pred_coef_mean = specs[0].reach_pred_coef_low =
        specs[0].reach_pred_coef_high = 100.0f;
    specs[0].stock.pred_temp_response_eqn.param[0].value = 10.0f;
    specs[0].stock.pred_temp_response_eqn.param[1].value = 0.5f;
    specs[0].stock.v_var = 100.0f;
    for (int j = 0; j < 30; ++j) rls->number[j] = 100.0f + 7.0f * j;
    for (river_segment *s : {upper, mouth})
        for (int i = 0; i < STEPS_IN_SEASON; ++i) s->reach->water_temp[i] = 8.0f + 0.01f * i;
    release *other = construct_release();
    other->site = site;
    other->species = rls->species;
    other->migr_draw = 0.8f;
    for (int j = 5; j < 40; ++j) other->number[j] = 50.0f + j;
    activate_release(other);

    auto outcome = [&](release *r) {
        std::vector<float> v;
        for (rls_seg *e = r->path; e; e = e->next) {
            const rls_seg_data &d = *e->game_data[0];
            v.insert(v.end(), d.passage, d.passage + STEPS_IN_SEASON);
            v.push_back(d.censored);
        }
        return v;
    };
    auto play = [&] {
        for (release *r : {rls, other}) ASSERT_EQ(clear_seg_data(r, 0), 1);
        ASSERT_EQ(reach_model(upper, 0), 0);
        ASSERT_EQ(reach_model(mouth, 0), 0);
    };
    // A release is left out of a game by a start after the season.
    auto alone = [&](release *r, release *left_out) {
        const int start = left_out->start_date;
        left_out->start_date = DAYS_IN_SEASON;
        clear_reach_memory();
        play();
        left_out->start_date = start;
        return outcome(r);
    };
    struct {
        const char *name;
        int other_start;
    } cases[] = {{"same start", 100}, {"other start", 101}};
    for (const auto &c : cases) {
        other->start_date = other->smolt_onset = other->smolt_finish = c.other_start;
        const std::vector<float> first_alone = alone(rls, other);
        const std::vector<float> other_alone = alone(other, rls);
        for (int g = 0; g < 2; ++g) { // nothing kept, then kept from the game before
            if (g == 0) clear_reach_memory();
            play();
            EXPECT_EQ(outcome(rls), first_alone) << c.name << " game " << g;
            EXPECT_EQ(outcome(other), other_alone) << c.name << " game " << g;
        }
    }
}

// The reach model's fast paths (kept survival factors, shared hazards,
// the written-out table look-up, arrival terms two at a time up to the
// first full arrival) against do_seg_new with nothing kept, which gives
// every term its own exponential: bit for bit, over cases that reuse what
// the cases before them kept.
TEST_F(ReachRig, FastPathsGiveWhatThePlainPassageGives) {
    mortality_type.predation = 1;
    species &sp = specs[0];
    sp.reach_pred_coef_mean = sp.reach_pred_coef_low = sp.reach_pred_coef_high = 100.0f;
    equation &resp = sp.stock.pred_temp_response_eqn;
    resp.param[0].value = 10.0f;
    resp.param[1].value = 0.5f;
    equation &migr = sp.stock.migration_eqn;
    migr = *find_default_eq(24);
    migr.param[0].value = 1.5f;
    migr.param[1].value = 9.0f;
    migr.param[5].value = 0.2f;
    for (river_segment *s : {upper, mouth})
        for (int i = 0; i < STEPS_IN_SEASON; ++i) {
            s->reach->water_temp[i] = 8.0f + 0.01f * i;
            s->reach->velocity[i] = 3.0f + 0.25f * (i % 9);
        }
    for (int j = 0; j < 45; ++j) rls->number[j] = 90.0f + 13.0f * (j % 7);
    struct {
        float v_var;
        float draw;
        int start_date;
    } cases[] = {{100, 1.0f, 100}, {100, 0.37f, 100}, {400, 2.5f, 100}, {100, 1.0f, 100},
                 {25, 0.8f, 300},  {9, 0.5f, 355},    {100, 1.3f, 362}};
    for (const auto &c : cases) {
        sp.stock.v_var = c.v_var;
        rls->migr_draw = c.draw;
        rls->start_date = rls->smolt_onset = rls->smolt_finish = c.start_date;
        game();
        const int start = 2 * c.start_date;
        const int L = std::min(STEPS_IN_SEASON, 2 * (DAYS_IN_SEASON - c.start_date));
        std::vector<float> input(rls->number, rls->number + STEPS_IN_SEASON);
        for (river_segment *s : {upper, mouth}) {
            const reach_part &rp = *s->reach;
            const double coef = 0.01 * sp.reach_pred_coef_mean * 0.00001;
            std::vector<float> pred(STEPS_IN_SEASON);
            for (int i = start; i < STEPS_IN_SEASON; ++i)
                pred[i] = pred_rate_of(coef, rp.pred_mean[0] * 1.0f,
                                       pred_temp_response(&resp, rp.water_temp[i]));
            std::vector<float> in = input, out(STEPS_IN_SEASON, 0.0f);
            const bool here = s == upper;
            const float censored = do_seg_new(
                in.data(), out.data(), here ? site->rivermile : rp.length, rp.velocity + start,
                rp.water_temp + start, nullptr, pred.data() + start, rls->migr_draw, &migr,
                sp.stock.migration_factor + start, sp.stock.v_var, L, start, 2 * rls->smolt_onset,
                2 * rls->smolt_finish, rls->length, here, rls);
            EXPECT_EQ(std::memcmp(out.data(), at(s).passage, sizeof(float) * STEPS_IN_SEASON), 0)
                << s->seg_name << " v_var " << c.v_var << " draw " << c.draw;
            // The site also holds the fish let go after the season.
            const float expected = (here ? fish_after_season(rls) : 0.0f) + censored;
            EXPECT_EQ(std::memcmp(&expected, &at(s).censored, sizeof expected), 0) << s->seg_name;
            input.assign(at(s).passage, at(s).passage + STEPS_IN_SEASON);
        }
    }
}

TEST(SimpleMortality, RatiosOfTinySurvivalsStayExact) {
    destroy_river_records();
    num_specs = 1;
    spec_names = {"Chinook 1"};
    allocate_species();
    release r;
    r.species = &specs[0];
    std::vector<double> step_surv(STEPS_IN_SEASON, 1e-30);
    step_surv[700] = 0.0; // a step nobody survives
    set_log_surv_by_age(0, step_surv.data());
    EXPECT_NEAR(do_simple_mort(&r, 0, 600, 601) / 1e-30, 1.0, 1e-9);
    EXPECT_NEAR(do_simple_mort(&r, 0, 600, 603) / 1e-90, 1.0, 1e-9);
    EXPECT_EQ(do_simple_mort(&r, 0, 650, 650), 1.0);
    EXPECT_EQ(do_simple_mort(&r, 0, 699, 700), 0.0);
    EXPECT_NEAR(do_simple_mort(&r, 0, 700, 701) / 1e-30, 1.0, 1e-6);
    // Ages beyond the season are read as the last step, never past it.
    EXPECT_EQ(do_simple_mort(&r, -300, 500, 600), 1.0);
    clear_log_surv_by_age();
    destroy_river_records();
}

} // namespace
