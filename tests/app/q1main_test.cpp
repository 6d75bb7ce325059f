// The desktop program's main window started on the sample river: the menu
// bar with its site submenus and their ids, the names behind the ids, the
// status line and menu hints, the commands built so far, the About box and
// fatal notice layouts, the captured standard error box, status texts and
// fatal messages from a run thread, and the whole interactive entry with
// its shutdown.
#include "app/q1main.h"

#include "app/data_control.h"
#include "app/run_guard.h"
#include "dialogs/log_window.h"
#include "dialogs/log_window_hooks.h"
#include "engine/log.h"
#include "engine/notify.h"
#include "engine/records.h"
#include "kit/app.h"
#include "kit/menu.h"
#include "kit/modal.h"
#include "kit/status.h"
#include "engine/run_state.h"
#include "modes/startup.h"
#include "support/golden.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

bool fileExists(const std::string &name)
{
    struct stat st;
    return stat(name.c_str(), &st) == 0;
}

void copyFile(const std::string &from, const std::string &to)
{
    std::ofstream(to) << read_text_file(from);
}

// A fresh working directory holding the given files of the sample data;
// the log window's file goes there too.
std::string makeScratch(const std::vector<std::string> &sampleFiles)
{
    char dir[] = "/tmp/quelp1-q1mainXXXXXX";
    if (!mkdtemp(dir))
        return std::string();
    for (const std::string &f : sampleFiles)
        copyFile(std::string(QUELP_SOURCE_DIR) + "/data/" + f, std::string(dir) + "/" + f);
    setenv("TMPDIR", dir, 1);
    return dir;
}

// Every modal question is recorded and answered with OK.
std::vector<kitModalRequest> asked;
void answerEverything()
{
    kitSetModalHook([](const kitModalRequest &r) {
        asked.push_back(r);
        kitModalAnswer a;
        a.result = IDOK;
        return a;
    });
}

// ---- walking the site submenus ------------------------------------------------

struct siteMenu {
    const char *path;
    int type;        // 0 for release sites
    int storageOnly;
};
const siteMenu siteMenus[] = {
    {"R&elease/&New", 0, 0},
    {"&Reservoir/&TDG Saturation > 100%/&Dam", Q1_DAM, 0},
    {"&Reservoir/&TDG Saturation > 100%/&Reach", Q1_REACH, 0},
    {"&Reservoir/&Water Temperature/&Dam", Q1_DAM, 0},
    {"&Reservoir/&Water Temperature/&Reach", Q1_REACH, 0},
    {"&Reservoir/&Headwater Temperature", Q1_HEADWATER, 0},
    {"&Reservoir/&Velocity", Q1_REACH, 0},
    {"F&low/&Dams", Q1_DAM, 0},
    {"F&low/&Reaches", Q1_REACH, 0},
    {"F&low/&Headwaters/&Flows", Q1_HEADWATER, 0},
    {"F&low/&Loss", Q1_REACH, 0},
    {"F&low/&Elevation", Q1_REACH, 0},
    {"F&low/Re&servoirs", Q1_DAM, 1},
    {"&Dam/&Spill", Q1_DAM, 0},
    {"&Passage/&Passage/&Dam", Q1_DAM, 0},
    {"&Passage/&Passage/&Reach", Q1_REACH, 0},
    {"&Passage/&Bypass Passage", Q1_DAM, 0},
    {"&Passage/&Turbine Passage", Q1_DAM, 0},
    {"&Passage/&Spillway Passage", Q1_DAM, 0},
    {"&Passage/T&ransport Passage", Q1_DAM, 0},
};

const kitMenuNode *findPath(const std::vector<kitMenuNode> &bar, const std::string &path)
{
    const std::vector<kitMenuNode> *level = &bar;
    const kitMenuNode *node = nullptr;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        node = nullptr;
        for (const kitMenuNode &n : *level)
            if (n.text == part)
                node = &n;
        if (!node)
            return nullptr;
        level = &node->children;
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return node;
}

