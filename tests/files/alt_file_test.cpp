// Alternative file reader: sources, archive names, games, data files and
// game mappings read into an alternative, with the refused values.
#include "files/alt_file.h"

#include "engine/escaped_name.h"
#include "engine/file_lookup.h"
#include "files/monte_records.h"
#include "support/fixture_river.h"
#include "support/scratch_cwd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string small_arc = std::string(QUELP_SOURCE_DIR) + "/tests/files/data/monte/small.arc";

// Each case runs in a scratch working directory, remembered as the
// program's working directory.
class AltFile : public ::testing::Test {
protected:
    fs::path dir, old_cwd;
    void SetUp() override
    {
        ASSERT_TRUE(enter_scratch_dir("quelp_alt_", dir, old_cwd));
        EXPECT_EQ(remember_current_directory(), 0);
    }
    void TearDown() override
    {
        leave_scratch_dir(dir, old_cwd);
        EXPECT_EQ(remember_current_directory(), 0);
    }
    std::string write(const std::string &name, const std::string &text)
    {
        fs::create_directories((dir / name).parent_path());
        std::ofstream((dir / name).string(), std::ios::binary) << text;
        return (dir / name).string();
    }
};

struct ReadCase {
    const char *name;
    const char *text;
    int8_t flow_before;  // flow_source the record holds before reading
    int8_t flow, spill, elev;
    int games, years;
    std::vector<std::string> files;
    std::vector<int> runs;  // empty: no multi data
    const char *message;    // "" for none expected
};

class AltFileRead : public AltFile, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(AltFileRead, FillsTheAlternative)
{
    const ReadCase &c = GetParam();
    std::string path = write("a/a.alt", c.text);
    alternative_object alt;
    set_altern_defaults(&alt);
    alt.flow_source = c.flow_before;
    alt.games = 4;
    LogCapture log;
    ASSERT_EQ(open_and_parse_alternative(path.c_str(), &alt), 0);
    EXPECT_EQ(alt.name, "a");
    EXPECT_EQ(alt.directory, dir.string());
    EXPECT_EQ(alt.flow_source, c.flow);
    EXPECT_EQ(alt.spill_source, c.spill);
    EXPECT_EQ(alt.elev_source, c.elev);
    EXPECT_EQ(alt.games, c.games);
    EXPECT_EQ(alt.years, c.years);
    EXPECT_EQ(alt.input_files, c.files);
    if (c.runs.empty()) {
        EXPECT_EQ(alt.multi, nullptr);
    } else {
        ASSERT_NE(alt.multi, nullptr);
        EXPECT_EQ(std::vector<int>(alt.multi->runs.begin(), alt.multi->runs.end()), c.runs);
        EXPECT_EQ(alt.multi->archive_games, static_cast<int>(c.runs.size()));
    }
    if (c.message[0] != '\0')
        EXPECT_GE(log.count(c.message), 1) << log.text();
    else
        EXPECT_EQ(log.count("ERROR"), 0) << log.text();
    // A refused game table takes its run counts with it: none is left over
    // to be read as a statement of its own.
    if (std::string(c.text).find("multi_data") != std::string::npos) {
        EXPECT_EQ(log.count("unknown command"), 0) << log.text();
    }
    // What a look at the file finds without reading it as an alternative:
    // the data files the reader took, and no fault said.
    const int faults = log.count("ERROR") + log.count("Warning");
    const alternative_file_names found = alternative_file_reads(path.c_str());
    EXPECT_EQ(found.years, c.files);
    EXPECT_TRUE(found.includes.empty());
    EXPECT_EQ(found.archives.empty(), std::string(c.text).find("flow_archive_name") == std::string::npos);
    EXPECT_EQ(log.count("ERROR") + log.count("Warning"), faults) << log.text();
}

