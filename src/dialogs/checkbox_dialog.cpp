// Check-box dialog window and mediator.
#include "dialogs/checkbox_dialog.h"

#include "app/idc_list.h"
#include "kit/label_align.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {
// A cell counts as ticked from one half up.
int ticked(double v) { return std::isfinite(v) && v >= 0.5 ? 1 : 0; }
}

// ---- window ------------------------------------------------------------------------------

ZatCheckBoxDialogBase::ZatCheckBoxDialogBase(zWindow *parent, const zResId &layout) : ZatTableDialogBase(parent, layout)
{
}

ZatCheckBoxDialogBase::ZatCheckBoxDialogBase(zWindow *parent, zSizer *sizer, unsigned long style, const char *title)
    : ZatTableDialogBase(parent, sizer, style, title)
{
}

std::vector<ZatButtonSpec> ZatCheckBoxDialogBase::buttonSpecs() const
{
    // There is no Apply All or Reset All button: kButtonHooks below leaves those two slots null.
    return {{ZAT_HELP, "Help", 50}, {ZAT_RESET, "Reset", 50}, {ZAT_APPLY, "Apply", 50},
            {ZAT_CANCEL, "Cancel", 50}, {ZAT_OK, "OK", 50}};
}

void ZatCheckBoxDialogBase::drawStandardLayout()
{
    const int C = int(numCols), R = int(rowsPerPage_);
    // Each box gets a blank label because the column headers carry the names. The pointer list is
    // rebuilt after the assign because pointers taken from the old strings no longer hold.
    boxLabels_.assign(size_t(C), "  ");
    boxLabelPtrs_.clear();
    for (const std::string &s : boxLabels_) boxLabelPtrs_.push_back(s.c_str());
    double label, boxes;
    // The label column takes one share and the box columns split the other evenly. With 3 columns
    // the label gets 0.25, and column 1 spans 0.25 + 0.75·1/3 = 0.50 to 0.75 of the row.
    if (C <= 1) { label = 0.45; boxes = 0.55; }
    else if (C == 2) { label = 0.35; boxes = 0.70; }
    else { label = 0.25; boxes = 0.75; }
    labelShare_ = label;
    boxShare_ = boxes;
    ZatRowColumnBox *g = grid_;
    // Headers take the top 28 pixels of the grid area. The body is the rest, and its height is
    // kept from going negative when the grid is shorter than 28.
    auto colHead = [g](const zRect &c) { return zatTop(g->area(c), 28); };
    auto body = [g](const zRect &c) { zRect a = g->area(c); a.top += 28; if (a.bottom < a.top) a.bottom = a.top; return a; };
    for (int j = 0; j < C; ++j) {
        auto *h = new zStaticText(this, new ZatFnSizer([=](const zRect &c) {
            return zatColumns(colHead(c), label + boxes * j / C, label + boxes * (j + 1) / C);
        }), SS_LEFT, "col label", j);
        registerControl(h, 0, j + 1, j, ZAT_ROLE_HEADER);
    }
    for (int i = 0; i < R; ++i) {
        // Each row takes band i of the R equal bands of the body, so a page always fills the body
        // whatever its height.
        auto rowRect = [=](const zRect &c) { return zatRowBand(body(c), i, R); };
        auto *lab = new zStaticText(this, new ZatFnSizer([=](const zRect &c) { return zatMiddle(zatColumns(rowRect(c), 0.0, label), 20); }),
                                    SS_LEFT, "row label", i);
        kitCentreTextVertically(lab);
        registerControl(lab, i + 1, 0, i, ZAT_ROLE_LABEL);
        auto *grp = new ZatCheckBoxGroup(this, new ZatFnSizer([=](const zRect &c) {
            return zatColumns(rowRect(c), label, label + boxes);
        }), i, boxLabelPtrs_.data(), C);
        registerControl(grp, i + 1, 1, i, ZAT_ROLE_BOXROW);
    }
}

// Every column header must be readable: the window widens until the
// longest header fits its column.
int ZatCheckBoxDialogBase::neededWidth()
{
    const int C = int(numCols);
    // Returns 0 when there is nothing to widen for: no columns or no layout.
    if (C <= 0 || !layout())
        return 0;
    size_t longest = 0;
    std::unique_ptr<ZatItemIterator> it(getItemIterator());
    while (ZatItem *i = it ? it->next() : nullptr)
        if (i->role == ZAT_ROLE_HEADER)
            longest = std::max(longest, static_cast<zStaticText *>(i->control)->text().size());
    // Uses the layout's font, or "Helv" when it names none, to turn a character count into pixels.
    const int charWidth = kitDialogBaseUnits(zFont(layout()->fontName ? layout()->fontName : "Helv",
                                                   layout()->pointSize)).width;
    // Worked example: a longest header of 10 characters at 6 pixels each gives int(54) + 8 = 62.
    // With 3 columns and boxShare_ 0.75 this gives 62·3/0.75 + 30 = 278. boxShare_ is the value
    // drawStandardLayout last set.
    const int column = int(double(longest) * charWidth * 0.9) + 8;
    // The grid is the interior less 30 pixels of margins; the columns share boxShare_ of it.
    return int(column * C / boxShare_) + 30;
}

