// The Monte Carlo windows of the desktop program - the Monte Carlo tool,
// the analysis, comparison and report windows - installed in the main
// window's table of hooks.
#pragma once

// Installs the hooks monteCarloTool, report and lockOutputSettingsChanged.
void registerMonteCarloWindows();

// Tells the open Monte Carlo report, comparison and analysis windows that
// the alternatives or their outputs changed.
void refreshMonteWindows();

// 1 when the Monte Carlo windows take their 10-point layouts: the main
// window's choice (by screen width), unless a test chose (0 or 1).
int monteLargeLayout();
// -1 follows the main window again.
void setMonteLargeLayout(int large);
