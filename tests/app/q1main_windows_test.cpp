// The main window with every window folder's hooks installed, on the
// sample river: each menu command opens its real window (none says that it
// is not available yet), a scenario runs to its end and is
// cancelled while those windows are open and listening, and Exit during a
// run with every window open shuts down cleanly.
#include "q1main_fixture.h"

#include "app/run_guard.h"
#include "dialogs/log_window.h"
#include "dialogs/message_box_shot.h"
#include "dialogs/shots.h"
#include "dialogs/text_out.h"
#include "kit/dialog_geometry.h"
#include "kit/menu.h"
#include "engine/run_state.h"
#include "map/map_mediator.h"
#include "map/map_pane.h"
#include "map/map_windows.h"
#include "support/clock_ahead.h"
#include "tools/all_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace q1test;

namespace {

// Whether the hook a command opens through is installed.
bool installed(int id)
{
    const WindowOpeners &o = windowOpeners();
    switch (id) {
    case 102: return bool(o.printMap);
    case 103: return bool(o.mouseTool);
    case 440: return bool(o.unZoom);
    case 424: return bool(o.releaseTool);
    case 509: return bool(o.transportTool);
    case 529: return bool(o.monteCarloTool);
    case 531: return bool(o.runSettings);
    case 428: return bool(o.timeBaseDialog);
    case 512: case 519: return bool(o.scheduleDialog);
    case 520: case 535: return bool(o.checkBoxDialog);
    case 426: case 427: case 523: case 524: return bool(o.selectDialog);
    case 436: case 437: case 453: case 454: case 455: case 459:
    case 510: case 511: case 514: case 517: case 525: return bool(o.equationDialog);
    case 539: case 540: case 541: case 542: return bool(o.report);
    default: return bool(o.listDialog);
    }
}

class Q1MainWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        registerAllWindows();
        startMainWindow();
    }
    static void TearDownTestSuite()
    {
        stopMainWindow();
        windowOpeners() = WindowOpeners();
    }
    void SetUp() override
    {
        answerFromScript();
        asked.clear();
        script.clear();
    }
    Q1Main *w() { return appWin; }
};

TEST_F(Q1MainWindows, MainWindowWithItsMapForReview)
{
    struct Shot {
        const char *file;
        int width, height;
    } shots[] = {{"q1main_map_small.png", 800, 600}, {"q1main_map_large.png", 1200, 900}};
    std::filesystem::create_directories(std::string(QUELP_BINARY_DIR) + "/screenshots");
    for (const Shot &s : shots) {
        w()->setGeometry(zRect(10, 10, 10 + s.width, 10 + s.height));
        kitProcessEvents();
        std::string path = std::string(QUELP_BINARY_DIR) + "/screenshots/" + s.file;
        EXPECT_TRUE(kitGrab(w(), path.c_str()));
    }
    w()->setGeometry(zRect(10, 10, 810, 610));
    kitProcessEvents();
    EXPECT_TRUE(asked.empty());
}

// At 800 pixels wide a status message of any length gives way: the
// latitude, longitude and release-site fields and the clock stay inside
// the window, beside the message, which keeps its whole text.
TEST_F(Q1MainWindows, ALongStatusMessageGivesWayToTheFieldsAt800)
{
    w()->setGeometry(zRect(10, 10, 810, 610));
    const std::string longText = "base.dat and 3 other files were read with errors: the values refused keep their "
                                 "earlier settings; see the Message Log.";
    zStatusLineEZ *line = w()->statusLine_;
    for (const std::string &text : {std::string(), std::string("Lowgate Dam"), longText}) {
        w()->SetStatusLine(text.c_str());
        kitProcessEvents();
        EXPECT_EQ(w()->geometry().width(), 800) << text;
        EXPECT_EQ(line->text(0), text);
        const zRect message = line->fieldRect(0);
        for (int field : {10, 20, 5, -1}) {
            const zRect r = line->fieldRect(field);
            EXPECT_GT(r.width(), 0) << field << " with " << text;
            EXPECT_GE(r.left, message.right) << field << " with " << text;
            EXPECT_LE(r.right, 800) << field << " with " << text;
        }
    }
    std::filesystem::create_directories(std::string(QUELP_BINARY_DIR) + "/screenshots");
    EXPECT_TRUE(kitGrab(w(), (std::string(QUELP_BINARY_DIR) + "/screenshots/q1main_status_long_800.png").c_str()));
    w()->SetStatusLine("");
    kitProcessEvents();
}

