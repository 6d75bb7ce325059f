// Parser utilities: number tests and readers, the array syntax, period
// lists with hour sub-periods, includes, and name look-ups, each checked
// against the exact messages with their line numbers.
#include "files/parse_utils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/notify.h"
#include "engine/period_list.h"
#include "engine/records.h"

namespace {

// Every message the parser reports while a LogCapture lives, one entry per reported text; opening
// and closing notices are dropped so that the expected logs hold only what is said about the
// content.
std::vector<std::string> logged;
void capture(const char* text, int /*level*/)
{
    std::string t(text);
    // rfind from position 0 only looks for the prefix at the start, so this is a starts-with test.
    if (t.rfind("  opening file", 0) == 0 || t.rfind("  closing file", 0) == 0) return;
    logged.push_back(t);
}

// Collects the log while it lives.
class LogCapture {
public:
    // Swaps in capture as the message handler and keeps the handlers it replaced; logged is
    // cleared so each capture starts empty, and the destructor puts the old handlers back.
    LogCapture() : old_(set_notify_handlers(notify_handlers{nullptr, nullptr, capture, nullptr})) { logged.clear(); }
    ~LogCapture() { set_notify_handlers(old_); }

private:
    notify_handlers old_;
};

// One folder per test program, removed with what it holds when it ends.
std::string scratch_dir()
{
    // A function-local static: the folder is made on the first call and removed with all it holds
    // at program exit. The process id keeps two runs of the program apart, and the error_code
    // overload keeps a failing removal from throwing during exit.
    static const struct Scratch {
        std::string dir = ::testing::TempDir() + "quelp_parse_utils_" + std::to_string(getpid()) + "/";
        Scratch() { mkdir(dir.c_str(), 0700); }
        ~Scratch()
        {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    } scratch;
    return scratch.dir;
}

std::string write_file(const std::string& path, const std::string& text)
{
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is opened; binary mode keeps the text byte for byte.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Opens `text` as the file "in.dat" for parsing.
class Input {
public:
    // Every Input writes in.dat, the name that at_line expects in the messages.
    explicit Input(const std::string& text)
        : path_(write_file(scratch_dir() + "in.dat", text)), context_(open_to_parse(path_.c_str()))
    {
        EXPECT_NE(context_, nullptr);
    }
    ~Input()
    {
        // The parse context is closed before its file is removed.
        close_after_parse(context_);
        unlink(path_.c_str());
    }
    FILE* file() const { return context_->file; }
    std::string next()
    {
        char token[TOKEN_BUF_SIZE];
        // The token after whatever the test has read, or <eof> when pop_token finds none.
        return pop_token(file(), token, "") == 0 ? std::string(token) : std::string("<eof>");
    }

private:
    std::string path_;
    parse_context* context_;
};

std::string at_line(int line, const char* prefix = "ERROR: ")
{
    // The second entry the parser logs after each error or warning: the line number and the file's
    // base name in braces.
    return std::string(prefix) + "\tLine: " + std::to_string(line) + ", File: {in.dat}\n";
}

using Log = std::vector<std::string>;

// --------------------------------------------------------------------------
TEST(NumberTests, WordsThatAreNumbers)
{
    // A sign alone, an exponent, hex, inf, nan and the empty word are neither; a dot makes a word
    // a float only, and the cases show that several dots, or a lone dot, still count as a float.
    struct Case {
        const char* word;
        int is_int, is_float;
    } cases[] = {
        {"12", 1, 1},  {"-12", 1, 1}, {"+3", 1, 1},  {"1.5", 0, 1}, {"1.2.3", 0, 1}, {".", 0, 1},
        {"-.5", 0, 1}, {"+", 0, 0},   {"-", 0, 0},   {"1e5", 0, 0}, {"0x10", 0, 0},  {"1-2", 0, 0},
        {"", 0, 0},    {"inf", 0, 0}, {"nan", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_int(c.word), c.is_int) << c.word;
        EXPECT_EQ(is_float(c.word), c.is_float) << c.word;
    }
}

// Unsigned words (bit words such as runtime_settings): a sign or a value
// beyond 32 bits is refused with file and line, never wrapped.
TEST(NumberTests, ReadUnsigned)
{
    // On a refusal the target keeps its 99, two entries are logged and the rest of the line is
    // dropped, so the next token is the one on the following line; 4294967295 is the largest value
    // taken.
    struct Case {
        const char* text;
        int result;
        unsigned value;
    } cases[] = {
        {"7 x", 1, 7u},
        {"4294967295 x", 1, 4294967295u},
        {"-1 x\nnext", 0, 99u},
        {"+3 x\nnext", 0, 99u},
        {"4294967296 x\nnext", 0, 99u},
    };
    for (const Case& c : cases) {
        LogCapture log;
        Input in(c.text);
        unsigned value = 99u;
        EXPECT_EQ(read_uns(in.file(), &value, ""), c.result) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        if (c.result == 0) {
            ASSERT_EQ(logged.size(), 2u) << c.text;
            EXPECT_NE(logged[0].find("looking for an unsigned integer number"), std::string::npos);
            EXPECT_EQ(in.next(), "next");
        }
    }
}

TEST(NumberTests, ReadFloatAndInt)
{
    struct Case {
        const char* text;
        bool want_int;
        int result;
        double value;   // stored value on success
        Log log;
        const char* next;  // token after the read
    } cases[] = {
        {"1.2.3 x", false, 1, 1.2, {}, "x"},
        {". x", false, 1, 0.0, {}, "x"},
        {"-.5 x", false, 1, -0.5, {}, "x"},
        {"+7 x", true, 1, 7, {}, "x"},
        {"1e5 x\nnext", false, 0, 99,
         {"ERROR: looking for a floating point number, found {1e5}: line discarded\n", at_line(1)}, "next"},
        {"+ x\nnext", false, 0, 99,
         {"ERROR: looking for a floating point number, found {+}: line discarded\n", at_line(1)}, "next"},
        {"\n\n1.5 x\nnext", true, 0, 99,
         {"ERROR: looking for an integer number, found {1.5}: line discarded\n", at_line(3)}, "next"},
        {"- x\nnext", true, 0, 99,
         {"ERROR: looking for an integer number, found {-}: line discarded\n", at_line(1)}, "next"},
        {"# nothing\n", false, 0, 99, {"Warning: unexpected end of file\n", at_line(1, "Warning: ")}, "<eof>"},
        {"99999999999 x\nnext", true, 0, 99,
         {"ERROR: integer {99999999999} out of range: line discarded\n", at_line(1)}, "next"},
        {"-2147483648 x", true, 1, INT_MIN, {}, "x"},
        {"1000000000000000000000000000000000000000 x\nnext", false, 0, 99,
         {"ERROR: number {1000000000000000000000000000000000000000} out of range: line discarded\n", at_line(1)},
         "next"},
        {"inf x\nnext", false, 0, 99,
         {"ERROR: looking for a floating point number, found {inf}: line discarded\n", at_line(1)}, "next"},
        {"nan x\nnext", false, 0, 99,
         {"ERROR: looking for a floating point number, found {nan}: line discarded\n", at_line(1)}, "next"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        Input in(c.text);
        // Both targets start at 99, so a refusal is seen to leave them unchanged.
        float f = 99.0f;
        int i = 99;
        int result = c.want_int ? read_int(in.file(), &i, "") : read_float(in.file(), &f, "");
        EXPECT_EQ(result, c.result) << c.text;
        if (c.want_int) {
            EXPECT_EQ(i, static_cast<int>(c.value)) << c.text;
        } else {
            // A float comparison within a few units in the last place, since 1.2 has no exact
            // float.
            EXPECT_FLOAT_EQ(f, static_cast<float>(c.value)) << c.text;
        }
        EXPECT_EQ(logged, c.log) << c.text;
        EXPECT_EQ(in.next(), c.next) << c.text;
    }
}

// --------------------------------------------------------------------------
struct ArrayCase {
    // Each case reads into four floats that start at -1, so any slot the read does not write still
    // shows -1 afterwards.
    const char* name;
    const char* text;
    int result;
    std::vector<float> vector;  // count 4, mode 0, starting at -1
    Log log;
    const char* next;
};

class ArrayTest : public ::testing::TestWithParam<ArrayCase> {};

TEST_P(ArrayTest, FillsTheVector)
{
    const ArrayCase& c = GetParam();
    LogCapture log;
    Input in(c.text);
    std::vector<float> v(4, -1.0f);
    // Four elements in plain mode with a step of 1; the result is 1 when a word that is not part
    // of the array ends it, and 0 after an error or when a value finds no room left, as the cases
    // below show.
    EXPECT_EQ(read_float_array(in.file(), v.data(), 4, ARRAY_MODE_PLAIN, 1, ""), c.result);
    EXPECT_EQ(v, c.vector);
    EXPECT_EQ(logged, c.log);
    EXPECT_EQ(in.next(), c.next);
}

// The range warning and the single-index warning differ only by the final period.
const char* const bounds_range = "Warning: array index exceeds array bounds\n";
const char* const bounds_one = "Warning: array index exceeds array bounds.\n";
const char* const exceeded = "Warning: exceeded the maximum number of elements of an array\n";

// An index [i] sets where the next value goes, so [3] 7 skips slot 2; a range [a:b] fills both
// ends and all between, even written high to low as [2:0]. A range is clipped to the array with a
// warning, while a single index outside it drops its value. Each case runs under its own name.
INSTANTIATE_TEST_SUITE_P(
    ParseUtils, ArrayTest,
    ::testing::Values(
        ArrayCase{"plain_and_index", "1 2 [3] 7 end", 1, {1, 2, -1, 7}, {}, "end"},
        ArrayCase{"star", "[*] 3 end", 1, {3, 3, 3, 3}, {}, "end"},
        ArrayCase{"star_then_number_fails", "[*] 3 4", 0, {3, 3, 3, 3}, {exceeded, at_line(1, "Warning: ")}, "4"},
        ArrayCase{"range_swapped", "[2:0] 5 end", 1, {5, 5, 5, -1}, {}, "end"},
        ArrayCase{"range_past_end_then_number", "[2:10] 5 9", 0, {-1, -1, 5, 5},
                  {bounds_range, at_line(1, "Warning: "), "[2:10] index with max elem 4\n", exceeded,
                   at_line(1, "Warning: ")},
                  "9"},
        ArrayCase{"range_below_zero", "[-3:1] 2 end", 1, {2, 2, -1, -1},
                  {bounds_range, at_line(1, "Warning: "), "[-3:1] index with max elem 4\n"}, "end"},
        ArrayCase{"range_wholly_outside", "[5:9] 2 end", 1, {-1, -1, -1, -1},
                  {bounds_range, at_line(1, "Warning: "), "[5:9] index with max elem 4\n"}, "end"},
        ArrayCase{"index_past_end_is_dropped", "[4] 5 1", 0, {-1, -1, -1, -1},
                  {bounds_one, at_line(1, "Warning: "), "  Array index [4], max 4\n", exceeded,
                   at_line(1, "Warning: ")},
                  "1"},
        ArrayCase{"negative_index_is_dropped", "[-1] 5 end", 1, {-1, -1, -1, -1},
                  {bounds_one, at_line(1, "Warning: "), "  Array index [-1], max 4\n"}, "end"},
        ArrayCase{"huge_index_is_refused", "[99999999999] 5 x\nend", 0, {-1, -1, -1, -1},
                  {"ERROR: number {99999999999} out of range: line discarded\n", at_line(1)}, "end"},
        ArrayCase{"overflowing_value_is_refused", "1 1000000000000000000000000000000000000000 x\nend", 0,
                  {1, -1, -1, -1},
                  {"ERROR: number {1000000000000000000000000000000000000000} out of range: line discarded\n",
                   at_line(1)},
                  "end"},
        ArrayCase{"five_plain_numbers", "1 2 3 4 5", 0, {1, 2, 3, 4}, {exceeded, at_line(1, "Warning: ")}, "5"},
        ArrayCase{"non_number_after_index", "[1] x", 1, {-1, -1, -1, -1},
                  {"Warning: non numeric token after an array index.\n", at_line(1, "Warning: ")}, "x"},
        ArrayCase{"exponent_ends_the_array", "1 1e5", 1, {1, -1, -1, -1}, {}, "1e5"},
        ArrayCase{"numbers_over_lines", "1\n2 # two\n[3]\n4 end", 1, {1, 2, -1, 4}, {}, "end"},
        ArrayCase{"bad_after_bracket", "[x] 1\nnext", 0, {-1, -1, -1, -1},
                  {"ERROR: expected a * or integer, got {x}: line discarded\n", at_line(1)}, "next"},
        ArrayCase{"bad_after_star", "[* 1\nnext", 0, {-1, -1, -1, -1},
                  {"ERROR: expected a ], got a {1}: line discarded\n", at_line(1)}, "next"},
        ArrayCase{"bad_star_value", "[*] x\nnext", 0, {-1, -1, -1, -1},
                  {"ERROR: expected a floating point number, got a {x}: line discarded\n", at_line(1)}, "next"},
        ArrayCase{"bad_after_index", "1\n[1 x\nnext", 0, {1, -1, -1, -1},
                  {"ERROR: expected a : or ], got {x}: line discarded\n", at_line(2)}, "next"},
        ArrayCase{"bad_after_colon", "[1:x 2\nnext", 0, {-1, -1, -1, -1},
                  {"ERROR: expected an int, got {x}: line discarded\n", at_line(1)}, "next"},
        ArrayCase{"bad_range_close", "[1:2 x\nnext", 0, {-1, -1, -1, -1},
                  {"ERROR: expected a {]}, got {x}: line discarded\n", at_line(1)}, "next"},
        ArrayCase{"bad_range_value", "[1:2] x\nnext", 0, {-1, -1, -1, -1},
                  {"ERROR: expected a float, got {x}: line discarded\n", at_line(1)}, "next"},
        ArrayCase{"eof_inside_brackets", "1 2 [", 0, {1, 2, -1, -1},
                  {"Warning: unexpected end of file\n", at_line(1, "Warning: ")}, "<eof>"}),
    [](const ::testing::TestParamInfo<ArrayCase>& info) { return std::string(info.param.name); });

TEST(ArrayModes, SpreadAndFirstOfBlock)
{
    LogCapture log;
    {
        // 732 steps are 366 days of two steps each.
        std::vector<float> steps(732, 7.0f);
        Input in("[10] 500 end");
        // In first mode with two steps a day, day 10's value goes to step 20 and step 21 is set to
        // 0, while steps outside day 10 keep their 7.
        EXPECT_EQ(read_float_array(in.file(), steps.data(), 366, ARRAY_MODE_FIRST, 2, ""), 1);
        EXPECT_EQ(steps[20], 500.0f);
        EXPECT_EQ(steps[21], 0.0f);
        EXPECT_EQ(steps[19], 7.0f);
        EXPECT_EQ(steps[22], 7.0f);
    }
    {
        Input in("[1:2] 4 end");
        std::vector<float> slices(16, 0.0f);
        // In spread mode with four slices an element, elements 1 and 2 cover slices 4 to 11, and
        // each slice gets the whole value 4, not a share of it.
        EXPECT_EQ(read_float_array(in.file(), slices.data(), 4, ARRAY_MODE_SPREAD, 4, ""), 1);
        std::vector<float> want(16, 0.0f);
        for (int k = 4; k < 12; ++k) want[k] = 4.0f;
        EXPECT_EQ(slices, want);
    }
    {
        Input in("[0] 1 end");
        float v[2] = {5, 5};
        // Mode 3 is none of the known modes: the read still returns 1 but logs one error and
        // writes nothing.
        EXPECT_EQ(read_float_array(in.file(), v, 2, 3, 1, ""), 1);
        EXPECT_EQ(logged, (Log{"ERROR: Programmer error in assign_float_array!\n"}));
        EXPECT_EQ(v[0], 5.0f);
    }
}

// --------------------------------------------------------------------------
// A period list as text: start-end=value(sub...) joined by blanks.
std::string show(const period_list_struct* p)
{
    std::string out;
    for (; p != nullptr; p = p->next) {
        if (!out.empty()) out += ' ';
        char buf[64];
        std::snprintf(buf, sizeof buf, "%d-%d=%g", p->start, p->end, static_cast<double>(p->value));
        out += buf;
        if (p->sub_list != nullptr) {
            EXPECT_EQ(p->sub_list->prev, p);  // a sub-list points back at its parent
            out += "(" + show(p->sub_list) + ")";
        }
        if (p->next != nullptr) {
            EXPECT_EQ(p->next->prev, p);
        }
    }
    return out;
}

struct PeriodCase {
    const char* name;
    const char* text;
    const char* periods;
    Log log;
    const char* next;
};

class PeriodTest : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(PeriodTest, ReadsThePeriodList)
{
    const PeriodCase& c = GetParam();
    LogCapture log;
    Input in(c.text);
    // Gives no list when no period starts here, leaving the word unread, as with flow 3.
    period_list_struct* list = parse_periods(in.file());
    EXPECT_EQ(show(list), c.periods);
    EXPECT_EQ(logged, c.log);
    EXPECT_EQ(in.next(), c.next);
    destroy_period_struct(list);
    // Nothing of this list reaches the next one read, in another file.
    logged.clear();
    // A fresh file read after a case that may have failed; it must come out whole and silent, so
    // no depth or partial list is left over from before.
    Input after("1:10 = 2 (0:6 = 1, 18:23 = 1) end");
    list = parse_periods(after.file());
    EXPECT_EQ(show(list), "1-10=2(0-6=1 18-23=1)");
    EXPECT_EQ(logged, Log{});
    destroy_period_struct(list);
}

// A period is start:end = value with an optional parenthesised list of hour periods; a bare day
// stands for day:day, a missing value is 0 and a fractional start is cut to its whole part. A bad
// end or value drops the rest of the line, keeping the periods read before it; an unclosed
// parenthesis is reported with the count still open, at the line where the list ended, or as EOF
// when the file ran out.
INSTANTIATE_TEST_SUITE_P(
    ParseUtils, PeriodTest,
    ::testing::Values(
        PeriodCase{"hours_inside_days", "1:10 = 2 (0:6 = 1, 18:23 = 1) 20:30 = 4 end",
                   "1-10=2(0-6=1 18-23=1) 20-30=4", {}, "end"},
        PeriodCase{"over_lines_and_commas", "0:30=0.5,\n31:60 = 0\n61 end", "0-30=0.5 31-60=0 61-61=0", {}, "end"},
        PeriodCase{"start_truncated", "2.7 end", "2-2=0", {}, "end"},
        PeriodCase{"no_period_here", "flow 3", "", {}, "flow"},
        PeriodCase{"extra_close", "1:5 = 1 ) end", "1-5=1",
                   {"ERROR: Extra close parenthesis in period.\n", at_line(1)}, "end"},
        PeriodCase{"bad_end_day", "1:5 = 1 6:x 3\nnext", "1-5=1",
                   {"ERROR: Error parsing the end of a period. Remainder of line discarded.\n", at_line(1)}, "next"},
        PeriodCase{"float_end_day", "1:5.5\nnext", "",
                   {"ERROR: Error parsing the end of a period. Remainder of line discarded.\n", at_line(1)}, "next"},
        PeriodCase{"bad_value", "1:5 = x\nnext", "",
                   {"ERROR: Error parsing period value. Remainder of line discarded.\n", at_line(1)}, "next"},
        PeriodCase{"missing_close", "1:5 = 1\n(0:6 = 1\nend", "1-5=1(0-6=1)",
                   {"ERROR: Missing 1 close parenthesis in period.\n", at_line(2)}, "end"},
        PeriodCase{"open_before_empty_pair", "0(()\nend", "0-0=0",
                   {"ERROR: Missing 1 close parenthesis in period.\n", at_line(1)}, "("},
        PeriodCase{"open_at_line_end", "0:365 (\nend", "0-365=0",
                   {"ERROR: Missing 1 close parenthesis in period.\n", at_line(1)}, "end"},
        PeriodCase{"two_open_over_lines", "5\n0 (1:2 (3:4\n5\nend", "5-5=0 0-0=0(1-2=0(3-4=0 5-5=0))",
                   {"ERROR: Missing 2 close parenthesis in period.\n", at_line(2)}, "end"},
        PeriodCase{"inner_closed_outer_open", "0:365 (0:6,\n18:24 (1:2)\nnext", "0-365=0(0-6=0 18-24=0(1-2=0))",
                   {"ERROR: Missing 1 close parenthesis in period.\n", at_line(1)}, "next"},
        PeriodCase{"eof_two_open", "\n0 (1 (2", "0-0=0(1-1=0(2-2=0))",
                   {"ERROR: Detected EOF while missing 2 close parenthesis in period.\n", at_line(2)}, "<eof>"},
        PeriodCase{"extra_after_hours", "0 (1:2)) end", "0-0=0(1-2=0)",
                   {"ERROR: Extra close parenthesis in period.\n", at_line(1)}, "end"},
        PeriodCase{"empty_pair", "0:365 () 5 end", "0-365=0 5-5=0", {}, "end"},
        PeriodCase{"eof_missing_close", "1:5 = 1 (0:6 = 1", "1-5=1(0-6=1)",
                   {"ERROR: Detected EOF while missing 1 close parenthesis in period.\n", at_line(1)}, "<eof>"},
        PeriodCase{"bad_hour_value", "1:5 = 1 (0:6 = x)\n9 end", "1-5=1 9-9=0",
                   {"ERROR: Error parsing period value. Remainder of line discarded.\n", at_line(1)}, "end"}),
    [](const ::testing::TestParamInfo<PeriodCase>& info) { return std::string(info.param.name); });

TEST(Periods, DepthIsResetAfterAnError)
{
    LogCapture log;
    Input in("1:5 = 1 (0:6 = 1 end\n1:5 = 1 ) end");
    destroy_period_struct(parse_periods(in.file()));
    EXPECT_EQ(in.next(), "end");
    destroy_period_struct(parse_periods(in.file()));
    EXPECT_EQ(logged, (Log{"ERROR: Missing 1 close parenthesis in period.\n", at_line(1),
                           "ERROR: Extra close parenthesis in period.\n", at_line(2)}));
}

TEST(Periods, DeepNestingAndLongListsDoNotExhaustTheStack)
{
    std::string nested;
    // 100000 nested openings: the parser stops with a too-deep error instead of following them
    // all.
    for (int i = 0; i < 100000; ++i) nested += "1(";
    std::string chain;
    // 200000 periods with a line break after every 1000th; all of them must be read, counted in
    // the loop below, and destroyed without running out of stack.
    for (int i = 0; i < 200000; ++i) chain += i % 1000 == 999 ? "1:2=3\n" : "1:2=3 ";
    {
        LogCapture log;
        Input in(nested + "\nend");
        period_list_struct* list = parse_periods(in.file());
        ASSERT_FALSE(logged.empty());
        EXPECT_EQ(logged[0], "ERROR: Periods nested too deeply. Remainder of line discarded.\n");
        destroy_period_struct(list);
    }
    {
        LogCapture log;
        Input in(chain + "end");
        period_list_struct* list = parse_periods(in.file());
        int n = 0;
        for (period_list_struct* p = list; p != nullptr; p = p->next) n++;
        EXPECT_EQ(n, 200000);
        EXPECT_EQ(in.next(), "end");
        destroy_period_struct(list);
    }
}

// --------------------------------------------------------------------------
TEST(Skipping, NumbersUpToTheNextWord)
{
    Input in("1 2.5 -3 [ 4\n5 word 6");
    // Each skip returns 1 and stops at the first word that is not a number, which next() then
    // pops: skip_all_numbers passes 1, 2.5 and -3, skip_numbers with -1 leaves the 4 unread, and
    // with 0 it passes the 5 across the line break.
    EXPECT_EQ(skip_all_numbers(in.file()), 1);
    EXPECT_EQ(in.next(), "[");
    EXPECT_EQ(skip_numbers(in.file(), -1), 1);
    EXPECT_EQ(in.next(), "4");
    EXPECT_EQ(skip_numbers(in.file(), 0), 1);
    EXPECT_EQ(in.next(), "word");
}

// --------------------------------------------------------------------------
// Reads a file the way a block reader does: includes followed, the end of
// an included file returning to the file that included it.
std::vector<std::string> read_all(const std::string& path)
{
    // can_pop_buf before the read, so that the read can be checked to leave the include stack as
    // it found it.
    const int stacked = can_pop_buf();
    std::vector<std::string> words;
    parse_context* context = open_to_parse(path.c_str());
    if (context == nullptr) return words;
    char token[TOKEN_BUF_SIZE];
    for (;;) {
        // At the end of any file: the outermost one ends the read, while an included one hands
        // control back to the file that included it.
        if (pop_token(context->file, token, "") < 0) {
            if (context->including == nullptr) break;
            context = return_after_parse(context);
            continue;
        }
        if (std::string(token) == "include") {
            // include_to_parse reads the name itself and returns the context to go on with: the
            // included file's, or the same one when the include is refused.
            context = include_to_parse(context);
            continue;
        }
        // The version belongs to the current file's context, so each word is tagged with the
        // version of the file it came from, -1 where none was read.
        if (std::string(token) == "version") read_int(context->file, &context->version, "");
        words.push_back(std::string(token) + "@" + std::to_string(context->version));
    }
    close_after_parse(context);
    EXPECT_EQ(can_pop_buf(), stacked);
    return words;
}

class IncludeTest : public ::testing::Test {
protected:
    // Each test gets inc/ and inc/sub/ under the scratch folder; the working directory is noted so
    // that TearDown can check it was never changed.
    void SetUp() override
    {
        dir_ = scratch_dir() + "inc/";
        mkdir(dir_.c_str(), 0700);
        mkdir((dir_ + "sub").c_str(), 0700);
        char buf[4096];
        cwd_ = getcwd(buf, sizeof buf);
    }
    void TearDown() override
    {
        char buf[4096];
        EXPECT_EQ(std::string(getcwd(buf, sizeof buf)), cwd_);  // never changed
    }
    std::string file(const std::string& name, const std::string& text) { return write_file(dir_ + name, text); }
    std::string dir_;
    std::string cwd_;
};

TEST_F(IncludeTest, NamesResolveAgainstTheIncludingFile)
{
    LogCapture log;
    std::string top = file("top.dat", "version 7 a include sub/mid.dat b\n");
    file("sub/mid.dat", "c include leaf.dat d\n");
    file("sub/leaf.dat", "version 3 e\n");
    // leaf.dat is found beside mid.dat in sub/, not in the working directory; mid.dat reads no
    // version, so its words carry -1, and b returns to top.dat's 7.
    EXPECT_EQ(read_all(top), (std::vector<std::string>{"version@7", "a@7", "c@-1", "version@3", "e@3", "d@-1", "b@7"}));
    EXPECT_TRUE(logged.empty());
}

// An include that cannot be opened names the file, the system's reason,
// and the including file and line; reading goes on after its name.
TEST_F(IncludeTest, UnopenableIncludeIsReportedAndReadingGoesOn)
{
    const std::string fifo = dir_ + "pipe.dat";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directories(dir_ + "folder.dat");
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"nothere.dat", "No such file or directory"},
        {"pipe.dat", "a FIFO, not a regular file"},
        {"folder.dat", "Is a directory"},
    };
    for (const auto& c : cases) {
        LogCapture log;
        logged.clear();
        std::string top = file("top.dat", std::string("a\ninclude ") + c.name + " b\n");
        EXPECT_EQ(read_all(top), (std::vector<std::string>{"a@-1", "b@-1"}));
        EXPECT_EQ(logged, (Log{"ERROR: could not open file {" + dir_ + c.name + "}: " + c.reason + "\n",
                               "ERROR: \tLine: 2, File: {top.dat}\n"}));
    }
}

TEST_F(IncludeTest, FileAlreadyBeingReadIsRefused)
{
    LogCapture log;
    std::string top = file("top.dat", "a include sub/loop.dat b\n");
    // loop.dat tries to include top.dat, which included it, and then itself; both are refused, and
    // d and b are still read.
    file("sub/loop.dat", "c\ninclude ../top.dat include loop.dat d\n");
    EXPECT_EQ(read_all(top), (std::vector<std::string>{"a@-1", "c@-1", "d@-1", "b@-1"}));
    EXPECT_EQ(logged, (Log{"ERROR: include {../top.dat} refused: that file is already being read\n",
                           "ERROR: \tLine: 2, File: {loop.dat}\n",
                           "ERROR: include {loop.dat} refused: that file is already being read\n",
                           "ERROR: \tLine: 2, File: {loop.dat}\n"}));
}

TEST_F(IncludeTest, NestingStopsAtSixteenLevels)
{
    LogCapture log;
    // A chain of 20 files, each including the next.
    for (int i = 0; i < 20; ++i)
        file("n" + std::to_string(i) + ".dat", "w" + std::to_string(i) + " include n" + std::to_string(i + 1) + ".dat\n");
    std::vector<std::string> words = read_all(dir_ + "n0.dat");
    ASSERT_EQ(words.size(), 17u);  // the first file and 16 included ones
    // n17.dat is refused from n16.dat, so w16 is the last word and n18 and n19 are never reached.
    EXPECT_EQ(words.back(), "w16@-1");
    EXPECT_EQ(logged, (Log{"ERROR: include {n17.dat} nested more than 16 files deep: not read\n",
                           "ERROR: \tLine: 1, File: {n16.dat}\n"}));
}

// Every include too deep is refused; only the first is reported, as a file
// included many times would repeat the same message.
TEST_F(IncludeTest, TooDeepIsReportedOncePerRead)
{
    LogCapture log;
    for (int i = 0; i < 16; ++i)
        file("d" + std::to_string(i) + ".dat", "include d" + std::to_string(i + 1) + ".dat\n");
    // The deepest file tries d17.dat three times; all three are refused but only one message is
    // logged, and reading goes on to last, the only word in these files.
    file("d16.dat", "include d17.dat\ninclude d17.dat\ninclude d17.dat\nlast\n");
    EXPECT_EQ(read_all(dir_ + "d0.dat"), (std::vector<std::string>{"last@-1"}));
    EXPECT_EQ(logged, (Log{"ERROR: include {d17.dat} nested more than 16 files deep: not read\n",
                           "ERROR: \tLine: 1, File: {d16.dat}\n"}));
}

// Files that each include the next one three times would make 3^16 reads:
// one read brings in at most MAX_INCLUDED_FILES files and MAX_INCLUDED_BYTES
// bytes; the include that passes a limit is named once, the read's later
// includes are skipped and the reading ends soon.
TEST_F(IncludeTest, ReadIncludesAtMostItsLimitOfFilesAndBytes)
{
    for (int i = 0; i < 16; ++i) {
        const std::string next = "include f" + std::to_string(i + 1) + ".dat\n";
        // Each of f0 to f15 includes the next file three times; f16 holds the single word that is
        // counted.
        file("f" + std::to_string(i) + ".dat", next + next + next);
    }
    file("f16.dat", "w\n");
    {
        LogCapture log;
        std::vector<std::string> words = read_all(dir_ + "f0.dat");
        // Depth first: the 10001st include is the third line of f15.dat.
        EXPECT_EQ(words.size(), 6659u);  // the "w" of every f16.dat read
        EXPECT_EQ(logged, (Log{"ERROR: include {f16.dat} not read: this read has already included 10000 "
                               "files; its further includes are not read\n",
                               "ERROR: \tLine: 3, File: {f15.dat}\n"}));
    }
    {
        // A new read has its own count.
        LogCapture log;
        // f15.dat alone includes f16.dat three times, one w each, with no message.
        EXPECT_EQ(read_all(dir_ + "f15.dat").size(), 3u);
        EXPECT_TRUE(logged.empty());
    }
    {
        // Bytes: 100 MB files (a line of text, then a hole of zero bytes
        // where reading stops); the third would pass 256 MB.
        const std::string big = file("big.dat", "w\n");
        // 100 << 20 is 104857600 bytes; two such includes make 200 MB, so the third would pass the
        // 256 MB limit and is refused while the words after it are still read.
        ASSERT_EQ(truncate(big.c_str(), 100 << 20), 0);
        std::string top = file("bytes.dat", "include big.dat\ninclude big.dat x\ninclude big.dat\ny\n");
        LogCapture log;
        EXPECT_EQ(read_all(top), (std::vector<std::string>{"w@-1", "w@-1", "x@-1", "y@-1"}));
        // Only the last two entries are checked: the refusal and its file and line.
        ASSERT_EQ(logged.size(), 6u);
        EXPECT_EQ(logged[4], "ERROR: include {big.dat} not read: the files included by this read would "
                             "hold more than 256 MB; its further includes are not read\n");
        EXPECT_EQ(logged[5], "ERROR: \tLine: 3, File: {bytes.dat}\n");
    }
}

TEST_F(IncludeTest, CloseAllUnwindsTheIncludeStack)
{
    std::string top = file("top.dat", "include sub/mid.dat\n");
    file("sub/mid.dat", "include leaf.dat\n");
    file("sub/leaf.dat", "stop\n");
    parse_context* context = open_to_parse(top.c_str());
    ASSERT_NE(context, nullptr);
    char token[TOKEN_BUF_SIZE];
    // Follows each include without ever returning, so all three files are open when stop is read.
    while (pop_token(context->file, token, "") == 0 && std::string(token) == "include")
        context = include_to_parse(context);
    EXPECT_STREQ(token, "stop");
    // can_pop_buf gives 1 while some file waits to be returned to; close_all_parse closes the leaf
    // and every file waiting behind it, leaving 0.
    EXPECT_EQ(can_pop_buf(), 1);
    close_all_parse(context);
    EXPECT_EQ(can_pop_buf(), 0);
}

TEST_F(IncludeTest, ReaderInsideAnotherReadersIncludeEndsAtItsOwnEnd)
{
    std::string outer = file("outer.dat", "include sub/mid.dat after\n");
    file("sub/mid.dat", "inner\n");
    std::string other = file("other.dat", "x\n");
    parse_context* context = open_to_parse(outer.c_str());
    ASSERT_NE(context, nullptr);
    char token[TOKEN_BUF_SIZE];
    // Pops include so that include_to_parse reads sub/mid.dat as the name.
    pop_token(context->file, token, "");
    context = include_to_parse(context);
    ASSERT_EQ(can_pop_buf(), 1);

    // A second reader starts while the outer file waits on the stack.
    {
        LogCapture log;
        // The second reader starts and ends without touching the outer reader's waiting entry;
        // return_after_parse on its own context logs the no-stack error and hands the same context
        // back.
        EXPECT_EQ(read_all(other), (std::vector<std::string>{"x@-1"}));
        parse_context* second = open_to_parse(other.c_str());
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(return_after_parse(second), second);  // nothing of the outer reader's
        close_after_parse(second);
        EXPECT_EQ(logged, (Log{"ERROR: return_from(buffer) called with no stack!\n"}));
    }
    EXPECT_EQ(can_pop_buf(), 1);  // the outer reader's entry is still there
    pop_token(context->file, token, "");
    EXPECT_STREQ(token, "inner");
    // -1 marks the end of mid.dat, and returning hands back outer.dat's context, positioned after
    // the include name.
    EXPECT_EQ(pop_token(context->file, token, ""), -1);
    context = return_after_parse(context);
    ASSERT_EQ(pop_token(context->file, token, ""), 0);
    EXPECT_STREQ(token, "after");
    EXPECT_EQ(can_pop_buf(), 0);
    close_after_parse(context);
}

TEST_F(IncludeTest, OpenFailures)
{
    LogCapture log;
    // An empty name and a null one both log null filename; a missing file logs its full path and
    // the system's reason; none of them gives a context.
    EXPECT_EQ(open_to_parse(""), nullptr);
    EXPECT_EQ(open_to_parse(nullptr), nullptr);
    EXPECT_EQ(open_to_parse((dir_ + "none.dat").c_str()), nullptr);
    EXPECT_EQ(logged, (Log{"ERROR: null filename!\n", "ERROR: null filename!\n",
                           "ERROR: could not open file {" + dir_ + "none.dat}: No such file or directory\n"}));
}

TEST_F(IncludeTest, EndOfFileAfterIncludeAndVersionCheck)
{
    LogCapture log;
    std::string top = file("top.dat", "flow include");
    parse_context* context = open_to_parse(top.c_str());
    ASSERT_NE(context, nullptr);
    char token[TOKEN_BUF_SIZE];
    pop_token(context->file, token, "");
    // The first word of a file with no version read yet gets a no-version error naming that word.
    version_check(context, token);
    pop_token(context->file, token, "");
    // include is the last word, so there is no name: the error is logged and the same context
    // comes back, as it also does from return_after_parse with nothing stacked.
    EXPECT_EQ(include_to_parse(context), context);
    EXPECT_EQ(return_after_parse(context), context);
    close_after_parse(context);
    EXPECT_EQ(logged, (Log{"ERROR: No version known for this file, parsing token flow.\n",
                           "ERROR: \tLine: 1, File: {top.dat}\n",
                           "ERROR: encountered EOF after include statement.\n",
                           "ERROR: \tLine: 1, File: {top.dat}\n",
                           "ERROR: return_from(buffer) called with no stack!\n"}));
}

// --------------------------------------------------------------------------
TEST(Names, SpeciesAndStocksByFullNameFollowTheCurrentNames)
{
    // Species are matched without regard to case; the cases show that an eight-character start of
    // a name matches, as with chinook and a trailing blank or Steelhea, while the five characters
    // steel do not.
    spec_names = {"Chinook 1", "Steelhead"};
    num_specs = 2;
    struct Case {
        const char* name;
        int index;
    } cases[] = {{"chinook 1", 0}, {"CHINOOK 1", 0}, {"chinook ", 0}, {"Steelhea", 1}, {"steel", -1}, {"coho", -1}};
    for (const Case& c : cases) EXPECT_EQ(ref_spec(c.name), c.index) << c.name;

    // Once the names are replaced, look-ups follow the new list only.
    spec_names = {"Coho"};
    num_specs = 1;
    EXPECT_EQ(ref_spec("coho"), 0);
    EXPECT_EQ(ref_spec("steelhead"), -1);

    // Stocks match by whole name without regard to case, so upper alone finds nothing.
    stocks.clear();
    new_global_stock("Upper Tarn");
    new_global_stock("Lower Tarn");
    EXPECT_EQ(ref_stock("lower tarn"), 1);
    EXPECT_EQ(ref_stock("upper"), -1);
    // The global name lists are emptied and reset so that later tests begin without these names.
    stocks.clear();
    spec_names.clear();
    num_specs = 0;
    reset_name_lists();
}

TEST(Messages, FileAndLineMessagesAreWrittenWhole)
{
    // Far longer than any line buffer: the reason after the long text and
    // the newline arrive, then the file and line.
    LogCapture log;
    Input in("version 7\n");
    const std::string name(600, 'n');
    p_error(in.file(), "no such stock {%s}: line discarded\n", name.c_str());
    // Exactly two entries: the message is not split, however long the stock name.
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0], "ERROR: no such stock {" + name + "}: line discarded\n");
    EXPECT_NE(logged[1].find("File: {in.dat}\n"), std::string::npos) << logged[1];
}

