/*
 * Tests the message log. Text goes through log_msg or log_lines at a level and always reaches the
 * window hook; once create_log_file has been called, it is also written to standard output and the
 * log file, with level prefixes, repeat folding and per-level switches. The fixture points TMPDIR
 * at a fresh directory, sets the four switches to their start values and installs a recording
 * hook, and TearDown undoes all three. Cases also cover escaping of formed text, heading lines
 * from message_context, errno messages, folding across two threads, fatal exits and removal of the
 * log file.
 */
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
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// One window call as the hook received it, with its level and formed text.
struct Msg {
    int level;
    std::string text;
};

// Filled by window_hook; SetUp clears it, and cases clear it again between steps.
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
    // Kept from set_notify_handlers so TearDown can restore whatever handlers were in place
    // before.
    notify_handlers old_handlers;

    void SetUp() override
    {
        // mkdtemp fills in the six X's and creates the directory with owner-only access, so each
        // case starts from an empty directory of its own.
        char tmpl[] = "/tmp/quelp_log_testXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        if (const char *t = getenv("TMPDIR")) {
            had_tmpdir = true;
            old_tmpdir = t;
        }
        // create_log_file puts its file under TMPDIR, which is why the log file lands in dir.
        setenv("TMPDIR", dir.c_str(), 1);
        // Start values: warnings on; messages, raw data and debug off.
        set_switches(1, 0, 0, 0);
        window_messages.clear();
        notify_handlers h;
        h.log_window = window_hook;
        old_handlers = set_notify_handlers(h);
    }
    void TearDown() override
    {
        // Also runs after cases that have already deleted their file, so a second call has to be
        // harmless; it must come before the directory is emptied.
        delete_log_file();
        set_notify_handlers(old_handlers);
        set_switches(1, 0, 0, 0);
        // Removes any files that remain, such as the one left by the fatal batch case's child, so
        // rmdir meets an empty directory.
        for (const std::string &f : files())
            unlink((dir + "/" + f).c_str());
        rmdir(dir.c_str());
        if (had_tmpdir)
            setenv("TMPDIR", old_tmpdir.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    // These are global switches, so a value set here lasts into later cases until it is reset.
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
        // Skips every name that starts with a dot, which drops the . and .. entries.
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
    // Levels 0, 1, 2, 3, 4 and 6 carry the prefixes ERROR, Warning, two spaces, two spaces, none
    // shown, and none. In the first case the second and third "disk full" are held as a count of
    // 2, and the differing warning flushes that count as a plural line with the repeated message's
    // prefix before the warning itself is written.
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
    // Each case sets its switches and opens a new log file, and deletes that file when it ends, so
    // a count held over from one case cannot appear in the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        set_switches(c.warning, c.message, c.raw, 0);
        const char *name = create_log_file();
        ASSERT_NE(name, nullptr);
        std::string path = name;
        testing::internal::CaptureStdout();
        for (const Msg &m : c.sent)
            log_lines(m.level, m.text.c_str());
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
    // Nothing follows the third warning, so the pending count of 2 is written only because the
    // file is closed.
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
    // quelp1, six filled-in characters and .logfile make 20 characters; the next lines check each
    // part, and that the six were replaced.
    EXPECT_EQ(base.size(), std::string("quelp1XXXXXX.logfile").size());
    EXPECT_EQ(base.substr(0, 6), "quelp1");
    EXPECT_EQ(base.substr(12), ".logfile");
    EXPECT_NE(base.substr(6, 6), "XXXXXX");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Only owner read and write may be set, so the permission bits must equal 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    delete_log_file();
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    // Removing the file must leave dir empty, with no other file beside it.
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
            // Within this block unlink on this path fails with c.err, so delete_log_file meets the
            // failure; the real unlink below then clears the file for the next case.
            FailingFileCall failing("unlink", path, c.err);
            delete_log_file();
        }
        const std::string out = testing::internal::GetCapturedStdout();
        // ENOENT means the file is already gone and prints nothing; every other error prints a
        // warning with the path in braces and strerror's text.
        EXPECT_EQ(out, c.said ? "Warning: the run's log file {" + path + "} could not be removed: " +
                                    std::strerror(c.err) + "\n"
                              : std::string());
        unlink(path.c_str());
    }
}

