// Hooks of the message log window: the main window opens, shows, raises
// and closes it through the window-opener table.
#pragma once

void registerLogWindow();
