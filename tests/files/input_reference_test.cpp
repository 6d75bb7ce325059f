// The references of the files a user writes (docs/river-description.md,
// docs/alternatives.md, docs/flow-archive.md, docs/your-own-river.md) kept
// true: every keyword a reader takes, from the reader's own tables, has its
// row in its reference; and the files the references show whole (a fenced
// block under a bold file name) are written into a scratch folder and run
// with the real program, as a scenario and as a Monte Carlo run, by the
// commands of docs/your-own-river.md.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "files/alt_file.h"
#include "files/flow_archive.h"
#include "files/river_desc.h"
#include "support/golden.h"
#include "support/program_runner.h"

namespace fs = std::filesystem;

namespace {

std::string doc(const std::string &name)
{
    return read_text_file(std::string(QUELP_SOURCE_DIR) + "/docs/" + name);
}

// True when a line of a table of the text begins with the keyword in code:
// "| `keyword` ..." (its values may follow).
bool has_row(const std::string &text, const std::string &keyword)
{
    return text.find("\n| `" + keyword + "`") != std::string::npos;
}

TEST(InputReference, EveryKeywordAReaderTakesHasItsRowInItsReference)
{
    struct Reference {
        const char *doc;
        std::vector<std::string> keywords;
    };
    std::vector<Reference> references;
    std::vector<std::string> desc;
    for (const river_description_block &block : river_description_keywords())
        desc.insert(desc.end(), block.keywords.begin(), block.keywords.end());
    references.push_back({"river-description.md", desc});
    std::vector<std::string> alt = alternative_file_keywords(false);
    for (const std::string &word : alternative_file_keywords(true))
        alt.push_back(word);
    references.push_back({"alternatives.md", alt});
    references.push_back({"flow-archive.md", flow_archive_keywords()});
    for (const Reference &r : references) {
        SCOPED_TRACE(r.doc);
        const std::string text = doc(r.doc);
        ASSERT_FALSE(text.empty());
        // The tables are the readers' own: none is empty.
        EXPECT_GE(r.keywords.size(), 6u);
        for (const std::string &keyword : r.keywords)
            EXPECT_TRUE(has_row(text, keyword)) << "no row for `" << keyword << "`";
    }
    // The words the archive's first line must hold are named in code.
    const std::string archive = doc("flow-archive.md");
    for (const std::string &word : flow_archive_first_line_words())
        EXPECT_NE(archive.find("`" + word + "`"), std::string::npos) << word;
}

// The files a text shows whole: a bold file name in code on a line of its
// own, then a fenced block holding the file.
std::map<std::string, std::string> files_shown(const std::string &text)
{
    std::map<std::string, std::string> files;
    const std::regex shown("\\n\\*\\*`([^`]+)`\\*\\*\\n\\n```[a-z]*\\n([\\s\\S]*?)```");
    for (std::sregex_iterator m(text.begin(), text.end(), shown), end; m != end; ++m)
        files[(*m)[1]] = (*m)[2];
    return files;
}

// The lines of the fenced `sh` blocks of a text.
std::vector<std::string> commands_shown(const std::string &text)
{
    std::vector<std::string> lines;
    const std::regex block("```sh\\n([\\s\\S]*?)```");
    for (std::sregex_iterator m(text.begin(), text.end(), block), end; m != end; ++m) {
        std::istringstream in((*m)[1]);
        std::string line;
        while (std::getline(in, line))
            if (!line.empty())
                lines.push_back(line);
    }
    return lines;
}

bool non_empty_file(const std::string &path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec) && fs::file_size(path, ec) > 0;
}

TEST(InputReference, TheSmallRiverOfTheReferencesRunsAsAScenarioAndAMonteCarloRun)
{
    // Every file of the small river, as the texts show it: a file shown in
    // two texts is the same in both.
    std::map<std::string, std::string> files;
    for (const char *name : {"your-own-river.md", "river-description.md", "alternatives.md", "flow-archive.md"}) {
        SCOPED_TRACE(name);
        const std::map<std::string, std::string> shown = files_shown(doc(name));
        EXPECT_FALSE(shown.empty());
        for (const auto &[file, text] : shown) {
            const auto [at, fresh] = files.emplace(file, text);
            EXPECT_EQ(at->second, text) << file << " differs from the text shown before";
        }
    }
    for (const char *file : {"my.desc", "my.dat", ".quelp1-alts", "mine/mine.alt", "archived/archived.alt",
                             "clear.archive"})
        EXPECT_EQ(files.count(file), 1u) << file;

    ScratchDir scratch;
    // The user's folder, its path with a blank.
    const std::string dir = scratch.file("my river");
    fs::create_directories(dir);
    for (const auto &[file, text] : files) {
        // The alternatives' folders are made by the commands, as the user
        // makes them.
        if (file.find('/') == std::string::npos)
            scratch.write("my river/" + file, text);
    }
    const std::vector<std::string> commands = commands_shown(doc("your-own-river.md"));
    bool scenario = false, monte_carlo = false;
    std::vector<std::string> outputs;
    for (const std::string &command : commands) {
        SCOPED_TRACE(command);
        if (command.rfind("quelp1 ", 0) == 0) {
            const std::string args = command.substr(7);
            const ProgramResult run = run_program(dir, args);
            EXPECT_EQ(run.status, 0) << run.out << run.err;
            scenario = scenario || args.find("-b -s") == 0;
            monte_carlo = monte_carlo || args.find("-b -m") == 0;
            std::smatch m;
            if (std::regex_search(args, m, std::regex(" -o (\\S+)")))
                outputs.push_back(m[1]);
        } else {
            const std::string shell = "cd '" + dir + "' && " + command;
            EXPECT_EQ(std::system(shell.c_str()), 0);
            // Once the folders are there, the alternatives' files go in.
            for (const auto &[file, text] : files)
                if (file.find('/') != std::string::npos && fs::is_directory(fs::path(dir + "/" + file).parent_path()))
                    scratch.write("my river/" + file, text);
        }
    }
    EXPECT_TRUE(scenario);
    EXPECT_TRUE(monte_carlo);
    const std::string summary = read_text_file(dir + "/summary.dat");
    EXPECT_NE(summary.find("Release:  Clear Hatchery"), std::string::npos) << summary;
    EXPECT_NE(summary.find("Survival Below Clear Dam"), std::string::npos) << summary;
    std::istringstream listed(files[".quelp1-alts"]);
    std::string line;
    int alternatives = 0;
    while (std::getline(listed, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        ++alternatives;
        for (const char *ext : {".out", ".ind"})
            EXPECT_TRUE(non_empty_file(dir + "/" + line + "/" + line + ext)) << line << ext;
    }
    EXPECT_EQ(alternatives, 2);
    for (const std::string &name : outputs)
        EXPECT_TRUE(non_empty_file(dir + "/" + name)) << name;
}

} // namespace
