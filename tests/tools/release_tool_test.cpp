// The Release Tool and its release graph on the sample river: what Apply,
// Apply All, Reset and Reset All leave in the run's releases after the
// edits a user makes (fields, days redrawn in the graph, new and deleted
// releases), typed days held in the season and text that is no whole
// number refused, the rows greyed with their names when no release is
// selected, the tool's table finding its
// releases again after they were replaced, the run state switching the
// writing buttons (the graph's with them), edits refused while a Monte
// Carlo run works and taken during a scenario run, a range typed into the
// Schedule Tool kept with its release when another is chosen, and a
// scenario run over the applied releases.
#include "tools/release_tool.h"

#include "app/data_control.h"
#include "app/run_guard.h"
#include "app/window_openers.h"
#include "dialogs/dialog_base.h"
#include "dialogs/held_run.h"
#include "dialogs/message_box_shot.h"
#include "dialogs/sample_river.h"
#include "dialogs/shots.h"
#include "dialogs/wait_for.h"
#include "engine/records.h"
#include "graphs/data/passage_tokens.h"
#include "graphs/graph_dialog.h"
#include "graphs/mediator_builder.h"
#include "kit/focus_watch.h"
#include "kit/graph_support.h"
#include "graphs/graph_pane.h"
#include "graphs/schedule_tool.h"
#include "graphs/data/broadcaster.h"
#include "files/datafile_writer.h"
#include "modes/scenario_run.h"
#include "app/ut_utilities.h"

#include <QWidget>
#include "tools/all_windows.h"
#include "tools/release_graph.h"
#include "tools/transport_tool.h"
#include "dialogs/user_press.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <unistd.h>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

// The values of a run release a user can see and change.
struct Values {
    std::string site, spec;
    const stock *stk;
    int start, onset, finish;
    float length;
    std::vector<float> number;
    bool operator==(const Values &) const = default;
};
Values valuesOf(const release *r)
{
    return Values{r->site->name, r->species->name, r->stock, r->start_date, r->smolt_onset, r->smolt_finish,
                  r->length, std::vector<float>(r->number, r->number + STEPS_IN_SEASON)};
}
std::vector<release *> runReleases()
{
    std::vector<release *> v;
    for (release *r = current->releases; r; r = r->next)
        v.push_back(r);
    return v;
}
std::vector<Values> runValues()
{
    std::vector<Values> v;
    for (release *r : runReleases())
        v.push_back(valuesOf(r));
    return v;
}

// Puts the run's releases back as the sample data file has them.
class Snapshot {
public:
    Snapshot()
    {
        for (release *r : runReleases()) {
            release *c = new release;
            copy_release(r, c);
            c->next = c->prev = nullptr;
            saved_.push_back(c);
        }
    }
    ~Snapshot()
    {
        remove_all_releases();
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            activate_release(*it); // each goes to the head: reverse order rebuilds the list
        }
    }
    // New records with the same values in place of the run's (what a Monte
    // Carlo year's re-read does).
    static void replaceRunReleases()
    {
        std::vector<release *> fresh;
        for (release *r : runReleases()) {
            release *c = new release;
            copy_release(r, c);
            c->next = c->prev = nullptr;
            fresh.push_back(c);
        }
        remove_all_releases();
        for (auto it = fresh.rbegin(); it != fresh.rend(); ++it)
            activate_release(*it);
    }

private:
    std::vector<release *> saved_;
};

class ReleaseToolTest : public sample::Test {
protected:
    void SetUp() override
    {
        sample::Test::SetUp();
        registerAllWindows();
        snapshot_ = std::make_unique<Snapshot>();
        ASSERT_GE(runReleases().size(), 3u);
    }
    void TearDown() override
    {
        if (ZatReleaseTool *t = ZatReleaseTool::instance())
            delete t;
        kitProcessEvents();
        snapshot_.reset();
        held::hold(held::Run::none);
        sample::Test::TearDown();
    }
    ZatReleaseTool *open(const char *site = "")
    {
        auto *t = static_cast<ZatReleaseTool *>(windowOpeners().releaseTool(site));
        kitProcessEvents();
        return t;
    }
    void type(ZatReleaseTool *t, int row, const char *text)
    {
        t->edit(row)->userType(text);
        t->edit(row)->userReturn();
    }
    void click(ZatReleaseTool *t, int id) { dynamic_cast<zButton *>(t->item(id))->click(); }
    std::unique_ptr<Snapshot> snapshot_;
};

