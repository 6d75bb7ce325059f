// Real-time mode: one season from a real-time data file, run as a Monte
// Carlo job of one alternative "realtime" (one year, one game; flows from
// the data file in mode 3, from "flow.archive" in mode 4), which writes an
// easy-to-parse file of river conditions and of the passage of groups of
// releases at every segment: realtime/realtime.real.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct release;
struct river_segment;
struct run_struct;

// Runs real-time mode 3 or 4 from the real-time data file: 0, or -1 when
// the file cannot be opened or the run failed. `season_read`: the model in
// force is that file's season, read (and its messages said) already, as
// the batch start-up does: the games play it without reading it again,
// and the file is not looked at again (whether the run has a season was
// decided there, once).
// Read without `season_read`, the file's schedules, releases and transport
// replace those read before it (an output control file's), as the batch
// start-up reads it too: a run plays its data file's season, with the
// output settings an output control file locked.
int run_realtime(int mode, bool season_read = false);
// Says on standard error that the real-time data file `name` cannot be
// opened, with the reason `err`: "Can't access data file "name" for
// realtime run! (reason)".
void say_realtime_data_unreadable(const char *name, int err);
// Builds the job (creating the "realtime" directory when missing) and runs
// it: 0, or -1.
int run_realtime_monte(const char *data_file, int mode, bool season_read = false);
// The real-time data file: the name given last, else "realtime.dat".
void rt_set_datafile(const char *name);
const char *rt_datafile();

// Writes realtime/realtime.real for the run's game 0 into a temporary file
// held until the end of the run, where it replaces the earlier file together
// with the run's output and index (realtime_output_pending); a later game's
// file replaces it. 0, or -1 when the file cannot be created or a write
// failed: then no later game of the run writes one and the run's files are
// not replaced.
[[nodiscard]] int realtime_output_datafile(const run_struct *run);
// The real-time output of the run, written whole and not yet put in place;
// null when none was written or one failed.
class safe_output;
safe_output *realtime_output_pending();
// Drops the real-time output not put in place (its earlier file stays) and
// forgets a failure: the next run starts afresh.
void discard_realtime_output();
// realtime/realtime.real
std::string realtime_output_name();

// Releases of one site, species and stock whose real-time stock names and
// data dates agree (a release without real-time information is a group of
// its own), in the run's list order.
struct release_group {
    std::vector<const release *> releases;
};
std::vector<release_group> rt_associate_releases(const release *first);

// The passage vectors of a group summed at one segment, in season half-day
// steps (step k of a release lies at season step 2 x start day + k).
enum {
    RT_PASSAGE, RT_COLLECTED, RT_TRANSPORTED_IN, RT_ENTERING, RT_TURBINE_ENTRY, RT_BYPASS_ENTRY,
    RT_SPILLWAY_ENTRY, RT_BYPASS_EXIT, RT_TURBINE_EXIT, RT_SPILLWAY_EXIT, RT_TRANSPORT_EXIT,
    RT_NUM_SERIES
};
struct rt_collapsed {
    std::vector<float> series[RT_NUM_SERIES];  // empty: no release of the group had it
    int start_day = 366;                       // earliest start day of the group
    float count = 0.0f;                        // fish released by the group
};
// 1 with `out` filled, or 0 when some release of the group does not pass
// the segment.
int collapse_release_data(const release_group &group, const river_segment *seg, rt_collapsed *out);

// Writes daily values from `first_day` to day 365 of a series of `per_day`
// values a day (2 half-day steps or 4 six-hour slices), summed or, with
// `average`, their mean. Nothing for a null series. 0 or an error number.
int fput_special_array(FILE *file, const char *name, int tabs, int first_day, int per_day,
                       const float *series, int average);
// Writes a named array: trailing values below 0.005 dropped (one value at
// least is kept), the name and count, then the values five to a line with
// "%.2f". 0 or an error number.
int fput_float_array(FILE *file, const char *name, int tabs, int count, const float *values);
