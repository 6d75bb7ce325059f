// The code-built parameter dialog and its mediator base: the check
// matrix, the rows each row kind builds, combo boxes, Cancel and close
// announced once, the apply buttons following the run state, and the
// mediator's busy flag around Apply and Cancel.
#include "dialogs/dialog_base.h"

#include "app/data_control.h"
#include "dialogs/edit_line.h"
#include "dialogs/value_slider.h"
#include "kit/app.h"
#include "engine/run_state.h"
#include "dialogs/shots.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// A data control with one container of four doubles.
struct FakeControl : interfaceDataControl {
    // Counts of ApplyData and ClearCache calls, which the tests read to see how often the mediator
    // writes data and drops the cache.
    int applies = 0, clears = 0;
    datContainer *NewData() override { return new datContainer(4, 1, 0); }
    // Reports success without writing anything into the container.
    int FillData(datContainer *) override { return 1; }
    // Counts the call, then forwards to the base, so the base's own apply still runs.
    void ApplyData(datContainer *c) override
    {
        ++applies;
        interfaceDataControl::ApplyData(c);
    }
    // Counts the call, then forwards to the base, so the cache is really dropped.
    void ClearCache() override
    {
        ++clears;
        interfaceDataControl::ClearCache();
    }
    // Builds a key container with "all" as its string and one string component, then returns the
    // container lookupOrFill gives for that key. The tests write into it so that Apply has cached
    // data to send.
    datContainer *get()
    {
        datContainer *k = NewData();
        k->setString(0, "all");
        k->nStrComp(1);
        return lookupOrFill(k);
    }
};

// Test mediator that records list refreshes, edit-slider values keyed by control id, and its own
// destruction.
struct Med : ZatDialogMedBase {
    int updates = 0;
    // Points at the fixture's counter, so the destruction stays visible after the mediator has
    // been deleted.
    int *done;
    std::map<int, double> edits;
    Med(FakeControl *c, ZatDialogBase *w, int *d) : ZatDialogMedBase(c, w), done(d) {}
    ~Med() override { ++*done; }
    void listUpdate() override { ++updates; }
    void cbEditSliderDoubleModified(const double v, const int id) override { edits[id] = v; }
    // Writes the protected busy_ flag directly, to stand for a mediator in the middle of work.
    void setBusy(int b) { busy_ = b; }
};

class DialogBaseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kitInit(); }
    void TearDown() override
    {
        // Clears the run flag and the cache after each test, so a run state or cached container
        // set by one test is never seen by the next.
        run_mode.running = 0;
        control.ClearCache();
        kitProcessEvents();
    }
    // The window and its mediator drawn in the calling order of the
    // time-of-day mediator.
    ZatDialogBase *open(int rows, std::vector<const char *> boxes, int kind)
    {
        auto *w = new ZatDialogBase(nullptr, zResId(821));
        w->caption("test rows");
        med = new Med(&control, w, &done);
        med->RegisterEvents();
        // Rows and box names are set before drawDialog(30). The 30 is the per-row height that the
        // height check in EachRowKindBuildsItsValueControl multiplies by four.
        w->rowCount = rows;
        for (const char *b : boxes) w->addBoxName(b);
        w->drawDialog(30);
        w->drawStandardLayout(kind);
        w->addComboBox(0);
        w->addComboBox(1);
        kitProcessEvents();
        return w;
    }
    int count(ZatDialogBase *w, int role)
    {
        int n = 0;
        // The iterator is owned by the unique_ptr and freed when count returns.
        std::unique_ptr<ZatItemIterator> it(w->getItemIterator());
        while (ZatItem *i = it->next()) n += i->role == role;
        return n;
    }
    FakeControl control;
    Med *med = nullptr;
    int done = 0;
};

