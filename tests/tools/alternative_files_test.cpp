// Alternatives on disk: the names a user may type, removing a directory
// without following links, moving the working directory or entering a
// file system mounted in it (a delete leaves it named), replacing a
// file whole (a failed write keeps the old contents), renaming an
// alternative's directory with its output files, renaming and deleting
// with the list of alternatives to run, whole or not at all.
#include "tools/alternative_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/alternatives_list.h"
#include "files/file_size_limit.h"
#include "files/monte_records.h"
#include "modes/batch_guard.h"
#include "support/another_file_system.h"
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

// Every entry below `root` (by its name there) with its inode and, for a
// file, its bytes: a name, a content or a file that is another changed.
std::vector<std::tuple<std::string, ino_t, std::string>> filesHere(const fs::path &root = ".")
{
    std::vector<std::tuple<std::string, ino_t, std::string>> out;
    std::error_code none;
    for (const auto &e : fs::recursive_directory_iterator(root, none)) {
        struct stat st {};
        const std::string path = e.path().string();
        EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
        out.emplace_back(e.path().lexically_relative(root).string(), st.st_ino,
                         S_ISREG(st.st_mode) ? read_text_file(path) : "");
    }
    std::sort(out.begin(), out.end());
    return out;
}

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
        {"the new name exists", "taken", false, "taken"},
        {"the new file cannot be written", "fresh", true, "old/fresh.alt"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.what);
        DiskChangeFailure failed;
        int err = 0;
        {
            std::unique_ptr<WritesFail> fail(c.writesFail ? new WritesFail : nullptr);
            LogCapture log;
            err = renameAlternativeOnDisk(renamedAs(c.newName), "old", &failed);
        }
        EXPECT_NE(err, 0);
        EXPECT_EQ(failed.path, c.failedWrite);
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

