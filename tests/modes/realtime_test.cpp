// Real-time mode: the grouping of releases, their summed vectors at a
// segment, the array writers, the "realtime" directory, an unreadable data
// file, and a whole run of the fixture river with its output file.
#include "modes/realtime.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/records.h"
#include "engine/file_lookup.h"
#include "engine/run_state.h"
#include "support/fixture_river.h"
#include "support/scratch_cwd.h"
#include "support/golden.h"

namespace fs = std::filesystem;

namespace {

// What a writer puts into a file, as text.
template <typename F>
std::string written(F write)
{
    // The writer's output goes to an anonymous temporary file, which is rewound and read back one
    // character at a time; a writer that returns anything but 0 fails the test, but its text is
    // still returned for the comparisons that follow.
    FILE *f = std::tmpfile();
    EXPECT_EQ(write(f), 0);
    std::string s;
    std::rewind(f);
    for (int c; (c = std::fgetc(f)) != EOF;)
        s += static_cast<char>(c);
    std::fclose(f);
    return s;
}

// One writer case: name only labels the instantiated test, and expect is the exact text
// fput_float_array must produce for array_name, tabs and values.
struct ArrayCase {
    const char *name;
    const char *array_name;
    int tabs;
    std::vector<float> values;
    const char *expect;
};

class FloatArray : public ::testing::TestWithParam<ArrayCase> {};

TEST_P(FloatArray, WritesTheTrimmedValuesFiveToALine)
{
    const ArrayCase &c = GetParam();
    std::string text = written([&](FILE *f) {
        // The count passed is the full vector size; the writer itself decides how many values it
        // keeps, so the header count can be smaller than this size.
        return fput_float_array(f, c.array_name, c.tabs, static_cast<int>(c.values.size()),
                                c.values.data());
    });
    EXPECT_EQ(text, c.expect);
}

// The cases pin the format. The header is indented one tab less than the values, so tabs 2 gives
// "\tPassage" over "\t\t" values. Trailing values below 0.005 are dropped: 0.004 and 0.001 leave a
// count of 6. An all-zero array still writes one value. An empty name is written as "Array".
// Values are printed five to a line.
INSTANTIATE_TEST_SUITE_P(
    Cases, FloatArray,
    ::testing::Values(
        ArrayCase{"indented", "Passage", 2, {1, 2, 3}, "\tPassage 3\n\t\t1.00 2.00 3.00\n"},
        ArrayCase{"all_zero_keeps_one", "Flow", 1, {0, 0, 0}, "Flow 1\n\t0.00\n"},
        ArrayCase{"unnamed", "", 1, {0.5f}, "Array 1\n\t0.50\n"},
        ArrayCase{"trailing_small_values_dropped", "X", 1, {1, 2, 3, 4, 5, 6, 0.004f, 0.001f},
                  "X 6\n\t1.00 2.00 3.00 4.00 5.00\n\t6.00\n"},
        ArrayCase{"exactly_five", "Y", 1, {1, 2, 3, 4, 5}, "Y 5\n\t1.00 2.00 3.00 4.00 5.00\n"},
        ArrayCase{"no_tabs", "Z", 0, {0.25f, 7}, "Z 2\n0.25 7.00\n"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SpecialArray, DailySumsOrMeansFromTheFirstDay)
{
    // Every step starts at 1. Steps from 672 on are then cleared, so with two steps a day only
    // days 0 to 335 hold data.
    std::vector<float> steps(STEPS_IN_SEASON, 1.0f);
    // The last 30 days are empty.
    for (int k = 2 * 336; k < STEPS_IN_SEASON; ++k)
        steps[k] = 0.0f;
    std::string sums = written([&](FILE *f) {
        // Sums of two steps a day give 2.00 per day, so no 1.00 may appear. The header count of
        // 236 is the 336 days holding data less the 100 passed before the step count.
        return fput_special_array(f, "Passage", 2, 100, 2, steps.data(), 0);
    });
    EXPECT_EQ(sums.rfind("\tPassage 236\n", 0), 0u) << sums.substr(0, 40);
    EXPECT_EQ(sums.find("1.00"), std::string::npos);
    EXPECT_NE(sums.find("2.00"), std::string::npos);

    std::vector<float> slices(SLICES_IN_SEASON, 0.0f);
    // Only the first of the four slices in each day is 8, so the daily mean is 8 / 4 = 2.00. With
    // 0 passed in place of 100, all 366 days are written.
    for (int d = 0; d < DAYS_IN_SEASON; ++d)
        slices[4 * d] = 8.0f;  // a mean of 2 a day
    std::string means = written([&](FILE *f) {
        return fput_special_array(f, "Gas", 1, 0, 4, slices.data(), 1);
    });
    EXPECT_EQ(means.rfind("Gas 366\n\t2.00 2.00", 0), 0u) << means.substr(0, 40);

    // A null data pointer writes nothing and still returns 0.
    EXPECT_EQ(written([](FILE *f) { return fput_special_array(f, "None", 1, 0, 2, nullptr, 0); }),
              "");
}

struct ReleaseSpec {
    const char *site;
    // With a null stock the release gets no real-time information at all, and data_date is then
    // ignored.
    const char *rt_stock;  // null: no real-time information
    int data_date;
};

struct GroupCase {
    const char *name;
    std::vector<ReleaseSpec> releases;  // in list order
    // The expected groups, in group order, each given as indices into releases.
    std::vector<std::vector<int>> groups;
};

class ReleaseGroups : public ::testing::TestWithParam<GroupCase> {
protected:
    void SetUp() override { FixtureRiver::build(); }
    void TearDown() override { FixtureRiver::destroy(); }
};

TEST_P(ReleaseGroups, SameSiteSpeciesStockAndRealTimeData)
{
    const GroupCase &c = GetParam();
    // Releases left over from another test would join the list and its groups, so the list is
    // emptied first.
    remove_all_releases();
    std::vector<release *> made;
    // Each release goes to the head of the list: add them last first.
    for (auto it = c.releases.rbegin(); it != c.releases.rend(); ++it) {
        release *r = construct_release();
        r->site = FixtureRiver::site(it->site);
        r->species = &specs[0];
        if (it->rt_stock != nullptr) {
            r->rtinfo.reset(construct_rtinfo(it->rt_stock));
            r->rtinfo->data_date = it->data_date;
        }
        activate_release(r);
        // Each new release goes to the head of made as well, so made ends in list order and the
        // indices in the groups refer to it.
        made.insert(made.begin(), r);
    }
    std::vector<release_group> groups = rt_associate_releases(current->releases);
    ASSERT_EQ(groups.size(), c.groups.size());
    for (size_t g = 0; g < groups.size(); ++g) {
        ASSERT_EQ(groups[g].releases.size(), c.groups[g].size()) << "group " << g;
        for (size_t i = 0; i < c.groups[g].size(); ++i)
            EXPECT_EQ(groups[g].releases[i], made[static_cast<size_t>(c.groups[g][i])])
                << "group " << g << " member " << i;
    }
}

// Releases share a group only when site, species, stock name and data date all match and both
// carry real-time data. Releases without that data each stand alone. Groups follow their first
// member in list order: in the last case, 0 and 2 form the first group because release 0 comes
// before release 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReleaseGroups,
    ::testing::Values(
        GroupCase{"same_data", {{"Fork Site", "Run A", 5}, {"Fork Site", "Run A", 5}}, {{0, 1}}},
        GroupCase{"other_data_date", {{"Fork Site", "Run A", 5}, {"Fork Site", "Run A", 6}},
                  {{0}, {1}}},
        GroupCase{"other_stock_name", {{"Fork Site", "Run A", 5}, {"Fork Site", "Run B", 5}},
                  {{0}, {1}}},
        GroupCase{"no_real_time_data", {{"Fork Site", nullptr, 0}, {"Fork Site", nullptr, 0}},
                  {{0}, {1}}},
        GroupCase{"one_without", {{"Fork Site", "Run A", 5}, {"Fork Site", nullptr, 5}},
                  {{0}, {1}}},
        GroupCase{"ordered_by_first_member",
                  {{"Fork Site", "Run A", 5}, {"Tributary Site", "Run A", 5},
                   {"Fork Site", "Run A", 5}},
                  {{0, 2}, {1}}}),
    [](const auto &info) { return std::string(info.param.name); });

class RealtimeRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        FixtureRiver::build();
        // A failed assertion in SetUp skips the test body, so no run can write outside the scratch
        // directory.
        ASSERT_TRUE(enter_scratch_dir("quelp-rt-", dir, old_cwd));
        // This is called after each change of working directory, here and in TearDown, and must
        // return 0 both times.
        EXPECT_EQ(remember_current_directory(), 0);
        run_mode.batch = 1;
        run_mode.running = 1;
    }
    void TearDown() override
    {
        leave_scratch_dir(dir, old_cwd);
        EXPECT_EQ(remember_current_directory(), 0);
        run_mode.batch = 0;
        run_mode.running = 0;
        // Tests change the data file name, so it is reset here to keep later tests from inheriting
        // it.
        rt_set_datafile("realtime.dat");
        FixtureRiver::destroy();
    }
    fs::path dir, old_cwd;
};

