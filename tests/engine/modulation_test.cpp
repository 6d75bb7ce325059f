// Flow modulation: run means and lowest flows kept, dry days kept dry, the
// warning and error cases, noise carried down to the next active segment,
// the weekly pattern and the seasonal headwater flows.
#include "engine/modulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/flow.h"
#include "engine/headwater.h"
#include "engine/random.h"
#include "engine/records.h"
#include "support/log_capture.h"
#include "support/water_invariants.h"

namespace {

// Creates a segment of the given type and, when down is given, links it just above down in both
// directions. A later make with the same down replaces down->up, so the fork in the headwater test
// is linked by hand.
river_segment *make(int type, const char *name, river_segment *down = nullptr) {
    river_segment *s = new_river_segment(type);
    s->seg_name = name;
    if (down) {
        down->up = s;
        s->down = down;
    }
    return s;
}

// Sets dseed and clears normal_spare_valid together, so two seeds with the same value yield the
// same normal_sample draws; NoiseSeries compares two such runs draw for draw.
void seed(double s) {
    dseed = s;
    normal_spare_valid = 0;
}

// Mean of f over days a to b - 1, a half-open range, so b must exceed a. For example, mean_of(f,
// 150, 366) covers the 216 days of the 70 run.
double mean_of(const float *f, int a, int b) {
    double m = 0;
    for (int d = a; d < b; ++d) m += f[d];
    return m / (b - a);
}

// Mouth <- Lower Dam <- Pool <- Upper Dam <- Spring, both dams active.
struct two_dams {
    river_segment *mouth, *lower, *pool, *upper, *spring;
    // Species come first, then the chain from the mouth upward, so each make can link to the
    // segment already below it. runtime_settings 0 leaves variance on, and both dams share one set
    // of noise settings.
    two_dams() {
        allocate_species();
        current->runtime_settings = 0;
        mouth = make(REACH_SEG, "Mouth");
        lower = make(DAM_SEG, "Lower Dam", mouth);
        pool = make(REACH_SEG, "Pool", lower);
        upper = make(DAM_SEG, "Upper Dam", pool);
        spring = make(HEADWATER_SEG, "Spring", upper);
        for (river_segment *d : {lower, upper}) {
            d->dam->mod_ou_r = 0.5f;
            d->dam->mod_ou_sigma = 12;
            d->dam->mod_norm_sigma = 3;
        }
    }
    ~two_dams() { destroy_river_records(); }
};

}  // namespace

TEST(WeekPattern, FirstWeekdayOfTheYearAndShape) {
    struct {
        int year, jan0;
    } years[] = {{0, 0}, {1900, 0}, {1901, 1}, {1999, 4}, {2000, 5}, {2001, 0}, {2024, 0}};
    for (auto &y : years) EXPECT_EQ(jan0(y.year), y.jan0) << y.year;
    // The seventh day of 2001 is the low of the week.
    EXPECT_NEAR(weekly_shape(2001, 6), -2.0, 1e-12);
    // Day 13 is day 6 plus a week, so the shape repeats every seven days.
    EXPECT_NEAR(weekly_shape(2001, 13), -2.0, 1e-12);
    EXPECT_NEAR(weekly_shape(2001, 0), -0.1748196, 1e-6);
    // 2000 starts five days later in the week.
    EXPECT_NEAR(weekly_shape(2000, 1), -2.0, 1e-12);
    // The shape over the week sums to zero, so the weekly pattern alone adds nothing to a week's
    // total flow.
    double week = 0;
    for (int d = 0; d < 7; ++d) week += weekly_shape(2001, d);
    EXPECT_NEAR(week, 0.0, 1e-12);
}

TEST(NoiseSeries, SettlesThirtyFiveDrawsAndDrawsFourHundred) {
    allocate_species();
    std::vector<double> out(DAYS_IN_SEASON, -1);
    // With variance suppressed, orn_uhlen writes zero on every day, overwriting the -1 fill.
    current->runtime_settings = RT_SUPPRESS_VARIANCE;
    orn_uhlen(out.data(), 0.5, 12);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](double v) { return v == 0.0; }));

    current->runtime_settings = 0;
    seed(777);
    std::vector<double> z(400);
    for (double &v : z) v = normal_sample();
    // after is draw 401 from seed 777, the reference for how many draws orn_uhlen uses.
    const double after = normal_sample();
    seed(777);
    orn_uhlen(out.data(), 1.0, 3.0);  // r = 1: independent normal noise
    // With r = 1 and sigma 3, day d is 3 times draw d + 34. Draws 0 to 33 feed no day, and 34
    // draws plus 366 days make the 400 drawn, as the next check confirms.
    for (int d : {0, 1, 200, 365}) EXPECT_DOUBLE_EQ(out[d], 3.0 * z[d + 34]) << d;
    EXPECT_DOUBLE_EQ(normal_sample(), after);
    // No two_dams destructor runs here, so destroy_river_records is called by hand.
    destroy_river_records();
}

