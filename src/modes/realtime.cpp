// Real-time mode and its output file: river conditions (dissolved gas on
// the spill and powerhouse sides of each dam or on both banks of each reach,
// water temperature) and the daily passage of each group of releases at
// every segment, in a text form meant for other programs.
#include "modes/realtime.h"

#include "files/safe_output.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/escaped_name.h"
#include "engine/gas_dist.h"
#include "engine/log.h"
#include "engine/records.h"
#include "engine/file_lookup.h"
#include "files/tokenizer.h"
#include "modes/monte_carlo.h"
#include "files/monte_records.h"

namespace {

// Serves as the alternative's name, its directory relative to the working directory, and the stem
// of the output file, so "realtime/realtime.real" follows from it.
const char realtime_name[] = "realtime";
// Data file the real-time run reads unless rt_set_datafile replaces it; rt_datafile hands out its
// characters.
std::string realtime_datafile = "realtime.dat";

// Job flags of the two modes: the real-time output after every game, and
// in mode 4 the archive bits as well.
constexpr int32_t RT_FLAGS_SCENARIO = 16;
// Chosen by run_realtime_monte when the mode is 4; every other mode gets RT_FLAGS_SCENARIO.
constexpr int32_t RT_FLAGS_MONTE = 30;

// 0, or the error number of a failed write.
int check(int printed)
{
    // A negative fprintf result is turned into the current errno, falling back to EIO when errno
    // is 0, so callers can test the result as a plain error number.
    return printed < 0 ? (errno != 0 ? errno : EIO) : 0;
}

// Releases that lack real-time info never match, not even each other, so each of them ends up
// alone in its own group.
bool same_rtinfo(const release *a, const release *b)
{
    // Either side missing its info makes the pair unequal; only stock name and data date are
    // compared here.
    if (!a->rtinfo || !b->rtinfo)
        return false;
    return a->rtinfo->stock_name == b->rtinfo->stock_name &&
           a->rtinfo->data_date == b->rtinfo->data_date;
}

// The vector of a record for series index s.
const float *record_series(const rls_seg_data &d, int s)
{
    // Every series except passage is held through an owning pointer that may be empty, so the
    // result is null for an absent series as well as for an unknown index.
    switch (s) {
    case RT_PASSAGE: return d.passage;
    case RT_COLLECTED: return d.collected.get();
    case RT_TRANSPORTED_IN: return d.transported_in.get();
    case RT_ENTERING: return d.entering.get();
    case RT_TURBINE_ENTRY: return d.turbine_entry.get();
    case RT_BYPASS_ENTRY: return d.bypass_entry.get();
    case RT_SPILLWAY_ENTRY: return d.spillway_entry.get();
    case RT_BYPASS_EXIT: return d.bypass_exit.get();
    case RT_TURBINE_EXIT: return d.turbine_exit.get();
    case RT_SPILLWAY_EXIT: return d.spillway_exit.get();
    case RT_TRANSPORT_EXIT: return d.transport_exit.get();
    default: return nullptr;
    }
}

const float *data_or_null(const std::vector<float> &v)
{
    return v.empty() ? nullptr : v.data();
}

// The condition arrays of a segment, from day 0.
int write_conditions(FILE *file, const river_segment *seg)
{
    // A dam's gas slot 0 is its right side and slot 1 its left; the spill side picks which slot is
    // written as spill and which as powerhouse, e.g. spill_side 1 writes slot 1 as Spill_gas.
    if (seg->seg_type == DAM_SEG && seg->dam) {
        const gas_dist *g = seg->dam->gas_out.get();
        const float *right = g ? g->gas[0] : nullptr;
        const float *left = g ? g->gas[1] : nullptr;
        const bool left_spill = seg->dam->spill_side == 1;
        if (int e = fput_special_array(file, "Spill_gas", 1, 0, SLICES_PER_DAY,
                                       left_spill ? left : right, 1))
            return e;
        if (int e = fput_special_array(file, "Phouse_gas", 1, 0, SLICES_PER_DAY,
                                       left_spill ? right : left, 1))
            return e;
        // Temperature has two values per day, averaged into one daily value; the gas arrays are
        // averaged over a day's slices.
        return fput_special_array(file, "Temperature", 1, 0, 2, seg->dam->water_temp, 1);
    }
    // For a reach the sides are written by bank, with no spill or powerhouse role. Any other
    // segment, or a dam or reach without its record, gets no condition lines.
    if (seg->seg_type == REACH_SEG && seg->reach) {
        const gas_dist *g = seg->reach->gas_out.get();
        if (int e = fput_special_array(file, "Gas_left", 1, 0, SLICES_PER_DAY, g ? g->gas[1] : nullptr, 1))
            return e;
        if (int e = fput_special_array(file, "Gas_right", 1, 0, SLICES_PER_DAY, g ? g->gas[0] : nullptr, 1))
            return e;
        return fput_special_array(file, "Temperature", 1, 0, 2, seg->reach->water_temp, 1);
    }
    return 0;
}

// One group's passage at a segment.
int write_group(FILE *file, const release_group &group, const rt_collapsed &c)
{
    const release *first = group.releases.front();
    const std::string site = name_to_word(first->site ? first->site->name : std::string());
    const std::string spec = name_to_word(first->species ? first->species->name : std::string());
    // A group with no stock name in its info is written with "?" as its stock.
    const std::string stock =
        first->rtinfo && !first->rtinfo->stock_name.empty() ? name_to_word(first->rtinfo->stock_name)
                                                            : "?";
    if (int e = check(std::fprintf(file, "\n\tRelease %s Species %s Stock %s\n", site.c_str(),
                                   spec.c_str(), stock.c_str())))
        return e;
    if (int e = check(std::fprintf(file, "\t\tStartDate %d DataDate %d Count %.0f \n", c.start_day,
                                   first->rtinfo ? first->rtinfo->data_date : 0,
                                   static_cast<double>(c.count))))
        return e;
    // All daily series are written from the group's earliest start day, two steps a day summed
    // rather than averaged, so daily counts add up.
    const int day = c.start_day;
    static const struct {
        const char *name;
        int series;
    } daily[] = {
        {"Passage", RT_PASSAGE},        {"Transport_in", RT_TRANSPORTED_IN},
        {"Transport_out", RT_COLLECTED}, {"Project_in", RT_ENTERING},
        {"Bypass_in", RT_BYPASS_ENTRY}, {"Bypass_out", RT_BYPASS_EXIT},
    };
    // A series that no release of the group supplied is empty, so data_or_null gives null and its
    // line is left out.
    for (const auto &d : daily)
        if (int e = fput_special_array(file, d.name, 2, day, 2, data_or_null(c.series[d.series]), 0))
            return e;
    const auto &bo = c.series[RT_BYPASS_EXIT];
    const auto &to = c.series[RT_TURBINE_EXIT];
    const auto &so = c.series[RT_SPILLWAY_EXIT];
    // Project output is written only when all three exit series exist. Steps before the start day
    // stay 0 but are never printed, because printing starts at that day.
    if (!bo.empty() && !to.empty() && !so.empty()) {
        std::vector<float> out(STEPS_IN_SEASON, 0.0f);
        for (int k = 2 * day; k < STEPS_IN_SEASON; ++k)
            out[k] = bo[k] + to[k] + so[k];
        if (int e = fput_special_array(file, "Project_out", 2, day, 2, out.data(), 0))
            return e;
    }
    const auto &te = c.series[RT_TURBINE_ENTRY];
    const auto &en = c.series[RT_ENTERING];
    if (!te.empty() && !en.empty()) {
        // Fish passage efficiency: the share of the fish entering the
        // project that avoid the turbines; 1 in a step nothing entered.
        std::vector<float> fpe(STEPS_IN_SEASON, 1.0f);
        // Example: 30 fish entering turbines out of 120 entering the project gives 1 - 30/120 =
        // 0.75. Unlike the counts, the daily FPE is the mean of its two steps.
        for (int k = 0; k < STEPS_IN_SEASON; ++k)
            if (en[k] != 0.0f)
                fpe[k] = static_cast<float>(1.0 - static_cast<double>(te[k]) / en[k]);
        if (int e = fput_special_array(file, "FPE", 2, day, 2, fpe.data(), 1))
            return e;
    }
    return 0;
}

} // namespace

