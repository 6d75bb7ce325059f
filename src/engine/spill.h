// Spill at dams: the planned spill fraction of each six-hour slice built
// from a dam's fish spill hours and planned spill periods, the final spill
// fraction of each slice from the plan, the spill capacity and what the
// powerhouses can take, the spill passage equation for fish, and freeing
// the spill schedules.
#pragma once

struct river_segment;
struct dam_part;

// set_dam_planned_spill for every dam.
void set_planned_spill();
// Rebuilds the dam's 1464 planned spill fractions.
void set_dam_planned_spill(river_segment *dam);
// The four final spill fractions of `day` from the day's flow.
void set_final_spill(river_segment *dam, int day);
// Fraction (0..1) of the fish of species `spec` arriving at the dam in
// slice `slice` (0..3) of `day` that pass over the spillway.
double spill_prob(const dam_part *dam, int spec, int day, int slice);
// Frees the fish spill and planned spill lists of every dam.
void remove_all_spill_scheds();
