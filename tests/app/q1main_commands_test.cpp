// The main window's command dispatch on the sample river: every fixed
// command and the first and last item of every site submenu reach the
// window hook they open, windows opened together cascade, single tools are
// shown again rather than made twice, hooks not installed say so once, the
// Map and Grid toggles with their geometry and marks, the output-settings
// lock, File Open with its questions per ending and its refusal of an
// unreadable file, the refusal of Open, Save As and Run Scenario while a run
// works, said on the status line, and Save As with its completions, overwrite question,
// error box (a control file's set in a folder another run works in said
// with that reason) and refusal of a control-file name that would not read back;
// after a Save As over the data file, messages name the lines the values
// now stand on, by a name found from where the program started.
#include "q1main_fixture.h"

#include "app/idc_list.h"
#include "app/run_guard.h"
#include "dialogs/message_box_shot.h"
#include "dialogs/shots.h"
#include "engine/file_lookup.h"
#include "engine/records.h"
#include "files/safe_output.h"
#include "kit/menu.h"
#include "engine/run_state.h"
#include "support/log_capture.h"
#include "support/other_process_lock.h"
#include "tools/monte_carlo_ids.h"
#include "tools/monte_carlo_tool.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>

#include <chrono>
#include <regex>
#include <sstream>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace q1test;

