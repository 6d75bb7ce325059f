// Spill at a dam: planned spill per six-hour slice from the fish spill
// hours and planned periods, the final spill split per slice, the spill
// passage equations, and freeing the schedules.
#include "engine/spill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/equation.h"
#include "engine/period_list.h"
#include "engine/powerhouse.h"
#include "engine/random.h"
#include "engine/records.h"
#include "support/log_capture.h"
#include "support/period_lists.h"
#include "support/water_invariants.h"

namespace {

// One dam of the river with one powerhouse running at all hours.
struct one_dam {
    river_segment *seg;
    dam_part *dam;
    one_dam() {
        allocate_species();
        seg = new_river_segment(DAM_SEG);
        seg->seg_name = "Spill Dam";
        dam = seg->dam.get();
        dam->powerhouse_count = 1;
        dam->powerhouse_schedule = make_default_phouse_schedule();
        dam->spill_cap = 1000;
        dams = {seg};
        num_dams = 1;
    }
    ~one_dam() { destroy_river_records(); }
};

}  // namespace

TEST(PlannedSpill, BuiltFromFishSpillHoursAndPeriods) {
    LogCapture log;
    one_dam d;
    // Fish spill only from 6 to 18: slices 1 and 2 of each day.
    d.dam->fish_spill = make_period_list({{0, 365, 0, {{6, 18}}}});
    d.dam->planned_spill = make_period_list({
        {10, 20, 0.5f, {}},
        {15, 25, 1.5f, {}},    // written back as 1.0; overwrites days 15-20
        {-5, 2, 0.2f, {}},     // days before the season are dropped
        {360, 400, 0.3f, {}},  // days after it too
    });
    set_planned_spill();
    const float *p = d.dam->planned_spill_fraction;
    struct {
        int slice;
        float value;
    } expect[] = {
        {4 * 10 + 0, 0},   {4 * 10 + 1, 0.5f}, {4 * 10 + 2, 0.5f}, {4 * 10 + 3, 0},
        {4 * 14 + 1, 0.5f}, {4 * 15 + 1, 1.0f}, {4 * 25 + 2, 1.0f}, {4 * 26 + 1, 0},
        {4 * 0 + 1, 0.2f}, {4 * 2 + 2, 0.2f},  {4 * 3 + 1, 0},    {4 * 365 + 1, 0.3f},
        {4 * 359 + 1, 0},
    };
    for (auto &e : expect) EXPECT_FLOAT_EQ(p[e.slice], e.value) << "slice " << e.slice;
    EXPECT_FLOAT_EQ(d.dam->planned_spill->next->value, 1.0f);
    EXPECT_EQ(log.count("Warning: excessive plan spill at Spill Dam: 1.5 taken as 1.0\n"), 1);
    EXPECT_TRUE(water_is_sound());

    // Without fish spill hours the plan is refused.
    destroy_period_struct(d.dam->fish_spill);
    d.dam->fish_spill = nullptr;
    set_dam_planned_spill(d.seg);
    for (int s = 0; s < SLICES_IN_SEASON; ++s) ASSERT_EQ(p[s], 0.0f) << s;
    EXPECT_EQ(log.count("Warning: no fish spill hours for plan spill at Spill Dam: no planned spill taken\n"), 1);
}

TEST(PlannedSpill, RemoveAllSchedsFreesBothLists) {
    one_dam d;
    d.dam->fish_spill = make_period_list({{0, 365, 0, {{0, 24}}}});
    d.dam->planned_spill = make_period_list({{0, 10, 0.4f, {}}});
    remove_all_spill_scheds();
    EXPECT_EQ(d.dam->fish_spill, nullptr);
    EXPECT_EQ(d.dam->planned_spill, nullptr);
}

