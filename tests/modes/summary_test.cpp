// The summary file of a scenario run on the fixture river with variance
// suppressed, against a golden file (date line masked), and the rules of
// the file's name, mode and totals.
#include "modes/summary.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "engine/game.h"
#include "engine/log.h"
#include "engine/notify.h"
#include "engine/records.h"
#include "engine/transport.h"
#include "engine/translist.h"
#include "engine/run_state.h"
#include "files/file_size_limit.h"
#include "modes/scenario_run.h"
#include "support/fixture_river.h"
#include "support/cookie_stream.h"
#include "support/golden.h"

namespace {

// While set, the streams of the files made write through a buffer of 128
// bytes, and their write number `failing_write` (part way through a
// summary) fails once with this error: a disk that fails one write.
int write_fails = 0;
int failing_write = 1;

struct failing_file {
    int fd;
    int writes = 0;
    char buffer[128];
};

ssize_t write_failing_once(void *cookie, const char *data, size_t size)
{
    failing_file *file = static_cast<failing_file *>(cookie);
    if (++file->writes == failing_write && write_fails != 0) {
        errno = write_fails;
        return -1;
    }
    return ::write(file->fd, data, size);
}

} // namespace

// Stands in for the C library's fdopen in this test program (the stream
// of an output's temporary file is made by it).
extern "C" FILE *fdopen(int fd, const char *mode)
{
    using real_t = FILE *(*)(int, const char *);
    static const real_t real = reinterpret_cast<real_t>(dlsym(RTLD_NEXT, "fdopen"));
    if (write_fails == 0)
        return real(fd, mode);
    auto file = std::make_unique<failing_file>();
    file->fd = fd;
    return cookie_stream(std::move(file), mode, nullptr, write_failing_once);
}

namespace {

class Summary : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/quelp1-summary-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        old_dir_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        FixtureRiver::build();
        current->runtime_settings |= RT_SUPPRESS_VARIANCE;
        run_mode.running = 1;
        run_mode.batch = 1;
    }
    void TearDown() override
    {
        run_mode.running = 0;
        run_mode.batch = 0;
        model_cleanup();
        FixtureRiver::destroy();
        std::filesystem::current_path(old_dir_);
        std::filesystem::remove_all(dir_);
    }
    static void release_at(const char *site, int day, float fish)
    {
        release *r = construct_release();
        r->site = FixtureRiver::site(site);
        r->species = &specs[0];
        r->stock = &specs[0].stock;
        r->start_date = day;
        for (int k = 0; k < 6; ++k)
            r->number[k] = fish / 6.0f;
        activate_release(r);
    }
    std::string dir_;
    std::filesystem::path old_dir_;
};

} // namespace

TEST_F(Summary, ScenarioOnTheFixtureRiverMatchesGolden)
{
    // Only the upper dam is tracked (passage, transport, routes) with its
    // daily flow; the tributary release never passes it and so writes no
    // lines, but its fish at the mouth count in the totals.
    FixtureRiver::seg("Upper Dam")->output_settings = 1 | 4 | 8 | 256;
    FixtureRiver::seg("Fork Reach")->output_settings = 16 | 64;
    rel_site *top = new_release_site("Top Site");
    top->seg = FixtureRiver::seg("Main Headwater");
    release_at("Top Site", 110, 60000.0f);

    ASSERT_EQ(run_scenario_mode(), SCENARIO_OK);
    std::string text = read_text_file("summary.dat");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(compare_with_golden(mask_lines(text, date_line_prefixes()), "modes/data/summary/fixture.golden"), "");
}