namespace {

class Q1MainCommands : public ::testing::Test {
protected:
    static void SetUpTestSuite() { startMainWindow(); }
    static void TearDownTestSuite()
    {
        removeSpies();
        stopMainWindow();
    }
    void SetUp() override
    {
        answerFromScript();
        asked.clear();
        script.clear();
        installSpies();
    }
    void TearDown() override
    {
        closeSpyWindows();
        theReleaseTool_ = theTransportTool_ = theMonteCarloTool_ = theRunSettings_ = nullptr;
        removeSpies();
    }
    Q1Main *w() { return appWin; }
    // The hook calls of one command.
    std::vector<std::string> run(int id)
    {
        calls.clear();
        w()->sendCommand(id);
        return calls;
    }
};

using Calls = std::vector<std::string>;

TEST_F(Q1MainCommands, EveryFixedCommandReachesItsWindow)
{
    struct Case {
        int id;
        Calls calls;
    } cases[] = {
        {102, {"printMap"}},
        {103, {"mouseTool"}},
        {440, {"unZoom"}},
        {424, {"releaseTool "}},
        {509, {"transportTool"}},
        {529, {"monteCarloTool"}},
        {531, {"runSettings"}},
        {539, {"report 539"}},
        {540, {"report 540"}},
        {541, {"report 541"}},
        {542, {"report 542"}},
        {428, {"timeBaseDialog 428"}},
        {512, {"scheduleDialog 0", "scheduleDialog 1"}},
        {519, {"scheduleDialog 2"}},
        {520, {"checkBoxDialog 0 Powerhouse Priority"}},
        {535, {"checkBoxDialog 1 Output Settings for Dams", "checkBoxDialog 2 Output Settings for Reaches",
               "checkBoxDialog 3 Output Settings for Headwaters"}},
        {430, {"listDialog river parameters"}},
        {431, {"listDialog reach predation coefficient (km^2 predator^-1 day^-1)"}},
        {432, {"listDialog forebay predation coefficient (km^2 predator^-1 day^-1)"}},
        {433, {"listDialog tailrace predation coefficient (km^2 predator^-1 day^-1)"}},
        {434, {"listDialog velocity variance parameter"}},
        {435, {"listDialog migration rate variance"}},
        {456, {"listDialog predator distribution coefficient"}},
        {503, {"listDialog unregulated headwater flow maximums"}},
        {507, {"listDialog headwater and storage basin modulation"}},
        {513, {"listDialog spill cap"}},
        {518, {"listDialog powerhouse capacity"}},
        {521, {"listDialog powerhouse spill thresholds"}},
        {545, {"listDialog Dam Gas Theta"}},
        {546, {"listDialog Reach Gas Theta"}},
        {547, {"listDialog K Entrain"}},
        {426, {"selectDialog reach predator density (predators km^-2) 2,0"}},
        {427, {"selectDialog dam predator density (predators km^-2) 2,1"}},
        {523, {"selectDialog mortality 2,1"}},
        {524, {"selectDialog fge 2,1"}},
        {436, {"equationDialog 4352"}},
        {437, {"equationDialog 4351", "equationDialog 4350"}},
        {453, {"equationDialog 4353"}},
        {454, {"equationDialog 4354"}},
        {455, {"equationDialog 4355"}},
        {459, {"equationDialog 4108"}},
        {510, {"equationDialog 4303"}},
        {511, {"equationDialog 4300"}},
        {514, {"equationDialog 4306", "equationDialog 4305", "equationDialog 4301"}},
        {517, {"equationDialog 4304"}},
        {525, {"equationDialog 4302"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run(c.id), c.calls) << c.id;
        for (zWindow *o : opened)
            EXPECT_TRUE(o->isVisible()) << c.id;
        closeSpyWindows();
        theReleaseTool_ = theTransportTool_ = theMonteCarloTool_ = theRunSettings_ = nullptr;
    }
    EXPECT_TRUE(asked.empty()) << ::testing::PrintToString(questions());
}

TEST_F(Q1MainCommands, SiteItemsOpenTheGraphOfTheirSegment)
{
    // First and last item of every submenu, in id order.
    struct Case {
        q1SiteMenu menu;
        int items;
        Calls first, last;
    } cases[] = {
        {Q1M_RELEASE_NEW, 5, {"releaseTool Thistle Hatchery"}, {"releaseTool Upper Vale Hatchery"}},
        {Q1M_NSAT_DAM, 7, {"siteGraph DamNSat Lowgate Dam"}, {"siteGraph DamNSat Fennick Dam"}},
        {Q1M_NSAT_REACH, 10, {"siteGraph ReachNSat Estuary Reach"}, {"siteGraph ReachNSat Upper Vale"}},
        {Q1M_WTEMP_DAM, 7, {"siteGraph DamWaterTemp Lowgate Dam"}, {"siteGraph DamWaterTemp Fennick Dam"}},
        {Q1M_WTEMP_REACH, 10, {"siteGraph ReachWaterTemp Estuary Reach"}, {"siteGraph ReachWaterTemp Upper Vale"}},
        {Q1M_HEADW_TEMP, 2, {"siteGraph HeadwaterTemp Tarn River Headwater"}, {"siteGraph HeadwaterTemp Vale River Headwater"}},
        {Q1M_VELOCITY, 10, {"siteGraph ReachVelocity Estuary Reach"}, {"siteGraph ReachVelocity Upper Vale"}},
        {Q1M_FLOW_DAMS, 7, {"siteGraph DamFlow Lowgate Dam"}, {"siteGraph DamFlow Fennick Dam"}},
        {Q1M_FLOW_REACHES, 10, {"siteGraph ReachFlow Estuary Reach"}, {"siteGraph ReachFlow Upper Vale"}},
        {Q1M_FLOW_HEADWATERS, 2, {"siteGraph HeadwaterFlow Tarn River Headwater"}, {"siteGraph HeadwaterFlow Vale River Headwater"}},
        {Q1M_FLOW_LOSS, 10, {"siteGraph FlowLoss Estuary Reach"}, {"siteGraph FlowLoss Upper Vale"}},
        {Q1M_FLOW_ELEVATION, 10, {"siteGraph ElevationChange Estuary Reach"},
         {"siteGraph ElevationChange Upper Vale"}},
        {Q1M_FLOW_RESERVOIRS, 1, {"siteGraph BasinVolume Thistle Dam", "siteGraph EditDamFlow Thistle Dam"},
         {"siteGraph BasinVolume Thistle Dam", "siteGraph EditDamFlow Thistle Dam"}},
        {Q1M_DAM_SPILL, 7, {"siteGraph DamSpill Lowgate Dam"}, {"siteGraph DamSpill Fennick Dam"}},
        {Q1M_PASS_DAM, 7, {"siteGraph DamPassHist Lowgate Dam"}, {"siteGraph DamPassHist Fennick Dam"}},
        {Q1M_PASS_REACH, 10, {"siteGraph ReachPassHist Estuary Reach"}, {"siteGraph ReachPassHist Upper Vale"}},
        {Q1M_PASS_BYPASS, 7, {"siteGraph BypassPassHist Lowgate Dam"}, {"siteGraph BypassPassHist Fennick Dam"}},
        {Q1M_PASS_TURBINE, 7, {"siteGraph TurbinePassHist Lowgate Dam"}, {"siteGraph TurbinePassHist Fennick Dam"}},
        {Q1M_PASS_SPILLWAY, 7, {"siteGraph SpillwayPassHist Lowgate Dam"}, {"siteGraph SpillwayPassHist Fennick Dam"}},
        {Q1M_PASS_TRANSPORT, 7, {"siteGraph TransportPassHist Lowgate Dam"},
         {"siteGraph TransportPassHist Fennick Dam"}},
    };
    int next = 1000;
    for (const Case &c : cases) {
        const int n = c.items;
        ASSERT_EQ(w()->menuBase_[c.menu], next) << c.menu;
        EXPECT_EQ(run(next), c.first) << c.menu;
        closeSpyWindows();
        theReleaseTool_ = nullptr;
        EXPECT_EQ(run(next + n - 1), c.last) << c.menu;
        closeSpyWindows();
        theReleaseTool_ = nullptr;
        next += n;
    }
    // Past the last range nothing opens and nothing is asked.
    EXPECT_TRUE(run(next).empty());
    EXPECT_TRUE(run(next + 500).empty());
    EXPECT_TRUE(asked.empty());
}

TEST_F(Q1MainCommands, WindowsOpenedTogetherCascade)
{
    // Every spy window is first placed at the same spot, 300 by 200; each
    // window's offset from the first one's spot and its size.
    struct Case {
        int id; // 0: the storage-dam item
        std::vector<std::vector<int>> placed; // {dx, dy, width, height}
    } cases[] = {
        {437, {{0, 0, 300, 200}, {25, 25, 300, 200}}},
        {514, {{0, 0, 300, 200}, {25, 25, 300, 200}, {50, 50, 300, 200}}},
        // Spill schedule: the fish spill window moves itself (a spy does
        // not), so the main window adds no cascade of its own.
        {512, {{0, 0, 300, 200}, {0, 0, 300, 200}}},
        {0, {{0, 0, 300, 200}, {25, 25, 300, 200}}},
        // Output settings: dams widened by half in place, reaches moved 25
        // and widened, headwaters moved 50 at their own width.
        {535, {{0, 0, 450, 200}, {25, 25, 450, 200}, {50, 50, 300, 200}}},
    };
    for (const Case &c : cases) {
        run(c.id ? c.id : w()->menuBase_[Q1M_FLOW_RESERVOIRS]);
        ASSERT_EQ(opened.size(), c.placed.size()) << c.id;
        const zRect first = opened[0]->geometry();
        for (size_t k = 0; k < opened.size(); ++k) {
            zRect g = opened[k]->geometry();
            EXPECT_EQ(std::vector<int>({g.left - first.left, g.top - first.top, g.width(), g.height()}), c.placed[k])
                << c.id << " window " << k;
        }
        closeSpyWindows();
    }
}

TEST_F(Q1MainCommands, SingleToolsAreShownAgainNotMadeTwice)
{
    for (int id : {509, 529, 531, 424}) {
        EXPECT_EQ(run(id).size(), 1u) << id;
        ASSERT_EQ(opened.size(), 1u);
        opened[0]->hide();
        EXPECT_TRUE(run(id).empty()) << id;
        EXPECT_TRUE(opened[0]->isVisible()) << id;
        closeSpyWindows();
    }
    EXPECT_NE(theReleaseTool_, nullptr);
    // A release-site item with the tool open asks the tool to select the
    // site; the hook is the one that knows the open tool.
    const int site = w()->menuBase_[Q1M_RELEASE_NEW] + 1;
    EXPECT_EQ(run(site), Calls{"releaseTool Harrow Pool Landing"});
}

TEST_F(Q1MainCommands, CommandsWithoutTheirWindowsSayNotAvailableOnce)
{
    removeSpies();
    const int ids[] = {102, 103, 440, 424, 509, 529, 531, 539, 428, 512, 519, 520, 535, 430,
                       426, 437, 514, 1000, 1001, 1040};
    for (int id : ids) {
        asked.clear();
        w()->sendCommand(id);
        ASSERT_EQ(asked.size(), 1u) << id;
        EXPECT_EQ(asked[0].text, "This command is not available yet.") << id;
    }
    // The grid toggle without a map keeps showing the state in force.
    for (int id : {109, 100}) {
        asked.clear();
        if (id == 109)
            ASSERT_TRUE(kitMenuTrigger(w(), 109));
        else
            w()->toolbar_->click(100);
        EXPECT_EQ(asked.size(), 1u) << id;
        EXPECT_TRUE(kitMenuChecked(w(), 109)) << id;
        EXPECT_TRUE(w()->toolbar_->pressed(100)) << id;
    }
    // The lock needs no window.
    asked.clear();
    w()->sendCommand(548);
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(kitMenuChecked(w(), 548));
    w()->sendCommand(548);
    EXPECT_FALSE(kitMenuChecked(w(), 548));
}

TEST_F(Q1MainCommands, UnknownCommandsBelow1000AskTheDeveloper)
{
    for (int id : {999, 1, 411}) {
        asked.clear();
        w()->sendCommand(id);
        ASSERT_EQ(questions(), std::vector<std::string>{"Development Message: Unknown menu item selected - should never happen"})
            << id;
        EXPECT_EQ(asked[0].style, unsigned(MB_OK | MB_ICONINFORMATION));
    }
}

TEST_F(Q1MainCommands, GridToggleFollowsTheButtonAndItsMark)
{
    // Menu item twice, then the toolbar button twice: each time the grid,
    // the button and the mark agree.
    struct Step {
        bool menu;
        const char *call;
        bool on;
    } steps[] = {{true, "showGrid off", false}, {true, "showGrid on", true},
                 {false, "showGrid off", false}, {false, "showGrid on", true}};
    for (const Step &s : steps) {
        calls.clear();
        if (s.menu)
            ASSERT_TRUE(kitMenuTrigger(w(), 109));
        else
            w()->toolbar_->click(100);
        EXPECT_EQ(calls, Calls{s.call});
        EXPECT_EQ(w()->toolbar_->pressed(100), s.on);
        EXPECT_EQ(kitMenuChecked(w(), 109), s.on);
    }
}

TEST_F(Q1MainCommands, MapToggleHidesTheMapAndResizesTheFrame)
{
    w()->setGeometry(zRect(10, 10, 810, 610));
    kitProcessEvents();
    const int paneHeight = theMapPane_->geometry().height();
    ASSERT_GT(paneHeight, 0);

    // Hidden from the toolbar: the frame loses the pane and 27 pixels.
    w()->toolbar_->click(105);
    kitProcessEvents();
    EXPECT_FALSE(theMapPane_->isVisible());
    EXPECT_FALSE(kitMenuChecked(w(), 110));
    zRect g = w()->geometry();
    EXPECT_EQ(g.left, 10);
    EXPECT_EQ(g.width(), 800);
    // Down by the pane and the status line's 27 pixels, or as far as the
    // menu bar and the toolbar let it go.
    EXPECT_LE(g.height(), 600 - paneHeight);
    EXPECT_GE(g.height(), 600 - (paneHeight + 27));
    std::string shot = std::string(QUELP_BINARY_DIR) + "/screenshots/q1main_map_hidden.png";
    std::filesystem::create_directories(std::string(QUELP_BINARY_DIR) + "/screenshots");
    EXPECT_TRUE(kitGrab(w(), shot.c_str()));

    // Shown from the menu: three quarters of the width high.
    ASSERT_TRUE(kitMenuTrigger(w(), 110));
    kitProcessEvents();
    EXPECT_TRUE(theMapPane_->isVisible());
    EXPECT_TRUE(w()->toolbar_->pressed(105));
    EXPECT_TRUE(kitMenuChecked(w(), 110));
    g = w()->geometry();
    EXPECT_EQ(g.top, 10);
    EXPECT_EQ(g.width(), 800);
    EXPECT_EQ(g.height(), 600);
    EXPECT_TRUE(asked.empty());
}

TEST_F(Q1MainCommands, LockOfOutputSettingsTogglesAndTellsTheMonteCarloTool)
{
    lock_output_settings = 0;
    w()->updatedOutputLocking();
    EXPECT_EQ(run(548), Calls{"lockOutputSettingsChanged 1"});
    EXPECT_EQ(lock_output_settings.load(), 1);
    EXPECT_TRUE(kitMenuChecked(w(), 548));
    EXPECT_EQ(run(548), Calls{"lockOutputSettingsChanged 0"});
    EXPECT_EQ(lock_output_settings.load(), 0);
    EXPECT_FALSE(kitMenuChecked(w(), 548));
}

// ---- File Open ----------------------------------------------------------------------

int countReleases()
{
    int n = 0;
    for (release *r = current->releases; r; r = r->next)
        ++n;
    return n;
}

int countDams(bool (*has)(const dam_part &))
{
    int n = 0;
    for (river_segment *s = river_mouth; s; s = s->next)
        if (s->seg_type == DAM_SEG && s->dam && has(*s->dam))
            ++n;
    return n;
}

// What the sample data hold: releases, dams with transport, dams with a
// spill schedule. Resets show as zeros.
std::vector<int> modelState()
{
    return {countReleases(), countDams([](const dam_part &d) { return d.transport != nullptr; }),
            countDams([](const dam_part &d) { return d.fish_spill != nullptr || d.planned_spill != nullptr; })};
}

class Q1MainOpen : public Q1MainCommands {
protected:
    // The sample data as at start-up.
    void reload()
    {
        script = {answer(IDOK, scratch + "/base.dat")};
        w()->sendCommand(410);
        asked.clear();
        calls.clear();
    }
};

TEST_F(Q1MainOpen, EachEndingAsksItsQuestionOrResetsWithoutAsking)
{
    reload();
    const std::vector<int> full = modelState();
    ASSERT_EQ(full, (std::vector<int>{5, 2, 7}));
    struct Case {
        const char *name;
        const char *question; // "" when none is asked
        int reply;
        std::vector<int> after;
    } cases[] = {
        {"a.SPI", "Reading Spill: Reset all spill?", IDYES, {5, 2, 0}},
        {"a.spill", "Reading Spill: Reset all spill?", IDNO, {5, 2, 7}},
        {"a.Dam", "Reading Dams: Reset all dams?", IDYES, {5, 0, 7}},
        {"a.dam", "Reading Dams: Reset all dams?", IDNO, {5, 2, 7}},
        {"a.rls", "Reading Releases: Reset all releases?", IDYES, {0, 2, 7}},
        {"a.RLS", "Reading Releases: Reset all releases?", IDNO, {5, 2, 7}},
        {"a.flo", "", 0, {5, 2, 7}},
        {"a.FLOW", "", 0, {5, 2, 7}},
        {"a.beh", "", 0, {5, 2, 7}},
        {"a.res", "", 0, {5, 2, 7}},
        {"a.riv", "", 0, {5, 2, 7}},
        {"a.river", "", 0, {5, 2, 7}},
        {"a.cnf", "", 0, {5, 2, 7}},
        {"a.ctrl", "", 0, {0, 0, 0}},
        {"a.dat", "", 0, {0, 0, 0}},
        {"spi", "", 0, {0, 0, 0}}, // shorter than ".spi": no match
    };
    eventLog events;
    events.attach();
    for (const Case &c : cases) {
        const std::string path = scratch + "/" + c.name;
        std::ofstream(path) << "# nothing to read\n";
        script = {answer(IDOK, path)};
        if (*c.question)
            script.push_back(answer(c.reply));
        events.lines.clear();
        calls.clear();
        GOutputsValid_[1] = 1;
        w()->sendCommand(410);
        std::vector<std::string> expected = {"Read File: "};
        if (*c.question)
            expected.push_back(c.question);
        EXPECT_EQ(questions(), expected) << c.name;
        EXPECT_EQ(modelState(), c.after) << c.name;
        EXPECT_EQ(readname, path);
        // Flows current, passage not; caches dropped before graphs reload.
        EXPECT_EQ(events.lines, (std::vector<std::string>{"purge running=0 valid=10", "update running=0 valid=10"}))
            << c.name;
        EXPECT_EQ(calls, Calls{"redrawMap"}) << c.name;
        reload();
        ASSERT_EQ(modelState(), full);
    }
    events.detach();
    // The dialog starts from the last name with the eleven filters.
    script = {answer(IDCANCEL)};
    asked.clear();
    w()->sendCommand(410);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, kitModalRequest::FileOpen);
    EXPECT_EQ(asked[0].fileName, scratch + "/base.dat");
    EXPECT_EQ(asked[0].filters, q1FileTypes());
    EXPECT_EQ(asked[0].filters.size(), 11u);
    EXPECT_EQ(asked[0].filters.back(), (std::pair<std::string, std::string>("All Files (*.*)", "*.*")));
}

TEST_F(Q1MainOpen, FileThatCannotBeReadResetsNothing)
{
    reload();
    const std::vector<int> full = modelState();
    mkdir((scratch + "/folder.dat").c_str(), 0700);
    eventLog events;
    events.attach();
    for (const std::string &name : {scratch + "/missing.dat", scratch + "/folder.dat", scratch + "/gone.rls"}) {
        LogCapture log;
        script = {answer(IDOK, name)};
        asked.clear();
        GOutputsValid_[0] = 1;
        GOutputsValid_[1] = 1;
        w()->sendCommand(410);
        EXPECT_EQ(questions(), std::vector<std::string>{"Read File: "}) << name;
        EXPECT_EQ(modelState(), full) << name;
        EXPECT_EQ(log.count("Unable to open data file " + name), 1) << name;
        EXPECT_EQ(GOutputsValid_[1].load(), 1) << name;
    }
    EXPECT_TRUE(events.lines.empty()) << ::testing::PrintToString(events.lines);
    events.detach();
}

// A file read with refused lines is not taken whole: a message box and
// the status line say so, and the line shows it again whenever it has
// nothing else to say, until the file is read cleanly.
TEST_F(Q1MainOpen, AFileWithRefusedLinesSaysSoOutsideTheLogWindow)
{
    reload();
    const std::string bad = scratch + "/bad.dat";
    writeRefusedData(bad);
    const std::string note = "bad.dat was read with errors: the releases, transports and spill settings are those "
                             "it gives; other values refused keep their earlier settings; see the Message Log.";
    {
        LogCapture log;
        script = {answer(IDOK, bad)};
        w()->sendCommand(410);
        EXPECT_EQ(log.count("not taken"), 2) << log.text();
    }
    EXPECT_EQ(questions(), (std::vector<std::string>{
                               "Read File: ",
                               "Reading Data File: bad.dat was read with errors. The releases, transports and spill "
                               "settings are those it gives; other values refused keep their earlier settings; the "
                               "Message Log lists the lines."}));
    EXPECT_EQ(w()->statusLine_->text(0), note);
    // A menu hint takes the line for a while; leaving the menus brings the
    // note back.
    w()->menuHighlight(410);
    EXPECT_NE(w()->statusLine_->text(0), note);
    w()->menuHighlight(-1);
    EXPECT_EQ(w()->statusLine_->text(0), note);

    // Another file read with errors is counted beside it.
    const std::string other = scratch + "/other.dat";
    writeRefusedData(other);
    script = {answer(IDOK, other)};
    w()->sendCommand(410);
    EXPECT_EQ(w()->statusLine_->text(0), "other.dat and 1 other file were read with errors: the releases, "
                                         "transports and spill settings are those they give; other values refused "
                                         "keep their earlier settings; see the Message Log.");

    // Read again without errors, each file drops out; nothing is asked.
    for (const std::string &path : {other, bad}) {
        std::ofstream(path) << read_text_file(std::string(QUELP_SOURCE_DIR) + "/data/base.dat");
        asked.clear();
        script = {answer(IDOK, path)};
        w()->sendCommand(410);
        EXPECT_EQ(questions(), std::vector<std::string>{"Read File: "}) << path;
    }
    EXPECT_EQ(w()->statusLine_->text(0), "");
    w()->menuHighlight(-1);
    EXPECT_EQ(w()->statusLine_->text(0), "");
    reload();
}

// A season of another river (its releases at sites this river lacks, one
// of its dams unknown here) is read with errors. What the words say became
// of the refused values is what happened: a part cleared before the read
// (every part for a whole season, one part when its question is answered
// Yes) is now only what the file gave, the earlier releases gone; a part
// not cleared keeps its earlier records.
TEST_F(Q1MainOpen, AnotherRiversSeasonSaysWhatBecameOfTheEarlierReleases)
{
    std::string season = read_text_file(std::string(QUELP_SOURCE_DIR) + "/data/base.dat");
    for (auto [from, to] : {std::pair<std::string, std::string>{"Thistle_Hatchery", "Farside_Hatchery"},
                            {"Upper_Vale_Hatchery", "Farside_Upper_Hatchery"},
                            {"Greystone_Pool_Site", "Farside_Pool_Site"},
                            {"Harrow_Pool_Landing", "Farside_Landing"},
                            {"Cinder_Pool_Site", "Farside_Cinder_Site"},
                            {"Wren_Dam", "Farside_Dam"}})
        for (size_t at = season.find(from); at != std::string::npos; at = season.find(from, at + to.size()))
            season.replace(at, from.size(), to);
    struct Case {
        const char *name;
        int reply;               // to the question of its ending; 0 when none is asked
        std::vector<int> after;  // releases, dams transporting, dams with spill schedules
        const char *words;       // what became of the values refused
    } cases[] = {
        {"farside.dat", 0, {0, 1, 6},
         "the releases, transports and spill settings are those it gives; other values refused keep their earlier "
         "settings"},
        {"farside.rls", IDYES, {0, 2, 7},
         "the releases are those it gives; other values refused keep their earlier settings"},
        {"farside.rls", IDNO, {5, 2, 7}, "the values refused keep their earlier settings"},
        {"farside.dam", IDYES, {5, 1, 7},
         "the transports are those it gives; other values refused keep their earlier settings"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.reply == IDNO ? " no" : ""));
        reload();
        ASSERT_EQ(modelState(), (std::vector<int>{5, 2, 7}));
        w()->filesWithErrors_.clear(); // each case's note names its own file alone
        std::ofstream(scratch + "/" + c.name) << season;
        script = {answer(IDOK, scratch + "/" + c.name)};
        if (c.reply)
            script.push_back(answer(c.reply));
        {
            LogCapture log;
            w()->sendCommand(410);
        }
        EXPECT_EQ(modelState(), c.after);
        std::string sentence = c.words;
        sentence[0] = char(std::toupper(static_cast<unsigned char>(sentence[0])));
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back().text,
                  std::string(c.name) + " was read with errors. " + sentence + "; the Message Log lists the lines.");
        EXPECT_EQ(w()->statusLine_->text(0),
                  std::string(c.name) + " was read with errors: " + c.words + "; see the Message Log.");
    }
    // The whole season's box as the user sees it.
    reload();
    w()->filesWithErrors_.clear();
    answerFileDialogThenShowBoxes(scratch + "/farside.dat");
    auto box = shootNextMessageBox("open_another_rivers_season");
    {
        LogCapture log;
        w()->sendCommand(410);
    }
    answerFromScript();
    EXPECT_TRUE(box->taken);
    w()->filesWithErrors_.clear();
    reload();
    w()->SetStatusLine("");
}

