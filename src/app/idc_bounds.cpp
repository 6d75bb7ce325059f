// Window-side bounds from the reader's range tables.
#include "app/idc_bounds.h"

#include <cstdio>
#include <limits>

idcBound idcBound::of(range_block block, const char *keyword)
{
    if (const value_range *row = reader_range(block, keyword))
        return {double(row->min), double(row->max)};
    const double inf = std::numeric_limits<double>::infinity();
    return {-inf, inf};
}

std::string idcBound::refusal(double v) const
{
    if (holds(v))
        return {};
    char text[160];
    std::snprintf(text, sizeof text, "%g is outside the range [%g - %g].", v, lo, hi);
    return text;
}
