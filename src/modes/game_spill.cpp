// Per-game spill schedules: the archive's planned and over-generation spill
// of each period turned into a dam's planned spill fraction per six-hour
// slice (slice 4d + k covers hours 6k to 6k + 6 of day d).
#include "modes/game_spill.h"

#include <utility>
#include <vector>

#include "engine/log.h"
#include "engine/period_list.h"
#include "engine/records.h"
#include "files/flow_archive.h"
#include "files/monte_records.h"
#include "files/parse_utils.h"

namespace {

constexpr int LAST_DAY = DAYS_IN_SEASON - 1;

// The hour ranges of a fish spill entry, as (start, end) pairs.
std::vector<std::pair<int, int>> hour_ranges(const period_list_struct *hours)
{
    std::vector<std::pair<int, int>> ranges;
    for (const period_list_struct *h = hours; h != nullptr; h = h->next)
        ranges.emplace_back(h->start, h->end);
    return ranges;
}

// The four slice flags of a list of hour ranges; a range off the six-hour
// grid is rounded to the slices, with a warning of the hours taken.
void slice_flags(const std::vector<std::pair<int, int>> &ranges, int flags[SLICES_PER_DAY])
{
    for (int k = 0; k < SLICES_PER_DAY; ++k)
        flags[k] = 0;
    for (const auto &[s, e] : ranges) {
        int first = s / 6;
        int last = e / 6;  // exclusive
        const bool off_grid = s % 6 != 0 || e % 6 != 0;
        if (off_grid) {
            // A partly covered slice counts when at least 3 of its hours
            // lie in the range.
            const bool late_start = s % 6 != 0 && 6 - s % 6 < 3;
            if (late_start)
                ++first;
            if (e % 6 >= 3)
                ++last;
            if (late_start && first * 6 >= e)
                last = first; // no slice holds 3 hours of the range
        }
        if (first < 0)
            first = 0;
        if (last > SLICES_PER_DAY)
            last = SLICES_PER_DAY;
        if (off_grid && first >= last)
            log_msg(L_WARNING,
                    "spill schedule and dam time slice mismatch: fish spill hours %d:%d fill no six-hour slice, "
                    "none taken\n",
                    s, e);
        else if (off_grid)
            log_msg(L_WARNING, "spill schedule and dam time slice mismatch: fish spill hours %d:%d taken as %d:%d\n",
                    s, e, 6 * first, 6 * last);
        for (int k = first; k < last; ++k)
            flags[k] = 1;
    }
}

// The entry of a day list that holds `day`, or null.
const period_list_struct *entry_for_day(const period_list_struct *list, int day)
{
    for (const period_list_struct *p = list; p != nullptr; p = p->next)
        if (p->start <= day && day <= p->end)
            return p;
    return nullptr;
}

// A period that takes the dam's own planned spill and has no
// over-generation spill: only the days inside the dam's planned spill
// entries get a value, so only those need fish spill hours. 0, or 1 when a
// planned spill day has no fish spill entry.
int set_own_planned_spill(river_segment *dam, const period_list_struct *period)
{
    const dam_part *d = dam->dam.get();
    const double values[2] = {-1.0, 0.0};
    int result = 0;
    for (int day = period->start < 0 ? 0 : period->start; day <= period->end && day <= LAST_DAY; ++day) {
        const period_list_struct *planned = entry_for_day(d->planned_spill, day);
        if (planned == nullptr)
            continue;
        const period_list_struct *fish = entry_for_day(d->fish_spill, day);
        if (fish == nullptr) {
            if (result == 0)
                log_msg(L_ERROR, "unable to match fish spill period with archive data for %s.\n",
                        dam->seg_name.c_str());
            result = 1;
            continue;
        }
        set_spill(dam, day, planned, fish, values, nullptr);
    }
    return result;
}

} // namespace

