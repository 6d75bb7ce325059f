// Mouse layers of graph panes, driven by simulated presses, moves and
// releases through the window system: editing daily inputs with drags and
// two clicks (the edited days reach the data control and, after Apply, the
// model; storage-basin edits keep the water balance; none during a Monte
// Carlo run), the pointer grab, the pointer position texts and the
// right-button zoom.
#include "graphs/graph_mouse.h"

#include "app/idc_edit_graph.h"
#include "app/ut_utilities.h"
#include "dialogs/dialog_base.h"
#include "dialogs/held_run.h"
#include "graphs/data/input_tokens.h"
#include "graphs/graph_dialog.h"
#include "graphs/graph_layers.h"
#include "graphs/graph_pane.h"
#include "graphs/mediator_builder.h"
#include "graphs/graph_test_util.h"
#include "kit/graph_support.h"
#include "support/fixture_river.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <memory>

using namespace graphtest;

namespace {

constexpr double kKaf = 1.98347; // thousand acre-feet per kcfs-day

class GraphMouseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kitInit(); }
    void SetUp() override
    {
        FixtureRiver::build();
        GEPurgeAllIDCs_.notify();
        GOutputsValid_[0] = GOutputsValid_[1] = 1;
    }
    void TearDown() override
    {
        held::hold(held::Run::none);
        for (ZatGraphDialog *w : windows)
            w->sendCommand(706);
        kitProcessEvents();
        GEPurgeAllIDCs_.notify();
        FixtureRiver::destroy();
    }
    // An editable graph over the token with a fixed y range.
    ZatGraphDialog *edit(ZatEditGraphDataToken *t, double lo, double hi)
    {
        auto b = ZasMediatorBuilder::instance(nullptr);
        ZatGraphDialog *w = b->makeEditGraphDialog(t, 0);
        windows.push_back(w);
        t->autoScale = 0;
        t->yMin = lo;
        t->yMax = hi;
        w->scaleUpdated();
        render(w);
        return w;
    }
    ZatGraphDialog *plain(ZatGraphDataToken *t)
    {
        auto b = ZasMediatorBuilder::instance(nullptr);
        b->makeGraphDialog(t);
        auto *w = static_cast<ZatGraphDialog *>(b->lastWindow());
        windows.push_back(w);
        render(w);
        return w;
    }
    void render(ZatGraphDialog *w)
    {
        kitProcessEvents();
        w->pane()->kitRender();
        region = w->pane()->getGraphRegion(-1, -1);
    }
    // The first pixel column whose edit day is `day` (366-day series).
    int px(int day) const
    {
        SeriesToken days(1, std::vector<double>(366, 0.0));
        for (int x = region.left; x <= region.right; ++x) {
            double fx = double(x - region.left) / (region.right - region.left);
            if (graphPointAt(days, fx) == day)
                return x;
        }
        ADD_FAILURE() << "no pixel for day " << day;
        return region.left;
    }
    // The pixel row at a fraction of the region's height from its top.
    int py(double fromTop) const { return region.top + int(std::lround(fromTop * (region.bottom - region.top))); }
    void drag(ZatGraphPane *p, const std::vector<zPoint> &pts)
    {
        kitSendMouse(p, KIT_MOUSE_PRESS, pts.front(), MK_LBUTTON, MK_LBUTTON);
        for (size_t i = 1; i < pts.size(); ++i)
            kitSendMouse(p, KIT_MOUSE_MOVE, pts[i], 0, MK_LBUTTON);
        kitSendMouse(p, KIT_MOUSE_RELEASE, pts.back(), MK_LBUTTON, 0);
    }
    void click(ZatGraphPane *p, zPoint at, int button = MK_LBUTTON)
    {
        kitSendMouse(p, KIT_MOUSE_PRESS, at, button, button);
        kitSendMouse(p, KIT_MOUSE_RELEASE, at, button, 0);
    }
    std::vector<ZatGraphDialog *> windows;
    zRect region;
};

