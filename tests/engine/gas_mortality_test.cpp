// Gas bubble mortality: the exponential table and its guards, the depth
// integral, the rate per slice of a hand-filled reach, its reuse while the
// inputs stay the same, and the equation curves.
#include "engine/gas_mortality.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/equation.h"
#include "engine/records.h"

namespace {

TEST(ExpTable, MatchesExpAndGuardsItsRange) {
    struct {
        double x;
        double want;
        double tol;
    } cases[] = {
        {0.0, 1.0, 0},
        {0.5, std::exp(-0.5), 1e-4 * std::exp(-0.5)},
        {2.34567, std::exp(-2.34567), 1e-4 * std::exp(-2.3456)},
        {4.99995, std::exp(-4.9999), 1e-9},
        {5.0001, 0.0, 0},                     // beyond the table: no gas left
        {INFINITY, 0.0, 0},
        {NAN, 0.0, 0},                        // never NaN into a rate
        {-0.3, 1.0, 0},                       // a negative loss never grows the gas
        {-INFINITY, 1.0, 0},
    };
    for (const auto &c : cases) EXPECT_NEAR(exp_lookup(c.x), c.want, c.tol) << "x=" << c.x;
}

TEST(HighTerm, HandComputedDepthIntegral) {
    // Surface gas 30, critical level 10: layers at 1, 3 and 5 ft (of ten
    // 2-ft layers over 20 ft) are above the compensation depth.
    gm_depth dv{40.0, 10.0, 20.0, 0.005, -0.001};
    gm_coef c{0.0, 0.01, 10.0};
    const double want = 0.01 * 0.005 * (1 * 17.04 + 3 * 11.12 + 5 * 5.2) * 1.0 * 2.0;
    EXPECT_NEAR(high_gas_mort(0.0, 1.0, 30.0, 0.0, 0.0, 0.0, dv, c), want, 1e-12);
    // A water column deeper than 20 ft is integrated to 20 only.
    gm_depth deep = dv;
    deep.zmax = 35.0;
    EXPECT_EQ(high_gas_mort(0.0, 1.0, 30.0, 0.0, 0.0, 0.0, deep, c),
              high_gas_mort(0.0, 1.0, 30.0, 0.0, 0.0, 0.0, dv, c));
    // No water column: nothing, and no NaN from the density slopes.
    gm_depth dry{40.0, 10.0, 0.0, INFINITY, -INFINITY};
    EXPECT_EQ(high_gas_mort(0.0, 1.0, 30.0, 0.0, 0.0, 0.0, dry, c), 0.0);
}

TEST(OnePiece, BelowCriticalOnlyTheBaseTerm) {
    gm_reach r{10.0, 20.0, 0.1, 0.2};
    gm_depth dv{40.0, 10.0, 20.0, 0.005, -0.001};
    gm_coef c{0.002, 0.01, 50.0};
    const double base = 0.002 * 8.0 * (exp_lookup(0.1 * 1.0) - exp_lookup(0.1 * 3.0)) / 0.1;
    EXPECT_DOUBLE_EQ(compute_gas_mort(1.0, 3.0, 0.5, 8.0, 2.0, 2.0, r, dv, c), base);
    // Without decay the base term is the rate times the piece length.
    EXPECT_DOUBLE_EQ(base_gas_mort(1.0, 3.0, 8.0, 2.0, 0.0, c), 0.002 * 8.0 * 2.0);
}

// A reach of 10 miles, 100 ft wide, 20 ft deep, water moving 4 miles per
// half-day step, with 10% supersaturation on both sides all season.
struct GasReach {
    river_segment seg;
    gas_dist in;
    std::vector<float> side0 = std::vector<float>(SLICES_IN_SEASON, 10.0f);
    std::vector<float> side1 = std::vector<float>(SLICES_IN_SEASON, 10.0f);
    std::vector<float> fraction = std::vector<float>(SLICES_IN_SEASON, 0.5f);
    std::vector<float> mean = std::vector<float>(SLICES_IN_SEASON, 10.0f);
    std::vector<float> diff = std::vector<float>(SLICES_IN_SEASON, 0.0f);
    equation gas_eq = *find_default_eq(34);
    equation depth_eq = *find_default_eq(27);
    std::vector<double> out = std::vector<double>(SLICES_IN_SEASON, -1.0);
    float saved_dissp = current->gas_dissp_exp;

