// Water of the whole river, computed forward from the headwaters to the
// mouth in one post-order walk of the river tree: daily flows (kcfs) and
// the reach losses that keep minimum flows, water temperature per half-day
// step mixed at confluences, forebay and tailrace depths of dams (ft),
// reach cross-sections (sq ft) and velocities (miles per half-day step),
// the dissolved-gas records and their computation, spill and powerhouse
// shares of each dam day, and the water travel time of reaches (days).
#include "engine/flow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/defaults.h"
#include "engine/fault_days.h"
#include "engine/gas.h"
#include "engine/log.h"
#include "engine/powerhouse.h"
#include "engine/records.h"
#include "engine/spill.h"
#include "engine/run_state.h"

namespace {

bool stop_requested() { return run_mode.stop.load() != 0; }

// Reuse of a game's water (see compute_game_water).
bool water_reuse_allowed = false;
bool water_valid = false;
// Inputs the walk changed in place during the current computation.
unsigned water_adjustments = 0;

// Stores a computed value into one of the walk's own inputs, counting a
// change of its bits.
void adjust(float &target, float value) {
    if (std::memcmp(&target, &value, sizeof value) != 0) ++water_adjustments;
    target = value;
}

// A new gas record owning its two 1464-slice series.
std::unique_ptr<gas_dist> new_gas_record() {
    auto g = std::make_unique<gas_dist>();
    for (int k = 0; k < 2; ++k) {
        g->gas_store[k].assign(SLICES_IN_SEASON, 0.0f);
        g->gas[k] = g->gas_store[k].data();
    }
    return g;
}

gas_dist *own_gas(river_segment *seg) {
    switch (seg->seg_type) {
    case DAM_SEG: return seg->dam->gas_out.get();
    case REACH_SEG: return seg->reach->gas_out.get();
    case HEADWATER_SEG: return seg->headw->gas_out.get();
    default: return nullptr;
    }
}

const float *elevation_change_of(const river_segment *seg) {
    if (seg->seg_type == REACH_SEG) return seg->reach->elevation_change;
    if (seg->seg_type == HEADWATER_SEG) return seg->headw->elevation_change;
    return nullptr;
}

void copy_given_gas(gas_dist *out, const float *given) {
    std::memcpy(out->gas[0], given, sizeof(float) * SLICES_IN_SEASON);
    std::memcpy(out->gas[1], given, sizeof(float) * SLICES_IN_SEASON);
}

// Step 4 of a segment: allocate the gas records on the first computation,
// wire gas_in to the record above, and point gas_out at the segment's own
// flow and split. Returns 0, or 1 after a message.
int wire_gas(river_segment *s) {
    if (s->fork && s->seg_type != REACH_SEG) {
        log_msg(L_ERROR, "confluence at %s is not a reach\n", s->seg_name.c_str());
        return 1;
    }
    if (!own_gas(s)) {
        // A segment gets its records whole or not at all: without memory
        // for every series it keeps none, and the caller names it.
        try {
            switch (s->seg_type) {
            case DAM_SEG: s->dam->gas_out = new_gas_record(); break;
            case REACH_SEG: {
                auto out = new_gas_record();
                std::unique_ptr<gas_dist> c;
                if (s->fork) {
                    c = new_gas_record();
                    c->flow_store.assign(DAYS_IN_SEASON, 0.0f);
                    c->flow = c->flow_store.data();
                    c->fraction_store.assign(SLICES_IN_SEASON, 0.0f);
                    c->fraction = c->fraction_store.data();
                    c->side = (find_fork_side(s, s->fork) == 1) ? 0 : 1;
                }
                s->reach->confluence_gas = std::move(c);
                s->reach->gas_out = std::move(out);
                break;
            }
            case HEADWATER_SEG: {
                auto g = new_gas_record();
                g->fraction_store.assign(SLICES_IN_SEASON, 0.0f);
                g->fraction = g->fraction_store.data();
                s->headw->gas_out = std::move(g);
                break;
            }
            default:
                log_msg(L_FATAL, "bad seg type %d in gas init\n", s->seg_type);
                return 1;
            }
        } catch (const std::bad_alloc &) {
            return 1;
        }
    }

    if (s->seg_type != HEADWATER_SEG) {
        gas_dist *in = nullptr;
        if (s->fork)
            in = s->reach->confluence_gas.get();
        else if (s->up)
            in = own_gas(s->up);
        // The segment above stopped before it had a gas record, or before
        // its record was wired to its water (its own input was missing).
        if (!in || !in->fraction) return 1;
        if (s->seg_type == DAM_SEG)
            s->dam->gas_in = in;
        else
            s->reach->gas_in = in;
    }

    switch (s->seg_type) {
    case DAM_SEG: {
        gas_dist *g = s->dam->gas_out.get();
        g->flow = s->dam->flow;
        g->fraction = s->dam->spill;
        g->side = s->dam->spill_side;
        break;
    }
    case REACH_SEG: {
        gas_dist *g = s->reach->gas_out.get();
        g->flow = s->reach->flow;
        g->fraction = s->reach->gas_in->fraction;
        g->side = s->reach->gas_in->side;
        break;
    }
    case HEADWATER_SEG: {
        gas_dist *g = s->headw->gas_out.get();
        g->flow = s->headw->flow;
        g->side = 0;
        break;
    }
    default: break;
    }
    return 0;
}

// Step 5: below a confluence the two branches' gas is mixed across the
// river at the branches' temperatures and carried the same on both sides.
void mix_confluence(river_segment *s) {
    gas_dist *c = s->reach->confluence_gas.get();
    const gas_dist *fork_gas = own_gas(s->fork);
    const gas_dist *up_gas = own_gas(s->up);
    const int k = c->side;
    mix_gas_instantaneously(c->gas[1 - k], fork_gas, nullptr, nullptr);
    mix_gas_instantaneously(c->gas[k], up_gas, nullptr, nullptr);
    for (int d = 0; d < DAYS_IN_SEASON; ++d) {
        const float total = fork_gas->flow[d] + up_gas->flow[d];
        c->flow[d] = total;
        const float share = (total == 0.0f) ? 0.0f : up_gas->flow[d] / total;
        for (int i = SLICES_PER_DAY * d; i < SLICES_PER_DAY * (d + 1); ++i) c->fraction[i] = share;
    }
    const float *t_up = get_temp_ptr(s->up);
    const float *t_fork = get_temp_ptr(s->fork);
    const float *t1 = (k == 1) ? t_up : t_fork;
    const float *t0 = (k == 1) ? t_fork : t_up;
    mix_gas_instantaneously(c->gas[0], c, t1, t0);
    std::memcpy(c->gas[1], c->gas[0], sizeof(float) * SLICES_IN_SEASON);
}

// Cross-section area (sq ft) of a reach with bank angle tangent bt, lower
// and upper depths l and u (ft), bottom width w and a change e of the water
// surface at the lower end.
double cross_section(double w, double bt, double l, double u, double e) {
    if (e == 0.0) {
        if (u == l) return (w - bt * l) * l;
        return 0.5 * w * (u + l) - (bt / 3.0) * (0.5 * (u + l) * (u + l) + u * l);
    }
    if (u == l) return (w - bt * (l - e)) * (l + e);
    const double g = (-e >= u) ? 0.0
                               : (u + e) * (u + e) / (l - u) *
                                     (0.5 * w - bt * (l / 2.0 + u / 6.0 - e / 3.0));
    return (l + e) * (l + e) / (l - u) * (0.5 * w - bt * (l / 6.0 + u / 2.0 - e / 3.0)) - g;
}

// Step 6 for a reach: losses, flows, geometry and velocities, gas and
// water travel time. Returns the local failure count.
int compute_reach(river_segment *s, float *in) {
    reach_part *r = s->reach.get();
    const char *name = s->seg_name.c_str();
    char days_text[96];

    // Days the minimum flow raised the loss by more than a rounding: the
    // first such day's values, and the lowest inflow of them all.
    fault_days short_days;
    float first_in = 0.0f, first_loss = 0.0f, first_new_loss = 0.0f, lowest_in = 0.0f;
    for (int d = 0; d < DAYS_IN_SEASON; ++d) {
        const float q = in[d] - r->loss[d];
        if (q < r->flow_min) {
            const float new_loss = in[d] - r->flow_min;
            if (r->flow_min - q > 0.0001f) {
                if (short_days.days == 0) {
                    first_in = lowest_in = in[d];
                    first_loss = r->loss[d];
                    first_new_loss = new_loss;
                }
                lowest_in = std::min(lowest_in, in[d]);
                short_days.note(d);
            }
            adjust(r->loss[d], new_loss);
        }
        in[d] -= r->loss[d];
        r->flow[d] = in[d];
    }
    if (short_days.days == 1)
        log_msg(L_WARNING,
                "insufficient flow (%.2f) on day %d at %s;\n ...adjusting (old loss: %.2f, new loss: %.2f, flow "
                "min: %.2f)\n",
                first_in, short_days.first, name, first_loss, first_new_loss, r->flow_min);
    else if (short_days.days > 1)
        log_msg(L_WARNING,
                "insufficient flow (lowest %.2f) at %s%s;\n ...adjusting the losses (flow min: "
                "%.2f)\n",
                lowest_in, name, on_days(short_days, days_text, sizeof days_text), r->flow_min);
    for (int d = 0; d < DAYS_IN_SEASON; ++d) adjust(r->flow_max, std::max(r->flow_max, r->flow[d]));

    const double bt = std::tan(static_cast<double>(r->slope));
    const double w = r->width;
    const double l = r->lower_depth;
    const double u = r->upper_depth;
    if (r->volume < 0.0f) adjust(r->volume, static_cast<float>(cross_section(w, bt, l, u, 0.0)));
    if (r->volume < 0.0f) {
        log_msg(L_ERROR, "volume < 0 in %s;\n\tcheck river description file\n", name);
        return 1;
    }

    // The lowest water surface a drawdown may leave: 5% of the lower
    // depth. Compared as stored, so a clamped day is not reported again by
    // the next computation.
    const float lowest = static_cast<float>(-0.95 * l);
    fault_days clamped_days;
    for (int d = 0; d < DAYS_IN_SEASON; ++d) {
        if (r->elevation_change[d] < lowest) {
            clamped_days.note(d);
            adjust(r->elevation_change[d], lowest);
        }
        const double e = r->elevation_change[d];
        double q = static_cast<double>(in[d]) + 0.5 * r->loss[d];  // flow halfway down
        if (q < 0.0) q = 0.0;
        const double area = cross_section(w, bt, l, u, e);
        double v;
        if (-e < u || l <= u) {
            v = (area == 0.0) ? 0.0 : q / area;
        } else if (q == 0.0) {
            v = 0.0;
        } else {
            // The drawdown exposes the upper end: part of the reach runs
            // free at the free-flowing velocity.
            const double free_part = 1.0 - (l + e) / (l - u);
            if (free_part <= 0.0) {
                // Nothing runs free: a reach narrowing to no depth at its
                // upper end, with no drawdown.
                v = (area == 0.0) ? 0.0 : q / area;
            } else {
                const double denom = area / q + free_part / (0.1 * current->ufree);
                v = (current->ufree > 0.0f && denom > 0.0) ? 1.0 / denom : 0.0;
            }
        }
        const float vel = static_cast<float>(v * 0.19 * 43200.0);
        for (int h = STEPS_PER_DAY * d; h < STEPS_PER_DAY * (d + 1); ++h) {
            r->reach_volume[h] = static_cast<float>(area);
            r->velocity[h] = vel;
        }
    }

    if (clamped_days.days > 0)
        log_msg(L_WARNING, "elevation drop below depth in reach %s%s\n\tadjusting...\n", name,
                on_days(clamped_days, days_text, sizeof days_text));

    int n = 0;
    if (r->output_gas)
        copy_given_gas(r->gas_out.get(), r->output_gas.get());
    else
        n += compute_reach_gas(r->gas_out.get(), r->gas_in, s);

    r->water_travel_time =
        water_tt(s, current->water_travel_first_day, current->water_travel_last_day);

    const gas_dist *g = r->gas_out.get();
    log_msg(L_DEBUG,
            "reach %s length(mi) %6.2f,\n\tday 1:  vel(mi/hr) %6.2f, vel_conv(mi/day) %f, "
            "\n\tvol(acre-ft) %6.0f, nsat %6.2f, temp %6.2f\n",
            name, r->length, r->velocity[2] / 12.0,
            r->volume > 0.0f ? 43200.0 * 0.19 * 2.0 / r->volume : 0.0,
            r->reach_volume[2] * r->length * 640.0 / 5280.0, g->gas[g->side ? 1 : 0][4],
            r->water_temp[2]);
    return n;
}

// Step 7 for a dam. Returns the local failure count; *early is set when
// the dam could not be computed at all.
int compute_dam(river_segment *s, float *in, bool *early) {
    dam_part *dam = s->dam.get();
    const char *name = s->seg_name.c_str();
    *early = false;
    if (!s->up || !s->down ||
        (s->up->seg_type != REACH_SEG && s->up->seg_type != HEADWATER_SEG) ||
        s->down->seg_type != REACH_SEG) {
        log_msg(L_ERROR, "dam not enclosed by reaches at %s\n", name);
        *early = true;
        return 1;
    }
    clear_powerhouse_fractions(s);
    std::fill(dam->spill, dam->spill + SLICES_IN_SEASON, 0.0f);

    const float *e_up = elevation_change_of(s->up);
    const float *e_down = elevation_change_of(s->down);
    const float tail_full = dam->tailrace_elevation - dam->floor_elevation;
    const bool from_basin = dam->storage_basin && s->up->seg_type == HEADWATER_SEG;
    int n = 0;
    float largest = 0.0f;

    fault_days dry_forebay, free_tailrace, negative_inflow;
    for (int d = 0; d < DAYS_IN_SEASON; ++d) {
        dam->fb_depth[d] = dam->forebay_depth + e_up[d];
        if (dam->fb_depth[d] < 0.0f) {
            dam->fb_depth[d] = 0.0f;
            dry_forebay.note(d);
            ++n;
        }
        dam->tr_depth[d] = tail_full + e_down[d];
        // A tailrace without depth runs free; the basin model needs water
        // in the tailrace.
        if (dam->tr_depth[d] <= 0.0f) {
            dam->tr_depth[d] = 1.0f;
            free_tailrace.note(d);
        }
        dam->fb_drawdown[d] = (dam->forebay_depth > 0.0f)
                                  ? (dam->forebay_depth - dam->fb_depth[d]) / dam->forebay_depth
                                  : 0.0f;
        dam->tr_drawdown[d] = (tail_full > 0.0f) ? (tail_full - dam->tr_depth[d]) / tail_full : 0.0f;

        // The rivers above never hand a dam less than no water (their
        // inflows and losses keep at or above their minimums): a negative
        // inflow is a fault of the model, and stops the game.
        if (in[d] < 0.0f) {
            in[d] = 0.0f;
            negative_inflow.note(d);
            ++n;
        }
        if (from_basin && d < DAYS_IN_SEASON - 1) {
            calculate_flow(s, d);
            in[d] = dam->flow[d];
        } else {
            dam->flow[d] = in[d];
        }
        largest = std::max(largest, dam->flow[d]);
        for (river_segment *ph = dam->additional_powerhouse; ph; ph = ph->dam->additional_powerhouse)
            ph->dam->flow[d] = in[d];
        set_final_spill(s, d);
        set_powerhouse_fractions(s, d);
    }
    adjust(dam->flow_max, std::max(dam->flow_max, largest));
    char days_text[96];
    if (dry_forebay.days > 0)
        log_msg(L_ERROR, "negative forebay depth at %s%s\n", name,
                on_days(dry_forebay, days_text, sizeof days_text));
    if (free_tailrace.days > 0)
        log_msg(L_WARNING, "free running tailrace (depth 1) at %s%s\n", name,
                on_days(free_tailrace, days_text, sizeof days_text));
    if (negative_inflow.days > 0)
        log_msg(L_ERROR, "negative flow at %s%s\n", name,
                on_days(negative_inflow, days_text, sizeof days_text));

    if (dam->output_gas)
        copy_given_gas(dam->gas_out.get(), dam->output_gas.get());
    else
        n += compute_dam_gas(s);
    return n;
}

}  // namespace