TEST(DamModulation, RunMeansAndLowestFlowKept) {
    two_dams r;
    float *f = r.upper->dam->flow;
    // There are three runs: 100 on days 0-99, dry on days 100-149 and 70 on days 150-365. Each
    // run's mean must survive modulation.
    for (int d = 0; d < DAYS_IN_SEASON; ++d) f[d] = d < 100 ? 100 : d < 150 ? 0 : 70;
    r.upper->dam->river_flow_min = 60;
    r.upper->dam->flow_min = 20;
    r.upper->dam->mod_ou_sigma = 40;  // enough noise to reach the lowest flow
    for (double s : {11.0, 2024.0, 99991.0}) {
        SCOPED_TRACE(s);
        // f is refilled for each seed because modulate_dam_flows changes it in place.
        for (int d = 0; d < DAYS_IN_SEASON; ++d) f[d] = d < 100 ? 100 : d < 150 ? 0 : 70;
        seed(s);
        // 0 means modulation went ahead; the refused case further down returns 1.
        EXPECT_EQ(modulate_dam_flows(2001, r.upper, nullptr, nullptr), 0);
        EXPECT_NEAR(mean_of(f, 0, 100), 100, 1e-3);
        EXPECT_NEAR(mean_of(f, 150, 366), 70, 1e-3);
        // Dry days stay exactly zero, however much noise the neighbouring runs get.
        for (int d = 100; d < 150; ++d) ASSERT_EQ(f[d], 0.0f) << d;
        EXPECT_GE(*std::min_element(f, f + 100), 60 - 1e-3f);
        EXPECT_GE(*std::min_element(f + 150, f + 366), 60 - 1e-3f);
        // With sigma 40 the 70 run dips to river_flow_min 60 but never below it.
        EXPECT_NEAR(*std::min_element(f + 150, f + 366), 60, 1e-3f);  // the bound was reached
        // A value above 100.5 somewhere shows that noise was added rather than flows left flat.
        EXPECT_GT(*std::max_element(f, f + 100), 100.5f);
        EXPECT_TRUE(water_is_sound());
    }
}

TEST(DamModulation, WeeklyPatternAloneWithoutVariance) {
    two_dams r;
    current->runtime_settings = RT_SUPPRESS_VARIANCE;
    float *f = r.upper->dam->flow;
    std::fill(f, f + DAYS_IN_SEASON, 100.0f);
    r.upper->dam->mod_weekly_amp = 5;
    modulate_dam_flows(2001, r.upper, nullptr, nullptr);
    // Days 6 and 13 fall on the same weekday, so they get the same weekly term.
    EXPECT_NEAR(f[6] - f[13], 0, 1e-4f);
    // The weekly term is mod_weekly_amp times weekly_shape: 5 * (-2.0 - (-0.1748196)) ≈ -9.126
    // between days 6 and 0.
    EXPECT_NEAR(f[6] - f[0], 5 * (-2.0 + 0.1748196), 1e-3f);
    EXPECT_NEAR(mean_of(f, 0, 366), 100, 1e-3);
}

TEST(DamModulation, LowFlowWarnsAndNegativeFlowIsRefused) {
    LogCapture log;
    two_dams r;
    float *f = r.upper->dam->flow;
    r.upper->dam->river_flow_min = 60;
    r.upper->dam->mod_ou_sigma = 40;
    // Flows of 30 sit under river_flow_min 60. The run still modulates with one warning, flows
    // stay at or above zero and the mean of 30 is kept.
    std::fill(f, f + DAYS_IN_SEASON, 30.0f);
    seed(4242);
    EXPECT_EQ(modulate_dam_flows(2001, r.upper, nullptr, nullptr), 0);
    EXPECT_EQ(log.count("Input flow value below minimum allowed at Upper Dam."), 1);
    EXPECT_GE(*std::min_element(f, f + DAYS_IN_SEASON), -1e-4f);
    EXPECT_LT(*std::min_element(f, f + DAYS_IN_SEASON), 30.0f);
    EXPECT_NEAR(mean_of(f, 0, 366), 30, 1e-3);

    // A negative input flow from day 200 on makes modulate_dam_flows return 1, log the error once
    // and leave every day as given.
    for (int d = 0; d < DAYS_IN_SEASON; ++d) f[d] = d < 200 ? 50.0f : -5.0f;
    std::vector<float> given(f, f + DAYS_IN_SEASON);
    EXPECT_EQ(modulate_dam_flows(2001, r.upper, nullptr, nullptr), 1);
    EXPECT_EQ(log.count("Negative flow value in flow archive file at Upper Dam."), 1);
    EXPECT_TRUE(std::equal(given.begin(), given.end(), f));
}

