// The batch examples of README.md and of the rules document
// docs/files-and-runs.md run as a user would type them: every indented
// command block that calls /path/to/build/quelp1 is run by bash (as a
// user's shell: a pipe's status is its last command's) from a scratch copy
// of the checkout's data folder, with the program's real path and a
// scratch directory for /tmp. A command that ends in "# exit status N" must
// end with status N, one that ends in "# prints TEXT" must print TEXT as
// its last line, every other one must end with 0, and the blocks must
// leave the files the texts promise. Every batch command the
// texts show elsewhere (in a line of code or a block of its own) must be
// one of those run. So the texts cannot drift from the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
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

// The paths below `dir`, relative to it, sorted.
std::vector<std::string> paths_below(const std::string &dir)
{
    std::vector<std::string> paths;
    for (const auto &entry : fs::recursive_directory_iterator(dir))
        paths.push_back(fs::relative(entry.path(), dir).string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

bool non_empty_file(const std::string &path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec) && fs::file_size(path, ec) > 0;
}

// The texts whose examples run.
const char *const kTexts[] = {"README.md", "docs/files-and-runs.md"};

std::string text_of(const char *name) { return read_text_file(std::string(QUELP_SOURCE_DIR "/") + name); }

// The blocks that run the program: the batch scenario, the Monte Carlo
// example, the real-time run and the refusals the texts show.
std::vector<std::string> runnable_blocks()
{
    std::vector<std::string> runnable;
    for (const char *name : kTexts)
        for (const std::string &block : indented_blocks(text_of(name)))
            if (block.find(program_placeholder) != std::string::npos)
                runnable.push_back(block);
    return runnable;
}

// A line ending in "# exit status N": the command and N; else N is 0.
const std::regex kExpected("^(.*\\S)\\s+#\\s*exit status (\\d+)\\s*$");
// A line ending in "# prints TEXT": the command and the last line it prints.
const std::regex kPrints("^(.*\\S)\\s+#\\s*prints (.*\\S)\\s*$");

// The block as the script runs it: each command that promises an exit
// status other than 0 is run so that the status is checked, not fatal;
// each that promises a text is run so that its last line is compared.
std::string checked_script(const std::string &block, bool *all_succeed)
{
    std::string script;
    std::istringstream in(block);
    std::string line;
    *all_succeed = true;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_match(line, m, kExpected) && m[2] != "0") {
            *all_succeed = false;
            const std::string command = m[1];
            script += "if " + command + "; then status=0; else status=$?; fi; [ \"$status\" = " + m[2].str() +
                      " ] || { echo \"exit status $status, not " + m[2].str() + ": \"" + quoted(command) +
                      " >&2; exit 1; }\n";
        } else if (std::regex_match(line, m, kPrints)) {
            *all_succeed = false;
            script += "out=$(" + m[1].str() + "); last=$(printf '%s\\n' \"$out\" | tail -n 1); [ \"$last\" = " +
                      quoted(m[2]) + " ] || { echo \"printed \\\"$last\\\", not \"" + quoted(m[2]) +
                      " >&2; exit 1; }\n";
        } else {
            script += line + "\n";
        }
    }
    return script;
}

// The files the commands of a block name with -o.
std::vector<std::string> output_names(const std::string &block)
{
    std::vector<std::string> names;
    const std::regex o(" -o (\\S+)");
    for (std::sregex_iterator m(block.begin(), block.end(), o), end; m != end; ++m)
        names.push_back((*m)[1]);
    return names;
}