INSTANTIATE_TEST_SUITE_P(
    Monte, AltFileRead,
    ::testing::Values(
        ReadCase{"version_1_flow_word_means_spill",
                 "version 1\nalternative a\n\tuse_flow_from archive\nend alternative (a)\n", 0, 0,
                 2, 4, 4, 0, {}, {}, ""},
        ReadCase{"version_7_flow_word_means_flow",
                 "version 7\nalternative a\n\tuse_flow_from archive\n\tuse_spill_from archive\n"
                 "\tflow_archive_name s.arc\n\tmulti_data 1 1\t\t3\nend alternative (a)\n",
                 0, 8, 2, 4, 3, 0, {}, {3}, ""},
        ReadCase{"capital_source_word_is_user_data",
                 "version 7\nalternative a\n\tuse_flow_from user_data\n\tuse_elev_from Archive\n"
                 "\tngames 6\nend alternative (a)\n",
                 8, 0, 0, 0, 6, 0, {}, {}, ""},
        ReadCase{"multi_data_sets_the_games",
                 "version 7\nalternative a\n\tuse_flow_from archive\n\tngames 99\n"
                 "\tflow_archive_name s.arc\n\tmulti_data 3 2\t\t5 0 5\n\tinput_files 2\n y1.dat\n\t\ty2.dat\n"
                 "end alternative (a)\n",
                 0, 8, 0, 4, 10, 2, {"y1.dat", "y2.dat"}, {5, 0, 5}, ""},
        // A refused statement is dropped alone: the block's later
        // statements are still read.
        ReadCase{"multi_data_without_games",
                 "version 7\nalternative a\n\tuse_flow_from user_data\n"
                 "\tmulti_data 0 2 5\n\tuse_spill_from archive\n\tinput_files 1 y.dat\n"
                 "end alternative (a)\n",
                 0, 0, 2, 4, 4, 1, {"y.dat"}, {},
                 "Invalid number of games (0) read from alternative a."},
        ReadCase{"multi_data_without_years",
                 "version 7\nalternative a\n\tuse_flow_from user_data\n"
                 "\tmulti_data 2 0 5 5\n\tinput_files 1 y.dat\nend alternative (a)\n",
                 0, 0, 0, 4, 4, 1, {"y.dat"}, {},
                 "Invalid number of years (0) read from alternative a."},
        ReadCase{"negative_run",
                 "version 7\nalternative a\n\tuse_flow_from user_data\n"
                 "\tmulti_data 3 1 5 -1 2\n\tinput_files 1 y.dat\nend alternative (a)\n",
                 0, 0, 0, 4, 4, 1, {"y.dat"}, {}, "Error looking for multi data."},
        ReadCase{"runs_beyond_the_most_games",
                 "version 7\nalternative a\n\tuse_flow_from user_data\n"
                 "\tmulti_data 3 1 99999 2 7\n\tinput_files 1 y.dat\nend alternative (a)\n",
                 0, 0, 0, 4, 4, 1, {"y.dat"}, {}, "multi data ask for more than 100000 games"},
        ReadCase{"no_games",
                 "version 7\nalternative a\n\tuse_flow_from user_data\n\tngames 0\n"
                 "\tuse_elev_from user_data\n\tinput_files 2\n y1.dat\n\t\ty2.dat\n"
                 "end alternative (a)\n",
                 8, 0, 0, 0, 4, 2, {"y1.dat", "y2.dat"}, {}, "number of games 0 outside 1 to 100000"},
        ReadCase{"word_for_a_count",
                 "version 7\nalternative a\n\tuse_flow_from user_data\n\tngames many\n"
                 "\tinput_files some\n\tuse_elev_from user_data\nend alternative (a)\n",
                 0, 0, 0, 0, 4, 0, {}, {}, "Error while looking for the number of games."},
        ReadCase{"missing_data_file_name",
                 "version 7\nalternative a\n\tuse_flow_from user_data\n\tinput_files 3\n"
                 " one.dat\n\t\ttwo.dat\n",
                 0, 0, 0, 4, 4, 2, {"one.dat", "two.dat"}, {},
                 "Unexpected EOF while looking for input file name 3."},
        // A count far beyond the names given sizes nothing by itself.
        ReadCase{"huge_count_of_data_files",
                 "version 7\nalternative a\n\tuse_flow_from user_data\n\tinput_files 2000000000\n"
                 " one.dat\n",
                 0, 0, 0, 4, 4, 1, {"one.dat"}, {},
                 "Unexpected EOF while looking for input file name 2."},
        ReadCase{"huge_count_of_games",
                 "version 7\nalternative a\n\tuse_flow_from user_data\n\tngames 100000000\n"
                 "\tinput_files 1 y.dat\nend\n",
                 0, 0, 0, 4, 4, 1, {"y.dat"}, {}, "number of games 100000000 outside 1 to 100000"},
        ReadCase{"count_beyond_the_int_range",
                 "version 7\nalternative a\n\tuse_flow_from user_data\n\tngames 4294967297\n"
                 "\tinput_files 1 y.dat\nend\n",
                 0, 0, 0, 4, 4, 1, {"y.dat"}, {}, "Error while looking for the number of games."},
        ReadCase{"second_block_wins",
                 "version 7\nalternative b\n\tuse_flow_from user_data\n\tngames 2\n"
                 "\tinput_files 1 b.dat\nend alternative (b)\n"
                 "alternative a\n\tngames 5\nend alternative (a)\n",
                 0, 0, 0, 4, 5, 1, {"b.dat"}, {}, ""}),
    [](const ::testing::TestParamInfo<ReadCase> &info) { return std::string(info.param.name); });

