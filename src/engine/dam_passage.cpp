// Passage of fish through a dam per six-hour slice: forebay delay and
// predation, the route split among spillway, bypass and turbines with
// their survivals, tailrace predation, and collection for transport while
// the dam's own start/stop rules say transport runs.
#include "engine/dam_passage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "engine/equation.h"
#include "engine/fish_equations.h"
#include "engine/log.h"
#include "engine/powerhouse.h"
#include "engine/random.h"
#include "engine/reach_passage.h"
#include "engine/records.h"
#include "engine/release_stats.h"
#include "engine/spill.h"
#include "engine/transport.h"

namespace {

bool variance_suppressed() { return (current->runtime_settings & RT_SUPPRESS_VARIANCE) != 0; }

// A broken-stick parameter: its mean unless it has a range and variance
// is on (the draw stays within [low, high]).
double draw(double mean, double low, double high) {
    if (low == high || variance_suppressed()) return mean;
    return broken_stick_sample(mean, low, high);
}

bool alloc_zeroed(std::unique_ptr<float[]> &v) {
    if (!v) v.reset(new (std::nothrow) float[STEPS_IN_SEASON]);
    if (!v) return false;
    std::fill(v.get(), v.get() + STEPS_IN_SEASON, 0.0f);
    return true;
}

// exp(x) remembered by the exact bits of x: the forebay and tailrace
// survivals of releases of one species at one slice repeat their
// arguments. The result is the library's exp of the same argument.
double exp_remembered(double x) {
    constexpr size_t SLOTS = 4096;
    struct slot {
        uint64_t key;
        double value;
        bool used;
    };
    static thread_local std::vector<slot> memo(SLOTS, slot{0, 0.0, false});
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    slot &m = memo[(bits ^ (bits >> 29) ^ (bits >> 47)) & (SLOTS - 1)];
    if (m.used && m.key == bits) return m.value;
    m = slot{bits, std::exp(x), true};
    return m.value;
}

// Forebay or tailrace predation rate for one slice, from the predators'
// temperature response of the slice.
double forebay_rate(double prob, double coef, double density, double drawdown, float response) {
    if (current->runtime_settings & RT_PRED_DENSITY_BY_VOLUME) {
        const double w = drawdown >= 1.0 ? 0.95 : drawdown;
        density /= (1.0 - w);
    }
    const double k = prob * 1e-5 * coef;
    return pred_rate_of(k, density, response);
}

} // namespace

float compute_fge(float base, const equation *eqn, double age, double drawdown) {
    const double z0 = eqn->param[0].value, z1 = eqn->param[1].value;
    const double t0 = eqn->param[2].value, dt = eqn->param[3].value;
    double z;
    if (age <= t0)
        z = z0;
    else if (age >= t0 + dt)
        z = z1;
    else
        z = z0 + (z1 - z0) * (age - t0) / dt;
    if (base >= 1.0f) return 1.0f; // full guidance at any depth scale
    const double L = std::log(1.0 - base);
    const double D = z0 * L / (-0.693) - drawdown;
    if (D < 0.0) return 0.0f;
    if (!(z > 0.0)) return D > 0.0 ? 1.0f : 0.0f;
    return static_cast<float>(1.0 - std::exp(-0.693 * D / z));
}

double delay_prob(double a_day, double a_night, double b_flow, double b_spill, double b_date,
                  double daylight, double velocity, double spill, double day) {
    const double p = exp_remembered(-0.25 * (daylight * a_day + (1.0 - daylight) * a_night +
                                             b_flow * velocity + b_spill * spill + b_date * day));
    return p > 1.0 ? 1.0 : p;
}

// Whether the dam has a reach right above it, whose water velocity is the
// forebay's.
static bool has_forebay_velocity(const river_segment *dam) {
    const river_segment *up = dam->up;
    return up && up->seg_type == REACH_SEG && up->reach;
}

double dam_delay_prob(river_segment *dam, const equation *eqn, int day, int season_slice,
                      int step) {
    if (!has_forebay_velocity(dam)) return 0.0;  // said once per game by dam_model
    const river_segment *up = dam->up;
    const double v = 2.0 * up->reach->velocity[step];
    const double f = dam->dam->spill[season_slice];
    const double l = dam->dam->daylight[season_slice];
    const eqn_param *p = eqn->param;
    return delay_prob(p[0].value, p[1].value, p[2].value, p[3].value, p[4].value, l, v, f, day);
}

