/*
 * Tests a doubly linked list of untyped item pointers. Entries come from inserting at the head or
 * from appending made entries, are found by identity or through a match callback, and are deleted
 * or freed with a callback that gets each item. The helpers read items as ints, check back links
 * while walking, and record freed values in a shared vector that each test clears first.
 */
#include "engine/item_list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Walks forward from the head and checks that each prev points at the entry visited just before,
// so a head with a non-null prev or a mismatched link fails the calling test; returns the int
// values in list order.
std::vector<int> values(list_entry *list)
{
    std::vector<int> out;
    list_entry *prev = nullptr;
    for (list_entry *e = list; e; prev = e, e = e->next) {
        EXPECT_EQ(e->prev, prev) << "broken back link";
        out.push_back(*static_cast<int *>(e->item));
    }
    return out;
}

// Shared by every test that passes record_free, so each test clears it before the deletions it
// checks.
std::vector<int> freed;
void record_free(void *item)
{
    freed.push_back(*static_cast<int *>(item));
}

// Compares values rather than addresses, so list_find reaches an item through an equal copy where
// item_in_list does not.
int match_value(void *key, void *item)
{
    return *static_cast<int *>(key) == *static_cast<int *>(item);
}

} // namespace

TEST(ItemList, BuildFindAndDelete)
{
    int v[5] = {0, 1, 2, 3, 4};
    list_entry *list = nullptr;
    // Inserting 1 and then 0 leaves 0 first, because list_insert_item puts the new item at the
    // head.
    ASSERT_NE(list_insert_item(&list, &v[1]), nullptr);
    ASSERT_NE(list_insert_item(&list, &v[0]), nullptr);
    for (int i = 2; i < 5; ++i) {
        list_entry *e = make_list_entry();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->next, nullptr);
        EXPECT_EQ(e->item, nullptr);
        e->item = &v[i];
        list_append(&list, e);
    }
    EXPECT_EQ(values(list), (std::vector<int>{0, 1, 2, 3, 4}));

    EXPECT_EQ(item_in_list(list, &v[3])->item, &v[3]);
    int copy_of_three = 3;
    EXPECT_EQ(item_in_list(list, &copy_of_three), nullptr); // the item itself, not its value
    EXPECT_EQ(list_find(list, &copy_of_three, match_value)->item, &v[3]);
    int missing = 9;
    EXPECT_EQ(list_find(list, &missing, match_value), nullptr);

    // Deleting the head, the middle and the tail keeps both directions linked.
    struct Step {
        int item;
        std::vector<int> after;
    } steps[] = {{0, {1, 2, 3, 4}}, {2, {1, 3, 4}}, {4, {1, 3}}, {1, {3}}, {3, {}}};
    freed.clear();
    for (const Step &s : steps) {
        list_delete(&list, item_in_list(list, &v[s.item]), record_free);
        EXPECT_EQ(values(list), s.after) << "after deleting " << s.item;
    }
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(freed, (std::vector<int>{0, 2, 4, 1, 3}));
}

TEST(ItemList, AppendToEmptyListMakesTheHead)
{
    int v = 7;
    list_entry *list = nullptr;
    list_entry *e = make_list_entry();
    e->item = &v;
    list_append(&list, e);
    EXPECT_EQ(list, e);
    EXPECT_EQ(e->prev, nullptr);
    free_list(list, nullptr);
}

TEST(ItemList, FreeListCallsTheFreeFunctionInListOrder)
{
    list_entry *list = nullptr;
    // Inserting 3, 2, 1 at the head leaves 1, 2, 3 in list order, so the freed order shows
    // free_list walking from head to tail.
    for (int i = 3; i >= 1; --i) {
        int *item = static_cast<int *>(malloc(sizeof(int)));
        *item = i;
        list_insert_item(&list, item);
    }
    freed.clear();
    free_list(list, [](void *item) {
        record_free(item);
        free(item);
    });
    EXPECT_EQ(freed, (std::vector<int>{1, 2, 3}));
}

TEST(ItemList, FreeingTheTailOfAListEndsItCleanly)
{
    int v[3] = {0, 1, 2};
    list_entry *list = nullptr;
    for (int i = 2; i >= 0; --i)
        list_insert_item(&list, &v[i]);
    // Freeing from the second entry on must clear the head's next link, which values() confirms by
    // stopping after one entry.
    free_list(list->next, nullptr);
    EXPECT_EQ(values(list), (std::vector<int>{0}));
    free_list(list, nullptr);
}