// Checks every site submenu: ids run on from 1000 without a gap in the
// order of the bar, each caption is the name the window gives for its
// position, and each count is the one kept for its kind. Returns the
// problems found and fills the item count of every submenu.
std::vector<std::string> checkSiteMenus(Q1Main *w, std::vector<int> *counts)
{
    std::vector<std::string> problems;
    std::vector<kitMenuNode> bar = kitMenuBarTree(w);
    int next = 1000;
    for (const siteMenu &m : siteMenus) {
        const kitMenuNode *node = findPath(bar, m.path);
        if (!node) {
            problems.push_back(std::string("missing ") + m.path);
            continue;
        }
        counts->push_back(int(node->children.size()));
        for (size_t k = 0; k < node->children.size(); ++k) {
            const kitMenuNode &item = node->children[k];
            const char *name = m.type == 0 ? w->ReleaseSiteName(int(k)) : w->RiverSegmentName(int(k), m.type, m.storageOnly);
            if (item.id != next)
                problems.push_back(std::string(m.path) + ": id " + std::to_string(item.id) + " where " + std::to_string(next) + " was due");
            if (!name || item.text != name)
                problems.push_back(std::string(m.path) + ": item " + item.text + " is not " + (name ? name : "(none)"));
            ++next;
        }
        // Past the last item the names run out.
        int n = int(node->children.size());
        if ((m.type == 0 ? w->ReleaseSiteName(n) : w->RiverSegmentName(n, m.type, m.storageOnly)) != nullptr)
            problems.push_back(std::string(m.path) + ": a name past the last item");
    }
    return problems;
}

std::vector<std::string> captions(const kitMenuNode &menu)
{
    std::vector<std::string> out;
    for (const kitMenuNode &n : menu.children)
        out.push_back(n.separator ? "-" : n.text + "=" + std::to_string(n.id));
    return out;
}

// ---- the window started on the sample river -------------------------------------

std::string scratch;
int savedStderr = -1;

class Q1MainTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        kitInit();
        scratch = makeScratch({"tarnvale.desc", "base.dat"});
        ASSERT_FALSE(scratch.empty());
        ASSERT_EQ(chdir(scratch.c_str()), 0);
        savedStderr = dup(2);
        answerEverything();
        q1InstallNotifyHandlers();
        registerLogWindow();
        auto *w = new Q1Main;
        ASSERT_EQ(w->ModelStartup("", "quelp1"), 1);
        w->SetUpMenu();
        w->show();
        w->createFatalErrorDlg();
        kitProcessEvents();
    }
    static void TearDownTestSuite()
    {
        std::fflush(stderr);
        dup2(savedStderr, 2);
        std::clearerr(stderr);
        ZatLogDialog::deleteLogFile();
        delete ZatLogDialog::instance(nullptr, 0);
        delete appWin;
        std::remove((scratch + "/" + quelp_stderr_name).c_str());
        for (const char *f : {"tarnvale.desc", "base.dat"})
            std::remove((scratch + "/" + f).c_str());
        rmdir(scratch.c_str());
        kitSetModalHook(nullptr);
    }
    void SetUp() override
    {
        answerEverything();
        asked.clear();
    }
    Q1Main *w() { return appWin; }
};

TEST_F(Q1MainTest, SiteSubmenusNumberTheirItemsFrom1000WithoutGaps)
{
    std::vector<int> counts;
    std::vector<std::string> problems = checkSiteMenus(w(), &counts);
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
    // The sample river: 5 release sites, 7 dams, 10 reaches, 2 headwaters,
    // one dam (Thistle Dam) with a storage basin.
    const std::vector<int> expected = {5, 7, 10, 7, 10, 2, 10, 7, 10, 2, 10, 10, 1, 7, 7, 10, 7, 7, 7, 7};
    EXPECT_EQ(counts, expected);
    EXPECT_STREQ(w()->ReleaseSiteName(0), "Thistle Hatchery");
    EXPECT_STREQ(w()->ReleaseSiteName(4), "Upper Vale Hatchery");
    EXPECT_STREQ(w()->RiverSegmentName(0, Q1_DAM, 1), "Thistle Dam");
}