// Reading a data file keeps the view the user had on an 800 x 600 screen,
// also when the status line then says the file was read with errors: the
// window keeps its width, the meridian grid lines stand where they stood,
// at the home view and zoomed in, and the zoom level stays.
TEST_F(Q1MainWindows, FileOpenKeepsTheMapViewAt800)
{
    kitSetAvailableScreen(zRect(0, 0, 800, 600));
    w()->setGeometry(zRect(0, 0, 800, 600));
    const mapWindowsState &m = currentMap();
    ASSERT_NE(m.pane, nullptr);
    ASSERT_NE(m.mediator, nullptr);
    // Where the 143 W and 144 W lines meet the top of the map, and the map's size.
    auto view = [&m]() {
        kitProcessEvents();
        m.pane->update();
        ZatMercatorTransform *t = m.pane->getTransform();
        if (!t)
            return std::vector<int>();
        const zRect v = m.pane->visibleRect();
        const double top = t->revY(0);
        return std::vector<int>{(*t)(143.0, top).x, (*t)(144.0, top).x, v.width(), v.height(),
                                m.mediator->extents().depth()};
    };
    writeRefusedData(scratch + "/refused.dat");
    const int home = m.mediator->extents().depth();
    for (bool zoomed : {false, true}) {
        if (zoomed) {
            const zRect v = m.pane->visibleRect();
            m.pane->evLButtonAreaSelection.notify(zRect(v.width() / 4, v.height() / 4, v.width() / 2, v.height() / 2));
        }
        const std::vector<int> before = view();
        ASSERT_EQ(before.size(), 5u);
        EXPECT_EQ(before[4], home + (zoomed ? 1 : 0));
        // A file with refused lines (its note stays on the status line),
        // then the sample data again.
        for (const char *name : {"/refused.dat", "/base.dat"}) {
            script = {answer(IDOK, scratch + name)};
            w()->sendCommand(410);
            EXPECT_EQ(view(), before) << name << (zoomed ? " zoomed in" : " at the home view");
            EXPECT_EQ(w()->geometry().width(), 800) << name;
        }
    }
    // Read cleanly, the file leaves the status line's note.
    std::ofstream(scratch + "/refused.dat") << read_text_file(std::string(QUELP_SOURCE_DIR) + "/data/base.dat");
    script = {answer(IDOK, scratch + "/refused.dat")};
    w()->sendCommand(410);
    EXPECT_EQ(w()->statusLine_->text(0), "");
    w()->sendCommand(440);
    kitSetAvailableScreen(zRect());
    w()->setGeometry(zRect(10, 10, 810, 610));
    kitProcessEvents();
}

// Spill Schedule through the real schedule windows: the fish spill window
// stands 25 pixels right of and below the planned spill window, once (the
// window places itself and the main window adds nothing).
TEST_F(Q1MainWindows, SpillScheduleOpensTheFishSpillWindowOffsetOnce)
{
    auto real = windowOpeners().scheduleDialog;
    ASSERT_TRUE(real);
    std::vector<zWindow *> opened;
    windowOpeners().scheduleDialog = [real, &opened](ScheduleKind kind) {
        zWindow *s = real(kind);
        opened.push_back(s);
        return s;
    };
    w()->sendCommand(512);
    kitProcessEvents();
    windowOpeners().scheduleDialog = real;
    ASSERT_EQ(opened.size(), 2u);
    ASSERT_NE(opened[0], nullptr);
    ASSERT_NE(opened[1], nullptr);
    const zRect planned = opened[0]->geometry(), fish = opened[1]->geometry();
    EXPECT_EQ(fish.left - planned.left, 25);
    EXPECT_EQ(fish.top - planned.top, 25);
    EXPECT_EQ(fish.width(), planned.width());
    EXPECT_EQ(fish.height(), planned.height());
    EXPECT_TRUE(asked.empty()) << ::testing::PrintToString(questions());
    std::filesystem::create_directories(std::string(QUELP_BINARY_DIR) + "/screenshots");
    const char *shots[] = {"q1main_spill_schedule_planned.png", "q1main_spill_schedule_fish.png"};
    for (size_t k = 0; k < opened.size(); ++k)
        EXPECT_TRUE(kitGrab(opened[k], (std::string(QUELP_BINARY_DIR) + "/screenshots/" + shots[k]).c_str()));
    for (zWindow *s : opened)
        if (auto *f = dynamic_cast<zFrameWin *>(s))
            f->sendCommand(706);
    kitProcessEvents();
}

