// Alternatives on disk: the names a user may type, removing a directory
// without following links or moving the working directory, replacing a
// file whole (a failed write keeps the old contents), renaming an
// alternative's directory with its output files, renaming and deleting
// with the list of alternatives to run, whole or not at all.
#include "tools/alternative_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/file_size_limit.h"
#include "files/monte_records.h"
#include "modes/batch_guard.h"
#include "support/ending_signals.h"
#include "support/failing_file_calls.h"
#include "support/golden.h"
#include "support/log_capture.h"
#include "support/scratch_cwd.h"

namespace fs = std::filesystem;

namespace {

void spit(const fs::path &p, const std::string &text)
{
    std::ofstream out(p, std::ios::binary);
    out << text;
}

class AltFilesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(enter_scratch_dir("altfiles", dir, old)); }
    void TearDown() override { leave_scratch_dir(dir, old); }
    fs::path dir, old;
};

// Makes every write of the process fail past a few bytes (as root a
// read-only directory does not stop writes), and undoes it.
struct WritesFail {
    rlimit saved{};
    void (*oldHandler)(int);
    WritesFail()
    {
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        small.rlim_cur = 8;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~WritesFail()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
    }
};

} // namespace

TEST(AlternativeNames, TypedNamesAreCheckedBeforeTheyNameFiles)
{
    const std::string longest(125, 'a');
    const struct {
        std::string name;
        bool ok;
    } cases[] = {
        {"altern1", true},   {longest, true},       {"", false},         {".", false},
        {"..", false},       {"a/b", false},        {"/", false},        {"two words", false},
        {"tab\there", false}, {"a#b", false},       {longest + "a", false}, {"...", true},
        // Read back as one word from the alternative file and ".quelp1-alts".
        {"dry-1_b+c~d", true}, {"wet(1)", false},    {"a,b", false},      {"caf\xc3\xa9", false},
        // A leading "~" names a home directory to every reader.
        {"~", false},        {"~root", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(alternativeNameProblem(c.name.c_str()) == nullptr, c.ok);
    }
}

TEST_F(AltFilesTest, KillDirectoryRemovesLinksNotTheirTargetsAndKeepsTheWorkingDirectory)
{
    fs::create_directories("victim/sub/deeper");
    spit("victim/victim.alt", "x");
    spit("victim/sub/deeper/f", "y");
    fs::create_directory("outside");
    spit("outside/precious", "keep me");
    fs::create_directory_symlink(dir / "outside", "victim/linkdir");
    fs::create_symlink(dir / "outside/precious", "victim/sub/linkfile");
    const fs::path before = fs::current_path();

    EXPECT_EQ(killDirectory("victim"), 0);
    EXPECT_FALSE(fs::exists("victim"));
    EXPECT_EQ(fs::current_path(), before);
    EXPECT_EQ(read_text_file("outside/precious"), "keep me");
    EXPECT_TRUE(fs::is_directory("outside"));
    // A missing directory is a failure, not a crash, and changes nothing.
    EXPECT_EQ(killDirectory("victim"), -1);
    EXPECT_EQ(fs::current_path(), before);
}

TEST_F(AltFilesTest, AFailedWriteKeepsTheOldFileAndLeavesNoTemporary)
{
    spit("list", "old contents\n");
    const std::string big(4096, 'z');
    {
        WritesFail fail;
        EXPECT_NE(writeFileReplacing("list", [&](FILE *f) { return std::fputs(big.c_str(), f) >= 0; }), 0);
    }
    EXPECT_EQ(read_text_file("list"), "old contents\n");
    // A writer that reports a failure also keeps the old file, and the
    // message names it.
    {
        LogCapture log;
        EXPECT_NE(writeFileReplacing("list", [](FILE *f) { std::fputs("half", f); return false; }), 0);
        EXPECT_EQ(log.count("unable to write {list}"), 1) << log.text();
    }
    EXPECT_EQ(read_text_file("list"), "old contents\n");
    int entries = 0;
    for (const auto &e : fs::directory_iterator(".")) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(writeFileReplacing("list", [](FILE *f) { return std::fputs("new\n", f) >= 0; }), 0);
    EXPECT_EQ(read_text_file("list"), "new\n");
    EXPECT_EQ(fs::status("list").permissions() & fs::perms::owner_read, fs::perms::owner_read);
}

// An alternative renamed with its output and index files: their
// alternative line is rewritten once, the other files of its directory
// stay, and its old file goes; never over a name that exists.
TEST_F(AltFilesTest, RenameMovesTheDirectoryAndRewritesTheAlternativeLineOnce)
{
    fs::create_directory("old");
    spit("old/old.alt", "alternative old\n");
    spit("old/old.out", "# QUELP Output Data File\n\nalternative old\nyears 1\nalternative again\n");
    spit("old/old.ind", "x alternative old\n");
    spit("old/summary.alt1", "kept\n");
    fs::create_directory("taken");
    alternative_object renamed;
    set_altern_defaults(&renamed);
    renamed.flow_source = renamed.spill_source = renamed.elev_source = 0;

    renamed.name = "taken";
    EXPECT_EQ(renameAlternativeOnDisk(renamed, "old", nullptr), EEXIST);
    EXPECT_TRUE(fs::exists("old/old.out"));

    // With the list, on a file system that can neither swap nor link names.
    spit(".quelp1-alts", "old\n");
    renamed.name = "fresh";
    const std::vector<std::string> toRun = {"fresh"};
    {
        AsOnExfat exfat;
        EXPECT_EQ(renameAlternativeOnDisk(renamed, "old", nullptr, &toRun), 0);
    }
    const std::string list = read_text_file(".quelp1-alts");
    EXPECT_EQ(list.substr(list.find('\n')), "\n\nfresh\n");
    EXPECT_EQ(names_in("."), (std::vector<std::string>{".quelp1-alts", "fresh", "taken"}));
    EXPECT_FALSE(fs::exists("old"));
    EXPECT_EQ(read_text_file("fresh/fresh.out"),
              "# QUELP Output Data File\n\nalternative fresh\nyears 1\nalternative again\n");
    EXPECT_EQ(read_text_file("fresh/fresh.ind"), "alternative fresh\n");
    EXPECT_FALSE(fs::exists("fresh/old.out"));
    EXPECT_EQ(read_text_file("fresh/summary.alt1"), "kept\n");
    EXPECT_TRUE(fs::exists("fresh/fresh.alt"));
    EXPECT_FALSE(fs::exists("fresh/old.alt"));
}

// A rename writes the alternative's new file before anything moves: one
// refused (the name taken) or whose file cannot be written leaves the
// directory, its files and their names as they were.
TEST_F(AltFilesTest, ARenameMovesNothingUntilTheNewAlternativeFileIsWhole)
{
    fs::create_directory("old");
    spit("old/old.alt", "version 7\nalternative old\nend\n");
    spit("old/old.out", "alternative old\n");
    fs::create_directory("taken");
    auto renamedAs = [](const char *name) {
        alternative_object alt;
        set_altern_defaults(&alt);
        alt.name = name;
        alt.flow_source = alt.spill_source = alt.elev_source = 0;
        alt.years = 1;
        alt.games = 2;
        alt.input_files.assign(1, "base.dat");
        return alt;
    };
    const struct {
        const char *what;
        const char *newName;
        bool writesFail;
        const char *failedWrite;
    } refused[] = {
        {"the new name exists", "taken", false, ""},
        {"the new file cannot be written", "fresh", true, "old/fresh.alt"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.what);
        std::string failed = "?";
        int err = 0;
        {
            std::unique_ptr<WritesFail> fail(c.writesFail ? new WritesFail : nullptr);
            LogCapture log;
            err = renameAlternativeOnDisk(renamedAs(c.newName), "old", &failed);
        }
        EXPECT_NE(err, 0);
        EXPECT_EQ(failed, c.failedWrite);
        EXPECT_EQ(read_text_file("old/old.alt"), "version 7\nalternative old\nend\n");
        EXPECT_EQ(read_text_file("old/old.out"), "alternative old\n");
        EXPECT_FALSE(fs::exists("fresh"));
        int entries = 0;
        std::error_code gone;
        for (const auto &e : fs::directory_iterator("old", gone)) {
            (void)e;
            ++entries;
        }
        EXPECT_EQ(entries, 2);
    }

    ASSERT_EQ(renameAlternativeOnDisk(renamedAs("fresh"), "old", nullptr), 0);
    EXPECT_FALSE(fs::exists("old"));
    const std::string alt = read_text_file("fresh/fresh.alt");
    EXPECT_NE(alt.find("alternative fresh\n"), std::string::npos) << alt;
    EXPECT_NE(alt.find("ngames 2\n"), std::string::npos) << alt;
    EXPECT_EQ(read_text_file("fresh/fresh.out"), "alternative fresh\n");
    EXPECT_FALSE(fs::exists("fresh/old.alt"));
    EXPECT_FALSE(fs::exists("fresh/old.out"));
}

// A rename whose later step fails puts back what the earlier ones did and
// names the file with the system's reason: an output copy past the
// file-size limit (the index already copied), an entry in the way of a new
// file, a directory that cannot move (the new files made beside the old
// ones removed again), a list of alternatives to run that cannot be
// replaced (a read-only bind mount over it: the directory moved back) and
// an old file that cannot be removed once the list was replaced (the
// earlier list renamed back, the same file). On a file system that can
// neither swap nor link names, as any other.
TEST_F(AltFilesTest, ARenameThatFailsPartWayPutsEverythingBackAndNamesTheFile)
{
    const std::string bigOut = "# QUELP Output Data File\nalternative old\n" + std::string(4096, '7') + "\n";
    const struct Case {
        const char *what;
        std::string newName;
        void (*inTheWay)();
        rlim_t limit; // 0: none
        const char *failingCall; // with failingPath, a call that fails with err
        const char *failingPath;
        int err;
        std::string failedWrite;
    } cases[] = {
        {"the output past the size limit", "fresh", [] {}, 2048, nullptr, nullptr, EFBIG, "old/fresh.out"},
        {"a directory at the new index's name", "fresh", [] { fs::create_directory("old/fresh.ind"); }, 0, nullptr,
         nullptr, EEXIST, "old/fresh.ind"},
        {"a directory that cannot move", "sub/fresh", [] { fs::create_directory("old/sub"); }, 0, nullptr, nullptr,
         ENOENT, ""},
        {"a list that cannot be replaced", "fresh", [] {}, 0, "rename", ".quelp1-alts", EBUSY, ".quelp1-alts"},
        {"an old file that cannot be removed", "fresh", [] {}, 0, "unlink", "fresh/old.out", EBUSY,
         "fresh/old.out"},
    };
    const std::string list = "# chosen by hand\nold\n";
    spit(".quelp1-alts", list);
    struct stat listWas {};
    ASSERT_EQ(lstat(".quelp1-alts", &listWas), 0);
    const std::vector<std::string> toRun = {"fresh"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("old");
        fs::create_directory("old");
        spit("old/old.alt", "version 7\nalternative old\nend\n");
        spit("old/old.ind", "alternative old\n");
        spit("old/old.out", bigOut);
        c.inTheWay();
        const std::vector<std::string> before = [] {
            std::vector<std::string> names;
            for (const auto &e : fs::recursive_directory_iterator("old"))
                names.push_back(e.path().string());
            std::sort(names.begin(), names.end());
            return names;
        }();
        alternative_object renamed;
        set_altern_defaults(&renamed);
        renamed.flow_source = renamed.spill_source = renamed.elev_source = 0;
        renamed.name = c.newName;
        std::string failed = "?";
        int err = 0;
        {
            LogCapture log;
            AsOnExfat exfat;
            std::unique_ptr<FileSizeLimit> limit(c.limit ? new FileSizeLimit(c.limit) : nullptr);
            std::unique_ptr<FailingFileCall> fails(
                c.failingCall ? new FailingFileCall(c.failingCall, c.failingPath, c.err) : nullptr);
            err = renameAlternativeOnDisk(renamed, "old", &failed, &toRun);
        }
        EXPECT_EQ(err, c.err) << std::strerror(err);
        EXPECT_EQ(failed, c.failedWrite);
        EXPECT_FALSE(fs::exists("fresh"));
        EXPECT_EQ(read_text_file(".quelp1-alts"), list);
        struct stat listIs {};
        EXPECT_EQ(lstat(".quelp1-alts", &listIs), 0);
        EXPECT_EQ(listIs.st_ino, listWas.st_ino);
        EXPECT_EQ(names_in("."), (std::vector<std::string>{".quelp1-alts", "old"}));
        EXPECT_EQ(read_text_file("old/old.alt"), "version 7\nalternative old\nend\n");
        EXPECT_EQ(read_text_file("old/old.ind"), "alternative old\n");
        EXPECT_EQ(read_text_file("old/old.out"), bigOut);
        std::vector<std::string> after;
        for (const auto &e : fs::recursive_directory_iterator("old"))
            after.push_back(e.path().string());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before);
    }
}

