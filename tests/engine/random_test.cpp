#include "engine/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace {
constexpr double modulus = 2147483647.0;

// Seeds the generator and forgets any kept normal deviate.
void seed(double s)
{
    dseed = s;
    normal_spare_valid = 0;
}
} // namespace

TEST(Drand, MinimalStandardCheckValues)
{
    seed(1);
    EXPECT_EQ(drand(), 16807.0 / modulus);
    // The published check value: 10,000 draws from seed 1.
    seed(1);
    for (int i = 0; i < 10000; ++i)
        drand();
    EXPECT_EQ(dseed, 1043618065.0);
}

TEST(Drand, StaysInsideTheOpenInterval)
{
    // Seeds next to the ends of the state range.
    for (double s : {1.0, 2147483646.0, 127773.0, 127772.0}) {
        seed(s);
        for (int i = 0; i < 1000; ++i) {
            double u = drand();
            ASSERT_GT(u, 0.0) << "seed " << s;
            ASSERT_LT(u, 1.0) << "seed " << s;
        }
    }
}

TEST(InitSeed, SeedsAValidState)
{
    init_seed();
    EXPECT_GE(dseed, 1.0);
    EXPECT_LE(dseed, 2147483646.0);
    EXPECT_EQ(dseed, std::floor(dseed));
    double u = drand();
    EXPECT_GT(u, 0.0);
    EXPECT_LT(u, 1.0);
}

TEST(InitSeed, TwoProcessesStartedTogetherDrawDifferentNumbers)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        init_seed();
        double s = dseed;
        ssize_t written = write(fds[1], &s, sizeof s);
        _exit(written == sizeof s ? 0 : 1);
    }
    init_seed();
    double child_seed = 0;
    ASSERT_EQ(read(fds[0], &child_seed, sizeof child_seed), ssize_t(sizeof child_seed));
    int status = 0;
    waitpid(child, &status, 0);
    close(fds[0]);
    close(fds[1]);
    EXPECT_NE(child_seed, dseed);
}

TEST(NormalSample, PolarMethodReturnsSecondAndKeepsFirst)
{
    // From seed 1 the states are 16807, 282475249, 1622650073, 984943658.
    // The first pair lies outside the unit circle and is rejected.
    seed(1);
    double u1 = 2 * (1622650073.0 / modulus) - 1;
    double u2 = 2 * (984943658.0 / modulus) - 1;
    double s = u1 * u1 + u2 * u2;
    double f = std::sqrt(-2 * std::log(s) / s);

    EXPECT_DOUBLE_EQ(normal_sample(), u2 * f);
    EXPECT_EQ(dseed, 984943658.0);
    // The second call returns the kept deviate and draws nothing.
    EXPECT_DOUBLE_EQ(normal_sample(), u1 * f);
    EXPECT_EQ(dseed, 984943658.0);
    // The third starts a new pair.
    normal_sample();
    EXPECT_NE(dseed, 984943658.0);
}

TEST(BrokenStick, HalvesOfTheDistribution)
{
    // Seeds whose next state is modulus/4 and 3 modulus/4 (rounded), so the
    // uniform deviate drawn is 0.25 and 0.75 to within 1e-9.
    struct Case {
        double seed, mean, low, high, expected;
    } cases[] = {
        {351919250, 5, 0, 10, 2.5},
        {1795564397, 5, 0, 10, 7.5},
        // mean 4 on [0, 10]: mode 3; u = 0.25 -> 1.5, u = 0.75 -> 6.5
        {351919250, 4, 0, 10, 1.5},
        {1795564397, 4, 0, 10, 6.5},
    };
    for (const Case &c : cases) {
        seed(c.seed);
        EXPECT_NEAR(broken_stick_sample(c.mean, c.low, c.high), c.expected, 1e-7)
            << "mean " << c.mean << " seed " << c.seed;
    }
}

