// The parameter dialog whose rows are laid out in code (time-of-day and
// equation dialogs) and the mediator base that binds one such window to
// one data control. The window only builds controls and announces what
// the user does; the mediator applies, drops or re-reads the control's
// cache and refreshes the window through listUpdate. Also the button ids
// shared by every dialog and the pieces every parameter window shares:
// the corner marks of unapplied changes, the run-state of the apply
// buttons and the help page.
#pragma once

#include "app/events.h"
#include "dialogs/layout_controls.h"
#include "kit/controls.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class interfaceDataControl;
class ZatTrelkSlider;

// Command ids of the dialog buttons.
enum {
    ZAT_CANCEL = 706, ZAT_APPLY = 707, ZAT_APPLYALL = 708, ZAT_DONE = 709, ZAT_OK = 710,
    ZAT_HELP = 711, ZAT_RESET = 712, ZAT_RESETALL = 713
};
// Row kinds of the code-built layout.
enum { ZAT_ROW_SLIDER = 5000, ZAT_ROW_EDITDOUBLE = 5050, ZAT_ROW_EDITLONG = 5100 };

// The four corner marks (bitmap 108, 10 x 10 pixels) of a window's
// interior; shown while the window holds unapplied changes.
class ZatCornerMarks {
public:
    ZatCornerMarks() = default;
    ~ZatCornerMarks();
    // Places the marks in the corners of the interior below a strip `top`
    // pixels high.
    void build(zWindow *parent, int top = 0);
    void show(int on);
    bool shown() const { return shown_; }
    bool built() const { return !marks_.empty(); }

private:
    std::vector<zWindow *> marks_;
    bool shown_ = false;
};

// One button of a bar: id, text, width in pixels.
struct ZatButtonSpec {
    int id;
    const char *text;
    int width;
};
// A bar of buttons in a strip `height` high at the bottom of the interior
// inset by `margin`, right-aligned, left to right as given.
std::vector<zPushButton *> zatButtonBar(zWindow *parent, const std::vector<ZatButtonSpec> &buttons, int margin,
                                        int height);
// Opens the help page (the main window's help, else the program's).
void zatHelp(long page);
// 1 while a run is active.
int zatRunning();

// While a Monte Carlo run works nothing is edited (runEndDropsEdits): the
// windows show the inputs of the alternative it runs, and its end reads
// the inputs in force back and has every window drop its cache. The
// controls that change values are disabled then; an edit that reaches a
// window all the same (a field left, a value dialog's OK, a stroke across
// a graph) is refused with this box and changes nothing. During a
// scenario run they stay: the edits wait in the cache, OK and Apply being
// disabled until the run ends.
extern const char *const kZatEditDuringRun;
// True while a Monte Carlo run works: `restore` first shows the values in
// force again, then the box (titled `caption`, over `owner`) says the
// change was not made. The caller returns at once (the box ran an event
// loop). False, doing nothing, otherwise.
bool zatEditRefused(zWindow *owner, const std::string &caption, const std::function<void()> &restore = {});
// Whether a field's notice `code` tells of its loss of the focus to the
// button `cancelId` of `window`: a Cancel pressed with the mouse takes the
// focus before it clicks. What was typed is being discarded, so the field
// is not checked; a box there would swallow the click and keep the window
// open.
bool zatFocusLeftForCancel(const zWindow *window, int code, int cancelId = ZAT_CANCEL);
// Whether a grid item changes values (a value control, a row of value
// boxes): such items are disabled while a Monte Carlo run works.
bool zatEditsValues(const ZatItem *item);
// Every value item of a window's grid enabled or disabled (`items` may be
// null, and is deleted).
void zatEnableValueItems(ZatItemIterator *items, bool on);
// A window's OK closes the "Slider Value" boxes its sliders have open: what
// each holds is taken first, as its own OK takes it. False at the first
// refused (its box said why, and it stays open with the text; the window
// stays open too). `items` may be null, and is deleted.
bool zatTakeValueBoxes(ZatItemIterator *items);
// Apply and Apply All take the open "Slider Value" boxes as OK does: false
// at the first refused, and nothing is applied.
// Another entry chosen in a drop-down list (a site, a species, a form)
// shows other values in the rows: the boxes open on them are taken first,
// while the list still shows the entry `shown` they were typed for, then
// the entry chosen is shown again. False when a box refused: the list
// shows `shown`, the box stays open with its text. `items` may be null,
// and is deleted.
bool zatTakeValueBoxesBeforeChoice(zComboBoxBase *list, int shown, ZatItemIterator *items);

