// A run held while a window test works a window: the run words set as a
// scenario run (Run Scenario) or the Monte Carlo tool's Run sets them from
// its start, and the windows told; and a command sent to a window as its
// control sends it. The end of a Monte Carlo run also drops every window's
// cache: a test that wants that notifies GEPurgeAllIDCs_ itself.
#pragma once

#include "app/data_control.h"
#include "app/run_guard.h"
#include "dialogs/dialog_base.h"
#include "engine/run_state.h"
#include "files/monte_records.h"
#include "kit/window.h"

#include <gtest/gtest.h>

#include <string>

namespace held {

enum class Run { none, scenario, monteCarlo };

inline const char *name(Run run)
{
    return run == Run::monteCarlo ? "a Monte Carlo run" : run == Run::scenario ? "a scenario run" : "no run";
}

// The words of `run` under way (none: no run, every word cleared), then
// GERunStatusChanged_.
inline void hold(Run run)
{
    static monte_object job;
    run_thread_alive = run != Run::none ? 1 : 0;
    run_mode.mode = run == Run::monteCarlo ? 2 : run == Run::scenario ? 1 : 0;
    run_mode.job = run == Run::monteCarlo ? &job : nullptr;
    GERunStatusChanged_.notify();
}

inline void command(zWindow *w, int id)
{
    zCommandEvt e(id);
    w->command(&e);
}

// The one box an edit refused during a Monte Carlo run shows, among the
// questions the test answered (`asked`, each with its text and title).
template <typename Asked>
void expectEditRefusedOnce(const Asked &asked, const std::string &title)
{
    EXPECT_EQ(asked.size(), 1u);
    if (!asked.empty()) {
        EXPECT_EQ(asked[0].text, kZatEditDuringRun);
        EXPECT_EQ(asked[0].title, title);
    }
}

} // namespace held
