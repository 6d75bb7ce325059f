// Summary file of a scenario run or of one Monte Carlo game.
#include "modes/summary.h"

#include "engine/fish_equations.h"
#include "engine/log.h"
#include "engine/records.h"
#include "files/output_helpers.h"
#include "files/monte_records.h"
#include "files/raw_dump.h"
#include "files/safe_output.h"
#include "modes/mc_output_writer.h"
#include "engine/release_stats.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// Output-settings bits of the daily series, in the order they are written.
constexpr uint32_t SERIES_FLOW = 8, SERIES_TEMP = 16, SERIES_GAS = 32, SERIES_VELOCITY = 64,
                   SERIES_LOSS = 128, SERIES_SPILL = 256, SERIES_ELEVATION = 512;

// The first failed write of the summary being written on this thread: its
// error number, kept where the write failed (the stream's error flag keeps
// no reason, and later calls change errno); 0 while none failed.
thread_local int first_write_error = 0;

// Keeps the error number of a write to `file` that failed (`written`
// false, or the stream's error flag set by it: a call may fail a write it
// does not report), the first one only (EIO when the system left none).
// errno is cleared before the write.
void note_write(FILE *file, bool written)
{
    if ((!written || std::ferror(file)) && first_write_error == 0)
        first_write_error = errno != 0 ? errno : EIO;
}

// Keeps `err` (an error number, or 0) when it is the first failure.
void note_error(int err)
{
    if (first_write_error == 0)
        first_write_error = err;
}

// Writes a line to the file and logs it at the message level.
void both(FILE *file, const char *format, ...) __attribute__((format(printf, 2, 3)));
void both(FILE *file, const char *format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    va_list logged;
    va_copy(logged, args);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    errno = 0;
    note_write(file, std::fputs(text, file) != EOF);
    vlog_msg(L_MESSAGE, format, logged); // its names through the escaper
    va_end(logged);
}

double vector_sum(const float *v)
{
    if (v == nullptr)
        return 0.0;
    float sum = 0.0f;
    for (int i = 0; i < STEPS_IN_SEASON; ++i)
        sum += v[i];
    return sum;
}

// Fish entering the dam of path entry `e`: its `entering` sum, or the
// passage of the entry just above when that is absent or below one fish.
double entering_fish(const rls_seg *e, int game)
{
    const rls_seg_data *d = game_record(e, game);
    double n = d ? vector_sum(d->entering.get()) : 0.0;
    if (d == nullptr || !d->entering || n < 1.0) {
        const rls_seg_data *above = game_record(e->prev, game);
        n = above ? vector_sum(above->passage) : 0.0;
    }
    return n;
}

bool is_tracked(const river_segment *seg)
{
    if (seg->seg_type == DAM_SEG)
        return (seg->output_settings & 7u) != 0;
    if (seg->seg_type == REACH_SEG)
        return (seg->output_settings & 1u) != 0;
    return false;
}

// The series of one output-settings bit of a segment: its values per step
// or slice and how many of them make a day; null when the type lacks it.
struct series {
    const float *values = nullptr;
    int per_day = 1;
    int mode = FA_ELEMENT;
};

series flow_series(const river_segment *seg)
{
    if (seg->dam)
        return {seg->dam->flow, 1, FA_ELEMENT};
    if (seg->reach)
        return {seg->reach->flow, 1, FA_ELEMENT};
    if (seg->headw)
        return {seg->headw->flow, 1, FA_ELEMENT};
    return {};
}

series temp_series(const river_segment *seg)
{
    if (seg->dam)
        return {seg->dam->water_temp, STEPS_PER_DAY, FA_BLOCK_MEAN};
    if (seg->reach)
        return {seg->reach->water_temp, STEPS_PER_DAY, FA_BLOCK_MEAN};
    if (seg->headw)
        return {seg->headw->water_temp, STEPS_PER_DAY, FA_BLOCK_MEAN};
    return {};
}

