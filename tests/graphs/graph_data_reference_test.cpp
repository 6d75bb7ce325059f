// docs/desktop-files.md against the graph data files the program writes.
// Real graph windows on the sample river after a scenario run (a dam's
// flow, a reach's dissolved gas of two lines, a forebay depth, passage
// histograms with and without a notice, headwater flow) save their values
// through the toolbar's disk button with a scripted file dialog, and every
// line of each file must be the line its kind of graph's table in the
// reference gives at that place: header lines in their order and number,
// data lines whose fields have the width and decimals of the reference's
// table of fields, one value per series, one line per point numbered from
// 0. So the reference cannot drift from the writer.
//
// A line template of the reference: `{name}` a text to the end of the
// line, `<name>` a field of its table, `…` after a field: that field and
// what follows it again, once per series; anything else stands for itself.
#include "app/ut_utilities.h"
#include "app/window_openers.h"
#include "graphs/data/passage_tokens.h"
#include "graphs/graph_dialog.h"
#include "graphs/graph_windows.h"
#include "graphs/graph_test_util.h"
#include "support/program_runner.h"

#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>

using namespace graphtest;

namespace {

std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Field {
    int width = 0, decimals = 0;
};

// One piece of a template: a literal, a text to the end, or a field.
struct Piece {
    enum Kind { Literal, Text, Number } kind;
    std::string s; // the literal, or the field's or text's name
};

struct Row {
    std::string text;            // the template as written
    std::vector<Piece> head;     // before the repeated part
    std::vector<Piece> repeated; // once per series (empty: no repeat)
    std::string lines;           // the "Lines" cell
};

struct Reference {
    std::map<std::string, Field> fields;
    std::map<std::string, std::vector<Row>> kinds; // by the "###" heading
};

std::vector<Piece> piecesOf(const std::string &t)
{
    std::vector<Piece> out;
    for (size_t i = 0; i < t.size();) {
        if (t[i] == '<' || t[i] == '{') {
            const size_t end = t.find(t[i] == '<' ? '>' : '}', i);
            if (end == std::string::npos) {
                ADD_FAILURE() << "unclosed field in " << t;
                break;
            }
            out.push_back({t[i] == '<' ? Piece::Number : Piece::Text, t.substr(i + 1, end - i - 1)});
            i = end + 1;
        } else {
            const size_t next = t.find_first_of("<{", i);
            out.push_back({Piece::Literal, t.substr(i, next == std::string::npos ? std::string::npos : next - i)});
            i = next == std::string::npos ? t.size() : next;
        }
    }
    return out;
}

Row rowOf(const std::string &text, const std::string &lines)
{
    Row r;
    r.text = text;
    r.lines = lines;
    const std::string ellipsis = "…";
    std::string t = text;
    if (t.size() > ellipsis.size() && t.compare(t.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0) {
        t.erase(t.size() - ellipsis.size());
        const size_t unit = t.rfind('<');
        r.repeated = piecesOf(t.substr(unit));
        t.erase(unit);
    }
    r.head = piecesOf(t);
    return r;
}

// The table of fields and, under each "###" heading of the graph data
// section, the rows of its table of lines.
Reference readReference(const std::string &markdown)
{
    Reference ref;
    std::istringstream in(markdown);
    std::string line, heading;
    bool inGraphSection = false;
    const std::regex field("^\\| `<([^>]+)>` \\| ([0-9]+) \\| ([0-9]+) \\|.*$");
    const std::regex row("^\\| `([^`]+)` \\| ([^|]+?) \\|.*$");
    std::smatch m;
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0) {
            inGraphSection = line.find("Save data as..") != std::string::npos;
            heading.clear();
        } else if (line.rfind("### ", 0) == 0) {
            heading = line.substr(4);
        } else if (inGraphSection && std::regex_match(line, m, field)) {
            ref.fields[m[1]] = Field{std::stoi(m[2]), std::stoi(m[3])};
        } else if (inGraphSection && !heading.empty() && std::regex_match(line, m, row)) {
            ref.kinds[heading].push_back(rowOf(m[1], m[2]));
        }
    }
    return ref;
}

// What one saved file is checked against.
struct Expect {
    int series, points;
    int optional;      // lines of the "one or none" rows
    std::string title; // the window's title
};