void rt_set_datafile(const char *name)
{
    // A null name is stored as an empty string, which run_realtime later refuses as no name given.
    realtime_datafile = name != nullptr ? name : "";
}

const char *rt_datafile()
{
    // The pointer stays valid only until the next rt_set_datafile call.
    return realtime_datafile.c_str();
}

int fput_float_array(FILE *file, const char *name, int tabs, int count, const float *values)
{
    // Trailing values below 0.005 (negative ones too) are dropped, but one value always remains:
    // {1.2, 0.001, 0.0} is written as a count of 1 with just 1.20.
    while (count > 1 && values[count - 1] < 0.005f)
        --count;
    // The header line is indented one tab less than the value rows, which are five values to a
    // line, each row starting with `tabs` tabs.
    for (int t = 1; t < tabs; ++t)
        if (std::fputc('\t', file) == EOF)
            return errno != 0 ? errno : EIO;
    if (int e = check(std::fprintf(file, "%s %d\n", (name && *name) ? name : "Array", count)))
        return e;
    for (int i = 0; i < count; ++i) {
        if (i % 5 == 0)
            for (int t = 0; t < tabs; ++t)
                if (std::fputc('\t', file) == EOF)
                    return errno != 0 ? errno : EIO;
        const bool end_of_line = i % 5 == 4 || i == count - 1;
        if (int e = check(std::fprintf(file, "%.2f%s", static_cast<double>(values[i]),
                                       end_of_line ? "\n" : " ")))
            return e;
    }
    return 0;
}

