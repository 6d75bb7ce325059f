// Stand-ins for the C library's rename, unlink and rmdir, and for its
// swap of two names and hard links, in a test program: include this
// header in one file of the program (the link then takes the program's
// calls to them, the library's included, here). Each does its work unless
// a FailingFileCall names it and one of its paths: then it fails with that
// error, as a file system does (EBUSY for a file a read-only bind mount
// covers, which can be neither moved nor replaced). While an AsOnExfat
// lives, a swap (RENAME_EXCHANGE) and a hard link fail as they do on exFAT
// and vfat, which have neither.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

struct FailingFileCall {
    FailingFileCall(const char *call, std::string path, int err) : call_(call), path_(std::move(path)), err_(err)
    {
        armed() = this;
    }
    ~FailingFileCall() { armed() = nullptr; }
    FailingFileCall(const FailingFileCall &) = delete;
    FailingFileCall &operator=(const FailingFileCall &) = delete;

    // True (errno set) when the call armed is `call` on `path`.
    static bool fails(const char *call, const char *path)
    {
        const FailingFileCall *f = armed();
        if (f == nullptr || path == nullptr || std::strcmp(call, f->call_) != 0)
            return false;
        if (std::strncmp(path, "./", 2) == 0)
            path += 2;
        if (f->path_ != path)
            return false;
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

template <class F> F realFileCall(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

extern "C" int rename(const char *from, const char *to) noexcept
{
    static const auto real = realFileCall<int (*)(const char *, const char *)>("rename");
    if (FailingFileCall::fails("rename", from) || FailingFileCall::fails("rename", to))
        return -1;
    return real(from, to);
}

extern "C" int unlink(const char *path) noexcept
{
    static const auto real = realFileCall<int (*)(const char *)>("unlink");
    return FailingFileCall::fails("unlink", path) ? -1 : real(path);
}

extern "C" int rmdir(const char *path) noexcept
{
    static const auto real = realFileCall<int (*)(const char *)>("rmdir");
    return FailingFileCall::fails("rmdir", path) ? -1 : real(path);
}

extern "C" int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned flags) noexcept
{
    static const auto real = realFileCall<int (*)(int, const char *, int, const char *, unsigned)>("renameat2");
    if (AsOnExfat::on() && (flags & RENAME_EXCHANGE) != 0) {
        errno = EINVAL;
        return -1;
    }
    if (FailingFileCall::fails("rename", from) || FailingFileCall::fails("rename", to))
        return -1;
    return real(fromDir, from, toDir, to, flags);
}

extern "C" int link(const char *from, const char *to) noexcept
{
    static const auto real = realFileCall<int (*)(const char *, const char *)>("link");
    if (AsOnExfat::on()) {
        errno = EPERM;
        return -1;
    }
    return real(from, to);
}

extern "C" int linkat(int fromDir, const char *from, int toDir, const char *to, int flags) noexcept
{
    static const auto real = realFileCall<int (*)(int, const char *, int, const char *, int)>("linkat");
    if (AsOnExfat::on()) {
        errno = EPERM;
        return -1;
    }
    return real(fromDir, from, toDir, to, flags);
}
