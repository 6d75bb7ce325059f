// Whether a run may start, a data file be read or written, or a window
// apply its edits. The running flag of run_mode alone does not say it:
// after Cancel Run the flag is clear while the cancelled run thread may
// still be computing. The "run thread alive" word closes that gap: it is
// set on the main thread just before a run thread (scenario or Monte
// Carlo) is made and cleared by that thread as its very last act, so
// while it is set the run thread may still read and write model records.
//
// The words here are plain atomics shared by the main thread and the run
// thread; no Qt, so the thread-safety test builds them alone.
#pragma once

#include <atomic>

// 1 from just before a run thread is made until that thread's last act.
// One word for both kinds of run: only one run thread lives at a time.
extern std::atomic<int> run_thread_alive;
// 1 from a Cancel Run until the next run starts; only a new start clears it.
extern std::atomic<int> run_cancel_requested;

// True while the running flag is set or a run thread is still alive: no
// run may start, no data file may be read or saved and no window may write
// model records.
bool runActive();

// 1 once a Monte Carlo run's end has put the inputs in force back, which
// drops every result the releases held (a scenario run's before it too),
// until the next scenario run starts. Main thread.
extern std::atomic<int> results_dropped_by_monte_carlo;

// True while a Monte Carlo run of the Monte Carlo tool is under way: from
// its start, when its job is set, until its end has put the inputs in
// force back (the job cleared), just before every window drops what it
// holds (GEPurgeAllIDCs_). Meanwhile the records hold the inputs of the
// alternative running, which the windows show, and an edit made in a
// window would be dropped at the end: the editing windows take none then.
// A scenario run's end keeps every window's edits, so this is false for it.
bool runEndDropsEdits();

// Main thread, before a run thread is made: claims the alive word. False,
// with nothing changed, while a run is active (runActive()).
bool claimRunThread();
// The run thread's last act; also the start path's when no thread could
// be made after a claim.
void releaseRunThread();

// Main thread: the words of a run that starts in `mode` (1 scenario, 2
// Monte Carlo): the cancel request and the stop flag cleared, running 1,
// mode set, both output-valid flags 1; a scenario run clears
// results_dropped_by_monte_carlo.
void beginRunWords(int mode);
// Main thread, Cancel Run: when the running flag is set, records the
// cancel request and clears both output-valid flags, sets the stop flag
// and clears the running flag, in that order; the run thread sees the
// cleared flag before its next segment and the stop flag inside the flow
// and gas computations. False (nothing changed) when no run was running.
bool cancelRunWords();
