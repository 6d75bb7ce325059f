// Alternative reports: caches of every alternative's index and output file,
// the selection lists of the Monte Carlo report, the statistics of an
// alternative year and its report rows. The caches list the working
// directory for themselves: the process-wide list of alternatives is the
// Monte Carlo tool's (its rows and their choice to run), never changed here.
#include "modes/alt_reports.h"

#include "files/parse_utils.h"

#include "engine/log.h"
#include "files/mc_index_file.h"
#include "files/mc_output_file.h"
#include "files/alternatives_list.h"
#include "modes/analysis_stats.h"
#include "modes/mc_index_writer.h"
#include "modes/report_frame.h"
#include "modes/report_vars.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <sys/times.h>
#include <unistd.h>

namespace {

struct alt_entry {
    std::string name;
    monte_index *index = nullptr;  // owned
    at_struct *output = nullptr;   // owned; read on first use
};

// An alternative of the directory's last listing, with its output file as
// the last look saw it.
struct watched_alt {
    std::string name;
    bool readable = false;     // output file readable when last read
    file_state seen;           // its output file at the last check
};

struct report_caches {
    std::vector<alt_entry> entries;      // the alternatives with results, in name order
    std::vector<watched_alt> watched;    // every alternative listed, in name order
    std::vector<monte_index *> view;     // what list_monte_indices hands out
    bool in_use = false;                 // dir_update has been set
    bool listed = false;                 // a listing was tried since the caches were cleared
    file_stamp dir_update;
    timespec file_change_time{};
    std::vector<std::string> releases;   // union of release keys, first seen
    std::vector<std::string> segments;   // union of segment names, first seen
    std::unique_ptr<report_struct> years_list, releases_list, segments_list;
    std::unique_ptr<monte_year_results> last_results;
    std::string last_name;
    int last_year = -1;
    // The entries own their index and output records: they are freed with
    // the caches at program end.
    ~report_caches()
    {
        for (alt_entry &e : entries) {
            monte_index_free(e.index);
            at_struct_free(e.output);
        }
    }
};

report_caches &caches()
{
    static report_caches c;
    return c;
}

void free_entry(alt_entry &e)
{
    monte_index_free(e.index);
    at_struct_free(e.output);
    e.index = nullptr;
    e.output = nullptr;
}

alt_entry *find_entry(const std::string &name)
{
    for (alt_entry &e : caches().entries)
        if (e.name == name)
            return &e;
    return nullptr;
}

std::vector<std::string> year_names()
{
    std::vector<std::string> names;
    for (const alt_entry &e : caches().entries)
        for (int y = 1; e.index && y <= e.index->years; ++y)
            names.push_back(e.name + ", year " + std::to_string(y));
    return names;
}

// Rebuilds a kept selection list when its names changed; names selected
// before and still present stay selected.
void refresh_list(std::unique_ptr<report_struct> &list, const char *title,
                  const std::vector<std::string> &names)
{
    if (list && list->names == names)
        return;
    auto fresh = std::make_unique<report_struct>();
    fresh->table = 0;
    fresh->title = title;
    fresh->names = names;
    fresh->count = static_cast<int>(names.size());
    fresh->selected.assign(names.size(), 0);
    if (list)
        for (size_t i = 0; i < names.size(); ++i)
            for (size_t j = 0; j < list->names.size(); ++j)
                if (list->selected[j] && list->names[j] == names[i])
                    fresh->selected[i] = 1;
    list = std::move(fresh);
}

// Recomputes the unions of release keys and segments, the index view and
// the kept selection lists after the cached indexes changed.
void caches_changed()
{
    report_caches &c = caches();
    free_at_struct_results();
    c.releases.clear();
    c.segments.clear();
    c.view.clear();
    for (const alt_entry &e : c.entries) {
        c.view.push_back(e.index);
        for (const std::string &k : e.index->releases)
            if (!k.empty() && std::find(c.releases.begin(), c.releases.end(), k) == c.releases.end())
                c.releases.push_back(k);
        for (const std::string &s : e.index->segments)
            if (!s.empty() && std::find(c.segments.begin(), c.segments.end(), s) == c.segments.end())
                c.segments.push_back(s);
    }
    if (c.years_list)
        refresh_list(c.years_list, "Altern Years", year_names());
    if (c.releases_list)
        refresh_list(c.releases_list, "Releases", c.releases);
    if (c.segments_list)
        refresh_list(c.segments_list, "Segments", c.segments);
}

void drop_everything()
{
    report_caches &c = caches();
    free_at_struct_results();
    for (alt_entry &e : c.entries)
        free_entry(e);
    c.entries.clear();
    c.watched.clear();
    c.view.clear();
    c.releases.clear();
    c.segments.clear();
    c.years_list.reset();
    c.releases_list.reset();
    c.segments_list.reset();
}

const river_seg_info *find_segment(const rls *r, const std::string &name)
{
    for (const river_seg_info *s = r->segs; s != nullptr; s = s->next)
        if (s->name == name)
            return s;
    return nullptr;
}

double seconds(const timespec &a, const timespec &b)
{
    return static_cast<double>(b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) / 1e9;
}

// The watch of an alternative's output file, made when the alternative
// was not listed (one announced by the Monte Carlo driver).
watched_alt &watch(const std::string &name)
{
    std::vector<watched_alt> &watched = caches().watched;
    auto at = std::lower_bound(watched.begin(), watched.end(), name,
                               [](const watched_alt &w, const std::string &n) { return w.name < n; });
    if (at == watched.end() || at->name != name)
        at = watched.insert(at, watched_alt{name, false, {}});
    return *at;
}

// The alternatives whose results were written, replaced or removed since
// the last check, which is then made.
std::vector<std::string> alternatives_changed()
{
    report_caches &c = caches();
    std::vector<std::string> due;
    for (watched_alt &w : c.watched) {
        const output_change change =
            alternative_output_change(w.name.c_str(), c.file_change_time, &w.seen);
        // Results that came or went, even under an earlier time stamp.
        if (change == output_change::changed || (change == output_change::unreadable) == w.readable)
            due.push_back(w.name);
    }
    set_altern_updated_flag(&c.file_change_time);
    return due;
}

// Brings the caches up to date when no listing was tried yet. One that
// found nothing is not tried again by each list asked for: the caller lists
// again, once, where it looks at the results anew.
void ensure_caches()
{
    if (!caches().listed)
        list_monte_indices();
}

} // namespace