TEST_F(RealtimeRun, GroupVectorsSummedInSeasonSteps)
{
    remove_all_releases();
    release *late = construct_release();
    late->site = FixtureRiver::site("Fork Site");
    late->species = &specs[0];
    late->start_date = 102;
    late->total_released = 30.0f;
    activate_release(late);
    release *early = construct_release();
    early->site = late->site;
    early->species = &specs[0];
    early->start_date = 100;
    early->total_released = 20.0f;
    activate_release(early);
    river_segment *lower = FixtureRiver::seg("Lower Dam");
    std::vector<std::vector<float>> keep;
    // Each release gets entering values in steps 0 to 3 at the dam's segment entry. Its passage is
    // set to null so that series has nothing to sum.
    for (release *r : {early, late}) {
        ASSERT_TRUE(alloc_seg_data(r, 1));
        rls_seg *e = r->path;
        while (e && e->seg != lower)
            e = e->next;
        ASSERT_NE(e, nullptr);
        keep.emplace_back(STEPS_IN_SEASON, 0.0f);
        for (int k = 0; k < 4; ++k)
            keep.back()[k] = 1.0f;
        e->game_data[0]->passage = nullptr;
        e->game_data[0]->entering.reset(new float[STEPS_IN_SEASON]());
        for (int k = 0; k < 4; ++k)
            e->game_data[0]->entering[k] = 1.0f;
    }
    release_group group{{early, late}};
    rt_collapsed c;
    // The collapsed start is the earlier start day, 100, and the count is 20 + 30 = 50. Each
    // member is shifted by its start day at two steps a day. Early's steps land at 200 to 203 and
    // late's (day 102) at 204 to 207. The steps around them stay 0.
    ASSERT_EQ(collapse_release_data(group, lower, &c), 1);
    EXPECT_EQ(c.start_day, 100);
    EXPECT_FLOAT_EQ(c.count, 50.0f);
    EXPECT_TRUE(c.series[RT_PASSAGE].empty());
    ASSERT_EQ(c.series[RT_ENTERING].size(), static_cast<size_t>(STEPS_IN_SEASON));
    for (int k = 198; k < 210; ++k) {
        const float expect = (k >= 200 && k < 208) ? 1.0f : 0.0f;
        EXPECT_EQ(c.series[RT_ENTERING][k], expect) << "step " << k;
    }
    // A segment one member never passes gives no data.
    EXPECT_EQ(collapse_release_data(group, FixtureRiver::seg("Tributary Reach"), &c), 0);
}

