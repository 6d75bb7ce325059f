// Resizing a dialog frame whose client area the layout fixed: the report
// windows fit their width to the lists in use.
#pragma once

class zFrameWin;

// Gives the frame's client area this size (pixels), also when the layout
// fixed it, makes it the least size the client area may shrink to, and
// fits the frame around it. (kitSetClientSize in dialog_geometry.h sizes
// a zWindow's client area without setting its least size.)
void kitSetClientSizeAndMinimum(zFrameWin *frame, int width, int height);
