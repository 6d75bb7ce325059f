// Defaults and checks of the model's records: every default given after
// the river description has been read (dams, species, stocks, reaches,
// headwaters, the run record) with the values derived from the geometry,
// the checks that count what would make a run meaningless, and the
// clearing of schedules, releases and transport before a new data file.
#pragma once

#include "engine/item_list.h"

struct dam_part;
struct reach_part;
struct river_segment;

// Segment list shown by default: one entry holding the river mouth.
extern list_entry *default_segment_list;

// Remembers the working folder (a warning when it cannot be told), then
// every default (init_model_defaults). Returns 0.
int init_quelp();
// Every default, in order, the working folder left as it was remembered
// (the program's start-up asks it once, before). Returns 0.
int init_model_defaults();
int init_dams();
void init_dam_species(river_segment *dam);
void init_specs_data();
void init_stocks();
void init_other_segs();
void init_runs();
void init_default_list();
void init_dependent_variables();
void init_spill_cap(dam_part *dam);
void init_pred_factors(dam_part *dam);
void init_modulators(dam_part *dam);

// Frees spill and powerhouse schedules, releases and transport records and
// clears the run's flow indicator segment.
void remove_all_data();
// Number of problems found; 0 when the data can be run.
int data_check();
// Whether the reach has the length, width and depth the flow computation
// divides by; data_check refuses a run on a reach without them.
bool reach_geometry_sound(const reach_part &r);
// 1 when any broken-stick triple cannot be sampled, else 0.
int stochastic_param_check();
