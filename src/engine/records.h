// The model's records: the river segments that form the river tree (dams,
// reaches, headwaters, additional powerhouses) with their points, the
// species and stocks, the release sites, the releases of fish with the path
// each takes to the river mouth and its per-game passage along that path,
// the run record, and the small operations that create, find, copy and
// free them.
//
// Season time base: 366 days (0..365); 732 half-day steps (2d, 2d+1 for day
// d); 1464 six-hour slices (4d+k, k = 0..3, hours 6k..6k+6 of day d). Fish
// vectors of a release count half-day steps from the start of its
// start_date. Flows in kcfs, depths and elevations in feet, reach lengths in
// miles, velocities in miles per half-day step.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/basin.h"
#include "engine/equation.h"
#include "engine/gas_dist.h"
#include "engine/translist.h"

struct period_list_struct;

// Sizes of the season's vectors.
constexpr int DAYS_IN_SEASON = 366;
constexpr int STEPS_IN_SEASON = 732;
constexpr int SLICES_IN_SEASON = 1464;
constexpr int STEPS_PER_DAY = 2;
constexpr int SLICES_PER_DAY = 4;

// Segment types (river_segment::seg_type).
constexpr int32_t DAM_SEG = 1;
constexpr int32_t REACH_SEG = 2;
constexpr int32_t HEADWATER_SEG = 3;
constexpr int32_t POWERHOUSE_SEG = 4;  // additional powerhouse of a dam

// Bits of river_segment::output_flags (the flags in force during a run).
constexpr uint32_t OUTPUT_PASSAGE = 1u;    // passage; at a reach also its input
constexpr uint32_t OUTPUT_TRANSPORT = 2u;  // transport vectors
constexpr uint32_t OUTPUT_ROUTING = 4u;    // route tracking at dams

// Bits of run_struct::runtime_settings.
constexpr uint32_t RT_SUPPRESS_VARIANCE = 1u;
constexpr uint32_t RT_PRED_DENSITY_BY_VOLUME = 2u;
constexpr uint32_t RT_AGE_DEPENDENT_FGE = 4u;

// Number of species used for per-species arrays before any are known.
constexpr int DEFAULT_NUM_SPECS = 5;

struct river_segment;
struct species;
struct stock;
struct release;

// A latitude/longitude point (degrees, north and east positive). The points
// of a segment run from its downstream end (first_point) to its upstream
// end (last_point); the junction point of two adjoining segments is held by
// both, each its own copy.
struct point {
    float lat = 0.0f;
    float lon = 0.0f;
    point *next = nullptr;  // next point upstream
    point *prev = nullptr;  // previous point downstream
};

// A tributary point joining a segment (filled by the river description).
struct tributary {
    tributary *next = nullptr;      // next in the list of all tributaries
    tributary *seg_next = nullptr;  // next tributary of the same segment
    std::string name;
    std::unique_ptr<point> pt;      // null until given
    river_segment *seg = nullptr;
    float rivermile = 0.0f;         // distance from the segment's downstream end
};

// A release site (filled by the river description).
struct rel_site {
    rel_site *next = nullptr;
    std::string name;
    std::unique_ptr<point> pt;      // null until given
    river_segment *seg = nullptr;
    float rivermile = 0.0f;         // distance from the segment's downstream end
};

// ---------------------------------------------------------------------------
// Where an input value was set: read at a line of a file (the file's number
// among the names of places), or applied in a window (the window's name,
// numbered the same way; file and line then 0). All 0 when neither set it.
// A file is named by its path relative to the directory the program was
// started in when it lies below it, else by its absolute path, so that the
// name finds the file from where the user started, whatever the working
// directory is later.
struct value_place {
    int32_t file = 0;
    int32_t line = 0;
    int32_t window = 0;
    bool operator==(const value_place &) const = default;
};

// Where the low, mean and high values of a broken-stick parameter were
// read, so that a triple refused by the checks is reported with its lines.
struct triple_places {
    value_place low, mean, high;
    bool operator==(const triple_places &) const = default;
};

