// The summary file of a scenario run on the fixture river with variance
// suppressed, against a golden file (date line masked), and the rules of
// the file's name, mode and totals.
#include "modes/summary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "engine/game.h"
#include "engine/log.h"
#include "engine/notify.h"
#include "engine/records.h"
#include "modes/run_state.h"
#include "modes/scenario_run.h"
#include "support/fixture_river.h"
#include "support/golden.h"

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
    // every later game appends to it.
    ASSERT_EQ(write_output_summary(0, 0, 1), 0);
    ASSERT_EQ(write_output_summary(1, 0, 1), 0);
    ASSERT_EQ(write_output_summary(0, 1, 1), 0);
    std::string text = read_text_file("summary.alt2");
    size_t blocks = 0;
    for (size_t at = text.find("QUELP1 Summary Output File"); at != std::string::npos;
         at = text.find("QUELP1 Summary Output File", at + 1))
        ++blocks;
    EXPECT_EQ(blocks, 3u);
    EXPECT_NE(text.find("\tYear 1  Game 0\n"), std::string::npos);
    ASSERT_EQ(write_output_summary(0, 0, 1), 0);
    EXPECT_EQ(read_text_file("summary.alt2").find("Year 0  Game 1"), std::string::npos);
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
    EXPECT_EQ(log.count("unable to write output file summary.dat"), 1);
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
