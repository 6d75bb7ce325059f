// Analysis statistics of Monte Carlo results: releases combined per game at
// one segment, per-game survival and travel time, route shares, moments and
// the two-sample Kolmogorov-Smirnov test.
#include "modes/analysis_stats.h"

#include "engine/log.h"
#include "files/mc_output_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Pairs a release with its entry for the segment, so the per-game loop reads the entry directly
// instead of searching the segment list again for every game.
struct chosen_release {
    const rls *release;
    const river_seg_info *seg;
};

// Walks the release's linked segment list from its head and returns the first entry whose name
// matches. Null means the release has no entry here, and get_data then leaves it out.
const river_seg_info *find_segment(const rls *r, const char *name)
{
    for (const river_seg_info *s = r->segs; s != nullptr; s = s->next)
        if (s->name == name)
            return s;
    return nullptr;
}

} // namespace

// Works in two passes. The first pass picks the releases that have the segment and adds up their
// release-level totals and medians. The second pass adds up their per-game records at the segment,
// one summary per game.
int get_data(int games, const rls *list, const char *seg_name, int flags, float *total_released,
             std::vector<summary_struct> *out)
{
    if (total_released)
        *total_released = 0.0f;
    out->clear();
    if (list == nullptr || seg_name == nullptr)
        return 0;

    std::vector<chosen_release> chosen;
    double median_sum = 0.0;
    float released = 0.0f;
    for (const rls *r = list; r != nullptr; r = r->next) {
        const river_seg_info *s = find_segment(r, seg_name);
        if (s == nullptr)
            continue;
        chosen.push_back({r, s});
        released += r->stats.total;
        median_sum += r->stats.median;
    }
    if (total_released)
        *total_released = released;
    // With no release chosen, out stays empty and total_released stays 0.
    if (chosen.empty()) {
        log_msg(L_MESSAGE, "Analysis: No releases selected!\n");
        return 0;
    }
    // n counts the chosen releases. It is the divisor for the average flow and for the mean
    // release median used in the key.
    const double n = static_cast<double>(chosen.size());

    // A negative game count reserves nothing, and the loop below then adds no games.
    out->reserve(games > 0 ? static_cast<size_t>(games) : 0);
    for (int g = 0; g < games; ++g) {
        summary_struct e;
        rls_stats &S = e.stats;
        double mean = 0, median = 0, mode = 0, std_dev = 0, flow = 0, first = 0, last = 0, weight = 0;
        for (const chosen_release &c : chosen) {
            // A release with fewer games recorded at this segment adds nothing to the later games.
            if (g >= static_cast<int>(c.seg->games.size()))
                continue;
            const rls_stats &R = c.seg->games[static_cast<size_t>(g)];
            S.total += R.total;
            S.total_in += R.total_in;
            S.turbine_in += R.turbine_in;
            S.bypass_in += R.bypass_in;
            S.spillway_in += R.spillway_in;
            S.bypass_out += R.bypass_out;
            S.turbine_out += R.turbine_out;
            S.spillway_out += R.spillway_out;
            S.transport_in += R.transport_in;
            S.transport_out += R.transport_out;
            flow += R.avg_flow;
            // The day statistics are weighted by each release's passage. For example, release A
            // has total 100 and median 10, and release B has total 300 and median 14. The combined
            // median is (1000 + 4200) / 400 = 13.
            weight += R.total;
            first += static_cast<double>(R.first_day) * R.total;
            last += static_cast<double>(R.last_day) * R.total;
            mean += static_cast<double>(R.mean) * R.total;
            median += static_cast<double>(R.median) * R.total;
            mode += static_cast<double>(R.mode) * R.total;
            std_dev += static_cast<double>(R.std_dev) * R.total;
        }
        S.avg_flow = static_cast<float>(flow / n);
        if (S.total != 0.0f) {
            // Days kept with their fractions: releases that all pass on
            // one day give that day.
            e.days.first = weight != 0.0 ? first / weight : 0.0;
            e.days.last = weight != 0.0 ? last / weight : 0.0;
            // lround rounds halves away from zero, so a weighted first day of 12.5 becomes day 13.
            // The fractional value stays in e.days for create_summary.
            S.first_day = static_cast<int32_t>(std::lround(e.days.first));
            S.last_day = static_cast<int32_t>(std::lround(e.days.last));
            S.mean = static_cast<float>(mean / S.total);
            S.median = static_cast<float>(median / S.total);
            S.mode = static_cast<float>(mode / S.total);
            S.std_dev = static_cast<float>(std_dev / S.total);
        } else {
            S.first_day = S.last_day = 0;
            S.mean = S.median = S.mode = S.std_dev = 0.0f;
        }
        // The key is computed even when the game has no passage. For example, release medians of
        // 10 and 20 give a mean of 15. A combined median of 13 gives a key of -2, and a game with
        // no passage (median 0) gives -15.
        e.key = static_cast<float>(S.median - median_sum / n);
        out->push_back(e);
    }
    // stable_sort keeps equal values in game order. After the sort, a position in out is no longer
    // the game number.
    if (flags & ANALYSIS_TRAVEL_TIME)
        std::stable_sort(out->begin(), out->end(),
                         [](const summary_struct &a, const summary_struct &b) { return a.key < b.key; });
    else
        std::stable_sort(out->begin(), out->end(), [](const summary_struct &a, const summary_struct &b) {
            return a.stats.total < b.stats.total;
        });
    return 1;
}

