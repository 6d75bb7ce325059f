// Tests of whole blocks of a passage vector for zeros, eight or thirty-two
// floats at a time through their bits (SSE2 where the compiler offers it):
// most of a season's steps hold no fish, and the statistics skip them;
// and the scans for the first and last float that is not zero built on them.
#pragma once

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zero_blocks {

#if defined(__SSE2__)
inline __m128i load4(const float *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}
inline __m128i or8(const float *p) { return _mm_or_si128(load4(p), load4(p + 4)); }
inline __m128i or32(const float *p) {
    return _mm_or_si128(_mm_or_si128(or8(p), or8(p + 8)), _mm_or_si128(or8(p + 16), or8(p + 24)));
}
// With ignore_sign the sign bits are shifted out first, so -0 counts as
// zero; without, only +0 does.
template <bool ignore_sign>
inline bool nothing_in(__m128i a) {
    if (ignore_sign) a = _mm_slli_epi32(a, 1);
    return _mm_movemask_epi8(_mm_cmpeq_epi32(a, _mm_setzero_si128())) == 0xFFFF;
}
template <bool ignore_sign>
inline bool zero8(const float *p) { return nothing_in<ignore_sign>(or8(p)); }
template <bool ignore_sign>
inline bool zero32(const float *p) { return nothing_in<ignore_sign>(or32(p)); }
#else
template <bool ignore_sign>
inline bool zero8(const float *p) {
    uint32_t u[8];
    std::memcpy(u, p, sizeof u);
    uint32_t acc = 0;
    for (int i = 0; i < 8; ++i) acc |= ignore_sign ? u[i] << 1 : u[i];
    return acc == 0;
}
template <bool ignore_sign>
inline bool zero32(const float *p) {
    return zero8<ignore_sign>(p) && zero8<ignore_sign>(p + 8) && zero8<ignore_sign>(p + 16) && zero8<ignore_sign>(p + 24);
}
#endif

// True when the eight (thirty-two) floats from p are +0 or -0.
inline bool zeros8(const float *p) { return zero8<true>(p); }
inline bool zeros32(const float *p) { return zero32<true>(p); }
// True when the eight (thirty-two) floats from p are all +0 (all bits 0).
inline bool clear8(const float *p) { return zero8<false>(p); }
inline bool clear32(const float *p) { return zero32<false>(p); }

// One float: +0 or -0 (compared as a float), or +0 alone (all bits 0).
template <bool ignore_sign>
inline bool zero1(const float *p) {
    if (ignore_sign) return *p == 0.0f;
    uint32_t u;
    std::memcpy(&u, p, sizeof u);
    return u == 0;
}

// The index of the first (last) float of v[0..n) that is not zero in the
// sense of ignore_sign, or n (-1) when there is none. Long runs of empty
// steps (most of a season) go thirty-two floats at a time, the rest eight
// at a time, then one by one.
template <bool ignore_sign>
inline int first_not_zero(const float *v, int n) {
    int i = 0;
    while (i + 32 <= n && zero32<ignore_sign>(v + i)) i += 32;
    while (i + 8 <= n && zero8<ignore_sign>(v + i)) i += 8;
    while (i < n && zero1<ignore_sign>(v + i)) ++i;
    return i;
}

template <bool ignore_sign>
inline int last_not_zero(const float *v, int n) {
    int end = n;
    while (end >= 32 && zero32<ignore_sign>(v + end - 32)) end -= 32;
    while (end >= 8 && zero8<ignore_sign>(v + end - 8)) end -= 8;
    while (end > 0 && zero1<ignore_sign>(v + end - 1)) --end;
    return end - 1;
}

} // namespace zero_blocks