namespace {

// Where the water of a slice goes, and so which routes are open to fish.
enum slice_water : int {
    WATER_POWERHOUSES = 0, // some powerhouse takes water: every route is open
    WATER_SPILL_ONLY = 1,  // no powerhouse runs, the flow spills: only the spillway is open
    WATER_NONE = 2,        // no water passes the dam: no route is open
};

// The parts of a route record that come before the spill share: the
// guided share G and the turbine and bypass passage sums over the
// powerhouses, and the forebay and tailrace predation rates. Draws in the
// model's order. `water_out` tells where the slice's water goes.
void route_before_spill(river_segment *dam, int spec, const stock *st, int day, int s, double age,
                        const float *temp_response, double *G_out, double *TURB_out,
                        double *BYP_out, double *Rf_out, double *Rt_out, int *water_out) {
    dam_part &dp = *dam->dam;
    const int slice = 4 * day + s;
    const int o = 2 * day + s / 2;
    const species &sp = specs[spec];

    double G = 0.0, TURB = 0.0, BYP = 0.0;
    // The shares' divisor (0: left as they are) was worked out where they
    // were set; a powerhouse without data for the species takes none of
    // its fish, and the divisor is then worked out here without it (-1).
    double divisor = dp.phouse_share_divisor[slice];
    bool powerhouse_runs = false;
    for (river_segment *P = dam; P; P = P->dam ? P->dam->additional_powerhouse : nullptr) {
        if (!P->dam) continue;
        if (static_cast<size_t>(spec) >= P->dam->species_data.size()) {
            divisor = -1.0;
            continue;
        }
        const double H = P->dam->phouse_flow_fraction[slice];
        if (H == 0.0) continue;
        if (H > 0.0) powerhouse_runs = true;
        const dam_species &ps = P->dam->species_data[spec];
        double C = 0.0;
        if (!(dp.fb_depth[day] < dp.bypass_elevation)) {
            C = is_night(s) ? draw(ps.night_fge_mean, ps.night_fge_low, ps.night_fge_high)
                            : draw(ps.day_fge_mean, ps.day_fge_low, ps.day_fge_high);
            if (current->runtime_settings & RT_AGE_DEPENDENT_FGE)
                C = compute_fge(static_cast<float>(C), &ps.fge_equation, age,
                                dp.forebay_depth - dp.fb_depth[day]);
        }
        const double Ts = draw(ps.turbine_mort_mean, ps.turbine_mort_low, ps.turbine_mort_high);
        const double Bs = draw(ps.bypass_mort_mean, ps.bypass_mort_low, ps.bypass_mort_high);
        G += C * H;
        TURB += (1.0 - Ts) * (1.0 - C) * H;
        BYP += C * H * (1.0 - Bs);
    }
    // The fish not spilled all go to the running powerhouses: their shares
    // are scaled to add up to 1 where rounding left their sum off 1.
    if (divisor != 0.0) [[unlikely]] {
        if (divisor < 0.0) divisor = powerhouse_share_divisor(dam, slice, spec);
        if (divisor != 0.0) {
            G /= divisor;
            TURB /= divisor;
            BYP /= divisor;
        }
    }

    const dam_species &ds = dp.species_data[spec];
    double Rf = 0.0, Rt = 0.0;
    if (mortality_type.predation != 0) {
        const double fcoef = draw(0.01 * sp.forebay_pred_coef_mean, 0.01 * sp.forebay_pred_coef_low,
                                  0.01 * sp.forebay_pred_coef_high);
        const double tcoef = draw(0.01 * sp.tailrace_pred_coef_mean,
                                  0.01 * sp.tailrace_pred_coef_low, 0.01 * sp.tailrace_pred_coef_high);
        float response = temp_response
                             ? temp_response[o]
                             : pred_temp_response(&st->pred_temp_response_eqn, dp.water_temp[o]);
        if (response < 0.0f) response = 0.0f; // as temp_response_vec keeps it
        Rf = forebay_rate(ds.predation_prob[s], fcoef, ds.pred_density_forebay,
                          dp.fb_drawdown[day], response);
        Rt = forebay_rate(ds.predation_prob[s], tcoef, ds.pred_density_tailrace,
                          dp.tr_drawdown[day], response);
    }
    *G_out = G;
    *TURB_out = TURB;
    *BYP_out = BYP;
    *Rf_out = Rf;
    *Rt_out = Rt;
    *water_out = powerhouse_runs      ? WATER_POWERHOUSES
                 : dp.spill[slice] > 0.0f ? WATER_SPILL_ONLY
                                          : WATER_NONE;
}

// What a route record holds apart from the spill share.
struct route_parts {
    double G, TURB, BYP, Sm;
    double fb_slice, fb_short, fb_transit, tr, pass_prob;
    int water; // slice_water
    // Set by finish_memo_parts for the routes of the route memo: the share
    // of the spilled fish that survive the spillway (1 - Sm, or NaN when
    // the delay is not a number), and the forebay carry-over below which
    // the fish left pass at once (never, while no water passes).
    double memo_spill_surv, carry_cut;
};

void route_parts_after(river_segment *dam, int spec, int day, int s, double Rf, double Rt,
                       route_parts *q) {
    const dam_part &dp = *dam->dam;
    const dam_species &ds = dp.species_data[spec];
    const bool predation = mortality_type.predation != 0;
    q->fb_slice = predation ? exp_remembered(-0.25 * Rf) : 1.0;
    q->fb_short = predation ? exp_remembered(-0.0625 * Rf) : 1.0;
    q->fb_transit = predation ? exp_remembered(-Rf * ds.mean_forebay_transit_time / 24.0) : 1.0;
    q->tr = predation ? exp_remembered(-Rt) : 1.0;
    q->pass_prob = 1.0 - dam_delay_prob(dam, &ds.delay_equation, day, 4 * day + s, 2 * day + s / 2);
}

// Made once for the memo's route parts of a slice, so that the release loop
// reads them as they are: without water through the dam no fish leaves
// the forebay (delay 1, and no carry-over let through), and a delay that
// is not a number marks the spill survival, the one value the loop tests.
void finish_memo_parts(route_parts *q) {
    const bool held = q->water == WATER_NONE;
    const bool bad_delay = !held && std::isnan(q->pass_prob);
    q->memo_spill_surv = bad_delay ? std::numeric_limits<double>::quiet_NaN() : 1.0 - q->Sm;
    if (held) q->pass_prob = 0.0;
    q->carry_cut = held ? 0.0 : 0.05;
}

// The route record of the parts, a spill share, the share of the spilled
// fish that survive the spillway and the chance to leave the forebay.
[[gnu::always_inline]] inline void fill_route_shares(const route_parts &q, double sp_frac,
                                                     double spill_survival, double pass_prob, double X,
                                                     int route_tracking, route_record *R) {
    R->spill_surv = sp_frac * spill_survival;
    R->turbine_surv = (1.0 - sp_frac) * q.TURB;
    R->bypass_surv = (1.0 - sp_frac) * (1.0 - X) * q.BYP;
    R->fb_surv_slice = q.fb_slice;
    R->fb_surv_short = q.fb_short;
    R->fb_surv_transit = q.fb_transit;
    R->tr_surv = q.tr;
    R->guided = (1.0 - sp_frac) * q.G;
    R->guided_transported = (1.0 - sp_frac) * q.G * X;
    R->pass_prob = pass_prob;
    R->turbine_share = route_tracking ? (1.0 - sp_frac) * (1.0 - q.G) : 0.0;
    R->spill_share = route_tracking ? sp_frac : 0.0;
}

// fill_route_record for memo parts: finish_memo_parts made their spillway
// survival and forebay chance, and the spill share comes from the slice's
// spill terms, which give 1 where only the spillway is open.
[[gnu::always_inline]] inline void fill_memo_route_record(const route_parts &q, double sp_frac,
                                                          double X, int route_tracking,
                                                          route_record *R) {
    fill_route_shares(q, sp_frac, q.memo_spill_surv, q.pass_prob, X, route_tracking, R);
}

inline void fill_route_record(const route_parts &q, double sp_frac, double X, int route_tracking,
                              route_record *R) {
    // The spill equation gives the share of the fish that pick the
    // spillway while the powerhouses run; with none running, the fish
    // that leave the forebay all pass by the spillway, the only open
    // route. The equation is still evaluated by the caller, so its draws
    // keep their place in the sequence.
    if (q.water == WATER_SPILL_ONLY) sp_frac = 1.0;
    R->held = q.water == WATER_NONE;
    // Without water through the dam no fish leaves the forebay: they wait
    // there, exposed to its predators, until water runs again, and those
    // still waiting at the season's end stay counted as held.
    fill_route_shares(q, sp_frac, 1.0 - q.Sm, R->held ? 0.0 : q.pass_prob, X, route_tracking, R);
}

// True when the route record of this species at this dam draws nothing but
// the spill equation's deviates: then every other part is the same for
// every release of the species in a slice and may be shared.
bool routes_shareable(river_segment *dam, int spec) {
    const dam_part &dp = *dam->dam;
    const river_segment *up = dam->up;
    if (!up || up->seg_type != REACH_SEG || !up->reach) return false;  // delay logs an error
    if (variance_suppressed()) return true;
    for (river_segment *P = dam; P; P = P->dam ? P->dam->additional_powerhouse : nullptr) {
        if (!P->dam || static_cast<size_t>(spec) >= P->dam->species_data.size()) continue;
        const dam_species &ps = P->dam->species_data[spec];
        if (!(ps.night_fge_low == ps.night_fge_high) || !(ps.day_fge_low == ps.day_fge_high) ||
            !(ps.turbine_mort_low == ps.turbine_mort_high) ||
            !(ps.bypass_mort_low == ps.bypass_mort_high))
            return false;
    }
    const species &sp = specs[spec];
    if (mortality_type.predation != 0 &&
        (!(sp.forebay_pred_coef_low == sp.forebay_pred_coef_high) ||
         !(sp.tailrace_pred_coef_low == sp.tailrace_pred_coef_high)))
        return false;
    const dam_species &ds = dp.species_data[spec];
    return ds.spill_mort_low == ds.spill_mort_high;
}

// Shared route records of one dam, remembered from game to game.
//
// For a species whose route record draws nothing but the spill deviates
// (routes_shareable), the route parts of a slice are a function of the
// values listed in route_inputs_of plus the key of the entry: species,
// season slice, the predators' temperature response of the slice (its
// bits) and, with age-dependent guidance, the fish's age (its bits). The
// spill equation's slice terms depend on the species and slice alone.
// Every dam_model call gathers those inputs again; when any byte differs
// from the snapshot the memo is emptied, so no entry outlives a change of
// its inputs. Between games of one water year nothing changes and every
// entry computed in the first game serves the others.
struct route_memo {
    struct entry {
        uint32_t response_bits;
        uint64_t age_bits;
        route_parts parts;
    };
    // A cell holds something only while its generation is the memo's:
    // emptying the memo starts a new generation, and a cell of an older
    // one is emptied when next used, keeping its storage for the new one.
    // The cells of a species lie in season-slice order, the order the
    // release loop reads them, and hold their first entry in place (most
    // cells never see a second key), so a lookup reads one compact cell.
    struct cell {
        uint64_t generation = 0;
        uint32_t response_bits = 0; // key of `parts`, while has_parts
        bool has_parts = false;
        bool spill_ready = false;
        uint64_t age_bits = 0;
        route_parts parts{};
        spill_terms spill;
        std::unique_ptr<std::vector<entry>> more; // entries of further keys
    };
    const river_segment *dam = nullptr;
    std::vector<unsigned char> inputs;             // snapshot of route_inputs_of
    std::vector<std::unique_ptr<cell[]>> cells;    // per species, per season slice
    uint64_t generation = 1;

