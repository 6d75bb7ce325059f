// The map mediator binds the map pane to the map model: it keeps the zoom
// levels above the home extent, builds the transform for the current
// extent and the pane's size on every repaint, and owns the map's layers
// (sub-mediators), each of which attaches to some of the pane's events and
// does one job. ZasMapMedQuelp1 is the program's mediator with its default
// extent and standard layers.
#pragma once

#include "map/map_pane.h"
#include "map/model/map_extents.h"
#include "map/model/map_model.h"

#include <memory>
#include <vector>

// Identities of the layers.
enum {
    MAP_SUB_DIALOG_BUILDER = 1000,
    MAP_SUB_SELECTOR = 1002,
    MAP_SUB_DETECTOR = 1004,
    MAP_SUB_UNZOOM = 1006,
    MAP_SUB_ZOOM = 1008,
    MAP_SUB_GEOGRAPHY = 1010,
    MAP_SUB_ICONS = 1012,
    MAP_SUB_GRID_LINES = 1014,
    MAP_SUB_STATUS_BAR = 1020,
    MAP_SUB_CIRCLE_GRAPH = 1030
};

// Base of every map layer. A layer attaches to the pane's events when it
// is built (RegisterEvents as the derived constructor's last step) and
// detaches when it is destroyed; its handlers run under the busy flag, so
// a handler entered again while it runs returns at once.
class ZatMapSubMediator {
public:
    explicit ZatMapSubMediator(ZatMapPane *pane) : pane_(pane) {}
    virtual ~ZatMapSubMediator() = default;
    ZatMapSubMediator(const ZatMapSubMediator &) = delete;
    ZatMapSubMediator &operator=(const ZatMapSubMediator &) = delete;
    virtual int isA() const = 0;
    // Attaches evDraw to the pane's evDisplay; DetachEvents undoes it.
    virtual void RegisterEvents();
    virtual void DetachEvents();
    virtual void evDraw() {}
    static void _evDraw(void *receiver);

protected:
    // Sets the busy flag for a scope when it was clear; ok() tells whether
    // the handler may run.
    class busyScope {
    public:
        explicit busyScope(int &flag) : flag_(flag), ok_(flag == 0) { flag_ = 1; }
        ~busyScope()
        {
            if (ok_)
                flag_ = 0;
        }
        bool ok() const { return ok_; }
    private:
        int &flag_;
        bool ok_;
    };
    ZatMapPane *pane_;
    int busy_ = 0;
};

class ZatMapMediator {
public:
    ZatMapMediator(ZatMapPane *pane, mapController *map);
    virtual ~ZatMapMediator();
    ZatMapMediator(const ZatMapMediator &) = delete;
    ZatMapMediator &operator=(const ZatMapMediator &) = delete;

    virtual void registerEvents();
    // Zoom levels: push one, pop one (false at the home extent).
    virtual void pushCoordset(const mapCordset &c);
    virtual bool popCoordset(mapCordset *out = nullptr);
    // The mediator owns the layers; removing deletes every one of that id.
    virtual void insertSubMediator(ZatMapSubMediator *s);
    virtual void removeSubMediator(int id);
    virtual void evConfigure();
    virtual void evDisplay() {}
    // A transform for the current extent fitted into r, handed to the pane.
    ZatMercatorTransform *getTransform(const zRect &r);
    static void _evConfigure(void *receiver);

    const mapExtentStack &extents() const { return extents_; }
    const zRect &visibleRect() const { return visible_; }
    // The first layer with that id, or null.
    ZatMapSubMediator *subMediator(int id) const;
    int countSubMediators(int id) const;
    ZatMapPane *pane() const { return pane_; }
    mapController *map() const { return map_; }

protected:
    ZatMapPane *pane_;
    zRect visible_;
    mapExtentStack extents_;
    std::vector<std::unique_ptr<ZatMapSubMediator>> subs_;
    mapController *map_;
};

class ZasMapMedQuelp1 : public ZatMapMediator {
public:
    // The default extent, then the icons, geography, selector, zoom,
    // detector and unzoom layers in this order.
    ZasMapMedQuelp1(ZatMapPane *pane, mapController *map);
    ~ZasMapMedQuelp1() override = default;
    // The river's extent becomes the only zoom level and the home extent.
    void setBoundingBox(double east, double south, double west, double north);
};
