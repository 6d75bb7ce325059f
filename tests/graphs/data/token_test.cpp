// Graph data token base: automatic y scaling by mode, value access, titles,
// the base group y-scale, and the graph data file written byte for byte.
#include "graphs/data/token.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/file_size_limit.h"
#include "support/golden.h"
#include "support/scratch_cwd.h"

#include <cerrno>
#include <fstream>
#include <sys/stat.h>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

// A token with given series filled in place, as the leaf constructors do.
class TestToken : public ZatGraphDataToken {
public:
    TestToken(int mode, int series, int points)
        : ZatGraphDataToken("Flow for", "Lower Dam", 4001, 50, mode, 1)
    {
        nSeries = series;
        nPoints = points;
        reserveZeros();
    }
    using ZatGraphDataToken::store;
};

struct ScaleCase {
    const char *name;
    int mode;
    std::vector<double> values;
    int fallback;
    double yMin, yMax;
};

TEST(GraphDataToken, SetYBoundsByModeTable)
{
    const ScaleCase cases[] = {
        {"mode0 all zero, fallback", 0, {0, 0, 0}, 1, 0, 10},
        {"mode0 all zero, no fallback", 0, {0, 0, 0}, 0, 0, 0},
        {"mode0 all at or above 0 keeps 0 as min", 0, {0, 3, 7.5, 2}, 1, 0, 7.5},
        // Values below 0 lie inside the range: it starts at a round value
        // below the least of them, so none is drawn on the axis.
        {"mode0 some negative starts below the least", 0, {-5, 3, 7.5, 2}, 1, -6, 7.5},
        {"mode0 all negative runs from below the least to 0", 0, {-5, -1}, 1, -6, 0},
        {"mode0 a fraction below 0", 0, {-0.3, 2}, 1, -0.4, 2},
        {"mode0 a decade below 0", 0, {-10, 4}, 1, -20, 4},
        {"mode0 -37 gives -40", 0, {-37, 50}, 1, -40, 50},
        {"mode0 tiny negative", 0, {-1e-7, 1}, 1, -2e-7, 1},
        {"mode0 negative non-finite ignored", 0, {-kInf, -2, kNaN}, 1, -3, 0},
        {"mode0 huge", 0, {1e300, 5}, 1, 0, 1e300},
        {"mode0 non-finite ignored", 0, {kNaN, 4, kInf, -kInf}, 1, 0, 4},
        {"mode0 only non-finite falls back", 0, {kNaN, kInf}, 1, 0, 10},
        {"mode1 negative", 1, {-3, -12.5}, 1, -12.5, 0},
        {"mode1 all zero, fallback", 1, {0, 0}, 1, -10, 0},
        // The mirror: values above 0 end the range at a round value above them.
        {"mode1 some positive ends above the greatest", 1, {-3, -12.5, 4}, 1, -12.5, 5},
        {"mode1 positive only runs from 0", 1, {3, 8}, 1, 0, 9},
        {"mode1 huge negative", 1, {-1e300}, 1, -1e300, 0},
        {"mode1 non-finite ignored", 1, {-kInf, -2, kNaN}, 1, -2, 0},
        {"mode2 symmetric on largest magnitude", 2, {3, -8, 5}, 1, -8, 8},
        {"mode2 positive largest", 2, {9, -8}, 1, -9, 9},
        {"mode2 all zero, fallback", 2, {0}, 1, -10, 10},
        {"mode2 all zero, no fallback", 2, {0}, 0, 0, 0},
        {"mode2 huge", 2, {-1e308, 1}, 1, -1e308, 1e308},
        {"mode2 non-finite ignored", 2, {kNaN, -kInf, 2}, 1, -2, 2},
        {"unknown mode leaves empty range", 7, {5}, 1, 0, 0},
    };
    for (const ScaleCase &c : cases) {
        SCOPED_TRACE(c.name);
        TestToken t(c.mode, 1, static_cast<int>(c.values.size()));
        t.values = c.values; // raw values as a window might hold them
        t.yMin = 123;
        t.yMax = 456;
        t.setYBounds(c.fallback);
        EXPECT_EQ(t.yMin, c.yMin);
        EXPECT_EQ(t.yMax, c.yMax);
    }
}

