// The list window: pages of ten rows behind letter tabs, the shrink of a
// short table, an empty table, "G" marks spreading an edit over rows of
// every page, sliders refilled with the model value clamped after a page
// turn, a "Slider Value" box across a page turn, and on the sample river an edit applied to the dams' spill cap,
// Reset and Cancel leaving the records alone and Apply shut off during a
// run.
#include "dialogs/list_dialog.h"

#include "app/idc_list.h"
#include "app/ut_utilities.h"
#include "dialogs/sample_river.h"
#include "dialogs/shots.h"
#include "dialogs/value_slider.h"
#include "engine/records.h"

#include <gtest/gtest.h>

namespace {

// A list control over a table of its own: cell (r, c) = 10 r + c, range 0 to 100.
struct TableControl : sample::OwnTableControl {
    TableControl(int r, int c) : OwnTableControl(9999, r, c, cells(r, c), "row ", "col ", 100) {}
    static std::vector<double> cells(int r, int c)
    {
        std::vector<double> m;
        for (int i = 0; i < r * c; ++i) m.push_back(10.0 * (i / c) + i % c);
        return m;
    }
};

class ListDialogTest : public sample::Test {
protected:
    ZatListDialogMedBase *open(idcListBase *control, const char *caption, int layout = 823)
    {
        w = new ZatListDialogBase(appWin, zResId(layout));
        med = new ZatListDialogMedBase(control, w, caption);
        kitProcessEvents();
        return med;
    }
    void close()
    {
        if (w)
            w->button(ZAT_CANCEL)->click();
        kitProcessEvents();
        w = nullptr;
    }
    ZatTrelkSlider *slider(int id) { return sample::item<ZatTrelkSlider>(w, ZAT_ROLE_VALUE, id); }
    ZatCheckBoxGroup *group(int id) { return sample::item<ZatCheckBoxGroup>(w, ZAT_ROLE_GROUP, id); }
    ZatListDialogBase *w = nullptr;
    ZatListDialogMedBase *med = nullptr;
};

TEST_F(ListDialogTest, PagesTabsAndTheShrinkOfShortTables)
{
    struct Case {
        int rows;
        unsigned pages, perPage;
        bool tabs;
        double height; // share of the layout's height
        int lastPageRows;
    } cases[] = {
        {0, 0, 0, false, 0.40, 0}, {1, 1, 1, false, 0.46, 1}, {3, 1, 3, false, 0.58, 3},
        {10, 1, 10, false, 1.0, 10}, {11, 2, 10, true, 1.0, 1}, {25, 3, 10, true, 1.0, 5},
    };
    for (const Case &c : cases) {
        TableControl t(c.rows, 1);
        open(&t, "paging");
        EXPECT_EQ(w->pages(), c.pages) << c.rows;
        EXPECT_EQ(w->rowsPerPage(), c.perPage) << c.rows;
        EXPECT_EQ(w->tabControl() != nullptr, c.tabs) << c.rows;
        EXPECT_EQ(w->getClientRect().height(), int(w->layoutHeight() * c.height)) << c.rows;
        // One row: no "G" boxes and no check-all box.
        EXPECT_EQ(sample::item<ZatCheckBoxGroup>(w, 0, ZAT_ID_CHECKALL) != nullptr, c.rows > 1) << c.rows;
        if (c.tabs) {
            EXPECT_EQ(w->tabControl()->count(), int(c.pages));
            w->tabControl()->userSelect(int(c.pages) - 1);
        }
        EXPECT_EQ(sample::shownCount(w, ZAT_ROLE_VALUE), c.lastPageRows) << c.rows;
        EXPECT_EQ(sample::shownCount(w, ZAT_ROLE_LABEL), c.lastPageRows) << c.rows;
        if (c.rows == 11) {
            EXPECT_EQ(sample::item<zStaticText>(w, ZAT_ROLE_LABEL, 0)->text(), "row 10");
            kitGrab(w, shotPath("list-paged-B").c_str());
        }
        if (c.rows == 0)
            kitGrab(w, shotPath("list-empty").c_str());
        close();
    }
}

TEST_F(ListDialogTest, MarkedRowsTakeTheEditOnEveryPage)
{
    TableControl t(25, 2);
    open(&t, "groups");
    group(2)->box(0)->click();      // row 2
    w->tabControl()->userSelect(1);
    group(2)->box(0)->click();      // row 12
    w->tabControl()->userSelect(0);
    EXPECT_EQ(w->isBoxChecked(2), 1);
    EXPECT_EQ(w->isBoxChecked(12), 1);
    EXPECT_EQ(w->isBoxChecked(3), 0);
    EXPECT_EQ(w->isBoxChecked(25), -1);
    slider(2 * 2 + 1)->setSliderValue(77.0); // row 2, column 1
    datContainer *c = t.GetData();
    EXPECT_DOUBLE_EQ(c->getDouble(2 * 2 + 1), 77.0);
    EXPECT_DOUBLE_EQ(c->getDouble(12 * 2 + 1), 77.0);
    EXPECT_DOUBLE_EQ(c->getDouble(12 * 2 + 0), 120.0); // other column untouched
    EXPECT_TRUE(w->dirtyShown());
    // An unmarked row changes only its own cell.
    slider(3 * 2)->setSliderValue(5.0);
    EXPECT_DOUBLE_EQ(c->getDouble(3 * 2), 5.0);
    EXPECT_DOUBLE_EQ(c->getDouble(2 * 2), 20.0);
    // Check-all marks every row, other pages included, and ticks this page.
    sample::item<ZatCheckBoxGroup>(w, 0, ZAT_ID_CHECKALL)->box(0)->click();
    for (unsigned r = 0; r < 25; ++r) EXPECT_EQ(w->isBoxChecked(r), 1) << r;
    EXPECT_EQ(group(7)->checkItem(0), 1);
    close();
}

TEST_F(ListDialogTest, AfterAPageTurnSlidersShowTheModelValueClamped)
{
    TableControl t(12, 1);
    t.model[0] = 55;   // page A, row 0
    t.model[10] = 500; // page B, row 10: above the range
    t.model[11] = -4;  // below it
    open(&t, "clamp");
    EXPECT_DOUBLE_EQ(slider(0)->value(), 55);
    w->tabControl()->userSelect(1);
    EXPECT_DOUBLE_EQ(slider(0)->value(), 100);
    EXPECT_DOUBLE_EQ(slider(1)->value(), 0);
    EXPECT_EQ(sample::item<zStaticText>(w, ZAT_ROLE_LABEL, 1)->text(), "row 11");
    close();
}

// A "Slider Value" box left open while the page turns acts on the cell it
// was opened for: what it holds is set there (nothing when untouched) and
// the box closes, so the window's OK after the turn leaves the new page's
// cell alone; refused, the page stays with the box and what was typed, and
// Cancel then drops it.
TEST_F(ListDialogTest, ASliderValueBoxActsOnTheCellItWasOpenedForAcrossAPageTurn)
{
    struct Case {
        const char *typed; // null: the box left as it opened
        bool refused;
        double row0; // row 0's value in the model at the end
    } cases[] = {
        {"42", false, 42},
        {nullptr, false, 0},
        {"250", true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed ? c.typed : "untouched");
        TableControl t(12, 1); // row 0 holds 0, row 10 (page B's first) 100
        open(&t, "box across pages");
        slider(0)->openValueDialog();
        ASSERT_NE(slider(0)->valueDialog(), nullptr);
        if (c.typed)
            slider(0)->valueDialog()->edit()->userType(c.typed);
        sample::asked().clear();
        w->tabControl()->userSelect(1);
        kitProcessEvents();
        if (c.refused) {
            ASSERT_EQ(sample::asked().size(), 1u);
            EXPECT_EQ(sample::asked()[0].text.rfind(std::string(c.typed) + " is outside the range [", 0), 0u)
                << sample::asked()[0].text;
            EXPECT_EQ(w->tabControl()->current(), 0);
            EXPECT_EQ(w->currentPage(), 0u);
            EXPECT_EQ(sample::item<zStaticText>(w, ZAT_ROLE_LABEL, 0)->text(), "row 0");
            ASSERT_NE(slider(0)->valueDialog(), nullptr);
            EXPECT_EQ(slider(0)->valueDialog()->edit()->text(), c.typed);
            EXPECT_TRUE(kitGrab(w, shotPath("list-page-turn-refuses-slider-value").c_str()));
            EXPECT_TRUE(kitGrab(slider(0)->valueDialog(), shotPath("list-page-turn-refuses-slider-value-box").c_str()));
            close();
        } else {
            EXPECT_TRUE(sample::asked().empty());
            EXPECT_EQ(w->currentPage(), 1u);
            EXPECT_EQ(slider(0)->valueDialog(), nullptr);
            EXPECT_DOUBLE_EQ(slider(0)->value(), 100);
            w->button(ZAT_OK)->click();
            kitProcessEvents();
            w = nullptr;
        }
        EXPECT_DOUBLE_EQ(t.model[0], c.row0);
        EXPECT_DOUBLE_EQ(t.model[10], 100);
    }
}

TEST_F(ListDialogTest, SpillCapEditAppliedToTheDamRecord)
{
    river_segment *dam = getRiverSegmentHandle(dams[1]->seg_name.c_str(), DAM_SEG);
    ASSERT_NE(dam, nullptr);
    const float before = dam->dam->spill_cap;
    const int otherBefore = int(dams[0]->dam->spill_cap);
    open(&idcDamSpillCap_, "Spill Cap");
    EXPECT_EQ(sample::item<zStaticText>(w, ZAT_ROLE_LABEL, 1)->text(), dams[1]->seg_name);
    ZatTrelkSlider *s = slider(1);
    EXPECT_DOUBLE_EQ(s->value(), before);
    // A click left of the bar sets the minimum.
    zMouseClickEvt down(zPoint(0, 5), MK_LBUTTON, MK_LBUTTON);
    s->mouseButtonDown(&down);
    EXPECT_DOUBLE_EQ(s->value(), 0.0);
    EXPECT_TRUE(w->dirtyShown());
    EXPECT_FLOAT_EQ(dam->dam->spill_cap, before); // not yet applied
    w->button(ZAT_APPLY)->click();
    EXPECT_FLOAT_EQ(dam->dam->spill_cap, 0.0f);
    EXPECT_EQ(int(dams[0]->dam->spill_cap), otherBefore);
    EXPECT_FALSE(w->dirtyShown());
    EXPECT_EQ(GOutputsValid_[0].load(), 0);
    // Put the value back through the window and end with OK.
    s->setSliderValue(double(before));
    w->button(ZAT_OK)->click();
    kitProcessEvents();
    w = nullptr;
    EXPECT_FLOAT_EQ(dam->dam->spill_cap, before);
}

TEST_F(ListDialogTest, HelpOpensTheControlsPage)
{
    open(&idcDamSpillCap_, "Spill Cap");
    w->button(ZAT_HELP)->click();
    ASSERT_NE(appWin->help_, nullptr);
    EXPECT_EQ(appWin->help_->shownPage(), idcDamSpillCap_.helpPage);
    close();
}

TEST_F(ListDialogTest, ResetAndCancelLeaveTheRecordAlone)
{
    const float before = dams[0]->dam->spill_cap;
    for (int button : {ZAT_RESET, ZAT_CANCEL}) {
        open(&idcDamSpillCap_, "Spill Cap");
        slider(0)->setSliderValue(0.0);
        w->button(button)->click();
        kitProcessEvents();
        EXPECT_FLOAT_EQ(dams[0]->dam->spill_cap, before) << button;
        if (button == ZAT_RESET) {
            EXPECT_DOUBLE_EQ(slider(0)->value(), before);
            EXPECT_FALSE(w->dirtyShown());
            close();
        } else {
            w = nullptr;
        }
        EXPECT_EQ(idcDamSpillCap_.cacheCount(), 0);
    }
}

TEST_F(ListDialogTest, DuringARunApplyIsOffAndNothingIsWritten)
{
    const float before = dams[0]->dam->spill_cap;
    run_mode.running = 1;
    open(&idcDamSpillCap_, "Spill Cap");
    EXPECT_FALSE(w->button(ZAT_APPLY)->isEnabled());
    EXPECT_FALSE(w->button(ZAT_OK)->isEnabled());
    EXPECT_TRUE(w->button(ZAT_CANCEL)->isEnabled());
    slider(0)->setSliderValue(0.0);
    w->button(ZAT_APPLY)->click(); // disabled: no effect
    med->cbApply(1);               // and the control refuses the write
    EXPECT_FLOAT_EQ(dams[0]->dam->spill_cap, before);
    run_mode.running = 0;
    GERunStatusChanged_.notify();
    EXPECT_TRUE(w->button(ZAT_APPLY)->isEnabled());
    close();
    EXPECT_FLOAT_EQ(dams[0]->dam->spill_cap, before);
}

} // namespace

namespace {

// The main window closing with a list window open takes the window and
// its mediator along.
TEST_F(ListDialogTest, AParentClosingTakesTheWindowAlong)
{
    TableControl t(12, 2);
    auto *parent = new zPopupFrame(nullptr, new zFrameSizer(0, 0, 200, 100), FRAME_NORMAL, "parent");
    parent->show();
    auto *win = new ZatListDialogBase(parent, zResId(823));
    int done = 0;
    auto *m = new ZatListDialogMedBase(&t, win, "child");
    m->evDone.attach(new utMaplet1<ZatListDialogMedBase *>([](void *r, ZatListDialogMedBase *) { ++*static_cast<int *>(r); }, &done));
    sample::item<ZatTrelkSlider>(win, ZAT_ROLE_VALUE, 0)->setSliderValue(50.0);
    sample::item<ZatTrelkSlider>(win, ZAT_ROLE_VALUE, 0)->openValueDialog();
    kitProcessEvents();
    delete parent;
    kitProcessEvents();
    EXPECT_EQ(done, 1);
    EXPECT_EQ(t.cacheCount(), 0); // closed as by Cancel
}

} // namespace
