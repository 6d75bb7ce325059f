// Spill at a dam: planned spill per six-hour slice from the fish spill
// hours and planned periods, the final spill split per slice, the spill
// passage equations, and freeing the schedules.
#include "engine/spill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
    EXPECT_EQ(log.count("excessive plan spill at Spill Dam, setting to 1.0\n"), 1);
    EXPECT_TRUE(water_is_sound());

    // Without fish spill hours the plan is refused.
    destroy_period_struct(d.dam->fish_spill);
    d.dam->fish_spill = nullptr;
    set_dam_planned_spill(d.seg);
    for (int s = 0; s < SLICES_IN_SEASON; ++s) ASSERT_EQ(p[s], 0.0f) << s;
    EXPECT_EQ(log.count("no fish spill hours for plan spill at Spill Dam\n"), 1);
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
