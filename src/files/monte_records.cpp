// Monte Carlo job records: making, copying and freeing jobs, alternatives,
// game mappings and the game spills table.
#include "files/monte_records.h"

#include "engine/escaped_name.h"
#include "engine/log.h"

#include <new>

// Copies every field, but gives the copy its own multi_data built from the source's, so changing
// the copy's mapping or cached offsets leaves the source untouched; a null multi stays null.
alternative_object::alternative_object(const alternative_object &other)
    : directory(other.directory),
      years(other.years),
      games(other.games),
      modified(other.modified),
      name(other.name),
      flow_archive(other.flow_archive),
      flow_source(other.flow_source),
      spill_source(other.spill_source),
      elev_source(other.elev_source),
      input_files(other.input_files),
      multi(other.multi ? std::make_unique<multi_data>(*other.multi) : nullptr),
      source_path(other.source_path),
      source_line(other.source_line)
{
}

alternative_object &alternative_object::operator=(const alternative_object &other)
{
    if (this != &other) {
        // Building the full copy first and then moving it in leaves *this as it was if copying
        // throws part way.
        alternative_object copy(other);
        *this = std::move(copy);
    }
    return *this;
}

monte_object *make_monte_object()
{
    // The nothrow form gives null instead of throwing, so callers must check the result after the
    // logged message.
    monte_object *job = new (std::nothrow) monte_object;
    if (job == nullptr)
        log_msg(L_ERROR, "Ran out of free memory in monte carlo\n");
    return job;
}

void free_monte_object(monte_object *job)
{
    delete job;
}

void free_alternative_object(alternative_object *alternative)
{
    if (alternative == nullptr)
        return;
    // Only the strings, file list, multi data and source line are reset; years, games, modified
    // and the three source fields keep their values.
    alternative->directory.clear();
    alternative->name.clear();
    alternative->flow_archive.clear();
    alternative->input_files.clear();
    alternative->multi.reset();
    alternative->source_path.clear();
    alternative->source_line = 0;
}

void free_multi_data(multi_data *multi)
{
    delete multi;
}

void set_flow_archive(alternative_object *alternative, const char *name)
{
    std::string text = name ? name : "";
    // Setting the same name again leaves `modified` alone, so nothing counts as unsaved without a
    // real change.
    if (alternative->flow_archive == text)
        return;
    alternative->flow_archive = text;
    alternative->modified = 1;
}

int set_altern_defaults(alternative_object *alternative)
{
    alternative->flow_source = FLOW_FROM_ARCHIVE;
    alternative->spill_source = 0;
    alternative->elev_source = ELEV_FROM_ARCHIVE;
    return 1;
}

namespace {

// The place an alternative was read from, said after a message about it.
void say_source(const alternative_object *alternative)
{
    // A source_line of 0 marks an alternative not read from a file, so no place is added to the
    // message.
    if (alternative->source_line > 0)
        log_msg(L_ERROR, "\tLine: %d, File: {%s}\n", alternative->source_line,
                escaped_name(alternative->source_path).c_str());
}

} // namespace

int check_alternative(const alternative_object *alternative)
{
    if (alternative->name.empty()) {
        log_msg(L_ERROR, "Alternative without a name refused.\n");
        say_source(alternative);
        return 0;
    }
    if (alternative->years < 1) {
        log_msg(L_ERROR, "Alternative %s has %d years; it is not run.\n", alternative->name.c_str(),
                alternative->years);
        say_source(alternative);
        return 0;
    }
    if (alternative->games < 1) {
        log_msg(L_ERROR, "Alternative %s has %d games; it is not run.\n", alternative->name.c_str(),
                alternative->games);
        say_source(alternative);
        return 0;
    }
    return 1;
}

int multi_archive_game(const multi_data *multi, int game)
{
    if (game < 0)
        return -1;
    // Walks the runs, taking each run's length off the game number until a run covers what is
    // left. With runs {2,0,3}: game 3 leaves 1 after run 0, skips the empty run 1 and lands in run
    // 2, so it gives 2; game 5 uses up all three runs and gives -1.
    long left = game;
    for (int j = 0; j < multi->archive_games && j < static_cast<int>(multi->runs.size()); ++j) {
        if (multi->runs[j] > left)
            return j;
        left -= multi->runs[j];
    }
    return -1;
}

game_spills_table *alloc_game_spills(int rows, int periods)
{
    if (rows < 0 || periods < 0)
        return nullptr;
    game_spills_table *table = new (std::nothrow) game_spills_table;
    if (table == nullptr)
        return nullptr;
    table->rows = rows;
    table->periods = periods;
    long n = static_cast<long>(rows) * periods;
    // At least one record is allocated, so cells is non-null even for an empty table; each record
    // starts at zero through game_spill's member initializers.
    table->cells.reset(new (std::nothrow) game_spill[n > 0 ? n : 1]);
    if (!table->cells) {
        delete table;
        return nullptr;
    }
    return table;
}

void free_game_spills(game_spills_table *table)
{
    delete table;
}
