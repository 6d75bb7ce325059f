// The parameter window hooks on the sample river: every list, check-box,
// select, schedule and time-of-day window opens through the main window's
// hooks in both layout sizes (a screenshot of each and a contact sheet of
// all of them for review), the schedule windows carry their labels, an
// empty table opens an empty window, each window ends with Cancel, and no
// window edits a value while a Monte Carlo run works (during a scenario run
// the edits wait in the cache).
#include "tools/parameter_windows.h"

#include "app/idc_equation.h"
#include "app/idc_list.h"
#include "app/idc_schedule.h"
#include "app/idc_time.h"
#include "app/idc_select.h"
#include "app/window_openers.h"
#include "dialogs/checkbox_dialog.h"
#include "dialogs/held_run.h"
#include "dialogs/list_dialog.h"
#include "dialogs/sample_river.h"
#include "dialogs/schedule_dialog.h"
#include "dialogs/select_dialog.h"
#include "dialogs/shots.h"
#include "kit/label_align.h"
#include "dialogs/value_slider.h"
#include "engine/run_state.h"
#include "graphs/equation_dialog.h"
#include "tools/equation_mediator.h"
#include "tools/schedule_mediators.h"

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Qt's headers last: their keywords are macros.
#include "dialogs/user_press.h"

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
        held::hold(held::Run::none);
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

// The schedule windows as the menus open them, walked as a user works: a
// range typed for one site and the site box then pressed with the mouse
// and another site chosen, a range typed for that one and Apply, Apply
// All or OK pressed from its field. Each range is set on its own site;
// Apply writes the site shown and keeps the other's in the window until
// Cancel drops it, Apply All and OK write both.
TEST_F(ParameterWindowsTest, ScheduleWindowsKeepEachSitesRangeAcrossAChangeOfSite)
{
    const struct Kind {
        ScheduleKind kind;
        idcScheduleBase *control;
        bool hours;
    } kinds[] = {
        {ScheduleKind::PlannedSpillDays, &idcPlannedSpillDays_, false},
        {ScheduleKind::FishSpillList, &idcFishSpillList_, true},
        {ScheduleKind::PhouseSchedList, &idcPhouseSchedList_, true},
    };
    struct Site {
        std::string key;
        datContainer original;
        int first;     // the range typed: days first to first + 2
        int hourOn;    // hours 3 and 4 turned over
    };
    for (const Kind &k : kinds)
        for (int button : {ZAT_APPLY, ZAT_APPLYALL, ZAT_OK}) {
            SCOPED_TRACE(std::to_string(int(k.kind)) + " " + std::to_string(button));
            k.control->ClearCache();
            auto *w = dynamic_cast<ZatScheduleDialogBase *>(windowOpeners().scheduleDialog(k.kind));
            ASSERT_NE(w, nullptr);
            w->show();
            kitProcessEvents();
            ASSERT_GE(w->combo(0)->count(), 2);
            const std::string k1 = w->getComboBoxText(1);
            std::vector<Site> sites;
            for (int i : {0, 1}) {
                const std::string key = w->combo(0)->item(i);
                const datContainer original = *k.control->GetData(key.c_str(), k1.c_str());
                sites.push_back({key, original, 150 + 10 * i, k.hours ? 1 - original.getInt((150 + 10 * i) * 24 + 3) : 0});
            }
            // Types a site's range; the last field is left for `to`.
            auto typeRange = [&](const Site &site, zWindow *to) {
                const std::vector<std::string> boxes =
                    k.hours ? std::vector<std::string>{std::to_string(site.first), std::to_string(site.first + 2), "3", "5"}
                            : std::vector<std::string>{std::to_string(site.first), std::to_string(site.first + 2), "0.42"};
                for (size_t n = 0; n + 1 < boxes.size(); ++n)
                    w->edit(unsigned(n))->userType(boxes[n].c_str());
                if (k.hours && w->isBoxChecked() != site.hourOn)
                    w->checkBox()->click();
                EXPECT_TRUE(typeThenPress(w->edit(unsigned(boxes.size() - 1)), boxes.back().c_str(), to));
            };
            QPointer<QWidget> alive(w->widget());
            sample::asked().clear();
            typeRange(sites[0], w->combo(0));
            w->combo(0)->userSelect(1);
            EXPECT_EQ(w->getComboBoxText(0), sites[1].key);
            typeRange(sites[1], w->control(button));
            EXPECT_TRUE(sample::asked().empty()) << sample::asked().front().text;
            EXPECT_EQ(alive.isNull(), button == ZAT_OK);
            if (button == ZAT_APPLY) {
                // The first site's range waits in the window, shown when it
                // is chosen again; Cancel drops it.
                w->combo(0)->userSelect(0);
                const std::string shown = std::to_string(sites[0].first) + "-" + std::to_string(sites[0].first + 2);
                bool listed = false;
                for (int i = 0; i < w->list(0)->count(); ++i)
                    listed = listed || w->list(0)->item(i).rfind(shown, 0) == 0;
                EXPECT_TRUE(listed) << shown;
            }
            if (!alive.isNull()) {
                static_cast<zButton *>(w->control(ZAT_CANCEL))->click();
                kitProcessEvents();
            }
            k.control->ClearCache();
            for (size_t i = 0; i < sites.size(); ++i) {
                const Site &site = sites[i];
                const bool written = i == 1 || button != ZAT_APPLY;
                datContainer *model = k.control->GetData(site.key.c_str(), k1.c_str());
                ASSERT_NE(model, nullptr);
                const int d = site.first + 1;
                if (k.hours) {
                    EXPECT_EQ(model->getInt(d * 24 + 3), written ? site.hourOn : site.original.getInt(d * 24 + 3))
                        << site.key;
                } else {
                    EXPECT_FLOAT_EQ(float(model->getDouble(d)), written ? 0.42f : float(site.original.getDouble(d)))
                        << site.key;
                }
                // Back as it was.
                for (int v = 0; v < site.original.lengthDoubleVec(); ++v)
                    model->setDouble(v, site.original.getDouble(v));
                for (int v = 0; v < site.original.lengthIntVec(); ++v)
                    model->setInt(v, site.original.getInt(v));
                k.control->ApplyData(model);
            }
            k.control->ClearCache();
        }
}

