// Alternative comparison: for two alternatives the user picks a year and a
// release (or all releases) each, and one passage point from the first
// alternative's choice; "Compute" takes each alternative's per-game
// survival fractions or travel times there and reports the two-sample
// Kolmogorov-Smirnov statistic D and its probability.
#pragma once

#include "kit/controls.h"
#include "tools/monte_selection.h"

#include <string>
#include <vector>

class ZasMonteAltCmpDlg : public zDialogFrame {
public:
    explicit ZasMonteAltCmpDlg(zWindow *parent);
    ~ZasMonteAltCmpDlg() override;
    int command(zCommandEvt *) override { return 0; }

    // The open window, or a new one when a parent is given.
    static ZasMonteAltCmpDlg *instance(zWindow *parent);
    // The alternatives or their results changed: both lists are read from
    // the working directory again and every choice is dropped.
    void altsUpdated();
    // Lists the alternatives of the working directory again where they
    // changed, keeping each side's choice while its alternative is there.
    void refreshAlternatives();
    void cbCompute();
    const std::string &passagePoint() const { return point_; }

    static ZasMonteAltCmpDlg *instance_;

private:
    template <class T> T *ctl(int id) const { return dynamic_cast<T *>(control(id)); }
    void onControl(int id, int code);
    void clearOutput();
    void compareReadAltern(int which);
    void cbYear(int which);
    void cbRelease(int which);
    void cbPassPoint();
    void makePanelReleases(int which);
    void makePanelSegments(int which);
    void setText(int id, const std::string &text);

    bool busy_ = false;
    MonteChoice alt_[2];
    std::string point_;               // the current passage point
    std::vector<std::string> points_; // passage points of alternative 1's choice
};
