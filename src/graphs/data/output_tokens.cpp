// Dam and reach output tokens: daily values formed from the segment's
// per-day, per-half-day-step and per-six-hour-slice records.
#include "graphs/data/output_tokens.h"

#include "app/ut_utilities.h"
#include "engine/log.h"
#include "engine/records.h"

// Only the dam tokens and reach velocity own a group y-scale; reach flow, water temperature and
// gas use the dam groups of the same quantity.
GraphScaleGroup ZasDamSpillGDT::scaleGroup_;
GraphScaleGroup ZasDamFlowGDT::scaleGroup_;
GraphScaleGroup ZasDamNSatGDT::scaleGroup_;
GraphScaleGroup ZasDamWaterTempGDT::scaleGroup_;
GraphScaleGroup ZasReachVelGDT::scaleGroup_;

namespace {
// Mean of the four six-hour slices of day d.
double sliceMean(const float *slices, int d)
{
    // Slices of day d start at d * SLICES_PER_DAY and four are summed, in double; with four slices
    // per day, day 2 averages slices 8 to 11.
    const int k = d * SLICES_PER_DAY;
    return (static_cast<double>(slices[k]) + slices[k + 1] + slices[k + 2] + slices[k + 3]) * 0.25;
}

// Side 0 or 1 of a segment's dissolved-gas output, or null.
const float *gasSide(const gas_dist *g, int side)
{
    // The side index is used unchecked, so callers pass only 0 or 1.
    return g != nullptr ? g->gas[side] : nullptr;
}

const char *kindName(int kind)
{
    return kind == DAM_SEG ? "dam" : "reach";
}
} // namespace

// One series per legend text, so the legend list fixes whether a token draws one or two series.
ZasSiteOutputGDT::ZasSiteOutputGDT(const char *prefix, const char *site, int request, int mapType, int kind,
                                   std::initializer_list<const char *> legendTexts)
    : ZatGraphDataToken(prefix, site, request, mapType, 0, 1), segKind(kind)
{
    nSeries = static_cast<int>(legendTexts.size());
    nPoints = DAYS_IN_SEASON;
    xMin = 0.0;
    xMax = 366.0;
    outputValidIndex = 0;
    runResults = 1;
    reserveZeros();
    for (const char *l : legendTexts)
        legends.push_back(l);
}

// Called from each leaf constructor because Fill reaches readDay, which is virtual and would not
// dispatch to the leaf from the base constructor.
void ZasSiteOutputGDT::finish(const char *site, int page)
{
    Fill(site, nullptr);
    helpPage = page;
}

int ZasSiteOutputGDT::Fill(const char *site, const char *species)
{
    ZatGraphDataToken::Fill(site, species);
    // The segment is looked up by the key the base Fill has just set, with the kind given at
    // construction.
    const river_segment *seg = getRiverSegmentHandle(key.c_str(), segKind);
    // Whether a run is active is read once, so every day of one fill is treated alike.
    const bool running = isRunning() != 0;
    bool ok = seg != nullptr;
    if (!ok)
        log_msg(L_WARNING, "no %s named %s\n", kindName(segKind), key.c_str());
    siteFound = ok ? 1 : 0;
    for (int s = 0; s < nSeries; ++s) {
        for (int d = 0; d < nPoints; ++d) {
            double v = 0.0;
            // The run thread writes these arrays while a run is active.
            if (ok && !running && !readDay(seg, s, d, &v))
                ok = false;
            store(s * nPoints + d, ok && !running ? v : 0.0);
        }
    }
    // Days stored before the failure are zeroed too: if series 1 of a gas token has no array,
    // series 0's values are cleared as well.
    if (!ok) // a segment without the data: nothing of an earlier site stays
        for (double &v : values)
            v = 0.0;
    setYBounds(1);
    return 1;
}

ZasDamSpillGDT::ZasDamSpillGDT(const char *site)
    : ZasSiteOutputGDT("Spill fraction for", site, 4000, 50, DAM_SEG, {"Spill fraction"})
{
    finish(site, 16);
}
bool ZasDamSpillGDT::readDay(const river_segment *seg, int, int d, double *v) const
{
    if (!seg->dam)
        return false;
    *v = sliceMean(seg->dam->spill, d);
    return true;
}