TEST_F(AltFilesTest, NewAlternativeNeverReusesAnExistingEntry)
{
    EXPECT_EQ(createAlternativeDirectory("a1"), 0);
    EXPECT_TRUE(fs::is_regular_file("a1/a1.alt"));
    EXPECT_EQ(fs::file_size("a1/a1.alt"), 0u);
    spit("a1/a1.alt", "version 7\n");
    EXPECT_EQ(createAlternativeDirectory("a1"), -1);
    EXPECT_EQ(read_text_file("a1/a1.alt"), "version 7\n");
}

TEST_F(AltFilesTest, AltsToRunFileHasTheHeaderAnEmptyLineAndTheNames)
{
    ASSERT_EQ(writeAltsToRunFile({"a", "b"}), 0);
    const std::string text = read_text_file(".quelp1-alts");
    ASSERT_EQ(text.rfind("# Written on ", 0), 0u) << text;
    const size_t eol = text.find('\n');
    EXPECT_EQ(text.substr(eol), "\n\na\nb\n");
}

// A delete changes the directory and the list of alternatives to run
// together, by plain renames (as on a file system that can neither swap
// nor link names): a list that cannot be replaced (a read-only bind mount
// over it) leaves the directory and its files; a directory that cannot be
// removed gets the earlier list back, the same file, or none when there
// was none. What failed is named.
TEST_F(AltFilesTest, ADeleteAndItsListChangeTogetherOrNotAtAll)
{
    const std::vector<std::string> toRun = {"kept"};
    const struct Case {
        const char *what;
        bool listBefore;
        const char *failingCall; // with failingPath, a call that fails with err
        const char *failingPath;
        int err;
        const char *failed;
    } cases[] = {
        {"deleted", true, nullptr, nullptr, 0, ""},
        {"deleted, no list before", false, nullptr, nullptr, 0, ""},
        {"a list that cannot be replaced", true, "rename", ".quelp1-alts", EBUSY, ".quelp1-alts"},
        {"a directory that cannot be removed", true, "rmdir", "old", EBUSY, "old"},
        {"a directory that cannot be removed, no list before", false, "rmdir", "old", EBUSY, "old"},
    };
    const std::string list = "# chosen by hand\nold\nkept\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("old");
        fs::remove(".quelp1-alts");
        fs::create_directory("old");
        spit("old/old.alt", "version 7\nalternative old\nend\n");
        struct stat listWas {};
        if (c.listBefore) {
            spit(".quelp1-alts", list);
            ASSERT_EQ(lstat(".quelp1-alts", &listWas), 0);
        }
        std::string failed = "?";
        int err = -1;
        {
            LogCapture log;
            AsOnExfat exfat;
            std::unique_ptr<FailingFileCall> fails(
                c.failingCall ? new FailingFileCall(c.failingCall, c.failingPath, c.err) : nullptr);
            err = deleteAlternativeOnDisk("old", toRun, &failed);
        }
        EXPECT_EQ(err, c.err) << std::strerror(err);
        EXPECT_EQ(failed, c.failed);
        if (c.err == 0) {
            EXPECT_FALSE(fs::exists("old"));
            const std::string now = read_text_file(".quelp1-alts");
            EXPECT_EQ(now.substr(now.find('\n')), "\n\nkept\n");
            EXPECT_EQ(names_in("."), std::vector<std::string>{".quelp1-alts"});
            continue;
        }
        if (c.failingCall == std::string("rename")) {
            EXPECT_EQ(read_text_file("old/old.alt"), "version 7\nalternative old\nend\n");
        }
        EXPECT_TRUE(fs::is_directory("old"));
        if (c.listBefore) {
            EXPECT_EQ(read_text_file(".quelp1-alts"), list);
            struct stat listIs {};
            EXPECT_EQ(lstat(".quelp1-alts", &listIs), 0);
            EXPECT_EQ(listIs.st_ino, listWas.st_ino);
            EXPECT_EQ(names_in("."), (std::vector<std::string>{".quelp1-alts", "old"}));
        } else {
            EXPECT_EQ(names_in("."), std::vector<std::string>{"old"});
        }
    }
}

