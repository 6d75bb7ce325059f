// Monte Carlo output writer: the header, the years of release statistics
// read back field by field, which segments are written, games without a
// record, and the failures of the directory and of writing.
#include "modes/mc_output_writer.h"

#include "engine/records.h"
#include "files/mc_output_file.h"
#include "files/monte_records.h"
#include "support/fixture_river.h"
#include "support/scratch_cwd.h"
#include "support/golden.h"
#include "support/log_capture.h"
#include "engine/log.h"

#include <gtest/gtest.h>

#include "files/file_size_limit.h"

#include <cerrno>
#include <cfenv>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Statistics that survive "%.2f": every value a multiple of 1/4.
rls_stats make_stats(int seed)
{
    rls_stats s;
    // Example: seed 991 gives first_day 91, last_day 98, total 991.25, mean 991.5 and so on up to
    // transport_in 994.75, so a value read back from the text equals the one written.
    s.first_day = seed % 300;
    s.last_day = seed % 300 + 7;
    // The pointer array lets one loop fill all fifteen float fields, in the same order that
    // expect_same and printf_line below list them.
    float *fields[15] = {&s.total,       &s.mean,         &s.median,      &s.mode,
                         &s.std_dev,     &s.avg_flow,     &s.bypass_out,  &s.spillway_out,
                         &s.turbine_out, &s.transport_out, &s.total_in,   &s.bypass_in,
                         &s.spillway_in, &s.turbine_in,   &s.transport_in};
    for (int k = 0; k < 15; ++k)
        *fields[k] = static_cast<float>(seed) + 0.25f * static_cast<float>(k + 1);
    return s;
}

// Compares field by field with exact float equality, which holds only because make_stats picks
// values that survive the text round trip.
void expect_same(const rls_stats &a, const rls_stats &b)
{
    EXPECT_EQ(a.first_day, b.first_day);
    EXPECT_EQ(a.last_day, b.last_day);
    EXPECT_EQ(a.total, b.total);
    EXPECT_EQ(a.mean, b.mean);
    EXPECT_EQ(a.median, b.median);
    EXPECT_EQ(a.mode, b.mode);
    EXPECT_EQ(a.std_dev, b.std_dev);
    EXPECT_EQ(a.avg_flow, b.avg_flow);
    EXPECT_EQ(a.bypass_out, b.bypass_out);
    EXPECT_EQ(a.spillway_out, b.spillway_out);
    EXPECT_EQ(a.turbine_out, b.turbine_out);
    EXPECT_EQ(a.transport_out, b.transport_out);
    EXPECT_EQ(a.total_in, b.total_in);
    EXPECT_EQ(a.bypass_in, b.bypass_in);
    EXPECT_EQ(a.spillway_in, b.spillway_in);
    EXPECT_EQ(a.turbine_in, b.turbine_in);
    EXPECT_EQ(a.transport_in, b.transport_in);
}

constexpr int GAMES = 3;

// Seed of the statistics of release r at path element e in game g.
int seed(int r, int e, int g)
{
    // Example: release 1, element 2, game 0 gives 1000 + 200 + 0 + 1 = 1201. The release-level
    // statistics use e = g = 9 (991 for release 0), and since games only reach g = 2, no element's
    // seed equals them.
    return 1000 * r + 100 * e + 10 * g + 1;
}

class McOutputWriter : public ::testing::Test {
protected:
    fs::path dir, old_cwd;
    monte_object job;
    std::vector<release *> releases;  // the run's list order