namespace {

struct final_case {
    const char *what;
    float flow;
    float capacity, threshold;       // first powerhouse
    float capacity2, threshold2;     // second powerhouse; capacity2 < 0: none
    bool second_runs;                // the second powerhouse's schedule holds the slice
    float planned;                   // planned fraction of the slice
    float spill_cap;
    float spill;                     // expected final fraction
};

const final_case final_cases[] = {
    {"plan within capacity", 100, 150, 0, -1, 0, true, 0.3f, 1000, 0.3f},
    {"flow above capacity spills", 100, 80, 0, -1, 0, true, 0.1f, 1000, 0.2f},
    {"plan limited by the spill cap", 100, 150, 0, -1, 0, true, 0.5f, 20, 0.2f},
    {"needed spill ignores the spill cap", 100, 80, 0, -1, 0, true, 0.0f, 5, 0.2f},
    {"second powerhouse takes the excess", 100, 80, 0, 30, 0, true, 0.0f, 1000, 0.0f},
    {"threshold forces the excess to spill", 100, 80, 30, 30, 0, true, 0.0f, 1000, 0.2f},
    {"threshold exceeded passes the rest on", 100, 50, 10, 30, 0, true, 0.0f, 1000, 0.2f},
    {"second powerhouse not scheduled", 100, 80, 0, 30, 0, false, 0.0f, 1000, 0.2f},
    {"no flow leaves the slice alone", 0, 80, 0, -1, 0, true, 0.5f, 1000, 0.0f},
};

}  // namespace

class FinalSpill : public ::testing::TestWithParam<final_case> {};

TEST_P(FinalSpill, SplitPerSlice) {
    const final_case &c = GetParam();
    one_dam d;
    d.dam->powerhouse_capacity = c.capacity;
    d.dam->powerhouse_threshold = c.threshold;
    d.dam->spill_cap = c.spill_cap;
    if (c.capacity2 >= 0) {
        river_segment *ph = new_river_segment(POWERHOUSE_SEG);
        ph->seg_name = "Second Powerhouse";
        d.dam->additional_powerhouse = ph;
        d.dam->powerhouse_count = 2;
        ph->dam->powerhouse_count = 2;
        ph->dam->powerhouse_priority = 1;
        ph->dam->powerhouse_capacity = c.capacity2;
        ph->dam->powerhouse_threshold = c.threshold2;
        ph->dam->powerhouse_schedule =
            c.second_runs ? make_default_phouse_schedule() : make_period_list({{0, 365, 0, {{0, 1}}}});
    }
    const int day = 40;
    d.dam->flow[day] = c.flow;
    for (int s = 4 * day; s < 4 * day + 4; ++s) d.dam->planned_spill_fraction[s] = c.planned;
    set_final_spill(d.seg, day);
    for (int s = 4 * day; s < 4 * day + 4; ++s) EXPECT_FLOAT_EQ(d.dam->spill[s], c.spill) << s;
    EXPECT_EQ(d.dam->spill[4 * day - 1], 0.0f);
    EXPECT_EQ(d.dam->spill[4 * day + 4], 0.0f);
    EXPECT_TRUE(water_is_sound());
}

INSTANTIATE_TEST_SUITE_P(Cases, FinalSpill, ::testing::ValuesIn(final_cases), [](const auto &info) {
    std::string n = info.param.what;
    for (char &ch : n)
        if (ch == ' ') ch = '_';
    return n;
});

TEST(FinalSpill, SliceOutsideEveryPowerhouseScheduleSpillsAll) {
    one_dam d;
    destroy_period_struct(d.dam->powerhouse_schedule);
    // The powerhouse runs from 0 to 12 only: slices 0 and 1.
    d.dam->powerhouse_schedule = make_period_list({{0, 365, 0, {{0, 12}}}});
    d.dam->powerhouse_capacity = 500;
    d.dam->spill_cap = 10;
    d.dam->flow[3] = 100;
    set_final_spill(d.seg, 3);
    EXPECT_FLOAT_EQ(d.dam->spill[12], 0.0f);
    EXPECT_FLOAT_EQ(d.dam->spill[13], 0.0f);
    EXPECT_FLOAT_EQ(d.dam->spill[14], 1.0f);
    EXPECT_FLOAT_EQ(d.dam->spill[15], 1.0f);
}

// ---------------------------------------------------------------------------
// Spill passage.

