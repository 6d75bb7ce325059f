// The schedule tool on an editable daily series: the period list read from
// the series, ranges set with "<<==" (a schedule built in the tool is the
// period list it applies), refused input, OK without applying, a range
// typed and not set taken or refused by every button that takes what the
// windows hold, a basin volume held by its basin said, the corner marks,
// one tool per editable graph, the day fields' dates, no edit while a Monte
// Carlo run works (a scenario run's edits kept), and screenshots in both
// layout sizes.
#include "graphs/schedule_tool.h"

#include "app/idc_edit_graph.h"
#include "dialogs/dialog_base.h"
#include "dialogs/held_run.h"
#include "graphs/data/input_tokens.h"
#include "graphs/data/release_token.h"
#include "graphs/graph_dialog.h"
#include "graphs/graph_mediator.h"
#include "graphs/mediator_builder.h"
#include "graphs/graph_test_util.h"
#include "kit/graph_support.h"
#include "support/fixture_river.h"
#include "tools/release_graph.h"
#include "tools/release_tool.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>

using namespace graphtest;

namespace {

const char *kSite = "Tributary Headwater";

class ScheduleToolTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kitInit(); }
    void SetUp() override
    {
        FixtureRiver::build();
        GEPurgeAllIDCs_.notify();
        token = new ZasHeadwaterFlowGDT(kSite);
    }
    void TearDown() override
    {
        held::hold(held::Run::none);
        if (tool)
            tool->sendCommand(710);
        kitProcessEvents();
        delete token;
        GEPurgeAllIDCs_.notify();
        FixtureRiver::destroy();
    }
    void open(int large = 1)
    {
        tool = new ZatScheduleTool(nullptr, token, large);
        tool->evClosing.attach(new utMaplet0(&ScheduleToolTest::_closed, this));
        kitProcessEvents();
    }
    static void _closed(void *r) { static_cast<ScheduleToolTest *>(r)->tool = nullptr; }
    void set(const char *start, const char *stop, const char *value)
    {
        tool->startEdit()->text(start);
        tool->stopEdit()->text(stop);
        tool->valueEdit()->text(value);
        tool->sendCommand(609);
    }
    // The series as every day at one value (through the token, as a drag would).
    void flatten(double v)
    {
        for (int d = 0; d < 366; ++d)
            token->values[size_t(d)] = v;
        token->SetData();
    }
    std::vector<std::string> entries() const
    {
        std::vector<std::string> e;
        for (int i = 0; i < tool->periodList()->count(); ++i)
            e.push_back(tool->periodList()->item(i));
        return e;
    }
    ZatEditGraphDataToken *token = nullptr;
    ZatScheduleTool *tool = nullptr;
};

TEST_F(ScheduleToolTest, ConstantSeriesIsOnePeriod)
{
    flatten(42.5);
    open();
    EXPECT_EQ(entries(), std::vector<std::string>{"0-365: 42.5"});
    EXPECT_EQ(ZatScheduleTool::Format(3, 7, 0.125), "3-7: 0.125");
    EXPECT_EQ(tool->caption(), "Schedule Tool");
}

TEST_F(ScheduleToolTest, ScheduleBuiltInTheToolIsThePeriodListItApplies)
{
    flatten(0);
    open();
    set("10", "20", "5");
    EXPECT_EQ(entries(), (std::vector<std::string>{"0-9: 0", "10-20: 5", "21-365: 0"}));
    EXPECT_EQ(tool->periodList()->selection(), 1);
    // A schedule of several periods, given out of order and overlapping.
    struct Period {
        int start, stop;
        double value;
    } periods[] = {{100, 180, 120}, {0, 59, 30}, {150, 160, 250.5}, {300, 365, 12}};
    for (const Period &p : periods)
        set(std::to_string(p.start).c_str(), std::to_string(p.stop).c_str(), kitFormat("%g", p.value).c_str());
    std::vector<double> want(366, 0);
    for (int d = 10; d <= 20; ++d) want[size_t(d)] = 5;
    for (const Period &p : periods)
        for (int d = p.start; d <= p.stop; ++d) want[size_t(d)] = p.value;
    // The list is the run-length form of the series it holds...
    std::vector<std::string> expected;
    for (int d = 0, start = 0; d < 366; ++d)
        if (d == 365 || want[size_t(d + 1)] != want[size_t(d)]) {
            expected.push_back(ZatScheduleTool::Format(start, d, want[size_t(d)]));
            start = d + 1;
        }
    EXPECT_EQ(entries(), expected);
    // ...which is what Apply writes into the model.
    tool->sendCommand(707);
    for (int d = 0; d < 366; ++d)
        EXPECT_FLOAT_EQ(FixtureRiver::seg(kSite)->headw->flow[d], float(want[size_t(d)])) << d;
    EXPECT_FALSE(tool->marksShown());
}

