// The Monte Carlo tool on a scratch copy of the example alternatives with
// the sample river loaded: New, Rename and Delete on disk, names refused
// with the reason, a failed write that loses nothing, the alternatives-to-
// run file, the gauge text, and whole runs of the real driver from the
// window (held, cancelled, finished) compared with a batch run.
#include "tools/monte_carlo_tool.h"
#include "tools/monte_carlo_windows.h"
#include "tools/report_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

#include "app/data_control.h"
#include "app/events.h"
#include "app/run_guard.h"
#include "dialogs/layout_controls.h"
#include "dialogs/text_out.h"
#include "engine/defaults.h"
#include "engine/flow.h"
#include "engine/headwater.h"
#include "engine/spill.h"
#include "engine/game.h"
#include "engine/notify.h"
#include "engine/records.h"
#include "files/datafile.h"
#include "engine/file_lookup.h"
#include "files/parse_utils.h"
#include "files/river_desc.h"
#include "files/tokenizer.h"
#include "kit/app.h"
#include "kit/dialog_geometry.h"
#include "kit/modal.h"
#include "modes/alt_reports.h"
#include "support/same_alternative.h"
#include "files/alt_file.h"
#include "files/alternatives_list.h"
#include "files/monte_records.h"
#include "engine/run_state.h"
#include "dialogs/message_box_shot.h"
#include "files/file_size_limit.h"
#include "support/another_file_system.h"
#include "support/ending_signals.h"
#include "support/failing_file_calls.h"
#include "support/golden.h"
#include "support/log_capture.h"
#include "support/other_process_lock.h"
#include "support/program_runner.h"
#include "support/scratch_cwd.h"
// Qt's headers last: their keywords are macros.
#include "dialogs/user_press.h"

namespace fs = std::filesystem;

namespace {

void spit(const fs::path &p, const std::string &text)
{
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// The sample season with variance suppressed, so two runs agree.
std::string quietSeason()
{
    std::string text = read_text_file(std::string(QUELP_SOURCE_DIR) + "/data/base.dat");
    const std::string from = "runtime_settings 0";
    const size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), "runtime_settings 1");
    return text;
}

// Copies the examples into dir/examples with the quiet season and the
// archive beside them.
void copyExamples(const fs::path &dir)
{
    fs::copy(std::string(QUELP_SOURCE_DIR) + "/data/examples", dir / "examples", fs::copy_options::recursive);
    fs::copy_file(std::string(QUELP_SOURCE_DIR) + "/data/flow.archive", dir / "flow.archive");
    spit(dir / "base.dat", quietSeason());
}

// The texts handed to the main window's status line.
std::vector<std::string> statusTexts;
void noteStatus(const char *text) { statusTexts.emplace_back(text ? text : ""); }

struct Counter {
    int n = 0;
    static void bump(void *r) { ++static_cast<Counter *>(r)->n; }
};

class MonteToolTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        kitInit();
        defaultAsk = ZasMonteCarloTool::askString_;
        LogCapture log;
        destroy_river_records();
        reset_name_lists();
        // As the program starts for a Monte Carlo run: river, defaults,
        // planned spill and flows (the data files come from each year).
        ASSERT_EQ(get_river_file(QUELP_SOURCE_DIR "/data/tarnvale.desc"), 0);
        current = &run;
        mark_only_dams_active();
        fill_headwaters_from_dams(river_mouth);
        init_quelp();
        set_planned_spill();
        compute_all_flow();
    }
    static void TearDownTestSuite()
    {
        run_mode.running = 0;
        model_cleanup();
        destroy_river_records();
    }
    void SetUp() override
    {
        ASSERT_TRUE(enter_scratch_dir("montetool", dir, old));
        copyExamples(dir);
        fs::current_path(dir / "examples");
        // The program remembers its working directory at start-up and on Go.
        EXPECT_EQ(remember_current_directory(), 0);
        answerQuestions();
        run_mode.running = 0;
        run_mode.mode = 0;
        run_thread_alive = 0;
        statusTexts.clear();
        notify_handlers h = set_notify_handlers(notify_handlers{});
        handlersWere = h;
        h.status_line = noteStatus;
        set_notify_handlers(h);
    }
    void TearDown() override
    {
        set_notify_handlers(handlersWere);
        delete tool;
        tool = nullptr;
        ZasMonteCarloTool::runThreadHook_ = nullptr;
        ZasMonteCarloTool::askString_ = defaultAsk;
        kitSetModalHook(nullptr);
        kitProcessEvents();
        leave_scratch_dir(dir, old);
    }
    // Every question is noted in `asked` (its style bits in `styles`) and
    // answered from `answers` (IDOK once they are used up).
    void answerQuestions()
    {
        kitSetModalHook([this](const kitModalRequest &r) {
            asked.push_back(r.text);
            styles.push_back(r.style);
            kitModalAnswer a;
            a.result = answers.empty() ? IDOK : answers.front();
            if (!answers.empty())
                answers.erase(answers.begin());
            return a;
        });
    }
    ZasMonteCarloTool *open()
    {
        tool = new ZasMonteCarloTool(nullptr);
        return tool;
    }
    template <class T> T *ctl(int id) { return dynamic_cast<T *>(tool->control(id)); }
    std::string text(int id) { return ctl<zControl>(id)->text(); }
    // The window closed and the examples copied anew, as they come.
    void freshExamples()
    {
        delete tool;
        tool = nullptr;
        fs::current_path(dir);
        fs::remove_all(dir / "examples");
        fs::copy(std::string(QUELP_SOURCE_DIR) + "/data/examples", dir / "examples",
                 fs::copy_options::recursive);
        fs::current_path(dir / "examples");
        EXPECT_EQ(remember_current_directory(), 0);
    }
    // The rows of "Alternatives to run", "+" before each one chosen. Each
    // row is an alternative of the list the run takes, whose run flag is
    // the row's, and the list holds no other.
    std::vector<std::string> rowsShown()
    {
        auto *list = ctl<zListBox>(620);
        std::vector<std::string> rows;
        for (int i = 0; i < list->count(); ++i) {
            rows.push_back((list->selected(i) ? "+" : "") + list->item(i));
            if (!search_altern_list(list->item(i).c_str())) {
                ADD_FAILURE() << "a row shows " << list->item(i) << ", which is no alternative";
                continue;
            }
            EXPECT_EQ(get_current_altern_list_flag(), list->selected(i) ? 1 : 0) << list->item(i);
        }
        EXPECT_EQ(get_altern_list_size(), list->count());
        return rows;
    }
    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (const alternative_object &a : tool->workingCopy()->alternatives)
            out.push_back(a.name);
        return out;
    }
    // Answers the string prompt with the given text.
    static void typeName(const std::string &name)
    {
        ZasMonteCarloTool::askString_ = [name](zWindow *, const char *, const char *, const char *,
                                                std::string &out) {
            out = name;
            return true;
        };
    }
    // Runs the event loop until the run has ended and its timer is gone.
    bool waitForEnd(int seconds = 240)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (tool->monteRunActive() && std::chrono::steady_clock::now() < until) {
            kitProcessEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        kitProcessEvents();
        return !tool->monteRunActive();
    }

    static inline decltype(ZasMonteCarloTool::askString_) defaultAsk;
    notify_handlers handlersWere;
    fs::path dir, old;
    ZasMonteCarloTool *tool = nullptr;
    std::vector<std::string> asked;
    std::vector<unsigned> styles;
    std::vector<int> answers;
};

} // namespace

TEST_F(MonteToolTest, ListsTheAlternativesAndTheirRunFlags)
{
    open();
    EXPECT_EQ(names(), (std::vector<std::string>{"archive_games", "archive_table", "user_flows"}));
    auto *list = ctl<zListBox>(620);
    ASSERT_EQ(list->count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(list->selected(i)) << i;
    EXPECT_EQ(tool->currentIndex(), 0);
    // archive_games: flows from the archive, five archive games once each.
    auto *games = ctl<zListBox>(621);
    ASSERT_EQ(games->count(), 5);
    EXPECT_EQ(games->item(0), "G1:1");
    EXPECT_EQ(text(760), "5");
    EXPECT_EQ(text(761), "2");
    EXPECT_EQ(text(762), "3");
    EXPECT_FALSE(tool->control(727)->isEnabled());
    EXPECT_EQ(text(690), "__________ 0% ___________");
}

TEST_F(MonteToolTest, GaugeTextIsAlways25Characters)
{
    const struct {
        int percent;
        const char *text;
    } cases[] = {
        {0, "__________ 0% ___________"},  {3, "__________ 3% ___________"},
        {4, "+_________ 4% ___________"},  {50, "++++++++++ 50% __________"},
        {100, "+++++++++ 100% ++++++++++"}, {-7, "__________ 0% ___________"},
        {250, "+++++++++ 100% ++++++++++"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.percent);
        EXPECT_EQ(ZasMonteCarloTool::textProgress(c.percent), c.text);
    }
}

TEST_F(MonteToolTest, NewWritesTheAlternativeAndRefusesBadNamesWithTheReason)
{
    open();
    // The default offered is the first free altern<n>.
    std::string offered;
    ZasMonteCarloTool::askString_ = [&](zWindow *, const char *, const char *, const char *initial,
                                        std::string &) {
        offered = initial;
        return false;
    };
    fs::create_directory("altern1");
    spit("altern1/altern1.alt", "version 7\nalternative altern1\nngames 1\ninput_files 1 ../base.dat\nend alternative (altern1)\n");
    fs::create_directory("altern3");
    spit("altern3/altern3.alt", "version 7\nalternative altern3\nend alternative (altern3)\n");
    tool->cbPurgeAll();
    ctl<zButton>(700)->click();
    EXPECT_EQ(offered, "altern2");

    // A name already listed is refused and named.
    typeName("altern1");
    ctl<zButton>(700)->click();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), "altern1 already exists.");

    const struct {
        std::string name;
        const char *reason;
    } bad[] = {
        {"..", "\".\" and \"..\" cannot name an alternative."},
        {"a/b", "An alternative's name cannot contain \"/\"."},
        {"two words", "An alternative's name cannot contain blanks."},
        {"x#y", "An alternative's name cannot contain \"#\"."},
        {std::string(126, 'n'), "An alternative's name cannot be longer than 125 characters."},
        {"wet(1)", "An alternative's name can hold only letters, digits and the characters . _ + - ~"},
        {"~root", "An alternative's name cannot begin with \"~\": a file name beginning with \"~\" names a home "
                  "directory."},
    };
    for (const auto &b : bad) {
        SCOPED_TRACE(b.name);
        asked.clear();
        tool->createAlternative(b.name);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], b.reason);
    }
    EXPECT_EQ(names().size(), 5u);

    asked.clear();
    tool->createAlternative("fresh");
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(read_text_file("fresh/fresh.alt"),
              "version 7\nalternative fresh\n\tuse_flow_from user_data\n\tuse_spill_from user_data\n"
              "\tuse_elev_from user_data\n\tinput_files 1\n No_filename\nend alternative (fresh)\n\n");
    EXPECT_EQ(tool->workingCopy()->alternatives[tool->currentIndex()].name, "fresh");
    EXPECT_EQ(tool->currentRecord()->modified, 0);
}

TEST_F(MonteToolTest, RenameMovesTheDirectoryAndKeepsTheRunFlag)
{
    spit("user_flows/user_flows.out", "# QUELP Output Data File\nalternative user_flows\nyears 2\n");
    spit("user_flows/user_flows.ind", "alternative user_flows\n");
    open();
    auto *combo = ctl<zComboBoxBase>(770);
    combo->userSelect(2);
    ASSERT_EQ(tool->currentRecord()->name, "user_flows");
    // A name that exists changes nothing.
    tool->renameAlternative("archive_table");
    EXPECT_EQ(asked.back(), "Could not create new directory: archive_table: File exists");
    EXPECT_TRUE(fs::exists("user_flows/user_flows.out"));

    tool->renameAlternative("a_first");
    EXPECT_FALSE(fs::exists("user_flows"));
    EXPECT_EQ(read_text_file("a_first/a_first.out"), "# QUELP Output Data File\nalternative a_first\nyears 2\n");
    EXPECT_EQ(read_text_file("a_first/a_first.ind"), "alternative a_first\n");
    EXPECT_FALSE(fs::exists("a_first/user_flows.alt"));
    const std::string alt = read_text_file("a_first/a_first.alt");
    EXPECT_NE(alt.find("alternative a_first\n"), std::string::npos) << alt;
    EXPECT_NE(alt.find("ngames 4\n"), std::string::npos) << alt;
    EXPECT_EQ(names(), (std::vector<std::string>{"a_first", "archive_games", "archive_table"}));
    EXPECT_EQ(tool->currentIndex(), 0);
    EXPECT_TRUE(ctl<zListBox>(620)->selected(0));
    const std::string list = read_text_file(".quelp1-alts");
    EXPECT_EQ(list.substr(list.find('\n')), "\n\na_first\narchive_games\narchive_table\n");
}

TEST_F(MonteToolTest, DeleteRemovesTheDirectoryButNotWhatALinkInsideNames)
{
    fs::create_directory(dir / "keep");
    spit(dir / "keep/data.dat", "precious\n");
    fs::create_directory_symlink(dir / "keep", "archive_table/link");
    fs::create_symlink(dir / "base.dat", "archive_table/base_link");
    open();
    ctl<zComboBoxBase>(770)->userSelect(1);
    answers = {IDCANCEL};
    ctl<zButton>(701)->click();
    EXPECT_EQ(asked.back(), "Really delete archive_table and all it contains?");
    EXPECT_TRUE(fs::exists("archive_table"));

    ctl<zButton>(701)->click();
    EXPECT_FALSE(fs::exists("archive_table"));
    EXPECT_EQ(read_text_file((dir / "keep/data.dat").string()), "precious\n");
    EXPECT_TRUE(fs::exists(dir / "base.dat"));
    EXPECT_EQ(fs::current_path(), dir / "examples");
    EXPECT_EQ(names(), (std::vector<std::string>{"archive_games", "user_flows"}));
    EXPECT_EQ(tool->currentIndex(), 0);
    const std::string list = read_text_file(".quelp1-alts");
    EXPECT_EQ(list.substr(list.find('\n')), "\n\narchive_games\nuser_flows\n");

    // Deleting the first leaves none current, with every editor disabled.
    ctl<zButton>(701)->click();
    EXPECT_EQ(tool->currentIndex(), -1);
    EXPECT_FALSE(tool->control(671)->isEnabled());
    EXPECT_EQ(text(760), "");
    EXPECT_TRUE(fs::exists("user_flows"));
}

TEST_F(MonteToolTest, AFailedWriteLosesNothingAndKeepsTheRecordModified)
{
    open();
    ctl<zComboBoxBase>(770)->userSelect(2);
    const std::string before = read_text_file("user_flows/user_flows.alt");
    auto *games = ctl<zEditLine>(643);
    games->userType("9");
    games->userReturn();
    ASSERT_EQ(tool->currentRecord()->games, 9);
    ASSERT_EQ(tool->currentRecord()->modified, 1);
    fs::permissions("user_flows", fs::perms::owner_read | fs::perms::owner_exec);
    {
        // As root a read-only directory still takes writes: limit the size.
        void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        small.rlim_cur = 8;
        setrlimit(RLIMIT_FSIZE, &small);
        ctl<zButton>(707)->click();
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
    }
    fs::permissions("user_flows", fs::perms::owner_all);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), "Could not write to user_flows/user_flows.alt: File too large");
    EXPECT_EQ(read_text_file("user_flows/user_flows.alt"), before);
    EXPECT_EQ(tool->currentRecord()->modified, 1);
    int files = 0;
    for (const auto &e : fs::directory_iterator("user_flows")) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1);
    // Applied again once writing works.
    ctl<zButton>(707)->click();
    EXPECT_EQ(tool->currentRecord()->modified, 0);
    EXPECT_NE(read_text_file("user_flows/user_flows.alt").find("ngames 9\n"), std::string::npos);

    // Reset keeps the record when its file cannot be read again.
    games->userType("11");
    games->userReturn();
    fs::remove("user_flows/user_flows.alt");
    ctl<zButton>(712)->click();
    EXPECT_EQ(tool->currentRecord()->games, 11);
    EXPECT_EQ(tool->currentRecord()->name, "user_flows");
}

