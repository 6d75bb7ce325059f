// Random sampling for the model's stochastic parameters. One generator
// serves the process: the minimal standard multiplicative congruential
// generator (multiplier 16807, modulus 2^31 - 1);
// drand and normal_sample are defined inline in the header.
#include "engine/random.h"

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
    if (u <= 0.5)
        return low + 2.0 * u * (mode - low);
    return mode + 2.0 * (u - 0.5) * (high - mode);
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
    double mode = 2.0 * mean - (low + high) / 2.0;
    if (mode < low || mode > high) {
        snprintf(text, text_size, "mean not in range %f <= mean <= %f", low + (high - low) / 4.0,
                 low + 3.0 * (high - low) / 4.0);
        return 1;
    }
    return 0;
}