double daily_fraction(const period_list_struct *hours)
{
    // Summed every time: a cache keyed by the list's address would answer
    // for a freed list whose memory a new list reuses.
    double sum = 0.0;
    for (const period_list_struct *h = hours; h != nullptr; h = h->next)
        sum += h->end - h->start;
    return sum / 24.0;
}

int fish_hour(const period_list_struct *hours, int slice)
{
    // One-entry cache keyed by the ranges themselves, so a list is rounded
    // (and its mismatch reported) once while the same hours are asked for
    // day after day.
    static std::vector<std::pair<int, int>> cached_ranges;
    static int cached_flags[SLICES_PER_DAY] = {};
    static bool cached = false;
    if (slice < 0 || slice >= SLICES_PER_DAY)
        return 0;
    std::vector<std::pair<int, int>> ranges = hour_ranges(hours);
    if (!cached || ranges != cached_ranges) {
        slice_flags(ranges, cached_flags);
        cached_ranges = std::move(ranges);
        cached = true;
    }
    return cached_flags[slice];
}

int sum_fish_spill(river_segment *dam, int day, const period_list_struct *planned,
                   const period_list_struct *fish, const double *, double *accumulator)
{
    if (planned != nullptr && day >= planned->start)
        *accumulator += daily_fraction(fish->sub_list) * dam->dam->flow[day];
    return 0;
}

int set_spill(river_segment *dam, int day, const period_list_struct *planned,
              const period_list_struct *fish, const double *values, double *)
{
    const double a = values[0];
    const double over = values[1];
    double c;  // fraction in the fish spill slices
    if (planned != nullptr && day >= planned->start) {
        c = (a == -1.0) ? planned->value : a;
    } else {
        if (over == 0.0)
            return 0;
        c = 0.0;
    }
    double q = over;  // fraction in the other slices
    if (over != 0.0) {
        const double f = daily_fraction(fish->sub_list);
        // A day without fish spill hours gives over-generation no place to
        // go: nothing is set.
        if (f <= 0.0)
            return 0;
        c += over / f;
        q = 0.0;
        if (c > 1.0) {
            // The excess goes to the other hours; a day of fish hours only
            // has none, and the excess is lost.
            q = f < 1.0 ? (c - 1.0) * f / (1.0 - f) : 0.0;
            c = 1.0;
            if (q > 1.0) {
                log_msg(L_WARNING, "too much overgen spill at %s, %.2f%% requested; spilling 100%%\n",
                        dam->seg_name.c_str(), 100.0 * q);
                q = 1.0;
            }
        }
    }
    if (c == 0.0 && q == 0.0)
        return 0;
    for (int k = 0; k < SLICES_PER_DAY; ++k)
        dam->dam->planned_spill_fraction[SLICES_PER_DAY * day + k] =
            static_cast<float>(fish_hour(fish->sub_list, k) ? c : q);
    return 0;
}

int execute_on_period_loop(river_segment *dam, const period_list_struct *period,
                           spill_day_action action, const double *values, double *accumulator,
                           int warn)
{
    const dam_part *d = dam->dam.get();
    const period_list_struct *fish = d->fish_spill;
    while (fish != nullptr && fish->end < period->start)
        fish = fish->next;
    if (fish == nullptr || period->end < fish->start) {
        log_msg(L_ERROR, "unable to match fish spill period with archive data for %s.\n",
                dam->seg_name.c_str());
        return -1;
    }
    const period_list_struct *planned = d->planned_spill;
    while (planned != nullptr && planned->end < period->start)
        planned = planned->next;

    for (int i = period->start < 0 ? 0 : period->start; i <= period->end && i <= LAST_DAY; ++i) {
        if (planned != nullptr && planned->end < i)
            planned = planned->next;
        if (fish->end < i) {
            fish = fish->next;
            if (fish == nullptr) {
                log_msg(L_ERROR, "unable to match fish spill period with archive data for %s.\n",
                        dam->seg_name.c_str());
                return -1;
            }
        }
        if (action(dam, i, planned, fish, values, accumulator) != 0)
            return -1;
    }
    if (period->end > LAST_DAY && warn)
        log_msg(L_WARNING, "period data beyond last season day.\n\tInaccurate spill possible at %s.\n",
                dam->seg_name.c_str());
    return 0;
}

