// Total dissolved gas per six-hour slice on the river's two lateral sides:
// the stilling-basin model and the simpler spill equations that give the
// supersaturation below a dam, entrainment and lateral mixing below it,
// dissipation along a reach, and mixing where two branches meet.
#include "engine/gas.h"

#include <cmath>

#ifdef __SSE2__
#include <xmmintrin.h>
#endif

#include "engine/equation.h"
#include "engine/log.h"
#include "engine/records.h"
#include "engine/run_state.h"

namespace {

// Acceleration of gravity, ft/s^2, as the basin model uses it.
constexpr double GRAVITY = 32.0;

bool stop_requested() { return run_mode.stop.load() != 0; }

// Gas of the record's own side and of the other side at slice i.
float own_side(const gas_dist *r, int i) { return r->gas[r->side ? 1 : 0][i]; }
float other_side(const gas_dist *r, int i) { return r->gas[r->side ? 0 : 1][i]; }

double param(const equation *eqn, int k) { return eqn->param[k].value; }

// Faults of the stilling-basin model met while a dam's season is computed:
// counted there and said once with their count when the dam is done,
// rather than once per slice. Null outside compute_dam_gas, where each
// fault is said as it is met. One per thread: the desktop program draws
// equation curves while a run computes its water.
struct basin_faults {
    int negative_head = 0;
    int bad_equation = 0;
};
thread_local basin_faults *counting_faults = nullptr;

// Says a fault of a dam's season once: the message alone for one slice,
// else with the dam's name and the number of slices.
void say_fault_count(const char *text, const char *dam_name, int slices) {
    if (slices == 1)
        log_msg(L_ERROR, "%s\n", text);
    else if (slices > 1)
        log_msg(L_ERROR, "%s at %s: %d slices of the season\n", text, dam_name, slices);
}

}  // namespace

gas_dist *get_gas_dist(river_segment *seg) {
    switch (seg->seg_type) {
    case DAM_SEG: return seg->dam->gas_out.get();
    case REACH_SEG: return seg->reach->gas_out.get();
    case HEADWATER_SEG: return seg->headw->gas_out.get();
    default:
        log_msg(L_FATAL, "cannot get gas distribution for seg %s\n", seg->seg_name.c_str());
        return nullptr;
    }
}

float compute_n_conc(double s, double t, double fb_depth, double tr_depth, double c_in,
                     double pergate, double ngates, double gate_width, double basin_length,
                     double sgr, const equation *eqn) {
    const double cs = gas_saturation(t);
    const double p_in = 100.0 * c_in / cs;  // percent of saturation

    double n_open = (s < pergate) ? 1.0 : s / pergate;
    if (n_open > ngates) n_open = ngates;
    const double w = n_open * gate_width;  // open spillway width, ft
    const double q = 1000.0 * s;           // spill, cfs

    const double head = fb_depth - tr_depth;
    if (head < 0.0) {
        if (counting_faults)
            ++counting_faults->negative_head;
        else
            log_msg(L_ERROR, "negative head\n");
        return -1.0f;
    }
    if (q <= 100.0) return static_cast<float>(c_in);
    // With no head there is no plunging jet, and with no open width or
    // tailwater there is no basin: the water passes unchanged.
    if (head == 0.0 || w <= 0.0 || tr_depth <= 0.0) return static_cast<float>(c_in);

    const double v_jet = std::sqrt(2.0 * GRAVITY * head);
    const double y = q / (w * v_jet);  // jet thickness, ft
    const double d = tr_depth;
    const double pm = 1.0 + 0.5 * 0.0295 * sgr * (d - y) + 0.25 * 0.0295 * (d + y);
    const double wp = 0.007375 * (d + y);
    const double x = std::cbrt(pm + wp) - std::cbrt(pm - wp);

    const double u = q / (w * d);  // basin velocity, ft/s
    double h_eff = head - u * u / (2.0 * GRAVITY);
    if (h_eff < 0.0) h_eff = 0.0;
    const double tau = w * d * basin_length / q;  // residence time, s
    const double e = h_eff / tau;

    double k;
    switch (eqn->id) {
    case 15: k = param(eqn, 0) * std::pow(e, param(eqn, 1)); break;
    case 17:
        k = std::pow(10.0, param(eqn, 0)) * std::pow(e, param(eqn, 1)) *
            std::pow(p_in, param(eqn, 2));
        break;
    case 18: k = param(eqn, 0) + param(eqn, 1) * e + param(eqn, 2) * p_in; break;
    default:
        if (counting_faults)
            ++counting_faults->bad_equation;
        else
            log_msg(L_ERROR, "bad spill eqn\n");
        return -1.0f;
    }

    const double ceq = cs * pm;
    const double c = ceq - (ceq - c_in) * std::exp(-k * std::pow(1.028, t - 20.0) * w *
                                                   basin_length * x / q);
    return static_cast<float>(c > cs ? c : cs);
}

