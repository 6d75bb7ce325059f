// Passage histogram tokens: daily passage at a site over the run's releases.
#include "graphs/data/passage_tokens.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <strings.h>

#include "app/run_guard.h"
#include "app/ut_utilities.h"
#include "engine/log.h"
#include "engine/records.h"

GraphScaleGroup ZasDamPassHistGDT::scaleGroup_;
GraphScaleGroup ZasBypassPassHistGDT::scaleGroup_;
GraphScaleGroup ZasSpillwayPassHistGDT::scaleGroup_;
GraphScaleGroup ZasTurbinePassHistGDT::scaleGroup_;
GraphScaleGroup ZasTransportPassHistGDT::scaleGroup_;

const char kRoutesNotRecorded[] = "not recorded: turn on routing in Output Settings";
const char kTransportNotRecorded[] = "not recorded: turn on transport in Output Settings";
const char kNoRunYet[] = "no run yet: run a scenario";
const char kNoResultsSinceMonteCarlo[] = "no results since the Monte Carlo run: run a scenario";
const char kNotEveryReleaseRun[] = "not every release here was run: run a scenario";

namespace {
// The first game's record of a path element, or null.
const rls_seg_data *firstGame(const rls_seg *seg)
{
    if (seg == nullptr || seg->game_data.empty())
        return nullptr;
    return seg->game_data[0].get();
}

// Whether the last run ran this release: its path holds a game's record,
// kept statistics or the emptied record a pruned game leaves. A release
// made or moved since (its path built anew: the Release Tool's Apply All,
// a data file) has none, although it may carry the fish count of the
// release it was copied from.
bool releaseRan(const release *r)
{
    if (r->path == nullptr)
        return r->total_released > 0.0f;
    for (const rls_seg *e = r->path; e != nullptr; e = e->next) {
        if (!e->kept_stats.empty() || e->spare != nullptr)
            return true;
        for (const auto &g : e->game_data)
            if (g != nullptr)
                return true;
    }
    return false;
}

// Whether the last run left anything in the releases.
bool runLeftRecords(const run_struct *run)
{
    for (const release *r = run != nullptr ? run->releases : nullptr; r != nullptr; r = r->next)
        if (releaseRan(r))
            return true;
    return false;
}

// The releases hold no result: none was computed yet, or a Monte Carlo
// run's end dropped those of the scenario run before it.
const char *noResultsNotice()
{
    return results_dropped_by_monte_carlo.load() != 0 ? kNoResultsSinceMonteCarlo : kNoRunYet;
}

// Step `step` of a vector of the season's half-day steps; 0 when missing.
float stepOf(const float *v, int step)
{
    return (v != nullptr && step >= 0 && step < STEPS_IN_SEASON) ? v[step] : 0.0f;
}
} // namespace

ZasBasePassHistGDT::ZasBasePassHistGDT(const char *prefix, const char *k, int request, int mapType, int mode,
                                       int kind)
    : ZatGraphDataToken(prefix, k, request, mapType, mode, 1), segKind(kind)
{
    legends.push_back("Fish leaving (per day)");
    outputValidIndex = 1;
    runResults = 1;
}

void ZasBasePassHistGDT::finish(const char *site, int page)
{
    // The key already holds the site: start from an empty one so the first
    // fill computes.
    key.clear();
    Fill(site, "all");
    helpPage = page;
}

std::string ZasBasePassHistGDT::notRecordedAt(const river_segment &) const { return std::string(); }

float ZasBasePassHistGDT::HistData(rls_seg *seg, int step)
{
    const rls_seg_data *g = firstGame(seg);
    return g != nullptr ? stepOf(g->passage, step) : 0.0f;
}

int ZasBasePassHistGDT::Fill(const char *site, const char *sp)
{
    if ((site == nullptr || key == site) && (sp == nullptr || species == sp))
        return 1;
    ZatGraphDataToken::Fill(site, sp);
    if (sp != nullptr)
        species = sp;
    FillHistogram();
    return 1;
}

