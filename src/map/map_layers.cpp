// Drawing layers of the map: icons, geography lines and grid lines.
#include "map/map_layers.h"

#include "app/ut_utilities.h"
#include "engine/records.h"
#include "kit/app.h"
#include "map/model/map_hit.h"

#include <algorithm>
#include <cmath>

namespace {

// The drawing frame every layer shares: a visible area and a transform.
struct drawPass {
    // The display is set only when the pass locked it, so d doubles as the flag that ok() and the
    // destructor read.
    zDisplay *d = nullptr;
    ZatMercatorTransform *t = nullptr;
    zRect v;
    mapPoint a, b; // corners of the visible geographic area
    explicit drawPass(ZatMapPane *pane)
    {
        v = pane->visibleRect();
        // A visible rectangle with no positive size leaves d null, so the pass reports not ok and
        // never unlocks.
        if (v.right <= 0 || v.bottom <= 0)
            return;
        t = pane->getTransform();
        if (!t)
            return;
        d = pane->display();
        d->lock();
        // The geographic corners are computed once per pass so that visible() can test each object
        // against them.
        mapVisibleArea(*t, v, &a, &b);
    }
    ~drawPass()
    {
        if (d)
            d->unlock();
    }
    bool ok() const { return d != nullptr; }
    // An object is visible when it intersects the box between the two corners.
    bool visible(const mapObject &o) const { return o.intersects(a, b) != 0; }
};

} // namespace

// ---- geography ---------------------------------------------------------------------

ZasMapMedGeography::ZasMapMedGeography(ZatMapPane *pane, mapController *map) : ZatMapSubMediator(pane), map_(map)
{
    RegisterEvents();
}

ZasMapMedGeography::~ZasMapMedGeography() { DetachEvents(); }

// Each type gets its own colour; a dam or any unlisted type is drawn red.
zPen ZasMapMedGeography::GetPen(int type)
{
    switch (type) {
    case MAP_REACH: return zPen(zColor(0, 0, 255));
    case MAP_COASTLINE: return zPen(zColor(0, 0, 0));
    case MAP_STOCK: return zPen(zColor(128, 128, 128));
    case MAP_RELEASE_SITE: return zPen(zColor(0, 255, 0));
    default: return zPen(zColor(255, 0, 0));
    }
}

void ZasMapMedGeography::clipPoint(zPoint *p, zPoint *)
{
    // Clamping keeps coordinates within fixed pixel bounds: (20000, -8000) becomes (10000, -5000);
    // the second argument is unused.
    p->x = std::clamp(p->x, -10000, 10000);
    p->y = std::clamp(p->y, -5000, 15000);
}

// This method is static, so the detector calls it to redraw one line with the pen it has already
// chosen; the fourth argument is unused.
void ZasMapMedGeography::drawMapObject(const mapObject *o, ZatMapPane *pane, ZatMercatorTransform *t,
                                       ZatMercatorTransform *)
{
    if (!o || o->empty() || !t)
        return;
    // The object's points are projected and thinned into pixels, then drawn as a single connected
    // polyline.
    std::vector<zPoint> line = mapThinnedPolyline(*t, o->points());
    zDisplay *d = pane->display();
    d->lock();
    d->moveTo(line[0].x, line[0].y);
    for (size_t i = 1; i < line.size(); ++i)
        d->lineTo(line[i].x, line[i].y);
    d->unlock();
}

void ZasMapMedGeography::evDraw()
{
    busyScope busy(busy_);
    if (!busy.ok())
        return;
    drawPass pass(pane_);
    if (!pass.ok())
        return;
    // Each visible object is drawn with the pen for its type, and the previous pen is restored
    // after each one.
    for (const auto &o : map_->geography()) {
        if (!pass.visible(*o))
            continue;
        zPen old = pass.d->pen(GetPen(o->type()));
        drawMapObject(o.get(), pane_, pass.t, nullptr);
        pass.d->pen(old);
    }
}

// ---- icons ----------------------------------------------------------------------------

ZasMapMedIcons::ZasMapMedIcons(ZatMapPane *pane, mapController *map) : ZatMapSubMediator(pane), map_(map)
{
    // iconIndex returns a position in this list, not an id: index 2 is the third id listed.
    for (int id : {8000, 8002, 8001, 8003, 8006, 8007, 8004, 8005})
        bitmaps_.emplace_back(id);
    RegisterEvents();
}

ZasMapMedIcons::~ZasMapMedIcons() { DetachEvents(); }

int ZasMapMedIcons::iconIndex(const mapObject *o) const
{
    // In print mode every index moves up by one to the next bitmap.
    const int print = pane_->isPrintMode() ? 1 : 0;
    if (o->type() == MAP_RELEASE_SITE) {
        bool released = false;
        // The scan stops at the first release whose site name equals the icon's label; with no
        // current run nothing is released, and the index is 0 plus print.
        for (release *r = current ? current->releases : nullptr; r && !released; r = r->next)
            released = r->site && r->site->name == o->label();
        return (released ? 4 : 0) + print;
    }
    if (o->type() == MAP_DAM) {
        river_segment *seg = getRiverSegmentHandle(o->label().c_str(), DAM_SEG);
        bool transport = seg && seg->dam && seg->dam->transport;
        // A dam's index is 2, or 6 when its segment has transport, plus print: a transporting dam
        // in print mode gives 7.
        return 2 + (transport ? 4 : 0) + print;
    }
    // Other types give -1, but evDraw asks only about release sites and dams.
    return -1;
}