// While a run works, Open, Save As and Run Scenario change nothing and ask
// nothing. Their menu items are greyed; their toolbar buttons are not, so
// a click says on the status line why nothing happens, in a text that
// fits the line's field in a window 800 pixels wide.
TEST_F(Q1MainOpen, FileCommandsAreRefusedWhileARunThreadLives)
{
    reload();
    const std::vector<int> full = modelState();
    w()->setGeometry(zRect(10, 10, 810, 610));
    kitProcessEvents();
    const QFontMetrics metrics(QApplication::font());
    struct Button {
        int id;
        const char *said;
    } buttons[] = {
        {410, "Open is not available during a run."},
        {412, "Save As is not available during a run."},
        {528, "Run Scenario is not available during a run."},
    };
    // Running, and cancelled with its thread still computing.
    for (int running : {1, 0}) {
        run_mode.running = running;
        run_thread_alive = 1;
        GOutputsValid_[0] = GOutputsValid_[1] = 1;
        for (const Button &b : buttons) {
            SCOPED_TRACE(::testing::Message() << b.id << " running " << running);
            asked.clear();
            calls.clear();
            w()->SetStatusLine("");
            w()->toolbar_->click(b.id);
            kitProcessEvents();
            EXPECT_TRUE(asked.empty()) << ::testing::PrintToString(questions());
            EXPECT_TRUE(calls.empty()) << ::testing::PrintToString(calls);
            EXPECT_EQ(modelState(), full);
            EXPECT_EQ(run_mode.running.load(), running);
            EXPECT_EQ(GOutputsValid_[0].load() + GOutputsValid_[1].load(), 2);
            EXPECT_EQ(w()->runThread_, nullptr);
            EXPECT_EQ(w()->statusLine_->text(0), b.said);
            // The field's frame takes a pixel on each side.
            EXPECT_LE(metrics.horizontalAdvance(QString::fromUtf8(b.said)), w()->statusLine_->fieldRect(0).width() - 2);
        }
        if (running) {
            EXPECT_TRUE(kitGrab(w(), shotPath("q1main_status_refused_during_run_800").c_str()));
        }
        run_thread_alive = 0;
        run_mode.running = 0;
    }
    w()->SetStatusLine("");
}

