// Equations of the fish themselves: migration rate and its seasonal
// factor, predator activity by temperature, predation rate, simple
// mortality by age, transport merit and the density of fish over depth.
// Parameters are read from the equation record's slots p0, p1, ... in the
// order of the default table; evaluation is in double precision.
#include "engine/fish_equations.h"

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/log.h"
#include "engine/records.h"

static double p(const equation *eqn, int i) { return static_cast<double>(eqn->param[i].value); }

// Logistic seasonal factor Bflow / (1 + exp(-Alpha (t - Tseas))).
float mb1factor(const equation *eqn, double t) {
    int first;
    switch (eqn->id) {
    case 24:
    case 33:
        first = 2;
        break;
    case 41:
        first = 1;
        break;
    default:
        return 0.0f;
    }
    const double bflow = p(eqn, first);
    const double alpha = p(eqn, first + 1);
    const double tseas = p(eqn, first + 2);
    return static_cast<float>(bflow / (1.0 + std::exp(-alpha * (t - tseas))));
}

double migr_time_term(const equation *eqn, double time) {
    if (eqn->id != 24 && eqn->id != 33) return 0.0;
    const double bmin = p(eqn, 0);
    const double bmax = p(eqn, 1);
    const double alpha2 = eqn->id == 24 ? p(eqn, 5) : p(eqn, 7);
    return 2.0 * (bmax - bmin) / (1.0 + std::exp(-alpha2 * time));
}

// Rate over w: w = 2 gives miles per half-day step, w = 1 miles per day.
double compute_migr_eqn(const equation *eqn, double factor, double u, double v,
                        double time, double length, double w) {
    return compute_migr_eqn_with_time_term(eqn, migr_time_term(eqn, time), factor, u, v, length,
                                           w);
}

// The sum is formed left to right, 2 Bmin - Bmax + b first and the time
// term last, as the whole expression would be.
double compute_migr_eqn_with_time_term(const equation *eqn, double time_term, double factor,
                                       double u, double v, double length, double w) {
    const double b = factor * u;
    double rate;
    switch (eqn->id) {
    case 24:
    case 33: {
        const double bmin = p(eqn, 0);
        const double bmax = p(eqn, 1);
        rate = 2.0 * bmin - bmax + b + time_term;
        if (eqn->id == 33) rate += p(eqn, 8) * length;
        break;
    }
    case 39:
        rate = p(eqn, 0);
        break;
    case 40:
        rate = p(eqn, 0) + p(eqn, 1) * u;
        break;
    case 41:
        rate = p(eqn, 0) + b;
        break;
    case 42:
        rate = p(eqn, 0) + p(eqn, 1) * length;
        break;
    case 43:
        rate = p(eqn, 0) + p(eqn, 1) * length + p(eqn, 2) * u;
        break;
    case 47:
        rate = p(eqn, 0) + p(eqn, 1) * v;
        break;
    case 48:
        rate = p(eqn, 0) + p(eqn, 1) * u + p(eqn, 2) * v;
        break;
    default:
        return 0.0;
    }
    return rate / w;
}

migr_rate_of_fish::migr_rate_of_fish(const equation *e, double len)
    : eqn(e), length(len), logistic(e->id == 24 || e->id == 33), with_length(e->id == 33) {
    if (logistic) base = 2.0 * p(e, 0) - p(e, 1);
    if (with_length) length_term = p(e, 8) * len;
}

// The curve of the equation windows: miles per day at day t, using the
// river velocity, temperature, length and release date the equation holds
// among its own parameters.
float compute_migr_eqn_val(double t, const equation *eqn, const stock *st, int which) {
    double factor = 0.0, u = 0.0, v = 0.0, time = 0.0, length = 0.0;
    switch (eqn->id) {
    case 24:
    case 33: {
        const int rel_slot = eqn->id == 24 ? 7 : 6;
        const int vel_slot = eqn->id == 24 ? 6 : 5;
        time = t - p(eqn, rel_slot);
        if (time < 0.0) return -1.0f;
        if (p(eqn, 0) > p(eqn, 1)) {
            log_msg(L_ERROR, "bmin > bmax in migration equation\n");
            return -1.0f;
        }
        factor = mb1factor(eqn, t);
        u = p(eqn, vel_slot);
        break;
    }
    case 39:
        break;
    case 40:
        u = p(eqn, 2);
        break;
    case 41:
        factor = mb1factor(eqn, t);
        u = p(eqn, 4);
        break;
    case 42:
        length = p(eqn, 2);
        break;
    case 43:
        u = p(eqn, 4);
        length = p(eqn, 3);
        break;
    case 47:
        v = p(eqn, 2);
        break;
    case 48:
        u = p(eqn, 3);
        v = p(eqn, 4);
        break;
    default:
        return 0.0f;
    }
    double rate = compute_migr_eqn(eqn, factor, u, v, time, length, 1.0);
    double mult = 1.0;
    if (st) {
        if (which == 0 || st->migr_var_coef_low == st->migr_var_coef_high)
            mult = st->migr_var_coef_mean;
        else if (which == 1)
            mult = st->migr_var_coef_low;
        else if (which == 2)
            mult = st->migr_var_coef_high;
    }
    return static_cast<float>(rate * mult);
}

float pred_temp_response(const equation *eqn, double T) {
    switch (eqn->id) {
    case 0:
        return static_cast<float>(p(eqn, 0) + p(eqn, 1) * T);
    case 37:
        return static_cast<float>(p(eqn, 0) * std::exp(p(eqn, 1) * T));
    case 38:
        return static_cast<float>(p(eqn, 0) / (1.0 + std::exp(-p(eqn, 1) * (T - p(eqn, 2)))));
    default:
        log_msg(L_FATAL, "bad pred temp response eqn");
        return 0.0f;
    }
}

