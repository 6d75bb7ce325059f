// Random sampling for the model's stochastic parameters: the minimal
// standard uniform generator, standard normal deviates (polar method), the
// broken-stick distribution of every (mean, low, high) parameter, and the
// check that such a triple can be sampled.
#pragma once

#include <cstddef>

// Generator state: an integer in 1..2147483646 held in a double; 1.0 until
// seeded.
extern double dseed;
// The normal generator's kept deviate and whether it is valid.
extern double normal_spare;
extern int normal_spare_valid;

// Seeds the generator once per process from the clock and the process id.
void init_seed();
// Next uniform deviate in (0, 1).
double drand();
// A standard normal deviate.
double normal_sample();
// Uniform on [low, mode] or [mode, high] with probability one half each,
// mode = 2 mean - (low + high) / 2, so that its mean is `mean`.
double broken_stick_sample(double mean, double low, double high);
// Uniform on mean (1 +- sqrt(3) cv): standard deviation mean * cv.
double uniform_sample(double mean, double cv);
// 0 when (low, mean, high) can be sampled; 1 after writing the reason into
// text (at most text_size bytes, terminated).
int param_error(double low, double mean, double high, char *text, size_t text_size);
