// The start of a batch run, played whole (batch_main) in a child process
// of this test, with stand-ins for the system's looks at files and at the
// working folder: whether a real-time run reads its season is decided
// once, by opening its file, and a look that fails refuses the run with
// its reason; the working folder is asked once, and its answer kept; the
// last words of a run are written before its outputs are placed.
#include "modes/startup.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "support/cookie_stream.h"
#include "support/golden.h"
#include "support/program_runner.h"

namespace fs = std::filesystem;

namespace {

// The first look at a name ending so (an lstat, stat, access or open of
// it) fails with `look_error`, once (empty: none).
std::string first_look_fails_at;
int look_error = 0;
// The calls of getcwd, counted from 1 as the stand-in is armed, from
// which on every one fails as in a folder removed (ENOENT); 0: none.
int getcwd_fails_from = 0;
int getcwd_calls = 0;

bool look_fails(const char *path)
{
    if (first_look_fails_at.empty() || path == nullptr)
        return false;
    const size_t n = first_look_fails_at.size(), length = std::strlen(path);
    if (length < n || first_look_fails_at.compare(0, n, path + length - n) != 0)
        return false;
    first_look_fails_at.clear();
    errno = look_error;
    return true;
}

template <typename Call> Call real(const char *name)
{
    return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}

} // namespace

// Stand in for the C library's looks at a file and at the working folder
// in this test program (the link takes the program's own calls here).
extern "C" int lstat(const char *path, struct stat *st) noexcept
{
    static const auto call = real<int (*)(const char *, struct stat *)>("lstat");
    return look_fails(path) ? -1 : call(path, st);
}

extern "C" int stat(const char *path, struct stat *st) noexcept
{
    static const auto call = real<int (*)(const char *, struct stat *)>("stat");
    return look_fails(path) ? -1 : call(path, st);
}

extern "C" int access(const char *path, int how) noexcept
{
    static const auto call = real<int (*)(const char *, int)>("access");
    return look_fails(path) ? -1 : call(path, how);
}

extern "C" int open(const char *path, int flags, ...)
{
    static const auto call = real<int (*)(const char *, int, ...)>("open");
    mode_t mode = 0;
    if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    return look_fails(path) ? -1 : call(path, flags, mode);
}

extern "C" int openat(int dir, const char *path, int flags, ...)
{
    static const auto call = real<int (*)(int, const char *, int, ...)>("openat");
    mode_t mode = 0;
    if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    return look_fails(path) ? -1 : call(dir, path, flags, mode);
}

extern "C" char *getcwd(char *room, size_t size) noexcept
{
    static const auto call = real<char *(*)(char *, size_t)>("getcwd");
    if (getcwd_fails_from > 0 && ++getcwd_calls >= getcwd_fails_from) {
        errno = ENOENT;
        return nullptr;
    }
    return call(room, size);
}

namespace {

struct ChildRun {
    int status = -1;
    std::string out, err;
};

// Runs the batch program's start (batch_main, as main calls it) with
// `command_line` in `folder`, in a child process that first calls `arm`.
ChildRun run_in_child(const std::string &folder, const std::string &command_line, const std::function<void()> &arm)
{
    ScratchDir capture;
    const std::string out = capture.file("stdout"), err = capture.file("stderr");
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || e < 0 || dup2(o, STDOUT_FILENO) < 0 || dup2(e, STDERR_FILENO) < 0 ||
            chdir(folder.c_str()) != 0)
            _exit(90);
        arm();
        const int status = batch_main(command_line, QUELP_PROGRAM);
        std::fflush(nullptr);
        _exit(status);
    }
    ChildRun run;
    int raw = 0;
    if (child > 0 && waitpid(child, &raw, 0) == child && WIFEXITED(raw))
        run.status = WEXITSTATUS(raw);
    run.out = read_text_file(out);
    run.err = read_text_file(err);
    return run;
}

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// Standard output as a stream whose writes of a line starting with
// `refused`, alone, fail as on a pipe its reader closed (SIGPIPE ignored);
// every other write reaches the descriptor.
struct RefusingOutput {
    int fd = -1;
    char buffer[BUFSIZ];
    static inline std::string refused;
};

ssize_t write_unless_refused(void *cookie, const char *data, size_t size)
{
    auto *file = static_cast<RefusingOutput *>(cookie);
    const std::string text(data, size);
    if (text.find(RefusingOutput::refused) != std::string::npos && text.find('\n') == size - 1) {
        errno = EPIPE;
        return -1;
    }
    const ssize_t n = ::write(file->fd, data, size);
    return n < 0 ? -1 : n;
}

void refuse_on_standard_output(const std::string &text)
{
    RefusingOutput::refused = text;
    auto file = std::make_unique<RefusingOutput>();
    file->fd = ::dup(STDOUT_FILENO);
    FILE *stream = cookie_stream(std::move(file), "w", nullptr, write_unless_refused);
    if (stream == nullptr)
        _exit(91);
    stdout = stream;
}

} // namespace

