/*
 * Tests a sorted tree that keeps each node both in a binary tree (root, left, right) and in a
 * doubly linked thread (first, last, next, prev), with a cursor for stepping through items. The
 * helpers walk the cursor and compare an in-order walk of the tree with the thread, so every test
 * also checks that the two structures agree. The tests cover where equal keys go, cursor
 * positions, removal of nodes with zero, one or two children, owned items and arrays, a free
 * function, and address order when no compare function is given.
 */
#include "engine/sorted_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Item {
    int key;
    int tag; // insertion order, to see where equal keys go
};

// Returns y - x, so a smaller key gives a positive result and sorts first: for keys 3 and 5 the
// result is 2, putting 3 before 5.
int by_key(const void *a, const void *b)
{
    int x = static_cast<const Item *>(a)->key;
    int y = static_cast<const Item *>(b)->key;
    return y - x; // positive when a sorts before b
}

// The walk through the cursor, checked against the thread both ways.
std::vector<int> walk_tags(tree_struct *tree)
{
    std::vector<int> tags;
    tree_node *prev = nullptr;
    for (tree_reset(tree); get_current_tree_datum(tree); tree_increment(tree)) {
        // Each cursor step must find prev pointing at the node visited just before it, and the
        // last node visited must be tree->last, so the thread is checked in both directions.
        EXPECT_EQ(tree->cursor->prev, prev);
        prev = tree->cursor;
        tags.push_back(static_cast<Item *>(get_current_tree_datum(tree))->tag);
    }
    EXPECT_EQ(tree->last, prev);
    return tags;
}

std::vector<int> walk_keys(tree_struct *tree)
{
    std::vector<int> keys;
    for (tree_reset(tree); get_current_tree_datum(tree); tree_increment(tree))
        keys.push_back(static_cast<Item *>(get_current_tree_datum(tree))->key);
    return keys;
}

// Every node reachable from the root, in tree order: must match the thread.
void inorder(tree_node *n, std::vector<tree_node *> &out)
{
    if (!n)
        return;
    inorder(n->left, out);
    out.push_back(n);
    inorder(n->right, out);
}

void expect_structure_matches_thread(tree_struct *tree)
{
    std::vector<tree_node *> by_tree;
    inorder(tree->root, by_tree);
    std::vector<tree_node *> by_thread;
    for (tree_node *n = tree->first; n; n = n->next)
        by_thread.push_back(n);
    // The in-order node list and the thread must hold the same nodes in the same order, and their
    // count must equal the size the tree reports.
    EXPECT_EQ(by_tree, by_thread);
    EXPECT_EQ(int(by_thread.size()), get_tree_size(tree));
}

} // namespace

TEST(SortedTree, EqualItemsGoAfterTheOnesPresent)
{
    Item items[] = {{5, 0}, {3, 1}, {8, 2}, {3, 3}};
    // Arguments, as these tests use them: compare function, free function, owned flag, element
    // size.
    tree_struct *tree = tree_init(by_key, nullptr, 0, sizeof(Item));
    // The first insert returns 0 and each later one returns 1.
    EXPECT_EQ(tree_insert(tree, &items[0]), 0);
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(tree_insert(tree, &items[i]), 1);
        EXPECT_EQ(get_current_tree_datum(tree), &items[i]); // the new node is the cursor
    }
    // Keys 5, 3, 8, 3 sort to 3, 3, 5, 8, and the second 3 (tag 3) goes after the 3 already
    // present (tag 1), which gives tags 1, 3, 0, 2.
    EXPECT_EQ(walk_tags(tree), (std::vector<int>{1, 3, 0, 2}));
    expect_structure_matches_thread(tree);

    // Position of the first equal item.
    ASSERT_EQ(tree_element_exists(tree, &items[3]), 1);
    // A successful lookup leaves the cursor on the first equal item, which is at position 0.
    EXPECT_EQ(tree_current_item_number(tree), 0);
    tree_reset(tree);
    EXPECT_EQ(tree_current_item_number(tree), 0);
    tree_increment(tree);
    tree_increment(tree);
    // Reset puts the cursor at position 0, and two increments move it to position 2.
    EXPECT_EQ(tree_current_item_number(tree), 2);
    Item absent{4, 9};
    EXPECT_EQ(tree_element_exists(tree, &absent), 0);
    EXPECT_EQ(get_current_tree_datum(tree), nullptr);
    // A failed lookup clears the cursor, and the position of a missing cursor is -1.
    EXPECT_EQ(tree_current_item_number(tree), -1);
    tree_free(tree);
}