TEST_F(AltFile, IncludeIsReadInPlace)
{
    // The included file lies beside the including one.
    write("a/part.inc", "\tngames 8\n\tinput_files 1 p.dat\n");
    std::string path = write("a/a.alt",
                             "version 7\nalternative a\n\tuse_flow_from user_data\n"
                             "\tinclude part.inc\nend alternative (a)\n");
    alternative_object alt;
    LogCapture log;
    ASSERT_EQ(open_and_parse_alternative(path.c_str(), &alt), 0);
    EXPECT_EQ(alt.games, 8);
    EXPECT_EQ(alt.input_files, std::vector<std::string>{"p.dat"});
    // A look at the file finds the include where the reader does, and the
    // data file it names, through a link to the alternative's file too.
    fs::create_symlink(dir / "a/a.alt", dir / "elsewhere.alt");
    for (const char *look : {"a/a.alt", "elsewhere.alt"}) {
        const alternative_file_names found = alternative_file_reads(look);
        EXPECT_EQ(found.includes, std::vector<std::string>{fs::canonical(dir / "a/part.inc").string()}) << look;
        EXPECT_EQ(found.years, std::vector<std::string>{"p.dat"}) << look;
    }
    // An include of a file being read is refused, as the reader refuses
    // it, and says nothing.
    write("a/part.inc", "\tngames 8\n\tinclude a.alt\n\tinput_files 1 q.dat\n");
    const alternative_file_names found = alternative_file_reads(path.c_str());
    EXPECT_EQ(found.includes.size(), 1u);
    EXPECT_EQ(found.years, std::vector<std::string>{"q.dat"});
    EXPECT_EQ(log.count("ERROR"), 0) << log.text();
}

