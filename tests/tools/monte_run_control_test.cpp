// A Monte Carlo run from the desktop program's tool, in a session on the
// sample river: the run reads its alternatives' data files, yet afterwards
// the inputs in force are those the user had (values applied in the
// windows and the runtime settings), so a scenario gives the summary it
// gave before the run; the status line says how the run ended, with the
// alternatives finished and failed; and a run whose outputs would replace
// what it reads is refused before it starts.
#include "app/q1main_fixture.h"

#include "app/run_guard.h"
#include "dialogs/log_window.h"
#include "dialogs/message_box_shot.h"
#include "engine/records.h"
#include "files/alternatives_list.h"
#include "files/monte_records.h"
#include "engine/file_lookup.h"
#include "files/datafile.h"
#include "modes/batch_guard.h"
#include "support/program_runner.h"
#include "modes/run_files.h"
#include "tools/all_windows.h"
#include "tools/monte_carlo_tool.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

using namespace q1test;
namespace fs = std::filesystem;

namespace {

class MonteRunSession : public ::testing::Test {
protected:
    static void SetUpTestSuite() { startMainWindow(); }
    static void TearDownTestSuite() { stopMainWindow(); }
    void SetUp() override
    {
        answerFromScript();
        asked.clear();
        script.clear();
    }
    std::string status() { return appWin->statusLine_->text(0); }
    // What the main field of the status line shows of its text (cut with
    // an ellipsis where the text does not fit).
    std::string statusShown()
    {
        const QString whole = QString::fromStdString(status());
        for (QLabel *l : appWin->widget()->findChildren<QLabel *>()) {
            const QString t = l->text();
            if (!whole.isEmpty() && (t == whole || (t.endsWith(QChar(0x2026)) && whole.startsWith(t.chopped(1)))))
                return t.toStdString();
        }
        return std::string();
    }
    // Runs a scenario from the main window; the summary it wrote, date
    // lines masked.
    std::string scenarioSummary()
    {
        std::remove("summary.dat");
        appWin->sendCommand(528);
        EXPECT_TRUE(kittest::waitFor([]() { return appWin->runThread_ == nullptr; }, 120));
        EXPECT_EQ(status(), "Done.");
        return mask_lines(read_text_file("summary.dat"), date_line_prefixes());
    }
};

// The day and night FGE means of every species at a dam, in order.
std::vector<float> fgeMeans(const river_segment *dam)
{
    std::vector<float> out;
    for (const dam_species &d : dam->dam->species_data) {
        out.push_back(d.day_fge_mean);
        out.push_back(d.night_fge_mean);
    }
    return out;
}

} // namespace

