// Checks of the water invariants over every segment of the river.
#include "support/water_invariants.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "engine/records.h"

namespace {

// Every rule rejects non-finite values; non_negative also rejects values below 0, and unit rejects
// those outside 0..1.
enum class rule { finite, non_negative, unit };

// Collects one message per broken value until `limit` messages are held; after that, check and
// report add nothing.
struct checker {
    size_t limit;
    std::vector<std::string> found;

    // A null array is skipped, as are indices after the limit is reached.
    void check(const river_segment *s, const char *what, const float *v, int n, rule r) {
        if (!v) return;
        for (int i = 0; i < n && found.size() < limit; ++i) {
            const float x = v[i];
            const char *broken = nullptr;
            if (!std::isfinite(x))
                broken = "not finite";
            else if (r == rule::non_negative && x < 0.0f)
                broken = "below 0";
            else if (r == rule::unit && (x < 0.0f || x > 1.0f))
                broken = "outside 0..1";
            if (broken) {
                std::ostringstream line;
                line << s->seg_name << ' ' << what << '[' << i << "] = " << x << ": " << broken;
                found.push_back(line.str());
            }
        }
    }

    void report(const river_segment *s, const char *what, int d, double have, double want) {
        if (found.size() >= limit) return;
        std::ostringstream line;
        line << s->seg_name << ' ' << what << '[' << d << "] = " << have << ": expected " << want;
        found.push_back(line.str());
    }

    // Water is neither made nor lost along the river: a reach passes what
    // comes in from above less its loss, a dam passes what its upper
    // segment brings (a negative inflow is taken as none), and a dam below
    // a storage basin passes the headwater's inflow plus what the basin
    // gives up, never storing more than that inflow on a day it releases
    // nothing. Tolerance: a thousandth of the flow (float rounding).
    void check_balance(const river_segment *s) {
        // Relative tolerance of a thousandth of `b`, with a floor of 1e-3 absolute when |b| is
        // below 1: for b = 5000, a difference of up to 5 passes.
        auto near = [](double a, double b) {
            return std::fabs(a - b) <= 1e-3 * std::max(1.0, std::fabs(b));
        };
        switch (s->seg_type) {
        case REACH_SEG: {
            const reach_part *r = s->reach.get();
            // A reach with no upper segment, or one whose upper type has no flow array, is not
            // checked; a fork adds its outflow when present.
            const float *up = outflow(s->up), *fork = outflow(s->fork);
            if (!up) return;
            for (int d = 0; d < DAYS_IN_SEASON; ++d) {
                const double in = static_cast<double>(up[d]) + (fork ? fork[d] : 0.0f);
                // What the reach passes plus what it loses must equal the inflow: 1000 in with a
                // loss of 20 needs a flow of 980.
                if (!near(static_cast<double>(r->flow[d]) + r->loss[d], in))
                    report(s, "flow + loss", d, static_cast<double>(r->flow[d]) + r->loss[d], in);
                // The confluence flow, when that record exists, must equal the full inflow before
                // loss.
                if (r->confluence_gas && !near(r->confluence_gas->flow[d], in))
                    report(s, "confluence flow", d, r->confluence_gas->flow[d], in);
            }
            break;
        }
        case DAM_SEG: {
            const dam_part *dm = s->dam.get();
            const float *up = outflow(s->up);
            if (!up) return;
            const basin *b = dm->storage_basin.get();
            // The basin only enters the balance when the dam's upper segment is a headwater;
            // otherwise the dam must pass its inflow.
            const bool from_basin = b && s->up->seg_type == HEADWATER_SEG;
            for (int d = 0; d < DAYS_IN_SEASON; ++d) {
                // A negative upstream flow counts as 0.
                const double in = std::max(0.0f, up[d]);
                // The last day has no next-day volume, so it is checked as a plain pass-through.
                if (from_basin && d < DAYS_IN_SEASON - 1) {
                    // Positive change means the basin gave water up between day d and d + 1.
                    const double change = static_cast<double>(b->basin_volume[d]) - b->basin_volume[d + 1];
                    if (dm->flow[d] > 0.0f) {
                        // The flow must be the inflow plus change / 1.98347: an inflow of 1000
                        // with a change of 198.347 expects 1100.
                        if (!near(dm->flow[d], in + change / 1.98347))
                            report(s, "basin outflow", d, dm->flow[d], in + change / 1.98347);
                    } else if (-change > in * 1.98347 + 1e-3 * std::max(1.0, in * 1.98347)) {
                        report(s, "basin gain", d, -change, in * 1.98347);
                    }
                } else if (!near(dm->flow[d], in)) {
                    report(s, "flow", d, dm->flow[d], in);
                }
                // Each additional powerhouse in the chain must carry exactly the dam's flow; the
                // float comparison has no tolerance.
                for (const river_segment *ph = dm->additional_powerhouse; ph && ph->dam;
                     ph = ph->dam->additional_powerhouse)
                    if (ph->dam->flow[d] != dm->flow[d])
                        report(ph, "flow", d, ph->dam->flow[d], dm->flow[d]);
            }
            break;
        }
        default: break;
        }
    }