// The fields a "<<==" button reads (edit lines, a check box) against what
// the window last put into them. The window's OK comes without "<<==": what
// the user changed since and did not set is set then, as "<<==" sets it, or
// refused with its box, the window staying open; Cancel drops it.
class ZatUnsetRange {
public:
    ZatUnsetRange() = default;
    ZatUnsetRange(std::initializer_list<const zEditLine *> edits, const zCheckBox *box = nullptr);
    // Every field as it shows now: nothing there left to set, nothing
    // typed; or one field as the window put it there.
    void noteShown();
    void noteShown(const zWindow *field);
    // The user changed a field (the window's change notice).
    void typing() { typing_ = true; }
    // Whether the user changed a field and it differs from what it last
    // showed.
    bool typed() const;
    // OK's step: true when nothing was typed, else what `set` (the
    // window's "<<==", false when it refused) gives.
    bool take(const std::function<bool()> &set) const { return !typed() || set(); }

private:
    struct Field {
        const zEditLine *edit;
        const zCheckBox *box;
        std::string shown;
    };
    static std::string now(const Field &f);
    std::vector<Field> fields_;
    bool typing_ = false;
};

// The steps the parameter-window mediators share for their buttons.
// `busy` is the mediator's guard against re-entry: while it is set each
// step does nothing.
// Apply all: applies every cached change, lowers the guard, then announces
// the cache.
void zatMedApplyAll(int &busy, interfaceDataControl *control);
// OK: applies every cached change and announces the cache inside the guard;
// the caller closes the window afterwards.
void zatMedApplyForOK(int &busy, interfaceDataControl *control);
// Cancel: drops every cached change; the caller closes the window afterwards.
void zatMedDropForCancel(int &busy, interfaceDataControl *control);
// Reset all: drops every cached change and refreshes the window inside the
// guard.
void zatMedResetAll(int &busy, interfaceDataControl *control, const std::function<void()> &refresh);
// Refresh: runs `refresh` with the guard up.
void zatMedRefresh(int &busy, const std::function<void()> &refresh);
// Help: opens the control's help page unless busy.
void zatMedHelp(int busy, const interfaceDataControl *control);

// Sends a dialog button's command to the window's handler for it; 0 for
// any other command.
template <class Window> int zatButtonCommand(Window *w, zCommandEvt *e)
{
    switch (e->id) {
    case ZAT_CANCEL: return w->cbCancel(e);
    case ZAT_APPLY: return w->cbApply(e);
    case ZAT_APPLYALL: return w->cbApplyAll(e);
    case ZAT_OK: return w->cbOK(e);
    case ZAT_RESET: return w->cbReset(e);
    case ZAT_RESETALL: return w->cbResetAll(e);
    case ZAT_HELP: return w->cbHelp(e);
    default: return 0;
    }
}
// Closes a window by OK or Cancel once: announces `ev`, marks the window
// closed and destroys it; does nothing when it is closed already.
int zatCloseOnce(zWindow *w, utImplicit1<const int> &ev, int &closed);
// The one-line button handlers: announce the button's event.
inline int zatAnnounce(utImplicit1<const int> &ev)
{
    ev.notify(1);
    return 1;
}

