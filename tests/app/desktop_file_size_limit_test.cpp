// The desktop program under a file-size limit: with its guards installed,
// a write that would pass the limit is the failure of that file, said by
// its writer, and the session goes on. Each case runs in a child process
// that lowers the limit itself (the signal of the limit left as the guards
// set it) and reports what it saw on standard error.
#include "app/q1main.h"
#include "dialogs/log_window.h"
#include "dialogs/log_window_hooks.h"
#include "dialogs/message_box_shot.h"
#include "dialogs/shots.h"
#include "files/safe_output.h"
#include "kit/app.h"
#include "kit/modal.h"
#include "modes/batch_guard.h"
#include "modes/stderr_capture.h"
#include "support/golden.h"
#include "support/program_runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> everythingIn(const std::string &dir)
{
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    return names;
}


// In the child: the Message Log's file, an output replaced whole (as the
// summary of a run and every Save As are) and the captured standard error
// each pass the limit. Says on the real standard error what the writers
// told, then ends with status 0 (the session went on).
[[noreturn]] void writePastTheLimit(const std::string &work, const std::string &tmp)
{
    if (chdir(work.c_str()) != 0)
        _exit(90);
    setenv("TMPDIR", tmp.c_str(), 1);
    install_desktop_guards();
    kitInit();
    std::vector<std::string> said;
    kitSetModalHook([&said](const kitModalRequest &r) {
        said.push_back(r.title + ": " + r.text);
        kitModalAnswer a;
        a.result = IDOK;
        return a;
    });
    const int realStderr = dup(STDERR_FILENO);
    if (realStderr < 0 || !capture_stderr("quelp1.stderr"))
        _exit(91);
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit low = before;
    low.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &low);

    // A data file with 150 bad lines, read at start-up.
    ZatLogDialog *w = ZatLogDialog::instance(nullptr, 1);
    for (int line = 1; line <= 150; ++line)
        w->addMessage(kitFormat("ERROR: season.dat line %d: not a number: ignored\n", line).c_str(), 0);
    kitProcessEvents();
    const bool summaryWritten = write_file_safely("summary.dat", std::string(8000, 's') + "\n");
    std::string shown;
    for (int i = 0; i < w->pane()->lineCount(); ++i)
        if (w->pane()->line(i).find("summary.dat") != std::string::npos)
            shown = w->pane()->line(i);
    std::fputs((std::string(8000, 'e') + "\n").c_str(), stderr);
    std::fflush(stderr);
    end_stderr_capture();
    setrlimit(RLIMIT_FSIZE, &before);
    w->pane()->kitRender();
    kitGrab(w, shotPath("log-window-file-too-large").c_str());
    ZatLogDialog::deleteLogFile();

    std::string report = "summary written " + std::to_string(summaryWritten) + "; ";
    for (const std::string &s : said)
        report += "said: " + s + "; ";
    report += "shown: " + shown + "\n";
    if (write(realStderr, report.data(), report.size()) < 0)
        _exit(92);
    _exit(0);
}

} // namespace

TEST(DesktopFileSizeLimitDeathTest, AFileTooLargeIsThatFilesFailureAndTheSessionGoesOn)
{
    ScratchDir work, tmp;
    EXPECT_EXIT(writePastTheLimit(work.path(), tmp.path()), ::testing::ExitedWithCode(0),
                "summary written 0; "
                "said: Log File Error: Unable to write the log file .*/quelp1[A-Za-z0-9]{6}\\.logfile: File too large\\.; "
                "shown: ERROR: unable to write \\{summary\\.dat\\}: File too large\n");
    // Nothing is left: no part of the summary, no standard error file, no
    // log file.
    EXPECT_EQ(everythingIn(work.path()), std::vector<std::string>{});
    for (const std::string &name : everythingIn(tmp.path()))
        EXPECT_EQ(name.find(".logfile"), std::string::npos) << name;
}

namespace {

// In the child: the desktop program started where no file may grow (a
// file-size limit of 0, its signal ignored as the desktop guards ignore
// it) on a river description with an error, so quelp1.stderr is made but
// can hold nothing. The start-up errors box is shown by the window system
// and grabbed; once files may grow again the child says on the real
// standard error what the box said.
[[noreturn]] void startUpWhereNoFileMayGrow(const std::string &work, const std::string &tmp)
{
    if (chdir(work.c_str()) != 0)
        _exit(90);
    setenv("TMPDIR", tmp.c_str(), 1);
    std::ofstream("tarnvale.desc") << read_text_file(std::string(QUELP_SOURCE_DIR) + "/data/tarnvale.desc")
                                   << "garbage\n";
    install_desktop_guards();
    kitInit();
    registerLogWindow();
    q1SetProgramName("quelp1");
    auto box = shootNextMessageBox("startup-errors-where-no-file-may-grow");
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit none = before;
    none.rlim_cur = 0;
    setrlimit(RLIMIT_FSIZE, &none);
    zApp::zAppEntry("");
    setrlimit(RLIMIT_FSIZE, &before);
    box->save();
    std::fprintf(stderr, "status %d; box saved %d: %s\n", q1ExitStatus(), int(box->taken), box->text.c_str());
    std::fflush(stderr);
    _exit(0);
}

} // namespace

// The errors of a start-up that the captured standard error's file could
// not hold still fill the start-up errors box.
TEST(DesktopFileSizeLimitDeathTest, StartUpErrorsTheFileCannotHoldStillFillTheBox)
{
    ScratchDir work, tmp;
    EXPECT_EXIT(startUpWhereNoFileMayGrow(work.path(), tmp.path()), ::testing::ExitedWithCode(0),
                "status 1; box saved 1: unrecognized keyword \"garbage\"\nfile tarnvale\\.desc line 306\n");
    // The start-up left nothing behind.
    EXPECT_EQ(everythingIn(work.path()), std::vector<std::string>{"tarnvale.desc"});
}
