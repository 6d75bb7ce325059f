// The map's hooks for the main window.
#include "map/map_windows.h"

#include "app/q1main.h"
#include "app/window_openers.h"
#include "map/map_clicks.h"
#include "map/map_hover.h"
#include "map/map_layers.h"
#include "map/map_mediator.h"
#include "map/map_pane.h"
#include "map/mouse_tool.h"
#include "engine/run_state.h"

namespace {

// The one map of the main window; all members are null before createMap and again after
// destroyMap.
mapWindowsState state;

void insertGridLines()
{
    // Returning early when a grid layer already exists keeps a second toggle on from adding a
    // second set of lines.
    if (!state.mediator || state.mediator->subMediator(MAP_SUB_GRID_LINES))
        return;
    auto *grid = new ZasMapMedGridLines(state.pane);
    // The grid constructor does not register its events, so that happens here, before the mediator
    // takes ownership.
    grid->RegisterEvents();
    state.mediator->insertSubMediator(grid);
}

void createMap(Q1Main *main)
{
    ZasMouseTool *tool = ZasMouseTool::instance(main);
    // The pane takes the map area of the main window.
    if (theMapPane_ && theMapPane_ != state.pane)
        delete theMapPane_;
    state.pane = new ZatMapPane(main);
    theMapPane_ = state.pane;
    state.pane->show();
    // The description is only read later, in readMap.
    state.map = new mapController("tarnvale.desc");
    state.mediator = new ZasMapMedQuelp1(state.pane, state.map);
    state.mediator->insertSubMediator(new ZasMapMedStatusBarUpdator(state.pane, main->statusLine_));
    state.mediator->insertSubMediator(new ZasMapMedDialogBuilder(state.pane, tool));
    insertGridLines();
    main->relayout();
}

void readMap(Q1Main *)
{
    if (!state.map)
        return;
    state.map->ReadMap();
    // In batch mode the default extent stays; otherwise each bound is moved by one before the box
    // becomes the home extent.
    if (!run_mode.batch.load())
        state.mediator->setBoundingBox(state.map->eastBound - 1, state.map->southBound - 1,
                                       state.map->westBound + 1, state.map->northBound + 1);
    // size only invalidates, so the next repaint builds a transform for the new extent.
    state.pane->size(nullptr);
}

void destroyMap(Q1Main *)
{
    // The mediator goes first, since its layers hold the map and pane pointers; the map and pane
    // are deleted after it.
    delete state.mediator;
    delete state.map;
    if (theMapPane_ == state.pane)
        theMapPane_ = nullptr;
    delete state.pane;
    delete ZasMouseTool::existing();
    // Resetting to nulls turns the hooks that check state into no-ops.
    state = mapWindowsState();
}

} // namespace

const mapWindowsState &currentMap() { return state; }

void registerMapWindows()
{
    WindowOpeners &w = windowOpeners();
    w.createMap = createMap;
    w.readMap = readMap;
    w.destroyMap = destroyMap;
    w.printMap = []() {
        if (state.pane)
            state.pane->printMap(nullptr);
    };
    w.unZoom = []() {
        if (state.pane)
            state.pane->evAnnounce.notify(MAP_ANN_EMPTY_CLICK, nullptr);
    };
    w.showGrid = [](bool on) {
        if (!state.mediator)
            return;
        if (on)
            insertGridLines();
        else
            state.mediator->removeSubMediator(MAP_SUB_GRID_LINES);
        state.pane->size(nullptr);
    };
    w.redrawMap = []() {
        if (state.pane)
            state.pane->size(nullptr);
    };
    w.mouseTool = []() -> zWindow * {
        ZasMouseTool *tool = ZasMouseTool::instance(appWin);
        tool->show();
        return tool;
    };
}
