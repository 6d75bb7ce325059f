// Statistics of passage vectors in half-day steps: the days of first and
// last passage of at least one fish, the totals of each route, and the
// passage-weighted mean, median, mode and spread of the passage day.
#include "engine/release_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/heap.h"
#include "engine/log.h"
#include "engine/records.h"
#include "engine/zero_blocks.h"

namespace {

// The day a statistic names, for the windows that start or end there: a
// passage that overflowed to infinity or NaN names no day (-1), so such a
// window covers nothing instead of a day no int can hold.
int day_of(float v) { return std::isfinite(v) && std::fabs(v) < 1.0e6f ? static_cast<int>(v) : -1; }

// The fish of a route vector (0 when it is absent), summed in step order
// over every step that holds any: the steps outside [first, last] are +0
// or -0, which add nothing to a sum starting at +0.
float route_total(const std::unique_ptr<float[]> &v) {
    if (!v) return 0.0f;
    const float *p = v.get();
    const int first = zero_blocks::first_not_zero<true>(p, STEPS_IN_SEASON);
    if (first == STEPS_IN_SEASON) return 0.0f;
    const int last = zero_blocks::last_not_zero<true>(p, STEPS_IN_SEASON);
    float sum = 0.0f;
    for (int j = first; j <= last; ++j) sum += p[j];
    return sum;
}

const float *daily_flow(const river_segment *s) {
    if ((s->seg_type == DAM_SEG || s->seg_type == POWERHOUSE_SEG) && s->dam) return s->dam->flow;
    if (s->seg_type == REACH_SEG && s->reach) return s->reach->flow;
    return nullptr;
}

// The first and last step of v[0..n) whose bits are not all 0 (-0 is
// counted); n and -1 when there is none.
int first_set(const float *v, int n) { return zero_blocks::first_not_zero<false>(v, n); }
int last_set(const float *v, int n) { return zero_blocks::last_not_zero<false>(v, n); }

// The steps [first, last] of a passage vector that hold bits other than
// +0 (first > last when none does), once scanned.
struct step_range {
    bool scanned = false;
    int first = 0;
    int last = STEPS_IN_SEASON - 1;
};

// compute_stats; when it scans the vector, `used` (if given) receives the
// steps holding anything but +0. The steps outside those are +0 and add
// nothing to any sum (a float sum starting at +0 stays as it is when +0
// or -0 is added), so the pass over the passage steps skips them.
void compute_stats_of(rls_seg_data *R, river_segment *S, int A, int F, step_range *used) {
    if (!R) return;
    rls_stats &st = R->stats;
    if (st.computed == 1) return;
    st = rls_stats{};
    const float *p = R->passage;
    if (!p) return;
    const int set_first = first_set(p, STEPS_IN_SEASON);
    const int set_last = set_first == STEPS_IN_SEASON ? -1 : last_set(p, STEPS_IN_SEASON);
    if (used) {
        used->scanned = true;
        used->first = set_first;
        used->last = set_last;
    }

    int f = -1, first_step = -1, last_step = -1, mode_step = 0, last_nz = -1;
    float largest = 0.0f;
    float total = st.total; // summed here: p may alias the record
    for (int j = set_first; j <= set_last; ++j) {
        const float pj = p[j];
        if (pj != 0.0f) {
            if (f < 0) f = j;
            total += pj;
            if (pj >= 1.0f) {
                if (first_step < 0) first_step = j;
                last_step = j;
            }
            if (pj > largest) {
                largest = pj;
                mode_step = j;
            }
            last_nz = j;
        }
    }
    if (f < 0) return; // no fish at any step

    // Route totals: each vector whole, once (a reach recording both its
    // passage and its routes counts the fish entering it once).
    const uint32_t flags = S ? S->output_flags : 0;
    const int type = S ? S->seg_type : 0;
    const bool routing = (flags & OUTPUT_ROUTING) != 0;
    if ((type == DAM_SEG || type == POWERHOUSE_SEG) && (flags & (OUTPUT_TRANSPORT | OUTPUT_ROUTING))) {
        st.transport_out = route_total(R->transport_exit);
        st.transport_in = route_total(R->collected);
    }
    if (routing || (type == REACH_SEG && (flags & OUTPUT_PASSAGE)))
        st.total_in = route_total(R->entering);
    if (routing) {
        st.turbine_in = route_total(R->turbine_entry);
        st.bypass_in = route_total(R->bypass_entry);
        st.spillway_in = route_total(R->spillway_entry);
        st.bypass_out = route_total(R->bypass_exit);
        st.turbine_out = route_total(R->turbine_exit);
        st.spillway_out = route_total(R->spillway_exit);
    }

    st.total = total;
    if (total == 0.0f) return;

    float m = 0.0f, q = 0.0f, median = 0.0f, c = 0.0f;
    const float half = total / 2.0f;
    for (int j = f; j <= last_nz; ++j) {
        const float w = p[j] / total;
        m += j * w;
        q += static_cast<float>(j * j) * w;
        if (median == 0.0f) {
            if (c + p[j] > half) median = j + (half - c) / p[j];
            c += p[j];
        }
    }
    median -= 0.5f;
    const double var = static_cast<double>(q) - static_cast<double>(m) * m;
    const float sd = static_cast<float>(std::sqrt(var > 0.0 ? var : 0.0));

    st.first_day = first_step < 0 ? A : A + first_step / 2;
    st.last_day = last_step < 0 ? A : A + last_step / 2;
    st.mean = A + 0.5f * m;
    st.median = A + 0.5f * median;
    st.mode = A + 0.5f * mode_step;
    st.std_dev = 0.5f * sd;

    const river_segment *ind = current ? current->flow_indicator_segment : nullptr;
    if (!ind) {
        st.computed = 1;
        return;
    }
    const float *flow = daily_flow(ind);
    if (!flow) {
        log_msg(L_ERROR, "bad flow indicator seg %s\n", ind->seg_name.c_str());
        return;
    }
    // Mean daily flow from the flow start day to the mean day. A window
    // that is empty or reaches outside the season leaves the mean 0 for
    // the days it cannot cover.
    const int last_day = day_of(st.mean);
    float sum = 0.0f;
    for (int d = F; d <= last_day; ++d)
        if (d >= 0 && d < DAYS_IN_SEASON) sum += flow[d];
    const int days = last_day - F + 1;
    st.avg_flow = days > 0 ? sum / days : 0.0f;
    st.computed = 1;
}

} // namespace

