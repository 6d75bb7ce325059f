// The map's zoom levels: the stack of extents (each zoom pushes one, each
// unzoom pops one) above the home extent shown when the stack is empty,
// and the extent a dragged rectangle zooms to.
#pragma once

#include "kit/geometry.h"
#include "map/model/map_model.h"
#include "map/model/map_projection.h"

#include <memory>
#include <vector>

class mapExtentStack {
public:
    // Starts with the default extent on the stack and an equal home extent.
    mapExtentStack();
    // The extent shown: the top of the stack, else the home extent.
    const mapCordset &current() const;
    const mapCordset &home() const { return home_; }
    int depth() const { return int(stack_.size()); }
    void push(const mapCordset &c);
    // Removes the top extent; false (and nothing changes) when the stack is
    // empty. The home extent is never popped.
    bool pop(mapCordset *out = nullptr);
    // Empties the stack, pushes (west, south, north, east) of the given
    // edges and makes an equal copy the home extent. Edges that leave no
    // usable extent (a river without points) are opened up first.
    void setBoundingBox(double east, double south, double west, double north);
private:
    std::vector<mapCordset> stack_;
    mapCordset home_;
};

// Margins that widen a dragged rectangle r to the pane's aspect, truncated
// to whole pixels: x when the pane is relatively wider, else y.
struct mapZoomMargins {
    int x = 0, y = 0;
};
mapZoomMargins zoomMargins(const zRect &pane, const zRect &r);

// The extent a zoom to the normalised rectangle r shows: r widened by its
// margins, its corners turned back into longitudes and latitudes.
mapCordset zoomExtent(ZatMercatorTransform &t, const zRect &pane, const zRect &r);
