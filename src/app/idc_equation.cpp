// Equation data controls: moving one equation record between the model and
// a container, with the keys that select the record for each equation.
#include "app/idc_equation.h"

#include <algorithm>
#include <cstring>

#include "app/ut_utilities.h"
#include "engine/equation.h"
#include "engine/records.h"

namespace {
// Container layout: parameter i takes doubles 3i, 3i+1 and 3i+2 (value, minimum, maximum), so
// parameter 2 uses doubles 6 to 8.
constexpr int kDoubles = 35;
// Strings 0 and 1 hold the two keys, string 2 the display name and string 3+i the name of
// parameter i.
constexpr int kStrings = 13;
// Int 0 holds the equation id, int 1 the parameter count and int 2 the shown count.
constexpr int kInts = 3;

// Index of the species named exactly name, or -1.
int speciesIndex(const char *name)
{
    // A null name matches nothing rather than being compared.
    if (name == nullptr)
        return -1;
    // Bounded by both the declared count and the vector's size, so neither can push the scan past
    // the other.
    const int n = std::min(static_cast<int>(num_specs), static_cast<int>(specs.size()));
    for (int i = 0; i < n; ++i)
        if (specs[static_cast<size_t>(i)].name == name)
            return i;
    return -1;
}

// First stock whose name equals the given one; null entries in the list are skipped, and the
// pointer returned is not an owning one.
stock *stockNamed(const char *name)
{
    if (name == nullptr)
        return nullptr;
    for (auto &st : stocks)
        if (st && st->name == name)
            return st.get();
    return nullptr;
}

// Searches the powerhouse list by segment name, not the river segment list, so any segment in that
// list can be found.
river_segment *powerhouseNamed(const char *name)
{
    if (name == nullptr)
        return nullptr;
    for (river_segment *p : phouses)
        if (p != nullptr && p->seg_name == name)
            return p;
    return nullptr;
}

// The species' position in the global list also indexes the dam's per-species data; a dam with
// fewer entries than that position yields null.
dam_species *speciesEntry(river_segment *seg, const char *specName)
{
    if (seg == nullptr || !seg->dam)
        return nullptr;
    const int i = speciesIndex(specName);
    if (i < 0 || i >= static_cast<int>(seg->dam->species_data.size()))
        return nullptr;
    return &seg->dam->species_data[static_cast<size_t>(i)];
}

// Parameter slots a container or record can hold.
int clampParams(int n)
{
    // Example: -3 gives 0, and any count above EQN_MAX_PARAMS gives EQN_MAX_PARAMS.
    return std::clamp(n, 0, static_cast<int>(EQN_MAX_PARAMS));
}
} // namespace

// ---- base ---------------------------------------------------------------------

idcEquationBase::idcEquationBase(int id) : dialogId(id) {}

idcEquationBase::~idcEquationBase() = default;

// Ids unknown to the default table leave both maxParams and eqTypes untouched, so maxParams stays
// -1 until some id is accepted; duplicates are not filtered out.
void idcEquationBase::addEqType(int id)
{
    const equation *d = find_default_eq(id);
    if (d == nullptr)
        return;
    maxParams = std::max(maxParams, d->num_shown);
    eqTypes.push_back(id);
}

datContainer *idcEquationBase::NewData()
{
    // Every equation leaf uses the same container shape, whatever its parameter count.
    return new datContainer(kDoubles, kStrings, kInts);
}

int idcEquationBase::FillData(datContainer *c)
{
    // When recordFor yields null, GetEquationData returns 0 and the container is left as it was.
    return GetEquationData(recordFor(c->getString(0).c_str(), c->getString(1).c_str()), c);
}

// The keys are resolved before applyRefused is asked, so a container naming nothing never reaches
// the base ApplyData.
void idcEquationBase::ApplyData(datContainer *c)
{
    if (c == nullptr)
        return;
    equation *eq = recordFor(c->getString(0).c_str(), c->getString(1).c_str());
    if (eq == nullptr || applyRefused())
        return;
    SetEquationData(eq, c);
    interfaceDataControl::ApplyData(c);
}