// The number of a window's name among the names of places (the same name
// gives the same number for the life of the process; 0 for none).
int32_t place_file(const char *window);
// The number of a file among the names of places: the same file (by its
// absolute path; a relative path is taken from the working directory)
// gives the same number for the life of the process; 0 for none.
int32_t place_file_path(const char *path);
// The name of a place's number ("" for 0 or an unknown number).
const char *place_file_name(int32_t file);

// ---------------------------------------------------------------------------
// Per-species values of a dam (or additional powerhouse). Every
// (mean, low, high) triple is a broken-stick parameter.
struct dam_species {
    float spill_mort_mean = 0.0f, spill_mort_low = 0.0f, spill_mort_high = 0.0f;
    float bypass_mort_mean = 0.0f, bypass_mort_low = 0.0f, bypass_mort_high = 0.0f;
    float turbine_mort_mean = 0.0f, turbine_mort_low = 0.0f, turbine_mort_high = 0.0f;
    float transport_mort_mean = 0.0f, transport_mort_low = 0.0f, transport_mort_high = 0.0f;
    float mean_forebay_transit_time = 0.0f;
    float separation_prob = 0.0f;
    float predation_prob[4] = {};  // one per slice of the day
    float pred_density_forebay = 0.0f;
    float pred_density_tailrace = 0.0f;
    equation spill_equation{};
    equation fge_equation{};
    equation trans_mort_equation{};
    equation delay_equation{};
    float day_fge_mean = 0.0f, day_fge_low = 0.0f, day_fge_high = 0.0f;
    float night_fge_mean = 0.0f, night_fge_low = 0.0f, night_fge_high = 0.0f;
    triple_places spill_mort_at, bypass_mort_at, turbine_mort_at, transport_mort_at;
    triple_places day_fge_at, night_fge_at;
};

// Dam part (seg_type 1); an additional powerhouse (seg_type 4) has the same
// part and uses its powerhouse fields.
struct dam_part {
    std::vector<dam_species> species_data;  // one per species
    int32_t powerhouse_count = 0;   // powerhouses of the dam, itself included
    float powerhouse_capacity = 0.0f;  // kcfs
    float river_width = 0.0f;       // width of the adjoining reach, feet
    float tailrace_length = 0.0f;
    float floor_elevation = 0.0f;
    float forebay_elevation = 0.0f;
    float tailrace_elevation = 0.0f;
    float full_pool_head = 0.0f;
    float forebay_depth = 0.0f;
    float bypass_elevation = 0.0f;  // height above the floor after the defaults
    // A 0 written for either elevation stands for one not given (the depth
    // or head then gives it): the river description notes it, so the run
    // can say which elevation it takes instead.
    bool forebay_elevation_written_0 = false;
    bool tailrace_elevation_written_0 = false;
    float ngates = 0.0f;
    float gate_width = 0.0f;
    float pergate = 0.0f;           // spill per gate, kcfs
    float spillway_width = 0.0f;
    float basin_length = 0.0f;      // stilling basin length, feet
    float sgr = 0.0f;
    float spill[SLICES_IN_SEASON] = {};                   // final spill fraction
    float planned_spill_fraction[SLICES_IN_SEASON] = {};  // planned spill fraction
    period_list_struct *fish_spill = nullptr;     // fish spill hours (owned)
    period_list_struct *planned_spill = nullptr;  // planned spill fractions (owned)
    float spill_cap = 0.0f;         // kcfs
    int32_t spill_side = 0;         // 1 when the spillway is on the left bank
    float flow_max = 0.0f;
    float flow_min = 0.0f;
    float river_flow_min = 0.0f;
    float flow[DAYS_IN_SEASON] = {};
    river_segment *additional_powerhouse = nullptr;  // next powerhouse of the chain
    int32_t powerhouse_priority = 0;
    float powerhouse_threshold = 0.0f;  // kcfs
    period_list_struct *powerhouse_schedule = nullptr;  // hours of operation (owned)
    float phouse_flow_fraction[SLICES_IN_SEASON] = {};  // share of the non-spilled flow
    // Of a dam, per slice: the sum of its running powerhouses' shares that
    // the dam model divides their route terms by, 0 where they are left as
    // they are (powerhouse_share_divisor). Kept by the powerhouse module
    // wherever it sets the shares; set_powerhouse_share_divisors after
    // setting shares by hand.
    double phouse_share_divisor[SLICES_IN_SEASON] = {};
    std::unique_ptr<basin> storage_basin;   // null without a storage basin
    std::unique_ptr<translist> transport;   // null without transport
    gas_dist *gas_in = nullptr;             // the gas_out of the segment above
    std::unique_ptr<gas_dist> gas_out;      // allocated by the first flow computation
    std::unique_ptr<float[]> output_gas;    // 1464 given values, or null
    equation nsat_day_equation{};
    equation nsat_night_equation{};
    equation nsat_backup_equation{};
    float gas_theta = 0.0f;
    float k_entrain = 0.0f;
    float mod_ou_r = 0.0f;
    float mod_ou_sigma = 0.0f;
    float mod_norm_sigma = 0.0f;
    float mod_weekly_amp = 0.0f;
    float fb_depth[DAYS_IN_SEASON] = {};
    float tr_depth[DAYS_IN_SEASON] = {};
    float fb_drawdown[DAYS_IN_SEASON] = {};
    float tr_drawdown[DAYS_IN_SEASON] = {};
    float daylight[SLICES_IN_SEASON] = {};  // proportion of each slice in daylight
    float water_temp[STEPS_IN_SEASON] = {};