// Fills parallel vectors in the order of elements, so index i of each refers to the same game.
// keys and days are skipped when null; stats must be given.
int split_data(const std::vector<summary_struct> &elements, std::vector<rls_stats> *stats,
               std::vector<float> *keys, std::vector<game_days> *days)
{
    stats->clear();
    stats->reserve(elements.size());
    for (const summary_struct &e : elements)
        stats->push_back(e.stats);
    if (keys) {
        keys->clear();
        keys->reserve(elements.size());
        for (const summary_struct &e : elements)
            keys->push_back(e.key);
    }
    if (days) {
        days->clear();
        days->reserve(elements.size());
        for (const summary_struct &e : elements)
            days->push_back(e.days);
    }
    return 1;
}

int create_summary(const rls_stats *stats, float released, int count, summary_values *out,
                   int flags, std::vector<float> *survival, const game_days *days)
{
    *out = summary_values{};
    const bool travel = (flags & ANALYSIS_TRAVEL_TIME) != 0;
    // survival is sized to count and filled only in the survival form. In the travel-time form it
    // is left untouched.
    if (!travel && survival)
        survival->assign(count > 0 ? static_cast<size_t>(count) : 0, 0.0f);

    double flow = 0, mean = 0, first = 0, last = 0, median = 0, mode = 0, std_dev = 0, weight = 0;
    int empty = 0;
    for (int g = 0; g < count; ++g) {
        const rls_stats &s = stats[g];
        // A game with more passage than was released is skipped from the averages. It is not
        // counted as empty either.
        if (released < s.total) {
            log_msg(L_ERROR, "Data error:survival %f higher than release %f\n", s.total, released);
            // Kept (capped) so the per-game survival stays in the games' order.
            if (!travel && survival)
                (*survival)[static_cast<size_t>(g)] = 1.0f;
            continue;
        }
        if (!travel && survival)
            (*survival)[static_cast<size_t>(g)] = released > 0.0f ? s.total / released : 0.0f;
        // A game with under 0.1 fish of passage is counted as empty. Its survival was already
        // recorded above, but it adds nothing to the flow or the weights.
        if (s.total < 0.1f) {
            ++empty;
            continue;
        }
        flow += s.avg_flow;
        mean += static_cast<double>(s.mean) * s.total;
        // The fractional days from get_data are used when given. This keeps the rounding of each
        // game from biasing the weighted first and last days.
        first += (days ? days[g].first : static_cast<double>(s.first_day)) * s.total;
        last += (days ? days[g].last : static_cast<double>(s.last_day)) * s.total;
        median += static_cast<double>(s.median) * s.total;
        mode += static_cast<double>(s.mode) * s.total;
        std_dev += static_cast<double>(s.std_dev) * s.total;
        weight += s.total;
    }
    // This check comes before the empty check. A travel-time summary of games that are all empty
    // therefore returns SUMMARY_TOO_FEW rather than 1.
    if (travel && weight < 1.0) {
        log_msg(L_ERROR, "Total survival less than the %.1f required for %s\n", 1.0,
                "travel time analysis");
        return SUMMARY_TOO_FEW;
    }
    // Also covers count 0, so no division by zero happens below. out stays zeroed in that case.
    if (empty >= count)
        return 1;
    out->avg_flow = static_cast<float>(flow / (count - empty));
    // weight stays 0 only when every game that is not empty was a data error. The day fields then
    // stay 0.
    if (weight != 0.0) {
        out->mean = static_cast<float>(mean / weight);
        out->first = static_cast<float>(first / weight);
        out->last = static_cast<float>(last / weight);
        out->median = static_cast<float>(median / weight);
        out->mode = static_cast<float>(mode / weight);
        out->std_dev = static_cast<float>(std_dev / weight);
    }
    return 1;
}

