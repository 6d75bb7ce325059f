// The data control base: caching by key, apply order and its
// notifications, dropping one or all containers, the purge event, the
// refusal to write records while a run is active, and the place of an
// applied value (the window that set it).
#include "app/data_control.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_test_util.h"
#include "app/idc_list.h"
#include "app/idc_select.h"
#include "engine/defaults.h"
#include "engine/run_state.h"
#include "files/datafile.h"
#include "support/scratch_cwd.h"

namespace {

// A control over a tiny model: one double per site name.
class FakeControl : public interfaceDataControl {
public:
    std::map<std::string, double> model;
    int fills = 0;
    std::vector<std::string> applied;

    datContainer *NewData() override { return new datContainer(1, 1, 0); }
    int FillData(datContainer *c) override
    {
        auto it = model.find(c->getString(0));
        if (it == model.end())
            return 0;
        ++fills;
        c->setDouble(0, it->second);
        c->modified = 0;
        return 1;
    }
    void ApplyData(datContainer *c) override
    {
        if (applyRefused())
            return;
        model[c->getString(0)] = c->getDouble(0);
        applied.push_back(c->getString(0));
        c->modified = 0;
        interfaceDataControl::ApplyData(c);
    }
    datContainer *GetData(const char *key)
    {
        datContainer *probe = NewData();
        probe->setString(0, key);
        return lookupOrFill(probe);
    }
};

// A control constructed during static initialisation of this file, in no
// defined order with the file that defines the program-wide events: its
// listener on the purge event must still be there when the program runs.
FakeControl early_control;

class DataControlTest : public ::testing::Test {
protected:
    FakeControl ctl;
    Counter updates, changes;
    void SetUp() override
    {
        ctl.model = {{"Dam A", 1.0}, {"Dam B", 2.0}};
        GEUpdateAllDataTokens_.attach(new utMaplet0(&Counter::_cb, &updates));
        ctl.evCacheChanged.attach(new utMaplet0(&Counter::_cb, &changes));
        run_mode.running = 0;
    }
    void TearDown() override
    {
        utMaplet0 key(&Counter::_cb, &updates);
        GEUpdateAllDataTokens_.detach(&key);
        run_mode.running = 0;
    }
};

TEST_F(DataControlTest, GetDataCachesByKeyAndFillsOnce)
{
    datContainer *a = ctl.GetData("Dam A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(ctl.GetData("Dam A"), a);
    EXPECT_EQ(ctl.fills, 1);
    EXPECT_EQ(a->getDouble(0), 1.0);
    EXPECT_EQ(ctl.GetData("no such dam"), nullptr);
    EXPECT_EQ(ctl.cacheCount(), 1);
}

TEST_F(DataControlTest, PurgeDropsCacheAndNextGetDataRefills)
{
    datContainer *a = ctl.GetData("Dam A");
    a->setDouble(0, 9.0);
    ctl.model["Dam A"] = 5.0; // a data file read in between
    GEPurgeAllIDCs_.notify();
    EXPECT_EQ(ctl.cacheCount(), 0);
    EXPECT_EQ(changes.n, 1);
    datContainer *again = ctl.GetData("Dam A");
    EXPECT_EQ(again->getDouble(0), 5.0);
    EXPECT_EQ(ctl.fills, 2);
    EXPECT_EQ(ctl.model["Dam A"], 5.0); // the unapplied edit never reached the model
}

TEST_F(DataControlTest, ApplyCacheGoesInKeyOrderAndNotifiesOncePerContainer)
{
    ctl.GetData("Dam B")->setDouble(0, 20.0);
    ctl.GetData("Dam A")->setDouble(0, 10.0);
    GOutputsValid_[0] = 1;
    GOutputsValid_[1] = 1;
    ctl.ApplyCache();
    EXPECT_EQ(ctl.applied, (std::vector<std::string>{"Dam A", "Dam B"}));
    EXPECT_EQ(updates.n, 2);
    EXPECT_EQ(GOutputsValid_[0], 0);
    EXPECT_EQ(GOutputsValid_[1], 0);
    EXPECT_EQ(ctl.model["Dam A"], 10.0);
    EXPECT_EQ(ctl.model["Dam B"], 20.0);
    EXPECT_EQ(ctl.cacheCount(), 2); // applying keeps the cache
    EXPECT_EQ(ctl.GetData("Dam A")->modified, 0);
}

TEST_F(DataControlTest, ApplyCacheSurvivesListenerThatDropsTheCache)
{
    ctl.GetData("Dam A")->setDouble(0, 10.0);
    ctl.GetData("Dam B")->setDouble(0, 20.0);
    struct Dropper {
        static void _cb(void *c) { static_cast<FakeControl *>(c)->ClearCache(); }
    };
    GEUpdateAllDataTokens_.attach(new utMaplet0(&Dropper::_cb, &ctl));
    ctl.ApplyCache();
    utMaplet0 key(&Dropper::_cb, &ctl);
    GEUpdateAllDataTokens_.detach(&key);
    EXPECT_EQ(ctl.applied, (std::vector<std::string>{"Dam A"}));
    EXPECT_EQ(ctl.model["Dam B"], 2.0);
}

TEST_F(DataControlTest, ApplyCacheWithEmptyCacheFiresNothing)
{
    GOutputsValid_[0] = 1;
    ctl.ApplyCache();
    EXPECT_EQ(updates.n, 0);
    EXPECT_EQ(GOutputsValid_[0], 1);
}

TEST_F(DataControlTest, ClearOneContainer)
{
    datContainer *a = ctl.GetData("Dam A");
    ctl.GetData("Dam B");
    // An equal container that is not the cached one removes the cached one.
    datContainer key(1, 1, 0);
    key.setString(0, "Dam B");
    ctl.ClearCache(&key);
    EXPECT_EQ(ctl.cacheCount(), 1);
    EXPECT_EQ(ctl.cacheAt(0), a);
    datContainer none(1, 1, 0);
    none.setString(0, "Dam Z");
    ctl.ClearCache(&none); // removes nothing, still notifies
    EXPECT_EQ(ctl.cacheCount(), 1);
    ctl.ClearCache(a);
    EXPECT_EQ(ctl.cacheCount(), 0);
    EXPECT_EQ(changes.n, 3);
}

TEST_F(DataControlTest, NoWriteWhileRunIsActive)
{
    ctl.GetData("Dam A")->setDouble(0, 10.0);
    GOutputsValid_[0] = 1;
    run_mode.running = 1;
    ctl.ApplyCache();
    EXPECT_EQ(ctl.model["Dam A"], 1.0);
    EXPECT_EQ(updates.n, 0);
    EXPECT_EQ(GOutputsValid_[0], 1);
    EXPECT_EQ(ctl.GetData("Dam A")->getDouble(0), 10.0); // the edit is kept
}

TEST(DataControlLife, ControlBuiltAtStaticInitialisationHearsThePurge)
{
    early_control.model = {{"Dam A", 1.0}};
    ASSERT_NE(early_control.GetData("Dam A"), nullptr);
    GEPurgeAllIDCs_.notify();
    EXPECT_EQ(early_control.cacheCount(), 0);
}

TEST(DataControlLife, DestroyingControlDetachesFromPurge)
{
    int before = GEPurgeAllIDCs_.count();
    {
        FakeControl c;
        EXPECT_EQ(GEPurgeAllIDCs_.count(), before + 1);
        c.model = {{"x", 1.0}};
        c.GetData("x");
    }
    EXPECT_EQ(GEPurgeAllIDCs_.count(), before);
    GEPurgeAllIDCs_.notify(); // no dangling listener
}

// A value applied in a window and refused when a run starts is said to
// come from that window; the values of the same parameter the window left
// as they were still name the lines that set them.
class AppliedValuePlaces : public RiverControlsInScratchDir {
protected:
    AppliedValuePlaces() : RiverControlsInScratchDir("quelp_places_") {}
};

struct AppliedPlaceCase {
    const char *name;
    interfaceDataControl *control;
    // The container of the window's keys.
    datContainer *(*container)();
    int cell;      // the mean's cell
    double value;  // outside the middle half of low and high
    const char *expected;  // the check's messages
};

TEST_F(AppliedValuePlaces, ARefusedValueAppliedInAWindowNamesTheWindow)
{
    std::ofstream("base.dat") << "version 7\n"
                                 "dam Lower_Dam\n"
                                 "\tday_fge_mean Chinook_1 0.55\n"
                                 "\tday_fge_low Chinook_1 0.45\n"
                                 "\tday_fge_high Chinook_1 0.65\n"
                                 "end dam\n"
                                 "species Steelhead\n"
                                 "\treach_pred_coef_mean 5\n"
                                 "\treach_pred_coef_low 2\n"
                                 "\treach_pred_coef_high 10\n"
                                 "end species\n"
                                 "stock Wild_Stock\n"
                                 "\tmigr_var_coef_mean 1\n"
                                 "\tmigr_var_coef_low 0.5\n"
                                 "\tmigr_var_coef_high 1.5\n"
                                 "end stock\n";
    idcFGE_.Setup();
    idcReachPredCoeff_.Setup();
    idcMigRateVar_.Setup();
    const AppliedPlaceCase cases[] = {
        // The tester's row: Lower Dam, Chinook 1, day mean just above the
        // middle half of 0.45 to 0.65.
        {"fge", &idcFGE_, [] { return idcFGE_.GetData("Lower Dam", "Chinook 1"); }, 0, 0.6000001,
         "ERROR: bad stochastic param daytime fge for Chinook 1 at Lower Dam.\n"
         "\t-->mean not in range 0.500000 <= mean <= 0.600000\n"
         "ERROR: \tLine: 4, File: {base.dat}\n"
         "ERROR: \tLine: 5, File: {base.dat}\n"
         "ERROR: \tSet in the window: {Dam > FGE}\n"},
        // Rows Chinook 1, Steelhead; columns mean, low, high.
        {"reach pred coeff", &idcReachPredCoeff_, [] { return idcReachPredCoeff_.GetData(); }, 3, 20,
         "ERROR: bad stochastic param reach pred coeff for Steelhead.\n"
         "\t-->range must be low <= mean <= high\n"
         "ERROR: \tLine: 9, File: {base.dat}\n"
         "ERROR: \tLine: 10, File: {base.dat}\n"
         "ERROR: \tSet in the window: {Behavior > Predation Coef > Reach Activity}\n"},
        // The stock's row follows the two species.
        {"stock migration variance", &idcMigRateVar_, [] { return idcMigRateVar_.GetData(); }, 6, 0.6,
         "ERROR: bad stochastic param migration variance for Wild Stock.\n"
         "\t-->mean not in range 0.750000 <= mean <= 1.250000\n"
         "ERROR: \tLine: 14, File: {base.dat}\n"
         "ERROR: \tLine: 15, File: {base.dat}\n"
         "ERROR: \tSet in the window: {Behavior > Migration Rate Variance}\n"},
    };
    for (const AppliedPlaceCase &c : cases) {
        SCOPED_TRACE(c.name);
        {
            LogCapture reading;
            ASSERT_EQ(parse_datafile("base.dat", 0, 0), 1);
            ASSERT_EQ(stochastic_param_check(), 0) << reading.text();
        }
        GEPurgeAllIDCs_.notify();
        datContainer *data = c.container();
        ASSERT_NE(data, nullptr);
        data->setDouble(c.cell, c.value);
        c.control->ApplyData(data);
        LogCapture log;
        EXPECT_EQ(stochastic_param_check(), 1);
        std::string text;
        for (const LogCapture::Entry &e : log.entries())
            text += e.text;
        // The file by its absolute path: the scratch directory lies outside
        // the directory the test started in.
        std::string expected = c.expected;
        for (size_t at; (at = expected.find("{base.dat}")) != std::string::npos;)
            expected.replace(at, 10, "{" + (dir_ / "base.dat").string() + "}");
        EXPECT_EQ(text, expected);
    }
}

} // namespace
