// Releases: defaults, copies that never share the source's links or path,
// activation building the path to the mouth, and deletion returning every
// block (run under the sanitizers, a leak or double free fails the test).
#include "engine/records.h"

#include <gtest/gtest.h>

#include "support/fixture_river.h"

namespace {

// Builds the test river before each test and destroys it afterwards, so every test starts from the
// same release list. The counts below show that this list holds two releases.
class Releases : public ::testing::Test {
protected:
    void SetUp() override { FixtureRiver::build(); }
    void TearDown() override { FixtureRiver::destroy(); }

    // Counts the releases by following next links from the head of current->releases. The tests
    // use it to check that activation adds one entry and deletion removes one.
    static int list_length() {
        int n = 0;
        for (release *r = current->releases; r; r = r->next) ++n;
        return n;
    }
    // Lists the segments of a release's path in order, so two paths can be compared by the
    // segments they visit rather than by their own entries.
    static std::vector<river_segment *> path_of(const release *r) {
        std::vector<river_segment *> segs;
        for (rls_seg *e = r->path; e; e = e->next) segs.push_back(e->seg);
        return segs;
    }
};

TEST_F(Releases, DefaultsOfANewRelease) {
    // free_release is the deleter, so the release is still freed when an ASSERT ends the test
    // early.
    std::unique_ptr<release, void (*)(release *)> r(construct_release(), free_release);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->number[0], 100000.0f);
    float rest = 0.0f;
    for (int k = 1; k < STEPS_IN_SEASON; ++k) rest += r->number[k];
    EXPECT_EQ(rest, 0.0f);
    EXPECT_EQ(r->site, release_site);
    EXPECT_EQ(r->species, &specs[0]);
    EXPECT_EQ(r->stock, &specs[0].stock);
    EXPECT_EQ(r->start_date, 80);
    EXPECT_EQ(r->smolt_onset, 70);
    EXPECT_EQ(r->smolt_finish, 70);
    EXPECT_EQ(r->path, nullptr);
    EXPECT_EQ(r->next, nullptr);
}

TEST_F(Releases, CopyTakesValuesNotLinksOrPath) {
    release *source = current->releases;  // active, with a path and neighbours
    ASSERT_NE(source->next, nullptr);
    source->rtinfo.reset(construct_rtinfo("Summer"));
    source->start_date = 120;
    source->number[3] = 55.0f;
    ASSERT_EQ(clear_seg_data(source, 0), 1);

    release *copy = construct_release();
    // The copy takes the source's values, but its next, prev and path stay null, and its rtinfo is
    // a separate object holding the same stock name.
    copy_release(source, copy);
    EXPECT_EQ(copy->start_date, 120);
    EXPECT_EQ(copy->number[3], 55.0f);
    EXPECT_EQ(copy->site, source->site);
    EXPECT_EQ(copy->next, nullptr);
    EXPECT_EQ(copy->prev, nullptr);
    EXPECT_EQ(copy->path, nullptr);
    ASSERT_TRUE(copy->rtinfo);
    EXPECT_NE(copy->rtinfo.get(), source->rtinfo.get());
    EXPECT_EQ(copy->rtinfo->stock_name, "Summer");

    // The copy joins the list with a path of its own.
    activate_release(copy);
    // Activation puts the copy at the head of the list, so the count goes from 2 to 3. It also
    // builds a new path that visits the same segments as the source's path.
    EXPECT_EQ(current->releases, copy);
    EXPECT_EQ(list_length(), 3);
    ASSERT_NE(copy->path, nullptr);
    EXPECT_NE(copy->path, source->path);
    EXPECT_EQ(path_of(copy), path_of(source));

    // Deleting the source leaves the copy whole.
    delete_release(source);
    // Deleting the source brings the count from 3 to 2. The copy's rtinfo and game records must
    // still work afterwards, which the sanitizers would catch if anything had been shared.
    EXPECT_EQ(list_length(), 2);
    EXPECT_EQ(copy->rtinfo->stock_name, "Summer");
    EXPECT_EQ(clear_seg_data(copy, 1), 1);
}

TEST_F(Releases, CopyOntoAnActiveReleaseKeepsTheList) {
    release *first = current->releases;
    release *second = first->next;
    ASSERT_EQ(clear_seg_data(second, 0), 1);
    // Copying onto a release that is already in the list keeps its prev and next links but
    // discards its path.
    copy_release(first, second);
    EXPECT_EQ(first->next, second);
    EXPECT_EQ(second->prev, first);
    EXPECT_EQ(second->path, nullptr);  // the old path and its records are gone
    EXPECT_EQ(second->site, first->site);

    // Reset to the defaults in place.
    second->number[9] = 4.0f;
    // With a null source, the target is reset to the defaults of a new release while keeping its
    // links.
    copy_release(nullptr, second);
    EXPECT_EQ(second->number[9], 0.0f);
    EXPECT_EQ(second->number[0], 100000.0f);
    EXPECT_EQ(second->prev, first);
}

TEST_F(Releases, ActivatePathsAndReactivation) {
    const struct {
        const char *site;
        std::vector<const char *> path;
    } cases[] = {
        {"Fork Site", {"Fork Reach", "Lower Dam", "Mouth Reach"}},
        {"Tributary Site", {"Tributary Reach", "Fork Reach", "Lower Dam", "Mouth Reach"}},
    };
    for (const auto &c : cases) {
        release *r = construct_release();
        r->site = FixtureRiver::site(c.site);
        activate_release(r);
        std::vector<river_segment *> want;
        for (const char *n : c.path) want.push_back(FixtureRiver::seg(n));
        EXPECT_EQ(path_of(r), want) << c.site;
        rls_seg *e = r->path;
        EXPECT_EQ(e->prev, nullptr);
        // Every path entry must be pointed back to by the prev of the entry after it, so the path
        // is linked in both directions.
        for (; e && e->next; e = e->next) EXPECT_EQ(e->next->prev, e);
    }
    // The two new releases on top of the fixture's two give 4.
    EXPECT_EQ(list_length(), 4);

    // Activating a release already in the list moves it to the head once.
    release *tail = current->releases;
    while (tail->next) tail = tail->next;
    // Reactivating the tail moves it to the head without adding it a second time, so the count
    // stays at 4.
    activate_release(tail);
    EXPECT_EQ(current->releases, tail);
    EXPECT_EQ(list_length(), 4);
}

TEST_F(Releases, LifecycleReturnsEveryBlock) {
    for (int round = 0; round < 3; ++round) {
        release *r = construct_release();
        r->site = FixtureRiver::site("Tributary Site");
        r->rtinfo.reset(construct_rtinfo("Fall"));
        activate_release(r);
        ASSERT_EQ(alloc_seg_data(r, 3), 1);
        for (int g = 0; g < 3; ++g) ASSERT_EQ(clear_seg_data(r, g), 1);
        // Gives one game record an array of its own, so deleting the release must free that array
        // as well.
        r->path->game_data[1]->transported_in.reset(new float[STEPS_IN_SEASON]());
        release *copy = construct_release();
        copy_release(r, copy);
        activate_release(copy);
        ASSERT_EQ(clear_seg_data(copy, 0), 1);
        delete_release(r);
        delete_release(copy);
    }
    // Each round deletes both of its releases, so only the fixture's two remain.
    EXPECT_EQ(list_length(), 2);
    remove_all_releases();
    EXPECT_EQ(current->releases, nullptr);
}

}  // namespace
