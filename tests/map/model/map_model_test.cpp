// The map model: objects and boxes, the lists and bounds built from the
// loaded river, and the map-description text reader with its labels,
// rejected points and unfinished blocks.
#include "map/model/map_model.h"

#include "engine/records.h"
#include "support/fixture_river.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Joins each object's label and type number as "label/type", so a whole list's order and kinds can
// be checked with one vector comparison, e.g. "Upper River/10".
std::vector<std::string> labels(const mapObjectList &list)
{
    std::vector<std::string> out;
    for (const auto &o : list)
        out.push_back(o->label() + "/" + std::to_string(o->type()));
    return out;
}

TEST(MapObject, BoxOverlapIncludesEdgesInAnyCornerOrderAndAnEmptyObjectNeverHits)
{
    mapObject reach(MAP_REACH, "R");
    // With no points there is no box, so even a rectangle as wide as the globe reports 0.
    EXPECT_EQ(reach.intersects(mapPoint(0, 0), mapPoint(90, 180)), 0) << "no points, no box";
    // insert takes (lon, lat) and returns the new point count; longitudes are west-positive, which
    // is why west is the larger value, 121 against 120.
    EXPECT_EQ(reach.insert(121.0, 45.0), 1);
    EXPECT_EQ(reach.insert(120.0, 46.0), 2);
    EXPECT_EQ(reach.boxWest(), 121.0);
    EXPECT_EQ(reach.boxEast(), 120.0);
    EXPECT_EQ(reach.boxNorth(), 46.0);
    EXPECT_EQ(reach.boxSouth(), 45.0);

    struct Case {
        // mapPoint is built as (lat, lon), the reverse of insert's order. The box tested is lat 45
        // to 46, lon 120 to 121.
        mapPoint a, b; // (lat, lon)
        int hit;
    } cases[] = {
        {{45.5, 120.5}, {45.6, 120.6}, 1},   // inside the box
        {{46.0, 121.0}, {47.0, 122.0}, 1},   // touches the north-west corner only
        {{47.0, 122.0}, {46.0, 121.0}, 1},   // same rectangle, corners swapped
        {{44.0, 119.0}, {47.0, 122.0}, 1},   // encloses the box
        {{44.0, 120.4}, {47.0, 120.6}, 1},   // a band crossing it north to south
        {{46.01, 120.5}, {47.0, 120.6}, 0},  // just north of it
        {{45.5, 121.01}, {45.6, 122.0}, 0},  // just west of it
    };
    for (const Case &c : cases)
        EXPECT_EQ(reach.intersects(c.a, c.b), c.hit) << c.a.lat() << "," << c.a.lon();

    // A null label reads back as an empty string.
    mapObject site(MAP_RELEASE_SITE, nullptr);
    EXPECT_EQ(site.label(), "");
    site.insert(120.0, 45.0);
    // With one point, the box is that point, so any rectangle holding it counts as a hit.
    EXPECT_EQ(site.intersects(mapPoint(44.9, 119.9), mapPoint(45.1, 120.1)), 1) << "an icon is its one point";
    EXPECT_EQ(site.intersects(mapPoint(45.01, 119.9), mapPoint(45.1, 120.1)), 0);
}

TEST(MapPoint, ManhattanDistanceAndSumOrder)
{
    mapPoint p(45.0, 120.0);
    // Manhattan sum: |45.5 - 45| + |119.25 - 120| = 0.5 + 0.75 = 1.25.
    EXPECT_DOUBLE_EQ(p.distance(mapPoint(45.5, 119.25)), 1.25);
    EXPECT_EQ(p.compareTo(mapPoint(45.0, 120.0)), 0);
    // Order follows lat + lon: 165 against 165.5 gives 1 and against 164.5 gives -1, even though
    // the latitude in the last case is lower.
    EXPECT_EQ(p.compareTo(mapPoint(45.0, 120.5)), 1);
    EXPECT_EQ(p.compareTo(mapPoint(44.0, 120.5)), -1);
}

