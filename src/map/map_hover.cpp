// Hover detection with its highlights and announcements, and the status
// line texts of the pointer's position and the hovered objects.
#include "map/map_hover.h"

#include "graphs/data/broadcaster.h"
#include "kit/app.h"
#include "kit/status.h"
#include "map/map_layers.h"
#include "map/model/map_hit.h"

namespace {
// Open graphs that follow the map refill for the object the pointer came onto.
void updateGraphs(const mapObject *o)
{
    // The callers pass only non-null objects, and the graphs are given the object's label and
    // type.
    ZatGraphUpdateMed::instance()->updateGraphs(o->label().c_str(), o->type());
}
} // namespace

// ---- detector ----------------------------------------------------------------------

ZasMapMedDetector::ZasMapMedDetector(ZatMapPane *pane, mapController *map)
    : ZatMapSubMediator(pane), map_(map), normalPen_(zColor(0, 0, 255)), highlightPen_(zColor(255, 0, 0)),
      fillBrush_(zColors::white)
{
    RegisterEvents();
}

ZasMapMedDetector::~ZasMapMedDetector() { DetachEvents(); }

void ZasMapMedDetector::RegisterEvents()
{
    // The base class's registration runs first and the mouse-move handler is added after it;
    // DetachEvents undoes both in the same order.
    ZatMapSubMediator::RegisterEvents();
    pane_->evMouseMoved.attach(new utMaplet1<const zPoint>(&ZasMapMedDetector::_evMouseMoved, this));
}

void ZasMapMedDetector::DetachEvents()
{
    ZatMapSubMediator::DetachEvents();
    utMaplet1<const zPoint> key(&ZasMapMedDetector::_evMouseMoved, this);
    pane_->evMouseMoved.detach(&key);
}

void ZasMapMedDetector::_evMouseMoved(void *receiver, const zPoint p)
{
    static_cast<ZasMapMedDetector *>(static_cast<ZatMapSubMediator *>(receiver))->evMouseMoved(p);
}

mapObject *ZasMapMedDetector::intersectsIcon(const zPoint &p, int tolerance)
{
    ZatMercatorTransform *t = pane_->getTransform();
    return t ? mapHitIcon(*map_, *t, p, tolerance) : nullptr;
}

mapObject *ZasMapMedDetector::intersectsGeography(const zPoint &p)
{
    ZatMercatorTransform *t = pane_->getTransform();
    return t ? mapHitGeography(*map_, *t, p, iconTolerance_ + kMapGeographyExtra, mapTie::LaterWins) : nullptr;
}

void ZasMapMedDetector::evMouseMoved(const zPoint &p)
{
    // The flag is only read here, not taken, so mouse moves that arrive while evDrawGeo or evDraw
    // runs are skipped instead of drawing.
    if (busy_)
        return;
    mapObject *icon = intersectsIcon(p, iconTolerance_);
    // The highlight of one kind (site icons, geography): `drawn` is the
    // object drawn highlighted, `current` the one to highlight, `redraw`
    // draws the change.
    auto hoverOn = [this](mapObject *o, mapObject *&drawn, mapObject *&current, int announcement,
                          void (ZasMapMedDetector::*redraw)()) {
        // Staying on the object already drawn changes nothing, so moving within one object sends
        // no repeated announcements and no redraws.
        if (o == drawn)
            return;
        if (drawn)
            drawn->highlight = 0;
        // The old object loses its flag before the redraw, so the update method draws it again
        // with the normal pen while the new object gets the highlight pen.
        o->highlight = 1;
        current = o;
        pane_->evAnnounce.notify(announcement, o);
        updateGraphs(o);
        (this->*redraw)();
    };
    auto hoverOff = [this](mapObject *&drawn, int announcement, void (ZasMapMedDetector::*redraw)()) {
        // The caller has already cleared the current object, so the redraw draws only the old
        // object, now unflagged; the null announcement follows the redraw.
        if (!drawn)
            return;
        drawn->highlight = 0;
        (this->*redraw)();
        pane_->evAnnounce.notify(announcement, nullptr);
        drawn = nullptr;
    };
    // One object is hovered at a time: coming straight onto a release site
    // from a dam or reach (icons stand 16 pixels apart, closer than the
    // hit squares reach), or back, takes the other kind's highlight and
    // status-line name away before the new object is shown.
    mapObject *geo = icon && icon->type() == MAP_DAM ? icon : nullptr;
    // Release-site icons go to the icon kind; a dam icon is handled as geography, so dams share
    // their highlight slot with reaches and headwaters.
    if (icon && icon->type() != MAP_DAM) {
        currentGeo_ = nullptr;
        hoverOff(drawnGeo_, MAP_ANN_HOVER_GEO, &ZasMapMedDetector::updateGeo);
        hoverOn(icon, drawnIcon_, currentIcon_, MAP_ANN_HOVER_SITE, &ZasMapMedDetector::updateIcon);
        return;
    }
    // Lines are searched only when no icon was hit, so an icon always wins over a line beneath it.
    if (!icon)
        geo = intersectsGeography(p);
    if (geo) {
        currentIcon_ = nullptr;
        hoverOff(drawnIcon_, MAP_ANN_HOVER_SITE, &ZasMapMedDetector::updateIcon);
        hoverOn(geo, drawnGeo_, currentGeo_, MAP_ANN_HOVER_GEO, &ZasMapMedDetector::updateGeo);
        return;
    }
    // With nothing under the pointer, both kinds lose their highlight, and each sends a null hover
    // announcement.
    currentGeo_ = nullptr;
    currentIcon_ = nullptr;
    hoverOff(drawnGeo_, MAP_ANN_HOVER_GEO, &ZasMapMedDetector::updateGeo);
    hoverOff(drawnIcon_, MAP_ANN_HOVER_SITE, &ZasMapMedDetector::updateIcon);
}

