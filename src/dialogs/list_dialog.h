// The list dialog: a table of numbers held by one list data control, one
// row per item and one value slider per column, ten rows to a page. A
// "G" box at the end of a row makes the row a member of a group: moving a
// slider of a marked row writes the same value into the same column of
// every marked row. The window builds and shows the controls; the
// mediator fills them from the control's cache and writes the user's
// changes into it.
#pragma once

#include "dialogs/table_dialog.h"

class idcListBase;

class ZatListDialogBase : public ZatTableDialogBase {
public:
    ZatListDialogBase(zWindow *parent, const zResId &layout);
    ZatListDialogBase(zWindow *parent, zSizer *sizer, unsigned long style, const char *title);

    void drawStandardLayout() override;
    // The mark of a table row; -1 beyond the table.
    virtual int isBoxChecked(unsigned int row);
    virtual void setCheckBox(unsigned int value, unsigned int row);

protected:
    std::vector<ZatButtonSpec> buttonSpecs() const override;

private:
    std::vector<int> marks_;
    std::vector<std::string> groupLabels_{"G"};
    std::vector<const char *> groupLabelPtrs_;
};

class ZatListDialogMedBase {
public:
    ZatListDialogMedBase(idcListBase *control, ZatListDialogBase *window, const char *caption);
    virtual ~ZatListDialogMedBase();
    ZatListDialogMedBase(const ZatListDialogMedBase &) = delete;
    ZatListDialogMedBase &operator=(const ZatListDialogMedBase &) = delete;

    virtual void listUpdate();
    virtual void RegisterEvents();
    void unRegisterEvents();
    virtual void cbApply(const int);
    virtual void cbOK(const int);
    virtual void cbCancel(const int);
    virtual void cbReset(const int);
    virtual void cbHelp(const int);
    virtual void cbTabSelected(const int);
    virtual void cbControlRegistration(ZatItem *item);
    virtual void cbEditSliderDoubleModified(const double value, const int id);
    virtual void cbDeltaModified(const int index, const int state, const int group);
    virtual void cbCheckAllModified(const int index, const int state, const int group);
    virtual void cbCheckBoxModified(const int index, const int state, const int group);
    virtual void cbInvalidate();

    ZatListDialogBase *window() const { return window_; }
    int deltaState() const { return delta_; }

    utImplicit1<ZatListDialogMedBase *> evDone;

    static void _cbApply(void *r, const int v);
    static void _cbOK(void *r, const int v);
    static void _cbCancel(void *r, const int v);
    static void _cbReset(void *r, const int v);
    static void _cbHelp(void *r, const int v);
    static void _cbTabSelected(void *r, const int v);
    static void _cbControlRegistration(void *r, ZatItem *item);
    static void _cbEditSliderDoubleModified(void *r, const double v, const int id);
    static void _cbDeltaModified(void *r, const int a, const int b, const int c);
    static void _cbCheckAllModified(void *r, const int a, const int b, const int c);
    static void _cbCheckBoxModified(void *r, const int a, const int b, const int c);
    static void _cbInvalidate(void *r);

protected:
    void finish();
    ZatListDialogBase *window_;
    int busy_ = 0;
    int refreshing_ = 0;
    int delta_ = 0;
    idcListBase *control_;
};