TEST_F(DialogBaseTest, CheckMatrixAddressesOneCellFromBothArgumentOrders)
{
    ZatDialogBase *w = open(4, {}, ZAT_ROW_SLIDER);
    EXPECT_EQ(w->isBoxChecked(0, 0), -1); // no box names: no cells
    w->addBoxName("T");
    w->addBoxName("D");
    // Sets the cell at row 3, column 1. isBoxChecked takes the row first and the column second, so
    // a row past the last of four rows gives -1.
    w->setCheckBox(1, 1, 3);
    EXPECT_EQ(w->isBoxChecked(3, 1), 1);
    EXPECT_EQ(w->isBoxChecked(3, 0), 0);
    EXPECT_EQ(w->isBoxChecked(4, 1), -1);
    w->setCheckBox(2, 1, 0); // outside: nothing
    w->addBoxName("S");      // clears every cell
    EXPECT_EQ(w->isBoxChecked(3, 1), 0);
    EXPECT_EQ(w->isBoxChecked(3, 2), 0);
    // Closes the window and ends the mediator before the test returns.
    w->cbCancel(nullptr);
}

TEST_F(DialogBaseTest, EachRowKindBuildsItsValueControl)
{
    struct Case {
        int kind, labels, values, groups;
    } cases[] = {{ZAT_ROW_SLIDER, 4, 4, 4}, {ZAT_ROW_EDITDOUBLE, 0, 4, 4}, {ZAT_ROW_EDITLONG, 0, 4, 4}, {1, 0, 0, 4}};
    for (const Case &c : cases) {
        ZatDialogBase *w = open(4, {"T", "D", "S"}, c.kind);
        EXPECT_EQ(count(w, ZAT_ROLE_LABEL), c.labels) << c.kind;
        EXPECT_EQ(count(w, ZAT_ROLE_VALUE), c.values) << c.kind;
        EXPECT_EQ(count(w, ZAT_ROLE_GROUP), c.groups) << c.kind;
        // Height: 30 per row, the top area and 110 for bands and buttons.
        EXPECT_EQ(w->getClientRect().height(), 30 * 4 + 30 + 100);
        w->cbCancel(nullptr);
        kitProcessEvents();
    }
}

TEST_F(DialogBaseTest, CheckAllTicksEveryRowAndDeltaReachesTheEditSliders)
{
    ZatDialogBase *w = open(3, {"T", "D"}, ZAT_ROW_EDITDOUBLE);
    std::unique_ptr<ZatItemIterator> it(w->getItemIterator());
    ZatCheckBoxGroup *all = nullptr;
    std::vector<ZatEditSliderDouble *> sliders;
    while (ZatItem *i = it->next()) {
        // The check-all group is the role-0 item with id ZAT_ID_CHECKALL. Value-role items are
        // edit sliders, since the rows here are ZAT_ROW_EDITDOUBLE.
        if (i->id == ZAT_ID_CHECKALL && i->role == 0) all = static_cast<ZatCheckBoxGroup *>(i->control);
        if (i->role == ZAT_ROLE_VALUE) sliders.push_back(static_cast<ZatEditSliderDouble *>(i->control));
    }
    ASSERT_NE(all, nullptr);
    // Ticking column 1 of check-all ticks column 1 in all three rows and leaves column 0 clear.
    all->box(1)->click();
    for (unsigned r = 0; r < 3; ++r) {
        EXPECT_EQ(w->isBoxChecked(r, 1), 1);
        EXPECT_EQ(w->isBoxChecked(r, 0), 0);
    }
    // The first box of the delta group puts every row's slider into delta mode.
    w->deltaGroup()->box(0)->click();
    for (auto *s : sliders) EXPECT_EQ(s->deltaMode(), 1);
    // The value typed into the second slider reaches the mediator under id 1.
    sliders[1]->editField()->userType("1.5");
    EXPECT_DOUBLE_EQ(med->edits[1], 1.5);
    w->cbCancel(nullptr);
}

TEST_F(DialogBaseTest, ComboBoxSelectionStaysWithinItsEntries)
{
    ZatDialogBase *w = open(4, {}, ZAT_ROW_SLIDER);
    for (const char *t : {"a", "b", "c"}) w->addComboBoxText(t, 0);
    EXPECT_EQ(w->selectComboBox(1, 0), 1);
    // An index past the three entries returns 0. Afterwards the text is still "b".
    EXPECT_EQ(w->selectComboBox(5, 0), 0);
    EXPECT_EQ(w->selectComboBox(-1, 0), 1);
    EXPECT_EQ(w->getComboBoxText(0), "b");
    EXPECT_EQ(w->selectComboBox(0, 1), 0); // empty box
    w->showComboBox(0, 2);                 // not bound: nothing
    int before = med->updates;
    // One user selection leads to exactly one listUpdate.
    w->comboBox(0)->userSelect(2);
    EXPECT_EQ(med->updates, before + 1);
    w->cbCancel(nullptr);
}

