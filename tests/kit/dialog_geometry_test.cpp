// Where the kit puts top-level windows: inside the part of the screen
// windows may take, whatever position and size the program asked for;
// smaller when they may shrink, never below their least size; a window
// already shown stays where the user put it. And the width a list needs
// for its longest item.
#include "kit/app.h"
#include "kit/controls.h"
#include "kit/dialog_geometry.h"
#include "kit/frame_size.h"
#include "kit/window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>
#include <string>

namespace {

class DialogGeometryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kitInit(); }
    void TearDown() override { kitSetAvailableScreen(zRect()); }
};

bool inside(const zRect &outer, const zRect &r)
{
    return r.left >= outer.left && r.top >= outer.top && r.right <= outer.right && r.bottom <= outer.bottom;
}

std::string show(const zRect &r)
{
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ") " + std::to_string(r.width()) + " x " +
           std::to_string(r.height());
}

TEST_F(DialogGeometryTest, TheScreenOfTheWindowSystemIsUsedUnlessATestGivesOne)
{
    const zRect real = kitAvailableScreen();
    EXPECT_FALSE(real.empty());
    kitSetAvailableScreen(zRect(100, 50, 700, 450));
    EXPECT_EQ(kitAvailableScreen(), zRect(100, 50, 700, 450));
    kitSetAvailableScreen(zRect());
    EXPECT_EQ(kitAvailableScreen(), real);
}

// What the window system adds around a frame's own area (decorations).
zDimension decorations()
{
    zPopupFrame probe(nullptr, new zFrameSizer(100, 100, 200, 100), FRAME_NORMAL, "probe");
    probe.show();
    kitProcessEvents();
    const zRect f = kitFrameRect(&probe), g = probe.geometry();
    return zDimension(f.width() - g.width(), f.height() - g.height());
}

TEST_F(DialogGeometryTest, WindowsOpenInsideTheAvailableScreen)
{
    const zRect screen(0, 0, 800, 600);
    kitSetAvailableScreen(screen);
    const zDimension deco = decorations();
    const int full = -1; // as wide or as high as the screen
    const struct Case {
        const char *what;
        zRect asked;           // where the program puts the frame
        int left, top, w, h;   // the frame shown; w and h without decorations
    } cases[] = {
        {"inside: left alone", zRect(100, 100, 400, 300), 100, 100, 300, 200},
        {"past the right edge: moved left", zRect(660, 40, 660 + 557, 340), 800 - 557 - deco.width, 40, 557, 300},
        {"past the bottom: moved up", zRect(50, 500, 350, 700), 50, 600 - 200 - deco.height, 300, 200},
        {"above and left of the screen", zRect(-50, -20, 250, 180), 0, 0, 300, 200},
        {"wider than the screen: made narrower", zRect(10, 10, 10 + 816, 310), 0, 10, full, 300},
        {"larger both ways", zRect(0, 0, 1000, 900), 0, 0, full, full},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto frame = std::make_unique<zPopupFrame>(
            nullptr, new zFrameSizer(c.asked.left, c.asked.top, c.asked.width(), c.asked.height()), FRAME_NORMAL,
            c.what);
        frame->show();
        kitProcessEvents();
        const zRect got = kitFrameRect(frame.get());
        const int w = c.w == full ? screen.width() : c.w + deco.width;
        const int h = c.h == full ? screen.height() : c.h + deco.height;
        EXPECT_EQ(got, zRect(c.left, c.top, c.left + w, c.top + h)) << show(got);
        EXPECT_TRUE(inside(screen, got)) << show(got);
    }
}

TEST_F(DialogGeometryTest, AWindowThatCannotShrinkKeepsItsSizeAtTheLeftEdge)
{
    kitSetAvailableScreen(zRect(0, 0, 800, 600));
    const zDimension deco = decorations();
    auto frame = std::make_unique<zPopupFrame>(nullptr, new zFrameSizer(300, 20, 100, 100), FRAME_CAPTION, "fixed");
    kitSetClientSizeAndMinimum(frame.get(), 900, 200);
    frame->show();
    kitProcessEvents();
    const zRect got = kitFrameRect(frame.get());
    EXPECT_EQ(got.left, 0) << show(got);
    EXPECT_EQ(got.top, 20) << show(got);
    EXPECT_EQ(frame->getClientRect().width(), 900);
    EXPECT_EQ(kitMaxClientWidth(frame.get()), 800 - deco.width);
}

