// Report windows: the user picks report variables and the objects they
// belong to from up to four lists, and "View" shows the report of the
// current category (or "View All" of every category with a selection) in a
// text-output window, as pages of fixed-width columns at the chosen line
// length. The generic window is driven by a category table of the report
// back end; the input report covers the model's inputs, the Monte Carlo
// report the results of the alternatives. The lists follow the model (the
// input report's after each global event, every list before each View),
// and a row always acts on the item whose name it shows.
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
    // The model's items changed (a global event): every list shows the
    // items its back end holds now, with the user's choices of those still
    // present. Nothing while a run is active.
    void followModel();
    int currentCategory() const { return current_; }
    int categoryCount() const { return nCategories_; }

protected:
    template <class T> T *ctl(int id) const { return dynamic_cast<T *>(control(id)); }
    // Brings the back end's own sources up to date before a View.
    virtual void followSources() {}
    // Whether the lists hold the model's items, whose changes the global
    // events announce.
    virtual bool listsModelItems() const { return true; }

private:
    void onControl(int id, int code);
    void cbCategory();
    void cbLbSel(int list);
    void setReportStruct(report_struct *rs, int listId, int titleId);
    // A list's rows into its report_struct, by name; a list whose rows
    // no longer show the struct's items is shown anew (list 0..3).
    void getSelections(report_struct *rs, int list);
    void clearSettings(report_struct *rs);
    void clearSettingsType(int category);
    void clearListSelections();
    void getLineLength();
    // Lays the lists in use (up to listId) side by side, each wide enough
    // for its longest name as far as the screen allows, keeps Done and Help
    // at the right edge and fits the window around them.
    void adjustSize(int listId);
    void place(int id, const zRect &r);
    static void _cbModelChanged(void *receiver);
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

protected:
    void followSources() override;
    // Its lists hold the alternatives' results, which change only by a
    // Monte Carlo run or the Monte Carlo tool (altsUpdated) and are looked
    // at again before each View.
    bool listsModelItems() const override { return false; }
};