// ---- Save As -------------------------------------------------------------------------

TEST(Q1MainSaveName, ShortenedEndingsAreCompleted)
{
    struct Case {
        const char *given, *saved;
    } cases[] = {
        {"a.spi", "a.spill"}, {"a.SPI", "a.SPILL"}, {"a.Spi", "a.spill"},   {"a.ctr", "a.ctrl"},
        {"a.CTR", "a.CTRL"},  {"a.cTr", "a.ctrl"},  {"a.flo", "a.flow"},    {"a.FLO", "a.FLOW"},
        {"a.riv", "a.river"}, {"a.RIV", "a.RIVER"}, {"a.RiV", "a.river"},   {"a.ctrl", "a.ctrl"},
        {"a.spill", "a.spill"}, {"a.dat", "a.dat"}, {".spi", ".spill"},     {"spi", "spi"},
        {"", ""},             {"dir.spi/a.dat", "dir.spi/a.dat"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(q1CompleteSaveName(c.given), c.saved) << c.given;
}

TEST_F(Q1MainOpen, SaveAsCompletesAsksBeforeOverwritingAndReportsFailure)
{
    // A shortened ending is completed before the file is written.
    const std::string spill = scratch + "/out.spill";
    std::remove(spill.c_str());
    script = {answer(IDOK, scratch + "/out.spi")};
    asked.clear();
    w()->sendCommand(412);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, kitModalRequest::FileSave);
    EXPECT_EQ(asked[0].title, "Write File");
    EXPECT_EQ(asked[0].filters, q1FileTypes());
    EXPECT_EQ(writename, spill);
    const std::string written = read_text_file(spill);
    EXPECT_NE(written.find("version 7"), std::string::npos);

    // The existing file: Cancel keeps it, OK writes it again.
    std::ofstream(spill) << "keep me\n";
    script = {answer(IDOK, spill), answer(IDCANCEL)};
    asked.clear();
    w()->sendCommand(412);
    EXPECT_EQ(questions(), (std::vector<std::string>{"Write File: ", "QUELP Passage: File already exists, overwrite it?"}));
    EXPECT_EQ(asked[1].style, unsigned(MB_OKCANCEL | MB_ICONQUESTION));
    EXPECT_EQ(asked[0].fileName, spill); // the dialog starts from the last name
    EXPECT_EQ(read_text_file(spill), "keep me\n");
    script = {answer(IDOK, spill), answer(IDOK)};
    w()->sendCommand(412);
    EXPECT_EQ(read_text_file(spill).find("keep me"), std::string::npos);

    // A file that cannot be written: the warning box with the reason, at
    // once, nothing else. A control file's set placed in a folder another
    // run works in (another process holds its lock) is said with that
    // reason, not the system's text for its error number, and refused at
    // once however long a set may wait: the window never waits on another
    // process.
    const std::string inTheWay = scratch + "/a_directory.dat";
    std::filesystem::create_directory(inTheWay);
    const std::string busy = scratch + "/busy";
    std::filesystem::create_directory(busy);
    OtherProcessLock otherRun(busy);
    ASSERT_TRUE(otherRun.took());
    const struct PlacingWait {
        std::chrono::milliseconds before = placing_lock_wait();
        PlacingWait() { set_placing_lock_wait(std::chrono::seconds(60)); }
        ~PlacingWait() { set_placing_lock_wait(before); }
    } longWait;
    const std::string busyBox = "Unable to write file " + busy + "/x.ctrl: another quelp1 run is working in {" +
                                std::filesystem::canonical(busy).string() + "}.";
    const struct {
        std::string name, box;
    } unwritable[] = {
        {scratch + "/no/such/dir/x.dat",
         "File Save Error: Unable to write file " + scratch + "/no/such/dir/x.dat: No such file or directory."},
        {inTheWay, "File Save Error: Unable to write file " + inTheWay + ": Is a directory."},
        {busy + "/x.ctrl", "File Save Error: " + busyBox},
    };
    for (const auto &u : unwritable) {
        SCOPED_TRACE(u.name);
        // A directory at the name is asked about as an existing entry.
        script = {answer(IDOK, u.name), answer(IDOK)};
        asked.clear();
        const auto began = std::chrono::steady_clock::now();
        w()->sendCommand(412);
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2));
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(questions().back(), u.box);
        EXPECT_EQ(asked.back().style, unsigned(MB_OK | MB_ICONEXCLAMATION));
    }
    std::filesystem::remove(inTheWay);

    // The busy folder's box as the user sees it; nothing was written there.
    answerFileDialogThenShowBoxes(busy + "/x.ctrl");
    auto box = shootNextMessageBox("save_as_set_in_busy_folder");
    w()->sendCommand(412);
    answerFromScript();
    EXPECT_TRUE(box->taken);
    EXPECT_EQ(box->text, busyBox);
    // Only the other run's lock file is there.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(busy), std::filesystem::directory_iterator()), 1);
    EXPECT_TRUE(std::filesystem::is_regular_file(busy + "/.quelp1.lock"));

    // Cancelled dialog: nothing written.
    script = {answer(IDCANCEL)};
    asked.clear();
    w()->sendCommand(412);
    EXPECT_EQ(asked.size(), 1u);
}