    dam_part() = default;
    dam_part(const dam_part &) = delete;
    dam_part &operator=(const dam_part &) = delete;
    ~dam_part();  // frees the three period lists
};

// Reach part (seg_type 2).
struct reach_part {
    std::vector<float> pred_mean;   // predator density per species
    float length = 0.0f;            // miles
    float volume = 0.0f;            // -1 until known; a cross-section area once computed
    float surface_area = 0.0f;
    float width = 0.0f;
    float depth = 0.0f;
    float upper_depth = 0.0f;
    float lower_depth = 0.0f;
    float lower_elev = 0.0f;
    float slope = 0.0f;             // degrees as read, radians after the defaults
    float elevation_change[DAYS_IN_SEASON] = {};
    float reach_volume[STEPS_IN_SEASON] = {};  // cross-section area per step
    float velocity[STEPS_IN_SEASON] = {};      // miles per half-day step
    float flow_max = 0.0f;
    float flow_min = 0.0f;
    float flow[DAYS_IN_SEASON] = {};
    gas_dist *gas_in = nullptr;     // gas_out of the segment above, or confluence_gas
    std::unique_ptr<gas_dist> gas_out;
    std::unique_ptr<gas_dist> confluence_gas;  // own incoming record at a confluence
    float gas_theta = 0.0f;
    std::unique_ptr<float[]> output_gas;  // 1464 given values, or null
    equation gas_dist_equation{};
    float loss_max = 0.0f;
    float loss_min = 0.0f;
    float loss[DAYS_IN_SEASON] = {};
    float water_temp[STEPS_IN_SEASON] = {};
    float delta_water_temp[STEPS_IN_SEASON] = {};
    float pred_dist = 0.0f;
    float water_travel_time = 0.0f;  // days
};