// A rename whose step fails puts back what the earlier ones did, the same
// files (bytes and inodes) under the same names, and says the step, the
// file by a name it has after the undo and the system's reason: each new
// file that cannot be written (past the file-size limit, the outputs
// larger than the alternative file) or moved to its name, an entry in the
// way of a new file, a directory that cannot move (its new folder not
// there, a mount point, to another file system; a name taken since it
// was looked at is said as a name taken), a list of alternatives to run
// that cannot be replaced (a read-only bind mount over it), and
// each old file that cannot leave its name once the directory moved and
// the list was replaced. On a file system that can neither swap nor link
// names, as any other.
TEST_F(AltFilesTest, ARenameThatFailsPartWayPutsEverythingBackAndNamesTheFile)
{
    const std::string bigInd = "alternative old\n" + std::string(1024, '3') + "\n";
    const std::string bigOut = "# QUELP Output Data File\nalternative old\n" + std::string(4096, '7') + "\n";
    const struct Case {
        const char *what;
        std::string newName;
        void (*inTheWay)();
        rlim_t limit; // 0: none
        const char *failingCall; // with failingPath, a call that fails with err
        const char *failingPath;
        int err;
        DiskStep step;
        std::string path;
        const char *said; // the box's text
    } cases[] = {
        {"the new alternative file past the size limit", "fresh", [] {}, 64, nullptr, nullptr, EFBIG,
         DiskStep::write, "old/fresh.alt", "Could not write to old/fresh.alt: File too large: nothing was changed."},
        {"the index past the size limit", "fresh", [] {}, 512, nullptr, nullptr, EFBIG, DiskStep::write,
         "old/fresh.ind", "Could not write to old/fresh.ind: File too large: nothing was changed."},
        {"the output past the size limit", "fresh", [] {}, 2048, nullptr, nullptr, EFBIG, DiskStep::write,
         "old/fresh.out", "Could not write to old/fresh.out: File too large: nothing was changed."},
        {"the new alternative file cannot move to its name", "fresh", [] {}, 0, "rename", "old/fresh.alt", EBUSY,
         DiskStep::write, "old/fresh.alt",
         "Could not write to old/fresh.alt: Device or resource busy: nothing was changed."},
        {"the new index cannot move to its name", "fresh", [] {}, 0, "rename", "old/fresh.ind", EBUSY,
         DiskStep::write, "old/fresh.ind",
         "Could not write to old/fresh.ind: Device or resource busy: nothing was changed."},
        {"the new output cannot move to its name", "fresh", [] {}, 0, "rename", "old/fresh.out", EBUSY,
         DiskStep::write, "old/fresh.out",
         "Could not write to old/fresh.out: Device or resource busy: nothing was changed."},
        {"a directory at the new index's name", "fresh", [] { fs::create_directory("old/fresh.ind"); }, 0, nullptr,
         nullptr, EEXIST, DiskStep::write, "old/fresh.ind",
         "Could not write to old/fresh.ind: File exists: nothing was changed."},
        {"a directory that cannot move", "sub/fresh", [] { fs::create_directory("old/sub"); }, 0, nullptr, nullptr,
         ENOENT, DiskStep::move, "old", "Could not move old: No such file or directory: nothing was changed."},
        {"a directory on a mount point", "fresh", [] {}, 0, "rename", "old", EBUSY, DiskStep::move, "old",
         "Could not move old: Device or resource busy: nothing was changed."},
        {"a directory moving to another file system", "fresh", [] {}, 0, "rename", "old", EXDEV, DiskStep::move,
         "old", "Could not move old: Invalid cross-device link: nothing was changed."},
        {"a new name taken since it was looked at", "fresh", [] {}, 0, "rename", "fresh", EEXIST, DiskStep::move,
         "fresh", "Could not create new directory: fresh: File exists"},
        // A name with an escape sequence is said escaped.
        {"a new name with an escape sequence taken since it was looked at", "f\x1b[31m", [] {}, 0, "rename",
         "f\x1b[31m", EEXIST, DiskStep::move, "f\x1b[31m", "Could not create new directory: f\\x1b[31m: File exists"},
        {"the new output of a name with an escape sequence cannot move to its name", "f\x1b[31m", [] {}, 0,
         "rename", "old/f\x1b[31m.out", EBUSY, DiskStep::write, "old/f\x1b[31m.out",
         "Could not write to old/f\\x1b[31m.out: Device or resource busy: nothing was changed."},
        {"a list that cannot be replaced", "fresh", [] {}, 0, "rename", ".quelp1-alts", EBUSY, DiskStep::write,
         ".quelp1-alts", "Could not write to .quelp1-alts: Device or resource busy: nothing was changed."},
        {"the old output cannot be removed", "fresh", [] {}, 0, "rename", "fresh/old.out", EBUSY,
         DiskStep::remove, "old/old.out", "Could not remove old/old.out: Device or resource busy: nothing was changed."},
        {"the old index cannot be removed", "fresh", [] {}, 0, "rename", "fresh/old.ind", EBUSY,
         DiskStep::remove, "old/old.ind", "Could not remove old/old.ind: Device or resource busy: nothing was changed."},
        {"the old alternative file cannot be removed", "fresh", [] {}, 0, "rename", "fresh/old.alt", EBUSY,
         DiskStep::remove, "old/old.alt", "Could not remove old/old.alt: Device or resource busy: nothing was changed."},
    };
    const std::vector<std::string> toRun = {"fresh"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string &name : names_in("."))
            fs::remove_all(name);
        spit(".quelp1-alts", "# chosen by hand\nold\n");
        fs::create_directory("old");
        spit("old/old.alt", "version 7\nalternative old\nend\n");
        spit("old/old.ind", bigInd);
        spit("old/old.out", bigOut);
        c.inTheWay();
        const auto before = filesHere();
        alternative_object renamed;
        set_altern_defaults(&renamed);
        renamed.flow_source = renamed.spill_source = renamed.elev_source = 0;
        renamed.name = c.newName;
        DiskChangeFailure failed;
        failed.path = "?";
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
        EXPECT_EQ(failed.err, c.err);
        EXPECT_EQ(failed.step, c.step);
        EXPECT_EQ(failed.path, c.path);
        EXPECT_TRUE(failed.putBack);
        EXPECT_EQ(renameFailureText(failed), c.said);
        EXPECT_EQ(filesHere(), before);
    }
}

