// Small helpers the interface shares: finding a river segment by name and
// type, the calendar date of a season day, and whether a run is active.
#pragma once

#include <string>

struct river_segment;

// The first segment of the list from river_mouth whose type equals type
// (1 dam, 2 reach, 3 headwater, 4 additional powerhouse) and whose name
// equals name exactly; null when none.
river_segment *getRiverSegmentHandle(const char *name, int type);

// Writes the date of season day d (day 0 is January 1; February has 29
// days) as "Jan 1" ... "Dec 31"; a day below 0 or above 365 gives the empty
// text. Returns d.
int formatDate(int day, std::string *text);

// 1 while a scenario or Monte Carlo run is active (a cancelled run thread
// still computing included), else 0.
int isRunning();