TEST_F(Summary, FileNamesAndModes)
{
    ASSERT_EQ(write_output_summary(-1, -1, -1), 0);
    EXPECT_TRUE(std::filesystem::exists("summary.dat"));
    // Monte Carlo form: the first game of the first year starts the file,
    // every later game appends to it; the file replaces the earlier one
    // when the alternative ends, not before.
    std::ofstream("summary.alt2") << "earlier\n";
    ASSERT_EQ(write_output_summary(0, 0, 1), 0);
    ASSERT_EQ(write_output_summary(1, 0, 1), 0);
    ASSERT_EQ(write_output_summary(0, 1, 1), 0);
    EXPECT_EQ(read_text_file("summary.alt2"), "earlier\n");
    ASSERT_EQ(finish_alternative_summary(true), 0);
    std::string text = read_text_file("summary.alt2");
    size_t blocks = 0;
    for (size_t at = text.find("QUELP1 Summary Output File"); at != std::string::npos;
         at = text.find("QUELP1 Summary Output File", at + 1))
        ++blocks;
    EXPECT_EQ(blocks, 3u);
    EXPECT_NE(text.find("\tYear 1  Game 0\n"), std::string::npos);
    ASSERT_EQ(write_output_summary(0, 0, 1), 0);
    ASSERT_EQ(finish_alternative_summary(true), 0);
    EXPECT_EQ(read_text_file("summary.alt2").find("Year 0  Game 1"), std::string::npos);
    // A failed alternative leaves the file it had.
    std::string kept = read_text_file("summary.alt2");
    ASSERT_EQ(write_output_summary(0, 0, 1), 0);
    ASSERT_EQ(write_output_summary(1, 0, 1), 0);
    ASSERT_EQ(finish_alternative_summary(false), 0);
    EXPECT_EQ(read_text_file("summary.alt2"), kept);
}

// A game whose summary could not be written loses the games before it:
// the later games must not start the file again, and the alternative's
// end must leave the earlier file rather than one with only its last games.
TEST_F(Summary, FailedGameKeepsTheEarlierAlternativeFile)
{
    ASSERT_EQ(write_output_summary(0, 0, 2), 0);
    ASSERT_EQ(finish_alternative_summary(true), 0);
    const std::string kept = read_text_file("summary.alt3");
    ASSERT_FALSE(kept.empty());
    {
        // Room for one game's summary and a half: the second game fails.
        FileSizeLimit limit(kept.size() + kept.size() / 2);
        EXPECT_EQ(write_output_summary(0, 0, 2), 0);
        EXPECT_EQ(write_output_summary(1, 0, 2), -1);
        EXPECT_EQ(write_output_summary(2, 0, 2), -1);
        // What the end says after a failed game is not this test's
        // matter: whatever it says, the earlier file stays.
        (void)finish_alternative_summary(true);
    }
    EXPECT_EQ(read_text_file("summary.alt3"), kept);
    // The next alternative run starts afresh.
    ASSERT_EQ(write_output_summary(0, 0, 2), 0);
    ASSERT_EQ(write_output_summary(1, 0, 2), 0);
    ASSERT_EQ(finish_alternative_summary(true), 0);
    const std::string text = read_text_file("summary.alt3");
    EXPECT_NE(text.find("\tYear 0  Game 0\n"), std::string::npos);
    EXPECT_NE(text.find("\tYear 0  Game 1\n"), std::string::npos);
}

