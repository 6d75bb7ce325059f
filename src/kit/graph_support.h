// Kit pieces the graph windows use: a bitmap toggle button placed in any
// window (toolbar strips built in code), background colours and fonts of
// controls, and simulated mouse input for window tests (sent through the
// window system's event path, so the whole wiring is exercised).
#pragma once

#include "kit/display.h"
#include "kit/window.h"

// A push button showing the first face of a bitmap strip that stays
// pressed when clicked and released when clicked again; it sends its id to
// its parent's command handler like every control.
class zBitmapToggle : public zWindow {
public:
    zBitmapToggle(zWindow *parent, zSizer *sizer, int id, int bitmapResId);
    bool pressed() const;
    void setPressed(bool on); // no command is sent
    void click();             // a user click (tests)
};

// Fills a window's background with a colour (position texts, legend).
void kitSetBackground(zWindow *w, zColor c);
// Sets the font of a control's text.
void kitSetFont(zWindow *w, const zFont &f);

// Simulated mouse input (tests): a press, a move with buttons held, or a
// release at a point of the window's client area. button is MK_LBUTTON or
// MK_RBUTTON; held is the MK_* set held during the event.
enum kitMouseKind { KIT_MOUSE_PRESS, KIT_MOUSE_MOVE, KIT_MOUSE_RELEASE };
void kitSendMouse(zWindow *w, kitMouseKind kind, zPoint p, int button, int held);
// Simulated loss of the keyboard focus (tests).
void kitSendFocusOut(zWindow *w);
// True while the window holds the pointer grab.
bool kitHasMouseGrab(zWindow *w);
