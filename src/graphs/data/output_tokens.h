// Dam and reach output tokens: results of the river computation for one
// dam or reach as 366 daily values (flow, spill fraction, dissolved gas
// above saturation on both sides, water temperature, reach velocity).
// Read-only; refilled from the segment's record by name on every fill;
// all zeros while a run is active (run results: the window says they are
// being computed and saves none). Dam and reach graphs of the same
// quantity share one group y-scale.
#pragma once

#include "graphs/data/token.h"

struct river_segment;

// Common frame of the eight output tokens: one or two series of 366 days.
class ZasSiteOutputGDT : public ZatGraphDataToken {
public:
    // Finds the segment by name and kind and reads every day through
    // readDay; a missing segment (or, for gas, no gas output) gives zeros
    // and clears siteFound. Returns 1 (the caller redraws).
    int Fill(const char *site, const char *species) override;

protected:
    // segKind: 1 dam, 2 reach.
    ZasSiteOutputGDT(const char *titlePrefix, const char *site, int requestId, int mapObjectType, int segKind,
                     std::initializer_list<const char *> legendTexts);
    // The value of series s on day d; false when the segment lacks the data.
    virtual bool readDay(const river_segment *seg, int s, int d, double *value) const = 0;
    // Finishes construction: the first fill and the help page.
    void finish(const char *site, int page);
    int segKind;
};

class ZasDamSpillGDT : public ZasSiteOutputGDT {
public:
    explicit ZasDamSpillGDT(const char *site);
    QUELP_GRAPH_SCALE_GROUP(scaleGroup_)
    static GraphScaleGroup scaleGroup_;

protected:
    bool readDay(const river_segment *seg, int s, int d, double *value) const override;
};

class ZasDamFlowGDT : public ZasSiteOutputGDT {
public:
    explicit ZasDamFlowGDT(const char *site);
    QUELP_GRAPH_SCALE_GROUP(scaleGroup_)
    static GraphScaleGroup scaleGroup_;

protected:
    bool readDay(const river_segment *seg, int s, int d, double *value) const override;
};

// Series 0 "Powerhouse side" (the side without the spillway), series 1
// "Spill side".
class ZasDamNSatGDT : public ZasSiteOutputGDT {
public:
    explicit ZasDamNSatGDT(const char *site);
    QUELP_GRAPH_SCALE_GROUP(scaleGroup_)
    static GraphScaleGroup scaleGroup_;

protected:
    bool readDay(const river_segment *seg, int s, int d, double *value) const override;
};

class ZasDamWaterTempGDT : public ZasSiteOutputGDT {
public:
    explicit ZasDamWaterTempGDT(const char *site);
    QUELP_GRAPH_SCALE_GROUP(scaleGroup_)
    static GraphScaleGroup scaleGroup_;

protected:
    bool readDay(const river_segment *seg, int s, int d, double *value) const override;
};

// Miles per day: the sum of the day's two half-day velocities.
class ZasReachVelGDT : public ZasSiteOutputGDT {
public:
    explicit ZasReachVelGDT(const char *site);
    QUELP_GRAPH_SCALE_GROUP(scaleGroup_)
    static GraphScaleGroup scaleGroup_;

protected:
    bool readDay(const river_segment *seg, int s, int d, double *value) const override;
};

class ZasReachWaterTempGDT : public ZasSiteOutputGDT {
public:
    explicit ZasReachWaterTempGDT(const char *site);
    QUELP_GRAPH_SCALE_GROUP(ZasDamWaterTempGDT::scaleGroup_)

protected:
    bool readDay(const river_segment *seg, int s, int d, double *value) const override;
};

// Series 0 "Left" (side 1), series 1 "Right" (side 0).
class ZasReachNSatGDT : public ZasSiteOutputGDT {
public:
    explicit ZasReachNSatGDT(const char *site);
    QUELP_GRAPH_SCALE_GROUP(ZasDamNSatGDT::scaleGroup_)

protected:
    bool readDay(const river_segment *seg, int s, int d, double *value) const override;
};

class ZasReachFlowGDT : public ZasSiteOutputGDT {
public:
    explicit ZasReachFlowGDT(const char *site);
    QUELP_GRAPH_SCALE_GROUP(ZasDamFlowGDT::scaleGroup_)

protected:
    bool readDay(const river_segment *seg, int s, int d, double *value) const override;
};
