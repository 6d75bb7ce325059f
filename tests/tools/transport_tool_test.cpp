// The Transport Tool on the sample river: the start and restart modes
// switching their row, typed values taken within each row's range, the
// dam's transport record after Apply and Apply All, refused edits that
// change nothing and say why, the reach box offering the reaches below the
// dam and Create refusing any other, Reset to the tool's defaults, Reset
// All keeping the dam, the run state (nothing edited while a Monte Carlo
// run works, edits taken during a scenario run), the separation fractions
// table and screenshots. Typed text that is no whole number, or a number outside its
// row's range, is refused with a message and the field shows the value in
// force; a refused Apply or Apply All leaves the results as current as they
// were; with nothing selected every row is greyed with its texts.
#include "tools/transport_tool.h"

#include "app/data_control.h"
#include "app/idc_select.h"
#include "app/run_guard.h"
#include "app/window_openers.h"
#include "dialogs/dialog_base.h"
#include "dialogs/held_run.h"
#include "dialogs/sample_river.h"
#include "dialogs/shots.h"
#include "dialogs/message_box_shot.h"
#include "engine/records.h"
#include "kit/focus_watch.h"
#include "tools/all_windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <cstring>
#include <vector>
#include <map>
#include <memory>
// Qt's headers last: their keywords are macros.
#include "dialogs/user_press.h"

