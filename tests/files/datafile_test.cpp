// Data-file reader, top level: broken files against their exact message
// transcript (nothing read before or after the fault is lost), releases,
// species and stock blocks, run settings and the saved comment banner.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/defaults.h"
#include "engine/records.h"
#include "files/datafile.h"
#include "files/datafile_test_util.h"
#include "files/tokenizer.h"
#include "engine/run_state.h"
#include "support/fixture_river.h"

namespace {

// The files a reading of `top` opened besides `top` itself: what the
// include scan must find.
std::set<std::string> files_the_reading_includes(const std::string &top)
{
    LogCapture log;
    opened_recording opened;
    // The return value is not checked: a reading that stops at a fault still shows every include
    // it reached before stopping, and that list is all the caller wants.
    parse_datafile(top.c_str(), 0, 0);
    std::set<std::string> read;
    for (const opened_input &f : opened.files())
        if (f.path != top) read.insert(f.path);
    return read;
}

// Walks the singly linked list from run.releases through next. An empty list gives 0. Tests take a
// count before and after a reading, because the fixture's river already holds releases of its own.
int count_releases()
{
    int n = 0;
    for (release *r = run.releases; r; r = r->next) ++n;
    return n;
}

// Adds nothing to DataFileFixture. It gives the plain tests a suite name of their own, apart from
// the parameterised BrokenFileTest.
class DataFileTest : public DataFileFixture {};

// ---------------------------------------------------------------------------
// Broken files: every case sets ufree before the fault and fork_threshold
// after it; both must survive, and the errors and warnings must read
// exactly as given ({DIR} stands for the test directory).

struct BrokenCase {
    // Becomes the suffix of the generated test name, so it may hold only letters, digits and
    // underscores. Every entry below keeps to that.
    const char *name;
    const char *body;         // between "ufree 0.05" (line 2) and "fork_threshold 0.25"
    const char *transcript;   // errors and warnings, in order
    int releases_added;       // releases the file leaves beyond the river's own
    const char *extra_file;   // optional second file: "name\ntext"
};

// An include whose name is longer than a word, and a file named by the
// start the tokenizer keeps of it, which would set ufree were it read.
const std::string long_include = "include " + std::string(130, 'i') + "\n";
const std::string long_include_said =
    "ERROR: word longer than 128 characters: {" + std::string(40, 'i') + "...}\n"
    "ERROR: \tLine: 3, File: {bad.dat}\n"
    "ERROR: include {" + std::string(40, 'i') + "...} refused: its name is longer than 128 characters\n"
    "ERROR: \tLine: 3, File: {bad.dat}\n";
// Sits under the 128-letter name the tokenizer keeps of the longer word. If the include took that
// cut name, it would read ufree 0.9 and the check for 0.05 would fail.
const std::string cut_name_file = std::string(128, 'i') + "\nversion 7\nufree 0.9\n";

const BrokenCase broken_cases[] = {
    {"unknown_keyword", "bogus_word 1 2\n",
     "ERROR: unknown command {bogus_word}: line discarded\n"
     "ERROR: \tLine: 3, File: {bad.dat}\n",
     0, nullptr},
    {"unknown_number_keyword", "12 13 14\n",
     "ERROR: unknown command {12}, which is a number.\n\tSkipping all numbers until a non-numeric "
     "token is reached.\n"
     "ERROR: \tLine: 3, File: {bad.dat}\n",
     0, nullptr},
    {"bad_number", "gas_dissp_exp 0.x3\n",
     "ERROR: looking for a floating point number, found {0.x3}: line discarded\n"
     "ERROR: \tLine: 3, File: {bad.dat}\n"
     "ERROR: Parsing float for gas dissp exp for run 0.\n"
     "ERROR: \tLine: 3, File: {bad.dat}\n",
     0, nullptr},
    {"unknown_species_in_release",
     "release Cutthroat Fork_Site 100\n\tnumber [0] 5000\n\tlength 120\nend release\n",
     "ERROR: unknown species {Cutthroat}: data discarded\n"
     "ERROR: \tLine: 3, File: {bad.dat}\n",
     0, nullptr},
    {"missing_segment", "reach Nowhere_Pool\n\tpred_dist 2.5\nend reach\n",
     "ERROR: reach Nowhere Pool does not exist: I will try and discard data.\n"
     "ERROR: \tLine: 3, File: {bad.dat}\n"
     "ERROR: \tDiscarded the data for reach Nowhere Pool\n"
     "ERROR: \tLine: 5, File: {bad.dat}\n",
     0, nullptr},
    {"bad_start_day_then_good_blocks",
     "release Steelhead Fork_Site early\n\tnumber [0] 5000\nend release\n"
     "release Steelhead Fork_Site 120\n\tnumber [0] 7000\nend release\n",
     "ERROR: looking for an integer number, found {early}: line discarded\n"
     "ERROR: \tLine: 3, File: {bad.dat}\n"
     "ERROR: Parsing starting date for release at Fork Site: release not created.\n"
     "ERROR: \tLine: 3, File: {bad.dat}\n",
     1, nullptr},
    {"unknown_release_to_modify",
     "modify_release Steelhead Fork_Site 33\n\tlength 99\nend release\n",
     "ERROR: unknown release at {Fork Site}: discarding line.\n You should get a large number of "
     "error messages.\n"
     "ERROR: \tLine: 3, File: {bad.dat}\n",
     0, nullptr},
    {"missing_include", "include not_there.dat\n",
     "ERROR: could not open file {{DIR}/not_there.dat}: No such file or directory\n"
     "ERROR: \tLine: 3, File: {bad.dat}\n",
     0, nullptr},
    {"include_loop", "include loop.dat\n",
     "ERROR: include {bad.dat} refused: that file is already being read\n"
     "ERROR: \tLine: 2, File: {loop.dat}\n",
     0, "loop.dat\nversion 7\ninclude bad.dat\nhw_flow_prop 0.5\n"},
    {"include_name_longer_than_a_word", long_include.c_str(), long_include_said.c_str(), 0,
     cut_name_file.c_str()},
    // A byte from 128 up ends the word, not the name: the file its first
    // part names would set ufree were it read.
    {"include_name_going_on_past_its_word", "include x\xc3\xa9.dat\n",
     "ERROR: include {x\\xc3\\xa9.dat} refused: a name holds only letters, digits and . / _ + - ~\n"
     "ERROR: \tLine: 3, File: {bad.dat}\n",
     0, "x\nversion 7\nufree 0.9\n"},
};

class BrokenFileTest : public DataFileFixture,
                       public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenFileTest, ReportsTheFaultAndKeepsWhatSurroundsIt)
{
    // The case comes from broken_cases through INSTANTIATE_TEST_SUITE_P below. Only two entries
    // carry a second file besides the include-loop case.
    const BrokenCase &c = GetParam();
    if (c.extra_file) {
        std::string spec = c.extra_file;
        // Only the first newline splits the spec: the name comes before it and everything after it
        // is the file's text. The extra file is written before bad.dat so an include in the body
        // can find it.
        size_t nl = spec.find('\n');
        write_file(spec.substr(0, nl), spec.substr(nl + 1));
    }
    std::string path = write_file(
        "bad.dat", std::string("version 7\nufree 0.05\n") + c.body + "fork_threshold 0.25\n");
    // The count is taken before the reading, so only the releases this file adds are compared.
    int before = count_releases();
    LogCapture log;
    // Returns 1 even though the file is broken: a fault inside the file does not fail the reading.
    // A file that cannot be opened gives 0 instead, as MissingFileIsReportedAndReadsNothing shows.
    ASSERT_EQ(parse_datafile(path.c_str(), 0, 0), 1);
    EXPECT_EQ(problems(log), with_dir(c.transcript));
    // ufree was set before the fault and fork_threshold after it. Both holding their values shows
    // the reading neither lost earlier values nor stopped at the fault.
    EXPECT_FLOAT_EQ(run.ufree, 0.05f);
    EXPECT_FLOAT_EQ(run.fork_threshold, 0.25f);
    EXPECT_EQ(count_releases(), before + c.releases_added);
}

