// Capture of the desktop program's standard error: what lies at the name
// decides whether it is captured (a new file or the user's own regular
// file) or left alone with a warning (a link, a FIFO, a directory, a file
// with other names), nothing outside the file is ever written, and at the
// end only a file this run made, still at its name, is removed.
#include "modes/stderr_capture.h"

#include "modes/batch_guard.h"
#include "support/ending_signals.h"
#include "support/golden.h"
#include "support/log_capture.h"
#include "support/scratch_cwd.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char name[] = "quelp1.stderr";

void spit(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Device and inode of what standard error writes to.
std::pair<dev_t, ino_t> stderr_identity()
{
    struct stat st {};
    fstat(STDERR_FILENO, &st);
    return {st.st_dev, st.st_ino};
}

class StderrCapture : public ::testing::Test {
protected:
    fs::path dir, old_cwd;
    void SetUp() override { ASSERT_TRUE(enter_scratch_dir("quelp_stderr_capture", dir, old_cwd)); }
    void TearDown() override
    {
        end_stderr_capture();
        leave_scratch_dir(dir, old_cwd);
    }
};

} // namespace

TEST_F(StderrCapture, WhatLiesAtTheNameDecides)
{
    enum setup { NOTHING, OWN_FILE, LINK_TO_FILE, DANGLING_LINK, FIFO, DIRECTORY, HARD_LINK };
    struct Case {
        const char *what;
        setup at_name;
        bool captured;
        const char *reason;     // in the warning when not captured
        bool kept_at_end;       // something still at the name after the end
    } cases[] = {
        {"nothing there", NOTHING, true, nullptr, false},
        {"the user's own file", OWN_FILE, true, nullptr, true},
        {"a link to a file", LINK_TO_FILE, false, "it is a symbolic link", true},
        {"a link to nothing", DANGLING_LINK, false, "it is a symbolic link", true},
        {"a FIFO", FIFO, false, "it is not a regular file", true},
        {"a directory", DIRECTORY, false, "it is not a regular file", true},
        {"a file with another name", HARD_LINK, false, "the file has other names", true},
    };
    const auto before = stderr_identity();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(name);
        fs::remove_all("target.txt");
        spit("target.txt", "the user's text\n");
        switch (c.at_name) {
        case NOTHING: break;
        case OWN_FILE: spit(name, "an earlier session\n"); break;
        case LINK_TO_FILE: fs::create_symlink("target.txt", name); break;
        case DANGLING_LINK: fs::remove("target.txt"); fs::create_symlink("target.txt", name); break;
        case FIFO: ASSERT_EQ(mkfifo(name, 0600), 0); break;
        case DIRECTORY: fs::create_directory(name); break;
        case HARD_LINK: fs::create_hard_link("target.txt", name); break;
        }
        LogCapture log;
        // A FIFO once held the start-up until a writer came; the alarm
        // ends a hang with a failure instead.
        alarm(60);
        EXPECT_EQ(capture_stderr(name), c.captured);
        alarm(0);
        EXPECT_EQ(stderr_captured(), c.captured);
        if (c.captured) {
            EXPECT_EQ(log.text(), "");
            std::fputs("this run\n", stderr);
            char text[64] = {};
            EXPECT_EQ(read_captured_stderr(text, sizeof text - 1), 9u);
            EXPECT_STREQ(text, "this run\n");
            EXPECT_EQ(read_text_file(name), "this run\n");
        } else {
            EXPECT_EQ(log.text(), std::string("Warning: standard error not captured in quelp1.stderr: ") +
                                      c.reason + "\n");
            EXPECT_EQ(stderr_identity(), before);
            // What is written still reaches the box, from memory.
            std::fputs("this run\n", stderr);
            char text[64] = {};
            EXPECT_EQ(read_captured_stderr(text, sizeof text - 1), 9u);
            EXPECT_STREQ(text, "this run\n");
        }
        end_stderr_capture();
        EXPECT_EQ(stderr_identity(), before);
        EXPECT_FALSE(stderr_captured());
        EXPECT_EQ(fs::exists(fs::symlink_status(name)), c.kept_at_end);
        // Nothing was written through a link or another name.
        if (c.at_name == DANGLING_LINK) {
            EXPECT_FALSE(fs::exists(fs::symlink_status("target.txt")));
        } else {
            EXPECT_EQ(read_text_file("target.txt"), "the user's text\n");
        }
        if (c.at_name == OWN_FILE) {
            EXPECT_EQ(read_text_file(name), "this run\n");
        }
    }
}