TEST_F(MessageLog, WithoutALogFileBatchMessagesStillReachStandardOutput)
{
    // A TMPDIR that does not exist makes create_log_file return null, yet errors still reach
    // standard output with folding, and the message level stays off.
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
    // A level outside the known ones still reaches the window, with no prefix.
    log_msg(9, "odd level\n");
    // With no create_log_file call nothing is printed, and the window receives both repeats
    // unfolded.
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
    // With its prefix and newline the 502-byte warning makes 512 bytes and the 503-byte one 513,
    // as 511 plain bytes and a newline make 512, so cases fall on both sides of that length.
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
        // A line break belongs in the format.
        if (!c.arg.empty() && c.arg.back() == '\n')
            log_msg(c.level, "%s\n", c.arg.substr(0, c.arg.size() - 1).c_str());
        else
            log_msg(c.level, "%s", c.arg.c_str());
        // One call gives exactly one window message, so a long text is never split.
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
    // The file is still open here, so the text must already be written after the single call;
    // TearDown deletes it.
    std::ifstream in(path);
    std::stringstream recorded;
    recorded << in.rdbuf();
    EXPECT_EQ(recorded.str(), expected);
}

// A message is formed in the log, and every text it is formed with is
// shown through the escaper, whoever calls: a name's control bytes and
// bytes from 127 up never reach the terminal, nor the window, as they are.
// Numbers are formed as printf forms them.
TEST_F(MessageLog, EveryTextAMessageIsFormedWithIsShownEscaped)
{
    // Switched on for the last case, which is sent at the message level.
    log_message = 1;
    // Each of the 600 bytes is shown as four characters, 2400 in all.
    const std::string long_escapes(600, '\x1b');
    std::string long_said;
    for (int i = 0; i < 600; ++i)
        long_said += "\\x1b";
    // Widths pad the shown text: "a" and a \x01 byte show as five characters, padded with three
    // spaces to eight, and \x02 shows as four, padded with two to six. Precisions cut the argument
    // before escaping: %.2s takes two bytes and shows five characters.
    const struct Case {
        const char *what;
        std::function<void()> say;
        std::string shown;
    } cases[] = {
        {"an escape sequence in a name", [] { log_msg(L_ERROR, "unable to write {%s}\n", "e\x1b[31mX.dat"); },
         "ERROR: unable to write {e\\x1b[31mX.dat}\n"},
        {"a line break and a tab in a name",
         [] { log_msg(L_WARNING, "alternative %s failed\n", "a\nERROR: b\tc"); },
         "Warning: alternative a\\x0aERROR: b\\x09c failed\n"},
        {"bytes from 127 up", [] { log_msg(L_ERROR, "%s\n", "caf\xc3\xa9\x7f"); }, "ERROR: caf\\xc3\\xa9\\x7f\n"},
        {"a character", [] { log_msg(L_ERROR, "Unknown option %c\n", '\a'); }, "ERROR: Unknown option \\x07\n"},
        {"a width counts the bytes shown", [] { log_msg(L_ERROR, "[%-8s][%6s]\n", "a\x01", "\x02"); },
         "ERROR: [a\\x01   ][  \\x02]\n"},
        {"a precision counts the bytes taken", [] { log_msg(L_ERROR, "%.2s|%.*s|\n", "\x1b[31m", 1, "\x1b[31m"); },
         "ERROR: \\x1b[|\\x1b|\n"},
        {"a name shown escaped already stays as it is", [] { log_msg(L_ERROR, "{%s}\n", "e\\x1b[31m"); },
         "ERROR: {e\\x1b[31m}\n"},
        {"numbers as printf forms them",
         [] {
             // 300 under %hhd shows 44, since it wraps to 44 in a signed char; %*d with width 4
             // pads 9 to four characters.
             log_msg(L_WARNING, "%d %5.2f %lld %zu %x %03o %% %*d|%-*d|%.*f %ld %hhd %Lg\n", -3, 2.5, 1LL << 40,
                     size_t(7), 255u, 8u, 4, 9, 3, 1, 2, 3.14159, -5L, 300, 0.5L);
         },
         "Warning: -3  2.50 1099511627776 7 ff 010 %    9|1  |3.14 -5 44 0.5\n"},
        {"a name past the stack's line", [&long_escapes] { log_msg(L_ERROR, "{%s}\n", long_escapes.c_str()); },
         "ERROR: {" + long_said + "}\n"},
        {"the program's own lines keep their breaks and tabs",
         [] { log_lines(L_MESSAGE, "\tstats\x1b[31m\n\tlegend\n"); }, "  \tstats\\x1b[31m\n\tlegend\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        window_messages.clear();
        ASSERT_NE(create_log_file(), nullptr);
        testing::internal::CaptureStdout();
        // Runs between opening and closing the log file, so standard output also holds anything
        // written when the file is closed.
        c.say();
        delete_log_file();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.shown);
        ASSERT_EQ(window_messages.size(), 1u);
        EXPECT_EQ(window_messages[0].text, c.shown);
    }
    // Said outside the log (standard error, a box), formed the same way.
    EXPECT_EQ(formed_message("file %s line %d\n", "r\x1b[31m.desc", 3), "file r\\x1b[31m.desc line 3\n");
    // Past the stack line as well, the returned string keeps every escaped byte.
    EXPECT_EQ(formed_message("{%s}", long_escapes.c_str()), "{" + long_said + "}");
}

