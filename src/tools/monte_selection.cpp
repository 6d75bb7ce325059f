// The results chosen in the analysis and comparison windows.
#include "tools/monte_selection.h"

#include "modes/analysis_stats.h"

#include <sys/stat.h>

// For example, "alt1" gives "alt1/alt1.out".
std::string MonteChoice::outputPath(const std::string &name) { return name + "/" + name + ".out"; }

void MonteChoice::clear()
{
    at.reset();
    year = nullptr;
    release = nullptr;
    // The copy is reset so a release picked earlier does not linger.
    copy = rls();
}

bool MonteChoice::read(const std::string &path)
{
    // Cleared first, so a failed read leaves nothing chosen.
    clear();
    struct stat st {};
    // A missing, non-regular or empty file returns false without parsing.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
        return false;
    at.reset(parse_at_input(path.c_str()));
    return at != nullptr;
}

void MonteChoice::chooseYear(int index)
{
    year = nullptr;
    release = nullptr;
    // The index must be within both the year count and the year vector; otherwise no year is
    // chosen. The release is cleared in every case.
    if (at && index >= 0 && index < at->years && index < static_cast<int>(at->year.size()))
        year = &at->year[static_cast<size_t>(index)];
}

std::vector<std::string> MonteChoice::releaseEntries() const
{
    std::vector<std::string> out;
    if (!year)
        return out;
    // Entry 0 stands for all releases; entry k is the k-th release in list order, as "site
    // (species)".
    out.emplace_back("All (All)");
    for (const rls *r = year->releases; r; r = r->next)
        out.push_back(r->site + " (" + r->species + ")");
    return out;
}

bool MonteChoice::chooseRelease(int entry)
{
    if (!year || entry < 0)
        return false;
    // Entry 0 points at the whole release list.
    if (entry == 0) {
        release = year->releases;
        return true;
    }
    const rls *r = year->releases;
    // Entry k walks k-1 links: entry 2 is the second release. An entry past the end returns false.
    for (int k = 1; r && k < entry; ++k)
        r = r->next;
    if (!r)
        return false;
    // The pick is copied with its link cut, so readers of release see that one release only.
    copy = *r;
    copy.next = nullptr;
    release = &copy;
    return true;
}

int MonteChoice::entryFor(const std::string &remembered) const
{
    // Site and species are compared whole (both may hold blanks), which is
    // comparing the entry texts.
    const std::vector<std::string> entries = releaseEntries();
    for (size_t k = 1; k < entries.size(); ++k)
        if (entries[k] == remembered)
            return static_cast<int>(k);
    // No match falls back to 0 for "All (All)", and to the first release for anything else.
    return remembered == "All (All)" ? 0 : 1;
}

int MonteChoice::chooseRemembered(const std::string &remembered)
{
    release = nullptr;
    if (!year)
        return -1;
    int entry = entryFor(remembered);
    // With a year that has no releases, the fallback entry 1 is past the end and becomes 0.
    if (entry >= static_cast<int>(releaseEntries().size()))
        entry = 0;
    chooseRelease(entry);
    return entry;
}

std::vector<std::string> MonteChoice::passagePoints() const
{
    std::vector<std::string> out;
    for (const rls *r = release; r; r = r->next) {
        for (const river_seg_info *s = r->segs; s; s = s->next) {
            bool known = false;
            // Names are kept once each, in the order first met across the chosen releases.
            for (const std::string &n : out)
                known = known || n == s->name;
            if (!known)
                out.push_back(s->name);
        }
    }
    return out;
}

std::string MonteChoice::speciesName() const
{
    if (isList())
        return "all species";
    return release ? release->species : std::string();
}

std::string MonteChoice::releaseName() const
{
    if (isList())
        return "all releases";
    return release ? release->site : std::string();
}

bool monteSample(const MonteChoice &choice, const std::string &segment, bool travel, MonteSample *out,
                 bool *splitFailed)
{
    // Cleared first; it is set only when split_data fails.
    if (splitFailed)
        *splitFailed = false;
    if (!choice.at || !choice.release || segment.empty())
        return false;
    std::vector<summary_struct> combined;
    float released = 0.0f;
    // Travel requests ANALYSIS_TRAVEL_TIME, otherwise kind 1.
    if (!get_data(choice.at->games, choice.release, segment.c_str(), travel ? ANALYSIS_TRAVEL_TIME : 1, &released,
                  &combined))
        return false;
    out->released = released;
    if (!split_data(combined, &out->stats, &out->travel, &out->days)) {
        if (splitFailed)
            *splitFailed = true;
        return false;
    }
    // Travel uses the travel series as the values; otherwise the values are summarised from the
    // stats and the released count.
    if (travel) {
        out->values = out->travel;
    } else {
        summary_values sv;
        out->values.clear();
        create_summary(out->stats.data(), released, static_cast<int>(out->stats.size()), &sv, 0, &out->values,
                       out->days.data());
    }
    return true;
}
