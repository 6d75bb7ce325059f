// Report windows: the user picks report variables and the objects they
// belong to from up to four lists, and "View" shows the report of the
// current category (or "View All" of every category with a selection) in a
// text-output window, as pages of fixed-width columns at the chosen line
// length. The generic window is driven by a category table of the report
// back end; the input report covers the model's inputs, the Monte Carlo
// report the results of the alternatives.
#pragma once

#include "kit/controls.h"

#include <string>

struct report_info;
struct report_struct;
class ZatTextOutDialog;

class ZatDataReportTool : public zDialogFrame {
public:
    // The first of the four selection lists.
    static constexpr int L_FIRST_LIST = 620;
    ZatDataReportTool(zWindow *parent, report_info *info, int keepSelections, const char *caption,
                      int helpPage);
    ~ZatDataReportTool() override;
    int command(zCommandEvt *) override { return 0; }

    void updateDialog();
    // "View" (all false) and "View All" (all true): the text-output window
    // that shows the report, or null when no report file could be made.
    ZatTextOutDialog *view(bool all);
    void cbClear();
    void cbClearAll();
    int currentCategory() const { return current_; }
    int categoryCount() const { return nCategories_; }

protected:
    template <class T> T *ctl(int id) const { return dynamic_cast<T *>(control(id)); }

private:
    void onControl(int id, int code);
    void cbCategory();
    void cbLbSel(int list);
    void setReportStruct(report_struct *rs, int listId, int titleId);
    void getSelections(report_struct *rs, int listId);
    void clearSettings(report_struct *rs);
    void clearSettingsType(int category);
    void clearListSelections();
    void getLineLength();
    // Lays the lists in use (up to listId) side by side, each wide enough
    // for its longest name as far as the screen allows, keeps Done and Help
    // at the right edge and fits the window around them.
    void adjustSize(int listId);
    void place(int id, const zRect &r);
    // The report_struct a list of the current category shows (0..3).
    report_struct *structOfList(int list);

    int current_ = 0;
    bool busy_ = false;
    int helpPage_ = 78;
    int keepSelections_ = 0;
    report_info *info_ = nullptr;
    int nCategories_ = 0;
    // Where the layout puts the titles, the lists and the buttons.
    zRect layoutTitle_[4], layoutList_[4], layoutClearAll_, layoutDone_, layoutHelp_, layoutCategory_;
    int lastListId_ = L_FIRST_LIST;
};

// The input report ("Input Report Tool"): dams, reservoirs, headwaters,
// species, stocks, transport and the run.
class ZasInputReportTool : public ZatDataReportTool {
public:
    explicit ZasInputReportTool(zWindow *parent);
    ~ZasInputReportTool() override;
    // The open window, else a new one.
    static ZasInputReportTool *instance(zWindow *parent);
    static ZasInputReportTool *instance_;
};

// The Monte Carlo report ("Monte Report Tool"): alternative years,
// releases and passage points of the alternatives' results.
class ZasMonteReportTool : public ZatDataReportTool {
public:
    explicit ZasMonteReportTool(zWindow *parent);
    ~ZasMonteReportTool() override;
    // The open window, or a new one only when a parent is given.
    static ZasMonteReportTool *instance(zWindow *parent);
    // The alternatives or their results changed.
    void altsUpdated();
    static ZasMonteReportTool *instance_;
};
