// The data file's reference, docs/data-file.md, held against the reader:
// every keyword of the top level and of the species, stock, release and
// equation blocks is named in its block's section, every range the
// reference gives is the reader's own, its table of bounds and of
// equations are the program's, and its example runs with the sample river.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/equation.h"
#include "files/datafile.h"
#include "files/keywords.h"
#include "support/golden.h"
#include "support/program_runner.h"

namespace {

std::string reference()
{
    static const std::string text = read_text_file(std::string(QUELP_SOURCE_DIR) + "/docs/data-file.md");
    return text;
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The lines from the heading (a whole line) to the next heading of its
// level or above (a "#" line inside a code block is none); empty when the
// heading is missing.
std::vector<std::string> section(const std::string &heading)
{
    const std::string level = heading.substr(0, heading.find(' ') + 1); // "## " or "### "
    std::vector<std::string> out;
    bool in = false, code = false;
    for (const std::string &line : lines_of(reference())) {
        if (line.rfind("```", 0) == 0) code = !code;
        if (line == heading && !code) {
            in = true;
            continue;
        }
        if (in && !code && line.rfind("#", 0) == 0) {
            const std::string hashes = line.substr(0, line.find(' ') + 1);
            if (hashes.find_first_not_of('#') == hashes.size() - 1 && hashes.size() <= level.size()) break;
        }
        if (in) out.push_back(line);
    }
    return out;
}

// The texts between backticks, in their order in the text (one may span
// lines).
std::vector<std::string> backticked_in_order(const std::string &text)
{
    std::vector<std::string> words;
    for (size_t at = text.find('`'); at != std::string::npos;) {
        const size_t end = text.find('`', at + 1);
        if (end == std::string::npos) break;
        words.push_back(text.substr(at + 1, end - at - 1));
        at = text.find('`', end + 1);
    }
    return words;
}

// The texts between backticks.
std::set<std::string> backticked(const std::string &text)
{
    const std::vector<std::string> words = backticked_in_order(text);
    return {words.begin(), words.end()};
}

std::string trimmed(const std::string &s)
{
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The cells of a table row ("| a | b |"), trimmed; empty for any other line.
std::vector<std::string> cells(const std::string &line)
{
    std::vector<std::string> out;
    if (line.rfind("|", 0) != 0) return out;
    std::string rest = line.substr(1);
    for (size_t bar; (bar = rest.find('|')) != std::string::npos; rest = rest.substr(bar + 1))
        out.push_back(trimmed(rest.substr(0, bar)));
    return out;
}

std::vector<std::string> keywords_of(const command_list *list)
{
    std::vector<std::string> words;
    for (const command_list *k = list; k != nullptr; k = k->next) words.push_back(k->keyword);
    return words;
}

// A range cell: "min to max", or "at most max" (no lower bound).
std::optional<std::pair<float, float>> range_in(const std::string &cell)
{
    auto number = [](const std::string &text, float *out) {
        char *end = nullptr;
        *out = std::strtof(text.c_str(), &end);
        return !text.empty() && end != nullptr && *end == '\0';
    };
    float low = -FLT_MAX, high = 0.0f;
    const size_t to = cell.find(" to ");
    if (cell.rfind("at most ", 0) == 0) {
        if (number(cell.substr(8), &high)) return std::make_pair(low, high);
    } else if (to != std::string::npos) {
        if (number(cell.substr(0, to), &low) && number(cell.substr(to + 4), &high))
            return std::make_pair(low, high);
    }
    return std::nullopt;
}

struct Block {
    const char *heading;       // the block's section
    const command_list *(*list)();
    std::optional<range_block> ranges; // the reader's range table of the block
};

const Block blocks[] = {
    {"## Top level", level0_keyword_list, range_block::run},
    {"## Species block", species_keyword_list, range_block::species},
    // A stock's values are bounded by the species' rows.
    {"## Stock block", stock_keyword_list, range_block::species},
    {"## Release blocks", release_keyword_list, range_block::release},
    {"## Equation block", eq_keyword_list, std::nullopt},
};

TEST(DataFileReference, NamesEveryKeywordOfEachBlockInItsSection)
{
    for (const Block &block : blocks) {
        SCOPED_TRACE(block.heading);
        const std::vector<std::string> lines = section(block.heading);
        ASSERT_FALSE(lines.empty()) << "no section " << block.heading;
        std::set<std::string> named;
        for (const std::string &line : lines)
            for (const std::string &w : backticked(line)) named.insert(w);
        const std::vector<std::string> keywords = keywords_of(block.list());
        ASSERT_GT(keywords.size(), 2u);
        for (const std::string &keyword : keywords)
            EXPECT_TRUE(named.count(keyword)) << "the reader takes {" << keyword << "}, the reference does not name it";
    }
}

TEST(DataFileReference, EveryRangeIsTheReadersOwn)
{
    for (const Block &block : blocks) {
        SCOPED_TRACE(block.heading);
        const std::vector<std::string> keywords = keywords_of(block.list());
        const std::set<std::string> known(keywords.begin(), keywords.end());
        // Keyword -> the range its table row gives.
        std::map<std::string, std::pair<float, float>> given;
        for (const std::string &line : section(block.heading)) {
            const std::vector<std::string> row = cells(line);
            if (row.size() < 2) continue;
            const std::optional<std::pair<float, float>> range = range_in(row.back());
            if (!range) continue;
            for (const std::string &w : backticked(row.front())) {
                EXPECT_TRUE(known.count(w)) << "a range for {" << w << "}, which the block does not take";
                given[w] = *range;
            }
        }
        for (const std::string &keyword : keywords) {
            const value_range *range = block.ranges ? reader_range(*block.ranges, keyword.c_str()) : nullptr;
            const auto at = given.find(keyword);
            if (range == nullptr) {
                EXPECT_EQ(at, given.end()) << "the reference bounds {" << keyword << "}, the reader does not";
                continue;
            }
            ASSERT_NE(at, given.end()) << "the reader bounds {" << keyword << "}, the reference gives no range";
            EXPECT_EQ(at->second.first, range->min) << keyword;
            EXPECT_EQ(at->second.second, range->max) << keyword;
        }
    }
}

TEST(DataFileReference, BoundsTableIsTheReadersBounds)
{
    const std::pair<const char *, float> bounds[] = {
        {"flows, losses, capacities, thresholds", df_bound::FLOW},
        {"water temperature (°C), lowest", df_bound::TEMP_MIN},
        {"water temperature (°C), highest", df_bound::TEMP_MAX},
        {"change of temperature along a reach", df_bound::DELTA_TEMP},
        {"daily change of a reach's surface elevation", df_bound::ELEVATION},
        {"storage volume of a reservoir", df_bound::VOLUME},
        {"given dissolved gas", df_bound::GAS},
        {"fish released in one step", df_bound::FISH},
        {"predators per km²", df_bound::DENSITY},
        {"predation coefficients", df_bound::PRED_COEF},
        {"gas exchange and entrainment coefficients", df_bound::DECAY},
        {"spreads of flow modulation and migration", df_bound::SIGMA},
        {"tailrace length", df_bound::LENGTH_FT},
        {"length of fish at release", df_bound::FISH_LENGTH},
        {"forebay transit time", df_bound::HOURS},
        {"transport rate", df_bound::RATE},
    };
    std::vector<std::vector<std::string>> rows;
    for (const std::string &line : section("### Bounds"))
        if (cells(line).size() == 2) rows.push_back(cells(line));
    EXPECT_EQ(rows.size(), std::size(bounds) + 2) << "a row per bound, with the head and its rule";
    for (const auto &[label, value] : bounds) {
        bool found = false;
        for (const std::vector<std::string> &row : rows) {
            if (row[0].rfind(label, 0) != 0) continue;
            found = true;
            EXPECT_EQ(std::strtof(row[1].c_str(), nullptr), value) << label;
        }
        EXPECT_TRUE(found) << "no bound for " << label;
    }
}

TEST(DataFileReference, EquationTableIsTheDefaultTable)
{
    std::map<int, std::vector<std::string>> rows;
    for (const std::string &line : section("## Equation block")) {
        const std::vector<std::string> row = cells(line);
        if (row.size() != 3 || row[0].empty() || row[0].find_first_not_of("0123456789") != std::string::npos) continue;
        rows[std::atoi(row[0].c_str())] = row;
    }
    ASSERT_EQ(rows.size(), static_cast<size_t>(NUM_EQUATIONS));
    for (const equation &eq : eqn_dflt_tab) {
        SCOPED_TRACE(eq.id);
        ASSERT_TRUE(rows.count(eq.id));
        const std::vector<std::string> &row = rows[eq.id];
        EXPECT_EQ(row[1], "`" + std::string(eq.display_name) + "`");
        std::string params;
        for (int i = 0; i < eq.num_params; ++i)
            params += (i ? ", " : "") + std::to_string(i) + " " + trimmed(eq.param[i].name);
        EXPECT_EQ(row[2], params);
    }
}

TEST(DataFileReference, ExampleRunsWithTheSampleRiver)
{
    const std::vector<std::string> lines = section("## Example");
    std::string example;
    bool in = false, closed = false;
    for (const std::string &line : lines) {
        if (!in && line == "```text") {
            in = true;
        } else if (in && line == "```") {
            closed = true;
            break;
        } else if (in) {
            example += line + "\n";
        }
    }
    ASSERT_TRUE(closed) << "no example in the reference";

    ScratchDir dir;
    dir.copy_data("tarnvale.desc");
    dir.write("small.dat", example);
    const ProgramResult result = run_program(dir.path(), "-b -s -r tarnvale.desc -f small.dat");
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(result.out.find("ERROR"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("Warning"), std::string::npos) << result.out;
    // The one release of the example, and only it.
    const std::string summary = read_text_file(dir.file("summary.dat"));
    EXPECT_NE(summary.find("Released:      \t60000\n"), std::string::npos) << summary;
}

size_t occurrences(const std::string &text, const std::string &part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The output control file's section is what the program does: its
// commands run as written in the sample's folder, in their order; the
// warning it quotes is said by the command just before it, with the number
// of releases that run plays, and by no other.
TEST(DataFileReference, OutputControlFileSectionRunsAsWritten)
{
    std::string text;
    for (const std::string &line : section("## The output control file")) text += line + "\n";
    ASSERT_FALSE(text.empty()) << "no section on the output control file";
    std::vector<std::string> commands;
    std::string warning;
    size_t warned_by = 0; // the command that gives the warning
    for (const std::string &quoted : backticked_in_order(text)) {
        if (quoted.rfind("quelp1 ", 0) == 0) {
            commands.push_back(quoted.substr(7));
        } else if (quoted.rfind("Warning: ", 0) == 0) {
            warning = quoted;
            warned_by = commands.size();
        }
    }
    ASSERT_FALSE(warning.empty()) << text;
    ASSERT_GE(warned_by, 1u);
    const size_t plays_at = text.find("and plays ");
    ASSERT_NE(plays_at, std::string::npos) << text;
    const long played = std::strtol(text.c_str() + plays_at + 10, nullptr, 10);

    ScratchDir dir;
    dir.copy_data("base.dat");
    for (size_t i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE(commands[i]);
        const ProgramResult run = run_program(dir.path(), commands[i]);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        const bool warns = i + 1 == warned_by;
        EXPECT_EQ(occurrences(run.out, warning + "\n"), warns ? 1u : 0u) << run.out;
        EXPECT_EQ(occurrences(run.out, "output control file {"), warns ? 1u : 0u) << run.out;
        if (warns) {
            const std::string summary = read_text_file(dir.file("summary.dat"));
            EXPECT_EQ(occurrences(summary, "\nRelease:  "), static_cast<size_t>(played)) << summary;
        }
    }
}

// The output control file's section says what a control file without
// output settings leaves of a run's summary and index: each command it
// names, run in the sample's folder, writes the file it names with the
// number of lines it gives; the summary so cut holds no release's section.
TEST(DataFileReference, OutputControlFileSectionGivesTheLinesLeftWithoutOutputSettings)
{
    std::string text;
    for (const std::string &line : section("## The output control file")) text += trimmed(line) + " ";
    const std::regex said("`(-b [^`]*)` writes a `([^`]+)` of ([0-9]+) lines where `(-b [^`]*)` writes ([0-9]+)");
    ScratchDir dir;
    dir.copy_data("base.dat");
    dir.copy_data("tarnvale.desc");
    dir.write("none.dat", "version 7\n");
    int checked = 0;
    for (auto m = std::sregex_iterator(text.begin(), text.end(), said); m != std::sregex_iterator(); ++m, ++checked) {
        const std::string file = (*m)[2];
        for (const auto &[command, lines] : {std::pair{(*m)[1].str(), (*m)[3].str()}, {(*m)[4].str(), (*m)[5].str()}}) {
            SCOPED_TRACE(command);
            const ProgramResult run = run_program(dir.path(), command);
            ASSERT_EQ(run.status, 0) << run.out << run.err;
            const std::string written = read_text_file(dir.file(file));
            EXPECT_EQ(occurrences(written, "\n"), std::stoul(lines)) << written;
            if (command.find("-c none.dat") != std::string::npos) {
                EXPECT_EQ(occurrences(written, "Release:"), 0u) << written;
            }
        }
    }
    EXPECT_EQ(checked, 2) << text;
}

// A Monte Carlo run takes from the control file its output settings for
// every alternative and year, and drops its releases, as the section says:
// with the sample's season given with -c, each year plays the year file's
// five releases, not ten; with a control file without output settings,
// the index names only the river's last segment.
TEST(DataFileReference, OutputControlFileSectionSaysWhatAMonteCarloRunTakes)
{
    std::string text;
    for (const std::string &line : section("## The output control file")) text += trimmed(line) + " ";
    ASSERT_NE(text.find("A Monte Carlo run reads the control file once, before its alternatives"), std::string::npos)
        << text;
    ScratchDir dir;
    dir.copy_data("base.dat");
    dir.copy_data("tarnvale.desc");
    dir.write("none.dat", "version 7\n");
    dir.write(".quelp1-alts", "a\n");
    std::filesystem::create_directory(dir.file("a"));
    dir.write("a/a.alt", "version 7\nalternative a\n\tuse_flow_from user_data\n\tuse_spill_from user_data\n"
                         "\tuse_elev_from user_data\n\tngames 1\n\tinput_files 1 base.dat\nend\n");
    const struct {
        const char *command;
        const char *releases, *segments; // as the index says them
    } rows[] = {
        {"-b -m", " number_of_releases 5\n", " number_of_segments 16\n"},
        {"-b -m -c base.dat", " number_of_releases 5\n", " number_of_segments 16\n"},
        {"-b -m -c none.dat", " number_of_releases 5\n", " number_of_segments 1\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.command);
        const ProgramResult run = run_program(dir.path(), row.command);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const std::string index = read_text_file(dir.file("a/a.ind"));
        EXPECT_NE(index.find(row.releases), std::string::npos) << index;
        EXPECT_NE(index.find(row.segments), std::string::npos) << index;
    }
}

// The include section quotes the refusals of a name longer than a word
// ("iii..." standing for the start of the name) and of one going on past
// its word as the program says them, and no file named by the name's first
// word is read.
TEST(DataFileReference, IncludeSectionQuotesTheRefusalOfANameLongerThanAWord)
{
    std::string text; // the section's lines joined, as a reader reads them
    for (const std::string &line : section("### `include`")) text += trimmed(line) + " ";
    const struct {
        const char *quote_start; // as the section writes it
        std::string name, first_word;
    } rows[] = {
        {"\"include {iii...} refused: ", std::string(130, 'i'), std::string(128, 'i')},
        {"\"include {x\\xc3\\xa9.dat} refused: ", "x\xc3\xa9.dat", "x"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.quote_start);
        const size_t at = text.find(row.quote_start);
        ASSERT_NE(at, std::string::npos) << text;
        std::string quoted = text.substr(at + 1, text.find('"', at + 1) - at - 1);
        if (const size_t cut = quoted.find("iii..."); cut != std::string::npos)
            quoted.replace(cut, 6, std::string(40, 'i') + "...");

        ScratchDir dir;
        dir.copy_data("base.dat");
        dir.write("long.dat", "version 7\ninclude " + row.name + "\ninclude base.dat\n");
        dir.write(row.first_word, "version 7\nnever_read_word\n");
        const ProgramResult run = run_program(dir.path(), "-b -s -f long.dat");
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.out.find("ERROR: " + quoted + "\n"), std::string::npos) << quoted << "\n" << run.out;
        EXPECT_EQ(run.out.find("never_read_word"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("unknown command"), std::string::npos) << run.out;
    }
}

} // namespace