TEST_F(ScheduleToolTest, ChoosingAnEntryFillsTheEdits)
{
    flatten(0);
    open();
    set("10", "20", "5");
    tool->periodList()->userSelect(2);
    EXPECT_EQ(tool->startEdit()->text(), "21");
    EXPECT_EQ(tool->stopEdit()->text(), "365");
    EXPECT_EQ(tool->valueEdit()->text(), "0");
}

// Start Day and Stop Day show their dates beside their names, as typed
// and as filled from the list; what is not a day of the season shows none.
TEST_F(ScheduleToolTest, DayFieldsShowTheirDates)
{
    flatten(0);
    for (int large : {1, 0}) {
        open(large);
        auto *startDate = dynamic_cast<zStaticText *>(tool->control(611));
        auto *stopDate = dynamic_cast<zStaticText *>(tool->control(612));
        ASSERT_NE(startDate, nullptr);
        ASSERT_NE(stopDate, nullptr);
        EXPECT_EQ(startDate->text(), "");
        EXPECT_EQ(stopDate->text(), "");
        struct Typed {
            const char *text, *date;
        } typed[] = {{"0", "Jan 1"},  {"59", "Feb 29"}, {"90", "March 31"}, {"273", "Sept 30"},
                     {"365", "Dec 31"}, {"366", ""},     {"-1", ""},         {"abc", ""},
                     {"12 days", ""}, {"", ""}};
        for (const Typed &t : typed) {
            tool->startEdit()->userType(t.text);
            EXPECT_EQ(startDate->text(), t.date) << t.text;
            tool->stopEdit()->userType(t.text);
            EXPECT_EQ(stopDate->text(), t.date) << t.text;
        }
        set("91", "120", "5");
        tool->periodList()->userSelect(2);
        EXPECT_EQ(startDate->text(), "May 1");
        EXPECT_EQ(stopDate->text(), "Dec 31");
        tool->periodList()->userSelect(1);
        EXPECT_EQ(startDate->text(), "April 1");
        EXPECT_EQ(stopDate->text(), "April 30");
        shoot(tool, large ? "schedule_tool_dates_10pt" : "schedule_tool_dates_8pt");
        tool->sendCommand(706);
        kitProcessEvents();
    }
}

