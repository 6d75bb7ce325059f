// Keyword lists: each reader's keywords sorted by text, each with the count
// of leading characters that tells it from its neighbours, so that a word
// from a file may abbreviate a keyword as far as the list allows.
#include "files/keywords.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/heap.h"
#include "engine/log.h"

namespace {

// 1 + the number of leading characters a and b have in common.
uint32_t shared_count(const char* a, const char* b)
{
    uint32_t n = 0;
    while (a[n] != '\0' && a[n] == b[n]) n++;
    return n + 1;
}

// A word matches a keyword when it is the keyword or a beginning of it at
// least min_len - 1 characters long.
bool command_matches(const char* word, const char* keyword, uint32_t min_len)
{
    uint32_t i = 0;
    while (word[i] != '\0' && word[i] == keyword[i]) i++;
    if (word[i] != '\0') return false;
    return i + 1 >= min_len;
}

} // namespace

command_list* com_add_to_list(command_list* list, int32_t id, const char* keyword)
{
    if (keyword == nullptr) return list;
    command_list* entry = new (std::nothrow) command_list;
    if (entry == nullptr) {
        // A list without the keyword would read the keyword's lines as
        // unknown commands: the reading stops instead, and the reader
        // that asked for the list reports it with its file and line. The
        // lists are built on first use, so the next read builds it again.
        throw allocation_failure("the keyword list of a reader");
    }
    entry->id = id;
    entry->unique_count = 0;
    std::snprintf(entry->keyword, sizeof entry->keyword, "%s", keyword);
    entry->next = nullptr;

    for (command_list* e = list; e != nullptr; e = e->next) {
        uint32_t c = shared_count(e->keyword, entry->keyword);
        if (c > e->unique_count) e->unique_count = c;
        if (c > entry->unique_count) entry->unique_count = c;
    }

    command_list** link = &list;
    while (*link != nullptr && std::strcmp((*link)->keyword, entry->keyword) < 0) link = &(*link)->next;
    if (*link != nullptr && std::strcmp((*link)->keyword, entry->keyword) == 0) {
        log_msg(L_WARNING, "Command %s with index %d duplicated.  Index is now %d.\n",
                entry->keyword, (*link)->id, id);
        (*link)->id = id;
        delete entry;
        return list;
    }
    entry->next = *link;
    *link = entry;
    return list;
}

command_list* com_add_array_to_list(command_list* list, const command_table_entry* table)
{
    if (table == nullptr) return list;
    for (; table->id != 0; ++table) list = com_add_to_list(list, table->id, table->keyword);
    return list;
}

command_list* com_create_list(command_list* /*list*/, const command_table_entry* table)
{
    if (table == nullptr || table[0].id == 0) return nullptr;
    command_list* list = nullptr;
    try {
        for (; table->id != 0; ++table) list = com_add_to_list(list, table->id, table->keyword);
    } catch (const std::bad_alloc&) {
        com_free_list(list); // no part of a list is kept
        throw;
    }
    return list;
}

int32_t com_reference(const command_list* list, const char* word)
{
    if (word == nullptr) return 0;
    for (const command_list* e = list; e != nullptr; e = e->next)
        if (command_matches(word, e->keyword, e->unique_count)) return e->id;
    return 0;
}

int32_t com_reference_full(const command_list* list, const char* word)
{
    if (word == nullptr) return 0;
    for (const command_list* e = list; e != nullptr; e = e->next)
        if (command_matches(word, e->keyword, static_cast<uint32_t>(std::strlen(e->keyword))))
            return e->id;
    return 0;
}

void com_free_list(command_list* list)
{
    while (list != nullptr) {
        command_list* next = list->next;
        delete list;
        list = next;
    }
}
