// Windows of the window kit: the base window with its event handlers,
// sizers that place a child in its parent, frame windows with menus
// (application frame, popup frame) and panes that draw their picture into a
// backing image. A window owns its native window; when a parent is
// destroyed the kit destroys the child windows it still holds.
#pragma once

#include "kit/display.h"
#include "kit/geometry.h"
#include "kit/resource.h"

#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <vector>

class QWidget;
class zWindow;
class zStatusLineEZ;
class zPrinterDisplay;

// ---- events ---------------------------------------------------------------

struct zEvent {
    virtual ~zEvent() = default;
};

// A menu command, a toolbar button or a control notification. For controls
// notifyCode tells what happened (CN_* below); menus and buttons give 0.
struct zCommandEvt : zEvent {
    int id = 0;
    int notifyCode = 0;
    zWindow *control = nullptr;
    zCommandEvt(int i, int code = 0, zWindow *c = nullptr) : id(i), notifyCode(code), control(c) {}
    int cmd() const { return id; }
};

enum {
    CN_CLICKED = 0,      // button, check box, radio button
    CN_SELCHANGE = 1,    // list box, combo box, tab control
    CN_DBLCLK = 2,       // list box
    CN_KILLFOCUS = 0x200, // edit field lost focus
    CN_CHANGE = 0x300,   // edit text changed by the user
    CN_RETURN = 0x301,   // Return pressed in an edit field
    CN_SCROLL = 0x400    // scroll bar moved by the user
};

enum { MK_LBUTTON = 1, MK_RBUTTON = 2, MK_MBUTTON = 4, MK_SHIFT = 8, MK_CONTROL = 16 };

struct zMouseClickEvt : zEvent {
    zPoint pos;
    int button = MK_LBUTTON; // the button that changed
    int keys = 0;            // MK_* held
    zMouseClickEvt(zPoint p, int b, int k) : pos(p), button(b), keys(k) {}
    bool isButtonDown(int b = MK_LBUTTON) const { return (keys & b) != 0; }
    bool lbutton() const { return button == MK_LBUTTON; }
    bool mbutton() const { return button == MK_MBUTTON; }
    bool rbutton() const { return button == MK_RBUTTON; }
};

struct zMouseMoveEvt : zEvent {
    zPoint pos;
    int keys = 0;
    zMouseMoveEvt(zPoint p, int k) : pos(p), keys(k) {}
    bool isButtonDown(int b = MK_LBUTTON) const { return (keys & b) != 0; }
};

struct zKeyEvt : zEvent {
    int key = 0;       // the character, or a KEY_* code
    int modifiers = 0; // MK_SHIFT | MK_CONTROL
    std::string text;
    zKeyEvt(int k, int m, std::string t) : key(k), modifiers(m), text(std::move(t)) {}
};

enum { KEY_RETURN = 0x0d, KEY_ESCAPE = 0x1b, KEY_TAB = 0x09, KEY_LEFT = 0x125, KEY_UP = 0x126,
       KEY_RIGHT = 0x127, KEY_DOWN = 0x128, KEY_PRIOR = 0x121, KEY_NEXT = 0x122,
       KEY_HOME = 0x124, KEY_END = 0x123, KEY_DELETE = 0x12e };

struct zFocusEvt : zEvent {
    bool gainFocus = false;
    explicit zFocusEvt(bool gain) : gainFocus(gain) {}
};

struct zSizeEvt : zEvent {
    int width = 0, height = 0;
    zSizeEvt(int w, int h) : width(w), height(h) {}
};

struct zDrawEvt : zEvent {
    zRect clip; // the area that needs drawing
    explicit zDrawEvt(zRect r) : clip(r) {}
};

// ---- sizers ---------------------------------------------------------------

// Places a child in the client area of its parent. The plain sizer makes the
// child fill the parent; zFrameSizer gives a fixed rectangle; zGravSizer
// keeps a strip of fixed thickness at one edge.
class zSizer {
public:
    virtual ~zSizer() = default;
    virtual zRect place(const zRect &client) const { return client; }
};

class zFrameSizer : public zSizer {
public:
    zFrameSizer(int x, int y, int w, int h) : r_(x, y, x + w, y + h) {}
    zRect place(const zRect &) const override { return r_; }
private:
    zRect r_;
};

enum zGravity { GravTop, GravBottom, GravLeft, GravRight };
class zGravSizer : public zSizer {
public:
    zGravSizer(zGravity g, int thickness) : g_(g), t_(thickness) {}
    zRect place(const zRect &c) const override;
private:
    zGravity g_;
    int t_;
};

// ---- windows --------------------------------------------------------------

// Show modes: 1 normal, 0 hide, 4 show without activating (bring forward).
enum { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWNOACTIVATE = 4 };

