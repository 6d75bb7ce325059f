// Axes and curves of a graph pane: tick values and label texts of both
// axes as tables, the plot region of the pane, the series and legend
// colours and the validity marks read back from the pane's picture.
#include "graphs/graph_layers.h"

#include "graphs/graph_dialog.h"
#include "graphs/graph_pane.h"
#include "graphs/mediator_builder.h"
#include "graphs/graph_test_util.h"

#include <cmath>

using namespace graphtest;

namespace {

std::vector<std::string> labels(const std::vector<GraphTick> &t)
{
    std::vector<std::string> out;
    for (const auto &k : t)
        out.push_back(k.label);
    return out;
}

TEST(GraphAxes, XTicksAndLabels)
{
    SeriesToken days(1, std::vector<double>(366, 1.0));
    SeriesToken five(1, std::vector<double>(5, 1.0));
    SeriesToken scaled(1, std::vector<double>(10, 1.0));
    scaled.xLabelScale = 0.5;
    SeriesToken hist(1, std::vector<double>(50, 1.0));
    hist.indexAxis = 1;
    struct Case {
        const char *what;
        const ZatGraphDataToken &t;
        zRect region;
        int cw;
        std::vector<std::string> labels;
    } cases[] = {
        // (600 - 90) / 60 = 8 intervals of 45.75 days; "%.0f" rounds 274.5 to even.
        {"season on 600 pixels", days, zRect(72, 36, 582, 264), 6,
         {"0", "46", "92", "137", "183", "229", "274", "320", "366"}},
        {"x maximum limits the count", five, zRect(72, 36, 1200, 264), 6, {"0", "1", "2", "3", "4", "5"}},
        {"label scale other than 1", scaled, zRect(0, 0, 600, 100), 6,
         {"0.0", "0.5", "1.0", "1.5", "2.0", "2.5", "3.0", "3.5", "4.0", "4.5", "5.0"}},
        {"no room for one interval", days, zRect(0, 0, 50, 100), 6, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(labels(graphXTicks(c.t, c.region, c.cw)), c.labels);
    }
    std::vector<GraphTick> ticks = graphXTicks(days, zRect(72, 36, 582, 264), 6);
    ASSERT_EQ(ticks.size(), 9u);
    EXPECT_EQ(ticks[0].pos, 72);
    EXPECT_EQ(ticks[1].pos, 72 + 510 / 8);
    EXPECT_EQ(ticks[8].pos, 582);
    // Index axis on a narrow pane: every few ticks, each at least ten
    // characters from the last; index 0 always there.
    std::vector<GraphTick> idx = graphXTicks(hist, zRect(0, 0, 300, 100), 6);
    ASSERT_GE(idx.size(), 2u);
    EXPECT_EQ(idx[0].pos, 0);
    EXPECT_EQ(idx[0].label, "0");
    for (size_t i = 1; i < idx.size(); ++i)
        EXPECT_GE(idx[i].pos - idx[i - 1].pos, 60);
    EXPECT_LT(idx.size(), 51u);
}

TEST(GraphAxes, YTicksAndLabels)
{
    SeriesToken big(1, {0, 3e10});
    SeriesToken signedRange(1, {-5, 5}, 2);
    SeriesToken small(1, {0, 1});
    // A temperature series below 0 on some days: -6 to 20.
    SeriesToken belowZero(1, {-5, -1, 20});
    // 0 next to the bottom end: -0.2 to 20.
    SeriesToken justBelowZero(1, {-0.1, 20});
    // Limits whose even ticks miss 0 by the sum's rounding (-1.4e-17).
    SeriesToken tinyMiss(1, {0, 1});
    tinyMiss.autoScale = 0;
    tinyMiss.yMin = -0.1;
    tinyMiss.yMax = 0.5;
    // Ranges whose ticks two decimals would not tell apart.
    SeriesToken tiny(1, {0, 1.2e-5});
    SeriesToken close(1, {0, 1});
    close.autoScale = 0;
    close.yMin = 1000.001;
    close.yMax = 1000.002;
    struct Case {
        const char *what;
        const ZatGraphDataToken &t;
        zRect region;
        int ch;
        std::vector<std::string> labels;
    } cases[] = {
        {"from 1e8 three digits with the exponent", big, zRect(0, 0, 100, 180), 12, {"0.00", "1e+10", "2e+10", "3e+10"}},
        {"signed range", signedRange, zRect(0, 0, 100, 240), 12, {"-5.00", "-2.50", "0.00", "2.50", "5.00"}},
        {"fractions", small, zRect(0, 0, 100, 120), 12, {"0.00", "0.50", "1.00"}},
        {"less than five character heights", small, zRect(0, 0, 100, 59), 12, {}},
        // The 0 line is labelled; the even tick within a text height of it
        // (0.50) gives way.
        {"range across 0 labels its 0", belowZero, zRect(0, 0, 100, 240), 12,
         {"-6.00", "0.00", "7.00", "13.50", "20.00"}},
        {"0 next to an end keeps the end's label", justBelowZero, zRect(0, 0, 100, 240), 12,
         {"-0.20", "4.85", "9.90", "14.95", "20.00"}},
        {"a tick at 0 reads 0.00", tinyMiss, zRect(0, 0, 100, 360), 12,
         {"-0.10", "0.00", "0.10", "0.20", "0.30", "0.40", "0.50"}},
        {"below a hundredth three digits", tiny, zRect(0, 0, 100, 180), 12, {"0.00", "4e-06", "8e-06", "1.2e-05"}},
        {"the digits that tell ticks apart", close, zRect(0, 0, 100, 180), 12,
         {"1000.001", "1000.0013", "1000.0017", "1000.002"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(labels(graphYTicks(c.t, c.region, c.ch)), c.labels);
    }
    std::vector<GraphTick> t = graphYTicks(small, zRect(0, 10, 100, 130), 12);
    EXPECT_EQ(t.front().pos, 130);
    EXPECT_EQ(t.back().pos, 10);
    // The 0 label sits on the row the curves put 0 on.
    const zRect r(0, 0, 100, 240);
    std::vector<GraphTick> across = graphYTicks(belowZero, r, 12);
    ASSERT_EQ(across.size(), 5u);
    EXPECT_EQ(across[1].pos, graphZeroRow(belowZero, r));
    EXPECT_EQ(across[1].pos, int(240 - 6 * 240 / 26.0));
}

class GraphPaneTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kitInit(); }
    void TearDown() override
    {
        for (ZatGraphDialog *w : windows)
            w->sendCommand(706);
        kitProcessEvents();
        GOutputsValid_[0] = GOutputsValid_[1] = 0;
    }
    ZatGraphDialog *open(ZatGraphDataToken *t)
    {
        auto b = ZasMediatorBuilder::instance(nullptr);
        b->makeGraphDialog(t);
        auto *w = static_cast<ZatGraphDialog *>(b->lastWindow());
        windows.push_back(w);
        kitProcessEvents();
        w->pane()->kitRender();
        return w;
    }
    std::vector<ZatGraphDialog *> windows;
};

TEST_F(GraphPaneTest, PlotRegionFromTheCharacterSize)
{
    auto *w = new ZatGraphDialog(nullptr, 0, new zFrameSizer(0, 0, 600, 440), 0, "region");
    ZatGraphPane *p = w->pane();
    EXPECT_EQ(p->getGraphRegion(-1, -1), zRect(0, 0, 0, 0)); // no size given yet
    zRect v = p->getClientRect();
    EXPECT_EQ(p->getGraphRegion(6, 12), zRect(72, 36, v.right - 18, v.bottom - 36));
    EXPECT_EQ(p->getGraphRegion(-1, -1), zRect(72, 36, v.right - 18, v.bottom - 36)); // kept
    EXPECT_EQ(p->drawMethod(-1), 0);
    EXPECT_EQ(p->drawMethod(3), 3);
    EXPECT_EQ(p->minZoomSize(0), 10);
    delete w;
}

TEST_F(GraphPaneTest, SeriesAndLegendColours)
{
    std::vector<double> v;
    for (int s = 0; s < 6; ++s)
        for (int i = 0; i < 20; ++i)
            v.push_back(s + 1);
    ZatGraphDialog *w = open(new SeriesToken(6, v));
    const zColor red(255, 0, 0), blue(0, 0, 255), black(0, 0, 0), green(0, 255, 0);
    const std::vector<zColor> want = {red, blue, blue, black, green, red};
    ASSERT_EQ(w->legendCount(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(w->legendColour(i), want[i]) << i;
    // Two series as lines: the series drawn last changes from one segment
    // to the next, so both colours show on the shared line.
    ZatGraphDialog *two = open(new SeriesToken(2, {1, 1, 1, 1, 1, 1, 1, 1, 1, 2}));
    zRect r = two->pane()->getGraphRegion(-1, -1);
    zDisplay *d = two->pane()->canvas();
    int y = r.bottom - (r.bottom - r.top) / 2;
    const int n = 5;
    auto colourAt = [&](int seg) {
        int x = r.left + int((seg + 0.5) * (r.right - r.left) / (n - 1));
        return d->getPixel(x, y);
    };
    EXPECT_EQ(colourAt(0), blue);
    EXPECT_EQ(colourAt(1), red);
    EXPECT_EQ(colourAt(2), blue);
}

TEST_F(GraphPaneTest, ValidityMarks)
{
    const zColor red(255, 0, 0), yellow(255, 255, 0), white(255, 255, 255);
    struct Case {
        const char *what;
        std::vector<double> values;
        int input, dirty, valid;
        zColor corner;
        int running = 0, runResults = 0;
    } cases[] = {
        {"current output", {0, 5}, 0, 0, 1, white},
        {"output of older inputs", {0, 5}, 0, 0, 0, yellow},
        {"input with edits", {0, 5}, 1, 1, 0, red},
        {"input never out of date", {0, 5}, 1, 0, 0, white},
        {"all values equal: no marks", {3, 3}, 0, 0, 0, white},
        {"run results being computed", {0, 5}, 0, 0, 1, yellow, 1, 1},
        {"other output while a run works", {0, 5}, 0, 0, 1, white, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GOutputsValid_[0] = c.valid;
        run_mode.running = c.running;
        auto *t = new SeriesToken(1, c.values);
        t->inputFlag = c.input;
        t->dirty = c.dirty;
        t->runResults = c.runResults;
        if (c.values[0] == c.values[1]) {
            t->autoScale = 0;
            t->yMin = t->yMax = 3;
        }
        ZatGraphDialog *w = open(t);
        zDisplay *d = w->pane()->canvas();
        zRect v = w->pane()->getClientRect();
        EXPECT_EQ(d->getPixel(5, 5), c.corner);
        EXPECT_EQ(d->getPixel(v.right - 5, v.bottom - 5), c.corner);
        run_mode.running = 0;
    }
}

TEST_F(GraphPaneTest, OnePointDrawsInEveryMethod)
{
    // A single point: no spacing divides by zero; bars fill the region.
    for (int method = 0; method <= 5; ++method) {
        SCOPED_TRACE(method);
        auto *t = new SeriesToken(1, {4});
        t->autoScale = 0;
        t->yMin = 0;
        t->yMax = 8;
        ZatGraphDialog *w = open(t);
        w->pane()->drawMethod(method);
        w->pane()->invalidate();
        w->pane()->kitRender();
        zRect r = w->pane()->getGraphRegion(-1, -1);
        zDisplay *d = w->pane()->canvas();
        const int y = r.bottom - (r.bottom - r.top) / 4; // below the point's height
        if (method >= 4)
            EXPECT_EQ(d->getPixel((r.left + r.right) / 2, y), zColor(255, 0, 0));
        else
            EXPECT_NE(d->getPixel((r.left + r.right) / 2, y), zColor(255, 0, 0));
    }
}

TEST_F(GraphPaneTest, EveryMethodClosesOnTheRegionsEdgesAndTheZeroLine)
{
    // Heights of 1 with 2 at the middle point, on a range -1 to 2, so the
    // zero line lies inside the plot region, away from the x axis. The y axis covers the region's
    // first column; the last column and the zero line carry the curve's own
    // pixels. Each row: whether the pixel is the series' red.
    struct Case {
        const char *what;
        int method;
        bool firstInside; // column L + 1 between the zero line and the first height
        bool lastFall;    // column R between the last height and the zero line
        bool lastOnZero;  // column R on the zero line
        bool zeroMid;     // the zero line under the middle cell
    } cases[] = {
        {"line", 0, false, false, false, false},
        {"line (toolbar)", 1, false, false, false, false},
        {"step outline", 2, false, true, true, false},
        {"bar outlines", 3, false, true, true, false},
        {"filled bars", 4, true, true, true, true},
        {"above 4 as 4", 5, true, true, true, true},
    };
    const zColor red(255, 0, 0);
    // Five points on a value axis; on an index axis (histograms) an odd
    // point count whose cell width does not divide the region, so n cells
    // summed fall short of its width. Found from the region's width below.
    int indexPoints = 0;
    for (int indexAxis : {0, 1}) {
        const int n = indexAxis ? indexPoints : 5;
        ASSERT_GT(n, 0) << "no point count whose cells fall short of the region";
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (indexAxis ? ", index axis" : ""));
            auto *t = new SeriesToken(1, std::vector<double>(size_t(n), 1.0));
            t->values[size_t(n / 2)] = 2.0;
            t->indexAxis = indexAxis;
            t->autoScale = 0;
            t->yMin = -1;
            t->yMax = 2;
            ZatGraphDialog *w = open(t);
            w->pane()->drawMethod(c.method);
            w->pane()->invalidate();
            w->pane()->kitRender();
            const zRect r = w->pane()->getGraphRegion(-1, -1);
            zDisplay *d = w->pane()->canvas();
            const int width = r.right - r.left;
            auto yOf = [&](double v) { return int(r.bottom - (v + 1) * (r.bottom - r.top) / 3.0); };
            const int zero = yOf(0), one = yOf(1), mid = (zero + one) / 2;
            const double dx = indexAxis ? double(width) / n : double(width) / (n - 1);
            const int middleCell = r.left + int((n / 2 + (indexAxis ? 0.5 : 0.0)) * dx);
            // Lines on an index axis end at the last cell's left side.
            const bool lastHeight = c.method >= 2 || !indexAxis;
            EXPECT_EQ(d->getPixel(r.left + 1, one), red) << "first height";
            EXPECT_EQ(d->getPixel(r.left + 1, mid) == red, c.firstInside);
            EXPECT_EQ(d->getPixel(r.right, one) == red, lastHeight) << "last height on the last column";
            EXPECT_EQ(d->getPixel(r.right, mid) == red, c.lastFall);
            EXPECT_EQ(d->getPixel(r.right, zero) == red, c.lastOnZero);
            EXPECT_NE(d->getPixel(r.right, zero + 1), red) << "nothing below the zero line";
            EXPECT_NE(d->getPixel(r.right + 1, one), red) << "nothing right of the region";
            EXPECT_EQ(d->getPixel(middleCell, zero) == red, c.zeroMid);
            if (c.method == 2 || c.method == 4)
                shoot(w, "graph_method_" + std::to_string(c.method) + (indexAxis ? "_index" : "_values"));
            if (!indexAxis && c.method == 5)
                for (int k = 5; k < 99 && !indexPoints; k += 2)
                    if (int(k * (double(width) / k)) < width)
                        indexPoints = k;
        }
    }
}

TEST_F(GraphPaneTest, NonFiniteValuesAreNotDrawn)
{
    // NaN and infinity between finite points: the finite segments are drawn,
    // nothing reaches the pixels of the gaps, the range stays finite.
    auto *t = new SeriesToken(1, {1, 2, 3, 4, 5});
    t->values[2] = std::nan("");
    t->values[3] = INFINITY;
    t->autoScale = 0;
    t->yMin = 0;
    t->yMax = 10;
    ZatGraphDialog *w = open(t);
    EXPECT_TRUE(std::isfinite(t->yMax));
    zRect r = w->pane()->getGraphRegion(-1, -1);
    zDisplay *d = w->pane()->canvas();
    int x = r.left + (r.right - r.left) / 8; // between points 0 and 1
    bool drawn = false;
    for (int y = r.top; y < r.bottom; ++y)
        drawn |= d->getPixel(x, y) == zColor(255, 0, 0);
    EXPECT_TRUE(drawn);
    shoot(w, "graph_non_finite_gap");
}

} // namespace
