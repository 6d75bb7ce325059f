// The reference of the segment blocks of the data file,
// docs/data-file-segments.md, held to the reader: every keyword the
// headwater, reach, dam and transport readers take is named in the
// section of its block; every range the reference's tables give is the
// reader's own, and every value the reader bounds has its range there;
// each keyword is in the kind of file a save writes it to, as the tables
// say; the example data file runs a scenario on the sample river without a
// warning.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "files/datafile.h"
#include "files/keywords.h"
#include "support/golden.h"
#include "support/program_runner.h"

namespace {

std::string reference()
{
    return read_text_file(std::string(QUELP_SOURCE_DIR) + "/docs/data-file-segments.md");
}

// The text under the heading "## <title>", up to the next heading of that
// level (its "###" subsections included); empty when there is none.
std::string section(const std::string &doc, const std::string &title)
{
    const std::string heading = "\n## " + title + "\n";
    const size_t at = ("\n" + doc).find(heading);
    if (at == std::string::npos)
        return "";
    const size_t begin = at + heading.size() - 1; // in doc, after the heading line
    const size_t end = doc.find("\n## ", begin);
    return doc.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

struct block_reader {
    const char *title;
    const command_list *(*keywords)();
    range_table (*ranges)();
};

const block_reader kBlocks[] = {
    {"Headwater block", hdwtr_keyword_list, hdwtr_range_table},
    {"Reach block", reach_keyword_list, reach_range_table},
    {"Dam block", dam_keyword_list, dam_range_table},
    {"Transport block", trns_keyword_list, trns_range_table},
};

std::string trimmed(const std::string &text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::vector<std::string> cells_of(const std::string &line)
{
    std::vector<std::string> cells;
    std::string inner = trimmed(line);
    if (inner.size() < 2)
        return cells;
    inner = inner.substr(1, inner.size() - 2); // the outer bars
    std::istringstream in(inner);
    std::string cell;
    while (std::getline(in, cell, '|'))
        cells.push_back(trimmed(cell));
    return cells;
}

// The words of a cell written as code (`word`).
std::vector<std::string> code_words(const std::string &cell)
{
    std::vector<std::string> words;
    static const std::regex code("`([^`]+)`");
    for (std::sregex_iterator it(cell.begin(), cell.end(), code), end; it != end; ++it)
        words.push_back((*it)[1]);
    return words;
}

// A row of a table of the reference: its cells by the table's column
// names.
struct table_row {
    std::map<std::string, std::string> cell;
    std::string line;
};

// The rows of every table of `text` (a header line, a "| --- |" line, rows).
std::vector<table_row> table_rows(const std::string &text)
{
    std::vector<table_row> rows;
    std::istringstream in(text);
    std::string line, previous;
    std::vector<std::string> header;
    while (std::getline(in, line)) {
        const std::string t = trimmed(line);
        if (t.empty() || t[0] != '|') {
            header.clear();
            previous.clear();
            continue;
        }
        const std::vector<std::string> cells = cells_of(t);
        if (!cells.empty() && cells[0].find("---") == 0) {
            header = cells_of(previous); // the line before the separator
            continue;
        }
        previous = t;
        if (header.empty())
            continue;
        table_row row;
        row.line = t;
        for (size_t i = 0; i < header.size() && i < cells.size(); ++i)
            row.cell[header[i]] = cells[i];
        rows.push_back(row);
    }
    return rows;
}

// One keyword's range as a table row of the reference gives it.
struct documented_range {
    std::string keyword;
    bool given = false; // false: the row says "—", no range
    std::string low, high;
    std::string row;
};

// Each keyword of the first column of the rows that have a "range" cell,
// with that range. A range cell that is neither "—" nor "<low> to <high>"
// fails the test.
std::vector<documented_range> documented_ranges(const std::string &text)
{
    std::vector<documented_range> out;
    static const std::regex bounds(R"((-?[0-9]+(?:\.[0-9]+)?) to (-?[0-9]+(?:\.[0-9]+)?))");
    for (const table_row &row : table_rows(text)) {
        const auto range = row.cell.find("range");
        if (range == row.cell.end())
            continue;
        std::smatch m;
        const bool given = std::regex_match(range->second, m, bounds);
        EXPECT_TRUE(given || range->second == "—") << "a range the test cannot read: {" << range->second
                                                   << "} in\n" << row.line;
        for (const std::string &keyword : code_words(row.cell.at("keyword"))) {
            documented_range r;
            r.keyword = keyword;
            r.given = given;
            if (given) {
                r.low = m[1];
                r.high = m[2];
            }
            r.row = row.line;
            out.push_back(r);
        }
    }
    return out;
}

const value_range *reader_row(range_table table, const std::string &keyword)
{
    for (size_t i = 0; i < table.count; ++i)
        if (keyword == table.rows[i].keyword)
            return &table.rows[i];
    return nullptr;
}

// Every keyword a block's reader takes (its own list, "include" and "end"
// among them) is named as code in the section of that block.
TEST(SegmentsReference, NamesEveryKeywordOfEachBlockInItsSection)
{
    const std::string doc = reference();
    ASSERT_FALSE(doc.empty()) << "docs/data-file-segments.md cannot be read";
    for (const block_reader &b : kBlocks) {
        const std::string text = section(doc, b.title);
        ASSERT_FALSE(text.empty()) << "no section \"## " << b.title << "\"";
        int count = 0;
        std::string missing;
        for (const command_list *k = b.keywords(); k != nullptr; k = k->next) {
            ++count;
            if (text.find(std::string("`") + k->keyword + "`") == std::string::npos)
                missing += std::string(" ") + k->keyword;
        }
        EXPECT_GT(count, 2) << b.title;
        EXPECT_EQ(missing, "") << "keywords the reader takes that \"## " << b.title << "\" does not name";
    }
}

// A range the reference gives is the reader's, bound for bound, read as
// the reader's floats; a keyword the reader bounds has its range in its
// block's section, and one it does not bound has none there.
TEST(SegmentsReference, RangesAreTheReadersTables)
{
    const std::string doc = reference();
    for (const block_reader &b : kBlocks) {
        const range_table table = b.ranges();
        std::set<std::string> ranged;
        for (const documented_range &d : documented_ranges(section(doc, b.title))) {
            const value_range *row = reader_row(table, d.keyword);
            if (!d.given) {
                EXPECT_EQ(row, nullptr) << b.title << ": " << d.keyword << " is bounded by the reader ("
                                        << (row ? row->min : 0.0f) << " to " << (row ? row->max : 0.0f)
                                        << ") but the reference gives no range:\n" << d.row;
                continue;
            }
            ASSERT_NE(row, nullptr) << b.title << ": the reference gives a range for " << d.keyword
                                    << ", which the reader does not bound:\n" << d.row;
            EXPECT_EQ(std::strtof(d.low.c_str(), nullptr), row->min) << b.title << ": " << d.row;
            EXPECT_EQ(std::strtof(d.high.c_str(), nullptr), row->max) << b.title << ": " << d.row;
            ranged.insert(d.keyword);
        }
        for (size_t i = 0; i < table.count; ++i)
            EXPECT_EQ(ranged.count(table.rows[i].keyword), 1u)
                << b.title << ": the reader bounds " << table.rows[i].keyword << " (" << table.rows[i].min
                << " to " << table.rows[i].max << "); the reference gives no range for it";
    }
}

// The part files of a season saved as a ".ctrl" set, by ending: for each,
// the lines of its blocks of each kind (headwater, reach, dam; an
// additional powerhouse's and a transport's lines within their dam's).
using saved_blocks = std::map<std::string, std::map<std::string, std::vector<std::string>>>;

saved_blocks blocks_of(const std::string &dir, const std::string &stem)
{
    saved_blocks parts;
    for (const char *ending : {".beh", ".res", ".spill", ".flow", ".dam", ".rls", ".river", ".cnf"}) {
        std::istringstream in(read_text_file(dir + "/" + stem + ending));
        std::string line, kind;
        static const std::regex opens("\t(headwater|reach|dam) [^ ]+");
        while (std::getline(in, line)) {
            std::smatch m;
            if (std::regex_match(line, m, opens))
                kind = m[1];
            else if (line.rfind("\tend ", 0) == 0)
                kind.clear();
            else if (!kind.empty())
                parts[ending][kind].push_back(line);
        }
    }
    return parts;
}

// Whether one of the lines begins with the keyword (after the tabs).
bool has_keyword(const std::vector<std::string> &lines, const std::string &keyword)
{
    for (const std::string &line : lines) {
        std::istringstream words(line);
        std::string first;
        if (words >> first && first == keyword)
            return true;
    }
    return false;
}

// A season with every kind of segment value set, saved as a ".ctrl" set,
// holds each keyword in the kinds of file its row's "saved in" names (in a
// block of its section's kind), and in no other; a keyword "not saved" is
// in none.
TEST(SegmentsReference, SavedInIsWhereASaveWritesEachKeyword)
{
    const std::string doc = reference();
    ScratchDir dir;
    ASSERT_FALSE(dir.path().empty());
    dir.copy_data("tarnvale.desc");
    // The sample season with the values it leaves at their defaults set:
    // given dissolved gas, and an additional powerhouse's own output values.
    dir.write("season.dat", read_text_file(std::string(QUELP_SOURCE_DIR) + "/data/base.dat") +
                                "\ndam Lowgate_Dam\n output_gas on [*] 3\nend dam\n"
                                "reach Upper_Vale\n output_gas on [*] 3\nend reach\n"
                                "headwater Tarn_River_Headwater\n output_gas on [*] 2\nend headwater\n"
                                "dam Cinder_Falls_Dam\n additional_powerhouse Cinder_Falls_Dam_2\n"
                                "  output_settings 1\n  output_gas on [*] 1\n end additional_powerhouse\n"
                                "end dam\n");
    const ProgramResult run = run_program(dir.path(), "-b -s -r tarnvale.desc -f season.dat -o parts.ctrl");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const saved_blocks parts = blocks_of(dir.path(), "parts");

    const std::pair<const char *, const char *> sections[] = {
        {"Headwater block", "headwater"}, {"Reach block", "reach"}, {"Dam block", "dam"}, {"Transport block", "dam"}};
    int checked = 0;
    for (const auto &[title, kind] : sections) {
        for (const table_row &row : table_rows(section(doc, title))) {
            const auto saved = row.cell.find("saved in");
            if (saved == row.cell.end())
                continue;
            const bool not_saved = saved->second.rfind("not saved", 0) == 0;
            std::set<std::string> named;
            if (!not_saved)
                for (const std::string &w : code_words(saved->second))
                    named.insert(w);
            ASSERT_TRUE(not_saved || !named.empty()) << "a \"saved in\" the test cannot read:\n" << row.line;
            for (const std::string &keyword : code_words(row.cell.at("keyword"))) {
                ++checked;
                for (const auto &[ending, kinds] : parts) {
                    const auto lines = kinds.find(kind);
                    const bool there = lines != kinds.end() && has_keyword(lines->second, keyword);
                    EXPECT_EQ(there, named.count(ending) == 1)
                        << title << ": " << keyword << (there ? " is" : " is not") << " written in " << ending
                        << " by a save; the reference says:\n" << row.line;
                }
            }
        }
    }
    EXPECT_GT(checked, 80);
}

// The example of the reference, saved under the name its command gives and
// run by that command in a folder with the sample river, reads without a
// warning or an error and runs the scenario. It shows every kind of block.
TEST(SegmentsReference, ExampleRunsOnTheSampleRiver)
{
    const std::string text = section(reference(), "Example");
    ASSERT_FALSE(text.empty()) << "no section \"## Example\"";
    const size_t open = text.find("```\n");
    ASSERT_NE(open, std::string::npos) << "no code block in \"## Example\"";
    const size_t close = text.find("\n```", open + 4);
    ASSERT_NE(close, std::string::npos);
    const std::string example = text.substr(open + 4, close - open - 4 + 1);

    for (const char *kind : {"headwater", "reach", "dam", "additional_powerhouse", "transport"}) {
        const std::regex opens(std::string("(^|\n)[ \t]*") + kind + "[ \t\n]");
        EXPECT_TRUE(std::regex_search(example, opens)) << "the example has no " << kind << " block";
    }

    // The command the reference shows: "quelp1" and its arguments.
    std::smatch command;
    ASSERT_TRUE(std::regex_search(text, command, std::regex(R"(\n    quelp1 (.*-f ([^ \n]+).*)\n)")))
        << "no indented \"quelp1 ... -f file\" command in \"## Example\"";
    const std::string args = command[1];
    const std::string file = command[2];

    ScratchDir dir;
    ASSERT_FALSE(dir.path().empty());
    dir.copy_data("tarnvale.desc");
    dir.write(file, example);
    const ProgramResult run = run_program(dir.path(), args);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    for (const std::string &said : {run.out, run.err}) {
        EXPECT_EQ(said.find("ERROR"), std::string::npos) << said;
        EXPECT_EQ(said.find("Warning"), std::string::npos) << said;
    }
    EXPECT_TRUE(std::filesystem::exists(dir.file("summary.dat")));
}

// An additional powerhouse block that names a dam makes a batch run do
// what the reference says: every message it quotes is said, the run exits
// with the status it gives and writes no summary.
TEST(SegmentsReference, APowerhouseBlockNamingADamDoesWhatTheReferenceSays)
{
    // The paragraph that says it, as one line.
    std::string paragraph;
    {
        std::istringstream in(section(reference(), "Dam block"));
        std::string line;
        bool in_it = false;
        while (std::getline(in, line)) {
            if (line.empty() && in_it)
                break;
            in_it = in_it || line.find("keywords of the dam block are read with the warning") != std::string::npos;
            if (in_it)
                paragraph += line + " ";
        }
    }
    std::smatch status;
    ASSERT_TRUE(std::regex_search(paragraph, status, std::regex("exits with status ([0-9]+)"))) << paragraph;
    std::vector<std::string> quoted;
    const size_t from = paragraph.find("names a dam");
    ASSERT_NE(from, std::string::npos) << paragraph;
    const std::string said = paragraph.substr(from);
    static const std::regex quote("\"([^\"]+)\"");
    for (std::sregex_iterator m(said.begin(), said.end(), quote), end; m != end; ++m)
        quoted.push_back((*m)[1]);
    EXPECT_GE(quoted.size(), 3u) << said;

    ScratchDir dir;
    dir.copy_data("tarnvale.desc");
    dir.write("season.dat", read_text_file(std::string(QUELP_SOURCE_DIR) + "/data/base.dat") +
                                "\ndam Cinder_Falls_Dam\n additional_powerhouse Harrow_Dam\n"
                                "  output_settings 1\n end additional_powerhouse\nend dam\n");
    const ProgramResult run = run_program(dir.path(), "-b -s -r tarnvale.desc -f season.dat");
    EXPECT_EQ(run.status, std::stoi(status[1])) << run.out << run.err;
    for (const std::string &message : quoted)
        EXPECT_NE((run.out + run.err).find(message), std::string::npos) << "not said: " << message << "\n" << run.out;
    EXPECT_FALSE(std::filesystem::exists(dir.file("summary.dat")));
}

} // namespace
