// The drawing layers of the map, in the order they draw on a repaint:
// icons (dams and release sites as small bitmaps that show whether a site
// has releases and a dam transports fish), geography (reaches and
// headwaters as coloured lines, thinned to points at least 3 pixels
// apart), and grid lines at every whole degree labelled with its degrees. The
// circle graph layer is a prepared stub that draws nothing.
#pragma once

#include "kit/display.h"
#include "map/map_mediator.h"

#include <string>
#include <vector>

class ZasMapMedGeography : public ZatMapSubMediator {
public:
    ZasMapMedGeography(ZatMapPane *pane, mapController *map);
    ~ZasMapMedGeography() override;
    int isA() const override { return MAP_SUB_GEOGRAPHY; }
    void evDraw() override;
    // One object's points as a polyline with the pen the caller selected;
    // nothing for an object without points.
    static void drawMapObject(const mapObject *o, ZatMapPane *pane, ZatMercatorTransform *t, ZatMercatorTransform *unused);
    // Holds a point within [-10000, 10000] x [-5000, 15000] pixels.
    static void clipPoint(zPoint *p, zPoint *unused);
    static zPen GetPen(int type);
private:
    mapController *map_;
};

class ZasMapMedIcons : public ZatMapSubMediator {
public:
    ZasMapMedIcons(ZatMapPane *pane, mapController *map);
    ~ZasMapMedIcons() override;
    int isA() const override { return MAP_SUB_ICONS; }
    void evDraw() override;
    // The bitmap index an icon is drawn with (0..7), -1 for other types.
    int iconIndex(const mapObject *o) const;
    const zBitmap &bitmap(int index) const { return bitmaps_[index]; }
private:
    std::vector<zBitmap> bitmaps_;
    mapController *map_;
};

class ZasMapMedGridLines : public ZatMapSubMediator {
public:
    // The caller registers its events right after construction.
    explicit ZasMapMedGridLines(ZatMapPane *pane) : ZatMapSubMediator(pane) {}
    ~ZasMapMedGridLines() override;
    int isA() const override { return MAP_SUB_GRID_LINES; }
    void evDraw() override;
    // The labels the last drawing wrote: the parallels' from the bottom up,
    // then the meridians' from the right.
    const std::vector<std::string> &drawnLabels() const { return drawnLabels_; }

private:
    std::vector<std::string> drawnLabels_;
};

class ZasMapMedCircleGraph : public ZatMapSubMediator {
public:
    // Never attached by itself; RegisterEvents attaches it on demand.
    ZasMapMedCircleGraph(ZatMapPane *pane, mapController *map) : ZatMapSubMediator(pane), map_(map) {}
    ~ZasMapMedCircleGraph() override;
    int isA() const override { return MAP_SUB_CIRCLE_GRAPH; }
    void evDraw() override;
    void evLButtonPressed(const zPoint &) {}
    zPen GetPen(int type) const;
    zBrush GetBrush(int type, zBrushStyle hatch) const;
private:
    std::vector<zBitmap> bitmaps_;
    mapController *map_;
};
