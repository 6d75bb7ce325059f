// The graph window: rounding of the y limits, the scale commands of the
// toolbar, typed limits, the group y-scale shared by windows of one token
// class, the close announcements, printing to PDF, and a screenshot of a
// flow graph of the sample river.
#include "graphs/graph_dialog.h"

#include "dialogs/message_box_shot.h"

#include "graphs/graph_layers.h"
#include "graphs/schedule_tool.h"

#include "app/ut_utilities.h"
#include "app/window_openers.h"
#include "graphs/graph_mediator.h"
#include "graphs/graph_pane.h"
#include "graphs/graph_windows.h"
#include "graphs/mediator_builder.h"
#include "graphs/graph_test_util.h"
#include "kit/focus_watch.h"
#include "kit/graph_support.h"

#include <QImage>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sys/resource.h>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <tuple>

using namespace graphtest;

namespace {

GraphScaleGroup testGroup;

// A token class with a group y-scale of its own.
class GroupToken : public SeriesToken {
public:
    using SeriesToken::SeriesToken;
    QUELP_GRAPH_SCALE_GROUP(testGroup)
};

class GraphDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        kitInit();
        registerGraphWindows();
    }
    void TearDown() override
    {
        for (ZatGraphDialog *w : windows)
            w->sendCommand(706);
        kitProcessEvents();
        testGroup.groupYMin_ = testGroup.groupYMax_ = 0;
    }
    // A plain graph window of the builder over the token.
    ZatGraphDialog *open(ZatGraphDataToken *t)
    {
        auto b = ZasMediatorBuilder::instance(nullptr);
        b->makeGraphDialog(t);
        auto *w = static_cast<ZatGraphDialog *>(b->lastWindow());
        windows.push_back(w);
        kitProcessEvents();
        return w;
    }
    zBitmapToggle *toggle(ZatGraphDialog *w, int id) { return static_cast<zBitmapToggle *>(w->buttonById(id)); }
    std::vector<ZatGraphDialog *> windows;
};

TEST(GraphRounding, UpDownAndLimitTexts)
{
    struct {
        double x, up, down;
    } cases[] = {{37, 40, 30}, {40, 40, 30}, {20, 20, 10}, {10, 10, 10}, {1.5, 2, 1}, {999, 1000, 900}, {1000, 1000, 1000},
                 {12345, 20000, 10000}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_DOUBLE_EQ(graphRoundUp(c.x), c.up);
        EXPECT_DOUBLE_EQ(graphRoundDown(c.x), c.down);
    }
    struct {
        double v;
        const char *text;
    } texts[] = {{10, "10.00"},       {2e11, "2e+11"},         {1e10, "1e+10"},      {-2.5e12, "-2.5e+12"},
                 {0.125, "0.125"},    {99999.99, "99999.99"},  {250000, "250000"},   {-99999999, "-99999999"},
                 {123456789, "123456789"}, {1e300, "1e+300"}, {-9.99e299, "-9.99e+299"},
                 {1234567.891, "1234567.891"}, {1.0 / 3, "0.3333333333333333"}, {-1.5e-7, "-1.5e-07"}};
    for (auto &t : texts) {
        SCOPED_TRACE(t.text);
        EXPECT_EQ(graphLimitText(t.v), t.text);
        EXPECT_EQ(std::strtod(graphLimitText(t.v).c_str(), nullptr), t.v); // reads back as the limit
    }
}

