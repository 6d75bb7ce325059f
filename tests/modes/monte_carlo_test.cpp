// Monte Carlo driver on the small fixture river: which archive games run
// and in what order, every game in the output, the summary after every
// game, alternatives skipped or refused, the index of a failed run, the
// block heap held to one game, the batch start and the progress gauges.
#include "modes/monte_carlo.h"
#include "files/parse_utils.h"

#include <gtest/gtest.h>

#include "files/file_size_limit.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/heap.h"
#include "engine/log.h"
#include "engine/notify.h"
#include "engine/records.h"
#include "engine/file_lookup.h"
#include "files/alternatives_list.h"
#include "files/monte_records.h"
#include "engine/run_state.h"
#include "support/fixture_river.h"
#include "support/scratch_cwd.h"
#include "support/golden.h"

namespace fs = std::filesystem;

namespace {

void spit(const fs::path &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

int count(const std::string &text, const std::string &part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// One season of the fixture river with variance suppressed.
const char year_data[] =
    "version 7\n"
    "runtime_settings 1\n"
    "headwater Main_Headwater\n\tflow [0:365] 100\nend headwater (Main_Headwater)\n"
    "headwater Tributary_Headwater\n\tflow [0:365] 30\nend headwater (Tributary_Headwater)\n"
    "dam Upper_Dam\n\tfish_spill 0:365 (0:6, 18:24)\n\tplanned_spill 100:200 = 0.2\n"
    "end dam (Upper_Dam)\n"
    "dam Lower_Dam\n\tfish_spill 0:365 (0:6, 18:24)\n\tplanned_spill 100:200 = 0.2\n"
    "end dam (Lower_Dam)\n"
    "release Chinook_1 Fork_Site 100\n\tnumber [0] 1000\nend release (Chinook_1)\n";

// Flow of the lower dam (kcfs) in archive game g of year y; the upper dam
// passes 30 kcfs less.
int lower_flow(int y, int g)
{
    return 130 + 10 * y + g;
}

// An archive of the two dams: 3 games, 2 years, 2 periods (their days
// given by `periods`).
std::string archive_text(int games = 3, int years = 2, const char *periods = "0:150 151:365")
{
    std::string s = "V1.0 QUELP Flow Archive\ndams 2 UPD LWD\ngames " + std::to_string(games) +
                    "\nyears " + std::to_string(years) + "\nperiods 2 " + periods + "\ndata\n";
    for (int y = 0; y < years; ++y)
        for (int g = 0; g < games; ++g)
            for (int p = 0; p < 2; ++p) {
                const int q = lower_flow(y, g);
                s += "Y G P UPD 0 0.1 0 " + std::to_string((q - 30) * 1000) + "\n";
                s += "Y G P LWD 0 0.1 0 " + std::to_string(q * 1000) + "\n";
            }
    return s;
}

alternative_object user_alt(const std::string &dir, const char *name, int years, int games,
                            const char *second_file = "year.dat")
{
    alternative_object a;
    a.directory = dir;
    a.name = name;
    a.years = years;
    a.games = games;
    a.flow_source = 0;
    a.spill_source = 0;
    a.elev_source = 0;
    a.input_files = {"year.dat"};
    for (int y = 1; y < years; ++y)
        a.input_files.push_back(second_file);
    return a;
}

alternative_object archive_alt(const std::string &dir, const char *name, int years, int games)
{
    alternative_object a = user_alt(dir, name, years, games);
    a.flow_source = FLOW_FROM_ARCHIVE;
    a.spill_source = SPILL_FROM_ARCHIVE;
    a.flow_archive = "arc.dat";
    return a;
}

std::unique_ptr<multi_data> table(int years, std::vector<int32_t> runs)
{
    auto m = std::make_unique<multi_data>();
    m->archive_games = static_cast<int32_t>(runs.size());
    m->years = years;
    for (int32_t r : runs)
        m->total_runs += r;
    m->runs = std::move(runs);
    return m;
}

// The archive games named by "Monte: Running game #k." in order.
std::string games_run(const LogCapture &log)
{
    std::string s;
    const std::string key = "Monte: Running game #";
    for (const LogCapture::Entry &e : log.entries()) {
        const size_t at = e.text.find(key);
        if (at != std::string::npos)
            s += std::to_string(std::atoi(e.text.c_str() + at + key.size()));
    }
    return s;
}

class MonteCarloDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        FixtureRiver::build();
        FixtureRiver::seg("Upper Dam")->abbrev = "UPD";
        FixtureRiver::seg("Lower Dam")->abbrev = "LWD";
        ASSERT_TRUE(enter_scratch_dir("quelp-mc-", dir, old_cwd));
        EXPECT_EQ(remember_current_directory(), 0);
        spit(dir / "year.dat", year_data);
        spit(dir / "arc.dat", archive_text());
        run_mode.batch = 1;
        run_mode.running = 1;
        run_mode.stop = 0;
    }
    void TearDown() override
    {
        leave_scratch_dir(dir, old_cwd);
        EXPECT_EQ(remember_current_directory(), 0);
        run_mode.batch = 0;
        run_mode.running = 0;
        run_mode.mode = 0;
        run_mode.summary_each_game = 0;
        FixtureRiver::destroy();
    }
    void add(monte_object &job, alternative_object alt)
    {
        job.alternatives.push_back(std::move(alt));
        job.count = static_cast<int32_t>(job.alternatives.size());
    }

    fs::path dir, old_cwd;
};

TEST_F(MonteCarloDriver, RunsEveryAlternativeYearAndGameInOrder)
{
    monte_object job;
    job.flags = MONTE_SUMMARY_EACH_GAME;
    // A plain file stands where the first alternative's directory belongs.
    spit(dir / "blocked", "not a directory\n");
    add(job, user_alt(dir.string(), "blocked", 1, 1));
    add(job, user_alt(dir.string(), "user", 2, 2));
    alternative_object arc = archive_alt(dir.string(), "arc", 2, 3);
    arc.multi = table(2, {2, 0, 1});
    add(job, std::move(arc));

    LogCapture log;
    // The skipped alternative makes the run a failure; the others still run.
    EXPECT_EQ(run_monte_carlo(&job), -1);

    // The game table restarts every year: archive games 0, 0, 2 each year.
    EXPECT_EQ(games_run(log), "0101" "002002");
    EXPECT_TRUE(fs::is_regular_file(dir / "blocked"));
    for (const char *name : {"user", "arc"}) {
        SCOPED_TRACE(name);
        const fs::path out = dir / name / (std::string(name) + ".out");
        const fs::path ind = dir / name / (std::string(name) + ".ind");
        ASSERT_TRUE(fs::exists(out));
        EXPECT_TRUE(fs::exists(ind));
        const std::string text = read_text_file(out);
        const int games = std::string(name) == "user" ? 2 : 3;
        EXPECT_EQ(count(text, "year 0\n"), 1);
        EXPECT_EQ(count(text, "year 1\n"), 1);
        const int blocks = count(text, "\tgame 0\t");
        EXPECT_GT(blocks, 0);
        for (int g = 1; g < games; ++g)
            EXPECT_EQ(count(text, "\tgame " + std::to_string(g) + "\t"), blocks) << "game " << g;
        EXPECT_EQ(count(text, "\tgame " + std::to_string(games) + "\t"), 0);
    }

    // A summary after every game, year by year, in its alternative's file.
    EXPECT_FALSE(fs::exists(dir / "summary.alt1"));
    struct {
        const char *file;
        int years, games;
    } summaries[] = {{"summary.alt2", 2, 2}, {"summary.alt3", 2, 3}};
    for (const auto &s : summaries) {
        const std::string text = read_text_file(dir / s.file);
        EXPECT_EQ(count(text, "QUELP1 Summary Output File\n"), s.years * s.games) << s.file;
        size_t at = 0;
        for (int y = 0; y < s.years; ++y)
            for (int g = 0; g < s.games; ++g) {
                const std::string block =
                    "Year " + std::to_string(y) + "  Game " + std::to_string(g) + "\n";
                const size_t next = text.find(block, at);
                ASSERT_NE(next, std::string::npos) << s.file << ": " << block;
                at = next + 1;
            }
    }

    // The last game was archive game 2 of year 1, with variance suppressed.
    EXPECT_FLOAT_EQ(FixtureRiver::seg("Lower Dam")->dam->flow[200], lower_flow(1, 2));
    // Only the very last game keeps its record and vectors; the others
    // keep the statistics the output file takes (the path's last element
    // stands in for a release with no chosen segment).
    const rls_seg *first = current->releases->path;
    ASSERT_EQ(first->game_data.size(), 3u);
    EXPECT_EQ(first->game_data[0], nullptr);
    EXPECT_NE(first->game_data[2]->passage, nullptr);
    const rls_seg *last = first;
    while (last->next != nullptr)
        last = last->next;
    EXPECT_NE(game_statistics(last, 0), nullptr);
}

struct RefusalCase {
    const char *name;
    int years, games;
    bool with_table;
    int table_years;
    const char *archive;
    const char *message;
};

class MonteCarloRefusal : public MonteCarloDriver,
                          public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(MonteCarloRefusal, RefusedAlternativeKeepsOldOutputAndTheOthersRun)
{
    const RefusalCase &c = GetParam();
    fs::create_directory(dir / "arc");
    spit(dir / "arc" / "arc.out", "old output\n");
    monte_object job;
    add(job, user_alt(dir.string(), "user", 1, 1));
    alternative_object arc = archive_alt(dir.string(), "arc", c.years, c.games);
    arc.flow_archive = c.archive;
    if (c.with_table)
        arc.multi = table(c.table_years, {1, 1, 1});
    add(job, std::move(arc));

    LogCapture log;
    EXPECT_EQ(run_monte_carlo(&job), -1);
    // Only the user-flow alternative's one game runs.
    EXPECT_EQ(games_run(log), "0");
    EXPECT_GT(log.count(c.message), 0) << log.text();
    EXPECT_EQ(read_text_file(dir / "arc" / "arc.out"), "old output\n");
    EXPECT_TRUE(fs::exists(dir / "user" / "user.ind"));
}

INSTANTIATE_TEST_SUITE_P(
    Archives, MonteCarloRefusal,
    ::testing::Values(
        RefusalCase{"more_years_than_archive", 3, 1, false, 0, "arc.dat", "only 2"},
        RefusalCase{"table_years_differ", 3, 3, true, 3, "arc.dat",
                    "Archive # of years not the same as multi # of years"},
        RefusalCase{"more_games_than_archive", 1, 4, false, 0, "arc.dat",
                    "Not enough games in flow archive to run"},
        RefusalCase{"archive_missing", 1, 1, false, 0, "none.dat",
                    "Can't parse header for alternative arc"}),
    [](const auto &info) { return std::string(info.param.name); });

// An alternative that fails keeps its earlier output and index as a pair;
// the alternatives after it still run. A file of its set that cannot be
// written is the one failure said, with its reason (a full disk, played by
// the file-size limit, stops the game summaries before the output: the
// alternative stops there), and the line after it names the files kept.
TEST_F(MonteCarloDriver, FailedAlternativeKeepsItsEarlierPair)
{
    struct Case {
        const char *what;
        const char *second_year_file;
        rlim_t size_limit; // 0: none
        bool summaries = false; // game summaries written too
        const char *failed = nullptr; // the one file said failing (null: none)
    } cases[] = {
        {"missing year file", "missing.dat", 0},
        {"year file with errors", "bad.dat", 0},
        {"file-size limit on the output", "year.dat", 700, false,
         "unable to write {user/user.out} of alternative user: File too large"},
        {"file-size limit on the game summaries and the output", "year.dat", 1000, true,
         "unable to write {summary.alt1}: File too large"},
    };
    spit(dir / "bad.dat", "version 7\nheadwater Main_Headwater\n\tflow [0:365] inf\nend headwater\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(dir / "user");
        spit(dir / "user" / "user.out", "earlier output\n");
        spit(dir / "user" / "user.ind", "earlier index\n");
        fs::remove_all(dir / "later");
        monte_object job;
        if (c.summaries)
            job.flags = MONTE_SUMMARY_EACH_GAME;
        // With game summaries, one year of eight games: the summaries reach
        // the limit at the seventh game, the output only at the year's end.
        add(job, user_alt(dir.string(), "user", c.summaries ? 1 : 2, c.summaries ? 8 : 1, c.second_year_file));
        add(job, user_alt(dir.string(), "later", 1, 1));
        LogCapture log;
        {
            std::unique_ptr<FileSizeLimit> limit;
            if (c.size_limit != 0)
                limit = std::make_unique<FileSizeLimit>(c.size_limit);
            EXPECT_EQ(run_monte_carlo(&job), -1);
        }
        EXPECT_EQ(read_text_file(dir / "user" / "user.out"), "earlier output\n");
        EXPECT_EQ(read_text_file(dir / "user" / "user.ind"), "earlier index\n");
        if (c.failed == nullptr) {
            EXPECT_GT(log.count("alternative user failed: its earlier output files are kept"), 0)
                << log.text();
        } else {
            EXPECT_EQ(log.count(c.failed), 1) << log.text();
            // Said once, and no other file of the set said failing.
            EXPECT_EQ(log.count("unable to write {user/") + log.count("unable to write {summary.alt1}"), 1)
                << log.text();
            EXPECT_EQ(log.count(c.summaries ? "{user/user.out}, {user/user.ind} and {summary.alt1} not written: "
                                              "the files at these names are kept as they were"
                                            : "{user/user.out} and {user/user.ind} not written: the files at "
                                              "these names are kept as they were"),
                      1)
                << log.text();
        }
        if (c.size_limit == 0) {
            EXPECT_TRUE(fs::exists(dir / "later" / "later.out"));
            EXPECT_TRUE(fs::exists(dir / "later" / "later.ind"));
        }
        for (const auto &entry : fs::recursive_directory_iterator(dir))
            EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
}

// Every alternative is checked before the first game: all problems of all
// alternatives are reported at once, the sound alternatives still run, the
// run fails.
TEST_F(MonteCarloDriver, EveryProblemIsReportedBeforeTheFirstGame)
{
    fs::create_directory(dir / "nodata.dat");
    monte_object job;
    add(job, user_alt(dir.string(), "sound", 1, 2));
    alternative_object table_mismatch = archive_alt(dir.string(), "mismatch", 3, 3);
    table_mismatch.multi = table(3, {1, 1, 1, 0});
    add(job, std::move(table_mismatch));
    add(job, user_alt(dir.string(), "files", 3, 1, "missing.dat"));
    add(job, user_alt(dir.string(), "folder", 2, 1, "nodata.dat"));
    alternative_object short_table = archive_alt(dir.string(), "short", 2, 4);
    short_table.multi = table(2, {1, 0, 1});
    add(job, std::move(short_table));
    add(job, user_alt(dir.string(), "nogames", 1, 0));
    alternative_object empty_table = archive_alt(dir.string(), "empty_table", 2, 0);
    empty_table.multi = table(2, {0, 0, 0});
    add(job, std::move(empty_table));
    add(job, user_alt(dir.string(), "also_sound", 1, 1));
    // One of them has an earlier output; the others have none.
    fs::create_directory(dir / "files");
    std::ofstream(dir / "files" / "files.out") << "earlier\n";

    LogCapture log;
    EXPECT_EQ(run_monte_carlo(&job), -1);
    EXPECT_EQ(games_run(log), "010");
    const std::vector<std::string> problems = {
        "Archive # of years not the same as multi # of years in alternative mismatch!",
        "Archive # of games not the same as multi # of games in alternative mismatch!",
        "Alternative mismatch runs 3 years, its flow archive holds only 2.",
        "Alternative files: data file {missing.dat} of year 1 cannot be read: No such file or directory.",
        "Alternative folder: data file {nodata.dat} of year 1 cannot be read: not a regular file.",
        "Alternative short runs 4 games a year, its game table gives 2.",
        "Alternative nogames has 0 games; it is not run.",
        "Alternative empty_table has 0 games; it is not run.",
    };
    const std::string text = log.text();
    const size_t first_game = text.find("Monte: Running game #");
    for (const std::string &p : problems) {
        SCOPED_TRACE(p);
        const size_t at = text.find(p);
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_LT(at, first_game);
    }
    // A table of no games is said once, as an alternative of no games.
    EXPECT_EQ(log.count("Alternative empty_table"), 1) << text;
    // Earlier files are said kept only where there were some.
    for (const char *name : {"mismatch", "folder", "short", "nogames", "empty_table"}) {
        EXPECT_EQ(log.count(std::string("alternative ") + name + " failed: no output files written"), 1) << name;
        EXPECT_EQ(log.count(std::string("alternative ") + name + " failed: its earlier"), 0) << name;
        EXPECT_FALSE(fs::exists(dir / name)) << name;
    }
    EXPECT_EQ(log.count("alternative files failed: its earlier output files are kept"), 1);
    EXPECT_EQ(read_text_file((dir / "files" / "files.out").string()), "earlier\n");
    EXPECT_TRUE(fs::exists(dir / "sound" / "sound.ind"));
    EXPECT_TRUE(fs::exists(dir / "also_sound" / "also_sound.ind"));
}

// Days no archive period covers keep a flow of 0 at the archive's dams:
// said once, before the games, with the archive's line of periods; the
// water each game then makes of them is said once for each segment with
// its count of days, not day by day.
TEST_F(MonteCarloDriver, DaysNoArchivePeriodCoversAreSaidOnce)
{
    spit(dir / "arc.dat", archive_text(3, 2, "0:99 110:300"));
    monte_object job;
    add(job, archive_alt(dir.string(), "arc", 2, 3));
    LogCapture log;
    EXPECT_EQ(run_monte_carlo(&job), 0) << log.text();
    EXPECT_EQ(games_run(log), "012012");
    EXPECT_EQ(log.count("Archive periods leave out days 100 to 109, 301 to 365: alternative arc "
                        "takes a flow of 0 at the archive's dams and reaches on those days.\n"),
              1)
        << log.text();
    EXPECT_EQ(log.count("\tLine: 5, File: {" + (dir / "arc.dat").string() + "}\n"), 1) << log.text();
    EXPECT_TRUE(fs::exists(dir / "arc" / "arc.ind"));
    const int counted = log.count(" days of the season (first day ");
    EXPECT_GT(counted, 0) << log.text();
    EXPECT_EQ(log.count(" on day "), 0) << log.text();
    // At most one message a game for each fault of each of the river's
    // seven segments.
    EXPECT_LE(log.count("insufficient flow") + log.count("drove hw flow negative"), 6 * 7 * 2);
}

// A reach loss more than the river carries (400 kcfs of 130) is met where
// a year's water is first computed from its data file, before the year's
// first game, and said then. The loss is cut there to keep the reach's
// minimum flow and stays cut, so the games of a user-flow alternative,
// which share that water, do not meet it again, nor does a later year that
// reads the same file; an archive alternative's games take their losses
// from the archive's dam flows, not from the data file. A later
// alternative reads the data file afresh and says it again.
TEST_F(MonteCarloDriver, AReachLossTheRiverCannotGiveIsSaidOnceBeforeTheYearsGames)
{
    spit(dir / "year.dat", std::string(year_data) + "reach Fork_Reach\n\tloss [*] 400\nend reach (Fork_Reach)\n");
    monte_object job;
    add(job, user_alt(dir.string(), "user", 2, 3));
    add(job, archive_alt(dir.string(), "arc", 1, 3));
    LogCapture log;
    EXPECT_EQ(run_monte_carlo(&job), 0) << log.text();
    std::string seen;
    for (const LogCapture::Entry &e : log.entries()) {
        if (e.text.find("insufficient flow") != std::string::npos)
            seen += e.text.find("Fork Reach") != std::string::npos ? "W" : "?";
        const size_t at = e.text.find("Monte: Running game #");
        if (at != std::string::npos)
            seen += e.text.substr(at + 21, 1);
    }
    EXPECT_EQ(seen, "W012012W012") << log.text();
}

// Every error and warning of a run comes after a line naming what it is
// about, said once for each change: the checks before the games name the
// alternative, what a year's data file and water say before its games the
// year, what a game says the game; the first message after the
// alternatives says it is about none of them.
TEST_F(MonteCarloDriver, WarningsNameTheirAlternativeYearAndGame)
{
    spit(dir / "year.dat", std::string(year_data) + "reach Fork_Reach\n\tloss [*] 400\nend reach (Fork_Reach)\n");
    spit(dir / "arc.dat", archive_text(2, 2, "0:99 110:300"));
    monte_object job;
    add(job, user_alt(dir.string(), "user", 2, 2));
    add(job, archive_alt(dir.string(), "arc", 2, 2));
    LogCapture log;
    ASSERT_EQ(run_monte_carlo(&job), 0) << log.text();
    log_msg(L_WARNING, "after the run\n");
    // Each game started ("#g"), each line naming a context ("[...]"), and
    // the errors and warnings under it, one "w" for a run of them.
    std::string seen;
    for (const LogCapture::Entry &e : log.entries()) {
        const size_t game = e.text.find("Monte: Running game #");
        if (game != std::string::npos)
            seen += "#" + e.text.substr(game + 21, 1);
        if (e.level != L_ERROR && e.level != L_WARNING)
            continue;
        if (e.text.rfind("In alternative ", 0) == 0 || e.text.rfind("Outside the alternatives:\n", 0) == 0)
            seen += "[" + e.text.substr(0, e.text.find(":\n")) + "]";
        if (seen.back() != 'w')
            seen += "w";
    }
    // The checks of every alternative come before the first game: the
    // archive's days without a period are said then. The data file's
    // losses are said once a year's file is read, before its games.
    EXPECT_EQ(seen, "[In alternative arc]w"
                    "[In alternative user, year 0]w#0#1#0#1"
                    "[In alternative arc, year 0]w"
                    "#0[In alternative arc, year 0, game 0]w#1[In alternative arc, year 0, game 1]w"
                    "#0[In alternative arc, year 1, game 0]w#1[In alternative arc, year 1, game 1]w"
                    "[Outside the alternatives]w")
        << log.text();
    // The line and the first message under it come in one text.
    EXPECT_EQ(log.count("In alternative user, year 0:\nWarning: insufficient flow"), 1) << log.text();
}

// An archive block that cannot be read fails its alternative mid-run: its
// earlier pair stays, the message names the archive's line, the next
// alternative runs.
TEST_F(MonteCarloDriver, ArchiveBlockThatCannotBeReadFailsTheAlternative)
{
    // Six header lines, four lines per block: block (year 1, game 1) is the
    // fifth, lines 23 to 26.
    std::istringstream in(archive_text());
    std::string text, line;
    for (int n = 1; std::getline(in, line); ++n)
        text += (n == 24 ? "Y G P LWD nan inf 1e999 -0" : line) + "\n";
    spit(dir / "arc.dat", text);
    fs::create_directories(dir / "arc");
    spit(dir / "arc" / "arc.out", "earlier output\n");
    spit(dir / "arc" / "arc.ind", "earlier index\n");
    monte_object job;
    add(job, archive_alt(dir.string(), "arc", 2, 3));
    add(job, user_alt(dir.string(), "later", 1, 1));
    LogCapture log;
    EXPECT_EQ(run_monte_carlo(&job), -1);
    // The blocks its games read are read before the first game of the run:
    // none of its games runs, only the later alternative's.
    EXPECT_EQ(games_run(log), "0");
    // The word refused and the block it leaves unread are each said at
    // that line.
    EXPECT_EQ(log.count("\tLine: 24, File: {" + (dir / "arc.dat").string() + "}"), 2) << log.text();
    EXPECT_EQ(log.count("forebay elevation {nan} is not a number"), 1) << log.text();
    EXPECT_EQ(log.count("not read from its flow archive"), 0);
    EXPECT_EQ(log.count("alternative arc failed: its earlier output files are kept"), 1);
    EXPECT_EQ(read_text_file(dir / "arc" / "arc.out"), "earlier output\n");
    EXPECT_EQ(read_text_file(dir / "arc" / "arc.ind"), "earlier index\n");
    EXPECT_TRUE(fs::exists(dir / "later" / "later.ind"));
}

// Each message of an alternative shows the names it echoes through the
// escaper: an alternative's, a file's or a folder's name with an escape
// sequence never works the terminal, whichever message says it.
struct EchoedNameCase {
    const char *name;
    // Runs what says the message in the fixture's folder; the log is taken.
    std::function<void(const fs::path &dir)> run;
    std::vector<const char *> said;
};

class MonteCarloEchoedNames : public MonteCarloDriver, public ::testing::WithParamInterface<EchoedNameCase> {};

void run_alternative(alternative_object alt, int expected = -1)
{
    monte_object job;
    job.alternatives.push_back(std::move(alt));
    job.count = 1;
    EXPECT_EQ(run_monte_carlo(&job), expected);
}

TEST_P(MonteCarloEchoedNames, NamesAreShownEscaped)
{
    const EchoedNameCase &c = GetParam();
    spit(dir / "bad.dat", "version 7\nheadwater Main_Headwater\n\tflow [0:365] inf\nend headwater\n");
    LogCapture log;
    c.run(dir);
    const std::string text = log.text();
    for (const char *said : c.said)
        EXPECT_EQ(log.count(said), 1) << said << "\n" << text;
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Messages, MonteCarloEchoedNames,
    ::testing::Values(
        EchoedNameCase{"a_year_data_file_that_cannot_be_read",
                       [](const fs::path &dir) {
                           alternative_object alt = user_alt(dir.string(), "u\x1b[32m", 1, 1);
                           alt.input_files = {"d\x1b[31m.dat"};
                           run_alternative(std::move(alt));
                       },
                       {"Alternative u\\x1b[32m: data file {d\\x1b[31m.dat} of year 0 cannot be read: No such file "
                        "or directory.\n",
                        "alternative u\\x1b[32m failed: no output files written\n"}},
        EchoedNameCase{"an_alternative_name_refused_at_loading",
                       [](const fs::path &) {
                           alternative_object alt;
                           EXPECT_EQ(batch_load_alternative("a\x1b[31m/b", &alt), 0);
                       },
                       {"Alternative name a\\x1b[31m/b is not a single directory name; skipped.\n"}},
        EchoedNameCase{"an_alternative_file_naming_another_alternative",
                       [](const fs::path &dir) {
                           fs::create_directory(dir / "m\x1b[31m");
                           spit(dir / "m\x1b[31m" / "m\x1b[31m.alt",
                                "version 7\nalternative user\n\tuse_flow_from user_data\n\tngames 1\n"
                                "\tinput_files 1 year.dat\nend\n");
                           alternative_object alt;
                           EXPECT_EQ(batch_load_alternative("m\x1b[31m", &alt), 0);
                       },
                       {"Alternative file m\\x1b[31m/m\\x1b[31m.alt names alternative {user}, not {m\\x1b[31m}: not "
                        "loaded.\n"}},
        EchoedNameCase{"an_archive_whose_header_cannot_be_read",
                       [](const fs::path &dir) {
                           alternative_object alt = archive_alt(dir.string(), "a\x1b[33m", 1, 1);
                           alt.flow_archive = "none.dat";
                           run_alternative(std::move(alt));
                       },
                       {"Can't parse header for alternative a\\x1b[33m\n"}},
        EchoedNameCase{"more_years_than_data_files_named",
                       [](const fs::path &dir) {
                           alternative_object alt = user_alt(dir.string(), "y\x1b[34m", 2, 1);
                           alt.input_files.resize(1);
                           run_alternative(std::move(alt));
                       },
                       {"Alternative y\\x1b[34m runs 2 years but names data files for 1.\n"}},
        EchoedNameCase{"an_output_past_the_file_size_limit",
                       [](const fs::path &dir) {
                           FileSizeLimit limit(700);
                           run_alternative(user_alt(dir.string(), "o\x1b[35m", 2, 1));
                       },
                       {"unable to write {o\\x1b[35m/o\\x1b[35m.out} of alternative o\\x1b[35m: File too large\n"}},
        EchoedNameCase{"a_year_data_file_with_errors",
                       [](const fs::path &dir) {
                           run_alternative(user_alt(dir.string(), "e\x1b[36m", 2, 1, "bad.dat"));
                       },
                       {"alternative e\\x1b[36m stopped: data file for year 1 not read\n"}},
        EchoedNameCase{"a_plain_file_at_the_alternative_folder",
                       [](const fs::path &dir) {
                           spit(dir / "b\x1b[37m", "not a directory\n");
                           run_alternative(user_alt(dir.string(), "b\x1b[37m", 1, 1));
                       },
                       {"b\\x1b[37m is not a directory!  I can't save my output.\n"}}),
    [](const auto &info) { return std::string(info.param.name); });

// A game count beyond what memory can hold is refused before anything is
// sized by it; the alternative fails and the next one runs.
TEST_F(MonteCarloDriver, GamesBeyondMemoryAreRefused)
{
    monte_object job;
    add(job, user_alt(dir.string(), "huge", 1, 2000000000));
    add(job, user_alt(dir.string(), "later", 1, 1));
    LogCapture log;
    EXPECT_EQ(run_monte_carlo(&job), -1);
    EXPECT_EQ(log.count("2000000000 games need about"), 1) << log.text();
    EXPECT_FALSE(fs::exists(dir / "huge" / "huge.out"));
    EXPECT_TRUE(fs::exists(dir / "later" / "later.ind"));
}

// A relative archive name belongs to the directory the alternative was read
// in, wherever the run is started from.
TEST_F(MonteCarloDriver, RelativeArchiveFoundBelowTheAlternativesDirectory)
{
    fs::create_directory(dir / "elsewhere");
    fs::current_path(dir / "elsewhere");
    std::ofstream(dir / "elsewhere" / "year.dat") << year_data;
    monte_object job;
    add(job, archive_alt(dir.string(), "arc", 1, 2));
    LogCapture log;
    EXPECT_EQ(run_monte_carlo(&job), 0) << log.text();
    EXPECT_EQ(games_run(log), "01");
    EXPECT_TRUE(fs::exists(dir / "elsewhere" / "arc" / "arc.ind"));
    EXPECT_FLOAT_EQ(FixtureRiver::seg("Lower Dam")->dam->flow[10], lower_flow(0, 1));
}

TEST_F(MonteCarloDriver, BlockHeapHoldsOneGameAtATime)
{
    monte_object job;
    add(job, user_alt(dir.string(), "user", 1, 60));
    LogCapture log;
    ASSERT_EQ(run_monte_carlo(&job), 0) << log.text();
    unsigned elements = 0;
    for (const rls_seg *e = current->releases->path; e; e = e->next)
        ++elements;
    // 60 games' vectors would need 60 x elements blocks.
    EXPECT_LT(base_heap.total, static_cast<size_t>(30 * elements) * PASSAGE_BLOCK_SIZE);
    EXPECT_EQ(current->releases->path->game_data.size(), 60u);
}

TEST_F(MonteCarloDriver, BatchStartLoadsTheListedAlternatives)
{
    // Names that are not a single directory name never become paths; nor
    // does "~", which every reader would take for the home directory, even
    // when both "~/~.alt" there and "./~/~.alt" would read as "~".
    spit(dir / ".quelp1-alts", "# run these\nuser\nnothere\n../user\nuser/user\n..\narc\nmismatch\n~\n");
    const std::string tilde = "version 7\nalternative ~\n\tuse_flow_from user_data\n\tngames 2\n"
                              "\tinput_files 1 year.dat\nend\n";
    fs::create_directory(dir / "home");
    spit(dir / "home" / "~.alt", tilde);
    fs::create_directory(dir / "~");
    spit(dir / "~" / "~.alt", tilde);
    const char *home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    setenv("HOME", (dir / "home").c_str(), 1);
    // An alternative whose file names another alternative is not loaded.
    fs::create_directory(dir / "mismatch");
    spit(dir / "mismatch" / "mismatch.alt",
         "version 7\nalternative user\n\tuse_flow_from user_data\n\tngames 2\n"
         "\tinput_files 1 year.dat\nend\n");
    fs::create_directory(dir / "user");
    spit(dir / "user" / "user.alt",
         "version 7\nalternative user\n\tuse_flow_from user_data\n\tngames 2\n"
         "\tinput_files 1 year.dat\nend\n");
    fs::create_directory(dir / "arc");
    spit(dir / "arc" / "arc.alt",
         "version 7\nalternative arc\n\tflow_archive_name arc.dat\n\tuse_flow_from archive\n"
         "\tinput_files 2 year.dat year.dat\n\tmulti_data 3 2 2 0 1\nend\n");

    run_mode.running = 0;
    run_mode.mode = 2;
    run_mode.summary_each_game = 1;
    run_mode.job = nullptr;
    LogCapture log;
    // Alternatives left out make the start a failure; those that loaded run.
    const int started = batch_init();
    if (home)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
    ASSERT_EQ(started, -1);
    EXPECT_EQ(run_mode.running.load(), 1);
    monte_object *job = run_mode.job.load();
    ASSERT_NE(job, nullptr);
    ASSERT_EQ(job->count, 2);
    EXPECT_EQ(job->flags, MONTE_SUMMARY_EACH_GAME);
    EXPECT_EQ(job->alternatives[0].name, "user");
    EXPECT_EQ(job->alternatives[0].games, 2);
    EXPECT_EQ(job->alternatives[1].name, "arc");
    EXPECT_EQ(job->alternatives[1].games, 3);
    EXPECT_EQ(job->alternatives[1].modified, 0);
    EXPECT_EQ(log.count("is not a single directory name; skipped."), 3) << log.text();
    EXPECT_EQ(log.count("Alternative name ~ begins with \"~\", which file names take for a home directory; "
                        "skipped.\n"),
              1)
        << log.text();
    EXPECT_EQ(log.count("\tLine: 9, File: {.quelp1-alts}"), 1) << log.text();
    EXPECT_EQ(log.count("names alternative {user}, not {mismatch}: not loaded."), 1) << log.text();
    // An alternative that is not loaded is said to fail, in the run's words.
    for (const char *name : {"nothere", "mismatch"})
        EXPECT_EQ(log.count(std::string("alternative ") + name + " failed: no output files written\n"), 1)
            << log.text();
    // Each alternative's game summaries are numbered by its place in the
    // list, whatever was not loaded before it.
    EXPECT_EQ(job->list_places, (std::vector<int32_t>{1, 6}));

    EXPECT_EQ(run_monte_carlo(job), 0) << log.text();
    EXPECT_EQ(games_run(log), "01" "002002");
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ(fs::exists(dir / ("summary.alt" + std::to_string(n))), n == 1 || n == 6) << n;
    run_mode.job = nullptr;
    free_monte_object(job);

    // Other modes only raise the running flag.
    run_mode.running = 0;
    run_mode.mode = 1;
    ASSERT_EQ(batch_init(), 0);
    EXPECT_EQ(run_mode.running.load(), 1);
    EXPECT_EQ(run_mode.job.load(), nullptr);
}

TEST_F(MonteCarloDriver, BatchStartSkipsALineOfTheListThatIsNoNameAndSaysItsLine)
{
    // One name a line: a line that is not one word names no alternative. It
    // is said with its line and skipped whole, never cut into words that
    // each are tried as an alternative.
    fs::create_directory(dir / "user");
    spit(dir / "user" / "user.alt",
         "version 7\nalternative user\n\tuse_flow_from user_data\n\tngames 1\n"
         "\tinput_files 1 year.dat\nend\n");
    for (const char *word : {"pe", "no", "a", "b", "x", "y", "bad", "name"}) {
        fs::create_directory(dir / word);
        spit(dir / word / (std::string(word) + ".alt"),
             std::string("version 7\nalternative ") + word +
                 "\n\tuse_flow_from user_data\n\tngames 1\n\tinput_files 1 year.dat\nend\n");
    }
    // A name too long is said to be so, whatever its marks.
    const std::string long_name(130, 'n');
    EXPECT_STREQ(listed_alternative_fault(long_name.c_str()), "is longer than 125 characters");
    // A letter of another alphabet is no blank: "user" followed by one is
    // no name, never "user".
    for (const char *line : {"no$pe", "a@b", "x,y", "bad name", "user user", "  no$pe  # a comment", "user\xc3\xa9",
                             "user\xa0"}) {
        SCOPED_TRACE(line);
        spit(dir / ".quelp1-alts", std::string("# to run\nuser\n") + line + "\n");
        run_mode.running = 0;
        run_mode.mode = 2;
        run_mode.job = nullptr;
        LogCapture log;
        ASSERT_EQ(batch_init(), -1) << log.text();
        monte_object *job = run_mode.job.load();
        ASSERT_NE(job, nullptr);
        ASSERT_EQ(job->count, 1) << log.text();
        EXPECT_EQ(job->alternatives[0].name, "user");
        std::string text = line;
        text = text.substr(text.find_first_not_of(' '));
        text = text.substr(0, std::min(text.find("  "), text.size()));
        // Said with its bytes past ASCII escaped.
        EXPECT_EQ(log.count("Alternative name {" + escaped_name(text) +
                            "} is not one word of letters, digits and . _ + - ~; skipped.\n"),
                  1)
            << log.text();
        EXPECT_EQ(log.count("\tLine: 3, File: {.quelp1-alts}"), 1) << log.text();
        EXPECT_EQ(log.count("could not open"), 0) << log.text();
        run_mode.job = nullptr;
        free_monte_object(job);
    }
}

TEST_F(MonteCarloDriver, BatchStartFailsWithoutAUsableListOfAlternatives)
{
    struct Case {
        const char *what;
        int kind; // 0 none, 1 file, 2 directory
        std::string text;
        const char *message;
    } cases[] = {
        {"missing", 0, "", "Can't open alternative run file '.quelp1-alts': No such file or directory"},
        {"empty", 1, "# nothing listed\n", "No alternatives listed in '.quelp1-alts'"},
        {"directory", 2, "", "Can't open alternative run file '.quelp1-alts': Is a directory"},
        {"none loads", 1, "nothere\n", "None of the alternatives of '.quelp1-alts' could be loaded"},
        // The names after a zero byte are not known: none runs.
        {"a zero byte", 1, std::string("user\nx\0\n", 9),
         "The list of alternatives '.quelp1-alts' was not read whole: no alternative runs"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / ".quelp1-alts");
        if (c.kind == 1)
            spit(dir / ".quelp1-alts", c.text);
        else if (c.kind == 2)
            fs::create_directory(dir / ".quelp1-alts");
        run_mode.mode = 2;
        run_mode.job = nullptr;
        LogCapture log;
        EXPECT_EQ(batch_init(), -1);
        EXPECT_EQ(log.count(c.message), 1) << log.text();
        monte_object *job = run_mode.job.load();
        EXPECT_TRUE(job == nullptr || job->count == 0);
        run_mode.job = nullptr;
        free_monte_object(job);
    }
}

// A line too long to read is said by the reader; what it names does not
// run, which fails the start, and it keeps its place in the list.
TEST_F(MonteCarloDriver, BatchStartFailsWhenALineOfTheListIsSkipped)
{
    fs::create_directory(dir / "user");
    spit(dir / "user" / "user.alt",
         "version 7\nalternative user\n\tuse_flow_from user_data\n\tngames 1\n\tinput_files 1 year.dat\nend\n");
    spit(dir / ".quelp1-alts", "later" + std::string(1100000, ' ') + "\nuser\n");
    run_mode.mode = 2;
    run_mode.job = nullptr;
    LogCapture log;
    EXPECT_EQ(batch_init(), -1);
    EXPECT_EQ(log.count("line longer than 1048576 bytes: the line is skipped"), 1) << log.text();
    monte_object *job = run_mode.job.load();
    ASSERT_NE(job, nullptr);
    ASSERT_EQ(job->count, 1);
    EXPECT_EQ(job->alternatives[0].name, "user");
    EXPECT_EQ(job->list_places, std::vector<int32_t>{2});
    run_mode.job = nullptr;
    free_monte_object(job);
}

struct GaugeCase {
    int done, year, alternative;
    int expect[6];
};

std::vector<int> gauges;

TEST(MonteGauges, PercentagesOfTheAlternativeInHand)
{
    monte_object job;
    alternative_object a;
    a.years = 4;
    a.games = 8;
    alternative_object b;
    b.years = 0;  // counts as 1
    b.games = 10;
    job.alternatives.push_back(std::move(a));
    job.alternatives.push_back(std::move(b));
    job.count = 2;
    notify_handlers h;
    h.monte_gauges = [](int g, int gp, int y, int yp, int n, int np) {
        gauges = {g, gp, y, yp, n, np};
    };
    notify_handlers saved = set_notify_handlers(h);
    const GaugeCase cases[] = {
        {0, 0, 0, {8, 0, 4, 0, 2, 0}},
        {4, 1, 0, {8, 50, 4, 25, 2, 0}},
        {5, 0, 1, {10, 50, 0, 0, 2, 50}},
        // Past the last alternative: its figures, with all alternatives done.
        {10, 0, 2, {10, 100, 0, 0, 2, 100}},
    };
    for (const GaugeCase &c : cases) {
        gauges.clear();
        set_monte_gauges(c.done, c.year, c.alternative, &job);
        EXPECT_EQ(gauges, std::vector<int>(c.expect, c.expect + 6))
            << c.done << " " << c.year << " " << c.alternative;
    }
    set_notify_handlers(saved);
}

} // namespace

namespace {

// In the desktop program the gauges end full only when every alternative
// finished: they show work done, never an alternative that failed. The last
// report is the part of the alternatives that finished, with the games and
// years of the last that finished full (none: the last taken, empty).
TEST_F(MonteCarloDriver, GaugesEndFullOnlyWhenEveryAlternativeFinished)
{
    const struct {
        const char *what;
        const char *user_second, *later_second; // the second year's file of each
        int status, finished, failed;
        std::vector<int> last; // the last report
    } cases[] = {
        {"every alternative finished", "year.dat", "year.dat", 0, 2, 0, {1, 100, 2, 100, 2, 100}},
        {"the first failed", "missing.dat", "year.dat", -1, 1, 1, {1, 100, 2, 100, 2, 50}},
        {"the last failed", "year.dat", "missing.dat", -1, 1, 1, {2, 100, 2, 100, 2, 50}},
        {"both failed", "missing.dat", "missing.dat", -1, 0, 2, {1, 0, 2, 0, 2, 0}},
    };
    run_mode.batch = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        monte_object job;
        add(job, user_alt(dir.string(), "user", 2, 2, c.user_second));
        add(job, user_alt(dir.string(), "later", 2, 1, c.later_second));
        LogCapture log;
        notify_handlers h = set_notify_handlers(notify_handlers{});
        notify_handlers saved = h;
        h.monte_gauges = [](int g, int gp, int y, int yp, int n, int np) { gauges = {g, gp, y, yp, n, np}; };
        set_notify_handlers(h);
        gauges.clear();
        EXPECT_EQ(run_monte_carlo(&job), c.status) << log.text();
        set_notify_handlers(saved);
        EXPECT_EQ(job.finished, c.finished);
        EXPECT_EQ(job.failed, c.failed);
        EXPECT_EQ(job.cancelled, 0);
        EXPECT_EQ(gauges, c.last);
    }
}

} // namespace
