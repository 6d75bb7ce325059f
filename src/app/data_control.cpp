// The data control base, the program-wide events and the output-valid
// flags.
#include "app/data_control.h"

#include "app/run_guard.h"
#include "engine/flow.h"
#include "engine/log.h"
#include "engine/records.h"
#include "engine/run_state.h"

#include <bit>
#include <cstdint>

namespace {
// Holds an object built at constant initialisation and never destroyed: a
// data control defined in any file may attach in its constructor and
// detach in its destructor, in whatever order the files are initialised
// and finalised.
template <class T> union lifelong {
    T value;
    constexpr lifelong() : value() {}
    ~lifelong() {}
};

constinit lifelong<utImplicit0> purge_event;
constinit lifelong<utImplicit0> update_event;
constinit lifelong<utImplicit0> run_status_event;
} // namespace

constinit utImplicit0 &GEPurgeAllIDCs_ = purge_event.value;
constinit utImplicit0 &GEUpdateAllDataTokens_ = update_event.value;
constinit utImplicit0 &GERunStatusChanged_ = run_status_event.value;
constinit std::atomic<int> GOutputsValid_[nGOutputsValid_] = {0, 0};

interfaceDataControl::interfaceDataControl()
{
    GEPurgeAllIDCs_.attach(new utMaplet0(&interfaceDataControl::_cbPurge, this));
}

interfaceDataControl::~interfaceDataControl()
{
    cache_.clear();
    utMaplet0 key(&interfaceDataControl::_cbPurge, this);
    GEPurgeAllIDCs_.detach(&key);
    evCacheChanged.clear();
}

void interfaceDataControl::ApplyData(datContainer *)
{
    // An edit may feed the water: the next game computes it afresh.
    invalidate_water();
    for (auto &flag : GOutputsValid_)
        flag.store(0);
    GEUpdateAllDataTokens_.notify();
}

void interfaceDataControl::ApplyCache()
{
    // Listeners of the notifications that ApplyData sends may drop the
    // cache; apply only the containers that are still cached.
    std::vector<datContainer *> order;
    order.reserve(cache_.size());
    for (auto &c : cache_)
        order.push_back(c.get());
    for (datContainer *c : order)
        if (isCached(c))
            ApplyData(c);
}

void interfaceDataControl::ClearCache()
{
    cache_.clear();
    evCacheChanged.notify();
}

void interfaceDataControl::ClearCache(datContainer *c)
{
    if (c != nullptr) {
        size_t i = lowerBound(c);
        if (i < cache_.size() && cache_[i]->compareTo(c) == 0)
            cache_.erase(cache_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    evCacheChanged.notify();
}

void interfaceDataControl::cbPurge()
{
    ClearCache();
}

void interfaceDataControl::_cbPurge(void *receiver)
{
    static_cast<interfaceDataControl *>(receiver)->cbPurge();
}

datContainer *interfaceDataControl::cacheAt(int i) const
{
    if (i < 0 || i >= cacheCount())
        return nullptr;
    return cache_[static_cast<size_t>(i)].get();
}

bool interfaceDataControl::isCached(const datContainer *c) const
{
    for (auto &p : cache_)
        if (p.get() == c)
            return true;
    return false;
}

size_t interfaceDataControl::lowerBound(const datContainer *key) const
{
    size_t lo = 0, hi = cache_.size();
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (cache_[mid]->compareTo(key) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

datContainer *interfaceDataControl::findCached(const datContainer *key) const
{
    if (key == nullptr)
        return nullptr;
    size_t i = lowerBound(key);
    if (i < cache_.size() && cache_[i]->compareTo(key) == 0)
        return cache_[i].get();
    return nullptr;
}

datContainer *interfaceDataControl::lookupOrFill(datContainer *probe)
{
    if (probe == nullptr)
        return nullptr;
    std::unique_ptr<datContainer> owned(probe);
    if (datContainer *hit = findCached(probe))
        return hit;
    if (FillData(probe) == 0)
        return nullptr;
    size_t i = lowerBound(probe);
    cache_.insert(cache_.begin() + static_cast<std::ptrdiff_t>(i), std::move(owned));
    return probe;
}

datContainer *interfaceDataControl::lookupKeyed(const char *key1, const char *key2)
{
    datContainer *probe = NewData();
    if (probe == nullptr)
        return nullptr;
    probe->setString(0, key1);
    if (key2 != nullptr)
        probe->setString(1, key2);
    return lookupOrFill(probe);
}

void interfaceDataControl::store(float *value, float applied) const
{
    // Bit for bit: a value applied unchanged keeps the place it came from.
    const bool changed = std::bit_cast<uint32_t>(*value) != std::bit_cast<uint32_t>(applied);
    *value = applied;
    if (changed && *windowPlace != '\0')
        note_window_place(value, windowPlace);
}

bool interfaceDataControl::applyRefused()
{
    // A cancelled run thread may still be reading the records.
    if (!runActive())
        return false;
    log_msg(1, "changes not applied: a run is active\n");
    return true;
}
