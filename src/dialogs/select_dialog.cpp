// Select dialog window and mediator.
#include "dialogs/select_dialog.h"

#include "app/idc_select.h"
#include "dialogs/value_slider.h"

#include <memory>

// ---- window ------------------------------------------------------------------------------

// The mediator detaches from the drop-down events on Cancel: announce it
// while they still exist.
ZatSelectDialogBase::~ZatSelectDialogBase() { cancelOnce(); }

// Any checkColumns above 1 becomes 2 and anything else, including 0 or a negative number, becomes
// 1.
ZatSelectDialogBase::ZatSelectDialogBase(zWindow *parent, const zResId &layout, int checkColumns, int damFlag)
    : ZatTableDialogBase(parent, layout), checkColumns_(checkColumns > 1 ? 2 : 1), damFlag_(damFlag)
{
    // The labels are kept as strings; drawStandardLayout takes pointers into them each time it
    // draws.
    checkLabels_.push_back(damFlag_ ? "D" : "R");
    if (checkColumns_ > 1)
        checkLabels_.push_back("S");
    // The boxes come from controls 770 and 771. A missing control, or one of another type, leaves
    // a null entry, which every combo accessor checks for.
    for (unsigned n = 0; n < 2; ++n) {
        combo_[n] = dynamic_cast<zComboBoxBase *>(control(770 + int(n)));
        if (!combo_[n] || !this->layout())
            continue;
        // The layout gives the height of the open list; the closed box is
        // one line high.
        for (const kitControlRecord *c = this->layout()->controls; c && (c->classCode || c->className); ++c)
            if (c->id == 770 + int(n)) {
                // Position and width come from the layout record, converted from dialog units to
                // pixels. The record loop ends at the first record with neither a class code nor a
                // class name.
                zPoint at = duToPixels(c->x, c->y), ext = duToPixels(c->cx, 13);
                combo_[n]->setSizer(new zFrameSizer(at.x, at.y, ext.x, ext.y));
            }
    }
}

std::vector<ZatButtonSpec> ZatSelectDialogBase::buttonSpecs() const
{
    // Gives each button's command, label and width, in this order.
    return {{ZAT_HELP, "Help", 50}, {ZAT_RESETALL, "Reset All", 80}, {ZAT_APPLYALL, "Apply All", 80},
            {ZAT_RESET, "Reset", 50}, {ZAT_APPLY, "Apply", 50}, {ZAT_CANCEL, "Cancel", 50}, {ZAT_OK, "OK", 50}};
}

// Handles only the two drop-down ids, 770 and 771, and swallows every other notification from them
// by returning 1. On a selection change, the values typed in the table are taken first for the
// entry that was shown until now. If that is refused, nothing more happens: comboShown_ keeps the
// old entry and no event is raised.
int ZatSelectDialogBase::command(zCommandEvt *e)
{
    if (e->id == 770 || e->id == 771) {
        const unsigned n = unsigned(e->id - 770);
        if (combo_[n] && e->notifyCode == CN_SELCHANGE) {
            if (!zatTakeValueBoxesBeforeChoice(combo_[n], comboShown_[n], getItemIterator()))
                return 1;
            // The new entry is recorded before the notify, so the next selection change takes
            // typed values for this entry.
            comboShown_[n] = combo_[n]->selection();
            if (n == 0) evCombo1Selected.notify(combo_[0]->selection());
            else evCombo2Selected.notify(combo_[1]->selection());
        }
        return 1;
    }
    return ZatTableDialogBase::command(e);
}

// marks_ always holds two entries per row, whatever checkColumns is, at index row * 2 + column.
// For example, row 3, column 1 is index 7. Column 2 or more, or a row past the table, gives -1.
int ZatSelectDialogBase::isBoxChecked(unsigned int column, unsigned int row)
{
    size_t i = size_t(row) * 2 + column;
    return column < 2 && i < marks_.size() ? marks_[i] : -1;
}

// Out-of-range columns or rows are ignored without notice.
void ZatSelectDialogBase::setCheckBox(unsigned int column, unsigned int value, unsigned int row)
{
    size_t i = size_t(row) * 2 + column;
    if (column < 2 && i < marks_.size())
        marks_[i] = int(value);
}

