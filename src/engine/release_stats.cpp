// Statistics of passage vectors in half-day steps: the days of first and
// last passage of at least one fish, the totals of each route, and the
// passage-weighted mean, median, mode and spread of the passage day.
#include "engine/release_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/heap.h"
#include "engine/log.h"
#include "engine/records.h"

namespace {

void add_if(float &sum, const std::unique_ptr<float[]> &v, int j) {
    if (v) sum += v[j];
}

const float *daily_flow(const river_segment *s) {
    if ((s->seg_type == DAM_SEG || s->seg_type == POWERHOUSE_SEG) && s->dam) return s->dam->flow;
    if (s->seg_type == REACH_SEG && s->reach) return s->reach->flow;
    return nullptr;
}

// True when all eight (thirty-two) floats from p are +0 or -0: their bits
// ORed together, the sign bits shifted out, leave nothing.
#if defined(__SSE2__)
inline __m128i load4(const float *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}
inline bool no_bits_but_signs(__m128i a) {
    a = _mm_slli_epi32(a, 1);
    return _mm_movemask_epi8(_mm_cmpeq_epi32(a, _mm_setzero_si128())) == 0xFFFF;
}
inline bool zeros8(const float *p) {
    return no_bits_but_signs(_mm_or_si128(load4(p), load4(p + 4)));
}
inline bool zeros32(const float *p) {
    const __m128i a = _mm_or_si128(_mm_or_si128(load4(p), load4(p + 4)),
                                   _mm_or_si128(load4(p + 8), load4(p + 12)));
    const __m128i b = _mm_or_si128(_mm_or_si128(load4(p + 16), load4(p + 20)),
                                   _mm_or_si128(load4(p + 24), load4(p + 28)));
    return no_bits_but_signs(_mm_or_si128(a, b));
}
#else
inline bool zeros8(const float *p) {
    uint32_t u[8];
    std::memcpy(u, p, sizeof u);
    uint32_t acc = 0;
    for (int i = 0; i < 8; ++i) acc |= u[i] << 1; // the sign bit dropped
    return acc == 0;
}
inline bool zeros32(const float *p) {
    return zeros8(p) && zeros8(p + 8) && zeros8(p + 16) && zeros8(p + 24);
}
#endif

} // namespace

// Long runs of empty steps (most of a season) go thirty-two steps at a
// time, the rest eight at a time, then step by step.
int first_nonzero(const float *v, int n) {
    int i = 0;
    while (i + 32 <= n && zeros32(v + i)) i += 32;
    while (i + 8 <= n && zeros8(v + i)) i += 8;
    while (i < n && v[i] == 0.0f) ++i;
    return i;
}

int last_nonzero(const float *v, int n) {
    int end = n;
    while (end >= 32 && zeros32(v + end - 32)) end -= 32;
    while (end >= 8 && zeros8(v + end - 8)) end -= 8;
    while (end > 0 && v[end - 1] == 0.0f) --end;
    return end - 1;
}

void compute_stats(rls_seg_data *R, river_segment *S, int A, int F) {
    if (!R) return;
    rls_stats &st = R->stats;
    if (st.computed == 1) return;
    st = rls_stats{};
    const float *p = R->passage;
    if (!p) return;
    const int f = first_nonzero(p, STEPS_IN_SEASON);
    if (f == STEPS_IN_SEASON) return;

    const uint32_t flags = S ? S->output_flags : 0;
    const int type = S ? S->seg_type : 0;
    int first_step = -1, last_step = -1, mode_step = 0, last_nz = f;
    float largest = 0.0f;
    // Without route totals to sum, the steps after the last passage add
    // nothing.
    const bool route_sums = ((type == DAM_SEG || type == POWERHOUSE_SEG) &&
                             (flags & (OUTPUT_TRANSPORT | OUTPUT_ROUTING))) ||
                            (type == REACH_SEG && (flags & OUTPUT_PASSAGE)) ||
                            (flags & OUTPUT_ROUTING);
    int end = STEPS_IN_SEASON;
    if (!route_sums) end = std::max(f + 1, last_nonzero(p, STEPS_IN_SEASON) + 1);
    float total = st.total; // summed here: p may alias the record
    for (int j = f; j < end; ++j) {
        if (route_sums) {
            if ((type == DAM_SEG || type == POWERHOUSE_SEG) &&
                (flags & (OUTPUT_TRANSPORT | OUTPUT_ROUTING))) {
                add_if(st.transport_out, R->transport_exit, j);
                add_if(st.transport_in, R->collected, j);
            }
            if (type == REACH_SEG && (flags & OUTPUT_PASSAGE)) add_if(st.total_in, R->entering, j);
            if (flags & OUTPUT_ROUTING) {
                add_if(st.total_in, R->entering, j);
                add_if(st.turbine_in, R->turbine_entry, j);
                add_if(st.bypass_in, R->bypass_entry, j);
                add_if(st.spillway_in, R->spillway_entry, j);
                add_if(st.bypass_out, R->bypass_exit, j);
                add_if(st.turbine_out, R->turbine_exit, j);
                add_if(st.spillway_out, R->spillway_exit, j);
            }
        }
        const float pj = p[j];
        if (pj != 0.0f) {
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
    const int last_day = static_cast<int>(st.mean);
    float sum = 0.0f;
    for (int d = F; d <= last_day; ++d)
        if (d >= 0 && d < DAYS_IN_SEASON) sum += flow[d];
    const int days = last_day - F + 1;
    st.avg_flow = days > 0 ? sum / days : 0.0f;
    st.computed = 1;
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
            rls_seg_data *d = (game >= 0 && static_cast<size_t>(game) < e->game_data.size())
                                  ? e->game_data[game].get()
                                  : nullptr;
            if (!d || !d->passage) {
                log_msg(L_ERROR, "Unable to find data for release %s seg %s game %d; aborting!!\n",
                        r->site ? r->site->name.c_str() : "", e->seg ? e->seg->seg_name.c_str() : "",
                        game);
                break;
            }
            // A pruned game whose statistics nobody keeps needs none.
            if (!prune || e->keep_stats)
                compute_stats(d, e->seg, r->start_date, static_cast<int>(r->stats.mean));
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
                heap_free(d->passage);
                d->passage = nullptr;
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
