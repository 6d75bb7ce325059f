// The paged table window shared by the list, check-box and select dialogs.
#include "dialogs/table_dialog.h"

#include "app/data_control.h"
#include "app/run_guard.h"
#include "dialogs/value_slider.h"
#include "kit/app.h"
#include "kit/dialog_geometry.h"
#include "kit/label_align.h"

#include <algorithm>

// Takes the share of the width between the fractions `from` and `to`, measured from the left edge.
// For example, a rect with left 0 and width 200, with from 0.25 and to 0.5, gives columns 50 to
// 100. The right edge is capped at r.right, so a `to` above 1 cannot reach past the rectangle.
zRect zatColumns(const zRect &r, double from, double to)
{
    // Each edge is truncated to whole pixels on its own, so neighbouring shares computed from the
    // same rectangle meet without a gap.
    int l = r.left + int(r.width() * from), rr = r.left + int(r.width() * to);
    return zRect(l, r.top, std::min(rr, r.right), r.bottom);
}

zRect zatRowBand(const zRect &r, int i, int n)
{
    // With no bands, a zero-height strip at the top comes back instead of dividing by zero.
    if (n <= 0)
        return zRect(r.left, r.top, r.right, r.top);
    // Both edges come from the same formula, so band i ends exactly where band i+1 starts. For
    // example, height 100 and n 3 give the bands 0–33, 33–66 and 66–100; the last band takes the
    // rounding remainder.
    return zRect(r.left, r.top + int(double(r.height()) * i / n), r.right, r.top + int(double(r.height()) * (i + 1) / n));
}

ZatTableDialogBase::ZatTableDialogBase(zWindow *parent, const zResId &layout) : zDialogFrame(parent, layout)
{
    // Both constructors share the icon, the delete-on-close setting and the run-status
    // subscription.
    consCommon();
}

ZatTableDialogBase::ZatTableDialogBase(zWindow *parent, zSizer *sizer, unsigned long style, const char *title)
    : zDialogFrame(parent, sizer, style, title)
{
    consCommon();
}

void ZatTableDialogBase::consCommon()
{
    setIcon(818);
    setDeleteOnClose(true);
    // The destructor detaches with a key built from the same function and receiver, so the two
    // must stay in step.
    GERunStatusChanged_.attach(new utMaplet0(&ZatTableDialogBase::_cbRunStatusChanged, this));
}

void ZatTableDialogBase::cancelOnce()
{
    // done_ is set before the notification, so a listener that closes the window from inside
    // evCancel cannot announce Cancel a second time.
    if (!done_) {
        done_ = 1;
        evCancel.notify(1);
    }
}

ZatTableDialogBase::~ZatTableDialogBase()
{
    // Cancel is announced while the grid, tabs and buttons still exist, so a listener reacting to
    // it can still reach them.
    cancelOnce();
    utMaplet0 key(&ZatTableDialogBase::_cbRunStatusChanged, this);
    GERunStatusChanged_.detach(&key);
    delete grid_;
    grid_ = nullptr;
    delete tabs_;
    tabs_ = nullptr;
    for (zPushButton *b : buttons_) delete b;
    buttons_.clear();
}

// The static trampolines turn the void receiver that the event maplets carry back into the dialog.
void ZatTableDialogBase::_cbRunStatusChanged(void *r) { static_cast<ZatTableDialogBase *>(r)->cbRunStatusChanged(); }

void ZatTableDialogBase::_cbTabSelected(void *r, const int newPage, const int oldPage)
{
    static_cast<ZatTableDialogBase *>(r)->cbTabSelected(newPage, oldPage);
}

zPushButton *ZatTableDialogBase::button(int id) const
{
    // This is a linear search of the button bar; it returns null when no button has that id.
    for (zPushButton *b : buttons_)
        if (b->id() == id)
            return b;
    return nullptr;
}

void ZatTableDialogBase::cbRunStatusChanged()
{
    // When no run is active, the listed buttons are enabled again. An id from runDisabled()
    // without a matching button in the bar is skipped.
    const bool on = !zatRunning();
    for (int id : runDisabled())
        if (zPushButton *b = button(id))
            b->enable(on);
    // This also runs at the end of drawDialog, so a window opened during a run starts in the
    // matching state.
    zatEnableValueItems(getItemIterator(), !runEndDropsEdits());
}

