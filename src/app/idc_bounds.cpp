// Window-side bounds from the reader's range tables, and the number forms
// of the windows' fields and messages.
#include "app/idc_bounds.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "files/parse_utils.h"

idcBound idcBound::of(range_block block, const char *keyword)
{
    if (const value_range *row = reader_range(block, keyword))
        return {double(row->min), double(row->max)};
    const double inf = std::numeric_limits<double>::infinity();
    return {-inf, inf};
}

bool idcBound::closedBelow() const { return lo > -double(FLT_MAX); }
bool idcBound::closedAbove() const { return hi < double(FLT_MAX); }

namespace {
// v as the float the model keeps; beyond a float's range, an infinity of
// its sign (never a float conversion out of range).
float asFloat(double v)
{
    const float inf = std::numeric_limits<float>::infinity();
    return v > double(FLT_MAX) ? inf : v < -double(FLT_MAX) ? -inf : float(v);
}
} // namespace

bool idcBound::holds(double v) const
{
    // No reader takes nan or an infinity, bounded or not.
    if (!std::isfinite(v))
        return false;
    const float f = asFloat(v);
    return f >= asFloat(lo) && f <= asFloat(hi);
}

std::string idcBound::refusal(double v) const
{
    if (holds(v))
        return {};
    return idcOutsideRange(v, lo, hi);
}

std::string idcOutsideRange(double v, double lo, double hi)
{
    if (!std::isfinite(v))
        return idcNotFinite(v);
    return idcNumberText(v) + " is outside the range " + idcRangeText(lo, hi) + ".";
}

std::string idcNotFinite(double v) { return idcNumberText(v) + " is not a finite number."; }

namespace {
// The fewest significant digits that read back as v, written without an
// exponent ("3.4e+38" as 340000000000000000000000000000000000000); the form
// with the exponent where the plain one takes more than 64 characters.
template <class T>
std::string shortest(T v)
{
    if (!std::isfinite(v))
        return v != v ? "nan" : v < 0 ? "-inf" : "inf";
    char text[64];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific);
    if (r.ec != std::errc())
        return {};
    const std::string sci(text, r.ptr);
    const size_t e = sci.find('e');
    const bool negative = sci[0] == '-';
    std::string digits;
    for (size_t i = negative; i < e; ++i)
        if (sci[i] != '.')
            digits += sci[i];
    const int exponent = std::atoi(sci.c_str() + e + 1);
    const int n = int(digits.size());
    std::string plain;
    if (exponent >= n - 1)
        plain = digits + std::string(size_t(exponent - (n - 1)), '0');
    else if (exponent >= 0)
        plain = digits.substr(0, size_t(exponent + 1)) + "." + digits.substr(size_t(exponent + 1));
    else
        plain = "0." + std::string(size_t(-exponent - 1), '0') + digits;
    if (plain.size() > 64)
        return sci;
    return (negative ? "-" : "") + plain;
}
} // namespace

std::string idcNumberText(double v) { return shortest(v + 0.0); }

std::string idcRangeText(double lo, double hi)
{
    return "[" + shortest(asFloat(lo) + 0.0f) + " - " + shortest(asFloat(hi) + 0.0f) + "]";
}

std::string idcFieldText(double v)
{
    v += 0.0;
    if (std::fabs(v) <= double(FLT_MAX) && double(float(v)) == v)
        return shortest(float(v));
    return idcNumberText(v);
}

double idcHeldValue(double v)
{
    if (v != v)
        return v;
    return double(float(std::clamp(v, -double(FLT_MAX), double(FLT_MAX)))) + 0.0;
}

namespace {
// The text without the blanks around it.
std::string word(const char *text)
{
    std::string w = text ? text : "";
    const char *blanks = " \t\r\n";
    const size_t first = w.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    return w.substr(first, w.find_last_not_of(blanks) - first + 1);
}
} // namespace

namespace {
// Whether a number of the form past a double's range lies above it rather
// than below: its leading digit's decimal place and its exponent add up to
// 0 or more ("0.5e400" above, "1e-400" below).
bool beyondAbove(const std::string &mantissa, const std::string &exponent)
{
    const size_t point = std::min(mantissa.find('.'), mantissa.size());
    const size_t lead = mantissa.find_first_of("123456789");
    if (lead == std::string::npos)
        return false;
    long long place = lead < point ? (long long)(point - lead) - 1 : -(long long)(lead - point);
    long long e = 0;
    for (char c : exponent)
        if (c >= '0' && c <= '9')
            e = std::min(e * 10 + (c - '0'), 1000000000000LL);
    return place + (exponent.find('-') != std::string::npos ? -e : e) >= 0;
}

// The data file's number (is_float), read whole, with an exponent after
// it when `exponent` is set: the file reads "1.2.3" as 1.2 and "." as 0,
// which in a field are slips of the finger rather than numbers. *v the
// number as a double: one past a double's range an infinity of its sign,
// one below it (not 0, yet "1e-400") the least double of its sign, and
// *beyond set for both.
bool readDouble(const char *text, double *v, bool exponent, bool *beyond)
{
    const std::string w = word(text);
    const size_t e = exponent ? w.find_first_of("eE") : std::string::npos;
    const std::string mantissa = w.substr(0, e);
    if (mantissa.empty() || !is_float(mantissa.c_str()))
        return false;
    if (e != std::string::npos) {
        const size_t digits = e + 1 + (w[e + 1] == '+' || w[e + 1] == '-');
        if (digits == w.size() || w.find_first_not_of("0123456789", digits) != std::string::npos)
            return false;
    }
    const char *digits = w.c_str() + (w[0] == '+' || w[0] == '-');
    double d = 0;
    const std::chars_format form = exponent ? std::chars_format::general : std::chars_format::fixed;
    auto [end, ec] = std::from_chars(digits, w.c_str() + w.size(), d, form);
    *beyond = ec == std::errc::result_out_of_range;
    if (*beyond)
        d = beyondAbove(mantissa, e == std::string::npos ? std::string() : w.substr(e + 1))
                ? std::numeric_limits<double>::infinity()
                : std::numeric_limits<double>::denorm_min();
    else if (ec != std::errc() || end != w.c_str() + w.size())
        return false;
    *v = (w[0] == '-' ? -d : d) + 0.0; // -0 is 0
    return true;
}

// The same, a finite float.
bool readNumber(const char *text, double *v, bool exponent)
{
    double d = 0;
    bool beyond = false;
    if (!readDouble(text, &d, exponent, &beyond) || beyond || !(std::fabs(d) <= double(FLT_MAX)))
        return false;
    *v = d;
    return true;
}
} // namespace

bool idcReadNumber(const char *text, double *v) { return readNumber(text, v, false); }

bool idcReadNumberWithExponent(const char *text, double *v) { return readNumber(text, v, true); }

bool idcReadDoubleWithExponent(const char *text, double *v)
{
    bool beyond = false;
    return readDouble(text, v, true, &beyond);
}

bool idcReadWhole(const char *text, long *v)
{
    const std::string w = word(text);
    if (w.empty() || !is_int(w.c_str()))
        return false;
    errno = 0;
    char *end = nullptr;
    const long x = std::strtol(w.c_str(), &end, 10);
    if (errno == ERANGE || *end != '\0')
        return false;
    *v = x;
    return true;
}