class LineMatcher {
public:
    LineMatcher(const Reference &ref, const Expect &e) : ref_(ref), e_(e) {}

    // Whether `line` is one of `row`; a data line's values are counted.
    bool matches(const Row &row, const std::string &line, int *values) const
    {
        size_t at = 0;
        if (!consume(row.head, line, at))
            return false;
        *values = 0;
        if (!row.repeated.empty()) {
            while (at < line.size() && consume(row.repeated, line, at))
                ++*values;
            if (*values == 0)
                return false;
        }
        if (at != line.size())
            return false;
        // The title row holds the window's title.
        return row.text != "{title}" || line == e_.title;
    }

    // How many lines the "Lines" cell allows: min and max.
    std::pair<int, int> allowed(const Row &row) const
    {
        if (row.lines == "one")
            return {1, 1};
        if (row.lines == "one or none")
            return {e_.optional, e_.optional};
        if (row.lines == "one per series")
            return {e_.series, e_.series};
        if (row.lines == "one per further series")
            return {e_.series - 1, e_.series - 1};
        if (row.lines == "one per point")
            return {e_.points, e_.points};
        ADD_FAILURE() << "a number of lines the test does not know: " << row.lines;
        return {0, 0};
    }

private:
    bool consume(const std::vector<Piece> &pieces, const std::string &line, size_t &at) const
    {
        for (const Piece &p : pieces) {
            if (p.kind == Piece::Literal) {
                if (line.compare(at, p.s.size(), p.s) != 0)
                    return false;
                at += p.s.size();
            } else if (p.kind == Piece::Text) {
                at = line.size();
            } else {
                auto f = ref_.fields.find(p.s);
                if (f == ref_.fields.end()) {
                    ADD_FAILURE() << "no row in the table of fields for <" << p.s << ">";
                    return false;
                }
                const std::string number =
                    " *-?[0-9]+" + (f->second.decimals > 0 ? "\\.[0-9]{" + std::to_string(f->second.decimals) + "}"
                                                           : std::string());
                std::smatch m;
                const std::string rest = line.substr(at);
                if (!std::regex_search(rest, m, std::regex("^" + number)))
                    return false;
                const std::string got = m[0];
                // Right-aligned in its width; a longer number fills it.
                const int width = f->second.width;
                if (int(got.size()) < width || (int(got.size()) > width && got[0] == ' '))
                    return false;
                at += got.size();
            }
        }
        return true;
    }
    const Reference &ref_;
    const Expect &e_;
};

// The lines of `text` as the rows of `kind` in order, each row as many
// times as it allows; empty when they are, else what went wrong.
std::string checkFile(const Reference &ref, const std::string &kind, const Expect &e, const std::string &text)
{
    auto k = ref.kinds.find(kind);
    if (k == ref.kinds.end())
        return "the reference has no section \"### " + kind + "\"";
    if (text.empty() || text.back() != '\n')
        return "the file does not end in a line break";
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    LineMatcher match(ref, e);
    size_t at = 0;
    for (const Row &row : k->second) {
        const auto [least, most] = match.allowed(row);
        int n = 0;
        for (; n < most && at < lines.size(); ++n, ++at) {
            int values = 0;
            if (!match.matches(row, lines[at], &values))
                break;
            if (!row.repeated.empty()) {
                if (values != e.series)
                    return "line " + std::to_string(at + 1) + " has " + std::to_string(values) + " values, not " +
                           std::to_string(e.series) + ": " + lines[at];
                // The points are numbered from 0.
                if (std::stoi(lines[at]) != n)
                    return "line " + std::to_string(at + 1) + " is not point " + std::to_string(n) +
                           " (a header line more or less than the reference gives?): " + lines[at];
            }
        }
        if (n < least)
            return "line " + std::to_string(at + 1) + " is not `" + row.text + "` (" + row.lines + ", " +
                   std::to_string(n) + " found): " + (at < lines.size() ? lines[at] : "<end of file>");
    }
    if (at != lines.size())
        return "line " + std::to_string(at + 1) + " is no line the reference describes here: " + lines[at];
    return "";
}

