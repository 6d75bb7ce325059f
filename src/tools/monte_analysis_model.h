// The numbers of the Monte Carlo analysis window: over the games of one
// alternative year, the distribution of survival (percent of the games per
// bin of survival fraction) or of travel time (days) of the chosen
// releases at a passage point, its moments, the passage-weighted day of
// passage and the route passage fractions. Plain C++ over the analysis
// statistics; binning in single precision.
#pragma once

#include "app/idc_bounds.h"
#include "modes/analysis_stats.h"

#include <string>
#include <vector>

// Kinds: survival or travel time, frequency or cumulative.
enum { ANAL_SURVIVAL_FREQ = 0, ANAL_SURVIVAL_CUM = 1, ANAL_TRAVEL_FREQ = 2, ANAL_TRAVEL_CUM = 3 };

constexpr int ANALYSIS_MAX_BINS = 200;

struct AnalysisResult {
    bool statsValid = false;
    bool routeValid = false;
    bool histValid = false;
    // Set by the window: the passage point is a dam whose run did not
    // record routes (routesNotRecorded); the route fractions are unknown.
    bool routesNotRecorded = false;
    // Histogram statistics (survival in percent, travel time in days).
    float mean = 0, stdDev = 0, variance = 0, skew = 0, kurtosis = 0;
    int games = 0;
    summary_values day;  // day of passage, passage-weighted over the games
    route_avgs route;
    std::vector<float> bins;  // percent of games per bin
    float range = 0;          // x extent: 1.0 (survival) or whole days
    int indexAxis = 0;        // 1: the x axis counts days
    // Why the analysis stopped (a bin size it does not take: before the
    // histogram), with the caption of its message; empty when it did not,
    // or stopped without a message of its own.
    std::string message, caption;
};

// "" for a text that is a bin size (a number as the data file reads one,
// or with an exponent, from 1e-38 to 1e38), else why not: the window's
// refusal ("\"lots\" is not a number.", "1e39 is too large a bin size:
// give at most 1e38.").
std::string analysisBinSizeRefusal(const char *binText);

// Bins over [0, range) from a bin size: one larger than the range takes
// the range; n = range / size rounded, at least 1 and at most 200 (a long
// travel time, a tiny size), of range / n each. 0 (and *width 0) for a
// text that is no bin size.
int analysisBinCount(float range, const char *binText, float *width);

// What the route fields show when the games' statistics at a dam hold
// passage but no count of fish entering it or of any route: the run did not
// record routes there (a dam that records them counts every fish entering).
extern const char kRoutesNotRecordedNotice[];
bool routesNotRecorded(const std::vector<rls_stats> &stats);

// The analysis of `count` games: their statistics (ascending by total
// passage, or by travel time for the travel kinds), the number released,
// the games' travel times and, when given (one per game), their first and
// last days of passage with fractions.
AnalysisResult analyseGames(const std::vector<rls_stats> &stats, float released,
                            const std::vector<float> &travel, int kind, const char *binText,
                            const std::vector<game_days> &days = {});