namespace {

// A rename or a delete of an alternative with its list, with SIGTERM taken
// by another thread (one that does not hold it back, as Qt's) right after
// a name got a file: the directory moved, or the list placed.
struct EndDuringAChange {
    const char *what;
    bool rename; // else a delete
    const char *signalAfter; // the name whose placing the signal follows
    bool exfat; // neither swap nor link: the earlier list renamed aside
    bool putBack; // an old file that cannot be removed undoes the rename
};

const EndDuringAChange endsDuringAChange[] = {
    {"a rename, its directory moved", true, "fresh", false, false},
    {"a rename, its list placed", true, ".quelp1-alts", false, false},
    {"a rename, its list placed aside", true, ".quelp1-alts", true, false},
    {"a rename put back, its list placed aside", true, ".quelp1-alts", true, true},
    {"a delete, its list placed aside", false, ".quelp1-alts", true, false},
    {"a delete, its list placed", false, ".quelp1-alts", false, false},
};

// In the batch guards' process: makes the change of `row`, the signal
// taken on another thread at its moment, waited for until that thread's
// handler has returned or the process ended. Never returns: the signal
// ends it.
[[noreturn]] void changeEndedOnAnotherThread(const EndDuringAChange &row)
{
    install_batch_guards(nullptr);
    SignalTakingThread other;
    placing_calls::after_placed = [&](const char *to) {
        if (std::strcmp(to, row.signalAfter) == 0 && !other.handled)
            other.take(SIGTERM);
    };
    std::unique_ptr<AsOnExfat> exfat(row.exfat ? new AsOnExfat : nullptr);
    std::unique_ptr<FailingFileCall> fails(row.putBack ? new FailingFileCall("unlink", "fresh/old.out", EBUSY)
                                                       : nullptr);
    int err = 0;
    if (row.rename) {
        alternative_object renamed;
        set_altern_defaults(&renamed);
        renamed.flow_source = renamed.spill_source = renamed.elev_source = 0;
        renamed.name = "fresh";
        const std::vector<std::string> toRun = {"fresh"};
        err = renameAlternativeOnDisk(renamed, "old", nullptr, &toRun);
    } else {
        err = deleteAlternativeOnDisk("old", {"kept"}, nullptr);
    }
    if ((err != 0) != row.putBack)
        std::_Exit(4);
    std::_Exit(other.handled ? 5 : 6); // the signal was lost
}

} // namespace