// A null text is added as an empty entry.
void ZatSelectDialogBase::addComboBoxText(const char *text, unsigned int box)
{
    if (box < 2 && combo_[box])
        combo_[box]->add(text ? text : "");
}

// Gives 0 when refused, the same as a successful choice of entry 0. A selection made here also
// counts as shown, and it raises no selection event.
int ZatSelectDialogBase::selectComboBox(int index, int box)
{
    if (box < 0 || box > 1 || !combo_[box])
        return 0;
    if (index < 0 || index >= combo_[box]->count())
        return 0;
    combo_[box]->selection(index);
    comboShown_[box] = index;
    return index;
}

std::string ZatSelectDialogBase::getComboBoxText(int box)
{
    if (box < 0 || box > 1 || !combo_[box])
        return std::string();
    return combo_[box]->item(combo_[box]->selection());
}

void ZatSelectDialogBase::hideComboBox(unsigned int box)
{
    if (box < 2 && combo_[box])
        combo_[box]->hide();
}

// Each draw resets every mark to 0. It then rebuilds the label pointer array from checkLabels_ for
// drawValueTable.
void ZatSelectDialogBase::drawStandardLayout()
{
    marks_.assign(size_t(numRows) * 2, 0);
    checkLabelPtrs_.clear();
    for (const std::string &s : checkLabels_) checkLabelPtrs_.push_back(s.c_str());
    drawValueTable(80, checkLabelPtrs_.data(), int(checkLabelPtrs_.size()));
}

// ---- mediator ------------------------------------------------------------------------------

ZatSelectDialogMedBase::ZatSelectDialogMedBase(idcSelectBase *control, ZatSelectDialogBase *window, const char *caption)
    : window_(window), control_(control)
{
    // A null caption becomes an empty one.
    window_->caption(caption ? caption : "");
    // Setup runs before the labels and keys are read, because the row count, column count and both
    // key lists come from the control.
    control_->Setup();
    window_->numRows = unsigned(control_->rowLabels.size());
    window_->numCols = unsigned(control_->columnLabels.size());
    for (const std::string &k : control_->firstKeys) window_->addComboBoxText(k.c_str(), 0);
    // With no first keys, selectComboBox refuses and leaves no selection, so shown() later finds
    // an empty key and gives null.
    window_->selectComboBox(0, 0);
    // The second box is hidden with one check column but is still filled, so getComboBoxText(1)
    // still gives a key.
    if (window_->checkColumns() < 2)
        window_->hideComboBox(1);
    for (const std::string &k : control_->secondKeys) window_->addComboBoxText(k.c_str(), 1);
    window_->selectComboBox(0, 1);
    // Single-site mode needs at most one first key, two check columns and more than one second
    // key. In that mode cbEditSliderDoubleModified treats the rows as sites.
    singleSite_ = control_->firstKeys.size() <= 1 && window_->checkColumns() == 2 && control_->secondKeys.size() > 1;
    // A box with fewer than two entries has nothing to choose and is hidden.
    if (control_->firstKeys.size() < 2)
        window_->hideComboBox(0);
    if (control_->secondKeys.size() < 2)
        window_->hideComboBox(1);
    // Listeners go on before drawDialog, so any control registration raised while drawing reaches
    // cbControlRegistration.
    RegisterEvents();
    window_->drawDialog(0);
    listUpdate();
}

ZatSelectDialogMedBase::~ZatSelectDialogMedBase() { evDone.clear(); }

// SM_ATTACH allocates a maplet. SM_DETACH builds a temporary one with the same function and
// receiver, and detach matches on those.
#define SM_ATTACH(ev, fn) ev.attach(new utMaplet1<const int>(&ZatSelectDialogMedBase::fn, this))
#define SM_DETACH(ev, fn)                                                                           \
    do {                                                                                            \
        utMaplet1<const int> k(&ZatSelectDialogMedBase::fn, this);                                  \
        ev.detach(&k);                                                                              \
    } while (0)

