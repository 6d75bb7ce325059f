// Headwater flows derived from the given flows of the active segments, the
// balance of losses between active segments, the marking of active
// segments, and the upward propagation of forebay drawdowns. Flows in kcfs
// per day; a basin's daily volume change (thousands of acre-feet) divided by
// 1.98347 is a flow.
#include "engine/headwater.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/fault_days.h"
#include "engine/log.h"
#include "engine/records.h"

namespace {

// Thousands of acre-feet carried by one kcfs in one day.
constexpr double KAF_PER_KCFS_DAY = 1.98347;

using day_array = std::vector<float>;

float *flow_of(river_segment *s) {
    switch (s->seg_type) {
    case DAM_SEG:
    case POWERHOUSE_SEG: return s->dam->flow;
    case REACH_SEG: return s->reach->flow;
    case HEADWATER_SEG: return s->headw->flow;
    default: return nullptr;
    }
}

// The lowest flow of an active segment: a dam's river minimum, a reach's
// minimum.
float minimum_of(const river_segment *s) {
    if (s->seg_type == DAM_SEG) return s->dam->river_flow_min;
    if (s->seg_type == REACH_SEG) return s->reach->flow_min;
    return 0.0f;
}

bool active(const river_segment *s) { return s->derived_flow == 0; }

// Adds the basin's daily volume change of the dam below a headwater to the
// headwater's flow (days 0..364).
void add_basin_change(river_segment *hw, river_segment *dam) {
    const basin *b = dam->dam->storage_basin.get();
    headwater_part *h = hw->headw.get();
    for (int d = 0; d < DAYS_IN_SEASON - 1; ++d)
        h->flow[d] = static_cast<float>(
            h->flow[d] +
            (static_cast<double>(b->basin_volume[d + 1]) - b->basin_volume[d]) / KAF_PER_KCFS_DAY);
}

// Says the days a headwater's flow was raised to its minimum, once for
// its season: the days the volume change of the basin below it drove
// below 0 (`negative`) apart from those only short of the minimum; each a
// correction the run goes on with, naming the flow taken.
void say_raised(const river_segment *hw, const fault_days &negative, const fault_days &short_days) {
    const char *name = hw->seg_name.c_str();
    const float flow_min = hw->headw->flow_min;
    char days_text[96];
    if (negative.days == 1)
        log_msg(L_WARNING, "day %d: basin volume change drove hw flow negative at %s, setting to min (%.2f)\n",
                negative.first, name, flow_min);
    else if (negative.days > 1)
        log_msg(L_WARNING, "basin volume change drove hw flow negative at %s%s, setting to min (%.2f)\n", name,
                on_days(negative, days_text, sizeof days_text), flow_min);
    if (short_days.days == 1)
        log_msg(L_WARNING, "insufficient flow at %s on day %d, setting to min (%.2f)\n", name, short_days.first,
                flow_min);
    else if (short_days.days > 1)
        log_msg(L_WARNING, "insufficient flow at %s%s, setting to min (%.2f)\n", name,
                on_days(short_days, days_text, sizeof days_text), flow_min);
}

// Set while the starting flows are filled: the raises are kept, not said.
bool filling_start = false;

// Raises a headwater's flow to its minimum on every day below it, and says
// so (say_raised), with the volume change of the basin below it (`basin`)
// telling the days it drove below 0. The starting flows keep their raised
// days unsaid instead. Done once per game, outside its steps.
void raise_to_minimum(river_segment *hw, bool basin) {
    headwater_part *h = hw->headw.get();
    h->raised_at_start.reset();
    fault_days negative, short_days;
    for (int d = 0; d < DAYS_IN_SEASON; ++d) {
        if (!(h->flow[d] < h->flow_min)) continue;
        (basin && h->flow[d] < 0.0f ? negative : short_days).note(d);
        h->flow[d] = h->flow_min;
        if (filling_start) h->raised_at_start.set(static_cast<size_t>(d));
    }
    if (!filling_start) say_raised(hw, negative, short_days);
}

bool below_is_basin_dam(const river_segment *hw) {
    return hw->down && hw->down->seg_type == DAM_SEG && hw->down->dam->storage_basin;
}

// Visits every leaf of the tree, the fork branch of a segment before its
// up branch. A segment with a fork and no up branch is no leaf.
template <class Visit>
void for_each_leaf(river_segment *root, Visit &&visit) {
    std::vector<river_segment *> pending;
    if (root) pending.push_back(root);
    while (!pending.empty()) {
        river_segment *s = pending.back();
        pending.pop_back();
        if (!s->up && !s->fork) {
            visit(s);
            continue;
        }
        if (s->up) pending.push_back(s->up);
        if (s->fork) pending.push_back(s->fork);  // taken first
    }
}

void fill_regulated(river_segment *hw) {
    headwater_part *h = hw->headw.get();
    river_segment *d_seg = hw;
    while (d_seg && !active(d_seg) && !d_seg->fork) d_seg = d_seg->down;
    if (!d_seg || d_seg->fork) {
        h->flow_coef = -1.0f;
        return;
    }
    h->flow_coef = 0.0f;
    const float *given = flow_of(d_seg);
    if (d_seg != hw) std::copy(given, given + DAYS_IN_SEASON, h->flow);

    const bool basin = d_seg == hw->down && below_is_basin_dam(hw);
    if (basin) add_basin_change(hw, d_seg);

    for (river_segment *s = hw->down; s && s != d_seg; s = s->down)
        if (s->seg_type == REACH_SEG)
            for (int d = 0; d < DAYS_IN_SEASON; ++d) h->flow[d] += s->reach->loss[d];

    raise_to_minimum(hw, basin);
    for (int d = 0; d < DAYS_IN_SEASON; ++d) h->flow_max = std::max(h->flow_max, h->flow[d]);
}

// What the walk up the branches above an active segment finds.
struct above {
    day_array given = day_array(DAYS_IN_SEASON, 0.0f);  // flows of active segments met
    day_array loss = day_array(DAYS_IN_SEASON, 0.0f);   // losses of derived reaches met
    day_array spare = day_array(DAYS_IN_SEASON, 0.0f);  // sum of flow above minimum
    std::vector<river_segment *> actives;               // active segments met
    std::vector<river_segment *> unregs;                // unregulated headwaters met
    float max_total = 0.0f;                             // sum of their flow_max
    bool enclosed = true;                               // no path ends at a headwater
};

// One segment of a climb: what it adds to `a`; true when the climb goes
// on through its up and fork branches.
bool climb_step(river_segment *s, above &a, bool count_unregs) {
    if (active(s) && s->seg_type != HEADWATER_SEG) {
        const float *f = flow_of(s);
        const float m = minimum_of(s);
        for (int d = 0; d < DAYS_IN_SEASON; ++d) {
            a.given[d] += f[d];
            a.spare[d] += f[d] - m;
        }
        a.actives.push_back(s);
        return false;
    }
    if (s->seg_type == HEADWATER_SEG) {
        a.enclosed = false;
        if (!count_unregs) return false;
        headwater_part *h = s->headw.get();
        if (active(s)) {
            for (int d = 0; d < DAYS_IN_SEASON; ++d) a.given[d] += h->flow[d];
            a.actives.push_back(s);
            return false;
        }
        if (h->flow_coef == 0.0f) {
            log_msg(L_ERROR, "regulated hw %s found above confluence!\n", s->river_name.c_str());
            return false;
        }
        for (int d = 0; d < DAYS_IN_SEASON; ++d) a.given[d] += h->flow_min;
        a.max_total += h->flow_max;
        a.unregs.push_back(s);
        return false;
    }
    if (s->seg_type == REACH_SEG)
        for (int d = 0; d < DAYS_IN_SEASON; ++d) a.loss[d] += s->reach->loss[d];
    if (!s->up && !s->fork) {
        a.enclosed = false;
        return false;
    }
    return true;
}

// Climbs through derived segments from `s`, the up branch of each before
// its fork branch; an active segment ends the branch.
void climb(river_segment *s, above &a, bool count_unregs) {
    if (!s) {
        a.enclosed = false;
        return;
    }
    std::vector<river_segment *> pending{s};
    while (!pending.empty()) {
        river_segment *t = pending.back();
        pending.pop_back();
        if (!climb_step(t, a, count_unregs)) continue;
        if (t->fork) pending.push_back(t->fork);
        if (t->up) pending.push_back(t->up);  // taken first
    }
}

// The derived reaches going down from an active segment, plus the first
// non-derived segment after them when it is a reach.
std::vector<river_segment *> reaches_below(river_segment *u) {
    std::vector<river_segment *> out;
    river_segment *t = u->down;
    while (t && t->seg_type == REACH_SEG && !active(t)) {
        out.push_back(t);
        t = t->down;
    }
    if (t && active(t) && t->seg_type == REACH_SEG) out.push_back(t);
    return out;
}

river_segment *const SKIPPED_ENTRY = reinterpret_cast<river_segment *>(~std::uintptr_t{0});

void mark_list(river_segment *const *list) {
    if (!list) return;
    for (; *list; ++list)
        if (*list != SKIPPED_ENTRY) (*list)->derived_flow = 0;
}

// The walk that carries forebay drawdowns up the river, as a stack of
// tasks done in the order a depth-first walk would do them:
//  - find: search a segment and the branches above it for dams; a dam
//    hands its forebay elevation to the reach above it (carry);
//  - carry: take the branches of a flooded reach in turn, up then fork;
//  - flood: copy the reach's drawdown into one branch reach below the
//    pool's elevation z and carry on above it; a branch the pool does not
//    flood (or that is no reach) is searched for further dams.
struct elevation_task {
    enum kind_t { FIND, CARRY, FLOOD } kind;
    river_segment *seg;     // FIND: the segment; CARRY, FLOOD: the flooded reach
    river_segment *branch;  // FLOOD: the branch above it
    float z;                // CARRY, FLOOD: the pool's elevation
};

void carry_elevation_changes(elevation_task first) {
    std::vector<elevation_task> pending{first};
    while (!pending.empty()) {
        const elevation_task task = pending.back();
        pending.pop_back();
        river_segment *s = task.seg;
        switch (task.kind) {
        case elevation_task::FIND:
            if (!s || s->seg_type == HEADWATER_SEG) break;
            if (s->seg_type == DAM_SEG) {
                river_segment *r = s->up;
                if (r && r->seg_type == REACH_SEG)
                    pending.push_back({elevation_task::CARRY, r, nullptr, s->dam->forebay_elevation});
                else
                    pending.push_back({elevation_task::FIND, r, nullptr, 0.0f});
                break;
            }
            pending.push_back({elevation_task::FIND, s->fork, nullptr, 0.0f});
            pending.push_back({elevation_task::FIND, s->up, nullptr, 0.0f});  // done first
            break;
        case elevation_task::CARRY:
            pending.push_back({elevation_task::FLOOD, s, s->fork, task.z});
            pending.push_back({elevation_task::FLOOD, s, s->up, task.z});  // done first
            break;
        case elevation_task::FLOOD: {
            river_segment *p = task.branch;
            if (!p) break;
            if (p->seg_type != REACH_SEG) {
                pending.push_back({elevation_task::FIND, p, nullptr, 0.0f});
                break;
            }
            reach_part *pr = p->reach.get();
            // Without its lower end's elevation the reach is taken as lying
            // below the pool, which floods it: a correction the run goes on
            // with, said as a warning.
            if (pr->lower_elev < -9999.0f)
                log_msg(L_WARNING, "reach %s, did not read lower_elev in river desc. file\n",
                        p->seg_name.c_str());
            if (pr->flow_max >= s->reach->flow_max * current->fork_threshold && pr->lower_elev < task.z) {
                for (int d = 0; d < DAYS_IN_SEASON; ++d) {
                    float e = s->reach->elevation_change[d];
                    if (-e >= 0.95f * pr->lower_depth) e = -0.95f * pr->lower_depth + 0.01f;
                    pr->elevation_change[d] = e;
                }
                pending.push_back({elevation_task::CARRY, p, nullptr, task.z});
            } else {
                pending.push_back({elevation_task::FIND, p, nullptr, 0.0f});
            }
            break;
        }
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------

int fill_headwaters_from_dams(river_segment *root) {
    label_and_fill_regulated_headwaters(root);
    fill_all_unregulated_headwaters(root);
    adjust_regulated_loss(root);
    return 0;
}

int fill_starting_headwater_flows(river_segment *root) {
    filling_start = true;
    const int r = fill_headwaters_from_dams(root);
    filling_start = false;
    return r;
}

void say_flows_raised_at_start() {
    for (river_segment *s = river_mouth; s; s = s->next) {
        if (s->seg_type != HEADWATER_SEG || !s->headw) continue;
        const headwater_part *h = s->headw.get();
        fault_days raised;
        for (int d = 0; d < DAYS_IN_SEASON; ++d)
            if (h->raised_at_start.test(static_cast<size_t>(d)) && h->flow[d] == h->flow_min) raised.note(d);
        say_raised(s, fault_days{}, raised);
    }
}

void label_and_fill_regulated_headwaters(river_segment *root) {
    for_each_leaf(root, [](river_segment *leaf) {
        if (leaf->seg_type != HEADWATER_SEG) {
            // Without a headwater part there are no flows to fill.
            log_msg(L_ERROR, "%s is not a headwater\n", leaf->seg_name.c_str());
            return;
        }
        fill_regulated(leaf);
    });
}

void fill_all_unregulated_headwaters(river_segment *root) {
    for_each_leaf(root, [](river_segment *leaf) {
        if (leaf->seg_type != HEADWATER_SEG) {
            log_msg(L_WARNING, "%s is not a headwater\n", leaf->seg_name.c_str());
            return;
        }
        if (leaf->headw->flow_coef >= 0.0f) return;
        river_segment *d_seg = leaf->down;
        while (d_seg && !active(d_seg)) d_seg = d_seg->down;
        if (!d_seg) {
            log_msg(L_WARNING, "no dam below unregulated headwater!!\n");
            return;
        }
        count_and_fill_unregs_above_dam(d_seg);
    });
}

void count_and_fill_unregs_above_dam(river_segment *seg) {
    above a;
    climb(seg->up, a, true);
    if (seg->fork) climb(seg->fork, a, true);

    const int n = static_cast<int>(a.unregs.size());
    for (river_segment *hw : a.unregs) {
        headwater_part *h = hw->headw.get();
        if (h->flow_coef == 0.0f) continue;
        // With no maximum flows to weigh by, the headwaters share equally.
        h->flow_coef = (a.max_total != 0.0f) ? h->flow_max / a.max_total : 1.0f / n;
    }

    const float *target = flow_of(seg);
    day_array rest(DAYS_IN_SEASON), shortfall(DAYS_IN_SEASON, 0.0f);
    bool short_any = false;
    for (int d = 0; d < DAYS_IN_SEASON; ++d) {
        rest[d] = target[d] + a.loss[d] - a.given[d];
        if (rest[d] < 0.0f) {
            shortfall[d] = -rest[d];
            rest[d] = 0.0f;
            short_any = true;
        }
    }

    log_msg(L_DEBUG, "\nfilling %d unreg hws above %s\n", n, seg->seg_name.c_str());
    for (river_segment *hw : a.unregs) {
        headwater_part *h = hw->headw.get();
        for (int d = 0; d < DAYS_IN_SEASON; ++d) h->flow[d] = h->flow_min + rest[d] * h->flow_coef;
        h->raised_at_start.reset();
        if (h->flow_coef < 0.0f)
            log_msg(L_ERROR, "ACK! negative flow - headwater %s\n", hw->river_name.c_str());
        else if (h->flow_coef > 0.0f)
            log_msg(L_DEBUG, "-->unreg hw %s\n", hw->river_name.c_str());
        for (int d = 0; d < DAYS_IN_SEASON; ++d) h->flow_max = std::max(h->flow_max, h->flow[d]);
        if (below_is_basin_dam(hw)) {
            add_basin_change(hw, hw->down);
            raise_to_minimum(hw, true);
        }
    }

    if (short_any && !a.actives.empty()) {
        const float k = static_cast<float>(a.actives.size());
        for (river_segment *u : a.actives) {
            if (!u->down || u->down->seg_type != REACH_SEG) {
                log_msg(L_ERROR, "Regulated reach (%s) must be above reach, but is above (%s)\n",
                        u->seg_name.c_str(), u->down ? u->down->seg_name.c_str() : "");
                continue;
            }
            for (int d = 0; d < DAYS_IN_SEASON; ++d) u->down->reach->loss[d] += shortfall[d] / k;
        }
    }
}

void adjust_regulated_loss(river_segment *root) {
    for (river_segment *seg = root; seg; seg = seg->next) {
        if (!active(seg) || !seg->up) continue;
        if (seg->seg_type != DAM_SEG && seg->seg_type != REACH_SEG) continue;
        above a;
        climb(seg->up, a, false);
        if (seg->fork) climb(seg->fork, a, false);
        if (!a.enclosed || a.actives.empty()) continue;

        const float *f = flow_of(seg);
        day_array imbalance(DAYS_IN_SEASON);
        for (int d = 0; d < DAYS_IN_SEASON; ++d) {
            float used = a.loss[d] + f[d];
            if (seg->seg_type == REACH_SEG) used += seg->reach->loss[d];
            imbalance[d] = a.given[d] - used;
        }

        const int k = static_cast<int>(a.actives.size());
        for (river_segment *u : a.actives) {
            const std::vector<river_segment *> below = reaches_below(u);
            if (below.empty()) continue;
            const float *uf = flow_of(u);
            const float um = minimum_of(u);
            for (int d = 0; d < DAYS_IN_SEASON; ++d) {
                if (imbalance[d] == 0.0f) continue;
                float share;
                if (k == 1) {
                    share = 1.0f;
                } else if (a.spare[d] == 0.0f) {
                    share = 1.0f / k;
                } else {
                    share = (uf[d] - um) / a.spare[d];
                    if (imbalance[d] < 0.0f) share = (1.0f - share) / (k - 1);
                }
                const float each = share * imbalance[d] / static_cast<float>(below.size());
                for (river_segment *r : below) r->reach->loss[d] += each;
            }
        }
    }
}

void mark_only_dams_active() {
    for (river_segment *s = river_mouth; s; s = s->next) s->derived_flow = (s->seg_type == DAM_SEG) ? 0 : 1;
}

void mark_active_dam_list(river_segment *const *list1, river_segment *const *list2) {
    for (river_segment *s = river_mouth; s; s = s->next) s->derived_flow = 1;
    mark_list(list1);
    mark_list(list2);
}

void remove_all_loss() {
    for (river_segment *s = river_mouth; s; s = s->next)
        if (s->seg_type == REACH_SEG) std::fill(s->reach->loss, s->reach->loss + DAYS_IN_SEASON, 0.0f);
}

int monte_prop_upstream(river_segment *const *list1, river_segment *const *list2) {
    remove_all_loss();
    mark_active_dam_list(list1, list2);
    return fill_headwaters_from_dams(river_mouth);
}

void propogate_elev_change(river_segment *seg, float elevation) {
    if (!seg) {
        find_and_prop_upstream_dam(river_mouth);
        return;
    }
    if (seg->seg_type == REACH_SEG)
        carry_elevation_changes({elevation_task::CARRY, seg, nullptr, elevation});
}

void find_and_prop_upstream_dam(river_segment *seg) {
    carry_elevation_changes({elevation_task::FIND, seg, nullptr, 0.0f});
}