int fput_special_array(FILE *file, const char *name, int tabs, int first_day, int per_day,
                       const float *series, int average)
{
    // An absent series writes nothing and counts as success, which is how callers skip series a
    // release does not have.
    if (series == nullptr)
        return 0;
    if (first_day < 0)
        first_day = 0;
    if (first_day >= DAYS_IN_SEASON)
        return 0;
    // Every day of the season is reduced first. Only days from first_day on are passed on:
    // first_day 10 prints DAYS_IN_SEASON - 10 values starting with day 10.
    float daily[DAYS_IN_SEASON];
    for (int d = 0; d < DAYS_IN_SEASON; ++d) {
        double sum = 0.0;
        for (int k = 0; k < per_day; ++k)
            sum += series[d * per_day + k];
        daily[d] = static_cast<float>(average ? sum / per_day : sum);
    }
    return fput_float_array(file, name, tabs, DAYS_IN_SEASON - first_day, daily + first_day);
}

std::vector<release_group> rt_associate_releases(const release *first)
{
    std::vector<release_group> groups;
    // Groups keep the order in which their first release appears in the list. A matching release
    // joins the first group whose lead (its first member) has the same site, species, stock and
    // real-time info.
    for (const release *r = first; r != nullptr; r = r->next) {
        release_group *home = nullptr;
        if (r->rtinfo) {
            for (release_group &g : groups) {
                const release *lead = g.releases.front();
                if (lead->site == r->site && lead->species == r->species &&
                    lead->stock == r->stock && same_rtinfo(lead, r)) {
                    // The pointer into groups is used before any further emplace_back, so vector
                    // growth cannot leave it dangling.
                    home = &g;
                    break;
                }
            }
        }
        if (home == nullptr) {
            groups.emplace_back();
            home = &groups.back();
        }
        home->releases.push_back(r);
    }
    return groups;
}