TEST_F(MonteRunSession, AScenarioAfterAMonteCarloRunRunsOnTheInputsInForceBeforeIt)
{
    // The examples beside the sample data file, which the alternatives read
    // for their years; one more alternative whose year file is missing.
    const fs::path examples = fs::path(scratch) / "examples";
    fs::copy(std::string(QUELP_SOURCE_DIR) + "/data/examples", examples, fs::copy_options::recursive);
    fs::copy_file(std::string(QUELP_SOURCE_DIR) + "/data/flow.archive", fs::path(scratch) / "flow.archive");
    fs::create_directories(examples / "no_year_file");
    std::ofstream(examples / "no_year_file/no_year_file.alt")
        << "version 7\nalternative no_year_file\n\tngames 2\n\tinput_files 1 ../missing.dat\nend\n";
    std::ofstream(examples / ".quelp1-alts") << "archive_games\nno_year_file\nuser_flows\n";
    ASSERT_EQ(chdir(examples.c_str()), 0);
    EXPECT_EQ(remember_current_directory(), 0);

    // The inputs in force differ from the data file: variance suppressed,
    // FGE means changed at two dams, a headwater's flows lowered, as the
    // windows apply them.
    current->runtime_settings |= RT_SUPPRESS_VARIANCE;
    std::vector<river_segment *> dams;
    river_segment *headwater = nullptr;
    for (river_segment *s = river_mouth; s; s = s->next) {
        if (s->seg_type == DAM_SEG && s->dam && dams.size() < 2)
            dams.push_back(s);
        if (s->seg_type == HEADWATER_SEG && s->seg_name.rfind("Tarn", 0) == 0)
            headwater = s;
    }
    ASSERT_EQ(dams.size(), 2u);
    ASSERT_NE(headwater, nullptr);
    for (river_segment *dam : dams)
        for (dam_species &d : dam->dam->species_data) {
            // Within the middle half of the range, as the checks want.
            d.day_fge_mean = d.day_fge_low + 0.3f * (d.day_fge_high - d.day_fge_low);
            d.night_fge_mean = d.night_fge_low + 0.7f * (d.night_fge_high - d.night_fge_low);
        }
    for (float &f : headwater->headw->flow)
        f *= 0.6f;
    const std::vector<float> edited[2] = {fgeMeans(dams[0]), fgeMeans(dams[1])};
    const float edgeFlow = headwater->headw->flow[150];
    const std::vector<triple_places> places = all_value_places();
    const std::string before = scenarioSummary();
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(scenarioSummary(), before) << "variance is suppressed";

    auto *tool = dynamic_cast<ZasMonteCarloTool *>(openMonteCarloTool());
    ASSERT_NE(tool, nullptr);
    appWin->SetStatusLine("Wren Dam");  // as the map's last hover left it
    dynamic_cast<zButton *>(tool->control(530))->click();
    ASSERT_TRUE(tool->monteRunActive());
    ASSERT_TRUE(kittest::waitFor([tool]() { return !tool->monteRunActive(); }, 240));

    // Two alternatives ran and one was refused: the status line says so,
    // whole in the main window at 800 pixels, and the counters and gauges
    // show the run's work done, not the alternative being edited: two of
    // its three alternatives, the last of them (user_flows, 4 games over
    // 2 years) whole.
    const std::string said = "Monte Carlo failed: 1 failed, 2 finished.";
    EXPECT_EQ(status(), said);
    appWin->setGeometry(zRect(10, 10, 810, 610));
    kitProcessEvents();
    EXPECT_EQ(appWin->geometry().width(), 800);
    EXPECT_EQ(statusShown(), said);
    const struct {
        int id;
        const char *text;
    } shown[] = {{760, "4"}, {761, "2"}, {762, "3"}, {690, "+++++++++ 100% ++++++++++"},
                 {691, "+++++++++ 100% ++++++++++"}, {692, "++++++++++ 66% +_________"}};
    // They keep showing it whatever the tool shows meanwhile: another
    // alternative being edited (no_year_file: 2 games, 1 year), another
    // choice of alternatives to run, the refresh after a change of the
    // study.
    const struct {
        const char *what;
        std::function<void()> act;
    } meanwhile[] = {
        {"as it ended", []() {}},
        {"another alternative being edited",
         [tool]() {
             auto *edited = dynamic_cast<zComboBoxBase *>(tool->control(770));
             edited->userSelect(edited->find("no_year_file"));
         }},
        {"another choice to run",
         [tool]() {
             auto *runs = dynamic_cast<zListBox *>(tool->control(620));
             runs->userSelect(runs->find("archive_games"));
         }},
        {"a refresh", [tool]() { tool->updateAlternative(); }},
    };
    for (const auto &m : meanwhile) {
        SCOPED_TRACE(m.what);
        m.act();
        for (const auto &c : shown)
            EXPECT_EQ(dynamic_cast<zControl *>(tool->control(c.id))->text(), c.text) << c.id;
    }
    fs::create_directories(QUELP_BINARY_DIR "/screenshots");
    EXPECT_TRUE(kitGrab(tool, QUELP_BINARY_DIR "/screenshots/monte_carlo_tool_after_failures.png"));
    EXPECT_TRUE(kitGrab(appWin, QUELP_BINARY_DIR "/screenshots/monte_run_status_line.png"));
    EXPECT_TRUE(fs::exists("user_flows/user_flows.out"));
    EXPECT_FALSE(fs::exists("no_year_file/no_year_file.out"));

    // The inputs in force are the user's again.
    EXPECT_NE(current->runtime_settings & RT_SUPPRESS_VARIANCE, 0u);
    EXPECT_EQ(fgeMeans(dams[0]), edited[0]);
    EXPECT_EQ(fgeMeans(dams[1]), edited[1]);
    EXPECT_EQ(headwater->headw->flow[150], edgeFlow);
    // Messages name the files and lines the values came from, not the
    // temporary file they were read back from.
    EXPECT_TRUE(all_value_places() == places);
    EXPECT_EQ(scenarioSummary(), before);
    // The saved inputs are gone from the temporary directory.
    for (const auto &e : fs::directory_iterator(scratch))
        EXPECT_EQ(e.path().filename().string().rfind("quelp1-inputs-", 0), std::string::npos) << e.path();

    delete tool;
    empty_altern_list();
    ASSERT_EQ(chdir(scratch.c_str()), 0);
}

