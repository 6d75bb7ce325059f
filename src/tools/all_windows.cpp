// Every window folder's hooks, installed in one place at the top of the
// window folders so the application frame never includes them.
#include "tools/all_windows.h"

#include "dialogs/log_window_hooks.h"
#include "graphs/graph_windows.h"
#include "map/map_windows.h"
#include "tools/equation_mediator.h"
#include "tools/monte_carlo_windows.h"
#include "tools/parameter_windows.h"
#include "tools/record_tools.h"

void registerAllWindows()
{
    registerParameterWindows();
    registerGraphWindows();
    registerEquationEditors();
    registerMapWindows();
    registerMonteCarloWindows();
    registerRecordTools();
    registerLogWindow();
}