float *get_temp_ptr(river_segment *seg) {
    switch (seg->seg_type) {
    case DAM_SEG: return seg->dam->water_temp;
    case REACH_SEG: return seg->reach->water_temp;
    case HEADWATER_SEG: return seg->headw->water_temp;
    default:
        log_msg(L_ERROR, "cannot get temperature of seg %s\n", seg->seg_name.c_str());
        return nullptr;
    }
}

int compute_all_flow() {
    // The stop word is left alone: only the start of a run clears it, so a
    // Cancel that arrives before this walk still stops it.
    water_valid = false;
    try {
        const int r = compute_flow(river_mouth, nullptr);
        set_system_water_tt();
        return r;
    } catch (const std::bad_alloc &) {
        // The walk's own stack and day arrays are given back on the way out.
        log_msg(L_ERROR, "out of memory computing the river's water\n");
        return 1;
    }
}

int compute_game_water() {
    if (stop_requested()) water_valid = false;
    if (water_reuse_allowed && water_valid) return 0;
    const unsigned adjustments_before = water_adjustments;
    const uint64_t messages_before = log_messages_shown.load();
    const int r = compute_all_flow();
    water_valid = water_reuse_allowed && r == 0 && water_adjustments == adjustments_before &&
                  log_messages_shown.load() == messages_before && !stop_requested();
    return r;
}

