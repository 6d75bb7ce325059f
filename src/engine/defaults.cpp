// Defaults and checks of the model's records. After the river description
// has been read every dam, species, stock, reach, headwater and the run
// record get their default values, and the values that follow from the
// river's geometry are derived (forebay and tailrace, reach depths, widths
// and bank slopes, river width at dams). Before a run the checks count and
// report what would make it meaningless. Reach lengths are in miles,
// depths, widths and elevations in feet (5280 feet to the mile).
#include "engine/defaults.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <tuple>

#include "engine/equation.h"
#include "engine/escaped_name.h"
#include "engine/fault_days.h"
#include "engine/flow.h"
#include "engine/log.h"
#include "engine/period_list.h"
#include "engine/powerhouse.h"
#include "engine/random.h"
#include "engine/records.h"
#include "engine/run_state.h"
#include "engine/spill.h"
#include "engine/transport.h"
#include "engine/file_lookup.h"

list_entry *default_segment_list = nullptr;

static constexpr double FEET_PER_MILE = 5280.0;

static void set_default_eq(equation *eqn, int id) {
    const equation *dflt = find_default_eq(id);
    if (dflt) *eqn = *dflt;
}

static bool is_steelhead(const std::string &name) {
    static const char target[] = "steelhead";
    if (name.size() != sizeof target - 1) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(name[i])) != target[i]) return false;
    }
    return true;
}

static const char *species_name(int j) {
    return j < static_cast<int>(spec_names.size()) ? spec_names[j].c_str() : "";
}

void init_spill_cap(dam_part *dam) { dam->spill_cap = 1000.0f; }

void init_pred_factors(dam_part *dam) { dam->tailrace_length = 1000.0f; }

void init_modulators(dam_part *dam) {
    dam->mod_ou_r = 0.5f;
    dam->mod_ou_sigma = 12.0f;
    dam->mod_norm_sigma = 3.0f;
    dam->mod_weekly_amp = 0.0f;
}

void init_dam_species(river_segment *dam) {
    std::vector<dam_species> &data = dam->dam->species_data;
    if (data.size() < static_cast<size_t>(num_specs)) data.resize(static_cast<size_t>(num_specs));
    for (int j = 0; j < num_specs; ++j) {
        dam_species &ds = data[j];
        for (float &p : ds.predation_prob) p = 1.0f;
        ds.separation_prob = is_steelhead(species_name(j)) ? 0.2f : 0.8f;
        ds.mean_forebay_transit_time = 2.0f;
        ds.pred_density_forebay = 500.0f;
        ds.pred_density_tailrace = 1000.0f;
        ds.day_fge_mean = 0.5f;
        ds.night_fge_mean = 0.5f;
        set_default_eq(&ds.spill_equation, 1);
        set_default_eq(&ds.fge_equation, 22);
        set_default_eq(&ds.trans_mort_equation, 28);
        set_default_eq(&ds.delay_equation, 46);
    }
}

// How the model came to a forebay or tailrace elevation not given: from
// the floor and the forebay's depth, or from the forebay and the head at
// full pool, each given or standard.
static std::string forebay_from(const dam_part &d, bool depth_given) {
    char text[160];
    std::snprintf(text, sizeof text, "the floor %g ft plus %s %g ft", d.floor_elevation,
                  depth_given ? "forebay_depth" : "the standard depth of", d.forebay_depth);
    return text;
}

static std::string tailrace_from(const dam_part &d, bool head_given) {
    char text[160];
    std::snprintf(text, sizeof text, "the forebay %g ft less %s %g ft", d.forebay_elevation,
                  head_given ? "full_pool_head" : "the standard head of", d.full_pool_head);
    return text;
}

