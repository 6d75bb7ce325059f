#include "modes/command_line.h"

#include "engine/log.h"
#include "engine/run_state.h"
#include "support/program_runner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

struct ArgsCase {
    const char *line;
    int batch, mode, summary;
    const char *river, *data, *control, *output; // null: not given
    int warn, msg, raw, debug;
};

const ArgsCase cases[] = {
    {"-bm -f alt.dat", 1, 2, 0, "tarnvale.desc", "alt.dat", nullptr, nullptr, 1, 0, 0, 0},
    {"-b", 1, 2, 0, "tarnvale.desc", nullptr, nullptr, nullptr, 1, 0, 0, 0},
    {"-s", 0, 1, 0, "tarnvale.desc", "base.dat", nullptr, nullptr, 1, 0, 0, 0},
    {"", 0, 1, 0, "tarnvale.desc", "base.dat", nullptr, nullptr, 1, 0, 0, 0},
    {"-i", 0, 4, 0, "tarnvale.desc", nullptr, nullptr, nullptr, 1, 0, 0, 0},
    {"-is", 0, 3, 0, "tarnvale.desc", nullptr, nullptr, nullptr, 1, 0, 0, 0},
    {"-im", 0, 4, 0, "tarnvale.desc", nullptr, nullptr, nullptr, 1, 0, 0, 0},
    {"-bs -i", 1, 3, 0, "tarnvale.desc", nullptr, nullptr, nullptr, 1, 0, 0, 0},
    {"-sm", 0, 2, 0, "tarnvale.desc", "base.dat", nullptr, nullptr, 1, 0, 0, 0},
    {"-ms", 0, 1, 0, "tarnvale.desc", "base.dat", nullptr, nullptr, 1, 0, 0, 0},
    {"-l", 0, 1, 0, "tarnvale.desc", "base.dat", nullptr, nullptr, 0, 0, 0, 0},
    {"-lmd", 0, 1, 0, "tarnvale.desc", "base.dat", nullptr, nullptr, 0, 1, 0, 1},
    {"-lwb", 1, 2, 0, "tarnvale.desc", nullptr, nullptr, nullptr, 1, 0, 0, 0},
    {"-lrs -l", 0, 1, 0, "tarnvale.desc", "base.dat", nullptr, nullptr, 0, 0, 0, 0},
    {"-fbase2.dat", 0, 1, 0, "tarnvale.desc", "base2.dat", nullptr, nullptr, 1, 0, 0, 0},
    {"-f base2.dat", 0, 1, 0, "tarnvale.desc", "base2.dat", nullptr, nullptr, 1, 0, 0, 0},
    {"-f a.dat -f b.dat", 0, 1, 0, "tarnvale.desc", "b.dat", nullptr, nullptr, 1, 0, 0, 0},
    {"-bmu -r my.desc -c ctl.dat -o out.dat", 1, 2, 1, "my.desc", nullptr, "ctl.dat", "out.dat", 1, 0, 0, 0},
    // A value ends the group: the letters after it belong to the word.
    {"-fx.dat -b", 1, 2, 0, "tarnvale.desc", "x.dat", nullptr, nullptr, 1, 0, 0, 0},
    // l takes r as its log letter; -b is a group of its own.
    {"-lr -b -s", 1, 1, 0, "tarnvale.desc", "base.dat", nullptr, nullptr, 0, 0, 1, 0},
    // "-h" inside a value is part of the name.
    {"-b -s -f run-high.dat", 1, 1, 0, "tarnvale.desc", "run-high.dat", nullptr, nullptr, 1, 0, 0, 0},
};

void expect_field(const opt_string &field, const char *expected, const char *what, const char *line)
{
    if (expected == nullptr) {
        EXPECT_FALSE(field.set) << what << " for \"" << line << "\"";
    } else {
        EXPECT_TRUE(field.set) << what << " for \"" << line << "\"";
        EXPECT_EQ(field.value, expected) << what << " for \"" << line << "\"";
    }
}

} // namespace

