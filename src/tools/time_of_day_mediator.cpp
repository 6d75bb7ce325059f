// Time-of-day window mediator.
#include "tools/time_of_day_mediator.h"

#include "app/data_control.h"
#include "app/idc_time.h"
#include "app/q1main.h"
#include "dialogs/value_slider.h"
#include "engine/records.h"
#include "kit/app.h"

#include <memory>

// The constructor's order matters: the row count and the three box names are set before
// drawDialog, the combo boxes exist before addListItems fills them, and the first listUpdate runs
// under busy_ so that cbEditSliderDoubleModified returns at once if filling the sliders raises a
// change.
ZasDialogMedTimeBase::ZasDialogMedTimeBase(idcTimeBase *control, ZatDialogBase *window, const char *caption)
    : ZatDialogMedBase(control, window), timeControl_(control)
{
    window->caption(caption ? caption : "");
    RegisterEvents();
    window->rowCount = 4;
    for (const char *b : {"T", "D", "S"}) window->addBoxName(b);
    window->drawDialog(30);
    window->drawStandardLayout(ZAT_ROW_SLIDER);
    window->showDelta(0);
    window->addComboBox(0);
    window->addComboBox(1);
    // Runs while busy_ is still 0, since addListItems returns without doing anything once busy_ is
    // set.
    addListItems();
    busy_ = 1;
    listUpdate();
    busy_ = 0;
}

ZasDialogMedTimeBase::~ZasDialogMedTimeBase() = default;

// Value sliders get the edit callback and the control's range. Labels get the hours of their row:
// id 2 gives "12:00-18:00", so ids 0 to 3 span the whole day. Every other role goes to the base
// class.
void ZasDialogMedTimeBase::cbControlRegistration(ZatItem *item)
{
    if (item->role == ZAT_ROLE_VALUE) {
        if (auto *s = dynamic_cast<ZatTrelkSlider *>(item->control)) {
            s->evChanged.attach(new utMaplet2<const double, const int>(&ZatDialogMedBase::_cbEditSliderDoubleModified, this));
            s->setRange(timeControl_->minVal(), timeControl_->maxVal());
        }
        return;
    }
    if (item->role == ZAT_ROLE_LABEL) {
        static_cast<zStaticText *>(item->control)->text(kitFormat("%d:00-%d:00", 6 * item->id, 6 * item->id + 6).c_str());
        return;
    }
    ZatDialogMedBase::cbControlRegistration(item);
}

// The dam box is 0 and the species box is 1, which is how shown() and the edit callback read them.
void ZasDialogMedTimeBase::addListItems()
{
    if (busy_)
        return;
    dialog_->clearComboBox(0);
    dialog_->clearComboBox(1);
    // The control's key lists are filled only when empty, in the order of dams and spec_names, so
    // later calls keep the lists they already have.
    if (timeControl_->firstKeys.empty()) {
        for (river_segment *d : dams) timeControl_->firstKeys.push_back(d->seg_name);
        timeControl_->secondKeys = spec_names;
    }
    for (const std::string &s : spec_names) dialog_->addComboBoxText(s.c_str(), 1);
    for (river_segment *d : dams) dialog_->addComboBoxText(d->seg_name.c_str(), 0);
    // Both boxes start on their first entry, so shown() has a dam and a species as soon as the
    // lists are not empty.
    dialog_->selectComboBox(0, 0);
    dialog_->selectComboBox(0, 1);
}

datContainer *ZasDialogMedTimeBase::shown()
{
    // A negative result means that box has no selection, and then there is nothing to look up.
    if (dialog_->selectComboBox(-1, 0) < 0 || dialog_->selectComboBox(-1, 1) < 0)
        return nullptr;
    const std::string dam = dialog_->getComboBoxText(0), sp = dialog_->getComboBoxText(1);
    return timeControl_->GetData(dam.c_str(), sp.c_str());
}

