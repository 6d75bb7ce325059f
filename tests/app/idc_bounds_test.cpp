// The number forms of the windows' fields: a value as the model holds it
// (idcHeldValue) and the text a field shows for it (idcFieldText), which
// reads back as that value.
#include "app/idc_bounds.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

TEST(IdcBounds, HeldValueIsTheFloatTheModelKeepsAndItsTextReadsBack)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double typed, held;
        const char *text;
    } cases[] = {
        {9999.9999, 10000, "10000"},
        {1.23456789, double(1.23456789f), "1.2345679"},
        {0.1, double(0.1f), "0.1"},
        {1e-7, double(1e-7f), "0.0000001"},
        {-5, -5, "-5"},
        {-0.0, 0, "0"},
        {1e-50, 0, "0"}, // below the smallest float: 0, never -0 or a denormal double
        {1e39, double(FLT_MAX), "340282350000000000000000000000000000000"},
        {-1e39, -double(FLT_MAX), "-340282350000000000000000000000000000000"},
        {inf, double(FLT_MAX), "340282350000000000000000000000000000000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        const double held = idcHeldValue(c.typed);
        EXPECT_EQ(held, c.held);
        EXPECT_FALSE(std::signbit(held) && held == 0);
        EXPECT_EQ(idcFieldText(held), c.text);
        double read = 0;
        if (std::fabs(held) < double(FLT_MAX)) {
            ASSERT_TRUE(idcReadNumber(c.text, &read));
            EXPECT_EQ(float(read), float(held));
        }
    }
    EXPECT_TRUE(std::isnan(idcHeldValue(std::nan(""))));
}

// A value refused for its range names the range; nan, inf and -inf are
// said in the same words, whatever the range.
TEST(IdcBounds, ARefusalSaysTheRangeOrThatTheValueIsNotFinite)
{
    const double inf = std::numeric_limits<double>::infinity();
    const idcBound length{0, 300};
    const struct {
        double v;
        const char *said; // "" taken
    } cases[] = {
        {150, ""},
        {300, ""},
        {300.5, "300.5 is outside the range [0 - 300]."},
        {-1, "-1 is outside the range [0 - 300]."},
        {std::nan(""), "nan is not a finite number."},
        {-std::nan(""), "nan is not a finite number."},
        {inf, "inf is not a finite number."},
        {-inf, "-inf is not a finite number."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.said);
        EXPECT_EQ(length.refusal(c.v), c.said);
        // Without bounds only a value that is not finite is refused.
        const idcBound none = idcBound::of(range_block::release, "no such keyword");
        EXPECT_EQ(none.refusal(c.v), std::isfinite(c.v) ? "" : c.said);
    }
}

} // namespace
