// Data-file reader: the reach and headwater blocks, the equation block every
// equation keyword opens, and the value forms the reach, headwater and dam
// blocks share (species float, species equation, output settings, output
// gas, the temporary segment of a block naming a segment missing from the
// river). Daily series hold 366 days, temperatures 732 half-day steps, given
// dissolved gas 1464 six-hour slices.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>

#include "engine/equation.h"
#include "engine/log.h"
#include "engine/records.h"
#include "files/datafile.h"
#include "engine/run_state.h"

// ---------------------------------------------------------------------------
// Shared value forms.

int df_pop_species(parse_context *&context, const char *where, const char *seg_name, char *word)
{
    // Returns 1 once a species token is in word; at end of file it warns and returns 0, and any
    // caller other than "reach" is reported as a dam.
    if (df_pop(context, word, "species -> ") >= 0) return 1;
    if (std::strcmp(where, "reach") == 0)
        p_warning(context->file, "unexpected EOF while looking for species name. reach = %s\n",
                  seg_name);
    else
        p_warning(context->file, "unexpected EOF while looking for species name. dam = %s\n",
                  seg_name);
    return 0;
}

// Reads a species name and then one float. On failure it returns 0 and leaves index and value as
// they were, so callers may test the result and use the outputs in one condition. An unknown
// species discards the rest of the line. A bad float reports err formatted with seg_name, so err
// must hold exactly one %s.
int df_species_float(parse_context *&context, const char *where, const char *seg_name,
                     const char *err, int *index, float *value)
{
    char word[TOKEN_BUF_SIZE];
    // A zero here means end of file, and df_pop_species has already warned.
    if (!df_pop_species(context, where, seg_name, word)) return 0;
    int spec = df_ref_spec(word);
    if (spec < 0) {
        p_error(context->file, "unknown species {%s}: line discarded\n", df_name(word).c_str());
        // Discarding the line keeps the unread float from being taken as the block's next keyword.
        reset_input(context->file);
        return 0;
    }
    float v;
    if (!read_float(context->file, &v, "float -> ")) {
        p_error(context->file, err, seg_name);
        return 0;
    }
    *index = spec;
    *value = v;
    return 1;
}

// Returns the species index, -1 for an unknown species, or -2 at end of file, so callers can tell
// a species to skip from a block to stop.
int df_species_for_eqn(parse_context *&context, const char *where, const char *seg_name)
{
    char word[TOKEN_BUF_SIZE];
    if (!df_pop_species(context, where, seg_name, word)) return -2;
    int spec = df_ref_spec(word);
    // Unlike df_species_float, the line is not reset here, so the caller's next read continues on
    // the same line.
    if (spec < 0) {
        p_warning(context->file, "unknown species {%s} in eqn: skipping\n", df_name(word).c_str());
        return -1;
    }
    return spec;
}

// Pops the equation id. If it is an integer equal to the first number of a remap pair, it warns
// and rewrites the token to the pair's second number, so that equation's default is loaded. For
// example, with the pairs {{5, 9}} the token "5" becomes "9" and the call returns 9. It returns -1
// at end of file or for an id outside 0..NUM_EQUATIONS-1. remap_warn receives the old id and the
// new id as two %d arguments.
int df_equation_remapped(parse_context *&context, equation *eq, const char *eof_fmt,
                         const char *owner, const int (*remap)[2], int remap_count,
                         const char *remap_warn)
{
    char word[TOKEN_BUF_SIZE];
    if (df_pop(context, word, "equation id -> ") < 0) {
        p_warning(context->file, eof_fmt, owner);
        return -1;
    }
    int id = -1;
    if (word_to_int(word, &id)) {
        // Only the first matching pair is applied, so a rewritten id is never remapped a second
        // time.
        for (int i = 0; i < remap_count; ++i) {
            if (remap[i][0] != id) continue;
            p_warning(context->file, remap_warn, remap[i][0], remap[i][1]);
            // The bound of sizeof word keeps the rewritten id inside the TOKEN_BUF_SIZE token
            // buffer.
            std::snprintf(word, sizeof word, "%d", remap[i][1]);
            break;
        }
    }
    // parse_equation is called even for a bad token. It consumes the rest of the block, so reading
    // resumes after that equation's end.
    parse_equation(context, eq, word);
    // The token is read again because it may have been remapped. A non-integer token gives -1.
    if (!word_to_int(word, &id)) return -1;
    if (id < 0 || id >= NUM_EQUATIONS) return -1;
    return id;
}