// Only the first n parameter slots are written; slots past the record's count keep whatever they
// held before. modified is cleared because the container now matches the model.
int idcEquationBase::GetEquationData(const equation *eq, datContainer *c)
{
    if (eq == nullptr || c == nullptr)
        return 0;
    c->setInt(0, eq->id);
    c->setInt(1, eq->num_params);
    c->setInt(2, eq->num_shown);
    c->setString(2, eq->display_name);
    const int n = clampParams(eq->num_params);
    for (int i = 0; i < n; ++i) {
        c->setDouble(3 * i, eq->param[i].value);
        c->setDouble(3 * i + 1, eq->param[i].min);
        c->setDouble(3 * i + 2, eq->param[i].max);
        c->setString(3 + i, eq->param[i].name);
    }
    c->modified = 0;
    return 1;
}

// The display name and parameter names are not read back from the container; the display name
// comes from the default table when the id is found there.
void idcEquationBase::SetEquationData(equation *eq, datContainer *c)
{
    if (eq == nullptr || c == nullptr)
        return;
    // num_shown is stored as given, unlike num_params, which is clamped.
    eq->id = c->getInt(0);
    eq->num_params = clampParams(c->getInt(1));
    eq->num_shown = c->getInt(2);
    if (const equation *d = find_default_eq(eq->id)) {
        eq->display_name = d->display_name;
        // The writer writes as many parameters as the id's formula has.
        eq->num_written = d->num_written;
        eq->index = d->index;
    }
    // Uses the clamped count, so no parameter slot past EQN_MAX_PARAMS is written.
    for (int i = 0; i < eq->num_params; ++i) {
        eq->param[i].value = static_cast<float>(c->getDouble(3 * i));
        eq->param[i].min = static_cast<float>(c->getDouble(3 * i + 1));
        eq->param[i].max = static_cast<float>(c->getDouble(3 * i + 2));
    }
    c->modified = 0;
}

// The probe carries only the two keys in strings 0 and 1; the rest of it is left as NewData made
// it.
datContainer *idcEquationBase::makeProbe(const char *key1, const char *key2)
{
    datContainer *probe = NewData();
    if (probe == nullptr)
        return nullptr;
    probe->setString(0, key1);
    probe->setString(1, key2);
    probe->nStrComp(2);
    return probe;
}

datContainer *idcEquationBase::GetData(const char *key1, const char *key2)
{
    // A null probe from NewData is passed on as it is.
    return lookupOrFill(makeProbe(key1, key2));
}

// Fills the probe straight from the model without going through lookupOrFill; when the keys name
// nothing the probe is deleted and null returned.
datContainer *idcEquationBase::GetULData(const char *key1, const char *key2)
{
    datContainer *c = makeProbe(key1, key2);
    if (c == nullptr)
        return nullptr;
    if (FillData(c) == 0) {
        delete c;
        return nullptr;
    }
    return c;
}

// A parameter edit sets only its value (double 3*param), not its minimum or maximum, and leaves
// modified as it was; only the id branch sets it.
int idcEquationBase::ModifyCache(const int param, const int, const int, const double value, const char *key1,
                                 const char *key2, const int)
{
    datContainer *c = GetData(key1, key2);
    if (c == nullptr)
        return 0;
    if (param >= 0) {
        c->setDouble(3 * param, value);
    } else {
        // The 0.1 guards against a value just under a whole number: 4.9999 becomes 5.0999 and
        // truncates to 5.
        c->setInt(0, static_cast<int>(value + 0.1));
        c->modified = 1;
    }
    evCacheChanged.notify();
    return 1;
}

// ---- leaves -------------------------------------------------------------------