// The tools and reports open inside an 800 x 600 screen, whatever place
// and size a larger screen would give them.
TEST_F(Q1MainWindows, ToolAndReportWindowsOpenInsideTheScreen)
{
    const zRect screen(0, 0, 800, 600);
    kitSetAvailableScreen(screen);
    const struct {
        int id;
        const char *shot; // null: none
    } commands[] = {{424, "release_tool_on_800"}, {509, nullptr}, {529, nullptr}, {531, nullptr},
                    {539, "input_report_on_800"}, {540, "monte_report_on_800"}, {541, nullptr},
                    {542, nullptr}, {302, nullptr}};
    for (const auto &c : commands) {
        const std::vector<zWindow *> before = kitShownWindows();
        w()->sendCommand(c.id);
        kitProcessEvents();
        EXPECT_TRUE(asked.empty()) << c.id << " " << ::testing::PrintToString(questions());
        for (zWindow *shown : kitShownWindows()) {
            if (shown == w())
                continue;
            const zRect f = kitFrameRect(shown);
            EXPECT_TRUE(f.left >= screen.left && f.top >= screen.top && f.right <= screen.right &&
                        f.bottom <= screen.bottom)
                << c.id << " \"" << shown->caption() << "\" at " << f.left << "," << f.top << " " << f.width()
                << " x " << f.height();
            if (c.shot && std::find(before.begin(), before.end(), shown) == before.end()) {
                EXPECT_TRUE(kitGrab(shown, shotPath(c.shot).c_str()));
            }
        }
    }
    kitSetAvailableScreen(zRect());
}

// Reads a data file of the scratch directory with File > Open: the
// session's data file from now on.
void openDataFile(const std::string &name)
{
    script = {answer(IDOK, scratch + "/" + name)};
    appWin->sendCommand(410);
    kitProcessEvents();
    asked.clear();
}

// Every window that writes at a name the user gives refuses a file the
// session runs on, before it asks whether to overwrite it and before
// anything is written, in a box that says which file it is.
TEST_F(Q1MainWindows, EveryWriterRefusesAFileTheSessionRunsOn)
{
    openDataFile("base.dat");
    auto *text = new ZatTextOutDialog(nullptr, new zFrameSizer(20, 20, 400, 300), 445, "Report", 0);
    text->addString("a report line\n");
    zWindow *graph = windowOpeners().siteGraph(SiteGraph::DamFlow, "Lowgate Dam");
    ASSERT_NE(graph, nullptr);
    ZatLogDialog *log = ZatLogDialog::instance(w(), 1);
    ASSERT_NE(log, nullptr);
    auto command = [](zWindow *window, int id) {
        zCommandEvt e(id);
        window->command(&e);
    };
    const std::string river = "the river description {tarnvale.desc}";
    const std::string data = "the data file {" + scratch + "/base.dat}";
    struct Row {
        const char *writer;
        std::function<void()> write;
        const char *target;      // a file of the scratch directory
        std::string asked_first; // the file dialog: "title: "
        std::string box;         // "caption: " of the refusal
        std::string file;        // what the target is to the session
    } rows[] = {
        {"Save As", [&] { w()->sendCommand(412); }, "tarnvale.desc", "Write File: ", "File Save Error: ", river},
        {"graph Save data as..", [&] { command(graph, 411); }, "base.dat", "Save data as..: ", "Graph Save Error: ",
         data},
        {"report Save As", [&] { command(text, 412); }, "tarnvale.desc", "Save as...: ", "Save As Error: ", river},
        {"Message Log Save As", [&] { command(log, 412); }, "base.dat", "Save log as...: ", "Log Save Error: ", data},
        {"Print to a file", [&] { command(text, 102); }, "base.dat", "Print: ", "Print Error: ", data},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.writer);
        const std::string target = scratch + "/" + r.target;
        const std::string before = read_text_file(target);
        asked.clear();
        script = {answer(IDOK, target)};
        r.write();
        kitProcessEvents();
        EXPECT_EQ(questions(), (std::vector<std::string>{r.asked_first, r.box + "Output file {" + target +
                                                                            "} is the same file as " + r.file +
                                                                            ": not written."}));
        EXPECT_EQ(read_text_file(target), before);
    }
    // The season's Save As over the data file read is a save.
    asked.clear();
    script = {answer(IDOK, scratch + "/base.dat"), answer(IDCANCEL)};
    w()->sendCommand(412);
    EXPECT_EQ(questions(),
              (std::vector<std::string>{"Write File: ", "QUELP Passage: File already exists, overwrite it?"}));

    // The refusal as the user sees it: the file dialog answered, the box
    // shown by the window system.
    answerFileDialogThenShowBoxes(scratch + "/tarnvale.desc");
    auto box = shootNextMessageBox("save_as_run_input_refused");
    w()->sendCommand(412);
    answerFromScript();
    EXPECT_TRUE(box->taken);
    EXPECT_EQ(box->text, "Output file {" + scratch + "/tarnvale.desc} is the same file as " + river + ": not written.");
    delete text;
    delete graph;
    kitProcessEvents();
}

