// Transport of collected fish: a dam's barge/truck record (when transport
// runs, the high-flow rule, speed, release point), its defaults, validity,
// attaching it to a dam and removing it, and the delivery of one release's
// collected fish to the release point downstream (half-day steps).
#pragma once

struct translist;
struct river_segment;
struct release;
struct rls_seg;
struct equation;

// Copies a whole transport record; with from == nullptr fills `to` with the
// defaults. Returns 0.
int copy_trns(const translist* from, translist* to);

// Why a transport record cannot be stored: no source dam, a release point
// missing or not strictly downstream of the dam, or a rate that is not
// positive. TRNS_OK when it can.
enum trns_fault { TRNS_OK, TRNS_NO_DAM, TRNS_NOT_BELOW, TRNS_NO_RATE };
trns_fault trns_check(const translist* record);

// 1 when trns_check finds no fault, else 0.
int trns_valid(const translist* record);

// Attaches a copy of the record to its source dam. 1 stored, 0 not.
int add_transport(const translist* record);

// Frees the dam's transport record and the transport vectors of every
// release's path at the dam and at the release point. Returns 0.
int remove_transport(river_segment* dam);

// remove_transport for every dam that has a record. Returns 0.
int remove_all_transport();

// Miles of reach from the segment below `from` down to `to` (not
// included) or the mouth, added to `start`; 0 when from == to.
float river_distance(const river_segment* from, const river_segment* to, float start);

// Half-day steps a transport takes over `miles` at `rate` miles per day,
// the whole part of 2 * miles / rate, held within 0..limit: a way that
// takes `limit` steps or more (or no finite time) gives `limit`.
int transport_delay(float miles, float rate, int limit);

// Transport mortality for the system water travel time tt (days): the
// equation's m1 and m2 shifted by `mean` and limited to [0, 1], taken
// below tt1 and above tt2 and interpolated in between.
float compute_trans_mort(float tt, const equation *trans_mort_equation, float mean);

// Applies transport mortality to the release's fish collected at the dam
// element `e` in this game and delivers the survivors, delayed by the
// travel time, to the release point's element (or, when they land after
// the last step the release point reads, to its `censored`). 0, or -1.
int transport_fish(release *rls, rls_seg *e, const translist *record, int game);
