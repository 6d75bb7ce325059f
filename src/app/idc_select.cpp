// Select data controls: predator densities, route mortalities, separation
// probabilities and fish guidance per site and species.
#include "app/idc_select.h"

#include <algorithm>

#include "app/idc_equation.h"
#include "app/ut_utilities.h"
#include "engine/records.h"

namespace {

// The number of species that both num_specs and the specs table cover, so any index below it is
// valid in specs; for example, num_specs 5 with 4 records in specs gives 4.
int speciesCount()
{
    return std::min(static_cast<int>(num_specs), static_cast<int>(specs.size()));
}

// Index of the species named exactly name, or -1.
int speciesIndex(const std::string &name)
{
    // For each index the name comes from spec_names while that list reaches it, else from the
    // record in specs; the comparison is exact and the first match wins.
    const int n = speciesCount();
    for (int i = 0; i < n; ++i) {
        const std::string &s =
            static_cast<size_t>(i) < spec_names.size() ? spec_names[static_cast<size_t>(i)] : specs[static_cast<size_t>(i)].name;
        if (s == name)
            return i;
    }
    return -1;
}

// A dam of that name, else an additional powerhouse of that name.
river_segment *powerhouseKey(const std::string &name)
{
    // Dams are searched first, so a dam and an additional powerhouse of the same name resolve to
    // the dam.
    river_segment *seg = getRiverSegmentHandle(name.c_str(), DAM_SEG);
    if (seg == nullptr)
        seg = getRiverSegmentHandle(name.c_str(), POWERHOUSE_SEG);
    // A segment without dam data counts as not found, so callers may use seg->dam on any result
    // that is not null.
    return (seg != nullptr && seg->dam) ? seg : nullptr;
}

dam_species *entry(river_segment *seg, int i)
{
    // Null for a null segment, one without dam data, or an index outside its per-species records,
    // which includes the -1 that speciesIndex gives for an unknown name; a chained lookup
    // therefore needs one null test.
    if (seg == nullptr || !seg->dam || i < 0 || i >= static_cast<int>(seg->dam->species_data.size()))
        return nullptr;
    return &seg->dam->species_data[static_cast<size_t>(i)];
}

float narrow(double v)
{
    // The model holds these values as floats while containers hold doubles, so a typed value that
    // a float cannot represent is rounded when applied.
    return static_cast<float>(v);
}

void addSpeciesNames(std::vector<std::string> &out)
{
    // Appends in species order, so the position of a name in out equals the species index that
    // entry() takes.
    for (int i = 0; i < speciesCount(); ++i)
        out.push_back(specs[static_cast<size_t>(i)].name);
}

void addPowerhouseNames(std::vector<std::string> &out)
{
    // Appends the name of each non-null entry of phouses, in that list's order.
    for (river_segment *p : phouses)
        if (p != nullptr)
            out.push_back(p->seg_name);
}

void addSegmentNames(std::vector<std::string> &out, int type)
{
    // Walks the segment chain from river_mouth along next and keeps the names of the given type in
    // chain order; row labels built this way give row j to the j-th such segment.
    for (river_segment *seg = river_mouth; seg != nullptr; seg = seg->next)
        if (seg->seg_type == type)
            out.push_back(seg->seg_name);
}

} // namespace

idcReachPredDensity idcReachPredDensity_;
idcDamPredDensity idcDamPredDensity_;
idcDamMortality idcDamMortality_;
idcSeparationProb idcSeparationProb_;
idcFGE idcFGE_;

// ---- base ---------------------------------------------------------------------

idcSelectBase::idcSelectBase(int id, int help) : dialogId(id)
{
    // helpPage belongs to interfaceDataControl, so it is assigned in the body rather than in the
    // initializer list.
    helpPage = help;
}

idcSelectBase::~idcSelectBase() = default;

datContainer *idcSelectBase::NewData()
{
    // One double per table cell, row by row: with 4 rows and 3 columns the container holds 12
    // doubles, and cell (r, c) is at 3 r + c.
    return new datContainer(static_cast<int>(rowLabels.size() * columnLabels.size()), 2, 0);
}

datContainer *idcSelectBase::GetData(const char *key1, const char *key2)
{
    return lookupKeyed(key1, key2);
}

void idcSelectBase::Setup()
{
    // Appends species as second keys and the non-null dams as first keys; rowLabels and
    // columnLabels are left as they are.
    addSpeciesNames(secondKeys);
    for (river_segment *d : dams)
        if (d != nullptr)
            firstKeys.push_back(d->seg_name);
}