TEST_F(GraphDialogTest, ScaleCommandsAndRounding)
{
    struct Case {
        const char *what;
        std::vector<double> values;
        int mode;
        std::vector<int> clicks; // toolbar ids clicked in order
        const char *ymax, *ymin;
        bool fixed; // toggle 111 pressed
    } cases[] = {
        {"double", {0, 10}, 0, {112}, "20.00", "0.00", true},
        {"halve", {0, 10}, 0, {113}, "5.00", "0.00", true},
        {"double then automatic again", {0, 10}, 0, {112, 111}, "10.00", "0.00", false},
        {"rounding 37 up", {0, 37}, 0, {114}, "40.00", "0.00", false},
        {"rounding keeps 0.5", {0, 0.5}, 0, {114}, "0.50", "0.00", false},
        {"rounding a signed -37", {-37, 20}, 2, {114}, "40.00", "-40.00", false},
        {"rounding off restores", {0, 37}, 0, {114, 114}, "37.00", "0.00", false},
        {"large maximum", {0, 2e11}, 0, {}, "2e+11", "0.00", false},
        {"non-finite values ignored", {0, 5, std::nan(""), 1.0 / 0.0}, 0, {}, "5.00", "0.00", false},
        // A series drawn from 0 up with values below 0 starts below them.
        {"below 0 starts below the least", {-5, -1, 20}, 0, {}, "20.00", "-6.00", false},
        {"all below 0 ends at 0", {-5, -1}, 0, {}, "0.00", "-6.00", false},
        {"below 0 rounded", {-37, 20}, 0, {114}, "20.00", "-40.00", false},
        {"below 0 doubled", {-5, 20}, 0, {112}, "40.00", "-12.00", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ZatGraphDialog *w = open(new SeriesToken(1, c.values, c.mode));
        for (int id : c.clicks) {
            if (zBitmapToggle *t = dynamic_cast<zBitmapToggle *>(w->buttonById(id)))
                t->click();
            else
                w->sendCommand(id);
        }
        EXPECT_EQ(w->yMaxEdit()->text(), c.ymax);
        EXPECT_EQ(w->yMinEdit()->text(), c.ymin);
        EXPECT_EQ(w->togglePressed(111), c.fixed);
    }
}

TEST_F(GraphDialogTest, MinimumOfFortyRoundsDownToThirty)
{
    ZatGraphDialog *w = open(new SeriesToken(1, {50, 100}));
    w->dataToken()->autoScale = 0;
    w->dataToken()->yMin = 40;
    toggle(w, 114)->click();
    EXPECT_EQ(w->yMinEdit()->text(), "30.00");
    EXPECT_EQ(w->yMaxEdit()->text(), "100.00");
}

// Typed limits the graph takes are kept as typed: the edit lines then read
// back as the same limits when the other one is typed. Limits it does not
// take are refused with a box saying why, those in force kept and shown.
TEST_F(GraphDialogTest, TypedLimits)
{
    struct Step {
        const char *ymax, *ymin; // typed, then Return (null: left as shown)
    };
    const struct Case {
        const char *what;
        std::vector<Step> steps;
        double yMax, yMin;
        const char *said; // of the last step, null when taken
    } cases[] = {
        {"taken", {{"15", "5"}}, 15, 5, nullptr},
        {"exponent and blanks", {{" 2.5e3 ", "-1e-3"}}, 2500, -0.001, nullptr},
        {"Ymax read back whole", {{"123456789", nullptr}, {nullptr, "1"}}, 123456789, 1, nullptr},
        {"Ymax read back to its last digit", {{"0.125", nullptr}, {nullptr, "0.1"}}, 0.125, 0.1, nullptr},
        {"Ymin read back whole", {{nullptr, "-1234567.891"}, {"7", nullptr}}, 7, -1234567.891, nullptr},
        {"not above", {{"3", "5"}}, 10, 0, "Ymax 3.00 is not above Ymin 5.00."},
        {"equal", {{"5", "5"}}, 10, 0, "Ymax 5.00 is not above Ymin 5.00."},
        {"far below", {{"-1e300", "1"}}, 10, 0, "Ymax -1e+300 is not above Ymin 1.00."},
        {"Ymin at the bound", {{nullptr, "1e300"}}, 10, 0, "Ymax 10.00 is not above Ymin 1e+300."},
        {"no number", {{"lots", "1"}}, 10, 0, "Ymax \"lots\" is not a number."},
        {"a number and more", {{"12abc", nullptr}}, 10, 0, "Ymax \"12abc\" is not a number."},
        {"Ymin empty", {{nullptr, ""}}, 10, 0, "Ymin \"\" is not a number."},
        // nan and the infinities in one wording.
        {"Ymax nan", {{"nan", nullptr}}, 10, 0, "Ymax nan is not a finite number."},
        {"Ymin nan", {{nullptr, "-nan"}}, 10, 0, "Ymin nan is not a finite number."},
        {"Ymax inf", {{"inf", nullptr}}, 10, 0, "Ymax inf is not a finite number."},
        {"Ymin -inf", {{nullptr, "-1e999"}}, 10, 0, "Ymin -inf is not a finite number."},
        // Wider than its field: read from its first digit.
        {"Ymax small", {{"1.23456789e-5", "0"}}, 1.23456789e-5, 0, nullptr},
    };
    ModalAnswers answers;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ZatGraphDialog *w = open(new SeriesToken(1, {0, 10}));
        for (const Step &s : c.steps) {
            answers.asked.clear();
            if (s.ymax)
                w->yMaxEdit()->userType(s.ymax);
            if (s.ymin)
                w->yMinEdit()->userType(s.ymin);
            (s.ymin ? w->yMinEdit() : w->yMaxEdit())->userReturn();
        }
        EXPECT_EQ(w->dataToken()->yMax, c.yMax);
        EXPECT_EQ(w->dataToken()->yMin, c.yMin);
        EXPECT_EQ(std::strtod(w->yMaxEdit()->text().c_str(), nullptr), c.yMax) << w->yMaxEdit()->text();
        EXPECT_EQ(std::strtod(w->yMinEdit()->text().c_str(), nullptr), c.yMin) << w->yMinEdit()->text();
        // Each field shows its number from the first character.
        for (zEditLine *e : {w->yMaxEdit(), w->yMinEdit()}) {
            const std::string shown = e->shownText();
            EXPECT_FALSE(shown.empty());
            EXPECT_EQ(e->text().rfind(shown, 0), 0u) << "shows \"" << shown << "\" of " << e->text();
        }
        if (c.said) {
            EXPECT_EQ(answers.asked.size(), 1u);
            for (const kitModalRequest &r : answers.asked) {
                EXPECT_EQ(r.text, std::string(c.said) + " The limits in force stay.");
                EXPECT_EQ(r.title, w->caption());
            }
        } else {
            EXPECT_TRUE(answers.asked.empty()) << answers.asked[0].text;
            EXPECT_TRUE(w->togglePressed(111));
            EXPECT_EQ(w->dataToken()->autoScale, 0);
        }
    }
    // A large Ymax as the user sees it, then the refusal.
    ZatGraphDialog *w = open(new SeriesToken(1, {0, 10}));
    w->yMaxEdit()->userType("123456789");
    w->yMaxEdit()->userReturn();
    EXPECT_EQ(w->yMaxEdit()->text(), "123456789");
    shoot(w, "graph_ymax_typed_whole");
    w = open(new SeriesToken(1, {0, 10}));
    kitSetModalHook(nullptr);
    auto box = shootNextMessageBox("graph_limits_not_above");
    w->yMaxEdit()->userType("3");
    w->yMinEdit()->userType("5");
    w->yMinEdit()->userReturn();
    EXPECT_TRUE(box->taken);
    EXPECT_EQ(box->text, "Ymax 3.00 is not above Ymin 5.00. The limits in force stay.");
    EXPECT_EQ(w->dataToken()->yMax, 10);
}

