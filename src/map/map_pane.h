// The map pane of the main window. It draws nothing itself: every repaint
// notifies evConfigure (the mediator builds a fresh transform) and then
// evDisplay (the drawing layers draw). It turns the pointer into events:
// movement, left/middle/right clicks, and rectangles dragged with the left
// or right button, shown as an exclusive-or rubber band while the button
// is held. It carries the announce event by which the layers and the main
// window tell each other what the pointer is on and what was clicked, and
// it prints the map.
#pragma once

#include "app/events.h"
#include "kit/window.h"
#include "map/model/map_projection.h"

#include <memory>

class zPrinterDisplay;

// Announcement codes (with a mapObject* or null).
enum {
    MAP_ANN_EMPTY_CLICK = 100,  // left or middle click on empty map; UnZoom
    MAP_ANN_EMPTY_RCLICK = 102, // right click on empty map
    MAP_ANN_ICON_CLICK = 110,   // 110..112 left, middle, right click on an icon
    MAP_ANN_LINE_CLICK = 120,   // 120..122 on a reach or headwater
    MAP_ANN_HOVER_SITE = 130,   // pointer onto or off a release site
    MAP_ANN_HOVER_GEO = 131     // onto or off a dam, reach or headwater
};

class ZatMapPane : public zPane {
public:
    explicit ZatMapPane(zWindow *parent);
    ~ZatMapPane() override;

    // Whatever the event, marks the whole map for a repaint; 1.
    int size(zSizeEvt *) override;
    int draw(zDrawEvt *) override;
    int mouseButtonDown(zMouseClickEvt *e) override;
    int mouseButtonUp(zMouseClickEvt *e) override;
    int mouseMove(zMouseMoveEvt *e) override;
    int print(zPrinterDisplay *display, zRect *area) override;

    // The current transform (a single slot, owned).
    void pushTransform(ZatMercatorTransform *t);
    ZatMercatorTransform *popTransform();
    void clearTransforms();
    ZatMercatorTransform *getTransform() const { return transform_.get(); }

    // Prints the map through the printer setup question: the number of
    // pages printed, 0 when nothing was (a failure told in its box).
    int printMap(zEvent *);
    // 1 while a page is drawn (the layers draw the page's icons).
    int isPrintMode() const { return printMode_; }

    // The surface the layers draw on: the printer page while printing,
    // else the backing image; and the area of it the map fills.
    zDisplay *display();
    zRect visibleRect();
    // Repaints now (after a zoom).
    void update();

    utImplicit2<const int, void *> evAnnounce;
    utImplicit1<const zPoint> evMouseMoved;
    utImplicit1<const zPoint> evLButtonPressed;
    utImplicit1<const zPoint> evMButtonPressed;
    utImplicit1<const zPoint> evRButtonPressed;
    utImplicit1<const zRect> evRButtonAreaSelection;
    utImplicit1<const zRect> evLButtonAreaSelection;
    utImplicit0 evDisplay;
    utImplicit0 evConfigure;

    // Pointer state (tests read it).
    bool anyButtonDown() const { return leftDown_ || middleDown_ || rightDown_; }
    bool pointerGrabbed() const { return grabbed_; }
    bool rubberBandShown() const { return bandShown_; }

private:
    void drawSelect();
    void endPress();
    int *downFlag(int button);

    std::unique_ptr<ZatMercatorTransform> transform_;
    zPoint anchor_, last_, current_;
    int leftDown_ = 0, rightDown_ = 0, middleDown_ = 0;
    int printMode_ = 0;
    bool savedXor_ = false;
    bool grabbed_ = false;
    bool bandShown_ = false;
    zDisplay *printDisplay_ = nullptr;
    zRect printArea_;
};
