// Flow archive: the header, the index of every (year, game) block, one block
// read into the river's flows and elevation changes and into the game
// spills, and refused or clipped inputs.
#include "files/flow_archive.h"

#include "engine/log.h"
#include "engine/period_list.h"
#include "engine/records.h"
#include "support/cookie_stream.h"
#include "support/fixture_river.h"
#include "support/golden.h"
#include "files/tokenizer.h"
#include "files/monte_records.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// While set (0: not), a stream made to read a file reads it 128 bytes at a
// time, and the first read at or past byte `failing_read_at` fails once
// with this error, as a failing disk's read does; the reads after it go on.
int read_fails = 0;
long failing_read_at = 0;
// While set (0: not), such a stream is made too, and its first seek that
// moves it (not a look at where it is) fails once with this error.
int seek_fails = 0;

struct failing_input {
    int fd;
    char buffer[128];
};
// The streams made so, with their descriptors.
std::map<FILE *, int> failing_inputs;

ssize_t read_failing_once(void *cookie, char *data, size_t size)
{
    const int fd = static_cast<failing_input *>(cookie)->fd;
    if (read_fails != 0 && ::lseek(fd, 0, SEEK_CUR) >= failing_read_at) {
        errno = read_fails;
        read_fails = 0;
        return -1;
    }
    return ::read(fd, data, size);
}

int seek_failing_once(void *cookie, off64_t *at, int whence)
{
    if (seek_fails != 0 && !(whence == SEEK_CUR && *at == 0)) {
        errno = seek_fails;
        seek_fails = 0;
        return -1;
    }
    return seek_cookie_file<failing_input>(cookie, at, whence);
}

int close_failing_input(void *cookie)
{
    std::unique_ptr<failing_input> input(static_cast<failing_input *>(cookie));
    for (auto it = failing_inputs.begin(); it != failing_inputs.end(); ++it)
        if (it->second == input->fd) {
            failing_inputs.erase(it);
            break;
        }
    return ::close(input->fd);
}

} // namespace

// The descriptor of such a stream is the file's, as it is for a stream
// fdopen made.
extern "C" int fileno(FILE *stream) noexcept
{
    using real_t = int (*)(FILE *);
    static const real_t real = reinterpret_cast<real_t>(dlsym(RTLD_NEXT, "fileno"));
    const auto it = failing_inputs.find(stream);
    return it != failing_inputs.end() ? it->second : real(stream);
}

namespace {
// While set (empty: not), the look (fstat) at the file of this name that
// comes after `fstats_before_failing` others fails once with EIO.
std::string fstat_fails_on;
int fstats_before_failing = 0;
} // namespace

extern "C" int fstat(int fd, struct stat *st) noexcept
{
    using real_t = int (*)(int, struct stat *);
    static const real_t real = reinterpret_cast<real_t>(dlsym(RTLD_NEXT, "fstat"));
    if (!fstat_fails_on.empty()) {
        char link[64], name[PATH_MAX];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t n = ::readlink(link, name, sizeof name);
        if (n > 0 && fstat_fails_on == std::string(name, static_cast<size_t>(n)) && fstats_before_failing-- == 0) {
            fstat_fails_on.clear();
            errno = EIO;
            return -1;
        }
    }
    return real(fd, st);
}

// Stands in for the C library's fdopen in this test program (the readers
// make their streams with it).
extern "C" FILE *fdopen(int fd, const char *mode)
{
    using real_t = FILE *(*)(int, const char *);
    static const real_t real = reinterpret_cast<real_t>(dlsym(RTLD_NEXT, "fdopen"));
    if (read_fails == 0 && seek_fails == 0)
        return real(fd, mode);
    auto input = std::make_unique<failing_input>();
    input->fd = fd;
    FILE *stream =
        cookie_stream(std::move(input), mode, read_failing_once, nullptr, close_failing_input, seek_failing_once);
    if (stream != nullptr)
        failing_inputs[stream] = fd;
    return stream;
}

namespace {

const std::string small_arc = std::string(QUELP_SOURCE_DIR) + "/tests/files/data/monte/small.arc";

class FlowArchive : public ::testing::Test {
protected:
    fs::path dir;
    river_segment *lower = nullptr, *upper = nullptr, *fork = nullptr, *headwater = nullptr;

