// Sorted binary tree of untyped items with an in-order thread (first,
// last, next, prev) and a cursor for walking it.
#include "engine/sorted_tree.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Address order when the tree has no compare function.
int compare_addresses(const void *a, const void *b)
{
    // Without a compare function, a lower address compares positive against a higher one, so later
    // addresses go to the right and the in-order thread runs in rising address order.
    if (a < b)
        return 1;
    if (a > b)
        return -1;
    return 0;
}

void free_node_item(tree_struct *tree, void *item)
{
    // A free function takes precedence; otherwise owned items go to free() and unowned items are
    // left alone.
    if (tree->free_item)
        tree->free_item(item);
    else if (tree->owns_items)
        free(item);
}

// The node whose item compares equal to `item`, with its parent.
tree_node *search(const tree_struct *tree, const void *item, tree_node **parent)
{
    // Descends from the root and stops at the first node on the path that compares equal. With
    // duplicates, this need not be the first equal item in order. The parent is null when the
    // match is the root or nothing is found.
    tree_node *up = nullptr;
    tree_node *node = tree->root;
    while (node) {
        int c = tree->compare(node->item, item);
        if (c == 0)
            break;
        up = node;
        node = c > 0 ? node->right : node->left;
    }
    if (parent)
        *parent = up;
    return node;
}

} // namespace

tree_struct *tree_init(tree_compare_fn compare, tree_free_fn free_item, int owns_items,
                       int element_size)
{
    // calloc leaves root, first, last, cursor and count zeroed, which is the empty tree every
    // other function expects.
    tree_struct *tree = static_cast<tree_struct *>(calloc(1, sizeof(tree_struct)));
    if (!tree)
        return nullptr;
    tree->owns_items = owns_items ? 1 : 0;
    tree->element_size = element_size;
    tree->compare = compare ? compare : compare_addresses;
    tree->free_item = free_item;
    return tree;
}

int tree_insert(tree_struct *tree, void *item)
{
    if (!tree)
        return -1;
    tree_node *node = static_cast<tree_node *>(calloc(1, sizeof(tree_node)));
    if (!node)
        return -1;
    node->item = item;
    // The cursor always moves to the new node, even when the item duplicates one already present.
    tree->cursor = node;
    ++tree->count;
    if (!tree->root) {
        tree->root = tree->first = tree->last = node;
        // Returns 0 for the first node, 1 for any later node and -1 when allocation fails.
        return 0;
    }
    tree_node *parent = tree->root;
    for (;;) {
        // A tie goes right, so an equal item lands after the items already present in the thread.
        if (tree->compare(parent->item, item) >= 0) {
            if (!parent->right) {
                // Right child: the parent's in-order successor.
                parent->right = node;
                node->prev = parent;
                node->next = parent->next;
                if (parent->next)
                    parent->next->prev = node;
                else
                    tree->last = node;
                parent->next = node;
                return 1;
            }
            parent = parent->right;
        } else {
            if (!parent->left) {
                // Left child: the parent's in-order predecessor.
                parent->left = node;
                node->next = parent;
                node->prev = parent->prev;
                if (parent->prev)
                    parent->prev->next = node;
                else
                    tree->first = node;
                parent->prev = node;
                return 1;
            }
            parent = parent->left;
        }
    }
}

int tree_element_exists(tree_struct *tree, const void *item)
{
    // Leaves the cursor on the found node, or null when nothing matches, so a later walk must call
    // tree_reset first.
    tree->cursor = search(tree, item, nullptr);
    return tree->cursor != nullptr;
}

int tree_remove(tree_struct *tree, const void *item)
{
    tree_node *parent;
    tree_node *node = search(tree, item, &parent);
    if (!node)
        return 0;

    // The node is taken out of the prev/next thread before the tree is relinked, so first and last
    // stay right whichever child replaces it.
    if (node->prev)
        node->prev->next = node->next;
    else
        tree->first = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        tree->last = node->prev;

    tree_node *replacement;
    if (!node->left) {
        replacement = node->right;
    } else if (!node->right) {
        replacement = node->left;
    } else {
        // The right child takes the node's place and adopts its left
        // subtree; the right child's old left subtree, which sorts after
        // all of that subtree, hangs below the subtree's rightmost node.
        replacement = node->right;
        tree_node *orphan = replacement->left;
        replacement->left = node->left;
        tree_node *rightmost = node->left;
        while (rightmost->right)
            rightmost = rightmost->right;
        rightmost->right = orphan;
    }
    if (!parent)
        tree->root = replacement;
    else if (parent->left == node)
        parent->left = replacement;
    else
        parent->right = replacement;

    // The cursor is cleared rather than advanced, so a walk that removes its current item ends
    // there.
    if (tree->cursor == node)
        tree->cursor = nullptr;
    free_node_item(tree, node->item);
    free(node);
    --tree->count;
    return 1;
}

void tree_reset(tree_struct *tree)
{
    tree->cursor = tree->first;
}

void tree_increment(tree_struct *tree)
{
    if (tree->cursor)
        tree->cursor = tree->cursor->next;
}

void *get_current_tree_datum(tree_struct *tree)
{
    return tree->cursor ? tree->cursor->item : nullptr;
}

int get_tree_size(tree_struct *tree)
{
    return tree->count;
}

// A linear scan that returns the position of the first node comparing equal to the cursor's item,
// so among equal items it reports the earliest one.
int tree_current_item_number(tree_struct *tree)
{
    if (!tree->cursor)
        return -1;
    int position = 0;
    for (tree_node *node = tree->first; node; node = node->next, ++position)
        if (tree->compare(node->item, tree->cursor->item) == 0)
            return position;
    return -1;
}

void *tree_array(tree_struct *tree)
{
    if (tree->count <= 0)
        return nullptr;
    // Without owned items the array holds pointers, whatever element size
    // the tree was given.
    size_t element = tree->owns_items ? static_cast<size_t>(tree->element_size) : sizeof(void *);
    char *array = static_cast<char *>(malloc(static_cast<size_t>(tree->count) * element));
    if (!array)
        return nullptr;
    tree_node *node = tree->first;
    // Walks the thread for count elements. A thread shorter than count aborts rather than reading
    // past its end.
    for (int i = 0; i < tree->count; ++i, node = node->next) {
        if (!node) {
            fprintf(stderr, "Bogus programming!\n");
            abort();
        }
        if (tree->owns_items)
            memcpy(array + i * element, node->item, element);
        else
            memcpy(array + i * element, &node->item, sizeof(void *));
    }
    return array;
}

void tree_free(tree_struct *tree)
{
    if (!tree)
        return;
    // Follows the thread, not the tree links, saving next before the node is freed. Each item goes
    // through the same free rule as a removal.
    tree_node *node = tree->first;
    while (node) {
        tree_node *next = node->next;
        free_node_item(tree, node->item);
        free(node);
        node = next;
    }
    free(tree);
}