// A rename made whole whose old file, kept aside until then, cannot be
// removed after: the rename stands, and the file left is named with the
// reason; its name is hidden and reads as no file of the alternative.
TEST_F(AltFilesTest, ARenameMadeNamesAnOldFileThatCouldNotBeRemovedAfter)
{
    fs::create_directory("old");
    spit("old/old.alt", "version 7\nalternative old\nend\n");
    spit("old/old.out", "alternative old\n");
    std::unique_ptr<FailingFileCall> fails;
    placing_calls::after_placed = [&](const char *to) {
        if (std::strncmp(to, "fresh/.old.out.", 15) == 0)
            fails.reset(new FailingFileCall("unlink", to, EBUSY));
    };
    alternative_object renamed;
    set_altern_defaults(&renamed);
    renamed.flow_source = renamed.spill_source = renamed.elev_source = 0;
    renamed.name = "fresh";
    DiskChangeFailure failed;
    const int err = renameAlternativeOnDisk(renamed, "old", &failed);
    placing_calls::reset();
    fails.reset();
    EXPECT_EQ(err, 0);
    EXPECT_EQ(failed.err, EBUSY);
    EXPECT_EQ(failed.step, DiskStep::remove);
    EXPECT_FALSE(failed.putBack);
    ASSERT_EQ(failed.path.rfind("fresh/.old.out.", 0), 0u) << failed.path;
    EXPECT_EQ(read_text_file(failed.path), "alternative old\n");
    const std::string left = failed.path.substr(6);
    EXPECT_EQ(names_in("fresh"), (std::vector<std::string>{left, "fresh.alt", "fresh.out"}));
    EXPECT_EQ(names_in("."), std::vector<std::string>{"fresh"});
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
// over it) or a directory that cannot move aside changes nothing, the
// earlier list the same file, or none when there was none; a directory
// moved aside whose contents cannot all be removed is deleted from the
// study all the same, what is left named with the reason (a folder in it
// that cannot be listed: the listing's) under a name no listing of
// alternatives takes. What failed is named.
TEST_F(AltFilesTest, ADeleteAndItsListChangeTogetherOrNotAtAll)
{
    const std::vector<std::string> toRun = {"kept"};
    const struct Case {
        const char *what;
        bool listBefore;
        const char *failingCall; // with failingPath, a call that fails with EBUSY
        const char *failingPath;
        bool asideStays; // the directory renamed aside cannot be removed (EBUSY)
        bool listingFails; // the listing of its "sub" fails (EIO)
        int err;         // what the delete returns
        DiskStep step;   // with path, what failed (when anything did)
        const char *path;
    } cases[] = {
        {"deleted", true, nullptr, nullptr, false, false, 0, DiskStep::write, ""},
        {"deleted, no list before", false, nullptr, nullptr, false, false, 0, DiskStep::write, ""},
        {"a list that cannot be replaced", true, "rename", ".quelp1-alts", false, false, EBUSY, DiskStep::write,
         ".quelp1-alts"},
        {"a directory that cannot move aside", true, "rename", "old", false, false, EBUSY, DiskStep::move, "old"},
        {"a directory that cannot move aside, no list before", false, "rename", "old", false, false, EBUSY,
         DiskStep::move, "old"},
        {"a directory moved aside that cannot be removed", true, nullptr, nullptr, true, false, 0, DiskStep::remove,
         "~old.deleted."},
        {"a directory moved aside, a folder in it that cannot be listed", true, nullptr, nullptr, false, true, 0,
         DiskStep::remove, "~old.deleted."},
    };
    const std::string list = "# chosen by hand\nold\nkept\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string &name : names_in("."))
            fs::remove_all(name);
        fs::create_directories("old/sub");
        spit("old/old.alt", "version 7\nalternative old\nend\n");
        spit("old/sub/notes", "by hand\n");
        if (c.listBefore)
            spit(".quelp1-alts", list);
        const auto before = filesHere();
        DiskChangeFailure failed;
        int err = -1;
        {
            LogCapture log;
            AsOnExfat exfat;
            std::unique_ptr<FailingFileCall> fails(
                c.failingCall ? new FailingFileCall(c.failingCall, c.failingPath, EBUSY) : nullptr);
            if (c.asideStays)
                placing_calls::after_placed = [&](const char *to) {
                    if (std::strncmp(to, "~old.deleted.", 13) == 0)
                        fails.reset(new FailingFileCall("rmdir", to, EBUSY));
                };
            if (c.listingFails)
                placing_calls::listing_fails = "/sub";
            err = deleteAlternativeOnDisk("old", toRun, &failed);
            placing_calls::reset();
        }
        EXPECT_EQ(err, c.err) << std::strerror(err);
        EXPECT_EQ(failed.path.substr(0, std::strlen(c.path)), c.path);
        if (c.path[0] != '\0') {
            EXPECT_EQ(failed.step, c.step);
            // The listing's own reason, not the leftover's "not empty".
            EXPECT_EQ(failed.err, c.listingFails ? EIO : EBUSY) << std::strerror(failed.err);
        } else {
            EXPECT_EQ(failed.err, 0);
        }
        if (c.err != 0) {
            EXPECT_TRUE(failed.putBack);
            EXPECT_EQ(filesHere(), before);
            continue;
        }
        EXPECT_FALSE(fs::exists("old"));
        const std::string now = read_text_file(".quelp1-alts");
        EXPECT_EQ(now.substr(now.find('\n')), "\n\nkept\n");
        if (!c.asideStays && !c.listingFails) {
            EXPECT_EQ(names_in("."), std::vector<std::string>{".quelp1-alts"});
            continue;
        }
        // What is left keeps the name it was moved to, which names no
        // alternative.
        EXPECT_FALSE(failed.putBack);
        ASSERT_EQ(failed.path.rfind(c.path, 0), 0u) << failed.path;
        EXPECT_EQ(failed.path.size(), std::strlen(c.path) + 6);
        EXPECT_EQ(names_in("."), (std::vector<std::string>{".quelp1-alts", failed.path}));
        // What could not be listed is left with what it holds.
        EXPECT_EQ(names_in(failed.path), c.listingFails ? std::vector<std::string>{"sub"} : std::vector<std::string>{});
        if (c.listingFails) {
            EXPECT_EQ(names_in(failed.path + "/sub"), std::vector<std::string>{"notes"});
        }
        EXPECT_NE(alternativeNameProblem(failed.path.c_str()), nullptr);
        EXPECT_NE(alternative_name_fault(failed.path.c_str()), nullptr);
        // Not even when it holds a file of its own name.
        spit(failed.path + "/" + failed.path + ".alt", "version 7\nalternative old\nend\n");
        EXPECT_EQ(alternatives_in_directory(false), std::vector<std::string>{});
    }
}

