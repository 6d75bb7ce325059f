// Per-game spill schedules: the archive's planned and over-generation spill
// of each period turned into a dam's planned spill fraction per six-hour
// slice (slice 4d + k covers hours 6k to 6k + 6 of day d). Spill falls only
// on the days of the dam's fish spill schedule and in the slices of their
// hours, each found as a scenario finds it.
#include "modes/game_spill.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/log.h"
#include "engine/period_list.h"
#include "engine/records.h"
#include "files/flow_archive.h"
#include "files/monte_records.h"

namespace {

constexpr int LAST_DAY = DAYS_IN_SEASON - 1;

// The entry of a schedule of days in force on `day`, as the scenario's
// slice test finds it: the first entry ending on or after the day, when the
// day is not before its start; null on a day outside every entry.
const period_list_struct *entry_of_day(const period_list_struct *list, int day)
{
    while (list != nullptr && list->end < day)
        list = list->next;
    return list != nullptr && list->start <= day ? list : nullptr;
}

// The four slice flags of a list of hour ranges, as the scenario takes
// them: a slice is in the hours when the first range ending after its
// middle hour (3, 9, 15, 21) starts at or before that hour. A range off the
// six-hour grid is said with the hours it comes to.
void slice_flags(const std::vector<std::pair<int, int>> &ranges, int flags[SLICES_PER_DAY])
{
    for (int k = 0; k < SLICES_PER_DAY; ++k) {
        const int middle = 6 * k + 3;
        flags[k] = 0;
        for (const auto &[s, e] : ranges)
            if (e > middle) {
                flags[k] = s <= middle ? 1 : 0;
                break;
            }
    }
    for (const auto &[s, e] : ranges) {
        if (s % 6 == 0 && e % 6 == 0)
            continue;
        // The slices whose middle hour lies in s..e: from the first whose
        // middle is at or after s to the last whose middle is before e.
        const int first = (std::max(s, 0) + 2) / 6;
        const int last = std::min((std::max(e, 0) + 2) / 6, SLICES_PER_DAY); // exclusive
        if (first >= last)
            log_msg(L_WARNING,
                    "spill schedule and dam time slice mismatch: fish spill hours %d:%d fill no six-hour slice, "
                    "none taken\n",
                    s, e);
        else
            log_msg(L_WARNING, "spill schedule and dam time slice mismatch: fish spill hours %d:%d taken as %d:%d\n",
                    s, e, 6 * first, 6 * last);
    }
}

// The slice flags of a list of hours. One-entry cache keyed by the ranges
// themselves (not the list's address, which a freed list's successor may
// reuse), so the hours asked for day after day are rounded, and a mismatch
// said, once.
const int *fish_slices(const period_list_struct *hours)
{
    static std::vector<std::pair<int, int>> cached_ranges;
    static int cached_flags[SLICES_PER_DAY] = {};
    static bool cached = false;
    bool same = cached;
    size_t n = 0;
    for (const period_list_struct *h = hours; same && h != nullptr; h = h->next, ++n)
        same = n < cached_ranges.size() && cached_ranges[n] == std::make_pair(h->start, h->end);
    if (same && n == cached_ranges.size())
        return cached_flags;
    cached_ranges.clear();
    for (const period_list_struct *h = hours; h != nullptr; h = h->next)
        cached_ranges.emplace_back(h->start, h->end);
    slice_flags(cached_ranges, cached_flags);
    cached = true;
    return cached_flags;
}

// The days of `period` (within the season) that would take spill but lie
// outside every entry of the dam's fish spill schedule: with planned spill,
// the days inside a planned spill entry; with over-generation spill, every
// day.
std::vector<int> days_outside_fish_spill(const river_segment *dam, const period_list_struct *period,
                                         bool planned, bool over)
{
    std::vector<int> days;
    if (!planned && !over)
        return days;
    const dam_part *d = dam->dam.get();
    for (int i = std::max(period->start, 0); i <= period->end && i <= LAST_DAY; ++i)
        if (entry_of_day(d->fish_spill, i) == nullptr &&
            (over || entry_of_day(d->planned_spill, i) != nullptr))
            days.push_back(i);
    return days;
}

// "days 100-119, 131-149" or "day 100": runs of consecutive days.
std::string days_text(const std::vector<int> &days)
{
    std::string text = days.size() == 1 ? "day " : "days ";
    for (size_t i = 0; i < days.size();) {
        size_t j = i;
        while (j + 1 < days.size() && days[j + 1] == days[j] + 1)
            ++j;
        if (i > 0)
            text += ", ";
        text += std::to_string(days[i]);
        if (j > i) {
            text += '-';
            text += std::to_string(days[j]);
        }
        i = j + 1;
    }
    return text;
}

} // namespace

double daily_fraction(const period_list_struct *hours)
{
    const int *flags = fish_slices(hours);
    int slices = 0;
    for (int k = 0; k < SLICES_PER_DAY; ++k)
        slices += flags[k];
    return slices / static_cast<double>(SLICES_PER_DAY);
}

int fish_hour(const period_list_struct *hours, int slice)
{
    if (slice < 0 || slice >= SLICES_PER_DAY)
        return 0;
    return fish_slices(hours)[slice];
}