// Headwater part (seg_type 3).
struct headwater_part {
    float flow_coef = 0.0f;   // share of the unregulated flow
    float flow_max = 0.0f;
    float flow_min = 0.0f;
    float flow[DAYS_IN_SEASON] = {};
    // Days whose flow is still the start's raise to flow_min (from the
    // dams' starting flows), no input having given them since.
    std::bitset<DAYS_IN_SEASON> raised_at_start;
    float elevation_change[DAYS_IN_SEASON] = {};
    std::unique_ptr<gas_dist> gas_out;
    std::unique_ptr<float[]> output_gas;  // 1464 given values, or null
    float water_temp[STEPS_IN_SEASON] = {};
    float mod_ou_r = 0.0f;
    float mod_hi_sigma = 0.0f;
    float mod_lo_sigma = 0.0f;
    int32_t mod_start_hi_sigma = 0;  // day
    int32_t mod_end_hi_sigma = 0;    // day
    float flow_mean = 0.0f;
    float mod_coeffs_a[5] = {};
    float mod_coeffs_b[5] = {};
};

// One segment of the river tree. Exactly one of dam, reach and headw is
// present (dam for seg_type 1 and 4), and type_part points at it.
struct river_segment {
    river_segment *up = nullptr;    // first upstream segment; null at a headwater
    river_segment *fork = nullptr;  // second upstream segment at a confluence
    river_segment *down = nullptr;  // null at the river mouth
    river_segment *next = nullptr;  // next in creation order
    tributary *tributaries = nullptr;  // by increasing river mile (not owned)
    std::string river_name;
    std::string seg_name;
    std::string abbrev;             // empty when the segment has none
    int32_t seg_type = 0;
    uint32_t output_flags = 0;
    uint32_t output_settings = 0;
    void *type_part = nullptr;
    std::unique_ptr<dam_part> dam;
    std::unique_ptr<reach_part> reach;
    std::unique_ptr<headwater_part> headw;
    point *first_point = nullptr;   // downstream end
    point *last_point = nullptr;    // upstream end
    int32_t derived_flow = 0;       // 1 when the flow is derived from others
    std::vector<std::unique_ptr<point>> points;  // owns the point chain
};

// ---------------------------------------------------------------------------
struct stock {
    std::string name;
    equation migration_eqn{};
    float migr_var_coef_mean = 0.0f;
    float migr_var_coef_low = 0.0f;
    float migr_var_coef_high = 0.0f;
    triple_places migr_var_coef_at;
    float migration_factor[STEPS_IN_SEASON] = {};  // per step since day 0
    float v_var = 0.0f;
    equation pred_temp_response_eqn{};
};

struct species {
    int32_t index = 0;        // position in specs
    std::string name;
    ::stock stock;            // the default stock "Generic"
    float reach_pred_coef_mean = 0.0f, reach_pred_coef_low = 0.0f, reach_pred_coef_high = 0.0f;
    float distance_coef_v16 = 0.0f;
    float time_coef_v16 = 0.0f;
    float tailrace_pred_coef_mean = 0.0f, tailrace_pred_coef_low = 0.0f, tailrace_pred_coef_high = 0.0f;
    float forebay_pred_coef_mean = 0.0f, forebay_pred_coef_low = 0.0f, forebay_pred_coef_high = 0.0f;
    triple_places reach_pred_coef_at, tailrace_pred_coef_at, forebay_pred_coef_at;
    equation gas_mort_eqn{};
    equation fish_depth_eqn{};
    equation simple_mort_equation{};
    equation flush_trans_equation{};
    float surv_by_age[STEPS_IN_SEASON] = {};  // cumulative survival by age in steps
};

// ---------------------------------------------------------------------------
// Statistics of one passage vector (the same 18 words are stored in the
// Monte Carlo output file).
struct rls_stats {
    int32_t computed = 0;
    int32_t first_day = 0;
    int32_t last_day = 0;
    float total = 0.0f;
    float total_in = 0.0f;
    float turbine_in = 0.0f;
    float bypass_in = 0.0f;
    float spillway_in = 0.0f;
    float bypass_out = 0.0f;
    float turbine_out = 0.0f;
    float spillway_out = 0.0f;
    float transport_in = 0.0f;
    float transport_out = 0.0f;
    float mean = 0.0f;
    float median = 0.0f;
    float mode = 0.0f;
    float std_dev = 0.0f;
    float avg_flow = 0.0f;
};

