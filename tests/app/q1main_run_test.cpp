// The scenario run of the desktop program on the sample river: Run
// Scenario starts a thread while the window stays live, the 500 ms poll
// sees its end, and the events, flags, menu items and status line follow
// in order. A probe on the run thread holds it at a chosen point, so that
// Cancel Run before the walk and in the middle of it, a second start, File
// Open and Exit meet a thread that is still computing. Refused data, a
// summary that cannot be written (an earlier one kept, and said so) and a
// thread that cannot start end as failures.
#include "dialogs/log_window.h"
#include "dialogs/log_window_hooks.h"
#include "dialogs/message_box_shot.h"
#include "q1main_fixture.h"

#include "app/run_guard.h"
#include "app/run_thread.h"
#include "app/ut_utilities.h"
#include "engine/log.h"
#include "engine/records.h"
#include "kit/menu.h"
#include "engine/run_state.h"
#include "support/other_process_lock.h"
#include "support/program_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <cerrno>
#include <dlfcn.h>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <thread>

using namespace q1test;

namespace {

// When set, the next sync of a file fails with this error number, as on a
// disk that filled before the file's pages were written out (set on the
// main thread, met on the run thread).
std::atomic<int> fsyncFails{0};

} // namespace

// Stands in for the C library's fsync in this test program (the program's
// own calls to it link to this one).
extern "C" int fsync(int fd)
{
    using real_t = int (*)(int);
    static const real_t real = reinterpret_cast<real_t>(dlsym(RTLD_NEXT, "fsync"));
    if (const int err = fsyncFails.exchange(0)) {
        errno = err;
        return -1;
    }
    return real(fd);
}

namespace {

// The menu items that follow the run: {538, 528, 410, 412} enabled.
std::vector<bool> runItems(Q1Main *w)
{
    return {kitMenuEnabled(w, 538), kitMenuEnabled(w, 528), kitMenuEnabled(w, 410), kitMenuEnabled(w, 412)};
}
const std::vector<bool> idleItems = {false, true, true, true};
const std::vector<bool> runningItems = {true, false, false, false};

class Q1MainRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() { startMainWindow(); }
    static void TearDownTestSuite() { stopMainWindow(); }
    void SetUp() override
    {
        answerFromScript();
        asked.clear();
        script.clear();
        events.attach();
        GOutputsValid_[0] = 1;
        GOutputsValid_[1] = 0;
        std::remove((scratch + "/summary.dat").c_str());
    }
    void TearDown() override
    {
        events.detach();
        EXPECT_EQ(w()->runThread_, nullptr);
        EXPECT_EQ(run_thread_alive.load(), 0);
        // However the run ended (or did not start), the next run, here or
        // in another process, may take the directory.
        EXPECT_TRUE(OtherProcessLock(scratch).took());
    }
    Q1Main *w() { return appWin; }
    std::string status() { return w()->statusLine_->text(0); }
    bool ended() { return w()->runThread_ == nullptr; }
    bool summaryWritten()
    {
        struct stat st;
        return stat((scratch + "/summary.dat").c_str(), &st) == 0;
    }
    eventLog events;
};

TEST_F(Q1MainRun, RunShowsItsSegmentsThenDoneAndTheItemsFollow)
{
    EXPECT_EQ(runItems(w()), idleItems);
    runGate gate("(none)");
    w()->sendCommand(528);
    // Started: flags set, both events told, the items turned, the poll on.
    EXPECT_EQ(status(), "Running Scenario...");
    EXPECT_EQ(events.lines, (std::vector<std::string>{"status running=1 valid=11", "update running=1 valid=11"}));
    EXPECT_EQ(runItems(w()), runningItems);
    ASSERT_NE(w()->pollTimer_, nullptr);
    EXPECT_EQ(w()->pollTimer_->interval(), 500);

    ASSERT_TRUE(waitFor([&]() { return ended(); }));
    EXPECT_EQ(events.lines, (std::vector<std::string>{"status running=1 valid=11", "update running=1 valid=11",
                                                      "status running=0 valid=11", "update running=0 valid=11"}));
    EXPECT_EQ(status(), "Done.");
    EXPECT_EQ(runItems(w()), idleItems);
    EXPECT_EQ(w()->pollTimer_, nullptr);
    EXPECT_EQ(run_mode.mode.load(), 0);
    EXPECT_TRUE(summaryWritten());
    // Every segment of the river tree was named, the mouth last (additional
    // powerhouses are no part of the tree).
    std::vector<std::string> texts = gate.texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), river_mouth->seg_name);
    int segments = 0;
    for (river_segment *s = river_mouth; s; s = s->next)
        segments += s->seg_type != POWERHOUSE_SEG;
    EXPECT_EQ(int(texts.size()), segments);
}