void ZasBasePassHistGDT::FillHistogram()
{
    nSeries = 1;
    nPoints = DAYS_IN_SEASON;
    xMin = 0.0;
    xMax = 366.0;
    reserveZeros();
    for (int d = 0; d < DAYS_IN_SEASON; ++d)
        values[static_cast<size_t>(d)] = 0.0;
    siteFound = getRiverSegmentHandle(key.c_str(), segKind) != nullptr ? 1 : 0;
    if (!siteFound)
        log_msg(L_WARNING, "no %s named %s\n", segKind == DAM_SEG ? "dam" : "reach", key.c_str());
    totalReleased = totalPassage = 0.0f;
    notice.clear();
    // The run thread writes the records: no total of an earlier run is
    // left under the zeros.
    if (resultsBeingComputed()) {
        notice = kResultsBeingComputed;
        xAxisText = notice;
        return;
    }

    float released = 0.0f;
    float passed = 0.0f;
    // Whether the last run left any release a record at this site, and
    // whether a release passing the site was made or moved since.
    bool ran = false;
    bool notRun = false;
    const bool everySpecies = species.empty() || strcasecmp(species.c_str(), "all") == 0;
    for (release *r = current != nullptr ? current->releases : nullptr; r != nullptr; r = r->next) {
        if (!everySpecies && (r->species == nullptr || r->species->name != species))
            continue;
        released += r->total_released;
        float sum = 0.0f;
        const bool thisRan = releaseRan(r);
        for (rls_seg *e = r->path; e != nullptr; e = e->next) {
            if (e->seg == nullptr || e->seg->seg_name != key)
                continue;
            notRun = notRun || !thisRan;
            const rls_seg_data *g = firstGame(e);
            ran = ran || (g != nullptr && g->passage != nullptr);
            for (int s = 0; s < STEPS_IN_SEASON; ++s) {
                const float v = HistData(e, s);
                if (!std::isfinite(v))
                    continue;
                const int day = r->start_date + s / 2;
                // Passage after the season's end counts in the total only.
                if (day >= 0 && day < DAYS_IN_SEASON)
                    values[static_cast<size_t>(day)] += v;
                sum += v;
            }
        }
        passed += sum;
    }
    totalReleased = released;
    totalPassage = passed;
    setYBounds(1);
    const river_segment *site = getRiverSegmentHandle(key.c_str(), segKind);
    // Releases that were not run: their fish would count as released but
    // not as passed (a total of 0 = 0 %), or as no fish released at all.
    if (notRun)
        notice = ran ? kNotEveryReleaseRun : noResultsNotice();
    else if (ran && site != nullptr)
        notice = notRecordedAt(*site);
    else if (current != nullptr && current->releases != nullptr && !runLeftRecords(current))
        notice = noResultsNotice();
    if (!notice.empty()) {
        xAxisText = notice;
        return;
    }
    char text[128];
    if (released > 0.0f)
        std::snprintf(text, sizeof text, "total passage %.0f = %.0f%%", static_cast<double>(passed),
                      static_cast<double>(passed * 100.0f / released));
    else
        std::snprintf(text, sizeof text, "total passage %.0f (no fish released)", static_cast<double>(passed));
    xAxisText = text;
}

void ZasBasePassHistGDT::writeHeader(FILE **file)
{
    FILE *f = *file;
    std::fprintf(f, "%s\n", getGraphTitle().c_str());
    std::fprintf(f, "Species: %s\n", species.c_str());
    // A file of zeros must not pass for a route no fish took.
    if (!notice.empty())
        std::fprintf(f, "%s\n", notice.c_str());
    for (const std::string &legend : legends)
        std::fprintf(f, "%s\n", legend.c_str());
}

// ---- leaves -------------------------------------------------------------------

ZasDamPassHistGDT::ZasDamPassHistGDT(const char *site)
    : ZasBasePassHistGDT("Passage for", site, 4400, 50, 0, DAM_SEG)
{
    finish(site, 34);
}

ZasReachPassHistGDT::ZasReachPassHistGDT(const char *site)
    : ZasBasePassHistGDT("Passage for", site, 4400, 10, 0, REACH_SEG)
{
    finish(site, 35);
}

ZasRoutePassHistGDT::ZasRoutePassHistGDT(const char *prefix, const char *site, Route route, uint32_t recordedBy,
                                         const char *notice)
    : ZasBasePassHistGDT(prefix, site, 4400, 50, 0, DAM_SEG), route_(route), recordedBy_(recordedBy),
      notice_(notice)
{
}

// The flags in force stay those of the last run until the next one starts,
// so they tell what that run recorded (the settings may have changed since).
std::string ZasRoutePassHistGDT::notRecordedAt(const river_segment &site) const
{
    return (site.output_flags & recordedBy_) != 0 ? std::string() : std::string(notice_);
}

float ZasRoutePassHistGDT::HistData(rls_seg *seg, int step)
{
    const rls_seg_data *g = firstGame(seg);
    return g != nullptr ? stepOf((g->*route_).get(), step) : 0.0f;
}

// Each leaf fills in its own constructor, once its group y-scale is in place.
ZasBypassPassHistGDT::ZasBypassPassHistGDT(const char *site)
    : ZasRoutePassHistGDT("Bypass Passage for", site, &rls_seg_data::bypass_exit, OUTPUT_ROUTING,
                          kRoutesNotRecorded)
{
    finish(site, 36);
}

ZasSpillwayPassHistGDT::ZasSpillwayPassHistGDT(const char *site)
    : ZasRoutePassHistGDT("Spillway Passage for", site, &rls_seg_data::spillway_exit, OUTPUT_ROUTING,
                          kRoutesNotRecorded)
{
    finish(site, 37);
}

ZasTurbinePassHistGDT::ZasTurbinePassHistGDT(const char *site)
    : ZasRoutePassHistGDT("Turbine Passage for", site, &rls_seg_data::turbine_exit, OUTPUT_ROUTING,
                          kRoutesNotRecorded)
{
    finish(site, 38);
}

ZasTransportPassHistGDT::ZasTransportPassHistGDT(const char *site)
    : ZasRoutePassHistGDT("Transport Passage for", site, &rls_seg_data::transport_exit,
                          OUTPUT_ROUTING | OUTPUT_TRANSPORT, kTransportNotRecorded)
{
    finish(site, 39);
}
