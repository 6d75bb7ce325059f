// One session of the desktop program as a user works through it, in this
// process and offscreen, on the sample river in a scratch directory: open
// the data file, open every menu command's window once and close it, drag
// a headwater flow in its graph and change a spill cap in its list window,
// apply both, run a scenario, read a dam's passage graph, save the data
// file (and run it in batch), run the Monte Carlo over a copy of the
// example alternatives from the tool, plot in the analysis window, print
// the map to PDF and exit. The session fails on any "not available yet"
// box, any message at error level, any file left in the source tree or in
// the directory the tests run in, and temporary files outside the scratch
// directory; under the sanitizer build any report fails it too.
#include "q1main_fixture.h"

#include "app/idc_list.h"
#include "app/ut_utilities.h"
#include "dialogs/layout_controls.h"
#include "dialogs/list_dialog.h"
#include "dialogs/value_slider.h"
#include "engine/log.h"
#include "engine/notify.h"
#include "engine/records.h"
#include "graphs/data/token.h"
#include "graphs/graph_dialog.h"
#include "graphs/graph_pane.h"
#include "kit/graph_support.h"
#include "kit/menu.h"
#include "support/program_runner.h"
#include "tools/all_windows.h"
#include "tools/monte_analysis.h"
#include "files/monte_records.h"
#include "tools/monte_carlo_tool.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>

using namespace q1test;
namespace fs = std::filesystem;

namespace {

// ---- what the session must never do ------------------------------------------------

// Messages at error level (and fatal ones), also from the run threads.
std::mutex errorsMutex;
std::vector<std::string> errorMessages;
void (*forwardLog)(const char *, int) = nullptr;

void watchLog(const char *text, int level)
{
    if (level == L_ERROR || level == L_FATAL) {
        std::lock_guard<std::mutex> lock(errorsMutex);
        errorMessages.push_back(text ? text : "");
    }
    if (forwardLog)
        forwardLog(text, level);
}

// The files of a directory tree by path and size.
std::map<std::string, uintmax_t> treeOf(const fs::path &root)
{
    std::map<std::string, uintmax_t> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        files[it->path().string()] = it->is_regular_file() ? it->file_size() : 0;
    return files;
}

// The names of the files the program writes (summaries, data files, maps,
// Monte Carlo results, its standard error) in a directory where the tests
// run side by side.
std::set<std::string> namesIn(const fs::path &dir)
{
    static const std::set<std::string> endings = {".dat", ".pdf", ".out", ".ind", ".alt", ".stderr", ".zhp", ".real"};
    std::set<std::string> names;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(dir, ec)) {
        const std::string n = e.path().filename().string();
        if (endings.count(e.path().extension().string()) || n == ".quelp1-alts" || n.rfind("summary", 0) == 0)
            names.insert(n);
    }
    return names;
}

// ---- windows ----------------------------------------------------------------------

std::set<QWidget *> visibleTopLevels()
{
    std::set<QWidget *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            out.insert(w);
    return out;
}

// Closes windows as the window manager does (a window deleted on close
// is not touched again).
void closeAll(const std::vector<QWidget *> &ws)
{
    std::vector<QPointer<QWidget>> held(ws.begin(), ws.end());
    for (QPointer<QWidget> &w : held) {
        if (w)
            w->close();
        kitProcessEvents();
    }
    for (QPointer<QWidget> &w : held)
        EXPECT_TRUE(!w || !w->isVisible()) << "a window refused to close";
}

std::string shot(const std::string &name)
{
    const std::string dir = std::string(QUELP_BINARY_DIR) + "/screenshots";
    fs::create_directories(dir);
    return dir + "/" + name + ".png";
}

// Every command id of the menu bar under a node: fixed commands, and the
// first site item of each site submenu.
void collectCommands(const kitMenuNode &node, std::vector<int> &ids)
{
    bool siteTaken = false;
    for (const kitMenuNode &c : node.children) {
        if (c.separator)
            continue;
        if (!c.children.empty()) {
            collectCommands(c, ids);
        } else if (c.id >= 1000) {
            if (!siteTaken)
                ids.push_back(c.id);
            siteTaken = true;
        } else if (c.id >= 0) {
            ids.push_back(c.id);
        }
    }
}

// Commands that act rather than open a window: files, the run, the map's
// switches and zoom, the About box and Exit; each is done once in its
// place in the session.
const std::set<int> kActions = {410, 412, 102, 416, 440, 109, 110, 528, 538, 548, 534};

class DesktopSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        beforeSource = treeOf(std::string(QUELP_SOURCE_DIR) + "/data");
        startCwd = fs::current_path();
        beforeCwd = namesIn(startCwd);
        registerAllWindows();
        startMainWindow();
        answerFromScript();
        asked.clear();
        script.clear();
        notify_handlers h = set_notify_handlers(notify_handlers{});
        saved = h;
        forwardLog = h.log_window;
        h.log_window = &watchLog;
        set_notify_handlers(h);
    }
    void TearDown() override
    {
        set_notify_handlers(saved);
        forwardLog = nullptr;
        stopMainWindow();
        windowOpeners() = WindowOpeners();
    }
    // The windows a command opened (shown now, not shown before).
    std::vector<QWidget *> opened(int id)
    {
        const std::set<QWidget *> before = visibleTopLevels();
        appWin->sendCommand(id);
        kitProcessEvents();
        std::vector<QWidget *> out;
        for (QWidget *w : visibleTopLevels())
            if (!before.count(w))
                out.push_back(w);
        return out;
    }

    notify_handlers saved;
    std::map<std::string, uintmax_t> beforeSource;
    std::set<std::string> beforeCwd;
    fs::path startCwd;
};

TEST_F(DesktopSession, SampleRiverFromOpenToExit)
{
    // The build installs the help file beside the program; the session
    // reads it where it runs.
    const fs::path installed = fs::path(QUELP_PROGRAM).parent_path() / "quelp1.zhp";
    ASSERT_TRUE(fs::exists(installed));
    EXPECT_EQ(read_text_file(installed.string()), read_text_file(std::string(QUELP_SOURCE_DIR) + "/data/quelp1.zhp"));
    fs::copy_file(installed, fs::path(scratch) / "quelp1.zhp");
    // The working directory is a study directory with no alternatives
    // chosen yet (the Monte Carlo windows read its list; without one they
    // report an error), as the Monte Carlo tool leaves it.
    std::ofstream(scratch + "/.quelp1-alts") << "# No alternatives chosen yet.\n";

    const std::set<QWidget *> atStart = visibleTopLevels();

    // 1. File, Open... the season's data file.
    script = {answer(IDOK, scratch + "/base.dat")};
    appWin->sendCommand(410);
    EXPECT_EQ(questions(), (std::vector<std::string>{"Read File: "}));

    // 2. Every menu command's window, once, closed again by the window
    // manager's close as a user would.
    std::vector<int> ids;
    for (const kitMenuNode &top : kitMenuBarTree(appWin))
        collectCommands(top, ids);
    ASSERT_GT(ids.size(), 60u);
    // The log window starts hidden, so that its command shows it.
    if (ZatLogDialog *log = ZatLogDialog::instance(nullptr, 0))
        log->hide();
    int windows = 0;
    for (int id : ids) {
        if (kActions.count(id))
            continue;
        SCOPED_TRACE("command " + std::to_string(id));
        std::vector<QWidget *> ws = opened(id);
        EXPECT_FALSE(ws.empty()) << "opened no window";
        windows += int(ws.size());
        if (appWin->help_->shownPage() > 0) {
            EXPECT_EQ(appWin->help_->pageText(appWin->help_->shownPage()).find("not written"), std::string::npos);
        }
        closeAll(ws);
    }
    EXPECT_GT(windows, int(ids.size()) - int(kActions.size()));

    // 3. Drag the first headwater's flow to the top of its graph over ten
    // days, then Apply.
    ZatGraphDialog *graph = nullptr;
    auto realGraph = windowOpeners().siteGraph;
    windowOpeners().siteGraph = [&](SiteGraph kind, const std::string &segment) {
        zWindow *w = realGraph(kind, segment);
        graph = dynamic_cast<ZatGraphDialog *>(w);
        return w;
    };
    std::vector<QWidget *> graphWindows = opened(appWin->menuBase_[Q1M_FLOW_HEADWATERS]);
    ASSERT_NE(graph, nullptr);
    kitProcessEvents();
    graph->pane()->kitRender();
    const zRect region = graph->pane()->getGraphRegion(-1, -1);
    const int x0 = region.left + (region.right - region.left) * 120 / 366;
    kitSendMouse(graph->pane(), KIT_MOUSE_PRESS, zPoint(x0, region.top), MK_LBUTTON, MK_LBUTTON);
    for (int x = x0 + 1; x < x0 + 10; ++x)
        kitSendMouse(graph->pane(), KIT_MOUSE_MOVE, zPoint(x, region.top), 0, MK_LBUTTON);
    kitSendMouse(graph->pane(), KIT_MOUSE_RELEASE, zPoint(x0 + 10, region.top), MK_LBUTTON, 0);
    ZatGraphDataToken *token = graph->dataToken();
    ASSERT_NE(token, nullptr);
    const std::string headwater = token->key;
    int editedDay = -1;
    for (int d = 100; d < 140 && editedDay < 0; ++d)
        if (token->values[size_t(d)] == token->yMax)
            editedDay = d;
    ASSERT_GE(editedDay, 0) << "the drag changed no day";
    const double edited = token->values[size_t(editedDay)];
    static_cast<zButton *>(graph->buttonById(707))->click();
    river_segment *hw = getRiverSegmentHandle(headwater.c_str(), HEADWATER_SEG);
    ASSERT_NE(hw, nullptr);
    EXPECT_FLOAT_EQ(hw->headw->flow[editedDay], float(edited));
    EXPECT_TRUE(kitGrab(graph, shot("desktop_headwater_flow_edited").c_str()));
    closeAll(graphWindows);

    // 4. Spill Cap of the first dam in the list window, then Apply and OK.
    ZatListDialogBase *list = nullptr;
    auto realList = windowOpeners().listDialog;
    windowOpeners().listDialog = [&](idcListBase *control, const std::string &title) {
        zWindow *w = realList(control, title);
        list = dynamic_cast<ZatListDialogBase *>(w);
        return w;
    };
    appWin->sendCommand(513);
    ASSERT_NE(list, nullptr);
    std::unique_ptr<ZatItemIterator> items(list->getItemIterator());
    ZatTrelkSlider *cap = nullptr;
    std::string capDam;
    while (ZatItem *i = items->next()) {
        if (i->role == ZAT_ROLE_VALUE && i->id == 0)
            cap = dynamic_cast<ZatTrelkSlider *>(i->control);
        if (i->role == ZAT_ROLE_LABEL && i->id == 0)
            capDam = dynamic_cast<zControl *>(i->control)->text();
    }
    ASSERT_NE(cap, nullptr);
    river_segment *capSeg = getRiverSegmentHandle(capDam.c_str(), DAM_SEG);
    ASSERT_NE(capSeg, nullptr);
    const double newCap = capSeg->dam->spill_cap > 50 ? capSeg->dam->spill_cap - 25 : capSeg->dam->spill_cap + 25;
    cap->setSliderValue(newCap);
    list->button(ZAT_APPLY)->click();
    EXPECT_FLOAT_EQ(capSeg->dam->spill_cap, float(newCap));
    list->button(ZAT_OK)->click();
    kitProcessEvents();
    windowOpeners().listDialog = realList;

    // 5. Run, Run Scenario to its end.
    appWin->sendCommand(528);
    ASSERT_TRUE(waitFor([]() { return appWin->runThread_ == nullptr; }, 120));
    kitProcessEvents();
    EXPECT_EQ(appWin->statusLine_->text(0), "Done.");
    EXPECT_EQ(GOutputsValid_[1].load(), 1);

    // 6. Passage, Passage, Dam for the lowest dam: every release's fish.
    int lowest = -1;
    for (int n = 0; appWin->RiverSegmentName(n, Q1_DAM, 0); ++n)
        if (std::string(appWin->RiverSegmentName(n, Q1_DAM, 0)) == "Lowgate Dam")
            lowest = n;
    ASSERT_GE(lowest, 0);
    graph = nullptr;
    graphWindows = opened(appWin->menuBase_[Q1M_PASS_DAM] + lowest);
    ASSERT_NE(graph, nullptr);
    kitProcessEvents();
    token = graph->dataToken();
    double passed = 0;
    for (double v : token->values)
        passed += v;
    EXPECT_GT(passed, 0.0);
    EXPECT_FALSE(token->legends.empty());
    EXPECT_TRUE(kitGrab(graph, shot("desktop_passage_graph").c_str()));
    EXPECT_TRUE(kitGrab(appWin, shot("desktop_main_window_after_run").c_str()));
    closeAll(graphWindows);
    windowOpeners().siteGraph = realGraph;

    // 7. File, Save As...; the saved season runs in batch.
    script = {answer(IDOK, scratch + "/session.dat")};
    appWin->sendCommand(412);
    ASSERT_TRUE(fs::exists(scratch + "/session.dat"));
    ProgramResult batch = run_program(scratch, "-b -s -f session.dat");
    EXPECT_EQ(batch.status, 0) << batch.out << batch.err;
    EXPECT_EQ(batch.out.find("ERROR"), std::string::npos) << batch.out;

    // 8. The Monte Carlo over a copy of the example alternatives, chosen
    // with the tool's directory field and Go, then Run.
    const fs::path mc = fs::path(scratch) / "mc";
    fs::create_directories(mc);
    fs::copy(std::string(QUELP_SOURCE_DIR) + "/data/examples", mc / "examples", fs::copy_options::recursive);
    fs::copy_file(std::string(QUELP_SOURCE_DIR) + "/data/flow.archive", mc / "flow.archive");
    fs::copy_file(std::string(QUELP_SOURCE_DIR) + "/data/base.dat", mc / "base.dat");
    std::vector<QWidget *> toolWindows = opened(529);
    auto *tool = dynamic_cast<ZasMonteCarloTool *>(theMonteCarloTool_);
    ASSERT_NE(tool, nullptr);
    dynamic_cast<zControl *>(tool->control(640))->text((mc / "examples").string().c_str());
    dynamic_cast<zButton *>(tool->control(724))->click();
    ASSERT_EQ(tool->workingCopy()->alternatives.size(), 3u);
    dynamic_cast<zButton *>(tool->control(530))->click();
    ASSERT_TRUE(tool->monteRunActive());
    ASSERT_TRUE(waitFor([tool]() { return !tool->monteRunActive(); }, 280));
    kitProcessEvents();
    for (const char *alt : {"user_flows", "archive_table", "archive_games"})
        for (const char *ending : {".out", ".ind"}) {
            const fs::path f = mc / "examples" / alt / (std::string(alt) + ending);
            EXPECT_TRUE(fs::exists(f) && fs::file_size(f) > 0) << f;
        }
    EXPECT_TRUE(kitGrab(tool, shot("desktop_monte_carlo_done").c_str()));

    // 9. Analysis, Monte Analysis: Plot the first alternative at a dam.
    std::vector<QWidget *> analysisWindows = opened(542);
    ZasMonteAnalDlg *analysis = ZasMonteAnalDlg::instance_;
    ASSERT_NE(analysis, nullptr);
    auto *alts = dynamic_cast<zComboBoxBase *>(analysis->control(770));
    ASSERT_NE(alts, nullptr);
    const int at = alts->find("user_flows");
    ASSERT_GE(at, 0);
    alts->userSelect(at);
    // At a dam the sample's route fractions show.
    auto *points = dynamic_cast<zComboBoxBase *>(analysis->control(773));
    ASSERT_NE(points, nullptr);
    const int dam = points->find("Lowgate Dam");
    ASSERT_GE(dam, 0);
    points->userSelect(dam);
    dynamic_cast<zButton *>(analysis->control(707))->click();
    kitProcessEvents();
    EXPECT_TRUE(analysis->result().statsValid);
    EXPECT_TRUE(analysis->result().routeValid);
    EXPECT_NE(analysis->graphWindow(), nullptr);
    EXPECT_TRUE(kitGrab(analysis, shot("desktop_monte_analysis").c_str()));
    analysisWindows.insert(analysisWindows.end(), toolWindows.begin(), toolWindows.end());
    for (QWidget *w : visibleTopLevels())
        if (!atStart.count(w) && std::find(analysisWindows.begin(), analysisWindows.end(), w) == analysisWindows.end())
            analysisWindows.push_back(w);
    closeAll(analysisWindows);

    // 10. File, Print Map... into a PDF file.
    script = {answer(IDOK, scratch + "/map.pdf")};
    appWin->sendCommand(102);
    kitProcessEvents();
    EXPECT_EQ(read_text_file(scratch + "/map.pdf").substr(0, 4), "%PDF");

    // 11. File, Exit.
    appWin->sendCommand(416);
    kitProcessEvents();
    EXPECT_EQ(run_mode.running.load(), 0);

    // Never a missing window, never an error.
    for (const kitModalRequest &r : asked)
        EXPECT_EQ(r.text.find("not available yet"), std::string::npos) << r.title << ": " << r.text;
    {
        std::lock_guard<std::mutex> lock(errorsMutex);
        EXPECT_TRUE(errorMessages.empty()) << ::testing::PrintToString(errorMessages);
    }
    // Nor in the log window's file (messages from the start-up too).
    const std::string logged = read_text_file(ZatLogDialog::logFileName_);
    EXPECT_EQ(logged.find("ERROR"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("FATAL"), std::string::npos) << logged;
    // Nothing written outside the scratch directory.
    EXPECT_EQ(treeOf(std::string(QUELP_SOURCE_DIR) + "/data"), beforeSource);
    // The program's temporary files follow TMPDIR (the scratch directory
    // here; /tmp is shared with other runs and not compared).
    EXPECT_EQ(std::string(ZatLogDialog::logFileName_).rfind(scratch + "/", 0), 0u) << ZatLogDialog::logFileName_;
    for (const std::string &name : namesIn(startCwd))
        EXPECT_TRUE(beforeCwd.count(name)) << "left behind: " << name;
}

} // namespace