TEST_F(Q1MainRun, DoneIsNeverFollowedByAQueuedSegmentName)
{
    runGate gate("(none)");
    // The thread runs to its end while the main thread processes nothing:
    // every segment name is still queued when the poll sees the end.
    w()->sendCommand(528);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!w()->runThread_->finished() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(w()->runThread_->finished());
    EXPECT_EQ(status(), "Running Scenario...");
    w()->pollTimer_->fire();
    ASSERT_TRUE(waitFor([&]() { return ended(); }));
    EXPECT_EQ(status(), "Done.");
    kitProcessEvents();
    EXPECT_EQ(status(), "Done.");
}

TEST_F(Q1MainRun, CancelInTheMiddleOfTheWalkIsNeverLost)
{
    // The fifth segment of the walk.
    std::string middle;
    {
        runGate probe("(none)");
        w()->sendCommand(528);
        ASSERT_TRUE(waitFor([&]() { return ended(); }));
        ASSERT_GT(probe.texts().size(), 5u);
        middle = probe.texts()[4];
    }
    events.lines.clear();
    std::remove((scratch + "/summary.dat").c_str());

    runGate gate(middle);
    w()->sendCommand(528);
    ASSERT_TRUE(waitFor([&]() { return gate.reached(); }));
    kitProcessEvents();
    w()->sendCommand(538);
    EXPECT_EQ(GOutputsValid_[0].load(), 0);
    EXPECT_EQ(GOutputsValid_[1].load(), 0);
    EXPECT_EQ(run_mode.stop.load(), 1);
    EXPECT_EQ(run_mode.running.load(), 0);
    // Nothing told yet: the items change when the thread has ended.
    EXPECT_EQ(runItems(w()), runningItems);

    // The thread still computes: a second start (toolbar), File Open and
    // Save As are refused.
    const size_t told = events.lines.size();
    w()->toolbar_->click(528);
    w()->toolbar_->click(410);
    w()->toolbar_->click(412);
    EXPECT_EQ(events.lines.size(), told);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(run_mode.running.load(), 0);
    // The last refusal is held on the status line (the test ends the hold).
    if (w()->statusHold_)
        w()->statusHold_->stop();

    gate.release();
    ASSERT_TRUE(waitFor([&]() { return ended(); }));
    EXPECT_EQ(events.lines, (std::vector<std::string>{"status running=1 valid=11", "update running=1 valid=11",
                                                      "status running=0 valid=00", "update running=0 valid=00"}));
    EXPECT_EQ(status(), "Save As is not available during a run.");
    if (w()->statusHold_)
        w()->statusHold_->fire();
    EXPECT_EQ(status(), "Done.");
    EXPECT_EQ(runItems(w()), idleItems);
    // The walk stopped after the segment it was in; no summary.
    EXPECT_EQ(gate.texts().back(), middle);
    EXPECT_FALSE(summaryWritten());

    // Run again to the end: the cancel request is gone with the new start.
    events.lines.clear();
    w()->sendCommand(528);
    ASSERT_TRUE(waitFor([&]() { return ended(); }));
    EXPECT_EQ(events.lines.back(), "update running=0 valid=11");
    EXPECT_EQ(status(), "Done.");
    EXPECT_TRUE(summaryWritten());
}

