// The references of the files a user writes (docs/river-description.md,
// docs/alternatives.md, docs/flow-archive.md, docs/your-own-river.md) kept
// true: every keyword a reader takes, from the reader's own tables, has its
// row in the table of its own block; every range those tables give is the
// reader's, and a file at each bound, and just past it, is taken or
// refused as the bound says; the reader's other checks refuse in the words
// the references quote; what the references say of a river without a dam, of a
// real-time run and of an archive's daily flows is what the program does;
// and the files the references show whole (a fenced block under a bold file
// name) are written into a scratch folder and run with the real program, as
// a scenario and as a Monte Carlo run, by the commands of
// docs/your-own-river.md.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/records.h"
#include "files/alt_file.h"
#include "files/flow_archive.h"
#include "files/monte_records.h"
#include "files/river_desc.h"
#include "support/doc_files.h"
#include "support/golden.h"
#include "support/program_runner.h"

namespace fs = std::filesystem;

namespace {

std::string doc(const std::string &name)
{
    return read_text_file(std::string(QUELP_SOURCE_DIR) + "/docs/" + name);
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The lines under a heading (a whole line, "## ..." or "### ...") up to the
// next heading of its level or above; a "#" line in a fenced block is no
// heading. Empty when the heading is missing.
std::vector<std::string> section(const std::string &text, const std::string &heading)
{
    const size_t level = heading.find(' ');
    std::vector<std::string> out;
    bool in = false, code = false;
    for (const std::string &line : lines_of(text)) {
        if (line.rfind("```", 0) == 0)
            code = !code;
        if (!code && line == heading) {
            in = true;
            continue;
        }
        if (in && !code && line.rfind("#", 0) == 0 && line.find(' ') <= level)
            break;
        if (in)
            out.push_back(line);
    }
    return out;
}

std::string trimmed(const std::string &s)
{
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos)
        return "";
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The text of lines as one line, each line end and indent one blank.
std::string joined(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += trimmed(line) + " ";
    return text;
}

// The texts a text quotes (in double quotes), in order.
std::vector<std::string> quotes_in(const std::string &text)
{
    std::vector<std::string> quotes;
    static const std::regex quoted("\"([^\"]+)\"");
    for (std::sregex_iterator m(text.begin(), text.end(), quoted), end; m != end; ++m)
        quotes.push_back((*m)[1]);
    return quotes;
}

// A row of a table: its cells by the names of the table's columns.
using table_row = std::map<std::string, std::string>;

// The rows of every table of the lines (a head, a "| --- |" line, rows).
std::vector<table_row> table_rows(const std::vector<std::string> &lines)
{
    auto cells_of = [](const std::string &line) {
        std::vector<std::string> cells;
        std::istringstream in(line.substr(1));
        for (std::string cell; std::getline(in, cell, '|');)
            cells.push_back(trimmed(cell));
        return cells;
    };
    std::vector<table_row> rows;
    std::vector<std::string> head;
    std::string previous;
    for (const std::string &line : lines) {
        if (line.rfind("|", 0) != 0) {
            head.clear();
        } else if (line.rfind("| ---", 0) == 0) {
            head = cells_of(previous);
        } else if (!head.empty()) {
            const std::vector<std::string> cells = cells_of(line);
            table_row row;
            for (size_t i = 0; i < head.size() && i < cells.size(); ++i)
                row[head[i]] = cells[i];
            rows.push_back(row);
        }
        previous = line;
    }
    return rows;
}

// The keyword a row gives: the first text in code of its first cell.
std::string keyword_of(const table_row &row, const std::string &column)
{
    const auto cell = row.find(column);
    if (cell == row.end())
        return "";
    std::smatch m;
    return std::regex_search(cell->second, m, std::regex("`([^`]+)`")) ? m[1].str() : "";
}

// Each block of a reader, the section of its reference that holds its
// table, and the keywords the reader takes there (its own tables).
struct block_reference {
    std::string doc, heading;
    std::vector<std::string> keywords;
};

// The section of docs/river-description.md that holds a block's table.
std::string desc_heading_of(const std::string &block)
{
    static const std::map<std::string, std::string> headings = {
        {"top", "## Form"},     {"river", "## Rivers"},
        {"reach", "## Reaches"}, {"dam", "## Dams"},
        {"release_site", "## Release sites and tributaries"},
        {"tributary", "## Release sites and tributaries"},
    };
    const auto at = headings.find(block);
    EXPECT_NE(at, headings.end()) << "no section for the block " << block;
    return at == headings.end() ? "" : at->second;
}

std::vector<block_reference> block_references()
{
    std::vector<block_reference> out;
    for (const river_description_block &block : river_description_keywords())
        out.push_back({"river-description.md", desc_heading_of(block.block), block.keywords});
    out.push_back({"alternatives.md", "### Top level", alternative_file_keywords(false)});
    out.push_back({"alternatives.md", "### Inside `alternative` ... `end`", alternative_file_keywords(true)});
    out.push_back({"flow-archive.md", "## Form", flow_archive_keywords()});
    return out;
}

// Each keyword a reader takes in a block has its row in a table of that
// block's own section: a row of another block's table (a reach's `depth`
// for a dam) does not stand for it.
TEST(InputReference, EveryKeywordAReaderTakesHasItsRowInItsBlocksTable)
{
    for (const block_reference &b : block_references()) {
        SCOPED_TRACE(b.doc + ", " + b.heading);
        const std::vector<std::string> lines = section(doc(b.doc), b.heading);
        ASSERT_FALSE(lines.empty()) << "no section " << b.heading;
        std::set<std::string> rows;
        for (const table_row &row : table_rows(lines))
            rows.insert(keyword_of(row, "keyword"));
        // The tables are the readers' own: none is empty.
        EXPECT_GE(b.keywords.size(), 2u);
        for (const std::string &keyword : b.keywords)
            EXPECT_EQ(rows.count(keyword), 1u) << "no row for `" << keyword << "` in its block's table";
    }
    // The words the archive's first line must hold are named in code.
    const std::string archive = doc("flow-archive.md");
    for (const std::string &word : flow_archive_first_line_words())
        EXPECT_NE(archive.find("`" + word + "`"), std::string::npos) << word;
}

// A range as a reference's range cell gives it: "a to b", "a up to below
// b", "above a, at most b" or "a or more", a remark after a comma,
// semicolon or parenthesis; numbers may have thousands' commas. None for
// the cells that bound nothing.
struct given_range {
    float min = 0.0f;
    bool min_taken = true;
    float max = FLT_MAX;
    bool max_taken = true;
};

std::optional<given_range> range_in(const std::string &cell)
{
    static const std::string number = "(-?[0-9][0-9,]*(?:\\.[0-9]+)?(?:e[0-9]+)?)";
    static const std::string remark = "(?:$|[,;] .*| \\(.*)";
    static const std::regex to("^" + number + " to " + number + remark);
    static const std::regex below("^" + number + " up to below " + number + remark);
    static const std::regex above("^above " + number + ", at most " + number + remark);
    static const std::regex more("^" + number + " or more" + remark);
    auto value = [](std::string text) {
        text.erase(std::remove(text.begin(), text.end(), ','), text.end());
        return std::strtof(text.c_str(), nullptr);
    };
    std::smatch m;
    if (std::regex_match(cell, m, to))
        return given_range{value(m[1]), true, value(m[2])};
    if (std::regex_match(cell, m, below))
        return given_range{value(m[1]), true, value(m[2]), false};
    if (std::regex_match(cell, m, above))
        return given_range{value(m[1]), false, value(m[2])};
    if (std::regex_match(cell, m, more))
        return given_range{value(m[1]), true, FLT_MAX};
    return std::nullopt;
}

// Cells of a range column that give no range.
bool bounds_nothing(const std::string &cell)
{
    return cell.empty() || cell == "any number" || cell == "any words" || cell == "see below";
}

// The ranges of the river description's tables are the reader's own
// bounds, and every number the reader bounds has its range in its block's
// table.
TEST(InputReference, RiverDescriptionRangesAreTheReadersBounds)
{
    const std::string text = doc("river-description.md");
    const std::vector<river_description_bound> bounds = river_description_bounds();
    ASSERT_GE(bounds.size(), 10u);
    std::set<std::pair<std::string, std::string>> given;
    for (const block_reference &b : block_references()) {
        if (b.doc != "river-description.md")
            continue;
        for (const table_row &row : table_rows(section(text, b.heading))) {
            const auto cell = row.find("range");
            if (cell == row.end())
                continue;
            const std::string keyword = keyword_of(row, "keyword");
            const std::optional<given_range> range = range_in(cell->second);
            EXPECT_TRUE(range || bounds_nothing(cell->second))
                << "a range the test cannot read for `" << keyword << "`: " << cell->second;
            for (const river_description_bound &bound : bounds) {
                if (bound.keyword != keyword || desc_heading_of(bound.block) != b.heading)
                    continue;
                given.insert({bound.block, keyword});
                ASSERT_TRUE(range) << bound.block << " " << keyword << ": the reader bounds it, the reference gives "
                                   << cell->second;
                EXPECT_EQ(range->min, bound.min) << keyword << ": " << cell->second;
                EXPECT_EQ(range->min_taken, bound.min_taken) << keyword << ": " << cell->second;
                EXPECT_EQ(range->max, bound.max) << keyword << ": " << cell->second;
                EXPECT_EQ(range->max_taken, bound.max_taken) << keyword << ": " << cell->second;
            }
            if (range) {
                bool bounded = false;
                for (const river_description_bound &bound : bounds)
                    bounded = bounded || (bound.keyword == keyword && desc_heading_of(bound.block) == b.heading);
                EXPECT_TRUE(bounded) << "the reference bounds `" << keyword << "`, the reader does not";
            }
        }
    }
    for (const river_description_bound &bound : bounds)
        EXPECT_EQ(given.count({bound.block, bound.keyword}), 1u)
            << "the reader bounds " << bound.block << " `" << bound.keyword << "`; its table gives no range";
}

// A number as a river description writes it: its nearest float in
// plain digits, without an exponent.
std::string plain_digits(float value)
{
    char text[96];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    EXPECT_EQ(error, std::errc()) << value;
    return std::string(text, end);
}

// What the river description reader says of `text`.
std::string reader_says(const ScratchDir &dir, const std::string &text)
{
    dir.write("bounds.desc", text);
    ::testing::internal::CaptureStderr();
    (void)get_river_file(dir.file("bounds.desc").c_str());
    const std::string said = ::testing::internal::GetCapturedStderr();
    destroy_river_records();
    return said;
}

// The reader takes what the reference's ranges admit: a file of a small
// river with each ranged keyword of the reference's Rivers, Reaches and
// Dams tables at each bound the page gives, just past it and, where the
// bound itself is refused, just within it, each value taken or refused in
// the words of the reader's range. The expectations are the page's own
// text, never the reader's table, so a bound of another kind in the
// reader (a width of 0 taken) fails here.
TEST(InputReference, RiverDescriptionBoundsAreWhatTheReaderTakes)
{
    ScratchDir dir;
    const std::map<std::string, std::string> around = {
        {"## Rivers", "river M\n@\n reach R\n  latlon 46 -119\n  latlon 46.5 -119.5\n end\n"
                      " dam D\n  latlon 46.5 -119.5\n end\nend\n"},
        {"## Reaches", "river M\n reach R\n  latlon 46 -119\n  latlon 46.5 -119.5\n@\n end\n"
                       " dam D\n  latlon 46.5 -119.5\n end\nend\n"},
        {"## Dams", "river M\n reach R\n  latlon 46 -119\n  latlon 46.5 -119.5\n end\n"
                    " dam D\n  latlon 46.5 -119.5\n@\n end\nend\n"},
    };
    ASSERT_EQ(reader_says(dir, std::regex_replace(around.at("## Dams"), std::regex("@\n"), "")), "");
    const std::string text = doc("river-description.md");
    size_t ranged = 0;
    for (const auto &[heading, river] : around) {
        for (const table_row &row : table_rows(section(text, heading))) {
            const auto cell = row.find("range");
            if (cell == row.end())
                continue;
            const std::optional<given_range> range = range_in(cell->second);
            if (!range)
                continue;
            ++ranged;
            const std::string keyword = keyword_of(row, "keyword");
            // (value, taken)
            std::vector<std::pair<float, bool>> values = {{range->min, range->min_taken},
                                                          {std::nextafter(range->min, -FLT_MAX), false}};
            if (!range->min_taken)
                values.push_back({std::nextafter(range->min, FLT_MAX), true});
            if (range->max < FLT_MAX) {
                values.push_back({range->max, range->max_taken});
                values.push_back({std::nextafter(range->max, FLT_MAX), false});
                if (!range->max_taken)
                    values.push_back({std::nextafter(range->max, -FLT_MAX), true});
            }
            for (const auto &[value, taken] : values) {
                const std::string number = plain_digits(value);
                const std::string line = "  " + keyword + " " + number + (keyword == "storage_basin" ? " " + number : "");
                SCOPED_TRACE(heading + ":" + line);
                std::string desc = river;
                desc.replace(desc.find('@'), 1, line);
                const std::string said = reader_says(dir, desc);
                const bool refused = std::regex_search(
                    said, std::regex("(^|\n)" + keyword + " [^\n]*: must be [^\n]*(?: to | at most | below )-?[0-9]"));
                EXPECT_EQ(refused, !taken) << said;
            }
        }
    }
    // The river's two flows, eight values of a reach and fourteen of a dam.
    EXPECT_EQ(ranged, 24u);
}

// The reader's checks outside its tables of ranges as the reference says
// them: a coordinate's minutes and seconds below the limit the Points
// section gives, whole and unsigned, and a river's flow_max not below its
// flow_min, each case taken or refused in the words the reference quotes.
TEST(InputReference, RiverDescriptionChecksOutsideTheRangesAreTheReferences)
{
    const std::string text = doc("river-description.md");
    const std::string points = joined(section(text, "## Points: `latlon`"));
    std::smatch limit;
    ASSERT_TRUE(std::regex_search(points, limit, std::regex("whole seconds \\(unsigned, each below ([0-9]+)\\)")))
        << points;
    const int below = std::stoi(limit[1]);
    std::vector<std::string> refusals;  // the coordinates' refusals the section quotes
    for (const std::string &quote : quotes_in(points))
        if (std::regex_match(quote, std::regex("(latitude|longitude) .*: (minutes|seconds) .* must be .*")))
            refusals.push_back(quote);
    ASSERT_EQ(refusals.size(), 2u) << points;
    std::smatch flows;
    const std::string rivers = joined(section(text, "## Rivers"));
    ASSERT_TRUE(std::regex_search(rivers, flows,
                                  std::regex("\"(flow_max ([0-9.]+) for river (.+?): must not be below its flow_min "
                                             "([0-9.]+) kcfs)\"")))
        << rivers;
    // A river of one reach: its flows and its first point.
    auto river = [&flows](const std::string &flow_max, const std::string &flow_min, const std::string &point) {
        return "river " + flows[3].str() + "\n flow_max " + flow_max + "\n flow_min " + flow_min +
               "\n reach R\n  latlon " + point + "\n  latlon 46.5 -119.5\n end\nend\n";
    };
    const std::string least = std::to_string(below - 1), most = std::to_string(below);
    const std::string from_quote[] = {refusals[0].substr(refusals[0].find(' ') + 1, refusals[0].find(':') - refusals[0].find(' ') - 1),
                                      refusals[1].substr(refusals[1].find(' ') + 1, refusals[1].find(':') - refusals[1].find(' ') - 1)};
    const struct {
        std::string desc, said;  // said empty: the file is taken
    } cases[] = {
        {river("100", "10", "45 " + least + " " + least + " N 120 " + least + " " + least + " W"), ""},
        {river("100", "10", "45 " + most + " 0 N 120 0 0 W"),
         "latitude 45 " + most + " 0 N: minutes " + most + " must be below " + most},
        {river("100", "10", "45 0 " + most + " N 120 0 0 W"),
         "latitude 45 0 " + most + " N: seconds " + most + " must be below " + most},
        {river("100", "10", "45 0 0 N 120 " + most + " 0 W"),
         "longitude 120 " + most + " 0 W: minutes " + most + " must be below " + most},
        {river("100", "10", "45 0 0 N 120 0 " + most + " W"),
         "longitude 120 0 " + most + " W: seconds " + most + " must be below " + most},
        {river("100", "10", from_quote[0] + " 120 0 0 W"), refusals[0]},
        {river("100", "10", from_quote[1] + " 120 0 0 W"), refusals[1]},
        {river(flows[4], flows[4], "46 -119"), ""},
        {river(flows[2], flows[4], "46 -119"), flows[1]},
    };
    ScratchDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.desc);
        const std::string said = reader_says(dir, c.desc);
        if (c.said.empty())
            EXPECT_EQ(said, "");
        else
            EXPECT_EQ(said.rfind(c.said + "\nfile ", 0), 0u) << said;
    }
}

