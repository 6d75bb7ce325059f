// Parser utilities: the input language above the token level, shared by every
// keyword-file reader: the parse context of an open file with its data
// version, opening a file, the "include" directive, messages naming file and
// line, number tests and readers, the array syntax that fills a vector of
// floats, the period-list syntax, skipping numbers, and name look-ups.
#pragma once

#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <string>

#include "engine/escaped_name.h"
#include "files/keywords.h"
#include "files/tokenizer.h"

struct period_list_struct;

// Deepest include nesting accepted.
constexpr int MAX_INCLUDE_DEPTH = 16;
// Most files, and most bytes of them together, that one read brings in
// through includes. The depth alone does not bound a read: files that each
// include the next one three times would read 3^16 files. A study keeps its
// inputs in tens of files of a few megabytes; these limits lie far beyond
// that and still end a run-away read within a second or two.
constexpr int32_t MAX_INCLUDED_FILES = 10000;
constexpr uint64_t MAX_INCLUDED_BYTES = uint64_t{256} << 20;

// The limits of one read's includes: the files brought in so far, their
// bytes, and whether an include was refused for passing the limits (the
// read's later includes are then not read). The reading keeps one on the
// file its reader opened; a scan that follows what a reading opens keeps
// its own, so that both take the same files.
struct include_budget {
    int32_t files = 0;
    uint64_t bytes = 0;
    bool passed = false;
    // Before an include is opened: false (and passed from then on) when
    // the read has included MAX_INCLUDED_FILES files already.
    bool file_allowed();
    // Once it is open: false (and passed) when the file would bring the
    // read past MAX_INCLUDED_BYTES; otherwise it is counted.
    bool take(FILE* included);
};

// The file an include names, as the reading opens it: the home directory
// expanded, a name that is not absolute taken in `dir` (the including
// file's directory, ending in "/"), links followed where the file exists.
std::string include_target(const char* name, const std::string& dir);

// One open input file of a reader.
struct parse_context {
    FILE* file = nullptr;
    // Data version of this file from its "version" line; -1 until one is read.
    int32_t version = -1;
    // Directory of this file (ends in "/", or empty for the working
    // directory): names in the file resolve against it.
    std::string dir;
    // Canonical path of the file, to refuse an include of a file being read.
    std::string path;
    // The file that included this one (null for the file a reader opened).
    parse_context* including = nullptr;
    // Kept on the file a reader opened, for the whole read: the limits of
    // its includes, and whether an include too deep was reported (later
    // ones are refused without a message each: a file included many times
    // would repeat it).
    include_budget includes;
    bool include_depth_reported = false;
};

// Opens a file for parsing: a new context (version -1), or null with the
// failure reported. Relative names resolve against the working directory;
// the working directory itself is never changed.
parse_context* open_to_parse(const char* path);
// A text held in memory (buf_open_text), read as the file `name`; the
// text must outlive the context. Null, said, when it cannot be opened.
parse_context* open_text_to_parse(const char* name, const std::string& text);
// Closes the file and frees the context.
void close_after_parse(parse_context* context);
// Whether the name just read from the file (the word pop_token gave last)
// is whole (buf_name_whole). A longer word was cut, and its start names
// another file, so it is refused, "<what> {<its start>...} refused: its
// name is longer than 128 characters"; a name that goes on past its word
// (a byte that is no word's) would name another file by its first part, so
// it is refused with the whole name, "<what> {<name, escaped>} refused: a
// name holds only letters, digits and . / _ + - ~"; each with the place.
bool name_read_whole(FILE* file, const char* what, const char* name);
// Handles the rest of an "include" line: returns the included file's context,
// or the same one when the include failed. The name resolves against the
// including file's directory; an include of a file that is already being
// read, one whose name is longer than a word (only its start was read),
// nested more than MAX_INCLUDE_DEPTH files deep, or beyond the
// MAX_INCLUDED_FILES / MAX_INCLUDED_BYTES of the read, is refused (the
// first refusal for the limits of the read names the line; the read's later
// includes are skipped).
parse_context* include_to_parse(parse_context* context);
// At the end of an included file: closes it, returns the including file's
// context. A file no other file included is returned unchanged, with an
// error, even while another reader's files wait on the include stack.
parse_context* return_after_parse(parse_context* context);
// Closes every file still on the include stack above `context` and the file
// of `context` itself (for readers that stop early).
void close_all_parse(parse_context* context);
// Reports a keyword met before the file declared its version.
void version_check(const parse_context* context, const char* keyword);