// A control file includes its parts by one word each, and the data files
// have no quoting: a name whose parts could not be named so is refused at
// Save As with the reason, before anything is written or asked.
TEST_F(Q1MainOpen, SaveAsRefusesAControlFileNameThatWouldNotReadBack)
{
    const char *const why = " by a name that does not read back as one word (a control file's name may hold only "
                            "letters, digits and . _ + - ~, not begin with ~, and be at most 122 characters before "
                            ".ctrl).";
    std::ofstream(scratch + "/my season.ctrl") << "keep me\n";
    script = {answer(IDOK, scratch + "/my season.ctrl")};
    asked.clear();
    w()->sendCommand(412);
    ASSERT_EQ(questions(), (std::vector<std::string>{
                               "Write File: ", std::string("File Save Error: {my season.ctrl} cannot be a control "
                                                           "file: it would include its part {my season.beh}") + why}));
    EXPECT_EQ(asked[1].style, unsigned(MB_OK | MB_ICONEXCLAMATION));
    EXPECT_EQ(read_text_file(scratch + "/my season.ctrl"), "keep me\n");
    EXPECT_FALSE(std::filesystem::exists(scratch + "/my season.beh"));

    // The refusal as the user sees it: the file dialog answered, the box
    // shown by the window system.
    answerFileDialogThenShowBoxes(scratch + "/s(1).ctrl");
    auto box = shootNextMessageBox("save_as_control_name_refused");
    w()->sendCommand(412);
    answerFromScript();
    EXPECT_TRUE(box->taken);
    EXPECT_EQ(box->text, std::string("{s(1).ctrl} cannot be a control file: it would include its part {s(1).beh}") + why);
    EXPECT_FALSE(std::filesystem::exists(scratch + "/s(1).beh"));
}