int ZatTableDialogBase::kill()
{
    // This follows the same once-only rule as cancelOnce, so closing through kill and then
    // destroying the window announces Cancel only once.
    if (!done_) {
        done_ = 1;
        evCancel.notify(1);
    }
    return 1;
}

int ZatTableDialogBase::command(zCommandEvt *e)
{
    return zatButtonCommand(this, e);
}

// done_ goes by reference, so the closing helper can apply the same once-only rule as cancelOnce.
int ZatTableDialogBase::cbCancel(zEvent *) { return zatCloseOnce(this, evCancel, done_); }

int ZatTableDialogBase::cbOK(zEvent *)
{
    // Open slider value boxes are taken first. If one refuses, the function returns 1 and nothing
    // is announced, so the window stays open with what was typed. Once done_ is set, taking the
    // boxes is skipped.
    if (!done_ && !zatTakeValueBoxes(getItemIterator()))
        return 1;
    return zatCloseOnce(this, evOK, done_);
}

int ZatTableDialogBase::cbApply(zEvent *)
{
    // A refused value box stops the apply before any listener hears evApply; the same holds for
    // Apply All below.
    if (!zatTakeValueBoxes(getItemIterator()))
        return 1;
    return zatAnnounce(evApply);
}

int ZatTableDialogBase::cbApplyAll(zEvent *)
{
    if (!zatTakeValueBoxes(getItemIterator()))
        return 1;
    return zatAnnounce(evApplyAll);
}
int ZatTableDialogBase::cbReset(zEvent *) { return zatAnnounce(evReset); }
int ZatTableDialogBase::cbResetAll(zEvent *) { return zatAnnounce(evResetAll); }
int ZatTableDialogBase::cbHelp(zEvent *) { return zatAnnounce(evHelp); }

void ZatTableDialogBase::cbTabSelected(const int newPage, const int)
{
    // A negative page index carries no page and is ignored.
    if (newPage < 0)
        return;
    // A "Slider Value" box open on the page that goes acts on the cell it
    // was opened for: what it holds is taken while its slider still shows
    // that cell, as the window's OK takes it. Refused (its box said why),
    // the page stays, with the box and what was typed.
    if (!zatTakeValueBoxes(getItemIterator())) {
        // The tab control has already moved, so it is turned back to the page still recorded in
        // currentPage_.
        if (tabs_)
            tabs_->turnBack(int(currentPage_));
        return;
    }
    // currentPage_ changes only after the boxes were taken, so listeners of evTabSelected refill
    // the new page from a state that is already settled.
    currentPage_ = unsigned(newPage);
    evTabSelected.notify(newPage);
}

// This is null before drawDialog has built the grid. The callers in this file wrap the iterator in
// a unique_ptr and so own it.
ZatItemIterator *ZatTableDialogBase::getItemIterator() { return grid_ ? grid_->getItemIterator() : nullptr; }

void ZatTableDialogBase::showDelta(int show)
{
    // delta_ exists only after drawValueTable, so windows without a value table skip this.
    if (!delta_)
        return;
    delta_->showCBG(0, show);
    if (show) delta_->show();
    else delta_->hide();
}

void ZatTableDialogBase::showDirty(int dirty) { marks_.show(dirty); }

