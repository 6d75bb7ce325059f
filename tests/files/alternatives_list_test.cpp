// Alternatives list: built from a working directory, names that cannot name
// a directory, cursor and flags, file names of an alternative, and change
// detection of the list file and of the output files, and the reading of
// the list of alternatives to run.
#include "files/alternatives_list.h"

#include "files/tokenizer.h"

#include "support/clock_ahead.h"
#include "support/fixture_river.h"
#include "support/scratch_cwd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class AlternativesList : public ::testing::Test {
protected:
    fs::path dir, old_cwd;
    void SetUp() override
    {
        ASSERT_TRUE(enter_scratch_dir("quelp_alist_", dir, old_cwd));
        empty_altern_list();
    }
    void TearDown() override
    {
        empty_altern_list();
        leave_scratch_dir(dir, old_cwd);
    }
    static void write(const std::string &path, const std::string &text)
    {
        fs::create_directories(fs::path(path).parent_path().empty()
                                   ? fs::path(".")
                                   : fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (reset_altern_list(); get_current_list_altern() != nullptr; inc_altern_list())
            out.push_back(get_current_list_altern());
        return out;
    }
};

TEST_F(AlternativesList, BuiltFromTheWorkingDirectory)
{
    write("c/c.alt", "alternative c\n");
    write("b/other.alt", "alternative b\n");  // no b/b.alt
    write("a/a.alt", "alternative a\n");
    write("d", "a plain file\n");
    const std::string long_name(126, 'x');
    write(long_name + "/" + long_name + ".alt", "x\n");
    write("a b/a b.alt", "alternative\n");
    LogCapture log;
    EXPECT_EQ(altern_update_directory(), 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "a b", "c"}));
    EXPECT_EQ(log.count("cannot name an alternative"), 1) << log.text();
    // Rebuilding starts from scratch.
    fs::remove_all("a");
    EXPECT_EQ(altern_update_directory(), 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"a b", "c"}));
}

// What a delete left of an alternative's folder ("~", its name,
// ".deleted." and six letters or digits) is skipped without a word; any
// other folder that cannot name an alternative is said, every listing,
// but once for listings made together.
TEST_F(AlternativesList, ADeletesLeftoverIsSkippedSilentlyAndOtherFaultsAreSaidOnceTogether)
{
    const struct {
        const char *dir;
        bool said;
    } cases[] = {
        {"~archive_table.deleted.HRZk9O", false},
        {"~.deleted.ab12CD", false},
        {"~a b.deleted.000000", false},
        {"~a.deleted.HRZk9", true},   // five characters
        {"~a.deleted.HRZk9-", true},  // not a letter or digit
        {"~a.deleted.HRZk9Oo", true}, // seven
        {"a.deleted.HRZk9O", false},  // a name an alternative may have
        {"~home", true},
    };
    for (const auto &c : cases) {
        fs::create_directory(c.dir);
        EXPECT_EQ(deleted_alternative_leftover(c.dir), !c.said && c.dir[0] == '~') << c.dir;
    }
    write("alt/alt.alt", "alternative alt\n");
    auto countSaid = [&](const LogCapture &log, const char *dir) {
        return log.count("Directory " + std::string(dir) + " cannot name an alternative; skipped.");
    };
    {
        LogCapture log;
        EXPECT_EQ(altern_update_directory(), 1);
        EXPECT_EQ(altern_update_directory(), 1);
        for (const auto &c : cases)
            EXPECT_EQ(countSaid(log, c.dir), c.said ? 2 : 0) << c.dir;
        EXPECT_EQ(log.count("~archive_table"), 0) << log.text();
    }
    for (int step = 0; step < 2; ++step) {
        LogCapture log;
        {
            alternative_listings_together once;
            EXPECT_EQ(altern_update_directory(), 1);
            alternative_listings_together inner;
            EXPECT_EQ(altern_update_directory(), 1);
            EXPECT_EQ(alternatives_in_directory(true), std::vector<std::string>{"alt"});
        }
        for (const auto &c : cases)
            EXPECT_EQ(countSaid(log, c.dir), c.said ? 1 : 0) << c.dir << ", step " << step;
    }
    EXPECT_EQ(names(), std::vector<std::string>{"alt"});
}

