// A full disk for the files Qt writes: Qt writes through the C library's
// write function, which a test program may stand in for. While a folder is
// named full, every write to a file in it fails with ENOSPC, as on a disk
// with no space left; other writes go through. Include it in one source
// file of a test program only (it defines write for the whole program).
#pragma once

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace fulldisk {

inline std::string folder;       // changed only while not armed
inline std::atomic<bool> armed{false};

// Fills the disk for the files in `dir` until the guard goes.
struct Full {
    explicit Full(const std::string &dir)
    {
        // As the descriptors' links name it.
        char real[PATH_MAX];
        folder = std::string(realpath(dir.c_str(), real) ? real : dir.c_str()) + "/";
        armed = true;
    }
    ~Full() { armed = false; }
    Full(const Full &) = delete;
    Full &operator=(const Full &) = delete;
};

} // namespace fulldisk

extern "C" ssize_t write(int fd, const void *data, size_t size)
{
    using real_t = ssize_t (*)(int, const void *, size_t);
    static const real_t real = reinterpret_cast<real_t>(dlsym(RTLD_NEXT, "write"));
    if (fulldisk::armed) {
        char link[40];
        char target[PATH_MAX];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t n = readlink(link, target, sizeof target);
        if (n > 0 && std::string(target, size_t(n)).rfind(fulldisk::folder, 0) == 0) {
            errno = ENOSPC;
            return -1;
        }
    }
    return real(fd, data, size);
}