namespace {

// What a data control holds for its windows: every cached container's
// values and its edit mark.
std::string cacheOf(interfaceDataControl *c)
{
    std::string s;
    for (int i = 0; i < c->cacheCount(); ++i) {
        const datContainer *d = c->cacheAt(i);
        s += std::to_string(d->modified) + ":";
        for (int k = 0; k < d->lengthDoubleVec(); ++k)
            s += std::to_string(d->getDouble(k)) + ",";
        for (int k = 0; k < d->lengthIntVec(); ++k)
            s += std::to_string(d->getInt(k)) + ",";
        s += "|";
    }
    return s;
}

// The items of a window's grid (none for a window without one).
std::unique_ptr<ZatItemIterator> itemsOf(zWindow *w)
{
    if (auto *t = dynamic_cast<ZatTableDialogBase *>(w))
        return std::unique_ptr<ZatItemIterator>(t->getItemIterator());
    if (auto *d = dynamic_cast<ZatDialogBase *>(w))
        return std::unique_ptr<ZatItemIterator>(d->getItemIterator());
    return nullptr;
}

// A window's button, wherever its kind keeps its buttons.
zWindow *buttonOf(zWindow *w, int id)
{
    if (auto *t = dynamic_cast<ZatTableDialogBase *>(w))
        return t->button(id);
    if (auto *d = dynamic_cast<ZatDialogBase *>(w))
        return d->button(id);
    if (auto *s = dynamic_cast<ZatScheduleDialogBase *>(w))
        return s->control(id);
    return nullptr;
}

// The controls of a window that change values.
std::vector<zWindow *> editing(zWindow *w)
{
    std::vector<zWindow *> out;
    std::unique_ptr<ZatItemIterator> items = itemsOf(w);
    while (ZatItem *item = items ? items->next() : nullptr)
        if (zatEditsValues(item))
            out.push_back(item->control);
    if (auto *s = dynamic_cast<ZatScheduleDialogBase *>(w)) {
        out.push_back(s->control(609)); // "<<=="
        for (unsigned n = 0; n < 4; ++n)
            out.push_back(s->edit(n));
        out.push_back(s->checkBox());
    }
    if (auto *e = dynamic_cast<ZatEquationDialogBase *>(w))
        out.push_back(e->comboBox(2)); // the form
    return out;
}

// The first item of a window's grid that changes values.
ZatItem *firstValueItem(zWindow *w)
{
    std::unique_ptr<ZatItemIterator> items = itemsOf(w);
    while (ZatItem *item = items ? items->next() : nullptr)
        if (zatEditsValues(item) && item->control->isVisible())
            return item;
    return nullptr;
}

// A value row's edit as it reaches the mediator: a slider set to the other
// end of its range, or the first box of a row turned over.
void editFirstValue(zWindow *w)
{
    ZatItem *item = firstValueItem(w);
    ASSERT_NE(item, nullptr);
    if (auto *s = dynamic_cast<ZatTrelkSlider *>(item->control)) {
        s->setSliderValue(s->value() == s->minimum() ? s->maximum() : s->minimum());
    } else if (auto *g = dynamic_cast<ZatCheckBoxGroup *>(item->control)) {
        g->box(0)->check(!g->box(0)->check());
        zCommandEvt e(g->groupId() + 0);
        g->command(&e);
    } else {
        FAIL() << "no value control";
    }
}

// "<<==" over days 10 to 12: a value of the season's range, or hours 3 to
// 5 turned over.
void setDaysWithArrow(zWindow *w, interfaceDataControl *c)
{
    auto *s = dynamic_cast<ZatScheduleDialogBase *>(w);
    ASSERT_NE(s, nullptr);
    s->edit(0)->text("10");
    s->edit(1)->text("12");
    auto *schedule = dynamic_cast<idcScheduleBase *>(c);
    ASSERT_NE(schedule, nullptr);
    datContainer *d = schedule->GetData(s->getComboBoxText(0).c_str(), s->getComboBoxText(1).c_str());
    ASSERT_NE(d, nullptr);
    if (d->lengthDoubleVec() > 0) {
        s->edit(2)->text(d->getDouble(10) == 0.25 ? "0.5" : "0.25");
    } else {
        s->edit(2)->text("3");
        s->edit(3)->text("5");
        s->setCheckBox(d->getInt(10 * 24 + 3) ? 0 : 1);
    }
    zCommandEvt e(609);
    s->command(&e);
}

} // namespace

