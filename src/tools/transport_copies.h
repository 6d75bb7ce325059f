// The transport tool's local list: one element per transport being edited,
// each holding its own copy of a dam's transport record and a dirty flag.
// Apply writes one copy to its dam, Apply All replaces the transport of
// every dam by the list (a later element for the same dam wins); Reset and
// Reset All reload from the dams. No window code: the tool drives it and
// the tests call it directly. Callers make sure no run is active.
#pragma once

#include "engine/translist.h"

#include <memory>
#include <string>
#include <vector>

struct river_segment;

class ZatTransportCopies {
public:
    struct Element {
        std::unique_ptr<translist> copy;
        int dirty = 0;
    };

    // The values the tool shows and loads when a dam has no transport:
    // start on day 15 (count 0), one restart by count 500 (day 0), stop on
    // day 200 or below 500 fish for 5 days, separation until 80 % of the
    // first species passed above 125 kcfs, 100 miles a day.
    static translist toolDefaults();
    // 1 when the record's release point lies below its dam (the engine
    // delivers transported fish only there) and its speed is above 0.
    static int writable(const translist &t);
    // Why a record is not writable (the engine's trns_check), in the words
    // the tool shows; null when it is.
    static const char *refusal(const translist &t);

    // One element per dam of the dams array that has a transport, in that
    // order; the first becomes current.
    void build();
    void clear();
    int size() const { return int(list_.size()); }
    translist *copy(int i) const { return list_[size_t(i)].copy.get(); }
    int dirty(int i) const { return list_[size_t(i)].dirty; }
    void setDirty(int i, int on) { list_[size_t(i)].dirty = on; }
    int currentIndex() const { return current_; }
    translist *current() const { return current_ >= 0 ? copy(current_) : nullptr; }
    void select(int i) { current_ = (i >= 0 && i < size()) ? i : -1; }
    // The first element of the dam, or -1.
    int findDam(const river_segment *dam) const;
    // Appends an element {record, dirty} and makes it current.
    void append(const translist &t);
    // Drops the current element; none is current.
    void removeCurrent();

    // Writes element i to its dam (the dam gets a record when it has none);
    // 0 (nothing written) when its release point does not lie below the dam.
    int apply(int i);
    // Every dam's transport removed, then every element written in order;
    // -1. When an element cannot be written, nothing changes in the run and
    // the index of the first such element is returned.
    int applyAll();
    // Element i from its dam's record, or the tool's defaults (dam and
    // release point kept) when the dam has none.
    void reset(int i);
    // build(), the element of the same dam (by name) staying current.
    void resetAll();

private:
    std::vector<Element> list_;
    int current_ = -1;
};
