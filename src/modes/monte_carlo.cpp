// Monte Carlo driver and its batch start: alternatives in order, years in
// order, games in order; per game the water of the season (from the year's
// data file or from an archive game), one pass of the fish, the statistics
// of every release at every segment; per year one block of the output file;
// per alternative its index file.
#include "modes/monte_carlo.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/flow.h"
#include "engine/game.h"
#include "engine/headwater.h"
#include "engine/heap.h"
#include "engine/item_list.h"
#include "engine/log.h"
#include "engine/modulation.h"
#include "engine/notify.h"
#include "engine/records.h"
#include "engine/spill.h"
#include "files/alt_file.h"
#include "files/datafile.h"
#include "engine/file_lookup.h"
#include "files/flow_archive.h"
#include "files/parse_utils.h"
#include "files/safe_output.h"
#include "files/tokenizer.h"
#include "files/alternatives_list.h"
#include "modes/game_spill.h"
#include "modes/alt_reports.h"
#include "modes/alternative_start.h"
#include "modes/batch_guard.h"
#include "modes/mc_index_writer.h"
#include "modes/mc_output_writer.h"
#include "files/monte_records.h"
#include "modes/realtime.h"
#include "modes/run_files.h"
#include "engine/release_stats.h"
#include "engine/run_state.h"
#include "modes/summary.h"