    void clear() { ++generation; }
    // The cells of one species by season slice; they stay in place for
    // the memo's life.
    cell *of_species(size_t spec) {
        if (cells.size() <= spec) cells.resize(spec + 1);
        if (!cells[spec]) cells[spec].reset(new cell[SLICES_IN_SEASON]);
        return cells[spec].get();
    }
    cell &current(cell &c) const {
        if (c.generation != generation) {
            c.generation = generation;
            c.has_parts = false;
            c.spill_ready = false;
            if (c.more) c.more->clear();
        }
        return c;
    }
};

// Where route_inputs_of sends the inputs' bytes: recorded into a new
// snapshot, or compared with the memo's (no copy made; the comparison
// stops at the first byte that differs).
struct input_sink {
    std::vector<unsigned char> *record = nullptr;    // records when set
    const std::vector<unsigned char> *memo_inputs = nullptr; // else compares with this
    size_t at = 0;
    bool same = true;

    void bytes(const void *p, size_t n) {
        const auto *c = static_cast<const unsigned char *>(p);
        if (record) {
            record->insert(record->end(), c, c + n);
            return;
        }
        if (!same) return;
        if (memo_inputs->size() - at < n || std::memcmp(memo_inputs->data() + at, c, n) != 0) {
            same = false;
            return;
        }
        at += n;
    }
    // True when the compared bytes are the memo's snapshot, whole.
    bool matches() const { return same && at == memo_inputs->size(); }
};

template <class T>
void put(input_sink &b, const T &v) {
    b.bytes(&v, sizeof v);
}

void put_params(input_sink &b, const equation &e, int n) {
    put(b, e.id);
    for (int i = 0; i < n; ++i) put(b, e.param[i].value);
}

// Every value a shared route record or a slice's spill terms read besides
// the entry's key, in a fixed order: the run's switches, the powerhouse
// chain with its flow shares and per-species guidance and mortality means,
// the dam's depths, drawdowns, spill, daylight and per-species predation,
// delay and spill equations, the species' predation coefficients, and the
// velocity of the reach above.
void route_inputs_of(river_segment *dam, input_sink &b) {
    const dam_part &dp = *dam->dam;
    put(b, current->runtime_settings);
    put(b, mortality_type.predation);
    for (river_segment *P = dam; P; P = P->dam ? P->dam->additional_powerhouse : nullptr) {
        put(b, P);
        if (!P->dam) continue;
        const dam_part &pp = *P->dam;
        put(b, pp.species_data.size());
        b.bytes(pp.phouse_flow_fraction, sizeof pp.phouse_flow_fraction[0] * SLICES_IN_SEASON);
        for (const dam_species &ps : pp.species_data) {
            put(b, ps.day_fge_mean);
            put(b, ps.night_fge_mean);
            put(b, ps.turbine_mort_mean);
            put(b, ps.bypass_mort_mean);
            put_params(b, ps.fge_equation, 4);
        }
    }
    auto put_days = [&b](const float *v, int n) {
        b.bytes(v, sizeof *v * static_cast<size_t>(n));
    };
    put(b, dp.bypass_elevation);
    put(b, dp.forebay_depth);
    put_days(dp.fb_depth, DAYS_IN_SEASON);
    put_days(dp.fb_drawdown, DAYS_IN_SEASON);
    put_days(dp.tr_drawdown, DAYS_IN_SEASON);
    put_days(dp.spill, SLICES_IN_SEASON);
    put_days(dp.daylight, SLICES_IN_SEASON);
    for (const dam_species &ds : dp.species_data) {
        for (float p : ds.predation_prob) put(b, p);
        put(b, ds.pred_density_forebay);
        put(b, ds.pred_density_tailrace);
        put(b, ds.mean_forebay_transit_time);
        put(b, ds.spill_mort_mean);
        put_params(b, ds.delay_equation, 5);
        put_params(b, ds.spill_equation, 4);
    }
    put(b, specs.size());
    for (const species &sp : specs) {
        put(b, sp.forebay_pred_coef_mean);
        put(b, sp.tailrace_pred_coef_mean);
    }
    const river_segment *up = dam->up;
    put(b, up);
    if (up && up->seg_type == REACH_SEG && up->reach) put_days(up->reach->velocity, STEPS_IN_SEASON);
}

// The memos of the dams, one per dam; a memo of a dam no longer in the
// river is dropped when another dam needs a place.
thread_local std::vector<std::unique_ptr<route_memo>> route_memos;

route_memo &route_memo_for(river_segment *dam) {
    route_memo *m = nullptr;
    for (auto &p : route_memos)
        if (p->dam == dam) m = p.get();
    if (!m) {
        std::erase_if(route_memos, [](const std::unique_ptr<route_memo> &p) {
            return std::find(dams.begin(), dams.end(), p->dam) == dams.end();
        });
        route_memos.push_back(std::make_unique<route_memo>());
        m = route_memos.back().get();
        m->dam = dam;
    }
    input_sink now;
    now.memo_inputs = &m->inputs;
    route_inputs_of(dam, now);
    if (!now.matches()) {
        m->clear();
        m->inputs.clear();
        input_sink renewed;
        renewed.record = &m->inputs;
        route_inputs_of(dam, renewed);
    }
    return *m;
}

// The shared route parts, in cell c of species `spec` and slice s of day
// d, for fish of release r of the given age whose stock has the given
// temperature response; the key bits are those of the response of the
// slice's step (0 without predation) and of the age (0 unless guidance
// depends on it).
// new_shared_route computes and stores an entry the cell lacks; it stays
// out of line so that the lookup in the release loop stays small.
[[gnu::noinline]] const route_parts &new_shared_route(route_memo::cell &c, uint32_t response_bits,
                                                     uint64_t age_bits, river_segment *dam,
                                                     int spec, const release &r, int d, int s,
                                                     double age, const float *temp_response) {
    const stock *st = r.stock ? r.stock : &r.species->stock;
    route_parts q{};
    double Rf = 0.0, Rt = 0.0;
    route_before_spill(dam, spec, st, d, s, age, temp_response, &q.G, &q.TURB, &q.BYP, &Rf, &Rt,
                       &q.water);
    const dam_species &ds = dam->dam->species_data[static_cast<size_t>(spec)];
    q.Sm = draw(ds.spill_mort_mean, ds.spill_mort_low, ds.spill_mort_high);
    route_parts_after(dam, spec, d, s, Rf, Rt, &q);
    finish_memo_parts(&q);
    if (!c.has_parts) {
        c.response_bits = response_bits;
        c.age_bits = age_bits;
        c.parts = q;
        c.has_parts = true;
        return c.parts;
    }
    if (!c.more) c.more = std::make_unique<std::vector<route_memo::entry>>();
    c.more->push_back({response_bits, age_bits, q});
    return c.more->back().parts;
}

inline const route_parts &shared_route(route_memo::cell &c, uint32_t response_bits,
                                       uint64_t age_bits, river_segment *dam, int spec,
                                       const release &r, int d, int s, double age,
                                       const float *temp_response) {
    if (c.has_parts && c.response_bits == response_bits && c.age_bits == age_bits) return c.parts;
    if (c.more)
        for (const route_memo::entry &e : *c.more)
            if (e.response_bits == response_bits && e.age_bits == age_bits) return e.parts;
    return new_shared_route(c, response_bits, age_bits, dam, spec, r, d, s, age, temp_response);
}

// The spill equation's terms of the cell's species and slice, those of
// the spillway alone where it is the only open route.
const spill_terms &shared_spill(route_memo::cell &c, const dam_part &dp, int spec, int d, int s,
                                int water) {
    if (!c.spill_ready) {
        c.spill = spill_terms_of(&dp, spec, d, s);
        if (water == WATER_SPILL_ONLY) c.spill = spill_only_terms(c.spill);
        c.spill_ready = true;
    }
    return c.spill;
}

} // namespace

