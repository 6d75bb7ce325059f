// The drawing surface of a graph window and of the equation editor's
// graph. It draws nothing itself: every paint (and every printed page)
// clears the area and announces evDraw, and the layers of the graph
// mediator draw axes, curves and texts on display(). Mouse input becomes
// typed events per button: clicks, drag movements, area selections and
// plain movement. The plot region is computed from a character size.
#pragma once

#include "app/events.h"
#include "kit/geometry.h"
#include "kit/window.h"

#include <vector>

class ZatGraphDataToken;
class zDisplay;
class zPrinterDisplay;

class ZatGraphPane : public zPane {
public:
    ZatGraphPane(zWindow *owner, zSizer *sizer);
    ~ZatGraphPane() override;

    // The display the layers draw on: the printer while printing, else the
    // pane's backing image.
    zDisplay *display();
    int isPrinting() const { return printing_; }

    // The plot region for a character size; -1 keeps the size of the last
    // call. Empty until a size was given. Resets the display's clipping.
    zRect getGraphRegion(int charWidth, int charHeight);
    // The same region with the display clipped to it.
    zRect getClipedGraphRegion(int charWidth, int charHeight);
    void resetCliping();
    // The display's visible rectangle (pane or page).
    zRect visibleRect();

    // -1 only asks; returns the method in force.
    int drawMethod(int method);
    int minZoomSize(int size);
    // 0 the current point, 1 the press point, else the previous point.
    zPoint getMousePosition(int which) const;

    ZatGraphDataToken *token() const { return token_; }
    void setToken(ZatGraphDataToken *t) { token_ = t; }

    // Kit handlers.
    int draw(zDrawEvt *e) override;
    int size(zSizeEvt *e) override;
    int mouseMove(zMouseMoveEvt *e) override;
    int mouseButtonDown(zMouseClickEvt *e) override;
    int mouseButtonUp(zMouseClickEvt *e) override;
    int focus(zFocusEvt *e) override;
    int print(zPrinterDisplay *display, zRect *r) override;

    // Ends a press in progress and lets the pointer go (window close,
    // focus loss).
    void cancelPress();

    utImplicit1<const zPoint> evMouseMoved;
    utImplicit1<const zPoint> evMouseMovedLButtonPressed;
    utImplicit1<const zPoint> evMouseMovedRButtonPressed;
    utImplicit1<const zPoint> evLButtonPressed;
    utImplicit1<const zPoint> evRButtonPressed;
    utImplicit1<const zRect> evRButtonAreaSelection;
    utImplicit1<const zRect> evLButtonAreaSelection;
    utImplicit0 evDraw;

private:
    void fillAndAnnounce(zDisplay *d, const zRect &r);
    std::vector<zDisplay *> displays_; // printer pushed on top while printing
    zWindow *owner_;
    int printing_ = 0;
    zPoint press_, previous_, current_;
    int lPress_ = 0, rPress_ = 0;
    int grabbed_ = 0;
    ZatGraphDataToken *token_ = nullptr;
    int method_ = 0;
    int minZoom_ = 10;
    int charW_ = -1, charH_ = -1;
};
