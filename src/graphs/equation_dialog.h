// The window of every equation editor: the site, species-or-stock and
// equation-form boxes at the top, three pointer-position labels, the graph
// of the equation, one row per parameter (name and value slider, with an
// optional divider line under one row) and the standard buttons. It builds
// controls and announces what the user does; the equation mediator fills
// and drives it.
#pragma once

#include "dialogs/dialog_base.h"
#include "graphs/graph_mouse.h"

#include <vector>

class ZatGraphPane;

class ZatEquationDialogBase : public ZatDialogBase, public ZatPositionTexts {
public:
    ZatEquationDialogBase(zWindow *parent, const zResId &layout);
    ZatEquationDialogBase(zWindow *parent, zSizer *sizer, unsigned long style, const char *title);
    ~ZatEquationDialogBase() override;

    int command(zCommandEvt *e) override;
    // Keeps n (when not 0) as the height above the layout, shows the
    // window and builds the seven standard buttons.
    void drawDialog(unsigned int n) override;
    // Position labels, graph pane and one row per parameter.
    void drawStandardLayout(int) override;

    // Shows the divider line under row n only (-1: none).
    void setDividerParam(int n);
    int dividerParam() const { return divider_; }
    bool dividerShown(int row) const;
    int rowsLaidOut() const { return int(dividers_.size()); }

    void setPositionXLabel(const char *text) override;
    void setPositionYLabel(const char *text) override;
    void setPositionDateLabel(const char *text) override;
    std::string positionXLabel() const;
    std::string positionYLabel() const;
    std::string positionDateLabel() const;
    void showPositionDateLabel(int show);
    bool positionDateShown() const;

    ZatGraphPane *graphPane() const { return pane_; }

private:
    // The parts of the interior, for the current row count.
    zRect area(const zRect &client) const;
    zRect rowsBox(const zRect &client) const;
    zRect rowRect(const zRect &client, int i) const;

    ZatGraphPane *pane_ = nullptr;
    zStaticText *xLabel_ = nullptr, *yLabel_ = nullptr, *dateLabel_ = nullptr;
    std::vector<zWindow *> dividers_;
    int divider_ = -1;
};
