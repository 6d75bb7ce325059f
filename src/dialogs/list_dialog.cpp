// List dialog window and mediator.
#include "dialogs/list_dialog.h"

#include "app/idc_list.h"
#include "dialogs/value_slider.h"

#include <memory>

// ---- window ------------------------------------------------------------------------------

ZatListDialogBase::ZatListDialogBase(zWindow *parent, const zResId &layout) : ZatTableDialogBase(parent, layout) {}

ZatListDialogBase::ZatListDialogBase(zWindow *parent, zSizer *sizer, unsigned long style, const char *title)
    : ZatTableDialogBase(parent, sizer, style, title)
{
}

std::vector<ZatButtonSpec> ZatListDialogBase::buttonSpecs() const
{
    return {{ZAT_HELP, "Help", 50}, {ZAT_RESET, "Reset", 50}, {ZAT_APPLY, "Apply", 50},
            {ZAT_CANCEL, "Cancel", 50}, {ZAT_OK, "OK", 50}};
}

// Rows beyond marks_, which drawStandardLayout sizes to numRows, give -1; every caller tests for a
// value above zero, so -1 counts as unmarked.
int ZatListDialogBase::isBoxChecked(unsigned int row) { return row < marks_.size() ? marks_[row] : -1; }

// A row past the table is ignored, so a page-relative index that runs past the last row changes
// nothing.
void ZatListDialogBase::setCheckBox(unsigned int value, unsigned int row)
{
    if (row < marks_.size())
        marks_[row] = int(value);
}

void ZatListDialogBase::drawStandardLayout()
{
    // Every redraw sets all rows back to unmarked and sizes the marks to the current numRows.
    marks_.assign(numRows, 0);
    // The pointers point into groupLabels_ and stay valid only while those strings are unchanged;
    // the list is cleared first so that redraws do not add to it.
    groupLabelPtrs_.clear();
    for (const std::string &s : groupLabels_) groupLabelPtrs_.push_back(s.c_str());
    // A table of one row has no group to mark.
    drawValueTable(40, groupLabelPtrs_.data(), numRows > 1 ? int(groupLabelPtrs_.size()) : 0);
}

// ---- mediator ------------------------------------------------------------------------------

ZatListDialogMedBase::ZatListDialogMedBase(idcListBase *control, ZatListDialogBase *window, const char *caption)
    : window_(window), control_(control)
{
    // A null caption becomes an empty one.
    window_->caption(caption ? caption : "");
    // Setup is called before the row and column counts are read from the control's label lists.
    control_->Setup();
    window_->numRows = unsigned(control_->rowLabels.size());
    window_->numCols = unsigned(control_->columnLabels.size());
    // The events are attached before drawDialog, so that a control registration announced while
    // the dialog is drawn reaches cbControlRegistration; listUpdate then fills what was drawn.
    RegisterEvents();
    window_->drawDialog(0);
    listUpdate();
}

ZatListDialogMedBase::~ZatListDialogMedBase()
{
    // Listeners of evDone are dropped with the mediator.
    evDone.clear();
}

// LM_ATTACH hands a new maplet binding the member to this; LM_DETACH builds a key of the same
// member and object on the stack and passes it to detach.
#define LM_ATTACH(ev, fn) ev.attach(new utMaplet1<const int>(&ZatListDialogMedBase::fn, this))
#define LM_DETACH(ev, fn)                                                                           \
    do {                                                                                            \
        utMaplet1<const int> k(&ZatListDialogMedBase::fn, this);                                    \
        ev.detach(&k);                                                                              \
    } while (0)

// The button handlers this mediator listens with.
static const ZatMedButtonHooks kButtonHooks = {
    &ZatListDialogMedBase::_cbApply,
    nullptr,
    &ZatListDialogMedBase::_cbCancel,
    &ZatListDialogMedBase::_cbOK,
    &ZatListDialogMedBase::_cbReset,
    nullptr,
    &ZatListDialogMedBase::_cbHelp,
};

// The handlers it hears the table's controls with.
static const ZatTableHooks kTableHooks = {
    &ZatListDialogMedBase::_cbDeltaModified,
    &ZatListDialogMedBase::_cbCheckAllModified,
    &ZatListDialogMedBase::_cbCheckBoxModified,
    &ZatListDialogMedBase::_cbEditSliderDoubleModified,
};

