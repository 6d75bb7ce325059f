// Token builder: equation curve tokens and the three plain dam series.
#include "graphs/data/token_builder.h"

#include "app/data_container.h"
#include "app/ut_utilities.h"
#include "engine/records.h"
#include "graphs/data/input_tokens.h"
#include "graphs/data/output_tokens.h"
#include "graphs/data/passage_tokens.h"

// Created by the first call to instance(); later calls return the same builder.
ZatGraphDataTokenBuilder *ZatGraphDataTokenBuilder::instance_ = nullptr;

namespace {

// One row per equation graph id. mapType follows the codes listed at mapObjectType: 10 is a reach,
// 50 a dam.
struct EquationLook {
    int id;
    const char *prefix;
    int mapType;
    int points; // also the x maximum
    const char *xText;
    const char *yText;
    double yMax;
    int helpPage;
};

// Looked up by a linear scan on id, so the order of the rows does not matter.
const EquationLook kEquationLooks[] = {
    {4108, "Gas Distribution", 10, 100, "distance along reach (mi)  -  red=left, blue=right", "% TDG Sat > 100", 40,
     58},
    {4300, "Dam Spill Equation", 50, 100, "% river spilled", "% passage in spill", 100, 21},
    {4301, "TDG Saturation > 100% Equation (Day)", 50, 250, "kcfs spilled", "% TDG saturation above 100", 40, 24},
    {4302, "Night Fge Equation", 50, 100, "fish age since smoltification (days)", "% passage in bypass", 100, 25},
    {4303, "Transport Mortality Equation", 50, 100, "water particle travel time", "% transport mortality", 100, 22},
    {4304, "Dam Delay Equation", 50, 24, "time of day", "delay prob", 1, 23},
    {4305, "TDG Saturation > 100% Equation (Night)", 50, 250, "kcfs spilled", "% TDG saturation above 100", 40, 41},
    {4306, "TDG Saturation > 100% Equation (Backup)", 50, 250, "kcfs spilled", "% TDG saturation above 100", 40,
     51},
    {4350, "Gas Mortality", 50, 50, "% TDG Sat > 100", "% mort / day", 20, 26},
    {4351, "Population Density vs. Depth", 50, 100, "depth (ft)", "pop density (%/v.ft)", 15, 27},
    {4352, "Migration", 50, 170, "Julian Day", "mi / day", 30, 28},
    {4353, "Predator Temperature Response", 50, 61, "Temperature (deg C)", "Pred Tmp Rsp", 100, 89},
    {4354, "Simple Mortality", 50, 100, "days since onset of migration", "mortality fraction per day", 1, 87},
    {4355, "FLUSH Transport Merit (D)", 50, 100, "survival fraction in-river", "merit of transport (D)", 2, 88},
};

// The three plain dam series: the title prefix, the one legend and the help page for each id.
struct DamSeriesLook {
    int id;
    const char *prefix;
    const char *legend;
    int helpPage;
};

const DamSeriesLook kDamSeriesLooks[] = {
    {4004, "Dam Forebay Depth", "Depth", 29},
    {4005, "Dam Tailrace Depth", "Depth", 30},
    {4006, "Dam Drop Ratio (calc during simulation)", "Drop Ratio", 31},
};

} // namespace

ZatGraphDataTokenBuilder *ZatGraphDataTokenBuilder::instance()
{
    if (instance_ == nullptr)
        instance_ = new ZatGraphDataTokenBuilder();
    return instance_;
}

ZatGraphDataToken *ZatGraphDataTokenBuilder::getToken(int id, datContainer *eq)
{
    // Without an equation container every id gives null.
    if (eq == nullptr)
        return nullptr;
    for (const EquationLook &look : kEquationLooks) {
        if (look.id != id)
            continue;
        // String field 2 becomes the key, so the title is the prefix, a blank and this name. Int
        // field 0 becomes requestId.
        const std::string name = eq->getString(2);
        ZatGraphDataToken *t =
            new ZatGraphDataToken(look.prefix, name.c_str(), eq->getInt(0), look.mapType, 0, 1);
        t->nPoints = look.points;
        // No series and no values. The y range is fixed from the table's yMax, not computed by
        // setYBounds.
        t->nSeries = 0;
        t->xMin = 0.0;
        t->xMax = look.points;
        t->xAxisText = look.xText;
        t->yAxisText = look.yText;
        t->yMin = 0.0;
        t->yMax = look.yMax;
        t->helpPage = look.helpPage;
        return t;
    }
    // An id that is not in the table gives null.
    return nullptr;
}

ZatGraphDataToken *ZatGraphDataTokenBuilder::getToken(int id, const char *site, char *)
{
    for (const DamSeriesLook &look : kDamSeriesLooks) {
        if (look.id != id)
            continue;
        // Null when the name is not found as a dam segment or the segment has no dam record.
        const river_segment *seg = getRiverSegmentHandle(site, DAM_SEG);
        if (seg == nullptr || !seg->dam)
            return nullptr;
        // The key is the site and the map type is 50 (dam); mode 0 and wholeX 1.
        ZatGraphDataToken *t = new ZatGraphDataToken(look.prefix, site, id, 50, 0, 1);
        t->nSeries = 1;
        t->nPoints = DAYS_IN_SEASON;
        t->xMin = 0.0;
        t->xMax = 366.0;
        // Only reserved, not filled with zeros, because insert appends.
        t->values.reserve(DAYS_IN_SEASON);
        for (int d = 0; d < DAYS_IN_SEASON; ++d) {
            double v = 0.0;
            if (id == 4004)
                v = seg->dam->fb_depth[d];
            else if (id == 4005)
                v = seg->dam->tr_depth[d];
            // 4006: the dam model keeps no daily drop ratio; the series is 0.
            t->insert(v, 1);
        }
        t->legends.push_back(look.legend);
        t->helpPage = look.helpPage;
        t->setYBounds(1);
        return t;
    }
    return nullptr;
}

ZatGraphDataToken *makeSiteToken(int id, const char *site)
{
    // A null site gives null for every id, before any token is built.
    if (site == nullptr)
        return nullptr;
    switch (id) {
    case 4000: return new ZasDamSpillGDT(site);
    case 4001: return new ZasDamFlowGDT(site);
    case 4002: return new ZasEditDamFlowGDT(site);
    case 4003: return new ZasDamNSatGDT(site);
    case 4004:
    case 4005:
    // These go through the builder, which returns null when the site is not a dam.
    case 4006: return ZatGraphDataTokenBuilder::instance()->getToken(id, site, nullptr);
    case 4007: return new ZasBasinVolumeGDT(site);
    case 4008: return new ZasDamWaterTempGDT(site);
    case 4100: return new ZasElevationChangeGDT(site);
    case 4102: return new ZasReachVelGDT(site);
    case 4103: return new ZasFlowLossGDT(site);
    case 4104: return new ZasReachWaterTempGDT(site);
    case 4106: return new ZasReachNSatGDT(site);
    case 4107: return new ZasReachFlowGDT(site);
    case 4200: return new ZasHeadwaterFlowGDT(site);
    case 4202: return new ZasHeadwaterTempGDT(site);
    case 4400: return new ZasDamPassHistGDT(site);
    case 4401: return new ZasReachPassHistGDT(site);
    case 4402: return new ZasBypassPassHistGDT(site);
    case 4403: return new ZasSpillwayPassHistGDT(site);
    case 4404: return new ZasTransportPassHistGDT(site);
    case 4405: return new ZasTurbinePassHistGDT(site);
    // Ids this switch does not list, such as the equation ids, give null here; equations are built
    // by getToken(id, eq).
    default: return nullptr;
    }
}
