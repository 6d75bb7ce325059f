// The map projection with its worked example, reverse conversions, the
// zoom rectangle's margins and extent, and the stack of zoom levels with
// the home extent.
#include "map/model/map_extents.h"
#include "map/model/map_projection.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const mapCordset kDefault(124.3, 49.0, 113.2, 43.5);
const zRect kPane(0, 0, 600, 400);

TEST(MapProjection, TheWorkedExampleOnA600By400Pane)
{
    ZatMercatorTransform t(kPane, &kDefault, 0);
    // Width-limited 600 / (cos 49 * 11.1) = 82.39 loses to 400 / 5.5.
    EXPECT_NEAR(t.getScale(), 400.0 / 5.5, 1e-9);
    EXPECT_NEAR(t.centreLongitude(), 118.75, 1e-12);
    EXPECT_DOUBLE_EQ(t.halfWidth(), 300.0);
    EXPECT_DOUBLE_EQ(t.getOffsetX(), 124.3);
    EXPECT_DOUBLE_EQ(t.getOffsetY(), 49.0);

    struct Case {
        double lon, lat;
        int x, y;
    } cases[] = {
        {118.75, 49.0, 300, 0},
        {118.75, 43.5, 300, 400},
        // x = int((118.75 - 120) * cos(46 deg) * 72.727 + 300) = int(236.85)
        {120.0, 46.0, 236, 218},
        {117.5, 46.0, 363, 218}, // east of the centre: right of the half width
    };
    for (const Case &c : cases) {
        zPoint p = t(c.lon, c.lat);
        EXPECT_EQ(p, zPoint(c.x, c.y)) << c.lon << " " << c.lat;
    }
}

TEST(MapProjection, ReverseThenForwardGivesThePixelOrOneLess)
{
    ZatMercatorTransform t(kPane, &kDefault, 0);
    for (int x = 0; x <= 600; x += 37)
        for (int y = 0; y <= 400; y += 23) {
            mapPoint g = t.revXY(x, y);
            EXPECT_NEAR(g.lat(), t.revY(y), 0);
            zPoint back = t(g.lon(), g.lat());
            EXPECT_TRUE(back.x == x || back.x == x - 1) << x << "," << y << " -> " << back.x;
            EXPECT_TRUE(back.y == y || back.y == y - 1) << x << "," << y << " -> " << back.y;
        }
    // The column under a pixel on a given latitude, and the fixed-cosine form.
    EXPECT_NEAR(t.revX(300, 46.0), 118.75, 1e-12);
    EXPECT_NEAR(t.revX(0), 124.3, 1e-12);
    EXPECT_NEAR(t.revX(67), 124.3 - 67 / (t.getScale() * 0.67), 1e-12);
}

TEST(MapProjection, AnExtentWithoutWidthOrHeightStillFits)
{
    const mapCordset cases[] = {{120, 47, 120, 45}, {121, 46, 119, 46}, {120, 46, 120, 46}};
    for (const mapCordset &c : cases) {
        ZatMercatorTransform t(kPane, &c, 0);
        EXPECT_TRUE(std::isfinite(t.getScale()) && t.getScale() > 0) << c.west << " " << c.north;
        zPoint p = t(c.east, c.south);
        EXPECT_TRUE(p.x >= 0 && p.x <= 600 && p.y >= 0 && p.y <= 400) << p.x << "," << p.y;
    }
}

TEST(MapZoom, MarginsWidenTheRectangleToThePaneAspectWithTruncation)
{
    struct Case {
        zRect r;
        int mx, my;
    } cases[] = {
        {{100, 100, 200, 150}, 0, 8},   // b = 2.0 > a = 1.5: int(8.33)
        {{100, 100, 150, 200}, 50, 0},  // b = 0.5: int(50.0)
        {{10, 10, 160, 110}, 0, 0},     // the pane's own aspect
        {{0, 0, 11, 11}, 2, 0},         // int(2.75)
    };
    for (const Case &c : cases) {
        mapZoomMargins m = zoomMargins(kPane, c.r);
        EXPECT_EQ(m.x, c.mx) << c.r.left << "," << c.r.top;
        EXPECT_EQ(m.y, c.my) << c.r.left << "," << c.r.top;
    }
}

TEST(MapZoom, TheNewExtentCoversTheWidenedRectangle)
{
    ZatMercatorTransform t(kPane, &kDefault, 0);
    zRect r(100, 100, 200, 150);
    mapCordset z = zoomExtent(t, kPane, r);
    EXPECT_DOUBLE_EQ(z.north, t.revY(92));
    EXPECT_DOUBLE_EQ(z.south, t.revY(158));
    EXPECT_DOUBLE_EQ(z.west, t.revX(100, 92));
    EXPECT_DOUBLE_EQ(z.east, t.revX(200, 158));
}

TEST(MapZoom, UnzoomStackReturnsToTheHomeExtentAndStopsThere)
{
    mapExtentStack s;
    EXPECT_EQ(s.current(), kDefault) << "before the river's bounds are set";
    s.setBoundingBox(113.0, 43.0, 125.0, 49.5);
    const mapCordset home(125.0, 49.5, 113.0, 43.0);
    EXPECT_EQ(s.depth(), 1);
    EXPECT_EQ(s.home(), home);
    const mapCordset z1(124, 49, 118, 45), z2(122, 48, 120, 46);
    s.push(z1);
    s.push(z2);
    // Each step: (pop succeeds, extent shown afterwards).
    struct Step {
        bool popped;
        mapCordset shown;
    } steps[] = {{true, z1}, {true, home}, {true, home}, {false, home}};
    for (const Step &st : steps) {
        EXPECT_EQ(s.pop(), st.popped);
        EXPECT_EQ(s.current(), st.shown);
    }
    // The bounds of a river without points leave the default extent.
    s.setBoundingBox(1000 - 1, 1000 - 1, -1000 + 1, -1000 + 1);
    EXPECT_EQ(s.current(), kDefault);
    EXPECT_EQ(s.home(), kDefault);
}

} // namespace
