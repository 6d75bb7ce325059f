// Histogram and statistics of the Monte Carlo analysis.
#include "tools/monte_analysis_model.h"

#include <algorithm>

namespace {

// The bin sizes the analysis takes, either way within a float's range.
constexpr double kLeastBinSize = 1e-38, kLargestBinSize = 1e38;

// The bin size of the text, when it is one: a number within the bounds,
// with or without an exponent ("1e-9"). A size above the range makes one
// bin, one below range / 200 the most bins.
bool readBinSize(const char *binText, double *size)
{
    return idcReadDoubleWithExponent(binText ? binText : "", size) && *size >= kLeastBinSize &&
           *size <= kLargestBinSize;
}

} // namespace

std::string analysisBinSizeRefusal(const char *binText)
{
    double size = 0.0;
    const std::string text = binText ? binText : "";
    if (!idcReadDoubleWithExponent(text.c_str(), &size))
        return "\"" + text + "\" is not a number.";
    if (size <= 0.0)
        return idcNumberText(size) + " is not a bin size: give a number above 0.";
    // Written as typed: past a double's range it has no other text.
    const std::string typed = text.substr(text.find_first_not_of(" \t\r\n"));
    const std::string shown = typed.substr(0, typed.find_last_not_of(" \t\r\n") + 1);
    if (size > kLargestBinSize)
        return shown + " is too large a bin size: give at most 1e38.";
    if (size < kLeastBinSize)
        return shown + " is too small a bin size: give at least 1e-38.";
    return "";
}

int analysisBinCount(float range, const char *binText, float *width)
{
    double size = 0.0;
    if (!readBinSize(binText, &size)) {
        *width = 0.0f;
        return 0;
    }
    // The count in double, which holds range / size for any size taken
    // (a tiny one gives far more than an int holds): bounded before it
    // becomes an int.
    const double bins = static_cast<double>(range) / std::min(size, static_cast<double>(range)) + 0.5;
    const int n = bins >= ANALYSIS_MAX_BINS ? ANALYSIS_MAX_BINS : bins >= 1.0 ? static_cast<int>(bins) : 1;
    *width = range / static_cast<float>(n);
    return n;
}

const char kRoutesNotRecordedNotice[] = "Routes not recorded: turn on routing in Output Settings";

bool routesNotRecorded(const std::vector<rls_stats> &stats)
{
    double passed = 0.0, counted = 0.0;
    for (const rls_stats &s : stats) {
        passed += s.total;
        counted += static_cast<double>(s.total_in) + s.bypass_in + s.turbine_in + s.spillway_in + s.bypass_out +
                   s.turbine_out + s.spillway_out;
    }
    return passed > 0.0 && counted == 0.0;
}

AnalysisResult analyseGames(const std::vector<rls_stats> &stats, float released, const std::vector<float> &travel,
                            int kind, const char *binText, const std::vector<game_days> &days)
{
    AnalysisResult r;
    const bool travelKind = (kind & ANALYSIS_TRAVEL_TIME) != 0;
    const int count = static_cast<int>(stats.size());
    r.games = count;
    std::vector<float> survival;
    if (create_summary(stats.data(), released, count, &r.day, travelKind ? ANALYSIS_TRAVEL_TIME : 0, &survival,
                       days.size() == stats.size() ? days.data() : nullptr) !=
            1 &&
        travelKind)
        return r;
    r.routeValid = calculate_route_avgs(stats.data(), count, &r.route) != 0;
    if (!travelKind && survival.empty()) {
        r.message = "Unable to create histogram.";
        r.caption = "Alternative Analysis error";
        return r;
    }
    const std::vector<float> &values = travelKind ? travel : survival;
    if (values.empty())
        return r;
    if (count < 2) {
        r.mean = values[0];
        r.stdDev = r.variance = r.skew = r.kurtosis = 0.0f;
    } else {
        moment(values.data(), count, &r.mean, &r.stdDev, &r.variance, &r.skew, &r.kurtosis);
        if (travelKind)
            r.mean = compute_weighted_average(travel.data(), stats.data(), count);
    }
    if (r.mean < 1e-6f) {
        r.message = "Insufficient passage to perform analysis";
        r.caption = "Alternative Analysis error";
        return r;
    }
    if (!travelKind) {
        r.mean *= 100.0f;
        r.stdDev *= 100.0f;
    }
    r.statsValid = true;

    if (travelKind) {
        r.range = static_cast<float>(static_cast<int>(values[static_cast<size_t>(count - 1)]) + 1);
        r.indexAxis = 1;
    } else {
        r.range = 1.0f;
        r.indexAxis = 0;
    }
    float width = 0.0f;
    const int n = analysisBinCount(r.range, binText, &width);
    if (n == 0) {
        r.message = analysisBinSizeRefusal(binText);
        r.caption = "Alternative Analysis";
        return r;
    }
    r.bins.assign(static_cast<size_t>(n), 0.0f);
    for (float v : values) {
        int b = static_cast<int>(v / width);
        if (b < 0)
            b = 0;
        if (b > n - 1)
            b = n - 1;
        r.bins[static_cast<size_t>(b)] += 100.0f / static_cast<float>(count);
    }
    if (kind & 1) {
        for (int i = 1; i < n; ++i)
            r.bins[static_cast<size_t>(i)] += r.bins[static_cast<size_t>(i - 1)];
        const float last = r.bins[static_cast<size_t>(n - 1)];
        if (last > 0.0f)
            for (float &b : r.bins)
                b *= 100.0f / last;
    }
    r.histValid = true;
    return r;
}