// A 0 written for the forebay's or the tailrace's elevation is taken as
// not given, as a dam without the keyword: said with the elevation taken.
static void say_written_zero_elevations(const river_segment *seg, bool forebay_given, bool depth_given,
                                        bool tailrace_given, bool head_given) {
    const dam_part &d = *seg->dam;
    if (d.forebay_elevation_written_0 && !forebay_given)
        log_msg(L_WARNING, "dam %s: forebay_elevation 0 is taken as not given: forebay %g ft (%s)\n",
                seg->seg_name.c_str(), d.forebay_elevation, forebay_from(d, depth_given).c_str());
    if (d.tailrace_elevation_written_0 && !tailrace_given)
        log_msg(L_WARNING, "dam %s: tailrace_elevation 0 is taken as not given: tailrace %g ft (%s)\n",
                seg->seg_name.c_str(), d.tailrace_elevation, tailrace_from(d, head_given).c_str());
}

// A dam whose floor lies more than 50 ft below sea level, or whose forebay
// or tailrace lies at or below it, is unusual enough to be a slip of a
// sign; the model works on the differences of the elevations only, so it
// takes them as given and says so, each elevation not given with the
// values it came from. A dam without a forebay above its floor or the
// bypass, or with a tailrace above its forebay, holds no water the model
// can use: the river description's reader refuses it at its line.
static void say_elevations_below_the_sea(const river_segment *seg, bool forebay_given, bool depth_given,
                                         bool tailrace_given, bool head_given) {
    const dam_part &d = *seg->dam;
    std::string why;
    auto add = [&why](const char *what) { why += (why.empty() ? "" : ", ") + std::string(what); };
    if (d.floor_elevation < -50.0f) add("its floor lies more than 50 ft below sea level");
    if (d.forebay_elevation <= 0.0f) add("its forebay does not lie above sea level");
    if (d.tailrace_elevation <= 0.0f) add("its tailrace does not lie above sea level");
    if (why.empty()) return;
    if (forebay_given && tailrace_given) {
        log_msg(L_WARNING, "dam %s: %s: elevations taken as given (floor %g ft, forebay %g ft, tailrace %g ft)\n",
                seg->seg_name.c_str(), why.c_str(), d.floor_elevation, d.forebay_elevation, d.tailrace_elevation);
        return;
    }
    char forebay[64], tailrace[64];
    std::snprintf(forebay, sizeof forebay, "forebay %g ft", d.forebay_elevation);
    std::snprintf(tailrace, sizeof tailrace, "tailrace %g ft", d.tailrace_elevation);
    const std::string forebay_text =
        forebay_given ? forebay : std::string(forebay) + ", not given: " + forebay_from(d, depth_given);
    const std::string tailrace_text =
        tailrace_given ? tailrace : std::string(tailrace) + ", not given: " + tailrace_from(d, head_given);
    log_msg(L_WARNING, "dam %s: %s: elevations taken as given where written (floor %g ft; %s; %s)\n",
            seg->seg_name.c_str(), why.c_str(), d.floor_elevation, forebay_text.c_str(), tailrace_text.c_str());
}

