// Monte Carlo speed and memory: the sample river (Tarnvale, seven dams,
// five releases) run in batch at 10, 100 and 1000 games, and a larger
// river this program generates (30 dams, 100 releases) at 10 and 100
// games. For each: games per second, peak resident set size and its growth
// per game, and the share of a game's time spent on water (flow,
// temperature, gas, spill), reaches, dams and statistics.
//
// Usage: bench_monte_carlo [--quick]   (--quick: fewer games)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/dam_passage.h"
#include "engine/defaults.h"
#include "engine/flow.h"
#include "engine/game.h"
#include "engine/headwater.h"
#include "engine/records.h"
#include "engine/reach_passage.h"
#include "engine/spill.h"
#include "files/datafile.h"
#include "engine/file_lookup.h"
#include "files/river_desc.h"
#include "modes/monte_carlo.h"
#include "files/monte_records.h"
#include "engine/release_stats.h"
#include "engine/run_state.h"

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

namespace {

double seconds_since(clock_type::time_point t0)
{
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

long peak_rss_kb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// ---------------------------------------------------------------------------
// The generated river: a main stem of 20 dams with a tributary of 10 dams
// joining below its sixth dam; ten release sites; 100 releases.

constexpr int MAIN_DAMS = 20;
constexpr int SIDE_DAMS = 10;
constexpr int JUNCTION = 6;  // the tributary joins in the reach below main dam 6

std::string dam_block(const std::string &name, double lat, double lon, int level)
{
    char b[1024];
    std::snprintf(b, sizeof b,
                  "    dam %s\n        latlon %.4f %.4f\n        powerhouse_capacity 200\n"
                  "        floor_elevation %d\n        forebay_elevation %d\n"
                  "        tailrace_elevation %d\n        bypass_elevation %d\n"
                  "        spillway_width 900\n        spill_side left\n        ngates 12\n"
                  "        gate_width 50\n        pergate 18\n        basin_length 170\n    end\n\n",
                  name.c_str(), lat, lon, 20 * level - 15, 20 * level + 85, 20 * level + 12,
                  20 * level + 45);
    return b;
}

std::string reach_block(const std::string &name, const std::vector<std::pair<double, double>> &pts,
                        int level)
{
    std::string s = "    reach " + name + "\n";
    char b[256];
    for (auto [lat, lon] : pts) {
        std::snprintf(b, sizeof b, "        latlon %.4f %.4f\n", lat, lon);
        s += b;
    }
    std::snprintf(b, sizeof b,
                  "        width 1500\n        upper_depth 30\n        lower_depth 70\n"
                  "        slope 25\n        lower_elev %d\n    end\n\n",
                  20 * level);
    return s + b;
}

// Writes big.desc and big.dat into `dir`.
void write_generated_river(const fs::path &dir)
{
    const double step = 0.05, lon0 = -143.0;
    std::string desc = "stock Bench Wild\n\nriver Long River\n    flow_max 600\n    flow_min 30\n\n";
    std::vector<std::pair<std::string, std::pair<double, double>>> sites;
    double lat = 40.0;
    double junction_lat = 0;
    for (int i = 0; i <= MAIN_DAMS; ++i) {
        const double top = lat + step;
        const double mid = lat + step / 2;
        const std::string reach = "Long Reach " + std::to_string(i);
        if (i == JUNCTION) {
            // Two reaches meeting where the tributary comes in.
            desc += reach_block(reach, {{lat, lon0}, {mid, lon0}}, i);
            desc += reach_block(reach + " Upper", {{mid, lon0}, {top, lon0}}, i);
            junction_lat = mid;
        } else {
            desc += reach_block(reach, {{lat, lon0}, {mid, lon0}, {top, lon0}}, i);
            if (i % 2 == 1 && i != JUNCTION)
                sites.push_back({"Long Site " + std::to_string(i), {mid, lon0}});
        }
        if (i < MAIN_DAMS)
            desc += dam_block("Long Dam " + std::to_string(i + 1), top, lon0, i + 1);
        lat = top;
    }
    desc += "end\n\nriver Side River\n    flow_max 300\n    flow_min 10\n\n";
    double lon = lon0;
    for (int i = 0; i <= SIDE_DAMS; ++i) {
        const double west = lon - step;
        const double mid = lon - step / 2;
        desc += reach_block("Side Reach " + std::to_string(i),
                            {{junction_lat, lon}, {junction_lat, mid}, {junction_lat, west}},
                            JUNCTION + i);
        if (i % 3 == 1)
            sites.push_back({"Side Site " + std::to_string(i), {junction_lat, mid}});
        if (i < SIDE_DAMS)
            desc += dam_block("Side Dam " + std::to_string(i + 1), junction_lat, west,
                              JUNCTION + i + 1);
        lon = west;
    }
    desc += "end\n\n";
    for (auto &[name, p] : sites) {
        char b[256];
        std::snprintf(b, sizeof b, "release_site %s\n    latlon %.4f %.4f\nend\n\n", name.c_str(),
                      p.first, p.second);
        desc += b;
    }
    std::ofstream(dir / "big.desc") << desc;

    std::string data = "version 7\nruntime_settings 0\nmortality_class gas_pred\n\n";
    auto headwater = [&](const char *name, int base, int peak) {
        data += std::string("headwater ") + name + "\n\tflow";
        for (int w = 0; w * 7 < 366; ++w) {
            const int first = w * 7, last = std::min(365, w * 7 + 6);
            const double x = (first - 140) / 30.0;
            const int q = base + static_cast<int>(peak * std::exp(-x * x));
            data += " [" + std::to_string(first) + ":" + std::to_string(last) + "] " +
                    std::to_string(q);
        }
        data += "\nend headwater\n\n";
    };
    headwater("Long_River_Headwater", 60, 200);
    headwater("Side_River_Headwater", 20, 80);
    for (int i = 1; i <= MAIN_DAMS; ++i)
        data += "dam Long_Dam_" + std::to_string(i) +
                "\n\toutput_settings 1\n\tfish_spill 95:200 (0:6, 18:24)\n"
                "\tplanned_spill 95:200 = 0.2\nend dam\n\n";
    for (int i = 1; i <= SIDE_DAMS; ++i)
        data += "dam Side_Dam_" + std::to_string(i) +
                "\n\toutput_settings 1\n\tfish_spill 95:200 (0:6, 18:24)\n"
                "\tplanned_spill 95:200 = 0.2\nend dam\n\n";
    const char *species[] = {"Chinook_0", "Chinook_1", "Coho", "Sockeye", "Steelhead"};
    int made = 0;
    for (int day = 95; made < 100; day += 5)
        for (size_t s = 0; s < sites.size() && made < 100; ++s, ++made) {
            std::string site = sites[s].first;
            for (char &c : site)
                if (c == ' ')
                    c = '_';
            const char *spec = species[made % 5];
            data += std::string("release ") + spec + " " + site + " " + std::to_string(day) +
                    "\n\tsmolt_onset " + std::to_string(day) + "\n\tsmolt_finish " +
                    std::to_string(day + 20) + "\n\tlength 140\n\tnumber [0:2] 20000\nend release\n\n";
        }
    std::ofstream(dir / "big.dat") << data;
}

// ---------------------------------------------------------------------------
// Time shares: the same games taken apart by stage.

struct shares {
    double water = 0, reaches = 0, dams = 0, stats = 0;
    double sum() const { return water + reaches + dams + stats; }
};

void timed_walk(river_segment *seg, int game, shares *t)
{
    if (seg == nullptr)
        return;
    timed_walk(seg->up, game, t);
    timed_walk(seg->fork, game, t);
    const auto t0 = clock_type::now();
    if (seg->seg_type == REACH_SEG) {
        reach_model(seg, game);
        t->reaches += seconds_since(t0);
    } else if (seg->seg_type == DAM_SEG) {
        dam_model(seg, game);
        t->dams += seconds_since(t0);
    } else if (seg->seg_type == HEADWATER_SEG) {
        for (release *r = current->releases; r; r = r->next)
            if (r->path && r->path->seg == seg && r->path->game_data[game])
                for (int k = 0; k < STEPS_IN_SEASON; ++k)
                    r->path->game_data[game]->passage[k] = r->number[k];
    }
}

shares profile_games(const std::string &data_file, int games)
{
    shares t;
    parse_datafile(data_file.c_str(), 1, 0);
    set_planned_spill();
    simulation_init(2);
    for (release *r = current->releases; r; r = r->next)
        alloc_seg_data(r, games);
    run_the_model(0);  // draws each release's migration multiplier
    calculate_stats_and_prune_tree(0, 1);
    for (int g = 1; g < games; ++g) {
        auto t0 = clock_type::now();
        compute_all_flow();
        t.water += seconds_since(t0);
        for (release *r = current->releases; r; r = r->next) {
            float total = 0;
            for (int k = 0; k < STEPS_IN_SEASON; ++k)
                total += r->number[k];
            r->total_released = total;
            clear_seg_data(r, g);
        }
        timed_walk(river_mouth, g, &t);
        t0 = clock_type::now();
        calculate_stats_and_prune_tree(g, 1);
        t.stats += seconds_since(t0);
    }
    return t;
}

// ---------------------------------------------------------------------------

// Runs `games` games of one user-flow alternative in a child process and
// prints one line; the child's peak memory is its own.
void run_case(const char *river, const std::string &data_file, int games, long base_rss)
{
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        return;
    }
    if (pid == 0) {
        monte_object job;
        job.flags = 0;
        alternative_object alt;
        alt.directory = current_dir();
        alt.name = "bench";
        alt.years = 1;
        alt.games = games;
        alt.flow_source = 0;
        alt.spill_source = 0;
        alt.elev_source = 0;
        alt.input_files = {data_file};
        job.alternatives.push_back(alt);
        job.count = 1;
        const auto t0 = clock_type::now();
        const int status = run_monte_carlo(&job);
        const double secs = seconds_since(t0);
        const long peak = peak_rss_kb();
        std::printf("%-10s %6d games %8.2f s %9.1f games/s  peak RSS %7ld KB  (+%ld KB over the "
                    "loaded river, %.1f KB/game)%s\n",
                    river, games, secs, games / secs, peak, peak - base_rss,
                    static_cast<double>(peak - base_rss) / games, status == 0 ? "" : "  FAILED");
        std::fflush(stdout);
        _exit(status == 0 ? 0 : 1);
    }
    int st = 0;
    waitpid(pid, &st, 0);
}

void bench_river(const char *label, const std::string &desc, const std::string &data,
                 const std::vector<int> &sizes, int profile_games_count)
{
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid != 0) {
        int st = 0;
        waitpid(pid, &st, 0);
        return;
    }
    // The river is read once per process: each river gets its own.
    if (get_river_file(desc.c_str()) != 0) {
        std::fprintf(stderr, "cannot read %s\n", desc.c_str());
        _exit(1);
    }
    current = &run;
    mark_only_dams_active();
    fill_headwaters_from_dams(river_mouth);
    init_quelp();
    parse_datafile(data.c_str(), 0, 0);
    set_planned_spill();
    compute_all_flow();
    int releases = 0;
    for (release *r = current->releases; r; r = r->next)
        ++releases;
    std::printf("\n%s: %d dams, %d releases\n", label, num_dams, releases);
    const long base = peak_rss_kb();
    for (int games : sizes)
        run_case(label, data, games, base);
    const shares t = profile_games(data, profile_games_count);
    const double sum = t.sum() > 0 ? t.sum() : 1;
    std::printf("%-10s time shares over %d games: water %.0f%%, reaches %.0f%%, dams %.0f%%, "
                "statistics %.0f%%  (%.1f ms a game)\n",
                label, profile_games_count - 1, 100 * t.water / sum, 100 * t.reaches / sum,
                100 * t.dams / sum, 100 * t.stats / sum, 1000 * sum / (profile_games_count - 1));
    std::fflush(stdout);
    _exit(0);
}

} // namespace

int main(int argc, char **argv)
{
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    char templ[] = "/tmp/quelp-bench-XXXXXX";
    if (mkdtemp(templ) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = templ;
    fs::current_path(dir);
    remember_current_directory();
    run_mode.batch = 1;
    run_mode.running = 1;
    run_mode.mode = 2;
    write_generated_river(dir);

    std::printf("Monte Carlo benchmark (one alternative, user flows, one year)\n");
    bench_river("Tarnvale", QUELP_DATA_DIR "/tarnvale.desc", QUELP_DATA_DIR "/base.dat",
                quick ? std::vector<int>{10, 100} : std::vector<int>{10, 100, 1000}, 50);
    bench_river("Generated", (dir / "big.desc").string(), (dir / "big.dat").string(),
                quick ? std::vector<int>{10} : std::vector<int>{10, 100}, 20);

    // QUELP_BENCH_KEEP=1 keeps the generated river for a look.
    std::error_code ec;
    fs::current_path("/");
    if (std::getenv("QUELP_BENCH_KEEP") == nullptr)
        fs::remove_all(dir, ec);
    else
        std::printf("generated files kept in %s\n", dir.c_str());
    return 0;
}