// The trampolines of a mediator's button handlers; a button left null is
// not listened to.
struct ZatMedButtonHooks {
    void (*apply)(void *, const int);
    void (*applyAll)(void *, const int);
    void (*cancel)(void *, const int);
    void (*ok)(void *, const int);
    void (*reset)(void *, const int);
    void (*resetAll)(void *, const int);
    void (*help)(void *, const int);
};
// Attaches the handlers to the window's button events in the order Apply,
// Apply all, Cancel, OK, Reset, Reset all, Help.
template <class Window> void zatAttachButtons(Window *w, void *receiver, const ZatMedButtonHooks &h)
{
    auto add = [receiver](utImplicit1<const int> &ev, void (*fn)(void *, const int)) {
        if (fn)
            ev.attach(new utMaplet1<const int>(fn, receiver));
    };
    add(w->evApply, h.apply);
    add(w->evApplyAll, h.applyAll);
    add(w->evCancel, h.cancel);
    add(w->evOK, h.ok);
    add(w->evReset, h.reset);
    add(w->evResetAll, h.resetAll);
    add(w->evHelp, h.help);
}
// Detaches what zatAttachButtons attached, in the same order.
template <class Window> void zatDetachButtons(Window *w, void *receiver, const ZatMedButtonHooks &h)
{
    auto drop = [receiver](utImplicit1<const int> &ev, void (*fn)(void *, const int)) {
        if (!fn)
            return;
        utMaplet1<const int> k(fn, receiver);
        ev.detach(&k);
    };
    drop(w->evApply, h.apply);
    drop(w->evApplyAll, h.applyAll);
    drop(w->evCancel, h.cancel);
    drop(w->evOK, h.ok);
    drop(w->evReset, h.reset);
    drop(w->evResetAll, h.resetAll);
    drop(w->evHelp, h.help);
}

class ZatDialogBase : public zDialogFrame {
public:
    ZatDialogBase(zWindow *parent, const zResId &layout);
    ZatDialogBase(zWindow *parent, zSizer *sizer, unsigned long style, const char *title);
    ~ZatDialogBase() override;

    int kill() override;
    int command(zCommandEvt *e) override;

    virtual void showDelta(int show);
    virtual void showDirty(int show);
    virtual void cbRunStatusChanged();
    virtual void drawDialog(unsigned int topHeight);
    virtual void drawStandardLayout(int rowKind);
    virtual void buildRowColumnControl(zSizer *sizer);
    virtual void addBoxName(const char *name);
    // The cell of (box, row): -1 outside the matrix.
    virtual int isBoxChecked(unsigned int row, unsigned int box);
    virtual void setCheckBox(unsigned int box, unsigned int state, unsigned int row);
    virtual ZatItemIterator *getItemIterator();
    virtual int cbCancel(zEvent *);
    virtual int cbApply(zEvent *);
    virtual int cbApplyAll(zEvent *);
    virtual int cbOK(zEvent *);
    virtual int cbReset(zEvent *);
    virtual int cbResetAll(zEvent *);
    virtual int cbHelp(zEvent *);
    void buildDefaultButtons();

    // Static combo boxes 0..2 bound to the layout's 770..772.
    void addComboBox(unsigned int n);
    void addComboBoxText(const char *text, unsigned int n);
    void clearComboBox(unsigned int n);
    void showComboBox(int show, unsigned int n);
    int selectComboBox(int i, unsigned int n);
    std::string getComboBoxText(int n);
    zComboBoxBase *comboBox(unsigned int n) const { return n < 3 ? combo_[n] : nullptr; }

    zPushButton *button(int id) const;
    // A control outside the rows that changes values (the equation
    // window's form box): disabled with the rows while a Monte Carlo run
    // works.
    void lockWhileRunning(zWindow *control);
    // The band kept free above the rows (the equation dialog's graph), for
    // the window's interior.
    zRect topArea(const zRect &client) const;
    ZatCheckBoxGroup *deltaGroup() const { return delta_; }
    const std::vector<std::string> &boxNames() const { return boxNames_; }
    bool dirtyShown() const { return marks_.shown(); }
    int closed() const { return closed_; }

    int rowCount = 0;

