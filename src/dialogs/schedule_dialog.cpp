// Schedule dialog window and mediator.
#include "dialogs/schedule_dialog.h"

#include "app/data_control.h"
#include "app/idc_bounds.h"
#include "app/idc_schedule.h"
#include "app/run_guard.h"
#include "dialogs/value_slider.h"
#include "kit/app.h"
#include "kit/modal.h"

#include <climits>
#include <cstdlib>

namespace {
// A season holds 366 days. An hour schedule stores one on/off int per hour, so it has 366 × 24 =
// 8784 ints, and day d, hour h sits at index d × 24 + h.
constexpr int DAYS = 366, HOURS = 24;

// A day schedule is recognised only by having exactly 366 doubles. A null container is neither
// kind.
bool isDaySchedule(const datContainer *c) { return c && c->lengthDoubleVec() == DAYS; }
// A container that matches both counts is taken as a day schedule, so the two tests never both
// hold.
bool isHourSchedule(const datContainer *c) { return c && !isDaySchedule(c) && c->lengthIntVec() == DAYS * HOURS; }

// Compares all 24 hour slots of days a and b. For example, day 0 covers indices 0–23 and day 1
// covers 24–47. The first difference ends the scan.
bool sameDay(const datContainer *c, int a, int b)
{
    for (int h = 0; h < HOURS; ++h)
        if (c->getInt(a * HOURS + h) != c->getInt(b * HOURS + h))
            return false;
    return true;
}

// A day or hour typed into an edit box: a decimal integer, 0 for text
// that is no number.
int intOf(const std::string &t) { return static_cast<int>(std::strtol(t.c_str(), nullptr, 10)); }
// A day or hour typed into a field: the whole text one whole number (never
// "abc" read as 0, nor "5.5" as 5).
bool typedWhole(const std::string &t, int *v)
{
    // The text is read as a long and then checked against the int limits, so the cast below cannot
    // wrap. On any refusal *v is left as it was.
    long whole = 0;
    if (!idcReadWhole(t.c_str(), &whole) || whole < INT_MIN || whole > INT_MAX)
        return false;
    *v = static_cast<int>(whole);
    return true;
}
}

// Splits the season into runs of consecutive equal days, one text per run, in day order. A day
// schedule gives "first-last:" followed by the value text, e.g. "0-9:" then 2.5's text, then
// "10-365:" then 0's text. An hour schedule gives "first-last" for runs of days whose 24 hours all
// match. Any other container, or null, gives an empty vector. Doubles are compared with exact ==.
std::vector<std::string> zatSchedulePeriods(const datContainer *c)
{
    std::vector<std::string> out;
    if (isDaySchedule(c)) {
        // j jumps past each run, so every day 0–365 lands in exactly one text.
        for (int j = 0; j < DAYS;) {
            int last = j;
            while (last + 1 < DAYS && c->getDouble(last + 1) == c->getDouble(j)) ++last;
            // The value held, in the fewest digits that read back as it.
            out.push_back(kitFormat("%d-%d:", j, last) + idcFieldText(idcHeldValue(c->getDouble(j))));
            j = last + 1;
        }
    } else if (isHourSchedule(c)) {
        for (int j = 0; j < DAYS;) {
            int last = j;
            while (last + 1 < DAYS && sameDay(c, last + 1, j)) ++last;
            out.push_back(kitFormat("%d-%d", j, last));
            j = last + 1;
        }
    }
    return out;
}

// Lists the switched-on (nonzero) hours of one day as "start-stop" runs, with stop exclusive. For
// example, hours 6, 7 and 8 on give "6-9". The result is empty for a non-hour container, a day
// outside 0–365, or a day with every hour off.
std::vector<std::string> zatScheduleHours(const datContainer *c, int day)
{
    std::vector<std::string> out;
    if (!isHourSchedule(c) || day < 0 || day >= DAYS)
        return out;
    for (int h = 0; h < HOURS;) {
        if (!c->getInt(day * HOURS + h)) {
            ++h;
            continue;
        }
        int h2 = h;
        while (h2 + 1 < HOURS && c->getInt(day * HOURS + h2 + 1)) ++h2;
        // h2 + 1 makes the end exclusive, which matches setRange's h < h1 loop and its bound of
        // 24.
        out.push_back(kitFormat("%d-%d", h, h2 + 1));
        h = h2 + 1;
    }
    return out;
}

