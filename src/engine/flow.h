// Water of the whole river: the forward walk from the headwaters to the
// mouth that gives every segment its daily flow (kcfs), reach losses,
// forebay and tailrace depths, reach cross-sections and velocities (miles
// per half-day step), water temperature per half-day step, the outflow of
// dams with a storage basin and each reach's water travel time (days).
// Along the way it wires the dissolved-gas records and calls the spill,
// powerhouse and gas computations of each dam and reach.
#pragma once

struct river_segment;
struct point;

// Walks the whole river from the mouth, then the system water travel time.
// It does not clear the stop word (only the start of a run does, so a
// Cancel is never lost).
// 0 on success, otherwise the number of failures found (a stop counts).
int compute_all_flow();

// Water of one game: compute_all_flow, unless the water of the previous
// game may stand as it is. Reuse rule: the Monte Carlo driver allows reuse
// only between games of one year of an alternative whose flows, spill and
// elevations come from the user's data (set_water_reuse); and the water of
// the last computation stands only while nothing that feeds it can have
// changed. Every one of these invalidates it (invalidate_water, or the
// check here):
// - a new year or a data file read: the driver invalidates at each year
//   and each run start, and reuse is off outside its user-flow games;
// - archive games and flow modulation: reuse is never on for archive
//   alternatives, and reading an archive game invalidates;
// - any edit applied from the desktop (the data controls' apply path);
// - a stop request (checked here) or a failed computation;
// - a computation that changed its own inputs (a reach loss raised to
//   keep the minimum flow, an elevation drop clamped, a cross-section or
//   largest flow set, a basin volume corrected, a dry headwater's
//   temperature zeroed) or that logged any message: the next game computes
//   again, as the one before did, so results and messages stay game for
//   game what a full computation gives.
// 0 on success, else the failure count of compute_all_flow.
int compute_game_water();
// Allows or forbids compute_game_water to reuse water; forbidding also
// invalidates.
void set_water_reuse(bool allowed);
// The water of the last computation may no longer stand.
void invalidate_water();

// The subtree above and including `seg`; when `acc` (366 daily flows) is
// given, the segment's daily outflow is added to it. Returns the number of
// failures.
int compute_flow(river_segment *seg, float *acc);

// The 732 half-day temperatures of a dam, reach or headwater, else null
// with an error message.
float *get_temp_ptr(river_segment *seg);

// Which bank a confluence's fork branch joins from: 1 left (counter-
// clockwise of the downstream direction), 0 right.
int find_fork_side(river_segment *seg, river_segment *fork);
// 1 when c lies counter-clockwise of the direction from a to b (or on it),
// 0 when clockwise.
int determine_side(const point *a, const point *b, const point *c);

// Storage basins (volumes in thousands of acre-feet, at the start of each
// day). add_basin/fill_basin: 0, or -1 on failure.
int add_basin(river_segment *dam, float min, float max);
void remove_basin(river_segment *dam);
int fill_basin(river_segment *dam, float volume);
// The dam's outflow on day `day` (0..364) from the basin's volume change
// and the headwater's inflow; 1 when it had to be set to 0, else 0.
int calculate_flow(river_segment *dam, int day);

// Water travel time of a reach (days) from its mean velocity over the
// days first..last; 0 for any other segment.
float water_tt(river_segment *seg, int first_day, int last_day);
// Sums the reaches' travel times between the run's upper and lower
// travel-time segments into the run record.
void set_system_water_tt();
