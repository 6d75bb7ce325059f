// The transport tool's local list (see transport_copies.h).
#include "tools/transport_copies.h"

#include "engine/records.h"
#include "engine/transport.h"

// The dam and the release point are not set here; reset() puts them back after loading these
// values.
translist ZatTransportCopies::toolDefaults()
{
    translist t;
    t.start_by_date = 1;
    t.start_date = 15;
    t.start_count = 0;
    t.max_restarts = 1;
    t.restart_by_date = 0;
    t.restart_date = 0;
    t.restart_count = 500;
    t.end_date = 200;
    t.end_count = 500;
    t.num_low_days = 5;
    t.hfl_passed_perc = 0.8f;
    t.high_flow = 125.0f;
    // Null when no species are loaded.
    t.high_flow_species = specs.empty() ? nullptr : &specs[0];
    t.transport_rate = 100.0f;
    return t;
}

int ZatTransportCopies::writable(const translist &t) { return trns_valid(&t); }

// Any check code not listed here also yields null.
const char *ZatTransportCopies::refusal(const translist &t)
{
    switch (trns_check(&t)) {
    case TRNS_OK: return nullptr;
    case TRNS_NO_DAM: return "Transport Dam - selection error";
    case TRNS_NOT_BELOW: return "Release Reach - the release reach must lie below the transport dam";
    case TRNS_NO_RATE: return "Transport speed - the speed must be above 0 mi/day";
    }
    return nullptr;
}

void ZatTransportCopies::clear()
{
    list_.clear();
    current_ = -1;
}

// Segments that are null, have no dam record or have no transport are skipped. New copies start
// clean, since dirty defaults to 0.
void ZatTransportCopies::build()
{
    clear();
    for (river_segment *dam : dams)
        if (dam && dam->dam && dam->dam->transport) {
            Element e;
            e.copy = std::make_unique<translist>(*dam->dam->transport);
            list_.push_back(std::move(e));
        }
    current_ = list_.empty() ? -1 : 0;
}

// Matches on the dam pointer alone, so the first of several copies for one dam wins.
int ZatTransportCopies::findDam(const river_segment *dam) const
{
    for (int i = 0; i < size(); ++i)
        if (list_[size_t(i)].copy->source_seg == dam)
            return i;
    return -1;
}

// A new copy is dirty because no dam holds it yet.
void ZatTransportCopies::append(const translist &t)
{
    Element e;
    e.copy = std::make_unique<translist>(t);
    e.dirty = 1;
    list_.push_back(std::move(e));
    current_ = size() - 1;
}

// Afterwards no element is current; the selection does not move to a neighbour.
void ZatTransportCopies::removeCurrent()
{
    if (current_ < 0)
        return;
    list_.erase(list_.begin() + current_);
    current_ = -1;
}

// The dirty flag is cleared only when the copy was actually written.
int ZatTransportCopies::apply(int i)
{
    if (i < 0 || i >= size())
        return 0;
    const translist &t = *list_[size_t(i)].copy;
    if (!writable(t))
        return 0;
    river_segment *dam = t.source_seg;
    if (!dam->dam->transport)
        dam->dam->transport = std::make_unique<translist>();
    *dam->dam->transport = t;
    list_[size_t(i)].dirty = 0;
    return 1;
}

int ZatTransportCopies::applyAll()
{
    // Apply All replaces every dam's transport by the list: when one copy
    // cannot be written, nothing is, so no dam loses the transport it has.
    for (int i = 0; i < size(); ++i)
        if (!writable(*list_[size_t(i)].copy))
            return i;
    // apply() runs in index order, so when elements 0 and 2 name the same dam, element 2's values
    // end up in the run.
    remove_all_transport();
    for (int i = 0; i < size(); ++i)
        apply(i);
    return -1;
}

// Both branches clear the dirty flag.
void ZatTransportCopies::reset(int i)
{
    if (i < 0 || i >= size())
        return;
    translist &t = *list_[size_t(i)].copy;
    river_segment *dam = t.source_seg;
    if (dam && dam->dam && dam->dam->transport) {
        t = *dam->dam->transport;
    } else {
        // The dam and release point are saved first, because the assignment from toolDefaults()
        // would overwrite them.
        river_segment *point = t.target_seg;
        t = toolDefaults();
        t.source_seg = dam;
        t.target_seg = point;
    }
    list_[size_t(i)].dirty = 0;
}

// The current element is remembered by dam name, since build() replaces every copy. With no
// current element, or no match after the rebuild, build()'s choice of the first element stands.
void ZatTransportCopies::resetAll()
{
    std::string name;
    if (const translist *t = current(); t && t->source_seg)
        name = t->source_seg->seg_name;
    build();
    for (int i = 0; i < size(); ++i)
        if (!name.empty() && copy(i)->source_seg && copy(i)->source_seg->seg_name == name) {
            current_ = i;
            break;
        }
}