// The directory this test program was started in, as a user starts the
// program: a file a message names is found from there.
const std::filesystem::path startDirectory = std::filesystem::current_path();

// The places the Message Log gives under the last message that begins with
// `heading`: the file as named and the line.
std::vector<std::pair<std::string, int>> placesShownAfter(const std::string &heading)
{
    ZatLogDialog *log = ZatLogDialog::instance(nullptr, 0);
    std::vector<std::pair<std::string, int>> out;
    if (!log)
        return out;
    ZatTextOutPane *pane = log->pane();
    int at = -1;
    for (int i = 0; i < pane->lineCount(); ++i)
        if (pane->line(i).find(heading) != std::string::npos)
            at = i;
    static const std::regex place("Line: ([0-9]+), File: \\{(.*)\\}");
    std::smatch m;
    for (int i = at + 1; at >= 0 && i < pane->lineCount(); ++i) {
        const std::string line = pane->line(i);
        if (line.find("-->") != std::string::npos)
            continue;
        if (!std::regex_search(line, m, place))
            break;
        out.emplace_back(m[2].str(), std::stoi(m[1].str()));
    }
    return out;
}

// Line `n` (from 1) of a file.
std::string lineOf(const std::string &path, int n)
{
    std::istringstream in(read_text_file(path));
    std::string line;
    for (int i = 0; i < n && std::getline(in, line); ++i) {
    }
    return n > 0 && in ? line : std::string();
}

