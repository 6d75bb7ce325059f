// Monte Carlo output file reader: the three forms of a stats line, names
// with blanks, list order, bad game numbers and days, releases without
// segments, and files that are refused.
#include "files/mc_output_file.h"

#include "support/fixture_river.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary directory, removed with everything in it after the test.
class McOutputFile : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array; a failed
        // ASSERT in SetUp stops the test before its body runs.
        char tmpl[] = "/tmp/quelp_atin_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path;
    // Each call overwrites x.out; the returned pointer belongs to the member path, so it stays
    // valid only until the next write.
    const char *write(const std::string &text)
    {
        path = (dir / "x.out").string();
        std::ofstream(path, std::ios::binary) << text;
        return path.c_str();
    }
};

// Declares one year and two games, then opens year 0, which a release line must follow.
const char *const head = "# comment\nalternative alt\nyears 1\ngames 2\n\nyear 0\n";

// The statistics of one stats line, read as a release's own statistics.
struct StatsCase {
    const char *name;
    const char *line;
    std::vector<float> route;  // bypass_out .. transport_in in record order
};

class McOutputStats : public McOutputFile, public ::testing::WithParamInterface<StatsCase> {};

TEST_P(McOutputStats, FillsTheRouteValues)
{
    const StatsCase &c = GetParam();
    LogCapture log;
    // Underscores in the species and site come back as blanks; 120 is read as the release date and
    // the smolt value as smolt_onset.
    at_struct *at = parse_at_input(
        write(std::string(head) + "release Spring_Chinook Lower_Mill 120\n\tsmolt 130" + c.line +
              "\nend release (Lower_Mill)\n\n"));
    ASSERT_NE(at, nullptr);
    const rls *r = at->year[0].releases;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->species, "Spring Chinook");
    EXPECT_EQ(r->site, "Lower Mill");
    EXPECT_EQ(r->date, 120);
    EXPECT_EQ(r->smolt_onset, 130.0f);
    const rls_stats &s = r->stats;
    // Every form begins with first day 5, last day 123 and six values, the first read as total and
    // the sixth as average flow.
    EXPECT_EQ(s.first_day, 5);
    EXPECT_EQ(s.last_day, 123);
    EXPECT_EQ(s.total, 1.0f);
    EXPECT_EQ(s.avg_flow, 6.0f);
    const std::vector<float> got = {s.bypass_out, s.spillway_out, s.turbine_out, s.transport_out,
                                    s.total_in,   s.bypass_in,    s.spillway_in, s.turbine_in,
                                    s.transport_in};
    EXPECT_EQ(got, c.route);
    EXPECT_EQ(log.count("ERROR"), 0) << log.text();
    at_struct_free(at);
}

