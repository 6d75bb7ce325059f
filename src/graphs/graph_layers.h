// Drawing layers of a graph pane: the x axis with ticks, numbers and the
// token's x-axis text; the y axis with real-valued labels; the y-axis text
// and title prefix across the top (equation graphs); the curves in one of
// five drawing methods with the validity marks of out-of-date series.
#pragma once

#include "graphs/graph_mediator.h"
#include "kit/geometry.h"

#include <string>
#include <vector>

class ZatGraphDataToken;

struct zPen;
struct zBrush;

class ZasGraphMedDrawAxisXI : public ZatGraphSubMediator {
public:
    using ZatGraphSubMediator::ZatGraphSubMediator;
    ~ZasGraphMedDrawAxisXI() override { DetachEvents(); }
    int isA() override { return GRAPH_MED_AXIS_X; }
    void evDraw() override;
};

class ZasGraphMedDrawAxisYD : public ZatGraphSubMediator {
public:
    using ZatGraphSubMediator::ZatGraphSubMediator;
    ~ZasGraphMedDrawAxisYD() override { DetachEvents(); }
    int isA() override { return GRAPH_MED_AXIS_Y; }
    void evDraw() override;
};

class ZasGraphMedDrawText : public ZatGraphSubMediator {
public:
    using ZatGraphSubMediator::ZatGraphSubMediator;
    ~ZasGraphMedDrawText() override { DetachEvents(); }
    int isA() override { return GRAPH_MED_TEXT; }
    void evDraw() override;
};

class ZasGraphMedDrawLines : public ZatGraphSubMediator {
public:
    using ZatGraphSubMediator::ZatGraphSubMediator;
    ~ZasGraphMedDrawLines() override { DetachEvents(); }
    int isA() override { return GRAPH_MED_LINES; }
    void evDraw() override;
    // The caller owns the pen or brush.
    virtual zPen *getPen(int series);
    virtual zBrush *getBrush(int series);
};

// A y value as the graphs write it, short enough for the margin left of
// the axis (twelve character widths) and for the Ymax and Ymin lines, its
// leading digits kept: three significant digits below a hundredth
// ("1.2e-05", "0.005"), two decimals below 1e5 ("37.50", "0.00"), whole
// numbers below 1e8 ("250000"), then three significant digits ("2.5e+11",
// "1e+300"). The axis labels (with more digits where neighbours would
// read alike), the y limits shown and the pointer's Y.
std::string graphValueText(double v);

// One tick of an axis: its pixel position (x for the x axis, y for the y
// axis) and its label as drawn.
struct GraphTick {
    int pos;
    std::string label;
    bool operator==(const GraphTick &) const = default;
};
// The ticks of the x axis of a token in a plot region for a character
// width; empty when the axis has room for none.
std::vector<GraphTick> graphXTicks(const ZatGraphDataToken &t, const zRect &region, int charWidth);
// The ticks of the y axis for a character height, from the bottom up; a
// range across 0 has a tick labelled 0 on its 0 line (graphZeroRow). No
// two neighbouring labels read alike where ten significant digits tell
// them apart.
std::vector<GraphTick> graphYTicks(const ZatGraphDataToken &t, const zRect &region, int charHeight);
// The pixel row of the value 0 in a plot region, as the curves place it.
int graphZeroRow(const ZatGraphDataToken &t, const zRect &region);
