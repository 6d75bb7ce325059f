// The output-settings windows on the sample river: the "all" row and
// column acting on many boxes, the one flow indicator among the dams, rows
// on other pages changed too, and the ticks applied to the sites' output
// flags and the run's flow indicator.
#include "tools/output_settings_mediators.h"

#include "app/idc_list.h"
#include "app/ut_utilities.h"
#include "dialogs/sample_river.h"
#include "dialogs/shots.h"
#include "engine/records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "kit/app.h"
#include "kit/dialog_geometry.h"
#include "tools/parameter_windows.h"
// Qt's headers last: their keywords are macros.
#include <QTest>
#include <QWidget>

namespace {

enum Kind { Dams, Reaches, Headwaters };

class OutputSettingsTest : public sample::Test {
protected:
    idcListBase *control(Kind k)
    {
        return k == Dams ? static_cast<idcListBase *>(&idcDamOutputSetting_)
               : k == Reaches ? static_cast<idcListBase *>(&idcReachOutputSetting_)
                              : static_cast<idcListBase *>(&idcHeadwOutputSetting_);
    }
    void open(Kind k, int layout = 823)
    {
        kind = k;
        w = new ZatCheckBoxDialogBase(appWin, zResId(layout));
        const char *captions[] = {"Output Settings for Dams", "Output Settings for Reaches", "Output Settings for Headwaters"};
        if (k == Dams) new ZasDamOutputCBDMedBase(control(k), w, captions[k]);
        else if (k == Reaches) new ZasReachOutputCBDMedBase(control(k), w, captions[k]);
        else new ZasHeadwOutputCBDMedBase(control(k), w, captions[k]);
        kitProcessEvents();
    }
    void close(int button = ZAT_CANCEL)
    {
        w->button(button)->click();
        kitProcessEvents();
        w = nullptr;
    }
    // Every cell set to v, shown.
    void fill(double v)
    {
        datContainer *c = control(kind)->GetData();
        for (int i = 0; i < c->lengthDoubleVec(); ++i) c->setDouble(i, v);
        control(kind)->evCacheChanged.notify();
    }
    void click(int row, int col)
    {
        if (w->tabControl())
            w->tabControl()->userSelect(row / 10);
        sample::item<ZatCheckBoxGroup>(w, ZAT_ROLE_BOXROW, row % 10)->box(col)->click();
    }
    double cell(int row, int col)
    {
        return control(kind)->GetData()->getDouble(row * int(control(kind)->columnLabels.size()) + col);
    }
    int rows() { return int(control(kind)->rowLabels.size()); }
    Kind kind = Dams;
    ZatCheckBoxDialogBase *w = nullptr;
};

TEST_F(OutputSettingsTest, OnlyOneDamKeepsTheFlowIndicator)
{
    open(Dams);
    fill(1.0);
    click(3, 8); // an untick changes nothing else
    for (int r = 0; r < rows(); ++r) EXPECT_DOUBLE_EQ(cell(r, 8), r == 3 ? 0.0 : 1.0) << r;
    click(3, 8); // a tick clears it everywhere else, the "all" row included
    for (int r = 0; r < rows(); ++r) EXPECT_DOUBLE_EQ(cell(r, 8), r == 3 ? 1.0 : 0.0) << r;
    click(3, 8); // untick: no dam keeps it
    for (int r = 0; r < rows(); ++r) EXPECT_DOUBLE_EQ(cell(r, 8), 0.0) << r;
    close();
}

TEST_F(OutputSettingsTest, AllRowAndColumnOfTheDams)
{
    open(Dams);
    fill(0.0);
    click(0, 7); // "all" of the "all" row: seven choices of every dam
    for (int r = 1; r < rows(); ++r)
        for (int k = 0; k < 9; ++k) EXPECT_DOUBLE_EQ(cell(r, k), k < 7 ? 1.0 : 0.0) << r << "," << k;
    EXPECT_DOUBLE_EQ(cell(0, 7), 1.0); // the box itself
    fill(0.0);
    click(0, 6); // "Spill" of the "all" row
    for (int r = 1; r < rows(); ++r) EXPECT_DOUBLE_EQ(cell(r, 6), 1.0);
    EXPECT_DOUBLE_EQ(cell(1, 5), 0.0);
    click(2, 7); // "all" of one dam: its seven choices only
    for (int k = 0; k < 7; ++k) EXPECT_DOUBLE_EQ(cell(2, k), 1.0);
    EXPECT_DOUBLE_EQ(cell(3, 0), 0.0);
    EXPECT_DOUBLE_EQ(cell(2, 8), 0.0);
    close();
}

TEST_F(OutputSettingsTest, ReachesOnEveryPageAndHeadwatersFollowTheAllRow)
{
    open(Reaches);
    ASSERT_GT(rows(), 10); // "all" and ten reaches: two pages
    fill(0.0);
    click(0, 5); // "Loss" of the "all" row reaches page B too
    for (int r = 1; r < rows(); ++r) EXPECT_DOUBLE_EQ(cell(r, 5), 1.0) << r;
    click(10, 7); // "all" of the reach on page B
    for (int k = 0; k < 7; ++k) EXPECT_DOUBLE_EQ(cell(10, k), 1.0);
    EXPECT_EQ(sample::item<ZatCheckBoxGroup>(w, ZAT_ROLE_BOXROW, 0)->checkItem(3), 1);
    close();
    open(Headwaters);
    fill(1.0);
    click(0, 1); // untick "WTemp" of the "all" row
    for (int r = 1; r < rows(); ++r) {
        EXPECT_DOUBLE_EQ(cell(r, 1), 0.0);
        EXPECT_DOUBLE_EQ(cell(r, 0), 1.0);
    }
    click(1, 0); // a headwater's own box changes nothing else
    EXPECT_DOUBLE_EQ(cell(2, 0), 1.0);
    close();
}

TEST_F(OutputSettingsTest, ApplyingSetsTheFlagsAndTheFlowIndicator)
{
    river_segment *before = current->flow_indicator_segment;
    const int flags1 = dams[1]->output_settings;
    open(Dams);
    click(2, 8);
    if (cell(2, 8) == 0.0) click(2, 8); // it was the indicator already
    w->button(ZAT_APPLY)->click();
    EXPECT_EQ(current->flow_indicator_segment, dams[1]); // row 2 is the second dam
    click(0, 8); // ticking it in the "all" row unticks every dam
    click(0, 8);
    w->button(ZAT_APPLY)->click();
    EXPECT_EQ(current->flow_indicator_segment, nullptr);
    EXPECT_EQ(dams[1]->output_settings, flags1);
    close();
    current->flow_indicator_segment = before;
    GEPurgeAllIDCs_.notify();
    // Cancel leaves the flags as they were.
    open(Dams);
    click(0, 7);
    click(0, 7);
    close(ZAT_CANCEL);
    EXPECT_EQ(dams[1]->output_settings, flags1);
}

// Run > Output Settings as a user works it: the three windows the menu
// opens, a box of each clicked with the mouse, then OK (dams), Apply and
// Cancel (reaches) or Cancel (headwaters) pressed: OK and Apply set the
// box clicked in the run's output settings, Cancel drops it.
TEST_F(OutputSettingsTest, FromTheMenuOkAndApplyTakeTheBoxClickedAndCancelDropsIt)
{
    registerParameterWindows();
    const std::vector<zWindow *> before = kitShownWindows();
    appWin->sendCommand(535);
    kitProcessEvents();
    std::map<std::string, ZatCheckBoxDialogBase *> windows;
    for (zWindow *w : kitShownWindows())
        if (std::find(before.begin(), before.end(), w) == before.end())
            if (auto *c = dynamic_cast<ZatCheckBoxDialogBase *>(w))
                windows[c->caption()] = c;
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_TRUE(kitGrab(windows["Output Settings for Dams"], shotPath("output-settings-dams-from-the-menu").c_str()));
    const struct Case {
        const char *caption;
        Kind kind;
        int row, column;
        std::vector<int> buttons;
        bool kept;
    } cases[] = {
        {"Output Settings for Dams", Dams, 2, 1, {ZAT_OK}, true},
        {"Output Settings for Reaches", Reaches, 3, 2, {ZAT_APPLY, ZAT_CANCEL}, true},
        {"Output Settings for Headwaters", Headwaters, 1, 0, {ZAT_CANCEL}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caption);
        ZatCheckBoxDialogBase *win = windows[c.caption];
        ASSERT_NE(win, nullptr);
        kind = c.kind;
        const double was = cell(c.row, c.column);
        zCheckBox *box = sample::item<ZatCheckBoxGroup>(win, ZAT_ROLE_BOXROW, c.row % 10)->box(c.column);
        ASSERT_NE(box, nullptr);
        // On the box's square, at its left.
        QTest::mouseClick(box->widget(), Qt::LeftButton, Qt::NoModifier, QPoint(6, box->widget()->height() / 2));
        kitProcessEvents();
        EXPECT_EQ(box->check(), was == 0.0);
        for (int b : c.buttons) {
            QTest::mouseClick(win->button(b)->widget(), Qt::LeftButton);
            kitProcessEvents();
        }
        control(kind)->ClearCache();
        EXPECT_DOUBLE_EQ(cell(c.row, c.column), c.kept ? 1.0 - was : was);
        // Back as it was.
        datContainer *d = control(kind)->GetData();
        d->setDouble(c.row * int(control(kind)->columnLabels.size()) + c.column, was);
        control(kind)->ApplyData(d);
        control(kind)->ClearCache();
    }
    EXPECT_EQ(kitShownWindows(), before);
}

} // namespace
