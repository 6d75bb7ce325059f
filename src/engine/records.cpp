// The model's records: creating, finding, copying and freeing river
// segments, species, stocks, release sites and releases with their paths
// and per-game passage records, and the time-of-day helpers of the season
// time base.
#include "engine/records.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <new>
#include <unordered_map>
#include <unistd.h>

#include "engine/file_lookup.h"
#include "engine/flow.h"
#include "engine/heap.h"
#include "engine/log.h"
#include "engine/period_list.h"
#include "engine/transport.h"

// Head of the creation-order list linked through `next`. It is the first segment created, whatever
// its place in the river. new_river_segment appends behind it, and destroy_river_segment moves it
// on when the head itself is unlinked.
river_segment *river_mouth = nullptr;
// Kept so that an append needs no walk of the list. Any unlink of the last element must move it
// back to the element before.
static river_segment *seg_list_tail = nullptr;
// Changes of the creation-order list (see segment_list_version).
static uint64_t seg_list_changes = 0;
// Species records by index. Releases and other records hold pointers into it (species,
// &species::stock), and allocate_species clears and refills it, so pointers taken before that call
// no longer refer to live elements.
std::vector<species> specs;
int32_t num_specs = 0;
std::vector<std::string> spec_names;
// Names used when allocate_species finds no species count set.
const char *const dflt_spec_names[DEFAULT_NUM_SPECS] = {
    "Chinook 0", "Chinook 1", "Coho", "Sockeye", "Steelhead"};
std::vector<std::unique_ptr<stock>> stocks;
run_struct run;
// The run that activate_release, delete_release, remove_all_releases and find_release work on.
// reset_all_releases always works on `run` itself, whatever this points at.
run_struct *current = &run;
rel_site *release_site = nullptr;
tributary *tributary_list = nullptr;
mortality_switches mortality_type;
std::vector<river_segment *> dams;
int32_t num_dams = 0;
std::vector<river_segment *> phouses;
int32_t num_powerhouses = 0;

// Frees the three period structures a dam owns. reset_all_spill nulls two of them after destroying
// them, so they are not destroyed a second time here.
dam_part::~dam_part() {
    destroy_period_struct(fish_spill);
    destroy_period_struct(planned_spill);
    destroy_period_struct(powerhouse_schedule);
}

// Each per-game record gives its passage block back to the heap it came from (clear_seg_data takes
// it with heap_alloc).
rls_seg_data::~rls_seg_data() { heap_free(passage); }

// ---------------------------------------------------------------------------
// Time of day. Times are hhmm numbers; slice k runs from 600k to 600(k+1).
// Night is before 0600 and after 2000; a slice is night when at least three
// hours of it lie in the night.
int is_night(int slice) {
    // Worked cases: slice 0 is 0000-0600, with all 600 before 0600, so night. Slice 1 is
    // 0600-1200, neither test holds, so day. Slice 3 ends at 2400, 400 after 2000, so night.
    const int start = 600 * slice;
    const int end = 600 * (slice + 1);
    if (start < 600 && 600 - start >= 300) return 1;
    if (end > 2000 && end - 2000 >= 300) return 1;
    return 0;
}

// Builds the labels once, on the first call (function-local static), e.g. slice 1 gives
// "0600-1200". Nine characters plus the terminator fit the 12-byte rows. Slices outside
// 0..SLICES_PER_DAY-1 give an empty string, not null.
const char *sub_periods(int slice) {
    struct labels {
        char text[SLICES_PER_DAY][12];
        labels() {
            for (int k = 0; k < SLICES_PER_DAY; ++k)
                std::snprintf(text[k], sizeof text[k], "%4.4d-%4.4d", 600 * k, 600 * (k + 1));
        }
    };
    static const labels table;
    if (slice < 0 || slice >= SLICES_PER_DAY) return "";
    return table.text[slice];
}

// ---------------------------------------------------------------------------
// Segments.