// Sums each route count over all games first, then turns the sums into shares. Exit shares are
// taken over the four exits, and entry shares over the three entries.
int calculate_route_avgs(const rls_stats *stats, int count, route_avgs *out)
{
    *out = route_avgs{};
    double bypass = 0, turbine = 0, spill = 0, transport = 0, collected = 0, entering = 0;
    double bypass_in = 0, spill_in = 0, turbine_in = 0;
    for (int g = 0; g < count; ++g) {
        const rls_stats &s = stats[g];
        bypass += s.bypass_out;
        turbine += s.turbine_out;
        spill += s.spillway_out;
        transport += s.transport_out;
        collected += s.transport_in;
        entering += s.total_in;
        bypass_in += s.bypass_in;
        spill_in += s.spillway_in;
        turbine_in += s.turbine_in;
    }
    // For example, exit sums of bypass 30, turbine 50, spillway 20 and transport 0 give shares of
    // 30, 50, 20 and 0 percent.
    const double exits = bypass + turbine + spill + transport;
    if (exits != 0.0) {
        out->bypass = static_cast<float>(bypass * 100.0 / exits);
        out->turbine = static_cast<float>(turbine * 100.0 / exits);
        out->spillway = static_cast<float>(spill * 100.0 / exits);
        out->transport = static_cast<float>(transport * 100.0 / exits);
    }
    const double entries = bypass_in + turbine_in + spill_in;
    if (entries != 0.0) {
        out->bypass_entry = static_cast<float>(bypass_in * 100.0 / entries);
        out->turbine_entry = static_cast<float>(turbine_in * 100.0 / entries);
        out->spillway_entry = static_cast<float>(spill_in * 100.0 / entries);
    }
    // With count at most 0 the loop did not run, so every sum is 0 and this branch writes zeros.
    if (count > 0) {
        out->transport_in = static_cast<float>(collected / count);
        out->transport_out = static_cast<float>(transport / count);
        out->entering = static_cast<float>(entering / count);
    } else {
        out->transport_in = static_cast<float>(collected);
        out->transport_out = static_cast<float>(transport);
        out->entering = static_cast<float>(entering);
    }
    // The share of entering fish that did not enter the turbines. For example, 200 entering with
    // 50 into turbines gives 75. With no fish entering, 100 is given.
    out->fpe = entering > 0.0 ? static_cast<float>(100.0 * (1.0 - turbine_in / entering)) : 100.0f;
    // Returns 0 when there are no exits at all, or when every exit is by transport.
    return out->bypass + out->turbine + out->spillway > 0.0f ? 1 : 0;
}

float compute_weighted_average(const float *values, const rls_stats *stats, int count)
{
    double sum = 0.0, weight = 0.0;
    // Walks the games from last to first, so the messages come in descending game order. Game
    // numbers in the messages are 1-based.
    for (int g = count - 1; g >= 0; --g) {
        const float total = stats[g].total;
        if (total < 0.000001f) {
            log_msg(L_MESSAGE, "Zero passage for game %d, %s\n", g + 1,
                    "no travel time weight for mean travel time");
            continue;
        }
        if (values[g] < 0.000001f) {
            log_msg(L_WARNING,
                    "Impossible travel time value discarded!\n Weighted average may vary slightly from expected "
                    "value.\n");
            log_msg(L_DEBUG, "Game %d:Passage = %.4f, travel time = %.4f\n", g + 1, total, values[g]);
            continue;
        }
        sum += static_cast<double>(values[g]) * total;
        weight += total;
    }
    // When the kept passage sums to under one fish (for example 0.5 in total), 0 is returned
    // instead of an average.
    return weight < 1.0 ? 0.0f : static_cast<float>(sum / weight);
}

