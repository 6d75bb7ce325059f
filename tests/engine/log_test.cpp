#include "engine/log.h"

#include "engine/notify.h"
#include "support/failing_file_calls.h"
#include "support/golden.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Msg {
    int level;
    std::string text;
};

std::vector<Msg> window_messages;
void window_hook(const char *text, int level)
{
    window_messages.push_back({level, text});
}

// Every case runs with its own temporary directory as TMPDIR, the switches
// at their start values and a hook in place of the log window.
class MessageLog : public ::testing::Test {
protected:
    std::string dir;
    std::string old_tmpdir;
    bool had_tmpdir = false;
    notify_handlers old_handlers;

    void SetUp() override
    {
        char tmpl[] = "/tmp/quelp_log_testXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        if (const char *t = getenv("TMPDIR")) {
            had_tmpdir = true;
            old_tmpdir = t;
        }
        setenv("TMPDIR", dir.c_str(), 1);
        set_switches(1, 0, 0, 0);
        window_messages.clear();
        notify_handlers h;
        h.log_window = window_hook;
        old_handlers = set_notify_handlers(h);
    }
    void TearDown() override
    {
        delete_log_file();
        set_notify_handlers(old_handlers);
        set_switches(1, 0, 0, 0);
        for (const std::string &f : files())
            unlink((dir + "/" + f).c_str());
        rmdir(dir.c_str());
        if (had_tmpdir)
            setenv("TMPDIR", old_tmpdir.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    static void set_switches(int w, int m, int r, int d)
    {
        log_warning = w;
        log_message = m;
        log_raw = r;
        log_debug = d;
    }
    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        if (DIR *d = opendir(dir.c_str())) {
            while (dirent *e = readdir(d))
                if (e->d_name[0] != '.')
                    names.push_back(e->d_name);
            closedir(d);
        }
        return names;
    }
};

} // namespace

