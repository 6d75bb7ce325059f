// Random sampling for the model's stochastic parameters: the minimal
// standard uniform generator, standard normal deviates (polar method), the
// broken-stick distribution of every (mean, low, high) parameter, and the
// check that such a triple can be sampled.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

// Generator state: an integer in 1..2147483646 held in a double; 1.0 until
// seeded.
extern double dseed;
// The normal generator's kept deviate and whether it is valid.
extern double normal_spare;
extern int normal_spare_valid;

// Seeds the generator once per process from the clock and the process id.
void init_seed();

namespace random_detail {

constexpr double modulus = 2147483647.0; // 2^31 - 1
constexpr uint64_t modulus_int = 2147483647u;
constexpr uint64_t multiplier = 16807u;
constexpr uint64_t multiplier_squared = 282475249u; // 16807^2, below the modulus

// x mod (2^31 - 1) for x below 2^62: 2^31 is 1 modulo the modulus, so the
// high bits fold onto the low ones.
inline uint64_t mod_modulus(uint64_t x)
{
    x = (x & modulus_int) + (x >> 31);
    x = (x & modulus_int) + (x >> 31);
    return x >= modulus_int ? x - modulus_int : x;
}

// The state as an integer when it is one the generator can hold
// (1..2^31 - 2), else 0.
inline uint64_t integer_state(double s)
{
    if (!(s >= 1.0 && s < modulus))
        return 0;
    const auto i = static_cast<uint64_t>(s);
    return static_cast<double>(i) == s ? i : 0;
}

// One step in double arithmetic, for a state that is not such an integer.
// Schrage's decomposition keeps every product below 2^53, so for an
// integer state the arithmetic is exact and gives state * 16807 mod 2^31 - 1,
// the same as the integer step.
inline double double_step(double s)
{
    constexpr double quotient = 127773.0; // modulus div multiplier
    constexpr double remainder_ = 2836.0; // modulus mod multiplier
    // For the usual state (0 <= v < 2^52) truncation through an integer is
    // floor exactly, without the library call.
    const double v = s * (1.0 / quotient);
    const double hi = (v >= 0.0 && v < 4503599627370496.0)
                          ? static_cast<double>(static_cast<int64_t>(v))
                          : std::floor(v);
    s = (s - hi * quotient) * 16807.0 - hi * remainder_;
    if (s < 0.0)
        s += modulus;
    return s;
}

} // namespace random_detail

// Next uniform deviate in (0, 1). Defined here so that the dam and reach
// loops drawing one deviate per slice inline it. The step is integer
// arithmetic, whose chain of dependent operations is much shorter than
// the double one's.
inline double drand()
{
    using namespace random_detail;
    const uint64_t i = integer_state(dseed);
    dseed = i != 0 ? static_cast<double>(mod_modulus(i * multiplier)) : double_step(dseed);
    return dseed * (1.0 / modulus);
}

// A standard normal deviate (polar method: every second call returns the
// deviate kept from the pair drawn before).
inline double normal_sample()
{
    using namespace random_detail;
    if (normal_spare_valid) {
        normal_spare_valid = 0;
        return normal_spare;
    }
    double u1, u2, s;
    uint64_t i = integer_state(dseed);
    if (i != 0) {
        // The two states of a try are taken straight from the state before
        // it (times the multiplier, and times its square), so neither waits
        // for the other; the numbers are those of two drand calls.
        do {
            const uint64_t i1 = mod_modulus(i * multiplier);
            const uint64_t i2 = mod_modulus(i * multiplier_squared);
            u1 = 2.0 * (static_cast<double>(i1) * (1.0 / modulus)) - 1.0;
            u2 = 2.0 * (static_cast<double>(i2) * (1.0 / modulus)) - 1.0;
            s = u1 * u1 + u2 * u2;
            i = i2;
        } while (s >= 1.0);
        dseed = static_cast<double>(i);
    } else {
        do {
            u1 = 2.0 * drand() - 1.0;
            u2 = 2.0 * drand() - 1.0;
            s = u1 * u1 + u2 * u2;
        } while (s >= 1.0);
    }
    double f = std::sqrt(-2.0 * std::log(s) / s);
    normal_spare = u1 * f;
    normal_spare_valid = 1;
    return u2 * f;
}

// Uniform on [low, mode] or [mode, high] with probability one half each,
// mode = 2 mean - (low + high) / 2, so that its mean is `mean`.
double broken_stick_sample(double mean, double low, double high);
// Uniform on mean (1 +- sqrt(3) cv): standard deviation mean * cv.
double uniform_sample(double mean, double cv);
// 0 when (low, mean, high) can be sampled; 1 after writing the reason into
// text (at most text_size bytes, terminated).
int param_error(double low, double mean, double high, char *text, size_t text_size);
