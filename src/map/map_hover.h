// Hovering over the map: the detector finds the dam, release site, reach
// or headwater under the pointer, highlights it, announces it on the pane
// and tells open graph windows to follow it; the status-line layer writes
// the pointer's longitude and latitude and the hovered object's name.
#pragma once

#include "kit/display.h"
#include "map/map_mediator.h"


class zStatusLineEZ;

class ZasMapMedDetector : public ZatMapSubMediator {
public:
    ZasMapMedDetector(ZatMapPane *pane, mapController *map);
    ~ZasMapMedDetector() override;
    int isA() const override { return MAP_SUB_DETECTOR; }
    void RegisterEvents() override;
    void DetachEvents() override;
    // On every repaint: the current highlights drawn again.
    void evDraw() override;
    virtual void updateIcon();
    virtual void updateGeo();
    virtual void evDrawGeo(mapObject *o);
    virtual void evDrawIcon(mapObject *o);
    virtual void evMouseMoved(const zPoint &p);
    mapObject *intersectsIcon(const zPoint &p, int tolerance);
    mapObject *intersectsGeography(const zPoint &p);
    static void _evMouseMoved(void *receiver, const zPoint p);

    mapObject *currentIcon() const { return currentIcon_; }
    mapObject *currentGeography() const { return currentGeo_; }
private:
    int iconTolerance_ = 10;
    mapObject *drawnIcon_ = nullptr;
    mapObject *currentIcon_ = nullptr;
    mapObject *drawnGeo_ = nullptr;
    mapObject *currentGeo_ = nullptr;
    mapController *map_;
    zPen normalPen_;
    zPen highlightPen_;
    zBrush fillBrush_;
};

class ZasMapMedStatusBarUpdator : public ZatMapSubMediator {
public:
    ZasMapMedStatusBarUpdator(ZatMapPane *pane, zStatusLineEZ *statusLine);
    ~ZasMapMedStatusBarUpdator() override;
    int isA() const override { return MAP_SUB_STATUS_BAR; }
    void RegisterEvents() override;
    void DetachEvents() override;
    virtual void evMouseMoved(const zPoint &p);
    virtual void evAnnounce(const int code, void *object);
    static void _evMouseMoved(void *receiver, const zPoint p);
    static void _evAnnounce(void *receiver, const int code, void *object);
private:
    zStatusLineEZ *status_;
};
