// Alternatives list: the process-wide sorted list of known alternative names
// (subdirectories of the working directory holding name/name.alt) with a
// cursor and a free flag per entry, the paths of an alternative's files, and
// change detection of ".quelp1-alts" and of the alternatives' output files,
// and the reading of ".quelp1-alts", the list of alternatives to run.
// Used on the main thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>
#include <sys/types.h>

#include "files/file_state.h"

// Longest alternative name: its file paths (name/name.ext) fit 255 characters.
constexpr int MAX_ALTERN_NAME = 125;

// Why the name cannot name an alternative, as the end of a sentence about
// it ("is not a single directory name"), or null when it can: it must be a
// single path component (not empty, no "/", not "." or ".."), at most
// MAX_ALTERN_NAME characters ("is longer than 125 characters"), and not
// begin with "~" (every reader would take name/name.alt for a file of a
// home directory).
const char *alternative_name_fault(const char *name);
// 1 when alternative_name_fault finds nothing.
int valid_alternative_name(const char *name);

// Fills the list with the alternatives of the working directory (flags
// 0): 1, or 0 when the directory cannot be opened or memory runs out.
int altern_update_directory();
// The alternatives of the working directory as alternatives_in_directory
// lists them, what is skipped said: false, said, when the directory cannot
// be opened or memory cannot hold the names.
bool alternatives_of_directory(std::vector<std::string> *names);
// The alternatives of the working directory: subdirectories `name` that
// hold a readable name/name.alt, in byte order of the names, without
// touching the list above. With `report`, what is skipped and why is
// logged, and a directory that cannot be opened; *opened (when given)
// tells whether it could be. What is left of a deleted alternative's
// directory (deleted_alternative_leftover) is skipped without a word.
std::vector<std::string> alternatives_in_directory(bool report, bool *opened = nullptr);

// True for the name a deleted alternative's directory is renamed to
// before it is removed, and keeps where it could not all be removed: "~",
// the alternative's name (maybe none), ".deleted." and six letters or
// digits. The program's own leftover, named to the user by the delete.
bool deleted_alternative_leftover(const char *name);

// While one lives (they nest), the listings of the working directory say
// each directory that cannot name an alternative once: one step of the
// desktop program (a Go, the refresh after a change or a run) lists the
// folder several times (the Monte Carlo tool, the report caches, the
// tool's list again), and the user is told once per step.
class alternative_listings_together {
public:
    alternative_listings_together();
    ~alternative_listings_together();
    alternative_listings_together(const alternative_listings_together &) = delete;
    alternative_listings_together &operator=(const alternative_listings_together &) = delete;
};
int altern_list_add(const char *name);
void altern_list_remove(const char *name);
void empty_altern_list();
void reset_altern_list();
void inc_altern_list();
const char *get_current_list_altern();
int32_t get_current_altern_list_flag();
void set_current_altern_list_flag(int32_t value);
void clear_all_altern_flags();
int search_altern_list(const char *name);
int altern_exists(const char *name);
int get_altern_list_size();
int get_current_list_item_number();

// A name of the list of alternatives to run and the line it stands on.
struct listed_alternative {
    std::string name;
    int line = 0;
};
// The names of a list of alternatives to run (".quelp1-alts", opened by
// buf_open), one a line: each line's text without its comment ("#" to the
// end of the line) and the blanks around it, taken as written; lines left
// empty are passed over. A text that is not a name (two words, a mark no
// name holds) comes as it is, for the caller to refuse with its line
// (listed_alternative_fault). A byte-order mark at the start of the list
// (EF BB BF, which some editors save before a text) is no part of the
// first line's text. A line too long to read, said by the reader
// with its place, comes with an empty name: what it names does not run.
// Each text comes once, in the order first listed (an alternative's place
// in the list numbers its game summaries): one listed again is left out,
// with a warning naming the file and its line when `say_repeats` (a run of
// it again would replace its results and number its game summaries twice;
// its name said escaped, escaped_name).
// A zero byte or a read that fails ends the list, said by the reader (the
// caller tells it by buf_reading_stopped).
std::vector<listed_alternative> read_alternatives_to_run(FILE *file, bool say_repeats = true);
// The text a line of that list gives (a line as Read_Line returns it): the
// line without its comment and the blanks (space, tab, carriage return,
// vertical tab, form feed) around it; every other byte is the text's, so a
// name ending in a letter of another alphabet is no name, never another
// alternative's. Empty for a line that names nothing.
std::string listed_text_of_line(const char *line);
// True when every character of the text is one a word holds: a letter, a
// digit or one of ". / _ + - ~" (whatever its length).
bool listed_text_is_one_word(const char *text);
// Why a text of the list of alternatives to run names no alternative, as
// the end of a sentence about it, or null when it names one: one word
// (listed_text_is_one_word) that alternative_name_fault finds nothing in.
const char *listed_alternative_fault(const char *name);

// "name/name.out" and "name/name.alt" in one static buffer each; null when
// the name is too long.
const char *monte_output_name(const char *name);
const char *monte_altern_name(const char *name);

// What change detection remembers of a file: the file itself, its size and
// its modification and status change times (file_state). A file rewritten
// in place with its size and modification time put back is still seen.
using file_stamp = file_state;

// 1 when ".quelp1-alts" differs (file, size or times) from the stamp last seen,
// which is then updated; 0 when not; -1 when it cannot be examined. With a
// null stamp the process-wide one is used.
int working_directory_modified(file_stamp *last);
// Flags (1) the alternatives whose output file changed since the last check
// (modified later, or not the file that check saw), 0 the
// others; removes those whose output file is no longer readable. The count
// of changed files, or -1 when any was removed. A null time uses the
// process-wide last check; the check time is then updated.
int altern_files_modified(timespec *last_check);
// How an alternative's output file ("name/name.out") stands against a check
// made at `last_check` that saw it as `*seen` (not there: not seen):
// changed when modified later, or not what that check saw;
// unreadable when it cannot be read. `*seen` is updated (not there when
// unreadable).
enum class output_change { same, changed, unreadable };
output_change alternative_output_change(const char *name, const timespec &last_check, file_state *seen);
// Stores the current time as the last check time (null: process-wide).
void set_altern_updated_flag(timespec *holder);