// The ranges of the archive's data line are the reader's.
TEST(InputReference, FlowArchiveLineRangesAreTheReadersBounds)
{
    const std::vector<std::pair<float, float>> bounds = flow_archive_line_bounds();
    ASSERT_EQ(bounds.size(), 4u);
    std::set<size_t> given;
    for (const table_row &row : table_rows(section(doc("flow-archive.md"), "## Form"))) {
        const auto field = row.find("field");
        if (field == row.end())
            continue;
        const std::string cell = row.at("range");
        const std::optional<given_range> range = range_in(cell);
        // Fields 5 to 8 are the numbers after the abbreviation.
        const int number = std::atoi(field->second.c_str());
        if (field->second.find_first_not_of("0123456789") != std::string::npos || number < 5) {
            EXPECT_TRUE(bounds_nothing(cell)) << "field " << field->second << " is not bounded by the reader: " << cell;
            continue;
        }
        ASSERT_TRUE(range) << "field " << field->second << ": a range the test cannot read: " << cell;
        const size_t at = static_cast<size_t>(number - 5);
        ASSERT_LT(at, bounds.size()) << "the reader's line has no field " << number;
        EXPECT_TRUE(range->min_taken) << cell;
        EXPECT_EQ(range->min, bounds[at].first) << "field " << number << ": " << cell;
        EXPECT_EQ(range->max, bounds[at].second) << "field " << number << ": " << cell;
        given.insert(at);
    }
    EXPECT_EQ(given.size(), bounds.size()) << "a number of the data line without its range";
}

