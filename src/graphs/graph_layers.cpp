// Axes, texts and curves of a graph pane. Every layer draws with the font
// "Arial" of 9 points, whose "X" gives the character size of the plot
// region. Values that are not finite are never drawn.
#include "graphs/graph_layers.h"

#include "app/data_control.h"
#include "graphs/data/token.h"
#include "graphs/graph_pane.h"
#include "kit/app.h"
#include "kit/display.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// The common set-up of a layer's drawing: display locked, black pen,
// graph font, character size and plot region; restored on destruction.
struct LayerScope {
    zDisplay *d;
    zPen oldPen;
    zFont oldFont;
    int cw = 0, ch = 0;
    zRect region;
    LayerScope(ZatGraphPane *pane, bool clipped) : d(pane->display())
    {
        d->lock();
        oldPen = d->pen(zPen(zColors::black, 1, PenSolid));
        oldFont = d->font(zFont("Arial", 9));
        d->setTextColor(zColors::black);
        zDimension x = d->getTextDim("X");
        cw = x.width;
        ch = x.height;
        region = clipped ? pane->getClipedGraphRegion(cw, ch) : pane->getGraphRegion(cw, ch);
    }
    ~LayerScope()
    {
        d->font(oldFont);
        d->pen(oldPen);
        d->unlock();
    }
    bool usable(ZatGraphDataToken *t) const
    {
        return region.left < region.right && region.top < region.bottom && t && !t->values.empty();
    }
};

// Sets and clears a layer's busy flag.
struct Busy {
    int &flag;
    explicit Busy(int &f) : flag(f) { flag = 1; }
    ~Busy() { flag = 0; }
};

// Runs `draw(s, t)` for a layer whose pane holds a usable token, with the
// layer's busy flag set and the pane's drawing state taken (plot region
// unclipped); nothing while the layer is busy.
template <class Draw> void drawLayer(int &busy, ZatGraphPane *pane, Draw draw)
{
    if (busy)
        return;
    Busy b(busy);
    LayerScope s(pane, false);
    ZatGraphDataToken *t = pane->token();
    if (!s.usable(t))
        return;
    draw(s, t);
}

} // namespace

std::string graphValueText(double v)
{
    const double a = std::fabs(v);
    // Below a hundredth two decimals would read 0: three significant digits.
    if (a > 0 && a < 0.01)
        return kitFormat("%.3g", v);
    return a < 1e5 ? kitFormat("%.2f", v) : a < 1e8 ? kitFormat("%.0f", v) : kitFormat("%.3g", v);
}

namespace {
// The most significant digits a y label takes: ten fit in the margin.
constexpr int kLabelDigits = 10;

// The labels of the tick values from the bottom up: graphValueText's where
// no two neighbours read alike, else as many significant digits as tell
// them apart (1000.0012 and 1000.0015 above each other, not 1000.00
// twice), kLabelDigits at most.
std::vector<std::string> yLabels(const std::vector<double> &values)
{
    auto apart = [](const std::vector<std::string> &l) {
        return std::adjacent_find(l.begin(), l.end()) == l.end();
    };
    std::vector<std::string> labels;
    for (double v : values)
        labels.push_back(graphValueText(v));
    for (int digits = 3; !apart(labels) && digits <= kLabelDigits; ++digits) {
        labels.clear();
        for (double v : values)
            labels.push_back(kitFormat("%.*g", digits, v));
    }
    return labels;
}
} // namespace

std::vector<GraphTick> graphXTicks(const ZatGraphDataToken &t, const zRect &r, int cw)
{
    std::vector<GraphTick> ticks;
    int k;
    double step;
    if (t.indexAxis) {
        k = t.nPoints;
        step = 1;
    } else {
        k = cw > 0 ? (r.right - r.left) / (10 * cw) : 0;
        if (std::isfinite(t.xMax) && k > int(t.xMax))
            k = int(t.xMax);
        step = k >= 1 ? (t.xMax - t.xMin) / k : 0;
    }
    if (k < 1 || !std::isfinite(step) || !std::isfinite(t.xMin))
        return ticks;
    int last = 0;
    for (int i = 0; i <= k; ++i) {
        const int x = r.left + int(double(i) / k * (r.right - r.left));
        // Index ticks closer than ten characters to the last one are skipped.
        if (t.indexAxis && i > 0 && x - last < 10 * cw)
            continue;
        last = x;
        const double v = t.xMin + i * step;
        ticks.push_back({x, t.xLabelScale == 1.0 ? kitFormat("%.0f", v) : kitFormat("%.1f", v * t.xLabelScale)});
    }
    return ticks;
}