// ---- window ------------------------------------------------------------------------------

ZatScheduleDialogBase::ZatScheduleDialogBase(zWindow *parent, const zResId &layout) : zDialogFrame(parent, layout)
{
    setIcon(818);
    setDeleteOnClose(true);
    // Index n maps to control id base + n: combos 770/771, lists 620/621, list labels 630/631,
    // edits 640–643, edit labels 650–653. dynamic_cast yields null for a missing or differently
    // typed control, and every accessor below checks for null.
    for (unsigned n = 0; n < 2; ++n) {
        combo_[n] = dynamic_cast<zComboBoxBase *>(control(770 + int(n)));
        list_[n] = dynamic_cast<zListBox *>(control(620 + int(n)));
        listLabel_[n] = dynamic_cast<zStaticText *>(control(630 + int(n)));
    }
    for (unsigned n = 0; n < 4; ++n) {
        edit_[n] = dynamic_cast<zEditLine *>(control(640 + int(n)));
        editLabel_[n] = dynamic_cast<zStaticText *>(control(650 + int(n)));
    }
    title_ = dynamic_cast<zStaticText *>(control(607));
    check_ = dynamic_cast<zCheckBox *>(control(680));
    // The starting layout is the day-schedule one: combo 0, list 0 and edits 0–2 are shown; combo
    // 1, list 1, edit 3 and the check box are hidden. The mediator shows the hour parts itself.
    showComboBox(1, 0);
    showComboBox(0, 1);
    showTitleText(1);
    showListBox(1, 0);
    showListBox(0, 1);
    for (unsigned n = 0; n < 3; ++n) showEditBox(1, n);
    showEditBox(0, 3);
    showCheckBox(0);
    // Tracks typing in the four edits and the check box. Fields the dialog fills go through
    // noteShown, not typing(), so only user input counts as typed.
    unset_ = ZatUnsetRange({edit_[0], edit_[1], edit_[2], edit_[3]}, check_);
    marks_.build(this);
    // After attaching, the handler runs once so the buttons match whatever run is already going.
    // The destructor detaches with a key made of the same function and object.
    GERunStatusChanged_.attach(new utMaplet0(&ZatScheduleDialogBase::_cbRunStatusChanged, this));
    show();
    cbRunStatusChanged();
}

// done_ makes evCancel fire at most once across kill, command and the destructor. A window
// destroyed without OK or Cancel still reports a cancel.
ZatScheduleDialogBase::~ZatScheduleDialogBase()
{
    if (!done_) {
        done_ = 1;
        evCancel.notify(1);
    }
    utMaplet0 key(&ZatScheduleDialogBase::_cbRunStatusChanged, this);
    GERunStatusChanged_.detach(&key);
}

void ZatScheduleDialogBase::_cbRunStatusChanged(void *r) { static_cast<ZatScheduleDialogBase *>(r)->cbRunStatusChanged(); }

void ZatScheduleDialogBase::cbRunStatusChanged()
{
    // The buttons that write wait for any run's end. "<<==" with the fields
    // and box it reads edits the cache, kept through a scenario run but
    // dropped at a Monte Carlo run's end: off only during one. The boxes
    // and lists that choose what is shown stay.
    const bool on = !zatRunning(), edits = !runEndDropsEdits();
    // on is false during any run; edits is false only while a run whose end drops edits is going.
    for (int id : {int(ZAT_OK), int(ZAT_APPLY), int(ZAT_APPLYALL)})
        if (zWindow *b = control(id))
            b->enable(on);
    if (zWindow *set = control(609))
        set->enable(edits);
    for (zWindow *w : edit_)
        if (w)
            w->enable(edits);
    if (check_)
        check_->enable(edits);
}

void ZatScheduleDialogBase::showDirty(int dirty) { marks_.show(dirty); }

// Closing by kill counts as a cancel, reported once.
int ZatScheduleDialogBase::kill()
{
    if (!done_) {
        done_ = 1;
        evCancel.notify(1);
    }
    return 1;
}

