// One game: the water of the whole season, each release's migration
// multiplier, then the walk of the river tree from the headwaters down to
// the mouth, each reach and dam moving every release's fish on to the
// next segment of its path. Also the per-run preparation every run mode
// calls first and the release of the cached arrival tables.
#pragma once

struct river_segment;

// Per-run preparation; mode 1 is a scenario run. 0, or 1 when the data
// checks found problems.
int simulation_init(int mode);

// One game. 0, or -1 when the water computation failed, a per-game record
// could not be prepared, a reach or dam could not be computed, or the run
// was cancelled (before or during the game).
int run_the_model(int game);

// Post-order walk of the subtree below `seg`. 0, or -1 when a segment
// could not be computed (the walk stops there).
int compute_seg(river_segment *seg, int game);

// Output flags in force for a scenario run: passage on, plus the
// segment's own output settings.
void set_scenario_output_flags(river_segment *seg);

// Frees the travel-time table; the next game builds it again.
void model_cleanup();