// The button handlers this mediator listens with.
static const ZatMedButtonHooks kButtonHooks = {
    &ZatSelectDialogMedBase::_cbApply,
    &ZatSelectDialogMedBase::_cbApplyAll,
    &ZatSelectDialogMedBase::_cbCancel,
    &ZatSelectDialogMedBase::_cbOK,
    &ZatSelectDialogMedBase::_cbReset,
    &ZatSelectDialogMedBase::_cbResetAll,
    &ZatSelectDialogMedBase::_cbHelp,
};

// The handlers it hears the table's controls with.
static const ZatTableHooks kTableHooks = {
    &ZatSelectDialogMedBase::_cbDeltaModified,
    &ZatSelectDialogMedBase::_cbCheckAllModified,
    &ZatSelectDialogMedBase::_cbCheckBoxModified,
    &ZatSelectDialogMedBase::_cbEditSliderDoubleModified,
};

// Both drop-down boxes report to the same handler, cbComboSelected.
void ZatSelectDialogMedBase::RegisterEvents()
{
    zatAttachButtons(window_, this, kButtonHooks);
    window_->evControlRegistration.attach(new utMaplet1<ZatItem *>(&ZatSelectDialogMedBase::_cbControlRegistration, this));
    SM_ATTACH(window_->evTabSelected, _cbTabSelected);
    SM_ATTACH(window_->evCombo1Selected, _cbComboSelected);
    SM_ATTACH(window_->evCombo2Selected, _cbComboSelected);
    control_->evCacheChanged.attach(new utMaplet0(&ZatSelectDialogMedBase::_cbInvalidate, this));
}

// Mirrors RegisterEvents and also detaches the row controls that cbControlRegistration hooked up.
void ZatSelectDialogMedBase::unRegisterEvents()
{
    zatDetachButtons(window_, this, kButtonHooks);
    utMaplet1<ZatItem *> reg(&ZatSelectDialogMedBase::_cbControlRegistration, this);
    window_->evControlRegistration.detach(&reg);
    SM_DETACH(window_->evTabSelected, _cbTabSelected);
    SM_DETACH(window_->evCombo1Selected, _cbComboSelected);
    SM_DETACH(window_->evCombo2Selected, _cbComboSelected);
    utMaplet0 inv(&ZatSelectDialogMedBase::_cbInvalidate, this);
    control_->evCacheChanged.detach(&inv);
    zatDetachRowControls(window_, this, kTableHooks);
}

// The order matters: listeners are detached, then evDone's receivers are told, then the object
// deletes itself. No member may be touched after finish returns, so cbOK and cbCancel call it
// last.
void ZatSelectDialogMedBase::finish()
{
    unRegisterEvents();
    evDone.notify(this);
    delete this;
}

// Gives null when either box has no text, as with an empty key list. Otherwise it gives whatever
// GetData returns for the pair.
datContainer *ZatSelectDialogMedBase::shown()
{
    const std::string k0 = window_->getComboBoxText(0), k1 = window_->getComboBoxText(1);
    if (k0.empty() || k1.empty())
        return nullptr;
    return control_->GetData(k0.c_str(), k1.c_str());
}

void ZatSelectDialogMedBase::cbControlRegistration(ZatItem *item)
{
    // Each table control is hooked to this mediator with the control's row and column labels and
    // its value bounds.
    zatRegisterTableItem(item, this, kTableHooks, control_->rowLabels, control_->columnLabels, control_->minVal(),
                         control_->maxVal());
}

void ZatSelectDialogMedBase::listUpdate()
{
    datContainer *c = shown();
    ZatTableFill fill;
    // The table of the two chosen keys.
    fill.value = [c](ZatTrelkSlider *s, unsigned long cell) { s->showModelValue(c->getDouble(int(cell))); };
    // The first box ("D" or "R") and, with two columns, the "S" box.
    const bool two = window_->checkColumns() > 1;
    // Row is the absolute table row. Any mark above 0 shows as checked; 0 and the -1 given beyond
    // the table show as unchecked.
    fill.marks = [this, two](ZatCheckBoxGroup *g, unsigned row) {
        g->setItem(0, window_->isBoxChecked(0, row) > 0 ? 1 : 0);
        if (two)
            g->setItem(1, window_->isBoxChecked(1, row) > 0 ? 1 : 0);
    };
    zatFillTable(refreshing_, window_, c, control_->rowLabels, control_->columnLabels.size(), fill);
}