TEST_F(MonteToolTest, SelectedAlternativesAreWrittenInListOrder)
{
    open();
    auto *list = ctl<zListBox>(620);
    for (int i = 0; i < 3; ++i)
        list->select(i, false);
    list->userSelect(2);
    list->userSelect(1);
    EXPECT_TRUE(tool->writeAltsToRun());
    const std::string text = read_text_file(".quelp1-alts");
    ASSERT_EQ(text.rfind("# Written on ", 0), 0u);
    EXPECT_EQ(text.substr(text.find('\n')), "\n\narchive_table\nuser_flows\n");

    // Nothing selected: nothing runs, and the Run that cannot start
    // writes nothing (the list keeps the choice saved before).
    for (int i = 0; i < 3; ++i)
        list->select(i, false);
    asked.clear();
    ctl<zButton>(530)->click();
    EXPECT_EQ(asked, (std::vector<std::string>{"No alternatives selected - nothing to run."}));
    EXPECT_EQ(read_text_file(".quelp1-alts"), text);
    EXPECT_FALSE(tool->monteRunActive());
    // Saved by Apply All, the empty choice keeps only the header.
    ctl<zButton>(708)->click();
    const std::string empty = read_text_file(".quelp1-alts");
    EXPECT_EQ(empty.substr(empty.find('\n')), "\n\n");
}