// In a Monte Carlo run, the first error or warning of each alternative,
// year and game comes after a line naming them; a repeat is folded only
// within one of them. The window gets the line in one text with the
// message it heads.
TEST_F(MessageLog, ErrorsAndWarningsComeAfterALineNamingTheirAlternativeYearAndGame)
{
    struct Step {
        const char *alternative; // null: about none
        // A year or game of -1 is left out of the heading line.
        int year, game;
        int level;
        const char *text;
        bool new_run = false; // the scopes of the steps before have ended
    };
    // In the case of repeats before the next game, the pending "repeated 1 time" of game 0 is
    // written before game 1's heading. A heading is written once, before the first error or
    // warning that is actually said in a scope; messages get none, and a message with no context
    // after a named alternative gets "Outside the alternatives:" once.
    const struct Case {
        const char *what;
        int warning, message;
        std::vector<Step> steps;
        std::string written;
    } cases[] = {
        {"a warning in each of two games is said under each", 1, 0,
         {{"A", 0, 0, L_WARNING, "low flow\n"}, {"A", 0, 1, L_WARNING, "low flow\n"}},
         "In alternative A, year 0, game 0:\nWarning: low flow\nIn alternative A, year 0, game 1:\nWarning: low flow\n"},
        {"repeats within one game are folded under one line", 1, 0,
         {{"A", 1, 2, L_WARNING, "w\n"}, {"A", 1, 2, L_WARNING, "w\n"}, {"A", 1, 2, L_WARNING, "w\n"},
          {"A", 1, 2, L_ERROR, "e\n"}},
         "In alternative A, year 1, game 2:\nWarning: w\nWarning: Last message repeated 2 times.\nERROR: e\n"},
        {"a count of repeats comes before the next game's line", 1, 0,
         {{"A", 0, 0, L_WARNING, "w\n"}, {"A", 0, 0, L_WARNING, "w\n"}, {"A", 0, 1, L_WARNING, "w\n"}},
         "In alternative A, year 0, game 0:\nWarning: w\nWarning: Last message repeated 1 time.\n"
         "In alternative A, year 0, game 1:\nWarning: w\n"},
        {"an alternative and a year without a game", 1, 0,
         {{"A", -1, -1, L_ERROR, "e\n"}, {"A", 1, -1, L_WARNING, "w\n"}, {"B", -1, -1, L_WARNING, "w\n"}},
         "In alternative A:\nERROR: e\nIn alternative A, year 1:\nWarning: w\nIn alternative B:\nWarning: w\n"},
        {"messages and warnings not said say no line", 0, 1,
         {{"A", 0, 0, L_MESSAGE, "m\n"}, {"A", 0, 0, L_WARNING, "w\n"}, {"A", 0, 0, L_ERROR, "e\n"},
          {"A", 0, 0, L_MESSAGE, "m\n"}},
         "  m\nIn alternative A, year 0, game 0:\nERROR: e\n  m\n"},
        {"a message about none after the alternatives", 1, 0,
         {{"A", 0, 0, L_WARNING, "w\n"}, {nullptr, -1, -1, L_ERROR, "e\n"}, {nullptr, -1, -1, L_ERROR, "f\n"}},
         "In alternative A, year 0, game 0:\nWarning: w\nOutside the alternatives:\nERROR: e\nERROR: f\n"},
        {"no line where no alternative was named", 1, 0, {{nullptr, -1, -1, L_WARNING, "w\n"}}, "Warning: w\n"},
        {"a new run names the alternative again", 1, 0,
         {{"A", 0, 0, L_WARNING, "w\n"}, {"A", 0, 0, L_WARNING, "w\n", true}},
         "In alternative A, year 0, game 0:\nWarning: w\nIn alternative A, year 0, game 0:\nWarning: w\n"},
        {"a name's control bytes are escaped", 1, 0, {{"a\x1b[31m", -1, -1, L_WARNING, "w\n"}},
         "In alternative a\\x1b[31m:\nWarning: w\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set_switches(c.warning, c.message, 0, 0);
        window_messages.clear();
        ASSERT_NE(create_log_file(), nullptr);
        testing::internal::CaptureStdout();
        {
            // The run's scope of an alternative, as the run holds it.
            std::unique_ptr<message_context> alternative;
            std::string named;
            for (const Step &step : c.steps) {
                // The alternative-only scope is dropped when a run restarts, when a step names no
                // alternative, or when the name changes, so its heading is said again later.
                if (step.new_run || step.alternative == nullptr || named != step.alternative) {
                    alternative.reset();
                    named.clear();
                }
                // The alternative-only scope lasts across steps, while the inner scope with year
                // and game lasts only until the end of the step.
                if (step.alternative != nullptr && !alternative) {
                    alternative = std::make_unique<message_context>(step.alternative);
                    named = step.alternative;
                }
                std::unique_ptr<message_context> inner;
                if (step.alternative != nullptr)
                    inner = std::make_unique<message_context>(step.alternative, step.year, step.game);
                // The text's trailing newline is moved into the format.
                log_msg(step.level, "%s\n", std::string(step.text, std::strlen(step.text) - 1).c_str());
            }
        }
        delete_log_file();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.written);
    }
    // The window: the line in one text with the message, at its level.
    set_switches(1, 0, 0, 0);
    window_messages.clear();
    {
        // The scope ends before the error, so the error is headed "Outside the alternatives:". The
        // second warning reaches the window without a heading, since the heading comes only with
        // the first.
        const message_context about("A", 2, 5);
        log_msg(L_WARNING, "w\n");
        log_msg(L_WARNING, "w\n");
    }
    log_msg(L_ERROR, "e\n");
    ASSERT_EQ(window_messages.size(), 3u);
    EXPECT_EQ(window_messages[0].level, L_WARNING);
    EXPECT_EQ(window_messages[0].text, "In alternative A, year 2, game 5:\nWarning: w\n");
    EXPECT_EQ(window_messages[1].text, "Warning: w\n");
    EXPECT_EQ(window_messages[2].text, "Outside the alternatives:\nERROR: e\n");
}