static void init_one_dam(river_segment *seg) {
    dam_part &d = *seg->dam;
    init_dam_species(seg);
    init_pred_factors(&d);
    d.gas_theta = 0.0f;
    d.k_entrain = 0.0f;
    set_default_eq(&d.nsat_day_equation, 18);
    set_default_eq(&d.nsat_night_equation, 18);
    set_default_eq(&d.nsat_backup_equation, 18);
    compute_daylight_proportions(seg);
    if (d.powerhouse_capacity == 0.0f) d.powerhouse_capacity = d.flow_max;

    const bool forebay_given = d.forebay_elevation != 0.0f, depth_given = d.forebay_depth != 0.0f;
    const bool tailrace_given = d.tailrace_elevation != 0.0f, head_given = d.full_pool_head != 0.0f;
    // Forebay depth from the elevations, else a standard depth of 112 ft.
    if (forebay_given) {
        d.forebay_depth = d.forebay_elevation - d.floor_elevation;
    } else {
        if (d.forebay_depth == 0.0f) d.forebay_depth = 112.0f;
        d.forebay_elevation = d.forebay_depth + d.floor_elevation;
    }
    // Head at full pool, else a standard head of 75 ft.
    if (tailrace_given) {
        d.full_pool_head = d.forebay_elevation - d.tailrace_elevation;
    } else {
        if (d.full_pool_head == 0.0f) d.full_pool_head = 75.0f;
        d.tailrace_elevation = d.forebay_elevation - d.full_pool_head;
    }
    d.bypass_elevation -= d.floor_elevation;
    if (d.bypass_elevation < 0.0f) d.bypass_elevation = 0.0f;
    say_written_zero_elevations(seg, forebay_given, depth_given, tailrace_given, head_given);
    say_elevations_below_the_sea(seg, forebay_given, depth_given, tailrace_given, head_given);

    if (d.pergate == 0.0f || d.ngates == 0.0f || d.gate_width == 0.0f) {
        if (d.spillway_width == 0.0f) d.spillway_width = 1320.0f;
        d.ngates = 1.0f;
        d.gate_width = d.spillway_width;
        d.pergate = 1.0f;
    }
    init_spill_cap(&d);
    if (d.basin_length == 0.0f) d.basin_length = 180.0f;
    if (d.sgr == 0.0f) d.sgr = 1.0f;
    d.flow_min = 0.0f;
    init_modulators(&d);
    // The reservoir starts the season full.
    if (d.storage_basin) fill_basin(seg, d.storage_basin->basin_max);

    for (float &f : d.phouse_flow_fraction) f = 1.0f;
    d.powerhouse_priority = 0;
    d.powerhouse_threshold = 0.0f;
    destroy_period_struct(d.powerhouse_schedule);
    d.powerhouse_schedule = make_default_phouse_schedule();

    int count = 1;
    for (river_segment *ph = d.additional_powerhouse; ph && ph->dam; ph = ph->dam->additional_powerhouse)
        ++count;
    d.powerhouse_count = count;
    int priority = 1;
    for (river_segment *ph = d.additional_powerhouse; ph && ph->dam; ph = ph->dam->additional_powerhouse) {
        dam_part &p = *ph->dam;
        p.powerhouse_priority = priority++;
        p.powerhouse_count = count;
        for (float &f : p.phouse_flow_fraction) f = 0.0f;
        p.powerhouse_threshold = 0.0f;
        destroy_period_struct(p.powerhouse_schedule);
        p.powerhouse_schedule = make_default_phouse_schedule();
        if (p.species_data.size() < static_cast<size_t>(num_specs))
            p.species_data.resize(static_cast<size_t>(num_specs));
        for (int j = 0; j < num_specs; ++j) {
            p.species_data[j].day_fge_mean = 0.5f;
            p.species_data[j].night_fge_mean = 0.5f;
            p.species_data[j].fge_equation = d.species_data[j].fge_equation;
        }
    }
    // The dam takes all the flow and its other powerhouses none: the shares
    // add up to 1 exactly, with nothing to scale.
    std::fill(std::begin(d.phouse_share_divisor), std::end(d.phouse_share_divisor), 0.0);
}

int init_dams() {
    dams.clear();
    phouses.clear();
    for (river_segment *s = river_mouth; s; s = s->next) {
        if (s->seg_type == DAM_SEG) dams.push_back(s);
        if (s->seg_type == DAM_SEG || s->seg_type == POWERHOUSE_SEG) phouses.push_back(s);
    }
    num_dams = static_cast<int32_t>(dams.size());
    num_powerhouses = static_cast<int32_t>(phouses.size());
    for (river_segment *s : dams) {
        if (s->dam) init_one_dam(s);
    }
    return 0;
}

static void init_stock_values(stock *st) {
    set_default_eq(&st->migration_eqn, 24);
    set_default_eq(&st->pred_temp_response_eqn, 37);
    st->migr_var_coef_mean = 1.0f;
    st->migr_var_coef_low = 1.0f;
    st->migr_var_coef_high = 1.0f;
    st->v_var = 100.0f;
}