TEST_F(ReleaseToolTest, ApplySemanticsTable)
{
    struct Case {
        const char *what;
        std::function<void(ZatReleaseTool *)> edit;
        // The run's releases expected afterwards, from those before.
        std::function<void(std::vector<Values> &)> expect;
    };
    size_t pos = 0; // where a new release goes in the run
    const Case cases[] = {
        {"changed fields, Apply",
         [this](ZatReleaseTool *t) {
             t->selectRelease(1);
             type(t, 0, "95");
             type(t, 1, "101");
             type(t, 3, "120");
             click(t, ZAT_APPLY);
         },
         [](std::vector<Values> &v) {
             v[1].start = 95;
             v[1].onset = 101;
             v[1].length = 120.0f;
         }},
        {"changed fields without Apply",
         [this](ZatReleaseTool *t) {
             t->selectRelease(0);
             type(t, 2, "200");
         },
         [](std::vector<Values> &) {}},
        {"numbers redrawn in the graph, Apply",
         [](ZatReleaseTool *t) {
             t->selectRelease(0);
             ZasReleaseEGDT *k = t->token();
             const int s = t->currentRelease()->start_date;
             k->values[size_t(s + 2)] = 5000.0;
             k->SetDirty();
             t->cbApply();
         },
         [](std::vector<Values> &v) {
             v[0].number[4] = 5000.0f;
             v[0].number[5] = 0.0f;
         }},
        {"new release, Apply",
         [this, &pos](ZatReleaseTool *t) {
             t->selectRelease(0);
             t->combo(770)->userSelect(1);
             t->combo(771)->userSelect(2);
             t->combo(772)->userSelect(t->combo(772)->count() - 1); // "Generic"
             pos = size_t(t->copies().currentIndex() + 1); // after the current release
             click(t, 700);
             type(t, 0, "120");
             click(t, ZAT_APPLY);
         },
         [&pos](std::vector<Values> &v) {
             Values n{release_site->next->name, specs[2].name, &specs[2].stock, 120, 70, 70, 0.0f,
                      std::vector<float>(STEPS_IN_SEASON, 0.0f)};
             n.number[0] = 100000.0f;
             v.insert(v.begin() + long(pos), n);
         }},
        {"delete, Apply",
         [this](ZatReleaseTool *t) {
             t->selectRelease(2);
             click(t, 701);
             click(t, ZAT_APPLY);
         },
         [](std::vector<Values> &) {}},
        {"delete, Apply All",
         [this](ZatReleaseTool *t) {
             t->selectRelease(2);
             click(t, 701);
             click(t, ZAT_APPLYALL);
         },
         [](std::vector<Values> &v) { v.erase(v.begin() + 2); }},
        {"Apply All over several releases",
         [this](ZatReleaseTool *t) {
             t->selectRelease(0);
             type(t, 0, "100");
             t->selectRelease(2);
             type(t, 3, "90");
             click(t, ZAT_APPLYALL);
         },
         [](std::vector<Values> &v) {
             v[0].start = 100;
             v[2].length = 90.0f;
         }},
        {"Reset of a changed release, Apply All",
         [this](ZatReleaseTool *t) {
             t->selectRelease(1);
             type(t, 0, "150");
             click(t, ZAT_RESET);
             click(t, ZAT_APPLYALL);
         },
         [](std::vector<Values> &) {}},
        {"Reset All after edits, Apply All",
         [this](ZatReleaseTool *t) {
             t->selectRelease(0);
             type(t, 0, "150");
             click(t, 700);
             click(t, ZAT_RESETALL);
             click(t, ZAT_APPLYALL);
         },
         [](std::vector<Values> &) {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Values> expected = runValues();
        // Work fields the engine left from a game: a write must not keep them.
        for (release *r : runReleases()) {
            r->migr_draw = 1.0f;
            r->dam_rls_seg = r->path;
        }
        ZatReleaseTool *t = open();
        c.edit(t);
        c.expect(expected);
        EXPECT_EQ(runValues(), expected);
        for (release *r : runReleases()) {
            ASSERT_NE(r->path, nullptr);
            EXPECT_EQ(r->path->seg, r->site->seg);
        }
        if (t->copies().currentIndex() >= 0 && !t->copies().currentChanged()) {
            EXPECT_FALSE(t->dirtyShown());
        }
        delete t;
        kitProcessEvents();
        // A written release holds no stale work field.
        std::vector<release *> after = runReleases();
        if (std::strstr(c.what, "Apply All")) {
            for (release *r : after) {
                EXPECT_EQ(r->migr_draw, 0.0f);
                EXPECT_EQ(r->dam_rls_seg, nullptr);
            }
        }
        snapshot_ = std::make_unique<Snapshot>(); // the next case starts from this run
        snapshot_.reset();
        snapshot_ = std::make_unique<Snapshot>();
    }
}

TEST_F(ReleaseToolTest, ApplyWithoutGraphEditsKeepsTheHalfDaySplit)
{
    release *r0 = current->releases;
    r0->number[0] = 300.0f;
    r0->number[1] = 700.0f;
    ZatReleaseTool *t = open();
    t->selectRelease(0);
    EXPECT_DOUBLE_EQ(t->token()->values[size_t(r0->start_date)], 1000.0);
    type(t, 3, "77");
    click(t, ZAT_APPLY);
    EXPECT_EQ(r0->number[0], 300.0f);
    EXPECT_EQ(r0->number[1], 700.0f);
    // A graph edit of another day leaves this one as it is, too.
    t->token()->values[size_t(r0->start_date + 1)] = 42.0;
    t->token()->SetDirty();
    t->token()->SetData();
    click(t, ZAT_APPLY);
    EXPECT_EQ(r0->number[0], 300.0f);
    EXPECT_EQ(r0->number[1], 700.0f);
    EXPECT_EQ(r0->number[2], 42.0f);
    EXPECT_EQ(r0->number[3], 0.0f);
}

TEST_F(ReleaseToolTest, TypedDaysAndTheGraph)
{
    ZatReleaseTool *t = open();
    t->selectRelease(0);
    // A day outside the season (0 - 365) is refused in every day field with
    // the range; the field and slider show the value in force again.
    struct Case {
        int row;
        const char *typed;
        long stored, slider;
        const char *said;
    } cases[] = {
        {0, "300", 300, 300, nullptr},
        {0, "-5", 300, 300, "-5 is outside the range [0 - 365]."},
        {0, "999", 300, 300, "999 is outside the range [0 - 365]."},
        {0, "365", 365, 365, nullptr},
        {0, "0", 0, 0, nullptr},
        {1, "200", 200, 200, nullptr},
        {1, "366", 200, 200, "366 is outside the range [0 - 365]."},
        {2, "250", 250, 250, nullptr},
        {2, "400", 250, 250, "400 is outside the range [0 - 365]."},
        {2, "-1", 250, 250, "-1 is outside the range [0 - 365]."},
        {3, "350", 350, 300, nullptr}, // the length is no day; its slider shows its end
    };
    const ZatReleaseCopies::Field fields[] = {ZatReleaseCopies::ReleaseDay, ZatReleaseCopies::SmoltOnset,
                                              ZatReleaseCopies::SmoltFinish, ZatReleaseCopies::Length};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + " " + c.typed);
        sample::asked().clear();
        type(t, c.row, c.typed);
        EXPECT_EQ(ZatReleaseCopies::field(t->currentRelease(), fields[c.row]), c.stored);
        EXPECT_EQ(t->edit(c.row)->text(), std::to_string(c.stored));
        EXPECT_EQ(t->slider(c.row)->pos(), c.slider);
        if (c.said) {
            ASSERT_EQ(sample::asked().size(), 1u);
            EXPECT_EQ(sample::asked()[0].text, c.said);
            EXPECT_EQ(sample::asked()[0].title, "Release Tool");
        } else {
            EXPECT_TRUE(sample::asked().empty());
        }
    }
    // The refusal as the user sees it.
    kitSetModalHook(nullptr);
    auto shot = shootNextMessageBox("release-day-refused-box");
    type(t, 0, "999");
    EXPECT_TRUE(shot->taken);
    EXPECT_EQ(shot->text, "999 is outside the range [0 - 365].");
    EXPECT_EQ(t->edit(0)->text(), "0");
    EXPECT_TRUE(kitGrab(t, shotPath("release-day-refused").c_str()));
    sample::recordQuestions();
    EXPECT_TRUE(t->dirtyShown());
    // Text that is no whole number is refused in every field with the
    // reason; the field shows the value in force and the copy keeps it.
    for (int row = 0; row < 4; ++row) {
        const long kept = ZatReleaseCopies::field(t->currentRelease(), fields[row]);
        for (const char *typed : {"abc", "", "1.5", "12 days"}) {
            SCOPED_TRACE(typed);
            sample::asked().clear();
            type(t, row, typed);
            ASSERT_EQ(sample::asked().size(), 1u) << row;
            EXPECT_EQ(sample::asked()[0].text, std::string("\"") + typed + "\" is not a whole number.");
            EXPECT_EQ(sample::asked()[0].title, "Release Tool");
            EXPECT_EQ(t->edit(row)->text(), std::to_string(kept)) << row;
            EXPECT_EQ(ZatReleaseCopies::field(t->currentRelease(), fields[row]), kept) << row;
        }
    }
    sample::asked().clear();
    type(t, 0, " 0300 ");
    EXPECT_TRUE(sample::asked().empty());
    EXPECT_EQ(t->edit(0)->text(), "300");
    // A day field gaining the focus shows its date; the length field none.
    kitGiveFocus(t->edit(0));
    EXPECT_EQ(dynamic_cast<zStaticText *>(t->item(802))->text(), "Oct 27");
    kitGiveFocus(t->edit(3));
    EXPECT_EQ(dynamic_cast<zStaticText *>(t->item(802))->text(), "");
    // Release day 300: the graph shows days 300..365 only.
    const std::vector<double> &v = t->token()->values;
    for (int d = 0; d < 300; ++d)
        ASSERT_EQ(v[size_t(d)], 0.0) << d;
    EXPECT_GT(v[300], 0.0);
    // A mouse value of 5000 becomes 5000 fish in the first half-day step.
    t->token()->values[302] = 5000.0;
    t->token()->SetDirty();
    t->token()->SetData();
    EXPECT_EQ(t->currentRelease()->number[4], 5000.0f);
    EXPECT_EQ(t->currentRelease()->number[5], 0.0f);
    EXPECT_DOUBLE_EQ(t->token()->values[302], 5000.0);
    kitGrab(t->graphWindow(), shotPath("release-graph-edited").c_str());
}

