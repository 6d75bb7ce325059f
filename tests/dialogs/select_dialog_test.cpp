// The select window on the sample river: its check labels and boxes per
// table, the "D"/"R" and "S" boxes spreading an edit over sites, grouped
// rows and species, Apply of the shown pair against Apply All, Reset,
// Cancel, a run shutting Apply off, and a table without keys.
#include "dialogs/select_dialog.h"

#include "app/idc_select.h"
#include "app/ut_utilities.h"
#include "dialogs/sample_river.h"
#include "dialogs/shots.h"
#include "dialogs/value_slider.h"
#include "engine/records.h"

#include <gtest/gtest.h>

namespace {

class SelectDialogTest : public sample::Test {
protected:
    ZatSelectDialogMedBase *open(idcSelectBase *control, const char *caption, int checks, int dam, int layout = 824)
    {
        w = new ZatSelectDialogBase(appWin, zResId(layout), checks, dam);
        med = new ZatSelectDialogMedBase(control, w, caption);
        kitProcessEvents();
        return med;
    }
    void close(int button = ZAT_CANCEL)
    {
        w->button(button)->click();
        kitProcessEvents();
        w = nullptr;
    }
    ZatTrelkSlider *slider(int id) { return sample::item<ZatTrelkSlider>(w, ZAT_ROLE_VALUE, id); }
    ZatCheckBoxGroup *group(int id) { return sample::item<ZatCheckBoxGroup>(w, ZAT_ROLE_GROUP, id); }
    ZatSelectDialogBase *w = nullptr;
    ZatSelectDialogMedBase *med = nullptr;
};

float &forebay(int dam, int species) { return dams[size_t(dam)]->dam->species_data[size_t(species)].pred_density_forebay; }

TEST_F(SelectDialogTest, CheckLabelsAndKeyBoxesFollowTheTable)
{
    struct Case {
        idcSelectBase *control;
        int checks, dam;
        std::vector<std::string> labels;
        bool siteBox, speciesBox, singleSite;
    } cases[] = {
        {&idcReachPredDensity_, 2, 0, {"R", "S"}, false, true, true},
        {&idcDamPredDensity_, 2, 1, {"D", "S"}, false, true, true},
        {&idcDamMortality_, 2, 1, {"D", "S"}, true, true, false},
        {&idcSeparationProb_, 1, 1, {"D"}, true, false, false},
    };
    for (const Case &c : cases) {
        open(c.control, "keys", c.checks, c.dam);
        EXPECT_EQ(w->checkLabels(), c.labels);
        EXPECT_EQ(w->comboBox(0)->isVisible(), c.siteBox);
        EXPECT_EQ(w->comboBox(1)->isVisible(), c.speciesBox);
        EXPECT_EQ(med->singleSite(), c.singleSite);
        EXPECT_EQ(group(0)->count(), c.checks);
        close();
    }
}

TEST_F(SelectDialogTest, GroupedDamsShareAnEditAndSpeciesBoxSpreadsIt)
{
    ASSERT_GE(num_specs, 2);
    ASSERT_GE(num_dams, 4);
    const float keep0 = forebay(1, 0), keep1 = forebay(3, 1), other = forebay(2, 0);
    open(&idcDamPredDensity_, "dam predator density (predators km^-2)", 2, 1);
    group(1)->box(0)->click(); // D on dam 1
    group(3)->box(0)->click(); // D on dam 3
    slider(1 * 2)->setSliderValue(1234.0);
    datContainer *sp0 = idcDamPredDensity_.GetData("ALL", spec_names[0].c_str());
    datContainer *sp1 = idcDamPredDensity_.GetData("ALL", spec_names[1].c_str());
    EXPECT_DOUBLE_EQ(sp0->getDouble(1 * 2), 1234.0);
    EXPECT_DOUBLE_EQ(sp0->getDouble(3 * 2), 1234.0);
    EXPECT_DOUBLE_EQ(sp0->getDouble(2 * 2), other);
    EXPECT_NE(sp1->getDouble(3 * 2), 1234.0);
    // With "S" as well, both dams take the value for every species.
    group(1)->box(1)->click();
    group(3)->box(1)->click();
    slider(1 * 2)->setSliderValue(2222.0);
    EXPECT_DOUBLE_EQ(sp1->getDouble(1 * 2), 2222.0);
    EXPECT_DOUBLE_EQ(sp1->getDouble(3 * 2), 2222.0);
    EXPECT_TRUE(w->dirtyShown());
    // Apply writes the shown species; Apply All the other one too.
    w->button(ZAT_APPLY)->click();
    EXPECT_FLOAT_EQ(forebay(1, 0), 2222.0f);
    EXPECT_FLOAT_EQ(forebay(3, 1), keep1);
    w->button(ZAT_APPLYALL)->click();
    EXPECT_FLOAT_EQ(forebay(3, 1), 2222.0f);
    kitGrab(w, shotPath("select-grouped").c_str());
    close();
    // Put the records back.
    forebay(1, 0) = keep0;
    forebay(3, 0) = keep0;
    forebay(1, 1) = keep1;
    forebay(3, 1) = keep1;
}

TEST_F(SelectDialogTest, MortalityRowSpreadsOverPowerhousesAndSpecies)
{
    idcDamMortality_.Setup();
    ASSERT_GE(idcDamMortality_.firstKeys.size(), 2u);
    open(&idcDamMortality_, "mortality", 2, 1);
    const std::string site0 = idcDamMortality_.firstKeys[0], site1 = idcDamMortality_.firstKeys[1];
    group(0)->box(0)->click(); // "D" on the Spillway row
    slider(0)->setSliderValue(0.42);
    EXPECT_DOUBLE_EQ(idcDamMortality_.GetData(site1.c_str(), spec_names[0].c_str())->getDouble(0), 0.42);
    EXPECT_NE(idcDamMortality_.GetData(site1.c_str(), spec_names[1].c_str())->getDouble(0), 0.42);
    group(0)->box(1)->click(); // and "S"
    slider(0)->setSliderValue(0.43);
    EXPECT_DOUBLE_EQ(idcDamMortality_.GetData(site1.c_str(), spec_names[1].c_str())->getDouble(0), 0.43);
    // Another site in the box shows that pair's values.
    w->comboBox(0)->userSelect(1);
    EXPECT_DOUBLE_EQ(slider(0)->value(), 0.43);
    // Reset All drops every edit; Cancel leaves the records as they were.
    w->button(ZAT_RESETALL)->click();
    EXPECT_EQ(idcDamMortality_.cacheCount(), 1); // only the pair on show, re-read
    EXPECT_FALSE(w->dirtyShown());
    slider(0)->setSliderValue(0.44);
    const std::string shownSite = w->getComboBoxText(0);
    close(ZAT_CANCEL);
    EXPECT_EQ(idcDamMortality_.cacheCount(), 0);
    EXPECT_NE(idcDamMortality_.GetData(shownSite.c_str(), spec_names[0].c_str())->getDouble(0), 0.44);
    (void)site0;
}

TEST_F(SelectDialogTest, DuringARunApplyIsOffAndNothingIsWritten)
{
    const float before = forebay(0, 0);
    run_mode.running = 1;
    open(&idcDamPredDensity_, "dam predator density (predators km^-2)", 2, 1);
    for (int id : {ZAT_OK, ZAT_APPLY, ZAT_APPLYALL}) EXPECT_FALSE(w->button(id)->isEnabled()) << id;
    for (int id : {ZAT_CANCEL, ZAT_RESET, ZAT_RESETALL, ZAT_HELP}) EXPECT_TRUE(w->button(id)->isEnabled()) << id;
    slider(0)->setSliderValue(before + 10.0);
    med->cbApply(1);
    med->cbApplyAll(1);
    EXPECT_FLOAT_EQ(forebay(0, 0), before);
    run_mode.running = 0;
    GERunStatusChanged_.notify();
    EXPECT_TRUE(w->button(ZAT_APPLYALL)->isEnabled());
    close();
}

// Two sites, one species, three rows of one value each, over a table of its own.
struct OneSpecies : idcSelectBase {
    float model[2][3] = {{0.1f, 0.2f, 0.3f}, {0.4f, 0.5f, 0.6f}};
    OneSpecies() : idcSelectBase(9994, 1) {}
    void Setup() override
    {
        rowLabels = {"r0", "r1", "r2"};
        columnLabels = {"v"};
        firstKeys = {"A", "B"};
        secondKeys = {"only"};
    }
    double minVal() override { return 0; }
    double maxVal() override { return 1; }
    bool modelCells(datContainer *c, std::vector<modelCell> &cells) override
    {
        const int site = c->getString(0) == "A" ? 0 : c->getString(0) == "B" ? 1 : -1;
        if (site < 0)
            return false;
        for (int r = 0; r < 3; ++r) cells.push_back({r, &model[site][r]});
        return true;
    }
};

TEST_F(SelectDialogTest, WithOneSpeciesTheSecondBoxGroupsRows)
{
    OneSpecies t;
    open(&t, "one species", 2, 1);
    EXPECT_FALSE(med->singleSite());
    EXPECT_FALSE(w->comboBox(1)->isVisible());
    group(0)->box(1)->click(); // "S" on rows 0 and 2
    group(2)->box(1)->click();
    slider(0)->setSliderValue(0.9);
    datContainer *a = t.GetData("A", "only"), *b = t.GetData("B", "only");
    EXPECT_DOUBLE_EQ(a->getDouble(0), 0.9);
    EXPECT_DOUBLE_EQ(a->getDouble(2), 0.9);
    EXPECT_NEAR(a->getDouble(1), 0.2, 1e-6);
    EXPECT_NEAR(b->getDouble(0), 0.4, 1e-6);
    // "D" on row 1 spreads its edit to the other site.
    group(1)->box(0)->click();
    slider(1)->setSliderValue(0.7);
    EXPECT_DOUBLE_EQ(b->getDouble(1), 0.7);
    EXPECT_NEAR(b->getDouble(2), 0.6, 1e-6);
    w->button(ZAT_APPLYALL)->click();
    EXPECT_FLOAT_EQ(t.model[1][1], 0.7f);
    EXPECT_FLOAT_EQ(t.model[0][2], 0.9f);
    close(ZAT_OK);
}

// A select control without sites (a river with no powerhouse to list).
struct NoKeys : idcSelectBase {
    NoKeys() : idcSelectBase(9997, 1) {}
    void Setup() override { rowLabels = {"a", "b"}; columnLabels = {"x"}; }
    double minVal() override { return 0; }
    double maxVal() override { return 1; }
    bool modelCells(datContainer *, std::vector<modelCell> &) override { return false; }
};

TEST_F(SelectDialogTest, WithoutKeysEveryCellIsHidden)
{
    NoKeys none;
    open(&none, "none", 2, 1);
    EXPECT_EQ(sample::shownCount(w, ZAT_ROLE_VALUE), 0);
    EXPECT_EQ(sample::shownCount(w, ZAT_ROLE_LABEL), 0);
    med->cbApply(1);
    med->cbReset(1);
    close(ZAT_OK);
}

} // namespace

// A select window still open when its parent goes (the program ending)
// announces Cancel while its own drop-down events exist, so the mediator
// detaches from live events (the sanitizer run checks the detaching).
TEST_F(SelectDialogTest, AWindowDestroyedWhileOpenCancelsItsMediatorCleanly)
{
    open(&idcDamMortality_, "mortality", 2, 1);
    const float before = forebay(0, 0);
    delete w;
    w = nullptr;
    kitProcessEvents();
    EXPECT_EQ(forebay(0, 0), before);
}