idcEquationLeaf::idcEquationLeaf(int id, const char *caption, key_kind keys, std::vector<int> ids,
                                 int flagSpecies, int flagDam, int flagPhouse, int flagStock, int flagReach,
                                 int flagFeature)
    : idcEquationBase(id), keys_(keys), caption_(caption),
      flags_{flagSpecies, flagDam, flagPhouse, flagStock, flagReach, flagFeature}
{
    // Each id goes through addEqType, so ids the default table lacks are dropped from eqTypes.
    for (int t : ids)
        addEqType(t);
}

// key1 names the location (dam, powerhouse or reach) and key2 the species or stock; kinds that
// need no location ignore key1.
void *idcEquationLeaf::ownerFor(const char *key1, const char *key2) const
{
    switch (keys_) {
    case DAM_SPECIES:
        // Dams are looked up by segment type, whereas PHOUSE_SPECIES searches the powerhouse list.
        return speciesEntry(getRiverSegmentHandle(key1, DAM_SEG), key2);
    case PHOUSE_SPECIES:
        return speciesEntry(powerhouseNamed(key1), key2);
    case DAM_ONLY: {
        river_segment *seg = getRiverSegmentHandle(key1, DAM_SEG);
        return (seg != nullptr && seg->dam) ? seg->dam.get() : nullptr;
    }
    case REACH_ONLY: {
        river_segment *seg = getRiverSegmentHandle(key1, REACH_SEG);
        return (seg != nullptr && seg->reach) ? seg->reach.get() : nullptr;
    }
    case SPECIES_ONLY: {
        const int i = speciesIndex(key2);
        return i < 0 ? nullptr : &specs[static_cast<size_t>(i)];
    }
    case SPECIES_OR_STOCK: {
        // A species selects its default stock; a stock named like a species
        // is never reached.
        const int i = speciesIndex(key2);
        if (i >= 0)
            return &specs[static_cast<size_t>(i)].stock;
        return stockNamed(key2);
    }
    }
    // Reached only for a keys_ value outside the enumeration.
    return nullptr;
}

equation *idcEquationLeaf::recordFor(const char *key1, const char *key2)
{
    void *owner = ownerFor(key1, key2);
    // pick always returns an address inside the owner, so a null result comes only from unresolved
    // keys.
    return owner == nullptr ? nullptr : pick(owner);
}

// Selection flags here: species, dam and feature on; powerhouse, stock and reach off.
idcSpillEquation::idcSpillEquation()
    : idcEquationLeaf(4300, "Spill Efficiency", DAM_SPECIES, {1, 2, 4, 6, 8, 10, 16, 35, 36}, 1, 1, 0, 0, 0, 1)
{
}
// The cast holds because this leaf's keys are DAM_SPECIES, whose owner is a dam_species.
equation *idcSpillEquation::pick(void *o) { return &static_cast<dam_species *>(o)->spill_equation; }

idcNSatEquation::idcNSatEquation()
    : idcEquationLeaf(4301, "TDG Saturation > 100% (Day)", DAM_ONLY, {12, 23, 17, 18, 29, 30}, 0, 1, 0, 0, 0, 1)
{
}
equation *idcNSatEquation::pick(void *o) { return &static_cast<dam_part *>(o)->nsat_day_equation; }

idcFGEEquation::idcFGEEquation()
    : idcEquationLeaf(4302, "Fge Equation (night fge shown)", PHOUSE_SPECIES, {22}, 1, 0, 1, 0, 0, 1)
{
}
equation *idcFGEEquation::pick(void *o) { return &static_cast<dam_species *>(o)->fge_equation; }

// The flag is set before attaching, so each later fill skips the attach and only one callback is
// registered.
int idcFGEEquation::FillData(datContainer *c)
{
    if (selfUpdateAttached == 0) {
        selfUpdateAttached = 1;
        GEUpdateAllDataTokens_.attach(new utMaplet0(&idcFGEEquation::_cbUpdateSelf, this));
    }
    return idcEquationLeaf::FillData(c);
}