// The mean is summed in float, and the deviations in double. The variance uses n - 1, while skew
// and kurtosis divide by n. For example, the values 1, 2, 3 give mean 2, variance 1, skew 0 and
// kurtosis 2/3 - 3 = -2.333.
void moment(const float *values, int n, float *mean, float *std_dev, float *variance, float *skew,
            float *kurtosis)
{
    if (n < 2)
        return;
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
        sum += values[i];
    const float m = sum / static_cast<float>(n);
    double s2 = 0, s3 = 0, s4 = 0;
    for (int i = 0; i < n; ++i) {
        const double d = static_cast<double>(values[i]) - m;
        s2 += d * d;
        s3 += d * d * d;
        s4 += d * d * d * d;
    }
    const double var = s2 / (n - 1);
    const double sd = std::sqrt(var);
    *mean = m;
    *variance = static_cast<float>(var);
    *std_dev = static_cast<float>(sd);
    // Values that are nearly constant give a skew and kurtosis of 0 rather than a division by a
    // near-zero spread.
    if (var > 0.000001) {
        *skew = static_cast<float>(s3 / (n * var * sd));
        *kurtosis = static_cast<float>(s4 / (n * var * var) - 3.0);
    } else {
        *skew = 0.0f;
        *kurtosis = 0.0f;
    }
}

void kstwo(const float *sample1, int n1, const float *sample2, int n2, float *d, float *prob)
{
    *d = 0.0f;
    *prob = 1.0f;
    if (n1 <= 0 || n2 <= 0)
        return;
    // The samples are copied before sorting, so the caller's arrays are left in their order.
    std::vector<float> a(sample1, sample1 + n1), b(sample2, sample2 + n2);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    size_t j1 = 0, j2 = 0;
    float dmax = 0.0f;
    // Stops once either sample is used up. From then on that sample's fraction is 1 and the
    // other's only rises toward 1, so the distance cannot grow. For example, a = {1, 2} and b =
    // {2, 3} give distances 0.5 at x = 1 and 0.5 at x = 2, so D = 0.5.
    while (j1 < a.size() && j2 < b.size()) {
        // Every value equal to the smaller current one is taken from both
        // samples before the distance is measured, so ties count once.
        const float x = std::min(a[j1], b[j2]);
        while (j1 < a.size() && a[j1] == x)
            ++j1;
        while (j2 < b.size() && b[j2] == x)
            ++j2;
        const float f1 = static_cast<float>(j1) / static_cast<float>(n1);
        const float f2 = static_cast<float>(j2) / static_cast<float>(n2);
        dmax = std::max(dmax, std::fabs(f1 - f2));
    }
    *d = dmax;
    // Identical empirical distributions keep prob at 1 without evaluating the series.
    if (dmax == 0.0f)
        return;
    // The effective sample size. For example, n1 = n2 = 50 gives sqrt(2500 / 100) = 5, and D = 0.5
    // then gives lambda 2.5.
    const float en = std::sqrt(static_cast<float>(n1) * static_cast<float>(n2) /
                               static_cast<float>(n1 + n2));
    *prob = probks(en * dmax);
}

// Sums the alternating series 2 Σ (-1)^(j-1) exp(-2 j² λ²). For λ = 2.5 the first term is about
// 7.45e-6. The second term is about 4e-22 and stops the sum.
float probks(float lambda)
{
    const float a2 = -2.0f * lambda * lambda;
    float fac = 2.0f, sum = 0.0f, previous = 0.0f;
    for (int j = 1; j <= 100; ++j) {
        const float term = fac * std::exp(a2 * static_cast<float>(j) * static_cast<float>(j));
        sum += term;
        // On the first term previous is 0, so only the test relative to the sum can stop the sum
        // there.
        if (std::fabs(term) <= 0.001f * previous || std::fabs(term) <= 1.0e-8f * sum)
            return sum;
        fac = -fac;
        previous = std::fabs(term);
    }
    // Not converged: lambda is near 0, where the two samples agree.
    return 1.0f;
}