TEST(MapExtent, DegenerateEdgesBecomeUsable)
{
    // mapCordset fields are (west, north, east, south). An edge of zero width or height is widened
    // by half a degree each way. Inverted sentinel bounds or NaN fall back to the default extent.
    struct Case {
        const char *what;
        mapCordset in, out;
    } cases[] = {
        {"ordinary", {125, 50, 113, 43}, {125, 50, 113, 43}},
        {"bounds of a river without points, widened", {-999, -999, 999, 999}, defaultMapExtent()},
        {"one meridian", {120, 47, 120, 45}, {120.5, 47, 119.5, 45}},
        {"one point", {120, 45, 120, 45}, {120.5, 45.5, 119.5, 44.5}},
        {"not a number", {NAN, 47, 120, 45}, defaultMapExtent()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(usableExtent(c.in), c.out) << c.what;
}

// ---- built from the river ---------------------------------------------------------

class MapFromRiver : public ::testing::Test {
protected:
    // Each test gets a freshly built fixture river, and TearDown frees it, so changes made to the
    // segments here cannot leak into other tests.
    void SetUp() override { FixtureRiver::build(); }
    void TearDown() override { FixtureRiver::destroy(); }
};

TEST_F(MapFromRiver, LinesIconsAndBoundsFollowTheSegmentList)
{
    // A dam without points (added last) still gets its icon object.
    river_segment *bare = new_river_segment(DAM_SEG);
    bare->seg_name = "Pointless Dam";
    FixtureRiver::site("Fork Site")->pt = std::make_unique<point>();
    FixtureRiver::site("Fork Site")->pt->lat = 46.05f;
    // Input longitude is east-negative; the stored point is read back below as 120.25
    // west-positive.
    FixtureRiver::site("Fork Site")->pt->lon = -120.25f;

    mapController map("tarnvale.desc");
    // ReadMap with no argument takes its lists and bounds from the loaded river's segments.
    EXPECT_EQ(map.ReadMap(), 1);
    EXPECT_EQ(labels(map.geography()),
              (std::vector<std::string>{"Mouth Reach/10", "Fork Reach/10", "Main Headwater/100", "Tributary Reach/10",
                                        "Tributary Headwater/100"}));
    // Dams in river order, then every release site; the powerhouse is left out.
    EXPECT_EQ(labels(map.icons()), (std::vector<std::string>{"Lower Dam/50", "Upper Dam/50", "Pointless Dam/50",
                                                             "Fork Site/40", "Tributary Site/40"}));
    EXPECT_TRUE(map.icons()[2]->empty());
    // An icon without points never intersects, not even the whole globe.
    EXPECT_EQ(map.icons()[2]->intersects(mapPoint(-90, -180), mapPoint(90, 180)), 0);
    // Longitudes stored west-positive; the release site does not widen the bounds.
    ASSERT_EQ(map.icons()[3]->points().size(), 1u);
    EXPECT_NEAR(map.icons()[3]->points()[0].lon(), 120.25, 1e-6);
    // East and west stay at 120, so the release site at 120.25 does not widen them.
    EXPECT_DOUBLE_EQ(map.eastBound, 120.0);
    EXPECT_DOUBLE_EQ(map.westBound, 120.0);
    EXPECT_NEAR(map.southBound, 45.5, 1e-6);
    EXPECT_NEAR(map.northBound, 46.7, 1e-5);
}

TEST_F(MapFromRiver, OnlyPowerhousesGiveEmptyListsAndUnsetBounds)
{
    // The globals are swapped for a list that starts at the powerhouse and is cut after it. They
    // are restored before any expectation, so TearDown frees the original river.
    river_segment *keepMouth = river_mouth;
    rel_site *keepSites = release_site;
    river_mouth = FixtureRiver::seg("Lower Dam Powerhouse 2");
    river_segment *keepNext = river_mouth->next;
    river_mouth->next = nullptr;
    release_site = nullptr;
    mapController map(nullptr);
    map.ReadMap();
    river_mouth->next = keepNext;
    river_mouth = keepMouth;
    release_site = keepSites;
    EXPECT_TRUE(map.geography().empty());
    EXPECT_TRUE(map.icons().empty());
    // With nothing read, the bounds keep their inverted starting values (west -1000, east 1000),
    // the same form usableExtent treats as a river without points.
    EXPECT_EQ(mapCordset(map.westBound, map.northBound, map.eastBound, map.southBound),
              mapCordset(-1000, -1000, 1000, 1000));
}

// ---- the text format ---------------------------------------------------------------

std::string writeTemp(const std::string &text)
{
    char name[] = "/tmp/quelp1-mapXXXXXX";
    // mkstemp replaces the XXXXXX in place, and the caller removes the file it names.
    int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
    close(fd);
    return name;
}

TEST(MapFile, BlocksLabelsRejectedPointsAndAnUnfinishedBlock)
{
    std::string path = writeTemp("# a comment naming a dam is skipped\n"
                                 "dam Lower Dam 2\n"
                                 "  latlon 45 36 50 N 121 10 30 W\n"
                                 "# comment inside\n"
                                 "end\n"
                                 "reach\n"
                                 " latlon 45 0 0 N 121 0 0 W\n"
                                 " latlon 46 30 0 N 120 0 0 W\n"
                                 "end (Upper River)\n"
                                 "release_site Zero Site\n"
                                 " latlon 0 0 0 N 121 0 0 W\n"
                                 "end\n"
                                 "coastline\n"
                                 " latlon 45 0\n"
                                 "end of coast (Sandy Shore\n"
                                 "boundary\n"
                                 " latlon 44 0 0 N 120 0 0 W\n");
    mapController map(path.c_str());
    testing::internal::CaptureStdout();
    // A null argument reads the file given to the constructor. Stdout is captured to count the
    // rejected-point messages.
    EXPECT_EQ(map.ReadMap(nullptr), 1);
    std::string out = testing::internal::GetCapturedStdout();
    std::remove(path.c_str());

    // The dam keeps the label "Lower Dam" without the trailing " 2". The comment line naming a dam
    // adds nothing.
    EXPECT_EQ(labels(map.icons()), (std::vector<std::string>{"Lower Dam/50"}));
    ASSERT_EQ(map.icons()[0]->points().size(), 1u);
    // Degrees, minutes and seconds: 45 + 36/60 + 50/3600 ≈ 45.6139.
    EXPECT_NEAR(map.icons()[0]->points()[0].lat(), 45 + 36 / 60.0 + 50 / 3600.0, 1e-12);
    EXPECT_NEAR(map.icons()[0]->points()[0].lon(), 121 + 10 / 60.0 + 30 / 3600.0, 1e-12);
    // The site without an accepted point goes to the geography list; the
    // boundary block never closed is dropped.
    EXPECT_EQ(labels(map.geography()),
              (std::vector<std::string>{"Upper River/10", "Zero Site/40", "Sandy Shore\n/20"}));
    EXPECT_EQ(map.geography()[0]->points().size(), 2u);
    EXPECT_TRUE(map.geography()[1]->empty());
    EXPECT_TRUE(map.geography()[2]->empty()) << "a point line short of fields is rejected";
    // Two messages without newlines: one for the zero latitude of Zero Site and one for the short
    // coastline point.
    EXPECT_EQ(out, "ERROR: Invalid data from map file.ERROR: Invalid data from map file.");
}

TEST(MapFile, AFileThatCannotBeOpenedChangesNothing)
{
    mapController map("/nonexistent/quelp1.map");
    testing::internal::CaptureStdout();
    // Failure to open returns 0, prints one line and leaves both lists empty.
    EXPECT_EQ(map.ReadMap(nullptr), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: mapController::ReadMap -> Unable to open map file\n");
    EXPECT_TRUE(map.geography().empty());
    EXPECT_TRUE(map.icons().empty());
}

} // namespace