TEST_F(Q1MainTest, NamesBehindPositionsStopAtTheEnds)
{
    struct Case {
        int n, type, storageOnly;
        const char *name; // null: none
    } cases[] = {
        {-1, Q1_DAM, 0, nullptr},
        {0, Q1_DAM, 0, "Lowgate Dam"},
        {7, Q1_DAM, 0, nullptr},
        {0, Q1_REACH, 0, "Estuary Reach"},
        {10, Q1_REACH, 0, nullptr},
        {1, Q1_DAM, 1, nullptr},
        {-1, Q1_DAM, 1, nullptr},
        {2, Q1_HEADWATER, 0, nullptr},
        {0, 4, 0, "Cinder Falls Dam 2"}, // additional powerhouses are not dams
    };
    for (const Case &c : cases) {
        const char *got = w()->RiverSegmentName(c.n, c.type, c.storageOnly);
        if (c.name)
            EXPECT_STREQ(got, c.name) << c.n << " " << c.type;
        else
            EXPECT_EQ(got, nullptr) << c.n << " " << c.type << " gave " << got;
    }
    EXPECT_EQ(w()->ReleaseSiteName(-1), nullptr);
    EXPECT_EQ(w()->ReleaseSiteName(5), nullptr);
}

TEST_F(Q1MainTest, DropDownsAndFixedItemsInTheirOrder)
{
    std::vector<kitMenuNode> bar = kitMenuBarTree(w());
    std::vector<std::string> titles;
    for (const kitMenuNode &n : bar)
        titles.push_back(n.text);
    EXPECT_EQ(titles, (std::vector<std::string>{"&File", "&View", "R&elease", "&Reservoir", "&Behavior", "F&low",
                                                "&Dam", "&Passage", "Ru&n", "&Analysis", "&Help"}));
    EXPECT_EQ(captions(bar[0]), (std::vector<std::string>{"&Open...=410", "&Save As...=412", "-", "&Print Map...=102",
                                                          "&Mouse Tool=103", "Message &Log=302", "-", "&Exit=416"}));
    EXPECT_EQ(captions(bar[8]), (std::vector<std::string>{"Run &Scenario=528", "&Cancel Run=538", "&Monte Carlo=529", "-",
                                                          "&Lock Output Settings=548", "&Output Settings=535",
                                                          "&Runtime Settings...=531"}));
    EXPECT_EQ(captions(bar[10]), (std::vector<std::string>{"&Contents=104", "&Introduction=533", "&Getting Started=532",
                                                           "&Keyword Glossary=450", "&Parameter Glossary=451",
                                                           "&Technical Details=452", "&About QUELP.1=534"}));
    const kitMenuNode *coef = findPath(bar, "&Behavior/&Predation Coef");
    ASSERT_NE(coef, nullptr);
    EXPECT_EQ(captions(*coef), (std::vector<std::string>{"Reach &Activity...=431", "&Forebay...=432", "&Tailrace...=433"}));
    const kitMenuNode *dam = findPath(bar, "&Dam");
    ASSERT_NE(dam, nullptr);
    EXPECT_EQ(dam->children.size(), 19u);
    // The map and grid are shown and marked so; Cancel Run starts
    // disabled; the lock mark follows the lock (no -c file).
    EXPECT_TRUE(kitMenuChecked(w(), 109));
    EXPECT_TRUE(kitMenuChecked(w(), 110));
    EXPECT_FALSE(kitMenuEnabled(w(), 538));
    EXPECT_TRUE(kitMenuEnabled(w(), 528));
    EXPECT_FALSE(kitMenuChecked(w(), 548));
    lock_output_settings = 1;
    w()->updatedOutputLocking();
    EXPECT_TRUE(kitMenuChecked(w(), 548));
    lock_output_settings = 0;
    w()->updatedOutputLocking();
    EXPECT_FALSE(kitMenuChecked(w(), 548));
}

