// Spill at dams: the planned spill fraction of each six-hour slice from a
// dam's fish spill hours and planned spill periods, the final spill
// fraction of each slice from the plan, the spill capacity (kcfs) and what
// the powerhouses can take, and the spill passage equation for fish.
#include "engine/spill.h"

#include <algorithm>
#include <cmath>

#include "engine/equation.h"
#include "engine/log.h"
#include "engine/period_list.h"
#include "engine/powerhouse.h"
#include "engine/random.h"
#include "engine/records.h"

void set_planned_spill() {
    for (river_segment *dam : dams) set_dam_planned_spill(dam);
}

void set_dam_planned_spill(river_segment *seg) {
    dam_part *dam = seg->dam.get();
    std::fill(dam->planned_spill_fraction, dam->planned_spill_fraction + SLICES_IN_SEASON, 0.0f);
    if (!dam->planned_spill) return;
    if (!dam->fish_spill) {
        log_msg(L_WARNING, "no fish spill hours for plan spill at %s: no planned spill taken\n",
                seg->seg_name.c_str());
        return;
    }
    for (period_list_struct *p = dam->planned_spill; p; p = p->next) {
        if (p->value > 1.0f) {
            log_msg(L_WARNING, "excessive plan spill at %s: %g taken as 1.0\n", seg->seg_name.c_str(),
                    static_cast<double>(p->value));
            p->value = 1.0f;
        }
        // Days come from input files: only those inside the season count.
        const int first = std::max(p->start, 0);
        const int last = std::min(p->end, DAYS_IN_SEASON - 1);
        for (int d = first; d <= last; ++d)
            for (int s = SLICES_PER_DAY * d; s < SLICES_PER_DAY * (d + 1); ++s)
                if (dam_slice_in_schedule(dam->fish_spill, s))
                    dam->planned_spill_fraction[s] = p->value;
    }
}

void set_final_spill(river_segment *seg, int day) {
    dam_part *dam = seg->dam.get();
    const float q = dam->flow[day];
    if (q <= 0.0f) return;
    for (int s = SLICES_PER_DAY * day; s < SLICES_PER_DAY * (day + 1); ++s) {
        // Water the powerhouses cannot take in this slice: flow above each
        // running powerhouse's capacity up to its threshold is forced to
        // spill; what is left goes on to the next powerhouse.
        float rest = q;
        float forced = 0.0f;
        for (int j = 0;; ++j) {
            river_segment *ph = find_priority_phouse(seg, j);
            if (!ph) break;
            const dam_part *p = ph->dam.get();
            if (!dam_slice_in_schedule(p->powerhouse_schedule, s)) continue;
            const float x = rest - p->powerhouse_capacity;
            if (x <= 0.0f) {
                rest = 0.0f;
            } else if (x <= p->powerhouse_threshold) {
                forced += x;
                rest = 0.0f;
            } else {
                forced += p->powerhouse_threshold;
                rest = x - p->powerhouse_threshold;
            }
        }
        const float needed = forced + rest;
        const float planned = std::min(dam->planned_spill_fraction[s] * q, dam->spill_cap);
        // Spill needed to pass the flow is not limited by the spill cap.
        dam->spill[s] = std::max(planned, needed) / q;
    }
}

