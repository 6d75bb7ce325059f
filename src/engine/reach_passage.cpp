// Passage of fish through a reach (half-day steps from the release's start
// day): travel, spread, survival, smolt hold-back; and the travel-time
// table of inverse Gaussian arrival vectors.
#include "engine/reach_passage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <numbers>
#include <string>
#include <unordered_map>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "engine/escaped_name.h"
#include "engine/fault_days.h"
#include "engine/fish_equations.h"
#include "engine/gas.h"
#include "engine/gas_mortality.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/records.h"
#include "engine/release_stats.h"

// ---------------------------------------------------------------------
// Arrival vectors

namespace {

std::vector<double> arrival_buffer; // grows to max + 2; reused between calls

// The second term of the first-passage distribution, exp(2 s^2/m) * Phi(-r),
// computed as V*U without overflowing the exponential.
double second_term(double q, double r) {
    const double inv_sqrt_2pi = 1.0 / std::sqrt(2.0 * std::numbers::pi);
    if (r < 4.0) {
        const double V = std::exp(-q * q / 2.0) * inv_sqrt_2pi;
        const double t = 1.0 / (1.0 + 0.2316419 * r);
        const double U =
            t * (0.31938153 +
                 t * (-0.356563782 + t * (1.781477937 + t * (-1.821255978 + t * 1.330274429))));
        return V * U;
    }
    const double V = std::exp(-q * q / 2.0) * inv_sqrt_2pi / r;
    const double w = 1.0 / (r * r);
    const double U =
        1.0 + w * (-1.0 +
                   w * (3.0 +
                        w * (-15.0 +
                             w * (105.0 + w * (-945.0 + w * (10395.0 -
                                                            3.0 * 5 * 7 * 9 * 11 * 13 * w))))));
    return V * U;
}

} // namespace

double *arrival(double m, double s, int max) {
    if (max < 1) max = 1;
    if (arrival_buffer.size() < static_cast<size_t>(max) + 2) arrival_buffer.resize(max + 2);
    double *buf = arrival_buffer.data();
    int n = 0;
    for (int h = 1; h <= max; ++h) {
        const double sh = std::sqrt(static_cast<double>(h));
        const double r = s * (h + m) / (m * sh);
        const double q = s * (h - m) / (m * sh);
        double F = 0.5 + 0.5 * std::erf(q / std::sqrt(2.0)) + second_term(q, r);
        if (!std::isfinite(F)) F = (h >= m) ? 1.0 : 0.0;
        buf[++n] = F;
        if (F >= 0.999) break;
    }
    buf[++n] = 1.0;
    buf[0] = n + 1;
    double *out = new (std::nothrow) double[n + 1];
    if (!out) return nullptr;
    std::memcpy(out, buf, sizeof(double) * (n + 1));
    return out;
}

double *tvec_create(double mean, double spread) { return arrival(mean, spread, 732); }

// ---------------------------------------------------------------------
// Vector tables

int init_bins_from_ub(bin *bins, double start) {
    double lb = start;
    for (bin *b = bins; !(b->ub == 0 && b->step == 0); ++b) {
        b->lb = lb;
        if (b->step <= 0 || b->lb >= b->ub) return -1;
        const double n = (b->ub - b->lb) / b->step;
        const double whole = std::round(n);
        if (std::fabs(n - whole) > 1e-9 * (1.0 + whole)) return -1;
        b->num = static_cast<int>(whole);
        lb = b->ub;
    }
    return 0;
}

void scale_bins(bin *bins, double factor) {
    for (bin *b = bins; !(b->ub == 0 && b->step == 0); ++b) {
        b->lb *= factor;
        b->ub *= factor;
        b->step *= factor;
    }
}

namespace {

// floor(v) without the library call where an integer holds the value; the
// same result in every case.
inline double floor_exact(double v) {
    if (v > -4503599627370496.0 && v < 4503599627370496.0) {
        const double t = static_cast<double>(static_cast<int64_t>(v));
        return t > v ? t - 1.0 : t;
    }
    return std::floor(v);
}

} // namespace

namespace {

inline int find_slot_inline(const bin *bins, double x) {
    const bin *b = bins;
    if (b->ub == 0 && b->step == 0) return -1;
    if (!(x >= b->lb)) return -1; // also refuses NaN
    int slot = 0;
    while (x > b->ub) {
        slot += b->num;
        ++b;
        if (b->ub == 0 && b->step == 0) return slot; // above the grid
    }
    const int k = static_cast<int>(floor_exact((x - b->lb) / b->step - 0.5));
    slot += k;
    return slot < 0 ? 0 : slot;
}

} // namespace

int find_slot(const bin *bins, double x) { return find_slot_inline(bins, x); }