// Each case is named after its name field, so a failure reports the case by that name.
INSTANTIATE_TEST_SUITE_P(Cases, BrokenFileTest, ::testing::ValuesIn(broken_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// A data file's name is said with its control bytes escaped wherever a
// message names it: not there, empty, at the place of an error (the
// reader's and the tokenizer's), and in the warning of a control file's
// releases.
TEST_F(DataFileTest, ItsNameIsSaidWithItsControlBytesEscaped)
{
    // One row for each place a message names the data file. The tokenizer row builds its string
    // with an explicit length of 16: "version 7\n" is 10, "ufree" is 5, plus the NUL byte. Without
    // the length the string would stop before that byte.
    const struct {
        const char *what;
        bool made;
        std::string text;
        const char *said;
    } rows[] = {
        {"not there", false, "", "ERROR: Unable to open data file {DIR}/n\\x1b[31m\\xc3\\xa9.dat\n"},
        {"empty", true, "", "ERROR: data file {DIR}/n\\x1b[31m\\xc3\\xa9.dat is empty\n"},
        {"an error of the reader", true, "version 7\nbogus_word 1\n", "\tLine: 2, File: {"},
        {"an error of the tokenizer", true, std::string("version 7\nufree\0", 16), "\tLine: 2, File: {"},
    };
    // Holds a control byte and bytes from 128 up. The expected text writes each of these as a \x
    // escape with two hex digits.
    const std::string name = "n\x1b[31m\xc3\xa9.dat";
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        // Removed on every row: the "not there" row needs no file, and each later row writes its
        // own text afresh.
        std::filesystem::remove(dir() + "/" + name);
        if (row.made)
            write_file(name, row.text);
        LogCapture log;
        (void)parse_datafile((dir() + "/" + name).c_str(), 0, 0);
        const std::string text = problems(log);
        // with_dir puts the test directory in place of {DIR}. The two rows that only give "\tLine:
        // 2, File: {" check that an error line names the file in its usual form.
        EXPECT_NE(text.find(with_dir(row.said)), std::string::npos) << text;
        EXPECT_NE(text.find("n\\x1b[31m\\xc3\\xa9.dat"), std::string::npos) << text;
        // No raw control byte may reach the log anywhere, not just in the part checked above.
        EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    }
    LogCapture log;
    // The arguments are the control file's name, the number of releases it added, and the data
    // file's name. Both names must come out escaped in the one warning.
    say_control_file_releases("c\x1b[32m.ctrl", 2, name.c_str());
    EXPECT_EQ(problems(log), "Warning: output control file {c\\x1b[32m.ctrl} added 2 releases: they are played with "
                             "those of the data file {n\\x1b[31m\\xc3\\xa9.dat}\n");
}

// The end of the file inside a block: the values read before it stay.
TEST_F(DataFileTest, EndOfFileInsideABlockKeepsItsValues)
{
    std::string path = write_file("eof.dat", "version 7\nufree 0.05\ndam Lower_Dam\n\tspill_cap 321\n");
    LogCapture log;
    ASSERT_EQ(parse_datafile(path.c_str(), 0, 0), 1);
    EXPECT_EQ(problems(log),
              "Warning: encountered EOF before end statement while parsing dam Lower Dam\n"
              "Warning: \tLine: 4, File: {eof.dat}\n");
    // spill_cap was read before the end of the file and is kept, even though the block was never
    // closed.
    EXPECT_FLOAT_EQ(FixtureRiver::seg("Lower Dam")->dam->spill_cap, 321.0f);
    EXPECT_FLOAT_EQ(run.ufree, 0.05f);
}

// The end of the file inside a release block: the warning names the
// release as the file writes it, with the line of its head; what was read
// of a new release is kept.
TEST_F(DataFileTest, EndOfFileInsideAReleaseNamesIt)
{
    // line is the file's last line, where the end of the file was met. The warning's "of line N"
    // gives the line of the release's head instead. releases_added is 1 in the modify case too,
    // because the release block written before it adds one and modifying adds none.
    const struct {
        const char *what;
        std::string body;
        std::string warning;
        int line;
        int releases_added;
    } cases[] = {
        {"release with its stock",
         "release Steelhead Fork_Site 100\n\tstock Wild_Stock\n\tnumber [0] 5000\n",
         "release Steelhead Fork_Site 100 (stock Wild_Stock) of line 3", 5, 1},
        {"release of the species' own stock", "add_release chinook_1 FORK_SITE 95\n\tlength 110\n",
         "release chinook_1 FORK_SITE 95 of line 3", 4, 1},
        {"release to modify",
         "release Steelhead Fork_Site 100\nend release\nmodify_release Steelhead Fork_Site 100\n\tlength 99\n",
         "modify_release Steelhead Fork_Site 100 of line 5", 6, 1},
    };
    for (const auto &c : cases) {
        // Every case writes over open.dat. Each count is taken just before its own reading, so
        // releases from earlier cases do not skew it.
        std::string path = write_file("open.dat", "version 7\nufree 0.05\n" + c.body);
        const int before = count_releases();
        LogCapture log;
        ASSERT_EQ(parse_datafile(path.c_str(), 0, 0), 1) << c.what;
        EXPECT_EQ(problems(log), "Warning: encountered EOF before end statement while parsing " + c.warning +
                                     ": taken as ended there\n"
                                     "Warning: \tLine: " + std::to_string(c.line) + ", File: {open.dat}\n")
            << c.what;
        // A release cut short by the end of the file is still added, with what was read of it.
        EXPECT_EQ(count_releases(), before + c.releases_added) << c.what;
    }
}

TEST_F(DataFileTest, MissingFileIsReportedAndReadsNothing)
{
    LogCapture log;
    std::string path = dir() + "/absent.dat";
    // Returns 0 only when the file cannot be opened. The message must name the full path and
    // appear exactly once.
    EXPECT_EQ(parse_datafile(path.c_str(), 0, 0), 0);
    EXPECT_EQ(log.count("Unable to open data file " + path + "\n"), 1);
}

// A top-level "end" stops the reading unless it closes an old run frame.
TEST_F(DataFileTest, RunFramesNestAndTopLevelEndStops)
{
    // "run 0 ... end run" is an old run frame. The reader warns that "run" is outdated, and "end
    // run" closes the frame instead of ending the reading. The bare "end" after fork_threshold is
    // at the top level and stops the reading, so hw_flow_prop is never read.
    std::string path = write_file("frames.dat",
                                  "version 7\nrun 0\n\tufree 0.3\nend run\n"
                                  "fork_threshold 0.4\nend\nhw_flow_prop 0.7\n");
    LogCapture log;
    parse_datafile(path.c_str(), 0, 0);
    EXPECT_FLOAT_EQ(run.ufree, 0.3f);
    EXPECT_FLOAT_EQ(run.fork_threshold, 0.4f);
    // 1.0 is what hw_flow_prop held before the reading. It stays because the line that would set
    // 0.7 comes after the stop.
    EXPECT_FLOAT_EQ(run.hw_flow_prop, 1.0f); // after the end: not read
    EXPECT_EQ(log.count("outdated token {run}, ignoring\n"), 1);
}

// A top-level "end" inside an included file ends the reading and every
// open file is closed again.
TEST_F(DataFileTest, EndInsideAnIncludedFileClosesEverything)
{
    // The "end" in inner.dat stops the whole reading. So neither ufree 0.99 nor outer.dat's
    // fork_threshold 0.9 is read.
    write_file("inner.dat", "version 7\nufree 0.11\nend\nufree 0.99\n");
    std::string path = write_file("outer.dat", "version 7\ninclude inner.dat\nfork_threshold 0.9\n");
    parse_datafile(path.c_str(), 0, 0);
    EXPECT_FLOAT_EQ(run.ufree, 0.11f);
    // The include stack must be empty again after the stop, and a later reading must start from
    // nothing.
    EXPECT_FALSE(can_pop_buf());
    // The reader works again afterwards.
    std::string again = write_file("again.dat", "version 7\nfork_threshold 0.33\n");
    parse_datafile(again.c_str(), 0, 0);
    EXPECT_FLOAT_EQ(run.fork_threshold, 0.33f);
}

// A data file read while another reader has files waiting on the include
// stack ends at its own end and leaves that reader's files alone.
TEST_F(DataFileTest, OuterIncludeStackIsLeftAlone)
{
    std::string outer_path = write_file("outer.alt", "version 7\n");
    // Opened and pushed by hand, to stand for another reader whose file is still waiting on the
    // include stack.
    parse_context *outer = open_to_parse(outer_path.c_str());
    ASSERT_NE(outer, nullptr);
    push_buf(outer);
    write_file("inc.dat", "version 7\nfork_threshold 0.31\n");
    std::string path = write_file("inner.dat", "version 7\ninclude inc.dat\nufree 0.021\n");
    // The inner reading pushes and pops inc.dat itself. It must stop at its own end, not pop or
    // close outer.
    parse_datafile(path.c_str(), 0, 0);
    EXPECT_FLOAT_EQ(run.ufree, 0.021f);
    EXPECT_FLOAT_EQ(run.fork_threshold, 0.31f);
    ASSERT_TRUE(can_pop_buf());
    // outer must be the one entry left. It is popped before close_after_parse, so the stack never
    // holds a closed context.
    EXPECT_EQ(pop_buf(), outer);
    close_after_parse(outer);
}

// The files a data file includes are found without reading it, as the
// reading finds them: an include in any case or abbreviated, inside a
// block, relative to the including file's folder (the folder a link
// leads to), from the home folder; nothing is said (not for a file that
// cannot be opened either) and the model stays as it was.
TEST_F(DataFileTest, IncludesAreFoundAsTheReadingFindsThem)
{
    namespace fs = std::filesystem;
    // HOME is pointed into the test directory so that "~/h.dat" resolves there. The old value is
    // put back at the end of the test.
    const char *home = std::getenv("HOME");
    const std::string old_home = home ? home : "";
    setenv("HOME", (dir() + "/home").c_str(), 1);
    for (const char *folder : {"sub", "home", "other"}) fs::create_directories(dir() + "/" + folder);
    // The link is relative to home, so home/link/d.dat is other/d.dat. d.dat's "include e.dat"
    // must then resolve in other, the folder the link leads to, where e.dat exists.
    fs::create_directory_symlink("../other", dir() + "/home/link");
    // Covers the ways of writing an include: "INCLUDE" in capitals, "Inc" abbreviated inside a
    // reach block, "i" with a home path, and a file that does not exist. The ufree 0.5 at the end
    // would show if the scan set values.
    const std::string top = write_file("top.dat", "version 7\nINCLUDE sub/a.dat\nreach Fork_Reach\n\tInc b.dat\n"
                                                  "end reach\ni ~/h.dat\ninclude missing.dat\nufree 0.5\n");
    // "../c.dat" is resolved from sub, the including file's folder, so it names dir/c.dat. The
    // trailing comment is not part of the name.
    write_file("sub/a.dat", "version 7\ninclude ../c.dat # a comment\n");
    write_file("b.dat", "version 7\n");
    write_file("c.dat", "version 7\nfork_threshold 0.25\n");
    write_file("home/h.dat", "version 7\ninclude link/d.dat\n");
    write_file("other/d.dat", "version 7\ninclude e.dat\n");
    write_file("other/e.dat", "version 7\n");

    // The reading's own list is the reference. It lacks missing.dat because that file could not be
    // opened.
    const std::set<std::string> read = files_the_reading_includes(top);
    EXPECT_EQ(read, (std::set<std::string>{dir() + "/sub/a.dat", dir() + "/b.dat", dir() + "/c.dat",
                                           dir() + "/home/h.dat", dir() + "/other/d.dat", dir() + "/other/e.dat"}));
    // Set to 0.07, apart from the file's 0.5, so any value the scan wrongly applies would show up.
    run.ufree = 0.07f;
    LogCapture log;
    const std::vector<std::string> found = data_file_includes(top.c_str());
    EXPECT_EQ(problems(log), "");
    EXPECT_FLOAT_EQ(run.ufree, 0.07f);
    std::set<std::string> expected = read;
    // The scan lists the file that could not be opened, which the reading could not record, and
    // says nothing about it.
    expected.insert(dir() + "/missing.dat");
    EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), expected);
    // The vector is compared by size as well, since the set comparison above would hide a file
    // listed twice.
    EXPECT_EQ(found.size(), expected.size()) << "each file once";
    setenv("HOME", old_home.c_str(), 1);
}

