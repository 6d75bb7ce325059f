// The paged table window shared by the list, check-box and select
// dialogs: margins of 10 with the four corner marks, a button bar at the
// bottom, pages of ten rows behind tabs "A", "B", ... when the table is
// longer, one page of controls re-labelled and refilled as the page
// turns, a window that shrinks by 6 % of its height per row a one-page
// table lacks below ten, OK and Apply disabled while a run is active and
// the value controls while a Monte Carlo run is. The concrete windows lay
// out their header and rows.
#pragma once

#include "app/events.h"
#include "dialogs/dialog_base.h"
#include "dialogs/layout_controls.h"

class datContainer;
class ZatTrelkSlider;

#include <functional>
#include <memory>
#include <string>
#include <vector>

class ZatTableDialogBase : public zDialogFrame {
public:
    ~ZatTableDialogBase() override;

    int kill() override;
    int command(zCommandEvt *e) override;

    // Builds the whole window once the numbers of rows and columns are set.
    virtual void drawDialog(unsigned int = 0);
    virtual void drawStandardLayout() = 0;
    virtual void buildRowColumnControl(zSizer *sizer);
    virtual void showDelta(int show);
    virtual void showDirty(int dirty);
    virtual void cbRunStatusChanged();
    virtual ZatItemIterator *getItemIterator();
    virtual int cbCancel(zEvent *);
    virtual int cbApply(zEvent *);
    virtual int cbApplyAll(zEvent *);
    virtual int cbOK(zEvent *);
    virtual int cbReset(zEvent *);
    virtual int cbResetAll(zEvent *);
    virtual int cbHelp(zEvent *);
    virtual void cbTabSelected(const int newPage, const int oldPage);

    unsigned int numRows = 0;
    unsigned int numCols = 1;
    unsigned int rowsPerPage() const { return rowsPerPage_; }
    unsigned int pages() const { return pages_; }
    unsigned int currentPage() const { return currentPage_; }
    ZatImpTabCtrl *tabControl() const { return tabs_; }
    zPushButton *button(int id) const;
    bool dirtyShown() const { return marks_.shown(); }
    ZatCheckBoxGroup *deltaGroup() const { return delta_; }
    int done() const { return done_; }
    // The client height the layout gave before any shrinking.
    int layoutHeight() const { return layoutHeight_; }

    utImplicit1<const int> evCancel, evApply, evApplyAll, evOK, evReset, evResetAll, evHelp, evTabSelected;
    utImplicit1<ZatItem *> evControlRegistration;

    static void _cbRunStatusChanged(void *receiver);
    static void _cbTabSelected(void *receiver, const int newPage, const int oldPage);

protected:
    ZatTableDialogBase(zWindow *parent, const zResId &layout);
    ZatTableDialogBase(zWindow *parent, zSizer *sizer, unsigned long style, const char *title);
    void consCommon();
    // Announces Cancel when nothing was announced yet. A window with events
    // of its own calls it from its destructor, so listeners detaching on
    // Cancel still find those events alive.
    void cancelOnce();

    // What the concrete window has: the buttons of its bar (left to right),
    // the strip kept free at the top (drop-down boxes) and the ids the run
    // state disables.
    virtual std::vector<ZatButtonSpec> buttonSpecs() const = 0;
    virtual int topStrip() const { return 0; }
    virtual std::vector<int> runDisabled() const { return {ZAT_OK, ZAT_APPLY}; }
    // The interior width the drawn table needs to show its texts (0: the
    // layout's width will do).
    virtual int neededWidth() { return 0; }

    // The interior below the top strip, inside the margins, above the bar.
    zRect bodyArea(const zRect &client) const;
    // The area the table lays out in (the tab page when there are tabs).
    zRect gridArea(const zRect &client) const;
    // Registers a control in the grid and announces it.
    ZatItem *registerControl(zWindow *control, int row, int column, int id, int role);
    // Lays out a table of value sliders: the "Delta" box and a check-all
    // group in a header strip, the column headers, then rowsPerPage_ rows of
    // a label and numCols sliders. A strip boxWidth pixels wide at the right
    // of every row holds a group of boxCount check boxes named boxLabels
    // (none where boxCount is 0).
    void drawValueTable(int boxWidth, const char *const *boxLabels, int boxCount);

