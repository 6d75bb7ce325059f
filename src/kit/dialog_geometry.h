// Geometry of dialog frames built in code on top of a layout: the
// parameter windows size their fixed-size frame to the rows they hold
// and let their custom controls take the keyboard focus with Tab.
#pragma once

#include "kit/geometry.h"

#include <vector>

class zWindow;

// Sets the interior (client area) of a frame to w x h pixels, also when
// the frame was made fixed-size from its layout; the frame follows.
void kitSetClientSize(zWindow *frame, int w, int h);
// Sizes a frame around its client area after the client area changed
// size, also a frame that scrolls it (as large as all of it), then keeps
// a shown frame on the screen.
void kitFitFrameToClient(zWindow *frame);
// The exterior size of a top-level window, frame decorations included
// where the window system has them; (0, 0) before it exists.
void kitFrameSize(zWindow *frame, int *w, int *h);
// Lets a pane take the focus by Tab as well as by a click.
void kitTabFocus(zWindow *w);
// The background colour of dialogs (panes inside a dialog use it to blend in).
struct zColor;
zColor kitDialogBackground();
// The position of a top-level window's frame on the screen (what move()
// sets), decorations included.
void kitFramePosition(zWindow *frame, int *x, int *y);

// The part of the screen windows may take (the screen less panels and task
// bars). kitSetAvailableScreen replaces it (tests; an empty rectangle
// gives the screen's own back).
zRect kitAvailableScreen();
void kitSetAvailableScreen(const zRect &r);
// Keeps a top-level window inside the available screen: one larger than it
// is made smaller, then the window is moved so that its frame lies inside.
// A frame whose least size is larger than the screen shows its client area
// in a scrolled view, so every control stays within reach. The kit does
// this whenever it shows a top-level window and whenever the program
// moves or resizes one that is shown; child windows are left.
void kitKeepOnScreen(zWindow *frame);
// Scrolls the view that holds a control (a frame larger than the screen)
// so that the control is shown; nothing when it does not scroll.
void kitScrollIntoView(zWindow *control);
// True when all of a window is shown: it and the windows it lies in are
// visible, no view it lies in cuts it off, and it is inside the available
// screen.
bool kitWhollyShown(zWindow *w);
// The widest client area a frame may have and still fit on the available
// screen (its decorations and borders taken off).
int kitMaxClientWidth(zWindow *frame);
// The width a list box needs to show its widest item whole, with its frame
// and vertical scroll bar.
int kitListFitWidth(zWindow *list);
// The top-level kit windows shown now, and the screen rectangle of a
// window's frame (decorations included where the window system has them).
std::vector<zWindow *> kitShownWindows();
zRect kitFrameRect(zWindow *frame);