// Returns 1 for commands handled here and 0 for the rest.
int ZatScheduleDialogBase::command(zCommandEvt *e)
{
    switch (e->id) {
    case ZAT_OK:
        // What was typed and not set is set first; refused, the window
        // stays open with its box said.
        if (!takeTyped())
            return 1;
        // OK shares the closing path with Cancel. done_ is set before destroy(), so the destructor
        // does not send a second (cancel) notice.
        [[fallthrough]];
    case ZAT_CANCEL:
        if (!done_) {
            (e->id == ZAT_OK ? evOK : evCancel).notify(1);
            done_ = 1;
            destroy();
        }
        return 1;
    case ZAT_APPLY:
    case ZAT_APPLYALL:
        // Likewise: refused, nothing is applied.
        if (takeTyped())
            (e->id == ZAT_APPLY ? evApply : evApplyAll).notify(1);
        return 1;
    case ZAT_RESET: evReset.notify(1); return 1;
    case ZAT_RESETALL: evResetAll.notify(1); return 1;
    case ZAT_HELP: evHelp.notify(1); return 1;
    // 609 is the "<<==" button; it asks the mediator to set the typed range.
    case 609: evLeftArrow.notify(1); return 1;
    // Only text-change notices count as typing in the four edits; other notices from them are
    // ignored.
    case 640:
    case 641:
    case 642:
    case 643:
        if (e->notifyCode == CN_CHANGE)
            unset_.typing();
        return 1;
    case 680:
        unset_.typing();
        return 1;
    case 620:
    case 621:
        if (e->notifyCode == CN_SELCHANGE) {
            // The list index comes from the id (620 → 0, 621 → 1). A missing list reports -1.
            zListBox *l = list_[e->id - 620];
            (e->id == 620 ? evList1Selected : evList2Selected).notify(l ? l->selection() : -1);
        }
        return 1;
    case 770:
    case 771:
        if (e->notifyCode == CN_SELCHANGE) {
            const unsigned n = unsigned(e->id - 770);
            zComboBoxBase *c = combo_[n];
            const int chosen = c ? c->selection() : -1;
            // What was typed belongs to the site shown: it is set there
            // before another site is shown, or refused with the site kept.
            if (c && unset_.typed()) {
                c->selection(siteShown_[n]);
                if (!takeTyped())
                    return 1;
                c->selection(chosen);
            }
            siteShown_[n] = chosen;
            (e->id == 770 ? evCombo1Selected : evCombo2Selected).notify(chosen);
        }
        return 1;
    default:
        return 0;
    }
}

bool ZatScheduleDialogBase::takeTyped()
{
    // The callable is copied first, so it stays alive even if calling it clears setTyped. The
    // result is true when the window is already done, when nothing is registered to set, or when
    // the typed values were taken.
    const std::function<bool()> set = setTyped;
    return done_ || !set || unset_.take(set);
}

int ZatScheduleDialogBase::selectComboBox(int item, unsigned n)
{
    // Out-of-range input changes nothing and returns 0. A good index is also recorded as the site
    // shown, which later combo changes revert to.
    if (n > 1 || !combo_[n] || item < 0 || item >= combo_[n]->count())
        return 0;
    combo_[n]->selection(item);
    siteShown_[n] = item;
    return item;
}

void ZatScheduleDialogBase::addComboBoxText(const char *text, unsigned n)
{
    if (n < 2 && combo_[n])
        combo_[n]->add(text ? text : "");
}

std::string ZatScheduleDialogBase::getComboBoxText(unsigned n)
{
    return n < 2 && combo_[n] ? combo_[n]->item(combo_[n]->selection()) : std::string();
}

void ZatScheduleDialogBase::showComboBox(int show, unsigned n)
{
    if (n < 2 && combo_[n]) {
        if (show) combo_[n]->show();
        else combo_[n]->hide();
    }
}

void ZatScheduleDialogBase::addListBoxText(const char *text, unsigned n)
{
    if (n < 2 && list_[n])
        list_[n]->add(text ? text : "");
}

std::string ZatScheduleDialogBase::getListBoxText(unsigned n)
{
    return n < 2 && list_[n] ? list_[n]->item(list_[n]->selection()) : std::string();
}

void ZatScheduleDialogBase::selectListBox(int item, unsigned n)
{
    if (n < 2 && list_[n])
        list_[n]->selection(item);
}

void ZatScheduleDialogBase::clearListBox(unsigned n)
{
    if (n < 2 && list_[n])
        list_[n]->clear();
}