    void SetUp() override
    {
        ASSERT_TRUE(enter_scratch_dir("quelp_mcout_", dir, old_cwd));
        FixtureRiver::build();
        // Every segment's output flag is cleared, so each test writes only the segments it flags
        // itself.
        for (river_segment *s = river_mouth; s; s = s->next)
            s->output_flags = 0;
        int r = 0;
        for (release *rls = current->releases; rls; rls = rls->next, ++r) {
            releases.push_back(rls);
            // Dates differ by release index, so the read-back comparisons can tell the two
            // releases apart.
            rls->start_date = 100 + r;
            rls->smolt_onset = 110 + r;
            rls->stats = make_stats(seed(r, 9, 9));
            // Each path element needs its game_data for GAMES games before the loop below fills in
            // their statistics.
            ASSERT_EQ(alloc_seg_data(rls, GAMES), 1);
            int e = 0;
            for (rls_seg *el = rls->path; el; el = el->next, ++e)
                for (int g = 0; g < GAMES; ++g)
                    el->game_data[g]->stats = make_stats(seed(r, e, g));
        }
        // The tests index releases[0] and releases[1], so the fixture must hold exactly two
        // releases.
        ASSERT_EQ(releases.size(), 2u);
        alternative_object alt;
        alt.name = "alt1";
        alt.years = 2;
        alt.games = GAMES;
        alt.flow_source = 0;
        job.alternatives.push_back(alt);
        job.count = 1;
    }
    void TearDown() override
    {
        // The open output is discarded before the river goes away, and the flow indicator is
        // cleared because it points at one of the fixture's segments.
        discard_output_file();
        current->flow_indicator_segment = nullptr;
        FixtureRiver::destroy();
        leave_scratch_dir(dir, old_cwd);
    }
    // Writes years 0 and 1 and reads the file back.
    at_struct *write_and_read()
    {
        // new_outfile must open alternative 0 before any write_output_data call; each of those
        // calls writes one year.
        EXPECT_EQ(new_outfile(0, &job), 0);
        EXPECT_EQ(write_output_data(0), 0);
        EXPECT_EQ(write_output_data(1), 0);
        EXPECT_TRUE(close_output_file());
        return parse_at_input("alt1/alt1.out");
    }
    // Segment names written for each release (file order), year 0.
    std::vector<std::vector<std::string>> written_segments()
    {
        at_struct *at = write_and_read();
        std::vector<std::vector<std::string>> out;
        // A file that cannot be parsed gives an empty result, which each caller's size check then
        // rejects.
        if (at == nullptr)
            return out;
        // Lists are in reverse file order.
        for (const rls *r = at->year[0].releases; r; r = r->next) {
            std::vector<std::string> segs;
            for (const river_seg_info *s = r->segs; s; s = s->next)
                segs.insert(segs.begin(), s->name);
            out.insert(out.begin(), segs);
        }
        at_struct_free(at);
        return out;
    }
};

TEST_F(McOutputWriter, ReadBackGivesEveryFieldInReversedOrder)
{
    // Both flagged segments lie on each release's path, so every release line carries two segment
    // records.
    FixtureRiver::seg("Lower Dam")->output_flags = OUTPUT_PASSAGE;
    FixtureRiver::seg("Mouth Reach")->output_flags = OUTPUT_PASSAGE;
    // The flow indicator's name is expected on every release line checked below.
    current->flow_indicator_segment = FixtureRiver::seg("Lower Dam");
    LogCapture log;
    at_struct *at = write_and_read();
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(log.count("ERROR"), 0) << log.text();
    EXPECT_EQ(at->alternative, "alt1");
    EXPECT_EQ(at->years, 2);
    EXPECT_EQ(at->games, GAMES);
    ASSERT_EQ(at->years_read, 2);
    for (int y = 0; y < 2; ++y) {
        SCOPED_TRACE(y);
        EXPECT_EQ(at->year[y].year, y);
        // The run's last release is the first of the read list.
        const rls *got = at->year[y].releases;
        // Walking the run's releases from last to first matches the read list, which holds them
        // reversed.
        for (int r = static_cast<int>(releases.size()) - 1; r >= 0; --r, got = got->next) {
            SCOPED_TRACE(r);
            ASSERT_NE(got, nullptr);
            const release *rel = releases[r];
            EXPECT_EQ(got->species, rel->species->name);
            EXPECT_EQ(got->site, rel->site->name);
            EXPECT_EQ(got->date, rel->start_date);
            EXPECT_EQ(got->smolt_onset, static_cast<float>(rel->smolt_onset));
            EXPECT_EQ(got->flow_indicator, "Lower Dam");
            expect_same(got->stats, rel->stats);
            // Path elements in file order, then compared against the
            // reversed read list.
            std::vector<std::pair<int, const rls_seg *>> chosen;
            // e counts every path element, flagged or not, because it is the index the game seeds
            // were built from; chosen keeps only flagged ones, newest first.
            int e = 0;
            for (const rls_seg *el = rel->path; el; el = el->next, ++e)
                if (el->seg->output_flags)
                    chosen.insert(chosen.begin(), {e, el});
            // chosen was built front first, so its order matches the reversed read list of segment
            // records.
            const river_seg_info *seg = got->segs;
            for (auto [index, el] : chosen) {
                ASSERT_NE(seg, nullptr);
                EXPECT_EQ(seg->name, el->seg->seg_name);
                ASSERT_EQ(seg->games.size(), static_cast<size_t>(GAMES));
                for (int g = 0; g < GAMES; ++g)
                    expect_same(seg->games[g], make_stats(seed(r, index, g)));
                seg = seg->next;
            }
            // No record may remain beyond the flagged elements.
            EXPECT_EQ(seg, nullptr);
        }
        // Both releases have been consumed, so the year holds no extra release.
        EXPECT_EQ(got, nullptr);
    }
    at_struct_free(at);
}

