// Model records: segment creation and removal, look-ups, points along the
// tree, per-game passage records, time-of-day labels, real-time data.
#include "engine/records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>

#include "engine/heap.h"
#include "engine/period_list.h"
#include "support/fixture_river.h"
#include "support/sanitizer.h"

namespace {

// Each test starts from no segments, so the first segment a test makes becomes river_mouth;
// TearDown releases the fixture river that some tests build.
class Records : public ::testing::Test {
protected:
    void SetUp() override { destroy_river_records(); }
    void TearDown() override { FixtureRiver::destroy(); }
};

// Segments are chained through next in the order they are made, starting at river_mouth. Unset
// reach geometry reads -1, while elevation and length read 0.
TEST_F(Records, FirstSegmentIsMouthAndTypeDefaults) {
    river_segment *first = new_river_segment(REACH_SEG);
    river_segment *dam = new_river_segment(DAM_SEG);
    river_segment *hw = new_river_segment(HEADWATER_SEG);
    ASSERT_TRUE(first && dam && hw);
    EXPECT_EQ(river_mouth, first);
    EXPECT_EQ(first->next, dam);
    EXPECT_EQ(dam->next, hw);

    const reach_part &r = *first->reach;
    // type_part points at the same reach part that the segment's reach pointer owns.
    EXPECT_EQ(first->type_part, first->reach.get());
    for (float v : {r.volume, r.surface_area, r.width, r.depth, r.upper_depth, r.lower_depth, r.slope})
        EXPECT_EQ(v, -1.0f);
    EXPECT_EQ(r.lower_elev, 0.0f);
    EXPECT_EQ(r.length, 0.0f);
    // No species known yet: five per-species entries, zeroed.
    ASSERT_EQ(r.pred_mean.size(), 5u);
    EXPECT_EQ(r.pred_mean[4], 0.0f);
    ASSERT_EQ(dam->dam->species_data.size(), 5u);
    EXPECT_EQ(dam->dam->species_data[0].separation_prob, 0.0f);
    // A new headwater gets a minimum flow of 0.02, not zero.
    EXPECT_FLOAT_EQ(hw->headw->flow_min, 0.02f);
    EXPECT_FALSE(first->dam || first->headw);
}

// A segment that still has an up or down neighbour is refused. The call returns 1, writes four log
// entries ending with the segment's name, and leaves the segment in the next chain.
TEST_F(Records, DestroyRefusesLinkedSegmentAndUnlinksFreeOne) {
    river_segment *a = new_river_segment(REACH_SEG);
    river_segment *b = new_river_segment(DAM_SEG);
    river_segment *c = new_river_segment(DAM_SEG);
    b->seg_name = "Linked Dam";
    a->up = b;
    b->down = a;
    {
        // LogCapture gathers the log entries written while it is in scope; the first one has level
        // 0.
        LogCapture log;
        EXPECT_EQ(destroy_river_segment(b), 1);
        ASSERT_EQ(log.entries().size(), 4u);
        EXPECT_EQ(log.entries()[0].level, 0);
        EXPECT_NE(log.entries()[3].text.find("River segment name is {Linked Dam}."), std::string::npos);
    }
    EXPECT_EQ(a->next, b);

    // A free dam with schedules and an additional powerhouse goes away
    // entirely; the list tail moves back so the next segment joins after b.
    c->dam->fish_spill = new_period_struct();
    river_segment *ph = new_river_segment(POWERHOUSE_SEG);
    ph->dam->powerhouse_schedule = new_period_struct();
    c->dam->additional_powerhouse = ph;
    EXPECT_EQ(destroy_river_segment(c), 0);
    EXPECT_EQ(b->next, nullptr);
    river_segment *d = new_river_segment(REACH_SEG);
    EXPECT_EQ(b->next, d);
    // Undoes the links set above, since destroy_river_segment refuses a linked segment.
    a->up = nullptr;
    b->down = nullptr;
}

// Names match without regard to case but must match whole, so "Little Bend" finds nothing. The
// segment type must also match, which is how the reach and the dam with the same name are told
// apart. A null name finds nothing.
TEST_F(Records, FindByNameAndAbbrev) {
    river_segment *reach = new_river_segment(REACH_SEG);
    reach->seg_name = "Little Bend Pool";
    river_segment *dam = new_river_segment(DAM_SEG);
    dam->seg_name = "Little Bend Pool";
    dam->abbrev = "LBP";
    struct Case {
        int type;
        const char *name;
        river_segment *want;
    } cases[] = {
        {REACH_SEG, "little bend POOL", reach},
        {DAM_SEG, "LITTLE BEND POOL", dam},
        {HEADWATER_SEG, "Little Bend Pool", nullptr},
        {REACH_SEG, "Little Bend", nullptr},
        {REACH_SEG, nullptr, nullptr},
    };
    for (const Case &c : cases)
        EXPECT_EQ(find_seg_by_name(river_mouth, c.type, c.name), c.want) << (c.name ? c.name : "null");
    // Abbreviations also match without regard to case; an empty one finds nothing.
    EXPECT_EQ(find_seg_by_abbrev(river_mouth, "lbp"), dam);
    EXPECT_EQ(find_seg_by_abbrev(river_mouth, ""), nullptr);
}

TEST_F(Records, PointsContinueAcrossSegments) {
    // Mouth (points 1,2), a single-point segment (2), top (2,3,4): each
    // junction point is held by both segments.
    river_segment *low = new_river_segment(REACH_SEG);
    river_segment *mid = new_river_segment(DAM_SEG);
    river_segment *top = new_river_segment(REACH_SEG);
    low->up = mid;
    mid->down = low;
    mid->up = top;
    top->down = mid;
    point *l1 = add_seg_point(low, 1, 0);
    point *l2 = add_seg_point(low, 2, 0);
    point *m2 = add_seg_point(mid, 2, 0);
    point *t2 = add_seg_point(top, 2, 0);
    point *t3 = add_seg_point(top, 3, 0);
    add_seg_point(top, 4, 0);

    EXPECT_EQ(next_downstream_point(top, t3), t2);
    EXPECT_EQ(next_downstream_point(top, t2), l1);  // skips both junction copies
    EXPECT_EQ(next_downstream_point(low, l1), nullptr);
    // Going upstream from l2 skips the junction copies m2 and t2 and lands on t3.
    EXPECT_EQ(next_upstream_point(low, l1), l2);
    EXPECT_EQ(next_upstream_point(low, l2), t3);
    // From the mid segment's single point, upstream also goes straight to t3.
    EXPECT_EQ(next_upstream_point(mid, m2), t3);
    // Clears the links before teardown, since linked segments are refused on removal.
    low->up = mid->down = mid->up = top->down = nullptr;
}

TEST_F(Records, SpeciesAndStocks) {
    // allocate_species returns 0 and sets up five species.
    EXPECT_EQ(allocate_species(), 0);
    EXPECT_EQ(num_specs, 5);
    ASSERT_EQ(spec_names.size(), 5u);
    EXPECT_EQ(spec_names[4], "Steelhead");
    // species_index gives a pointer's position in specs. A species outside the array, or null,
    // gives -1.
    EXPECT_EQ(species_index(&specs[3]), 3);
    species stray;
    EXPECT_EQ(species_index(&stray), -1);
    EXPECT_EQ(species_index(nullptr), -1);

    // new_global_stock returns the stock count after adding: 1, then 2. A null name is stored as
    // an empty name.
    EXPECT_EQ(new_global_stock("Wild"), 1);
    EXPECT_EQ(new_global_stock(nullptr), 2);
    EXPECT_EQ(stocks[0]->name, "Wild");
    EXPECT_EQ(stocks[1]->name, "");
    stock *st = construct_stock("Loose");
    // destroy_stock also nulls the caller's pointer.
    destroy_stock(&st);
    EXPECT_EQ(st, nullptr);
}

TEST_F(Records, PerGameRecordsGrowAndClear) {
    FixtureRiver::build();
    release *rls = current->releases;  // at "Fork Site": path of 3 elements
    ASSERT_NE(rls, nullptr);
    ASSERT_EQ(rls->path->seg, FixtureRiver::seg("Fork Reach"));

    // clear_seg_data of game 2 with no records makes game 2's record only:
    // no other game is looked at.
    ASSERT_EQ(clear_seg_data(rls, 2), 1);
    // Counts the path elements, so the check covers all three of them.
    int elements = 0;
    for (rls_seg *e = rls->path; e; e = e->next, ++elements) {
        // Clearing game 2 sizes game_data to three entries. Entries 0 and 1 stay null.
        ASSERT_EQ(e->game_data.size(), 3u);
        EXPECT_EQ(e->game_data[0], nullptr);
        EXPECT_EQ(e->game_data[1], nullptr);
        ASSERT_NE(e->game_data[2]->passage, nullptr);
        // Index 731 checks that the zeroing reaches the far end of the vector.
        EXPECT_EQ(e->game_data[2]->passage[731], 0.0f);
    }
    EXPECT_EQ(elements, 3);
    ASSERT_EQ(alloc_seg_data(rls, 3), 1);

    // Growing to 4 keeps the records already there.
    rls_seg_data *kept = rls->path->game_data[0].get();
    rls->path->game_data[2]->passage[5] = 7.0f;
    // The collected vector is made here so the later clear can be seen zeroing it in place.
    rls->path->game_data[2]->collected.reset(new float[STEPS_IN_SEASON]);
    rls->path->game_data[2]->collected[0] = 3.0f;
    ASSERT_EQ(alloc_seg_data(rls, 4), 1);
    EXPECT_EQ(rls->path->game_data[0].get(), kept);
    EXPECT_EQ(rls->path->game_data.size(), 4u);
    EXPECT_EQ(rls->path->game_data[2]->passage[5], 7.0f);

    // Clearing again zeroes the vectors in place and resets the tallies.
    rls->path->game_data[2]->censored = 4.0f;
    rls->path->game_data[2]->stats.computed = 1;
    ASSERT_EQ(clear_seg_data(rls, 2), 1);
    EXPECT_EQ(rls->path->game_data[2]->passage[5], 0.0f);
    EXPECT_EQ(rls->path->game_data[2]->collected[0], 0.0f);
    EXPECT_EQ(rls->path->game_data[2]->censored, 0.0f);
    EXPECT_EQ(rls->path->game_data[2]->stats.computed, 0);
}

TEST_F(Records, AllGamePointersSizeTheHeap) {
    FixtureRiver::build();
    // Every element of both releases is sized for two games.
    ASSERT_EQ(alloc_all_game_ptrs(2), 1);
    // Two releases: paths of 3 (Fork Site) and 4 (Tributary Site) elements.
    for (release *r = current->releases; r; r = r->next)
        for (rls_seg *e = r->path; e; e = e->next) EXPECT_EQ(e->game_data.size(), 2u);
    // One block per game and element is available without growing.
    std::vector<void *> blocks;
    // 2 games × (3 + 4) elements = 14 blocks, all taken without a null.
    for (int i = 0; i < 14; ++i) {
        blocks.push_back(heap_alloc());
        ASSERT_NE(blocks.back(), nullptr) << i;
    }
    for (void *b : blocks) heap_free(b);
}

TEST_F(Records, FindRelease) {
    FixtureRiver::build();
    rel_site *fork = FixtureRiver::site("Fork Site");
    // A release matches on both site and species. Species 1 has no release at Fork Site.
    release *r = find_release(fork, &specs[0]);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->site, fork);
    EXPECT_EQ(find_release(fork, &specs[1]), nullptr);
    // With null site and species, the first release is returned.
    EXPECT_EQ(find_release(nullptr, nullptr), current->releases);
}

