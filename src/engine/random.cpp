// Random sampling for the model's stochastic parameters. One generator
// serves the process: the minimal standard multiplicative congruential
// generator (multiplier 16807, modulus 2^31 - 1);
// drand and normal_sample are defined inline in the header.
#include "engine/random.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <unistd.h>

double dseed = 1.0;
double normal_spare = 0.0;
int normal_spare_valid = 0;

void init_seed()
{
    // Two batch jobs started in the same second must not draw the same
    // numbers, so the process id is mixed into the clock. The state must
    // lie in 1..2^31 - 2: a seed of 0 (or a multiple of the modulus) would
    // make the generator return 0 forever.
    uint64_t mix = static_cast<uint64_t>(time(nullptr));
    mix ^= static_cast<uint64_t>(getpid()) * 0x9E3779B97F4A7C15ull;
    mix ^= mix >> 29;
    dseed = static_cast<double>(mix % 2147483646ull + 1);
}

double broken_stick_sample(double mean, double low, double high)
{
    double mode = 2.0 * mean - (low + high) / 2.0;
    double u = drand();
    const double x = u <= 0.5 ? low + 2.0 * u * (mode - low) : mode + 2.0 * (u - 0.5) * (high - mode);
    // A mean taken on a bound of its range within the rounding of floats
    // (param_error) puts the mode, and so up to half the draws, a rounding
    // outside [low, high]; every parameter drawn here is a share, rate or
    // coefficient meant to stay within its range.
    return low < high ? std::clamp(x, low, high) : x;
}

double uniform_sample(double mean, double cv)
{
    static const double sqrt3 = std::sqrt(3.0);
    static const double sqrt12 = std::sqrt(12.0);
    return mean * (1.0 - sqrt3 * cv) + sqrt12 * mean * cv * drand();
}

int param_error(double low, double mean, double high, char *text, size_t text_size)
{
    if (low == high)
        return 0;
    if (low > mean || mean > high) {
        snprintf(text, text_size, "range must be low <= mean <= high");
        return 1;
    }
    // The mode 2 mean - (low + high) / 2 lies in [low, high] when the mean
    // lies in [lower, upper] below. The three values are stored as floats,
    // each rounded by at most half a float step, 2^-24 of its size: a mean
    // that met a bound before its values were rounded (0.45, 0.60, 0.65
    // puts the float mean 4.5e-8 above 0.45 + 3 (0.65 - 0.45) / 4) lies
    // within that rounding of it and is taken, so a mean is never refused
    // with a range that holds it. (broken_stick_sample keeps such a draw
    // within [low, high].)
    const double lower = low + (high - low) / 4.0;
    const double upper = low + 3.0 * (high - low) / 4.0;
    const double half_step = 0x1p-24, sums = 4.0 * DBL_EPSILON;
    const double a = std::fabs(low), m = std::fabs(mean), b = std::fabs(high);
    const double below = (0.75 * a + 0.25 * b + m) * half_step + (a + m + b) * sums;
    const double above = (0.25 * a + 0.75 * b + m) * half_step + (a + m + b) * sums;
    if (mean < lower - below || mean > upper + above) {
        snprintf(text, text_size, "mean not in range %f <= mean <= %f", lower, upper);
        return 1;
    }
    return 0;
}
