// Schedules for the tests, built through the records' own constructor: a
// list of day spans (days of the season, a value such as a planned spill
// fraction) each holding its hour ranges of the day as its sub-list.
#pragma once

#include <utility>
#include <vector>

#include "engine/period_list.h"

struct period_span {
    int start, end;  // days of the season
    float value;
    std::vector<std::pair<int, int>> hours;  // hour ranges, 0..24
};

// A period list of the spans in order, each with its hour ranges; every
// prev link set (the first hour range points back to its day span). The
// caller frees it with destroy_period_struct.
period_list_struct *make_period_list(const std::vector<period_span> &spans);