namespace {

const char alternatives_file[] = ".quelp1-alts";

// Seed year of the flow modulation's weekly pattern.
constexpr int MODULATION_YEAR = 2001;

// What one alternative holds open while it runs.
struct alternative_run {
    FILE *archive = nullptr;
    game_spills_table *spills = nullptr;
    std::vector<river_segment *> dam_list;    // usable archive dams, null-ended
    std::vector<river_segment *> reach_list;  // usable archive reaches, null-ended
};

void close_alternative_run(alternative_run *r)
{
    free_game_spills(r->spills);
    r->spills = nullptr;
    if (r->archive != nullptr)
        buf_close(r->archive);
    r->archive = nullptr;
}

// Clean-up after a failure inside an alternative: its new output, index
// and per-game summaries are dropped, so its earlier files stay as they
// were, and the next alternative runs.
void alternative_failed(alternative_run *r)
{
    set_water_reuse(false);
    close_alternative_run(r);
    discard_output_file();
    drop_alternative_summary();
    discard_realtime_output();
}

// The files an alternative's run replaces together: its output file, the
// index made from it, and the files its games write (the game summaries
// summary.alt<n> with -u, n its place in the list, realtime.real of a
// real-time run).
std::vector<std::string> set_names_of(const std::string &name, int summaries_number, int32_t flags)
{
    const char *output_name = monte_output_name(name.c_str());
    std::vector<std::string> names = {output_name != nullptr ? output_name : name};
    if (const char *index_name = monte_index_filename(name.c_str()))
        names.push_back(index_name);
    if (flags & MONTE_SUMMARY_EACH_GAME)
        names.push_back("summary.alt" + std::to_string(summaries_number));
    if (flags & MONTE_REALTIME_EACH_GAME)
        names.push_back(realtime_output_name());
    return names;
}

std::vector<std::string> alternative_set_names(const monte_object *job, int j)
{
    return set_names_of(job->alternatives[static_cast<size_t>(j)].name, game_summaries_number(*job, j), job->flags);
}

// Says that an alternative failed or was cancelled (`how`) before its
// files were put in place: its earlier files are kept where it had any;
// where it had none, that none were written.
void say_not_written(const std::string &name, const std::vector<std::string> &files, const char *how)
{
    bool earlier = false;
    for (const std::string &file : files) {
        struct stat st;
        earlier = earlier || lstat(file.c_str(), &st) == 0;
    }
    if (earlier)
        log_msg(L_ERROR, "alternative %s %s: its earlier output files are kept\n", name.c_str(), how);
    else
        log_msg(L_ERROR, "alternative %s %s: no output files written\n", name.c_str(), how);
}

void say_alternative_not_written(const monte_object *job, int j, const char *how)
{
    say_not_written(job->alternatives[static_cast<size_t>(j)].name, alternative_set_names(job, j), how);
}

// The alternative is the unit of a Monte Carlo run: its files are placed
// when it finishes, whatever the run holds to place at its end (the -o
// file), so one that fails later takes nothing finished with it. The
// real-time run's one alternative is that run: its files wait for the
// run's end with the rest.
bool each_alternative_placed(const monte_object *job) { return (job->flags & MONTE_REALTIME_EACH_GAME) == 0; }

// A batch run whose messages could not be written to standard output (a
// full device, a pipe closed with SIGPIPE ignored) fails whatever it
// does: it places nothing from then on. The error number, or 0. The
// desktop program's messages go to its window.
int messages_lost()
{
    return run_mode.batch.load() != 0 ? standard_output_error() : 0;
}

// End of an alternative that ran whole: its files describe one run and
// replace the earlier files together (safe_output::commit_set_now in a
// Monte Carlo run, at once; commit_set in a real-time run, with the run's
// other outputs). 0, or -1 with every earlier file of the set left as it
// was and named.
int commit_alternative_files(const alternative_object &alt, int index_in_job, const monte_object *job)
{
    safe_output *out = output_stream();
    const std::vector<std::string> names = alternative_set_names(job, index_in_job);
    const char *index_name = monte_index_filename(alt.name.c_str());
    const std::string index_path = index_name != nullptr ? index_name : std::string();
    // The files every game wrote: all there, or the set is not replaced.
    std::vector<safe_output *> games_files;
    bool games_whole = true;
    if (job->flags & MONTE_SUMMARY_EACH_GAME) {
        safe_output *summaries = alternative_summary_pending();
        games_whole = games_whole && summaries != nullptr;
        if (summaries != nullptr)
            games_files.push_back(summaries);
    }
    if (job->flags & MONTE_REALTIME_EACH_GAME) {
        safe_output *real = realtime_output_pending();
        games_whole = games_whole && real != nullptr;
        if (real != nullptr)
            games_files.push_back(real);
    }
    auto keep_earlier = [&]() {
        discard_output_file();
        drop_alternative_summary();
        discard_realtime_output();
        report_set_kept(names);
        return -1;
    };
    errno = 0;
    if (out == nullptr || std::fflush(out->stream()) != 0 || std::ferror(out->stream())) {
        const int err = errno != 0 ? errno : out == nullptr ? EBADF : EIO;
        log_msg(L_ERROR, "unable to write {%s}: %s\n", names[0].c_str(), std::strerror(err));
        return keep_earlier();
    }
    if (!games_whole || index_path.empty())
        return keep_earlier();
    safe_output index;
    // The index comes from what was written; read back from the file only
    // when a name might not read back as written.
    const written_outline *outline = output_outline();
    auto write_index = [&]() {
        if (outline != nullptr && outline->plain)
            return write_index_from_outline(*outline, &index);
        return write_index_from_output(out->temp_path().c_str(), &index);
    };
    if (!index.open(index_path))
        return keep_earlier();
    errno = 0;
    if (write_index() != 0) {
        index.abandon(errno);
        return keep_earlier();
    }
    std::vector<safe_output *> set = {out, &index};
    set.insert(set.end(), games_files.begin(), games_files.end());
    const bool now = each_alternative_placed(job);
    // What fails the run is known before anything of it is placed.
    if (now) {
        if (const int lost = messages_lost()) {
            log_msg(L_ERROR,
                    "alternative %s not placed: the run's messages could not be written to standard output: %s\n",
                    escaped_name(alt.name).c_str(), std::strerror(lost));
            index.discard();
            keep_earlier();
            return -1;
        }
    }
    if (!(now ? safe_output::commit_set_now(set) : safe_output::commit_set(set))) {
        // Said by the set with every name.
        discard_output_file();
        drop_alternative_summary();
        discard_realtime_output();
        return -1;
    }
    return 0;
}

// The end of a Monte Carlo run that did not write every alternative:
// "the run failed: alternatives a and b not written".
void say_alternatives_not_written(const std::vector<std::string> &names)
{
    if (names.empty())
        return;
    std::string said;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            said += i + 1 == names.size() ? " and " : ", ";
        said += escaped_name(names[i]);
    }
    log_msg(L_ERROR, "the run failed: %s %s not written\n", names.size() == 1 ? "alternative" : "alternatives",
            said.c_str());
}

// The usable segments of an archive list, ended by null.
std::vector<river_segment *> usable(const std::vector<river_segment *> &list)
{
    std::vector<river_segment *> out;
    for (river_segment *s : list)
        if (s != nullptr)
            out.push_back(s);
    out.push_back(nullptr);
    return out;
}

// Where a year's data file is read: under the name given, else beside the
// program. `found` holds the path when it was found there.
const char *year_data_path(const std::string &name, char (&found)[PATH_MAX])
{
    return find_quelp_file(name.c_str(), found) ? found : name.c_str();
}

