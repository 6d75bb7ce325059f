// The check-box window: the exclusive rule of a row over tables of one,
// two and three columns, ticks shown from one half up, pages of ten rows,
// and on the sample river the powerhouse priority applied to the dam
// records, Reset and Cancel leaving them alone, Apply shut off during a
// run and a purge showing the model's settings again.
#include "dialogs/checkbox_dialog.h"

#include "app/idc_list.h"
#include "dialogs/sample_river.h"
#include "dialogs/shots.h"
#include "app/ut_utilities.h"
#include "engine/records.h"

#include <gtest/gtest.h>

namespace {

// A list control over a table of its own, range 0 to 1.
struct BoxControl : sample::OwnTableControl {
    BoxControl(int r, int c, std::vector<double> m) : OwnTableControl(9998, r, c, std::move(m), "site ", "c", 1) {}
};

class CheckBoxDialogTest : public sample::Test {
protected:
    void open(idcListBase *control, const char *caption, int layout = 823)
    {
        w = new ZatCheckBoxDialogBase(appWin, zResId(layout));
        new ZatCheckBoxDialogMedBase(control, w, caption);
        kitProcessEvents();
    }
    void close(int button = ZAT_CANCEL)
    {
        w->button(button)->click();
        kitProcessEvents();
        w = nullptr;
    }
    ZatCheckBoxGroup *row(int i) { return sample::item<ZatCheckBoxGroup>(w, ZAT_ROLE_BOXROW, i); }
    ZatCheckBoxDialogBase *w = nullptr;
};

TEST_F(CheckBoxDialogTest, BoxesOfARowAreExclusiveAndOneStaysTicked)
{
    struct Case {
        const char *what;
        int cols;
        std::vector<double> row;
        int box;
        std::vector<double> after;
    } cases[] = {
        {"tick house 2", 2, {1, 0}, 1, {0, 1}},
        {"untick the ticked one", 2, {1, 0}, 0, {0, 1}},
        {"untick in the last column", 3, {0, 0, 1}, 2, {1, 0, 0}},
        {"untick with another ticked", 3, {1, 0, 1}, 2, {1, 0, 0}},
        {"one column ends unticked", 1, {1}, 0, {0}},
        {"one column ticks", 1, {0}, 0, {1}},
    };
    for (const Case &c : cases) {
        BoxControl t(2, c.cols, {});
        for (int k = 0; k < c.cols; ++k) t.model[size_t(c.cols + k)] = c.row[size_t(k)]; // row 1
        open(&t, "rule");
        row(1)->box(c.box)->click();
        datContainer *d = t.GetData();
        for (int k = 0; k < c.cols; ++k) {
            EXPECT_DOUBLE_EQ(d->getDouble(c.cols + k), c.after[size_t(k)]) << c.what << " column " << k;
            EXPECT_EQ(row(1)->checkItem(k), int(c.after[size_t(k)])) << c.what << " shown, column " << k;
        }
        EXPECT_TRUE(w->dirtyShown());
        close();
    }
}

TEST_F(CheckBoxDialogTest, TicksShowFromOneHalfUpAndPagesHoldTenRows)
{
    BoxControl t(11, 2, {0.6, 0.4, 0.5, 0.49});
    open(&t, "pages");
    EXPECT_EQ(row(0)->checkItem(0), 1);
    EXPECT_EQ(row(0)->checkItem(1), 0);
    EXPECT_EQ(row(1)->checkItem(0), 1);
    EXPECT_EQ(row(1)->checkItem(1), 0);
    ASSERT_NE(w->tabControl(), nullptr);
    EXPECT_EQ(w->tabControl()->count(), 2);
    w->tabControl()->userSelect(1);
    EXPECT_EQ(sample::shownCount(w, ZAT_ROLE_BOXROW), 1);
    EXPECT_EQ(sample::shownCount(w, ZAT_ROLE_LABEL), 1);
    // A tick on page B reaches row 10.
    row(0)->box(1)->click();
    EXPECT_DOUBLE_EQ(t.GetData()->getDouble(10 * 2 + 1), 1.0);
    close();
}

TEST_F(CheckBoxDialogTest, PowerhousePriorityReachesTheDamRecord)
{
    idcPhousePriority_.Setup();
    ASSERT_FALSE(idcPhousePriority_.rowLabels.empty());
    river_segment *dam = getRiverSegmentHandle(idcPhousePriority_.rowLabels[0].c_str(), DAM_SEG);
    ASSERT_NE(dam, nullptr);
    const int house1 = dam->dam->powerhouse_priority;
    const int house2 = dam->dam->additional_powerhouse->dam->powerhouse_priority;
    // Reset and Cancel drop the tick.
    for (int button : {ZAT_RESET, ZAT_CANCEL}) {
        open(&idcPhousePriority_, "Powerhouse Priority");
        row(0)->box(house2 == 0 ? 0 : 1)->click();
        w->button(button)->click();
        kitProcessEvents();
        EXPECT_EQ(dam->dam->powerhouse_priority, house1);
        EXPECT_EQ(dam->dam->additional_powerhouse->dam->powerhouse_priority, house2);
        if (button == ZAT_RESET)
            close();
        w = nullptr;
    }
    // Apply gives priority to the ticked house only.
    open(&idcPhousePriority_, "Powerhouse Priority");
    kitGrab(w, shotPath("checkbox-priority").c_str());
    const int tick = house2 == 0 ? 0 : 1; // the house without priority now
    row(0)->box(tick)->click();
    w->button(ZAT_APPLY)->click();
    EXPECT_EQ(dam->dam->powerhouse_priority, tick == 0 ? 0 : 1);
    EXPECT_EQ(dam->dam->additional_powerhouse->dam->powerhouse_priority, tick == 1 ? 0 : 1);
    EXPECT_FALSE(w->dirtyShown());
    close(ZAT_CANCEL);
    // Restore through the window with OK.
    open(&idcPhousePriority_, "Powerhouse Priority");
    row(0)->box(1 - tick)->click();
    close(ZAT_OK);
    EXPECT_EQ(dam->dam->powerhouse_priority, house1);
    EXPECT_EQ(dam->dam->additional_powerhouse->dam->powerhouse_priority, house2);
}

TEST_F(CheckBoxDialogTest, DuringARunNothingIsWrittenAndAPurgeShowsTheModel)
{
    idcPhousePriority_.Setup();
    river_segment *dam = getRiverSegmentHandle(idcPhousePriority_.rowLabels[0].c_str(), DAM_SEG);
    const int house1 = dam->dam->powerhouse_priority;
    run_mode.running = 1;
    open(&idcPhousePriority_, "Powerhouse Priority");
    EXPECT_FALSE(w->button(ZAT_APPLY)->isEnabled());
    EXPECT_FALSE(w->button(ZAT_OK)->isEnabled());
    row(0)->box(0)->click();
    row(0)->box(1)->click();
    w->button(ZAT_APPLY)->click();
    EXPECT_EQ(dam->dam->powerhouse_priority, house1);
    run_mode.running = 0;
    // A data file read: the cache goes and the page shows the records.
    GEPurgeAllIDCs_.notify();
    EXPECT_EQ(row(0)->checkItem(0), house1 == 0 ? 1 : 0);
    EXPECT_FALSE(w->dirtyShown());
    close();
}

} // namespace
