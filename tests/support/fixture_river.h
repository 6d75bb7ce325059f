// A small river built in memory through the records' own constructors,
// with every default set (init_quelp), for the engine tests.
//
// The tree, from the mouth upward (creation order = this order):
//
//   "Mouth Reach"            reach, river_mouth
//   "Lower Dam"              dam, with the additional powerhouse
//                            "Lower Dam Powerhouse 2" (capacity 50 kcfs)
//   "Fork Reach"             reach at the confluence: up = "Upper Dam",
//                            fork = "Tributary Reach"
//   "Upper Dam"              dam with a storage basin (min 100, max 500)
//   "Main Headwater"         headwater of the main stem, above "Upper Dam"
//   "Tributary Reach"        reach of the tributary
//   "Tributary Headwater"    headwater of the tributary
//   "Lower Dam Powerhouse 2" additional powerhouse of "Lower Dam"
//
// Main stem river "Main River", tributary river "Side Creek". Every
// segment has two points, its downstream end and 0.1 degree north of it its
// upstream end, at longitude -120; both dams run from latitude 46.0 to 46.1
// (daylight uses the upstream end). Species "Chinook 1" and "Steelhead"; one stock
// "Wild Stock". Release sites "Fork Site" (on "Fork Reach") and
// "Tributary Site" (on "Tributary Reach"), each with one active release of
// the first species.
//
// Every reach: length 10 mi, width 1000 ft, depths 30 (upper) and 40
// (lower) ft, bank slope 20 degrees as given. Dams: floor 100 ft, forebay
// 200 ft, tailrace 150 ft, bypass 150 ft, flow_max 300 kcfs, powerhouse
// capacity 150 kcfs.
#pragma once

#include <string>
#include <vector>

#include "engine/records.h"
#include "support/log_capture.h"

struct FixtureRiver {
    // Builds the river and sets every default. Destroys any river first.
    static void build();
    // Frees every record of the river (releases, segments, species,
    // stocks, sites, the default segment list).
    static void destroy();

    // Lookups by name on the built river.
    static river_segment *seg(const char *name);
    static rel_site *site(const char *name);

    // Transport from the dam `source` to the segment `target` for the whole
    // season (days 0 to 365), restarting without limit, at `rate`; every
    // other setting from the transport defaults. Returns what add_transport
    // returns (1 when added).
    static int add_season_transport(const char *source, const char *target, float rate);

    // For whole games: release site "Top Site" on "Main Headwater" with one
    // active release of the first species (placed ahead of the others in
    // the release list), returned with no fish yet.
    static release *add_headwater_release();
    // Every route and transport mortality off at every dam and powerhouse.
    static void no_dam_mortality();
    // Prepares the run (simulation_init) and plays game `game` with a
    // block heap for games 0 to `game`: 99 when the preparation refuses,
    // else what run_the_model returns.
    static int prepare_and_play(int game = 0);
};
