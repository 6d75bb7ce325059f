// Data controls of the daily input series drawn in the editable graphs:
// headwater flow and temperature, the storage basin volume and outflow of
// a dam, and the flow loss and elevation change of a reach. One container
// of 366 days per segment name. The basin volume, the headwater inflow
// above a storage dam and the dam's outflow are kept consistent while any
// of them is edited (makeLegal, calcFlow, calcVolume).
#pragma once

#include "app/data_control.h"

struct river_segment;

class idcEditGraphBase : public interfaceDataControl {
public:
    // 366 doubles (day 0 to 365) and the segment name.
    datContainer *NewData() override;
    // Stores one day of the name's container (filled and cached on first
    // use) without notifying: callers changing many days notify once.
    virtual int ModifyCache(const char *name, const int day, const double value);
    // The cached container of the name, or a new one filled from the model;
    // null when the name names nothing this control carries.
    virtual datContainer *GetData(const char *name);
};

// The segment of the container's name that carries the series, with the
// accessor of its 366 day values (null when the segment or part is missing).
class idcEditGraphLeaf : public idcEditGraphBase {
public:
    int FillData(datContainer *c) override;
    void ApplyData(datContainer *c) override;

protected:
    // The segment named by the container's key, when it has what the leaf
    // needs.
    virtual river_segment *segmentFor(const char *name) const = 0;
    // Reads day d of the segment's series.
    virtual float readDay(river_segment *seg, int d) const = 0;
    // Writes day d of the segment's series.
    virtual void writeDay(river_segment *seg, int d, float v) const = 0;
};

// Headwater flow, kcfs.
class idcegHeadwaterFlow : public idcEditGraphLeaf {
protected:
    river_segment *segmentFor(const char *name) const override;
    float readDay(river_segment *seg, int d) const override;
    void writeDay(river_segment *seg, int d, float v) const override;
};

// Headwater temperature: a day shows its first half-day step; writing sets
// both steps of the day.
class idcegHeadwaterTemp : public idcEditGraphLeaf {
protected:
    river_segment *segmentFor(const char *name) const override;
    float readDay(river_segment *seg, int d) const override;
    void writeDay(river_segment *seg, int d, float v) const override;
};

// Storage basin volume at the start of each day, thousands of acre-feet.
class idcegBasinVolume : public idcEditGraphLeaf {
public:
    // Bounds the cached volumes of a storage dam by the basin limits and by
    // what the inflow can fill in a day; null name: every storage dam.
    void makeLegal(const char *name);

protected:
    river_segment *segmentFor(const char *name) const override;
    float readDay(river_segment *seg, int d) const override;
    void writeDay(river_segment *seg, int d, float v) const override;
};

// Outflow of a storage dam, kcfs.
class idcegEditDamFlow : public idcEditGraphLeaf {
public:
    // Outflow from the cached volumes and inflow; null name: every storage dam.
    void calcFlow(const char *name);
    // Volumes from the cached outflow and inflow; null name: every storage dam.
    void calcVolume(const char *name);

protected:
    river_segment *segmentFor(const char *name) const override;
    float readDay(river_segment *seg, int d) const override;
    void writeDay(river_segment *seg, int d, float v) const override;
};

// Flow loss of a reach, kcfs.
class idcegFlowLoss : public idcEditGraphLeaf {
protected:
    river_segment *segmentFor(const char *name) const override;
    float readDay(river_segment *seg, int d) const override;
    void writeDay(river_segment *seg, int d, float v) const override;
};

// Elevation change of a reach, feet.
class idcegElevationChange : public idcEditGraphLeaf {
protected:
    river_segment *segmentFor(const char *name) const override;
    float readDay(river_segment *seg, int d) const override;
    void writeDay(river_segment *seg, int d, float v) const override;
};

extern idcegHeadwaterFlow idcegHeadwaterFlow_;
extern idcegHeadwaterTemp idcegHeadwaterTemp_;
extern idcegBasinVolume idcegBasinVolume_;
extern idcegEditDamFlow idcegEditDamFlow_;
extern idcegFlowLoss idcegFlowLoss_;
extern idcegElevationChange idcegElevationChange_;