spill_terms spill_terms_of(const dam_part *dam, int spec, int day, int slice) {
    spill_terms t;
    const double x = static_cast<double>(dam->spill[SLICES_PER_DAY * day + slice]) * 100.0;
    t.x = x;
    if (x == 0.0) return t;
    const equation &eqn = dam->species_data[spec].spill_equation;
    const double a = eqn.param[0].value;
    const double b = eqn.param[1].value;
    const double v = eqn.param[2].value;
    const double w = eqn.param[3].value;
    t.id = eqn.id;
    t.fixed = (current->runtime_settings & RT_SUPPRESS_VARIANCE) != 0;
    t.v_positive = v > 0.0;
    t.sqrt_v = t.v_positive ? std::sqrt(v) : 0.0;
    t.w_positive = w > 0.0;
    t.sqrt_w = t.w_positive ? std::sqrt(w) : 0.0;
    t.a = a;
    t.b = b;
    // The sums below are the left operands of the full equations in
    // spill_prob_of, grouped as the full expressions group them.
    switch (eqn.id) {
    case 0:
    case 1:
    case 2:
    case 3: t.base = a + b * x; break;
    case 4: t.base = a * x; break;
    case 5:
    case 6:
    case 7: t.base = b * std::exp(a * x); break;
    case 9:
    case 11: t.base = b * std::pow(x, a); break;
    case 10: t.base = b * std::pow(x / 100.0, a); break;
    case 16: t.base = a + b * std::log(x); break;
    case 35: t.base = a * x + b * x * x + v * x * x * x; break;
    case 36: t.base = a * x / 100.0 + b * x * x / 1e4 + v * x * x * x / 1e6; break;
    default: break;
    }
    return t;
}

// One call draws and evaluates at once; the dam model's shared routes use
// the split form (spill_terms_of, spill_prob_of), which the tests hold to
// the same bits and draws as this one.
double spill_prob(const dam_part *dam, int spec, int day, int slice) {
    const double x = static_cast<double>(dam->spill[SLICES_PER_DAY * day + slice]) * 100.0;
    if (x == 0.0) return 0.0;
    const equation &eqn = dam->species_data[spec].spill_equation;
    const double a = eqn.param[0].value;
    const double b = eqn.param[1].value;
    const double v = eqn.param[2].value;
    const double w = eqn.param[3].value;
    const bool fixed = (current->runtime_settings & RT_SUPPRESS_VARIANCE) != 0;
    const double z = fixed ? 0.0 : normal_sample();
    // A variance below 0 (bad input) counts as none rather than making NaN.
    const double e = (v > 0.0) ? std::sqrt(v) * z : 0.0;

    double r;
    switch (eqn.id) {
    case 0:
    case 1: r = (a + b * x + e) / 100.0; break;
    case 2: r = (a + b * x + x * e) / 100.0; break;
    case 3: r = (a + b * x + x * x * e) / 100.0; break;
    case 4: r = b * std::exp(a * x + e) / 100.0; break;
    case 5: r = (b * std::exp(a * x) + e) / 100.0; break;
    case 6: r = (b * std::exp(a * x) + x * e) / 100.0; break;
    case 7: r = (b * std::exp(a * x) + x * x * e) / 100.0; break;
    case 8: r = b * std::pow(x, a + e) / 100.0; break;
    case 9: r = (b * std::pow(x, a) + e) / 100.0; break;
    case 10: r = (b * std::pow(x / 100.0, a) + x * e) / 100.0; break;
    case 11: r = (b * std::pow(x, a) + x * x * e) / 100.0; break;
    case 16: r = (a + b * std::log(x) + e) / 100.0; break;
    case 35:
    case 36: {
        const double z2 = fixed ? 0.0 : normal_sample();
        const double noise = (w > 0.0) ? std::sqrt(w) * z2 : 0.0;
        if (eqn.id == 35)
            r = (a * x + b * x * x + v * x * x * x + noise) / 100.0;
        else
            r = a * x / 100.0 + b * x * x / 1e4 + v * x * x * x / 1e6 + noise / 100.0;
        break;
    }
    default: r = 0.0; break;
    }
    if (r < 0.0) return 0.0;
    if (r > 1.0) return 1.0;
    return r;
}

void remove_all_spill_scheds() {
    for (river_segment *seg : dams) {
        destroy_period_struct(seg->dam->fish_spill);
        seg->dam->fish_spill = nullptr;
        destroy_period_struct(seg->dam->planned_spill);
        seg->dam->planned_spill = nullptr;
    }
}
