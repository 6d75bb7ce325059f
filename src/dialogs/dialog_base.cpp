// Code-built parameter dialog, its mediator base and the pieces every
// parameter window shares.
#include "dialogs/dialog_base.h"

#include "app/data_control.h"
#include "app/run_guard.h"
#include "app/q1main.h"
#include "dialogs/edit_line.h"
#include "dialogs/value_slider.h"
#include "kit/app.h"
#include "kit/dialog_geometry.h"
#include "kit/focus_watch.h"
#include "kit/label_align.h"
#include "kit/modal.h"
#include "engine/run_state.h"

#include <memory>

// ---- shared pieces ---------------------------------------------------------------------------

ZatCornerMarks::~ZatCornerMarks()
{
    for (zWindow *w : marks_)
        delete w;
}

void ZatCornerMarks::build(zWindow *parent, int top)
{
    if (!marks_.empty())
        return;
    // Every corner uses the same bitmap, resource 108.
    zBitmap mark(108);
    for (int k = 0; k < 4; ++k) {
        auto *p = new zBitmapPane(parent, new ZatFnSizer([k, top](const zRect &c) {
            zRect r = zatInset(c, 0, top, 0, 0);
            // Bit 0 of k picks the right edge and bit 1 the bottom: k = 3 is the 10-pixel square
            // at the bottom right of the area below top.
            int x = (k & 1) ? r.right - 10 : r.left;
            int y = (k & 2) ? r.bottom - 10 : r.top;
            return zRect(x, y, x + 10, y + 10);
        }), mark);
        // The marks start hidden; show(1) reveals them.
        p->hide();
        marks_.push_back(p);
    }
    shown_ = false;
}

void ZatCornerMarks::show(int on)
{
    for (zWindow *w : marks_) {
        if (on) w->show();
        else w->hide();
    }
    // Before build there are no panes, so shown_ keeps its old value.
    if (!marks_.empty())
        shown_ = on != 0;
}

std::vector<zPushButton *> zatButtonBar(zWindow *parent, const std::vector<ZatButtonSpec> &buttons, int margin,
                                        int height)
{
    // The bar is right-aligned: with widths 50 and 80 the total is 130, and the second button
    // starts at right − 130 + 50.
    int total = 0;
    for (const ZatButtonSpec &b : buttons) total += b.width;
    std::vector<zPushButton *> made;
    int offset = 0;
    for (const ZatButtonSpec &b : buttons) {
        const int from = offset, width = b.width;
        auto *p = new zPushButton(parent, new ZatFnSizer([=](const zRect &c) {
            zRect bar = zatBottom(zatInset(c, margin, margin, margin, margin), height);
            int x = bar.right - total + from;
            return zRect(x, bar.top, x + width, bar.bottom);
        }), WS_TABSTOP | (b.id == ZAT_OK ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), b.text, b.id);
        p->show();
        made.push_back(p);
        offset += width;
    }
    return made;
}

void zatHelp(long page)
{
    // Uses the main window's help when it has one, else the application's.
    if (appWin && appWin->help_)
        appWin->help_->jumpToPage(page);
    else
        zHelp::app().jumpToPage(page);
}

int zatRunning() { return runActive() ? 1 : 0; }

const char *const kZatEditDuringRun =
    "A Monte Carlo run is working: the windows show the inputs of the alternative it runs, and an edit made "
    "now would be dropped at its end. This change was not made.";

bool zatEditRefused(zWindow *owner, const std::string &caption, const std::function<void()> &restore)
{
    // Refuses only while a Monte Carlo run would drop edits. restore runs before the modal
    // message, so the window already shows the data again.
    if (!runEndDropsEdits())
        return false;
    if (restore)
        restore();
    zMessage(owner, kZatEditDuringRun, caption.c_str(), MB_OK | MB_ICONEXCLAMATION);
    return true;
}

bool zatFocusLeftForCancel(const zWindow *window, int code, int cancelId)
{
    if (code != CN_KILLFOCUS || !window)
        return false;
    const zWindow *to = kitFocusControl();
    // True only when the focus went to a control with the Cancel id that lies somewhere inside
    // this window, found by walking up its parents.
    if (!to || to->id() != cancelId)
        return false;
    for (const zWindow *p = to->parent(); p; p = p->parent())
        if (p == window)
            return true;
    return false;
}