// Passage of one release at one path segment in one game. Every vector has
// STEPS_IN_SEASON values; the optional ones are null until a model needs
// them.
struct rls_seg_data {
    float *passage = nullptr;  // a block of the block heap, returned on destruction
    std::unique_ptr<float[]> collected;
    std::unique_ptr<float[]> transported_in;
    std::unique_ptr<float[]> entering;
    std::unique_ptr<float[]> turbine_entry;
    std::unique_ptr<float[]> bypass_entry;
    std::unique_ptr<float[]> spillway_entry;
    std::unique_ptr<float[]> bypass_exit;
    std::unique_ptr<float[]> turbine_exit;
    std::unique_ptr<float[]> spillway_exit;
    std::unique_ptr<float[]> transport_exit;
    float censored = 0.0f;
    rls_stats stats;
    // The steps of `passage` that may hold bits other than +0 (first >
    // last when none): the whole season, except in a record emptied after
    // its statistics scanned it (its passage then cleared at once, while
    // in the cache); clear_seg_data clears these steps alone before
    // setting the whole season again.
    int passage_dirty_first = 0;
    int passage_dirty_last = STEPS_IN_SEASON - 1;

    rls_seg_data() = default;
    rls_seg_data(const rls_seg_data &) = delete;
    rls_seg_data &operator=(const rls_seg_data &) = delete;
    ~rls_seg_data();
};

// `computed` of a kept_stats entry whose game has no statistics kept.
constexpr int32_t STATS_NOT_KEPT = -1;

// One element of a release's path. game_data holds one entry per game
// index used so far; a null entry has no record: not made yet, or pruned
// once its statistics were taken. A pruned game keeps only its statistics,
// in kept_stats (same index; STATS_NOT_KEPT where none), and its record
// (with its passage block, without the other vectors) waits in `spare`
// for the next game.
struct rls_seg {
    rls_seg *prev = nullptr;   // upstream element
    rls_seg *next = nullptr;   // downstream element
    river_segment *seg = nullptr;
    std::vector<std::unique_ptr<rls_seg_data>> game_data;
    std::vector<rls_stats> kept_stats;
    std::unique_ptr<rls_seg_data> spare;
    // Whether a pruned game keeps its statistics here (a run writing only
    // some segments' statistics clears it for the others).
    bool keep_stats = true;
};

// Statistics of one game at one path element: its record's while it has
// one, else those kept when it was pruned; null when the game has neither.
const rls_stats *game_statistics(const rls_seg *element, int game);
// Games an element can report (records or kept statistics), from 0.
size_t game_count(const rls_seg *element);
// The record of game `game` at a path element; null when the element has
// none (pruned, not yet made, or no element).
inline rls_seg_data *game_record(rls_seg *element, int game) {
    if (!element || game < 0 || static_cast<size_t>(game) >= element->game_data.size())
        return nullptr;
    return element->game_data[static_cast<size_t>(game)].get();
}
inline const rls_seg_data *game_record(const rls_seg *element, int game) {
    return game_record(const_cast<rls_seg *>(element), game);
}

// Real-time information of a release.
struct rtinfo {
    std::string stock_name;   // keyword "rt_stock"
    int32_t data_date = 0;    // keyword "rt_data_date"
};

// One batch of fish released at a site; in the doubly linked list headed by
// the run record. The release owns its path and its real-time information.
struct release {
    release *next = nullptr;
    release *prev = nullptr;
    rls_seg *path = nullptr;   // first path element (at the site's segment)
    rel_site *site = nullptr;
    ::species *species = nullptr;
    ::stock *stock = nullptr;
    std::unique_ptr<::rtinfo> rtinfo;
    int32_t start_date = 0;
    int32_t smolt_onset = 0;
    int32_t smolt_finish = 0;
    float length = 0.0f;
    float vitality = 0.0f;
    float vitality_change = 0.0f;
    float migr_draw = 0.0f;    // this game's migration multiplier
    float number[STEPS_IN_SEASON] = {};  // fish released per step from start_date
    float total_released = 0.0f;
    rls_stats stats;
    float age_ref_day = 0.0f;
    rls_seg *dam_rls_seg = nullptr;  // work field of the dam computation
};

