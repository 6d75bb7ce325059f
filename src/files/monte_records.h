// Monte Carlo job records: a job (the alternatives to run, in order), one
// alternative (a complete set of season inputs run over several years and,
// each year, several games, with flows either from the user's data files or
// from a flow archive), the mapping of an alternative's games onto the games
// of its flow archive, and the table that carries one game's archive spill
// (per archive segment and archive period) to the spill schedules.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Bits of monte_object::flags.
constexpr int32_t MONTE_SUMMARY_EACH_GAME = 1;    // summary file after every game
constexpr int32_t MONTE_REALTIME_EACH_GAME = 16;  // real-time output after every game
constexpr int32_t MONTE_NEW_JOB_FLAGS = 12;       // flags of a new job

// Values of the alternative's source fields.
constexpr int8_t FLOW_FROM_ARCHIVE = 8;   // flow_source: flows from the archive
constexpr int8_t SPILL_FROM_ARCHIVE = 2;  // spill_source: planned spill from the archive
constexpr int8_t ELEV_FROM_ARCHIVE = 4;   // elev_source: elevations from the archive

// How the games of one year map onto the games of a flow archive: runs[j]
// consecutive games use archive game j (0 skips it). The mapping restarts
// with every year.
struct multi_data {
    int32_t archive_games = 0;  // archive games listed (= runs.size())
    int32_t years = 0;
    int32_t total_runs = 0;     // sum of runs: the games of each year
    std::vector<int32_t> runs;
    // Cached archive index, kept across runs: per year, the file offset of
    // each archive game's block. Empty while not cached.
    std::vector<std::vector<long>> offsets;
};

// One alternative. Its name is also the name of its directory below the
// working directory, and of the files in it (name.alt, name.out, name.ind).
struct alternative_object {
    std::string directory;     // working directory when the alternative was read
    int32_t years = 0;
    int32_t games = 0;         // games per year
    int32_t modified = 0;      // 1 after a change not yet written to its file
    std::string name;
    std::string flow_archive;  // archive file name; empty for none
    int8_t flow_source = 0;    // FLOW_FROM_ARCHIVE, or user data
    int8_t spill_source = 0;   // SPILL_FROM_ARCHIVE, or 0 (user data)
    int8_t elev_source = 0;    // ELEV_FROM_ARCHIVE, or 0 (user data)
    std::vector<std::string> input_files;  // data file of each year; "" for none
    std::unique_ptr<multi_data> multi;     // null: game i uses archive game i
    // Where the alternative was read: its file and the line of its
    // "alternative" statement (0: not read from a file).
    std::string source_path;
    int32_t source_line = 0;

    alternative_object() = default;
    // Copies are deep: the copy has its own multi data (and cached offsets).
    alternative_object(const alternative_object &other);
    alternative_object &operator=(const alternative_object &other);
    alternative_object(alternative_object &&) = default;
    alternative_object &operator=(alternative_object &&) = default;
};

// One Monte Carlo job.
struct monte_object {
    int32_t flags = MONTE_NEW_JOB_FLAGS;
    int32_t count = 0;  // alternatives in use: the first `count` of the array
    std::vector<alternative_object> alternatives;
    // Where each alternative stands in the list of alternatives to run it
    // was loaded from (1 for the first name listed), which numbers its game
    // summaries; empty when the job is the list itself, in its order.
    std::vector<int32_t> list_places;
    // Set by a run of the job: alternatives whose output and index files it
    // wrote, and those it refused or that stopped (a cancelled run leaves
    // the rest in neither count); 1 when a Cancel stopped an alternative
    // part way (counted as neither finished nor failed).
    int32_t finished = 0;
    int32_t failed = 0;
    int32_t cancelled = 0;
    // The model in force holds the first year's data already, read from
    // that year's file and said at start-up (a batch real-time run): the
    // first year is not read again.
    bool first_year_read = false;
};

// A new, empty job, or null after "Ran out of free memory in monte carlo\n".
monte_object *make_monte_object();
void free_monte_object(monte_object *job);
// Frees the alternative's strings, data file names and multi data; the
// record itself stays (it belongs to the array that holds it).
void free_alternative_object(alternative_object *alternative);
void free_multi_data(multi_data *multi);

// Keeps a copy of the archive name and sets `modified`, unless the name is
// the one already held. A null name means none.
void set_flow_archive(alternative_object *alternative, const char *name);
// Flows and elevations from the archive, planned spill from user data.
// Returns 1.
int set_altern_defaults(alternative_object *alternative);

// 1 when the alternative can be run: it has a name, years >= 1 and
// games >= 1; otherwise logs why (level 0, with the file and line it was
// read from) and gives 0.
int check_alternative(const alternative_object *alternative);

// The archive game that game `game` (0-based, within one year) of the
// mapping uses, or -1 when the mapping holds fewer games.
int multi_archive_game(const multi_data *multi, int game);

// One archive dam's (or reach's) spill in one archive period.
struct game_spill {
    float planned = 0.0f;  // planned spill, fraction of the period's flow
    float over = 0.0f;     // over-generation spill, fraction of the flow
    float total = 0.0f;    // total flow of the period, kcfs
};

// The spill of the current game: one row per archive dam then archive reach,
// in the archive's order, each with one record per archive period; all rows
// in one block.
struct game_spills_table {
    int32_t rows = 0;
    int32_t periods = 0;
    std::unique_ptr<game_spill[]> cells;  // rows * periods records
    game_spill *row(int r) { return cells.get() + static_cast<long>(r) * periods; }
    const game_spill *row(int r) const { return cells.get() + static_cast<long>(r) * periods; }
};

// A zeroed table, or null when the sizes are negative or memory runs out.
game_spills_table *alloc_game_spills(int rows, int periods);
void free_game_spills(game_spills_table *table);
