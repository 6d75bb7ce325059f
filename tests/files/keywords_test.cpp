// Keyword lists: abbreviation by unique prefix, ties resolved by sort
// order, full-name mode, duplicates, and empty or one-keyword lists.
#include "files/keywords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/notify.h"

namespace {

// Shared by every test in this file, so the duplicate test clears it before installing capture; it
// keeps each message in arrival order.
std::vector<std::string> logged;
// Installed as a notify handler; the level is ignored, so the tests check only the text and the
// number of messages.
void capture(const char* text, int /*level*/) { logged.emplace_back(text); }

// An expected id of 0 means the word must match no keyword.
struct Lookup {
    const char* word;
    int32_t id;
};

struct ListCase {
    const char* name;
    std::vector<command_table_entry> table;  // without the zero row
    std::vector<Lookup> abbreviated;         // com_reference
    std::vector<Lookup> full;                // com_reference_full
};

class KeywordListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(KeywordListTest, LooksUpWords)
{
    // Copied because GetParam is const; the appended row with id 0 ends the table, and the empty
    // test shows such a row ends it whatever its keyword.
    std::vector<command_table_entry> table = GetParam().table;
    table.push_back({0, ""});
    command_list* list = com_create_list(nullptr, table.data());
    for (const Lookup& l : GetParam().abbreviated)
        EXPECT_EQ(com_reference(list, l.word), l.id) << "word " << l.word;
    for (const Lookup& l : GetParam().full)
        EXPECT_EQ(com_reference_full(list, l.word), l.id) << "full word " << l.word;
    com_free_list(list);
}

// "water_travel_l" begins two keywords yet expects 1, the one sorted first ("last" before
// "lower"), while "water_travel" expects 0. In full-name mode a word one character short is
// accepted ("releas", "steelhea", and "chinook " giving 2 since "chinook 0" sorts first), but two
// short is not ("relea", "steel"). Letter case must match in both modes.
INSTANTIATE_TEST_SUITE_P(
    Keywords, KeywordListTest,
    ::testing::Values(
        ListCase{"shared_beginning_goes_to_first_in_order",
                 {{2, "water_travel_lower_segment"}, {1, "water_travel_last_day"}, {3, "water_travel_time"}},
                 {{"water_travel_l", 1}, {"water_travel_lo", 2}, {"water_travel_la", 1},
                  {"water_travel_", 3}, {"water_travel_t", 3}, {"water_travel", 0}, {"water_travel_last_day", 1}},
                 {}},
        ListCase{"keyword_that_begins_another",
                 {{7, "runtime_settings"}, {6, "run"}},
                 {{"run", 6}, {"runt", 7}, {"ru", 0}, {"r", 0}, {"runs", 0}},
                 {}},
        ListCase{"end_must_be_written_whole",
                 {{3, "end"}, {8, "end_count"}, {9, "end_date"}},
                 {{"end", 3}, {"end_", 8}, {"end_d", 9}, {"en", 0}, {"ends", 0}},
                 {}},
        ListCase{"one_letter_shared",
                 {{3, "end"}, {12, "elevation_change"}},
                 {{"e", 12}, {"en", 3}, {"el", 12}, {"x", 0}},
                 {}},
        ListCase{"one_keyword_list",
                 {{5, "release"}},
                 {{"r", 5}, {"rel", 5}, {"release", 5}, {"releases", 0}, {"x", 0}},
                 {{"release", 5}, {"releas", 5}, {"relea", 0}}},
        ListCase{"letter_case_is_exact",
                 {{3, "end"}, {4, "flow"}},
                 {{"END", 0}, {"End", 0}, {"end", 3}, {"f", 4}},
                 {}},
        ListCase{"two_keywords_one_id",
                 {{20, "release"}, {20, "add_release"}, {21, "rls_file"}},
                 {{"release", 20}, {"add_release", 20}, {"a", 20}, {"re", 20}, {"rl", 21}},
                 {}},
        ListCase{"full_names_of_species",
                 {{1, "chinook 1"}, {2, "chinook 0"}, {3, "steelhead"}},
                 {},
                 {{"chinook 1", 1}, {"chinook ", 2}, {"chinook", 0}, {"steelhea", 3},
                  {"steel", 0}, {"Steelhead", 0}}}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

TEST(Keywords, DuplicateTakesTheNewIdAndMustThenBeWrittenWhole)
{
    logged.clear();
    // set_notify_handlers returns the handlers it replaces; they are restored before any ASSERT,
    // so an early return cannot leave capture installed for later tests.
    notify_handlers old = set_notify_handlers(notify_handlers{nullptr, nullptr, capture, nullptr});
    command_list* list = com_add_to_list(nullptr, 1, "alpha");
    list = com_add_to_list(list, 2, "beta");
    // Re-adding alpha replaces its id in place: one warning names both ids, the list keeps two
    // entries, and the prefix alph no longer finds it.
    list = com_add_to_list(list, 9, "alpha");
    set_notify_handlers(old);

    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "Warning: Command alpha with index 1 duplicated.  Index is now 9.\n");
    EXPECT_EQ(com_reference(list, "alpha"), 9);
    EXPECT_EQ(com_reference(list, "alph"), 0);
    EXPECT_EQ(com_reference(list, "b"), 2);
    int entries = 0;
    for (command_list* e = list; e != nullptr; e = e->next) entries++;
    EXPECT_EQ(entries, 2);
    com_free_list(list);
}

TEST(Keywords, EmptyOrNullTableGivesAnEmptyList)
{
    // The first row has id 0, so the table ends at once, its keyword is never used, and no list is
    // made.
    command_table_entry empty[] = {{0, "ignored"}};
    EXPECT_EQ(com_create_list(nullptr, empty), nullptr);
    EXPECT_EQ(com_create_list(nullptr, nullptr), nullptr);
    // A null list is treated as empty by both lookups.
    EXPECT_EQ(com_reference(nullptr, "anything"), 0);
    EXPECT_EQ(com_reference_full(nullptr, "anything"), 0);
}

TEST(Keywords, ListIsSortedWithUniqueCounts)
{
    // Given out of order to show that the list comes back sorted: flow, run, runtime_settings.
    command_table_entry table[] = {{2, "runtime_settings"}, {1, "run"}, {3, "flow"}, {0, ""}};
    command_list* list = com_create_list(nullptr, table);
    std::vector<std::pair<std::string, uint32_t>> seen;
    for (command_list* e = list; e != nullptr; e = e->next) seen.emplace_back(e->keyword, e->unique_count);
    // run and runtime_settings, which share their first three letters, both expect 4; flow,
    // sharing no first letter with them, expects 1.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, uint32_t>>{{"flow", 1}, {"run", 4}, {"runtime_settings", 4}}));
    com_free_list(list);
}

} // namespace