void init_specs_data() {
    for (int j = 0; j < num_specs && j < static_cast<int>(specs.size()); ++j) {
        species &sp = specs[j];
        sp = species{};
        sp.index = j;
        sp.name = species_name(j);
        sp.stock.name = "Generic";
        init_stock_values(&sp.stock);
        set_default_eq(&sp.gas_mort_eqn, 34);
        set_default_eq(&sp.fish_depth_eqn, 27);
        set_default_eq(&sp.simple_mort_equation, 44);
        set_default_eq(&sp.flush_trans_equation, 45);
        sp.reach_pred_coef_mean = 50.0f;
        sp.tailrace_pred_coef_mean = 50.0f;
        sp.forebay_pred_coef_mean = 50.0f;
        sp.distance_coef_v16 = 1.0f;
        sp.time_coef_v16 = 1.0f;
    }
}

void init_stocks() {
    for (auto &st : stocks) init_stock_values(st.get());
}

// A reach's length, width and depth come from the river description alone:
// in a batch run their faults are said on standard error, beside the river
// description's other messages; the desktop program (whose standard error
// is kept in a file) shows them in its log window with the run's messages.
static void river_geometry_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
static void river_geometry_error(const char *format, ...) {
    va_list args;
    va_start(args, format);
    if (run_mode.batch.load() != 0) {
        vfprint_message(stderr, format, args);
        std::fflush(stderr);
    } else {
        vlog_msg(L_ERROR, format, args);
    }
    va_end(args);
}

// Depth, width and bank slope of a reach from whichever geometry the river
// description gave. A value is used as a divisor only when it is above 0,
// so missing or zero values never put an infinity into the records.
static void init_reach_geometry(river_segment *seg) {
    reach_part &r = *seg->reach;
    const char *name = seg->seg_name.c_str();
    const double len_ft = r.length * FEET_PER_MILE;
    // A reach without a depth or width is refused: no correction of its
    // banks is said for it.
    bool refused = false;

    // Both end depths given; an upper depth of 0 is a reach that narrows to
    // nothing at its upper end (never given values are negative).
    if ((r.upper_depth > 0.0f && r.lower_depth >= 0.0f) ||
        (r.upper_depth == 0.0f && r.lower_depth > 0.0f)) {
        r.depth = (r.upper_depth + r.lower_depth) / 2.0f;
    } else if (r.depth >= 0.0f) {
        r.upper_depth = r.lower_depth = r.depth;
    } else {
        if (r.volume >= 0.0f && r.surface_area > 0.0f) {
            r.depth = static_cast<float>(static_cast<double>(r.volume) / r.surface_area);
        } else if (r.volume >= 0.0f && r.width > 0.0f && len_ft > 0.0) {
            r.depth = static_cast<float>(r.volume / (r.width * len_ft));
        } else {
            r.depth = 0.0f;
            river_geometry_error("missing depth information for %s\n", name);
            refused = true;
        }
        r.upper_depth = r.lower_depth = r.depth;
    }
    // Corrections the run goes on with, said as warnings: a reach deeper
    // at its upper end than at its lower end is taken as level at its
    // lower depth.
    if (r.upper_depth > r.lower_depth) {
        log_msg(L_WARNING, "reach %s: upper depth %g ft is deeper than its lower depth %g ft: both taken as %g ft\n",
                name, r.upper_depth, r.lower_depth, r.lower_depth);
        r.upper_depth = r.lower_depth;
    }
    if (r.width < 0.0f) {
        if (r.surface_area >= 0.0f && len_ft > 0.0) {
            r.width = static_cast<float>(r.surface_area / len_ft);
        } else if (r.depth > 0.0f && r.volume >= 0.0f && len_ft > 0.0) {
            r.width = static_cast<float>(r.volume / (r.depth * len_ft));
        } else {
            r.width = 0.0f;
            river_geometry_error("missing width information for %s\n", name);
            refused = true;
        }
    }
    r.volume = -1.0f;

    const bool slope_given = r.slope >= 0.0f;
    if (!slope_given) r.slope = 40.0f;
    const float slope_degrees = r.slope;
    r.slope = static_cast<float>(r.slope * M_PI / 180.0);
    const double both = static_cast<double>(r.upper_depth) + r.lower_depth;
    const bool accepted = r.lower_depth > 0.0f && r.upper_depth >= 0.0f &&
                          r.upper_depth <= r.lower_depth && r.slope >= 0.0f &&
                          r.slope < M_PI / 2.0 && std::tan(r.slope) <= r.width / both;
    // Banks too steep for the width over the two depths would leave the
    // channel a bottom narrower than nothing: the steepest slope that fits
    // (a bottom width of 0) is taken.
    if (!accepted) {
        if (both > 0.0)
            r.slope = static_cast<float>(std::atan(r.width / both));
        else
            r.slope = r.width > 0.0f ? static_cast<float>(M_PI / 2.0) : 0.0f;
        if (!refused)
            log_msg(L_WARNING,
                    "reach %s: bank slope %g degrees%s does not fit its width %g ft over depths %g and %g ft: "
                    "slope %.2f degrees taken (a bottom width of 0)\n",
                    name, slope_degrees, slope_given ? "" : " (the standard slope)", r.width, r.upper_depth,
                    r.lower_depth, r.slope * 180.0 / M_PI);
    }
}

