// The real quelp1 program in batch mode, in a scratch directory, with no
// display: the scenario on the sample river, repeatability with variance
// suppressed, and the exit status and message of every failure.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/golden.h"
#include "support/program_runner.h"

namespace {

// A data file that reads the sample data and suppresses variance.
const char quiet_data[] = "version 7\ninclude base.dat\nruntime_settings 1\n";

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

TEST(BatchAcceptance, ScenarioWritesSummaryAndOutputFile)
{
    ScratchDir dir;
    ProgramResult run = run_program(dir.path(), "-b -s -o out.dat");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    std::string summary = read_text_file(dir.file("summary.dat"));
    EXPECT_TRUE(contains(summary, "QUELP1 Summary Output File\n")) << summary;
    EXPECT_TRUE(contains(summary, "Summary for all Releases")) << summary;
    EXPECT_TRUE(std::filesystem::exists(dir.file("out.dat")));
    // The batch log file is removed at the end.
    EXPECT_FALSE(contains(run.out, "FATAL"));
}

TEST(BatchAcceptance, TwoRunsWithVarianceSuppressedAgree)
{
    ScratchDir dir;
    dir.copy_data("base.dat");
    dir.write("quiet.dat", quiet_data);
    ASSERT_EQ(run_program(dir.path(), "-b -s -f quiet.dat").status, 0);
    std::string first = mask_lines(read_text_file(dir.file("summary.dat")), date_line_prefixes());
    ASSERT_EQ(run_program(dir.path(), "-b -s -f quiet.dat").status, 0);
    std::string second = mask_lines(read_text_file(dir.file("summary.dat")), date_line_prefixes());
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, second);
}

// Started through a link in another folder (as ~/bin/quelp1 pointing at
// the build), from an empty folder, the program reads the sample river and
// data from beside its own file, not beside the link.
TEST(BatchAcceptance, StartedThroughALinkReadsTheSampleBesideItsOwnFile)
{
    ScratchDir links, dir;
    std::filesystem::create_directory(links.file("my bin"));
    std::filesystem::create_symlink(QUELP_PROGRAM, links.file("my bin/quelp1"));
    ProgramResult run = run_program(dir.path(), "-b -s", links.file("my bin/quelp1"));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(contains(read_text_file(dir.file("summary.dat")), "Summary for all Releases"));
}

struct FailureCase {
    const char *name;
    const char *args;
    int status;
    const char *stdout_part; // expected in standard output (may be empty)
    const char *stderr_part; // expected in standard error (may be empty)
    bool summary;            // summary.dat written
};