double cached(idcEditGraphBase &c, const char *key, int day) { return c.GetData(key)->getDouble(day); }

TEST_F(GraphMouseTest, DragAlongTheTopEdgeReachesControlThenModel)
{
    ZatGraphDialog *w = edit(new ZasHeadwaterFlowGDT("Tributary Headwater"), 0, 100);
    std::vector<zPoint> stroke;
    for (int d = 10; d <= 20; ++d)
        stroke.emplace_back(px(d), region.top);
    kitSendMouse(w->pane(), KIT_MOUSE_PRESS, stroke.front(), MK_LBUTTON, MK_LBUTTON);
    for (size_t i = 1; i < stroke.size(); ++i)
        kitSendMouse(w->pane(), KIT_MOUSE_MOVE, stroke[i], 0, MK_LBUTTON);
    // Moved but not released: the token holds the edit, the cache not yet.
    EXPECT_DOUBLE_EQ(w->dataToken()->values[15], 100);
    EXPECT_NE(cached(idcegHeadwaterFlow_, "Tributary Headwater", 15), 100);
    EXPECT_TRUE(kitHasMouseGrab(w->pane()));
    kitSendMouse(w->pane(), KIT_MOUSE_RELEASE, stroke.back(), MK_LBUTTON, 0);
    EXPECT_FALSE(kitHasMouseGrab(w->pane()));
    for (int d = 10; d <= 20; ++d)
        EXPECT_DOUBLE_EQ(cached(idcegHeadwaterFlow_, "Tributary Headwater", d), 100) << d;
    const float before9 = FixtureRiver::seg("Tributary Headwater")->headw->flow[9];
    EXPECT_DOUBLE_EQ(cached(idcegHeadwaterFlow_, "Tributary Headwater", 9), before9);
    EXPECT_TRUE(w->dataToken()->isDirty());
    EXPECT_NE(FixtureRiver::seg("Tributary Headwater")->headw->flow[15], 100.0f);
    static_cast<zButton *>(w->buttonById(707))->click(); // Apply
    for (int d = 10; d <= 20; ++d)
        EXPECT_EQ(FixtureRiver::seg("Tributary Headwater")->headw->flow[d], 100.0f) << d;
    EXPECT_EQ(GOutputsValid_[0].load(), 0);
    EXPECT_FALSE(w->dataToken()->isDirty());
}

