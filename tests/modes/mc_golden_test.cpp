// Whole outputs held against golden files, byte for byte apart from their
// date lines: the scenario summary and the -o data file, the output and
// index files of every example alternative and of the generated river, the
// summaries written after every game (also with the raw passage dump, with
// and without an output control file), and the real-time files. Each case
// runs twice: with variance suppressed through the real program, and with
// variance on and a fixed generator seed through the same start-up steps
// run in a child process of the test (the program seeds from the clock).
// The golden files were made before the Monte Carlo loop learned to reuse
// what had not changed between games, so they hold it to the old results
// (the raw-dump cases came later; only their dump tables of the games after
// the first differ from what the loop wrote before). The files of the cases
// that play the flow archive were written again when an archive's planned
// and over-generation spill came to be worked out over the six-hour slices
// that spill, not over the fish spill hours as written (the inputs' hours
// 20:24 and 0:5 are off the slices); the loop gave the earlier files
// exactly until then.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/defaults.h"
#include "engine/flow.h"
#include "engine/game.h"
#include "engine/headwater.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/records.h"
#include "engine/run_state.h"
#include "engine/spill.h"
#include "files/datafile.h"
#include "files/datafile_writer.h"
#include "files/river_desc.h"
#include "files/mc_output_file.h"
#include "modes/command_line.h"
#include "modes/mc_index_writer.h"
#include "modes/monte_carlo.h"
#include "modes/realtime.h"
#include "modes/scenario_run.h"
#include "support/generated_river.h"
#include "support/golden.h"
#include "support/program_runner.h"

namespace fs = std::filesystem;

namespace {

constexpr double FIXED_SEED = 20261214.0;

// The river, season and alternatives a case runs on.
enum class River { sample, examples, user_flows_alone, generated, realtime, raw_games };

struct GoldenCase {
    const char *name;  // also the golden files' folder
    River river;
    bool seeded;       // variance on, fixed seed; else variance suppressed
    const char *args;  // command line, run in the case's working directory
    const char *workdir;              // below the scratch directory ("" for itself)
    std::vector<const char *> files;  // outputs compared, relative to workdir
};

void PrintTo(const GoldenCase &c, std::ostream *os) { *os << c.name; }

void replace_in_file(const std::string &path, const std::string &from, const std::string &to)
{
    std::string text = read_text_file(path);
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << path;
    text.replace(at, from.size(), to);
    std::ofstream(path, std::ios::binary) << text;
}

// The inputs as they were when the golden files were made: the sample
// river, its season, the flow archive and the example alternatives.
const std::string inputs = std::string(QUELP_SOURCE_DIR) + "/tests/modes/data/golden/inputs/";

void copy_input(const ScratchDir &dir, const std::string &name)
{
    fs::copy_file(inputs + name, dir.file(name), fs::copy_options::overwrite_existing);
}

std::string season(bool quiet)
{
    std::string text = read_text_file(inputs + "base.dat");
    const std::string from = "runtime_settings 0";
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos);
    if (quiet && at != std::string::npos)
        text.replace(at, from.size(), "runtime_settings 1");
    return text;
}

// The user-flow alternative of the generated river: one year, two games.
const char generated_alt[] =
    "version 7\nalternative generated\n\tuse_flow_from user_data\n\tuse_spill_from user_data\n"
    "\tuse_elev_from user_data\n\tngames 2\n\tinput_files 1 big.dat\nend\n";

// The five archive games of the archive's first year: their flows make every
// game differ even with variance suppressed.
const char raw_games_alt[] =
    "version 7\nalternative raw\n\tflow_archive_name ../flow.archive\n\tuse_flow_from archive\n"
    "\tuse_spill_from archive\n\tuse_elev_from archive\n\tinput_files 1 ../base.dat\nend\n";

// An output control file: passage at one reach, passage and routes at a
// dam, and transport and routes at the two transport dams (passage at only
// one of them); every other segment is left out of the output.
const char routes_control[] =
    "version 7\n"
    "\treach Harrow_Pool\n\t\toutput_settings 1\n\tend reach (Harrow_Pool)\n"
    "\tdam Lowgate_Dam\n\t\toutput_settings 5\n\tend dam (Lowgate_Dam)\n"
    "\tdam Wren_Dam\n\t\toutput_settings 7\n\tend dam (Wren_Dam)\n"
    "\tdam Greystone_Dam\n\t\toutput_settings 6\n\tend dam (Greystone_Dam)\n";

