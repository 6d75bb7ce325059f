// Storage basin of a dam: the stored volume at the start of each day and
// its limits, in thousands of acre-feet (a daily volume change divided by
// 1.98347 is a flow in kcfs).
#pragma once

struct basin {
    float basin_volume[366] = {};
    float basin_min = 0.0f;
    float basin_max = 0.0f;
};
