// Alternative file writer: the exact layout of the lines, a failed write,
// and files that read back into the same alternative.
#include "modes/alt_writer.h"

#include "engine/log.h"
#include "files/alt_file.h"
#include "engine/file_lookup.h"
#include "files/monte_records.h"
#include "support/fixture_river.h"
#include "support/same_alternative.h"
#include "support/scratch_cwd.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string written(const alternative_object &alt, int *result = nullptr)
{
    char *buf = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&buf, &size);
    int r = write_altern_data(f, &alt);
    if (result)
        *result = r;
    std::fclose(f);
    std::string text(buf, size);
    std::free(buf);
    return text;
}

alternative_object archive_alternative()
{
    alternative_object alt;
    alt.name = "A";
    alt.flow_source = FLOW_FROM_ARCHIVE;
    alt.flow_archive = "f.arc";
    alt.spill_source = 0;
    alt.elev_source = ELEV_FROM_ARCHIVE;
    alt.years = 2;
    alt.input_files = {"y1.dat", "y2.dat"};
    return alt;
}

TEST(AltWriter, ArchiveAlternativeLines)
{
    EXPECT_EQ(written(archive_alternative()),
              "version 7\n"
              "alternative A\n"
              "\tuse_flow_from archive\n"
              "\tflow_archive_name f.arc\n"
              "\tuse_spill_from user_data\n"
              "\tuse_elev_from archive\n"
              "\tinput_files 2\n"
              " y1.dat\n"
              "\t\ty2.dat\n"
              "end alternative (A)\n\n");
}

TEST(AltWriter, UserFlowAndMissingNames)
{
    alternative_object alt;
    alt.flow_source = 0;
    alt.games = 12;
    alt.years = 2;
    alt.input_files = {"", "b.dat"};
    EXPECT_EQ(written(alt),
              "version 7\n"
              "alternative  \n"
              "\tuse_flow_from user_data\n"
              "\tngames 12\n"
              "\tuse_spill_from user_data\n"
              "\tuse_elev_from user_data\n"
              "\tinput_files 2\n"
              " No_Filename\n"
              "\t\tb.dat\n"
              "end alternative ( )\n\n");
}

// What the reader would refuse or take for a file name is not written: no
// game count before one was chosen, no placeholder for a missing archive.
TEST(AltWriter, NoCountAndNoArchiveNameAreLeftOut)
{
    alternative_object alt;
    alt.name = "fresh";
    alt.years = 1;
    alt.input_files = {"No_filename"};
    EXPECT_EQ(written(alt),
              "version 7\n"
              "alternative fresh\n"
              "\tuse_flow_from user_data\n"
              "\tuse_spill_from user_data\n"
              "\tuse_elev_from user_data\n"
              "\tinput_files 1\n"
              " No_filename\n"
              "end alternative (fresh)\n\n");
    alt.flow_source = FLOW_FROM_ARCHIVE;
    alt.elev_source = ELEV_FROM_ARCHIVE;
    EXPECT_EQ(written(alt),
              "version 7\n"
              "alternative fresh\n"
              "\tuse_flow_from archive\n"
              "\tuse_spill_from user_data\n"
              "\tuse_elev_from archive\n"
              "\tinput_files 1\n"
              " No_filename\n"
              "end alternative (fresh)\n\n");
}

TEST(AltWriter, RunCountsStandFiveToALine)
{
    alternative_object alt = archive_alternative();
    alt.multi = std::make_unique<multi_data>();
    alt.multi->archive_games = 12;
    alt.multi->years = 2;
    for (int i = 1; i <= 12; ++i)
        alt.multi->runs.push_back(i);
    std::string text = written(alt);
    EXPECT_NE(text.find("\tuse_elev_from archive\n"
                        "\tmulti_data 12 2\t\t1 2 3 4 5\n"
                        "\t\t6 7 8 9 10\n"
                        "\t\t11 12\n"
                        "\tinput_files 2\n"),
              std::string::npos)
        << text;
    alt.multi->runs.resize(5);
    alt.multi->archive_games = 5;
    text = written(alt);
    EXPECT_NE(text.find("\tmulti_data 5 2\t\t1 2 3 4 5\n\tinput_files 2\n"), std::string::npos)
        << text;
}