// A window whose least size is larger than the screen is never larger than
// the screen: it scrolls its client area, which keeps its size, and each
// control (buttons at its four corners) can be brought into view whole.
TEST_F(DialogGeometryTest, AWindowLargerThanTheScreenFitsItAndScrollsToEveryControl)
{
    const zRect screen(0, 0, 640, 480);
    const struct {
        const char *what;
        int w, h;
        unsigned long style;
    } cases[] = {
        {"fixed, larger both ways", 655, 565, FRAME_CAPTION},
        {"fixed, wider", 900, 200, FRAME_CAPTION},
        {"fixed, taller", 300, 700, FRAME_CAPTION},
        {"sizeable, larger both ways", 900, 700, FRAME_NORMAL},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        kitSetAvailableScreen(screen);
        auto frame = std::make_unique<zPopupFrame>(nullptr, new zFrameSizer(30, 20, 100, 100), c.style, c.what);
        kitSetClientSizeAndMinimum(frame.get(), c.w, c.h);
        std::vector<zWindow *> corners;
        for (int x : {5, c.w - 65})
            for (int y : {5, c.h - 29})
                corners.push_back(new zPushButton(frame.get(), new zFrameSizer(x, y, 60, 24), 0, "OK", 710));
        frame->show();
        kitProcessEvents();
        const zRect got = kitFrameRect(frame.get());
        EXPECT_TRUE(inside(screen, got)) << show(got);
        EXPECT_EQ(frame->getClientRect(), zRect(0, 0, c.w, c.h));
        for (zWindow *b : corners) {
            kitScrollIntoView(b);
            kitProcessEvents();
            EXPECT_TRUE(kitWhollyShown(b)) << show(b->geometry());
        }
        if (c.w == 655) {
            std::filesystem::create_directories(QUELP_BINARY_DIR "/screenshots");
            EXPECT_TRUE(kitGrab(frame.get(), QUELP_BINARY_DIR "/screenshots/kit_frame_larger_than_the_screen.png"));
        }
    }
}

TEST_F(DialogGeometryTest, AScreenThatDoesNotStartAtZeroAndAShownWindowThatGrows)
{
    const zRect screen(100, 50, 700, 450);
    kitSetAvailableScreen(screen);
    const zDimension deco = decorations();
    auto frame = std::make_unique<zPopupFrame>(nullptr, new zFrameSizer(0, 0, 200, 100), FRAME_CAPTION, "grows");
    kitSetClientSizeAndMinimum(frame.get(), 200, 100);
    frame->show();
    kitProcessEvents();
    EXPECT_EQ(kitFrameRect(frame.get()), zRect(100, 50, 300 + deco.width, 150 + deco.height));
    // Grown where it stands, it comes back inside.
    frame->move(450, 300);
    kitSetClientSizeAndMinimum(frame.get(), 400, 200);
    kitProcessEvents();
    const zRect got = kitFrameRect(frame.get());
    EXPECT_TRUE(inside(screen, got)) << show(got);
    EXPECT_EQ(frame->getClientRect().width(), 400);
    // A shown window stays where it is when it is shown again (brought
    // forward).
    frame->move(150, 60);
    frame->show();
    kitProcessEvents();
    EXPECT_EQ(kitFrameRect(frame.get()).left, 150);
}