// A toolbar button refused during a run says why on the status line, and
// the run's own texts that follow (every segment's name, then "Done.") do
// not take the line from it while it is held, a few seconds; the hold's
// end shows the latest of them.
TEST_F(Q1MainRun, ARefusalStaysReadableWhileTheRunNamesItsSegments)
{
    runGate gate("");
    w()->sendCommand(528);
    ASSERT_TRUE(waitFor([&]() { return gate.reached(); }));
    const std::string refusal = "Open is not available during a run.";
    w()->toolbar_->click(410);
    EXPECT_EQ(status(), refusal);
    EXPECT_TRUE(w()->statusHeld());
    // The hold's timer runs; the test takes over its end.
    if (w()->statusHold_) {
        EXPECT_TRUE(w()->statusHold_->active());
        EXPECT_EQ(w()->statusHold_->interval(), kStatusHoldMs);
        w()->statusHold_->stop();
    }
    gate.release();
    ASSERT_TRUE(waitFor([&]() { return ended(); }));
    kitProcessEvents();
    // Every segment was named after the click, and the run has ended.
    EXPECT_FALSE(gate.texts().empty());
    EXPECT_EQ(status(), refusal);
    EXPECT_TRUE(kitGrab(w(), shotPath("q1main_status_refusal_held_after_run").c_str()));
    if (w()->statusHold_)
        w()->statusHold_->fire();
    EXPECT_EQ(status(), "Done.");
    EXPECT_FALSE(w()->statusHeld());
}

TEST_F(Q1MainRun, CancelBeforeTheWalkComputesNoSegment)
{
    runGate gate("");
    w()->sendCommand(528);
    ASSERT_TRUE(waitFor([&]() { return gate.reached(); }));
    w()->sendCommand(538);
    gate.release();
    ASSERT_TRUE(waitFor([&]() { return ended(); }));
    EXPECT_TRUE(gate.texts().empty());
    EXPECT_EQ(events.lines.back(), "update running=0 valid=00");
    EXPECT_EQ(status(), "Done.");
    EXPECT_FALSE(summaryWritten());
}

TEST_F(Q1MainRun, CancelWhileIdleChangesNothing)
{
    w()->sendCommand(538);
    EXPECT_EQ(GOutputsValid_[0].load(), 1);
    EXPECT_EQ(run_mode.stop.load(), 0);
    EXPECT_TRUE(events.lines.empty());
}

TEST_F(Q1MainRun, RefusedDataEndAsAFailedRun)
{
    release *r = current->releases;
    ASSERT_NE(r, nullptr);
    const int finish = r->smolt_finish;
    r->smolt_finish = r->smolt_onset - 1;
    runGate gate("(none)");
    w()->sendCommand(528);
    ASSERT_TRUE(waitFor([&]() { return ended(); }));
    r->smolt_finish = finish;
    // The flags are cleared before the end is told; never "Done.".
    EXPECT_EQ(events.lines, (std::vector<std::string>{"status running=1 valid=11", "update running=1 valid=11",
                                                      "status running=0 valid=00", "update running=0 valid=00"}));
    EXPECT_EQ(status(), "Scenario Run failed!");
    EXPECT_EQ(runItems(w()), idleItems);
    EXPECT_TRUE(gate.texts().empty());
    EXPECT_FALSE(summaryWritten());
}

// An elevation change above the full pool read with File > Open is said
// as the reading's error and kept as read: the run on it fails, as a batch
// run on it is refused, never run on a value set to 0 behind the user.
TEST_F(Q1MainRun, AnElevationChangeAboveTheFullPoolOpenedEndsAsAFailedRun)
{
    river_segment *pool = getRiverSegmentHandle("Harrow Pool", REACH_SEG);
    ASSERT_NE(pool, nullptr);
    std::ofstream(scratch + "/high.flow") << "version 7\nreach Harrow_Pool\n    elevation_change [120] 5\nend reach\n";
    script = {answer(IDOK, scratch + "/high.flow")};
    w()->sendCommand(410);
    kitProcessEvents();
    asked.clear();
    const float read = pool->reach->elevation_change[120];
    runGate gate("(none)");
    w()->sendCommand(528);
    ASSERT_TRUE(waitFor([&]() { return ended(); }));
    pool->reach->elevation_change[120] = 0.0f;
    EXPECT_EQ(read, 5.0f);
    EXPECT_EQ(status().rfind("Scenario Run failed!", 0), 0u) << status();
    EXPECT_FALSE(summaryWritten());
}

