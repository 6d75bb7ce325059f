// The map's projection between geographic points (decimal degrees,
// longitudes west-positive) and pixels of the map pane. The forward mapping
// is sinusoidal: y is linear in latitude, x is the longitude's distance
// from the extent's middle scaled by the cosine of the point's own
// latitude. A transform is built for one pane rectangle and one extent on
// every repaint; it is immutable apart from its cosine cache, so it is
// never shared between threads.
#pragma once

#include "kit/geometry.h"
#include "map/model/map_model.h"

class ZatPointTransform {
public:
    ZatPointTransform(zRect r, const mapCordset *extent, int option);
    virtual ~ZatPointTransform() = default;
    virtual double getScale() const = 0;
    virtual double getOffsetX() const = 0;
    virtual double getOffsetY() const = 0;
    virtual double revX(int x) = 0;
    virtual double revY(int y) = 0;
    virtual mapPoint revXY(int x, int y) = 0;
    virtual mapPoint operator()(int x, int y) = 0;
    virtual zPoint operator()(double lon, double lat) = 0;
    virtual zPoint operator()(const mapPoint &p) = 0;

protected:
    zRect rect_;
    double scale_ = 0.0;     // pixels per degree of latitude
    double centreLon_ = 0.0; // middle longitude of the extent
    double halfWidth_ = 0.0; // half the rectangle's width in pixels
    double cosCache_ = 1.0;  // cosine of the latitude of the last conversion
    double westLon_ = 0.0;
    double northLat_ = 0.0;
    const mapCordset *extent_ = nullptr; // not owned, not used after construction
    int option_ = 0;
};

class ZatMercatorTransform : public ZatPointTransform {
public:
    // The extent is fitted inside the rectangle with its aspect kept: the
    // north edge at y = 0, centred horizontally. An extent without width
    // or height is first opened up (usableExtent), so the scale is finite.
    ZatMercatorTransform(zRect r, const mapCordset *extent, int option);

    double getScale() const override { return scale_; }
    double getOffsetX() const override { return westLon_; }
    double getOffsetY() const override { return northLat_; }
    // West edge minus x at a fixed cosine of 0.67 (not used by the map).
    double revX(int x) override;
    double revY(int y) override;
    mapPoint revXY(int x, int y) override;
    mapPoint operator()(int x, int y) override { return revXY(x, y); }
    zPoint operator()(double lon, double lat) override;
    zPoint operator()(const mapPoint &p) override { return (*this)(p.lon(), p.lat()); }
    // The longitude under pixel (x, y), and at column x on a latitude.
    double revX(int x, int y);
    double revX(int x, double lat);
    double centreLongitude() const { return centreLon_; }
    double halfWidth() const { return halfWidth_; }
};

// Degrees to radians with the seven-decimal pi the map has always used.
double mapRadians(double degrees);
