// Tokenizer: line endings, word limits, take-back, comments and separator
// bytes, separate buffers per stream, and the include stack.
#include "files/tokenizer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/log.h"
#include "engine/records.h"
#include "files/alt_file.h"
#include "files/datafile.h"
#include "files/flow_archive.h"
#include "files/mc_index_file.h"
#include "files/mc_output_file.h"
#include "files/monte_records.h"
#include "files/river_desc.h"
#include "support/log_capture.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// A file holding exactly `bytes`, removed at the end of the test.
class TempFile {
public:
    explicit TempFile(const std::string& bytes)
    {
        std::string pattern = ::testing::TempDir() + "tokXXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        int fd = mkstemp(name.data());
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(fd);
        path_ = name.data();
    }
    ~TempFile() { unlink(path_.c_str()); }
    const char* path() const { return path_.c_str(); }

private:
    std::string path_;
};

// Every token of the file with the line it was read on.
std::vector<std::pair<std::string, int>> all_tokens(const std::string& bytes)
{
    TempFile f(bytes);
    FILE* file = buf_open(f.path(), "r");
    EXPECT_NE(file, nullptr);
    std::vector<std::pair<std::string, int>> out;
    char token[TOKEN_BUF_SIZE];
    while (pop_token(file, token, "") == 0) out.emplace_back(token, buf_line(file));
    EXPECT_EQ(pop_token(file, token, ""), -1);  // stays at the end
    buf_close(file);
    return out;
}

using Tokens = std::vector<std::pair<std::string, int>>;

struct TokenCase {
    const char* name;
    std::string bytes;
    Tokens expected;
};

