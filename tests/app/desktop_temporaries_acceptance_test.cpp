// The desktop program's temporary files go with it when it is ended by an
// ending signal (every one of support/ending_signals.h; the desktop
// program ignores SIGXFSZ) or by a fatal message: the outputs
// being written, the inputs kept across a Monte Carlo run (a private
// directory in the temporary directory) and, on a signal, the log window's
// file (a fatal notice names that file, so it stays then). What it says on
// a signal is only what happened: a run stopped when one was going, no
// output replaced when outputs were being written.
#include "app/inputs_in_force.h"
#include "app/q1main.h"
#include "engine/log.h"
#include "engine/run_state.h"
#include "files/safe_output.h"
#include "modes/batch_guard.h"
#include "modes/startup.h"
#include "support/ending_signals.h"
#include "support/golden.h"
#include "support/program_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every file and directory below `dir`, by name relative to it.
std::vector<std::string> everythingIn(const std::string &dir)
{
    std::vector<std::string> found;
    for (const auto &e : fs::recursive_directory_iterator(dir))
        found.push_back(fs::relative(e.path(), dir).string());
    std::sort(found.begin(), found.end());
    return found;
}

bool anyNameHas(const std::string &dir, const std::string &part)
{
    for (const std::string &name : everythingIn(dir))
        if (name.find(part) != std::string::npos)
            return true;
    return false;
}

