// The schedule dialog: the season schedule of one site, held by a
// schedule data control, shown as a list of periods (runs of days with
// the same value, or with the same 24-hour pattern) and rewritten over a
// range of days with the "<<==" button. A day schedule holds 366 values,
// one per day; an hour schedule 8784 flags, hour h of day d at 24 d + h.
#pragma once

#include "app/events.h"
#include "dialogs/dialog_base.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class idcScheduleBase;
class datContainer;

class ZatScheduleDialogBase : public zDialogFrame {
public:
    // Layout 600 (10-point) or 840 (8-point).
    ZatScheduleDialogBase(zWindow *parent, const zResId &layout);
    ~ZatScheduleDialogBase() override;

    int kill() override;
    int command(zCommandEvt *e) override;
    virtual void cbRunStatusChanged();
    virtual void showDirty(int dirty);
    bool dirtyShown() const { return marks_.shown(); }
    int done() const { return done_; }

    int selectComboBox(int item, unsigned n);
    void addComboBoxText(const char *text, unsigned n);
    std::string getComboBoxText(unsigned n);
    void showComboBox(int show, unsigned n);
    void addListBoxText(const char *text, unsigned n);
    std::string getListBoxText(unsigned n);
    void selectListBox(int item, unsigned n);
    void clearListBox(unsigned n);
    void setListBoxLabel(const char *text, unsigned n);
    void showListBox(int show, unsigned n);
    void setEditBoxText(const char *text, unsigned n);
    std::string getEditBoxText(unsigned n);
    void setEditBoxLabel(const char *text, unsigned n);
    void showEditBox(int show, unsigned n);
    int isBoxChecked();
    void setCheckBox(int on);
    void setCheckBoxText(const char *text);
    void showCheckBox(int show);
    void setTitleText(const char *text);
    void showTitleText(int show);

    // The bound controls (tests drive them).
    zComboBoxBase *combo(unsigned n) const { return n < 2 ? combo_[n] : nullptr; }
    zListBox *list(unsigned n) const { return n < 2 ? list_[n] : nullptr; }
    zEditLine *edit(unsigned n) const { return n < 4 ? edit_[n] : nullptr; }
    zCheckBox *checkBox() const { return check_; }
    zStaticText *titleText() const { return title_; }
    zStaticText *listLabel(unsigned n) const { return n < 2 ? listLabel_[n] : nullptr; }
    zStaticText *editLabel(unsigned n) const { return n < 4 ? editLabel_[n] : nullptr; }

    // Sets what was typed into the fields and not set with "<<==", as
    // "<<==" does (the mediator's): OK, Apply, Apply All and the choice of
    // another site in a drop-down list do it first, and do nothing more
    // when it gives false (refused, its box said why; the window stays
    // open on the site shown). Cancel drops it.
    std::function<bool()> setTyped;
    // Whether a field differs from what the window last put into it.
    bool typedUnset() const { return unset_.typed(); }

    utImplicit1<const int> evCancel, evApply, evApplyAll, evOK, evReset, evResetAll, evHelp, evCombo1Selected,
        evCombo2Selected, evList1Selected, evList2Selected, evLeftArrow;

    static void _cbRunStatusChanged(void *receiver);

private:
    // setTyped's step: true when nothing was typed, the window is closed
    // or what was typed was set; false when it was refused.
    bool takeTyped();

    zComboBoxBase *combo_[2] = {nullptr, nullptr};
    zStaticText *title_ = nullptr;
    zListBox *list_[2] = {nullptr, nullptr};
    zStaticText *listLabel_[2] = {nullptr, nullptr};
    zEditLine *edit_[4] = {nullptr, nullptr, nullptr, nullptr};
    zStaticText *editLabel_[4] = {nullptr, nullptr, nullptr, nullptr};
    zCheckBox *check_ = nullptr;
    ZatCornerMarks marks_;
    // The fields "<<==" reads, as last filled.
    ZatUnsetRange unset_;
    // The entry of each drop-down list the window shows (what was typed
    // belongs to it while the user chooses another).
    int siteShown_[2] = {0, 0};
    int done_ = 0;
};

class ZatScheduleDialogMedBase {
public:
    ZatScheduleDialogMedBase(idcScheduleBase *control, ZatScheduleDialogBase *window, const char *caption);
    virtual ~ZatScheduleDialogMedBase();
    ZatScheduleDialogMedBase(const ZatScheduleDialogMedBase &) = delete;
    ZatScheduleDialogMedBase &operator=(const ZatScheduleDialogMedBase &) = delete;

    virtual void RegisterEvents();
    void unRegisterEvents();
    virtual void cbApply(const int);
    virtual void cbApplyAll(const int);
    virtual void cbOK(const int);
    virtual void cbCancel(const int);
    virtual void cbReset(const int);
    virtual void cbResetAll(const int);
    virtual void cbHelp(const int);
    virtual void cbComboSelected(const int);
    virtual void cbList1Selected(const int);
    virtual void cbList2Selected(const int);
    virtual void cbLeftarrow(const int);
    // "<<==": the range in the fields set; false when refused (said in a
    // box) or the mediator ended meanwhile.
    bool setRange();
    virtual void cbInvalidate();
    // Refills the period list and selects the period holding `day`.
    void updateDialog(int day, int);

    ZatScheduleDialogBase *window() const { return window_; }
    // The container of the two selected keys, or null.
    datContainer *shown();

    utImplicit1<ZatScheduleDialogMedBase *> evDone;

    static void _cbApply(void *r, const int v);
    static void _cbApplyAll(void *r, const int v);
    static void _cbOK(void *r, const int v);
    static void _cbCancel(void *r, const int v);
    static void _cbReset(void *r, const int v);
    static void _cbResetAll(void *r, const int v);
    static void _cbHelp(void *r, const int v);
    static void _cbComboSelected(void *r, const int v);
    static void _cbList1Selected(void *r, const int v);
    static void _cbList2Selected(void *r, const int v);
    static void _cbLeftarrow(void *r, const int v);
    static void _cbInvalidate(void *r);

protected:
    void finish();
    // Shows a refusal of the "<<==" button; false when the mediator ended
    // while the question was open.
    bool refuse(const char *text);

    ZatScheduleDialogBase *window_;
    int busy_ = 0;
    idcScheduleBase *control_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The period texts of a schedule, as the window lists them: "%d-%d:" and
// the value held in its field's form (idcFieldText) for a day schedule,
// "%d-%d" for an hour schedule (empty for any other container), and the
// "on" intervals "%d-%d" of one day of an hour schedule.
std::vector<std::string> zatSchedulePeriods(const datContainer *c);
std::vector<std::string> zatScheduleHours(const datContainer *c, int day);