void ZatScheduleDialogBase::setListBoxLabel(const char *text, unsigned n)
{
    if (n < 2 && listLabel_[n])
        listLabel_[n]->text(text ? text : "");
}

// A list and its label are shown or hidden together.
void ZatScheduleDialogBase::showListBox(int show, unsigned n)
{
    if (n > 1)
        return;
    for (zWindow *w : {static_cast<zWindow *>(list_[n]), static_cast<zWindow *>(listLabel_[n])})
        if (w) {
            if (show) w->show();
            else w->hide();
        }
}

// Filled text is recorded as shown, so it does not count as unset typing.
void ZatScheduleDialogBase::setEditBoxText(const char *text, unsigned n)
{
    if (n < 4 && edit_[n]) {
        edit_[n]->text(text ? text : "");
        unset_.noteShown(edit_[n]);
    }
}

std::string ZatScheduleDialogBase::getEditBoxText(unsigned n) { return n < 4 && edit_[n] ? edit_[n]->text() : std::string(); }

void ZatScheduleDialogBase::setEditBoxLabel(const char *text, unsigned n)
{
    if (n < 4 && editLabel_[n])
        editLabel_[n]->text(text ? text : "");
}

void ZatScheduleDialogBase::showEditBox(int show, unsigned n)
{
    if (n > 3)
        return;
    for (zWindow *w : {static_cast<zWindow *>(edit_[n]), static_cast<zWindow *>(editLabel_[n])})
        if (w) {
            if (show) w->show();
            else w->hide();
        }
}

// Reads 0 when the check box is missing.
int ZatScheduleDialogBase::isBoxChecked() { return check_ && check_->check() ? 1 : 0; }
void ZatScheduleDialogBase::setCheckBox(int on)
{
    if (check_) {
        check_->check(on != 0);
        unset_.noteShown(check_);
    }
}
void ZatScheduleDialogBase::setCheckBoxText(const char *text) { if (check_) check_->text(text ? text : ""); }

void ZatScheduleDialogBase::showCheckBox(int show)
{
    if (check_) {
        if (show) check_->show();
        else check_->hide();
    }
}

void ZatScheduleDialogBase::setTitleText(const char *text) { if (title_) title_->text(text ? text : ""); }

void ZatScheduleDialogBase::showTitleText(int show)
{
    if (title_) {
        if (show) title_->show();
        else title_->hide();
    }
}

// ---- mediator ------------------------------------------------------------------------------

ZatScheduleDialogMedBase::ZatScheduleDialogMedBase(idcScheduleBase *control, ZatScheduleDialogBase *window,
                                                   const char *caption)
    : window_(window), control_(control)
{
    // Setup runs before its key lists are read. The first entry of each combo is selected so
    // shown() has keys. The hour parts are revealed only when that first pair holds an hour
    // schedule. The events are registered last, after the first fill.
    window_->caption(caption ? caption : "");
    control_->Setup();
    for (const std::string &k : control_->firstKeys) window_->addComboBoxText(k.c_str(), 0);
    window_->selectComboBox(0, 0);
    for (const std::string &k : control_->secondKeys) window_->addComboBoxText(k.c_str(), 1);
    window_->selectComboBox(0, 1);
    if (isHourSchedule(shown())) {
        window_->showListBox(1, 1);
        window_->showEditBox(1, 3);
        window_->showCheckBox(1);
    }
    updateDialog(0, 0);
    RegisterEvents();
}

// Clearing the shared flag lets any call still holding a copy, such as one waiting in a message
// box, see that the mediator is gone.
ZatScheduleDialogMedBase::~ZatScheduleDialogMedBase()
{
    *alive_ = false;
    evDone.clear();
}

// Attaches a one-int callback bound to this mediator. SD_DETACH matches it by a key built from the
// same function and object.
#define SD_ATTACH(ev, fn) ev.attach(new utMaplet1<const int>(&ZatScheduleDialogMedBase::fn, this))
#define SD_DETACH(ev, fn)                                                                           \
    do {                                                                                            \
        utMaplet1<const int> k(&ZatScheduleDialogMedBase::fn, this);                                \
        ev.detach(&k);                                                                              \
    } while (0)