// A delete never enters a file system mounted in the alternative's folder
// (another device's, or a bind mount of this one, also one mounted there
// between the look at the entry and its opening): the mount point stays
// with all it holds, the same files, and all else goes; the alternative is
// deleted, and the folder left is named with the mount point as the
// reason.
TEST_F(AltFilesTest, ADeleteLeavesAFileSystemMountedInTheFolderAsItIs)
{
    const struct {
        const char *what;
        const char *mountPoint; // below the folder
        bool bound;             // else another device's
        bool since;             // mounted right after the entry was looked at (played by
                                // another folder, "elsewhere", put in its place)
    } cases[] = {
        {"another device's", "mnt", false, false},
        {"a bind mount, deeper", "sub/bound", true, false},
        {"mounted since it was looked at", "mnt", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string &name : names_in("."))
            fs::remove_all(name);
        fs::create_directories("old/mnt/inner");
        fs::create_directories("old/sub/bound");
        spit("old/old.alt", "version 7\nalternative old\nend\n");
        spit("old/sub/notes", "by hand\n");
        spit("old/mnt/precious", "another disk's\n");
        spit("old/mnt/inner/deep", "deeper\n");
        spit("old/sub/bound/precious", "bound here\n");
        spit(".quelp1-alts", "# chosen by hand\nold\nkept\n");
        if (c.since) {
            fs::create_directories("elsewhere/inner");
            spit("elsewhere/precious", "mounted since\n");
            spit("elsewhere/inner/deep", "deeper since\n");
        }
        const std::string mountPoint = c.mountPoint;
        const auto mounted = filesHere(c.since ? "elsewhere" : "old/" + mountPoint);
        const std::string entry = mountPoint.substr(mountPoint.rfind('/') + 1);
        DiskChangeFailure failed;
        int err = -1;
        {
            const std::function<void(int, const char *)> placeElsewhere = [](int dirFd, const char *name) {
                EXPECT_EQ(renameat(dirFd, name, AT_FDCWD, "looked-at"), 0) << std::strerror(errno);
                EXPECT_EQ(renameat(AT_FDCWD, "elsewhere", dirFd, name), 0) << std::strerror(errno);
            };
            std::unique_ptr<OnAnotherFileSystem> other(c.since ? new OnAnotherFileSystem(entry, placeElsewhere)
                                                               : new OnAnotherFileSystem(entry, c.bound));
            err = deleteAlternativeOnDisk("old", {"kept"}, &failed);
        }
        if (c.since) {
            EXPECT_TRUE(fs::is_directory("looked-at")) << "never looked at";
            fs::remove_all("looked-at");
        }
        EXPECT_EQ(err, 0);
        EXPECT_FALSE(fs::exists("old"));
        const std::string list = read_text_file(".quelp1-alts");
        EXPECT_EQ(list.substr(list.find('\n')), "\n\nkept\n");
        const std::string &left = failed.path;
        ASSERT_EQ(left.rfind("~old.deleted.", 0), 0u) << "nothing left: the mount point was emptied";
        EXPECT_EQ(names_in("."), (std::vector<std::string>{".quelp1-alts", left}));
        EXPECT_EQ(failed.step, DiskStep::remove);
        EXPECT_EQ(failed.err, EXDEV);
        EXPECT_FALSE(failed.putBack);
        EXPECT_EQ(failed.mounted, left + "/" + mountPoint);
        EXPECT_EQ(filesHere(left + "/" + mountPoint), mounted);
        // Only the way to the mount point is left.
        EXPECT_EQ(filesHere(left).size(), mounted.size() + std::count(mountPoint.begin(), mountPoint.end(), '/') + 1);
        EXPECT_EQ(deletedLeftoverText("old", failed),
                  "old is deleted, but what is left of its folder could not be removed: " + left +
                      ": a file system is mounted in it at " + left + "/" + mountPoint);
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
    std::unique_ptr<FailingFileCall> fails(row.putBack ? new FailingFileCall("rename", "fresh/old.out", EBUSY)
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
