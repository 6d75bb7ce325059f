// The parameter window hooks on the sample river: every list, check-box,
// select, schedule and time-of-day window opens through the main window's
// hooks in both layout sizes (a screenshot of each and a contact sheet of
// all of them for review), the schedule windows carry their labels, an
// empty table opens an empty window, and each window ends with Cancel.
#include "tools/parameter_windows.h"

#include "app/idc_list.h"
#include "app/idc_select.h"
#include "app/window_openers.h"
#include "dialogs/checkbox_dialog.h"
#include "dialogs/list_dialog.h"
#include "dialogs/sample_river.h"
#include "dialogs/schedule_dialog.h"
#include "dialogs/select_dialog.h"
#include "dialogs/shots.h"
#include "kit/label_align.h"
#include "tools/schedule_mediators.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Cancels a window of any kind the hooks open.
void cancel(zWindow *w)
{
    if (auto *f = dynamic_cast<zDialogFrame *>(w)) {
        zCommandEvt e(ZAT_CANCEL);
        f->command(&e);
    }
    kitProcessEvents();
}

struct Opened {
    std::string name;
    zWindow *window;
};

class ParameterWindowsTest : public sample::Test {
protected:
    void SetUp() override
    {
        sample::Test::SetUp();
        registerParameterWindows();
    }
    void TearDown() override
    {
        appWin->largeScreen_ = zApp::largeScreen() ? 1 : 0;
        sample::Test::TearDown();
    }
    std::vector<Opened> openEveryKind()
    {
        WindowOpeners &o = windowOpeners();
        std::vector<Opened> out;
        out.push_back({"list-spill-cap", o.listDialog(&idcDamSpillCap_, "Spill Cap")});
        out.push_back({"checkbox-priority", o.checkBoxDialog(CheckBoxKind::PhousePriority, &idcPhousePriority_, "Powerhouse Priority")});
        out.push_back({"checkbox-dams", o.checkBoxDialog(CheckBoxKind::DamOutput, &idcDamOutputSetting_, "Output Settings for Dams")});
        out.push_back({"checkbox-reaches", o.checkBoxDialog(CheckBoxKind::ReachOutput, &idcReachOutputSetting_, "Output Settings for Reaches")});
        out.push_back({"checkbox-headwaters", o.checkBoxDialog(CheckBoxKind::HeadwOutput, &idcHeadwOutputSetting_, "Output Settings for Headwaters")});
        out.push_back({"select-reach-density", o.selectDialog(&idcReachPredDensity_, "reach predator density (predators km^-2)", 2, 0)});
        out.push_back({"select-dam-density", o.selectDialog(&idcDamPredDensity_, "dam predator density (predators km^-2)", 2, 1)});
        out.push_back({"select-mortality", o.selectDialog(&idcDamMortality_, "mortality", 2, 1)});
        out.push_back({"select-fge", o.selectDialog(&idcFGE_, "fge", 2, 1)});
        out.push_back({"select-separation", o.selectDialog(&idcSeparationProb_, "fraction returned to river when separating", 1, 1)});
        out.push_back({"schedule-planned-spill", o.scheduleDialog(ScheduleKind::PlannedSpillDays)});
        out.push_back({"schedule-fish-spill", o.scheduleDialog(ScheduleKind::FishSpillList)});
        out.push_back({"schedule-powerhouse", o.scheduleDialog(ScheduleKind::PhouseSchedList)});
        out.push_back({"time-of-day", o.timeBaseDialog(428)});
        kitProcessEvents();
        return out;
    }
};

