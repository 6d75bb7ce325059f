// Output files replaced whole: the earlier file stays until the new one is
// complete, a failure leaves it untouched and no temporary file behind, a
// link at the name is replaced and its target kept, a device or directory
// at the name is refused, permissions of a replaced file are kept, and a
// set (a pair, the parts of a file) is replaced together or not at all:
// a file placed before one that cannot be is put back, on file systems
// that swap names, that only link them, and that do neither; two sets
// placed at once in one folder are each whole.
#include "files/safe_output.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/escaped_name.h"
#include "engine/log.h"
#include "files/file_size_limit.h"
#include "modes/batch_guard.h"
#include "support/ending_signals.h"
#include "support/failing_file_calls.h"
#include "support/golden.h"
#include "support/log_capture.h"
#include "support/other_process_lock.h"
#include "support/program_runner.h"

namespace fs = std::filesystem;

namespace {
// The error the next fchmod fails with (0: it does its work).
int fchmod_fails = 0;
// Called with the descriptor before each fchmod (null: none).
std::function<void(int)> before_fchmod;
// Looks that fail with EIO, as on a failing disk: an lstat of this name, an
// fstat of this descriptor, of any descriptor of the folder of this
// whole name, or of any file whose whole name begins so (empty, -1: none).
std::string lstat_fails_on;
int fstat_fails_on = -1;
std::string fstat_fails_on_folder;
std::string fstat_fails_on_names_from;

// The whole name of the file open at `fd` ("" when it cannot be told).
std::string name_of_descriptor(int fd)
{
    char link[32], name[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, name, sizeof name - 1);
    return n > 0 ? std::string(name, size_t(n)) : std::string();
}

bool is_a_descriptor_of(int fd, const std::string &path)
{
    return name_of_descriptor(fd) == path;
}
} // namespace

// Stand in for the C library's looks at a file in this test program.
extern "C" int lstat(const char *path, struct stat *st) noexcept
{
    using real_t = int (*)(const char *, struct stat *);
    static const real_t real = reinterpret_cast<real_t>(dlsym(RTLD_NEXT, "lstat"));
    if (!lstat_fails_on.empty() && lstat_fails_on == path) {
        errno = EIO;
        return -1;
    }
    return real(path, st);
}

extern "C" int fstat(int fd, struct stat *st) noexcept
{
    using real_t = int (*)(int, struct stat *);
    static const real_t real = reinterpret_cast<real_t>(dlsym(RTLD_NEXT, "fstat"));
    if ((fstat_fails_on >= 0 && fd == fstat_fails_on) ||
        (!fstat_fails_on_folder.empty() && is_a_descriptor_of(fd, fstat_fails_on_folder)) ||
        (!fstat_fails_on_names_from.empty() &&
         name_of_descriptor(fd).compare(0, fstat_fails_on_names_from.size(), fstat_fails_on_names_from) == 0)) {
        errno = EIO;
        return -1;
    }
    return real(fd, st);
}

// Opens of a folder's lock file that fail first: with this error number,
// so many times (0: none).
int lock_file_opens_fail = 0;
long lock_file_opens_failing = 0;
// The error every making of a lock file fails with (an open that creates
// a name beginning with the lock file's; 0: none).
int lock_file_makes_fail = 0;
// Called once an existing lock file was opened (null: none).
std::function<void()> after_lock_file_opened;

// Stands in for the C library's openat in this test program.
extern "C" int openat(int dir, const char *path, int flags, ...)
{
    using real_t = int (*)(int, const char *, int, ...);
    static const real_t real = reinterpret_cast<real_t>(dlsym(RTLD_NEXT, "openat"));
    mode_t mode = 0;
    if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    if (lock_file_opens_failing > 0 && std::strcmp(path, ".quelp1.lock") == 0) {
        --lock_file_opens_failing;
        errno = lock_file_opens_fail;
        return -1;
    }
    if (lock_file_makes_fail != 0 && (flags & O_CREAT) != 0 && std::strncmp(path, ".quelp1.lock", 12) == 0) {
        errno = lock_file_makes_fail;
        return -1;
    }
    const int fd = real(dir, path, flags, mode);
    if (fd >= 0 && (flags & O_CREAT) == 0 && std::strcmp(path, ".quelp1.lock") == 0 && after_lock_file_opened)
        after_lock_file_opened();
    return fd;
}

// Stands in for the C library's fchmod in this test program (the link
// takes the program's own calls to it here).
extern "C" int fchmod(int fd, mode_t mode)
{
    using real_t = int (*)(int, mode_t);
    static const real_t real = reinterpret_cast<real_t>(dlsym(RTLD_NEXT, "fchmod"));
    if (before_fchmod)
        before_fchmod(fd);
    if (fchmod_fails != 0) {
        errno = fchmod_fails;
        fchmod_fails = 0;
        return -1;
    }
    return real(fd, mode);
}