// The eight-number form leaves every route field 0. In the fifteen-number form the seven extra
// values land out of order: 11 to 13 in bypass, spillway and turbine out, 14 in transport_in, 15
// in transport_out, 16 in total_in and 17 in turbine_in, while bypass_in and spillway_in stay 0.
// The seventeen-number form fills the nine fields in order.
INSTANTIATE_TEST_SUITE_P(
    Monte, McOutputStats,
    ::testing::Values(
        StatsCase{"eight", "\tstats   5 123\t1\t2\t3\t4\t5\t6", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        StatsCase{"fifteen_older_form",
                  "\tstats   5 123\t1\t2\t3\t4\t5\t6\t11\t12\t13\t14\t15\t16\t17",
                  // bypass, spillway, turbine, transport before and after
                  // mortality, project in, turbine in
                  {11, 12, 13, 15, 16, 0, 0, 17, 14}},
        StatsCase{"seventeen",
                  "\tstats   5 123\t1\t2\t3\t4\t5\t6\t11\t12\t13\t14\t15\t16\t17\t18\t19",
                  {11, 12, 13, 14, 15, 16, 17, 18, 19}}),
    [](const ::testing::TestParamInfo<StatsCase> &info) { return std::string(info.param.name); });

// Year 0 holds releases A and B, year 1 holds C. Release A's Seg_Two has a line only for game 1,
// and release B names Seg_One as its flow indicator.
const char *const two_releases =
    "alternative alt\nyears 2\ngames 2\n"
    "year 0\n"
    "release A_sp Site_A 10\n\tsmolt 11\tstats 1 2 1 1 1 1 1 1\n\n"
    "\triver_segment Seg_One\n\tgame 0\tstats 3 4 1 1 1 1 1 1\n"
    "\tgame 1\tstats 5 6 1 1 1 1 1 1\n\tend river_segment (Seg_One)\n\n"
    "\triver_segment Seg_Two\n\tgame 1\tstats 7 8 1 1 1 1 1 1\n\tend river_segment (Seg_Two)\n\n"
    "end release (Site_A)\n\n"
    "release B_sp Site_B 20\n\tsmolt 21\tstats 1 2 1 1 1 1 1 1\n\tflow_indicator Seg_One\n\n"
    "\triver_segment Seg_Two\n\tgame 0\tstats 9 10 1 1 1 1 1 1\n\tend river_segment (Seg_Two)\n\n"
    "end release (Site_B)\n\n"
    "year 1\n"
    "release C_sp Site_C 30\n\tsmolt 31\tstats 1 2 1 1 1 1 1 1\n\n"
    "\triver_segment Seg_One\n\tgame 1\tstats 11 12 1 1 1 1 1 1\n\tend river_segment (Seg_One)\n\n"
    "end release (Site_C)\n\n";

TEST_F(McOutputFile, ListsAreInReverseFileOrder)
{
    LogCapture log;
    at_struct *at = parse_at_input(write(two_releases));
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(log.count("ERROR"), 0) << log.text();
    EXPECT_EQ(at->alternative, "alt");
    ASSERT_EQ(at->years_read, 2);
    // The release read last comes first, so year 0's list starts with B and ends with A.
    const rls *b = at->year[0].releases;
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->site, "Site B");
    EXPECT_EQ(b->flow_indicator, "Seg One");
    const rls *a = b->next;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->site, "Site A");
    EXPECT_EQ(a->flow_indicator, "");
    EXPECT_EQ(a->next, nullptr);
    // Release A: Seg Two first, then Seg One.
    const river_seg_info *two = a->segs;
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->name, "Seg Two");
    EXPECT_EQ(two->games[0].first_day, 0);  // no line for game 0
    EXPECT_EQ(two->games[1].first_day, 7);
    const river_seg_info *one = two->next;
    ASSERT_NE(one, nullptr);
    // Games are indexed by their game number, not by the order of their lines.
    EXPECT_EQ(one->games[0].first_day, 3);
    EXPECT_EQ(one->games[1].last_day, 6);
    EXPECT_EQ(at->year[1].releases->site, "Site C");
    EXPECT_EQ(at->year[1].releases->segs->games[1].first_day, 11);
    at_struct_free(at);
}

// Damaged content that costs only the value concerned.
struct DamageCase {
    const char *name;
    const char *from;
    const char *to;
    const char *message;
};

class McOutputDamage : public McOutputFile, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(McOutputDamage, LaterReleasesStayIntact)
{
    const DamageCase &c = GetParam();
    std::string text = two_releases;
    // Each case's from string lies in release A, so release B and year 1 must come through
    // unchanged.
    size_t at_pos = text.find(c.from);
    ASSERT_NE(at_pos, std::string::npos);
    text.replace(at_pos, std::strlen(c.from), c.to);
    LogCapture log;
    at_struct *at = parse_at_input(write(text));
    ASSERT_NE(at, nullptr);
    EXPECT_GE(log.count(c.message), 1) << log.text();
    // Release B is read whole.
    const rls *b = at->year[0].releases;
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->site, "Site B");
    EXPECT_EQ(b->date, 20);
    ASSERT_NE(b->segs, nullptr);
    EXPECT_EQ(b->segs->name, "Seg Two");
    EXPECT_EQ(b->segs->games[0].first_day, 9);
    EXPECT_EQ(b->segs->games[0].last_day, 10);
    ASSERT_NE(b->next, nullptr);
    EXPECT_EQ(b->next->site, "Site A");
    EXPECT_EQ(at->year[1].releases->segs->games[1].first_day, 11);
    at_struct_free(at);
}