std::string monte_release_key(const rls *release)
{
    return release->site + "(" + release->species + ")[" + std::to_string(release->date) + "]";
}

const std::vector<monte_index *> *list_monte_indices()
{
    report_caches &c = caches();
    c.listed = true;
    timespec wall0{}, wall1{};
    clock_gettime(CLOCK_MONOTONIC, &wall0);
    struct tms cpu0 {}, cpu1 {};
    times(&cpu0);

    const int dir_changed = working_directory_modified(&c.dir_update);
    if (!c.in_use || dir_changed == 1) {
        if (!report_update_directory())
            return nullptr;
        c.in_use = true;
        set_altern_updated_flag(&c.file_change_time);
    } else {
        for (const std::string &name : alternatives_changed())
            report_update_altern(name.c_str());
    }

    clock_gettime(CLOCK_MONOTONIC, &wall1);
    times(&cpu1);
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    log_msg(L_DEBUG, "%s: %s: %.2f sec, %s: %.2f sec, %s: %.2f sec\n", "Index read",
            "Wall clock time", seconds(wall0, wall1), "User time",
            static_cast<double>(cpu1.tms_utime - cpu0.tms_utime) / tick, "Sys time",
            static_cast<double>(cpu1.tms_stime - cpu0.tms_stime) / tick);
    return c.view.empty() ? nullptr : &c.view;
}

int report_update_directory()
{
    log_msg(L_DEBUG, "Report tool: updating all files in current directory\n");
    drop_everything();
    std::vector<std::string> names;
    if (!alternatives_of_directory(&names))
        return 0;
    if (names.empty()) {
        log_msg(L_WARNING, "No alternatives found in current directory!\n");
        return 0;
    }
    for (const std::string &name : names)
        caches().watched.push_back(watched_alt{name, false, {}});
    for (const std::string &name : names)
        if (report_update_altern(name.c_str()) == 0)
            return 0;
    return 1;
}

