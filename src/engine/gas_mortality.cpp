// Gas bubble mortality per six-hour slice of a reach, and the curves of the
// gas mortality equations (ids 19, 25, 26 and 34). Gas in percent above
// saturation, depths in feet, distances in miles.
#include "engine/gas_mortality.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/equation.h"
#include "engine/gas_dist.h"
#include "engine/heap.h"
#include "engine/records.h"

namespace {

constexpr long EXP_ENTRIES = 50000; // x = 0 .. 5 by 0.0001
// Most pieces of water of the season's first slice summed over what is
// left of a reach: a walk never takes more pieces than the season has
// slices, whatever the reach's length and its first velocity.
constexpr int MAX_TAIL_PIECES = SLICES_IN_SEASON;
double *exp_vec = nullptr;

// Scale that brings the triangular depth density cut at the water depth
// back to a total of 1.
double fdens_scale(double Dmode, double Dbot, double depth) {
    if (depth > Dbot) return 1.0;
    if (depth > Dmode) {
        const double full = Dbot * (Dbot - Dmode);
        return full / (full - (Dbot - depth) * (Dbot - depth));
    }
    return Dbot * Dmode / (depth * depth);
}

double p(const equation *e, int i) { return e->param[i].value; }

} // namespace

void make_exp_vec() {
    if (exp_vec) return;
    exp_vec = dvector(1, EXP_ENTRIES, "the gas mortality table of exponentials");
    for (long i = 0; i <= EXP_ENTRIES; ++i) exp_vec[i] = std::exp(-0.0001 * i);
}

void free_exp_vec() {
    if (exp_vec) free_dvector(exp_vec, 1, EXP_ENTRIES);
    exp_vec = nullptr;
}

double exp_lookup(double x) {
    if (std::isnan(x) || x > 5.0) return 0.0;
    if (x < 0.0) return 1.0;
    if (!exp_vec) make_exp_vec();
    return exp_vec[static_cast<long>(10000.0 * x)];
}

gm_depth make_depth_values(const equation *depth_equation, double d) {
    gm_depth v{};
    v.Dmode = p(depth_equation, 0);
    v.Dbot = p(depth_equation, 1);
    v.zmax = std::min(d, v.Dbot);
    if (d > 0.0) {
        const double k = fdens_scale(v.Dmode, v.Dbot, d);
        v.s1 = 2.0 * k / (v.Dbot * v.Dmode);
        v.s2 = -2.0 * k / (v.Dmode * (v.Dbot - v.Dmode));
    }
    return v;
}

double base_gas_mort(double x0, double x1, double gA, double dx, double K, const gm_coef &c) {
    if (K > 0.0) return c.mlow * gA * (exp_lookup(K * x0) - exp_lookup(K * x1)) / K;
    return c.mlow * gA * dx;
}

double high_gas_mort(double x0, double x1, double gA, double g2, double Ktheta, double K,
                     const gm_depth &dv, const gm_coef &c) {
    const double w = std::min(dv.zmax, 20.0);
    if (!(w > 0.0)) return 0.0; // no water column to hold fish
    const double xm = 0.5 * (x0 + x1);
    const double surface = gA * exp_lookup(K * xm) + g2 * exp_lookup(Ktheta * xm);
    double sum = 0.0;
    for (int l = 0; l < 10; ++l) {
        const double z = w * (2 * l + 1) / 20.0;
        const double excess = surface - 2.96 * z - c.crit;
        if (excess > 0.0) {
            const double density = z <= dv.Dmode ? dv.s1 * z : dv.s1 * z + dv.s2 * (z - dv.Dmode);
            sum += density * c.mhi * excess;
        }
    }
    return sum * (x1 - x0) * (w / 10.0);
}

double compute_gas_mort(double x0, double x1, double f, double gA, double gB, double dx,
                        const gm_reach &r, const gm_depth &dv, const gm_coef &c) {
    const double e1 = exp_lookup(r.K * x0);
    const double e2 = exp_lookup(r.Ktheta * x0);
    const double G = gA * e1 + (1.0 - f) * gB * e2;
    const double H = gA * e1 - f * gB * e2;
    const double base = base_gas_mort(x0, x1, gA, dx, r.K, c);
    if (std::max(G, H) <= c.crit) return base;
    if (std::fabs(G - H) <= 1.0)
        return base + high_gas_mort(x0, x1, gA, (1.0 - f) * gB, r.Ktheta, r.K, dv, c);
    return base + f * high_gas_mort(x0, x1, gA, (1.0 - f) * gB, r.Ktheta, r.K, dv, c) +
           (1.0 - f) * high_gas_mort(x0, x1, gA, -f * gB, r.Ktheta, r.K, dv, c);
}