void pass_surv(river_segment *dam, int spec, const stock *st, int day, int s, double X,
               double age, route_record *R, int route_tracking, const float *temp_response) {
    dam_part &dp = *dam->dam;
    const dam_species &ds = dp.species_data[spec];
    route_parts q{};
    double Rf = 0.0, Rt = 0.0;
    route_before_spill(dam, spec, st, day, s, age, temp_response, &q.G, &q.TURB, &q.BYP, &Rf, &Rt,
                       &q.water);
    const double sp_frac = spill_prob(&dp, spec, day, s);
    q.Sm = draw(ds.spill_mort_mean, ds.spill_mort_low, ds.spill_mort_high);
    route_parts_after(dam, spec, day, s, Rf, Rt, &q);
    fill_route_record(q, sp_frac, X, route_tracking, R);
}

void forget_dam_routes() { route_memos.clear(); }

namespace {

// The dam model's stop on a route share that is not a number: from the
// spill equation when `spill`, else from the delay equation.
[[gnu::cold, gnu::noinline]] int route_fault(const river_segment *dam, int spec, const release &r,
                                            int day, bool spill, double value) {
    const dam_species &ds = dam->dam->species_data[static_cast<size_t>(spec)];
    return equation_fault(spill ? "spill" : "delay",
                          spill ? &ds.spill_equation : &ds.delay_equation,
                          r.species->name.c_str(), dam->seg_name.c_str(), day, value);
}

} // namespace