// The slider id counts cells within the current page. Adding page * rowsPerPage * numCols gives
// the absolute cell. For example, page 2 with 10 rows of 4 columns and id 5 gives cell 85, row 5 /
// 4 + 20 = 21 and column 85 % 4 = 1, and 21 * 4 + 1 = 85.
void ZatSelectDialogMedBase::cbEditSliderDoubleModified(const double value, const int id)
{
    if (zatEditRefused(window_, window_->caption(), [this] { cbInvalidate(); }))
        return;
    const unsigned p = window_->currentPage(), R = window_->rowsPerPage(), C = window_->numCols;
    // Without columns there is no cell, and C would divide by zero below.
    if (C == 0)
        return;
    const std::string k0 = window_->getComboBoxText(0), k1 = window_->getComboBoxText(1);
    const int cell = id + int(p * R * C);
    const int row = id / int(C) + int(p * R);
    const int column = cell % int(C);
    auto D = [&](int r) { return window_->isBoxChecked(0, unsigned(r)) > 0 ? 1 : 0; };
    auto S = [&](int r) { return window_->isBoxChecked(1, unsigned(r)) > 0 ? 1 : 0; };
    const int nrows = int(control_->rowLabels.size());
    if (singleSite_) {
        // The rows are the sites: "D"/"R" groups rows, "S" spreads to every species.
        control_->ModifyCache(k0.c_str(), k1.c_str(), cell, value, 0, S(row));
        // A row marked "D" gives the same value to the same column of every other row marked "D",
        // each with that row's own "S" flag.
        if (D(row))
            for (int k = 0; k < nrows; ++k)
                if (k != row && D(k))
                    control_->ModifyCache(k0.c_str(), k1.c_str(), k * int(C) + column, value, 0, S(k));
    } else if (control_->secondKeys.size() > 1) {
        // With several species and more than one site, both flags go to ModifyCache with the
        // single cell.
        control_->ModifyCache(k0.c_str(), k1.c_str(), cell, value, D(row), S(row));
    } else {
        // One second key: "D" spreads to every site, "S" groups rows.
        control_->ModifyCache(k0.c_str(), k1.c_str(), cell, value, D(row), 0);
        // Here the rows marked "S" form the group, and each row carries its own "D" flag.
        if (S(row))
            for (int k = 0; k < nrows; ++k)
                if (k != row && S(k))
                    control_->ModifyCache(k0.c_str(), k1.c_str(), k * int(C) + column, value, D(k), 0);
    }
}

// group is the row within the page; adding page * rowsPerPage makes it the absolute row for
// marks_. busy_ stops a change from coming back in through the event it raises.
void ZatSelectDialogMedBase::cbCheckBoxModified(const int index, const int state, const int group)
{
    if (busy_)
        return;
    busy_ = 1;
    window_->setCheckBox(unsigned(index), unsigned(state), unsigned(group) + window_->currentPage() * window_->rowsPerPage());
    busy_ = 0;
}

// Sets box `index` in every enabled row group on the current page, then sets the stored mark for
// every table row, including rows on other pages.
void ZatSelectDialogMedBase::cbCheckAllModified(const int index, const int state, const int)
{
    if (busy_)
        return;
    busy_ = 1;
    if (std::unique_ptr<ZatItemIterator> it{window_->getItemIterator()}) {
        while (ZatItem *item = it->next())
            if (item->role == ZAT_ROLE_GROUP && item->control->isEnabled())
                static_cast<ZatCheckBoxGroup *>(item->control)->setItem(index, state);
    }
    for (unsigned r = 0; r < window_->numRows; ++r)
        window_->setCheckBox(unsigned(index), unsigned(state), r);
    busy_ = 0;
}