TEST_F(GraphMouseTest, DragsByYScaleMode)
{
    struct Case {
        const char *what;
        ZatEditGraphDataToken *token;
        idcEditGraphBase *control;
        const char *key;
        double lo, hi;
        double fromTop; // height of the stroke
        double want;
    } cases[] = {
        {"loss, bottom edge of a signed range", new ZasFlowLossGDT("Fork Reach"), &idcegFlowLoss_, "Fork Reach", -5, 5,
         1.0, -5},
        {"elevation change, top edge", new ZasElevationChangeGDT("Tributary Reach"), &idcegElevationChange_,
         "Tributary Reach", -4, 0, 0.0, 0},
        {"elevation change, bottom edge", new ZasElevationChangeGDT("Mouth Reach"), &idcegElevationChange_,
         "Mouth Reach", -4, 0, 1.0, -4},
        // A range widened past 0, or typed off its centre: each edge is the
        // range's own end, where the pointer is.
        {"temperature below 0, bottom edge", new ZasHeadwaterTempGDT("Tributary Headwater"), &idcegHeadwaterTemp_,
         "Tributary Headwater", -4, 20, 1.0, -4},
        {"temperature below 0, top edge", new ZasHeadwaterTempGDT("Main Headwater"), &idcegHeadwaterTemp_,
         "Main Headwater", -4, 20, 0.0, 20},
        {"elevation change above 0, top edge", new ZasElevationChangeGDT("Fork Reach"), &idcegElevationChange_,
         "Fork Reach", -4, 4, 0.0, 4},
        {"loss on a range from 0, bottom edge", new ZasFlowLossGDT("Mouth Reach"), &idcegFlowLoss_, "Mouth Reach", 0,
         10, 1.0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ZatGraphDialog *w = edit(c.token, c.lo, c.hi);
        drag(w->pane(), {{px(30), py(c.fromTop)}, {px(31), py(c.fromTop)}, {px(32), py(c.fromTop)}});
        EXPECT_DOUBLE_EQ(cached(*c.control, c.key, 31), c.want);
        EXPECT_DOUBLE_EQ(cached(*c.control, c.key, 32), c.want);
    }
}

// A scale zoomed out past what the data file takes: a stroke or a run of
// days set with two clicks at the top stays within the reader's range.
TEST_F(GraphMouseTest, EditsAboveTheReadersRangeStayWithinIt)
{
    struct Case {
        const char *what;
        ZatEditGraphDataToken *token;
        idcEditGraphBase *control;
        const char *key;
        double lo, hi, want;
        bool clicks;
    } cases[] = {
        {"flow, stroke", new ZasHeadwaterFlowGDT("Tributary Headwater"), &idcegHeadwaterFlow_,
         "Tributary Headwater", 0, 40000, 10000, false},
        {"flow, two clicks", new ZasHeadwaterFlowGDT("Tributary Headwater"), &idcegHeadwaterFlow_,
         "Tributary Headwater", 0, 40000, 10000, true},
        {"temperature, stroke", new ZasHeadwaterTempGDT("Tributary Headwater"), &idcegHeadwaterTemp_,
         "Tributary Headwater", 0, 80, 50, false},
        {"loss, bottom edge", new ZasFlowLossGDT("Fork Reach"), &idcegFlowLoss_, "Fork Reach", -30000, 30000,
         -10000, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ZatGraphDialog *w = edit(c.token, c.lo, c.hi);
        const double fromTop = c.want < 0 ? 1.0 : 0.0;
        if (c.clicks) {
            click(w->pane(), {px(31), py(fromTop)});
            click(w->pane(), {px(32), py(fromTop)});
        } else {
            drag(w->pane(), {{px(30), py(fromTop)}, {px(31), py(fromTop)}, {px(32), py(fromTop)}});
        }
        EXPECT_DOUBLE_EQ(cached(*c.control, c.key, 31), c.want);
        EXPECT_DOUBLE_EQ(cached(*c.control, c.key, 32), c.want);
    }
}

TEST_F(GraphMouseTest, QuickDragInterpolatesBetweenTwoMoves)
{
    ZatGraphDialog *w = edit(new ZasHeadwaterFlowGDT("Tributary Headwater"), 0, 100);
    drag(w->pane(), {{px(10), py(0.8)}, {px(30), py(0.0)}});
    const double lo = cached(idcegHeadwaterFlow_, "Tributary Headwater", 10);
    const double hi = cached(idcegHeadwaterFlow_, "Tributary Headwater", 30);
    EXPECT_NEAR(lo, 20, 0.6);
    EXPECT_DOUBLE_EQ(hi, 100);
    for (int d = 11; d < 30; ++d) {
        double want = lo + (hi - lo) * (d - 10) / 20.0;
        // Held as the float the model keeps: within its rounding of the line.
        EXPECT_NEAR(cached(idcegHeadwaterFlow_, "Tributary Headwater", d), want, want * FLT_EPSILON) << d;
    }
}

TEST_F(GraphMouseTest, TwoClicksSetARunOfDays)
{
    ZatGraphDialog *w = edit(new ZasHeadwaterFlowGDT("Tributary Headwater"), 0, 100);
    ZatGraphPane *p = w->pane();
    // 40 % of the height over day 50, then 90 % over day 60: days 50..60 at 40.
    click(p, {px(50), py(0.6)});
    click(p, {px(60), py(0.1)});
    for (int d = 50; d <= 60; ++d)
        EXPECT_NEAR(cached(idcegHeadwaterFlow_, "Tributary Headwater", d), 40, 0.3) << d;
    const double v50 = cached(idcegHeadwaterFlow_, "Tributary Headwater", 50);
    for (int d = 51; d <= 60; ++d)
        EXPECT_DOUBLE_EQ(cached(idcegHeadwaterFlow_, "Tributary Headwater", d), v50);
    EXPECT_NE(cached(idcegHeadwaterFlow_, "Tributary Headwater", 61), v50);
    // A second click on the left edge (day -1) after one over day 5: days 0..5.
    click(p, {px(5), py(0.5)});
    click(p, {region.left, py(0.9)});
    for (int d = 0; d <= 5; ++d)
        EXPECT_NEAR(cached(idcegHeadwaterFlow_, "Tributary Headwater", d), 50, 0.3) << d;
}

// During a scenario run a drag and a pair of clicks edit the cache, kept
// for Apply after the run. During a Monte Carlo run, whose end drops every
// cache, neither changes a day: the graph's window says so with one box at
// the end of the drag or at the second click.
TEST_F(GraphMouseTest, EditsDuringAScenarioRunAndNoneDuringAMonteCarloRun)
{
    ZatGraphDialog *w = edit(new ZasHeadwaterFlowGDT("Tributary Headwater"), 0, 100);
    ZatGraphPane *p = w->pane();
    ModalAnswers answers;
    struct Case {
        const char *what;
        std::function<void()> edit; // days 80 to 84 at 75
    } cases[] = {
        {"a drag", [&] { drag(p, {{px(80), py(0.25)}, {px(82), py(0.25)}, {px(84), py(0.25)}}); }},
        {"two clicks", [&] {
             click(p, {px(80), py(0.25)});
             click(p, {px(84), py(0.25)});
         }},
    };
    for (const Case &c : cases)
        for (const held::Run run : {held::Run::monteCarlo, held::Run::scenario}) {
            SCOPED_TRACE(std::string(c.what) + " during " + held::name(run));
            const bool refused = run == held::Run::monteCarlo;
            GEPurgeAllIDCs_.notify(); // the days as the model holds them
            const double day82 = cached(idcegHeadwaterFlow_, "Tributary Headwater", 82);
            ASSERT_GT(std::fabs(day82 - 75), 1);
            answers.asked.clear();
            held::hold(run);
            c.edit();
            held::hold(held::Run::none);
            if (refused) {
                held::expectEditRefusedOnce(answers.asked, w->caption());
                EXPECT_DOUBLE_EQ(cached(idcegHeadwaterFlow_, "Tributary Headwater", 82), day82);
            } else {
                EXPECT_TRUE(answers.asked.empty());
                EXPECT_NEAR(cached(idcegHeadwaterFlow_, "Tributary Headwater", 82), 75, 0.3);
            }
        }
}

TEST_F(GraphMouseTest, RefusedClicksLeaveEditingAvailable)
{
    ZatGraphDialog *w = edit(new ZasHeadwaterFlowGDT("Tributary Headwater"), 0, 100);
    ZatGraphPane *p = w->pane();
    const double day70 = cached(idcegHeadwaterFlow_, "Tributary Headwater", 70);
    // A first click outside the region is remembered; a second inside does nothing.
    click(p, {region.left - 20, py(0.5)});
    click(p, {px(70), py(0.5)});
    EXPECT_DOUBLE_EQ(cached(idcegHeadwaterFlow_, "Tributary Headwater", 70), day70);
    // A drag forgets the remembered point; then a pair whose first click
    // lies over day 0 (not above the x minimum) is refused...
    drag(p, {{px(100), py(0.5)}, {px(101), py(0.5)}});
    click(p, {px(0), py(0.2)});
    click(p, {px(3), py(0.2)});
    EXPECT_NE(cached(idcegHeadwaterFlow_, "Tributary Headwater", 2), 80);
    // ...and editing goes on afterwards: the next pair is taken.
    click(p, {px(70), py(0.25)});
    click(p, {px(72), py(0.25)});
    for (int d = 70; d <= 72; ++d)
        EXPECT_NEAR(cached(idcegHeadwaterFlow_, "Tributary Headwater", d), 75, 0.3) << d;
}

TEST_F(GraphMouseTest, PointerGrabIsReleasedOnEveryPath)
{
    ZatGraphDialog *w = edit(new ZasHeadwaterFlowGDT("Tributary Headwater"), 0, 100);
    ZatGraphPane *p = w->pane();
    kitSendMouse(p, KIT_MOUSE_PRESS, {px(40), py(0.5)}, MK_LBUTTON, MK_LBUTTON);
    EXPECT_TRUE(kitHasMouseGrab(p));
    kitSendFocusOut(p);
    EXPECT_FALSE(kitHasMouseGrab(p));
    // The press ended with the focus: a later move is plain movement.
    kitSendMouse(p, KIT_MOUSE_MOVE, {px(45), py(0.0)}, 0, MK_LBUTTON);
    EXPECT_NE(cached(idcegHeadwaterFlow_, "Tributary Headwater", 45), 100);
    kitSendMouse(p, KIT_MOUSE_PRESS, {px(40), py(0.5)}, MK_RBUTTON, MK_RBUTTON);
    EXPECT_TRUE(kitHasMouseGrab(p));
    w->kill(); // closed by the window manager while pressed
    EXPECT_FALSE(kitHasMouseGrab(p));
}

TEST_F(GraphMouseTest, StorageBasinEditsKeepTheWaterBalance)
{
    // Outflow drawn high for a month: the basin is drawn down, held at its
    // minimum, and the outflows become those the volumes allow.
    ZatGraphDialog *w = edit(new ZasEditDamFlowGDT("Upper Dam"), 0, 1000);
    std::vector<zPoint> stroke;
    for (int d = 100; d <= 130; ++d)
        stroke.emplace_back(px(d), py(0.0));
    drag(w->pane(), stroke);
    datContainer *in = idcegHeadwaterFlow_.GetData("Main Headwater");
    datContainer *vol = idcegBasinVolume_.GetData("Upper Dam");
    datContainer *out = idcegEditDamFlow_.GetData("Upper Dam");
    ASSERT_TRUE(in && vol && out);
    bool heldAtMinimum = false;
    for (int d = 0; d < 365; ++d) {
        SCOPED_TRACE(d);
        EXPECT_GE(vol->getDouble(d), 100 - 1e-6);
        EXPECT_LE(vol->getDouble(d), 500 + 1e-6);
        heldAtMinimum |= std::fabs(vol->getDouble(d) - 100) < 1e-6;
        EXPECT_NEAR(out->getDouble(d), in->getDouble(d) + (vol->getDouble(d) - vol->getDouble(d + 1)) / kKaf, 1e-6);
    }
    EXPECT_TRUE(heldAtMinimum);
    EXPECT_DOUBLE_EQ(out->getDouble(365), in->getDouble(365));
    EXPECT_LT(out->getDouble(120), 1000); // smaller than drawn once the basin is empty
    EXPECT_TRUE(w->dataToken()->isDirty());
    // Apply writes the volumes; a run then uses them.
    static_cast<zButton *>(w->buttonById(707))->click();
    basin *b = FixtureRiver::seg("Upper Dam")->dam->storage_basin.get();
    EXPECT_NEAR(b->basin_volume[120], vol->getDouble(120), 1e-3);
}

// A stroke edits the day the position text names under the pointer, the
// day drawn there: the first and the last day (reached by going past the
// ends of the axis) as well as one in the middle; a stroke across the
// whole axis, from before its start to past its end, sets every day.
TEST_F(GraphMouseTest, AStrokeEditsTheDayThePositionTextShows)
{
    struct Case {
        const char *what;
        std::function<std::vector<zPoint>()> stroke;
        int first, last; // the days set
        const char *x, *date; // the position text at the stroke's last point
    };
    const Case cases[] = {
        {"first day, from above it", [&] { return std::vector<zPoint>{{region.left, region.top - 6}, {region.left, region.top}}; },
         0, 0, "X: 0", "Jan 1"},
        {"first day, from left of the axis",
         [&] { return std::vector<zPoint>{{region.left - 9, region.top}, {region.left, region.top}}; }, 0, 0, "X: 0", "Jan 1"},
        {"middle", [&] { return std::vector<zPoint>{{px(183), region.top - 6}, {px(183), region.top}}; }, 183, 183, "X: 183",
         "July 2"},
        {"last day, from above it",
         [&] { return std::vector<zPoint>{{region.right, region.top - 6}, {region.right, region.top}}; }, 365, 365, "X: 365",
         "Dec 31"},
        {"last day, from right of the axis",
         [&] { return std::vector<zPoint>{{region.right + 9, region.top}, {region.right, region.top}}; }, 365, 365,
         "X: 365", "Dec 31"},
        {"whole axis, past both ends",
         [&] {
             std::vector<zPoint> pts;
             for (int x = region.left - 20; x < region.right + 20; x += 7)
                 pts.emplace_back(x, region.top);
             pts.emplace_back(region.right + 20, region.top);
             return pts;
         },
         0, 365, "X: 365", "Dec 31"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FixtureRiver::destroy();
        FixtureRiver::build();
        GEPurgeAllIDCs_.notify();
        const float before = FixtureRiver::seg("Tributary Headwater")->headw->flow[0];
        ASSERT_NE(before, 100.0f);
        ZatGraphDialog *w = edit(new ZasHeadwaterFlowGDT("Tributary Headwater"), 0, 100);
        const std::vector<zPoint> stroke = c.stroke();
        drag(w->pane(), stroke);
        kitSendMouse(w->pane(), KIT_MOUSE_MOVE, stroke.back(), 0, 0);
        EXPECT_EQ(w->positionXLabel(), c.x);
        EXPECT_EQ(w->positionDateLabel(), c.date);
        static_cast<zButton *>(w->buttonById(707))->click(); // Apply: the series as the run holds it
        const float *flow = FixtureRiver::seg("Tributary Headwater")->headw->flow;
        for (int d = 0; d < 366; ++d)
            EXPECT_EQ(flow[d], d >= c.first && d <= c.last ? 100.0f : before) << d;
        if (c.first == 0 && c.last == 365)
            shoot(w, "graph_stroke_whole_axis");
        w->sendCommand(706);
        kitProcessEvents();
        windows.clear();
    }
}

// ---- pointer position and zoom ------------------------------------------------------

TEST_F(GraphMouseTest, PointerPositionTexts)
{
    ZatGraphDialog *w = plain(new SeriesToken(1, [] {
        std::vector<double> v(366, 5.0);
        v[0] = 10;
        return v;
    }()));
    const int midY = (region.top + region.bottom) / 2;
    // Day d is drawn at d / 365 of the width.
    auto xAt = [&](int day) { return region.left + int(std::lround(day * double(region.right - region.left) / 365)); };
    struct Case {
        const char *what;
        zPoint at;
        const char *x, *y, *date;
    } cases[] = {
        {"left of the region", {region.left - 5, midY}, "X: 0", nullptr, "Jan 1"},
        {"right of the region", {region.right + 5, midY}, "X: 365", nullptr, "Dec 31"},
        {"top edge", {xAt(59), region.top}, "X: 59", "Y: 10.00", "Feb 29"},
        {"bottom edge", {xAt(244), region.bottom}, "X: 244", "Y: 0.00", "Sept 1"},
        {"end of August", {xAt(243), region.bottom}, "X: 243", "Y: 0.00", "Aug 31"},
        {"above the region", {xAt(31), region.top - 10}, "X: 31", "Y: 10.00", "Feb 1"},
        {"middle height", {xAt(365), midY}, "X: 365", nullptr, "Dec 31"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        kitSendMouse(w->pane(), KIT_MOUSE_MOVE, c.at, 0, 0);
        EXPECT_EQ(w->positionXLabel(), c.x);
        if (c.y) {
            EXPECT_EQ(w->positionYLabel(), c.y);
        }
        EXPECT_EQ(w->positionDateLabel(), c.date);
    }
    shoot(w, "graph_pointer_position");
}

TEST_F(GraphMouseTest, RightButtonZoom)
{
    struct Case {
        const char *what;
        zPoint from, to;
        double ymax;
        bool fixed;
    };
    ZatGraphDialog *w = plain(new SeriesToken(1, {0, 10}));
    const int upper = region.top + 5, lower = region.bottom - 5;
    const int mid = (region.top + region.bottom) / 2;
    const Case cases[] = {
        {"upper half widens", {300, upper}, {300, upper}, 20, true},
        {"lower half narrows", {300, lower}, {300, lower}, 10, true},
        {"middle row counts as upper", {300, mid}, {300, mid}, 20, true},
        {"row below the middle narrows", {300, mid + 1}, {300, mid + 1}, 10, true},
        {"small drag acts as a click", {300, upper}, {304, upper + 4}, 20, true},
        {"long drag does nothing", {300, upper}, {304, upper + 19}, 20, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        kitSendMouse(w->pane(), KIT_MOUSE_PRESS, c.from, MK_RBUTTON, MK_RBUTTON);
        if (!(c.to == c.from))
            kitSendMouse(w->pane(), KIT_MOUSE_MOVE, c.to, 0, MK_RBUTTON);
        kitSendMouse(w->pane(), KIT_MOUSE_RELEASE, c.to, MK_RBUTTON, 0);
        EXPECT_DOUBLE_EQ(w->dataToken()->yMax, c.ymax);
        EXPECT_DOUBLE_EQ(w->dataToken()->yMin, 0);
        EXPECT_EQ(w->togglePressed(111), c.fixed);
    }
}

TEST_F(GraphMouseTest, ZoomWithoutAWindowScalesTheTokenItself)
{
    // The equation editor's graph: no window, factors 1.2 and 0.8.
    auto *frame = new zPopupFrame(nullptr, new zFrameSizer(0, 0, 500, 400), FRAME_NORMAL, "equation graph");
    auto *pane = new ZatGraphPane(frame, new zSizer);
    SeriesToken token(1, {0, 10});
    pane->setToken(&token);
    auto lines = std::make_unique<ZasGraphMedDrawLines>(pane);
    lines->RegisterEvents();
    auto zoomLayer = std::make_unique<ZasGraphMedZoom>(pane, nullptr);
    ZasGraphMedZoom &zoom = *zoomLayer;
    zoom.RegisterEvents();
    // Before the first drawing (no character size) a click does nothing.
    zoom.evRButtonPressed(zPoint(100, 10));
    EXPECT_DOUBLE_EQ(token.yMax, 10);
    frame->show();
    kitProcessEvents();
    pane->kitRender();
    zRect r = pane->getGraphRegion(-1, -1);
    click(pane, {r.left + 10, r.top + 2}, MK_RBUTTON);
    EXPECT_DOUBLE_EQ(token.yMax, 12);
    click(pane, {r.left + 10, r.bottom - 2}, MK_RBUTTON);
    EXPECT_NEAR(token.yMax, 9.6, 1e-12);
    EXPECT_EQ(token.autoScale, 1);
    // Not past 1e300: a box says so, the scale kept.
    {
        ModalAnswers answers;
        token.yMax = 9e299;
        click(pane, {r.left + 10, r.top + 2}, MK_RBUTTON);
        EXPECT_EQ(token.yMax, 9e299);
        ASSERT_EQ(answers.asked.size(), 1u);
        EXPECT_EQ(answers.asked[0].text,
                  "Ymax 1.08e+300 is outside the range [-1e+300 - 1e+300]. The scale stays as it is.");
    }
    pane->setToken(nullptr);
    // Layers go before their pane, as their mediator deletes them.
    zoomLayer.reset();
    lines.reset();
    delete frame;
}

} // namespace