// The ranges the alternatives' reference gives are those the reader takes:
// an alternative file with the value at a bound of its range is taken,
// one just beyond it is refused (the record keeps what it held).
TEST(InputReference, AlternativeRangesAreWhatTheReaderTakes)
{
    // The record's field each keyword with a range sets.
    const std::map<std::string, int32_t alternative_object::*> fields = {{"ngames", &alternative_object::games}};
    ScratchDir dir;
    fs::create_directories(dir.file("a"));
    int held = 0;
    for (const char *heading : {"### Top level", "### Inside `alternative` ... `end`"}) {
        for (const table_row &row : table_rows(section(doc("alternatives.md"), heading))) {
            const auto cell = row.find("range");
            if (cell == row.end())
                continue;
            const std::optional<given_range> range = range_in(cell->second);
            if (!range)
                continue;
            const std::string keyword = keyword_of(row, "keyword");
            const auto field = fields.find(keyword);
            ASSERT_NE(field, fields.end()) << "the test cannot hold the range of `" << keyword << "`";
            ASSERT_TRUE(range->min_taken && range->max < FLT_MAX) << cell->second;
            const long low = std::lround(range->min), high = std::lround(range->max);
            const std::pair<long, bool> cases[] = {{low, true}, {high, true}, {low - 1, false}, {high + 1, false}};
            for (const auto &[value, taken] : cases) {
                SCOPED_TRACE(keyword + " " + std::to_string(value));
                dir.write("a/a.alt", "version 7\nalternative a\n\t" + keyword + " " + std::to_string(value) + "\nend\n");
                alternative_object alt;
                alt.*(field->second) = -7;
                ASSERT_EQ(open_and_parse_alternative(dir.file("a/a.alt").c_str(), &alt), 0);
                EXPECT_EQ(alt.*(field->second), taken ? value : -7);
            }
            ++held;
        }
    }
    EXPECT_EQ(held, static_cast<int>(fields.size()));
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

// A river without a dam runs as the river description's reference says:
// with the warning it quotes, its headwater keeping the data file's flow.
TEST(InputReference, ARiverWithoutADamRunsAsItsReferenceSays)
{
    const std::string text = joined(section(doc("river-description.md"), "### A river without a dam"));
    std::smatch quoted;
    ASSERT_TRUE(std::regex_search(text, quoted, std::regex("\"(Warning: [^\"]+)\"")))
        << "no warning quoted in \"### A river without a dam\"";
    const std::string fixture = std::string(QUELP_SOURCE_DIR) + "/tests/files/data/no_dam/";
    ScratchDir dir;
    dir.write("river.desc", read_text_file(fixture + "river.desc"));
    dir.write("season.dat", read_text_file(fixture + "season.dat"));
    const ProgramResult run = run_program(dir.path(), "-b -s -r river.desc -f season.dat");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find(quoted[1].str() + "\n"), std::string::npos) << run.out;
    // The headwater's 50 kcfs of the data file, every day.
    EXPECT_NE(read_text_file(dir.file("summary.dat")).find("Flow for Clear Reach [*] 50.00"), std::string::npos);
}