void set_up(const ScratchDir &dir, River river, bool quiet)
{
    copy_input(dir, "tarnvale.desc");
    switch (river) {
    case River::sample:
        dir.write("base.dat", season(quiet));
        break;
    case River::examples:
    case River::user_flows_alone:
        fs::copy(inputs + "examples", dir.file("examples"),
                 fs::copy_options::recursive);
        copy_input(dir, "flow.archive");
        // The river description where the run looks first, so the frozen
        // one is read and not the one installed beside the program.
        fs::copy_file(inputs + "tarnvale.desc", dir.file("examples/tarnvale.desc"));
        dir.write("base.dat", season(quiet));
        // Two games a year keep the golden files small; the archive table
        // keeps its own mapping (an archive game used twice).
        replace_in_file(dir.file("examples/user_flows/user_flows.alt"), "ngames 4", "ngames 2");
        replace_in_file(dir.file("examples/archive_games/archive_games.alt"), "\tinput_files",
                        "\tngames 2\n\tinput_files");
        if (river == River::user_flows_alone)
            dir.write("examples/.quelp1-alts", "user_flows\n");
        break;
    case River::generated:
        // Ten releases keep the golden files small; the river is the
        // benchmark's.
        write_generated_river(dir.path(), 10, quiet);
        fs::create_directory(dir.file("generated"));
        dir.write("generated/generated.alt", generated_alt);
        dir.write(".quelp1-alts", "generated\n");
        break;
    case River::realtime:
        dir.write("realtime.dat", season(quiet));
        copy_input(dir, "flow.archive");
        break;
    case River::raw_games:
        dir.write("base.dat", season(quiet));
        copy_input(dir, "flow.archive");
        fs::create_directories(dir.file("games/raw"));
        fs::copy_file(inputs + "tarnvale.desc", dir.file("games/tarnvale.desc"));
        dir.write("games/raw/raw.alt", raw_games_alt);
        dir.write("games/.quelp1-alts", "raw\n");
        dir.write("games/routes.ctrl", routes_control);
        break;
    }
}

// The program's batch start-up, with the generator seeded after the
// defaults are set. Runs in a child process; its exit status is the
// program's.
[[noreturn]] void seeded_child(const std::string &workdir, const std::string &args)
{
    if (std::freopen("/dev/null", "w", stdout) == nullptr || chdir(workdir.c_str()) != 0)
        _exit(3);
    program_args pa;
    get_quelp_args(args.c_str(), &pa);
    if (create_log_file() == nullptr)
        _exit(3);
    std::string river = pa.river_file.c_str();
    if (!fs::exists(river))
        river = inputs + river;
    if (get_river_file(river.c_str()) != 0)
        _exit(4);
    current = &run;
    mark_only_dams_active();
    fill_headwaters_from_dams(river_mouth);
    init_quelp();
    dseed = FIXED_SEED;
    normal_spare_valid = 0;
    if (pa.data_file.set && parse_datafile(pa.data_file.c_str(), 0, 0) == 0 &&
        !pa.data_file.defaulted)
        _exit(5);
    const int mode = run_mode.mode.load();
    if ((mode == 3 || mode == 4) && pa.data_file.set)
        rt_set_datafile(pa.data_file.c_str());
    set_planned_spill();
    compute_all_flow();
    run_mode.running = 1;
    bool ok = batch_init() == 0;
    if (ok) {
        if (mode == 1)
            ok = run_scenario_mode() == SCENARIO_OK;
        else if (mode == 2)
            ok = run_monte_carlo(run_mode.job.load()) == 0;
        else
            ok = run_realtime(mode) == 0;
    }
    if (pa.output_file.set && write_output_file(pa.output_file.c_str()) != 0)
        ok = false;
    model_cleanup();
    delete_log_file();
    std::fflush(nullptr);
    _exit(ok ? 0 : 1);
}

int run_seeded(const std::string &workdir, const std::string &args)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
        seeded_child(workdir, args);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

std::string masked(const std::string &path)
{
    std::vector<std::string> prefixes = date_line_prefixes();
    prefixes.push_back("# QUELP Output Data File");
    prefixes.push_back("#Written on ");
    return mask_lines(read_text_file(path), prefixes);
}