    GasReach() {
        seg.seg_type = REACH_SEG;
        seg.reach = std::make_unique<reach_part>();
        seg.reach->length = 10.0f;
        seg.reach->width = 100.0f;
        for (int s = 0; s < STEPS_IN_SEASON; ++s) {
            seg.reach->velocity[s] = 4.0f;
            seg.reach->reach_volume[s] = 2000.0f;
        }
        in.gas[0] = side0.data();
        in.gas[1] = side1.data();
        in.fraction = fraction.data();
        current->gas_dissp_exp = 0.2f;
        gas_eq.param[0].value = 0.002f; // mlow
        gas_eq.param[1].value = 0.01f;  // mhi
        gas_eq.param[2].value = 1000.f; // crit: no high term
    }
    ~GasReach() { current->gas_dissp_exp = saved_dissp; }
    void run() {
        compute_gas_mort_vec(out.data(), &seg, &in, mean.data(), diff.data(), &gas_eq, &depth_eq);
    }
};

TEST(RatePerSlice, SteadyReachIntegratesTheDecayingGas) {
    GasReach g;
    g.run();
    // Pieces of 2 miles telescope to mlow * gas * (1 - exp(-K L)) / (K L).
    const double v = 8.0, d = 20.0, L = 10.0;
    const double K = 7.0075 * std::sqrt(0.2 * v / (d * d * d)) / v;
    const double want = 0.002 * 10.0 * (1.0 - std::exp(-K * L)) / (K * L);
    for (int i : {0, 1, 700, 1463}) EXPECT_NEAR(g.out[i], want, want * 1e-3) << i;
}

// Coefficients outside the gas mortality equation's range: a rate below 0
// would make fish out of gas, so every slice's rate is at least 0 (and a
// positive high term still counts above a negative base).
TEST(RatePerSlice, NegativeCoefficientsGiveNoNegativeRate) {
    struct coef_case {
        float mlow, mhi, crit;
        bool some_positive;
    };
    const coef_case cases[] = {
        {-1.0f, 0.01f, 1000.0f, false},   // base term only, negative
        {-1000.0f, 0.01f, 1000.0f, false},
        {-1e-6f, 0.5f, 2.0f, true},       // small negative base, large high term
        {0.002f, -5.0f, 2.0f, false},     // negative high term swamps the base
    };
    for (const coef_case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.mlow << " " << c.mhi << " " << c.crit);
        GasReach g;
        g.gas_eq.param[0].value = c.mlow;
        g.gas_eq.param[1].value = c.mhi;
        g.gas_eq.param[2].value = c.crit;
        g.run();
        bool positive = false;
        for (int i = 0; i < SLICES_IN_SEASON; ++i) {
            ASSERT_TRUE(std::isfinite(g.out[i])) << i;
            ASSERT_GE(g.out[i], 0.0) << i;
            positive = positive || g.out[i] > 0.0;
        }
        EXPECT_EQ(positive, c.some_positive);
    }
}

TEST(RatePerSlice, StillWaterAndLowGasGiveNothing) {
    GasReach g;
    g.seg.reach->velocity[100] = 0.0f; // slices 200 and 201
    for (int j = 600; j < 620; ++j) g.side0[j] = g.side1[j] = 1.0f;
    g.run();
    EXPECT_EQ(g.out[200], 0.0);
    EXPECT_EQ(g.out[201], 0.0);
    EXPECT_GT(g.out[202], 0.0);
    // Slices 616..619 walk back over 600..619 only (five pieces of 2 miles
    // reach back to slice i - 4), all at or below 1%.
    for (int i = 604; i < 620; ++i) EXPECT_EQ(g.out[i], 0.0) << i;
    EXPECT_GT(g.out[603], 0.0);
}