void set_water_reuse(bool allowed) {
    water_reuse_allowed = allowed;
    if (!allowed) water_valid = false;
}

void invalidate_water() { water_valid = false; }

namespace {

// Day arrays of the flow walk: a segment's inflow and its fork branch's
// inflow. Taken when first written, so only the segments whose water waits
// for a confluence hold one; given back when the segment is done.
class day_arrays {
public:
    float *take() {
        if (spare_.empty()) return new_array();
        float *a = spare_.back();
        spare_.pop_back();
        std::fill(a, a + DAYS_IN_SEASON, 0.0f);
        return a;
    }
    void give_back(float *&a) {
        if (a) spare_.push_back(a);
        a = nullptr;
    }

private:
    float *new_array() {
        owned_.push_back(std::make_unique<float[]>(DAYS_IN_SEASON));
        return owned_.back().get();
    }
    std::vector<std::unique_ptr<float[]>> owned_;
    std::vector<float *> spare_;
};

// A segment of the flow walk. Its inflow arrays are null until a branch
// adds water to them (null reads as no water).
struct flow_frame {
    river_segment *seg;
    size_t parent;       // index of the segment below in the stack; npos for the root
    bool into_fork;      // this segment's water goes to the parent's fork inflow
    int stage = 0;       // 0: start, 1: up branch done, 2: fork branch done
    int failures = 0;
    float *temp = nullptr;
    float *in = nullptr;
    float *fork_in = nullptr;
};

constexpr size_t NO_PARENT = static_cast<size_t>(-1);

// Steps 6 to 10 of a segment whose branches are done: its gas, its own
// water and where it goes. Returns the failure count; *deliver tells
// whether the segment's water is added below.
int finish_segment(river_segment *s, float *in, int n, bool *deliver) {
    *deliver = false;
    // A Cancel during the branches above leaves them unfinished: this
    // segment is not computed on half-made inputs.
    if (stop_requested()) return n + 1;

    if (wire_gas(s)) {
        if (!own_gas(s)) log_msg(L_ERROR, "no mem for gas vectors in %s\n", s->seg_name.c_str());
        return n + 1;
    }
    if (s->fork) mix_confluence(s);

    switch (s->seg_type) {
    case REACH_SEG: {
        const int local = compute_reach(s, in);
        n += local;
        if (local && s->reach->volume < 0.0f) return n;
        break;
    }
    case DAM_SEG: {
        bool early = false;
        n += compute_dam(s, in, &early);
        if (early) return n;
        break;
    }
    case HEADWATER_SEG: {
        headwater_part *h = s->headw.get();
        gas_dist *g = h->gas_out.get();
        if (h->output_gas) {
            copy_given_gas(g, h->output_gas.get());
        } else {
            std::fill(g->gas[0], g->gas[0] + SLICES_IN_SEASON, 0.0f);
            std::fill(g->gas[1], g->gas[1] + SLICES_IN_SEASON, 0.0f);
        }
        for (int d = 0; d < DAYS_IN_SEASON; ++d) {
            in[d] = h->flow[d];
            if (in[d] == 0.0f) {
                adjust(h->water_temp[2 * d], 0.0f);
                adjust(h->water_temp[2 * d + 1], 0.0f);
            }
        }
        break;
    }
    default: break;
    }
    *deliver = true;
    return n;
}

}  // namespace