void ZasMapMedDetector::updateGeo()
{
    // Within the geography kind a dam is drawn as an exclusive-or disc and any other object as a
    // pen line.
    auto drawOne = [this](mapObject *o) {
        if (o->type() == MAP_DAM)
            evDrawIcon(o);
        else
            evDrawGeo(o);
    };
    // The old object is drawn again only when it differs from the new one; for a dam disc, that
    // second exclusive-or drawing removes it.
    if (drawnGeo_ && drawnGeo_ != currentGeo_)
        drawOne(drawnGeo_);
    if (currentGeo_)
        drawOne(currentGeo_);
    // Once drawn, the current object becomes the drawn one, and showCanvas puts the changes on
    // screen.
    drawnGeo_ = currentGeo_;
    pane_->showCanvas();
}

void ZasMapMedDetector::updateIcon()
{
    if (drawnIcon_ && drawnIcon_ != currentIcon_)
        evDrawIcon(drawnIcon_);
    if (currentIcon_)
        evDrawIcon(currentIcon_);
    drawnIcon_ = currentIcon_;
    pane_->showCanvas();
}

void ZasMapMedDetector::evDraw()
{
    if (busy_)
        return;
    // The repaint cleared every highlight: draw the current ones afresh.
    drawnGeo_ = nullptr;
    drawnIcon_ = nullptr;
    // With nothing recorded as drawn, each update draws only the current object, so an
    // exclusive-or disc is laid down once instead of being toggled away.
    updateGeo();
    updateIcon();
}

void ZasMapMedDetector::evDrawGeo(mapObject *o)
{
    // Highlights are never drawn in print mode, and nothing is drawn for a null or empty object.
    if (pane_->isPrintMode() || !o || o->empty())
        return;
    // The busy guard is held while drawing, and evMouseMoved checks it, so a move arriving during
    // this drawing does not change the highlights.
    busyScope busy(busy_);
    if (!busy.ok())
        return;
    ZatMercatorTransform *t = pane_->getTransform();
    if (!t)
        return;
    zDisplay *d = pane_->display();
    d->lock();
    // The highlight flag chooses the pen, red when set and blue otherwise; the old pen and brush
    // are put back after drawing.
    zPen oldPen = d->pen(o->highlight ? highlightPen_ : normalPen_);
    zBrush oldBrush = d->brush(fillBrush_);
    ZasMapMedGeography::drawMapObject(o, pane_, t, nullptr);
    d->brush(oldBrush);
    d->pen(oldPen);
    d->unlock();
}

