// Every window the main window's menus open, on a 640 x 480 screen: the
// commands are taken from the menu bar itself, so an item added later is
// held too (the help window of each Help item included). Each window lies inside the screen, each of its buttons can be
// brought into view whole (inside the screen, or inside a view that
// scrolls; a window that scrolls is as large as the screen lets it be),
// and Escape leaves it.
#include "q1main_fixture.h"

#include "dialogs/shots.h"
#include "dialogs/text_out.h"
#include "kit/controls.h"
#include "kit/dialog_geometry.h"
#include "kit/menu.h"
#include "tools/all_windows.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <set>

using namespace q1test;

namespace {

struct MenuItem {
    int id;
    std::string path;
};

void leaves(const std::vector<kitMenuNode> &nodes, const std::string &path, std::vector<MenuItem> &out)
{
    for (const kitMenuNode &n : nodes) {
        if (n.separator)
            continue;
        if (!n.children.empty())
            leaves(n.children, path + " > " + n.text, out);
        else
            out.push_back({n.id, path + " > " + n.text});
    }
}

void pushButtons(zWindow *w, std::vector<zButton *> &out)
{
    for (zWindow *c : w->children()) {
        if (auto *b = dynamic_cast<zPushButton *>(c))
            out.push_back(b);
        pushButtons(c, out);
    }
}

// The lists a user can drop down in a window.
void comboBoxes(zWindow *w, std::vector<zComboBoxBase *> &out)
{
    for (zWindow *c : w->children()) {
        if (auto *b = dynamic_cast<zComboBoxBase *>(c); b && b->isVisible() && b->isEnabled() && b->count() > 0)
            out.push_back(b);
        comboBoxes(c, out);
    }
}

std::string show(const zRect &r)
{
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ") " + std::to_string(r.width()) + " x " +
           std::to_string(r.height());
}

// A screenshot's path named after the window's caption.
std::string shotOf(zWindow *w, const char *suffix)
{
    std::string name = w->caption() + suffix;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return c == ' ' ? '_' : char(std::tolower(c)); });
    return shotPath(name);
}

// The items that open no window of their own: they ask for a file, print,
// quit, change the view of the map or the state of a run.
const std::map<int, const char *> opensNoWindow = {
    {410, "File > Open asks for a file"},   {412, "File > Save As asks for a file"},
    {102, "File > Print Map asks for a file"}, {416, "File > Exit"},
    {440, "View > UnZoom"},                {109, "View > Grid"},
    {110, "View > Map"},                   {528, "Run > Run Scenario"},
    {538, "Run > Cancel Run"},             {548, "Run > Lock Output Settings"},
    {534, "Help > About runs its own modal loop"},
};

// Every item of the main window's menu bar.
std::vector<MenuItem> menuItems()
{
    std::vector<MenuItem> items;
    leaves(kitMenuBarTree(appWin), "", items);
    return items;
}

bool isShown(zWindow *w)
{
    const std::vector<zWindow *> shown = kitShownWindows();
    return std::find(shown.begin(), shown.end(), w) != shown.end();
}

// Escape to every window shown but the main window (the Message Log the
// start brings forward).
void leaveAllButTheMainWindow()
{
    for (zWindow *w : kitShownWindows())
        if (w != appWin)
            kitSendKey(w, KEY_ESCAPE);
    kitProcessEvents();
}

// The windows a menu item opened, in the order shown.
std::vector<zWindow *> windowsOpenedBy(const MenuItem &item)
{
    const std::vector<zWindow *> before = kitShownWindows();
    EXPECT_TRUE(kitMenuTrigger(appWin, item.id));
    kitProcessEvents();
    std::vector<zWindow *> opened;
    for (zWindow *w : kitShownWindows())
        if (std::find(before.begin(), before.end(), w) == before.end())
            opened.push_back(w);
    return opened;
}

class MenuWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        kitInit();
        kitSetAvailableScreen(zRect(0, 0, 640, 480));
        registerAllWindows();
        startMainWindow();
    }
    static void TearDownTestSuite()
    {
        stopMainWindow();
        windowOpeners() = WindowOpeners();
        kitSetAvailableScreen(zRect());
    }
};

