// The schedule tool: the series of an editable graph as a list of periods
// of equal value ("start-stop: value"), and one value set over a range of
// days with "<<==". Every change goes through the graph's editable token
// into its data control, so the graph, the tool and every other window on
// the same data follow. One tool per editable graph window.
#pragma once

#include "app/events.h"
#include "dialogs/dialog_base.h"
#include "kit/controls.h"

#include <string>

class ZatEditGraphDataToken;

class ZatScheduleTool : public zDialogFrame {
public:
    // The parent is not used (a top-level window). large: 1 the 10-point
    // layout, 0 the 8-point one, -1 as the main window chooses.
    ZatScheduleTool(zWindow *parent, ZatEditGraphDataToken *token, int large = -1);
    ~ZatScheduleTool() override;

    void AttachEvents();
    void DetachEvents();
    void FillFromToken();
    void cbFilled() { FillFromToken(); }
    void cbInvalidate() { FillFromToken(); }
    virtual void cbRunStatusChanged();
    static void _cbFilled(void *r);
    static void _cbInvalidate(void *r);
    static void _cbRunStatusChanged(void *r);
    // "<start>-<stop>: <value>", the value as its field would take it back
    // (idcFieldText).
    static std::string Format(int start, int stop, double value);

    int command(zCommandEvt *e) override;
    int kill() override;

    zListBox *periodList() const { return list_; }
    zEditLine *startEdit() const { return start_; }
    zEditLine *stopEdit() const { return stop_; }
    zEditLine *valueEdit() const { return value_; }
    bool marksShown() const;
    // What the user typed into Start Day, Stop Day and Value and did not
    // set with "<<==" is set now, as "<<==" would (OK, Apply and Apply
    // All, the tool's own or its graph's, come without it): true when
    // nothing was typed or it was set; false when it was refused (its box
    // said why; the fields keep the text).
    bool takeTyped();
    // Whether a field differs from what the tool last put into it.
    bool typedUnset() const { return unset_.typed(); }

    utImplicit0 evClosing; // the tool is being destroyed

private:
    // "<<==": false when refused (said in a box).
    bool setRange();
    // A series held to others (a storage basin's volume and outflow by its
    // limits and its inflow) may not take the value on every day of the
    // range just set: a box says which days hold what, and where it took.
    void sayHeld(int start, int stop, double value);
    // The dates of the days in Start Day and Stop Day, beside their names.
    void showDates();
    ZatEditGraphDataToken *token_;
    zEditLine *start_, *stop_, *value_;
    zListBox *list_;
    zStaticText *legend_, *title_;
    zStaticText *startDate_, *stopDate_;
    zWindow *ok_, *apply_, *applyAll_;
    zWindow *marks_[4] = {};
    // The three fields as the tool last filled or set them.
    ZatUnsetRange unset_;
};
