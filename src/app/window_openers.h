// The windows the main window opens, as one table of hooks. The main
// window (and the map, and the tools) open every parameter window, graph,
// editor and tool through these hooks; each window folder installs its own
// hooks when the program starts (registerAllWindows in src/tools), so the
// application frame never includes the window folders above it. A hook not
// installed shows "This command is not available yet." and opens nothing.
//
// Hooks run on the main thread. A hook that opens a window returns it (so
// the caller may place it: cascades, the output-settings spread), or null
// when nothing was opened.
#pragma once

#include <functional>
#include <string>

class zWindow;
class Q1Main;
class interfaceDataControl;
class idcListBase;
class idcSelectBase;

// The graphs a river-site submenu opens, one per token class (the segment
// is named by the menu item). Passage histograms open through the species
// graph builder, headwater/loss/elevation/basin series through the editable
// graph builder, the rest through the plain graph builder.
enum class SiteGraph {
    DamNSat, ReachNSat, DamWaterTemp, ReachWaterTemp, HeadwaterTemp, ReachVelocity,
    DamFlow, ReachFlow, HeadwaterFlow, FlowLoss, ElevationChange,
    BasinVolume, EditDamFlow, DamSpill,
    DamPassHist, ReachPassHist, BypassPassHist, TurbinePassHist, SpillwayPassHist,
    TransportPassHist
};

// Check-box windows of the main menu.
enum class CheckBoxKind { PhousePriority, DamOutput, ReachOutput, HeadwOutput };
// Schedule windows of the main menu.
enum class ScheduleKind { PlannedSpillDays, FishSpillList, PhouseSchedList };
// Report and analysis windows of the Monte Carlo menu (command ids).
enum class ReportKind { InputReport = 539, MonteReport = 540, AltComparison = 541, MonteAnalysis = 542 };

struct WindowOpeners {
    // Parameter windows (list layouts 823/841, select layouts 824/842 are
    // picked by the opener from the main window's large-screen flag).
    std::function<zWindow *(idcListBase *control, const std::string &title)> listDialog;
    std::function<zWindow *(CheckBoxKind kind, idcListBase *control, const std::string &title)> checkBoxDialog;
    std::function<zWindow *(idcSelectBase *control, const std::string &title, int n1, int n2)> selectDialog;
    std::function<zWindow *(ScheduleKind kind)> scheduleDialog;

    // The mediator builder: equation editors and the time-of-day window by
    // request id, a site's graph by kind and segment name, and any request
    // id for a named site (map clicks, tools).
    std::function<zWindow *(int requestId)> equationDialog;
    std::function<zWindow *(int requestId)> timeBaseDialog;
    std::function<zWindow *(SiteGraph kind, const std::string &segment)> siteGraph;
    std::function<zWindow *(int requestId, const std::string &site)> request;

    // Tools. The release tool opens on a site (empty: none chosen) or, when
    // open, selects it.
    std::function<zWindow *(const std::string &site)> releaseTool;
    std::function<zWindow *()> transportTool;
    std::function<zWindow *()> runSettings;
    std::function<zWindow *()> monteCarloTool;
    std::function<zWindow *(ReportKind kind)> report;
    // Tells an open Monte Carlo tool that the output-settings lock changed.
    std::function<void(int locked)> lockOutputSettingsChanged;

    // The river map in the main window: made by the main window's
    // constructor, read at the end of start-up, driven by View and File.
    std::function<void(Q1Main *main)> createMap;
    std::function<void(Q1Main *main)> readMap;
    std::function<void(Q1Main *main)> destroyMap;
    std::function<void()> printMap;
    std::function<void()> unZoom;
    std::function<void(bool on)> showGrid;
    std::function<void()> redrawMap;
    std::function<zWindow *()> mouseTool;

    // The message log window, one at most. logWindow makes it (under main)
    // when create is set and none is open, and returns it (null: none);
    // raiseLog brings it forward when it holds any text; logFileName is the
    // file it keeps the shown messages in; closeLog removes that file and
    // the window (program end).
    std::function<zWindow *(Q1Main *main, bool create)> logWindow;
    std::function<void()> raiseLog;
    std::function<std::string()> logFileName;
    std::function<void()> closeLog;
};

// The one table. Hooks start empty; callers go through the helpers below.
WindowOpeners &windowOpeners();

// Shows "This command is not available yet." (the kit's modal hook answers
// it in tests). Used for every hook that is not installed.
void showNotAvailable();