float pred_rate(double coef, double density, double T, const equation *eqn) {
    return static_cast<float>(coef * density * pred_temp_response(eqn, T));
}

int equation_fault(const char *kind, const equation *eqn, const char *whose, const char *where,
                   int day, double value) {
    // A NaN is written without its sign.
    char text[32];
    if (std::isnan(value))
        std::snprintf(text, sizeof text, "nan");
    else
        std::snprintf(text, sizeof text, "%g", value);
    log_msg(L_ERROR, "%s equation %d of %s gives %s at %s on day %d: the game stops\n", kind,
            eqn->id, whose, text, where, day);
    return -1;
}

int first_nonfinite_step(const float *v, int from) {
    for (int i = from < 0 ? 0 : from; i < STEPS_IN_SEASON; ++i)
        if (!std::isfinite(v[i])) return i;
    return -1;
}

// Rate per day; the run set-up turns it into survival per half-day step.
float compute_SimpleMort_eqn(double age, const equation *eqn) {
    const double a = p(eqn, 0);
    const double b = p(eqn, 1);
    if (eqn->id == 44) {
        const double r0 = p(eqn, 2);
        return static_cast<float>(r0 + b / (1.0 + a * std::exp(-b * age)));
    }
    auto survival = [a, b](double x) { return 1.0 / (1.0 + std::pow(x, b) * (std::exp(a * x) - 1.0)); };
    return static_cast<float>(1.0 - survival(age + 1.0) / survival(age));
}

float compute_FLUSHTrans_eqn(double x, const equation *eqn) {
    const double a = p(eqn, 0);
    const double b = p(eqn, 1);
    if (eqn->id == 45) {
        const double vt = p(eqn, 2);
        return static_cast<float>(1.0 / (vt * (a * std::exp(-b * x) + 1.0)));
    }
    return static_cast<float>((1.0 / (1.0 + std::exp(-(x - a) / b))) / x);
}

// Triangular density on [0, Dbot] with its peak at Dmode, cut at the water
// depth and rescaled so that it integrates to 1 over [0, min(depth, Dbot)].
double compute_fdens(double x, double Dmode, double Dbot, double depth) {
    if (x < 0.0 || x > Dbot || x > depth) return 0.0;
    double k;
    if (depth > Dbot)
        k = 1.0;
    else if (depth > Dmode)
        k = Dbot * (Dbot - Dmode) / (Dbot * (Dbot - Dmode) - (Dbot - depth) * (Dbot - depth));
    else
        k = Dbot * Dmode / (depth * depth);
    if (x <= Dmode) return k * 2.0 * x / (Dbot * Dmode);
    return k * 2.0 * (Dbot - x) / (Dbot * (Dbot - Dmode));
}

float compute_fdens_eqn(double x, const equation *eqn) {
    const double dmode = p(eqn, 0);
    const double dbot = p(eqn, 1);
    if (dmode > dbot) {
        log_msg(L_ERROR, "bad population density eqn paramater values\n");
        return -1.0f;
    }
    return static_cast<float>(100.0 * compute_fdens(x, dmode, dbot, p(eqn, 2)));
}

// ---------------------------------------------------------------------------
// Reuse of predator temperature responses.

struct temp_response_cache {
    std::vector<float> temps;  // the step temperatures of the cached responses
    struct entry {
        int32_t id;
        float params[3];
        std::vector<float> response;
        int bad_step; // first step that is not a finite number, or -1
    };
    std::vector<entry> entries;
};

namespace {
std::unordered_map<const void *, std::unique_ptr<temp_response_cache>> temp_response_caches;
constexpr size_t MAX_CACHED_RESPONSES = 16;
} // namespace

temp_response_cache *temp_response_cache_for(const void *place, const float *temps) {
    std::unique_ptr<temp_response_cache> &slot = temp_response_caches[place];
    if (!slot) slot = std::make_unique<temp_response_cache>();
    temp_response_cache &c = *slot;
    const size_t bytes = sizeof(float) * STEPS_IN_SEASON;
    if (c.temps.size() != STEPS_IN_SEASON || std::memcmp(c.temps.data(), temps, bytes) != 0) {
        c.temps.assign(temps, temps + STEPS_IN_SEASON);
        c.entries.clear();
    } else if (c.entries.size() > MAX_CACHED_RESPONSES) {
        c.entries.clear();
    }
    return &c;
}

const float *temp_response_vec(temp_response_cache *c, const equation *eqn, int *bad_step) {
    float params[3];
    for (int i = 0; i < 3; ++i) params[i] = eqn->param[i].value;
    for (temp_response_cache::entry &e : c->entries)
        if (e.id == eqn->id && std::memcmp(e.params, params, sizeof params) == 0) {
            if (bad_step) *bad_step = e.bad_step;
            return e.response.data();
        }
    temp_response_cache::entry e;
    e.id = eqn->id;
    std::memcpy(e.params, params, sizeof params);
    e.response.resize(STEPS_IN_SEASON);
    e.bad_step = -1;
    for (int i = 0; i < STEPS_IN_SEASON; ++i) {
        float r = pred_temp_response(eqn, c->temps[i]);
        if (r < 0.0f) r = 0.0f; // a rate is never below 0 (-0 and NaN stay)
        if (e.bad_step < 0 && !std::isfinite(r)) e.bad_step = i;
        e.response[i] = r;
    }
    if (bad_step) *bad_step = e.bad_step;
    c->entries.push_back(std::move(e));
    return c->entries.back().response.data();
}

void clear_temp_response_caches() { temp_response_caches.clear(); }
