// Dissolved-gas distribution of one segment: total dissolved gas above
// saturation (percent, 0 = saturated) on the river's two lateral sides per
// six-hour slice, with the flow that carries it and the share of that flow
// on the record's own side.
#pragma once

#include <cstdint>
#include <vector>

struct gas_dist {
    // Supersaturation per six-hour slice (1464 values) on side 0 and side 1
    // (side 1 is the left bank looking downstream).
    float *gas[2] = {nullptr, nullptr};
    // The 366 daily flows (kcfs) that carry this gas: the owning segment's
    // flow, or flow_store for a confluence record.
    float *flow = nullptr;
    // Per-slice share (1464 values) of the flow on the record's own side.
    float *fraction = nullptr;
    // The record's own side, 0 or 1.
    int32_t side = 0;

    // Storage behind the pointers when the record owns it: the two gas
    // series always; flow and fraction only where the record has arrays of
    // its own (a confluence record; a headwater's all-zero fraction).
    std::vector<float> gas_store[2];
    std::vector<float> flow_store;
    std::vector<float> fraction_store;
};