// The day is split into four six-hour slices. Slices 0 and 3 count as night.
TEST_F(Records, TimeOfDay) {
    const struct {
        int slice;
        int night;
        const char *label;
    } cases[] = {
        {0, 1, "0000-0600"}, {1, 0, "0600-1200"}, {2, 0, "1200-1800"}, {3, 1, "1800-2400"}};
    for (const auto &c : cases) {
        EXPECT_EQ(is_night(c.slice), c.night) << c.slice;
        EXPECT_STREQ(sub_periods(c.slice), c.label);
    }
}

TEST_F(Records, RealTimeInformation) {
    // A null source gives an empty stock name and date 0.
    std::unique_ptr<rtinfo> rt(construct_rtinfo(nullptr));
    ASSERT_TRUE(rt);
    EXPECT_EQ(rt->stock_name, "");
    EXPECT_EQ(rt->data_date, 0);
    EXPECT_EQ(rt_reset_name(rt.get(), "Spring Run"), 1);
    // Resetting the name from its own buffer returns 1 and keeps the name intact.
    EXPECT_EQ(rt_reset_name(rt.get(), rt->stock_name.c_str()), 1);
    EXPECT_EQ(rt->stock_name, "Spring Run");
    // A null name returns 0 and leaves the name as it was.
    EXPECT_EQ(rt_reset_name(rt.get(), nullptr), 0);
    rt->data_date = 120;
    std::unique_ptr<rtinfo> copy(clone_rtinfo(rt.get()));
    EXPECT_EQ(copy->stock_name, "Spring Run");
    EXPECT_EQ(copy->data_date, 120);
    // Cloning null gives a blank record, not null.
    std::unique_ptr<rtinfo> blank(clone_rtinfo(nullptr));
    EXPECT_EQ(blank->stock_name, "");
    // destroy_rtinfo empties the owning pointer.
    destroy_rtinfo(&rt);
    EXPECT_FALSE(rt);
}