TEST_F(RealtimeRun, NameTakenByAPlainFileStopsTheRun)
{
    // A plain file already holds the directory's name. The run must refuse before any game starts
    // and leave that file in place.
    std::ofstream(dir / "realtime") << "a file\n";
    LogCapture log;
    EXPECT_EQ(run_realtime_monte("realtime.dat", 3), -1);
    EXPECT_EQ(log.count("Real-time: Can't create real-time alternative, File exists"), 1)
        << log.text();
    EXPECT_EQ(log.count("Monte: Running game"), 0);
    EXPECT_TRUE(fs::is_regular_file(dir / "realtime"));
}

TEST_F(RealtimeRun, UnreadableDataFileRunsNothing)
{
    rt_set_datafile("absent.dat");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run_realtime(3), -1);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The message carries the system error text. The realtime directory must not be created for a
    // data file that cannot be read.
    EXPECT_EQ(err, "Can't access data file \"absent.dat\" for realtime run! (No such file or directory)\n");
    EXPECT_FALSE(fs::exists(dir / "realtime"));
    // A name with an escape sequence is said escaped.
    rt_set_datafile("a\x1b[31m.dat");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run_realtime(3), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Can't access data file \"a\\x1b[31m.dat\" for realtime run! (No such file or directory)\n");
}