// A summary that cannot be written ends the run as failed, never "Done.";
// the game ran, so its results stay shown. An earlier summary stays byte
// for byte, and the status line says it is kept.
TEST_F(Q1MainRun, ASummaryThatCannotBeWrittenEndsAsAFailedRun)
{
    const std::string summary = scratch + "/summary.dat";
    const std::string earlier = "the summary of an earlier run\n";
    struct Case {
        const char *what;
        bool directoryAtTheName, earlierSummary;
        std::string status;
        const char *shot;
    } cases[] = {
        {"a directory at the name", true, false, "Scenario Run failed! No summary.dat.",
         "scenario_run_summary_not_written.png"},
        {"a full disk, no earlier summary", false, false, "Scenario Run failed! No summary.dat.", nullptr},
        {"a full disk, an earlier summary", false, true, "Scenario Run failed! Old summary.dat kept.",
         "scenario_run_summary_kept.png"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        events.lines.clear();
        if (c.directoryAtTheName) {
            ASSERT_EQ(mkdir(summary.c_str(), 0755), 0);
        }
        if (c.earlierSummary)
            std::ofstream(summary, std::ios::binary) << earlier;
        fsyncFails = c.directoryAtTheName ? 0 : ENOSPC;
        w()->sendCommand(528);
        ASSERT_TRUE(waitFor([&]() { return ended(); }));
        EXPECT_EQ(fsyncFails, 0) << "the summary was synced";
        fsyncFails = 0;
        EXPECT_EQ(status(), c.status);
        EXPECT_EQ(events.lines, (std::vector<std::string>{"status running=1 valid=11", "update running=1 valid=11",
                                                          "status running=0 valid=11", "update running=0 valid=11"}));
        EXPECT_EQ(runItems(w()), idleItems);
        if (c.earlierSummary) {
            EXPECT_EQ(read_text_file(summary), earlier);
        } else if (!c.directoryAtTheName) {
            EXPECT_FALSE(summaryWritten());
        }
        if (c.shot) {
            std::filesystem::create_directories(QUELP_BINARY_DIR "/screenshots");
            EXPECT_TRUE(kitGrab(w(), (std::string(QUELP_BINARY_DIR "/screenshots/") + c.shot).c_str()));
        }
        if (c.directoryAtTheName) {
            ASSERT_EQ(rmdir(summary.c_str()), 0);
        }
        std::remove(summary.c_str());
    }
}

TEST_F(Q1MainRun, ThreadThatCannotStartRestoresTheFlags)
{
    utRunThread::failNextStart();
    w()->sendCommand(528);
    EXPECT_EQ(questions(), std::vector<std::string>{"Quelp Passage Error: Scenario Run failed!"});
    EXPECT_EQ(asked[0].style, unsigned(MB_OK | MB_ICONEXCLAMATION));
    EXPECT_EQ(events.lines, (std::vector<std::string>{"status running=1 valid=11", "update running=1 valid=11",
                                                      "status running=0 valid=10", "update running=0 valid=10"}));
    EXPECT_EQ(run_mode.mode.load(), 0);
    EXPECT_EQ(w()->pollTimer_, nullptr);
    EXPECT_EQ(runItems(w()), idleItems);
    EXPECT_EQ(status(), "Scenario Run failed!");
}

// Run Scenario in a folder another run works in (another process holds its
// lock) is refused with a box and writes nothing; a run that starts holds
// the folder's lock until it has ended, so a batch run there is refused
// meanwhile and may go on once it has ended.
TEST_F(Q1MainRun, RunScenarioIsRefusedWhereAnotherRunWorksAndHoldsItsFolderUntilItEnds)
{
    const std::string refused =
        "Another quelp1 run is working in this directory: run not started.\n{" + scratch + "}";
    {
        OtherProcessLock other(scratch);
        ASSERT_TRUE(other.took());
        w()->sendCommand(528);
        EXPECT_EQ(questions(), std::vector<std::string>{"Quelp Passage Error: " + refused});
        EXPECT_TRUE(events.lines.empty());
        EXPECT_TRUE(ended());
        EXPECT_EQ(run_thread_alive.load(), 0);
        EXPECT_EQ(runItems(w()), idleItems);
        EXPECT_FALSE(summaryWritten());

        // The box as the user sees it.
        kitSetModalHook(nullptr);
        auto box = shootNextMessageBox("scenario_run_refused_where_another_run_works");
        w()->sendCommand(528);
        answerFromScript();
        EXPECT_TRUE(box->taken);
        EXPECT_EQ(box->text, refused);
        EXPECT_TRUE(ended());
    }

    runGate gate("");
    w()->sendCommand(528);
    ASSERT_TRUE(waitFor([&]() { return gate.reached(); }));
    const ProgramResult batch = run_program(scratch, "-b -s");
    EXPECT_EQ(batch.status, 1);
    EXPECT_NE((batch.out + batch.err).find("another quelp1 run is working in this directory: run not started"),
              std::string::npos)
        << batch.out << batch.err;
    EXPECT_FALSE(OtherProcessLock(scratch).took());
    gate.release();
    ASSERT_TRUE(waitFor([&]() { return ended(); }));
    EXPECT_EQ(status(), "Done.");
    EXPECT_TRUE(OtherProcessLock(scratch).took()) << "the lock is freed when the run has ended";
}

// What a run ended at once (killed) left beside the summary is said in
// the Message Log as Run Scenario starts, once, and kept byte for byte (one
// may hold the user's earlier summary); what is no temporary of the
// summary is not named. Where another run works in the folder the run is
// refused and nothing there is looked at: its temporaries may be that
// run's.
TEST_F(Q1MainRun, RunScenarioSaysWhatAKilledRunLeftBesideTheSummaryAndKeepsIt)
{
    const std::vector<std::string> left = {".summary.dat.tmpAb12Cd", ".summary.dat.tmpXy34Zw.old"};
    const std::vector<std::string> unlike = {".summary.alt1.tmpAb12Cd", ".summary.dat.tmpAb12C", "summary.dat.tmpAb12Cd"};
    const std::vector<std::string> words = {
        "Warning: {.summary.dat.tmpAb12Cd} was left by a run that ended at once (killed): an unfinished "
        "{summary.dat}, or the earlier one kept while its outputs were put in place; it is left as it is",
        "Warning: {.summary.dat.tmpXy34Zw.old} was left by a run that ended at once (killed): a second name of "
        "the earlier {summary.dat}, kept while its outputs were put in place; it is left as it is",
    };
    const struct {
        const char *what;
        bool otherRun; // another process holds the folder's lock
        bool said;
    } cases[] = {
        {"another run works in the folder", true, false},
        {"the folder free", false, true},
    };
    ZatLogDialog *log = ZatLogDialog::instance(nullptr, 1);
    ASSERT_NE(log, nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string &name : left)
            std::ofstream(scratch + "/" + name, std::ios::binary) << "earlier " << name << "\n";
        for (const std::string &name : unlike)
            std::ofstream(scratch + "/" + name, std::ios::binary) << "like " << name << "\n";
        const int before = log->pane()->lineCount();
        {
            std::unique_ptr<OtherProcessLock> other(c.otherRun ? new OtherProcessLock(scratch) : nullptr);
            w()->sendCommand(528);
        }
        ASSERT_TRUE(waitFor([&]() { return ended(); }));
        if (c.otherRun) {
            EXPECT_EQ(asked.size(), 1u) << "refused with a box";
        } else {
            EXPECT_EQ(status(), "Done.");
        }
        std::vector<std::string> shown;
        for (int i = before; i < log->pane()->lineCount(); ++i)
            if (log->pane()->line(i).find("was left by a run") != std::string::npos)
                shown.push_back(log->pane()->line(i));
        EXPECT_EQ(shown, c.said ? words : std::vector<std::string>{});
        for (const std::string &name : left)
            EXPECT_EQ(read_text_file(scratch + "/" + name), "earlier " + name + "\n");
        for (const std::string &name : unlike)
            EXPECT_EQ(read_text_file(scratch + "/" + name), "like " + name + "\n");
        asked.clear();
    }
    for (const std::string &name : left)
        std::remove((scratch + "/" + name).c_str());
    for (const std::string &name : unlike)
        std::remove((scratch + "/" + name).c_str());
}

