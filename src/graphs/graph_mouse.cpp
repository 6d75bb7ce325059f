// Mouse layers: series editing, pointer position texts and zoom.
#include "graphs/graph_mouse.h"

#include "app/run_guard.h"
#include "app/ut_utilities.h"
#include "dialogs/dialog_base.h"
#include "graphs/data/editable_token.h"
#include "graphs/graph_dialog.h"
#include "graphs/graph_layers.h"
#include "graphs/graph_pane.h"
#include "kit/app.h"
#include "kit/display.h"
#include "kit/modal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

using P1 = utMaplet1<const zPoint>;
using R1 = utMaplet1<const zRect>;

template <class M, void (M::*F)(const zPoint)> void pointCb(void *r, const zPoint p) { (static_cast<M *>(r)->*F)(p); }
template <class M, void (M::*F)(const zRect)> void rectCb(void *r, const zRect x) { (static_cast<M *>(r)->*F)(x); }

// Edges included.
bool inside(const zRect &r, const zPoint &p) { return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom; }
// The point held to the region's edges.
zPoint held(const zRect &r, const zPoint &p)
{
    return zPoint(std::clamp(p.x, r.left, r.right), std::clamp(p.y, r.top, r.bottom));
}

bool regionUsable(const zRect &r, const ZatGraphDataToken *t) { return r.right != 0 && r.bottom != 0 && t && !t->values.empty(); }

using DD = ZasGraphMedDrawData;
constexpr auto ddMovedL = &pointCb<DD, &DD::evMouseMovedLButtonPressed>;
constexpr auto ddClickL = &pointCb<DD, &DD::evLButtonPressed>;
constexpr auto ddMovedR = &pointCb<DD, &DD::evMouseMovedRButtonPressed>;
constexpr auto ddAreaL = &rectCb<DD, &DD::evLButtonAreaSelection>;
constexpr auto ddAreaR = &rectCb<DD, &DD::evRButtonAreaSelection>;

} // namespace

// ---- editing a series --------------------------------------------------------------

ZasGraphMedDrawData::ZasGraphMedDrawData(ZatGraphPane *pane, ZatEditGraphDataToken *token)
    : ZatGraphSubMediator(pane), token_(token)
{
    ZasGraphMedDrawData::RegisterEvents();
}

ZasGraphMedDrawData::~ZasGraphMedDrawData() { ZasGraphMedDrawData::DetachEvents(); }

void ZasGraphMedDrawData::RegisterEvents()
{
    // Registering twice (the builder registers every layer) keeps one listener.
    DetachEvents();
    pane->evMouseMovedLButtonPressed.attach(new P1(ddMovedL, this));
    pane->evLButtonPressed.attach(new P1(ddClickL, this));
    pane->evMouseMovedRButtonPressed.attach(new P1(ddMovedR, this));
    pane->evLButtonAreaSelection.attach(new R1(ddAreaL, this));
    pane->evRButtonAreaSelection.attach(new R1(ddAreaR, this));
}

void ZasGraphMedDrawData::DetachEvents()
{
    P1 a(ddMovedL, this), b(ddClickL, this), c(ddMovedR, this);
    R1 d(ddAreaL, this), e(ddAreaR, this);
    pane->evMouseMovedLButtonPressed.detach(&a);
    pane->evLButtonPressed.detach(&b);
    pane->evMouseMovedRButtonPressed.detach(&c);
    pane->evLButtonAreaSelection.detach(&d);
    pane->evRButtonAreaSelection.detach(&e);
}

int graphPointAt(const ZatGraphDataToken &t, double fx)
{
    const int n = t.nPoints;
    if (n <= 1 || !std::isfinite(fx))
        return 0;
    fx = std::clamp(fx, 0.0, 1.0);
    if (t.indexAxis)
        return std::min(int(fx * n), n - 1);
    return int(std::lround(fx * (n - 1)));
}

int ZasGraphMedDrawData::dayOf(double fx) const { return graphPointAt(*token_, fx); }

// The value drawn at the height whose value fraction is f: 0 at the
// bottom, 1 at the top in mode 0; 0 at the top, 1 at the bottom in mode 1;
// -0.5 to 0.5 about the middle in mode 2. Measured from the range's own
// ends, so a range widened past 0 (a negative temperature) or typed off
// its centre still puts the point where the pointer is.
double ZasGraphMedDrawData::valueOf(double f) const
{
    const double lo = token_->yMin, hi = token_->yMax;
    switch (token_->yScaleMode) {
    case 1: return hi + f * (lo - hi);
    case 2: return (lo + hi) / 2 + f * (hi - lo);
    default: return lo + f * (hi - lo);
    }
}

