// Per-game spill schedules of a Monte Carlo game driven by a flow archive:
// each archive period gives a dam a planned spill, an over-generation spill
// and a total flow; these become the dam's planned spill fraction of every
// six-hour slice of the season, placed in the dam's fish spill hours (and,
// for over-generation spill, spread over the other hours when the fish hours
// cannot take it all), on the days of the dam's planned spill schedule.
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
// problems go to the log only.
const archive_header *monte_compute_spill_schedules(const archive_header *header,
                                                    const game_spills_table *spills,
                                                    int spill_source);

// The same for the game (year, game) of the archive, as a Monte Carlo game
// takes it: 0, or -1 when some dam's period could not be matched with its
// fish spill schedule, each such dam said with the archive's file and the
// line of its first unmatched period (the game must not run).
int game_spill_schedules(const archive_header *header, const game_spills_table *spills,
                         int spill_source, int year, int game);

// One dam: `row` holds one record per archive period. 0, or 1 when some
// period could not be matched with the dam's fish spill schedule (that
// period is skipped; the others are still set); `first_unmatched`, when
// given, then takes the first such period.
int compute_spill_sched(river_segment *dam, const archive_header *header, const game_spill *row,
                        int spill_source, int *first_unmatched = nullptr);

// Calls `action` for each day of `period` (up to day 365), with the fish
// spill and planned spill entries in force. 0, or -1 when no fish spill
// entry matches or the action failed. With `warn` set, a period reaching
// past the season's end is reported.
int execute_on_period_loop(river_segment *dam, const period_list_struct *period,
                           spill_day_action action, const double *values, double *accumulator,
                           int warn);

// Adds (fish spill fraction of the day x the dam's flow of the day, kcfs) to
// the accumulator on days inside a planned spill entry.
int sum_fish_spill(river_segment *dam, int day, const period_list_struct *planned,
                   const period_list_struct *fish, const double *values, double *accumulator);
// Sets the day's four slices of the dam's planned spill fraction from
// values = {fish-hour fraction a (-1: the planned entry's own value),
// over-generation fraction}.
int set_spill(river_segment *dam, int day, const period_list_struct *planned,
              const period_list_struct *fish, const double *values, double *accumulator);

// Fraction of the day covered by the hour ranges (start hour inclusive, end
// hour exclusive, 0 to 24); 0 for no ranges.
double daily_fraction(const period_list_struct *hours);
// 1 when six-hour slice `slice` (0..3) of the day is a fish spill slice:
// hour ranges off the 6-hour grid are rounded to whole slices (a slice
// counts when at least 3 of its hours are in the range) with a message.
int fish_hour(const period_list_struct *hours, int slice);