void ZatSelectDialogMedBase::cbDeltaModified(const int, const int state, const int)
{
    if (busy_)
        return;
    delta_ = state;
}

// Applies only the pair shown. busy_ is cleared before evCacheChanged is raised, so this
// mediator's own cbInvalidate, which passes busy_ to zatMedRefresh, runs with it at 0.
void ZatSelectDialogMedBase::cbApply(const int)
{
    if (busy_)
        return;
    busy_ = 1;
    datContainer *c = shown();
    if (c)
        control_->ApplyData(c);
    busy_ = 0;
    if (c)
        control_->evCacheChanged.notify();
}

void ZatSelectDialogMedBase::cbApplyAll(const int) { zatMedApplyAll(busy_, control_); }

void ZatSelectDialogMedBase::cbOK(const int)
{
    // finish deletes the mediator, so nothing may follow it.
    zatMedApplyForOK(busy_, control_);
    finish();
}

void ZatSelectDialogMedBase::cbCancel(const int)
{
    zatMedDropForCancel(busy_, control_);
    finish();
}

// Drops the cached edits of the shown pair only, then refills the table from the container.
void ZatSelectDialogMedBase::cbReset(const int)
{
    if (busy_)
        return;
    busy_ = 1;
    if (datContainer *c = shown()) {
        control_->ClearCache(c);
        listUpdate();
    }
    busy_ = 0;
}

void ZatSelectDialogMedBase::cbResetAll(const int) { zatMedResetAll(busy_, control_, [this] { listUpdate(); }); }

void ZatSelectDialogMedBase::cbHelp(const int) { zatMedHelp(busy_, control_); }

// A page change and a key change both refill the table through cbInvalidate.
void ZatSelectDialogMedBase::cbTabSelected(const int) { cbInvalidate(); }
void ZatSelectDialogMedBase::cbComboSelected(const int) { cbInvalidate(); }

void ZatSelectDialogMedBase::cbInvalidate() { zatMedRefresh(busy_, [this] { listUpdate(); }); }

// Each trampoline turns the void pointer receiver back into the mediator and calls the matching
// member. These are the functions the maplets are built from.
#define SM_TRAMP(fn, T)                                                                             \
    void ZatSelectDialogMedBase::_##fn(void *r, T v) { static_cast<ZatSelectDialogMedBase *>(r)->fn(v); }
SM_TRAMP(cbApply, const int)
SM_TRAMP(cbApplyAll, const int)
SM_TRAMP(cbOK, const int)
SM_TRAMP(cbCancel, const int)
SM_TRAMP(cbReset, const int)
SM_TRAMP(cbResetAll, const int)
SM_TRAMP(cbHelp, const int)
SM_TRAMP(cbTabSelected, const int)
SM_TRAMP(cbComboSelected, const int)
SM_TRAMP(cbControlRegistration, ZatItem *)
#undef SM_TRAMP

void ZatSelectDialogMedBase::_cbEditSliderDoubleModified(void *r, const double v, const int id)
{
    // These trampolines take several arguments, which SM_TRAMP's single value can't carry, so each
    // is written out.
    static_cast<ZatSelectDialogMedBase *>(r)->cbEditSliderDoubleModified(v, id);
}
void ZatSelectDialogMedBase::_cbDeltaModified(void *r, const int a, const int b, const int c)
{
    static_cast<ZatSelectDialogMedBase *>(r)->cbDeltaModified(a, b, c);
}
void ZatSelectDialogMedBase::_cbCheckAllModified(void *r, const int a, const int b, const int c)
{
    static_cast<ZatSelectDialogMedBase *>(r)->cbCheckAllModified(a, b, c);
}
void ZatSelectDialogMedBase::_cbCheckBoxModified(void *r, const int a, const int b, const int c)
{
    static_cast<ZatSelectDialogMedBase *>(r)->cbCheckBoxModified(a, b, c);
}
void ZatSelectDialogMedBase::_cbInvalidate(void *r) { static_cast<ZatSelectDialogMedBase *>(r)->cbInvalidate(); }
