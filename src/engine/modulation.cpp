// Flow modulation. For a Monte Carlo game driven by a flow archive, the
// given daily flows (kcfs) of the active segments get Ornstein-Uhlenbeck
// noise plus a weekly pattern, centred on every run of constant given flow
// and scaled so no day falls below the lowest allowed flow; an active
// segment below another also carries the change made above it. The
// unregulated headwaters get seasonal flows from a Fourier shape with
// noise.
#include "engine/modulation.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/flow.h"
#include "engine/headwater.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/records.h"

namespace {

constexpr double PI = 3.14159265358979323846;

bool variance_suppressed() { return (current->runtime_settings & RT_SUPPRESS_VARIANCE) != 0; }

double deviate() { return variance_suppressed() ? 0.0 : normal_sample(); }

float *given_flow(river_segment *s) {
    if (s->seg_type == DAM_SEG) return s->dam->flow;
    if (s->seg_type == REACH_SEG) return s->reach->flow;
    return nullptr;
}

}  // namespace

void modulate_flows(int year, river_segment *const *list1, river_segment *const *list2) {
    invalidate_water();
    mark_active_dam_list(list1, list2);
    std::vector<float> before(DAYS_IN_SEASON, 0.0f), after(DAYS_IN_SEASON, 0.0f);
    before[0] = after[0] = -1.0f;
    modulate_all_dams(year, river_mouth, before.data(), after.data());
}

namespace {

// Modulates one active segment whose branches are done. before/after hold
// the given and modulated flows of the active segments met above on its
// branch (before[0] == -1: none yet); they become this segment's.
void modulate_one(int year, river_segment *s, float *before, float *after) {
    if (s->derived_flow) return;
    float *f = given_flow(s);
    if (!f) return;
    if (before[0] == -1.0f) {
        std::copy(f, f + DAYS_IN_SEASON, before);
        modulate_dam_flows(year, s, nullptr, nullptr);
    } else {
        std::vector<float> kept(f, f + DAYS_IN_SEASON);
        modulate_dam_flows(year, s, before, after);
        std::copy(kept.begin(), kept.end(), before);
    }
    std::copy(f, f + DAYS_IN_SEASON, after);
}

// A segment of the walk: its up branch shares the segment's before/after
// days; a fork branch gets days of its own, added in when it is done.
struct modulation_frame {
    river_segment *seg;
    float *before, *after;
    int stage = 0;  // 0: up branch next, 1: fork branch next, 2: the segment
    std::vector<float> fork_before{}, fork_after{};
};

}  // namespace

void modulate_all_dams(int year, river_segment *root, float *before, float *after) {
    // Every segment after the branches above it, the up branch first, as a
    // depth-first walk would take them; a stack, so a river of any length.
    std::vector<modulation_frame> stack;
    if (root) stack.push_back({root, before, after});
    while (!stack.empty()) {
        modulation_frame &top = stack.back();
        river_segment *s = top.seg;
        if (top.stage == 0) {
            top.stage = 1;
            if (s->up) stack.push_back({s->up, top.before, top.after});
            continue;
        }
        if (top.stage == 1) {
            top.stage = 2;
            if (s->fork) {
                top.fork_before.assign(DAYS_IN_SEASON, 0.0f);
                top.fork_after.assign(DAYS_IN_SEASON, 0.0f);
                top.fork_before[0] = top.fork_after[0] = -1.0f;
                float *fb = top.fork_before.data(), *fa = top.fork_after.data();
                stack.push_back({s->fork, fb, fa});
            }
            continue;
        }
        if (s->fork) {
            const std::vector<float> &fb = top.fork_before, &fa = top.fork_after;
            if (fb[0] != -1.0f) {
                if (top.before[0] == -1.0f) {
                    std::copy(fb.begin(), fb.end(), top.before);
                    std::copy(fa.begin(), fa.end(), top.after);
                } else {
                    for (int d = 0; d < DAYS_IN_SEASON; ++d) {
                        top.before[d] += fb[d];
                        top.after[d] += fa[d];
                    }
                }
            }
        }
        modulate_one(year, s, top.before, top.after);
        stack.pop_back();
    }
}