// Every alternative of the tool's run starts from the river and the
// standard values, not from a data file the session opened: an
// alternative gives the output a batch run of it alone gives, also after
// File > Open read a season with another spill equation at Lowgate Dam,
// which is again the one in force after the run.
TEST_F(MonteRunSession, AnAlternativeStartsFromTheRiverWhateverTheSessionOpened)
{
    const fs::path dir = fs::path(scratch) / "fresh_start";
    fs::create_directories(dir / "baseline");
    std::string season = read_text_file(std::string(QUELP_SOURCE_DIR) + "/data/base.dat");
    const std::string varied = "runtime_settings 0";
    ASSERT_NE(season.find(varied), std::string::npos);
    season.replace(season.find(varied), varied.size(), "runtime_settings 1");
    std::ofstream(dir / "base1.dat") << season;
    std::ofstream(dir / "var.dat")
        << season << "dam Lowgate_Dam\n\tspill_equation Chinook_1 1\n\t\tparameter 0 0.1\n\t\tparameter 1 0.1\n"
        << "\tend\nend dam\n";
    fs::copy_file(fs::path(scratch) / "tarnvale.desc", dir / "tarnvale.desc");
    std::ofstream(dir / "baseline/baseline.alt") << "version 7\nalternative baseline\n\tuse_flow_from user_data\n"
                                                    "\tuse_spill_from user_data\n\tuse_elev_from user_data\n"
                                                    "\tngames 2\n\tinput_files 1 base1.dat\nend\n";
    std::ofstream(dir / ".quelp1-alts") << "baseline\n";
    const ProgramResult batch = run_program(dir.string(), "-b -m");
    ASSERT_EQ(batch.status, 0) << batch.out << batch.err;
    const std::vector<std::string> dated = {"# QUELP Output Data File"};
    const std::string alone = mask_lines(read_text_file((dir / "baseline/baseline.out").string()), dated);
    ASSERT_FALSE(alone.empty());
    fs::remove(dir / "baseline/baseline.out");
    fs::remove(dir / "baseline/baseline.ind");
    ASSERT_EQ(chdir(dir.c_str()), 0);
    EXPECT_EQ(remember_current_directory(), 0);

    {
        input_reading reading;
        ASSERT_EQ(parse_datafile("var.dat", 0, 1), 1);
    }
    river_segment *lowgate = find_seg_by_name(river_mouth, DAM_SEG, "Lowgate Dam");
    ASSERT_NE(lowgate, nullptr);
    const equation opened = lowgate->dam->species_data[1].spill_equation;
    ASSERT_EQ(opened.id, 1);

    auto *tool = dynamic_cast<ZasMonteCarloTool *>(openMonteCarloTool());
    ASSERT_NE(tool, nullptr);
    dynamic_cast<zButton *>(tool->control(530))->click();
    ASSERT_TRUE(tool->monteRunActive());
    ASSERT_TRUE(kittest::waitFor([tool]() { return !tool->monteRunActive(); }, 240));
    EXPECT_EQ(status(), "Monte Carlo done: 1 finished, 0 failed.");
    EXPECT_EQ(mask_lines(read_text_file("baseline/baseline.out"), dated), alone);
    // The session's own inputs are those it opened.
    const equation after = lowgate->dam->species_data[1].spill_equation;
    EXPECT_EQ(after.id, opened.id);
    EXPECT_EQ(after.param[0].value, opened.param[0].value);
    EXPECT_EQ(after.param[1].value, opened.param[1].value);

    delete tool;
    empty_altern_list();
    ASSERT_EQ(chdir(scratch.c_str()), 0);
}