namespace {
// The pixel row of the value v in a plot region (rows far outside it held
// to what the display takes); false for a value that cannot be drawn.
bool valueRow(const ZatGraphDataToken &t, const zRect &r, double v, int &out)
{
    const double p = r.bottom - (v - t.yMin) * (r.bottom - r.top) / (t.yMax - t.yMin);
    if (!std::isfinite(p))
        return false;
    out = int(std::clamp(p, -30000.0, 30000.0));
    return true;
}
} // namespace

int graphZeroRow(const ZatGraphDataToken &t, const zRect &r)
{
    int row = r.bottom;
    valueRow(t, r, 0.0, row);
    return row;
}

std::vector<GraphTick> graphYTicks(const ZatGraphDataToken &t, const zRect &r, int ch)
{
    std::vector<GraphTick> ticks;
    const int k = ch > 0 ? (r.bottom - r.top) / (5 * ch) : 0;
    if (k < 1 || !std::isfinite(t.yMin) || !std::isfinite(t.yMax))
        return ticks;
    const double step = (t.yMax - t.yMin) / k;
    // Each tick's row and value, labelled once all are known.
    struct Row {
        int pos;
        double v;
    };
    std::vector<Row> rows;
    bool zeroShown = false;
    for (int i = 0; i <= k; ++i) {
        double v = t.yMin + i * step;
        // A tick at 0 that the sum misses by its rounding reads "0.00", not "-0.00".
        if (std::fabs(v) <= 1e-9 * std::fabs(step))
            v = 0.0;
        zeroShown = zeroShown || v == 0.0;
        rows.push_back({r.bottom - int(double(i) / k * (r.bottom - r.top)), v});
    }
    // A range across 0 labels its 0 line where the even ticks pass it by,
    // so values below 0 read as below it; an inner tick closer to it than a
    // text height gives way, and the ends of the range keep their labels.
    if (!zeroShown && t.yMin < 0 && t.yMax > 0) {
        const int zero = graphZeroRow(t, r);
        if (std::abs(zero - rows.front().pos) >= ch && std::abs(zero - rows.back().pos) >= ch) {
            std::vector<Row> kept;
            for (size_t i = 0; i < rows.size(); ++i) {
                const bool end = i == 0 || i + 1 == rows.size();
                if (!end && std::abs(rows[i].pos - zero) < ch)
                    continue;
                if (rows[i].pos < zero && (kept.empty() || kept.back().pos > zero))
                    kept.push_back({zero, 0.0});
                kept.push_back(rows[i]);
            }
            rows = std::move(kept);
        }
    }
    std::vector<double> values;
    for (const Row &row : rows)
        values.push_back(row.v);
    const std::vector<std::string> labels = yLabels(values);
    for (size_t i = 0; i < rows.size(); ++i)
        ticks.push_back({rows[i].pos, labels[i]});
    return ticks;
}

// ---- x axis ------------------------------------------------------------------------

void ZasGraphMedDrawAxisXI::evDraw()
{
    drawLayer(busy, pane, [&](LayerScope &s, ZatGraphDataToken *t) {
        const zRect &r = s.region;
        zDisplay *d = s.d;
        d->line(r.left, r.bottom, r.right, r.bottom);
        std::vector<GraphTick> ticks = graphXTicks(*t, r, s.cw);
        if (ticks.empty())
            return;
        for (const GraphTick &k : ticks) {
            d->line(k.pos, r.bottom - s.ch / 2, k.pos, r.bottom + s.ch / 2);
            zDimension dim = d->getTextDim(k.label.c_str());
            d->text(k.pos - dim.width / 2, r.bottom + s.ch / 2, k.label.c_str());
        }
        if (!t->xAxisText.empty()) {
            zDimension dim = d->getTextDim(t->xAxisText.c_str());
            d->text(r.left + (r.width() - dim.width) / 2, r.bottom + dim.height + s.ch / 2, t->xAxisText.c_str());
        }
    });
}