namespace {

int count_bins(const bin *bins) {
    int n = 0;
    while (!(bins[n].ub == 0 && bins[n].step == 0)) ++n;
    return n;
}

bin *copy_bins(const bin *bins) {
    const int n = count_bins(bins);
    bin *out = new (std::nothrow) bin[n + 1];
    if (!out) return nullptr;
    std::memcpy(out, bins, sizeof(bin) * (n + 1));
    return out;
}

int total_points(const bin *bins) {
    int n = 0;
    for (const bin *b = bins; !(b->ub == 0 && b->step == 0); ++b) n += b->num;
    return n;
}

double grid_point(const bin *bins, int slot) {
    for (const bin *b = bins;; ++b) {
        if (slot < b->num) return b->lb + (slot + 1) * b->step;
        slot -= b->num;
    }
}

void fill_table(vector_table *t) {
    for (int a = 0; a < t->n1; ++a) {
        const double x = grid_point(t->bins1, a);
        for (int b = 0; b < t->n2; ++b) t->vectors[a][b] = t->compute(x, grid_point(t->bins2, b));
    }
}

void free_free_list(vector_table *t) {
    for (int i = 0; i < t->free_count; ++i) delete[] t->free_list[i];
    delete[] t->free_list;
    t->free_list = nullptr;
    t->free_count = 0;
    t->free_capacity = 0;
}

// Puts a vector on the free list; false when the list cannot grow.
bool keep_on_free_list(vector_table *t, double *v) {
    if (t->free_count == t->free_capacity) {
        const int cap = t->free_capacity ? t->free_capacity * 2 : 16;
        double **grown = new (std::nothrow) double *[cap];
        if (!grown) return false;
        if (t->free_list) std::memcpy(grown, t->free_list, sizeof(double *) * t->free_count);
        delete[] t->free_list;
        t->free_list = grown;
        t->free_capacity = cap;
    }
    t->free_list[t->free_count++] = v;
    return true;
}

} // namespace

namespace {

// The first index m >= 1 of an arrival vector with v[m] >= 1, else its
// last index: where a passage's arrival terms stop.
int first_full_index(const double *v) {
    const int count = static_cast<int>(v[0]);
    for (int m = 1; m < count - 1; ++m)
        if (v[m] >= 1.0) return m;
    return count - 1;
}

} // namespace

void destroy_vector_table(vector_table *t) {
    if (!t) return;
    delete[] t->by_column;
    if (t->vectors) {
        for (int a = 0; a < t->n1; ++a) {
            if (!t->vectors[a]) continue;
            for (int b = 0; b < t->n2; ++b) delete[] t->vectors[a][b];
            delete[] t->vectors[a];
        }
        delete[] t->vectors;
    }
    delete[] t->bins1;
    delete[] t->bins2;
    free_free_list(t);
    delete t;
}

vector_table *create_vector_table(const bin *bins1, double start1, const bin *bins2,
                                  double start2, vector_fn compute) {
    vector_table *t = new (std::nothrow) vector_table;
    if (!t) return nullptr;
    t->compute = compute;
    t->bins1 = copy_bins(bins1);
    t->bins2 = copy_bins(bins2);
    if (!t->bins1 || !t->bins2 || init_bins_from_ub(t->bins1, start1) ||
        init_bins_from_ub(t->bins2, start2)) {
        destroy_vector_table(t);
        return nullptr;
    }
    t->n1 = total_points(t->bins1);
    t->n2 = total_points(t->bins2);
    t->vectors = new (std::nothrow) double **[t->n1]();
    if (!t->vectors) {
        destroy_vector_table(t);
        return nullptr;
    }
    for (int a = 0; a < t->n1; ++a) {
        t->vectors[a] = new (std::nothrow) double *[t->n2]();
        if (!t->vectors[a]) {
            destroy_vector_table(t);
            return nullptr;
        }
    }
    fill_table(t);
    for (int a = 0; a < t->n1; ++a)
        for (int b = 0; b < t->n2; ++b)
            if (!t->vectors[a][b]) {
                destroy_vector_table(t);
                return nullptr;
            }
    t->by_column = new (std::nothrow) vector_table::grid_vector[static_cast<size_t>(t->n1) * t->n2];
    if (!t->by_column) {
        destroy_vector_table(t);
        return nullptr;
    }
    for (int a = 0; a < t->n1; ++a)
        for (int b = 0; b < t->n2; ++b) {
            const double *v = t->vectors[a][b];
            t->by_column[b * t->n1 + a] = {v, static_cast<int>(v[0]), first_full_index(v)};
        }
    return t;
}

const double *get_vector(vector_table *t, double x, double y, int *status) {
    if (status) *status = 0;
    if (!t) return nullptr;
    const int a = find_slot(t->bins1, x);
    const int b = find_slot(t->bins2, y);
    if (a < 0 || b < 0) {
        if (status) *status = 1;
        return nullptr;
    }
    if (a < t->n1 && b < t->n2) return t->vectors[a][b];
    double *v = t->compute(x, y);
    if (!v) return nullptr;
    if (t->free_count >= 1000) {
        // A full list is emptied rather than grown; the vector is computed again.
        delete[] v;
        free_free_list(t);
        v = t->compute(x, y);
        if (!v) return nullptr;
    }
    if (!keep_on_free_list(t, v)) {
        delete[] v;
        return nullptr;
    }
    return v;
}

namespace {

// Both grid parameters share one bin list: mean travel time in half-day
// steps and spread.
const bin travel_bins[] = {
    {0, 1, 0.25, 0}, {0, 5, 0.5, 0},  {0, 10, 1, 0},  {0, 20, 2, 0},
    {0, 50, 5, 0},   {0, 100, 10, 0}, {0, 0, 0, 0},
};

vector_table *travel = nullptr;

} // namespace

vector_table *init_travel_table() {
    if (!travel) travel = create_vector_table(travel_bins, 0, travel_bins, 0, tvec_create);
    return travel;
}

void destroy_travel_table() {
    destroy_vector_table(travel);
    travel = nullptr;
}

// ---------------------------------------------------------------------
// Reach model

