// Monte Carlo driver: runs a job of alternatives, each over its years and,
// every year, its games; a game takes its flows from the alternative's data
// files or from one game of a flow archive. After every game the statistics
// of every release at every segment are kept; each year is appended to the
// alternative's output file and each finished alternative gets its index
// file. Also the batch start that loads the job from ".quelp1-alts".
#pragma once

#include <vector>

struct alternative_object;
struct archive_header;
struct monte_object;

// The archives of a job, one entry per alternative: its header (null for a
// user-flow alternative) and, per year, the file offset of every archive
// game's block (empty for a user-flow alternative).
struct monte_archives {
    std::vector<archive_header *> headers;
    std::vector<std::vector<std::vector<long>>> offsets;
    std::vector<char> failed; // 1: the alternative's archive did not fit; it is not run

    monte_archives() = default;
    monte_archives(const monte_archives &) = delete;
    monte_archives &operator=(const monte_archives &) = delete;
    ~monte_archives();
};

// Batch start: sets the running flag; in Monte Carlo mode loads every
// alternative named in ".quelp1-alts" of the working directory into a new
// job, which becomes the job of run_mode. An alternative that cannot be
// read, has errors or names another alternative inside is left out. The
// list is read here only: what it read is noted for the checks before the
// games (note_alternatives_listed). Returns 0; -1 (reported) when the list file cannot be read or is not a
// regular file, lists nothing, or when any alternative was left out (the
// job then holds those that loaded).
int batch_init();

// Reads "name/name.alt" into the record (which the caller has given the
// defaults). 1 when it was read, 0 when it could not be.
int batch_load_alternative(const char *name, alternative_object *alternative);

// Checks every alternative of the job before the first game of a run: its
// record (name, years, games), the data file of every year, its game table
// and its archive: its years must cover the alternative's years (equal them
// with a game table) and it must hold the games asked for; the archive is
// indexed once all of that holds. Every problem of every
// alternative is reported; an alternative with any is marked in `failed`
// (reported as failed, its earlier files kept) and is not run. 0, or -1
// when any alternative was refused.
int check_alternatives(monte_object *job, monte_archives *archives);

// Runs the job: 0 when every alternative ran and its files were written,
// -1 when any failed. A failing alternative (archive, a year's data file,
// a game, a write) keeps its earlier output, index and summary files,
// which are replaced only when the alternative ran whole; the next
// alternative still runs.
int run_monte_carlo(monte_object *job);

// Reports progress (games done in the year, year, alternative index) to the
// Monte Carlo tool's gauges.
void set_monte_gauges(int done, int year, int alternative, const monte_object *job);
