// Two-decimal and whole-number text of the Monte Carlo output file against
// the C library's printf: a table of edge cases (zeros, rounding ties,
// values that round to -0.00, the largest values of the fast path and
// beyond, non-finite values), sweeps over millions of floats and doubles,
// and the fallback when the rounding mode is not to nearest.
#include "modes/hundredths_text.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

std::string printf_text(double v)
{
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

std::string fast_text(double v)
{
    char buf[512];
    const int n = format_hundredths(v, buf, sizeof buf);
    EXPECT_EQ(n, static_cast<int>(std::strlen(buf))) << v;
    return buf;
}

double from_bits(uint64_t bits)
{
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

float float_from_bits(uint32_t bits)
{
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

TEST(Hundredths, EdgeCasesMatchPrintf)
{
    ASSERT_TRUE(hundredths_exact_now());
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double cases[] = {
        // Zeros and values rounding to zero, with their signs.
        0.0, -0.0, 0.001, -0.001, 0.004999, -0.004999, 0.005, -0.005, 0.0050000001,
        std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::min(), 1e-300, -1e-300, 1e-20, 0.0049999999999999999,
        // Exact binary ties (ties to even) and near ties.
        0.125, 0.375, 0.625, 0.875, -0.125, -0.375, 1.125, 2.375, 1000000.125, 1000000.375,
        -99.625, 0.5, 1.5, 2.5, 0.25, 0.75, 2.675, 1.005, 1.015, 1.025, 0.995, 9.995, 99.995,
        999.995, 0.045, 0.055, 8.345, 8.355, 1.0 / 3.0, 2.0 / 3.0, 0.01, 0.1, 0.3,
        // Carries through every digit.
        9.999, 99.999, 999999.996, -9.996, 0.999, 0.99499999,
        // Fish numbers, days and flows as floats give them.
        static_cast<double>(25346.72f), static_cast<double>(133.93f), static_cast<double>(1.61f),
        static_cast<double>(0.1f), static_cast<double>(0.005f), static_cast<double>(0.015f),
        static_cast<double>(2.675f), static_cast<double>(100000.0f),
        // The ends of the fast path (2^57) and beyond.
        std::ldexp(1.0, 52), std::ldexp(1.0, 52) + 1.0, std::ldexp(1.0, 53) - 1.0,
        std::ldexp(1.0, 56) * 1.9999999, std::ldexp(1.0, 57) - 16.0, std::ldexp(1.0, 57),
        std::ldexp(1.0, 57) + 32.0, -std::ldexp(1.0, 57) + 16.0, std::ldexp(1.0, 49) + 0.125,
        std::ldexp(1.0, 49) + 0.375, 1e15 + 0.125, 1e16, 1.8e17, 1e17, 9.999999999999999e16,
        1e18, 1e19, 1e20, 1e22, 1e100, -1e100,
        static_cast<double>(std::numeric_limits<float>::max()),
        -static_cast<double>(std::numeric_limits<float>::max()),
        std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
        // Not finite.
        inf, -inf, nan, -nan, from_bits(0x7ff0000000000001ull), from_bits(0xfff8000000000123ull),
    };
    for (double v : cases)
        EXPECT_EQ(fast_text(v), printf_text(v)) << std::hexfloat << v;
}

// Every value k/8 + j/1e6 near two-decimal ties, and every float in a
// range of small fish numbers, as the writer hands them over (float to
// double).
TEST(Hundredths, SweepsMatchPrintf)
{
    long mismatches = 0;
    auto check = [&](double v) {
        if (fast_text(v) != printf_text(v) && ++mismatches < 20)
            ADD_FAILURE() << std::hexfloat << v << " " << fast_text(v) << " " << printf_text(v);
    };
    for (int k = -80000; k <= 80000; ++k)
        check(k / 8.0);
    for (int k = 0; k < 200000; ++k) {
        const double tie = (2 * k + 1) / 200.0;
        check(tie);
        check(std::nextafter(tie, 0.0));
        check(std::nextafter(tie, 1e9));
        check(static_cast<double>(static_cast<float>(tie)));
        check(-static_cast<double>(static_cast<float>(tie)));
    }
    // Consecutive floats from 0 up (denormals, tiny values, then 0.005 to
    // about 3 and the ties among them).
    for (uint32_t bits = 0; bits < 0x40400000u; bits += 97)
        check(static_cast<double>(float_from_bits(bits)));
    // Random float bit patterns (every exponent, both signs, NaN and
    // infinity included) and random doubles of typical sizes.
    std::mt19937_64 gen(20261214);
    for (int i = 0; i < 3000000; ++i)
        check(static_cast<double>(float_from_bits(static_cast<uint32_t>(gen()))));
    std::uniform_real_distribution<double> size(-8.0, 20.0);
    for (int i = 0; i < 1000000; ++i) {
        const double v = std::pow(10.0, size(gen)) * ((gen() & 1) ? -1.0 : 1.0);
        check(v);
        check(static_cast<double>(static_cast<float>(v)));
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(Hundredths, ShortBufferIsCutAsSnprintfCuts)
{
    for (double v : {0.0, -1.5, 12345.678, -0.001, 1e30}) {
        for (size_t size : {0u, 1u, 2u, 4u, 6u, 9u}) {
            char fast[64], slow[64];
            std::memset(fast, 'x', sizeof fast);
            std::memset(slow, 'x', sizeof slow);
            EXPECT_EQ(format_hundredths(v, fast, size), std::snprintf(slow, size, "%.2f", v));
            EXPECT_EQ(std::memcmp(fast, slow, sizeof fast), 0) << v << " " << size;
        }
    }
}

TEST(Hundredths, NotExactWhenRoundingIsNotToNearest)
{
    for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        ASSERT_EQ(std::fesetround(mode), 0);
        EXPECT_FALSE(hundredths_exact_now()) << mode;
        std::fesetround(FE_TONEAREST);
    }
    EXPECT_TRUE(hundredths_exact_now());
}

TEST(WholeNumbers, MatchPrintf)
{
    const int values[] = {0, 1, -1, 9, 10, -10, 99, 100, 999, 1000, -99, -100, 12345,
                          std::numeric_limits<int>::max(), std::numeric_limits<int>::min(),
                          std::numeric_limits<int>::min() + 1};
    std::mt19937 gen(7);
    for (int width : {0, 3}) {
        auto check = [width](int v) {
            char fast[16], slow[16];
            EXPECT_EQ(format_int(v, width, fast), std::snprintf(slow, sizeof slow, "%*d", width, v));
            EXPECT_STREQ(fast, slow) << v << " " << width;
        };
        for (int v : values)
            check(v);
        for (int i = 0; i < 100000; ++i)
            check(static_cast<int>(gen()) >> (gen() % 32));
    }
}

} // namespace