int dam_model(river_segment *dam, int game) {
    if (!dam || !dam->dam) return -1;
    dam_part &dp = *dam->dam;
    const translist *T = dp.transport.get();
    const bool tracking = (dam->output_flags & OUTPUT_ROUTING) != 0;
    const bool want_exit = (dam->output_flags & (OUTPUT_ROUTING | OUTPUT_TRANSPORT)) != 0;

    // Path elements and inputs of the releases at this dam.
    struct at_dam {
        release *rls;
        int spec;
        const float *base;   // released numbers or the passage above
        const float *transp; // transported fish landing here, or null
        rls_seg_data *rec;
        float late; // transported fish landing here after the season
        const float *temp_response; // of the release's stock here, per step
        int last_input;             // last step with fish entering, or -1
        route_memo::cell *routes;   // the species' memo routes, or null
    };
    std::vector<at_dam> here;
    for (release *rls = current->releases; rls; rls = rls->next) {
        rls->dam_rls_seg = nullptr;
        rls_seg *e = rls->path;
        while (e && e->seg != dam) e = e->next;
        if (!e) continue;
        rls->dam_rls_seg = e;
        rls_seg_data *rec = game_record(e, game);
        const int spec = species_index(rls->species);
        if (!rec || !rec->passage || spec < 0 ||
            static_cast<size_t>(spec) >= dp.species_data.size())
            return -1;
        const float *base = rls->number;
        if (e != rls->path) {
            const rls_seg_data *above = game_record(e->prev, game);
            if (!above || !above->passage) return -1;
            base = above->passage;
        }
        // Transported fish released at a dam enter its forebay.
        // Transport above has already counted its fish landing after the
        // season in this element; the forebay carry-over starts from 0
        // and those fish are added back when the season is done.
        here.push_back(
            {rls, spec, base, rec->transported_in.get(), rec, rec->censored, nullptr, -1, nullptr});
        rec->censored = 0.0f;
    }
    // The water velocity of the forebay is that of the reach right above;
    // a dam right below a headwater has none, and holds no fish back.
    if (!here.empty() && !has_forebay_velocity(dam))
        log_msg(L_WARNING,
                "no reach right above dam %s to give its forebay a water velocity: no passage "
                "delay taken\n",
                dam->seg_name.c_str());
    // One temperature response per stock and step, shared by the releases
    // and by forebay and tailrace; taken when a release first has fish here.
    temp_response_cache *temp_cache =
        mortality_type.predation && !here.empty() ? temp_response_cache_for(dam, dp.water_temp)
                                                  : nullptr;
    auto input = [](const at_dam &a, int k) {
        return a.transp ? a.base[k] + a.transp[k] : a.base[k];
    };

    // High-flow cut-off: the day on which the high-flow species' passage
    // exceeds its share of the season's total.
    int cutoff = 0;
    if (T) {
        float daily[DAYS_IN_SEASON] = {};
        float total = 0.0f;
        for (const at_dam &a : here) {
            if (a.rls->species != T->high_flow_species) continue;
            for (int k = 0; 2 * a.rls->start_date + k < STEPS_IN_SEASON && k < STEPS_IN_SEASON; ++k) {
                const float n = input(a, k);
                daily[(2 * a.rls->start_date + k) / 2] += n;
                total += n;
            }
        }
        if (total > 0.0f && T->hfl_passed_perc > 0.0f) {
            cutoff = 365;
            float running = 0.0f;
            for (int d = 0; d < DAYS_IN_SEASON; ++d) {
                running += daily[d];
                if (running > T->hfl_passed_perc * total) {
                    cutoff = d;
                    break;
                }
            }
        }
    }

    // The releases taking part in a step, in the order of `here`: a release
    // joins at its first step in the season and leaves once it has no fish
    // entering later and none held in the forebay, so the steps before and
    // after its fish pass cost nothing.
    constexpr size_t LEFT = static_cast<size_t>(-1);
    std::vector<size_t> joining;  // indices of `here` by the step they join
    for (size_t i = 0; i < here.size(); ++i) {
        at_dam &a = here[i];
        if (!a.transp) {
            a.last_input = last_nonzero(a.base, STEPS_IN_SEASON);
        } else {
            for (int k = STEPS_IN_SEASON - 1; k >= 0; --k)
                if (input(a, k) != 0.0f) {
                    a.last_input = k;
                    break;
                }
        }
        if (2 * a.rls->start_date < STEPS_IN_SEASON) joining.push_back(i);
    }
    auto join_step = [&here](size_t i) { return std::max(0, 2 * here[i].rls->start_date); };
    std::stable_sort(joining.begin(), joining.end(),
                     [&](size_t x, size_t y) { return join_step(x) < join_step(y); });
    size_t next_join = 0;
    std::vector<size_t> live;

    // Route records shared by releases and games (see route_memo).
    std::vector<char> shareable(dp.species_data.size(), 0);
    bool any_shareable = false;
    for (size_t i = 0; i < shareable.size() && i < specs.size(); ++i) {
        shareable[i] = routes_shareable(dam, static_cast<int>(i)) ? 1 : 0;
        any_shareable = any_shareable || shareable[i];
    }
    route_memo *memo = any_shareable ? &route_memo_for(dam) : nullptr;
    if (memo)
        for (at_dam &a : here)
            if (shareable[static_cast<size_t>(a.spec)])
                a.routes = memo->of_species(static_cast<size_t>(a.spec));
    // The memo routes of each species, read slice after slice.
    std::vector<const route_memo::cell *> species_routes;
    for (const at_dam &a : here)
        if (a.routes && std::find(species_routes.begin(), species_routes.end(), a.routes) ==
                            species_routes.end())
            species_routes.push_back(a.routes);
    const bool age_fge = (current->runtime_settings & RT_AGE_DEPENDENT_FGE) != 0;
    const bool predation = mortality_type.predation != 0;

    bool transporting = false, stopped_for_good = false, high_seen = false;
    int starts = 0, low_days = 0;
    float N = 0.0f;
    unsigned long long slices_routed = 0;
    for (int t = 0; t < STEPS_IN_SEASON; ++t) {
        const int d = t / 2, h = t % 2;
        if (T && h == 0 && !transporting && !stopped_for_good) {
            bool start;
            if (starts == 0)
                start = T->start_by_date ? d == T->start_date : N > T->start_count;
            else
                start = T->restart_by_date ? d == T->restart_date : N > T->restart_count;
            if (start) {
                ++starts;
                transporting = true;
                high_seen = false;
                low_days = 0;
                log_msg(L_MESSAGE, "transportation started at %s, day %d\n", dam->seg_name.c_str(), d);
            }
        }
        if (h == 0) N = 0.0f;

        // The cells of the next step come from far away (a game ago):
        // ask for them while this step works.
        if (t + 1 < STEPS_IN_SEASON)
            for (const route_memo::cell *c : species_routes) {
                const char *from = reinterpret_cast<const char *>(c + 2 * (t + 1));
                for (size_t b = 0; b < 2 * sizeof(route_memo::cell); b += 64)
                    __builtin_prefetch(from + b);
            }
        while (next_join < joining.size() && join_step(joining[next_join]) == t) {
            const size_t i = joining[next_join++];
            live.insert(std::upper_bound(live.begin(), live.end(), i), i);
        }
        bool left = false;
        for (size_t &slot : live) {
            at_dam &a = here[slot];
            release &r = *a.rls;
            const int k = t - 2 * r.start_date;
            if (k < 0) continue;
            if (k >= STEPS_IN_SEASON) {
                slot = LEFT;
                left = true;
                continue;
            }
            rls_seg_data &rec = *a.rec;
            if (k == 0) {
                rec.censored = 0.0f;
                if (T && !alloc_zeroed(rec.collected)) {
                    log_msg(L_ERROR, "Error allocating trns mem in dam_model\n");
                    return -1;
                }
                if (tracking) {
                    for (auto *v : {&rec.entering, &rec.turbine_entry, &rec.bypass_entry,
                                    &rec.spillway_entry})
                        if (!alloc_zeroed(*v)) {
                            log_msg(L_ERROR, "Error allocating route tracking in dam_model\n");
                            return -1;
                        }
                    if (!alloc_zeroed(rec.bypass_exit)) {
                        log_msg(L_ERROR, "Error allocating bypass mem in dam_model\n");
                        return -1;
                    }
                    if (!alloc_zeroed(rec.turbine_exit)) {
                        log_msg(L_ERROR, "Error allocating turbine mem in dam_model\n");
                        return -1;
                    }
                    if (!alloc_zeroed(rec.spillway_exit)) {
                        log_msg(L_ERROR, "Error allocating spillway mem in dam_model\n");
                        return -1;
                    }
                }
                if (want_exit && !alloc_zeroed(rec.transport_exit)) {
                    log_msg(L_ERROR, "Error allocating transport mem in dam_model\n");
                    return -1;
                }
            }
            if (k > a.last_input && rec.censored == 0.0f) {
                slot = LEFT;
                left = true;
                continue;
            }
            // Each release reads and adds to its own vectors step by
            // step: too many streams for the hardware to follow.
            if (k % 8 == 0 && k + 16 < STEPS_IN_SEASON) {
                __builtin_prefetch(&rec.passage[k + 16], 1);
                __builtin_prefetch(&a.base[k + 16]);
            }
            const float in = input(a, k);
            if (in == 0.0f && rec.censored == 0.0f) continue;
            slices_routed += 2;

            double X = 0.0;
            if (transporting) {
                X = (d < cutoff && dp.flow[d] >= T->high_flow)
                        ? 1.0 - dp.species_data[a.spec].separation_prob
                        : 1.0;
            }
            const double half = 0.5 * in;
            double carry = rec.censored;
            const double age = d - r.smolt_onset;
            if (temp_cache && !a.temp_response) {
                const stock *st = r.stock ? r.stock : &r.species->stock;
                int bad = -1;
                a.temp_response = temp_response_vec(temp_cache, &st->pred_temp_response_eqn, &bad);
                // Only the steps from this one on are still to be read.
                if (bad >= 0 && (bad = first_nonfinite_step(a.temp_response, t)) >= 0) {
                    const std::string whose = r.species->name + " stock " + st->name;
                    return equation_fault("predator temperature response",
                                          &st->pred_temp_response_eqn, whose.c_str(),
                                          dam->seg_name.c_str(), bad / 2, a.temp_response[bad]);
                }
            }
            const bool shared = a.routes && (!predation || a.temp_response);
            // Keys of the memo routes; the step's response serves both slices.
            uint32_t response_bits = 0;
            uint64_t age_bits = 0;
            if (shared) {
                if (predation)
                    std::memcpy(&response_bits, &a.temp_response[t], sizeof response_bits);
                if (age_fge) std::memcpy(&age_bits, &age, sizeof age_bits);
            }
            for (int s = 2 * h; s <= 2 * h + 1; ++s) {
                route_record R;
                // Clamped shares are never NaN; a NaN that came through
                // the spill or delay equation stops the game here.
                double carry_cut;
                if (shared) {
                    // Releases of one species in one slice share all but
                    // the spill share, which draws its deviates per call.
                    route_memo::cell &c = memo->current(a.routes[4 * d + s]);
                    const route_parts &q = shared_route(c, response_bits, age_bits, dam, a.spec,
                                                        r, d, s, age, a.temp_response);
                    const double sp = spill_prob_of(shared_spill(c, dp, a.spec, d, s, q.water));
                    fill_memo_route_record(q, sp, X, tracking, &R);
                    carry_cut = q.carry_cut;
                    // The memo parts carry a NaN of the delay into the
                    // spill survival, so one test serves the slice.
                    if (std::isnan(R.spill_surv)) [[unlikely]] {
                        const double spilled = sp * (1.0 - q.Sm);
                        return route_fault(dam, a.spec, r, d, std::isnan(spilled),
                                           std::isnan(spilled) ? spilled : q.pass_prob);
                    }
                } else {
                    // pass_surv sets every field.
                    const stock *st = r.stock ? r.stock : &r.species->stock;
                    pass_surv(dam, a.spec, st, d, s, X, age, &R, tracking, a.temp_response);
                    carry_cut = R.held ? 0.0 : 0.05;
                    if (std::isnan(R.spill_surv) || std::isnan(R.pass_prob)) [[unlikely]] {
                        const bool spill = std::isnan(R.spill_surv);
                        return route_fault(dam, a.spec, r, d, spill,
                                           spill ? R.spill_surv : R.pass_prob);
                    }
                }
                double P = (half * R.fb_surv_transit * R.fb_surv_short + carry) * R.pass_prob;
                carry = (half * R.fb_surv_transit + carry) * (1.0 - R.pass_prob) * R.fb_surv_slice;
                // The fish left pass at once; while no water passes the
                // dam the cut is 0 and they all wait.
                if (carry < carry_cut) {
                    P += carry;
                    carry = 0.0;
                }
                rec.passage[k] += static_cast<float>(
                    P * (R.spill_surv + R.turbine_surv + R.bypass_surv) * R.tr_surv);
                if (tracking) {
                    rec.entering[k] += static_cast<float>(P);
                    rec.turbine_entry[k] += static_cast<float>(P * R.turbine_share);
                    rec.bypass_entry[k] += static_cast<float>(P * R.guided);
                    rec.spillway_entry[k] += static_cast<float>(P * R.spill_share);
                    rec.bypass_exit[k] += static_cast<float>(P * R.bypass_surv);
                    rec.turbine_exit[k] += static_cast<float>(P * R.turbine_surv);
                    rec.spillway_exit[k] += static_cast<float>(P * R.spill_surv);
                }
                if (T && !stopped_for_good) {
                    if (transporting) {
                        const float n = static_cast<float>(P * R.guided_transported);
                        rec.collected[k] += n;
                        N += n;
                    } else {
                        N += static_cast<float>(P * R.guided);
                    }
                }
            }
            rec.censored = static_cast<float>(carry);
        }
        if (left) live.erase(std::remove(live.begin(), live.end(), LEFT), live.end());

        if (T && h == 1 && transporting && !stopped_for_good) {
            bool stop = false;
            if (d == T->end_date) {
                stop = true;
            } else {
                if (N > T->end_count) high_seen = true;
                if (N < T->end_count && high_seen)
                    ++low_days;
                else
                    low_days = 0;
                if (low_days >= T->num_low_days) stop = true;
            }
            if (stop) {
                transporting = false;
                if (T->max_restarts >= 0 && starts > T->max_restarts) stopped_for_good = true;
                log_msg(L_MESSAGE, "transportation stopped at %s, day %d\n", dam->seg_name.c_str(), d);
            }
        }
    }

    for (at_dam &a : here) a.rec->censored += a.late;
    passage_multiply_adds += 5 * slices_routed;

    if (T) {
        for (at_dam &a : here)
            if (transport_fish(a.rls, a.rls->dam_rls_seg, T, game) != 0) return -1;
    }
    return 0;
}