// ---------------------------------------------------------------------------
// The run record.
struct run_struct {
    release *releases = nullptr;
    float gas_dissp_exp = 0.0f;
    float hw_flow_prop = 0.0f;
    float ufree = 0.0f;
    float fork_threshold = 0.0f;
    river_segment *flow_indicator_segment = nullptr;
    std::string rt_report_date;
    river_segment *water_travel_upper_segment = nullptr;
    river_segment *water_travel_lower_segment = nullptr;
    int32_t water_travel_first_day = 0;
    int32_t water_travel_last_day = 0;
    float water_travel_time = 0.0f;
    uint32_t runtime_settings = 0;
    int32_t mortality_class = 0;  // 0 "gas_pred", 1 "simple"
};

// Switches set at run set-up from the run's mortality_class.
struct mortality_switches {
    int32_t gas_mort = 0;
    int32_t predation = 0;
    int32_t simple_mort = 0;
};

// ---------------------------------------------------------------------------
// Globals.
extern river_segment *river_mouth;   // first segment created; head of the list
extern std::vector<species> specs;   // num_specs records
extern int32_t num_specs;
extern std::vector<std::string> spec_names;
extern const char *const dflt_spec_names[DEFAULT_NUM_SPECS];
extern std::vector<std::unique_ptr<stock>> stocks;
extern run_struct run;
extern run_struct *current;
extern rel_site *release_site;       // release sites in file order (owned)
extern tributary *tributary_list;    // all tributary points in file order (owned)
extern mortality_switches mortality_type;
// Built by the dam defaults: dams (type 1) and powerhouses (types 1 and 4)
// in creation order; the counts equal the vectors' sizes.
extern std::vector<river_segment *> dams;
extern int32_t num_dams;
extern std::vector<river_segment *> phouses;
extern int32_t num_powerhouses;

// ---------------------------------------------------------------------------
// Time of day.

// 1 when slice 0..3 of a day is night (slices 0 and 3), else 0.
int is_night(int slice);
// "0000-0600", "0600-1200", "1200-1800" or "1800-2400" for slice 0..3.
const char *sub_periods(int slice);

// ---------------------------------------------------------------------------
// Segments and points.

// A new segment of the type with its type defaults, appended to the
// creation-order list; null when memory runs out.
river_segment *new_river_segment(int type);
// 0 after freeing; 1 (with four error lines) for a segment linked into the
// river tree.
int destroy_river_segment(river_segment *seg);
river_segment *find_seg_by_name(river_segment *list, int type, const char *name);
// Changes whenever a segment is created or freed: a table built from the
// creation-order list holds while this is unchanged (segments keep their
// names once made).
uint64_t segment_list_version();
river_segment *find_seg_by_abbrev(river_segment *list, const char *abbrev);
// The segments of the tree above and at `root` in the order a walk from
// the headwaters down meets them: a segment's up branch, then its fork
// branch, then the segment itself. Computed without recursion, so a river
// of any length can be walked; empty for a null root.
std::vector<river_segment *> headwaters_first_order(river_segment *root);
point *next_downstream_point(river_segment *seg, point *pt);
point *next_upstream_point(river_segment *seg, point *pt);
// Appends a point at the upstream end of the segment's chain; the segment
// owns it. Null when memory runs out.
point *add_seg_point(river_segment *seg, float lat, float lon);

// Release sites and tributaries of the river description, appended to
// release_site / tributary_list in file order; the lists own them.
rel_site *new_release_site(const char *name);
tributary *new_tributary(const char *name);

// ---------------------------------------------------------------------------
// Species and stocks.
int allocate_species();
int allocate_dam_species(river_segment *seg);
int allocate_reach_species(river_segment *seg);
int species_index(const species *spec);
stock *construct_stock(const char *name);
int new_global_stock(const char *name);
void destroy_stock(stock **st);