TEST_F(StderrCapture, TheEndRemovesOnlyTheFileThisRunMade)
{
    // Replaced meanwhile by another file: that file stays.
    ASSERT_TRUE(capture_stderr(name));
    ASSERT_EQ(rename(name, "moved.txt"), 0);
    spit(name, "someone else's\n");
    end_stderr_capture();
    EXPECT_EQ(read_text_file(name), "someone else's\n");
    fs::remove(name);

    // The program changed its working directory meanwhile: the file made
    // in the first one is still found and removed, nothing in the other.
    ASSERT_TRUE(capture_stderr(name));
    fs::create_directory("elsewhere");
    spit("elsewhere/quelp1.stderr", "not ours\n");
    ASSERT_EQ(chdir("elsewhere"), 0);
    end_stderr_capture();
    EXPECT_EQ(read_text_file(name), "not ours\n");
    ASSERT_EQ(chdir(dir.c_str()), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(name)));

    // A second capture ends the first: its file goes, the new one is made.
    ASSERT_TRUE(capture_stderr(name));
    ASSERT_TRUE(capture_stderr("second.stderr"));
    EXPECT_FALSE(fs::exists(name));
    EXPECT_TRUE(fs::exists("second.stderr"));
    end_stderr_capture();
    EXPECT_FALSE(fs::exists("second.stderr"));

    // Started with standard error closed: the file takes its number, what
    // is written reaches the file, and the end still removes it.
    const int kept = dup(STDERR_FILENO);
    ASSERT_GE(kept, 0);
    close(STDERR_FILENO);
    const bool captured = capture_stderr(name);
    std::fputs("while closed\n", stderr);
    std::fflush(stderr);
    const std::string written = read_text_file(name);
    end_stderr_capture();
    const bool left = fs::exists(fs::symlink_status(name));
    dup2(kept, STDERR_FILENO);
    close(kept);
    EXPECT_TRUE(captured);
    EXPECT_EQ(written, "while closed\n");
    EXPECT_FALSE(left);
}

using StderrCaptureDeathTest = StderrCapture;

// A file that can hold nothing (a file-size limit of 0, its signal ignored
// as the desktop program ignores it; a full disk fails the same writes):
// what is written is read back all the same, from memory, and reaches the
// standard error the capture replaced, a terminal (here a pipe, which the
// limit does not bind) that the child passes on once files may grow.
TEST_F(StderrCaptureDeathTest, TextTheFileCannotHoldIsKeptAndReachesTheTerminal)
{
    EXPECT_EXIT(
        {
            std::signal(SIGXFSZ, SIG_IGN);
            const int real = dup(STDERR_FILENO);
            int terminal[2];
            if (real < 0 || pipe(terminal) != 0 || dup2(terminal[1], STDERR_FILENO) < 0 || !capture_stderr(name))
                _exit(91);
            close(terminal[1]);
            rlimit before{};
            getrlimit(RLIMIT_FSIZE, &before);
            rlimit none = before;
            none.rlim_cur = 0;
            setrlimit(RLIMIT_FSIZE, &none);
            std::fputs("unrecognized keyword \"garbage\"\n", stderr);
            std::fprintf(stderr, "file %s line %d\n", "tarnvale.desc", 306);
            char text[128] = {};
            const size_t n = read_captured_stderr(text, sizeof text - 1);
            struct stat st {};
            stat(name, &st);
            end_stderr_capture();
            setrlimit(RLIMIT_FSIZE, &before);
            dup2(real, STDERR_FILENO); // the pipe's last writer gone: it ends
            char shown[256] = {};
            const ssize_t got = read(terminal[0], shown, sizeof shown - 1);
            std::fprintf(stderr, "terminal %zd: %s; read %zu: %s; file of %lld bytes\n", got, shown, n, text,
                         static_cast<long long>(st.st_size));
            _exit(0);
        },
        ::testing::ExitedWithCode(0),
        "terminal 59: unrecognized keyword \"garbage\"\nfile tarnvale\\.desc line 306\n; "
        "read 59: unrecognized keyword \"garbage\"\nfile tarnvale\\.desc line 306\n; file of 0 bytes\n");
}

// The desktop program ended by a signal while its standard error is
// captured: the signal's words reach the terminal it was started from
// (here the death test's pipe) as well as the file, and it ends with the
// signal's status.
TEST_F(StderrCaptureDeathTest, AnEndingSignalIsSaidOnTheTerminalAndInTheFile)
{
    for (const EndingSignal &c : ending_signals) {
        SCOPED_TRACE(c.said);
        EXPECT_EXIT(
            {
                install_desktop_guards();
                if (!capture_stderr(name))
                    _exit(91);
                raise(c.signal_number);
                _exit(92);
            },
            ::testing::ExitedWithCode(c.status), std::string("^") + c.said + "\n$");
        EXPECT_EQ(read_text_file(name), std::string(c.said) + "\n");
    }
}
