// Transport of collected fish by barge or truck from a dam to a release
// point downstream: the record's defaults, validity, attaching and
// removing it, and the delivery of one release's collected fish
// (half-day steps from the release's start day).
#include "engine/transport.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/equation.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/records.h"

int copy_trns(const translist *from, translist *to) {
    if (!to) return 0;
    if (from) {
        *to = *from;
        return 0;
    }
    translist d;
    d.start_by_date = 1;
    d.start_date = 15;
    d.start_count = 500;
    d.max_restarts = 1;
    d.restart_by_date = 0;
    d.restart_date = 100;
    d.restart_count = 500;
    d.end_date = 200;
    d.end_count = 500;
    d.num_low_days = 5;
    d.hfl_passed_perc = 0.8f;
    d.high_flow = 125.0f;
    // With fewer than two species or four dams these defaults do not
    // exist; the record then names none (a stored record always names its
    // source dam, which trns_valid checks).
    d.high_flow_species = specs.size() >= 2 ? &specs[1] : nullptr;
    d.transport_rate = 100.0f;
    d.source_seg = dams.size() >= 4 ? dams[3] : nullptr;
    d.target_seg = river_mouth;
    *to = d;
    return 0;
}

trns_fault trns_check(const translist *record) {
    if (!record || !record->source_seg) return TRNS_NO_DAM;
    bool below = false;
    for (const river_segment *s = record->source_seg->down; s && !below; s = s->down)
        below = s == record->target_seg;
    if (!below) return TRNS_NOT_BELOW;
    // A rate of 0 or less would make the delay infinite.
    if (!(record->transport_rate > 0.0f)) return TRNS_NO_RATE;
    return TRNS_OK;
}

int trns_valid(const translist *record) { return trns_check(record) == TRNS_OK ? 1 : 0; }

int add_transport(const translist *record) {
    if (!trns_valid(record)) return 0;
    river_segment *dam = record->source_seg;
    if (!dam->dam) return 0;
    if (!dam->dam->transport) {
        dam->dam->transport.reset(new (std::nothrow) translist);
        if (!dam->dam->transport) {
            log_msg(L_ERROR, "Error allocating mem for transport record\n");
            return 0;
        }
    }
    copy_trns(record, dam->dam->transport.get());
    return 1;
}

namespace {

void free_transport_vectors(rls_seg *e) {
    for (auto &d : e->game_data) {
        if (!d) continue;
        d->transported_in.reset();
        d->collected.reset();
    }
}

} // namespace

int remove_transport(river_segment *dam) {
    if (!dam || !dam->dam || !dam->dam->transport) return 0;
    const river_segment *target = dam->dam->transport->target_seg;
    for (release *rls = current ? current->releases : nullptr; rls; rls = rls->next) {
        for (rls_seg *e = rls->path; e; e = e->next)
            if (e->seg == dam || e->seg == target) free_transport_vectors(e);
    }
    dam->dam->transport.reset();
    return 0;
}

int remove_all_transport() {
    for (river_segment *s = river_mouth; s; s = s->next)
        if (s->seg_type == DAM_SEG && s->dam && s->dam->transport) remove_transport(s);
    return 0;
}

float river_distance(const river_segment *from, const river_segment *to, float start) {
    if (from == to) return 0.0f;
    float d = start;
    for (const river_segment *s = from ? from->down : nullptr; s && s != to; s = s->down)
        if (s->seg_type == REACH_SEG && s->reach) d += s->reach->length;
    return d;
}

int transport_delay(float miles, float rate, int limit) {
    // The quotient is formed in float, as the delay always was, and bounded
    // before it becomes an int: a tiny rate or a long way gives a quotient
    // far beyond any int.
    const double steps = 2.0f * miles / rate;
    if (!(steps < static_cast<double>(limit))) return limit; // also NaN
    if (!(steps > 0.0)) return 0;
    return static_cast<int>(steps);
}

float compute_trans_mort(float tt, const equation *eqn, float mean) {
    const float tt1 = eqn->param[0].value;
    const float tt2 = eqn->param[2].value;
    const float m1 = std::clamp(eqn->param[1].value + mean, 0.0f, 1.0f);
    const float m2 = std::clamp(eqn->param[3].value + mean, 0.0f, 1.0f);
    if (tt <= tt1) return m1;
    if (tt > tt2) return m2;
    return m1 + (tt - tt1) * (m2 - m1) / (tt2 - tt1);
}

int transport_fish(release *rls, rls_seg *e, const translist *T, int game) {
    if (!rls || !e || !T || game < 0) return -1;
    rls_seg *target = e;
    while (target && target->seg != T->target_seg) target = target->next;
    if (!target) {
        log_msg(L_ERROR, "unable to find transport target seg!\n");
        return -1;
    }
    if (static_cast<size_t>(game) >= e->game_data.size() || !e->game_data[game] ||
        static_cast<size_t>(game) >= target->game_data.size() || !target->game_data[game])
        return -1;
    rls_seg_data &at_dam = *e->game_data[game];
    rls_seg_data &at_target = *target->game_data[game];
    if (!at_target.transported_in) {
        at_target.transported_in.reset(new (std::nothrow) float[STEPS_IN_SEASON]());
        if (!at_target.transported_in) {
            log_msg(L_ERROR, "Error allocating mem in transport\n");
            return -1;
        }
    }
    const int spec = species_index(rls->species);
    const river_segment *src = T->source_seg;
    if (spec < 0 || !src || !src->dam || spec >= static_cast<int>(src->dam->species_data.size()))
        return -1;
    const dam_species &ds = src->dam->species_data[spec];

    const float m = compute_trans_mort(current->water_travel_time, &ds.trans_mort_equation,
                                       ds.transport_mort_mean);
    const float lo = std::max(0.0f, m - (ds.transport_mort_mean - ds.transport_mort_low));
    const float hi = std::min(1.0f, m + (ds.transport_mort_high - ds.transport_mort_mean));
    float M = m;
    if (lo != hi && !(current->runtime_settings & RT_SUPPRESS_VARIANCE))
        M = static_cast<float>(broken_stick_sample(m, lo, hi));
    M = std::clamp(M, 0.0f, 1.0f); // a mortality is a share of the fish

    // The release point reads its input only up to the season's last step,
    // counted from the release's start day.
    const int last = std::min(STEPS_IN_SEASON, 2 * (DAYS_IN_SEASON - rls->start_date));
    if (!at_dam.collected) return 0;
    const int delay = transport_delay(river_distance(src, T->target_seg, 0.0f), T->transport_rate,
                                      std::max(last, 0));
    const bool keep_exit = (src->output_flags & (OUTPUT_ROUTING | OUTPUT_TRANSPORT)) &&
                           at_dam.transport_exit;
    for (int k = 0; k < STEPS_IN_SEASON; ++k) {
        const float n = at_dam.collected[k] * (1.0f - M);
        if (k + delay >= last) {
            at_target.censored += n;
        } else {
            at_target.transported_in[k + delay] += n;
            if (keep_exit) at_dam.transport_exit[k] = n;
        }
    }
    return 0;
}