// Ymax typed large, then doubled: the range stays finite. A limit past
// 1e300 (typed, or the double of one) is refused with a box saying so, the
// limits in force kept and shown; halving still works. Each y label keeps
// its leading digits (it reads back as its tick's value) and fits in the
// margin left of the axis.
TEST_F(GraphDialogTest, ScaleStaysFiniteAndItsLabelsWhole)
{
    const std::string range = " is outside the range [-1e+300 - 1e+300].";
    const std::string outside2e300 = "Ymax 2e+300" + range;
    struct Case {
        const char *typed, *typedMin; // Ymax, Ymin (null: left as shown)
        std::string typedSaid;        // empty: taken
        double afterTyped;
        std::string doubledSaid;
        double afterDoubled, afterHalved;
    } cases[] = {
        {"1e11", nullptr, "", 1e11, "", 2e11, 1e11},
        {"1e300", nullptr, "", 1e300, outside2e300, 1e300, 5e299},
        {"1e308", nullptr, "Ymax 1e+308" + range, 10, "", 20, 10},
        {"inf", nullptr, "Ymax inf is not a finite number.", 10, "", 20, 10},
        {"-1e301", nullptr, "Ymax -1e+301" + range, 10, "", 20, 10},
        // Labels below 0 too.
        {"9e8", "-9.9e7", "", 9e8, "", 1.8e9, 9e8},
        {"1e300", "-9.9e299", "", 1e300, outside2e300, 1e300, 5e299},
        {"10", "-1e999", "Ymin -inf is not a finite number.", 10, "", 20, 10},
        // Labels that tell their ticks apart.
        {"1.2e-5", "0", "", 1.2e-5, "", 2.4e-5, 1.2e-5},
        {"1000.002", "1000.001", "", 1000.002, "", 2000.004, 1000.002},
    };
    ModalAnswers answers;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " " + (c.typedMin ? c.typedMin : ""));
        ZatGraphDialog *w = open(new SeriesToken(1, {0, 10}));
        ZatGraphDataToken *t = w->dataToken();
        auto expectSaid = [&](const std::string &said, const char *kept) {
            if (!said.empty()) {
                ASSERT_EQ(answers.asked.size(), 1u);
                EXPECT_EQ(answers.asked[0].text, said + " " + kept);
                EXPECT_EQ(answers.asked[0].title, w->caption());
            } else {
                EXPECT_TRUE(answers.asked.empty());
            }
            answers.asked.clear();
        };
        // The labels of the axis as drawn: each reads back as the value of
        // its row and lies right of the pane's left edge.
        auto expectLabelsWhole = [&](const char *when) {
            SCOPED_TRACE(when);
            w->pane()->invalidate();
            w->pane()->kitRender();
            zDisplay *d = w->pane()->canvas();
            d->lock();
            zFont old = d->font(zFont("Arial", 9));
            const zDimension x = d->getTextDim("X");
            const zRect r = w->pane()->getGraphRegion(x.width, x.height);
            const std::vector<GraphTick> ticks = graphYTicks(*t, r, x.height);
            ASSERT_GE(ticks.size(), 2u);
            const double perRow = (t->yMax - t->yMin) / (r.bottom - r.top);
            for (size_t i = 0; i < ticks.size(); ++i) {
                SCOPED_TRACE(ticks[i].label);
                // The value of the row it names, within the row and three digits.
                const double v = t->yMin + (r.bottom - ticks[i].pos) * perRow;
                EXPECT_NEAR(std::stod(ticks[i].label), v, perRow + std::fabs(v) * 5e-3);
                const zDimension dim = d->getTextDim(ticks[i].label.c_str());
                EXPECT_GE(r.left - x.width / 2 - dim.width - dim.height / 3, 0); // as the axis layer places it
                // Neighbours read apart.
                if (i > 0) {
                    EXPECT_NE(ticks[i].label, ticks[i - 1].label);
                }
            }
            d->font(old);
            d->unlock();
        };
        answers.asked.clear();
        w->yMaxEdit()->userType(c.typed);
        if (c.typedMin)
            w->yMinEdit()->userType(c.typedMin);
        w->yMaxEdit()->userReturn();
        expectSaid(c.typedSaid, "The limits in force stay.");
        EXPECT_EQ(t->yMax, c.afterTyped);
        EXPECT_EQ(w->yMaxEdit()->text(), graphLimitText(c.afterTyped));
        expectLabelsWhole("typed");
        w->sendCommand(112); // double
        expectSaid(c.doubledSaid, "The scale stays as it is.");
        EXPECT_EQ(t->yMax, c.afterDoubled);
        EXPECT_TRUE(std::isfinite(t->yMax));
        expectLabelsWhole("doubled");
        if (!c.doubledSaid.empty() && !c.typedMin)
            shoot(w, "graph_scale_not_doubled_past_1e300");
        w->sendCommand(113); // halve
        expectSaid("", "");
        EXPECT_EQ(t->yMax, c.afterHalved);
        expectLabelsWhole("halved");
    }
    // Labels of a small range as the user sees them.
    {
        ZatGraphDialog *w = open(new SeriesToken(1, {0, 10}));
        w->yMaxEdit()->userType("1.2e-5");
        w->yMinEdit()->userType("0");
        w->yMaxEdit()->userReturn();
        shoot(w, "graph_small_range_labels");
    }
    // The box as the user sees it.
    ZatGraphDialog *w = open(new SeriesToken(1, {0, 10}));
    w->yMaxEdit()->userType("1e300");
    w->yMaxEdit()->userReturn();
    kitSetModalHook(nullptr);
    auto box = shootNextMessageBox("graph_scale_not_doubled_past_1e300_box");
    w->sendCommand(112);
    EXPECT_TRUE(box->taken);
    EXPECT_EQ(box->text, "Ymax 2e+300" + range + " The scale stays as it is.");
    EXPECT_EQ(w->dataToken()->yMax, 1e300);
}

