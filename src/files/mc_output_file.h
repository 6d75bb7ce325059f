// Monte Carlo output file reader (name/name.out): the passage statistics of
// every release of an alternative, year by year, at the release itself and,
// game by game, at the river segments chosen for output. Read back into an
// at_struct for the analysis, comparison and report windows and for the
// index builder.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/records.h"

struct command_list;

// Statistics of one river segment for one release: one record per game
// (zero where the file has no line for that game).
struct river_seg_info {
    river_seg_info *next = nullptr;  // next entry (lists are in reverse file order)
    std::string name;                // blanks restored
    std::vector<rls_stats> games;    // at_struct::games records
};

// One release of a year.
struct rls {
    rls *next = nullptr;             // next entry (lists are in reverse file order)
    std::string species;             // blanks restored
    std::string site;                // blanks restored
    int32_t date = 0;                // release day, >= 0
    float smolt_onset = 0.0f;
    rls_stats stats;                 // statistics of the released numbers
    std::string flow_indicator;      // empty when the file names none
    river_seg_info *segs = nullptr;  // owned list
};

struct at_year {
    int32_t year = 0;
    rls *releases = nullptr;         // owned list
};

struct at_struct {
    std::string path;
    std::string alternative;
    int32_t years = 0;
    int32_t games = 0;
    std::vector<at_year> year;       // `years` entries, filled in file order
    int32_t years_read = 0;          // entries used by "year" blocks

    at_struct() = default;
    at_struct(const at_struct &) = delete;
    at_struct &operator=(const at_struct &) = delete;
    ~at_struct();
};

// Reads an output file; null when it cannot be opened, is empty (it is then
// removed) or its header is unreadable.
at_struct *parse_at_input(const char *path);
// Reads one release (after its keyword) into the front of the year's list.
void parse_rls(FILE *file, at_struct *at, at_year *year, const command_list *keywords);
// Reads "game" and "stats" lines into `stats` (count records; game g fills
// record g, a lone "stats" the first) until "river_segment" or
// "flow_indicator" (left for the caller) or "end" (its line dropped).
void parse_hist_sum(FILE *file, rls_stats *stats, int count, at_struct *at,
                    const command_list *keywords);
void at_struct_free(at_struct *at);
void free_releases(rls *list);
void free_segs(river_seg_info *list);