// While a Monte Carlo run works no parameter window edits a value: the
// controls that change values are off (also in a window opened during the
// run), an edit that reaches the window all the same is refused with the
// box and leaves the control's cache as it was, and after the run the same
// edit is made. During a scenario run they stay on and the edit goes into
// the cache without a word, kept at the run's end; Apply waits for it.
TEST_F(ParameterWindowsTest, EditsAreRefusedDuringAMonteCarloRunAndCachedDuringAScenarioRun)
{
    WindowOpeners &o = windowOpeners();
    struct Case {
        const char *what;
        std::function<zWindow *()> open;
        interfaceDataControl *control;
        std::function<void(zWindow *)> edit;
        bool scheduleBox; // the box is titled as the schedule windows' refusals
    };
    auto equation = [] { return zasOpenEquationDialog(nullptr, 4300, "Cinder Falls Dam", 1); };
    const Case cases[] = {
        {"list", [&] { return o.listDialog(&idcDamSpillCap_, "Spill Cap"); }, &idcDamSpillCap_, editFirstValue, false},
        {"check-box", [&] { return o.checkBoxDialog(CheckBoxKind::PhousePriority, &idcPhousePriority_, "Powerhouse Priority"); },
         &idcPhousePriority_, editFirstValue, false},
        {"output settings", [&] { return o.checkBoxDialog(CheckBoxKind::DamOutput, &idcDamOutputSetting_, "Output Settings for Dams"); },
         &idcDamOutputSetting_, editFirstValue, false},
        {"select", [&] { return o.selectDialog(&idcDamPredDensity_, "dam predator density (predators km^-2)", 2, 1); },
         &idcDamPredDensity_, editFirstValue, false},
        {"time of day", [&] { return o.timeBaseDialog(428); }, &idcPredatorProbability_, editFirstValue, false},
        {"equation slider", equation, findEquationControl(4300), editFirstValue, false},
        {"equation form", equation, findEquationControl(4300),
         [](zWindow *w) {
             zComboBoxBase *forms = static_cast<ZatDialogBase *>(w)->comboBox(2);
             forms->userSelect(forms->selection() == 0 ? 1 : 0);
         },
         false},
        {"planned spill days", [&] { return o.scheduleDialog(ScheduleKind::PlannedSpillDays); }, &idcPlannedSpillDays_,
         [](zWindow *w) { setDaysWithArrow(w, &idcPlannedSpillDays_); }, true},
        {"powerhouse schedule", [&] { return o.scheduleDialog(ScheduleKind::PhouseSchedList); }, &idcPhouseSchedList_,
         [](zWindow *w) { setDaysWithArrow(w, &idcPhouseSchedList_); }, true},
    };
    for (const Case &c : cases)
        for (const held::Run run : {held::Run::monteCarlo, held::Run::scenario}) {
            SCOPED_TRACE(std::string(c.what) + " during " + held::name(run));
            const bool refused = run == held::Run::monteCarlo;
            // Opened during the run: the controls that edit start off during
            // a Monte Carlo run, on during a scenario run.
            held::hold(run);
            zWindow *w = c.open();
            kitProcessEvents();
            ASSERT_NE(w, nullptr);
            ASSERT_NE(buttonOf(w, ZAT_APPLY), nullptr);
            for (zWindow *e : editing(w))
                EXPECT_EQ(e->isEnabled(), !refused);
            held::hold(held::Run::none);
            for (zWindow *e : editing(w))
                EXPECT_TRUE(e->isEnabled());
            // A run that starts turns them off or leaves them on; Apply waits.
            held::hold(run);
            for (zWindow *e : editing(w))
                EXPECT_EQ(e->isEnabled(), !refused);
            EXPECT_FALSE(buttonOf(w, ZAT_APPLY)->isEnabled());
            if (&c == &cases[0]) {
                EXPECT_TRUE(kitGrab(w, shotPath(refused ? "list-during-monte-carlo-run" : "list-during-scenario-run").c_str()));
            }
            const std::string before = cacheOf(c.control);
            sample::asked().clear();
            c.edit(w);
            if (refused) {
                held::expectEditRefusedOnce(sample::asked(), c.scheduleBox ? std::string("Schedule Tool") : w->caption());
                EXPECT_EQ(cacheOf(c.control), before);
            } else {
                EXPECT_TRUE(sample::asked().empty());
                EXPECT_NE(cacheOf(c.control), before);
            }
            const std::string during = cacheOf(c.control);
            held::hold(held::Run::none);
            EXPECT_TRUE(buttonOf(w, ZAT_APPLY)->isEnabled());
            if (refused) {
                // After the run the same edit is made.
                sample::asked().clear();
                c.edit(w);
                EXPECT_TRUE(sample::asked().empty());
                EXPECT_NE(cacheOf(c.control), before);
            } else {
                EXPECT_EQ(cacheOf(c.control), during);
            }
            cancel(w);
        }
}