TEST(RatePerSlice, WalkEndsWhenOlderWaterDoesNotMove) {
    GasReach g;
    g.seg.reach->velocity[0] = 0.0f;  // the season's first step stands still
    g.seg.reach->velocity[1] = 1.0f;  // half a mile per slice: 20 slices to cover the reach
    g.run();                          // must return
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(std::isfinite(g.out[i])) << i;
    EXPECT_EQ(g.out[0], 0.0);
    EXPECT_GT(g.out[3], 0.0);
}

// The walk as first written: piece after piece up the reach, with nothing
// but the reach's end to stop it once it is back at the season's start.
// Kept here to show the bounded walk gives the same numbers, bit for bit,
// wherever this one ends in reasonable time.
std::vector<double> unbounded_walk(const GasReach &g) {
    std::vector<double> out(SLICES_IN_SEASON, 0.0);
    const reach_part &rp = *g.seg.reach;
    const double L = rp.length;
    const gm_coef c{g.gas_eq.param[0].value, g.gas_eq.param[1].value, g.gas_eq.param[2].value};
    const double gde = current->gas_dissp_exp;
    auto vel_of_slice = [&](int j) { return static_cast<double>(rp.velocity[j < 0 ? 0 : j / 2]); };
    for (int i = 0; i < SLICES_IN_SEASON; ++i) {
        const int s = i / 2;
        if (rp.velocity[s] == 0.0f) continue;
        const double d = rp.reach_volume[s] / rp.width;
        const gm_depth dv = make_depth_values(&g.depth_eq, d);
        const double f = g.in.side ? 1.0 - g.fraction[i] : g.fraction[i];
        double x0 = 0.0;
        double x1 = std::min(vel_of_slice(i) / 2.0, L);
        for (long n = 0; x0 < L; ++n) {
            const int j = static_cast<int>(std::max(0L, i - n));
            if (x1 > x0) {
                const double v = 2.0 * vel_of_slice(j);
                gm_reach r{L, d, 0.0, 0.0};
                r.K = d > 0.0 ? 7.0075 * std::sqrt(gde * v / (d * d * d)) / v : 0.0;
                r.Ktheta = r.K + rp.gas_theta;
                if (g.side0[j] > 1.0f || g.side1[j] > 1.0f) {
                    const double piece =
                        compute_gas_mort(x0, x1, f, g.mean[j], g.diff[j], x1 - x0, r, dv, c);
                    if (std::isfinite(piece)) out[i] += piece / L;
                }
            } else if (i - n <= 0) {
                break;
            }
            x0 = x1;
            x1 = std::min(x0 + vel_of_slice(static_cast<int>(std::max(-1L, i - n - 1))) / 2.0, L);
        }
    }
    return out;
}