TEST_F(ReleaseToolTest, SelectionCaptionAndListNames)
{
    // Three releases of one site, species and stock in a row: B, C.
    release *first = current->releases;
    for (int i = 0; i < 2; ++i) {
        release *c = construct_release();
        copy_release(first, c);
        c->next = c->prev = nullptr;
        activate_release(c);
    }
    // The last site loses its releases (the snapshot puts them back).
    rel_site *lastSite = release_site;
    while (lastSite->next)
        lastSite = lastSite->next;
    for (release *r : runReleases())
        if (r->site == lastSite)
            delete_release(r);
    ZatReleaseTool *t = open();
    const std::string base = t->copies().name(0);
    EXPECT_EQ(t->copies().name(1), base + " B");
    EXPECT_EQ(t->copies().name(2), base + " C");
    EXPECT_EQ(t->combo(773)->count(), t->copies().size());
    // A site without releases: nothing selected, the defaults shown, rows off.
    std::string empty;
    for (rel_site *s = release_site; s; s = s->next)
        if (t->copies().findSite(s->name) < 0)
            empty = s->name;
    ASSERT_EQ(empty, lastSite->name);
    {
        t->selectRelease(empty.c_str());
        EXPECT_EQ(t->currentRelease(), nullptr);
        EXPECT_EQ(t->caption().rfind("Release Tool: " + empty + " (", 0), 0u) << t->caption();
        const char *shown[] = {"80", "70", "70", "0"};
        const char *names[] = {"Release Start", "Smoltification Onset", "Smoltification Done",
                               "Release Length (mm)"};
        for (int r = 0; r < 4; ++r) {
            EXPECT_EQ(t->edit(r)->text(), shown[r]);
            EXPECT_FALSE(t->edit(r)->isEnabled());
            // The row's name is greyed with its field.
            auto *name = dynamic_cast<zStaticText *>(t->labelOf(750 + r));
            ASSERT_NE(name, nullptr) << r;
            EXPECT_EQ(name->text(), names[r]);
            EXPECT_FALSE(name->isEnabled()) << names[r];
        }
        EXPECT_EQ(t->token()->isWritable(), 0);
        t->cbApply(); // nothing to write
        kitGrab(t, shotPath("release-tool-no-release").c_str());
    }
    // "Generic" in the stock box matches any stock of the site and species.
    t->selectRelease(0);
    EXPECT_TRUE(t->labelOf(750)->isEnabled());
    const release *r = t->currentRelease();
    t->combo(772)->userSelect(t->combo(772)->count() - 1);
    EXPECT_EQ(t->currentRelease(), r);
    // Hovering a release site follows it only with "Select With Mouse".
    t->selectRelease(0);
    ZatGraphUpdateMed::instance()->updateGraphs(empty.c_str(), 40);
    EXPECT_EQ(t->currentRelease(), r);
    dynamic_cast<zCheckBox *>(t->item(715))->check(true);
    ZatGraphUpdateMed::instance()->updateGraphs(empty.c_str(), 40);
    EXPECT_EQ(t->currentRelease(), nullptr);
    // Reset of a release made in the tool drops it and selects the next one.
    t->selectRelease(0);
    const int n = t->copies().size();
    t->cbCreate();
    EXPECT_EQ(t->copies().currentIndex(), 1);
    EXPECT_FALSE(t->copies().currentHasSource());
    t->cbReset();
    EXPECT_EQ(t->copies().size(), n);
    EXPECT_EQ(t->copies().currentIndex(), 1);
}

