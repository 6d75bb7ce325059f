// Clicks, the mouse-tool entries they become, zoom and unzoom.
#include "map/map_clicks.h"

#include "map/model/map_hit.h"
#include "map/mouse_tool.h"

namespace {
template <class T> T *self(void *receiver) { return static_cast<T *>(static_cast<ZatMapSubMediator *>(receiver)); }
using pointMaplet = utMaplet1<const zPoint>;
using rectMaplet = utMaplet1<const zRect>;
using announceMaplet = utMaplet2<const int, void *>;
} // namespace

// ---- selector ---------------------------------------------------------------------------

ZasMapMedSelector::ZasMapMedSelector(ZatMapPane *pane, mapController *map) : ZatMapSubMediator(pane), map_(map)
{
    // The constructor attaches the three button handlers and the destructor detaches them, so a
    // selector receives clicks only while it exists.
    RegisterEvents();
}

ZasMapMedSelector::~ZasMapMedSelector() { DetachEvents(); }

void ZasMapMedSelector::RegisterEvents()
{
    // Each button gets a new maplet that binds a static trampoline to this object; the pane's
    // events call the trampoline with the receiver they were given.
    pane_->evLButtonPressed.attach(new pointMaplet(&ZasMapMedSelector::_evLButtonPressed, this));
    pane_->evMButtonPressed.attach(new pointMaplet(&ZasMapMedSelector::_evMButtonPressed, this));
    pane_->evRButtonPressed.attach(new pointMaplet(&ZasMapMedSelector::_evRButtonPressed, this));
}

void ZasMapMedSelector::DetachEvents()
{
    // The stack keys carry the same handler and receiver as the maplets attached in
    // RegisterEvents, and detach is given these keys to name the registrations to remove.
    pointMaplet l(&ZasMapMedSelector::_evLButtonPressed, this), m(&ZasMapMedSelector::_evMButtonPressed, this),
        r(&ZasMapMedSelector::_evRButtonPressed, this);
    pane_->evLButtonPressed.detach(&l);
    pane_->evMButtonPressed.detach(&m);
    pane_->evRButtonPressed.detach(&r);
}

// The trampolines cast the receiver back through the ZatMapSubMediator base and call the virtual
// handler, so a subclass can override evLButtonPressed and the others.
void ZasMapMedSelector::_evLButtonPressed(void *r, const zPoint p) { self<ZasMapMedSelector>(r)->evLButtonPressed(p); }
void ZasMapMedSelector::_evMButtonPressed(void *r, const zPoint p) { self<ZasMapMedSelector>(r)->evMButtonPressed(p); }
void ZasMapMedSelector::_evRButtonPressed(void *r, const zPoint p) { self<ZasMapMedSelector>(r)->evRButtonPressed(p); }

// With no transform yet there is nothing to hit, so the result is null; otherwise an icon counts
// as hit within tolerance pixels of the point.
mapObject *ZasMapMedSelector::intersectsIcon(const zPoint &p, int tolerance)
{
    ZatMercatorTransform *t = pane_->getTransform();
    return t ? mapHitIcon(*map_, *t, p, tolerance) : nullptr;
}

// A click takes the earlier of two tied lines, while the hover detector takes the later
// (mapTie::LaterWins), so on a tie the highlighted line and the clicked line can differ.
mapObject *ZasMapMedSelector::intersectsGeography(const zPoint &p, int tolerance)
{
    ZatMercatorTransform *t = pane_->getTransform();
    return t ? mapHitGeography(*map_, *t, p, tolerance, mapTie::EarlierWins) : nullptr;
}