int compute_gas_mort_vec(double *out, const river_segment *seg, const gas_dist *gas_in,
                         const float *gasA, const float *gasB, const equation *gas_equation,
                         const equation *depth_equation) {
    for (int i = 0; i < SLICES_IN_SEASON; ++i) out[i] = 0.0;
    if (!seg || !seg->reach || !gas_in || !gas_in->gas[0] || !gas_in->gas[1]) return -1;
    const reach_part &rp = *seg->reach;
    const double L = rp.length;
    if (!(L > 0.0)) return -1;
    const gm_coef c{p(gas_equation, 0), p(gas_equation, 1), p(gas_equation, 2)};
    const double gde = current->gas_dissp_exp;
    // Velocity (miles per half-day step) of the step that holds slice j;
    // slices before the season's start use the first step.
    auto vel_of_slice = [&](int j) { return static_cast<double>(rp.velocity[j < 0 ? 0 : j / 2]); };

    for (int i = 0; i < SLICES_IN_SEASON; ++i) {
        const int s = i / 2;
        if (rp.velocity[s] == 0.0f) continue;
        const double d = rp.width > 0.0f ? rp.reach_volume[s] / rp.width : 0.0;
        const gm_depth dv = make_depth_values(depth_equation, d);
        double f = gas_in->fraction ? gas_in->fraction[i] : 0.0;
        if (gas_in->side) f = 1.0 - f;

        // The piece [x0, x1] (miles above the lower end) of the water that
        // entered the reach at slice j.
        auto reach_at = [&](int j) {
            const double v = 2.0 * vel_of_slice(j);
            gm_reach r{L, d, 0.0, 0.0};
            r.K = d > 0.0 ? 7.0075 * std::sqrt(gde * v / (d * d * d)) / v : 0.0;
            r.Ktheta = r.K + rp.gas_theta;
            return r;
        };
        auto add = [&](int j, double x0, double x1, const gm_reach &r) {
            const double piece = compute_gas_mort(x0, x1, f, gasA[j], gasB[j], x1 - x0, r, dv, c);
            if (std::isfinite(piece)) out[i] += piece / L;
        };
        auto add_piece = [&](int j, double x0, double x1) {
            if (gas_in->gas[0][j] > 1.0f || gas_in->gas[1][j] > 1.0f) add(j, x0, x1, reach_at(j));
        };

        // Walk up the reach from its lower end, one slice of water movement
        // per piece and one slice back in time per piece, back to the
        // season's first slice: at most i pieces.
        double x0 = 0.0;
        double x1 = std::min(vel_of_slice(i) / 2.0, L);
        for (int n = 0; n < i && x0 < L; ++n) {
            if (x1 > x0) add_piece(i - n, x0, x1);
            x0 = x1;
            x1 = std::min(x0 + vel_of_slice(i - n - 1) / 2.0, L);
        }
        // The rest of the reach holds water that entered at the season's
        // first slice, all moving at the first step's velocity: pieces of
        // equal width h from x0 on, the first already in [x0, x1].
        if (!(x0 < L)) continue;
        // Still water (or a step too small to move x0): no older water
        // reaches the rest of the reach.
        if (!(x1 > x0)) continue;
        // Gas at or below saturation adds nothing to any of those pieces.
        if (!(gas_in->gas[0][0] > 1.0f || gas_in->gas[1][0] > 1.0f)) continue;
        // Every tail piece is water of slice 0: one reach record serves all.
        const gm_reach r0 = reach_at(0);
        const double h = vel_of_slice(0) / 2.0;
        if (L - x0 <= h * MAX_TAIL_PIECES) {
            for (int k = 0; k <= MAX_TAIL_PIECES && x0 < L && x1 > x0; ++k) {
                add(0, x0, x1, r0);
                x0 = x1;
                x1 = std::min(x0 + h, L);
            }
        } else {
            // Water so slow that it would take more pieces than the season
            // has slices: the rest is summed in that many equal pieces.
            const double w = (L - x0) / MAX_TAIL_PIECES;
            for (int k = 0; k < MAX_TAIL_PIECES; ++k)
                add(0, x0 + k * w, k + 1 == MAX_TAIL_PIECES ? L : x0 + (k + 1) * w, r0);
        }
    }
    // A mortality rate is never below 0: coefficients outside the gas
    // mortality equation's range would otherwise make fish out of gas. A
    // rate that is not a finite number is found here, where it is made,
    // and not by every reach that reads the vector.
    int first_nonfinite = -1;
    for (int i = 0; i < SLICES_IN_SEASON; ++i) {
        if (out[i] < 0.0) out[i] = 0.0;
        if (!std::isfinite(out[i]) && first_nonfinite < 0) first_nonfinite = i;
    }
    return first_nonfinite;
}