// A name that is not one whole word (an include, a year's data file, the
// flow archive, the alternative) is refused: longer than a word, with its
// start; going on past its word (a byte from 128 up, a control byte), whole
// and escaped. Nothing is named by its start, though a file of that name
// lies beside the alternative's, and no part of it is read as a word.
TEST_F(AltFile, ANameNotOneWholeWordIsNeverTakenByItsStart)
{
    const std::string longer(130, 'i');
    const struct {
        std::string name, start, said; // the name, the word it begins with, the refusal after its word
    } names[] = {
        {longer, longer.substr(0, 128), " {" + longer.substr(0, 40) + "...} refused: its name is longer than 128 characters\n"},
        {"i\xc3\xa9.dat", "i", " {i\\xc3\\xa9.dat} refused: a name holds only letters, digits and . / _ + - ~\n"},
        {"i.dat\x1b[31m", "i.dat", " {i.dat\\x1b[31m} refused: a name holds only letters, digits and . / _ + - ~\n"},
    };
    for (const auto &named : names) {
        const std::string &start = named.start;
        write("a/" + start, "\tngames 9\n\tinput_files 1 cut.dat\n");
        const std::pair<const char *, std::string> rows[] = {
            // the refusal's word, the alternative
            {"include", "alternative a\n\tngames 5\n\tinclude " + named.name + "\nend\n"},
            {"input file", "alternative a\n\tngames 5\n\tinput_files 1 " + named.name + "\nend\n"},
            {"flow archive", "alternative a\n\tngames 5\n\tflow_archive_name " + named.name + "\nend\n"},
            {"alternative name", "alternative " + named.name + "\n\tngames 5\nend\n"},
        };
        for (const auto &[what, block] : rows) {
            SCOPED_TRACE(what + (" " + escaped_name(named.name)));
            const std::string path = write("a/a.alt", "version 7\n" + block);
            alternative_object alt;
            LogCapture log;
            ASSERT_EQ(open_and_parse_alternative(path.c_str(), &alt), 0);
            EXPECT_EQ(log.count(what + named.said), 1) << log.text();
            EXPECT_EQ(log.count("unknown"), 0) << log.text();
            EXPECT_EQ(alt.games, 5);
            EXPECT_EQ(alt.name.find(start), std::string::npos);
            EXPECT_EQ(alt.flow_archive.find(start), std::string::npos);
            for (const std::string &year : alt.input_files)
                EXPECT_EQ(year.find(start), std::string::npos);
            const alternative_file_names found = alternative_file_reads(path.c_str());
            EXPECT_TRUE(found.includes.empty());
            EXPECT_TRUE(found.years.empty());
            EXPECT_TRUE(found.archives.empty());
        }
    }
}

// Includes inside an alternative fanning out threefold, 15 deep: the read
// stops including at its limit, names the include, and the alternative's
// own lines after the includes are still read.
TEST_F(AltFile, ThreefoldIncludeFanOutStopsAtTheReadsLimit)
{
    for (int i = 0; i < 14; ++i) {
        const std::string next = "\tinclude f" + std::to_string(i + 1) + ".inc\n";
        write("a/f" + std::to_string(i) + ".inc", next + next + next);
    }
    write("a/f14.inc", "\tngames 7\n");
    std::string path = write("a/a.alt",
                             "version 7\nalternative a\n\tuse_flow_from user_data\n"
                             "\tinclude f0.inc\n\tinput_files 1 p.dat\nend alternative (a)\n");
    alternative_object alt;
    LogCapture log;
    ASSERT_EQ(open_and_parse_alternative(path.c_str(), &alt), 0);
    // Depth first: the 10001st include is the third line of f11.inc.
    EXPECT_EQ(log.count("include {f12.inc} not read: this read has already included 10000 files"), 1)
        << log.text();
    EXPECT_EQ(log.count("\tLine: 3, File: {f11.inc}"), 1) << log.text();
    EXPECT_EQ(log.count("ERROR"), 2) << log.text();
    EXPECT_EQ(alt.games, 7);
    EXPECT_EQ(alt.input_files, std::vector<std::string>{"p.dat"});
}

// A look at the file keeps the reading's limit on the bytes of its includes:
// the include that would pass it and every later one are not taken, as the
// reading does not read them. (The large file is a hole: it takes no disk,
// and its first byte, a zero, ends the reading of it at once.)
TEST_F(AltFile, ALookAtTheFileStopsIncludingAtTheReadsBytes)
{
    const std::string big = write("a/big.inc", "");
    fs::resize_file(big, 200u << 20);
    write("a/x.inc", "\tngames 7\n");
    const std::string path =
        write("a/a.alt", "version 7\nalternative a\n\tinclude big.inc\n\tinclude big.inc\n\tinclude x.inc\nend\n");
    const alternative_file_names found = alternative_file_reads(path.c_str());
    EXPECT_EQ(found.includes, std::vector<std::string>{fs::canonical(big).string()});
}

