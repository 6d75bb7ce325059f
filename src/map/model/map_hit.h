// Hit tests of the map: which icon or line lies under a pixel, and the
// geographic area a pane rectangle shows. Hover and click share the
// tolerances; they differ only in how a tie between two lines is settled.
#pragma once

#include "kit/geometry.h"
#include "map/model/map_model.h"
#include "map/model/map_projection.h"

// Pixels each way around the pointer within which an icon is hit; lines
// are hit within this plus 5.
constexpr int kMapIconTolerance = 10;
constexpr int kMapGeographyExtra = 5;

// The first object of the icon list (dams first, then release sites)
// whose box overlaps the geographic rectangle of p +/- tolerance pixels.
mapObject *mapHitIcon(const mapController &map, ZatMercatorTransform &t, zPoint p, int tolerance);

// Ties between lines at an equal nearest distance.
enum class mapTie { LaterWins, EarlierWins };

// Among the lines whose box overlaps the rectangle of p +/- tolerance
// pixels: the only one, or the one owning the point nearest (|dlat| +
// |dlon|) to the geographic point under p; null when none.
mapObject *mapHitGeography(const mapController &map, ZatMercatorTransform &t, zPoint p, int tolerance, mapTie tie);

// Two corners of a geographic rectangle that holds everything the pane
// rectangle v shows. Meridians slant with the projection, so the west and
// east edges are taken at both the top and the bottom row.
void mapVisibleArea(ZatMercatorTransform &t, const zRect &v, mapPoint *a, mapPoint *b);