// The real-time Monte Carlo run plays one game of one year on the first
// block of its archive, as docs/flow-archive.md says, whatever the archive
// holds: the small river's archive of two games, whose first game gives
// Clear Dam 60 kcfs in days 100 to 190 and the second 80.
TEST(InputReference, ARealTimeRunPlaysTheFirstGameOfItsArchive)
{
    const std::string text = joined(lines_of(doc("flow-archive.md")));
    EXPECT_NE(text.find("it plays one game of one year, on the archive's first block (year 1, game 1)"),
              std::string::npos);
    const std::map<std::string, std::string> files = files_shown(doc("your-own-river.md"));
    ASSERT_EQ(files.count("clear.archive"), 1u);
    ScratchDir dir;
    dir.write("my.desc", files.at("my.desc"));
    dir.write("flow.archive", files.at("clear.archive"));
    // The same every game, and the flow that carried the fish written.
    dir.write("realtime.dat", files.at("my.dat") + "runtime_settings 1\nflow_indicator_segment Clear_Dam\n");
    const ProgramResult run = run_program(dir.path(), "-b -i -r my.desc");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::string out = read_text_file(dir.file("realtime/realtime.out"));
    EXPECT_NE(out.find("\nyears 1\ngames 1\n"), std::string::npos) << out;
    std::smatch game;
    ASSERT_TRUE(std::regex_search(out, game, std::regex("\\tgame ([0-9]+)\\tstats [0-9]+ [0-9]+(?:\\t[-0-9.]+){5}\\t([-0-9.]+)")))
        << out;
    EXPECT_EQ(game[1].str(), "0");
    EXPECT_EQ(game[2].str(), "60.00") << "the flow of another archive game";
    EXPECT_EQ(std::regex_search(out, std::regex("\\tgame [1-9]")), false) << out;
}

// The daily values of a series written in the compressed form of the data
// files ("[a:b] v", "[*] v", or the next day's value).
std::vector<double> series_days(const std::string &text)
{
    std::vector<double> days;
    std::istringstream words(text);
    std::string word;
    std::smatch m;
    static const std::regex range("\\[([0-9]+):([0-9]+)\\]");
    while (words >> word) {
        std::string value;
        if (word == "[*]" && words >> value)
            days.assign(366, std::stod(value));
        else if (std::regex_match(word, m, range) && words >> value)
            days.resize(static_cast<size_t>(std::stoi(m[2]) + 1), std::stod(value));
        else
            days.push_back(std::stod(word));
    }
    return days;
}

// An archive's period flow as docs/flow-archive.md says the game takes it:
// the mean of the period's days, which vary around it from day to day
// unless the variance is suppressed (`runtime_settings 1`), when every day
// is the period's. The small river's `archived` alternative, Clear Dam's
// flows written: 60 kcfs in days 100 to 190 in the archive's first game,
// 80 in its second.
TEST(InputReference, ArchiveFlowsAreThePeriodsAsItsReferenceSays)
{
    EXPECT_NE(joined(lines_of(doc("flow-archive.md"))).find("With the variance suppressed (`runtime_settings 1` in"),
              std::string::npos);
    const std::map<std::string, std::string> files = files_shown(doc("your-own-river.md"));
    for (const bool suppressed : {false, true}) {
        SCOPED_TRACE(suppressed ? "variance suppressed" : "standard run settings");
        ScratchDir dir;
        fs::create_directories(dir.file("archived"));
        for (const char *name : {"my.desc", "clear.archive", "archived/archived.alt"})
            dir.write(name, files.at(name));
        dir.write(".quelp1-alts", "archived\n");
        std::string season = std::regex_replace(files.at("my.dat"), std::regex("output_settings 1\n"), "output_settings 9\n");
        dir.write("my.dat", season + (suppressed ? "runtime_settings 1\n" : ""));
        const ProgramResult run = run_program(dir.path(), "-b -m -u -r my.desc");
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const std::string summary = read_text_file(dir.file("summary.alt1"));
        std::vector<double> means;
        static const std::regex series("Flow for Clear Dam ((?:[^\n]*\n)(?:\t\t\t[^\n]*\n)*)");
        for (std::sregex_iterator m(summary.begin(), summary.end(), series), end; m != end; ++m) {
            const std::vector<double> days = series_days((*m)[1]);
            ASSERT_EQ(days.size(), 366u) << (*m)[0];
            const auto [low, high] = std::minmax_element(days.begin() + 100, days.begin() + 191);
            double sum = 0.0;
            for (size_t d = 100; d <= 190; ++d)
                sum += days[d];
            means.push_back(sum / 91.0);
            if (suppressed)
                EXPECT_EQ(*low, *high) << (*m)[0];
            else
                EXPECT_GT(*high - *low, 10.0) << (*m)[0];
        }
        ASSERT_EQ(means.size(), 2u) << summary;
        // The written values have two decimals.
        EXPECT_NEAR(means[0], 60.0, 0.005);
        EXPECT_NEAR(means[1], 80.0, 0.005);
    }
}

// The small river of the references (docs/your-own-river.md), with Clear
// Bend above Clear Pool: its lower end lies below Clear Dam's full pool.
std::map<std::string, std::string> river_with_a_reach_above_the_pool()
{
    std::map<std::string, std::string> files = files_shown(doc("your-own-river.md"));
    std::string &desc = files["my.desc"];
    const std::string river_end = "    end\nend\nrelease_site";
    const size_t at = desc.find(river_end);
    EXPECT_NE(at, std::string::npos) << desc;
    if (at != std::string::npos)
        desc.replace(at, river_end.size(),
                     "    end\n    reach Clear Bend\n        abbrev CLB\n        latlon 45.20 -120.15\n"
                     "        latlon 45.30 -120.20\n        width 1000\n        upper_depth 20\n"
                     "        lower_depth 30\n        lower_elev 50\n    end\nend\nrelease_site");
    files["my.dat"] += "reach Clear_Pool\n    elevation_change [120:150] -5\nend reach (Clear_Pool)\n"
                       "reach Clear_Bend\n    output_settings 512\nend reach (Clear_Bend)\n";
    return files;
}

// Clear Bend's elevation change of each game a summary holds.
std::vector<std::vector<double>> bend_elevation_changes(const std::string &summary)
{
    std::vector<std::vector<double>> games;
    static const std::regex series("Elevation Change \\(ft\\)for Clear Bend ((?:[^\n]*\n)(?:\t\t\t[^\n]*\n)*)");
    for (std::sregex_iterator m(summary.begin(), summary.end(), series), end; m != end; ++m)
        games.push_back(series_days((*m)[1]));
    return games;
}

