// The map projection: construction for a pane rectangle and an extent, the
// forward conversion (truncating to whole pixels) and the reverse ones.
#include "map/model/map_projection.h"

#include <algorithm>
#include <cmath>

double mapRadians(double degrees) { return degrees / 180.0 * 3.1415927; }

namespace {
// Truncation toward zero of a pixel coordinate; coordinates beyond a
// billion pixels (far outside a deeply zoomed view) are held there, so the
// conversion to int stays defined.
int toPixel(double v)
{
    if (!(v > -1e9))
        return v != v ? 0 : -1000000000;
    if (v > 1e9)
        return 1000000000;
    return int(v);
}
} // namespace

ZatPointTransform::ZatPointTransform(zRect r, const mapCordset *extent, int option)
    : rect_(r), extent_(extent), option_(option)
{
    mapCordset e = usableExtent(extent ? *extent : defaultMapExtent());
    westLon_ = e.west;
    northLat_ = e.north;
}

ZatMercatorTransform::ZatMercatorTransform(zRect r, const mapCordset *extent, int option)
    : ZatPointTransform(r, extent, option)
{
    mapCordset e = usableExtent(extent ? *extent : defaultMapExtent());
    double w = double(r.right - r.left);
    double h = double(r.bottom - r.top);
    double c0 = std::cos(mapRadians(e.north));
    centreLon_ = e.west - (e.west - e.east) * 0.5;
    halfWidth_ = w * 0.5;
    scale_ = std::min(w / (c0 * (e.west - e.east)), h / (e.north - e.south));
}

double ZatMercatorTransform::revX(int x) { return westLon_ - x / (scale_ * 0.67); }

double ZatMercatorTransform::revY(int y) { return northLat_ - y / scale_; }

double ZatMercatorTransform::revX(int x, double lat)
{
    cosCache_ = std::cos(mapRadians(lat));
    return centreLon_ - (x - halfWidth_) / (cosCache_ * scale_);
}

double ZatMercatorTransform::revX(int x, int y) { return revX(x, revY(y)); }

mapPoint ZatMercatorTransform::revXY(int x, int y) { return mapPoint(revY(y), revX(x, y)); }

zPoint ZatMercatorTransform::operator()(double lon, double lat)
{
    cosCache_ = std::cos(mapRadians(lat));
    int x = toPixel(((centreLon_ - lon) * cosCache_) * scale_ + halfWidth_);
    int y = toPixel((northLat_ - lat) * scale_);
    return zPoint(x, y);
}
