// docs/output-files.md against what the program writes. The sample is run
// as a user runs it (a scenario with every output setting on and the raw
// dump, one without a flow indicator, the Monte Carlo examples with a
// summary per game, a real-time scenario), and every line of every output
// file must be one the reference describes, its fields as many as the
// reference names; every line the reference describes must be written by
// one of these runs. So the reference cannot drift from the writers.
//
// Each number of a template is held to the form the reference gives its
// name (a whole number, so many decimals), and in a table with an "in"
// column each line to the parts of its file that column names: a line must
// stand in one of them, and it must be written in each.
//
// The reference gives each kind of line as a template in the first cell of
// a table row, in a section whose heading names the file in a code span:
//   <name>    one number;          <name> ...   one or more numbers;
//   {name}    a text (blanks too); <day 0> … <day 365>  a daily series;
//   a blank   one or more blanks or tabs; anything else stands for itself.
// A line is indented as its row's "indent" cell gives ("none", "a tab", "a
// blank", "two blanks"), or, in a table without that column, with tabs or
// not at all.
// A row that is only a {text} describes lines that follow a line of the row
// above it (or of itself). A line ending in <count> is followed by that
// many numbers, five a line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/golden.h"
#include "support/program_runner.h"

namespace fs = std::filesystem;

namespace {

const std::string kNumber = "-?[0-9]+(?:\\.[0-9]+)?";
const std::string kSeries = "<day 0> … <day 365>";

// The form of a number with so many decimals.
std::string number_form(int decimals)
{
    return decimals == 0 ? "-?[0-9]+" : "-?[0-9]+\\.[0-9]{" + std::to_string(decimals) + "}";
}

// The form of each number by its name ("first day"; the values of a daily
// series under kSeries), as the reference's table of forms gives them.
using Forms = std::map<std::string, std::string>;

// The table of forms: rows whose first cell begins "a whole number", "one
// decimal", "two decimals" or "three decimals", naming in code the numbers
// written so.
Forms reference_forms(const std::string &markdown)
{
    Forms forms;
    const std::pair<const char *, int> kinds[] = {
        {"| a whole number", 0}, {"| one decimal", 1}, {"| two decimals", 2}, {"| three decimals", 3}};
    std::istringstream in(markdown);
    std::string line;
    const std::regex code("`<([^`>]+)>`|`(<day 0> … <day 365>)`");
    while (std::getline(in, line)) {
        for (const auto &[start, decimals] : kinds) {
            if (line.rfind(start, 0) != 0)
                continue;
            const std::string names = line.substr(line.find('|', 1));
            for (std::sregex_iterator m(names.begin(), names.end(), code), end; m != end; ++m) {
                const std::string name = (*m)[1].matched ? (*m)[1].str() : kSeries;
                EXPECT_EQ(forms.count(name), 0u) << "two forms for <" << name << ">";
                forms[name] = number_form(decimals);
            }
        }
    }
    return forms;
}

std::string form_of(const Forms &forms, const std::string &name, const std::string &text)
{
    const auto at = forms.find(name);
    if (at != forms.end())
        return at->second;
    ADD_FAILURE() << "the reference gives no form for <" << name << "> (in `" << text << "`)";
    return kNumber;
}

struct Row {
    std::string text; // the template as the reference gives it
    std::regex re;
    bool bare = false;   // only a {text}
    bool series = false; // ends in a daily series (captured last)
    bool counts = false; // ends in <count> (captured last)
    bool numbers = false; // only numbers: the values after a <count>
    std::string series_value; // the form of a daily series' values
    std::vector<std::string> parts; // the parts of the file its "in" cell names
    bool only_when_any = false; // written "only when there are any": its number is never 0
    std::set<std::string> indents;  // the indents its "indent" cell allows; empty: tabs or none
};

// The indents an "indent" cell names ("none", "a tab", "a blank", "two
// blanks"; several where it names several).
std::set<std::string> indents_of(const std::string &cell)
{
    const std::pair<const char *, const char *> names[] = {
        {"none", ""}, {"a tab", "\t"}, {"a blank", " "}, {"two blanks", "  "}};
    std::set<std::string> indents;
    for (const auto &[name, indent] : names)
        if (cell.find(name) != std::string::npos)
            indents.insert(indent);
    EXPECT_FALSE(indents.empty()) << "no indent named in \"" << cell << "\"";
    return indents;
}

struct Section {
    std::vector<Row> rows;
    bool counts = false; // a row ends in <count>: its numbers rows follow one
};

std::string escaped(char c)
{
    return std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos ? std::string("\\") + c : std::string(1, c);
}

Row row_of(const std::string &text, const Forms &forms)
{
    Row row;
    row.text = text;
    std::string re;
    std::string t = text;
    if (t.size() >= kSeries.size() && t.compare(t.size() - kSeries.size(), kSeries.size(), kSeries) == 0) {
        row.series = true;
        row.series_value = form_of(forms, kSeries, text);
        t.erase(t.size() - kSeries.size());
    }
    row.bare = t.size() > 2 && t.front() == '{' && t.back() == '}' && t.find('}') == t.size() - 1;
    row.numbers = t.rfind("<", 0) == 0 && t.size() > 4 && t.compare(t.size() - 4, 4, " ...") == 0 &&
                  t.find('>') == t.size() - 5;
    for (size_t i = 0; i < t.size();) {
        const char c = t[i];
        if (c == '<' || c == '{') {
            const size_t end = t.find(c == '<' ? '>' : '}', i);
            if (end == std::string::npos)
                ADD_FAILURE() << "unclosed field in template: " << text;
            const std::string name = t.substr(i + 1, end - i - 1);
            if (c == '{') {
                re += "(.+?)";
                i = end + 1;
            } else if (t.compare(end + 1, 4, " ...") == 0) {
                const std::string form = form_of(forms, name, text);
                re += form + "(?:[ \\t]+" + form + ")*";
                i = end + 5;
            } else {
                if (name == "count" && end + 1 == t.size())
                    row.counts = true;
                re += "(" + form_of(forms, name, text) + ")";
                i = end + 1;
            }
        } else if (c == ' ') {
            re += "[ \\t]+";
            while (i < t.size() && t[i] == ' ')
                ++i;
        } else {
            re += escaped(c);
            ++i;
        }
    }
    // A series begins with "[" or a value (which has its point), so a name
    // before it keeps all its words.
    if (row.series)
        re += "((?:\\[|-?[0-9]+\\.).*)";
    row.re = std::regex(re);
    return row;
}

// The sections of the reference by the code span of their heading (a
// "###" heading stays in its section), with the templates of their tables
// in order: the rows whose first cell is a code span.
// The cells of a table line ("| a | b |"), as written between the bars.
std::vector<std::string> cells_of(const std::string &line)
{
    std::vector<std::string> cells;
    std::istringstream in(line.substr(1));
    std::string cell;
    while (std::getline(in, cell, '|')) {
        const size_t first = cell.find_first_not_of(' ');
        cells.push_back(first == std::string::npos ? "" : cell.substr(first, cell.find_last_not_of(' ') - first + 1));
    }
    return cells;
}

std::map<std::string, Section> reference_sections(const std::string &markdown)
{
    std::map<std::string, Section> sections;
    const Forms forms = reference_forms(markdown);
    std::istringstream in(markdown);
    std::string line, previous;
    Section *at = nullptr;
    long parts_column = -1; // the "in" column of the table being read
    long indent_column = -1; // its "indent" column
    const std::regex heading("^#+ .*?`([^`]+)`.*$");
    const std::regex table_row("^\\| `([^`]+)` \\|.*$");
    while (std::getline(in, line)) {
        std::smatch m;
        if (line.rfind("| ---", 0) == 0) {
            // The line above is the table's head.
            const std::vector<std::string> head = cells_of(previous);
            const auto column = std::find(head.begin(), head.end(), "in");
            parts_column = column == head.end() ? -1 : column - head.begin();
            const auto indent = std::find(head.begin(), head.end(), "indent");
            indent_column = indent == head.end() ? -1 : indent - head.begin();
        } else if (line.rfind("|", 0) != 0) {
            parts_column = indent_column = -1;
        }
        previous = line;
        if (line.rfind("###", 0) == 0) {
            continue; // a part of the section it is in
        } else if (line.rfind("#", 0) == 0) {
            at = std::regex_match(line, m, heading) ? &sections[m[1]] : nullptr;
        } else if (at != nullptr && std::regex_match(line, m, table_row)) {
            at->rows.push_back(row_of(m[1], forms));
            at->counts = at->counts || at->rows.back().counts;
            const std::vector<std::string> cells = cells_of(line);
            at->rows.back().only_when_any =
                !cells.empty() && cells.back().find("only when there are any") != std::string::npos;
            if (indent_column >= 0 && static_cast<size_t>(indent_column) < cells.size())
                at->rows.back().indents = indents_of(cells[static_cast<size_t>(indent_column)]);
            if (parts_column >= 0) {
                std::istringstream parts(static_cast<size_t>(parts_column) < cells.size()
                                             ? cells[static_cast<size_t>(parts_column)]
                                             : "");
                std::string part;
                while (std::getline(parts >> std::ws, part, ','))
                    at->rows.back().parts.push_back(part);
                EXPECT_FALSE(at->rows.back().parts.empty()) << "no part named for `" << m[1] << "`";
            }
        }
    }
    return sections;
}

std::string trimmed(const std::string &s)
{
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The days a daily series covers in the compressed form of the data files
// ("[*] v" every day, "[a:b] v" days a to b, "v" the next day): the
// message of what is wrong, or "" when it holds day 0 to 365 in order.
std::string series_fault(const std::string &text, const std::string &value_form)
{
    std::istringstream words(text);
    std::string word;
    int next = 0;
    const std::regex number("^" + value_form + "$"), range("^\\[([0-9]+):([0-9]+)\\]$");
    while (words >> word) {
        std::smatch m;
        std::string value;
        if (word == "[*]") {
            if (next != 0)
                return "[*] after day " + std::to_string(next);
            next = 366;
        } else if (std::regex_match(word, m, range)) {
            if (std::stoi(m[1]) != next || std::stoi(m[2]) < next)
                return word + " where day " + std::to_string(next) + " was due";
            next = std::stoi(m[2]) + 1;
        } else if (std::regex_match(word, number)) {
            ++next;
            continue;
        } else {
            return "\"" + word + "\" is no value";
        }
        if (!(words >> value) || !std::regex_match(value, number))
            return word + " without its value";
    }
    return next == 366 ? "" : "ends before day 366 (" + std::to_string(next) + ")";
}

struct Seen {
    std::set<std::pair<std::string, size_t>> rows; // (section, row index)
    std::set<std::tuple<std::string, size_t, std::string>> parts; // and the part of the file it stood in
};

// Every line of `path` checked against the rows of `keys`' sections.
void check_file(const std::string &path, const std::map<std::string, Section> &reference,
                const std::vector<std::string> &keys, Seen *seen)
{
    SCOPED_TRACE(path);
    std::vector<std::string> lines;
    {
        std::istringstream in(read_text_file(path));
        std::string line;
        while (std::getline(in, line))
            lines.push_back(line);
    }
    ASSERT_FALSE(lines.empty());
    std::pair<std::string, size_t> previous{"", 0};
    long owed = -1; // numbers still due after a <count>
    std::string part; // the part of the file the lines stand in
    // Each line of a part is written once in each entry, release, head,
    // legend or totals: a part begins anew where the lines go on to another
    // part, or at the line of its own that its table gives first (an
    // entry's "Survival Below", the totals' "Summary for all Releases").
    std::map<std::pair<std::string, std::string>, size_t> opening; // (section, part): its first row of its own
    for (const std::string &key : keys) {
        const auto section = reference.find(key);
        if (section == reference.end())
            continue;
        for (size_t r = 0; r < section->second.rows.size(); ++r)
            if (section->second.rows[r].parts.size() == 1)
                opening.emplace(std::make_pair(key, section->second.rows[r].parts.front()), r);
    }
    std::string counted_part; // the part whose lines are counted
    std::map<std::pair<std::string, size_t>, int> times_in_part;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string line = trimmed(lines[i]);
        if (line.empty())
            continue;
        bool matched = false;
        // A row that is only a {text} is tried after every other row.
        for (int pass = 0; pass < 2 && !matched; ++pass)
        for (const std::string &key : keys) {
            const auto section = reference.find(key);
            ASSERT_NE(section, reference.end()) << "no section for `" << key << "` in the reference";
            const std::vector<Row> &rows = section->second.rows;
            for (size_t r = 0; r < rows.size() && !matched; ++r) {
                const Row &row = rows[r];
                if (row.bare != (pass == 1))
                    continue;
                if (row.bare && !(previous.first == key && (previous.second == r || previous.second + 1 == r)))
                    continue;
                std::smatch m;
                if (!std::regex_match(line, m, row.re))
                    continue;
                if (row.numbers && section->second.counts && owed <= 0)
                    continue; // numbers only where a <count> announced them
                matched = true;
                seen->rows.insert({key, r});
                // The line's indent: as its row's "indent" cell gives, else
                // tabs or none.
                const std::string indent = lines[i].substr(0, lines[i].find_first_not_of(" \t"));
                if (row.indents.empty()) {
                    EXPECT_EQ(indent.find(' '), std::string::npos)
                        << "line " << i + 1 << " is indented with blanks, where the reference gives tabs: \""
                        << lines[i] << "\"";
                } else {
                    EXPECT_EQ(row.indents.count(indent), 1u)
                        << "line " << i + 1 << " is indented otherwise than the reference's `" << row.text
                        << "` gives: \"" << lines[i] << "\"";
                }
                for (size_t g = 1; row.only_when_any && g < m.size(); ++g) {
                    if (std::regex_match(m[g].str(), std::regex(kNumber))) {
                        EXPECT_NE(std::stod(m[g]), 0.0)
                            << "line " << i + 1 << " is written where there are none, where the reference has `"
                            << row.text << "` only when there are any: " << line;
                    }
                }
                // A line of one part begins or goes on with it; a line of
                // several stands in the part the lines before it began.
                if (row.parts.size() == 1)
                    part = row.parts.front();
                if (!row.parts.empty()) {
                    EXPECT_NE(std::find(row.parts.begin(), row.parts.end(), part), row.parts.end())
                        << "line " << i + 1 << " stands in the " << part << ", where the reference has no `"
                        << row.text << "`: " << line;
                    seen->parts.insert({key, r, part});
                    const auto first = opening.find({key, part});
                    if (part != counted_part || (first != opening.end() && first->second == r &&
                                                 row.parts.size() == 1)) {
                        times_in_part.clear();
                        counted_part = part;
                    }
                    const int times = ++times_in_part[std::make_pair(key, r)];
                    EXPECT_EQ(times, 1)
                        << "line " << i + 1 << ": `" << row.text << "` written again in one " << part << ": "
                        << line;
                }
                const bool counted = row.numbers && section->second.counts;
                if (owed > 0 && !counted)
                    ADD_FAILURE() << "line " << i + 1 << ": " << owed << " numbers still due before: " << line;
                if (counted) {
                    std::istringstream words(line);
                    std::string word;
                    long n = 0;
                    while (words >> word)
                        ++n;
                    EXPECT_LE(n, 5) << "line " << i + 1 << ": " << line;
                    owed -= n;
                    EXPECT_GE(owed, 0) << "line " << i + 1 << ": more numbers than announced";
                } else {
                    owed = row.counts ? std::stol(m[m.size() - 1]) : -1;
                }
                if (row.series) {
                    // The series runs on over the lines that begin with
                    // three tabs.
                    std::string text = m[m.size() - 1];
                    while (i + 1 < lines.size() && lines[i + 1].rfind("\t\t\t", 0) == 0)
                        text += " " + lines[++i];
                    const std::string fault = series_fault(text, row.series_value);
                    EXPECT_EQ(fault, "") << "line " << i + 1 << ": " << line;
                }
                previous = {key, r};
            }
            if (matched)
                break;
        }
        EXPECT_TRUE(matched) << "line " << i + 1 << " is described nowhere in docs/output-files.md: \"" << lines[i]
                             << "\"";
        if (!matched)
            previous = {"", 0};
    }
    EXPECT_LE(owed, 0) << "the file ends before the numbers announced";
}

std::string sample_data_with(const std::vector<std::pair<std::string, std::string>> &edits, bool every_setting)
{
    std::string text = read_text_file(QUELP_SOURCE_DIR "/data/base.dat");
    if (every_setting)
        text = std::regex_replace(text, std::regex("output_settings [0-9]+"), "output_settings 1023");
    for (const auto &[from, to] : edits) {
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
    }
    return text;
}

TEST(OutputReference, EveryLineTheSampleRunsWriteIsDescribedFieldByField)
{
    const std::map<std::string, Section> reference =
        reference_sections(read_text_file(QUELP_SOURCE_DIR "/docs/output-files.md"));
    Seen seen;

    // A scenario with every output setting on, a release let go at the
    // season's end (censored fish) and the raw dump.
    ScratchDir every;
    every.write("base.dat",
                sample_data_with({{"release Sockeye Harrow_Pool_Landing 135\n\t\tsmolt_onset 135\n\t\tsmolt_finish 155",
                                   "release Sockeye Harrow_Pool_Landing 362\n\t\tsmolt_onset 362\n\t\tsmolt_finish 365"},
                                  {"number [0] 50000\n\tend release (Sockeye)",
                                   "number [0:9] 5000\n\tend release (Sockeye)"}},
                                 true));
    ProgramResult run = run_program(every.path(), "-b -s -lr");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    check_file(every.file("summary.dat"), reference, {"summary.dat", "-lr"}, &seen);

    // A scenario without a flow indicator.
    ScratchDir plain;
    plain.write("base.dat", sample_data_with({{"flow_indicator_segment Lowgate_Dam", ""}}, false));
    run = run_program(plain.path(), "-b -s");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    check_file(plain.file("summary.dat"), reference, {"summary.dat"}, &seen);

    // The Monte Carlo examples, a summary per game and the raw dump.
    ScratchDir monte;
    fs::copy(QUELP_SOURCE_DIR "/data", monte.file("data"), fs::copy_options::recursive);
    const std::string examples = monte.file("data/examples");
    run = run_program(examples, "-b -m -u -lr");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    int alternatives = 0;
    for (const char *name : {"user_flows", "archive_table", "archive_games"}) {
        ++alternatives;
        const std::string dir = examples + "/" + name + "/" + name;
        check_file(dir + ".out", reference, {"name.out"}, &seen);
        check_file(dir + ".ind", reference, {"name.ind"}, &seen);
        check_file(examples + "/summary.alt" + std::to_string(alternatives), reference,
                   {"summary.altN", "summary.dat", "-lr"}, &seen);
    }

    // A real-time scenario.
    ScratchDir realtime;
    fs::copy_file(QUELP_SOURCE_DIR "/data/base.dat", realtime.file("realtime.dat"));
    run = run_program(realtime.path(), "-b -is");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    check_file(realtime.file("realtime/realtime.real"), reference, {"realtime.real"}, &seen);
    check_file(realtime.file("realtime/realtime.out"), reference, {"name.out"}, &seen);
    check_file(realtime.file("realtime/realtime.ind"), reference, {"name.ind"}, &seen);

    // Every line the reference describes is one these runs write.
    for (const auto &[key, section] : reference) {
        for (size_t r = 0; r < section.rows.size(); ++r) {
            EXPECT_TRUE(seen.rows.count({key, r}) != 0)
                << "the reference's line `" << section.rows[r].text << "` (section `" << key
                << "`) is written by none of the runs";
            for (const std::string &part : section.rows[r].parts)
                EXPECT_TRUE(seen.parts.count({key, r, part}) != 0)
                    << "the reference's line `" << section.rows[r].text << "` is written in no " << part;
        }
    }
    for (const char *key : {"summary.dat", "summary.altN", "name.out", "name.ind", "realtime.real", "-lr"})
        EXPECT_TRUE(reference.count(key) != 0 && !reference.at(key).rows.empty()) << key;
    // The lines written only when there are any are held so.
    std::set<std::string> only_when_any;
    for (const Row &row : reference.at("summary.dat").rows)
        if (row.only_when_any)
            only_when_any.insert(row.text);
    EXPECT_EQ(only_when_any, (std::set<std::string>{"Censored: <fish>", "Transported In: <fish>",
                                                     "Transported Out:<fish>"}));
}

// The order the reference gives a text's releases in: "... last comes
// first" (the reverse of the data file's) or "in the order of the data
// file"; it must say one of them.
bool reversed_by(const std::string &text, const std::string &where)
{
    const bool reverse = text.find("last comes first") != std::string::npos;
    const bool forward = text.find("in the order of the data file") != std::string::npos;
    EXPECT_NE(reverse, forward) << where << " gives no one order of the releases:\n" << text;
    return reverse;
}

// The release blocks of summary.dat and the release sites of its raw dump
// come in the order the reference says, whichever order the data file
// gives the two releases in: the order is the file's, not the releases'
// days or sites.
TEST(OutputReference, ReleasesComeInTheOrderTheReferenceGives)
{
    const std::string doc = read_text_file(QUELP_SOURCE_DIR "/docs/output-files.md");
    const size_t summary_at = doc.find("\n## `summary.dat`");
    ASSERT_NE(summary_at, std::string::npos);
    const std::string summary_text = doc.substr(summary_at, doc.find("\n## ", summary_at + 1) - summary_at);
    const size_t dump_at = doc.find("\n| `Data dump for the following (all) releases:`");
    ASSERT_NE(dump_at, std::string::npos);
    const bool blocks_reversed = reversed_by(summary_text.substr(0, summary_text.find("\n| ")), "summary.dat");
    const bool sites_reversed = reversed_by(doc.substr(dump_at, doc.find('\n', dump_at + 1) - dump_at), "the raw dump");

    struct Release {
        const char *block, *site;
    };
    const Release thistle{"release Chinook_1 Thistle_Hatchery 122\n\tnumber [0] 1000\nend release (Chinook_1)\n",
                          "Thistle Hatchery"};
    const Release greystone{"release Coho Greystone_Pool_Site 105\n\tnumber [0] 2000\nend release (Coho)\n",
                            "Greystone Pool Site"};
    const std::vector<Release> orders[] = {{thistle, greystone}, {greystone, thistle}};
    for (const std::vector<Release> &order : orders) {
        SCOPED_TRACE(std::string("the data file gives ") + order[0].site + " first");
        std::string season = read_text_file(QUELP_SOURCE_DIR "/tests/modes/data/release_order/season.dat");
        std::vector<std::string> given;
        for (const Release &r : order) {
            season += r.block;
            given.push_back(r.site);
        }
        ScratchDir dir;
        dir.copy_data("tarnvale.desc");
        dir.write("season.dat", season);
        const ProgramResult run = run_program(dir.path(), "-b -s -lr -r tarnvale.desc -f season.dat");
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const std::string summary = read_text_file(dir.file("summary.dat"));
        std::vector<std::string> blocks, sites;
        const std::regex release("(?:^|\n)Release:  ([^\t]+)\t");
        for (std::sregex_iterator m(summary.begin(), summary.end(), release), end; m != end; ++m)
            blocks.push_back((*m)[1]);
        std::istringstream dump(summary.substr(summary.find("Data dump for the following (all) releases:\n")));
        std::string line;
        std::getline(dump, line);
        while (std::getline(dump, line) && !trimmed(line).empty())
            sites.push_back(trimmed(line));
        std::vector<std::string> reversed(given.rbegin(), given.rend());
        EXPECT_EQ(blocks, blocks_reversed ? reversed : given);
        EXPECT_EQ(sites, sites_reversed ? reversed : given);
    }
}

// The templates read as the reference says: a field is a number of its
// name's form, a text may hold blanks, a daily series covers day 0 to 365
// exactly once with values of its form.
TEST(OutputReference, TemplatesAndSeriesReadAsTheReferenceSays)
{
    const Forms forms = reference_forms("| form | numbers |\n| --- | --- |\n"
                                        "| a whole number | `<fish>`, `<count>` |\n"
                                        "| one decimal | `<percent>` |\n"
                                        "| two decimals | `<value>`, the values (`<day 0> … <day 365>`) |\n"
                                        "| three decimals (`-1.000`) | `<D>` |\n");
    EXPECT_EQ(forms.size(), 6u);
    const Row stats = row_of("Passed: <fish>", forms);
    EXPECT_TRUE(std::regex_match("Passed:        \t409783", stats.re));
    EXPECT_FALSE(std::regex_match("Passed: 409783 12", stats.re));
    EXPECT_FALSE(std::regex_match("Passed: many", stats.re));
    const Row named = row_of("Survival Below {segment}", forms);
    EXPECT_TRUE(std::regex_match("Survival Below Cinder Falls Dam", named.re));
    const Row list = row_of("<value> ...", forms);
    EXPECT_TRUE(list.numbers);
    EXPECT_TRUE(std::regex_match("0.00 1.22 1.51", list.re));
    EXPECT_FALSE(std::regex_match("Segment X", list.re));
    EXPECT_TRUE(row_of("{release site}", forms).bare);
    EXPECT_TRUE(row_of("Passage <count>", forms).counts);
    EXPECT_TRUE(row_of("Flow for {segment} " + kSeries, forms).series);

    // Each number in its own form, and no other.
    const struct {
        const char *line_template, *line;
        bool matches;
    } forms_held[] = {
        {"Passed: <fish>", "Passed: 409783.00", false},
        {"Survival: <percent>%", "Survival: 86.4%", true},
        {"Survival: <percent>%", "Survival: 86%", false},
        {"Survival: <percent>%", "Survival: 86.40%", false},
        {"FLUSH D: <D>", "FLUSH D: -1.000", true},
        {"FLUSH D: <D>", "FLUSH D: 0.8321", false},
        {"<value> ...", "0.00 1.22 1.5", false},
        {"<value> ...", "0.00 1.22 1.500", false},
    };
    for (const auto &c : forms_held)
        EXPECT_EQ(std::regex_match(c.line, row_of(c.line_template, forms).re), c.matches) << c.line;

    const std::string two = forms.at(kSeries);
    EXPECT_EQ(series_fault("[*] 0.00", two), "");
    EXPECT_EQ(series_fault("[0:55] 77.00 1.00 2.00 [58:365] 3.00", two), "");
    EXPECT_NE(series_fault("[0:55] 77.00 [57:365] 3.00", two), ""); // day 56 left out
    EXPECT_NE(series_fault("[0:55] 77.00 [56:364] 3.00", two), ""); // day 365 left out
    EXPECT_NE(series_fault("[0:365] 1.00 2.00", two), "");          // a day 366
    EXPECT_NE(series_fault("[0:365]", two), "");                    // no value
    EXPECT_NE(series_fault("[0:365] 1.000", two), "");              // a value of three decimals
}

} // namespace
