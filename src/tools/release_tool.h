// The Release Tool: the editor of the run's releases. It works on a local
// list of copies (ZatReleaseCopies): the user picks a release by site,
// species and stock, creates and deletes releases, and edits the release
// day, the smolt onset and finish days and the fish length with sliders and
// edit fields; the fish released per day are edited in the release graph
// beside it. Apply writes the selected copy into the run, Apply All
// replaces the run's release list by the local list; Reset and Reset All
// reload the copies from the run. One tool at a time (theReleaseTool_).
#pragma once

#include "graphs/data/release_token.h"
#include "kit/controls.h"
#include "tools/release_copies.h"

#include <functional>
#include <string>

class ZatCornerMarks;
class ZatImConScroller;
class ZatGraphDialog;
class ZasReleaseEGM;

class ZatReleaseTool : public zDialogFrame, public ZasReleaseEditor {
public:
    // Opens on a site (its first release, or none).
    ZatReleaseTool(zWindow *parent, const char *site);
    // Opens on the site, species and stock shown when the tool was last
    // closed with OK or Cancel.
    explicit ZatReleaseTool(zWindow *parent);
    ~ZatReleaseTool() override;

    // The single tool, or null.
    static ZatReleaseTool *instance();

    void selectRelease(const char *site);
    void selectRelease(int n);
    void updateDialog();
    void saveLocation();

    // ZasReleaseEditor
    release *currentRelease() override { return copies_.current(); }
    void markCurrentChanged() override;
    int currentChanged() override { return copies_.currentChanged() ? 1 : 0; }
    void cbApply() override;
    void cbApplyAll() override;
    void cbReset() override;
    void cbResetAll() override;
    void cbOK() override;
    void cbCancel() override;

    void cbCreate();
    void cbDelete();
    void cbHelp();
    void cbComboSelChange();
    void cbComboSelExisting();
    void cbGraphUpdate(const char *name, const int type);
    void cbPurgeAll();
    void cbRunStatusChanged();
    // A row's edit field was left or Return pressed (row 0 release day,
    // 1 onset, 2 finish, 3 length). False when what it held was refused
    // (the box said why; the field shows the value in force again).
    bool editChanged(int row);
    // Every field whose text is not its value in force read as if left
    // (OK and the Apply buttons, also the graph's, and the choice of
    // another release come without the focus leaving a field), then the
    // range typed into the graph's Schedule Tool and not set, for the
    // release shown; false at the first refused.
    bool takeTypedFields();
    // Whether a field's text is not its value in force, or a range typed
    // into the graph's Schedule Tool is not set.
    bool typedUnset() const;
    // A row's slider settled at pos.
    void scrollChanged(int row, int pos);
    // The date text for the row's field (day rows), or empty.
    void setDateToField(int row);

    int command(zCommandEvt *e) override;
    // A close from the window manager deletes the tool without applying
    // or saving.
    int kill() override;

    ZatReleaseCopies &copies() { return copies_; }
    ZasReleaseEGDT *token() const { return token_; }
    ZatGraphDialog *graphWindow() const { return graph_; }
    ZasReleaseEGM *graphMediator() const { return graphMediator_; }
    bool dirtyShown() const;
    zComboBoxBase *combo(int id) const { return dynamic_cast<zComboBoxBase *>(control(id)); }
    zEditLine *edit(int row) const;
    zScrollBarCtrl *slider(int row) const;
    zWindow *item(int id) const { return control(id); }

    static std::string csSiteSave_, csSpeciesSave_, csStockSave_;

    // The receiver of one row's scroller adapter.
    struct RowScroll {
        ZatReleaseTool *tool;
        int row;
    };

private:
    void consCommon();
    void AttachEvents();
    void DetachEvents();
    // After every write to the run: passage outputs out of date, the
    // dialog, the map and every graph follow.
    void afterWrite();
    // Another release shown (or none): what was typed for the release
    // shown is taken for it first (takeTypedFields), then the site,
    // species and stock boxes show the user's choice again (taking it
    // showed the release typed for) and `choose` picks the next, so the
    // release shown is the one the boxes name, or none with Create making
    // it where they say; refused, the release shown stays, its boxes as
    // they were. A choice that changed nothing (false: a Create refused
    // with its box) leaves the boxes as the user set them.
    void changeRelease(const std::function<bool()> &choose);
    static void _cbPurgeAll(void *r);
    static void _cbGraphGone(void *r);
    static void _cbInvalidate(void *r);
    static void _cbRunStatusChanged(void *r);
    static void _cbGraphUpdate(void *r, const char *name, const int type);

    ZatReleaseCopies copies_;
    ZatImConScroller *scrollers_[4] = {};
    RowScroll rowScroll_[4] = {};
    ZasReleaseEGDT *token_ = nullptr;
    ZatGraphDialog *graph_ = nullptr;
    ZasReleaseEGM *graphMediator_ = nullptr; // graph_'s, gone with it
    ZatCornerMarks *marks_ = nullptr;
    // Site, species and stock as the dialog last showed them.
    std::string shownBoxes_[3];
    int open_ = 0;
    int busy_ = 0;
    // The copies were made while a Monte Carlo run works: they are the
    // releases of the alternative it runs, and the title says so until
    // the run's end makes them again.
    bool ofRunningAlternative_ = false;
};

// The title's mark on copies made during a Monte Carlo run.
extern const char *const kReleaseToolAlternativeMark;

// Opens the tool on a site (empty: the saved texts) or, when it is open,
// shows it and selects the site.
zWindow *openReleaseTool(const std::string &site);
