// Monte Carlo output writer: the output file of the running alternative
// (name/name.out), its header, one year of release statistics at a time,
// the statistics line of a release at a segment and the column legend
// shared with the summary file.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct list_entry;
struct monte_object;
struct rls_stats;
struct river_segment;

// Starts the output file of alternative `index` of the job (creating its
// directory) and writes the header: 0; 1 when the directory or file cannot
// be made; else the error number of a failed header line. The new content
// goes to a temporary file beside name/name.out; an earlier output stays
// until the new one is complete.
[[nodiscard]] int new_outfile(int index, const monte_object *job);
// Ends the open output file, if any: it replaces name/name.out when every
// write succeeded (failures are reported and leave the earlier file).
// False when a file was open and did not replace name/name.out.
[[nodiscard]] bool close_output_file();
// Drops the open output file, if any: name/name.out stays as it was.
void discard_output_file();
// The open output file, or null.
FILE *output_file();
// The open output file as a file still to be committed (the Monte Carlo
// driver replaces the output and its index together), or null.
class safe_output;
safe_output *output_stream();
// Appends year `year` of the current run's releases: 0, or the error number
// of the first failed write (also when no file is open).
[[nodiscard]] int write_output_data(int year);

// One stats line: "\tstats %3d %3d" and fifteen "\t%.2f" values. With `log`
// nonzero each value also goes to the message log. 0 or the error number
// of the first failed write (said here only for the alternative's output
// file; the writer of any other file says it, naming its file).
[[nodiscard]] int write_seg_stats(FILE *file, const rls_stats *stats, int log);

// The legend of the statistics fields, naming the flow indicator segment:
// 0 or the error number of the first failed write (said as
// write_seg_stats says it).
[[nodiscard]] int write_stat_col_hdr(FILE *file, const river_segment *indicator);

// The segments whose statistics are written: those with output flags, else
// the default segment list; null when empty. Items are river_segment
// pointers (not owned); free with free_list(list, nullptr).
list_entry *construct_display_list();

// What the index of the open output file is made of, kept as the file is
// written: the alternative's name and years, and per year block each
// release's words (species, site, date) with the segments written for it,
// all in file order. `plain` stays true while every word reads back from
// the file exactly as written (letters, digits, '_', '-', '.'; no longer
// than a token; dates not negative) and the blocks are what a reader
// would take; only then may the index be made from the outline instead of
// from the file.
struct written_outline {
    struct release_words {
        std::string species, site;
        int date = 0;
        std::vector<std::string> segments;
    };
    std::string alternative;
    int years = 0;
    std::vector<std::vector<release_words>> year_blocks;
    bool plain = true;
};
// The outline of the open output file, or null when none is open.
const written_outline *output_outline();
