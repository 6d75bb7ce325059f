// Doubly linked list of untyped items, shared by the readers and the run
// modes. A list is a pointer to its first entry; the first entry's prev is
// null. Items belong to the caller unless a free function is given.
#pragma once

struct list_entry {
    list_entry *next;
    list_entry *prev;
    void *item;
};

typedef void (*list_free_fn)(void *item);
typedef int (*list_match_fn)(void *key, void *item);

// A new entry with null links and item, or null when memory runs out.
list_entry *make_list_entry();
// The entry becomes the first of the list.
void list_insert(list_entry **list, list_entry *entry);
// A new entry holding the item becomes the first; returns it (null when
// memory runs out, the list unchanged).
list_entry *list_insert_item(list_entry **list, void *item);
// The entry becomes the last; its next must be null.
void list_append(list_entry **list, list_entry *entry);
// Unlinks the entry (moving the head when it was first), calls free_fn on
// its item when given, and frees the entry.
void list_delete(list_entry **list, list_entry *entry, list_free_fn free_fn);
// The entry holding exactly this item, or null.
list_entry *item_in_list(list_entry *list, void *item);
// The first entry for which match(key, item) is non-zero, or null.
list_entry *list_find(list_entry *list, void *key, list_match_fn match);
// Frees the entry and every entry after it, calling free_fn on each item
// first when given; the entry before it (if any) then ends the list.
void free_list(list_entry *entry, list_free_fn free_fn);