// The scan takes an include where the reading takes it, and no other:
// what the reading drops (the rest of an "end" line, a comment, a line
// with a word it cannot use, all that follows the end of the reading) it
// drops.
TEST_F(DataFileTest, IncludeScanFollowsWhatTheReadingDrops)
{
    struct Row {
        const char *what;
        const char *lines; // after "version 7"
        std::vector<const char *> included;
    };
    // Each row pairs the lines after "version 7" with the include names both the reading and the
    // scan must find. Numbers left over from an unknown command are skipped, so an include after
    // them counts. "version 7", and obsolete numbers likewise, let a following include through. A
    // bad number drops the rest of its line, include and all. "include" in the place of a word,
    // such as a date, a segment or a block's name, is taken as that word.
    const std::vector<Row> rows = {
        {"after end of a block", "reach Fork_Reach\nend reach (Fork_Reach) include x.dat\n", {}},
        {"after END of a block", "reach Fork_Reach\nEND reach include x.dat\n", {}},
        {"right after end", "reach Fork_Reach\nend include x.dat\ninclude y.dat\n", {"y.dat"}},
        {"in a block", "reach Fork_Reach\n\tinclude x.dat\nend reach\n", {"x.dat"}},
        {"in a block after an array", "reach Fork_Reach\n\tflow 1 2 [5] 3 include x.dat\nend reach\n", {"x.dat"}},
        {"on the line after end", "reach Fork_Reach\nend reach\ninclude x.dat\n", {"x.dat"}},
        {"in a comment", "# include x.dat\nufree 0.5 # include y.dat\n", {}},
        // What ends the whole reading ends the scan.
        {"after a top-level end", "end\ninclude x.dat\n", {}},
        {"after a top-level end in an include", "include stop.dat\ninclude x.dat\n", {"stop.dat"}},
        {"after the end of an old run frame", "run 1\nend\ninclude x.dat\nend\ninclude y.dat\n", {"x.dat"}},
        {"after an equation's end in a block",
         "species Steelhead\nmigration_eqn 24\n\tparameter 0 1.0\nend\nend species\ninclude x.dat\nend\n"
         "include y.dat\n",
         {"x.dat"}},
        {"after a transport, a powerhouse and an equation in a dam",
         "dam Lower_Dam\nadditional_powerhouse Lower_Dam_Powerhouse_2\ntransport\nend transport\n"
         "end powerhouse\nnsat_day_equation 0\n\tinclude x.dat\nend\nend dam\ninclude y.dat\nend\n"
         "include z.dat\n",
         {"x.dat", "y.dat"}},
        // A powerhouse's name is a name, whatever keyword it begins.
        {"after a powerhouse named like end",
         "dam Lower_Dam\nadditional_powerhouse e\nend\nend\ninclude y.dat\n",
         {"y.dat"}},
        {"after a powerhouse named like end on the line after",
         "dam Lower_Dam\nadditional_powerhouse\ne\nend\nend\ninclude y.dat\n",
         {"y.dat"}},
        {"after a word a block does not know", "dam Lower_Dam\nfrobnicate e\nend\ninclude y.dat\n", {"y.dat"}},
        {"in a release whose species is unknown",
         "modify_release Nosuch 10\n\tinclude x.dat\nend\ninclude y.dat\n", {"x.dat", "y.dat"}},
        // A line the reading drops, the scan drops.
        {"after an unknown command", "frobnicate include x.dat\ninclude y.dat\n", {"y.dat"}},
        {"after unknown numbers", "12 13 include x.dat\n", {"x.dat"}},
        {"after a version that is no number", "version seven include x.dat\ninclude y.dat\n", {"y.dat"}},
        {"after a version", "version 7 include x.dat\n", {"x.dat"}},
        {"after a float that is none", "ufree fast include x.dat\nhw_flow_prop 0.5 include y.dat\n", {"y.dat"}},
        {"after flags that are none", "runtime_settings -1 include x.dat\n", {}},
        {"after a day that is none", "water_travel_first_day 1.5 include x.dat\n", {}},
        {"after obsolete numbers", "water_temp 1 2 3 include x.dat\n", {"x.dat"}},
        // "include" where the reading takes a word is that word.
        {"as a date", "rt_report_date include x.dat\n", {}},
        {"as a segment", "water_travel_upper_segment include x.dat\n", {}},
        {"as a block's name", "species include x.dat\nend\ninclude y.dat\n", {"y.dat"}},
        // A name longer than a word names no file, the one its start names
        // neither.
        {"a name longer than a word", long_include.c_str(), {}},
        // A name going on past its word names no file, its first part
        // neither; one ending at a comment is whole.
        {"a name going on past its word", "include x\xc3\xa9.dat\ninclude y.dat\n", {"y.dat"}},
        {"a name with a control byte", "include x.dat\x1b[31m\n", {}},
        {"a name ending at a comment", "include y.dat# x.dat\n", {"y.dat"}},
        {"a name ending at a form feed", "include y.dat\f\n", {"y.dat"}},
    };
    // These files exist so that any wrong name the scan or the reading took would be opened and
    // show up. One is named by the 128-letter cut of the long word. "x" is the part before the
    // bytes from 128 up. stop.dat holds a top-level end.
    write_file(std::string(128, 'i'), "version 7\n");
    write_file("x", "version 7\n");
    write_file("x.dat", "version 7\n");
    write_file("y.dat", "version 7\n");
    write_file("z.dat", "version 7\n");
    write_file("stop.dat", "version 7\nend\n");
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // top.dat is written over for each row. Both the reading and the scan then run on the same
        // text and are checked against one expected set.
        const std::string top = write_file("top.dat", std::string("version 7\n") + row.lines);
        std::set<std::string> expected;
        for (const char *name : row.included)
            expected.insert(dir() + "/" + name);
        const std::set<std::string> read = files_the_reading_includes(top);
        EXPECT_EQ(read, expected) << "the reading";
        const std::vector<std::string> found = data_file_includes(top.c_str());
        EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), expected) << "the scan";
    }
}

