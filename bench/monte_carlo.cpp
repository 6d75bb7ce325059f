// Monte Carlo speed and memory, single-threaded: the sample river
// (Tarnvale, seven dams, five releases) and a larger river this program
// generates (30 dams, 100 releases), each run in batch at 10, 100 and 1000
// games. For each: games per second, peak resident set size and its growth
// per game, the essential multiply-adds of a game (arrival terms in reaches,
// route splits in dams) and the time per multiply-add, and the share of a
// game's time spent on water (flow, temperature, gas, spill), reaches, dams
// and statistics.
//
// Usage: bench_monte_carlo [--quick]   (--quick: fewer games). The generated
// river is written into a new folder of $TMPDIR (else /tmp), removed at the
// end unless QUELP_BENCH_KEEP=1, which keeps it and says where it is.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
#include "support/generated_river.h"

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
    // Water as the Monte Carlo driver has it: reused between the games of a
    // user-flow year while nothing feeding it changes.
    set_water_reuse(true);
    for (int g = 1; g < games; ++g) {
        auto t0 = clock_type::now();
        compute_game_water();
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
    set_water_reuse(false);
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
        const unsigned long long madds0 = passage_multiply_adds;
        const auto t0 = clock_type::now();
        const int status = run_monte_carlo(&job);
        const double secs = seconds_since(t0);
        const long peak = peak_rss_kb();
        const double madds = static_cast<double>(passage_multiply_adds - madds0) / games;
        // The ratio: a game's time over its essential multiply-adds.
        std::printf("%-10s %6d games %8.2f s %9.1f games/s  peak RSS %7ld KB (+%ld KB, %.1f "
                    "KB/game)  %.2fM madds/game  %.2f ns/madd%s\n",
                    river, games, secs, games / secs, peak, peak - base_rss,
                    static_cast<double>(peak - base_rss) / games, madds / 1e6,
                    madds > 0 ? 1e9 * secs / games / madds : 0.0, status == 0 ? "" : "  FAILED");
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
    // The generated river goes into a fresh folder of the temporary
    // directory the environment names.
    const char *tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/quelp-bench-XXXXXX";
    if (mkdtemp(templ.data()) == nullptr) {
        std::fprintf(stderr, "cannot make a folder %s: %s\n", templ.c_str(), std::strerror(errno));
        return 1;
    }
    const fs::path dir = fs::absolute(templ);
    fs::current_path(dir);
    if (const int err = remember_current_directory(); err != 0) {
        std::fprintf(stderr, "the working folder cannot be told: %s\n", std::strerror(err));
        return 1;
    }
    run_mode.batch = 1;
    run_mode.running = 1;
    run_mode.mode = 2;
    write_generated_river(dir.string());

    std::printf("Monte Carlo benchmark (one alternative, user flows, one year)\n");
    bench_river("Tarnvale", QUELP_DATA_DIR "/tarnvale.desc", QUELP_DATA_DIR "/base.dat",
                quick ? std::vector<int>{10, 100} : std::vector<int>{10, 100, 1000}, 50);
    bench_river("Generated", (dir / "big.desc").string(), (dir / "big.dat").string(),
                quick ? std::vector<int>{10} : std::vector<int>{10, 100, 1000}, 20);

    // QUELP_BENCH_KEEP=1 keeps the generated river for a look.
    std::error_code ec;
    fs::current_path("/");
    const char *keep = std::getenv("QUELP_BENCH_KEEP");
    if (keep != nullptr && std::strcmp(keep, "1") == 0) {
        std::printf("generated files kept in %s\n", dir.c_str());
    } else {
        fs::remove_all(dir, ec);
        if (ec) std::fprintf(stderr, "cannot remove %s: %s\n", dir.c_str(), ec.message().c_str());
    }
    return 0;
}
