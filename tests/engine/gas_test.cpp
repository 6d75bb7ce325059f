// Dissolved gas: supersaturation produced by spill at a dam for each gas
// equation, entrainment and lateral mixing below a dam, travel and
// dissipation along a reach, and mixing of two sides or two branches.
#include "engine/gas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "engine/equation.h"
#include "engine/records.h"
#include "engine/run_state.h"
#include "support/log_capture.h"
#include "support/water_invariants.h"

namespace {

// A gas record owning all of its series.
std::unique_ptr<gas_dist> record(float side0, float side1, float fraction, int side, float flow) {
    auto g = std::make_unique<gas_dist>();
    g->gas_store[0].assign(SLICES_IN_SEASON, side0);
    g->gas_store[1].assign(SLICES_IN_SEASON, side1);
    g->gas[0] = g->gas_store[0].data();
    g->gas[1] = g->gas_store[1].data();
    g->fraction_store.assign(SLICES_IN_SEASON, fraction);
    g->fraction = g->fraction_store.data();
    g->flow_store.assign(DAYS_IN_SEASON, flow);
    g->flow = g->flow_store.data();
    g->side = side;
    return g;
}

equation eqn(int id, std::vector<float> params = {}) {
    equation e = *find_default_eq(id);
    for (size_t k = 0; k < params.size(); ++k) e.param[k].value = params[k];
    return e;
}

// A dam whose spillway is one 1320 ft gate, with a 180 ft stilling basin.
struct gas_dam {
    river_segment *seg;
    dam_part *dam;
    std::unique_ptr<gas_dist> in;
    gas_dam(float in0 = 0, float in1 = 0, float in_fraction = 0, int in_side = 1) {
        allocate_species();
        seg = new_river_segment(DAM_SEG);
        seg->seg_name = "Gas Dam";
        dam = seg->dam.get();
        dam->pergate = 1;
        dam->ngates = 1;
        dam->gate_width = 1320;
        dam->basin_length = 180;
        dam->sgr = 1;
        dam->nsat_day_equation = dam->nsat_night_equation = dam->nsat_backup_equation = eqn(18);
        in = record(in0, in1, in_fraction, in_side, 0);
        dam->gas_in = in.get();
        dam->gas_out = record(0, 0, 0, 0, 0);
        dam->gas_out->flow = dam->flow;
        dam->gas_out->fraction = dam->spill;
        for (int d = 0; d < DAYS_IN_SEASON; ++d) {
            dam->flow[d] = 100;
            dam->fb_depth[d] = 112;
            dam->tr_depth[d] = 37;
        }
        for (float &t : dam->water_temp) t = 15;
        run_mode.stop = 0;
    }
    void spill(float fraction, int side) {
        dam->spill_side = side;
        for (float &s : dam->spill) s = fraction;
        dam->gas_out->side = side;
    }
    ~gas_dam() {
        run_mode.stop = 0;
        destroy_river_records();
    }
};

struct nsat_case {
    const char *what;
    int id;
    std::vector<float> params;
    int backup;
    std::vector<float> backup_params;
    double q, s, t, fb, tr, p_in;
    float expect;
    const char *message;
};

const nsat_case nsat_cases[] = {
    {"no flow", 18, {}, 18, {}, 0, 10, 15, 112, 37, 5, 0, nullptr},
    {"no spill keeps incoming", 18, {}, 18, {}, 100, 0, 15, 112, 37, 7.5, 7.5f, nullptr},
    {"saturating exponential", 12, {30, 0.025f, 0.03f}, 18, {}, 100, 100, 15, 112, 37, 5,
     31.006388f, nullptr},
    {"never below incoming", 12, {30, 0.025f, 0.03f}, 18, {}, 100, 100, 15, 112, 37, 40, 40,
     nullptr},
    {"hyperbolic", 23, {30, 0.025f, 6}, 18, {}, 100, 100, 15, 112, 37, 0, 30.801887f, nullptr},
    {"bounded linear", 29, {5, 0.27f, 0, 400}, 18, {}, 100, 100, 15, 112, 37, 0, 32, nullptr},
    {"bounded linear never below 0", 29, {-10, 0, 0, 400}, 18, {}, 100, 10, 15, 112, 37, -5, 0,
     nullptr},
    {"bounded exponential", 30, {38, -36, -0.02f, 0, 400}, 18, {}, 100, 100, 15, 112, 37, 0,
     33.127946f, nullptr},
    {"out of bounds with the same backup fails", 29, {5, 0.27f, 0, 400}, 29, {5, 0.27f, 0, 400},
     600, 500, 15, 112, 37, 0, -1, nullptr},
    {"out of bounds uses the backup", 29, {5, 0.27f, 0, 400}, 12, {30, 0.025f, 0.03f}, 600, 500,
     15, 112, 37, 0, 42.49999f, nullptr},
    {"stilling basin, gas spill 2", 18, {}, 18, {}, 200, 50, 15, 112, 37, 0, 11.131871f, nullptr},
    {"stilling basin, gas spill 1", 17, {}, 18, {}, 200, 50, 15, 112, 37, 0, 25.060479f, nullptr},
    {"stilling basin, gas spill 3", 15, {}, 18, {}, 200, 50, 15, 112, 37, 0, 7.295046f, nullptr},
    {"spill of 0.1 kcfs changes nothing", 18, {}, 18, {}, 200, 0.1, 15, 112, 37, 5, 5, nullptr},
    {"no head changes nothing", 18, {}, 18, {}, 200, 50, 15, 37, 37, 6, 6, nullptr},
    {"negative head fails", 18, {}, 18, {}, 200, 50, 15, 30, 37, 0, -1, "negative head\n"},
    {"not a gas equation fails", 5, {}, 18, {}, 200, 50, 15, 112, 37, 0, -1, "bad spill eqn\n"},
};

}  // namespace