namespace {

void spit(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace

TEST(SafeOutput, EarlierFileStaysUntilTheCommit)
{
    ScratchDir d;
    spit(d.file("out.dat"), "earlier\n");
    safe_output out;
    ASSERT_TRUE(out.open(d.file("out.dat")));
    std::fputs("new content\n", out.stream());
    std::fflush(out.stream());
    EXPECT_EQ(read_text_file(d.file("out.dat")), "earlier\n");
    EXPECT_EQ(names_in(d.path()).size(), 2u); // the file and its temporary
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(read_text_file(d.file("out.dat")), "new content\n");
    EXPECT_EQ(names_in(d.path()), std::vector<std::string>{"out.dat"});
}

TEST(SafeOutput, FailuresKeepTheEarlierFileAndLeaveNoTemporary)
{
    struct Case {
        const char *what;
        bool size_limit; // else dropped without commit
    } cases[] = {{"write past the file-size limit", true}, {"dropped before the commit", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir d;
        spit(d.file("out.dat"), "earlier\n");
        LogCapture log;
        {
            std::unique_ptr<FileSizeLimit> limit;
            if (c.size_limit)
                limit = std::make_unique<FileSizeLimit>(100);
            safe_output out;
            ASSERT_TRUE(out.open(d.file("out.dat")));
            std::string big(1000, 'x');
            std::fputs(big.c_str(), out.stream());
            if (c.size_limit) {
                EXPECT_FALSE(out.commit());
                EXPECT_EQ(log.count("unable to write {" + d.file("out.dat") + "}: File too large"), 1)
                    << log.text();
            }
        }
        EXPECT_EQ(read_text_file(d.file("out.dat")), "earlier\n");
        EXPECT_EQ(names_in(d.path()), std::vector<std::string>{"out.dat"});
    }
}

TEST(SafeOutput, NamesThatAreNoRegularFile)
{
    ScratchDir d;
    // A link is replaced by the new file; its target stays as it was.
    spit(d.file("target.dat"), "target\n");
    fs::create_symlink(d.file("target.dat"), d.file("link.dat"));
    EXPECT_TRUE(write_file_safely(d.file("link.dat"), "new\n"));
    EXPECT_FALSE(fs::is_symlink(d.file("link.dat")));
    EXPECT_EQ(read_text_file(d.file("link.dat")), "new\n");
    EXPECT_EQ(read_text_file(d.file("target.dat")), "target\n");

    fs::create_directory(d.file("dir.dat"));
    const std::string refused[] = {"/dev/full", "/dev/null", d.file("dir.dat")};
    for (const std::string &name : refused) {
        LogCapture log;
        EXPECT_FALSE(write_file_safely(name, "x\n")) << name;
        EXPECT_EQ(log.count("{" + name + "} is not a regular file: not written"), 1) << log.text();
    }
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    EXPECT_TRUE(fs::is_directory(d.file("dir.dat")));
}

TEST(SafeOutput, NamesUpToTheLongestAreWritten)
{
    // A name component holds at most 255 bytes; the temporary beside the
    // output must fit too, at the edge where the full name plus its
    // ending no longer would, and at the longest name there is.
    for (size_t length : {1u, 244u, 245u, 254u, 255u}) {
        SCOPED_TRACE(length);
        ScratchDir d;
        const std::string name = d.file(std::string(length - 1, 'n') + "x");
        LogCapture log;
        ASSERT_TRUE(write_file_safely(name, "first\n")) << log.text();
        safe_output out;
        ASSERT_TRUE(out.open(name)) << log.text();
        EXPECT_LE(fs::path(out.temp_path()).filename().string().size(), 255u);
        std::fputs("second\n", out.stream());
        ASSERT_TRUE(out.commit()) << log.text();
        EXPECT_EQ(read_text_file(name), "second\n");
        EXPECT_EQ(names_in(d.path()), std::vector<std::string>{fs::path(name).filename().string()});
    }
    // A name too long for any file is refused, naming it, and leaves nothing.
    ScratchDir d;
    const std::string too_long = d.file(std::string(256, 'n'));
    LogCapture log;
    EXPECT_FALSE(write_file_safely(too_long, "x\n"));
    EXPECT_EQ(log.count("unable to write {" + too_long + "}: File name too long"), 1) << log.text();
    EXPECT_EQ(names_in(d.path()), std::vector<std::string>{});
}

TEST(SafeOutput, ReplacedFileKeepsItsPermissions)
{
    ScratchDir d;
    spit(d.file("out.dat"), "earlier\n");
    fs::permissions(d.file("out.dat"), fs::perms(0640));
    EXPECT_TRUE(write_file_safely(d.file("out.dat"), "new\n"));
    EXPECT_EQ(fs::status(d.file("out.dat")).permissions() & fs::perms::all, fs::perms(0640));
}

// The permissions belong to the output: when the temporary file cannot be
// given them, nothing is written and the earlier file stays as it was.
TEST(SafeOutput, PermissionsThatCannotBeSetFailTheOpen)
{
    ScratchDir d;
    spit(d.file("out.dat"), "earlier\n");
    LogCapture log;
    safe_output out;
    fchmod_fails = EPERM;
    EXPECT_FALSE(out.open(d.file("out.dat")));
    fchmod_fails = 0;
    EXPECT_FALSE(out.is_open());
    EXPECT_EQ(out.error(), EPERM);
    EXPECT_EQ(log.count("unable to write {" + d.file("out.dat") + "}: Operation not permitted"), 1) << log.text();
    EXPECT_EQ(read_text_file(d.file("out.dat")), "earlier\n");
    EXPECT_EQ(names_in(d.path()), std::vector<std::string>{"out.dat"});
}

// A temporary file that cannot be removed stays beside the output: it is
// said with its name, whether dropped or found replaced at the commit, also
// by an output whose other failures its caller says (a reservation made
// before a run): a warning there, as the run goes on.
TEST(SafeOutput, ATemporaryThatCannotBeRemovedIsSaid)
{
    const struct {
        const char *what;
        bool at_commit;
        bool logs; // else its caller says its failures
        int level;
    } cases[] = {
        {"dropped", false, true, L_ERROR},
        {"found replaced at the commit", true, true, L_ERROR},
        {"a reservation's, dropped", false, false, L_WARNING},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir d;
        LogCapture log;
        safe_output out(c.logs);
        ASSERT_TRUE(out.open(d.file("out.dat")));
        const std::string temp = out.temp_path();
        ASSERT_EQ(unlink(temp.c_str()), 0);
        fs::create_directory(temp); // unlink refuses a directory
        if (c.at_commit)
            EXPECT_FALSE(out.commit());
        else
            out.discard();
        int said = 0;
        for (const LogCapture::Entry &e : log.entries())
            if (e.text.find("unable to remove {" + temp + "}: Is a directory") != std::string::npos) {
                ++said;
                EXPECT_EQ(e.level, c.level);
            }
        EXPECT_EQ(said, 1) << log.text();
        EXPECT_FALSE(fs::exists(d.file("out.dat")));
    }
}

// The umask is read without being changed; a new file gets 0666 less it.
TEST(SafeOutput, NewFileModeFollowsTheUmask)
{
    const mode_t before = ::umask(022);
    struct Case {
        mode_t mask;
        unsigned mode;
    } cases[] = {{022, 0644}, {077, 0600}, {002, 0664}, {0, 0666}, {0277, 0400}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mask);
        ::umask(c.mask);
        EXPECT_EQ(current_umask(), c.mask);
        EXPECT_EQ(current_umask(), c.mask); // reading it left it alone
        EXPECT_EQ(new_file_mode(), c.mode);
        ScratchDir d;
        EXPECT_TRUE(write_file_safely(d.file("new.dat"), "new\n"));
        EXPECT_EQ(static_cast<unsigned>(fs::status(d.file("new.dat")).permissions() & fs::perms::all), c.mode);
    }
    ::umask(before);
}

// error() gives the reason of the last failure for callers that report
// error numbers.
TEST(SafeOutput, ErrorNumberOfTheLastFailure)
{
    ScratchDir d;
    safe_output out;
    EXPECT_FALSE(out.open(d.file("missing/out.dat")));
    EXPECT_EQ(out.error(), ENOENT);
    EXPECT_FALSE(out.open(""));
    EXPECT_EQ(out.error(), EINVAL);
    fs::create_directory(d.file("dir.dat"));
    EXPECT_FALSE(out.open(d.file("dir.dat")));
    EXPECT_EQ(out.error(), EISDIR);
    EXPECT_FALSE(out.open("/dev/null"));
    EXPECT_EQ(out.error(), EINVAL);
    {
        FileSizeLimit limit(10);
        ASSERT_TRUE(out.open(d.file("out.dat")));
        EXPECT_EQ(out.error(), 0);
        std::fputs(std::string(100, 'x').c_str(), out.stream());
        EXPECT_FALSE(out.commit());
        EXPECT_EQ(out.error(), EFBIG);
    }
    ASSERT_TRUE(out.open(d.file("out.dat")));
    EXPECT_TRUE(out.commit());
    EXPECT_EQ(out.error(), 0);
}

TEST(SafeOutput, PairIsReplacedTogetherOrNotAtAll)
{
    ScratchDir d;
    spit(d.file("a.out"), "old a\n");
    spit(d.file("a.ind"), "old b\n");
    {
        // The second file fails: neither is replaced.
        safe_output first, second;
        ASSERT_TRUE(first.open(d.file("a.out")));
        ASSERT_TRUE(second.open(d.file("a.ind")));
        std::fputs("new a\n", first.stream());
        std::string big(1000, 'y');
        LogCapture log;
        FileSizeLimit limit(100);
        std::fputs(big.c_str(), second.stream());
        EXPECT_FALSE(safe_output::commit_set({&first, &second}));
    }
    EXPECT_EQ(read_text_file(d.file("a.out")), "old a\n");
    EXPECT_EQ(read_text_file(d.file("a.ind")), "old b\n");
    EXPECT_EQ(names_in(d.path()), (std::vector<std::string>{"a.ind", "a.out"}));

    safe_output first, second;
    ASSERT_TRUE(first.open(d.file("a.out")));
    ASSERT_TRUE(second.open(d.file("a.ind")));
    std::fputs("new a\n", first.stream());
    std::fputs("new b\n", second.stream());
    EXPECT_TRUE(safe_output::commit_set({&first, &second}));
    EXPECT_EQ(read_text_file(d.file("a.out")), "new a\n");
    EXPECT_EQ(read_text_file(d.file("a.ind")), "new b\n");
}

// While a run holds its outputs, a commit or a set committed places
// nothing: each output is closed and checked (its descriptor let go) and
// stays at its temporary, taken from the object it was written through
// (which may write the next one), until the run places them all as one
// set, or drops them all, each earlier file kept and said so. A write that
// failed still fails its commit, as without the holding. A temporary name
// that no longer holds the file made when the set is placed (another
// user's file put there meanwhile) places nothing. A set that is a unit of
// its own (a Monte Carlo alternative) is placed as it is committed, held
// by nothing, and stays placed however the run ends.
TEST(SafeOutput, OutputsARunHoldsArePlacedTogetherAtItsEndOrNone)
{
    enum class end { placed, dropped, temporary_replaced };
    for (const end how : {end::placed, end::dropped, end::temporary_replaced}) {
        SCOPED_TRACE(static_cast<int>(how));
        ScratchDir d;
        spit(d.file("summary"), "old summary\n");
        spit(d.file("a.out"), "old a\n");
        spit(d.file("u.out"), "old u\n");
        const size_t descriptors = names_in("/proc/self/fd").size();
        LogCapture log;
        safe_output::hold_run_outputs();
        {
            safe_output unit_out, unit_index;
            ASSERT_TRUE(unit_out.open(d.file("u.out")));
            ASSERT_TRUE(unit_index.open(d.file("u.ind")));
            std::fputs("new u\n", unit_out.stream());
            std::fputs("new u index\n", unit_index.stream());
            EXPECT_TRUE(safe_output::commit_set_now({&unit_out, &unit_index}));
            EXPECT_EQ(read_text_file(d.file("u.out")), "new u\n");
            EXPECT_EQ(read_text_file(d.file("u.ind")), "new u index\n");
        }
        {
            safe_output summary, out, index;
            ASSERT_TRUE(summary.open(d.file("summary")));
            std::fputs("new summary\n", summary.stream());
            EXPECT_TRUE(summary.commit());
            ASSERT_TRUE(out.open(d.file("a.out")));
            ASSERT_TRUE(index.open(d.file("a.ind")));
            std::fputs("new a\n", out.stream());
            std::fputs("new index\n", index.stream());
            EXPECT_TRUE(safe_output::commit_set({&out, &index}));
            EXPECT_FALSE(out.is_open());
            // A failed write fails its commit and is not held.
            ASSERT_TRUE(out.open(d.file("b.out")));
            FileSizeLimit limit(100);
            std::fputs(std::string(1000, 'y').c_str(), out.stream());
            EXPECT_FALSE(out.commit());
        }
        EXPECT_EQ(log.count("unable to write {" + d.file("b.out") + "}: File too large"), 1) << log.text();
        EXPECT_EQ(names_in("/proc/self/fd").size(), descriptors);
        // Nothing placed yet.
        EXPECT_EQ(read_text_file(d.file("summary")), "old summary\n");
        EXPECT_EQ(read_text_file(d.file("a.out")), "old a\n");
        EXPECT_FALSE(fs::exists(d.file("a.ind")));
        const std::string kept = "{" + d.file("summary") + "}, {" + d.file("a.out") + "} and {" + d.file("a.ind") +
                                 "} not written: the files at these names are kept as they were";
        if (how == end::placed) {
            EXPECT_TRUE(safe_output::place_run_outputs());
            EXPECT_EQ(read_text_file(d.file("summary")), "new summary\n");
            EXPECT_EQ(read_text_file(d.file("a.out")), "new a\n");
            EXPECT_EQ(read_text_file(d.file("a.ind")), "new index\n");
        } else {
            if (how == end::dropped) {
                safe_output::drop_run_outputs();
            } else {
                for (const std::string &name : names_in(d.path()))
                    if (name.rfind(".a.out.tmp", 0) == 0) {
                        spit(d.file("other"), "another's\n");
                        ASSERT_EQ(std::rename(d.file("other").c_str(), d.file(name).c_str()), 0);
                    }
                EXPECT_FALSE(safe_output::place_run_outputs());
                EXPECT_EQ(log.count("}: its temporary file was replaced by another file"), 1) << log.text();
            }
            EXPECT_EQ(read_text_file(d.file("summary")), "old summary\n");
            EXPECT_EQ(read_text_file(d.file("a.out")), "old a\n");
            EXPECT_FALSE(fs::exists(d.file("a.ind")));
            EXPECT_EQ(log.count(kept), 1) << log.text();
        }
        EXPECT_EQ(read_text_file(d.file("u.out")), "new u\n");
        EXPECT_EQ(read_text_file(d.file("u.ind")), "new u index\n");
        EXPECT_EQ(names_in(d.path()), how == end::placed
                                          ? (std::vector<std::string>{"a.ind", "a.out", "summary", "u.ind", "u.out"})
                                          : (std::vector<std::string>{"a.out", "summary", "u.ind", "u.out"}));
        // The holding ended: a commit places again.
        safe_output after;
        ASSERT_TRUE(after.open(d.file("after")));
        EXPECT_TRUE(after.commit());
        EXPECT_TRUE(fs::exists(d.file("after")));
    }
}

// A set is put in place one file after the other, each earlier file kept
// until the last is in place: when one cannot be placed (here a directory
// made at its name after the outputs were opened), those placed before it
// are put back, a name that had no file is left without one, and the
// message names every file of the set as kept.
TEST(SafeOutput, SetIsReplacedWholeOrPutBack)
{
    struct Row {
        const char *what;
        std::vector<std::string> names; // the set in the order it is placed
        std::vector<std::string> earlier; // those with an earlier file
        const char *blocked;             // made a directory after the open, or null
    };
    const Row rows[] = {
        {"all placed", {"a.out", "a.ind", "summary.alt1"}, {"a.out", "a.ind"}, nullptr},
        {"last blocked", {"a.out", "a.ind", "summary.alt1"}, {"a.out", "a.ind"}, "summary.alt1"},
        {"second blocked after a new name", {"new.out", "a.ind", "a.out"}, {"a.out"}, "a.ind"},
        {"pair, second blocked", {"a.out", "a.ind"}, {"a.out"}, "a.ind"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        ScratchDir d;
        for (const std::string &name : row.earlier)
            spit(d.file(name), "old " + name + "\n");
        std::vector<std::unique_ptr<safe_output>> outputs;
        std::vector<safe_output *> set;
        for (const std::string &name : row.names) {
            outputs.push_back(std::make_unique<safe_output>());
            ASSERT_TRUE(outputs.back()->open(d.file(name)));
            std::fputs(("new " + name + "\n").c_str(), outputs.back()->stream());
            set.push_back(outputs.back().get());
        }
        if (row.blocked != nullptr) {
            fs::create_directory(d.file(row.blocked));
            spit(d.file(row.blocked) + "/inside", "x");
        }
        LogCapture log;
        const bool committed = safe_output::commit_set(set);
        EXPECT_EQ(committed, row.blocked == nullptr);
        std::vector<std::string> left;
        for (const std::string &name : row.names) {
            left.push_back(name);
            if (name == (row.blocked ? row.blocked : "")) {
                EXPECT_TRUE(fs::is_directory(d.file(name)));
                continue;
            }
            const bool had = std::find(row.earlier.begin(), row.earlier.end(), name) != row.earlier.end();
            if (committed)
                EXPECT_EQ(read_text_file(d.file(name)), "new " + name + "\n") << name;
            else if (had)
                EXPECT_EQ(read_text_file(d.file(name)), "old " + name + "\n") << name;
            else {
                EXPECT_FALSE(fs::exists(d.file(name))) << name;
                left.pop_back();
            }
        }
        std::sort(left.begin(), left.end());
        EXPECT_EQ(names_in(d.path()), left); // no temporary and no earlier file left over
        if (!committed) {
            EXPECT_EQ(log.count(std::string("unable to write {") + d.file(row.blocked) + "}: Is a directory"), 1)
                << log.text();
            std::string set_names;
            for (size_t i = 0; i < row.names.size(); ++i)
                set_names += (i == 0 ? "" : i + 1 == row.names.size() ? " and " : ", ") +
                             ("{" + d.file(row.names[i]) + "}");
            EXPECT_EQ(log.count(set_names + " not written: the files at these names are kept as they were"), 1)
                << log.text();
        }
        EXPECT_FALSE(outputs_pending());
    }
}

// Each way an earlier file is kept while its set is placed: swapped to the
// temporary name; where names cannot be swapped (exFAT, vfat and many
// network shares refuse it), linked to a second name; where they cannot be
// linked either, renamed aside. A later member that cannot be placed (its
// rename fails) puts back every earlier file as it was; a set placed whole
// leaves no second name behind.
TEST(SafeOutput, EarlierFilesAreKeptWhereNamesCannotBeSwappedOrLinked)
{
    struct Way {
        const char *what;
        int swap_fails, link_fails;
    } ways[] = {
        {"swapped", 0, 0},
        {"no swap, linked", EINVAL, 0},
        {"neither swapped nor linked", EINVAL, EPERM},
    };
    const std::vector<std::string> names = {"a.out", "a.ind", "summary.alt1"}; // in the order placed
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    for (const Way &way : ways) {
        SCOPED_TRACE(way.what);
        ScratchDir d;
        // Earlier files of every byte, the kind a change would show.
        for (const std::string &name : names) {
            std::string bytes = "earlier " + name + "\n";
            for (int b = 0; b < 256; ++b)
                bytes += char(b);
            spit(d.file(name), bytes);
        }
        std::vector<std::string> earlier;
        for (const std::string &name : names)
            earlier.push_back(read_text_file(d.file(name)));
        for (const bool later_fails : {true, false}) {
            SCOPED_TRACE(later_fails ? "the last cannot be placed" : "all placed");
            placing_calls::reset();
            placing_calls::swap_fails = way.swap_fails;
            placing_calls::link_fails = way.link_fails;
            std::vector<std::unique_ptr<safe_output>> outputs;
            std::vector<safe_output *> set;
            for (const std::string &name : names) {
                outputs.push_back(std::make_unique<safe_output>());
                ASSERT_TRUE(outputs.back()->open(d.file(name)));
                std::fputs(("new " + name + "\n").c_str(), outputs.back()->stream());
                set.push_back(outputs.back().get());
            }
            if (later_fails)
                placing_calls::fails_onto = "/" + names.back();
            LogCapture log;
            const bool committed = safe_output::commit_set(set);
            const int swaps_refused = placing_calls::swaps_refused, links_refused = placing_calls::links_refused;
            placing_calls::reset();
            EXPECT_EQ(committed, !later_fails) << log.text();
            for (size_t i = 0; i < names.size(); ++i)
                EXPECT_EQ(read_text_file(d.file(names[i])), later_fails ? earlier[i] : "new " + names[i] + "\n")
                    << names[i];
            EXPECT_EQ(names_in(d.path()), sorted); // no temporary, no second name left
            // The way was the one asked for.
            EXPECT_EQ(swaps_refused > 0, way.swap_fails != 0);
            EXPECT_EQ(links_refused > 0, way.link_fails != 0);
            if (later_fails) {
                EXPECT_EQ(log.count("unable to write {" + d.file(names.back()) + "}: Input/output error"), 1)
                    << log.text();
                EXPECT_EQ(log.count("{" + d.file(names[0]) + "}, {" + d.file(names[1]) + "} and {" +
                                    d.file(names[2]) + "} not written: the files at these names are kept as they were"),
                          1)
                    << log.text();
                EXPECT_EQ(log.count("could not put back"), 0) << log.text();
            }
            EXPECT_FALSE(outputs_pending());
        }
    }
}

namespace {

// The ways an earlier file is kept while its set is placed, as the
// stand-ins play them.
struct KeptWay {
    const char *what;
    int swap_fails, link_fails;
};
const KeptWay kept_ways[] = {
    {"swapped", 0, 0},
    {"no swap, linked", EINVAL, 0},
    {"neither swapped nor linked, renamed aside", EINVAL, EPERM},
};

// Earlier files of every byte at `names` in `d`; their contents.
std::vector<std::string> write_earlier_files(const ScratchDir &d, const std::vector<std::string> &names)
{
    std::vector<std::string> earlier;
    for (const std::string &name : names) {
        std::string bytes = "earlier " + name + "\n";
        for (int b = 0; b < 256; ++b)
            bytes += char(b);
        spit(d.file(name), bytes);
        earlier.push_back(bytes);
    }
    return earlier;
}

// A set of new outputs at `paths`, each holding `text` and its name.
struct OpenSet {
    std::vector<std::unique_ptr<safe_output>> outputs;
    std::vector<safe_output *> set;
    bool open(const std::vector<std::string> &paths, const std::string &text)
    {
        for (const std::string &path : paths) {
            outputs.push_back(std::make_unique<safe_output>());
            if (!outputs.back()->open(path))
                return false;
            std::fputs((text + " " + fs::path(path).filename().string() + "\n").c_str(), outputs.back()->stream());
            set.push_back(outputs.back().get());
        }
        return true;
    }
};

// The second name the earlier file at `placed` is kept under while its set
// is placed: the temporary name it is swapped to, the link beside it, or
// the unique name it is renamed aside to (the last file made).
std::string second_name_of(const KeptWay &way, const safe_output &placed, const std::string &last_made)
{
    if (way.swap_fails == 0)
        return placed.temp_path();
    return way.link_fails == 0 ? placed.temp_path() + ".old" : last_made;
}

} // namespace

// An earlier file that cannot be put back when its set is not placed (the
// rename back refused) is said once, with the name it is kept at, which
// holds it; the line that says the set's files are kept names only those
// that are. Also when the earlier file was renamed aside and neither the
// new file nor it could then be put at the name.
TEST(SafeOutput, AnEarlierFileThatCannotBePutBackIsSaidOnceWhereItIs)
{
    struct Row {
        KeptWay way;
        bool first_not_placed; // the first output's own placing fails, not the last's
    };
    const Row rows[] = {
        {kept_ways[0], false},
        {kept_ways[1], false},
        {kept_ways[2], false},
        {kept_ways[2], true},
    };
    const std::vector<std::string> names = {"a.out", "a.ind", "summary.alt1"}; // in the order placed
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.way.what) + (row.first_not_placed ? ", the first not placed" : ""));
        ScratchDir d;
        const std::vector<std::string> earlier = write_earlier_files(d, names);
        OpenSet outs;
        ASSERT_TRUE(outs.open({d.file(names[0]), d.file(names[1]), d.file(names[2])}, "new"));
        placing_calls::reset();
        placing_calls::swap_fails = row.way.swap_fails;
        placing_calls::link_fails = row.way.link_fails;
        std::string made, kept_at;
        std::unique_ptr<FailingFileCall> refused;
        placing_calls::after_made = [&](const char *name) { made = name; };
        // Renames from the earlier file's second name refused once it
        // holds it: right after the first file is in place, or right after
        // its earlier file was renamed aside.
        placing_calls::after_placed = [&](const char *to) {
            if (refused || to != (row.first_not_placed ? made : d.file(names[0])))
                return;
            kept_at = second_name_of(row.way, *outs.set[0], made);
            refused = std::make_unique<FailingFileCall>("rename", kept_at, EBUSY);
        };
        placing_calls::fails_onto = "/" + names[row.first_not_placed ? 0 : 2];
        LogCapture log;
        EXPECT_FALSE(safe_output::commit_set(outs.set));
        placing_calls::reset();
        refused.reset();
        EXPECT_EQ(log.count("could not put back the earlier {" + d.file(names[0]) +
                            "}: Device or resource busy; it is kept as {" + kept_at + "}"),
                  1)
            << log.text();
        EXPECT_EQ(read_text_file(kept_at), earlier[0]);
        if (row.first_not_placed)
            EXPECT_FALSE(fs::exists(d.file(names[0])));
        else
            EXPECT_EQ(read_text_file(d.file(names[0])), "new " + names[0] + "\n");
        for (size_t i = 1; i < names.size(); ++i)
            EXPECT_EQ(read_text_file(d.file(names[i])), earlier[i]) << names[i];
        std::vector<std::string> left = {names[1], names[2], fs::path(kept_at).filename().string()};
        if (!row.first_not_placed)
            left.push_back(names[0]);
        std::sort(left.begin(), left.end());
        EXPECT_EQ(names_in(d.path()), left); // no other temporary or second name
        // The one line that says the set is kept names the other two only.
        EXPECT_EQ(log.count("not written"), 1) << log.text();
        for (const LogCapture::Entry &e : log.entries()) {
            if (e.text.find("not written") != std::string::npos) {
                EXPECT_EQ(e.text, "ERROR: {" + d.file(names[1]) + "} and {" + d.file(names[2]) +
                                      "} not written: the files at these names are kept as they were\n");
            }
        }
        EXPECT_FALSE(outputs_pending());
    }
}

