// Capture of the desktop program's standard error in a file of the working
// directory (see stderr_capture.h).
#include "modes/stderr_capture.h"

#include "engine/log.h"
#include "files/safe_output.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The capture in place. The directory is held open, so the file is found
// again at the end even when the program changed its working directory.
struct capture_state {
    bool active = false;
    bool created = false;  // this run made the file
    int saved_fd = -1;     // standard error before the capture, -1 when closed
    int dir_fd = -1;       // the directory that holds the file
    dev_t dev = 0;         // the file, to know it again at the end
    ino_t ino = 0;
    std::string name;
};
capture_state capture;

// capture.saved_fd while the capture is in place, else -1: read by a
// signal handler on any thread.
std::atomic<int> terminal_fd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads it");

// What the program writes through stdio's standard error while a capture
// is asked for, kept as it is written: a full disk or a file-size limit
// may leave the file without it, and the error box still has to say it.
// The start of the text is enough for the box; a fixed buffer, so that a
// message about memory running out is kept too.
struct kept_text {
    std::mutex lock;
    char text[16384];
    size_t used = 0;
    bool file_short = false; // a write to the file failed: it lacks text
};
kept_text kept;

// Standard error as stdio had it before the capture, and the stream put
// in its place while a capture is asked for. The stream is made once and
// never closed, so a thread still holding it at the end writes on safely.
FILE *original_stderr = nullptr;
FILE *keeping_stream = nullptr;

// Writes all of `size` bytes to `fd`; the number written.
size_t write_all(int fd, const char *data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

// The keeping stream's writer: the text goes where standard error goes
// (the captured file) and into `kept`; what the file could not hold goes
// to where standard error went before the capture, so the terminal still
// shows it. Every byte counts as written: the text is kept either way.
ssize_t keep_and_write(void *, const char *data, size_t size) noexcept
{
    std::lock_guard<std::mutex> hold(kept.lock);
    const size_t room = sizeof kept.text - kept.used;
    const size_t copied = size < room ? size : room;
    std::memcpy(kept.text + kept.used, data, copied);
    kept.used += copied;
    const int saved_errno = errno;
    const size_t written = write_all(STDERR_FILENO, data, size);
    if (written < size && capture.active) {
        kept.file_short = true;
        if (capture.saved_fd >= 0) {
            // The text is kept for the box; a terminal that fails too has no
            // place left to be told.
            (void)write_all(capture.saved_fd, data + written, size - written);
        }
    }
    errno = saved_errno;
    return static_cast<ssize_t>(size);
}

// Puts the keeping stream in stdio's place of standard error, with an
// empty text. When no stream can be made, standard error writes as before
// and nothing is kept.
void start_keeping()
{
    {
        std::lock_guard<std::mutex> hold(kept.lock);
        kept.used = 0;
        kept.file_short = false;
    }
    if (keeping_stream == nullptr) {
        cookie_io_functions_t io{};
        io.write = keep_and_write;
        keeping_stream = ::fopencookie(nullptr, "w", io);
        if (keeping_stream == nullptr)
            return;
        // Written as it comes, like standard error itself.
        std::setvbuf(keeping_stream, nullptr, _IONBF, 0);
    }
    if (stderr != keeping_stream) {
        std::fflush(stderr);
        original_stderr = stderr;
        stderr = keeping_stream;
    }
}

// Gives stdio its own standard error back.
void stop_keeping()
{
    if (original_stderr == nullptr)
        return;
    std::fflush(stderr);
    stderr = original_stderr;
    original_stderr = nullptr;
}

// Opens `name` in `dir_fd` for the capture without following a link and
// without waiting on a FIFO. Returns the descriptor, or -1 with `why` (a
// reason) or `err` (an error number) set. `created` tells whether the file
// is new; `opened` receives what was opened.
int open_capture_file(int dir_fd, const char *name, bool *created, const char **why, int *err,
                      struct stat *opened)
{
    const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    *created = false;
    int fd = ::openat(dir_fd, name, flags | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
        *created = true;
    } else if (errno != EEXIST) {
        *err = errno;
        return -1;
    } else {
        // Something is there already: only a regular file is opened at all,
        // so a FIFO or a device is never touched.
        struct stat there;
        if (::fstatat(dir_fd, name, &there, AT_SYMLINK_NOFOLLOW) != 0) {
            *err = errno;
            return -1;
        }
        if (S_ISLNK(there.st_mode)) {
            *why = "it is a symbolic link";
            return -1;
        }
        if (!S_ISREG(there.st_mode)) {
            *why = "it is not a regular file";
            return -1;
        }
        fd = ::openat(dir_fd, name, flags);
        if (fd < 0) {
            if (errno == ELOOP)
                *why = "it is a symbolic link";
            else
                *err = errno;
            return -1;
        }
    }
    // What was opened is checked, not what was seen before the open.
    struct stat &st = *opened;
    if (::fstat(fd, &st) != 0) {
        *err = errno;
    } else if (!S_ISREG(st.st_mode)) {
        *why = "it is not a regular file";
    } else if (st.st_nlink != 1) {
        // Emptying it would empty the file under its other names too.
        *why = "the file has other names";
    } else if (!*created && ::ftruncate(fd, 0) != 0) {
        *err = errno;
    } else {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return fd;
    }
    // The capture fails (said by the caller): the file this run made is
    // removed as far as it can be, nothing was written to it.
    ::close(fd);
    if (*created)
        (void)::unlinkat(dir_fd, name, 0);
    *created = false;
    return -1;
}

} // namespace