// Numbers of range messages as a user writes them: no exponent for
// ordinary magnitudes, and a value just outside a bound never printed as
// the bound.
TEST(Messages, NumbersAreWrittenAsUsersWriteThem)
{
    // Values are written in plain notation from 0.00001 up to 2376000000000, with an exponent for
    // 1e-07 and from 4.752e15 up. The digits are the fewest that give the same float back, so the
    // float just above 1 needs 1.0000001, and minus zero prints as 0.
    const struct {
        float value;
        const char* text;
    } floats[] = {
        {1.0e7f, "10000000"},
        {10000001.0f, "10000001"},
        {1.0e6f, "1000000"},
        {0.5f, "0.5"},
        {-90.0f, "-90"},
        {-90.0003f, "-90.0003"},
        {0.0f, "0"},
        {-0.0f, "0"},
        {100000.0f, "100000"},
        {2.376e12f, "2376000000000"},
        {0.00001f, "0.00001"},
        {std::nextafter(1.0f, 2.0f), "1.0000001"},
        {1.0e-7f, "1e-07"},
        {4.752e15f, "4.752e+15"},
        {1.7e38f, "1.7e+38"},
        {-FLT_MAX, "-3.4028235e+38"},
    };
    for (const auto& c : floats) EXPECT_EQ(number_text(c.value), c.text) << c.text;
    // The double overload keeps double digits: the float nearest 0.1, widened to double, shows
    // seventeen significant digits.
    EXPECT_EQ(number_text(0.1), "0.1");
    EXPECT_EQ(number_text(std::nextafter(10000000.0, 2e7)), "10000000.000000002");
    EXPECT_EQ(number_text(static_cast<double>(0.1f)), "0.10000000149011612");
}