// A set whose first output went where no file was and whose last cannot be
// placed: the first is removed again. When even that fails, the file is
// said once as the new one left at its name (no earlier file is lost), and
// the set's line names only the output kept as it was.
TEST(SafeOutput, ANewFileThatCannotBeRemovedAgainIsSaidOnceAsNew)
{
    ScratchDir d;
    const std::string earlier = write_earlier_files(d, {"a.ind"})[0]; // none at a.out
    OpenSet outs;
    ASSERT_TRUE(outs.open({d.file("a.out"), d.file("a.ind")}, "new"));
    placing_calls::reset();
    placing_calls::fails_onto = "/a.ind";
    LogCapture log;
    {
        FailingFileCall kept("unlink", d.file("a.out"), EBUSY);
        EXPECT_FALSE(safe_output::commit_set(outs.set));
    }
    placing_calls::reset();
    EXPECT_EQ(log.count("could not remove the new {" + d.file("a.out") +
                        "}, placed where no file was: Device or resource busy"),
              1)
        << log.text();
    EXPECT_EQ(log.count("could not put back"), 0) << log.text();
    EXPECT_EQ(read_text_file(d.file("a.out")), "new a.out\n");
    EXPECT_EQ(read_text_file(d.file("a.ind")), earlier);
    EXPECT_EQ(names_in(d.path()), (std::vector<std::string>{"a.ind", "a.out"})); // no temporary left
    EXPECT_EQ(log.count("not written"), 1) << log.text();
    EXPECT_EQ(log.count("{" + d.file("a.ind") + "} not written: the files at this name are kept as they were"), 1)
        << log.text();
    EXPECT_FALSE(outputs_pending());
}