using AltFilesDeathTest = AltFilesTest;

// The signal waits for the change to end whole, made or undone, with the
// earlier list dropped or back at its name (never left at a second name),
// and then ends the program with its status and words.
TEST_F(AltFilesDeathTest, AnEndOnAnotherThreadLeavesTheDirectoryAndItsListWhole)
{
    const std::string list = "# chosen by hand\nold\nkept\n";
    for (const EndDuringAChange &row : endsDuringAChange) {
        SCOPED_TRACE(row.what);
        for (const std::string &name : names_in("."))
            fs::remove_all(name);
        fs::create_directory("old");
        spit("old/old.alt", "version 7\nalternative old\nend\n");
        spit("old/old.ind", "alternative old\n");
        spit("old/old.out", "# QUELP Output Data File\nalternative old\n");
        spit(".quelp1-alts", list);
        EXPECT_EXIT(changeEndedOnAnotherThread(row), ::testing::ExitedWithCode(143), "quelp1: terminated");
        const std::string now = read_text_file(".quelp1-alts");
        if (row.putBack) {
            EXPECT_EQ(names_in("."), (std::vector<std::string>{".quelp1-alts", "old"}));
            if (fs::is_directory("old")) {
                EXPECT_EQ(names_in("old"), (std::vector<std::string>{"old.alt", "old.ind", "old.out"}));
            }
            EXPECT_EQ(now, list);
        } else if (row.rename) {
            EXPECT_EQ(names_in("."), (std::vector<std::string>{".quelp1-alts", "fresh"}));
            if (fs::is_directory("fresh")) {
                EXPECT_EQ(names_in("fresh"), (std::vector<std::string>{"fresh.alt", "fresh.ind", "fresh.out"}));
            }
            EXPECT_EQ(now.substr(now.find('\n')), "\n\nfresh\n");
        } else {
            EXPECT_EQ(names_in("."), std::vector<std::string>{".quelp1-alts"});
            EXPECT_EQ(now.substr(now.find('\n')), "\n\nkept\n");
        }
    }
}
