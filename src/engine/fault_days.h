// Days of a season on which one fault of a segment's water was met: noted
// where the fault is found and said once when the segment's season is done,
// rather than once per day.
#pragma once

#include <cstddef>
#include <cstdio>

struct fault_days {
    int days = 0;
    int first = 0;
    int last = 0;
    void note(int d) {
        if (days++ == 0) first = d;
        last = d;
    }
};

// The words that follow a segment's name in the message of a fault met on
// more than one day: " on 10 days of the season (first day 100, last 109)".
// Empty for a single day, whose message names that day's own values.
// `text` holds at least 96 characters.
inline const char *on_days(const fault_days &f, char *text, std::size_t size) {
    text[0] = '\0';
    if (f.days > 1)
        std::snprintf(text, size, " on %d days of the season (first day %d, last %d)", f.days,
                      f.first, f.last);
    return text;
}