TEST_F(Q1MainTest, RunItemsFollowTheRunningFlag)
{
    for (int running : {1, 0}) {
        run_mode.running = running;
        w()->RunStatusChanged();
        EXPECT_EQ(kitMenuEnabled(w(), 538), running == 1);
        EXPECT_EQ(kitMenuEnabled(w(), 528), running == 0);
        EXPECT_EQ(kitMenuEnabled(w(), 410), running == 0);
    }
}

TEST_F(Q1MainTest, StatusLineFieldsAndMenuHints)
{
    zStatusLineEZ *s = w()->statusLine_;
    ASSERT_NE(s, nullptr);
    for (int field : {10, 20, 5}) {
        s->setText(field, "x");
        EXPECT_EQ(s->text(field), "x") << field;
        s->setText(field, "");
    }
    struct Case {
        int id;
        const char *hint;
    } cases[] = {{528, "Run scenario."}, {302, "Show the Message Log."}, {416, "Exit Quelp 1."},
                 {548, ""}, {1000, ""}};
    for (const Case &c : cases) {
        s->setText(0, "before");
        ASSERT_TRUE(kitMenuHover(w(), c.id)) << c.id;
        EXPECT_EQ(s->text(0), c.hint) << c.id;
    }
}

TEST_F(Q1MainTest, HelpItemsOpenTheirPages)
{
    struct Case {
        int id;
        long page;
    } cases[] = {{104, 1}, {532, 2}, {450, 3}, {451, 4}, {452, 5}, {533, 6}};
    for (const Case &c : cases) {
        w()->sendCommand(c.id);
        EXPECT_EQ(w()->help_->shownPage(), c.page) << c.id;
    }
    EXPECT_TRUE(asked.empty());
}

TEST_F(Q1MainTest, MessageLogAndExit)
{
    ZatLogDialog *log = ZatLogDialog::instance(nullptr, 0);
    ASSERT_NE(log, nullptr); // made by the start-up
    log->hide();
    w()->sendCommand(302);
    EXPECT_TRUE(log->isVisible());

    // Exit ends the event loop.
    postToMainThread([]() { appWin->sendCommand(416); });
    EXPECT_EQ(zApp::go(), 0);
}

TEST_F(Q1MainTest, AboutBoxShowsTheVersionAndClosesOnOk)
{
    std::string shownText;
    postToMainThread([&]() {
        ASSERT_NE(DAbout::shown_, nullptr);
        auto *t = dynamic_cast<zControl *>(DAbout::shown_->control(760));
        ASSERT_NE(t, nullptr);
        shownText = t->text();
        DAbout::shown_->sendCommand(710);
    });
    w()->sendCommand(534);
    EXPECT_EQ(shownText, get_program_version());
    EXPECT_EQ(DAbout::shown_, nullptr);
}

TEST_F(Q1MainTest, LayoutsFollowTheScreenWidth)
{
    struct Case {
        int width, large;
    } widths[] = {{800, 0}, {1024, 0}, {1025, 1}, {1920, 1}};
    for (const Case &c : widths)
        EXPECT_EQ(q1IsLargeScreen(c.width), c.large) << c.width;

    struct Layout {
        int large, about, fatal;
    } layouts[] = {{1, 847, 849}, {0, 848, 850}};
    for (const Layout &l : layouts) {
        DAbout about(w(), l.large);
        DFatal fatal(w(), l.large);
        ASSERT_TRUE(about.valid() && fatal.valid());
        EXPECT_EQ(about.layout()->id, l.about);
        EXPECT_EQ(fatal.layout()->id, l.fatal);
    }
    // The notice made at start-up names the message log's file.
    ASSERT_NE(w()->fatalDlg_, nullptr);
    auto *t = dynamic_cast<zControl *>(w()->fatalDlg_->control(760));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->text(), ZatLogDialog::logFileName_);
    EXPECT_EQ(w()->fatalDlg_->layout()->id, w()->largeScreen_ ? 849 : 850);
}