TEST_F(MessageLog, PerrorMessages)
{
    // The name, a colon and errno's text are joined with no space; an errno of 0, a negative one
    // or an unknown one gives nothing after the colon, and a null name gives an empty name.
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
    // Empty handlers keep the two threads from pushing onto window_messages at the same time.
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
    // 4000 identical errors from two threads give one line and 3999 repeats, so the threads share
    // one count and no line is lost or doubled.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERROR: segment Lower Dam failed\nERROR: Last message repeated 3999 times.\n");
}

using MessageLogDeathTest = MessageLog;

TEST_F(MessageLogDeathTest, FatalMessageEndsTheProgram)
{
    // The message runs in a child whose standard error must match the expected text, with exit
    // code 1.
    EXPECT_EXIT(log_msg(L_FATAL, "No memory for %s!\n", "output heap"),
                ::testing::ExitedWithCode(1), "FATAL: No memory for output heap!\n");
}

TEST_F(MessageLogDeathTest, FatalMessageInBatchStaysInTheLogFile)
{
    // The fast style forks the child without running the test again, so the child keeps this
    // fixture's TMPDIR and its log file stays in dir for the parent to read.
    GTEST_FLAG_SET(death_test_style, "fast");
    // Exit code 3 marks a log file that could not be made, which is kept apart from the expected
    // code 1.
    EXPECT_EXIT(
        {
            if (create_log_file() == nullptr)
                _exit(3);
            log_msg(L_FATAL, "Out of memory!\n");
        },
        ::testing::ExitedWithCode(1), "FATAL: Out of memory!\n");
    // The child never deleted its file, so exactly one file is left, and it holds only the fatal
    // line.
    std::vector<std::string> left = files();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(read_text_file(dir + "/" + left[0]), "FATAL: Out of memory!\n");
}