// A real-time run without -f whose first look at realtime.dat fails (an
// I/O error, once; the file is there and would read) is refused with the
// reason, nothing made: its season is never taken as read when it was not.
// The output control file's releases (-c) would otherwise be played.
TEST(Startup, ARealTimeSeasonThatCannotBeOpenedRefusesTheRun)
{
    const struct {
        const char *what;
        const char *command_line;
        int error; // the first look at realtime.dat fails so (0: it reads)
    } cases[] = {
        {"flows from the data file, the look failing", "-b -is -c control.dat", EIO},
        {"flows from the archive, the look failing", "-b -i -c control.dat", EIO},
        {"flows from the data file, read", "-b -is -c control.dat", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir work;
        for (const char *name : {"tarnvale.desc", "flow.archive"})
            work.copy_data(name);
        work.copy_data("base.dat");
        fs::copy_file(work.file("base.dat"), work.file("realtime.dat"));
        fs::rename(work.file("base.dat"), work.file("control.dat"));
        const ChildRun run = run_in_child(work.path(), c.command_line, [&c] {
            first_look_fails_at = c.error != 0 ? "realtime.dat" : "";
            look_error = c.error;
        });
        if (c.error == 0) {
            EXPECT_EQ(run.status, 0) << run.out << run.err;
            EXPECT_TRUE(fs::exists(work.file("realtime/realtime.out"))) << run.out << run.err;
            continue;
        }
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        EXPECT_TRUE(contains(run.err, "Can't access data file \"realtime.dat\" for realtime run! (" +
                                          std::string(std::strerror(c.error)) + ")\n"))
            << run.err;
        EXPECT_TRUE(contains(run.out, "errors in the input files: run not started\n")) << run.out;
        EXPECT_FALSE(fs::exists(work.file("realtime"))) << run.out << run.err;
    }
}

// The working folder is asked once, at the start, and its answer kept: a
// folder that could be told then and never after runs on that answer,
// with nothing said of an answer it does not take; one that cannot be
// told at the start refuses the run.
TEST(Startup, TheWorkingFolderIsAskedOnceAndItsAnswerKept)
{
    const struct {
        const char *what;
        int fails_from; // the first ask of the working folder that fails
        int status;
    } cases[] = {
        {"told at the start only", 2, 0},
        {"never told", 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir work;
        for (const char *name : {"tarnvale.desc", "base.dat"})
            work.copy_data(name);
        const ChildRun run = run_in_child(work.path(), "-b -s", [&c] {
            getcwd_calls = 0;
            getcwd_fails_from = c.fails_from;
        });
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        const int said = contains(run.out + run.err, "the working folder cannot be told: No such file or directory")
                             ? 1 : 0;
        EXPECT_EQ(said, c.status) << run.out << run.err;
        EXPECT_EQ(fs::exists(work.file("summary.dat")), c.status == 0);
    }
}

// A Monte Carlo run whose last words are repeats of a warning folded into
// "Last message repeated": the line is written before the alternative's
// files are placed, so a standard output that cannot take it fails the
// run with the alternative's earlier files kept, as for any other message
// lost (before, it was written as the program ended, after the placing).
TEST(Startup, TheLastRepeatLineIsWrittenBeforeTheOutputsArePlaced)
{
    ScratchDir work;
    fs::copy(std::string(QUELP_SOURCE_DIR) + "/data", work.path(), fs::copy_options::recursive);
    // Fish spill hours that fill no six-hour slice: said at each game's
    // first dam, then repeated at the others, the game's last warnings.
    // The repeats of the other games are written with the line naming the
    // next game; those of the last game alone, as a line of their own.
    std::string season = read_text_file(work.file("base.dat"));
    for (size_t at; (at = season.find("fish_spill 95:200 (0:6, 18:24)")) != std::string::npos;)
        season.replace(at, 30, "fish_spill 95:200 (1:2)");
    work.write("base.dat", season);
    work.write("examples/.quelp1-alts", "archive_table\n");
    const std::string kept = work.file("examples/archive_table/archive_table.out");
    work.write("examples/archive_table/archive_table.out", "earlier\n");
    const ChildRun run = run_in_child(work.file("examples"), "-b -m -lw -r ../tarnvale.desc",
                                      [] { refuse_on_standard_output("Warning: Last message repeated"); });
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_TRUE(contains(run.out, "fill no six-hour slice, none taken\n")) << run.out;
    EXPECT_TRUE(contains(run.err, "quelp1: the run's messages could not be written to standard output: " +
                                      std::string(std::strerror(EPIPE))))
        << run.err;
    EXPECT_EQ(read_text_file(kept), "earlier\n");
}