// ---------------------------------------------------------------------------
// Run settings of the top level.

TEST_F(DataFileTest, RunSettings)
{
    std::string path = write_file("run.dat",
                                  "version 7\n"
                                  "gas_dissp_exp 0.3\nhw_flow_prop 0.8\nufree 0.05\n"
                                  "fork_threshold 0.2\nruntime_settings 5\n"
                                  "mortality_class SIMPLE\n"
                                  "flow_indicator_segment Upper_Dam\n"
                                  "water_travel_upper_segment Fork_Reach\n"
                                  "water_travel_lower_segment lower_dam\n"
                                  "water_travel_first_day 100\nwater_travel_last_day 500\n"
                                  "rt_report_date 2026-06-01\n");
    LogCapture log;
    parse_datafile(path.c_str(), 0, 0);
    EXPECT_FLOAT_EQ(run.gas_dissp_exp, 0.3f);
    EXPECT_FLOAT_EQ(run.hw_flow_prop, 0.8f);
    EXPECT_EQ(run.runtime_settings, 5u);
    // The word SIMPLE is read as class 1.
    EXPECT_EQ(run.mortality_class, 1);
    EXPECT_EQ(run.flow_indicator_segment, FixtureRiver::seg("Upper Dam"));
    EXPECT_EQ(run.water_travel_upper_segment, FixtureRiver::seg("Fork Reach"));
    EXPECT_EQ(run.water_travel_lower_segment, FixtureRiver::seg("Lower Dam"));
    EXPECT_EQ(run.water_travel_first_day, 100);
    EXPECT_EQ(run.water_travel_last_day, 365); // clipped to the season
    EXPECT_EQ(run.rt_report_date, "2026-06-01");
    EXPECT_EQ(problems(log), "Warning: day 500 lies outside the season (0 to 365): using 365\n"
                             "Warning: \tLine: 12, File: {run.dat}\n");
}

struct SegmentWordCase {
    const char *text;
    const char *indicator; // expected flow indicator segment; "" none
    const char *transcript;
};