// The button handlers this mediator listens with.
static const ZatMedButtonHooks kButtonHooks = {
    &ZatScheduleDialogMedBase::_cbApply,
    &ZatScheduleDialogMedBase::_cbApplyAll,
    &ZatScheduleDialogMedBase::_cbCancel,
    &ZatScheduleDialogMedBase::_cbOK,
    &ZatScheduleDialogMedBase::_cbReset,
    &ZatScheduleDialogMedBase::_cbResetAll,
    &ZatScheduleDialogMedBase::_cbHelp,
};

// Both combos lead to one handler. The window's take-typed step is bound to setRange, and cache
// changes from the control trigger a redisplay.
void ZatScheduleDialogMedBase::RegisterEvents()
{
    zatAttachButtons(window_, this, kButtonHooks);
    SD_ATTACH(window_->evCombo1Selected, _cbComboSelected);
    SD_ATTACH(window_->evCombo2Selected, _cbComboSelected);
    SD_ATTACH(window_->evList1Selected, _cbList1Selected);
    SD_ATTACH(window_->evList2Selected, _cbList2Selected);
    SD_ATTACH(window_->evLeftArrow, _cbLeftarrow);
    window_->setTyped = [this] { return setRange(); };
    control_->evCacheChanged.attach(new utMaplet0(&ZatScheduleDialogMedBase::_cbInvalidate, this));
}

void ZatScheduleDialogMedBase::unRegisterEvents()
{
    zatDetachButtons(window_, this, kButtonHooks);
    SD_DETACH(window_->evCombo1Selected, _cbComboSelected);
    SD_DETACH(window_->evCombo2Selected, _cbComboSelected);
    SD_DETACH(window_->evList1Selected, _cbList1Selected);
    SD_DETACH(window_->evList2Selected, _cbList2Selected);
    SD_DETACH(window_->evLeftArrow, _cbLeftarrow);
    window_->setTyped = nullptr;
    utMaplet0 inv(&ZatScheduleDialogMedBase::_cbInvalidate, this);
    control_->evCacheChanged.detach(&inv);
}

// Events are detached first so none reaches the deleted object. After delete this, nothing on this
// may be touched.
void ZatScheduleDialogMedBase::finish()
{
    unRegisterEvents();
    evDone.notify(this);
    delete this;
}

// Null when either combo shows empty text; otherwise the control's data for the two keys.
datContainer *ZatScheduleDialogMedBase::shown()
{
    const std::string k0 = window_->getComboBoxText(0), k1 = window_->getComboBoxText(1);
    if (k0.empty() || k1.empty())
        return nullptr;
    return control_->GetData(k0.c_str(), k1.c_str());
}

// Refills list 0 and selects the period containing day (the second argument is unused). Edits 0–2
// are blanked, and for hour schedules list 1 and edit 3 as well. With nothing matching, nothing is
// selected.
void ZatScheduleDialogMedBase::updateDialog(int day, int)
{
    datContainer *c = shown();
    if (!c)
        return;
    window_->clearListBox(0);
    for (unsigned n = 0; n < 3; ++n) window_->setEditBoxText("", n);
    if (!isDaySchedule(c) && isHourSchedule(c)) {
        window_->clearListBox(1);
        window_->setEditBoxText("", 3);
    }
    int found = -1, line = 0;
    for (const std::string &p : zatSchedulePeriods(c)) {
        window_->addListBoxText(p.c_str(), 0);
        // strtol stops at '-': for "10-365:…" first is 10, and the text after the dash reads 365.
        // Day 12 then picks that line.
        int first = intOf(p), last = intOf(p.substr(p.find('-') + 1));
        if (first <= day && day <= last)
            found = line;
        ++line;
    }
    if (found >= 0) {
        window_->selectListBox(found, 0);
        cbList1Selected(found);
    }
    // The dirty mark follows the container's own modified flag.
    window_->showDirty(c->modified ? 1 : 0);
}