TEST_F(GraphDialogTest, GroupScaleIsSharedByTheWindowsOfOneClass)
{
    ZatGraphDialog *a = open(new GroupToken(1, {0, 10}));
    ZatGraphDialog *b = open(new GroupToken(1, {0, 50}));
    ZatGraphDialog *other = open(new SeriesToken(1, {0, 7}));
    toggle(a, 119)->click(); // the group takes a's range
    EXPECT_EQ(testGroup.groupYMax_, 10);
    toggle(b, 119)->click(); // b adopts the group's range
    EXPECT_EQ(b->yMaxEdit()->text(), "10.00");
    a->sendCommand(112);     // a doubles: b follows
    EXPECT_EQ(a->yMaxEdit()->text(), "20.00");
    EXPECT_EQ(b->yMaxEdit()->text(), "20.00");
    EXPECT_EQ(b->dataToken()->yMax, 20);
    EXPECT_EQ(other->yMaxEdit()->text(), "7.00");
    toggle(b, 119)->click(); // b leaves the group: its own automatic range
    EXPECT_EQ(b->yMaxEdit()->text(), "50.00");
    a->sendCommand(113);
    EXPECT_EQ(b->yMaxEdit()->text(), "50.00");
    // A class without a group scale releases the toggle again.
    toggle(other, 119)->click();
    EXPECT_FALSE(other->togglePressed(119));
    EXPECT_EQ(other->groupScale(), 0);
}

// A group scale taken from a window whose values go below 0 starts below
// them, and every window of the group shows that range.
TEST_F(GraphDialogTest, GroupScaleOfValuesBelowZeroStartsBelowThem)
{
    ZatGraphDialog *a = open(new GroupToken(1, {-5, -1, 20}));
    ZatGraphDialog *b = open(new GroupToken(1, {0, 10}));
    EXPECT_EQ(b->yMinEdit()->text(), "0.00");
    toggle(a, 119)->click();
    EXPECT_EQ(testGroup.groupYMin_, -6);
    EXPECT_EQ(testGroup.groupYMax_, 20);
    toggle(b, 119)->click();
    EXPECT_EQ(b->yMinEdit()->text(), "-6.00");
    EXPECT_EQ(b->dataToken()->yMin, -6);
    // A refill of a's values rescales the group from them.
    a->dataToken()->values = {-37, 0, 20};
    a->dataToken()->setYBounds(1);
    a->scaleUpdated();
    EXPECT_EQ(b->yMinEdit()->text(), "-40.00");
}

