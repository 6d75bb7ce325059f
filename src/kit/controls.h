// Controls of the window kit and the dialog frame built from a compiled-in
// layout. A control is made in code (parent, sizer, style, text, id) or
// bound by id to the control the layout placed in a dialog. Controls tell
// their parent about user actions through command(id, notifyCode); setting
// a control from code never notifies. Lists keep byte order (strcmp) when
// sorted and may be empty.
#pragma once

#include "kit/resource.h"
#include "kit/window.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

class zDialogFrame;

class zControl : public zWindow {
public:
    ~zControl() override;
    // A user action: code is CN_*. Calls the callback when set, then the
    // parent's command handler.
    void kitNotify(int code);
    // An extra callback for user actions (in addition to the parent's command).
    void setNotify(std::function<void(zControl *, int code)> fn) { notify_ = std::move(fn); }
    unsigned long style() const { return style_; }
    void text(const char *t);
    std::string text() const;
    // True while code is setting the control (its signals are not user actions).
    bool kitSetting = false;
protected:
    zControl(zWindow *parent, unsigned long style);
    // Takes over the native control with this id that the dialog built from
    // its layout; false when the dialog has none (a hidden stand-in is made).
    bool bind(zWindow *parent, int id, int classCode, const char *className = nullptr);
    // Makes a new native control in code.
    void create(zWindow *parent, zSizer *sizer, int classCode, const char *className, unsigned long style,
                const char *text, int id);
    unsigned long style_ = 0;
private:
    std::function<void(zControl *, int)> notify_;
};

// Push button, check box, radio button and group box.
class zButton : public zControl {
public:
    zButton(zWindow *parent, int id); // bound
    zButton(zWindow *parent, zSizer *sizer, unsigned long style, const char *text, int id);
    void click(); // a user click (tests)
};
class zPushButton : public zButton {
public:
    zPushButton(zWindow *parent, int id) : zButton(parent, id) {}
    zPushButton(zWindow *parent, zSizer *s, unsigned long style, const char *text, int id)
        : zButton(parent, s, style, text, id) {}
};
class zDefPushButton : public zPushButton {
public:
    using zPushButton::zPushButton;
};
class zCheckBox : public zButton {
public:
    zCheckBox(zWindow *parent, int id) : zButton(parent, id) {}
    zCheckBox(zWindow *parent, zSizer *s, unsigned long style, const char *text, int id)
        : zButton(parent, s, (style & ~BS_TYPEMASK) | BS_AUTOCHECKBOX, text, id) {}
    bool check() const;
    void check(bool on);
protected:
    struct Raw {};
    zCheckBox(zWindow *parent, zSizer *s, unsigned long style, const char *text, int id, Raw)
        : zButton(parent, s, style, text, id) {}
};
// Radio buttons are not exclusive by themselves: the program sets each.
class zRadioButton : public zCheckBox {
public:
    zRadioButton(zWindow *parent, int id) : zCheckBox(parent, id) {}
    zRadioButton(zWindow *parent, zSizer *s, unsigned long style, const char *text, int id);
};
class zGroupBox : public zButton {
public:
    zGroupBox(zWindow *parent, int id) : zButton(parent, id) {}
    zGroupBox(zWindow *parent, zSizer *s, unsigned long style, const char *text, int id)
        : zButton(parent, s, (style & ~BS_TYPEMASK) | BS_GROUPBOX, text, id) {}
};

class zStaticText : public zControl {
public:
    zStaticText(zWindow *parent, int id);
    zStaticText(zWindow *parent, zSizer *s, unsigned long style, const char *text, int id);
};

// One-line (or multi-line) edit field.
class zEditLine : public zControl {
public:
    zEditLine(zWindow *parent, int id);
    zEditLine(zWindow *parent, zSizer *s, unsigned long style, const char *text, int id);
    void setReadOnly(bool on);
    void selectAll();
    // Sets the text with printf rules.
    void setDouble(double v, const char *fmt = "%g");
    void setLong(long v);
    // The text as a number; false when it is not one.
    bool getDouble(double &v) const;
    bool getLong(long &v) const;
    // Simulated typing (tests): replaces the text as a user would.
    void userType(const char *t);
    void userReturn();
    // The part of the text the field shows, as it has scrolled it (tests).
    std::string shownText() const;
};
using zEditBox = zEditLine;

