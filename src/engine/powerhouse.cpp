// Powerhouses of a dam and daylight at the dam. A dam is its own first
// powerhouse; further ones are additional powerhouse segments chained from
// it. Each six-hour slice's non-spilled flow is loaded onto the
// powerhouses in priority order, each up to its capacity, as long as the
// slice lies in its schedule; where the shares miss 1 by more than their
// rounding, their sum is kept for the dam model to scale them to 1.
// Daylight is the share of each slice between sunrise and sunset at the
// dam's upstream end.
#include "engine/powerhouse.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>

#include "engine/period_list.h"
#include "engine/records.h"

// A slice belongs to the schedule when its middle hour b + 3 lies in an
// hour range [start, end) of the first day range ending on or after its
// day.
int dam_slice_in_schedule(const period_list_struct *schedule, int slice) {
    const int day = slice / SLICES_PER_DAY;
    const int b = 6 * (slice % SLICES_PER_DAY);
    const period_list_struct *range = schedule;
    while (range && range->end < day) range = range->next;
    if (!range || range->start > day) return 0;
    const period_list_struct *hours = range->sub_list;
    while (hours && hours->end - b <= 3) hours = hours->next;
    if (!hours) return 0;
    return b + 6 - hours->start >= 3 ? 1 : 0;
}

river_segment *find_priority_phouse(river_segment *dam, int j) {
    if (!dam || !dam->dam || j >= dam->dam->powerhouse_count) return nullptr;
    if (dam->dam->powerhouse_priority == j) return dam;
    for (river_segment *ph = dam->dam->additional_powerhouse; ph;
         ph = ph->dam ? ph->dam->additional_powerhouse : nullptr) {
        if (ph->dam && ph->dam->powerhouse_priority == j) return ph;
    }
    return nullptr;
}

void set_powerhouse_fractions(river_segment *dam, int day) {
    if (!dam || !dam->dam || day < 0 || day >= DAYS_IN_SEASON) return;
    for (int k = 0; k < SLICES_PER_DAY; ++k) {
        const int s = day * SLICES_PER_DAY + k;
        // Flow left for the powerhouses in this slice, kcfs.
        const double c = (1.0 - dam->dam->spill[s]) * dam->dam->flow[day];
        double used = 0.0;
        bool done = false;  // the water is shared out; the rest get 0
        river_segment *ph;
        for (int j = 0; (ph = find_priority_phouse(dam, j)) != nullptr; ++j) {
            dam_part &p = *ph->dam;
            if (done || c <= 0.0 || !dam_slice_in_schedule(p.powerhouse_schedule, s)) {
                p.phouse_flow_fraction[s] = 0.0f;
                continue;
            }
            if (c - used <= p.powerhouse_capacity) {
                p.phouse_flow_fraction[s] = static_cast<float>((c - used) / c);
                done = true;
                continue;
            }
            p.phouse_flow_fraction[s] = static_cast<float>(p.powerhouse_capacity / c);
            used += p.powerhouse_capacity;
        }
        dam_part &d = *dam->dam;
        if (!d.additional_powerhouse) {
            // powerhouse_share_divisor of a dam that is its only powerhouse.
            const double H = d.phouse_flow_fraction[s];
            d.phouse_share_divisor[s] = H > 0.0 && std::fabs(H - 1.0) > FLT_EPSILON ? H : 0.0;
        } else {
            d.phouse_share_divisor[s] = powerhouse_share_divisor(dam, s);
        }
    }
}

void clear_powerhouse_fractions(river_segment *dam) {
    if (dam && dam->dam) std::fill(std::begin(dam->dam->phouse_share_divisor),
                                   std::end(dam->dam->phouse_share_divisor), 0.0);
    for (river_segment *ph = dam; ph && ph->dam; ph = ph->dam->additional_powerhouse) {
        for (float &f : ph->dam->phouse_flow_fraction) f = 0.0f;
    }
}

