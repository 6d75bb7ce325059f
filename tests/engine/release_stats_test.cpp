// Statistics of passage vectors: days of first and last passage, mean,
// median, mode with ties, spread, route totals and the mean flow window.
#include "engine/release_stats.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "engine/heap.h"
#include "engine/records.h"
#include "support/fixture_river.h"

namespace {

// A per-game record whose passage is a vector of the test (never a heap
// block, so it is detached before the record goes).
struct Record {
    std::vector<float> passage = std::vector<float>(STEPS_IN_SEASON, 0.0f);
    rls_seg_data data;
    Record() { data.passage = passage.data(); }
    ~Record() { data.passage = nullptr; }
};

struct StatsCase {
    const char *name;
    std::vector<std::pair<int, float>> fish; // (step, fish)
    int start_day;
    int first_day, last_day;
    float total, mean, median, mode, std_dev;
};

class ComputeStatsTest : public ::testing::TestWithParam<StatsCase> {};

TEST_P(ComputeStatsTest, Examples) {
    const StatsCase &c = GetParam();
    river_segment reach;
    reach.seg_type = REACH_SEG;
    Record r;
    for (auto [step, n] : c.fish) r.passage[step] = n;
    compute_stats(&r.data, &reach, c.start_day, 0);
    const rls_stats &s = r.data.stats;
    EXPECT_EQ(s.computed, 1);
    EXPECT_EQ(s.first_day, c.first_day);
    EXPECT_EQ(s.last_day, c.last_day);
    EXPECT_FLOAT_EQ(s.total, c.total);
    EXPECT_NEAR(s.mean, c.mean, 1e-4);
    EXPECT_NEAR(s.median, c.median, 1e-4);
    EXPECT_FLOAT_EQ(s.mode, c.mode);
    EXPECT_NEAR(s.std_dev, c.std_dev, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, ComputeStatsTest,
    ::testing::Values(
        // One step: median step 9 + 2.5/5 - 0.5 = 9.
        StatsCase{"single", {{9, 5.0f}}, 100, 104, 104, 5.0f, 104.5f, 104.5f, 104.5f, 0.0f},
        // Below one fish nowhere counts for first/last day.
        StatsCase{"tenths",
                  {{0, 0.4f}, {1, 0.4f}, {2, 0.4f}, {3, 0.4f}, {4, 0.4f},
                   {5, 0.4f}, {6, 0.4f}, {7, 0.4f}, {8, 0.4f}, {9, 0.4f}},
                  50, 50, 50, 4.0f, 52.25f, 52.25f, 50.0f, 1.4361407f},
        // Equal maxima at steps 10 and 12: the earlier is the mode. Half
        // the total (4) is first exceeded at step 12: 12 + 0/4 - 0.5.
        StatsCase{"tie", {{10, 4.0f}, {12, 4.0f}}, 0, 5, 6, 8.0f, 5.5f, 5.75f, 5.0f, 0.5f},
        // Two steps 1:3: mean step 10.75, variance 0.1875 steps^2.
        StatsCase{"skew", {{10, 1.0f}, {11, 3.0f}}, 20, 25, 25, 4.0f, 25.375f,
                  20 + 0.5f * (11 + 1.0f / 3.0f - 0.5f), 25.5f, 0.5f * 0.4330127f}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ComputeStats, EmptyVectorStaysUncomputed) {
    river_segment reach;
    reach.seg_type = REACH_SEG;
    Record r;
    compute_stats(&r.data, &reach, 10, 0);
    EXPECT_EQ(r.data.stats.computed, 0);
    EXPECT_EQ(r.data.stats.total, 0.0f);
}

TEST(ComputeStats, ComputedRecordIsNotRecomputedUntilCleared) {
    river_segment reach;
    reach.seg_type = REACH_SEG;
    Record r;
    r.passage[4] = 2.0f;
    compute_stats(&r.data, &reach, 0, 0);
    r.passage[4] = 6.0f;
    compute_stats(&r.data, &reach, 0, 0);
    EXPECT_FLOAT_EQ(r.data.stats.total, 2.0f);
    r.data.stats.computed = 0;
    compute_stats(&r.data, &reach, 0, 0);
    EXPECT_FLOAT_EQ(r.data.stats.total, 6.0f);
}

// Each route total is the whole of its vector, also the fish at steps
// before the first passage step (the first day's release entering the
// release site's reach, fish entering a dam before any has passed it), at
// the season's first and last step, and each vector counted once (a reach
// recording both its passage and its routes). Which totals a segment has
// follows its type and the flags in force.
TEST(ComputeStats, RouteTotalsFollowTheFlagsInForce) {
    // Every route vector holds m, 2m, 4m and 8m fish at steps 0 and 20
    // (before the first passage at step 40), 41 and 731: 15m in all.
    struct Vector {
        std::unique_ptr<float[]> rls_seg_data::*member;
        float m;
    } const vectors[] = {
        {&rls_seg_data::entering, 100}, {&rls_seg_data::turbine_entry, 10},
        {&rls_seg_data::bypass_entry, 20}, {&rls_seg_data::spillway_entry, 30},
        {&rls_seg_data::bypass_exit, 11}, {&rls_seg_data::turbine_exit, 12},
        {&rls_seg_data::spillway_exit, 13}, {&rls_seg_data::collected, 7},
        {&rls_seg_data::transport_exit, 6},
    };
    // The nine route totals, in this order.
    float rls_stats::*const fields[] = {
        &rls_stats::total_in,   &rls_stats::turbine_in,  &rls_stats::bypass_in,
        &rls_stats::spillway_in, &rls_stats::bypass_out,  &rls_stats::turbine_out,
        &rls_stats::spillway_out, &rls_stats::transport_in, &rls_stats::transport_out,
    };
    using Totals = std::array<float, std::size(fields)>;
    constexpr Totals none{}, input_only{1500, 0, 0, 0, 0, 0, 0, 0, 0},
        transport{0, 0, 0, 0, 0, 0, 0, 105, 90},
        routes{1500, 150, 300, 450, 165, 180, 195, 0, 0},
        everything{1500, 150, 300, 450, 165, 180, 195, 105, 90};
    struct {
        const char *name;
        int type;
        uint32_t flags;
        Totals want;
    } const cases[] = {
        {"dam, passage", DAM_SEG, OUTPUT_PASSAGE, none},
        {"dam, transport", DAM_SEG, OUTPUT_TRANSPORT, transport},
        {"dam, routes", DAM_SEG, OUTPUT_ROUTING, everything},
        {"powerhouse, all three", POWERHOUSE_SEG,
         OUTPUT_PASSAGE | OUTPUT_TRANSPORT | OUTPUT_ROUTING, everything},
        {"reach, passage", REACH_SEG, OUTPUT_PASSAGE, input_only},
        {"reach, passage and routes", REACH_SEG, OUTPUT_PASSAGE | OUTPUT_ROUTING, routes},
        {"reach, transport", REACH_SEG, OUTPUT_TRANSPORT, none},
        {"headwater, passage", HEADWATER_SEG, OUTPUT_PASSAGE, none},
    };
    Record r;
    r.passage[40] = 10.0f;
    r.passage[41] = 5.0f;
    for (const Vector &v : vectors) {
        auto &data = r.data.*v.member;
        data.reset(new float[STEPS_IN_SEASON]());
        data[0] = v.m;
        data[20] = 2 * v.m;
        data[41] = 4 * v.m;
        data[731] = 8 * v.m;
        data[30] = -0.0f;
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        river_segment seg;
        seg.seg_type = c.type;
        seg.output_flags = c.flags;
        r.data.stats.computed = 0;
        compute_stats(&r.data, &seg, 0, 0);
        const rls_stats &s = r.data.stats;
        for (size_t k = 0; k < std::size(fields); ++k)
            EXPECT_EQ(s.*fields[k], c.want[k]) << "route total " << k;
        // The passage statistics do not depend on the routes.
        EXPECT_EQ(s.total, 15.0f);
        EXPECT_EQ(s.first_day, 20);
        EXPECT_EQ(s.last_day, 20);
    }
}

TEST(ComputeStats, MeanFlowOverTheWindowAtTheIndicator) {
    river_segment reach;
    reach.seg_type = REACH_SEG;
    river_segment indicator;
    indicator.seg_type = REACH_SEG;
    indicator.reach = std::make_unique<reach_part>();
    for (int d = 0; d < DAYS_IN_SEASON; ++d) indicator.reach->flow[d] = static_cast<float>(d);
    river_segment headwater;
    headwater.seg_type = HEADWATER_SEG;
    headwater.seg_name = "Top";

    Record r;
    r.passage[9] = 5.0f; // mean day 104.5 from start day 100
    current->flow_indicator_segment = &indicator;
    compute_stats(&r.data, &reach, 100, 100);
    EXPECT_FLOAT_EQ(r.data.stats.avg_flow, (100 + 101 + 102 + 103 + 104) / 5.0f);
    EXPECT_EQ(r.data.stats.computed, 1);

    // A segment without a daily flow series leaves the record uncomputed.
    current->flow_indicator_segment = &headwater;
    r.data.stats.computed = 0;
    compute_stats(&r.data, &reach, 100, 100);
    EXPECT_EQ(r.data.stats.computed, 0);

    // Passage that overflowed (infinite or NaN fish) has a mean day that
    // names no day: the window covers nothing and the mean flow is 0.
    current->flow_indicator_segment = &indicator;
    for (float bad : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        Record o;
        o.passage[9] = 5.0f;
        o.passage[20] = bad;
        compute_stats(&o.data, &reach, 100, 100);
        EXPECT_EQ(o.data.stats.avg_flow, 0.0f) << bad;
        EXPECT_EQ(o.data.stats.computed, 1) << bad;
    }
    current->flow_indicator_segment = nullptr;
}

// After a game: the statistics of every path element of every release,
// with the release's own mean day as the start of the flow window, then
// (pruning) the statistics kept and the vectors freed but the passage
// block, which waits with the emptied record for the next game. A release whose
// per-game data is missing is reported and the rest of its path skipped;
// the other releases go on.
TEST(CalculateStatsAndPrune, EveryPathElementThenVectorsFreed) {
    FixtureRiver::build();
    heap_init(PASSAGE_BLOCK_SIZE, 64);
    river_segment *indicator = FixtureRiver::seg("Mouth Reach");
    for (int d = 0; d < DAYS_IN_SEASON; ++d) indicator->reach->flow[d] = static_cast<float>(d);
    current->flow_indicator_segment = indicator;
    release *broken = nullptr, *whole = nullptr;
    for (release *r = current->releases; r; r = r->next) {
        (r->site->name == "Fork Site" ? broken : whole) = r;
        r->start_date = 100;
        r->stats.mean = 101.7f; // flow window from day 101
        for (int g : {0, 1}) {
            ASSERT_EQ(clear_seg_data(r, g), 1);
            for (rls_seg *e = r->path; e; e = e->next) {
                e->game_data[g]->passage[9] = 5.0f; // mean day 104.5
                e->game_data[g]->collected.reset(new float[STEPS_IN_SEASON]());
            }
        }
    }
    ASSERT_TRUE(broken && whole);
    ASSERT_TRUE(broken->path->next && broken->path->next->next);
    rls_seg *missing = broken->path->next;
    missing->game_data[1].reset();

    LogCapture log;
    EXPECT_EQ(calculate_stats_and_prune_tree(1, 1), 1);
    EXPECT_EQ(log.count("Unable to find data for release Fork Site seg " + missing->seg->seg_name +
                        " game 1; aborting!!"),
              1);
    for (rls_seg *e = whole->path; e; e = e->next) {
        // The pruned game keeps its statistics only; its emptied record
        // waits for the next game.
        EXPECT_EQ(e->game_data[1], nullptr);
        const rls_stats *st = game_statistics(e, 1);
        ASSERT_NE(st, nullptr);
        EXPECT_EQ(st->computed, 1) << e->seg->seg_name;
        EXPECT_FLOAT_EQ(st->total, 5.0f);
        EXPECT_FLOAT_EQ(st->avg_flow, (101 + 102 + 103 + 104) / 4.0f);
        ASSERT_TRUE(e->spare);
        // It keeps its passage block, cleared (its one step of fish) and
        // marked clear.
        ASSERT_NE(e->spare->passage, nullptr);
        EXPECT_EQ(e->spare->passage[9], 0.0f);
        EXPECT_GT(e->spare->passage_dirty_first, e->spare->passage_dirty_last);
        EXPECT_FALSE(e->spare->collected);
        EXPECT_EQ(e->spare->stats.computed, 0);
        EXPECT_EQ(game_count(e), 2u);
        // Another game is not touched.
        EXPECT_NE(e->game_data[0]->passage, nullptr);
        EXPECT_EQ(e->game_data[0]->stats.computed, 0);
    }
    ASSERT_NE(game_statistics(broken->path, 1), nullptr);
    EXPECT_EQ(game_statistics(broken->path, 1)->computed, 1);
    EXPECT_EQ(broken->path->game_data[1], nullptr);
    EXPECT_EQ(game_statistics(missing, 1), nullptr);
    const rls_seg_data &after = *missing->next->game_data[1];
    EXPECT_EQ(after.stats.computed, 0); // skipped with the rest of the path
    EXPECT_NE(after.passage, nullptr);

    // Without pruning the vectors stay.
    EXPECT_EQ(calculate_stats_and_prune_tree(0, 0), 0);
    EXPECT_EQ(whole->path->game_data[0]->stats.computed, 1);
    EXPECT_NE(whole->path->game_data[0]->passage, nullptr);
    current->flow_indicator_segment = nullptr;
    FixtureRiver::destroy();
}

// A pruned record waits for the next game with its passage block, and the
// next game clears only the steps its statistics found in use. Game after
// game the vectors change where they hold fish (also to steps the game
// before left empty, to -0 and NaN far out, and with statistics taken
// before the pruning or not at all): every new game must start from a
// vector that is +0 at every step, and every game's statistics must equal
// those of a fresh record with the same vector.
TEST(CalculateStatsAndPrune, ReusedPassageIsClearWhereverTheLastGameWrote) {
    FixtureRiver::build();
    heap_init(PASSAGE_BLOCK_SIZE, 64);
    release *rls = current->releases;
    ASSERT_NE(rls, nullptr);
    for (release *r = current->releases; r; r = r->next) r->start_date = 100;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Game {
        const char *name;
        std::vector<std::pair<int, float>> fish; // (step, fish) on every element
        bool kept;         // statistics kept (the vector scanned at pruning)
        bool taken_before; // statistics taken before the pruning
    } games[] = {
        {"early", {{3, 2.0f}, {4, 7.5f}, {40, 0.25f}}, true, false},
        {"later_only", {{500, 1.0f}, {731, 3.0f}}, true, false},
        {"signed_zero_far_out", {{10, 5.0f}, {700, -0.0f}}, true, false},
        {"nan_and_tiny", {{0, 1e-40f}, {300, nan}, {20, 4.0f}}, true, false},
        {"not_kept", {{100, 9.0f}, {650, 2.0f}}, false, false},
        {"only_signed_zero", {{5, -0.0f}, {600, -0.0f}}, true, false},
        {"taken_before_then_changed", {{50, 6.0f}}, true, true},
        {"empty", {}, true, false},
        {"last", {{1, 1.0f}}, true, false},
    };
    const std::vector<float> zeros(STEPS_IN_SEASON, 0.0f);
    int g = 0;
    for (const Game &game : games) {
        SCOPED_TRACE(game.name);
        ASSERT_EQ(clear_seg_data(rls, g), 1);
        for (rls_seg *e = rls->path; e; e = e->next) {
            rls_seg_data &d = *e->game_data[g];
            // The new game starts from +0 at every step.
            EXPECT_EQ(std::memcmp(d.passage, zeros.data(), sizeof(float) * STEPS_IN_SEASON), 0);
            EXPECT_EQ(d.passage_dirty_first, 0);
            EXPECT_EQ(d.passage_dirty_last, STEPS_IN_SEASON - 1);
            e->keep_stats = game.kept;
            for (auto [step, n] : game.fish) d.passage[step] = n;
            if (game.taken_before) {
                compute_stats(&d, e->seg, rls->start_date, static_cast<int>(rls->stats.mean));
                d.passage[650] = 1.0f; // written after the statistics were taken
            }
        }
        // The statistics a fresh record of the same vector gets.
        std::vector<rls_stats> fresh;
        for (rls_seg *e = rls->path; e; e = e->next) {
            Record r;
            std::memcpy(r.passage.data(), e->game_data[g]->passage, sizeof(float) * STEPS_IN_SEASON);
            if (game.taken_before) r.passage[650] = 0.0f;
            compute_stats(&r.data, e->seg, rls->start_date, static_cast<int>(rls->stats.mean));
            fresh.push_back(r.data.stats);
        }
        calculate_stats_and_prune_tree(g, 1);
        size_t i = 0;
        for (rls_seg *e = rls->path; e; e = e->next, ++i) {
            ASSERT_TRUE(e->spare);
            const rls_stats *st = game_statistics(e, g);
            if (!game.kept) {
                EXPECT_EQ(st, nullptr);
                continue;
            }
            ASSERT_NE(st, nullptr);
            EXPECT_EQ(std::memcmp(st, &fresh[i], sizeof(rls_stats)), 0);
        }
        ++g;
    }
    FixtureRiver::destroy();
}

// The zero scans agree with a plain step-by-step scan wherever the
// non-zero step lies against the eight-step blocks, for -0 (zero) and NaN
// (not zero), and for lengths that are not a multiple of eight or of
// thirty-two.
TEST(ZeroScan, FirstAndLastNonZeroMatchAStepByStepScan) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int n : {0, 1, 7, 8, 9, 17, 31, 32, 33, 40, 64, 100, 732}) {
        for (float mark : {1.0f, 1e-40f, -2.0f, nan}) {
            for (int a = -1; a < n; ++a) {
                for (int b : {a, a + 3, n - 1}) {
                    if (b < a || b >= n) continue;
                    std::vector<float> v(n, 0.0f);
                    for (int i = 0; i < n; i += 3) v[i] = -0.0f;
                    if (a >= 0) v[a] = mark;
                    if (a >= 0 && b >= 0) v[b] = mark;
                    int first = 0, last = n - 1;
                    while (first < n && v[first] == 0.0f) ++first;
                    while (last >= 0 && v[last] == 0.0f) --last;
                    EXPECT_EQ(first_nonzero(v.data(), n), first) << n << " " << a << " " << b;
                    EXPECT_EQ(last_nonzero(v.data(), n), last) << n << " " << a << " " << b;
                }
            }
        }
    }
}

} // namespace
