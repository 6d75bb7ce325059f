// Bounds of the values a window sets, taken from the data-file reader's
// range tables, so that a season saved from the desktop reads back: a
// typed value outside the reader's range is refused with the range, a
// value drawn with the mouse is held within it.
#pragma once

#include <string>

#include "files/datafile.h"

struct idcBound {
    double lo;
    double hi;
    // The reader's row of `keyword` in `block`; unbounded without one.
    static idcBound of(range_block block, const char *keyword);
    bool holds(double v) const { return v >= lo && v <= hi; }
    // v held within the bounds (a value that is not a number stays so).
    double clamp(double v) const { return v < lo ? lo : v > hi ? hi : v; }
    // "" for a value within the bounds, else
    // "<v> is outside the range [<lo> - <hi>]." (as the slider value box says).
    std::string refusal(double v) const;
};
