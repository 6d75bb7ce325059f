// Resizing a dialog frame whose client area the layout fixed: the report
// windows fit their width to the lists in use.
#pragma once

class zFrameWin;

// Gives the frame's client area this size (pixels), also when the layout
// fixed it, and fits the frame around it.
void kitSetClientSize(zFrameWin *frame, int width, int height);