// An earlier file that cannot be removed once its set is in place: the set
// is placed all the same, and the one message is a warning naming where
// the earlier file is left.
TEST(SafeOutput, AnEarlierFileLeftAfterItsSetIsPlacedIsAWarningNamingIt)
{
    const std::vector<std::string> names = {"a.out", "a.ind"};
    for (const KeptWay &way : kept_ways) {
        SCOPED_TRACE(way.what);
        ScratchDir d;
        const std::vector<std::string> earlier = write_earlier_files(d, names);
        OpenSet outs;
        ASSERT_TRUE(outs.open({d.file(names[0]), d.file(names[1])}, "new"));
        placing_calls::reset();
        placing_calls::swap_fails = way.swap_fails;
        placing_calls::link_fails = way.link_fails;
        std::string made, left;
        std::unique_ptr<FailingFileCall> refused;
        placing_calls::after_made = [&](const char *name) { made = name; };
        placing_calls::after_placed = [&](const char *to) {
            if (refused || to != d.file(names[0]))
                return;
            left = second_name_of(way, *outs.set[0], made);
            refused = std::make_unique<FailingFileCall>("unlink", left, EBUSY);
        };
        LogCapture log;
        EXPECT_TRUE(safe_output::commit_set(outs.set));
        placing_calls::reset();
        refused.reset();
        ASSERT_EQ(log.entries().size(), 1u) << log.text();
        EXPECT_EQ(log.entries()[0].level, L_WARNING) << log.text();
        EXPECT_EQ(log.count("could not remove the earlier {" + d.file(names[0]) +
                            "}: Device or resource busy; it is left as {" + left + "}"),
                  1)
            << log.text();
        EXPECT_EQ(read_text_file(left), earlier[0]);
        for (const std::string &name : names)
            EXPECT_EQ(read_text_file(d.file(name)), "new " + name + "\n") << name;
        EXPECT_FALSE(outputs_pending());
    }
}

