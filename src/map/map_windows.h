// Installs the river map's hooks into the main window's table: the map
// pane with its mediator and layers made by the main window's constructor,
// the map read at the end of start-up, printing, UnZoom, the grid toggle,
// repaints and the mouse tool.
#pragma once

class ZatMapPane;
class ZasMapMedQuelp1;
class mapController;

void registerMapWindows();

// The map of the main window while it exists (tests), else nulls.
struct mapWindowsState {
    ZatMapPane *pane = nullptr;
    mapController *map = nullptr;
    ZasMapMedQuelp1 *mediator = nullptr;
};
const mapWindowsState &currentMap();