// The list of alternatives to run cannot be read: none is chosen. A list
// that is missing is usual and goes unsaid; one that is a directory or a
// FIFO (never waited on) is named in the log with the reason.
TEST_F(MonteToolTest, AListOfAlternativesToRunThatCannotBeReadChoosesNoneAndSaysWhy)
{
    const struct Case {
        const char *what;
        void (*make)();
        const char *reason; // null: nothing logged
    } cases[] = {
        {"missing", [] {}, nullptr},
        {"a directory", [] { fs::create_directory(".quelp1-alts"); }, "Is a directory"},
        {"a FIFO", [] { ASSERT_EQ(mkfifo(".quelp1-alts", 0600), 0); }, "a FIFO, not a regular file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        delete tool;
        tool = nullptr;
        fs::remove(".quelp1-alts");
        c.make();
        LogCapture log;
        open();
        auto *list = ctl<zListBox>(620);
        ASSERT_EQ(list->count(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(list->selected(i)) << i;
        const std::string message = "Can't open alternative run file '.quelp1-alts'";
        if (c.reason) {
            EXPECT_EQ(log.count(message + ": " + c.reason + "\n"), 1) << log.text();
        } else {
            EXPECT_EQ(log.count(message), 0) << log.text();
        }
    }
    delete tool;
    tool = nullptr;
    fs::remove(".quelp1-alts");
}

// A list of alternatives to run that cannot be read whole (a zero byte
// stops the reading, a line too long is skipped) names alternatives that
// will not run: said in a box over the tool, as well as in the Message Log,
// once for that list; read again unchanged (Reset All, the tool opened
// again) it is not said again, and changed it is.
TEST_F(MonteToolTest, AListOfAlternativesToRunNotReadWholeIsSaidInABoxOncePerList)
{
    const std::string notWhole =
        ".quelp1-alts, the list of alternatives to run, could not be read whole (the Message Log says where): "
        "it names alternatives that will not run. Choose them again in Alternatives to run.";
    const struct Case {
        const char *what;
        std::string list;
        bool said;
        std::vector<std::string> rows;
    } cases[] = {
        {"a zero byte", std::string("user_flows\narchive_t") + '\0' + "able\narchive_games\n", true,
         {"archive_games", "archive_table", "+user_flows"}},
        {"a line too long", "archive_table\n" + std::string(MAX_LINE_LEN + 10, 'a') + "\nuser_flows\n", true,
         {"archive_games", "+archive_table", "+user_flows"}},
        {"read whole", "user_flows\narchive_table\n", false, {"archive_games", "+archive_table", "+user_flows"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        delete tool;
        tool = nullptr;
        spit(".quelp1-alts", c.list);
        LogCapture log;
        asked.clear();
        open();
        EXPECT_EQ(rowsShown(), c.rows);
        EXPECT_EQ(std::count(asked.begin(), asked.end(), notWhole), c.said ? 1 : 0);
        if (c.said && &c == &cases[0]) {
            kitSetModalHook(nullptr);
            delete tool;
            tool = nullptr;
            spit(".quelp1-alts", c.list + "\n"); // changed: said again
            auto shot = shootNextMessageBox("monte-carlo-tool-list-not-read-whole-box");
            open();
            EXPECT_TRUE(shot->taken);
            EXPECT_EQ(shot->text, notWhole);
            answerQuestions();
        }
        // Read again unchanged, the list is not said again.
        asked.clear();
        tool->cbResetAll();
        delete tool;
        tool = nullptr;
        open();
        EXPECT_TRUE(asked.empty()) << asked.front();
    }
}

// A name the list of alternatives to run holds twice is one row, chosen
// once, and said with the line that lists it again; the list written back
// holds it once.
TEST_F(MonteToolTest, ANameListedTwiceToRunIsOneRowAndIsSaidWithItsLine)
{
    spit(".quelp1-alts", "user_flows\narchive_table\nuser_flows \n");
    LogCapture log;
    open();
    auto *list = ctl<zListBox>(620);
    ASSERT_EQ(list->count(), 3);
    const char *const rows[] = {"archive_games", "archive_table", "user_flows"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list->item(i), rows[i]);
        EXPECT_EQ(list->selected(i), i > 0) << rows[i];
    }
    EXPECT_EQ(log.count("Alternative user_flows is listed again (first at line 1); it runs once.\n"), 1)
        << log.text();
    EXPECT_EQ(log.count("\tLine: 3, File: {.quelp1-alts}\n"), 1) << log.text();
    fs::create_directories(QUELP_BINARY_DIR "/screenshots");
    EXPECT_TRUE(kitGrab(tool, QUELP_BINARY_DIR "/screenshots/monte_carlo_tool_name_listed_twice.png"));
    EXPECT_TRUE(tool->writeAltsToRun());
    const std::string text = read_text_file(".quelp1-alts");
    EXPECT_EQ(text.substr(text.find('\n')), "\n\narchive_table\nuser_flows\n");
}

TEST_F(MonteToolTest, ScreenshotsInBothLayoutSizes)
{
    fs::create_directories(QUELP_BINARY_DIR "/screenshots");
    for (int large : {0, 1}) {
        setMonteLargeLayout(large);
        open();
        ctl<zComboBoxBase>(770)->userSelect(1);
        tool->setStatusProgress(4, 50, 3, 33, 3, 66);
        kitProcessEvents();
        const std::string path = std::string(QUELP_BINARY_DIR "/screenshots/monte_carlo_tool_") +
                                 (large ? "10pt" : "8pt") + ".png";
        EXPECT_TRUE(kitGrab(tool, path.c_str()));
        delete tool;
        tool = nullptr;
    }
    setMonteLargeLayout(-1);
}

// On a 640 x 480 screen the tool, in either layout larger than it, is no
// larger than the screen: its area scrolls, and OK, Cancel, Apply and Help
// can each be brought into view whole.
TEST_F(MonteToolTest, OnA640By480ScreenTheToolFitsAndEveryButtonCanBeReached)
{
    const zRect screen(0, 0, 640, 480);
    kitSetAvailableScreen(screen);
    fs::create_directories(QUELP_BINARY_DIR "/screenshots");
    for (int large : {0, 1}) {
        SCOPED_TRACE(large ? "10 point layout" : "8 point layout");
        setMonteLargeLayout(large);
        open();
        kitProcessEvents();
        const zRect f = kitFrameRect(tool);
        EXPECT_TRUE(f.left >= screen.left && f.top >= screen.top && f.right <= screen.right &&
                    f.bottom <= screen.bottom)
            << f.left << "," << f.top << " " << f.width() << " x " << f.height();
        for (int id : {710, 706, 707, 711}) {
            kitScrollIntoView(tool->control(id));
            kitProcessEvents();
            EXPECT_TRUE(kitWhollyShown(tool->control(id))) << id;
        }
        const std::string path = std::string(QUELP_BINARY_DIR "/screenshots/monte_carlo_tool_640x480_") +
                                 (large ? "10pt" : "8pt") + ".png";
        EXPECT_TRUE(kitGrab(tool, path.c_str()));
        delete tool;
        tool = nullptr;
    }
    setMonteLargeLayout(-1);
    kitSetAvailableScreen(zRect());
}

namespace {

// Holds the run thread at its start until released.
struct RunGate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    bool reached = false;
    void hold()
    {
        std::unique_lock<std::mutex> lock(m);
        reached = true;
        cv.notify_all();
        cv.wait(lock, [this] { return open; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(m);
        open = true;
        cv.notify_all();
    }
    bool waitReached()
    {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, std::chrono::seconds(30), [this] { return reached; });
    }
};

struct EventCounts {
    Counter status, purge, tokens;
    EventCounts()
    {
        GERunStatusChanged_.attach(new utMaplet0(&Counter::bump, &status));
        GEPurgeAllIDCs_.attach(new utMaplet0(&Counter::bump, &purge));
        GEUpdateAllDataTokens_.attach(new utMaplet0(&Counter::bump, &tokens));
    }
    ~EventCounts()
    {
        utMaplet0 a(&Counter::bump, &status), b(&Counter::bump, &purge), c(&Counter::bump, &tokens);
        GERunStatusChanged_.detach(&a);
        GEPurgeAllIDCs_.detach(&b);
        GEUpdateAllDataTokens_.detach(&c);
    }
};

} // namespace

TEST_F(MonteToolTest, AHeldRunLocksTheWindowRefusesCloseAndEndsAfterCancel)
{
    LogCapture log;
    RunGate gate;
    ZasMonteCarloTool::runThreadHook_ = [&gate]() { gate.hold(); };
    EventCounts events;
    open();
    ctl<zComboBoxBase>(770)->userSelect(2);
    ctl<zEditLine>(643)->userType("6");
    ctl<zEditLine>(643)->userReturn();
    answers = {IDNO}; // run the edit unsaved
    ctl<zButton>(530)->click();
    EXPECT_EQ(asked.back(), "Save all edited data before running?");
    ASSERT_TRUE(tool->monteRunActive());
    ASSERT_TRUE(gate.waitReached());

    EXPECT_EQ(run_mode.running.load(), 1);
    EXPECT_EQ(run_mode.mode.load(), 2);
    ASSERT_NE(run_mode.job.load(), nullptr);
    EXPECT_EQ(run_mode.job.load()->count, 3);
    EXPECT_EQ(run_mode.job.load()->alternatives[2].games, 6);
    EXPECT_EQ(events.status.n, 1);
    EXPECT_EQ(events.tokens.n, 1);
    for (int id : {530, 700, 701, 716, 710, 706, 707, 620, 640, 724, 770, 643, 622, 645})
        EXPECT_FALSE(tool->control(id)->isEnabled()) << id;
    for (int id : {727, 711, 680, 681})
        EXPECT_TRUE(tool->control(id)->isEnabled()) << id;
    // The names of the locked fields are greyed with them: "Alternatives to
    // run", "Current directory", "Alternative being edited:", "Flow from:",
    // "# games", "yearly input files", "# files", "filename".
    const int named[] = {620, 640, 770, 670, 643, 622, 644, 645};
    for (int id : named) {
        ASSERT_NE(tool->labelOf(id), nullptr) << id;
        EXPECT_FALSE(tool->labelOf(id)->isEnabled()) << id;
    }
    fs::create_directories(QUELP_BINARY_DIR "/screenshots");
    EXPECT_TRUE(kitGrab(tool, QUELP_BINARY_DIR "/screenshots/monte_carlo_tool_held_run.png"));
    // A close from the window manager is refused while the run is active.
    EXPECT_EQ(tool->kill(), 0);
    // Another Run does nothing while one is active.
    ctl<zButton>(530)->click();

    ctl<zButton>(727)->click();
    EXPECT_EQ(run_mode.running.load(), 0);
    EXPECT_EQ(run_mode.stop.load(), 1);
    EXPECT_EQ(GOutputsValid_[1].load(), 0);
    // The window stays in its running state until the thread has ended.
    kitProcessEvents();
    EXPECT_TRUE(tool->monteRunActive());
    EXPECT_TRUE(tool->control(727)->isEnabled());

    gate.release();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(run_mode.running.load(), 0);
    EXPECT_EQ(run_mode.mode.load(), 1);
    EXPECT_EQ(run_mode.job.load(), nullptr);
    EXPECT_EQ(events.status.n, 2);
    EXPECT_EQ(events.tokens.n, 2);
    EXPECT_EQ(events.purge.n, 1);
    EXPECT_TRUE(tool->control(530)->isEnabled());
    EXPECT_FALSE(tool->control(727)->isEnabled());
    EXPECT_TRUE(tool->control(700)->isEnabled());
    for (int id : named)
        EXPECT_EQ(tool->labelOf(id)->isEnabled(), tool->control(id)->isEnabled()) << id;
    EXPECT_EQ(text(690), "__________ 0% ___________");
    ASSERT_FALSE(statusTexts.empty());
    EXPECT_EQ(statusTexts.back(), "Cancelled, 0 failed: 3 not run.");
    // The unsaved edit is gone: the working copy was read again.
    ctl<zComboBoxBase>(770)->userSelect(2);
    EXPECT_EQ(tool->currentRecord()->games, 4);
    EXPECT_EQ(tool->kill(), 1);
}

// A Run in a folder another run works in (another process holds its lock)
// is refused with a box and writes nothing; a Run that starts holds the
// folder's lock until it has ended, so a batch run there is refused
// meanwhile and may go on once it has ended.
TEST_F(MonteToolTest, ARunIsRefusedWhereAnotherRunWorksAndHoldsItsFolderUntilItEnds)
{
    LogCapture log;
    open();
    const std::string list = read_text_file(".quelp1-alts");
    const std::string refused =
        "Another quelp1 run is working in this directory: run not started.\n{" + (dir / "examples").string() + "}";
    {
        OtherProcessLock other(".");
        ASSERT_TRUE(other.took());
        ctl<zButton>(530)->click();
        EXPECT_FALSE(tool->monteRunActive());
        EXPECT_EQ(run_mode.job.load(), nullptr);
        EXPECT_EQ(asked, std::vector<std::string>{refused});
        EXPECT_EQ(read_text_file(".quelp1-alts"), list);
        EXPECT_TRUE(tool->control(530)->isEnabled());

        // The box as the user sees it.
        kitSetModalHook(nullptr);
        auto box = shootNextMessageBox("monte_carlo_run_refused_where_another_run_works");
        ctl<zButton>(530)->click();
        answerQuestions();
        EXPECT_TRUE(box->taken);
        EXPECT_EQ(box->text, refused);
        EXPECT_FALSE(tool->monteRunActive());
    }

    RunGate gate;
    ZasMonteCarloTool::runThreadHook_ = [&gate]() { gate.hold(); };
    asked.clear();
    ctl<zButton>(530)->click();
    ASSERT_TRUE(tool->monteRunActive());
    ASSERT_TRUE(gate.waitReached());
    EXPECT_TRUE(asked.empty()) << ::testing::PrintToString(asked);
    const ProgramResult batch = run_program((dir / "examples").string(), "-b -m");
    EXPECT_EQ(batch.status, 1);
    EXPECT_NE((batch.out + batch.err).find("another quelp1 run is working in this directory: run not started"),
              std::string::npos)
        << batch.out << batch.err;
    EXPECT_FALSE(OtherProcessLock(".").took());
    ctl<zButton>(727)->click();
    gate.release();
    ASSERT_TRUE(waitForEnd());
    EXPECT_TRUE(OtherProcessLock(".").took()) << "the lock is freed when the run has ended";
}

// What a run ended at once (killed) left beside a Run's outputs is said in
// the log as the Run starts, once, and kept byte for byte (one may hold the
// user's earlier file): beside each chosen alternative's output and index
// in its folder, and its game summaries in the working folder. Not what is
// beside an alternative not run, nor another run's outputs, nor anything
// in a folder another run works in: its temporaries may be that run's (the
// working folder's refuses the Run).
TEST_F(MonteToolTest, ARunSaysWhatAKilledRunLeftBesideItsOutputsAndKeepsIt)
{
    const std::map<std::string, std::string> words = {
        {"games output", "Warning: {archive_games/.archive_games.out.tmpXy34Zw} was left by a run that ended at "
                         "once (killed): an unfinished {archive_games/archive_games.out}, or the earlier one kept "
                         "while its outputs were put in place; it is left as it is\n"},
        {"flows summaries", "Warning: {.summary.alt2.tmpQw56Er} was left by a run that ended at once (killed): an "
                            "unfinished {summary.alt2}, or the earlier one kept while its outputs were put in "
                            "place; it is left as it is\n"},
        {"flows index", "Warning: {user_flows/.user_flows.ind.tmpAb12Cd.old} was left by a run that ended at once "
                        "(killed): a second name of the earlier {user_flows/user_flows.ind}, kept while its outputs "
                        "were put in place; it is left as it is\n"},
    };
    const std::vector<std::string> left = {"archive_games/.archive_games.out.tmpXy34Zw", ".summary.alt2.tmpQw56Er",
                                           "user_flows/.user_flows.ind.tmpAb12Cd.old"};
    // archive_table is not run; the job has two alternatives; a scenario's.
    const std::vector<std::string> notOurs = {"archive_table/.archive_table.out.tmpZz99Yy",
                                              ".summary.alt3.tmpZz99Yy", ".summary.dat.tmpAb12Cd"};
    const struct {
        const char *what;
        const char *otherRun; // the folder another process holds the lock of (null: none)
        std::vector<std::string> said;
    } cases[] = {
        {"every folder free", nullptr, {"games output", "flows summaries", "flows index"}},
        {"another run works in user_flows", "user_flows", {"games output", "flows summaries"}},
        {"another run works in the working folder", ".", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string &name : left)
            spit(name, "earlier " + name + "\n");
        for (const std::string &name : notOurs)
            spit(name, "earlier " + name + "\n");
        spit(".quelp1-alts", "archive_games\narchive_table\nuser_flows\n");
        LogCapture log;
        RunGate gate;
        const std::unique_ptr<RunGate, void (*)(RunGate *)> opened(&gate, [](RunGate *g) { g->release(); });
        ZasMonteCarloTool::runThreadHook_ = [&gate]() { gate.hold(); };
        open();
        ctl<zListBox>(620)->select(1, false); // archive_table not run
        ctl<zCheckBox>(680)->check(true);     // each game's summary written
        asked.clear();
        {
            std::unique_ptr<OtherProcessLock> other(c.otherRun ? new OtherProcessLock(c.otherRun) : nullptr);
            if (other) {
                ASSERT_TRUE(other->took());
            }
            ctl<zButton>(530)->click();
        }
        if (std::string(c.otherRun ? c.otherRun : "") == ".") {
            EXPECT_FALSE(tool->monteRunActive());
            EXPECT_EQ(asked.size(), 1u) << "refused with a box";
        } else {
            ASSERT_TRUE(tool->monteRunActive());
            ASSERT_EQ(run_mode.job.load()->count, 2);
            ASSERT_TRUE(gate.waitReached());
            ctl<zButton>(727)->click();
            gate.release();
            ASSERT_TRUE(waitForEnd());
        }
        std::string said, expected;
        for (const LogCapture::Entry &e : log.entries())
            if (e.text.find("was left by a run") != std::string::npos)
                said += e.text;
        for (const std::string &s : c.said)
            expected += words.at(s);
        EXPECT_EQ(said, expected);
        for (const std::string &name : left)
            EXPECT_EQ(read_text_file(name), "earlier " + name + "\n");
        for (const std::string &name : notOurs)
            EXPECT_EQ(read_text_file(name), "earlier " + name + "\n");
        delete tool;
        tool = nullptr;
    }
}

namespace {

// Takes the folder's lock from another process at the first notice of a
// run's status once armed: at a run's end, just after the run let it go.
struct TakeTheFolder {
    bool armed = false;
    std::unique_ptr<OtherProcessLock> other;
    static void take(void *r)
    {
        auto *t = static_cast<TakeTheFolder *>(r);
        if (t->armed && !t->other)
            t->other = std::make_unique<OtherProcessLock>(".");
    }
};

} // namespace

// The end of a run writes nothing in its folder: the list of alternatives
// to run is the one the run wrote as it started (no row can be chosen
// while it runs), the same file, untouched, even when the Monte Carlo
// report looked at the results meanwhile (its caches list the folder's
// alternatives and results) and when another run takes the folder as soon as this one
// has let it go, which meets no box.
TEST_F(MonteToolTest, TheEndOfARunWritesNothingInItsFolder)
{
    for (const bool taken : {false, true}) {
        SCOPED_TRACE(taken ? "another run takes the folder at the end" : "the folder left free");
        LogCapture log;
        RunGate gate;
        // A check that stops the test lets the run go on to its end.
        const std::unique_ptr<RunGate, void (*)(RunGate *)> opened(&gate, [](RunGate *g) { g->release(); });
        ZasMonteCarloTool::runThreadHook_ = [&gate]() { gate.hold(); };
        spit(".quelp1-alts", "archive_games\narchive_table\nuser_flows\n");
        open();
        auto *list = ctl<zListBox>(620);
        list->select(1, false); // archive_table not run
        ctl<zButton>(530)->click();
        ASSERT_TRUE(tool->monteRunActive());
        ASSERT_TRUE(gate.waitReached());
        const std::string written = read_text_file(".quelp1-alts");
        ASSERT_EQ(written.substr(written.find('\n') + 1), "\narchive_games\nuser_flows\n");
        struct stat before {};
        ASSERT_EQ(::stat(".quelp1-alts", &before), 0);
        // What the Monte Carlo report's View does first.
        (void)list_monte_indices();
        TakeTheFolder takeIt;
        GERunStatusChanged_.attach(new utMaplet0(&TakeTheFolder::take, &takeIt));
        takeIt.armed = taken;
        asked.clear();
        ctl<zButton>(727)->click();
        gate.release();
        ASSERT_TRUE(waitForEnd());
        utMaplet0 maplet(&TakeTheFolder::take, &takeIt);
        GERunStatusChanged_.detach(&maplet);
        if (taken) {
            ASSERT_NE(takeIt.other, nullptr);
            EXPECT_TRUE(takeIt.other->took());
        }
        EXPECT_EQ(asked, std::vector<std::string>{});
        EXPECT_EQ(read_text_file(".quelp1-alts"), written);
        struct stat after {};
        ASSERT_EQ(::stat(".quelp1-alts", &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
        EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
        EXPECT_TRUE(list->selected(0) && !list->selected(1) && list->selected(2));
        delete tool;
        tool = nullptr;
    }
}

namespace {

// Holds the run thread at the first segment of its first game (the game
// names every segment on the status line) until released; the main
// thread's texts are noted as before.
std::atomic<RunGate *> firstSegmentGate{nullptr};
std::thread::id mainThreadId;
void holdAtFirstSegment(const char *text)
{
    if (std::this_thread::get_id() == mainThreadId) {
        noteStatus(text);
        return;
    }
    if (RunGate *gate = firstSegmentGate.exchange(nullptr))
        gate->hold();
}

} // namespace

// A Cancel during the first of two alternatives: that one is cancelled,
// the second is not run and none failed; the gauges, which show work
// done, are cleared, and each alternative keeps its earlier output files.
TEST_F(MonteToolTest, CancelDuringTheFirstOfTwoAlternativesCountsOneCancelledAndOneNotRun)
{
    LogCapture log;
    spit("archive_games/archive_games.out", "earlier\n");
    open();
    auto *list = ctl<zListBox>(620);
    for (int i = 0; i < 3; ++i)
        list->select(i, false);
    list->userSelect(0); // archive_games
    list->userSelect(2); // user_flows
    RunGate gate;
    mainThreadId = std::this_thread::get_id();
    firstSegmentGate = &gate;
    notify_handlers h = set_notify_handlers(notify_handlers{});
    h.status_line = holdAtFirstSegment;
    set_notify_handlers(h);

    ctl<zButton>(530)->click();
    ASSERT_TRUE(tool->monteRunActive());
    ASSERT_EQ(run_mode.job.load()->count, 2);
    ASSERT_TRUE(gate.waitReached());
    ctl<zButton>(727)->click();
    gate.release();
    ASSERT_TRUE(waitForEnd());

    ASSERT_FALSE(statusTexts.empty());
    EXPECT_EQ(statusTexts.back(), "Cancelled, 0 failed: 1 stopped, 1 not run.");
    for (int gauge : {690, 691, 692})
        EXPECT_EQ(text(gauge), "__________ 0% ___________") << gauge;
    EXPECT_EQ(log.count("alternative archive_games cancelled"), 1) << log.text();
    EXPECT_EQ(log.count("failed"), 0) << log.text();
    EXPECT_EQ(read_text_file("archive_games/archive_games.out"), "earlier\n");
    EXPECT_FALSE(fs::exists("user_flows/user_flows.out"));
    fs::create_directories(QUELP_BINARY_DIR "/screenshots");
    EXPECT_TRUE(kitGrab(tool, QUELP_BINARY_DIR "/screenshots/monte_carlo_tool_after_cancel.png"));
}

TEST_F(MonteToolTest, ARunFromTheWindowWritesWhatABatchRunWrites)
{
    LogCapture log;
    open();
    std::vector<std::string> gauges;
    ctl<zButton>(530)->click();
    ASSERT_TRUE(tool->monteRunActive());
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    while (tool->monteRunActive() && std::chrono::steady_clock::now() < until) {
        kitProcessEvents();
        const std::string g = text(692);
        if (gauges.empty() || gauges.back() != g) {
            gauges.push_back(g);
            // One picture of the window while a run is going.
            if (g.find("33%") != std::string::npos) {
                fs::create_directories(QUELP_BINARY_DIR "/screenshots");
                EXPECT_TRUE(kitGrab(tool, QUELP_BINARY_DIR "/screenshots/monte_carlo_tool_running.png"));
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(tool->monteRunActive());
    EXPECT_EQ(log.count("aborting"), 0);
    // The alternatives gauge moved on while the run went.
    bool sawProgress = false;
    for (const std::string &g : gauges) {
        EXPECT_EQ(g.size(), 25u) << g;
        sawProgress = sawProgress || g.find("33%") != std::string::npos || g.find("66%") != std::string::npos;
    }
    EXPECT_TRUE(sawProgress);
    // The end: the gauges stay full and the status line says how it went.
    for (int gauge : {690, 691, 692})
        EXPECT_EQ(text(gauge), "+++++++++ 100% ++++++++++") << gauge;
    EXPECT_EQ(text(762), "3");
    ASSERT_FALSE(statusTexts.empty());
    EXPECT_EQ(statusTexts.back(), "Monte Carlo done: 3 finished, 0 failed.");
    EXPECT_TRUE(kitGrab(tool, QUELP_BINARY_DIR "/screenshots/monte_carlo_tool_after_run.png"));

    // The same alternatives in batch mode.
    fs::path batchDir = dir / "batch";
    fs::create_directories(batchDir);
    copyExamples(batchDir);
    // The window runs the chosen alternatives in list order.
    spit(batchDir / "examples/.quelp1-alts", "archive_games\narchive_table\nuser_flows\n");
    ProgramResult batch = run_program((batchDir / "examples").string(), "-b -m");
    ASSERT_EQ(batch.status, 0) << batch.out << batch.err;
    for (const char *name : {"user_flows", "archive_table", "archive_games"}) {
        for (const char *ending : {".out", ".ind"}) {
            SCOPED_TRACE(std::string(name) + ending);
            const std::string file = std::string(name) + "/" + name + ending;
            // Masked: the date line only. Every year's release lines take
            // their average flow from that year's own flows, so a desktop
            // session and a fresh batch start agree.
            const std::vector<std::string> masks = {"# QUELP Output Data File"};
            const std::string mine = mask_lines(read_text_file(file), masks);
            const std::string theirs = mask_lines(read_text_file((batchDir / "examples" / file).string()), masks);
            ASSERT_FALSE(mine.empty());
            EXPECT_TRUE(mine == theirs);
        }
    }
}

// The run reads its alternatives' data files over the inputs in force: when
// those cannot be kept for after the run, the run does not start; nor when
// no thread can be made for it. A Run that does not start leaves the list
// of alternatives to run as it was, to the byte.
TEST_F(MonteToolTest, ARunThatCannotKeepTheInputsInForceDoesNotStart)
{
    const std::string tmpWas = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    const struct Case {
        const char *what;
        std::function<void()> fail;
        const char *said, *logged;
    } cases[] = {
        {"the inputs in force cannot be kept",
         [&] { setenv("TMPDIR", (dir / "no such directory").c_str(), 1); },
         "The inputs in force could not be kept for after the run (the Message Log says why): the Monte Carlo "
         "run was not started.",
         "Cannot make a temporary directory"},
        {"no thread can be made", [] { utRunThread::failNextStart(); }, "Scenario Run failed!", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        open();
        // The choice of alternatives in the window differs from the list.
        ctl<zListBox>(620)->select(1, false);
        const std::string list = read_text_file(".quelp1-alts");
        struct stat listWas {};
        ASSERT_EQ(::stat(".quelp1-alts", &listWas), 0);
        asked.clear();
        c.fail();
        ctl<zButton>(530)->click();
        if (!tmpWas.empty())
            setenv("TMPDIR", tmpWas.c_str(), 1);
        else
            unsetenv("TMPDIR");
        EXPECT_FALSE(tool->monteRunActive());
        EXPECT_EQ(run_mode.job.load(), nullptr);
        EXPECT_EQ(run_mode.running.load(), 0);
        EXPECT_EQ(asked, std::vector<std::string>{c.said});
        if (c.logged) {
            EXPECT_EQ(log.count(c.logged), 1) << log.text();
        }
        EXPECT_EQ(log.count("could not be put back"), 0) << log.text();
        EXPECT_TRUE(tool->control(530)->isEnabled());
        EXPECT_EQ(read_text_file(".quelp1-alts"), list);
        struct stat listIs {};
        ASSERT_EQ(::stat(".quelp1-alts", &listIs), 0);
        EXPECT_EQ(listIs.st_ino, listWas.st_ino) << "the list is the same file as before";
        EXPECT_TRUE(OtherProcessLock(".").took()) << "a run that did not start holds no lock";
        delete tool;
        tool = nullptr;
    }
}

// A Run puts the choice of alternatives in the window on disk as the list
// a batch run would take, as it starts.
TEST_F(MonteToolTest, ARunWritesTheListOfTheAlternativesItRuns)
{
    RunGate gate;
    ZasMonteCarloTool::runThreadHook_ = [&gate]() { gate.hold(); };
    open();
    ctl<zListBox>(620)->select(1, false);
    ctl<zButton>(530)->click();
    ASSERT_TRUE(tool->monteRunActive());
    ASSERT_TRUE(gate.waitReached());
    const std::string list = read_text_file(".quelp1-alts");
    EXPECT_EQ(list.substr(list.find('\n') + 1), "\narchive_games\nuser_flows\n");
    gate.release();
    ASSERT_TRUE(waitForEnd());
}

// The run's thread is made while the list it runs goes in place, with the
// ending signals held back there: the run takes them as the program's
// other threads do.
TEST_F(MonteToolTest, TheRunsThreadTakesTheEndingSignals)
{
    std::atomic<int> heldBack{-1};
    ZasMonteCarloTool::runThreadHook_ = [&heldBack]() {
        sigset_t mask;
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        int held = 0;
        for (const EndingSignal &c : ending_signals)
            held += sigismember(&mask, c.signal_number);
        heldBack = held;
    };
    open();
    ctl<zButton>(530)->click();
    ASSERT_TRUE(tool->monteRunActive());
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(heldBack.load(), 0);
}

TEST_F(MonteToolTest, RunWaitsForAnyOtherRunThreadToEnd)
{
    open();
    // A cancelled scenario run whose thread is still computing.
    run_thread_alive = 1;
    GERunStatusChanged_.notify();
    EXPECT_FALSE(tool->control(530)->isEnabled());
    tool->cbRunMonte();
    EXPECT_FALSE(tool->monteRunActive());
    EXPECT_EQ(run_mode.job.load(), nullptr);
    run_thread_alive = 0;
    GERunStatusChanged_.notify();
    EXPECT_TRUE(tool->control(530)->isEnabled());
}

TEST_F(MonteToolTest, NewAsksWithTheStringPrompt)
{
    open();
    std::string caption, shownPrompt;
    ZatPromptForString::onOpen = [&](ZatPromptForString *p) {
        caption = p->caption();
        if (auto *t = dynamic_cast<zControl *>(p->control(650)))
            shownPrompt = t->text();
        if (auto *e = dynamic_cast<zEditLine *>(p->control(640)))
            e->userType("typed_one");
        p->sendCommand(710);
    };
    ctl<zButton>(700)->click();
    ZatPromptForString::onOpen = nullptr;
    EXPECT_EQ(caption, "Monte Carlo Tool");
    EXPECT_EQ(shownPrompt, "Please enter name for new alternative");
    EXPECT_TRUE(fs::exists("typed_one/typed_one.alt"));
}

namespace {

// The sample archive with twelve games a year: games 6 to 12 repeat games
// 1 to 5 (and 1, 2) under their own labels G6 ... G12, which sort before
// G2 in byte order ("G10:" < "G1:" < "G2:").
std::string twelveGameArchive()
{
    std::istringstream in(read_text_file(std::string(QUELP_SOURCE_DIR) + "/data/flow.archive"));
    std::string head, line;
    std::vector<std::string> years;                              // in order
    std::map<std::string, std::map<int, std::string>> blocks;    // year -> game -> lines
    while (std::getline(in, line)) {
        if (line.rfind("Y", 0) != 0) {
            head += (line == "games 5" ? "games 12" : line) + "\n";
            continue;
        }
        std::istringstream words(line);
        std::string year, game;
        words >> year >> game;
        if (blocks.find(year) == blocks.end())
            years.push_back(year);
        blocks[year][std::stoi(game.substr(1))] += line.substr(year.size() + 1 + game.size()) + "\n";
    }
    std::string out = head;
    for (const std::string &year : years)
        for (int g = 1; g <= 12; ++g) {
            std::istringstream block(blocks[year][(g - 1) % 5 + 1]);
            while (std::getline(block, line))
                out += year + " G" + std::to_string(g) + line + "\n";
        }
    return out;
}

// The names of ".quelp1-alts" (comments skipped), sorted.
std::vector<std::string> namesToRun()
{
    std::istringstream in(read_text_file(".quelp1-alts"));
    std::vector<std::string> names;
    for (std::string word; in >> word;) {
        if (word[0] == '#') {
            std::getline(in, word);
            continue;
        }
        names.push_back(word);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Every row of the tool's lists acts on the item it shows, with names and
// labels whose byte order is not the order they were made in: New, Delete
// and Rename keep "Alternatives to run" sorted as the drop-down and the
// list of alternatives are, a click chooses the alternative it shows, and
// "<<==" gives the runs to the archive game its row shows. Names a reader
// would take for a home directory, and a rename the file could not hold,
// change nothing.
TEST_F(MonteToolTest, EveryRowActsOnTheAlternativeOrGameItShows)
{
    spit(dir / "flow12.archive", twelveGameArchive());
    auto newAlt = [this](const std::string &name) {
        typeName(name);
        ctl<zButton>(700)->click();
    };
    auto click = [this](const char *row) {
        auto *list = ctl<zListBox>(620);
        ASSERT_GE(list->find(row), 0) << row;
        list->userSelect(list->find(row));
    };
    auto choose = [this](const char *name) {
        auto *combo = ctl<zComboBoxBase>(770);
        ASSERT_GE(combo->find(name), 0) << name;
        combo->userSelect(combo->find(name));
    };
    auto rename = [this](const std::string &name) {
        typeName(name);
        ctl<zButton>(716)->click();
    };
    auto press = [this](int id) { ctl<zButton>(id)->click(); };
    auto type = [this](int id, const char *text) { ctl<zEditLine>(id)->userType(text); };
    const std::vector<std::string> examples = {"archive_games", "archive_table", "user_flows"};
    const std::string notRenamed = "Alternative user_flows is not renamed: its flows come from an archive, but no "
                                   "flow archive is named. Name the archive (flow archive, Use) or take the flows "
                                   "from user data.";
    const std::string homeRefused = "An alternative's name cannot begin with \"~\": a file name beginning with "
                                    "\"~\" names a home directory.";
    const std::vector<std::string> twelveRows = {"G10:4", "G11:1", "G12:1", "G1:3", "G2:1", "G3:1",
                                                 "G4:1",  "G5:1",  "G6:1",  "G7:1", "G8:1", "G9:1"};
    const struct Case {
        const char *what;
        std::function<void()> act;
        std::vector<std::string> rows;   // "Alternatives to run", "+" for a selected row
        std::vector<std::string> toRun;  // ".quelp1-alts", sorted
        std::vector<std::string> present, absent;
        std::vector<std::string> said;
        std::pair<std::string, std::string> fileHolds;  // a file and a part of it
        std::vector<std::string> gameRows;              // the game table, when given
        std::vector<int> runs;                          // twelve/twelve.alt's runs per game, read back
        const char *shot;
    } cases[] = {
        {"New names sorting before, between and after the examples; a click on one",
         [&] {
             for (const char *n : {"plain1", "under_score", "-dash", "PLAIN1"})
                 newAlt(n);
             click("plain1");
             press(708);
         },
         {"-dash", "PLAIN1", "+archive_games", "+archive_table", "+plain1", "under_score", "+user_flows"},
         {"archive_games", "archive_table", "plain1", "user_flows"},
         {"-dash/-dash.alt", "PLAIN1/PLAIN1.alt", "plain1/plain1.alt", "under_score/under_score.alt"},
         {},
         {},
         {"PLAIN1/PLAIN1.alt", "alternative PLAIN1\n"},
         {},
         {},
         "monte_carlo_tool_rows_alternatives"},
        {"New of a name sorting first, then Delete",
         [&] {
             newAlt("aaa1");
             press(701);
             press(708);
         },
         {"+archive_games", "+archive_table", "+user_flows"},
         examples,
         {"archive_games/archive_games.alt"},
         {"aaa1"},
         {"Really delete aaa1 and all it contains?"},
         {},
         {},
         {},
         nullptr},
        {"Rename to a name sorting first; a click takes one out",
         [&] {
             choose("user_flows");
             rename("Zed");
             click("archive_table");
             press(708);
         },
         {"+Zed", "+archive_games", "archive_table"},
         {"Zed", "archive_games"},
         {"Zed/Zed.alt"},
         {"user_flows", "Zed/user_flows.alt"},
         {},
         {"Zed/Zed.alt", "alternative Zed\n"},
         {},
         {},
         nullptr},
        {"Names beginning with ~ are refused",
         [&] {
             newAlt("~");
             newAlt("~root");
             press(708);
         },
         {"+archive_games", "+archive_table", "+user_flows"},
         examples,
         {},
         {"~", "~root"},
         {homeRefused, homeRefused},
         {},
         {},
         {},
         nullptr},
        {"A rename the alternative file could not hold leaves it as it was",
         [&] {
             choose("user_flows");
             press(670);  // flows from an archive, none named
             rename("uf3");
         },
         {"+archive_games", "+archive_table", "+user_flows"},
         examples,
         {"user_flows/user_flows.alt"},
         {"uf3"},
         {notRenamed},
         {"user_flows/user_flows.alt", "use_flow_from user_data"},
         {},
         {},
         nullptr},
        {"<<== on a table of twelve games whose labels do not sort in game order",
         [&] {
             fs::create_directory("twelve");
             spit("twelve/twelve.alt", "version 7\nalternative twelve\n\tflow_archive_name ../flow12.archive\n"
                                       "\tuse_flow_from archive\n\tuse_spill_from user_data\n"
                                       "\tuse_elev_from archive\n\tinput_files 3 ../base.dat ../base.dat "
                                       "../base.dat\nend\n");
             press(713);
             choose("twelve");
             type(642, "G10");
             type(643, "4");
             press(719);
             click("twelve");
             auto *table = ctl<zListBox>(621);
             table->userSelect(table->find("G1:1"));
             EXPECT_EQ(text(642), "G1");
             EXPECT_EQ(text(643), "1");
             type(643, "3");
             press(719);
             press(707);
             // Read again from the file.
             press(713);
             choose("twelve");
         },
         {"+archive_games", "+archive_table", "+twelve", "+user_flows"},
         {"archive_games", "archive_table", "twelve", "user_flows"},
         {"twelve/twelve.alt"},
         {},
         {},
         {"twelve/twelve.alt", "flow_archive_name ../flow12.archive"},
         twelveRows,
         {3, 1, 1, 1, 1, 1, 1, 1, 1, 4, 1, 1},
         "monte_carlo_tool_rows_games"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case on a fresh copy of the examples.
        freshExamples();
        open();
        asked.clear();
        c.act();
        EXPECT_EQ(asked, c.said);

        auto *list = ctl<zListBox>(620);
        auto *combo = ctl<zComboBoxBase>(770);
        EXPECT_EQ(rowsShown(), c.rows);
        std::vector<std::string> listed;
        for (int i = 0; i < list->count(); ++i)
            listed.push_back(list->item(i));
        // The rows, the drop-down and the records the run takes agree.
        EXPECT_EQ(names(), listed);
        std::vector<std::string> inCombo;
        for (int i = 0; i < combo->count(); ++i)
            inCombo.push_back(combo->item(i));
        EXPECT_EQ(inCombo, listed);
        if (const alternative_object *r = tool->currentRecord()) {
            EXPECT_EQ(combo->item(combo->selection()), r->name);
        }
        EXPECT_EQ(namesToRun(), c.toRun);
        for (const std::string &p : c.present)
            EXPECT_TRUE(fs::exists(p)) << p;
        for (const std::string &p : c.absent)
            EXPECT_FALSE(fs::exists(p)) << p;
        if (!c.fileHolds.first.empty()) {
            const std::string held = read_text_file(c.fileHolds.first);
            EXPECT_NE(held.find(c.fileHolds.second), std::string::npos) << held;
        }
        if (!c.gameRows.empty()) {
            auto *table = ctl<zListBox>(621);
            std::vector<std::string> shown;
            for (int i = 0; i < table->count(); ++i)
                shown.push_back(table->item(i));
            EXPECT_EQ(shown, c.gameRows);
            table->userSelect(table->find("G10:4"));
            EXPECT_EQ(text(642), "G10");
            EXPECT_EQ(text(643), "4");
            EXPECT_EQ(tool->currentRecord()->games, 3 + 4 + 10);
        }
        if (!c.runs.empty()) {
            alternative_object back;
            set_altern_defaults(&back);
            ASSERT_EQ(open_and_parse_alternative("twelve/twelve.alt", &back), 0);
            ASSERT_NE(back.multi, nullptr);
            EXPECT_EQ(back.multi->runs, c.runs);
        }
        if (c.shot) {
            fs::create_directories(QUELP_BINARY_DIR "/screenshots");
            EXPECT_TRUE(kitGrab(tool, (std::string(QUELP_BINARY_DIR "/screenshots/") + c.shot + ".png").c_str()));
        }
    }
}

TEST_F(MonteToolTest, GameTableSetsTheGamesOfAnArchiveAlternative)
{
    open();
    ctl<zComboBoxBase>(770)->userSelect(0); // archive_games: five archive games
    auto *table = ctl<zListBox>(621);
    ASSERT_EQ(table->count(), 5);
    EXPECT_EQ(tool->currentRecord()->games, 5);
    table->userSelect(1);
    EXPECT_EQ(text(642), "G2");
    EXPECT_EQ(text(643), "1");
    ctl<zEditLine>(643)->userType("5");
    ctl<zButton>(719)->click();
    EXPECT_EQ(table->item(1), "G2:5");
    EXPECT_EQ(tool->currentRecord()->games, 9);
    EXPECT_EQ(text(760), "9");
    // A label that names no archive game changes no entry.
    ctl<zEditLine>(642)->userType("G9");
    ctl<zButton>(719)->click();
    EXPECT_EQ(tool->currentRecord()->games, 9);
    ctl<zEditLine>(643)->userType("2");
    ctl<zButton>(720)->click();
    EXPECT_EQ(table->item(4), "G5:2");
    EXPECT_EQ(tool->currentRecord()->games, 10);
    // Applied, the table is in the file and the driver's checks accept it.
    ctl<zButton>(707)->click();
    const std::string alt = read_text_file("archive_games/archive_games.alt");
    EXPECT_NE(alt.find("multi_data 5 3"), std::string::npos) << alt;
    EXPECT_NE(alt.find("2 2 2 2 2"), std::string::npos) << alt;
}

// "year" and "# games" always show the entry "<<==" changes: after "<<=="
// the highlight stays on the entry changed, a click on another fills the
// fields with it, and a refused count shows that entry's runs again.
TEST_F(MonteToolTest, GameTableFieldsShowTheEntryThatSetChanges)
{
    open();
    ctl<zComboBoxBase>(770)->userSelect(0); // archive_games: G1 .. G5 once each
    auto *table = ctl<zListBox>(621);
    ASSERT_EQ(table->count(), 5);
    auto *runs = ctl<zEditLine>(643);
    table->userSelect(0);
    runs->userType("2");
    ctl<zButton>(719)->click();
    EXPECT_EQ(table->selection(), 0);
    EXPECT_EQ(text(642), "G1");
    EXPECT_EQ(text(643), "2");
    table->userSelect(1);
    EXPECT_EQ(text(642), "G2");
    EXPECT_EQ(text(643), "1");
    runs->userType("0");
    ctl<zButton>(719)->click();
    EXPECT_EQ(table->selection(), 1);
    EXPECT_EQ(text(642), "G2");
    EXPECT_EQ(text(643), "0");

    // Refused counts: the reason, and the field shows the runs in force.
    const struct {
        const char *typed;
        int button;
        const char *reason;
    } refused[] = {
        {"abc", 719, "\"abc\" is not a whole number."},
        {"abc", 720, "\"abc\" is not a whole number."},
        {"100000", 719, "An alternative runs at most 100000 games a year."},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(std::string(c.typed) + " " + std::to_string(c.button));
        runs->userType(c.typed);
        ctl<zButton>(c.button)->click();
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back(), c.reason);
        EXPECT_EQ(text(642), "G2");
        EXPECT_EQ(text(643), "0");
    }
    EXPECT_EQ(table->item(0), "G1:2");
    EXPECT_EQ(table->item(1), "G2:0");
    EXPECT_EQ(tool->currentRecord()->games, 5);
    fs::create_directories(QUELP_BINARY_DIR "/screenshots");
    EXPECT_TRUE(kitGrab(tool, QUELP_BINARY_DIR "/screenshots/monte_carlo_tool_game_table.png"));
    ctl<zButton>(707)->click();
    const std::string alt = read_text_file("archive_games/archive_games.alt");
    EXPECT_NE(alt.find("2 0 1 1 1"), std::string::npos) << alt;
}

// "<<==" with no entry of the game table chosen (none clicked, or a
// "year" that labels no archive game) says that one must be chosen and
// changes nothing.
TEST_F(MonteToolTest, SetWithNoGameTableEntryChosenSaysSo)
{
    open();
    ctl<zComboBoxBase>(770)->userSelect(0); // archive_games: G1 .. G5 once each
    auto *table = ctl<zListBox>(621);
    ASSERT_EQ(table->count(), 5);
    const std::vector<std::string> entries = {"G1:1", "G2:1", "G3:1", "G4:1", "G5:1"};
    for (const char *year : {"", "G9", "G"}) {
        SCOPED_TRACE(year);
        ctl<zEditLine>(642)->userType(year);
        ctl<zEditLine>(643)->userType("3");
        asked.clear();
        ctl<zButton>(719)->click();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], "Choose an entry of the game table first: click it, or type its label in \"year\".");
        std::vector<std::string> shown;
        for (int i = 0; i < table->count(); ++i)
            shown.push_back(table->item(i));
        EXPECT_EQ(shown, entries);
        EXPECT_EQ(tool->currentRecord()->games, 5);
        EXPECT_EQ(tool->currentRecord()->modified, 0);
    }
}

// Flows from an archive need its name: Apply, Apply All and OK refuse the
// alternative with the reason, write nothing and keep the edit.
TEST_F(MonteToolTest, ApplyRefusesAnArchiveAlternativeWithoutAnArchive)
{
    open();
    ctl<zComboBoxBase>(770)->userSelect(0); // archive_games
    const std::string before = read_text_file("archive_games/archive_games.alt");
    ctl<zEditLine>(641)->userType("");
    ctl<zButton>(725)->click();
    ASSERT_TRUE(tool->currentRecord()->flow_archive.empty());
    ASSERT_EQ(tool->currentRecord()->modified, 1);
    for (int button : {707, 708, 710}) {
        SCOPED_TRACE(button);
        asked.clear();
        ctl<zButton>(button)->click();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked.back(), "Alternative archive_games is not saved: its flows come from an archive, but no "
                                "flow archive is named. Name the archive (flow archive, Use) or take the flows "
                                "from user data.");
        EXPECT_EQ(read_text_file("archive_games/archive_games.alt"), before);
        EXPECT_EQ(tool->currentRecord()->modified, 1);
        EXPECT_TRUE(tool->isVisible());
    }
    // Named again, it is saved.
    ctl<zEditLine>(641)->userType("../flow.archive");
    ctl<zButton>(725)->click();
    asked.clear();
    ctl<zButton>(707)->click();
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(tool->currentRecord()->modified, 0);
    EXPECT_NE(read_text_file("archive_games/archive_games.alt").find("flow_archive_name ../flow.archive"),
              std::string::npos);
}

// A picked file inside the alternative's directory is named relative to
// it; a file of a sibling directory whose name merely begins with the
// same letters keeps its whole path.
TEST_F(MonteToolTest, PickedFilesAreRelativeOnlyInsideTheAlternativesDirectory)
{
    open();
    ctl<zComboBoxBase>(770)->userSelect(0);
    const std::string home = tool->currentRecord()->directory;
    ASSERT_FALSE(home.empty());
    struct Case { std::string picked, shown; };
    const Case cases[] = {
        {home + "/years/wet.dat", "years/wet.dat"},
        {home + "/base.dat", "base.dat"},
        {home + "_old/base.dat", home + "_old/base.dat"},
        {home + "2/base.dat", home + "2/base.dat"},
        {"/elsewhere/base.dat", "/elsewhere/base.dat"},
    };
    for (const Case &c : cases) {
        kitSetModalHook([&c](const kitModalRequest &r) {
            kitModalAnswer a;
            a.result = r.kind == kitModalRequest::FileOpen ? IDOK : IDCANCEL;
            a.fileName = c.picked;
            return a;
        });
        ctl<zButton>(721)->click();
        EXPECT_EQ(text(645), c.shown) << c.picked;
    }
}

TEST_F(MonteToolTest, GoAsksBeforeLeavingUnsavedEdits)
{
    fs::create_directories(dir / "other/alt_b");
    spit(dir / "other/alt_b/alt_b.alt", "version 7\nalternative alt_b\nngames 2\ninput_files 1 ../base.dat\nend alternative (alt_b)\n");
    open();
    ctl<zComboBoxBase>(770)->userSelect(2);
    ctl<zEditLine>(643)->userType("7");
    ctl<zEditLine>(643)->userReturn();
    auto *cwd = ctl<zEditLine>(640);
    for (int answer : {706, 712}) {
        SCOPED_TRACE(answer);
        postToMainThread([answer]() {
            ASSERT_NE(ZasPromptForAction::shown_, nullptr);
            ZasPromptForAction::shown_->sendCommand(answer);
        });
        cwd->userType((dir / "other").c_str());
        ctl<zButton>(724)->click();
    }
    EXPECT_EQ(fs::current_path(), dir / "other");
    EXPECT_EQ(names(), (std::vector<std::string>{"alt_b"}));
    // Discarded: the edit never reached the file.
    EXPECT_NE(read_text_file((dir / "examples/user_flows/user_flows.alt").string()).find("ngames 4"),
              std::string::npos);
}

// Go to a folder that cannot be entered: a box says why, and the tool
// stays where it was, showing that folder.
TEST_F(MonteToolTest, GoToAFolderThatIsNotThereSaysWhyAndStays)
{
    open();
    const std::string missing = (dir / "no such folder").string();
    ctl<zEditLine>(640)->userType(missing.c_str());
    ctl<zButton>(724)->click();
    EXPECT_EQ(asked, (std::vector<std::string>{"Could not go to " + missing + ": No such file or directory"}));
    EXPECT_EQ(fs::current_path(), dir / "examples");
    EXPECT_EQ(text(640), (dir / "examples").string());
    EXPECT_EQ(names(), (std::vector<std::string>{"archive_games", "archive_table", "user_flows"}));
}

// Cancel pressed with the mouse while a field holds what the tool would
// refuse or act on: the field is neither checked nor gone to, no box is
// shown, the tool closes at the first press and stays in its folder.
TEST_F(MonteToolTest, CancelPressedFromAFieldNeitherChecksItNorGoesThere)
{
    const std::string missing = (dir / "no such folder").string();
    struct Case {
        int field;
        const char *typed;
    } cases[] = {{640, missing.c_str()}, {643, "abc"}, {643, "99999999"}, {644, "-3"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.field) + " " + c.typed);
        open();
        tool->show();
        ctl<zListBox>(620)->userSelect(0);
        asked.clear();
        EXPECT_TRUE(typeThenPress(ctl<zEditLine>(c.field), c.typed, tool->control(706)));
        EXPECT_EQ(asked, std::vector<std::string>{});
        EXPECT_FALSE(tool->isVisible());
        EXPECT_EQ(fs::current_path(), dir / "examples");
        delete tool;
        tool = nullptr;
        kitProcessEvents();
    }
}

// What the user typed (or picked) into a field and did not set with its
// own button is taken by every button that acts on the alternatives: Run,
// Apply, Apply All, OK and the choice of another alternative set it as
// the field's button would, and Apply and OK write it into the
// alternative's file; a value refused is said, the fields keep what the
// user gave and the button does nothing. "Pressed" moves the focus from
// the field to the button first, as a mouse does; "clicked" does not, as
// a key that presses the button.
TEST_F(MonteToolTest, WhatIsTypedAndNotSetIsTakenByEveryButtonThatActsOnIt)
{
    constexpr int kOtherAlternative = -1;   // user_flows chosen, then the alternative again
    const std::string missing = (dir / "no such folder").string();
    struct Case {
        const char *what;
        int alternative;               // its row in the drop-down
        int row;                       // a row of the game table (-1) or of the years (622) clicked first
        int field;
        std::string typed;
        int button;
        bool pressed;                  // with the focus moving to the button
        std::vector<std::string> said;
        std::pair<std::string, std::string> fileHolds;  // an alternative's file and a part of it ("" none)
        int tableRow;                  // the game table's first row afterwards, for archive_games
        bool closed;
        const char *shot;
    } cases[] = {
        {"# games of a game table entry, Apply", 0, 0, 643, "7", 707, true, {},
         {"archive_games/archive_games.alt", "7 1 1 1 1\n"}, 7, false,
         "monte_carlo_tool_typed_games_applied"},
        {"# games of a game table entry, Apply All", 0, 0, 643, "7", 708, true, {},
         {"archive_games/archive_games.alt", "7 1 1 1 1"}, 7, false, nullptr},
        {"# games of a game table entry, OK", 0, 0, 643, "7", 710, true, {},
         {"archive_games/archive_games.alt", "7 1 1 1 1"}, 7, true, nullptr},
        {"# games of a game table entry, another alternative", 0, 0, 643, "7", kOtherAlternative, true, {},
         {}, 7, false, nullptr},
        {"# games of a game table entry that is no number, Apply", 0, 0, 643, "abc", 707, true,
         {"\"abc\" is not a whole number."}, {}, 1, false, "monte_carlo_tool_typed_games_refused"},
        {"# games of a game table entry past the most, OK", 0, 0, 643, "100000", 710, true,
         {"An alternative runs at most 100000 games a year."}, {}, 1, false, nullptr},
        {"# games of a game table entry below 0, another alternative", 0, 0, 643, "-2", kOtherAlternative, true,
         {"An alternative runs from 0 to 100000 games a year."}, {}, 1, false, nullptr},
        {"a game's label alone typed in year, Apply", 0, 0, 642, "G2", 707, true, {}, {}, 1, false, nullptr},
        {"# games of user flows, Apply", 2, -1, 643, "9", 707, false, {},
         {"user_flows/user_flows.alt", "ngames 9\n"}, 0, false, nullptr},
        {"# files, OK", 2, -1, 644, "3", 710, false, {},
         {"user_flows/user_flows.alt", "input_files 3\n"}, 0, true, nullptr},
        {"# files refused, Apply All", 2, -1, 644, "0", 708, false, {"An alternative has from 1 to 10000 years."},
         {}, 0, false, nullptr},
        {"a year's file name, Apply", 2, 1, 645, "wet.dat", 707, true, {},
         {"user_flows/user_flows.alt", "\t\twet.dat\nend"}, 0, false, nullptr},
        {"a year's file name emptied, OK", 2, 1, 645, "", 710, true,
         {"Give the year's file name (No_filename for a year without one)."}, {}, 0, false, nullptr},
        {"a year's file name the file cannot hold, another alternative", 2, 0, 645, "wet year.dat",
         kOtherAlternative, true, {"The alternative file cannot hold the name \"wet year.dat\""}, {}, 0, false,
         nullptr},
        {"the flow archive, Apply", 0, -1, 641, "../archive.copy", 707, false, {},
         {"archive_games/archive_games.alt", "flow_archive_name ../archive.copy\n"}, 0, false, nullptr},
        {"a folder that is not there, Apply", 0, -1, 640, missing, 707, false,
         {"Could not go to " + missing + ": No such file or directory"}, {}, 0, false, nullptr},
    };
    fs::copy_file(dir / "flow.archive", dir / "archive.copy");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        freshExamples();
        open();
        tool->show();
        auto *combo = ctl<zComboBoxBase>(770);
        combo->userSelect(c.alternative);
        const std::string name = tool->currentRecord()->name;
        const std::string file = name + "/" + name + ".alt";
        const std::string before = read_text_file(file);
        auto *table = ctl<zListBox>(621);
        if (c.row >= 0)
            ctl<zListBox>(c.alternative == 0 ? 621 : 622)->userSelect(c.row);
        asked.clear();
        auto *field = ctl<zEditLine>(c.field);
        if (c.button == kOtherAlternative) {
            field->userType(c.typed.c_str());
            combo->userSelect(2);
        } else if (c.pressed) {
            EXPECT_TRUE(typeThenPress(field, c.typed.c_str(), tool->control(c.button)));
        } else {
            field->userType(c.typed.c_str());
            ctl<zButton>(c.button)->click();
        }
        kitProcessEvents();
        EXPECT_EQ(asked.size(), c.said.size()) << ::testing::PrintToString(asked);
        for (size_t i = 0; i < c.said.size() && i < asked.size(); ++i)
            EXPECT_EQ(asked[i].substr(0, c.said[i].size()), c.said[i]);
        EXPECT_EQ(tool->isVisible(), !c.closed);
        if (c.shot) {
            fs::create_directories(QUELP_BINARY_DIR "/screenshots");
            EXPECT_TRUE(kitGrab(tool, (std::string(QUELP_BINARY_DIR "/screenshots/") + c.shot + ".png").c_str()));
        }
        if (!c.said.empty()) {
            // Refused: the alternative stays shown with what the user gave,
            // unchanged and not written.
            EXPECT_EQ(combo->item(combo->selection()), name);
            EXPECT_EQ(tool->currentRecord()->name, name);
            EXPECT_EQ(text(c.field), c.typed);
            EXPECT_EQ(tool->currentRecord()->modified, 0);
            EXPECT_EQ(fs::current_path(), dir / "examples");
        }
        if (c.alternative == 0 && c.field == 643) {
            const alternative_object &rec = tool->workingCopy()->alternatives[0];
            ASSERT_NE(rec.multi, nullptr);
            EXPECT_EQ(rec.multi->runs[0], c.tableRow);
            if (!c.closed && c.button != kOtherAlternative) {
                EXPECT_EQ(table->item(0), "G1:" + std::to_string(c.tableRow));
            }
        }
        if (c.button == kOtherAlternative && c.said.empty()) {
            // The edit stays with its alternative, shown again when chosen.
            EXPECT_EQ(tool->currentRecord()->name, "user_flows");
            combo->userSelect(c.alternative);
            EXPECT_EQ(table->item(0), "G1:" + std::to_string(c.tableRow));
            EXPECT_EQ(tool->currentRecord()->modified, 1);
        }
        if (!c.fileHolds.first.empty()) {
            const std::string held = read_text_file(c.fileHolds.first);
            EXPECT_NE(held.find(c.fileHolds.second), std::string::npos) << held;
        } else {
            EXPECT_EQ(read_text_file(file), before);
        }
        if (tool && !c.closed) {
            // Cancel drops what the user gave, with no word.
            asked.clear();
            ctl<zButton>(706)->click();
            EXPECT_TRUE(asked.empty()) << ::testing::PrintToString(asked);
        }
    }
}

// Run plays the games typed into a game table entry and not set with
// "<<==": the entry is set, saved with the answer Yes, and the run's game
// counter and the table after the run show the count that ran.
TEST_F(MonteToolTest, RunPlaysTheGamesTypedAndNotSet)
{
    LogCapture log;
    open();
    tool->show();
    auto *list = ctl<zListBox>(620);
    for (int i = 0; i < 3; ++i)
        list->select(i, i == 0); // archive_games alone
    ctl<zComboBoxBase>(770)->userSelect(0);
    auto *table = ctl<zListBox>(621);
    table->userSelect(0);
    answers = {IDYES};
    EXPECT_TRUE(typeThenPress(ctl<zEditLine>(643), "7", tool->control(530)));
    EXPECT_EQ(asked, std::vector<std::string>{"Save all edited data before running?"});
    ASSERT_TRUE(tool->monteRunActive());
    ASSERT_NE(run_mode.job.load(), nullptr);
    ASSERT_EQ(run_mode.job.load()->count, 1);
    EXPECT_EQ(run_mode.job.load()->alternatives[0].games, 11);
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(statusTexts.back(), "Monte Carlo done: 1 finished, 0 failed.");
    // The games of the last year played.
    EXPECT_EQ(text(760), "11");
    ctl<zComboBoxBase>(770)->userSelect(0);
    EXPECT_EQ(table->item(0), "G1:7");
    EXPECT_NE(read_text_file("archive_games/archive_games.alt").find("7 1 1 1 1"), std::string::npos);
    fs::create_directories(QUELP_BINARY_DIR "/screenshots");
    EXPECT_TRUE(kitGrab(tool, QUELP_BINARY_DIR "/screenshots/monte_carlo_tool_typed_games_run.png"));
}

namespace {

// Every field the alternative file carries (the modified flag is the
// tool's own state).
void expectSameAlternative(const alternative_object &got, const alternative_object &want)
{
    EXPECT_EQ(got.directory, want.directory);
    expect_same_alternative_fields(got, want);
}

} // namespace

// Each state the tool can give an alternative is applied, read back with
// the reader into a fresh record, and reset (one and all) in the tool:
// every time the alternative is the one that was applied.
TEST_F(MonteToolTest, EveryAlternativeTheToolWritesReadsBackTheSame)
{
    open();
    auto type = [&](int id, const char *text) { ctl<zEditLine>(id)->userType(text); };
    auto roundTrip = [&](const char *state) {
        SCOPED_TRACE(state);
        const alternative_object applied = *tool->currentRecord();
        const std::string name = applied.name;
        ctl<zButton>(707)->click();
        ASSERT_EQ(tool->currentRecord()->modified, 0);
        alternative_object back;
        set_altern_defaults(&back);
        {
            LogCapture log;
            ASSERT_EQ(open_and_parse_alternative(monte_altern_name(name.c_str()), &back), 0);
            // Flows from an archive not named are read back, and said to
            // name no archive (with the place); nothing else is an error.
            const int unnamed = applied.flow_source == FLOW_FROM_ARCHIVE && applied.flow_archive.empty() ? 1 : 0;
            EXPECT_EQ(log.count("uses flow from the archive but names no flow archive"), unnamed) << log.text();
            EXPECT_EQ(log.count("ERROR"), 2 * unnamed) << log.text();
        }
        expectSameAlternative(back, applied);
        ctl<zButton>(712)->click();
        expectSameAlternative(*tool->currentRecord(), applied);
        ctl<zButton>(713)->click();
        ctl<zComboBoxBase>(770)->userSelect(ctl<zComboBoxBase>(770)->find(name.c_str()));
        expectSameAlternative(*tool->currentRecord(), applied);
        EXPECT_EQ(tool->currentRecord()->modified, 0);
    };

    // New, accepting the name offered.
    typeName("altern1");
    ctl<zButton>(700)->click();
    ASSERT_EQ(tool->currentRecord()->name, "altern1");
    roundTrip("fresh");

    // User flows: games, years and their files.
    type(643, "7");
    ctl<zEditLine>(643)->userReturn();
    type(644, "3");
    ctl<zButton>(726)->click();
    type(645, "../base.dat");
    ctl<zButton>(723)->click();
    ctl<zListBox>(622)->userSelect(1);
    type(645, "/abs/wet_year-2.dat");
    ctl<zButton>(722)->click();
    roundTrip("user flows");
    type(645, "");
    ctl<zButton>(723)->click();
    EXPECT_EQ(tool->currentRecord()->input_files, std::vector<std::string>(3, "No_filename"));
    type(643, "0");
    ctl<zEditLine>(643)->userReturn();
    roundTrip("no games, no files");

    // Flows from the archive with a game table, spill from the archive.
    ctl<zButton>(670)->click();
    type(641, "../flow.archive");
    ctl<zButton>(725)->click();
    ASSERT_NE(tool->currentRecord()->multi, nullptr);
    ctl<zButton>(672)->click();
    ctl<zButton>(675)->click();
    ctl<zListBox>(621)->userSelect(2);
    type(643, "3");
    ctl<zButton>(719)->click();
    ASSERT_EQ(tool->currentRecord()->games, 7);
    roundTrip("archive with a game table");

    // The archive name emptied: Apply refuses it (see
    // ApplyRefusesAnArchiveAlternativeWithoutAnArchive); Reset gives the
    // alternative as applied.
    type(641, "");
    ctl<zButton>(725)->click();
    ctl<zButton>(712)->click();
    ASSERT_EQ(tool->currentRecord()->flow_archive, "../flow.archive");

    // Back to user flows, keeping the games the table gave.
    ctl<zButton>(671)->click();
    roundTrip("user flows again");
}

// Values the alternative file could not give back are refused with the
// reason, and the record keeps what it held.
TEST_F(MonteToolTest, ValuesTheFileCannotHoldAreRefusedWithTheReason)
{
    open();
    ctl<zComboBoxBase>(770)->userSelect(2); // user_flows
    const alternative_object before = *tool->currentRecord();
    const std::string badName = "The alternative file cannot hold the name \"";
    const struct {
        int edit;
        std::string text;
        int button;  // 0: Return in the edit line
        std::string reason;
    } cases[] = {
        {643, "100001", 0, "An alternative runs from 0 to 100000 games a year."},
        {643, "99999999999999999999", 0, "An alternative runs from 0 to 100000 games a year."},
        {643, "abc", 0, "\"abc\" is not a whole number."},
        {643, "12 games", 0, "\"12 games\" is not a whole number."},
        {643, "-3", 0, "An alternative runs from 0 to 100000 games a year."},
        {644, "10001", 726, "An alternative has from 1 to 10000 years."},
        {644, "two", 726, "\"two\" is not a whole number."},
        {644, "0", 726, "An alternative has from 1 to 10000 years."},
        {645, "wet year.dat", 722, badName + "wet year.dat\""},
        // The name said as every message says it: escaped.
        {645, "caf\xc3\xa9.dat", 723, badName + "caf\\xc3\\xa9.dat\""},
        {645, "w\x1b[31m.dat", 723, badName + "w\\x1b[31m.dat\""},
        {645, std::string(129, 'x'), 723, badName + std::string(129, 'x') + "\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        asked.clear();
        ctl<zEditLine>(c.edit)->userType(c.text.c_str());
        if (c.button)
            ctl<zButton>(c.button)->click();
        else
            ctl<zEditLine>(c.edit)->userReturn();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].substr(0, c.reason.size()), c.reason);
        expectSameAlternative(*tool->currentRecord(), before);
        EXPECT_EQ(tool->currentRecord()->modified, 0);
        // The field shows the value in force again.
        if (c.edit == 643) {
            EXPECT_EQ(text(643), std::to_string(before.games));
        } else if (c.edit == 644) {
            EXPECT_EQ(text(644), std::to_string(before.years));
        }
    }

    // A name refused stays in its field to be mended; emptied, nothing is
    // left there for the next alternative chosen to take.
    EXPECT_EQ(text(645), std::string(129, 'x'));
    ctl<zEditLine>(645)->userType("");

    // An archive alternative: its archive name and the sum of its runs.
    ctl<zComboBoxBase>(770)->userSelect(0); // archive_games
    const alternative_object archive = *tool->currentRecord();
    asked.clear();
    ctl<zEditLine>(641)->userType("my flows.archive");
    ctl<zEditLine>(641)->userReturn();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].substr(0, badName.size()), badName);
    EXPECT_EQ(text(641), archive.flow_archive);
    ctl<zEditLine>(643)->userType("25000");
    ctl<zButton>(720)->click();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1], "An alternative runs at most 100000 games a year.");
    expectSameAlternative(*tool->currentRecord(), archive);
    ctl<zEditLine>(643)->userType("many");
    ctl<zButton>(720)->click();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[2], "\"many\" is not a whole number.");
    expectSameAlternative(*tool->currentRecord(), archive);
    // 20000 runs of each of the five archive games is the most.
    ctl<zEditLine>(643)->userType("20000");
    ctl<zButton>(720)->click();
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_EQ(tool->currentRecord()->games, 100000);
}

namespace {

// The names of the entries of a directory, below it too, sorted.
std::vector<std::string> entriesBelow(const fs::path &d)
{
    std::vector<std::string> out;
    for (const auto &e : fs::recursive_directory_iterator(d))
        out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Every entry below d with what each file holds ("" for a directory),
// sorted: a name or a file's contents that changed shows.
std::vector<std::pair<std::string, std::string>> contentsBelow(const fs::path &d)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string &e : entriesBelow(d))
        out.emplace_back(e, fs::is_directory(fs::symlink_status(e)) ? "" : read_text_file(e));
    return out;
}

// The names of the working directory what is left of the deleted
// alternative `name`'s folder may have.
std::vector<std::string> leftOfDeleted(const std::string &name)
{
    std::vector<std::string> left;
    for (const std::string &entry : names_in("."))
        if (entry.rfind("~" + name + ".deleted.", 0) == 0)
            left.push_back(entry);
    return left;
}

} // namespace

// A rename whose output file cannot be copied under the new name (past
// the file-size limit, as a large output on a full disk) changes nothing,
// in the window or on disk, and its box names the file and the reason.
TEST_F(MonteToolTest, ARenameThatCannotCopyTheOutputChangesNothingAndSaysWhy)
{
    // Larger than the limit, which leaves room for the box's screenshot.
    const std::string out = "# QUELP Output Data File\nalternative user_flows\n" + std::string(256 * 1024, '5') + "\n";
    spit("user_flows/user_flows.out", out);
    spit("user_flows/user_flows.ind", "alternative user_flows\n");
    open();
    ctl<zComboBoxBase>(770)->userSelect(2);
    ASSERT_EQ(tool->currentRecord()->name, "user_flows");
    const std::vector<std::string> before = entriesBelow(".");
    const std::string list = read_text_file(".quelp1-alts");
    {
        FileSizeLimit limit(128 * 1024);
        tool->renameAlternative("renamed_flows");
    }
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Could not write to user_flows/renamed_flows.out: File too large: nothing was changed.");
    EXPECT_EQ(names(), (std::vector<std::string>{"archive_games", "archive_table", "user_flows"}));
    EXPECT_EQ(tool->currentRecord()->name, "user_flows");
    EXPECT_EQ(ctl<zListBox>(620)->item(2), "user_flows");
    EXPECT_EQ(entriesBelow("."), before);
    EXPECT_EQ(read_text_file("user_flows/user_flows.out"), out);
    EXPECT_EQ(read_text_file(".quelp1-alts"), list);

    // The box as the user sees it.
    kitSetModalHook(nullptr);
    auto box = shootNextMessageBox("monte_carlo_rename_failed");
    {
        FileSizeLimit limit(128 * 1024);
        tool->renameAlternative("renamed_flows");
    }
    EXPECT_TRUE(box->taken);
    EXPECT_EQ(box->text, "Could not write to user_flows/renamed_flows.out: File too large: nothing was changed.");
    EXPECT_FALSE(fs::exists("renamed_flows"));
}

// Rename and Delete when a step of theirs fails: ".quelp1-alts" cannot be
// replaced (a read-only bind mount over it, which can be neither moved nor
// replaced), an old file of the renamed alternative cannot leave its name
// once the folder moved, the renamed alternative's folder cannot move (a
// mount point), the deleted alternative's folder cannot move aside. The
// box names the step, the file (where it is again) and the
// reason, and says that nothing was changed; nothing was: the
// directories and their files under the same names with the same
// contents, the list the same bytes, the rows and their run flags as they
// were.
TEST_F(MonteToolTest, ARenameOrDeleteThatFailsPartWayChangesNothingAndSaysTheStep)
{
    spit("user_flows/user_flows.out", "# QUELP Output Data File\nalternative user_flows\nyears 2\n");
    spit("user_flows/user_flows.ind", "alternative user_flows\n");
    const struct Case {
        const char *what;
        int row;
        const char *name;
        void (*act)(ZasMonteCarloTool *);
        const char *failingPath; // a rename from or to it fails with EBUSY
        const char *said;
        const char *shot;
    } cases[] = {
        {"Rename, the list", 2, "user_flows", [](ZasMonteCarloTool *t) { t->renameAlternative("renamed_flows"); },
         ".quelp1-alts", "Could not write to .quelp1-alts: Device or resource busy: nothing was changed.",
         "monte_carlo_rename_list_not_written"},
        {"Delete, the list", 1, "archive_table", [](ZasMonteCarloTool *t) { t->deleteAlternative(); },
         ".quelp1-alts", "Could not write to .quelp1-alts: Device or resource busy: nothing was changed.",
         "monte_carlo_delete_list_not_written"},
        {"Rename, an old file", 2, "user_flows", [](ZasMonteCarloTool *t) { t->renameAlternative("renamed_flows"); },
         "renamed_flows/user_flows.ind",
         "Could not remove user_flows/user_flows.ind: Device or resource busy: nothing was changed.",
         "monte_carlo_rename_old_file_not_removed"},
        {"Rename, the folder", 2, "user_flows", [](ZasMonteCarloTool *t) { t->renameAlternative("renamed_flows"); },
         "user_flows", "Could not move user_flows: Device or resource busy: nothing was changed.",
         "monte_carlo_rename_folder_not_moved"},
        {"Delete, the folder", 1, "archive_table", [](ZasMonteCarloTool *t) { t->deleteAlternative(); },
         "archive_table", "Could not delete archive_table: Device or resource busy: nothing was changed.",
         "monte_carlo_delete_folder_not_moved"},
    };
    open();
    auto *list = ctl<zListBox>(620);
    auto rows = [list] {
        std::vector<std::pair<std::string, bool>> out;
        for (int i = 0; i < list->count(); ++i)
            out.emplace_back(list->item(i), list->selected(i));
        return out;
    };
    const auto onDisk = contentsBelow(".");
    const auto shown = rows();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ctl<zComboBoxBase>(770)->userSelect(c.row);
        ASSERT_EQ(tool->currentRecord()->name, c.name);
        asked.clear();
        {
            FailingFileCall busy("rename", c.failingPath, EBUSY);
            c.act(tool);
        }
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], c.said);
        EXPECT_EQ(contentsBelow("."), onDisk);
        EXPECT_EQ(names(), (std::vector<std::string>{"archive_games", "archive_table", "user_flows"}));
        EXPECT_EQ(tool->currentRecord()->name, c.name);
        EXPECT_EQ(rows(), shown);
    }

    // The boxes as the user sees them.
    kitSetModalHook(nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ctl<zComboBoxBase>(770)->userSelect(c.row);
        auto box = shootNextMessageBox(c.shot);
        {
            FailingFileCall busy("rename", c.failingPath, EBUSY);
            c.act(tool);
        }
        EXPECT_TRUE(box->taken);
        EXPECT_EQ(box->text, c.said);
        EXPECT_EQ(contentsBelow("."), onDisk);
    }
}

