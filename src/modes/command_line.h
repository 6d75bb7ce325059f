// The command line: file names to load and the run-state words it sets.
#pragma once

#include <string>
#include <vector>

// File names given on the command line; `set` is false for an option not
// given (the record's "null").
struct opt_string {
    bool set = false;
    std::string value;
    bool defaulted = false; // set by the program's default, not by the user
    const char *c_str() const { return set ? value.c_str() : nullptr; }
};

struct program_args {
    opt_string river_file;   // -r, default "tarnvale.desc"
    opt_string data_file;    // -f, default "base.dat" (not in real-time or batch Monte Carlo)
    opt_string control_file; // -c
    opt_string output_file;  // -o
};

extern const char quelp_usage_text[];

// Exit statuses of the program.
enum { EXIT_USAGE_ERROR = 2 };

// Reads the command line, given as its argument words (argv[1..] as the
// system handed them over), into `args`, run_mode.batch/mode/summary_each_game
// and the four log switches. Option letters group after one dash; a
// value (r, f, o, c) is the rest of its word or else the next word whole, so
// a file name may hold blanks or dashes; a leading "~" or "~user" in it is
// expanded to that home folder (tilde), the same for every one of them. Ends the process: usage text and
// status 0 when an option word holds "h" or "?" ("-f run-high.dat" is a
// file name); "Unknown option %c", the usage text and status 2 for a
// letter that is no option; "Option -%c needs a file name", the usage text and status 2 for
// a value letter with no value (last on the line, or an empty word);
// "Unexpected word %s: name a data file with -f", the usage text and
// status 2 for a word that is neither an option word nor a value (one not
// beginning with a dash, a lone "-", an empty word), so that a file named
// without its option is never left out of a run unsaid; the word and a
// letter that is no option are shown escaped (escaped_name). A usage error
// standard output does not take (closed at the start, a full device) is
// said on standard error with the reason. All before any file is read or
// written.
int get_quelp_args(const std::vector<std::string> &words, program_args *args);
// What reading the words found.
enum { ARGS_OK = 0, ARGS_USAGE = 1, ARGS_UNKNOWN_OPTION = 2, ARGS_MISSING_VALUE = 3, ARGS_STRAY_WORD = 4 };
// The reading of get_quelp_args without ending the process: ARGS_OK with
// everything set; ARGS_USAGE; ARGS_UNKNOWN_OPTION or ARGS_MISSING_VALUE
// with the letter in *unknown; ARGS_STRAY_WORD with the first such word in
// *stray (run_mode and the switches may then be partly set).
int read_quelp_words(const std::vector<std::string> &words, program_args *args, char *unknown,
                     std::string *stray = nullptr);
// The same for the command line joined by single blanks: when it is the
// line of the words recorded by record_command_arguments, those words are
// read; else the line is split at blanks.
int get_quelp_args(const char *command_line, program_args *args);
// The desktop program takes -r, -f, -c and -l (and -h); -s, -m, -i, -u and
// -o only change a batch run. The first of those among the option letters
// of the words (an option's value is no option), else 0.
char batch_only_option(const std::vector<std::string> &words);
// Ends the process when the desktop program is started with an option only
// a batch run takes: "Option -%c is for batch runs (-b): ...", the usage
// text and status 2, before any window exists; a user's option is never
// dropped unsaid. Returns when there is none.
void refuse_batch_only_options(const std::vector<std::string> &words);
// Records the program's own arguments (from main) for the joined form.
void record_command_arguments(int argc, char **argv);

// Copies the option value that follows the letter at `pos` (after blanks)
// up to a blank or the end of the line; `*end` is left on that character.
std::string get_opt(const char *pos, const char **end);

// Joins argv[1..argc-1] with single blanks, as the platform hands the
// command line to the program.
std::string join_command_line(int argc, char **argv);