namespace {

struct passage_case {
    int id;
    float a, b, v, w;
    float spill;     // fraction of flow spilled
    double expect;   // with variance suppressed
};

// X is the percentage of flow spilled.
const passage_case passage_cases[] = {
    {1, 5, 1, 70, 0, 0.0f, 0.0},  // no spill, no spill passage, whatever the intercept
    {1, 5, 1, 70, 0, 0.2f, (5 + 20) / 100.0},
    {0, 5, 1, 70, 0, 0.2f, (5 + 20) / 100.0},
    {2, 0, 1, 0.025f, 0, 0.3f, 0.3},
    {3, 10, 0.5f, 1, 0, 0.4f, (10 + 20) / 100.0},
    {4, 0.05f, 1, 0.25f, 0, 0.2f, std::exp(1.0) / 100.0},
    {5, 0.05f, 1, 0, 0, 0.2f, std::exp(1.0) / 100.0},
    {6, 0.05f, 2, 0.03f, 0, 0.2f, 2 * std::exp(1.0) / 100.0},
    {7, 0.05f, 2, 0.03f, 0, 0.2f, 2 * std::exp(1.0) / 100.0},
    {8, 1.4f, 0.17f, 0.005f, 0, 0.5f, 0.17 * std::pow(50.0, 1.4) / 100.0},
    {9, 0.5f, 4, 0, 0, 0.25f, 4 * 5 / 100.0},
    {10, 1, 50, 0.025f, 0, 0.6f, 50 * 0.6 / 100.0},
    {11, 0.5f, 4, 0.025f, 0, 0.25f, 0.2},
    {16, 10, 5, 20, 0, 0.1f, (10 + 5 * std::log(10.0)) / 100.0},
    {35, 1, 0.01f, 0, 70, 0.1f, (10 + 1) / 100.0},
    {36, 0.5f, 0.2f, 0.1f, 70, 0.5f, 0.25 + 0.05 + 0.0125},
    {1, 90, 1, 0, 0, 0.5f, 1.0},    // limited to 1
    {1, -90, 1, 0, 0, 0.5f, 0.0},   // limited to 0
    {13, 50, 1, 0, 0, 0.5f, 0.0},   // not a spill equation
};

}  // namespace

TEST(SpillPassage, EquationsWithVarianceSuppressed) {
    one_dam d;
    current->runtime_settings = RT_SUPPRESS_VARIANCE;
    for (const passage_case &c : passage_cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " spill " << c.spill);
        equation &e = d.dam->species_data[2].spill_equation;
        e = *find_default_eq(c.id);
        e.param[0].value = c.a;
        e.param[1].value = c.b;
        e.param[2].value = c.v;
        e.param[3].value = c.w;
        d.dam->spill[4 * 7 + 2] = c.spill;
        EXPECT_NEAR(spill_prob(d.dam, 2, 7, 2), c.expect, 1e-6);
    }
}

TEST(SpillPassage, DeviatesDrawnInOrder) {
    one_dam d;
    current->runtime_settings = 0;
    equation &e = d.dam->species_data[0].spill_equation;
    e = *find_default_eq(35);
    e.param[0].value = 1;
    e.param[1].value = 0;
    e.param[2].value = 0;
    e.param[3].value = 4;  // variance of the second deviate
    d.dam->spill[0] = 0.1f;

    dseed = 12345;
    normal_spare_valid = 0;
    const double z = normal_sample();
    const double z2 = normal_sample();
    (void)z;  // drawn first and not used by this form
    const double expect = std::clamp((10 + 2 * z2) / 100.0, 0.0, 1.0);
    dseed = 12345;
    normal_spare_valid = 0;
    EXPECT_NEAR(spill_prob(d.dam, 0, 0, 0), expect, 1e-8);

    // A one-deviate form draws for every id, also one that ignores it.
    e = *find_default_eq(13);
    dseed = 12345;
    normal_spare_valid = 0;
    EXPECT_EQ(spill_prob(d.dam, 0, 0, 0), 0.0);
    EXPECT_EQ(normal_spare_valid, 1);
}

// ---------------------------------------------------------------------------
// The prepared terms against the equations written out in full, as
// spill_prob computed them before the split: every result bit and the
// generator's state after the call must agree, variance on and off.

