// The Monte Carlo analysis window: the user picks an alternative, one of
// its years, a release (or all releases) and a passage point, survival or
// travel time and a frequency or cumulative histogram; "Plot" computes
// over the games of that year the histogram, its statistics, the
// passage-weighted day of passage and the route passage fractions, shows
// the numbers and hands the histogram to its graph; "Print" copies the
// numbers into a text-output window.
#pragma once

#include "kit/controls.h"
#include "tools/monte_analysis_model.h"
#include "tools/monte_selection.h"

#include <string>
#include <vector>

class ZatTextOutDialog;
class ZatGraphDataToken;
class ZatGraphDialog;
class ZatGraphMediator;

class ZasMonteAnalDlg : public zDialogFrame {
public:
    explicit ZasMonteAnalDlg(zWindow *parent);
    ~ZasMonteAnalDlg() override;
    int command(zCommandEvt *) override { return 0; }

    // The open window, or a new one when a parent is given.
    static ZasMonteAnalDlg *instance(zWindow *parent);
    void altsUpdated();
    // Lists the alternatives of the working directory again when they
    // changed, keeping the chosen one and its results when it is still
    // there. Cheap when nothing changed (one look at the directory).
    void refreshAlternatives();
    void cbCompute();
    // The text-output window of "Print", or null when there is nothing to print.
    ZatTextOutDialog *cbPrint();

    const AnalysisResult &result() const { return result_; }
    const std::string &passagePoint() const { return point_; }
    // The histogram's title and x-axis text of the last Plot.
    const std::string &graphTitle() const { return graphTitle_; }
    const std::string &graphXText() const { return graphXText_; }

    // The companion graph window of the histogram (null once closed) and
    // the token it draws.
    ZatGraphDialog *graphWindow() const { return graphGone_ ? nullptr : graph_; }
    ZatGraphDataToken *graphToken() const { return graphGone_ ? nullptr : token_; }

    static ZasMonteAnalDlg *instance_;
    static void _cbGraphRemoved(void *receiver);

private:
    template <class T> T *ctl(int id) const { return dynamic_cast<T *>(control(id)); }
    void onControl(int id, int code);
    void setText(int id, const std::string &text);
    std::string textOf(int id) const;
    void invalidate();
    void readAltern();
    void cbYear();
    void cbRelease();
    void cbPassPoint();
    void makePanelReleases();
    void makePanelSegments();
    void setTextValues();
    void setKind(int radio);
    // The typed bin size taken as the one in force (true), or refused with
    // its range: the field shows the size in force again, then a box says
    // why.
    bool takeBinSize();
    void CreateGraphWindow();
    void DestroyGraphWindow();
    void cbGraphRemoved();
    void showHistogram();

    bool busy_ = false;
    MonteChoice choice_;
    std::vector<std::string> points_;
    std::string point_;
    AnalysisResult result_;
    std::string graphTitle_, graphXText_;
    std::string binInForce_ = "0.02";
    ZatGraphDataToken *token_ = nullptr;      // owned by the mediator
    ZatGraphMediator *mediator_ = nullptr;    // deletes itself with the window
    ZatGraphDialog *graph_ = nullptr;
    bool graphGone_ = false;
    bool closing_ = false;
};