TEST_F(ReleaseToolTest, RunThreadAliveSwitchesWritingOffAndTheTableFindsItsReleasesAgain)
{
    ZatReleaseTool *t = open();
    ZatGraphDialog *g = t->graphWindow();
    ASSERT_NE(g, nullptr);
    // The graph's buttons act through the tool: off with the tool's.
    const int writing[] = {int(ZAT_OK), int(ZAT_APPLY), int(ZAT_APPLYALL), int(ZAT_RESET), int(ZAT_RESETALL)};
    t->selectRelease(1);
    type(t, 3, "66");
    run_thread_alive = 1;
    GERunStatusChanged_.notify();
    for (int id : writing) {
        EXPECT_FALSE(t->item(id)->isEnabled()) << id;
        EXPECT_FALSE(g->buttonById(id)->isEnabled()) << id;
    }
    t->cbReset();
    t->cbApply();
    EXPECT_EQ(t->currentRelease()->length, 66.0f);
    // The run re-read its data: every release is a new record.
    Snapshot::replaceRunReleases();
    run_thread_alive = 0;
    GERunStatusChanged_.notify();
    for (int id : writing) {
        EXPECT_TRUE(t->item(id)->isEnabled()) << id;
        EXPECT_TRUE(g->buttonById(id)->isEnabled()) << id;
    }
    // Without a release the graph's Reset has nothing to act on.
    t->copies().selectNone();
    t->updateDialog();
    EXPECT_FALSE(g->buttonById(ZAT_RESET)->isEnabled());
    EXPECT_TRUE(g->buttonById(ZAT_RESETALL)->isEnabled());
    t->selectRelease(1);
    const std::vector<Values> before = runValues();
    click(t, ZAT_APPLY);
    std::vector<Values> expected = before;
    expected[1].length = 66.0f;
    EXPECT_EQ(runValues(), expected);
    // Reset reads the new record too.
    type(t, 3, "12");
    click(t, ZAT_RESET);
    EXPECT_EQ(t->currentRelease()->length, 66.0f);
}

// While a Monte Carlo run works nothing is edited in the tool or its graph:
// the controls that edit are off, an edit that arrives all the same (a
// command, a field left, a slider moved, a stroke across the graph) is
// refused with the box and leaves every copy as it was, so nothing is
// dropped when the run's end makes the copies again; once it has ended the
// same edit is made. During a scenario run the same edit is taken into the
// copy without a word, Apply waiting for the run's end, and the copy keeps
// it after the run.
TEST_F(ReleaseToolTest, EditsAreRefusedDuringAMonteCarloRunAndTakenDuringAScenarioRun)
{
    auto copies = [](ZatReleaseTool *t) {
        std::vector<Values> v;
        for (int i = 0; i < t->copies().size(); ++i)
            v.push_back(valuesOf(t->copies().entry(i).copy));
        return v;
    };
    // A stroke along the top of the plot over five days of the release.
    auto stroke = [](ZatReleaseTool *t) {
        ZatGraphPane *p = t->graphWindow()->pane();
        p->kitRender();
        const zRect r = p->getGraphRegion(-1, -1);
        const int xMax = int(t->token()->xMax);
        auto px = [&](int day) {
            for (int x = r.left; x <= r.right; ++x)
                if (int(double(x - r.left) / (r.right - r.left) * xMax) - 1 == day)
                    return x;
            return r.left;
        };
        const int s = t->currentRelease()->start_date;
        kitSendMouse(p, KIT_MOUSE_PRESS, zPoint(px(s + 2), r.top + 2), MK_LBUTTON, MK_LBUTTON);
        for (int d = s + 3; d <= s + 6; ++d)
            kitSendMouse(p, KIT_MOUSE_MOVE, zPoint(px(d), r.top + 2), 0, MK_LBUTTON);
        kitSendMouse(p, KIT_MOUSE_RELEASE, zPoint(px(s + 6), r.top + 2), MK_LBUTTON, 0);
    };
    struct Case {
        const char *what;
        int control; // the control that edits (0: the graph)
        std::function<void(ZatReleaseTool *)> edit;
    };
    const Case cases[] = {
        {"Delete This Release", 701, [](ZatReleaseTool *t) { held::command(t, 701); }},
        {"Create", 700, [](ZatReleaseTool *t) { held::command(t, 700); }},
        {"a length typed", 643, [&](ZatReleaseTool *t) { type(t, 3, "66"); }},
        {"a release day typed", 640, [&](ZatReleaseTool *t) { type(t, 0, "123"); }},
        {"the onset slider", 751, [](ZatReleaseTool *t) { t->slider(1)->userDrag(t->slider(1)->pos() + 7); }},
        {"a stroke across the graph", 0, stroke},
    };
    for (const Case &c : cases)
        for (const held::Run run : {held::Run::monteCarlo, held::Run::scenario}) {
            SCOPED_TRACE(std::string(c.what) + " during " + held::name(run));
            const bool refused = run == held::Run::monteCarlo;
            // A tool of its own for each case: copies as the records hold them.
            ZatReleaseTool *t = open();
            ZatGraphDialog *g = t->graphWindow();
            ASSERT_NE(g, nullptr);
            t->selectRelease(1);
            held::hold(run);
            if (c.control != 0) {
                EXPECT_EQ(t->item(c.control)->isEnabled(), !refused);
            }
            EXPECT_FALSE(t->item(ZAT_APPLY)->isEnabled());
            if (&c == &cases[0]) {
                EXPECT_TRUE(kitGrab(t, shotPath(refused ? "release-tool-edits-off-during-monte-carlo-run"
                                                        : "release-tool-edits-on-during-scenario-run")
                                           .c_str()));
            }
            const std::vector<Values> before = copies(t);
            sample::asked().clear();
            c.edit(t);
            if (refused) {
                held::expectEditRefusedOnce(sample::asked(), c.control != 0 ? "Release Tool" : g->caption());
                EXPECT_EQ(copies(t), before);
                EXPECT_EQ(t->copies().currentIndex(), 1);
                for (int row = 0; row < 4; ++row)
                    EXPECT_EQ(t->edit(row)->text(),
                              std::to_string(ZatReleaseCopies::field(t->currentRelease(), ZatReleaseCopies::Field(row))));
            } else {
                EXPECT_TRUE(sample::asked().empty());
                EXPECT_NE(copies(t), before);
            }
            const std::vector<Values> during = copies(t);
            held::hold(held::Run::none);
            if (refused) {
                // The run's end: the edit is made, without a word.
                if (c.control != 0) {
                    EXPECT_TRUE(t->item(c.control)->isEnabled());
                }
                sample::asked().clear();
                c.edit(t);
                EXPECT_TRUE(sample::asked().empty());
                EXPECT_NE(copies(t), before);
            } else {
                EXPECT_EQ(copies(t), during);
            }
            delete t;
            kitProcessEvents();
        }
    // The box as the user sees it.
    ZatReleaseTool *t = open();
    t->selectRelease(0);
    held::hold(held::Run::monteCarlo);
    kitSetModalHook(nullptr);
    auto shot = shootNextMessageBox("release-tool-edit-refused-during-monte-carlo-run-box");
    type(t, 3, "55");
    EXPECT_TRUE(shot->taken);
    EXPECT_EQ(shot->text, kZatEditDuringRun);
    sample::recordQuestions();
    EXPECT_NE(t->edit(3)->text(), "55");
    held::hold(held::Run::none);
    // Opened during a Monte Carlo run, the tool shows the releases of the
    // alternative running and says so until the run's end makes its copies
    // again from the user's releases.
    delete t;
    kitProcessEvents();
    held::hold(held::Run::monteCarlo);
    t = open();
    const std::string mark = kReleaseToolAlternativeMark;
    EXPECT_NE(t->caption().find(mark), std::string::npos) << t->caption();
    EXPECT_TRUE(kitGrab(t, shotPath("release-tool-during-monte-carlo-run").c_str()));
    EXPECT_TRUE(kitGrab(t->graphWindow(), shotPath("release-graph-during-monte-carlo-run").c_str()));
    held::hold(held::Run::none);
    GEPurgeAllIDCs_.notify();
    EXPECT_EQ(t->caption().find(mark), std::string::npos) << t->caption();
}