void check_case(const GoldenCase &c)
{
    const bool seeded = c.seeded;
    ScratchDir dir;
    set_up(dir, c.river, !seeded);
    const std::string workdir = *c.workdir ? dir.file(c.workdir) : dir.path();
    if (seeded) {
        ASSERT_EQ(run_seeded(workdir, c.args), 0);
    } else {
        ProgramResult run = run_program(workdir, c.args);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
    }
    const std::string folder =
        std::string("modes/data/golden/") + c.name + "/";
    if (std::getenv("QUELP_UPDATE_GOLDEN") != nullptr)
        fs::create_directories(std::string(QUELP_SOURCE_DIR) + "/tests/" + folder);
    for (const char *file : c.files) {
        SCOPED_TRACE(file);
        const std::string text = masked(workdir + "/" + file);
        ASSERT_FALSE(text.empty());
        std::string flat = file;
        for (char &ch : flat)
            if (ch == '/')
                ch = '_';
        EXPECT_EQ(compare_with_golden(text, folder + flat), "");
    }
}

const GoldenCase cases[] = {
    {"scenario_quiet", River::sample, false, "-b -s -o written.dat", "",
     {"summary.dat", "written.dat"}},
    {"scenario_seeded", River::sample, true, "-b -s", "", {"summary.dat"}},
    {"examples_quiet", River::examples, false, "-b -m", "examples",
     {"user_flows/user_flows.out", "user_flows/user_flows.ind", "archive_table/archive_table.out",
      "archive_table/archive_table.ind", "archive_games/archive_games.out",
      "archive_games/archive_games.ind"}},
    {"examples_seeded", River::examples, true, "-b -m", "examples",
     {"user_flows/user_flows.out", "user_flows/user_flows.ind", "archive_table/archive_table.out",
      "archive_table/archive_table.ind", "archive_games/archive_games.out",
      "archive_games/archive_games.ind"}},
    {"user_flows_each_game", River::user_flows_alone, false, "-b -m -u", "examples",
     {"summary.alt1"}},
    {"generated_quiet", River::generated, false, "-b -m -r big.desc", "",
     {"generated/generated.out", "generated/generated.ind"}},
    {"generated_seeded", River::generated, true, "-b -m -r big.desc", "",
     {"generated/generated.out", "generated/generated.ind"}},
    {"generated_scenario", River::generated, false, "-b -s -r big.desc -f big.dat", "",
     {"summary.dat"}},
    {"realtime_archive_seeded", River::realtime, true, "-b -i", "",
     {"realtime/realtime.real", "realtime/realtime.out", "realtime/realtime.ind"}},
    {"realtime_data_quiet", River::realtime, false, "-b -is", "",
     {"realtime/realtime.out", "realtime/realtime.ind"}},
    {"raw_dump_each_game", River::raw_games, false, "-lr -b -m -u", "games", {"summary.alt1"}},
    {"raw_dump_each_game_control", River::raw_games, false, "-lr -b -m -u -c routes.ctrl", "games",
     {"summary.alt1", "raw/raw.out"}},
    {"raw_dump_scenario_control", River::raw_games, false, "-lr -b -s -c routes.ctrl -f ../base.dat",
     "games", {"summary.dat"}},
};

