// Hit tests of the map: the icon square of 10 pixels each way with dams
// before release sites, the line box of 15 pixels, and the different tie
// rules of hover (later line wins) and click (earlier line wins).
#include "map/model/map_hit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A 600 x 400 pane on one degree around (45.5 N, 120.5 W): about 400
// pixels per degree of latitude.
struct HitFixture : ::testing::Test {
    mapCordset extent{121.0, 46.0, 120.0, 45.0};
    ZatMercatorTransform t{zRect(0, 0, 600, 400), &extent, 0};
    mapController map{nullptr};
};

TEST_F(HitFixture, IconSquareReachesTenPixelsEachWayEdgesIncluded)
{
    mapObject site(MAP_RELEASE_SITE, "Site");
    mapPoint at = t.revXY(300, 200);
    site.insert(at.lon(), at.lat());
    struct Case {
        int dx, dy;
        bool hit;
    } cases[] = {{0, 0, true}, {9, 9, true}, {-9, 9, true}, {9, -9, true}, {12, 0, false}, {0, -12, false}, {-12, -12, false}};
    for (const Case &c : cases) {
        zPoint p(300 + c.dx, 200 + c.dy);
        mapPoint a = t.revXY(p.x - kMapIconTolerance, p.y - kMapIconTolerance);
        mapPoint b = t.revXY(p.x + kMapIconTolerance, p.y + kMapIconTolerance);
        EXPECT_EQ(site.intersects(a, b) == 1, c.hit) << c.dx << "," << c.dy;
    }
}

// The lists come from a small map file.
std::string mapFile(const char *text)
{
    char name[] = "/tmp/quelp1-hitXXXXXX";
    int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    FILE *f = fdopen(fd, "w");
    std::fputs(text, f);
    std::fclose(f);
    return name;
}

TEST_F(HitFixture, DamsComeBeforeReleaseSitesAndLinesTieByTheirOwnRules)
{
    // The dam is listed before the site, as for a river; two reaches share
    // the end point 45 30 0 N 120 30 0 W.
    std::string path = mapFile("dam Near Dam\n latlon 45 30 0 N 120 30 0 W\nend\n"
                               "release_site Near Site\n latlon 45 30 0 N 120 30 1 W\nend\n"
                               "reach\n latlon 45 20 0 N 120 30 0 W\n latlon 45 30 0 N 120 30 0 W\nend (South Reach)\n"
                               "reach\n latlon 45 30 0 N 120 30 0 W\n latlon 45 40 0 N 120 30 0 W\nend (North Reach)\n"
                               "reach\n latlon 45 10 0 N 120 50 0 W\n latlon 45 10 0 N 120 52 0 W\nend (Lone Reach)\n");
    ASSERT_EQ(map.ReadMap(path.c_str()), 1);
    std::remove(path.c_str());
    ASSERT_EQ(map.icons().size(), 2u);
    ASSERT_EQ(map.geography().size(), 3u);

    zPoint junction = t(120.5, 45.5);
    EXPECT_EQ(mapHitIcon(map, t, junction, kMapIconTolerance)->label(), "Near Dam");

    // Pointer straight east of the junction, 8 pixels: both reaches are
    // candidates and their nearest points (the shared end) tie.
    zPoint east(junction.x + 8, junction.y);
    const int tol = kMapIconTolerance + kMapGeographyExtra;
    EXPECT_EQ(mapHitGeography(map, t, east, tol, mapTie::LaterWins)->label(), "North Reach");
    EXPECT_EQ(mapHitGeography(map, t, east, tol, mapTie::EarlierWins)->label(), "South Reach");

    // A single candidate is taken whatever its distance: the middle of the
    // lone reach's box lies between its two points.
    zPoint lone = t(120.0 + 51.0 / 60.0, 45.0 + 10.0 / 60.0);
    EXPECT_EQ(mapHitGeography(map, t, lone, tol, mapTie::LaterWins)->label(), "Lone Reach");
    // Sixteen pixels off the lone reach: nothing.
    EXPECT_EQ(mapHitGeography(map, t, zPoint(lone.x, lone.y + 16), tol, mapTie::LaterWins), nullptr);
    EXPECT_EQ(mapHitIcon(map, t, zPoint(junction.x + 12, junction.y), kMapIconTolerance), nullptr);
}

TEST_F(HitFixture, TheVisibleAreaHoldsAllFourCornersOfThePane)
{
    mapPoint a, b;
    zRect v(0, 0, 600, 400);
    mapVisibleArea(t, v, &a, &b);
    for (zPoint corner : {zPoint(0, 0), zPoint(600, 0), zPoint(0, 400), zPoint(600, 400)}) {
        mapPoint g = t.revXY(corner.x, corner.y);
        mapObject o(MAP_DAM, "corner");
        o.insert(g.lon(), g.lat());
        EXPECT_EQ(o.intersects(a, b), 1) << corner.x << "," << corner.y;
    }
}

} // namespace