// A save the user asked for that fails (the alternative's file past the
// file-size limit, the list of alternatives to run still fits): the Run
// does not start, nor writes the list, and Go does not leave; the edit
// stays, unsaved.
TEST_F(MonteToolTest, AFailedSaveStopsTheRunAndTheGo)
{
    fs::create_directories(dir / "other/alt_b");
    spit(dir / "other/alt_b/alt_b.alt", "version 7\nalternative alt_b\nngames 2\ninput_files 1 ../base.dat\nend alternative (alt_b)\n");
    open();
    ctl<zComboBoxBase>(770)->userSelect(2);
    ctl<zEditLine>(643)->userType("9");
    ctl<zEditLine>(643)->userReturn();
    ASSERT_EQ(tool->currentRecord()->modified, 1);
    const std::string alt = read_text_file("user_flows/user_flows.alt");
    const std::string list = read_text_file(".quelp1-alts");
    const struct Case {
        const char *what;
        std::function<void()> act;
        bool listKept; // a Run that does not start writes nothing
    } cases[] = {
        {"Run, Yes to the save",
         [&] {
             answers = {IDYES};
             ctl<zButton>(530)->click();
         },
         true},
        {"Go, Save",
         [&] {
             postToMainThread([]() {
                 ASSERT_NE(ZasPromptForAction::shown_, nullptr);
                 ZasPromptForAction::shown_->sendCommand(707);
             });
             ctl<zEditLine>(640)->userType((dir / "other").c_str());
             ctl<zButton>(724)->click();
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        asked.clear();
        {
            FileSizeLimit limit(120);
            c.act();
        }
        EXPECT_FALSE(tool->monteRunActive());
        EXPECT_EQ(run_mode.job.load(), nullptr);
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back(), "Could not write to user_flows/user_flows.alt: File too large");
        EXPECT_EQ(fs::current_path(), dir / "examples");
        EXPECT_EQ(text(640), (dir / "examples").string()) << "the folder the tool stays in";
        EXPECT_EQ(read_text_file("user_flows/user_flows.alt"), alt);
        ASSERT_EQ(names(), (std::vector<std::string>{"archive_games", "archive_table", "user_flows"}));
        const alternative_object &rec = tool->workingCopy()->alternatives[2];
        EXPECT_EQ(rec.games, 9);
        EXPECT_EQ(rec.modified, 1);
        EXPECT_FALSE(fs::exists("user_flows/user_flows.out"));
        if (c.listKept) {
            EXPECT_EQ(read_text_file(".quelp1-alts"), list);
        }
    }
}

// Delete when the folder cannot be removed whole (a folder inside it
// that another user cannot empty): the folder moves aside first, so the
// alternative leaves the study whole, its row and its line of the list
// gone; what is left is named in a box with the reason, under a name no
// listing takes for an alternative, and holds the files as they were.
TEST_F(MonteToolTest, ADeleteThatCannotRemoveTheWholeFolderDeletesTheAlternativeAndNamesWhatIsLeft)
{
    fs::create_directory("archive_table/kept");
    spit("archive_table/kept/notes", "by hand\n");
    open();
    ctl<zComboBoxBase>(770)->userSelect(1);
    ASSERT_EQ(tool->currentRecord()->name, "archive_table");
    const std::string alt = read_text_file("archive_table/archive_table.alt");
    // Removing needs write permission on a directory: taken away from the
    // folder inside (as root, acting as another user, whom the bits stop).
    // The study folder is open to that user, who can write the list and
    // move the alternative's folder there.
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    const fs::perms above = fs::status(".").permissions();
    fs::permissions("archive_table/kept", readOnly);
    fs::permissions(".", fs::perms::all);
    const bool root = geteuid() == 0;
    const bool otherUser = root && seteuid(65534) == 0;
    std::shared_ptr<MessageBoxShot> box;
    if (!root || otherUser) {
        // The box as the user sees it (saved once the test is itself again).
        kitSetModalHook(nullptr);
        box = shootNextMessageBox("monte_carlo_delete_left_over");
        tool->deleteAlternative();
    }
    if (otherUser) {
        ASSERT_EQ(seteuid(0), 0);
    }
    fs::permissions(".", above);
    if (root && !otherUser)
        GTEST_SKIP() << "cannot act as another user";
    const std::vector<std::string> left = leftOfDeleted("archive_table");
    ASSERT_EQ(left.size(), 1u) << "what is left of the folder, under one name";
    fs::permissions(left[0] + "/kept", readOnly | fs::perms::owner_write);
    EXPECT_EQ(box->text, "archive_table is deleted, but what is left of its folder could not be removed: " + left[0] +
                             ": Permission denied");
    EXPECT_TRUE(box->save());
    EXPECT_FALSE(fs::exists("archive_table"));
    EXPECT_EQ(read_text_file(left[0] + "/archive_table.alt"), alt);
    EXPECT_EQ(read_text_file(left[0] + "/kept/notes"), "by hand\n");
    EXPECT_EQ(names(), (std::vector<std::string>{"archive_games", "user_flows"}));
    EXPECT_EQ(ctl<zListBox>(620)->count(), 2);
    EXPECT_EQ(ctl<zListBox>(620)->find(left[0].c_str()), -1);
    const std::string list = read_text_file(".quelp1-alts");
    EXPECT_EQ(list.substr(list.find('\n')), "\n\narchive_games\nuser_flows\n");
}

// Delete when a file system is mounted in the folder: its files are none
// of the alternative's and stay as they are; the alternative is deleted
// all the same, and the box names what is left and the mount point.
TEST_F(MonteToolTest, ADeleteLeavesAFileSystemMountedInTheFolderAndNamesIt)
{
    fs::create_directory("archive_table/mnt");
    spit("archive_table/mnt/precious", "another disk's\n");
    open();
    ctl<zComboBoxBase>(770)->userSelect(1);
    ASSERT_EQ(tool->currentRecord()->name, "archive_table");
    kitSetModalHook(nullptr);
    auto box = shootNextMessageBox("monte_carlo_delete_mount_left");
    {
        OnAnotherFileSystem mounted("mnt", false);
        tool->deleteAlternative();
    }
    const std::vector<std::string> left = leftOfDeleted("archive_table");
    ASSERT_EQ(left.size(), 1u) << "what is left of the folder, under one name";
    EXPECT_TRUE(box->taken);
    EXPECT_EQ(box->text, "archive_table is deleted, but what is left of its folder could not be removed: " + left[0] +
                             ": a file system is mounted in it at " + left[0] + "/mnt");
    EXPECT_TRUE(box->save());
    EXPECT_EQ(names_in(left[0]), std::vector<std::string>{"mnt"});
    EXPECT_EQ(read_text_file(left[0] + "/mnt/precious"), "another disk's\n");
    EXPECT_EQ(names(), (std::vector<std::string>{"archive_games", "user_flows"}));
}

// A rename made whole whose earlier output, kept aside until then, cannot
// be removed after: the alternative is renamed, and a box names the file
// left with the reason.
TEST_F(MonteToolTest, ARenameWhoseEarlierFileCannotBeRemovedAfterNamesIt)
{
    spit("user_flows/user_flows.out", "# QUELP Output Data File\nalternative user_flows\nyears 2\n");
    open();
    ctl<zComboBoxBase>(770)->userSelect(2);
    ASSERT_EQ(tool->currentRecord()->name, "user_flows");
    std::unique_ptr<FailingFileCall> fails;
    std::string kept;
    placing_calls::after_placed = [&](const char *to) {
        if (std::strncmp(to, "renamed_flows/.user_flows.out.", 30) == 0) {
            kept = to;
            fails.reset(new FailingFileCall("unlink", to, EBUSY));
        }
    };
    kitSetModalHook(nullptr);
    auto box = shootNextMessageBox("monte_carlo_rename_left_over");
    tool->renameAlternative("renamed_flows");
    placing_calls::reset();
    fails.reset();
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(box->text, "user_flows is renamed to renamed_flows, but its earlier file " + kept +
                             " could not be removed: Device or resource busy");
    EXPECT_EQ(read_text_file(kept), "# QUELP Output Data File\nalternative user_flows\nyears 2\n");
    EXPECT_EQ(names(), (std::vector<std::string>{"archive_games", "archive_table", "renamed_flows"}));
    EXPECT_FALSE(fs::exists("user_flows"));
}

// Delete when the directory is gone already (removed outside the
// session): what was asked is done, so the row goes without a box.
TEST_F(MonteToolTest, ADeleteOfAnAlternativeWhoseDirectoryIsGoneRemovesTheRow)
{
    open();
    ctl<zComboBoxBase>(770)->userSelect(1);
    ASSERT_EQ(tool->currentRecord()->name, "archive_table");
    fs::remove_all("archive_table");
    tool->deleteAlternative();
    EXPECT_EQ(asked, std::vector<std::string>{});
    EXPECT_EQ(names(), (std::vector<std::string>{"archive_games", "user_flows"}));
    EXPECT_EQ(ctl<zListBox>(620)->count(), 2);
    EXPECT_EQ(tool->currentIndex(), 0);
}

// A list of alternatives to run that cannot be written (past the
// file-size limit) at Apply or OK: a box names it with the reason, the
// window shows again the choice on disk, which stays, and OK keeps the
// window open.
TEST_F(MonteToolTest, AListOfAlternativesToRunThatCannotBeWrittenIsSaidAndNotShownInForce)
{
    open();
    auto *list = ctl<zListBox>(620);
    ASSERT_TRUE(tool->writeAltsToRun());
    const std::string onDisk = read_text_file(".quelp1-alts");
    ASSERT_TRUE(list->selected(2));
    for (int button : {707, 710}) {
        SCOPED_TRACE(button);
        list->userSelect(2); // user_flows no longer chosen
        ASSERT_FALSE(list->selected(2));
        asked.clear();
        {
            FileSizeLimit limit(8);
            ctl<zButton>(button)->click();
        }
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], "Could not write to .quelp1-alts: File too large");
        EXPECT_EQ(read_text_file(".quelp1-alts"), onDisk);
        EXPECT_TRUE(list->selected(2));
        EXPECT_TRUE(tool->isVisible());
    }
    fs::create_directories(QUELP_BINARY_DIR "/screenshots");
    EXPECT_TRUE(kitGrab(tool, QUELP_BINARY_DIR "/screenshots/monte_carlo_tool_list_not_written.png"));

    // The box as the user sees it (saved once files may grow again).
    kitSetModalHook(nullptr);
    auto box = shootNextMessageBox("monte_carlo_list_not_written_box");
    list->userSelect(2);
    {
        FileSizeLimit limit(8);
        ctl<zButton>(710)->click();
    }
    EXPECT_EQ(box->text, "Could not write to .quelp1-alts: File too large");
    EXPECT_TRUE(box->save());
}