namespace {

// Cumulative simple-mortality survival by age, as a logarithm per species.
std::vector<std::vector<double>> log_surv_by_age;

// What the hazard of a release in one call of the reach model is made
// of: the predation coefficient and density, the predators' temperature
// response and the gas mortality vector (the two pointers stand for their
// contents, which stay the same during the call), the start step and the
// step count. Releases of one call with the same key have bit-identical
// hazards, those of the survival set `set` of the reach. Rule: the groups
// live for one call; the next call starts with none.
struct hazard_group {
    double coef = 0.0;
    double density = 0.0;
    const float *response = nullptr;
    const double *gas = nullptr;
    int start = 0;
    int L = 0;
    size_t set = 0;
    bool same_key(const hazard_group &o) const {
        return std::memcmp(&coef, &o.coef, sizeof coef) == 0 &&
               std::memcmp(&density, &o.density, sizeof density) == 0 &&
               response == o.response && gas == o.gas && start == o.start && L == o.L;
    }
};

// Work storage of the reach model, kept for the life of the process.
struct reach_work {
    std::vector<float> input = std::vector<float>(STEPS_IN_SEASON);
    std::vector<float> gasA = std::vector<float>(SLICES_IN_SEASON);
    std::vector<float> gasB = std::vector<float>(SLICES_IN_SEASON);
    std::vector<float> pred_factor = std::vector<float>(STEPS_IN_SEASON);
    std::vector<float> pred = std::vector<float>(STEPS_IN_SEASON);
    std::vector<std::vector<double>> gas_mort; // per species, 1464 slices
    std::vector<const double *> gas_mort_of;   // per species: its vector this game, once computed
    std::vector<double> hazard = std::vector<double>(STEPS_IN_SEASON);
    std::vector<hazard_group> groups; // of the current call
    std::vector<rls_seg *> element;   // per release of the list: where its path meets the reach
    std::vector<int> walking;         // releases whose element is still sought
};
reach_work *work = nullptr;

// Where each release's path meets `seg` (null when it does not), into
// work->element in the order of the release list. The walks down the
// paths are advanced together, one element of every unfinished path per
// round, so that the processor follows these independent chains of
// scattered path elements side by side rather than one after another; the
// game's records there and above are then fetched into the cache the same
// way, ahead of their use.
void find_elements(const river_segment *seg, int game) {
    std::vector<rls_seg *> &at = work->element;
    std::vector<int> &walking = work->walking;
    at.clear();
    walking.clear();
    for (release *rls = current->releases; rls; rls = rls->next) {
        walking.push_back(static_cast<int>(at.size()));
        at.push_back(rls->path);
    }
    while (!walking.empty()) {
        size_t still = 0;
        for (int i : walking) {
            rls_seg *&e = at[i];
            if (!e || e->seg == seg) continue;
            e = e->next;
            walking[still++] = i;
        }
        walking.resize(still);
    }
    for (rls_seg *e : at) {
        if (!e) continue;
        if (const rls_seg_data *rec = game_record(e, game)) __builtin_prefetch(rec);
        if (const rls_seg_data *above = game_record(e->prev, game)) __builtin_prefetch(above);
    }
}

// A survival per step below this is taken as this, so that sums of
// logarithms stay finite and their differences exact enough.
constexpr double LOG_SURV_FLOOR = -1000.0;

} // namespace

void set_log_surv_by_age(int species_index, const double *step_surv) {
    if (species_index < 0) return;
    if (log_surv_by_age.size() <= static_cast<size_t>(species_index))
        log_surv_by_age.resize(species_index + 1);
    auto &v = log_surv_by_age[species_index];
    v.assign(STEPS_IN_SEASON, 0.0);
    double sum = 0.0;
    for (int i = 0; i < STEPS_IN_SEASON; ++i) {
        const double s = step_surv[i];
        sum += s > 0.0 ? std::max(std::log(s), LOG_SURV_FLOOR) : LOG_SURV_FLOOR;
        v[i] = sum;
    }
}

void clear_log_surv_by_age() { log_surv_by_age.clear(); }

double do_simple_mort(const release *rls, int ref, int from, int to) {
    // Ages beyond the season are taken as its last step.
    const int a = std::clamp(to - ref, 0, STEPS_IN_SEASON - 1);
    const int b = std::clamp(from - ref, 0, STEPS_IN_SEASON - 1);
    const int spec = species_index(rls->species);
    if (spec >= 0 && static_cast<size_t>(spec) < log_surv_by_age.size() &&
        !log_surv_by_age[spec].empty())
        return std::exp(log_surv_by_age[spec][a] - log_surv_by_age[spec][b]);
    const float *s = rls->species->surv_by_age;
    return s[b] > 0.0f ? static_cast<double>(s[a]) / s[b] : 0.0;
}

unsigned long long passage_multiply_adds = 0;

