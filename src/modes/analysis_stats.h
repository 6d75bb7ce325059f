// Analysis statistics of Monte Carlo results: for one river segment, the
// chosen releases of an output file are combined game by game, the games
// are ordered by survival or by travel time, and survival, travel time,
// route shares, moments and the two-sample Kolmogorov-Smirnov test between
// two alternatives are computed. Used by the analysis, comparison and
// report windows.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/records.h"

struct rls;

// Flag of get_data and create_summary: order by / summarise travel time.
constexpr int ANALYSIS_TRAVEL_TIME = 2;

// The passage-weighted first and last day of passage of a game's combined
// releases (days, with their fractions).
struct game_days {
    double first = 0.0;
    double last = 0.0;
};

// One game of an analysis: the chosen releases combined at the segment.
struct summary_struct {
    rls_stats stats;  // totals and route counts summed, day statistics passage-weighted
                      // (first_day and last_day the nearest whole days of `days`)
    float key = 0.0f; // travel time: combined median minus the mean release median (days)
    game_days days;
};

// Combines, game by game, every release of the list that has an entry for
// the segment (names compared whole). The games come back ascending by key
// with ANALYSIS_TRAVEL_TIME set in flags, otherwise ascending by total
// passage (equal values keep game order). 1, or 0 when the list or the
// name is missing or no release has the segment ("Analysis: No releases
// selected!"). total_released gets the sum of the chosen releases'
// released totals.
int get_data(int games, const rls *list, const char *seg_name, int flags, float *total_released,
             std::vector<summary_struct> *out);

// The records and, when asked (not null), the keys and the first and last
// days of the games.
int split_data(const std::vector<summary_struct> &elements, std::vector<rls_stats> *stats,
               std::vector<float> *keys, std::vector<game_days> *days = nullptr);

// Passage-weighted summary over the games (days; average flow in kcfs).
struct summary_values {
    float mean = 0.0f;
    float first = 0.0f;
    float last = 0.0f;
    float median = 0.0f;
    float mode = 0.0f;
    float std_dev = 0.0f;
    float avg_flow = 0.0f;
};

// Result of create_summary in the travel-time form when the passage over
// all games is below one fish.
constexpr int SUMMARY_TOO_FEW = -1;

// Summarises the games. The first and last days come from `days` when
// given (count values, as split_data gives them), else from the records'
// whole days. Without ANALYSIS_TRAVEL_TIME the survival of every
// game (total / released) is put into `survival` (count values). A game
// whose total exceeds the number released is a data error: it is reported
// and left out of the averages, and its survival is kept as
// min(total / released, 1) so survival stays in the games' order. Returns
// 1; SUMMARY_TOO_FEW in the travel-time form when the summed passage is
// below 1.0.
int create_summary(const rls_stats *stats, float released, int count, summary_values *out,
                   int flags, std::vector<float> *survival, const game_days *days = nullptr);

// Route shares over the games, in percent, and per-game means of fish.
struct route_avgs {
    float bypass = 0.0f;         // exit shares
    float turbine = 0.0f;
    float spillway = 0.0f;
    float transport = 0.0f;
    float transport_in = 0.0f;   // mean fish collected for transport
    float transport_out = 0.0f;  // mean fish leaving by transport
    float fpe = 0.0f;            // fish passage efficiency
    float bypass_entry = 0.0f;   // entry shares
    float turbine_entry = 0.0f;
    float spillway_entry = 0.0f;
    float entering = 0.0f;       // mean fish entering the project
};

// 1 when the bypass, turbine and spillway exit shares add up to more than
// 0, else 0.
int calculate_route_avgs(const rls_stats *stats, int count, route_avgs *out);

// Passage-weighted mean of per-game values (games with no passage and
// values not above zero are left out); 0 when the weight is below one fish.
float compute_weighted_average(const float *values, const rls_stats *stats, int count);

// Mean, standard deviation (n - 1), variance, skew and kurtosis (excess)
// of the values; nothing is written for fewer than two values.
void moment(const float *values, int n, float *mean, float *std_dev, float *variance, float *skew,
            float *kurtosis);

// Two-sample Kolmogorov-Smirnov test: D, the largest distance between the
// two empirical distribution functions, and its significance. The samples
// are sorted here (copies), so any order may be given.
void kstwo(const float *sample1, int n1, const float *sample2, int n2, float *d, float *prob);

// Significance of the Kolmogorov distribution at lambda; 1 when the series
// does not converge (lambda near 0, where the samples agree).
float probks(float lambda);
