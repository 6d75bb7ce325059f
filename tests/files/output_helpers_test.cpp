/*
 * Checks the writers of output files: compressed float arrays, block sums and means of time steps,
 * single formatted floats with and without a round-trip scope, and the data file header. Output is
 * captured by written(), which runs a writer against an open_memstream. Each writer's failure path
 * is driven by cut_short(), which hands it an unbuffered fmemopen stream of a fixed size so that
 * any write past that room fails at once. The header tests first read a banner with
 * parse_comments, because write_header repeats the comments saved under the base name of the file
 * it writes.
 */
#include "files/output_helpers.h"

#include "engine/log.h"
#include "files/datafile.h"
#include "files/parse_utils.h"
#include "engine/run_state.h"
#include "support/fixture_river.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Runs `write` against a memory stream and returns what it wrote.
template <typename Write>
std::string written(Write write)
{
    // The buffer and size are valid only once the stream is flushed or closed, so the text is
    // taken after fclose and the buffer then released with free.
    char *buffer = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&buffer, &size);
    write(f);
    std::fclose(f);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

// Runs `write` against a stream that holds only `room` bytes, unbuffered,
// and returns what it returned.
template <typename Write>
int cut_short(size_t room, Write write)
{
    std::vector<char> buffer(room + 1);
    FILE *f = fmemopen(buffer.data(), room, "w");
    if (f == nullptr) {
        ADD_FAILURE() << "no memory stream of " << room << " bytes";
        return -1;
    }
    // Without buffering each write meets the room limit itself, so the failure shows in the
    // writer's own return value rather than only at fclose.
    std::setvbuf(f, nullptr, _IONBF, 0);
    const int result = write(f);
    std::fclose(f);
    return result;
}

std::vector<float> five_then_sevens()
{
    // 366 values: a single 5 followed by 365 sevens, written as one value and then the range
    // [1:365].
    std::vector<float> v(366, 7.0f);
    v[0] = 5.0f;
    return v;
}

struct ArrayCase {
    const char *name;
    std::vector<float> values;
    int type;
    const char *expected;
};

} // namespace

TEST(OutputHelpers, CompressedArrays)
{
    // The smallest float above 1: OF_FLOAT6 prints it as 1.000000, yet it is not merged with its
    // neighbours, since runs are found by equal values, not by equal printed text.
    const float next_after_one = std::nextafter(1.0f, 2.0f);
    // Runs of three or more equal values become [first:last] value, runs of two stay as single
    // values, and a line holds four items before a newline and three tabs; the cases show that a
    // range still fits after two singles but moves to a new line after three.
    const ArrayCase cases[] = {
        {"all equal", std::vector<float>(366, 2.5f), OF_FLOAT2, "[*] 2.50"},
        {"empty", {}, OF_FLOAT2, ""},
        {"range after one value", five_then_sevens(), OF_FLOAT2, "5.00 [1:365] 7.00 "},
        {"ten values four to a line", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, OF_INT,
         "0 1 2 3 \n\t\t\t4 5 6 7 \n\t\t\t8 9 "},
        {"two equal neighbours stay single", {1, 1, 2}, OF_INT, "1 1 2 "},
        {"range after three singles breaks", {1, 2, 3, 4, 4, 4}, OF_INT, "1 2 3 \n\t\t\t[3:5] 4 "},
        {"range after two singles does not", {1, 2, 4, 4, 4}, OF_INT, "1 2 [2:4] 4 "},
        {"exact equality", {1.0f, next_after_one, 1.0f}, OF_FLOAT6, "1.000000 1.000000 1.000000 "},
    };
    LogCapture log;
    for (const ArrayCase &c : cases) {
        auto write = [&](FILE *f) {
            // Element mode with a step of 1, so each value is written as it stands.
            return output_float_array(f, int(c.values.size()), c.values.data(), FA_ELEMENT, 1, c.type);
        };
        std::string text = written([&](FILE *f) { EXPECT_EQ(write(f), 0) << c.name; });
        EXPECT_EQ(text, c.expected) << c.name;
        // Cut short anywhere, the array says that it failed.
        for (size_t room = 1; room < text.size(); ++room)
            EXPECT_NE(cut_short(room, write), 0) << c.name << ", room for " << room << " bytes";
    }
}

