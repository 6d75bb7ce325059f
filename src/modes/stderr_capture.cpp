// Capture of the desktop program's standard error in a file of the working
// directory (see stderr_capture.h).
#include "modes/stderr_capture.h"

#include "engine/log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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
        if (fd == STDERR_FILENO)
            ::fcntl(fd, F_SETFD, 0); // standard error was closed and the file took its number
        else if (::dup2(fd, STDERR_FILENO) < 0)
            err = errno;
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

size_t read_captured_stderr(char *buffer, size_t size)
{
    if (!capture.active || size == 0)
        return 0;
    std::fflush(stderr);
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
    if (!capture.active)
        return;
    std::fflush(stderr);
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
    capture = capture_state{};
}
