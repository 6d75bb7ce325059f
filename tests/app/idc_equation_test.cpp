// Equation data controls: every control's round trip between a parameter
// cell and its equation record, the id edits, and the extra notifications.
#include "app/idc_equation.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "app/app_test_util.h"
#include "engine/equation.h"
#include "support/fixture_river.h"

namespace {

// Uses the river fixture unchanged. The name only groups these tests.
class Equations : public RiverControls {};

// Table of each equation control by request number: its caption, the equation ids it accepts, its
// parameter limit, and which selectors (species, dam, powerhouse, stock, reach) it keys on.
TEST(EquationControls, AcceptedIdsCaptionsAndKeyLists)
{
    struct Case {
        int request;
        const char *caption;
        std::vector<int> ids;
        int maxParams;
        int species, dam, phouse, stock, reach;
    };
    const Case cases[] = {
        {4300, "Spill Efficiency", {1, 2, 4, 6, 8, 10, 16, 35, 36}, 4, 1, 1, 0, 0, 0},
        {4301, "TDG Saturation > 100% (Day)", {12, 23, 17, 18, 29, 30}, 5, 0, 1, 0, 0, 0},
        {4302, "Fge Equation (night fge shown)", {22}, 5, 1, 0, 1, 0, 0},
        {4303, "Transportation Mortality", {28}, 4, 1, 1, 0, 0, 0},
        {4304, "Passage Delay", {46}, 8, 1, 1, 0, 0, 0},
        {4305, "TDG Saturation > 100% (Night)", {12, 23, 17, 18, 29, 30}, 5, 0, 1, 0, 0, 0},
        {4306, "TDG Saturation > 100% (Backup)", {12, 23, 17, 18}, 3, 0, 1, 0, 0, 0},
        {4108, "Gas Distribution", {31}, 1, 0, 0, 0, 0, 1},
        {4350, "Gas Mortality", {34}, 8, 1, 0, 0, 0, 0},
        {4351, "Population Density vs. Depth", {27}, 3, 1, 0, 0, 0, 0},
        {4352, "Migration Rate (mi/day)", {24, 39, 40, 41, 42, 43, 47, 48}, 8, 1, 0, 0, 1, 0},
        {4353, "Predator Temperature Response", {37, 38, 0}, 3, 1, 0, 0, 1, 0},
        {4354, "Simple Mortality", {44, 49, 51, 53}, 3, 1, 0, 0, 0, 0},
        {4355, "FLUSH Transport Merit", {45, 50, 52, 54}, 3, 1, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request);
        idcEquationBase *ctl = findEquationControl(c.request);
        ASSERT_NE(ctl, nullptr);
        EXPECT_STREQ(ctl->GetCaption(), c.caption);
        EXPECT_EQ(ctl->eqTypes, c.ids);
        EXPECT_EQ(ctl->maxParams, c.maxParams);
        EXPECT_EQ(ctl->selBySpecies(), c.species);
        EXPECT_EQ(ctl->selByDam(), c.dam);
        EXPECT_EQ(ctl->selByPowerhouse(), c.phouse);
        EXPECT_EQ(ctl->selByStock(), c.stock);
        EXPECT_EQ(ctl->selByReach(), c.reach);
    }
    // A request number that no control answers gives null.
    EXPECT_EQ(findEquationControl(1), nullptr);
    idcSpillEquation fresh;
    const auto ids = fresh.eqTypes;
    // Adding 99 to a fresh spill control leaves its accepted ids and its limit of 4 as they were
    // built.
    fresh.addEqType(99);
    EXPECT_EQ(fresh.eqTypes, ids);
    EXPECT_EQ(fresh.maxParams, 4);
}

// key1 names the segment or "all dams". key2 names the species, the stock or "all species". record
// reaches the model's equation for that pair.
struct EqCase {
    const char *name;
    idcEquationBase *ctl;
    const char *key1, *key2;
    std::function<equation *()> record;
};

// Each control must show its record in the cache, drop edits on a reset or a purge, and on apply
// write the value as a float, clear the mark and invalidate outputs. A container from GetULData
// belongs to the caller and is not cached.
TEST_F(Equations, RoundTripEveryControl)
{
    const EqCase cases[] = {
        {"spill", &idcSpillEquation_, "Upper Dam", "Steelhead",
         [] { return &S("Upper Dam")->dam->species_data[1].spill_equation; }},
        {"nsat_day", &idcNSatEquation_, "Lower Dam", "all species",
         [] { return &S("Lower Dam")->dam->nsat_day_equation; }},
        {"fge", &idcFGEEquation_, "Lower Dam Powerhouse 2", "Chinook 1",
         [] { return &S("Lower Dam Powerhouse 2")->dam->species_data[0].fge_equation; }},
        {"trans_mort", &idcTransMortEquation_, "Lower Dam", "Steelhead",
         [] { return &S("Lower Dam")->dam->species_data[1].trans_mort_equation; }},
        {"delay", &idcDamDelayEquation_, "Upper Dam", "Chinook 1",
         [] { return &S("Upper Dam")->dam->species_data[0].delay_equation; }},
        {"nsat_night", &idcNightNSatEquation_, "Upper Dam", "all species",
         [] { return &S("Upper Dam")->dam->nsat_night_equation; }},
        {"nsat_backup", &idcBackupNSatEquation_, "Upper Dam", "all species",
         [] { return &S("Upper Dam")->dam->nsat_backup_equation; }},
        {"gas_dist", &idcGasDistEquation_, "Fork Reach", "all species",
         [] { return &S("Fork Reach")->reach->gas_dist_equation; }},
        {"gas_mort", &idcGasMortEquation_, "all dams", "Steelhead", [] { return &specs[1].gas_mort_eqn; }},
        {"fish_depth", &idcFDensEquation_, "all dams", "Chinook 1", [] { return &specs[0].fish_depth_eqn; }},
        {"migration_species", &idcMigrationEquation_, "all dams", "Chinook 1",
         [] { return &specs[0].stock.migration_eqn; }},
        {"migration_stock", &idcMigrationEquation_, "all dams", "Wild Stock",
         [] { return &stocks[0]->migration_eqn; }},
        {"pred_temp", &idcPredTempEquation_, "all dams", "Wild Stock",
         [] { return &stocks[0]->pred_temp_response_eqn; }},
        {"simple_mort", &idcSimpleMortEquation_, "all dams", "Steelhead",
         [] { return &specs[1].simple_mort_equation; }},
        {"flush", &idcFLUSHTransEquation_, "all dams", "Chinook 1", [] { return &specs[0].flush_trans_equation; }},
    };
    for (const EqCase &c : cases) {
        SCOPED_TRACE(c.name);
        equation *eq = c.record();
        *eq = *find_default_eq(c.ctl->eqTypes[0]);
        // A distinct value for parameter 0, so that the cache is seen to read the record and not
        // the defaults.
        eq->param[0].value = 0.75f;
        datContainer *data = c.ctl->GetData(c.key1, c.key2);
        ASSERT_NE(data, nullptr);
        // Container layout: ints 0 to 2 hold id, parameter count and shown count. Strings 2 and 3
        // hold the display name and the first parameter's name. Each parameter takes three doubles
        // (value, min, max), so parameter 0 sits at doubles 0 to 2.
        EXPECT_EQ(data->getInt(0), eq->id);
        EXPECT_EQ(data->getInt(1), eq->num_params);
        EXPECT_EQ(data->getInt(2), eq->num_shown);
        EXPECT_EQ(data->getString(2), eq->display_name);
        EXPECT_EQ(data->getString(3), eq->param[0].name);
        EXPECT_EQ(data->getDouble(0), 0.75);
        EXPECT_EQ(data->getDouble(1), eq->param[0].min);
        EXPECT_EQ(data->getDouble(2), eq->param[0].max);

        // The first argument is the parameter slot, and slot 0 edits double 0. The other two tries
        // are dropped by the reset and the purge.
        c.ctl->ModifyCache(0, 0, 0, 0.3, c.key1, c.key2, 0);
        c.ctl->ClearCache();
        c.ctl->ModifyCache(0, 0, 0, 0.3, c.key1, c.key2, 0);
        GEPurgeAllIDCs_.notify();
        EXPECT_EQ(eq->param[0].value, 0.75f);

        // ModifyCache returns 1 when the keys find a record.
        EXPECT_EQ(c.ctl->ModifyCache(0, 0, 0, 0.3, c.key1, c.key2, 0), 1);
        data = c.ctl->GetData(c.key1, c.key2);
        EXPECT_EQ(data->modified, 1);
        GOutputsValid_[0] = GOutputsValid_[1] = 1;
        c.ctl->ApplyData(data);
        EXPECT_EQ(eq->param[0].value, 0.3f);
        EXPECT_EQ(data->modified, 0);
        EXPECT_EQ(GOutputsValid_[0], 0);
        EXPECT_EQ(GOutputsValid_[1], 0);

        // The caller owns this container. It reads the record fresh and shows the applied 0.3f.
        std::unique_ptr<datContainer> own(c.ctl->GetULData(c.key1, c.key2));
        ASSERT_NE(own, nullptr);
        EXPECT_FALSE(c.ctl->isCached(own.get()));
        EXPECT_EQ(own->getDouble(0), static_cast<double>(0.3f));
    }
}

// Slot -1 edits the equation id, and each case starts from a purged cache. The cases fix the
// results: 22.95 gives 23, 22.85 gives 22, and 16.9 gives 17.
TEST_F(Equations, IdEditsRoundAndKeepTheOldValues)
{
    equation *eq = &S("Lower Dam")->dam->nsat_day_equation;
    *eq = *find_default_eq(12);
    struct Case {
        double value;
        int id;
    };
    for (const Case &c : {Case{22.95, 23}, Case{22.85, 22}, Case{16.9, 17}}) {
        GEPurgeAllIDCs_.notify();
        datContainer *d = idcNSatEquation_.GetData("Lower Dam", "x");
        const double p0 = d->getDouble(0);
        EXPECT_EQ(idcNSatEquation_.ModifyCache(-1, 0, 0, c.value, "Lower Dam", "x", 0), 1);
        EXPECT_EQ(d->getInt(0), c.id) << c.value;
        EXPECT_EQ(d->modified, 1);
        EXPECT_EQ(d->getInt(1), eq->num_params); // counts and values wait for the window
        // Parameter values stay as they were when only the id changes.
        EXPECT_EQ(d->getDouble(0), p0);
    }
    // Editing a value to what it holds notifies but marks nothing.
    GEPurgeAllIDCs_.notify();
    Counter changes;
    changes.watch(idcNSatEquation_.evCacheChanged);
    datContainer *d = idcNSatEquation_.GetData("Lower Dam", "x");
    // Slot 1 is double 3, parameter 1's value, and it is set to what it already holds.
    idcNSatEquation_.ModifyCache(1, 0, 0, d->getDouble(3), "Lower Dam", "x", 0);
    EXPECT_EQ(d->modified, 0);
    EXPECT_EQ(changes.n, 1);
    changes.unwatch(idcNSatEquation_.evCacheChanged);
    // An unknown segment name changes nothing and returns 0.
    EXPECT_EQ(idcNSatEquation_.ModifyCache(0, 0, 0, 1.0, "nowhere", "x", 0), 0);
}

// After the window loads id 39's defaults into the cached container, an apply writes the new id,
// counts, display name and written count, along with parameter 0's value. Parameter names and
// slots past the new count keep their old contents.
TEST_F(Equations, ChangedIdIsWrittenWithItsDefaultsAndOldNames)
{
    equation *eq = &specs[1].stock.migration_eqn;
    *eq = *find_default_eq(24);
    const char *oldName0 = eq->param[0].name;
    datContainer *d = idcMigrationEquation_.GetData("all dams", "Steelhead");
    // The window loads the new form's defaults into the cached container.
    idcMigrationEquation_.GetEquationData(find_default_eq(39), d);
    // Strings 0 and 1 hold the two keys that the apply uses to find the record.
    d->setDouble(0, 4.5);
    d->setString(1, "Steelhead"); // keys stay
    d->setString(0, "all dams");
    idcMigrationEquation_.ApplyData(d);
    EXPECT_EQ(eq->id, 39);
    EXPECT_EQ(eq->num_params, 1);
    EXPECT_EQ(eq->num_shown, 1);
    EXPECT_STREQ(eq->display_name, "Constant Migration");
    EXPECT_EQ(eq->num_written, find_default_eq(39)->num_written); // the writer writes the new form
    EXPECT_EQ(eq->param[0].value, 4.5f);
    EXPECT_EQ(eq->param[0].name, oldName0);                      // names are not rewritten
    EXPECT_EQ(eq->param[1].value, find_default_eq(24)->param[1].value); // beyond the count: untouched
}

// The stock is renamed to a species name. An edit keyed by "Steelhead" then reaches the species'
// record and leaves the stock's alone.
TEST_F(Equations, SpeciesNameShadowsStockName)
{
    stocks[0]->name = "Steelhead";
    specs[1].stock.migration_eqn = *find_default_eq(39);
    stocks[0]->migration_eqn = *find_default_eq(39);
    idcMigrationEquation_.ModifyCache(0, 0, 0, 2.0, "all dams", "Steelhead", 0);
    idcMigrationEquation_.ApplyCache();
    EXPECT_EQ(specs[1].stock.migration_eqn.param[0].value, 2.0f);
    EXPECT_NE(stocks[0]->migration_eqn.param[0].value, 2.0f);
}

TEST_F(Equations, TransportMortalityShowsItsMeansButNeverWritesThem)
{
    dam_species &ds = S("Lower Dam")->dam->species_data[0];
    ds.trans_mort_equation = *find_default_eq(28);
    ds.transport_mort_mean = 0.1f;
    ds.transport_mort_low = 0.05f;
    ds.transport_mort_high = 0.2f;
    datContainer *d = idcTransMortEquation_.GetData("Lower Dam", "Chinook 1");
    // With three doubles per slot, slot 4 starts at double 12. That gives the transport means
    // after the four equation parameters: mean, low and high at 12, 13 and 14.
    EXPECT_EQ(d->getDouble(12), static_cast<double>(0.1f));
    EXPECT_EQ(d->getDouble(13), static_cast<double>(0.05f));
    EXPECT_EQ(d->getDouble(14), static_cast<double>(0.2f));
    EXPECT_EQ(d->modified, 0);
    // Editing slot 4 changes the cached mean only. The apply below leaves the model's mean at 0.1.
    idcTransMortEquation_.ModifyCache(4, 0, 0, 0.9, "Lower Dam", "Chinook 1", 0);
    EXPECT_EQ(d->getDouble(12), 0.9);
    idcTransMortEquation_.ApplyData(d);
    EXPECT_EQ(ds.transport_mort_mean, 0.1f);
}

TEST_F(Equations, ExtraNotifications)
{
    Counter day, night, gasMort, fge, updates;
    day.watch(idcNSatEquation_.evCacheChanged);
    night.watch(idcNightNSatEquation_.evCacheChanged);
    gasMort.watch(idcGasMortEquation_.evCacheChanged);
    fge.watch(idcFGEEquation_.evCacheChanged);
    updates.watch(GEUpdateAllDataTokens_);

    // Applying backup saturation for a known dam notifies the day and night controls once each.
    // The stray container, whose segment is "nowhere", notifies neither.
    idcBackupNSatEquation_.ApplyData(idcBackupNSatEquation_.GetData("Upper Dam", "x"));
    EXPECT_EQ(day.n, 1);
    EXPECT_EQ(night.n, 1);
    datContainer stray(35, 13, 3);
    stray.setString(0, "nowhere");
    stray.nStrComp(2);
    idcBackupNSatEquation_.ApplyData(&stray);
    EXPECT_EQ(day.n, 1);

    // Density by depth always tells gas mortality, even for no species.
    GOutputsValid_[0] = 1;
    // An apply for an unknown species still notifies gas mortality. It leaves outputs valid and
    // sends no data update.
    const int before = updates.n;
    datContainer none(35, 13, 3);
    none.setString(1, "no such species");
    idcFDensEquation_.ApplyData(&none);
    EXPECT_EQ(gasMort.n, 1);
    EXPECT_EQ(GOutputsValid_[0], 1);
    EXPECT_EQ(updates.n, before);

    // Once the FGE control has filled a container it follows every update.
    ASSERT_NE(idcFGEEquation_.GetData("Lower Dam", "Chinook 1"), nullptr);
    // Filling a container attaches the FGE control to the global update. After that, each
    // GEUpdateAllDataTokens_ fires its evCacheChanged.
    EXPECT_EQ(idcFGEEquation_.selfUpdateAttached, 1);
    const int fgeBefore = fge.n;
    GEUpdateAllDataTokens_.notify();
    EXPECT_EQ(fge.n, fgeBefore + 1);

    // Detaches the counters, which are locals, so that later notifications cannot reach them.
    day.unwatch(idcNSatEquation_.evCacheChanged);
    night.unwatch(idcNightNSatEquation_.evCacheChanged);
    gasMort.unwatch(idcGasMortEquation_.evCacheChanged);
    fge.unwatch(idcFGEEquation_.evCacheChanged);
    updates.unwatch(GEUpdateAllDataTokens_);
}

} // namespace