int report_update_altern(const char *name)
{
    report_caches &c = caches();
    log_msg(L_DEBUG, "Report tool: Updating alternative %s\n", name);
    const char *ind = monte_index_filename(name);
    const char *out = monte_output_name(name);
    if (ind == nullptr || out == nullptr)
        return 0;
    const std::string index_path = ind;
    const std::string output_path = out;

    if (access(index_path.c_str(), R_OK) != 0) {
        if (errno == ENOENT || errno == EACCES) {
            log_msg(L_MESSAGE, "Creating index file for alternative %s\n", name);
            if (make_monte_index_from_output(name) != 0)
                log_msg(L_MESSAGE, "Can't create monte index file for %s\n", name);
        } else {
            const char *text = std::strerror(errno);
            log_msg(L_WARNING, "Error reading index file for alternative %s, error %s\n", name,
                    text ? text : "");
        }
    }

    // An alternative whose results are gone has nothing to report, even
    // when its index is still there.
    monte_index *index = nullptr;
    const bool output_readable = access(output_path.c_str(), R_OK) == 0;
    // The output file as this read finds it: a later change of it, one
    // whose size and modification time were put back too, is seen.
    watched_alt &watched = watch(name);
    watched.readable = output_readable;
    watched.seen = output_readable ? state_at(output_path) : file_state{};
    if (output_readable)
        index = parse_monte_index(index_path.c_str());
    if (index == nullptr || index->name.empty()) {
        log_msg(L_MESSAGE, "Alternative %s %s, removing from list.\n", name,
                index == nullptr ? "not accessible" : "contains no recognizable data");
        monte_index_free(index);
        for (size_t i = 0; i < c.entries.size(); ++i)
            if (c.entries[i].name == name) {
                free_entry(c.entries[i]);
                c.entries.erase(c.entries.begin() + static_cast<long>(i));
                break;
            }
        caches_changed();
        return -1;
    }

    if (alt_entry *e = find_entry(name)) {
        free_entry(*e);
        e->index = index;
    } else {
        alt_entry fresh;
        fresh.name = name;
        fresh.index = index;
        auto at = std::lower_bound(c.entries.begin(), c.entries.end(), fresh.name,
                                   [](const alt_entry &a, const std::string &n) { return a.name < n; });
        c.entries.insert(at, std::move(fresh));
    }
    caches_changed();
    return 1;
}

void clear_report_alternative_statics()
{
    drop_everything();
    report_caches &c = caches();
    c.in_use = false;
    c.listed = false;
    c.dir_update = file_stamp{};
    c.file_change_time = timespec{};
}

report_struct *get_output_list()
{
    ensure_caches();
    refresh_list(caches().years_list, "Altern Years", year_names());
    return caches().years_list.get();
}

report_struct *get_output_index()
{
    ensure_caches();
    refresh_list(caches().releases_list, "Releases", caches().releases);
    return caches().releases_list.get();
}

report_struct *get_output_index2()
{
    ensure_caches();
    refresh_list(caches().segments_list, "Segments", caches().segments);
    return caches().segments_list.get();
}

const void *get_altern_year(const char *text)
{
    report_caches &c = caches();
    const std::string t = text ? text : "";
    const size_t at = t.rfind(", year ");
    if (at == std::string::npos)
        return nullptr;
    const std::string name = t.substr(0, at);
    // The year shown from 1; a number that is no int names no year.
    int shown = 0;
    if (!word_to_int(t.c_str() + at + 7, &shown) || shown < 1)
        return nullptr;
    const int year = shown - 1;
    if (c.last_results && name == c.last_name && year == c.last_year)
        return c.last_results->slots.data();
    free_at_struct_results();

    alt_entry *e = find_entry(name);
    if (e == nullptr) {
        log_msg(L_ERROR, "Can't find alternative %s!\n", name.c_str());
        return nullptr;
    }
    if (e->output == nullptr) {
        const char *path = monte_output_name(name.c_str());
        e->output = path ? parse_at_input(path) : nullptr;
        if (e->output == nullptr)
            return nullptr;
    }
    const at_year *record = nullptr;
    for (int y = 0; y < e->output->years_read; ++y)
        if (e->output->year[static_cast<size_t>(y)].year == year)
            record = &e->output->year[static_cast<size_t>(y)];
    c.last_results = process_year(e->output->games, record);
    if (!c.last_results)
        return nullptr;
    c.last_name = name;
    c.last_year = year;
    return c.last_results->slots.data();
}

void free_at_struct_results()
{
    report_caches &c = caches();
    c.last_results.reset();
    c.last_name.clear();
    c.last_year = -1;
}

std::unique_ptr<monte_year_results> process_year(int games, const at_year *year)
{
    if (year == nullptr) {
        log_msg(L_ERROR, "Programmer error: no year provided to process!\n");
        return nullptr;
    }
    const report_caches &c = caches();
    const size_t nseg = c.segments.size();
    auto results = std::make_unique<monte_year_results>();
    results->slots.assign(c.releases.size() * nseg + 1, nullptr);
    for (size_t i = 0; i < c.releases.size(); ++i) {
        // Keys are compared whole: site, species and day must all agree.
        const rls *release = nullptr;
        for (const rls *r = year->releases; r != nullptr && release == nullptr; r = r->next)
            if (monte_release_key(r) == c.releases[i])
                release = r;
        if (release == nullptr)
            continue;
        log_msg(L_MESSAGE, "%s: Calculating release %s\n", "monte report", c.releases[i].c_str());
        for (size_t j = 0; j < nseg; ++j) {
            if (find_segment(release, c.segments[j]) == nullptr)
                continue;
            log_msg(L_MESSAGE, "%s: segment %s\n", "monte report", c.segments[j].c_str());
            auto result = std::make_unique<monte_result>();
            if (!accumulate_data(result.get(), games, release, c.segments[j].c_str()))
                return nullptr;
            results->slots[i * nseg + j] = result.get();
            results->owned.push_back(std::move(result));
        }
    }
    return results;
}