TEST(AltWriter, FailedWriteGivesTheErrorNumber)
{
    FILE *full = std::fopen("/dev/full", "w");
    if (full == nullptr)
        GTEST_SKIP() << "no /dev/full";
    std::setvbuf(full, nullptr, _IONBF, 0);
    alternative_object alt = archive_alternative();
    LogCapture log;
    EXPECT_EQ(write_altern_data(full, &alt), ENOSPC);
    // Nothing said: the caller, which knows the file, says it once.
    for (const LogCapture::Entry &e : log.entries())
        EXPECT_NE(e.level, L_ERROR) << e.text;
    std::fclose(full);
}

// Written, then read back into a fresh record with the defaults.
class AltRoundTrip : public ::testing::TestWithParam<int> {
protected:
    fs::path dir, old_cwd;
    void SetUp() override
    {
        ASSERT_TRUE(enter_scratch_dir("quelp_altw_", dir, old_cwd));
        EXPECT_EQ(remember_current_directory(), 0);
    }
    void TearDown() override
    {
        leave_scratch_dir(dir, old_cwd);
        EXPECT_EQ(remember_current_directory(), 0);
    }
};

alternative_object round_trip_case(int which)
{
    alternative_object alt;
    alt.name = "alt_" + std::to_string(which);
    alt.years = 3;
    alt.input_files = {"one.dat", "two.dat", "two.dat"};
    switch (which) {
    case 0:  // user flows; the sources are kept although no archive is named
        alt.flow_source = 0;
        alt.spill_source = SPILL_FROM_ARCHIVE;
        alt.elev_source = 0;
        alt.games = 25;
        break;
    case 1:  // user flows that keep an archive name
        alt.flow_source = 0;
        alt.games = 4;
        alt.flow_archive = "keep.arc";
        alt.spill_source = SPILL_FROM_ARCHIVE;
        alt.elev_source = 0;
        break;
    case 2:  // as the Monte Carlo tool makes a new one: no games chosen yet
        alt.years = 1;
        alt.input_files = {"No_filename"};
        break;
    case 3:  // flows from an archive not named yet: no games to derive
        alt.flow_source = FLOW_FROM_ARCHIVE;
        alt.elev_source = 0;
        break;
    case 4:  // the most games a year
        alt.games = MAX_ALTERNATIVE_GAMES;
        break;
    default:  // archive with a game mapping
        alt.flow_source = FLOW_FROM_ARCHIVE;
        alt.flow_archive = "../x.arc";
        alt.spill_source = SPILL_FROM_ARCHIVE;
        alt.elev_source = ELEV_FROM_ARCHIVE;
        alt.multi = std::make_unique<multi_data>();
        alt.multi->archive_games = 7;
        alt.multi->years = 3;
        alt.multi->runs = {1, 0, 2, 3, 0, 4, 1};
        alt.multi->total_runs = 11;
        alt.games = 11;
        break;
    }
    return alt;
}

TEST_P(AltRoundTrip, ReadsBackTheSameAlternative)
{
    const alternative_object alt = round_trip_case(GetParam());
    fs::create_directory(alt.name);
    std::string path = alt.name + "/" + alt.name + ".alt";
    FILE *f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(write_altern_data(f, &alt), 0);
    std::fclose(f);

    alternative_object back;
    set_altern_defaults(&back);
    LogCapture log;
    ASSERT_EQ(open_and_parse_alternative(path.c_str(), &back), 0);
    // The only message: flows from an archive that is not named, with its
    // place.
    const int unnamed = alt.flow_source == FLOW_FROM_ARCHIVE && alt.flow_archive.empty() ? 1 : 0;
    EXPECT_EQ(log.count("uses flow from the archive but names no flow archive"), unnamed) << log.text();
    EXPECT_EQ(log.count("ERROR"), 2 * unnamed) << log.text();
    expect_same_alternative_fields(back, alt);
}

INSTANTIATE_TEST_SUITE_P(Monte, AltRoundTrip, ::testing::Range(0, 6));

} // namespace