TEST_F(McOutputWriter, SegmentsChosenForOutputOrTheMouth)
{
    // Release 0 starts on Fork Reach, release 1 on Tributary Reach; both
    // paths run down through Lower Dam to Mouth Reach.
    struct Case {
        const char *name;
        std::vector<const char *> flagged;
        std::vector<std::vector<std::string>> segments;
    } cases[] = {
        {"none_flagged", {}, {{"Mouth Reach"}, {"Mouth Reach"}}},
        {"two_on_the_path",
         {"Fork Reach", "Tributary Reach"},
         {{"Fork Reach"}, {"Tributary Reach", "Fork Reach"}}},
        {"mouth_too",
         {"Lower Dam", "Mouth Reach"},
         {{"Lower Dam", "Mouth Reach"}, {"Lower Dam", "Mouth Reach"}}},
        {"none_on_one_path", {"Tributary Reach"}, {{"Mouth Reach"}, {"Tributary Reach"}}},
    };
    // In none_on_one_path, release 0's path has no flagged segment and falls back to Mouth Reach,
    // while release 1 writes only Tributary Reach.
    for (const Case &c : cases) {
        // Flags are cleared again before each case so that one case's choices do not leak into the
        // next.
        SCOPED_TRACE(c.name);
        for (river_segment *s = river_mouth; s; s = s->next)
            s->output_flags = 0;
        for (const char *n : c.flagged)
            FixtureRiver::seg(n)->output_flags = OUTPUT_PASSAGE;
        auto segs = written_segments();
        ASSERT_EQ(segs.size(), 2u);
        // The fixture's first release is on Fork Site.
        EXPECT_EQ(releases[0]->site->name, "Fork Site");
        // written_segments restores file order, so segs[0] belongs to release 0 on Fork Site.
        EXPECT_EQ(segs[0], c.segments[0]);
        EXPECT_EQ(segs[1], c.segments[1]);
    }
}