// Two threads place a set of the same names at once (one folder, named
// three ways): the first, right after its first file is in place, or right
// before its last file goes in place, waits a while for the second to have
// placed its whole set. The folder's lock keeps the second waiting until
// the first set is whole (a lock let go before the last file would let the
// second set in under it), so each set is placed whole, one after the
// other, and the files at the names are all of the one placed last. Also
// in a folder whose run lock this process holds itself, where a set waits
// on no lock of its own process but the sets still go one after the other.
TEST(SafeOutput, TwoSetsPlacedAtOnceInOneFolderAreEachWhole)
{
    const struct {
        const char *what;
        bool run_lock_held_here;
        bool before_last; // else held after its first file
    } cases[] = {
        {"a folder of no run, held after its first file", false, false},
        {"a folder of no run, held before its last file", false, true},
        {"a folder whose run lock this process holds, held after its first file", true, false},
        {"a folder whose run lock this process holds, held before its last file", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir d;
        fs::create_directory(d.file("sub"));
        fs::create_directory_symlink(d.path(), d.file("link"));
        const std::vector<std::string> names = {"a.out", "a.ind", "summary.alt1"};
        const std::vector<std::string> paths = {d.file(names[0]), d.file("sub/../") + names[1],
                                                d.file("link/") + names[2]};
        write_earlier_files(d, names);
        int run_lock = -1;
        if (c.run_lock_held_here) {
            run_lock = open(d.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ASSERT_EQ(flock(run_lock, LOCK_EX | LOCK_NB), 0);
            ASSERT_EQ(note_directory_lock(run_lock), 0);
        }
        const auto wait_before = placing_lock_wait();
        set_placing_lock_wait(std::chrono::seconds(5));
        OpenSet first, second;
        ASSERT_TRUE(first.open(paths, "first"));
        ASSERT_TRUE(second.open(paths, "second"));
        std::atomic<bool> first_held{false}, second_done{false};
        std::atomic<int> first_result{-1}, second_result{-1};
        const auto hold_first = [&] {
            first_held = true;
            for (int i = 0; i < 200 && !second_done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        placing_calls::reset();
        if (c.before_last)
            placing_calls::before_placed = [&](const char *from, const char *) {
                if (!first_held && read_text_file(from) == "first " + names[2] + "\n")
                    hold_first();
            };
        else
            placing_calls::after_placed = [&](const char *to) {
                if (!first_held && read_text_file(to) == "first " + names[0] + "\n")
                    hold_first();
            };
        std::thread one([&] { first_result = safe_output::commit_set(first.set) ? 1 : 0; });
        for (int i = 0; i < 5000 && !first_held; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::thread two([&] {
            second_result = safe_output::commit_set(second.set) ? 1 : 0;
            second_done = true;
        });
        one.join();
        two.join();
        placing_calls::reset();
        set_placing_lock_wait(wait_before);
        if (run_lock >= 0) {
            forget_directory_lock(run_lock);
            close(run_lock);
        }
        EXPECT_TRUE(first_held);
        EXPECT_EQ(first_result, 1);
        EXPECT_EQ(second_result, 1);
        for (const std::string &name : names)
            EXPECT_EQ(read_text_file(d.file(name)), "second " + name + "\n") << name;
        EXPECT_EQ(names_in(d.path()), (std::vector<std::string>{"a.ind", "a.out", "link", "sub", "summary.alt1"}));
    }
}

// A set placed in a folder another process's run works in, which lets go
// after 0.1 s: a wait past the longest is the longest (not none), and the
// set is placed once the folder is free; from the window's thread
// (no_wait_for_other_runs) it is refused at once whatever the wait, the
// earlier files kept, while any other thread keeps the wait that is set.
TEST(SafeOutput, ASetWaitsForAFolderAnotherRunWorksInButNotFromTheWindowsThread)
{
    const struct {
        const char *what;
        long long wait_ms;
        bool placer_waits_on_none; // the placing thread is the window's
        bool other_waits_on_none;  // another thread is the window's
        bool placed;               // else refused at once
        const char *folder = nullptr; // the set's, below the scratch folder (null: that one)
    } cases[] = {
        {"a wait past the longest", 10000000000000LL, false, false, true},
        {"the window's thread, a long wait", 60000, true, false, false},
        {"another thread while the window's waits on none", 60000, false, true, true},
        // The folder's name said escaped.
        {"the window's thread, a folder named with an escape sequence", 60000, true, false, false, "w\x1b[33mw"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir d;
        const std::string at = c.folder != nullptr ? std::string(c.folder) + "/" : std::string();
        const std::string folder = c.folder != nullptr ? d.file(c.folder) : d.path();
        fs::create_directories(folder);
        const std::vector<std::string> names = {at + "s.beh", at + "s.ctrl"};
        const std::vector<std::string> earlier = write_earlier_files(d, names);
        auto other = std::make_unique<OtherProcessLock>(folder);
        ASSERT_TRUE(other->took());
        const auto wait_before = placing_lock_wait();
        set_placing_lock_wait(std::chrono::milliseconds(c.wait_ms));
        EXPECT_EQ(placing_lock_wait(), std::min(std::chrono::milliseconds(c.wait_ms), longest_placing_lock_wait));
        OpenSet set;
        ASSERT_TRUE(set.open({d.file(names[0]), d.file(names[1])}, "new"));
        std::atomic<bool> done{false};
        // Timed from before the other process's lock starts its 0.1 s.
        const auto began = std::chrono::steady_clock::now();
        std::thread lets_go([&] {
            for (int i = 0; i < 100 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            other.reset();
        });
        LogCapture log;
        std::unique_ptr<no_wait_for_other_runs> window(c.other_waits_on_none ? new no_wait_for_other_runs : nullptr);
        bool placed = false;
        std::thread placer([&] {
            std::unique_ptr<no_wait_for_other_runs> here(c.placer_waits_on_none ? new no_wait_for_other_runs : nullptr);
            placed = safe_output::commit_set(set.set);
            done = true;
        });
        placer.join();
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        window.reset();
        lets_go.join();
        set_placing_lock_wait(wait_before);
        EXPECT_EQ(placed, c.placed);
        if (c.placed) {
            EXPECT_GE(took, 0.1);
            for (const std::string &name : names)
                EXPECT_EQ(read_text_file(d.file(name)), "new " + name + "\n") << name;
        } else {
            // Refused at once, not after the minute's wait: far below it
            // even on a machine busy with other work.
            EXPECT_LT(took, 30.0);
            EXPECT_EQ(set.set[0]->error(), EBUSY);
            EXPECT_EQ(set.set[0]->reason(),
                      "another quelp1 run is working in {" + escaped_name(fs::canonical(folder).string()) + "}");
            for (size_t i = 0; i < names.size(); ++i)
                EXPECT_EQ(read_text_file(d.file(names[i])), earlier[i]) << names[i];
        }
        EXPECT_EQ(names_in(folder), (std::vector<std::string>{"s.beh", "s.ctrl"}));
    }
}

// Folders whose lock cannot be taken (a file system without locks): each
// set is placed without it, and each folder is said once however often and
// by whatever asks for its lock (a set placed there, a desktop run's lock
// of its working directory).
TEST(SafeOutput, AFolderWithoutLocksIsSaidOnceAndWrittenAll)
{
    ScratchDir first, second, third;
    const struct {
        const char *what;
        const ScratchDir &folder;
        bool run_lock; // else a set placed there
    } steps[] = {
        {"a set placed in the first folder", first, false},
        {"a second set placed there", first, false},
        {"a set placed in a second folder", second, false},
        {"a run's lock of its working directory", third, true},
        {"a set placed there", third, false},
    };
    LogCapture log;
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        const std::string folder = fs::canonical(step.folder.path()).string();
        FailingFileCall no_locks("flock", folder, ENOLCK);
        if (step.run_lock) {
            const fs::path was = fs::current_path();
            fs::current_path(folder);
            run_directory_lock lock;
            EXPECT_EQ(lock_directory_for_run(lock), "");
            EXPECT_FALSE(lock.held());
            fs::current_path(was);
        } else {
            OpenSet set;
            ASSERT_TRUE(set.open({step.folder.file("a.out"), step.folder.file("a.ind")}, step.what));
            EXPECT_TRUE(safe_output::commit_set(set.set));
            EXPECT_EQ(read_text_file(step.folder.file("a.ind")), std::string(step.what) + " a.ind\n");
        }
        EXPECT_EQ(log.count("cannot lock the folder {" + folder + "}: No locks available\n"), 1) << log.text();
    }
    EXPECT_EQ(log.entries().size(), 3u) << log.text();
    for (const LogCapture::Entry &e : log.entries())
        EXPECT_EQ(e.level, L_WARNING) << e.text;
}

// A folder's lock interrupted by a signal is tried again: a run's lock of
// its working directory is taken, a set is placed. One interrupted at every
// try is bounded: the run is refused, with the reason, and a set is
// refused at the end of its wait with that reason, its earlier files kept
// and no lock file left. A run lock whose directory cannot be looked at
// (the lock then unknown as this process's own) is refused with the
// reason too: the sets the run places there never wait on its own lock.
// No wait is set, so a set waiting on a lock is refused at once.
TEST(SafeOutput, AnInterruptedLockIsTakenAgainAndAnUnnotedOneRefused)
{
    const struct {
        const char *what;
        bool run_lock;     // else a set placed in the folder
        long interrupted;  // flocks of the folder that fail with EINTR first (-1: all)
        bool unseen;       // the folder cannot be looked at through the lock (EIO)
        bool done;         // the run lock held, or the set placed
        const char *said;  // the reason said (none: nothing said)
    } cases[] = {
        {"a run lock interrupted once", true, 1, false, true, nullptr},
        {"a run lock interrupted at every try", true, -1, false, false, "Interrupted system call"},
        {"a run lock whose folder cannot be looked at", true, 0, true, false, "Input/output error"},
        {"a set's lock interrupted a few times", false, 3, false, true, nullptr},
        // Not every time, so that a loop that never gives up ends too.
        {"a set's lock interrupted at every try", false, 100000, false, false, "Interrupted system call"},
    };
    // Every folder lives to the end: none is said as one said before
    // through a reused inode.
    std::vector<std::unique_ptr<ScratchDir>> folders;
    for (size_t i = 0; i < std::size(cases); ++i)
        folders.push_back(std::make_unique<ScratchDir>());
    const std::vector<std::string> names = {"a.out", "a.ind"};
    const auto wait_before = placing_lock_wait();
    set_placing_lock_wait(std::chrono::milliseconds(0));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.what);
        const ScratchDir &d = *folders[i];
        const std::string folder = fs::canonical(d.path()).string();
        const std::vector<std::string> earlier = write_earlier_files(d, names);
        LogCapture log;
        auto interrupted = std::make_unique<FailingFileCall>("flock", folder, EINTR, c.interrupted);
        if (c.unseen)
            fstat_fails_on_folder = folder;
        OpenSet set;
        ASSERT_TRUE(set.open({d.file(names[0]), d.file(names[1])}, "new"));
        if (c.run_lock) {
            const fs::path was = fs::current_path();
            fs::current_path(folder);
            run_directory_lock lock;
            EXPECT_EQ(lock_directory_for_run(lock),
                      c.done ? "" : "The lock of this directory cannot be taken: " + std::string(c.said) +
                                        ": run not started.\n{" + folder + "}");
            EXPECT_EQ(lock.held(), c.done);
            interrupted.reset();
            fstat_fails_on_folder.clear();
            // Held by this process, or refused and let go: not waited on.
            EXPECT_TRUE(safe_output::commit_set(set.set));
            lock.release();
            fs::current_path(was);
        } else {
            EXPECT_EQ(safe_output::commit_set(set.set), c.done);
            interrupted.reset();
        }
        const bool placed = c.run_lock || c.done;
        for (size_t k = 0; k < names.size(); ++k)
            EXPECT_EQ(read_text_file(d.file(names[k])), placed ? "new " + names[k] + "\n" : earlier[k]) << names[k];
        // No lock file, nor the temporary one is made under, is left.
        EXPECT_EQ(names_in(d.path()), (std::vector<std::string>{"a.ind", "a.out"}));
        if (c.said == nullptr || c.run_lock) {
            EXPECT_EQ(log.text(), "");
        } else {
            EXPECT_EQ(set.set[0]->error(), EINTR);
            EXPECT_EQ(set.set[0]->reason(), c.said);
            EXPECT_EQ(log.count("unable to write {" + d.file(names[0]) + "}: " + c.said + "\n"), 1) << log.text();
        }
    }
    set_placing_lock_wait(wait_before);
}

// A folder's lock that fails for any reason but a file system without
// locks (descriptors running out as the lock file is made, its mode that
// cannot be set, a look at it or its flock failing) refuses a batch run in
// the folder and keeps a set placed there out, with the reason, every
// earlier file kept; no file it made is left.
TEST(SafeOutput, ALockThatFailsRefusesTheRunAndLeavesNoFileItMade)
{
    const struct {
        const char *what;
        int makes_fail;  // making the lock file fails so (0: it is made)
        int mode_fails;  // its fchmod fails so
        bool unseen;     // the look at it made fails (EIO)
        int flock_fails; // its flock fails so
        const char *said;
    } cases[] = {
        {"descriptors run out as it is made", EMFILE, 0, false, 0, "Too many open files"},
        {"its mode cannot be set", 0, EIO, false, 0, "Input/output error"},
        {"the look at the file made fails", 0, 0, true, 0, "Input/output error"},
        {"its flock fails with EIO", 0, 0, false, EIO, "Input/output error"},
        {"its flock fails with EACCES", 0, 0, false, EACCES, "Permission denied"},
        {"its flock fails with ENOSPC", 0, 0, false, ENOSPC, "No space left on device"},
    };
    const auto wait_before = placing_lock_wait();
    set_placing_lock_wait(std::chrono::milliseconds(0));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir d;
        const std::string folder = fs::canonical(d.path()).string();
        const std::vector<std::string> earlier = write_earlier_files(d, {"a.out", "a.ind"});
        OpenSet set;
        ASSERT_TRUE(set.open({d.file("a.out"), d.file("a.ind")}, "new"));
        const auto failing = [&](const std::function<void()> &use) {
            lock_file_makes_fail = c.makes_fail;
            fchmod_fails = c.mode_fails;
            fstat_fails_on_names_from = c.unseen ? folder + "/.quelp1.lock" : "";
            std::unique_ptr<FailingFileCall> flocks(c.flock_fails != 0 ? new FailingFileCall("flock", folder, c.flock_fails)
                                                                      : nullptr);
            use();
            lock_file_makes_fail = 0;
            fchmod_fails = 0;
            fstat_fails_on_names_from.clear();
        };
        const std::string reason = "cannot lock the folder {" + folder + "}: " + c.said;
        LogCapture log;
        // A batch run in the folder.
        const fs::path was = fs::current_path();
        fs::current_path(folder);
        failing([] { EXPECT_FALSE(lock_working_directory()); });
        unlock_working_directory();
        fs::current_path(was);
        EXPECT_EQ(log.text(), "ERROR: " + reason + ": run not started\n");
        for (const std::string &name : names_in(d.path())) // the earlier files, and the set's temporaries
            EXPECT_EQ(name.find(".quelp1.lock"), std::string::npos) << name;
        // A set placed there.
        log.clear();
        failing([&] { EXPECT_FALSE(safe_output::commit_set(set.set)); });
        EXPECT_EQ(set.set[0]->reason(), reason);
        EXPECT_EQ(log.count("unable to write {" + d.file("a.out") + "}: " + reason + "\n"), 1) << log.text();
        EXPECT_EQ(read_text_file(d.file("a.out")), earlier[0]);
        EXPECT_EQ(read_text_file(d.file("a.ind")), earlier[1]);
        EXPECT_EQ(names_in(d.path()), (std::vector<std::string>{"a.ind", "a.out"}));
    }
    set_placing_lock_wait(wait_before);
}

// A lock file that cannot be removed as its holder lets go, or the name
// it was made under once it is at its own (or once its lock failed), is
// said, and left: it holds no lock.
TEST(SafeOutput, ALockFileOrTheNameItWasMadeUnderThatCannotBeRemovedIsSaid)
{
    const struct {
        const char *what;
        const char *refused;   // the names whose removal fails (EPERM), in the folder
        int mode_fails;        // the fchmod of the lock file made fails so (0: set)
        const char *said;      // the warning, up to the name's end when it is a temporary's
        const char *left;      // what the folder holds after (a temporary's name up to its unique ending)
    } cases[] = {
        {"the lock file, as its holder lets go", ".quelp1.lock", 0,
         "Warning: the lock file {%/.quelp1.lock} could not be removed: Operation not permitted; it is left, and "
         "holds no lock\n",
         ".quelp1.lock"},
        {"the name it was made under, once at its own", ".quelp1.lock.tmp*", 0,
         "Warning: the lock file's temporary {%/.quelp1.lock.tmp", ".quelp1.lock.tmp"},
        {"the name it was made under, its mode not set", ".quelp1.lock.tmp*", EIO,
         "Warning: the lock file's temporary {%/.quelp1.lock.tmp", ".quelp1.lock.tmp"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir d;
        const std::string folder = fs::canonical(d.path()).string();
        std::string said = c.said;
        said.replace(said.find('%'), 1, folder);
        LogCapture log;
        {
            FailingFileCall refused("unlink", folder + "/" + c.refused, EPERM);
            folder_lock lock;
            ASSERT_TRUE(lock.open(folder));
            fchmod_fails = c.mode_fails;
            EXPECT_EQ(lock.take_now(), c.mode_fails == 0 ? folder_lock::taken : folder_lock::failed);
            fchmod_fails = 0;
            lock.release();
        }
        ASSERT_EQ(log.entries().size(), 1u) << log.text();
        EXPECT_EQ(log.entries()[0].level, L_WARNING);
        const std::string text = log.entries()[0].text;
        if (said.back() == '\n') {
            EXPECT_EQ(text, said);
        } else {
            EXPECT_EQ(text.substr(0, said.size()), said);
            EXPECT_EQ(text.substr(said.size() + 6),
                      "} could not be removed: Operation not permitted; it is left, and holds nothing\n");
        }
        const std::vector<std::string> left = names_in(d.path());
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].substr(0, std::strlen(c.left)), c.left);
        EXPECT_EQ(left[0].size(), std::strlen(c.left) + (said.back() == '\n' ? 0 : 6));
    }
}

// The lock file is at its name only with its mode set (0644, under a umask
// of 077 too, which would give 0600): made under a temporary name, its
// mode set, locked, then put at its name without replacing anything, by a
// hard link, or where the file system has none (exFAT, vfat) by a rename
// that replaces nothing; where it has neither, made at its name and its
// mode set there. Another run's lock file made at the name meanwhile is
// never replaced: its lock is the folder's. No temporary is left, and the
// lock file goes when its holder lets go.
TEST(SafeOutput, TheLockFileIsAtItsNameOnlyWithItsModeSet)
{
    const struct {
        const char *what;
        int link_fails;         // every hard link fails so (0: linked)
        int no_replace_fails;   // every rename that replaces nothing fails so (0: renamed)
        bool made_at_name;      // at its name before its mode is set
        bool another_meanwhile; // another run makes and holds the lock file as this one sets its mode
    } cases[] = {
        {"a file system with hard links", 0, 0, false, false},
        {"no hard links, as on exFAT and vfat", EPERM, 0, false, false},
        {"neither hard links nor a rename that replaces nothing", EPERM, EINVAL, true, false},
        {"hard links, another run making the lock file meanwhile", 0, 0, false, true},
        {"no hard links, another run making the lock file meanwhile", EPERM, 0, false, true},
    };
    const mode_t umask_before = umask(077);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir d;
        const std::string folder = fs::canonical(d.path()).string();
        const std::string lock_file = folder + "/.quelp1.lock";
        placing_calls::reset();
        placing_calls::link_fails = c.link_fails;
        placing_calls::no_replace_fails = c.no_replace_fails;
        int modes_set = 0;
        bool at_name_before_mode = false;
        std::unique_ptr<OtherProcessLock> other;
        ino_t others = 0;
        before_fchmod = [&](int fd) {
            if (name_of_descriptor(fd).compare(0, lock_file.size(), lock_file) != 0)
                return;
            ++modes_set;
            at_name_before_mode = fs::exists(fs::symlink_status(lock_file));
            if (c.another_meanwhile && !other) {
                other = std::make_unique<OtherProcessLock>(folder);
                struct stat st;
                others = other->took() && stat(lock_file.c_str(), &st) == 0 ? st.st_ino : 0;
            }
        };
        LogCapture log;
        folder_lock lock;
        ASSERT_TRUE(lock.open(folder));
        const folder_lock::outcome got = lock.take_now();
        before_fchmod = nullptr;
        // Where it is made at its name, the file first made for nothing.
        EXPECT_EQ(modes_set, c.made_at_name ? 2 : 1);
        EXPECT_EQ(at_name_before_mode, c.made_at_name);
        struct stat st {};
        ASSERT_EQ(stat(lock_file.c_str(), &st), 0);
        EXPECT_EQ(names_in(d.path()), std::vector<std::string>{".quelp1.lock"});
        if (c.another_meanwhile) {
            EXPECT_EQ(got, folder_lock::held_elsewhere);
            EXPECT_NE(others, 0u);
            EXPECT_EQ(st.st_ino, others); // the other run's, not replaced
            other.reset();                // it lets go, removing its file
        } else {
            EXPECT_EQ(got, folder_lock::taken);
            EXPECT_EQ(st.st_mode & 07777, 0644u);
            EXPECT_EQ(placing_calls::links_refused, c.link_fails != 0 ? 1 : 0);
            EXPECT_EQ(placing_calls::no_replaces_refused, c.no_replace_fails != 0 ? 1 : 0);
        }
        lock.release();
        EXPECT_EQ(names_in(d.path()), std::vector<std::string>{});
        EXPECT_EQ(log.text(), "");
    }
    placing_calls::reset();
    umask(umask_before);
}

// A lock file removed between its open and its flock (its holder let go),
// made again by another run or not, is looked at again: the lock held is
// the one of the file at the name, which keeps every other taker out.
TEST(SafeOutput, ALockFileRemovedBetweenItsOpenAndItsFlockIsLookedAtAgain)
{
    const struct {
        const char *what;
        bool made_again;
    } cases[] = {
        {"removed, and made again by another run", true},
        {"removed", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir d;
        const std::string folder = fs::canonical(d.path()).string();
        const std::string lock_file = folder + "/.quelp1.lock";
        spit(lock_file, ""); // left by a run that ended at once
        bool removed = false;
        after_lock_file_opened = [&] {
            if (removed)
                return;
            removed = true;
            ASSERT_EQ(unlink(lock_file.c_str()), 0);
            if (c.made_again)
                spit(lock_file, "");
        };
        folder_lock mine;
        ASSERT_TRUE(mine.open(folder));
        EXPECT_EQ(mine.take_now(), folder_lock::taken);
        after_lock_file_opened = nullptr;
        EXPECT_TRUE(removed);
        folder_lock other;
        ASSERT_TRUE(other.open(folder));
        EXPECT_EQ(other.take_now(), folder_lock::held_elsewhere);
        other.release();
        mine.release();
        EXPECT_EQ(names_in(d.path()), std::vector<std::string>{});
    }
}

// The temporaries a run ended at once (killed) left beside the outputs of
// a run (an output's temporary name, and the second name ".old" of an
// earlier file) are said, each once with what it may hold, in a folder
// whose lock this process holds or takes for the look; none is removed.
// Names like them of no output of the run are not said, nor is anything
// in a folder where another run works.
TEST(SafeOutput, TemporariesARunEndedAtOnceLeftAreSaidAndKept)
{
    const struct {
        const char *what;
        bool held_here;      // this process holds the working folder's run lock
        bool held_elsewhere; // another run works in the working folder
        bool alt_elsewhere;  // another run works in the folder alt
        std::vector<std::string> said;
    } cases[] = {
        {"the working folder held by the run, alt free", true, false, false, {"a1", "a2", "alt"}},
        {"neither held: each taken for the look", false, false, false, {"a1", "a2", "alt"}},
        {"another run working in alt", true, false, true, {"a1", "a2"}},
        {"another run working in the working folder", false, true, false, {"alt"}},
    };
    const std::map<std::string, std::string> words = {
        {"a1", "Warning: {.a.out.tmpAb12Cd} was left by a run that ended at once (killed): an unfinished {a.out}, "
               "or the earlier one kept while its outputs were put in place; it is left as it is\n"},
        {"a2", "Warning: {.a.out.tmpXy34Zw.old} was left by a run that ended at once (killed): a second name of the "
               "earlier {a.out}, kept while its outputs were put in place; it is left as it is\n"},
        {"alt", "Warning: {alt/.alt.out.tmp0a1B2c} was left by a run that ended at once (killed): an unfinished "
                "{alt/alt.out}, or the earlier one kept while its outputs were put in place; it is left as it is\n"},
    };
    const std::vector<std::string> left = {".a.out.tmpAb12Cd", ".a.out.tmpXy34Zw.old", "alt/.alt.out.tmp0a1B2c"};
    // Like them, but of no output of the run, or not of the temporaries' form.
    const std::vector<std::string> like = {".a.out.tmpAb12C", ".a.out.tmpAb12Cde", ".b.out.tmpAb12Cd",
                                           ".a.out.tmpAb-2Cd", "a.out.tmpAb12Cd", ".a.out.tmpAb12Cd.older",
                                           ".a.ind.tmpAb12Cd.bak", "alt/.a.out.tmpAb12Cd"};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir d;
        fs::create_directory(d.file("alt"));
        for (const std::string &name : left)
            spit(d.file(name), "earlier " + name + "\n");
        for (const std::string &name : like)
            spit(d.file(name), "like " + name + "\n");
        const std::vector<std::string> before = names_in(d.path()), alt_before = names_in(d.file("alt"));
        const fs::path was = fs::current_path();
        fs::current_path(d.path());
        {
            std::unique_ptr<OtherProcessLock> here(c.held_elsewhere ? new OtherProcessLock(d.path()) : nullptr);
            std::unique_ptr<OtherProcessLock> alt(c.alt_elsewhere ? new OtherProcessLock(d.file("alt")) : nullptr);
            run_directory_lock lock;
            if (c.held_here) {
                ASSERT_EQ(lock.take(), run_directory_lock::taken);
            }
            LogCapture log;
            say_leftover_temporaries({"a.out", "a.ind", "alt/alt.out"});
            std::string expected;
            for (const std::string &s : c.said)
                expected += words.at(s);
            EXPECT_EQ(log.text(), expected);
        }
        fs::current_path(was);
        EXPECT_EQ(names_in(d.path()), before);
        EXPECT_EQ(names_in(d.file("alt")), alt_before);
        for (const std::string &name : left)
            EXPECT_EQ(read_text_file(d.file(name)), "earlier " + name + "\n");
    }
}

// A folder its user may write in but not read (modes 0333, 0300, 0311) is
// locked through its lock file, made there: as the working folder,
// another run holding it refuses the run, and once free the run holds it
// and places its own sets there; as the folder of a set placed from a
// working folder that can be locked, another run holding it keeps the set
// out, earlier files kept, and once free the set is placed. Nothing is
// said of a lock not taken, and the lock file is gone once let go. An
// open of the lock file interrupted (EINTR) or refused for now (EAGAIN)
// is made again. Tried as a user who is not root (nobody, 65534, owning
// the folder), for whom the mode stops reads; the other run is another
// process.
TEST(SafeOutput, AFolderItsUserMayWriteButNotReadIsLockedThroughItsLockFile)
{
    const struct {
        const char *what;
        const char *unread; // the folder below the working folder ("": that folder)
        mode_t mode;
        int open_fails;     // the error the first opens of the lock file fail with, in each process (0: none)
    } cases[] = {
        {"the working folder, 0333", "", 0333, 0},
        {"the working folder, 0300", "", 0300, 0},
        {"the working folder, 0311", "", 0311, 0},
        {"the folder of a set placed from another, 0333", "out", 0333, 0},
        {"the folder of a set placed from another, 0300", "out", 0300, 0},
        {"the folder of a set placed from another, 0311", "out", 0311, 0},
        {"the working folder, its lock file's opens interrupted", "", 0333, EINTR},
        {"the folder of a set, its lock file's opens refused for now", "out", 0333, EAGAIN},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir d;
        const std::string top = fs::canonical(d.path()).string();
        const std::string folder = *c.unread != '\0' ? top + "/" + c.unread : top;
        const std::string &work = top;
        const bool working_folder_unread = folder == work;
        if (!working_folder_unread)
            fs::create_directory(folder);
        // As root the child is nobody, who owns the folder, so that its
        // owner's bits bind it; any other user owns it already.
        if (geteuid() == 0) {
            ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
        }
        ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
        if (!working_folder_unread) {
            ASSERT_EQ(chmod(top.c_str(), 0755), 0);
        }
        const std::string placed_in = working_folder_unread ? "" : std::string(c.unread) + "/";
        lock_file_opens_fail = c.open_fails;
        lock_file_opens_failing = c.open_fails != 0 ? 3 : 0;
        const pid_t child = fork(); // each process fails its first opens
        if (child != 0)
            lock_file_opens_failing = 0;
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                _exit(2);
            if (chdir(work.c_str()) != 0)
                _exit(3);
            // The other run: holds the folder's lock until told to go.
            int ready[2], release[2];
            if (pipe(ready) != 0 || pipe(release) != 0)
                _exit(10);
            const pid_t other = fork();
            if (other == 0) {
                close(release[1]); // the child's close ends the read below
                run_directory_lock held;
                char go = 0;
                _exit(chdir(folder.c_str()) == 0 && held.take() == run_directory_lock::taken &&
                              write(ready[1], "x", 1) == 1 && read(release[0], &go, 1) >= 0
                          ? 0
                          : 1);
            }
            // Only the other run writes `ready`: its end without the lock
            // ends the read below.
            close(ready[1]);
            char got = 0;
            if (other < 0 || read(ready[0], &got, 1) != 1)
                _exit(11);
            LogCapture log;
            set_placing_lock_wait(std::chrono::milliseconds(0));
            run_directory_lock lock;
            const std::string refused = lock_directory_for_run(lock);
            if (working_folder_unread) {
                if (refused.find("Another quelp1 run is working in this directory") != 0 || lock.held())
                    _exit(4);
            } else {
                OpenSet kept_out;
                if (refused != "" || !lock.held() || !kept_out.open({placed_in + "a.out", placed_in + "a.ind"}, "kept out") ||
                    safe_output::commit_set(kept_out.set) || kept_out.set[0]->error() != EBUSY)
                    _exit(5);
            }
            close(release[1]);
            int other_status = 0;
            if (waitpid(other, &other_status, 0) != other || !WIFEXITED(other_status) ||
                WEXITSTATUS(other_status) != 0)
                _exit(12);
            set_placing_lock_wait(std::chrono::seconds(5));
            if (lock_directory_for_run(lock) != "" || !lock.held() || lock.error() != 0)
                _exit(6);
            for (const char *round : {"new", "newer"}) {
                OpenSet set;
                if (!set.open({placed_in + "a.out", placed_in + "a.ind"}, round) || !safe_output::commit_set(set.set))
                    _exit(7);
                if (read_text_file(placed_in + "a.ind") != std::string(round) + " a.ind\n")
                    _exit(8);
            }
            lock.release();
            _exit(log.count("cannot lock") == 0 ? 0 : 9);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_EQ(chmod(folder.c_str(), 0700), 0);
        EXPECT_EQ(chmod(top.c_str(), 0700), 0);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 2 || WEXITSTATUS(status) == 3)
            GTEST_SKIP() << "no other user can reach the scratch folder here";
        // 4: the run not refused while the other holds the lock; 5: the set
        // not kept out then (EBUSY); 6: the run lock not held once free;
        // 7, 8: the sets not placed; 9: a lock said not taken; 10 to 12:
        // the other run could not be made, take the lock or end.
        EXPECT_EQ(WEXITSTATUS(status), 0);
        // What is left: the set, no temporary, no lock file.
        EXPECT_EQ(names_in(folder), (std::vector<std::string>{"a.ind", "a.out"}));
    }
}