class zWindow {
public:
    // A plain child window (a pane without a picture of its own).
    zWindow(zWindow *parent, zSizer *sizer = nullptr, unsigned long style = 0);
    virtual ~zWindow();
    // Every delete of a window comes here first: the window and the windows
    // inside it hear nothing more (see kitSilence) before the destructor of
    // its most derived class begins, then it is destroyed and freed. The
    // plain pair serves a window whose constructor throws.
    static void *operator new(std::size_t size);
    static void operator delete(void *storage);
    static void operator delete(zWindow *w, std::destroying_delete_t);
    zWindow(const zWindow &) = delete;
    zWindow &operator=(const zWindow &) = delete;

    zWindow *parent() const { return parent_; }
    int id() const { return id_; }
    void setId(int id) { id_ = id; }

    void show(int mode = SW_SHOWNORMAL);
    void hide();
    bool isVisible() const;
    void enable(bool on = true);
    void disable() { enable(false); }
    bool isEnabled() const;
    void setFocus();

    void caption(const char *text);
    std::string caption() const;
    // The window's icon from an icon resource (every frame uses 818).
    void setIcon(int iconResId);

    // Position in the parent's client area (or on the screen for frames).
    void move(int x, int y);
    void resize(int w, int h);
    void setGeometry(const zRect &r);
    zRect geometry() const;
    // The interior: (0, 0, width, height).
    zRect getClientRect() const;
    zRect interior() const { return getClientRect(); }

    // Asks for the window to be drawn again (the draw handler runs on the
    // next paint); safe from the main thread only.
    void invalidate();
    void invalidate(const zRect &r);
    // Lays out the children placed by sizers again and sends a size event.
    void relayout();

    zSizer *sizer() const { return sizer_.get(); }
    void setSizer(zSizer *s); // takes ownership

    // Handlers: return non-zero when handled.
    virtual int command(zCommandEvt *) { return 0; }
    virtual int draw(zDrawEvt *) { return 0; }
    virtual int size(zSizeEvt *) { return 0; }
    virtual int mouseButtonDown(zMouseClickEvt *) { return 0; }
    virtual int mouseButtonUp(zMouseClickEvt *) { return 0; }
    virtual int mouseMove(zMouseMoveEvt *) { return 0; }
    virtual int mouseDoubleClick(zMouseClickEvt *) { return 0; }
    virtual int ch(zKeyEvt *) { return 0; }
    virtual int focus(zFocusEvt *) { return 0; }
    // The user asks to close the window; return 0 to refuse. By default the
    // window is deleted afterwards when deleteOnClose() is set, else only
    // hidden (the program's main window closes).
    virtual int kill() { return 1; }
    void setDeleteOnClose(bool on) { deleteOnClose_ = on; }
    bool deleteOnClose() const { return deleteOnClose_; }

    // Child windows placed by a sizer; the client widget children live in.
    const std::vector<zWindow *> &children() const { return children_; }
    // A child window by id (controls of a dialog), or null.
    zWindow *childById(int id) const;

    // Grabs or releases the pointer during a drag.
    void captureMouse();
    void releaseMouse();

    QWidget *widget() const { return widget_; }   // kit use only
    virtual QWidget *clientWidget() const;         // kit use only
    // Deletes the window now, or after the current event when one of its
    // handlers is running.
    void destroy();

    // Kit internals.
    void kitWidgetGone();
    // Gives up the native widget without deleting it (a bound control
    // takes it over); returns it.
    QWidget *kitReleaseWidget();
    void kitAdopt(zWindow *child);
    void kitOrphan(zWindow *child);
    void kitLayoutChildren();
    int kitDispatchDepth = 0;
    bool kitDestroying = false;
    bool kitDeletePending = false;
    // Cuts the window and every window inside it off from notifications
    // (control notices, window-system events, commands): taking a window
    // down hides and deletes its widgets, which moves the focus and sends
    // events to handlers whose objects are already gone. Set when its
    // destruction begins and never cleared.
    void kitSilence();
    bool kitSilent() const { return silent_; }
protected:
    // Subclasses that make their own native widget.
    struct NoWidget {};
    zWindow(zWindow *parent, NoWidget);
    void attachWidget(QWidget *w, zSizer *sizer);
private:
    zWindow *parent_ = nullptr;
    QWidget *widget_ = nullptr;
    struct kitLinkToken *link_ = nullptr;
    std::unique_ptr<zSizer> sizer_;
    std::vector<zWindow *> children_;
    int id_ = -1;
    bool deleteOnClose_ = false;
    bool silent_ = false;
};

// What Escape does in a top-level window when no control takes it: the
// window's Cancel button is pressed (nothing while it is greyed), or,
// without one, the window closes as by its close box; false for the
// program's main window, which Escape leaves alone.
bool kitEscape(zWindow *frame);
// A key pressed by the user (tests): KEY_* or a character, sent to the
// control that has the keyboard focus in w's window (else to the window),
// through the window system's event path.
void kitSendKey(zWindow *w, int key);
// The same key as a window system that keeps the keyboard on w's window
// delivers it (tests): offered as a shortcut, then pressed and released,
// each sent to that window, whatever list is dropped down over it.
void kitSendWindowSystemKey(zWindow *w, int key);

