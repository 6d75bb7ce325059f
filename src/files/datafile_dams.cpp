// Data-file reader: the dam block (also read by an additional powerhouse)
// with its per-species passage and mortality values and equations, its flow,
// spill, powerhouse and gas values and schedules, and the transport
// sub-block that builds a dam's transport record. Flows in kcfs, daily
// series of 366 days, given dissolved gas in 1464 six-hour slices,
// predation probabilities per six-hour slice of the day.
#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "engine/equation.h"
#include "engine/log.h"
#include "engine/period_list.h"
#include "engine/records.h"
#include "engine/transport.h"
#include "files/datafile.h"

namespace {

// Keyword ids of the dam block. Only their identity matters: df_next_keyword returns one, and
// every table below and the switch in parse_dam pick their rows by it, so each id must differ from
// every other in dam_tokens. range_of also finds a keyword's bounds in dam_ranges by this id.
enum {
    DM_SPILL_MORT_MEAN = 161, DM_SPILL_MORT_VAR = 162, DM_BYPASS_MORT_MEAN = 163,
    DM_BYPASS_MORT_VAR = 164, DM_TURBINE_MORT_MEAN = 165, DM_TURBINE_MORT_VAR = 166,
    DM_PREDATION = 167, DM_SPILL_EQN_CLASS = 168, DM_SPILL_EQN_ERR_FN = 169,
    DM_SPILL_EQN_VALUE = 1610, DM_SPILL_EQN_RANGE = 1611, DM_DAY_NOPASS_MEAN = 1612,
    DM_DAY_NOPASS_VAR = 1613, DM_DAY_FGE_MEAN = 1614, DM_DAY_FGE_VAR = 1615,
    DM_NIGHT_NOPASS_MEAN = 1616, DM_NIGHT_NOPASS_VAR = 1617, DM_NIGHT_FGE_MEAN = 1618,
    DM_NIGHT_FGE_VAR = 1619, DM_SPECIES = 1620, DM_SPILL = 1621, DM_DAY_SPILL = 1623,
    DM_NIGHT_SPILL = 1624, DM_FLOW = 1625, DM_FLOW_MAX = 1626, DM_LOSS = 1627, DM_LOSS_MAX = 1628,
    DM_LOSS_MIN = 1629, DM_SLC_EQN_CLASS = 1630, DM_SLC_EQN_ERR_FN = 1631,
    DM_SLC_EQN_VALUE = 1632, DM_SLC_EQN_RANGE = 1633, DM_TRANSPORT_MORT_MEAN = 1634,
    DM_TRANSPORT_MORT_VAR = 1635, DM_SEPARATION_PROB = 1636, DM_TRANSPORT = 1637,
    DM_SPILL_EQUATION = 1638, DM_SLUICE_EQUATION = 1639, DM_NSAT_EQUATION = 1640,
    DM_PASSAGE = 1641, DM_FISH_SPILL = 1642, DM_PLANNED_SPILL = 1643,
    DM_POWERHOUSE_CAPACITY = 1644, DM_DELAY_EQUATION = 1645, DM_PREDATION_PROB = 1646,
    DM_PREDATOR_DENSITY = 1647, DM_SPILL_MORT_LOW = 1648, DM_BYPASS_MORT_LOW = 1649,
    DM_TURBINE_MORT_LOW = 1650, DM_TRANSPORT_MORT_LOW = 1651, DM_DAY_FGE_LOW = 1652,
    DM_NIGHT_FGE_LOW = 1653, DM_SPILL_MORT_HIGH = 1654, DM_BYPASS_MORT_HIGH = 1655,
    DM_TURBINE_MORT_HIGH = 1656, DM_TRANSPORT_MORT_HIGH = 1657, DM_DAY_FGE_HIGH = 1658,
    DM_NIGHT_FGE_HIGH = 1659, DM_ADDITIONAL_POWERHOUSE = 1660, DM_POWERHOUSE_FRACTION = 1661,
    DM_POWERHOUSE_SCHEDULE = 1662, DM_POWERHOUSE_PRIORITY = 1663,
    DM_POWERHOUSE_THRESHOLD = 1664, DM_FLOW_MIN = 1665, DM_MOD_OU_R = 1666,
    DM_MOD_OU_SIGMA = 1667, DM_MOD_NORM_SIGMA = 1668, DM_MOD_WEEKLY_AMP = 1669,
    DM_PRED_POP_TAILRACE = 1670, DM_TAILRACE_TIME = 1671, DM_TAILRACE_LENGTH = 1672,
    DM_FGE_EQUATION = 1673, DM_PRED_DENSITY_FOREBAY = 1674, DM_PRED_DENSITY_TAILRACE = 1675,
    DM_SPILL_CAP = 1676, DM_MONTE_OUTPUT = 1677, DM_DELAY_SCALAR = 1678,
    DM_TRANS_MORT_EQUATION = 1679, DM_NSAT_DAY_EQUATION = 1680, DM_NSAT_NIGHT_EQUATION = 1681,
    DM_NSAT_BACKUP_EQUATION = 1682, DM_GAS_THETA = 1683, DM_K_ENTRAIN = 1684,
    DM_OUTPUT_SETTINGS = 1503, DM_OUTPUT_GAS = 1514, DM_MEAN_FOREBAY_TRANSIT_TIME = 2190,
    DM_STORAGE_VOLUME = 16370,
};

// Spelling of each dam keyword for the keyword list. Obsolete keywords stay listed so that
// parse_dam can recognise them, warn, and skip their values instead of reporting an unknown word.
// The {0, ""} row ends the table.
const command_table_entry dam_tokens[] = {
    {DM_SPILL_MORT_MEAN, "spill_mort_mean"},
    {DM_SPILL_MORT_LOW, "spill_mort_low"},
    {DM_SPILL_MORT_HIGH, "spill_mort_high"},
    {DM_BYPASS_MORT_MEAN, "bypass_mort_mean"},
    {DM_BYPASS_MORT_LOW, "bypass_mort_low"},
    {DM_BYPASS_MORT_HIGH, "bypass_mort_high"},
    {DM_TURBINE_MORT_MEAN, "turbine_mort_mean"},
    {DM_TURBINE_MORT_LOW, "turbine_mort_low"},
    {DM_TURBINE_MORT_HIGH, "turbine_mort_high"},
    {DM_TRANSPORT_MORT_MEAN, "transport_mort_mean"},
    {DM_TRANSPORT_MORT_LOW, "transport_mort_low"},
    {DM_TRANSPORT_MORT_HIGH, "transport_mort_high"},
    {DM_MEAN_FOREBAY_TRANSIT_TIME, "mean_forebay_transit_time"},
    {DM_SEPARATION_PROB, "separation_prob"},
    {DM_DAY_FGE_MEAN, "day_fge_mean"},
    {DM_DAY_FGE_LOW, "day_fge_low"},
    {DM_DAY_FGE_HIGH, "day_fge_high"},
    {DM_NIGHT_FGE_MEAN, "night_fge_mean"},
    {DM_NIGHT_FGE_LOW, "night_fge_low"},
    {DM_NIGHT_FGE_HIGH, "night_fge_high"},
    {DM_PRED_DENSITY_FOREBAY, "pred_density_forebay"},
    {DM_PRED_DENSITY_TAILRACE, "pred_density_tailrace"},
    {DM_PREDATOR_DENSITY, "predator_density"},
    {DM_PRED_POP_TAILRACE, "pred_pop_tailrace"},
    {DM_PREDATION_PROB, "predation_prob"},
    {DM_PREDATION, "predation"},
    {DM_SPILL_EQUATION, "spill_equation"},
    {DM_FGE_EQUATION, "fge_equation"},
    {DM_TRANS_MORT_EQUATION, "trans_mort_equation"},
    {DM_DELAY_EQUATION, "delay_equation"},
    {DM_NSAT_DAY_EQUATION, "nsat_day_equation"},
    {DM_NSAT_NIGHT_EQUATION, "nsat_night_equation"},
    {DM_NSAT_BACKUP_EQUATION, "nsat_backup_equation"},
    {DM_NSAT_EQUATION, "nsat_equation"},
    {DM_FLOW, "flow"},
    {DM_FLOW_MAX, "flow_max"},
    {DM_FLOW_MIN, "flow_min"},
    {DM_SPILL_CAP, "spill_cap"},
    {DM_POWERHOUSE_CAPACITY, "powerhouse_capacity"},
    {DM_POWERHOUSE_PRIORITY, "powerhouse_priority"},
    {DM_POWERHOUSE_THRESHOLD, "powerhouse_threshold"},
    {DM_TAILRACE_LENGTH, "tailrace_length"},
    {DM_GAS_THETA, "gas_theta"},
    {DM_K_ENTRAIN, "k_entrain"},
    {DM_MOD_OU_R, "mod_ou_r"},
    {DM_MOD_OU_SIGMA, "mod_ou_sigma"},
    {DM_MOD_NORM_SIGMA, "mod_norm_sigma"},
    {DM_MOD_WEEKLY_AMP, "mod_weekly_amp"},
    {DM_STORAGE_VOLUME, "storage_volume"},
    {DM_FISH_SPILL, "fish_spill"},
    {DM_PLANNED_SPILL, "planned_spill"},
    {DM_POWERHOUSE_SCHEDULE, "powerhouse_schedule"},
    {DM_OUTPUT_SETTINGS, "output_settings"},
    {DM_MONTE_OUTPUT, "monte_output"},
    {DM_OUTPUT_GAS, "output_gas"},
    {DM_TRANSPORT, "transport"},
    {DM_ADDITIONAL_POWERHOUSE, "additional_powerhouse"},
    {DM_SPECIES, "species"},
    {DM_SPILL_MORT_VAR, "spill_mort_var"},
    {DM_BYPASS_MORT_VAR, "bypass_mort_var"},
    {DM_TURBINE_MORT_VAR, "turbine_mort_var"},
    {DM_TRANSPORT_MORT_VAR, "transport_mort_var"},
    {DM_SPILL_EQN_CLASS, "spill_eqn_class"},
    {DM_SPILL_EQN_ERR_FN, "spill_eqn_err_fn"},
    {DM_SPILL_EQN_VALUE, "spill_eqn_value"},
    {DM_SPILL_EQN_RANGE, "spill_eqn_range"},
    {DM_DAY_NOPASS_MEAN, "day_nopass_mean"},
    {DM_DAY_NOPASS_VAR, "day_nopass_var"},
    {DM_DAY_FGE_VAR, "day_fge_var"},
    {DM_NIGHT_NOPASS_MEAN, "night_nopass_mean"},
    {DM_NIGHT_NOPASS_VAR, "night_nopass_var"},
    {DM_NIGHT_FGE_VAR, "night_fge_var"},
    {DM_SLC_EQN_CLASS, "slc_eqn_class"},
    {DM_SLC_EQN_ERR_FN, "slc_eqn_err_fn"},
    {DM_SLC_EQN_VALUE, "slc_eqn_value"},
    {DM_SLC_EQN_RANGE, "slc_eqn_range"},
    {DM_PASSAGE, "passage"},
    {DM_SPILL, "spill"},
    {DM_DAY_SPILL, "day_spill"},
    {DM_NIGHT_SPILL, "night_spill"},
    {DM_LOSS, "loss"},
    {DM_LOSS_MAX, "loss_max"},
    {DM_LOSS_MIN, "loss_min"},
    {DM_POWERHOUSE_FRACTION, "powerhouse_fraction"},
    {DM_TAILRACE_TIME, "tailrace_time"},
    {DM_DELAY_SCALAR, "delay_scalar"},
    {DM_SLUICE_EQUATION, "sluice_equation"},
    {4, "include"},
    {3, "end"},
    {0, ""},
};

// The list is built from dam_tokens on the first call and then reused. A function-local static is
// initialised once even if several threads make the first call together.
const command_list *dam_list()
{
    // The null first argument gives the list no parent list.
    static const command_list *list = com_create_list(nullptr, dam_tokens);
    return list;
}

// Per-species floats ("species float") of the dam's species data.
struct dam_species_field {
    int id;
    float dam_species::*field;
    const char *err;
};

// Per-species floats of the dam. parse_dam reads each as a species name and then a float. The
// value is stored only when both read, it lies within its row of dam_ranges, and the species has
// an entry in the dam's species data.
const dam_species_field dam_species_floats[] = {
    {DM_SPILL_MORT_MEAN, &dam_species::spill_mort_mean,
     "Parsing float for spill mortality mean for dam %s.\n"},
    {DM_SPILL_MORT_LOW, &dam_species::spill_mort_low,
     "Parsing float for spill mortality low for dam %s.\n"},
    {DM_SPILL_MORT_HIGH, &dam_species::spill_mort_high,
     "Parsing float for spill mortality high for dam %s.\n"},
    {DM_BYPASS_MORT_MEAN, &dam_species::bypass_mort_mean,
     "Parsing float for bypass mort. mean for dam %s.\n"},
    {DM_BYPASS_MORT_LOW, &dam_species::bypass_mort_low,
     "Parsing float for bypass mort. low for dam %s.\n"},
    {DM_BYPASS_MORT_HIGH, &dam_species::bypass_mort_high,
     "Parsing float for bypass mort. high for dam %s.\n"},
    {DM_TURBINE_MORT_MEAN, &dam_species::turbine_mort_mean,
     "Parsing float for turbine mort. mean for dam %s.\n"},
    {DM_TURBINE_MORT_LOW, &dam_species::turbine_mort_low,
     "Parsing float for turbine mort. low for dam %s.\n"},
    {DM_TURBINE_MORT_HIGH, &dam_species::turbine_mort_high,
     "Parsing float for turbine mort. high for dam %s.\n"},
    {DM_TRANSPORT_MORT_MEAN, &dam_species::transport_mort_mean,
     "Parsing float for transportation mort. mean for dam %s.\n"},
    {DM_TRANSPORT_MORT_LOW, &dam_species::transport_mort_low,
     "Parsing float for transportation mort. low for dam %s.\n"},
    {DM_TRANSPORT_MORT_HIGH, &dam_species::transport_mort_high,
     "Parsing float for transportation mort. high for dam %s.\n"},
    {DM_MEAN_FOREBAY_TRANSIT_TIME, &dam_species::mean_forebay_transit_time,
     "Parsing float for mean forebay transit time for dam %s.\n"},
    {DM_SEPARATION_PROB, &dam_species::separation_prob,
     "Parsing float for separation probability for dam %s.\n"},
    {DM_DAY_FGE_MEAN, &dam_species::day_fge_mean, "Parsing float for daytime fge mean for dam %s.\n"},
    {DM_DAY_FGE_LOW, &dam_species::day_fge_low, "Parsing float for daytime fge low for dam %s.\n"},
    {DM_DAY_FGE_HIGH, &dam_species::day_fge_high, "Parsing float for daytime fge high for dam %s.\n"},
    {DM_NIGHT_FGE_MEAN, &dam_species::night_fge_mean,
     "Parsing float for night fge mean for dam %s.\n"},
    {DM_NIGHT_FGE_LOW, &dam_species::night_fge_low, "Parsing float for night fge low for dam %s.\n"},
    {DM_NIGHT_FGE_HIGH, &dam_species::night_fge_high,
     "Parsing float for night fge high for dam %s.\n"},
};

// Floats of the dam part.
struct dam_float_field {
    // Row of dam_floats: keyword id, member of dam_part, error text taking the dam's name. Rows
    // are read by df_float_field.
    int id;
    float dam_part::*field;
    const char *err;
};

// Floats of the dam as a whole, with no species token. df_float_field reads each one and refuses
// it, with a message, when it falls outside dam_ranges.
const dam_float_field dam_floats[] = {
    {DM_FLOW_MAX, &dam_part::flow_max, "Parsing float for dam flow maximum for dam %s.\n"},
    {DM_FLOW_MIN, &dam_part::flow_min, "Parsing float for dam flow minimum for dam %s.\n"},
    {DM_SPILL_CAP, &dam_part::spill_cap, "Parsing float for spill cap for dam %s.\n"},
    {DM_POWERHOUSE_CAPACITY, &dam_part::powerhouse_capacity,
     "Parsing float for powerhouse capacity for %s.\n"},
    {DM_POWERHOUSE_THRESHOLD, &dam_part::powerhouse_threshold,
     "Parsing float for powerhouse threshold for %s.\n"},
    {DM_TAILRACE_LENGTH, &dam_part::tailrace_length, "Parsing float for tailrace length for dam %s.\n"},
    {DM_GAS_THETA, &dam_part::gas_theta, "Parsing float for dam gas theta for dam %s.\n"},
    {DM_K_ENTRAIN, &dam_part::k_entrain, "Parsing float for k entrainment for dam %s.\n"},
    {DM_MOD_OU_R, &dam_part::mod_ou_r, "Parsing float for ou_r modulator param %s.\n"},
    {DM_MOD_OU_SIGMA, &dam_part::mod_ou_sigma, "Parsing float for ou_sigma modulator param %s.\n"},
    {DM_MOD_NORM_SIGMA, &dam_part::mod_norm_sigma,
     "Parsing float for norm_sigma modulator param %s.\n"},
    {DM_MOD_WEEKLY_AMP, &dam_part::mod_weekly_amp,
     "Parsing float for weekly_amp modulator param %s.\n"},
};

// Plausible values of the dam's numbers (bounds in datafile.h): mortalities,
// guidance efficiencies and probabilities are fractions of the fish; the
// modulation's autoregression coefficient lies in 0..1.
const value_range dam_ranges[] = {
    {DM_SPILL_MORT_MEAN, "spill_mort_mean", 0.0f, 1.0f},
    {DM_SPILL_MORT_LOW, "spill_mort_low", 0.0f, 1.0f},
    {DM_SPILL_MORT_HIGH, "spill_mort_high", 0.0f, 1.0f},
    {DM_BYPASS_MORT_MEAN, "bypass_mort_mean", 0.0f, 1.0f},
    {DM_BYPASS_MORT_LOW, "bypass_mort_low", 0.0f, 1.0f},
    {DM_BYPASS_MORT_HIGH, "bypass_mort_high", 0.0f, 1.0f},
    {DM_TURBINE_MORT_MEAN, "turbine_mort_mean", 0.0f, 1.0f},
    {DM_TURBINE_MORT_LOW, "turbine_mort_low", 0.0f, 1.0f},
    {DM_TURBINE_MORT_HIGH, "turbine_mort_high", 0.0f, 1.0f},
    {DM_TRANSPORT_MORT_MEAN, "transport_mort_mean", 0.0f, 1.0f},
    {DM_TRANSPORT_MORT_LOW, "transport_mort_low", 0.0f, 1.0f},
    {DM_TRANSPORT_MORT_HIGH, "transport_mort_high", 0.0f, 1.0f},
    {DM_MEAN_FOREBAY_TRANSIT_TIME, "mean_forebay_transit_time", 0.0f, df_bound::HOURS},
    {DM_SEPARATION_PROB, "separation_prob", 0.0f, 1.0f},
    {DM_DAY_FGE_MEAN, "day_fge_mean", 0.0f, 1.0f},
    {DM_DAY_FGE_LOW, "day_fge_low", 0.0f, 1.0f},
    {DM_DAY_FGE_HIGH, "day_fge_high", 0.0f, 1.0f},
    {DM_NIGHT_FGE_MEAN, "night_fge_mean", 0.0f, 1.0f},
    {DM_NIGHT_FGE_LOW, "night_fge_low", 0.0f, 1.0f},
    {DM_NIGHT_FGE_HIGH, "night_fge_high", 0.0f, 1.0f},
    {DM_PRED_DENSITY_FOREBAY, "pred_density_forebay", 0.0f, df_bound::DENSITY},
    {DM_PRED_DENSITY_TAILRACE, "pred_density_tailrace", 0.0f, df_bound::DENSITY},
    {DM_PREDATION_PROB, "predation_prob", 0.0f, 1.0f},
    {DM_FLOW, "flow", 0.0f, df_bound::FLOW},
    {DM_FLOW_MAX, "flow_max", 0.0f, df_bound::FLOW},
    {DM_FLOW_MIN, "flow_min", 0.0f, df_bound::FLOW},
    {DM_SPILL_CAP, "spill_cap", 0.0f, df_bound::FLOW},
    {DM_POWERHOUSE_CAPACITY, "powerhouse_capacity", 0.0f, df_bound::FLOW},
    {DM_POWERHOUSE_THRESHOLD, "powerhouse_threshold", 0.0f, df_bound::FLOW},
    {DM_TAILRACE_LENGTH, "tailrace_length", 0.0f, df_bound::LENGTH_FT},
    {DM_GAS_THETA, "gas_theta", 0.0f, df_bound::DECAY},
    {DM_K_ENTRAIN, "k_entrain", 0.0f, df_bound::DECAY},
    {DM_MOD_OU_R, "mod_ou_r", 0.0f, 1.0f},
    {DM_MOD_OU_SIGMA, "mod_ou_sigma", 0.0f, df_bound::SIGMA},
    {DM_MOD_NORM_SIGMA, "mod_norm_sigma", 0.0f, df_bound::SIGMA},
    {DM_MOD_WEEKLY_AMP, "mod_weekly_amp", 0.0f, df_bound::SIGMA},
    {DM_STORAGE_VOLUME, "storage_volume", 0.0f, df_bound::VOLUME},
    // A fraction of the flow. The reader refuses only a value below 0: one
    // above 1 is taken, and set to 1 with an error when the spill is set;
    // a window, which takes what is used, refuses it.
    {DM_PLANNED_SPILL, "planned_spill", 0.0f, 1.0f},
};

// Equations of the dam itself (no species name).
struct dam_equation_field {
    // Row of dam_equations: keyword id and the equation member of dam_part that the block is read
    // into.
    int id;
    equation dam_part::*field;
};

// Dam equations written without a species name. DM_NSAT_EQUATION is not listed here: parse_dam
// handles it itself because it sets all three of these equations.
const dam_equation_field dam_equations[] = {
    {DM_NSAT_DAY_EQUATION, &dam_part::nsat_day_equation},
    {DM_NSAT_NIGHT_EQUATION, &dam_part::nsat_night_equation},
    {DM_NSAT_BACKUP_EQUATION, &dam_part::nsat_backup_equation},
};

// Obsolete keywords: the warning, then the numbers that follow are skipped;
// those taking a species token read it first.
struct obsolete_keyword {
    // Id of an obsolete keyword. When species_token is true, one word (the species name) precedes
    // the numbers to be skipped.
    int id;
    bool species_token;
};

// Each obsolete keyword of the dam block. parse_dam warns, reads the species word when the row
// says so, then skips every number that follows.
const obsolete_keyword dam_obsolete[] = {
    {DM_SPILL_MORT_VAR, true},    {DM_BYPASS_MORT_VAR, true},    {DM_TURBINE_MORT_VAR, true},
    {DM_TRANSPORT_MORT_VAR, true}, {DM_SPILL_EQN_CLASS, true},   {DM_SPILL_EQN_ERR_FN, true},
    {DM_SPILL_EQN_VALUE, true},   {DM_SPILL_EQN_RANGE, true},    {DM_DAY_NOPASS_MEAN, true},
    {DM_DAY_NOPASS_VAR, true},    {DM_DAY_FGE_VAR, true},        {DM_NIGHT_NOPASS_MEAN, true},
    {DM_NIGHT_NOPASS_VAR, true},  {DM_NIGHT_FGE_VAR, true},      {DM_SLC_EQN_CLASS, true},
    {DM_SLC_EQN_ERR_FN, true},    {DM_SLC_EQN_VALUE, true},      {DM_SLC_EQN_RANGE, true},
    {DM_PASSAGE, true},           {DM_SPILL, false},             {DM_DAY_SPILL, false},
    {DM_NIGHT_SPILL, false},      {DM_LOSS, false},              {DM_LOSS_MAX, false},
    {DM_LOSS_MIN, false},         {DM_POWERHOUSE_FRACTION, false}, {DM_TAILRACE_TIME, false},
    {DM_DELAY_SCALAR, false},
};

// Linear search of dam_obsolete. Null when the id is not obsolete, so parse_dam goes on to the
// switch.
const obsolete_keyword *find_obsolete(int id)
{
    for (const obsolete_keyword &o : dam_obsolete)
        if (o.id == id) return &o;
    return nullptr;
}

// Checks bounds before taking the entry. An index of -1 (unknown species) or one past the dam's
// species data gives null, and every caller then drops the value instead of writing out of range.
dam_species *species_data_at(river_segment *seg, int index)
{
    if (index < 0 || index >= static_cast<int>(seg->dam->species_data.size())) return nullptr;
    return &seg->dam->species_data[static_cast<size_t>(index)];
}

// "pred_density_forebay" / "pred_density_tailrace": per species from
// version 7; one value for every species before.
void dam_pred_density(parse_context *&context, river_segment *seg, const char *name,
                      const char *keyword, float dam_species::*field, const char *err, int id)
{
    // The range is looked up by the current keyword's id. The obsolete predator_density and
    // pred_pop_tailrace are therefore bounded like the keywords they are read as.
    const value_range *range = range_of(dam_ranges, id);
    // From version 7 the value is per species: "species float".
    if (context->version >= 7) {
        int index;
        float value;
        // The value is taken only when it was read, lies in range, and names a species the dam has
        // data for. Otherwise it is dropped after df_species_float's or value_in_range's message.
        if (df_species_float(context, "dam", name, err, &index, &value) &&
            value_in_range(context->file, range, value))
            if (dam_species *sd = species_data_at(seg, index)) sd->*field = value;
        return;
    }
    // Before version 7 a single float sets every species.
    p_warning(context->file, "token {%s} being applied for all species at %s\n", keyword, name);
    float value;
    if (!read_float(context->file, &value, "float -> ")) {
        p_error(context->file, err, name);
        return;
    }
    if (!value_in_range(context->file, range, value)) return;
    // Every species entry of the dam gets the same value, for example 3.5 for each species.
    for (dam_species &sd : seg->dam->species_data) sd.*field = value;
}

// A per-species equation of the dam: the species name, then the block. An
// unknown species reads the block into a scratch equation.
int dam_species_equation(parse_context *&context, river_segment *seg, const char *name,
                         equation dam_species::*field, const int (*remap)[2], int remap_count,
                         const char *remap_warn)
{
    // df_species_for_eqn gives -2 at the end of the file, and no block follows to read.
    int index = df_species_for_eqn(context, "dam", name);
    if (index == -2) return -1;
    // When the species is unknown (index -1) the block is still read, into this scratch equation,
    // so its tokens do not reappear as dam keywords. The scratch is then dropped.
    equation scratch{};
    dam_species *sd = species_data_at(seg, index);
    equation *target = sd ? &(sd->*field) : &scratch;
    // Returns the equation id read, with ids remapped, or -1.
    return df_equation_remapped(context, target,
                                "unexpected EOF while looking for equation id. dam = %s\n", name,
                                remap, remap_count, remap_warn);
}

// "delay_equation": from version 5 a per-species equation; before, the
// keyword is obsolete and its equation (which may lack the species name) is
// read and dropped.
void dam_delay_equation(parse_context *&context, river_segment *seg, const char *name,
                        const char *word)
{
    // version_check receives the keyword, so the version rule for it is applied before reading.
    version_check(context, word);
    // Before version 5 the whole equation is discarded.
    if (context->version < 5) {
        p_warning(context->file, "obsolete token {%s}.  Data discarded.\n", "delay_equation");
        char token[TOKEN_BUF_SIZE];
        // This first word is either a species name or, in files that wrote none, already the
        // equation id.
        if (df_pop(context, token, "species -> ") < 0) return;
        // Only when the first word names a species is the next word popped as the id. Otherwise
        // the word already in token is taken as the id.
        if (df_ref_spec(token) >= 0 && df_pop(context, token, "equation id -> ") < 0) {
            p_warning(context->file, "unexpected EOF while looking for equation id.\n");
            return;
        }
        equation dropped{};
        parse_equation(context, &dropped, token);
        return;
    }
    // From version 5: species name, then equation. An unknown species reads into scratch, as in
    // dam_species_equation.
    int index = df_species_for_eqn(context, "dam", name);
    if (index == -2) return;
    equation scratch{};
    dam_species *sd = species_data_at(seg, index);
    equation *target = sd ? &sd->delay_equation : &scratch;
    int id = df_equation(context, target, "unexpected EOF while looking for equation id.\n", name);
    // For a version 5 file with an equation that read, the maximum of the first two parameters is
    // taken from the default equation of that id rather than from the file.
    if (context->version == 5 && id >= 0) {
        const equation *dflt = find_default_eq(id);
        target->param[0].max = dflt->param[0].max;
        target->param[1].max = dflt->param[1].max;
    }
}

// A period-list keyword: the old list is replaced by the one read.
// A dam schedule: days 0-365 with hour ranges 0-24. A schedule outside
// them is refused whole (the one before stays): its hours would overflow
// the spill and powerhouse arithmetic.
// Sets every value of the list and of its sub-period lists to 0.
void clear_period_values(period_list_struct *list)
{
    // Walks the list and, recursively, each period's sub-period list.
    for (period_list_struct *p = list; p != nullptr; p = p->next) {
        p->value = 0.0f;
        clear_period_values(p->sub_list);
    }
}

// The least value of a period list's periods (0 for none).
float least_period_value(const period_list_struct *list)
{
    // Starting at 0 means only a negative value can lower the result. For values 0.3 and -0.2 the
    // result is -0.2; for 0.3 and 0.8 it is 0, as it is for an empty list.
    float least = 0.0f;
    for (const period_list_struct *p = list; p != nullptr; p = p->next)
        least = std::min(least, p->value);
    return least;
}

void dam_period_list(FILE *file, period_list_struct *&list, bool with_values)
{
    // Messages name the line where the schedule began.
    const int line = buf_line(file); // the list is over once a later token is seen
    // read may be null. Both checks below pass a null list, and the old schedule is then replaced
    // by none.
    period_list_struct *read = parse_periods(file);
    // A refused schedule is freed, and the caller's list keeps its previous value.
    if (read != nullptr && check_daily_period_list(read)) {
        p_error_at(line, buf_path(file), "schedule outside days 0 to 365 or hours 0 to 24: not taken\n");
        destroy_period_struct(read);
        return;
    }
    // A planned spill is a fraction of the flow: below none it would take
    // water the river does not have (above all of it, 100% is spilled and
    // said so when the spill is set).
    if (const float least = with_values ? least_period_value(read) : 0.0f;
        least < range_of(dam_ranges, DM_PLANNED_SPILL)->min) {
        // The message gives the least value found, for example -0.2.
        p_error_at(line, buf_path(file), "planned spill %s below 0: not taken\n", number_text(least).c_str());
        destroy_period_struct(read);
        return;
    }
    // Fish spill and powerhouse schedules are days with hours: a value
    // written after a period belongs to no part of the model (nothing uses
    // it and no file keeps it), so it is not taken.
    if (!with_values) clear_period_values(read);
    // The old list is freed only once the new one has passed every check.
    destroy_period_struct(list);
    list = read;
}

// Dam keywords whose values an additional powerhouse does not use (its
// dam's values are used for all of its water) and that a save does not
// write in its block: read as in a dam block, with a warning.
const int unused_in_powerhouse[] = {
    DM_SPILL_MORT_MEAN, DM_SPILL_MORT_LOW, DM_SPILL_MORT_HIGH, DM_TRANSPORT_MORT_MEAN,
    DM_TRANSPORT_MORT_LOW, DM_TRANSPORT_MORT_HIGH, DM_MEAN_FOREBAY_TRANSIT_TIME, DM_SEPARATION_PROB,
    DM_PRED_DENSITY_FOREBAY, DM_PRED_DENSITY_TAILRACE, DM_PREDATOR_DENSITY, DM_PRED_POP_TAILRACE,
    DM_PREDATION_PROB, DM_PREDATION, DM_FLOW_MAX, DM_FLOW_MIN, DM_SPILL_CAP, DM_TAILRACE_LENGTH,
    DM_GAS_THETA, DM_K_ENTRAIN, DM_MOD_OU_R, DM_MOD_OU_SIGMA, DM_MOD_NORM_SIGMA, DM_MOD_WEEKLY_AMP,
    DM_FISH_SPILL, DM_PLANNED_SPILL, DM_FLOW, DM_SPILL_EQUATION, DM_TRANS_MORT_EQUATION,
    DM_DELAY_EQUATION, DM_NSAT_EQUATION, DM_NSAT_DAY_EQUATION, DM_NSAT_NIGHT_EQUATION,
    DM_NSAT_BACKUP_EQUATION,
};

// The keyword of a dam block's id, as the table spells it.
const char *dam_keyword(int id)
{
    // Linear search of dam_tokens. The empty string for an id the table lacks.
    for (const command_table_entry &e : dam_tokens)
        if (e.id == id) return e.keyword;
    return "";
}

// Deepest nesting of additional powerhouse blocks inside a dam block.
constexpr int MAX_POWERHOUSE_NESTING = 8;

// One dam or powerhouse block being read: its name, its segment, and the
// scratch segment to drop at its end (for a name the river lacks).
struct dam_frame {
    // The block's name with "_" turned into blanks, for messages.
    std::string name;
    // The segment the block's values go into: the river's own, or temp.
    river_segment *seg = nullptr;
    // Non-null only when seg is a scratch segment, which is then the same pointer as seg.
    // df_segment_block_end destroys it at the block's end.
    river_segment *temp = nullptr;
};

// Finds the segment of a block's name, or makes a scratch segment for data
// to be read and dropped. A dam block names a dam or an additional
// powerhouse; an additional_powerhouse block names a powerhouse only, so
// that naming a dam there never writes powerhouse values into that dam.
// False when not even the scratch segment can be made.
bool open_dam_frame(parse_context *context, const char *word_name, dam_frame *frame, bool powerhouse_block)
{
    // The frame is filled in from scratch, so an earlier content of *frame never matters.
    frame->name = df_name(word_name);
    // A powerhouse block skips the dam look-up. A dam block tries the dam first and falls back to
    // a powerhouse of that name.
    frame->seg = powerhouse_block ? nullptr : df_find_seg(DAM_SEG, word_name);
    if (!frame->seg) frame->seg = df_find_seg(POWERHOUSE_SEG, word_name);
    frame->temp = nullptr;
    // A powerhouse block naming a dam gets its own warning. Its values go into a scratch segment,
    // not into the dam.
    if (!frame->seg && powerhouse_block && df_find_seg(DAM_SEG, word_name)) {
        p_warning(context->file, "%s is a dam, not an additional powerhouse: I will try and discard the data\n",
                  frame->name.c_str());
        // Any name the river lacks, in either kind of block, is read into a new scratch dam
        // segment and discarded at the block's end.
        frame->seg = frame->temp = df_temp_segment(DAM_SEG, frame->name.c_str());
        if (!frame->seg) return false;
    } else if (!frame->seg) {
        p_warning(context->file, "%s does not exist: I will try and discard the dam data\n",
                  frame->name.c_str());
        frame->seg = frame->temp = df_temp_segment(DAM_SEG, frame->name.c_str());
        if (!frame->seg) return false;
    }
    // Reached for a real or scratch segment alike.
    log_msg(L_DEBUG, "parsing %s\n", frame->name.c_str());
    return true;
}

} // namespace