TEST_F(McOutputWriter, EveryAllocatedGameIsWritten)
{
    // The last path element is the mouth; e becomes its index so that the expected game seeds can
    // be rebuilt.
    rls_seg *mouth = releases[0]->path;
    while (mouth->next)
        mouth = mouth->next;
    int e = 0;
    for (rls_seg *el = releases[0]->path; el != mouth; el = el->next)
        ++e;
    mouth->game_data[0].reset();  // never made
    // Game 1's vectors were freed after its statistics: still written.
    ASSERT_EQ(mouth->game_data[1]->passage, nullptr);
    at_struct *at = write_and_read();
    ASSERT_NE(at, nullptr);
    const rls *got = at->year[0].releases->next;  // release 0
    ASSERT_NE(got, nullptr);
    ASSERT_NE(got->segs, nullptr);
    // With no segment flagged, release 0 writes only its mouth record, so the first read segment
    // is the element altered above.
    const river_seg_info *seg = got->segs;
    // The game with no record reads back with total 0, while games 1 and 2 keep their seeded
    // values.
    EXPECT_EQ(seg->games[0].total, 0.0f);
    expect_same(seg->games[1], make_stats(seed(0, e, 1)));
    expect_same(seg->games[2], make_stats(seed(0, e, 2)));
    at_struct_free(at);
    const std::string text = read_text_file("alt1/alt1.out");
    EXPECT_EQ(text.find("\tgame 0\tstats " + std::to_string(seed(0, e, 0) % 300)),
              std::string::npos);
}

TEST_F(McOutputWriter, HeaderNamesTheSourcesAndGames)
{
    struct Case {
        // Rows 1 and 3 share elev 4 yet expect archive data and user data, so the elevation line
        // depends on more than elev_source alone.
        int8_t flow, spill, elev;
        bool multi;
        const char *flow_line, *spill_line, *elev_line;
        int games;
    } cases[] = {
        {8, 2, 4, false, "archive data)", "archive data)", "archive data)", GAMES},
        {8, 0, 4, true, "archive data)", "user data)", "archive data)", 11},
        {0, 2, 4, true, "user data)", "user data)", "user data)", GAMES},
    };
    for (const Case &c : cases) {
        alternative_object &alt = job.alternatives[0];
        alt.flow_source = c.flow;
        alt.spill_source = c.spill;
        alt.elev_source = c.elev;
        // multi is reset on each pass so a row without it does not keep the previous row's; with
        // it, total_runs 11 is the games count the header shows instead of GAMES.
        alt.multi.reset();
        if (c.multi) {
            alt.multi = std::make_unique<multi_data>();
            alt.multi->total_runs = 11;
        }
        // Only the header is written here: the file is closed with no year in it.
        ASSERT_EQ(new_outfile(0, &job), 0);
        EXPECT_TRUE(close_output_file());
        const std::string text = read_text_file("alt1/alt1.out");
        const std::string first = "# QUELP Output Data File v1.0    ";
        ASSERT_EQ(text.compare(0, first.size(), first), 0) << text;
        // The fixed 24-character date, its newline and an empty line.
        EXPECT_EQ(text.substr(first.size() + 24, 2), "\n\n");
        EXPECT_NE(text.find(std::string("#\t(flow input from ") + c.flow_line + "\n"),
                  std::string::npos);
        EXPECT_NE(text.find(std::string("#\t(planned spill input from ") + c.spill_line + "\n"),
                  std::string::npos);
        EXPECT_NE(text.find(std::string("#\t(elevation input from ") + c.elev_line + "\n"),
                  std::string::npos);
        EXPECT_NE(text.find("\nalternative alt1\nyears 2\ngames " + std::to_string(c.games) +
                            "\n\n"),
                  std::string::npos)
            << text;
    }
}

TEST_F(McOutputWriter, StatsLineColumns)
{
    rls_stats s;
    s.first_day = 5;
    s.last_day = 123;
    char *buf = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&buf, &size);
    ASSERT_EQ(write_seg_stats(f, &s, 0), 0);
    std::fclose(f);
    // The first day fills three columns ("  5"), then comes a space and the last day, before the
    // first tab-separated value.
    EXPECT_EQ(std::string(buf, size).substr(0, 15), "\tstats   5 123\t");
    std::free(buf);
}