TEST_F(MessageLog, BatchRecordingFoldsRepeatsAndFilters)
{
    struct Case {
        const char *name;
        int warning, message, raw;
        std::vector<Msg> sent;
        std::string written; // file and standard output alike
    } cases[] = {
        {"an error three times is written once, then counted with a plural",
         1, 0, 0,
         {{0, "disk full\n"}, {0, "disk full\n"}, {0, "disk full\n"}, {1, "low flow\n"}},
         "ERROR: disk full\nERROR: Last message repeated 2 times.\nWarning: low flow\n"},
        {"a warning twice is counted once, no plural, with the warning prefix",
         1, 0, 0,
         {{1, "w\n"}, {1, "w\n"}, {0, "e\n"}},
         "Warning: w\nWarning: Last message repeated 1 time.\nERROR: e\n"},
        {"messages are never folded and reset the count",
         1, 1, 0,
         {{0, "e\n"}, {0, "e\n"}, {2, "m\n"}, {2, "m\n"}, {0, "e\n"}},
         "ERROR: e\nERROR: Last message repeated 1 time.\n  m\n  m\nERROR: e\n"},
        {"a switched-off level leaves no state behind",
         1, 0, 0,
         {{0, "a\n"}, {3, "raw\n"}, {2, "msg\n"}, {4, "dbg\n"}, {0, "a\n"}, {0, "b\n"}},
         "ERROR: a\nERROR: Last message repeated 1 time.\nERROR: b\n"},
        {"warnings switched off", 0, 0, 0,
         {{1, "w\n"}, {1, "w\n"}, {0, "e\n"}},
         "ERROR: e\n"},
        {"raw data switched on", 1, 0, 1,
         {{3, "1.0 2.0\n"}, {3, "1.0 2.0\n"}},
         "  1.0 2.0\n  1.0 2.0\n"},
        {"plain text has no prefix and is not folded", 1, 0, 0,
         {{6, "x\n"}, {6, "x\n"}},
         "x\nx\n"},
        {"the same text at another level is a new message", 1, 0, 0,
         {{0, "x\n"}, {1, "x\n"}, {1, "x\n"}},
         "ERROR: x\nWarning: x\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        set_switches(c.warning, c.message, c.raw, 0);
        const char *name = create_log_file();
        ASSERT_NE(name, nullptr);
        std::string path = name;
        testing::internal::CaptureStdout();
        for (const Msg &m : c.sent)
            log_msg(m.level, "%s", m.text.c_str());
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(read_text_file(path), c.written);
        EXPECT_EQ(out, c.written);
        // The window gets every message, whatever the batch log did.
        EXPECT_EQ(window_messages.size(), c.sent.size());
        window_messages.clear();
        delete_log_file();
    }
}

TEST_F(MessageLog, PendingRepeatCountIsWrittenAtClose)
{
    ASSERT_NE(create_log_file(), nullptr);
    testing::internal::CaptureStdout();
    log_msg(L_WARNING, "gap in flow archive\n");
    log_msg(L_WARNING, "gap in flow archive\n");
    log_msg(L_WARNING, "gap in flow archive\n");
    delete_log_file();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Warning: gap in flow archive\nWarning: Last message repeated 2 times.\n");
}

TEST_F(MessageLog, LogFileIsPrivateUniqueAndRemoved)
{
    const char *name = create_log_file();
    ASSERT_NE(name, nullptr);
    std::string path = name;
    std::string base = path.substr(path.rfind('/') + 1);
    EXPECT_EQ(path.substr(0, dir.size() + 1), dir + "/");
    EXPECT_EQ(base.size(), std::string("quelp1XXXXXX.logfile").size());
    EXPECT_EQ(base.substr(0, 6), "quelp1");
    EXPECT_EQ(base.substr(12), ".logfile");
    EXPECT_NE(base.substr(6, 6), "XXXXXX");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    delete_log_file();
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    EXPECT_TRUE(files().empty());
}

// A log file that cannot be removed is said with its reason; one that is
// gone already is not.
TEST_F(MessageLog, ALogFileLeftBehindIsSaid)
{
    const struct {
        int err;
        bool said;
    } cases[] = {{EIO, true}, {EACCES, true}, {ENOENT, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.err);
        const char *name = create_log_file();
        ASSERT_NE(name, nullptr);
        const std::string path = name;
        testing::internal::CaptureStdout();
        {
            FailingFileCall failing("unlink", path, c.err);
            delete_log_file();
        }
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, c.said ? "Warning: the run's log file {" + path + "} could not be removed: " +
                                    std::strerror(c.err) + "\n"
                              : std::string());
        unlink(path.c_str());
    }
}

TEST_F(MessageLog, WithoutALogFileBatchMessagesStillReachStandardOutput)
{
    setenv("TMPDIR", (dir + "/missing").c_str(), 1);
    EXPECT_EQ(create_log_file(), nullptr);
    testing::internal::CaptureStdout();
    log_msg(L_ERROR, "cannot open %s\n", "base.dat");
    log_msg(L_ERROR, "cannot open %s\n", "base.dat");
    log_msg(L_MESSAGE, "not recorded\n");
    delete_log_file();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERROR: cannot open base.dat\nERROR: Last message repeated 1 time.\n");
}