    void SetUp() override
    {
        FixtureRiver::build();
        lower = FixtureRiver::seg("Lower Dam");
        upper = FixtureRiver::seg("Upper Dam");
        fork = FixtureRiver::seg("Fork Reach");
        headwater = FixtureRiver::seg("Main Headwater");
        lower->abbrev = "LWD";
        upper->abbrev = "UPD";
        fork->abbrev = "FRK";
        char tmpl[] = "/tmp/quelp_arc_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        fs::remove_all(dir);
        FixtureRiver::destroy();
    }
    std::string write(const std::string &name, const std::string &text)
    {
        std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

TEST_F(FlowArchive, HeaderNamesSegmentsPeriodsAndCounts)
{
    LogCapture log;
    archive_header *h = parse_arc_header(small_arc.c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->games, 2);  // "GAMES" is read as "games"
    EXPECT_EQ(h->years, 2);
    EXPECT_EQ(h->major, 1);
    EXPECT_EQ(h->minor, 0);
    EXPECT_TRUE(archive_is_newer(h));
    ASSERT_EQ(h->dams.size(), 2u);
    EXPECT_EQ(h->dams[0], lower);
    EXPECT_EQ(h->dams[1], upper);
    ASSERT_EQ(h->reaches.size(), 1u);
    EXPECT_EQ(h->reaches[0], fork);
    ASSERT_EQ(h->nperiods, 2);
    ASSERT_NE(h->periods, nullptr);
    EXPECT_EQ(h->periods->start, 0);
    EXPECT_EQ(h->periods->end, 99);
    ASSERT_NE(h->periods->next, nullptr);
    EXPECT_EQ(h->periods->next->start, 100);
    EXPECT_EQ(h->periods->next->end, 365);  // 400 is past the season
    free_archive_header(h);
}

// Every fault of an archive's head names its file with the name's control
// bytes escaped: the name comes from an alternative's file.
TEST_F(FlowArchive, HeadFaultsNameTheFileEscaped)
{
    const struct {
        const char *what;
        const char *text;
    } heads[] = {
        {"not an archive", "V1.0 something else\n"},
        {"no count of dams", "V1.0 QUELP Flow Archive\ndams x\n"},
        {"a negative count of dams", "V1.0 QUELP Flow Archive\ndams -1\n"},
        {"no count of games", "V1.0 QUELP Flow Archive\ngames x\n"},
        {"no count of periods", "V1.0 QUELP Flow Archive\nperiods x\n"},
        {"periods claimed but not listed", "V1.0 QUELP Flow Archive\nperiods 3 0:99\n"},
        {"no games", "V1.0 QUELP Flow Archive\ndams 1 LWD\nreaches 0\ngames 0\nyears 1\nperiods 1 0:365\n"},
    };
    for (const auto &h : heads) {
        SCOPED_TRACE(h.what);
        const std::string path = write("a\x1b[31m.arc", h.text);
        LogCapture log;
        archive_header *header = parse_arc_header(path.c_str());
        free_archive_header(header);
        EXPECT_EQ(log.text().find('\x1b'), std::string::npos) << log.text();
        EXPECT_NE(log.text().find("a\\x1b[31m.arc}"), std::string::npos) << log.text();
    }
}

TEST_F(FlowArchive, IndexPointsAtTheFirstLineOfEveryBlock)
{
    archive_map *map = map_flow_file(small_arc.c_str());
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->years, 2);
    ASSERT_EQ(map->games, 2);
    const std::string text = read_text_file(small_arc);
    auto offsets = strip_offset_from_map(map);
    ASSERT_EQ(offsets.size(), 2u);
    for (int y = 0; y < 2; ++y) {
        ASSERT_EQ(offsets[y].size(), 2u);
        for (int g = 0; g < 2; ++g) {
            std::string label = "Y" + std::to_string(y) + "G" + std::to_string(g) + " ";
            long at = offsets[y][g];
            ASSERT_GT(at, 0);
            EXPECT_EQ(text.substr(static_cast<size_t>(at), label.size()), label);
            EXPECT_EQ(text[static_cast<size_t>(at) - 1], '\n');
            // The block's first line is the first line with its label.
            EXPECT_EQ(text.find(label), static_cast<size_t>(at));
        }
    }
}

TEST_F(FlowArchive, OneBlockFillsFlowsElevationsAndGameSpills)
{
    LogCapture log;
    archive_header *h = parse_arc_header(small_arc.c_str());
    ASSERT_NE(h, nullptr);
    archive_map *map = map_flow_file(small_arc.c_str());
    ASSERT_NE(map, nullptr);
    auto offsets = strip_offset_from_map(map);
    game_spills_table *spills = alloc_game_spills(3, 2);
    ASSERT_NE(spills, nullptr);
    headwater->headw->elevation_change[50] = 99.0f;
    fork->reach->elevation_change[50] = 99.0f;

    FILE *file = buf_open(small_arc.c_str(), "r");
    ASSERT_NE(file, nullptr);
    // Read another block first so that the reader must seek back.
    ASSERT_EQ(read_flow_and_spill_from_archive(1, 1, h, spills, file, offsets[1], 1), 0);
    ASSERT_EQ(read_flow_and_spill_from_archive(1, 0, h, spills, file, offsets[0], 1), 0);
    buf_close(file);

    // Year 0, game 1: flow (kcfs) = 100 g + 10 p + row + 1.
    struct Expect {
        int day;
        float lower, upper, fork;
    } days[] = {{0, 101, 102, 103}, {99, 101, 102, 103}, {100, 111, 112, 113}, {365, 111, 112, 113}};
    for (const Expect &e : days) {
        SCOPED_TRACE(e.day);
        EXPECT_FLOAT_EQ(lower->dam->flow[e.day], e.lower);
        EXPECT_FLOAT_EQ(upper->dam->flow[e.day], e.upper);
        EXPECT_FLOAT_EQ(fork->reach->flow[e.day], e.fork);
    }
    // Upper Dam's elevation 196 against its forebay 200: -4 on the headwater
    // above it; Lower Dam's 0 means no change for the reach above it.
    EXPECT_FLOAT_EQ(headwater->headw->elevation_change[50], -4.0f);
    EXPECT_FLOAT_EQ(fork->reach->elevation_change[50], 0.0f);

    struct Cell {
        int row, period;
        float planned, over, total;
    } cells[] = {{0, 0, 0.1f, 0.01f, 101}, {1, 0, 0.2f, 0.01f, 102}, {2, 0, 0.3f, 0.01f, 103},
                 {0, 1, 0.1f, 0.02f, 111}, {1, 1, 0.2f, 0.02f, 112}, {2, 1, 0.3f, 0.02f, 113}};
    for (const Cell &c : cells) {
        SCOPED_TRACE(c.row * 10 + c.period);
        const game_spill &s = spills->row(c.row)[c.period];
        EXPECT_FLOAT_EQ(s.planned, c.planned);
        EXPECT_FLOAT_EQ(s.over, c.over);
        EXPECT_FLOAT_EQ(s.total, c.total);
    }
    EXPECT_EQ(log.count("ERROR"), 0) << log.text();
    free_game_spills(spills);
    free_archive_header(h);
}

TEST_F(FlowArchive, WithoutTheElevationFlagElevationsStay)
{
    archive_header *h = parse_arc_header(small_arc.c_str());
    ASSERT_NE(h, nullptr);
    auto offsets = strip_offset_from_map(map_flow_file(small_arc.c_str()));
    ASSERT_EQ(offsets.size(), 2u);
    headwater->headw->elevation_change[10] = 7.0f;
    FILE *file = buf_open(small_arc.c_str(), "r");
    ASSERT_EQ(read_flow_and_spill_from_archive(0, 0, h, nullptr, file, offsets[0], 0), 0);
    buf_close(file);
    EXPECT_FLOAT_EQ(headwater->headw->elevation_change[10], 7.0f);
    EXPECT_FLOAT_EQ(lower->dam->flow[10], 1.0f);
    free_archive_header(h);
}

TEST_F(FlowArchive, OldArchivesHaveNoElevationAndWarnOncePerRun)
{
    const std::string path = write("old.arc",
                                   "V0.8 QUELP Flow Archive\n"
                                   "dams 1 LWD\ngames 2\nyears 1\nperiods 1 0:365\ndata\n"
                                   "a b c LWD 0.5 0 2500000\n"
                                   "a b c LWD 0.5 0 1000\n");
    LogCapture log;
    archive_header *h = parse_arc_header(path.c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(archive_is_newer(h));
    EXPECT_TRUE(h->reaches.empty());
    auto offsets = strip_offset_from_map(map_flow_file(path.c_str()));
    ASSERT_EQ(offsets.size(), 1u);
    game_spills_table *spills = alloc_game_spills(1, 1);
    FILE *file = buf_open(path.c_str(), "r");
    ASSERT_EQ(read_flow_and_spill_from_archive(0, 0, h, spills, file, offsets[0], 1), 0);
    EXPECT_FLOAT_EQ(lower->dam->flow[200], 2500.0f);
    EXPECT_FLOAT_EQ(spills->row(0)[0].total, 2500.0f);
    EXPECT_FLOAT_EQ(spills->row(0)[0].planned, 0.5f);
    ASSERT_EQ(read_flow_and_spill_from_archive(1, 0, h, spills, file, offsets[0], 1), 0);
    EXPECT_FLOAT_EQ(lower->dam->flow[200], 1.0f);
    EXPECT_EQ(log.count("Reading old version (0.8) archive file!"), 1);
    ASSERT_EQ(read_flow_and_spill_from_archive(0, 0, h, spills, file, offsets[0], 1), 0);
    EXPECT_EQ(log.count("Reading old version (0.8) archive file!"), 2);
    buf_close(file);
    free_game_spills(spills);
    free_archive_header(h);
}

TEST_F(FlowArchive, UnknownOrWrongKindAbbreviationKeepsItsPlace)
{
    // XYZ names nothing; FRK is a reach listed among the dams.
    const std::string path = write("unknown.arc",
                                   "V1.0 QUELP Flow Archive\n"
                                   "dams 3 XYZ FRK LWD\ngames 1\nyears 1\nperiods 1 0:365\ndata\n"
                                   "a b c XYZ 0 0.7 0 9000\n"
                                   "a b c FRK 0 0.8 0 8000\n"
                                   "a b c LWD 0 0.9 0 7000\n");
    LogCapture log;
    archive_header *h = parse_arc_header(path.c_str());
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->dams.size(), 3u);
    EXPECT_EQ(h->dams[0], nullptr);
    EXPECT_EQ(h->dams[1], nullptr);
    EXPECT_EQ(h->dams[2], lower);
    EXPECT_EQ(log.count("Dam abbreviation not found.  The Dam {XYZ} can't be used."), 1);
    EXPECT_EQ(log.count("The Dam {FRK} can't be used."), 1);
    auto offsets = strip_offset_from_map(map_flow_file(path.c_str()));
    ASSERT_EQ(offsets.size(), 1u);
    fork->reach->flow[3] = 42.0f;
    game_spills_table *spills = alloc_game_spills(3, 1);
    FILE *file = buf_open(path.c_str(), "r");
    ASSERT_EQ(read_flow_and_spill_from_archive(0, 0, h, spills, file, offsets[0], 1), 0);
    buf_close(file);
    EXPECT_FLOAT_EQ(spills->row(0)[0].planned, 0.7f);
    EXPECT_FLOAT_EQ(spills->row(1)[0].planned, 0.8f);
    EXPECT_FLOAT_EQ(fork->reach->flow[3], 42.0f);
    EXPECT_FLOAT_EQ(lower->dam->flow[3], 7.0f);
    free_game_spills(spills);
    free_archive_header(h);
}

TEST_F(FlowArchive, ElevationAboveTheForebayGivesNoChange)
{
    const std::string path = write("high.arc",
                                   "V0.9 QUELP Flow Archive\n"
                                   "dams 1 UPD\ngames 1\nyears 1\nperiods 1 10:20\ndata\n"
                                   "a b c UPD 230 0 0 1000\n");
    LogCapture log;
    archive_header *h = parse_arc_header(path.c_str());
    ASSERT_NE(h, nullptr);
    auto offsets = strip_offset_from_map(map_flow_file(path.c_str()));
    ASSERT_EQ(offsets.size(), 1u);
    headwater->headw->elevation_change[15] = 5.0f;
    upper->dam->flow[5] = 9.0f;
    FILE *file = buf_open(path.c_str(), "r");
    read_flow_and_spill_from_archive(0, 0, h, nullptr, file, offsets[0], 1);
    buf_close(file);
    EXPECT_FLOAT_EQ(headwater->headw->elevation_change[15], 0.0f);
    EXPECT_EQ(log.count("is higher than the max forebay"), 1);
    // Said with the archive's line.
    EXPECT_NE(log.text().find("(200): the full pool is taken, a drawdown of 0.\nWarning: \tLine: 7, File: {" + path + "}"), std::string::npos)
        << log.text();
    // Days no period covers keep a flow of 0.
    EXPECT_FLOAT_EQ(upper->dam->flow[5], 0.0f);
    EXPECT_FLOAT_EQ(upper->dam->flow[15], 1.0f);
    free_archive_header(h);
}

TEST_F(FlowArchive, BlockOutsideTheArchiveIsNotRead)
{
    archive_header *h = parse_arc_header(small_arc.c_str());
    ASSERT_NE(h, nullptr);
    auto offsets = strip_offset_from_map(map_flow_file(small_arc.c_str()));
    lower->dam->flow[0] = 3.0f;
    LogCapture log;
    FILE *file = buf_open(small_arc.c_str(), "r");
    EXPECT_EQ(read_flow_and_spill_from_archive(2, 0, h, nullptr, file, offsets[0], 0), -1);
    EXPECT_EQ(read_flow_and_spill_from_archive(0, 2, h, nullptr, file, offsets[0], 0), -1);
    buf_close(file);
    EXPECT_EQ(log.count("doesn't have data for the game or year"), 2);
    EXPECT_FLOAT_EQ(lower->dam->flow[0], 3.0f);
    free_archive_header(h);
}

// A data line that cannot be read fails its block with a message naming
// the archive's own line, whichever blocks were read before; the next block
// still reads.
TEST_F(FlowArchive, BadDataLineFailsItsBlockAndNamesItsLine)
{
    struct Case {
        int line;            // line of small.arc replaced
        const char *text;
        int game, year;      // its block
        const char *range;   // the value out of its range or no number, if that is the fault
    } cases[] = {
        // A word that is no number is said with the word.
        {13, "Y0G0 label0 x UPD nan inf 1e999 -0", 0, 0,
         "forebay elevation {nan} is not a number as an archive writes one (digits, a point and a sign, no "
         "exponent): not taken"},
        {27, "Y1G1 label1 x LWD 0 0.1 1e999 1101000", 1, 1, "over-generation spill {1e999} is not a number"},
        {13, "Y0G0 label0 x UPD 196 0.2 0.02 1e7", 0, 0, "total flow {1e7} is not a number"},
        {32, "Y1G1 label1 x FRK 17 0.3", 1, 1, nullptr},
        {13, "Y0G0 label0 x UPD 196 0.2 0.02 20000000", 0, 0, "total flow value 20000000 outside 0 to 10000000"},
        {27, "Y1G1 label1 x LWD 0 -0.1 0.01 1101000", 1, 1, "planned spill value -0.1 outside 0 to"},
        {30, "Y1G1 label1 x LWD 0 0.1 -0.02 1111000", 1, 1, "over-generation spill value -0.02 outside 0 to"},
        {13, "Y0G0 label0 x UPD 50000 0.2 0.02 12000", 0, 0,
         "forebay elevation value 50000 outside -1000 to 30000"},
        // Held as written: these round to their bound as floats.
        {13, "Y0G0 label0 x UPD 196 0.2 0.02 10000000.5", 0, 0,
         "total flow value 10000000.5 outside 0 to 10000000"},
        {27, "Y1G1 label1 x LWD 30000.0001 0.1 0.01 1101000", 1, 1,
         "forebay elevation value 30000.0001 outside -1000 to 30000"},
        // A token too few or too many: said at the line that holds it, not
        // at the next line, whose tokens it shifts; at the end of a block
        // too, where no later line of the block would show it.
        {27, "Y1G1 label1 x LWD 0 0.1 0.01", 1, 1, nullptr},
        {27, "Y1G1 label1 x LWD 0 0.1 0.01 1101000 7", 1, 1, nullptr},
        {27, "Y1G1 label1 LWD 0 0.1 0.01 1101000", 1, 1, nullptr},
        {14, "Y0G0 label0 x FRK 17 0.3 0.02 13000 0", 0, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        std::istringstream in(read_text_file(small_arc));
        std::string text, line;
        for (int n = 1; std::getline(in, line); ++n)
            text += (n == c.line ? std::string(c.text) : line) + "\n";
        const std::string path = write("bad.arc", text);
        archive_header *h = parse_arc_header(path.c_str());
        ASSERT_NE(h, nullptr);
        auto offsets = strip_offset_from_map(map_flow_file(path.c_str()));
        ASSERT_EQ(offsets.size(), 2u);
        LogCapture log;
        FILE *file = buf_open(path.c_str(), "r");
        ASSERT_EQ(read_flow_and_spill_from_archive(1, 0, h, nullptr, file, offsets[0], 1), 0);
        EXPECT_EQ(read_flow_and_spill_from_archive(c.game, c.year, h, nullptr, file,
                                                   offsets[static_cast<size_t>(c.year)], 1),
                  -1);
        // The block's failure, after the value's own refusal if it is one.
        const int messages = c.range ? 2 : 1;
        if (c.range) {
            EXPECT_EQ(log.count(c.range), 1) << log.text();
        }
        EXPECT_EQ(log.count("\tLine: " + std::to_string(c.line) + ", File: {" + path + "}"), messages)
            << log.text();
        EXPECT_EQ(log.count("ERROR"), 2 * messages) << log.text();
        EXPECT_EQ(read_flow_and_spill_from_archive(0, 1, h, nullptr, file, offsets[1], 1), 0);
        EXPECT_FLOAT_EQ(lower->dam->flow[0], 1001.0f);
        buf_close(file);
        free_archive_header(h);
    }
}

// A data line of another dam or reach than the header lists at its place:
// the check before the games names every such line of the first faulty
// block the alternative's games use, and reading that block fails at the
// first (it would give the listed dam the other one's water).
TEST_F(FlowArchive, LineOfAnotherSegmentFailsItsBlockAndTheCheck)
{
    // A message and the line that follows it, in the log's text.
    auto times_said = [](const std::string &text, const std::string &said) {
        int n = 0;
        for (size_t at = text.find(said); at != std::string::npos; at = text.find(said, at + 1))
            ++n;
        return n;
    };
    struct Case {
        const char *what;
        int first, second;                // lines of small.arc swapped (second 0: first replaced)
        const char *replacement;
        int years;                        // of the alternative
        std::vector<int32_t> runs;        // its game table; empty: none
        std::vector<std::string> said;    // messages of the check, each followed by its line
        int block_game, block_year;       // a block holding the fault (-1: none used)
    } cases[] = {
        {"two dams swapped", 9, 10, nullptr, 1, {},
         {"dam UPD found when LWD expected.\nERROR: \tLine: 9,", "dam LWD found when UPD expected.\nERROR: \tLine: 10,"},
         0, 0},
        {"a dam in a reach's place", 32, 0, "Y1G1 label1 x LWD 17 0.3 0.02 1113000", 2, {},
         {"reach LWD found when FRK expected.\nERROR: \tLine: 32,"}, 1, 1},
        {"in a year the alternative does not run", 21, 22, nullptr, 1, {}, {}, -1, -1},
        {"in a game its table skips", 15, 16, nullptr, 2, {2, 0}, {}, -1, -1},
        {"in a game its table takes", 15, 16, nullptr, 2, {0, 2},
         {"dam UPD found when LWD expected.\nERROR: \tLine: 15,", "dam LWD found when UPD expected.\nERROR: \tLine: 16,"},
         1, 0},
        {"a token too many at a block's end", 14, 0, "Y0G0 label0 x FRK 17 0.3 0.02 13000 0", 1, {},
         {"Too many tokens on the data line for period 1, game 0, year 0.\nERROR: \tLine: 14,"}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream in(read_text_file(small_arc));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        if (c.second == 0)
            lines[static_cast<size_t>(c.first - 1)] = c.replacement;
        else
            std::swap(lines[static_cast<size_t>(c.first - 1)], lines[static_cast<size_t>(c.second - 1)]);
        std::string text;
        for (const std::string &line : lines)
            text += line + "\n";
        const std::string path = write("swapped.arc", text);
        archive_header *h = parse_arc_header(path.c_str());
        ASSERT_NE(h, nullptr);
        auto offsets = strip_offset_from_map(map_flow_file(path.c_str()));
        ASSERT_EQ(offsets.size(), 2u);
        alternative_object alt;
        alt.name = "alt";
        alt.years = c.years;
        alt.games = 2;
        if (!c.runs.empty()) {
            alt.multi = std::make_unique<multi_data>();
            alt.multi->archive_games = static_cast<int32_t>(c.runs.size());
            alt.multi->years = c.years;
            alt.multi->runs = c.runs;
        }
        LogCapture log;
        EXPECT_EQ(check_archive_blocks(&alt, h, offsets), c.said.empty() ? 0 : -1) << log.text();
        for (const std::string &said : c.said)
            EXPECT_EQ(times_said(log.text(), said + " File: {" + path + "}"), 1) << said << "\n" << log.text();
        EXPECT_EQ(log.count("ERROR"), static_cast<int>(2 * c.said.size())) << log.text();
        if (c.block_game >= 0) {
            LogCapture block_log;
            FILE *file = buf_open(path.c_str(), "r");
            EXPECT_EQ(read_flow_and_spill_from_archive(c.block_game, c.block_year, h, nullptr, file,
                                                       offsets[static_cast<size_t>(c.block_year)], 1),
                      -1);
            buf_close(file);
            EXPECT_EQ(times_said(block_log.text(), c.said.front()), 1) << block_log.text();
        }
        free_archive_header(h);
    }
}

// A line among the data that is not the data line due there (blank, a
// comment alone, a lone token, a line missing) shifts every line after it:
// the archive is refused at that line, with the data line due there, not
// at its end as holding more games or years. Where the lines still come
// out at the header's count, the check before the games names it.
TEST_F(FlowArchive, LineOutOfPlaceInTheDataIsNamed)
{
    const std::string tail = " is due: the archive's lines do not line up with the blocks of its header\n"
                             "ERROR: \tLine: ";
    struct Case {
        const char *what;
        int before;          // line of small.arc the text goes before
        const char *text;    // a line put there (null: the line is taken out)
        int drop;            // a further line taken out (0: none)
        bool map_ok;
        std::string said;    // every error said, "{PATH}" for the archive
        int replaced = 0;    // a line of small.arc replaced (0: none)
        const char *with = nullptr;
    } cases[] = {
        {"a blank line at a block's start", 15, "", 0, false,
         "ERROR: A line without data where the data line of dam LWD for period 0, game 1, year 0" + tail +
             "15, File: {PATH}\n"},
        {"a blank line inside a block", 11, "", 0, false,
         "ERROR: A line without data where the data line of reach FRK for period 0, game 0, year 0" + tail +
             "11, File: {PATH}\n"},
        {"a comment line at a block's start", 21, "# a note", 0, false,
         "ERROR: A line without data where the data line of dam LWD for period 0, game 0, year 1" + tail +
             "21, File: {PATH}\n"},
        {"a comment line inside a block", 25, "   # a note", 0, false,
         "ERROR: A line without data where the data line of dam UPD for period 1, game 0, year 1" + tail +
             "25, File: {PATH}\n"},
        {"a lone token at a block's start", 27, "x", 0, false,
         "ERROR: A line of 1 token where the data line of dam LWD for period 0, game 1, year 1" + tail +
             "27, File: {PATH}\n"},
        {"a lone token inside a block", 13, "7", 0, false,
         "ERROR: A line of 1 token where the data line of dam UPD for period 1, game 0, year 0" + tail +
             "13, File: {PATH}\n"},
        // A line missing: the file is also shorter than its header says.
        {"a data line missing", 16, nullptr, 0, false,
         "ERROR: A line of FRK where the data line of dam UPD for period 0, game 1, year 0" + tail +
             "16, File: {PATH}\nERROR: Flow archive file is shorter than expected\nERROR: \tLine: 31, File: {PATH}\n"},
        // A data line of a token too few is still the line due there.
        {"a blank line after a line of a token too few", 15, "", 0, false,
         "ERROR: A line without data where the data line of dam LWD for period 0, game 1, year 0" + tail +
             "15, File: {PATH}\n",
         10, "Y0G0 label0 x UPD 196 0.2 0.01"},
        {"a blank line and a line fewer at the end", 12, "", 32, true,
         "ERROR: A line without data where the data line of dam LWD for period 1, game 0, year 0" + tail +
             "12, File: {PATH}\n"},
        // After the last block, blank and comment lines are no data.
        {"blank and comment lines after the last block", 33, "\n# the end\n", 0, true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream in(read_text_file(small_arc));
        std::string text, line;
        int n = 1;
        for (; std::getline(in, line); ++n) {
            if (n == c.before && c.text != nullptr)
                text += std::string(c.text) + "\n";
            if (n != c.drop && !(n == c.before && c.text == nullptr))
                text += (n == c.replaced ? std::string(c.with) : line) + "\n";
        }
        if (n == c.before && c.text != nullptr)
            text += c.text;
        const std::string path = write("stray.arc", text);
        std::string said = c.said;
        for (size_t at; (at = said.find("{PATH}")) != std::string::npos;)
            said.replace(at, 6, "{" + path + "}");
        archive_header *h = parse_arc_header(path.c_str());
        ASSERT_NE(h, nullptr);
        LogCapture log;
        archive_map *map = map_flow_file(path.c_str());
        ASSERT_EQ(map != nullptr, c.map_ok) << log.text();
        if (map != nullptr) {
            alternative_object alt;
            alt.name = "alt";
            alt.years = 2;
            alt.games = 2;
            EXPECT_EQ(check_archive_blocks(&alt, h, strip_offset_from_map(map)), said.empty() ? 0 : -1);
        }
        std::string errors;
        for (const LogCapture::Entry &e : log.entries())
            if (e.level == L_ERROR)
                errors += e.text;
        EXPECT_EQ(errors, said);
        free_archive_header(h);
    }
}

// A read of the archive that fails part way, or a look at it, or a seek in
// it, is said with the archive, its place and the system's reason,
// wherever it is read (indexed, a block checked or read for a game):
// never as an archive shorter or longer than its header says.
TEST_F(FlowArchive, AReadThatFailsIsSaidWithItsReason)
{
    const std::string text = read_text_file(small_arc);
    // The archive with a third year its header does not announce.
    std::string longer = text;
    for (size_t at = text.find("Y1G0"); at != std::string::npos && at < text.size();) {
        const size_t end = text.find('\n', at);
        longer += "Y2" + text.substr(at + 2, end + 1 - (at + 2));
        at = end + 1;
    }
    const std::string longer_path = write("longer.arc", longer);
    // The archive without its last block.
    const std::string shorter_path = write("shorter.arc", text.substr(0, text.find("Y1G1")));
    archive_header *h = parse_arc_header(small_arc.c_str());
    ASSERT_NE(h, nullptr);
    auto offsets = strip_offset_from_map(map_flow_file(small_arc.c_str()));
    ASSERT_EQ(offsets.size(), 2u);
    auto indexed = [](const std::string &path) {
        archive_map *map = map_flow_file(path.c_str());
        free_archive_map(map);
        return map != nullptr;
    };
    auto game_read = [&](int game) {
        FILE *file = buf_open(small_arc.c_str(), "r");
        if (file == nullptr)
            return false;
        const int read = read_flow_and_spill_from_archive(game, 0, h, nullptr, file, offsets[0], 0);
        buf_close(file);
        return read == 0;
    };
    const char *const read_error = "read error: Input/output error: reading stopped\n";
    const struct {
        const char *what;
        std::string path;
        long read_fails_at; // the first read at or past it fails (-1: none)
        bool look_fails;    // the look at the open archive fails
        int seek_error;     // the first seek fails with it (0: none)
        std::function<bool()> read; // true when the reading succeeded
        const char *said;
    } cases[] = {
        {"indexed, a read among the blocks", small_arc, static_cast<long>(text.find("Y0G1 label1 x UPD")), false, 0,
         [&] { return indexed(small_arc); }, read_error},
        {"indexed, the look at its size", small_arc, -1, true, 0, [&] { return indexed(small_arc); }, read_error},
        {"indexed, a read among the lines after the blocks", longer_path,
         static_cast<long>(text.size() + 200), false, 0, [&] { return indexed(longer_path); }, read_error},
        {"indexed, the seek back to the data after the blocks", longer_path, -1, false, ESPIPE,
         [&] { return indexed(longer_path); }, "read error: Illegal seek: reading stopped\n"},
        {"indexed, the seek back to the data of a shorter archive", shorter_path, -1, false, EIO,
         [&] { return indexed(shorter_path); }, read_error},
        {"a block read for a game", small_arc, static_cast<long>(text.find("Y0G1 label1 x UPD")), false, 0,
         [&] { return game_read(1); }, read_error},
        {"a block read for a game, the seek to it", small_arc, -1, false, ESPIPE, [&] { return game_read(1); },
         "Couldn't read in data for period 0, game 1, year 0: Illegal seek.\n"},
        {"a block checked before the games, the seek to it", small_arc, -1, false, EIO,
         [&] {
             alternative_object alt;
             alt.name = "alt";
             alt.years = 1;
             alt.games = 1;
             return check_archive_blocks(&alt, h, offsets) == 0;
         },
         "Couldn't read in data for period 0, game 0, year 0: Input/output error.\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        if (c.read_fails_at >= 0) {
            read_fails = EIO;
            failing_read_at = c.read_fails_at;
        }
        if (c.look_fails) {
            fstat_fails_on = c.path;
            fstats_before_failing = 1; // the look when it is opened goes through
        }
        seek_fails = c.seek_error;
        const bool read = c.read();
        const bool failed_as_asked = read_fails == 0 && fstat_fails_on.empty() && seek_fails == 0;
        read_fails = 0;
        fstat_fails_on.clear();
        seek_fails = 0;
        EXPECT_TRUE(failed_as_asked);
        EXPECT_FALSE(read);
        EXPECT_EQ(log.count(c.said), 1) << log.text();
        EXPECT_GE(log.count("File: {" + c.path + "}"), 1) << log.text();
        for (const char *wrong : {"shorter than expected", "more games", "more years", "where the data line"})
            EXPECT_EQ(log.count(wrong), 0) << wrong << "\n" << log.text();
    }
    free_archive_header(h);
}

// Archives that must be refused (header or index), or read with a clip.
struct BadCase {
    const char *name;
    const char *from;  // text of small.arc to replace ("" appends)
    const char *to;
    bool header_ok;
    bool map_ok;
    const char *message;
};

class FlowArchiveBad : public FlowArchive, public ::testing::WithParamInterface<BadCase> {};

TEST_P(FlowArchiveBad, IsRefusedOrClipped)
{
    const BadCase &c = GetParam();
    std::string text = read_text_file(small_arc);
    if (c.from[0] == '\0') {
        text += c.to;
    } else {
        size_t at = text.find(c.from);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, std::strlen(c.from), c.to);
    }
    const std::string path = write("bad.arc", text);
    LogCapture log;
    archive_header *h = parse_arc_header(path.c_str());
    EXPECT_EQ(h != nullptr, c.header_ok);
    archive_map *map = map_flow_file(path.c_str());
    EXPECT_EQ(map != nullptr, c.map_ok);
    // A refused archive is named, with the line where the fault shows.
    std::string message = c.message;
    for (size_t at; (at = message.find("{PATH}")) != std::string::npos;)
        message.replace(at, 6, "{" + path + "}");
    EXPECT_NE(log.text().find(message), std::string::npos) << message << "\n" << log.text();
    if (h != nullptr) {
        for (const period_list_struct *p = h->periods; p; p = p->next) {
            EXPECT_GE(p->start, 0);
            EXPECT_LE(p->end, 365);
        }
    }
    free_archive_map(map);
    free_archive_header(h);
}

INSTANTIATE_TEST_SUITE_P(
    Monte, FlowArchiveBad,
    ::testing::Values(
        BadCase{"lower_case_magic", "QUELP Flow", "QUELP flow", false, false,
                "is not a QUELP Flow Archive"},
        BadCase{"missing_final_newline", "G1 label1 x FRK 17 0.3 0.02 1113000\n",
                "G1 label1 x FRK 17 0.3 0.02 1113000", true, false,
                "Flow archive file is shorter than expected\nERROR: \tLine: 32, File: {PATH}"},
        BadCase{"block_missing", "GAMES 2", "GAMES 3", true, false,
                "Flow archive file is shorter than expected\nERROR: \tLine: 32, File: {PATH}"},
        BadCase{"extra_block_line", "", "Y2G0 label0 x LWD 0 0.1 0.01 1000\n", true, false,
                "Found more games in archive than header claims!\nERROR: \tLine: 33, File: {PATH}"},
        BadCase{"extra_year", "",
                "Y2G0 label0 x LWD 0 0.1 0.01 1000\nY2G0 label0 x UPD 196 0.2 0.01 2000\n"
                "Y2G0 label0 x FRK 17 0.3 0.01 3000\nY2G0 label0 x LWD 0 0.1 0.02 11000\n"
                "Y2G0 label0 x UPD 196 0.2 0.02 12000\nY2G0 label0 x FRK 17 0.3 0.02 13000\n"
                "Y2G1 label1 x LWD 0 0.1 0.01 101000\nY2G1 label1 x UPD 196 0.2 0.01 102000\n"
                "Y2G1 label1 x FRK 17 0.3 0.01 103000\nY2G1 label1 x LWD 0 0.1 0.02 111000\n"
                "Y2G1 label1 x UPD 196 0.2 0.02 112000\nY2G1 label1 x FRK 17 0.3 0.02 113000\n",
                true, false, "Found more years in archive than header claims!\nERROR: \tLine: 33, File: {PATH}"},
        BadCase{"period_count_mismatch", "periods 2", "periods 3", false, false,
                "claims 3 periods but lists 2"},
        BadCase{"negative_day", "0:99", "-5:99", true, true, "clipped to the season"},
        BadCase{"no_games", "GAMES 2", "GAMES 0", false, false,
                "needs at least one game and one year"},
        BadCase{"negative_dams", "dams 2 LWD UPD", "dams -2 LWD UPD", false, false,
                "Negative count -2 of dams"},
        BadCase{"no_data_line", "data\n", "", true, false, "Couldn't find a start of data token!"},
        BadCase{"games_the_file_cannot_hold", "GAMES 2", "GAMES 2000000000", true, false,
                "Flow archive file is shorter than expected\nERROR: \tLine: 32, File: {PATH}"},
        BadCase{"dams_the_file_cannot_hold", "dams 2 ", "dams 2000000000 ", false, false,
                "Unexpected EOF while parseing the dams."}),
    [](const ::testing::TestParamInfo<BadCase> &info) { return std::string(info.param.name); });

// Days that no period of the archive covers are named once, with the line
// of the periods; an archive that covers the season says nothing.
TEST_F(FlowArchive, DaysNoPeriodCoversAreNamed)
{
    struct Case {
        const char *periods;
        int left_out;
        const char *said;  // null: nothing
    } cases[] = {
        {"0:99 100:400", 0, nullptr},
        {"0:99 110:400", 10, "Archive periods leave out days 100 to 109: alternative alt takes a "
                             "flow of 0 at the archive's dams and reaches on those days.\n"},
        {"5:99 100:364", 6, "Archive periods leave out days 0 to 4, 365: alternative alt"},
        {"100:400 0:98", 1, "Archive periods leave out day 99: alternative alt takes a flow of 0 "
                            "at the archive's dams and reaches on that day.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.periods);
        std::string text = read_text_file(small_arc);
        text.replace(text.find("0:99 100:400"), 12, c.periods);
        const std::string path = write("gap.arc", text);
        archive_header *h = parse_arc_header(path.c_str());
        ASSERT_NE(h, nullptr);
        LogCapture log;
        EXPECT_EQ(warn_days_without_period(h, "alt"), c.left_out);
        if (c.said == nullptr) {
            EXPECT_EQ(log.text(), "");
        } else {
            EXPECT_EQ(log.count(c.said), 1) << log.text();
            EXPECT_EQ(log.count("\tLine: 7, File: {" + path + "}\n"), 1) << log.text();
            EXPECT_EQ(log.entries().size(), 2u) << log.text();
        }
        free_archive_header(h);
    }
}

TEST_F(FlowArchive, NegativeDayIsClippedWhenTheBlockIsRead)
{
    std::string text = read_text_file(small_arc);
    text.replace(text.find("0:99"), 4, "-5:99");
    const std::string path = write("neg.arc", text);
    LogCapture log;
    archive_header *h = parse_arc_header(path.c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->periods->start, 0);
    auto offsets = strip_offset_from_map(map_flow_file(path.c_str()));
    ASSERT_EQ(offsets.size(), 2u);
    FILE *file = buf_open(path.c_str(), "r");
    ASSERT_EQ(read_flow_and_spill_from_archive(0, 0, h, nullptr, file, offsets[0], 0), 0);
    buf_close(file);
    EXPECT_FLOAT_EQ(lower->dam->flow[0], 1.0f);
    free_archive_header(h);
}

TEST_F(FlowArchive, ArchivePathOfAnAlternative)
{
    const char *old_home = std::getenv("HOME");
    std::string saved = old_home ? old_home : "";
    setenv("HOME", "/home/a", 1);
    struct Case {
        const char *archive, *directory, *path;
    } cases[] = {
        {"~/arc.dat", "/w", "/home/a/arc.dat"},
        {"arc.dat", "/w", "/w/arc.dat"},
        {"sub/arc.dat", "/w", "/w/sub/arc.dat"},
        {"/abs/arc.dat", "/w", "/abs/arc.dat"},
        {"", "/w", ""},
    };
    for (const Case &c : cases) {
        alternative_object alt;
        alt.flow_archive = c.archive;
        alt.directory = c.directory;
        EXPECT_EQ(archive_path(&alt), c.path) << c.archive;
    }
    if (old_home)
        setenv("HOME", saved.c_str(), 1);
    else
        unsetenv("HOME");
}

TEST_F(FlowArchive, AlternativeNeedsTheArchiveToCoverItsYears)
{
    archive_header h;
    h.years = 3;
    struct Case {
        int years;
        int ok;
    } cases[] = {{1, 1}, {3, 1}, {4, 0}};
    for (const Case &c : cases) {
        alternative_object alt;
        alt.name = "alt";
        alt.years = c.years;
        LogCapture log;
        EXPECT_EQ(check_archive_years(&alt, &h), c.ok) << c.years;
        EXPECT_EQ(log.count("ERROR"), c.ok ? 0 : 1);
    }
}

TEST_F(FlowArchive, HeaderOfAJobAlternative)
{
    monte_object job;
    job.alternatives.resize(1);
    job.count = 1;
    job.alternatives[0].flow_archive = small_arc;
    archive_header *h = parse_archive_header(0, &job);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->games, 2);
    free_archive_header(h);
    LogCapture log;
    EXPECT_EQ(parse_archive_header(1, &job), nullptr);
    EXPECT_EQ(log.count("alt is >= users_data->nalternatives"), 1);
}

} // namespace