int accumulate_data(monte_result *result, int games, const rls *release, const char *segment)
{
    // The release alone, not the rest of its year's list.
    rls one = *release;
    one.next = nullptr;
    std::vector<summary_struct> by_total, by_time;
    float released = 0.0f;
    if (!get_data(games, &one, segment, 0, &released, &by_total) ||
        !get_data(games, &one, segment, ANALYSIS_TRAVEL_TIME, &released, &by_time)) {
        log_msg(L_ERROR, "Error massaging data\n");
        return 0;
    }
    *result = monte_result{};
    std::vector<rls_stats> stats, travel_stats;
    std::vector<float> travel;
    if (!split_data(by_total, &stats, nullptr)) {
        log_msg(L_ERROR, "Can't split data array!\n");
        return 0;
    }
    if (!split_data(by_time, &travel_stats, &travel)) {
        log_msg(L_ERROR, "Can't split travel data!\n");
        return 0;
    }
    const int n = static_cast<int>(stats.size());
    summary_values summary;
    std::vector<float> survival;
    if (create_summary(stats.data(), released, n, &summary, 0, &survival) != 1) {
        log_msg(L_ERROR, "Can't create summary!\n");
        return 0;
    }
    result->average_flow = summary.avg_flow;
    route_avgs routes;
    calculate_route_avgs(stats.data(), n, &routes);
    result->bypass_passage = routes.bypass;
    result->turbine_passage = routes.turbine;
    result->spill_passage = routes.spillway;
    result->transport_passage = routes.transport;
    result->premort_transport_total = routes.transport_in;
    result->postmort_transport_total = routes.transport_out;
    result->bypass_input = routes.bypass_entry;
    result->turbine_input = routes.turbine_entry;
    result->spill_input = routes.spillway_entry;
    result->project_input = routes.entering;
    result->fpe = routes.fpe;

    if (n > 1) {
        float mean = 0, sd = 0, var = 0, skew = 0, kurt = 0;
        moment(survival.data(), n, &mean, &sd, &var, &skew, &kurt);
        result->passage_coeff_variance = mean != 0.0f ? sd / mean : 0.0f;
        result->mean_passage = 100.0f * mean;
        result->passage_std_dev = 100.0f * sd;
        result->passage_skew = skew;
        result->passage_kurtosis = kurt;
        mean = sd = var = skew = kurt = 0;
        moment(travel.data(), n, &mean, &sd, &var, &skew, &kurt);
        result->travel_time_std_dev = sd;
        result->travel_time_skew = skew;
        result->travel_time_kurt = kurt;
        result->mean_travel_time = compute_weighted_average(travel.data(), travel_stats.data(), n);
        result->travel_time_coeff_variance =
            result->mean_travel_time != 0.0f ? sd / result->mean_travel_time : 0.0f;
    } else if (n == 1) {
        result->mean_passage = 100.0f * survival[0];
        result->mean_travel_time = travel[0];
    }
    return 1;
}

void altern_report_output_loop(FILE *file, const report_var *table, const report_page *page,
                               const void *slots)
{
    if (slots == nullptr) {
        log_msg(L_WARNING, "No data pointer in alternative report!\n");
        return;
    }
    const monte_slots results = static_cast<monte_slots>(slots);
    const report_struct *releases = get_output_index();
    const report_struct *segments = get_output_index2();
    const int nseg = segments->count;
    for (int i = 0; i < releases->count; ++i) {
        if (!releases->selected[static_cast<size_t>(i)])
            continue;
        bool first = true;
        for (int j = 0; j < nseg; ++j) {
            const int slot = i * nseg + j;
            if (!segments->selected[static_cast<size_t>(j)] || results[slot] == nullptr)
                continue;
            if (first) {
                std::fprintf(file, "%-80.80s\n", releases->names[static_cast<size_t>(i)].c_str());
                first = false;
            }
            std::fprintf(file, "%21.21s", segments->names[static_cast<size_t>(j)].c_str());
            do_report(file, table, page, slots, slot);
        }
    }
}

void altern_report_account_for(const char *name)
{
    if (caches().in_use && find_entry(name ? name : "") == nullptr)
        report_update_directory();
}
