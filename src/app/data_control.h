// Base of every data control: one global object per kind of editable
// model parameter that carries the parameter between the engine's records
// and the windows. It keeps a cache of containers sorted by key, tells its
// listeners of every cache change, drops the cache when a data file is
// read, and performs the common last step of writing edits back: marking
// the shown outputs out of date and telling every graph to re-read.
//
// Also the program-wide events and the output-valid flags. The events are
// constant-initialised and never destroyed, so they exist before any
// object with a constructor runs and after any destructor has run,
// whatever the order of the translation units.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "app/data_container.h"
#include "app/events.h"

// Every data control empties its cache (after a data file is read, and by
// the Monte Carlo tool after a run).
extern utImplicit0 &GEPurgeAllIDCs_;
// Every open graph re-reads its data, rescales and redraws.
extern utImplicit0 &GEUpdateAllDataTokens_;
// A run started or ended; windows enable or disable their apply buttons.
extern utImplicit0 &GERunStatusChanged_;

// Whether the outputs shown belong to the current inputs: index 0 flow and
// river-condition outputs, index 1 passage outputs. 0 at load.
inline constexpr int nGOutputsValid_ = 2;
extern std::atomic<int> GOutputsValid_[nGOutputsValid_];

class interfaceDataControl {
public:
    interfaceDataControl();
    virtual ~interfaceDataControl();
    interfaceDataControl(const interfaceDataControl &) = delete;
    interfaceDataControl &operator=(const interfaceDataControl &) = delete;

    // A new container of the control's shape (null when none can be made).
    virtual datContainer *NewData() = 0;
    // Fills a keyed container from the model; nonzero on success.
    virtual int FillData(datContainer *c) = 0;
    // Common last step of writing a container into the model: clears every
    // output-valid flag, then notifies GEUpdateAllDataTokens_. Leaves write
    // first and call this last.
    virtual void ApplyData(datContainer *c);
    // ApplyData for every cached container in key order; the cache stays.
    virtual void ApplyCache();
    // Destroys every cached container, then notifies evCacheChanged.
    virtual void ClearCache();
    // Removes and destroys the cached container equal to c (c itself when it
    // is the cached one), then notifies evCacheChanged.
    virtual void ClearCache(datContainer *c);
    // Listener of GEPurgeAllIDCs_.
    virtual void cbPurge();
    static void _cbPurge(void *receiver);

    utImplicit0 evCacheChanged;
    int helpPage = 1;
    // The window this control's values are applied in, as the messages
    // about a refused value name it (its menu path); empty for controls
    // whose values no such message names.
    const char *windowPlace = "";

    // The cache, in key order (for the windows and the tests).
    int cacheCount() const { return static_cast<int>(cache_.size()); }
    datContainer *cacheAt(int i) const;
    bool isCached(const datContainer *c) const;

protected:
    // The lookup shared by every GetData: a keyed probe that equals a cached
    // container is deleted and the cached one returned; otherwise the probe
    // is filled from the model and cached, or deleted when filling fails.
    datContainer *lookupOrFill(datContainer *probe);
    // The GetData of a control keyed by names: a new container of the
    // control's shape keyed by key1 (and by key2 when given), looked up
    // with lookupOrFill.
    datContainer *lookupKeyed(const char *key1, const char *key2 = nullptr);
    // The cached container equal to the key, or null.
    datContainer *findCached(const datContainer *key) const;

    // True, after logging why, while a run is active: the run thread reads
    // the records, so no data control may write them then.
    static bool applyRefused();
    // Writes an applied value into the model value; when that changes it,
    // the value is recorded as set in this control's window.
    void store(float *value, float applied) const;

private:
    std::vector<std::unique_ptr<datContainer>> cache_;
    size_t lowerBound(const datContainer *key) const;
};