// With no container for the selection, the sliders and check groups are hidden. Otherwise each
// slider shows the container's value for its row id, and each group copies that row's three check
// states.
void ZasDialogMedTimeBase::listUpdate()
{
    if (dialog_->selectComboBox(-1, 0) < 0 || dialog_->selectComboBox(-1, 1) < 0)
        return;
    datContainer *c = shown();
    std::unique_ptr<ZatItemIterator> it{dialog_->getItemIterator()};
    ZatItem *item = nullptr;
    while (it && (item = it->next()) != nullptr) {
        if (item->role == ZAT_ROLE_VALUE) {
            if (!c) {
                item->control->hide();
                continue;
            }
            static_cast<ZatTrelkSlider *>(item->control)->showModelValue(c->getDouble(item->id));
            item->control->show();
        } else if (item->role == ZAT_ROLE_GROUP) {
            if (!c) {
                item->control->hide();
                continue;
            }
            auto *g = static_cast<ZatCheckBoxGroup *>(item->control);
            for (int b = 2; b >= 0; --b) g->setItem(b, dialog_->isBoxChecked(unsigned(item->id), unsigned(b)) > 0 ? 1 : 0);
            g->show();
        }
    }
    // The dirty mark follows the container's own modified flag, not the edits made in this window.
    if (c)
        dialog_->showDirty(c->modified ? 1 : 0);
}

// A refused edit invalidates the window instead. When the row's T box is clear, only that row is
// cached. When it is set, the value goes to every tied row, each with its own D and S boxes. For
// example, with rows 0 and 2 tied, moving row 2 to 0.3 caches 0.3 for rows 0 and 2, and listUpdate
// moves the row 0 slider to match.
void ZasDialogMedTimeBase::cbEditSliderDoubleModified(const double value, const int row)
{
    if (busy_)
        return;
    if (zatEditRefused(dialog_, dialog_->caption(), [this] { cbInvalidate(); }))
        return;
    busy_ = 1;
    const std::string dam = dialog_->getComboBoxText(0), sp = dialog_->getComboBoxText(1);
    auto box = [&](int r, int b) { return dialog_->isBoxChecked(unsigned(r), unsigned(b)) > 0 ? 1 : 0; };
    if (!box(row, 0)) {
        timeControl_->ModifyCache(row, box(row, 1), box(row, 2), value, dam.c_str(), sp.c_str(), deltaMode_);
        dialog_->showDirty(1);
    } else {
        for (int r = 0; r < dialog_->rowCount; ++r)
            if (box(r, 0))
                timeControl_->ModifyCache(r, box(r, 1), box(r, 2), value, dam.c_str(), sp.c_str(), deltaMode_);
        listUpdate();
    }
    busy_ = 0;
}

// Only the shown container is written. The notice is sent after busy_ is cleared, so callbacks
// reaching this mediator during it are not turned away.
void ZasDialogMedTimeBase::cbApply(const int)
{
    if (busy_)
        return;
    busy_ = 1;
    datContainer *c = shown();
    if (c)
        timeControl_->ApplyData(c);
    busy_ = 0;
    if (c)
        timeControl_->evCacheChanged.notify();
}

// Writes every cached container, not just the shown one, then notifies in the same way as cbApply.
void ZasDialogMedTimeBase::cbApplyAll(const int)
{
    if (busy_)
        return;
    busy_ = 1;
    timeControl_->ApplyCache();
    busy_ = 0;
    timeControl_->evCacheChanged.notify();
}

// Drops the cached edits of the shown container only, then redraws the rows from the reloaded
// data.
void ZasDialogMedTimeBase::cbReset(const int)
{
    if (busy_)
        return;
    busy_ = 1;
    if (datContainer *c = shown()) {
        timeControl_->ClearCache(c);
        listUpdate();
    }
    busy_ = 0;
}

// The window resource follows the screen size: 821 on a large screen, 834 otherwise.
zWindow *zasOpenTimeBaseDialog(int requestId)
{
    if (requestId != 428)
        return nullptr;
    const bool large = appWin ? appWin->largeScreen_ != 0 : zApp::largeScreen();
    auto *w = new ZatDialogBase(appWin, zResId(large ? 821 : 834));
    new ZasDialogMedTimeBase(&idcPredatorProbability_, w, "Dam Predation Probability");
    return w;
}