// A scenario whose summary would replace the data file read is refused
// before it starts: the data file stays as it was and no run begins.
// (In a folder of its own: a data file read stays the session's after
// the next is read, and the scenarios of the later cases write their
// summary in the scratch directory.)
TEST_F(Q1MainWindows, RunScenarioIsRefusedWhenItsSummaryWouldReplaceAFileOfTheSession)
{
    const std::string folder = scratch + "/summary_read";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    std::filesystem::copy_file(scratch + "/base.dat", folder + "/summary.dat",
                               std::filesystem::copy_options::overwrite_existing);
    const std::string before = read_text_file(folder + "/summary.dat");
    openDataFile("summary_read/summary.dat");
    w()->sendCommand(528);
    kitProcessEvents();
    EXPECT_EQ(questions(), (std::vector<std::string>{"Quelp Passage Error: The summary {summary.dat} is the same "
                                                     "file as the data file {" +
                                                     folder + "/summary.dat}: run not started."}));
    EXPECT_EQ(w()->runThread_, nullptr);
    EXPECT_EQ(run_mode.running.load(), 0);
    EXPECT_EQ(read_text_file(folder + "/summary.dat"), before);
    openDataFile("base.dat");
    ASSERT_EQ(chdir(scratch.c_str()), 0);
}

// File > Open reads over the model in force: what the readings before
// opened stays the session's. A data file that includes the sample data
// file, then a spill file read without resetting the spill: the Log
// Window's Save As still refuses the included file and leaves it whole,
// while the season may still be saved over the data file read before.
TEST_F(Q1MainWindows, FileOpenKeepsTheFilesReadBeforeTheSessions)
{
    std::ofstream(scratch + "/top.dat") << "version 7\ninclude base.dat\n";
    std::ofstream(scratch + "/x.spill") << "version 7\n";
    openDataFile("top.dat");
    script = {answer(IDOK, scratch + "/x.spill"), answer(IDNO)};
    w()->sendCommand(410);
    kitProcessEvents();
    EXPECT_EQ(questions(), (std::vector<std::string>{"Read File: ", "Reading Spill: Reset all spill?"}));

    ZatLogDialog *log = ZatLogDialog::instance(w(), 1);
    ASSERT_NE(log, nullptr);
    const std::string base = scratch + "/base.dat";
    const std::string before = read_text_file(base);
    asked.clear();
    script = {answer(IDOK, base)};
    zCommandEvt save(412);
    log->command(&save);
    kitProcessEvents();
    EXPECT_EQ(questions(), (std::vector<std::string>{"Save log as...: ", "Log Save Error: Output file {" + base +
                                                                             "} is the same file as a file a data "
                                                                             "file read before includes {" +
                                                                             base + "}: not written."}));
    EXPECT_TRUE(read_text_file(base) == before) << base << " was written";
    // The refusal as the user sees it.
    answerFileDialogThenShowBoxes(base);
    auto box = shootNextMessageBox("log_save_as_refuses_a_file_read_before");
    zCommandEvt again(412);
    log->command(&again);
    answerFromScript();
    EXPECT_TRUE(box->taken);
    EXPECT_EQ(box->text, "Output file {" + base + "} is the same file as a file a data file read before includes {" +
                             base + "}: not written.");
    EXPECT_TRUE(read_text_file(base) == before) << base << " was written";

    asked.clear();
    script = {answer(IDOK, scratch + "/top.dat"), answer(IDCANCEL)};
    w()->sendCommand(412);
    EXPECT_EQ(questions(),
              (std::vector<std::string>{"Write File: ", "QUELP Passage: File already exists, overwrite it?"}));
    openDataFile("base.dat");
}