ZasDamFlowGDT::ZasDamFlowGDT(const char *site)
    : ZasSiteOutputGDT("Flow for", site, 4001, 50, DAM_SEG, {"Flow Rate (kcfs)"})
{
    finish(site, 13);
}
bool ZasDamFlowGDT::readDay(const river_segment *seg, int, int d, double *v) const
{
    if (!seg->dam)
        return false;
    *v = seg->dam->flow[d];
    return true;
}

ZasDamNSatGDT::ZasDamNSatGDT(const char *site)
    : ZasSiteOutputGDT("TDG Saturation > 100% Output for", site, 4003, 50, DAM_SEG,
                       {"Powerhouse side", "Spill side"})
{
    finish(site, 15);
}
bool ZasDamNSatGDT::readDay(const river_segment *seg, int s, int d, double *v) const
{
    if (!seg->dam)
        return false;
    // spill_side 1 puts the spillway on side 1; any other value means side 0. With spill_side 0,
    // series 0 reads side 1 and series 1 reads side 0.
    const int spillSide = seg->dam->spill_side == 1 ? 1 : 0;
    const float *g = gasSide(seg->dam->gas_out.get(), s == 1 ? spillSide : 1 - spillSide);
    if (g == nullptr)
        return false;
    *v = sliceMean(g, d);
    return true;
}

ZasDamWaterTempGDT::ZasDamWaterTempGDT(const char *site)
    : ZasSiteOutputGDT("Water Temperature (C) for", site, 4008, 50, DAM_SEG, {"Water Temperature (C)"})
{
    finish(site, 18);
}
bool ZasDamWaterTempGDT::readDay(const river_segment *seg, int, int d, double *v) const
{
    if (!seg->dam)
        return false;
    *v = (static_cast<double>(seg->dam->water_temp[2 * d]) + seg->dam->water_temp[2 * d + 1]) * 0.5;
    return true;
}

ZasReachVelGDT::ZasReachVelGDT(const char *site)
    : ZasSiteOutputGDT("Reach Velocity for", site, 4102, 10, REACH_SEG, {"Velocity (mi/day)"})
{
    finish(site, 20);
}
bool ZasReachVelGDT::readDay(const river_segment *seg, int, int d, double *v) const
{
    if (!seg->reach)
        return false;
    *v = static_cast<double>(seg->reach->velocity[2 * d]) + seg->reach->velocity[2 * d + 1];
    return true;
}

ZasReachWaterTempGDT::ZasReachWaterTempGDT(const char *site)
    : ZasSiteOutputGDT("Water Temperature (C) for", site, 4104, 10, REACH_SEG, {"Water Temperature (C)"})
{
    finish(site, 19);
}
bool ZasReachWaterTempGDT::readDay(const river_segment *seg, int, int d, double *v) const
{
    if (!seg->reach)
        return false;
    *v = (static_cast<double>(seg->reach->water_temp[2 * d]) + seg->reach->water_temp[2 * d + 1]) * 0.5;
    return true;
}

ZasReachNSatGDT::ZasReachNSatGDT(const char *site)
    : ZasSiteOutputGDT("TDG Saturation > 100% Output for", site, 4106, 10, REACH_SEG, {"Left", "Right"})
{
    finish(site, 17);
}
bool ZasReachNSatGDT::readDay(const river_segment *seg, int s, int d, double *v) const
{
    if (!seg->reach)
        return false;
    const float *g = gasSide(seg->reach->gas_out.get(), s == 0 ? 1 : 0);
    if (g == nullptr)
        return false;
    *v = sliceMean(g, d);
    return true;
}

ZasReachFlowGDT::ZasReachFlowGDT(const char *site)
    : ZasSiteOutputGDT("Flow for", site, 4107, 10, REACH_SEG, {"Flow Rate (kcfs)"})
{
    finish(site, 14);
}
bool ZasReachFlowGDT::readDay(const river_segment *seg, int, int d, double *v) const
{
    if (!seg->reach)
        return false;
    *v = seg->reach->flow[d];
    return true;
}
