// Monte Carlo index writer: the index built from an output file, distinct
// keys and segments, key words, and the cases that give no index.
#include "modes/mc_index_writer.h"

#include "files/mc_index_file.h"
#include "files/mc_output_file.h"
#include "support/fixture_river.h"
#include "support/scratch_cwd.h"
#include "support/golden.h"

#include <gtest/gtest.h>

#include "files/file_size_limit.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string release_block(const char *species, const char *site, int day,
                          std::vector<const char *> segments)
{
    std::string b = std::string("release ") + species + " " + site + " " + std::to_string(day) +
                    "\n\tsmolt 1\tstats 1 2 1 1 1 1 1 1\n\n";
    for (const char *s : segments)
        b += std::string("\triver_segment ") + s + "\n\tgame 0\tstats 1 2 1 1 1 1 1 1\n" +
             "\tend river_segment (" + s + ")\n\n";
    return b + "end release (" + site + ")\n\n";
}

std::string three_releases()
{
    return release_block("Spring_Chinook", "Lower_Mill", 120, {"Lower_Dam", "Mouth_Reach"}) +
           release_block("P", "S", 7, {"Mouth_Reach"}) +
           release_block("Chinook_1", "Fork_Site", 30, {"Fork_Reach"});
}

class McIndexWriter : public ::testing::Test {
protected:
    fs::path dir, old_cwd;
    void SetUp() override
    {
        ASSERT_TRUE(enter_scratch_dir("quelp_indw_", dir, old_cwd));
        fs::create_directory("alt");
    }
    void TearDown() override
    {
        leave_scratch_dir(dir, old_cwd);
    }
    static void output(const std::string &body)
    {
        std::ofstream("alt/alt.out", std::ios::binary)
            << "# header\nalternative alt\nyears 2\ngames 1\n\n" << body;
    }
};

TEST_F(McIndexWriter, IndexOfAnOutputFileIsExact)
{
    output("year 0\n" + three_releases() + "year 1\n" + three_releases());
    LogCapture log;
    ASSERT_EQ(make_monte_index_from_output("alt"), 0);
    // Releases in the reverse of the file's order, each once; segments in
    // the order first met, each once.
    EXPECT_EQ(read_text_file("alt/alt.ind"),
              "# Monte Carlo Index file generated automatically by QUELP\n"
              "# DO NOT EDIT; this file will be overwritten without warning\n"
              " alternative alt\n"
              " years 2\n"
              " number_of_releases 3\n"
              "  release Fork_Site+Chinook_1+~30~\n"
              "  release S+P+~7~\n"
              "  release Lower_Mill+Spring_Chinook+~120~\n"
              " number_of_segments 3\n"
              "  segment Fork_Reach\n"
              "  segment Mouth_Reach\n"
              "  segment Lower_Dam\n"
              "end\n");
    monte_index *ix = parse_monte_index("alt/alt.ind");
    ASSERT_NE(ix, nullptr);
    EXPECT_EQ(ix->releases, (std::vector<std::string>{"Fork Site(Chinook 1)[30]", "S(P)[7]",
                                                      "Lower Mill(Spring Chinook)[120]"}));
    EXPECT_EQ(ix->segments,
              (std::vector<std::string>{"Fork Reach", "Mouth Reach", "Lower Dam"}));
    monte_index_free(ix);
}

TEST_F(McIndexWriter, NoIndexWithoutReleases)
{
    output("year 0\nyear 1\n");
    LogCapture log;
    EXPECT_EQ(make_monte_index_from_output("alt"), -1);
    EXPECT_FALSE(fs::exists("alt/alt.ind"));
    EXPECT_EQ(log.count("No releases in monte carlo!  No data for index file!"), 1);
    EXPECT_EQ(make_monte_index_from_output("other"), -1);
}

TEST_F(McIndexWriter, WriteFailureGivesFailureAndKeepsTheEarlierIndex)
{
    output("year 0\n" + three_releases());
    std::ofstream("alt/alt.ind") << "earlier\n";
    LogCapture log;
    {
        FileSizeLimit limit(60);
        EXPECT_EQ(make_monte_index_from_output("alt"), -1);
    }
    // Said once, naming the file, with the system's reason.
    EXPECT_EQ(log.count("index_output"), 0) << log.text();
    EXPECT_EQ(log.count("unable to write {alt/alt.ind}: File too large\n"), 1) << log.text();
    EXPECT_EQ(read_text_file("alt/alt.ind"), "earlier\n");
}

// An index that cannot be opened is said with its name escaped.
TEST_F(McIndexWriter, AnIndexThatCannotBeOpenedIsNamedEscaped)
{
    const std::string alt = "i\x1b[31m";
    fs::create_directory(alt);
    std::ofstream(alt + "/" + alt + ".out", std::ios::binary)
        << "# header\nalternative alt\nyears 1\ngames 1\n\nyear 0\n" << three_releases();
    fs::create_directory(alt + "/" + alt + ".ind");
    LogCapture log;
    EXPECT_EQ(make_monte_index_from_output(alt.c_str()), -1);
    EXPECT_EQ(log.count("ERROR: can't open file {i\\x1b[31m/i\\x1b[31m.ind} for writing\n"), 1) << log.text();
    EXPECT_EQ(log.text().find('\x1b'), std::string::npos) << log.text();
}

TEST_F(McIndexWriter, IndexReadsBackWithTheKeysOfTheOutput)
{
    // Names with blanks, parentheses and brackets survive the round trip.
    output("year 0\n" + three_releases());
    ASSERT_EQ(make_monte_index_from_output("alt"), 0);
    at_struct *at = parse_at_input("alt/alt.out");
    ASSERT_NE(at, nullptr);
    std::vector<std::string> releases, segments;
    int nreleases = 0, nsegments = 0;
    ASSERT_EQ(create_release_and_segment_lists(at, &nreleases, &nsegments, &releases, &segments), 1);
    at_struct_free(at);
    monte_index *ix = parse_monte_index("alt/alt.ind");
    ASSERT_NE(ix, nullptr);
    EXPECT_EQ(ix->releases, releases);
    EXPECT_EQ(ix->segments, segments);
    monte_index_free(ix);
}

TEST(McIndexWords, KeysAndStringLists)
{
    std::string key = "Lower Mill(Spring Chinook)[120]";
    EXPECT_STREQ(word_to_release(key.data()), "Lower Mill+Spring Chinook+~120~");
    std::vector<std::string> list;
    int count = 0;
    EXPECT_EQ(list_include_string(&list, "a", &count), 1);
    EXPECT_EQ(list_include_string(&list, "b", &count), 1);
    EXPECT_EQ(list_include_string(&list, "a", &count), -1);
    EXPECT_EQ(list_include_string(&list, "A", nullptr), 1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(list, (std::vector<std::string>{"a", "b", "A"}));
    EXPECT_STREQ(monte_index_filename("x y"), "x y/x y.ind");
}

} // namespace
