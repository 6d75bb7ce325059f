// Sorted binary tree of untyped items with an in-order thread and a
// cursor: kept sorted on insertion, walked in order, and turned into a
// sorted array. Items that compare equal keep their insertion order.
#pragma once

// Positive when a sorts before b, 0 when equal, negative when a sorts after b.
typedef int (*tree_compare_fn)(const void *a, const void *b);
typedef void (*tree_free_fn)(void *item);

struct tree_node {
    tree_node *left;
    tree_node *right;
    tree_node *next; // in-order successor
    tree_node *prev; // in-order predecessor
    void *item;
};

struct tree_struct {
    unsigned char owns_items; // 1: items belong to the tree and are copied by value into arrays
    int element_size;         // bytes per item copied by tree_array
    int count;
    tree_compare_fn compare;
    tree_free_fn free_item;
    tree_node *root;
    tree_node *first;
    tree_node *last;
    tree_node *cursor;
};

// A new empty tree, or null when memory runs out. Without compare the
// items' addresses are compared; without free_item, owned items are freed
// with free() and others left alone.
tree_struct *tree_init(tree_compare_fn compare, tree_free_fn free_item, int owns_items,
                       int element_size);
// Adds the item in order (after equal ones); it becomes the cursor.
// 0 for the first item, 1 for later ones, -1 for a null tree or no memory.
int tree_insert(tree_struct *tree, void *item);
// 1 when an item comparing equal exists; the cursor becomes it (or null).
int tree_element_exists(tree_struct *tree, const void *item);
// Removes the node whose item compares equal, freeing its item; 1 when
// removed, 0 when not found. Clears the cursor when it was that node.
int tree_remove(tree_struct *tree, const void *item);
void tree_reset(tree_struct *tree);     // cursor to the first node
void tree_increment(tree_struct *tree); // cursor to the next node (null after the last)
void *get_current_tree_datum(tree_struct *tree);
int get_tree_size(tree_struct *tree);
// 0-based position of the first node comparing equal to the cursor's item;
// -1 without a cursor.
int tree_current_item_number(tree_struct *tree);
// A new malloc'ed array of the items in order: with owns_items, element_size
// bytes of each item's data; otherwise the item pointers (void *). Null for
// an empty tree.
void *tree_array(tree_struct *tree);
// Frees every node (and its item) in order, then the tree.
void tree_free(tree_struct *tree);