TEST(BatchAcceptance, FailuresGiveTheirMessageAndStatus)
{
    const FailureCase cases[] = {
        {"missing river description", "-b -s -r nowhere.desc", 1, "", "nowhere.desc", false},
        {"missing data file", "-b -s -f nowhere.dat", 1, "nowhere.dat", "", false},
        {"missing control file", "-b -s -c nowhere.ctl", 1, "nowhere.ctl", "", false},
        {"unknown option", "-b -x", 2, "Unknown option x\nUsage: quelp1 ", "", false},
        // The desktop program refuses what only a batch run takes, without
        // a display and before reading or writing anything.
        {"desktop, options only a batch run takes", "-s -o x.dat", 2,
         "Option -s is for batch runs (-b): the desktop program takes -r, -f, -c and -l\nUsage: quelp1 ", "",
         false},
        // A data file named without -f: nothing runs, in either program.
        {"data file without -f", "-b -s mydata.dat", 2,
         "Unexpected word mydata.dat: name a data file with -f\nUsage: quelp1 ", "", false},
        {"desktop, data file without -f", "-s mydata.dat", 2,
         "Unexpected word mydata.dat: name a data file with -f\nUsage: quelp1 ", "", false},
        {"usage", "-b -h", 0, "Usage: quelp1 [-l{wmrd}] [-bsmiu] [-r river_desc]\n", "", false},
        {"usage inside a group", "-bh", 0, "Usage: quelp1", "", false},
        // Found before the run: nothing is written.
        {"output file not written", "-b -s -o no/such/dir/out.dat", 1,
         "ERROR: output file {no/such/dir/out.dat} cannot be written: its folder {no/such/dir} is not there: "
         "run not started\n", "", false},
        {"data refused by the checks", "-b -s -f bad.dat", 1, "aborting run due to bad parameter values.", "", false},
        // The file the start of the name names holds a word the reading
        // would say: it is never opened.
        {"include of a name longer than a word", "-b -s -f long.dat", 1,
         "ERROR: include {iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii...} refused: its name is longer than 128 characters\n"
         "ERROR: \tLine: 2, File: {long.dat}\nERROR: errors in the input files: run not started\n",
         "", false},
    };
    for (const FailureCase &c : cases) {
        ScratchDir dir;
        dir.copy_data("base.dat");
        // A broken-stick triple whose low exceeds its high is refused.
        dir.write("bad.dat", "version 7\ninclude base.dat\nspecies Chinook_1\n  reach_pred_coef_mean 10\n  reach_pred_coef_low 20\n  reach_pred_coef_high 5\nend species\n");
        dir.write("long.dat", "version 7\ninclude " + std::string(130, 'i') + "\ninclude base.dat\n");
        dir.write(std::string(128, 'i'), "version 7\nnever_read_word\n");
        ProgramResult run = run_program(dir.path(), c.args);
        EXPECT_FALSE(contains(run.out, "never_read_word")) << c.name << "\n" << run.out;
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.out << run.err;
        EXPECT_TRUE(contains(run.out, c.stdout_part)) << c.name << "\n" << run.out;
        EXPECT_TRUE(contains(run.err, c.stderr_part)) << c.name << "\n" << run.err;
        if (std::string(c.stderr_part).empty()) {
            EXPECT_EQ(run.err, "") << c.name;
        }
        EXPECT_EQ(std::filesystem::exists(dir.file("summary.dat")), c.summary) << c.name;
    }
}

namespace {

// Where a run's standard output goes in LostMessages.
enum class lost_output { full_device, closed_pipe, closed };

// Runs the program in `dir` with `args`, its standard output on /dev/full,
// on a pipe whose reading end is closed, SIGPIPE ignored (as nohup or a
// script's trap leaves it), or closed (`>&-`); standard error into a file.
// TMPDIR is set to `tmpdir` unless that is null.
ProgramResult run_with_lost_output(const std::string &dir, const std::vector<const char *> &args, lost_output where,
                                   const char *tmpdir = nullptr)
{
    ProgramResult result;
    const std::string err = dir + "/.stderr";
    int fds[2];
    if (where == lost_output::closed_pipe && pipe(fds) != 0)
        return result;
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGPIPE, SIG_IGN);
        int out = -1;
        if (where == lost_output::full_device) {
            out = open("/dev/full", O_WRONLY);
        } else if (where == lost_output::closed) {
            out = STDOUT_FILENO;
        } else {
            close(fds[0]);
            out = fds[1];
        }
        const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err_fd < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err_fd, STDERR_FILENO) < 0 ||
            chdir(dir.c_str()) != 0)
            _exit(127);
        if (where == lost_output::closed)
            close(STDOUT_FILENO);
        if (tmpdir != nullptr)
            setenv("TMPDIR", tmpdir, 1);
        unsetenv("DISPLAY");
        unsetenv("QT_QPA_PLATFORM");
        std::vector<char *> argv{const_cast<char *>(QUELP_PROGRAM)};
        for (const char *a : args)
            argv.push_back(const_cast<char *>(a));
        argv.push_back(nullptr);
        execv(QUELP_PROGRAM, argv.data());
        _exit(127);
    }
    if (where == lost_output::closed_pipe) {
        close(fds[0]);
        close(fds[1]);
    }
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    result.err = read_text_file(err);
    return result;
}

} // namespace