static bool same_name_nocase(const std::string &a, const char *b) {
    // A null name never matches. Lengths are compared first, then characters through tolower. The
    // cast to unsigned char keeps bytes above 127 in the range tolower accepts.
    if (!b) return false;
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Before allocate_species has set a count, the per-species arrays of segments are sized for the
// default species, the same count allocate_species falls back to.
static int species_array_size() { return num_specs > 0 ? num_specs : DEFAULT_NUM_SPECS; }

// Replaces any earlier species_data with default-constructed entries, one per species. A segment
// without a dam part gets the same out-of-memory message and -1 as a failed allocation.
int allocate_dam_species(river_segment *seg) {
    if (!seg || !seg->dam) {
        std::fputs("Error: no mem for dam species structs!\n", stderr);
        return -1;
    }
    try {
        seg->dam->species_data.assign(static_cast<size_t>(species_array_size()), dam_species{});
    } catch (const std::bad_alloc &) {
        std::fputs("Error: no mem for dam species structs!\n", stderr);
        return -1;
    }
    return 0;
}

// Sets every species' predator mean for the reach to 0, replacing earlier values. It returns -1
// both for a missing reach part and for a failed allocation.
int allocate_reach_species(river_segment *seg) {
    if (!seg || !seg->reach) {
        std::fputs("Error: no mem for reach species structs!\n", stderr);
        return -1;
    }
    try {
        seg->reach->pred_mean.assign(static_cast<size_t>(species_array_size()), 0.0f);
    } catch (const std::bad_alloc &) {
        std::fputs("Error: no mem for reach species structs!\n", stderr);
        return -1;
    }
    return 0;
}

// Each allocation failure deletes the segment before it is linked, so the creation-order list only
// receives complete segments. Types other than dam, powerhouse, reach and headwater get no type
// part.
river_segment *new_river_segment(int type) {
    river_segment *seg = new (std::nothrow) river_segment;
    if (!seg) return nullptr;
    seg->seg_type = type;
    switch (type) {
    case DAM_SEG:
    case POWERHOUSE_SEG:
        seg->dam.reset(new (std::nothrow) dam_part);
        if (!seg->dam) {
            delete seg;
            return nullptr;
        }
        seg->type_part = seg->dam.get();
        if (allocate_dam_species(seg) != 0) {
            delete seg;
            return nullptr;
        }
        break;
    case REACH_SEG: {
        seg->reach.reset(new (std::nothrow) reach_part);
        if (!seg->reach) {
            delete seg;
            return nullptr;
        }
        seg->type_part = seg->reach.get();
        reach_part &r = *seg->reach;
        // Reach dimensions start at -1 rather than 0.
        r.volume = r.surface_area = r.width = r.depth = -1.0f;
        r.upper_depth = r.lower_depth = r.slope = -1.0f;
        if (allocate_reach_species(seg) != 0) {
            delete seg;
            return nullptr;
        }
        break;
    }
    case HEADWATER_SEG:
        seg->headw.reset(new (std::nothrow) headwater_part);
        if (!seg->headw) {
            delete seg;
            return nullptr;
        }
        seg->type_part = seg->headw.get();
        seg->headw->flow_min = 0.02f;
        break;
    default:
        break;
    }
    // The new segment goes to the end of the creation-order list, and the change counter moves so
    // that segment_list_version readers see the list changed.
    if (!river_mouth) {
        river_mouth = seg;
    } else {
        seg_list_tail->next = seg;
    }
    seg_list_tail = seg;
    ++seg_list_changes;
    return seg;
}

// Returns 1, doing nothing, for null or for a segment already tied into the river through up, fork
// or down. Otherwise it returns 0 after deleting it, even when it was not found in the
// creation-order list.
int destroy_river_segment(river_segment *seg) {
    if (!seg) return 1;
    if (seg->up || seg->fork || seg->down) {
        log_msg(L_ERROR, "YO: Someone somewhere is being stupid. Removing a \n");
        log_msg(L_ERROR, "\triver segment that has already been sorted into \n");
        log_msg(L_ERROR, "\tthe river sequence causes massive problems. This\n");
        log_msg(L_ERROR, "\tattempt failed. River segment name is {%s}.\n", seg->seg_name.c_str());
        return 1;
    }
    // Unlink from the creation-order list.
    river_segment *before = nullptr;
    river_segment *s = river_mouth;
    while (s && s != seg) {
        before = s;
        s = s->next;
    }
    if (s == seg) {
        if (before)
            before->next = seg->next;
        else
            river_mouth = seg->next;
        if (seg_list_tail == seg) seg_list_tail = before;
    }
    seg->next = nullptr;
    // Transport and basin removal is done for dams only, not for powerhouse segments.
    if (seg->seg_type == DAM_SEG) {
        remove_transport(seg);
        remove_basin(seg);
    }
    if (seg->dam) {
        // The chain of additional powerhouses is destroyed along with the dam. Each powerhouse's
        // own link is read and then cleared before the recursive call, so that call does not walk
        // the rest of the chain again.
        river_segment *ph = seg->dam->additional_powerhouse;
        seg->dam->additional_powerhouse = nullptr;
        while (ph) {
            river_segment *after = ph->dam ? ph->dam->additional_powerhouse : nullptr;
            if (ph->dam) ph->dam->additional_powerhouse = nullptr;
            destroy_river_segment(ph);
            ph = after;
        }
    }
    delete seg;
    ++seg_list_changes;
    return 0;
}

// A number that moves on every add, remove or wholesale clear of the creation-order list. Callers
// compare two readings to learn whether cached segment lists are stale.
uint64_t segment_list_version() { return seg_list_changes; }

// First segment in creation order with the given type and a name equal to `name` ignoring case.
// Null when none matches or `name` is null.
river_segment *find_seg_by_name(river_segment *list, int type, const char *name) {
    for (river_segment *s = list; s; s = s->next) {
        if (s->seg_type == type && same_name_nocase(s->seg_name, name)) return s;
    }
    return nullptr;
}

river_segment *find_seg_by_abbrev(river_segment *list, const char *abbrev) {
    for (river_segment *s = list; s; s = s->next) {
        // Segments without an abbreviation are skipped, so an empty query never matches.
        if (!s->abbrev.empty() && same_name_nocase(s->abbrev, abbrev)) return s;
    }
    return nullptr;
}

// Gives every segment after all segments reachable from it through up and fork, root last.
// Example: root A with up B and fork C is visited A, C, B; reversed, that gives B, C, A. An
// explicit stack keeps long rivers from deepening the call stack.
std::vector<river_segment *> headwaters_first_order(river_segment *root) {
    // Segment first, then its fork branch, then its up branch, read
    // backwards: up branch, fork branch, segment.
    std::vector<river_segment *> order;
    std::vector<river_segment *> pending;
    if (root) pending.push_back(root);
    while (!pending.empty()) {
        river_segment *s = pending.back();
        pending.pop_back();
        order.push_back(s);
        if (s->up) pending.push_back(s->up);
        if (s->fork) pending.push_back(s->fork);
    }
    std::reverse(order.begin(), order.end());
    return order;
}

// Steps toward first_point within the segment. Past the segment's first point it goes to the next
// segment down, skipping that segment's last point and returning the one before it. A segment with
// a single point is passed over. A downstream segment with no points, or the end of the river,
// gives null.
point *next_downstream_point(river_segment *seg, point *pt) {
    if (!pt) return nullptr;
    if (pt->prev) return pt->prev;
    for (river_segment *s = seg ? seg->down : nullptr; s; s = s->down) {
        if (!s->last_point) return nullptr;
        if (s->last_point->prev) return s->last_point->prev;
    }
    return nullptr;
}

point *next_upstream_point(river_segment *seg, point *pt) {
    if (!pt) return nullptr;
    if (pt->next) return pt->next;
    for (river_segment *s = seg ? seg->up : nullptr; s; s = s->up) {
        if (!s->first_point) return nullptr;
        if (s->first_point->next) return s->first_point->next;
    }
    return nullptr;
}

// The point is owned by seg->points before it is linked. If push_back fails, the unique_ptr frees
// it and the segment's links are left as they were.
point *add_seg_point(river_segment *seg, float lat, float lon) {
    if (!seg) return nullptr;
    std::unique_ptr<point> owned(new (std::nothrow) point);
    if (!owned) return nullptr;
    point *p = owned.get();
    p->lat = lat;
    p->lon = lon;
    try {
        seg->points.push_back(std::move(owned));
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    if (seg->last_point) {
        seg->last_point->next = p;
        p->prev = seg->last_point;
    } else {
        seg->first_point = p;
    }
    seg->last_point = p;
    return p;
}

// Appends at the end of the global site list through a pointer to the last `next`. A null name
// leaves the name empty. Null on no memory, with nothing linked.
rel_site *new_release_site(const char *name) {
    rel_site *site = new (std::nothrow) rel_site;
    if (!site) return nullptr;
    try {
        if (name) site->name = name;
    } catch (const std::bad_alloc &) {
        delete site;
        return nullptr;
    }
    rel_site **tail = &release_site;
    while (*tail) tail = &(*tail)->next;
    *tail = site;
    return site;
}

// Same appending rule as release sites, on the tributary list.
tributary *new_tributary(const char *name) {
    tributary *trib = new (std::nothrow) tributary;
    if (!trib) return nullptr;
    try {
        if (name) trib->name = name;
    } catch (const std::bad_alloc &) {
        delete trib;
        return nullptr;
    }
    tributary **tail = &tributary_list;
    while (*tail) tail = &(*tail)->next;
    *tail = trib;
    return trib;
}

// ---------------------------------------------------------------------------
// Species and stocks.

int allocate_species() {
    if (num_specs == 0) {
        num_specs = DEFAULT_NUM_SPECS;
        spec_names.assign(dflt_spec_names, dflt_spec_names + DEFAULT_NUM_SPECS);
    }
    if (spec_names.size() < static_cast<size_t>(num_specs))
        spec_names.resize(static_cast<size_t>(num_specs));
    specs.clear();
    specs.resize(static_cast<size_t>(num_specs));
    return 0;
}

// Index of a pointer into `specs`, or -1 when it lies outside the vector or is null. std::less
// gives a total order even for pointers into other arrays, where a plain < would not.
int species_index(const species *spec) {
    if (!spec || specs.empty()) return -1;
    const species *first = specs.data();
    const species *last = first + specs.size();
    if (std::less<const species *>()(spec, first) || !std::less<const species *>()(spec, last))
        return -1;
    return static_cast<int>(spec - first);
}

// Null when memory runs out; a null name leaves the name empty.
stock *construct_stock(const char *name) {
    stock *st = new (std::nothrow) stock;
    if (st && name) st->name = name;
    return st;
}

// Returns the new size of `stocks`, that is the 1-based number of the new stock, or 0 when it
// could not be built.
int new_global_stock(const char *name) {
    stock *st = construct_stock(name);
    if (!st) return 0;
    stocks.emplace_back(st);
    return static_cast<int>(stocks.size());
}

// Deletes the stock and nulls the caller's pointer, so a second call does nothing.
void destroy_stock(stock **st) {
    if (!st) return;
    delete *st;
    *st = nullptr;
}

// ---------------------------------------------------------------------------
// Real-time information.

rtinfo *construct_rtinfo(const char *name) {
    rtinfo *rt = new (std::nothrow) rtinfo;
    if (rt && name) rt->stock_name = name;
    return rt;
}

void destroy_rtinfo(std::unique_ptr<rtinfo> *holder) {
    if (holder) holder->reset();
}

// Only the stock name and data date are copied. A null record gives a default-constructed rtinfo.
rtinfo *clone_rtinfo(const rtinfo *record) {
    rtinfo *rt = new (std::nothrow) rtinfo;
    if (rt && record) {
        rt->stock_name = record->stock_name;
        rt->data_date = record->data_date;
    }
    return rt;
}

// Returns 0, changing nothing, when either argument is null. A name that is the record's own
// buffer needs no assignment.
int rt_reset_name(rtinfo *record, const char *name) {
    if (!record || !name) return 0;
    if (name == record->stock_name.c_str()) return 1;
    record->stock_name = name;
    return 1;
}

// ---------------------------------------------------------------------------
// Releases.

static void free_path(release *rls) {
    // Deleting each element destroys its per-game records and so returns their passage blocks.
    // dam_rls_seg is cleared together with the path.
    rls_seg *e = rls->path;
    while (e) {
        rls_seg *after = e->next;
        delete e;  // returns every passage block to the heap
        e = after;
    }
    rls->path = nullptr;
    rls->dam_rls_seg = nullptr;
}

// Resets every field to its value-initialized state except the list links. Then it sets the
// defaults: the first release site, the first species and its own stock when species exist, 100000
// fish at the first step, start day 80 and smolt onset and finish on day 70.
static void set_release_defaults(release *rls) {
    release *next = rls->next;
    release *prev = rls->prev;
    *rls = release{};
    rls->next = next;
    rls->prev = prev;
    rls->site = release_site;
    rls->number[0] = 100000.0f;
    if (!specs.empty()) {
        rls->species = &specs[0];
        rls->stock = &specs[0].stock;
    }
    rls->start_date = 80;
    rls->smolt_onset = 70;
    rls->smolt_finish = 70;
    rls->length = 0.0f;
}

// ---------------------------------------------------------------------------
// Places of broken-stick values.

namespace {

// The names of places, numbered from 1 in the order first seen: windows by
// their names, files by their absolute paths. Data files are read by the
// main thread or by a run's thread, never both at once; the lock keeps the
// table whole all the same.
struct place_files {
    // Windows and files share one numbering, since both index `names`.
    std::mutex lock;
    // Entry 0 is an empty name, so numbers start at 1 and 0 means no place. A deque keeps earlier
    // strings in place when names are added, so pointers returned by place_file_name stay valid.
    std::deque<std::string> names{std::string()}; // names stay where they are
    std::unordered_map<std::string, int32_t> windows;
    std::unordered_map<std::string, int32_t> files;
};

place_files &places() {
    // Never deleted, so the table stays usable up to the end of the process, including from
    // destructors of other static objects.
    static place_files *table = new place_files; // lives to the end of the process
    return *table;
}

std::string working_directory() {
    return current_working_directory();
}

// The directory the program was started in, taken before main runs: the
// working directory may change later (the Monte Carlo tool moves it).
const std::string start_directory = working_directory();

// The absolute path of a file: its canonical path when it exists, else the
// name joined to the working directory.
std::string absolute_path(const char *path) {
    // realpath resolves links and `..` for existing files. For a missing file the name is only
    // joined to the working directory, so "a" and "./a" give different keys.
    char canon[PATH_MAX];
    if (realpath(path, canon)) return canon;
    if (path[0] == '/') return path;
    return working_directory() + "/" + path;
}

// The name a message gives a file: relative to the start directory when it
// lies below it, else absolute.
std::string shown_name(const std::string &absolute) {
    // Example with start "/work": "/work/data/x.dat" is shown as "data/x.dat". "/work2/x" fails
    // the check for '/' after the prefix and stays absolute, as does "/work/" itself. A start of
    // "/" or an empty start shows every path absolute.
    const std::string &start = start_directory;
    if (start.empty() || start == "/" || absolute.size() <= start.size() + 1 ||
        absolute.compare(0, start.size(), start) != 0 || absolute[start.size()] != '/')
        return absolute;
    return absolute.substr(start.size() + 1);
}

// The number of `key` in `numbers`, a new one named `name` when `add`; 0
// when not found and not added.
int32_t place_number(std::unordered_map<std::string, int32_t> &numbers, const std::string &key,
                     const std::string &name, bool add) {
    // Lookup and insertion happen under one lock, so two threads adding the same key get one
    // number. `key` is what is matched (an absolute path or a window name), and `name` is what
    // place_file_name returns for the number.
    place_files &t = places();
    std::lock_guard<std::mutex> hold(t.lock);
    auto found = numbers.find(key);
    if (found != numbers.end()) return found->second;
    if (!add) return 0;
    t.names.push_back(name);
    const int32_t number = static_cast<int32_t>(t.names.size() - 1);
    numbers.emplace(key, number);
    return number;
}

// Sets the file and line of one member of a triple and clears its window. Lines below 1 are stored
// as 0.
void note(triple_places &at, value_place triple_places::*which, const char *path, int line) {
    at.*which = value_place{place_file_path(path), line > 0 ? line : 0, 0};
}

// Member pointers to the low, mean and high values of one broken-stick parameter and to the record
// of where each was set.
template <typename Record>
struct triple_fields {
    float Record::*low, Record::*mean, Record::*high;
    triple_places Record::*at;
};

// Finds which triple, and which of its three values, `field` is, and notes the place there. A
// field in no triple of the table is ignored.
template <typename Record, size_t N>
void note_in(const triple_fields<Record> (&table)[N], Record &record, float Record::*field,
             const char *path, int line) {
    for (const triple_fields<Record> &t : table) {
        if (field == t.low) return note(record.*(t.at), &triple_places::low, path, line);
        if (field == t.mean) return note(record.*(t.at), &triple_places::mean, path, line);
        if (field == t.high) return note(record.*(t.at), &triple_places::high, path, line);
    }
}

// The order of rows here fixes the order in which visit_river_triples reaches the values, and so
// the layout of the vector from all_value_places.
const triple_fields<dam_species> dam_triples[] = {
    {&dam_species::spill_mort_low, &dam_species::spill_mort_mean, &dam_species::spill_mort_high,
     &dam_species::spill_mort_at},
    {&dam_species::bypass_mort_low, &dam_species::bypass_mort_mean, &dam_species::bypass_mort_high,
     &dam_species::bypass_mort_at},
    {&dam_species::turbine_mort_low, &dam_species::turbine_mort_mean, &dam_species::turbine_mort_high,
     &dam_species::turbine_mort_at},
    {&dam_species::transport_mort_low, &dam_species::transport_mort_mean,
     &dam_species::transport_mort_high, &dam_species::transport_mort_at},
    {&dam_species::day_fge_low, &dam_species::day_fge_mean, &dam_species::day_fge_high,
     &dam_species::day_fge_at},
    {&dam_species::night_fge_low, &dam_species::night_fge_mean, &dam_species::night_fge_high,
     &dam_species::night_fge_at},
};

const triple_fields<species> species_triples[] = {
    {&species::reach_pred_coef_low, &species::reach_pred_coef_mean, &species::reach_pred_coef_high,
     &species::reach_pred_coef_at},
    {&species::tailrace_pred_coef_low, &species::tailrace_pred_coef_mean,
     &species::tailrace_pred_coef_high, &species::tailrace_pred_coef_at},
    {&species::forebay_pred_coef_low, &species::forebay_pred_coef_mean,
     &species::forebay_pred_coef_high, &species::forebay_pred_coef_at},
};

const triple_fields<stock> stock_triples[] = {
    {&stock::migr_var_coef_low, &stock::migr_var_coef_mean, &stock::migr_var_coef_high,
     &stock::migr_var_coef_at},
};

// Calls visit(places, low, mean, high) for every broken-stick parameter of
// the table in the record.
template <typename Record, size_t N, typename Visit>
void visit_triples(const triple_fields<Record> (&table)[N], Record &record, Visit &visit) {
    // Passes references, so `visit` may change the places and read the values' addresses.
    for (const triple_fields<Record> &t : table)
        visit(record.*(t.at), record.*(t.low), record.*(t.mean), record.*(t.high));
}

// visit_triples over every dam and powerhouse, species (with its own
// stock) and stock of the river, in that order.
template <typename Visit>
void visit_river_triples(Visit visit) {
    // Segments are visited in creation order, each dam or powerhouse through its per-species data.
    // Then each species with its own stock, then the global stocks, skipping null entries.
    for (river_segment *s = river_mouth; s; s = s->next)
        if (s->dam)
            for (dam_species &d : s->dam->species_data) visit_triples(dam_triples, d, visit);
    for (species &sp : specs) {
        visit_triples(species_triples, sp, visit);
        visit_triples(stock_triples, sp.stock, visit);
    }
    for (auto &st : stocks)
        if (st) visit_triples(stock_triples, *st, visit);
}

} // namespace

// The number of a window name, added on first use; 0 for a null or empty name.
int32_t place_file(const char *window) {
    if (!window || !*window) return 0;
    return place_number(places().windows, window, window, true);
}

// The number of a file, added on first use. Its shown name is relative to the start directory when
// the file lies below it.
int32_t place_file_path(const char *path) {
    if (!path || !*path) return 0;
    // The readers give canonical paths: a file seen before is found
    // without asking the system again.
    if (path[0] == '/')
        if (const int32_t known = place_number(places().files, path, std::string(), false)) return known;
    const std::string absolute = absolute_path(path);
    return place_number(places().files, absolute, shown_name(absolute), true);
}

// An empty string for 0 or for a number never handed out. The returned pointer stays valid, since
// names are never moved or removed.
const char *place_file_name(int32_t file) {
    place_files &t = places();
    std::lock_guard<std::mutex> hold(t.lock);
    if (file <= 0 || static_cast<size_t>(file) >= t.names.size()) return "";
    return t.names[static_cast<size_t>(file)].c_str();
}

// Records the file and line that set one value of a dam's broken-stick parameter; fields outside
// dam_triples are ignored.
void note_value_place(dam_species &record, float dam_species::*field, const char *path, int line) {
    note_in(dam_triples, record, field, path, line);
}

void note_value_place(species &record, float species::*field, const char *path, int line) {
    note_in(species_triples, record, field, path, line);
}

void note_value_place(stock &record, float stock::*field, const char *path, int line) {
    note_in(stock_triples, record, field, path, line);
}

// Finds the triple member at that address by scanning all records, then marks it as set in the
// window with no file or line. An address that is no triple member changes nothing.
void note_window_place(const float *value, const char *window) {
    if (!value) return;
    value_place *found = nullptr;
    visit_river_triples([&](triple_places &at, float &low, float &mean, float &high) {
        if (value == &low) found = &at.low;
        else if (value == &mean) found = &at.mean;
        else if (value == &high) found = &at.high;
    });
    if (found) *found = value_place{0, 0, place_file(window)};
}

// A snapshot of every place in visit order, for restore_value_places.
std::vector<triple_places> all_value_places() {
    std::vector<triple_places> out;
    visit_river_triples([&](triple_places &at, float &, float &, float &) { out.push_back(at); });
    return out;
}

// Pairs places by position only. It refuses a snapshot of another length, but with equal counts it
// assumes the same segments, species and stocks in the same order as when the snapshot was taken.
bool restore_value_places(const std::vector<triple_places> &places) {
    size_t n = 0;
    visit_river_triples([&](triple_places &, float &, float &, float &) { ++n; });
    if (n != places.size()) return false;
    size_t i = 0;
    visit_river_triples([&](triple_places &at, float &, float &, float &) { at = places[i++]; });
    return true;
}

// After `path` has been written with the given value lines, places that point to that file move to
// the line each value now has. A value no longer written, or given a line below 1, loses its
// place. Places set in a window, or in other files, stay. A file never numbered changes nothing.
void move_value_places(const char *path, const std::vector<value_at_line> &lines) {
    if (!path || !*path) return;
    const int32_t file = place_number(places().files, absolute_path(path), std::string(), false);
    if (file == 0) return;
    std::unordered_map<const float *, int32_t> written;
    // When a value appears twice, the later line is the one kept.
    for (const value_at_line &l : lines) written[l.value] = l.line;
    auto move = [&](value_place &p, const float &value) {
        if (p.window != 0 || p.file != file) return;
        auto found = written.find(&value);
        p = found != written.end() && found->second > 0 ? value_place{file, found->second, 0} : value_place{};
    };
    visit_river_triples([&](triple_places &at, float &low, float &mean, float &high) {
        move(at.low, low);
        move(at.mean, mean);
        move(at.high, high);
    });
}

// With a null source, copy_release gives the new release its defaults. Null when memory runs out.
release *construct_release() {
    release *rls = new (std::nothrow) release;
    if (rls) copy_release(nullptr, rls);
    return rls;
}

// Copying into itself does nothing. Otherwise the target's real-time record and path are dropped
// first, so neither is left over from its earlier contents.
void copy_release(const release *source, release *target) {
    if (!target || source == target) return;
    target->rtinfo.reset();
    free_path(target);
    if (!source) {
        set_release_defaults(target);
        return;
    }
    // The target keeps its own list links; it never takes the source's
    // links or path, which would leave two releases owning one path.
    release *next = target->next;
    release *prev = target->prev;
    target->site = source->site;
    target->species = source->species;
    target->stock = source->stock;
    target->start_date = source->start_date;
    target->smolt_onset = source->smolt_onset;
    target->smolt_finish = source->smolt_finish;
    target->length = source->length;
    target->vitality = source->vitality;
    target->vitality_change = source->vitality_change;
    target->migr_draw = source->migr_draw;
    std::memcpy(target->number, source->number, sizeof target->number);
    target->total_released = source->total_released;
    target->stats = source->stats;
    target->age_ref_day = source->age_ref_day;
    target->next = next;
    target->prev = prev;
    // The real-time record is cloned rather than shared. A failed clone is logged as fatal, and
    // the target keeps no record.
    if (source->rtinfo) {
        target->rtinfo.reset(clone_rtinfo(source->rtinfo.get()));
        if (!target->rtinfo) log_msg(L_FATAL, "out of mem for new realtime data!\n");
    }
}

// A release is taken as listed when it has a predecessor or is the head of `r`.
static bool in_list(const run_struct *r, const release *rls) {
    return rls->prev || r->releases == rls;
}

// Works on a listed or unlisted release alike. The release ends with both links null.
static void unlink_release(run_struct *r, release *rls) {
    if (rls->prev)
        rls->prev->next = rls->next;
    else if (r->releases == rls)
        r->releases = rls->next;
    if (rls->next) rls->next->prev = rls->prev;
    rls->next = rls->prev = nullptr;
}

// Moves the release to the head of the current run's list, even if it was already listed. Then it
// rebuilds its path: one element per segment from the site's segment down through `down` to the
// end of the river.
void activate_release(release *rls) {
    if (!rls) return;
    if (in_list(current, rls)) unlink_release(current, rls);
    rls->prev = nullptr;
    rls->next = current->releases;
    if (current->releases) current->releases->prev = rls;
    current->releases = rls;

    free_path(rls);
    rls_seg *last = nullptr;
    for (river_segment *s = rls->site ? rls->site->seg : nullptr; s; s = s->down) {
        rls_seg *e = new (std::nothrow) rls_seg;
        // On no memory the path stops here, shorter than the river, and the error is logged. A
        // release without a site gets no path.
        if (!e) {
            log_msg(L_ERROR, "no rls seg mem for release %s\n", rls->site->name.c_str());
            break;
        }
        e->seg = s;
        e->prev = last;
        if (last)
            last->next = e;
        else
            rls->path = e;
        last = e;
    }
}

// Does not unlink; the caller must take the release out of any list first, as delete_release does.
void free_release(release *rls) {
    if (!rls) return;
    free_path(rls);
    delete rls;
}

void delete_release(release *rls) {
    if (!rls) return;
    unlink_release(current, rls);
    free_release(rls);
}

// Unlinks before freeing, so the head always moves to the next release and the loop ends when the
// list is empty.
static void delete_all_of(run_struct *r) {
    while (r->releases) {
        release *rls = r->releases;
        unlink_release(r, rls);
        free_release(rls);
    }
}

// remove_all_releases empties the run `current` points at; reset_all_releases always empties
// `run`.
void remove_all_releases() { delete_all_of(current); }
void reset_all_releases() { delete_all_of(&run); }

static const char *release_name(const release *rls) {
    return rls->site ? rls->site->name.c_str() : "";
}

// Makes room for `games` record pointers in a path element; false after the
// fatal message when there is no memory for them.
static bool grow_game_pointers(rls_seg *e, size_t games, const release *rls) {
    if (e->game_data.size() >= games) return true;
    const bool first = e->game_data.empty();
    try {
        e->game_data.resize(games);
    } catch (const std::bad_alloc &) {
        log_msg(L_FATAL, first ? "no mem for data ptrs for release %s\n" : "cannot realloc data ptrs for release %s\n",
                release_name(rls));
        return false;
    }
    return true;
}

// Returns 1 for a null release or no games (nothing to do) and on success, and 0 after a fatal
// message. Records already present are kept, so a second call only fills the gaps.
int alloc_seg_data(release *rls, int games) {
    if (!rls || games <= 0) return 1;
    for (rls_seg *e = rls->path; e; e = e->next) {
        if (!grow_game_pointers(e, static_cast<size_t>(games), rls)) return 0;
        for (int g = 0; g < games; ++g) {
            if (e->game_data[g]) continue;
            e->game_data[g].reset(new (std::nothrow) rls_seg_data);
            if (!e->game_data[g]) {
                log_msg(L_FATAL, "no mem for game %d data for release %s\n", g, release_name(rls));
                return 0;
            }
        }
    }
    return 1;
}

// Optional vectors may be absent; null ones are skipped.
static void zero_vector(float *v) {
    if (v) std::memset(v, 0, sizeof(float) * STEPS_IN_SEASON);
}

// The live record of the game first; else kept statistics, unless marked STATS_NOT_KEPT; else
// null, also for negative games.
const rls_stats *game_statistics(const rls_seg *e, int game) {
    if (!e || game < 0) return nullptr;
    const size_t g = static_cast<size_t>(game);
    if (g < e->game_data.size() && e->game_data[g]) return &e->game_data[g]->stats;
    if (g < e->kept_stats.size() && e->kept_stats[g].computed != STATS_NOT_KEPT)
        return &e->kept_stats[g];
    return nullptr;
}

// Games with either a live record or kept statistics count, so the larger of the two sizes.
size_t game_count(const rls_seg *e) {
    return e ? std::max(e->game_data.size(), e->kept_stats.size()) : 0;
}

// Two half-day steps per day left in the season from the start day, kept within
// 0..STEPS_IN_SEASON. Example: ten days left give 20 steps; a start on or after the season's last
// day gives 0.
int release_season_steps(const release *rls) {
    if (!rls) return 0;
    return std::clamp(2 * (DAYS_IN_SEASON - rls->start_date), 0, STEPS_IN_SEASON);
}

// Sums the fish released at steps beyond the season's remaining length; these can never pass
// within the season.
float fish_after_season(const release *rls) {
    float n = 0.0f;
    for (int k = release_season_steps(rls); k < STEPS_IN_SEASON; ++k) n += rls->number[k];
    return n;
}

// "Generic" when there is no stock or the stock is the species' own.
const char *release_stock_name(const release *rls) {
    if (!rls->stock || (rls->species && rls->stock == &rls->species->stock)) return "Generic";
    return rls->stock->name.c_str();
}

// Example: "Site (Coho, Generic, day 80)". A missing site or species leaves that part empty.
std::string release_name(const release *rls, bool with_day) {
    std::string name = rls->site ? rls->site->name : std::string();
    name += " (";
    if (rls->species) name += rls->species->name;
    name += ", ";
    name += release_stock_name(rls);
    if (with_day) name += ", day " + std::to_string(rls->start_date);
    name += ")";
    return name;
}

// For every path element: makes sure the game has a record, taking `spare` before allocating a new
// one, then clears it for a new run of that game. Returns 0 after a fatal message.
int clear_seg_data(release *rls, int game) {
    if (!rls || game < 0) return 0;
    const size_t g = static_cast<size_t>(game);
    for (rls_seg *e = rls->path; e; e = e->next) {
        if (!grow_game_pointers(e, g + 1, rls)) return 0;
        if (!e->game_data[g]) {
            if (e->spare) {
                e->game_data[g] = std::move(e->spare);
            } else {
                e->game_data[g].reset(new (std::nothrow) rls_seg_data);
                if (!e->game_data[g]) {
                    log_msg(L_FATAL, "no mem for game %d data for release %s\n", game,
                            release_name(rls));
                    return 0;
                }
            }
        }
        rls_seg_data &d = *e->game_data[g];
        d.censored = 0.0f;
        d.stats = rls_stats{};
        // A reused block is cleared only between the dirty bounds it recorded; a new heap block is
        // cleared in full.
        if (d.passage) {
            // Only the steps that may be in use need clearing.
            const int first = std::max(0, d.passage_dirty_first);
            const int last = std::min(STEPS_IN_SEASON - 1, d.passage_dirty_last);
            if (first <= last)
                std::memset(d.passage + first, 0,
                            sizeof(float) * static_cast<size_t>(last - first + 1));
        } else {
            d.passage = static_cast<float *>(heap_alloc());
            if (!d.passage) {
                log_msg(L_DEBUG, "Out of heap memory...realloc'ing\n");
                // Heap exhausted: a count of 0 makes heap_init grow the heap, and the allocation
                // is tried once more.
                heap_init(PASSAGE_BLOCK_SIZE, 0);
                d.passage = static_cast<float *>(heap_alloc());
                if (!d.passage) {
                    log_msg(L_FATAL, "No memory for output heap!\n");
                    return 0;
                }
            }
            zero_vector(d.passage);
        }
        // From here the model writes anywhere in it.
        d.passage_dirty_first = 0;
        d.passage_dirty_last = STEPS_IN_SEASON - 1;
        zero_vector(d.collected.get());
        zero_vector(d.transported_in.get());
        zero_vector(d.entering.get());
        zero_vector(d.turbine_entry.get());
        zero_vector(d.bypass_entry.get());
        zero_vector(d.spillway_entry.get());
        zero_vector(d.bypass_exit.get());
        zero_vector(d.turbine_exit.get());
        zero_vector(d.spillway_exit.get());
        zero_vector(d.transport_exit.get());
    }
    // Only the first path element holds the fish that fall beyond the season. The loop above has
    // given it a record for this game.
    if (rls->path) rls->path->game_data[g]->censored = fish_after_season(rls);
    return 1;
}

// Gives every release of the current run its records for `games` games, then sizes the passage
// heap for one block per path element and game.
int alloc_all_game_ptrs(int games) {
    unsigned elements = 0;
    for (release *rls = current->releases; rls; rls = rls->next) {
        if (!alloc_seg_data(rls, games)) return 0;
        for (rls_seg *e = rls->path; e; e = e->next) ++elements;
    }
    const unsigned blocks = elements * static_cast<unsigned>(games > 0 ? games : 0);
    // With nothing to hold the heap is left as it is (a count of 0 would
    // make it grow).
    if (blocks == 0) return 1;
    const int r = heap_init(PASSAGE_BLOCK_SIZE, blocks);
    // heap_init returns 1 when reinitializing failed and other nonzero values when memory ran out.
    if (r == 1) {
        log_msg(L_ERROR, "Error reinitializing heap!\n");
        return 0;
    }
    if (r != 0) {
        log_msg(L_FATAL, "Out of memory!\n");
        return 0;
    }
    return 1;
}

// A null site or species matches any. The first match in the current run's list is returned.
release *find_release(const rel_site *site, const species *spec) {
    for (release *rls = current->releases; rls; rls = rls->next) {
        if ((!site || rls->site == site) && (!spec || rls->species == spec)) return rls;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------

void reset_all_spill() {
    // Only dam segments are reset, not powerhouses. The spill cap goes to 1000, all spill values
    // to 0, and both spill schedules are dropped. They are nulled after being destroyed so no
    // pointer to freed storage remains.
    for (river_segment *s = river_mouth; s; s = s->next) {
        if (s->seg_type != DAM_SEG || !s->dam) continue;
        dam_part &d = *s->dam;
        d.spill_cap = 1000.0f;
        std::memset(d.spill, 0, sizeof d.spill);
        destroy_period_struct(d.fish_spill);
        d.fish_spill = nullptr;
        destroy_period_struct(d.planned_spill);
        d.planned_spill = nullptr;
    }
}

// Removes transport from every dam that has it.
void reset_all_dams() {
    for (river_segment *s = river_mouth; s; s = s->next) {
        if (s->seg_type == DAM_SEG && s->dam && s->dam->transport) remove_transport(s);
    }
}

void destroy_river_records() {
    // Releases go first because their paths point at segments and at species deleted below. The
    // current run is emptied as well when it is not `run`.
    reset_all_releases();
    if (current != &run) remove_all_releases();
    river_segment *s = river_mouth;
    while (s) {
        river_segment *after = s->next;
        // Segments are deleted directly rather than through destroy_river_segment, so the
        // river-link check and transport and basin removal are not done here.
        delete s;
        s = after;
    }
    river_mouth = seg_list_tail = nullptr;
    ++seg_list_changes;
    while (release_site) {
        rel_site *after = release_site->next;
        delete release_site;
        release_site = after;
    }
    while (tributary_list) {
        tributary *after = tributary_list->next;
        delete tributary_list;
        tributary_list = after;
    }
    specs.clear();
    num_specs = 0;
    spec_names.clear();
    stocks.clear();
    dams.clear();
    num_dams = 0;
    phouses.clear();
    num_powerhouses = 0;
    mortality_type = mortality_switches{};
    // Every global goes back to its empty state, and `current` points at `run` again.
    run = run_struct{};
    current = &run;
}
