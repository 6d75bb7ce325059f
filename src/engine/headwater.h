// Headwater flows derived from the given flows of the active segments
// (normally the dams), so that the forward flow computation from the
// headwaters reproduces the given flows: regulated headwaters take the flow
// of the active segment below them plus the losses on the way, unregulated
// ones share what an active segment receives beyond its other sources, and
// the losses between active segments are balanced. Also marks which
// segments are active and carries forebay drawdowns of dams upward into
// the reaches their pools flood. Flows in kcfs, basin volumes in thousands
// of acre-feet, elevations and depths in feet.
#pragma once

struct river_segment;

// The three passes below over the tree from `root`. Returns 0.
int fill_headwaters_from_dams(river_segment *root);
// The headwaters' starting flows, from the dams' starting flows before any
// input is read: fill_headwaters_from_dams, the days a headwater is raised
// to its minimum kept in its raised_at_start, unsaid (an input may give
// them). Returns 0.
int fill_starting_headwater_flows(river_segment *root);
// Says, as fill_headwaters_from_dams says a raise, the days of each
// headwater whose flow is still the start's raise to its minimum: where
// the inputs the run goes on have left the starting flows.
void say_flows_raised_at_start();
// Pass 1: headwaters whose water reaches an active segment before any
// confluence take its flow (flow_coef 0); the others are marked
// unregulated (flow_coef -1).
void label_and_fill_regulated_headwaters(river_segment *root);
// Pass 2: the unregulated headwaters share the flow an active segment
// receives beyond its other sources.
void fill_all_unregulated_headwaters(river_segment *root);
// Fills every unregulated headwater above the active segment `seg`.
void count_and_fill_unregs_above_dam(river_segment *seg);
// Pass 3: losses between active segments balanced so each receives exactly
// what the active segments above it deliver.
void adjust_regulated_loss(river_segment *root);

// derived_flow 0 for dams, 1 for every other segment.
void mark_only_dams_active();
// derived_flow 1 everywhere, then 0 for each segment of the two lists
// (arrays ended by null; an entry of all bits set is skipped).
void mark_active_dam_list(river_segment *const *list1, river_segment *const *list2);
// Every reach's daily loss becomes 0.
void remove_all_loss();
// remove_all_loss, mark_active_dam_list, fill_headwaters_from_dams.
int monte_prop_upstream(river_segment *const *list1, river_segment *const *list2);

// Carries the drawdown of the reach `seg` into the reaches above it that
// the pool at forebay elevation `elevation` floods; with a null segment,
// every dam's pool from the river mouth up.
void propogate_elev_change(river_segment *seg, float elevation);
// Finds the dams at and above `seg` and propagates each one's drawdown.
void find_and_prop_upstream_dam(river_segment *seg);