const gas_dist *gas_of(const river_segment *seg)
{
    if (seg->seg_type == DAM_SEG && seg->dam)
        return seg->dam->gas_out.get();
    if (seg->reach)
        return seg->reach->gas_out.get();
    return nullptr;
}

// Writes one block: title, the 366 daily values, newline; logs the daily
// title and, when `step_title` is given, every step at the raw level.
int write_block(FILE *file, const std::string &title_a, const std::string &title_b, const series &s,
                const char *log_title, const std::string &log_name, const char *step_title)
{
    errno = 0;
    if (std::fprintf(file, "%s%s ", title_a.c_str(), title_b.c_str()) < 0)
        return errno ? errno : EIO;
    static const float zeros[SLICES_IN_SEASON] = {};
    const float *values = s.values ? s.values : zeros;
    if (int err = output_float_array(file, DAYS_IN_SEASON, values, s.mode, s.per_day, OF_FLOAT2))
        return err;
    if (std::fputc('\n', file) == EOF)
        return errno ? errno : EIO;
    log_msg(L_MESSAGE, log_title, log_name.c_str(), '%');
    log_float_array(L_MESSAGE, DAYS_IN_SEASON, values, s.mode, s.per_day);
    log_msg(L_MESSAGE, "\n");
    if (step_title != nullptr) {
        log_msg(L_RAW, step_title, log_name.c_str(), '%');
        log_float_array(L_RAW, DAYS_IN_SEASON * s.per_day, values, FA_ELEMENT, 1);
        log_msg(L_RAW, "\n");
    }
    return 0;
}

// FLUSH D of the fish that stayed in the river, from the species' transport
// merit equation at Vn; -1 when the equation's denominator is 0 or less
// (Vn itself is -1 when it cannot be computed), so no nan or inf is printed.
double flush_d_value(double vn, const equation *eqn)
{
    double denominator = vn;
    if (eqn->id == 45) {
        const double a = eqn->param[0].value, b = eqn->param[1].value, vt = eqn->param[2].value;
        denominator = vt * (a * std::exp(-b * vn) + 1.0);
    }
    if (!(denominator > 0.0))
        return -1.0;
    double value = compute_FLUSHTrans_eqn(vn, eqn);
    return std::isfinite(value) ? value : -1.0;
}

} // namespace

double compute_Vn(const release *rls, const rls_seg *dam_entry, int game)
{
    (void)rls;
    double n = entering_fish(dam_entry, game);
    const rls_seg_data *d = game_record(dam_entry, game);
    n -= d ? vector_sum(d->collected.get()) : 0.0;
    if (n < 1.0)
        return -1.0;
    double factor = 1.0 / n;
    const river_segment *dam = dam_entry->seg;
    const river_segment *target =
        dam && dam->dam && dam->dam->transport ? dam->dam->transport->target_seg : nullptr;
    for (const rls_seg *s = dam_entry->next; s != nullptr; s = s->next) {
        if (s->seg == target) {
            const rls_seg_data *above = game_record(s->prev, game);
            return factor * (above ? vector_sum(above->passage) : 0.0);
        }
        if (s->seg->seg_type == DAM_SEG && s->seg->dam && s->seg->dam->transport) {
            double m = entering_fish(s, game);
            if (m < 1.0)
                return -1.0;
            const rls_seg_data *sd = game_record(s, game);
            double c = sd ? vector_sum(sd->collected.get()) : 0.0;
            factor = factor / (1.0 - c / m);
        }
    }
    return -1.0;
}