// A first day of "x" or a last day of "8.5" costs only its stats line.
INSTANTIATE_TEST_SUITE_P(
    Monte, McOutputDamage,
    ::testing::Values(
        // Game 12 of 2: reported as number 13, its stats line discarded.
        DamageCase{"game_beyond_the_games", "\tgame 1\tstats 7 8", "\tgame 12\tstats 7 8",
                   "Data file claims 2 games, read game number 13"},
        DamageCase{"negative_game", "\tgame 1\tstats 7 8", "\tgame -1\tstats 7 8",
                   "Illegal game read from datafile!"},
        // A game line among the release's own statistics: its one record.
        DamageCase{"game_at_release_level", "\tsmolt 11\tstats", "\tsmolt 11\n\tgame 1\tstats",
                   "Illegal game read from datafile!"},
        DamageCase{"bad_first_day", "\tgame 1\tstats 7 8 1", "\tgame 1\tstats x 8 1",
                   "Error parsing release.  Line discarded."},
        DamageCase{"bad_last_day", "\tgame 1\tstats 7 8 1", "\tgame 1\tstats 7 8.5 1",
                   "Error parsing release.  Line discarded."},
        // Release A without segments: its own closing line ends it.
        DamageCase{"release_without_segments",
                   "\triver_segment Seg_One\n\tgame 0\tstats 3 4 1 1 1 1 1 1\n"
                   "\tgame 1\tstats 5 6 1 1 1 1 1 1\n\tend river_segment (Seg_One)\n\n"
                   "\triver_segment Seg_Two\n\tgame 1\tstats 7 8 1 1 1 1 1 1\n"
                   "\tend river_segment (Seg_Two)\n\n",
                   "", ""},
        DamageCase{"release_without_end", "end release (Site_A)\n\n", "", ""},
        DamageCase{"unknown_word", "\tend river_segment (Seg_One)",
                   "\tbogus words here\n\tend river_segment (Seg_One)", "unknown command {bogus}"}),
    [](const ::testing::TestParamInfo<DamageCase> &info) { return std::string(info.param.name); });

TEST_F(McOutputFile, NegativeGamesAndYearsCountAsNone)
{
    LogCapture log;
    // Negative counts are logged and replaced by 0; with no years declared, the year 0 section
    // that follows is dropped as an extra year.
    at_struct *at = parse_at_input(
        write("alternative a\nyears -3\ngames -2\nyear 0\nrelease S P 1\n\tsmolt 2\tstats 1 2 3 4 "
              "5 6 7 8\n\triver_segment R\n\tgame 0\tstats 1 2 3 4 5 6 7 8\n"
              "\tend river_segment (R)\nend release (P)\n"));
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at->years, 0);
    EXPECT_EQ(at->games, 0);
    EXPECT_EQ(log.count("# of years!  Discarding."), 1);
    EXPECT_EQ(log.count("# of games!  Discarding."), 1);
    EXPECT_EQ(log.count("Discarding extras years in input."), 1);
    at_struct_free(at);
}

TEST_F(McOutputFile, RefusedFiles)
{
    LogCapture log;
    // A missing file returns nullptr after one "can't open" message.
    EXPECT_EQ(parse_at_input((dir / "missing.out").c_str()), nullptr);
    EXPECT_EQ(log.count("can't open file"), 1);
    // A name with an escape sequence is said escaped.
    EXPECT_EQ(parse_at_input((dir / "m\x1b[31m.out").c_str()), nullptr);
    // The escape byte is written as the four characters \x1b, followed by the system's error text.
    EXPECT_EQ(log.count("can't open file {" + dir.string() + "/m\\x1b[31m.out}: No such file or directory\n"), 1)
        << log.text();
    // No raw escape byte reaches the log.
    EXPECT_EQ(log.text().find('\x1b'), std::string::npos) << log.text();
    // A years or games count that is not a number aborts the whole read.
    EXPECT_EQ(parse_at_input(write("alternative a\nyears many\n")), nullptr);
    EXPECT_EQ(log.count("Error parsing # of years in.  Aborting."), 1);
    EXPECT_EQ(parse_at_input(write("alternative a\nyears 1\ngames x\n")), nullptr);
    EXPECT_EQ(log.count("Error parsing # of games.  Aborting."), 1);
    // The file ends right after its first word.
    EXPECT_EQ(parse_at_input(write("alternative")), nullptr);
    EXPECT_EQ(log.count("Unexpected EOF."), 1);
}

