// docs/output-files.md against what the program writes. The sample is run
// as a user runs it (a scenario with every output setting on and the raw
// dump, one without a flow indicator, the Monte Carlo examples with a
// summary per game, a real-time scenario), and every line of every output
// file must be one the reference describes, its fields as many as the
// reference names; every line the reference describes must be written by
// one of these runs. So the reference cannot drift from the writers.
//
// The reference gives each kind of line as a template in the first cell of
// a table row, in a section whose heading names the file in a code span:
//   <name>    one number;          <name> ...   one or more numbers;
//   {name}    a text (blanks too); <day 0> … <day 365>  a daily series;
//   a blank   one or more blanks or tabs; anything else stands for itself.
// A row that is only a {text} describes lines that follow a line of the row
// above it (or of itself). A line ending in <count> is followed by that
// many numbers, five a line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/golden.h"
#include "support/program_runner.h"

namespace fs = std::filesystem;

namespace {

const std::string kNumber = "-?[0-9]+(?:\\.[0-9]+)?";
const std::string kSeries = "<day 0> … <day 365>";

struct Row {
    std::string text; // the template as the reference gives it
    std::regex re;
    bool bare = false;   // only a {text}
    bool series = false; // ends in a daily series (captured last)
    bool counts = false; // ends in <count> (captured last)
    bool numbers = false; // only numbers: the values after a <count>
};

struct Section {
    std::vector<Row> rows;
    bool counts = false; // a row ends in <count>: its numbers rows follow one
};

std::string escaped(char c)
{
    return std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos ? std::string("\\") + c : std::string(1, c);
}

Row row_of(const std::string &text)
{
    Row row;
    row.text = text;
    std::string re;
    std::string t = text;
    if (t.size() >= kSeries.size() && t.compare(t.size() - kSeries.size(), kSeries.size(), kSeries) == 0) {
        row.series = true;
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
                re += kNumber + "(?:[ \\t]+" + kNumber + ")*";
                i = end + 5;
            } else {
                if (name == "count" && end + 1 == t.size())
                    row.counts = true;
                re += "(" + kNumber + ")";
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
std::map<std::string, Section> reference_sections(const std::string &markdown)
{
    std::map<std::string, Section> sections;
    std::istringstream in(markdown);
    std::string line;
    Section *at = nullptr;
    const std::regex heading("^#+ .*?`([^`]+)`.*$");
    const std::regex table_row("^\\| `([^`]+)` \\|.*$");
    while (std::getline(in, line)) {
        std::smatch m;
        if (line.rfind("###", 0) == 0) {
            continue; // a part of the section it is in
        } else if (line.rfind("#", 0) == 0) {
            at = std::regex_match(line, m, heading) ? &sections[m[1]] : nullptr;
        } else if (at != nullptr && std::regex_match(line, m, table_row)) {
            at->rows.push_back(row_of(m[1]));
            at->counts = at->counts || at->rows.back().counts;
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
std::string series_fault(const std::string &text)
{
    std::istringstream words(text);
    std::string word;
    int next = 0;
    const std::regex number("^" + kNumber + "$"), range("^\\[([0-9]+):([0-9]+)\\]$");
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
                    const std::string fault = series_fault(text);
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
        for (size_t r = 0; r < section.rows.size(); ++r)
            EXPECT_TRUE(seen.rows.count({key, r}) != 0)
                << "the reference's line `" << section.rows[r].text << "` (section `" << key
                << "`) is written by none of the runs";
    }
    for (const char *key : {"summary.dat", "summary.altN", "name.out", "name.ind", "realtime.real", "-lr"})
        EXPECT_TRUE(reference.count(key) != 0 && !reference.at(key).rows.empty()) << key;
}

// The templates read as the reference says: a field is a number, a text
// may hold blanks, a daily series covers day 0 to 365 exactly once.
TEST(OutputReference, TemplatesAndSeriesReadAsTheReferenceSays)
{
    const Row stats = row_of("Passed: <fish>");
    EXPECT_TRUE(std::regex_match("Passed:        \t409783", stats.re));
    EXPECT_FALSE(std::regex_match("Passed: 409783 12", stats.re));
    EXPECT_FALSE(std::regex_match("Passed: many", stats.re));
    const Row named = row_of("Survival Below {segment}");
    EXPECT_TRUE(std::regex_match("Survival Below Cinder Falls Dam", named.re));
    const Row list = row_of("<value> ...");
    EXPECT_TRUE(list.numbers);
    EXPECT_TRUE(std::regex_match("0.00 1.22 1.51", list.re));
    EXPECT_FALSE(std::regex_match("Segment X", list.re));
    EXPECT_TRUE(row_of("{release site}").bare);
    EXPECT_TRUE(row_of("Passage <count>").counts);
    EXPECT_TRUE(row_of("Flow for {segment} " + kSeries).series);

    EXPECT_EQ(series_fault("[*] 0.00"), "");
    EXPECT_EQ(series_fault("[0:55] 77.00 1.0 2.0 [58:365] 3.0"), "");
    EXPECT_NE(series_fault("[0:55] 77.00 [57:365] 3.0"), "");  // day 56 left out
    EXPECT_NE(series_fault("[0:55] 77.00 [56:364] 3.0"), "");  // day 365 left out
    EXPECT_NE(series_fault("[0:365] 1.0 2.0"), "");            // a day 366
    EXPECT_NE(series_fault("[0:365]"), "");                    // no value
}

} // namespace