// Reads a dam block and any nested additional_powerhouse blocks into their segments. run is not
// used.
void parse_dam(parse_context *&context, const char *word_name, int run)
{
    // The blocks of additional powerhouses nest inside their dam's block:
    // they are read from an explicit stack, so nesting never deepens the
    // calls. Blocks deeper than MAX_POWERHOUSE_NESTING are read into one
    // scratch segment and dropped.
    std::vector<dam_frame> stack(1);
    // When not even a scratch segment can be made, nothing of the block is read here.
    if (!open_dam_frame(context, word_name, &stack.back(), false)) return;
    // A single scratch segment is shared by every block nested too deep. It is made on first need
    // and destroyed once after the loop: those frames have no temp of their own, so their block
    // end never destroys it.
    river_segment *too_deep = nullptr;
    char word[TOKEN_BUF_SIZE];
    while (!stack.empty()) {
        // A copy, not a reference: the push_back for a nested powerhouse may reallocate the stack.
        // n points into this copy's name and stays valid for the whole turn.
        const dam_frame frame = stack.back();
        river_segment *seg = frame.seg;
        const char *n = frame.name.c_str();
        dam_part *dam = seg->dam.get();
        // Each turn reads one keyword for the innermost open block.
        int id = df_next_keyword(context, dam_list(), "dam command -> ", word);
        // The frames above the first are additional_powerhouse blocks.
        if (df_segment_block_end(context, id, stack.size() > 1 ? "additional_powerhouse" : "dam", n,
                                 frame.temp, "\tDiscarded the data for dam %s\n",
                                 "Could not destroy the dam segment\n")) {
            // At the end of the file every open block ends in turn.
            stack.pop_back();
            continue;
        }
        // Taken after the keyword, since an include may have changed the context's file.
        FILE *file = context->file;
        // A value a powerhouse block takes but never uses: said at its line.
        if (seg->seg_type == POWERHOUSE_SEG && !frame.temp &&
            std::find(std::begin(unused_in_powerhouse), std::end(unused_in_powerhouse), id) !=
                std::end(unused_in_powerhouse))
            p_warning(file, "%s is not used in an additional powerhouse\n", dam_keyword(id));

        // Set when one of the four tables below took the id. Their sets of ids do not overlap, so
        // at most one of them acts on a keyword.
        bool handled = false;
        for (const dam_species_field &f : dam_species_floats) {
            if (f.id != id) continue;
            handled = true;
            int index;
            float value;
            // Stored only when read, in range, and for a species the segment has data for.
            if (df_species_float(context, "dam", n, f.err, &index, &value) &&
                value_in_range(context->file, range_of(dam_ranges, id), value))
                if (dam_species *sd = species_data_at(seg, index)) {
                    sd->*(f.field) = value;
                    // The file and line of the value are kept with the species data. buf_line is
                    // taken after reading, at the value's line.
                    note_value_place(*sd, f.field, context->path.c_str(), buf_line(context->file));
                }
        }
        // True whenever dam_floats has a row for the id, even when reading the float failed.
        if (df_float_field(file, dam_floats, id, *dam, n, dam_ranges)) handled = true;
        for (const dam_equation_field &f : dam_equations) {
            if (f.id != id) continue;
            handled = true;
            // The block is read in place into the dam's equation member.
            df_equation(context, &(dam->*(f.field)),
                        "unexpected EOF while looking for equation id. dam = %s\n", n);
        }
        // An obsolete keyword's values are consumed and dropped.
        if (const obsolete_keyword *o = find_obsolete(id)) {
            handled = true;
            p_warning(file, "obsolete token {%s}.  Data discarded.\n", word);
            char token[TOKEN_BUF_SIZE];
            // At the end of the file the loop turns again, and df_next_keyword then reports DF_EOF
            // and the open blocks close.
            if (o->species_token && df_pop(context, token, "species -> ") < 0) continue;
            // Every number up to the next word is skipped, however many the old form had.
            skip_all_numbers(context->file);
        }
        // The switch is reached only by ids no table took.
        if (handled) continue;

        // Each case consumes its own values, so the next turn starts at a keyword.
        switch (id) {
        // Read exactly as pred_density_forebay, after a warning naming both keywords.
        case DM_PREDATOR_DENSITY:
            p_warning(file, "obsolete token {%s}.  Parsing as {%s}.\n", word, "pred_density_forebay");
            [[fallthrough]];
        case DM_PRED_DENSITY_FOREBAY:
            dam_pred_density(context, seg, n, "pred_density_forebay",
                             &dam_species::pred_density_forebay,
                             "Parsing float for dam predator forebay density for dam %s.\n",
                             DM_PRED_DENSITY_FOREBAY);
            break;
        // Read as pred_density_tailrace.
        case DM_PRED_POP_TAILRACE:
            p_warning(file, "obsolete token {%s}.  Parsing as {%s}.\n", word,
                      "pred_density_tailrace");
            [[fallthrough]];
        case DM_PRED_DENSITY_TAILRACE:
            dam_pred_density(context, seg, n, "pred_density_tailrace",
                             &dam_species::pred_density_tailrace,
                             "Parsing float for dam predator tailrace density for dam %s.\n",
                             DM_PRED_DENSITY_TAILRACE);
            break;
        // The old name of predation_prob, read the same way.
        case DM_PREDATION:
            p_warning(file, "token {%s} has been renamed to {%s}.  Parsing.\n", "predation",
                      "predation_prob");
            [[fallthrough]];
        case DM_PREDATION_PROB: {
            char token[TOKEN_BUF_SIZE];
            // At the end of the file df_pop_species has already warned.
            if (!df_pop_species(context, "dam", n, token)) break;
            int index = df_ref_spec(token);
            dam_species *sd = species_data_at(seg, index);
            if (!sd) {
                p_error(context->file, "unknown species {%s}: line discarded\n",
                        df_name(token).c_str());
                // The rest of the line, and so its four values, is dropped.
                reset_input(context->file);
                break;
            }
            // Four probabilities, one per six-hour slice of the day, each bounded to 0..1 by the
            // keyword's range.
            if (!read_float_array(context->file, sd->predation_prob, 4, ARRAY_MODE_PLAIN, 1,
                                  "predation -> ", range_of(dam_ranges, DM_PREDATION_PROB)))
                p_error(context->file, "Parsing float array for predation probability for dam %s\n",
                        n);
            break;
        }
        case DM_SPILL_EQUATION: {
            version_check(context, word);
            // In files before version 5, spill equation ids 30 and 31 are read as 35 and 36, with
            // the warning giving both numbers.
            static const int remap[][2] = {{30, 35}, {31, 36}};
            bool old = context->version < 5;
            dam_species_equation(context, seg, n, &dam_species::spill_equation,
                                 old ? remap : nullptr, old ? 2 : 0,
                                 "spill cubic eqn number has changed.  Updating from %d to %d.\n");
            break;
        }
        // A per-species equation with no id remapping.
        case DM_FGE_EQUATION:
            dam_species_equation(context, seg, n, &dam_species::fge_equation, nullptr, 0, "");
            break;
        case DM_TRANS_MORT_EQUATION:
            dam_species_equation(context, seg, n, &dam_species::trans_mort_equation, nullptr, 0, "");
            break;
        case DM_DELAY_EQUATION:
            dam_delay_equation(context, seg, n, word);
            break;
        // One equation read into the day equation, then copied to night and backup, so all three
        // are equal. The copies are made even when the read failed.
        case DM_NSAT_EQUATION:
            df_equation(context, &dam->nsat_day_equation,
                        "unexpected EOF while looking for equation id. dam = %s\n", n);
            dam->nsat_night_equation = dam->nsat_day_equation;
            dam->nsat_backup_equation = dam->nsat_day_equation;
            break;
        // Obsolete: the species and id words are taken unchecked, and the block is parsed only to
        // consume it.
        case DM_SLUICE_EQUATION: {
            char token[TOKEN_BUF_SIZE];
            if (df_pop(context, token, "species -> ") < 0 ||
                df_pop(context, token, "equation id -> ") < 0) {
                p_warning(context->file, "unexpected EOF while discarding.\n");
                break;
            }
            equation dropped{};
            parse_equation(context, &dropped, token);
            break;
        }
        // DAYS_IN_SEASON daily flows, each bounded to 0..df_bound::FLOW.
        case DM_FLOW:
            if (!read_float_array(file, dam->flow, DAYS_IN_SEASON, ARRAY_MODE_PLAIN, 1, "flow -> ",
                                  range_of(dam_ranges, id)))
                p_error(file, "Parsing float array for flow for dam %s\n", n);
            break;
        // The priority is an integer with no range check. A failed read leaves the old value.
        case DM_POWERHOUSE_PRIORITY: {
            int value;
            if (read_int(file, &value, "priority -> "))
                dam->powerhouse_priority = value;
            else
                p_error(file, "Parsing float for powerhouse priority for %s.\n", n);
            break;
        }
        // A volume for a dam without a reservoir is warned of.
        case DM_STORAGE_VOLUME:
            if (!dam->storage_basin) {
                p_warning(file, "storage volume specified for dam %s%s\n", n,
                          ", with no reservoir in description file");
                // Read into a scratch series so every array form is consumed.
                float dropped[DAYS_IN_SEASON];
                // Read with no range, so any array form is consumed in full and the values are
                // dropped.
                read_float_array(file, dropped, DAYS_IN_SEASON, ARRAY_MODE_PLAIN, 1, "volume -> ");
            } else if (!read_float_array(file, dam->storage_basin->basin_volume, DAYS_IN_SEASON,
                                         ARRAY_MODE_PLAIN, 1, "volume -> ",
                                         range_of(dam_ranges, id))) {
                p_error(file, "Parsing float array for storage volume for dam %s\n", n);
            }
            break;
        // Days with hours. Any values written are zeroed by dam_period_list.
        case DM_FISH_SPILL:
            dam_period_list(file, dam->fish_spill, false);
            break;
        // The only schedule whose values are kept, as spill fractions. A list with a value below 0
        // is refused.
        case DM_PLANNED_SPILL:
            dam_period_list(file, dam->planned_spill, true);
            break;
        case DM_POWERHOUSE_SCHEDULE:
            dam_period_list(file, dam->powerhouse_schedule, false);
            break;
        // Old name of output_settings, read the same way.
        case DM_MONTE_OUTPUT:
            p_warning(file, "obsolete token {%s}.  Parsing as %s.\n", "monte_output",
                      "output_settings");
            [[fallthrough]];
        case DM_OUTPUT_SETTINGS:
            df_output_settings(context, seg, "Parsing integer for output settings for dam %s\n", n);
            break;
        case DM_OUTPUT_GAS:
            // "off" frees the series; "on" reads it in six-hour values.
            df_output_gas(context, dam->output_gas, n);
            break;
        case DM_TRANSPORT:
            // parse_transport stores the record at the dam, or reports and removes the dam's
            // transport. A 0 result adds this message naming the dam.
            if (!parse_transport(context, seg, run))
                p_error(context->file, "Parsing transport for dam %s\n", n);
            break;
        // The powerhouse name follows the keyword. The block's keywords are read by later turns of
        // this same loop once its frame is pushed.
        case DM_ADDITIONAL_POWERHOUSE: {
            char token[TOKEN_BUF_SIZE];
            if (df_pop(context, token, "powerhouse -> ") < 0) {
                p_error(context->file, "unexpected EOF while looking for powerhouse name in run %d\n",
                        0);
                break;
            }
            dam_frame inner;
            // The stack holds the dam frame and one frame per open powerhouse block. With 8
            // powerhouse blocks open the size is 9, so a ninth nested block goes to the shared
            // scratch segment.
            if (static_cast<int>(stack.size()) > MAX_POWERHOUSE_NESTING) {
                p_error(context->file, "powerhouse blocks nested more than %d deep: block {%s} discarded\n",
                        MAX_POWERHOUSE_NESTING, df_name(token).c_str());
                // Made on first need only and reused by every later over-deep block.
                if (!too_deep) too_deep = df_temp_segment(DAM_SEG, "nested too deep");
                // When it cannot be made, no frame is pushed.
                if (!too_deep) break;
                inner.name = df_name(token);
                inner.seg = too_deep;
            } else if (!open_dam_frame(context, token, &inner, true)) {
                break;
            }
            // The next turn reads into this innermost frame.
            stack.push_back(inner);
            break;
        }
        // The keyword takes no value, and nothing after it is consumed.
        case DM_SPECIES: // ignored: nothing is read
        default:
            break;
        }
    }
    // Freed once, after every block that could have used it has closed.
    if (too_deep) destroy_river_segment(too_deep);
}