void ZatListDialogMedBase::RegisterEvents()
{
    zatAttachButtons(window_, this, kButtonHooks);
    window_->evControlRegistration.attach(new utMaplet1<ZatItem *>(&ZatListDialogMedBase::_cbControlRegistration, this));
    LM_ATTACH(window_->evTabSelected, _cbTabSelected);
    control_->evCacheChanged.attach(new utMaplet0(&ZatListDialogMedBase::_cbInvalidate, this));
}

// Mirrors RegisterEvents, and also detaches the row-control hooks that cbControlRegistration
// attached item by item.
void ZatListDialogMedBase::unRegisterEvents()
{
    zatDetachButtons(window_, this, kButtonHooks);
    utMaplet1<ZatItem *> reg(&ZatListDialogMedBase::_cbControlRegistration, this);
    window_->evControlRegistration.detach(&reg);
    LM_DETACH(window_->evTabSelected, _cbTabSelected);
    utMaplet0 inv(&ZatListDialogMedBase::_cbInvalidate, this);
    control_->evCacheChanged.detach(&inv);
    zatDetachRowControls(window_, this, kTableHooks);
}

void ZatListDialogMedBase::finish()
{
    // Everything is detached before evDone runs, so no event reaches the mediator while it is
    // being deleted; after delete this, callers such as cbOK and cbCancel must not touch members.
    unRegisterEvents();
    evDone.notify(this);
    delete this;
}

void ZatListDialogMedBase::cbControlRegistration(ZatItem *item)
{
    // Each control of the table is hooked with kTableHooks and given the labels and the control's
    // overall minimum and maximum.
    zatRegisterTableItem(item, this, kTableHooks, control_->rowLabels, control_->columnLabels, control_->minVal(),
                         control_->maxVal());
}

void ZatListDialogMedBase::listUpdate()
{
    datContainer *c = control_->GetData();
    ZatTableFill fill;
    // Each cell may have a range of its own.
    fill.value = [this, c](ZatTrelkSlider *s, unsigned long cell) {
        // When a cell's bounds are equal, the slider keeps the range it already had.
        const double lo = control_->minValu(int(cell)), hi = control_->maxValu(int(cell));
        if (lo != hi)
            s->setRange(lo, hi);
        // The model value, held within the slider's range.
        s->showModelValue(c->getDouble(int(cell)));
    };
    // One "G" box per row.
    fill.marks = [this](ZatCheckBoxGroup *g, unsigned row) { g->setItem(0, window_->isBoxChecked(row) > 0 ? 1 : 0); };
    // In fill.marks, setItem does not announce, so filling the G boxes never reaches
    // cbCheckBoxModified; a row beyond the table (-1) is shown unchecked.
    zatFillTable(refreshing_, window_, c, control_->rowLabels, control_->columnLabels.size(), fill);
}

void ZatListDialogMedBase::cbEditSliderDoubleModified(const double value, const int id)
{
    // A refused edit writes nothing; cbInvalidate is passed as the refresh to run for it.
    if (zatEditRefused(window_, window_->caption(), [this] { cbInvalidate(); }))
        return;
    // With no columns there is no cell to compute, and dividing by C would fail.
    const unsigned p = window_->currentPage(), R = window_->rowsPerPage(), C = window_->numCols;
    if (C == 0)
        return;
    // id counts sliders on the current page. For page 1, 10 rows per page, 3 columns and id 4:
    // cell = 4 + 30 = 34, row 11, column 1.
    const int cell = id + int(p * R * C);
    const int row = cell / int(C), column = cell % int(C);
    // For a marked row, the same column of every marked row, the edited row included, is written
    // straight into the data container; the edited cell also goes to ModifyCache.
    if (window_->isBoxChecked(unsigned(row)) > 0) {
        if (datContainer *c = control_->GetData())
            for (unsigned k = 0; k < window_->numRows; ++k)
                if (window_->isBoxChecked(k) > 0)
                    c->setDouble(int(k * C) + column, value);
    }
    control_->ModifyCache(cell, value);
}

