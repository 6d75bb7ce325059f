// Installs the hooks of every window folder into the main window's table
// (app/window_openers.h). Called once by the desktop program before the
// main window is made, and by window tests.
#pragma once

void registerAllWindows();