TEST_F(Q1MainRun, ExitDuringARunCancelsAndWaitsForTheThread)
{
    // The thread is held in the walk; the main thread lets it go on only
    // while Exit waits, through a timer that Exit's wait processes.
    runGate gate("");
    w()->sendCommand(528);
    ASSERT_TRUE(waitFor([&]() { return gate.reached(); }));
    bool released = false;
    zTimer letGo(30, [&]() {
        released = true;
        gate.release();
    });
    w()->sendCommand(416);
    EXPECT_TRUE(released);
    EXPECT_TRUE(ended());
    EXPECT_EQ(run_thread_alive.load(), 0);
    EXPECT_EQ(GOutputsValid_[1].load(), 0);
    EXPECT_EQ(status(), "Done.");
    EXPECT_EQ(runItems(w()), idleItems);
}

TEST_F(Q1MainRun, ClosingTheWindowDuringARunEndsItTheSameWay)
{
    runGate gate("");
    w()->sendCommand(528);
    ASSERT_TRUE(waitFor([&]() { return gate.reached(); }));
    zTimer letGo(30, [&]() { gate.release(); });
    EXPECT_EQ(w()->kill(), 1);
    EXPECT_TRUE(ended());
    EXPECT_EQ(run_thread_alive.load(), 0);
    w()->show();
}

