// Hooks of the Monte Carlo windows and their common refresh.
#include "tools/monte_carlo_windows.h"

#include "app/q1main.h"
#include "app/window_openers.h"
#include "tools/monte_carlo_tool.h"

#include "kit/app.h"

namespace {
int largeLayoutChoice = -1;
}

int monteLargeLayout()
{
    if (largeLayoutChoice >= 0)
        return largeLayoutChoice;
    return appWin ? appWin->largeScreen_ : (zApp::largeScreen() ? 1 : 0);
}

void setMonteLargeLayout(int large) { largeLayoutChoice = large; }

void refreshMonteWindows()
{
}

void registerMonteCarloWindows()
{
    WindowOpeners &w = windowOpeners();
    w.monteCarloTool = []() { return openMonteCarloTool(); };
    w.lockOutputSettingsChanged = [](int locked) {
        if (ZasMonteCarloTool *tool = monteCarloTool())
            tool->setLockOutputSettings(locked);
    };
}