int df_equation(parse_context *&context, equation *eq, const char *eof_fmt, const char *owner)
{
    // With no pairs, the remap loop is skipped and the token goes to parse_equation unchanged.
    return df_equation_remapped(context, eq, eof_fmt, owner, nullptr, 0, "");
}

// err is formatted with arg, or with an empty string when arg is null, so err must take one %s.
void df_output_settings(parse_context *&context, river_segment *seg, const char *err,
                        const char *arg)
{
    unsigned value;
    if (!read_uns(context->file, &value, "output settings -> ")) {
        p_error(context->file, err, arg != nullptr ? arg : "");
        return;
    }
    // The number is always read so the file advances. It is stored only while lock_output_settings
    // is zero, and otherwise it is dropped.
    if (lock_output_settings.load() == 0) seg->output_settings = value;
}

// The flag is compared case-insensitively. "off" frees the series, leaving it null. "on" replaces
// it with a new zeroed array of SLICES_IN_SEASON values, each bounded by 0..GAS. Any other flag
// discards the line and leaves the series as it was.
void df_output_gas(parse_context *&context, std::unique_ptr<float[]> &series, const char *seg_name)
{
    char word[TOKEN_BUF_SIZE];
    if (df_pop(context, word, "gas flag -> ") < 0) {
        p_warning(context->file, "unexpected EOF while %s\n", "looking for input gas flag.");
        return;
    }
    char lower[TOKEN_BUF_SIZE];
    lowercase(word, lower);
    if (std::strcmp(lower, "off") == 0) {
        series.reset();
    } else if (std::strcmp(lower, "on") == 0) {
        // The static range is built once and shared by every later call.
        static const value_range gas_range = {0, "output_gas", 0.0f, df_bound::GAS};
        // The new array is kept even if the read below fails, with whatever values were read into
        // it.
        series = std::make_unique<float[]>(SLICES_IN_SEASON);
        if (!read_float_array(context->file, series.get(), SLICES_IN_SEASON, ARRAY_MODE_PLAIN, 1,
                              "gas -> ", &gas_range))
            p_error(context->file, "Parsing float array for initial_gas for %s\n", seg_name);
    } else {
        p_error(context->file, "input gas: bad reset flag {%s}: line discarded\n", word);
        reset_input(context->file);
    }
}

// new_river_segment may return null, and the caller must check for it. Ownership passes to the
// caller, which gives the segment back through df_segment_block_end.
river_segment *df_temp_segment(int type, const char *name)
{
    river_segment *seg = new_river_segment(type);
    if (seg) seg->seg_name = name;
    return seg;
}