TEST(BrokenStick, MeanOfManyDrawsIsTheMean)
{
    seed(12345);
    double sum = 0;
    const int n = 200000;
    for (int i = 0; i < n; ++i) {
        double x = broken_stick_sample(3, 1, 9);
        ASSERT_GE(x, 1.0);
        ASSERT_LE(x, 9.0);
        sum += x;
    }
    EXPECT_NEAR(sum / n, 3.0, 0.03);
}

// Triples taken with the mean on a bound within the rounding of their
// stored floats put the mode just outside the range, and half the draws of
// the far side with it; every draw is kept within [low, high] (the dam's
// route shares, the reach predation coefficient, the migration variance
// and transport mortality all draw here).
TEST(BrokenStick, DrawsOfAMeanOnABoundStayWithinTheRange)
{
    struct Case {
        float low, mean, high;
    } cases[] = {
        {0.45f, 0.60f, 0.65f},    // mode 8.9e-8 above high
        {0.2f, 0.725f, 0.9f},     // mode 8.2e-8 above high
        {0.6f, 0.6875f, 0.95f},   // mode 3.0e-8 below low
        {0.15f, 0.35f, 0.95f},    // mode 1.5e-8 below low
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.low << " " << c.mean << " " << c.high);
        char text[100] = "";
        ASSERT_EQ(param_error(c.low, c.mean, c.high, text, sizeof text), 0) << text;
        seed(4711);
        int outside = 0;
        for (int i = 0; i < 1000; ++i) {
            const double x = broken_stick_sample(c.mean, c.low, c.high);
            if (!(x >= static_cast<double>(c.low) && x <= static_cast<double>(c.high)))
                ++outside;
        }
        EXPECT_EQ(outside, 0);
    }
}

TEST(UniformSample, SpreadsOverTheRange)
{
    // mean 10, cv 0.1: uniform on 10 (1 +- 0.1 sqrt 3).
    seed(351919250); // next deviate 0.25
    double half = std::sqrt(3.0) * 0.1 * 10;
    EXPECT_NEAR(uniform_sample(10, 0.1), 10 - half + 0.25 * 2 * half, 1e-7);
}

TEST(ParamError, ChecksEveryTriple)
{
    struct Case {
        double low, mean, high;
        int result;
        const char *text;
    } cases[] = {
        {3, 3, 3, 0, ""},
        {5, 1, 5, 0, ""}, // low = high: a constant, the mean is never drawn
        {4, 3, 5, 1, "range must be low <= mean <= high"},
        {0, 11, 10, 1, "range must be low <= mean <= high"},
        {0, 2, 10, 1, "mean not in range 2.500000 <= mean <= 7.500000"},
        {0, 8, 10, 1, "mean not in range 2.500000 <= mean <= 7.500000"},
        {0, 2.5, 10, 0, ""}, // mode exactly at low
        {0, 5, 10, 0, ""},
    };
    for (const Case &c : cases) {
        char text[100] = "";
        EXPECT_EQ(param_error(c.low, c.mean, c.high, text, sizeof text), c.result)
            << c.low << " " << c.mean << " " << c.high;
        EXPECT_STREQ(text, c.text);
    }
}

// A mean on a bound of its range, with the three values stored as floats
// as the data file's readers store them, is taken at both ends; one float
// step beyond the rounding of the stored values is refused, with bounds
// that do not hold it.
TEST(ParamError, MeanOnABoundOfFloatValuesIsTaken)
{
    struct Case {
        float low, mean, high;
        int result;
        const char *text;
    } cases[] = {
        {0.45f, 0.60f, 0.65f, 0, ""}, // upper bound, two float steps above it in double
        {0.45f, 0.50f, 0.65f, 0, ""}, // lower bound
        {0.35f, 0.40f, 0.55f, 0, ""}, // lower bound, below it in double
        {0.01f, 0.035f, 0.05f, 0, ""}, // upper bound of small values
        {0.0f, 0.75f, 1.0f, 0, ""},    // exact bounds
        {0.0f, 0.25f, 1.0f, 0, ""},
        {5.0f, 12.5f, 15.0f, 0, ""}, // exact upper bound of larger values
        {0.45f, 0.6000001f, 0.65f, 1, "mean not in range 0.500000 <= mean <= 0.600000"},
        {0.45f, 0.4999999f, 0.65f, 1, "mean not in range 0.500000 <= mean <= 0.600000"},
        {0.0f, 0.7500001f, 1.0f, 1, "mean not in range 0.250000 <= mean <= 0.750000"},
        {0.0f, 0.2499999f, 1.0f, 1, "mean not in range 0.250000 <= mean <= 0.750000"},
    };
    for (const Case &c : cases) {
        char text[100] = "";
        EXPECT_EQ(param_error(c.low, c.mean, c.high, text, sizeof text), c.result)
            << c.low << " " << c.mean << " " << c.high;
        EXPECT_STREQ(text, c.text);
    }
}