TEST(ReadmeCommands, TheBatchExamplesRunAsWritten)
{
    const std::vector<std::string> blocks = runnable_blocks();
    bool saw_scenario = false, saw_monte_carlo = false, saw_realtime = false, saw_status = false,
         saw_prints = false;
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
        bool all_succeed = true;
        // The texts' own paths below /tmp first, then the program, whose
        // path may itself lie below /tmp or hold blanks.
        std::string script = replaced(checked_script(block, &all_succeed), "/tmp/", quoted(tmp) + "/", true);
        script = replaced(script, program_placeholder, quoted(QUELP_PROGRAM));
        saw_status = saw_status || !all_succeed;
        saw_prints = saw_prints || block.find("# prints ") != std::string::npos;
        // Where the commands left the user, to look for what they wrote.
        const std::string where = scratch.file("final_dir");
        {
            std::ofstream out(scratch.file("commands.sh"), std::ios::binary);
            out << "set -e\n" << script << "pwd >" << quoted(where) << "\n";
        }
        const std::string command = "cd " + quoted(checkout) + " && env -u DISPLAY -u QT_QPA_PLATFORM bash " +
                                    quoted(scratch.file("commands.sh")) + " >" + quoted(scratch.file("out")) +
                                    " 2>&1";
        const int raw = std::system(command.c_str());
        ASSERT_TRUE(raw != -1 && WIFEXITED(raw) && WEXITSTATUS(raw) == 0)
            << read_text_file(scratch.file("out"));
        // A user may run the commands again: they do the same and leave
        // the same files (a copy made again is not nested in the first).
        const std::vector<std::string> first = paths_below(tmp);
        const int again = std::system(command.c_str());
        ASSERT_TRUE(again != -1 && WIFEXITED(again) && WEXITSTATUS(again) == 0)
            << "run again: " << read_text_file(scratch.file("out"));
        EXPECT_EQ(paths_below(tmp), first) << "the commands run again leave other files";
        std::string dir = read_text_file(where);
        dir = dir.substr(0, dir.find('\n'));
        ASSERT_EQ(dir.rfind(tmp, 0), 0u) << "the commands should work below /tmp: " << dir;
        // A block showing a refusal or a broken run promises its status
        // alone.
        if (!all_succeed)
            continue;

        for (const std::string &name : output_names(block))
            EXPECT_TRUE(non_empty_file(dir + "/" + name)) << name;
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
            // One summary per alternative, in the working folder.
            if (block.find(" -u") != std::string::npos) {
                for (size_t i = 1; i <= names.size(); ++i)
                    EXPECT_TRUE(non_empty_file(dir + "/summary.alt" + std::to_string(i))) << i;
                EXPECT_FALSE(fs::exists(dir + "/summary.alt" + std::to_string(names.size() + 1)));
            }
        }
    }
    EXPECT_TRUE(saw_scenario);
    EXPECT_TRUE(saw_monte_carlo);
    EXPECT_TRUE(saw_realtime);
    EXPECT_TRUE(saw_status);
    EXPECT_TRUE(saw_prints);
}

// The batch commands a text shows outside the blocks that run: in a line
// of code (`quelp1 -b ...`) or a line of a block of its own. A usage line
// (with its [options]) is no command.
std::vector<std::string> shown_commands(const std::string &markdown)
{
    std::vector<std::string> shown;
    // A command begins a line or follows a blank or a ";" ("cp a b;
    // quelp1 ..."), and ends at its comment; blanks are folded, as a line
    // of code may be broken across lines of the text.
    auto take = [&](const std::string &text) {
        const std::string line = std::regex_replace(text.substr(0, text.find('#')), std::regex("\\s+"), " ");
        for (size_t at = line.find("quelp1 "); at != std::string::npos; at = line.find("quelp1 ", at + 1)) {
            if (at > 0 && line[at - 1] != ' ' && line[at - 1] != ';')
                continue;
            std::string command = line.substr(at, line.find(';', at) - at);
            while (!command.empty() && command.back() == ' ')
                command.pop_back();
            if (command.find(" -b") != std::string::npos && command.find('[') == std::string::npos)
                shown.push_back(command);
        }
    };
    const std::regex code("`([^`]+)`");
    for (std::sregex_iterator m(markdown.begin(), markdown.end(), code), end; m != end; ++m)
        take((*m)[1]);
    for (const std::string &block : indented_blocks(markdown)) {
        std::istringstream in(block);
        std::string line;
        while (std::getline(in, line))
            take(line);
    }
    return shown;
}

TEST(ReadmeCommands, EveryBatchCommandShownIsOneThatRuns)
{
    std::string run;
    for (const std::string &block : runnable_blocks())
        run += replaced(block, program_placeholder, "quelp1");
    int shown = 0;
    for (const char *name : kTexts) {
        SCOPED_TRACE(name);
        for (const std::string &command : shown_commands(text_of(name))) {
            ++shown;
            EXPECT_NE(run.find(command), std::string::npos)
                << "\"" << command << "\" is shown but not run: put it in a block that calls "
                << program_placeholder;
        }
    }
    // The texts show theirs in the blocks that run; a command in a line of
    // code or in a block of its own is found.
    const std::vector<std::string> probe = shown_commands(
        "As `quelp1 -b -m |\nhead` and `cp a b; quelp1 -b -s -f b` show:\n\n"
        "    quelp1 -b -s -o x.dat   # writes x.dat\n    quelp1 -b [-s | -m]\n");
    EXPECT_EQ(probe, (std::vector<std::string>{"quelp1 -b -m | head", "quelp1 -b -s -f b", "quelp1 -b -s -o x.dat"}));
    EXPECT_EQ(shown, 0);
}

} // namespace
