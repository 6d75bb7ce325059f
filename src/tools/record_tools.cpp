// Installs the record editors' hooks into the main window's table.
#include "tools/record_tools.h"

#include "app/window_openers.h"
#include "tools/release_tool.h"
#include "tools/run_settings.h"
#include "tools/transport_tool.h"

void registerRecordTools()
{
    WindowOpeners &o = windowOpeners();
    o.releaseTool = [](const std::string &site) { return openReleaseTool(site); };
    o.transportTool = []() { return openTransportTool(); };
    o.runSettings = []() { return openRunSettings(); };
}