void ZasMapMedIcons::evDraw()
{
    busyScope busy(busy_);
    if (!busy.ok())
        return;
    drawPass pass(pane_);
    if (!pass.ok())
        return;
    // Release sites first, dams over them.
    for (int type : {MAP_RELEASE_SITE, MAP_DAM}) {
        // Two passes over the icons draw release sites first and dams after them, so a dam lies on
        // top where they overlap.
        for (const auto &o : map_->icons()) {
            if (o->type() != type || o->empty() || !pass.visible(*o))
                continue;
            const zBitmap &b = bitmaps_[size_t(iconIndex(o.get()))];
            zPoint p = mapIconCentre(*pass.t, *o);
            // The bitmap is centred on the icon's point.
            pass.d->bitmap(b, p.x - b.width() / 2, p.y - b.height() / 2);
        }
    }
}

// ---- grid lines --------------------------------------------------------------------------

ZasMapMedGridLines::~ZasMapMedGridLines() { DetachEvents(); }

void ZasMapMedGridLines::evDraw()
{
    busyScope busy(busy_);
    if (!busy.ok())
        return;
    drawPass pass(pane_);
    if (!pass.ok())
        return;
    ZatMercatorTransform &t = *pass.t;
    const zRect &v = pass.v;
    // Casting to int truncates the degrees: a top at 47.8 and a bottom at 45.3 give parallels at
    // 45, 46 and 47.
    const int latTop = int(t.revY(v.top)), latBottom = int(t.revY(v.bottom));
    const int lonLeft = int(t.revX(v.left, v.top)), lonRight = int(t.revX(v.right, v.top));
    zDisplay *d = pass.d;
    zPen old = d->pen(zPen(zColor(128, 128, 128), 1, PenDot));
    // Latitude must grow upward and longitude toward the left edge; otherwise the matching loop
    // draws no lines.
    for (int lat = latBottom; lat <= latTop; ++lat) {
        // The x positions of a parallel depend on its latitude, so each end is found with revX at
        // that latitude.
        zPoint a = t(t.revX(v.left, double(lat)), double(lat));
        zPoint b = t(t.revX(v.right, double(lat)), double(lat));
        d->moveTo(a.x, a.y);
        d->lineTo(b.x, b.y);
    }
    for (int lon = lonRight; lon <= lonLeft; ++lon) {
        zPoint a = t(double(lon), t.revY(v.top));
        zPoint b = t(double(lon), t.revY(v.bottom));
        d->moveTo(a.x, a.y);
        d->lineTo(b.x, b.y);
    }
    d->pen(old);

    // Labels: each parallel's latitude at the left edge, each meridian's
    // longitude along the bottom edge, in the grid's grey. The map holds
    // the magnitudes of the river's coordinates, so a label gives the
    // degrees alone: the hemisphere is not known here.
    drawnLabels_.clear();
    // drawnLabels_ now lists the labels of this pass only, since it was emptied above.
    zFont oldFont = d->font(zFont("Arial", 8));
    d->setTextColor(zColor(96, 96, 96));
    d->setBackOpaque(false);
    const int h = d->fontMetrics().height;
    for (int lat = latBottom; lat <= latTop; ++lat) {
        zPoint a = t(t.revX(v.left, double(lat)), double(lat));
        // A latitude label sits h + 1 pixels above its line, and it is skipped if it would rise
        // above the top edge or if its line is below the bottom edge.
        if (a.y - h - 1 < v.top || a.y > v.bottom)
            continue;
        std::string s = kitFormat("%d°", lat);
        d->text(v.left + 3, a.y - h - 1, s.c_str());
        drawnLabels_.push_back(s);
    }
    for (int lon = lonRight; lon <= lonLeft; ++lon) {
        zPoint b = t(double(lon), t.revY(v.bottom));
        std::string s = kitFormat("%d°", lon);
        int w = d->getTextDim(s.c_str()).width;
        // A longitude label starts 3 pixels to the right of its meridian, and it is skipped if it
        // would pass the right edge or if the meridian is left of the view.
        if (b.x + 3 + w > v.right || b.x < v.left)
            continue;
        d->text(b.x + 3, v.bottom - h - 2, s.c_str());
        drawnLabels_.push_back(s);
    }
    d->font(oldFont);
}

// ---- circle graph -------------------------------------------------------------------------

ZasMapMedCircleGraph::~ZasMapMedCircleGraph()
{
    // Detaching a layer that never attached does nothing; one attached on
    // demand must not be called after it is gone.
    DetachEvents();
}

void ZasMapMedCircleGraph::evDraw()
{
    zRect v = pane_->visibleRect();
    if (v.right <= 0 || v.bottom <= 0)
        return;
    (void)pane_->getTransform();
    (void)map_->geography();
}

// This layer draws reaches grey and stock blue, the reverse of the geography layer's pens.
zPen ZasMapMedCircleGraph::GetPen(int type) const
{
    switch (type) {
    case MAP_REACH: return zPen(zColor(128, 128, 128));
    case MAP_COASTLINE: return zPen(zColor(0, 0, 0));
    case MAP_STOCK: return zPen(zColor(0, 0, 255));
    case MAP_RELEASE_SITE: return zPen(zColor(0, 255, 0));
    default: return zPen(zColor(255, 0, 0));
    }
}

// The hatch style is passed through unchanged; release sites get green, the four listed line and
// dam types get red, and any other type gets black.
zBrush ZasMapMedCircleGraph::GetBrush(int type, zBrushStyle hatch) const
{
    switch (type) {
    case MAP_REACH:
    case MAP_COASTLINE:
    case MAP_STOCK:
    case MAP_DAM: return zBrush(zColor(255, 0, 0), hatch);
    case MAP_RELEASE_SITE: return zBrush(zColor(0, 128, 0), hatch);
    default: return zBrush(zColor(0, 0, 0), hatch);
    }
}