double compute_gmort1(double x, const equation *e) {
    const double mlow = p(e, 0), mhi = p(e, 1), crit = p(e, 2), mcr = p(e, 3);
    const double len = p(e, 4), vel = p(e, 5), dpth = p(e, 6);
    const double ee = std::sqrt(current->gas_dissp_exp * 0.0001 * vel / (dpth * dpth * dpth));
    const double D = 700.75 * ee * len / vel;
    double b = mlow * x * (1.0 - std::exp(-D)) / D;
    if (x > crit) {
        const double E = x / crit;
        b += mhi * crit * crit / (D * mcr * dpth) * 0.25 * (E * E - 4.0 * E + 3.0 + 2.0 * std::log(E));
    }
    return b;
}

double futhork(double a, double c) {
    const double ap = a + 1.0, cp = c + 1.0;
    return ((ap / 3.0 - 1.5 * cp) * ap + 3.0 * cp * cp) * ap - cp * cp * cp * std::log(ap);
}

double compute_gmort2(double x, const equation *e, const species *spec) {
    const double mlow = p(e, 0), mhi = p(e, 1), crit = p(e, 2), mcr = p(e, 3);
    const double len = p(e, 4), vel = p(e, 5);
    const equation *fd = &spec->fish_depth_eqn;
    const double depth = p(fd, 2);
    const double ee = std::sqrt(current->gas_dissp_exp * 0.0001 * vel / (depth * depth * depth));
    const double D = 700.75 * ee * len / vel;
    double b = mlow * x * (1.0 - std::exp(-D)) / D;
    if (x > crit) {
        const double N = p(fd, 0) * mcr / crit;
        const double I = p(fd, 1) * mcr / crit;
        const double J = depth * mcr / crit;
        const double K = x / crit;
        const double L = std::min({I, J, K - 1.0});
        const double k = fdens_scale(N, I, J);
        const double S = 2.0 * k / (I * N);
        const double R = -2.0 * k / (N * (I - N));
        double U = (futhork(L, 0) - futhork(0, 0)) * S / 6.0;
        if (L > N) U += (futhork(L, N) - futhork(N, N)) * R / 6.0;
        if (L < K - 1.0) {
            double X = S / 6.0 * L * L;
            double Y = S / 2.0 * L * L;
            if (L > N) {
                X += R / 6.0 * (L - N) * (L - N);
                Y += R / 2.0 * (L - N) * (L - N);
            }
            const double Lp = L + 1.0;
            const double lk = std::log(K / Lp);
            U += (K - Lp) * Y - lk * Lp * Y + lk * X;
        }
        b += U * mhi * x / D;
    }
    return b;
}

float compute_gmort_eqn(double x, const equation *e, const species *spec) {
    double b = 0.0;
    switch (e->id) {
    case 19: {
        const double mlow = p(e, 0), mhi = p(e, 1), crit = p(e, 2);
        b = x <= crit ? mlow * x : mlow * x + mhi * (x - crit);
        break;
    }
    case 25:
        b = compute_gmort1(x, e);
        break;
    case 26:
        if (spec) b = compute_gmort2(x, e, spec);
        break;
    case 34: {
        if (!spec) break;
        const equation *fd = &spec->fish_depth_eqn;
        const double L = p(e, 6), vel = p(e, 7), theta = p(e, 5);
        const double d = p(fd, 2);
        const double TDG2 = p(e, 3), SplFr = p(e, 4);
        gm_reach r{L, d, 0.0, 0.0};
        r.K = 700.75 * std::sqrt(current->gas_dissp_exp * 0.0001 * vel / (d * d * d)) / vel;
        r.Ktheta = r.K + theta / vel;
        const gm_depth dv = make_depth_values(fd, d);
        const gm_coef c{p(e, 0), p(e, 1), p(e, 2)};
        b = compute_gas_mort(0.0, L, SplFr, SplFr * x + (1.0 - SplFr) * TDG2, x - TDG2, L, r, dv,
                             c) / L;
        break;
    }
    default:
        break;
    }
    return static_cast<float>(100.0 * (1.0 - std::exp(-b)));
}

// ---------------------------------------------------------------------------
// Reuse of gas mortality vectors.

