// Hit tests of the map's icons and lines, and the visible area of a pane.
#include "map/model/map_hit.h"

#include <algorithm>

mapObject *mapHitIcon(const mapController &map, ZatMercatorTransform &t, zPoint p, int tolerance)
{
    mapPoint a = t.revXY(p.x - tolerance, p.y - tolerance);
    mapPoint b = t.revXY(p.x + tolerance, p.y + tolerance);
    for (const auto &o : map.icons())
        if (o->intersects(a, b))
            return o.get();
    return nullptr;
}

mapObject *mapHitGeography(const mapController &map, ZatMercatorTransform &t, zPoint p, int tolerance, mapTie tie)
{
    mapPoint g = t.revXY(p.x, p.y);
    mapPoint a = t.revXY(p.x - tolerance, p.y - tolerance);
    mapPoint b = t.revXY(p.x + tolerance, p.y + tolerance);
    mapObject *only = nullptr;
    int candidates = 0;
    mapObject *best = nullptr;
    double bestDistance = 360.0;
    for (const auto &o : map.geography()) {
        if (!o->intersects(a, b))
            continue;
        ++candidates;
        only = o.get();
        for (const mapPoint &q : o->points()) {
            double d = q.distance(g);
            if (d < bestDistance || (tie == mapTie::LaterWins && d == bestDistance)) {
                bestDistance = d;
                best = o.get();
            }
        }
    }
    if (candidates == 0)
        return nullptr;
    if (candidates == 1)
        return only;
    return best;
}

void mapVisibleArea(ZatMercatorTransform &t, const zRect &v, mapPoint *a, mapPoint *b)
{
    double north = t.revY(v.top), south = t.revY(v.bottom);
    double west = std::max(t.revX(v.left, v.top), t.revX(v.left, v.bottom));
    double east = std::min(t.revX(v.right, v.top), t.revX(v.right, v.bottom));
    *a = mapPoint(north, west);
    *b = mapPoint(south, east);
}