// reset_all_spill sets spill_cap back to 1000, zeroes the spill array and drops both period lists
// to null.
TEST_F(Records, ResetAllSpill) {
    FixtureRiver::build();
    river_segment *dam = FixtureRiver::seg("Lower Dam");
    dam->dam->spill_cap = 5.0f;
    dam->dam->spill[17] = 0.5f;
    dam->dam->fish_spill = new_period_struct();
    dam->dam->planned_spill = new_period_struct();
    reset_all_spill();
    EXPECT_EQ(dam->dam->spill_cap, 1000.0f);
    EXPECT_EQ(dam->dam->spill[17], 0.0f);
    EXPECT_EQ(dam->dam->fish_spill, nullptr);
    EXPECT_EQ(dam->dam->planned_spill, nullptr);
}

// Lets this process take at most `more` bytes of address space beyond what
// it holds now.
void limit_address_space(size_t more) {
    // VmSize is read in kB and turned into bytes. If the line is missing, now stays 0 and the
    // limit is just `more`.
    std::ifstream status("/proc/self/status");
    std::string line;
    size_t now = 0;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0) now = std::stoull(line.substr(7)) * 1024;
    struct rlimit limit;
    // The hard limit read here is kept; only the soft limit is changed.
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = now + more;
    setrlimit(RLIMIT_AS, &limit);
}

// A segment whose per-species arrays find no memory is not made: null and
// the message, no exception out of the engine.
TEST(RecordsDeathTest, SegmentWithoutMemoryForItsSpeciesIsNotMade) {
    // The address sanitizer reserves more address space than the limit allows, so the test is
    // skipped when it is active.
    if (address_sanitizer) GTEST_SKIP() << "the address sanitizer does not run under an address-space limit";
    // The block runs in a child process, so the address limit and the huge num_specs never reach
    // the other tests. Exit code 0 needs both segments refused and river_mouth still null, and
    // stderr must show the dam message before the reach message.
    EXPECT_EXIT(
        {
            destroy_river_records();
            limit_address_space(32u << 20);
            // Far more species entries than 32 MB hold.
            num_specs = 1 << 24;
            const bool dam_refused = new_river_segment(DAM_SEG) == nullptr;
            const bool reach_refused = new_river_segment(REACH_SEG) == nullptr;
            std::exit(dam_refused && reach_refused && river_mouth == nullptr ? 0 : 3);
        },
        ::testing::ExitedWithCode(0),
        "Error: no mem for dam species structs!\n(.|\n)*Error: no mem for reach species structs!");
}

}  // namespace
