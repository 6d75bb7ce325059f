// Analysis statistics: moments, the two-sample Kolmogorov-Smirnov test
// against independently computed values, and the per-game summaries and
// route shares of releases combined from a small Monte Carlo output file.
#include "modes/analysis_stats.h"

#include "files/mc_output_file.h"
#include "support/fixture_river.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Kolmogorov distribution by its series in double precision, summed far
// past convergence.
double kolmogorov_q(double lambda)
{
    if (lambda < 0.2)
        return 1.0;  // the series' value is 1 to far better than 1e-6 here
    double sum = 0.0;
    for (int j = 1; j <= 2000; ++j)
        sum += 2.0 * ((j % 2) ? 1.0 : -1.0) * std::exp(-2.0 * j * j * lambda * lambda);
    return sum;
}

// Largest distance between the two empirical distribution functions,
// evaluated at every value of either sample.
double ecdf_distance(const std::vector<float> &a, const std::vector<float> &b)
{
    std::vector<float> points = a;
    points.insert(points.end(), b.begin(), b.end());
    double d = 0.0;
    for (float x : points) {
        double fa = std::count_if(a.begin(), a.end(), [x](float v) { return v <= x; }) /
                    static_cast<double>(a.size());
        double fb = std::count_if(b.begin(), b.end(), [x](float v) { return v <= x; }) /
                    static_cast<double>(b.size());
        d = std::max(d, std::fabs(fa - fb));
    }
    return d;
}

struct KsCase {
    const char *what;
    std::vector<float> a, b;
};