// The drawdown of the pool above a dam is carried into the reaches its
// full pool floods only in the games of a flow archive, as
// docs/river-description.md says: from the archive's elevations with
// `use_elev_from archive`, else from the data file's; a scenario leaves
// the reach above the pool at the data file's 0.
TEST(InputReference, TheDrawdownIsCarriedIntoTheFloodedReachesOnlyInArchiveGames)
{
    const std::string text = joined(section(doc("river-description.md"), "## Reaches"));
    EXPECT_NE(text.find("In each game of an alternative whose flows come from a flow archive (`use_flow_from "
                        "archive`, and the real-time Monte Carlo run, `-b -i`, which plays its archive's first game)"),
              std::string::npos);
    EXPECT_NE(text.find("Nothing is carried in a scenario (the real-time scenario, `-b -is`, too) or in an "
                        "alternative of the data file's flows"),
              std::string::npos);
    const std::map<std::string, std::string> files = river_with_a_reach_above_the_pool();
    // The real-time runs write no daily series: Clear Bend without its
    // lower_elev is flooded with the warning the reference quotes where the
    // drawdown is carried, and only there.
    std::smatch unread;
    ASSERT_TRUE(std::regex_search(text, unread, std::regex("\"Warning: reach [^,\"]+(, did not read lower_elev[^\"]*)\"")))
        << text;
    for (const char *mode : {"-b -i", "-b -is"}) {
        SCOPED_TRACE(mode);
        ScratchDir realtime;
        realtime.write("my.desc", std::regex_replace(files.at("my.desc"), std::regex("        lower_elev 50\n"), ""));
        realtime.write("realtime.dat", files.at("my.dat"));
        realtime.write("flow.archive", files.at("clear.archive"));
        const ProgramResult run = run_program(realtime.path(), std::string(mode) + " -r my.desc");
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.out.find("Warning: reach Clear Bend" + unread[1].str() + "\n") != std::string::npos,
                  std::string(mode) == "-b -i")
            << run.out;
    }
    ScratchDir dir;
    for (const char *name : {"my.desc", "my.dat", "clear.archive"})
        dir.write(name, files.at(name));

    const ProgramResult scenario = run_program(dir.path(), "-b -s -r my.desc -f my.dat");
    ASSERT_EQ(scenario.status, 0) << scenario.out << scenario.err;
    const std::vector<std::vector<double>> kept = bend_elevation_changes(read_text_file(dir.file("summary.dat")));
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0], std::vector<double>(366, 0.0));

    // The archive's elevations (Clear Dam at 100 ft, its full pool, in the
    // first game and 95 in the second), and the data file's.
    fs::create_directories(dir.file("archived"));
    fs::create_directories(dir.file("own"));
    dir.write("archived/archived.alt", files.at("archived/archived.alt"));
    dir.write("own/own.alt", std::regex_replace(files.at("archived/archived.alt"),
                                                std::regex("alternative archived\n([\\s\\S]*)use_elev_from archive"),
                                                "alternative own\n$1use_elev_from user_data"));
    dir.write(".quelp1-alts", "archived\nown\n");
    const ProgramResult monte = run_program(dir.path(), "-b -m -u -r my.desc");
    ASSERT_EQ(monte.status, 0) << monte.out << monte.err;
    std::vector<double> pool_drawn(366, 0.0);
    for (int d = 120; d <= 150; ++d)
        pool_drawn[static_cast<size_t>(d)] = -5.0;
    const std::vector<std::vector<double>> from_archive =
        bend_elevation_changes(read_text_file(dir.file("summary.alt1")));
    ASSERT_EQ(from_archive.size(), 2u);
    EXPECT_EQ(from_archive[0], std::vector<double>(366, 0.0));
    EXPECT_EQ(from_archive[1], std::vector<double>(366, -5.0));
    const std::vector<std::vector<double>> from_data = bend_elevation_changes(read_text_file(dir.file("summary.alt2")));
    ASSERT_EQ(from_data.size(), 2u);
    for (const std::vector<double> &game : from_data)
        EXPECT_EQ(game, pool_drawn);
}

// The Messages table of docs/river-description.md held to the program: a
// case of each row run as a batch scenario of the small river, its
// messages found on the stream the row names and not on the other, a
// warning said as one ("Warning: ..."), and the exit status the row's
// level gives (an error stops the run, exit 1; otherwise it goes on).
TEST(InputReference, EveryRowOfTheRiverDescriptionMessagesIsWhatTheProgramDoes)
{
    // A change to the small river: `what` in `file` replaced by `with`
    // (`what` empty: `with` added at the end; `file` "" : my.desc replaced
    // whole by `with`); `said` is found besides the row's own texts.
    struct change {
        std::string file, what, with, said;
    };
    const std::string clear_reach_geometry = "        width 1000\n        upper_depth 30\n        lower_depth 40\n";
    const std::map<std::string, std::vector<change>> cases = {
        {"file ... line ...",
         {{"my.desc", "        width 1500\n", "        Width 1500\n", "unrecognized keyword \"Width\"\nfile my.desc line "},
          {"my.desc", "        bypass_elevation 60\n", "        bypass_elevation 150\n",
           "bypass_elevation 150 for seg Clear Dam: must not lie above the forebay at 100 ft\nfile my.desc line "}}},
        {"unable to link tributary ...",
         {{"my.desc", "", "tributary Far Brook\n    latlon 1.0 1.0\nend\n", "unable to link tributary Far Brook\n"},
          {"", "", "river M\n reach R\n  latlon 46 -119\n  latlon 46.5 -119\n end\nend\n", ""}}},
        {"unable to link release site ...",
         {{"my.desc", "", "release_site Far Landing\n    latlon 1.0 1.0\nend\n",
           "unable to link release site Far Landing\n"}}},
        {"missing depth information for ...", {{"my.desc", clear_reach_geometry, "", ""}}},
        {"Warning: reach Clear Pool: upper depth 95 ft is deeper than its lower depth 90 ft: both taken as 90 ft",
         {{"my.desc", "        upper_depth 20\n        lower_depth 90\n", "        upper_depth 95\n        lower_depth 90\n",
           ""}}},
        {"Warning: reach Clear Pool: bank slope 40 degrees (the standard slope) does not fit its width 50 ft over "
         "depths 30 and 30 ft: slope 39.81 degrees taken (a bottom width of 0)",
         {{"my.desc", "        width 1500\n        upper_depth 20\n        lower_depth 90\n        slope 20\n",
           "        width 50\n        upper_depth 30\n        lower_depth 30\n", ""}}},
        {"Warning: dam Clear Dam: its floor lies more than 50 ft below sea level: elevations taken as given (floor "
         "-60 ft, forebay 100 ft, tailrace 30 ft)",
         {{"my.desc", "        floor_elevation 0\n", "        floor_elevation -60\n", ""},
          {"my.desc", "        floor_elevation 0\n        forebay_elevation 100\n",
           "        floor_elevation -100\n        forebay_elevation 0\n        forebay_depth 200\n", ""}}},
        {"Warning: dam Clear Dam: tailrace_elevation 0 is taken as not given: tailrace 25 ft (the forebay 100 ft "
         "less the standard head of 75 ft)",
         {{"my.desc", "        tailrace_elevation 30\n", "        tailrace_elevation 0\n", ""},
          {"my.desc", "        forebay_elevation 100\n", "        forebay_elevation 0\n", ""}}},
    };
    const std::map<std::string, std::string> files = files_shown(doc("your-own-river.md"));
    const std::vector<table_row> rows = table_rows(section(doc("river-description.md"), "## Messages"));
    ASSERT_GE(rows.size(), cases.size());
    std::set<std::string> held;
    for (const table_row &row : rows) {
        const std::string message = row.at("message"), level = row.at("what it is"), stream = row.at("where it goes");
        const std::vector<std::string> quoted = quotes_in(message);
        ASSERT_FALSE(quoted.empty()) << message;
        SCOPED_TRACE(quoted.front());
        const auto found = cases.find(quoted.front());
        ASSERT_NE(found, cases.end()) << "the test has no case for the row " << message;
        held.insert(found->first);
        const bool error = level.rfind("error", 0) == 0, warning = level.rfind("warning", 0) == 0;
        const bool to_err = stream.rfind("standard error", 0) == 0, to_out = stream.rfind("the run's log", 0) == 0;
        ASSERT_TRUE(to_err || to_out) << "a stream the test cannot read: " << stream;
        std::string said_all, both_streams;
        for (const change &c : found->second) {
            SCOPED_TRACE(c.with);
            ScratchDir dir;
            std::map<std::string, std::string> changed = files;
            if (c.file.empty()) {
                changed["my.desc"] = c.with;
            } else if (c.what.empty()) {
                changed[c.file] += c.with;
            } else {
                std::string &text = changed[c.file];
                const size_t at = text.find(c.what);
                ASSERT_NE(at, std::string::npos) << c.what;
                text.replace(at, c.what.size(), c.with);
            }
            for (const char *name : {"my.desc", "my.dat"})
                dir.write(name, changed.at(name));
            const ProgramResult run = run_program(dir.path(), "-b -s -r my.desc -f my.dat");
            EXPECT_EQ(run.status, error ? 1 : 0) << level << "\n" << run.out << run.err;
            const std::string &on = to_err ? run.err : run.out, &off = to_err ? run.out : run.err;
            EXPECT_NE(on.find(c.said), std::string::npos) << c.said << "\n" << on;
            said_all += on;
            both_streams += run.out + run.err;
            for (const std::string &q : quoted) {
                const std::string text = q.substr(0, q.find("..."));
                EXPECT_EQ(off.find(text), std::string::npos) << text << " on the other stream:\n" << off;
            }
        }
        for (const std::string &q : quoted) {
            const std::string text = q.substr(0, q.find("..."));
            EXPECT_NE(said_all.find(text), std::string::npos) << text << "\n" << said_all;
            // A warning is said as one, and only a warning is.
            EXPECT_EQ(q.rfind("Warning: ", 0) == 0, warning) << q << ": " << level;
            if (warning) {
                EXPECT_NE(said_all.find(q + "\n"), std::string::npos) << said_all;
            }
        }
        if (!error) {
            EXPECT_EQ(said_all.find("ERROR"), std::string::npos) << said_all;
        }
        // A run that does not start says no correction of the geometry it
        // refuses, nor of the water it would not run.
        if (error) {
            for (const char *unsaid : {"bank slope", "no water velocity"})
                EXPECT_EQ(both_streams.find(unsaid), std::string::npos) << unsaid << "\n" << both_streams;
        }
    }
    EXPECT_EQ(held.size(), cases.size()) << "a case of a row the table no longer has";
}