// Makes the study folder `folder` the working directory: one alternative,
// hatchery, listed to run, whose one year is read from year.dat (not made).
void enterHatcheryStudy(const std::string &folder)
{
    std::filesystem::create_directories(folder + "/hatchery");
    ASSERT_EQ(chdir(folder.c_str()), 0);
    std::ofstream(".quelp1-alts") << "hatchery\n";
    std::ofstream("hatchery/hatchery.alt") << "version 7\nalternative hatchery\n\tinput_files 1 year.dat\nend\n";
}

// The year data file of an alternative of the study in the working
// directory, rewritten in place to include another file (the same size,
// its modification time put back): Save As refuses the file it includes
// now, writing nothing, and takes the one it no longer includes as any
// file that exists. The looks are made an hour after the files were
// made, when what a look found is kept for the next (a file changed
// seconds before a look is read again at every look).
TEST_F(Q1MainWindows, SaveAsRefusesWhatTheYearFileOfAnAlternativeIncludesSinceItChanged)
{
    const std::string folder = scratch + "/study";
    ASSERT_NO_FATAL_FAILURE(enterHatcheryStudy(folder));
    std::ofstream("year.dat") << "version 7\ninclude aaa.dat\n";
    for (const char *name : {"aaa.dat", "bbb.dat"})
        std::ofstream(name) << "version 7\n";
    const std::vector<std::string> names = names_in(folder);
    auto refused = [&](const std::string &name) {
        const std::string path = folder + "/" + name;
        return "Output file {" + path + "} is the same file as a file a data file of alternative hatchery includes {" +
               path + "}: not written.";
    };
    {
        const an_hour_later later;
        script = {answer(IDOK, folder + "/aaa.dat")};
        w()->sendCommand(412);
        EXPECT_EQ(questions(), (std::vector<std::string>{"Write File: ", "File Save Error: " + refused("aaa.dat")}));
    }
    rewrite_keeping_time("year.dat", "version 7\ninclude bbb.dat\n");
    {
        const an_hour_later later;
        answerFileDialogThenShowBoxes(folder + "/bbb.dat");
        auto box = shootNextMessageBox("save_as_refuses_a_file_the_changed_year_file_includes");
        w()->sendCommand(412);
        answerFromScript();
        EXPECT_TRUE(box->taken);
        EXPECT_EQ(box->text, refused("bbb.dat"));
        asked.clear();
        script = {answer(IDOK, folder + "/aaa.dat"), answer(IDCANCEL)};
        w()->sendCommand(412);
        EXPECT_EQ(questions(),
                  (std::vector<std::string>{"Write File: ", "QUELP Passage: File already exists, overwrite it?"}));
    }
    for (const char *name : {"aaa.dat", "bbb.dat"})
        EXPECT_TRUE(read_text_file(folder + "/" + name) == "version 7\n") << name << " was written";
    EXPECT_EQ(names_in(folder), names);
    ASSERT_EQ(chdir(scratch.c_str()), 0);
}

// A file of the study there that cannot be read may include the name
// asked for: Save As refuses it, naming that file and why, and writes
// nothing, as a batch run refuses its -o; once the file reads, the save is
// made.
TEST_F(Q1MainWindows, SaveAsRefusesANameWhileAFileOfTheStudyCannotBeRead)
{
    const std::string folder = scratch + "/unread study";
    ASSERT_NO_FATAL_FAILURE(enterHatcheryStudy(folder));
    std::filesystem::create_symlink("year.dat", "year.dat"); // a loop of links
    const std::vector<std::string> names = names_in(folder);
    answerFileDialogThenShowBoxes(folder + "/season.dat");
    auto box = shootNextMessageBox("save_as_refused_while_a_study_file_cannot_be_read");
    w()->sendCommand(412);
    answerFromScript();
    EXPECT_TRUE(box->taken);
    EXPECT_EQ(box->text, "Output file {" + folder +
                             "/season.dat} cannot be checked against a data file of alternative hatchery "
                             "{year.dat}, which could not be read (" +
                             std::strerror(ELOOP) + "): not written.");
    EXPECT_EQ(names_in(folder), names);
    std::filesystem::remove("year.dat");
    std::ofstream("year.dat") << "version 7\n";
    asked.clear();
    script = {answer(IDOK, folder + "/season.dat")};
    w()->sendCommand(412);
    EXPECT_EQ(questions(), std::vector<std::string>{"Write File: "});
    EXPECT_TRUE(std::filesystem::exists(folder + "/season.dat"));
    ASSERT_EQ(chdir(scratch.c_str()), 0);
}