// button: 0 left, 1 middle, 2 right.
void ZasMapMedSelector::click(const zPoint &p, int button)
{
    // If the busy guard is already held, ok() is false and the click is dropped, so an
    // announcement sent from here cannot bring another click back into this method.
    busyScope busy(busy_);
    if (!busy.ok())
        return;
    // Icons are tested before lines, and the button is added to the code: a right click on an icon
    // sends MAP_ANN_ICON_CLICK + 2.
    if (mapObject *icon = intersectsIcon(p, iconTolerance_)) {
        pane_->evAnnounce.notify(MAP_ANN_ICON_CLICK + button, icon);
        return;
    }
    // Lines are searched with a wider margin than icons: iconTolerance_ (10) plus
    // kMapGeographyExtra.
    if (mapObject *seg = intersectsGeography(p, iconTolerance_ + kMapGeographyExtra)) {
        pane_->evAnnounce.notify(MAP_ANN_LINE_CLICK + button, seg);
        return;
    }
    // On empty map only the right button has its own code; a left or a middle click both send
    // MAP_ANN_EMPTY_CLICK, which the unzoom layer acts on.
    pane_->evAnnounce.notify(button == 2 ? MAP_ANN_EMPTY_RCLICK : MAP_ANN_EMPTY_CLICK, nullptr);
}

void ZasMapMedSelector::evLButtonPressed(const zPoint &p) { click(p, 0); }
void ZasMapMedSelector::evMButtonPressed(const zPoint &p) { click(p, 1); }
void ZasMapMedSelector::evRButtonPressed(const zPoint &p) { click(p, 2); }

// ---- dialog builder ------------------------------------------------------------------------

ZasMapMedDialogBuilder::ZasMapMedDialogBuilder(ZatMapPane *pane, ZasMouseTool *tool)
    : ZatMapSubMediator(pane), tool_(tool)
{
    RegisterEvents();
}

ZasMapMedDialogBuilder::~ZasMapMedDialogBuilder() { DetachEvents(); }

void ZasMapMedDialogBuilder::RegisterEvents()
{
    pane_->evAnnounce.attach(new announceMaplet(&ZasMapMedDialogBuilder::_evAnnounce, this));
}

void ZasMapMedDialogBuilder::DetachEvents()
{
    announceMaplet key(&ZasMapMedDialogBuilder::_evAnnounce, this);
    pane_->evAnnounce.detach(&key);
}

void ZasMapMedDialogBuilder::_evAnnounce(void *r, const int code, void *object)
{
    self<ZasMapMedDialogBuilder>(r)->evAnnounce(code, object);
}

// Hover announcements only record objects; click codes choose a mouse-tool entry, which is then
// sent with both remembered objects.
void ZasMapMedDialogBuilder::evAnnounce(const int code, void *object)
{
    busyScope busy(busy_);
    if (!busy.ok())
        return;
    auto *o = static_cast<mapObject *>(object);
    int entry = 0;
    switch (code) {
    // A hover that ends sends a null object, and that null is ignored, so the last site or line
    // stays remembered after the pointer leaves it.
    case MAP_ANN_HOVER_SITE:
        if (o)
            lastIcon_ = o;
        return;
    case MAP_ANN_HOVER_GEO:
        if (o)
            lastGeo_ = o;
        return;
    // Codes 110 to 112 choose their entry by whether the clicked object is a dam: code 111 on a
    // dam gives 2340, and code 111 on any other object, or on none, gives 2350.
    case 110: entry = o && o->type() == MAP_DAM ? 2300 : 2310; break;
    case 111: entry = o && o->type() == MAP_DAM ? 2340 : 2350; break;
    case 112: entry = o && o->type() == MAP_DAM ? 2366 : 2367; break;
    case 120:
    case 121:
    case 122: {
        // Codes 120 to 122 use the line remembered from the hover rather than the announced
        // object, and code - 120 indexes the table: 121 over a headwater gives headwater[1], which
        // is 2365.
        if (!lastGeo_)
            return; // no line remembered from a hover yet
        static const int reach[] = {2320, 2360, 2368}, headwater[] = {2330, 2365, 2369};
        entry = (lastGeo_->type() == MAP_HEADWATER ? headwater : reach)[code - 120];
        break;
    }
    case 100:
    case 101:
    case 102:
        // Codes 100 to 102 are passed on unchanged, with no objects attached.
        if (tool_)
            tool_->dialogBuildRequest(code, nullptr, nullptr);
        return;
    default:
        return;
    }
    // A case that breaks out of the switch sends its entry with lastIcon_ and lastGeo_, and either
    // of them may be null.
    if (tool_)
        tool_->dialogBuildRequest(entry, lastIcon_, lastGeo_);
}