// The tester's walk: the data file holds a day FGE mean above the middle of
// its range; Go in the Monte Carlo tool moves the working directory to
// examples/; the inputs are saved to a new name, then over the data file.
// Each time a scenario refuses the triple, and every line the Message Log
// names holds one of its values, in the file the name finds from where the
// program started: the file it was read from while that file is as read,
// the new lines of the file saved over it afterwards.
TEST_F(Q1MainOpen, AfterASaveOverTheDataFileMessagesNameTheLinesItHoldsTheValuesOn)
{
    namespace fs = std::filesystem;
    reload();
    const std::string bad = scratch + "/bad.dat";
    std::string text = read_text_file(std::string(QUELP_SOURCE_DIR) + "/data/base.dat");
    const std::string mean = "day_fge_mean Chinook_0  0.55";
    const size_t at = text.find(mean);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, mean.size(), "day_fge_mean Chinook_0  0.70");
    std::ofstream(bad) << text;
    script = {answer(IDOK, bad)};
    w()->sendCommand(410);
    script.clear();

    fs::create_directory(scratch + "/examples");
    auto *tool = dynamic_cast<ZasMonteCarloTool *>(openMonteCarloTool());
    ASSERT_NE(tool, nullptr);
    dynamic_cast<zControl *>(tool->control(monte_tool_ids::E_CURDIR))->text((scratch + "/examples").c_str());
    dynamic_cast<zButton *>(tool->control(monte_tool_ids::B_GO))->click();
    EXPECT_TRUE(fs::equivalent(fs::current_path(), scratch + "/examples"));

    const std::string heading = "bad stochastic param daytime fge for Chinook 0 at Lowgate Dam.";
    for (const std::string &saved : {scratch + "/copy.dat", bad}) {
        SCOPED_TRACE(saved);
        script = {answer(IDOK, saved), answer(IDOK)};  // the name, then overwrite
        w()->sendCommand(412);
        script.clear();
        asked.clear();
        w()->sendCommand(528);
        ASSERT_TRUE(waitFor([]() { return appWin->runThread_ == nullptr; }, 120));
        kitProcessEvents();
        const std::vector<std::pair<std::string, int>> places = placesShownAfter(heading);
        ASSERT_EQ(places.size(), 3u);
        std::string keywords;
        for (const auto &[name, line] : places) {
            const fs::path found = startDirectory / name;
            EXPECT_TRUE(fs::exists(found) && fs::equivalent(found, bad)) << name;
            const std::string held = lineOf(bad, line);
            for (const char *k : {"mean", "low", "high"})
                if (held.find(std::string("day_fge_") + k + " Chinook_0 ") != std::string::npos)
                    keywords += k + std::string(" ");
            if (held.find("day_fge_mean") != std::string::npos) {
                EXPECT_NEAR(std::stod(held.substr(held.rfind(' ') + 1)), 0.70, 1e-6) << held;
            }
        }
        EXPECT_EQ(keywords, "mean low high ") << "lines " << places[0].second << ", " << places[1].second
                                               << ", " << places[2].second;
    }
    ZatLogDialog *log = ZatLogDialog::instance(nullptr, 0);
    ASSERT_NE(log, nullptr);
    log->show();
    kitProcessEvents();
    EXPECT_TRUE(kitGrab(log, shotPath("log_window_places_after_save_as").c_str()));

    delete tool;
    ASSERT_EQ(chdir(scratch.c_str()), 0);
    EXPECT_EQ(remember_current_directory(), 0);
    reload();
}

} // namespace