// However a Monte Carlo run ends, the main window's status line at 800
// pixels shows its outcome and how many alternatives failed, and the
// whole text where the other counts are few.
TEST_F(MonteRunSession, EveryRunEndShowsItsOutcomeAndFailuresAt800)
{
    appWin->setGeometry(zRect(10, 10, 810, 610));
    const struct {
        int status, count, finished, failed, stopped;
        bool cancelled;
        const char *said;
        size_t shownAtLeast; // characters shown from the start; 0: all
    } cases[] = {
        {0, 3, 3, 0, 0, false, "Monte Carlo done: 3 finished, 0 failed.", 0},
        {0, 12, 12, 0, 0, false, "Monte Carlo done: 12 finished, 0 failed.", 0},
        {-1, 3, 2, 1, 0, false, "Monte Carlo failed: 1 failed, 2 finished.", 0},
        {-1, 22, 10, 12, 0, false, "Monte Carlo failed: 12 failed, 10 finished.", 0},
        {-1, 3, 3, 0, 0, false, "Monte Carlo failed: 3 finished, output errors.", 0},
        {-1, 2, 0, 0, 1, true, "Cancelled, 0 failed: 1 stopped, 1 not run.", 0},
        {-1, 3, 0, 0, 0, true, "Cancelled, 0 failed: 3 not run.", 0},
        {-1, 4, 1, 1, 1, true, "Cancelled, 1 failed: 1 finished, 1 stopped, 1 not run.",
         std::string("Cancelled, 1 failed: 1 finished").size()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.said);
        const std::string text =
            ZasMonteCarloTool::runEndText(c.status, c.count, c.finished, c.failed, c.stopped, c.cancelled, true);
        EXPECT_EQ(text, c.said);
        appWin->SetStatusLine(text.c_str());
        kitProcessEvents();
        EXPECT_EQ(appWin->geometry().width(), 800);
        const std::string shown = statusShown();
        if (c.shownAtLeast == 0)
            EXPECT_EQ(shown, text);
        else
            EXPECT_EQ(shown.substr(0, c.shownAtLeast), text.substr(0, c.shownAtLeast)) << shown;
    }
    appWin->SetStatusLine("");
    kitProcessEvents();
}

// A Go whose alternative would write its output over the year file it
// reads is refused before anything is written; after a Go that ran, what
// its alternatives read and wrote are files of the session, which the
// other writers refuse.
TEST_F(MonteRunSession, AGoIsRefusedAnOutputOverWhatItReadsAndItsFilesAreTheSessionsAfterIt)
{
    const fs::path dir = fs::path(scratch) / "own_output";
    fs::create_directories(dir / "own");
    fs::create_directories(dir / "ok");
    fs::copy_file(fs::path(scratch) / "base.dat", dir / "own/own.out");
    fs::copy_file(fs::path(scratch) / "base.dat", dir / "inc.dat");
    std::ofstream(dir / "top.dat") << "version 7\ninclude inc.dat\n";
    for (const char *name : {"own", "ok"})
        std::ofstream(dir / name / (std::string(name) + ".alt"))
            << "version 7\nalternative " << name << "\n\tuse_flow_from user_data\n\tngames 1\n\tinput_files 1 "
            << (std::string(name) == "own" ? "own/own.out" : "top.dat") << "\nend\n";
    std::ofstream(dir / ".quelp1-alts") << "own\n";
    ASSERT_EQ(chdir(dir.c_str()), 0);
    EXPECT_EQ(remember_current_directory(), 0);
    const std::string before = read_text_file("own/own.out");

    auto *tool = dynamic_cast<ZasMonteCarloTool *>(openMonteCarloTool());
    ASSERT_NE(tool, nullptr);
    dynamic_cast<zButton *>(tool->control(530))->click();
    EXPECT_FALSE(tool->monteRunActive());
    EXPECT_EQ(questions(), (std::vector<std::string>{"Monte Carlo Tool: The output of alternative own {own/own.out} "
                                                     "is the same file as a data file of alternative own "
                                                     "{own/own.out}: run not started."}));
    EXPECT_EQ(read_text_file("own/own.out"), before);
    EXPECT_FALSE(fs::exists("own/own.ind"));
    // Nor the list of alternatives to run.
    EXPECT_EQ(read_text_file(".quelp1-alts"), "own\n");
    delete tool;
    empty_altern_list();

    std::ofstream(".quelp1-alts") << "ok\n";
    tool = dynamic_cast<ZasMonteCarloTool *>(openMonteCarloTool());
    ASSERT_NE(tool, nullptr);
    asked.clear();
    dynamic_cast<zButton *>(tool->control(530))->click();
    ASSERT_TRUE(tool->monteRunActive());
    ASSERT_TRUE(kittest::waitFor([tool]() { return !tool->monteRunActive(); }, 240));
    EXPECT_TRUE(asked.empty()) << ::testing::PrintToString(questions());
    ASSERT_TRUE(fs::exists("ok/ok.out"));
    EXPECT_EQ(write_refusal((dir / "inc.dat").string(), file_writer::other),
              "Output file {" + (dir / "inc.dat").string() + "} is the same file as a file a data file of "
              "alternative ok includes {" + (dir / "inc.dat").string() + "}: not written.");
    EXPECT_NE(write_refusal("ok/ok.out", file_writer::other), "");

    // Gone to another folder, the list of alternatives the run was started
    // from is still one of its files: the Message Log's Save As over it is
    // refused and the list kept, as are that run's output and index.
    const fs::path elsewhere = fs::path(scratch) / "elsewhere";
    fs::create_directories(elsewhere);
    dynamic_cast<zEditLine *>(tool->control(640))->userType(elsewhere.c_str());
    dynamic_cast<zButton *>(tool->control(724))->click();
    ASSERT_EQ(fs::current_path(), elsewhere);
    const std::string list = (dir / ".quelp1-alts").string();
    const std::string listed = read_text_file(list);
    ASSERT_NE(listed.find("\nok\n"), std::string::npos) << listed;
    ZatLogDialog *log = ZatLogDialog::instance(appWin, 1);
    ASSERT_NE(log, nullptr);
    answerFileDialogThenShowBoxes(list);
    auto box = shootNextMessageBox("log_save_as_refuses_the_list_a_run_read_after_a_go");
    zCommandEvt saveAs(412);
    log->command(&saveAs);
    answerFromScript();
    EXPECT_TRUE(box->taken);
    // The list is named by its whole name: it is no file of this folder.
    EXPECT_EQ(box->text, "Output file {" + list + "} is the same file as the list of alternatives {" + list +
                             "}: not written.");
    EXPECT_EQ(read_text_file(list), listed);
    for (const char *written : {"ok/ok.out", "ok/ok.ind"}) {
        const std::string refused = write_refusal((dir / written).string(), file_writer::other);
        EXPECT_NE(refused, "") << written;
        EXPECT_EQ(refused.find(std::string("{") + written + "}"), std::string::npos) << refused;
    }
    delete tool;
    empty_altern_list();
    ASSERT_EQ(chdir(scratch.c_str()), 0);
    EXPECT_EQ(remember_current_directory(), 0);
}