struct Announcements {
    int cancel = 0, remove = 0, ok = 0;
    static void _c(void *r) { ++static_cast<Announcements *>(r)->cancel; }
    static void _r(void *r) { ++static_cast<Announcements *>(r)->remove; }
    static void _o(void *r) { ++static_cast<Announcements *>(r)->ok; }
    void watch(ZatGraphDialog *w)
    {
        w->evCancel.attach(new utMaplet0(&_c, this));
        w->evRemove.attach(new utMaplet0(&_r, this));
        w->evOK.attach(new utMaplet0(&_o, this));
    }
};

TEST_F(GraphDialogTest, ClosingAnnouncesOnce)
{
    // Done, then a close from the window manager: one Cancel, one Remove.
    auto *w = new ZatGraphDialog(nullptr, GRAPH_DATE_TEXT, new zFrameSizer(0, 0, 600, 440), 0, "t");
    auto *token = new SeriesToken(1, {1, 2});
    w->setDataToken(token);
    Announcements a;
    a.watch(w);
    w->sendCommand(706);
    w->kill();
    EXPECT_EQ(a.cancel, 1);
    EXPECT_EQ(a.remove, 1);
    kitProcessEvents();
    delete token;
    // A window destroyed without a close announces Cancel and Remove first.
    auto *w2 = new ZatGraphDialog(nullptr, GRAPH_EDITABLE | GRAPH_EDIT_BUTTONS, new zFrameSizer(0, 0, 600, 440), 0, "t");
    Announcements b;
    b.watch(w2);
    delete w2;
    EXPECT_EQ(b.cancel, 1);
    EXPECT_EQ(b.remove, 1);
}

// A window taken down with the focus in its Ymax box (a Cancel of the
// Release Tool takes its schedule graph down so): the box's loss of focus,
// which comes as the window's widgets go, reaches no handler of the window
// being destroyed (the sanitizer build caught one running on it) and
// applies nothing typed there.
TEST_F(GraphDialogTest, DestroyedWhileItsYmaxBoxHoldsTheFocus)
{
    auto *token = new SeriesToken(1, {0, 10});
    auto *w = new ZatGraphDialog(nullptr, GRAPH_EDITABLE | GRAPH_EDIT_BUTTONS, new zFrameSizer(0, 0, 600, 440), 0, "t");
    w->setDataToken(token);
    w->show();
    kitProcessEvents();
    bool focused = false;
    kitOnFocusIn(w->yMaxEdit(), [&focused]() { focused = true; });
    w->yMaxEdit()->setFocus();
    kitProcessEvents();
    ASSERT_TRUE(focused);
    w->yMaxEdit()->userType("25");
    const double yMax = token->yMax;
    delete w;
    kitProcessEvents();
    EXPECT_EQ(token->yMax, yMax);
    delete token;
}

TEST_F(GraphDialogTest, ButtonsFollowTheRunState)
{
    auto *plain = new ZatGraphDialog(nullptr, GRAPH_DATE_TEXT, new zFrameSizer(0, 0, 600, 440), 0, "p");
    auto *edit = new ZatGraphDialog(nullptr, GRAPH_EDITABLE | GRAPH_EDIT_BUTTONS | GRAPH_DATE_TEXT,
                                    new zFrameSizer(0, 0, 600, 440), 0, "e");
    EXPECT_EQ(plain->buttonById(710), nullptr);
    EXPECT_NE(plain->buttonById(706), nullptr); // Done
    EXPECT_EQ(edit->buttonById(706) != nullptr, true); // Cancel of the button row
    run_mode.running = 1;
    GERunStatusChanged_.notify();
    EXPECT_FALSE(edit->buttonById(710)->isEnabled());
    EXPECT_FALSE(edit->buttonById(707)->isEnabled());
    EXPECT_FALSE(edit->buttonById(708)->isEnabled());
    EXPECT_TRUE(edit->buttonById(712)->isEnabled());
    run_mode.running = 0;
    GERunStatusChanged_.notify();
    EXPECT_TRUE(edit->buttonById(710)->isEnabled());
    delete plain;
    delete edit;
}

// Pages of a PDF file: its page objects.
int pdfPages(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string s = ss.str();
    int n = 0;
    for (size_t p = s.find("/Type /Page"); p != std::string::npos; p = s.find("/Type /Page", p + 1))
        if (s.compare(p, 12, "/Type /Pages") != 0)
            ++n;
    return n;
}

TEST_F(GraphDialogTest, PrintsOnePageWithTitleAndLegend)
{
    std::vector<double> v;
    for (int i = 0; i < 2 * 366; ++i)
        v.push_back(50 + 40 * std::sin(i / 30.0));
    ZatGraphDialog *w = open(new SeriesToken(2, v));
    ModalAnswers answers;
    char path[] = "/tmp/quelp_graph_printXXXXXX.pdf";
    int fd = mkstemps(path, 4);
    ASSERT_GE(fd, 0);
    close(fd);
    answers.fileName = path;
    EXPECT_EQ(w->printMe(), 1);
    EXPECT_EQ(pdfPages(path), 1);
    EXPECT_EQ(w->pane()->isPrinting(), 0);
    std::remove(path);
    // A refused printer setup prints nothing.
    answers.results = {IDCANCEL};
    EXPECT_EQ(w->printMe(), 0);
}