TEST_F(MessageLog, InteractiveModeOnlyFeedsTheWindow)
{
    testing::internal::CaptureStdout();
    log_msg(L_ERROR, "bad value %d\n", 7);
    log_msg(L_ERROR, "bad value %d\n", 7);
    log_msg(L_DEBUG, "step %.1f\n", 0.5);
    log_msg(9, "odd level\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(window_messages.size(), 4u);
    EXPECT_EQ(window_messages[0].text, "ERROR: bad value 7\n");
    EXPECT_EQ(window_messages[1].text, "ERROR: bad value 7\n");
    EXPECT_EQ(window_messages[2].level, L_DEBUG);
    EXPECT_EQ(window_messages[2].text, "  step 0.5\n");
    EXPECT_EQ(window_messages[3].level, 9);
    EXPECT_EQ(window_messages[3].text, "odd level\n");
}

TEST_F(MessageLog, LongMessagesAreWrittenWhole)
{
    // Around the stack line's size and well past it: every byte arrives,
    // the newline at the end included, in the window and in the batch log.
    const std::string long_name = "/data/" + std::string(300, 'n') + ".dat";
    struct Case {
        int level;
        std::string arg;
        std::string expected;
    } cases[] = {
        {L_ERROR, std::string(300, 'a'), "ERROR: " + std::string(300, 'a')},
        {L_PLAIN, std::string(511, 'b') + "\n", std::string(511, 'b') + "\n"},
        {L_WARNING, std::string(502, 'c') + "\n", "Warning: " + std::string(502, 'c') + "\n"},
        {L_WARNING, std::string(503, 'd') + "\n", "Warning: " + std::string(503, 'd') + "\n"},
        {L_ERROR, std::string(5000, 'e') + "\n", "ERROR: " + std::string(5000, 'e') + "\n"},
    };
    for (const Case &c : cases) {
        window_messages.clear();
        log_msg(c.level, "%s", c.arg.c_str());
        ASSERT_EQ(window_messages.size(), 1u);
        EXPECT_EQ(window_messages[0].text, c.expected);
    }
    // A long format with conversions, the reason after a long file name.
    window_messages.clear();
    const char *path = create_log_file();
    ASSERT_NE(path, nullptr);
    log_msg(L_ERROR, "unable to open %s: %s (line %d)\n", long_name.c_str(), "No such file", 42);
    const std::string expected = "ERROR: unable to open " + long_name + ": No such file (line 42)\n";
    ASSERT_EQ(window_messages.size(), 1u);
    EXPECT_EQ(window_messages[0].text, expected);
    std::ifstream in(path);
    std::stringstream recorded;
    recorded << in.rdbuf();
    EXPECT_EQ(recorded.str(), expected);
}

TEST_F(MessageLog, PerrorMessages)
{
    struct Case {
        int err;
        const char *name;
        const char *expected;
    } cases[] = {
        {0, nullptr, "ERROR: :\n"},
        {ENOENT, "output_quelp_data", "ERROR: output_quelp_data:No such file or directory\n"},
        {ENOSPC, "index_output:", "ERROR: index_output::No space left on device\n"},
        {-3, "x", "ERROR: x:\n"},
        {99999, "x", "ERROR: x:\n"},
    };
    for (const Case &c : cases) {
        window_messages.clear();
        errno = c.err;
        EXPECT_EQ(perror_msg(c.name), 0);
        ASSERT_EQ(window_messages.size(), 1u);
        EXPECT_EQ(window_messages[0].level, L_ERROR);
        EXPECT_EQ(window_messages[0].text, c.expected);
    }
}

TEST_F(MessageLog, TwoThreadsFoldIntoOneCount)
{
    ASSERT_NE(create_log_file(), nullptr);
    set_notify_handlers(notify_handlers{});
    testing::internal::CaptureStdout();
    auto work = [] {
        for (int i = 0; i < 2000; ++i)
            log_msg(L_ERROR, "segment %s failed\n", "Lower Dam");
    };
    std::thread run_thread(work);
    work();
    run_thread.join();
    delete_log_file();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERROR: segment Lower Dam failed\nERROR: Last message repeated 3999 times.\n");
}

using MessageLogDeathTest = MessageLog;

TEST_F(MessageLogDeathTest, FatalMessageEndsTheProgram)
{
    EXPECT_EXIT(log_msg(L_FATAL, "No memory for %s!\n", "output heap"),
                ::testing::ExitedWithCode(1), "FATAL: No memory for output heap!\n");
}

TEST_F(MessageLogDeathTest, FatalMessageInBatchStaysInTheLogFile)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            if (create_log_file() == nullptr)
                _exit(3);
            log_msg(L_FATAL, "Out of memory!\n");
        },
        ::testing::ExitedWithCode(1), "FATAL: Out of memory!\n");
    std::vector<std::string> left = files();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(read_text_file(dir + "/" + left[0]), "FATAL: Out of memory!\n");
}
