// Fish behaviour and mortality equations against values worked out by hand.
#include "engine/fish_equations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "engine/records.h"
#include "support/fixture_river.h"

namespace {

// Starts from the default equation for the id when find_default_eq returns one, otherwise from a
// zeroed equation, then overwrites the first parameters in the order given; any parameter not
// listed keeps its default value.
equation make_eqn(int id, std::initializer_list<float> values) {
    equation e{};
    if (const equation *d = find_default_eq(id)) e = *d;
    e.id = id;
    int i = 0;
    for (float v : values) e.param[i++].value = v;
    return e;
}

// The six doubles go to compute_migr_eqn in this order, and each case's result must come within
// 1e-5 of want.
struct MigrCase {
    const char *what;
    int id;
    std::initializer_list<float> params;
    double factor, u, v, time, length, w;
    double want;
};

// With id 24 the rate is 2 Bmin - Bmax + factor u + 2 (Bmax - Bmin) / (1 + exp(-Alpha2 t)),
// divided by w. At t 10 that is 2.4 - 17 + 31.6 / 1.3679 = 8.5015, and at t 1000 it is 17; factor
// 2 and u 3 add 6 to the 1.2 at t 0.
TEST(FishEquations, MigrationRate) {
    const MigrCase cases[] = {
        // Bmin 1.2, Bmax 17, Alpha2 0.1: Bmin + B at time 0, towards Bmax + B.
        {"24 at time 0", 24, {1.2f, 17, 0, 0, 0, 0.1f}, 0, 0, 0, 0, 0, 1, 1.2},
        {"24 at time 0 per step", 24, {1.2f, 17, 0, 0, 0, 0.1f}, 0, 0, 0, 0, 0, 2, 0.6},
        {"24 at time 10", 24, {1.2f, 17, 0, 0, 0, 0.1f}, 0, 0, 0, 10, 0, 1, 8.501451},
        {"24 late", 24, {1.2f, 17, 0, 0, 0, 0.1f}, 0, 0, 0, 1000, 0, 1, 17.0},
        {"24 with flow term", 24, {1.2f, 17, 0, 0, 0, 0.1f}, 2, 3, 0, 0, 0, 1, 7.2},
        // 2 - 3 + 6 + 4 * 0.5 + 0.1 * 100
        {"33 with length", 33, {1, 3, 0, 0, 0, 0, 0, 0, 0.1f}, 2, 3, 0, 5, 100, 1, 17.0},
        {"39 constant", 39, {4}, 0, 0, 0, 0, 0, 2, 2.0},
        {"40 flow", 40, {1, 2}, 0, 3, 0, 0, 0, 1, 7.0},
        {"41 factor", 41, {1}, 2, 3, 0, 0, 0, 1, 7.0},
        {"42 length", 42, {1, 0.5f}, 0, 0, 0, 0, 10, 1, 6.0},
        {"43 length and flow", 43, {1, 0.5f, 2}, 0, 3, 0, 0, 10, 1, 12.0},
        {"47 temperature", 47, {1, 2}, 0, 0, 5, 0, 0, 1, 11.0},
        {"48 flow and temperature", 48, {1, 2, 0.5f}, 0, 3, 4, 0, 0, 1, 9.0},
        {"unknown id", 0, {1, 2}, 1, 1, 1, 1, 1, 1, 0.0},
    };
    // The unknown id 0 must give 0 whatever arguments it gets.
    for (const MigrCase &c : cases) {
        equation e = make_eqn(c.id, c.params);
        EXPECT_NEAR(compute_migr_eqn(&e, c.factor, c.u, c.v, c.time, c.length, c.w), c.want, 1e-5)
            << c.what;
    }
}

// The rate with its time term computed apart (so a caller can keep the
// term) equals, bit for bit, the whole expression evaluated in one go.
TEST(FishEquations, MigrationRateFromItsKeptTimeTermIsTheWholeExpression) {
    // Every call in this test passes 0 for the temperature argument.
    struct Case {
        int id;
        std::initializer_list<float> params;
        double factor, u, time, length;
    } cases[] = {
        {24, {1.2f, 17, 0, 0, 0, 0.1f}, 0.3, 7.7, 0.0, 0},
        {24, {1.2f, 17, 0, 0, 0, 0.1f}, 0.37, 3.1e-3, 12.25, 0},
        {24, {1.2f, 17, 0, 0, 0, 0.1f}, 1e9, 1e9, 1e300, 0},
        {24, {0.7f, 0.7f, 0, 0, 0, -3.0f}, -2.5, 4.0, 800.5, 0},
        {24, {5, 1.5f, 0, 0, 0, 1e-7f}, 0.1, 0.2, 1e-3, 0},
        {33, {1, 3, 0, 0, 0, 0, 0, 0.45f, 0.1f}, 2.0 / 3.0, 3.3, 5.5, 140},
        {33, {1.1f, 30, 0, 0, 0, 0, 0, 1e3f, -0.01f}, 0.9, 11.0, 0.5, 99.5},
    };
    // The results are compared with memcmp, not EXPECT_EQ, so that -0.0 against 0.0, or any
    // difference in the last bit, also fails.
    for (const Case &c : cases) {
        const equation e = make_eqn(c.id, c.params);
        auto p = [&](int i) { return static_cast<double>(e.param[i].value); };
        // The time term's rate sits at parameter 5 for id 24 and at parameter 7 for id 33; id 33
        // also adds parameter 8 times the length.
        const double alpha2 = c.id == 24 ? p(5) : p(7);
        for (double w : {1.0, 2.0}) {
            // This expression fixes the order of the floating-point operations, so the engine's
            // three routes below must round exactly as it does; any regrouping would change the
            // low bits.
            double whole = 2.0 * p(0) - p(1) + c.factor * c.u +
                           2.0 * (p(1) - p(0)) / (1.0 + std::exp(-alpha2 * c.time));
            if (c.id == 33) whole += p(8) * c.length;
            whole /= w;
            // The first route computes the time term once and passes it in; the third route binds
            // the length into a per-fish callable that then takes the time term, factor, u, the
            // temperature and w.
            const double kept = compute_migr_eqn_with_time_term(
                &e, migr_time_term(&e, c.time), c.factor, c.u, 0.0, c.length, w);
            EXPECT_EQ(std::memcmp(&kept, &whole, sizeof whole), 0) << c.id << " t=" << c.time;
            const double direct = compute_migr_eqn(&e, c.factor, c.u, 0.0, c.time, c.length, w);
            EXPECT_EQ(std::memcmp(&direct, &whole, sizeof whole), 0) << c.id << " t=" << c.time;
            const double prepared =
                migr_rate_of_fish(&e, c.length)(migr_time_term(&e, c.time), c.factor, c.u, 0.0, w);
            EXPECT_EQ(std::memcmp(&prepared, &whole, sizeof whole), 0) << c.id << " t=" << c.time;
        }
    }
    // Equations without a time term, and every other id, through the
    // prepared rate.
    const equation flat = make_eqn(40, {1, 2});
    // Id 40 has no time term, so the term is 0, and its rate is 1 + 2 x 3 = 7.
    EXPECT_EQ(migr_time_term(&flat, 3.0), 0.0);
    EXPECT_EQ(compute_migr_eqn_with_time_term(&flat, 0.0, 0, 3, 0, 0, 1), 7.0);
    // Each id, the unknown 0 included, gets nine parameters so that every index it reads is set,
    // and the prepared rate must match the direct one bit for bit.
    for (int id : {0, 24, 33, 39, 40, 41, 42, 43, 47, 48}) {
        const equation e = make_eqn(id, {1.25f, 3.5f, 0.75f, 0.3f, 2.2f, 0.15f, 1.1f, 0.4f, 0.05f});
        for (double w : {1.0, 2.0}) {
            const double want = compute_migr_eqn(&e, 0.7, 3.3, 11.5, 4.25, 120.0, w);
            const double got =
                migr_rate_of_fish(&e, 120.0)(migr_time_term(&e, 4.25), 0.7, 3.3, 11.5, w);
            EXPECT_EQ(std::memcmp(&got, &want, sizeof want), 0) << id;
        }
    }
}

// For id 24 the ceiling is parameter 2 and the midpoint day is parameter 4 (6 and day 100, giving
// 3 there); for id 41 they are parameters 1 and 3. Id 39 has no seasonal factor and gives 0.
TEST(FishEquations, SeasonalFactorIsHalfAtTseas) {
    equation e24 = make_eqn(24, {0, 0, 6, 0.3f, 100});
    equation e41 = make_eqn(41, {0, 4, 0.2f, 50});
    equation other = make_eqn(39, {1, 2, 3, 4, 5});
    EXPECT_FLOAT_EQ(mb1factor(&e24, 100), 3.0f);
    EXPECT_FLOAT_EQ(mb1factor(&e41, 50), 2.0f);
    EXPECT_GT(mb1factor(&e24, 300), 5.99f);
    EXPECT_EQ(mb1factor(&other, 50), 0.0f);
}

// With the constant rate 4, a pick of 0 scales it by the mean coefficient (8), 1 by the low one
// (4) and 2 by the high one (12); a pick of 7 gives the same 4 as the low one.
TEST(FishEquations, MigrationCurve) {
    stock st;
    st.migr_var_coef_mean = 2;
    st.migr_var_coef_low = 1;
    st.migr_var_coef_high = 3;
    equation flat = make_eqn(39, {4});
    const struct {
        int which;
        float want;
    } picks[] = {{0, 8}, {1, 4}, {2, 12}, {7, 4}};
    for (const auto &p : picks) EXPECT_FLOAT_EQ(compute_migr_eqn_val(0, &flat, &st, p.which), p.want);
    // Equal low and high: always the mean.
    st.migr_var_coef_low = st.migr_var_coef_high = 3;
    EXPECT_FLOAT_EQ(compute_migr_eqn_val(0, &flat, &st, 1), 8);

    // Id 24: release date p7, river velocity p6.
    equation e = make_eqn(24, {1.2f, 17, 0, 0, 0, 0.1f, 0, 30});
    // Parameter 7 puts the release on day 30, so day 29 comes before the release and gives -1. Day
    // 40 is time 10, which gives the same 8.501451 as the migration-rate case.
    EXPECT_EQ(compute_migr_eqn_val(29, &e, nullptr, 0), -1.0f);
    EXPECT_NEAR(compute_migr_eqn_val(40, &e, nullptr, 0), 8.501451, 1e-4);
    // Swapping Bmin and Bmax makes Bmin exceed Bmax, which gives -1 and exactly one log message.
    equation bad = make_eqn(24, {17, 1.2f, 0, 0, 0, 0.1f, 0, 30});
    LogCapture log;
    EXPECT_EQ(compute_migr_eqn_val(40, &bad, nullptr, 0), -1.0f);
    EXPECT_EQ(log.count("bmin > bmax in migration equation"), 1);
}

// Each temporary equation lives until the end of the whole initializer, so every pointer stays
// valid for its call. All the calls run before any expectation is checked.
TEST(FishEquations, PredatorsAndMortality) {
    const struct {
        const char *what;
        float got;
        double want;
    } cases[] = {
        {"temp response 0", pred_temp_response(&(const equation &)make_eqn(0, {1, 2}), 3), 7.0},
        {"temp response 37", pred_temp_response(&(const equation &)make_eqn(37, {2, 0.1f}), 10), 5.436564},
        {"temp response 38 at T_inf", pred_temp_response(&(const equation &)make_eqn(38, {8, 0.5f, 12}), 12), 4.0},
        {"pred rate", pred_rate(2, 3, 9, &(const equation &)make_eqn(0, {1, 0})), 6.0},
        {"simple mortality 44 defaults at 0", compute_SimpleMort_eqn(0, find_default_eq(44)), 0.182 / 15.07},
        {"simple mortality 49 at 1", compute_SimpleMort_eqn(1, &(const equation &)make_eqn(49, {0.1f, 1})), 0.2340126},
        {"transport merit 45", compute_FLUSHTrans_eqn(2, &(const equation &)make_eqn(45, {2, 0.5f, 4})), 0.1440292},
        {"transport merit 50 at a", compute_FLUSHTrans_eqn(2, &(const equation &)make_eqn(50, {2, 1})), 0.25},
    };
    for (const auto &c : cases) EXPECT_NEAR(c.got, c.want, 1e-5) << c.what;
}

// The model's temperature responses per step: parameters outside the
// range never give a negative predation rate (taken as 0), and the first
// step whose response is not finite is reported, by the cached entry too.
TEST(FishEquations, ModelTemperatureResponsesAreNeverNegative) {
    // Steps below 300 are at 5 degrees and the rest at 40, so step 0 and step 400 see the two
    // temperatures. For example 2 exp(0.1 x 5) = 2 exp(0.5), while exp(5 x 40) overflows a float
    // from step 300 on.
    float temps[STEPS_IN_SEASON];
    for (int i = 0; i < STEPS_IN_SEASON; ++i) temps[i] = i < 300 ? 5.0f : 40.0f;
    const struct {
        const char *what;
        equation eqn;
        float at_0, at_400; // responses at steps 0 and 400
        int bad;            // first step that is not finite, or -1
    } cases[] = {
        {"in range", make_eqn(37, {2, 0.1f}), static_cast<float>(2 * std::exp(0.5)),
         static_cast<float>(2 * std::exp(4.0)), -1},
        {"a below 0", make_eqn(37, {-1000, 0.207f}), 0.0f, 0.0f, -1},
        {"a + b T below 0 when warm", make_eqn(0, {1, -0.1f}), 0.5f, 0.0f, -1},
        {"b 5 overflows when warm", make_eqn(37, {1, 5}), static_cast<float>(std::exp(25.0)),
         INFINITY, 300},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        clear_temp_response_caches();
        // The second round must find the entry the first round stored under the same key and give
        // identical answers.
        for (int round = 0; round < 2; ++round) { // computed, then from the cache
            temp_response_cache *cache = temp_response_cache_for(&temps, temps);
            // Starting bad at -2 shows that temp_response_vec always writes it, with -1 when every
            // step is finite.
            int bad = -2;
            const float *r = temp_response_vec(cache, &c.eqn, &bad);
            EXPECT_EQ(bad, c.bad) << round;
            EXPECT_FLOAT_EQ(r[0], c.at_0);
            if (std::isinf(c.at_400))
                EXPECT_TRUE(std::isinf(r[400]));
            else
                EXPECT_FLOAT_EQ(r[400], c.at_400);
            for (int i = 0; i < STEPS_IN_SEASON; ++i) ASSERT_FALSE(r[i] < 0.0f) << i;
            EXPECT_EQ(first_nonfinite_step(r, 0), c.bad);
        }
    }
    // Emptied again so that no cached entry outlives this test.
    clear_temp_response_caches();
}

TEST(FishEquationsDeathTest, UnknownTemperatureResponseIsFatal) {
    // Id 21 is not a temperature response, so the process must exit with code 1 and that message.
    equation e = make_eqn(21, {1, 2, 3, 4});
    EXPECT_EXIT(pred_temp_response(&e, 10), ::testing::ExitedWithCode(1), "bad pred temp response eqn");
}

// Midpoint integral of the depth density over [0, top].
double integrate_fdens(double dmode, double dbot, double depth, double top) {
    // With 20,000 midpoints the quadrature error stays well inside the 1e-4 tolerance.
    const int n = 20000;
    const double h = top / n;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += compute_fdens((i + 0.5) * h, dmode, dbot, depth);
    return sum * h;
}

TEST(FishEquations, DepthDensityIntegratesToOne) {
    const struct {
        double dmode, dbot, depth;
    } cases[] = {{39, 100, 100}, {39, 100, 50}, {39, 100, 30}, {39, 100, 150}};
    for (const auto &c : cases) {
        EXPECT_NEAR(integrate_fdens(c.dmode, c.dbot, c.depth, std::fmin(c.depth, c.dbot)), 1.0, 1e-4)
            << "depth " << c.depth;
        EXPECT_EQ(compute_fdens(std::fmin(c.depth, c.dbot) + 0.5, c.dmode, c.dbot, c.depth), 0.0);
        EXPECT_EQ(compute_fdens(-0.5, c.dmode, c.dbot, c.depth), 0.0);
    }
    // Peak of the uncut triangle: 2 / Dbot, shown in percent.
    equation e = make_eqn(27, {39, 100, 100});
    // 2 / 100 = 0.02 per unit of depth, which is 2 when shown in percent.
    EXPECT_NEAR(compute_fdens_eqn(39, &e), 2.0, 1e-5);
    // A mode of 60 below a bottom of 50 gives -1. The log text must match the message exactly as
    // the engine spells it.
    equation bad = make_eqn(27, {60, 50, 100});
    LogCapture log;
    EXPECT_EQ(compute_fdens_eqn(10, &bad), -1.0f);
    EXPECT_EQ(log.count("bad population density eqn paramater values"), 1);
}

}  // namespace
