// Passage histogram tokens: daily passage at a site over the run's releases.
#include "graphs/data/passage_tokens.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <strings.h>

#include "app/ut_utilities.h"
#include "engine/log.h"
#include "engine/records.h"

GraphScaleGroup ZasDamPassHistGDT::scaleGroup_;
GraphScaleGroup ZasBypassPassHistGDT::scaleGroup_;
GraphScaleGroup ZasSpillwayPassHistGDT::scaleGroup_;
GraphScaleGroup ZasTurbinePassHistGDT::scaleGroup_;
GraphScaleGroup ZasTransportPassHistGDT::scaleGroup_;

namespace {
// The first game's record of a path element, or null.
const rls_seg_data *firstGame(const rls_seg *seg)
{
    if (seg == nullptr || seg->game_data.empty())
        return nullptr;
    return seg->game_data[0].get();
}

float stepOf(const float *v, int step)
{
    return (v != nullptr && step >= 0 && step < STEPS_IN_SEASON) ? v[step] : 0.0f;
}

// Step `step` of one route's exit vector in the first game's record.
float routeStep(const rls_seg *seg, int step, std::unique_ptr<float[]> rls_seg_data::*route)
{
    const rls_seg_data *g = firstGame(seg);
    return g != nullptr ? stepOf((g->*route).get(), step) : 0.0f;
}
} // namespace

ZasBasePassHistGDT::ZasBasePassHistGDT(const char *prefix, const char *k, int request, int mapType, int mode,
                                       int kind)
    : ZatGraphDataToken(prefix, k, request, mapType, mode, 1), segKind(kind)
{
    legends.push_back("Fish leaving (per day)");
    outputValidIndex = 1;
}

void ZasBasePassHistGDT::finish(const char *site, int page)
{
    // The key already holds the site: start from an empty one so the first
    // fill computes.
    key.clear();
    Fill(site, "all");
    helpPage = page;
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
    if (isRunning())
        return;

    float released = 0.0f;
    float passed = 0.0f;
    const bool everySpecies = species.empty() || strcasecmp(species.c_str(), "all") == 0;
    for (release *r = current != nullptr ? current->releases : nullptr; r != nullptr; r = r->next) {
        if (!everySpecies && (r->species == nullptr || r->species->name != species))
            continue;
        released += r->total_released;
        float sum = 0.0f;
        for (rls_seg *e = r->path; e != nullptr; e = e->next) {
            if (e->seg == nullptr || e->seg->seg_name != key)
                continue;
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
    for (const std::string &legend : legends)
        std::fprintf(f, "%s\n", legend.c_str());
}

// ---- leaves -------------------------------------------------------------------

ZasDamPassHistGDT::ZasDamPassHistGDT(const char *site)
    : ZasBasePassHistGDT("Passage for", site, 4400, 50, 0, DAM_SEG)
{
    finish(site, 34);
}
float ZasDamPassHistGDT::HistData(rls_seg *seg, int step)
{
    const rls_seg_data *g = firstGame(seg);
    return g != nullptr ? stepOf(g->passage, step) : 0.0f;
}

ZasReachPassHistGDT::ZasReachPassHistGDT(const char *site)
    : ZasBasePassHistGDT("Passage for", site, 4400, 10, 0, REACH_SEG)
{
    finish(site, 35);
}
float ZasReachPassHistGDT::HistData(rls_seg *seg, int step)
{
    const rls_seg_data *g = firstGame(seg);
    return g != nullptr ? stepOf(g->passage, step) : 0.0f;
}

ZasBypassPassHistGDT::ZasBypassPassHistGDT(const char *site)
    : ZasBasePassHistGDT("Bypass Passage for", site, 4400, 50, 0, DAM_SEG)
{
    finish(site, 36);
}
float ZasBypassPassHistGDT::HistData(rls_seg *seg, int step)
{
    return routeStep(seg, step, &rls_seg_data::bypass_exit);
}

ZasSpillwayPassHistGDT::ZasSpillwayPassHistGDT(const char *site)
    : ZasBasePassHistGDT("Spillway Passage for", site, 4400, 50, 0, DAM_SEG)
{
    finish(site, 37);
}
float ZasSpillwayPassHistGDT::HistData(rls_seg *seg, int step)
{
    return routeStep(seg, step, &rls_seg_data::spillway_exit);
}

ZasTurbinePassHistGDT::ZasTurbinePassHistGDT(const char *site)
    : ZasBasePassHistGDT("Turbine Passage for", site, 4400, 50, 0, DAM_SEG)
{
    finish(site, 38);
}
float ZasTurbinePassHistGDT::HistData(rls_seg *seg, int step)
{
    return routeStep(seg, step, &rls_seg_data::turbine_exit);
}

ZasTransportPassHistGDT::ZasTransportPassHistGDT(const char *site)
    : ZasBasePassHistGDT("Transport Passage for", site, 4400, 50, 0, DAM_SEG)
{
    finish(site, 39);
}
float ZasTransportPassHistGDT::HistData(rls_seg *seg, int step)
{
    return routeStep(seg, step, &rls_seg_data::transport_exit);
}