// A new alternative whose file cannot be written leaves nothing: no
// directory, no empty file, no row.
TEST_F(MonteToolTest, ANewAlternativeThatCannotBeWrittenLeavesNothing)
{
    open();
    const std::vector<std::string> before = entriesBelow(".");
    {
        FileSizeLimit limit(8);
        tool->createAlternative("fresh1");
    }
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Could not write to fresh1/fresh1.alt: File too large");
    EXPECT_FALSE(fs::exists("fresh1"));
    EXPECT_EQ(entriesBelow("."), before);
    EXPECT_EQ(names(), (std::vector<std::string>{"archive_games", "archive_table", "user_flows"}));
    EXPECT_EQ(ctl<zListBox>(620)->count(), 3);
    EXPECT_EQ(ctl<zComboBoxBase>(770)->find("fresh1"), -1);

    // The box as the user sees it (saved once files may grow again).
    kitSetModalHook(nullptr);
    auto box = shootNextMessageBox("monte_carlo_new_failed");
    {
        FileSizeLimit limit(8);
        tool->createAlternative("fresh1");
    }
    EXPECT_EQ(box->text, "Could not write to fresh1/fresh1.alt: File too large");
    EXPECT_TRUE(box->save());
    EXPECT_FALSE(fs::exists("fresh1"));
}