// ---------------------------------------------------------------------------
// Transport sub-block.

namespace {

// Keyword ids of the transport sub-block. As with the dam ids, they need only be distinct from one
// another and from 3 and 4, the ids of "end" and "include".
enum {
    TR_START_BY_DATE = 16371, TR_START_DATE = 16372, TR_START_COUNT = 16373, TR_END_DATE = 16374,
    TR_END_COUNT = 16375, TR_NUM_LOW_DAYS = 16376, TR_HFL_PASSED_PERC = 16377,
    TR_HIGH_FLOW = 16378, TR_HIGH_FLOW_SPECIES = 16379, TR_TRANSPORT_RATE = 163710,
    TR_RELEASE_POINT = 163711, TR_MAX_RESTARTS = 167312, TR_RESTART_BY_DATE = 167313,
    TR_RESTART_DATE = 167314, TR_RESTART_COUNT = 167315,
};

// Keywords of the transport sub-block. The {0, ""} row ends the table.
const command_table_entry trns_tokens[] = {
    {TR_START_BY_DATE, "start_by_date"},
    {TR_START_DATE, "start_date"},
    {TR_START_COUNT, "start_count"},
    {TR_MAX_RESTARTS, "max_restarts"},
    {TR_RESTART_BY_DATE, "restart_by_date"},
    {TR_RESTART_DATE, "restart_date"},
    {TR_RESTART_COUNT, "restart_count"},
    {TR_END_DATE, "end_date"},
    {TR_END_COUNT, "end_count"},
    {TR_NUM_LOW_DAYS, "num_low_days"},
    {TR_HFL_PASSED_PERC, "hfl_passed_perc"},
    {TR_HIGH_FLOW, "high_flow"},
    {TR_HIGH_FLOW_SPECIES, "high_flow_species"},
    {TR_TRANSPORT_RATE, "transport_rate"},
    {TR_RELEASE_POINT, "release_point"},
    {4, "include"},
    {3, "end"},
    {0, ""},
};

// Built on the first call and reused, like dam_list.
const command_list *trns_list()
{
    static const command_list *list = com_create_list(nullptr, trns_tokens);
    return list;
}

// Integer fields of the transport record; days are clipped to the season.
struct trns_int_field {
    // Keyword id of the integer field.
    int id;
    // Member of translist that receives the value.
    int32_t translist::*field;
    // True for a day, which is clipped to 0..365 with a warning.
    bool is_day;
    // Error text; its %s takes the dam's name.
    const char *err;
};

// Integer fields of a transport record. None is range checked apart from the clipping of days, and
// a failed read leaves the field's earlier value.
const trns_int_field trns_ints[] = {
    {TR_START_BY_DATE, &translist::start_by_date, false,
     "Parsing int for transport start by date/count for dam %s.\n"},
    {TR_START_DATE, &translist::start_date, true,
     "Parsing int for transport start date for dam %s.\n"},
    {TR_START_COUNT, &translist::start_count, false,
     "Parsing int for transport start count for dam %s.\n"},
    {TR_MAX_RESTARTS, &translist::max_restarts, false,
     "Parsing int for transport max # restarts for dam %s.\n"},
    {TR_RESTART_BY_DATE, &translist::restart_by_date, false,
     "Parsing int for transport restart by date for dam %s.\n"},
    {TR_RESTART_DATE, &translist::restart_date, true,
     "Parsing int for transport restart date for dam %s.\n"},
    {TR_RESTART_COUNT, &translist::restart_count, false,
     "Parsing int for transport restart count for dam %s.\n"},
    {TR_END_DATE, &translist::end_date, true, "Parsing int for transport end date for dam %s.\n"},
    {TR_END_COUNT, &translist::end_count, false,
     "Parsing int for transport end count for dam %s.\n"},
    {TR_NUM_LOW_DAYS, &translist::num_low_days, false,
     "Parsing int for transport number low days for dam %s.\n"},
};

// Row of trns_floats: keyword id, translist member, error text taking the dam's name.
struct trns_float_field {
    int id;
    float translist::*field;
    const char *err;
};

// Floats of the transport record, read by df_float_field against trns_ranges.
const trns_float_field trns_floats[] = {
    {TR_HFL_PASSED_PERC, &translist::hfl_passed_perc,
     "Parsing float for transport passed perc for dam %s.\n"},
    {TR_HIGH_FLOW, &translist::high_flow, "Parsing float for transport high flow for dam %s.\n"},
    {TR_TRANSPORT_RATE, &translist::transport_rate,
     "Parsing float for transport rate for dam %s.\n"},
};

// Plausible values of the transport record's numbers (bounds in
// datafile.h); a rate too small to deliver within the season is refused
// at the block's end, where the way is known.
const value_range trns_ranges[] = {
    {TR_HFL_PASSED_PERC, "hfl_passed_perc", 0.0f, 1.0f},
    {TR_HIGH_FLOW, "high_flow", 0.0f, df_bound::FLOW},
    {TR_TRANSPORT_RATE, "transport_rate", 0.0f, df_bound::RATE},
};

// True when the record's rate brings fish from its dam to its release
// point before the season ends: a rate so small (or a way so long) that
// even fish collected on the season's first step would land after its last
// is refused at `line` of `path`, where the rate was set.
bool trns_delivers(const translist &record, int line, const char *path)
{
    // Miles along the river from the record's dam to its release reach.
    const float miles = river_distance(record.source_seg, record.target_seg, 0.0f);
    // The delay for that distance at the record's rate must come to fewer steps than a season has.
    // Otherwise fish collected on the first step would arrive after the last step.
    if (transport_delay(miles, record.transport_rate, STEPS_IN_SEASON) < STEPS_IN_SEASON) return true;
    p_error_at(line, path,
               "transport rate %g mi/day at dam %s cannot carry fish the %g miles to %s within the "
               "season: transport discarded\n",
               static_cast<double>(record.transport_rate), record.source_seg->seg_name.c_str(),
               static_cast<double>(miles), record.target_seg->seg_name.c_str());
    return false;
}

} // namespace