    utImplicit1<const int> evCancel, evApply, evApplyAll, evOK, evReset, evResetAll, evHelp, evStaticComboBox1,
        evStaticComboBox2, evStaticComboBox3;
    utImplicit1<ZatItem *> evControlRegistration;

    static void _cbRunStatusChanged(void *receiver);
    static void _cbItemRegistered(void *receiver, ZatItem *item);

protected:
    void consCommon();
    // The interior left for the rows (inside margins, top area and buttons).
    zRect rowsArea(const zRect &client) const;

    std::vector<int> checks_;
    std::vector<std::string> boxNames_;
    std::vector<zPushButton *> buttons_;
    zComboBoxBase *combo_[3] = {nullptr, nullptr, nullptr};
    // The entry each list showed when the rows were last filled.
    int comboShown_[3] = {-1, -1, -1};
    ZatRowColumnBox *grid_ = nullptr;
    int topHeight_ = 0;
    int closed_ = 0;
    ZatCheckBoxGroup *delta_ = nullptr;
    ZatCheckBoxGroup *checkAll_ = nullptr;
    ZatCornerMarks marks_;
    std::vector<const char *> boxNamePtrs_;
    std::vector<std::unique_ptr<zSizer>> ownedSizers_;
    std::vector<zWindow *> runLocked_;
};

class ZatDialogMedBase {
public:
    ZatDialogMedBase(interfaceDataControl *control, ZatDialogBase *window);
    virtual ~ZatDialogMedBase();
    ZatDialogMedBase(const ZatDialogMedBase &) = delete;
    ZatDialogMedBase &operator=(const ZatDialogMedBase &) = delete;

    virtual void listUpdate() = 0;
    virtual void RegisterEvents();
    void unRegisterEvents();
    virtual void cbApply(const int);
    virtual void cbApplyAll(const int);
    virtual void cbOK(const int);
    virtual void cbCancel(const int);
    virtual void cbReset(const int);
    virtual void cbResetAll(const int);
    virtual void cbHelp(const int);
    virtual void cbControlRegistration(ZatItem *item);
    virtual void cbEditSliderLongModified(const long, const int) {}
    virtual void cbEditSliderDoubleModified(const double, const int) {}
    virtual void cbDeltaModified(const int box, const int state, const int id);
    virtual void cbCheckAllModified(const int box, const int state, const int id);
    virtual void cbCheckBoxModified(const int box, const int state, const int row);
    virtual void cbStaticComboBox1(const int);
    virtual void cbStaticComboBox2(const int);
    virtual void cbStaticComboBox3(const int);
    virtual void cbInvalidate();

    ZatDialogBase *dialog() const { return dialog_; }
    int busy() const { return busy_; }

    utImplicit1<ZatDialogMedBase *> evDone;

    static void _cbApply(void *r, const int v);
    static void _cbApplyAll(void *r, const int v);
    static void _cbOK(void *r, const int v);
    static void _cbCancel(void *r, const int v);
    static void _cbReset(void *r, const int v);
    static void _cbResetAll(void *r, const int v);
    static void _cbHelp(void *r, const int v);
    static void _cbControlRegistration(void *r, ZatItem *item);
    static void _cbEditSliderLongModified(void *r, const long v, const int id);
    static void _cbEditSliderDoubleModified(void *r, const double v, const int id);
    static void _cbDeltaModified(void *r, const int b, const int s, const int id);
    static void _cbCheckAllModified(void *r, const int b, const int s, const int id);
    static void _cbCheckBoxModified(void *r, const int b, const int s, const int id);
    static void _cbStaticComboBox1(void *r, const int v);
    static void _cbStaticComboBox2(void *r, const int v);
    static void _cbStaticComboBox3(void *r, const int v);
    static void _cbInvalidate(void *r);

protected:
    // Detaches, announces evDone and deletes the mediator.
    void finish();

    ZatDialogBase *dialog_;
    int busy_ = 0;
    int deltaMode_ = 0;
    int word_ = 1;
    int liveTracking_ = 0;
    interfaceDataControl *control_;
};
