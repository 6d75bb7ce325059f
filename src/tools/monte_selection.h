// The choice of results the analysis and comparison windows work on: an
// alternative's output file (name/name.out) read whole, one of its years,
// one release of that year or all of them, and the passage points those
// releases reach; and the per-game sample (survival fractions or travel
// times, in ascending order) of the chosen releases at a passage point.
// Plain C++ over the output-file reader and the analysis statistics.
#pragma once

#include "files/mc_output_file.h"
#include "modes/analysis_stats.h"

#include <memory>
#include <string>
#include <vector>

struct MonteChoice {
    std::unique_ptr<at_struct> at;  // the parsed output file; null when none
    at_year *year = nullptr;        // the current year; null when none
    const rls *release = nullptr;   // the year's list (all releases) or &copy
    rls copy;                       // one release, its link cleared

    // "%s/%s.out" with the name twice.
    static std::string outputPath(const std::string &name);
    // Forgets everything chosen.
    void clear();
    // Reads the output file. An empty file is left alone (it may be one a
    // run is still writing) and, like an unreadable one, gives false.
    bool read(const std::string &path);
    // Makes year record `index` (in file order) current; none when beyond.
    void chooseYear(int index);
    // "All (All)" then "site (species)" for every release of the year.
    std::vector<std::string> releaseEntries() const;
    // Entry 0: every release; entry k: the k-th release. False (and no
    // change) when the year has no such release.
    bool chooseRelease(int entry);
    // The entry to select after a refill: the one with the remembered
    // site and species, else 0 for "All (All)" and 1 otherwise.
    int entryFor(const std::string &remembered) const;
    // After a refill of the release list: chooses the entry for the
    // remembered one (0 when that is beyond the list) and returns it;
    // -1, and no release, when there is no current year.
    int chooseRemembered(const std::string &remembered);
    // True when the current release is a list of more than one release.
    bool isList() const { return release && release->next; }
    // Passage points of the current release(s): the first release's in its
    // order, then those of the others not yet listed.
    std::vector<std::string> passagePoints() const;
    // "all species" / "all releases" for a list, else the release's own.
    std::string speciesName() const;
    std::string releaseName() const;
};

// The per-game sample at a passage point: survival fractions (travel
// false) in ascending order of total passage, or travel times (travel
// true) in ascending order. Also the per-game statistics and the number
// released. False when the releases have no data there.
struct MonteSample {
    std::vector<rls_stats> stats;
    std::vector<game_days> days; // per-game first and last days of passage
    std::vector<float> travel;   // per-game travel times (days)
    std::vector<float> values;   // the sample
    float released = 0.0f;
};
bool monteSample(const MonteChoice &choice, const std::string &segment, bool travel, MonteSample *out,
                 bool *splitFailed = nullptr);