// The stats line as the writer builds it equals the line printf makes
// from the same fields, in the rounding mode to nearest (exact fast path)
// and in the other modes (printf's own rounding).
TEST_F(McOutputWriter, StatsLineEqualsPrintfInEveryRoundingMode)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The rows hold signed zeros, values near a two-decimal halfway point, magnitudes near the
    // float limit, infinities, NaN and subnormals, the inputs where two-decimal rounding is
    // hardest to match.
    const float table[][3] = {
        {0.0f, -0.0f, -0.001f},        {0.125f, 0.375f, 2.675f},   {0.005f, 0.015f, -0.005f},
        {25346.72f, 133.93f, 1.61f},   {1e17f, 3e38f, -3e38f},     {inf, -inf, nan},
        {1e-40f, -1e-45f, 99.995f},    {1e6f + 0.125f, 7.0f, 1e-3f},
    };
    // The day pairs include the smallest int, which "%3d" prints in full past its width.
    const int days[][2] = {{0, 0}, {5, 123}, {-4, 1000}, {-100, 99999}, {365, -2147483647 - 1}};
    auto printf_line = [](const rls_stats &s) {
        char buf[2048];
        // The day part uses the same widths as the writer's line, at least three columns for each
        // day.
        int n = std::snprintf(buf, sizeof buf, "\t%s %3d%s %3d", "stats", s.first_day, "",
                              s.last_day);
        const float v[15] = {s.total,       s.mean,          s.median,    s.mode,
                             s.std_dev,     s.avg_flow,      s.bypass_out, s.spillway_out,
                             s.turbine_out, s.transport_out, s.total_in,  s.bypass_in,
                             s.spillway_in, s.turbine_in,    s.transport_in};
        for (float x : v)
            n += std::snprintf(buf + n, sizeof buf - n, "\t%.2f", static_cast<double>(x));
        return std::string(buf, static_cast<size_t>(n)) + "\n";
    };
    for (int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        for (size_t i = 0; i < std::size(table); ++i) {
            rls_stats s;
            // The day pairs repeat every five rows.
            s.first_day = days[i % std::size(days)][0];
            s.last_day = days[i % std::size(days)][1];
            float *fields[15] = {&s.total,       &s.mean,          &s.median,    &s.mode,
                                 &s.std_dev,     &s.avg_flow,      &s.bypass_out, &s.spillway_out,
                                 &s.turbine_out, &s.transport_out, &s.total_in,  &s.bypass_in,
                                 &s.spillway_in, &s.turbine_in,    &s.transport_in};
            for (int k = 0; k < 15; ++k)
                *fields[k] = table[(i + static_cast<size_t>(k) / 3) % std::size(table)][k % 3];
            char *buf = nullptr;
            size_t size = 0;
            FILE *f = open_memstream(&buf, &size);
            // The mode is set before both the writer and snprintf run, and put back to nearest
            // before any assertion, so the checks and later tests run in the default mode.
            ASSERT_EQ(std::fesetround(mode), 0);
            const int status = write_seg_stats(f, &s, 0);
            const std::string expected = printf_line(s);
            std::fesetround(FE_TONEAREST);
            std::fclose(f);
            EXPECT_EQ(status, 0);
            EXPECT_EQ(std::string(buf, size), expected) << "mode " << mode << " row " << i;
            std::free(buf);
        }
    }
}

TEST_F(McOutputWriter, DirectoryTakenByAFileGetsNoOutput)
{
    std::ofstream("alt1") << "plain\n";
    LogCapture log;
    // A plain file named alt1 blocks the directory: new_outfile returns 1 and leaves no open file,
    // so a later write returns EBADF.
    EXPECT_EQ(new_outfile(0, &job), 1);
    EXPECT_EQ(output_file(), nullptr);
    EXPECT_EQ(log.count("alt1 is not a directory!  I can't save my output.\n"), 1);
    EXPECT_EQ(write_output_data(0), EBADF);
}

TEST_F(McOutputWriter, NameThatIsNotOneDirectoryIsRefused)
{
    // A name that climbs out of the working directory is refused before anything is made outside
    // it.
    job.alternatives[0].name = "../escape";
    LogCapture log;
    EXPECT_EQ(new_outfile(0, &job), 1);
    EXPECT_FALSE(fs::exists(dir.parent_path() / "escape"));
}