// Splits the selected period into the edits. A container with any doubles gets start, stop and
// value, the value being the text after the colon. Otherwise the day fields are filled, the hour
// fields and box are cleared, and list 1 gets the on-hour runs of the period's first day. Every
// day in a period has the same hours, and the first run is then selected.
void ZatScheduleDialogMedBase::cbList1Selected(const int)
{
    datContainer *c = shown();
    if (!c)
        return;
    const std::string line = window_->getListBoxText(0);
    const size_t dash = line.find('-');
    if (dash == std::string::npos)
        return;
    window_->setEditBoxText(line.substr(0, dash).c_str(), 0);
    if (c->lengthDoubleVec() > 0) {
        const size_t colon = line.find(':', dash);
        window_->setEditBoxText(line.substr(dash + 1, colon == std::string::npos ? std::string::npos : colon - dash - 1).c_str(), 1);
        window_->setEditBoxText(colon == std::string::npos ? "" : line.substr(colon + 1).c_str(), 2);
        return;
    }
    window_->setEditBoxText(line.substr(dash + 1).c_str(), 1);
    window_->setEditBoxText("", 2);
    window_->setEditBoxText("", 3);
    window_->setCheckBox(0);
    window_->clearListBox(1);
    std::vector<std::string> hours = zatScheduleHours(c, intOf(line));
    for (const std::string &h : hours) window_->addListBoxText(h.c_str(), 1);
    if (!hours.empty()) {
        window_->selectListBox(0, 1);
        cbList2Selected(0);
    }
}

// Listed runs are on-hours, so the box is ticked. Edits 2 and 3 get the run's start and exclusive
// stop.
void ZatScheduleDialogMedBase::cbList2Selected(const int)
{
    window_->setCheckBox(1);
    const std::string line = window_->getListBoxText(1);
    const size_t dash = line.find('-');
    if (dash == std::string::npos)
        return;
    window_->setEditBoxText(line.substr(0, dash).c_str(), 2);
    window_->setEditBoxText(line.substr(dash + 1).c_str(), 3);
}

// The message box is modal and the mediator may be deleted while it is up. The return says whether
// it still exists.
bool ZatScheduleDialogMedBase::refuse(const char *text)
{
    std::shared_ptr<bool> alive = alive_;
    zMessage(window_, text, "Schedule Tool", MB_OK | MB_ICONINFORMATION);
    return *alive;
}

void ZatScheduleDialogMedBase::cbLeftarrow(const int) { setRange(); }

// Checks are made in order and only the first failure is reported. For example, start 10 and stop
// 5 give "Start day cannot be after stop day". Returns false on refusal or once the mediator has
// ended, true otherwise.
bool ZatScheduleDialogMedBase::setRange()
{
    // The fields keep what was typed for after the run.
    if (zatEditRefused(window_, "Schedule Tool"))
        return false;
    // While busy_ is set, Apply, Reset and the like return at once. done clears it only if the
    // object still exists.
    busy_ = 1;
    std::shared_ptr<bool> alive = alive_;
    // Ends the step: `set` when the range was set (or there was nothing
    // to set it on), false once the mediator has ended.
    auto done = [&](bool set) {
        if (!*alive)
            return false;
        busy_ = 0;
        return set;
    };
    int start = 0, stop = 0;
    const bool startRead = typedWhole(window_->getEditBoxText(0), &start),
               stopRead = typedWhole(window_->getEditBoxText(1), &stop);
    const char *dayError = !startRead ? "Start day must be a whole number"
                           : !stopRead ? "Stop day must be a whole number"
                           : start < 0 ? "Start day must be non-negative"
                           : stop < 0 ? "Stop day must be non-negative"
                           : start >= DAYS ? "Start day is beyond end of season"
                           : stop >= DAYS ? "Stop day is beyond end of season"
                           : stop < start ? "Start day cannot be after stop day"
                                          : nullptr;
    if (dayError) {
        refuse(dayError);
        return done(false);
    }
    // No data shown means nothing to set; this counts as success, so OK and Apply go on.
    datContainer *c = shown();
    if (!c)
        return done(true);
    if (isDaySchedule(c)) {
        double value = 0;
        if (!zatSlider::parseNumber(window_->getEditBoxText(2).c_str(), &value)) {
            refuse("Value must be a number");
            return done(false);
        }
        // A value the data file would not take back: refused with its range.
        if (const std::string outside = control_->bound().refusal(value); !outside.empty()) {
            refuse(outside.c_str());
            return done(false);
        }
        // Kept as the float the season will hold, which the list then shows.
        const double held = idcHeldValue(control_->bound().clamp(value));
        // Every day from start through stop, inclusive, gets the same held value.
        for (int d = start; d <= stop; ++d) c->setDouble(d, held);
    } else if (isHourSchedule(c)) {
        // Hours run 0–24 with an exclusive stop, e.g. 6 to 9 writes hours 6, 7 and 8 on each
        // chosen day. A ticked box writes 1, an unticked one 0.
        int h0 = 0, h1 = 0;
        const bool h0Read = typedWhole(window_->getEditBoxText(2), &h0),
                   h1Read = typedWhole(window_->getEditBoxText(3), &h1);
        const char *hourError = !h0Read ? "Start hour must be a whole number"
                                : !h1Read ? "Stop hour must be a whole number"
                                : h0 < 0 ? "Start hour must be non-negative"
                                : h1 < 0 ? "Stop hour must be non-negative"
                                : h0 > HOURS ? "Start hour is greater than 24"
                                : h1 > HOURS ? "Stop hour is greater than 24"
                                : h0 >= h1 ? "Stop hour must be after start hour"
                                           : nullptr;
        if (hourError) {
            refuse(hourError);
            return done(false);
        }
        const int on = window_->isBoxChecked();
        for (int d = start; d <= stop; ++d)
            for (int h = h0; h < h1; ++h) c->setInt(d * HOURS + h, on);
        c->modified = 1;
    } else {
        return done(true);
    }
    // Listeners may end the mediator, so the alive flag is checked before touching members. The
    // redisplay then reselects the period containing start.
    control_->evCacheChanged.notify();
    if (!*alive)
        return false;
    updateDialog(start, 0);
    return done(true);
}