void ZatListDialogMedBase::cbCheckBoxModified(const int, const int state, const int group)
{
    if (busy_)
        return;
    busy_ = 1;
    // The group id is taken as the row on the page. For page 2, 10 rows per page and group 3, row
    // 23 is set to the box's state.
    window_->setCheckBox(unsigned(state), unsigned(group) + window_->currentPage() * window_->rowsPerPage());
    busy_ = 0;
}

void ZatListDialogMedBase::cbCheckAllModified(const int index, const int state, const int)
{
    if (busy_)
        return;
    busy_ = 1;
    // Only enabled groups are set on screen, but the loop after it marks every row of the whole
    // table, on every page; busy_ keeps the handlers above from reacting meanwhile.
    if (std::unique_ptr<ZatItemIterator> it{window_->getItemIterator()}) {
        while (ZatItem *item = it->next())
            if (item->role == ZAT_ROLE_GROUP && item->control->isEnabled())
                static_cast<ZatCheckBoxGroup *>(item->control)->setItem(index, state);
    }
    for (unsigned r = 0; r < window_->numRows; ++r)
        window_->setCheckBox(unsigned(state), r);
    busy_ = 0;
}

void ZatListDialogMedBase::cbDeltaModified(const int, const int state, const int)
{
    if (busy_)
        return;
    // The state is only kept, for deltaState().
    delta_ = state;
}

void ZatListDialogMedBase::cbApply(const int) { zatMedApplyAll(busy_, control_); }

void ZatListDialogMedBase::cbOK(const int)
{
    zatMedApplyForOK(busy_, control_);
    // finish deletes the mediator, so nothing may follow it.
    finish();
}

void ZatListDialogMedBase::cbCancel(const int)
{
    zatMedDropForCancel(busy_, control_);
    finish();
}

// After a reset the table is filled again from the control.
void ZatListDialogMedBase::cbReset(const int) { zatMedResetAll(busy_, control_, [this] { listUpdate(); }); }

void ZatListDialogMedBase::cbHelp(const int) { zatMedHelp(busy_, control_); }

// A new page shows other rows, so the table is filled again.
void ZatListDialogMedBase::cbTabSelected(const int) { cbInvalidate(); }

void ZatListDialogMedBase::cbInvalidate() { zatMedRefresh(busy_, [this] { listUpdate(); }); }

// Each trampoline casts r back to the mediator it was attached with and calls the member of the
// same name.
#define LM_TRAMP(fn, T)                                                                             \
    void ZatListDialogMedBase::_##fn(void *r, T v) { static_cast<ZatListDialogMedBase *>(r)->fn(v); }
LM_TRAMP(cbApply, const int)
LM_TRAMP(cbOK, const int)
LM_TRAMP(cbCancel, const int)
LM_TRAMP(cbReset, const int)
LM_TRAMP(cbHelp, const int)
LM_TRAMP(cbTabSelected, const int)
LM_TRAMP(cbControlRegistration, ZatItem *)
#undef LM_TRAMP

void ZatListDialogMedBase::_cbEditSliderDoubleModified(void *r, const double v, const int id)
{
    // The handlers with several arguments are written out by hand, since LM_TRAMP passes one
    // value.
    static_cast<ZatListDialogMedBase *>(r)->cbEditSliderDoubleModified(v, id);
}
void ZatListDialogMedBase::_cbDeltaModified(void *r, const int a, const int b, const int c)
{
    static_cast<ZatListDialogMedBase *>(r)->cbDeltaModified(a, b, c);
}
void ZatListDialogMedBase::_cbCheckAllModified(void *r, const int a, const int b, const int c)
{
    static_cast<ZatListDialogMedBase *>(r)->cbCheckAllModified(a, b, c);
}
void ZatListDialogMedBase::_cbCheckBoxModified(void *r, const int a, const int b, const int c)
{
    static_cast<ZatListDialogMedBase *>(r)->cbCheckBoxModified(a, b, c);
}
void ZatListDialogMedBase::_cbInvalidate(void *r) { static_cast<ZatListDialogMedBase *>(r)->cbInvalidate(); }
