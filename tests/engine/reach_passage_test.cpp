// Reach passage: arrival vectors against the exact first-passage
// distribution, the travel-time grid look-up, and the reach model on
// hand-filled reaches.
#include "engine/reach_passage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Inverse Gaussian CDF with mean m and shape lambda = s^2, evaluated
// directly: Phi(q) + exp(2 lambda / m) * Phi(-r), the second term in
// log space so it neither overflows nor loses its small factor.
double exact_first_passage(double h, double m, double s) {
    const double q = s * (h - m) / (m * std::sqrt(h));
    const double r = s * (h + m) / (m * std::sqrt(h));
    const double first = 0.5 * std::erfc(-q / std::sqrt(2.0));
    const double tail = 0.5 * std::erfc(r / std::sqrt(2.0));
    const double second = tail > 0 ? std::exp(2.0 * s * s / m + std::log(tail)) : 0.0;
    return first + second;
}

struct ArrivalCase {
    double mean;
    double spread;
};

class ArrivalTest : public ::testing::TestWithParam<ArrivalCase> {};

TEST_P(ArrivalTest, MatchesExactFirstPassageDistribution) {
    const auto [m, s] = GetParam();
    std::unique_ptr<double[]> v(arrival(m, s, 732));
    ASSERT_NE(v, nullptr);
    const int n = static_cast<int>(v[0]);
    ASSERT_GE(n, 3);
    // The closed-form tail uses a polynomial of error below 7.5e-8 on the
    // normal tail, which the exponential factor can raise to a few 1e-4.
    for (int h = 1; h < n - 1; ++h)
        EXPECT_NEAR(v[h], exact_first_passage(h, m, s), 5e-4) << "h=" << h;
}

TEST_P(ArrivalTest, ShapeStopsAtFirstValueAbove0999AndEndsWithOne) {
    const auto [m, s] = GetParam();
    std::unique_ptr<double[]> v(arrival(m, s, 732));
    ASSERT_NE(v, nullptr);
    const int n = static_cast<int>(v[0]);
    EXPECT_EQ(v[n - 1], 1.0);
    const int last = n - 2; // last computed F
    ASSERT_GE(last, 1);
    if (last < 732) EXPECT_GE(v[last], 0.999);
    for (int h = 1; h < last; ++h) {
        EXPECT_LT(v[h], 0.999) << "h=" << h;
        EXPECT_LE(v[h], v[h + 1] + 1e-12) << "not cumulative at h=" << h;
    }
}

INSTANTIATE_TEST_SUITE_P(MeanSpreadPairs, ArrivalTest,
                         ::testing::Values(ArrivalCase{0.5, 0.5}, ArrivalCase{3, 1},
                                           ArrivalCase{10, 3}, ArrivalCase{40, 5},
                                           ArrivalCase{100, 8}, ArrivalCase{20, 12},
                                           ArrivalCase{7, 0.3}));

TEST(ArrivalShape, StopsAtMaxWhenArrivalIsSlow) {
    std::unique_ptr<double[]> v(arrival(500, 2, 20));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v[0], 22); // 20 values, element 0 and the final 1.0
    EXPECT_LT(v[20], 0.999);
    EXPECT_EQ(v[21], 1.0);
}

// The travel-time grid: 33 points per parameter on six bins.
std::vector<bin> travel_grid() {
    std::vector<bin> b = {{0, 1, 0.25, 0}, {0, 5, 0.5, 0},  {0, 10, 1, 0},  {0, 20, 2, 0},
                          {0, 50, 5, 0},   {0, 100, 10, 0}, {0, 0, 0, 0}};
    EXPECT_EQ(init_bins_from_ub(b.data(), 0), 0);
    return b;
}

TEST(TravelGrid, NearestSlot) {
    const auto b = travel_grid();
    struct {
        double x;
        int slot;
    } cases[] = {
        {0.0, 0},  {0.3, 0},    {0.375, 1}, {1.0, 3},   {1.1, 3},   {1.3, 4},
        {4.9, 11}, {10.0, 16},  {99, 32},   {100, 32},  {100.5, 33}, {150, 33},
        {-0.1, -1},
    };
    for (const auto &c : cases) EXPECT_EQ(find_slot(b.data(), c.x), c.slot) << "x=" << c.x;
}

TEST(TravelGrid, InvalidBinListsAreRefused) {
    std::vector<bin> zero_step = {{0, 1, 0, 0}, {0, 2, 1, 0}, {0, 0, 0, 0}};
    EXPECT_EQ(init_bins_from_ub(zero_step.data(), 0), -1);
    std::vector<bin> not_whole = {{0, 1, 0.3, 0}, {0, 0, 0, 0}};
    EXPECT_EQ(init_bins_from_ub(not_whole.data(), 0), -1);
    std::vector<bin> backwards = {{0, 2, 1, 0}, {0, 1, 0.5, 0}, {0, 0, 0, 0}};
    EXPECT_EQ(init_bins_from_ub(backwards.data(), 0), -1);
    std::vector<bin> empty = {{0, 0, 0, 0}};
    EXPECT_EQ(find_slot(empty.data(), 1.0), -1);
}

TEST(TravelTable, LooksUpNearestGridPointOrComputesOffGrid) {
    vector_table *t = init_travel_table();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->n1, 33);
    EXPECT_EQ(t->n2, 33);
    int status = -7;
    struct {
        double x, y;    // asked
        double gx, gy;  // grid point expected
    } on_grid[] = {{0.3, 2.0, 0.25, 2.0}, {0.375, 2.0, 0.5, 2.0}, {12.9, 7.2, 12.0, 7.0}};
    for (const auto &c : on_grid) {
        const double *v = get_vector(t, c.x, c.y, &status);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(status, 0);
        std::unique_ptr<double[]> want(tvec_create(c.gx, c.gy));
        ASSERT_EQ(v[0], want[0]) << c.x << "," << c.y;
        for (int i = 1; i < static_cast<int>(want[0]); ++i) EXPECT_EQ(v[i], want[i]);
    }
    // 150 steps is above the grid: computed for exactly (150, 3).
    const double *off = get_vector(t, 150, 3, &status);
    ASSERT_NE(off, nullptr);
    std::unique_ptr<double[]> want(tvec_create(150, 3));
    ASSERT_EQ(off[0], want[0]);
    for (int i = 1; i < static_cast<int>(want[0]); ++i) EXPECT_EQ(off[i], want[i]);
    EXPECT_EQ(t->free_count, 1);

    for (auto [x, y] : {std::pair{-1.0, 2.0}, std::pair{2.0, -1.0}}) {
        status = 0;
        EXPECT_EQ(get_vector(t, x, y, &status), nullptr);
        EXPECT_EQ(status, 1);
    }
    destroy_travel_table();
}

TEST(TravelTable, FullFreeListIsEmptiedNotGrown) {
    vector_table *t = init_travel_table();
    ASSERT_NE(t, nullptr);
    int status = 0;
    for (int i = 0; i < 1000; ++i) ASSERT_NE(get_vector(t, 101 + i * 0.01, 1, &status), nullptr);
    EXPECT_EQ(t->free_count, 1000);
    ASSERT_NE(get_vector(t, 200, 1, &status), nullptr);
    EXPECT_EQ(t->free_count, 1);
    destroy_travel_table();
}

} // namespace