namespace {

double spill_prob_written_out(const dam_part *dam, int spec, int day, int slice) {
    const double x = static_cast<double>(dam->spill[SLICES_PER_DAY * day + slice]) * 100.0;
    if (x == 0.0) return 0.0;
    const equation &eqn = dam->species_data[spec].spill_equation;
    const double a = eqn.param[0].value;
    const double b = eqn.param[1].value;
    const double v = eqn.param[2].value;
    const double w = eqn.param[3].value;
    const bool fixed = (current->runtime_settings & RT_SUPPRESS_VARIANCE) != 0;
    const double z = fixed ? 0.0 : normal_sample();
    const double e = (v > 0.0) ? std::sqrt(v) * z : 0.0;
    double r;
    switch (eqn.id) {
    case 0:
    case 1: r = (a + b * x + e) / 100.0; break;
    case 2: r = (a + b * x + x * e) / 100.0; break;
    case 3: r = (a + b * x + x * x * e) / 100.0; break;
    case 4: r = b * std::exp(a * x + e) / 100.0; break;
    case 5: r = (b * std::exp(a * x) + e) / 100.0; break;
    case 6: r = (b * std::exp(a * x) + x * e) / 100.0; break;
    case 7: r = (b * std::exp(a * x) + x * x * e) / 100.0; break;
    case 8: r = b * std::pow(x, a + e) / 100.0; break;
    case 9: r = (b * std::pow(x, a) + e) / 100.0; break;
    case 10: r = (b * std::pow(x / 100.0, a) + x * e) / 100.0; break;
    case 11: r = (b * std::pow(x, a) + x * x * e) / 100.0; break;
    case 16: r = (a + b * std::log(x) + e) / 100.0; break;
    case 35:
    case 36: {
        const double z2 = fixed ? 0.0 : normal_sample();
        const double noise = (w > 0.0) ? std::sqrt(w) * z2 : 0.0;
        if (eqn.id == 35)
            r = (a * x + b * x * x + v * x * x * x + noise) / 100.0;
        else
            r = a * x / 100.0 + b * x * x / 1e4 + v * x * x * x / 1e6 + noise / 100.0;
        break;
    }
    default: r = 0.0; break;
    }
    if (r < 0.0) return 0.0;
    if (r > 1.0) return 1.0;
    return r;
}

struct written_out_case {
    int id;
    double a, b, v, w;
    float spill;
};

const double nan_ = std::nan("");
const double inf_ = HUGE_VAL;

// Every id, with variances zero, negative, not a number and large, small
// and huge spill, results clamped at both ends, and negative zero.
const written_out_case written_out_cases[] = {
    {0, 5, 1, 70, 0, 0.2f},        {1, 5, 1, 70, 0, 0.0f},        {1, 5, 1, 70, 0, -0.0f},
    {1, 0.1, 0.7, 3.3, 0, 0.37f},  {1, -0.0, 0, 0, 0, 0.5f},      {1, 5, 1, -4, 0, 0.2f},
    {1, 5, 1, nan_, 0, 0.2f},      {1, 5, 1, 1e6, 0, 0.2f},       {1, 90, 1, 0, 0, 0.5f},
    {1, -90, 1, 0, 0, 0.5f},       {1, 5, 1, 70, 0, 1e-30f},      {1, 5, 1, 70, 0, 3e38f},
    {1, 5, 1, 70, 0, nan_},        {2, 0.3, 1.1, 0.025, 0, 0.3f}, {2, 0, 1, -1, 0, 0.3f},
    {3, 10, 0.5, 1, 0, 0.4f},      {3, 10, 0.5, 1, 0, 0.013f},    {4, 0.05, 1, 0.25, 0, 0.2f},
    {4, 0.07, 3, 9, 0, 0.9f},      {4, 800, 1, 1, 0, 1.0f},       {5, 0.05, 1, 0.3, 0, 0.2f},
    {6, 0.05, 2, 0.03, 0, 0.2f},   {7, 0.05, 2, 0.03, 0, 0.77f},  {8, 1.4, 0.17, 0.005, 0, 0.5f},
    {8, -1.4, 0.17, 2, 0, 0.01f},  {9, 0.5, 4, 0.4, 0, 0.25f},    {10, 1, 50, 0.025, 0, 0.6f},
    {11, 0.5, 4, 0.025, 0, 0.25f}, {11, 0.5, 4, 0.025, 0, 0.0001f}, {16, 10, 5, 20, 0, 0.1f},
    {16, 10, 5, 20, 0, 1e-20f},    {35, 1, 0.01, 0, 70, 0.1f},    {35, 1, 0.01, 0.002, -70, 0.3f},
    {35, 1, 0.01, 0, nan_, 0.1f},  {36, 0.5, 0.2, 0.1, 70, 0.5f}, {36, 0.5, 0.2, 0.1, 0, 0.93f},
    {13, 50, 1, 3, 0, 0.5f},       {12, 50, 1, 3, 4, 0.5f},       {1, inf_, 1, 1, 0, 0.5f},
    {5, -inf_, 1, 1, 0, 0.5f},
};

bool same_bits(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

}  // namespace

TEST(SpillPassage, PreparedTermsMatchTheWrittenOutEquations) {
    one_dam d;
    for (const unsigned settings : {0u, unsigned(RT_SUPPRESS_VARIANCE)}) {
        current->runtime_settings = settings;
        for (const written_out_case &c : written_out_cases) {
            equation &e = d.dam->species_data[1].spill_equation;
            const equation *proto = find_default_eq(c.id);
            if (proto) e = *proto;
            e.id = c.id;
            e.param[0].value = c.a;
            e.param[1].value = c.b;
            e.param[2].value = c.v;
            e.param[3].value = c.w;
            d.dam->spill[4 * 20 + 3] = c.spill;
            // Several draws from each state, with and without a kept deviate.
            for (const double seed : {12345.0, 1.0, 2147483646.0, 977.0}) {
                for (const int spare : {0, 1}) {
                    SCOPED_TRACE(testing::Message() << "settings " << settings << " id " << c.id
                                                    << " a " << c.a << " v " << c.v << " w "
                                                    << c.w << " spill " << c.spill << " seed "
                                                    << seed << " spare " << spare);
                    dseed = seed;
                    normal_spare = -0.75;
                    normal_spare_valid = spare;
                    const double want = spill_prob_written_out(d.dam, 1, 20, 3);
                    const double want_seed = dseed, want_spare = normal_spare;
                    const int want_valid = normal_spare_valid;

                    dseed = seed;
                    normal_spare = -0.75;
                    normal_spare_valid = spare;
                    const double got = spill_prob(d.dam, 1, 20, 3);
                    EXPECT_TRUE(same_bits(got, want)) << got << " vs " << want;
                    EXPECT_TRUE(same_bits(dseed, want_seed));
                    EXPECT_TRUE(same_bits(normal_spare, want_spare));
                    EXPECT_EQ(normal_spare_valid, want_valid);

                    // Terms prepared once serve repeated draws.
                    dseed = seed;
                    normal_spare = -0.75;
                    normal_spare_valid = spare;
                    const spill_terms t = spill_terms_of(d.dam, 1, 20, 3);
                    EXPECT_TRUE(same_bits(spill_prob_of(t), want));
                    const double again = spill_prob_of(t);
                    dseed = want_seed;
                    normal_spare = want_spare;
                    normal_spare_valid = want_valid;
                    EXPECT_TRUE(same_bits(again, spill_prob_written_out(d.dam, 1, 20, 3)));
                }
            }
        }
    }
}

// The terms of a slice where the spillway is the only open route give a
// share of 1 (0 without spill), whatever the equation, and leave the
// generator as the equation itself does.
TEST(SpillPassage, SpillwayOnlyTermsGiveOneWithTheEquationsDraws) {
    one_dam d;
    for (const unsigned settings : {0u, unsigned(RT_SUPPRESS_VARIANCE)}) {
        current->runtime_settings = settings;
        for (const written_out_case &c : written_out_cases) {
            SCOPED_TRACE(testing::Message() << "settings " << settings << " id " << c.id
                                            << " v " << c.v << " w " << c.w << " spill "
                                            << c.spill);
            equation &e = d.dam->species_data[1].spill_equation;
            if (const equation *proto = find_default_eq(c.id)) e = *proto;
            e.id = c.id;
            e.param[0].value = c.a;
            e.param[1].value = c.b;
            e.param[2].value = c.v;
            e.param[3].value = c.w;
            d.dam->spill[4 * 20 + 3] = c.spill;
            dseed = 977.0;
            normal_spare_valid = 0;
            spill_prob(d.dam, 1, 20, 3);
            const double want_seed = dseed, want_spare = normal_spare;
            const int want_valid = normal_spare_valid;
            dseed = 977.0;
            normal_spare_valid = 0;
            const double got = spill_prob_of(spill_only_terms(spill_terms_of(d.dam, 1, 20, 3)));
            EXPECT_EQ(got, c.spill != 0.0f ? 1.0 : 0.0);
            EXPECT_TRUE(same_bits(dseed, want_seed));
            EXPECT_EQ(normal_spare_valid, want_valid);
            if (want_valid) {
                EXPECT_TRUE(same_bits(normal_spare, want_spare));
            }
        }
    }
}

TEST(SpillProbClamp, BranchFreeClampKeepsEveryEdgeCase)
{
    // With variance fixed, equation 0 gives r = (base + e) / 100 before the
    // clamp; the clamp must give what the plain comparisons give, bit
    // for bit, for values inside, on and beyond both ends, signed zeros,
    // infinities and NaN.
    auto clamped_by_branches = [](double r) {
        if (r < 0.0) return 0.0;
        if (r > 1.0) return 1.0;
        return r;
    };
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    const double bases[] = {-5.0, -1e-300, -0.0, 0.0, 1e-300, 37.5, 99.99999999999999,
                            100.0, 100.00000000000001, 150.0, 1e308, -1e308,
                            inf, -inf, nan, -nan};
    for (double base : bases) {
        spill_terms t;
        t.x = 40.0;
        t.id = 0;
        t.fixed = true;  // the deviate is 0
        t.v_positive = true;
        t.sqrt_v = -1.0;  // so e = -0.0 and base + e keeps the sign of a zero base
        // Read through a volatile so that the compiler cannot fold the
        // clamp of a known constant: the run-time instructions are tested.
        volatile double opaque = base;
        t.base = opaque;
        const double want = clamped_by_branches(base / 100.0);
        const double got = spill_prob_of(t);
        EXPECT_TRUE(same_bits(got, want)) << "base " << base << ": " << got << " vs " << want;
    }
}

// Parameters outside an equation's range: a value beyond 0..1, infinite
// ones included, is clamped; a NaN (0 times an overflowed exponential) is
// no fraction and comes out as NaN from both forms, for the dam model to
// stop the game on.
TEST(SpillPassage, OutOfRangeValuesAreClampedAndNanIsPassedOn) {
    one_dam d;
    current->runtime_settings = RT_SUPPRESS_VARIANCE;
    struct clamp_case {
        int id;
        float a, b;
        float spill;
        double expect; // NaN: NaN expected
    };
    const clamp_case cases[] = {
        {4, 30.0f, 1.0f, 0.25f, 1.0},              // exp(750) is inf: 1
        {4, 30.0f, -1.0f, 0.25f, 0.0},             // -inf: 0
        {4, 30.0f, 0.0f, 0.25f, std::nan("")},     // 0 exp(750): NaN
        {4, 0.05f, 1.0f, 0.2f, std::exp(1.0) / 100.0}, // in range: unchanged
        {1, 250.0f, 0.0f, 0.5f, 1.0},              // 2.5: 1
        {9, -2.0f, 1.0f, 0.0001f, 1.0},            // 0.01^-2 / 100 = 100: 1
    };
    for (const clamp_case &c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " a " << c.a << " b " << c.b);
        equation &e = d.dam->species_data[1].spill_equation;
        e = *find_default_eq(c.id);
        e.param[0].value = c.a;
        e.param[1].value = c.b;
        e.param[2].value = 0.0f;
        d.dam->spill[4 * 120 + 1] = c.spill;
        const double whole = spill_prob(d.dam, 1, 120, 1);
        const double split = spill_prob_of(spill_terms_of(d.dam, 1, 120, 1));
        if (std::isnan(c.expect)) {
            EXPECT_TRUE(std::isnan(whole)) << whole;
            EXPECT_TRUE(std::isnan(split)) << split;
        } else {
            EXPECT_NEAR(whole, c.expect, 1e-8);
            EXPECT_TRUE(same_bits(whole, split)) << whole << " vs " << split;
        }
    }
}
