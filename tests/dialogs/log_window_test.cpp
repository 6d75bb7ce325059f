// The message log window: which levels are shown and written under the four
// switches, the private log file (New, Save As, reopening the window), and
// ten thousand messages from the run thread while the window repaints.
#include "dialogs/log_window.h"
#include "engine/log.h"
#include "engine/notify.h"
#include "kit/app.h"
#include "kit/dialog_geometry.h"
#include "kit/modal.h"
#include "files/file_size_limit.h"
#include "support/golden.h"
#include "dialogs/shots.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QWidget>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string tempDir;

class LogWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        kitInit();
        char dir[] = "/tmp/quelp1-logtestXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        tempDir = dir;
        setenv("TMPDIR", dir, 1);
    }
    static void TearDownTestSuite()
    {
        ZatLogDialog::deleteLogFile();
        rmdir(tempDir.c_str());
    }
    void SetUp() override
    {
        saved[0] = log_warning.load(); saved[1] = log_message.load();
        saved[2] = log_raw.load(); saved[3] = log_debug.load();
    }
    void TearDown() override
    {
        kitSetModalHook(nullptr);
        delete ZatLogDialog::instance(nullptr, 0);
        log_warning = saved[0]; log_message = saved[1]; log_raw = saved[2]; log_debug = saved[3];
    }
    static ZatLogDialog *window() { return ZatLogDialog::instance(nullptr, 1); }
    // The Message Log's Save As dialog answered with `file`; every other
    // question is kept in `said` and answered with `answer` as it is then.
    static void saveLogTo(const std::string &file, std::vector<std::string> &said, const int &answer)
    {
        kitSetModalHook([&file, &said, &answer](const kitModalRequest &r) {
            kitModalAnswer a;
            if (r.kind == kitModalRequest::FileSave) {
                EXPECT_EQ(r.title, "Save log as...");
                a.result = IDOK;
                a.fileName = file;
            } else {
                said.push_back(r.title + ": " + r.text);
                a.result = answer;
            }
            return a;
        });
    }
    int32_t saved[4];
};

TEST_F(LogWindowTest, NothingHappensWithoutAWindow)
{
    ASSERT_EQ(ZatLogDialog::instance(nullptr, 0), nullptr);
    addToLogWindow("ERROR: lost\n", 0);
    ZatLogDialog::handleMessage("ERROR: lost\n", 0);
    ZatLogDialog *w = window();
    EXPECT_EQ(w->pane()->lineCount(), 0);
}

TEST_F(LogWindowTest, LevelsAndSwitchesDecideWhatIsShownAndWritten)
{
    struct Case { int level; int switches; bool shown; } cases[] = {
        // switches: bit 0 warning, 1 message, 2 raw, 3 debug
        {0, 0, true}, {0, 15, true}, {1, 0, false}, {1, 1, true}, {2, 1, false}, {2, 2, true},
        {3, 2, false}, {3, 4, true}, {4, 4, false}, {4, 8, true}, {5, 15, false}, {6, 15, false},
        {7, 15, false}, {-1, 15, false},
    };
    ZatLogDialog *w = window();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        zCommandEvt fresh(413);
        w->command(&fresh);
        log_warning = c.switches & 1;
        log_message = (c.switches >> 1) & 1;
        log_raw = (c.switches >> 2) & 1;
        log_debug = (c.switches >> 3) & 1;
        std::string text = kitFormat("message at level %d\n", c.level);
        addToLogWindow(text.c_str(), c.level); // through the engine's entry
        EXPECT_EQ(w->pane()->lineCount(), c.shown ? 1 : 0);
        EXPECT_EQ(read_text_file(ZatLogDialog::logFileName_), c.shown ? text : "");
    }
}