namespace {

// Runs `body` in a child process as the user `uid` (its group the same
// number) under the umask `mask`, in the folder `dir`: what body gives, or
// -1 when the child cannot become that user or reach the folder.
int run_as(uid_t uid, mode_t mask, const std::string &dir, const std::function<int()> &body)
{
    const pid_t child = fork();
    if (child == 0) {
        if (uid != geteuid() && (setgid(uid) != 0 || setuid(uid) != 0))
            _exit(100);
        umask(mask);
        _exit(chdir(dir.c_str()) == 0 ? body() : 100);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -2;
    return WEXITSTATUS(status) == 100 ? -1 : WEXITSTATUS(status);
}

// In the working folder: takes its run lock, or places a set there (no
// wait): 0 when it is taken (`free`) or refused as held by another run,
// else 1.
int take_run_lock_or_place_a_set(bool set, bool free)
{
    if (set) {
        OpenSet placed;
        if (!placed.open({"a.out", "a.ind"}, "new"))
            return 1;
        const bool done = safe_output::commit_set(placed.set);
        return done == free && (free || placed.set[0]->error() == EBUSY) ? 0 : 1;
    }
    run_directory_lock lock;
    return lock.take() == (free ? run_directory_lock::taken : run_directory_lock::held_elsewhere) ? 0 : 1;
}

} // namespace

// Every user of a folder takes the same lock there, whoever made the lock
// file and under whatever umask, whether the user may read the folder or
// not (root may read any): while one user's run holds it, another user's
// run is refused and another user's set kept out; once it lets go, the
// other takes it. No lock file is left. Tried as root, who acts as the
// other users.
TEST(SafeOutput, EveryUserOfAFolderTakesTheSameLock)
{
    const struct {
        const char *what;
        mode_t folder_mode; // of a folder root owns
        uid_t holder;
        mode_t holder_umask;
        uid_t other;
        bool other_places_a_set; // else it takes the run lock
    } cases[] = {
        {"two users who may not read the folder, the first under umask 077", 0333, 65534, 077, 65533, false},
        {"the same, the second placing a set", 0333, 65534, 077, 65533, true},
        {"root holding, a user who may not read the folder asking", 0333, 0, 022, 65534, false},
        {"root holding, a set placed by a user who may not read the folder", 0333, 0, 022, 65534, true},
        {"a user who may not read the folder holding, root asking", 0333, 65534, 022, 0, false},
        {"two users of a shared folder with the sticky bit, the first under umask 077", 01777, 65534, 077, 65533,
         false},
    };
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can act as other users here";
    const auto wait_before = placing_lock_wait();
    set_placing_lock_wait(std::chrono::milliseconds(0));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir d;
        const std::string folder = fs::canonical(d.path()).string() + "/shared";
        fs::create_directory(folder);
        ASSERT_EQ(chmod(folder.c_str(), c.folder_mode), 0);
        ASSERT_EQ(chmod(d.path().c_str(), 0755), 0);
        {
            OtherProcessLock holder(folder, c.holder, c.holder_umask);
            ASSERT_TRUE(holder.took());
            const int refused =
                run_as(c.other, 022, folder, [&] { return take_run_lock_or_place_a_set(c.other_places_a_set, false); });
            if (refused == -1)
                GTEST_SKIP() << "no other user can reach the scratch folder here";
            EXPECT_EQ(refused, 0);
        }
        EXPECT_EQ(run_as(c.other, 022, folder, [&] { return take_run_lock_or_place_a_set(c.other_places_a_set, true); }),
                  0);
        const std::vector<std::string> left =
            c.other_places_a_set ? std::vector<std::string>{"a.ind", "a.out"} : std::vector<std::string>{};
        EXPECT_EQ(names_in(folder), left);
    }
    set_placing_lock_wait(wait_before);
}