namespace {

// H[k], the hazard summed over steps 1..k (half of each step's predation
// and gas mortality rates), with or without each of the two.
template <bool with_pred, bool with_gas>
void fill_hazard(double *H, int L, const float *pred, const double *gas_mort) {
    H[0] = 0.0;
    for (int k = 1; k < L; ++k) {
        const double p = with_pred ? pred[k] : 0.0;
        const double g = with_gas ? 0.5 * (gas_mort[2 * k] + gas_mort[2 * k + 1]) : 0.0;
        H[k] = H[k - 1] + 0.5 * (p + g);
    }
}

// ---------------------------------------------------------------------
// Values kept from game to game

// Hazard survival factors made from one hazard vector H[0..L-1] of a
// reach (predation and gas mortality per step, summed from the release's
// start step). Row j holds exp(H[j] - H[j + m]) for m = 1..len: the
// survival from step j to step j + m, computed as far as a game's travel
// reached and extended when a later game's travel reaches further. The
// factors depend on nothing but `hazard`, and are used only by a call
// whose H is bit-identical to it, element for element and in length.
struct survival_rows {
    struct row {
        int32_t at = 0;  // first factor in `factors`
        int32_t len = 0; // factors computed
        int32_t cap = 0; // room reserved
    };
    std::vector<double> hazard;
    std::vector<row> rows;       // per step j
    std::vector<double> factors; // the rows' blocks; a block outgrown is left behind
    bool used = false;           // by a call since the reach's last game began
};

// The survival rows of one reach, one set per distinct hazard vector: in a
// run whose predation and gas stay the same from game to game (only the
// migration draw changing the travel), every game finds the sets of the
// game before, and releases of one species starting on one day share a
// set. Rule: a set no call used during a game of the reach is dropped when
// the reach's next game begins, so a hazard that changed does not keep its
// factors beyond one game.
struct reach_survival {
    std::vector<survival_rows> sets;
};

// Migration time terms of one release: term[j] = migr_time_term(eqn,
// time[j]) for step j's time since the reference day. Rule: the terms are
// dropped when the equation's id or any parameter differs from `id` and
// `params`; a step's term is used only when its time is bit-identical to
// `time[j]`.
struct migr_terms {
    int id = -1;
    float params[EQN_MAX_PARAMS] = {};
    std::vector<double> time;
    std::vector<double> term;
    std::vector<char> known;
};

// The kept values, by reach and by release. Entries of reaches and
// releases no longer run stay until the memory bound below empties every
// entry.
std::unordered_map<const void *, reach_survival> kept_survival;
std::unordered_map<const void *, migr_terms> kept_migration;
// Bytes held by all kept values (factors reserved, hazards and row
// records of the sets, time terms), and the bound (48 MB) above which all
// are dropped.
size_t kept_bytes = 0;
constexpr size_t MAX_KEPT_BYTES = size_t{48} << 20;
constexpr size_t SET_BYTES_PER_STEP = sizeof(double) + sizeof(survival_rows::row);
constexpr size_t MIGR_TERMS_BYTES = STEPS_IN_SEASON * (2 * sizeof(double) + sizeof(char));

// Drops the sets no call used in the reach's last game.
void begin_reach_game(reach_survival &k) {
    size_t kept = 0;
    for (survival_rows &s : k.sets) {
        if (!s.used) {
            kept_bytes -= s.factors.size() * sizeof(double) + s.hazard.size() * SET_BYTES_PER_STEP;
            continue;
        }
        s.used = false;
        if (&k.sets[kept] != &s) k.sets[kept] = std::move(s);
        ++kept;
    }
    k.sets.resize(kept);
}

// The set made from exactly H[0..L-1], new when there is none. Valid
// until the next call on the same reach.
survival_rows &survival_rows_for(reach_survival &k, const double *H, int L) {
    const size_t n = static_cast<size_t>(L);
    for (survival_rows &s : k.sets)
        if (s.hazard.size() == n && std::memcmp(s.hazard.data(), H, n * sizeof(double)) == 0) {
            s.used = true;
            return s;
        }
    survival_rows &s = k.sets.emplace_back();
    s.hazard.assign(H, H + n);
    s.rows.assign(n, survival_rows::row{});
    s.used = true;
    kept_bytes += n * SET_BYTES_PER_STEP;
    return s;
}

// Row j with at least n factors (1 <= n <= L - 1 - j), computed where
// missing. Valid until the next call on the same rows.
const double *survival_row(survival_rows &s, const double *H, int j, int n) {
    survival_rows::row &r = s.rows[j];
    if (r.len < n) {
        if (r.cap < n) {
            const int most = static_cast<int>(s.hazard.size()) - 1 - j;
            const int cap = std::max(n, std::min(2 * r.cap, most));
            const size_t at = s.factors.size();
            s.factors.resize(at + cap);
            kept_bytes += cap * sizeof(double);
            std::copy(s.factors.begin() + r.at, s.factors.begin() + r.at + r.len,
                      s.factors.begin() + at);
            r.at = static_cast<int32_t>(at);
            r.cap = cap;
        }
        double *f = s.factors.data() + r.at;
        const double Hj = H[j];
        for (int m = r.len + 1; m <= n; ++m) f[m - 1] = std::exp(Hj - H[j + m]);
        r.len = n;
    }
    return s.factors.data() + r.at;
}

// Prepares the release's time terms for its migration equation.
void check_migr_terms(migr_terms &t, const equation *eqn) {
    float params[EQN_MAX_PARAMS];
    for (int i = 0; i < EQN_MAX_PARAMS; ++i) params[i] = eqn->param[i].value;
    if (t.id == eqn->id && std::memcmp(t.params, params, sizeof params) == 0) return;
    if (t.time.empty()) kept_bytes += MIGR_TERMS_BYTES;
    t.id = eqn->id;
    std::memcpy(t.params, params, sizeof params);
    t.time.assign(STEPS_IN_SEASON, 0.0);
    t.term.assign(STEPS_IN_SEASON, 0.0);
    t.known.assign(STEPS_IN_SEASON, 0);
}

// migr_time_term(eqn, time) of step j, from the kept terms when the time
// is the one it was made from.
double migr_term_of(migr_terms *t, const equation *eqn, int j, double time) {
    if (!t || j >= STEPS_IN_SEASON) return migr_time_term(eqn, time);
    if (t->known[j] && std::memcmp(&t->time[j], &time, sizeof time) == 0) return t->term[j];
    t->time[j] = time;
    t->term[j] = migr_time_term(eqn, time);
    t->known[j] = 1;
    return t->term[j];
}

// out[m] += in * (F[m] - F[m - 1]) * sf[m - 1] for m = 1..n, F[0] taken as
// 0: each term's operations as written, rounded to float and added to its
// step. Two terms at a time where the processor has the double-width
// instructions, which do the same operations lane by lane.
inline void add_arrivals(float *out, const double *F, const double *sf, double in, int n) {
    out[1] += static_cast<float>(in * (F[1] - 0.0) * sf[0]);
    int m = 2;
#ifdef __SSE2__
    const __m128d vin = _mm_set1_pd(in);
    for (; m < n; m += 2) {
        const __m128d d = _mm_sub_pd(_mm_loadu_pd(F + m), _mm_loadu_pd(F + m - 1));
        const __m128 t = _mm_cvtpd_ps(_mm_mul_pd(_mm_mul_pd(vin, d), _mm_loadu_pd(sf + m - 1)));
        __m128i *at = reinterpret_cast<__m128i *>(out + m);
        const __m128 o = _mm_add_ps(_mm_castsi128_ps(_mm_loadl_epi64(at)), t);
        _mm_storel_epi64(at, _mm_castps_si128(o));
    }
#endif
    for (; m <= n; ++m) out[m] += static_cast<float>(in * (F[m] - F[m - 1]) * sf[m - 1]);
}

} // namespace

