// The reference of the segment blocks of the data file,
// docs/data-file-segments.md, held to the reader: every keyword the
// headwater, reach, dam and transport readers take is named in the
// section of its block; every range the reference's tables give is the
// reader's own, and every value the reader bounds has its range there; the
// example data file runs a scenario on the sample river without a warning.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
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

// One keyword's range as a table row of the reference gives it.
struct documented_range {
    std::string keyword;
    bool given = false; // false: the row says "—", no range
    std::string low, high;
    std::string row;
};

// The rows of every table of `text` that has a "range" column: each
// keyword of the row's first cell with the row's range. A range cell that
// is neither "—" nor "<low> to <high>" fails the test.
std::vector<documented_range> documented_ranges(const std::string &text)
{
    std::vector<documented_range> out;
    std::istringstream in(text);
    std::string line, previous;
    int range_column = -1;
    static const std::regex bounds(R"((-?[0-9]+(?:\.[0-9]+)?) to (-?[0-9]+(?:\.[0-9]+)?))");
    while (std::getline(in, line)) {
        const std::string t = trimmed(line);
        if (t.empty() || t[0] != '|') {
            range_column = -1;
            previous.clear();
            continue;
        }
        const std::vector<std::string> cells = cells_of(t);
        if (!cells.empty() && cells[0].find("---") == 0) {
            // The separator: the line before it is the table's header.
            range_column = -1;
            const std::vector<std::string> header = cells_of(previous);
            for (size_t i = 0; i < header.size(); ++i)
                if (header[i] == "range")
                    range_column = static_cast<int>(i);
            continue;
        }
        previous = t;
        if (range_column < 0 || static_cast<int>(cells.size()) <= range_column)
            continue;
        const std::string &range = cells[static_cast<size_t>(range_column)];
        std::smatch m;
        const bool given = std::regex_match(range, m, bounds);
        EXPECT_TRUE(given || range == "—") << "a range the test cannot read: {" << range << "} in\n" << t;
        for (const std::string &keyword : code_words(cells[0])) {
            documented_range r;
            r.keyword = keyword;
            r.given = given;
            if (given) {
                r.low = m[1];
                r.high = m[2];
            }
            r.row = t;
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

} // namespace
