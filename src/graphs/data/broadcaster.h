// Graph update broadcaster: lets open graph windows follow the pointer on
// the river map. The map's hover detector announces the hovered object's
// name and map object type (10 reach, 40 release site, 50 dam, 100
// headwater); every listening graph mediator (and the release tool) may
// refill its window for that object. One shared, reference-counted
// instance holding one two-argument event.
#pragma once

#include "app/events.h"

class ZatGraphUpdateMed {
public:
    using UpdateEvent = utImplicit2<const char *, const int>;
    using UpdateMaplet = utMaplet2<const char *, const int>;

    // The single broadcaster, created on first use. Listeners attach to and
    // detach from evUpdate through it, and detach before they are destroyed.
    static utSmartCPtr<ZatGraphUpdateMed> &instance();

    // Calls every listener once with (name, type), in attach order.
    void updateGraphs(const char *name, const int type);

    int ref() { return ++refCount_; }
    int unref() { return --refCount_; }

    virtual ~ZatGraphUpdateMed();
    ZatGraphUpdateMed(const ZatGraphUpdateMed &) = delete;
    ZatGraphUpdateMed &operator=(const ZatGraphUpdateMed &) = delete;

    UpdateEvent evUpdate; // listeners receive (object name, map object type)

private:
    ZatGraphUpdateMed() = default;
    int refCount_ = 0;
    static utSmartCPtr<ZatGraphUpdateMed> _instance;
};
