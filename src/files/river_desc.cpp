// River description reader: builds the river tree from the description
// file. Rivers are described from the main stem outward; each river is a
// chain of reaches and dams from its downstream end up, topped by a
// headwater, and each river after the first joins, as a fork, the reach of
// an earlier river whose upstream end is its downstream end. Flow limits of
// the rivers (kcfs) are summed down the tree; reach lengths and river miles
// (miles) come from the points. Messages go to standard error: in the
// desktop program that is the file shown when start-up fails.
#include "files/river_desc.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <climits>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>

#include "engine/heap.h"
#include "engine/flow.h"
#include "engine/records.h"
#include "engine/file_lookup.h"
#include "engine/log.h"
#include "files/datafile.h"
#include "files/parse_utils.h"
#include "files/tokenizer.h"

float lat_min = 90.0f, lat_max = -90.0f, lon_min = 180.0f, lon_max = -180.0f;
float lat_range = 0.0f, lon_range = 0.0f;

namespace {

// Longest name of a segment, river, site, species or stock.
constexpr size_t MAX_NAME_LEN = 128;
// Most species a river description may name.
constexpr int MAX_SPECIES = 64;

// What a river can physically be. Widths and depths are in feet, reach
// lengths in miles. No river channel is 100,000 ft (about 30 km) wide, no
// river or reservoir behind a dam is 2,000 ft (about 600 m) deep, and no
// reach is longer than 4,500 miles, more than the longest river on Earth.
// Volumes (cubic feet) and surface areas (square feet) stand in for a depth
// or a width, so they are bounded by those same limits over such a reach.
constexpr float MAX_WIDTH_FT = 100000.0f;
constexpr float MAX_DEPTH_FT = 2000.0f;
// Flows (kcfs) and storage volumes (kaf) are bounded as the data files
// bound them: the data file written from this river (its losses, loss
// limits, headwater and dam flows, powerhouse capacities and basin
// volumes, all derived from the flows and basins given here) must read
// back. The largest rivers carry about 7,000 kcfs.
constexpr float MAX_FLOW_KCFS = df_bound::FLOW;
constexpr float MAX_VOLUME_KAF = df_bound::VOLUME;
constexpr float MAX_GATES = 10000.0f;
// Elevations (ft above sea level) and the head of a dam: higher than any
// mountain and deeper than any ocean. Differences of two of them are
// depths, which must stay finite.
constexpr float MAX_ELEVATION_FT = 50000.0f;
constexpr float MAX_REACH_MILES = 4500.0f;
constexpr float MAX_REACH_FT = MAX_REACH_MILES * 5280.0f;
constexpr float MAX_AREA_SQFT = MAX_WIDTH_FT * MAX_REACH_FT;
constexpr float MAX_VOLUME_CUFT = MAX_AREA_SQFT * MAX_DEPTH_FT;

// The line of the value a range check refused, reported in place of the
// reader's position (which may already be on a later line when the value
// ended its own); 0 when no value was refused.
int32_t fault_line = 0;

// Reads one number: its messages go to standard error like every other of
// this reader, the place following at the failure. False at the end of the
// file or for a word that is no finite number.
bool read_number(FILE* file, float& out, std::string* word = nullptr)
{
    char token[TOKEN_BUF_SIZE];
    if (pop_token(file, token, "value -> ") < 0) {
        // A stream stopped by a zero byte or a failed read said so itself.
        if (!buf_reading_stopped(file)) fprint_message(stderr, "unexpected end of file\n");
        return false;
    }
    if (!is_float(token)) {
        fprint_message(stderr, "looking for a floating point number, found {%s}\n", token);
        return false;
    }
    if (!word_to_float(token, &out)) {
        fprint_message(stderr, "number {%s} out of range\n", token);
        return false;
    }
    if (word != nullptr) *word = token;
    return true;
}

// A file that ends inside a block: what is left open, and where it began.
// The place that follows is where the file ended.
bool ended_inside(FILE* file, const char* kind, const std::string& name, int32_t line)
{
    // A stream stopped by a zero byte or a failed read said so itself.
    if (!buf_reading_stopped(file))
        fprint_message(stderr, "unexpected end of file: %s {%s} of line %d is not closed by \"end\"\n", kind,
                     name.c_str(), static_cast<int>(line));
    return false;
}

// Reads the name of a `kind` of block: the first token after its keyword
// (even on the next line), then every further token on that line, joined by
// single blanks. False when the file ends before the name. `at`, when
// given, gets the line of the name.
bool read_name(FILE* file, const char* kind, std::string& name, int32_t* at = nullptr)
{
    char token[TOKEN_BUF_SIZE];
    name.clear();
    if (pop_token(file, token, "name -> ") < 0) {
        if (!buf_reading_stopped(file)) fprint_message(stderr, "unexpected end of file: %s without a name\n", kind);
        return false;
    }
    name = token;
    int32_t line = buf_line(file);
    if (at != nullptr) *at = line;
    for (;;) {
        // The end of the file ends the name; the block it opens is left
        // open, which its reader says.
        if (pop_token(file, token, "name -> ") < 0) break;
        if (buf_line(file) != line) {
            push_last_token(file);
            break;
        }
        name += ' ';
        name += token;
    }
    if (name.size() > MAX_NAME_LEN) name.resize(MAX_NAME_LEN);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return true;
}

// The kinds of names the data files give back, each with names of its own:
// a data file finds a dam or an additional powerhouse by the same word.
enum name_kind { NAME_SPECIES, NAME_STOCK, NAME_SITE, NAME_DAM, NAME_REACH, NAME_HEADWATER, NAME_KINDS };
const char* const name_kind_words[NAME_KINDS] = {"species", "stock", "release site", "dam", "reach", "headwater"};

// The names given so far, per kind, by their folded form, with the line
// that gave each.
std::unordered_map<std::string, std::pair<std::string, int32_t>> names_given[NAME_KINDS];

// A name as a data file finds it: blanks and "_" alike, case ignored.
std::string folded_name(const std::string& name)
{
    std::string out = name;
    for (char& c : out) c = c == '_' ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Data files name every species, stock, release site and segment by one
// word, its blanks written as "_", and find it again by that word without
// regard to case or to "_" and blank. A name that word cannot give back is
// refused at its line: one with a character the data file reads as syntax
// of its own, one too long for a word, one another name of its kind
// already gives, and a stock the data file's release block would take for
// the species' own stock, which it names "Generic" in any case.
bool name_reads_back(name_kind kind, const std::string& name, int32_t line)
{
    const char* what = name_kind_words[kind];
    const std::string word = name_to_word(name);
    if (!reads_as_one_word(word.c_str())) {
        fault_line = line;
        for (char c : word) {
            const char one[2] = {c, '\0'};
            if (reads_as_one_word(one)) continue;
            fprint_message(stderr,
                         "%s name {%s}: \"%c\" cannot stand in a name, which data files write as one word "
                         "of letters, digits, blanks and . / _ + - ~\n",
                         what, name.c_str(), c);
            return false;
        }
        fprint_message(stderr, "%s name {%s}: longer than %d characters, which data files cannot name\n", what,
                     name.c_str(), MAX_TOKEN_LEN);
        return false;
    }
    if (kind == NAME_STOCK && df_names_own_stock(word.c_str())) {
        fault_line = line;
        fprint_message(stderr,
                     "%s name {%s}: data files, which tell neither case nor _ from a blank, would take it "
                     "for the species' own stock {Generic}\n",
                     what, name.c_str());
        return false;
    }
    const auto [given, fresh] = names_given[kind].try_emplace(folded_name(name), name, line);
    if (fresh) return true;
    fault_line = line;
    fprint_message(stderr,
                 "%s name {%s}: data files, which tell neither case nor _ from a blank, would take it for "
                 "%s {%s} of line %d\n",
                 what, name.c_str(), what, given->second.first.c_str(), static_cast<int>(given->second.second));
    return false;
}

bool same_point(const point* a, const point* b)
{
    return a != nullptr && b != nullptr && a->lat == b->lat && a->lon == b->lon;
}

bool word_is(const char* word, const char* letter, const char* whole)
{
    return strcasecmp(word, letter) == 0 || strcasecmp(word, whole) == 0;
}

// The words of one coordinate as written: its degrees, the whole numbers
// read as minutes and seconds, and its hemisphere word.
struct coordinate_words {
    std::string text;
    int parts = 0;        // minutes and seconds read
    std::string part_words[2];  // the minutes and seconds as written
    double part_values[2] = {0.0, 0.0};
    bool hemisphere = false;
    void add(const char* word)
    {
        text += text.empty() ? "" : " ";
        text += word;
    }
};

// One coordinate: degrees, then optional unsigned whole minutes and seconds that add
// to the magnitude of the degrees, then an optional hemisphere word (N/S for
// a latitude, E/W for a longitude, or the whole word). False when the degrees
// do not read as a number.
bool read_coordinate(FILE* file, bool latitude, float& out, int32_t& line, coordinate_words& words)
{
    float degrees = 0.0f;
    std::string degrees_word;
    if (!read_number(file, degrees, &degrees_word)) return false;
    words.add(degrees_word.c_str());
    line = buf_line(file);
    double magnitude = std::fabs(static_cast<double>(degrees));
    bool negative = std::signbit(degrees);
    char token[TOKEN_BUF_SIZE];
    static const double parts[] = {1.0 / 60.0, 1.0 / 3600.0};
    for (double unit : parts) {
        if (pop_token(file, token, "") < 0) break;
        // Minutes and seconds are unsigned whole numbers, so a signed
        // whole number after the degrees is the next coordinate.
        if (!is_int(token) || token[0] == '+' || token[0] == '-') {
            push_last_token(file);
            break;
        }
        const double value = std::strtod(token, nullptr);
        magnitude += value * unit;
        words.add(token);
        words.part_words[words.parts] = token;
        words.part_values[words.parts] = value;
        ++words.parts;
    }
    if (pop_token(file, token, "") == 0) {
        const bool north_or_east = word_is(token, latitude ? "n" : "e", latitude ? "north" : "east");
        const bool south_or_west = word_is(token, latitude ? "s" : "w", latitude ? "south" : "west");
        if (north_or_east || south_or_west) {
            negative = south_or_west;
            words.add(token);
            words.hemisphere = true;
        } else {
            push_last_token(file);
        }
    }
    // Minutes and seconds beyond any float (hundreds of digits) are no
    // coordinate.
    if (!(magnitude <= FLT_MAX)) {
        fprint_message(stderr, "coordinate out of range\n");
        return false;
    }
    out = static_cast<float>(negative ? -magnitude : magnitude);
    return true;
}

// A coordinate's minutes and seconds are each below 60: 75 minutes is no
// way of writing 1 degree 15 minutes.
bool minutes_and_seconds_below_60(const char* which, const coordinate_words& words, int32_t line)
{
    static const char* const part_names[] = {"minutes", "seconds"};
    for (int i = 0; i < words.parts; ++i) {
        if (words.part_values[i] < 60.0) continue;
        fprint_message(stderr, "%s %s: %s %s must be below 60\n", which, words.text.c_str(), part_names[i],
                     words.part_words[i].c_str());
        fault_line = line;
        return false;
    }
    return true;
}

// Minutes and seconds are unsigned whole numbers: one that is not (5.5,
// -5) ends the coordinate, and the words after it are misread as the next
// one. A point is followed by a keyword, so a number after it, or a
// latitude's hemisphere after its longitude, is said as the minutes or
// seconds at fault, at the point's line.
bool point_ends_whole(FILE* file, const coordinate_words& lat_words, const coordinate_words& lon_words,
                      int32_t lat_line, int32_t lon_line)
{
    char token[TOKEN_BUF_SIZE];
    if (pop_token(file, token, "") < 0) return true;
    push_last_token(file);
    const bool latitude_hemisphere = word_is(token, "n", "north") || word_is(token, "s", "south");
    const bool number = is_float(token) != 0;
    const coordinate_words* words = nullptr;
    std::string text, at_fault;
    if (latitude_hemisphere && !lat_words.hemisphere && !lon_words.hemisphere) {
        // The latitude's words run on to the hemisphere word.
        words = &lat_words;
        text = lat_words.text + " " + lon_words.text + " " + token;
        at_fault = lon_words.text.substr(0, lon_words.text.find(' '));
        fault_line = lat_line;
    } else if (number && !lon_words.hemisphere) {
        words = &lon_words;
        text = lon_words.text + " " + token;
        at_fault = token;
        fault_line = lon_line;
    } else {
        return true;
    }
    const char* which = words == &lat_words ? "latitude" : "longitude";
    static const char* const part_names[] = {"minutes", "seconds"};
    if (words->parts < 2)
        fprint_message(stderr, "%s %s: %s %s must be an unsigned whole number\n", which, text.c_str(),
                     part_names[words->parts], at_fault.c_str());
    else
        fprint_message(stderr, "%s %s: %s follows the seconds, the last number of a coordinate\n", which,
                     text.c_str(), at_fault.c_str());
    return false;
}

// A "latlon" point: a latitude within -90..90 and a longitude within
// -180..180 degrees; widens the bounds.
bool read_point(FILE* file, float& lat, float& lon)
{
    int32_t lat_line = 0, lon_line = 0;
    coordinate_words lat_words, lon_words;
    if (!read_coordinate(file, true, lat, lat_line, lat_words)) return false;
    // A longitude is due: a word that is no number (or the end of the file)
    // means it is missing, said at the point's own line. Whole numbers
    // after the degrees were taken as the latitude's minutes and seconds,
    // which is how whole degrees of both coordinates are misread.
    char token[TOKEN_BUF_SIZE];
    const bool ended = pop_token(file, token, "") < 0;
    if (ended && buf_reading_stopped(file)) return false;
    if (ended || !is_float(token)) {
        const std::string found = ended ? std::string("the file ends") : "found {" + std::string(token) + "}";
        std::string hint;
        if (lat_words.parts > 0 && !lat_words.hemisphere) {
            hint = "; a whole number after the degrees is read as minutes, so " + lat_words.text +
                   " is a latitude in degrees and minutes";
            if (lat_words.parts == 1) {
                // The same two numbers as whole degrees of both.
                std::string degrees = lat_words.text;
                const size_t blank = degrees.find(' ');
                std::string both = degrees.substr(0, blank);
                std::string second = degrees.substr(blank + 1);
                if (both.find('.') == std::string::npos) both += ".0";
                second += ".0";
                hint += ": whole degrees are written " + both + " " + second;
            }
        }
        fprint_message(stderr, "latlon %s: the longitude is missing (%s)%s\n", lat_words.text.c_str(),
                     found.c_str(), hint.c_str());
        fault_line = lat_line;
        return false;
    }
    push_last_token(file);
    if (!read_coordinate(file, false, lon, lon_line, lon_words)) return false;
    if (!point_ends_whole(file, lat_words, lon_words, lat_line, lon_line)) return false;
    if (!(lat >= -90.0f && lat <= 90.0f)) {
        fprint_message(stderr, "latitude %s outside -90 to 90 degrees\n", number_text(lat).c_str());
        fault_line = lat_line;
        return false;
    }
    if (!(lon >= -180.0f && lon <= 180.0f)) {
        fprint_message(stderr, "longitude %s outside -180 to 180 degrees\n", number_text(lon).c_str());
        fault_line = lon_line;
        return false;
    }
    if (!minutes_and_seconds_below_60("latitude", lat_words, lat_line) ||
        !minutes_and_seconds_below_60("longitude", lon_words, lon_line))
        return false;
    if (lat < lat_min) lat_min = lat;
    if (lat > lat_max) lat_max = lat;
    if (lon < lon_min) lon_min = lon;
    if (lon > lon_max) lon_max = lon;
    return true;
}

void unrecognized(const char* word)
{
    fprint_message(stderr, "unrecognized keyword \"%s\"\n", word);
}

// The keywords of each block of the description, compared whole and with
// case: the reader finds every keyword it takes here (and, for the values
// of reaches and dams, in their field tables below), and
// river_description_keywords() hands the same words out.
enum desc_word {
    W_NONE,
    W_RIVER,
    W_RELEASE_SITE,
    W_TRIBUTARY,
    W_SPECIES,
    W_STOCK,
    W_REACH,
    W_DAM,
    W_FLOW_MAX,
    W_FLOW_MIN,
    W_LATLON,
    W_RIVER_MILE,
    W_ABBREV,
    W_POWERHOUSE_2_CAPACITY,
    W_SPILL_SIDE,
    W_STORAGE_BASIN,
    W_END,
};
struct desc_keyword {
    desc_word id;
    const char* word;
};
const desc_keyword top_words[] = {
    {W_SPECIES, "species"}, {W_STOCK, "stock"},         {W_RELEASE_SITE, "release_site"},
    {W_TRIBUTARY, "tributary"}, {W_RIVER, "river"},
};
const desc_keyword river_words[] = {
    {W_FLOW_MAX, "flow_max"}, {W_FLOW_MIN, "flow_min"}, {W_REACH, "reach"}, {W_DAM, "dam"}, {W_END, "end"},
};
const desc_keyword site_words[] = {{W_LATLON, "latlon"}, {W_RIVER_MILE, "river_mile"}, {W_END, "end"}};
const desc_keyword reach_words[] = {{W_LATLON, "latlon"}, {W_ABBREV, "abbrev"}, {W_END, "end"}};
const desc_keyword dam_words[] = {
    {W_LATLON, "latlon"},         {W_ABBREV, "abbrev"},           {W_POWERHOUSE_2_CAPACITY, "powerhouse_2_capacity"},
    {W_SPILL_SIDE, "spill_side"}, {W_STORAGE_BASIN, "storage_basin"}, {W_END, "end"},
};

template <std::size_t N>
desc_word word_in(const desc_keyword (&words)[N], const char* token)
{
    for (const desc_keyword& w : words)
        if (std::strcmp(token, w.word) == 0) return w.id;
    return W_NONE;
}

bool no_mem_for_point(const river_segment* seg)
{
    fprint_message(stderr, "no mem for point of seg %s\n", seg->seg_name.c_str());
    return false;
}

// Release-site and tributary blocks (`kind`, named `name` at `line`): a
// point and a river mile until "end".
bool read_site(FILE* file, const char* kind, const std::string& name, int32_t line, std::unique_ptr<point>& pt,
               float& rivermile)
{
    char token[TOKEN_BUF_SIZE];
    for (;;) {
        if (pop_token(file, token, "site -> ") < 0) return ended_inside(file, kind, name, line);
        const desc_word word = word_in(site_words, token);
        if (word == W_LATLON) {
            float lat = 0.0f, lon = 0.0f;
            if (!read_point(file, lat, lon)) return false;
            if (!pt) pt = std::make_unique<point>();
            pt->lat = lat;
            pt->lon = lon;
        } else if (word == W_RIVER_MILE) {
            if (!read_number(file, rivermile)) return false;
        } else if (word == W_END) {
            reset_input(file);
            if (!pt) {
                fprint_message(stderr, "missing lat/lon info\n");
                return false;
            }
            return true;
        } else {
            unrecognized(token);
            return false;
        }
    }
}

// The row of a segment's float-field table with this keyword, or null.
template <class Field, std::size_t N>
const Field* field_named(const Field (&fields)[N], const char* token)
{
    const Field* found = nullptr;
    for (const Field& f : fields)
        if (std::strcmp(token, f.keyword) == 0) found = &f;
    return found;
}

// The "end" of a reach or dam: the rest of the line is dropped; a segment
// without a point cannot be placed.
bool end_segment(FILE* file, const river_segment* seg)
{
    reset_input(file);
    if (seg->first_point == nullptr) {
        fprint_message(stderr, "missing lat/lon info, seg %s\n", seg->seg_name.c_str());
        return false;
    }
    return true;
}

// How a geometry value is bounded: not at all, above 0 up to `max`, 0 (the
// model's standard value) up to `max`, 0 or more up to `max`, 0 or more and
// below `max`, or from -`max` to `max`.
enum class bound { none, positive, zero_or_positive, non_negative, below, within };

struct bounds {
    bound kind;
    float max;
    const char* unit;
};

// What a kind of bound admits: the one definition the reader checks by,
// its messages say and river_description_bounds() hands out.
struct bound_limits {
    float min;
    bool min_taken;
    float max;
    bool max_taken;
};

bound_limits limits_of(const bounds& b)
{
    switch (b.kind) {
    case bound::none: return {-FLT_MAX, true, FLT_MAX, true};
    case bound::positive: return {0.0f, false, b.max, true};
    case bound::zero_or_positive:
    case bound::non_negative: return {0.0f, true, b.max, true};
    case bound::below: return {0.0f, true, b.max, false};
    case bound::within: return {-b.max, true, b.max, true};
    }
    return {0.0f, true, b.max, true};
}

bool within_bounds(float value, const bounds& b)
{
    const bound_limits l = limits_of(b);
    const bool low_ok = l.min_taken ? value >= l.min : value > l.min;
    const bool high_ok = l.max_taken ? value <= l.max : value < l.max;
    return low_ok && high_ok;
}

// What a bound admits in words: "from -50000 to 50000 ft", "above 0 and
// at most 2000 ft", "0 or more and below 90 degrees"; a 0 that stands for
// the standard value is said so.
std::string bounds_text(const bounds& b)
{
    const bound_limits l = limits_of(b);
    const std::string min = number_text(l.min), max = number_text(l.max);
    if (l.min_taken && l.min < 0.0f) return "from " + min + " to " + max + " " + b.unit;
    const std::string low = !l.min_taken                             ? "above " + min
                            : b.kind == bound::zero_or_positive ? min + " (the standard value) or more"
                                                                : min + " or more";
    return low + " and " + (l.max_taken ? "at most " : "below ") + max + " " + b.unit;
}

// Reads one float and checks it against its bounds; the message names the
// keyword, the segment and the limits.
bool read_bounded(FILE* file, float& out, const char* keyword, const bounds& b, const river_segment* seg)
{
    if (!read_number(file, out)) return false;
    if (within_bounds(out, b)) return true;
    fault_line = buf_line(file);
    fprint_message(stderr, "%s %s for seg %s: must be %s\n", keyword, number_text(out).c_str(), seg->seg_name.c_str(),
                 bounds_text(b).c_str());
    return false;
}

const bounds unbounded{bound::none, 0.0f, ""};
const bounds elevation{bound::within, MAX_ELEVATION_FT, "ft"};

// Fields of a reach read as one float each.
struct reach_field {
    const char* keyword;
    float reach_part::*field;
    bounds range;
};
const reach_field reach_fields[] = {
    {"volume", &reach_part::volume, {bound::positive, MAX_VOLUME_CUFT, "cubic ft"}},
    {"surface_area", &reach_part::surface_area, {bound::positive, MAX_AREA_SQFT, "square ft"}},
    {"width", &reach_part::width, {bound::positive, MAX_WIDTH_FT, "ft"}},
    {"depth", &reach_part::depth, {bound::positive, MAX_DEPTH_FT, "ft"}},
    // A reach may narrow to nothing at its upper end.
    {"upper_depth", &reach_part::upper_depth, {bound::non_negative, MAX_DEPTH_FT, "ft"}},
    {"lower_depth", &reach_part::lower_depth, {bound::positive, MAX_DEPTH_FT, "ft"}},
    {"lower_elev", &reach_part::lower_elev, elevation},
    // The angle of the banks from the vertical: at 90 degrees they would
    // lie flat. A slope too steep for the reach's width over its depths
    // is set to the steepest that fits when the run is prepared.
    {"slope", &reach_part::slope, {bound::below, 90.0f, "degrees"}},
};

bool read_reach(FILE* file, river_segment* seg, int32_t line)
{
    reach_part& r = *seg->reach;
    r.lower_elev = -10000.0f;
    char token[TOKEN_BUF_SIZE];
    for (;;) {
        if (pop_token(file, token, "reach -> ") < 0) return ended_inside(file, "reach", seg->seg_name, line);
        const desc_word word = word_in(reach_words, token);
        if (const reach_field* field = field_named(reach_fields, token)) {
            if (!read_bounded(file, r.*(field->field), field->keyword, field->range, seg)) return false;
        } else if (word == W_LATLON) {
            float lat = 0.0f, lon = 0.0f;
            if (!read_point(file, lat, lon)) return false;
            point* below = seg->last_point;
            if (add_seg_point(seg, lat, lon) == nullptr) return no_mem_for_point(seg);
            // Reach length in miles, from its downstream end up.
            r.length = below == nullptr
                           ? 0.0f
                           : static_cast<float>(r.length + gc_dist(below->lat, below->lon, lat, lon));
        } else if (word == W_ABBREV) {
            if (pop_token(file, token, "abbrev -> ") < 0) return ended_inside(file, "reach", seg->seg_name, line);
            seg->abbrev = token;
        } else if (word == W_END) {
            if (!end_segment(file, seg)) return false;
            // Points that coincide, or a single one, give no reach at all.
            if (!(r.length > 0.0f && r.length <= MAX_REACH_MILES)) {
                fprint_message(stderr,
                             "length %s miles of seg %s from its points: must be above 0 and at most %s miles\n",
                             number_text(r.length).c_str(), seg->seg_name.c_str(),
                             number_text(MAX_REACH_MILES).c_str());
                return false;
            }
            return true;
        } else {
            unrecognized(token);
            return false;
        }
    }
}

// A flow through a dam (its powerhouses, a gate), in kcfs.
const bounds dam_flow{bound::zero_or_positive, MAX_FLOW_KCFS, "kcfs"};

// The numbers read outside the field tables, each checked through its row
// here: a river's flows, a second powerhouse's capacity and a storage
// basin's volumes (its least and greatest alike).
struct keyword_bound {
    const char* block;
    const char* keyword;
    bounds range;
};
const keyword_bound value_bounds[] = {
    {"river", "flow_max", {bound::non_negative, MAX_FLOW_KCFS, "kcfs"}},
    {"river", "flow_min", {bound::non_negative, MAX_FLOW_KCFS, "kcfs"}},
    {"dam", "powerhouse_2_capacity", dam_flow},
    {"dam", "storage_basin", {bound::non_negative, MAX_VOLUME_KAF, "kaf"}},
};

const bounds& bounds_of(const char* keyword)
{
    for (const keyword_bound& row : value_bounds)
        if (std::strcmp(row.keyword, keyword) == 0) return row.range;
    return unbounded;
}

// Fields of a dam read as one float each. A dam's widths, lengths and depth
// may be 0, which stands for the model's standard value.
struct dam_field {
    const char* keyword;
    float dam_part::*field;
    bounds range;
};
const dam_field dam_fields[] = {
    {"powerhouse_capacity", &dam_part::powerhouse_capacity, dam_flow},
    {"sgr", &dam_part::sgr, unbounded},
    {"floor_elevation", &dam_part::floor_elevation, elevation},
    {"forebay_elevation", &dam_part::forebay_elevation, elevation},
    {"tailrace_elevation", &dam_part::tailrace_elevation, elevation},
    {"bypass_elevation", &dam_part::bypass_elevation, elevation},
    {"full_pool_head", &dam_part::full_pool_head, elevation},
    {"forebay_depth", &dam_part::forebay_depth, {bound::zero_or_positive, MAX_DEPTH_FT, "ft"}},
    {"spillway_width", &dam_part::spillway_width, {bound::zero_or_positive, MAX_WIDTH_FT, "ft"}},
    {"pergate", &dam_part::pergate, dam_flow},
    {"ngates", &dam_part::ngates, {bound::zero_or_positive, MAX_GATES, "gates"}},
    {"gate_width", &dam_part::gate_width, {bound::zero_or_positive, MAX_WIDTH_FT, "ft"}},
    {"basin_length", &dam_part::basin_length, {bound::zero_or_positive, MAX_WIDTH_FT, "ft"}},
};

// The line of the keyword that last set a dam's field (0: not given).
using dam_lines = int32_t[std::size(dam_fields)];

int32_t line_of(const dam_lines& lines, float dam_part::*field)
{
    for (std::size_t i = 0; i < std::size(dam_fields); ++i)
        if (dam_fields[i].field == field) return lines[i];
    return 0;
}

// A dam's pool must stand above its floor and not below its tailrace at
// full pool, or the dam has no head and its dissolved gas cannot be
// computed in any slice of the season; its bypass entrance must lie in the
// pool. The depths are those the model takes, in its own float arithmetic:
// a 0 stands for its standard forebay depth of 112 ft and head of 75 ft,
// and a tailrace at or below the floor (no depth) runs free at a depth of
// 1 ft, so the forebay over it must be at least 1 ft deep. The message
// names the value given and its line.
bool dam_can_hold_water(const river_segment* seg, const dam_lines& lines)
{
    const dam_part& d = *seg->dam;
    const float floor = d.floor_elevation;
    const bool forebay_given = d.forebay_elevation != 0.0f;
    const float depth = forebay_given ? d.forebay_elevation - floor
                        : d.forebay_depth != 0.0f ? d.forebay_depth
                                                  : 112.0f;
    const float forebay = forebay_given ? d.forebay_elevation : depth + floor;
    const bool tailrace_given = d.tailrace_elevation != 0.0f;
    const float head_given = d.full_pool_head != 0.0f ? d.full_pool_head : 75.0f;
    const float head = tailrace_given ? forebay - d.tailrace_elevation : head_given;
    const float tailrace = tailrace_given ? d.tailrace_elevation : forebay - head_given;
    // The depths of the game at full pool, and its head between them.
    const float tailrace_depth = tailrace - floor;
    const float tailrace_taken = tailrace_depth <= 0.0f ? 1.0f : tailrace_depth;
    const double game_head = static_cast<double>(depth) - static_cast<double>(tailrace_taken);
    const char* name = seg->seg_name.c_str();
    if (forebay_given && depth <= 0.0f) {
        fprint_message(stderr, "forebay_elevation %s for seg %s: must be above floor_elevation %s ft\n",
                     number_text(d.forebay_elevation).c_str(), name, number_text(floor).c_str());
        fault_line = line_of(lines, &dam_part::forebay_elevation);
        return false;
    }
    if (head < 0.0f || (game_head < 0.0 && tailrace_depth > 0.0f)) {
        if (tailrace_given) {
            fprint_message(stderr, "tailrace_elevation %s for seg %s: must not lie above the forebay at %s ft\n",
                         number_text(d.tailrace_elevation).c_str(), name, number_text(forebay).c_str());
            fault_line = line_of(lines, &dam_part::tailrace_elevation);
        } else {
            fprint_message(stderr, "full_pool_head %s for seg %s: must be 0 (the standard value) or more\n",
                         number_text(d.full_pool_head).c_str(), name);
            fault_line = line_of(lines, &dam_part::full_pool_head);
        }
        return false;
    }
    if (game_head < 0.0) {
        const bool by_elevation = forebay_given;
        fprint_message(stderr,
                     "%s %s for seg %s: the forebay must be at least 1 ft deep over a tailrace at or below "
                     "the floor\n",
                     by_elevation ? "forebay_elevation" : "forebay_depth",
                     number_text(by_elevation ? d.forebay_elevation : d.forebay_depth).c_str(), name);
        fault_line =
            line_of(lines, by_elevation ? &dam_part::forebay_elevation : &dam_part::forebay_depth);
        return false;
    }
    // The bypass entrance, as its height above the floor (one below the
    // floor stands at the floor), lies in the forebay at full pool, or the
    // bypass never takes a fish.
    const float bypass_height = std::max(d.bypass_elevation - floor, 0.0f);
    if (bypass_height > depth) {
        fprint_message(stderr, "bypass_elevation %s for seg %s: must not lie above the forebay at %s ft\n",
                     number_text(d.bypass_elevation).c_str(), name, number_text(forebay).c_str());
        fault_line = line_of(lines, &dam_part::bypass_elevation);
        return false;
    }
    return true;
}

// A dam block: `line` is the line of its name; `basin_line` gets the line
// of its storage basin (0: none).
bool read_dam(FILE* file, river_segment* seg, int32_t line, int32_t& basin_line)
{
    dam_part& d = *seg->dam;
    dam_lines lines = {};
    char token[TOKEN_BUF_SIZE];
    for (;;) {
        if (pop_token(file, token, "dam -> ") < 0) return ended_inside(file, "dam", seg->seg_name, line);
        const desc_word word = word_in(dam_words, token);
        if (const dam_field* field = field_named(dam_fields, token)) {
            if (!read_bounded(file, d.*(field->field), field->keyword, field->range, seg)) return false;
            lines[field - dam_fields] = buf_line(file);
            // A 0 here stands for an elevation not given; the run says so.
            if (field->field == &dam_part::forebay_elevation)
                d.forebay_elevation_written_0 = d.forebay_elevation == 0.0f;
            else if (field->field == &dam_part::tailrace_elevation)
                d.tailrace_elevation_written_0 = d.tailrace_elevation == 0.0f;
        } else if (word == W_LATLON) {
            float lat = 0.0f, lon = 0.0f;
            if (!read_point(file, lat, lon)) return false;
            if (add_seg_point(seg, lat, lon) == nullptr) return no_mem_for_point(seg);
        } else if (word == W_POWERHOUSE_2_CAPACITY) {
            float capacity = 0.0f;
            if (!read_bounded(file, capacity, "powerhouse_2_capacity", bounds_of("powerhouse_2_capacity"), seg))
                return false;
            // A second line for the same dam changes the powerhouse it made.
            river_segment* ph = d.additional_powerhouse;
            if (ph == nullptr) {
                ph = new_river_segment(POWERHOUSE_SEG);
                if (ph == nullptr) {
                    fprint_message(stderr, "no mem for powerhouse of seg %s\n", seg->seg_name.c_str());
                    return false;
                }
                ph->seg_name = seg->seg_name + " 2";
                d.additional_powerhouse = ph;
                if (!name_reads_back(NAME_DAM, ph->seg_name, buf_line(file))) return false;
            }
            ph->dam->powerhouse_capacity = capacity;
        } else if (word == W_SPILL_SIDE) {
            if (pop_token(file, token, "spill side -> ") < 0) return ended_inside(file, "dam", seg->seg_name, line);
            d.spill_side = strcasecmp(token, "left") == 0 ? 1 : 0;
        } else if (word == W_STORAGE_BASIN) {
            float min = 0.0f, max = 0.0f;
            basin_line = buf_line(file);
            if (!read_number(file, min) || !read_number(file, max)) return false;
            // The basin starts full: its volume is written to data files.
            const bounds& volume = bounds_of("storage_basin");
            if (!(within_bounds(min, volume) && min <= max && within_bounds(max, volume))) {
                fprint_message(stderr,
                             "storage_basin %s %s for seg %s: must be a minimum of 0 or more and a maximum "
                             "not below it and at most %s %s\n",
                             number_text(min).c_str(), number_text(max).c_str(), seg->seg_name.c_str(),
                             number_text(volume.max).c_str(), volume.unit);
                fault_line = basin_line;
                return false;
            }
            if (add_basin(seg, min, max) != 0) return false;
        } else if (word == W_ABBREV) {
            if (pop_token(file, token, "abbrev -> ") < 0) return ended_inside(file, "dam", seg->seg_name, line);
            seg->abbrev = token;
        } else if (word == W_END) {
            return end_segment(file, seg) && dam_can_hold_water(seg, lines);
        } else {
            unrecognized(token);
            return false;
        }
    }
}

// Closes a river: tops it with its headwater, joins it to the tree and adds
// its flow limits to every segment from the headwater to the river mouth.
bool end_river(const std::string& river, int32_t river_line, river_segment* lowest, river_segment* highest,
               float flow_max, float flow_min)
{
    if (lowest == nullptr) {
        fprint_message(stderr, "no segs in river def??\n");
        return false;
    }
    river_segment* hw = new_river_segment(HEADWATER_SEG);
    if (hw == nullptr) {
        fprint_message(stderr, "no mem for headwater name!\n");
        return false;
    }
    hw->seg_name = river + " Headwater";
    hw->river_name = river;
    hw->headw->flow_max = flow_max;
    if (flow_min != 0.0f) hw->headw->flow_min = flow_min;
    float river_min = hw->headw->flow_min;
    if (highest->last_point != nullptr) add_seg_point(hw, highest->last_point->lat, highest->last_point->lon);
    highest->up = hw;
    hw->down = highest;

    if (lowest != river_mouth) {
        river_segment* join = nullptr;
        for (river_segment* s = river_mouth; s != nullptr; s = s->next) {
            if (s->seg_type == REACH_SEG && s->river_name != river && same_point(s->last_point, lowest->first_point)) {
                join = s;
                break;
            }
        }
        if (join == nullptr) {
            fprint_message(stderr, "can't connect river %s\n", river.c_str());
            return false;
        }
        if (join->fork != nullptr) {
            fprint_message(stderr, "malformed river map: multi-way fork\n");
            return false;
        }
        join->fork = lowest;
        lowest->down = join;
    }
    if (!name_reads_back(NAME_HEADWATER, hw->seg_name, river_line)) return false;

    for (river_segment* s = hw; s != nullptr; s = s->down) {
        float* sum_max = nullptr;
        float* sum_min = nullptr;
        if (s->seg_type == DAM_SEG) {
            sum_max = &s->dam->flow_max;
            sum_min = &s->dam->river_flow_min;
        } else if (s->seg_type == REACH_SEG) {
            sum_max = &s->reach->flow_max;
            sum_min = &s->reach->flow_min;
        } else {
            continue;
        }
        *sum_max += flow_max;
        *sum_min += river_min;
        // The sums over the rivers above are bounded like one river's flow:
        // a reach's loss limits are its flow_max, its losses reach down to
        // minus its flow_min, and both are written to data files.
        const struct {
            const char* keyword;
            float sum;
        } sums[] = {{"flow_max", *sum_max}, {"flow_min", *sum_min}};
        for (const auto& f : sums) {
            const bounds& b = bounds_of(f.keyword);
            if (!within_bounds(f.sum, b)) {
                fprint_message(stderr, "%s %s %s of the rivers above seg %s: must be at most %s %s\n", f.keyword,
                             number_text(f.sum).c_str(), b.unit, s->seg_name.c_str(), number_text(b.max).c_str(),
                             b.unit);
                return false;
            }
        }
    }
    return true;
}

bool read_river(FILE* file, const std::string& river, int32_t river_line)
{
    river_segment* lowest = nullptr;
    river_segment* highest = nullptr;
    // The line of the storage basin of the highest segment (0: none).
    int32_t highest_basin_line = 0;
    float flow_max = 0.0f, flow_min = 0.0f;
    // The lines of the river's flows (0: not given).
    int32_t flow_max_line = 0, flow_min_line = 0;
    char token[TOKEN_BUF_SIZE];
    for (;;) {
        if (pop_token(file, token, "river -> ") < 0) return ended_inside(file, "river", river, river_line);
        const desc_word word = word_in(river_words, token);
        bool is_reach = word == W_REACH;
        if (is_reach || word == W_DAM) {
            std::string name;
            int32_t line = 0;
            if (!read_name(file, is_reach ? "reach" : "dam", name, &line)) return false;
            // A storage basin takes its inflow from the headwater right
            // above its dam: its dam is the last segment of its river.
            if (highest_basin_line != 0) {
                fprint_message(stderr,
                             "storage_basin for seg %s: a storage basin needs its dam right below its river's "
                             "headwater, as the last segment of the river, but %s {%s} lies above it\n",
                             highest->seg_name.c_str(), is_reach ? "reach" : "dam", name.c_str());
                fault_line = highest_basin_line;
                return false;
            }
            if (!name_reads_back(is_reach ? NAME_REACH : NAME_DAM, name, line)) return false;
            // The water of a dam flows from its forebay into the reach
            // below it, whose pool the dam below holds in turn: no dam
            // stands right on top of another.
            if (!is_reach && highest != nullptr && highest->seg_type == DAM_SEG) {
                fprint_message(stderr, "dam {%s}: a dam needs a reach right below it, but dam {%s} lies there\n",
                             name.c_str(), highest->seg_name.c_str());
                fault_line = line;
                return false;
            }
            river_segment* seg = new_river_segment(is_reach ? REACH_SEG : DAM_SEG);
            if (seg == nullptr) {
                fprint_message(stderr, "no mem for seg %s\n", name.c_str());
                return false;
            }
            seg->seg_name = name;
            seg->river_name = river;
            if (highest != nullptr) {
                highest->up = seg;
                seg->down = highest;
            } else {
                lowest = seg;
            }
            highest = seg;
            if (!(is_reach ? read_reach(file, seg, line) : read_dam(file, seg, line, highest_basin_line)))
                return false;
            if (!is_reach && seg->dam->additional_powerhouse != nullptr)
                seg->dam->additional_powerhouse->river_name = river;
        } else if (word == W_FLOW_MAX || word == W_FLOW_MIN) {
            float& flow = word == W_FLOW_MAX ? flow_max : flow_min;
            if (!read_number(file, flow)) return false;
            (word == W_FLOW_MAX ? flow_max_line : flow_min_line) = buf_line(file);
            const bounds& b = bounds_of(token);
            if (!within_bounds(flow, b)) {
                fprint_message(stderr, "%s %s for river %s: must be %s\n", token, number_text(flow).c_str(),
                             river.c_str(), bounds_text(b).c_str());
                fault_line = buf_line(file);
                return false;
            }
        } else if (word == W_END) {
            reset_input(file);
            // The least water of a river cannot be more than the most it
            // carries: said at the line of the later of the two.
            if (flow_max_line != 0 && flow_min_line != 0 && flow_max < flow_min) {
                fprint_message(stderr, "flow_max %s for river %s: must not be below its flow_min %s kcfs\n",
                             number_text(flow_max).c_str(), river.c_str(), number_text(flow_min).c_str());
                fault_line = std::max(flow_max_line, flow_min_line);
                return false;
            }
            return end_river(river, river_line, lowest, highest, flow_max, flow_min);
        } else {
            unrecognized(token);
            return false;
        }
    }
}

// Reads the top level of the file; false at the first failure.
bool read_description(FILE* file)
{
    bool river_seen = false;
    char token[TOKEN_BUF_SIZE];
    while (pop_token(file, token, "river description -> ") == 0) {
        std::string name;
        int32_t line = 0;
        const desc_word word = word_in(top_words, token);
        if (word == W_RIVER) {
            if (!read_name(file, "river", name, &line)) return false;
            river_seen = true;
            if (!read_river(file, name, line)) return false;
        } else if (word == W_RELEASE_SITE) {
            if (!read_name(file, "release_site", name, &line)) return false;
            if (!name_reads_back(NAME_SITE, name, line)) return false;
            rel_site* site = new_release_site(name.c_str());
            if (site == nullptr) {
                fprint_message(stderr, "no mem for release site %s\n", name.c_str());
                return false;
            }
            if (!read_site(file, "release_site", name, line, site->pt, site->rivermile)) return false;
        } else if (word == W_TRIBUTARY) {
            if (!read_name(file, "tributary", name, &line)) return false;
            tributary* trib = new_tributary(name.c_str());
            if (trib == nullptr) {
                fprint_message(stderr, "no mem for tributary %s\n", name.c_str());
                return false;
            }
            if (!read_site(file, "tributary", name, line, trib->pt, trib->rivermile)) return false;
        } else if (word == W_SPECIES) {
            if (river_seen) {
                fprint_message(stderr, "Error: species info must precede river description in configuration file!\n");
                return false;
            }
            if (!read_name(file, "species", name, &line)) return false;
            // Every segment keeps records per species: their number is
            // bounded before any is sized.
            if (spec_names.size() >= static_cast<size_t>(MAX_SPECIES)) {
                fprint_message(stderr, "Error: more than %d species in the river description!\n", MAX_SPECIES);
                return false;
            }
            if (!name_reads_back(NAME_SPECIES, name, line)) return false;
            spec_names.push_back(name);
            num_specs = static_cast<int32_t>(spec_names.size());
        } else if (word == W_STOCK) {
            if (river_seen) {
                fprint_message(stderr, "Error: stock info must precede river description in configuration file!\n");
                return false;
            }
            if (!read_name(file, "stock", name, &line)) return false;
            if (!name_reads_back(NAME_STOCK, name, line)) return false;
            if (new_global_stock(name.c_str()) == 0) {
                fprint_message(stderr, "ERROR: no mem for stocks!\n");
                return false;
            }
        } else {
            unrecognized(token);
            return false;
        }
    }
    return true;
}

// The first segment (additional powerhouses aside) holding the point, and
// the river mile of the point along it.
river_segment* locate_point(const point* pt, float& rivermile)
{
    for (river_segment* s = river_mouth; s != nullptr; s = s->next) {
        if (s->seg_type == POWERHOUSE_SEG) continue;
        double miles = 0.0;
        for (point* p = s->first_point; p != nullptr; p = p->next) {
            if (p != s->first_point) miles += gc_dist(p->prev->lat, p->prev->lon, p->lat, p->lon);
            if (same_point(p, pt)) {
                rivermile = static_cast<float>(miles);
                return s;
            }
        }
    }
    return nullptr;
}

} // namespace

double gc_dist(double lat1, double lon1, double lat2, double lon2)
{
    double dlat = lat1 - lat2;
    double dlon = (lon1 - lon2) * std::cos(lat1 * 3.14159265 / 180.0);
    return 69.0468 * std::sqrt(dlon * dlon + dlat * dlat);
}

int init_river(const char* path)
{
    lat_min = 90.0f;
    lat_max = -90.0f;
    lon_min = 180.0f;
    lon_max = -180.0f;
    lat_range = lon_range = 0.0f;
    destroy_river_records();
    reset_name_lists();
    for (auto& given : names_given) given.clear();

    FILE* file = buf_open(path, "r");
    if (file == nullptr) {
        fprint_message(stderr, "%s: %s\n", escaped_name(path).c_str(), buf_open_failure());
        return -1;
    }
    // The tokenizer's own messages (a zero byte, a line too long) go to
    // standard error with their place, like every message here.
    buf_messages_to_stderr(file);
    fault_line = 0;
    bool read = false;
    const read_error_watch read_errors;
    try {
        read = read_description(file);
    } catch (const std::bad_alloc& failure) {
        // Names, points and the species list live in library containers:
        // memory that runs out there ends the reading, reported once here.
        char text[256];
        std::fputs(out_of_memory_text(text, sizeof text, allocation_what(failure), "river description"),
                   stderr);
    }
    if (read_errors.met() || buf_reading_stopped(file)) {
        // A read that failed looked like the end of the file, and a zero
        // byte ended the reading: the river read so far is only part of
        // it. The error and its place are already on standard error.
        buf_close(file);
        return -1;
    }
    if (!read) {
        fprint_message(stderr, "file %s line %d\n", escaped_name(path).c_str(), fault_line > 0 ? fault_line : buf_line(file));
        buf_close(file);
        return -1;
    }
    buf_close(file);

    if (!(lat_max - lat_min > 0.0f) || !(lon_max - lon_min > 0.0f)) {
        fprint_message(stderr, "river map missing or malformed\n");
        return -1;
    }
    float lat_pad = 0.02f * (lat_max - lat_min);
    float lon_pad = 0.02f * (lon_max - lon_min);
    lat_min -= lat_pad;
    lat_max += lat_pad;
    lon_min -= lon_pad;
    lon_max += lon_pad;
    lat_range = lat_max - lat_min;
    lon_range = lon_max - lon_min;

    for (river_segment* s = river_mouth; s != nullptr; s = s->next) {
        if (s->seg_type == DAM_SEG) {
            for (float& f : s->dam->flow) f = 0.4f * s->dam->flow_max;
            s->dam->transport.reset();
        } else if (s->seg_type == REACH_SEG) {
            reach_part& r = *s->reach;
            for (float& v : r.velocity) v = 0.0f;
            for (float& f : r.flow) f = 0.0f;
            for (float& l : r.loss) l = 0.0f;
            r.loss_max = r.flow_max;
            r.loss_min = -r.flow_max;
        } else if (s->seg_type == HEADWATER_SEG) {
            s->headw->flow_coef = -1.0f;
            for (float& f : s->headw->flow) f = 0.4f * s->headw->flow_max;
        }
    }

    int result = 0;
    for (rel_site* site = release_site; site != nullptr; site = site->next) {
        float mile = 0.0f;
        river_segment* seg = site->pt ? locate_point(site->pt.get(), mile) : nullptr;
        if (seg == nullptr) {
            fprint_message(stderr, "unable to link release site %s\n", site->name.c_str());
            continue;
        }
        site->seg = seg;
        site->rivermile = mile;
    }
    for (tributary* trib = tributary_list; trib != nullptr; trib = trib->next) {
        float mile = 0.0f;
        river_segment* seg = trib->pt ? locate_point(trib->pt.get(), mile) : nullptr;
        if (seg == nullptr) {
            fprint_message(stderr, "unable to link tributary %s\n", trib->name.c_str());
            result = -1;
            continue;
        }
        trib->seg = seg;
        trib->rivermile = mile;
        tributary** link = &seg->tributaries;
        while (*link != nullptr && (*link)->rivermile < mile) link = &(*link)->seg_next;
        trib->seg_next = *link;
        *link = trib;
    }
    try {
        if (allocate_species() != 0) result = -1;
    } catch (const std::bad_alloc&) {
        fprint_message(stderr, "out of memory for the records of the %d species named in %s\n", num_specs,
                     path);
        result = -1;
    }
    return result;
}

int get_river_file(const char* path)
{
    if (path != nullptr && access(path, R_OK) == 0) return init_river(path);
    const input_lookup found = look_up_input(path != nullptr ? path : "");
    // The reason given is that of the file found (the name itself, else
    // the one beside the program), or why there is none.
    int why = found.error;
    if (!found.path.empty() && why == 0) {
        if (access(found.path.c_str(), R_OK) == 0) return init_river(found.path.c_str());
        why = errno;
    }
    fprint_message(stderr, "Can't find accessible river description file %s: %s\n", escaped_name(path ? path : "").c_str(),
                 lookup_failure(path ? path : "", found, why).c_str());
    return -1;
}

std::vector<river_description_block> river_description_keywords()
{
    auto words_of = [](const auto& table) {
        std::vector<std::string> words;
        for (const auto& w : table) words.emplace_back(w.word);
        return words;
    };
    auto fields_of = [](const auto& table, std::vector<std::string> words) {
        for (const auto& f : table) words.emplace_back(f.keyword);
        return words;
    };
    return {
        {"top", words_of(top_words)},
        {"river", words_of(river_words)},
        {"reach", fields_of(reach_fields, words_of(reach_words))},
        {"dam", fields_of(dam_fields, words_of(dam_words))},
        {"release_site", words_of(site_words)},
        {"tributary", words_of(site_words)},
    };
}

std::vector<river_description_bound> river_description_bounds()
{
    std::vector<river_description_bound> out;
    auto add_one = [&out](const char* block, const char* keyword, const bounds& b) {
        if (b.kind == bound::none) return;
        const bound_limits l = limits_of(b);
        out.push_back({block, keyword, l.min, l.min_taken, l.max, l.max_taken});
    };
    for (const keyword_bound& row : value_bounds) add_one(row.block, row.keyword, row.range);
    auto add = [&add_one](const char* block, const auto& table) {
        for (const auto& f : table) add_one(block, f.keyword, f.range);
    };
    add("reach", reach_fields);
    add("dam", dam_fields);
    return out;
}