void init_other_segs() {
    for (river_segment *s = river_mouth; s; s = s->next) {
        if (s->seg_type == REACH_SEG && s->reach) {
            reach_part &r = *s->reach;
            if (r.pred_mean.size() < static_cast<size_t>(num_specs))
                r.pred_mean.resize(static_cast<size_t>(num_specs));
            for (float &p : r.pred_mean) p = 2000.0f;
            r.pred_dist = 1.0f;
            r.gas_theta = 0.075f;
            set_default_eq(&r.gas_dist_equation, 31);
            init_reach_geometry(s);
        } else if (s->seg_type == HEADWATER_SEG && s->headw) {
            headwater_part &h = *s->headw;
            h.mod_ou_r = 0.925f;
            h.mod_hi_sigma = 0.25f;
            h.mod_lo_sigma = 0.05f;
            h.mod_start_hi_sigma = 46;
            h.mod_end_hi_sigma = 196;
            h.flow_mean = 5.0f;
            for (int i = 0; i < 5; ++i) {
                h.mod_coeffs_a[i] = i == 0 ? 1.0f : 0.0f;
                h.mod_coeffs_b[i] = 0.0f;
            }
            for (float &t : h.water_temp) t = 15.0f;
        }
    }
}

void init_runs() {
    run_struct &r = *current;
    r.gas_dissp_exp = 0.2f;
    r.hw_flow_prop = 1.0f;
    r.ufree = 0.045f;
    r.fork_threshold = 0.1f;
    r.rt_report_date = "Unknown";
    r.water_travel_first_day = 1;
    r.water_travel_last_day = 365;
    r.water_travel_time = 0.0f;
    r.water_travel_lower_segment = river_mouth;
    river_segment *upper = nullptr;
    for (river_segment *s = river_mouth; s; s = s->next) {
        if (s->seg_name == "Little Heron Pool") {
            upper = s;
            break;
        }
        if (s->seg_type == REACH_SEG) upper = s;
    }
    r.water_travel_upper_segment = upper;
    r.runtime_settings = 0;
    r.mortality_class = 0;
}

void init_default_list() {
    free_list(default_segment_list, nullptr);
    default_segment_list = nullptr;
    if (!list_insert_item(&default_segment_list, river_mouth))
        log_msg(L_ERROR, "no mem for default seg list!\n");
}

void init_dependent_variables() {
    for (river_segment *s : dams) {
        if (s->down && s->down->seg_type == REACH_SEG && s->down->reach)
            s->dam->river_width = s->down->reach->width;
        else if (s->up && s->up->seg_type == REACH_SEG && s->up->reach)
            s->dam->river_width = s->up->reach->width;
        else
            log_msg(L_ERROR, "unable to get width information for %s\n", s->seg_name.c_str());
    }
}