// The headwater of the small river (docs/your-own-river.md) starts at the
// share of the river's flow_max the page gives (the flow the run writes
// with -o for the days the data file does not give is held to the page's
// figure), raised to its flow_min where that is more, and
// the data file's `flow` replaces it: a warning of the raise speaks of the
// days the run goes on at it, those the data file did not give, in a
// scenario and in each Monte Carlo alternative on its own data file, and
// the headwater's flow written with -o is the one the run used, as
// docs/your-own-river.md says.
TEST(InputReference, TheHeadwaterIsRaisedToItsMinimumOnlyOnTheDaysTheRunUses)
{
    const std::string raised_after_99 = "Warning: insufficient flow at Clear River Headwater on 266 days of the "
                                        "season (first day 100, last 365), setting to min (10.00)\n";
    const std::string reference = joined(lines_of(doc("your-own-river.md")));
    EXPECT_NE(reference.find("With `flow_max 20` in `my.desc` and `flow [0:99] 50` in `my.dat`, days 100 to 365 "
                             "run on 10 kcfs, and the run says \"" +
                             raised_after_99.substr(0, raised_after_99.size() - 1) + "\""),
              std::string::npos);
    EXPECT_NE(reference.find("with `flow [0:365] 50` nothing is said"), std::string::npos);
    std::smatch share;
    ASSERT_TRUE(std::regex_search(reference, share,
                                  std::regex("here Clear Dam's starting flow, ([0-9]+(?:\\.[0-9]+)?) % of the river's "
                                             "`flow_max`, or the river's `flow_min` where that is more")))
        << reference;
    // With flow_max 100, the page's share in kcfs.
    const double starting_share = std::stod(share[1]);
    struct row {
        const char *name, *limits, *flow, *run, *said;
        double from_100; // the flow -o writes for days 100 to 365 (days 0 to 99: 50)
    } rows[] = {
        {"flow_max 20", "flow_max 20\n    flow_min 10\n", "[0:365] 50", "-s", "", 50},
        {"flow_max 24.9", "flow_max 24.9\n    flow_min 10\n", "[0:365] 50", "-s", "", 50},
        {"flow_max 11", "flow_max 11\n    flow_min 10\n", "[0:365] 50", "-s", "", 50},
        {"flow_max 10", "flow_max 10\n    flow_min 10\n", "[0:365] 50", "-s", "", 50},
        {"flow_min without flow_max", "flow_min 10\n", "[0:365] 50", "-s", "", 50},
        {"the days from 100 not given", "flow_max 20\n    flow_min 10\n", "[0:99] 50", "-s", raised_after_99.c_str(), 10},
        {"the minimum given", "flow_max 20\n    flow_min 10\n", "[0:99] 50 [100:365] 10", "-s", "", 10},
        {"the starting flow above the minimum", "flow_max 100\n    flow_min 10\n", "[0:99] 50", "-s", "", starting_share},
        {"Monte Carlo", "flow_max 20\n    flow_min 10\n", "[0:365] 50", "-m", "", 0},
        {"Monte Carlo, the days from 100 not given", "flow_max 20\n    flow_min 10\n", "[0:99] 50", "-m",
         raised_after_99.c_str(), 0},
    };
    const std::map<std::string, std::string> files = files_shown(doc("your-own-river.md"));
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        ScratchDir dir;
        std::string desc = files.at("my.desc");
        const std::string limits = "flow_max 100\n    flow_min 10\n";
        ASSERT_NE(desc.find(limits), std::string::npos) << desc;
        desc.replace(desc.find(limits), limits.size(), r.limits);
        std::string season = files.at("my.dat");
        const std::string flow = "flow [0:365] 50\n";
        ASSERT_NE(season.find(flow), std::string::npos) << season;
        season.replace(season.find(flow), flow.size(), std::string("flow ") + r.flow + "\n");
        dir.write("my.desc", desc);
        dir.write("my.dat", season);
        std::string args = "-b -s -r my.desc -f my.dat -o season.dat";
        if (std::string(r.run) == "-m") {
            // The data file's flows (mine) and the archive's (archived).
            for (const char *name : {"mine/mine.alt", "archived/archived.alt"}) {
                fs::create_directories(dir.file(fs::path(name).parent_path().string()));
                dir.write(name, files.at(name));
            }
            dir.write("clear.archive", files.at("clear.archive"));
            dir.write(".quelp1-alts", files.at(".quelp1-alts"));
            args = "-b -m -r my.desc";
        }
        const ProgramResult run = run_program(dir.path(), args);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const std::string all = run.out + run.err;
        size_t said = 0;
        for (size_t at = all.find("insufficient flow"); at != std::string::npos;
             at = all.find("insufficient flow", at + 1))
            ++said;
        // Once: in a Monte Carlo run, for the alternative on the data file's
        // flows only.
        EXPECT_EQ(said, *r.said == '\0' ? 0u : 1u) << all;
        if (*r.said != '\0') {
            EXPECT_NE(run.out.find(r.said), std::string::npos) << all;
        }
        if (r.from_100 != 0) {
            const std::string written = read_text_file(dir.file("season.dat"));
            std::smatch line;
            ASSERT_TRUE(std::regex_search(written, line, std::regex("\theadwater Clear_River_Headwater\n[\\s\\S]*?\t\tflow ([^\n]*)\n")))
                << written;
            std::vector<double> expected(366, 50.0);
            std::fill(expected.begin() + 100, expected.end(), r.from_100);
            EXPECT_EQ(series_days(line[1]), expected) << line[0];
        }
    }
}