void ZasMapMedDetector::evDrawIcon(mapObject *o)
{
    if (pane_->isPrintMode() || !o || o->empty())
        return;
    ZatMercatorTransform *t = pane_->getTransform();
    if (!t)
        return;
    zDisplay *d = pane_->display();
    d->lock();
    zPen oldPen = d->pen(normalPen_);
    zBrush oldBrush = d->brush(fillBrush_);
    // The display's exclusive-or state is saved and restored, so other layers still draw normally.
    bool oldXor = d->xorMode();
    // A disc of radius 10 in exclusive-or: drawing it again takes it away.
    d->setXor(true);
    zPoint p = mapIconCentre(*t, *o);
    // For a centre at (100, 50) the disc's bounding rectangle runs from (90, 40) to (111, 61).
    d->ellipse(zRect(p.x - 10, p.y - 10, p.x + 11, p.y + 11));
    d->setXor(oldXor);
    d->brush(oldBrush);
    d->pen(oldPen);
    d->unlock();
}

// ---- status line -----------------------------------------------------------------------

ZasMapMedStatusBarUpdator::ZasMapMedStatusBarUpdator(ZatMapPane *pane, zStatusLineEZ *statusLine)
    : ZatMapSubMediator(pane), status_(statusLine)
{
    RegisterEvents();
}

ZasMapMedStatusBarUpdator::~ZasMapMedStatusBarUpdator() { DetachEvents(); }

void ZasMapMedStatusBarUpdator::RegisterEvents()
{
    pane_->evMouseMoved.attach(new utMaplet1<const zPoint>(&ZasMapMedStatusBarUpdator::_evMouseMoved, this));
    pane_->evAnnounce.attach(new utMaplet2<const int, void *>(&ZasMapMedStatusBarUpdator::_evAnnounce, this));
}

void ZasMapMedStatusBarUpdator::DetachEvents()
{
    utMaplet1<const zPoint> moved(&ZasMapMedStatusBarUpdator::_evMouseMoved, this);
    pane_->evMouseMoved.detach(&moved);
    utMaplet2<const int, void *> announce(&ZasMapMedStatusBarUpdator::_evAnnounce, this);
    pane_->evAnnounce.detach(&announce);
}

void ZasMapMedStatusBarUpdator::_evMouseMoved(void *receiver, const zPoint p)
{
    static_cast<ZasMapMedStatusBarUpdator *>(static_cast<ZatMapSubMediator *>(receiver))->evMouseMoved(p);
}

void ZasMapMedStatusBarUpdator::_evAnnounce(void *receiver, const int code, void *object)
{
    static_cast<ZasMapMedStatusBarUpdator *>(static_cast<ZatMapSubMediator *>(receiver))->evAnnounce(code, object);
}

void ZasMapMedStatusBarUpdator::evMouseMoved(const zPoint &p)
{
    busyScope busy(busy_);
    // Nothing is written when the guard is already held or there is no status line.
    if (!busy.ok() || !status_)
        return;
    zRect v = pane_->visibleRect();
    ZatMercatorTransform *t = pane_->getTransform();
    // A hidden pane or a missing transform writes no coordinates.
    if (v.empty() || !t)
        return;
    // Degrees alone, as the grid labels give them: the map holds the
    // magnitudes of the river's coordinates, not their hemispheres.
    status_->setText(20, kitFormat("LON: %.2f°", t->revX(p.x, p.y)).c_str());
    // Longitude goes to field 20 and latitude to field 10; revX needs both pixel coordinates,
    // while revY needs only y.
    status_->setText(10, kitFormat("LAT: %.2f°", t->revY(p.y)).c_str());
}

void ZasMapMedStatusBarUpdator::evAnnounce(const int code, void *object)
{
    busyScope busy(busy_);
    if (!busy.ok() || !status_)
        return;
    auto *o = static_cast<mapObject *>(object);
    // A site hover writes field 5 and a geography hover writes field 0; a null object, sent when
    // the hover ends, writes an empty text that clears the field.
    if (code == MAP_ANN_HOVER_SITE) {
        std::string text;
        if (o) {
            // A type this code does not know is still shown, under the prefix UNDEFINED.
            const char *fmt = o->type() == MAP_DAM ? "Dam: %s" : o->type() == MAP_RELEASE_SITE ? "Release: %s" : "UNDEFINED: %s";
            text = kitFormat(fmt, o->label().c_str());
        }
        status_->setText(5, text.c_str());
    } else if (code == MAP_ANN_HOVER_GEO) {
        std::string text;
        if (o) {
            const char *fmt = o->type() == MAP_REACH ? "Reach: %s"
                              : o->type() == MAP_DAM ? "Dam: %s"
                              : o->type() == MAP_HEADWATER ? "Headwater: %s"
                                                           : "UNDEFINED: %s";
            text = kitFormat(fmt, o->label().c_str());
        }
        status_->setText(0, text.c_str());
    }
}
