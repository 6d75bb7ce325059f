// Total dissolved gas (percent above saturation, 0 = saturated) per
// six-hour slice on the river's two lateral sides: produced at each dam by
// its spill plunging into the stilling basin, carried and dissipated along
// each reach, and mixed where two branches meet.
#pragma once

#include "engine/gas_dist.h"

struct river_segment;
struct reach_part;
struct dam_part;
struct equation;

// Saturation concentration (mg/l) at water temperature t (degrees C).
inline double gas_saturation(double t) { return 21.1 - 0.3125 * t; }

// The segment's own gas record (dam, reach or headwater); any other type is
// fatal.
gas_dist *get_gas_dist(river_segment *seg);

// Gas below a dam for every slice of the season. Returns the number of
// slices whose computation failed; 1 when stopped. The failures ("Nsat
// error", and the stilling basin's "negative head" and "bad spill eqn")
// are said once per dam, with their number of slices when more than one.
int compute_dam_gas(river_segment *dam);

// Gas leaving a reach for every slice; 0, or 1 when stopped.
int compute_reach_gas(gas_dist *out, gas_dist *in, river_segment *reach);

// Mixes the record's two sides into one series of 1464 slices. Without
// temperatures (t1 == t0) it is the flow-weighted mean of the
// supersaturations; with the half-day temperatures of the water on side 1
// (t1) and side 0 (t0) the concentrations are mixed at the mixed
// temperature.
void mix_gas_instantaneously(float *target, const gas_dist *record,
                             const float *t1, const float *t0);

// Per slice: the flow-weighted mean across the river and the difference
// own side minus other side.
void gas_mix_and_diff(const gas_dist *record, float *mean, float *diff);

// Supersaturation below a dam for total flow q and spill s (kcfs), water
// temperature t, forebay and tailrace depths (ft) and incoming
// supersaturation p_in; -1 marks a failure.
float compute_nsat(double q, double s, double t, double fb_depth, double tr_depth,
                   double p_in, const equation *eqn, const dam_part *dam);

// Gas concentration (mg/l) after the stilling basin for spill s (kcfs),
// temperature t, depths (ft) and incoming concentration c_in; -1 on
// failure.
float compute_n_conc(double s, double t, double fb_depth, double tr_depth, double c_in,
                     double pergate, double ngates, double gate_width, double basin_length,
                     double sgr, const equation *eqn);

// compute_nsat under standard conditions (200 kcfs, 15 C, forebay 112 ft,
// tailrace 37 ft, saturated inflow): the curve of a dam's gas equation.
float compute_generic_nsat(double spill, const equation *eqn, const dam_part *dam);

// Gas of the reach's incoming record carried `distance` miles into the
// reach, leaving at slice `slice`: side 1 into *out1, side 0 into *out2.
void compute_gas_eqn_val(river_segment *reach, int slice, float distance, float *out1,
                         float *out2);
void dissipate_gas(const gas_dist *record, int slice, float distance, const reach_part *reach,
                   float *out1, float *out2);