// Flows through a storage basin as docs/flow-archive.md says: the small
// river with a basin dam (Basin Dam, `storage_basin 50 300`) right below
// its headwater (`flow_min 5`), its volumes falling by 50 thousand
// acre-feet on day 99, by 10 on day 149 and rising by 60 on day 199, the
// variance suppressed. Where the archive lists the basin's dam (20 kcfs),
// the headwater gets that flow less the fall, at least its flow_min, and
// the dam releases the headwater's flow plus the fall; where it does not,
// the headwater gets Clear Dam's flow. Clear Dam gets its own archive flow
// plus what the basin's dam releases above its own archive flow.
TEST(InputReference, ArchiveFlowsThroughAStorageBasinAreAsItsReferenceSays)
{
    const std::string reference = joined(lines_of(doc("flow-archive.md")));
    EXPECT_NE(reference.find("a fall of 50 thousand acre-feet (25.21 kcfs) with a `flow_min` of 5 gives the dam "
                             "30.21 kcfs that day, and a dam below it in a period of 60 kcfs 70.21"),
              std::string::npos);
    EXPECT_NE(reference.find("where the archive does not list the basin's dam and no confluence lies between it "
                             "and the listed dam below, the headwater gets the flow of that dam, and the basin's "
                             "dam releases that plus the fall: the dams below it get the archive's flow plus the "
                             "basin's fall, less its rise"),
              std::string::npos);
    const std::map<std::string, std::string> files = files_shown(doc("your-own-river.md"));
    const std::string basin_dam = "    dam Basin Dam\n        abbrev BSD\n        latlon 45.20 -120.15\n"
                                  "        powerhouse_capacity 80\n        floor_elevation 0\n"
                                  "        forebay_elevation 100\n        tailrace_elevation 30\n"
                                  "        bypass_elevation 60\n        spillway_width 500\n        ngates 10\n"
                                  "        gate_width 40\n        pergate 10\n        storage_basin 50 300\n    end\n";
    std::string river = std::regex_replace(files.at("my.desc"), std::regex("flow_max 100\n    flow_min 10\n"),
                                           "flow_max 120\n    flow_min 5\n");
    const size_t river_end = river.find("end\nrelease_site");
    ASSERT_NE(river_end, std::string::npos);
    river.insert(river_end, basin_dam);
    std::vector<double> volume(366, 300.0);
    std::fill(volume.begin() + 100, volume.begin() + 150, 250.0);
    std::fill(volume.begin() + 150, volume.begin() + 200, 240.0);
    const std::string season =
        std::regex_replace(files.at("my.dat"), std::regex("output_settings 1\n"), "output_settings 9\n") +
        "dam Basin_Dam\n    output_settings 9\n    storage_volume [0:99] 300 [100:149] 250 [150:199] 240 "
        "[200:365] 300\nend dam (Basin_Dam)\nruntime_settings 1\n";
    for (const bool listed : {true, false}) {
        SCOPED_TRACE(listed ? "the basin's dam listed" : "the basin's dam not listed");
        ScratchDir dir;
        fs::create_directories(dir.file("archived"));
        dir.write("my.desc", river);
        dir.write("my.dat", season);
        dir.write("archived/archived.alt", files.at("archived/archived.alt"));
        dir.write(".quelp1-alts", "archived\n");
        std::string archive = "V1.0 QUELP Flow Archive\ndams " + std::string(listed ? "2 CLD BSD" : "1 CLD") +
                              "\nreaches 0\ngames 1\nyears 1\nperiods 3 0:89 90:200 201:365\ndata\n";
        for (const char *period : {"P1", "P2", "P3"}) {
            archive += std::string("Y1 G1 ") + period + " CLD 100 0 0 " + (period[1] == '2' ? "60000" : "40000") + "\n";
            if (listed)
                archive += std::string("Y1 G1 ") + period + " BSD 100 0 0 20000\n";
        }
        dir.write("clear.archive", archive);
        const ProgramResult run = run_program(dir.path(), "-b -m -u -r my.desc");
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const std::string summary = read_text_file(dir.file("summary.alt1"));
        std::map<std::string, std::vector<double>> flows;
        static const std::regex series("Flow for (Clear Dam|Basin Dam) ((?:[^\n]*\n)(?:\t\t\t[^\n]*\n)*)");
        for (std::sregex_iterator m(summary.begin(), summary.end(), series), end; m != end; ++m)
            flows[(*m)[1]] = series_days((*m)[2]);
        ASSERT_EQ(flows["Clear Dam"].size(), 366u) << summary;
        ASSERT_EQ(flows["Basin Dam"].size(), 366u) << summary;
        for (int d = 0; d < 365; ++d) {
            SCOPED_TRACE(d);
            const double clear = d >= 90 && d <= 200 ? 60.0 : 40.0;
            const double fall = (volume[static_cast<size_t>(d)] - volume[static_cast<size_t>(d) + 1]) / 1.98347;
            const double headwater = listed ? std::max(5.0, 20.0 - fall) : clear;
            const double basin = headwater + fall;
            // The written values have two decimals.
            EXPECT_NEAR(flows["Basin Dam"][static_cast<size_t>(d)], basin, 0.005);
            EXPECT_NEAR(flows["Clear Dam"][static_cast<size_t>(d)], listed ? clear + basin - 20.0 : basin, 0.005);
        }
        if (listed) {
            EXPECT_NEAR(flows["Basin Dam"][99], 30.21, 0.005);
            EXPECT_NEAR(flows["Clear Dam"][99], 70.21, 0.005);
            const std::string said = "Warning: day 99: basin volume change drove hw flow negative at Clear River "
                                     "Headwater, setting to min (5.00)";
            EXPECT_NE(reference.find("the game says \"" + said + "\""), std::string::npos);
            EXPECT_NE(run.out.find(said + "\n"), std::string::npos) << run.out;
            EXPECT_EQ(run.out.find("insufficient flow"), std::string::npos) << run.out;
        }
    }
}

// The games and years of `multi_data` are the archive's, as
// docs/alternatives.md says: the small river's archive of one year of two
// games, and an alternative that takes it with `multi_data` of its own
// numbers, of two years, and of three games; the run refused with the
// messages the reference quotes (exit status 1) where they differ.
TEST(InputReference, MultiDataGamesAndYearsAreTheArchives)
{
    const std::string games = joined(section(doc("alternatives.md"), "### Inside `alternative` ... `end`"));
    const std::string says = "`g` and `y` must be the archive's `games` and `years`";
    const size_t at = games.find(says);
    ASSERT_NE(at, std::string::npos) << games;
    const std::vector<std::string> refusals = quotes_in(games.substr(at, games.find(". `", at) - at));
    ASSERT_EQ(refusals.size(), 2u) << games.substr(at);
    const std::map<std::string, std::string> files = files_shown(doc("your-own-river.md"));
    const struct {
        const char *multi;
        const std::string *refusal;  // null: the run goes on
    } cases[] = {
        {"multi_data 2 1 1 1", nullptr},
        {"multi_data 2 2 1 1", &refusals[0]},
        {"multi_data 3 1 1 1 1", &refusals[1]},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.multi);
        ScratchDir dir;
        fs::create_directories(dir.file("archived"));
        for (const char *name : {"my.desc", "my.dat", "clear.archive"})
            dir.write(name, files.at(name));
        dir.write("archived/archived.alt", std::regex_replace(files.at("archived/archived.alt"), std::regex("\nend\n"),
                                                              "\n    " + std::string(c.multi) + "\nend\n"));
        dir.write(".quelp1-alts", "archived\n");
        const ProgramResult run = run_program(dir.path(), "-b -m -u -r my.desc");
        EXPECT_EQ(run.status, c.refusal ? 1 : 0) << run.out << run.err;
        for (const std::string &refusal : refusals)
            EXPECT_EQ(run.out.find(refusal + "\n") != std::string::npos, c.refusal == &refusal) << run.out;
    }
}