// ---- mediator ------------------------------------------------------------------------------

ZatCheckBoxDialogMedBase::ZatCheckBoxDialogMedBase(idcListBase *control, ZatCheckBoxDialogBase *window,
                                                   const char *caption)
    : window_(window), control_(control)
{
    window_->caption(caption ? caption : "");
    // Setup runs before the label lists are read, because it is what fills them; the row and
    // column counts come from those lists.
    control_->Setup();
    window_->numRows = unsigned(control_->rowLabels.size());
    window_->numCols = unsigned(control_->columnLabels.size());
    // Events are attached before drawDialog, so cbControlRegistration hears each row control as
    // the layout registers it.
    RegisterEvents();
    window_->drawDialog(0);
    // Fills the boxes from the data once the controls exist.
    listUpdate();
}

// Drops the listeners of evDone; finish has already told them before deleting the mediator.
ZatCheckBoxDialogMedBase::~ZatCheckBoxDialogMedBase() { evDone.clear(); }

#define CM_ATTACH(ev, fn) ev.attach(new utMaplet1<const int>(&ZatCheckBoxDialogMedBase::fn, this))
// Detaching uses a stack maplet with the same method and receiver as the key that was attached.
#define CM_DETACH(ev, fn)                                                                           \
    do {                                                                                            \
        utMaplet1<const int> k(&ZatCheckBoxDialogMedBase::fn, this);                                \
        ev.detach(&k);                                                                              \
    } while (0)

// The button handlers this mediator listens with.
static const ZatMedButtonHooks kButtonHooks = {
    &ZatCheckBoxDialogMedBase::_cbApply,
    nullptr,
    &ZatCheckBoxDialogMedBase::_cbCancel,
    &ZatCheckBoxDialogMedBase::_cbOK,
    &ZatCheckBoxDialogMedBase::_cbReset,
    nullptr,
    &ZatCheckBoxDialogMedBase::_cbHelp,
};

// The handlers it hears the table's controls with: rows of boxes only.
static const ZatTableHooks kTableHooks = {nullptr, nullptr, &ZatCheckBoxDialogMedBase::_cbCheckBoxModified, nullptr};

void ZatCheckBoxDialogMedBase::RegisterEvents()
{
    zatAttachButtons(window_, this, kButtonHooks);
    window_->evControlRegistration.attach(new utMaplet1<ZatItem *>(&ZatCheckBoxDialogMedBase::_cbControlRegistration, this));
    CM_ATTACH(window_->evTabSelected, _cbTabSelected);
    // A cache change elsewhere reaches cbInvalidate and refills the boxes.
    control_->evCacheChanged.attach(new utMaplet0(&ZatCheckBoxDialogMedBase::_cbInvalidate, this));
}

void ZatCheckBoxDialogMedBase::unRegisterEvents()
{
    zatDetachButtons(window_, this, kButtonHooks);
    utMaplet1<ZatItem *> reg(&ZatCheckBoxDialogMedBase::_cbControlRegistration, this);
    window_->evControlRegistration.detach(&reg);
    CM_DETACH(window_->evTabSelected, _cbTabSelected);
    utMaplet0 inv(&ZatCheckBoxDialogMedBase::_cbInvalidate, this);
    control_->evCacheChanged.detach(&inv);
    // The row controls' handlers were attached one item at a time in cbControlRegistration, so
    // they are detached here through the same table of hooks.
    zatDetachRowControls(window_, this, kTableHooks);
}

// Deletes the mediator: callers such as cbOK and cbCancel call it last and touch nothing
// afterwards.
void ZatCheckBoxDialogMedBase::finish()
{
    unRegisterEvents();
    evDone.notify(this);
    delete this;
}

datContainer *ZatCheckBoxDialogMedBase::table() { return control_->GetData(); }
int ZatCheckBoxDialogMedBase::rows() const { return int(control_->rowLabels.size()); }
int ZatCheckBoxDialogMedBase::columns() const { return int(control_->columnLabels.size()); }

void ZatCheckBoxDialogMedBase::store(datContainer *c, int row, int column, int value)
{
    // The table is row-major with bounds checked. With 3 columns, row 2 column 1 is cell 7; a cell
    // out of range is ignored.
    if (c && row >= 0 && row < rows() && column >= 0 && column < columns())
        c->setDouble(row * columns() + column, value ? 1.0 : 0.0);
}