// The last guard: a game whose numbers no game can give is never written
// as a summary. The scenario file and an alternative's gathered games keep
// what they had, and the error names the number.
TEST_F(Summary, NumbersNoGameCanGiveAreNotWritten)
{
    struct bad_case {
        const char *what;
        void (*spoil)(rls_seg_data &mouth, rls_seg_data &first, float released);
        const char *message;
    };
    const bad_case cases[] = {
        {"NaN passed", [](rls_seg_data &m, rls_seg_data &, float) { m.passage[300] = NAN; },
         "Passed below Mouth Reach for release Top Site is nan: "},
        {"infinite passed", [](rls_seg_data &m, rls_seg_data &, float) { m.passage[300] = -INFINITY; },
         "Passed below Mouth Reach for release Top Site is -inf: "},
        {"infinite censored", [](rls_seg_data &, rls_seg_data &f, float) { f.censored = INFINITY; },
         "Censored below "},
        {"negative passed", [](rls_seg_data &m, rls_seg_data &, float r) { m.passage[300] = -r; },
         "Passed below Mouth Reach for release Top Site is -"},
        {"survival above 100 %",
         [](rls_seg_data &m, rls_seg_data &, float r) { m.passage[300] += r; },
         "survival below Mouth Reach for release Top Site is 1"},
    };
    rel_site *top = new_release_site("Top Site");
    top->seg = FixtureRiver::seg("Main Headwater");
    release_at("Top Site", 110, 60000.0f);
    for (const bad_case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(run_scenario_mode(), SCENARIO_OK);
        ASSERT_EQ(write_output_summary(0, 0, 0), 0);
        const std::string scenario = read_text_file("summary.dat");
        release *r = current->releases;
        rls_seg *last = r->path;
        while (last->next)
            last = last->next;
        ASSERT_EQ(last->seg, river_mouth);
        c.spoil(*last->game_data[0], *r->path->game_data[0], r->total_released);
        LogCapture log;
        EXPECT_EQ(write_output_summary(-1, -1, -1), -1);
        EXPECT_EQ(log.count(c.message), 1) << log.text();
        EXPECT_EQ(log.count("summary.dat not written\n"), 1) << log.text();
        EXPECT_EQ(read_text_file("summary.dat"), scenario);
        // Game 0 of the alternative's next year cannot be written: the
        // games gathered before it go too, and no file is made.
        EXPECT_EQ(write_output_summary(0, 1, 0), -1);
        EXPECT_EQ(log.count("summary.alt1 not written\n"), 1);
        EXPECT_EQ(finish_alternative_summary(true), 0);
        EXPECT_FALSE(std::filesystem::exists("summary.alt1"));
        model_cleanup();
    }
}

TEST_F(Summary, NothingReleasedWritesNoTotals)
{
    ASSERT_EQ(write_output_summary(-1, -1, -1), 0);
    EXPECT_EQ(read_text_file("summary.dat").find("Summary for all Releases"), std::string::npos);
}

TEST_F(Summary, UnwritableDirectoryFails)
{
    std::filesystem::create_directory("summary.dat"); // a directory takes the name
    LogCapture log;
    EXPECT_EQ(write_output_summary(-1, -1, -1), -1);
    EXPECT_EQ(log.count("unable to write output file summary.dat\n"), 1);
}

TEST_F(Summary, AFullDiskNamesTheFile)
{
    // Writes past the limit fail as on a full disk, or one write part way
    // through the summary of a played game fails once (in the legend of the
    // statistics, in the lines of a release); the failure is said once,
    // naming the file with the failure's reason, and the earlier file
    // stays.
    struct Case {
        const char *what;
        int game, year, alternative;
        const char *name;
        int fails_once; // a write fails once with it (0: a file-size limit instead)
        int write;      // the write that fails
        bool played;    // the scenario's game is played, with a dam tracked
        const char *reason;
    } cases[] = {
        {"scenario", -1, -1, -1, "summary.dat", 0, 0, false, "File too large"},
        {"per-game summary", 0, 0, 1, "summary.alt2", 0, 0, false, "File too large"},
        {"scenario, one write failing in the legend", -1, -1, -1, "summary.dat", EDQUOT, 2, true,
         "Disk quota exceeded"},
        {"scenario, one write failing in a release's lines", -1, -1, -1, "summary.dat", ENOSPC, 3, true,
         "No space left on device"},
    };
    bool tracked = false; // the dam tracked and a release passing it added
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.played && !tracked) {
            FixtureRiver::seg("Upper Dam")->output_settings = 1;
            rel_site *top = new_release_site("Top Site");
            top->seg = FixtureRiver::seg("Main Headwater");
            release_at("Top Site", 110, 60000.0f);
            tracked = true;
        }
        std::ofstream(c.name) << "earlier\n";
        LogCapture log;
        {
            std::unique_ptr<FileSizeLimit> limit;
            if (c.fails_once == 0)
                limit = std::make_unique<FileSizeLimit>(40);
            write_fails = c.fails_once;
            failing_write = c.write;
            if (c.played)
                EXPECT_EQ(run_scenario_mode(), SCENARIO_NO_SUMMARY);
            else
                EXPECT_EQ(write_output_summary(c.game, c.year, c.alternative), -1);
            write_fails = 0;
        }
        // As above: the earlier file stays whatever the end says.
        (void)finish_alternative_summary(true);
        EXPECT_EQ(log.count(std::string("unable to write {") + c.name + "}: " + c.reason + "\n"), 1) << log.text();
        EXPECT_EQ(log.count("unable to write"), 1) << log.text();
        EXPECT_EQ(log.count("output_quelp_data"), 0) << log.text();
        EXPECT_EQ(read_text_file(c.name), "earlier\n");
    }
}

