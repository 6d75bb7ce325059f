// Equation editors on the sample river: the boxes each control offers, a
// slider that changes the curve at once and, after Apply, the model
// equation; a change of form that loads the form's defaults; Reset; the
// divider line and the date label; screenshots in both layout sizes.
#include "tools/equation_mediator.h"

#include "app/idc_equation.h"
#include "graphs/equation_dialog.h"
#include "dialogs/value_slider.h"
#include "engine/equation.h"
#include "graphs/graph_pane.h"
#include "graphs/graph_test_util.h"
#include "graphs/mediator_builder.h"

#include <memory>

using namespace graphtest;

namespace {

// Each test opens one editor through open(), which keeps it in dialog. A test that closes the
// editor itself must set dialog to null, or TearDown clicks Cancel on a closed window. id_ must be
// set before shownData() runs, because it picks the equation control by that id.
class EquationEditorTest : public ::testing::Test {
protected:
    // The sample river is loaded once for the whole suite, and every case edits the same loaded
    // river until TearDownTestSuite unloads it.
    static void SetUpTestSuite()
    {
        kitInit();
        loadSampleRiver();
    }
    static void TearDownTestSuite() { unloadRiver(); }
    // The same notification brackets every case: once here and once in TearDown, after any open
    // editor has been cancelled and its events processed.
    void SetUp() override { GEPurgeAllIDCs_.notify(); }
    void TearDown() override
    {
        // Only an editor still open is cancelled. Processing events first lets the close finish
        // before the closing notification.
        if (dialog)
            dialog->button(ZAT_CANCEL)->click();
        kitProcessEvents();
        GEPurgeAllIDCs_.notify();
    }
    // large picks the layout size: 1 by default, 0 for the smaller layout used for the 8pt
    // screenshot. site may be null. A failed ASSERT only leaves this helper, not the calling test.
    // The render gives the graph pane its token before any test reads it.
    void open(int id, const char *site, int large = 1)
    {
        dialog = static_cast<ZatEquationDialogBase *>(zasOpenEquationDialog(nullptr, id, site, large));
        ASSERT_NE(dialog, nullptr);
        kitProcessEvents();
        dialog->graphPane()->kitRender();
    }
    // Returns the control of the first item with this role and id. The result is null when no item
    // matches or its control is not a T. The iterator is freed when the helper returns.
    template <class T> T *item(int role, int id)
    {
        std::unique_ptr<ZatItemIterator> it{dialog->getItemIterator()};
        while (ZatItem *i = it->next())
            if (i->role == role && i->id == id)
                return dynamic_cast<T *>(i->control);
        return nullptr;
    }
    // The data is found by the current texts of box 0 and box 1, so it follows whatever those
    // boxes now select.
    datContainer *shownData()
    {
        return findEquationControl(id_)->GetData(dialog->getComboBoxText(0).c_str(),
                                                dialog->getComboBoxText(1).c_str());
    }
    ZatEquationDialogBase *dialog = nullptr;
    int id_ = 0;
};

TEST_F(EquationEditorTest, BoxesOfEachEditor)
{
    struct Case {
        int id;
        const char *site;
        // For sites, -2 means neither check runs on box 0. The 4108 case uses it, so only its
        // chosen site text is checked.
        int sites;          // entries of box 0 (-1: the hidden "all dams")
        int keys;           // entries of box 1 (-1: the hidden "all species")
        bool formsShown;
        const char *caption;
    } cases[] = {
        {4300, "Cinder Falls Dam", num_dams, num_specs, true, "Spill Efficiency"},
        {4302, nullptr, num_powerhouses, num_specs, false, "Fge Equation (night fge shown)"},
        {4108, "Marrow Bend", -2, -1, false, "Gas Distribution"},
        {4350, nullptr, -1, num_specs, false, "Gas Mortality"},
        {4352, nullptr, -1, num_specs + int(stocks.size()), true, "Migration Rate (mi/day)"},
    };
    // Each case cancels its own editor and clears the pointer, so the next open() or TearDown
    // starts clean.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        id_ = c.id;
        open(c.id, c.site);
        EXPECT_EQ(dialog->caption(), c.caption);
        zComboBoxBase *b0 = dialog->comboBox(0), *b1 = dialog->comboBox(1), *b2 = dialog->comboBox(2);
        if (c.sites == -1) {
            EXPECT_EQ(b0->count(), 1);
            EXPECT_EQ(b0->item(0), "all dams");
            EXPECT_FALSE(b0->isVisible());
        } else if (c.sites >= 0) {
            EXPECT_EQ(b0->count(), c.sites);
        }
        if (c.site) {
            EXPECT_EQ(dialog->getComboBoxText(0), c.site);
        }
        if (c.keys == -1) {
            EXPECT_EQ(b1->item(0), "all species");
            EXPECT_FALSE(b1->isVisible());
        } else {
            EXPECT_EQ(b1->count(), c.keys);
        }
        EXPECT_EQ(b2->isVisible(), c.formsShown);
        // Box 2 holds one entry per form in eqTypes, whether the box is shown or hidden.
        EXPECT_EQ(b2->count(), int(findEquationControl(c.id)->eqTypes.size()));
        EXPECT_NE(shownData(), nullptr);
        dialog->button(ZAT_CANCEL)->click();
        kitProcessEvents();
        dialog = nullptr;
    }
}