// A window already shown that the program moves or resizes past the edge
// of the screen (a cascade, a widening) comes back inside, as when shown.
TEST_F(DialogGeometryTest, AShownWindowMovedOrResizedByTheProgramStaysInsideTheScreen)
{
    const zRect screen(0, 0, 640, 480);
    const struct {
        const char *what;
        std::function<void(zWindow *)> change;
    } cases[] = {
        {"moved", [](zWindow *w) { w->move(500, 400); }},
        {"resized", [](zWindow *w) { w->resize(900, 300); }},
        {"widened in place", [](zWindow *w) {
             const zRect g = w->geometry();
             w->setGeometry(zRect(g.left + 25, g.top + 25, g.left + 25 + 3 * g.width() / 2, g.bottom + 25));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        kitSetAvailableScreen(screen);
        auto frame = std::make_unique<zPopupFrame>(nullptr, new zFrameSizer(100, 60, 500, 300), FRAME_NORMAL, c.what);
        frame->show();
        kitProcessEvents();
        c.change(frame.get());
        kitProcessEvents();
        const zRect got = kitFrameRect(frame.get());
        EXPECT_TRUE(inside(screen, got)) << show(got);
    }
}

// Escape that no control takes leaves a window as its Cancel button does
// (the button is pressed), does nothing while Cancel is greyed, and closes
// a window without a Cancel as its close box does; the main window stays.
TEST_F(DialogGeometryTest, EscapeLeavesAWindowAsItsCancelDoes)
{
    struct Frame : zPopupFrame {
        using zPopupFrame::zPopupFrame;
        std::vector<int> commands;
        int kills = 0;
        int command(zCommandEvt *e) override
        {
            if (e->id == 706) // not the edit line's notices
                commands.push_back(e->id);
            return 1;
        }
        int kill() override
        {
            ++kills;
            return 1;
        }
    };
    const struct {
        const char *what;
        const char *cancel; // caption of the button, null for none
        bool enabled;
        std::vector<int> commands;
        int kills;
        bool shown;
    } cases[] = {
        {"Cancel button", "Cancel", true, {706}, 0, true},
        {"Cancel with its accelerator", "&Cancel", true, {706}, 0, true},
        {"greyed Cancel", "Cancel", false, {}, 0, true},
        {"no Cancel: the close box", nullptr, true, {}, 1, false},
        {"a Done button is not Cancel", "Done", true, {}, 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto frame = std::make_unique<Frame>(nullptr, new zFrameSizer(50, 50, 300, 200), FRAME_NORMAL, c.what);
        auto *edit = new zEditLine(frame.get(), new zFrameSizer(10, 10, 100, 24), 0, "", 500);
        if (c.cancel) {
            auto *b = new zPushButton(frame.get(), new zFrameSizer(200, 150, 60, 24), 0, c.cancel, 706);
            b->enable(c.enabled);
        }
        frame->show();
        edit->setFocus();
        kitProcessEvents();
        kitSendKey(frame.get(), KEY_ESCAPE);
        kitProcessEvents();
        EXPECT_EQ(frame->commands, c.commands);
        EXPECT_EQ(frame->kills, c.kills);
        EXPECT_EQ(frame->isVisible(), c.shown);
    }
    zAppFrame main(nullptr, new zFrameSizer(0, 0, 300, 200), FRAME_NORMAL, "main");
    main.show();
    kitProcessEvents();
    kitSendKey(&main, KEY_ESCAPE);
    kitProcessEvents();
    EXPECT_TRUE(main.isVisible());
}

TEST_F(DialogGeometryTest, AListNeedsTheWidthOfItsLongestItem)
{
    auto frame = std::make_unique<zPopupFrame>(nullptr, new zFrameSizer(0, 0, 400, 300), FRAME_NORMAL, "lists");
    auto *list = new zListBoxUnsorted(frame.get(), new zFrameSizer(10, 10, 60, 100), 0, 1);
    const int empty = kitListFitWidth(list);
    list->add("dam");
    const int shortItem = kitListFitWidth(list);
    list->add("transport_mort_mean and a much longer name");
    const int longItem = kitListFitWidth(list);
    EXPECT_GT(empty, 0);
    EXPECT_GT(shortItem, empty);
    EXPECT_GT(longItem, shortItem + 150);
    EXPECT_EQ(kitListFitWidth(nullptr), 0);
    EXPECT_EQ(kitListFitWidth(frame.get()), 0);
}

} // namespace
