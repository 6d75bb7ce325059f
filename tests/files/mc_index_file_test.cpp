// Monte Carlo index file reader: release keys decoded, counts against the
// entries listed, and files that cannot be read.
#include "files/mc_index_file.h"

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

TEST(McIndexKey, KeyWordsDecode)
{
    struct Case {
        const char *word;  // after "_" became a blank
        const char *key;
    } cases[] = {
        {"Lower Mill+Spring Chinook+~120~", "Lower Mill(Spring Chinook)[120]"},
        {"S+P+~0~", "S(P)[0]"},
        {"plain", "plain"},
    };
    for (const Case &c : cases) {
        std::string text = c.word;
        EXPECT_STREQ(release_to_word(text.data()), c.key);
    }
}

class McIndexFile : public ::testing::Test {
protected:
    fs::path dir;
    std::string path;
    void SetUp() override
    {
        char tmpl[] = "/tmp/quelp_ind_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        path = (dir / "a.ind").string();
    }
    void TearDown() override { fs::remove_all(dir); }
    monte_index *read(const std::string &text)
    {
        std::ofstream(path, std::ios::binary) << text;
        return parse_monte_index(path.c_str());
    }
};

const char *const good =
    "# Monte Carlo Index file generated automatically by QUELP\n"
    "# DO NOT EDIT; this file will be overwritten without warning\n"
    " alternative alt_1\n"
    " years 3\n"
    " number_of_releases 2\n"
    "  release Lower_Mill+Spring_Chinook+~120~\n"
    "  release S+P+~7~\n"
    " number_of_segments 2\n"
    "  segment Lower_Dam\n"
    "  segment Mouth\n"
    "end\n";

TEST_F(McIndexFile, ReadsKeysAndNames)
{
    LogCapture log;
    monte_index *ix = read(good);
    ASSERT_NE(ix, nullptr);
    EXPECT_EQ(ix->name, "alt_1");
    EXPECT_EQ(ix->years, 3);
    EXPECT_EQ(ix->nreleases, 2);
    EXPECT_EQ(ix->releases,
              (std::vector<std::string>{"Lower Mill(Spring Chinook)[120]", "S(P)[7]"}));
    EXPECT_EQ(ix->segments, (std::vector<std::string>{"Lower Dam", "Mouth"}));
    EXPECT_EQ(log.count("Warning"), 0) << log.text();
    monte_index_free(ix);
}

struct CountCase {
    const char *name;
    const char *from;
    const char *to;
    bool readable;
    std::vector<const char *> messages;
};

class McIndexCounts : public McIndexFile, public ::testing::WithParamInterface<CountCase> {};

TEST_P(McIndexCounts, AreCheckedAgainstTheEntries)
{
    const CountCase &c = GetParam();
    std::string text = good;
    size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::strlen(c.from), c.to);
    LogCapture log;
    monte_index *ix = read(text);
    EXPECT_EQ(ix != nullptr, c.readable);
    for (const char *m : c.messages)
        EXPECT_EQ(log.count(m), 1) << m << "\n" << log.text();
    monte_index_free(ix);
}

INSTANTIATE_TEST_SUITE_P(
    Monte, McIndexCounts,
    ::testing::Values(
        CountCase{"more_segments_than_declared", " number_of_segments 2\n",
                  " number_of_segments 1\n", true,
                  {"Read segment number 2, index claims only 1!",
                   "contains only 2 segments, claims 1"}},
        CountCase{"fewer_releases_than_declared", " number_of_releases 2\n",
                  " number_of_releases 3\n", true, {"contains only 2 releases, claims 3"}},
        CountCase{"release_before_its_count", " number_of_releases 2\n", "", false,
                  {"release token read before # of releases token.  Aborting"}},
        CountCase{"segment_before_its_count", " number_of_segments 2\n", "", false,
                  {"segment token read before # of segments token.  Aborting"}},
        CountCase{"no_end", "end\n", "", true, {"No end of file marker in monte index file"}},
        CountCase{"unreadable_years", " years 3", " years x", false,
                  {"Error parsing # of years in index file"}},
        CountCase{"eof_in_segment_line", "  segment Mouth\nend\n", "  segment", false,
                  {"Unexpected EOF reading monte index"}}),
    [](const ::testing::TestParamInfo<CountCase> &info) { return std::string(info.param.name); });

TEST_F(McIndexFile, ThreeDeclaredFourListed)
{
    LogCapture log;
    monte_index *ix = read(" number_of_segments 3\n segment a\n segment b\n segment c\n"
                           " segment d\nend\n");
    ASSERT_NE(ix, nullptr);
    EXPECT_EQ(ix->segments, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(log.count("Read segment number 4, index claims only 3!"), 1);
    EXPECT_EQ(log.count("contains only 4 segments, claims 3"), 1);
    monte_index_free(ix);
}

TEST_F(McIndexFile, CountsBeyondTheFileAreRefused)
{
    LogCapture log;
    EXPECT_EQ(read(" alternative a\n years 1\n number_of_releases 2000000000\nend\n"), nullptr);
    EXPECT_EQ(log.count("claims 2000000000 releases but holds only"), 1) << log.text();
    EXPECT_EQ(read(" alternative a\n years 1\n number_of_segments 99999999999\nend\n"), nullptr);
    EXPECT_EQ(log.count("Error parsing # of segments"), 1) << log.text();
}

TEST_F(McIndexFile, MissingFileGivesNothing)
{
    LogCapture log;
    EXPECT_EQ(parse_monte_index((dir / "none.ind").c_str()), nullptr);
    monte_index_free(nullptr);
}

} // namespace
