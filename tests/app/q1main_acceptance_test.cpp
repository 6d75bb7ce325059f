// The desktop program against the real program: Save As of the sample
// data writes what a batch run writes with -o (the date line aside), and
// reads back into the same file; started without a display the program
// says so in one line and ends with status 1.
#include "q1main_fixture.h"

#include "files/datafile_writer.h"
#include "support/program_runner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

using namespace q1test;

namespace {

unsigned long read_inode(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<unsigned long>(st.st_ino) : 0;
}

// The written date is the only line that may differ.
std::string undated(const std::string &path)
{
    return mask_lines(read_text_file(path), {"#Written on "});
}

class Q1MainFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() { startMainWindow(); }
    static void TearDownTestSuite() { stopMainWindow(); }
    void SetUp() override
    {
        answerFromScript();
        asked.clear();
        script.clear();
    }
};

TEST_F(Q1MainFiles, SaveAsWritesWhatTheBatchRunWritesAndReadsItBack)
{
    ProgramResult batch = run_program(scratch, "-b -s -o batch.dat");
    ASSERT_EQ(batch.status, 0) << batch.out << batch.err;
    const std::string expected = undated(scratch + "/batch.dat");
    ASSERT_NE(expected.find("version 7"), std::string::npos);

    script = {answer(IDOK, scratch + "/desktop.dat")};
    appWin->sendCommand(412);
    EXPECT_EQ(undated(scratch + "/desktop.dat"), expected);

    // Read back through File Open (which resets everything for ".dat"),
    // then saved again: the same file.
    script = {answer(IDOK, scratch + "/desktop.dat")};
    appWin->sendCommand(410);
    script = {answer(IDOK, scratch + "/again.dat")};
    appWin->sendCommand(412);
    EXPECT_EQ(undated(scratch + "/again.dat"), expected);
    EXPECT_EQ(questions(), (std::vector<std::string>{"Write File: ", "Read File: ", "Write File: "}));
}

// A season read from a file is saved back over it, as a whole data file
// and as a control file with its parts: the writers' refusals leave that
// save as it was, and what is written is what the batch run writes.
TEST_F(Q1MainFiles, SaveAsOverTheFileReadWritesItBack)
{
    for (const char *name : {"back.dat", "back.ctrl"}) {
        SCOPED_TRACE(name);
        ProgramResult batch = run_program(scratch, std::string("-b -s -o ") + name);
        ASSERT_EQ(batch.status, 0) << batch.out << batch.err;
        const std::string path = scratch + "/" + name;
        std::vector<std::string> expected;
        for (const std::string &file : output_file_names(path.c_str()))
            expected.push_back(undated(file));
        script = {answer(IDOK, path)};
        appWin->sendCommand(410);
        const unsigned long before = read_inode(path);
        // Over the file read: the overwrite question, then the save.
        script = {answer(IDOK, path), answer(IDOK)};
        asked.clear();
        appWin->sendCommand(412);
        EXPECT_EQ(questions(), (std::vector<std::string>{"Write File: ",
                                                         "QUELP Passage: File already exists, overwrite it?"}));
        std::vector<std::string> written;
        for (const std::string &file : output_file_names(path.c_str()))
            written.push_back(undated(file));
        EXPECT_EQ(written, expected);
        EXPECT_NE(read_inode(path), before) << "written anew";
    }
}

TEST(Q1MainNoDisplay, SaysSoInOneLineAndEndsWithStatusOne)
{
    if (std::getenv("WAYLAND_DISPLAY"))
        GTEST_SKIP() << "a Wayland display is named in the environment";
    ScratchDir dir;
    dir.copy_data("tarnvale.desc");
    dir.copy_data("base.dat");
    ProgramResult r = run_program(dir.path(), "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_NE(r.err.find("display"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("-b"), std::string::npos) << r.err;
    // Nothing was started: no captured standard error file is left.
    EXPECT_FALSE(std::filesystem::exists(dir.file("quelp1.stderr")));
}

} // namespace
