// Hit tests of the map's icons and lines, and the visible area of a pane.
#include "map/model/map_hit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

mapObject *mapHitIcon(const mapController &map, ZatMercatorTransform &t, zPoint p, int tolerance)
{
    // These are the corners of a square of 2 * tolerance pixels around p, in map coordinates.
    mapPoint a = t.revXY(p.x - tolerance, p.y - tolerance);
    mapPoint b = t.revXY(p.x + tolerance, p.y + tolerance);
    for (const auto &o : map.icons()) {
        // A stacked icon is tested at its drawn, shifted centre in pixels; the others are tested
        // by box intersection. The first match in icons() order wins.
        if (o->stacked > 0 && !o->empty()) {
            zPoint c = mapIconCentre(t, *o);
            if (std::abs(c.x - p.x) <= tolerance && std::abs(c.y - p.y) <= tolerance)
                return o.get();
        } else if (o->intersects(a, b)) {
            return o.get();
        }
    }
    return nullptr;
}

zPoint mapIconCentre(ZatMercatorTransform &t, const mapObject &o)
{
    if (o.empty())
        return zPoint();
    zPoint c = t(o.points()[0]);
    // Each stack level moves the icon by kMapIconStackStep pixels in y.
    c.y += o.stacked * kMapIconStackStep;
    return c;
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
            // With LaterWins, a later point at an equal distance takes over; otherwise the first
            // one found is kept.
            if (d < bestDistance || (tie == mapTie::LaterWins && d == bestDistance)) {
                bestDistance = d;
                best = o.get();
            }
        }
    }
    if (candidates == 0)
        return nullptr;
    // A lone candidate is returned even when it has no points, since best can stay null only
    // through the distance loop.
    if (candidates == 1)
        return only;
    return best;
}

void mapVisibleArea(ZatMercatorTransform &t, const zRect &v, mapPoint *a, mapPoint *b)
{
    double north = t.revY(v.top), south = t.revY(v.bottom);
    // The inner of the two edge longitudes is taken on each side, so the area lies inside the pane
    // at both its top and bottom rows.
    double west = std::max(t.revX(v.left, v.top), t.revX(v.left, v.bottom));
    double east = std::min(t.revX(v.right, v.top), t.revX(v.right, v.bottom));
    *a = mapPoint(north, west);
    *b = mapPoint(south, east);
}

std::vector<zPoint> mapThinnedPolyline(ZatMercatorTransform &t, const std::vector<mapPoint> &points)
{
    std::vector<zPoint> out;
    if (points.empty())
        return out;
    // The clamp uses the same range as clipPoint: [-10000, 10000] x [-5000, 15000].
    auto clip = [](zPoint p) { return zPoint(std::clamp(p.x, -10000, 10000), std::clamp(p.y, -5000, 15000)); };
    zPoint p0 = t(points[0]);
    // These tolerances are the degrees that 3 pixels span near the first point; a point is kept
    // once it moves that far from the last kept point in either axis.
    const double latTol = std::fabs(t.revY(p0.y) - t.revY(p0.y + 3));
    const double lonTol = std::fabs(t.revX(p0.x, p0.y) - t.revX(p0.x + 3, p0.y));
    mapPoint last = points[0];
    out.push_back(clip(p0));
    for (size_t i = 1; i < points.size(); ++i) {
        const mapPoint &q = points[i];
        if (std::fabs(q.lat() - last.lat()) >= latTol || std::fabs(q.lon() - last.lon()) >= lonTol) {
            out.push_back(clip(t(q)));
            last = q;
        }
    }
    // The last point is always appended, even when it was just kept, so a one-point input yields
    // two equal points.
    out.push_back(clip(t(points.back())));
    return out;
}