struct gas_mort_cache {
    // Reach inputs of the cached vectors, as they were.
    bool valid = false;
    float length = 0.0f, width = 0.0f, theta = 0.0f, dissp_exp = 0.0f;
    int32_t side = 0;
    bool has_fraction = false;
    std::vector<float> velocity, volume, gas0, gas1, fraction, gasA, gasB;
    struct entry {
        float gas_params[3];
        float depth_params[2];
        std::vector<double> out;
        int first_nonfinite; // as compute_gas_mort_vec returned it
    };
    std::vector<entry> entries;
};

namespace {

std::unordered_map<const river_segment *, std::unique_ptr<gas_mort_cache>> gas_mort_caches;

// At most this many equation pairs per reach; more starts the list afresh.
constexpr size_t MAX_CACHED_EQUATIONS = 16;

// True when `held` holds exactly the n values at `now`; else takes them.
bool same_or_take(std::vector<float> &held, const float *now, size_t n) {
    if (held.size() == n && std::memcmp(held.data(), now, n * sizeof(float)) == 0) return true;
    held.assign(now, now + n);
    return false;
}

bool same_bits(const void *a, const void *b, size_t n) { return std::memcmp(a, b, n) == 0; }

} // namespace

gas_mort_cache *gas_mort_cache_for(const river_segment *seg, const gas_dist *gas_in,
                                   const float *gasA, const float *gasB) {
    if (!seg || !seg->reach || !gas_in || !gas_in->gas[0] || !gas_in->gas[1]) return nullptr;
    std::unique_ptr<gas_mort_cache> &slot = gas_mort_caches[seg];
    if (!slot) slot = std::make_unique<gas_mort_cache>();
    gas_mort_cache &c = *slot;
    const reach_part &rp = *seg->reach;
    bool same = c.valid;
    // Every comparison runs, so the held inputs are all current afterwards.
    same &= same_bits(&c.length, &rp.length, sizeof(float));
    same &= same_bits(&c.width, &rp.width, sizeof(float));
    same &= same_bits(&c.theta, &rp.gas_theta, sizeof(float));
    same &= same_bits(&c.dissp_exp, &current->gas_dissp_exp, sizeof(float));
    same &= c.side == gas_in->side;
    same &= c.has_fraction == (gas_in->fraction != nullptr);
    c.length = rp.length;
    c.width = rp.width;
    c.theta = rp.gas_theta;
    c.dissp_exp = current->gas_dissp_exp;
    c.side = gas_in->side;
    c.has_fraction = gas_in->fraction != nullptr;
    same &= same_or_take(c.velocity, rp.velocity, STEPS_IN_SEASON);
    same &= same_or_take(c.volume, rp.reach_volume, STEPS_IN_SEASON);
    same &= same_or_take(c.gas0, gas_in->gas[0], SLICES_IN_SEASON);
    same &= same_or_take(c.gas1, gas_in->gas[1], SLICES_IN_SEASON);
    if (gas_in->fraction)
        same &= same_or_take(c.fraction, gas_in->fraction, SLICES_IN_SEASON);
    same &= same_or_take(c.gasA, gasA, SLICES_IN_SEASON);
    same &= same_or_take(c.gasB, gasB, SLICES_IN_SEASON);
    if (!same || c.entries.size() > MAX_CACHED_EQUATIONS) c.entries.clear();
    c.valid = true;
    return &c;
}

const double *gas_mort_cached(gas_mort_cache *c, const river_segment *seg, const gas_dist *gas_in,
                              const float *gasA, const float *gasB, const equation *gas_equation,
                              const equation *depth_equation, int *first_nonfinite) {
    if (!c) return nullptr;
    float g[3], d[2];
    for (int i = 0; i < 3; ++i) g[i] = gas_equation->param[i].value;
    for (int i = 0; i < 2; ++i) d[i] = depth_equation->param[i].value;
    for (gas_mort_cache::entry &e : c->entries)
        if (same_bits(e.gas_params, g, sizeof g) && same_bits(e.depth_params, d, sizeof d)) {
            if (first_nonfinite) *first_nonfinite = e.first_nonfinite;
            return e.out.data();
        }
    gas_mort_cache::entry e;
    std::memcpy(e.gas_params, g, sizeof g);
    std::memcpy(e.depth_params, d, sizeof d);
    e.out.assign(SLICES_IN_SEASON, 0.0);
    e.first_nonfinite =
        compute_gas_mort_vec(e.out.data(), seg, gas_in, gasA, gasB, gas_equation, depth_equation);
    if (first_nonfinite) *first_nonfinite = e.first_nonfinite;
    c->entries.push_back(std::move(e));
    return c->entries.back().out.data();
}

void clear_gas_mort_caches() { gas_mort_caches.clear(); }