// Reads one transport sub-block into a new record for the dam. Returns 1 when the record was
// stored, 0 when it was refused; the dam's earlier transport is then removed.
int parse_transport(parse_context *&context, river_segment *dam, int /*run*/)
{
    // The dam's name for every message of the block.
    const char *n = dam->seg_name.c_str();
    log_msg(L_DEBUG, "parsing transport for dam %s\n", n);
    translist record;
    // The record starts from what copy_trns gives for a null source. Keywords the block leaves out
    // keep those values.
    copy_trns(nullptr, &record);
    // The collecting dam, used by trns_delivers for the distance.
    record.source_seg = dam;
    // Where the rate was set (the record's own default when it was not).
    int rate_line = 0;
    // The file of rate_line. It may be an included file rather than the one where the block ends.
    std::string rate_path;
    char word[TOKEN_BUF_SIZE];
    // One keyword per turn until "end" or the end of the file.
    for (;;) {
        int id = df_next_keyword(context, trns_list(), "transport command -> ", word);
        // A block the file ends inside is closed there, as every block is.
        if (id == DF_EOF)
            p_warning(context->file,
                      "encountered EOF before end statement while parsing transport at dam %s\n", n);
        // The end of the file closes the block like "end" does, so the record is still checked and
        // stored.
        if (id == DF_END || id == DF_EOF) {
            // The delivery check is made only for a record trns_valid accepts. add_transport then
            // decides whether the record is stored.
            if (trns_valid(&record) &&
                !trns_delivers(record, rate_line > 0 ? rate_line : buf_line(context->file),
                               rate_line > 0 ? rate_path.c_str() : buf_path(context->file))) {
                // Any transport the dam already had is removed as well.
                remove_transport(dam);
                return 0;
            }
            // A stored record ends the block with 1.
            if (add_transport(&record)) return 1;
            // A refused record also ends any transport the dam had before.
            remove_transport(dam);
            p_error(context->file, "transport record data invalid for dam %s, discarded\n", n);
            return 0;
        }
        // Taken after the keyword, since an include may have changed the file.
        FILE *file = context->file;
        bool handled = false;
        // The int fields have distinct ids, so at most one row matches.
        for (const trns_int_field &f : trns_ints) {
            if (f.id != id) continue;
            handled = true;
            int value;
            // For example, a start_date of 400 is stored as 365, with df_clip_day's warning.
            if (read_int(file, &value, "int -> "))
                record.*(f.field) = f.is_day ? df_clip_day(file, value) : value;
            else
                p_error(file, f.err, n);
        }
        // True when the id is a float field, even if its value was refused.
        if (df_float_field(file, trns_floats, id, record, n, trns_ranges)) handled = true;
        // The place is recorded whenever the keyword appears, even if its value failed to read or
        // was out of range.
        if (id == TR_TRANSPORT_RATE) {
            rate_line = buf_line(file);
            rate_path = buf_path(file);
        }
        // Only high_flow_species and release_point are left to handle.
        if (handled) continue;
        char token[TOKEN_BUF_SIZE];
        if (id == TR_HIGH_FLOW_SPECIES) {
            if (df_pop(context, token, "species -> ") < 0) {
                p_warning(context->file, "unexpected EOF while %s\n",
                          "looking for transport species name.");
                // The next turn then returns DF_EOF and closes the block.
                continue;
            }
            int index = df_ref_spec(token);
            // df_ref_spec gives a negative index for an unknown name. The bounds test also refuses
            // an index past the species list.
            if (index >= 0 && index < static_cast<int>(specs.size())) {
                // The record points at the run's species entry, not at a copy.
                record.high_flow_species = &specs[static_cast<size_t>(index)];
            } else {
                p_error(context->file, "transport: unknown species {%s}: line discarded\n",
                        df_name(token).c_str());
                // The rest of the line is dropped and the earlier species is kept.
                reset_input(context->file);
            }
        } else if (id == TR_RELEASE_POINT) {
            if (df_pop(context, token, "reach -> ") < 0) {
                p_warning(context->file, "unexpected EOF while %s\n",
                          "looking for transport target reach name.");
                continue;
            }
            // Only a reach can be the release point. The record keeps its earlier target when the
            // name is unknown.
            river_segment *target = df_find_seg(REACH_SEG, token);
            if (target) {
                record.target_seg = target;
            } else {
                p_error(context->file, "unknown transport target reach {%s}: line discarded\n",
                        df_name(token).c_str());
                // The rest of the line is dropped.
                reset_input(context->file);
            }
        }
    }
}

// Bounds of the dam block, for reader_range.
range_table dam_range_table() { return {dam_ranges, std::size(dam_ranges)}; }
// Bounds of the transport sub-block, for reader_range.
range_table trns_range_table() { return {trns_ranges, std::size(trns_ranges)}; }
// The same list parse_dam reads with, for the include scan.
const command_list *dam_keyword_list() { return dam_list(); }
// The transport sub-block's list, for the include scan.
const command_list *trns_keyword_list() { return trns_list(); }