// The native parent a child of w should use (frames give their client area).
QWidget *kitParentWidget(zWindow *w);

// ---- panes ----------------------------------------------------------------

// A pane draws its picture into a backing image through its display
// context; a paint only shows that image. invalidate() has draw() run again
// on a cleared image before the next paint; drawing made through canvas()
// between paints (for example exclusive-or rubber bands) is shown as is.
class zPane : public zWindow {
public:
    zPane(zWindow *parent, zSizer *sizer = nullptr, unsigned long style = 0);
    ~zPane() override;
    // The display context of the backing image (lock it while drawing).
    zDisplay *canvas();
    // Background colour the image is cleared to before draw().
    void setBackground(zColor c);
    zColor background() const;
    // Runs draw() into the image now if it is marked for drawing.
    void kitRender();
    // Shows what was drawn through canvas() without running draw().
    void showCanvas();
    // Scroll bars (style WS_VSCROLL / WS_HSCROLL): range, page and position.
    void setScrollRange(bool vertical, int min, int max, int page, int step);
    void setScrollPos(bool vertical, int pos);
    int scrollPos(bool vertical) const;
    int scrollMax(bool vertical) const;
    // Called when the user moves a scroll bar (the position is already set).
    virtual void scrolled(bool /*vertical*/, int /*pos*/) { invalidate(); }
    // Printing: draws the display's current page; morePages tells whether
    // another page follows.
    virtual int print(zPrinterDisplay *, zRect *) { return 0; }
    virtual bool morePages() { return false; }
    QWidget *clientWidget() const override;
    // The backing image (kit use and tests).
    QImage &kitImage();
    bool kitDirty = true;
private:
    struct Impl;
    std::unique_ptr<Impl> p;
};

// A small pane used as a control (custom controls, strips, marks).
class zPaneControl : public zPane {
public:
    zPaneControl(zWindow *parent, zSizer *sizer, int id, unsigned long style = 0);
};

// A pane that shows one bitmap (for example the corner marks of bitmap 108).
class zBitmapPane : public zPane {
public:
    zBitmapPane(zWindow *parent, zSizer *sizer, const zBitmap &bmp);
    int draw(zDrawEvt *) override;
private:
    zBitmap bmp_;
};

// ---- frames ---------------------------------------------------------------

// Frame styles.
enum : unsigned long {
    FRAME_CAPTION = 0x1, FRAME_SYSMENU = 0x2, FRAME_SIZEBORDER = 0x4,
    FRAME_MINBOX = 0x8, FRAME_MAXBOX = 0x10,
    FRAME_NORMAL = FRAME_CAPTION | FRAME_SYSMENU | FRAME_SIZEBORDER | FRAME_MINBOX | FRAME_MAXBOX
};

// A top-level window with an optional menu bar, toolbars and status line
// around a client area in which its child panes live.
class zFrameWin : public zWindow {
public:
    zFrameWin(zWindow *parent, zSizer *sizer, unsigned long frameStyle, const char *title);
    ~zFrameWin() override;
    // Builds the menu bar from a menu resource; false when there is none.
    bool setMenu(int menuResId);
    void menuCheck(int id, bool checked);
    bool menuChecked(int id) const;
    void menuEnable(int id, bool enabled);
    // Adds a popup menu with items to the bar in code (menus that list the
    // river's sites): items are (id, text); id 0 is a separator.
    void addMenuPopup(const char *title, const std::vector<std::pair<int, std::string>> &items);
    // While a menu item is highlighted; -1 when none is.
    virtual void menuHighlight(int /*id*/) {}
    // The status line of the frame, null when none.
    zStatusLineEZ *statusLine() const { return status_; }
    void kitSetStatusLine(zStatusLineEZ *s) { status_ = s; }
    // Sends a command as a menu would (tests and toolbars).
    int sendCommand(int id);
    QWidget *clientWidget() const override;
    // Kit internals: where toolbars and the status line go.
    void kitAddTop(QWidget *w);
    void kitAddBottom(QWidget *w);
    // Puts the client area into a scrolled view, so that the frame may be
    // smaller than its client area's least size (a screen smaller than
    // the frame); false when it already is.
    bool kitScrollClient();
private:
    struct Impl;
    std::unique_ptr<Impl> f;
    zStatusLineEZ *status_ = nullptr;
};

class zAppFrame : public zFrameWin {
public:
    zAppFrame(zWindow *parent, zSizer *sizer, unsigned long frameStyle, const char *title)
        : zFrameWin(parent, sizer, frameStyle, title) {}
};

class zPopupFrame : public zFrameWin {
public:
    zPopupFrame(zWindow *parent, zSizer *sizer, unsigned long frameStyle, const char *title)
        : zFrameWin(parent, sizer, frameStyle, title) {}
};
