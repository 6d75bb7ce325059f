// Stand-ins for the calls that put an output in place (a swap of two names,
// a hard link, a rename), so that a test program can play a file system
// that swaps no names (exFAT, vfat, many network shares) or links none,
// fail one placing, or act right after a file is put at a name. Each does
// the real call unless told otherwise. Include this in one source file of
// a test program only: it defines the C library's names for the program.
#pragma once

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace placing_calls {

// The error every swap of two names fails with (0: swapped).
inline int swap_fails = 0;
// The error every hard link fails with (0: linked).
inline int link_fails = 0;
// Calls refused so far by the two above.
inline int swaps_refused = 0;
inline int links_refused = 0;
// The next swap or rename that would put a file at a name ending so fails
// with EIO, once (empty: none).
inline std::string fails_onto;
// Called after a swap or rename put a file at a name, with that name.
inline std::function<void(const char *)> after_placed;

// Back to the real calls.
inline void reset()
{
    swap_fails = link_fails = swaps_refused = links_refused = 0;
    fails_onto.clear();
    after_placed = nullptr;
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

} // namespace placing_calls

extern "C" int renameat2(int from_dir, const char *from, int to_dir, const char *to, unsigned int flags)
{
    using call_t = int (*)(int, const char *, int, const char *, unsigned int);
    static const call_t call = placing_calls::real<call_t>("renameat2");
    if ((flags & RENAME_EXCHANGE) != 0 && placing_calls::swap_fails != 0) {
        ++placing_calls::swaps_refused;
        errno = placing_calls::swap_fails;
        return -1;
    }
    if (placing_calls::is_the_one_to_fail(to))
        return -1;
    return placing_calls::placed(call(from_dir, from, to_dir, to, flags), to);
}

extern "C" int link(const char *from, const char *to)
{
    using call_t = int (*)(const char *, const char *);
    static const call_t call = placing_calls::real<call_t>("link");
    if (placing_calls::link_fails != 0) {
        ++placing_calls::links_refused;
        errno = placing_calls::link_fails;
        return -1;
    }
    return call(from, to);
}

extern "C" int rename(const char *from, const char *to)
{
    using call_t = int (*)(const char *, const char *);
    static const call_t call = placing_calls::real<call_t>("rename");
    if (placing_calls::is_the_one_to_fail(to))
        return -1;
    return placing_calls::placed(call(from, to), to);
}