// The exit status of `pid`, 200 + the signal when one ended it, -1 when it
// did not end within 30 s (it is then killed).
int waitFor(pid_t pid)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int raw = 0;
    while (waitpid(pid, &raw, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &raw, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 200 + (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
}

// Waits up to 30 s for a name with `part` below `dir`.
bool appears(const std::string &dir, const std::string &part)
{
    for (int i = 0; i < 6000; ++i) {
        if (anyNameHas(dir, part))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The state of a desktop program in a Monte Carlo run, in a child process:
// the inputs in force saved in `tmp`, an alternative's output being written in
// `work` and a noted log file; then it waits for its end. Never returns.
[[noreturn]] void childMidRun(const std::string &work, const std::string &tmp, int ready)
{
    setenv("TMPDIR", tmp.c_str(), 1);
    static utInputsInForce inputs;
    static safe_output out;
    if (!inputs.save() || !out.open(work + "/alt.out"))
        _exit(90);
    std::fputs("statistics of the first games\n", out.stream());
    std::fflush(out.stream());
    const std::string logFile = tmp + "/quelp1abcdef.logfile";
    std::fclose(std::fopen(logFile.c_str(), "w"));
    note_temporary(logFile, TEMPORARY_FILE_KEPT_AFTER_FATAL);
    if (write(ready, "r", 1) != 1)
        _exit(91);
    for (;;)
        pause();
}

// Starts the program itself under the offscreen platform in `work`, its
// temporary directory `tmp`, its standard output and error in files of
// `capture`; the signals `ignored` ignored, the others at their default.
pid_t startDesktop(const ScratchDir &work, const ScratchDir &tmp, const ScratchDir &capture,
                   const std::vector<int> &ignored = {})
{
    work.copy_data("tarnvale.desc");
    work.copy_data("base.dat");
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(work.path().c_str()) != 0)
            _exit(120);
        setenv("TMPDIR", tmp.path().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // The window system's own runtime directory is kept apart.
        setenv("XDG_RUNTIME_DIR", capture.path().c_str(), 1);
        if (!freopen(capture.file("stdout").c_str(), "w", stdout) ||
            !freopen(capture.file("stderr").c_str(), "w", stderr))
            _exit(121);
        set_ending_signals_to_default();
        for (int number : ignored)
            signal(number, SIG_IGN);
        execl(QUELP_PROGRAM, QUELP_PROGRAM, static_cast<char *>(nullptr));
        _exit(127);
    }
    return pid;
}

// The signals `pid` ignores, from its status in /proc (bit n - 1 for
// signal n).
unsigned long long ignoredBy(pid_t pid)
{
    const std::string status = read_text_file("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find("SigIgn:");
    return at == std::string::npos ? 0 : std::stoull(status.substr(at + 7), nullptr, 16);
}

} // namespace

// The program itself under the offscreen platform: the guards are in
// place from its start (its log window's file is then there). No run is
// going, so none is said to be stopped.
TEST(DesktopTemporaries, TheProgramEndedBySignalsRemovesItsTemporaryFiles)
{
    for (const EndingSignal &c : ending_signals) {
        SCOPED_TRACE(c.said);
        ScratchDir work, tmp, capture;
        const pid_t pid = startDesktop(work, tmp, capture);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(appears(tmp.path(), ".logfile"));
        kill(pid, c.signal_number);
        EXPECT_EQ(waitFor(pid), c.status);
        // Standard error, part of it captured in the working directory.
        const std::string said =
            read_text_file(capture.file("stderr")) + read_text_file(work.file(quelp_stderr_name));
        EXPECT_NE(said.find(std::string(c.said) + "\n"), std::string::npos) << said;
        EXPECT_EQ(said.find("run stopped"), std::string::npos) << said;
        EXPECT_EQ(said.find("no output replaced"), std::string::npos) << said;
        EXPECT_EQ(everythingIn(tmp.path()), std::vector<std::string>{});
        EXPECT_FALSE(anyNameHas(work.path(), ".tmp"));
    }
}

// Signals the program is started with ignored (`nohup`, a shell's
// `trap ''`, a script's background job) stay ignored: sent, they leave it
// going, and SIGTERM after them ends it as ever.
TEST(DesktopTemporaries, SignalsTheProgramIsStartedIgnoringStayIgnored)
{
    const struct {
        const char *what;
        std::vector<int> ignored;
    } cases[] = {
        {"nohup", {SIGHUP}},
        {"a script's background job", {SIGINT, SIGQUIT}},
        {"trap '' USR1 PROF", {SIGUSR1, SIGPROF}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir work, tmp, capture;
        const pid_t pid = startDesktop(work, tmp, capture, c.ignored);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(appears(tmp.path(), ".logfile")); // its guards are in place
        for (int number : c.ignored) {
            EXPECT_NE(ignoredBy(pid) & (1ULL << (number - 1)), 0u) << number;
            kill(pid, number);
        }
        kill(pid, SIGTERM);
        EXPECT_EQ(waitFor(pid), 143);
        const std::string said =
            read_text_file(capture.file("stderr")) + read_text_file(work.file(quelp_stderr_name));
        EXPECT_NE(said.find("quelp1: terminated\n"), std::string::npos) << said;
        EXPECT_EQ(everythingIn(tmp.path()), std::vector<std::string>{});
    }
}

// With an output being written, the kept inputs, the output and the log
// file are all removed by each ending signal, which says that no output was
// replaced, and that the run stopped only when one was going (an output is
// also written with no run going: a Save As).
TEST(DesktopTemporaries, AnEndingSignalMidRunRemovesEveryTemporaryFile)
{
    const struct {
        const char *what;
        int running;
        const char *then; // said after the signal's words
    } states[] = {
        {"a run going", 1, "; run stopped, no output replaced by unfinished files\n"},
        {"no run going", 0, "; no output replaced by unfinished files\n"},
    };
    for (const auto &state : states)
        for (const EndingSignal &c : ending_signals) {
            SCOPED_TRACE(std::string(state.what) + ", " + c.said);
            ScratchDir work, tmp, capture;
            int ready[2];
            ASSERT_EQ(pipe(ready), 0);
            const pid_t pid = fork();
            if (pid == 0) {
                if (!freopen(capture.file("stderr").c_str(), "w", stderr))
                    _exit(121);
                run_mode.running = state.running;
                install_desktop_guards();
                childMidRun(work.path(), tmp.path(), ready[1]);
            }
            ASSERT_GT(pid, 0);
            char byte = 0;
            ASSERT_EQ(read(ready[0], &byte, 1), 1);
            close(ready[0]);
            close(ready[1]);
            ASSERT_TRUE(anyNameHas(tmp.path(), "quelp1-inputs-"));
            ASSERT_TRUE(anyNameHas(work.path(), "alt.out.tmp"));
            kill(pid, c.signal_number);
            EXPECT_EQ(waitFor(pid), c.status);
            EXPECT_EQ(read_text_file(capture.file("stderr")), std::string(c.said) + state.then);
            EXPECT_EQ(everythingIn(tmp.path()), std::vector<std::string>{});
            EXPECT_EQ(everythingIn(work.path()), std::vector<std::string>{});
        }
}

// A fatal message mid-run ends the program with status 1 and removes the
// kept inputs and the output being written; the log file stays for the
// user, as the fatal notice names it.
TEST(DesktopTemporaries, AFatalMessageMidRunRemovesTheTemporaryFiles)
{
    ScratchDir work, tmp;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        q1InstallNotifyHandlers();
        std::thread([&]() { childMidRun(work.path(), tmp.path(), ready[1]); }).detach();
        char byte = 0;
        if (read(ready[0], &byte, 1) != 1)
            _exit(92);
        log_msg(L_FATAL, "a fatal message in the run\n");
        _exit(93);
    }
    ASSERT_GT(pid, 0);
    close(ready[1]);
    EXPECT_EQ(waitFor(pid), 1);
    close(ready[0]);
    EXPECT_EQ(everythingIn(tmp.path()), std::vector<std::string>{"quelp1abcdef.logfile"});
    EXPECT_EQ(everythingIn(work.path()), std::vector<std::string>{});
}