int compute_spill_sched(river_segment *dam, const archive_header *header, const game_spill *row,
                        int spill_source, int *first_unmatched)
{
    dam_part *d = dam->dam.get();
    for (float &f : d->planned_spill_fraction)
        f = 0.0f;
    int result = 0;
    int n = 0;
    for (const period_list_struct *p = header->periods; p != nullptr; p = p->next, ++n) {
        const game_spill &r = row[n];
        double a;
        if (spill_source != 0 && r.planned != 0.0f) {
            double sum = 0.0;
            if (execute_on_period_loop(dam, p, sum_fish_spill, nullptr, &sum, 0) != 0) {
                if (result == 0 && first_unmatched != nullptr)
                    *first_unmatched = n;
                result = 1;
                continue;
            }
            if (sum == 0.0) {
                log_msg(L_WARNING, "no planned spill hours for period %d spill at dam %s: no planned spill taken\n",
                        n, dam->seg_name.c_str());
                a = 0.0;
            } else {
                const int days = p->end - p->start + 1;
                a = static_cast<double>(r.planned) * r.total * days / sum;
                if (a > 1.0) {
                    log_msg(L_WARNING,
                            "inadequate spill schedule for period %d plan spill \n\tat dam %s, "
                            "%.2f%% requested; spilling 100%%\n",
                            n, dam->seg_name.c_str(), 100.0 * a);
                    a = 1.0;
                } else {
                    log_msg(L_MESSAGE, "Plan spill of %.2f%% during fish spill hours for period %d at dam %s\n",
                            100.0 * a, n, dam->seg_name.c_str());
                }
            }
        } else {
            a = spill_source != 0 ? 0.0 : -1.0;
        }
        if (a == -1.0 && r.over == 0.0f) {
            // Days outside the dam's planned spill entries get nothing here,
            // so a period reaching past its fish spill entries is no fault.
            if (set_own_planned_spill(dam, p) != 0) {
                if (result == 0 && first_unmatched != nullptr)
                    *first_unmatched = n;
                result = 1;
            }
        } else if (a > 0.0 || r.over > 0.0f) {
            const double values[2] = {a, r.over};
            const int warn = (a > 0.0 || r.over > 0.0f) ? 1 : 0;
            if (execute_on_period_loop(dam, p, set_spill, values, nullptr, warn) != 0) {
                if (result == 0 && first_unmatched != nullptr)
                    *first_unmatched = n;
                result = 1;
            }
        }
    }
    return result;
}

int game_spill_schedules(const archive_header *header, const game_spills_table *spills,
                         int spill_source, int year, int game)
{
    if (header == nullptr || spills == nullptr)
        return 0;
    int status = 0;
    for (size_t i = 0; i < header->dams.size(); ++i) {
        river_segment *dam = header->dams[i];
        if (dam == nullptr || !dam->dam || static_cast<int>(i) >= spills->rows)
            continue;
        int period = 0;
        if (compute_spill_sched(dam, header, spills->row(static_cast<int>(i)), spill_source, &period) == 0)
            continue;
        // The game would run with that period's spill left out.
        if (year >= 0 && game >= 0)
            p_error_at(static_cast<int>(archive_data_line(header, year, game, period, static_cast<int>(i))),
                       header->path.c_str(),
                       "spill of archive period %d for %s does not fit the dam's fish spill periods\n",
                       period, dam->seg_name.c_str());
        status = -1;
    }
    return status;
}

const archive_header *monte_compute_spill_schedules(const archive_header *header,
                                                    const game_spills_table *spills,
                                                    int spill_source)
{
    game_spill_schedules(header, spills, spill_source, -1, -1);
    return header;
}
