// Monte Carlo index writer: builds an alternative's index file from its
// output file, listing every distinct release key and river segment.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct at_struct;

// Reads name/name.out, writes name/name.ind: 0, or -1 when the output file
// cannot be read or the index cannot be written.
[[nodiscard]] int make_monte_index_from_output(const char *name);
// "name/name.ind", in one buffer shared by all calls; null when too long.
const char *monte_index_filename(const char *name);
// Writes the index of a parsed output file: 0, or -1 after a failure (the
// file at `path` is then left as it was; a failed write is said once,
// naming it, with the system's reason).
[[nodiscard]] int write_monte_index(const char *path, const at_struct *at);
// The index text of a parsed output file into an open stream: 0 or -1. A
// failed write is not said here: errno holds the reason of the first one
// (EIO when the system gave none), for the caller that knows the file.
[[nodiscard]] int write_monte_index_to(FILE *file, const at_struct *at);
// Reads the output file at `output_path` (which may still be a temporary
// file) and writes its index into `index`, not yet committed: 0 or -1
// (errno as write_monte_index_to leaves it).
class safe_output;
[[nodiscard]] int write_index_from_output(const char *output_path, safe_output *index);
// The same index made from the outline kept while the output file was
// written, without reading the file back; only for a plain outline, whose
// words read back as written (the index is then byte for byte the one
// made from the file). 0 or -1 (errno as write_monte_index_to leaves it).
struct written_outline;
[[nodiscard]] int write_index_from_outline(const written_outline &outline, safe_output *index);
// The distinct release keys ("site(species)[day]") and segment names of the
// parsed file, in its list order; 1, or 0 on failure (lists left empty).
int create_release_and_segment_lists(const at_struct *at, int *nreleases, int *nsegments,
                                     std::vector<std::string> *releases,
                                     std::vector<std::string> *segments);
// Appends the text unless an equal one is there: 1 (count grows), -1 when
// present.
int list_include_string(std::vector<std::string> *list, const char *text, int *count);
// In place: "(" and ")" become "+", "[" and "]" become "~".
char *word_to_release(char *text);