TEST_F(AlternativesList, NamesThatAreNotOneDirectoryAreRefused)
{
    struct Case {
        std::string name;
        int valid;
    } cases[] = {
        {"a", 1},           {"with blank", 1}, {std::string(125, 'n'), 1},
        {"", 0},            {"a/b", 0},        {"/abs", 0},
        {".", 0},           {"..", 0},         {std::string(126, 'n'), 0},
        {"...", 1},
        // Every reader takes a leading "~" for a home directory.
        {"~", 0},           {"~root", 0},      {"a~", 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(valid_alternative_name(c.name.c_str()), c.valid) << c.name;
        // A name too long is said to be so, with the limit.
        if (c.name.size() > 125) {
            EXPECT_STREQ(alternative_name_fault(c.name.c_str()), "is longer than 125 characters");
        }
        LogCapture log;
        EXPECT_EQ(altern_list_add(c.name.c_str()), c.valid) << c.name;
    }
    EXPECT_EQ(altern_list_add(nullptr), 0);
    EXPECT_EQ(get_altern_list_size(), 5);
}

TEST_F(AlternativesList, DuplicateIsRefusedWithTheCursorOnIt)
{
    LogCapture log;
    EXPECT_EQ(altern_list_add("b"), 1);
    EXPECT_EQ(altern_list_add("a"), 1);
    EXPECT_EQ(get_current_list_item_number(), 0);
    EXPECT_EQ(altern_list_add("c"), 1);
    EXPECT_EQ(altern_list_add("b"), -1);
    EXPECT_EQ(log.count("Trying to add existing list element b!"), 1);
    EXPECT_STREQ(get_current_list_altern(), "b");
    EXPECT_EQ(get_current_list_item_number(), 1);
    EXPECT_EQ(get_altern_list_size(), 3);
}

TEST_F(AlternativesList, CursorFlagsSearchAndRemove)
{
    for (const char *n : {"x", "y", "z"})
        altern_list_add(n);
    ASSERT_EQ(search_altern_list("y"), 1);
    set_current_altern_list_flag(7);
    EXPECT_EQ(get_current_altern_list_flag(), 7);
    EXPECT_EQ(altern_exists("q"), 0);
    EXPECT_EQ(get_current_list_altern(), nullptr);
    EXPECT_EQ(get_current_altern_list_flag(), -1);
    set_current_altern_list_flag(3);  // no entry: nothing happens
    ASSERT_EQ(altern_exists("y"), 1);
    EXPECT_EQ(get_current_altern_list_flag(), 7);
    clear_all_altern_flags();
    EXPECT_EQ(get_current_list_altern(), nullptr);
    ASSERT_EQ(search_altern_list("y"), 1);
    EXPECT_EQ(get_current_altern_list_flag(), 0);
    altern_list_remove("x");
    altern_list_remove("not there");
    EXPECT_EQ(names(), (std::vector<std::string>{"y", "z"}));
}

TEST_F(AlternativesList, EmptyListHasNoCurrentEntry)
{
    reset_altern_list();
    inc_altern_list();
    EXPECT_EQ(get_current_list_altern(), nullptr);
    EXPECT_EQ(get_current_altern_list_flag(), -1);
    set_current_altern_list_flag(1);
    EXPECT_EQ(get_altern_list_size(), 0);
    EXPECT_EQ(search_altern_list("a"), 0);
}

TEST_F(AlternativesList, FileNamesOfAnAlternative)
{
    EXPECT_STREQ(monte_output_name("a"), "a/a.out");
    EXPECT_STREQ(monte_altern_name("a b"), "a b/a b.alt");
    const std::string fits(125, 'f');
    ASSERT_NE(monte_output_name(fits.c_str()), nullptr);
    EXPECT_EQ(std::strlen(monte_output_name(fits.c_str())), 255u);
    LogCapture log;
    const std::string too_long(126, 'f');
    EXPECT_EQ(monte_output_name(too_long.c_str()), nullptr);
    EXPECT_EQ(monte_altern_name(too_long.c_str()), nullptr);
    EXPECT_EQ(log.count("alternative name too large for buffer"), 2);
    const std::string huge(300, 'f');
    EXPECT_EQ(monte_output_name(huge.c_str()), nullptr);
    EXPECT_EQ(log.count("Buffer overrun determining output name"), 1);
}

void set_mtime(const char *path, timespec t)
{
    timespec times[2] = {t, t};
    ASSERT_EQ(utimensat(AT_FDCWD, path, times, 0), 0);
}

TEST_F(AlternativesList, ListFileChangesAreSeenToTheNanosecondAndByteCount)
{
    file_stamp seen;
    LogCapture log;
    EXPECT_EQ(working_directory_modified(&seen), -1);
    EXPECT_EQ(log.count("Can't access .quelp1-alts"), 1);
    const timespec t{1700000000, 500};
    write(".quelp1-alts", "a\n");
    set_mtime(".quelp1-alts", t);
    EXPECT_EQ(working_directory_modified(&seen), 1);
    EXPECT_EQ(working_directory_modified(&seen), 0);
    // Same second, other nanosecond.
    set_mtime(".quelp1-alts", timespec{t.tv_sec, t.tv_nsec + 1});
    EXPECT_EQ(working_directory_modified(&seen), 1);
    // Same time stamp, other size.
    write(".quelp1-alts", "a\nb\n");
    set_mtime(".quelp1-alts", timespec{t.tv_sec, t.tv_nsec + 1});
    EXPECT_EQ(working_directory_modified(&seen), 1);
    EXPECT_EQ(working_directory_modified(&seen), 0);
    // Rewritten in place to the same size, its time put back.
    rewrite_keeping_time(".quelp1-alts", "c\nd\n");
    EXPECT_EQ(working_directory_modified(&seen), 1);
    EXPECT_EQ(working_directory_modified(&seen), 0);
}

// Each name of the list of alternatives to run comes once, at the line it
// is first listed on; every later listing is a warning at its own line.
// Names are words as the list's reader takes them: blanks and comments
// around a name leave it the same name, any other spelling is another.
TEST_F(AlternativesList, NamesListedAgainAreSaidAtTheirLineAndReadOnce)
{
    struct Again {
        const char *name;
        int first, line;
    };
    // A line too long to read keeps its place with no name, said by the reader.
    const std::string too_long = "a" + std::string(1100000, ' ') + "\n";
    const std::string skipped = "ERROR: line longer than 1048576 bytes: the line is skipped\nERROR: \tLine: 2, File: "
                                "{.quelp1-alts}\n";
    struct Case {
        const char *what;
        std::string text;
        std::vector<std::pair<std::string, int>> names;  // name, line
        std::vector<Again> again;
        std::string errors = "";  // said by the reader before the warnings
    } cases[] = {
        {"a duplicate", "a\na\n", {{"a", 1}}, {{"a", 1, 2}}},
        {"a triple, with blanks and a comment", "# run\na\n  a  # again\n\na\n", {{"a", 2}},
         {{"a", 2, 3}, {"a", 2, 5}}},
        {"two words on one line are one text", "a a\na\n", {{"a a", 1}, {"a", 2}}, {}},
        {"two different names", "a\nb\n", {{"a", 1}, {"b", 2}}, {}},
        {"other spellings", "a\n./a\nA\n", {{"a", 1}, {"./a", 2}, {"A", 3}}, {}},
        {"two duplicated among others", "b\na\nb\nc\na\n", {{"b", 1}, {"a", 2}, {"c", 4}},
         {{"b", 1, 3}, {"a", 2, 5}}},
        // Only a blank is taken off a name: a byte of a letter of another
        // alphabet, DEL or a control character is the name's own.
        {"a trailing accent is the name's", "user\xc3\xa9\nuser\n", {{"user\xc3\xa9", 1}, {"user", 2}}, {}},
        {"DEL, a control character and a high byte", "\x7f" "a\n\x01" "a\na\xa0\n \t\v\fa\r\n",
         {{"\x7f" "a", 1}, {"\x01" "a", 2}, {"a\xa0", 3}, {"a", 4}}, {}},
        // A byte-order mark is taken off the start of the list only.
        {"a byte-order mark", "\xEF\xBB\xBF" "a\n\xEF\xBB\xBF" "a\na\n", {{"a", 1}, {"\xEF\xBB\xBF" "a", 2}},
         {{"a", 1, 3}}},
        // A name's control bytes are said escaped, never sent to the terminal.
        {"an escape sequence in a name listed again", "\x1b[31ma\n\x1b[31ma\n", {{"\x1b[31ma", 1}},
         {{"\\x1b[31ma", 1, 2}}},
        {"a line too long", "b\n" + too_long + "b\nc\n", {{"b", 1}, {"", 2}, {"c", 4}}, {{"b", 1, 3}}, skipped},
        {"lines too long are never one another", "b\n" + too_long + too_long, {{"b", 1}, {"", 2}, {"", 3}}, {},
         skipped + "ERROR: line longer than 1048576 bytes: the line is skipped\nERROR: \tLine: 3, File: "
                   "{.quelp1-alts}\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write(".quelp1-alts", c.text);
        FILE *file = buf_open(".quelp1-alts", "r");
        ASSERT_NE(file, nullptr);
        std::vector<std::pair<std::string, int>> names;
        std::string said;
        {
            LogCapture log;
            for (const listed_alternative &listed : read_alternatives_to_run(file))
                names.emplace_back(listed.name, listed.line);
            said = log.text();
        }
        buf_close(file);
        EXPECT_EQ(names, c.names);
        std::string warnings;
        for (const Again &a : c.again)
            warnings += std::string("Warning: Alternative ") + a.name + " is listed again (first at line " +
                        std::to_string(a.first) + "); it runs once.\nWarning: \tLine: " +
                        std::to_string(a.line) + ", File: {.quelp1-alts}\n";
        EXPECT_EQ(said, c.errors + warnings);
    }
}

// The reference of the list names the bytes taken off around a listed
// name, each and only those listed_text_of_line takes off.
TEST(AlternativesListReference, SaysWhichBlanksAreTakenOffAName)
{
    std::ifstream in(std::string(QUELP_SOURCE_DIR) + "/docs/alternatives.md");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string flat; // line ends as blanks: the sentence may be wrapped
    for (const char c : text)
        flat += c == '\n' ? ' ' : c;
    const std::string opening = "the blanks (";
    const size_t from = flat.find(opening);
    ASSERT_NE(from, std::string::npos);
    const size_t to = flat.find(')', from);
    const std::string listed = flat.substr(from + opening.size(), to - from - opening.size());
    const std::pair<const char *, char> names[] = {
        {"space", ' '}, {"tab", '\t'}, {"carriage return", '\r'}, {"vertical tab", '\v'}, {"form feed", '\f'}};
    std::string said;
    std::string rest = ", " + listed + ",";
    for (const auto &[name, byte] : names) {
        const std::string item = std::string(", ") + name + ",";
        if (const size_t at = rest.find(item); at != std::string::npos) {
            said += byte;
            rest.erase(at, item.size() - 1);
        }
    }
    EXPECT_EQ(rest, ",") << "named but no blank: " << listed;
    std::sort(said.begin(), said.end());
    std::string taken;
    for (int byte = 1; byte < 256; ++byte) {
        const std::string c(1, static_cast<char>(byte));
        if (listed_text_of_line((c + "a" + c).c_str()) == "a")
            taken += c;
    }
    EXPECT_EQ(said, taken) << listed;
}

TEST_F(AlternativesList, OutputFileChangesAreFlagged)
{
    write("a/a.alt", "x\n");
    write("a/a.out", "first\n");
    write("c/c.alt", "x\n");
    write("c/c.out", "first\n");
    const timespec t{1700000000, 100};
    set_mtime("a/a.out", t);
    set_mtime("c/c.out", t);
    ASSERT_EQ(altern_update_directory(), 1);

    timespec check{};  // never checked: every output counts as changed
    EXPECT_EQ(altern_files_modified(&check), 2);
    // Nothing changed since.
    check = timespec{t.tv_sec, t.tv_nsec};
    EXPECT_EQ(altern_files_modified(&check), 0);
    // Rewritten one nanosecond after the check.
    check = timespec{t.tv_sec, t.tv_nsec};
    set_mtime("a/a.out", timespec{t.tv_sec, t.tv_nsec + 1});
    EXPECT_EQ(altern_files_modified(&check), 1);
    ASSERT_EQ(search_altern_list("a"), 1);
    EXPECT_EQ(get_current_altern_list_flag(), 1);
    ASSERT_EQ(search_altern_list("c"), 1);
    EXPECT_EQ(get_current_altern_list_flag(), 0);
    // Rewritten with another size but the old time stamp.
    write("c/c.out", "second, longer\n");
    set_mtime("c/c.out", t);
    check = timespec{t.tv_sec + 10, 0};
    EXPECT_EQ(altern_files_modified(&check), 1);
    ASSERT_EQ(search_altern_list("c"), 1);
    EXPECT_EQ(get_current_altern_list_flag(), 1);
    // Rewritten in place to the same size, its time put back: seen by the
    // check after the one that saw it.
    rewrite_keeping_time("a/a.out", "fresh\n");
    EXPECT_EQ(altern_files_modified(&check), 1);
    ASSERT_EQ(search_altern_list("a"), 1);
    EXPECT_EQ(get_current_altern_list_flag(), 1);
    EXPECT_EQ(altern_files_modified(&check), 0);
    // A lost output file removes its alternative.
    fs::remove("c/c.out");
    LogCapture log;
    EXPECT_EQ(altern_files_modified(&check), -1);
    EXPECT_EQ(log.count("Alternative c no longer accessible, removing from list"), 1);
    EXPECT_EQ(names(), std::vector<std::string>{"a"});
}

} // namespace