TEST_F(ReleaseToolTest, GraphButtonsAndClosing)
{
    ZatReleaseTool *t = open();
    ZatGraphDialog *g = t->graphWindow();
    ASSERT_NE(g, nullptr);
    t->selectRelease(0);
    type(t, 0, "111");
    // OK in the graph window applies everything and closes both windows.
    dynamic_cast<zButton *>(g->buttonById(710))->click();
    kitProcessEvents();
    EXPECT_EQ(ZatReleaseTool::instance(), nullptr);
    EXPECT_EQ(current->releases->start_date, 111);
    // Cancel in the tool closes the graph too and writes nothing, also with
    // the focus in the graph's Ymax box (whose loss of focus as the graph
    // goes reaches nothing of it).
    t = open();
    t->selectRelease(0);
    type(t, 0, "112");
    bool ymaxFocused = false;
    kitOnFocusIn(t->graphWindow()->yMaxEdit(), [&ymaxFocused]() { ymaxFocused = true; });
    t->graphWindow()->widget()->activateWindow(); // the user's click there
    kitProcessEvents();
    t->graphWindow()->yMaxEdit()->setFocus();
    kitProcessEvents();
    EXPECT_TRUE(ymaxFocused);
    click(t, ZAT_CANCEL);
    kitProcessEvents();
    EXPECT_EQ(ZatReleaseTool::instance(), nullptr);
    EXPECT_EQ(current->releases->start_date, 111);
    // Opened again without a site, the tool shows the boxes it was closed with.
    const std::string site = ZatReleaseTool::csSiteSave_;
    ASSERT_FALSE(site.empty());
    t = open();
    EXPECT_EQ(t->combo(770)->item(t->combo(770)->selection()), site);
    EXPECT_EQ(t->combo(772)->item(t->combo(772)->selection()), ZatReleaseTool::csStockSave_);
    // Create without a site chosen: the message, nothing added.
    const int n = t->copies().size();
    t->combo(770)->selection(-1);
    sample::asked().clear();
    click(t, 700);
    ASSERT_EQ(sample::asked().size(), 1u);
    EXPECT_EQ(sample::asked()[0].text, "Could not find release site");
    EXPECT_EQ(sample::asked()[0].title, "Release Tool");
    EXPECT_EQ(t->copies().size(), n);
    delete t;
    kitProcessEvents();
    // The map's click on a release site opens the tool there (request 4500).
    ZasMediatorBuilder::instance(appWin)->makeDialog(4500, release_site->next->name.c_str());
    kitProcessEvents();
    ASSERT_NE(ZatReleaseTool::instance(), nullptr);
    EXPECT_EQ(ZatReleaseTool::instance()->combo(770)->item(ZatReleaseTool::instance()->combo(770)->selection()),
              release_site->next->name);
}

// A value typed into the tool and not yet left, then a button of the
// graph window: OK and the Apply buttons take it as the tool's own would,
// or refuse it with its box (both windows then stay open, and nothing is
// written); Cancel drops it. Opened again, the tool shows what OK took.
TEST_F(ReleaseToolTest, TheGraphsButtonsTakeOrRefuseWhatWasTypedIntoTheTool)
{
    const ZatReleaseCopies::Field fields[] = {ZatReleaseCopies::ReleaseDay, ZatReleaseCopies::SmoltOnset,
                                              ZatReleaseCopies::SmoltFinish, ZatReleaseCopies::Length};
    struct Case {
        int button, row;
        const char *typed;
        bool taken;
        const char *said;
        bool closes;
    } cases[] = {
        {ZAT_OK, 3, "150", true, nullptr, true},
        {ZAT_OK, 0, "120", true, nullptr, true},
        {ZAT_OK, 3, "abc", false, "\"abc\" is not a whole number.", false},
        {ZAT_OK, 0, "999", false, "999 is outside the range [0 - 365].", false},
        {ZAT_APPLY, 3, "160", true, nullptr, false},
        {ZAT_APPLYALL, 2, "250", true, nullptr, false},
        {ZAT_APPLY, 1, "-5", false, "-5 is outside the range [0 - 365].", false},
        {ZAT_CANCEL, 3, "170", false, nullptr, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.button) + " " + c.typed);
        ZatReleaseTool *t = open();
        t->selectRelease(0);
        const long before = ZatReleaseCopies::field(current->releases, fields[c.row]);
        sample::asked().clear();
        t->edit(c.row)->userType(c.typed);
        dynamic_cast<zButton *>(t->graphWindow()->buttonById(c.button))->click();
        kitProcessEvents();
        if (c.said) {
            ASSERT_EQ(sample::asked().size(), 1u);
            EXPECT_EQ(sample::asked()[0].text, c.said);
        } else {
            EXPECT_TRUE(sample::asked().empty());
        }
        EXPECT_EQ(ZatReleaseTool::instance() == nullptr, c.closes);
        if (ZatReleaseTool *still = ZatReleaseTool::instance()) {
            EXPECT_NE(still->graphWindow(), nullptr);
            delete still;
            kitProcessEvents();
        }
        EXPECT_EQ(ZatReleaseCopies::field(current->releases, fields[c.row]), c.taken ? std::atol(c.typed) : before);
    }
    // Opened again, the tool shows the length its graph's OK took.
    ZatReleaseTool *t = open();
    t->selectRelease(0);
    t->edit(3)->userType("155");
    dynamic_cast<zButton *>(t->graphWindow()->buttonById(ZAT_OK))->click();
    kitProcessEvents();
    t = open();
    EXPECT_EQ(t->edit(3)->text(), "155");
    EXPECT_TRUE(kitGrab(t, shotPath("release-tool-reopened-with-length-typed").c_str()));
    // The refusal as the user sees it, over the tool the graph's OK left open.
    t->edit(0)->userType("999");
    kitSetModalHook(nullptr);
    auto shot = shootNextMessageBox("release-graph-ok-refuses-typed-day-box");
    dynamic_cast<zButton *>(t->graphWindow()->buttonById(ZAT_OK))->click();
    kitProcessEvents();
    sample::recordQuestions();
    EXPECT_TRUE(shot->taken);
    EXPECT_EQ(shot->text, "999 is outside the range [0 - 365].");
    EXPECT_EQ(ZatReleaseTool::instance(), t);
}

