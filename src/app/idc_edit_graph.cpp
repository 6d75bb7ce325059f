// Edit-graph data controls: daily series of headwaters, storage dams and
// reaches, and the coupling of a storage dam's volume, inflow and outflow.
#include "app/idc_edit_graph.h"

#include <algorithm>

#include "app/ut_utilities.h"
#include "engine/records.h"

namespace {
constexpr int kDays = 366;
// One kcfs flowing for one day, in thousands of acre-feet.
constexpr double kKafPerKcfsDay = 1.98347;

river_segment *storageDam(const char *name)
{
    river_segment *seg = getRiverSegmentHandle(name, DAM_SEG);
    if (seg == nullptr || !seg->dam || !seg->dam->storage_basin)
        return nullptr;
    return seg;
}

// A basin volume held within the storage dam's basin limits.
double withinBasin(const river_segment *dam, double v)
{
    return std::min(static_cast<double>(dam->dam->storage_basin->basin_max),
                    std::max(static_cast<double>(dam->dam->storage_basin->basin_min), v));
}

// The headwater of that name, when it has its headwater record.
river_segment *headwaterNamed(const char *name)
{
    river_segment *seg = getRiverSegmentHandle(name, HEADWATER_SEG);
    return (seg != nullptr && seg->headw) ? seg : nullptr;
}

// The reach of that name, when it has its reach record.
river_segment *reachNamed(const char *name)
{
    river_segment *seg = getRiverSegmentHandle(name, REACH_SEG);
    return (seg != nullptr && seg->reach) ? seg : nullptr;
}

// The headwater-flow container of the segment directly above a storage dam.
datContainer *inflowOf(river_segment *dam)
{
    if (dam->up == nullptr)
        return nullptr;
    return idcegHeadwaterFlow_.GetData(dam->up->seg_name.c_str());
}

// Runs op for the named dam, or for every storage dam in segment-list order.
template <class Op> void forStorageDams(const char *name, Op op)
{
    if (name != nullptr) {
        op(name);
        return;
    }
    for (river_segment *seg = river_mouth; seg != nullptr; seg = seg->next)
        if (seg->seg_type == DAM_SEG && seg->dam && seg->dam->storage_basin)
            op(seg->seg_name.c_str());
}
} // namespace

// Constructed after the events (which are constant-initialised) and in
// this order; the coupling below only uses them after start-up.
idcegHeadwaterFlow idcegHeadwaterFlow_;
idcegHeadwaterTemp idcegHeadwaterTemp_;
idcegBasinVolume idcegBasinVolume_;
idcegEditDamFlow idcegEditDamFlow_;
idcegFlowLoss idcegFlowLoss_;
idcegElevationChange idcegElevationChange_;

datContainer *idcEditGraphBase::NewData()
{
    return new datContainer(kDays, 1, 0);
}

datContainer *idcEditGraphBase::GetData(const char *name)
{
    return lookupKeyed(name);
}

int idcEditGraphBase::ModifyCache(const char *name, const int day, const double value)
{
    datContainer *c = GetData(name);
    if (c == nullptr)
        return 0;
    c->setDouble(day, value);
    return 1;
}

int idcEditGraphLeaf::FillData(datContainer *c)
{
    river_segment *seg = segmentFor(c->getString(0).c_str());
    if (seg == nullptr)
        return 0;
    for (int d = 0; d < kDays; ++d)
        c->setDouble(d, readDay(seg, d));
    c->modified = 0;
    return 1;
}

void idcEditGraphLeaf::ApplyData(datContainer *c)
{
    if (c == nullptr || applyRefused())
        return;
    river_segment *seg = segmentFor(c->getString(0).c_str());
    if (seg == nullptr)
        return;
    for (int d = 0; d < kDays; ++d)
        writeDay(seg, d, static_cast<float>(c->getDouble(d)));
    c->modified = 0;
    interfaceDataControl::ApplyData(c);
}

// ---- headwater flow and temperature ----------------------------------------

river_segment *idcegHeadwaterFlow::segmentFor(const char *name) const { return headwaterNamed(name); }
float idcegHeadwaterFlow::readDay(river_segment *seg, int d) const { return seg->headw->flow[d]; }
void idcegHeadwaterFlow::writeDay(river_segment *seg, int d, float v) const { seg->headw->flow[d] = v; }