TEST(AnalysisStats, KolmogorovSmirnovMatchesIndependentValues)
{
    std::vector<float> large_a, large_b;
    for (int i = 0; i < 2000; ++i) {
        large_a.push_back(static_cast<float>(i) / 2000.0f);
        large_b.push_back((static_cast<float>(i) + 0.5f) / 2000.0f);
    }
    const KsCase cases[] = {
        {"identical samples", {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"one value each", {1}, {2}},
        {"ties within and across samples", {1, 1, 2}, {1, 2, 2}},
        {"a tie that ends one sample", {1, 1}, {1}},
        {"different sizes", {1, 2, 3, 4, 5}, {2.5f, 6}},
        {"unsorted input", {5, 1, 4, 2, 3}, {6, 2.5f}},
        {"separated samples", {1, 2, 3, 4, 5, 6, 7, 8}, {10, 11, 12, 13, 14, 15}},
        {"large samples that nearly agree", large_a, large_b},
    };
    for (const KsCase &c : cases) {
        SCOPED_TRACE(c.what);
        float d = -1, prob = -1;
        kstwo(c.a.data(), static_cast<int>(c.a.size()), c.b.data(), static_cast<int>(c.b.size()),
              &d, &prob);
        const double expected_d = ecdf_distance(c.a, c.b);
        EXPECT_NEAR(d, expected_d, 1e-6);
        const double n1 = static_cast<double>(c.a.size()), n2 = static_cast<double>(c.b.size());
        const double expected_p =
            expected_d == 0.0 ? 1.0 : kolmogorov_q(std::sqrt(n1 * n2 / (n1 + n2)) * expected_d);
        EXPECT_NEAR(prob, expected_p, 1e-4);
    }
}

TEST(AnalysisStats, ProbksFollowsTheKolmogorovSeries)
{
    // Small lambda: the series does not settle within its terms, and the
    // samples agree, so the significance is 1.
    for (float lambda : {0.0f, 0.01f, 0.1f, std::sqrt(0.5f), 1.0f, 1.36f, 2.0f, 3.0f}) {
        SCOPED_TRACE(lambda);
        EXPECT_NEAR(probks(lambda), kolmogorov_q(lambda), 1e-5);
    }
    // {1} against {2}: 2 (e^-1 - e^-4 + e^-9 - e^-16).
    EXPECT_NEAR(probks(std::sqrt(0.5f)),
                2 * (std::exp(-1.0) - std::exp(-4.0) + std::exp(-9.0) - std::exp(-16.0)), 1e-6);
    EXPECT_EQ(probks(100.0f), 0.0f);
}

struct MomentCase {
    const char *what;
    std::vector<float> values;
};

TEST(AnalysisStats, MomentsMatchTheTextbookFormulas)
{
    const MomentCase cases[] = {
        {"right tail", {1, 2, 3, 10}},
        {"left tail", {-10, 1, 2, 3}},
        {"two values", {1, 3}},
        {"constant", {5, 5, 5}},
    };
    for (const MomentCase &c : cases) {
        SCOPED_TRACE(c.what);
        const double n = static_cast<double>(c.values.size());
        double mean = 0;
        for (float v : c.values)
            mean += v;
        mean /= n;
        double s2 = 0, s3 = 0, s4 = 0;
        for (float v : c.values) {
            s2 += (v - mean) * (v - mean);
            s3 += std::pow(v - mean, 3);
            s4 += std::pow(v - mean, 4);
        }
        const double var = s2 / (n - 1), sd = std::sqrt(var);
        const double skew = var > 1e-6 ? s3 / (n * var * sd) : 0.0;
        const double kurt = var > 1e-6 ? s4 / (n * var * var) - 3.0 : 0.0;
        float m = -99, s = -99, v = -99, sk = -99, k = -99;
        moment(c.values.data(), static_cast<int>(c.values.size()), &m, &s, &v, &sk, &k);
        EXPECT_NEAR(m, mean, 1e-5);
        EXPECT_NEAR(v, var, 1e-4);
        EXPECT_NEAR(s, sd, 1e-5);
        EXPECT_NEAR(sk, skew, 1e-5);
        EXPECT_NEAR(k, kurt, 1e-5);
    }
    float m = -99, s = -99, v = -99, sk = -99, k = -99;
    const float values[] = {1, 2, 3, 10};
    moment(values, 4, &m, &s, &v, &sk, &k);
    EXPECT_GT(sk, 0.0f);
    const float left[] = {-10, 1, 2, 3};
    moment(left, 4, &m, &s, &v, &sk, &k);
    EXPECT_LT(sk, 0.0f);
    // One value: nothing is written.
    m = s = v = sk = k = -99;
    moment(values, 1, &m, &s, &v, &sk, &k);
    EXPECT_EQ(m, -99);
    EXPECT_EQ(k, -99);
}

// A Monte Carlo output file of one year and three games. Releases:
//  Fork Site (Chinook 1) day 100, 1000 fish, median 105: at Lower Dam
//    game 0 500, game 1 400, game 2 1200 (more than released: a data error);
//  Tributary Site (Steelhead) day 90, 500 fish, median 95: at Lower Dam
//    games 200, 100, 300, and at Lower Dam 2;
//  Side Site (Steelhead) day 80, 700 fish: only at Lower Dam 2.
// Stats: first last total mean median mode sd flow, bypass/spill/turbine/
// transport out, total in, bypass/spill/turbine/transport in.
const char *const output_text =
    "alternative alt\nyears 1\ngames 3\n\nyear 0\n"
    "release Chinook_1 Fork_Site 100\n\tsmolt 90\tstats 100 110 1000 105 105 104 2 0\n"
    "\triver_segment Lower_Dam\n"
    "\tgame 0\tstats 110 120 500 115 114 113 3 100\t100 200 50 150 500 120 210 60 160\n"
    "\tgame 1\tstats 112 122 400 116 116 115 4 120\t80 160 40 120 400 90 170 50 130\n"
    "\tgame 2\tstats 111 121 1200 117 117 116 5 140\t300 500 100 300 1200 310 510 110 300\n"
    "\tend river_segment (Lower_Dam)\n"
    "end release (Fork_Site)\n"
    "release Steelhead Tributary_Site 90\n\tsmolt 80\tstats 90 100 500 95 95 94 2 0\n"
    "\triver_segment Lower_Dam\n"
    "\tgame 0\tstats 100 110 200 105 105 104 2 80\t40 80 20 60 200 50 90 30 60\n"
    "\tgame 1\tstats 101 111 100 106 106 105 3 90\t20 40 10 30 100 25 45 15 30\n"
    "\tgame 2\tstats 102 112 300 107 107 106 4 100\t60 120 30 90 300 70 130 40 90\n"
    "\tend river_segment (Lower_Dam)\n"
    "\triver_segment Lower_Dam_2\n"
    "\tgame 0\tstats 100 110 10 105 105 104 2 80\n"
    "\tend river_segment (Lower_Dam_2)\n"
    "end release (Tributary_Site)\n"
    "release Steelhead Side_Site 80\n\tsmolt 80\tstats 80 90 700 85 85 84 2 0\n"
    "\triver_segment Lower_Dam_2\n"
    "\tgame 0\tstats 90 100 70 95 95 94 2 80\n"
    "\tend river_segment (Lower_Dam_2)\n"
    "end release (Side_Site)\n";

class AnalysisFromOutput : public ::testing::Test {
protected:
    fs::path dir;
    at_struct *at = nullptr;
    void SetUp() override
    {
        char tmpl[] = "/tmp/quelp_anl_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        std::ofstream(dir / "alt.out") << output_text;
        at = parse_at_input((dir / "alt.out").c_str());
        ASSERT_NE(at, nullptr);
        ASSERT_EQ(at->games, 3);
    }
    void TearDown() override
    {
        at_struct_free(at);
        fs::remove_all(dir);
    }
    const rls *releases() const { return at->year[0].releases; }
};

TEST_F(AnalysisFromOutput, TwoReleasesCombineGameByGame)
{
    std::vector<summary_struct> games;
    float released = 0;
    ASSERT_EQ(get_data(3, releases(), "Lower Dam", 0, &released, &games), 1);
    // Side Site has only "Lower Dam 2": a name that begins the same is not
    // the segment.
    EXPECT_FLOAT_EQ(released, 1500.0f);
    ASSERT_EQ(games.size(), 3u);
    // Ascending by total: game 1 (500), game 0 (700), game 2 (1500).
    EXPECT_FLOAT_EQ(games[0].stats.total, 500.0f);
    EXPECT_FLOAT_EQ(games[1].stats.total, 700.0f);
    EXPECT_FLOAT_EQ(games[2].stats.total, 1500.0f);
    const rls_stats &g0 = games[1].stats;
    EXPECT_FLOAT_EQ(g0.bypass_out, 140.0f);
    EXPECT_FLOAT_EQ(g0.transport_in, 220.0f);
    EXPECT_FLOAT_EQ(g0.avg_flow, 90.0f);  // (100 + 80) / 2
    // Passage-weighted: (115*500 + 105*200) / 700.
    EXPECT_NEAR(g0.mean, 112.142857f, 1e-4);
    EXPECT_NEAR(g0.median, 111.428571f, 1e-4);
    // Days with their fractions, and in the record the nearest whole days:
    // (110*500 + 100*200) / 700 = 107.14.
    EXPECT_NEAR(games[1].days.first, 750.0 / 7, 1e-9);
    EXPECT_NEAR(games[1].days.last, 820.0 / 7, 1e-9);
    EXPECT_EQ(g0.first_day, 107);
    EXPECT_EQ(g0.last_day, 117);
    // Travel time: combined median less the mean release median (100).
    EXPECT_NEAR(games[1].key, 11.428571f, 1e-4);

    ASSERT_EQ(get_data(3, releases(), "Lower Dam", ANALYSIS_TRAVEL_TIME, &released, &games), 1);
    for (size_t i = 1; i < games.size(); ++i)
        EXPECT_LE(games[i - 1].key, games[i].key);

    LogCapture log;
    EXPECT_EQ(get_data(3, releases(), "Lower", 0, &released, &games), 0);
    EXPECT_EQ(log.count("Analysis: No releases selected!"), 1);
    EXPECT_EQ(get_data(3, nullptr, "Lower Dam", 0, &released, &games), 0);
}

TEST_F(AnalysisFromOutput, SummaryLeavesADataErrorOutOfTheAverages)
{
    // Fork Site alone: game 2 passes 1200 of 1000 released.
    rls one = *releases();
    while (one.site != "Fork Site")
        one = *one.next;
    one.next = nullptr;
    std::vector<summary_struct> games;
    float released = 0;
    ASSERT_EQ(get_data(3, &one, "Lower Dam", 0, &released, &games), 1);
    std::vector<rls_stats> stats;
    ASSERT_EQ(split_data(games, &stats, nullptr), 1);

    LogCapture log;
    summary_values sv;
    std::vector<float> survival;
    ASSERT_EQ(create_summary(stats.data(), released, 3, &sv, 0, &survival), 1);
    EXPECT_EQ(log.count("Data error:survival 1200.000000 higher than release 1000.000000"), 1);
    // Survival in game order, the data error capped at 1 so the order holds.
    ASSERT_EQ(survival.size(), 3u);
    EXPECT_FLOAT_EQ(survival[0], 0.4f);
    EXPECT_FLOAT_EQ(survival[1], 0.5f);
    EXPECT_FLOAT_EQ(survival[2], 1.0f);
    // Averages over games 0 and 1 only; the flow divides by all three games.
    EXPECT_NEAR(sv.mean, (116.0 * 400 + 115.0 * 500) / 900, 1e-4);
    EXPECT_NEAR(sv.first, (112.0 * 400 + 110.0 * 500) / 900, 1e-4);
    EXPECT_NEAR(sv.avg_flow, (120.0 + 100.0) / 3, 1e-4);

    float d = 0, p = 0;
    const std::vector<float> other = {0.1f, 0.2f, 0.3f};
    kstwo(survival.data(), 3, other.data(), 3, &d, &p);
    EXPECT_FLOAT_EQ(d, 1.0f);

    // Travel-time form: no survival array; below one fish in total fails.
    rls_stats few[2] = {};
    few[0].total = 0.3f;
    few[1].total = 0.4f;
    log.clear();
    EXPECT_EQ(create_summary(few, 10.0f, 2, &sv, ANALYSIS_TRAVEL_TIME, nullptr), SUMMARY_TOO_FEW);
    EXPECT_EQ(log.count("Total survival less than the 1.0 required for travel time analysis"), 1);
}

// The first and last days of passage over the games, as the analysis
// window shows them: get_data, split_data and create_summary on a small
// output file. Totals such as 333.3 fish made a day whole times the total
// fall just below a whole number, which truncation turned a day early.
struct DaysCase {
    const char *what;
    int games;
    const char *releases;  // the release blocks of one year
    double first, last;
};

TEST(AnalysisDays, FirstAndLastDaysArePassageWeightedWithTheirFractions)
{
    const DaysCase cases[] = {
        {"releases sharing a day give that day", 2,
         "release Chinook_1 Fork_Site 100\n\tsmolt 90\tstats 100 110 2000 105 105 104 2 0\n"
         "\triver_segment Lower_Dam\n"
         "\tgame 0\tstats 107 166 333.3 115 114 113 3 100\n"
         "\tgame 1\tstats 107 166 250.9 116 116 115 4 120\n"
         "\tend river_segment (Lower_Dam)\nend release (Fork_Site)\n"
         "release Steelhead Tributary_Site 90\n\tsmolt 80\tstats 90 100 2000 95 95 94 2 0\n"
         "\triver_segment Lower_Dam\n"
         "\tgame 0\tstats 107 166 101.7 105 105 104 2 80\n"
         "\tgame 1\tstats 107 166 77.7 106 106 105 3 90\n"
         "\tend river_segment (Lower_Dam)\nend release (Tributary_Site)\n",
         107.0, 166.0},
        // (100*300 + 110*100 + 101*250.5 + 105*49.5) / 700 and
        // (120*300 + 130*100 + 121*250.5 + 125*49.5) / 700.
        {"two releases of different days over two games", 2,
         "release Chinook_1 Fork_Site 100\n\tsmolt 90\tstats 100 110 2000 105 105 104 2 0\n"
         "\triver_segment Lower_Dam\n"
         "\tgame 0\tstats 100 120 300 115 114 113 3 100\n"
         "\tgame 1\tstats 101 121 250.5 116 116 115 4 120\n"
         "\tend river_segment (Lower_Dam)\nend release (Fork_Site)\n"
         "release Steelhead Tributary_Site 90\n\tsmolt 80\tstats 90 100 2000 95 95 94 2 0\n"
         "\triver_segment Lower_Dam\n"
         "\tgame 0\tstats 110 130 100 105 105 104 2 80\n"
         "\tgame 1\tstats 105 125 49.5 106 106 105 3 90\n"
         "\tend river_segment (Lower_Dam)\nend release (Tributary_Site)\n",
         71498.0 / 700, 85498.0 / 700},
        {"one game", 1,
         "release Chinook_1 Fork_Site 100\n\tsmolt 90\tstats 100 110 2000 105 105 104 2 0\n"
         "\triver_segment Lower_Dam\n"
         "\tgame 0\tstats 107 160 1234.56 115 114 113 3 100\n"
         "\tend river_segment (Lower_Dam)\nend release (Fork_Site)\n",
         107.0, 160.0},
    };
    for (const DaysCase &c : cases) {
        SCOPED_TRACE(c.what);
        char tmpl[] = "/tmp/quelp_days_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        const fs::path dir = tmpl;
        std::ofstream(dir / "alt.out") << "alternative alt\nyears 1\ngames " << c.games << "\n\nyear 0\n"
                                       << c.releases;
        at_struct *at = parse_at_input((dir / "alt.out").c_str());
        ASSERT_NE(at, nullptr);
        std::vector<summary_struct> games;
        float released = 0;
        ASSERT_EQ(get_data(c.games, at->year[0].releases, "Lower Dam", 0, &released, &games), 1);
        std::vector<rls_stats> stats;
        std::vector<game_days> days;
        ASSERT_EQ(split_data(games, &stats, nullptr, &days), 1);
        summary_values sv;
        std::vector<float> survival;
        ASSERT_EQ(create_summary(stats.data(), released, c.games, &sv, 0, &survival, days.data()), 1);
        EXPECT_NEAR(sv.first, c.first, 1e-4);
        EXPECT_NEAR(sv.last, c.last, 1e-4);
        at_struct_free(at);
        fs::remove_all(dir);
    }
}

TEST_F(AnalysisFromOutput, RouteSharesAndWeightedTravelTime)
{
    std::vector<summary_struct> games;
    float released = 0;
    ASSERT_EQ(get_data(3, releases(), "Lower Dam", 0, &released, &games), 1);
    std::vector<rls_stats> stats;
    split_data(games, &stats, nullptr);
    route_avgs r;
    ASSERT_EQ(calculate_route_avgs(stats.data(), 3, &r), 1);
    // Exits summed over games: bypass 600, spill 1100, turbine 250, transport 750.
    const double exits = 600 + 1100 + 250 + 750;
    EXPECT_NEAR(r.bypass, 600 * 100 / exits, 1e-3);
    EXPECT_NEAR(r.spillway, 1100 * 100 / exits, 1e-3);
    EXPECT_NEAR(r.turbine, 250 * 100 / exits, 1e-3);
    EXPECT_NEAR(r.transport, 750 * 100 / exits, 1e-3);
    // Entries: bypass 665, spill 1155, turbine 305; entering 2700.
    const double entries = 665 + 1155 + 305;
    EXPECT_NEAR(r.bypass_entry, 665 * 100 / entries, 1e-3);
    EXPECT_NEAR(r.turbine_entry, 305 * 100 / entries, 1e-3);
    EXPECT_NEAR(r.entering, 2700.0 / 3, 1e-3);
    EXPECT_NEAR(r.transport_in, 770.0 / 3, 1e-3);
    EXPECT_NEAR(r.transport_out, 750.0 / 3, 1e-3);
    EXPECT_NEAR(r.fpe, 100.0 * (1.0 - 305.0 / 2700.0), 1e-3);

    rls_stats nothing[1] = {};
    ASSERT_EQ(calculate_route_avgs(nothing, 1, &r), 0);
    EXPECT_FLOAT_EQ(r.fpe, 100.0f);

    // Weighted mean travel time: a game without passage and an impossible
    // value are left out.
    rls_stats w[4] = {};
    w[0].total = 100;
    w[1].total = 300;
    w[2].total = 0;
    w[3].total = 50;
    const float values[4] = {10, 20, 99, -1};
    LogCapture log;
    EXPECT_NEAR(compute_weighted_average(values, w, 4), (10.0 * 100 + 20.0 * 300) / 400, 1e-4);
    EXPECT_EQ(log.count("Zero passage for game 3"), 1);
    EXPECT_EQ(log.count("Impossible travel time value discarded!"), 1);
    w[0].total = 0.4f;
    w[1].total = 0.5f;
    w[3].total = 0.0f;
    EXPECT_EQ(compute_weighted_average(values, w, 4), 0.0f);
}

} // namespace