// A range typed into the release graph's Schedule Tool and not set with
// "<<==" belongs to the release shown: choosing another (in "Existing
// releases", in the site, species or stock box, from the Release menu, by
// deleting the one shown or creating one) sets it on that release first,
// or refuses it with the box "<<==" shows, that release still shown with
// its boxes as they were; the pointer passing a site on the map with
// "Select With Mouse" leaves it shown. Set, the boxes show what the user
// chose and the release shown is the one they name, or none, the rows
// greyed and Create making it at the place chosen. The tool's OK then
// writes what each release holds: the range only in the one typed for.
TEST_F(ReleaseToolTest, ARangeTypedIntoTheScheduleToolStaysWithItsRelease)
{
    enum How { Existing, Site, Species, Stock, Menu, Delete, Create, Hover };
    // Chinook 0 at Cinder Pool Site (stock Tarn Wild, released from day
    // 150), a release at Harrow Pool Landing (Sockeye, from day 135) and
    // none of Chinook 0 at Greystone Pool Site or of Coho at Cinder Pool
    // Site, in the sample.
    const char *kTyped = "Cinder Pool Site", *kOther = "Harrow Pool Landing";
    const char *kTypedFor = "Cinder Pool Site (Chinook 0, Tarn Wild)", *kOtherName = "Harrow Pool Landing (Sockeye, Generic)";
    struct Shown {
        const char *site, *species, *stock; // the boxes
        const char *release;                // its list name; null: none
    };
    const Shown typedFor{kTyped, "Chinook 0", "Tarn Wild", kTypedFor};
    struct Case {
        How how;
        const char *value, *said; // said null: taken
        const char *chosen;       // the entry chosen in a box, the site of the menu or the pointer
        Shown after;
    } cases[] = {
        {Existing, "10", nullptr, kOther, {kOther, "Sockeye", "Generic", kOtherName}},
        {Existing, "-1", "Value must be non-negative", kOther, typedFor},
        {Site, "10", nullptr, "Greystone Pool Site", {"Greystone Pool Site", "Chinook 0", "Tarn Wild", nullptr}},
        {Site, "abc", "Value must be a number", "Greystone Pool Site", typedFor},
        {Species, "10", nullptr, "Coho", {kTyped, "Coho", "Tarn Wild", nullptr}},
        {Species, "-1", "Value must be non-negative", "Coho", typedFor},
        // "Generic" names the release typed for too: it stays shown, the box as chosen.
        {Stock, "10", nullptr, "Generic", {kTyped, "Chinook 0", "Generic", kTypedFor}},
        {Stock, "1e3", "Value must be a number", "Generic", typedFor},
        {Menu, "10", nullptr, kOther, {kOther, "Sockeye", "Generic", kOtherName}},
        {Menu, "1e3", "Value must be a number", kOther, typedFor},
        // The release before it is shown.
        {Delete, "10", nullptr, nullptr, {kOther, "Sockeye", "Generic", kOtherName}},
        {Delete, "-1", "Value must be non-negative", nullptr, typedFor},
        {Create, "10", nullptr, nullptr, {kTyped, "Chinook 0", "Tarn Wild", "Cinder Pool Site (Chinook 0, Tarn Wild) B"}},
        {Create, "abc", "Value must be a number", nullptr, typedFor},
        {Hover, "10", nullptr, kOther, typedFor},
    };
    const std::string typedKey = std::string(kTyped) + " Chinook 0 150";
    auto bySite = [] {
        std::map<std::string, Values> v;
        for (release *r : runReleases())
            v[r->site->name + " " + r->species->name + " " + std::to_string(r->start_date)] = valuesOf(r);
        return v;
    };
    auto boxShows = [](ZatReleaseTool *t, int id) {
        zComboBoxBase *b = t->combo(id);
        return b->selection() >= 0 ? b->item(b->selection()) : std::string("(none)");
    };
    for (const Case &c : cases) {
        const char *how[] = {"existing", "site", "species", "stock", "menu", "delete", "create", "hover"};
        SCOPED_TRACE(std::string(how[c.how]) + " " + c.value);
        std::map<std::string, Values> want = bySite();
        ASSERT_EQ(want.count(typedKey), 1u);
        ZatReleaseTool *t = open(kTyped);
        const release *typedCopy = t->currentRelease();
        ASSERT_NE(typedCopy, nullptr);
        ASSERT_EQ(t->copies().name(t->copies().currentIndex()), kTypedFor);
        dynamic_cast<zButton *>(t->graphWindow()->buttonById(714))->click();
        ZatScheduleTool *st = t->graphMediator()->scheduleTool();
        ASSERT_NE(st, nullptr);
        st->startEdit()->userType("180");
        st->stopEdit()->userType("190");
        st->valueEdit()->userType(c.value);
        sample::asked().clear();
        auto choose = [&](int id) {
            const int i = t->combo(id)->find(c.chosen);
            ASSERT_GE(i, 0) << c.chosen;
            t->combo(id)->userSelect(i);
        };
        switch (c.how) {
        case Existing: {
            zComboBoxBase *b = t->combo(773);
            int other = -1;
            for (int i = 0; i < b->count(); ++i)
                if (b->item(i).rfind(c.chosen, 0) == 0)
                    other = i;
            ASSERT_GE(other, 0);
            b->userSelect(other);
            break;
        }
        case Site: choose(770); break;
        case Species: choose(771); break;
        case Stock: choose(772); break;
        case Menu: EXPECT_EQ(open(c.chosen), t); break;
        case Delete: click(t, 701); break;
        case Create: click(t, 700); break;
        case Hover:
            dynamic_cast<zCheckBox *>(t->item(715))->check(true);
            ZatGraphUpdateMed::instance()->updateGraphs(c.chosen, 40);
            break;
        }
        kitProcessEvents();
        if (c.said) {
            EXPECT_EQ(sample::asked().size(), 1u);
            if (!sample::asked().empty()) {
                EXPECT_EQ(sample::asked()[0].text, c.said);
                EXPECT_EQ(sample::asked()[0].title, "Schedule Tool");
            }
            EXPECT_EQ(st->valueEdit()->text(), c.value);
        } else {
            EXPECT_TRUE(sample::asked().empty());
        }
        // Refused (or only passed over), the release typed for stays shown.
        if (c.said || c.how == Hover) {
            EXPECT_EQ(t->currentRelease(), typedCopy);
        }
        // The boxes, the release shown (the title and Existing releases say
        // it) and what may be done with it.
        EXPECT_EQ(boxShows(t, 770), c.after.site);
        EXPECT_EQ(boxShows(t, 771), c.after.species);
        EXPECT_EQ(boxShows(t, 772), c.after.stock);
        const bool any = c.after.release != nullptr;
        EXPECT_EQ(t->currentRelease() != nullptr, any);
        EXPECT_EQ(boxShows(t, 773), any ? c.after.release : "(none)");
        EXPECT_EQ(t->caption(), any ? std::string(c.after.release)
                                    : "Release Tool: " + std::string(c.after.site) + " (" + c.after.species + ", " +
                                          c.after.stock + ")");
        for (int r = 0; r < 4; ++r) {
            EXPECT_EQ(t->edit(r)->isEnabled(), any) << r;
            EXPECT_EQ(t->slider(r)->isEnabled(), any) << r;
        }
        EXPECT_EQ(t->item(701)->isEnabled(), any);
        EXPECT_TRUE(t->item(700)->isEnabled());
        if (c.how == Existing) {
            EXPECT_TRUE(c.said ? kitGrab(t, shotPath("release-tool-other-release-refuses-range-typed").c_str())
                               : kitGrab(st, shotPath("release-schedule-tool-other-release-after-range-set").c_str()));
        }
        if (c.how == Site && !c.said) {
            EXPECT_TRUE(kitGrab(t, shotPath("release-tool-other-site-after-range-set").c_str()));
        }
        // Create makes a release where the boxes say (after the range was
        // set: for the site and species rows here).
        std::string madeKey;
        if (!c.said && (c.how == Create || !any)) {
            if (!any)
                click(t, 700);
            const release *made = t->currentRelease();
            EXPECT_NE(made, nullptr);
            if (made) {
                EXPECT_EQ(made->site->name, c.after.site);
                EXPECT_EQ(made->species->name, c.after.species);
                EXPECT_EQ(ZatReleaseCopies::stockName(made), std::string(c.after.stock));
            }
            madeKey = std::string(c.after.site) + " " + c.after.species + " 80"; // a new release starts on day 80
        }
        if (c.said) {
            delete t;
        } else {
            click(t, ZAT_OK);
            if (c.how == Delete) {
                want.erase(typedKey);
            } else {
                Values &typed = want[typedKey];
                for (int d = 180; d <= 190; ++d) {
                    typed.number[size_t(2 * (d - typed.start))] = 10.0f;
                    typed.number[size_t(2 * (d - typed.start) + 1)] = 0.0f;
                }
            }
        }
        kitProcessEvents();
        EXPECT_EQ(ZatReleaseTool::instance(), nullptr);
        std::map<std::string, Values> got = bySite();
        // The release made holds none of the range.
        if (!madeKey.empty()) {
            EXPECT_EQ(got.count(madeKey), 1u) << madeKey;
            if (got.count(madeKey)) {
                for (int d = 180; d <= 190; ++d)
                    EXPECT_EQ(got[madeKey].number[size_t(2 * (d - 80))], 0.0f) << d;
            }
            got.erase(madeKey);
        }
        EXPECT_TRUE(got == want);
        // The next row starts from the sample's releases.
        snapshot_.reset();
        snapshot_ = std::make_unique<Snapshot>();
    }
}

