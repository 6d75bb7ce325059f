// Keyword lists: the keywords of one reader's block, sorted by text, looked
// up with a word read from a file. A word may abbreviate a keyword as long as
// it is long enough to tell it from the other keywords of the same list.
#pragma once

#include <cstdint>

// One row of a keyword table; a table ends with a row whose id is 0.
struct command_table_entry {
    int32_t id;
    char keyword[132];
};

// One keyword of a list, in ascending byte order of the keyword text.
struct command_list {
    int32_t id;
    // 1 + the longest beginning this keyword shares with another keyword of
    // the list (its length + 1 when it begins another keyword); 0 while it is
    // the only keyword.
    uint32_t unique_count;
    char keyword[128];
    command_list* next;
};

// A new list from a table (the first argument is unused); null for a null or
// empty table.
command_list* com_create_list(command_list* list, const command_table_entry* table);
// Adds one keyword; returns the (possibly new) head. A keyword already in the
// list takes the new id, with a warning.
command_list* com_add_to_list(command_list* list, int32_t id, const char* keyword);
// Adds every row before the table's zero row, in table order.
command_list* com_add_array_to_list(command_list* list, const command_table_entry* table);
// Id of the first keyword the word abbreviates (unique-prefix rule); 0 for none.
int32_t com_reference(const command_list* list, const char* word);
// Id of the first keyword the word names in full (or less its last
// character); 0 for none.
int32_t com_reference_full(const command_list* list, const char* word);
// Frees a whole list (lists of the readers live for the process; tests and
// rebuilt name lists free theirs).
void com_free_list(command_list* list);