float compute_nsat(double q, double s, double t, double fb_depth, double tr_depth, double p_in,
                   const equation *eqn, const dam_part *dam) {
    if (q == 0.0) return 0.0f;
    if (s == 0.0) return static_cast<float>(p_in);

    switch (eqn->id) {
    case 12: {
        const double v = param(eqn, 0) * (1.0 - std::exp(-param(eqn, 2) * s)) + param(eqn, 1) * s;
        return static_cast<float>(v > p_in ? v : p_in);
    }
    case 23: {
        const double v = param(eqn, 1) * s + param(eqn, 0) * s / (param(eqn, 2) + s);
        return static_cast<float>(v > p_in ? v : p_in);
    }
    case 29:
    case 30: {
        const double lb = param(eqn, eqn->id == 29 ? 2 : 3);
        const double ub = param(eqn, eqn->id == 29 ? 3 : 4);
        if (lb <= s && s <= ub) {
            const double v = (eqn->id == 29)
                                 ? param(eqn, 0) + param(eqn, 1) * s
                                 : param(eqn, 0) + param(eqn, 1) * std::exp(param(eqn, 2) * s);
            double r = v > p_in ? v : p_in;
            if (r < 0.0) r = 0.0;
            return static_cast<float>(r);
        }
        const equation *backup = &dam->nsat_backup_equation;
        if (backup->id == eqn->id) return -1.0f;
        return compute_nsat(q, s, t, fb_depth, tr_depth, p_in, backup, dam);
    }
    default: {
        const double cs = gas_saturation(t);
        const double c_in = cs * (1.0 + p_in / 100.0);
        const double c = compute_n_conc(s, t, fb_depth, tr_depth, c_in, dam->pergate, dam->ngates,
                                        dam->gate_width, dam->basin_length, dam->sgr, eqn);
        if (c < 0.0) return -1.0f;
        const double p = 100.0 * (c / cs - 1.0);
        return static_cast<float>(p < 0.0 ? 0.0 : p);
    }
    }
}

float compute_generic_nsat(double spill, const equation *eqn, const dam_part *dam) {
    return compute_nsat(200.0, spill, 15.0, 112.0, 37.0, 0.0, eqn, dam);
}