int compute_flow(river_segment *root, float *acc) {
    // Post-order walk with a stack of its own (a river may have thousands
    // of segments): each segment after its up branch and then its fork
    // branch. A segment that stops early adds no water below but its
    // failures still count there.
    if (!root) return 0;
    day_arrays arrays;
    std::vector<flow_frame> stack;
    stack.push_back({root, NO_PARENT, false});
    int result = 0;  // failures of the segment last finished

    // Ends the top segment with `failures`; its water, when delivered, is
    // added to the inflow it feeds (or to *acc for the root).
    auto finish = [&](int failures, bool with_water) {
        flow_frame &f = stack.back();
        result = failures;
        if (with_water) {
            const float *water = f.in;
            float *target = acc;
            if (f.parent != NO_PARENT) {
                flow_frame &below = stack[f.parent];
                float *&slot = f.into_fork ? below.fork_in : below.in;
                if (!slot) slot = arrays.take();
                target = slot;
            }
            if (target)
                for (int d = 0; d < DAYS_IN_SEASON; ++d) target[d] += water[d];
        }
        arrays.give_back(f.in);
        arrays.give_back(f.fork_in);
        stack.pop_back();
    };

    while (!stack.empty()) {
        const size_t at = stack.size() - 1;
        flow_frame &f = stack[at];
        river_segment *s = f.seg;
        if (f.stage == 0) {
            if (stop_requested()) {
                finish(1, false);
                continue;
            }
            f.temp = get_temp_ptr(s);
            if (!f.temp) {
                finish(1, false);
                continue;
            }
            f.stage = 1;
            if (s->up) {
                stack.push_back({s->up, at, false});
                continue;
            }
            if (s->seg_type != HEADWATER_SEG) {
                log_msg(L_FATAL, "%s is not a headwater\n", s->seg_name.c_str());
                finish(1, false);
                continue;
            }
            result = 0;  // no branch above: nothing failed there
        }
        if (f.stage == 1) {
            f.failures = result;
            if (s->up && !s->fork) {
                const float *t_up = get_temp_ptr(s->up);
                if (!t_up) {
                    finish(f.failures + 1, false);
                    continue;
                }
                for (int h = 0; h < STEPS_IN_SEASON; ++h)
                    f.temp[h] = t_up[h] + (s->seg_type == REACH_SEG ? s->reach->delta_water_temp[h] : 0.0f);
            }
            f.stage = 2;
            if (s->fork) {
                stack.push_back({s->fork, at, true});
                continue;
            }
            result = 0;
        }
        // stage 2: both branches done.
        if (!f.in) f.in = arrays.take();
        if (s->fork) {
            f.failures += result;
            if (!f.fork_in) f.fork_in = arrays.take();
            float *in = f.in;
            const float *fin = f.fork_in;
            const float *t_up = s->up ? get_temp_ptr(s->up) : nullptr;
            const float *t_fork = get_temp_ptr(s->fork);
            for (int d = 0; d < DAYS_IN_SEASON; ++d) {
                for (int h = STEPS_PER_DAY * d; h < STEPS_PER_DAY * (d + 1); ++h) {
                    const float total = in[d] + fin[d];
                    if (total == 0.0f || !t_up || !t_fork) {
                        f.temp[h] = 0.0f;
                    } else {
                        f.temp[h] = (in[d] * t_up[h] + fin[d] * t_fork[h]) / total;
                        if (s->seg_type == REACH_SEG) f.temp[h] += s->reach->delta_water_temp[h];
                    }
                }
                in[d] += fin[d];
            }
        }
        bool with_water = false;
        const int n = finish_segment(s, f.in, f.failures, &with_water);
        finish(n, with_water);
    }
    return result;
}