void clear_reach_memory() {
    kept_survival.clear();
    kept_migration.clear();
    kept_bytes = 0;
}

namespace {

// The fish of a step whose migration rate comes out below 0 travel at this
// speed instead, in miles per half-day step (0.2 miles a day), whatever
// their draw of the stock's migration multiplier.
constexpr double floor_speed = 0.1;

// The days of one passage on which the migration rate came out below 0
// (the days the fish entered the reach), and the lowest rate, in miles per
// day: said once when the passage is done, not once per step.
struct negative_rates {
    fault_days days;
    double lowest = 0.0;
    void note(int day, double rate) {
        if (days.days == 0 || rate < lowest) lowest = rate;
        if (days.days == 0 || days.last != day) days.note(day);
    }
};

// "negative migration rate for release Clear Hatchery (Chinook 0, Generic,
// day 110) in Clear Reach on 3 days of the season (first day 140, last
// 142), the lowest -1.50 mi/day: the fish entering then travel at 0.2
// mi/day", or "... on day 140, -1.50 mi/day: ...". A reach without a name
// (the plain passage of one release) is left out.
void say_negative_rates(const negative_rates &negative, const release *rls, const char *reach) {
    const std::string in = reach ? " in " + escaped_name(reach) : std::string();
    char days_text[96], when[160];
    if (negative.days.days == 1)
        std::snprintf(when, sizeof when, " on day %d, %.2f mi/day", negative.days.first, negative.lowest);
    else
        std::snprintf(when, sizeof when, "%s, the lowest %.2f mi/day",
                      on_days(negative.days, days_text, sizeof days_text), negative.lowest);
    log_msg(L_WARNING,
            "negative migration rate for release %s%s%s: the fish entering then travel at %.1f mi/day\n",
            escaped_name(release_name(rls, true)).c_str(), in.c_str(), when, 2.0 * floor_speed);
}

// The hazard of one passage: H[0..L-1] (null when no hazard applies, as
// with simple mortality) and the kept survival factors made from exactly
// that H (or null).
struct passage_hazard {
    const double *H = nullptr;
    survival_rows *rows = nullptr;
};

// H of a passage into work->hazard: the hazard switched on and present.
passage_hazard sum_hazard(const double *gas_mort, const float *pred, int L) {
    const bool with_pred = mortality_type.predation && pred;
    const bool with_gas = mortality_type.gas_mort && gas_mort;
    if (mortality_type.simple_mort || !(with_pred || with_gas)) return {};
    double *H = work->hazard.data();
    if (with_pred && with_gas)
        fill_hazard<true, true>(H, L, pred, gas_mort);
    else if (with_pred)
        fill_hazard<true, false>(H, L, pred, gas_mort);
    else
        fill_hazard<false, true>(H, L, pred, gas_mort);
    return {H, nullptr};
}

float pass_reach(float *input, float *output, double distance, const float *velocity,
                 const float *water_temp, passage_hazard hz, double migr_draw,
                 const equation *migr_eqn, const float *migration_factor, double v_var, int L,
                 int start, int smolt_onset, int smolt_finish, double length, int starts_here,
                 release *rls, migr_terms *kept_migr, const char *reach);

} // namespace

float do_seg_new(float *input, float *output, double distance, const float *velocity,
                 const float *water_temp, const double *gas_mort, const float *pred,
                 double migr_draw, const equation *migr_eqn, const float *migration_factor,
                 double v_var, int L, int start, int smolt_onset, int smolt_finish,
                 double length, int starts_here, release *rls) {
    return pass_reach(input, output, distance, velocity, water_temp,
                      sum_hazard(gas_mort, pred, L), migr_draw, migr_eqn, migration_factor,
                      v_var, L, start, smolt_onset, smolt_finish, length, starts_here, rls,
                      nullptr, nullptr);
}