int idcSelectBase::ModifyCache(const char *key1, const char *key2, const int index, const double value,
                               const int allFirst, const int allSecond)
{
    // An edit needs a container for the named keys; without one nothing is stored and no
    // notification is sent.
    datContainer *c = GetData(key1, key2);
    if (c == nullptr)
        return 0;
    // The named container is written first even when a spread flag is set, so it changes even if
    // its key is missing from firstKeys or secondKeys.
    c->setDouble(index, value);
    // A listed pair that has no container is skipped without notice.
    auto store = [&](const char *k1, const char *k2) {
        if (datContainer *o = GetData(k1, k2))
            o->setDouble(index, value);
    };
    // Example: with allFirst set and three first keys, the cell is set in the three containers
    // paired with key2; with both flags set, it is set for every first and second key pair.
    if (allFirst != 0 && allSecond == 0) {
        for (const std::string &f : firstKeys)
            store(f.c_str(), key2);
    } else if (allSecond != 0 && allFirst == 0) {
        for (const std::string &s : secondKeys)
            store(key1, s.c_str());
    } else if (allFirst != 0 && allSecond != 0) {
        for (const std::string &s : secondKeys)
            for (const std::string &f : firstKeys)
                store(f.c_str(), s.c_str());
    }
    // One notification for the whole edit.
    evCacheChanged.notify();
    return 1;
}

int idcSelectBase::FillData(datContainer *c)
{
    std::vector<modelCell> cells;
    // False means the keys name no site or species this control carries; the container is left as
    // it was and the caller gets 0.
    if (!modelCells(c, cells))
        return 0;
    // Only cells backed by a model value are written; the others keep what the container held.
    for (const modelCell &m : cells)
        c->setDouble(m.index, *m.value);
    c->modified = 0;
    return 1;
}

void idcSelectBase::ApplyData(datContainer *c)
{
    if (c == nullptr)
        return;
    std::vector<modelCell> cells;
    // All cells are resolved before any write, so an unresolvable key or a refusal changes nothing
    // in the model.
    if (!modelCells(c, cells) || applyRefused())
        return;
    // Each double goes back as a float to the same model value that FillData read, so Fill
    // followed by Apply returns a cell to its place.
    for (const modelCell &m : cells)
        store(m.value, narrow(c->getDouble(m.index)));
    c->modified = 0;
    // The base ApplyData and then applied() run only after the model values are written, so hooks
    // such as idcFGE's see the new values.
    interfaceDataControl::ApplyData(c);
    applied();
}

// ---- reach predator density -----------------------------------------------------

idcReachPredDensity::idcReachPredDensity() : idcSelectBase(426, 49) {}

void idcReachPredDensity::Setup()
{
    // The lists are built once; a later call finds rowLabels filled and leaves every key list as
    // it is.
    if (!rowLabels.empty())
        return;
    // The single first key stands for every reach, because each reach is a row; only the species
    // key picks a container.
    firstKeys = {"ALL"};
    addSpeciesNames(secondKeys);
    addSegmentNames(rowLabels, REACH_SEG);
    columnLabels = {"mean"};
}

bool idcReachPredDensity::modelCells(datContainer *c, std::vector<modelCell> &cells)
{
    // Only the second key, the species, is read; the first key plays no part.
    const int i = speciesIndex(c->getString(1));
    if (i < 0)
        return false;
    for (int j = 0; j < static_cast<int>(rowLabels.size()); ++j) {
        // Each row label is looked up by name again; a reach missing, lacking reach data, or with
        // too few pred_mean entries for the species is left out.
        river_segment *r = getRiverSegmentHandle(rowLabels[static_cast<size_t>(j)].c_str(), REACH_SEG);
        if (r != nullptr && r->reach && i < static_cast<int>(r->reach->pred_mean.size()))
            cells.push_back({j, &r->reach->pred_mean[static_cast<size_t>(i)]});
    }
    return true;
}

// ---- dam predator density -------------------------------------------------------

idcDamPredDensity::idcDamPredDensity() : idcSelectBase(427, 50) {}

void idcDamPredDensity::Setup()
{
    if (!rowLabels.empty())
        return;
    firstKeys = {"ALL"};
    addSpeciesNames(secondKeys);
    addSegmentNames(rowLabels, DAM_SEG);
    columnLabels = {"forebay", "tailrace"};
}

bool idcDamPredDensity::modelCells(datContainer *c, std::vector<modelCell> &cells)
{
    const int i = speciesIndex(c->getString(1));
    if (i < 0)
        return false;
    for (int j = 0; j < static_cast<int>(rowLabels.size()); ++j) {
        if (dam_species *ds = entry(getRiverSegmentHandle(rowLabels[static_cast<size_t>(j)].c_str(), DAM_SEG), i)) {
            // Two columns per dam, so row j uses forebay cell 2 j and tailrace cell 2 j + 1; the
            // third dam uses cells 4 and 5.
            cells.push_back({2 * j, &ds->pred_density_forebay});
            cells.push_back({2 * j + 1, &ds->pred_density_tailrace});
        }
    }
    return true;
}

