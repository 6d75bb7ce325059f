// The real quelp1 program in batch Monte Carlo and real-time modes, in a
// scratch copy of the example alternatives: the files each run writes, the
// exit status, the failures, and two runs with variance suppressed that
// agree apart from their date lines.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/golden.h"
#include "support/program_runner.h"

namespace fs = std::filesystem;

namespace {

const char *const example_alternatives[] = {"user_flows", "archive_table", "archive_games"};

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// The scratch directory holds the archive and the quiet season; the
// examples sit below it in "examples".
struct ExampleTree {
    ScratchDir root;
    std::string examples = root.file("examples");
    ExampleTree()
    {
        fs::copy(std::string(QUELP_SOURCE_DIR) + "/data/examples", examples,
                 fs::copy_options::recursive);
        root.copy_data("flow.archive");
        root.write("base.dat", quiet_sample_season());
    }
    std::string alt_file(const char *name, const char *ending) const
    {
        return examples + "/" + name + "/" + name + ending;
    }
};

std::string masked(const std::string &path)
{
    return mask_lines(read_text_file(path), {"# QUELP Output Data File"});
}

struct BatchCase {
    const char *name;
    const char *args;
    bool summaries;               // summary.alt<n> after every game
    const char *list = nullptr;   // written over the examples' list of alternatives
    const char *said = nullptr;   // a part of what the run says
};

class MonteBatch : public ::testing::TestWithParam<BatchCase> {};

TEST_P(MonteBatch, WritesOutputAndIndexOfEveryAlternative)
{
    const BatchCase &c = GetParam();
    ExampleTree tree;
    if (c.list)
        tree.root.write("examples/.quelp1-alts", c.list);
    ProgramResult run = run_program(tree.examples, c.args);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_FALSE(contains(run.out, "ERROR: aborting")) << run.out;
    if (c.said) {
        EXPECT_TRUE(contains(run.out + run.err, c.said)) << run.out << run.err;
    }
    for (const char *name : example_alternatives) {
        SCOPED_TRACE(name);
        const std::string out = read_text_file(tree.alt_file(name, ".out"));
        EXPECT_TRUE(contains(out, "# QUELP Output Data File v1.0")) << out.substr(0, 200);
        EXPECT_TRUE(contains(out, "year 0\n"));
        EXPECT_TRUE(contains(out, "year 1\n"));
        const std::string ind = read_text_file(tree.alt_file(name, ".ind"));
        EXPECT_TRUE(contains(ind, std::string(" alternative ") + name + "\n")) << ind;
    }
    for (int n = 1; n <= 3; ++n) {
        const std::string summary = tree.examples + "/summary.alt" + std::to_string(n);
        EXPECT_EQ(fs::exists(summary), c.summaries) << summary;
        if (c.summaries) {
            EXPECT_TRUE(contains(read_text_file(summary), "Year 1  Game 0\n"));
        }
    }
    // Three alternatives run, each once.
    EXPECT_FALSE(fs::exists(tree.examples + "/summary.alt4"));
}

INSTANTIATE_TEST_SUITE_P(Runs, MonteBatch,
                         ::testing::Values(BatchCase{"plain", "-b -m", false},
                                           BatchCase{"summary_each_game", "-b -m -u", true},
                                           // A name listed again (a trailing blank is no other
                                           // name) is said with its line and runs once.
                                           BatchCase{"listed_again", "-b -m -u", true,
                                                     "user_flows\narchive_table\nuser_flows \narchive_games\n",
                                                     "Warning: Alternative user_flows is listed again (first at "
                                                     "line 1); it runs once.\nWarning: \tLine: 3, File: {.quelp1-alts}\n"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(MonteBatchRepeat, TwoRunsWithVarianceSuppressedAgree)
{
    ExampleTree tree;
    std::vector<std::string> first;
    for (int run = 0; run < 2; ++run) {
        ProgramResult result = run_program(tree.examples, "-b -m");
        ASSERT_EQ(result.status, 0) << result.out << result.err;
        size_t file = 0;
        for (const char *name : example_alternatives)
            for (const char *ending : {".out", ".ind"}) {
                std::string text = masked(tree.alt_file(name, ending));
                ASSERT_FALSE(text.empty()) << name << ending;
                if (run == 0) {
                    first.push_back(text);
                } else {
                    EXPECT_EQ(text, first[file]) << name << ending;
                }
                ++file;
            }
    }
}

// A user-flow alternative's results depend on its own inputs only: run
// alone or after an archive alternative, its output is the same (its first
// year's release lines average that year's own flows, not the flows the
// earlier alternative's last game left).
TEST(MonteBatchRepeat, AUserFlowAlternativeIsTheSameAloneAndAfterAnother)
{
    ExampleTree tree;
    tree.root.write("examples/.quelp1-alts", "user_flows\n");
    ProgramResult alone = run_program(tree.examples, "-b -m");
    ASSERT_EQ(alone.status, 0) << alone.out << alone.err;
    const std::string first = masked(tree.alt_file("user_flows", ".out"));
    ASSERT_FALSE(first.empty());
    tree.root.write("examples/.quelp1-alts", "archive_games\nuser_flows\n");
    ProgramResult after = run_program(tree.examples, "-b -m");
    ASSERT_EQ(after.status, 0) << after.out << after.err;
    EXPECT_EQ(masked(tree.alt_file("user_flows", ".out")), first);
}

// An alternative that fails to load refuses the run before its games,
// said in the run's words: every alternative's game summaries stay as
// they were, the same files.
TEST(MonteBatchRepeat, AFailedAlternativeRefusesTheRunAndKeepsEveryGameSummary)
{
    ExampleTree tree;
    ProgramResult whole = run_program(tree.examples, "-b -m -u");
    ASSERT_EQ(whole.status, 0) << whole.out << whole.err;
    struct Earlier {
        std::string text;
        ino_t inode = 0;
    } earlier[3];
    auto summary = [&](int n) { return tree.examples + "/summary.alt" + std::to_string(n); };
    for (int n = 1; n <= 3; ++n) {
        earlier[n - 1].text = read_text_file(summary(n));
        struct stat st {};
        ASSERT_EQ(stat(summary(n).c_str(), &st), 0);
        earlier[n - 1].inode = st.st_ino;
    }
    fs::remove(tree.alt_file("user_flows", ".alt"));
    ProgramResult failed = run_program(tree.examples, "-b -m -u");
    EXPECT_EQ(failed.status, 1) << failed.out << failed.err;
    EXPECT_TRUE(contains(failed.out, "ERROR: alternative user_flows failed: its earlier output files are kept\n"))
        << failed.out;
    EXPECT_TRUE(contains(failed.out, "ERROR: not every alternative of the list was loaded: run not started\n"))
        << failed.out;
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        struct stat st {};
        ASSERT_EQ(stat(summary(n).c_str(), &st), 0);
        EXPECT_EQ(st.st_ino, earlier[n - 1].inode);
        EXPECT_EQ(read_text_file(summary(n)), earlier[n - 1].text);
    }
    EXPECT_FALSE(fs::exists(summary(4)));
}

struct ListCase {
    const char *name;
    std::string list;  // the list of alternatives to run
    std::string said;  // a part of what the run says
};

class ListOfAlternativesFault : public ::testing::TestWithParam<ListCase> {};

// A list whose names cannot all be read, or that names what cannot be an
// alternative, fails the run, said with the file and line.
TEST_P(ListOfAlternativesFault, FailsTheRun)
{
    const ListCase &c = GetParam();
    ExampleTree tree;
    tree.root.write("examples/.quelp1-alts", c.list);
    ProgramResult run = run_program(tree.examples, "-b -m");
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_TRUE(contains(run.out, c.said)) << run.out;
    EXPECT_FALSE(contains(run.out, "uffer")) << run.out;
    // Nothing ran.
    for (const char *name : example_alternatives)
        EXPECT_FALSE(fs::exists(tree.alt_file(name, ".out"))) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ListOfAlternativesFault,
    ::testing::Values(
        ListCase{"zero_byte", std::string("archive_table\nuser_flows\0\n", 26),
                 "ERROR: file is not text (a zero byte): reading stopped\nERROR: \tLine: 2, File: {.quelp1-alts}\n"
                 "ERROR: The list of alternatives '.quelp1-alts' was not read whole: no alternative runs\n"},
        ListCase{"trailing_accent", "user_flows\xc3\xa9\n",
                 "ERROR: Alternative name {user_flows\\xc3\\xa9} is not one word of letters, digits and . _ + - ~; "
                 "skipped.\nERROR: \tLine: 1, File: {.quelp1-alts}\n"},
        ListCase{"name_too_long", std::string(300, 'n') + "\n",
                 "ERROR: Alternative name " + std::string(300, 'n') +
                     " is longer than 125 characters; skipped.\nERROR: \tLine: 1, File: {.quelp1-alts}\n"}),
    [](const auto &info) { return std::string(info.param.name); });

struct RealtimeCase {
    const char *name;
    const char *args;
};

class RealtimeBatch : public ::testing::TestWithParam<RealtimeCase> {};

TEST_P(RealtimeBatch, WritesTheRealTimeFileAndTheAlternative)
{
    ScratchDir dir;
    dir.write("realtime.dat", quiet_sample_season());
    dir.copy_data("flow.archive");
    ProgramResult run = run_program(dir.path(), GetParam().args);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const std::string real = read_text_file(dir.file("realtime/realtime.real"));
    EXPECT_TRUE(contains(real, "# Easy-parse Real-time Data (as used in hospitals)\n"));
    // The gas below Lowgate Dam's spillway, day by day up to the last day
    // with any: the dam spills in spring and early summer (to day 200 by the
    // data file, a little less by the archive) and its gas fades within days
    // after, so the line ends well before the season does; with the
    // powerhouses idle the dam would spill, and the line run, all year.
    std::smatch gas;
    ASSERT_TRUE(std::regex_search(real, gas, std::regex("Segment Lowgate_Dam\nSpill_gas ([0-9]+)\n")))
        << real.substr(0, 300);
    EXPECT_GT(std::stoi(gas[1]), 150);
    EXPECT_LT(std::stoi(gas[1]), 250);
    EXPECT_TRUE(contains(real, "\n\tRelease Thistle_Hatchery Species Chinook_1 Stock ?\n"));
    EXPECT_TRUE(contains(read_text_file(dir.file("realtime/realtime.out")), "year 0\n"));
    EXPECT_TRUE(fs::exists(dir.file("realtime/realtime.ind")));
}

INSTANTIATE_TEST_SUITE_P(Modes, RealtimeBatch,
                         ::testing::Values(RealtimeCase{"archive_flows", "-b -i"},
                                           RealtimeCase{"data_file_flows", "-b -is"}),
                         [](const auto &info) { return std::string(info.param.name); });

struct FailureCase {
    const char *name;
    const char *args;
    const char *stderr_part;
};

class BatchFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(BatchFailure, ExitsWithStatusOne)
{
    const FailureCase &c = GetParam();
    ScratchDir dir;
    // "realtime" taken by a plain file.
    dir.write("taken.dat", quiet_sample_season());
    dir.write("realtime", "not a directory\n");
    ProgramResult run = run_program(dir.path(), c.args);
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_TRUE(contains(run.err + run.out, c.stderr_part)) << run.out << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchFailure,
    ::testing::Values(
        FailureCase{"no_alternatives_list", "-b -m", "Can't open alternative run file '.quelp1-alts'"},
        FailureCase{"no_realtime_data", "-b -is",
                    "Can't access data file \"realtime.dat\" for realtime run!"},
        FailureCase{"realtime_name_taken", "-b -is -f taken.dat",
                    "Real-time: Can't create real-time alternative, File exists"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