std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A print that cannot be written says so with the reason, and the file
// chosen keeps what it held: the pages go to a temporary file beside it,
// renamed over it only when the document is whole. (Tests run as root, so
// folders without a path to them stand in for read-only ones.)
TEST_F(GraphDialogTest, PrintThatCannotBeWrittenSaysWhyAndKeepsTheEarlierFile)
{
    std::vector<double> v;
    for (int i = 0; i < 2 * 366; ++i)
        v.push_back(50 + 40 * std::sin(i / 30.0));
    ZatGraphDialog *w = open(new SeriesToken(2, v));
    char dir[] = "/tmp/quelp graph print XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string folder = dir, plain = folder + "/plain file", earlier = folder + "/earlier.pdf";
    { std::ofstream(plain) << "not a folder"; }
    { std::ofstream(earlier) << "the earlier print"; }
    struct Case {
        std::string file, said;
        rlim_t sizeLimit; // the largest file the program may write (0: no limit)
    } cases[] = {
        {"/nonexistent-quelp1-folder/graph.pdf",
         "Unable to print to file /nonexistent-quelp1-folder/graph.pdf: No such file or directory.", 0},
        {plain + "/graph.pdf", "Unable to print to file " + plain + "/graph.pdf: Not a directory.", 0},
        {"/proc/quelp1-graph.pdf", "Unable to print to file /proc/quelp1-graph.pdf: ", 0},
        // The file-size limit reached under the document: the system's reason.
        {earlier, "Unable to print to file " + earlier + ": File too large.", 4096},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        ModalAnswers answers;
        answers.fileName = c.file;
        rlimit before{};
        getrlimit(RLIMIT_FSIZE, &before);
        void (*oldHandler)(int) = SIG_DFL;
        if (c.sizeLimit) {
            oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit low = before;
            low.rlim_cur = c.sizeLimit;
            setrlimit(RLIMIT_FSIZE, &low);
        }
        // A file already there is confirmed before it is written.
        const size_t questions = std::filesystem::exists(c.file) ? 1 : 0;
        const int pages = w->printMe();
        if (c.sizeLimit) {
            setrlimit(RLIMIT_FSIZE, &before);
            std::signal(SIGXFSZ, oldHandler);
        }
        EXPECT_EQ(pages, 0);
        ASSERT_EQ(answers.asked.size(), 2u + questions);
        EXPECT_EQ(answers.asked.back().kind, kitModalRequest::MessageBox);
        EXPECT_EQ(answers.asked.back().title, "Print Error");
        EXPECT_EQ(answers.asked.back().text.substr(0, c.said.size()), c.said);
        EXPECT_EQ(answers.asked.back().text.back(), '.');
        EXPECT_EQ(w->pane()->isPrinting(), 0);
    }
    EXPECT_EQ(readAll(earlier), "the earlier print");
    // Printing again with room replaces it whole and leaves nothing else.
    {
        ModalAnswers answers;
        answers.fileName = earlier;
        EXPECT_EQ(w->printMe(), 1);
        ASSERT_EQ(answers.asked.size(), 2u);
        EXPECT_EQ(answers.asked[1].text, "File already exists, overwrite it?");
    }
    EXPECT_EQ(pdfPages(earlier), 1);
    int entries = 0;
    for (const auto &e : std::filesystem::directory_iterator(folder)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 2) << "a temporary file was left behind";
    std::filesystem::remove_all(folder);
}

TEST_F(GraphDialogTest, SaveButtonWritesTheGraphDataFile)
{
    ZatGraphDialog *w = open(new SeriesToken(1, {1.5, 2.25}));
    ModalAnswers answers;
    char path[] = "/tmp/quelp_graph_saveXXXXXX.txt";
    int fd = mkstemps(path, 4);
    ASSERT_GE(fd, 0);
    close(fd);
    std::remove(path);
    answers.fileName = path;
    w->sendCommand(411);
    ASSERT_EQ(answers.asked.size(), 1u); // no overwrite question for a new file
    EXPECT_EQ(answers.asked[0].kind, kitModalRequest::FileSave);
    EXPECT_EQ(answers.asked[0].title, "Save data as..");
    const std::string want = "Test series for Site\n\nX-axis    series 0\n"
                             "     0             1.50   \n     1             2.25   \n";
    EXPECT_EQ(readAll(path), want);
    // An existing file: Cancel in the question keeps it as it was.
    { std::ofstream(path) << "keep"; }
    answers.asked.clear();
    answers.results = {IDOK, IDCANCEL};
    w->sendCommand(411);
    ASSERT_EQ(answers.asked.size(), 2u);
    EXPECT_EQ(answers.asked[1].text, "File already exists, overwrite it?");
    EXPECT_EQ(readAll(path), "keep");
    // OK replaces it.
    answers.asked.clear();
    w->sendCommand(411);
    EXPECT_EQ(readAll(path), want);
    std::remove(path);
    // A file that cannot be made: the error box gives the reason.
    struct Case {
        std::string name, said;
    } failures[] = {
        {"/nonexistent-dir/graph.txt", "Unable to write file /nonexistent-dir/graph.txt: No such file or directory."},
        {std::string(path) + "/graph.txt", "Unable to write file " + std::string(path) + "/graph.txt: Not a directory."},
    };
    { std::ofstream(path) << "a file, not a folder"; }
    for (const Case &c : failures) {
        SCOPED_TRACE(c.name);
        answers.asked.clear();
        answers.fileName = c.name;
        w->sendCommand(411);
        EXPECT_EQ(answers.count(c.said), 1);
    }
    std::remove(path);
}