// ---- y axis ------------------------------------------------------------------------

void ZasGraphMedDrawAxisYD::evDraw()
{
    drawLayer(busy, pane, [&](LayerScope &s, ZatGraphDataToken *t) {
        const zRect &r = s.region;
        zDisplay *d = s.d;
        d->line(r.left, r.top, r.left, r.bottom);
        for (const GraphTick &k : graphYTicks(*t, r, s.ch)) {
            d->line(r.left - s.cw / 2, k.pos, r.left + s.cw / 2, k.pos);
            zDimension dim = d->getTextDim(k.label.c_str());
            d->text(r.left - s.cw / 2 - dim.width - dim.height / 3, k.pos - dim.height / 2, k.label.c_str());
        }
    });
}

// ---- y-axis text and title prefix ---------------------------------------------------

void ZasGraphMedDrawText::evDraw()
{
    drawLayer(busy, pane, [&](LayerScope &s, ZatGraphDataToken *t) {
        zDisplay *d = s.d;
        zRect v = pane->visibleRect();
        const int wt = d->getTextDim(t->titlePrefix.c_str()).width;
        const int wy = d->getTextDim(t->yAxisText.c_str()).width;
        const int left = std::max((v.right - v.left - wt) / 2, wy + 5 * s.cw + 10);
        d->text(v.left + left, v.top + s.ch / 2, t->titlePrefix.c_str());
        d->text(v.left + 10, v.top + s.ch / 2, t->yAxisText.c_str());
    });
}

// ---- curves --------------------------------------------------------------------------

zPen *ZasGraphMedDrawLines::getPen(int series) { return new zPen(graphSeriesColour(series), 1, PenSolid); }
zBrush *ZasGraphMedDrawLines::getBrush(int series) { return new zBrush(graphSeriesColour(series)); }

namespace {

// Pixel positions of one token in a plot region.
struct Placement {
    const zRect r;
    const ZatGraphDataToken *t;
    int n;
    double dx;
    Placement(const zRect &region, const ZatGraphDataToken *token) : r(region), t(token), n(token->nPoints)
    {
        const double w = r.right - r.left;
        if (t->indexAxis)
            dx = n > 0 ? w / n : w;
        else
            dx = n > 1 ? w / (n - 1) : w; // a single point: one cell over the region
    }
    // The last point of a value axis and the last cell's right side lie
    // on the region's right column exactly: n * (w / n) may fall just short
    // of w and truncate one pixel left of it.
    int x(int i) const { return !t->indexAxis && n > 1 && i == n - 1 ? r.right : r.left + int(i * dx); }
    int cellLeft(int i) const
    {
        if (t->indexAxis)
            return r.left + int(i * dx);
        return i == 0 ? r.left : r.left + int((i - 0.5) * dx);
    }
    int cellRight(int i) const
    {
        if (i == n - 1)
            return r.right;
        if (t->indexAxis)
            return r.left + int((i + 1) * dx);
        return r.left + int((i + 0.5) * dx);
    }
    // False for a value that cannot be drawn.
    bool y(double v, int &out) const { return valueRow(*t, r, v, out); }
    double value(int s, int i) const { return t->at(unsigned(s * n + i)); }
};

void drawSeries(zDisplay *d, const Placement &pl, int s, int method, zColor colour)
{
    const int n = pl.n;
    int zero = 0;
    bool haveZero = pl.y(0.0, zero);
    if (method <= 1) {
        for (int i = 0; i + 1 < n; ++i) {
            int y0, y1;
            if (pl.y(pl.value(s, i), y0) && pl.y(pl.value(s, i + 1), y1))
                d->line(pl.x(i), y0, pl.x(i + 1), y1);
        }
        return;
    }
    if (!haveZero)
        return;
    if (method == 2) {
        // One outline: up from the zero line, across every cell, back down.
        std::vector<zPoint> pts;
        auto flush = [&]() {
            if (pts.size() > 1)
                d->polyline(pts.data(), int(pts.size()));
            pts.clear();
        };
        for (int i = 0; i < n; ++i) {
            int y;
            if (!pl.y(pl.value(s, i), y)) {
                if (!pts.empty())
                    pts.emplace_back(pts.back().x, zero);
                flush();
                continue;
            }
            if (pts.empty())
                pts.emplace_back(pl.cellLeft(i), zero);
            pts.emplace_back(pl.cellLeft(i), y);
            pts.emplace_back(pl.cellRight(i), y);
        }
        if (!pts.empty())
            pts.emplace_back(pts.back().x, zero);
        flush();
        return;
    }
    for (int i = 0; i < n; ++i) {
        int y;
        if (!pl.y(pl.value(s, i), y))
            continue;
        const int l = pl.cellLeft(i), rr = pl.cellRight(i);
        if (method == 3) {
            zPoint bar[4] = {{l, zero}, {l, y}, {rr, y}, {rr, zero}};
            d->polyline(bar, 4);
        } else {
            // A fill leaves its right edge out: the last bar takes the
            // region's right column too, as the outlines do.
            const int right = i == n - 1 ? rr + 1 : std::max(rr, l + 1);
            d->fill(zRect(l, std::min(y, zero), right, std::max(y, zero) + 1), colour);
        }
    }
}

} // namespace