bool capture_stderr(const char *name)
{
    end_stderr_capture();
    start_keeping();

    const char *why = nullptr;
    int err = 0;
    bool created = false;
    int fd = -1;
    // Where standard error goes now, to send it back there at the end
    // (-1 when it is closed).
    std::fflush(stderr);
    const int saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    // The directory is held above the standard numbers too: with standard
    // error closed, open() would hand out 2, which the capture then takes.
    int dir_fd = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0 && dir_fd < 3) {
        const int high = ::fcntl(dir_fd, F_DUPFD_CLOEXEC, 3);
        ::close(dir_fd);
        dir_fd = high;
    }
    struct stat st {};
    if (dir_fd < 0)
        err = errno;
    else
        fd = open_capture_file(dir_fd, name, &created, &why, &err, &st);
    if (fd >= 0) {
        // Standard error and the terminal's descriptor change together: an
        // ending signal's handler says its words on the terminal, never in
        // the file alone.
        ending_signals_held switching;
        if (fd == STDERR_FILENO)
            ::fcntl(fd, F_SETFD, 0); // standard error was closed and the file took its number
        else if (::dup2(fd, STDERR_FILENO) < 0)
            err = errno;
        if (err == 0)
            terminal_fd = saved;
    }
    if (fd < 0 || err != 0) {
        if (fd >= 0)
            ::close(fd);
        if (created) // empty, and the failure is said below
            (void)::unlinkat(dir_fd, name, 0);
        if (saved >= 0)
            ::close(saved);
        if (dir_fd >= 0)
            ::close(dir_fd);
        log_msg(L_WARNING, "standard error not captured in %s: %s\n", name,
                why ? why : std::strerror(err));
        return false;
    }
    if (fd != STDERR_FILENO)
        ::close(fd);
    std::clearerr(stderr);

    // The keeping stream's writer reads the capture from any thread.
    std::lock_guard<std::mutex> hold(kept.lock);
    capture.active = true;
    capture.created = created;
    capture.saved_fd = saved;
    capture.dir_fd = dir_fd;
    capture.dev = st.st_dev;
    capture.ino = st.st_ino;
    capture.name = name;
    return true;
}

bool stderr_captured()
{
    return capture.active;
}

int stderr_before_capture()
{
    return terminal_fd.load();
}

size_t read_captured_stderr(char *buffer, size_t size)
{
    if (size == 0)
        return 0;
    std::fflush(stderr);
    {
        std::lock_guard<std::mutex> hold(kept.lock);
        if (original_stderr != nullptr && (!capture.active || kept.file_short)) {
            const size_t n = size < kept.used ? size : kept.used;
            std::memcpy(buffer, kept.text, n);
            return n;
        }
    }
    if (!capture.active)
        return 0;
    size_t n = 0;
    while (n < size) {
        ssize_t got = ::pread(STDERR_FILENO, buffer + n, size - n, static_cast<off_t>(n));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        n += static_cast<size_t>(got);
    }
    return n;
}

void end_stderr_capture()
{
    stop_keeping();
    if (!capture.active)
        return;
    std::fflush(stderr);
    {
        // As at the start: the handler of an ending signal finds either the
        // capture with the terminal's descriptor, or standard error back.
        ending_signals_held switching;
        terminal_fd = -1;
        if (capture.saved_fd >= 0) {
            ::dup2(capture.saved_fd, STDERR_FILENO);
            ::close(capture.saved_fd);
        } else {
            int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
            if (null_fd >= 0 && null_fd != STDERR_FILENO) {
                ::dup2(null_fd, STDERR_FILENO);
                ::close(null_fd);
            } else if (null_fd == STDERR_FILENO) {
                ::fcntl(null_fd, F_SETFD, 0);
            }
        }
    }
    std::clearerr(stderr);
    // Removed only when this run made it and the name still holds it: a
    // file put there meanwhile, or the user's own, stays.
    struct stat st;
    if (capture.created &&
        ::fstatat(capture.dir_fd, capture.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode) && st.st_dev == capture.dev && st.st_ino == capture.ino &&
        ::unlinkat(capture.dir_fd, capture.name.c_str(), 0) != 0)
        log_msg(L_ERROR, "unable to remove %s: %s\n", capture.name.c_str(), std::strerror(errno));
    ::close(capture.dir_fd);
    std::lock_guard<std::mutex> hold(kept.lock);
    capture = capture_state{};
}