// A pressed toggle (fixed scale, rounding, drawing method, group scale,
// follow) must be told from a released one at a glance: pressing two
// toggles changes most pixels of their faces, not a line or two.
TEST_F(GraphDialogTest, PressedTogglesLookPressed)
{
    ZatGraphDialog *w = open(new SeriesToken(1, {0, 10, 5}));
    const std::string before = QUELP_BINARY_DIR "/screenshots/graph_toggles_released.png",
                      after = QUELP_BINARY_DIR "/screenshots/graph_toggles_pressed.png";
    shoot(w, "graph_toggles_released");
    toggle(w, 114)->click();
    toggle(w, 116)->click();
    EXPECT_TRUE(w->togglePressed(114));
    EXPECT_TRUE(w->togglePressed(116));
    shoot(w, "graph_toggles_pressed");
    QImage a(QString::fromStdString(before)), b(QString::fromStdString(after));
    ASSERT_EQ(a.size(), b.size());
    // The second toolbar: 27 pixels below the first.
    int changed = 0;
    for (int y = 27; y < 54 && y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            changed += a.pixel(x, y) != b.pixel(x, y);
    EXPECT_GT(changed, 500) << "two pressed toggles look like released ones";
}

TEST_F(GraphDialogTest, FlowGraphOfTheSampleRiver)
{
    loadSampleRiver();
    zWindow *w = windowOpeners().siteGraph(SiteGraph::DamFlow, "Cinder Falls Dam");
    ASSERT_NE(w, nullptr);
    auto *g = static_cast<ZatGraphDialog *>(w);
    windows.push_back(g);
    EXPECT_EQ(g->caption(), "Flow for Cinder Falls Dam");
    EXPECT_EQ(g->title(), "Flow for Cinder Falls Dam");
    EXPECT_GT(g->dataToken()->yMax, 0);
    shoot(g, "graph_flow_cinder_falls");
    // Methods 2 to 4 of the toolbar on a reach flow.
    zWindow *r = windowOpeners().siteGraph(SiteGraph::ReachFlow, "Marrow Bend");
    auto *rg = static_cast<ZatGraphDialog *>(r);
    windows.push_back(rg);
    toggle(rg, 118)->click();
    EXPECT_EQ(rg->pane()->drawMethod(-1), 4);
    EXPECT_TRUE(rg->togglePressed(118));
    shoot(rg, "graph_flow_marrow_bend_bars");
    for (ZatGraphDialog *x : windows)
        x->sendCommand(706);
    windows.clear();
    kitProcessEvents();
    unloadRiver();
}

// Thistle Dam's outflow opens with the largest outflow as its Ymax, no
// round number: its field shows it from the first digit, the number the
// top label shows to two decimals, never a tail of its digits. A number
// typed and left the same.
TEST_F(GraphDialogTest, ALimitWiderThanItsFieldReadsFromItsFirstDigit)
{
    loadSampleRiver();
    auto *g = static_cast<ZatGraphDialog *>(windowOpeners().siteGraph(SiteGraph::EditDamFlow, "Thistle Dam"));
    ASSERT_NE(g, nullptr);
    windows.push_back(g);
    kitProcessEvents();
    ZatGraphDataToken *t = g->dataToken();
    zEditLine *ymax = g->yMaxEdit();
    std::string text = ymax->text(), shown = ymax->shownText();
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), t->yMax);
    EXPECT_LT(shown.size(), text.size()) << text; // wider than its field
    EXPECT_EQ(text.rfind(shown, 0), 0u) << "shows \"" << shown << "\" of " << text;
    g->pane()->invalidate();
    g->pane()->kitRender();
    zDisplay *d = g->pane()->canvas();
    d->lock();
    zFont old = d->font(zFont("Arial", 9));
    const zDimension x = d->getTextDim("X");
    d->font(old);
    d->unlock();
    const std::vector<GraphTick> ticks = graphYTicks(*t, g->pane()->getGraphRegion(x.width, x.height), x.height);
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks.back().label, kitFormat("%.2f", t->yMax));
    EXPECT_NEAR(std::strtod(shown.c_str(), nullptr), t->yMax, 0.01) << shown << " beside " << ticks.back().label;
    shoot(g, "graph_thistle_dam_outflow");
    // Typed into the field, then left for Ymin.
    g->yMinEdit()->userType("0");
    g->widget()->activateWindow();
    ymax->widget()->setFocus(Qt::MouseFocusReason);
    kitProcessEvents();
    ymax->userType("1.23456789e-5");
    g->yMinEdit()->widget()->setFocus(Qt::TabFocusReason);
    kitProcessEvents();
    EXPECT_EQ(t->yMax, 1.23456789e-5);
    text = ymax->text();
    shown = ymax->shownText();
    EXPECT_LT(shown.size(), text.size()) << text;
    EXPECT_EQ(text.rfind(shown, 0), 0u) << "shows \"" << shown << "\" of " << text;
    shoot(g, "graph_thistle_dam_outflow_small_ymax");
    for (ZatGraphDialog *w : windows)
        w->sendCommand(706);
    windows.clear();
    kitProcessEvents();
    unloadRiver();
}

