// River description reader: reads the file that defines the river system
// (species and stock names, release sites, tributary points, and the rivers
// with their reaches and dams, each with its geometry and latitude/longitude
// points), builds the river tree with a headwater at the top of every river,
// sums the rivers' flow limits down the tree, computes reach lengths and the
// river miles of sites from the points, and records the map bounds.
// Every message of this reader goes to standard error.
#pragma once

#include <string>
#include <vector>

// Geographic bounds of the river in degrees (north and east positive),
// widened by 2% of their range on every side; read by the river map.
extern float lat_min, lat_max, lon_min, lon_max;
extern float lat_range, lon_range;

// Reads the river description named `path`, or the file of that name beside
// the program when `path` cannot be read. 0 on success, -1 otherwise.
int get_river_file(const char* path);
// Reads the river description from `path` (replacing every river record):
// 0 when it was read, every tributary was linked and the species were
// allocated; -1 otherwise.
int init_river(const char* path);
// Distance in miles between two points given in degrees (flat-earth: 69.0468
// miles per degree of latitude, longitude scaled by the first latitude's
// cosine).
double gc_dist(double lat1, double lon1, double lat2, double lon2);

// One block of the river description and every keyword the reader takes in
// it: "top" (the file's own level), "river", "reach", "dam",
// "release_site" and "tributary". The reader's own tables, for its
// reference to be checked against.
struct river_description_block {
    std::string block;
    std::vector<std::string> keywords;
};
std::vector<river_description_block> river_description_keywords();

// The bounds the reader holds a block's numbers to, for the reference's
// ranges to be checked against: a number of `keyword` in `block` above
// `min` (or from `min` when `min_taken`) and at most `max`. A keyword whose
// numbers are not bounded has no row.
struct river_description_bound {
    std::string block, keyword;
    float min;
    bool min_taken;
    float max;
    bool max_taken = true; // false: the values stay below max
};
std::vector<river_description_bound> river_description_bounds();
