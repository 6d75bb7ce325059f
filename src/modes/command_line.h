// The command line: file names to load and the run-state words it sets.
#pragma once

#include <string>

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

// Reads the command line (the arguments joined by single blanks) into
// `args`, run_mode.batch/mode/summary_each_game and the four log switches.
// Ends the process: usage text and status 0 when "-h" or "-?" occurs
// anywhere; "Unknown option %c" and status 2 for a letter that is no option.
int get_quelp_args(const char *command_line, program_args *args);

// Copies the option value that follows the letter at `pos` (after blanks)
// up to a blank or the end of the line; `*end` is left on that character.
std::string get_opt(const char *pos, const char **end);

// Joins argv[1..argc-1] with single blanks, as the platform hands the
// command line to the program.
std::string join_command_line(int argc, char **argv);
