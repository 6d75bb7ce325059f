// The season inputs in force, saved across a Monte Carlo run. The run
// reads each year's data file of each alternative in place of what the
// user had (values applied in the windows, files opened, runtime
// settings), so before the run they are written whole as a data file in a
// private temporary directory, together with the river's water as it stood
// and the places each value was set (file and line, or window), and after
// the run they are read back: the next scenario runs on the inputs the
// user had before the Monte Carlo run, and a message about one of them
// names where the user set it, not the temporary file. Main thread only,
// while no run thread is alive. No Qt.
#pragma once

#include "engine/records.h"
#include "engine/water_inputs.h"

#include <string>
#include <vector>

class utInputsInForce {
public:
    utInputsInForce() = default;
    ~utInputsInForce();  // removes the saved file and its directory
    utInputsInForce(const utInputsInForce &) = delete;
    utInputsInForce &operator=(const utInputsInForce &) = delete;

    // Writes the inputs in force. False when they could not be written
    // (the log says why); nothing is saved then.
    [[nodiscard]] bool save();
    // True between a successful save() and restore().
    bool saved() const { return !file_.empty(); }
    // Puts the saved inputs back in place of whatever was read since, with
    // the water as it stood, the flows computed from it and the places of
    // the values, then removes the saved file. The releases are made anew,
    // without results: results_dropped_by_monte_carlo says so (run_guard).
    // False when nothing was
    // saved or the file did not read back without errors (the log says why
    // and names the file, which is then left for the user).
    [[nodiscard]] bool restore();
    // Drops what was saved (the run did not start).
    void discard();

private:
    std::string dir_, file_;
    saved_water water_;
    std::vector<triple_places> places_;
};
