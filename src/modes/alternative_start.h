// The inputs every Monte Carlo alternative starts from: the river
// description and the program's defaults with what the output control
// file (-c) gave, as the start-up had them before any data file was read.
// A data file sets only what it names, so an alternative read over what
// the alternatives before it (or the desktop session) left would take
// their values for everything its own files do not name; put back before
// each alternative, the start makes an alternative's numbers its own,
// whatever the list puts before it. The years of one alternative still
// build on each other: a later year's file changes only what it names.
//
// The start is kept as the data file the writer makes of the model (every
// value, `writing_every_value`), with the river's water and the places the
// values were set, and put back by the reader, which takes back whatever
// it wrote: what the reader can set, the start holds, also a keyword added
// later. Output settings a data file names are not applied while they are
// locked (`lock_output_settings`): a locked run keeps the output settings
// in force for every alternative.
#pragma once

#include <string>
#include <vector>

#include "engine/records.h"
#include "engine/water_inputs.h"

// A copy of the model's season inputs, in memory, and putting it back.
class season_snapshot {
public:
    // Keeps the inputs as they are now. False when memory ran out (said;
    // nothing is kept then).
    [[nodiscard]] bool take();
    bool taken() const { return taken_; }
    // Puts the inputs kept back in place of whatever was read or set
    // since: the file read over the model (schedules, releases and
    // transport made anew), then the water and the places of the values.
    // The flows are not computed again. In a batch run over which no data
    // file was read since, only the water and the places go back (the
    // rest is as taken: a batch run has no windows). False, said, when
    // the copy could not be read back whole (the model then holds what
    // was read of it).
    [[nodiscard]] bool put_back() const;
    // Whether the river is the one the copy was taken of (the same
    // segments, in the same order, under the same names).
    bool of_this_river() const;

private:
    bool taken_ = false;
    std::string text_;
    saved_water water_;
    std::vector<triple_places> places_;
    std::vector<std::pair<const river_segment *, std::string>> segments_;
    long readings_ = 0; // data files read in the process when it was taken
};

// The model's season inputs as the whole data file the writer makes of
// every value, each number as the float it is: the text a snapshot keeps.
// False when it could not be made (its error number in `err`).
[[nodiscard]] bool season_inputs_text(std::string *text, int *err);

// Start-up, after the river description, the defaults and the output
// control file and before the data file: keeps the inputs the desktop
// program's and a batch run's alternatives start from. Memory that runs
// out is said, and every Monte Carlo run of the process then fails before
// its first game.
void keep_alternative_start();

// A Monte Carlo run's start: the inputs its alternatives start from,
// those the start-up kept, or, in a program that did not start through the
// start-up (or has read another river since), the inputs in force now.
// Null, said, when they could not be kept: the run does not start.
const season_snapshot *alternative_start_for_run(season_snapshot *taken_now);
