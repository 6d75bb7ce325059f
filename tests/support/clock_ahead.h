// The time of day moved on for a test, so that looks at files are made as
// if long after the test changed them: this program's own clock_gettime
// stands in front of the system library's and gives its CLOCK_REALTIME
// `clock_ahead_ns` later (0: the same); the other clocks are left alone.
// The stand-in is defined here, not inline (a definition the program
// never calls would not be made): include this header from exactly one
// .cpp of a test program.
// Also `rewrite_keeping_time`: a file written anew in place with its
// modification time put back, a change only its status change time tells.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

inline std::atomic<long long> clock_ahead_ns{0};

extern "C" int clock_gettime(clockid_t clock, struct timespec *t) noexcept
{
    using call = int (*)(clockid_t, struct timespec *);
    static const call next = reinterpret_cast<call>(::dlsym(RTLD_NEXT, "clock_gettime"));
    const int got = next(clock, t);
    const long long ahead = clock_ahead_ns.load();
    if (got == 0 && clock == CLOCK_REALTIME && ahead != 0) {
        const long long ns = t->tv_nsec + ahead % 1'000'000'000;
        t->tv_sec += static_cast<time_t>(ahead / 1'000'000'000 + ns / 1'000'000'000);
        t->tv_nsec = static_cast<long>(ns % 1'000'000'000);
    }
    return got;
}

// While one lives, the time of day is an hour on: the looks made then are
// made long after every change the test made.
class an_hour_later {
public:
    an_hour_later() { clock_ahead_ns = 3600LL * 1'000'000'000; }
    ~an_hour_later() { clock_ahead_ns = 0; }
    an_hour_later(const an_hour_later &) = delete;
    an_hour_later &operator=(const an_hour_later &) = delete;
};

// The file at `path` written anew in place (the same inode), its
// modification time put back to what it was. Written again until its
// status change time has moved on (the system stamps files by a clock of
// a few milliseconds' tick): a change that time tells.
inline void rewrite_keeping_time(const std::string &path, const std::string &text)
{
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0) << path;
    for (int tries = 0;; ++tries) {
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << text;
            out.close();
            ASSERT_TRUE(out) << path << " not written";
        }
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0) << path;
        ASSERT_EQ(after.st_ino, before.st_ino) << path << " is another file";
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
        ASSERT_EQ(::stat(path.c_str(), &after), 0) << path;
        if (after.st_ctim.tv_sec != before.st_ctim.tv_sec || after.st_ctim.tv_nsec != before.st_ctim.tv_nsec)
            return;
        ASSERT_LT(tries, 1000) << path << ": its status change time never moved";
        ::usleep(1000);
    }
}
