// The river map's model: objects with points and boxes, built from the
// loaded river or read from a map-description text file.
#include "map/model/map_model.h"

#include "engine/records.h"

#include <cmath>
#include <cstring>
#include <map>
#include <utility>

// ---- points and extents -------------------------------------------------------

int mapPoint::compareTo(const mapPoint &other) const
{
    // Exact equality of both coordinates gives 0; otherwise only the sums lat + lon are compared,
    // so two different points with equal sums, such as (45, 120) and (46, 119), give -1 both ways
    // round.
    if (lat_ == other.lat_ && lon_ == other.lon_)
        return 0;
    return other.lat_ + other.lon_ > lat_ + lon_ ? 1 : -1;
}

// For example, (45.0, 120.0) and (45.5, 119.0) are 0.5 + 1.0 = 1.5 degrees apart.
double mapPoint::distance(const mapPoint &other) const
{
    return std::fabs(lat_ - other.lat_) + std::fabs(lon_ - other.lon_);
}

// The arguments are in the order (west, north, east, south): longitudes 124.3 to 113.2, latitudes
// 43.5 to 49.0.
mapCordset defaultMapExtent() { return mapCordset(124.3, 49.0, 113.2, 43.5); }

mapCordset usableExtent(const mapCordset &c)
{
    if (!std::isfinite(c.west) || !std::isfinite(c.east) || !std::isfinite(c.north) || !std::isfinite(c.south))
        return defaultMapExtent();
    if (c.west < c.east && c.north < c.south)
        return defaultMapExtent();
    mapCordset u = c;
    // Spans below this are treated as empty, which also catches a width or height inverted in one
    // direction only.
    const double minSpan = 1e-9;
    if (u.west - u.east < minSpan) {
        // For example, west = east = 120.0 gives west 120.5 and east 119.5.
        double mid = (u.west + u.east) * 0.5;
        u.west = mid + 0.5;
        u.east = mid - 0.5;
    }
    if (u.north - u.south < minSpan) {
        double mid = (u.north + u.south) * 0.5;
        u.north = mid + 0.5;
        u.south = mid - 0.5;
    }
    return u;
}

// ---- objects ----------------------------------------------------------------------

mapObject::mapObject(int type, const char *label, objGeometry geometry)
    : geometry_(geometry), type_(type), label_(label ? label : "")
{
}

// West keeps the largest longitude and east the smallest, matching the west-positive convention;
// boxSet_ makes the first point overwrite the zero-initialised edges instead of being compared
// with them.
void mapObject::setMinMax(double lon, double lat)
{
    if (!boxSet_) {
        west_ = east_ = lon;
        north_ = south_ = lat;
        boxSet_ = 1;
        return;
    }
    if (lon > west_) west_ = lon;
    if (lon < east_) east_ = lon;
    if (lat > north_) north_ = lat;
    if (lat < south_) south_ = lat;
}

// Points are stored as (lat, lon), the reverse of this method's argument order.
int mapObject::insert(double lon, double lat)
{
    setMinMax(lon, lat);
    points_.emplace_back(lat, lon);
    return int(points_.size());
}

int mapObject::insert(const mapPoint &p) { return insert(p.lon(), p.lat()); }

int mapObject::intersects(const mapPoint &a, const mapPoint &b) const
{
    // An object without points keeps its zeroed edges, so without this test it would seem to lie
    // at (0, 0).
    if (!boxSet_)
        return 0;
    double lonLo = std::fmin(a.lon(), b.lon()), lonHi = std::fmax(a.lon(), b.lon());
    double latLo = std::fmin(a.lat(), b.lat()), latHi = std::fmax(a.lat(), b.lat());
    // Two closed rectangles overlap when they overlap along both axes.
    return (east_ <= lonHi && west_ >= lonLo && south_ <= latHi && north_ >= latLo) ? 1 : 0;
}

// ---- controller: from the loaded river ----------------------------------------------

mapController::mapController(const char *fileName) : fileName_(fileName ? fileName : "") {}

int mapController::ReadMap()
{
    // The bounds start inverted far outside any real coordinate, so the first point replaces all
    // four; a river with no points leaves them inverted, which usableExtent turns into the default
    // extent.
    eastBound = 1000.0;
    southBound = 1000.0;
    westBound = -1000.0;
    northBound = -1000.0;
    // Segments are taken in list order from river_mouth, so dams enter the icon list in that
    // order, ahead of every release site.
    for (river_segment *seg = river_mouth; seg; seg = seg->next) {
        int type;
        switch (seg->seg_type) {
        case DAM_SEG: type = MAP_DAM; break;
        case REACH_SEG: type = MAP_REACH; break;
        case HEADWATER_SEG: type = MAP_HEADWATER; break;
        default: continue; // additional powerhouses are not drawn
        }
        auto obj = std::make_unique<mapObject>(type, seg->seg_name.c_str(), 0);
        for (point *p = seg->first_point; p; p = p->next) {
            // Absolute values make every longitude west-positive and every latitude
            // north-positive, whatever sign the river data uses.
            double lon = std::fabs(double(p->lon));
            double lat = std::fabs(double(p->lat));
            obj->insert(lon, lat);
            if (lon < eastBound) eastBound = lon;
            if (lon > westBound) westBound = lon;
            if (lat < southBound) southBound = lat;
            if (lat > northBound) northBound = lat;
        }
        (type == MAP_DAM ? icons_ : geography_).push_back(std::move(obj));
    }
    for (rel_site *site = release_site; site; site = site->next) {
        auto obj = std::make_unique<mapObject>(MAP_RELEASE_SITE, site->name.c_str(), 0);
        // A release site without a point still gets an icon, with no points and no box.
        if (site->pt)
            obj->insert(std::fabs(double(site->pt->lon)), std::fabs(double(site->pt->lat)));
        icons_.push_back(std::move(obj));
    }
    // Runs after every icon is appended, because each icon's count depends on all icons before it.
    stackIcons();
    return 1;
}