// What stands at the lock file's name and keeps the lock from being taken
// refuses a run in the folder and keeps out a set placed there, naming the
// file and why, the earlier files kept; it is left as it is. Tried as
// nobody (65534) when root, whom no file's mode stops.
TEST(SafeOutput, WhatStandsAtTheLockFilesNameRefusesTheRunNamingIt)
{
    const struct {
        const char *what;
        void (*make)(const std::string &lock_file);
        const char *said;
        mode_t folder_mode = 0777;
        const char *folder_name = "work";
    } cases[] = {
        {"a folder", [](const std::string &p) { fs::create_directory(p); }, "is a directory"},
        // The names said escaped.
        {"a folder, in a folder named with an escape sequence", [](const std::string &p) { fs::create_directory(p); },
         "is a directory", 0777, "w\x1b[33mw"},
        {"a folder, in a folder its user may not read", [](const std::string &p) { fs::create_directory(p); },
         "is a directory", 0333},
        {"a link to a file",
         [](const std::string &p) {
             spit(p + ".target", "");
             fs::create_symlink(p + ".target", p);
         },
         "is a symbolic link"},
        {"a link to nothing", [](const std::string &p) { fs::create_symlink("nowhere", p); }, "is a symbolic link"},
        {"a FIFO", [](const std::string &p) { ASSERT_EQ(mkfifo(p.c_str(), 0666), 0); }, "is not a regular file"},
        {"a file its user may not open",
         [](const std::string &p) {
             spit(p, "");
             ASSERT_EQ(chmod(p.c_str(), 0), 0);
         },
         "cannot be opened: Permission denied"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir d;
        const std::string folder = fs::canonical(d.path()).string() + "/" + c.folder_name;
        const std::string lock_file = folder + "/.quelp1.lock";
        fs::create_directory(folder);
        c.make(lock_file);
        const std::vector<std::string> earlier =
            write_earlier_files(d, {c.folder_name + std::string("/a.out"), c.folder_name + std::string("/a.ind")});
        const fs::file_type kind = fs::symlink_status(lock_file).type();
        ASSERT_EQ(chmod(folder.c_str(), c.folder_mode), 0);
        ASSERT_EQ(chmod(d.path().c_str(), 0755), 0);
        const int checked = run_as(geteuid() == 0 ? 65534 : geteuid(), 022, folder, [&] {
            LogCapture log;
            run_directory_lock lock;
            const std::string refused = lock_directory_for_run(lock);
            const std::string box = "The lock file of this directory " + std::string(c.said) +
                                    ": run not started.\n{" + escaped_name(lock_file) + "}";
            OpenSet set;
            if (!set.open({folder + "/a.out", folder + "/a.ind"}, "new"))
                return 1;
            const bool placed = safe_output::commit_set(set.set);
            const std::string reason = "the lock file {" + escaped_name(lock_file) + "} " + c.said;
            const std::string line = "unable to write {" + escaped_name(folder) + "/a.out}: " + reason + "\n";
            if (refused != box || lock.held() || placed || set.set[0]->reason() != reason || log.count(line) != 1) {
                std::fprintf(stderr, "refused: %s\nset: %s\nlog: %s\n", refused.c_str(),
                             set.set[0]->reason().c_str(), log.text().c_str());
                return 1;
            }
            return 0;
        });
        EXPECT_EQ(chmod(folder.c_str(), 0700), 0);
        if (checked == -1)
            GTEST_SKIP() << "no other user can reach the scratch folder here";
        EXPECT_EQ(checked, 0);
        EXPECT_EQ(read_text_file(folder + "/a.out"), earlier[0]);
        EXPECT_EQ(read_text_file(folder + "/a.ind"), earlier[1]);
        EXPECT_EQ(fs::symlink_status(lock_file).type(), kind);
    }
}

// While a step that must end whole runs, its thread holds back every
// ending signal of the tables, the real-time ones too, but a fault's (its
// handler defers it); a thread made there takes them all again, as the
// program's other threads do, so that none waits on a thread that never
// takes it.
TEST(SafeOutput, TheEndingSignalsAreHeldBackWhileASetIsPlacedAndTakenAgainByAThreadMadeThere)
{
    sigset_t placing, taken;
    {
        ending_signals_held held;
        pthread_sigmask(SIG_BLOCK, nullptr, &placing);
        std::thread([&taken] {
            take_ending_signals_here();
            pthread_sigmask(SIG_BLOCK, nullptr, &taken);
        }).join();
    }
    std::vector<std::pair<int, bool>> held_back; // each signal, and whether placing holds it back
    for (const EndingSignal &row : ending_signals)
        held_back.push_back({row.signal_number, true});
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number)
        held_back.push_back({number, true});
    for (const EndingSignal &row : sent_fault_signals)
        held_back.push_back({row.signal_number, false});
    for (const auto &[number, held] : held_back) {
        SCOPED_TRACE(number);
        EXPECT_EQ(sigismember(&placing, number), held ? 1 : 0);
        EXPECT_EQ(sigismember(&taken, number), 0);
    }
}