zRect ZatTableDialogBase::bodyArea(const zRect &client) const
{
    // Example: a client rect 400 high with no top strip is inset to rows 10 to 390, then loses 35
    // to reach 355.
    zRect r = zatInset(client, 10, 10 + topStrip(), 10, 10);
    r.bottom -= 35; // the bar (30) and the gap above it (5)
    // A client rect too small for the margins gives an empty area rather than an inverted one.
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

zRect ZatTableDialogBase::gridArea(const zRect &client) const
{
    zRect r = bodyArea(client);
    // When there are tabs, the tab control's page area replaces the body area.
    if (tabs_)
        r = tabs_->pageArea(client);
    return zatInset(r, 5, 10, 5, 5);
}

ZatItem *ZatTableDialogBase::registerControl(zWindow *control, int row, int column, int id, int role)
{
    control->show();
    // grid_ must already exist, which means buildRowColumnControl has run; drawDialog ensures this
    // before drawStandardLayout.
    ZatItem *item = grid_->insert(control, row, column, id, role);
    // Mediators hear each control here; zatRegisterTableItem uses this to name it and attach its
    // handlers.
    evControlRegistration.notify(item);
    return item;
}

void ZatTableDialogBase::buildRowColumnControl(zSizer *sizer)
{
    // Any earlier grid and its layout are replaced.
    delete grid_;
    grid_ = new ZatRowColumnBox(this, sizer);
}

void ZatTableDialogBase::drawDialog(unsigned int)
{
    // The layout is built once only, because a second pass would create a second set of buttons,
    // tabs and controls.
    if (drawn_)
        return;
    drawn_ = true;
    marks_.build(this, topStrip());
    buttons_ = zatButtonBar(this, buttonSpecs(), 10, 30);
    // Pages of rowsPerPage rows; a table that fits on one page (or has no
    // rows at all) shows all its rows and no tabs.
    pages_ = (numRows + rowsPerPage_ - 1) / rowsPerPage_;
    if (pages_ <= 1)
        rowsPerPage_ = numRows;
    if (pages_ > 1) {
        // The tabs are created before the grid, because the grid's sizer calls gridArea, which
        // reads tabs_.
        tabs_ = new ZatImpTabCtrl(this, [this](const zRect &c) { return zatInset(bodyArea(c), 5, 5, 5, 5); }, 0, "", 300);
        for (unsigned p = 0; p < pages_; ++p) {
            // Page letters repeat after "Z": page 26 is labelled "A" again.
            char letter[2] = {char('A' + p % 26), 0};
            tabs_->appendTab(letter);
        }
        tabs_->setCurrent(0);
        tabs_->evPageChanged.attach(new utMaplet2<const int, const int>(&ZatTableDialogBase::_cbTabSelected, this));
    }
    // The grid's area is computed afresh on every layout from the current client rect.
    buildRowColumnControl(new ZatFnSizer([this](const zRect &c) { return gridArea(c); }));
    drawStandardLayout();
    showDirty(0);
    showDelta(0);
    zRect in = getClientRect();
    // The height is recorded before any shrinking, so layoutHeight() reports the layout's own
    // height.
    layoutHeight_ = in.height();
    const int width = std::max(in.width(), neededWidth());
    int h = in.height();
    // A short table loses 6 % of the height for each row below ten. For example, 7 rows give 1 − 3
    // × 0.06 = 0.82 of the height, and 0 rows give 0.4.
    if (rowsPerPage_ < 10)
        h = static_cast<int>(in.height() * (1.0 - (10.0 - rowsPerPage_) * 0.06));
    if (width != in.width() || h != in.height())
        kitSetClientSize(this, width, h);
    relayout();
    show();
    // The freshly built buttons and value items are set for the current run state.
    cbRunStatusChanged();
}

std::string zatNameAt(const std::vector<std::string> &names, int i)
{
    return i >= 0 && size_t(i) < names.size() ? names[size_t(i)] : std::string();
}

void zatShowRowLabel(zWindow *w, const std::vector<std::string> &labels, unsigned row, unsigned rows)
{
    // Rows past the end of the table leave their label slot hidden instead of empty.
    if (row >= rows) {
        w->hide();
        return;
    }
    // The window is assumed to be a static text control; only label items are passed here.
    static_cast<zStaticText *>(w)->text(zatNameAt(labels, int(row)).c_str());
    w->show();
}

bool zatNameTableItem(ZatItem *item, const std::vector<std::string> &rowLabels,
                      const std::vector<std::string> &columnLabels)
{
    // For a label the item id is a row index, and for a header it is a column index into the
    // matching list.
    if (item->role != ZAT_ROLE_LABEL && item->role != ZAT_ROLE_HEADER)
        return false;
    if (auto *t = dynamic_cast<zStaticText *>(item->control)) {
        t->text(zatNameAt(item->role == ZAT_ROLE_LABEL ? rowLabels : columnLabels, item->id).c_str());
        t->show();
    }
    // True is returned for any label or header, even one whose control is not static text, so the
    // caller stops handling it either way.
    return true;
}

void zatRegisterTableItem(ZatItem *item, void *owner, const ZatTableHooks &hooks,
                          const std::vector<std::string> &rowLabels, const std::vector<std::string> &columnLabels,
                          double minValue, double maxValue)
{
    using BoxMaplet = utMaplet3<const int, const int, const int>;
    // A handler is attached only when the control is a check-box group and the hook is set.
    auto attachBoxes = [&](ZatBoxHandler fn) {
        if (auto *g = dynamic_cast<ZatCheckBoxGroup *>(item->control); g && fn)
            g->evChanged.attach(new BoxMaplet(fn, owner));
    };
    // Role 0 marks the header strip; its two groups are told apart by id.
    if (item->role == 0) {
        if (item->id == ZAT_ID_DELTA)
            attachBoxes(hooks.delta);
        else if (item->id == ZAT_ID_CHECKALL)
            attachBoxes(hooks.checkAll);
        return;
    }
    if (zatNameTableItem(item, rowLabels, columnLabels))
        return;
    switch (item->role) {
    case ZAT_ROLE_VALUE:
        if (auto *s = dynamic_cast<ZatTrelkSlider *>(item->control); s && hooks.value) {
            s->evChanged.attach(new utMaplet2<const double, const int>(hooks.value, owner));
            // The range is set only together with the handler, so a window without a value hook
            // leaves its sliders as built.
            s->setRange(minValue, maxValue);
            s->show();
        }
        break;
    case ZAT_ROLE_GROUP:
    case ZAT_ROLE_BOXROW:
        attachBoxes(hooks.rowBoxes);
        break;
    default:
        break;
    }
}

void zatDetachRowControls(ZatTableDialogBase *window, void *owner, const ZatTableHooks &hooks)
{
    // There is no iterator before the grid exists, and then nothing is detached.
    std::unique_ptr<ZatItemIterator> it{window->getItemIterator()};
    while (ZatItem *item = it ? it->next() : nullptr) {
        if (auto *g = dynamic_cast<ZatCheckBoxGroup *>(item->control)) {
            // The group's own hook is not recorded, so every set hook is tried; a detach is
            // expected to match only the maplet that was attached.
            for (ZatBoxHandler fn : {hooks.delta, hooks.checkAll, hooks.rowBoxes}) {
                if (!fn)
                    continue;
                utMaplet3<const int, const int, const int> k(fn, owner);
                g->evChanged.detach(&k);
            }
        } else if (auto *s = dynamic_cast<ZatTrelkSlider *>(item->control); s && hooks.value) {
            utMaplet2<const double, const int> k(hooks.value, owner);
            s->evChanged.detach(&k);
        }
    }
}

void zatFillTable(int &refreshing, ZatTableDialogBase *window, datContainer *data,
                  const std::vector<std::string> &rowLabels, size_t columns, const ZatTableFill &fill)
{
    // A fill that starts while another is running, for example one set off by a control the first
    // fill changed, returns at once.
    if (refreshing)
        return;
    refreshing = 1;
    std::unique_ptr<ZatItemIterator> it{window->getItemIterator()};
    const unsigned p = window->currentPage(), R = window->rowsPerPage(), C = window->numCols;
    const unsigned rows = unsigned(rowLabels.size());
    const unsigned long cells = static_cast<unsigned long>(rows) * columns;
    ZatItem *item = nullptr;
    while (it && (item = it->next()) != nullptr) {
        // The header strip's boxes stay as they are.
        if (item->role == 0)
            continue;
        zWindow *w = item->control;
        if (!data) {
            w->hide();
            continue;
        }
        const unsigned n = unsigned(item->id);
        switch (item->role) {
        case ZAT_ROLE_VALUE: {
            // Slider n of the page: cells are numbered row by row.
            const unsigned long cell = static_cast<unsigned long>(p) * R * C + n;
            if (cell >= cells || !fill.value) {
                w->hide();
                break;
            }
            fill.value(static_cast<ZatTrelkSlider *>(w), cell);
            w->show();
            break;
        }
        case ZAT_ROLE_GROUP:
        case ZAT_ROLE_BOXROW: {
            // Group and label ids are row indices within the page, so page 2 with 10 rows, item 3
            // is table row 23.
            const unsigned row = p * R + n;
            if (row >= rows || !fill.marks) {
                w->hide();
                break;
            }
            fill.marks(static_cast<ZatCheckBoxGroup *>(w), row);
            w->show();
            break;
        }
        case ZAT_ROLE_LABEL:
            zatShowRowLabel(w, rowLabels, p * R + n, rows);
            break;
        case ZAT_ROLE_HEADER:
            w->show();
            break;
        default:
            break;
        }
    }
    if (data)
        window->showDirty(data->modified ? 1 : 0);
    refreshing = 0;
}

void ZatTableDialogBase::drawValueTable(int boxWidth, const char *const *boxLabels, int boxCount)
{
    const int C = int(numCols), R = int(rowsPerPage_);
    double label, col;
    // The label column and C value columns always fill the width exactly. For example, 2 columns
    // give 0.35 + 2 × 0.325, and 4 columns give 0.25 + 4 × 0.1875.
    if (C <= 1) { label = 0.45; col = 0.55; }
    else if (C == 2) { label = 0.35; col = 0.325; }
    else { label = 0.25; col = 0.75 / C; }
    ZatRowColumnBox *g = grid_;
    // Header strip 30, column header strip 28, then the rows; the check
    // boxes take boxWidth pixels at the right of every strip.
    auto header = [g](const zRect &c) { return zatTop(g->area(c), 30); };
    auto colHead = [g](const zRect &c) { zRect a = g->area(c); a.top += 30; return zatTop(a, 28); };
    // The rows start below the two header strips, at 30 + 28 = 58 pixels.
    auto body = [g](const zRect &c) { zRect a = g->area(c); a.top += 58; if (a.bottom < a.top) a.bottom = a.top; return a; };
    auto left = [boxWidth](const zRect &r) { zRect o = r; o.right -= boxWidth; return o; };

    static const char *deltaName[] = {"Delta"};
    delta_ = new ZatCheckBoxGroup(this, new ZatFnSizer([=](const zRect &c) {
        // The Delta box spans the share of the width that all the value columns take, starting at
        // the left edge.
        return zatColumns(left(header(c)), 0.0, std::min(1.0, C * col));
    }), ZAT_ID_DELTA, deltaName, 1);
    registerControl(delta_, 0, 0, ZAT_ID_DELTA, 0);
    if (boxCount > 0) {
        auto *all = new ZatCheckBoxGroup(this, new ZatFnSizer([=](const zRect &c) { return zatRight(header(c), boxWidth); }),
                                         ZAT_ID_CHECKALL, boxLabels, boxCount);
        registerControl(all, 0, 1, ZAT_ID_CHECKALL, 0);
    }
    for (int j = 0; j < C; ++j) {
        auto *h = new zStaticText(this, new ZatFnSizer([=](const zRect &c) {
            return zatColumns(left(colHead(c)), label + j * col, label + (j + 1) * col);
        }), SS_CENTER, "", j);
        // Headers carry the column index as id, and zatNameTableItem uses it to read the column
        // labels.
        registerControl(h, 0, j + 1, j, ZAT_ROLE_HEADER);
    }
    for (int i = 0; i < R; ++i) {
        auto rowRect = [=](const zRect &c) { return zatRowBand(body(c), i, R); };
        if (boxCount > 0) {
            auto *grp = new ZatCheckBoxGroup(this, new ZatFnSizer([=](const zRect &c) { return zatRight(rowRect(c), boxWidth); }),
                                             i, boxLabels, boxCount);
            // The row's group sits in the right-hand strip and carries the row index within the
            // page.
            registerControl(grp, i + 1, C, i, ZAT_ROLE_GROUP);
        }
        auto *lab = new zStaticText(this, new ZatFnSizer([=](const zRect &c) {
            // The label takes the label fraction of the row, cut to a band 20 pixels high inside
            // it.
            return zatMiddle(zatColumns(left(rowRect(c)), 0.0, label), 20);
        }), SS_LEFT, "", i);
        kitCentreTextVertically(lab);
        registerControl(lab, i + 1, 0, i, ZAT_ROLE_LABEL);
        for (int j = 0; j < C; ++j) {
            auto *s = new ZatTrelkSlider(this, new ZatFnSizer([=](const zRect &c) {
                return zatInset(zatColumns(left(rowRect(c)), label + j * col, label + (j + 1) * col), 2, 2, 2, 2);
            }), 0, "TRELK", i * C + j);
            registerControl(s, i + 1, j, i * C + j, ZAT_ROLE_VALUE);
        }
    }
}