// ---------------------------------------------------------------------------
// Real-time information.
rtinfo *construct_rtinfo(const char *name);
void destroy_rtinfo(std::unique_ptr<rtinfo> *holder);
rtinfo *clone_rtinfo(const rtinfo *record);
int rt_reset_name(rtinfo *record, const char *name);

// ---------------------------------------------------------------------------
// Releases.
// Records that `field` of the record was read at line `line` of `path`,
// when the field is a value of a broken-stick parameter; other fields are
// left alone.
void note_value_place(dam_species &record, float dam_species::*field, const char *path, int line);
void note_value_place(species &record, float species::*field, const char *path, int line);
void note_value_place(stock &record, float stock::*field, const char *path, int line);
// Records that the value at `value` was applied in the window named
// `window`, when it is a value of a broken-stick parameter of a dam,
// powerhouse, species or stock of the river; other values are left alone.
void note_window_place(const float *value, const char *window);
// The places of every broken-stick parameter of the river's dams and
// powerhouses, species and stocks, in river order, and putting them back
// (after the same values were read again from elsewhere). The put back
// changes nothing and is false when the river no longer has as many.
std::vector<triple_places> all_value_places();
[[nodiscard]] bool restore_value_places(const std::vector<triple_places> &places);
// A value written at a line of a file.
struct value_at_line {
    const float *value;
    int32_t line;
};
// The file at `path` was written anew, holding the values of `lines` at
// their lines: every place that names the file moves to the line its value
// was written at, or, when the file no longer holds that value, is
// cleared. Places naming other files or windows are left alone (those
// files still hold their values at their lines).
void move_value_places(const char *path, const std::vector<value_at_line> &lines);

release *construct_release();
// With a source: the target gets a copy of every value of the source and
// its own copy of the real-time information; the target keeps its own list
// links and loses its old path (callers build the path with
// activate_release). Without a source: the target is reset to the defaults.
void copy_release(const release *source, release *target);
// Puts the release at the head of the current run's list (taking it out of
// the list first when it is already there) and builds its path from the
// site's segment to the river mouth.
void activate_release(release *rls);
void delete_release(release *rls);
// Frees a release that is in no list, with its path and real-time data.
void free_release(release *rls);
void remove_all_releases();
void reset_all_releases();
// Makes the records of games 0..games-1 on every element of the path
// (null entries only). 1, or 0 out of memory.
int alloc_seg_data(release *rls, int games);
// Readies game `game` on every element of the path: its record made (or
// taken from the spare) when missing, vectors zeroed, statistics cleared.
// Touches no other game. 1, or 0 out of memory.
// The fish of a release counted censored at its site are there too
// (fish_after_season).
int clear_seg_data(release *rls, int game);
// The half-day steps of a release's `number` that lie in the season (from
// its start day to the season's last day): the models read no step after
// them.
int release_season_steps(const release *rls);
// The fish a release lets go after the season's last day: they are never
// simulated, so every game counts them censored at the release site.
float fish_after_season(const release *rls);
// A release's stock as the release tool's lists show it: "Generic" for the
// species' own stock (or none), else the stock's name.
const char *release_stock_name(const release *rls);
// A release as the release tool lists it: its site, then its species and
// stock in parentheses, "Wren Hatchery (Chinook 0, Generic)"; with the
// day, as messages name it, its release day closes the parentheses:
// "Wren Hatchery (Chinook 0, Generic, day 110)". The names are as the
// user gave them (a message passes the whole through escaped_name).
std::string release_name(const release *rls, bool with_day);
int alloc_all_game_ptrs(int games);
release *find_release(const rel_site *site, const species *spec);

// ---------------------------------------------------------------------------
// Resets used when the data are cleared.
void reset_all_spill();
void reset_all_dams();

// Frees every record of the river: releases, segments, species, stocks,
// release sites and tributaries, and clears the globals above, so a new
// river can be built (used by tests and at shutdown).
void destroy_river_records();