int first_nonzero(const float *v, int n) { return zero_blocks::first_not_zero<true>(v, n); }
int last_nonzero(const float *v, int n) { return zero_blocks::last_not_zero<true>(v, n); }

void compute_stats(rls_seg_data *R, river_segment *S, int A, int F) {
    compute_stats_of(R, S, A, F, nullptr);
}

void init_release_stats() {
    if (!current) return;
    for (release *r = current->releases; r; r = r->next) {
        rls_seg_data scratch;
        scratch.passage = r->number;
        compute_stats(&scratch, r->site ? r->site->seg : nullptr, r->start_date, 0);
        r->stats = scratch.stats;
        scratch.passage = nullptr; // not a heap block
    }
}

int calculate_stats_and_prune_tree(int game, int prune) {
    if (!current) return game;
    for (release *r = current->releases; r; r = r->next) {
        for (rls_seg *e = r->path; e; e = e->next) {
            rls_seg_data *d = game_record(e, game);
            if (!d || !d->passage) {
                log_msg(L_ERROR, "Unable to find data for release %s seg %s game %d; aborting!!\n",
                        r->site ? r->site->name.c_str() : "", e->seg ? e->seg->seg_name.c_str() : "",
                        game);
                break;
            }
            // A pruned game whose statistics nobody keeps needs none.
            step_range used;
            if (!prune || e->keep_stats)
                compute_stats_of(d, e->seg, r->start_date, day_of(r->stats.mean),
                                 prune ? &used : nullptr);
            if (prune) {
                // Only the statistics stay with the game; the emptied
                // record serves the next game.
                const size_t g = static_cast<size_t>(game);
                if (e->keep_stats) {
                    if (e->kept_stats.size() <= g) {
                        rls_stats none;
                        none.computed = STATS_NOT_KEPT;
                        e->kept_stats.resize(g + 1, none);
                    }
                    e->kept_stats[g] = d->stats;
                }
                // The record keeps its passage block. The steps the
                // statistics just found holding anything are cleared now,
                // while they are still in the cache; a vector not scanned
                // is cleared whole by the next game.
                if (used.scanned) {
                    if (used.first <= used.last)
                        std::memset(d->passage + used.first, 0,
                                    sizeof(float) *
                                        static_cast<size_t>(used.last - used.first + 1));
                    d->passage_dirty_first = 0;
                    d->passage_dirty_last = -1;
                }
                d->collected.reset();
                d->transported_in.reset();
                d->entering.reset();
                d->turbine_entry.reset();
                d->bypass_entry.reset();
                d->spillway_entry.reset();
                d->bypass_exit.reset();
                d->turbine_exit.reset();
                d->spillway_exit.reset();
                d->transport_exit.reset();
                d->censored = 0.0f;
                d->stats = rls_stats{};
                e->spare = std::move(e->game_data[g]);
            }
        }
    }
    return game;
}