bool zatEditsValues(const ZatItem *item)
{
    // Only value rows and rows of boxes change model values; labels, headers and ZAT_ROLE_GROUP
    // rows are never disabled for a run.
    return item && (item->role == ZAT_ROLE_VALUE || item->role == ZAT_ROLE_BOXROW);
}

void zatEnableValueItems(ZatItemIterator *items, bool on)
{
    // Takes ownership of the iterator; a null iterator does nothing.
    std::unique_ptr<ZatItemIterator> it{items};
    while (ZatItem *item = it ? it->next() : nullptr)
        if (zatEditsValues(item)) {
            item->control->enable(on);
            item->control->invalidate(); // a drawn slider greys with it
        }
}

bool zatTakeValueBoxes(ZatItemIterator *items)
{
    std::unique_ptr<ZatItemIterator> it{items};
    while (ZatItem *item = it ? it->next() : nullptr)
        if (auto *s = dynamic_cast<ZatTrelkSlider *>(item->control))
            if (ZatSliderVal *box = s->valueDialog(); box && !box->take())
                return false;
    return true;
}

bool zatTakeValueBoxesBeforeChoice(zComboBoxBase *list, int shown, ZatItemIterator *items)
{
    std::unique_ptr<ZatItemIterator> it{items};
    const int chosen = list ? list->selection() : -1;
    // Nothing to take when there is no list, the choice did not change or nothing was shown yet;
    // the iterator is still deleted.
    if (!list || chosen == shown || shown < 0)
        return true;
    // The list goes back to the shown choice while the boxes are taken, so their values belong to
    // it. If one refuses, the list stays there.
    list->selection(shown);
    if (!zatTakeValueBoxes(it.release()))
        return false;
    list->selection(chosen);
    return true;
}

ZatUnsetRange::ZatUnsetRange(std::initializer_list<const zEditLine *> edits, const zCheckBox *box)
{
    for (const zEditLine *e : edits)
        if (e)
            fields_.push_back({e, nullptr, e->text()});
    if (box)
        fields_.push_back({nullptr, box, std::string()});
    noteShown();
}

std::string ZatUnsetRange::now(const Field &f)
{
    if (f.edit)
        return f.edit->text();
    return f.box && f.box->check() ? "1" : "0";
}

void ZatUnsetRange::noteShown()
{
    // typed() reports nothing until typing_ is set again.
    typing_ = false;
    for (Field &f : fields_)
        f.shown = now(f);
}

void ZatUnsetRange::noteShown(const zWindow *field)
{
    for (Field &f : fields_)
        if (f.edit == field || f.box == field)
            f.shown = now(f);
}

bool ZatUnsetRange::typed() const
{
    if (!typing_)
        return false;
    // True only while typing is on and some field now differs from the text noted for it.
    for (const Field &f : fields_)
        if (now(f) != f.shown)
            return true;
    return false;
}

// ---- window ----------------------------------------------------------------------------------

ZatDialogBase::ZatDialogBase(zWindow *parent, const zResId &layout) : zDialogFrame(parent, layout) { consCommon(); }

ZatDialogBase::ZatDialogBase(zWindow *parent, zSizer *sizer, unsigned long style, const char *title)
    : zDialogFrame(parent, sizer, style, title)
{
    consCommon();
}

void ZatDialogBase::consCommon()
{
    setIcon(818);
    setDeleteOnClose(true);
    // Every dialog follows run status changes to enable or disable its buttons and value rows.
    GERunStatusChanged_.attach(new utMaplet0(&ZatDialogBase::_cbRunStatusChanged, this));
    // The first to hear of a row's control: one made during a Monte Carlo
    // run starts disabled, before any mediator fills it.
    evControlRegistration.attach(new utMaplet1<ZatItem *>(&ZatDialogBase::_cbItemRegistered, this));
}

ZatDialogBase::~ZatDialogBase()
{
    // A window never closed through OK or Cancel still announces a cancel, so its mediator drops
    // its cache and finishes.
    if (!closed_) {
        closed_ = 1;
        evCancel.notify(1);
    }
    // The run-status listener is detached before the grid and buttons it enables are deleted.
    utMaplet0 key(&ZatDialogBase::_cbRunStatusChanged, this);
    GERunStatusChanged_.detach(&key);
    delete grid_;
    grid_ = nullptr;
    for (zPushButton *b : buttons_) delete b;
    buttons_.clear();
}

void ZatDialogBase::_cbRunStatusChanged(void *receiver) { static_cast<ZatDialogBase *>(receiver)->cbRunStatusChanged(); }