TEST_F(AltFile, ArchiveGamesComeFromTheArchiveFoundUnderTheWorkingDirectory)
{
    fs::copy_file(small_arc, dir / "s.arc");
    std::string path = write("a/a.alt",
                             "version 7\nalternative a\n\tuse_flow_from archive\n"
                             "\tngames 99\n\tflow_archive_name s.arc\nend alternative (a)\n");
    alternative_object alt;
    alt.modified = 0;
    LogCapture log;
    ASSERT_EQ(open_and_parse_alternative(path.c_str(), &alt), 0);
    EXPECT_EQ(alt.flow_archive, "s.arc");
    EXPECT_EQ(alt.modified, 1);
    EXPECT_EQ(alt.games, 2);
    EXPECT_EQ(log.count("Can't parse flow archive"), 0);
}

// Flows from the archive need an archive: a block that names none is an
// error at the statement that chose the archive (or, when the archive is
// the flows' default, where the block ends), whether or not a game table
// stands in for the archive's games.
TEST_F(AltFile, FlowsFromAnArchiveThatIsNotNamed)
{
    const struct {
        const char *text;
        const char *said;
    } cases[] = {
        {"version 7\nalternative a\n\tuse_flow_from archive\n\tmulti_data 1 1\t\t3\nend alternative (a)\n",
         "alternative a uses flow from the archive but names no flow archive\nERROR: \tLine: 3, File: {a.alt}\n"},
        {"version 7\nalternative a\n\tngames 2\n\tuse_flow_from archive\n\n\tinput_files 1 y.dat\nend\n",
         "alternative a uses flow from the archive but names no flow archive\nERROR: \tLine: 4, File: {a.alt}\n"},
        {"version 7\nalternative a\n\tngames 2\n\tinput_files 1 y.dat\nend\n",
         "alternative a uses flow from the archive but names no flow archive\nERROR: \tLine: 5, File: {a.alt}\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        std::string path = write("a/a.alt", c.text);
        alternative_object alt;
        set_altern_defaults(&alt);
        LogCapture log;
        ASSERT_EQ(open_and_parse_alternative(path.c_str(), &alt), 0);
        EXPECT_EQ(alt.flow_source, FLOW_FROM_ARCHIVE);
        EXPECT_NE(log.text().find(c.said), std::string::npos) << log.text();
        EXPECT_EQ(log.count("Can't parse"), 0) << log.text();
    }
}

TEST_F(AltFile, ArchiveThatCannotBeReadLeavesTheGames)
{
    std::string path = write("a/a.alt",
                             "version 7\nalternative a\n\tuse_flow_from archive\n"
                             "\tflow_archive_name No_Filename\nend alternative (a)\n");
    alternative_object alt;
    alt.games = 7;
    LogCapture log;
    ASSERT_EQ(open_and_parse_alternative(path.c_str(), &alt), 0);
    EXPECT_EQ(alt.games, 7);
    EXPECT_EQ(log.count("Can't parse flow archive"), 1);
}

TEST_F(AltFile, NamesThatAreNotOneDirectoryAreNotTaken)
{
    const char *names[] = {"../up", "a/b", ".", "..", "~", "~root",
                           "n123456789n123456789n123456789n123456789n123456789n123456789"
                           "n123456789n123456789n123456789n123456789n123456789n123456789nnnnnn"};
    for (const char *name : names) {
        std::string path = write("a/a.alt", std::string("version 7\nalternative ") + name +
                                                "\n\tngames 3\nend alternative\n");
        alternative_object alt;
        alt.name = "old";
        LogCapture log;
        ASSERT_EQ(open_and_parse_alternative(path.c_str(), &alt), 0);
        EXPECT_EQ(alt.name, "") << name;
        EXPECT_EQ(alt.games, 3) << name;
        EXPECT_EQ(log.count("is not a usable directory name"), 1) << name;
        EXPECT_EQ(check_alternative(&alt), 0) << name;
    }
}

TEST_F(AltFile, MissingFileIsReported)
{
    alternative_object alt;
    LogCapture log;
    EXPECT_EQ(open_and_parse_alternative("nothing/nothing.alt", &alt), 1);
}

} // namespace