// Reaches whose walk ends in reasonable time: the bounded walk gives the
// numbers of the unbounded one exactly, with and without the high term,
// with slow early water, still steps and changing gas.
TEST(RatePerSlice, BoundedWalkKeepsEveryNumber) {
    const struct {
        const char *what;
        std::function<void(GasReach &)> edit;
    } cases[] = {
        {"steady", [](GasReach &) {}},
        {"high term", [](GasReach &g) { g.gas_eq.param[2].value = 5.0f; }},
        {"slow first step (about 1400 pieces)",
         [](GasReach &g) {
             g.gas_eq.param[2].value = 5.0f;
             g.seg.reach->velocity[0] = 0.014f;
         }},
        {"varying water and gas",
         [](GasReach &g) {
             g.gas_eq.param[2].value = 8.0f;
             g.in.side = 1;
             g.seg.reach->length = 37.5f;
             for (int s = 0; s < STEPS_IN_SEASON; ++s) {
                 g.seg.reach->velocity[s] = s % 17 == 3 ? 0.0f : 0.3f + 0.05f * (s % 23);
                 g.seg.reach->reach_volume[s] = 900.0f + 40.0f * (s % 11);
             }
             for (int j = 0; j < SLICES_IN_SEASON; ++j) {
                 g.side0[j] = j % 29 < 5 ? 0.5f : 4.0f + (j % 13);
                 g.side1[j] = j % 31 < 7 ? 1.0f : 3.0f + (j % 7);
                 g.mean[j] = 0.5f * (g.side0[j] + g.side1[j]);
                 g.diff[j] = g.side0[j] - g.side1[j];
                 g.fraction[j] = 0.1f + 0.8f * static_cast<float>(j % 5) / 4.0f;
             }
         }},
        {"low gas at the season's start",
         [](GasReach &g) {
             g.seg.reach->velocity[0] = 0.001f;
             g.side0[0] = g.side1[0] = 0.5f;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        GasReach g;
        c.edit(g);
        g.run();
        const std::vector<double> want = unbounded_walk(g);
        for (int i = 0; i < SLICES_IN_SEASON; ++i) ASSERT_EQ(g.out[i], want[i]) << "slice " << i;
    }
}

// Reach lengths and velocities no river has: every walk still ends within
// the season's slices, with finite rates. The first three used to run for
// minutes (or overflow the piece counter).
TEST(RatePerSlice, WalkIsBoundedWhateverTheReach) {
    const struct {
        const char *what;
        float length, first_velocity, width;
    } cases[] = {
        {"reach of 3e38 miles", 3e38f, 4.0f, 100.0f},
        {"first water creeping", 10.0f, 1e-30f, 100.0f},
        {"very wide reach: shallow, slow water", 500.0f, 1e-9f, 2147483647.0f},
        {"first water just over the bound", 10.0f, 0.0125f, 100.0f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        GasReach g;
        g.gas_eq.param[2].value = 5.0f;
        g.seg.reach->length = c.length;
        g.seg.reach->width = c.width;
        g.seg.reach->velocity[0] = c.first_velocity;
        const auto began = std::chrono::steady_clock::now();
        g.run();
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        EXPECT_LT(took, 20.0);
        for (int i = 0; i < SLICES_IN_SEASON; ++i) {
            ASSERT_TRUE(std::isfinite(g.out[i])) << i;
            ASSERT_GE(g.out[i], 0.0) << i;
        }
    }
    // Just over the bound the rest of the reach is summed in equal pieces:
    // close to the piece-by-piece sum.
    GasReach g;
    g.gas_eq.param[2].value = 5.0f;
    g.seg.reach->velocity[0] = 0.0125f; // 1600 pieces of 1/160 mile
    g.run();
    const std::vector<double> want = unbounded_walk(g);
    for (int i : {0, 1, 5, 100}) EXPECT_NEAR(g.out[i], want[i], 1e-6 * want[i]) << i;
}

// The reused vectors must follow every input of the computation.
struct CacheEdit {
    const char *name;
    void (*apply)(GasReach &g);
};

class GasMortCache : public ::testing::TestWithParam<CacheEdit> {};

TEST_P(GasMortCache, AnEditedInputGivesTheFreshVector) {
    GasReach g;
    g.gas_eq.param[2].value = 5.0f;  // the high term too
    for (int j = 0; j < SLICES_IN_SEASON; ++j) {
        g.side1[j] = 16.0f;
        g.fraction[j] = 0.3f;
        g.mean[j] = 13.0f;
        g.diff[j] = 6.0f;
    }
    clear_gas_mort_caches();
    auto cached = [&g] {
        gas_mort_cache *c = gas_mort_cache_for(&g.seg, &g.in, g.mean.data(), g.diff.data());
        const double *v = gas_mort_cached(c, &g.seg, &g.in, g.mean.data(), g.diff.data(),
                                          &g.gas_eq, &g.depth_eq);
        return std::vector<double>(v, v + SLICES_IN_SEASON);
    };
    const std::vector<double> before = cached();
    g.run();
    ASSERT_EQ(before, g.out);
    EXPECT_EQ(cached(), before);  // unchanged inputs: the same vector

    GetParam().apply(g);
    const std::vector<double> after = cached();
    g.run();
    EXPECT_EQ(after, g.out) << "stale vector";
    EXPECT_NE(after, before) << "the edit changed nothing";
    clear_gas_mort_caches();
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, GasMortCache,
    ::testing::Values(
        CacheEdit{"velocity", [](GasReach &g) { g.seg.reach->velocity[300] = 2.0f; }},
        CacheEdit{"cross_section", [](GasReach &g) { g.seg.reach->reach_volume[300] = 1000.0f; }},
        CacheEdit{"width", [](GasReach &g) { g.seg.reach->width = 150.0f; }},
        CacheEdit{"length", [](GasReach &g) { g.seg.reach->length = 12.0f; }},
        CacheEdit{"gas_loss_rate", [](GasReach &g) { g.seg.reach->gas_theta = 0.5f; }},
        CacheEdit{"incoming_gas",
                  [](GasReach &g) {
                      for (int j = 880; j <= 900; ++j) g.side0[j] = g.side1[j] = 0.5f;
                  }},
        CacheEdit{"flow_share", [](GasReach &g) { g.fraction[900] = 0.9f; }},
        CacheEdit{"side", [](GasReach &g) { g.in.side = 1; }},
        CacheEdit{"mixed_gas", [](GasReach &g) { g.mean[900] = 20.0f; }},
        CacheEdit{"gas_difference", [](GasReach &g) { g.diff[900] = 12.0f; }},
        CacheEdit{"dissipation", [](GasReach &) { current->gas_dissp_exp = 0.4f; }},
        CacheEdit{"gas_equation", [](GasReach &g) { g.gas_eq.param[1].value = 0.05f; }},
        CacheEdit{"depth_equation", [](GasReach &g) { g.depth_eq.param[0].value *= 0.5f; }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(EquationCurves, HandValues) {
    species spec;
    spec.fish_depth_eqn = *find_default_eq(27);
    equation e19 = *find_default_eq(19);
    const double mlow = e19.param[0].value, mhi = e19.param[1].value, crit = e19.param[2].value;
    EXPECT_NEAR(compute_gmort_eqn(crit, &e19, &spec), 100.0 * (1.0 - std::exp(-mlow * crit)), 1e-4);
    EXPECT_NEAR(compute_gmort_eqn(crit + 5, &e19, &spec),
                100.0 * (1.0 - std::exp(-(mlow * (crit + 5) + mhi * 5))), 1e-4);
    equation other = *find_default_eq(27);
    EXPECT_EQ(compute_gmort_eqn(30, &other, &spec), 0.0f);
    // Below the critical level equation 25 is the decayed low rate only.
    const float saved = current->gas_dissp_exp;
    current->gas_dissp_exp = 0.2f;
    equation e25 = *find_default_eq(25);
    const double vel = e25.param[5].value, dpth = e25.param[6].value, len = e25.param[4].value;
    const double D = 700.75 * std::sqrt(0.2 * 0.0001 * vel / (dpth * dpth * dpth)) * len / vel;
    const double x = 5.0;
    EXPECT_NEAR(compute_gmort_eqn(x, &e25, &spec),
                100.0 * (1.0 - std::exp(-e25.param[0].value * x * (1 - std::exp(-D)) / D)), 1e-4);
    // Above it the curves rise with the gas.
    for (int id : {25, 26, 34}) {
        equation e = *find_default_eq(id);
        const float lo = compute_gmort_eqn(12.0, &e, &spec);
        const float hi = compute_gmort_eqn(30.0, &e, &spec);
        EXPECT_TRUE(std::isfinite(lo) && std::isfinite(hi)) << id;
        EXPECT_GT(hi, lo) << id;
    }
    current->gas_dissp_exp = saved;
}

} // namespace