// Reads a year's data file in place of all data read before (see
// year_data_path). 1 when it was read.
int read_year_data(const std::string &name)
{
    if (name.empty()) {
        log_msg(L_ERROR, "No data file named for this year.\n");
        return 0;
    }
    char found[PATH_MAX];
    const char *path = year_data_path(name, found);
    const long errors_before = input_error_count();
    input_reading reading;
    if (parse_datafile(path, 1, 0) == 0)
        return 0;
    return input_error_count() == errors_before ? 1 : 0;
}

// Per game, only the statistics the output file takes are kept: those of
// the segments it writes and of each path's last element (written in their
// stead when none of a release's segments is chosen). Call after
// simulation_init, which sets the output flags the choice follows.
void keep_written_statistics()
{
    list_entry *display = construct_display_list();
    for (release *rls = current->releases; rls != nullptr; rls = rls->next)
        for (rls_seg *e = rls->path; e != nullptr; e = e->next)
            e->keep_stats = display == nullptr || e->next == nullptr ||
                            item_in_list(display, e->seg) != nullptr;
    free_list(display, nullptr);
}

// Readies the per-game records of `games` games for every release and
// sizes the block heap for the passage vectors alive at one time: one
// game's, as each game's record is pruned to its statistics once they are
// taken. Each game makes its record when it starts (clear_seg_data); room
// for every game's statistics is reserved here, so the records grow with
// the games and no game looks at the others. The heap still grows if a
// game needs more. 1 on success.
int prepare_games(int games)
{
    // Every game keeps its statistics (and a record slot) per release and
    // path element for the whole year: the count is checked against the
    // memory of the machine before anything is sized by it.
    unsigned long long records = 0;
    for (release *rls = current->releases; rls != nullptr; rls = rls->next)
        for (rls_seg *e = rls->path; e != nullptr; e = e->next)
            ++records;
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    const long double needed =
        static_cast<long double>(records) * games * (sizeof(rls_stats) + sizeof(void *));
    if (pages > 0 && page > 0 && needed > static_cast<long double>(pages) * page / 2) {
        log_msg(L_ERROR, "%d games need about %.0Lf MB for their statistics, more than this computer holds.\n",
                games, needed / (1024.0L * 1024.0L));
        return 0;
    }
    unsigned elements = 0;
    const size_t n = static_cast<size_t>(games > 0 ? games : 0);
    for (release *rls = current->releases; rls != nullptr; rls = rls->next) {
        for (rls_seg *e = rls->path; e != nullptr; e = e->next) {
            // Records of games beyond this year's count (a larger count of
            // an earlier run) would be written as games of this one.
            if (e->game_data.size() > n)
                e->game_data.resize(n);
            if (e->kept_stats.size() > n)
                e->kept_stats.resize(n);
            try {
                e->game_data.reserve(n);
                e->kept_stats.reserve(n);
            } catch (const std::exception &) {
                log_msg(L_ERROR, "no memory for the records of %d games of release %s at %s\n", games,
                        rls->site ? rls->site->name.c_str() : "", e->seg ? e->seg->seg_name.c_str() : "");
                log_msg(L_ERROR, "Out of memory!\n");
                return 0;
            }
            ++elements;
        }
    }
    if (elements == 0)
        return 1;
    const int r = heap_init(PASSAGE_BLOCK_SIZE, elements);
    if (r == 1) {
        log_msg(L_ERROR, "Error reinitializing heap!\n");
        return 0;
    }
    if (r != 0) {
        log_msg(L_ERROR, "Out of memory!\n");
        return 0;
    }
    return 1;
}

} // namespace

monte_archives::~monte_archives()
{
    free_archive_headers(headers);
}

int batch_load_alternative(const char *name, alternative_object *alternative)
{
    // A name from the list file becomes a path: only a single path
    // component is taken.
    if (const char *fault = alternative_name_fault(name)) {
        log_msg(L_ERROR, "Alternative name %s %s; skipped.\n", name, fault);
        return 0;
    }
    char path[PATH_MAX];
    const int n = std::snprintf(path, sizeof path, "%s/%s.alt", name, name);
    if (n < 0 || n >= static_cast<int>(sizeof path)) {
        log_msg(L_ERROR, "Alternative name too long: %s\n", name);
        return 0;
    }
    const long errors_before = input_error_count();
    {
        input_reading reading;
        const bool read = open_and_parse_alternative(path, alternative) == 0;
        // The reading said what it could not open or read (the file, a
        // file it includes), with the reason: the checks before the run
        // do not say it again.
        if (!read || input_error_count() != errors_before)
            note_unread_said(path);
        if (!read)
            return 0;
    }
    // The alternative's files are found by the name it was listed under;
    // another name inside would write over another alternative's results.
    if (alternative->name != name) {
        log_msg(L_ERROR, "Alternative file %s names alternative {%s}, not {%s}: not loaded.\n", path,
                alternative->name.c_str(), name);
        return 0;
    }
    if (input_error_count() != errors_before) {
        log_msg(L_ERROR, "Alternative %s has errors: not loaded.\n", name);
        return 0;
    }
    return 1;
}

