// Two-decimal and whole-number text of the Monte Carlo output file. A double
// is an integer M times a power of two 2^E; its value times 100 is then
// M * 100 * 2^E, which for M below 2^53 fits 64 bits before the shift.
// Rounding that to an integer by the bits shifted out (ties to even) is
// what printf does in the rounding-to-nearest mode, so the digits are the
// same.
#include "modes/hundredths_text.h"

#include <cfenv>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>

bool hundredths_exact_now()
{
    if (std::fegetround() != FE_TONEAREST)
        return false;
    const std::lconv *conv = std::localeconv();
    return conv != nullptr && conv->decimal_point != nullptr &&
           std::strcmp(conv->decimal_point, ".") == 0;
}

int format_hundredths(double value, char *out, size_t size)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    // Value = m * 2^e with m below 2^53.
    uint64_t m;
    int e;
    if (biased == 0) {
        m = fraction;
        e = -1074;
    } else {
        m = fraction | (uint64_t{1} << 52);
        e = biased - 1075;
    }
    // n = value * 100 rounded to an integer, ties to even.
    uint64_t n;
    if (biased == 0x7ff || e > 4) {
        // Infinity, NaN, or 2^57 and beyond: n would not fit 64 bits.
        return std::snprintf(out, size, "%.2f", value);
    } else if (m == 0) {
        n = 0;
    } else if (e >= 0) {
        n = (m * 100) << e;
    } else {
        const int shift = -e;
        const uint64_t scaled = m * 100; // below 2^60
        if (shift > 61) {
            n = 0; // below a quarter: rounds to 0
        } else {
            n = scaled >> shift;
            const uint64_t rest = scaled & ((uint64_t{1} << shift) - 1);
            const uint64_t half = uint64_t{1} << (shift - 1);
            if (rest > half || (rest == half && (n & 1) != 0))
                ++n;
        }
    }
    // The whole part's digits, then the text written from its end.
    static const uint64_t powers[] = {10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull,
                                      10000000ull, 100000000ull, 1000000000ull,
                                      10000000000ull, 100000000000ull, 1000000000000ull,
                                      10000000000000ull, 100000000000000ull,
                                      1000000000000000ull, 10000000000000000ull,
                                      100000000000000000ull};
    uint64_t whole = n / 100;
    const unsigned cents = static_cast<unsigned>(n % 100);
    size_t digits = 1;
    while (digits <= 17 && whole >= powers[digits - 1])
        ++digits;
    const size_t length = (negative ? 1 : 0) + digits + 3;
    char text[32];
    char *end = length < size ? out : text; // too little room: cut from a copy
    char *p = end + length;
    *p = '\0';
    *--p = static_cast<char>('0' + cents % 10);
    *--p = static_cast<char>('0' + cents / 10);
    *--p = '.';
    do {
        *--p = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    if (negative)
        *--p = '-';
    if (end == text && size > 0) {
        std::memcpy(out, text, size - 1);
        out[size - 1] = '\0';
    }
    return static_cast<int>(length);
}

int format_int(int value, int width, char *out)
{
    char text[16];
    char *p = text + sizeof text;
    // In unsigned arithmetic, so the most negative int has its digits too.
    uint32_t u = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    do {
        *--p = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (value < 0)
        *--p = '-';
    while (text + sizeof text - p < width)
        *--p = ' ';
    const size_t length = static_cast<size_t>(text + sizeof text - p);
    std::memcpy(out, p, length);
    out[length] = '\0';
    return static_cast<int>(length);
}