TEST(ParamError, LongRangeTextStaysInsideTheBuffer)
{
    char text[40];
    text[39] = 'x';
    EXPECT_EQ(param_error(0, 1e300, 1e301, text, 39), 1);
    EXPECT_EQ(std::string(text).size(), 38u);
    EXPECT_EQ(text[39], 'x');
}

namespace {

// The generator step written out in double arithmetic (Schrage's
// decomposition), as the generator was first built: the integer steps
// must give these states bit for bit.
double reference_step(double s)
{
    const double v = s * (1.0 / 127773.0);
    const double hi = std::floor(v);
    s = (s - hi * 127773.0) * 16807.0 - hi * 2836.0;
    if (s < 0.0)
        s += modulus;
    return s;
}

double reference_normal(double *state, double *spare)
{
    double u1, u2, s;
    do {
        *state = reference_step(*state);
        u1 = 2.0 * (*state * (1.0 / modulus)) - 1.0;
        *state = reference_step(*state);
        u2 = 2.0 * (*state * (1.0 / modulus)) - 1.0;
        s = u1 * u1 + u2 * u2;
    } while (s >= 1.0);
    const double f = std::sqrt(-2.0 * std::log(s) / s);
    *spare = u1 * f;
    return u2 * f;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace

TEST(Drand, IntegerStepsEqualTheDoubleArithmetic)
{
    // Every 997th state of the whole range, the multiples of 127773 (where
    // the double step's quotient is exact), and the ends.
    std::vector<double> states;
    for (double s = 1; s < modulus; s += 997)
        states.push_back(s);
    for (double s = 127773; s < modulus; s += 127773)
        states.push_back(s);
    for (double s : {1.0, 2.0, 127772.0, 127774.0, 2147483645.0, 2147483646.0})
        states.push_back(s);
    for (double s : states) {
        seed(s);
        const double u = drand();
        const double want = reference_step(s);
        ASSERT_TRUE(same_bits(dseed, want)) << "state " << s;
        ASSERT_TRUE(same_bits(u, want * (1.0 / modulus))) << "state " << s;
    }
}

TEST(Drand, StatesOutsideTheIntegerRangeKeepTheDoubleStep)
{
    // Not states the generator makes, but a caller may set them: they take
    // the double arithmetic as before, whatever it gives.
    for (double s : {0.0, 0.5, 1.5, 2147483646.5, modulus, 4294967296.0, 1e15, -7.0}) {
        seed(s);
        drand();
        EXPECT_TRUE(same_bits(dseed, reference_step(s))) << "state " << s;
    }
}

TEST(NormalSample, PairsEqualTwoDrandCallsPerTry)
{
    // Long runs from several states (with rejected tries), deviate and state
    // bit for bit against the double arithmetic, the kept deviate included.
    for (double s : {1.0, 12345.0, 127773.0, 2147483646.0, 1043618065.0, 0.5}) {
        seed(s);
        double state = s, spare = 0;
        for (int k = 0; k < 20000; ++k) {
            const double want = reference_normal(&state, &spare);
            ASSERT_TRUE(same_bits(normal_sample(), want)) << "state " << s << " draw " << k;
            ASSERT_TRUE(same_bits(dseed, state)) << "state " << s << " draw " << k;
            ASSERT_TRUE(same_bits(normal_sample(), spare)) << "state " << s << " draw " << k;
        }
    }
}
