// The batch examples of README.md run as a user would type them: every
// indented command block that calls /path/to/build/quelp1 is run by /bin/sh
// from a scratch copy of the checkout's data folder, with the program's
// real path and a scratch directory for /tmp, and must exit 0 and leave the
// files the README promises. So the README cannot drift from the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "support/golden.h"
#include "support/program_runner.h"

namespace fs = std::filesystem;

namespace {

const std::string program_placeholder = "/path/to/build/quelp1";

// The indented blocks of a Markdown text (lines starting with four blanks,
// the blanks removed), in order.
std::vector<std::string> indented_blocks(const std::string &markdown)
{
    std::vector<std::string> blocks;
    std::istringstream in(markdown);
    std::string line, block;
    while (std::getline(in, line)) {
        if (line.rfind("    ", 0) == 0) {
            block += line.substr(4) + "\n";
        } else if (!block.empty()) {
            blocks.push_back(block);
            block.clear();
        }
    }
    if (!block.empty())
        blocks.push_back(block);
    return blocks;
}

// Every occurrence of `from` in `text` replaced by `to`; with `word_start`
// only where `from` begins a word (at the start of a line or after a blank
// or a quote), so a path that merely contains it is left alone.
std::string replaced(std::string text, const std::string &from, const std::string &to, bool word_start = false)
{
    for (size_t at = text.find(from); at != std::string::npos;) {
        if (word_start && at > 0 && std::string(" \t\n'\"").find(text[at - 1]) == std::string::npos) {
            at = text.find(from, at + from.size());
            continue;
        }
        text.replace(at, from.size(), to);
        at = text.find(from, at + to.size());
    }
    return text;
}

// `path` quoted for /bin/sh.
std::string quoted(const std::string &path)
{
    return "'" + replaced(path, "'", "'\\''") + "'";
}

// The names of the alternatives a ".quelp1-alts" file lists.
std::vector<std::string> listed_alternatives(const std::string &path)
{
    std::vector<std::string> names;
    std::istringstream in(read_text_file(path));
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string word;
        while (words >> word)
            names.push_back(word);
    }
    return names;
}

bool non_empty_file(const std::string &path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec) && fs::file_size(path, ec) > 0;
}

// The blocks that run the program: the batch scenario, the Monte Carlo
// example and the real-time run.
std::vector<std::string> runnable_blocks()
{
    std::vector<std::string> runnable;
    for (const std::string &block : indented_blocks(read_text_file(QUELP_SOURCE_DIR "/README.md")))
        if (block.find(program_placeholder) != std::string::npos)
            runnable.push_back(block);
    return runnable;
}

TEST(ReadmeCommands, TheBatchExamplesRunAsWritten)
{
    const std::vector<std::string> blocks = runnable_blocks();
    bool saw_scenario = false, saw_monte_carlo = false, saw_realtime = false;
    ASSERT_GE(blocks.size(), 3u);
    for (const std::string &block : blocks) {
        SCOPED_TRACE(block);
        // The checkout the user stands in: its data folder, copied, so no
        // command can touch the source tree.
        ScratchDir scratch;
        const std::string checkout = scratch.file("checkout"), tmp = scratch.file("tmp");
        fs::create_directories(tmp);
        fs::create_directories(checkout);
        fs::copy(QUELP_SOURCE_DIR "/data", checkout + "/data", fs::copy_options::recursive);
        // The README's own paths below /tmp first, then the program, whose
        // path may itself lie below /tmp or hold blanks.
        std::string script = replaced(block, "/tmp/", quoted(tmp) + "/", true);
        script = replaced(script, program_placeholder, quoted(QUELP_PROGRAM));
        // Where the commands left the user, to look for what they wrote.
        const std::string where = scratch.file("final_dir");
        {
            std::ofstream out(scratch.file("commands.sh"), std::ios::binary);
            out << "set -e\n" << script << "pwd >'" << where << "'\n";
        }
        const std::string command = "cd '" + checkout + "' && env -u DISPLAY -u QT_QPA_PLATFORM /bin/sh '" +
                                    scratch.file("commands.sh") + "' >'" + scratch.file("out") +
                                    "' 2>&1";
        const int raw = std::system(command.c_str());
        ASSERT_TRUE(raw != -1 && WIFEXITED(raw) && WEXITSTATUS(raw) == 0)
            << read_text_file(scratch.file("out"));
        std::string dir = read_text_file(where);
        dir = dir.substr(0, dir.find('\n'));
        ASSERT_EQ(dir.rfind(tmp, 0), 0u) << "the commands should work below /tmp: " << dir;

        if (block.find(" -b -s") != std::string::npos) {
            saw_scenario = true;
            EXPECT_TRUE(non_empty_file(dir + "/summary.dat"));
        }
        if (block.find(" -b -i") != std::string::npos) {
            saw_realtime = true;
            for (const char *name : {"realtime.real", "realtime.out", "realtime.ind"})
                EXPECT_TRUE(non_empty_file(dir + "/realtime/" + name)) << name;
        }
        if (block.find(" -b -m") != std::string::npos) {
            saw_monte_carlo = true;
            const std::vector<std::string> names = listed_alternatives(dir + "/.quelp1-alts");
            ASSERT_FALSE(names.empty());
            for (const std::string &name : names) {
                EXPECT_TRUE(non_empty_file(dir + "/" + name + "/" + name + ".out")) << name;
                EXPECT_TRUE(non_empty_file(dir + "/" + name + "/" + name + ".ind")) << name;
            }
            if (block.find(" -u") != std::string::npos) {
                for (size_t i = 1; i <= names.size(); ++i)
                    EXPECT_TRUE(non_empty_file(dir + "/summary.alt" + std::to_string(i))) << i;
            }
        }
    }
    EXPECT_TRUE(saw_scenario);
    EXPECT_TRUE(saw_monte_carlo);
    EXPECT_TRUE(saw_realtime);
}

} // namespace
