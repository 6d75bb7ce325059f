// The map's mouse commands: the selector announces what a click hit and
// with which button; the dialog builder turns click announcements, with
// the objects remembered from the hover, into a mouse-tool entry; the zoom
// shows a dragged rectangle; the unzoom goes back one level on a click on
// empty map and on the main window's UnZoom command.
#pragma once

#include "map/map_mediator.h"

class ZasMouseTool;

class ZasMapMedSelector : public ZatMapSubMediator {
public:
    ZasMapMedSelector(ZatMapPane *pane, mapController *map);
    ~ZasMapMedSelector() override;
    int isA() const override { return MAP_SUB_SELECTOR; }
    void RegisterEvents() override;
    void DetachEvents() override;
    virtual void evLButtonPressed(const zPoint &p);
    virtual void evMButtonPressed(const zPoint &p);
    virtual void evRButtonPressed(const zPoint &p);
    mapObject *intersectsIcon(const zPoint &p, int tolerance);
    // On ties the earlier line in the list wins.
    mapObject *intersectsGeography(const zPoint &p, int tolerance);
    static void _evLButtonPressed(void *receiver, const zPoint p);
    static void _evMButtonPressed(void *receiver, const zPoint p);
    static void _evRButtonPressed(void *receiver, const zPoint p);
private:
    void click(const zPoint &p, int button);
    int iconTolerance_ = 10;
    mapController *map_;
};

class ZasMapMedDialogBuilder : public ZatMapSubMediator {
public:
    ZasMapMedDialogBuilder(ZatMapPane *pane, ZasMouseTool *tool);
    ~ZasMapMedDialogBuilder() override;
    int isA() const override { return MAP_SUB_DIALOG_BUILDER; }
    void RegisterEvents() override;
    void DetachEvents() override;
    virtual void evAnnounce(const int code, void *object);
    static void _evAnnounce(void *receiver, const int code, void *object);
    mapObject *lastIcon() const { return lastIcon_; }
    mapObject *lastGeography() const { return lastGeo_; }
private:
    ZasMouseTool *tool_;
    mapObject *lastIcon_ = nullptr;
    mapObject *lastGeo_ = nullptr;
};

class ZasMapMedZoom : public ZatMapSubMediator {
public:
    ZasMapMedZoom(ZatMapPane *pane, ZatMapMediator *mediator);
    ~ZasMapMedZoom() override;
    int isA() const override { return MAP_SUB_ZOOM; }
    void RegisterEvents() override;
    void DetachEvents() override;
    virtual void evAreaSelection(const zRect &r);
    static void _evAreaSelection(void *receiver, const zRect r);
private:
    ZatMapMediator *mediator_;
};

class ZasMapMedUnZoom : public ZatMapSubMediator {
public:
    ZasMapMedUnZoom(ZatMapPane *pane, ZatMapMediator *mediator);
    ~ZasMapMedUnZoom() override;
    int isA() const override { return MAP_SUB_UNZOOM; }
    void RegisterEvents() override;
    void DetachEvents() override;
    virtual void evAnnounce(const int code, void *object);
    static void _evAnnounce(void *receiver, const int code, void *object);
private:
    ZatMapMediator *mediator_;
};
