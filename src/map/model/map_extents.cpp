// Zoom levels of the map and the extent of a zoom rectangle.
#include "map/model/map_extents.h"

mapExtentStack::mapExtentStack() : home_(defaultMapExtent()) { stack_.push_back(defaultMapExtent()); }

// The stack is empty only after pops, and then the home extent is shown.
const mapCordset &mapExtentStack::current() const { return stack_.empty() ? home_ : stack_.back(); }

void mapExtentStack::push(const mapCordset &c) { stack_.push_back(c); }

bool mapExtentStack::pop(mapCordset *out)
{
    if (stack_.empty())
        return false;
    if (out)
        *out = stack_.back();
    stack_.pop_back();
    return true;
}

void mapExtentStack::setBoundingBox(double east, double south, double west, double north)
{
    // The arguments are reordered into mapCordset's (west, north, east, south).
    mapCordset c = usableExtent(mapCordset(west, north, east, south));
    stack_.clear();
    stack_.push_back(c);
    home_ = c;
}

mapZoomMargins zoomMargins(const zRect &pane, const zRect &r)
{
    mapZoomMargins m;
    double a = double(pane.width()) / double(pane.height());
    double b = double(r.width()) / double(r.height());
    // For a pane of 800x400 (a = 2) and r of 100x100 (b = 1), m.x = (2/1 - 1) * 100 * 0.5 = 50,
    // which widens r to 200x100, the pane's 2:1.
    if (a > b)
        m.x = int((a / b - 1.0) * r.width() * 0.5);
    else if (a < b)
        m.y = int((b / a - 1.0) * r.height() * 0.5);
    return m;
}

mapCordset zoomExtent(ZatMercatorTransform &t, const zRect &pane, const zRect &r)
{
    mapZoomMargins m = zoomMargins(pane, r);
    // Each corner moves outward by the margins before it is turned back into map coordinates.
    double west = t.revX(r.left - m.x, r.top - m.y);
    double north = t.revY(r.top - m.y);
    double east = t.revX(r.right + m.x, r.bottom + m.y);
    double south = t.revY(r.bottom + m.y);
    return mapCordset(west, north, east, south);
}