TEST_F(ScheduleToolTest, RefusedInputChangesNothing)
{
    flatten(7);
    open();
    ModalAnswers answers;
    struct Case {
        const char *start, *stop, *value, *message;
    } cases[] = {
        {"1", "2", "-1", "-1 is outside the range [0 - 10000]."},
        {"1", "2", "10000.001", "10000.001 is outside the range [0 - 10000]."},
        {"-1", "2", "1", "Start must be non-negative"},
        {"1", "-2", "1", "Stop must be non-negative"},
        {"366", "366", "1", "Start is beyond end of graph"},
        {"1", "366", "1", "Stop is beyond end of graph"},
        {"9", "3", "1", "Start cannot be after Stop"},
        {"1", "2", "nan", "Value must be a number"},
        {"1", "2", "inf", "Value must be a number"},
        {"1", "2", "1e999", "Value must be a number"},
        {"1", "2", "abc", "Value must be a number"},
        {"1", "2", "", "Value must be a number"},
        {"abc", "2", "1", "Start must be a whole number"},
        {"1", "2 days", "1", "Stop must be a whole number"},
        {"1.5", "2", "1", "Start must be a whole number"},
        // Only the forms of the data file's numbers.
        {"1", "2", "0x10", "Value must be a number"},
        {"1", "2", "1e3", "Value must be a number"},
        {"1", "2", "1.2.3", "Value must be a number"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        answers.asked.clear();
        set(c.start, c.stop, c.value);
        ASSERT_EQ(answers.asked.size(), 1u);
        EXPECT_EQ(answers.asked[0].text, c.message);
        EXPECT_EQ(answers.asked[0].title, "Schedule Tool");
        EXPECT_EQ(answers.asked[0].style, unsigned(MB_OK | MB_ICONINFORMATION));
        EXPECT_EQ(entries(), std::vector<std::string>{"0-365: 7"});
    }
}

// A value is refused by the reader's range alone where the reader bounds
// the series, whatever side of 0 the series is drawn on; where the reader
// leaves a side open (the release numbers, whose negative values it sets
// to 0) the series' sign holds there.
TEST_F(ScheduleToolTest, ReadersRangeAloneRefusesWhereItBoundsTheSeries)
{
    delete token;
    token = nullptr;
    struct Case {
        std::function<ZatEditGraphDataToken *()> token;
        const char *value, *message; // null: taken
    } cases[] = {
        {[] { return new ZasHeadwaterTempGDT(kSite); }, "-5", nullptr},
        {[] { return new ZasHeadwaterTempGDT(kSite); }, "-1", nullptr},
        {[] { return new ZasHeadwaterTempGDT(kSite); }, "-5.01", "-5.01 is outside the range [-5 - 50]."},
        {[] { return new ZasHeadwaterTempGDT(kSite); }, "50.5", "50.5 is outside the range [-5 - 50]."},
        {[] { return new ZasElevationChangeGDT("Fork Reach"); }, "3", nullptr},
        {[] { return new ZasElevationChangeGDT("Fork Reach"); }, "1000.5",
         "1000.5 is outside the range [-1000 - 1000]."},
        {[] { return new ZasReleaseEGDT(nullptr, "Release"); }, "-1", "Value must be non-negative"},
        {[] { return new ZasReleaseEGDT(nullptr, "Release"); }, "2000000000",
         "2000000000 is outside the range [0 - 1000000000]."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        std::unique_ptr<ZatEditGraphDataToken> series(c.token());
        auto *t = new ZatScheduleTool(nullptr, series.get(), 1);
        ModalAnswers answers;
        t->startEdit()->text("5");
        t->stopEdit()->text("6");
        t->valueEdit()->text(c.value);
        t->sendCommand(609);
        if (c.message) {
            ASSERT_EQ(answers.asked.size(), 1u);
            EXPECT_EQ(answers.asked[0].text, c.message);
            EXPECT_NE(series->values[5], std::stod(c.value));
        } else {
            EXPECT_TRUE(answers.asked.empty());
            EXPECT_EQ(series->values[5], std::stod(c.value));
        }
        t->sendCommand(710);
        kitProcessEvents();
    }
}

// The list says each value so that, chosen, its field reads back the same
// value ("1234.567", not "1234.57"), and "-0" is 0.
TEST_F(ScheduleToolTest, EntriesReadBackAsTheirValues)
{
    flatten(7);
    open();
    ModalAnswers answers;
    set("1", "2", "1234.567");
    set("5", "6", "-0");
    EXPECT_EQ(entries(), (std::vector<std::string>{"0-0: 7", "1-2: 1234.567", "3-4: 7", "5-6: 0", "7-365: 7"}));
    EXPECT_FALSE(std::signbit(token->values[5]));
    tool->periodList()->userSelect(1);
    EXPECT_EQ(tool->valueEdit()->text(), "1234.567");
    tool->sendCommand(609);
    EXPECT_DOUBLE_EQ(token->values[1], double(1234.567f)); // the value as the model holds it
    EXPECT_TRUE(answers.asked.empty());
}

// The list shows the value the season holds (a float), not the digits
// typed: at once, after Apply, and in the tool of a graph opened again
// (the data control keeps its cache after Apply). Each entry reads back
// as the value held.
TEST_F(ScheduleToolTest, EntriesShowTheValueHeldAfterApplyAndReopening)
{
    delete token; // the graphs' mediators own their tokens
    token = nullptr;
    struct Case {
        const char *typed, *shown;
    } cases[] = {
        {"9999.9999", "10000"},       {"1.23456789", "1.2345679"}, {"0.1", "0.1"},
        {"-0", "0"},                  {"0.0000001", "0.0000001"},  {"4096.0001", "4096"},
        {"0.333333333333", "0.33333334"},
    };
    auto b = ZasMediatorBuilder::instance(nullptr);
    auto openTool = [&]() {
        ZatGraphDialog *w = b->makeEditGraphDialog(new ZasHeadwaterFlowGDT(kSite), 0);
        auto *m = static_cast<ZatEditGraphMediator *>(b->lastMediator());
        static_cast<zButton *>(w->buttonById(714))->click();
        kitProcessEvents();
        return std::pair{w, m->scheduleTool()};
    };
    auto [w, t] = openTool();
    ASSERT_NE(t, nullptr);
    ModalAnswers answers;
    const int n = int(std::size(cases));
    auto first = [](int i) { return 63 + 7 * i; };
    for (int i = 0; i < n; ++i) {
        t->startEdit()->text(std::to_string(first(i)).c_str());
        t->stopEdit()->text(std::to_string(first(i) + 6).c_str());
        t->valueEdit()->text(cases[i].typed);
        t->sendCommand(609);
    }
    EXPECT_TRUE(answers.asked.empty());
    // Held before Apply too: the cache keeps what Apply will write.
    for (int i = 0; i < n; ++i)
        EXPECT_DOUBLE_EQ(idcegHeadwaterFlow_.GetData(kSite)->getDouble(first(i)), double(float(std::stod(cases[i].typed))))
            << cases[i].typed;
    auto check = [&](ZatScheduleTool *tool, const char *when) {
        SCOPED_TRACE(when);
        std::map<std::string, std::string> listed;
        for (int r = 0; r < tool->periodList()->count(); ++r) {
            const std::string e = tool->periodList()->item(r);
            listed[e.substr(0, e.find(':'))] = e.substr(e.find(": ") + 2);
        }
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE(cases[i].typed);
            const std::string days = std::to_string(first(i)) + "-" + std::to_string(first(i) + 6);
            ASSERT_EQ(listed.count(days), 1u);
            EXPECT_EQ(listed[days], cases[i].shown);
            double read = -1;
            ASSERT_TRUE(idcReadNumber(listed[days].c_str(), &read));
            const float held = FixtureRiver::seg(kSite)->headw->flow[first(i)];
            EXPECT_EQ(float(read), held); // read as the data file reads it: the float held
        }
    };
    t->sendCommand(707); // Apply
    check(t, "applied");
    t->sendCommand(710); // OK the tool, then the graph
    w->sendCommand(710);
    kitProcessEvents();
    auto [w2, t2] = openTool();
    ASSERT_NE(t2, nullptr);
    check(t2, "reopened");
    // Chosen, the entry puts the value held into the field.
    int row = -1;
    for (int r = 0; r < t2->periodList()->count(); ++r)
        if (t2->periodList()->item(r).rfind("63-69:", 0) == 0)
            row = r;
    ASSERT_GE(row, 0);
    t2->periodList()->userSelect(row);
    EXPECT_EQ(t2->periodList()->item(row), "63-69: 10000");
    EXPECT_EQ(t2->valueEdit()->text(), "10000");
    shoot(t2, "schedule_tool_held_values");
    t2->sendCommand(710);
    w2->sendCommand(706);
    kitProcessEvents();
}

TEST_F(ScheduleToolTest, SignedSeriesTakesBothSigns)
{
    delete token;
    token = nullptr;
    auto *loss = new ZasFlowLossGDT("Fork Reach");
    ZatScheduleTool *t = new ZatScheduleTool(nullptr, loss, 1);
    ModalAnswers answers;
    t->startEdit()->text("0");
    t->stopEdit()->text("365");
    t->valueEdit()->text("-3");
    t->sendCommand(609);
    t->startEdit()->text("5");
    t->stopEdit()->text("6");
    t->valueEdit()->text("2");
    t->sendCommand(609);
    EXPECT_TRUE(answers.asked.empty());
    EXPECT_EQ(t->periodList()->item(0), "0-4: -3");
    EXPECT_EQ(t->periodList()->item(1), "5-6: 2");
    t->sendCommand(710);
    kitProcessEvents();
    delete loss;
}

TEST_F(ScheduleToolTest, OkDoesNotApplyAndMarksShowUnappliedChanges)
{
    open();
    const float before = FixtureRiver::seg(kSite)->headw->flow[50];
    EXPECT_FALSE(tool->marksShown());
    set("40", "60", "77");
    EXPECT_TRUE(tool->marksShown());
    shoot(tool, "schedule_tool_10pt");
    tool->sendCommand(710);
    kitProcessEvents();
    EXPECT_EQ(tool, nullptr);
    EXPECT_EQ(FixtureRiver::seg(kSite)->headw->flow[50], before);
    EXPECT_DOUBLE_EQ(idcegHeadwaterFlow_.GetData(kSite)->getDouble(50), 77); // still cached
    // Cancel drops the cached edit.
    open(0);
    shoot(tool, "schedule_tool_8pt");
    tool->sendCommand(706);
    kitProcessEvents();
    EXPECT_EQ(tool, nullptr);
    EXPECT_DOUBLE_EQ(idcegHeadwaterFlow_.GetData(kSite)->getDouble(50), before);
}

// While any run works the buttons that write are off. During a scenario
// run "<<==" and its fields stay on and still edit the cache, kept for
// Apply after the run. During a Monte Carlo run they are off, and a "<<=="
// that arrives all the same is refused with the box and leaves the cache as
// it was, the fields keeping what was typed; after the run it sets the days.
TEST_F(ScheduleToolTest, ApplyButtonsAndEditsFollowTheRunState)
{
    open();
    ModalAnswers answers;
    for (const held::Run run : {held::Run::scenario, held::Run::monteCarlo}) {
        SCOPED_TRACE(held::name(run));
        const bool refused = run == held::Run::monteCarlo;
        const std::string value = refused ? "4" : "3";
        const double before = idcegHeadwaterFlow_.GetData(kSite)->getDouble(1);
        ASSERT_NE(before, std::stod(value));
        answers.asked.clear();
        held::hold(run);
        for (int id : {710, 707, 708})
            EXPECT_FALSE(tool->control(id)->isEnabled()) << id;
        for (int id : {609, 603, 604, 605})
            EXPECT_EQ(tool->control(id)->isEnabled(), !refused) << id;
        set("1", "2", value.c_str());
        if (refused) {
            held::expectEditRefusedOnce(answers.asked, "Schedule Tool");
            EXPECT_DOUBLE_EQ(idcegHeadwaterFlow_.GetData(kSite)->getDouble(1), before);
            EXPECT_EQ(tool->valueEdit()->text(), value); // kept for after the run
        } else {
            EXPECT_TRUE(answers.asked.empty());
            EXPECT_DOUBLE_EQ(idcegHeadwaterFlow_.GetData(kSite)->getDouble(1), 3); // still edits the cache
        }
        held::hold(held::Run::none);
        for (int id : {710, 707, 708, 609, 603, 604, 605})
            EXPECT_TRUE(tool->control(id)->isEnabled()) << id;
        if (refused)
            tool->sendCommand(609);
        EXPECT_EQ(answers.asked.size(), refused ? 1u : 0u);
        EXPECT_DOUBLE_EQ(idcegHeadwaterFlow_.GetData(kSite)->getDouble(1), std::stod(value));
    }
}

// The day the rows below read, within the range they type (after the
// fixture's release day, 80).
constexpr int kDay = 165;

// The editable graphs that open a Schedule Tool, each with the day kDay of
// its series as the cache holds it (what the tool sets) and as the run
// holds it (what the graph's OK applies).
struct GraphKind {
    const char *name;
    // Opens the graph; its mediator through m.
    std::function<ZatGraphDialog *(ZatEditGraphMediator *&m)> open;
    std::function<double()> cached, held;
    const char *value, *refused, *said; // a value taken, one refused and its box
    double tolerance = 0; // of held: the run's own value computed from what it keeps
};

// The fish a release puts out on a day of the season (its two half-day steps).
double releasedOn(const release *r, int day)
{
    const int step = 2 * (day - r->start_date);
    return step < 0 ? 0 : double(r->number[step]) + double(r->number[step + 1]);
}
const release *releaseAt(const char *site)
{
    for (const release *r = current->releases; r; r = r->next)
        if (r->site && r->site->name == site)
            return r;
    return nullptr;
}
const release *forkRelease() { return releaseAt("Fork Site"); }

std::vector<GraphKind> graphKinds()
{
    auto site = [](idcEditGraphBase &c, const char *key, std::function<ZatEditGraphDataToken *()> token,
                   const char *name, const char *value, const char *refused, const char *said) {
        return GraphKind{name,
                         [token](ZatEditGraphMediator *&m) {
                             auto b = ZasMediatorBuilder::instance(nullptr);
                             ZatGraphDialog *w = b->makeEditGraphDialog(token(), 0);
                             m = static_cast<ZatEditGraphMediator *>(b->lastMediator());
                             return w;
                         },
                         [&c, key] { return c.GetData(key)->getDouble(kDay); },
                         // The run's own value: every cache read again from it.
                         [&c, key] {
                             GEPurgeAllIDCs_.notify();
                             return c.GetData(key)->getDouble(kDay);
                         },
                         value, refused, said};
    };
    // The outflow is not kept in the run: its OK writes the basin volumes,
    // whose change from the day to the next is the inflow less the outflow.
    // An outflow the basin takes on every day of the range (the rows before
    // leave its volume near 300 there, 200 below its maximum).
    GraphKind outflow = site(idcegEditDamFlow_, "Upper Dam", [] { return new ZasEditDamFlowGDT("Upper Dam"); },
                             "dam outflow", "55", "-1", "-1 is outside the range [0 - 10000].");
    outflow.held = [] {
        const basin *b = FixtureRiver::seg("Upper Dam")->dam->storage_basin.get();
        constexpr double kKaf = 1.98347; // thousand acre-feet per kcfs-day
        return FixtureRiver::seg("Main Headwater")->headw->flow[kDay] -
               (double(b->basin_volume[kDay + 1]) - b->basin_volume[kDay]) / kKaf;
    };
    outflow.tolerance = 1e-3;
    auto releaseTool = [] {
        auto *t = new ZatReleaseTool(nullptr, "Fork Site");
        kitProcessEvents();
        return t;
    };
    return {
        site(idcegHeadwaterFlow_, kSite, [] { return new ZasHeadwaterFlowGDT(kSite); }, "headwater flow", "72", "-1",
             "-1 is outside the range [0 - 10000]."),
        site(idcegHeadwaterTemp_, kSite, [] { return new ZasHeadwaterTempGDT(kSite); }, "headwater temperature",
             "12.5", "51", "51 is outside the range [-5 - 50]."),
        site(idcegFlowLoss_, "Fork Reach", [] { return new ZasFlowLossGDT("Fork Reach"); }, "reach flow loss", "-3",
             "abc", "Value must be a number"),
        site(idcegElevationChange_, "Fork Reach", [] { return new ZasElevationChangeGDT("Fork Reach"); },
             "reach elevation change", "4", "1000.5", "1000.5 is outside the range [-1000 - 1000]."),
        site(idcegBasinVolume_, "Upper Dam", [] { return new ZasBasinVolumeGDT("Upper Dam"); }, "basin volume",
             "300", "x", "Value must be a number"),
        outflow,
        GraphKind{"release schedule",
                  [releaseTool](ZatEditGraphMediator *&m) {
                      ZatReleaseTool *t = releaseTool();
                      m = t->graphMediator();
                      return t->graphWindow();
                  },
                  [] {
                      const release *copy = ZatReleaseTool::instance()->currentRelease();
                      return copy ? releasedOn(copy, kDay) : -1;
                  },
                  [] { return releasedOn(forkRelease(), kDay); }, "5000", "-1", "Value must be non-negative"},
    };
}

// A range typed into the tool and not set with "<<==", then OK, Apply or
// Apply All, the tool's own or its graph's (OK closing the tool with the
// graph): set as "<<==" sets it (Apply and the graph's OK then writing it
// into the run), or refused with its box, the windows staying open with
// what was typed and nothing applied; Cancel, the tool's or the graph's,
// drops it unchecked. Every kind of editable graph, the release schedule's
// too, whose OK is also the Release Tool's: its own OK, closing the graph
// and so the Schedule Tool, takes the range or refuses it the same way,
// and so does the choice of another release in its "Existing releases":
// the range is set on the release it was typed for, or refused with that
// release still shown.
TEST_F(ScheduleToolTest, OkSetsOrRefusesTheRangeTypedAndCancelDropsIt)
{
    delete token; // the graph's mediator owns its own token
    token = nullptr;
    ModalAnswers answers;
    enum Where { Tool, Graph, ReleaseTool };
    // Not a button: the other release chosen in the Release Tool's
    // "Existing releases", then (when that took the range) its OK.
    constexpr int kOtherRelease = -1;
    const std::vector<GraphKind> kinds = graphKinds();
    const GraphKind &flow = kinds[0], &release = kinds.back();
    struct Case {
        const GraphKind *kind;
        Where where; // whose button
        int button;
        const char *start, *stop, *value, *said; // value null: the kind's; said null: taken
        bool closes;
    } cases[] = {
        {&flow, Tool, 710, "160", "170", "71", nullptr, true},
        {&flow, Graph, 710, "160", "170", "72", nullptr, true},
        {&flow, Tool, 710, "160", "170", "-1", "-1 is outside the range [0 - 10000].", false},
        {&flow, Graph, 710, "160", "170", "abc", "Value must be a number", false},
        {&flow, Graph, 710, "170", "160", "73", "Start cannot be after Stop", false},
        {&flow, Tool, 706, "160", "170", "-1", nullptr, true},
        {&flow, Graph, 706, "160", "170", "74", nullptr, true},
        // Typed, then put back as shown: nothing to set.
        {&flow, Tool, 710, "", "", "", nullptr, true},
        {&release, ReleaseTool, 710, "160", "170", "5000", nullptr, true},
        {&release, ReleaseTool, 710, "160", "170", "-1", "Value must be non-negative", false},
        {&release, Graph, 706, "160", "170", "5000", nullptr, true},
        // Apply and Apply All, the tool's and the graph's, take it first too.
        {&flow, Tool, 707, "160", "170", "75", nullptr, false},
        {&flow, Tool, 708, "160", "170", "76", nullptr, false},
        {&flow, Tool, 708, "160", "170", "abc", "Value must be a number", false},
        {&flow, Graph, 707, "160", "170", "77", nullptr, false},
        {&flow, Graph, 708, "160", "170", "78", nullptr, false},
        {&flow, Graph, 707, "170", "160", "79", "Start cannot be after Stop", false},
        {&flow, Graph, 708, "160", "170", "-1", "-1 is outside the range [0 - 10000].", false},
        {&release, Tool, 707, "160", "170", "5000", nullptr, false},
        {&release, Graph, 708, "160", "170", "5000", nullptr, false},
        {&release, Graph, 707, "160", "170", "-1", "Value must be non-negative", false},
        {&release, ReleaseTool, 707, "160", "170", "5000", nullptr, false},
        {&release, ReleaseTool, 708, "160", "170", "abc", "Value must be a number", false},
        {&release, ReleaseTool, kOtherRelease, "160", "170", "5000", nullptr, true},
        {&release, ReleaseTool, kOtherRelease, "160", "170", "-1", "Value must be non-negative", false},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // Every kind of graph: its OK sets a range, and refuses one.
    for (const GraphKind &k : kinds) {
        all.push_back({&k, Graph, 710, "160", "170", k.value, nullptr, true});
        all.push_back({&k, Graph, 710, "160", "170", k.refused, k.said, false});
    }
    for (const Case &c : all) {
        SCOPED_TRACE(std::string(c.kind->name) + (c.where == Tool ? " tool " : c.where == Graph ? " graph " : " Release Tool ") +
                     std::to_string(c.button) + " " + c.start + "-" + c.stop + ": " + c.value);
        const double heldBefore = c.kind->held();
        const double otherBefore = releasedOn(releaseAt("Tributary Site"), kDay);
        ZatEditGraphMediator *m = nullptr;
        ZatGraphDialog *w = c.kind->open(m);
        ASSERT_NE(w, nullptr);
        ASSERT_NE(m, nullptr);
        bool graphGone = false;
        w->evRemove.attach(new utMaplet0([](void *r) { *static_cast<bool *>(r) = true; }, &graphGone));
        static_cast<zButton *>(w->buttonById(714))->click();
        ZatScheduleTool *t = m->scheduleTool();
        ASSERT_NE(t, nullptr);
        const double before = c.kind->cached();
        t->startEdit()->userType("9");
        t->startEdit()->userType(c.start);
        t->stopEdit()->userType(c.stop);
        t->valueEdit()->userType(c.value);
        answers.asked.clear();
        if (c.button == kOtherRelease) {
            zComboBoxBase *existing = ZatReleaseTool::instance()->combo(773);
            ASSERT_EQ(existing->count(), 2);
            existing->userSelect(1 - existing->selection());
            kitProcessEvents();
            const struct release *shown = ZatReleaseTool::instance()->currentRelease();
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(shown->site->name, c.said ? "Fork Site" : "Tributary Site");
            EXPECT_EQ(existing->item(existing->selection()), ZatReleaseTool::instance()->caption());
        }
        zWindow *button = c.where == Graph ? w->buttonById(c.button)
                          : c.where == Tool ? t->control(c.button)
                          : c.button == kOtherRelease && c.said ? nullptr
                                                                : ZatReleaseTool::instance()->control(c.button == kOtherRelease ? 710 : c.button);
        if (button)
            static_cast<zButton *>(button)->click();
        kitProcessEvents();
        if (c.said) {
            EXPECT_EQ(answers.asked.size(), 1u);
            if (!answers.asked.empty()) {
                EXPECT_EQ(answers.asked[0].text, c.said);
                EXPECT_EQ(answers.asked[0].title, "Schedule Tool");
            }
        } else {
            EXPECT_TRUE(answers.asked.empty());
        }
        const bool set = c.button != 706 && !c.said && *c.value;
        if (c.kind != &release || ZatReleaseTool::instance()) {
            EXPECT_DOUBLE_EQ(c.kind->cached(), set ? std::atof(c.value) : before);
        }
        // Apply, Apply All and the graph's OK apply what they set (the
        // Release Tool's OK too); the tool's OK only sets it.
        const bool applied = set && !(c.where == Tool && c.button == 710);
        EXPECT_NEAR(c.kind->held(), applied ? double(float(std::atof(c.value))) : heldBefore, c.kind->tolerance);
        // The release not shown when the range was typed has none of it.
        EXPECT_EQ(releasedOn(releaseAt("Tributary Site"), kDay), otherBefore);
        EXPECT_EQ(graphGone, c.where != Tool && c.closes);
        if (!graphGone) {
            EXPECT_EQ(m->scheduleTool() == nullptr, c.closes);
            if (ZatScheduleTool *still = m->scheduleTool()) {
                EXPECT_EQ(still->valueEdit()->text(), c.value);
                if (c.where == Graph && c.value == std::string("abc") && c.kind == &flow)
                    shoot(still, "schedule_tool_graph_ok_refused_typed_value");
                // Each kind's refusal, the windows left open as the user sees them.
                if (c.said && c.where != Tool && c.value == std::string(c.kind->refused)) {
                    const char *step = c.button == 710   ? "ok"
                                       : c.button == 707 ? "apply"
                                       : c.button == 708 ? "apply_all"
                                                         : "other_release";
                    std::string name = std::string("schedule_tool_") + step + "_refused_" + c.kind->name +
                                       (c.where == ReleaseTool ? " release tool" : " graph");
                    std::replace(name.begin(), name.end(), ' ', '_');
                    shoot(c.where == ReleaseTool ? static_cast<zWindow *>(ZatReleaseTool::instance()) : w,
                          name + "_window");
                    shoot(still, name);
                }
            }
            w->sendCommand(706);
            kitProcessEvents();
        }
        if (ZatReleaseTool *left = ZatReleaseTool::instance()) {
            delete left;
            kitProcessEvents();
        }
    }
}

// A storage basin's volume rises by no more than its inflow fills it in a
// day (60 kcfs here, 119.0082 thousand acre-feet) and stays within its
// limits (100 to 500): a range set higher holds a ramp, or the limit, on
// the days it cannot reach, which the tool says, with where it took the
// value; a range the basin can hold is set as typed without a word.
TEST_F(ScheduleToolTest, AVolumeTheBasinCannotHoldIsSaidAsSet)
{
    delete token;
    token = new ZasBasinVolumeGDT("Upper Dam");
    ModalAnswers answers;
    struct Case {
        const char *start, *stop, *value, *said; // said null: no box
        std::vector<std::pair<int, double>> days;
    } cases[] = {
        {"20", "30", "450", "450 could not be set on days 20-21, which hold 219.0082 to 338.0164; it was set on days 22-30.",
         {{19, 100}, {20, 219.0082}, {21, 338.0164}, {22, 450}, {30, 450}, {31, 100}}},
        {"40", "40", "130", nullptr, {{40, 130}, {41, 100}}},
        {"50", "60", "150", nullptr, {{49, 100}, {50, 150}, {60, 150}, {61, 100}}},
        {"70", "75", "600", "600 could not be set on days 70-75, which hold 219.0082 to 500.",
         {{70, 219.0082}, {72, 457.0246}, {73, 500}, {75, 500}}},
        {"80", "81", "250", "250 could not be set on day 80, which holds 219.0082; it was set on day 81.",
         {{80, 219.0082}, {81, 250}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.start) + "-" + c.stop + ": " + c.value);
        flatten(100);
        open();
        answers.asked.clear();
        tool->startEdit()->userType(c.start);
        tool->stopEdit()->userType(c.stop);
        tool->valueEdit()->userType(c.value);
        tool->sendCommand(609);
        if (c.said) {
            ASSERT_EQ(answers.asked.size(), 1u);
            EXPECT_EQ(answers.asked[0].text, c.said);
            EXPECT_EQ(answers.asked[0].title, "Schedule Tool");
        } else {
            EXPECT_TRUE(answers.asked.empty());
        }
        const datContainer *cached = idcegBasinVolume_.GetData("Upper Dam");
        ASSERT_NE(cached, nullptr);
        for (auto [day, volume] : c.days)
            EXPECT_NEAR(cached->getDouble(day), volume, 1e-4) << day;
        if (&c == &cases[0])
            shoot(tool, "schedule_tool_basin_volume_ramp_said");
        tool->sendCommand(706);
        kitProcessEvents();
    }
}

// An editable graph following the map holds its site while its Schedule
// Tool holds a range typed and not set (the range is the site's: OK then
// sets it there); with nothing typed, or the range set, it follows again.
TEST_F(ScheduleToolTest, AGraphHoldingARangeTypedStaysOnItsSite)
{
    delete token; // the graph's mediator owns its own token
    token = nullptr;
    ModalAnswers answers;
    auto b = ZasMediatorBuilder::instance(nullptr);
    ZatGraphDialog *w = b->makeEditGraphDialog(new ZasHeadwaterFlowGDT(kSite), 0);
    auto *m = static_cast<ZatEditGraphMediator *>(b->lastMediator());
    static_cast<zBitmapToggle *>(w->buttonById(703))->click();
    ASSERT_EQ(w->follow(), 1);
    static_cast<zButton *>(w->buttonById(714))->click();
    ZatScheduleTool *t = m->scheduleTool();
    ASSERT_NE(t, nullptr);
    const double other = idcegHeadwaterFlow_.GetData("Main Headwater")->getDouble(kDay);
    t->startEdit()->userType("160");
    t->stopEdit()->userType("170");
    t->valueEdit()->userType("81");
    utSmartCPtr<ZatGraphUpdateMed> bc = ZatGraphUpdateMed::instance().get();
    bc->updateGraphs("Main Headwater", 100);
    EXPECT_EQ(w->dataToken()->key, kSite);
    EXPECT_EQ(t->valueEdit()->text(), "81");
    // Set, the range leaves the graph free to follow.
    t->sendCommand(609);
    EXPECT_DOUBLE_EQ(idcegHeadwaterFlow_.GetData(kSite)->getDouble(kDay), 81);
    bc->updateGraphs("Main Headwater", 100);
    EXPECT_EQ(w->dataToken()->key, "Main Headwater");
    EXPECT_DOUBLE_EQ(idcegHeadwaterFlow_.GetData("Main Headwater")->getDouble(kDay), other);
    EXPECT_TRUE(answers.asked.empty());
    w->sendCommand(706);
    kitProcessEvents();
}

TEST_F(ScheduleToolTest, OneToolPerEditableGraph)
{
    delete token; // the graph's mediator owns its own token
    token = nullptr;
    auto b = ZasMediatorBuilder::instance(nullptr);
    ZatGraphDialog *w = b->makeEditGraphDialog(new ZasHeadwaterFlowGDT(kSite), 0);
    auto *m = static_cast<ZatEditGraphMediator *>(b->lastMediator());
    static_cast<zButton *>(w->buttonById(714))->click();
    ZatScheduleTool *first = m->scheduleTool();
    ASSERT_NE(first, nullptr);
    static_cast<zButton *>(w->buttonById(714))->click();
    EXPECT_EQ(m->scheduleTool(), first);
    // The tool and the graph edit the same series.
    first->startEdit()->text("0");
    first->stopEdit()->text("365");
    first->valueEdit()->text("9");
    first->sendCommand(609);
    EXPECT_DOUBLE_EQ(w->dataToken()->values[200], 9);
    // Closing the tool lets the graph open a new one; closing the graph closes its tool.
    first->sendCommand(710);
    kitProcessEvents();
    EXPECT_EQ(m->scheduleTool(), nullptr);
    static_cast<zButton *>(w->buttonById(714))->click();
    EXPECT_NE(m->scheduleTool(), nullptr);
    w->sendCommand(706);
    kitProcessEvents();
}

} // namespace
