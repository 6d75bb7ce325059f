// Installs the hooks through which the main window opens the parameter
// windows: list, check-box (powerhouse priority and the three output
// settings), select, schedule and time-of-day windows.
#pragma once

void registerParameterWindows();