// A number of an archive's data line with an exponent is refused with its
// field and word, as docs/flow-archive.md quotes: the small river's
// archived alternative, the flow of its first game's second period
// written so, stops with exit status 1.
TEST(InputReference, AnArchiveNumberWithAnExponentIsRefusedInTheReferencesWords)
{
    const std::string text = joined(section(doc("flow-archive.md"), "## Form"));
    std::smatch quoted;
    ASSERT_TRUE(std::regex_search(text, quoted, std::regex("\"(total flow \\{([^}]+)\\} [^\"]+)\"")))
        << text;
    const std::map<std::string, std::string> files = files_shown(doc("your-own-river.md"));
    ScratchDir dir;
    fs::create_directories(dir.file("archived"));
    for (const char *name : {"my.desc", "my.dat", "archived/archived.alt"})
        dir.write(name, files.at(name));
    dir.write(".quelp1-alts", "archived\n");
    const std::string written = "Y1 G1 P2 CLD 100 0.10 0.00 60000\n";
    std::string archive = files.at("clear.archive");
    const size_t at = archive.find(written);
    ASSERT_NE(at, std::string::npos) << archive;
    archive.replace(at, written.size(), "Y1 G1 P2 CLD 100 0.10 0.00 " + quoted[2].str() + "\n");
    dir.write("clear.archive", archive);
    const ProgramResult run = run_program(dir.path(), "-b -m -u -r my.desc");
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.out.find(quoted[1].str() + "\n"), std::string::npos) << run.out;
}

// Flows through a storage basin behind a confluence as docs/flow-archive.md
// says: the small river with a tributary, Side Creek (`flow_max` 40,
// `flow_min` 5), joining at the top of Clear Pool, its basin's dam (Side
// Dam, `storage_basin 50 300`) right below its headwater and not in the
// archive; the basin falls by 12 thousand acre-feet on day 49, by 30 on day
// 99 and by 50 on day 149, the variance suppressed. The headwater's share
// of Clear Dam's flow is what Side Dam releases with the basin kept full;
// with the falls, the headwater gets the share less the fall, raised to its
// flow_min where it is less (said as the reference quotes), Side Dam
// releases the headwater's flow plus the fall, and Clear Dam its archive
// flow plus what Side Dam releases beyond the share.
TEST(InputReference, ArchiveFlowsThroughABasinBehindAConfluenceAreAsItsReferenceSays)
{
    const std::string reference = joined(lines_of(doc("flow-archive.md")));
    const std::vector<std::string> quoted = {
        "day 149: basin volume change drove hw flow negative at Side Creek Headwater, setting to min (5.00)",
        "insufficient flow at Side Creek Headwater on day 99, setting to min (5.00)"};
    for (const std::string &q : quoted)
        EXPECT_NE(reference.find("\"" + q + "\""), std::string::npos) << q;
    const std::map<std::string, std::string> files = files_shown(doc("your-own-river.md"));
    std::string river = files.at("my.desc");
    const size_t river_end = river.find("end\nrelease_site");
    ASSERT_NE(river_end, std::string::npos);
    river.insert(river_end + 4, "river Side Creek\n    flow_max 40\n    flow_min 5\n    reach Side Reach\n"
                                "        latlon 45.20 -120.15\n        latlon 45.30 -120.10\n        width 300\n"
                                "        upper_depth 10\n        lower_depth 15\n        lower_elev 10\n    end\n"
                                "    dam Side Dam\n        abbrev SDD\n        latlon 45.30 -120.10\n"
                                "        powerhouse_capacity 30\n        floor_elevation 0\n"
                                "        forebay_elevation 100\n        tailrace_elevation 30\n"
                                "        bypass_elevation 60\n        spillway_width 100\n        ngates 2\n"
                                "        gate_width 40\n        pergate 10\n        storage_basin 50 300\n    end\nend\n");
    std::vector<double> volume(366, 300.0);
    std::fill(volume.begin() + 50, volume.end(), 288.0);
    std::fill(volume.begin() + 100, volume.end(), 258.0);
    std::fill(volume.begin() + 150, volume.end(), 208.0);
    const std::string season =
        std::regex_replace(files.at("my.dat"), std::regex("output_settings 1\n"), "output_settings 9\n") +
        "dam Side_Dam\n    output_settings 9\nend dam (Side_Dam)\nheadwater Side_Creek_Headwater\n"
        "    output_settings 9\nend headwater (Side_Creek_Headwater)\nruntime_settings 1\n";
    const std::string falls = "dam Side_Dam\n    storage_volume [0:49] 300 [50:99] 288 [100:149] 258 [150:365] "
                              "208\nend dam (Side_Dam)\n";
    std::map<std::string, std::vector<double>> full, fallen;
    for (const bool falling : {false, true}) {
        SCOPED_TRACE(falling ? "the basin falling" : "the basin kept full");
        ScratchDir dir;
        fs::create_directories(dir.file("archived"));
        dir.write("my.desc", river);
        dir.write("my.dat", season + (falling ? falls : ""));
        dir.write("archived/archived.alt", files.at("archived/archived.alt"));
        dir.write(".quelp1-alts", "archived\n");
        dir.write("clear.archive", "V1.0 QUELP Flow Archive\ndams 1 CLD\nreaches 0\ngames 1\nyears 1\n"
                                   "periods 3 0:89 90:200 201:365\ndata\nY1 G1 P1 CLD 100 0 0 40000\n"
                                   "Y1 G1 P2 CLD 100 0 0 60000\nY1 G1 P3 CLD 100 0 0 40000\n");
        const ProgramResult run = run_program(dir.path(), "-b -m -u -r my.desc");
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const std::string summary = read_text_file(dir.file("summary.alt1"));
        std::map<std::string, std::vector<double>> &flows = falling ? fallen : full;
        static const std::regex series(
            "Flow for (Clear Dam|Side Dam|Side Creek Headwater) ((?:[^\n]*\n)(?:\t\t\t[^\n]*\n)*)");
        for (std::sregex_iterator m(summary.begin(), summary.end(), series), end; m != end; ++m)
            flows[(*m)[1]] = series_days((*m)[2]);
        for (const char *name : {"Clear Dam", "Side Dam", "Side Creek Headwater"})
            ASSERT_EQ(flows[name].size(), 366u) << name << "\n" << summary;
        std::vector<std::string> raised;
        for (const std::string &line : lines_of(run.out))
            if (line.find("setting to min") != std::string::npos)
                raised.push_back(line);
        std::vector<std::string> expected;
        if (falling)
            for (const std::string &q : quoted)
                expected.push_back("Warning: " + q);
        EXPECT_EQ(raised, expected) << run.out;
    }
    for (int d = 0; d < 365; ++d) {
        SCOPED_TRACE(d);
        const size_t i = static_cast<size_t>(d);
        // The written values have two decimals.
        EXPECT_NEAR(full["Clear Dam"][i], d >= 90 && d <= 200 ? 60.0 : 40.0, 0.005);
        const double share = full["Side Dam"][i];
        EXPECT_NEAR(full["Side Creek Headwater"][i], share, 0.005);
        const double fall = (volume[i] - volume[i + 1]) / 1.98347;
        const double headwater = std::max(5.0, share - fall);
        EXPECT_NEAR(fallen["Side Creek Headwater"][i], headwater, 0.01);
        EXPECT_NEAR(fallen["Side Dam"][i], headwater + fall, 0.01);
        EXPECT_NEAR(fallen["Clear Dam"][i], full["Clear Dam"][i] + headwater + fall - share, 0.015);
    }
    // Day 49: the fall of 6.05 kcfs leaves the headwater above its minimum.
    EXPECT_NEAR(fallen["Clear Dam"][49], 40.0, 0.005);
    EXPECT_GT(fallen["Clear Dam"][99], 62.0);
    EXPECT_GT(fallen["Clear Dam"][149], 72.0);
}

} // namespace