TEST_F(MenuWindows, OnA640By480ScreenEveryWindowFitsEveryButtonCanBeReachedAndEscapeLeavesIt)
{
    const zRect screen = kitAvailableScreen();
    const std::vector<MenuItem> items = menuItems();
    ASSERT_GT(items.size(), 100u);
    // The windows shown at the start (the Message Log) go first.
    leaveAllButTheMainWindow();
    ASSERT_EQ(kitShownWindows(), std::vector<zWindow *>{appWin});
    int windows = 0;
    for (const MenuItem &item : items) {
        if (opensNoWindow.count(item.id))
            continue;
        SCOPED_TRACE(item.path);
        const std::vector<zWindow *> opened = windowsOpenedBy(item);
        EXPECT_FALSE(opened.empty());
        for (zWindow *w : opened) {
            SCOPED_TRACE(w->caption());
            ++windows;
            const zRect f = kitFrameRect(w);
            EXPECT_TRUE(f.left >= screen.left && f.top >= screen.top && f.right <= screen.right &&
                        f.bottom <= screen.bottom)
                << show(f);
            if (item.id == 535 || item.id == 539 || item.id == 104) {
                EXPECT_TRUE(kitGrab(w, shotOf(w, "_640x480").c_str()));
            }
            std::vector<zButton *> buttons;
            pushButtons(w, buttons);
            // A window that hides a button until it is scrolled to takes
            // all the room the screen has for it, one way at least.
            const bool allShown = std::all_of(buttons.begin(), buttons.end(),
                                              [](zButton *b) { return !b->isVisible() || kitWhollyShown(b); });
            EXPECT_TRUE(allShown || f.width() == screen.width() || f.height() == screen.height()) << show(f);
            for (zButton *b : buttons) {
                if (!b->isVisible())
                    continue;
                kitScrollIntoView(b);
                kitProcessEvents();
                EXPECT_TRUE(kitWhollyShown(b)) << b->text() << " at " << show(b->geometry());
            }
            if (item.id == 535) {
                // Scrolled to its last button, as the user sees it then.
                EXPECT_TRUE(kitGrab(w, shotOf(w, "_640x480_scrolled").c_str()));
            }
        }
        // Escape, latest window first, leaves each of them.
        for (auto w = opened.rbegin(); w != opened.rend(); ++w) {
            if (!isShown(*w))
                continue; // gone with the window that opened it
            const std::string caption = (*w)->caption();
            kitSendKey(*w, KEY_ESCAPE);
            kitProcessEvents();
            EXPECT_FALSE(isShown(*w)) << "Escape left \"" << caption << "\" open";
        }
    }
    EXPECT_GT(windows, 100);
    EXPECT_EQ(kitShownWindows(), std::vector<zWindow *>{appWin});
}

// The words of a text that tell a window or a page apart: letters only,
// three or more, lower case, the menus' "&" dropped; "tool", "the", "and",
// "for" and "equation" tell nothing.
std::set<std::string> wordsOf(const std::string &text)
{
    static const std::set<std::string> common = {"tool", "the", "and", "for", "equation"};
    std::set<std::string> out;
    std::string word;
    for (char ch : text + " ") {
        if (ch == '&')
            continue;
        if (std::isalpha(static_cast<unsigned char>(ch))) {
            word += char(std::tolower(static_cast<unsigned char>(ch)));
            continue;
        }
        if (word.size() >= 3 && !common.count(word))
            out.insert(word);
        word.clear();
    }
    return out;
}

// The heading of a page of the help file the program installs.
std::string headingOf(long page)
{
    static zHelp file((std::string(QUELP_SOURCE_DIR) + "/data/quelp1.zhp").c_str());
    const std::string text = file.pageText(page);
    const size_t from = text.find("<h2>"), to = text.find("</h2>");
    return from == std::string::npos || to == std::string::npos || to < from ? std::string()
                                                                          : text.substr(from + 4, to - from - 4);
}

// The page the program's help window shows after `press`, with a check
// that no second help window showed one.
long pageShownBy(const std::function<void()> &press)
{
    const long appPage = zHelp::app().shownPage();
    appWin->help_->jumpToPage(0);
    press();
    kitProcessEvents();
    EXPECT_EQ(zHelp::app().shownPage(), appPage) << "a second help window showed a page";
    return appWin->help_->shownPage();
}

