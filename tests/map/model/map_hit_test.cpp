// Hit tests of the map: the icon square of 10 pixels each way with dams
// before release sites, the line box of 15 pixels, and the different tie
// rules of hover (later line wins) and click (earlier line wins); the
// thinning of lines and the visible area of a pane.
#include "map/model/map_hit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

// Icons on one point (a hatchery at the foot of its dam) are drawn one
// step apart, in list order, and each is hit where it is drawn.
TEST_F(HitFixture, IconsOnOnePointAreDrawnApartAndEachIsHitWhereItIsDrawn)
{
    std::string path = mapFile("dam Foot Dam\n latlon 45 30 0 N 120 30 0 W\nend\n"
                               "release_site Foot Hatchery\n latlon 45 30 0 N 120 30 0 W\nend\n"
                               "release_site Second Site\n latlon 45 30 0 N 120 30 0 W\nend\n"
                               "release_site Lone Site\n latlon 45 20 0 N 120 30 0 W\nend\n");
    ASSERT_EQ(map.ReadMap(path.c_str()), 1);
    std::remove(path.c_str());
    ASSERT_EQ(map.icons().size(), 4u);
    const zPoint at = t(120.5, 45.5);
    const struct Case {
        const char *label;
        int stacked;
    } cases[] = {{"Foot Dam", 0}, {"Foot Hatchery", 1}, {"Second Site", 2}};
    for (size_t i = 0; i < 3; ++i) {
        const mapObject &o = *map.icons()[i];
        const Case &c = cases[i];
        ASSERT_EQ(o.label(), c.label);
        EXPECT_EQ(o.stacked, c.stacked) << c.label;
        const zPoint drawn = mapIconCentre(t, o);
        EXPECT_EQ(drawn, zPoint(at.x, at.y + c.stacked * kMapIconStackStep)) << c.label;
        // Every pixel of the icon hits it (icons are at most 18 x 12).
        for (zPoint d : {zPoint(0, 0), zPoint(-8, -5), zPoint(8, 5)}) {
            mapObject *hit = mapHitIcon(map, t, zPoint(drawn.x + d.x, drawn.y + d.y), kMapIconTolerance);
            ASSERT_NE(hit, nullptr) << c.label;
            EXPECT_EQ(hit->label(), c.label) << d.x << "," << d.y;
        }
    }
    EXPECT_EQ(map.icons()[3]->stacked, 0);
    EXPECT_EQ(mapHitIcon(map, t, zPoint(at.x + 11, at.y + kMapIconStackStep), kMapIconTolerance), nullptr);
    // Icons far enough apart are never stacked.
    EXPECT_EQ(mapIconCentre(t, *map.icons()[3]), t(120.5, 45.0 + 20.0 / 60.0));
}

TEST_F(HitFixture, LinesSkipPointsWithinThreePixelsOfTheLastOneDrawn)
{
    const double px = 1.0 / t.getScale(); // one pixel of latitude in degrees
    struct Case {
        const char *what;
        std::vector<mapPoint> points;
        size_t drawn; // pixels of the line, the repeated last point included
    } cases[] = {
        {"no points", {}, 0},
        {"one point", {{45.5, 120.5}}, 2},
        {"200 points within three pixels: first to last", {}, 2},
        {"points 3 pixels apart are all kept", {{45.5, 120.5}, {45.5 + 3.01 * px, 120.5}, {45.5 + 6.02 * px, 120.5}}, 4},
        {"2 pixels apart: every other one", {{45.5, 120.5}, {45.5 + 2 * px, 120.5}, {45.5 + 4 * px, 120.5}, {45.5 + 6 * px, 120.5}}, 3},
    };
    for (int i = 0; i < 200; ++i)
        cases[2].points.push_back(mapPoint(45.5 + (i % 5) * 0.5 * px, 120.5 + (i % 3) * 0.5 * px));
    for (const Case &c : cases) {
        std::vector<zPoint> line = mapThinnedPolyline(t, c.points);
        EXPECT_EQ(line.size(), c.drawn) << c.what;
        if (!c.points.empty()) {
            EXPECT_EQ(line.front(), t(c.points.front())) << c.what;
            EXPECT_EQ(line.back(), t(c.points.back())) << c.what;
        }
    }
    // Far outside the pane a line is held within the drawable range.
    std::vector<zPoint> far = mapThinnedPolyline(t, {{45.5, 120.5}, {-10.0, 10.0}, {60.0, 300.0}});
    EXPECT_EQ(far[1], zPoint(10000, 15000));
    EXPECT_EQ(far[2], zPoint(-10000, -5000));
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