namespace {

float pass_reach(float *input, float *output, double distance, const float *velocity,
                 const float *water_temp, passage_hazard hz, double migr_draw,
                 const equation *migr_eqn, const float *migration_factor, double v_var, int L,
                 int start, int smolt_onset, int smolt_finish, double length, int starts_here,
                 release *rls, migr_terms *kept_migr, const char *reach) {
    vector_table *table = init_travel_table();
    if (!table) {
        log_msg(L_ERROR, "no memory for the reach model's table of travel-time vectors\n");
        log_msg(L_FATAL, "unable to initialize travel table.\n");
    }
    const double spread = v_var > 0.0 ? distance / std::sqrt(0.5 * v_var) : 0.0;
    const int spread_slot = v_var > 0.0 && table ? find_slot_inline(table->bins2, spread) : -1;
    // The grid's column of the spread, when the spread lies on the grid.
    const bool spread_on_grid = table && spread_slot >= 0 && spread_slot < table->n2;
    const int n1 = spread_on_grid ? table->n1 : 0;
    const vector_table::grid_vector *column =
        spread_on_grid ? table->by_column + static_cast<size_t>(spread_slot) * n1 : nullptr;
    const bool simple = mortality_type.simple_mort != 0;
    const bool hazard_on = hz.H != nullptr;
    const double *H = hz.H;
    survival_rows *rows = hz.rows;
    if (kept_migr) check_migr_terms(*kept_migr, migr_eqn);
    // Hazard survival from step a to step b, as one exponential of the
    // difference so that neither factor can overflow.
    auto hazard_surv = [&](int a, int b) { return hazard_on ? std::exp(H[a] - H[b]) : 1.0; };

    // Smolt hold-back of fish released here: unsmolted fish wait, one step
    // of survival at a time.
    if (starts_here && smolt_finish > start) {
        const int d = smolt_finish == smolt_onset ? 1 : smolt_finish - smolt_onset;
        for (int j = 0; j + 1 < smolt_finish - start && j + 1 < L - 1; ++j) {
            const double p = std::clamp(static_cast<double>(start + j - smolt_onset) / d, 0.0, 1.0);
            const float held = p <= 0.0 ? input[j] : static_cast<float>(input[j] * (1.0 - p));
            const double s = simple ? do_simple_mort(rls, 0, j, j + 1) : hazard_surv(j, j + 1);
            input[j + 1] += static_cast<float>(held * s);
            input[j] -= held;
        }
    }

    // Reference day of the fish's age: the median day of the held-back
    // input, computed where the release starts.
    if (starts_here) {
        rls_seg_data scratch;
        scratch.passage = input;
        compute_stats(&scratch, rls->path ? rls->path->seg : nullptr, rls->start_date, 0);
        scratch.passage = nullptr;
        rls->age_ref_day = scratch.stats.median;
    }
    const auto age_ref_day = rls->age_ref_day; // fixed from here on
    const migr_rate_of_fish migr_rate(migr_eqn, length);
    const int ref = static_cast<int>(2.0 * rls->age_ref_day - start);
    auto surv = [&](int a, int b) {
        return simple ? do_simple_mort(rls, ref, a, b) : hazard_surv(a, b);
    };

    float censored = 0.0f;
    unsigned long long terms = 0;
    negative_rates negative;
    // Steps without fish before the first one and after the last one only
    // move the window: over the first ones it keeps its width of one step
    // and moves with the same subtractions and additions in a short loop;
    // after the last one nothing is read any more.
    const int first = first_nonzero(input, L);
    if (first == L) return censored;
    const int last = last_nonzero(input, L);
    double vsum = velocity[0], tsum = water_temp[0];
    int w = 1;
    for (int j = 1; j <= first; ++j) {
        vsum -= velocity[j - 1];
        vsum += velocity[j];
        tsum -= water_temp[j - 1];
        tsum += water_temp[j];
    }
    for (int j = first; j <= last; ++j) {
        if (j > first) {
            vsum -= velocity[j - 1];
            tsum -= water_temp[j - 1];
            if (j + w - 1 < L) {
                vsum += velocity[j + w - 1];
                tsum += water_temp[j + w - 1];
            } else {
                --w;
            }
        }
        if (input[j] == 0.0f) continue;

        const double time = std::max(0.0, 0.5 * (start + j) - age_ref_day);
        const double factor = migration_factor[j];
        const double time_term = migr_term_of(kept_migr, migr_eqn, j, time);
        double tt = 0.0;
        auto compute_tt = [&] {
            const double rate = migr_rate(time_term, factor, 2.0 * vsum / w, tsum / w, 2.0);
            const double speed = rate * migr_draw;
            // A rate of 0 never arrives.
            tt = speed == 0.0 ? std::numeric_limits<double>::infinity() : distance / speed;
        };
        compute_tt();
        if (!(w - 1 < tt && tt <= w)) {
            if (w > tt) {
                while (w > tt && w > 1) {
                    --w;
                    vsum -= velocity[j + w];
                    tsum -= water_temp[j + w];
                    compute_tt();
                }
                if (w < tt) {
                    vsum += velocity[j + w];
                    tsum += water_temp[j + w];
                    ++w;
                }
            } else {
                while (w < tt && j + w < L) {
                    vsum += velocity[j + w];
                    tsum += water_temp[j + w];
                    ++w;
                    compute_tt();
                }
            }
        }
        if (tt < 0.0) [[unlikely]] {
            // tt = distance / (rate * migr_draw), the draw above 0 here.
            negative.note((start + j) / 2, 2.0 * distance / (tt * migr_draw));
            tt = distance / floor_speed;
        }

        double c = 0.0; // share of this step's fish that arrived in the season
        if (!std::isfinite(tt)) {
            c = 0.0;
        } else if (v_var <= 0.0) {
            if (tt < static_cast<double>(L - j - 1)) {
                const int n = j + 1 + static_cast<int>(tt);
                if (n < L) {
                    output[n] += static_cast<float>(input[j] * surv(j, n));
                    c = 1.0;
                    ++terms;
                }
            }
        } else {
            // get_vector's look-up written out, the spread's slot found once
            // per call; vectors off the grid and errors go through it.
            int status = 0;
            const int a = find_slot_inline(table->bins1, tt);
            const bool on_grid = a >= 0 && a < n1; // n1 is 0 off the grid's spreads
            const double *F = on_grid ? column[a].v : get_vector(table, tt, spread, &status);
            if (!F) {
                if (status == 0)
                    log_msg(L_FATAL, "out of memory error in travel table\n");
                else if (status == 1)
                    log_msg(L_FATAL, "parameter bounds error in travel table\n");
                else
                    log_msg(L_FATAL, "unknown error in travel table\n");
                return censored;
            }
            const int count = on_grid ? column[a].count : static_cast<int>(F[0]);
            const int end = std::min(count, L - j); // m < count and j + m < L
            double prev = 0.0;
            if (!simple && hazard_on) {
                // The usual case with the survival written out: the same
                // operations in the same order, without the per-term tests.
                const double in = input[j];
                if (rows && end > 1) {
                    // The terms run to the first F[m] of 1 or more, else to
                    // the end; the factors exp(H[j] - H[j + m]) are kept from
                    // earlier games.
                    const int full = on_grid ? column[a].full : first_full_index(F);
                    const int n = std::min(end - 1, full);
                    add_arrivals(output + j, F, survival_row(*rows, H, j, n), in, n);
                    c = F[n];
                    terms += static_cast<unsigned>(n);
                } else {
                    const double Hj = H[j];
                    for (int m = 1; m < end; ++m) {
                        const int k = j + m;
                        output[k] += static_cast<float>(in * (F[m] - prev) * std::exp(Hj - H[k]));
                        prev = F[m];
                        c = F[m];
                        ++terms;
                        if (F[m] >= 1.0) break;
                    }
                }
            } else {
                for (int m = 1; m < end; ++m) {
                    const int k = j + m;
                    output[k] += static_cast<float>(input[j] * (F[m] - prev) * surv(j, k));
                    prev = F[m];
                    c = F[m];
                    ++terms;
                    if (F[m] >= 1.0) break;
                }
            }
        }

        if (j == L - 1)
            censored += static_cast<float>(input[j] * surv(L - 2, L - 1));
        else if (c < 1.0)
            censored += static_cast<float>(input[j] * (1.0 - c) * surv(j, L - 1));
    }
    passage_multiply_adds += terms;
    if (negative.days.days > 0) [[unlikely]]
        say_negative_rates(negative, rls, reach);
    return censored;
}

} // namespace

