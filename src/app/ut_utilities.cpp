// Segment look-up by name, season dates and the run-active test.
#include "app/ut_utilities.h"

#include <cstdio>

#include "app/run_guard.h"
#include "engine/records.h"
#include "engine/run_state.h"

river_segment *getRiverSegmentHandle(const char *name, int type)
{
    if (name == nullptr)
        return nullptr;
    for (river_segment *seg = river_mouth; seg != nullptr; seg = seg->next) {
        if (seg->seg_type == type && seg->seg_name == name)
            return seg;
    }
    return nullptr;
}

int formatDate(int day, std::string *text)
{
    struct month {
        int first; // season day of the 1st
        const char *word;
    };
    static const month months[] = {
        {0, "Jan"},    {31, "Feb"},  {60, "March"}, {91, "April"},
        {121, "May"},  {152, "June"}, {182, "July"}, {213, "Aug"},
        {244, "Sept"}, {274, "Oct"}, {305, "Nov"},  {335, "Dec"},
    };
    if (text == nullptr)
        return day;
    text->clear();
    if (day < 0 || day > 365)
        return day;
    int m = 11;
    while (months[m].first > day)
        --m;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s %d", months[m].word, day - months[m].first + 1);
    *text = buf;
    return day;
}

int isRunning()
{
    // A cancelled run thread may still be computing: it counts as running.
    return runActive() ? 1 : 0;
}