TEST(GraphDataToken, RoundBeyondIsTheNextRoundValueAbove)
{
    const struct {
        double m, beyond;
    } cases[] = {
        {5, 6},       {1, 2},       {0.5, 0.6}, {0.3, 0.4},  {10, 20},  {37, 40},           {9.5, 10},
        {99.9, 100},  {1e-7, 2e-7}, {1e30, 2e30}, {0, 0},    {-3, -3},  {1.7e308, 1.7e308}, {kInf, kInf},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.m);
        EXPECT_DOUBLE_EQ(graphRoundBeyond(c.m), c.beyond);
    }
    EXPECT_TRUE(std::isnan(graphRoundBeyond(kNaN)));
}

TEST(GraphDataToken, AutoScaleOffKeepsTheRange)
{
    TestToken t(0, 1, 2);
    t.autoScale = 0;
    t.yMin = -1;
    t.yMax = 3;
    t.store(0, 100);
    t.setYBounds(1);
    t.insert(500, 1);
    EXPECT_EQ(t.yMin, -1);
    EXPECT_EQ(t.yMax, 3);
}

TEST(GraphDataToken, InsertWidensByModeAndStoresNoNonFinite)
{
    struct Case {
        int mode;
        std::vector<double> in;
        double yMin, yMax;
    } cases[] = {
        {0, {2, 7, 5}, 0, 7},
        // Widened past 0 as setYBounds would: -4 gives -5, -5 on that end -6.
        {0, {2, 7, -4, 5}, -5, 7},
        {0, {-4, -5, -4.5}, -6, 0},
        {1, {-2, -9}, -9, 0},
        {1, {-2, 3, -9}, -9, 4},
        {2, {2, -6, 4}, -6, 6},
        {0, {kNaN, kInf, 1}, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        ZatGraphDataToken t("p", "k", 0, 0, c.mode, 1);
        for (double v : c.in)
            t.insert(v, 1);
        EXPECT_EQ(t.yMin, c.yMin);
        EXPECT_EQ(t.yMax, c.yMax);
        ASSERT_EQ(t.values.size(), c.in.size());
        for (double v : t.values)
            EXPECT_TRUE(std::isfinite(v));
    }
    // Without widen the range stays where it was.
    ZatGraphDataToken t("p", "k", 0, 0, 0, 1);
    t.insert(50, 0);
    EXPECT_EQ(t.yMax, 0);
    EXPECT_EQ(t.at(0), 50);
}

TEST(GraphDataToken, AtTitleAndBaseGroup)
{
    TestToken t(0, 2, 3);
    ASSERT_EQ(t.values.size(), 6u);
    t.store(4, 2.5);
    t.store(6, 99); // beyond the values: ignored
    t.store(1, kNaN);
    EXPECT_EQ(t.at(4), 2.5);
    EXPECT_EQ(t.at(1), 0.0);
    EXPECT_EQ(t.at(6), 0.0);
    EXPECT_EQ(t.at(~0u), 0.0);
    EXPECT_EQ(t.getGraphTitle(), "Flow for Lower Dam");
    EXPECT_EQ(t.Fill("Upper Dam", nullptr), 0);
    EXPECT_EQ(t.getGraphTitle(), "Flow for Upper Dam");
    EXPECT_EQ(t.Fill(nullptr, nullptr), 0);
    EXPECT_EQ(t.key, "Upper Dam");
    // A graph of no site: the prefix alone, no blank ending the title line.
    ZatGraphDataToken none("Release Schedule", "", 0, 0, 0, 0);
    EXPECT_EQ(none.getGraphTitle(), "Release Schedule");

    EXPECT_EQ(t.evScaleChanged(), nullptr);
    t.setGroupYMax(55);
    EXPECT_EQ(t.getGroupYMin(), 0.0);
    EXPECT_EQ(t.getGroupYMax(), 10.0);
    EXPECT_EQ(t.isDirty(), 0);
    t.setDirty();
    EXPECT_EQ(t.isDirty(), 1);
    t.clearDirty();
    EXPECT_EQ(t.isDirty(), 0);
}

class GraphFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(enter_scratch_dir("quelp1-graphfile-", dir_, old_)); }
    void TearDown() override { leave_scratch_dir(dir_, old_); }
    std::filesystem::path dir_, old_;
};

