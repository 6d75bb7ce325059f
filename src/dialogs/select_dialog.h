// The select dialog: a table of numbers held by one select data control
// for a pair of keys (a site and a species) picked in two drop-down boxes.
// Every cell is a value slider, ten rows to a page. One or two boxes at
// the end of each row carry a change further: the first ("D" for dams,
// "R" for reaches) to the other sites or grouped rows, the second ("S") to
// the other species.
#pragma once

#include "dialogs/table_dialog.h"

class idcSelectBase;
class datContainer;

class ZatSelectDialogBase : public ZatTableDialogBase {
public:
    // checkColumns: 1 or 2; damFlag: the first box is "D" (else "R").
    ZatSelectDialogBase(zWindow *parent, const zResId &layout, int checkColumns, int damFlag);
    ~ZatSelectDialogBase() override;

    int command(zCommandEvt *e) override;
    void drawStandardLayout() override;
    // The mark of check column `column` of a table row; -1 beyond the table.
    virtual int isBoxChecked(unsigned int column, unsigned int row);
    virtual void setCheckBox(unsigned int column, unsigned int value, unsigned int row);

    void addComboBoxText(const char *text, unsigned int box);
    int selectComboBox(int index, int box);
    std::string getComboBoxText(int box);
    void hideComboBox(unsigned int box);
    zComboBoxBase *comboBox(unsigned int box) const { return box < 2 ? combo_[box] : nullptr; }
    int checkColumns() const { return checkColumns_; }
    const std::vector<std::string> &checkLabels() const { return checkLabels_; }

    utImplicit1<const int> evCombo1Selected, evCombo2Selected;

protected:
    std::vector<ZatButtonSpec> buttonSpecs() const override;
    int topStrip() const override { return 30; }
    std::vector<int> runDisabled() const override { return {ZAT_OK, ZAT_APPLY, ZAT_APPLYALL}; }

private:
    int checkColumns_;
    int damFlag_;
    std::vector<int> marks_;
    std::vector<std::string> checkLabels_;
    std::vector<const char *> checkLabelPtrs_;
    zComboBoxBase *combo_[2] = {nullptr, nullptr};
    // The entry each list showed when the rows were last filled.
    int comboShown_[2] = {-1, -1};
};

class ZatSelectDialogMedBase {
public:
    ZatSelectDialogMedBase(idcSelectBase *control, ZatSelectDialogBase *window, const char *caption);
    virtual ~ZatSelectDialogMedBase();
    ZatSelectDialogMedBase(const ZatSelectDialogMedBase &) = delete;
    ZatSelectDialogMedBase &operator=(const ZatSelectDialogMedBase &) = delete;

    virtual void listUpdate();
    virtual void RegisterEvents();
    void unRegisterEvents();
    virtual void cbApply(const int);
    virtual void cbApplyAll(const int);
    virtual void cbOK(const int);
    virtual void cbCancel(const int);
    virtual void cbReset(const int);
    virtual void cbResetAll(const int);
    virtual void cbHelp(const int);
    virtual void cbTabSelected(const int);
    virtual void cbComboSelected(const int);
    virtual void cbControlRegistration(ZatItem *item);
    virtual void cbEditSliderDoubleModified(const double value, const int id);
    virtual void cbDeltaModified(const int index, const int state, const int group);
    virtual void cbCheckAllModified(const int index, const int state, const int group);
    virtual void cbCheckBoxModified(const int index, const int state, const int group);
    virtual void cbInvalidate();

    ZatSelectDialogBase *window() const { return window_; }
    int singleSite() const { return singleSite_; }
    // The container of the two selected keys, or null.
    datContainer *shown();

    utImplicit1<ZatSelectDialogMedBase *> evDone;

    static void _cbApply(void *r, const int v);
    static void _cbApplyAll(void *r, const int v);
    static void _cbOK(void *r, const int v);
    static void _cbCancel(void *r, const int v);
    static void _cbReset(void *r, const int v);
    static void _cbResetAll(void *r, const int v);
    static void _cbHelp(void *r, const int v);
    static void _cbTabSelected(void *r, const int v);
    static void _cbComboSelected(void *r, const int v);
    static void _cbControlRegistration(void *r, ZatItem *item);
    static void _cbEditSliderDoubleModified(void *r, const double v, const int id);
    static void _cbDeltaModified(void *r, const int a, const int b, const int c);
    static void _cbCheckAllModified(void *r, const int a, const int b, const int c);
    static void _cbCheckBoxModified(void *r, const int a, const int b, const int c);
    static void _cbInvalidate(void *r);

protected:
    void finish();
    ZatSelectDialogBase *window_;
    int busy_ = 0;
    int refreshing_ = 0;
    int delta_ = 0;
    idcSelectBase *control_;
    int singleSite_ = 0;
};