// Writes back only the shown container, then clears the dirty mark. Ignored during another step.
void ZatScheduleDialogMedBase::cbApply(const int)
{
    if (busy_)
        return;
    busy_ = 1;
    if (datContainer *c = shown())
        control_->ApplyData(c);
    control_->evCacheChanged.notify();
    window_->showDirty(0);
    busy_ = 0;
}

// Like Apply, but for everything in the control's cache.
void ZatScheduleDialogMedBase::cbApplyAll(const int)
{
    if (busy_)
        return;
    busy_ = 1;
    control_->ApplyCache();
    control_->evCacheChanged.notify();
    window_->showDirty(0);
    busy_ = 0;
}

void ZatScheduleDialogMedBase::cbOK(const int)
{
    // finish() deletes the mediator, so nothing may follow it.
    zatMedApplyForOK(busy_, control_);
    finish();
}

void ZatScheduleDialogMedBase::cbCancel(const int)
{
    zatMedDropForCancel(busy_, control_);
    finish();
}

// Drops cached edits for the shown container and redisplays from day 0.
void ZatScheduleDialogMedBase::cbReset(const int)
{
    if (busy_)
        return;
    busy_ = 1;
    if (datContainer *c = shown())
        control_->ClearCache(c);
    updateDialog(0, 0);
    busy_ = 0;
}

void ZatScheduleDialogMedBase::cbResetAll(const int) { zatMedResetAll(busy_, control_, [this] { updateDialog(0, 0); }); }

void ZatScheduleDialogMedBase::cbHelp(const int) { zatMedHelp(busy_, control_); }

// Either combo redisplays from day 0. The hour parts' visibility, set in the constructor, is not
// changed.
void ZatScheduleDialogMedBase::cbComboSelected(const int) { updateDialog(0, 0); }

// Cache changes made elsewhere redisplay from day 0, going through the shared refresh helper with
// busy_.
void ZatScheduleDialogMedBase::cbInvalidate() { zatMedRefresh(busy_, [this] { updateDialog(0, 0); }); }

// Each static handler casts the registered context pointer back to the mediator and calls the
// member of the same name.
#define SD_TRAMP(fn)                                                                                \
    void ZatScheduleDialogMedBase::_##fn(void *r, const int v) { static_cast<ZatScheduleDialogMedBase *>(r)->fn(v); }
SD_TRAMP(cbApply)
SD_TRAMP(cbApplyAll)
SD_TRAMP(cbOK)
SD_TRAMP(cbCancel)
SD_TRAMP(cbReset)
SD_TRAMP(cbResetAll)
SD_TRAMP(cbHelp)
SD_TRAMP(cbComboSelected)
SD_TRAMP(cbList1Selected)
SD_TRAMP(cbList2Selected)
SD_TRAMP(cbLeftarrow)
#undef SD_TRAMP

void ZatScheduleDialogMedBase::_cbInvalidate(void *r) { static_cast<ZatScheduleDialogMedBase *>(r)->cbInvalidate(); }