TEST(SortedTree, RemovalKeepsTheOrderOfTheOthers)
{
    // Insertion orders chosen so the removed key has no child, one child,
    // or two children (the root, with a right child that has a left subtree).
    struct Case {
        std::vector<int> insert;
        int remove;
    } cases[] = {
        {{50, 30, 70, 20, 40, 60, 80, 65}, 50},
        {{50, 30, 70, 20, 40, 60, 80, 65}, 70},
        {{50, 30, 70, 20, 40, 60, 80, 65}, 60},
        {{50, 30, 70, 20, 40, 60, 80, 65}, 20},
        {{50, 30, 70, 20, 40, 60, 80, 65}, 80},
        {{10, 20, 30}, 10},
        {{30, 20, 10}, 30},
        {{5}, 5},
    };
    // Each case removes its key once, which returns 1, and then again, which returns 0, and the
    // rest must still come out sorted with the thread intact.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.remove);
        std::vector<Item> items;
        for (int k : c.insert)
            items.push_back({k, k});
        tree_struct *tree = tree_init(by_key, nullptr, 0, sizeof(Item));
        for (Item &it : items)
            tree_insert(tree, &it);
        Item wanted{c.remove, -1};
        EXPECT_EQ(tree_remove(tree, &wanted), 1);
        EXPECT_EQ(tree_remove(tree, &wanted), 0);
        std::vector<int> expected = c.insert;
        expected.erase(std::find(expected.begin(), expected.end(), c.remove));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(walk_keys(tree), expected);
        expect_structure_matches_thread(tree);
        // Removing the only key must leave root, first and last all null.
        if (expected.empty()) {
            EXPECT_EQ(tree->root, nullptr);
            EXPECT_EQ(tree->first, nullptr);
            EXPECT_EQ(tree->last, nullptr);
        }
        // Later inserts still land in order.
        Item late{45, 45};
        tree_insert(tree, &late);
        // upper_bound puts 45 after any equal keys, which matches where the tree places an equal
        // item.
        expected.insert(std::upper_bound(expected.begin(), expected.end(), 45), 45);
        EXPECT_EQ(walk_keys(tree), expected);
        tree_free(tree);
    }
}

TEST(SortedTree, RemovingTheCursorClearsIt)
{
    Item items[] = {{1, 0}, {2, 1}};
    tree_struct *tree = tree_init(by_key, nullptr, 0, sizeof(Item));
    tree_insert(tree, &items[0]);
    tree_insert(tree, &items[1]);
    tree_reset(tree);
    // After the reset the cursor is on key 1, so removing key 2 leaves it there, while removing
    // key 1 afterwards clears it.
    EXPECT_EQ(tree_remove(tree, &items[1]), 1);
    EXPECT_EQ(get_current_tree_datum(tree), &items[0]);
    EXPECT_EQ(tree_remove(tree, &items[0]), 1);
    EXPECT_EQ(get_current_tree_datum(tree), nullptr);
    tree_free(tree);
}

TEST(SortedTree, ArraysOfOwnedItemsAndOfPointers)
{
    // Owned items: freed by the tree and copied by value.
    tree_struct *owned = tree_init(by_key, nullptr, 1, sizeof(Item));
    // An empty tree gives a null array.
    EXPECT_EQ(tree_array(owned), nullptr);
    for (int k : {4, 1, 3}) {
        Item *it = static_cast<Item *>(malloc(sizeof(Item)));
        *it = {k, k * 10};
        tree_insert(owned, it);
    }
    // With the owned flag set, the array holds copies of the items in key order, and the caller
    // frees the array.
    Item *copies = static_cast<Item *>(tree_array(owned));
    ASSERT_NE(copies, nullptr);
    EXPECT_EQ(copies[0].key, 1);
    EXPECT_EQ(copies[1].key, 3);
    EXPECT_EQ(copies[2].key, 4);
    EXPECT_EQ(copies[2].tag, 40);
    free(copies);
    Item three{3, 0};
    EXPECT_EQ(tree_remove(owned, &three), 1); // frees the item (checked by the sanitizer build)
    tree_free(owned);

    // Not owned: the array holds the item pointers, even with a tiny element size.
    Item items[] = {{2, 0}, {1, 0}};
    // Without the owned flag, the array holds the item pointers in key order even though the
    // element size is 1.
    tree_struct *refs = tree_init(by_key, nullptr, 0, 1);
    tree_insert(refs, &items[0]);
    tree_insert(refs, &items[1]);
    void **ptrs = static_cast<void **>(tree_array(refs));
    EXPECT_EQ(ptrs[0], &items[1]);
    EXPECT_EQ(ptrs[1], &items[0]);
    free(ptrs);
    tree_free(refs);
}

TEST(SortedTree, FreeFunctionAndAddressOrder)
{
    static int freed;
    freed = 0;
    int cells[3] = {0, 0, 0};
    // No compare: higher addresses sort later.
    tree_struct *tree = tree_init(nullptr, [](void *) { ++freed; }, 0, 0);
    tree_insert(tree, &cells[2]);
    tree_insert(tree, &cells[0]);
    tree_insert(tree, &cells[1]);
    void **ptrs = static_cast<void **>(tree_array(tree));
    EXPECT_EQ(ptrs[0], &cells[0]);
    EXPECT_EQ(ptrs[1], &cells[1]);
    EXPECT_EQ(ptrs[2], &cells[2]);
    free(ptrs);
    EXPECT_EQ(tree_remove(tree, &cells[1]), 1);
    // Removing an item calls the free function once, even though the owned flag is 0.
    EXPECT_EQ(freed, 1);
    tree_free(tree);
    // tree_free calls the free function for the two remaining items, so the count reaches 3.
    EXPECT_EQ(freed, 3);
    // Inserting into a null tree returns -1.
    EXPECT_EQ(tree_insert(nullptr, &cells[0]), -1);
}