int collapse_release_data(const release_group &group, const river_segment *seg, rt_collapsed *out)
{
    // The output is reset on every call, so one rt_collapsed can be reused across segments and
    // groups.
    for (auto &s : out->series)
        s.clear();
    out->start_day = DAYS_IN_SEASON;
    out->count = 0.0f;
    for (const release *r : group.releases) {
        const rls_seg *e = r->path;
        while (e != nullptr && e->seg != seg)
            e = e->next;
        // If any release of the group does not pass this segment, the whole group is skipped
        // there, even when earlier members were already summed.
        if (e == nullptr)
            return 0;
        if (r->start_date < out->start_day)
            out->start_day = r->start_date;
        // Every member's released count is added, including members whose path entry holds no game
        // data.
        out->count += r->total_released;
        // Only the first game's record is used.
        const rls_seg_data *d = e->game_data.empty() ? nullptr : e->game_data[0].get();
        if (d == nullptr)
            continue;
        // A release's step k is added at season step 2*start_date + k. With start date 10 its
        // first step lands at step 20, and steps that would fall past the season's end are
        // dropped.
        const int shift = 2 * r->start_date;
        for (int s = 0; s < RT_NUM_SERIES; ++s) {
            const float *v = record_series(*d, s);
            if (v == nullptr)
                continue;
            std::vector<float> &sum = out->series[s];
            // Sums are created only on first use, so an empty vector later means no member had
            // that series.
            if (sum.empty())
                sum.assign(STEPS_IN_SEASON, 0.0f);
            for (int k = 0; k < STEPS_IN_SEASON && shift + k < STEPS_IN_SEASON; ++k)
                if (shift + k >= 0)
                    sum[shift + k] += v[k];
        }
    }
    return 1;
}

namespace {
// realtime.real of the running game, held until the run's output and index
// are put in place with it.
safe_output realtime_real;
// A game whose file was not written: the run's set is not replaced.
bool realtime_real_failed = false;
} // namespace

std::string realtime_output_name()
{
    return std::string(realtime_name) + "/" + realtime_name + ".real";
}

int realtime_output_datafile(const run_struct *run)
{
    const std::string path = realtime_output_name();
    safe_output &out = realtime_real;
    // Each game's file replaces the one of the game before; after a failure
    // no later game writes one.
    out.discard();
    // Once one game has failed, the flag stays set until discard_realtime_output clears it, and
    // every later game returns -1 without writing.
    if (realtime_real_failed || !out.open(path)) {
        realtime_real_failed = true;
        return -1;
    }
    FILE *file = out.stream();
    const std::vector<release_group> groups = rt_associate_releases(run->releases);
    int e = check(std::fprintf(file, "# Easy-parse Real-time Data (as used in hospitals)\n"));
    if (e == 0) {
        // Without a report date the key stands alone on its line.
        if (run->rt_report_date.empty())
            e = check(std::fprintf(file, "%s\n", "rt_report_date"));
        else
            e = check(std::fprintf(file, "%s %s\n", "rt_report_date", run->rt_report_date.c_str()));
    }
    rt_collapsed c;
    // Segments are walked from river_mouth along next. The first error stops all further writing,
    // including the rest of the current segment.
    for (const river_segment *seg = river_mouth; e == 0 && seg != nullptr; seg = seg->next) {
        e = check(std::fprintf(file, "Segment %s\n", name_to_word(seg->seg_name).c_str()));
        if (e == 0)
            e = write_conditions(file, seg);
        // Groups that do not pass a segment are left out of that segment's block.
        for (size_t g = 0; e == 0 && g < groups.size(); ++g)
            if (collapse_release_data(groups[g], seg, &c))
                e = write_group(file, groups[g], c);
        if (e == 0)
            e = check(std::fprintf(file, "\n"));
    }
    // errno is cleared first, so a failing flush reports its own error number, not a stale one.
    errno = 0;
    if (e == 0 && (std::fflush(file) != 0 || std::ferror(file)))
        e = errno != 0 ? errno : EIO;
    if (e != 0) {
        out.abandon(e); // said there, with the file and the reason
        realtime_real_failed = true;
        return -1;
    }
    return 0;
}