namespace {

// The first drop-down list of a window that chooses among two sites or
// more (or species), or null.
zComboBoxBase *siteList(zWindow *w)
{
    auto *frame = dynamic_cast<zDialogFrame *>(w);
    for (int id : {770, 771})
        if (auto *c = frame ? dynamic_cast<zComboBoxBase *>(frame->control(id)) : nullptr;
            c && c->isVisible() && c->count() > 1)
            return c;
    return nullptr;
}

// A value typed into a slider's "Slider Value" box, then the window's OK,
// Apply or Apply All pressed, or another site chosen, with the box still
// open: each takes the value, as the box's own OK would (on the site it
// was typed for), or refuses it with its range (the box and the window
// staying open with what was typed, the site kept); Cancel drops it
// without a word. What the window holds is seen by opening it again.
TEST_F(ParameterWindowsTest, OkTakesWhatASliderValueBoxHoldsAndCancelDropsIt)
{
    constexpr int kNextSite = -1; // not a button: the next entry of the site list
    WindowOpeners &o = windowOpeners();
    struct Kind {
        const char *what;
        std::function<zWindow *()> open;
    } kinds[] = {
        {"list", [&] { return o.listDialog(&idcDamSpillCap_, "Spill Cap"); }},
        {"select", [&] { return o.selectDialog(&idcDamPredDensity_, "dam predator density (predators km^-2)", 2, 1); }},
        {"time of day", [&] { return o.timeBaseDialog(428); }},
        {"equation", [] { return zasOpenEquationDialog(nullptr, 4300, "Cinder Falls Dam", 1); }},
    };
    struct Case {
        int button;
        double at; // the value typed, as a share of the slider's range
        bool taken, refused;
    } cases[] = {
        {ZAT_OK, 0.37, true, false},
        {ZAT_OK, 2.5, false, true},
        {ZAT_APPLY, 0.29, true, false},
        {ZAT_APPLY, 2.5, false, true},
        {ZAT_APPLYALL, 0.43, true, false},
        {ZAT_APPLYALL, -1.5, false, true},
        {kNextSite, 0.53, true, false},
        {kNextSite, 2.5, false, true},
        {ZAT_CANCEL, 0.61, false, false},
        {ZAT_CANCEL, 2.5, false, false},
    };
    auto buttonName = [](int b) {
        return b == ZAT_OK ? " OK " : b == ZAT_APPLY ? " Apply " : b == ZAT_APPLYALL ? " Apply All "
               : b == ZAT_CANCEL ? " Cancel " : " next site ";
    };
    auto firstSlider = [](zWindow *w) {
        ZatItem *item = firstValueItem(w);
        return item ? dynamic_cast<ZatTrelkSlider *>(item->control) : nullptr;
    };
    for (const Kind &k : kinds)
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(k.what) + buttonName(c.button) + std::to_string(c.at));
            zWindow *w = k.open();
            kitProcessEvents();
            zComboBoxBase *sites = siteList(w);
            // A window of one page and no sites (a page turn: list_dialog_test),
            // or without the button.
            if ((c.button == kNextSite && !sites) || (c.button != kNextSite && !buttonOf(w, c.button))) {
                cancel(w);
                continue;
            }
            const int site = sites ? sites->selection() : -1;
            ZatTrelkSlider *s = firstSlider(w);
            ASSERT_NE(s, nullptr);
            const double before = s->value();
            const std::string typed = kitFormat("%g", s->minimum() + c.at * (s->maximum() - s->minimum()));
            ASSERT_NE(float(std::atof(typed.c_str())), float(before));
            s->openValueDialog();
            s->valueDialog()->edit()->userType(typed.c_str());
            QPointer<QWidget> alive(w->widget());
            sample::asked().clear();
            if (c.button == kNextSite)
                sites->userSelect((site + 1) % sites->count());
            else
                static_cast<zButton *>(buttonOf(w, c.button))->click();
            kitProcessEvents();
            if (c.refused) {
                ASSERT_EQ(sample::asked().size(), 1u);
                EXPECT_EQ(sample::asked()[0].text.rfind(typed + " is outside the range [", 0), 0u)
                    << sample::asked()[0].text;
                ASSERT_FALSE(alive.isNull());
                ASSERT_NE(s->valueDialog(), nullptr);
                EXPECT_EQ(s->valueDialog()->edit()->text(), typed);
                if (sites) {
                    EXPECT_EQ(sites->selection(), site);
                }
                if (&k == &kinds[0] && c.button == ZAT_OK) {
                    EXPECT_TRUE(kitGrab(w, shotPath("list-ok-refuses-slider-value-typed").c_str()));
                    EXPECT_TRUE(kitGrab(s->valueDialog(), shotPath("list-ok-refuses-slider-value-box").c_str()));
                }
                if (&k == &kinds[3] && c.button == kNextSite) {
                    EXPECT_TRUE(kitGrab(w, shotPath("equation-next-site-refuses-slider-value-typed").c_str()));
                }
                cancel(w);
            } else if (c.button == ZAT_OK || c.button == ZAT_CANCEL) {
                EXPECT_TRUE(sample::asked().empty());
                EXPECT_TRUE(alive.isNull());
            } else {
                // The box is closed, the window open: Apply (All) wrote the
                // value; the site chosen shows its own, and OK writes the
                // value taken on the site it was typed for.
                EXPECT_TRUE(sample::asked().empty());
                ASSERT_FALSE(alive.isNull());
                EXPECT_EQ(s->valueDialog(), nullptr);
                if (c.button == kNextSite) {
                    EXPECT_EQ(sites->selection(), (site + 1) % sites->count());
                    static_cast<zButton *>(buttonOf(w, ZAT_OK))->click();
                    kitProcessEvents();
                    EXPECT_TRUE(alive.isNull());
                } else {
                    cancel(w);
                }
            }
            zWindow *again = k.open();
            kitProcessEvents();
            ASSERT_NE(firstSlider(again), nullptr);
            if (zComboBoxBase *again_sites = siteList(again)) {
                EXPECT_EQ(again_sites->selection(), site);
            }
            if (c.taken)
                EXPECT_FLOAT_EQ(float(firstSlider(again)->value()), float(std::atof(typed.c_str())));
            else
                EXPECT_EQ(firstSlider(again)->value(), before);
            // Back as it was for the next case.
            if (c.taken) {
                firstSlider(again)->setSliderValue(before);
                static_cast<zButton *>(buttonOf(again, ZAT_OK))->click();
                kitProcessEvents();
            } else {
                cancel(again);
            }
        }
}

} // namespace