int batch_init()
{
    run_mode.running = 1;
    if (run_mode.mode.load() != 2)
        return 0;

    input_reading reading;
    // The list is read here once for the run: the checks before its games
    // take the same names (note_alternatives_listed).
    list_reading listed_texts;
    FILE *file = buf_open(alternatives_file, "r");
    if (file == nullptr) {
        log_msg(L_ERROR, "Can't open alternative run file '%s': %s\n", alternatives_file, buf_open_failure());
        if (buf_open_left_unread())
            listed_texts.unread = buf_open_failure();
        note_alternatives_listed(listed_texts);
        note_unread_said(alternatives_file);
        return -1;
    }
    monte_object *job = make_monte_object();
    if (job == nullptr) {
        buf_close(file);
        log_msg(L_ERROR, "Out of memory loading alternatives!\n");
        return -1;
    }

    job->count = 0;
    job->flags = run_mode.summary_each_game.load() ? MONTE_SUMMARY_EACH_GAME : 0;
    // Each name once: one listed again is said at its line and runs once.
    const std::vector<listed_alternative> listed = read_alternatives_to_run(file);
    for (const listed_alternative &entry : listed)
        listed_texts.texts.push_back(entry.name);
    if (const int err = buf_read_failure(file)) {
        listed_texts.unread = std::strerror(err);
        listed_texts.part_way = true;
    }
    note_alternatives_listed(listed_texts);
    if (buf_reading_stopped(file) || std::ferror(file)) {
        // The list was read only in part (said by the reader with its
        // line): running the alternatives read so far would replace their
        // results on a list not known whole.
        log_msg(L_ERROR, "The list of alternatives '%s' was not read whole: no alternative runs\n",
                alternatives_file);
        note_unread_said(alternatives_file);
        run_mode.job = job;
        buf_close(file);
        return -1;
    }
    int failed = 0;
    for (size_t at = 0; at < listed.size(); ++at) {
        const listed_alternative &entry = listed[at];
        const int place = static_cast<int>(at) + 1;
        const char *token = entry.name.c_str();
        // A line the reader could not take (said with its line) names an
        // alternative that does not run.
        if (entry.name.empty()) {
            ++failed;
            continue;
        }
        // A name that cannot name an alternative is said at its line of
        // the list; nothing is read under it.
        if (const char *fault = listed_alternative_fault(token)) {
            // A text of other marks or blanks is set off in braces.
            const bool word = listed_text_is_one_word(token);
            p_error_at(entry.line, buf_path(file), "Alternative name %s%s%s %s; skipped.\n", word ? "" : "{",
                       entry.name.c_str(), word ? "" : "}", fault);
            ++failed;
            continue;
        }
        const message_context about(entry.name); // its messages name it
        alternative_object alt;
        set_altern_defaults(&alt);
        if (!batch_load_alternative(token, &alt)) {
            // Its files keep their names: the next alternative's games
            // are numbered by its own place in the list.
            say_not_written(entry.name, set_names_of(entry.name, place, job->flags), "failed");
            ++failed;
            continue;
        }
        alt.modified = 0;
        job->alternatives.push_back(std::move(alt));
        job->list_places.push_back(place);
        ++job->count;
    }
    run_mode.job = job;
    buf_close(file);
    if (listed.empty()) {
        log_msg(L_ERROR, "No alternatives listed in '%s'\n", alternatives_file);
        return -1;
    }
    if (job->count == 0) {
        log_msg(L_ERROR, "None of the alternatives of '%s' could be loaded\n", alternatives_file);
        return -1;
    }
    return failed == 0 ? 0 : -1;
}

