// The map pane: repaint through the configure and display events, the
// pointer as clicks, drags and movement with an exclusive-or rubber band,
// and printing.
#include "map/map_pane.h"

#include "dialogs/print_file.h"
#include "kit/modal.h"
#include "kit/print.h"

ZatMapPane::ZatMapPane(zWindow *parent) : zPane(parent, new zSizer)
{
    setBackground(zColor(255, 255, 255));
}

ZatMapPane::~ZatMapPane()
{
    // A pane that goes while a button is held gives the pointer back.
    if (grabbed_)
        releaseMouse();
}

int ZatMapPane::size(zSizeEvt *)
{
    invalidate();
    return 1;
}

zDisplay *ZatMapPane::display() { return printDisplay_ ? printDisplay_ : canvas(); }

zRect ZatMapPane::visibleRect()
{
    if (printDisplay_)
        return printArea_;
    zDisplay *d = canvas();
    return zRect(0, 0, d->width(), d->height());
}

void ZatMapPane::update()
{
    invalidate();
    kitRender();
    showCanvas();
}

int ZatMapPane::draw(zDrawEvt *)
{
    zDisplay *d = display();
    d->lock();
    zRect v = visibleRect();
    if (!(v.right > 0 && v.right <= 30000 && v.bottom > 0 && v.bottom <= 30000)) {
        d->unlock();
        return 0;
    }
    // The map itself is never drawn in exclusive-or, even while a drag
    // holds that mode for its rubber band.
    bool keepXor = d->xorMode();
    d->setXor(false);
    evConfigure.notify();
    evDisplay.notify();
    d->setXor(keepXor);
    // A repaint during a drag starts from a clean picture: show the
    // rubber band again so that erasing it later restores the map.
    if (!printDisplay_ && bandShown_) {
        bandShown_ = false;
        drawSelect();
    }
    d->unlock();
    return 1;
}

int *ZatMapPane::downFlag(int button)
{
    switch (button) {
    case MK_LBUTTON: return &leftDown_;
    case MK_MBUTTON: return &middleDown_;
    case MK_RBUTTON: return &rightDown_;
    default: return nullptr;
    }
}

int ZatMapPane::mouseButtonDown(zMouseClickEvt *e)
{
    int *flag = downFlag(e->button);
    if (!flag)
        return 1;
    const bool first = !anyButtonDown();
    // A band of a drag still running is taken away before a new anchor.
    if (bandShown_)
        drawSelect();
    *flag = 1;
    anchor_ = last_ = current_ = e->pos;
    if (first) {
        // The draw mode before the first press comes back at the last release.
        zDisplay *d = canvas();
        savedXor_ = d->xorMode();
        d->setXor(true);
        captureMouse();
        grabbed_ = true;
    }
    showCanvas();
    return 1;
}

int ZatMapPane::mouseMove(zMouseMoveEvt *e)
{
    if ((e->isButtonDown(MK_LBUTTON) && leftDown_) || (e->isButtonDown(MK_RBUTTON) && rightDown_)) {
        if (bandShown_)
            drawSelect();
        current_ = e->pos;
        drawSelect();
        showCanvas();
        return 1;
    }
    evMouseMoved.notify(e->pos);
    return 1;
}

// After the last button is up: the saved draw mode and the pointer come back.
void ZatMapPane::endPress()
{
    if (anyButtonDown())
        return;
    canvas()->setXor(savedXor_);
    if (grabbed_) {
        releaseMouse();
        grabbed_ = false;
    }
}

int ZatMapPane::mouseButtonUp(zMouseClickEvt *e)
{
    int *flag = downFlag(e->button);
    if (!flag || !*flag) {
        endPress();
        return 1;
    }
    *flag = 0;
    last_ = e->pos;
    const zPoint at = e->pos;
    if (current_ == anchor_ || e->button == MK_MBUTTON) {
        endPress();
        showCanvas();
        if (e->button == MK_LBUTTON)
            evLButtonPressed.notify(at);
        else if (e->button == MK_MBUTTON)
            evMButtonPressed.notify(at);
        else
            evRButtonPressed.notify(at);
        return 1;
    }
    if (bandShown_)
        drawSelect();
    current_ = at;
    zRect r(std::min(anchor_.x, current_.x), std::min(anchor_.y, current_.y), std::max(anchor_.x, current_.x),
            std::max(anchor_.y, current_.y));
    endPress();
    showCanvas();
    if (r.right - r.left > 10 && r.bottom - r.top > 10) {
        if (e->button == MK_LBUTTON)
            evLButtonAreaSelection.notify(r);
        else
            evRButtonAreaSelection.notify(r);
    }
    return 1;
}

// The rubber band between anchor and current point, in exclusive-or:
// drawing it twice leaves the picture as it was.
void ZatMapPane::drawSelect()
{
    zDisplay *d = canvas();
    d->lock();
    bool keepXor = d->xorMode();
    d->setXor(true);
    zPen oldPen = d->pen(zPen(zColors::black, 1, PenSolid));
    zBrush oldBrush = d->brush(zBrush(zColors::white, BrushNull));
    if (anchor_.x == current_.x || anchor_.y == current_.y) {
        d->line(anchor_.x, anchor_.y, current_.x, current_.y);
    } else {
        d->rectangle(zRect(std::min(anchor_.x, current_.x), std::min(anchor_.y, current_.y),
                           std::max(anchor_.x, current_.x) + 1, std::max(anchor_.y, current_.y) + 1));
    }
    d->brush(oldBrush);
    d->pen(oldPen);
    d->setXor(keepXor);
    d->unlock();
    bandShown_ = !bandShown_;
}

void ZatMapPane::pushTransform(ZatMercatorTransform *t) { transform_.reset(t); }

ZatMercatorTransform *ZatMapPane::popTransform() { return transform_.release(); }

void ZatMapPane::clearTransforms() { transform_.reset(); }

int ZatMapPane::printMap(zEvent *)
{
    zPrinterDisplay printer;
    if (!printer.isValid() || !printer.printerSetup(this))
        return 0;
    return zatPrintToFile(this, this, &printer, "Quelp Downstream");
}

int ZatMapPane::print(zPrinterDisplay *display, zRect *area)
{
    // The screen's transform is kept aside, so hover and clicks after the
    // printout still use the screen's projection. The page's icons and
    // projection hold only while the page is drawn: the questions and the
    // failure box of the print let the map repaint on the screen.
    std::unique_ptr<ZatMercatorTransform> screen(popTransform());
    printDisplay_ = display;
    printArea_ = area ? *area : zRect(0, 0, display->width(), display->height());
    printMode_ = 1;
    draw(nullptr);
    printMode_ = 0;
    printDisplay_ = nullptr;
    transform_ = std::move(screen);
    invalidate();
    return 1;
}
