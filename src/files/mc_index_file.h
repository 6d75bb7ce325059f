// Monte Carlo index file (name/name.ind): which releases and which river
// segments an alternative's output file holds, so the report windows can
// offer them without reading the output file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct monte_index {
    int32_t years = 0;
    int32_t nreleases = 0;  // declared number of releases
    int32_t nsegments = 0;  // declared number of segments
    std::string name;       // the alternative's name
    // Release keys "site(species)[day]" and segment names, decoded (blanks
    // restored); the declared number of entries, "" where none was read.
    std::vector<std::string> releases;
    std::vector<std::string> segments;
};

// Reads an index file; null when it cannot be opened or is unreadable.
monte_index *parse_monte_index(const char *path);
// Turns a release key word (after "_" became a blank) back into the key, in
// place: "+" becomes ")" before "~" and "(" otherwise; "~" becomes "[" when a
// character follows and "]" at the end.
char *release_to_word(char *text);
void monte_index_free(monte_index *index);