// Each window the menus open that has a Help button, the Message Log's
// Help and a text window's: each shows the window's own page (its heading
// names what the window or its menu item names) in the program's help
// window, the one of the Help menu, never in a second one.
TEST_F(MenuWindows, EveryWindowsHelpButtonShowsItsPageInTheHelpWindow)
{
    leaveAllButTheMainWindow();
    auto expectItsPage = [](long page, const std::string &names) {
        const std::string heading = headingOf(page);
        ASSERT_FALSE(heading.empty()) << "page " << page;
        const std::set<std::string> a = wordsOf(heading), b = wordsOf(names);
        EXPECT_TRUE(std::any_of(a.begin(), a.end(), [&b](const std::string &w) { return b.count(w) > 0; }))
            << "page " << page << " \"" << heading << "\" for " << names;
    };
    int pressed = 0;
    for (const MenuItem &item : menuItems()) {
        if (opensNoWindow.count(item.id) || item.path.rfind(" > &Help", 0) == 0)
            continue;
        SCOPED_TRACE(item.path);
        const std::vector<zWindow *> opened = windowsOpenedBy(item);
        for (zWindow *w : opened) {
            std::vector<zButton *> buttons;
            pushButtons(w, buttons);
            for (zButton *b : buttons)
                if (b->text() == "Help" && b->isVisible()) {
                    ++pressed;
                    expectItsPage(pageShownBy([b] { b->click(); }), w->caption() + " " + item.path);
                }
        }
        for (auto w = opened.rbegin(); w != opened.rend(); ++w) {
            if (isShown(*w))
                kitSendKey(*w, KEY_ESCAPE);
            kitProcessEvents();
        }
    }
    EXPECT_GT(pressed, 50);

    // The Message Log and a text window have Help in their menu bars.
    auto *log = dynamic_cast<ZatTextOutDialog *>(windowOpeners().logWindow(appWin, true));
    ASSERT_NE(log, nullptr);
    expectItsPage(pageShownBy([log] { log->sendCommand(730); }), "Message Log");
    auto *text = new ZatTextOutDialog(nullptr, new zFrameSizer(20, 20, 300, 200), 445, "Output Window", 0);
    const long textPage = pageShownBy([text] { text->sendCommand(730); });
    EXPECT_EQ(textPage, text->helpPage());
    expectItsPage(textPage, "Output Window, a text window");
    delete text;
    kitSendKey(log, KEY_ESCAPE);
    kitProcessEvents();
}


// Every list a window the menus open can drop down: Escape, sent as a
// window system that keeps the keyboard on the window under the list
// sends it, closes the list only; the window stays open, and the next
// Escape leaves it.
TEST_F(MenuWindows, EscapeWithAListDroppedDownClosesTheListOnly)
{
    leaveAllButTheMainWindow();
    ASSERT_EQ(kitShownWindows(), std::vector<zWindow *>{appWin});
    std::map<int, int> listsOf; // menu item: lists dropped in the windows it opened
    for (const MenuItem &item : menuItems()) {
        if (opensNoWindow.count(item.id))
            continue;
        SCOPED_TRACE(item.path);
        const std::vector<zWindow *> opened = windowsOpenedBy(item);
        for (zWindow *w : opened) {
            const std::string caption = w->caption();
            SCOPED_TRACE(caption);
            std::vector<zComboBoxBase *> boxes;
            comboBoxes(w, boxes);
            for (zComboBoxBase *b : boxes) {
                SCOPED_TRACE(b->id());
                b->userDrop();
                kitProcessEvents();
                ASSERT_TRUE(b->listShown());
                kitSendWindowSystemKey(w, KEY_ESCAPE);
                kitProcessEvents();
                ASSERT_TRUE(isShown(w)) << "Escape in a list left \"" << caption << "\"";
                EXPECT_FALSE(b->listShown());
                ++listsOf[item.id];
            }
            if (item.id == 424) {
                EXPECT_TRUE(kitGrab(w, shotOf(w, "_after_escape_in_a_list").c_str()));
            }
        }
        for (auto w = opened.rbegin(); w != opened.rend(); ++w) {
            if (!isShown(*w))
                continue; // gone with the window that opened it
            const std::string caption = (*w)->caption();
            kitSendWindowSystemKey(*w, KEY_ESCAPE);
            kitProcessEvents();
            EXPECT_FALSE(isShown(*w)) << "Escape left \"" << caption << "\" open";
        }
    }
    // The Release Tool's four boxes, the Transport Tool's six, the Mouse
    // Tool's twelve, and the species boxes of many more.
    EXPECT_EQ(listsOf[424], 4);
    EXPECT_EQ(listsOf[509], 6);
    EXPECT_EQ(listsOf[103], 12);
    EXPECT_GT(listsOf.size(), 50u);
    EXPECT_EQ(kitShownWindows(), std::vector<zWindow *>{appWin});
}

} // namespace
