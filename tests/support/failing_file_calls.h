// Stand-ins for the C library's calls that move, place and remove files
// (rename, renameat2, link, linkat, unlink, rmdir), lock folders (flock)
// and list them (readdir), in a test program:
// include this header in one file of the program (the link then takes the
// program's calls to them, the library's included, here). Each does the
// real call unless told otherwise:
// - a FailingFileCall names a call and one of its paths (a path ending in
//   "*": every path that begins with what comes before it): that call
//   fails with the error given (every time, or the first so many times),
//   as a file system does (EBUSY for a file a
//   read-only bind mount covers, which can be neither moved nor replaced;
//   "flock" on a folder's absolute name, with its links followed, or of
//   its lock file or a lock file being made: ENOLCK for a file system
//   without locks; "unlink" also for unlinkat, by the whole name);
// - while an AsOnExfat lives, a swap of two names (RENAME_EXCHANGE) and a
//   hard link fail as they do on exFAT and vfat, which have neither (a
//   rename that replaces nothing, RENAME_NOREPLACE, they have);
// - the knobs of namespace placing_calls play a file system that swaps no
//   names, links none or renames none without replacing with a chosen
//   error (counting the calls refused),
//   fail one placing onto a name, or act right before or after a file is
//   put at a name, right after a unique file is made, or right before a
//   name is removed, or fail the listing of a folder (readdir)
//   (placing_calls::reset() sets them back).
#pragma once

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

struct FailingFileCall {
    // Fails the first `times` such calls, then does the real ones (-1:
    // fails every one).
    FailingFileCall(const char *call, std::string path, int err, long times = -1)
        : call_(call), path_(std::move(path)), err_(err), times_(times)
    {
        armed() = this;
    }
    ~FailingFileCall() { armed() = nullptr; }
    FailingFileCall(const FailingFileCall &) = delete;
    FailingFileCall &operator=(const FailingFileCall &) = delete;

    // True (errno set) when the call armed is `call` on `path`.
    static bool fails(const char *call, const char *path)
    {
        FailingFileCall *f = armed();
        if (f == nullptr || path == nullptr || std::strcmp(call, f->call_) != 0)
            return false;
        if (std::strncmp(path, "./", 2) == 0)
            path += 2;
        const bool any_below = !f->path_.empty() && f->path_.back() == '*';
        const bool named = any_below ? std::strncmp(path, f->path_.c_str(), f->path_.size() - 1) == 0
                                     : f->path_ == path;
        if (!named || f->times_ == 0)
            return false;
        if (f->times_ > 0)
            --f->times_;
        errno = f->err_;
        return true;
    }

private:
    static FailingFileCall *&armed()
    {
        static FailingFileCall *a = nullptr;
        return a;
    }
    const char *call_;
    std::string path_;
    int err_;
    long times_;
};

struct AsOnExfat {
    AsOnExfat() { on() = true; }
    ~AsOnExfat() { on() = false; }
    AsOnExfat(const AsOnExfat &) = delete;
    AsOnExfat &operator=(const AsOnExfat &) = delete;
    static bool &on()
    {
        static bool o = false;
        return o;
    }
};