TEST_F(DataFileTest, FlowIndicatorAndMortalityClassWords)
{
    // "none" clears the indicator without a word. An additional powerhouse is accepted. A missing
    // segment, or one of the wrong kind, is refused with its name and kind. The water travel and
    // mortality cases never touch the flow indicator, so it must still be Upper Dam after each of
    // them.
    const SegmentWordCase cases[] = {
        {"flow_indicator_segment none\n", "", ""},
        {"flow_indicator_segment Lower_Dam_Powerhouse_2\n", "Lower Dam Powerhouse 2", ""},
        {"flow_indicator_segment Gone_Dam\n", "",
         "Warning: Gone Dam does not exist: proceeding with no flow segment indicator.\n"
         "Warning: \tLine: 2, File: {w.dat}\n"},
        // A segment of the wrong kind is said with its kind.
        {"flow_indicator_segment Main_Headwater\n", "",
         "Warning: Main Headwater is a headwater: flow_indicator_segment takes a dam or an additional powerhouse; "
         "proceeding with no flow segment indicator.\n"
         "Warning: \tLine: 2, File: {w.dat}\n"},
        {"flow_indicator_segment Fork_Reach\n", "",
         "Warning: Fork Reach is a reach: flow_indicator_segment takes a dam or an additional powerhouse; "
         "proceeding with no flow segment indicator.\n"
         "Warning: \tLine: 2, File: {w.dat}\n"},
        {"water_travel_upper_segment Main_Headwater\n", "Upper Dam",
         "Warning: Main Headwater is a headwater: a water travel segment is a reach or a dam; proceeding with "
         "default water travel segment indicator.\n"
         "Warning: \tLine: 2, File: {w.dat}\n"},
        {"water_travel_lower_segment Lower_Dam_Powerhouse_2\n", "Upper Dam",
         "Warning: Lower Dam Powerhouse 2 is an additional powerhouse: a water travel segment is a reach or a dam; "
         "proceeding with default water travel segment indicator.\n"
         "Warning: \tLine: 2, File: {w.dat}\n"},
        {"water_travel_lower_segment Gone_Dam\n", "Upper Dam",
         "Warning: Gone Dam not found: proceeding with default water travel segment indicator.\n"
         "Warning: \tLine: 2, File: {w.dat}\n"},
        {"mortality_class drowned\n", "Upper Dam",
         "ERROR: Invalid mortality class for run 0 - using class gas_pred.\n"
         "ERROR: \tLine: 2, File: {w.dat}\n"},
    };
    for (const SegmentWordCase &c : cases) {
        SCOPED_TRACE(c.text);
        // Both values are reset before every case, so each case starts from the same state and the
        // expected "Upper Dam" means the file left the indicator alone.
        run.flow_indicator_segment = FixtureRiver::seg("Upper Dam");
        run.mortality_class = 1;
        std::string path = write_file("w.dat", std::string("version 7\n") + c.text);
        LogCapture log;
        parse_datafile(path.c_str(), 0, 0);
        EXPECT_EQ(problems(log), c.transcript);
        // An empty indicator means the expected segment is null.
        EXPECT_EQ(run.flow_indicator_segment,
                  *c.indicator ? FixtureRiver::seg(c.indicator) : nullptr);
    }
    // 484 set the class to 1 before the last case. The refused word "drowned" falls back to
    // gas_pred, which is stored as 0.
    EXPECT_EQ(run.mortality_class, 0);
}

// ---------------------------------------------------------------------------
// Releases.

release *newest_release() { return run.releases; }

TEST_F(DataFileTest, ReleaseNumbersByVersion)
{
    // In version 7, index i of number names step 2i. So "[*] 100" fills every even step and leaves
    // the odd ones at 0. In ReleaseBlockFields, "[1:2] 30000" lands on steps 2 and 4 while step 3
    // stays 0.
    std::string v7 = write_file("v7.dat", "version 7\nrelease Steelhead Fork_Site 110\n"
                                          "\tnumber [*] 100\nend release\n");
    parse_datafile(v7.c_str(), 0, 0);
    // New releases are put at the head of run.releases, so the head is the one just read.
    release *r = newest_release();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->start_date, 110);
    EXPECT_EQ(r->species, &specs[1]);
    for (int k = 0; k < STEPS_IN_SEASON; ++k)
        ASSERT_FLOAT_EQ(r->number[k], k % 2 == 0 ? 100.0f : 0.0f) << "step " << k;
    ASSERT_NE(r->path, nullptr);
    // The release's path begins at Fork Reach, the segment of the fixture river on which Fork Site
    // lies.
    EXPECT_EQ(r->path->seg, FixtureRiver::seg("Fork Reach"));

    // Has no version line. The reader warns once and takes each index of number as one step, so
    // "[*] 100" fills every step.
    std::string v0 = write_file("v0.dat", "release Steelhead Fork_Site 111\n\tnumber [*] 100\nend release\n");
    LogCapture log;
    parse_datafile(v0.c_str(), 0, 0);
    r = newest_release();
    EXPECT_EQ(r->start_date, 111);
    for (int k = 0; k < STEPS_IN_SEASON; ++k) ASSERT_FLOAT_EQ(r->number[k], 100.0f);
    EXPECT_EQ(log.count("No version known for this file, parsing token number.\n"), 1);
}

TEST_F(DataFileTest, ReleaseBlockFields)
{
    // add_release works like release here. "chinook_1" and "FORK_SITE" are found ignoring case,
    // with underscores standing for blanks. rt_stock and rt_data_date create rtinfo, which stays
    // null otherwise.
    std::string path = write_file("rls.dat",
                                  "version 7\nadd_release chinook_1 FORK_SITE 95\n"
                                  "\tstock Wild_Stock\n\tvitality 0.8\n\tvitality_change 0.01\n"
                                  "\tsmolt_onset 90\n\tsmolt_finish 130\n\tlength 110\n"
                                  "\trt_stock Upriver\n\trt_data_date 120\n"
                                  "\tnumber [0] 40000 [1:2] 30000\nend release\n");
    LogCapture log;
    parse_datafile(path.c_str(), 0, 0);
    EXPECT_EQ(problems(log), "");
    release *r = newest_release();
    EXPECT_EQ(r->species, &specs[0]);
    EXPECT_EQ(r->stock, stocks[0].get());
    EXPECT_FLOAT_EQ(r->vitality, 0.8f);
    EXPECT_FLOAT_EQ(r->vitality_change, 0.01f);
    EXPECT_EQ(r->smolt_onset, 90);
    EXPECT_EQ(r->smolt_finish, 130);
    EXPECT_FLOAT_EQ(r->length, 110.0f);
    ASSERT_NE(r->rtinfo, nullptr);
    EXPECT_EQ(r->rtinfo->stock_name, "Upriver");
    EXPECT_EQ(r->rtinfo->data_date, 120);
    EXPECT_FLOAT_EQ(r->number[0], 40000.0f);
    EXPECT_FLOAT_EQ(r->number[2], 30000.0f);
    EXPECT_FLOAT_EQ(r->number[4], 30000.0f);
    EXPECT_FLOAT_EQ(r->number[3], 0.0f);
}

TEST_F(DataFileTest, ReleaseStockGenericAndUnknown)
{
    std::string path = write_file("st.dat", "version 7\nrelease Steelhead Fork_Site 100\n"
                                            "\tstock Generic\n\tstock Hatchery_X\n\tlength 150\n"
                                            "end release\n");
    LogCapture log;
    parse_datafile(path.c_str(), 0, 0);
    release *r = newest_release();
    EXPECT_EQ(r->stock, &specs[1].stock);
    EXPECT_FLOAT_EQ(r->length, 150.0f);
    EXPECT_EQ(problems(log),
              "ERROR: unknown stock {Hatchery X} for release at Fork Site: line discarded\n"
              "ERROR: \tLine: 4, File: {st.dat}\n");
}