// A headwater temperature of -5 (days 0-6) and -1 (days 7-13), taken in
// the Schedule Tool and applied: the graph starts below -5 and draws those
// days below its 0 line, which is labelled.
TEST_F(GraphDialogTest, HeadwaterTemperatureBelowZeroIsDrawnBelowItsZeroLine)
{
    loadSampleRiver();
    const char *site = "Tarn River Headwater";
    auto *g = static_cast<ZatGraphDialog *>(windowOpeners().siteGraph(SiteGraph::HeadwaterTemp, site));
    ASSERT_NE(g, nullptr);
    windows.push_back(g);
    auto *m = static_cast<ZatEditGraphMediator *>(ZasMediatorBuilder::instance(nullptr)->lastMediator());
    static_cast<zButton *>(g->buttonById(714))->click();
    ZatScheduleTool *tool = m->scheduleTool();
    ASSERT_NE(tool, nullptr);
    ModalAnswers answers;
    for (auto [start, stop, value] : {std::tuple{"0", "6", "-5"}, std::tuple{"7", "13", "-1"}}) {
        tool->startEdit()->text(start);
        tool->stopEdit()->text(stop);
        tool->valueEdit()->text(value);
        tool->sendCommand(609);
    }
    tool->sendCommand(707); // Apply
    tool->sendCommand(710);
    kitProcessEvents();
    EXPECT_TRUE(answers.asked.empty());
    const river_segment *hw = getRiverSegmentHandle(site, HEADWATER_SEG);
    ASSERT_NE(hw, nullptr);
    EXPECT_EQ(hw->headw->water_temp[2 * 3], -5.0f);
    EXPECT_EQ(hw->headw->water_temp[2 * 10], -1.0f);

    ZatGraphDataToken *t = g->dataToken();
    EXPECT_EQ(g->yMinEdit()->text(), "-6.00");
    EXPECT_EQ(t->yMin, -6);
    EXPECT_GT(t->yMax, 0);
    g->pane()->invalidate();
    g->pane()->kitRender();
    const zRect r = g->pane()->getGraphRegion(-1, -1);
    zDisplay *d = g->pane()->canvas();
    const int zero = graphZeroRow(*t, r);
    ASSERT_GT(zero, r.top);
    ASSERT_LT(zero, r.bottom);
    auto xOf = [&](int day) { return r.left + int(day * double(r.right - r.left) / 365); };
    auto yOf = [&](double v) { return int(r.bottom - (v - t->yMin) * (r.bottom - r.top) / (t->yMax - t->yMin)); };
    const zColor red(255, 0, 0);
    // Inside the plot, under the 0 line, at their own heights.
    EXPECT_GT(yOf(-5), zero);
    EXPECT_LT(yOf(-5), r.bottom);
    EXPECT_EQ(d->getPixel(xOf(3), yOf(-5)), red);
    EXPECT_GT(yOf(-1), zero);
    EXPECT_EQ(d->getPixel(xOf(10), yOf(-1)), red);
    EXPECT_NE(d->getPixel(xOf(3), zero), red) << "drawn on the 0 line";
    EXPECT_EQ(d->getPixel((r.left + r.right) / 2, zero), zColor(0, 0, 0)) << "the 0 line";
    // The y axis names the bottom and the 0 line.
    d->lock();
    zFont old = d->font(zFont("Arial", 9));
    const int ch = d->getTextDim("X").height;
    d->font(old);
    d->unlock();
    std::vector<std::string> labels;
    for (const GraphTick &k : graphYTicks(*t, r, ch))
        labels.push_back(k.label);
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.front(), "-6.00");
    EXPECT_EQ(std::count(labels.begin(), labels.end(), "0.00"), 1) << ::testing::PrintToString(labels);
    shoot(g, "temperature_graph_below_zero");
    for (ZatGraphDialog *x : windows)
        x->sendCommand(706);
    windows.clear();
    kitProcessEvents();
    unloadRiver();
}

} // namespace