// Returns false for any keyword other than end or end of file, so the block loop goes on.
// Otherwise it ends the block and returns true, and the caller must return at once.
bool df_segment_block_end(parse_context *&context, int id, const char *keyword, const char *name,
                          river_segment *temp, const char *done_fmt, const char *fail)
{
    if (id != DF_END && id != DF_EOF) return false;
    if (id == DF_EOF) {
        p_warning(context->file, "encountered EOF before end statement while parsing %s %s\n", keyword, name);
        // Resetting the input drops the partial line left at end of file.
        reset_input(context->file);
    }
    // A temporary segment is destroyed only when its block ends. done_fmt is reported when
    // destroy_river_segment returns 0, and fail is reported otherwise.
    if (temp) {
        if (destroy_river_segment(temp) == 0)
            p_error(context->file, done_fmt, name);
        else
            p_error(context->file, "%s", fail);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Equation block.

namespace {

// The parameter id is 50; 4 and 3 are the include and end ids that every keyword table in this
// file shares.
enum { EQ_PARAMETER = 50 };

// The {0, ""} entry ends the table for com_create_list.
const command_table_entry eq_tokens[] = {
    {EQ_PARAMETER, "parameter"},
    {4, "include"},
    {3, "end"},
    {0, ""},
};

const command_list *eq_list()
{
    // The function-local static builds the list on the first call only, and that list is reused
    // for the rest of the run.
    static const command_list *list = com_create_list(nullptr, eq_tokens);
    return list;
}

// One "parameter n value [minimum maximum]" line. Returns false when the
// end of the file came in place of the minimum (the equation ends there).
bool parameter_line(parse_context *&context, equation *eq, const equation *dflt, const char *idw)
{
    // Returning true tells parse_equation to keep reading keywords, and returning false makes it
    // stop.
    FILE *file = context->file;
    int n;
    if (!read_int(file, &n, "parameter -> ")) {
        p_error(file, "Parsing parameter # field for equation %s.  Line discarded.\n", idw);
        reset_input(file);
        return true;
    }
    // n must be below both the equation's parameter count and EQN_MAX_PARAMS. The scratch equation
    // of an invalid id sets num_params to EQN_MAX_PARAMS, so any in-array index is accepted and
    // skipped there.
    if (n < 0 || n >= eq->num_params || n >= EQN_MAX_PARAMS) {
        p_error(file, "equation %s only has %d parameters. Param %d discarded.\n", idw,
                eq->num_params, n);
        reset_input(file);
        return true;
    }
    float value;
    if (!read_float(file, &value, "value -> ")) {
        p_error(file, "Parsing value field for equation %s. Line discarded.\n", idw);
        // The line is not reset here, so the unread tokens reach the keyword loop, which skips
        // them.
        return true;
    }
    eqn_param &p = eq->param[n];
    p.value = value;
    // A value given without its range widens the range it falls outside,
    // so the equation is written back in a form the reader accepts.
    auto widen = [&p]() {
        if (p.value < p.min) p.min = p.value;
        if (p.value > p.max) p.max = p.value;
    };
    char word[TOKEN_BUF_SIZE];
    // End of file in place of the minimum ends the whole equation, as the function's own comment
    // says.
    if (pop_token(file, word, "minimum -> ") < 0) {
        widen();
        return false;
    }
    // A non-float token, such as the next "parameter" or "end", is pushed back so the keyword loop
    // reads it again.
    if (!is_float(word)) {
        push_last_token(file);
        widen();
        return true;
    }
    // The float token is pushed back so read_float can parse it as the minimum.
    push_last_token(file);
    float min;
    if (!read_float(file, &min, "minimum -> ")) {
        widen();
        return true;
    }
    float max;
    if (!read_float(file, &max, "maximum -> ")) {
        p_error(file, "Parsing float for equation %s for value field.\n", idw);
        widen();
        return true;
    }
    // For example, value 2 with range 0 5 sets the range to 0..5 as given.
    if (min <= value && value <= max) {
        p.min = min;
        p.max = max;
        return true;
    }
    // For example, value 7 with range 0 5 breaks the rule. The range falls back to the default's
    // range for that parameter and is then widened to include 7. Invalid equations have no
    // default, so the scratch range is widened as it stands.
    if (dflt) {
        p.min = dflt->param[n].min;
        p.max = dflt->param[n].max;
    }
    if (value < p.min) p.min = value;
    if (value > p.max) p.max = value;
    p_error(file, "equation %s, param %d, min<=val<=max was violated.\n", idw, n);
    return true;
}

} // namespace

// For a valid id, the default equation is copied over eq first, so every parameter not named in
// the block keeps its default. For an invalid id, the block's lines are parsed into a scratch
// equation with id -1 and then thrown away, so eq is left untouched while the file still advances
// past the block's end.
void parse_equation(parse_context *&context, equation *eq, const char *id_token)
{
    FILE *file = context->file;
    bool valid = false;
    int id = -1;
    if (!is_int(id_token)) {
        p_error(file, "The name of an equation must be an integer. Name is {%s}\n", id_token);
        reset_input(file);
    } else {
        // An integer token that word_to_int still rejects leaves id at -1 and is handled as out of
        // range.
        if (!word_to_int(id_token, &id)) id = -1;
        if (id < 0 || id >= NUM_EQUATIONS) {
            p_error(file, "Equation number must be between 0 and %d\n", NUM_EQUATIONS - 1);
            reset_input(file);
        } else {
            valid = true;
        }
    }
    equation scratch{};
    equation *target = eq;
    const equation *dflt = nullptr;
    if (valid) {
        dflt = find_default_eq(id);
        *eq = *dflt;
    } else {
        p_error(file, "Will attempt to skip rest of invalid equation.\n");
        scratch.id = -1;
        scratch.num_params = EQN_MAX_PARAMS;
        target = &scratch;
    }
    char word[TOKEN_BUF_SIZE];
    for (;;) {
        // Any keyword other than parameter, end or end of file is passed over by this loop.
        int kw = df_next_keyword(context, eq_list(), "equation command -> ", word);
        if (kw == DF_END) return;
        if (kw == DF_EOF) {
            p_warning(context->file, "EOF detected while parsing equation.\n");
            return;
        }
        // A false result means end of file was reached inside a parameter line.
        if (kw == EQ_PARAMETER && !parameter_line(context, target, dflt, id_token)) return;
    }
}

// ---------------------------------------------------------------------------
// Reach block.

namespace {

// The ids 1503 and 1514 equal the headwater's output_settings and output_gas ids.
enum {
    RC_PRED_DIST = 140, RC_PRED_MEAN = 141, RC_PRED_VAR = 142, RC_LOSS = 143, RC_LOSS_MAX = 144,
    RC_LOSS_MIN = 145, RC_VELOCITY = 146, RC_FLOW_MAX = 147, RC_FLOW = 148,
    RC_ELEVATION_CHANGE = 149, RC_MONTE_OUTPUT = 150, RC_PRED_MEAN_V15 = 1410,
    RC_PRED_MEAN_V16 = 1411, RC_GAS_THETA = 1501, RC_DELTA_WATER_TEMP = 1502,
    RC_OUTPUT_SETTINGS = 1503, RC_OUTPUT_GAS = 1514,
};

const command_table_entry reach_tokens[] = {
    {RC_PRED_MEAN, "pred_mean"},
    {RC_PRED_MEAN_V15, "pred_mean_v15"},
    {RC_PRED_MEAN_V16, "pred_mean_v16"},
    {RC_PRED_DIST, "pred_dist"},
    {RC_PRED_VAR, "pred_var"},
    {RC_LOSS, "loss"},
    {RC_LOSS_MAX, "loss_max"},
    {RC_LOSS_MIN, "loss_min"},
    {RC_VELOCITY, "velocity"},
    {RC_FLOW_MAX, "flow_max"},
    {RC_FLOW, "flow"},
    {RC_ELEVATION_CHANGE, "elevation_change"},
    {RC_DELTA_WATER_TEMP, "delta_water_temp"},
    {RC_GAS_THETA, "gas_theta"},
    {RC_OUTPUT_SETTINGS, "output_settings"},
    {RC_MONTE_OUTPUT, "monte_output"},
    {RC_OUTPUT_GAS, "output_gas"},
    {4, "include"},
    {3, "end"},
    {0, ""},
};

const command_list *reach_list()
{
    static const command_list *list = com_create_list(nullptr, reach_tokens);
    return list;
}

// A float field of a reach; the error takes the run number 0.
struct reach_float_field {
    // A member pointer lets df_float_field store into any chosen float of reach_part through one
    // table.
    int id;
    float reach_part::*field;
    const char *err;
};

// df_float_field handles these five keywords. The reach loop passes the run number 0 for each %d.
const reach_float_field reach_floats[] = {
    {RC_PRED_DIST, &reach_part::pred_dist,
     "Parsing float for reach predator distribution coef. for run %d.\n"},
    {RC_LOSS_MAX, &reach_part::loss_max, "Parsing float for reach loss max for run %d.\n"},
    {RC_LOSS_MIN, &reach_part::loss_min, "Parsing float for reach loss min for run %d.\n"},
    {RC_FLOW_MAX, &reach_part::flow_max, "Parsing float for reach flow max for run %d.\n"},
    {RC_GAS_THETA, &reach_part::gas_theta, "Parsing float for reach gas theta for run %d.\n"},
};

// Plausible values of the reach's numbers (bounds in datafile.h).
const value_range reach_ranges[] = {
    {RC_PRED_DIST, "pred_dist", -20.0f, 20.0f}, // exponent of the predator distribution
    {RC_PRED_MEAN, "pred_mean", 0.0f, df_bound::DENSITY},
    {RC_LOSS, "loss", -df_bound::FLOW, df_bound::FLOW},
    {RC_LOSS_MAX, "loss_max", -df_bound::FLOW, df_bound::FLOW},
    {RC_LOSS_MIN, "loss_min", -df_bound::FLOW, df_bound::FLOW},
    {RC_FLOW_MAX, "flow_max", 0.0f, df_bound::FLOW},
    {RC_FLOW, "flow", 0.0f, df_bound::FLOW},
    {RC_ELEVATION_CHANGE, "elevation_change", -df_bound::ELEVATION, df_bound::ELEVATION},
    {RC_DELTA_WATER_TEMP, "delta_water_temp", -df_bound::DELTA_TEMP, df_bound::DELTA_TEMP},
    {RC_GAS_THETA, "gas_theta", 0.0f, df_bound::DECAY},
};

// A predator density is a count per volume: a negative one would breed
// fish in the reach and soon overflow the passage, so it is refused.
bool pred_density_taken(parse_context *context, float value, const char *reach_name)
{
    // Zero is accepted, and only values below zero are refused.
    if (value >= 0.0f) return true;
    p_error(context->file, "negative predator density %s for reach %s: not taken\n", number_text(value).c_str(),
            reach_name);
    return false;
}

// "pred_mean": per species from version 7; one value for every species before.
void reach_pred_mean(parse_context *&context, river_segment *seg, const char *name)
{
    // From version 7 each line names a species. An index beyond the reach's pred_mean vector is
    // dropped without a message.
    reach_part *reach = seg->reach.get();
    if (context->version >= 7) {
        int index;
        float value;
        // The && chain stops at the first failed step. The density is stored only after it reads,
        // is not negative, and lies within 0..DENSITY.
        if (df_species_float(context, "reach", name,
                             "Parsing float for reach predator density for reach %s.\n", &index,
                             &value) &&
            index < static_cast<int>(reach->pred_mean.size()) && pred_density_taken(context, value, name) &&
            value_in_range(context->file, range_of(reach_ranges, RC_PRED_MEAN), value))
            reach->pred_mean[static_cast<size_t>(index)] = value;
        return;
    }
    // Before version 7, one float is warned about and then copied into every species' slot.
    p_warning(context->file, "token {%s} being applied for all species at %s\n", "pred_mean", name);
    float value;
    if (!read_float(context->file, &value, "float -> ")) {
        p_error(context->file, "Parsing float for reach predator mean for run %d.\n", 0);
        return;
    }
    if (!pred_density_taken(context, value, name) ||
        !value_in_range(context->file, range_of(reach_ranges, RC_PRED_MEAN), value))
        return;
    // This fills every species' slot; an empty vector receives nothing.
    for (float &density : reach->pred_mean) density = value;
}

} // namespace

// The run argument is unused, and error messages print run 0 where they take a number.
void parse_reach(parse_context *&context, const char *word_name, int /*run*/)
{
    std::string name = df_name(word_name);
    river_segment *seg = df_find_seg(REACH_SEG, word_name);
    river_segment *temp = nullptr;
    // A reach absent from the river gets a temporary segment, so its block is still parsed and
    // then discarded.
    if (!seg) {
        p_error(context->file, "reach %s does not exist: I will try and discard data.\n",
                name.c_str());
        seg = temp = df_temp_segment(REACH_SEG, name.c_str());
        // If even the temporary segment cannot be made, nothing of the block is read here.
        if (!seg) return;
    }
    log_msg(L_DEBUG, "parsing reach %s\n", name.c_str());
    reach_part *reach = seg->reach.get();
    char word[TOKEN_BUF_SIZE];
    for (;;) {
        int id = df_next_keyword(context, reach_list(), "reach command -> ", word);
        if (df_segment_block_end(context, id, "reach", name.c_str(), temp, "\tDiscarded the data for reach %s\n",
                                 "Could not destroy the reach segment\n"))
            return;
        FILE *file = context->file;
        // When df_float_field takes the keyword it has already read the value, so the switch is
        // skipped.
        if (df_float_field(file, reach_floats, id, *reach, 0, reach_ranges)) continue;
        switch (id) {
        case RC_PRED_MEAN_V15:
            p_warning(file, "obsolete token {%s}, parsing as {%s}\n", "pred_mean_v15", "pred_mean");
            reach_pred_mean(context, seg, name.c_str());
            break;
        case RC_PRED_MEAN:
            reach_pred_mean(context, seg, name.c_str());
            break;
        case RC_PRED_MEAN_V16:
            p_warning(file, "obsolete token {%s}, ignoring\n", word);
            // Obsolete keywords still have their numbers consumed, so the numbers are not read as
            // keywords.
            skip_all_numbers(file);
            break;
        case RC_PRED_VAR:
            p_warning(file, "obsolete token {%s}.  Data discarded.\n", word);
            skip_all_numbers(file);
            break;
        case RC_LOSS:
            // Loss reads DAYS_IN_SEASON values with no message on failure.
            read_float_array(file, reach->loss, DAYS_IN_SEASON, ARRAY_MODE_PLAIN, 1, "loss -> ",
                             range_of(reach_ranges, id));
            break;
        case RC_VELOCITY: {
            p_warning(file, "reach velocity no longer supported, discarding\n");
            // Velocity is read into a buffer that is freed at the break, only so the file advances
            // past it.
            auto dropped = std::make_unique<float[]>(STEPS_IN_SEASON);
            if (!read_float_array(file, dropped.get(), STEPS_IN_SEASON, ARRAY_MODE_PLAIN, 1,
                                  "velocity -> "))
                p_error(file, "Parsing float array for reach_velocity for run %d\n", 0);
            break;
        }
        case RC_FLOW:
            if (!read_float_array(file, reach->flow, DAYS_IN_SEASON, ARRAY_MODE_PLAIN, 1, "flow -> ",
                                  range_of(reach_ranges, id)))
                p_error(file, "Parsing float array for reach flow for run %d\n", 0);
            break;
        case RC_ELEVATION_CHANGE:
            if (!read_float_array(file, reach->elevation_change, DAYS_IN_SEASON, ARRAY_MODE_PLAIN, 1,
                                  "elevation -> ", range_of(reach_ranges, id)))
                p_error(file, "Parsing float array for reach elevation for run %d\n", 0);
            break;
        case RC_DELTA_WATER_TEMP:
            // Reads DAYS_IN_SEASON values in spread mode with STEPS_PER_DAY steps per day, unlike
            // the plain daily arrays above.
            if (!read_float_array(file, reach->delta_water_temp, DAYS_IN_SEASON, ARRAY_MODE_SPREAD,
                                  STEPS_PER_DAY, "delta temp -> ", range_of(reach_ranges, id)))
                p_error(file, "Parsing float array for delta temperature for reach %s\n",
                        name.c_str());
            break;
        case RC_MONTE_OUTPUT:
            p_warning(file, "obsolete token {%s}.  Parsing as %s.\n", "monte_output",
                      "output_settings");
            // monte_output is handled exactly as output_settings, after its warning.
            [[fallthrough]];
        case RC_OUTPUT_SETTINGS:
            df_output_settings(context, seg, "Parsing integer for output settings for reach %s\n",
                               name.c_str());
            break;
        case RC_OUTPUT_GAS:
            df_output_gas(context, reach->output_gas, name.c_str());
            break;
        default:
            break;
        }
    }
}

// ---------------------------------------------------------------------------
// Headwater block.

namespace {

// The output_settings and output_gas ids equal the reach's, and every other id is unique to
// headwaters.
enum {
    HW_FLOW_COEF = 151, HW_FLOW_MAX = 152, HW_FLOW = 153, HW_WATER_TEMP = 154, HW_MOD_OU_R = 155,
    HW_MOD_HI_SIGMA = 156, HW_MOD_LO_SIGMA = 157, HW_MOD_START_HI_SIGMA = 158,
    HW_MOD_END_HI_SIGMA = 159, HW_FLOW_MEAN = 1510, HW_MOD_COEFFS_A = 1511,
    HW_MOD_COEFFS_B = 1512, HW_OUTPUT_SETTINGS = 1503, HW_MONTE_OUTPUT = 1513,
    HW_OUTPUT_GAS = 1514,
};

const command_table_entry hdwtr_tokens[] = {
    {HW_FLOW_COEF, "flow_coef"},
    {HW_FLOW_MAX, "flow_max"},
    {HW_FLOW, "flow"},
    {HW_WATER_TEMP, "water_temp"},
    {HW_MOD_OU_R, "mod_ou_r"},
    {HW_MOD_HI_SIGMA, "mod_hi_sigma"},
    {HW_MOD_LO_SIGMA, "mod_lo_sigma"},
    {HW_MOD_START_HI_SIGMA, "mod_start_hi_sigma"},
    {HW_MOD_END_HI_SIGMA, "mod_end_hi_sigma"},
    {HW_FLOW_MEAN, "flow_mean"},
    {HW_MOD_COEFFS_A, "mod_coeffs_a"},
    {HW_MOD_COEFFS_B, "mod_coeffs_b"},
    {HW_OUTPUT_SETTINGS, "output_settings"},
    {HW_MONTE_OUTPUT, "monte_output"},
    {HW_OUTPUT_GAS, "output_gas"},
    {4, "include"},
    {3, "end"},
    {0, ""},
};

const command_list *hdwtr_list()
{
    static const command_list *list = com_create_list(nullptr, hdwtr_tokens);
    return list;
}

struct hdwtr_float_field {
    int id;
    float headwater_part::*field;
    const char *err;
};

// These messages take the headwater name as %s, which is why parse_hdwtr passes its name where the
// reach passes 0.
const hdwtr_float_field hdwtr_floats[] = {
    {HW_FLOW_MAX, &headwater_part::flow_max, "Parsing float for flow max for %s.\n"},
    {HW_MOD_OU_R, &headwater_part::mod_ou_r, "Parsing float for ou_r for %s.\n"},
    {HW_MOD_HI_SIGMA, &headwater_part::mod_hi_sigma, "Parsing float for hi sigma for %s.\n"},
    {HW_MOD_LO_SIGMA, &headwater_part::mod_lo_sigma, "Parsing float for lo sigma for %s.\n"},
    {HW_FLOW_MEAN, &headwater_part::flow_mean, "Parsing float for flow mean for %s.\n"},
};

// Plausible values of the headwater's numbers (bounds in datafile.h); the
// modulation's autoregression coefficient lies in 0..1, beyond 1 the
// modulated flow grows without bound.
const value_range hdwtr_ranges[] = {
    {HW_FLOW_MAX, "flow_max", 0.0f, df_bound::FLOW},
    {HW_FLOW_MEAN, "flow_mean", 0.0f, df_bound::FLOW},
    {HW_FLOW, "flow", 0.0f, df_bound::FLOW},
    {HW_WATER_TEMP, "water_temp", df_bound::TEMP_MIN, df_bound::TEMP_MAX},
    {HW_MOD_OU_R, "mod_ou_r", 0.0f, 1.0f},
    {HW_MOD_HI_SIGMA, "mod_hi_sigma", 0.0f, df_bound::SIGMA},
    {HW_MOD_LO_SIGMA, "mod_lo_sigma", 0.0f, df_bound::SIGMA},
    {HW_MOD_COEFFS_A, "mod_coeffs_a", -df_bound::SIGMA, df_bound::SIGMA},
    {HW_MOD_COEFFS_B, "mod_coeffs_b", -df_bound::SIGMA, df_bound::SIGMA},
};

} // namespace

void parse_hdwtr(parse_context *&context, const char *word_name, int /*run*/)
{
    // A headwater absent from the river is handled as in parse_reach: a temporary segment is
    // parsed into and then destroyed.
    std::string name = df_name(word_name);
    river_segment *seg = df_find_seg(HEADWATER_SEG, word_name);
    river_segment *temp = nullptr;
    if (!seg) {
        p_error(context->file, "headwater %s does not exist: I will try and discard data\n",
                name.c_str());
        seg = temp = df_temp_segment(HEADWATER_SEG, name.c_str());
        if (!seg) return;
    }
    log_msg(L_DEBUG, "parsing headwater %s\n", name.c_str());
    headwater_part *hw = seg->headw.get();
    const char *n = name.c_str();
    char word[TOKEN_BUF_SIZE];
    for (;;) {
        int id = df_next_keyword(context, hdwtr_list(), "headwater command -> ", word);
        if (df_segment_block_end(context, id, "headwater", n, temp, "\tDiscarded the data for hdwtr %s\n",
                                 "Could not destroy the hdwtr segment\n"))
            return;
        FILE *file = context->file;
        if (df_float_field(file, hdwtr_floats, id, *hw, n, hdwtr_ranges)) continue;
        switch (id) {
        case HW_FLOW_COEF:
            p_warning(file, "obsolete token {%s}.  Data discarded.\n", word);
            skip_all_numbers(file);
            break;
        // given is filled with NaN because a read value is finite. Only days the array actually
        // set overwrite flow and clear that day's raised_at_start bit. Days left unset keep both
        // their flow and their bit. Values read before a failure are still applied, and the error
        // follows.
        case HW_FLOW: {
            // The days given are no longer the start's raise to the minimum
            // (a value read is finite: an unread day stays NaN).
            float given[DAYS_IN_SEASON];
            std::fill(std::begin(given), std::end(given), std::numeric_limits<float>::quiet_NaN());
            const int read = read_float_array(file, given, DAYS_IN_SEASON, ARRAY_MODE_PLAIN, 1, "flow -> ",
                                              range_of(hdwtr_ranges, id));
            for (int d = 0; d < DAYS_IN_SEASON; ++d) {
                if (std::isnan(given[d])) continue;
                hw->flow[d] = given[d];
                hw->raised_at_start.reset(static_cast<size_t>(d));
            }
            if (!read) p_error(file, "Parsing float array for flow for %s\n", n);
            break;
        }
        case HW_WATER_TEMP: {
            // From version 1, water temperature is read as daily values in spread mode. Older
            // files give STEPS_IN_SEASON plain values.
            version_check(context, word);
            int ok = context->version >= 1
                         ? read_float_array(file, hw->water_temp, DAYS_IN_SEASON, ARRAY_MODE_SPREAD,
                                            STEPS_PER_DAY, "water temp -> ",
                                            range_of(hdwtr_ranges, id))
                         : read_float_array(file, hw->water_temp, STEPS_IN_SEASON, ARRAY_MODE_PLAIN,
                                            1, "water temp -> ", range_of(hdwtr_ranges, id));
            if (!ok) p_error(file, "Parsing float array for water temp for %s\n", n);
            break;
        }
        case HW_MOD_START_HI_SIGMA:
        // Both day keywords share one read. df_clip_day adjusts the day before it is stored in the
        // chosen field.
        case HW_MOD_END_HI_SIGMA: {
            int value;
            if (!read_int(file, &value, "day -> ")) {
                p_error(file,
                        id == HW_MOD_START_HI_SIGMA ? "Parsing float for start hi sigma for %s.\n"
                                                    : "Parsing float for end hi sigma for %s.\n",
                        n);
                break;
            }
            value = df_clip_day(file, value);
            if (id == HW_MOD_START_HI_SIGMA)
                hw->mod_start_hi_sigma = value;
            else
                hw->mod_end_hi_sigma = value;
            break;
        }
        case HW_MOD_COEFFS_A:
            // Each coefficient array takes five values, each bounded by ±SIGMA.
            if (!read_float_array(file, hw->mod_coeffs_a, 5, ARRAY_MODE_PLAIN, 1, "coeffs -> ",
                                  range_of(hdwtr_ranges, id)))
                p_error(file, "Parsing float array for mod coeffs a for %s\n", n);
            break;
        case HW_MOD_COEFFS_B:
            if (!read_float_array(file, hw->mod_coeffs_b, 5, ARRAY_MODE_PLAIN, 1, "coeffs -> ",
                                  range_of(hdwtr_ranges, id)))
                p_error(file, "Parsing float array for mod coeffs b for %s\n", n);
            break;
        case HW_MONTE_OUTPUT:
            p_warning(file, "obsolete token {%s}.  Parsing as %s.\n", "monte_output",
                      "output_settings");
            [[fallthrough]];
        case HW_OUTPUT_SETTINGS:
            df_output_settings(context, seg, "Parsing int for output settings for %s\n", n);
            break;
        case HW_OUTPUT_GAS:
            df_output_gas(context, hw->output_gas, n);
            break;
        default:
            break;
        }
    }
}

// These accessors expose the unnamed-namespace tables and lists. They return the same static lists
// that the parse loops use.
range_table reach_range_table() { return {reach_ranges, std::size(reach_ranges)}; }
range_table hdwtr_range_table() { return {hdwtr_ranges, std::size(hdwtr_ranges)}; }
const command_list *reach_keyword_list() { return reach_list(); }
const command_list *hdwtr_keyword_list() { return hdwtr_list(); }
const command_list *eq_keyword_list() { return eq_list(); }