// ---------------------------------------------------------------------------
// Which bank a confluence's fork joins from.

int determine_side(const point *a, const point *b, const point *c) {
    const double t1 = std::atan2(static_cast<double>(b->lat) - a->lat,
                                 static_cast<double>(b->lon) - a->lon);
    const double t2 = std::atan2(static_cast<double>(c->lat) - a->lat,
                                 static_cast<double>(c->lon) - a->lon);
    const double delta = t2 - t1;
    if ((delta > -M_PI && delta < 0.0) || delta > M_PI) return 0;
    return 1;
}

int find_fork_side(river_segment *s, river_segment *fork) {
    if (!fork->first_point) return 0;
    const point *c = fork->first_point->next;
    if (!c && fork->up) c = fork->up->first_point;
    if (!c) return 0;

    const point *a = s->last_point;
    const point *b = nullptr;
    if (a) b = a->prev ? a->prev : (s->down ? s->down->last_point : nullptr);
    if (!b) {
        b = s->last_point;
        a = b ? b->next : nullptr;
    }
    if (!a || !b) return 0;
    return determine_side(a, b, c);
}

// ---------------------------------------------------------------------------
// Storage basins: volumes in thousands of acre-feet at the start of each
// day; a daily change of volume divided by 1.98347 is a flow in kcfs.