// List box: zListBox keeps its entries sorted in byte order, the unsorted
// one in insertion order; zMultiList lets the user select several, sorted
// in byte order when its style (or its layout) has LBS_SORT. An entry may
// carry a number (itemData) that stays with it wherever the sorting puts
// it, so a row can name the item it shows.
class zListBox : public zControl {
public:
    zListBox(zWindow *parent, int id);
    zListBox(zWindow *parent, zSizer *s, unsigned long style, int id);
    int add(const char *text);           // index where it went
    int insert(int index, const char *text);
    bool remove(int index);
    void clear();
    int count() const;
    std::string item(int index) const;    // empty out of range
    int find(const char *text) const;     // exact, -1 when none
    int selection() const;                // -1 when none (always for an empty list)
    void selection(int index);            // -1 clears
    bool selected(int index) const;
    void select(int index, bool on);      // multi-selection lists
    void itemData(int index, long data);  // the number the entry carries
    long itemData(int index) const;       // -1 when none or out of range
    std::vector<int> selections() const;
    bool sorted() const { return sorted_; }
    void userSelect(int index);           // tests: a user click
protected:
    zListBox(zWindow *parent, int id, bool sorted, bool multi);
    zListBox(zWindow *parent, zSizer *s, unsigned long style, int id, bool sorted, bool multi);
    bool sorted_ = true;
};
class zListBoxUnsorted : public zListBox {
public:
    zListBoxUnsorted(zWindow *parent, int id) : zListBox(parent, id, false, false) {}
    zListBoxUnsorted(zWindow *parent, zSizer *s, unsigned long style, int id)
        : zListBox(parent, s, style, id, false, false) {}
};
class zMultiList : public zListBox {
public:
    zMultiList(zWindow *parent, int id) : zListBox(parent, id, false, true) {}
    zMultiList(zWindow *parent, zSizer *s, unsigned long style, int id)
        : zListBox(parent, s, style, id, (style & LBS_SORT) != 0, true) {}
};

// Combo box with a fixed list (sorted in byte order when its style has CBS_SORT).
class zComboBoxBase : public zControl {
public:
    zComboBoxBase(zWindow *parent, int id);
    zComboBoxBase(zWindow *parent, zSizer *s, unsigned long style, int id);
    int add(const char *text);
    void clear();
    int count() const;
    std::string item(int index) const;
    int find(const char *text) const;
    int selection() const;           // -1 when none
    void selection(int index);       // no notification
    void userSelect(int index);      // tests: a user choice
    void userDrop();                 // tests: the user drops the list down
    bool listShown() const;          // whether the list is dropped down
    // Called each time the list drops down (by the mouse or the keys),
    // before it shows its entries, so a window can fill it afresh. The
    // hook lives with the native control; null removes it.
    void onBeforePopup(std::function<void()> fn);
};
using zComboBoxStatic = zComboBoxBase;
using zComboBoxFull = zComboBoxBase;

class zScrollBarCtrl;

// Follows a scroll bar moved by the user: ThumbTrack while the thumb is
// dragged, ThumbPos for every settled position (release of the thumb,
// arrow and page clicks).
class zControlScroller {
public:
    explicit zControlScroller(zScrollBarCtrl *bar = nullptr) : bar_(bar) {}
    virtual ~zControlScroller() = default;
    virtual int horzThumbPos() { return 0; }
    virtual int horzThumbTrack() { return 0; }
    virtual int vertThumbPos() { return 0; }
    virtual int vertThumbTrack() { return 0; }
    zScrollBarCtrl *scrollBar() const { return bar_; }
    void setScrollBar(zScrollBarCtrl *bar) { bar_ = bar; }
private:
    zScrollBarCtrl *bar_;
};

