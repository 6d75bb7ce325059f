// Golden-file comparison for whole outputs. Lines that carry the date are
// masked before comparing. Set QUELP_UPDATE_GOLDEN=1 in the environment to
// write the current output as the new golden file on purpose; the test
// then fails once so the update is never silent.
#pragma once

#include <string>
#include <vector>

// Reads a whole file; empty when it cannot be read.
std::string read_text_file(const std::string &path);

// The names of a directory's entries, sorted (none when it cannot be read),
// for tests that check what a failure left behind.
std::vector<std::string> names_in(const std::string &dir);

// Replaces every line that starts with one of the prefixes by "<masked>".
// date_line_prefixes() masks the lines that start with a weekday (the
// calendar form of the C library's clock text).
std::string mask_lines(const std::string &text, const std::vector<std::string> &prefixes);

const std::vector<std::string> &date_line_prefixes();

// Compares `actual` with the golden file at `golden_path` (relative to the
// source tree's tests/ folder). Returns an empty string when equal, else a
// short description of the first difference.
std::string compare_with_golden(const std::string &actual, const std::string &golden_path);