void ZatDialogBase::_cbItemRegistered(void *, ZatItem *item)
{
    // Attached in the constructor, before any mediator, so a row made during a Monte Carlo run is
    // disabled first.
    if (zatEditsValues(item))
        item->control->enable(!runEndDropsEdits());
}

void ZatDialogBase::lockWhileRunning(zWindow *control)
{
    if (!control)
        return;
    runLocked_.push_back(control);
    // Extra controls here follow the same run rule as the value rows, now and on each status
    // change.
    control->enable(!runEndDropsEdits());
}

zPushButton *ZatDialogBase::button(int id) const
{
    for (zPushButton *b : buttons_)
        if (b->id() == id)
            return b;
    return nullptr;
}

void ZatDialogBase::cbRunStatusChanged()
{
    // OK, Apply and Apply All stay off while any run is active, including a cancelled thread still
    // computing. Value rows and locked controls are off only during a Monte Carlo run.
    const bool on = !zatRunning();
    for (int id : {ZAT_OK, ZAT_APPLY, ZAT_APPLYALL})
        if (zPushButton *b = button(id))
            b->enable(on);
    const bool edits = !runEndDropsEdits();
    zatEnableValueItems(getItemIterator(), edits);
    for (zWindow *w : runLocked_)
        w->enable(edits);
}

// Closes once: a second kill, or a close after OK or Cancel, announces nothing.
int ZatDialogBase::kill()
{
    if (!closed_) {
        closed_ = 1;
        evCancel.notify(1);
    }
    return 1;
}

int ZatDialogBase::command(zCommandEvt *e)
{
    const int id = e->id;
    // The three combo boxes are ids 770 to 772; only a selection change counts.
    if (id >= 770 && id <= 772) {
        int n = id - 770;
        if (!combo_[n] || e->notifyCode != CN_SELCHANGE)
            return 1;
        // If a value box refuses, comboShown_ keeps the old choice and no combo event is raised.
        if (!zatTakeValueBoxesBeforeChoice(combo_[n], comboShown_[n], getItemIterator()))
            return 1;
        int sel = combo_[n]->selection();
        comboShown_[n] = sel;
        if (n == 0) evStaticComboBox1.notify(sel);
        else if (n == 1) evStaticComboBox2.notify(sel);
        else evStaticComboBox3.notify(sel);
        return 1;
    }
    // Every other id goes to the shared button handling.
    return zatButtonCommand(this, e);
}

int ZatDialogBase::cbCancel(zEvent *) { return zatCloseOnce(this, evCancel, closed_); }

int ZatDialogBase::cbOK(zEvent *)
{
    // A value box that refuses its text keeps the window open; once closed, OK only repeats the
    // close guard.
    if (!closed_ && !zatTakeValueBoxes(getItemIterator()))
        return 1;
    return zatCloseOnce(this, evOK, closed_);
}

int ZatDialogBase::cbApply(zEvent *)
{
    if (!zatTakeValueBoxes(getItemIterator()))
        return 1;
    return zatAnnounce(evApply);
}

int ZatDialogBase::cbApplyAll(zEvent *)
{
    if (!zatTakeValueBoxes(getItemIterator()))
        return 1;
    return zatAnnounce(evApplyAll);
}
// Reset, Reset All and Help take no value boxes first.
int ZatDialogBase::cbReset(zEvent *) { return zatAnnounce(evReset); }
int ZatDialogBase::cbResetAll(zEvent *) { return zatAnnounce(evResetAll); }
int ZatDialogBase::cbHelp(zEvent *) { return zatAnnounce(evHelp); }

void ZatDialogBase::addComboBox(unsigned int n)
{
    // Only combos 0 to 2 exist.
    if (n > 2)
        return;
    combo_[n] = dynamic_cast<zComboBoxBase *>(control(770 + int(n)));
    if (!combo_[n] || !layout())
        return;
    // The layout gives the height of the open list; the closed box is one
    // line high.
    for (const kitControlRecord *c = layout()->controls; c && (c->classCode || c->className); ++c)
        if (c->id == 770 + int(n)) {
            // The closed box is 13 dialog units high at the layout's position and width.
            zPoint at = duToPixels(c->x, c->y), ext = duToPixels(c->cx, 13);
            combo_[n]->setSizer(new zFrameSizer(at.x, at.y, ext.x, ext.y));
        }
}