// The whole program: Exit chosen while a run is held in the walk; the
// shutdown joins the thread before freeing the model and removes its files.
void exitDuringRunChild(const std::string &out)
{
    std::string dir = makeScratch();
    if (dir.empty() || chdir(dir.c_str()) != 0)
        _exit(3);
    kitInit();
    answerFromScript();
    static runGate *gate = new runGate("");
    static int step = 0;
    zTimer driver(5, []() {
        if (!appWin || !appWin->isVisible())
            return;
        if (step == 0) {
            step = 1;
            appWin->sendCommand(528);
        } else if (step == 1 && gate->reached()) {
            step = 2;
            zTimer *letGo = new zTimer(50, []() { gate->release(); });
            (void)letGo;
            appWin->sendCommand(416);
        }
    });
    registerLogWindow();
    q1SetProgramName("quelp1");
    zApp::zAppEntry("");
    std::ofstream o(out);
    o << "status " << q1ExitStatus() << "\n";
    o << "thread " << (run_thread_alive.load() ? "alive" : "ended") << "\n";
    o << "stderr file " << (access(quelp_stderr_name, F_OK) == 0 ? "kept" : "removed") << "\n";
    o.close();
    std::filesystem::remove_all(dir);
    _exit(q1ExitStatus());
}

// The whole program started on a data file with refused lines: the status
// line says so from the start, the Message Log lists them in front, and
// the run the refused values spoil fails without hiding why.
void refusedDataChild(const std::string &out)
{
    std::string dir = makeScratch();
    if (dir.empty() || chdir(dir.c_str()) != 0)
        _exit(3);
    writeRefusedData("bad.dat");
    kitInit();
    answerFromScript();
    static std::string noted;
    noted = out;
    static int step = 0;
    zTimer driver(5, []() {
        if (!appWin || !appWin->isVisible())
            return;
        std::ofstream o(noted, std::ios::app);
        if (step == 0) {
            step = 1;
            zWindow *log = windowOpeners().logWindow ? windowOpeners().logWindow(appWin, false) : nullptr;
            o << "start: " << appWin->statusLine_->text(0) << "\n";
            o << "log window " << (log && log->isVisible() ? "shown" : "not shown") << "\n";
            appWin->sendCommand(528);
        } else if (step == 1 && !appWin->runThread_) {
            step = 2;
            o << "run: " << appWin->statusLine_->text(0) << "\n";
            // Mended and read again by its whole name: nothing is said.
            std::ofstream("bad.dat") << read_text_file(std::string(QUELP_SOURCE_DIR) + "/data/base.dat");
            script = {answer(IDOK, std::filesystem::current_path().string() + "/bad.dat")};
            appWin->sendCommand(410);
            appWin->menuHighlight(-1);
            o << "read again: " << appWin->statusLine_->text(0) << "\n";
            appWin->sendCommand(416);
        }
    });
    registerLogWindow();
    q1SetProgramName("quelp1");
    zApp::zAppEntry("-f bad.dat");
    std::filesystem::remove_all(dir);
    _exit(q1ExitStatus());
}