TEST(OutputHelpers, BlockModesTurnStepsIntoDays)
{
    std::vector<float> steps = {1, 3, 2, 2, 5, 7};
    // With a block width of 2, day 1 covers steps 2 and 3, whose sum is 2 + 2 = 4; day 2's mean is
    // (5 + 7) / 2 = 6; and element mode reads steps[2] itself, which is 2.
    EXPECT_EQ(float_array_value(steps.data(), 1, FA_BLOCK_SUM, 2), 4.0f);
    EXPECT_EQ(float_array_value(steps.data(), 2, FA_BLOCK_MEAN, 2), 6.0f);
    EXPECT_EQ(float_array_value(steps.data(), 2, FA_ELEMENT, 2), 2.0f);
}

TEST(OutputHelpers, OutputFloatFormatsAndIndents)
{
    // An indent of 2 gives two tabs before the name, then a space and the value, and the 1 ends
    // the line; an indent of -1 with an empty name gives the bare padded value, and the unknown
    // format 9 returns 1 and writes nothing.
    EXPECT_EQ(written([](FILE *f) { EXPECT_EQ(output_float(f, 2, OF_FLOAT2, 1, "flow", 1.5f), 0); }), "\t\tflow 1.50\n");
    EXPECT_EQ(written([](FILE *f) { EXPECT_EQ(output_float(f, -1, OF_INT, 0, "", 2.4f), 0); }), "  2");
    EXPECT_EQ(written([](FILE *f) { EXPECT_EQ(output_float(f, 0, OF_FLOAT6, 0, nullptr, 0.25f), 0); }), "0.250000");
    EXPECT_EQ(written([](FILE *f) { EXPECT_EQ(output_float(f, 0, 9, 0, nullptr, 1.0f), 1); }), "");
}

TEST(OutputHelpers, RoundTripScopeKeepsEveryFloat)
{
    const float values[] = {6.73e-06f, 0.925f, 0.1f, 123456.789f, 1.0f / 3.0f};
    // While this scope lives, a value its format would round, such as 0.925 at two decimals, is
    // written with enough digits that strtod, read back as a float, gives the same float.
    output_round_trip_scope exact;
    for (float v : values) {
        std::string text = written([&](FILE *f) { EXPECT_EQ(output_float(f, 0, OF_FLOAT2, 0, nullptr, v), 0); });
        EXPECT_EQ(static_cast<float>(std::strtod(text.c_str(), nullptr)), v) << text;
    }
    // A value its format already keeps is written as the format gives it.
    EXPECT_EQ(written([](FILE *f) { EXPECT_EQ(output_float(f, 0, OF_FLOAT2, 0, nullptr, 0.5f), 0); }), "0.50");
}

TEST(OutputHelpers, PlainFormatsOutsideTheScope)
{
    // Outside the scope the format alone decides, so 0.925 comes out rounded to 0.93.
    EXPECT_EQ(written([](FILE *f) { EXPECT_EQ(output_float(f, 0, OF_FLOAT2, 0, nullptr, 0.925f), 0); }), "0.93");
}

namespace {

// A separator is a hash, 76 equals signs, a hash and a newline.
const std::string separator_line = "#" + std::string(76, '=') + "#\n";

// Writes one data file with a comment head, so that the comment lines
// between the second and third separator are saved under its base name.
void save_banner(const std::string &path, const std::string &banner_lines)
{
    // ASSERT in a void helper returns only from the helper, so the calling test goes on even if
    // the file cannot be made.
    std::FILE *f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::string text = separator_line + "# title\n" + separator_line + banner_lines +
                       separator_line + "version 7\n";
    std::fputs(text.c_str(), f);
    std::fclose(f);
    // parse_comments is what saves the banner lines; without this step write_header would find
    // nothing saved for base.dat.
    parse_context *context = open_to_parse(path.c_str());
    ASSERT_NE(context, nullptr);
    parse_comments(path.c_str(), context);
    close_after_parse(context);
}

} // namespace