namespace placing_calls {

// The error every swap of two names fails with (0: swapped).
inline int swap_fails = 0;
// The error every hard link fails with (0: linked).
inline int link_fails = 0;
// The error every rename that replaces nothing (RENAME_NOREPLACE) fails
// with (0: renamed).
inline int no_replace_fails = 0;
// Calls refused so far by the three above.
inline int swaps_refused = 0;
inline int links_refused = 0;
inline int no_replaces_refused = 0;
// The next swap or rename that would put a file at a name ending so fails
// with EIO, once (empty: none).
inline std::string fails_onto;
// Called before a swap or rename puts a file at a name, with the name of
// the file and the name it goes to.
inline std::function<void(const char *, const char *)> before_placed;
// Called after a swap or rename put a file at a name, with that name.
inline std::function<void(const char *)> after_placed;
// Called after a unique file was made (mkostemp), with its name.
inline std::function<void(const char *)> after_made;
// Called before a name is removed (unlink), with the name.
inline std::function<void(const char *)> before_removed;
// Every listing (readdir) of a folder whose name ends so fails with EIO
// (empty: none).
inline std::string listing_fails;

// Back to the real calls.
inline void reset()
{
    swap_fails = link_fails = no_replace_fails = swaps_refused = links_refused = no_replaces_refused = 0;
    fails_onto.clear();
    before_placed = nullptr;
    after_placed = nullptr;
    after_made = nullptr;
    before_removed = nullptr;
    listing_fails.clear();
}

inline bool is_the_one_to_fail(const char *to)
{
    const size_t n = fails_onto.size(), length = std::strlen(to);
    if (n == 0 || length < n || fails_onto.compare(0, n, to + length - n) != 0)
        return false;
    fails_onto.clear();
    errno = EIO;
    return true;
}

// True (errno set) when a swap of two names or a hard link is refused:
// with `on_exfat` as exFAT refuses it, or with `fails` (0: not), counted.
inline bool refused(int on_exfat, int fails, int &count)
{
    if (AsOnExfat::on()) {
        errno = on_exfat;
        return true;
    }
    if (fails == 0)
        return false;
    ++count;
    errno = fails;
    return true;
}

inline bool swap_refused() { return refused(EINVAL, swap_fails, swaps_refused); }
inline bool link_refused() { return refused(EPERM, link_fails, links_refused); }
inline bool no_replace_refused()
{
    if (no_replace_fails == 0)
        return false;
    ++no_replaces_refused;
    errno = no_replace_fails;
    return true;
}

// The whole name of `path` in the folder `dir` (a descriptor, or
// AT_FDCWD), as the system names the folder.
inline std::string whole_name(int dir, const char *path)
{
    if (dir == AT_FDCWD || path[0] == '/')
        return path;
    char link[32], folder[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", dir);
    const ssize_t n = readlink(link, folder, sizeof folder - 1);
    return n > 0 ? std::string(folder, size_t(n)) + "/" + path : std::string(path);
}

inline void placing(const char *from, const char *to)
{
    if (before_placed)
        before_placed(from, to);
}

inline int placed(int result, const char *to)
{
    if (result == 0 && after_placed)
        after_placed(to);
    return result;
}

template <typename Call> Call real(const char *name)
{
    return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}

// The library's own calls, looked up once when the program starts (a
// signal handler's unlink must not be the first to look).
struct real_calls {
    int (*rename)(const char *, const char *) = real<int (*)(const char *, const char *)>("rename");
    int (*renameat2)(int, const char *, int, const char *, unsigned) =
        real<int (*)(int, const char *, int, const char *, unsigned)>("renameat2");
    int (*link)(const char *, const char *) = real<int (*)(const char *, const char *)>("link");
    int (*linkat)(int, const char *, int, const char *, int) =
        real<int (*)(int, const char *, int, const char *, int)>("linkat");
    int (*unlink)(const char *) = real<int (*)(const char *)>("unlink");
    int (*unlinkat)(int, const char *, int) = real<int (*)(int, const char *, int)>("unlinkat");
    int (*rmdir)(const char *) = real<int (*)(const char *)>("rmdir");
    int (*mkostemp)(char *, int) = real<int (*)(char *, int)>("mkostemp");
    int (*flock)(int, int) = real<int (*)(int, int)>("flock");
    dirent *(*readdir)(DIR *) = real<dirent *(*)(DIR *)>("readdir");
};

inline const real_calls &library()
{
    static const real_calls calls;
    return calls;
}

inline const bool looked_up_at_start = (library(), true);

} // namespace placing_calls

extern "C" int rename(const char *from, const char *to) noexcept
{
    const auto call = placing_calls::library().rename;
    if (FailingFileCall::fails("rename", from) || FailingFileCall::fails("rename", to))
        return -1;
    if (placing_calls::is_the_one_to_fail(to))
        return -1;
    placing_calls::placing(from, to);
    return placing_calls::placed(call(from, to), to);
}

extern "C" int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned flags) noexcept
{
    const auto call = placing_calls::library().renameat2;
    if ((flags & RENAME_EXCHANGE) != 0 && placing_calls::swap_refused())
        return -1;
    if ((flags & RENAME_NOREPLACE) != 0 && placing_calls::no_replace_refused())
        return -1;
    if (FailingFileCall::fails("rename", from) || FailingFileCall::fails("rename", to))
        return -1;
    if (placing_calls::is_the_one_to_fail(to))
        return -1;
    placing_calls::placing(from, to);
    return placing_calls::placed(call(fromDir, from, toDir, to, flags), to);
}

extern "C" int link(const char *from, const char *to) noexcept
{
    const auto call = placing_calls::library().link;
    return placing_calls::link_refused() ? -1 : call(from, to);
}

extern "C" int linkat(int fromDir, const char *from, int toDir, const char *to, int flags) noexcept
{
    const auto call = placing_calls::library().linkat;
    return placing_calls::link_refused() ? -1 : call(fromDir, from, toDir, to, flags);
}

extern "C" int unlink(const char *path) noexcept
{
    const auto call = placing_calls::library().unlink;
    if (placing_calls::before_removed)
        placing_calls::before_removed(path);
    return FailingFileCall::fails("unlink", path) ? -1 : call(path);
}

extern "C" int unlinkat(int dir, const char *path, int flags) noexcept
{
    const auto call = placing_calls::library().unlinkat;
    if ((flags & AT_REMOVEDIR) == 0 && FailingFileCall::fails("unlink", placing_calls::whole_name(dir, path).c_str()))
        return -1;
    return call(dir, path, flags);
}

extern "C" int rmdir(const char *path) noexcept
{
    const auto call = placing_calls::library().rmdir;
    return FailingFileCall::fails("rmdir", path) ? -1 : call(path);
}

extern "C" int mkostemp(char *name, int flags)
{
    const int fd = placing_calls::library().mkostemp(name, flags);
    if (fd >= 0 && placing_calls::after_made)
        placing_calls::after_made(name);
    return fd;
}

extern "C" int flock(int fd, int operation) noexcept
{
    const auto call = placing_calls::library().flock;
    char link[32], path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, sizeof path - 1);
    path[n > 0 ? n : 0] = '\0';
    // A folder's lock file (or one being made under a name that begins
    // with the lock file's) stands for its folder.
    const char lock_file[] = "/.quelp1.lock";
    if (char *lock = n > 0 ? std::strstr(path, lock_file) : nullptr;
        lock != nullptr && std::strchr(lock + 1, '/') == nullptr) {
        *lock = '\0';
        n = lock - path;
    }
    return n > 0 && FailingFileCall::fails("flock", path) ? -1 : call(fd, operation);
}

extern "C" dirent *readdir(DIR *folder)
{
    const std::string &ending = placing_calls::listing_fails;
    if (!ending.empty()) {
        char link[32], path[4096];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd(folder));
        const ssize_t n = readlink(link, path, sizeof path - 1);
        const size_t length = n > 0 ? size_t(n) : 0;
        path[length] = '\0';
        if (length >= ending.size() && ending.compare(0, ending.size(), path + length - ending.size()) == 0) {
            errno = EIO;
            return nullptr;
        }
    }
    return placing_calls::library().readdir(folder);
}