int summarize_histograms(FILE *file)
{
    for (river_segment *seg = river_mouth; seg != nullptr; seg = seg->next) {
        const std::string &name = seg->seg_name;
        uint32_t bits = seg->output_settings;
        int err = 0;
        // Flow and temperature are series of dams, reaches and headwaters;
        // an additional powerhouse has none of its own.
        const bool has_flow_and_temp =
            (seg->seg_type == DAM_SEG && seg->dam) || (seg->seg_type == REACH_SEG && seg->reach) ||
            (seg->seg_type == HEADWATER_SEG && seg->headw);
        if ((bits & SERIES_FLOW) && has_flow_and_temp)
            err = write_block(file, "Flow for ", name, flow_series(seg), "\nFlow for %s (kcfs):", name, nullptr);
        if (!err && (bits & SERIES_TEMP) && has_flow_and_temp)
            err = write_block(file, name, " Water Temperature (C) vs Julian Day", temp_series(seg),
                              "\n%s Water Temperature (C) vs Julian Day:", name,
                              "\n%s Water Temperature (C) vs time step:");
        if (!err && (bits & SERIES_GAS) && (seg->seg_type == DAM_SEG || seg->reach)) {
            const gas_dist *g = gas_of(seg);
            series left{g ? g->gas[1] : nullptr, SLICES_PER_DAY, FA_BLOCK_MEAN};
            series right{g ? g->gas[0] : nullptr, SLICES_PER_DAY, FA_BLOCK_MEAN};
            err = write_block(file, name, " Left-side TDG Saturation > 100% vs Julian Day", left,
                              "\n%s Left-side TDG Saturation > 100%c vs Julian Day:", name,
                              "\n%s Left-side TDG Saturation > 100%c vs time slice:");
            if (!err)
                err = write_block(file, name, " Right-side TDG Saturation > 100% vs Julian Day", right,
                                  "\n%s Right-side TDG Saturation > 100%c vs Julian Day:", name,
                                  "\n%s Right-side TDG Saturation > 100%c vs time slice:");
        }
        if (!err && (bits & SERIES_VELOCITY) && seg->reach)
            err = write_block(file, "Water Velocity (mi/day) vs Julian Day ", name,
                              {seg->reach->velocity, STEPS_PER_DAY, FA_BLOCK_SUM},
                              "\n%s Water Velocity (mi/day) vs Julian Day:", name,
                              "\n%s, Water Velocity (mi/step) vs time step:");
        if (!err && (bits & SERIES_LOSS) && seg->reach)
            err = write_block(file, "Loss (kcfs) for ", name, {seg->reach->loss, 1, FA_ELEMENT},
                              "\nLoss for %s (kcfs):", name, nullptr);
        if (!err && (bits & SERIES_SPILL) && seg->seg_type == DAM_SEG && seg->dam)
            err = write_block(file, "spill fraction vs. Julian day for ", name,
                              {seg->dam->spill, SLICES_PER_DAY, FA_BLOCK_MEAN},
                              "\nspill fraction vs. Julian day for %s:", name,
                              "\nspill fraction vs. time step for %s:");
        if (!err && (bits & SERIES_ELEVATION) && seg->reach)
            err = write_block(file, "Elevation Change (ft)for ", name,
                              {seg->reach->elevation_change, 1, FA_ELEMENT},
                              "\nElevation Change for %s (ft):", name, nullptr);
        if (err)
            return err;
    }
    return 0;
}

bool summary_numbers_sound(int game, const char *name)
{
    double total_released = 0.0, total_passed = 0.0;
    // A count is sound when finite and not below 0 as written ("%.0f").
    auto count_sound = [name](double v, const char *what, const rls_seg *s, const release *r) {
        if (std::isfinite(v) && v > -0.5)
            return true;
        log_msg(L_ERROR, "%s below %s for release %s is %g: %s not written\n", what,
                s->seg->seg_name.c_str(), r->site ? r->site->name.c_str() : "", v, name);
        return false;
    };
    // A survival is sound when it is at most 100 % as written ("%.1f").
    auto survival_sound = [name](double passed, double released, const char *where,
                                 const char *rls_name) {
        if (!(released > 0.0))
            return true;
        const double survival = 100.0 * passed / released;
        if (survival < 100.05)
            return true;
        log_msg(L_ERROR, "survival below %s for release %s is %g%%: %s not written\n", where,
                rls_name, survival, name);
        return false;
    };
    for (const release *r = current->releases; r != nullptr; r = r->next) {
        double censored = 0.0;
        const char *rls_name = r->site ? r->site->name.c_str() : "";
        for (const rls_seg *s = r->path; s != nullptr; s = s->next) {
            const rls_seg_data *d = game_record(s, game);
            if (d == nullptr)
                continue;
            censored += d->censored;
            const double passed = vector_sum(d->passage);
            if (!count_sound(passed, "Passed", s, r) || !count_sound(censored, "Censored", s, r) ||
                !count_sound(vector_sum(d->transported_in.get()), "Transported In", s, r) ||
                !count_sound(vector_sum(d->collected.get()), "Transported Out", s, r) ||
                !survival_sound(passed, r->total_released, s->seg->seg_name.c_str(), rls_name))
                return false;
            if (s->seg == river_mouth) {
                total_passed += passed;
                total_released += r->total_released;
            }
        }
    }
    return survival_sound(total_passed, total_released, "the river mouth", "all releases");
}

