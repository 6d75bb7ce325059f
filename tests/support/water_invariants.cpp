// Checks of the water invariants over every segment of the river.
#include "support/water_invariants.h"

#include <cmath>
#include <sstream>

#include "engine/records.h"

namespace {

enum class rule { finite, non_negative, unit };

struct checker {
    size_t limit;
    std::vector<std::string> found;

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

    void check_gas(const river_segment *s, const char *what, const gas_dist *g) {
        if (!g) return;
        check(s, what, g->gas[0], SLICES_IN_SEASON, rule::non_negative);
        check(s, what, g->gas[1], SLICES_IN_SEASON, rule::non_negative);
        check(s, what, g->fraction, SLICES_IN_SEASON, rule::unit);
        check(s, what, g->flow, DAYS_IN_SEASON, rule::non_negative);
    }
};

}  // namespace

std::vector<std::string> water_invariant_violations(size_t limit) {
    checker c{limit, {}};
    for (const river_segment *s = river_mouth; s; s = s->next) {
        switch (s->seg_type) {
        case DAM_SEG:
        case POWERHOUSE_SEG: {
            const dam_part *d = s->dam.get();
            c.check(s, "flow", d->flow, DAYS_IN_SEASON, rule::non_negative);
            c.check(s, "phouse_flow_fraction", d->phouse_flow_fraction, SLICES_IN_SEASON, rule::unit);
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

::testing::AssertionResult water_is_sound() {
    const std::vector<std::string> found = water_invariant_violations();
    if (found.empty()) return ::testing::AssertionSuccess();
    ::testing::AssertionResult r = ::testing::AssertionFailure();
    r << "water invariants broken:";
    for (const std::string &line : found) r << "\n  " << line;
    return r;
}