TEST_F(RealtimeRun, SeasonFromTheDataFileWritesTheRealTimeFile)
{
    // The data file sets output_settings 5 at the dam. Its only release starts at Fork Site on day
    // 100, with stock Early_Run and data date 95.
    std::ofstream(dir / "rt.dat")
        << "version 7\nruntime_settings 1\n"
           "headwater Main_Headwater\n\tflow [0:365] 100\nend headwater (Main_Headwater)\n"
           "headwater Tributary_Headwater\n\tflow [0:365] 30\nend headwater (Tributary_Headwater)\n"
           "dam Lower_Dam\n\toutput_settings 5\nend dam (Lower_Dam)\n"
           "release Chinook_1 Fork_Site 100\n\trt_stock Early_Run\n\trt_data_date 95\n"
           "\tnumber [0] 1000\nend release (Chinook_1)\n";
    rt_set_datafile("rt.dat");
    LogCapture log;
    ASSERT_EQ(run_realtime(3), 0) << log.text();
    EXPECT_EQ(log.count("Creating alternative directory \"realtime\""), 1);
    EXPECT_TRUE(fs::exists(dir / "realtime" / "realtime.out"));
    EXPECT_TRUE(fs::exists(dir / "realtime" / "realtime.ind"));
    const std::string text = read_text_file(dir / "realtime" / "realtime.real");
    // Fragments that must each appear somewhere in realtime.real. They cover segment headers, gas
    // and temperature lines, and the group's release line with its start date, data date and
    // count.
    const char *parts[] = {
        "# Easy-parse Real-time Data (as used in hospitals)\nrt_report_date",
        "Segment Mouth_Reach\n",
        "Segment Lower_Dam\nSpill_gas ",
        "\nPhouse_gas ",
        "Segment Fork_Reach\nGas_left ",
        "\nGas_right ",
        "\nTemperature ",
        "\n\tRelease Fork_Site Species Chinook_1 Stock Early_Run\n\t\tStartDate 100 DataDate 95 "
        "Count 1000 \n\tPassage ",
        // Route tracking asked for at the dam.
        "\tProject_in ",
        "\tBypass_in ",
        "\tProject_out ",
        "\tFPE ",
    };
    for (const char *p : parts)
        EXPECT_NE(text.find(p), std::string::npos) << p << "\n---\n" << text.substr(0, 600);
    // The release never passes the tributary: no group there.
    const size_t trib = text.find("Segment Tributary_Reach\n");
    ASSERT_NE(trib, std::string::npos);
    // When no later segment follows, next is npos, and substr then takes the rest of the text.
    const size_t next = text.find("Segment ", trib + 1);
    EXPECT_EQ(text.substr(trib, next - trib).find("Release"), std::string::npos);
}

} // namespace