namespace {

// The changes the tool makes to the study in its folder, with what a
// refusal says was not done. Made on the tool showing user_flows edited
// (its games typed) and the choice of alternatives to run changed.
struct StudyChangeCase {
    const char *what;
    std::function<void(ZasMonteCarloTool *)> act;
    const char *notDone;
    bool startsARun;
};

void click(ZasMonteCarloTool *t, int id) { dynamic_cast<zButton *>(t->control(id))->click(); }

const StudyChangeCase studyChanges[] = {
    {"New", [](ZasMonteCarloTool *t) { t->createAlternative("fresh1"); }, "alternative fresh1 not created", false},
    {"Apply", [](ZasMonteCarloTool *t) { click(t, 707); }, "edits not saved", false},
    {"Apply All", [](ZasMonteCarloTool *t) { click(t, 708); }, "edits not saved", false},
    {"the list of alternatives to run", [](ZasMonteCarloTool *t) { (void)t->writeAltsToRun(); },
     "list of alternatives to run not written", false},
    {"Rename", [](ZasMonteCarloTool *t) { t->renameAlternative("renamed_flows"); }, "user_flows not renamed", false},
    {"Delete", [](ZasMonteCarloTool *t) { t->deleteAlternative(); }, "user_flows not deleted", false},
    {"OK", [](ZasMonteCarloTool *t) { click(t, 710); }, "edits not saved", false},
    {"Run, Yes to the save", [](ZasMonteCarloTool *t) { click(t, 530); }, "run not started", true},
};

} // namespace