TEST_F(ParameterWindowsTest, EveryKindOpensInBothLayoutSizes)
{
    WindowOpeners &o = windowOpeners();
    EXPECT_EQ(o.timeBaseDialog(999), nullptr);
    EXPECT_NE(zControlType::find("ZatTrelkSlider"), nullptr);
    std::vector<std::pair<std::string, QImage>> shots;
    std::map<std::string, int> widths[2];
    for (int large : {1, 0}) {
        appWin->largeScreen_ = large;
        for (const Opened &w : openEveryKind()) {
            ASSERT_NE(w.window, nullptr) << w.name;
            EXPECT_TRUE(w.window->isVisible()) << w.name;
            widths[large][w.name] = w.window->getClientRect().width();
            const std::string name = w.name + (large ? "-10pt" : "-8pt");
            const std::string path = shotPath(name);
            EXPECT_TRUE(kitGrab(w.window, path.c_str())) << name;
            shots.emplace_back(name, QImage(QString::fromStdString(path)));
            cancel(w.window);
        }
    }
    for (const auto &[name, width] : widths[1])
        EXPECT_GT(width, widths[0][name]) << name << ": the 10-point layout is the wider";
    // Nothing was applied by opening and cancelling.
    for (interfaceDataControl *c : std::initializer_list<interfaceDataControl *>{&idcDamSpillCap_, &idcPhousePriority_, &idcDamMortality_})
        EXPECT_EQ(c->cacheCount(), 0);

    // The contact sheet: every window, in rows of four, with its name.
    const int cellW = 620, cellH = 560, perRow = 4;
    const int rowsOfShots = int((shots.size() + perRow - 1) / perRow);
    QImage sheet(cellW * perRow, cellH * rowsOfShots, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    for (size_t i = 0; i < shots.size(); ++i) {
        const int x = int(i % perRow) * cellW, y = int(i / perRow) * cellH;
        p.drawText(x + 6, y + 16, QString::fromStdString(shots[i].first));
        QImage img = shots[i].second;
        if (img.width() > cellW - 12 || img.height() > cellH - 30)
            img = img.scaled(cellW - 12, cellH - 30, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        p.drawImage(x + 6, y + 24, img);
    }
    p.end();
    EXPECT_TRUE(sheet.save(QString::fromStdString(shotPath("contact-sheet")), "PNG"));
}

TEST_F(ParameterWindowsTest, ScheduleWindowsCarryTheirLabels)
{
    struct Case {
        ScheduleKind kind;
        const char *caption, *list0, *list1;
        std::vector<std::string> edits;
        const char *check; // null: hidden
    } cases[] = {
        {ScheduleKind::PlannedSpillDays, "Planned Spill Days", "Spill Days", nullptr,
         {"Start Day", "Stop Day", "Spill Fraction"}, nullptr},
        {ScheduleKind::FishSpillList, "Preferred Fish Spill Periods", "Preferred Days", "Preferred Hours",
         {"Start Day", "Stop Day", "Start Hour", "Stop Hour"}, "Preferred"},
        {ScheduleKind::PhouseSchedList, "Powerhouse Schedule", "Day List", "Hour List",
         {"Start Day", "Stop Day", "Start Hour", "Stop Hour"}, "On"},
    };
    for (const Case &c : cases) {
        auto *w = dynamic_cast<ZatScheduleDialogBase *>(windowOpeners().scheduleDialog(c.kind));
        ASSERT_NE(w, nullptr) << c.caption;
        kitProcessEvents();
        EXPECT_EQ(w->caption(), c.caption);
        EXPECT_EQ(w->titleText()->text(), c.caption);
        EXPECT_EQ(w->listLabel(0)->text(), c.list0);
        EXPECT_EQ(w->list(1)->isVisible(), c.list1 != nullptr) << c.caption;
        if (c.list1) {
            EXPECT_EQ(w->listLabel(1)->text(), c.list1);
        }
        for (unsigned n = 0; n < 4; ++n) {
            EXPECT_EQ(w->edit(n)->isVisible(), n < c.edits.size()) << c.caption << " edit " << n;
            if (n < c.edits.size()) {
                EXPECT_EQ(w->editLabel(n)->text(), c.edits[n]);
            }
        }
        EXPECT_EQ(w->checkBox()->isVisible(), c.check != nullptr) << c.caption;
        if (c.check) {
            EXPECT_EQ(w->checkBox()->text(), c.check);
        }
        cancel(w);
    }
    // The fish spill window opens 25 right and 25 down of the planned spill one.
    zWindow *a = windowOpeners().scheduleDialog(ScheduleKind::PlannedSpillDays);
    zWindow *b = windowOpeners().scheduleDialog(ScheduleKind::FishSpillList);
    EXPECT_EQ(b->geometry().left - a->geometry().left, 25);
    EXPECT_EQ(b->geometry().top - a->geometry().top, 25);
    cancel(a);
    cancel(b);
}

// Every row label of the tables lines up with the sliders and boxes of
// its row: its text is centred on the row, not hung from the row's top.
TEST_F(ParameterWindowsTest, RowLabelsAreCentredOnTheirRows)
{
    appWin->largeScreen_ = 0;
    for (const Opened &w : openEveryKind()) {
        ZatItemIterator *it = nullptr;
        if (auto *t = dynamic_cast<ZatTableDialogBase *>(w.window))
            it = t->getItemIterator();
        else if (auto *d = dynamic_cast<ZatDialogBase *>(w.window))
            it = d->getItemIterator();
        std::unique_ptr<ZatItemIterator> items(it);
        int labels = 0;
        while (ZatItem *item = items ? items->next() : nullptr)
            if (item->role == ZAT_ROLE_LABEL) {
                ++labels;
                EXPECT_TRUE(kitTextCentredVertically(item->control)) << w.name << " row " << item->id;
            }
        if (items) {
            EXPECT_GT(labels, 0) << w.name;
        }
        cancel(w.window);
    }
}

// A list control without rows (a river without additional powerhouses).
struct EmptyList : idcListBase {
    EmptyList() : idcListBase(9995) {}
    void Setup() override { columnLabels = {"house 1", "house 2"}; }
    int FillData(datContainer *c) override { c->modified = 0; return 1; }
    double minVal() override { return 0; }
    double maxVal() override { return 1; }
};

TEST_F(ParameterWindowsTest, AnEmptyTableOpensAnEmptyWindow)
{
    EmptyList none;
    for (int large : {1, 0}) {
        appWin->largeScreen_ = large;
        zWindow *c = windowOpeners().checkBoxDialog(CheckBoxKind::PhousePriority, &none, "Powerhouse Priority");
        zWindow *l = windowOpeners().listDialog(&none, "Powerhouse Priority");
        kitProcessEvents();
        auto *cw = dynamic_cast<ZatCheckBoxDialogBase *>(c);
        auto *lw = dynamic_cast<ZatListDialogBase *>(l);
        ASSERT_TRUE(cw && lw);
        EXPECT_EQ(cw->pages(), 0u);
        EXPECT_EQ(sample::shownCount(cw, ZAT_ROLE_BOXROW), 0);
        EXPECT_EQ(sample::shownCount(lw, ZAT_ROLE_VALUE), 0);
        if (large)
            kitGrab(c, shotPath("checkbox-empty-10pt").c_str());
        cw->button(ZAT_APPLY)->click();
        cw->button(ZAT_RESET)->click();
        cancel(c);
        cancel(l);
    }
}

} // namespace