TEST_F(DataFileTest, TwoEqualReleasesAndModifyTouchesTheFirstInListOrder)
{
    // The two releases are equal in species, site and day. The modify block closes with a bare
    // "end", which ends the block and not the reading, so ufree 0.06 is still read.
    std::string path = write_file("two.dat",
                                  "version 7\n"
                                  "release Steelhead Tributary_Site 100\n\tlength 1\nend release\n"
                                  "release Steelhead Tributary_Site 100\n\tlength 2\nend release\n"
                                  "modify_release Steelhead Tributary_Site 100\n\tlength 3\nend\n"
                                  "ufree 0.06\n");
    int before = count_releases();
    parse_datafile(path.c_str(), 0, 0);
    EXPECT_EQ(count_releases(), before + 2);
    // The release written second sits at the list's head, so modify finds it first and changes its
    // length from 2 to 3. The one written first keeps 1.
    EXPECT_FLOAT_EQ(run.releases->length, 3.0f); // the list's first
    EXPECT_FLOAT_EQ(run.releases->next->length, 1.0f);
    EXPECT_FLOAT_EQ(run.ufree, 0.06f);
}

// A release needs a path: a site the description could not place on a
// segment, or a river without release sites, leaves no release.
TEST_F(DataFileTest, ReleaseAtASiteWithoutPathIsDiscarded)
{
    // The site is made without a segment, so a release there has no path to follow.
    rel_site *nowhere = new_release_site("Dry Gulch");
    ASSERT_EQ(nowhere->seg, nullptr);
    std::string path = write_file("dry.dat", "version 7\nrelease Steelhead Dry_Gulch 100\n"
                                             "\tlength 1\nend release\nufree 0.07\n");
    int before = count_releases();
    LogCapture log;
    parse_datafile(path.c_str(), 0, 0);
    EXPECT_EQ(count_releases(), before);
    EXPECT_EQ(problems(log),
              "ERROR: release site {Dry Gulch} lies on no river segment: data discarded\n"
              "ERROR: \tLine: 2, File: {dry.dat}\n");
    EXPECT_FLOAT_EQ(run.ufree, 0.07f);

    rel_site *saved = release_site;
    // Clearing the site list stands for a river without release sites. It is put back right after
    // the reading so later tests keep their sites. This time the message changes to "unknown
    // site".
    release_site = nullptr;
    LogCapture log2;
    parse_datafile(path.c_str(), 0, 0);
    release_site = saved;
    EXPECT_EQ(count_releases(), before);
    EXPECT_EQ(log2.count("unknown site {Dry Gulch}: data discarded\n"), 1);
}

TEST_F(DataFileTest, ClearFlagRemovesEarlierReleases)
{
    // The fixture must start with releases, or removing them would prove nothing.
    ASSERT_GT(count_releases(), 0);
    std::string path = write_file("clr.dat", "version 7\nrelease Steelhead Fork_Site 100\nend release\n");
    // A second argument of 1 removes the releases held before the reading, so only the file's one
    // release remains.
    parse_datafile(path.c_str(), 1, 0);
    EXPECT_EQ(count_releases(), 1);
}

TEST_F(DataFileTest, ReleaseDaysAreClippedToTheSeason)
{
    // 400 lies past the season's end and -5 before its start. Each is replaced by the nearer
    // bound, 365 or 0, with its own warning.
    std::string path = write_file("day.dat", "version 7\nrelease Steelhead Fork_Site 400\n"
                                             "\tsmolt_onset -5\nend release\n");
    LogCapture log;
    parse_datafile(path.c_str(), 0, 0);
    EXPECT_EQ(newest_release()->start_date, 365);
    EXPECT_EQ(newest_release()->smolt_onset, 0);
    EXPECT_EQ(log.count("day 400 lies outside the season (0 to 365): using 365\n"), 1);
    EXPECT_EQ(log.count("day -5 lies outside the season (0 to 365): using 0\n"), 1);
}

// ---------------------------------------------------------------------------
// Species and stock blocks.

struct PredCoefCase {
    const char *version_line;
    float expected;
};

TEST_F(DataFileTest, ReachPredationCoefficientDoubledUpToVersion3)
{
    // Without a version line, and up to version 3, the coefficients read as 10 are doubled to 20.
    // From version 4 they stay 10. The file sets 10 again in every case, so the doubling never
    // builds on an earlier case's result.
    const PredCoefCase cases[] = {{"", 20.0f}, {"version 3\n", 20.0f}, {"version 4\n", 10.0f}};
    for (const PredCoefCase &c : cases) {
        SCOPED_TRACE(c.version_line);
        // "spec" is accepted for "species". reach_pred_coef_v15_high fills reach_pred_coef_high,
        // as the second check shows.
        std::string path = write_file("sp.dat", std::string(c.version_line) +
                                                    "spec Steelhead\n\treach_pred_coef_mean 10\n"
                                                    "\treach_pred_coef_v15_high 10\nend species\n");
        parse_datafile(path.c_str(), 0, 0);
        EXPECT_FLOAT_EQ(specs[1].reach_pred_coef_mean, c.expected);
        EXPECT_FLOAT_EQ(specs[1].reach_pred_coef_high, c.expected);
    }
}

// Predation coefficients and predator densities below zero would make the
// reaches breed fish until the passage overflows: each is refused with its
// file and line, and the value held before stays.
TEST_F(DataFileTest, NegativePredationInputsAreRefused)
{
    std::string path = write_file("pred.dat",
                                  "version 7\nspecies Steelhead\n"
                                  "\treach_pred_coef_mean -0.5\n\tforebay_pred_coef_low 2\n"
                                  "\ttailrace_pred_coef_high -2147483649\nend species\n"
                                  "reach Fork_Reach\n\tpred_mean Steelhead -1800\n"
                                  "\tpred_mean Chinook_1 0\nend reach\n");
    // The values are taken before the reading so the refusals can be shown to leave them as they
    // were.
    const float coef_before = specs[1].reach_pred_coef_mean;
    const float tailrace_before = specs[1].tailrace_pred_coef_high;
    reach_part *reach = FixtureRiver::seg("Fork Reach")->reach.get();
    const float density_before = reach->pred_mean[1];
    LogCapture log;
    parse_datafile(path.c_str(), 0, 0);
    EXPECT_EQ(problems(log), "ERROR: negative {reach_pred_coef_mean} -0.5 for species Steelhead: not taken\n"
                             "ERROR: \tLine: 3, File: {pred.dat}\n"
                             "ERROR: negative {tailrace_pred_coef_high} -2147483600 for species Steelhead: "
                             "not taken\n"
                             "ERROR: \tLine: 5, File: {pred.dat}\n"
                             "ERROR: negative predator density -1800 for reach Fork Reach: not taken\n"
                             "ERROR: \tLine: 8, File: {pred.dat}\n");
    EXPECT_FLOAT_EQ(specs[1].reach_pred_coef_mean, coef_before);
    EXPECT_FLOAT_EQ(specs[1].tailrace_pred_coef_high, tailrace_before);
    EXPECT_FLOAT_EQ(specs[1].forebay_pred_coef_low, 2.0f);
    EXPECT_FLOAT_EQ(reach->pred_mean[1], density_before);
    EXPECT_FLOAT_EQ(reach->pred_mean[0], 0.0f);
}