// Each float share is off by at most half an epsilon of its own; a sum
// further from 1 carries the rounding of the spill and flow the shares
// come from, which is large against a powerhouse's share where it takes a
// sliver of the flow (where the dam model would otherwise lose fish).
double powerhouse_share_divisor(const river_segment *dam, int slice, int spec) {
    double shares = 0.0;
    int running = 0;
    for (const river_segment *P = dam; P; P = P->dam ? P->dam->additional_powerhouse : nullptr) {
        if (!P->dam || (spec >= 0 && static_cast<size_t>(spec) >= P->dam->species_data.size()))
            continue;
        const double H = P->dam->phouse_flow_fraction[slice];
        if (H == 0.0) continue;
        ++running;
        shares += H;
    }
    // A positive sum has a powerhouse running; shares that add up to 1
    // exactly, as most do, need no more.
    if (shares == 1.0 || !(shares > 0.0)) return 0.0;
    return std::fabs(shares - 1.0) > running * FLT_EPSILON ? shares : 0.0;
}

void set_powerhouse_share_divisors(river_segment *dam) {
    if (!dam || !dam->dam) return;
    for (int s = 0; s < SLICES_IN_SEASON; ++s)
        dam->dam->phouse_share_divisor[s] = powerhouse_share_divisor(dam, s);
}

period_list_struct *make_default_phouse_schedule() {
    period_list_struct *days = new_period_struct();
    if (!days) return nullptr;
    period_list_struct *hours = new_period_struct();
    if (!hours) {
        destroy_period_struct(days);
        return nullptr;
    }
    days->start = 0;
    days->end = DAYS_IN_SEASON - 1;
    hours->start = 0;
    hours->end = 24;
    hours->prev = days;
    days->sub_list = hours;
    return days;
}

// Clearing before a new data file puts every powerhouse back on its
// start-up schedule (running at all hours). A powerhouse without any
// schedule never runs and its dam spills the whole river, so a data file
// that leaves the schedule to its default, as most do, would otherwise
// give another river when read a second time (every year of a Monte Carlo
// run, File > Open) than when read at start-up.
void remove_all_phouse_scheds() {
    for (river_segment *s = river_mouth; s; s = s->next) {
        if ((s->seg_type == DAM_SEG || s->seg_type == POWERHOUSE_SEG) && s->dam) {
            destroy_period_struct(s->dam->powerhouse_schedule);
            s->dam->powerhouse_schedule = make_default_phouse_schedule();
        }
    }
}

// Sunrise and sunset in solar hours. The declination follows the day of
// the season; the arc sine's argument is held in [-1, 1] so that inside
// the polar circles the sun stays up all day (0, 24) or down (12, 12).
void get_sun(int day, double latitude, float *sunrise, float *sunset) {
    const double r = M_PI / 180.0;
    const double decl = -23.5 * r * std::cos((360.0 / 365.0) * r * (day + 10));
    double x = std::tan(latitude * r) * std::tan(decl);
    if (x > 1.0) x = 1.0;
    if (x < -1.0) x = -1.0;
    const double a = std::asin(x);
    const double h = (2.0 * a / r + 180.0) * (24.0 / 360.0) * 0.5;
    if (sunrise) *sunrise = static_cast<float>(12.0 - h);
    if (sunset) *sunset = static_cast<float>(12.0 + h);
}

float daylight_proportion(int k, float sunrise, float sunset) {
    const float e = 6.0f * k;
    if (sunrise >= e + 6.0f || sunset <= e) return 0.0f;
    float f = sunrise > e ? 6.0f - (sunrise - e) : 6.0f;
    if (sunset < e + 6.0f) f -= e + 6.0f - sunset;
    return f / 6.0f;
}

void compute_daylight_proportions(river_segment *dam) {
    if (!dam || !dam->dam) return;
    const double latitude = dam->last_point ? dam->last_point->lat : 0.0;
    for (int day = 0; day < DAYS_IN_SEASON; ++day) {
        float sunrise, sunset;
        get_sun(day, latitude, &sunrise, &sunset);
        for (int k = 0; k < SLICES_PER_DAY; ++k)
            dam->dam->daylight[day * SLICES_PER_DAY + k] = daylight_proportion(k, sunrise, sunset);
    }
}