// Counts a small file cannot hold size nothing; numbers out of range are
// refused, never clipped or wrapped.
TEST_F(McOutputFile, ClaimsBeyondTheFileAreRefused)
{
    LogCapture log;
    // 38 bytes asking for 100 million years.
    EXPECT_EQ(parse_at_input(write("alternative a\nyears 100000000\ngames 1\n")), nullptr);
    // 38 is 14 bytes for the alternative line, 16 for the years line and 8 for the games line; a
    // claim that large returns nothing.
    EXPECT_EQ(log.count("Output file claims 100000000 years but holds only 38 bytes."), 1) << log.text();

    // An oversized games count is not fatal: it is logged and the file is still read.
    at_struct *at = parse_at_input(
        write("alternative a\nyears 1\ngames 50000000\nyear 0\nrelease S P 1\n\tsmolt 2\tstats 1 2 3 4 "
              "5 6 7 8\n\n\triver_segment R\n\tgame 0\tstats 1 2 3 4 5 6 7 8\n"));
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(log.count("Output file claims 50000000 games per segment, more than it holds."), 1);
    at_struct_free(at);

    // Game 2147483647 is reported as number 2147483648, one past the largest 32-bit int, so the
    // reported number does not wrap; the following game 0 line has a first day beyond that range.
    at = parse_at_input(write("alternative a\nyears 1\ngames 1\nyear 0\nrelease S P 1\n\tsmolt 2\tstats 1 "
                              "2 3 4 5 6 7 8\n\n\triver_segment R\n\tgame 2147483647\tstats 1 2 3 4 5 6 7 "
                              "8\n\tgame 0\tstats 2147483648 99999 3 4 5 6 7 8\n"));
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(log.count("read game number 2147483648"), 1) << log.text();
    ASSERT_NE(at->year[0].releases, nullptr);
    ASSERT_NE(at->year[0].releases->segs, nullptr);
    // games holds exactly the one game declared.
    ASSERT_EQ(at->year[0].releases->segs->games.size(), 1u);
    // The day out of range costs its line; nothing is stored.
    EXPECT_EQ(at->year[0].releases->segs->games[0].first_day, 0);
    EXPECT_EQ(at->year[0].releases->segs->games[0].total, 0.0f);
    at_struct_free(at);
}

TEST_F(McOutputFile, EmptyFileIsRemoved)
{
    // Creates the empty file that parse_at_input then deletes.
    write("");
    LogCapture log;
    EXPECT_EQ(parse_at_input(path.c_str()), nullptr);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(log.count("Empty file"), 1);
    // Its name said escaped.
    const fs::path named = dir / "e\x1b[31m.out";
    // Creates an empty file whose name holds an escape byte.
    std::ofstream(named).close();
    EXPECT_EQ(parse_at_input(named.c_str()), nullptr);
    EXPECT_EQ(log.count("Warning: Empty file {" + dir.string() + "/e\\x1b[31m.out}\n"), 1) << log.text();
    EXPECT_EQ(log.text().find('\x1b'), std::string::npos) << log.text();
}

TEST_F(McOutputFile, ReleaseBeforeAnyYearIsNotRead)
{
    LogCapture log;
    // The release comes before any year line, so it is refused, while the later year 4 line still
    // fills year[0].
    at_struct *at = parse_at_input(
        write("alternative a\nyears 1\ngames 1\nrelease S P 1\n\tsmolt 2\nyear 4\n"));
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(log.count("Invalid data for parse_rls!"), 1);
    EXPECT_EQ(at->year[0].year, 4);
    EXPECT_EQ(at->year[0].releases, nullptr);
    at_struct_free(at);
}

} // namespace