TEST_F(Q1MainTest, CapturedStandardErrorBox)
{
    struct Case {
        size_t written, shown;
        bool dots;
    } cases[] = {{600, 505, true}, {505, 505, true}, {504, 504, false}, {1, 1, false}, {0, 0, false}};
    for (const Case &c : cases) {
        // Standard error is the captured file since start-up.
        std::fflush(stderr);
        ASSERT_EQ(ftruncate(STDERR_FILENO, 0), 0);
        ASSERT_EQ(lseek(STDERR_FILENO, 0, SEEK_SET), 0);
        std::string text;
        for (size_t i = 0; i < c.written; ++i)
            text += char('a' + i % 26);
        std::fputs(text.c_str(), stderr);
        asked.clear();
        w()->showStderrMsg();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].title, "QUELP Error");
        EXPECT_EQ(asked[0].style, unsigned(MB_OK | MB_ICONEXCLAMATION));
        EXPECT_EQ(asked[0].text, text.substr(0, c.shown) + (c.dots ? "..." : "")) << c.written;
    }
}

TEST_F(Q1MainTest, StatusTextFromARunThreadIsDrawnByTheMainThread)
{
    w()->SetStatusLine("Running Scenario...");
    std::thread run([]() { SetStatusLine("Harrow Pool"); });
    run.join();
    // The run thread only handed the text over.
    EXPECT_EQ(w()->statusLine_->text(0), "Running Scenario...");
    kitProcessEvents();
    EXPECT_EQ(w()->statusLine_->text(0), "Harrow Pool");
}

// While a refusal is held on the status line, the engine's texts (a run
// thread's segment names; a Monte Carlo run's end, said on the main
// thread) wait, and the hold's end shows the latest; with none waiting the
// refusal stays. A text of the window's own is newer than both: it ends
// the hold and drops what waited. After the hold the run's texts show at
// once again.
TEST_F(Q1MainTest, RunTextsWaitBehindAHeldRefusal)
{
    const std::string refusal = "Open is not available during a run.";
    struct Case {
        const char *what;
        std::vector<std::string> runThread, mainThread; // the engine's texts after the click
        const char *own;                                // then the window's own text, or null
        std::string atEnd;                              // the line once the hold ends
    } cases[] = {
        {"segments", {"Harrow Pool", "Lowgate Dam"}, {}, nullptr, "Lowgate Dam"},
        {"a Monte Carlo run's end", {"Harrow Pool"}, {"Monte Carlo done: 2 finished, 0 failed."}, nullptr,
         "Monte Carlo done: 2 finished, 0 failed."},
        {"nothing said", {}, {}, nullptr, refusal},
        {"the window's own text", {"Harrow Pool"}, {}, "Running Scenario...", "Running Scenario..."},
    };
    zStatusLineEZ *line = w()->statusLine_;
    // A run thread alive as far as the window knows, until the test ends.
    struct aliveRun {
        aliveRun() { run_thread_alive = 1; }
        ~aliveRun() { run_thread_alive = 0; }
    } alive;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        w()->SetStatusLine("");
        w()->toolbar_->click(410);
        if (w()->statusHold_)
            w()->statusHold_->stop(); // the test ends the hold
        std::thread run([&c]() {
            for (const std::string &t : c.runThread)
                SetStatusLine(t.c_str());
        });
        run.join();
        kitProcessEvents();
        for (const std::string &t : c.mainThread)
            SetStatusLine(t.c_str());
        EXPECT_EQ(line->text(0), refusal);
        if (c.own) {
            w()->SetStatusLine(c.own);
            EXPECT_EQ(line->text(0), c.own);
        }
        EXPECT_NE(w()->statusHold_, nullptr);
        if (w()->statusHold_)
            w()->statusHold_->fire();
        EXPECT_EQ(line->text(0), c.atEnd);
        SetStatusLine("Wren Dam");
        EXPECT_EQ(line->text(0), "Wren Dam");
    }
    w()->SetStatusLine("");
}

