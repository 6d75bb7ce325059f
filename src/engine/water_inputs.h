// The water of the river that games write over: headwater flows (and
// which days are still the start's raise to the minimum), reach
// losses, elevation changes of reaches and headwaters, storage-basin
// volumes, flow maxima, which segments carry given flows, and the flow
// arrays themselves. An archive-driven game replaces them with its
// archive's flows and drawdowns, and every flow computation adjusts some
// of them in place; a data file sets only the ones it names. A Monte Carlo
// run keeps them as they were when it started and puts them back before
// each alternative, so an alternative's water comes from its own inputs
// only. Flows in kcfs per day, elevations in feet, basin volumes in
// thousands of acre-feet.
#pragma once

#include <bitset>
#include <cstdint>
#include <vector>

#include "engine/records.h"

struct river_segment;

struct saved_water {
    struct segment {
        river_segment *seg = nullptr;
        int32_t derived_flow = 0;
        float flow_max = 0.0f;
        float flow_coef = 0.0f;                // headwaters
        float volume = 0.0f;                   // reaches
        std::vector<float> flow;               // per day
        std::bitset<DAYS_IN_SEASON> raised_at_start; // headwaters, per day
        std::vector<float> loss;               // reaches, per day
        std::vector<float> elevation_change;   // reaches and headwaters, per day
        std::vector<float> water_temp;         // headwaters, per half-day step
        std::vector<float> basin_volume;       // dams with a storage basin, per day
    };
    std::vector<segment> segments;  // in creation order from river_mouth
};

// The water of every segment of the river as it is now.
saved_water save_water_inputs();

// Puts back what save_water_inputs kept, on the same river (a segment not
// found in the same place of the creation order is left alone), and drops
// any water computed since.
void restore_water_inputs(const saved_water &saved);
