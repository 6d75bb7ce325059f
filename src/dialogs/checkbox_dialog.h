// The check-box dialog: a matrix of on/off settings held by one list data
// control, one row of boxes per item, ten rows to a page. A box stands for
// a cell holding 1.0 (ticked) or 0.0. The mediator's doBoxInteractions
// decides what a tick does to the other boxes; the base rule keeps exactly
// one box of a row ticked.
#pragma once

#include "dialogs/table_dialog.h"

class idcListBase;
class datContainer;

class ZatCheckBoxDialogBase : public ZatTableDialogBase {
public:
    ZatCheckBoxDialogBase(zWindow *parent, const zResId &layout);
    ZatCheckBoxDialogBase(zWindow *parent, zSizer *sizer, unsigned long style, const char *title);
    void drawStandardLayout() override;

protected:
    std::vector<ZatButtonSpec> buttonSpecs() const override;

private:
    std::vector<std::string> boxLabels_;
    std::vector<const char *> boxLabelPtrs_;
};

class ZatCheckBoxDialogMedBase {
public:
    ZatCheckBoxDialogMedBase(idcListBase *control, ZatCheckBoxDialogBase *window, const char *caption);
    virtual ~ZatCheckBoxDialogMedBase();
    ZatCheckBoxDialogMedBase(const ZatCheckBoxDialogMedBase &) = delete;
    ZatCheckBoxDialogMedBase &operator=(const ZatCheckBoxDialogMedBase &) = delete;

    virtual void listUpdate();
    virtual void RegisterEvents();
    void unRegisterEvents();
    // What a tick (value 1) or untick (0) of (row, column) does to the
    // other cells; the box itself is stored afterwards.
    virtual void doBoxInteractions(int row, int column, int value);
    virtual void cbApply(const int);
    virtual void cbOK(const int);
    virtual void cbCancel(const int);
    virtual void cbReset(const int);
    virtual void cbHelp(const int);
    virtual void cbTabSelected(const int);
    virtual void cbControlRegistration(ZatItem *item);
    virtual void cbCheckBoxModified(const int index, const int state, const int group);
    virtual void cbInvalidate();

    ZatCheckBoxDialogBase *window() const { return window_; }
    utImplicit1<ZatCheckBoxDialogMedBase *> evDone;

    static void _cbApply(void *r, const int v);
    static void _cbOK(void *r, const int v);
    static void _cbCancel(void *r, const int v);
    static void _cbReset(void *r, const int v);
    static void _cbHelp(void *r, const int v);
    static void _cbTabSelected(void *r, const int v);
    static void _cbControlRegistration(void *r, ZatItem *item);
    static void _cbCheckBoxModified(void *r, const int a, const int b, const int c);
    static void _cbInvalidate(void *r);

protected:
    void finish();
    // The table and its shape for the interaction rules.
    datContainer *table();
    int rows() const;
    int columns() const;
    void store(datContainer *c, int row, int column, int value);

    ZatCheckBoxDialogBase *window_;
    int busy_ = 0;
    int refreshing_ = 0;
    idcListBase *control_;
};