// Where another run works (a process that holds the folder's lock, as a
// batch run does, or a run of this same process, holding it through
// another open of its lock file), or where a folder stands at the lock
// file's name, every change of the study is refused with
// a box that says so and what was not done, and changes nothing: the
// files below the folder, the rows, the edits and the choice of
// alternatives to run in the window stay as they were. A run of this
// program (Run Scenario) is said as such; the Run's question about the
// edits comes before the refusal.
TEST_F(MonteToolTest, AChangeOfTheStudyWhereAnotherRunWorksIsRefusedAndChangesNothing)
{
    open();
    ctl<zComboBoxBase>(770)->userSelect(2);
    ctl<zEditLine>(643)->userType("7");
    ctl<zEditLine>(643)->userReturn();
    auto *list = ctl<zListBox>(620);
    list->userSelect(0); // archive_games no longer chosen
    ASSERT_FALSE(list->selected(0));
    const std::string here = (dir / "examples").string();
    // What is below the folder is looked at once the holder holds the
    // lock: its lock file is there then.
    enum Holder { otherProcess, otherOpen, ownRun, blockedLockFile };
    const struct {
        Holder holder;
        const char *what, *refusal;
        const char *named; // below the folder, the name the box shows
    } holders[] = {
        {otherProcess, "lock held by another process", "Another quelp1 run is working in this directory: ", ""},
        {otherOpen, "lock held in this process", "Another quelp1 run is working in this directory: ", ""},
        {ownRun, "a scenario run of this program", "A run of this program is working in this directory: ", ""},
        {blockedLockFile, "a folder at the lock file's name", "The lock file of this directory is a directory: ",
         "/.quelp1.lock"},
    };
    for (const auto &h : holders) {
        std::unique_ptr<OtherProcessLock> other;
        run_directory_lock own;
        if (h.holder == blockedLockFile)
            fs::create_directory(".quelp1.lock");
        else if (h.holder != otherProcess)
            ASSERT_EQ(own.take(), run_directory_lock::taken);
        else
            ASSERT_TRUE((other = std::make_unique<OtherProcessLock>("."))->took());
        const auto onDisk = contentsBelow(".");
        // A scenario run holds the folder's lock as long as its thread lives.
        run_thread_alive = h.holder == ownRun ? 1 : 0;
        for (const StudyChangeCase &c : studyChanges) {
            // No Run starts while another of this program works.
            if (c.startsARun && h.holder == ownRun)
                continue;
            SCOPED_TRACE(std::string(c.what) + ", " + h.what);
            asked.clear();
            styles.clear();
            answers = {IDYES};
            c.act(tool);
            answers.clear();
            std::vector<std::string> said = {h.refusal + std::string(c.notDone) + ".\n{" + here + h.named + "}"};
            std::vector<unsigned> shown = {MB_OK | MB_ICONEXCLAMATION};
            if (c.startsARun) {
                said.insert(said.begin(), "Save all edited data before running?");
                shown.insert(shown.begin(), MB_YESNOCANCEL | MB_ICONQUESTION);
            }
            EXPECT_EQ(asked, said);
            EXPECT_EQ(styles, shown);
            EXPECT_FALSE(tool->monteRunActive());
            EXPECT_EQ(contentsBelow("."), onDisk);
            EXPECT_EQ(names(), (std::vector<std::string>{"archive_games", "archive_table", "user_flows"}));
            ASSERT_EQ(tool->currentRecord()->name, "user_flows");
            EXPECT_EQ(tool->currentRecord()->games, 7);
            EXPECT_EQ(tool->currentRecord()->modified, 1);
            EXPECT_FALSE(list->selected(0));
            EXPECT_TRUE(list->selected(2));
            EXPECT_TRUE(tool->isVisible());
        }
        if (h.holder == ownRun) {
            // The box as the user sees it.
            kitSetModalHook(nullptr);
            auto box = shootNextMessageBox("monte_carlo_new_refused_while_this_program_runs");
            tool->createAlternative("fresh1");
            answerQuestions();
            EXPECT_TRUE(box->taken);
            EXPECT_EQ(box->text, "A run of this program is working in this directory: alternative fresh1 not "
                                 "created.\n{" + here + "}");
        }
        run_thread_alive = 0;
        if (h.holder == blockedLockFile)
            fs::remove(".quelp1.lock");
    }

    // The box as the user sees it.
    OtherProcessLock other(".");
    ASSERT_TRUE(other.took());
    const auto onDisk = contentsBelow(".");
    kitSetModalHook(nullptr);
    auto box = shootNextMessageBox("monte_carlo_rename_refused_where_another_run_works");
    tool->renameAlternative("renamed_flows");
    answerQuestions();
    EXPECT_TRUE(box->taken);
    EXPECT_EQ(box->text, "Another quelp1 run is working in this directory: user_flows not renamed.\n{" + here + "}");
    EXPECT_EQ(contentsBelow("."), onDisk);
}

// Each change of the study holds the folder's lock while it writes (every
// file it places is placed while another open of the folder cannot take
// the lock) and leaves it free once done.
TEST_F(MonteToolTest, AChangeOfTheStudyHoldsTheFoldersLockWhileItWrites)
{
    open();
    ctl<zComboBoxBase>(770)->userSelect(2);
    int placed = 0;
    std::vector<std::string> placedUnlocked;
    placing_calls::after_placed = [&](const char *to) {
        ++placed;
        run_directory_lock probe;
        if (probe.take() != run_directory_lock::held_elsewhere)
            placedUnlocked.emplace_back(to);
    };
    int games = 10;
    for (const StudyChangeCase &c : studyChanges) {
        if (c.startsARun)
            continue;
        SCOPED_TRACE(c.what);
        // Something to save: the games of the alternative shown (of its
        // first archive game, set with "<<==", for flows from an archive),
        // and the choice of alternatives to run.
        const bool archive = tool->currentRecord()->flow_source == FLOW_FROM_ARCHIVE;
        if (archive)
            ctl<zListBox>(621)->userSelect(0);
        ctl<zEditLine>(643)->userType(std::to_string(games++).c_str());
        if (archive)
            ctl<zButton>(719)->click();
        else
            ctl<zEditLine>(643)->userReturn();
        ctl<zListBox>(620)->userSelect(0);
        asked.clear();
        placed = 0;
        placedUnlocked.clear();
        c.act(tool);
        EXPECT_EQ(asked, std::vector<std::string>{});
        EXPECT_GT(placed, 0) << "the change wrote nothing";
        EXPECT_EQ(placedUnlocked, std::vector<std::string>{});
        run_directory_lock after;
        EXPECT_EQ(after.take(), run_directory_lock::taken) << "the lock is free once the change is done";
    }
    placing_calls::reset();
    EXPECT_EQ(names(), (std::vector<std::string>{"archive_games", "archive_table", "user_flows"}));
}