void mapController::stackIcons()
{
    // Points are matched by exact equality of the stored doubles; e.g. three icons on the same
    // point get stacked 0, 1 and 2 in list order.
    std::map<std::pair<double, double>, int> seen;
    for (const auto &o : icons_) {
        // An icon without points is neither stacked nor counted for later icons.
        if (o->empty()) {
            o->stacked = 0;
            continue;
        }
        const mapPoint &p = o->points()[0];
        o->stacked = seen[{p.lat(), p.lon()}]++;
    }
}

// ---- controller: the map-description text file ---------------------------------------

namespace {

// Keywords are matched anywhere in a header line, in this table order; each one found starts
// reading a block from the file.
const struct {
    const char *keyword;
    int type;
} types[] = {
    {"reach", MAP_REACH},         {"coastline", MAP_COASTLINE}, {"stock", MAP_STOCK},
    {"release_site", MAP_RELEASE_SITE}, {"dam", MAP_DAM},       {"boundary", MAP_BOUNDARY},
};

// fgets into a buffer of this size reads at most 99 characters; the rest of a longer line comes
// back as the next line.
const int kLineSize = 100; // lines of at most 99 characters

const int kLabelMax = 40;

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Dams and release sites: the header line after its first blank, cut at 40
// characters, trailing characters that are not letters removed (never the
// first one).
std::string headerLabel(const char *header)
{
    // A header without a blank gives an empty label.
    const char *blank = std::strchr(header, ' ');
    if (!blank)
        return std::string();
    // For example, "dam Lower Site 2\n" gives "Lower Site 2\n", and trimming removes "\n", "2" and
    // " " to leave "Lower Site".
    std::string s(blank + 1, strnlen(blank + 1, kLabelMax));
    while (s.size() > 1 && !isLetter(s.back()))
        s.pop_back();
    return s;
}

// Other objects: the text between "(" and ")" on the closing line, cut at
// 40 characters; without ")" the rest of the line.
std::string closingLabel(const char *line)
{
    // A closing line without "(" gives an empty label.
    const char *open = std::strchr(line, '(');
    if (!open)
        return std::string();
    const char *start = open + 1;
    const char *close = std::strchr(start, ')');
    size_t n = close ? size_t(close - start) : std::strlen(start);
    if (n > size_t(kLabelMax))
        n = kLabelMax;
    return std::string(start, n);
}

// One point line: word, latitude degrees minutes seconds hemisphere,
// longitude degrees minutes seconds hemisphere. False for a line without
// all nine fields or with a zero coordinate.
bool readPoint(const char *line, double *lat, double *lon)
{
    // The word buffer matches %99s, so the longest word plus its terminator fits.
    char word[kLineSize];
    int latD, latM, latS, lonD, lonM, lonS;
    char latH, lonH;
    if (std::sscanf(line, "%99s %d %d %d %c %d %d %d %c", word, &latD, &latM, &latS, &latH, &lonD, &lonM, &lonS,
                    &lonH) != 9)
        return false;
    *lat = latD + latM / 60.0 + latS / 3600.0;
    *lon = lonD + lonM / 60.0 + lonS / 3600.0;
    // The hemisphere letters are read but never change the sign; a zero result, such as 0 0 0 in
    // either coordinate, rejects the point.
    return *lat != 0.0 && *lon != 0.0;
}

} // namespace

int mapController::ReadMap(const char *fileName)
{
    // A null name falls back to the name given at construction.
    const char *name = fileName ? fileName : fileName_.c_str();
    FILE *f = std::fopen(name, "r");
    if (!f) {
        // Returns 0 before any object is added and without recomputing stacking.
        std::fputs("ERROR: mapController::ReadMap -> Unable to open map file\n", stdout);
        return 0;
    }
    char line[kLineSize];
    while (std::fgets(line, sizeof line, f)) {
        // Comment lines are skipped before any keyword match.
        if (line[0] == '#')
            continue;
        for (const auto &t : types) {
            if (!std::strstr(line, t.keyword))
                continue;
            if (BuildObject(t.type, line, f) == 1) {
                std::fclose(f);
                // Both exits recompute stacking, because BuildObject may have added icons.
                stackIcons();
                return 1;
            }
        }
    }
    std::fclose(f);
    stackIcons();
    return 1;
}

int mapController::BuildObject(int type, const char *headerLine, FILE *file)
{
    // The label is set only once the block is closed; until then the object has none.
    auto obj = std::make_unique<mapObject>(type, nullptr, 0);
    char line[kLineSize];
    while (std::fgets(line, sizeof line, file)) {
        if (line[0] == '#')
            continue;
        // A closing line must start with 'e' and contain "end".
        if (line[0] == 'e' && std::strstr(line, "end")) {
            bool icon = type == MAP_RELEASE_SITE || type == MAP_DAM;
            std::string label = icon ? headerLabel(headerLine) : closingLabel(line);
            obj->setLabel(label);
            // A dam or release site without points goes to the geography list, so it is never hit
            // or drawn as an icon.
            bool toIcons = icon && !obj->empty();
            (toIcons ? icons_ : geography_).push_back(std::move(obj));
            return 0;
        }
        if (std::strstr(line, "latlon")) {
            double lat = 0.0, lon = 0.0;
            // A bad point line is reported and skipped; the block goes on reading.
            if (readPoint(line, &lat, &lon))
                obj->insert(lon, lat);
            else
                std::fputs("ERROR: Invalid data from map file.", stdout);
        }
    }
    // The unfinished object is freed here with its unique_ptr, so neither list gets it.
    return 1;
}