river_segment *idcegHeadwaterTemp::segmentFor(const char *name) const { return headwaterNamed(name); }
float idcegHeadwaterTemp::readDay(river_segment *seg, int d) const
{
    return seg->headw->water_temp[2 * d];
}
void idcegHeadwaterTemp::writeDay(river_segment *seg, int d, float v) const
{
    seg->headw->water_temp[2 * d] = v;
    seg->headw->water_temp[2 * d + 1] = v;
}

// ---- storage dams ----------------------------------------------------------

river_segment *idcegBasinVolume::segmentFor(const char *name) const { return storageDam(name); }
float idcegBasinVolume::readDay(river_segment *seg, int d) const
{
    return seg->dam->storage_basin->basin_volume[d];
}
void idcegBasinVolume::writeDay(river_segment *seg, int d, float v) const
{
    seg->dam->storage_basin->basin_volume[d] = v;
}

river_segment *idcegEditDamFlow::segmentFor(const char *name) const { return storageDam(name); }
float idcegEditDamFlow::readDay(river_segment *seg, int d) const { return seg->dam->flow[d]; }
void idcegEditDamFlow::writeDay(river_segment *seg, int d, float v) const { seg->dam->flow[d] = v; }

void idcegBasinVolume::makeLegal(const char *name)
{
    forStorageDams(name, [this](const char *dam_name) {
        river_segment *dam = storageDam(dam_name);
        if (dam == nullptr)
            return;
        datContainer *in = inflowOf(dam);
        datContainer *vol = GetData(dam_name);
        if (in == nullptr || vol == nullptr)
            return;
        // A day's volume can rise at most by the previous day's inflow
        // (no outflow at all); day 0 is capped only by its own value.
        double prev = vol->getDouble(0);
        double inflow = 0.0;
        bool changed = false;
        for (int d = 0; d < kDays; ++d) {
            const double v = vol->getDouble(d);
            double legal = withinBasin(dam, v);
            const double cap = prev + inflow * kKafPerKcfsDay;
            if (legal > cap)
                legal = cap;
            if (legal != v) {
                ModifyCache(dam_name, d, legal);
                changed = true;
            }
            inflow = in->getDouble(d);
            prev = legal;
        }
        if (changed)
            evCacheChanged.notify();
    });
}

void idcegEditDamFlow::calcFlow(const char *name)
{
    forStorageDams(name, [this](const char *dam_name) {
        river_segment *dam = storageDam(dam_name);
        if (dam == nullptr)
            return;
        datContainer *vol = idcegBasinVolume_.GetData(dam_name);
        datContainer *in = inflowOf(dam);
        if (vol == nullptr || in == nullptr)
            return;
        // What leaves in a day is what came in plus what the basin gave up.
        for (int d = 0; d < kDays - 1; ++d)
            ModifyCache(dam_name, d,
                        in->getDouble(d) + (vol->getDouble(d) - vol->getDouble(d + 1)) / kKafPerKcfsDay);
        ModifyCache(dam_name, kDays - 1, in->getDouble(kDays - 1));
        evCacheChanged.notify();
    });
}

void idcegEditDamFlow::calcVolume(const char *name)
{
    forStorageDams(name, [this](const char *dam_name) {
        river_segment *dam = storageDam(dam_name);
        if (dam == nullptr)
            return;
        datContainer *out = GetData(dam_name);
        datContainer *in = inflowOf(dam);
        datContainer *vol = idcegBasinVolume_.GetData(dam_name);
        if (out == nullptr || in == nullptr || vol == nullptr)
            return;
        double prev = vol->getDouble(0);
        for (int d = 1; d < kDays; ++d) {
            double v = prev + (in->getDouble(d - 1) - out->getDouble(d - 1)) * kKafPerKcfsDay;
            v = withinBasin(dam, v);
            idcegBasinVolume_.ModifyCache(dam_name, d, v);
            prev = v;
        }
    });
}

// ---- reaches ---------------------------------------------------------------

river_segment *idcegFlowLoss::segmentFor(const char *name) const { return reachNamed(name); }
float idcegFlowLoss::readDay(river_segment *seg, int d) const { return seg->reach->loss[d]; }
void idcegFlowLoss::writeDay(river_segment *seg, int d, float v) const { seg->reach->loss[d] = v; }

river_segment *idcegElevationChange::segmentFor(const char *name) const { return reachNamed(name); }
float idcegElevationChange::readDay(river_segment *seg, int d) const
{
    return seg->reach->elevation_change[d];
}
void idcegElevationChange::writeDay(river_segment *seg, int d, float v) const
{
    seg->reach->elevation_change[d] = v;
}