void ZatDialogBase::addComboBoxText(const char *text, unsigned int n)
{
    if (n < 3 && combo_[n])
        combo_[n]->add(text ? text : "");
}

void ZatDialogBase::clearComboBox(unsigned int n)
{
    if (n < 3 && combo_[n])
        combo_[n]->clear();
}

void ZatDialogBase::showComboBox(int show, unsigned int n)
{
    if (n < 3 && combo_[n]) {
        if (show) combo_[n]->show();
        else combo_[n]->hide();
    }
}

int ZatDialogBase::selectComboBox(int i, unsigned int n)
{
    if (n > 2 || !combo_[n])
        return 0;
    if (i == -1)
        return combo_[n]->selection();
    if (i < 0 || i >= combo_[n]->count())
        return 0;
    combo_[n]->selection(i);
    comboShown_[n] = i;
    return i;
}

std::string ZatDialogBase::getComboBoxText(int n)
{
    if (n < 0 || n > 2 || !combo_[n])
        return std::string();
    return combo_[n]->item(combo_[n]->selection());
}

void ZatDialogBase::addBoxName(const char *name)
{
    boxNames_.push_back(name ? name : "");
    // Every added name resizes the table to rowCount·names cells and clears all states, so
    // rowCount must be set first.
    checks_.assign(size_t(rowCount) * boxNames_.size(), 0);
}

int ZatDialogBase::isBoxChecked(unsigned int row, unsigned int box)
{
    // The table is box-major: with 10 rows, box 2 row 3 is cell 23. Out of range gives −1.
    size_t i = size_t(row) + size_t(box) * size_t(rowCount);
    return i < checks_.size() ? checks_[i] : -1;
}

void ZatDialogBase::setCheckBox(unsigned int box, unsigned int state, unsigned int row)
{
    size_t i = size_t(box) * size_t(rowCount) + size_t(row);
    // Same box-major index as isBoxChecked; an index out of range is ignored.
    if (i < checks_.size())
        checks_[i] = int(state);
}

ZatItemIterator *ZatDialogBase::getItemIterator() { return grid_ ? grid_->getItemIterator() : nullptr; }

void ZatDialogBase::showDelta(int show)
{
    if (!delta_)
        return;
    delta_->showCBG(0, show);
    if (show) delta_->show();
    else delta_->hide();
}

void ZatDialogBase::showDirty(int show) { marks_.show(show); }

zRect ZatDialogBase::topArea(const zRect &client) const
{
    return zatTop(zatInset(client, 10, 10, 10, 10), topHeight_);
}