// Each daily series is written only for the segment types that have it; an
// additional powerhouse has none of its own, whatever its settings say.
TEST_F(Summary, SeriesBlocksFollowTheSegmentType)
{
    struct Case {
        const char *segment;
        uint32_t settings;
        const char *expected; // the titles written, one per line
    };
    const Case cases[] = {
        {"Upper Dam", 8 | 16 | 32 | 64 | 128 | 256 | 512,
         "Flow for Upper Dam\nUpper Dam Water Temperature (C) vs Julian Day\n"
         "Upper Dam Left-side TDG Saturation > 100% vs Julian Day\n"
         "Upper Dam Right-side TDG Saturation > 100% vs Julian Day\n"
         "spill fraction vs. Julian day for Upper Dam\n"},
        {"Fork Reach", 8 | 16 | 64 | 128 | 256 | 512,
         "Flow for Fork Reach\nFork Reach Water Temperature (C) vs Julian Day\n"
         "Water Velocity (mi/day) vs Julian Day Fork Reach\nLoss (kcfs) for Fork Reach\n"
         "Elevation Change (ft)for Fork Reach\n"},
        {"Main Headwater", 8 | 16 | 32 | 64 | 256,
         "Flow for Main Headwater\nMain Headwater Water Temperature (C) vs Julian Day\n"},
        {"Lower Dam Powerhouse 2", 8 | 16 | 32 | 256, ""},
    };
    for (const Case &c : cases) {
        for (river_segment *s = river_mouth; s; s = s->next) s->output_settings = 0;
        FixtureRiver::seg(c.segment)->output_settings = c.settings;
        char *buffer = nullptr;
        size_t size = 0;
        FILE *f = open_memstream(&buffer, &size);
        EXPECT_EQ(summarize_histograms(f), 0) << c.segment;
        std::fclose(f);
        std::string text(buffer, size);
        std::free(buffer);
        // Keep each line's title: the text before the first value.
        std::string titles;
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            std::string line = text.substr(at, end - at);
            size_t cut = line.find(" [*]");
            if (cut == std::string::npos) cut = line.size();
            titles += line.substr(0, cut) + "\n";
            at = end == std::string::npos ? text.size() : end + 1;
        }
        EXPECT_EQ(titles, c.expected) << c.segment;
    }
}

