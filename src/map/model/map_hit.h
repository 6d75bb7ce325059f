// Hit tests of the map: which icon or line lies under a pixel, the
// geographic area a pane rectangle shows, and the thinned pixels of a line. Hover and click share the
// tolerances; they differ only in how a tie between two lines is settled.
#pragma once

#include "kit/geometry.h"
#include "map/model/map_model.h"
#include "map/model/map_projection.h"

#include <vector>

// Pixels each way around the pointer within which an icon is hit; lines
// are hit within this plus 5.
constexpr int kMapIconTolerance = 10;
constexpr int kMapGeographyExtra = 5;

// Pixels between icons that share a point, drawn one below the other.
constexpr int kMapIconStackStep = 16;

// Where an icon is drawn: its point, moved down a step for every icon
// before it on the same point.
zPoint mapIconCentre(ZatMercatorTransform &t, const mapObject &o);

// The first object of the icon list (dams first, then release sites)
// whose box overlaps the geographic rectangle of p +/- tolerance pixels;
// an icon moved off its point is hit within tolerance pixels of where it
// is drawn.
mapObject *mapHitIcon(const mapController &map, ZatMercatorTransform &t, zPoint p, int tolerance);

// Ties between lines at an equal nearest distance.
enum class mapTie { LaterWins, EarlierWins };

// Among the lines whose box overlaps the rectangle of p +/- tolerance
// pixels: the only one, or the one owning the point nearest (|dlat| +
// |dlon|) to the geographic point under p; null when none.
mapObject *mapHitGeography(const mapController &map, ZatMercatorTransform &t, zPoint p, int tolerance, mapTie tie);

// The pixels of a line drawn through the points: the first point, then
// every point at least 3 pixels (in latitude or in longitude, measured at
// the first point) from the last one kept, then the last point again, so
// the line always ends there. Each pixel is held within [-10000, 10000] x
// [-5000, 15000]. Empty for no points.
std::vector<zPoint> mapThinnedPolyline(ZatMercatorTransform &t, const std::vector<mapPoint> &points);

// Two corners of a geographic rectangle that holds everything the pane
// rectangle v shows. Meridians slant with the projection, so the west and
// east edges are taken at both the top and the bottom row.
void mapVisibleArea(ZatMercatorTransform &t, const zRect &v, mapPoint *a, mapPoint *b);