int modulate_dam_flows(int year, river_segment *s, const float *before, const float *after) {
    float *f = given_flow(s);
    if (!f) return 0;
    const bool dam = s->seg_type == DAM_SEG;
    const float lowest = dam ? std::max(s->dam->flow_min, s->dam->river_flow_min) : s->reach->flow_min;

    double r, sigma, weekly = 0.0;
    if (dam) {
        r = before ? 1.0 : s->dam->mod_ou_r;
        sigma = before ? s->dam->mod_norm_sigma : s->dam->mod_ou_sigma;
        weekly = s->dam->mod_weekly_amp;
    } else {
        r = before ? 1.0 : 0.5;
        sigma = before ? 3.0 : 12.0;
    }

    double noise[DAYS_IN_SEASON];
    orn_uhlen(noise, r, sigma);
    for (int d = 0; d < DAYS_IN_SEASON; ++d) noise[d] += weekly * weekly_shape(year, d);

    // Runs of consecutive days with the same given flow: [start, end).
    std::vector<std::pair<int, int>> runs;
    for (int d = 0; d < DAYS_IN_SEASON;) {
        int e = d + 1;
        while (e < DAYS_IN_SEASON && f[e] == f[d]) ++e;
        runs.emplace_back(d, e);
        d = e;
    }
    for (auto [a, b] : runs) {
        double mean = 0.0;
        for (int d = a; d < b; ++d) mean += noise[d];
        mean /= (b - a);
        for (int d = a; d < b; ++d) noise[d] -= mean;
    }
    if (before && after)
        for (int d = 0; d < DAYS_IN_SEASON; ++d) noise[d] += after[d] - before[d];

    for (auto [a, b] : runs) {
        const float flow = f[a];
        if (flow < 0.0f) {
            log_msg(L_ERROR, "Negative flow value in flow archive file at %s.", s->seg_name.c_str());
            return 1;
        }
        // A run without water stays dry; its noise is dropped below.
        if (flow == 0.0f) continue;
        double m = lowest;
        if (flow < lowest) {
            log_msg(L_WARNING, "Input flow value below minimum allowed at %s.", s->seg_name.c_str());
            m = 0.0;
        }
        double smallest = 0.0;
        for (int d = a; d < b; ++d) smallest = std::min(smallest, noise[d]);
        if (smallest < -(flow - m)) {
            const double scale = (flow - m) / -smallest;
            for (int d = a; d < b; ++d) noise[d] *= scale;
        }
    }
    for (int d = 0; d < DAYS_IN_SEASON; ++d)
        if (f[d] != 0.0f) f[d] = static_cast<float>(f[d] + noise[d]);
    return 0;
}

void orn_uhlen(double *result, double r, double sigma) {
    // 400 draws; the first 35 days let the series settle from 0.
    double x = 0.0;
    for (int i = 1; i <= 400; ++i) {
        x = (1.0 - r) * x + sigma * deviate();
        const int d = i - 35;
        if (d >= 0 && d < DAYS_IN_SEASON) result[d] = x;
    }
}

double weekly_shape(int year, int day) {
    const double c = day + jan0(year) + 1;
    return -(1.0 / 3.0) *
           (3.0 * std::cos(2.0 * PI * c / 7.0) + 2.0 * std::cos(4.0 * PI * c / 7.0) +
            std::cos(6.0 * PI * c / 7.0));
}

int jan0(int year) {
    const int y = (year == 0) ? 0 : year - 1900;
    if (y == 0) return 0;
    return (y + (y - 1) / 4) % 7;
}

void modulate_unreg_headwaters() {
    for (river_segment *hw = river_mouth; hw; hw = hw->next) {
        if (hw->seg_type != HEADWATER_SEG) continue;
        river_segment *s = hw->down;
        while (s && !s->fork && s->seg_type != DAM_SEG) s = s->down;
        if (s && !s->fork && !s->dam->storage_basin) continue;  // a dam without basin holds it
        compute_headwater_flows(hw->headw.get(), current->hw_flow_prop, hw->headw->flow);
    }
}

void compute_headwater_flows(const headwater_part *h, float scale, float *flow) {
    constexpr int DAYS = DAYS_IN_SEASON - 1;  // the shape covers days 0..364
    const double omega = 2.0 * PI / 365.0;

    // Noise on the shape: mean-reverting, with the high deviation in the
    // headwater's high-variance period, shifted to mean 0 over the season.
    std::vector<double> noise(DAYS);
    noise[0] = h->mod_lo_sigma * deviate();
    for (int d = 1; d < DAYS; ++d) {
        const double sigma = (d >= h->mod_start_hi_sigma && d < h->mod_end_hi_sigma)
                                 ? h->mod_hi_sigma
                                 : h->mod_lo_sigma;
        noise[d] = (1.0 - h->mod_ou_r) * noise[d - 1] + sigma * deviate();
    }
    double mean = 0.0;
    for (double v : noise) mean += v;
    mean /= DAYS;

    for (int d = 0; d < DAYS; ++d) {
        double shape = 0.0;
        for (int l = 0; l < 5; ++l)
            shape += h->mod_coeffs_a[l] * std::cos(l * d * omega) +
                     h->mod_coeffs_b[l] * std::sin(l * d * omega);
        const double q = scale * h->flow_mean * (shape + noise[d] - mean);
        flow[d] = static_cast<float>(q > 0.0 ? q : 0.0);  // a river carries no negative flow
    }
    flow[DAYS] = flow[DAYS - 1];  // the last day repeats the day before
}