class zScrollBarCtrl : public zControl {
public:
    zScrollBarCtrl(zWindow *parent, int id);
    zScrollBarCtrl(zWindow *parent, zSizer *s, unsigned long style, int id);
    void setRange(int min, int max);
    int minPos() const;
    int maxPos() const;
    void setPos(int p);      // no notification
    int pos() const;
    void setPageStep(int p);
    void setLineStep(int s);
    void userMove(int p);    // tests: the user drags to p
    // While the user drags the thumb (tracking) the code is CN_SCROLL too;
    // tracking() tells which.
    bool tracking() const { return tracking_; }
    bool tracking_ = false;
    // The scroller told of user moves (not owned; null for none).
    void setScroller(zControlScroller *s);
    zControlScroller *scroller() const { return scroller_; }
    bool vertical() const;
    void userDrag(int p);    // tests: the user drags the thumb to p, then lets go
    void kitTellScroller(bool settled);
private:
    zControlScroller *scroller_ = nullptr;
};

// Selects the first entry equal to text (case-sensitive) without a
// notification and returns its index; -1 and no change when none is equal.
int setExactSelection(zComboBoxBase *box, const char *text);

// A row of tabs.
class zTabCtrl : public zControl {
public:
    zTabCtrl(zWindow *parent, int id);
    zTabCtrl(zWindow *parent, zSizer *s, unsigned long style, int id);
    int addTab(const char *text);
    int count() const;
    int current() const;         // -1 without tabs
    void setCurrent(int index);  // no notification
    void userSelect(int index);
};

// A control made from a named control record (custom types such as the
// value slider): the factory makes it inside the dialog at the given pixels.
using kitControlFactory = std::function<zWindow *(zWindow *dialog, const kitControlRecord &rec, const zRect &pixels)>;
class zControlType {
public:
    static void registerType(const char *name, kitControlFactory factory);
    static const kitControlFactory *find(const char *name);
};

// A dialog frame built from a dialog layout: dialog units become pixels
// from the layout's font, every control is placed and found by id. Buttons
// send command(id) to the dialog; close from the window manager sends
// command(IDCANCEL) unless kill() is overridden.
class zDialogFrame : public zFrameWin {
public:
    // Builds from layout layoutId. A missing layout gives an empty frame
    // (valid() false).
    zDialogFrame(zWindow *parent, const zResId &layoutId);
    // An empty dialog frame of the given pixel size (code-built tables).
    zDialogFrame(zWindow *parent, zSizer *sizer, unsigned long frameStyle, const char *title);
    ~zDialogFrame() override;
    bool valid() const { return layout_ != nullptr; }
    const kitDialogLayout *layout() const { return layout_; }
    // The control with this id, or null.
    zWindow *control(int id) const;
    // Ids of every control made from the layout, in record order (-1 labels included).
    std::vector<int> controlIds() const;
    // The static text that names the control with this id: the one made
    // from the layout record just before the control's. Null when that
    // record is not a static text or the control is one itself. A window
    // that disables a field greys its name with it.
    zWindow *labelOf(int id) const;
    // Dialog units to pixels with this dialog's font.
    zPoint duToPixels(int x, int y) const;
    // Runs the dialog modally until endModal; returns the code.
    int modal();
    void endModal(int code);
    bool inModal() const { return inModal_; }
    int kill() override;
private:
    const kitDialogLayout *layout_ = nullptr;
    // (control, the static text before it in the layout), by their native
    // widgets, which stay when a program class binds either one.
    std::vector<std::pair<const QWidget *, QWidget *>> labels_;
    int baseX_ = 8, baseY_ = 16;
    bool inModal_ = false;
    int modalResult_ = 0;
    struct ModalLoop;
    ModalLoop *loop_ = nullptr;
};

// Base units of a font for dialog unit conversion: (average character
// width, character height) in pixels; x pixels = du * baseX / 4, y pixels
// = du * baseY / 8.
zDimension kitDialogBaseUnits(const zFont &f);