// A run whose messages cannot be written to standard output (a full
// device; a pipe closed with SIGPIPE ignored) says so on standard error
// and fails: exit 0 would report a success nobody could read, and it
// replaces none of its outputs, which are placed only once that is known
// (a Monte Carlo run's before each alternative's). One started
// with its standard output closed, whatever the temporary folder, is
// refused before it reads or writes anything. A usage error standard
// output does not take is said whole on standard error, with status 2.
TEST(BatchAcceptance, MessagesThatCannotBeWrittenFailTheRun)
{
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full here";
    struct Case {
        const char *name;
        std::vector<const char *> args;
        lost_output where;
        const char *said;
        const char *tmpdir; // below the scratch folder; null: TMPDIR as it is
        int status = 1;
        std::vector<const char *> kept = {}; // earlier files the run must leave as they were
    };
    const std::vector<const char *> scenario_outputs = {"summary.dat", "keep.dat"};
    const std::vector<const char *> monte_carlo_outputs = {"first/first.out", "first/first.ind", "summary.alt1",
                                                           "second/second.out", "second/second.ind", "summary.alt2"};
    const std::string usage_lost = std::string("Usage: quelp1 [-l{wmrd}] [-bsmiu] [-r river_desc]\n"
                                               "       [-c output_control_file]  [-f data_file] [-o output_file]\n"
                                               "quelp1: the usage could not be written to standard output: ");
    const std::string unknown_z = "Unknown option z\n" + usage_lost + "Bad file descriptor\n";
    const std::string stray_word = "Unexpected word x.dat: name a data file with -f\n" + usage_lost +
                                   "No space left on device\n";
    const Case cases[] = {
        {"scenario, full device", {"-b", "-s", "-lwm"}, lost_output::full_device,
         "quelp1: the run's messages could not be written to standard output: No space left on device\n", nullptr,
         1, scenario_outputs},
        {"scenario with -o, full device", {"-b", "-s", "-o", "keep.dat", "-lm"}, lost_output::full_device,
         "quelp1: the run's messages could not be written to standard output: No space left on device\n", nullptr,
         1, scenario_outputs},
        {"Monte Carlo with game summaries, full device", {"-b", "-m", "-u", "-lwm"}, lost_output::full_device,
         "quelp1: the run's messages could not be written to standard output: No space left on device\n", nullptr,
         1, monte_carlo_outputs},
        {"scenario, closed pipe", {"-b", "-s", "-lwm"}, lost_output::closed_pipe,
         "quelp1: the run's messages could not be written to standard output: Broken pipe\n", nullptr, 1,
         scenario_outputs},
        {"scenario with -o, closed pipe", {"-b", "-s", "-lm", "-o", "keep.dat"}, lost_output::closed_pipe,
         "quelp1: the run's messages could not be written to standard output: Broken pipe\n", nullptr, 1,
         scenario_outputs},
        {"Monte Carlo with game summaries, closed pipe", {"-b", "-m", "-u", "-lwm"}, lost_output::closed_pipe,
         "quelp1: the run's messages could not be written to standard output: Broken pipe\n", nullptr, 1,
         monte_carlo_outputs},
        {"usage, full device", {"-b", "-h"}, lost_output::full_device,
         "quelp1: the usage could not be written to standard output: No space left on device\n", nullptr},
        {"usage, closed pipe", {"-h"}, lost_output::closed_pipe,
         "quelp1: the usage could not be written to standard output: Broken pipe\n", nullptr},
        {"scenario, standard output closed", {"-b", "-s", "-lwm"}, lost_output::closed,
         "quelp1: standard output is closed: run not started\n", "tmp"},
        {"scenario, standard output closed, TMPDIR missing", {"-b", "-s", "-lwm"}, lost_output::closed,
         "quelp1: standard output is closed: run not started\n", "no tmp"},
        {"scenario saying nothing, standard output closed", {"-b", "-s", "-l"}, lost_output::closed,
         "quelp1: standard output is closed: run not started\n", "tmp"},
        {"usage, standard output closed", {"-b", "-h"}, lost_output::closed,
         "quelp1: the usage could not be written to standard output: Bad file descriptor\n", nullptr},
        {"usage error, standard output closed", {"-b", "-z"}, lost_output::closed, unknown_z.c_str(), nullptr, 2},
        {"usage error, full device", {"-b", "-s", "x.dat"}, lost_output::full_device, stray_word.c_str(), nullptr, 2},
    };
    for (const Case &c : cases) {
        ScratchDir dir;
        // Two one-game alternatives for a Monte Carlo run.
        dir.copy_data("base.dat");
        dir.write(".quelp1-alts", "first\nsecond\n");
        for (const std::string name : {"first", "second"}) {
            std::filesystem::create_directory(dir.file(name));
            dir.write(name + "/" + name + ".alt", "version 7\nalternative " + name +
                                                      "\n\tuse_flow_from user_data\n\tngames 1\n\tinput_files 1 "
                                                      "base.dat\nend\n");
        }
        for (const char *name : c.kept)
            dir.write(name, "earlier\n");
        const std::string tmpdir = c.tmpdir != nullptr ? dir.file(c.tmpdir) : "";
        if (c.tmpdir != nullptr && std::string(c.tmpdir) == "tmp")
            std::filesystem::create_directory(tmpdir);
        const ProgramResult run =
            run_with_lost_output(dir.path(), c.args, c.where, c.tmpdir != nullptr ? tmpdir.c_str() : nullptr);
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.err;
        EXPECT_TRUE(contains(run.err, c.said)) << c.name << "\n" << run.err;
        for (const char *name : c.kept)
            EXPECT_EQ(read_text_file(dir.file(name)), "earlier\n") << c.name << ": " << name;
        // The run's log file, when one was made, was removed.
        if (std::filesystem::is_directory(tmpdir)) {
            EXPECT_TRUE(std::filesystem::is_empty(tmpdir)) << c.name;
        }
        if (c.where == lost_output::closed && c.args[1] != std::string("-h")) {
            EXPECT_FALSE(std::filesystem::exists(dir.file("summary.dat"))) << c.name;
        }
    }
}

