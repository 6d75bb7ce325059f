// Scenario run: one game of the current inputs, then the summary file.
#pragma once

// Return codes of run_scenario_mode.
enum {
    SCENARIO_OK = 0,
    SCENARIO_REFUSED = 1,      // the data checks refused the inputs: no game
    SCENARIO_GAME_FAILED = 2,  // the game failed or was cancelled: no summary
    SCENARIO_NO_SUMMARY = 3,   // the summary file could not be written
};

// A whole scenario run on the calling thread.
int run_scenario_mode();