TEST(OutputHelpers, HeaderLayoutAndSavedComments)
{
    // Saved comments outlive a test, so they are cleared before and after to keep other tests'
    // banners out of the expected text.
    clear_saved_comments();
    // mkdtemp replaces the six X's in place with the name of the folder it creates.
    char dir_template[] = "/tmp/quelp_hdr_XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string read_path = std::string(dir_template) + "/base.dat";
    save_banner(read_path, "# kept one\n#kept two\n");

    struct Case {
        const char *name;
        const char *written_as; // path of the file being written
        std::string after_date; // what follows the date line
    };
    // The written path's folder does not matter: the same base name in another folder gets the
    // saved lines between two separators, while another base name gets only the closing separator.
    const Case cases[] = {
        {"same base name elsewhere", "/somewhere/else/base.dat",
         separator_line + "# kept one\n#kept two\n" + separator_line},
        {"other base name", "/somewhere/else/other.dat", separator_line},
    };
    for (const Case &c : cases) {
        std::string text = written([&](FILE *f) { EXPECT_EQ(write_header(f, "QUELP Data File", c.written_as), 0); });
        char title[128];
        // The title line pads the title to 50 characters before the program version, and an empty
        // comment line follows it.
        std::snprintf(title, sizeof title, "# %-50s %s\n#\n", "QUELP Data File", get_program_version());
        std::string head = separator_line + title + "#Written on ";
        ASSERT_EQ(text.compare(0, head.size(), head), 0) << c.name << "\n" << text;
        // The date is the 24-character calendar form ending the line.
        size_t date_end = text.find('\n', head.size());
        ASSERT_NE(date_end, std::string::npos) << c.name;
        EXPECT_EQ(date_end - head.size(), 24u) << c.name;
        EXPECT_EQ(text.substr(date_end + 1), c.after_date) << c.name;
    }
    clear_saved_comments();
    std::remove(read_path.c_str());
    rmdir(dir_template);
}

// A header cut short anywhere says that it failed, also in its last
// separator and in the saved comments after the date.
TEST(OutputHelpers, HeaderCutShortAnywhereIsAFailure)
{
    clear_saved_comments();
    char dir_template[] = "/tmp/quelp_hdr_XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string read_path = std::string(dir_template) + "/base.dat";
    save_banner(read_path, "# kept one\n");
    auto write = [&](FILE *f) { return write_header(f, "QUELP Data File", read_path.c_str()); };
    const std::string whole = written([&](FILE *f) { EXPECT_EQ(write(f), 0); });
    // The banner must be in the whole header, so that the cuts below also fall inside the saved
    // comments and the closing separator.
    ASSERT_NE(whole.find("\n# kept one\n" + separator_line), std::string::npos) << whole;
    LogCapture log;
    for (size_t room = 1; room < whole.size(); ++room)
        EXPECT_NE(cut_short(room, write), 0) << "room for " << room << " of " << whole.size() << " bytes";
    // One byte more than the header needs is enough for success, so the failures above come from
    // the cuts and not from the stream itself.
    EXPECT_EQ(cut_short(whole.size() + 1, write), 0);
    clear_saved_comments();
    std::remove(read_path.c_str());
    rmdir(dir_template);
}

// A header that fails gives the first failure's error number and says
// nothing: the caller, which knows the file, says it once.
TEST(OutputHelpers, HeaderWriteFailureGivesTheFirstErrorAndLeavesTheSayingToTheCaller)
{
    // Every write to /dev/full fails with ENOSPC, and with buffering off the first write fails at
    // once.
    std::FILE *full = std::fopen("/dev/full", "w");
    if (!full) GTEST_SKIP() << "no /dev/full";
    std::setvbuf(full, nullptr, _IONBF, 0);
    LogCapture log;
    int result = write_header(full, "QUELP Data File", "x.dat");
    std::fclose(full);
    // The result is the error number itself, not a count or a flag.
    EXPECT_EQ(result, ENOSPC);
    for (const LogCapture::Entry &e : log.entries())
        EXPECT_NE(e.level, L_ERROR) << e.text;
}
