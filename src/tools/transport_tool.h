// The Transport Tool: the editor of every dam's transport operation. It
// works on a local list of copies (ZatTransportCopies): the user picks a
// transport by its dam and edits when transportation starts (on a day or
// above a daily count), how often and when it restarts, when it stops,
// the separation rule with its species and the transport speed; creates
// transports for further dams and deletes them. Apply writes the selected
// copy to its dam, Apply All replaces the transport of every dam by the
// list. It also opens the table of separation success fractions. One tool
// at a time (theTransportTool_).
#pragma once

#include "kit/controls.h"
#include "tools/transport_copies.h"

#include <vector>

class ZatCornerMarks;
class ZatImConScroller;

class ZatTransportTool : public zDialogFrame {
public:
    // The eight rows of edit field and slider.
    enum Row { Start, Restart, EndDay, EndCount, LowDays, HighFlow, Passage, Speed, RowCount };

    explicit ZatTransportTool(zWindow *parent);
    ~ZatTransportTool() override;
    static ZatTransportTool *instance();

    void updateDialog();
    void cbCreate();
    void cbDelete();
    void cbApply();
    // false when a copy cannot be written: then nothing is written.
    bool cbApplyAll();
    void cbReset();
    void cbResetAll();
    void cbOK();
    void cbCancel();
    void cbPurgeAll();
    void cbRunStatusChanged();
    // A row's edit field was left or Return pressed: a whole number within
    // the row's range is stored; one outside it ("<v> is outside the range
    // [lo - hi].") and other text are refused with a message and the field
    // shows the value in force again.
    void editChanged(Row row);
    // A row's slider settled at pos.
    void scrollChanged(Row row, int pos);
    // The reach chosen in the reach box, or null.
    river_segment *getReach() const;
    // The reaches the reach box offers, in the river's segment list order:
    // those below the dam chosen in the dam box, every reach while none is.
    const std::vector<river_segment *> &offeredReaches() const { return reachOffer_; }

    int command(zCommandEvt *e) override;
    int kill() override;

    ZatTransportCopies &copies() { return copies_; }
    zComboBoxBase *combo(int id) const { return dynamic_cast<zComboBoxBase *>(control(id)); }
    zEditLine *edit(Row row) const;
    zScrollBarCtrl *slider(Row row) const;
    zButton *button(int id) const { return dynamic_cast<zButton *>(control(id)); }
    bool dirtyShown() const;
    // The texts greyed with a row: its name, the low and the high end of its range.
    const std::vector<zWindow *> &rowTexts(Row row) const { return rowTexts_[row]; }
    int busy() const { return busy_; }

    struct RowScroll {
        ZatTransportTool *tool;
        Row row;
    };

private:
    void consCommon();
    void AttachEvents();
    void DetachEvents();
    // The row's value in force: the current copy's (its whole part), or
    // the tool's default without one.
    long valueInForce(Row row) const;
    // The row's value into the current copy.
    void store(Row row, long value);
    void showDateFor(Row row, long value);
    void setDirty();
    // After Apply or Apply All wrote to the dams: passage outputs out of
    // date, the dialog, the map and every graph follow. Never after a
    // refusal: nothing was written then.
    void afterWrite();
    // Offers the reaches below `dam` (every reach for null) in the reach
    // box, keeping the chosen one when it stays on offer.
    void offerReachesBelow(river_segment *dam);
    static void _cbPurgeAll(void *r);
    static void _cbRunStatusChanged(void *r);

    ZatTransportCopies copies_;
    ZatImConScroller *scrollers_[RowCount] = {};
    RowScroll rowScroll_[RowCount] = {};
    std::vector<zWindow *> rowTexts_[RowCount]; // greyed with their row
    ZatCornerMarks *marks_ = nullptr;
    int open_ = 0;
    int busy_ = 0;
    bool inRun_ = false; // the current copy's dam has a transport in the run
    std::vector<river_segment *> reachOffer_;
    river_segment *offeredFor_ = nullptr; // the dam the reach box was filled for
    bool offered_ = false;                // the reach box was filled at all
};

// Opens the tool, or shows the one already open.
zWindow *openTransportTool();
