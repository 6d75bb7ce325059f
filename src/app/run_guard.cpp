// The run thread alive word and the run-state changes of starting and
// cancelling a run.
#include "app/run_guard.h"

#include "app/data_control.h"
#include "engine/run_state.h"

std::atomic<int> run_thread_alive{0};
std::atomic<int> run_cancel_requested{0};
std::atomic<int> results_dropped_by_monte_carlo{0};

// Either word keeps this true: after Cancel Run the running flag is 0, but the alive word stays 1
// until the cancelled thread releases it.
bool runActive() { return run_mode.running.load() != 0 || run_thread_alive.load() != 0; }

bool runEndDropsEdits() { return run_mode.job.load() != nullptr; }

bool claimRunThread()
{
    if (run_mode.running.load() != 0)
        return false;
    int expected = 0;
    // The exchange succeeds only from 0, so of two claims made while the word is clear, just one
    // gets the 1.
    return run_thread_alive.compare_exchange_strong(expected, 1);
}

void releaseRunThread() { run_thread_alive.store(0); }

void beginRunWords(int mode)
{
    run_cancel_requested = 0;
    run_mode.stop = 0;
    run_mode.running = 1;
    run_mode.mode = mode;
    GOutputsValid_[0] = 1;
    GOutputsValid_[1] = 1;
    // Only a scenario start (mode 1) clears this word; a Monte Carlo start (mode 2) leaves it as
    // it was.
    if (mode == 1)
        results_dropped_by_monte_carlo = 0;
}

bool cancelRunWords()
{
    if (run_mode.running.load() == 0)
        return false;
    run_cancel_requested = 1;
    GOutputsValid_[0] = 0;
    GOutputsValid_[1] = 0;
    run_mode.stop = 1;
    run_mode.running = 0;
    return true;
}