// Only announces a cache change; no cached container is cleared here.
void idcFGEEquation::cbUpdateSelf()
{
    evCacheChanged.notify();
}

// Static trampoline for the callback: the receiver is the instance passed to utMaplet0 when
// attaching.
void idcFGEEquation::_cbUpdateSelf(void *receiver)
{
    static_cast<idcFGEEquation *>(receiver)->cbUpdateSelf();
}

idcTransMortEquation::idcTransMortEquation()
    : idcEquationLeaf(4303, "Transportation Mortality", DAM_SPECIES, {28}, 1, 1, 0, 0, 0, 1)
{
}
equation *idcTransMortEquation::pick(void *o) { return &static_cast<dam_species *>(o)->trans_mort_equation; }

int idcTransMortEquation::FillData(datContainer *c)
{
    // A successful base fill means ownerFor resolved these keys, so ds below is not null.
    if (idcEquationLeaf::FillData(c) == 0)
        return 0;
    auto *ds = static_cast<dam_species *>(ownerFor(c->getString(0).c_str(), c->getString(1).c_str()));
    c->setDouble(12, ds->transport_mort_mean);
    c->setDouble(13, ds->transport_mort_low);
    c->setDouble(14, ds->transport_mort_high);
    // Cleared again because the three extra doubles were written after the base fill cleared it.
    c->modified = 0;
    return 1;
}

idcDamDelayEquation::idcDamDelayEquation()
    : idcEquationLeaf(4304, "Passage Delay", DAM_SPECIES, {46}, 1, 1, 0, 0, 0, 1)
{
}
equation *idcDamDelayEquation::pick(void *o) { return &static_cast<dam_species *>(o)->delay_equation; }

idcNightNSatEquation::idcNightNSatEquation()
    : idcEquationLeaf(4305, "TDG Saturation > 100% (Night)", DAM_ONLY, {12, 23, 17, 18, 29, 30}, 0, 1, 0, 0, 0,
                      1)
{
}
equation *idcNightNSatEquation::pick(void *o) { return &static_cast<dam_part *>(o)->nsat_night_equation; }

idcBackupNSatEquation::idcBackupNSatEquation()
    : idcEquationLeaf(4306, "TDG Saturation > 100% (Backup)", DAM_ONLY, {12, 23, 17, 18}, 0, 1, 0, 0, 0, 1)
{
}
equation *idcBackupNSatEquation::pick(void *o) { return &static_cast<dam_part *>(o)->nsat_backup_equation; }

void idcBackupNSatEquation::ApplyData(datContainer *c)
{
    if (c == nullptr)
        return;
    // Resolved before applying, so the day and night controls are told whenever the keys name a
    // record, whether or not the base apply wrote it.
    const bool found = recordFor(c->getString(0).c_str(), c->getString(1).c_str()) != nullptr;
    idcEquationLeaf::ApplyData(c);
    if (found) {
        idcNSatEquation_.evCacheChanged.notify();
        idcNightNSatEquation_.evCacheChanged.notify();
    }
}

// Keyed by reach alone: only the reach flag is on, not species or dam.
idcGasDistEquation::idcGasDistEquation()
    : idcEquationLeaf(4108, "Gas Distribution", REACH_ONLY, {31}, 0, 0, 0, 0, 1, 0)
{
}
equation *idcGasDistEquation::pick(void *o) { return &static_cast<reach_part *>(o)->gas_dist_equation; }

idcGasMortEquation::idcGasMortEquation()
    : idcEquationLeaf(4350, "Gas Mortality", SPECIES_ONLY, {34}, 1, 0, 0, 0, 0, 1)
{
}
equation *idcGasMortEquation::pick(void *o) { return &static_cast<species *>(o)->gas_mort_eqn; }