TEST(Messages, RangeMessageNamesTheBoundsAsWritten)
{
    LogCapture log;
    Input in("version 7\n");
    // A range of 0 to 1e7 for total flow; 10000001 is refused with both bounds written plainly,
    // while 1e7 itself is taken, so the bounds are inclusive.
    const value_range total_flow{0, "total flow", 0.0f, 1.0e7f};
    EXPECT_FALSE(value_in_range(in.file(), &total_flow, 10000001.0f));
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged[0], "ERROR: total flow value 10000001 outside 0 to 10000000: not taken\n");
    EXPECT_TRUE(value_in_range(in.file(), &total_flow, 1.0e7f));
}

TEST(Writing, SeparatorLine)
{
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(write_separator(out), 0);
    std::fclose(out);
    // 78 characters and a newline.
    EXPECT_EQ(std::string(text), "#" + std::string(76, '=') + "#\n");
    free(text);
    char word[] = "Upper_Tarn_Pool";
    // unders_to_spaces changes the word in place and returns the changed text; lowercase writes
    // into the buffer it is given and returns that text.
    EXPECT_STREQ(unders_to_spaces(word), "Upper Tarn Pool");
    char lower[32];
    EXPECT_STREQ(lowercase("RunTime_1", lower), "runtime_1");
}

} // namespace