TEST_F(Q1MainTest, ScreenshotForReview)
{
    // The window as made (800 by 600) and as a user on a large screen
    // might size it; its layout is the same for both screen sizes.
    struct Shot {
        const char *file;
        int width, height;
    } shots[] = {{"q1main_window_small.png", 800, 600}, {"q1main_window_large.png", 1200, 900}};
    std::filesystem::create_directories(std::string(QUELP_BINARY_DIR) + "/screenshots");
    w()->SetStatusLine("Lowgate Dam");
    for (const Shot &s : shots) {
        w()->setGeometry(zRect(10, 10, 10 + s.width, 10 + s.height));
        kitProcessEvents();
        std::string path = std::string(QUELP_BINARY_DIR) + "/screenshots/" + s.file;
        EXPECT_TRUE(kitGrab(w(), path.c_str()));
        EXPECT_TRUE(fileExists(path));
    }
    w()->setGeometry(zRect(10, 10, 810, 610));
}

// ---- separate processes ------------------------------------------------------------

// A small river with one dam and no storage basin.
const char smallRiver[] =
    "river Little River\n"
    "    flow_max 50\n"
    "    flow_min 5\n"
    "    reach Low Reach\n"
    "        latlon 45.0 -120.0\n"
    "        latlon 45.1 -120.1\n"
    "        width 500\n"
    "        upper_depth 10\n"
    "        lower_depth 15\n"
    "        slope 20\n"
    "        lower_elev 0\n"
    "    end\n"
    "    dam Small Dam\n"
    "        latlon 45.1 -120.1\n"
    "        powerhouse_capacity 20\n"
    "        floor_elevation 0\n"
    "        forebay_elevation 50\n"
    "        tailrace_elevation 10\n"
    "        bypass_elevation 30\n"
    "        spillway_width 100\n"
    "        spill_side left\n"
    "        ngates 2\n"
    "        gate_width 20\n"
    "        pergate 5\n"
    "        basin_length 50\n"
    "    end\n"
    "    reach High Reach\n"
    "        latlon 45.1 -120.1\n"
    "        latlon 45.2 -120.2\n"
    "        width 400\n"
    "        upper_depth 10\n"
    "        lower_depth 15\n"
    "        slope 20\n"
    "        lower_elev 40\n"
    "    end\n"
    "end\n"
    "release_site Low Site\n"
    "    latlon 45.05 -120.05\n"
    "end\n";

std::string resultFile(const char *name) { return std::string(QUELP_BINARY_DIR) + "/" + name; }

// Runs in the child: start-up on the small river, then the menu checks.
void smallRiverChild(const std::string &out)
{
    std::string dir = makeScratch({});
    if (dir.empty() || chdir(dir.c_str()) != 0)
        _exit(3);
    std::ofstream("little.desc") << smallRiver;
    kitInit();
    answerEverything();
    registerLogWindow();
    auto *w = new Q1Main;
    if (w->ModelStartup("-r little.desc", "quelp1") != 1)
        _exit(4);
    w->SetUpMenu();
    std::vector<int> counts;
    std::vector<std::string> problems = checkSiteMenus(w, &counts);
    std::ofstream o(out);
    for (const std::string &p : problems)
        o << p << "\n";
    for (int c : counts)
        o << c << " ";
    o << "\nstorage " << w->menuCount_[Q1K_STORAGE] << "\n";
    o.close();
    std::filesystem::remove_all(dir);
    _exit(0);
}

TEST(Q1MainDeathTest, RiverWithoutStorageDamGivesAnEmptyReservoirsMenu)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string out = resultFile("q1main_small_river.txt");
    std::remove(out.c_str());
    EXPECT_EXIT(smallRiverChild(out), ::testing::ExitedWithCode(0), "");
    // Release sites 1, dams 1, reaches 2, headwaters 1, storage dams 0: the
    // ids of the submenus after "Re&servoirs" still run on without a gap.
    EXPECT_EQ(read_text_file(out), "1 1 2 1 2 1 2 1 2 1 2 2 0 1 1 2 1 1 1 1 \nstorage 0\n");
}

