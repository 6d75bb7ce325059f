// Flow modulation: random perturbation of the given daily flows (kcfs) of
// the active segments for a Monte Carlo game driven by a flow archive,
// keeping each run of constant given flow at its mean and at or above the
// lowest allowed flow; and the seasonal flows of unregulated headwaters
// built from a Fourier shape with noise.
#pragma once

struct river_segment;
struct headwater_part;

// Marks exactly the segments of the two lists active and modulates the
// flows of every active segment of the river.
void modulate_flows(int year, river_segment *const *list1, river_segment *const *list2);
// Post-order walk; `before` and `after` (366 days) carry the unmodulated
// and modulated flows of the active segments above, first entry -1 while
// none was met.
void modulate_all_dams(int year, river_segment *seg, float *before, float *after);
// Modulates one active dam or reach; 0, or 1 when it has a negative flow
// (its flows then stay as given).
int modulate_dam_flows(int year, river_segment *seg, const float *before, const float *after);
// Ornstein-Uhlenbeck series of 366 days: mean-reversion rate r, standard
// deviation sigma (kcfs), after 35 settling days.
void orn_uhlen(double *result, double r, double sigma);
// Weekly pattern of demand on a day of the season in `year`.
double weekly_shape(int year, int day);
// Day of the week of 1 January of `year` (0 for 1900 and 2001).
int jan0(int year);
// Recomputes the flows of the headwaters not held by a dam without a
// storage basin.
void modulate_unreg_headwaters();
// 366 daily flows of a headwater from its seasonal shape, its mean flow and
// noise, scaled by `scale`.
void compute_headwater_flows(const headwater_part *hw, float scale, float *flow);