TEST_F(DataFileTest, SpeciesBlockFieldsAndEquations)
{
    std::string path = write_file("sp.dat",
                                  "version 7\nspecies Chinook_1\n"
                                  "\tforebay_pred_coef_mean 3.5\n\ttailrace_pred_coef_low 1.5\n"
                                  "\tv_var 120\n\tdrift_var_coef_low 0.5\n"
                                  "\tmigration_eqn 39\n\t\tparameter 0 7 0 20\n\tend migration_eqn\n"
                                  "\tgas_mort_low_slope 2\n"
                                  "\tvb 1 2 3\n"
                                  "end species\nufree 0.08\n");
    LogCapture log;
    parse_datafile(path.c_str(), 0, 0);
    const species &s = specs[0];
    EXPECT_FLOAT_EQ(s.forebay_pred_coef_mean, 3.5f);
    EXPECT_FLOAT_EQ(s.tailrace_pred_coef_low, 1.5f);
    EXPECT_FLOAT_EQ(s.stock.v_var, 120.0f);
    EXPECT_FLOAT_EQ(s.stock.migr_var_coef_low, 0.5f);
    EXPECT_EQ(s.stock.migration_eqn.id, 39);
    // "parameter 0 7 0 20" gives parameter 0 the value 7 and the max 20.
    EXPECT_FLOAT_EQ(s.stock.migration_eqn.param[0].value, 7.0f);
    EXPECT_FLOAT_EQ(s.stock.migration_eqn.param[0].max, 20.0f);
    EXPECT_EQ(s.gas_mort_eqn.id, 19);
    EXPECT_FLOAT_EQ(s.gas_mort_eqn.param[0].value, 0.0002f);
    EXPECT_FLOAT_EQ(run.ufree, 0.08f);
    EXPECT_EQ(problems(log), "Warning: obsolete token {drift_var_coef_low}.  Parsing as "
                             "{migr_var_coef_low}.\n"
                             "Warning: obsolete token {gas_mort_low_slope}.  Attempting to update.\n"
                             "Warning: obsolete token {vb}.  Data discarded.\n"
                             "Warning: \tLine: 11, File: {sp.dat}\n");
}

// Old migration equations: id 29 before version 5 reads as 33; an equation
// 24 up to version 5 has its parameters 5, 6, 7 rotated.
TEST_F(DataFileTest, OldMigrationEquationsAreUpdated)
{
    // Equation 24 in version 5: parameters written as 5=0.3, 6=12 and 7=150 are stored as 5=150,
    // 6=0.3 and 7=12. Each written value moves to the next index, and 7 wraps round to 5.
    std::string path = write_file("m.dat",
                                  "version 5\nspecies Steelhead\n\tmigration_eqn 24\n"
                                  "\t\tparameter 5 0.3\n\t\tparameter 6 12\n\t\tparameter 7 150\n"
                                  "\tend migration_eqn\nend species\n");
    parse_datafile(path.c_str(), 0, 0);
    const equation &eq = specs[1].stock.migration_eqn;
    EXPECT_FLOAT_EQ(eq.param[5].value, 150.0f);
    EXPECT_FLOAT_EQ(eq.param[6].value, 0.3f);
    EXPECT_FLOAT_EQ(eq.param[7].value, 12.0f);

    // Version 4 with equation 29: the id becomes 33. The bare "end" closes the equation block.
    std::string old = write_file("m4.dat", "version 4\nspecies Steelhead\n\tmigration_eqn 29\n"
                                           "\tend\nend species\n");
    LogCapture log;
    parse_datafile(old.c_str(), 0, 0);
    EXPECT_EQ(specs[1].stock.migration_eqn.id, 33);
    EXPECT_EQ(log.count("migration eqn number has changed.  Updating from 29 to 33.\n"), 1);
}

TEST_F(DataFileTest, UnknownSpeciesAndStockBlocksAreReadAndDropped)
{
    float before = specs[0].stock.v_var;
    // The blocks for the unknown species and stock are read through to their ends and dropped with
    // a warning each. Only the Wild_Stock block applies, and ufree after them shows the reading
    // went on.
    std::string path = write_file("u.dat", "version 7\nspecies Cutthroat\n\tv_var 7\nend species\n"
                                           "stock Lost_Run\n\tv_var 8\nend stock\n"
                                           "stock Wild_Stock\n\tv_var 9\nend stock\nufree 0.04\n");
    LogCapture log;
    parse_datafile(path.c_str(), 0, 0);
    // The dropped species block must not have changed any known species, Chinook 1 included.
    EXPECT_FLOAT_EQ(specs[0].stock.v_var, before);
    EXPECT_FLOAT_EQ(stocks[0]->v_var, 9.0f);
    EXPECT_FLOAT_EQ(run.ufree, 0.04f);
    EXPECT_EQ(problems(log), "Warning: unknown species {Cutthroat}: skipping\n"
                             "Warning: \tLine: 2, File: {u.dat}\n"
                             "Warning: unknown stock {Lost Run}: skipping\n"
                             "Warning: \tLine: 5, File: {u.dat}\n");
}

TEST_F(DataFileTest, PredActExpUpdatesEveryPredatorTemperatureEquation)
{
    // One top-level value reaches every species' stock and the separate stock too. Each gets
    // equation 37 with parameter 1 set to it.
    std::string path = write_file("p.dat", "version 7\npred_act_exp 0.15\n");
    parse_datafile(path.c_str(), 0, 0);
    for (const species &s : specs) {
        EXPECT_EQ(s.stock.pred_temp_response_eqn.id, 37);
        EXPECT_FLOAT_EQ(s.stock.pred_temp_response_eqn.param[1].value, 0.15f);
    }
    EXPECT_FLOAT_EQ(stocks[0]->pred_temp_response_eqn.param[1].value, 0.15f);
}

// A river description may write "_" inside its names (it keeps them as
// written); a data file's name token finds such a name as well as one with
// blanks.
TEST_F(DataFileTest, UnderscoreNamesOfTheRiverAreFound)
{
    // spec_names is changed together with specs[1].name, so both lists spell the species with an
    // underscore. Segment, stock and site names are likewise given underscores, as written.
    spec_names[1] = specs[1].name = "Steel_Head";
    stocks[0]->name = "Wild_Stock";
    FixtureRiver::seg("Upper Dam")->seg_name = "Upper_Dam";
    FixtureRiver::site("Fork Site")->name = "Fork_Site";
    std::string path = write_file("u.dat", "version 7\n"
                                           "dam Upper_Dam\n\tspill_cap 123\nend\n"
                                           "species Steel_Head\n\tv_var 44\nend\n"
                                           "stock Wild_Stock\n\tv_var 45\nend\n"
                                           "release Steel_Head Fork_Site 101\nend\n");
    int before = count_releases();
    LogCapture log;
    parse_datafile(path.c_str(), 0, 0);
    EXPECT_EQ(problems(log), "");
    // The segment is now found under its new underscored name. Its block is shown to have reached
    // it through that name.
    EXPECT_FLOAT_EQ(FixtureRiver::seg("Upper_Dam")->dam->spill_cap, 123.0f);
    EXPECT_FLOAT_EQ(specs[1].stock.v_var, 44.0f);
    EXPECT_FLOAT_EQ(stocks[0]->v_var, 45.0f);
    EXPECT_EQ(count_releases(), before + 1);
    EXPECT_EQ(newest_release()->species, &specs[1]);
}

