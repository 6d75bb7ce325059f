// Time-of-day data control of the dam predation probabilities.
#include "app/idc_time.h"

#include <algorithm>

#include "app/ut_utilities.h"
#include "engine/records.h"

namespace {
constexpr int kBlocks = 4; // six-hour blocks of a day

// Only dam segments are searched, not powerhouses.
dam_species *entryFor(const std::string &dam, const std::string &spec)
{
    river_segment *seg = getRiverSegmentHandle(dam.c_str(), DAM_SEG);
    if (seg == nullptr || !seg->dam)
        return nullptr;
    const int n = std::min(static_cast<int>(num_specs), static_cast<int>(specs.size()));
    for (int i = 0; i < n; ++i) {
        // Species names come from spec_names while it reaches index i, else from specs, matched
        // exactly with the first match winning; an index past the dam's records gives null, as an
        // unknown name does.
        const std::string &s =
            static_cast<size_t>(i) < spec_names.size() ? spec_names[static_cast<size_t>(i)] : specs[static_cast<size_t>(i)].name;
        if (s == spec)
            return i < static_cast<int>(seg->dam->species_data.size()) ? &seg->dam->species_data[static_cast<size_t>(i)]
                                                                      : nullptr;
    }
    return nullptr;
}
} // namespace

idcPredatorProbability idcPredatorProbability_(428);

idcTimeBase::idcTimeBase(int id) : dialogId(id) {}

idcTimeBase::~idcTimeBase() = default;

datContainer *idcTimeBase::GetData(const char *key1, const char *key2)
{
    return lookupKeyed(key1, key2);
}

int idcTimeBase::ModifyCache(const int index, const int allFirst, const int allSecond, const double value,
                             const char *key1, const char *key2, const int add)
{
    // The named container must exist even for a spread edit, but when a flag is set it is written
    // only if its keys appear in the lists.
    datContainer *c = GetData(key1, key2);
    if (c == nullptr)
        return 0;
    auto store = [&](const char *k1, const char *k2) {
        if (datContainer *o = GetData(k1, k2))
            o->setDouble(index, value, add);
    };
    if (allFirst == 0 && allSecond == 0) {
        c->setDouble(index, value, add);
    } else if (allFirst != 0 && allSecond == 0) {
        for (const std::string &d : firstKeys)
            store(d.c_str(), key2);
    } else if (allSecond != 0 && allFirst == 0) {
        for (const std::string &s : secondKeys)
            store(key1, s.c_str());
    } else {
        for (const std::string &d : firstKeys)
            for (const std::string &s : secondKeys)
                store(d.c_str(), s.c_str());
    }
    // One notification for the whole edit.
    evCacheChanged.notify();
    return 1;
}

idcPredatorProbability::idcPredatorProbability(int id) : idcTimeBase(id)
{
    helpPage = 74;
}

datContainer *idcPredatorProbability::NewData()
{
    return new datContainer(kBlocks, 2, 0);
}

int idcPredatorProbability::FillData(datContainer *c)
{
    // Key 0 is the dam and key 1 the species; if either is unknown, the result is 0 and the
    // container is untouched.
    dam_species *ds = entryFor(c->getString(0), c->getString(1));
    if (ds == nullptr)
        return 0;
    for (int k = 0; k < kBlocks; ++k)
        c->setDouble(k, ds->predation_prob[k]);
    c->modified = 0;
    return 1;
}

void idcPredatorProbability::ApplyData(datContainer *c)
{
    if (c == nullptr)
        return;
    dam_species *ds = entryFor(c->getString(0), c->getString(1));
    // A refusal returns before any write, so the container stays marked modified.
    if (ds == nullptr || applyRefused())
        return;
    for (int k = 0; k < kBlocks; ++k)
        ds->predation_prob[k] = static_cast<float>(c->getDouble(k));
    c->modified = 0;
    interfaceDataControl::ApplyData(c);
}