    std::vector<std::unique_ptr<zSizer>> sizers_;
    ZatImpTabCtrl *tabs_ = nullptr;
    unsigned int rowsPerPage_ = 10, pages_ = 0, currentPage_ = 0;
    std::vector<zPushButton *> buttons_;
    ZatRowColumnBox *grid_ = nullptr;
    int done_ = 0;
    ZatCheckBoxGroup *delta_ = nullptr;
    ZatCornerMarks marks_;
    int layoutHeight_ = 0;
    bool drawn_ = false;
};

// A rectangle's share [from, to) of its width, as fractions.
zRect zatColumns(const zRect &r, double from, double to);
// Row i of n equal bands of a rectangle.
zRect zatRowBand(const zRect &r, int i, int n);

// A name of a label list; empty past its end, so an empty table never
// reads row 0.
std::string zatNameAt(const std::vector<std::string> &names, int i);
// Shows the label of table row `row` in `w`, or hides `w` where the row lies
// beyond the `rows` rows of the table.
void zatShowRowLabel(zWindow *w, const std::vector<std::string> &labels, unsigned row, unsigned rows);

// For a mediator's control registration: names a row label or column
// header item from the table's labels and shows it. False for other items.
bool zatNameTableItem(ZatItem *item, const std::vector<std::string> &rowLabels,
                      const std::vector<std::string> &columnLabels);

// The handlers a table mediator (`owner`) hears its window's controls
// with; null where its window has no such control.
using ZatBoxHandler = void (*)(void *, const int, const int, const int);
using ZatSliderHandler = void (*)(void *, const double, const int);
struct ZatTableHooks {
    ZatBoxHandler delta = nullptr;    // the "Delta" box of the header strip
    ZatBoxHandler checkAll = nullptr; // the check-all group of the header strip
    ZatBoxHandler rowBoxes = nullptr; // each row's group of boxes
    ZatSliderHandler value = nullptr; // each value slider
};

// A mediator's control registration: a row label or column header is
// named from the table's labels; the header strip's boxes, each row's
// boxes and each value slider are attached to the owner's hooks, and a
// slider takes the range [minValue, maxValue] and is shown.
void zatRegisterTableItem(ZatItem *item, void *owner, const ZatTableHooks &hooks,
                          const std::vector<std::string> &rowLabels, const std::vector<std::string> &columnLabels,
                          double minValue, double maxValue);

// Detaches a mediator (`owner`) from the row controls of a table window:
// every check-box group from each box hook and every value slider from
// the value hook.
void zatDetachRowControls(ZatTableDialogBase *window, void *owner, const ZatTableHooks &hooks);

// What a table mediator shows in the controls of the current page: `value`
// puts table cell `cell` (row by row over the whole table) into a slider,
// `marks` the marks of table row `row` into its group of boxes (either may
// be empty where the window has no such control).
struct ZatTableFill {
    std::function<void(ZatTrelkSlider *slider, unsigned long cell)> value;
    std::function<void(ZatCheckBoxGroup *boxes, unsigned row)> marks;
};
// Refreshes the page from `data` for a table of rowLabels.size() rows and
// `columns` columns: the controls of rows and cells past the table's end
// are hidden, the others filled by `fill` and shown, the row labels named;
// without data every row control is hidden. The corner marks show whether
// the data hold edits. `refreshing` keeps a refresh from starting inside
// another.
void zatFillTable(int &refreshing, ZatTableDialogBase *window, datContainer *data,
                  const std::vector<std::string> &rowLabels, size_t columns, const ZatTableFill &fill);