void ZasGraphMedDrawLines::evDraw()
{
    if (busy)
        return;
    Busy b(busy);
    LayerScope s(pane, true);
    ZatGraphDataToken *t = pane->token();
    if (!s.usable(t) || !(t->yMax != t->yMin) || !std::isfinite(t->yMax) || !std::isfinite(t->yMin) ||
        t->nPoints < 1) {
        pane->resetCliping();
        return;
    }
    zDisplay *d = s.d;
    const Placement pl(s.region, t);
    const int method = pane->drawMethod(-1);
    const int series = t->nSeries;
    // The 0 line of a range across 0: signed series, and a series drawn
    // from 0 up (or down) with values on the other side.
    if (t->yScaleMode == 2 || (t->yMin < 0 && t->yMax > 0)) {
        int zero;
        if (pl.y(0.0, zero))
            d->line(s.region.left, zero, s.region.right, zero);
    }
    if (series == 1 || (method != 0 && method != 1)) {
        for (int k = 0; k < series; ++k) {
            std::unique_ptr<zPen> pen(getPen(k));
            std::unique_ptr<zBrush> brush(getBrush(k));
            zPen oldPen = d->pen(*pen);
            zBrush oldBrush = d->brush(*brush);
            drawSeries(d, pl, k, method, brush->color);
            d->brush(oldBrush);
            d->pen(oldPen);
        }
    } else if (series > 1) {
        // Lines of several series: the series drawn last in a segment (on
        // top where curves overlap) changes from one segment to the next.
        std::unique_ptr<zPen> pens[5];
        for (int k = 0; k < 5; ++k)
            pens[k].reset(getPen(k));
        zPen oldPen = d->pen();
        for (int i = 0; i + 1 < pl.n; ++i) {
            for (int j = 0; j < series; ++j) {
                const int sn = (i + j) % series;
                int y0, y1;
                if (!pl.y(pl.value(sn, i), y0) || !pl.y(pl.value(sn, i + 1), y1))
                    continue;
                d->pen(*pens[sn % 5]);
                d->line(pl.x(i), y0, pl.x(i + 1), y1);
            }
        }
        d->pen(oldPen);
    }
    pane->resetCliping();
    // Validity marks: edits not applied (red) or outputs of older inputs or
    // being computed again (yellow).
    const bool outOfDate = !t->inputFlag && t->outputValidIndex >= 0 && t->outputValidIndex < nGOutputsValid_ &&
                           (!GOutputsValid_[t->outputValidIndex].load() || t->resultsBeingComputed());
    if (t->validityMarks && (t->isDirty() || outOfDate)) {
        const zColor c = t->inputFlag ? zColor(255, 0, 0) : zColor(255, 255, 0);
        zRect v = pane->visibleRect();
        zPen oldPen = d->pen(zPen(c));
        zBrush oldBrush = d->brush(zBrush(c));
        const zPoint centres[4] = {{v.left + 5, v.top + 5}, {v.right - 5, v.top + 5}, {v.left + 5, v.bottom - 5},
                                   {v.right - 5, v.bottom - 5}};
        for (const zPoint &p : centres)
            d->ellipse(zRect(p.x - 5, p.y - 5, p.x + 5, p.y + 5));
        d->brush(oldBrush);
        d->pen(oldPen);
    }
}
