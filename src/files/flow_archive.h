// Flow archive: a text file made outside the program that holds, for many
// years and many games (alternative hydrological sequences), the flow,
// planned spill, over-generation spill and forebay elevation of a fixed set
// of dams and reaches, period by period. Reads the archive's header, indexes
// the file offset of every (year, game) block, and reads one block into the
// river segments (daily flows in kcfs, elevation changes in feet) and into
// the game spills of a Monte Carlo game.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

struct alternative_object;
struct game_spills_table;
struct monte_object;
struct period_list_struct;
struct river_segment;

struct archive_header {
    int32_t games = 0;     // games per year
    int32_t years = 0;
    int32_t ndams = 0;     // count given after "dams"
    int32_t nreaches = 0;  // count given after "reaches"
    // One entry per dam / reach in file order; null marks an abbreviation no
    // segment of the river has (its lines are read but change nothing).
    std::vector<river_segment *> dams;
    std::vector<river_segment *> reaches;
    // The abbreviations as listed, null entries included: the order every
    // block's data lines follow.
    std::vector<std::string> dam_abbrevs;
    std::vector<std::string> reach_abbrevs;
    std::string path;      // the archive's file, as opened (for messages)
    int32_t nperiods = 0;  // count given after "periods" (= periods in the list)
    int32_t periods_line = 0;               // line of the "periods" keyword
    period_list_struct *periods = nullptr;  // the periods (owned)
    int32_t major = 0, minor = 0;           // version "V<major>.<minor>"
    // Line of the "data" keyword: the block of (year, game) starts on the
    // line after data_line + (year * games + game) * lines per block, so
    // messages about a block name the file's own line.
    int32_t data_line = 0;

    archive_header() = default;
    archive_header(const archive_header &) = delete;
    archive_header &operator=(const archive_header &) = delete;
    ~archive_header();
};

// 1 for archives of version 0.9 and later, whose data lines carry an
// elevation.
int archive_is_newer(const archive_header *header);

// Index of an archive: per year, the file offset of each game's block.
struct archive_map {
    int32_t games = 0;
    int32_t years = 0;
    std::vector<std::vector<long>> offsets;
};

// Reads the header (up to the "data" line); null when the file cannot be
// opened or is not a flow archive. Bad counts are refused: games and years
// must be >= 1, dams and reaches >= 0, and the periods count must equal the
// periods listed; period days are clipped to 0..365.
archive_header *parse_arc_header(const char *path);
// The archive path of an alternative: its archive name with a leading "~"
// expanded; a relative result is taken below the alternative's directory
// (name_in_folder: as named from the working folder where the whole path
// would be too long).
// Empty when the alternative names no archive.
std::string archive_path(const alternative_object *alternative);
// The header of the alternative's archive (null when it names none).
archive_header *parse_archive_header_in_alternative(const alternative_object *alternative);
// The header of alternative i of the job.
archive_header *parse_archive_header(int i, const monte_object *job);
void free_archive_header(archive_header *header);
// Frees every header of the array and empties it.
void free_archive_headers(std::vector<archive_header *> &headers);

// Days of the season that no period of the archive covers keep a flow of 0
// at the archive's dams and reaches in every game: said once, as a warning
// naming the days, the alternative that reads the archive, and the line of
// the archive's periods. The number of days left out.
int warn_days_without_period(const archive_header *header, const char *alternative);

// 1 when the archive covers the alternative's years; otherwise logs an
// error naming the alternative and gives 0 (such an alternative must not
// run: its later years would have no archive data).
int check_archive_years(const alternative_object *alternative, const archive_header *header);

// Reads the header and indexes every block of the data, counting lines; null
// (with a message) for an archive with more or fewer blocks than its header
// announces.
archive_map *open_and_map_flow(const alternative_object *alternative);
// Same from a path (the archive's own file).
archive_map *map_flow_file(const char *path);
void free_archive_map(archive_map *map);
// Takes the offsets out of the map and frees the map.
std::vector<std::vector<long>> strip_offset_from_map(archive_map *map);

// Reads block (year, game) of the open archive `file` into the usable
// segments of the header (daily flow; with elev_flag the elevation change
// above each dam) and into the game spills (rows: dams then reaches; one
// record per period). `offsets` is the index of that year. Returns 0, or -1
// when something could not be read, with a message naming the archive's
// line (what was stored stays; the game must not run on it). A data line
// whose abbreviation is not the one listed at its place is such a failure.
int read_flow_and_spill_from_archive(int game, int year, const archive_header *header,
                                     game_spills_table *spills, FILE *file,
                                     const std::vector<long> &offsets, int elev_flag);

// Reads every block that the alternative's games use (its years; all
// archive games, or those its game table maps) as the games will, before
// any game runs: each data line must be complete, its numbers in range and
// its abbreviation the one the header lists at that place. 0, or -1 with
// each fault of the first faulty block named with the archive's line.
int check_archive_blocks(const alternative_object *alternative, const archive_header *header,
                         const std::vector<std::vector<long>> &offsets);

// The archive line (1-based) of data line `row` (dams, then reaches) of
// period `period` in block (year, game).
long archive_data_line(const archive_header *header, int year, int game, int period, int row);

// Reads characters until n newlines have passed, counting them as lines
// read (buf_line): 0, or -1 at the end of the file first (also when a read
// fails; the error is reported and counted in buf_read_errors).
int skip_lines(FILE *file, long n);

// The keywords of the archive's header, from the reader's own table (case
// ignored; a keyword may be shortened while it stays unique), and the
// words of its first line after the version.
std::vector<std::string> flow_archive_keywords();
std::vector<std::string> flow_archive_first_line_words();
// The least and greatest value the reader takes for each number of a data
// line after the abbreviation, in their order (forebay elevation, planned
// spill, over-generation spill, total flow), from its own table.
std::vector<std::pair<float, float>> flow_archive_line_bounds();