int sum_fish_spill(river_segment *dam, int day, const period_list_struct *planned,
                   const period_list_struct *fish, const double *, double *accumulator)
{
    if (planned == nullptr || fish == nullptr || day < planned->start)
        return 0;
    const double share = daily_fraction(fish->sub_list) * dam->dam->flow[day];
    accumulator[0] += share;
    if (share > 0.0)
        accumulator[1] += 1.0;
    accumulator[2] += 1.0;
    return 0;
}

int set_spill(river_segment *dam, int day, const period_list_struct *planned,
              const period_list_struct *fish, const double *values, double *)
{
    // A day outside every fish spill entry spills nothing, as in a scenario.
    if (fish == nullptr)
        return 0;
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
        // The share of the day in the slices that spill for fish, so that
        // the day's over-generation spill is what leaves the dam.
        const double f = daily_fraction(fish->sub_list);
        // A day without fish spill slices gives over-generation no place to
        // go: nothing is set.
        if (f <= 0.0)
            return 0;
        c += over / f;
        q = 0.0;
        if (c > 1.0) {
            // The excess goes to the other slices; a day of fish slices
            // only has none, and the excess is lost.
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
    for (int i = std::max(period->start, 0); i <= period->end && i <= LAST_DAY; ++i)
        if (action(dam, i, entry_of_day(d->planned_spill, i), entry_of_day(d->fish_spill, i), values,
                   accumulator) != 0)
            return -1;
    if (period->end > LAST_DAY && warn)
        log_msg(L_WARNING, "period data beyond last season day.\n\tInaccurate spill possible at %s.\n",
                dam->seg_name.c_str());
    return 0;
}

void compute_spill_sched(river_segment *dam, const archive_header *header, const game_spill *row,
                         int spill_source)
{
    dam_part *d = dam->dam.get();
    for (float &f : d->planned_spill_fraction)
        f = 0.0f;
    int n = 0;
    for (const period_list_struct *p = header->periods; p != nullptr; p = p->next, ++n) {
        const game_spill &r = row[n];
        const bool archive_plan = spill_source != 0 && r.planned != 0.0f;
        const std::vector<int> outside =
            days_outside_fish_spill(dam, p, archive_plan || spill_source == 0, r.over > 0.0f);
        double a = spill_source != 0 ? 0.0 : -1.0;
        // Over the slices that spill for fish on the days inside both
        // schedules: the share of flow they carry, the days with some, the
        // days inside both.
        double sum[3] = {0.0, 0.0, 0.0};
        if (archive_plan) {
            if (execute_on_period_loop(dam, p, sum_fish_spill, nullptr, sum, 0) != 0)
                continue;
            if (sum[0] > 0.0)
                a = static_cast<double>(r.planned) * r.total * (p->end - p->start + 1) / sum[0];
        }
        if (!outside.empty()) {
            const size_t count = outside.size();
            const long spilling = static_cast<long>(sum[1]);
            const std::string spread =
                a > 0.0 ? "; the period's planned spill is spread over its " + std::to_string(spilling) + " day" +
                              (spilling == 1 ? "" : "s") + " of fish spill"
                        : "";
            log_msg(L_WARNING,
                    "archive period %d (days %d-%d) at %s: %zu day%s outside the dam's fish spill periods (%s) "
                    "spill%s nothing%s\n",
                    n, p->start, p->end, dam->seg_name.c_str(), count, count == 1 ? "" : "s",
                    days_text(outside).c_str(), count == 1 ? "s" : "", spread.c_str());
        }
        if (archive_plan && sum[0] <= 0.0) {
            // Hours that fill no slice have been said, and days outside the
            // fish spill periods just now: only a period with neither is
            // said here.
            if (sum[2] == 0.0 && outside.empty())
                log_msg(L_WARNING, "no planned spill hours for period %d spill at dam %s: no planned spill taken\n",
                        n, dam->seg_name.c_str());
        } else if (archive_plan && a > 1.0) {
            log_msg(L_WARNING,
                    "inadequate spill schedule for period %d plan spill \n\tat dam %s, "
                    "%.2f%% requested; spilling 100%%\n",
                    n, dam->seg_name.c_str(), 100.0 * a);
            a = 1.0;
        } else if (archive_plan) {
            log_msg(L_MESSAGE, "Plan spill of %.2f%% during fish spill hours for period %d at dam %s\n", 100.0 * a,
                    n, dam->seg_name.c_str());
        }
        if (a > 0.0 || r.over > 0.0f || (a == -1.0 && p->start <= LAST_DAY)) {
            const double values[2] = {a, r.over};
            const int warn = (a > 0.0 || r.over > 0.0f) ? 1 : 0;
            execute_on_period_loop(dam, p, set_spill, values, nullptr, warn);
        }
    }
}

const archive_header *monte_compute_spill_schedules(const archive_header *header,
                                                    const game_spills_table *spills,
                                                    int spill_source)
{
    if (header == nullptr || spills == nullptr)
        return header;
    for (size_t i = 0; i < header->dams.size(); ++i) {
        river_segment *dam = header->dams[i];
        if (dam == nullptr || !dam->dam || static_cast<int>(i) >= spills->rows)
            continue;
        compute_spill_sched(dam, header, spills->row(static_cast<int>(i)), spill_source);
    }
    return header;
}