namespace {

bool suppressed(float low, float high) {
    return low == high || (current->runtime_settings & RT_SUPPRESS_VARIANCE);
}

} // namespace

int reach_model(river_segment *seg, int game) {
    if (!seg || !seg->reach) return -1;
    reach_part &rp = *seg->reach;
    if (!work) work = new (std::nothrow) reach_work;
    if (!work) {
        log_msg(L_ERROR, "Error allocating mem in reach_model\n");
        return -1;
    }
    const int nspec = num_specs > 0 ? num_specs : 0;
    if (mortality_type.gas_mort) {
        if (work->gas_mort.size() < static_cast<size_t>(nspec))
            work->gas_mort.resize(nspec, std::vector<double>(SLICES_IN_SEASON));
        work->gas_mort_of.assign(nspec, nullptr);
    }

    if (rp.gas_in) {
        gas_mix_and_diff(rp.gas_in, work->gasA.data(), work->gasB.data());
    } else {
        std::fill(work->gasA.begin(), work->gasA.end(), 0.0f);
        std::fill(work->gasB.begin(), work->gasB.end(), 0.0f);
    }
    // Species sharing their gas and depth equations share one vector, and a
    // reach whose water and gas are as before keeps its vectors.
    gas_mort_cache *gas_cache =
        mortality_type.gas_mort
            ? gas_mort_cache_for(seg, rp.gas_in, work->gasA.data(), work->gasB.data())
            : nullptr;

    if (mortality_type.predation) {
        for (int i = 0; i < STEPS_IN_SEASON; ++i) {
            if (current->runtime_settings & RT_PRED_DENSITY_BY_VOLUME) {
                if (rp.reach_volume[i] == 0.0f)
                    work->pred_factor[i] = 0.0f;
                else if (rp.volume > 0.0f)
                    work->pred_factor[i] =
                        static_cast<float>(std::exp(rp.pred_dist * (1.0 - rp.reach_volume[i] / rp.volume)));
                else
                    work->pred_factor[i] = 1.0f;
            } else {
                work->pred_factor[i] = 1.0f;
            }
        }
    }

    temp_response_cache *temp_cache = nullptr;  // checked on the first use
    if (kept_bytes > MAX_KEPT_BYTES) clear_reach_memory();
    reach_survival &kept = kept_survival[seg];
    begin_reach_game(kept);
    work->groups.clear();
    find_elements(seg, game);
    size_t nth = 0;
    for (release *rls = current->releases; rls; rls = rls->next) {
        rls_seg *e = work->element[nth++];
        const int spec = species_index(rls->species);
        if (spec < 0) {
            log_msg(L_ERROR, "Species not found in reach_model\n");
            return -1;
        }
        if (!e) continue;
        rls_seg_data *rec = game_record(e, game);
        if (!rec || !rec->passage) return -1;
        const bool starts_here = e == rls->path;

        const int L = release_season_steps(rls);
        const int start = 2 * rls->start_date;
        if (L <= 0 || start < 0) continue;
        if (starts_here)
            log_msg(L_DEBUG, "Processing release %s, river mile %.2f along %s\n",
                    rls->site ? rls->site->name.c_str() : "",
                    rls->site ? rls->site->rivermile : 0.0f, seg->seg_name.c_str());

        stock *st = rls->stock ? rls->stock : &rls->species->stock;
        hazard_group key;
        key.L = L;
        key.start = start;
        if (mortality_type.predation) {
            const species &sp = *rls->species;
            double c = 0.01 * sp.reach_pred_coef_mean;
            if (!suppressed(sp.reach_pred_coef_low, sp.reach_pred_coef_high))
                c = broken_stick_sample(0.01 * sp.reach_pred_coef_mean,
                                        0.01 * sp.reach_pred_coef_low,
                                        0.01 * sp.reach_pred_coef_high);
            c *= 0.00001;
            key.coef = c;
            key.density = static_cast<size_t>(spec) < rp.pred_mean.size() ? rp.pred_mean[spec] : 0.0;
            if (!temp_cache) temp_cache = temp_response_cache_for(seg, rp.water_temp);
            int bad = -1;
            key.response = temp_response_vec(temp_cache, &st->pred_temp_response_eqn, &bad);
            // Only the steps from the release's start are read.
            if (bad >= 0 && (bad = first_nonfinite_step(key.response, start)) >= 0) {
                const std::string whose = rls->species->name + " stock " + st->name;
                return equation_fault("predator temperature response", &st->pred_temp_response_eqn,
                                      whose.c_str(), seg->seg_name.c_str(), bad / 2,
                                      key.response[bad]);
            }
        }

        float *input = work->input.data();
        if (starts_here) {
            std::copy(rls->number, rls->number + STEPS_IN_SEASON, input);
        } else {
            const rls_seg_data *above = game_record(e->prev, game);
            if (!above || !above->passage) return -1;
            std::copy(above->passage, above->passage + STEPS_IN_SEASON, input);
        }
        if (rec->transported_in)
            for (int i = 0; i < STEPS_IN_SEASON; ++i) input[i] += rec->transported_in[i];

        if (seg->output_flags & OUTPUT_PASSAGE) {
            if (!rec->entering) {
                rec->entering.reset(new (std::nothrow) float[STEPS_IN_SEASON]());
                if (!rec->entering) {
                    log_msg(L_ERROR, "Error allocating route tracking in reach model\n");
                    return -1;
                }
            }
            // Fish let go after the season never enter the reach (its
            // site counts them censored), though the age reference below
            // is taken over every lot released.
            std::copy(input, input + L, rec->entering.get());
            std::fill(rec->entering.get() + L, rec->entering.get() + STEPS_IN_SEASON, 0.0f);
        }

        const double *gas = nullptr;
        if (mortality_type.gas_mort && spec < static_cast<int>(work->gas_mort.size())) {
            if (!work->gas_mort_of[spec]) {
                int bad = -1;
                const double *v = gas_mort_cached(gas_cache, seg, rp.gas_in, work->gasA.data(),
                                                  work->gasB.data(), &rls->species->gas_mort_eqn,
                                                  &rls->species->fish_depth_eqn, &bad);
                if (!v) {
                    bad = compute_gas_mort_vec(work->gas_mort[spec].data(), seg, rp.gas_in,
                                               work->gasA.data(), work->gasB.data(),
                                               &rls->species->gas_mort_eqn,
                                               &rls->species->fish_depth_eqn);
                    v = work->gas_mort[spec].data();
                }
                // Rates are kept at 0 or more where they are made, which
                // also finds the first that is not a finite number: it
                // stops the game.
                if (bad >= 0) [[unlikely]]
                    return equation_fault("gas mortality", &rls->species->gas_mort_eqn,
                                          rls->species->name.c_str(), seg->seg_name.c_str(),
                                          bad / SLICES_PER_DAY, v[bad]);
                work->gas_mort_of[spec] = v;
            }
            gas = work->gas_mort_of[spec] + 2 * start;
        }

        key.gas = gas;

        // The hazard: that of an earlier release of this call with the same
        // key, else summed from the predation rates of the release's steps.
        passage_hazard hz;
        const hazard_group *same = nullptr;
        for (const hazard_group &g : work->groups)
            if (g.same_key(key)) same = &g;
        if (same) {
            survival_rows &rows = kept.sets[same->set];
            hz = {rows.hazard.data(), &rows};
        } else {
            if (mortality_type.predation) {
                // Only the steps from the release's start are read.
                for (int i = start; i < STEPS_IN_SEASON; ++i)
                    work->pred[i] = pred_rate_of(key.coef, key.density * work->pred_factor[i],
                                                 key.response[i]);
            }
            hz = sum_hazard(gas, mortality_type.predation ? work->pred.data() + start : nullptr, L);
            if (hz.H) {
                hz.rows = &survival_rows_for(kept, hz.H, L);
                key.set = static_cast<size_t>(hz.rows - kept.sets.data());
                work->groups.push_back(key);
            }
        }

        const double distance = starts_here && rls->site ? rls->site->rivermile : rp.length;
        rec->censored += pass_reach(
            input, rec->passage, distance, rp.velocity + start, rp.water_temp + start, hz,
            rls->migr_draw, &st->migration_eqn, st->migration_factor + start, st->v_var, L,
            start, 2 * rls->smolt_onset, 2 * rls->smolt_finish, rls->length, starts_here, rls,
            &kept_migration[rls], seg->seg_name.c_str());
    }
    return 0;
}
