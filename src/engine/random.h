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
// Next uniform deviate in (0, 1). Defined here so that the dam and reach
// loops drawing one deviate per slice inline it.
inline double drand()
{
    constexpr double modulus = 2147483647.0;
    constexpr double multiplier = 16807.0;
    constexpr double quotient = 127773.0; // modulus div multiplier
    constexpr double remainder_ = 2836.0; // modulus mod multiplier
    // Schrage's decomposition keeps every product below 2^53, so the
    // double arithmetic is exact.
    // For the usual state (0 <= v < 2^52) truncation through an integer is
    // floor exactly, without the library call.
    const double v = dseed * (1.0 / quotient);
    double hi = (v >= 0.0 && v < 4503599627370496.0) ? static_cast<double>(static_cast<int64_t>(v))
                                                      : std::floor(v);
    dseed = (dseed - hi * quotient) * multiplier - hi * remainder_;
    if (dseed < 0.0)
        dseed += modulus;
    return dseed * (1.0 / modulus);
}

// A standard normal deviate (polar method: every second call returns the
// deviate kept from the pair drawn before).
inline double normal_sample()
{
    if (normal_spare_valid) {
        normal_spare_valid = 0;
        return normal_spare;
    }
    double u1, u2, s;
    do {
        u1 = 2.0 * drand() - 1.0;
        u2 = 2.0 * drand() - 1.0;
        s = u1 * u1 + u2 * u2;
    } while (s >= 1.0);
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