int init_quelp() {
    if (const int err = remember_current_directory())
        log_msg(L_WARNING, "the working folder cannot be told: %s\n", std::strerror(err));
    return init_model_defaults();
}

int init_model_defaults() {
    init_seed();
    init_dams();
    init_specs_data();
    init_stocks();
    init_other_segs();
    init_runs();
    init_default_list();
    init_dependent_variables();
    return 0;
}

void remove_all_data() {
    remove_all_spill_scheds();
    remove_all_phouse_scheds();
    remove_all_releases();
    remove_all_transport();
    current->flow_indicator_segment = nullptr;
}

// ---------------------------------------------------------------------------
// Checks.

static int check_triple(float low, float mean, float high, char *reason, size_t size) {
    return param_error(low, mean, high, reason, size);
}

// The lines and windows that set a refused triple's values, the lines in
// the form of the readers' messages, each place once, lines first.
static void log_triple_places(const triple_places &at) {
    value_place places[3] = {at.low, at.mean, at.high};
    auto key = [](const value_place &p) { return std::make_tuple(p.window, p.file, p.line); };
    std::sort(places, places + 3,
              [&](const value_place &a, const value_place &b) { return key(a) < key(b); });
    for (int i = 0; i < 3; ++i) {
        const value_place &p = places[i];
        if ((p.line <= 0 && p.window == 0) || (i > 0 && key(p) == key(places[i - 1])))
            continue;
        if (p.window != 0)
            log_msg(L_ERROR, "\tSet in the window: {%s}\n", place_file_name(p.window));
        else
            log_msg(L_ERROR, "\tLine: %d, File: {%s}\n", p.line, escaped_name(place_file_name(p.file)).c_str());
    }
}

int stochastic_param_check() {
    int bad = 0;
    char reason[256];
    for (river_segment *s = river_mouth; s; s = s->next) {
        if ((s->seg_type != DAM_SEG && s->seg_type != POWERHOUSE_SEG) || !s->dam) continue;
        const bool is_dam = s->seg_type == DAM_SEG;
        for (int j = 0; j < num_specs && j < static_cast<int>(s->dam->species_data.size()); ++j) {
            const dam_species &d = s->dam->species_data[j];
            struct row {
                const char *label;
                float low, mean, high;
                bool dams_only;
                const triple_places &at;
            } rows[] = {
                {"bypass mort", d.bypass_mort_low, d.bypass_mort_mean, d.bypass_mort_high, false,
                 d.bypass_mort_at},
                {"turbine mort", d.turbine_mort_low, d.turbine_mort_mean, d.turbine_mort_high, false,
                 d.turbine_mort_at},
                {"daytime fge", d.day_fge_low, d.day_fge_mean, d.day_fge_high, false, d.day_fge_at},
                {"nighttime fge", d.night_fge_low, d.night_fge_mean, d.night_fge_high, false,
                 d.night_fge_at},
                {"spill mort", d.spill_mort_low, d.spill_mort_mean, d.spill_mort_high, true,
                 d.spill_mort_at},
                {"transport mort", d.transport_mort_low, d.transport_mort_mean, d.transport_mort_high,
                 true, d.transport_mort_at},
            };
            for (const row &r : rows) {
                if (r.dams_only && !is_dam) continue;
                if (check_triple(r.low, r.mean, r.high, reason, sizeof reason)) {
                    log_msg(L_ERROR, "bad stochastic param %s for %s at %s.\n\t-->%s\n", r.label,
                            species_name(j), s->seg_name.c_str(), reason);
                    log_triple_places(r.at);
                    bad = 1;
                }
            }
        }
    }
    for (int j = 0; j < num_specs && j < static_cast<int>(specs.size()); ++j) {
        const species &sp = specs[j];
        struct row {
            const char *label;
            float low, mean, high;
            const triple_places &at;
        } rows[] = {
            {"reach pred coeff", sp.reach_pred_coef_low, sp.reach_pred_coef_mean, sp.reach_pred_coef_high,
             sp.reach_pred_coef_at},
            {"tailrace pred coeff", sp.tailrace_pred_coef_low, sp.tailrace_pred_coef_mean,
             sp.tailrace_pred_coef_high, sp.tailrace_pred_coef_at},
            {"forebay pred coeff", sp.forebay_pred_coef_low, sp.forebay_pred_coef_mean,
             sp.forebay_pred_coef_high, sp.forebay_pred_coef_at},
            {"migration variance", sp.stock.migr_var_coef_low, sp.stock.migr_var_coef_mean,
             sp.stock.migr_var_coef_high, sp.stock.migr_var_coef_at},
        };
        for (const row &r : rows) {
            if (check_triple(r.low, r.mean, r.high, reason, sizeof reason)) {
                log_msg(L_ERROR, "bad stochastic param %s for %s.\n\t-->%s\n", r.label,
                        sp.name.c_str(), reason);
                log_triple_places(r.at);
                bad = 1;
            }
        }
    }
    for (auto &st : stocks) {
        if (check_triple(st->migr_var_coef_low, st->migr_var_coef_mean, st->migr_var_coef_high,
                         reason, sizeof reason)) {
            log_msg(L_ERROR, "bad stochastic param %s for %s.\n\t-->%s\n", "migration variance",
                    st->name.c_str(), reason);
            log_triple_places(st->migr_var_coef_at);
            bad = 1;
        }
    }
    return bad;
}