class GraphDataReference : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        kitInit();
        registerGraphWindows();
        loadSampleRiver();
        runSampleScenario();
    }
    static void TearDownTestSuite() { unloadRiver(); }

    void SetUp() override
    {
        const std::string doc = readAll(QUELP_SOURCE_DIR "/docs/desktop-files.md");
        ASSERT_FALSE(doc.empty()) << "docs/desktop-files.md not found";
        ref = readReference(doc);
        ASSERT_FALSE(ref.fields.empty()) << "no table of fields in the graph data section";
    }

    // Saves the window's values through its disk button and checks the
    // file against the section `kind` of the reference; closes the window.
    void saveAndCheck(ZatGraphDialog *w, const std::string &kind, int optional)
    {
        ASSERT_NE(w, nullptr);
        ZatGraphDataToken *t = w->dataToken();
        ASSERT_NE(t, nullptr);
        const std::string path = scratch.path() + "/" + w->title() + ".txt";
        {
            ModalAnswers answers;
            answers.fileName = path;
            w->sendCommand(411);
            ASSERT_EQ(answers.asked.size(), 1u);
            EXPECT_EQ(answers.asked[0].title, "Save data as..");
        }
        const Expect e{t->nSeries, t->nPoints, optional, w->title()};
        EXPECT_EQ(e.points, 366);
        SCOPED_TRACE(path);
        EXPECT_EQ(checkFile(ref, kind, e, readAll(path)), "");
        w->sendCommand(706);
        kitProcessEvents();
    }

    static ZatGraphDialog *site(SiteGraph kind, const char *name)
    {
        return static_cast<ZatGraphDialog *>(windowOpeners().siteGraph(kind, name));
    }

    Reference ref;
    ScratchDir scratch; // the files are named by the window titles, blanks and all
};

TEST_F(GraphDataReference, DailySeriesOfOneAndSeveralLines)
{
    struct Case {
        const char *what;
        std::function<ZatGraphDialog *()> open;
        int series;
    } cases[] = {
        {"a dam's flow", [] { return site(SiteGraph::DamFlow, "Lowgate Dam"); }, 1},
        {"a reach's gas, two lines", [] { return site(SiteGraph::ReachNSat, "Marrow Bend"); }, 2},
        {"a dam's gas, two lines", [] { return site(SiteGraph::DamNSat, "Lowgate Dam"); }, 2},
        {"a forebay depth",
         [] { return static_cast<ZatGraphDialog *>(windowOpeners().request(4004, "Lowgate Dam")); }, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ZatGraphDialog *w = c.open();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->dataToken()->nSeries, c.series);
        saveAndCheck(w, "A daily series", 0);
    }
}

TEST_F(GraphDataReference, InputGraph)
{
    saveAndCheck(site(SiteGraph::HeadwaterFlow, "Tarn River Headwater"), "An input graph", 0);
    saveAndCheck(site(SiteGraph::FlowLoss, "Marrow Bend"), "An input graph", 0);
}

TEST_F(GraphDataReference, PassageHistogramsWithAndWithoutTheirNotice)
{
    saveAndCheck(site(SiteGraph::DamPassHist, "Lowgate Dam"), "A passage histogram", 0);
    // One species chosen.
    ZatGraphDialog *one = site(SiteGraph::ReachPassHist, "Marrow Bend");
    ASSERT_NE(one, nullptr);
    ASSERT_NE(one->comboBox(), nullptr);
    one->comboBox()->userSelect(0);
    EXPECT_NE(one->dataToken()->species, "all");
    saveAndCheck(one, "A passage histogram", 0);

    // A run that did not record the routes at the dam: the notice line.
    river_segment *dam = getRiverSegmentHandle("Lowgate Dam", DAM_SEG);
    ASSERT_NE(dam, nullptr);
    const uint32_t settings = dam->output_settings;
    dam->output_settings = OUTPUT_PASSAGE;
    runSampleScenario();
    dam->output_settings = settings;
    ZatGraphDialog *w = site(SiteGraph::BypassPassHist, "Lowgate Dam");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(static_cast<ZasBasePassHistGDT *>(w->dataToken())->notice, kRoutesNotRecorded);
    saveAndCheck(w, "A passage histogram", 1);
    runSampleScenario();
}

} // namespace