// From the Go that shows a folder's alternatives, before any run, every
// file each of them reads is the session's: the writers a user has refuse
// the flow archive, the year data file of all three alternatives (not the
// data file read), what an alternative's file includes and the file of an
// alternative made with New, each named in the box, and leave them whole.
TEST_F(MonteRunSession, AGoMakesEveryFileOfItsAlternativesTheSessionsBeforeAnyRun)
{
    const fs::path walk = fs::path(scratch) / "walk";
    fs::create_directories(walk);
    fs::copy(std::string(QUELP_SOURCE_DIR) + "/data/examples", walk / "examples", fs::copy_options::recursive);
    fs::copy_file(std::string(QUELP_SOURCE_DIR) + "/data/flow.archive", walk / "flow.archive");
    fs::copy_file(fs::path(scratch) / "base.dat", walk / "base.dat");
    // user_flows takes its games from a file its own file includes.
    const fs::path alt = walk / "examples/user_flows/user_flows.alt";
    std::string text = read_text_file(alt.string());
    const size_t games = text.find("ngames 4");
    ASSERT_NE(games, std::string::npos);
    text.replace(games, 8, "include common.alt");
    std::ofstream(alt) << text;
    std::ofstream(walk / "examples/user_flows/common.alt") << "ngames 4\n";

    auto *tool = dynamic_cast<ZasMonteCarloTool *>(openMonteCarloTool());
    ASSERT_NE(tool, nullptr);
    dynamic_cast<zEditLine *>(tool->control(640))->userType((walk / "examples").c_str());
    dynamic_cast<zButton *>(tool->control(724))->click();
    ASSERT_EQ(fs::current_path(), walk / "examples");
    EXPECT_TRUE(asked.empty()) << ::testing::PrintToString(questions());

    // And an alternative made with New, which no list of alternatives to
    // run names yet.
    tool->createAlternative("fresh");
    ASSERT_TRUE(fs::exists("fresh/fresh.alt"));

    ZatLogDialog *log = ZatLogDialog::instance(appWin, 1);
    ASSERT_NE(log, nullptr);
    auto logSaveAs = [log]() {
        zCommandEvt e(412);
        log->command(&e);
    };
    auto seasonSaveAs = []() { appWin->sendCommand(412); };
    const std::string here = fs::current_path().string();
    // Each box names first the first alternative of the folder's list
    // (user_flows, archive_table, archive_games), which the Go left as it
    // was, that reads the file.
    const struct {
        const char *writer;
        std::function<void()> write;
        fs::path target;
        std::string asked_first, refused; // the file dialog; the box's first sentence, to the file's name
    } rows[] = {
        {"Message Log Save As", logSaveAs, walk / "flow.archive", "Save log as...: ",
         "Log Save Error: Output file {" + (walk / "flow.archive").string() +
             "} is the same file as the flow archive of alternative archive_table {" + here + "/../flow.archive}"},
        {"Save As", seasonSaveAs, walk / "flow.archive", "Write File: ",
         "File Save Error: Output file {" + (walk / "flow.archive").string() +
             "} is the same file as the flow archive of alternative archive_table {"},
        {"Save As", seasonSaveAs, walk / "base.dat", "Write File: ",
         "File Save Error: Output file {" + (walk / "base.dat").string() +
             "} is the same file as a data file of alternative user_flows {../base.dat}"},
        {"Message Log Save As", logSaveAs, walk / "examples/user_flows/common.alt", "Save log as...: ",
         "Log Save Error: Output file {" + (walk / "examples/user_flows/common.alt").string() +
             "} is the same file as a file the file of alternative user_flows includes {" +
             (walk / "examples/user_flows/common.alt").string() + "}"},
        {"Message Log Save As", logSaveAs, walk / "examples/fresh/fresh.alt", "Save log as...: ",
         "Log Save Error: Output file {" + (walk / "examples/fresh/fresh.alt").string() +
             "} is the same file as the file of alternative fresh {fresh/fresh.alt}: not written."},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.writer + (" over " + r.target.string()));
        const std::string before = read_text_file(r.target.string());
        asked.clear();
        script = {answer(IDOK, r.target.string())};
        r.write();
        kitProcessEvents();
        ASSERT_EQ(asked.size(), 2u) << ::testing::PrintToString(questions());
        EXPECT_EQ(questions()[0], r.asked_first);
        EXPECT_EQ(questions()[1].rfind(r.refused, 0), 0u) << questions()[1];
        EXPECT_EQ(read_text_file(r.target.string()), before);
    }

    // The refusal as the user sees it.
    answerFileDialogThenShowBoxes((walk / "flow.archive").string());
    auto box = shootNextMessageBox("log_save_as_refuses_an_alternatives_archive");
    logSaveAs();
    answerFromScript();
    EXPECT_TRUE(box->taken);
    EXPECT_EQ(box->text.rfind("Output file {" + (walk / "flow.archive").string() +
                                  "} is the same file as the flow archive of alternative archive_table {",
                              0),
              0u)
        << box->text;

    delete tool;
    empty_altern_list();
    ASSERT_EQ(chdir(scratch.c_str()), 0);
    EXPECT_EQ(remember_current_directory(), 0);
}

