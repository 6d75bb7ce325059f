// Editable input tokens and the storage-dam coupling of their edits.
#include "graphs/data/input_tokens.h"

#include "app/idc_edit_graph.h"
#include "app/ut_utilities.h"
#include "engine/records.h"

// Each class has its own group y-scale, the one its QUELP_GRAPH_SCALE_GROUP names, so all graphs
// of one input kind share a scale.
GraphScaleGroup ZasHeadwaterFlowGDT::scaleGroup_;
GraphScaleGroup ZasHeadwaterTempGDT::scaleGroup_;
GraphScaleGroup ZasBasinVolumeGDT::scaleGroup_;
GraphScaleGroup ZasEditDamFlowGDT::scaleGroup_;
GraphScaleGroup ZasFlowLossGDT::scaleGroup_;
GraphScaleGroup ZasElevationChangeGDT::scaleGroup_;

ZasSiteInputGDT::ZasSiteInputGDT(const char *prefix, const char *site, int request, int mapType,
                                 idcEditGraphBase *control, int mode, const char *legend, int page,
                                 range_block block, const char *keyword)
    : ZatEditGraphDataToken(prefix, site, request, mapType, control, mode)
{
    bound = idcBound::of(block, keyword);
    nSeries = 1;
    nPoints = DAYS_IN_SEASON;
    xMin = 0.0;
    xMax = 366.0;
    reserveZeros();
    legends.push_back(legend);
    helpPage = page;
}

// ---- headwater flow -------------------------------------------------------

ZasHeadwaterFlowGDT::ZasHeadwaterFlowGDT(const char *site)
    : ZasSiteInputGDT("Flow for", site, 4200, 100, &idcegHeadwaterFlow_, 0, "Flow Rate (kcfs)", 42,
                      range_block::headwater, "flow")
{
    // The first fill runs here, once the base constructor has set the single daily series, legend
    // and bound.
    Fill(site, nullptr);
}

void ZasHeadwaterFlowGDT::Apply()
{
    // Applying headwater flow changes the inflow that the dam outflow is computed from, so the
    // outflow control is told its cache changed.
    ZatEditGraphDataToken::Apply();
    idcegEditDamFlow_.evCacheChanged.notify();
}
void ZasHeadwaterFlowGDT::ApplyAll()
{
    ZatEditGraphDataToken::ApplyAll();
    idcegEditDamFlow_.evCacheChanged.notify();
}
void ZasHeadwaterFlowGDT::Reset()
{
    // Reset returns this site's flow to the stored data; the downstream basin's volumes and
    // outflow are then recomputed from it.
    ZatEditGraphDataToken::Reset();
    prodBasin();
}
void ZasHeadwaterFlowGDT::ResetAll()
{
    ZatEditGraphDataToken::ResetAll();
    prodBasin();
}
void ZasHeadwaterFlowGDT::SetData()
{
    // A freshly drawn flow is stored in the cache first, so prodBasin works from the new inflow.
    ZatEditGraphDataToken::SetData();
    prodBasin();
}

void ZasHeadwaterFlowGDT::prodBasin()
{
    // The headwater is looked up by this token's key; a headwater with no downstream segment, or
    // one feeding anything but a dam with a storage basin, gets no further recomputation.
    const river_segment *hw = getRiverSegmentHandle(key.c_str(), HEADWATER_SEG);
    if (hw == nullptr || hw->down == nullptr)
        return;
    const river_segment *dam = hw->down;
    if (dam->seg_type != DAM_SEG || !dam->dam || !dam->dam->storage_basin)
        return;
    // Copy the name: the notifications below may refill this token.
    const std::string damName = dam->seg_name;
    // Volumes are made legal before the outflow is computed, because the outflow follows from the
    // inflow and the volume change; in the other order it would use volumes the new inflow no
    // longer allows.
    idcegBasinVolume_.makeLegal(damName.c_str());
    idcegEditDamFlow_.calcFlow(damName.c_str());
}

// ---- headwater temperature ----------------------------------------------

ZasHeadwaterTempGDT::ZasHeadwaterTempGDT(const char *site)
    : ZasSiteInputGDT("Water Temperature for", site, 4202, 100, &idcegHeadwaterTemp_, 0, "Water Temperature (C)",
                      43, range_block::headwater, "water_temp")
{
    Fill(site, nullptr);
}

// ---- basin volume -----------------------------------------------------------

ZasBasinVolumeGDT::ZasBasinVolumeGDT(const char *site)
    : ZasSiteInputGDT("Basin Volume for", site, 4007, 50, &idcegBasinVolume_, 0, "Volume in Kiloacre-feet", 44,
                      range_block::dam, "storage_volume")
{
    Fill(site, nullptr);
}