// Every block of a long river's file reaches its own segment: names in
// any case and with underscores, the first of two equal names in list
// order, the type the block names, and the look-ups after a block about an
// unknown reach (which makes and frees a segment of its own).
TEST_F(DataFileTest, BlocksOfALongRiverFindTheirSegments)
{
    // 2000 extra reaches make a long segment list. Each gets "Long Reach i", so block i can be
    // checked against loss_max i+1.
    constexpr int EXTRA = 2000;
    std::vector<river_segment *> extra;
    for (int i = 0; i < EXTRA; ++i) {
        extra.push_back(new_river_segment(REACH_SEG));
        extra.back()->seg_name = "Long Reach " + std::to_string(i);
    }
    // Three segments share the name "Twin" in different cases. The reach block must pick the first
    // reach in list order, not the dam before it and not the later "TWIN".
    river_segment *twin_dam = new_river_segment(DAM_SEG);
    twin_dam->seg_name = "Twin";
    river_segment *twin_reach = new_river_segment(REACH_SEG);
    twin_reach->seg_name = "Twin";
    river_segment *second_twin_reach = new_river_segment(REACH_SEG);
    second_twin_reach->seg_name = "TWIN";

    std::string text = "version 7\n";
    for (int i = 0; i < EXTRA; ++i) {
        // The block for an unknown reach is placed halfway through, so the 1000 look-ups after it
        // show the segment it made and freed left the list intact.
        if (i == EXTRA / 2) text += "reach No_Such_Reach\n\tloss_max 1\nend reach\n";
        // Odd and even blocks spell the name in different cases, both with underscores.
        const std::string name = (i % 2 ? "long_reach_" : "LONG_Reach_") + std::to_string(i);
        text += "reach " + name + "\n\tloss_max " + std::to_string(i + 1) + "\nend reach\n";
    }
    text += "reach twin\n\tloss_max 7777\nend reach\n";
    std::string path = write_file("long.dat", text);
    LogCapture log;
    EXPECT_EQ(parse_datafile(path.c_str(), 0, 0), 1);
    const std::string reported = problems(log);
    EXPECT_TRUE(reported.find("reach No Such Reach does not exist") != std::string::npos) << reported;
    // Only the unknown reach may be reported. The small bound would catch a message for every
    // block that missed its segment.
    EXPECT_LT(reported.size(), 400u) << reported;
    int wrong = 0;
    // Counts the reaches whose loss_max is not their own i+1. Zero means every block reached its
    // own segment.
    for (int i = 0; i < EXTRA; ++i) wrong += extra[i]->reach->loss_max != i + 1.0f;
    EXPECT_EQ(wrong, 0);
    EXPECT_FLOAT_EQ(twin_reach->reach->loss_max, 7777.0f);
    EXPECT_NE(second_twin_reach->reach->loss_max, 7777.0f);
}

// ---------------------------------------------------------------------------
// Comment banner.

TEST_F(DataFileTest, CommentBannerKeepsTheLinesBetweenSecondAndThirdSeparator)
{
    // sep is '#', 76 '=' signs and '#'. The file holds three of them. The lines between the second
    // and the third are kept with "\r\n" turned into "\n", and the third separator is kept too.
    std::string sep = "#" + std::string(76, '=') + "#\n";
    std::string path = write_file("banner.dat", sep + "# title\n#\n" + sep +
                                                    "# first kept\r\n#second kept\n" + sep +
                                                    "# after\nversion 7\nufree 0.02\n");
    parse_datafile(path.c_str(), 0, 0);
    EXPECT_FLOAT_EQ(run.ufree, 0.02f);
    // Looked up with another folder but the same base name, and still found. The lookup goes by
    // base name.
    EXPECT_EQ(saved_comments("/elsewhere/banner.dat"), "# first kept\n#second kept\n" + sep);

    // A file of the same base name without a comment head drops the banner.
    std::string plain = write_file("banner.dat", "version 7\n");
    // Reading a file of the same base name without a comment head leaves nothing saved under that
    // name.
    parse_datafile(plain.c_str(), 0, 0);
    EXPECT_EQ(saved_comments("banner.dat"), "");
}

// Line numbers after a comment head count the comment lines.
TEST_F(DataFileTest, MessagesAfterACommentHeadNameTheRightLine)
{
    std::string path = write_file("head.dat", "# one\n#==\n# three\nversion 7\nbogus\n");
    LogCapture log;
    parse_datafile(path.c_str(), 0, 0);
    EXPECT_EQ(problems(log), "ERROR: unknown command {bogus}: line discarded\n"
                             "ERROR: \tLine: 5, File: {head.dat}\n");
}

} // namespace

// A broken-stick parameter refused by the checks is reported with the
// lines that set its values, the last file's where a later file set some
// of them again: in a dam block, a species block and a stock block.
TEST_F(DataFileTest, RefusedStochasticParameterNamesTheLinesThatSetIt)
{
    std::string base = write_file("base.dat", "version 7\n"
                                              "species Steelhead\n"
                                              "\treach_pred_coef_mean 20\n"
                                              "\treach_pred_coef_low 5\n"
                                              "\treach_pred_coef_high 10\n"
                                              "end species\n"
                                              "stock Wild_Stock\n"
                                              "\tmigr_var_coef_mean 0.1\n"
                                              "\tmigr_var_coef_low 0.3 \n"
                                              "\tmigr_var_coef_high 0.5\n"
                                              "end stock\n"
                                              "dam Lower_Dam\n"
                                              "\tday_fge_mean Chinook_1 0.6\n"
                                              "\tday_fge_low Chinook_1 0.45\n"
                                              "\tday_fge_high Chinook_1 0.65\n"
                                              "end dam\n");
    std::string year = write_file("year.dat", "version 7\n\ndam Lower_Dam\n"
                                              "\tday_fge_mean Chinook_1 0.62\nend dam\n");
    {
        LogCapture log;
        ASSERT_EQ(parse_datafile(base.c_str(), 0, 0), 1);
        ASSERT_EQ(parse_datafile(year.c_str(), 0, 0), 1);
        // Both readings report nothing: the values are refused only by the later check.
        ASSERT_EQ(problems(log), "");
    }
    LogCapture log;
    // Returns 1 when any parameter is refused. Each refusal lists the lines that last set its
    // values.
    EXPECT_EQ(stochastic_param_check(), 1);
    const std::string text = problems(log);
    // The files by their absolute paths: the test directory lies outside
    // the directory the test started in.
    const std::string b = "File: {" + base + "}", y = "File: {" + year + "}";
    // Each refusal is looked for as a block of its own, since the order of the three in the log is
    // not checked.
    for (const std::string &part : {
             "bad stochastic param daytime fge for Chinook 1 at Lower Dam.\n"
             "\t-->mean not in range 0.500000 <= mean <= 0.600000\n"
             "ERROR: \tLine: 14, " + b + "\nERROR: \tLine: 15, " + b + "\nERROR: \tLine: 4, " + y + "\n",
             "bad stochastic param reach pred coeff for Steelhead.\n"
             "\t-->range must be low <= mean <= high\n"
             "ERROR: \tLine: 3, " + b + "\nERROR: \tLine: 4, " + b + "\nERROR: \tLine: 5, " + b + "\n",
             "bad stochastic param migration variance for Wild Stock.\n"
             "\t-->range must be low <= mean <= high\n"
             "ERROR: \tLine: 8, " + b + "\nERROR: \tLine: 9, " + b + "\nERROR: \tLine: 10, " + b + "\n",
         })
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n----\n" << text;
}
