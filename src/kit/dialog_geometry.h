// Geometry of dialog frames built in code on top of a layout: the
// parameter windows size their fixed-size frame to the rows they hold
// and let their custom controls take the keyboard focus with Tab.
#pragma once

class zWindow;

// Sets the interior (client area) of a frame to w x h pixels, also when
// the frame was made fixed-size from its layout; the frame follows.
void kitSetClientSize(zWindow *frame, int w, int h);
// The exterior size of a top-level window, frame decorations included
// where the window system has them; (0, 0) before it exists.
void kitFrameSize(zWindow *frame, int *w, int *h);
// Lets a pane take the focus by Tab as well as by a click.
void kitTabFocus(zWindow *w);
// The background colour of dialogs (panes inside a dialog use it to blend in).
struct zColor;
zColor kitDialogBackground();