TEST(DamModulation, ChangeAboveIsCarriedToTheNextActiveSegment) {
    two_dams r;
    r.lower->dam->mod_norm_sigma = 0;  // the lower dam adds no noise of its own
    std::fill(r.upper->dam->flow, r.upper->dam->flow + DAYS_IN_SEASON, 80.0f);
    std::fill(r.lower->dam->flow, r.lower->dam->flow + DAYS_IN_SEASON, 90.0f);
    seed(31337);
    // A null entry ends the list of dams to modulate.
    river_segment *list[] = {r.lower, r.upper, nullptr};
    modulate_flows(2001, list, nullptr);
    // The pool between the dams is marked with derived_flow 1.
    EXPECT_EQ(r.pool->derived_flow, 1);
    int changed = 0;
    for (int d = 0; d < DAYS_IN_SEASON; ++d) {
        // With its own noise off, the lower dam's daily change from 90 matches the upper dam's
        // change from 80 to within 1e-3.
        EXPECT_NEAR(r.lower->dam->flow[d] - 90, r.upper->dam->flow[d] - 80, 1e-3f) << d;
        if (std::fabs(r.upper->dam->flow[d] - 80) > 0.1f) ++changed;
    }
    // More than 100 changed days keeps the match above from passing on flows that never moved.
    EXPECT_GT(changed, 100);
    EXPECT_TRUE(water_is_sound());
}

// ---------------------------------------------------------------------------
// Headwaters.

TEST(HeadwaterFlows, SeasonalShapeScaledByMeanFlow) {
    allocate_species();
    river_segment *hw = make(HEADWATER_SEG, "Spring");
    headwater_part &h = *hw->headw;
    h.flow_mean = 5;
    h.mod_coeffs_a[0] = 1;
    h.mod_coeffs_a[1] = 0.3f;
    h.mod_ou_r = 0.925f;
    h.mod_hi_sigma = 0.25f;
    h.mod_lo_sigma = 0.05f;
    h.mod_start_hi_sigma = 46;
    h.mod_end_hi_sigma = 196;
    // omega is one cycle per 365 days.
    const double omega = 2 * 3.14159265358979 / 365;

    current->runtime_settings = RT_SUPPRESS_VARIANCE;
    std::vector<float> flow(DAYS_IN_SEASON, -1);
    // With variance off, the flow is the scale 2 times flow_mean 5 times (a0 + a1 cos(d omega)):
    // 13 on day 0, about 7 on day 182.
    compute_headwater_flows(&h, 2, flow.data());
    for (int d : {0, 91, 182, 364})
        EXPECT_NEAR(flow[d], 2 * 5 * (1 + 0.3 * std::cos(d * omega)), 1e-4) << d;
    // Day 365 copies day 364 rather than starting a new cycle.
    EXPECT_EQ(flow[365], flow[364]);

    // With noise the season's mean stays that of the shape.
    current->runtime_settings = 0;
    seed(5);
    compute_headwater_flows(&h, 2, flow.data());
    // The cosine sums to zero over 365 whole days, so with noise the mean of days 0-364 stays 2 *
    // 5 * 1 = 10.
    EXPECT_NEAR(mean_of(flow.data(), 0, 365), 10, 1e-3);
    EXPECT_GT(std::fabs(flow[100] - 2 * 5 * (1 + 0.3 * std::cos(100 * omega))), 1e-3);
    destroy_river_records();
}

TEST(HeadwaterFlows, OnlyHeadwatersNotHeldByADamWithoutBasin) {
    allocate_species();
    current->runtime_settings = RT_SUPPRESS_VARIANCE;
    current->hw_flow_prop = 1;
    river_segment *mouth = make(REACH_SEG, "Mouth");
    river_segment *dam = make(DAM_SEG, "Dam", mouth);
    river_segment *held = make(HEADWATER_SEG, "Held Spring", dam);
    river_segment *free_hw = make(HEADWATER_SEG, "Free Spring");
    // free_hw joins the mouth as its fork, set by hand because make would overwrite mouth->up,
    // which already holds the dam.
    free_hw->down = mouth;
    mouth->fork = free_hw;
    for (river_segment *h : {held, free_hw}) {
        h->headw->flow_mean = 7;
        h->headw->mod_coeffs_a[0] = 1;
        std::fill(h->headw->flow, h->headw->flow + DAYS_IN_SEASON, 1.0f);
    }
    modulate_unreg_headwaters();
    // held sits above a dam with no basin, so modulate_unreg_headwaters leaves its flow of 1,
    // while the free headwater gets its flow_mean of 7.
    EXPECT_EQ(held->headw->flow[50], 1.0f);
    EXPECT_FLOAT_EQ(free_hw->headw->flow[50], 7.0f);

    // Once the dam has a basin, the headwater above it is modulated as well.
    add_basin(dam, 0, 100);
    modulate_unreg_headwaters();
    EXPECT_FLOAT_EQ(held->headw->flow[50], 7.0f);
    destroy_river_records();
}