namespace {

// Marks alternative j as not to run and drops what was gathered for it.
void refuse_alternative(monte_archives *archives, int j)
{
    free_archive_header(archives->headers[static_cast<size_t>(j)]);
    archives->headers[static_cast<size_t>(j)] = nullptr;
    archives->offsets[static_cast<size_t>(j)].clear();
    archives->failed[static_cast<size_t>(j)] = 1;
}

// Header and index of alternative j's archive (nothing for user flows);
// false, with every mismatch reported, when the archive does not fit. The
// archive is indexed (a scan of the whole file) only when it fits and
// `index` says the alternative's other checks held.
bool check_archive_of(monte_object *job, int j, monte_archives *archives, bool index)
{
    alternative_object &alt = job->alternatives[static_cast<size_t>(j)];
    if (alt.flow_source != FLOW_FROM_ARCHIVE)
        return true;
    archive_header *header = parse_archive_header(j, job);
    if (header == nullptr) {
        log_msg(L_ERROR, "Can't parse header for alternative %s\n", alt.name.c_str());
        return false;
    }
    archives->headers[static_cast<size_t>(j)] = header;
    // Days no period covers run without the archive's water: said once
    // here, before the games, not day by day in each game's flows.
    warn_days_without_period(header, alt.name.c_str());
    std::vector<std::vector<long>> &offsets = archives->offsets[static_cast<size_t>(j)];
    // Every mismatch of the alternative is reported before it is
    // refused; the archive is indexed only when all of them hold.
    bool fits = true;
    if (alt.multi) {
        const multi_data &m = *alt.multi;
        if (m.years != header->years) {
            log_msg(L_ERROR, "%s in alternative %s!\n",
                    "Archive # of years not the same as multi # of years", alt.name.c_str());
            fits = false;
        }
        if (m.archive_games != header->games) {
            log_msg(L_ERROR, "%s in alternative %s!\n",
                    "Archive # of games not the same as multi # of games", alt.name.c_str());
            fits = false;
        }
    } else if (header->games < alt.games) {
        log_msg(L_ERROR, "%s alternative %s!\n", "Not enough games in flow archive to run",
                alt.name.c_str());
        fits = false;
    }
    // Every year of the alternative reads that year of the archive.
    if (!check_archive_years(&alt, header))
        fits = false;
    if (!fits)
        return false;
    if (!index)
        return true;
    if (alt.multi && !alt.multi->offsets.empty()) {
        offsets = alt.multi->offsets;
    } else {
        archive_map *map = open_and_map_flow(&alt);
        if (map == nullptr)
            return false;
        offsets = strip_offset_from_map(map);
        // The index of an alternative with a game table stays with it.
        if (alt.multi)
            alt.multi->offsets = offsets;
    }
    // Every block its games read is read once now: a wrong line fails the
    // alternative before its first game, not halfway through its years.
    return check_archive_blocks(&alt, header, offsets) == 0;
}

// The data file of every year can be read: named, found under its name or
// beside the program, a regular file this run may read. Each name is
// looked at once. True when all can.
bool check_year_files(const alternative_object &alt)
{
    bool ok = true;
    const size_t named = alt.input_files.size();
    if (alt.years > 0 && static_cast<size_t>(alt.years) > named) {
        log_msg(L_ERROR, "Alternative %s runs %d years but names data files for %zu.\n",
                alt.name.c_str(), alt.years, named);
        ok = false;
    }
    const size_t years = alt.years > 0 ? std::min(named, static_cast<size_t>(alt.years)) : 0;
    std::set<std::string> seen;
    for (size_t y = 0; y < years; ++y) {
        const std::string &name = alt.input_files[y];
        if (!seen.insert(name).second)
            continue;
        if (name.empty()) {
            log_msg(L_ERROR, "Alternative %s names no data file for year %zu.\n", alt.name.c_str(), y);
            ok = false;
            continue;
        }
        char found[PATH_MAX];
        const char *path = year_data_path(name, found);
        struct stat st {};
        const char *why = nullptr;
        if (stat(path, &st) != 0 || access(path, R_OK) != 0)
            why = std::strerror(errno);
        else if (!S_ISREG(st.st_mode))
            why = "not a regular file";
        if (why != nullptr) {
            log_msg(L_ERROR, "Alternative %s: data file {%s} of year %zu cannot be read: %s.\n",
                    alt.name.c_str(), name.c_str(), y, why);
            ok = false;
        }
    }
    return ok;
}

// An archive alternative's game table gives every game of a year an
// archive game. True when it does (or there is none).
bool check_game_table(const alternative_object &alt)
{
    // An alternative of no games is refused with its own message
    // (check_alternative); its table is not looked at.
    if (alt.flow_source != FLOW_FROM_ARCHIVE || !alt.multi || alt.games < 1)
        return true;
    // The run finds each game's archive game the same way.
    const multi_data &m = *alt.multi;
    if (multi_archive_game(&m, alt.games - 1) >= 0)
        return true;
    long long games = 0;
    for (int k = 0; k < m.archive_games && k < static_cast<int>(m.runs.size()); ++k)
        games += m.runs[static_cast<size_t>(k)];
    log_msg(L_ERROR, "Alternative %s runs %d games a year, its game table gives %lld.\n",
            alt.name.c_str(), alt.games, games);
    return false;
}

} // namespace

