// Tells a window when one of its edit fields gains the keyboard focus
// (the record tools show the day of the focused field as a date).
#pragma once

#include <functional>

class zWindow;

// Calls fn each time the control's native widget gains the focus. The
// watcher lives with the widget.
void kitOnFocusIn(zWindow *control, std::function<void()> fn);
// Gives the control the focus as a user's click would (tests), then runs
// pending events so the watchers are called.
void kitGiveFocus(zWindow *control);
// The control holding the keyboard focus, or null; while a control is told
// it lost the focus (CN_KILLFOCUS), the control taking it.
zWindow *kitFocusControl();