TEST_F(Q1MainWindows, EveryCommandOpensItsWindowThenRunsAndExitsWithThemOpen)
{
    const int ids[] = {103, 440, 424, 509, 529, 531, 539, 540, 541, 542, 428, 512, 519, 520, 535, 430, 431, 432,
                       433, 434, 435, 456, 503, 507, 513, 518, 521, 545, 546, 547, 426, 427, 523, 524,
                       436, 437, 453, 454, 455, 459, 510, 511, 514, 517, 525};
    // The select windows are closed with their Cancel before Exit; every
    // other window stays open through the runs and the shutdown.
    std::vector<zWindow *> selects;
    if (auto real = windowOpeners().selectDialog) {
        windowOpeners().selectDialog = [real, &selects](idcSelectBase *c, const std::string &t, int n1, int n2) {
            zWindow *s = real(c, t, n1, n2);
            selects.push_back(s);
            return s;
        };
    }
    std::vector<int> pending;
    for (int id : ids) {
        asked.clear();
        w()->sendCommand(id);
        kitProcessEvents();
        // A window may still be missing behind an installed hook too; it
        // says so the same way, and nothing else is asked.
        bool notice = !asked.empty();
        for (const kitModalRequest &r : asked)
            notice = notice && r.text == "This command is not available yet.";
        EXPECT_TRUE(asked.empty() || notice) << id << " " << ::testing::PrintToString(questions());
        if (!installed(id)) {
            EXPECT_EQ(asked.size(), 1u) << id;
        }
        if (notice)
            pending.push_back(id);
    }
    // Site items: the first and last of every submenu.
    {
        for (int m = Q1M_RELEASE_NEW; m < Q1M_COUNT; ++m) {
            if (!(m == Q1M_RELEASE_NEW ? bool(windowOpeners().releaseTool) : bool(windowOpeners().siteGraph)))
                continue;
            const int first = w()->menuBase_[m];
            const int end = m + 1 < Q1M_COUNT ? w()->menuBase_[m + 1] : first + w()->menuCount_[Q1K_DAMS];
            for (int id : {first, end - 1}) {
                asked.clear();
                w()->sendCommand(id);
                kitProcessEvents();
                EXPECT_TRUE(asked.empty()) << id << " " << ::testing::PrintToString(questions());
            }
        }
    }
    // Every window of the menus is built.
    EXPECT_TRUE(pending.empty()) << "commands still without their window: " << ::testing::PrintToString(pending);

    // A run with every window open and listening: to the end, then
    // cancelled in its middle, then run again and left for Exit.
    w()->sendCommand(528);
    ASSERT_TRUE(waitFor([&]() { return w()->runThread_ == nullptr; }, 30));
    EXPECT_EQ(w()->statusLine_->text(0), "Done.");
    EXPECT_EQ(GOutputsValid_[1].load(), 1);

    w()->sendCommand(528);
    w()->sendCommand(538);
    ASSERT_TRUE(waitFor([&]() { return w()->runThread_ == nullptr; }, 30));
    EXPECT_EQ(GOutputsValid_[1].load(), 0);

    for (zWindow *s : selects)
        if (auto *f = dynamic_cast<zFrameWin *>(s))
            f->sendCommand(706);
    kitProcessEvents();

    w()->sendCommand(528);
    w()->sendCommand(416);
    EXPECT_EQ(w()->runThread_, nullptr);
    EXPECT_EQ(run_thread_alive.load(), 0);
    EXPECT_EQ(run_mode.running.load(), 0);
}

} // namespace
