// A stand-in for the C library's statx, in a test program: include this
// header in one file of the program (the link then takes the program's
// calls to it, the library's included, here). While an
// OnAnotherFileSystem lives, an entry of the name given (the last part of
// its path) reads as another file system's, as a mount point there would:
// on another device, or the root of a mount of this very file system (a
// bind mount); or it reads as it is, and right after the first look at it
// something else is put in its place (as a mount placed there since), by
// the function given, called with the folder's descriptor and the entry's
// name. Every other call is the real one.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>

struct OnAnotherFileSystem {
    OnAnotherFileSystem(std::string name, bool bound)
    {
        entry() = std::move(name);
        bind() = bound;
    }
    OnAnotherFileSystem(std::string name, std::function<void(int, const char *)> placeSince)
    {
        entry() = std::move(name);
        bind() = false;
        since() = std::move(placeSince);
        placing() = true;
    }
    ~OnAnotherFileSystem()
    {
        entry().clear();
        since() = nullptr;
        placing() = false;
    }
    OnAnotherFileSystem(const OnAnotherFileSystem &) = delete;
    OnAnotherFileSystem &operator=(const OnAnotherFileSystem &) = delete;

    // True when `path` names the entry armed.
    static bool names(const char *path)
    {
        const std::string &e = entry();
        if (e.empty() || path == nullptr)
            return false;
        const char *slash = std::strrchr(path, '/');
        return e == (slash != nullptr ? slash + 1 : path);
    }
    static bool bound() { return bind(); }
    // The entry reads as it is; something else is put in its place after
    // the first look.
    static bool placedSince() { return placing(); }
    // The function that puts something else in the entry's place, once:
    // null when it was called already.
    static std::function<void(int, const char *)> takePlaceSince() { return std::exchange(since(), nullptr); }

private:
    static std::string &entry()
    {
        static std::string e;
        return e;
    }
    static bool &bind()
    {
        static bool b = false;
        return b;
    }
    static std::function<void(int, const char *)> &since()
    {
        static std::function<void(int, const char *)> f;
        return f;
    }
    static bool &placing()
    {
        static bool p = false;
        return p;
    }
};

extern "C" int statx(int dirFd, const char *path, int flags, unsigned mask, struct statx *buf) noexcept
{
    using Call = int (*)(int, const char *, int, unsigned, struct statx *);
    static const Call real = reinterpret_cast<Call>(dlsym(RTLD_NEXT, "statx"));
    const int result = real(dirFd, path, flags, mask, buf);
    if (result == 0 && OnAnotherFileSystem::names(path)) {
        if (OnAnotherFileSystem::placedSince()) {
            if (const auto placeSince = OnAnotherFileSystem::takePlaceSince())
                placeSince(dirFd, path);
        } else if (OnAnotherFileSystem::bound()) {
            buf->stx_attributes_mask |= STATX_ATTR_MOUNT_ROOT;
            buf->stx_attributes |= STATX_ATTR_MOUNT_ROOT;
        } else {
            buf->stx_dev_minor += 1;
        }
    }
    return result;
}