// Messages about a file at its current line: level 0 (error) / 1 (warning),
// followed by "\tLine: %d, File: {%s}\n".
void p_error(FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
void p_warning(FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
// An error or a warning about an earlier line of a file (a value judged
// once the lines after it were read), in the same form.
void p_error_at(int line, const char* path, const char* format, ...) __attribute__((format(printf, 3, 4)));
void p_warning_at(int line, const char* path, const char* format, ...) __attribute__((format(printf, 3, 4)));
// The one message of every reader when memory runs out while it reads a
// file of some kind ("data file", "flow archive", ...): what could not be
// had when it is known (`wanted`, else null), and that the rest of the
// file is not read. Written into `text` without taking memory; returns it.
const char* out_of_memory_text(char* text, size_t size, const char* wanted, const char* kind);
// That message as an error at a line of the file (line 1 when no line was
// read yet), in the form of p_error_at.
void p_out_of_memory(int line, const char* path, const char* wanted, const char* kind);

// Number tests: optional sign then digits (is_int) or digits and periods
// (is_float); a sign alone is not a number, and there are no exponents.
int is_int(const char* word);
// The word as an int: 1 when it passes is_int and lies in the int range
// (stored), else 0 (target unchanged). Never wraps or clips a value.
int word_to_int(const char* word, int* out);
int is_float(const char* word);
// The word as a float: 1 when it passes is_float and its value is a finite
// float (stored), else 0 (target unchanged).
int word_to_float(const char* word, float* out);
// Read one number token: 1 on success (stored), 0 on failure (target
// unchanged). An integer outside the int range, a negative or oversized
// unsigned value, and a float that is not finite as a float ("inf",
// "nan", an overflowing literal) are errors naming file and line.
int read_int(FILE* file, int* out, const char* prompt);
int read_float(FILE* file, float* out, const char* prompt);
int read_uns(FILE* file, unsigned int* out, const char* prompt);
// The next token as an integer, without a message: 1 read; 0 at the end
// of the file or when the token is no integer or lies outside the int
// range (it is put back).
int read_int_quiet(FILE* file, int* out);

// Array storage modes of read_float_array.
enum {
    ARRAY_MODE_PLAIN = 0,   // vector[k] = v
    ARRAY_MODE_SPREAD = 1,  // every step of element k = v
    ARRAY_MODE_FIRST = 2,   // first step of element k = v, the others 0
};
// The plausible values of one keyword's numbers: each block reader keeps a
// table of these beside its keyword table. A number outside min..max is
// refused at its line like a malformed one.
struct value_range {
    int id;              // the keyword's id in its block's table
    const char* keyword; // named in the message
    float min;
    float max;
};
// The row of `id` in a block's range table; null when the keyword's values
// are not bounded there.
template <std::size_t N>
const value_range* range_of(const value_range (&rows)[N], int id)
{
    for (const value_range& row : rows)
        if (row.id == id) return &row;
    return nullptr;
}
// True when `value` lies in `range` (or there is no range); otherwise the
// value is reported at the file's current line ("not taken").
bool value_in_range(FILE* file, const value_range* range, float value);
// A number of a message about a value and its range, as a user writes
// numbers: the fewest significant digits that read back as the same value
// of its type (so a value outside a range never reads as equal to a bound
// of it), with no exponent from 0.00001 up to below 10^15 ("10000000",
// "0.5", "-90"); smaller and larger magnitudes as "1e-07" or "1.7e+38".
std::string number_text(float value);
std::string number_text(double value);
// Reads an array value (numbers and [i], [i:j], [*] items) into `vector`,
// which holds count elements (count * stride floats in modes 1 and 2).
// 1 on success, 0 on failure. With a range, a number outside it is an
// error naming its line; the rest of that line is discarded and nothing
// more is stored.
int read_float_array(FILE* file, float* vector, int count, int mode, int stride,
                     const char* prompt, const value_range* range = nullptr);
// Reads a period list (days, ":" end, "=" value, "(" hour sub-periods ")");
// its first period, or null when no period list stands here. An unbalanced
// list is an error at the line of its first unclosed "(" (the periods read
// are kept); each list is read on its own, nothing of it reaches the next.
// A period that memory cannot hold throws allocation_failure: the rest of
// the list would otherwise be read as the block's words.
period_list_struct* parse_periods(FILE* file);
// Skip number tokens (the first other token is put back); both return 1.
int skip_numbers(FILE* file, int count);
int skip_all_numbers(FILE* file);
// A keyword the block does not know: a number skips the numbers that
// follow it, any other word costs the rest of its line (both reported).
void unknown_command(FILE* file, const char* token);

// Copy of the word with A-Z lower-cased into `out`; returns `out`.
char* lowercase(const char* word, char* out);
// Turns every "_" into a blank, in place; returns the word.
char* unders_to_spaces(char* word);
// Writes the data-file separator line: 0, or the system's error number of
// the failure (said by the caller, which knows the file).
[[nodiscard]] int write_separator(FILE* stream);

// Species / stock index of a name (whole name, or less its last character,
// after lower-casing), or -1.
int ref_spec(const char* name);
int ref_stock(const char* name);
// Forget the species and stock name lists (after the species or stocks
// change, e.g. a new river description).
void reset_name_lists();