TEST(Q1MainRunDeathTest, StartedOnARefusedDataFileTheUserIsToldAndARunFailureSaysWhy)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string out = std::string(QUELP_BINARY_DIR) + "/q1main_refused_data.txt";
    std::remove(out.c_str());
    EXPECT_EXIT(refusedDataChild(out), ::testing::ExitedWithCode(0), "");
    const std::string note =
        "bad.dat was read with errors: the values refused keep their earlier settings; see the Message Log.";
    EXPECT_EQ(read_text_file(out),
              "start: " + note + "\nlog window shown\nrun: Scenario Run failed! " + note + "\nread again: \n");
}

TEST(Q1MainRunDeathTest, ExitDuringARunEndsTheProgramCleanly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string out = std::string(QUELP_BINARY_DIR) + "/q1main_exit_during_run.txt";
    std::remove(out.c_str());
    EXPECT_EXIT(exitDuringRunChild(out), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_text_file(out), "status 0\nthread ended\nstderr file removed\n");
}

} // namespace

namespace {

// The whole program: a fatal message on the scenario run thread. The
// notice is shown by the main thread (a timer answers it and notes it);
// the process then ends with status 1, its files flushed and left on disk.
void fatalDuringRunChild(const std::string &dir, const std::string &out)
{
    if (chdir(dir.c_str()) != 0)
        _exit(3);
    kitInit();
    answerFromScript();
    q1SetRunThreadProbe([](const std::string &text) {
        if (!text.empty())
            log_msg(L_FATAL, "the run cannot go on\n");
    });
    static std::string noted;
    noted = out;
    static int shown = 0;
    zTimer driver(5, []() {
        if (!appWin || !appWin->isVisible())
            return;
        if (!appWin->runThread_ && shown == 0) {
            appWin->sendCommand(528);
            return;
        }
        if (appWin->fatalDlg_ && appWin->fatalDlg_->inModal()) {
            std::ofstream(noted, std::ios::app) << "notice shown " << ++shown << "\n";
            appWin->fatalDlg_->sendCommand(710);
        }
    });
    registerLogWindow();
    q1SetProgramName("quelp1");
    zApp::zAppEntry("");
    _exit(0); // not reached
}

TEST(Q1MainRunDeathTest, FatalMessageOnTheRunThreadShowsTheNoticeThenEndsWithOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A fixed folder: the child runs this body again from the start.
    const std::string dir = std::string(QUELP_BINARY_DIR) + "/q1main_fatal_run";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    for (const char *f : {"tarnvale.desc", "base.dat"})
        std::filesystem::copy_file(std::string(QUELP_SOURCE_DIR) + "/data/" + f, dir + "/" + f);
    setenv("TMPDIR", dir.c_str(), 1);
    const std::string out = dir + "/noted.txt";
    EXPECT_EXIT(fatalDuringRunChild(dir, out), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(read_text_file(out), "notice shown 1\n");
    // The captured standard error keeps the message.
    EXPECT_NE(read_text_file(dir + "/" + quelp_stderr_name).find("FATAL: the run cannot go on"), std::string::npos);
    std::filesystem::remove_all(dir);
}

} // namespace
