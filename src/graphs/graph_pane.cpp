// Graph pane: paints and prints through the draw event, mouse input as
// typed events, the plot region from a character size.
#include "graphs/graph_pane.h"

#include "kit/display.h"
#include "kit/print.h"

#include <algorithm>

ZatGraphPane::ZatGraphPane(zWindow *owner, zSizer *sizer) : zPane(owner, sizer), owner_(owner)
{
    setBackground(zColors::white);
}

ZatGraphPane::~ZatGraphPane()
{
    cancelPress();
    evMouseMoved.clear();
    evMouseMovedLButtonPressed.clear();
    evMouseMovedRButtonPressed.clear();
    evLButtonPressed.clear();
    evRButtonPressed.clear();
    evRButtonAreaSelection.clear();
    evLButtonAreaSelection.clear();
    evDraw.clear();
}

zDisplay *ZatGraphPane::display()
{
    if (!displays_.empty())
        return displays_.back();
    return canvas();
}

zRect ZatGraphPane::visibleRect()
{
    if (!displays_.empty()) {
        // A page keeps a margin of a twentieth of its size on every side,
        // so the texts drawn below the plot region stay on the paper.
        const int w = displays_.back()->width(), h = displays_.back()->height();
        return zRect(w / 20, h / 20, w - w / 20, h - h / 20);
    }
    return getClientRect();
}

zRect ZatGraphPane::getGraphRegion(int charWidth, int charHeight)
{
    if (charWidth != -1)
        charW_ = charWidth;
    if (charHeight != -1)
        charH_ = charHeight;
    resetCliping();
    if (charW_ == -1 || charH_ == -1)
        return zRect(0, 0, 0, 0);
    zRect v = visibleRect();
    return zRect(v.left + 12 * charW_, v.top + 3 * charH_, v.right - 3 * charW_, v.bottom - 3 * charH_);
}

zRect ZatGraphPane::getClipedGraphRegion(int charWidth, int charHeight)
{
    zRect r = getGraphRegion(charWidth, charHeight);
    if (charW_ != -1 && charH_ != -1) {
        // The region's right column and bottom row belong to the plot (the
        // axes and the curves' last fall are drawn on them); a clip
        // rectangle leaves its right and bottom edges out.
        const zRect inclusive(r.left, r.top, r.right + 1, r.bottom + 1);
        display()->clip(&inclusive);
    }
    return r;
}

void ZatGraphPane::resetCliping() { display()->clip(nullptr); }

int ZatGraphPane::drawMethod(int method)
{
    if (method != -1)
        method_ = method;
    return method_;
}

int ZatGraphPane::minZoomSize(int size)
{
    if (size > 0)
        minZoom_ = size;
    return minZoom_;
}

zPoint ZatGraphPane::getMousePosition(int which) const
{
    if (which == 0)
        return current_;
    if (which == 1)
        return press_;
    return previous_;
}

void ZatGraphPane::fillAndAnnounce(zDisplay *d, const zRect &r)
{
    d->lock();
    if (r.right > 0 && r.bottom > 0) {
        d->setXor(false);
        d->fill(r, background());
        evDraw.notify();
    }
    d->unlock();
}

int ZatGraphPane::draw(zDrawEvt *)
{
    fillAndAnnounce(display(), visibleRect());
    return 1;
}

int ZatGraphPane::size(zSizeEvt *)
{
    invalidate();
    return 1;
}

int ZatGraphPane::print(zPrinterDisplay *printer, zRect *)
{
    printing_ = 1;
    displays_.push_back(printer);
    fillAndAnnounce(printer, visibleRect());
    displays_.pop_back();
    printing_ = 0;
    invalidate();
    return 1;
}

int ZatGraphPane::mouseButtonDown(zMouseClickEvt *e)
{
    if (e->mbutton())
        return 1;
    if (e->lbutton())
        lPress_ = 1;
    else
        rPress_ = 1;
    press_ = previous_ = current_ = e->pos;
    if (!grabbed_) {
        captureMouse();
        grabbed_ = 1;
    }
    return 1;
}

int ZatGraphPane::mouseMove(zMouseMoveEvt *e)
{
    const zPoint p = e->pos;
    if (e->isButtonDown(MK_LBUTTON) && lPress_) {
        previous_ = current_;
        current_ = p;
        evMouseMovedLButtonPressed.notify(p);
    } else if (e->isButtonDown(MK_RBUTTON) && rPress_) {
        previous_ = current_;
        current_ = p;
        evMouseMovedRButtonPressed.notify(p);
    } else {
        evMouseMoved.notify(p);
    }
    return 1;
}

int ZatGraphPane::mouseButtonUp(zMouseClickEvt *e)
{
    // The grab ends first, whatever the handlers below do with the window.
    if (grabbed_) {
        releaseMouse();
        grabbed_ = 0;
    }
    if (e->mbutton())
        return 1;
    const bool left = e->lbutton();
    int &flag = left ? lPress_ : rPress_;
    if (!flag)
        return 1;
    flag = 0;
    const zPoint p = e->pos;
    if (current_ == press_) {
        (left ? evLButtonPressed : evRButtonPressed).notify(p);
        return 1;
    }
    previous_ = current_ = p;
    zRect r(std::min(press_.x, p.x), std::min(press_.y, p.y), std::max(press_.x, p.x), std::max(press_.y, p.y));
    (left ? evLButtonAreaSelection : evRButtonAreaSelection).notify(r);
    return 1;
}

int ZatGraphPane::focus(zFocusEvt *e)
{
    if (!e->gainFocus)
        cancelPress();
    return 0;
}

void ZatGraphPane::cancelPress()
{
    lPress_ = rPress_ = 0;
    if (grabbed_) {
        releaseMouse();
        grabbed_ = 0;
    }
}