void ZatCheckBoxDialogMedBase::cbControlRegistration(ZatItem *item)
{
    // No sliders: the range is not used.
    zatRegisterTableItem(item, this, kTableHooks, control_->rowLabels, control_->columnLabels, 0.0, 0.0);
}

// Base rule: the boxes of a row are exclusive and one stays ticked.
void ZatCheckBoxDialogMedBase::doBoxInteractions(int row, int column, int value)
{
    datContainer *c = table();
    const int C = columns();
    if (!c || C <= 0)
        return;
    // Ticking a box clears every other box of its row, so the row stays exclusive.
    if (value) {
        for (int k = 0; k < C; ++k)
            if (k != column)
                store(c, row, k, 0);
        return;
    }
    // Unticking keeps the row as it is if another box is still ticked. Otherwise the next column,
    // wrapping around, is ticked: with 3 columns, unticking column 2 ticks column 0.
    for (int k = 0; k < C; ++k)
        if (k != column && c->getDouble(row * C + k) > 0.5)
            return;
    store(c, row, (column + 1) % C, 1);
}

void ZatCheckBoxDialogMedBase::cbCheckBoxModified(const int index, const int state, const int group)
{
    // Ignores changes raised while the mediator itself is filling or changing boxes.
    if (busy_)
        return;
    // During a Monte Carlo run the click is refused, and cbInvalidate refills the boxes from the
    // data to undo it.
    if (zatEditRefused(window_, window_->caption(), [this] { cbInvalidate(); }))
        return;
    busy_ = 1;
    // group is the row within the page, so the page offset is added: page 2 with 10 rows per page
    // and group 3 gives row 23.
    const int row = group + int(window_->currentPage() * window_->rowsPerPage());
    doBoxInteractions(row, index, state);
    busy_ = 0;
    // Runs after busy_ is cleared, so a cbInvalidate reached from here is not skipped by
    // zatMedRefresh's busy test.
    control_->ModifyCache(row * columns() + index, state ? 1.0 : 0.0);
}

void ZatCheckBoxDialogMedBase::listUpdate()
{
    datContainer *c = control_->GetData();
    ZatTableFill fill;
    // One box per column, ticked from the cell's value.
    fill.marks = [this, c](ZatCheckBoxGroup *g, unsigned row) {
        const int C = columns();
        for (int k = 0; k < C; ++k)
            g->setItem(k, ticked(c->getDouble(int(row) * C + k)));
    };
    zatFillTable(refreshing_, window_, c, control_->rowLabels, control_->columnLabels.size(), fill);
}

// Applies the cache and keeps the window open.
void ZatCheckBoxDialogMedBase::cbApply(const int) { zatMedApplyAll(busy_, control_); }

void ZatCheckBoxDialogMedBase::cbOK(const int)
{
    // OK applies, then finish deletes the mediator.
    zatMedApplyForOK(busy_, control_);
    finish();
}

void ZatCheckBoxDialogMedBase::cbCancel(const int)
{
    // Cancel drops the unapplied cache before the mediator goes.
    zatMedDropForCancel(busy_, control_);
    finish();
}

// Reset clears the cache and refills the boxes inside the busy guard, so the refill's own change
// events are ignored.
void ZatCheckBoxDialogMedBase::cbReset(const int) { zatMedResetAll(busy_, control_, [this] { listUpdate(); }); }

void ZatCheckBoxDialogMedBase::cbHelp(const int) { zatMedHelp(busy_, control_); }

// A new tab shows other rows, so the boxes are refilled.
void ZatCheckBoxDialogMedBase::cbTabSelected(const int) { cbInvalidate(); }

void ZatCheckBoxDialogMedBase::cbInvalidate() { zatMedRefresh(busy_, [this] { listUpdate(); }); }

// Each trampoline turns the void receiver the event passes back into the mediator and calls its
// virtual handler.
#define CM_TRAMP(fn, T)                                                                             \
    void ZatCheckBoxDialogMedBase::_##fn(void *r, T v) { static_cast<ZatCheckBoxDialogMedBase *>(r)->fn(v); }
CM_TRAMP(cbApply, const int)
CM_TRAMP(cbOK, const int)
CM_TRAMP(cbCancel, const int)
CM_TRAMP(cbReset, const int)
CM_TRAMP(cbHelp, const int)
CM_TRAMP(cbTabSelected, const int)
CM_TRAMP(cbControlRegistration, ZatItem *)
#undef CM_TRAMP

void ZatCheckBoxDialogMedBase::_cbCheckBoxModified(void *r, const int a, const int b, const int c)
{
    static_cast<ZatCheckBoxDialogMedBase *>(r)->cbCheckBoxModified(a, b, c);
}
void ZatCheckBoxDialogMedBase::_cbInvalidate(void *r) { static_cast<ZatCheckBoxDialogMedBase *>(r)->cbInvalidate(); }