// Every box a change of the study shows (a refusal of what was asked, a
// failure, a warning about what is left) is up while the folder's lock
// is free, so no run is kept out of the folder while it waits for OK; so
// is the Run's question about the edits, and a Yes whose lock another run
// took meanwhile saves nothing.
TEST_F(MonteToolTest, EveryBoxOfAChangeIsShownWithTheFoldersLockFree)
{
    spit("user_flows/user_flows.out", "# QUELP Output Data File\nalternative user_flows\nyears 2\n");
    spit("user_flows/user_flows.ind", "alternative user_flows\n");
    open();
    // Each box: what it says, and whether the folder's lock was free
    // while it was up (taken and let go by another open of the folder).
    std::vector<std::pair<std::string, bool>> boxes;
    std::function<void()> whileAsked;
    kitSetModalHook([&](const kitModalRequest &r) {
        run_directory_lock probe;
        boxes.emplace_back(r.text, probe.take() == run_directory_lock::taken);
        probe.release();
        if (whileAsked)
            std::exchange(whileAsked, nullptr)();
        kitModalAnswer a;
        a.result = r.style & MB_YESNOCANCEL ? IDYES : IDOK;
        return a;
    });
    std::unique_ptr<OtherProcessLock> other;
    std::unique_ptr<FailingFileCall> fails;
    // A file of the change that cannot be removed once it is made whole:
    // the earlier .out a rename kept aside, the folder a delete moved aside.
    auto failRemoving = [&fails](const char *call, const std::string &prefix) {
        placing_calls::after_placed = [&fails, call, prefix](const char *to) {
            if (std::strncmp(to, prefix.c_str(), prefix.size()) == 0)
                fails = std::make_unique<FailingFileCall>(call, to, EBUSY);
        };
    };
    auto editGames = [this] {
        ctl<zEditLine>(643)->userType("9");
        ctl<zEditLine>(643)->userReturn();
    };
    const std::string kept = "Another quelp1 run is working in this directory: run not started.";
    const struct Case {
        const char *what, *shown; // the alternative the tool shows
        std::function<void()> act;
        std::vector<std::pair<std::string, bool>> said; // each box's start; the lock free
    } cases[] = {
        {"New, a name that exists", "user_flows", [&] { tool->createAlternative("user_flows"); },
         {{"user_flows already exists.", true}}},
        {"Rename into a name taken", "user_flows", [&] { tool->renameAlternative("archive_table"); },
         {{"", true}}},
        {"Rename whose old file cannot leave its name", "user_flows",
         [&] {
             FailingFileCall busy("rename", "renamed_flows/user_flows.ind", EBUSY);
             tool->renameAlternative("renamed_flows");
         },
         {{"Could not remove user_flows/user_flows.ind: Device or resource busy: nothing was changed.", true}}},
        {"Apply that cannot write", "user_flows",
         [&] {
             editGames();
             FileSizeLimit limit(120);
             ctl<zButton>(707)->click();
         },
         {{"Could not write to user_flows/user_flows.alt: File too large", true}}},
        {"Apply whose list and file cannot be written", "user_flows",
         [&] {
             ctl<zListBox>(620)->userSelect(0);
             FileSizeLimit limit(8);
             ctl<zButton>(707)->click();
         },
         {{"Could not write to .quelp1-alts: File too large", true},
          {"Could not write to user_flows/user_flows.alt: File too large", true}}},
        {"the list of alternatives to run not written", "user_flows",
         [&] {
             ctl<zListBox>(620)->userSelect(0);
             FileSizeLimit limit(8);
             (void)tool->writeAltsToRun();
         },
         {{"Could not write to .quelp1-alts: File too large", true}}},
        {"Run, Yes to a save that cannot write", "user_flows",
         [&] {
             editGames();
             FileSizeLimit limit(120);
             ctl<zButton>(530)->click();
         },
         {{"Save all edited data before running?", true},
          {"Could not write to user_flows/user_flows.alt: File too large", true}}},
        {"Run, Yes after another run took the folder", "user_flows",
         [&] {
             editGames();
             whileAsked = [&other] { other = std::make_unique<OtherProcessLock>("."); };
             ctl<zButton>(530)->click();
         },
         {{"Save all edited data before running?", true}, {kept, false}}},
        {"Rename whose earlier output cannot be removed after", "user_flows",
         [&] {
             failRemoving("unlink", "renamed_flows/.user_flows.out.");
             tool->renameAlternative("renamed_flows");
         },
         {{"user_flows is renamed to renamed_flows, but its earlier file renamed_flows/.user_flows.out.", true}}},
        {"Delete whose folder cannot all be removed", "archive_table",
         [&] {
             failRemoving("rmdir", "~archive_table.deleted.");
             tool->deleteAlternative();
         },
         {{"archive_table is deleted, but what is left of its folder could not be removed: ~archive_table.deleted.",
           true}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto *combo = ctl<zComboBoxBase>(770);
        combo->userSelect(combo->find(c.shown));
        ASSERT_EQ(tool->currentRecord()->name, c.shown);
        const auto onDisk = contentsBelow(".");
        boxes.clear();
        c.act();
        placing_calls::reset();
        fails.reset();
        EXPECT_FALSE(tool->monteRunActive());
        if (tool->monteRunActive()) {
            ctl<zButton>(727)->click();
            ASSERT_TRUE(waitForEnd());
        }
        EXPECT_EQ(boxes.size(), c.said.size()) << ::testing::PrintToString(boxes);
        for (size_t i = 0; i < boxes.size() && i < c.said.size(); ++i) {
            EXPECT_EQ(boxes[i].first.substr(0, c.said[i].first.size()), c.said[i].first);
            EXPECT_EQ(boxes[i].second, c.said[i].second) << boxes[i].first;
        }
        if (other) {
            EXPECT_TRUE(other->took()) << "the folder was free while the question waited";
            other.reset(); // its lock file goes with it
            EXPECT_EQ(contentsBelow("."), onDisk) << "a refused run saved nothing";
            EXPECT_EQ(tool->currentRecord()->modified, 1);
        }
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"archive_games", "renamed_flows"}));
    run_directory_lock after;
    EXPECT_EQ(after.take(), run_directory_lock::taken);
}

// A Rename into a name that is taken (an alternative's folder, a plain
// file) is a failure: its box has the warning icon, names the name, and
// nothing is renamed.
TEST_F(MonteToolTest, ARenameIntoANameTakenIsSaidAsAFailure)
{
    spit("stray", "not an alternative\n");
    open();
    ctl<zComboBoxBase>(770)->userSelect(2);
    for (const char *taken : {"archive_table", "stray"}) {
        SCOPED_TRACE(taken);
        asked.clear();
        styles.clear();
        tool->renameAlternative(taken);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_NE(asked[0].find(taken), std::string::npos) << asked[0];
        EXPECT_EQ(styles, std::vector<unsigned>{MB_OK | MB_ICONEXCLAMATION});
        EXPECT_EQ(names(), (std::vector<std::string>{"archive_games", "archive_table", "user_flows"}));
        EXPECT_TRUE(fs::exists("user_flows/user_flows.alt"));
    }

    // The box as the user sees it.
    kitSetModalHook(nullptr);
    auto box = shootNextMessageBox("monte_carlo_rename_into_a_name_taken");
    tool->renameAlternative("archive_table");
    answerQuestions();
    EXPECT_TRUE(box->taken);
    EXPECT_NE(box->text.find("archive_table"), std::string::npos) << box->text;
}

// A folder that cannot name an alternative is said once at a Go and once
// at the refresh after a change, though each lists the study several
// times; what a delete left of a folder is not said at all (the delete
// named it).
TEST_F(MonteToolTest, AGoSaysOnceWhatCannotBeAnAlternativeAndNothingOfADeletesLeftover)
{
    const fs::path other = dir / "other";
    fs::create_directories(other / "alt_a");
    spit(other / "alt_a/alt_a.alt", "version 7\nalternative alt_a\n\tuse_flow_from user_data\n\tngames 2\n"
                                    "\tinput_files 1 ../base.dat\nend\n");
    fs::create_directories(other / "~alt_b.deleted.HRZk9O");
    fs::create_directories(other / "~home");
    open();
    LogCapture log;
    ctl<zEditLine>(640)->userType(other.c_str());
    ctl<zButton>(724)->click();
    ASSERT_EQ(fs::current_path(), other);
    EXPECT_EQ(names(), std::vector<std::string>{"alt_a"});
    EXPECT_EQ(log.count("deleted"), 0) << log.text();
    EXPECT_EQ(log.count("Directory ~home cannot name an alternative; skipped."), 1) << log.text();
    tool->renameAlternative("alt_c");
    EXPECT_EQ(asked, std::vector<std::string>{});
    EXPECT_EQ(names(), std::vector<std::string>{"alt_c"});
    EXPECT_EQ(log.count("deleted"), 0) << log.text();
    EXPECT_EQ(log.count("Directory ~home cannot name an alternative; skipped."), 2) << log.text();
}

// A look at the results (the Monte Carlo report's View) in a study where
// one alternative has results and the others have none, after a choice of
// alternatives to run: the tool still shows every alternative with the
// same rows chosen, and a change that writes the list of alternatives to
// run, or a Run, takes the choice the rows show, rows kept; an alternative
// made in the folder by someone else meanwhile changes none of that.
TEST_F(MonteToolTest, ALookAtTheResultsLeavesTheChoiceOfAlternativesToRun)
{
    std::vector<std::string> ran; // the alternatives a Run took
    // A Run held at its start, its alternatives noted, then cancelled.
    const auto run = [&](ZasMonteCarloTool *t) {
        RunGate gate;
        const std::unique_ptr<RunGate, void (*)(RunGate *)> opened(&gate, [](RunGate *g) { g->release(); });
        ZasMonteCarloTool::runThreadHook_ = [&gate]() { gate.hold(); };
        click(t, 530);
        ASSERT_TRUE(t->monteRunActive());
        ASSERT_TRUE(gate.waitReached());
        for (const alternative_object &a : run_mode.job.load()->alternatives)
            ran.push_back(a.name);
        click(t, 727);
        gate.release();
        ASSERT_TRUE(waitForEnd());
    };
    const struct {
        const char *what, *shown; // the alternative the tool shows
        std::function<void(ZasMonteCarloTool *)> act;
        std::vector<std::string> rows;   // after the act, "+" for a row chosen
        std::vector<std::string> listed; // ".quelp1-alts", sorted
        std::vector<std::string> ran;
    } cases[] = {
        {"Apply", "user_flows", [](ZasMonteCarloTool *t) { click(t, 707); },
         {"archive_games", "+archive_table", "+user_flows"}, {"archive_table", "user_flows"}, {}},
        {"Delete", "archive_table", [](ZasMonteCarloTool *t) { t->deleteAlternative(); },
         {"archive_games", "+user_flows"}, {"user_flows"}, {}},
        {"Rename", "user_flows", [](ZasMonteCarloTool *t) { t->renameAlternative("renamed_flows"); },
         {"archive_games", "+archive_table", "+renamed_flows"}, {"archive_table", "renamed_flows"}, {}},
        {"Run", "user_flows", run, {"archive_games", "+archive_table", "+user_flows"},
         {"archive_table", "user_flows"}, {"archive_table", "user_flows"}},
        {"an alternative made outside, a Delete, a Run", "archive_table",
         [&](ZasMonteCarloTool *t) {
             fs::create_directories("aaa");
             spit("aaa/aaa.alt", "version 7\nalternative aaa\nngames 2\ninput_files 1 ../base.dat\nend\n");
             t->deleteAlternative();
             run(t);
         },
         // The run's end reads the folder again.
         {"aaa", "archive_games", "+user_flows"}, {"user_flows"}, {"user_flows"}},
    };
    LogCapture log;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        freshExamples();
        // user_flows was run; the others were not.
        spit("user_flows/user_flows.out",
             "alternative user_flows\nyears 1\ngames 1\n\nyear 0\nrelease Chinook_1 Lower_Mill 100\n"
             "\tsmolt 90\tstats 95 105 1000 100 100 99 2 0\n\n\triver_segment Lower_Dam\n"
             "\tgame 0\tstats 104 114 700 108 108 107 2 90\n\tend river_segment (Lower_Dam)\n\n"
             "end release (Lower_Mill)\n");
        spit(".quelp1-alts", "archive_games\narchive_table\nuser_flows\n");
        open();
        ctl<zListBox>(620)->userSelect(0); // archive_games no longer chosen
        auto *combo = ctl<zComboBoxBase>(770);
        combo->userSelect(combo->find(c.shown));
        ASSERT_EQ(tool->currentRecord()->name, c.shown);
        const std::vector<std::string> chosen = rowsShown();
        ASSERT_EQ(chosen, (std::vector<std::string>{"archive_games", "+archive_table", "+user_flows"}));

        // The View of user_flows' first year.
        auto *report = new ZasMonteReportTool(nullptr);
        for (int id = 620; id <= 623; ++id)
            dynamic_cast<zListBox *>(report->control(id))->userSelect(0);
        ZatTextOutDialog *shown = report->view(false);
        ASSERT_NE(shown, nullptr);
        delete shown;
        delete report;
        EXPECT_EQ(rowsShown(), chosen);
        if (std::string(c.what) == "Apply") {
            fs::create_directories(QUELP_BINARY_DIR "/screenshots");
            EXPECT_TRUE(kitGrab(tool, QUELP_BINARY_DIR "/screenshots/monte_carlo_tool_after_report_view.png"));
        }

        ran.clear();
        c.act(tool);
        EXPECT_EQ(asked, std::vector<std::string>{});
        EXPECT_EQ(rowsShown(), c.rows);
        EXPECT_EQ(namesToRun(), c.listed);
        EXPECT_EQ(ran, c.ran);
    }
    clear_report_alternative_statics();
}

// A Go reads the folder it goes to and writes nothing there: its list of
// alternatives to run stays the same file, in the order its author gave,
// and a run working there (holding its lock) meets no write and the Go no
// box.
TEST_F(MonteToolTest, AGoWritesNothingInTheFolderItGoesTo)
{
    const fs::path other = dir / "other";
    for (const char *name : {"alt_b", "alt_a"}) {
        fs::create_directories(other / name);
        spit(other / name / (std::string(name) + ".alt"),
             "version 7\nalternative " + std::string(name) + "\nngames 2\ninput_files 1 ../base.dat\nend\n");
    }
    const std::string list = "# run in this order\nalt_b\nalt_a\n";
    spit(other / ".quelp1-alts", list);
    struct stat before {};
    ASSERT_EQ(stat((other / ".quelp1-alts").c_str(), &before), 0);
    open();
    OtherProcessLock run(other.string());
    ASSERT_TRUE(run.took());
    ctl<zEditLine>(640)->userType(other.c_str());
    ctl<zButton>(724)->click();
    EXPECT_EQ(asked, std::vector<std::string>{});
    EXPECT_EQ(fs::current_path(), other);
    EXPECT_EQ(names(), (std::vector<std::string>{"alt_a", "alt_b"}));
    auto *rows = ctl<zListBox>(620);
    ASSERT_EQ(rows->count(), 2);
    EXPECT_TRUE(rows->selected(0) && rows->selected(1));
    struct stat after {};
    ASSERT_EQ(stat(".quelp1-alts", &after), 0);
    EXPECT_EQ(read_text_file(".quelp1-alts"), list);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
    EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
}

// A folder whose lock cannot be taken (a file system without locks): a
// change of the study goes on without it, as before, and the Message Log
// says so, once for the folder however many changes follow.
TEST_F(MonteToolTest, AChangeOfTheStudyInAFolderWithoutLocksGoesOnAndSaysItOnce)
{
    open();
    const std::string here = fs::canonical(".").string();
    FailingFileCall noLocks("flock", here, ENOLCK);
    LogCapture log;
    asked.clear();
    tool->createAlternative("fresh1");
    tool->createAlternative("fresh2");
    EXPECT_EQ(asked, std::vector<std::string>{});
    EXPECT_TRUE(fs::is_regular_file("fresh1/fresh1.alt"));
    EXPECT_TRUE(fs::is_regular_file("fresh2/fresh2.alt"));
    EXPECT_EQ(log.count("cannot lock the folder {" + here + "}: No locks available\n"), 1) << log.text();
}