TEST_F(LogWindowTest, TheLogFileIsPrivateAndUnique)
{
    window();
    std::string name = ZatLogDialog::logFileName_;
    ASSERT_NE(ZatLogDialog::logFile_, nullptr);
    EXPECT_EQ(name.rfind(tempDir + "/quelp1", 0), 0u) << name;
    EXPECT_EQ(name.size(), tempDir.size() + 1 + std::string("quelp1XXXXXX.logfile").size());
    EXPECT_EQ(name.substr(name.size() - 8), ".logfile");
    struct stat st;
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(LogWindowTest, NewEmptiesBothAndSaveAsCopiesWhatFollows)
{
    ZatLogDialog *w = window();
    w->addMessage("ERROR: before New\n", 0);
    zCommandEvt fresh(413);
    w->command(&fresh);
    EXPECT_EQ(w->pane()->lineCount(), 0);
    EXPECT_EQ(read_text_file(ZatLogDialog::logFileName_), "");
    w->addMessage("ERROR: after New\n", 0);
    w->addMessage("ERROR: and more\n", 0);

    std::string out = tempDir + "/saved.txt";
    std::vector<std::string> said;
    int overwrite = IDCANCEL;
    saveLogTo(out, said, overwrite);
    zCommandEvt save(412);
    w->command(&save);
    EXPECT_EQ(read_text_file(out), "ERROR: after New\nERROR: and more\n");
    EXPECT_TRUE(said.empty());
    // Onto an existing file: asked first; Cancel leaves it alone.
    { std::ofstream(out) << "keep\n"; }
    w->command(&save);
    EXPECT_EQ(said, std::vector<std::string>{"QUELP Passage: File already exists, overwrite it?"});
    EXPECT_EQ(read_text_file(out), "keep\n");
    overwrite = IDOK;
    w->command(&save);
    EXPECT_EQ(read_text_file(out), "ERROR: after New\nERROR: and more\n");
    // Later messages still go to the end of the log file.
    w->addMessage("ERROR: after saving\n", 0);
    EXPECT_EQ(read_text_file(ZatLogDialog::logFileName_), "ERROR: after New\nERROR: and more\nERROR: after saving\n");
    // A failed save says so and keeps the earlier file; a device is never
    // written through.
    for (int i = 0; i < 200; ++i)
        w->addMessage(kitFormat("ERROR: message %d, long enough to pass the file-size limit\n", i).c_str(), 0);
    struct {
        const char *what;
        bool sizeLimit;
        std::string said; // names the file
    } failures[] = {
        {"past the file-size limit", true, "Log Save Error: Unable to write file " + out + ": File too large."},
        {"/dev/full", false, "Log Save Error: Unable to open file /dev/full: not a file that can be replaced."},
    };
    for (auto &f : failures) {
        SCOPED_TRACE(f.what);
        { std::ofstream(out) << "keep\n"; }
        said.clear();
        if (f.sizeLimit) {
            FileSizeLimit limit(4096);
            w->command(&save);
        } else {
            out = f.what;
            w->command(&save);
            out = tempDir + "/saved.txt";
        }
        ASSERT_FALSE(said.empty());
        EXPECT_EQ(said.back(), f.said);
        EXPECT_EQ(read_text_file(out), "keep\n");
    }
    unlink(out.c_str());
}

// Once a write to the log file failed, the file no longer holds what the
// window shows: Save As writes the lines of the window, every one of them.
TEST_F(LogWindowTest, SaveAsAfterTheLogFileFailedWritesWhatTheWindowShows)
{
    ZatLogDialog *w = window();
    zCommandEvt fresh(413);
    w->command(&fresh);
    const std::string out = tempDir + "/shown.txt";
    std::vector<std::string> said;
    const int ok = IDOK;
    saveLogTo(out, said, ok);
    const std::string shown = "ERROR: fits in the log file\n"
                              "ERROR: goes past the end of the log file " + std::string(80, 'x') + "\n"
                              "ERROR: after the log file failed\n";
    {
        FileSizeLimit limit(64);
        std::istringstream lines(shown);
        for (std::string line; std::getline(lines, line);)
            w->addMessage((line + "\n").c_str(), 0);
        kitProcessEvents();
    }
    EXPECT_EQ(said, std::vector<std::string>{"Log File Error: Unable to write the log file " +
                                             std::string(ZatLogDialog::logFileName_) + ": File too large."});
    ASSERT_EQ(w->pane()->lineCount(), 3);
    said.clear();
    zCommandEvt save(412);
    w->command(&save);
    EXPECT_TRUE(said.empty());
    EXPECT_EQ(read_text_file(out), shown);
    w->pane()->kitRender();
    EXPECT_TRUE(kitGrab(w, shotPath("log-window-after-its-file-failed").c_str()));
    unlink(out.c_str());
    w->command(&fresh);
}

TEST_F(LogWindowTest, ReopeningKeepsTheSameFile)
{
    ZatLogDialog *w = window();
    zCommandEvt fresh(413);
    w->command(&fresh);
    w->addMessage("ERROR: first window\n", 0);
    std::string name = ZatLogDialog::logFileName_;
    zCommandEvt close(414);
    w->command(&close);
    kitProcessEvents();
    EXPECT_EQ(ZatLogDialog::instance(nullptr, 0), nullptr);
    w = window();
    EXPECT_EQ(w->pane()->lineCount(), 0);
    w->addMessage("ERROR: second window\n", 0);
    EXPECT_EQ(std::string(ZatLogDialog::logFileName_), name);
    EXPECT_EQ(read_text_file(name), "ERROR: first window\nERROR: second window\n");
}

// What is logged while the window is closed (a data file read, a run) is
// written to the file at once and shown when the window opens again;
// levels switched off stay out, as they do with the window open.
TEST_F(LogWindowTest, MessagesWhileClosedWaitForTheNextWindow)
{
    ZatLogDialog *w = window();
    zCommandEvt fresh(413);
    w->command(&fresh);
    w->addMessage("ERROR: before closing\n", 0);
    zCommandEvt close(414);
    w->command(&close);
    kitProcessEvents();
    ASSERT_EQ(ZatLogDialog::instance(nullptr, 0), nullptr);
    log_warning = 1;
    log_message = 0;
    log_msg(L_ERROR, "base.dat line 12: spill_mort_mean value 1.5 outside 0 to 1: not taken\n");
    log_msg(L_ERROR, "base.dat line 30: pred_mort value -0.2 outside 0 to 1: not taken\n");
    log_msg(L_MESSAGE, "not shown: messages are off\n");
    std::thread([] { log_msg(L_WARNING, "from the run thread\n"); }).join();
    const std::string closedText =
        "ERROR: base.dat line 12: spill_mort_mean value 1.5 outside 0 to 1: not taken\n"
        "ERROR: base.dat line 30: pred_mort value -0.2 outside 0 to 1: not taken\n"
        "Warning: from the run thread\n";
    // In the file before the window is opened again.
    EXPECT_EQ(read_text_file(ZatLogDialog::logFileName_), "ERROR: before closing\n" + closedText);
    w = window();
    kitProcessEvents();
    ASSERT_EQ(w->pane()->lineCount(), 3);
    EXPECT_EQ(w->pane()->line(0), "ERROR: base.dat line 12: spill_mort_mean value 1.5 outside 0 to 1: not taken");
    EXPECT_EQ(w->pane()->line(2), "Warning: from the run thread");
    EXPECT_EQ(ZatLogDialog::waitingChars(), 0u);
    w->pane()->kitRender();
    EXPECT_TRUE(kitGrab(w, shotPath("log-window-reopened").c_str()));
    // Shown once: the next window starts empty again.
    w->command(&close);
    kitProcessEvents();
    w = window();
    EXPECT_EQ(w->pane()->lineCount(), 0);
    EXPECT_EQ(read_text_file(ZatLogDialog::logFileName_), "ERROR: before closing\n" + closedText);

    // A long time closed: what waits stays within the pane's bound, the
    // newest messages last.
    w->command(&close);
    kitProcessEvents();
    const std::string block(990, 'k');
    for (int i = 0; i < 1500; ++i)
        addToLogWindow(kitFormat("%s %8d\n", block.c_str(), i).c_str(), 0);
    addToLogWindow("ERROR: the newest\n", 0);
    EXPECT_LE(ZatLogDialog::waitingChars(), size_t(ZatTextOutPane::maxChars));
    w = window();
    EXPECT_LE(w->pane()->nChar(), ZatTextOutPane::maxChars);
    EXPECT_GT(w->pane()->lineCount(), 900);
    EXPECT_EQ(w->pane()->line(w->pane()->lineCount() - 1), "ERROR: the newest");
}

// Three equal errors: the batch log writes the line and that it was
// repeated 2 times; the log window, fed the same messages, says the same.
TEST_F(LogWindowTest, RepeatCountsAgreeWithTheBatchLog)
{
    ZatLogDialog *w = window();
    for (int sent : {2, 3, 10}) {
        SCOPED_TRACE(sent);
        zCommandEvt fresh(413);
        w->command(&fresh);
        ASSERT_NE(create_log_file(), nullptr);
        testing::internal::CaptureStdout();
        for (int i = 0; i < sent; ++i)
            log_msg(L_ERROR, "gap in flow archive\n");
        log_msg(L_ERROR, "another message\n");
        delete_log_file();
        const std::string batch = testing::internal::GetCapturedStdout();
        int batchCount = -1, windowCount = -1;
        const size_t at = batch.find("Last message repeated ");
        ASSERT_NE(at, std::string::npos) << batch;
        std::sscanf(batch.c_str() + at, "Last message repeated %d", &batchCount);
        ASSERT_EQ(w->pane()->lineCount(), 3);
        EXPECT_EQ(w->pane()->line(0), "ERROR: gap in flow archive");
        std::sscanf(w->pane()->line(1).c_str(), "The preceding line was repeated %d times.", &windowCount);
        EXPECT_EQ(batchCount, sent - 1);
        EXPECT_EQ(windowCount, sent - 1);
    }
}

// A Monte Carlo run's errors and warnings, from the run thread, come in
// the window under the line naming their alternative, year and game, as
// in the batch log: the same warning in two games is said under each.
TEST_F(LogWindowTest, AMonteCarloRunsWarningsComeUnderTheirAlternativeYearAndGame)
{
    ZatLogDialog *w = window();
    zCommandEvt fresh(413);
    w->command(&fresh);
    log_warning = 1;
    std::thread([] {
        const message_context alternative("low_flow");
        log_msg(L_WARNING, "Archive periods leave out days 50 to 59\n");
        for (int game = 0; game < 2; ++game) {
            const message_context about(alternative.alternative(), 1, game);
            log_msg(L_WARNING, "insufficient flow at Vale River Headwater on 10 days\n");
        }
    }).join();
    log_msg(L_ERROR, "the run failed\n");
    kitProcessEvents();
    const std::vector<std::string> expected = {
        "In alternative low_flow:", "Warning: Archive periods leave out days 50 to 59",
        "In alternative low_flow, year 1, game 0:", "Warning: insufficient flow at Vale River Headwater on 10 days",
        "In alternative low_flow, year 1, game 1:", "Warning: insufficient flow at Vale River Headwater on 10 days",
        "Outside the alternatives:", "ERROR: the run failed"};
    ASSERT_EQ(w->pane()->lineCount(), int(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(w->pane()->line(int(i)), expected[i]) << i;
    w->pane()->invalidate();
    w->pane()->kitRender();
    kitProcessEvents();
    EXPECT_TRUE(kitGrab(w, shotPath("log-window-monte-carlo-lines").c_str()));
}

TEST_F(LogWindowTest, CloseFromTheMenuDeletesTheWindowAfterTheCommand)
{
    ZatLogDialog *w = window();
    QAction *close = nullptr;
    for (QAction *a : w->widget()->findChildren<QAction *>())
        if (a->text() == "&Close") close = a;
    ASSERT_NE(close, nullptr);
    close->trigger();
    kitProcessEvents();
    EXPECT_EQ(ZatLogDialog::instance(nullptr, 0), nullptr);
}

TEST_F(LogWindowTest, LoggingMenuTogglesTheSwitches)
{
    ZatLogDialog *w = window();
    log_warning = 1; log_message = 0; log_raw = 0; log_debug = 0;
    w->SetChecks();
    struct { int cmd; std::atomic<int32_t> *sw; } cases[] = {
        {419, &log_warning}, {420, &log_message}, {421, &log_raw}, {422, &log_debug}};
    for (auto &c : cases) {
        int32_t before = c.sw->load();
        zCommandEvt e(c.cmd);
        EXPECT_EQ(w->command(&e), 1);
        EXPECT_EQ(c.sw->load() != 0, before == 0) << c.cmd;
        EXPECT_EQ(w->menuChecked(c.cmd), before == 0) << c.cmd;
    }
    EXPECT_EQ(w->helpPage(), 84);
}

TEST_F(LogWindowTest, TenThousandMessagesFromTheRunThreadWhileRepainting)
{
    ZatLogDialog *w = window();
    zCommandEvt fresh(413);
    w->command(&fresh);
    const int n = 10000;
    std::atomic<bool> done{false};
    std::thread run([&] {
        for (int i = 0; i < n; ++i)
            addToLogWindow(kitFormat("ERROR: segment %d\n", i).c_str(), 0);
        done = true;
    });
    int draws = 0;
    while (!done) {
        w->pane()->invalidate();
        w->pane()->kitRender();
        kitProcessEvents();
        ++draws;
    }
    run.join();
    kitProcessEvents();
    w->pane()->invalidate();
    w->pane()->kitRender();
    EXPECT_GT(draws, 0);
    ASSERT_EQ(w->pane()->lineCount(), n);
    for (int i : {0, 1, 4999, n - 1})
        EXPECT_EQ(w->pane()->line(i), kitFormat("ERROR: segment %d", i));
    std::string file = read_text_file(ZatLogDialog::logFileName_);
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), n);
    // The bars follow the text once the posted updates have run.
    EXPECT_EQ(w->pane()->vertPos(), w->pane()->vertMax());
    // At the end of the text the newest line is in sight whole.
    EXPECT_LE((n - w->pane()->vertPos()) * w->pane()->lineHeight(), w->pane()->getClientRect().height());
    std::string png = std::string(QUELP_BINARY_DIR) + "/log-window.png";
    EXPECT_TRUE(kitGrab(w, png.c_str()));
}

// The window widens for its messages as far as the screen allows; what is
// still wider scrolls sideways.
TEST_F(LogWindowTest, ErrorLinesAreShownWholeInsideTheScreen)
{
    const zRect screen(0, 0, 800, 600);
    kitSetAvailableScreen(screen);
    ZatLogDialog *w = window();
    w->pane()->kitRender();
    kitProcessEvents();
    // What a refused line of a data file logs.
    const std::string error = "ERROR: spill_mort_mean value 1.5 outside 0 to 1: not taken";
    const struct Case {
        const char *what;
        std::string text;
        bool fromRunThread;
        bool whole; // else as wide as the screen, scrolling sideways
    } cases[] = {
        {"an error line", error + "\n", false, true},
        {"a longer one from the run thread", "ERROR: game 3 of alt. base: " + error.substr(7) + " (3)\n", true,
         true},
        {"wider than any screen", std::string(200, 'x') + "\n", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.fromRunThread)
            std::thread([&c]() { addToLogWindow(c.text.c_str(), 0); }).join();
        else
            addToLogWindow(c.text.c_str(), 0);
        kitProcessEvents();
        w->pane()->invalidate();
        w->pane()->kitRender();
        kitProcessEvents();
        const zRect frame = kitFrameRect(w);
        EXPECT_GE(frame.left, screen.left);
        EXPECT_LE(frame.right, screen.right);
        if (c.whole) {
            EXPECT_EQ(w->pane()->horzMax(), 0) << "widest " << w->pane()->widestLine() << " frame " << frame.width();
            const int len = int(c.text.size()) - 1;
            EXPECT_GE(w->pane()->getClientRect().width(), len * w->pane()->charWidth());
        } else {
            EXPECT_EQ(frame.width(), screen.width());
            EXPECT_GT(w->pane()->horzMax(), 0);
        }
        if (c.whole && !c.fromRunThread) {
            EXPECT_TRUE(kitGrab(w, shotPath("log-window-error-lines").c_str()));
        }
    }
    kitSetAvailableScreen(zRect());
}

// The log file holds the session's messages: one that cannot be removed
// at the end is said, with its name and the reason.
TEST_F(LogWindowTest, ALogFileThatCannotBeRemovedIsSaid)
{
    window();
    ASSERT_NE(ZatLogDialog::logFile_, nullptr);
    const std::string name = ZatLogDialog::logFileName_;
    ASSERT_EQ(unlink(name.c_str()), 0);
    ASSERT_EQ(mkdir(name.c_str(), 0700), 0); // unlink refuses a directory
    std::vector<std::string> said;
    kitSetModalHook([&](const kitModalRequest &r) {
        said.push_back(r.title + ": " + r.text);
        kitModalAnswer a;
        a.result = IDOK;
        return a;
    });
    ZatLogDialog::deleteLogFile();
    EXPECT_EQ(said, std::vector<std::string>{"Log File Error: Unable to remove the log file " + name +
                                             ": Is a directory."});
    EXPECT_EQ(rmdir(name.c_str()), 0);
    // Removed as usual, nothing is said.
    said.clear();
    delete ZatLogDialog::instance(nullptr, 0);
    window();
    const std::string next = ZatLogDialog::logFileName_;
    ZatLogDialog::deleteLogFile();
    EXPECT_TRUE(said.empty());
    EXPECT_NE(access(next.c_str(), F_OK), 0);
}

TEST_F(LogWindowTest, WithoutALogFileMessagesStillShow)
{
    ZatLogDialog::deleteLogFile();
    std::string keepDir = tempDir;
    setenv("TMPDIR", "/nonexistent-quelp1-dir", 1);
    ZatLogDialog *w = window();
    setenv("TMPDIR", keepDir.c_str(), 1);
    ASSERT_EQ(ZatLogDialog::logFile_, nullptr);
    w->addMessage("ERROR: shown anyway\n", 0);
    EXPECT_EQ(w->pane()->lineCount(), 1);
    // Save As still writes what the window shows.
    const std::string out = tempDir + "/without-log-file.txt";
    std::vector<std::string> said;
    kitSetModalHook([&](const kitModalRequest &r) {
        said.push_back(r.title + ": " + r.text);
        kitModalAnswer a;
        a.result = IDOK;
        a.fileName = out;
        return a;
    });
    zCommandEvt save(412);
    w->command(&save);
    EXPECT_EQ(said, std::vector<std::string>{"Save log as...: "});
    EXPECT_EQ(read_text_file(out), "ERROR: shown anyway\n");
    unlink(out.c_str());
    // Back to a working file for the tests that follow.
    delete w;
    window();
    EXPECT_NE(ZatLogDialog::logFile_, nullptr);
}

} // namespace