// ---- zoom and unzoom --------------------------------------------------------------------------

ZasMapMedZoom::ZasMapMedZoom(ZatMapPane *pane, ZatMapMediator *mediator) : ZatMapSubMediator(pane), mediator_(mediator)
{
    RegisterEvents();
}

ZasMapMedZoom::~ZasMapMedZoom() { DetachEvents(); }

void ZasMapMedZoom::RegisterEvents()
{
    // Both left and right drags end in the same handler, so either button zooms to the dragged
    // rectangle.
    pane_->evLButtonAreaSelection.attach(new rectMaplet(&ZasMapMedZoom::_evAreaSelection, this));
    pane_->evRButtonAreaSelection.attach(new rectMaplet(&ZasMapMedZoom::_evAreaSelection, this));
}

void ZasMapMedZoom::DetachEvents()
{
    rectMaplet key(&ZasMapMedZoom::_evAreaSelection, this);
    pane_->evLButtonAreaSelection.detach(&key);
    pane_->evRButtonAreaSelection.detach(&key);
}

void ZasMapMedZoom::_evAreaSelection(void *r, const zRect rect) { self<ZasMapMedZoom>(r)->evAreaSelection(rect); }

void ZasMapMedZoom::evAreaSelection(const zRect &r)
{
    busyScope busy(busy_);
    if (!busy.ok())
        return;
    zRect v = pane_->visibleRect();
    ZatMercatorTransform *t = pane_->getTransform();
    // A hidden pane, a missing transform or an empty selection leaves the zoom unchanged.
    if (v.empty() || !t || r.empty())
        return;
    // The extent computed from the transform, the visible rectangle and the selection is pushed,
    // so that the unzoom layer's popCoordset can return to the previous view.
    mediator_->pushCoordset(zoomExtent(*t, v, r));
    // The repaint runs with the display free, so it really draws.
    pane_->size(nullptr);
    pane_->update();
}

ZasMapMedUnZoom::ZasMapMedUnZoom(ZatMapPane *pane, ZatMapMediator *mediator)
    : ZatMapSubMediator(pane), mediator_(mediator)
{
    RegisterEvents();
}

ZasMapMedUnZoom::~ZasMapMedUnZoom() { DetachEvents(); }

void ZasMapMedUnZoom::RegisterEvents()
{
    pane_->evAnnounce.attach(new announceMaplet(&ZasMapMedUnZoom::_evAnnounce, this));
}

void ZasMapMedUnZoom::DetachEvents()
{
    announceMaplet key(&ZasMapMedUnZoom::_evAnnounce, this);
    pane_->evAnnounce.detach(&key);
}

void ZasMapMedUnZoom::_evAnnounce(void *r, const int code, void *object)
{
    self<ZasMapMedUnZoom>(r)->evAnnounce(code, object);
}

// Only clicks on empty map unzoom, whether left, middle or right; clicks that hit an icon or a
// line send other codes and are ignored here.
void ZasMapMedUnZoom::evAnnounce(const int code, void *)
{
    busyScope busy(busy_);
    if (!busy.ok() || (code != MAP_ANN_EMPTY_CLICK && code != MAP_ANN_EMPTY_RCLICK))
        return;
    // Nothing is popped while the pane shows nothing.
    if (pane_->visibleRect().empty())
        return;
    mediator_->popCoordset();
    pane_->size(nullptr);
    pane_->update();
}
