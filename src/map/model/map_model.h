// The river map's model: the objects the map draws and hit-tests (reaches
// and headwaters as lines, dams and release sites as icons), each with its
// latitude/longitude points and bounding box, and the bounds of the whole
// river. Built once from the river description after it has been read, or
// read from a map-description text file.
//
// Angles are decimal degrees; latitudes are north-positive and longitudes
// west-positive (the river's longitudes are stored as absolute values), so
// a larger longitude lies further west, to the left on the map.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// Map object types; graph windows that follow the map match on them.
enum {
    MAP_REACH = 10,
    MAP_COASTLINE = 20,
    MAP_STOCK = 30,
    MAP_RELEASE_SITE = 40,
    MAP_DAM = 50,
    MAP_BOUNDARY = 60,
    MAP_HEADWATER = 100
};

// A geographic point.
class mapPoint {
public:
    mapPoint() = default;
    mapPoint(double lat, double lon) : lat_(lat), lon_(lon) {}
    double lat() const { return lat_; }
    double lon() const { return lon_; }
    // 0 when both coordinates are equal; otherwise 1 when the other point's
    // latitude + longitude is greater than this one's, else -1.
    int compareTo(const mapPoint &other) const;
    // |dlat| + |dlon| in degrees: the distance the hit tests compare.
    double distance(const mapPoint &other) const;
private:
    double lat_ = 0.0;
    double lon_ = 0.0;
};

// A map extent: west is the largest longitude, east the smallest. The
// constructor takes the edges in the order (west, north, east, south).
struct mapCordset {
    double west = 0.0, south = 0.0, north = 0.0, east = 0.0;
    mapCordset() = default;
    mapCordset(double w, double n, double e, double s) : west(w), south(s), north(n), east(e) {}
    bool operator==(const mapCordset &) const = default;
};

// The extent shown before the river's own bounds are known.
mapCordset defaultMapExtent();

// An extent the projection can fit on a pane. Edges that are not finite,
// or that are inverted in both directions (the bounds of a river without
// points), give the default extent; a width or height that is zero or
// inverted (one point, all points on one meridian or parallel) is opened
// to one degree around its middle.
mapCordset usableExtent(const mapCordset &c);

using objGeometry = int;

// One object of the map with its points in insertion order.
class mapObject {
public:
    mapObject(int type, const char *label, objGeometry geometry = 0);

    // Widens the box with the point and appends it; the number of points.
    int insert(double lon, double lat);
    int insert(const mapPoint &p);
    // The first point sets all four box edges, later ones widen them.
    void setMinMax(double lon, double lat);
    // 1 when the closed rectangle spanned by a and b (any corner order) and
    // the object's box overlap, edges included. An object without points
    // has no box and never intersects anything.
    int intersects(const mapPoint &a, const mapPoint &b) const;

    int type() const { return type_; }
    const std::string &label() const { return label_; }
    void setLabel(const std::string &label) { label_ = label; }
    const std::vector<mapPoint> &points() const { return points_; }
    bool empty() const { return points_.empty(); }
    int boxSet() const { return boxSet_; }
    double boxWest() const { return west_; }
    double boxNorth() const { return north_; }
    double boxEast() const { return east_; }
    double boxSouth() const { return south_; }
    objGeometry geometry() const { return geometry_; }

    // 1 while the hover shows the object highlighted.
    int highlight = 0;
    // Icons only: how many icons before this one in the icon list sit on
    // the same point. The map draws such an icon that many steps below the
    // point, so that every icon of a place can be seen and clicked.
    int stacked = 0;
private:
    double west_ = 0.0, north_ = 0.0, east_ = 0.0, south_ = 0.0;
    std::vector<mapPoint> points_;
    objGeometry geometry_ = 0;
    int type_ = 0;
    std::string label_;
    int boxSet_ = 0;
};

using mapObjectList = std::vector<std::unique_ptr<mapObject>>;

// The map objects of the river: the geography list (reaches and headwaters,
// drawn as lines) and the icon list (all dams in river order, then the
// release sites), plus the bounds of every segment point.
class mapController {
public:
    explicit mapController(const char *fileName);
    mapController(const mapController &) = delete;
    mapController &operator=(const mapController &) = delete;

    // Builds the objects from the loaded river: segments from river_mouth
    // (additional powerhouses skipped), then the release sites. Always 1.
    int ReadMap();
    // Reads a map-description file (null: the name given at construction).
    // 1 on reaching its end, 0 when it cannot be opened.
    int ReadMap(const char *fileName);
    // Reads one object's block after its header line: 0 when the block was
    // closed, 1 when the file ended inside it (the object is dropped).
    int BuildObject(int type, const char *headerLine, FILE *file);

    const mapObjectList &geography() const { return geography_; }
    const mapObjectList &icons() const { return icons_; }
    const std::string &fileName() const { return fileName_; }

    double eastBound = 0.0;  // smallest longitude of all segment points
    double westBound = 0.0;  // largest longitude
    double southBound = 0.0; // smallest latitude
    double northBound = 0.0; // largest latitude
private:
    // Sets `stacked` of every icon from the icons before it.
    void stackIcons();
    mapObjectList geography_;
    mapObjectList icons_;
    std::string fileName_;
};