TEST_F(DialogBaseTest, CancelThenCloseAnnouncesCancelOnce)
{
    ZatDialogBase *w = open(4, {}, ZAT_ROW_SLIDER);
    // Cancel ends the mediator and clears the cache once. The kill that follows must not repeat
    // either.
    w->button(ZAT_CANCEL)->click();
    EXPECT_EQ(done, 1);
    EXPECT_EQ(control.clears, 1);
    w->kill();
    kitProcessEvents();
    EXPECT_EQ(done, 1);
    EXPECT_EQ(control.clears, 1);
}

TEST_F(DialogBaseTest, CloseFromTheWindowManagerEndsTheMediator)
{
    ZatDialogBase *w = open(4, {}, ZAT_ROW_SLIDER);
    // kill returns 1 and ends the mediator. Deleting the window afterwards must not end it a
    // second time.
    EXPECT_EQ(w->kill(), 1);
    EXPECT_EQ(done, 1);
    delete w; // no second announcement
    EXPECT_EQ(done, 1);
}

TEST_F(DialogBaseTest, ApplyButtonsFollowTheRunState)
{
    // Running is set before the window opens, so OK, Apply and Apply All are drawn disabled.
    // Cancel, Reset and Help stay enabled.
    run_mode.running = 1;
    ZatDialogBase *w = open(4, {}, ZAT_ROW_SLIDER);
    auto enabled = [&](int id) { return w->button(id)->isEnabled(); };
    EXPECT_FALSE(enabled(ZAT_OK));
    EXPECT_FALSE(enabled(ZAT_APPLY));
    EXPECT_FALSE(enabled(ZAT_APPLYALL));
    EXPECT_TRUE(enabled(ZAT_CANCEL));
    EXPECT_TRUE(enabled(ZAT_RESET));
    EXPECT_TRUE(enabled(ZAT_HELP));
    run_mode.running = 0;
    // The window learns that the run has ended through GERunStatusChanged_.
    GERunStatusChanged_.notify();
    EXPECT_TRUE(enabled(ZAT_OK));
    EXPECT_TRUE(enabled(ZAT_APPLY));
    EXPECT_TRUE(enabled(ZAT_APPLYALL));
    std::string png = shotPath("dialog-base-rows");
    EXPECT_TRUE(kitGrab(w, png.c_str()));
    w->cbCancel(nullptr);
}

TEST_F(DialogBaseTest, BusyMediatorIgnoresApplyButStillEndsOnCancel)
{
    ZatDialogBase *w = open(4, {}, ZAT_ROW_SLIDER);
    // Puts an edited container into the cache, so Apply would have data to send.
    control.get()->setDouble(0, 0.5);
    med->setBusy(1);
    w->button(ZAT_APPLY)->click();
    EXPECT_EQ(control.applies, 0);
    w->button(ZAT_CANCEL)->click();
    EXPECT_EQ(done, 1);
    // While the mediator is busy, Cancel still ends it but leaves the cache holding its one entry.
    EXPECT_EQ(control.clears, 0); // busy: the cache stays
    EXPECT_EQ(control.cacheCount(), 1);
}

TEST_F(DialogBaseTest, ApplyWritesTheCacheAndRefreshesOkAppliesAndEnds)
{
    ZatDialogBase *w = open(4, {}, ZAT_ROW_SLIDER);
    control.get()->setDouble(0, 0.5);
    int before = med->updates;
    // Apply sends the data once and refreshes the list. OK then applies a second time and ends the
    // mediator.
    w->button(ZAT_APPLY)->click();
    EXPECT_EQ(control.applies, 1);
    EXPECT_EQ(med->updates, before + 1);
    w->button(ZAT_OK)->click();
    EXPECT_EQ(control.applies, 2);
    EXPECT_EQ(done, 1);
}

} // namespace