// Runs in the child: start-up on the small river in a folder without
// base.dat, nothing beside the program either; writes what it said of it.
void noDataFileChild(const std::string &out)
{
    std::string dir = makeScratch({});
    if (dir.empty() || chdir(dir.c_str()) != 0)
        _exit(3);
    std::ofstream("little.desc") << smallRiver;
    kitInit();
    answerEverything();
    LogCapture log; // stands in for the log window
    auto *w = new Q1Main;
    if (w->ModelStartup("-r little.desc", "quelp1") != 1)
        _exit(4);
    std::ofstream o(out);
    for (const LogCapture::Entry &e : log.entries())
        if (e.level <= 1) // errors and warnings
            o << e.text;
    o.close();
    std::filesystem::remove_all(dir);
    _exit(0);
}

// The desktop program starts without its default data file, on the
// built-in values, and says so after the reason.
TEST(Q1MainDeathTest, AStartWithoutTheDefaultDataFileSaysItRunsOnTheBuiltInValues)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string out = resultFile("q1main_no_data_file.txt");
    std::remove(out.c_str());
    EXPECT_EXIT(noDataFileChild(out), ::testing::ExitedWithCode(0), "");
    // Looked for in the child's scratch folder and beside this program.
    const std::string said = read_text_file(out);
    const std::string first = "ERROR: Unable to open data file base.dat: No such file or directory; looked in {";
    const std::string then = "} and {" + std::filesystem::read_symlink("/proc/self/exe").parent_path().string() +
                             "}\nWarning: data file {base.dat} not read: the model starts with its built-in values\n";
    ASSERT_GT(said.size(), first.size() + then.size()) << said;
    EXPECT_EQ(said.substr(0, first.size()), first) << said;
    EXPECT_EQ(said.substr(said.size() - then.size()), then) << said;
    EXPECT_EQ(said.find('\n'), said.size() - then.size() + then.find('\n')) << said;
}

// Runs in the child: a window with its fatal notice and a run thread that
// writes a fatal message; a timer answers the notice and counts it.
void fatalChild()
{
    kitInit();
    answerEverything();
    q1InstallNotifyHandlers();
    registerLogWindow();
    auto *w = new Q1Main;
    w->show();
    w->createFatalErrorDlg();
    static int shown = 0;
    zTimer answer(5, [w]() {
        if (w->fatalDlg_ && w->fatalDlg_->inModal()) {
            if (++shown > 1)
                _exit(2); // shown a second time
            std::fprintf(stderr, "fatal notice shown %d\n", shown);
            w->fatalDlg_->sendCommand(710);
        }
    });
    std::thread run([]() { log_msg(L_FATAL, "the run cannot go on\n"); });
    run.detach();
    zApp::go();
    _exit(0); // not reached: the fatal message ends the process
}

TEST(Q1MainDeathTest, FatalMessageOnARunThreadShowsTheNoticeOnceThenEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(fatalChild(), ::testing::ExitedWithCode(1), "fatal notice shown 1\n");
}

TEST(Q1MainDeathTest, FatalMessageBeforeTheWindowEndsWithoutANotice)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            kitInit();
            kitSetModalHook([](const kitModalRequest &) {
                std::fprintf(stderr, "a box was shown\n");
                return kitModalAnswer{};
            });
            q1InstallNotifyHandlers();
            AnnounceFatalError();
        },
        ::testing::ExitedWithCode(1), "^$");
}

// The whole interactive entry in this process, every question answered;
// Exit is chosen once the window shows.
void runEntryUntilShown(const char *commandLine)
{
    kitInit();
    answerEverything();
    zTimer quitWhenShown(5, []() {
        if (appWin && appWin->isVisible())
            appWin->sendCommand(416);
    });
    registerLogWindow();
    q1SetProgramName("quelp1");
    zApp::zAppEntry(commandLine);
}