void ZasGraphMedDrawData::SetXYPercent(const zRect &r, const zPoint &first, const zPoint &second)
{
    if (r.right == r.left || r.bottom == r.top)
        return;
    const zPoint pts[2] = {first, second};
    for (int i = 0; i < 2; ++i) {
        const zPoint &p = pts[i];
        double fx = p.x < r.left ? 0 : p.x > r.right ? 1 : double(p.x - r.left) / (r.right - r.left);
        double raw = p.y > r.bottom ? 1 : p.y < r.top ? 0 : double(p.y - r.top) / (r.bottom - r.top);
        double fv = token_->yScaleMode == 1 ? raw : token_->yScaleMode == 2 ? 0.5 - raw : 1 - raw;
        xFrac_[i] = fx;
        vFrac_[i] = fv;
    }
}

void ZasGraphMedDrawData::ModifyData(int a, int b)
{
    const int stored = int(token_->values.size());
    // A stroke above a zoomed-out scale stays within what the data file takes.
    auto put = [&](int i, double v) {
        if (i >= 0 && i < stored && std::isfinite(v))
            token_->values[size_t(i)] = token_->bound.clamp(v);
    };
    if (a == b) {
        put(a, valueOf(vFrac_[0]));
    } else if (std::abs(a - b) == 1) {
        put(a, valueOf(vFrac_[0]));
        put(b, valueOf(vFrac_[1]));
    } else {
        const bool aLow = a < b;
        const double fLow = aLow ? vFrac_[0] : vFrac_[1], fHigh = aLow ? vFrac_[1] : vFrac_[0];
        int lo = std::max(0, std::min(a, b));
        int hi = std::max(a, b);
        hi = std::min(hi, int(token_->xMax));
        hi = std::min(hi, std::min(token_->nPoints, stored) - 1);
        const int span = hi - lo;
        for (int i = lo; i <= hi; ++i) {
            // A range limited to one day takes the lower point's value.
            double f = span > 0 ? fLow + (fHigh - fLow) * (i - lo) / span : fLow;
            put(i, valueOf(f));
        }
    }
    token_->SetDirty();
}

bool ZasGraphMedDrawData::refusedWhileRunning()
{
    zWindow *window = pane->parent();
    return zatEditRefused(window, window ? window->caption() : std::string());
}

void ZasGraphMedDrawData::evMouseMovedLButtonPressed(const zPoint c)
{
    if (busy)
        return;
    // Nothing is drawn into the series while a Monte Carlo run works; the
    // end of the stroke says so.
    if (strokeRefused_ || runEndDropsEdits()) {
        strokeRefused_ = true;
        return;
    }
    busy = 1;
    const zRect r = pane->getGraphRegion(-1, -1);
    const zPoint p = pane->getMousePosition(2);
    // A stroke that leaves the plot region on a side draws along that
    // edge (the first and the last day can be reached by going past them);
    // a move wholly outside it draws nothing.
    if (regionUsable(r, token_) && (inside(r, c) || inside(r, p))) {
        SetXYPercent(r, c, p);
        const zPoint a = held(r, c), b = held(r, p);
        zDisplay *d = pane->display();
        d->lock();
        ModifyData(dayOf(xFrac_[0]), dayOf(xFrac_[1]));
        // Feedback until the next repaint: clear the strip, draw the stroke.
        d->fill(zRect(std::min(a.x, b.x), r.top + 1, std::max(a.x, b.x) + 1, r.bottom - 1), zColors::white);
        zPen old = d->pen(zPen(zColor(255, 0, 0), 1, PenSolid));
        d->line(a.x, a.y, b.x, b.y);
        d->pen(old);
        d->unlock();
        pane->showCanvas();
    }
    click_ = zPoint(-1, -1);
    busy = 0;
}

void ZasGraphMedDrawData::evLButtonAreaSelection(const zRect)
{
    click_ = zPoint(-1, -1);
    if (strokeRefused_) {
        strokeRefused_ = false;
        refusedWhileRunning();
        return;
    }
    token_->SetData();
}

void ZasGraphMedDrawData::evLButtonPressed(const zPoint p)
{
    if (busy)
        return;
    if (click_ == zPoint(-1, -1)) {
        click_ = p;
        return;
    }
    const zRect r = pane->getGraphRegion(-1, -1);
    if (!regionUsable(r, token_))
        return;
    // The second click of a pair sets the days: not while a Monte Carlo
    // run works.
    if (runEndDropsEdits()) {
        click_ = zPoint(-1, -1);
        refusedWhileRunning();
        return;
    }
    busy = 1;
    // Every way out below clears the busy flag: a refused pair must not
    // stop editing for good.
    if (!inside(r, click_) || !inside(r, p)) {
        busy = 0;
        return;
    }
    SetXYPercent(r, click_, p);
    const int a = dayOf(xFrac_[0]), b = dayOf(xFrac_[1]);
    const double v = token_->bound.clamp(valueOf(vFrac_[0]));
    const int stored = int(token_->values.size());
    for (int i = std::max(0, std::min(a, b)); i <= std::max(a, b) && i < stored; ++i)
        if (std::isfinite(v))
            token_->values[size_t(i)] = v;
    token_->SetDirty();
    pane->invalidate();
    click_ = zPoint(-1, -1);
    busy = 0;
    token_->SetData();
}