// Cancel pressed with the mouse while a field holds what the window would
// refuse: the field's loss of the focus to Cancel checks nothing (a box
// would swallow the click), so the window closes at the first press and
// the run keeps its values. Each window with such fields; for the release
// tool also its graph's Cancel, whose window the click makes the active
// one first.
TEST_F(ReleaseToolTest, CancelPressedFromAFieldClosesWithoutCheckingIt)
{
    struct Opened {
        zEditLine *field;
        zWindow *cancel;
    };
    using R = ZatTransportTool::Row;
    // The tool's Cancel, or its graph's (a click into the graph window,
    // which closes the tool with it).
    auto release = [this](int row, bool graphs = false) {
        return [this, row, graphs]() {
            ZatReleaseTool *t = open();
            t->selectRelease(0);
            return Opened{t->edit(row), graphs ? t->graphWindow()->buttonById(ZAT_CANCEL) : t->item(ZAT_CANCEL)};
        };
    };
    auto transport = [](R row) {
        return [row]() {
            auto *t = static_cast<ZatTransportTool *>(windowOpeners().transportTool());
            kitProcessEvents();
            return Opened{t->edit(row), t->control(ZAT_CANCEL)};
        };
    };
    auto anyOpen = [] { return ZatReleaseTool::instance() || ZatTransportTool::instance(); };
    struct Case {
        const char *window;
        std::function<Opened()> open;
        const char *typed;
    } cases[] = {
        {"release day", release(0), "999"},    {"smolt onset", release(1), "-5"},
        {"smolt finish", release(2), "abc"},   {"length", release(3), "100000"},
        {"length", release(3), "12 days"},     {"transport end day", transport(R::EndDay), "999"},
        {"transport speed", transport(R::Speed), "abc"},
        {"release day, the graph's Cancel", release(0, true), "999"},
        {"length, the graph's Cancel", release(3, true), "abc"},
    };
    const std::vector<Values> before = runValues();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.window) + " " + c.typed);
        const Opened w = c.open();
        ASSERT_NE(w.field, nullptr);
        ASSERT_NE(w.cancel, nullptr);
        sample::asked().clear();
        EXPECT_TRUE(typeThenPress(w.field, c.typed, w.cancel));
        for (const kitModalRequest &r : sample::asked())
            ADD_FAILURE() << "asked: " << r.text;
        EXPECT_FALSE(anyOpen());
        delete ZatReleaseTool::instance();
        delete ZatTransportTool::instance();
        kitProcessEvents();
    }
    EXPECT_EQ(runValues(), before);
    // A click into another window is no leaving of the field: nothing is
    // checked. Left for any other button of its window, the field is
    // checked as before.
    const Opened w = release(0)();
    sample::asked().clear();
    EXPECT_TRUE(typeThenPress(w.field, "998", ZatReleaseTool::instance()->graphWindow()->yMaxEdit()));
    for (const kitModalRequest &r : sample::asked())
        ADD_FAILURE() << "asked: " << r.text;
    EXPECT_EQ(w.field->text(), "998");
    EXPECT_TRUE(kitGrab(ZatReleaseTool::instance(), shotPath("release-tool-day-typed-then-graph-clicked").c_str()));
    EXPECT_TRUE(typeThenPress(w.field, "999", ZatReleaseTool::instance()->item(ZAT_APPLY)));
    ASSERT_EQ(sample::asked().size(), 1u);
    EXPECT_EQ(sample::asked()[0].text, "999 is outside the range [0 - 365].");
    EXPECT_NE(ZatReleaseTool::instance(), nullptr);
}