int compute_dam_gas(river_segment *seg) {
    dam_part *dam = seg->dam.get();
    const gas_dist *r = dam->gas_in;
    gas_dist *o = dam->gas_out.get();
    const int k = dam->spill_side ? 1 : 0;
    int failures = 0;
    // A dam whose head or equation cannot hold fails in every slice with
    // spill: its faults are counted and said once when the loop ends.
    basin_faults faults;
    basin_faults *const counting_before = counting_faults;
    counting_faults = &faults;
    bool stopped = false;

    for (int i = 0; i < SLICES_IN_SEASON; ++i) {
        if (stop_requested()) {
            stopped = true;
            break;
        }
        const int d = i / SLICES_PER_DAY;
        const float flow = dam->flow[d];
        const float spill = dam->spill[i];

        // Shares of the incoming flow (c) and of the dam's flow (b) on side 1.
        const double c = (r->side == 1) ? r->fraction[i] : 1.0 - r->fraction[i];
        const double b = (k == 1) ? spill : 1.0 - spill;

        // Carry the incoming gas over to the dam's split of the flow.
        double g1 = r->gas[1][i];
        double g0 = r->gas[0][i];
        if (b > c)
            g1 = (g1 * c + g0 * (b - c)) / b;
        else if (b < c)
            g0 = (g0 * (1.0 - c) + g1 * (c - b)) / (1.0 - b);
        o->gas[1][i] = static_cast<float>(g1);
        o->gas[0][i] = static_cast<float>(g0);

        const equation *eqn = is_night(i % SLICES_PER_DAY) ? &dam->nsat_night_equation
                                                            : &dam->nsat_day_equation;
        float p = compute_nsat(flow, static_cast<double>(spill) * flow,
                               dam->water_temp[STEPS_PER_DAY * d], dam->fb_depth[d],
                               dam->tr_depth[d], o->gas[k][i], eqn, dam);
        if (p == -1.0f) {
            p = 0.0f;
            ++failures;
        }
        o->gas[k][i] = p;

        // Entrainment: spill water drawn across raises the other side.
        float &other = o->gas[1 - k][i];
        if (other < p)
            other = static_cast<float>(
                other + (1.0 - std::exp(-static_cast<double>(dam->k_entrain) * spill * flow)) *
                            (p - other));

        // Lateral mixing below the dam towards the flow-weighted mean.
        const double G1 = o->gas[1][i];
        const double G0 = o->gas[0][i];
        const double mean = b * G1 + (1.0 - b) * G0;
        const double e = std::exp(-static_cast<double>(dam->gas_theta));
        o->gas[1][i] = static_cast<float>(mean + (1.0 - b) * (G1 - G0) * e);
        o->gas[0][i] = static_cast<float>(mean - b * (G1 - G0) * e);
    }
    counting_faults = counting_before;
    const char *name = seg->seg_name.c_str();
    say_fault_count("negative head", name, faults.negative_head);
    say_fault_count("bad spill eqn", name, faults.bad_equation);
    if (failures == 1)
        log_msg(L_ERROR, "Nsat error at %s\n", name);
    else if (failures > 1)
        log_msg(L_ERROR, "Nsat error at %s: %d slices of the season\n", name, failures);
    return stopped ? 1 : failures;
}

void dissipate_gas(const gas_dist *r, int i, float distance, const reach_part *reach, float *out1,
                   float *out2) {
    // Slice at which the water leaving at slice i entered: each slice
    // carries the water half a half-day step's velocity (miles).
    int count = 0;
    double travelled = 0.0;
    for (;;) {
        travelled += 0.5 * reach->velocity[(i - count) / 2];
        if (travelled >= distance || i - count == 0) break;
        ++count;
    }
    const int j = i - count;

    const double x = r->fraction[j];
    const double gs = own_side(r, j);
    const double go = other_side(r, j);
    const double mean = x * gs + (1.0 - x) * go;
    const double diff = gs - go;

    // Velocity and depth of the half-day step in which the water entered.
    const int step = j / 2;
    const double u = 2.0 * reach->velocity[step];  // miles per day
    const double h = (reach->width > 0.0f) ? reach->reach_volume[step] / reach->width : 0.0;
    double own = 0.0, oth = 0.0;
    // Still or dry water holds no supersaturation over a reach: it all
    // dissipates.
    if (u > 0.0 && h > 0.0) {
        const double rate =
            700.75 * std::sqrt(current->gas_dissp_exp * 0.0001 * u / (h * h * h)) / u;
        const double decay = std::exp(-rate * distance);
        const double e = std::exp(-static_cast<double>(reach->gas_theta) * distance);
        own = (mean + (1.0 - x) * diff * e) * decay;
        oth = (mean - x * diff * e) * decay;
    }
    if (r->side == 1) {
        *out1 = static_cast<float>(own);
        *out2 = static_cast<float>(oth);
    } else {
        *out2 = static_cast<float>(own);
        *out1 = static_cast<float>(oth);
    }
}