namespace {
// Thousands of acre-feet carried by one kcfs in one day.
constexpr double KAF_PER_KCFS_DAY = 1.98347;
}

int add_basin(river_segment *dam, float min, float max) {
    if (dam->seg_type != DAM_SEG) {
        fprint_message(stderr, "Tried to add a reservoir to non-dam segment %s!\n", dam->seg_name.c_str());
        return -1;
    }
    basin *b = new (std::nothrow) basin;
    if (!b) {
        fprintf(stderr, "Out of memory in add_basin!\n");
        return -1;
    }
    dam->dam->storage_basin.reset(b);
    dam->dam->storage_basin->basin_min = min;
    dam->dam->storage_basin->basin_max = max;
    return 0;
}

void remove_basin(river_segment *dam) {
    if (dam->seg_type != DAM_SEG) {
        log_msg(L_ERROR, "Trying to remove reservoir from non-dam segment!\n");
        return;
    }
    dam->dam->storage_basin.reset();
}

int fill_basin(river_segment *dam, float volume) {
    if (dam->seg_type != DAM_SEG) {
        log_msg(L_ERROR, "Tried to fill reservoir at non-dam segment %s.", dam->seg_name.c_str());
        return -1;
    }
    basin *b = dam->dam->storage_basin.get();
    if (!b) {
        log_msg(L_ERROR, "Tried to fill a nonexistent reservoir at %s.\n", dam->seg_name.c_str());
        return -1;
    }
    if (!dam->up || dam->up->seg_type != HEADWATER_SEG) {
        log_msg(L_ERROR, "Tried to fill a reservoir for a dam %s %s!\n", dam->seg_name.c_str(),
                "not preceded by a headwater");
        remove_basin(dam);
        return -1;
    }
    std::fill(b->basin_volume, b->basin_volume + DAYS_IN_SEASON, volume);
    return 0;
}

