// The "Runtime Settings" dialog (see run_settings.h).
#include "tools/run_settings.h"

#include "app/data_control.h"
#include "app/q1main.h"
#include "app/run_guard.h"
#include "app/ut_utilities.h"
#include "dialogs/dialog_base.h"
#include "engine/records.h"
#include "kit/app.h"
#include "kit/modal.h"

namespace {
// kBits[b] is the check box for bit b of runtime_settings: 812 holds mask 1, 813 mask 2, 814 mask
// 4. command() repeats these ids as literals, so both places must change together.
constexpr int kBits[3] = {812, 813, 814};
// kGasPred stands for mortality class 0 and kSimple for class 1; command() keeps the two exclusive
// by unchecking the other one itself.
constexpr int kGasPred = 670, kSimple = 672;
constexpr int kOK = 1, kCancel = 2;
constexpr const char *kCaption = "QUELP Passage Runtime Settings";
// Uses the main window's flag when one exists, else asks zApp, so it also works before appWin is
// set.
bool large() { return appWin ? appWin->largeScreen_ != 0 : zApp::largeScreen(); }
} // namespace

// The parent is ignored and the frame is created without one. The marks are built before
// getSettings, because showDirty does nothing until they are.
ZasRunSettings::ZasRunSettings(zWindow *parent) : zDialogFrame(nullptr, zResId(large() ? 811 : 839))
{
    (void)parent; // a top-level tool window
    setDeleteOnClose(true);
    marks_ = new ZatCornerMarks;
    marks_->build(this);
    // Attached before the first cbRunStatusChanged so that later run changes reach the window; the
    // destructor detaches with a key made from the same function and this.
    GERunStatusChanged_.attach(new utMaplet0(&ZasRunSettings::_cbRunStatusChanged, this));
    getSettings();
    // Sets the buttons for the current run status at once; with no run active this also reloads
    // the controls.
    cbRunStatusChanged();
    setIcon(818);
    show();
}

// Clearing theRunSettings_ here makes the next openRunSettings build a new window instead of
// showing a destroyed one.
ZasRunSettings::~ZasRunSettings()
{
    utMaplet0 key(&ZasRunSettings::_cbRunStatusChanged, this);
    GERunStatusChanged_.detach(&key);
    if (theRunSettings_ == this)
        theRunSettings_ = nullptr;
    delete marks_;
    marks_ = nullptr;
}

// Each helper gives null for a missing control or one of another kind; every caller tests the
// result.
zCheckBox *ZasRunSettings::box(int id) const { return dynamic_cast<zCheckBox *>(control(id)); }
zRadioButton *ZasRunSettings::radio(int id) const { return dynamic_cast<zRadioButton *>(control(id)); }
zPushButton *ZasRunSettings::button(int id) const { return dynamic_cast<zPushButton *>(control(id)); }

void ZasRunSettings::showDirty(int show)
{
    if (marks_ && marks_->built())
        marks_->show(show);
}

bool ZasRunSettings::dirtyShown() const { return marks_ && marks_->shown(); }

// Example: runtime_settings 5 (binary 101) checks 812 and 814 and clears 813; a class of 2 leaves
// both radios unchecked, so OK is refused until one is picked.
void ZasRunSettings::getSettings()
{
    for (int b = 0; b < 3; ++b)
        if (zCheckBox *c = box(kBits[b]))
            c->check((current->runtime_settings & (1u << b)) != 0);
    if (zRadioButton *r = radio(kGasPred))
        r->check(current->mortality_class == 0);
    if (zRadioButton *r = radio(kSimple))
        r->check(current->mortality_class == 1);
    // Saved after loading, so that a refused edit restores the record's values.
    keepShown();
    showDirty(0);
}

// A missing control counts as unchecked.
void ZasRunSettings::keepShown()
{
    for (int b = 0; b < 3; ++b)
        shown_.bits[b] = box(kBits[b]) && box(kBits[b])->check();
    shown_.gasPred = radio(kGasPred) && radio(kGasPred)->check();
    shown_.simple = radio(kSimple) && radio(kSimple)->check();
}

void ZasRunSettings::putShownBack()
{
    for (int b = 0; b < 3; ++b)
        if (zCheckBox *c = box(kBits[b]))
            c->check(shown_.bits[b]);
    if (zRadioButton *r = radio(kGasPred))
        r->check(shown_.gasPred);
    if (zRadioButton *r = radio(kSimple))
        r->check(shown_.simple);
}