TEST_F(ReleaseToolTest, AScenarioRunUsesTheAppliedReleases)
{
    ZatReleaseTool *t = open();
    t->selectRelease(0);
    click(t, 701); // the first release leaves the run
    t->selectRelease(0);
    const release *kept = t->currentRelease();
    ASSERT_NE(kept, nullptr);
    // A new release at the site of the first remaining one, 2000 fish on its day.
    t->combo(770)->userSelect(t->combo(770)->find(kept->site->name.c_str()));
    click(t, 700);
    t->token()->values[size_t(t->currentRelease()->start_date)] = 2000.0;
    t->token()->SetDirty();
    click(t, ZAT_APPLYALL);
    delete t;
    kitProcessEvents();
    run_mode.running = 1; // the walk over the river goes on while the flag is set
    const int result = run_scenario_mode();
    run_mode.running = 0;
    ASSERT_EQ(result, 0);
    int withPassage = 0;
    for (release *r : runReleases()) {
        ASSERT_NE(r->path, nullptr);
        EXPECT_GT(r->total_released, 0.0f);
        const rls_seg *last = r->path;
        while (last->next)
            last = last->next;
        withPassage += !last->game_data.empty() && last->game_data[0] && last->game_data[0]->passage;
    }
    EXPECT_EQ(withPassage, int(runReleases().size()));
    bool found2000 = false;
    for (release *r : runReleases())
        found2000 |= r->number[0] == 2000.0f && r->total_released == 2000.0f;
    EXPECT_TRUE(found2000);
}

// Apply All after a run puts new releases in place of the run's: until the
// next run the passage histograms say that they were not run, not that a
// share of 0 % of their fish passed.
TEST_F(ReleaseToolTest, AfterApplyAllThePassageHistogramsWaitForTheNextRun)
{
    auto runScenario = [] {
        run_mode.running = 1;
        const int result = run_scenario_mode();
        run_mode.running = 0;
        return result;
    };
    auto totalAt = [](const char *dam) {
        ZasDamPassHistGDT t(dam);
        return t.notice.empty() ? t.xAxisText.substr(0, 14) : t.notice;
    };
    ASSERT_EQ(runScenario(), 0);
    EXPECT_EQ(totalAt("Lowgate Dam"), "total passage ");
    ZatReleaseTool *t = open();
    click(t, ZAT_APPLYALL);
    EXPECT_EQ(totalAt("Lowgate Dam"), kNoRunYet);
    EXPECT_EQ(totalAt("Thistle Dam"), kNoRunYet);
    ASSERT_EQ(runScenario(), 0);
    EXPECT_EQ(totalAt("Lowgate Dam"), "total passage ");
    std::remove("summary.dat"); // the run's summary, in the scratch directory
}

TEST_F(ReleaseToolTest, FromTheMenuToARunOnItsThreadAndASavedDataFile)
{
    appWin->sendCommand(424); // "Release &Tool...."
    kitProcessEvents();
    ZatReleaseTool *t = ZatReleaseTool::instance();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(theReleaseTool_, t);
    // A new release at the second site, 3000 fish on day 123.
    t->combo(770)->userSelect(1);
    click(t, 700);
    type(t, 0, "123");
    t->token()->values[123] = 3000.0;
    t->token()->SetDirty();
    click(t, ZAT_APPLY);
    release *added = nullptr;
    for (release *r : runReleases())
        if (r->start_date == 123 && r->site == release_site->next)
            added = r;
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->number[0], 3000.0f);
    const int index = t->copies().currentIndex();

    // Run Scenario on its thread; the tool follows the run state.
    appWin->sendCommand(528);
    ASSERT_TRUE(kittest::waitFor([] { return appWin->runThread_ == nullptr && !isRunning(); }, 30));
    kitProcessEvents();
    EXPECT_TRUE(t->item(ZAT_APPLY)->isEnabled());
    EXPECT_EQ(t->copies().currentIndex(), index);
    EXPECT_TRUE(t->copies().currentHasSource());
    EXPECT_EQ(t->copies().entry(index).source, added);
    const rls_seg *last = added->path;
    while (last->next)
        last = last->next;
    ASSERT_FALSE(last->game_data.empty());
    ASSERT_NE(last->game_data[0], nullptr);
    EXPECT_EQ(added->total_released, 3000.0f);

    // Saved with the data file.
    char path[] = "/tmp/quelp1-rlsXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_EQ(write_output_file(path), 0);
    std::string word = release_site->next->name;
    std::replace(word.begin(), word.end(), ' ', '_');
    const std::string text = read_text_file(path);
    std::remove(path);
    EXPECT_NE(text.find(word + " 123\n"), std::string::npos);
    std::remove("summary.dat"); // the run's summary, in the scratch directory
}

TEST_F(ReleaseToolTest, BothLayoutSizes)
{
    for (int largeLayout : {0, 1}) {
        appWin->largeScreen_ = largeLayout;
        ZatReleaseTool *t = open(release_site->name.c_str());
        EXPECT_EQ(t->layout()->id, largeLayout ? 825 : 844);
        kitGrab(t, shotPath(std::string("release-tool-") + (largeLayout ? "10pt" : "8pt")).c_str());
        kitGrab(t->graphWindow(), shotPath("release-graph").c_str());
        click(t, ZAT_CANCEL);
        kitProcessEvents();
        EXPECT_EQ(ZatReleaseTool::instance(), nullptr);
    }
    appWin->largeScreen_ = 0;
}

} // namespace