TEST(CommandLine, ParsesTableOfLines)
{
    for (const ArgsCase &c : cases) {
        run_mode.batch = 0; // the parser never clears it
        program_args args;
        EXPECT_EQ(get_quelp_args(c.line, &args), 0);
        EXPECT_EQ(run_mode.batch.load(), c.batch) << c.line;
        EXPECT_EQ(run_mode.mode.load(), c.mode) << c.line;
        EXPECT_EQ(run_mode.summary_each_game.load(), c.summary) << c.line;
        expect_field(args.river_file, c.river, "river", c.line);
        expect_field(args.data_file, c.data, "data", c.line);
        expect_field(args.control_file, c.control, "control", c.line);
        expect_field(args.output_file, c.output, "output", c.line);
        EXPECT_EQ(int(log_warning), c.warn) << c.line;
        EXPECT_EQ(int(log_message), c.msg) << c.line;
        EXPECT_EQ(int(log_raw), c.raw) << c.line;
        EXPECT_EQ(int(log_debug), c.debug) << c.line;
    }
    run_mode.batch = 0;
    run_mode.mode = 0;
}

TEST(CommandLine, WordsAreTakenAsGiven)
{
    struct Case {
        std::vector<std::string> words;
        const char *data, *output; // null: not given
        int batch, mode;
    } cases[] = {
        {{"-b", "-s", "-o", "my out.dat"}, "base.dat", "my out.dat", 1, 1},
        {{"-bs", "-f", "dir with blanks/run-high.dat"}, "dir with blanks/run-high.dat", nullptr, 1, 1},
        {{"-bso", "  lead.dat"}, "base.dat", "  lead.dat", 1, 1},
        {{"-f", "-h"}, "-h", nullptr, 0, 1},
    };
    for (const Case &c : cases) {
        run_mode.batch = 0;
        program_args args;
        EXPECT_EQ(get_quelp_args(c.words, &args), 0);
        SCOPED_TRACE(c.words.back());
        expect_field(args.data_file, c.data, "data", c.words.back().c_str());
        expect_field(args.output_file, c.output, "output", c.words.back().c_str());
        EXPECT_EQ(run_mode.batch.load(), c.batch);
        EXPECT_EQ(run_mode.mode.load(), c.mode);
    }
    // The joined form reads the recorded words when they are the line.
    char a0[] = "quelp1", a1[] = "-bs", a2[] = "-o", a3[] = "my out.dat";
    char *argv[] = {a0, a1, a2, a3};
    record_command_arguments(4, argv);
    program_args args;
    get_quelp_args(join_command_line(4, argv).c_str(), &args);
    EXPECT_EQ(args.output_file.value, "my out.dat");
    get_quelp_args("-bs -o other.dat", &args);
    EXPECT_EQ(args.output_file.value, "other.dat");
    record_command_arguments(1, argv);
    run_mode.batch = 0;
    run_mode.mode = 0;
}

// A value letter with no value (last on the line, or an empty word) is a
// usage error, found before anything is read or written.
TEST(CommandLine, ValueLetterWithoutValueIsAUsageError)
{
    struct Case {
        std::vector<std::string> words;
        char letter;
    } cases[] = {
        {{"-bs", "-o"}, 'o'},
        {{"-b", "-m", "-r"}, 'r'},
        {{"-sc"}, 'c'},
        {{"-f"}, 'f'},
        {{"-bso", ""}, 'o'},
        {{"-o", "out.dat", "-bmr"}, 'r'},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words.back());
        program_args args;
        char letter = 0;
        EXPECT_EQ(read_quelp_words(c.words, &args, &letter), ARGS_MISSING_VALUE);
        EXPECT_EQ(letter, c.letter);
    }
    run_mode.batch = 0;
    run_mode.mode = 0;
}

// A word that is neither an option word nor a value is refused, the first
// one named: a data file given without -f would otherwise never run, and
// nothing would say so. A usage request anywhere is still answered.
TEST(CommandLine, AWordNoOptionTakesIsRefused)
{
    struct Case {
        std::vector<std::string> words;
        int result;
        const char *word; // the word named (ARGS_STRAY_WORD)
        char letter;      // the letter named (ARGS_UNKNOWN_OPTION)
    } cases[] = {
        {{"-b", "-s", "mydata.dat"}, ARGS_STRAY_WORD, "mydata.dat", 0},
        {{"mydata.dat", "other.dat", "-b"}, ARGS_STRAY_WORD, "mydata.dat", 0},
        {{"-bs", "-o", "out.dat", "extra.dat"}, ARGS_STRAY_WORD, "extra.dat", 0},
        {{"-fx.dat", "y.dat"}, ARGS_STRAY_WORD, "y.dat", 0},
        {{"stray", "word-b"}, ARGS_STRAY_WORD, "stray", 0},
        {{"-b", "-"}, ARGS_STRAY_WORD, "-", 0},
        {{"-b", "", "-s"}, ARGS_STRAY_WORD, "", 0},
        {{"-b", "--"}, ARGS_UNKNOWN_OPTION, "", '-'},
        {{"mydata.dat", "-h"}, ARGS_USAGE, "", 0},
    };
    for (const Case &c : cases) {
        std::string trace;
        for (const std::string &w : c.words)
            trace += "[" + w + "]";
        SCOPED_TRACE(trace);
        program_args args;
        char letter = 0;
        std::string word;
        EXPECT_EQ(read_quelp_words(c.words, &args, &letter, &word), c.result);
        EXPECT_EQ(word, c.word);
        EXPECT_EQ(letter, c.letter);
    }
    run_mode.batch = 0;
    run_mode.mode = 0;
}

