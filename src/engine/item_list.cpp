// Doubly linked list of untyped items.
#include "engine/item_list.h"

#include <cstdlib>

// calloc zeroes the entry, so its next, prev and item all start null.
list_entry *make_list_entry()
{
    return static_cast<list_entry *>(calloc(1, sizeof(list_entry)));
}

// Prepends in constant time; the entry's old links are overwritten, so it must not still be linked
// into another list.
void list_insert(list_entry **list, list_entry *entry)
{
    entry->prev = nullptr;
    entry->next = *list;
    if (*list)
        (*list)->prev = entry;
    *list = entry;
}

list_entry *list_insert_item(list_entry **list, void *item)
{
    list_entry *entry = make_list_entry();
    if (!entry)
        return nullptr;
    entry->item = item;
    list_insert(list, entry);
    return entry;
}

// Walks from the head to the last entry, so appending costs time linear in the list length; on an
// empty list the entry simply becomes the head.
void list_append(list_entry **list, list_entry *entry)
{
    if (!*list) {
        entry->prev = nullptr;
        *list = entry;
        return;
    }
    list_entry *last = *list;
    while (last->next)
        last = last->next;
    last->next = entry;
    entry->prev = last;
}

// The head moves only when the entry has no prev and is the head; otherwise the neighbours are
// just joined around it.
void list_delete(list_entry **list, list_entry *entry, list_free_fn free_fn)
{
    if (entry->prev)
        entry->prev->next = entry->next;
    else if (*list == entry)
        *list = entry->next;
    if (entry->next)
        entry->next->prev = entry->prev;
    if (free_fn)
        free_fn(entry->item);
    free(entry);
}

// Compares item pointers, not the contents they point to.
list_entry *item_in_list(list_entry *list, void *item)
{
    for (; list; list = list->next)
        if (list->item == item)
            return list;
    return nullptr;
}

list_entry *list_find(list_entry *list, void *key, list_match_fn match)
{
    for (; list; list = list->next)
        if (match(key, list->item))
            return list;
    return nullptr;
}

void free_list(list_entry *entry, list_free_fn free_fn)
{
    // The entry before the freed part would otherwise point at freed memory.
    if (entry && entry->prev)
        entry->prev->next = nullptr;
    while (entry) {
        // next is read before the entry is freed, since its memory is gone afterward.
        list_entry *next = entry->next;
        if (free_fn)
            free_fn(entry->item);
        free(entry);
        entry = next;
    }
}