// A write that fails (a full disk, here a file-size limit) is reported
// with the output file and the alternative, in the header and in a year.
TEST_F(McOutputWriter, WriteFailureIsReportedAndKeepsTheEarlierFile)
{
    fs::create_directory("alt1");
    std::ofstream("alt1/alt1.out") << "earlier\n";
    LogCapture log;
    {
        // The limit is scoped so that it is lifted before the log and file checks; new_outfile
        // already fails with EFBIG, and so does the first year.
        FileSizeLimit limit(200);
        EXPECT_EQ(new_outfile(0, &job), EFBIG);
        EXPECT_EQ(write_output_data(0), EFBIG);
    }
    const std::string said = std::string("unable to write {alt1/alt1.out} of alternative alt1: ") +
                             std::strerror(EFBIG) + "\n";
    // One message comes from the header and one from the year, and neither names the writing
    // function.
    EXPECT_EQ(log.count(said.c_str()), 2) << said;
    EXPECT_EQ(log.count("output_quelp_data"), 0);
    // After a failed write close_output_file returns false, and the earlier file stays as it was.
    EXPECT_FALSE(close_output_file());
    EXPECT_EQ(read_text_file("alt1/alt1.out"), "earlier\n");
}

// The warning of a file overwritten (debug messages on) names only a file
// the output replaces, never a folder at its name, which is refused.
TEST_F(McOutputWriter, OnlyAFileAtTheOutputNameIsSaidOverwritten)
{
    struct Case {
        const char *what;
        void (*make)();
        int result;
        bool overwritten;
    };
    // A dangling link still counts as something at the name, so it is said to be overwritten.
    const Case cases[] = {
        {"a file", [] { std::ofstream("alt1/alt1.out") << "earlier\n"; }, 0, true},
        {"a link", [] { fs::create_symlink("elsewhere.out", "alt1/alt1.out"); }, 0, true},
        {"a folder", [] { fs::create_directory("alt1/alt1.out"); }, 1, false},
        {"nothing", [] {}, 0, false},
    };
    // The debug flag is saved and set to 1 because the warning appears only with debug messages
    // on; it is restored after the cases.
    const int32_t debug_before = log_debug.load();
    log_debug = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh alt1 that holds only what its make function puts there.
        fs::remove_all("alt1");
        fs::create_directory("alt1");
        c.make();
        LogCapture log;
        EXPECT_EQ(new_outfile(0, &job), c.result);
        // Discarding the open output lets the next case call new_outfile from scratch.
        discard_output_file();
        EXPECT_EQ(log.count("Warning: Overwriting existing output file alt1/alt1.out.\n"), c.overwritten ? 1 : 0)
            << log.text();
    }
    log_debug = debug_before;
}

TEST_F(McOutputWriter, LinkAtTheOutputNameIsReplaced)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    fs::create_directory("alt1");
    // Writes through this link would reach /dev/full, where writing fails; success, with year 0
    // found in a regular file, shows that the link itself was replaced.
    fs::create_symlink("/dev/full", "alt1/alt1.out");
    EXPECT_EQ(new_outfile(0, &job), 0);
    EXPECT_EQ(write_output_data(0), 0);
    EXPECT_TRUE(close_output_file());
    EXPECT_FALSE(fs::is_symlink("alt1/alt1.out"));
    EXPECT_NE(read_text_file("alt1/alt1.out").find("year 0\n"), std::string::npos);
}

TEST_F(McOutputWriter, ExistingOutputIsOverwritten)
{
    fs::create_directory("alt1");
    // The check that no six x in a row remain shows the old content is gone entirely, not merely
    // overwritten at its start.
    std::ofstream("alt1/alt1.out") << std::string(10000, 'x');
    at_struct *at = write_and_read();
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at->years_read, 2);
    EXPECT_EQ(read_text_file("alt1/alt1.out").find('x' + std::string(5, 'x')), std::string::npos);
    at_struct_free(at);
}

} // namespace