// While Run Scenario works, every way of the Monte Carlo tool to another
// folder (Go, also one whose question about unsaved edits let the run
// start, Enter in the field, Get Dir's file) is refused with a box that
// says a run works here, naming the folder; the tool stays, its field
// shows the folder again, nothing is written in the other folder, and the
// run writes its summary where it started. Leaving the field as it was
// asks nothing. A New meanwhile is refused as the run's own folder's.
TEST_F(MonteRunSession, AGoWhileAScenarioRunsIsRefusedAndTheSummaryStaysInItsFolder)
{
    const fs::path here = fs::path(scratch) / "this study";
    const fs::path other = fs::path(scratch) / "other study";
    fs::create_directories(here / "alt_a");
    fs::create_directories(other);
    std::ofstream(here / "alt_a/alt_a.alt")
        << "version 7\nalternative alt_a\n\tuse_flow_from user_data\n\tngames 2\n\tinput_files 1 ../base.dat\nend\n";
    ASSERT_EQ(chdir(here.c_str()), 0);
    EXPECT_EQ(remember_current_directory(), 0);
    auto *tool = dynamic_cast<ZasMonteCarloTool *>(openMonteCarloTool());
    ASSERT_NE(tool, nullptr);
    auto *field = dynamic_cast<zEditLine *>(tool->control(640));
    auto go = [tool]() { dynamic_cast<zButton *>(tool->control(724))->click(); };
    // An edit left unsaved: a Go asks about it first.
    auto *games = dynamic_cast<zEditLine *>(tool->control(643));
    games->userType("3");
    games->userReturn();
    ASSERT_NE(tool->currentRecord(), nullptr);
    ASSERT_EQ(tool->currentRecord()->modified, 1);
    const struct {
        const char *way;
        std::function<void()> act;
    } ways[] = {
        {"Go", [&]() {
             field->userType(other.c_str());
             go();
         }},
        {"Enter in the field", [&]() {
             field->userType(other.c_str());
             field->userReturn();
         }},
        {"Get Dir", [&]() {
             script = {answer(IDOK, (other / "any.file").string())};
             dynamic_cast<zButton *>(tool->control(717))->click();
         }},
    };
    const std::string refused = "Monte Carlo Tool: A run is working in this directory: the Monte Carlo tool stays in "
                                "it until the run has ended.\n{" + here.string() + "}";
    {
        runGate gate(""); // the scenario's thread held at its start
        // The run starts while the Go asks; the edits are discarded.
        asked.clear();
        postToMainThread([]() {
            appWin->sendCommand(528);
            ASSERT_NE(ZasPromptForAction::shown_, nullptr);
            ZasPromptForAction::shown_->sendCommand(712);
        });
        field->userType(other.c_str());
        go();
        EXPECT_EQ(questions(), std::vector<std::string>{refused});
        EXPECT_EQ(fs::current_path(), here);
        EXPECT_EQ(field->text(), here.string());
        ASSERT_TRUE(kittest::waitFor([&gate]() { return gate.reached(); }, 30));
        for (const auto &w : ways) {
            SCOPED_TRACE(w.way);
            asked.clear();
            w.act();
            script.clear();
            EXPECT_EQ(questions(), std::vector<std::string>{refused});
            EXPECT_EQ(fs::current_path(), here);
            EXPECT_EQ(field->text(), here.string()) << "the folder the tool stays in";
            EXPECT_TRUE(fs::is_empty(other));
        }
        asked.clear();
        field->userReturn();
        EXPECT_EQ(questions(), std::vector<std::string>{});
        // A change of the study is refused while the run holds the folder,
        // said as this program's own run.
        tool->createAlternative("alt_new");
        EXPECT_EQ(questions(), std::vector<std::string>{"Monte Carlo Tool: A run of this program is working in this "
                                                        "directory: alternative alt_new not created.\n{" +
                                                        here.string() + "}"});
        EXPECT_FALSE(fs::exists(here / "alt_new"));

        // The box as the user sees it.
        kitSetModalHook(nullptr);
        auto box = shootNextMessageBox("monte_carlo_go_refused_while_a_scenario_runs");
        field->userType(other.c_str());
        go();
        answerFromScript();
        EXPECT_TRUE(box->taken);
        EXPECT_EQ("Monte Carlo Tool: " + box->text, refused);
        EXPECT_EQ(fs::current_path(), here);
    }
    ASSERT_TRUE(kittest::waitFor([]() { return appWin->runThread_ == nullptr; }, 120));
    EXPECT_EQ(status(), "Done.");
    EXPECT_TRUE(fs::exists(here / "summary.dat"));
    EXPECT_TRUE(fs::is_empty(other));

    // Once the run has ended, Go goes.
    postToMainThread([]() {
        ASSERT_NE(ZasPromptForAction::shown_, nullptr);
        ZasPromptForAction::shown_->sendCommand(712);
    });
    field->userType(other.c_str());
    go();
    EXPECT_EQ(fs::current_path(), other);
    delete tool;
    empty_altern_list();
    ASSERT_EQ(chdir(scratch.c_str()), 0);
    EXPECT_EQ(remember_current_directory(), 0);
}

