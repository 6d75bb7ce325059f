// Transport record of a dam: when collected fish are carried downstream by
// barge or truck, the high-flow rule, the species that drives it, the
// speed (miles per day) and the segment where the fish are released.
#pragma once

#include <cstdint>

struct species;
struct river_segment;

struct translist {
    int32_t start_by_date = 0;    // 1: first start on start_date; 0: by count
    int32_t start_date = 0;       // day of the first start
    int32_t start_count = 0;      // first start after a day with more fish
    int32_t max_restarts = 0;     // restarts after the first; negative: no limit
    int32_t restart_by_date = 0;  // 1: restarts on restart_date; 0: by count
    int32_t restart_date = 0;     // day of a restart
    int32_t restart_count = 0;    // restart after a day with more fish
    int32_t end_date = 0;         // transport stops at the end of this day
    int32_t end_count = 0;        // daily count below which a day is low
    int32_t num_low_days = 0;     // consecutive low days that stop transport
    float hfl_passed_perc = 0.0f; // share of passage that ends the high-flow rule
    float high_flow = 0.0f;       // kcfs from which a day is a high-flow day
    species *high_flow_species = nullptr;
    float transport_rate = 0.0f;  // miles per day
    river_segment *source_seg = nullptr;  // the dam that transports
    river_segment *target_seg = nullptr;  // release point of the fish
};
