// The mediator of the time-of-day window: a value per six-hour block of
// the day for one dam and one species (the dam predation probabilities),
// four rows of value sliders labelled by their hours and three check
// columns per row: "T" ties the row to every other tied row, "D" applies
// an edit to every dam, "S" to every species.
#pragma once

#include "dialogs/dialog_base.h"

class idcTimeBase;
class datContainer;

class ZasDialogMedTimeBase : public ZatDialogMedBase {
public:
    ZasDialogMedTimeBase(idcTimeBase *control, ZatDialogBase *window, const char *caption);
    ~ZasDialogMedTimeBase() override;

    void listUpdate() override;
    void cbApply(const int) override;
    void cbApplyAll(const int) override;
    void cbReset(const int) override;
    void cbControlRegistration(ZatItem *item) override;
    void cbEditSliderDoubleModified(const double value, const int row) override;
    // Fills the dam and species boxes (and the control's key lists).
    void addListItems();

private:
    // The container of the selected dam and species, or null.
    datContainer *shown();
    int word_ = 0;
    idcTimeBase *timeControl_;
};

// Opens the time-of-day window of a request id (428: the dam predation
// probabilities) on the main window; null for any other id.
zWindow *zasOpenTimeBaseDialog(int requestId);