TEST_F(GraphFile, TwoSeriesFileMatchesGolden)
{
    TestToken t(2, 2, 4);
    t.titlePrefix = "TDG Saturation > 100% Output for";
    t.xAxisText = "";
    t.legends = {"Powerhouse side", "Spill side"};
    const double a[] = {0, 1.005, -2.5, 123456.789};
    const double b[] = {10, -0.004, 99999999.99, 7};
    for (int i = 0; i < 4; ++i) {
        t.store(i, a[i]);
        t.store(4 + i, b[i]);
    }
    ASSERT_EQ(t.saveAs("graph.txt"), 0);
    EXPECT_EQ(compare_with_golden(read_text_file("graph.txt"), "graphs/data/golden/two_series.golden"), "");
}

TEST_F(GraphFile, HeaderLinesWithAxisTextAndNoLegend)
{
    TestToken t(0, 1, 1);
    t.xAxisText = "Julian Day";
    ASSERT_EQ(t.saveAs("a.txt"), 0);
    EXPECT_EQ(read_text_file("a.txt"), "Flow for Lower Dam\nJulian Day\nX-axis    \n"
                                       "     0             0.00   \n");
}

TEST_F(GraphFile, SaveReplacesWholeFileAndFailsCleanly)
{
    {
        FILE *f = std::fopen("g.txt", "w");
        ASSERT_NE(f, nullptr);
        std::fputs(std::string(50000, 'x').c_str(), f);
        std::fclose(f);
    }
    TestToken t(0, 1, 2);
    t.legends = {"Flow Rate (kcfs)"};
    ASSERT_EQ(t.saveAs("g.txt"), 0);
    EXPECT_EQ(read_text_file("g.txt"), "Flow for Lower Dam\n\nX-axis    Flow Rate (kcfs)\n"
                                       "     0             0.00   \n     1             0.00   \n");
    // A directory that does not exist: an error, and nothing left behind.
    EXPECT_NE(t.saveAs("missing/g.txt"), 0);
    EXPECT_NE(t.saveAs(""), 0);
    EXPECT_NE(t.saveAs(nullptr), 0);
    int files = 0;
    for (const auto &e : std::filesystem::directory_iterator(dir_)) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

// A save that cannot be written whole (past the file-size limit, or where
// no file can be made) reports the error number and
// keeps the earlier file as it was.
TEST_F(GraphFile, FailedSaveKeepsTheEarlierFile)
{
    const std::string earlier = "earlier graph\n";
    TestToken t(0, 2, 400); // about 13 kB of lines
    struct Case {
        const char *what;
        bool sizeLimit; // else saved below the file, as if it were a directory
        int err;
    } cases[] = {{"past the file-size limit", true, EFBIG},
                 {"a directory whose name is taken by a file", false, ENOTDIR}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = "g.txt";
        {
            std::ofstream(path) << earlier;
        }
        int err = 0;
        if (c.sizeLimit) {
            FileSizeLimit limit(1000);
            err = t.saveAs(path.c_str());
        } else {
            // "g.txt/x.txt": no temporary file can be made beside it, even as root.
            err = t.saveAs((path + "/x.txt").c_str());
        }
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(read_text_file(path), earlier);
        std::vector<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"g.txt"});
    }
}

// A new graph file gets 0666 less the umask; a replaced one keeps its mode.
TEST_F(GraphFile, NewFileModeFollowsTheUmask)
{
    TestToken t(0, 1, 1);
    const mode_t before = ::umask(077);
    ASSERT_EQ(t.saveAs("private.txt"), 0);
    ::umask(022);
    ASSERT_EQ(t.saveAs("shared.txt"), 0);
    ::umask(before);
    using std::filesystem::perms;
    EXPECT_EQ(std::filesystem::status("private.txt").permissions() & perms::all, perms(0600));
    EXPECT_EQ(std::filesystem::status("shared.txt").permissions() & perms::all, perms(0644));
}

TEST_F(GraphFile, FileSaveUsesTheInstalledHook)
{
    TestToken t(0, 1, 1);
    t.fileSave(nullptr); // no hook: nothing happens
    static ZatGraphDataToken *seen = nullptr;
    ZatGraphDataToken::fileSaveHook_ = [](ZatGraphDataToken *tok, zWindow *) { seen = tok; };
    t.fileSave(nullptr);
    ZatGraphDataToken::fileSaveHook_ = nullptr;
    EXPECT_EQ(seen, &t);
}

} // namespace