TEST(SafeOutput, PendingTemporariesAreRemovedOnRequest)
{
    ScratchDir d;
    safe_output out;
    ASSERT_TRUE(out.open(d.file("out.dat")));
    EXPECT_EQ(names_in(d.path()).size(), 1u);
    remove_pending_outputs();
    EXPECT_TRUE(names_in(d.path()).empty());
}

// However many outputs a run holds until its end, each temporary is in the
// table an ending signal's handler walks: every one is removed (and the
// one past the file-size limit found by its whole name), or, when the run
// ends well, every one is placed.
TEST(SafeOutput, EveryOutputARunHoldsIsRemovedOnASignalOrPlaced)
{
    constexpr int held = 150;
    for (const bool signalled : {true, false}) {
        SCOPED_TRACE(signalled ? "signalled" : "placed");
        ScratchDir d;
        LogCapture log;
        safe_output::hold_run_outputs();
        const std::string last = d.file("alternative " + std::to_string(held - 1) + ".out");
        for (int i = 0; i < held; ++i) {
            safe_output out;
            ASSERT_TRUE(out.open(d.file("alternative " + std::to_string(i) + ".out")));
            std::fputs(i == held - 1 ? std::string(500, 'x').c_str() : "x", out.stream());
            ASSERT_TRUE(out.commit());
        }
        EXPECT_EQ(names_in(d.path()).size(), size_t(held));
        if (signalled) {
            ASSERT_NE(pending_output_of_size(500), nullptr);
            EXPECT_EQ(std::string(pending_output_of_size(500)), last);
            remove_pending_outputs();
            EXPECT_EQ(names_in(d.path()), std::vector<std::string>{});
            safe_output::drop_run_outputs();
        } else {
            EXPECT_TRUE(safe_output::place_run_outputs());
            const std::vector<std::string> names = names_in(d.path());
            EXPECT_EQ(names.size(), size_t(held));
            EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string &n) { return n[0] == '.'; }), 0);
            EXPECT_EQ(read_text_file(last), std::string(500, 'x'));
        }
        EXPECT_FALSE(outputs_pending());
    }
}

// The file renamed over the output is the one written: when the temporary
// name was made to hold something else (another user's link in a shared
// directory), nothing is renamed, the link's target keeps its content and
// the output name keeps what it held.
TEST(SafeOutput, ATemporaryNameThatNoLongerHoldsTheFileMadeIsNotRenamed)
{
    ScratchDir d;
    spit(d.file("out.dat"), "earlier\n");
    spit(d.file("victim"), "someone else's\n");
    safe_output out;
    ASSERT_TRUE(out.open(d.file("out.dat")));
    std::fputs("new content\n", out.stream());
    const std::string temp = out.temp_path();
    ASSERT_EQ(unlink(temp.c_str()), 0);
    ASSERT_EQ(symlink(d.file("victim").c_str(), temp.c_str()), 0);
    LogCapture log;
    EXPECT_FALSE(out.commit());
    EXPECT_EQ(out.reason(), "its temporary file was replaced by another file");
    EXPECT_EQ(log.count("unable to write {" + d.file("out.dat") + "}: its temporary file was replaced"), 1)
        << log.text();
    EXPECT_FALSE(fs::is_symlink(d.file("out.dat")));
    EXPECT_EQ(read_text_file(d.file("out.dat")), "earlier\n");
    EXPECT_EQ(read_text_file(d.file("victim")), "someone else's\n");
    EXPECT_EQ(names_in(d.path()), (std::vector<std::string>{"out.dat", "victim"}));
}

// A temporary file that cannot be looked at when it is closed (its name,
// or the file made) is not put in place, and the failure says the
// system's reason, not that another file took its name.
TEST(SafeOutput, ATemporaryThatCannotBeLookedAtIsSaidWithTheSystemsReason)
{
    const struct {
        const char *what;
        bool name; // else the file made
    } cases[] = {{"its name", true}, {"the file made", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir d;
        spit(d.file("out.dat"), "earlier\n");
        safe_output out;
        ASSERT_TRUE(out.open(d.file("out.dat")));
        std::fputs("new content\n", out.stream());
        if (c.name)
            lstat_fails_on = out.temp_path();
        else
            fstat_fails_on = out.descriptor();
        LogCapture log;
        const bool committed = out.commit();
        lstat_fails_on.clear();
        fstat_fails_on = -1;
        EXPECT_FALSE(committed);
        EXPECT_EQ(out.error(), EIO);
        EXPECT_EQ(out.reason(), "Input/output error");
        EXPECT_EQ(log.count("unable to write {" + d.file("out.dat") + "}: Input/output error\n"), 1) << log.text();
        EXPECT_EQ(log.count("replaced"), 0) << log.text();
        EXPECT_EQ(read_text_file(d.file("out.dat")), "earlier\n");
        EXPECT_EQ(names_in(d.path()), std::vector<std::string>{"out.dat"});
    }
}

// A caller that tells the user itself (a message box) gets the reason and
// nothing is logged, so the failure is said once.
TEST(SafeOutput, FailuresOfAnOutputThatIsNotLoggedAreOnlyReturned)
{
    ScratchDir d;
    fs::create_directory(d.file("dir.pdf"));
    struct Case {
        std::string path;
        const char *reason;
    } cases[] = {
        {d.file("missing/out.pdf"), "No such file or directory"},
        // What stands at the name is said as the same name found at the
        // commit would be.
        {d.file("dir.pdf"), "Is a directory"},
        {"/dev/null", "not a file that can be replaced"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        LogCapture log;
        safe_output out(false);
        EXPECT_FALSE(out.open(c.path));
        EXPECT_EQ(out.reason(), c.reason);
        EXPECT_EQ(log.text(), "");
    }
    // A failure at the commit: the output name became a directory.
    LogCapture log;
    safe_output out(false);
    ASSERT_TRUE(out.open(d.file("late.pdf")));
    fs::create_directory(d.file("late.pdf"));
    EXPECT_FALSE(out.commit());
    EXPECT_EQ(out.reason(), "Is a directory");
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(names_in(d.path()), (std::vector<std::string>{"dir.pdf", "late.pdf"}));
}

// The output whose temporary file reached a size is found by it (the one a
// write past the file-size limit was stopped in).
TEST(SafeOutput, ThePendingOutputOfASizeIsFound)
{
    ScratchDir d;
    safe_output small, large;
    ASSERT_TRUE(small.open(d.file("small.out")));
    ASSERT_TRUE(large.open(d.file("large.ind")));
    std::fputs("12345", small.stream());
    std::fputs(std::string(300, 'x').c_str(), large.stream());
    std::fflush(small.stream());
    std::fflush(large.stream());
    ASSERT_NE(pending_output_of_size(300), nullptr);
    EXPECT_EQ(std::string(pending_output_of_size(300)), d.file("large.ind"));
    EXPECT_EQ(pending_output_of_size(301), nullptr);
    large.discard();
    EXPECT_EQ(pending_output_of_size(300), nullptr);
}

// Other temporaries noted are removed with the pending outputs: files,
// then their directories; after a fatal message the files kept for the
// user stay. A forgotten directory takes its files with it. None noted is
// dropped, however many.
TEST(SafeOutput, NotedTemporariesAreRemovedWithThePendingOutputs)
{
    for (bool after_fatal : {false, true}) {
        SCOPED_TRACE(after_fatal ? "after a fatal message" : "on an ending signal");
        ScratchDir d;
        fs::create_directory(d.file("kept"));
        spit(d.file("kept/inputs.dat"), "season\n");
        spit(d.file("log"), "messages\n");
        note_temporary(d.file("kept"), TEMPORARY_DIRECTORY);
        note_temporary(d.file("kept/inputs.dat"), TEMPORARY_FILE);
        note_temporary(d.file("log"), TEMPORARY_FILE_KEPT_AFTER_FATAL);
        safe_output out;
        ASSERT_TRUE(out.open(d.file("kept/inputs.dat")));
        remove_temporaries(after_fatal);
        EXPECT_EQ(names_in(d.path()), after_fatal ? std::vector<std::string>{"log"} : std::vector<std::string>{});
        forget_temporary(d.file("log"));
        forget_temporary(d.file("kept"));
    }
    // Forgotten: left alone.
    ScratchDir d;
    fs::create_directory(d.file("dir"));
    spit(d.file("dir/file"), "x");
    spit(d.file("dirt"), "x");
    note_temporary(d.file("dir"), TEMPORARY_DIRECTORY);
    note_temporary(d.file("dir/file"), TEMPORARY_FILE);
    note_temporary(d.file("dirt"), TEMPORARY_FILE);
    forget_temporary(d.file("dir"));
    remove_temporaries(false);
    EXPECT_EQ(names_in(d.path()), std::vector<std::string>{"dir"});
    EXPECT_EQ(names_in(d.file("dir")), std::vector<std::string>{"file"});
    // However many are noted, every one is removed.
    ScratchDir many;
    for (int i = 0; i < 40; ++i) {
        // Appended to, not put before: GCC 12 takes a prefix inserted into
        // a temporary string for an overlapping copy (-Wrestrict).
        std::string name = "t";
        name += std::to_string(i);
        const std::string path = many.file(name);
        spit(path, "x");
        note_temporary(path, TEMPORARY_FILE);
    }
    remove_temporaries(false);
    EXPECT_EQ(names_in(many.path()), std::vector<std::string>{});
    forget_temporary(many.path());
}