int calculate_flow(river_segment *dam, int d) {
    basin *b = dam->dam->storage_basin.get();
    // Only a basin filled below its headwater has an inflow to balance.
    if (!b || !dam->up || dam->up->seg_type != HEADWATER_SEG) return 0;
    const double inflow = dam->up->headw->flow[d];
    const double x = (static_cast<double>(b->basin_volume[d]) - b->basin_volume[d + 1]) /
                         KAF_PER_KCFS_DAY +
                     inflow;
    if (x >= 0.0) {
        dam->dam->flow[d] = static_cast<float>(x);
        return 0;
    }
    // The plan would release more than the basin holds: release nothing and
    // keep the day's inflow in the basin, within its limits.
    dam->dam->flow[d] = 0.0f;
    double next = b->basin_volume[d] + inflow * KAF_PER_KCFS_DAY;
    next = std::min(next, static_cast<double>(b->basin_max));
    next = std::max(next, static_cast<double>(b->basin_min));
    adjust(b->basin_volume[d + 1], static_cast<float>(next));
    return 1;
}

// ---------------------------------------------------------------------------
// Water travel time.

float water_tt(river_segment *seg, int first_day, int last_day) {
    if (seg->seg_type != REACH_SEG) return 0.0f;
    const reach_part *r = seg->reach.get();
    first_day = std::clamp(first_day, 0, DAYS_IN_SEASON - 1);
    last_day = std::clamp(last_day, 0, DAYS_IN_SEASON - 1);
    // Mean over both half-day steps of every day first_day..last_day.
    double sum = 0.0;
    int steps = 0;
    for (int h = STEPS_PER_DAY * first_day; h <= STEPS_PER_DAY * last_day + 1; ++h) {
        sum += r->velocity[h];
        ++steps;
    }
    const double mean = steps ? sum / steps : 0.0;
    if (mean <= 0.0) {
        // A reach without the geometry the run needs has no velocity
        // either: the run is refused for it, and says nothing more of it.
        if (!reach_geometry_sound(*r)) return 0.0f;
        log_msg(L_WARNING, "no water velocity in reach %s; water travel time set to 0\n",
                seg->seg_name.c_str());
        return 0.0f;
    }
    // length (miles) / velocity (miles per half-day step) is in steps.
    return static_cast<float>(r->length / mean * 0.5);
}

void set_system_water_tt() {
    float sum = 0.0f;
    const river_segment *lower = current->water_travel_lower_segment;
    for (const river_segment *s = current->water_travel_upper_segment; s; s = s->down) {
        if (s->seg_type == REACH_SEG) sum += s->reach->water_travel_time;
        if (s == lower) break;
    }
    current->water_travel_time = sum;
}
