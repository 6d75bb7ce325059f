// Mouse layers of a graph pane: redrawing an editable daily series with the
// left button (drag, or two clicks that set a run of days to one value;
// refused while a Monte Carlo run works), the pointer position in data
// units, and right-button zoom of the y range.
#pragma once

#include "graphs/graph_mediator.h"
#include "kit/geometry.h"

class ZatEditGraphDataToken;
class ZatGraphDataToken;

// Receives the pointer position texts (the equation editor).
class ZatPositionTexts {
public:
    virtual ~ZatPositionTexts() = default;
    virtual void setPositionXLabel(const char *text) = 0;
    virtual void setPositionYLabel(const char *text) = 0;
    virtual void setPositionDateLabel(const char *text) = 0;
};

// The point of a token's series under an x fraction of the plot region
// (0 its left column, 1 its right; held to them): the point drawn nearest
// it, point i lying at i / (nPoints - 1) of the width (for an index axis,
// the cell it lies in). Its whole x is xMin plus the point; a stroke edits
// that point and the position text shows that day, day 0 at the left
// column and the last day at the right one.
int graphPointAt(const ZatGraphDataToken &t, double xFraction);

class ZasGraphMedDrawData : public ZatGraphSubMediator {
public:
    ZasGraphMedDrawData(ZatGraphPane *pane, ZatEditGraphDataToken *token);
    ~ZasGraphMedDrawData() override;
    int isA() override { return GRAPH_MED_DRAW_DATA; }
    void RegisterEvents() override;
    void DetachEvents() override;
    // Fractions of two pane points relative to the plot region.
    virtual void SetXYPercent(const zRect &region, const zPoint &first, const zPoint &second);
    // Writes values between the two days into the token.
    virtual void ModifyData(int first, int second);

    void evMouseMovedLButtonPressed(const zPoint p);
    void evLButtonPressed(const zPoint p);
    void evMouseMovedRButtonPressed(const zPoint p);
    void evLButtonAreaSelection(const zRect r);
    void evRButtonAreaSelection(const zRect r);

    // Day index of an x fraction (graphPointAt).
    int dayOf(double xFraction) const;
    // Data value of a value fraction by the token's y-scale mode.
    double valueOf(double valueFraction) const;
    zPoint remembered() const { return click_; }
    int isBusy() const { return busy; }

protected:
    // While a Monte Carlo run works a stroke or a pair of clicks changes
    // nothing: the graph's window says so once the stroke ends. True when
    // refused.
    bool refusedWhileRunning();
    ZatEditGraphDataToken *token_;
    bool strokeRefused_ = false; // the stroke under way began during a Monte Carlo run
    double xFrac_[2] = {0, 0};
    double vFrac_[2] = {0, 0};
    zPoint click_{-1, -1};
};

class ZasGraphMedPosition : public ZatGraphSubMediator {
public:
    ZasGraphMedPosition(ZatGraphPane *pane, ZatGraphDialog *window, ZatPositionTexts *equationDialog);
    ~ZasGraphMedPosition() override { DetachEvents(); }
    int isA() override { return GRAPH_MED_POSITION; }
    void RegisterEvents() override;
    void DetachEvents() override;
    void evMouseMoved(const zPoint p);

private:
    ZatGraphDialog *window_;
    ZatPositionTexts *equation_;
};

class ZasGraphMedZoom : public ZatGraphSubMediator {
public:
    ZasGraphMedZoom(ZatGraphPane *pane, ZatGraphDialog *window) : ZatGraphSubMediator(pane), window_(window) {}
    ~ZasGraphMedZoom() override { DetachEvents(); }
    int isA() override { return GRAPH_MED_ZOOM; }
    void RegisterEvents() override;
    void DetachEvents() override;
    void evRButtonPressed(const zPoint p);
    void evRButtonAreaSelection(const zRect r);

private:
    ZatGraphDialog *window_;
};
