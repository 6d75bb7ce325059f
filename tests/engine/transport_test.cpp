// Transport records and the delivery of collected fish: validity, the
// defaults, river distance, the delay, interpolated mortality, and
// collected = delivered + censored late in the season.
#include "engine/transport.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "engine/equation.h"
#include "engine/heap.h"
#include "engine/records.h"
#include "support/fixture_river.h"

namespace {

// Dam above two reaches of 100 miles and the 10-mile mouth reach:
// mouth <- far <- near <- dam <- top.
class TransportRig : public ::testing::Test {
protected:
    // Segments of the rig's river, linked from mouth to top in SetUp; the dam is made with a dam
    // part and the others with reach parts.
    river_segment *mouth, *far_reach, *near_reach, *dam, *top;
    // Release started at the dam site; its path is the list of segments that at() walks.
    release *rls = nullptr;

    void SetUp() override {
        // Clears records left by an earlier test before the heap and segments are made anew, so
        // each test starts from an empty river.
        destroy_river_records();
        heap_init(PASSAGE_BLOCK_SIZE, 64);
        mouth = new_river_segment(REACH_SEG);
        far_reach = new_river_segment(REACH_SEG);
        near_reach = new_river_segment(REACH_SEG);
        dam = new_river_segment(DAM_SEG);
        top = new_river_segment(REACH_SEG);
        river_segment *chain[] = {mouth, far_reach, near_reach, dam, top};
        // Four links for five segments: each segment's up is the next one upstream, and that one's
        // down points back.
        for (int i = 0; i + 1 < 5; ++i) {
            chain[i]->up = chain[i + 1];
            chain[i + 1]->down = chain[i];
        }
        // The dam has no reach length, so distances from it count only the reaches below it: 100 +
        // 100 to the mouth reach, or 210 with the mouth reach itself.
        mouth->reach->length = 10.0f;
        far_reach->reach->length = 100.0f;
        near_reach->reach->length = 100.0f;
        top->reach->length = 7.0f;
        num_specs = 1;
        spec_names = {"Chinook 1"};
        allocate_species();
        allocate_dam_species(dam);
        // Transport mortality starts as a copy of default equation 28; set_mortality overwrites
        // its four parameters.
        dam->dam->species_data[0].trans_mort_equation = *find_default_eq(28);
        rel_site *site = new_release_site("Dam Site");
        site->seg = dam;
        rls = construct_release();
        rls->start_date = 100;
        activate_release(rls);
        // With variance suppressed, mortality comes from the equation alone; one test clears the
        // flag to draw it from a low/high range instead. Water travel time is the equation's input
        // and stays zero unless a test sets it.
        current->runtime_settings = RT_SUPPRESS_VARIANCE;
        current->water_travel_time = 0.0f;
    }
    void TearDown() override {
        current->runtime_settings = 0;
        current->water_travel_time = 0.0f;
        destroy_river_records();
    }
    translist record(river_segment *target, float rate = 100.0f) {
        translist t;
        // A null source fills the record with copy_trns's defaults; only the source, target and
        // rate are then set.
        copy_trns(nullptr, &t);
        t.source_seg = dam;
        t.target_seg = target;
        t.transport_rate = rate;
        return t;
    }
    // Walks the release's path to the segment's data in the first game slot. The segment must be
    // on the path, since the loop never checks for the end.
    rls_seg_data &at(river_segment *s) {
        rls_seg *e = rls->path;
        while (e->seg != s) e = e->next;
        return *e->game_data[0];
    }
    // The parameters as the mortality test reads them: mortality m1 up to travel time tt1, m2 from
    // tt2 on, and a straight line between.
    void set_mortality(float tt1, float m1, float tt2, float m2) {
        equation &e = dam->dam->species_data[0].trans_mort_equation;
        e.param[0].value = tt1;
        e.param[1].value = m1;
        e.param[2].value = tt2;
        e.param[3].value = m2;
    }
};

TEST_F(TransportRig, ValidOnlyForAReleasePointStrictlyBelowAtAPositiveRate) {
    struct {
        const char *name;
        river_segment *target;
        float rate;
        int valid;
    } cases[] = {
        {"mouth", mouth, 100, 1}, {"next reach", near_reach, 50, 1}, {"same", dam, 100, 0},
        {"above", top, 100, 0},   {"zero rate", mouth, 0, 0},       {"negative rate", mouth, -5, 0},
        {"no target", nullptr, 100, 0},
    };
    for (const auto &c : cases) {
        translist t = record(c.target, c.rate);
        EXPECT_EQ(trns_valid(&t), c.valid) << c.name;
        // add_transport agrees with trns_valid and installs the record only when it is valid.
        // remove_transport after each case leaves the dam with no record for the next case.
        EXPECT_EQ(add_transport(&t), c.valid) << c.name;
        EXPECT_EQ(dam->dam->transport != nullptr, c.valid == 1) << c.name;
        remove_transport(dam);
    }
    EXPECT_EQ(trns_valid(nullptr), 0);
}

TEST_F(TransportRig, RiverDistanceSumsTheReachesBetween) {
    // The target's own reach is not counted: near 100 + far 100 = 200. The third argument adds
    // miles (100 + 3 = 103), but not when source and target are the same segment. A null target
    // runs through the mouth reach too.
    EXPECT_EQ(river_distance(dam, mouth, 0), 200.0f);
    EXPECT_EQ(river_distance(dam, far_reach, 3), 103.0f);
    EXPECT_EQ(river_distance(dam, nullptr, 0), 210.0f); // to the mouth
    EXPECT_EQ(river_distance(dam, dam, 5), 0.0f);
}

TEST_F(TransportRig, InterpolatedMortality) {
    equation e = *find_default_eq(28);
    e.param[0].value = 10;
    e.param[1].value = 0.1f;
    e.param[2].value = 30;
    e.param[3].value = 0.5f;
    struct {
        float tt, mean, want;
    } cases[] = {
        {5, 0, 0.1f},   {10, 0, 0.1f},    {20, 0, 0.3f},  {25, 0, 0.4f}, {30, 0, 0.5f},
        {31, 0, 0.5f},  {20, 0.1f, 0.4f}, {40, 0.7f, 1}, {5, -0.3f, 0},
    };
    // The mean is added to the interpolated value and the sum is kept within [0, 1]. At 20 the
    // line gives 0.3, and adding 0.1 gives 0.4. 0.5 + 0.7 caps at 1, and 0.1 - 0.3 floors at 0.
    for (const auto &c : cases)
        EXPECT_NEAR(compute_trans_mort(c.tt, &e, c.mean), c.want, 1e-6) << c.tt << " " << c.mean;
}

TEST_F(TransportRig, DeliveryIsDelayedByTravelTimeWithMortality) {
    // 200 miles at 100 miles a day: 4 half-day steps.
    translist t = record(mouth);
    ASSERT_EQ(add_transport(&t), 1);
    set_mortality(10, 0.1f, 30, 0.5f);
    // 20 lies halfway between 10 and 30, so mortality is 0.1 + 0.5 * (0.5 - 0.1) = 0.3 and
    // survival is 0.7.
    current->water_travel_time = 20.0f; // mortality 0.3
    ASSERT_EQ(clear_seg_data(rls, 0), 1);
    rls_seg_data &d = at(dam);
    // Value-initialised, so every step not set below collects zero.
    d.collected.reset(new float[STEPS_IN_SEASON]());
    d.collected[0] = 100.0f;
    d.collected[10] = 50.0f;
    ASSERT_EQ(transport_fish(rls, rls->path, dam->dam->transport.get(), 0), 0);
    rls_seg_data &m = at(mouth);
    ASSERT_TRUE(m.transported_in);
    // The 100 collected at step 0 arrive at step 4 as 100 * 0.7; the 50 at step 10 arrive at step
    // 14 as 35.
    EXPECT_NEAR(m.transported_in[4], 70.0f, 1e-4);
    EXPECT_NEAR(m.transported_in[14], 35.0f, 1e-4);
    EXPECT_EQ(m.censored, 0.0f);
    // A mortality range is drawn once, within [0, 1].
    current->runtime_settings = 0;
    dam->dam->species_data[0].transport_mort_low = -0.5f;
    dam->dam->species_data[0].transport_mort_high = 0.9f;
    // Emptied so that the second run's deliveries are read on their own.
    std::fill(m.transported_in.get(), m.transported_in.get() + STEPS_IN_SEASON, 0.0f);
    ASSERT_EQ(transport_fish(rls, rls->path, dam->dam->transport.get(), 0), 0);
    const float survival = m.transported_in[4] / 100.0f;
    EXPECT_GE(survival, 0.0f);
    EXPECT_LE(survival, 1.0f);
    // One draw serves every step, so both batches share the same survival fraction.
    EXPECT_NEAR(m.transported_in[14], 50.0f * survival, 1e-4);
}

TEST_F(TransportRig, LateFishAreCensoredAtTheReleasePoint) {
    // Start day 360: the release point reads 12 steps; with a delay of 4,
    // fish collected from step 8 on land after the last step it reads.
    translist t = record(mouth);
    ASSERT_EQ(add_transport(&t), 1);
    // Zero mortality keeps every count whole, so sums of delivered and censored fish compare
    // exactly.
    set_mortality(0, 0, 0, 0);
    rls->start_date = 360;
    ASSERT_EQ(clear_seg_data(rls, 0), 1);
    rls_seg_data &d = at(dam);
    d.collected.reset(new float[STEPS_IN_SEASON]());
    float collected = 0;
    // Steps 0 to 11 collect 10 to 21 fish, 186 in all.
    for (int k = 0; k < 12; ++k) collected += d.collected[k] = 10.0f + k;
    at(mouth).censored = 2.5f; // what was there already stays
    ASSERT_EQ(transport_fish(rls, rls->path, dam->dam->transport.get(), 0), 0);
    rls_seg_data &m = at(mouth);
    float delivered = 0;
    for (int k = 0; k < STEPS_IN_SEASON; ++k) delivered += m.transported_in[k];
    // Steps 0 to 7 land at steps 4 to 11, the last step read, delivering 108 fish.
    EXPECT_EQ(delivered, 10.0f + 11 + 12 + 13 + 14 + 15 + 16 + 17);
    // Steps 8 to 11 would land at steps 12 to 15, beyond that last step; their 78 fish are added
    // to the 2.5 already censored.
    EXPECT_EQ(m.censored - 2.5f, 18.0f + 19 + 20 + 21);
    EXPECT_EQ(delivered + m.censored - 2.5f, collected);
}

TEST(TransportDelay, BoundedToTheSeasonWhateverTheRate) {
    const struct {
        float miles, rate;
        int limit, want;
    } cases[] = {
        {200.0f, 100.0f, 732, 4},        // whole part of 2 * 200 / 100
        {210.0f, 100.0f, 732, 4},        // 4.2 steps
        {0.0f, 100.0f, 732, 0},          // release point right below the dam
        {200.0f, 1e-8f, 732, 732},       // 4e10 steps: past any int
        {200.0f, 1e-45f, 732, 732},      // denormal rate: an infinite quotient
        {3e38f, 100.0f, 732, 732},       // an absurd river length
        {365.5f, 1.0f, 732, 731},        // lands on the last step
        {366.0f, 1.0f, 732, 732},        // one step too late
        {200.0f, 100.0f, 3, 3},          // a late release reads few steps
        {200.0f, 100.0f, 0, 0},
        {-5.0f, 100.0f, 732, 0},         // never before the collection
        {200.0f, -1.0f, 732, 0},
    };
    // The delay is the whole part of 2 * miles / rate half-day steps. A result at or past the
    // limit returns the limit, and a negative one returns 0. So 365.5 miles at 1 mile a day gives
    // 731, inside a limit of 732, while 366 miles gives 732 and is capped.
    for (const auto &c : cases)
        EXPECT_EQ(transport_delay(c.miles, c.rate, c.limit), c.want)
            << c.miles << " mi at " << c.rate << " mi/day, limit " << c.limit;
    // A NaN distance counts as beyond the season, like an infinite quotient.
    EXPECT_EQ(transport_delay(std::numeric_limits<float>::quiet_NaN(), 100.0f, 732), 732);
}

// A rate set after the record was read (as from a window) or a long river
// still delivers nothing outside the season: the fish are censored.
TEST_F(TransportRig, RateOrDistanceBeyondTheSeasonCensorsEverything) {
    const struct {
        const char *what;
        float rate, far_miles;
    } cases[] = {
        {"tiny rate", 1e-8f, 100.0f},
        {"smallest denormal rate", 1e-45f, 100.0f},
        {"huge distance", 100.0f, 3e38f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The far reach's length is set on each pass, because SetUp runs once for all the cases.
        far_reach->reach->length = c.far_miles;
        translist t = record(mouth, c.rate);
        ASSERT_EQ(add_transport(&t), 1);
        set_mortality(0, 0, 0, 0);
        // Clearing the release's data each pass restarts the mouth's censored total, which must
        // come to 107 in every case.
        ASSERT_EQ(clear_seg_data(rls, 0), 1);
        rls_seg_data &d = at(dam);
        d.collected.reset(new float[STEPS_IN_SEASON]());
        d.collected[0] = 100.0f;
        d.collected[STEPS_IN_SEASON - 1] = 7.0f;
        ASSERT_EQ(transport_fish(rls, rls->path, dam->dam->transport.get(), 0), 0);
        rls_seg_data &m = at(mouth);
        // Every collected fish is censored, both the 100 at the first step and the 7 at the last,
        // and none is delivered.
        EXPECT_EQ(m.censored, 107.0f);
        for (int k = 0; k < STEPS_IN_SEASON; ++k) ASSERT_EQ(m.transported_in[k], 0.0f) << k;
    }
}

TEST_F(TransportRig, MissingTargetOnThePathFails) {
    // Top lies above the dam. The record is passed straight to transport_fish rather than added,
    // since add_transport refuses it.
    translist t = record(top); // not on the release's path
    LogCapture log;
    ASSERT_EQ(clear_seg_data(rls, 0), 1);
    EXPECT_EQ(transport_fish(rls, rls->path, &t, 0), -1);
    EXPECT_EQ(log.count("unable to find transport target seg!"), 1);
}

TEST_F(TransportRig, RemovingTransportFreesTheVectorsAtBothEnds) {
    translist t = record(far_reach);
    ASSERT_EQ(add_transport(&t), 1);
    ASSERT_EQ(clear_seg_data(rls, 0), 1);
    at(dam).collected.reset(new float[STEPS_IN_SEASON]());
    at(far_reach).transported_in.reset(new float[STEPS_IN_SEASON]());
    // This vector belongs to no record here and must survive the removal.
    at(mouth).transported_in.reset(new float[STEPS_IN_SEASON]()); // not this record's
    // Removal drops the dam's record and frees both the source's collected vector and the target's
    // transported_in vector.
    remove_transport(dam);
    EXPECT_FALSE(dam->dam->transport);
    EXPECT_FALSE(at(dam).collected);
    EXPECT_FALSE(at(far_reach).transported_in);
    EXPECT_TRUE(at(mouth).transported_in);
}

TEST(TransportDefaults, OnTheFixtureRiver) {
    FixtureRiver::build();
    translist t;
    copy_trns(nullptr, &t);
    EXPECT_EQ(t.start_by_date, 1);
    EXPECT_EQ(t.start_date, 15);
    EXPECT_EQ(t.start_count, 500);
    EXPECT_EQ(t.max_restarts, 1);
    EXPECT_EQ(t.restart_by_date, 0);
    EXPECT_EQ(t.restart_date, 100);
    EXPECT_EQ(t.end_date, 200);
    EXPECT_EQ(t.num_low_days, 5);
    EXPECT_FLOAT_EQ(t.hfl_passed_perc, 0.8f);
    EXPECT_EQ(t.high_flow, 125.0f);
    EXPECT_EQ(t.transport_rate, 100.0f);
    // The default high-flow species is the second species, and the default target is the river
    // mouth.
    EXPECT_EQ(t.high_flow_species, &specs[1]);
    EXPECT_EQ(t.target_seg, river_mouth);
    // The fixture has only two dams: no default source, so not valid.
    EXPECT_EQ(t.source_seg, nullptr);
    EXPECT_EQ(trns_valid(&t), 0);
    FixtureRiver::destroy();
}

} // namespace