safe_output *realtime_output_pending()
{
    // Null when this game's file failed or nothing is open; otherwise the caller gets the file to
    // put in place along with the run's output.
    return !realtime_real_failed && realtime_real.is_open() ? &realtime_real : nullptr;
}

void discard_realtime_output()
{
    realtime_real.discard();
    // Clearing the flag lets the next run write again after an earlier failure.
    realtime_real_failed = false;
}

int run_realtime_monte(const char *data_file, int mode, bool season_read)
{
    monte_object job;
    job.flags = mode == 4 ? RT_FLAGS_MONTE : RT_FLAGS_SCENARIO;
    alternative_object alt;
    // The job is one alternative with one year and one game. It reads the given data file and
    // takes flows, spill and elevations from "flow.archive" only in mode 4.
    alt.directory = current_dir() != nullptr ? current_dir() : ".";
    alt.name = realtime_name;
    alt.years = 1;
    alt.games = 1;
    alt.input_files.push_back(data_file);
    if (mode == 4) {
        alt.flow_archive = "flow.archive";
        alt.flow_source = FLOW_FROM_ARCHIVE;
        alt.spill_source = SPILL_FROM_ARCHIVE;
        alt.elev_source = ELEV_FROM_ARCHIVE;
    } else {
        alt.flow_source = 0;
        alt.spill_source = 0;
        alt.elev_source = 0;
    }
    job.alternatives.push_back(std::move(alt));
    job.count = 1;
    // Read again, the file would say every warning twice.
    job.first_year_read = season_read;

    struct stat st {};
    // The alternative's directory must exist before the run. A file of that name that is not a
    // directory, or a stat error other than ENOENT, refuses the run; otherwise the directory is
    // created (the process umask applies to 0777).
    if (stat(realtime_name, &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            log_msg(L_ERROR, "Real-time: Can't create real-time alternative, File exists: %s is not a directory\n",
                    realtime_name);
            return -1;
        }
    } else if (errno != ENOENT) {
        const char *text = std::strerror(errno);
        log_msg(L_ERROR, "Real-time: Error in stat %s: %s\n", realtime_name, text ? text : "");
        return -1;
    } else {
        log_msg(L_MESSAGE, "Creating alternative directory \"%s\"\n", realtime_name);
        if (mkdir(realtime_name, 0777) != 0) {
            log_msg(L_ERROR, "Can't create realtime alternative directory %s: %s\n", realtime_name,
                    std::strerror(errno));
            return -1;
        }
    }
    // The result is the job's result: 0 when the alternative ran and its files were written, -1
    // otherwise.
    return run_monte_carlo(&job);
}

void say_realtime_data_unreadable(const char *name, int err)
{
    const bool named = name != nullptr && *name != '\0';
    // Without a name the reason is "no name given"; an error number of 0 is reported as EIO's
    // text.
    fprint_message(stderr, "Can't access data file \"%s\" for realtime run! (%s)\n", named ? name : "",
                   named ? std::strerror(err != 0 ? err : EIO) : "no name given");
}

int run_realtime(int mode, bool season_read)
{
    const char *name = rt_datafile();
    // A season read by the caller was decided there, by opening its file:
    // it is not looked at again. Otherwise the file must open: the games
    // read it.
    if (!season_read) {
        // The file is only opened to show it is readable. O_NONBLOCK and O_NOCTTY keep a FIFO or
        // terminal from blocking the open or taking control. A missing or empty name counts as
        // unreadable.
        const int fd = name != nullptr && *name != '\0' ? ::open(name, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
        if (fd < 0) {
            say_realtime_data_unreadable(name, errno);
            return -1;
        }
        (void)::close(fd); // only opened
    }
    // A null name is passed on as an empty string, which can only occur when the caller already
    // read the season.
    return run_realtime_monte(name != nullptr ? name : "", mode, season_read);
}