int compute_reach_gas(gas_dist *out, gas_dist *in, river_segment *seg) {
    const reach_part *reach = seg->reach.get();
    for (int i = 0; i < SLICES_IN_SEASON; ++i) {
        if (reach->flow[i / SLICES_PER_DAY] == 0.0f) {
            out->gas[0][i] = 0.0f;
            out->gas[1][i] = 0.0f;
            continue;
        }
        if (stop_requested()) return 1;
        dissipate_gas(in, i, reach->length, reach, out->gas[1] + i, out->gas[0] + i);
    }
    return 0;
}

void compute_gas_eqn_val(river_segment *seg, int slice, float distance, float *out1,
                         float *out2) {
    dissipate_gas(seg->reach->gas_in, slice, distance, seg->reach.get(), out1, out2);
}

void mix_gas_instantaneously(float *target, const gas_dist *r, const float *t1,
                             const float *t0) {
    if (t1 == t0) {
        for (int i = 0; i < SLICES_IN_SEASON; ++i) {
            const float x = r->fraction[i];
            target[i] = x * own_side(r, i) + (1.0f - x) * other_side(r, i);
        }
        return;
    }
    for (int i = 0; i < SLICES_IN_SEASON; ++i) {
        const float p1 = r->gas[1][i];
        const float p0 = r->gas[0][i];
        const float flow = r->flow[i / SLICES_PER_DAY];
        // No water, or no supersaturation on either side: nothing to mix.
        if ((p1 <= 0.0f && p0 <= 0.0f) || flow == 0.0f) {
            target[i] = 0.0f;
            continue;
        }
        const float x = r->fraction[i];
        const float share0 = (r->side == 0) ? x : 1.0f - x;
        const float f = share0 * flow;  // flow on side 0
        const float g = flow - f;       // flow on side 1
        const float temp1 = t1[i / 2];
        const float temp0 = t0[i / 2];
        const float a1 = static_cast<float>(gas_saturation(temp1)) * (1.0f + p1 / 100.0f);
        const float a0 = static_cast<float>(gas_saturation(temp0)) * (1.0f + p0 / 100.0f);
        const float cm = (g * a1 + f * a0) / flow;
        const float tm = (g * temp1 + f * temp0) / flow;
        const float csm = static_cast<float>(gas_saturation(tm));
        const float p = 100.0f * (cm - csm) / csm;
        target[i] = p < 0.0f ? 0.0f : p;
    }
}

void gas_mix_and_diff(const gas_dist *r, float *mean, float *diff) {
    const float *own = r->gas[r->side ? 1 : 0];
    const float *other = r->gas[r->side ? 0 : 1];
    const float *fraction = r->fraction;
    int i = 0;
#ifdef __SSE2__
    // Four slices at a time: the same float operations lane by lane.
    const __m128 one = _mm_set1_ps(1.0f);
    for (; i + 4 <= SLICES_IN_SEASON; i += 4) {
        const __m128 x = _mm_loadu_ps(fraction + i);
        const __m128 gs = _mm_loadu_ps(own + i);
        const __m128 go = _mm_loadu_ps(other + i);
        _mm_storeu_ps(mean + i, _mm_add_ps(_mm_mul_ps(x, gs), _mm_mul_ps(_mm_sub_ps(one, x), go)));
        _mm_storeu_ps(diff + i, _mm_sub_ps(gs, go));
    }
#endif
    for (; i < SLICES_IN_SEASON; ++i) {
        const float x = fraction[i];
        const float gs = own[i];
        const float go = other[i];
        mean[i] = x * gs + (1.0f - x) * go;
        diff[i] = gs - go;
    }
}