// ---- route mortality and fish guidance ----------------------------------------------

namespace {
// The first twelve values of a dam's per-species record, route by route.
float *mortalityCell(dam_species &ds, int k)
{
    // Index k is route k / 3 with statistic k % 3 (mean, low, high), matching four route rows by
    // three columns: k = 7 is turbine low.
    float *cells[12] = {&ds.spill_mort_mean,     &ds.spill_mort_low,     &ds.spill_mort_high,
                        &ds.bypass_mort_mean,    &ds.bypass_mort_low,    &ds.bypass_mort_high,
                        &ds.turbine_mort_mean,   &ds.turbine_mort_low,   &ds.turbine_mort_high,
                        &ds.transport_mort_mean, &ds.transport_mort_low, &ds.transport_mort_high};
    // An index of 12 or more gives null, so damSpeciesCells skips that cell.
    return (k >= 0 && k < 12) ? cells[k] : nullptr;
}

float *fgeCell(dam_species &ds, int k)
{
    // Day values are row 0 and night values row 1, so k = 4 is night low.
    float *cells[6] = {&ds.day_fge_mean,   &ds.day_fge_low,   &ds.day_fge_high,
                       &ds.night_fge_mean, &ds.night_fge_low, &ds.night_fge_high};
    return (k >= 0 && k < 6) ? cells[k] : nullptr;
}

// The cells of a container keyed by a dam or powerhouse and a species, each
// the value cell(record, k) of the pair's per-species record.
template <class Cell, class Out> bool damSpeciesCells(datContainer *c, Cell cell, Out &cells)
{
    // Key 0 names the dam or powerhouse and key 1 the species; if either is unknown, entry gives
    // null and the container is rejected.
    dam_species *ds = entry(powerhouseKey(c->getString(0)), speciesIndex(c->getString(1)));
    if (ds == nullptr)
        return false;
    // The loop runs over the container's length, and the cell function limits it to the cells it
    // maps.
    for (int k = 0; k < c->lengthDoubleVec(); ++k)
        if (float *f = cell(*ds, k))
            cells.push_back({k, f});
    return true;
}
} // namespace

idcDamMortality::idcDamMortality() : idcSelectBase(523, 69)
{
    windowPlace = "Dam > Mortality";
}

void idcDamMortality::Setup()
{
    if (!rowLabels.empty())
        return;
    // First keys are the additional powerhouses; powerhouseKey also accepts a dam name, so a dam
    // key given directly still resolves.
    addPowerhouseNames(firstKeys);
    addSpeciesNames(secondKeys);
    rowLabels = {"Spillway", "Bypass", "Turbine", "Transport"};
    columnLabels = {"mean", "low", "high"};
}

bool idcDamMortality::modelCells(datContainer *c, std::vector<modelCell> &cells)
{
    return damSpeciesCells(c, mortalityCell, cells);
}

// ---- separation probability -------------------------------------------------------

idcSeparationProb::idcSeparationProb() : idcSelectBase(527, 70) {}

void idcSeparationProb::Setup()
{
    if (!rowLabels.empty())
        return;
    addPowerhouseNames(firstKeys);
    // The single second key is never read by modelCells, because every species is a row of one
    // site's table.
    secondKeys = {"all"};
    addSpeciesNames(rowLabels);
    columnLabels = {"separation probability"};
}

bool idcSeparationProb::modelCells(datContainer *c, std::vector<modelCell> &cells)
{
    river_segment *seg = powerhouseKey(c->getString(0));
    if (seg == nullptr)
        return false;
    // Row j is species j, since rowLabels came from addSpeciesNames; a species beyond the site's
    // records is skipped.
    for (int j = 0; j < static_cast<int>(rowLabels.size()); ++j)
        if (dam_species *ds = entry(seg, j))
            cells.push_back({j, &ds->separation_prob});
    return true;
}

// ---- fish guidance ---------------------------------------------------------------------

idcFGE::idcFGE() : idcSelectBase(524, 71)
{
    windowPlace = "Dam > FGE";
}

void idcFGE::Setup()
{
    if (!rowLabels.empty())
        return;
    addPowerhouseNames(firstKeys);
    addSpeciesNames(secondKeys);
    rowLabels = {"day", "night"};
    columnLabels = {"mean", "low", "high"};
}

bool idcFGE::modelCells(datContainer *c, std::vector<modelCell> &cells)
{
    return damSpeciesCells(c, fgeCell, cells);
}

void idcFGE::applied()
{
    // The FGE equation graph shows these values.
    idcFGEEquation_.evCacheChanged.notify();
}