void ZasGraphMedDrawData::evMouseMovedRButtonPressed(const zPoint) {}

void ZasGraphMedDrawData::evRButtonAreaSelection(const zRect) { pane->invalidate(); }

// ---- pointer position ------------------------------------------------------------------

namespace {
using PM = ZasGraphMedPosition;
constexpr auto posMoved = &pointCb<PM, &PM::evMouseMoved>;
using ZM = ZasGraphMedZoom;
constexpr auto zoomClick = &pointCb<ZM, &ZM::evRButtonPressed>;
constexpr auto zoomArea = &rectCb<ZM, &ZM::evRButtonAreaSelection>;
} // namespace

ZasGraphMedPosition::ZasGraphMedPosition(ZatGraphPane *pane, ZatGraphDialog *window, ZatPositionTexts *equationDialog)
    : ZatGraphSubMediator(pane), window_(window), equation_(equationDialog)
{
}

void ZasGraphMedPosition::RegisterEvents()
{
    DetachEvents();
    pane->evMouseMoved.attach(new P1(posMoved, this));
}

void ZasGraphMedPosition::DetachEvents()
{
    P1 k(posMoved, this);
    pane->evMouseMoved.detach(&k);
}

void ZasGraphMedPosition::evMouseMoved(const zPoint p)
{
    if (busy)
        return;
    busy = 1;
    const zRect r = pane->getClipedGraphRegion(-1, -1);
    ZatGraphDataToken *t = pane->token();
    if (r.right != 0 && r.bottom != 0 && t && !t->values.empty() && r.bottom != r.top && r.right != r.left) {
        double fy = p.y < r.top ? 0 : p.y > r.bottom ? 1 : double(p.y - r.top) / (r.bottom - r.top);
        double fx = p.x < r.left ? 0 : p.x > r.right ? 1 : double(p.x - r.left) / (r.right - r.left);
        std::string ytext, xtext, date;
        if (t->wholeY) {
            ytext = kitFormat("Y: %.0f", std::trunc((1 - fy) * t->yMax) + 0.0); // no int holds 1e300
        } else {
            double v = t->yMin + (1 - fy) * (t->yMax - t->yMin);
            ytext = "Y: " + graphValueText(v);
        }
        // A series of whole x (days) names the point a stroke there edits.
        const int nearest = t->wholeX ? int(t->xMin) + graphPointAt(*t, fx) : int(t->xMin + 0.5 + fx * (t->xMax - t->xMin));
        if (t->wholeX)
            xtext = kitFormat("X: %d", nearest);
        else
            xtext = kitFormat("X: %.2f", fx * t->xMax);
        formatDate(nearest, &date);
        if (window_) {
            window_->setPositionYLabel(ytext.c_str());
            window_->setPositionXLabel(xtext.c_str());
            window_->setPositionDateLabel(date.c_str());
        }
        if (equation_) {
            equation_->setPositionYLabel(ytext.c_str());
            equation_->setPositionXLabel(xtext.c_str());
            equation_->setPositionDateLabel(date.c_str());
        }
    }
    pane->resetCliping();
    busy = 0;
}

// ---- zoom ---------------------------------------------------------------------------------

void ZasGraphMedZoom::RegisterEvents()
{
    DetachEvents();
    pane->evRButtonAreaSelection.attach(new R1(zoomArea, this));
    pane->evRButtonPressed.attach(new P1(zoomClick, this));
}

void ZasGraphMedZoom::DetachEvents()
{
    R1 a(zoomArea, this);
    P1 c(zoomClick, this);
    pane->evRButtonAreaSelection.detach(&a);
    pane->evRButtonPressed.detach(&c);
}

void ZasGraphMedZoom::evRButtonPressed(const zPoint p)
{
    if (busy)
        return;
    busy = 1;
    const zRect r = pane->getGraphRegion(-1, -1);
    ZatGraphDataToken *t = pane->token();
    if (regionUsable(r, t)) {
        const bool lower = p.y > (r.top + r.bottom) / 2;
        if (window_) {
            lower ? window_->decreaseScale() : window_->increaseScale();
        } else {
            const double f = lower ? 0.8 : 1.2;
            // As the graph window's doubling, the scale stops at the bound.
            const std::string why = graphYLimitsRefusal(t->yMin * f, t->yMax * f);
            if (why.empty()) {
                t->yMax *= f;
                t->yMin *= f;
                pane->invalidate();
            } else if (zWindow *w = pane->parent()) {
                zMessage(w, (why + " The scale stays as it is.").c_str(), w->caption().c_str(),
                         MB_OK | MB_ICONINFORMATION);
            }
        }
    }
    busy = 0;
}

void ZasGraphMedZoom::evRButtonAreaSelection(const zRect r)
{
    if (r.width() < 7 && r.height() < 7)
        evRButtonPressed(zPoint(r.left, r.top));
}