// A real-time run reads its data file once, at start-up, where a file it
// cannot use refuses the run: each warning of the file is said once, with
// or without -f.
TEST(BatchAcceptance, ARealTimeRunSaysEachWarningOfItsDataFileOnce)
{
    const char warning[] = "Warning: obsolete token {pred_activity}.  Data discarded.\n";
    for (const char *args : {"-b -i -s", "-b -i -s -f mine.dat"}) {
        ScratchDir dir;
        dir.copy_data("base.dat");
        const std::string data = "version 7\ninclude base.dat\nruntime_settings 1\npred_activity 3\n";
        dir.write("realtime.dat", data);
        dir.write("mine.dat", data);
        const ProgramResult run = run_program(dir.path(), args);
        EXPECT_EQ(run.status, 0) << args << "\n" << run.out << run.err;
        size_t said = 0;
        for (size_t at = run.out.find(warning); at != std::string::npos; at = run.out.find(warning, at + 1))
            ++said;
        EXPECT_EQ(said, 1u) << args << "\n" << run.out;
        EXPECT_TRUE(std::filesystem::exists(dir.file("realtime/realtime.real"))) << args;
    }
}

namespace {

// The release entries of a real-time run's output.
size_t release_entries(const std::string &real)
{
    size_t count = 0;
    for (size_t at = real.find("\tRelease "); at != std::string::npos; at = real.find("\tRelease ", at + 1))
        ++count;
    return count;
}

} // namespace

// A real-time run plays the season of its data file: a saved set given
// with -c (a whole season, releases and all) fixes the output settings and
// adds no release, and says nothing of releases it added.
TEST(BatchAcceptance, ARealTimeRunPlaysTheSeasonOfItsDataFileWithAnOutputControlFile)
{
    ScratchDir dir;
    dir.copy_data("base.dat");
    ASSERT_EQ(run_program(dir.path(), "-b -s -o parts.ctrl").status, 0);
    dir.write("realtime.dat", quiet_data);
    const ProgramResult alone = run_program(dir.path(), "-b -is");
    ASSERT_EQ(alone.status, 0) << alone.out << alone.err;
    const std::string season = read_text_file(dir.file("realtime/realtime.real"));
    const ProgramResult with_set = run_program(dir.path(), "-b -is -c parts.ctrl");
    ASSERT_EQ(with_set.status, 0) << with_set.out << with_set.err;
    const std::string played = read_text_file(dir.file("realtime/realtime.real"));
    EXPECT_GT(release_entries(season), 0u);
    EXPECT_EQ(release_entries(played), release_entries(season));
    EXPECT_EQ(played, season);
    EXPECT_FALSE(contains(with_set.out, "output control file {")) << with_set.out;
}