// Runs in the child: the whole interactive entry. Exit is chosen once the
// window shows; the child reports what the shutdown left behind.
void entryChild(const char *commandLine, const std::string &out)
{
    std::string dir = makeScratch({"tarnvale.desc", "base.dat"});
    if (dir.empty() || chdir(dir.c_str()) != 0)
        _exit(3);
    runEntryUntilShown(commandLine);
    std::ofstream o(out);
    o << "status " << q1ExitStatus() << "\n";
    o << "stderr file " << (fileExists(std::string(quelp_stderr_name)) ? "kept" : "removed") << "\n";
    o << "log file " << (fileExists(ZatLogDialog::logFileName_) ? "kept" : "removed") << "\n";
    o << "window " << (appWin ? "kept" : "deleted") << "\n";
    for (const kitModalRequest &r : asked)
        o << "box " << r.title << ": " << (r.text.empty() ? "(empty)" : "text") << "\n";
    o.close();
    std::filesystem::remove_all(dir);
    _exit(q1ExitStatus());
}

TEST(Q1MainDeathTest, InteractiveEntryRunsTheLoopAndCleansUp)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string out = resultFile("q1main_entry.txt");
    std::remove(out.c_str());
    EXPECT_EXIT(entryChild("", out), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_text_file(out), "status 0\nstderr file removed\nlog file removed\nwindow deleted\n");
}

// What lies at the captured standard error's name when the program starts.
enum stderrAtStart { STDERR_LINK_TO_FILE, STDERR_FIFO, STDERR_OWN_FILE };

// Runs in the child: the whole interactive entry with something of the
// user's at quelp1.stderr; Exit is chosen once the window shows. Reports
// what is at the name and in the link's target afterwards.
void entryWithStderrChild(stderrAtStart setup, const std::string &out)
{
    std::string dir = makeScratch({"tarnvale.desc", "base.dat"});
    if (dir.empty() || chdir(dir.c_str()) != 0)
        _exit(3);
    std::ofstream("target.txt") << "the user's text\n";
    switch (setup) {
    case STDERR_LINK_TO_FILE: std::filesystem::create_symlink("target.txt", quelp_stderr_name); break;
    case STDERR_FIFO: mkfifo(quelp_stderr_name, 0600); break;
    case STDERR_OWN_FILE: std::ofstream(quelp_stderr_name) << "an earlier session\n"; break;
    }
    // A FIFO at the name once held the start-up before any window showed:
    // the alarm turns a hang into a failure.
    alarm(120);
    runEntryUntilShown("");
    alarm(0);
    const auto there = std::filesystem::symlink_status(quelp_stderr_name).type();
    std::ofstream o(out);
    o << "status " << q1ExitStatus() << "\n";
    o << "at the name: "
      << (there == std::filesystem::file_type::symlink ? "link"
          : there == std::filesystem::file_type::fifo  ? "fifo"
          : there == std::filesystem::file_type::regular ? "file"
                                                          : "nothing")
      << "\n";
    o << "target: " << read_text_file("target.txt");
    o.close();
    std::filesystem::remove_all(dir);
    _exit(q1ExitStatus());
}

TEST(Q1MainDeathTest, WhatIsAtTheStandardErrorNameIsNeverHarmed)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        stderrAtStart setup;
        const char *expected;
    } cases[] = {
        // Not captured: the link and its target stay as they were.
        {STDERR_LINK_TO_FILE, "status 0\nat the name: link\ntarget: the user's text\n"},
        // Not captured, and the start-up does not wait for a writer.
        {STDERR_FIFO, "status 0\nat the name: fifo\ntarget: the user's text\n"},
        // Captured, but the user's file is not removed at the end.
        {STDERR_OWN_FILE, "status 0\nat the name: file\ntarget: the user's text\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        const std::string out = resultFile("q1main_stderr_name.txt");
        std::remove(out.c_str());
        EXPECT_EXIT(entryWithStderrChild(c.setup, out), ::testing::ExitedWithCode(0), "");
        EXPECT_EQ(read_text_file(out), c.expected);
    }
}

TEST(Q1MainDeathTest, UnreadableRiverShowsStandardErrorAndEndsWithStatusOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string out = resultFile("q1main_no_river.txt");
    std::remove(out.c_str());
    EXPECT_EXIT(entryChild("-r nosuch.desc", out), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(read_text_file(out), "status 1\nstderr file removed\nlog file removed\nwindow deleted\n"
                          "box QUELP Error: text\n");
}

} // namespace