TEST(CommandLine, LongValueTakenWhole)
{
    std::string name(79, 'a');
    program_args args;
    get_quelp_args(("-f " + name).c_str(), &args);
    EXPECT_EQ(args.data_file.value, name);
    run_mode.mode = 0;
}

TEST(CommandLine, JoinsArgumentsWithBlanks)
{
    char a0[] = "quelp1", a1[] = "-b", a2[] = "-f", a3[] = "x.dat";
    char *argv[] = {a0, a1, a2, a3};
    EXPECT_EQ(join_command_line(4, argv), "-b -f x.dat");
    EXPECT_EQ(join_command_line(1, argv), "");
}

using CommandLineDeathTest = ::testing::Test;

TEST_F(CommandLineDeathTest, UsageAndUnknownOptionEndTheProcess)
{
    program_args args;
    EXPECT_EXIT(get_quelp_args("-h", &args), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(get_quelp_args("-bh", &args), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(get_quelp_args("-x -h", &args), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(get_quelp_args("-?", &args), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(get_quelp_args("-bx", &args), ::testing::ExitedWithCode(EXIT_USAGE_ERROR), "");
}

TEST(CommandLine, UsageAndUnknownOptionTexts)
{
    program_args args;
    // The child sends standard output to standard error for the matcher.
    EXPECT_EXIT(
        {
            std::fflush(stdout);
            dup2(2, 1);
            get_quelp_args("-x", &args);
        },
        ::testing::ExitedWithCode(EXIT_USAGE_ERROR), "^Unknown option x\nUsage: quelp1 ");
    EXPECT_EXIT(
        {
            std::fflush(stdout);
            dup2(2, 1);
            get_quelp_args(std::vector<std::string>{"-b", "--"}, &args);
        },
        ::testing::ExitedWithCode(EXIT_USAGE_ERROR), "^Unknown option -\nUsage: quelp1 ");
    EXPECT_EXIT(
        {
            std::fflush(stdout);
            dup2(2, 1);
            get_quelp_args("-b -s -o", &args);
        },
        ::testing::ExitedWithCode(EXIT_USAGE_ERROR), "^Option -o needs a file name\nUsage: quelp1 ");
    EXPECT_EXIT(
        {
            std::fflush(stdout);
            dup2(2, 1);
            get_quelp_args("-b -s mydata.dat", &args);
        },
        ::testing::ExitedWithCode(EXIT_USAGE_ERROR),
        "^Unexpected word mydata.dat: name a data file with -f\nUsage: quelp1 ");
    EXPECT_EXIT(
        {
            std::fflush(stdout);
            dup2(2, 1);
            get_quelp_args(std::vector<std::string>{"-b", ""}, &args);
        },
        ::testing::ExitedWithCode(EXIT_USAGE_ERROR), "^Unexpected empty word: name a data file with -f\nUsage: quelp1 ");
    EXPECT_EXIT(
        {
            std::fflush(stdout);
            dup2(2, 1);
            get_quelp_args("-h", &args);
        },
        ::testing::ExitedWithCode(0),
        "Usage: quelp1 \\[-l\\{wmrd\\}\\] \\[-bsmiu\\] \\[-r river_desc\\]\n"
        "       \\[-c output_control_file\\]  \\[-f data_file\\] \\[-o output_file\\]\n");
}

// The desktop program takes -r, -f, -c and -l; an option that only changes
// a batch run is found among the option letters, never in a value.
TEST(CommandLine, OptionsOnlyABatchRunTakesAreFound)
{
    const struct {
        std::vector<std::string> words;
        char letter;
    } cases[] = {
        {{}, 0},
        {{"-r", "a.desc", "-f", "b.dat", "-c", "c.ctrl"}, 0},
        {{"-lmd"}, 0},                  // m and d are log letters here
        {{"-lwm", "-s"}, 's'},
        {{"-s", "-o", "x.dat"}, 's'},
        {{"-f", "-s.dat"}, 0},          // the value of -f
        {{"-fmy-o.dat", "-rs.desc"}, 0}, // values attached to their letter
        {{"-f", "x.dat", "-o", "y.dat"}, 'o'},
        {{"-rm.desc", "-m"}, 'm'},
        {{"-i"}, 'i'},
        {{"-lu"}, 'u'},
    };
    for (const auto &c : cases) {
        std::string trace;
        for (const std::string &w : c.words)
            trace += "[" + w + "]";
        SCOPED_TRACE(trace);
        EXPECT_EQ(batch_only_option(c.words), c.letter);
    }
}

TEST(CommandLine, TheDesktopRefusesAnOptionOnlyABatchRunTakes)
{
    EXPECT_EXIT(
        {
            std::fflush(stdout);
            dup2(2, 1);
            refuse_batch_only_options({"-s", "-o", "x.dat"});
        },
        ::testing::ExitedWithCode(EXIT_USAGE_ERROR),
        "^Option -s is for batch runs \\(-b\\): the desktop program takes -r, -f, -c and -l\nUsage: quelp1 ");
    EXPECT_EXIT(
        {
            refuse_batch_only_options({"-r", "a.desc", "-lm"});
            std::exit(7);
        },
        ::testing::ExitedWithCode(7), "");
}

// Every option that takes a file name takes a leading "~" for the home
// folder, as -r and -f always did: the real program, with HOME a folder of
// its own, reads and writes there what the working folder does not hold.
TEST(CommandLine, EveryFileNameOptionTakesTildeForTheHomeFolder)
{
    namespace fs = std::filesystem;
    ScratchDir scratch;
    ASSERT_FALSE(scratch.path().empty());
    const std::string home = fs::canonical(scratch.path()).string() + "/home dir";
    fs::create_directories(home);
    const char *old_home = std::getenv("HOME");
    const std::string saved_home = old_home != nullptr ? old_home : "";
    setenv("HOME", home.c_str(), 1);
    const std::string data = std::string(QUELP_SOURCE_DIR) + "/data/";
    const struct {
        char letter;
        const char *args;
        const char *in_home;   // the sample's file placed in the home folder ("": none)
        const char *not_here;  // the sample's file not in the working folder ("": both there)
        const char *written;   // the file the run writes in the home folder ("": none)
    } cases[] = {
        {'r', "-b -s -r '~/tarnvale.desc'", "tarnvale.desc", "tarnvale.desc", ""},
        {'f', "-b -s -f '~/base.dat'", "base.dat", "base.dat", ""},
        {'c', "-b -s -c '~/control.dat'", "", "", ""},
        {'o', "-b -s -o '~/season.dat'", "", "", "season.dat"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        // Read as the name in the home folder, whichever way it is given.
        const std::string letter = std::string("-") + c.letter;
        for (const std::vector<std::string> &words :
             {std::vector<std::string>{"-b", letter, "~/n.dat"}, std::vector<std::string>{"-b", letter + "~/n.dat"}}) {
            program_args args;
            ASSERT_EQ(read_quelp_words(words, &args, nullptr), ARGS_OK);
            const opt_string &named = c.letter == 'r'   ? args.river_file
                                      : c.letter == 'f' ? args.data_file
                                      : c.letter == 'c' ? args.control_file
                                                        : args.output_file;
            EXPECT_EQ(named.value, home + "/n.dat");
        }
        ScratchDir w;
        ASSERT_FALSE(w.path().empty());
        for (const char *name : {"tarnvale.desc", "base.dat"})
            if (std::string(name) != c.not_here)
                w.copy_data(name);
        if (c.in_home[0] != '\0')
            fs::copy_file(data + c.in_home, home + "/" + c.in_home, fs::copy_options::overwrite_existing);
        std::ofstream(home + "/control.dat") << "version 7\n";
        const ProgramResult r = run_program(w.path(), c.args);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        if (c.written[0] != '\0') {
            EXPECT_TRUE(fs::is_regular_file(home + "/" + c.written)) << r.out << r.err;
        }
    }
    if (old_home != nullptr)
        setenv("HOME", saved_home.c_str(), 1);
    else
        unsetenv("HOME");
    run_mode.batch = 0;
    run_mode.mode = 0;
}