static bool bad_migration_eqn(const equation &eqn) {
    return (eqn.id == 24 || eqn.id == 33) && eqn.param[1].value < eqn.param[0].value;
}

namespace {
struct reach_divisor {
    const char *what;
    float value;
};
// The reach geometry the flow computation divides by.
std::array<reach_divisor, 3> reach_divisors(const reach_part &r) {
    return {{{"length", r.length}, {"width", r.width}, {"depth", r.lower_depth}}};
}
bool divisor_sound(float value) { return value > 0.0f && std::isfinite(value); }
}  // namespace

bool reach_geometry_sound(const reach_part &r) {
    const auto divisors = reach_divisors(r);
    return std::all_of(divisors.begin(), divisors.end(),
                       [](const reach_divisor &dv) { return divisor_sound(dv.value); });
}

int data_check() {
    int problems = stochastic_param_check();

    for (river_segment *s = river_mouth; s; s = s->next) {
        if ((s->seg_type == DAM_SEG || s->seg_type == POWERHOUSE_SEG) && s->dam) {
            const dam_part &d = *s->dam;
            if (check_daily_period_list(d.planned_spill) || check_daily_period_list(d.fish_spill) ||
                check_daily_period_list(d.powerhouse_schedule)) {
                log_msg(L_ERROR, "bad period list at %s\n", s->seg_name.c_str());
                ++problems;
            }
            // A transport that does not move cannot deliver its fish.
            if (s->seg_type == DAM_SEG && d.transport && !(d.transport->transport_rate > 0.0f)) {
                log_msg(L_ERROR, "bad transport rate %.2f for dam %s\n", d.transport->transport_rate,
                        s->seg_name.c_str());
                ++problems;
            }
        }
        float *change = nullptr;
        if (s->seg_type == REACH_SEG && s->reach) change = s->reach->elevation_change;
        if (s->seg_type == HEADWATER_SEG && s->headw) change = s->headw->elevation_change;
        if (change) {
            // The water never stands above the full pool. The value is
            // kept: every run on it is refused, a desktop run as a batch
            // one, until the user mends it.
            fault_days above;
            int highest = 0;
            for (int d = 0; d < DAYS_IN_SEASON; ++d) {
                if (change[d] > 0.0f) {
                    if (above.days == 0 || change[d] > change[highest]) highest = d;
                    above.note(d);
                }
            }
            if (above.days > 0) {
                char days_text[96];
                log_msg(L_ERROR, "elevation change out of range for %s%s: the highest, %g ft on day %d, is above the full pool (0)\n",
                        s->seg_name.c_str(), on_days(above, days_text, sizeof days_text),
                        static_cast<double>(change[highest]), highest);
                ++problems;
            }
        }
        // Reach geometry the flow computation divides by.
        if (s->seg_type == REACH_SEG && s->reach) {
            for (const auto &dv : reach_divisors(*s->reach)) {
                if (!divisor_sound(dv.value)) {
                    river_geometry_error("missing or zero %s for reach %s\n", dv.what, s->seg_name.c_str());
                    ++problems;
                }
            }
        }
    }

    for (release *rls = current->releases; rls; rls = rls->next) {
        // Several releases may share a site: each is named by its site,
        // species, stock and day, as the release tool tells them apart.
        const std::string named = escaped_name(release_name(rls, true));
        const char *name = named.c_str();
        if (rls->smolt_finish < rls->smolt_onset) {
            log_msg(L_ERROR, "bad smolt dates for release %s: smolt_finish %d is before smolt_onset %d\n", name,
                    rls->smolt_finish, rls->smolt_onset);
            ++problems;
        }
        const bool bad_start = rls->start_date < 0 || rls->start_date >= DAYS_IN_SEASON;
        if (bad_start) {
            log_msg(L_ERROR, "bad start date %d for release %s\n", rls->start_date,
                    escaped_name(release_name(rls, false)).c_str());
            ++problems;
        }
        // Fish released per half-day step and their total are counts: never
        // negative, never NaN or infinite. The total is summed in float as
        // the run sums it, so numbers that overflow it are caught too.
        int bad_step = -1;
        float total = 0.0f;
        for (int k = 0; k < STEPS_IN_SEASON; ++k) {
            const float n = rls->number[k];
            if (bad_step < 0 && (!std::isfinite(n) || n < 0.0f)) bad_step = k;
            total += n;
        }
        if (bad_step >= 0) {
            log_msg(L_ERROR, "bad number of fish %g in step %d for release %s\n",
                    static_cast<double>(rls->number[bad_step]), bad_step, name);
            ++problems;
        } else if (!std::isfinite(total) || !std::isfinite(rls->total_released) || rls->total_released < 0.0f) {
            const float shown = std::isfinite(total) ? rls->total_released : total;
            log_msg(L_ERROR, "bad total of fish %g for release %s\n", static_cast<double>(shown), name);
            ++problems;
        } else if (const float late = bad_start ? 0.0f : fish_after_season(rls); late > 0.0f) {
            // The season ends on its last day: fish let go later are never
            // simulated, and every game counts them censored at the site.
            // The days of the first and last such lot.
            int first = release_season_steps(rls);
            while (rls->number[first] == 0.0f) ++first;
            int last = STEPS_IN_SEASON - 1;
            while (rls->number[last] == 0.0f) --last;
            log_msg(L_WARNING,
                    "release %s: %.0f fish released on days %d to %d, after the season's "
                    "last day %d, are counted as censored at the release site\n",
                    name, static_cast<double>(late), rls->start_date + first / 2,
                    rls->start_date + last / 2, DAYS_IN_SEASON - 1);
        }
    }

    for (int j = 0; j < num_specs && j < static_cast<int>(specs.size()); ++j) {
        const species &sp = specs[j];
        if (sp.fish_depth_eqn.param[1].value < sp.fish_depth_eqn.param[0].value) {
            log_msg(L_ERROR, "%s%s\n\t%s\n", "bad population density equation params for ",
                    sp.name.c_str(), "dmode > dbot");
            ++problems;
        }
        if (bad_migration_eqn(sp.stock.migration_eqn)) {
            log_msg(L_ERROR, "%s%s\n\t%s\n", "bad migration equation params for ", sp.name.c_str(),
                    "bmin > bmax");
            ++problems;
        }
    }
    for (auto &st : stocks) {
        if (bad_migration_eqn(st->migration_eqn)) {
            log_msg(L_ERROR, "%s%s\n\t%s\n", "bad migration equation params for ", st->name.c_str(),
                    "bmin > bmax");
            ++problems;
        }
    }
    return problems;
}