int check_alternatives(monte_object *job, monte_archives *archives)
{
    input_reading reading;
    archives->headers.assign(static_cast<size_t>(job->count), nullptr);
    archives->offsets.assign(static_cast<size_t>(job->count), {});
    archives->failed.assign(static_cast<size_t>(job->count), 0);
    int status = 0;
    for (int j = 0; j < job->count; ++j) {
        const alternative_object &alt = job->alternatives[static_cast<size_t>(j)];
        const message_context about(alt.name);
        // Every check runs, so that all of an alternative's problems are
        // reported together.
        bool ok = check_alternative(&alt) != 0;
        ok = check_year_files(alt) && ok;
        ok = check_game_table(alt) && ok;
        ok = check_archive_of(job, j, archives, ok) && ok;
        if (!ok) {
            refuse_alternative(archives, j);
            say_alternative_not_written(job, j, "failed");
            status = -1;
        }
    }
    return status;
}

void set_monte_gauges(int done, int year, int alternative, const monte_object *job)
{
    if (job == nullptr || job->count <= 0 || job->alternatives.empty())
        return;
    int index = alternative < job->count ? alternative : job->count - 1;
    if (index < 0)
        index = 0;
    const alternative_object &alt = job->alternatives[static_cast<size_t>(index)];
    const int games = alt.games != 0 ? alt.games : 1;
    const int years = alt.years != 0 ? alt.years : 1;
    SetMonteGauges(alt.games, 100 * done / games, alt.years, 100 * year / years, job->count,
                   100 * alternative / job->count);
}