class TokenizeTest : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenizeTest, GivesTokensWithLineNumbers)
{
    EXPECT_EQ(all_tokens(GetParam().bytes), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Tokenizer, TokenizeTest,
    ::testing::Values(
        TokenCase{"lf", "a\nb\nc\n", {{"a", 1}, {"b", 2}, {"c", 3}}},
        TokenCase{"mixed_endings", "a\r\nb\rc\n", {{"a", 1}, {"b", 2}, {"c", 3}}},
        TokenCase{"lone_cr_then_blank_line", "a\r\rb", {{"a", 1}, {"b", 3}}},
        TokenCase{"cr_at_end_of_file", "x y\r", {{"x", 1}, {"y", 1}}},
        TokenCase{"last_line_without_newline", "one\ntwo three", {{"one", 1}, {"two", 2}, {"three", 2}}},
        TokenCase{"empty_file", "", {}},
        TokenCase{"comments_and_blanks_only", "# header\n\n   \t\n#x y z\n", {}},
        TokenCase{"brackets_and_signs", "[1:10]=3.5,x",
                  {{"[", 1}, {"1", 1}, {":", 1}, {"10", 1}, {"]", 1}, {"=", 1}, {"3.5", 1}, {",", 1}, {"x", 1}}},
        TokenCase{"comment_inside_line", "release#comment\nnext", {{"release", 1}, {"next", 2}}},
        TokenCase{"numbers_are_words", "-1.5 +3 1.2.3 a/b_c~d", {{"-1.5", 1}, {"+3", 1}, {"1.2.3", 1}, {"a/b_c~d", 1}}},
        TokenCase{"control_and_high_bytes_separate", std::string("a\tb\fc\x7f" "d\x80" "e\xff" "f"),
                  {{"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}, {"e", 1}, {"f", 1}}},
        TokenCase{"zero_byte_ends_the_file", std::string("a\0b c\nd", 7), {}},
        TokenCase{"other_printables_one_each", "x*\"'(y)", {{"x", 1}, {"*", 1}, {"\"", 1}, {"'", 1}, {"(", 1}, {"y", 1}, {")", 1}}}),
    [](const ::testing::TestParamInfo<TokenCase>& info) { return std::string(info.param.name); });

TEST(Tokenizer, LongLineIsReadWholeAndNeverSplitsAToken)
{
    // A word standing across the 1023rd character stays one token, and the
    // next physical line is line 2.
    std::string bytes = std::string(1020, ' ') + "abcdefgh\nnext\n";
    EXPECT_EQ(all_tokens(bytes), (Tokens{{"abcdefgh", 1}, {"next", 2}}));
}

TEST(Tokenizer, LongWordIsAnErrorAndIsConsumedWhole)
{
    std::string word(200, 'w');
    TempFile f("first\n" + word + " tail\n");
    LogCapture log;
    FILE* file = buf_open(f.path(), "r");
    ASSERT_NE(file, nullptr);
    char token[TOKEN_BUF_SIZE];
    ASSERT_EQ(pop_token(file, token, ""), 0);
    EXPECT_FALSE(buf_word_cut(file));
    ASSERT_EQ(pop_token(file, token, ""), 0);
    EXPECT_EQ(std::string(token), word.substr(0, 128));
    // Only its start: a caller that takes it for a name refuses it.
    EXPECT_TRUE(buf_word_cut(file));
    EXPECT_EQ(log.count("word longer than 128 characters"), 1) << log.text();
    EXPECT_EQ(log.count("Line: 2, File: {"), 1) << log.text();
    push_last_token(file);
    ASSERT_EQ(pop_token(file, token, ""), 0);
    EXPECT_EQ(std::string(token), word.substr(0, 128));
    EXPECT_TRUE(buf_word_cut(file));
    // The rest of the word is no further token.
    ASSERT_EQ(pop_token(file, token, ""), 0);
    EXPECT_STREQ(token, "tail");
    EXPECT_FALSE(buf_word_cut(file));
    buf_close(file);
}

TEST(Tokenizer, LineOverTheLimitIsAnErrorAndSkipped)
{
    std::string huge(MAX_LINE_LEN + 10, 'x');
    TempFile f("one\n" + huge + " hidden\nthree\n");
    LogCapture log;
    FILE* file = buf_open(f.path(), "r");
    ASSERT_NE(file, nullptr);
    char token[TOKEN_BUF_SIZE];
    ASSERT_EQ(pop_token(file, token, ""), 0);
    EXPECT_STREQ(token, "one");
    ASSERT_EQ(pop_token(file, token, ""), 0);
    EXPECT_STREQ(token, "three");
    EXPECT_EQ(buf_line(file), 3);
    EXPECT_EQ(log.count("line longer than 1048576 bytes"), 1) << log.text();
    EXPECT_EQ(log.count("Line: 2, File: {"), 1) << log.text();
    buf_close(file);
}

TEST(Tokenizer, ZeroByteEndsTheFileWithAnError)
{
    TempFile f(std::string("good\nbad\0 more\nlater\n", 22));
    LogCapture log;
    FILE* file = buf_open(f.path(), "r");
    ASSERT_NE(file, nullptr);
    char token[TOKEN_BUF_SIZE];
    ASSERT_EQ(pop_token(file, token, ""), 0);
    EXPECT_STREQ(token, "good");
    EXPECT_EQ(pop_token(file, token, ""), -1);
    EXPECT_EQ(pop_token(file, token, ""), -1);
    EXPECT_EQ(log.count("file is not text"), 1) << log.text();
    buf_close(file);
}

// A read that fails is an error, never the end of the file: every reader
// says the system's reason with the file and the line being read, on the
// stream its other messages use, and takes nothing from the file. The
// fixture is /proc/self/mem, a regular file whose first read fails (EIO);
// the includes show that a failure inside an included file counts too.
TEST(Tokenizer, EveryReaderTakesAReadErrorForAnError)
{
    static const char* const mem = "/proc/self/mem";
    TempFile data_include(std::string("version 7\n\ninclude ") + mem + "\n");
    TempFile alt_include(std::string("version 7\nalternative a\n\tuse_flow_from user_data\n"
                                     "\tinclude ") + mem + "\nend\n");
    const std::string reason = std::string("read error: ") + std::strerror(EIO) + ": reading stopped\n";
    auto alternative_taken = [](const char* path) {
        alternative_object alt;
        set_altern_defaults(&alt);
        return open_and_parse_alternative(path, &alt) == 0;
    };
    const struct {
        const char* reader;
        std::function<bool()> takes;   // true when the reader took the file as read
        bool on_stderr;                // its messages go to standard error
        std::string place;             // follows the reason
    } rows[] = {
        {"data file", [] { return parse_datafile(mem, 0, 0) != 0; }, false, "ERROR: \tLine: 1, File: {mem}\n"},
        {"data file's include", [&] { return parse_datafile(data_include.path(), 0, 0) != 0; }, false,
         "ERROR: \tLine: 1, File: {mem}\n"},
        {"river description",
         [] {
             const int result = get_river_file(mem);
             destroy_river_records();
             return result == 0;
         },
         true, std::string("file ") + mem + " line 1\n"},
        {"alternative file", [&] { return alternative_taken(mem); }, false, "ERROR: \tLine: 1, File: {mem}\n"},
        {"alternative file's include", [&] { return alternative_taken(alt_include.path()); }, false,
         "ERROR: \tLine: 1, File: {mem}\n"},
        {"flow archive header",
         [] {
             archive_header* header = parse_arc_header(mem);
             free_archive_header(header);
             return header != nullptr;
         },
         false, std::string("ERROR: \tLine: 1, File: {") + mem + "}\n"},
        {"flow archive blocks (index)",
         [] {
             FILE* file = buf_open(mem, "r");
             const bool read = file != nullptr && skip_lines(file, 2) == 0;
             buf_close(file);
             return read;
         },
         false, std::string("ERROR: \tLine: 1, File: {") + mem + "}\n"},
        {"Monte Carlo output",
         [] {
             at_struct* at = parse_at_input(mem);
             at_struct_free(at);
             return at != nullptr;
         },
         false, std::string("ERROR: \tLine: 1, File: {") + mem + "}\n"},
        {"Monte Carlo index",
         [] {
             monte_index* index = parse_monte_index(mem);
             monte_index_free(index);
             return index != nullptr;
         },
         false, std::string("ERROR: \tLine: 1, File: {") + mem + "}\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.reader);
        LogCapture log;
        ::testing::internal::CaptureStderr();
        const bool taken = r.takes();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(taken);
        const std::string said = r.on_stderr ? err : log.text();
        EXPECT_NE(said.find(reason + r.place), std::string::npos) << said;
        // Said once, on that stream only.
        EXPECT_EQ((r.on_stderr ? log.text() : err).find("read error"), std::string::npos);
    }
}

// What cannot be read is refused without a message of its own: the
// caller names the file and gives the reason kept for it.
TEST(Tokenizer, OnlyRegularFilesAreOpenedForReading)
{
    std::string fifo = ::testing::TempDir() + "tok_fifo_" + std::to_string(getpid());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        const char* reason;
    } refused[] = {
        {fifo, "a FIFO, not a regular file"},
        {"/dev/zero", "a device, not a regular file"},
        {"/dev/null", "a device, not a regular file"},
        {"/", "Is a directory"},
        {::testing::TempDir() + "tok_none_" + std::to_string(getpid()), "No such file or directory"},
    };
    for (const auto& r : refused) {
        LogCapture log;
        EXPECT_EQ(buf_open(r.path.c_str(), "r"), nullptr) << r.path;
        EXPECT_STREQ(buf_open_failure(), r.reason) << r.path;
        EXPECT_EQ(log.count("ERROR"), 0) << r.path << log.text();
    }
    unlink(fifo.c_str());
}

// Every file opened is noted once, by the file on the disk, under the name
// it was first opened by; a name refused is not noted.
TEST(Tokenizer, EveryFileOpenedIsNotedOnce)
{
    TempFile f("noted\n");
    const std::string other_name = std::string(f.path()) + ".link";
    ASSERT_EQ(link(f.path(), other_name.c_str()), 0);
    for (const std::string& name : {std::string(f.path()), other_name, std::string(f.path())}) {
        FILE* file = buf_open(name.c_str(), "r");
        ASSERT_NE(file, nullptr) << name;
        buf_close(file);
    }
    EXPECT_EQ(buf_open("/dev/null", "r"), nullptr);
    struct stat st;
    ASSERT_EQ(stat(f.path(), &st), 0);
    struct stat null_st;
    ASSERT_EQ(stat("/dev/null", &null_st), 0);
    int found = 0;
    for (const opened_input& opened : buf_opened_files()) {
        if (opened.device == st.st_dev && opened.inode == st.st_ino) {
            ++found;
            EXPECT_EQ(opened.path, f.path());
        }
        EXPECT_FALSE(opened.device == null_st.st_dev && opened.inode == null_st.st_ino);
    }
    EXPECT_EQ(found, 1);
    unlink(other_name.c_str());
}

// A stream whose reader reports on standard error gets the tokenizer's own
// messages there too, each followed by its place.
TEST(Tokenizer, MessagesOfAStreamReportingOnStandardError)
{
    TempFile f(std::string("good ") + std::string(130, 'w') + std::string("\nbad\0 more\n", 11));
    LogCapture log;
    FILE* file = buf_open(f.path(), "r");
    ASSERT_NE(file, nullptr);
    buf_messages_to_stderr(file);
    char token[TOKEN_BUF_SIZE];
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(pop_token(file, token, ""), 0);
    ASSERT_EQ(pop_token(file, token, ""), 0);
    EXPECT_EQ(pop_token(file, token, ""), -1);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "word longer than 128 characters: {" + std::string(40, 'w') + "...}\n"
                   "file " + std::string(f.path()) + " line 1\n"
                   "file is not text (a zero byte): reading stopped\n"
                   "file " + std::string(f.path()) + " line 2\n");
    EXPECT_EQ(log.count("ERROR"), 0) << log.text();
    buf_close(file);
}

// A quiet stream reads the same tokens and stops at the same faults, but
// says nothing: the reading proper says them.
TEST(Tokenizer, AQuietStreamSaysNothing)
{
    TempFile f(std::string("good ") + std::string(130, 'w') + std::string("\nbad\0 more\n", 11));
    LogCapture log;
    FILE* file = buf_open(f.path(), "r");
    ASSERT_NE(file, nullptr);
    buf_quiet(file);
    char token[TOKEN_BUF_SIZE];
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(pop_token(file, token, ""), 0);
    EXPECT_STREQ(token, "good");
    ASSERT_EQ(pop_token(file, token, ""), 0);
    EXPECT_EQ(pop_token(file, token, ""), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    for (const LogCapture::Entry& e : log.entries())
        EXPECT_EQ(e.level, L_DEBUG) << e.text;
    buf_close(file);
}

// A recording keeps every file opened on its thread while it lives, each
// once, also one opened before it began; one made inside it keeps its own.
TEST(Tokenizer, ARecordingKeepsTheFilesItsReadingOpened)
{
    TempFile before("before\n"), inside("inside\n"), inner("inner\n");
    auto open_and_close = [](const TempFile& f) {
        FILE* file = buf_open(f.path(), "r");
        ASSERT_NE(file, nullptr);
        buf_close(file);
    };
    open_and_close(before);
    opened_recording recording;
    open_and_close(inside);
    open_and_close(before);
    open_and_close(inside);
    {
        opened_recording nested;
        open_and_close(inner);
        ASSERT_EQ(nested.files().size(), 1u);
        EXPECT_EQ(nested.files()[0].path, inner.path());
    }
    EXPECT_EQ(buf_open("/no/such/file", "r"), nullptr);
    std::vector<std::string> paths;
    for (const opened_input& f : recording.files()) paths.push_back(f.path);
    EXPECT_EQ(paths, (std::vector<std::string>{inside.path(), before.path()}));
}

TEST(Tokenizer, WriteModesAreRefusedAndLeaveTheFileAsItWas)
{
    TempFile f("kept\n");
    for (const char* mode : {"w", "wb", "a", "r+", "w+"}) {
        EXPECT_EQ(buf_open(f.path(), mode), nullptr) << mode;
        struct stat st;
        ASSERT_EQ(stat(f.path(), &st), 0) << mode;
        EXPECT_EQ(st.st_size, 5) << mode;  // never emptied nor added to
    }
}

TEST(Tokenizer, TakeBackWorksOnceAndResetDropsTheRestOfTheLine)
{
    TempFile f("alpha beta gamma\ndelta\n");
    FILE* file = buf_open(f.path(), "r");
    ASSERT_NE(file, nullptr);
    char token[TOKEN_BUF_SIZE];
    ASSERT_EQ(pop_token(file, token, ""), 0);
    ASSERT_EQ(pop_token(file, token, ""), 0);
    EXPECT_STREQ(token, "beta");
    push_last_token(file);
    push_last_token(file);  // a second take-back does nothing
    ASSERT_EQ(pop_token(file, token, ""), 0);
    EXPECT_STREQ(token, "beta");
    reset_input(file);
    push_last_token(file);  // brings back the token, not the dropped rest
    ASSERT_EQ(pop_token(file, token, ""), 0);
    EXPECT_STREQ(token, "beta");
    ASSERT_EQ(pop_token(file, token, ""), 0);
    EXPECT_STREQ(token, "delta");
    EXPECT_EQ(buf_line(file), 2);
    buf_close(file);
}

TEST(Tokenizer, TwoOpenFilesKeepTheirOwnPlace)
{
    TempFile fa("a1\na2\na3\n"), fb("b1 b2\n");
    FILE* a = buf_open(fa.path(), "r");
    FILE* b = buf_open(fb.path(), "r");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    char token[TOKEN_BUF_SIZE];
    pop_token(a, token, "");
    pop_token(a, token, "");
    pop_token(b, token, "");
    EXPECT_STREQ(token, "b1");
    EXPECT_EQ(buf_line(a), 2);
    EXPECT_EQ(buf_line(b), 1);
    EXPECT_STREQ(buf_path(b), fb.path());
    EXPECT_EQ(buf_close(b), 0);
    ASSERT_EQ(pop_token(a, token, ""), 0);
    EXPECT_STREQ(token, "a3");
    EXPECT_EQ(buf_line(a), 3);
    buf_close(a);
}

TEST(Tokenizer, OpenFailureAndNullStream)
{
    EXPECT_EQ(buf_open("/nonexistent/dir/file", "r"), nullptr);
    EXPECT_EQ(buf_close(nullptr), 0);
    EXPECT_STREQ(buf_path(nullptr), "Standard Input");
}

TEST(Tokenizer, StringToWordWritesBlanksAsUnderscores)
{
    char out[64];
    EXPECT_STREQ(string_to_word("Chinook 1 fall", out), "Chinook_1_fall");
    EXPECT_STREQ(string_to_word("", out), "");
}

// A text passes reads_as_one_word exactly when, written on a line, it reads
// back as that one token.
TEST(Tokenizer, OneWordTextsAreThoseThatReadBackWhole)
{
    const std::string texts[] = {
        "base.dat", "../flow.archive", "/abs/dir-1/y_2.dat", "~/x+y", "No_filename", "1999",
        std::string(MAX_TOKEN_LEN, 'a'), std::string(MAX_TOKEN_LEN + 1, 'a'), "", "two words",
        "x#y", "a(1).dat", "caf\xc3\xa9.dat", "tab\there", "semi;colon", "#"};
    for (const std::string &text : texts) {
        SCOPED_TRACE(text);
        LogCapture log;
        const Tokens back = all_tokens(text + "\n");
        const bool whole = back == Tokens{{text, 1}};
        EXPECT_EQ(reads_as_one_word(text.c_str()) != 0, whole);
    }
    EXPECT_EQ(reads_as_one_word(nullptr), 0);
}

TEST(Tokenizer, IncludeStackIsLastInFirstOut)
{
    int a = 0, b = 0;
    EXPECT_EQ(can_pop_buf(), 0);
    EXPECT_EQ(pop_buf(), nullptr);
    push_buf(&a);
    push_buf(&b);
    EXPECT_EQ(can_pop_buf(), 1);
    EXPECT_EQ(pop_buf(), &b);
    EXPECT_EQ(pop_buf(), &a);
    EXPECT_EQ(can_pop_buf(), 0);
}

} // namespace