float compute_fge_eqn_val(double age, const equation *eqn, int phouse, int spec, int which) {
    if (phouse < 0 || static_cast<size_t>(phouse) >= phouses.size()) return 0.0f;
    river_segment *seg = phouses[phouse];
    // An additional powerhouse stands for the dam whose chain holds it.
    if (seg && seg->seg_type == POWERHOUSE_SEG) {
        river_segment *owner = nullptr;
        for (river_segment *d : dams) {
            for (river_segment *p = d && d->dam ? d->dam->additional_powerhouse : nullptr; p;
                 p = p->dam ? p->dam->additional_powerhouse : nullptr)
                if (p == seg) owner = d;
            if (owner) break;
        }
        seg = owner;
    }
    if (!seg || !seg->dam || spec < 0 || static_cast<size_t>(spec) >= seg->dam->species_data.size())
        return 0.0f;
    const dam_part &dp = *seg->dam;
    const dam_species &ds = dp.species_data[spec];
    float base;
    switch (which) {
    case 0:
        base = ds.night_fge_mean;
        break;
    case 1:
        if (ds.night_fge_low == ds.night_fge_high) return -1.0f;
        base = ds.night_fge_low;
        break;
    case 2:
        if (ds.night_fge_low == ds.night_fge_high) return -1.0f;
        base = ds.night_fge_high;
        break;
    default:
        return 0.0f;
    }
    // Held in the season before the conversion; a NaN age or parameter
    // reads the season's first day.
    const double at = age + eqn->param[4].value;
    const int day = at >= 0.0 ? (at < DAYS_IN_SEASON ? static_cast<int>(at) : DAYS_IN_SEASON - 1) : 0;
    if (dp.fb_depth[day] < dp.bypass_elevation) return 0.0f;
    if (!(current->runtime_settings & RT_AGE_DEPENDENT_FGE)) return base * 100.0f;
    double elev = 0.0;
    if (const river_segment *up = seg->up) {
        if (up->reach)
            elev = up->reach->elevation_change[day];
        else if (up->headw)
            elev = up->headw->elevation_change[day];
    }
    return compute_fge(base, eqn, age, -elev) * 100.0f;
}

int compute_fpe(float *result, const rls_seg_data *rec) {
    if (!result || !rec || !rec->entering || !rec->turbine_entry) return 0;
    for (int k = 0; k < STEPS_IN_SEASON; ++k)
        result[k] = rec->entering[k] == 0.0f ? 1.0f : 1.0f - rec->turbine_entry[k] / rec->entering[k];
    return 1;
}