namespace {

// A Cancel from the windows clears the running flag (the game stops on it)
// and raises the stop flag (the flow computations stop on it); either
// ends the run. A batch run is never cancelled.
bool run_cancelled() { return run_mode.stop.load() != 0 || run_mode.running.load() == 0; }

int run_series(monte_object *job)
{
    if (job == nullptr) {
        log_msg(L_ERROR, "No Monte Carlo job to run.\n");
        return -1;
    }
    if (job->count > static_cast<int>(job->alternatives.size()))
        job->count = static_cast<int>(job->alternatives.size());
    // A run starts: an earlier Cancel's stop request no longer applies.
    run_mode.stop = 0;
    job->finished = 0;
    job->failed = 0;
    job->cancelled = 0;
    // Every alternative is checked, and every problem reported, before the
    // first game of the run.
    monte_archives archives;
    int status = check_alternatives(job, &archives) == 0 ? 0 : -1;
    const bool interactive = run_mode.batch.load() == 0;
    // A batch run with an alternative that cannot run is known to fail
    // (its -o file is not written, its exit status is 1) before its first
    // game: none runs.
    if (status != 0 && safe_output::holding_run_outputs()) {
        log_msg(L_ERROR, "not every alternative of the list can run: run not started\n");
        return status;
    }
    if (interactive)
        set_monte_gauges(0, 0, 0, job);
    // A data file replaces only what it names, and games write over the
    // river's water: every alternative starts from the same inputs, the
    // start-up's (alternative_start.h). An alternative whose first year
    // the start-up read over them already runs on that reading.
    season_snapshot taken_now;
    const season_snapshot *start = nullptr;
    if (job->count > (job->first_year_read ? 1 : 0) && (start = alternative_start_for_run(&taken_now)) == nullptr)
        return -1;

    int taken = 0; // alternatives the loop came to
    int last_finished = -1;
    const bool placed_each = each_alternative_placed(job);
    std::vector<char> written_files(static_cast<size_t>(job->count), 0); // its new files placed
    int cancelled_at = -1;  // the alternative a Cancel stopped
    for (int j = 0; j < job->count; ++j) {
        // A Cancel between alternatives leaves the rest not run.
        if (run_cancelled()) {
            status = -1;
            break;
        }
        alternative_object &alt = job->alternatives[static_cast<size_t>(j)];
        const message_context about(alt.name); // what its messages are about
        ++taken;
        if (archives.failed[static_cast<size_t>(j)])
            continue; // reported; its earlier files stay
        alternative_run r;
        bool written = false; // its new output and index replaced the earlier pair
        // Memory that runs out fails the alternative as any other failure
        // does: its new files are dropped, and the next one runs with the
        // memory this one had taken given back.
        try {
            if (start != nullptr && !(j == 0 && job->first_year_read) && !start->put_back()) {
                log_msg(L_ERROR, "alternative %s stopped: the inputs it starts from were not put back\n",
                        alt.name.c_str());
                say_alternative_not_written(job, j, "failed");
                status = -1;
                continue;
            }
            const bool from_archive = alt.flow_source == FLOW_FROM_ARCHIVE;
            archive_header *header = archives.headers[static_cast<size_t>(j)];

            // The archive is opened before the alternative's old output is
            // touched: an alternative that cannot run keeps its last results.
            if (from_archive) {
                const std::string path = archive_path(&alt);
                r.archive = buf_open(path.c_str(), "r");
                if (r.archive == nullptr) {
                    log_msg(L_ERROR, "Can't open flow archive %s (%s); alternative %s skipped.\n",
                            path.c_str(), buf_open_failure(), alt.name.c_str());
                    status = -1;
                    continue;
                }
            }
            discard_realtime_output(); // a run's real-time output starts afresh
            if (new_outfile(j, job) != 0) {
                alternative_failed(&r);
                status = -1;
                continue;
            }
            if (from_archive) {
                r.spills = alloc_game_spills(header->ndams + header->nreaches, header->nperiods);
                if (r.spills == nullptr) {
                    log_msg(L_ERROR, "no mem for spills\n");
                    alternative_failed(&r);
                    status = -1;
                    continue;
                }
                r.dam_list = usable(header->dams);
                r.reach_list = usable(header->reaches);
            } else {
                mark_only_dams_active();
            }

            // Games of one year of a user-flow alternative may share their
            // water; every year starts afresh (see compute_game_water).
            set_water_reuse(!from_archive);
            std::string previous_file;
            bool failed = false;
            // A file of the alternative's set could not be written (said
            // where it failed, with its reason): the set cannot be placed,
            // so the alternative stops there and no other file of it is
            // written only to fail as well.
            bool file_failed = false;
            for (int y = 0; y < alt.years && !failed; ++y) {
                const message_context about_year(alt.name, y);
                invalidate_water();
                const std::string file =
                    static_cast<size_t>(y) < alt.input_files.size() ? alt.input_files[y] : std::string();
                if (y == 0 || file != previous_file) {
                    const bool read_already = y == 0 && job->first_year_read;
                    if (!read_already && !read_year_data(file)) {
                        log_msg(L_ERROR, "alternative %s stopped: data file for year %d not read\n",
                                alt.name.c_str(), y);
                        failed = true;
                        break;
                    }
                    previous_file = file;
                    // An archive's games fill the headwaters afresh, each
                    // saying its own raises.
                    if (!from_archive)
                        say_flows_raised_at_start();
                    // The year's own flows, before the release statistics take
                    // their average flow at set-up: otherwise the first year
                    // would average whatever flows an earlier run left.
                    set_planned_spill();
                    compute_all_flow();
                }
                set_planned_spill();
                if (!prepare_games(alt.games) || simulation_init(2) != 0) {
                    log_msg(L_ERROR, "aborting monte carlo simulation\n");
                    failed = true;
                    break;
                }
                keep_written_statistics();
                const bool fixed = (current->runtime_settings & RT_SUPPRESS_VARIANCE) != 0;

                for (int i = 0; i < alt.games && !failed; ++i) {
                    const message_context about_game(alt.name, y, i);
                    // The game table maps the games of each year afresh.
                    int k = i;
                    if (from_archive && alt.multi) {
                        k = multi_archive_game(alt.multi.get(), i);
                        if (k < 0) {
                            log_msg(L_ERROR, "Programmer error in monte!\n");
                            failed = true;
                            break;
                        }
                    }
                    log_msg(L_MESSAGE, "Monte: Running game #%d.\n", k);

                    if (!from_archive) {
                        set_planned_spill();
                    } else {
                        // A block that cannot be read leaves the game without its
                        // water: the alternative fails rather than run on the
                        // flows of another game.
                        if (read_flow_and_spill_from_archive(
                                k, y, header, r.spills, r.archive,
                                archives.offsets[static_cast<size_t>(j)][static_cast<size_t>(y)],
                                alt.elev_source == ELEV_FROM_ARCHIVE) != 0) {
                            log_msg(L_ERROR,
                                    "alternative %s stopped: game %d of year %d not read from its flow archive\n",
                                    alt.name.c_str(), k, y);
                            failed = true;
                            break;
                        }
                        propogate_elev_change(nullptr, 0.0f);
                        if (!fixed)
                            modulate_flows(MODULATION_YEAR, r.dam_list.data(), r.reach_list.data());
                        monte_compute_spill_schedules(header, r.spills, alt.spill_source);
                        monte_prop_upstream(r.dam_list.data(), r.reach_list.data());
                    }

                    if (run_the_model(i) != 0) {
                        failed = true;
                        break;
                    }

                    const int summaries = game_summaries_number(*job, j) - 1; // summary.alt<n>, n - 1
                    if (((job->flags & MONTE_SUMMARY_EACH_GAME) && write_output_summary(i, y, summaries) != 0) ||
                        ((job->flags & MONTE_REALTIME_EACH_GAME) && realtime_output_datafile(current) != 0)) {
                        failed = file_failed = true;
                        break;
                    }

                    // The very last game keeps its vectors for the windows.
                    const bool last = j == job->count - 1 && y == alt.years - 1 && i == alt.games - 1;
                    calculate_stats_and_prune_tree(i, last ? 0 : 1);
                    if (interactive)
                        set_monte_gauges(i + 1, y, j, job);
                }
                if (failed)
                    break;
                if (write_output_data(y) != 0) { // said by the writer
                    failed = file_failed = true;
                    break;
                }
                if (interactive)
                    set_monte_gauges(0, y + 1, j, job);
            }

            set_water_reuse(false);
            if (failed) {
                alternative_failed(&r);
                status = -1;
                if (run_cancelled()) {
                    // Stopped by the Cancel, not failed: the run ends here.
                    say_alternative_not_written(job, j, "cancelled");
                    job->cancelled = 1;
                    cancelled_at = j;
                    break;
                }
                if (file_failed)
                    report_set_kept(alternative_set_names(job, j));
                else
                    say_alternative_not_written(job, j, "failed");
                continue;
            }
            close_alternative_run(&r);
            // The game summaries and the real-time output are put in place
            // with the output and index, or dropped with them.
            written = commit_alternative_files(alt, j, job) == 0;
            if (written) {
                ++job->finished;
                last_finished = j;
                written_files[static_cast<size_t>(j)] = 1;
            }
            if (!written) {
                status = -1;
            } else if (!interactive) {
                // The report caches learn of the finished alternative. In the
                // desktop program they belong to the main thread, which
                // notices the new output files when the run has ended.
                altern_report_account_for(alt.name.c_str());
            }
            if (interactive)
                set_monte_gauges(0, 0, j + 1, job);
        } catch (const std::bad_alloc &) {
            log_msg(L_ERROR, "out of memory in alternative %s\n", alt.name.c_str());
            if (!written)
                say_alternative_not_written(job, j, "failed");
            alternative_failed(&r);
            status = -1;
        }
    }
    // Every alternative taken in turn that did not write its new files
    // failed, but the one a Cancel stopped; those a Cancel left untaken are
    // in no count.
    job->failed = taken - job->finished - job->cancelled;
    // Each alternative not written is named at the end, but one a Cancel
    // stopped or left untaken: the Cancel was said. A real-time run's
    // alternative is its whole run, said with the run's outputs.
    if (placed_each) {
        std::vector<std::string> not_written;
        for (int j = 0; j < taken; ++j)
            if (!written_files[static_cast<size_t>(j)] && j != cancelled_at)
                not_written.push_back(job->alternatives[static_cast<size_t>(j)].name);
        say_alternatives_not_written(not_written);
    }

    // However the run ended, the gauges end showing the work it did, never
    // work failed or cancelled: the part of the alternatives that finished,
    // and the last alternative that finished with its games and years full
    // (none finished: the last one taken, its gauges empty).
    if (interactive && job->count > 0) {
        const int shown = last_finished >= 0 ? last_finished : std::max(0, std::min(taken, job->count) - 1);
        const alternative_object &alt = job->alternatives[static_cast<size_t>(shown)];
        const int full = last_finished >= 0 ? 100 : 0;
        SetMonteGauges(alt.games, full, alt.years, full, job->count, 100 * job->finished / job->count);
    }
    return status;
}

} // namespace

int run_monte_carlo(monte_object *job)
{
    try {
        return run_series(job);
    } catch (const std::bad_alloc &) {
        // Outside any one alternative (checking them, saving the water):
        // nothing new is kept.
        discard_output_file();
        drop_alternative_summary();
        discard_realtime_output();
        set_water_reuse(false);
        log_msg(L_ERROR, "out of memory: Monte Carlo run stopped\n");
        return -1;
    }
}