void ZasBasinVolumeGDT::Apply()
{
    // New basin volumes change the derived outflow, so its control is notified.
    ZatEditGraphDataToken::Apply();
    idcegEditDamFlow_.evCacheChanged.notify();
}
void ZasBasinVolumeGDT::ApplyAll()
{
    ZatEditGraphDataToken::ApplyAll();
    idcegEditDamFlow_.evCacheChanged.notify();
}
void ZasBasinVolumeGDT::Reset()
{
    ZatEditGraphDataToken::Reset();
    // The key is copied as in prodBasin, since calcFlow may refill this token.
    const std::string dam = key;
    idcegEditDamFlow_.calcFlow(dam.c_str());
}
void ZasBasinVolumeGDT::ResetAll()
{
    // After every volume is reset, calcFlow is passed null rather than one dam name.
    ZatEditGraphDataToken::ResetAll();
    idcegEditDamFlow_.calcFlow(nullptr);
}
void ZasBasinVolumeGDT::SetData()
{
    ZatEditGraphDataToken::SetData();
    const std::string dam = key;
    // Drawn volumes are first clipped to what the basin and inflow allow, then the outflow is
    // recomputed from them.
    idcegBasinVolume_.makeLegal(dam.c_str());
    idcegEditDamFlow_.calcFlow(dam.c_str());
}

// ---- dam outflow ------------------------------------------------------------

ZasEditDamFlowGDT::ZasEditDamFlowGDT(const char *site)
    : ZasSiteInputGDT("Outflow for", site, 4002, 50, &idcegEditDamFlow_, 0, "Outflow in kcfs", 45,
                      range_block::dam, "flow")
{
    Fill(site, nullptr);
}

void ZasEditDamFlowGDT::Apply()
{
    // The basin volumes are the stored input; the outflow follows from them.
    datContainer *vol = idcegBasinVolume_.GetData(key.c_str());
    // With no volume container for this dam nothing is written, but both controls are still
    // notified.
    if (vol != nullptr)
        idcegBasinVolume_.ApplyData(vol);
    idcegEditDamFlow_.evCacheChanged.notify();
    idcegBasinVolume_.evCacheChanged.notify();
}
void ZasEditDamFlowGDT::ApplyAll()
{
    // ApplyAll writes the volume cache, not the outflow's own.
    idcegBasinVolume_.ApplyCache();
    idcegEditDamFlow_.evCacheChanged.notify();
    idcegBasinVolume_.evCacheChanged.notify();
}
void ZasEditDamFlowGDT::Reset()
{
    const std::string dam = key;
    // Clearing this dam's cached volumes drops the edit; calcFlow then rebuilds the outflow from
    // the stored volumes.
    datContainer *vol = idcegBasinVolume_.GetData(dam.c_str());
    if (vol != nullptr)
        idcegBasinVolume_.ClearCache(vol);
    idcegEditDamFlow_.calcFlow(dam.c_str());
}
void ZasEditDamFlowGDT::ResetAll()
{
    idcegBasinVolume_.ClearCache();
    idcegEditDamFlow_.calcFlow(nullptr);
}
void ZasEditDamFlowGDT::SetData()
{
    // The drawn outflow goes into the cache, calcVolume turns it into volumes, the volume control
    // is told, and calcFlow recomputes the outflow from those volumes.
    ZatEditGraphDataToken::SetData();
    const std::string dam = key;
    idcegEditDamFlow_.calcVolume(dam.c_str());
    idcegBasinVolume_.evCacheChanged.notify();
    idcegEditDamFlow_.calcFlow(dam.c_str());
}

int ZasEditDamFlowGDT::isDirty()
{
    const river_segment *dam = getRiverSegmentHandle(key.c_str(), DAM_SEG);
    if (dam == nullptr || !dam->dam || !dam->dam->storage_basin || dam->up == nullptr)
        return 1;
    datContainer *vol = idcegBasinVolume_.GetData(key.c_str());
    // The inflow is the headwater flow of the segment directly above the dam, looked up by that
    // segment's name.
    datContainer *in = idcegHeadwaterFlow_.GetData(dam->up->seg_name.c_str());
    if (vol == nullptr || in == nullptr)
        return 1;
    return (vol->modified || in->modified) ? 1 : 0;
}

// ---- reaches ----------------------------------------------------------------

ZasFlowLossGDT::ZasFlowLossGDT(const char *site)
    : ZasSiteInputGDT("Loss for", site, 4103, 10, &idcegFlowLoss_, 2, "Loss Rate (kcfs)", 33,
                      range_block::reach, "loss")
{
    Fill(site, nullptr);
}

ZasElevationChangeGDT::ZasElevationChangeGDT(const char *site)
    : ZasSiteInputGDT("Elevation Change for", site, 4100, 10, &idcegElevationChange_, 1, "Elevation Change (ft)",
                      32, range_block::reach, "elevation_change")
{
    Fill(site, nullptr);
}