class Golden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, OutputsMatchTheGoldenFiles) { check_case(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Runs, Golden, ::testing::ValuesIn(cases),
                         [](const auto &info) { return std::string(info.param.name); });

// One game's summary as far as the raw dump is concerned: the stats lines
// by release and segment, and the dump's tables by segment and title, one
// value per release in the dump's release order.
struct GameSummary {
    std::map<std::pair<std::string, std::string>, std::vector<double>> stats;
    std::vector<std::string> releases;
    std::map<std::pair<std::string, std::string>, std::vector<double>> tables;
};

std::string trimmed(const std::string &text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::vector<double> numbers(const std::string &text)
{
    std::vector<double> out;
    std::istringstream in(text);
    double v = 0.0;
    while (in >> v)
        out.push_back(v);
    return out;
}

// The games of a summary file, in file order.
std::vector<GameSummary> read_game_summaries(const std::string &text)
{
    std::vector<GameSummary> games;
    std::istringstream in(text);
    std::string line, release, segment, title;
    bool release_list = false, in_dump = false;
    while (std::getline(in, line)) {
        const std::string word = trimmed(line);
        if (word == "QUELP1 Summary Output File") {
            games.emplace_back();
            release_list = in_dump = false;
            continue;
        }
        if (games.empty())
            continue;
        GameSummary &g = games.back();
        if (line.rfind("Release:  ", 0) == 0) {
            release = line.substr(10, line.find('\t') - 10);
        } else if (line.rfind(" Survival Below ", 0) == 0) {
            segment = line.substr(16);
        } else if (line.rfind("\tstats ", 0) == 0) {
            // The words "stats", first and last day stand before the
            // fifteen values.
            const size_t values = line.find('\t', 1);
            g.stats[{release, segment}] = numbers(line.substr(values));
        } else if (word == "Data dump for the following (all) releases:") {
            release_list = in_dump = true;
        } else if (word.rfind("Raw Dump for ", 0) == 0) {
            release_list = false;
            segment = word.substr(13);
        } else if (release_list && !word.empty()) {
            g.releases.push_back(word);
        } else if (in_dump && !word.empty()) {
            if (word.find_first_not_of("-0123456789 ") != std::string::npos)
                title = word;
            else
                g.tables[{segment, title}] = numbers(word);
        }
    }
    return games;
}

// With raw logging and a summary after every game, each game's dump holds
// that game's own statistics: the numbers of its stats lines (rounded to
// whole fish and days), which differ from game to game. A release that does
// not pass a segment shows 0 there. Also under an output control file that
// leaves segments out of the output file.
TEST(RawDumpEachGame, HoldsTheNumbersOfThatGamesStatsLines)
{
    // Column of the stats line each table of the dump takes its values from.
    const std::map<std::string, size_t> column = {
        {"Total Passage", 0},   {"Mean Passage Day", 1},   {"Bypass Output", 6},
        {"Spillway Output", 7}, {"Turbine Output", 8},     {"Postmort Transport", 9},
        {"Bypass Input", 11},   {"Spillway Input", 12},    {"Turbine Input", 13},
        {"Premort Transport", 14}};
    const struct {
        const char *args;
        std::vector<const char *> titles; // tables that must hold fish
    } runs[] = {
        {"-lr -b -m -u", {"Total Passage", "Mean Passage Day"}},
        {"-lr -b -m -u -c routes.ctrl",
         {"Total Passage", "Mean Passage Day", "Spillway Input", "Spillway Output"}},
    };
    for (const auto &run : runs) {
        SCOPED_TRACE(run.args);
        ScratchDir dir;
        set_up(dir, River::raw_games, true);
        ProgramResult result = run_program(dir.file("games"), run.args);
        ASSERT_EQ(result.status, 0) << result.out << result.err;
        const std::vector<GameSummary> games =
            read_game_summaries(read_text_file(dir.file("games/summary.alt1")));
        ASSERT_EQ(games.size(), 5u);
        for (size_t i = 0; i < games.size(); ++i) {
            SCOPED_TRACE("game " + std::to_string(i));
            const GameSummary &g = games[i];
            ASSERT_EQ(g.releases.size(), 5u);
            for (const char *title : run.titles) {
                bool any = false;
                for (const auto &[key, values] : g.tables)
                    any = any || (key.second == title &&
                                  std::any_of(values.begin(), values.end(),
                                              [](double v) { return v != 0.0; }));
                EXPECT_TRUE(any) << "no fish in any table " << title;
            }
            int wrong = 0;
            std::string first_wrong;
            for (const auto &[key, values] : g.tables) {
                const std::string &segment = key.first;
                ASSERT_EQ(column.count(key.second), 1u) << key.second;
                ASSERT_EQ(values.size(), g.releases.size()) << segment << " " << key.second;
                for (size_t r = 0; r < values.size(); ++r) {
                    const auto stats = g.stats.find({g.releases[r], segment});
                    const double expected =
                        stats == g.stats.end() ? 0.0 : stats->second.at(column.at(key.second));
                    // Whole numbers against hundredths: the two roundings
                    // of one value lie at most half a unit and a hundredth
                    // apart.
                    if (std::fabs(values[r] - expected) <= 0.51)
                        continue;
                    if (wrong++ == 0)
                        first_wrong = segment + ", " + key.second + ", " + g.releases[r] + ": " +
                                      std::to_string(values[r]) + " in the dump, " +
                                      std::to_string(expected) + " in the stats line";
                }
            }
            EXPECT_EQ(wrong, 0) << "first: " << first_wrong;
            if (i > 0) {
                EXPECT_NE(g.tables, games[i - 1].tables) << "the same dump as the game before";
            }
        }
    }
}

// The game lines ("\tgame N\tstats ...") of one year of an output file,
// each with its game number replaced by "G", in file order; only the games
// listed are kept.
std::string game_lines(const std::string &text, int year, std::vector<int> games)
{
    std::string out, line;
    std::istringstream in(text);
    bool in_year = false;
    while (std::getline(in, line)) {
        if (line.rfind("year ", 0) == 0) {
            in_year = line == "year " + std::to_string(year);
            continue;
        }
        if (!in_year || line.rfind("\tgame ", 0) != 0)
            continue;
        const size_t tab = line.find('\t', 6);
        if (tab == std::string::npos)
            continue;
        const int game = std::stoi(line.substr(6, tab - 6));
        if (std::find(games.begin(), games.end(), game) != games.end())
            out += "\tgame G" + line.substr(tab) + "\n";
    }
    return out;
}

// Games that follow a change of their inputs must give what a run that
// starts with those inputs gives: a new data file between two years of a
// user-flow alternative, and another archive game between two games.
TEST(GamesAfterAChange, EqualGamesThatStartWithTheNewInputs)
{
    ScratchDir dir;
    const std::string quiet = season(true);
    std::string high = quiet;
    const std::string peak = "[140:146] 249 [147:153] 247 [154:160] 231";
    ASSERT_NE(high.find(peak), std::string::npos);
    high.replace(high.find(peak), peak.size(), "[140:146] 320 [147:153] 330 [154:160] 310");
    dir.write("base.dat", quiet);
    dir.write("high.dat", high);
    copy_input(dir, "tarnvale.desc");
    copy_input(dir, "flow.archive");
    auto alternative = [&dir](const std::string &name, const std::string &body) {
        fs::create_directory(dir.file(name));
        dir.write(name + "/" + name + ".alt",
                  "version 7\nalternative " + name + "\n" + body + "end\n");
    };
    const std::string user = "\tuse_flow_from user_data\n\tuse_spill_from user_data\n"
                             "\tuse_elev_from user_data\n\tngames 2\n";
    alternative("two_files", user + "\tinput_files 2 base.dat high.dat\n");
    alternative("high_only", user + "\tinput_files 1 high.dat\n");
    const std::string archive = "\tflow_archive_name flow.archive\n\tuse_flow_from archive\n"
                                "\tuse_spill_from archive\n\tuse_elev_from archive\n"
                                "\tinput_files 3 base.dat base.dat base.dat\n";
    alternative("archive_pair", archive + "\tmulti_data 5 3\n\t\t1 1 0 0 0\n");
    alternative("archive_second", archive + "\tmulti_data 5 3\n\t\t0 1 0 0 0\n");
    dir.write(".quelp1-alts", "two_files\nhigh_only\narchive_pair\narchive_second\n");
    ProgramResult run = run_program(dir.path(), "-b -m");
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    const std::string two = read_text_file(dir.file("two_files/two_files.out"));
    const std::string one = read_text_file(dir.file("high_only/high_only.out"));
    ASSERT_FALSE(game_lines(one, 0, {0, 1}).empty());
    EXPECT_EQ(game_lines(two, 1, {0, 1}), game_lines(one, 0, {0, 1}));
    EXPECT_NE(game_lines(two, 0, {0, 1}), game_lines(two, 1, {0, 1}));

    const std::string pair = read_text_file(dir.file("archive_pair/archive_pair.out"));
    const std::string second = read_text_file(dir.file("archive_second/archive_second.out"));
    for (int year = 0; year < 3; ++year) {
        SCOPED_TRACE(year);
        ASSERT_FALSE(game_lines(second, year, {0}).empty());
        EXPECT_EQ(game_lines(pair, year, {1}), game_lines(second, year, {0}));
        EXPECT_NE(game_lines(pair, year, {0}), game_lines(pair, year, {1}));
    }
}

// The index is made from what the run wrote, without reading the output
// back: it must equal the index made from the output file.
TEST(IndexFromTheRun, EqualsTheIndexReadFromTheOutputFile)
{
    ScratchDir dir;
    set_up(dir, River::examples, true);
    ProgramResult run = run_program(dir.file("examples"), "-b -m");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    for (const char *name : {"user_flows", "archive_table", "archive_games"}) {
        SCOPED_TRACE(name);
        const std::string base = dir.file("examples/") + name + "/" + name;
        at_struct *at = parse_at_input((base + ".out").c_str());
        ASSERT_NE(at, nullptr);
        const std::string from_file = dir.file(std::string(name) + ".ind");
        FILE *f = std::fopen(from_file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(write_monte_index_to(f, at), 0);
        std::fclose(f);
        at_struct_free(at);
        EXPECT_EQ(read_text_file(base + ".ind"), read_text_file(from_file));
    }
}

} // namespace