// Vn of the fish that stayed in the river at the upper dam, whose transport
// releases at the mouth reach: fish reaching the target over the fish left
// in the river at the dam, corrected for the collection at the lower dam,
// which transports too.
TEST_F(Summary, VnFollowsThePathToTheTransportTarget)
{
    rel_site *top = new_release_site("Top Site");
    top->seg = FixtureRiver::seg("Main Headwater");
    release_at("Top Site", 100, 1000.0f);
    release *r = current->releases;
    ASSERT_EQ(r->site, top);
    ASSERT_TRUE(clear_seg_data(r, 0));
    river_segment *upper = FixtureRiver::seg("Upper Dam");
    river_segment *lower = FixtureRiver::seg("Lower Dam");
    for (river_segment *dam : {upper, lower}) {
        dam->dam->transport = std::make_unique<translist>();
        dam->dam->transport->source_seg = dam;
        dam->dam->transport->target_seg = FixtureRiver::seg("Mouth Reach");
    }
    auto entry = [&](const char *name) {
        for (rls_seg *e = r->path; e; e = e->next)
            if (e->seg == FixtureRiver::seg(name)) return e;
        return static_cast<rls_seg *>(nullptr);
    };
    // Puts `total` fish into step 3 of a vector, creating it when asked.
    auto put = [](std::unique_ptr<float[]> &v, float total) {
        v = std::make_unique<float[]>(STEPS_IN_SEASON);
        v[3] = total;
    };

    struct Case {
        const char *name;
        float upper_entering; // < 0: no vector
        float headwater_passage;
        float upper_collected;
        float lower_entering;
        float lower_collected;
        float lower_passage;
        const char *target;
        double expected;
    };
    const Case cases[] = {
        {"entering counts", 1000, 0, 200, 500, 100, 300, "Mouth Reach", 300.0 / (800.0 * 0.8)},
        {"no entering vector: passage above", -1, 1000, 200, 500, 100, 300, "Mouth Reach",
         300.0 / (800.0 * 0.8)},
        {"under one fish entering: passage above", 0.5f, 1000, 200, 500, 100, 300, "Mouth Reach",
         300.0 / (800.0 * 0.8)},
        {"nothing left in the river", 1000, 0, 999.5f, 500, 100, 300, "Mouth Reach", -1.0},
        {"nothing entering the lower dam", 1000, 0, 200, 0.5f, 0, 300, "Mouth Reach", -1.0},
        {"target not on the path", 1000, 0, 200, 500, 100, 300, "Tributary Reach", -1.0},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(clear_seg_data(r, 0));
        rls_seg_data &hw = *entry("Main Headwater")->game_data[0];
        rls_seg_data &up = *entry("Upper Dam")->game_data[0];
        rls_seg_data &lo = *entry("Lower Dam")->game_data[0];
        rls_seg_data &fork = *entry("Fork Reach")->game_data[0];
        hw.passage[5] = c.headwater_passage;
        if (c.upper_entering >= 0)
            put(up.entering, c.upper_entering);
        else
            up.entering.reset();
        put(up.collected, c.upper_collected);
        fork.passage[4] = 0.0f; // the lower dam has its own entering count
        put(lo.entering, c.lower_entering);
        put(lo.collected, c.lower_collected);
        lo.passage[7] = c.lower_passage;
        upper->dam->transport->target_seg = FixtureRiver::seg(c.target);
        EXPECT_NEAR(compute_Vn(r, entry("Upper Dam"), 0), c.expected, 1e-9) << c.name;
    }
}

TEST_F(Summary, TransportLinesNeverPrintNanOrInf)
{
    // Transport at the upper dam to a release point just below and to the
    // river mouth.
    for (const char *target : {"Fork Reach", "Mouth Reach"}) {
        FixtureRiver::destroy();
        FixtureRiver::build();
        current->runtime_settings |= RT_SUPPRESS_VARIANCE;
        FixtureRiver::seg("Upper Dam")->output_settings = 1 | 2;
        ASSERT_EQ(FixtureRiver::add_season_transport("Upper Dam", target, 100.0f), 1);
        rel_site *top = new_release_site("Top Site");
        top->seg = FixtureRiver::seg("Main Headwater");
        release_at("Top Site", 110, 60000.0f);

        ASSERT_EQ(run_scenario_mode(), SCENARIO_OK) << target;
        std::string text = read_text_file("summary.dat");
        EXPECT_NE(text.find("\tTransported Out:"), std::string::npos) << target << "\n" << text;
        EXPECT_NE(text.find("\tVn:             "), std::string::npos) << target;
        EXPECT_NE(text.find("\tFLUSH D:        "), std::string::npos) << target;
        EXPECT_EQ(text.find("nan"), std::string::npos) << target << "\n" << text;
        EXPECT_EQ(text.find("inf"), std::string::npos) << target << "\n" << text;
        model_cleanup();
    }
}