    // Only dams, reaches and headwaters have an outflow; any other type gives null, which skips
    // the balance check of the segment below.
    static const float *outflow(const river_segment *s) {
        if (!s) return nullptr;
        switch (s->seg_type) {
        case DAM_SEG: return s->dam->flow;
        case REACH_SEG: return s->reach->flow;
        case HEADWATER_SEG: return s->headw->flow;
        default: return nullptr;
        }
    }

    void check_gas(const river_segment *s, const char *what, const gas_dist *g) {
        if (!g) return;
        // The gas and fraction arrays run over slices; the flow array runs over days.
        check(s, what, g->gas[0], SLICES_IN_SEASON, rule::non_negative);
        check(s, what, g->gas[1], SLICES_IN_SEASON, rule::non_negative);
        check(s, what, g->fraction, SLICES_IN_SEASON, rule::unit);
        check(s, what, g->flow, DAYS_IN_SEASON, rule::non_negative);
    }
};

}  // namespace

std::vector<std::string> water_invariant_violations(size_t limit) {
    checker c{limit, {}};
    // Visits every segment in the list from river_mouth along next.
    for (const river_segment *s = river_mouth; s; s = s->next) {
        switch (s->seg_type) {
        case DAM_SEG:
        case POWERHOUSE_SEG: {
            const dam_part *d = s->dam.get();
            c.check(s, "flow", d->flow, DAYS_IN_SEASON, rule::non_negative);
            c.check(s, "phouse_flow_fraction", d->phouse_flow_fraction, SLICES_IN_SEASON, rule::unit);
            // Powerhouse segments are checked only for flow and powerhouse fraction.
            if (s->seg_type == POWERHOUSE_SEG) break;
            c.check(s, "spill", d->spill, SLICES_IN_SEASON, rule::unit);
            c.check(s, "planned_spill_fraction", d->planned_spill_fraction, SLICES_IN_SEASON,
                    rule::unit);
            c.check(s, "daylight", d->daylight, SLICES_IN_SEASON, rule::unit);
            c.check(s, "fb_depth", d->fb_depth, DAYS_IN_SEASON, rule::non_negative);
            c.check(s, "tr_depth", d->tr_depth, DAYS_IN_SEASON, rule::non_negative);
            c.check(s, "fb_drawdown", d->fb_drawdown, DAYS_IN_SEASON, rule::finite);
            c.check(s, "tr_drawdown", d->tr_drawdown, DAYS_IN_SEASON, rule::finite);
            c.check(s, "water_temp", d->water_temp, STEPS_IN_SEASON, rule::finite);
            c.check_gas(s, "gas_out", d->gas_out.get());
            // Volume is checked only for dams that have a storage basin.
            if (d->storage_basin)
                c.check(s, "basin_volume", d->storage_basin->basin_volume, DAYS_IN_SEASON,
                        rule::non_negative);
            break;
        }
        case REACH_SEG: {
            const reach_part *r = s->reach.get();
            c.check(s, "flow", r->flow, DAYS_IN_SEASON, rule::non_negative);
            c.check(s, "loss", r->loss, DAYS_IN_SEASON, rule::finite);
            c.check(s, "velocity", r->velocity, STEPS_IN_SEASON, rule::non_negative);
            c.check(s, "reach_volume", r->reach_volume, STEPS_IN_SEASON, rule::non_negative);
            c.check(s, "elevation_change", r->elevation_change, DAYS_IN_SEASON, rule::finite);
            c.check(s, "water_temp", r->water_temp, STEPS_IN_SEASON, rule::finite);
            // The single travel time is checked as an array of one value.
            c.check(s, "water_travel_time", &r->water_travel_time, 1, rule::non_negative);
            c.check_gas(s, "gas_out", r->gas_out.get());
            c.check_gas(s, "confluence_gas", r->confluence_gas.get());
            break;
        }
        case HEADWATER_SEG: {
            const headwater_part *h = s->headw.get();
            c.check(s, "flow", h->flow, DAYS_IN_SEASON, rule::non_negative);
            c.check(s, "water_temp", h->water_temp, STEPS_IN_SEASON, rule::finite);
            c.check_gas(s, "gas_out", h->gas_out.get());
            break;
        }
        default: break;
        }
    }
    return c.found;
}

std::vector<std::string> water_balance_violations(size_t limit) {
    checker c{limit, {}};
    // Only dams and reaches are balance-checked; other segment types fall through check_balance.
    for (const river_segment *s = river_mouth; s; s = s->next) c.check_balance(s);
    return c.found;
}

::testing::AssertionResult water_is_conserved() {
    const std::vector<std::string> found = water_balance_violations();
    // On failure, each violation is listed on its own indented line.
    if (found.empty()) return ::testing::AssertionSuccess();
    ::testing::AssertionResult r = ::testing::AssertionFailure();
    r << "water not conserved:";
    for (const std::string &line : found) r << "\n  " << line;
    return r;
}

::testing::AssertionResult water_is_sound() {
    const std::vector<std::string> found = water_invariant_violations();
    // Same reporting as water_is_conserved, for the value checks.
    if (found.empty()) return ::testing::AssertionSuccess();
    ::testing::AssertionResult r = ::testing::AssertionFailure();
    r << "water invariants broken:";
    for (const std::string &line : found) r << "\n  " << line;
    return r;
}
