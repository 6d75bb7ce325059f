// Per-game spill schedules of a Monte Carlo game driven by a flow archive:
// each archive period gives a dam a planned spill, an over-generation spill
// and a total flow; these become the dam's planned spill fraction of every
// six-hour slice of the season, placed in the dam's fish spill hours (and,
// for over-generation spill, spread over the other hours when the fish hours
// cannot take it all), on the days of the dam's planned spill schedule that
// its fish spill schedule allows.
#pragma once

struct archive_header;
struct game_spill;
struct game_spills_table;
struct period_list_struct;
struct river_segment;

// One day's work of the period loop: (dam, season day, the planned spill
// entry in force or null, the fish spill entry, values, accumulator).
// Returns 0 to go on, nonzero to stop the loop with a failure.
using spill_day_action = int (*)(river_segment *dam, int day, const period_list_struct *planned,
                                 const period_list_struct *fish, const double *values,
                                 double *accumulator);

// Computes the schedule of every archive dam the river has, in the archive's
// order, from the game's spills (row r of `spills` is archive dam r).
// `spill_source` nonzero: planned spill from the archive. Returns the header;
// what the schedules take is said in the log.
const archive_header *monte_compute_spill_schedules(const archive_header *header,
                                                    const game_spills_table *spills,
                                                    int spill_source);

// One dam: `row` holds one record per archive period. Spill falls only on
// the days inside an entry of the dam's fish spill schedule, in the slices
// of its hours; an archive period's planned spill is spread over those of
// its days inside a planned spill entry. A period with days that would
// spill outside every fish spill entry says how many and which.
void compute_spill_sched(river_segment *dam, const archive_header *header, const game_spill *row,
                         int spill_source);

// Calls `action` for each day of `period` (up to day 365), with the planned
// spill and fish spill entries in force on the day (null on a day outside
// every entry of its schedule). 0, or -1 when the action failed. With
// `warn` set, a period reaching past the season's end is reported.
int execute_on_period_loop(river_segment *dam, const period_list_struct *period,
                           spill_day_action action, const double *values, double *accumulator,
                           int warn);

// On a day inside a planned spill entry and a fish spill entry: adds the
// share of the day's flow (kcfs) in its fish spill slices to
// accumulator[0], 1 to accumulator[1] when that share is above 0, and 1 to
// accumulator[2].
int sum_fish_spill(river_segment *dam, int day, const period_list_struct *planned,
                   const period_list_struct *fish, const double *values, double *accumulator);
// Sets the day's four slices of the dam's planned spill fraction from
// values = {fish-slice fraction a (-1: the planned entry's own value),
// over-generation fraction}; a day without a fish spill entry is left 0.
int set_spill(river_segment *dam, int day, const period_list_struct *planned,
              const period_list_struct *fish, const double *values, double *accumulator);

// Share of the day in the six-hour slices of the hour ranges (start hour
// inclusive, end hour exclusive, 0 to 24), as fish_hour takes them: 0.25 a
// slice; 0 for no ranges.
double daily_fraction(const period_list_struct *hours);
// 1 when six-hour slice `slice` (0..3) of the day is a fish spill slice: a
// slice belongs to the hours when its middle hour (3, 9, 15, 21) lies in
// them, as in a scenario. A range off the six-hour grid is said once, with
// the hours it is taken as (or that it fills no slice).
int fish_hour(const period_list_struct *hours, int slice);