namespace {
// summary.altN of the running alternative while its games are written.
safe_output alternative_summary;
// A game of the running alternative whose summary was not written: the
// games before it are lost with the dropped file, so no later game of the
// alternative starts the file again and the earlier file stays.
bool alternative_summary_failed = false;
} // namespace

int write_output_summary(int game, int year, int alternative)
{
    bool scenario = game < 0 || year < 0;
    std::string name = scenario ? scenario_summary_name : "summary.alt" + std::to_string(alternative + 1);
    // The scenario's file is replaced when complete; an alternative's
    // per-game summaries gather in one file replaced when the alternative
    // ends (finish_alternative_summary).
    safe_output scenario_out;
    safe_output &out = scenario ? scenario_out : alternative_summary;
    const bool first = (game <= 0 && year <= 0) || out.path() != name;
    if (!scenario) {
        if (first)
            alternative_summary_failed = false;
        else if (alternative_summary_failed)
            return -1;
    }
    // Checked before the file is touched: an earlier summary stays.
    if (!summary_numbers_sound(scenario ? 0 : game, name.c_str())) {
        if (!scenario) {
            // As with a failed write: the alternative's gathered games go.
            if (out.is_open() && out.path() == name)
                out.discard();
            alternative_summary_failed = true;
        }
        return -1;
    }
    const bool start = scenario || first || !out.is_open();
    if (start && !out.open(name)) {
        log_msg(L_ERROR, scenario ? "unable to write output file %s\n" : "unable to write summary file %s\n",
                name.c_str());
        if (!scenario)
            alternative_summary_failed = true;
        return -1;
    }
    FILE *file = out.stream();

    first_write_error = 0;
    errno = 0;
    note_write(file, std::fputs("QUELP1 Summary Output File\n", file) != EOF);
    log_msg(L_MESSAGE, "\nQUELP1 Summary Output File\n");
    std::time_t now = std::time(nullptr);
    char date[64];
    struct tm local;
    localtime_r(&now, &local);
    asctime_r(&local, date);
    // The date's own line break goes in the format: a text's would be
    // shown escaped in the log.
    date[strcspn(date, "\n")] = '\0';
    both(file, "%s\n\n", date);
    if (scenario)
        both(file, "\tScenario Mode\n");
    else
        both(file, "\tYear %d  Game %d\n", year, game);

    // A game of the scenario form is game 0.
    int g = scenario ? 0 : game;
    bool column_header_written = false;
    double total_released = 0.0, total_passed = 0.0, total_censored = 0.0;

    for (release *r = current->releases; r != nullptr; r = r->next) {
        double censored = 0.0;
        bool release_header_written = false;
        for (rls_seg *s = r->path; s != nullptr; s = s->next) {
            rls_seg_data *d = game_record(s, g);
            if (d != nullptr)
                censored += d->censored;
            bool mouth = s->seg == river_mouth;
            bool tracked = is_tracked(s->seg);
            if (!tracked && !mouth)
                continue;
            double passed = d ? vector_sum(d->passage) : 0.0;
            double transported_in = d ? vector_sum(d->transported_in.get()) : 0.0;
            double collected = d ? vector_sum(d->collected.get()) : 0.0;
            if (mouth) {
                total_passed += passed;
                total_released += r->total_released;
                total_censored += censored;
            }
            if (d != nullptr)
                compute_stats(d, s->seg, r->start_date, static_cast<int>(r->stats.mean));
            if (!tracked)
                continue;
            if (!column_header_written) {
                note_error(write_stat_col_hdr(file, current->flow_indicator_segment));
                column_header_written = true;
            }
            if (!release_header_written) {
                both(file, "\nRelease:  %s\tSpecies:  %s\tStock:  %s\tStart date:  %d\tReleased:  %.0f\n",
                     r->site ? r->site->name.c_str() : "", r->species ? r->species->name.c_str() : "",
                     r->stock ? r->stock->name.c_str() : "", r->start_date,
                     static_cast<double>(r->total_released));
                release_header_written = true;
            }
            both(file, "\n Survival Below %s\n", s->seg->seg_name.c_str());
            both(file, "\tPassed:        \t%.0f\n", passed);
            if (transported_in > 0.5)
                both(file, "\tTransported In:\t%.0f\n", transported_in);
            if (collected > 0.5) {
                both(file, "\tTransported Out:%.0f\n", collected);
                if (s->seg->output_settings & 2u) {
                    double vn = compute_Vn(r, s, g);
                    double flush_d = -1.0;
                    if (r->species != nullptr)
                        flush_d = flush_d_value(vn, &r->species->flush_trans_equation);
                    both(file, "\tVn:             %.3f\n", vn);
                    both(file, "\tFLUSH D:        %.3f\n", flush_d);
                }
            }
            if (censored > 0.5)
                both(file, "\tCensored:      \t%.0f\n", censored);
            double survival = r->total_released > 0.0f ? 100.0 * passed / r->total_released : 0.0;
            both(file, "\tSurvival:      \t%.1f%%\n", survival);
            const rls_stats empty;
            note_error(write_seg_stats(file, d != nullptr ? &d->stats : &empty, 1));
        }
    }

    if (total_released > 0.0) {
        both(file, "\n\nSummary for all Releases\n");
        both(file, "\tReleased:      \t%.0f\n", total_released);
        both(file, "\tPassed:        \t%.0f\n", total_passed);
        if (total_censored > 0.5)
            both(file, "\tCensored:      \t%.0f\n", total_censored);
        both(file, "\tSurvival:      \t%.1f%%\n\n", 100.0 * total_passed / total_released);
    }

    note_error(summarize_histograms(file));
    // The raw dump's lines are not checked one by one: a failure among them
    // is known by the stream's error flag, with errno as its write left it.
    errno = 0;
    summary_dump(file, g);
    note_write(file, true);
    errno = 0;
    note_write(file, std::fflush(file) == 0);
    if (first_write_error != 0) {
        // Said once, naming the file, with the first failure's reason.
        out.abandon(first_write_error);
        if (!scenario)
            alternative_summary_failed = true;
        return -1;
    }
    if (scenario && !out.commit())
        return -1;
    return 0;
}

int game_summaries_number(const monte_object &job, int j)
{
    const size_t at = static_cast<size_t>(j);
    return j >= 0 && at < job.list_places.size() ? job.list_places[at] : j + 1;
}

std::string game_summaries_name(const monte_object &job, int j)
{
    return "summary.alt" + std::to_string(game_summaries_number(job, j));
}

safe_output *alternative_summary_pending()
{
    return !alternative_summary_failed && alternative_summary.is_open() ? &alternative_summary : nullptr;
}

int finish_alternative_summary(bool keep)
{
    alternative_summary_failed = false;
    if (!alternative_summary.is_open())
        return 0;
    if (!keep) {
        alternative_summary.discard();
        return 0;
    }
    return alternative_summary.commit() ? 0 : -1;
}

void drop_alternative_summary()
{
    // Dropping cannot fail: the earlier file is simply left as it is.
    (void)finish_alternative_summary(false);
}