zRect ZatDialogBase::rowsArea(const zRect &client) const
{
    // Margins of 10, the top area, the button bar (30) and the gap above it (5).
    zRect r = zatInset(client, 10, 10, 10, 10);
    // Worked example: client height 400 and topHeight_ 50 give rows from 60 down to 390 − 35 =
    // 355.
    r.top += topHeight_;
    r.bottom -= 35;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

void ZatDialogBase::drawDialog(unsigned int topHeight)
{
    // 0 keeps the last top height.
    if (topHeight)
        topHeight_ = int(topHeight);
    int x = 0, y = 0;
    kitFramePosition(this, &x, &y);
    move(x + 50, y + 50);
    zRect in = getClientRect();
    // 30 pixels per row plus the top area plus 100: 10 rows with a top of 40 give a client height
    // of 440.
    kitSetClientSize(this, in.width(), 30 * rowCount + topHeight_ + 100);
    marks_.build(this);
    buildDefaultButtons();
    buildRowColumnControl(new ZatFnSizer([this](const zRect &c) { return rowsArea(c); }));
    // The run state is applied before the window is shown, so a window opened during a run appears
    // disabled.
    cbRunStatusChanged();
    show();
}

void ZatDialogBase::buildDefaultButtons()
{
    // Buttons are made once; later draws keep them.
    if (!buttons_.empty())
        return;
    buttons_ = zatButtonBar(this, {{ZAT_HELP, "Help", 50}, {ZAT_RESETALL, "Reset All", 80},
                                   {ZAT_APPLYALL, "Apply All", 80}, {ZAT_RESET, "Reset", 50},
                                   {ZAT_APPLY, "Apply", 50}, {ZAT_CANCEL, "Cancel", 50}, {ZAT_OK, "OK", 50}},
                           10, 30);
    // Buttons made after the last status change pick up the current run state here.
    cbRunStatusChanged();
}

void ZatDialogBase::buildRowColumnControl(zSizer *sizer)
{
    // A second call replaces the grid and deletes the old one.
    delete grid_;
    grid_ = new ZatRowColumnBox(this, new ZatFnSizer([sizer](const zRect &c) {
        return zatInset(sizer->place(c), 5, 10, 5, 5);
    }));
    // The box's rule keeps the given sizer alive for the window's life.
    ownedSizers_.emplace_back(sizer);
}

void ZatDialogBase::drawStandardLayout(int rowKind)
{
    // buildRowColumnControl must have run first.
    if (!grid_)
        return;
    const int n = static_cast<int>(boxNames_.size());
    const int R = rowCount;
    boxNamePtrs_.clear();
    for (const std::string &s : boxNames_) boxNamePtrs_.push_back(s.c_str());
    ZatRowColumnBox *g = grid_;
    // Band i (0 the header): 5 % margins, each band 90 / (R + 1) %.
    auto band = [g, R](const zRect &c, int i) {
        zRect a = g->area(c);
        double h = a.height() * 0.90 / (R + 1);
        int top = a.top + int(a.height() * 0.05 + h * i);
        return zRect(a.left, top, a.right, int(a.top + a.height() * 0.05 + h * (i + 1)));
    };
    auto cols = [](const zRect &b, double from, double to) {
        return zRect(b.left + int(b.width() * from), b.top, b.left + int(b.width() * to), b.bottom);
    };
    // Static, so the name pointer given to the group outlives this call.
    static const char *deltaName[] = {"Delta"};
    delta_ = new ZatCheckBoxGroup(this, new ZatFnSizer([=](const zRect &c) { return cols(band(c, 0), 0.0, 0.20); }),
                                  ZAT_ID_DELTA, deltaName, 1);
    // Each insert is announced, so the dialog's own listener and the mediator's
    // cbControlRegistration both see the new item.
    evControlRegistration.notify(g->insert(delta_, 0, 0, ZAT_ID_DELTA, 0));
    if (n > 0) {
        checkAll_ = new ZatCheckBoxGroup(this, new ZatFnSizer([=](const zRect &c) {
            // Each box takes 10% of the width from the right: 3 boxes span 0.70 to 1.0.
            return cols(band(c, 0), 1.0 - n * 0.10, 1.0);
        }), ZAT_ID_CHECKALL, boxNamePtrs_.data(), n);
        evControlRegistration.notify(g->insert(checkAll_, 0, 1, ZAT_ID_CHECKALL, 0));
    }
    for (int i = 0; i < R; ++i) {
        const int row = i + 1;
        if (rowKind == ZAT_ROW_SLIDER) {
            auto *label = new zStaticText(this, new ZatFnSizer([=](const zRect &c) { return zatMiddle(cols(band(c, row), 0.0, 0.20), 20); }),
                                          SS_LEFT, "", i);
            kitCentreTextVertically(label);
            label->show();
            evControlRegistration.notify(g->insert(label, row, 0, i, ZAT_ROLE_LABEL));
            auto *s = new ZatTrelkSlider(this, new ZatFnSizer([=](const zRect &c) {
                // The slider sits between the label and the boxes: with 3 boxes it spans 0.20 to
                // 0.65.
                return cols(band(c, row), 0.20, 0.95 - n * 0.10);
            }), 0, "TRELK", i);
            s->show();
            evControlRegistration.notify(g->insert(s, row, 0, i, ZAT_ROLE_VALUE));
        } else if (rowKind == ZAT_ROW_EDITDOUBLE) {
            auto *s = new ZatEditSliderDouble(this, new ZatFnSizer([=](const zRect &c) {
                return cols(band(c, row), 0.0, 0.95 - n * 0.10);
            }), " ", i, 0.0, 2.0, nullptr, 1000);
            evControlRegistration.notify(g->insert(s, row, 0, i, ZAT_ROLE_VALUE));
        } else if (rowKind == ZAT_ROW_EDITLONG) {
            auto *s = new ZatEditSliderLong(this, new ZatFnSizer([=](const zRect &c) {
                return cols(band(c, row), 0.0, 0.95 - n * 0.10);
            }), " ", i, 0, 2, nullptr);
            evControlRegistration.notify(g->insert(s, row, 0, i, ZAT_ROLE_VALUE));
        }
        if (n > 0) {
            auto *grp = new ZatCheckBoxGroup(this, new ZatFnSizer([=](const zRect &c) {
                return cols(band(c, row), 1.0 - n * 0.10, 1.0);
            }), i, boxNamePtrs_.data(), n);
            // Row groups carry ZAT_ROLE_GROUP, which cbControlRegistration and cbCheckAllModified
            // look for.
            evControlRegistration.notify(g->insert(grp, row, 1, i, ZAT_ROLE_GROUP));
        }
    }
    relayout();
}

// ---- mediator -------------------------------------------------------------------------------

ZatDialogMedBase::ZatDialogMedBase(interfaceDataControl *control, ZatDialogBase *window)
    : dialog_(window), control_(control)
{
}

ZatDialogMedBase::~ZatDialogMedBase()
{
    evDone.clear();
}

#define ZAT_ATTACH1(ev, fn) ev.attach(new utMaplet1<const int>(&ZatDialogMedBase::fn, this))
#define ZAT_DETACH1(ev, fn)                                                                         \
    do {                                                                                            \
        utMaplet1<const int> k(&ZatDialogMedBase::fn, this);                                        \
        ev.detach(&k);                                                                              \
    } while (0)

// The button handlers this mediator listens with.
static const ZatMedButtonHooks kButtonHooks = {
    &ZatDialogMedBase::_cbApply,
    &ZatDialogMedBase::_cbApplyAll,
    &ZatDialogMedBase::_cbCancel,
    &ZatDialogMedBase::_cbOK,
    &ZatDialogMedBase::_cbReset,
    &ZatDialogMedBase::_cbResetAll,
    &ZatDialogMedBase::_cbHelp,
};

void ZatDialogMedBase::RegisterEvents()
{
    zatAttachButtons(dialog_, this, kButtonHooks);
    dialog_->evControlRegistration.attach(new utMaplet1<ZatItem *>(&ZatDialogMedBase::_cbControlRegistration, this));
    ZAT_ATTACH1(dialog_->evStaticComboBox1, _cbStaticComboBox1);
    ZAT_ATTACH1(dialog_->evStaticComboBox2, _cbStaticComboBox2);
    ZAT_ATTACH1(dialog_->evStaticComboBox3, _cbStaticComboBox3);
    control_->evCacheChanged.attach(new utMaplet0(&ZatDialogMedBase::_cbInvalidate, this));
}

void ZatDialogMedBase::unRegisterEvents()
{
    zatDetachButtons(dialog_, this, kButtonHooks);
    utMaplet1<ZatItem *> reg(&ZatDialogMedBase::_cbControlRegistration, this);
    dialog_->evControlRegistration.detach(&reg);
    ZAT_DETACH1(dialog_->evStaticComboBox1, _cbStaticComboBox1);
    ZAT_DETACH1(dialog_->evStaticComboBox2, _cbStaticComboBox2);
    ZAT_DETACH1(dialog_->evStaticComboBox3, _cbStaticComboBox3);
    utMaplet0 inv(&ZatDialogMedBase::_cbInvalidate, this);
    control_->evCacheChanged.detach(&inv);
    // The controls of the rows go with the window; none may call back.
    if (std::unique_ptr<ZatItemIterator> it{dialog_->getItemIterator()}) {
        while (ZatItem *item = it->next()) {
            if (auto *g = dynamic_cast<ZatCheckBoxGroup *>(item->control)) {
                // The possible keys for a box group are all tried, since which handler was
                // attached depends on the group's id and role.
                for (auto fn : {&ZatDialogMedBase::_cbDeltaModified, &ZatDialogMedBase::_cbCheckAllModified,
                                &ZatDialogMedBase::_cbCheckBoxModified}) {
                    utMaplet3<const int, const int, const int> k(fn, this);
                    g->evChanged.detach(&k);
                }
            } else if (auto *d = dynamic_cast<ZatEditSliderDouble *>(item->control)) {
                utMaplet2<const double, const int> k(&ZatDialogMedBase::_cbEditSliderDoubleModified, this);
                d->evChanged.detach(&k);
            } else if (auto *l = dynamic_cast<ZatEditSliderLong *>(item->control)) {
                utMaplet2<const long, const int> k(&ZatDialogMedBase::_cbEditSliderLongModified, this);
                l->evChanged.detach(&k);
            } else if (auto *s = dynamic_cast<ZatTrelkSlider *>(item->control)) {
                // TRELK sliders are detached with the double handler's key.
                utMaplet2<const double, const int> k(&ZatDialogMedBase::_cbEditSliderDoubleModified, this);
                s->evChanged.detach(&k);
            }
        }
    }
}

void ZatDialogMedBase::finish()
{
    unRegisterEvents();
    evDone.notify(this);
    delete this;
}

int zatCloseOnce(zWindow *w, utImplicit1<const int> &ev, int &closed)
{
    // Announces once. The event is raised before destroy, and closed is set before it, so a later
    // kill or destructor announces no cancel.
    if (closed)
        return 1;
    ev.notify(1);
    closed = 1;
    w->destroy();
    return 1;
}

void zatMedApplyAll(int &busy, interfaceDataControl *control)
{
    if (busy)
        return;
    busy = 1;
    control->ApplyCache();
    busy = 0;
    // The notice is sent after busy is cleared, so the mediator's own cbInvalidate refills the
    // window from the applied data.
    control->evCacheChanged.notify();
}

void zatMedApplyForOK(int &busy, interfaceDataControl *control)
{
    if (busy)
        return;
    busy = 1;
    control->ApplyCache();
    // The notice is sent while still busy: other listeners hear the change, but the closing
    // mediator skips its own refill.
    control->evCacheChanged.notify();
    busy = 0;
}

void zatMedDropForCancel(int &busy, interfaceDataControl *control)
{
    if (busy)
        return;
    busy = 1;
    // Dropping the cache sends no notice.
    control->ClearCache();
    busy = 0;
}

void zatMedResetAll(int &busy, interfaceDataControl *control, const std::function<void()> &refresh)
{
    if (busy)
        return;
    busy = 1;
    control->ClearCache();
    // The refill runs inside the busy guard, so change events from the controls being filled are
    // ignored.
    refresh();
    busy = 0;
}

void zatMedRefresh(int &busy, const std::function<void()> &refresh)
{
    if (busy)
        return;
    busy = 1;
    refresh();
    busy = 0;
}

void zatMedHelp(int busy, const interfaceDataControl *control)
{
    if (!busy)
        zatHelp(control->helpPage);
}

void ZatDialogMedBase::cbApply(const int) { zatMedApplyAll(busy_, control_); }

// The qualified call runs this class's Apply even if a subclass overrides cbApply.
void ZatDialogMedBase::cbApplyAll(const int v) { ZatDialogMedBase::cbApply(v); }

void ZatDialogMedBase::cbReset(const int) { zatMedResetAll(busy_, control_, [this] { listUpdate(); }); }

// Likewise runs this class's Reset, not an override.
void ZatDialogMedBase::cbResetAll(const int v) { ZatDialogMedBase::cbReset(v); }

void ZatDialogMedBase::cbOK(const int)
{
    zatMedApplyForOK(busy_, control_);
    // finish deletes the mediator, so it comes last.
    finish();
}

void ZatDialogMedBase::cbCancel(const int)
{
    zatMedDropForCancel(busy_, control_);
    finish();
}

void ZatDialogMedBase::cbHelp(const int) { zatMedHelp(busy_, control_); }

void ZatDialogMedBase::cbControlRegistration(ZatItem *item)
{
    // Delta and check-all are picked out by id with role 0; row groups by role; value rows by
    // their class.
    if (item->id == ZAT_ID_DELTA && item->role == 0) {
        if (auto *g = dynamic_cast<ZatCheckBoxGroup *>(item->control))
            g->evChanged.attach(new utMaplet3<const int, const int, const int>(&ZatDialogMedBase::_cbDeltaModified, this));
        return;
    }
    if (item->id == ZAT_ID_CHECKALL && item->role == 0) {
        if (auto *g = dynamic_cast<ZatCheckBoxGroup *>(item->control))
            g->evChanged.attach(new utMaplet3<const int, const int, const int>(&ZatDialogMedBase::_cbCheckAllModified, this));
        return;
    }
    if (item->role == ZAT_ROLE_GROUP) {
        if (auto *g = dynamic_cast<ZatCheckBoxGroup *>(item->control))
            g->evChanged.attach(new utMaplet3<const int, const int, const int>(&ZatDialogMedBase::_cbCheckBoxModified, this));
    } else if (item->role == ZAT_ROLE_VALUE) {
        if (auto *d = dynamic_cast<ZatEditSliderDouble *>(item->control)) {
            d->evChanged.attach(new utMaplet2<const double, const int>(&ZatDialogMedBase::_cbEditSliderDoubleModified, this));
            // Each value row takes the mediator's live-tracking setting as it registers.
            d->scroller()->liveTracking = liveTracking_;
        } else if (auto *l = dynamic_cast<ZatEditSliderLong *>(item->control)) {
            l->evChanged.attach(new utMaplet2<const long, const int>(&ZatDialogMedBase::_cbEditSliderLongModified, this));
            l->scroller()->liveTracking = liveTracking_;
        }
    }
}

void ZatDialogMedBase::cbDeltaModified(const int, const int state, const int)
{
    if (busy_)
        return;
    // The mode is kept and passed to every value row, which decides what the mode means for its
    // input.
    deltaMode_ = state;
    if (std::unique_ptr<ZatItemIterator> it{dialog_->getItemIterator()})
        while (ZatItem *item = it->next())
            if (item->role == ZAT_ROLE_VALUE)
                if (auto *e = dynamic_cast<ZatEditSliderBase *>(item->control))
                    e->setDeltaMode(state);
}

void ZatDialogMedBase::cbCheckAllModified(const int box, const int state, const int)
{
    if (busy_)
        return;
    // Busy, so the row groups' own change events from setItem are ignored. The state is also set
    // for every row in the check table, including rows not on screen.
    busy_ = 1;
    if (std::unique_ptr<ZatItemIterator> it{dialog_->getItemIterator()})
        while (ZatItem *item = it->next())
            if (item->role == ZAT_ROLE_GROUP)
                if (auto *g = dynamic_cast<ZatCheckBoxGroup *>(item->control))
                    g->setItem(box, state);
    for (int r = 0; r < dialog_->rowCount; ++r)
        dialog_->setCheckBox(unsigned(box), unsigned(state), unsigned(r));
    busy_ = 0;
}

void ZatDialogMedBase::cbCheckBoxModified(const int box, const int state, const int row)
{
    if (busy_)
        return;
    // Records a single box in the check table only; no data cache changes.
    dialog_->setCheckBox(unsigned(box), unsigned(state), unsigned(row));
}

// A new combo choice shows other data, so the window is refilled.
void ZatDialogMedBase::cbStaticComboBox1(const int) { cbInvalidate(); }
void ZatDialogMedBase::cbStaticComboBox2(const int) { cbInvalidate(); }
void ZatDialogMedBase::cbStaticComboBox3(const int) { cbInvalidate(); }

void ZatDialogMedBase::cbInvalidate() { zatMedRefresh(busy_, [this] { listUpdate(); }); }

#define ZAT_TRAMP1(fn, T)                                                                           \
    void ZatDialogMedBase::_##fn(void *r, T v) { static_cast<ZatDialogMedBase *>(r)->fn(v); }
ZAT_TRAMP1(cbApply, const int)
ZAT_TRAMP1(cbApplyAll, const int)
ZAT_TRAMP1(cbOK, const int)
ZAT_TRAMP1(cbCancel, const int)
ZAT_TRAMP1(cbReset, const int)
ZAT_TRAMP1(cbResetAll, const int)
ZAT_TRAMP1(cbHelp, const int)
ZAT_TRAMP1(cbControlRegistration, ZatItem *)
ZAT_TRAMP1(cbStaticComboBox1, const int)
ZAT_TRAMP1(cbStaticComboBox2, const int)
ZAT_TRAMP1(cbStaticComboBox3, const int)
#undef ZAT_TRAMP1

void ZatDialogMedBase::_cbEditSliderLongModified(void *r, const long v, const int id)
{
    static_cast<ZatDialogMedBase *>(r)->cbEditSliderLongModified(v, id);
}
void ZatDialogMedBase::_cbEditSliderDoubleModified(void *r, const double v, const int id)
{
    static_cast<ZatDialogMedBase *>(r)->cbEditSliderDoubleModified(v, id);
}
void ZatDialogMedBase::_cbDeltaModified(void *r, const int b, const int s, const int id)
{
    static_cast<ZatDialogMedBase *>(r)->cbDeltaModified(b, s, id);
}
void ZatDialogMedBase::_cbCheckAllModified(void *r, const int b, const int s, const int id)
{
    static_cast<ZatDialogMedBase *>(r)->cbCheckAllModified(b, s, id);
}
void ZatDialogMedBase::_cbCheckBoxModified(void *r, const int b, const int s, const int id)
{
    static_cast<ZatDialogMedBase *>(r)->cbCheckBoxModified(b, s, id);
}
void ZatDialogMedBase::_cbInvalidate(void *r) { static_cast<ZatDialogMedBase *>(r)->cbInvalidate(); }