namespace {

// Every file below a folder, as a path from it, sorted.
std::vector<std::string> filesBelow(const fs::path &dir)
{
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        out.push_back(fs::relative(it->path(), dir).string());
    std::sort(out.begin(), out.end());
    return out;
}

// Holds the run thread at the first text it hands to the status line (a
// game's first segment) until released.
struct FirstTextGate {
    std::mutex m;
    std::condition_variable cv;
    bool reached = false, released = false;
    void seen()
    {
        std::unique_lock<std::mutex> lock(m);
        if (reached)
            return;
        reached = true;
        cv.wait(lock, [this] { return released; });
    }
    bool isReached()
    {
        std::lock_guard<std::mutex> lock(m);
        return reached;
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(m);
        released = true;
        cv.notify_all();
    }
};

// The whole program: File > Exit chosen while a Monte Carlo run of the
// tool is held in its first game. Written to `out`: the exit status,
// whether a run thread is left, what the run left in the study's folder
// beside what was there before it, and the program's temporaries left in
// its temporary folder.
void quitDuringMonteCarloChild(const std::string &out)
{
    static std::string dir;
    dir = makeScratch();
    if (dir.empty() || chdir(dir.c_str()) != 0)
        _exit(3);
    static const fs::path examples = fs::path(dir) / "mc" / "examples";
    fs::create_directories(examples);
    fs::copy(std::string(QUELP_SOURCE_DIR) + "/data/examples", examples, fs::copy_options::recursive);
    fs::copy_file(std::string(QUELP_SOURCE_DIR) + "/data/flow.archive", examples.parent_path() / "flow.archive");
    fs::copy_file(std::string(QUELP_SOURCE_DIR) + "/data/base.dat", examples.parent_path() / "base.dat");
    kitInit();
    answerFromScript();
    static FirstTextGate *gate = new FirstTextGate;
    q1SetRunThreadProbe([](const std::string &) { gate->seen(); });
    static std::vector<std::string> before;
    static int step = 0;
    zTimer driver(5, []() {
        if (!appWin || !appWin->isVisible())
            return;
        if (step == 0) {
            step = 1;
            appWin->sendCommand(529);
            auto *tool = dynamic_cast<ZasMonteCarloTool *>(theMonteCarloTool_);
            if (!tool)
                _exit(4);
            dynamic_cast<zControl *>(tool->control(640))->text(examples.string().c_str());
            dynamic_cast<zButton *>(tool->control(724))->click();
            before = filesBelow(examples);
            dynamic_cast<zButton *>(tool->control(530))->click();
        } else if (step == 1 && gate->isReached()) {
            step = 2;
            // Let go only while Exit waits for the run's end.
            zTimer *letGo = new zTimer(50, []() { gate->release(); });
            (void)letGo;
            appWin->sendCommand(416);
        }
    });
    registerAllWindows();
    q1SetProgramName("quelp1");
    zApp::zAppEntry("");
    std::ofstream o(out);
    o << "run " << (gate->isReached() ? "held in its first game" : "never held") << "\n";
    o << "status " << q1ExitStatus() << "\n";
    o << "thread " << (run_thread_alive.load() ? "alive" : "ended") << "\n";
    const std::vector<std::string> after = filesBelow(examples);
    for (const std::string &f : after)
        if (!std::binary_search(before.begin(), before.end(), f))
            o << "left in the folder " << f << "\n";
    for (const std::string &f : before)
        if (!std::binary_search(after.begin(), after.end(), f))
            o << "gone from the folder " << f << "\n";
    for (const auto &e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("quelp1-", 0) == 0)
            o << "temporary left " << e.path().filename().string() << "\n";
    o.close();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    _exit(q1ExitStatus());
}

} // namespace

// File > Exit while the Monte Carlo tool's run works: the run is stopped
// and waited for, the program ends with status 0, and nothing of the run
// is left half written: no output of the alternative it was playing, no
// temporary (the inputs in force it kept are removed), nothing gone.
TEST(MonteRunQuitDeathTest, ExitDuringAMonteCarloRunStopsItAndLeavesNothingHalfWritten)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string out = std::string(QUELP_BINARY_DIR) + "/monte_run_quit.txt";
    std::remove(out.c_str());
    EXPECT_EXIT(quitDuringMonteCarloChild(out), ::testing::ExitedWithCode(0), "");
    const std::string said = read_text_file(out);
    EXPECT_EQ(said.rfind("run held in its first game\nstatus 0\nthread ended\n", 0), 0u) << said;
    EXPECT_EQ(said.find("temporary left"), std::string::npos) << said;
    EXPECT_EQ(said.find("gone from the folder"), std::string::npos) << said;
    // The folder's lock file may stay (it holds nothing); nothing else may.
    std::istringstream lines(said);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("left in the folder ", 0) == 0) {
            EXPECT_EQ(line, "left in the folder .quelp1.lock");
        }
}