idcFDensEquation::idcFDensEquation()
    : idcEquationLeaf(4351, "Population Density vs. Depth", SPECIES_ONLY, {27}, 1, 0, 0, 0, 0, 1)
{
}
equation *idcFDensEquation::pick(void *o) { return &static_cast<species *>(o)->fish_depth_eqn; }

void idcFDensEquation::ApplyData(datContainer *c)
{
    // The notify follows even when the container is null or its keys name nothing.
    idcEquationLeaf::ApplyData(c);
    // The gas mortality curve depends on the depth distribution.
    idcGasMortEquation_.evCacheChanged.notify();
}

idcMigrationEquation::idcMigrationEquation()
    : idcEquationLeaf(4352, "Migration Rate (mi/day)", SPECIES_OR_STOCK, {24, 39, 40, 41, 42, 43, 47, 48}, 1, 0, 0,
                      1, 0, 1)
{
}
// For a species key this is the migration equation of the species' own stock, because ownerFor
// returns that embedded stock.
equation *idcMigrationEquation::pick(void *o) { return &static_cast<stock *>(o)->migration_eqn; }

// Id 0 is kept in eqTypes only if the default table has an entry for it.
idcPredTempEquation::idcPredTempEquation()
    : idcEquationLeaf(4353, "Predator Temperature Response", SPECIES_OR_STOCK, {37, 38, 0}, 1, 0, 0, 1, 0, 1)
{
}
equation *idcPredTempEquation::pick(void *o) { return &static_cast<stock *>(o)->pred_temp_response_eqn; }

idcSimpleMortEquation::idcSimpleMortEquation()
    : idcEquationLeaf(4354, "Simple Mortality", SPECIES_ONLY, {44, 49, 51, 53}, 1, 0, 0, 0, 0, 1)
{
}
equation *idcSimpleMortEquation::pick(void *o) { return &static_cast<species *>(o)->simple_mort_equation; }

idcFLUSHTransEquation::idcFLUSHTransEquation()
    : idcEquationLeaf(4355, "FLUSH Transport Merit", SPECIES_ONLY, {45, 50, 52, 54}, 1, 0, 0, 0, 0, 1)
{
}
equation *idcFLUSHTransEquation::pick(void *o) { return &static_cast<species *>(o)->flush_trans_equation; }

// One instance per leaf, after the program-wide events (constant-initialised).
idcSpillEquation idcSpillEquation_;
// Each instance is referenced by name from other controls, as idcBackupNSatEquation and
// idcFDensEquation do.
idcNSatEquation idcNSatEquation_;
idcFGEEquation idcFGEEquation_;
idcTransMortEquation idcTransMortEquation_;
idcDamDelayEquation idcDamDelayEquation_;
idcNightNSatEquation idcNightNSatEquation_;
idcBackupNSatEquation idcBackupNSatEquation_;
idcGasDistEquation idcGasDistEquation_;
idcGasMortEquation idcGasMortEquation_;
idcFDensEquation idcFDensEquation_;
idcMigrationEquation idcMigrationEquation_;
idcPredTempEquation idcPredTempEquation_;
idcSimpleMortEquation idcSimpleMortEquation_;
idcFLUSHTransEquation idcFLUSHTransEquation_;

// Linear search over the fourteen controls; the request ids set by the constructors above are all
// distinct, so at most one control matches.
idcEquationBase *findEquationControl(int dialogId)
{
    idcEquationBase *all[] = {
        &idcSpillEquation_,     &idcNSatEquation_,      &idcFGEEquation_,        &idcTransMortEquation_,
        &idcDamDelayEquation_,  &idcNightNSatEquation_, &idcBackupNSatEquation_, &idcGasDistEquation_,
        &idcGasMortEquation_,   &idcFDensEquation_,     &idcMigrationEquation_,  &idcPredTempEquation_,
        &idcSimpleMortEquation_, &idcFLUSHTransEquation_,
    };
    for (idcEquationBase *c : all)
        if (c->dialogId == dialogId)
            return c;
    return nullptr;
}
