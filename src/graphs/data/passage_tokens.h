// Passage histogram tokens: for one dam or reach, the fish leaving the
// site on each day of the season (first game), summed over every release
// of the run (or of one species) that passes the site, with the total
// passage and its share of all fish released in the x-axis text. The
// leaves choose which passage counts: all, or at a dam the bypass,
// spillway, turbine or transport route. A dam records its route and
// transport passage only when its output settings ask for it; when the
// last run kept no such record the token says so (notice) instead of
// showing a histogram of zeros as if no fish had taken the route. Before
// the releases are run, or when releases passing the site were made or
// moved since the last run, the notice says that they were not run (or,
// after a Monte Carlo run put the inputs back, that its end dropped the
// results); while a run works, that the results are being computed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "graphs/data/token.h"

struct river_segment;
struct rls_seg;
struct rls_seg_data;

// What the route and transport histograms show at a dam whose last run did
// not record them.
extern const char kRoutesNotRecorded[];
extern const char kTransportNotRecorded[];
// What every passage histogram shows while the releases have not been run,
// and one whose site some releases pass that the last run did not run
// (made or moved in the Release Tool since).
extern const char kNoRunYet[];
extern const char kNotEveryReleaseRun[];
// kNoRunYet's place once a Monte Carlo run's end has dropped the results
// (results_dropped_by_monte_carlo), until the next scenario run.
extern const char kNoResultsSinceMonteCarlo[];

class ZasBasePassHistGDT : public ZatGraphDataToken {
public:
    // Recomputes unless both the site and the species are unchanged (null
    // means unchanged); always 1.
    int Fill(const char *site, const char *species) override;
    // The graph title, "Species: %s", the notice when there is one, then
    // the legends.
    void writeHeader(FILE **file) override;
    // Fish of the release leaving by the counted route at half-day step
    // `step` of the first game; 0 when that record or vector is missing.
    // Here every route: the passage vector.
    virtual float HistData(rls_seg *seg, int step);
    void FillHistogram();

    // Of the last fill: fish released by the counted releases and fish that
    // left the site (also after the season's end).
    float totalReleased = 0.0f;
    float totalPassage = 0.0f;
    // Of the last fill: empty, or why the histogram holds nothing although
    // fish may pass here: the route was not recorded at this dam in the
    // last run, releases passing here have not been run yet, or a run is
    // computing them. Also shown as the x-axis text in place of the total.
    std::string notice;

protected:
    // segKind 1 dam or 2 reach: whether the key names a site of that kind.
    ZasBasePassHistGDT(const char *titlePrefix, const char *key, int requestId, int mapObjectType, int yScaleMode,
                       int segKind);
    void finish(const char *site, int page);
    // The notice for a site whose last run kept no record of the counted
    // passage; empty when it was recorded (here always: every run records
    // passage).
    virtual std::string notRecordedAt(const river_segment &site) const;
    int segKind;
};

class ZasDamPassHistGDT : public ZasBasePassHistGDT {
public:
    explicit ZasDamPassHistGDT(const char *site);
    QUELP_GRAPH_SCALE_GROUP(scaleGroup_)
    static GraphScaleGroup scaleGroup_;
};

class ZasReachPassHistGDT : public ZasBasePassHistGDT {
public:
    explicit ZasReachPassHistGDT(const char *site);
    QUELP_GRAPH_SCALE_GROUP(ZasDamPassHistGDT::scaleGroup_)
};

// The dam route leaves: one route's exit vector instead of the passage.
// Each leaf keeps its own group y-scale. The dam keeps the vector only in
// a run whose output flags in force hold one of the bits `recordedBy`.
class ZasRoutePassHistGDT : public ZasBasePassHistGDT {
public:
    float HistData(rls_seg *seg, int step) override;

protected:
    using Route = std::unique_ptr<float[]> rls_seg_data::*;
    ZasRoutePassHistGDT(const char *titlePrefix, const char *site, Route route, uint32_t recordedBy,
                        const char *notice);
    std::string notRecordedAt(const river_segment &site) const override;

private:
    Route route_;
    uint32_t recordedBy_;
    const char *notice_;
};

class ZasBypassPassHistGDT : public ZasRoutePassHistGDT {
public:
    explicit ZasBypassPassHistGDT(const char *site);
    QUELP_GRAPH_SCALE_GROUP(scaleGroup_)
    static GraphScaleGroup scaleGroup_;
};

class ZasSpillwayPassHistGDT : public ZasRoutePassHistGDT {
public:
    explicit ZasSpillwayPassHistGDT(const char *site);
    QUELP_GRAPH_SCALE_GROUP(scaleGroup_)
    static GraphScaleGroup scaleGroup_;
};

class ZasTurbinePassHistGDT : public ZasRoutePassHistGDT {
public:
    explicit ZasTurbinePassHistGDT(const char *site);
    QUELP_GRAPH_SCALE_GROUP(scaleGroup_)
    static GraphScaleGroup scaleGroup_;
};

class ZasTransportPassHistGDT : public ZasRoutePassHistGDT {
public:
    explicit ZasTransportPassHistGDT(const char *site);
    QUELP_GRAPH_SCALE_GROUP(scaleGroup_)
    static GraphScaleGroup scaleGroup_;
};