TEST_F(EquationEditorTest, MigrationListsSpeciesThenStocks)
{
    id_ = 4352;
    open(4352, nullptr);
    zComboBoxBase *b1 = dialog->comboBox(1);
    for (int i = 0; i < num_specs; ++i)
        EXPECT_EQ(b1->item(i), spec_names[size_t(i)]);
    EXPECT_EQ(b1->item(num_specs), stocks[0]->name);
    EXPECT_TRUE(dialog->positionDateShown());
    shoot(dialog, "equation_migration_10pt");
}

TEST_F(EquationEditorTest, SliderChangesCurveAndAfterApplyTheModel)
{
    id_ = 4300;
    open(4300, "Cinder Falls Dam");
    datContainer *c = shownData();
    ASSERT_NE(c, nullptr);
    ZatGraphDataToken *t = dialog->graphPane()->token();
    ASSERT_NE(t, nullptr);
    ASSERT_GT(t->values.size(), 0u);
    const std::vector<double> before = t->values;
    EXPECT_FALSE(t->isDirty());
    auto *s = item<ZatTrelkSlider>(ZAT_ROLE_VALUE, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_DOUBLE_EQ(s->minimum(), c->getDouble(1));
    EXPECT_DOUBLE_EQ(s->maximum(), c->getDouble(2));
    const double model = c->getDouble(0);
    // The target lies halfway from the model value to the maximum: a model of 0.4 and a maximum of
    // 1.0 give 0.7. The ASSERT stops the test when the model already sits at the maximum and
    // nothing would move.
    const double v = model + (c->getDouble(2) - model) / 2;
    ASSERT_NE(v, model);
    s->setSliderValue(v);
    EXPECT_DOUBLE_EQ(c->getDouble(0), v);
    t = dialog->graphPane()->token();
    EXPECT_NE(t->values, before);
    EXPECT_TRUE(t->isDirty());
    // The test owns what GetULData returns. Until Apply it must still hold the old value, though
    // the shown data already has v.
    std::unique_ptr<datContainer> fromModel(idcSpillEquation_.GetULData("Cinder Falls Dam", spec_names[0].c_str()));
    EXPECT_NE(fromModel->getDouble(0), v);
    dialog->button(ZAT_APPLY)->click();
    fromModel.reset(idcSpillEquation_.GetULData("Cinder Falls Dam", spec_names[0].c_str()));
    EXPECT_NEAR(fromModel->getDouble(0), v, 1e-5);
    EXPECT_FALSE(dialog->graphPane()->token()->isDirty());
    shoot(dialog, "equation_spill_10pt");
}

TEST_F(EquationEditorTest, ResetRestoresTheModelValues)
{
    id_ = 4300;
    open(4300, "Lowgate Dam");
    const double model = shownData()->getDouble(0);
    auto *s = item<ZatTrelkSlider>(ZAT_ROLE_VALUE, 0);
    // The target is the maximum unless the model already sits there, then the minimum, so the
    // slider always moves away from the model value.
    const double target = model == shownData()->getDouble(2) ? shownData()->getDouble(1) : shownData()->getDouble(2);
    s->setSliderValue(target);
    EXPECT_DOUBLE_EQ(shownData()->getDouble(0), target);
    EXPECT_TRUE(dialog->graphPane()->token()->isDirty());
    dialog->button(ZAT_RESET)->click();
    EXPECT_DOUBLE_EQ(shownData()->getDouble(0), model);
    EXPECT_DOUBLE_EQ(s->value(), model);
    EXPECT_FALSE(dialog->graphPane()->token()->isDirty());
}

TEST_F(EquationEditorTest, ChangingTheFormLoadsItsDefaults)
{
    id_ = 4300;
    open(4300, "Cinder Falls Dam");
    idcEquationBase *ctl = findEquationControl(4300);
    // getInt(0) holds the form's id, the same kind of value stored in eqTypes.
    const int current = shownData()->getInt(0);
    // Another form: its defaults, marked modified, rows beyond its count hidden.
    int other = -1;
    // The loop stops at the first form other than the current one. Its index in eqTypes is also
    // its entry in box 2.
    for (size_t i = 0; i < ctl->eqTypes.size(); ++i)
        if (ctl->eqTypes[i] != current) {
            other = int(i);
            break;
        }
    ASSERT_GE(other, 0);
    const equation *d = find_default_eq(ctl->eqTypes[size_t(other)]);
    dialog->comboBox(2)->userSelect(other);
    datContainer *c = shownData();
    EXPECT_EQ(c->getInt(0), d->id);
    EXPECT_TRUE(c->modified);
    for (int k = 0; k < d->num_shown; ++k) {
        SCOPED_TRACE(k);
        // Each parameter takes three doubles: value at 3k, and, as the slider bounds check shows
        // for k 0, minimum at 3k+1 and maximum at 3k+2. Parameter 2's value is therefore at 6.
        EXPECT_NEAR(c->getDouble(3 * k), d->param[k].value, 1e-6);
        auto *s = item<ZatTrelkSlider>(ZAT_ROLE_VALUE, k);
        EXPECT_TRUE(s->isVisible());
        EXPECT_NEAR(s->value(), d->param[k].value, 1e-6);
        EXPECT_EQ(item<zStaticText>(ZAT_ROLE_LABEL, k)->text(), d->param[k].name);
    }
    // Every row from num_shown up to rowCount must have its slider hidden.
    for (int k = d->num_shown; k < dialog->rowCount; ++k)
        EXPECT_FALSE(item<ZatTrelkSlider>(ZAT_ROLE_VALUE, k)->isVisible()) << k;
    EXPECT_EQ(dialog->graphPane()->token()->requestId, d->id);
    EXPECT_TRUE(dialog->graphPane()->token()->isDirty());
    // Back to the model's own form: the cached edits are dropped.
    int back = -1;
    // With no break, the last entry matching the current form is the one selected.
    for (size_t i = 0; i < ctl->eqTypes.size(); ++i)
        if (ctl->eqTypes[i] == current)
            back = int(i);
    dialog->comboBox(2)->userSelect(back);
    EXPECT_EQ(shownData()->getInt(0), current);
    EXPECT_FALSE(shownData()->modified);
}

TEST_F(EquationEditorTest, DividerUnderTheFormsEditorRow)
{
    id_ = 4352;
    open(4352, nullptr);
    const equation *d = find_default_eq(shownData()->getInt(0));
    // The divider follows the default equation's index, and only that row shows it. Setting -1
    // removes it from every row.
    EXPECT_EQ(dialog->dividerParam(), d->index);
    for (int r = 0; r < dialog->rowsLaidOut(); ++r)
        EXPECT_EQ(dialog->dividerShown(r), r == d->index) << r;
    dialog->setDividerParam(-1);
    for (int r = 0; r < dialog->rowsLaidOut(); ++r)
        EXPECT_FALSE(dialog->dividerShown(r));
}

TEST_F(EquationEditorTest, BothLayoutSizesAndTheBuilder)
{
    id_ = 4301;
    // The same editor opens in the small and then the large layout. OK closes each one in turn.
    open(4301, "Thistle Dam", 0);
    shoot(dialog, "equation_tdg_day_8pt");
    dialog->button(ZAT_OK)->click();
    kitProcessEvents();
    dialog = nullptr;
    open(4301, "Thistle Dam", 1);
    shoot(dialog, "equation_tdg_day_10pt");
    // The delay editor draws its curve as steps.
    dialog->button(ZAT_OK)->click();
    kitProcessEvents();
    dialog = nullptr;
    id_ = 4304;
    open(4304, nullptr);
    EXPECT_EQ(dialog->graphPane()->drawMethod(-1), 2);
    // This call does not store its result in dialog. dialog still points at the 4304 editor, which
    // TearDown cancels.
    EXPECT_EQ(zasOpenEquationDialog(nullptr, 4999, nullptr, 1), nullptr);
}

} // namespace
