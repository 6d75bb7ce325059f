// Layout controls: check-box group ids and announcements, the row-column
// box owning its controls, the tab strip's page announcements and the
// one-line prompt answered and cancelled.
#include "dialogs/layout_controls.h"

#include "kit/app.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

// Builds each layout control inside a shown popup frame, drives it as a user would (clicks, tab
// choices, typed text, button commands) and records what it announces in Heard, whose static
// callbacks append each call's arguments as one tuple. The two-argument tab announcement is padded
// with -1 so both event kinds share one list. After each test the fixture clears the prompt's
// onOpen hook and deletes the frame, so a hook set by one test never runs in the next.
struct Heard {
    std::vector<std::tuple<int, int, int>> calls;
    static void _cb(void *r, const int a, const int b, const int c) { static_cast<Heard *>(r)->calls.emplace_back(a, b, c); }
    static void _cb2(void *r, const int a, const int b) { static_cast<Heard *>(r)->calls.emplace_back(a, b, -1); }
};

class LayoutTest : public ::testing::Test {
protected:
    // The kit is started once for the whole suite, before any frame is made in SetUp.
    static void SetUpTestSuite() { kitInit(); }
    void SetUp() override
    {
        frame = new zPopupFrame(nullptr, new zFrameSizer(0, 0, 400, 200), FRAME_NORMAL, "layout");
        frame->show();
    }
    void TearDown() override
    {
        ZatPromptForString::onOpen = nullptr;
        delete frame;
        kitProcessEvents();
    }
    zPopupFrame *frame = nullptr;
    Heard heard;
};

TEST_F(LayoutTest, CheckBoxGroupNumbersItsBoxesFromTheGroupId)
{
    const char *names[] = {"T", "D", "S"};
    auto *g = new ZatCheckBoxGroup(frame, zRect(0, 0, 120, 24), 7, names, 3);
    g->evChanged.attach(new utMaplet3<const int, const int, const int>(&Heard::_cb, &heard));
    // Box ids run from the group id by index: 7, 8 and 9 for three boxes.
    EXPECT_EQ(g->box(0)->id(), 7);
    EXPECT_EQ(g->box(2)->id(), 9);
    g->box(1)->click();
    ASSERT_EQ(heard.calls.size(), 1u);
    // A click announces the box index, its new checked state and the group id.
    EXPECT_EQ(heard.calls[0], std::make_tuple(1, 1, 7));
    // Out of range: nothing; in range: silent.
    EXPECT_EQ(g->setItem(3, 1), 0);
    EXPECT_EQ(g->setItem(-1, 1), 0);
    // Setting an item in code returns 1 and checks it, but the announcement count below stays at
    // one.
    EXPECT_EQ(g->setItem(2, 1), 1);
    EXPECT_EQ(g->checkItem(2), 1);
    EXPECT_EQ(g->checkItem(5), 0);
    EXPECT_EQ(heard.calls.size(), 1u);
    g->box(1)->click();
    // A second click on the same box announces it unchecked.
    EXPECT_EQ(heard.calls.back(), std::make_tuple(1, 0, 7));
    g->disableGroup();
    EXPECT_FALSE(g->box(0)->isEnabled());
    delete g;
}

// A control that counts its own destruction.
struct Counted : zWindow {
    int *gone;
    Counted(zWindow *p, int *g) : zWindow(p), gone(g) {}
    ~Counted() override { ++*gone; }
};

TEST_F(LayoutTest, DeletingTheBoxDeletesEveryControlInIt)
{
    int gone = 0;
    auto *box = new ZatRowColumnBox(frame, zRect(0, 0, 100, 100));
    // Each Counted has the frame as its parent, yet the box is expected to own it after insertion.
    for (int i = 0; i < 3; ++i) box->insert(new Counted(frame, &gone), i, 0, i, ZAT_ROLE_LABEL);
    ZatItemIterator *it = box->getItemIterator();
    int ids = 0;
    while (ZatItem *item = it->next()) ids = ids * 10 + item->id + 1;
    delete it;
    EXPECT_EQ(ids, 123); // insertion order
    delete box;
    EXPECT_EQ(gone, 3);
}

TEST_F(LayoutTest, TabStripAnnouncesTheNewAndThePreviousPage)
{
    auto *tabs = new ZatImpTabCtrl(frame, [](const zRect &c) { return c; }, 0, "", 99);
    for (const char *t : {"A", "B", "C"}) tabs->appendTab(t);
    tabs->evPageChanged.attach(new utMaplet2<const int, const int>(&Heard::_cb2, &heard));
    tabs->userSelect(2);
    tabs->userSelect(1);
    ASSERT_EQ(heard.calls.size(), 2u);
    // Tuples are (new page, previous page): first from 0 to 2, then from 2 to 1.
    EXPECT_EQ(heard.calls[0], std::make_tuple(2, 0, -1));
    EXPECT_EQ(heard.calls[1], std::make_tuple(1, 2, -1));
    zRect page = tabs->pageArea(zRect(0, 0, 400, 200));
    EXPECT_EQ(page, zRect(1, 40, 398, 199));
    delete tabs;
}

TEST_F(LayoutTest, PromptGivesTheTextOnOkAndNothingOnCancel)
{
    struct Case {
        int button;
        int accepted;
        const char *entered;
    } cases[] = {{710, 1, "alt one"}, {706, 0, ""}};
    for (const Case &c : cases) {
        // The hook runs while the prompt is open, so typing and the button command happen before
        // its constructor returns.
        ZatPromptForString::onOpen = [&](ZatPromptForString *p) {
            static_cast<zEditLine *>(p->control(640))->userType("alt one");
            EXPECT_EQ(static_cast<zStaticText *>(p->control(650))->text(), "Name of the alternative:");
            zCommandEvt e(c.button);
            p->command(&e);
        };
        ZatPromptForString p(frame, "New Alternative", "Name of the alternative:", "x");
        EXPECT_EQ(p.accepted(), c.accepted);
        EXPECT_EQ(p.entered(), c.entered);
        EXPECT_EQ(p.caption(), "New Alternative");
    }
}

} // namespace