class Nsat : public ::testing::TestWithParam<nsat_case> {};

TEST_P(Nsat, SupersaturationBelowTheDam) {
    const nsat_case &c = GetParam();
    LogCapture log;
    gas_dam d;
    const equation e = eqn(c.id, c.params);
    d.dam->nsat_backup_equation = eqn(c.backup, c.backup_params);
    const float p = compute_nsat(c.q, c.s, c.t, c.fb, c.tr, c.p_in, &e, d.dam);
    EXPECT_NEAR(p, c.expect, 2e-4f * std::max(1.0f, std::fabs(c.expect)));
    if (c.message) {
        EXPECT_EQ(log.count(c.message), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Nsat, ::testing::ValuesIn(nsat_cases), [](const auto &info) {
    std::string n = info.param.what;
    for (char &ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

TEST(Nsat, OpenGatesAndGenericCurve) {
    gas_dam d;
    const equation e = eqn(18);
    // 35 kcfs over gates of 10 kcfs: 3.5 gates of 50 ft open.
    const double cs = gas_saturation(12);
    const float c = compute_n_conc(35, 12, 100, 40, cs * 1.1, 10, 6, 50, 180, 1.2, &e);
    EXPECT_NEAR(100 * (c / cs - 1), 13.909034, 1e-3);
    EXPECT_NEAR(compute_generic_nsat(50, &e, d.dam), 11.131871f, 1e-3f);
}

// ---------------------------------------------------------------------------
// Below a dam.

TEST(DamGas, NoSpillPassesIncomingGasWhenTheSplitMatches) {
    gas_dam d(4, 10, 0, 1);  // all incoming flow on side 0
    d.spill(0, 1);           // and all the dam's flow on side 0
    EXPECT_EQ(compute_dam_gas(d.seg), 0);
    for (int i : {0, 1, 777, 1463}) {
        EXPECT_FLOAT_EQ(d.dam->gas_out->gas[0][i], 4) << i;
        EXPECT_FLOAT_EQ(d.dam->gas_out->gas[1][i], 10) << i;
    }
    EXPECT_TRUE(water_is_sound());
}

TEST(DamGas, LateralMixingKeepsTheFlowWeightedMean) {
    const float spill = 0.3f;  // on side 1: side 1 carries 30% of the flow
    std::vector<float> means;
    float spread_small = 0, spread_none = 0;
    for (float theta : {0.0f, 0.5f, 3.0f, 50.0f}) {
        gas_dam d(2, 6, 0.5f, 0);
        d.spill(spill, 1);
        d.dam->gas_theta = theta;
        d.dam->k_entrain = 0.01f;
        EXPECT_EQ(compute_dam_gas(d.seg), 0);
        const float g1 = d.dam->gas_out->gas[1][500], g0 = d.dam->gas_out->gas[0][500];
        means.push_back(spill * g1 + (1 - spill) * g0);
        if (theta == 0.0f) spread_none = std::fabs(g1 - g0);
        if (theta == 50.0f) spread_small = std::fabs(g1 - g0);
    }
    for (float m : means) EXPECT_NEAR(m, means[0], 1e-4f);
    EXPECT_GT(spread_none, 1.0f);
    EXPECT_LT(spread_small, 1e-4f);
}

TEST(DamGas, DayAndNightEquationsAndEntrainment) {
    gas_dam d;
    d.spill(0.5f, 1);
    d.dam->nsat_day_equation = eqn(29, {10, 0, 0, 400});
    d.dam->nsat_night_equation = eqn(29, {20, 0, 0, 400});
    // Half of the gap to the spill side is entrained: 1 - exp(-k * 50) = 0.5.
    d.dam->k_entrain = std::log(2.0f) / 50;
    EXPECT_EQ(compute_dam_gas(d.seg), 0);
    const float *g1 = d.dam->gas_out->gas[1], *g0 = d.dam->gas_out->gas[0];
    const float expect1[] = {20, 10, 10, 20};
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(g1[400 + k], expect1[k]) << k;
        EXPECT_NEAR(g0[400 + k], expect1[k] / 2, 1e-5f) << k;
    }
    EXPECT_TRUE(water_is_sound());
}

// The entrained rise is worked out in double precision and rounded once; in
// float it is off by a unit in the last place for coefficients like these.
TEST(DamGas, EntrainmentInDoublePrecision) {
    for (float k : {0.0007f, 0.0014f, 0.0077f, 0.0084f}) {
        SCOPED_TRACE(k);
        gas_dam d(4, 4, 0.5f, 1);
        d.spill(0.5f, 1);
        d.dam->nsat_day_equation = d.dam->nsat_night_equation = eqn(29, {20, 0, 0, 400});
        d.dam->k_entrain = k;
        EXPECT_EQ(compute_dam_gas(d.seg), 0);
        // Side 1 spills at 20%; side 0 starts at 4% and draws towards it.
        const double share = 1.0 - std::exp(-static_cast<double>(k) * 0.5f * 100.0f);
        EXPECT_EQ(d.dam->gas_out->gas[0][401], static_cast<float>(4 + share * (20 - 4)));
    }
}

// A failed slice is counted and its gas is 0; the dam's failures are said
// once, with their count, not once per slice of the season.
TEST(DamGas, FailedSlicesAreCountedLoggedAndZero) {
    LogCapture log;
    gas_dam d(3, 3, 0.5f, 1);
    d.spill(0.5f, 0);
    d.dam->nsat_day_equation = d.dam->nsat_night_equation = eqn(29, {5, 0.27f, 0, 10});
    d.dam->nsat_backup_equation = eqn(29, {5, 0.27f, 0, 10});
    EXPECT_EQ(compute_dam_gas(d.seg), SLICES_IN_SEASON);
    EXPECT_EQ(log.count("Nsat error at Gas Dam"), 1) << log.text();
    EXPECT_EQ(log.count("Nsat error at Gas Dam: 1464 slices of the season\n"), 1);
    EXPECT_EQ(d.dam->gas_out->gas[0][9], 0.0f);
    EXPECT_TRUE(water_is_sound());
}

// A dam whose forebay lies below its tailrace (a basin equation, spill
// above 0.1 kcfs on some days): the concentration model's faults are said
// once per dam with their count, beside the dam's; a single failed slice
// keeps the plain messages.
TEST(DamGas, FaultsOfEverySliceAreSaidOnceWithTheirCount) {
    struct Case {
        int days;             // days with a forebay below the tailrace
        int equation;         // the day and night equation
        const char *fault;    // the concentration model's message
        int slices;           // slices that fail
        std::vector<const char *> lines;
    } cases[] = {
        {210, 18, "negative head", 840,
         {"negative head at Gas Dam: 840 slices of the season\n",
          "Nsat error at Gas Dam: 840 slices of the season\n"}},
        {0, 5, "bad spill eqn", SLICES_IN_SEASON,
         {"bad spill eqn at Gas Dam: 1464 slices of the season\n",
          "Nsat error at Gas Dam: 1464 slices of the season\n"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        LogCapture log;
        gas_dam d;
        d.spill(0.5f, 1);
        d.dam->nsat_day_equation = d.dam->nsat_night_equation = eqn(c.equation);
        for (int day = 0; day < c.days; ++day) d.dam->fb_depth[day] = 0.0000001f;
        EXPECT_EQ(compute_dam_gas(d.seg), c.slices);
        EXPECT_EQ(log.count(c.fault), 1) << log.text();
        EXPECT_EQ(log.count("Nsat error at Gas Dam"), 1) << log.text();
        for (const char *line : c.lines) EXPECT_EQ(log.count(line), 1) << line;
    }
    // One slice alone: the messages as they are.
    LogCapture log;
    gas_dam d;
    d.spill(0.0f, 1);
    d.dam->spill[17] = 0.5f;
    d.dam->fb_depth[17 / SLICES_PER_DAY] = 0.0000001f;
    EXPECT_EQ(compute_dam_gas(d.seg), 1);
    EXPECT_EQ(log.count("negative head\n"), 1) << log.text();
    EXPECT_EQ(log.count("Nsat error at Gas Dam\n"), 1) << log.text();
}

TEST(DamGas, StopEndsTheComputation) {
    gas_dam d;
    d.spill(0.5f, 0);
    run_mode.stop = 1;
    EXPECT_EQ(compute_dam_gas(d.seg), 1);
}

// ---------------------------------------------------------------------------
// Along a reach.

namespace {

struct gas_reach {
    river_segment *seg;
    reach_part *reach;
    std::unique_ptr<gas_dist> in, out;
    gas_reach(float velocity, float length, float area, float width) {
        allocate_species();
        seg = new_river_segment(REACH_SEG);
        seg->seg_name = "Gas Reach";
        reach = seg->reach.get();
        reach->length = length;
        reach->width = width;
        reach->gas_theta = 0;
        for (int h = 0; h < STEPS_IN_SEASON; ++h) {
            reach->velocity[h] = velocity;
            reach->reach_volume[h] = area;
        }
        for (float &f : reach->flow) f = 50;
        in = record(0, 0, 0.5f, 1, 50);
        out = record(0, 0, 0.5f, 1, 50);
        reach->gas_in = in.get();
        current->gas_dissp_exp = 0.2f;
        run_mode.stop = 0;
    }
    ~gas_reach() { destroy_river_records(); }
};

}  // namespace

TEST(ReachGas, WaterCarriesGasAlongTheReach) {
    // One mile per slice over three miles: water leaving at slice i
    // entered at slice i - 2. Without dissipation the gas comes out as it
    // went in.
    gas_reach r(2, 3, 20000, 1000);
    current->gas_dissp_exp = 0;
    r.in->gas[0][100] = 8;
    r.in->gas[1][100] = 8;
    EXPECT_EQ(compute_reach_gas(r.out.get(), r.in.get(), r.seg), 0);
    EXPECT_FLOAT_EQ(r.out->gas[0][102], 8);
    EXPECT_FLOAT_EQ(r.out->gas[1][102], 8);
    EXPECT_FLOAT_EQ(r.out->gas[0][101], 0);
    EXPECT_FLOAT_EQ(r.out->gas[0][103], 0);
}

TEST(ReachGas, DissipatesWithDistance) {
    // u = 20 miles a day, depth 20 ft: 700.75 * sqrt(0.2e-4 * 20 / 20^3) / 20
    // = 0.0078346 per mile.
    gas_reach r(10, 10, 20000, 1000);
    for (int i = 0; i < SLICES_IN_SEASON; ++i) r.in->gas[0][i] = r.in->gas[1][i] = 10;
    float o1 = 0, o0 = 0;
    compute_gas_eqn_val(r.seg, 500, 10, &o1, &o0);
    EXPECT_NEAR(o1, 9.246442f, 1e-4f);
    EXPECT_NEAR(o0, 9.246442f, 1e-4f);
    float far1 = 0, far0 = 0;
    compute_gas_eqn_val(r.seg, 500, 40, &far1, &far0);
    EXPECT_LT(far1, o1);
}

TEST(ReachGas, DryStillOrShallowWaterHoldsNoGas) {
    struct {
        const char *what;
        float velocity, area, width, flow;
    } cases[] = {
        {"no flow", 10, 20000, 1000, 0},
        {"no velocity", 0, 20000, 1000, 50},
        {"no depth", 10, 0, 1000, 50},
        {"no width", 10, 20000, 0, 50},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        gas_reach r(c.velocity, 10, c.area, c.width);
        for (float &f : r.reach->flow) f = c.flow;
        for (int i = 0; i < SLICES_IN_SEASON; ++i) r.in->gas[0][i] = r.in->gas[1][i] = 10;
        for (int i = 0; i < SLICES_IN_SEASON; ++i) r.out->gas[0][i] = r.out->gas[1][i] = -7;
        EXPECT_EQ(compute_reach_gas(r.out.get(), r.in.get(), r.seg), 0);
        for (int i : {0, 1, 2, 3, 800, 1463}) {
            EXPECT_EQ(r.out->gas[0][i], 0.0f) << i;
            EXPECT_EQ(r.out->gas[1][i], 0.0f) << i;
        }
    }
}

TEST(ReachGas, StopEndsTheComputation) {
    gas_reach r(10, 10, 20000, 1000);
    run_mode.stop = 1;
    EXPECT_EQ(compute_reach_gas(r.out.get(), r.in.get(), r.seg), 1);
    run_mode.stop = 0;
}

// ---------------------------------------------------------------------------
// Mixing.

TEST(GasMixing, AcrossTheRiverAndAtTemperatures) {
    // A quarter of the flow on side 0 carrying 8%, the rest on side 1
    // carrying 4%.
    auto r = record(8, 4, 0.25f, 0, 100);
    std::vector<float> plain(SLICES_IN_SEASON), same_temp(SLICES_IN_SEASON),
        two_temps(SLICES_IN_SEASON);
    std::vector<float> t10(STEPS_IN_SEASON, 10), t20(STEPS_IN_SEASON, 20);
    mix_gas_instantaneously(plain.data(), r.get(), nullptr, nullptr);
    mix_gas_instantaneously(same_temp.data(), r.get(), t10.data(), std::vector<float>(t10).data());
    mix_gas_instantaneously(two_temps.data(), r.get(), t20.data(), t10.data());
    EXPECT_FLOAT_EQ(plain[5], 5);
    EXPECT_NEAR(same_temp[5], 5, 1e-4f);
    EXPECT_NEAR(two_temps[5], 5.149940f, 1e-4f);

    std::vector<float> mean(SLICES_IN_SEASON), diff(SLICES_IN_SEASON);
    gas_mix_and_diff(r.get(), mean.data(), diff.data());
    EXPECT_FLOAT_EQ(mean[9], 5);
    EXPECT_FLOAT_EQ(diff[9], 4);

    // No water, or no supersaturation on either side: 0, never NaN.
    auto dry = record(8, 4, 0, 0, 0);
    auto flat = record(0, -1, 0.5f, 0, 100);
    mix_gas_instantaneously(two_temps.data(), dry.get(), t20.data(), t10.data());
    EXPECT_EQ(two_temps[5], 0.0f);
    mix_gas_instantaneously(two_temps.data(), flat.get(), t20.data(), t10.data());
    EXPECT_EQ(two_temps[5], 0.0f);
}

// The mean and the difference of the two sides, slice by slice, against
// the formula evaluated one float at a time: bit for bit on either own
// side, over values that round, cancel, overflow, vanish or are not
// numbers, each case at every position of a group of slices.
TEST(GasMixing, MeanAndDifferenceBitForBitOverEdgeValues) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float tiny = std::numeric_limits<float>::denorm_min();
    const float huge = std::numeric_limits<float>::max();
    struct {
        float fraction, side0, side1;
    } cases[] = {
        {0.25f, 8.0f, 4.0f},     {0.1f, 0.3f, 0.7f},     {0.0f, 5.0f, -5.0f},
        {1.0f, -0.0f, 0.0f},     {0.5f, -0.0f, -0.0f},   {0.3333333f, 1e-40f, 3e-39f},
        {0.5f, huge, huge},      {0.75f, huge, -huge},   {0.2f, inf, 1.0f},
        {0.2f, inf, -inf},       {nan, 1.0f, 2.0f},      {0.4f, nan, 2.0f},
        {1e-8f, 123.456f, 7.0f}, {0.9999999f, tiny, 0.0f}, {-0.5f, 3.0f, 1.0f},
        {2.0f, 1.5f, 2.5f},      {0.6f, 110.1f, 110.1f},  {0.3f, -7.25f, 1e30f},
    };
    for (int side = 0; side < 2; ++side) {
        auto r = record(0, 0, 0, side, 100);
        for (int i = 0; i < SLICES_IN_SEASON; ++i) {
            const auto &c = cases[(i / 4 + i) % std::size(cases)];
            r->fraction_store[i] = c.fraction;
            r->gas_store[0][i] = c.side0;
            r->gas_store[1][i] = c.side1;
        }
        std::vector<float> mean(SLICES_IN_SEASON), diff(SLICES_IN_SEASON);
        gas_mix_and_diff(r.get(), mean.data(), diff.data());
        for (int i = 0; i < SLICES_IN_SEASON; ++i) {
            const float x = r->fraction[i];
            const float gs = r->gas[side][i];
            const float go = r->gas[1 - side][i];
            volatile float a = x * gs;        // each product rounded to float on its own
            volatile float b = (1.0f - x) * go;
            const float want_mean = a + b;
            const float want_diff = gs - go;
            EXPECT_EQ(std::memcmp(&mean[i], &want_mean, sizeof(float)), 0)
                << "side " << side << " slice " << i << ": " << mean[i] << " " << want_mean;
            EXPECT_EQ(std::memcmp(&diff[i], &want_diff, sizeof(float)), 0)
                << "side " << side << " slice " << i;
        }
    }
}

TEST(GasRecords, OnlyDamsReachesAndHeadwatersHaveOne) {
    allocate_species();
    river_segment *ph = new_river_segment(POWERHOUSE_SEG);
    ph->seg_name = "Extra Powerhouse";
    EXPECT_EXIT(get_gas_dist(ph), ::testing::ExitedWithCode(1),
                "cannot get gas distribution for seg Extra Powerhouse");
    river_segment *hw = new_river_segment(HEADWATER_SEG);
    hw->headw->gas_out = record(0, 0, 0, 0, 0);
    EXPECT_EQ(get_gas_dist(hw), hw->headw->gas_out.get());
    destroy_river_records();
}