namespace {

bool same(const translist &a, const translist &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Counts the notifications that every graph re-read its data.
class GraphReloads {
public:
    GraphReloads() { GEUpdateAllDataTokens_.attach(new utMaplet0(&GraphReloads::heard, this)); }
    ~GraphReloads()
    {
        utMaplet0 m(&GraphReloads::heard, this);
        GEUpdateAllDataTokens_.detach(&m);
    }
    int count = 0;

private:
    static void heard(void *r) { ++static_cast<GraphReloads *>(r)->count; }
};

// The dams' transport records, put back after each case.
class Saved {
public:
    Saved()
    {
        for (river_segment *d : dams)
            if (d->dam->transport)
                saved_[d] = *d->dam->transport;
    }
    ~Saved()
    {
        for (river_segment *d : dams) {
            auto it = saved_.find(d);
            if (it == saved_.end())
                d->dam->transport.reset();
            else
                d->dam->transport = std::make_unique<translist>(it->second);
        }
    }
    std::map<river_segment *, translist> saved_;
};

class TransportToolTest : public sample::Test {
protected:
    void SetUp() override
    {
        sample::Test::SetUp();
        registerAllWindows();
        saved_ = std::make_unique<Saved>();
        ASSERT_GE(saved_->saved_.size(), 1u);
    }
    void TearDown() override
    {
        delete ZatTransportTool::instance();
        kitProcessEvents();
        saved_.reset();
        held::hold(held::Run::none);
        sample::Test::TearDown();
    }
    ZatTransportTool *open()
    {
        auto *t = static_cast<ZatTransportTool *>(windowOpeners().transportTool());
        kitProcessEvents();
        return t;
    }
    void type(ZatTransportTool *t, ZatTransportTool::Row row, const char *text)
    {
        t->edit(row)->userType(text);
        t->edit(row)->userReturn();
    }
    std::string dateText(ZatTransportTool *t) { return dynamic_cast<zStaticText *>(t->control(802))->text(); }
    // A dam without a transport, and one with.
    river_segment *damWithout()
    {
        for (river_segment *d : dams)
            if (!d->dam->transport)
                return d;
        return nullptr;
    }
    int damIndex(river_segment *d) { return int(std::find(dams.begin(), dams.end(), d) - dams.begin()); }
    std::unique_ptr<Saved> saved_;
};

TEST_F(TransportToolTest, ModeSwitchMovesTheRowAndLeavesTheWindowLive)
{
    ZatTransportTool *t = open();
    ASSERT_NE(t->copies().current(), nullptr);
    translist *c = t->copies().current();
    c->start_by_date = 1;
    c->start_count = 750;
    t->updateDialog();
    t->combo(773)->userSelect(1); // "If daily count above"
    EXPECT_EQ(c->start_by_date, 0);
    EXPECT_EQ(dynamic_cast<zStaticText *>(t->control(650))->text(), "2000");
    EXPECT_EQ(t->slider(ZatTransportTool::Start)->maxPos(), 2000);
    EXPECT_EQ(t->edit(ZatTransportTool::Start)->text(), "750");
    type(t, ZatTransportTool::Start, "800");
    EXPECT_EQ(c->start_count, 800);
    EXPECT_EQ(dateText(t), "");
    EXPECT_TRUE(t->dirtyShown());
    // The window is not left busy: choosing a dam still updates the list.
    EXPECT_EQ(t->busy(), 0);
    river_segment *none = damWithout();
    ASSERT_NE(none, nullptr);
    t->combo(770)->userSelect(damIndex(none));
    EXPECT_EQ(t->copies().current(), nullptr);
    EXPECT_TRUE(t->button(700)->isEnabled());
    // Back by day: the date text shows the typed day.
    t->copies().select(0);
    t->updateDialog();
    t->combo(774)->userSelect(0);
    EXPECT_EQ(t->copies().current()->restart_by_date, 1);
    type(t, ZatTransportTool::Restart, "31");
    EXPECT_EQ(dateText(t), "Feb 1");
    EXPECT_EQ(t->copies().current()->restart_date, 31);
    t->updateDialog();
    kitGiveFocus(t->edit(ZatTransportTool::Restart));
    EXPECT_EQ(dateText(t), "Feb 1");
}

TEST_F(TransportToolTest, TypedValuesStayInEachRowsRange)
{
    ZatTransportTool *t = open();
    ASSERT_NE(t->copies().current(), nullptr);
    t->copies().current()->start_by_date = 0;
    t->updateDialog();
    using R = ZatTransportTool::Row;
    struct Case {
        R row;
        const char *typed;
        const char *shown;
        std::function<float(const translist &)> field;
        float stored;
    } cases[] = {
        {R::HighFlow, "250", "250", [](const translist &x) { return x.high_flow; }, 250.0f},
        {R::Passage, "100", "100", [](const translist &x) { return x.hfl_passed_perc; }, 1.0f},
        {R::Passage, "35", "35", [](const translist &x) { return x.hfl_passed_perc; }, 0.35f},
        {R::Speed, "0", "0", [](const translist &x) { return x.transport_rate; }, 0.0f},
        {R::Speed, "500", "500", [](const translist &x) { return x.transport_rate; }, 500.0f},
        {R::EndDay, "365", "365", [](const translist &x) { return float(x.end_date); }, 365.0f},
        {R::EndCount, "1999", "1999", [](const translist &x) { return float(x.end_count); }, 1999.0f},
        {R::EndCount, "2000", "2000", [](const translist &x) { return float(x.end_count); }, 2000.0f},
        {R::LowDays, "365", "365", [](const translist &x) { return float(x.num_low_days); }, 365.0f},
        {R::Start, "2000", "2000", [](const translist &x) { return float(x.start_count); }, 2000.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        sample::asked().clear();
        type(t, c.row, c.typed);
        EXPECT_TRUE(sample::asked().empty());
        EXPECT_EQ(t->edit(c.row)->text(), c.shown);
        EXPECT_FLOAT_EQ(c.field(*t->copies().current()), c.stored);
    }
    // Nothing reached the dam before Apply.
    river_segment *dam = t->copies().current()->source_seg;
    EXPECT_TRUE(same(*dam->dam->transport, saved_->saved_[dam]));
}

TEST_F(TransportToolTest, ApplyWritesTheDamsRecordAndRefusedEditsChangeNothing)
{
    ZatTransportTool *t = open();
    translist *c = t->copies().current();
    ASSERT_NE(c, nullptr);
    river_segment *dam = c->source_seg;
    type(t, ZatTransportTool::Speed, "250");
    type(t, ZatTransportTool::EndDay, "180");
    dynamic_cast<zRadioButton *>(t->control(672))->click();
    EXPECT_EQ(c->max_restarts, -1);
    GOutputsValid_[1] = 1;
    {
        GraphReloads reloads;
        t->button(707)->click();
        EXPECT_EQ(reloads.count, 1);
    }
    EXPECT_EQ(GOutputsValid_[1].load(), 0);
    EXPECT_FALSE(t->dirtyShown());
    translist expected = saved_->saved_[dam];
    expected.transport_rate = 250.0f;
    expected.end_date = 180;
    expected.max_restarts = -1;
    EXPECT_TRUE(same(*dam->dam->transport, expected));
    // Other dams keep theirs.
    for (auto &[d, rec] : saved_->saved_) {
        if (d != dam) {
            EXPECT_TRUE(same(*d->dam->transport, rec)) << d->seg_name;
        }
    }

    // A reach above the dam is not offered; a copy released there (or at
    // a speed of 0) is refused with the reason: the dam keeps its record.
    river_segment *above = nullptr;
    for (river_segment *s = dam->up; s && !above; s = s->up)
        if (s->seg_type == REACH_SEG)
            above = s;
    ASSERT_NE(above, nullptr);
    EXPECT_EQ(t->combo(771)->find(above->seg_name.c_str()), -1);
    struct Refused {
        const char *what;
        river_segment *reach;
        float speed;
        const char *message;
    } refused[] = {
        {"reach above the dam", above, 250.0f, "Release Reach - the release reach must lie below the transport dam"},
        {"no reach", nullptr, 250.0f, "Release Reach - the release reach must lie below the transport dam"},
        {"speed 0", c->target_seg, 0.0f, "Transport speed - the speed must be above 0 mi/day"},
    };
    river_segment *released = c->target_seg;
    for (const Refused &r : refused) {
        SCOPED_TRACE(r.what);
        c->target_seg = r.reach;
        c->transport_rate = r.speed;
        t->copies().setDirty(t->copies().currentIndex(), 1);
        t->updateDialog();
        sample::asked().clear();
        // Nothing is written, so the results shown stay current and no
        // graph is told to re-read.
        GOutputsValid_[1] = 1;
        GraphReloads reloads;
        t->button(707)->click();
        ASSERT_EQ(sample::asked().size(), 1u);
        EXPECT_EQ(sample::asked()[0].text, r.message);
        EXPECT_EQ(sample::asked()[0].title, "Transport Tool");
        EXPECT_TRUE(same(*dam->dam->transport, expected));
        EXPECT_TRUE(t->dirtyShown());
        EXPECT_EQ(GOutputsValid_[1].load(), 1);
        EXPECT_EQ(reloads.count, 0);
    }
    c->target_seg = released;
    c->transport_rate = 250.0f;

    // Create with a selection missing: the message, the list unchanged.
    river_segment *none = damWithout();
    ASSERT_NE(none, nullptr);
    t->combo(770)->userSelect(damIndex(none));
    const int n = t->copies().size();
    t->combo(771)->userSelect(0);
    t->combo(765)->selection(-1);
    sample::asked().clear();
    t->button(700)->click();
    ASSERT_EQ(sample::asked().size(), 1u);
    EXPECT_EQ(sample::asked()[0].text, "Separation Termination species - selection error");
    EXPECT_EQ(t->copies().size(), n);
}

TEST_F(TransportToolTest, CreateDeleteApplyAllResetAndResetAll)
{
    ZatTransportTool *t = open();
    river_segment *none = damWithout();
    ASSERT_NE(none, nullptr);
    // A new transport at a dam without one, released at the reach below it.
    t->combo(770)->userSelect(damIndex(none));
    river_segment *below = none->down;
    while (below && below->seg_type != REACH_SEG)
        below = below->down;
    ASSERT_NE(below, nullptr);
    t->combo(771)->userSelect(t->combo(771)->find(below->seg_name.c_str()));
    t->combo(765)->userSelect(0);
    t->button(700)->click();
    ASSERT_NE(t->copies().current(), nullptr);
    EXPECT_EQ(t->copies().current()->source_seg, none);
    EXPECT_FALSE(t->button(700)->isEnabled());
    // Reset of a transport its dam does not have loads the tool's defaults.
    type(t, ZatTransportTool::Speed, "321");
    t->button(712)->click(); // disabled: nothing to reset from
    t->cbReset();
    const translist d = ZatTransportCopies::toolDefaults();
    EXPECT_EQ(t->copies().current()->transport_rate, d.transport_rate);
    EXPECT_EQ(t->copies().current()->restart_date, 0);
    EXPECT_EQ(t->copies().current()->start_count, 0);
    EXPECT_EQ(t->copies().current()->high_flow_species, &specs[0]);
    EXPECT_EQ(t->copies().current()->source_seg, none);
    EXPECT_EQ(t->copies().current()->target_seg, below);
    // A second transport for the same dam: Apply All leaves the later one.
    t->button(700)->click(); // Create is off while one is selected
    t->combo(770)->userSelect(damIndex(none));
    t->copies().select(-1);
    t->updateDialog();
    t->button(700)->click();
    ASSERT_EQ(t->copies().currentIndex(), t->copies().size() - 1);
    type(t, ZatTransportTool::Speed, "55");
    // Delete a dam's transport: Apply keeps it in the run, Apply All removes it.
    t->copies().select(0);
    river_segment *first = t->copies().current()->source_seg;
    t->updateDialog();
    t->button(701)->click();
    EXPECT_NE(first->dam->transport, nullptr);
    t->button(708)->click();
    EXPECT_EQ(first->dam->transport, nullptr);
    ASSERT_NE(none->dam->transport, nullptr);
    EXPECT_EQ(none->dam->transport->transport_rate, 55.0f);
    // Reset All keeps the transport of the same dam selected.
    t->copies().select(t->copies().findDam(none));
    t->updateDialog();
    t->button(713)->click();
    ASSERT_NE(t->copies().current(), nullptr);
    EXPECT_EQ(t->copies().current()->source_seg, none);
    kitGrab(t, shotPath("transport-tool-created").c_str());
}

// As a user works: a value typed into a row's field, then a button that
// acts on the values (or the dam box) pressed with the mouse, the focus
// moving from the field to it: Apply, Apply All, OK and the choice of
// another dam each take the value typed; a value refused is said, and it
// does not reach the dam. The window is titled with its name.
TEST_F(TransportToolTest, EveryButtonThatActsOnTheValuesTakesWhatWasTypedAsAUserPressesIt)
{
    using R = ZatTransportTool::Row;
    constexpr int kOtherDam = -1; // the dam box, then another dam and Apply All
    struct Case {
        R row;
        const char *typed;
        int button;
        const char *said; // null: none
        std::function<float(const translist &)> field;
        float stored;     // in the dam's record afterwards
    } cases[] = {
        {R::Speed, "250", 707, nullptr, [](const translist &x) { return x.transport_rate; }, 250.0f},
        {R::EndDay, "180", 708, nullptr, [](const translist &x) { return float(x.end_date); }, 180.0f},
        {R::LowDays, "7", 710, nullptr, [](const translist &x) { return float(x.num_low_days); }, 7.0f},
        {R::Passage, "40", kOtherDam, nullptr, [](const translist &x) { return x.hfl_passed_perc; }, 0.40f},
        {R::Speed, "abc", 707, "\"abc\" is not a whole number.", nullptr, 0},
        {R::Speed, "600", 710, "600 is outside the range [0 - 500].", nullptr, 0},
        {R::EndDay, "400", kOtherDam, "400 is outside the range [0 - 365].", nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " " + std::to_string(c.button));
        ZatTransportTool *t = open();
        EXPECT_EQ(t->caption(), "Transport Tool");
        ASSERT_NE(t->copies().current(), nullptr);
        river_segment *dam = t->copies().current()->source_seg;
        const translist before = *dam->dam->transport;
        sample::asked().clear();
        zWindow *to = c.button == kOtherDam ? static_cast<zWindow *>(t->combo(770)) : t->control(c.button);
        EXPECT_TRUE(typeThenPress(t->edit(c.row), c.typed, to));
        if (c.button == kOtherDam && ZatTransportTool::instance()) {
            t->combo(770)->userSelect(damIndex(dams[0] == dam ? dams[1] : dams[0]));
            t->button(708)->click();
        }
        std::vector<std::string> said;
        for (const auto &q : sample::asked())
            said.push_back(q.text);
        EXPECT_EQ(said, c.said ? std::vector<std::string>{c.said} : std::vector<std::string>{});
        if (c.field) {
            EXPECT_FLOAT_EQ(c.field(*dam->dam->transport), c.stored);
        } else {
            EXPECT_TRUE(same(*dam->dam->transport, before));
        }
        // OK closed the tool (a refusal's box would keep the click from it).
        if (!c.said) {
            EXPECT_EQ(ZatTransportTool::instance() == nullptr, c.button == 710);
        }
        delete ZatTransportTool::instance();
        kitProcessEvents();
        *dam->dam->transport = saved_->saved_[dam];
    }
}

TEST_F(TransportToolTest, ReachBoxOffersReachesBelowTheDamAndCreateRefusesOthers)
{
    ZatTransportTool *t = open();
    // A dam U with another dam D below it and a reach r between them.
    river_segment *upper = nullptr, *lower = nullptr, *between = nullptr;
    for (river_segment *u : dams) {
        river_segment *reach = nullptr;
        for (river_segment *s = u->down; s && !lower; s = s->down) {
            if (s->seg_type == REACH_SEG && !reach)
                reach = s;
            else if (s->seg_type == DAM_SEG && reach)
                upper = u, lower = s, between = reach;
        }
        if (lower)
            break;
    }
    ASSERT_NE(lower, nullptr);
    t->copies().select(-1);
    t->updateDialog();
    // Each dam offers exactly its reaches downstream, in segment list order.
    for (river_segment *d : {upper, lower}) {
        SCOPED_TRACE(d->seg_name);
        t->combo(770)->userSelect(damIndex(d));
        t->copies().select(-1);
        t->updateDialog();
        auto below = [d](const river_segment *reach) {
            for (const river_segment *s = d->down; s; s = s->down)
                if (s == reach)
                    return true;
            return false;
        };
        std::vector<river_segment *> expected;
        for (river_segment *s = river_mouth; s; s = s->next)
            if (s->seg_type == REACH_SEG && below(s))
                expected.push_back(s);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(t->offeredReaches(), expected);
        ASSERT_EQ(t->combo(771)->count(), int(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(t->combo(771)->item(int(i)), expected[i]->seg_name);
        EXPECT_EQ(t->combo(771)->find(d->seg_name.c_str()), -1);
        // The reach between the two dams is below the upper one only.
        EXPECT_EQ(t->combo(771)->find(between->seg_name.c_str()) >= 0, d == upper);
    }
    // The reach chosen for the upper dam lies above the lower one: left
    // for the lower dam, it is refused at Create with the reason.
    t->combo(770)->userSelect(damIndex(upper));
    t->copies().select(-1);
    t->updateDialog();
    t->combo(771)->userSelect(t->combo(771)->find(between->seg_name.c_str()));
    ASSERT_EQ(t->getReach(), between);
    t->combo(770)->selection(damIndex(lower)); // no notification: the reach box stays
    t->combo(765)->userSelect(0);
    const int n = t->copies().size();
    sample::asked().clear();
    t->button(700)->click();
    ASSERT_EQ(sample::asked().size(), 1u);
    EXPECT_EQ(sample::asked()[0].text, "Release Reach - the release reach must lie below the transport dam");
    EXPECT_EQ(t->copies().size(), n);
    // The same reach for the upper dam is created.
    t->combo(770)->selection(damIndex(upper));
    t->button(700)->click();
    ASSERT_EQ(t->copies().size(), n + 1);
    EXPECT_EQ(t->copies().current()->source_seg, upper);
    EXPECT_EQ(t->copies().current()->target_seg, between);
    kitGrab(t, shotPath("transport-tool-reaches-below").c_str());
}

// While a Monte Carlo run works no transport is edited: the controls that
// edit are off, an edit that arrives all the same (a command, a field left,
// a slider moved, a box chosen) is refused with the box and leaves every
// copy as it was, shown as it is; once the run has ended the same edit is
// made. During a scenario run the same edit is taken into the copy without
// a word, Apply waiting for the run's end, and the copy keeps it after the
// run.
TEST_F(TransportToolTest, EditsAreRefusedDuringAMonteCarloRunAndTakenDuringAScenarioRun)
{
    ZatTransportTool *t = open();
    auto copies = [t] {
        std::vector<std::string> v;
        for (int i = 0; i < t->copies().size(); ++i) {
            const translist *c = t->copies().copy(i);
            v.push_back(kitFormat("%d %d %d %d %d %d %d %d %d %d %g %g %g %p %p %p", c->start_by_date, c->start_date,
                                  c->start_count, c->max_restarts, c->restart_by_date, c->restart_date,
                                  c->restart_count, c->end_date, c->end_count, c->num_low_days,
                                  double(c->hfl_passed_perc), double(c->high_flow), double(c->transport_rate),
                                  static_cast<void *>(c->high_flow_species), static_cast<void *>(c->source_seg),
                                  static_cast<void *>(c->target_seg)));
        }
        return v;
    };
    using R = ZatTransportTool;
    auto other = [t](int id) { return t->combo(id)->selection() == 0 ? 1 : 0; };
    struct Case {
        const char *what;
        int control;
        std::function<void()> edit;
    };
    const Case cases[] = {
        {"an end day typed", 642,
         [&] { type(t, R::EndDay, std::to_string(t->copies().current()->end_date == 200 ? 201 : 200).c_str()); }},
        {"the speed slider", 757, [&] { t->slider(R::Speed)->userDrag(t->slider(R::Speed)->pos() + 5); }},
        {"restarts as needed", 672,
         [&] { held::command(t, t->copies().current()->max_restarts == -1 ? 670 : 672); }},
        {"the start mode", 773, [&] { t->combo(773)->userSelect(other(773)); }},
        {"the species of the separation rule", 765, [&] { t->combo(765)->userSelect(other(765)); }},
        {"Delete", 701, [&] { held::command(t, 701); }},
    };
    for (const Case &c : cases)
        for (const held::Run run : {held::Run::monteCarlo, held::Run::scenario}) {
            SCOPED_TRACE(std::string(c.what) + " during " + held::name(run));
            const bool refused = run == held::Run::monteCarlo;
            t->copies().select(0);
            t->updateDialog();
            ASSERT_NE(t->copies().current(), nullptr);
            held::hold(run);
            EXPECT_EQ(t->control(c.control)->isEnabled(), !refused);
            EXPECT_FALSE(t->control(ZAT_APPLY)->isEnabled());
            const std::vector<std::string> before = copies();
            sample::asked().clear();
            c.edit();
            if (refused) {
                held::expectEditRefusedOnce(sample::asked(), "Transport Tool");
                EXPECT_EQ(copies(), before);
                // Shown as it is.
                const translist *now = t->copies().current();
                ASSERT_NE(now, nullptr);
                EXPECT_EQ(t->edit(R::EndDay)->text(), std::to_string(now->end_date));
                EXPECT_EQ(t->combo(773)->selection(), now->start_by_date ? 0 : 1);
                EXPECT_EQ(t->slider(R::Speed)->pos(), int(now->transport_rate));
            } else {
                EXPECT_TRUE(sample::asked().empty());
                EXPECT_NE(copies(), before);
            }
            const std::vector<std::string> during = copies();
            held::hold(held::Run::none);
            if (refused) {
                EXPECT_TRUE(t->control(c.control)->isEnabled());
                sample::asked().clear();
                c.edit();
                EXPECT_TRUE(sample::asked().empty());
                EXPECT_NE(copies(), before);
            } else {
                EXPECT_EQ(copies(), during);
            }
        }
}

TEST_F(TransportToolTest, RunStateFractionsAndScreenshots)
{
    ZatTransportTool *t = open();
    run_thread_alive = 1;
    GERunStatusChanged_.notify();
    for (int id : {710, 707, 708, 712, 713})
        EXPECT_FALSE(t->button(id)->isEnabled()) << id;
    run_thread_alive = 0;
    GERunStatusChanged_.notify();
    for (int id : {710, 707, 708, 713})
        EXPECT_TRUE(t->button(id)->isEnabled()) << id;
    // Separation Success Fractions opens the select window on the separation table.
    auto keep = windowOpeners().selectDialog;
    idcSelectBase *asked = nullptr;
    std::string title;
    int n1 = 0, n2 = 0;
    windowOpeners().selectDialog = [&](idcSelectBase *c, const std::string &tt, int a, int b) -> zWindow * {
        asked = c, title = tt, n1 = a, n2 = b;
        return nullptr;
    };
    t->button(610)->click();
    windowOpeners().selectDialog = keep;
    EXPECT_EQ(asked, &idcSeparationProb_);
    EXPECT_EQ(title, "fraction returned to river when separating");
    EXPECT_EQ(n1, 1);
    EXPECT_EQ(n2, 1);
    zWindow *opened = nullptr;
    windowOpeners().selectDialog = [&](idcSelectBase *c, const std::string &tt, int a, int b) -> zWindow * {
        return opened = keep(c, tt, a, b);
    };
    t->button(610)->click(); // the real window opens
    windowOpeners().selectDialog = keep;
    kitProcessEvents();
    ASSERT_NE(opened, nullptr);
    kitGrab(opened, shotPath("transport-separation-fractions").c_str());
    zCommandEvt cancel(706);
    opened->command(&cancel);
    kitProcessEvents();
    delete ZatTransportTool::instance();
    kitProcessEvents();
    // Both layout sizes.
    for (int largeLayout : {0, 1}) {
        appWin->largeScreen_ = largeLayout;
        t = open();
        kitGrab(t, shotPath(std::string("transport-tool-") + (largeLayout ? "10pt" : "8pt")).c_str());
        t->button(706)->click();
        kitProcessEvents();
        EXPECT_EQ(ZatTransportTool::instance(), nullptr);
    }
    appWin->largeScreen_ = 0;
}

// Apply All replaces every dam's transport by the list: when one copy
// cannot be written, nothing is, and OK keeps the window open on that copy,
// so no dam silently loses its transport.
TEST_F(TransportToolTest, ApplyAllWithACopyThatCannotBeWrittenChangesNothing)
{
    ZatTransportTool *t = open();
    ASSERT_GE(t->copies().size(), 2);
    // The first dam's transport deleted from the list, the last's speed 0.
    river_segment *deleted = t->copies().copy(0)->source_seg;
    t->copies().select(0);
    t->updateDialog();
    t->button(701)->click();
    const int bad = t->copies().size() - 1;
    t->copies().copy(bad)->transport_rate = 0.0f;
    river_segment *badDam = t->copies().copy(bad)->source_seg;
    for (int button : {708, 710}) {
        SCOPED_TRACE(button == 708 ? "Apply All" : "OK");
        sample::asked().clear();
        GOutputsValid_[1] = 1;
        GraphReloads reloads;
        t->button(button)->click();
        kitProcessEvents();
        EXPECT_EQ(GOutputsValid_[1].load(), 1);
        EXPECT_EQ(reloads.count, 0);
        ASSERT_EQ(ZatTransportTool::instance(), t);
        ASSERT_EQ(sample::asked().size(), 1u);
        EXPECT_EQ(sample::asked()[0].text, "Transport speed - the speed must be above 0 mi/day");
        EXPECT_EQ(t->copies().current()->source_seg, badDam);
        for (auto &[d, rec] : saved_->saved_) {
            ASSERT_NE(d->dam->transport, nullptr) << d->seg_name;
            EXPECT_TRUE(same(*d->dam->transport, rec)) << d->seg_name;
        }
    }
    // Mended, OK writes the list and closes.
    t->copies().copy(bad)->transport_rate = 80.0f;
    t->button(710)->click();
    kitProcessEvents();
    EXPECT_EQ(ZatTransportTool::instance(), nullptr);
    EXPECT_EQ(deleted->dam->transport, nullptr);
    ASSERT_NE(badDam->dam->transport, nullptr);
    EXPECT_EQ(badDam->dam->transport->transport_rate, 80.0f);
}

// A value outside its row's range (a start, restart or stop day 0-365 or
// count 0-2000, low days 0-365, flow 0-250, passage 0-100 %, speed 0-500)
// is refused with the range and the value as typed; the field shows the
// value in force again and nothing changes.
TEST_F(TransportToolTest, ValuesOutsideEachRowsRangeAreRefusedWithTheRange)
{
    ZatTransportTool *t = open();
    translist *c = t->copies().current();
    ASSERT_NE(c, nullptr);
    using R = ZatTransportTool::Row;
    struct Case {
        R row;
        int byDate;
        const char *typed;
        const char *said;
    } cases[] = {
        {R::Start, 1, "999", "999 is outside the range [0 - 365]."},
        {R::Start, 1, "366", "366 is outside the range [0 - 365]."},
        {R::Start, 1, "-1", "-1 is outside the range [0 - 365]."},
        {R::Start, 0, "2500", "2500 is outside the range [0 - 2000]."},
        {R::Restart, 1, "999", "999 is outside the range [0 - 365]."},
        {R::Restart, 1, "-1", "-1 is outside the range [0 - 365]."},
        {R::Restart, 0, "2001", "2001 is outside the range [0 - 2000]."},
        {R::EndDay, 1, "999", "999 is outside the range [0 - 365]."},
        {R::EndDay, 1, "366", "366 is outside the range [0 - 365]."},
        {R::EndDay, 1, "-1", "-1 is outside the range [0 - 365]."},
        {R::EndCount, 1, "2001", "2001 is outside the range [0 - 2000]."},
        {R::EndCount, 1, "-1", "-1 is outside the range [0 - 2000]."},
        {R::EndCount, 1, "2500000", "2500000 is outside the range [0 - 2000]."},
        {R::LowDays, 1, "366", "366 is outside the range [0 - 365]."},
        {R::LowDays, 1, "-1", "-1 is outside the range [0 - 365]."},
        {R::HighFlow, 1, "251", "251 is outside the range [0 - 250]."},
        {R::HighFlow, 1, "-1", "-1 is outside the range [0 - 250]."},
        {R::Passage, 1, "101", "101 is outside the range [0 - 100]."},
        {R::Passage, 1, "-1", "-1 is outside the range [0 - 100]."},
        {R::Speed, 1, "501", "501 is outside the range [0 - 500]."},
        {R::Speed, 1, "-5", "-5 is outside the range [0 - 500]."},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(int(k.row)) + " " + k.typed);
        c->start_by_date = k.byDate;
        c->restart_by_date = k.byDate;
        t->updateDialog();
        const std::string inForce = t->edit(k.row)->text();
        const translist before = *c;
        sample::asked().clear();
        type(t, k.row, k.typed);
        ASSERT_EQ(sample::asked().size(), 1u);
        EXPECT_EQ(sample::asked()[0].text, k.said);
        EXPECT_EQ(sample::asked()[0].title, "Transport Tool");
        EXPECT_EQ(t->edit(k.row)->text(), inForce);
        EXPECT_EQ(t->slider(k.row)->pos(), std::atoi(inForce.c_str()));
        EXPECT_TRUE(same(*c, before));
        EXPECT_FALSE(t->dirtyShown());
    }
    // The ends of the range are taken.
    c->start_by_date = 1;
    t->updateDialog();
    sample::asked().clear();
    type(t, R::Start, "365");
    EXPECT_TRUE(sample::asked().empty());
    EXPECT_EQ(c->start_date, 365);
    // The refusals as the user sees them.
    kitSetModalHook(nullptr);
    auto shot = shootNextMessageBox("transport-start-refused-box");
    type(t, R::Start, "999");
    EXPECT_TRUE(shot->taken);
    EXPECT_EQ(shot->text, "999 is outside the range [0 - 365].");
    EXPECT_EQ(t->edit(R::Start)->text(), "365");
    EXPECT_TRUE(kitGrab(t, shotPath("transport-start-refused").c_str()));
    const std::string stopInForce = t->edit(R::EndDay)->text();
    shot = shootNextMessageBox("transport-stop-refused-box");
    type(t, R::EndDay, "999");
    EXPECT_TRUE(shot->taken);
    EXPECT_EQ(shot->text, "999 is outside the range [0 - 365].");
    EXPECT_EQ(t->edit(R::EndDay)->text(), stopInForce);
    EXPECT_TRUE(kitGrab(t, shotPath("transport-stop-refused").c_str()));
    const std::string daysInForce = t->edit(R::LowDays)->text();
    shot = shootNextMessageBox("transport-low-days-refused-box");
    type(t, R::LowDays, "366");
    EXPECT_TRUE(shot->taken);
    EXPECT_EQ(shot->text, "366 is outside the range [0 - 365].");
    EXPECT_EQ(t->edit(R::LowDays)->text(), daysInForce);
    EXPECT_TRUE(kitGrab(t, shotPath("transport-low-days-refused").c_str()));
}

// Every numeric field: text that is no whole number is refused with the
// reason and the field shows the value in force again; nothing changes.
// Leaving a field unchanged changes nothing, even when the value in force
// lies outside the slider's range.
TEST_F(TransportToolTest, TextThatIsNoWholeNumberIsRefusedInEveryField)
{
    ZatTransportTool *t = open();
    translist *c = t->copies().current();
    ASSERT_NE(c, nullptr);
    using R = ZatTransportTool::Row;
    for (int r = 0; r < R::RowCount; ++r) {
        const R row = R(r);
        SCOPED_TRACE(r);
        const std::string inForce = t->edit(row)->text();
        for (const char *typed : {"abc", "", "12x", "7.5", " "}) {
            SCOPED_TRACE(typed);
            const translist before = *c;
            sample::asked().clear();
            type(t, row, typed);
            ASSERT_EQ(sample::asked().size(), 1u);
            EXPECT_EQ(sample::asked()[0].text, std::string("\"") + typed + "\" is not a whole number.");
            EXPECT_EQ(sample::asked()[0].title, "Transport Tool");
            EXPECT_EQ(t->edit(row)->text(), inForce);
            EXPECT_TRUE(same(*c, before));
            EXPECT_FALSE(t->dirtyShown());
        }
        // Blanks around a number are fine.
        sample::asked().clear();
        type(t, row, " 42 ");
        EXPECT_TRUE(sample::asked().empty());
        EXPECT_EQ(t->edit(row)->text(), "42");
        EXPECT_EQ(t->slider(row)->pos(), 42);
        t->cbReset();
    }
    // A speed beyond the slider's range (as a data file may give) stays
    // when its field is left unchanged; another one outside the range is
    // refused and the value in force stays; one within it is taken.
    c->transport_rate = 600.0f;
    t->updateDialog();
    EXPECT_EQ(t->edit(R::Speed)->text(), "600");
    sample::asked().clear();
    type(t, R::Speed, "600");
    EXPECT_TRUE(sample::asked().empty());
    EXPECT_EQ(c->transport_rate, 600.0f);
    EXPECT_EQ(t->edit(R::Speed)->text(), "600");
    EXPECT_FALSE(t->dirtyShown());
    type(t, R::Speed, "700");
    ASSERT_EQ(sample::asked().size(), 1u);
    EXPECT_EQ(sample::asked()[0].text, "700 is outside the range [0 - 500].");
    EXPECT_EQ(c->transport_rate, 600.0f);
    EXPECT_EQ(t->edit(R::Speed)->text(), "600");
    EXPECT_FALSE(t->dirtyShown());
    type(t, R::Speed, "450");
    EXPECT_EQ(c->transport_rate, 450.0f);
    EXPECT_EQ(t->edit(R::Speed)->text(), "450");
    EXPECT_TRUE(t->dirtyShown());
}

// With no transport selected the rows are greyed with their names and
// range texts; a selection enables them again.
TEST_F(TransportToolTest, NothingSelectedGreysEveryRowWithItsTexts)
{
    ZatTransportTool *t = open();
    using R = ZatTransportTool::Row;
    auto texts = [t](R row) {
        std::vector<std::string> out;
        for (zWindow *w : t->rowTexts(row))
            out.push_back(dynamic_cast<zStaticText *>(w)->text());
        return out;
    };
    EXPECT_EQ(texts(R::Start).size(), 2u); // the high end follows the start mode
    EXPECT_EQ(texts(R::EndDay), (std::vector<std::string>{"0", "on day", "365"}));
    EXPECT_EQ(texts(R::Passage), (std::vector<std::string>{"0", "passage > (%):", "100"}));
    EXPECT_EQ(texts(R::Speed), (std::vector<std::string>{"0", "Transport speed (mi/day)", "500"}));
    zWindow *restartName = t->labelOf(670);
    ASSERT_NE(restartName, nullptr);
    EXPECT_EQ(dynamic_cast<zStaticText *>(restartName)->text(), "Restart Transportation");
    for (bool selected : {false, true}) {
        SCOPED_TRACE(selected);
        t->copies().select(selected ? 0 : -1);
        t->updateDialog();
        for (int r = 0; r < R::RowCount; ++r) {
            EXPECT_EQ(t->edit(R(r))->isEnabled(), selected) << r;
            EXPECT_EQ(t->slider(R(r))->isEnabled(), selected) << r;
            ASSERT_GE(t->rowTexts(R(r)).size(), 2u) << r;
            for (zWindow *w : t->rowTexts(R(r)))
                EXPECT_EQ(w->isEnabled(), selected) << r << " " << dynamic_cast<zStaticText *>(w)->text();
        }
        EXPECT_EQ(restartName->isEnabled(), selected);
        if (!selected)
            kitGrab(t, shotPath("transport-tool-nothing-selected").c_str());
    }
}

} // namespace
