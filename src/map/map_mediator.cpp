// The map mediator: zoom levels, the transform on every repaint, and the
// map's layers.
#include "map/map_mediator.h"

#include "map/map_clicks.h"
#include "map/map_hover.h"
#include "map/map_layers.h"

// Hands the pane a new maplet that binds _evDraw to this layer, so each evDisplay the pane
// notifies on a repaint reaches this layer's evDraw.
void ZatMapSubMediator::RegisterEvents()
{
    pane_->evDisplay.attach(new utMaplet0(&ZatMapSubMediator::_evDraw, this));
}

void ZatMapSubMediator::DetachEvents()
{
    // The key carries the same handler and receiver as the maplet RegisterEvents attached; it
    // lives only for this call.
    utMaplet0 key(&ZatMapSubMediator::_evDraw, this);
    pane_->evDisplay.detach(&key);
}

// The receiver is the layer pointer given at attach, so the virtual evDraw call reaches the
// derived layer's drawing.
void ZatMapSubMediator::_evDraw(void *receiver) { static_cast<ZatMapSubMediator *>(receiver)->evDraw(); }

// ---- mediator -----------------------------------------------------------------------

ZatMapMediator::ZatMapMediator(ZatMapPane *pane, mapController *map) : pane_(pane), map_(map)
{
    // This is a virtual call made from the constructor, so it runs ZatMapMediator::registerEvents
    // even in a derived mediator.
    registerEvents();
    pane_->show();
}

ZatMapMediator::~ZatMapMediator()
{
    // The pane may outlive the mediator: it must not configure through it.
    utMaplet0 key(&ZatMapMediator::_evConfigure, this);
    // Detaching comes first, so the pane cannot call evConfigure on a mediator whose layers are
    // already gone.
    pane_->evConfigure.detach(&key);
    // Each unique_ptr deletes its layer here, while pane_ is still set.
    subs_.clear();
}

void ZatMapMediator::registerEvents() { pane_->evConfigure.attach(new utMaplet0(&ZatMapMediator::_evConfigure, this)); }

void ZatMapMediator::_evConfigure(void *receiver) { static_cast<ZatMapMediator *>(receiver)->evConfigure(); }

void ZatMapMediator::evConfigure()
{
    visible_ = pane_->visibleRect();
    // The returned pointer is not kept, because the pane now owns the transform; each configure
    // replaces the previous one.
    getTransform(visible_);
}

ZatMercatorTransform *ZatMapMediator::getTransform(const zRect &r)
{
    // The pane keeps a single slot, so pushTransform deletes the transform built on the last
    // repaint.
    auto *t = new ZatMercatorTransform(r, &extents_.current(), 0);
    pane_->pushTransform(t);
    return t;
}

void ZatMapMediator::pushCoordset(const mapCordset &c) { extents_.push(c); }

bool ZatMapMediator::popCoordset(mapCordset *out) { return extents_.pop(out); }

void ZatMapMediator::insertSubMediator(ZatMapSubMediator *s) { subs_.emplace_back(s); }

void ZatMapMediator::removeSubMediator(int id)
{
    // erase hands back the next element, so adjacent matches are all removed; when no layer has
    // that id, nothing changes.
    for (auto it = subs_.begin(); it != subs_.end();) {
        if ((*it)->isA() == id)
            it = subs_.erase(it);
        else
            ++it;
    }
}

ZatMapSubMediator *ZatMapMediator::subMediator(int id) const
{
    for (const auto &s : subs_)
        if (s->isA() == id)
            return s.get();
    return nullptr;
}

int ZatMapMediator::countSubMediators(int id) const
{
    int n = 0;
    // The comparison adds 1 for each match and 0 otherwise.
    for (const auto &s : subs_)
        n += s->isA() == id;
    return n;
}

// ---- the program's mediator ------------------------------------------------------------

ZasMapMedQuelp1::ZasMapMedQuelp1(ZatMapPane *pane, mapController *map) : ZatMapMediator(pane, map)
{
    // Each layer is owned by subs_ in this insertion order, and subMediator searches in the same
    // order.
    insertSubMediator(new ZasMapMedIcons(pane, map));
    insertSubMediator(new ZasMapMedGeography(pane, map));
    insertSubMediator(new ZasMapMedSelector(pane, map));
    insertSubMediator(new ZasMapMedZoom(pane, this));
    insertSubMediator(new ZasMapMedDetector(pane, map));
    insertSubMediator(new ZasMapMedUnZoom(pane, this));
}

void ZasMapMedQuelp1::setBoundingBox(double east, double south, double west, double north)
{
    // Any zoom levels pushed so far are dropped.
    extents_.setBoundingBox(east, south, west, north);
}