// With neither radio checked the class stays as it was; OK and Apply call checkMortClass first.
void ZasRunSettings::applySettings()
{
    if (radio(kGasPred) && radio(kGasPred)->check())
        current->mortality_class = 0;
    else if (radio(kSimple) && radio(kSimple)->check())
        current->mortality_class = 1;
    // Bits 3 and up are kept: 0x1D with only 813 checked becomes 0x18 | 0x2 = 0x1A.
    uint32_t bits = current->runtime_settings & ~7u;
    for (int b = 0; b < 3; ++b)
        if (box(kBits[b]) && box(kBits[b])->check())
            bits |= 1u << b;
    current->runtime_settings = bits;
    // Set before the notify, so that listeners reloading on the event already see the outputs
    // marked invalid.
    GOutputsValid_[1] = 0;
    GEUpdateAllDataTokens_.notify();
    showDirty(0);
}

int ZasRunSettings::checkMortClass()
{
    if ((radio(kGasPred) && radio(kGasPred)->check()) || (radio(kSimple) && radio(kSimple)->check()))
        return 1;
    zMessage(this, "You must select a mortality class.", kCaption, MB_OK | MB_ICONEXCLAMATION);
    return 0;
}

void ZasRunSettings::_cbRunStatusChanged(void *receiver) { static_cast<ZasRunSettings *>(receiver)->cbRunStatusChanged(); }

void ZasRunSettings::cbRunStatusChanged()
{
    // OK and Apply need no run at all; Reset and the controls need only that the run's end keeps
    // edits, so during a scenario run they stay editable while writing waits.
    const bool on = !isRunning(), edits = !runEndDropsEdits();
    for (int id : {kOK, int(ZAT_APPLY)})
        if (zPushButton *b = button(id))
            b->enable(on);
    if (zPushButton *b = button(ZAT_RESET))
        b->enable(edits);
    for (int id : kBits)
        if (zCheckBox *c = box(id))
            c->enable(edits);
    for (int id : {kGasPred, kSimple})
        if (zRadioButton *r = radio(id))
            r->enable(edits);
    // A Monte Carlo run reads each alternative's settings into the record
    // and puts the user's back at its end: a window opened meanwhile
    // showed the alternative's. Edits made before the run stay.
    if (on && !dirtyShown())
        getSettings();
}

// Returns 1 for an id handled here and 0 to leave any other id to the default handling.
int ZasRunSettings::command(zCommandEvt *e)
{
    switch (e->id) {
    case kOK:
        // The run thread reads the record: nothing is written during a run.
        if (isRunning())
            return 1;
        // When no class is chosen, the window stays open after the message.
        if (checkMortClass()) {
            applySettings();
            destroy();
        }
        return 1;
    // Nothing was written before Apply or OK, so closing discards the edits.
    case kCancel:
        destroy();
        return 1;
    case ZAT_APPLY:
        if (!isRunning() && checkMortClass())
            applySettings();
        return 1;
    case ZAT_RESET:
        // The record is an alternative's while a Monte Carlo run works.
        if (!runEndDropsEdits())
            getSettings();
        return 1;
    case ZAT_HELP:
        zatHelp(76);
        return 1;
    // The other radio is unchecked only when this one became checked. keepShown runs either way,
    // so shown_ always matches the controls after an accepted click.
    case kGasPred:
    case kSimple: {
        // When the edit is refused, the lambda restores the controls from shown_ and nothing is
        // marked as changed.
        if (zatEditRefused(this, kCaption, [this] { putShownBack(); }))
            return 1;
        zRadioButton *self = radio(e->id);
        if (self && self->check()) {
            if (zRadioButton *other = radio(e->id == kGasPred ? kSimple : kGasPred))
                other->check(false);
            showDirty(1);
        }
        keepShown();
        return 1;
    }
    // The same ids as kBits.
    case 812:
    case 813:
    case 814:
        if (zatEditRefused(this, kCaption, [this] { putShownBack(); }))
            return 1;
        showDirty(1);
        keepShown();
        return 1;
    default:
        return 0;
    }
}

// theRunSettings_ is set only once the constructor has returned, and the destructor clears it
// again.
zWindow *openRunSettings()
{
    if (theRunSettings_) {
        theRunSettings_->show();
        return theRunSettings_;
    }
    theRunSettings_ = new ZasRunSettings(appWin);
    return theRunSettings_;
}
