// Report categories and variable tables: one accessor per reported model
// value, the item lists built from the river, and the lookups from item
// names to model records.
#include "modes/report_vars.h"

#include "engine/log.h"
#include "engine/records.h"
#include "modes/alt_reports.h"

#include <map>
#include <memory>

namespace {

// fv, iv and pv each set one member and leave the rest at report_value's defaults. Only none()
// clears `present`, which the writers turn into a blank cell.
report_value fv(float f)
{
    report_value v;
    v.f = f;
    return v;
}

report_value iv(int32_t i)
{
    report_value v;
    v.i = i;
    return v;
}

report_value none()
{
    report_value v;
    v.present = 0;
    return v;
}

report_value pv(const period_list_struct *p)
{
    report_value v;
    v.period = p;
    return v;
}

// Dam categories' records are the dam_part pointers returned by get_dam_segment.
const dam_part *dam_of(const void *r) { return static_cast<const dam_part *>(r); }

// Per-species entry of a dam, or null for an index outside its table.
const dam_species *dam_spec(const void *r, int i)
{
    // An index outside the species table gives null, so the accessors return an absent value
    // instead of reading past the table.
    const dam_part *d = dam_of(r);
    if (i < 0 || i >= static_cast<int>(d->species_data.size()))
        return nullptr;
    return &d->species_data[static_cast<size_t>(i)];
}

} // namespace

// Accessors. Every macro yields a captureless lambda (a report_get_fn).
#define F_OF(T, field) [](const void *r, int, int) { return fv(static_cast<const T *>(r)->field); }
// F_OF, I_OF and P_OF ignore both indexes. FA_OF reads element e of an array field, so the count
// given in the table must not exceed the array's length. EQ_P reads parameter k of an equation.
#define I_OF(T, field) [](const void *r, int, int) { return iv(static_cast<const T *>(r)->field); }
#define FA_OF(T, field) \
    [](const void *r, int, int e) { return fv(static_cast<const T *>(r)->field[e]); }
#define P_OF(T, field) [](const void *r, int, int) { return pv(static_cast<const T *>(r)->field); }
#define EQ_ID(T, eq) [](const void *r, int, int) { return iv(static_cast<const T *>(r)->eq.id); }
#define EQ_P(T, eq, k) \
    [](const void *r, int, int) { return fv(static_cast<const T *>(r)->eq.param[k].value); }
#define DS_F(field)                                  \
    [](const void *r, int i, int) {                  \
        const dam_species *s = dam_spec(r, i);       \
        return s ? fv(s->field) : none();            \
    }
#define DS_EQ_ID(eq)                                 \
    [](const void *r, int i, int) {                  \
        const dam_species *s = dam_spec(r, i);       \
        return s ? iv(s->eq.id) : none();            \
    }
#define DS_EQ_P(eq, k)                               \
    [](const void *r, int i, int) {                  \
        const dam_species *s = dam_spec(r, i);       \
        return s ? fv(s->eq.param[k].value) : none(); \
    }
// The record is an array of monte_result pointers indexed by output slot. An empty slot gives an
// absent value.
#define MC_F(field)                                                        \
    [](const void *r, int i, int) {                                        \
        const monte_result *m = static_cast<monte_slots>(r)[i];            \
        return m ? fv(m->field) : none();                                  \
    }

// Per-species dam values: one row per selected species, whose position in the species list is the
// accessor's index. Every table ends with a null-name entry, which the paging and name-list loops
// stop at.
const report_var dam_spec_vars[] = {
    {RV_SPEC_FLOAT, "spill_mort_mean", 1, DS_F(spill_mort_mean)},
    {RV_SPEC_FLOAT, "spill_mort_low", 1, DS_F(spill_mort_low)},
    {RV_SPEC_FLOAT, "spill_mort_high", 1, DS_F(spill_mort_high)},
    {RV_SPEC_FLOAT, "bypass_mort_mean", 1, DS_F(bypass_mort_mean)},
    {RV_SPEC_FLOAT, "bypass_mort_low", 1, DS_F(bypass_mort_low)},
    {RV_SPEC_FLOAT, "bypass_mort_high", 1, DS_F(bypass_mort_high)},
    {RV_SPEC_FLOAT, "turbine_mort_mean", 1, DS_F(turbine_mort_mean)},
    {RV_SPEC_FLOAT, "turbine_mort_low", 1, DS_F(turbine_mort_low)},
    {RV_SPEC_FLOAT, "turbine_mort_high", 1, DS_F(turbine_mort_high)},
    {RV_SPEC_FLOAT, "transport_mort_mean", 1, DS_F(transport_mort_mean)},
    {RV_SPEC_FLOAT, "transport_mort_low", 1, DS_F(transport_mort_low)},
    {RV_SPEC_FLOAT, "transport_mort_high", 1, DS_F(transport_mort_high)},
    {RV_SPEC_FLOAT, "separation_prob", 1, DS_F(separation_prob)},
    {RV_SPEC_FLOAT, "pred_density_forebay", 1, DS_F(pred_density_forebay)},
    {RV_SPEC_FLOAT, "pred_density_tailrace", 1, DS_F(pred_density_tailrace)},
    {RV_SPEC_FLOAT, "mean_forebay_transit_time", 1, DS_F(mean_forebay_transit_time)},
    {RV_SPEC_FLOAT, "day_fge_mean", 1, DS_F(day_fge_mean)},
    {RV_SPEC_FLOAT, "day_fge_low", 1, DS_F(day_fge_low)},
    {RV_SPEC_FLOAT, "day_fge_high", 1, DS_F(day_fge_high)},
    {RV_SPEC_FLOAT, "night_fge_mean", 1, DS_F(night_fge_mean)},
    {RV_SPEC_FLOAT, "night_fge_low", 1, DS_F(night_fge_low)},
    {RV_SPEC_FLOAT, "night_fge_high", 1, DS_F(night_fge_high)},
    {RV_SPEC_FLOAT, "fge_z0", 1, DS_EQ_P(fge_equation, 0)},
    {RV_SPEC_FLOAT, "fge_z1", 1, DS_EQ_P(fge_equation, 1)},
    {RV_SPEC_FLOAT, "fge_t0", 1, DS_EQ_P(fge_equation, 2)},
    {RV_SPEC_FLOAT, "fge_dt", 1, DS_EQ_P(fge_equation, 3)},
    {RV_SPEC_INT, "spill_type", 1, DS_EQ_ID(spill_equation)},
    {RV_SPEC_FLOAT, "spill_a", 1, DS_EQ_P(spill_equation, 0)},
    {RV_SPEC_FLOAT, "spill_b", 1, DS_EQ_P(spill_equation, 1)},
    {RV_SPEC_FLOAT, "spill_parm2", 1, DS_EQ_P(spill_equation, 2)},
    {RV_SPEC_FLOAT, "spill_parm3", 1, DS_EQ_P(spill_equation, 3)},
    {RV_SPEC_FLOAT, "trans_tt1", 1, DS_EQ_P(trans_mort_equation, 0)},
    {RV_SPEC_FLOAT, "trans_m1", 1, DS_EQ_P(trans_mort_equation, 1)},
    {RV_SPEC_FLOAT, "trans_tt2", 1, DS_EQ_P(trans_mort_equation, 2)},
    {RV_SPEC_FLOAT, "trans_m2", 1, DS_EQ_P(trans_mort_equation, 3)},
    {RV_SPEC_FLOAT, "delay_Aday", 1, DS_EQ_P(delay_equation, 0)},
    {RV_SPEC_FLOAT, "delay_Anight", 1, DS_EQ_P(delay_equation, 1)},
    {RV_SPEC_FLOAT, "delay_Bflow", 1, DS_EQ_P(delay_equation, 2)},
    {RV_SPEC_FLOAT, "delay_Bspill", 1, DS_EQ_P(delay_equation, 3)},
    {RV_SPEC_FLOAT, "delay_Bdate", 1, DS_EQ_P(delay_equation, 4)},
    {0, nullptr, 0, nullptr},
};

// The three period-list entries have count 0. Each is written alone on a page, as
// "start-end:value" lists.
const report_var dam_vars[] = {
    {RV_FLOAT, "powerhouse_capacity", 1, F_OF(dam_part, powerhouse_capacity)},
    {RV_INT, "powerhouse_priority", 1, I_OF(dam_part, powerhouse_priority)},
    {RV_FLOAT, "powerhouse_threshold", 1, F_OF(dam_part, powerhouse_threshold)},
    {RV_FLOAT, "spill_cap", 1, F_OF(dam_part, spill_cap)},
    {RV_FLOAT, "flow_max", 1, F_OF(dam_part, flow_max)},
    {RV_FLOAT, "flow_min", 1, F_OF(dam_part, flow_min)},
    {RV_FLOAT, "mod_ou_r", 1, F_OF(dam_part, mod_ou_r)},
    {RV_FLOAT, "mod_ou_sigma", 1, F_OF(dam_part, mod_ou_sigma)},
    {RV_FLOAT, "mod_norm_sigma", 1, F_OF(dam_part, mod_norm_sigma)},
    {RV_FLOAT, "mod_weekly_amp", 1, F_OF(dam_part, mod_weekly_amp)},
    {RV_FLOAT, "gas_theta", 1, F_OF(dam_part, gas_theta)},
    {RV_FLOAT, "k_entrain", 1, F_OF(dam_part, k_entrain)},
    {RV_PERIOD, "powerhouse_schedule", 0, P_OF(dam_part, powerhouse_schedule)},
    {RV_PERIOD, "planned_spill", 0, P_OF(dam_part, planned_spill)},
    {RV_PERIOD, "fish_spill", 0, P_OF(dam_part, fish_spill)},
    {RV_INT, "tdg_day_type", 1, EQ_ID(dam_part, nsat_day_equation)},
    {RV_FLOAT, "tdg_day_parm1", 1, EQ_P(dam_part, nsat_day_equation, 0)},
    {RV_FLOAT, "tdg_day_parm2", 1, EQ_P(dam_part, nsat_day_equation, 1)},
    {RV_FLOAT, "tdg_day_parm3", 1, EQ_P(dam_part, nsat_day_equation, 2)},
    {RV_FLOAT, "tdg_day_parm4", 1, EQ_P(dam_part, nsat_day_equation, 3)},
    {RV_FLOAT, "tdg_day_parm5", 1, EQ_P(dam_part, nsat_day_equation, 4)},
    {RV_INT, "tdg_night_type", 1, EQ_ID(dam_part, nsat_night_equation)},
    {RV_FLOAT, "tdg_night_parm1", 1, EQ_P(dam_part, nsat_night_equation, 0)},
    {RV_FLOAT, "tdg_night_parm2", 1, EQ_P(dam_part, nsat_night_equation, 1)},
    {RV_FLOAT, "tdg_night_parm3", 1, EQ_P(dam_part, nsat_night_equation, 2)},
    {RV_FLOAT, "tdg_night_parm4", 1, EQ_P(dam_part, nsat_night_equation, 3)},
    {RV_FLOAT, "tdg_night_parm5", 1, EQ_P(dam_part, nsat_night_equation, 4)},
    {RV_INT, "tdg_backup_type", 1, EQ_ID(dam_part, nsat_backup_equation)},
    {RV_FLOAT, "tdg_backup_a", 1, EQ_P(dam_part, nsat_backup_equation, 0)},
    {RV_FLOAT, "tdg_backup_b", 1, EQ_P(dam_part, nsat_backup_equation, 1)},
    {RV_FLOAT, "tdg_backup_parm3", 1, EQ_P(dam_part, nsat_backup_equation, 2)},
    {0, nullptr, 0, nullptr},
};

// The species values of the stock fields are those of its default stock.
const report_var species_vars[] = {
    {RV_FLOAT, "v_var", 1, F_OF(species, stock.v_var)},
    {RV_FLOAT, "gmort_Mlow", 1, EQ_P(species, gas_mort_eqn, 0)},
    {RV_FLOAT, "gmort_Mhigh", 1, EQ_P(species, gas_mort_eqn, 1)},
    {RV_FLOAT, "gmort_crit", 1, EQ_P(species, gas_mort_eqn, 2)},
    {RV_FLOAT, "reach_pred_coef_mean", 1, F_OF(species, reach_pred_coef_mean)},
    {RV_FLOAT, "reach_pred_coef_low", 1, F_OF(species, reach_pred_coef_low)},
    {RV_FLOAT, "reach_pred_coef_high", 1, F_OF(species, reach_pred_coef_high)},
    {RV_FLOAT, "forebay_pred_coef_mean", 1, F_OF(species, forebay_pred_coef_mean)},
    {RV_FLOAT, "forebay_pred_coef_low", 1, F_OF(species, forebay_pred_coef_low)},
    {RV_FLOAT, "forebay_pred_coef_high", 1, F_OF(species, forebay_pred_coef_high)},
    {RV_FLOAT, "tailrace_pred_coef_mean", 1, F_OF(species, tailrace_pred_coef_mean)},
    {RV_FLOAT, "tailrace_pred_coef_low", 1, F_OF(species, tailrace_pred_coef_low)},
    {RV_FLOAT, "tailrace_pred_coef_high", 1, F_OF(species, tailrace_pred_coef_high)},
    {RV_FLOAT, "migr_var_coef_mean", 1, F_OF(species, stock.migr_var_coef_mean)},
    {RV_FLOAT, "migr_var_coef_low", 1, F_OF(species, stock.migr_var_coef_low)},
    {RV_FLOAT, "migr_var_coef_high", 1, F_OF(species, stock.migr_var_coef_high)},
    {RV_FLOAT, "FDens_DMode", 1, EQ_P(species, fish_depth_eqn, 0)},
    {RV_FLOAT, "FDens_DBot", 1, EQ_P(species, fish_depth_eqn, 1)},
    {RV_FLOAT, "SimpleMort_A", 1, EQ_P(species, simple_mort_equation, 0)},
    {RV_FLOAT, "SimpleMort_B", 1, EQ_P(species, simple_mort_equation, 1)},
    {RV_FLOAT, "SimpleMort_R0", 1, EQ_P(species, simple_mort_equation, 2)},
    {RV_FLOAT, "FLUSHTrans_a", 1, EQ_P(species, flush_trans_equation, 0)},
    {RV_FLOAT, "FLUSHTrans_b", 1, EQ_P(species, flush_trans_equation, 1)},
    {RV_FLOAT, "FLUSHTrans_Vt", 1, EQ_P(species, flush_trans_equation, 2)},
    {RV_INT, "PredTemp_type", 1, EQ_ID(species, stock.pred_temp_response_eqn)},
    {RV_FLOAT, "PredTemp_parm1", 1, EQ_P(species, stock.pred_temp_response_eqn, 0)},
    {RV_FLOAT, "PredTemp_parm2", 1, EQ_P(species, stock.pred_temp_response_eqn, 1)},
    {RV_FLOAT, "PredTemp_parm3", 1, EQ_P(species, stock.pred_temp_response_eqn, 2)},
    {RV_INT, "MigrEqn_type", 1, EQ_ID(species, stock.migration_eqn)},
    {RV_FLOAT, "MigrEqn_parm1", 1, EQ_P(species, stock.migration_eqn, 0)},
    {RV_FLOAT, "MigrEqn_parm2", 1, EQ_P(species, stock.migration_eqn, 1)},
    {RV_FLOAT, "MigrEqn_parm3", 1, EQ_P(species, stock.migration_eqn, 2)},
    {RV_FLOAT, "MigrEqn_parm4", 1, EQ_P(species, stock.migration_eqn, 3)},
    {RV_FLOAT, "MigrEqn_parm5", 1, EQ_P(species, stock.migration_eqn, 4)},
    {RV_FLOAT, "MigrEqn_parm6", 1, EQ_P(species, stock.migration_eqn, 5)},
    {0, nullptr, 0, nullptr},
};

// The same names as the stock fields of species_vars, read here from a stock record instead of a
// species' default stock.
const report_var stock_vars[] = {
    {RV_FLOAT, "v_var", 1, F_OF(stock, v_var)},
    {RV_FLOAT, "migr_var_coef_mean", 1, F_OF(stock, migr_var_coef_mean)},
    {RV_FLOAT, "migr_var_coef_low", 1, F_OF(stock, migr_var_coef_low)},
    {RV_FLOAT, "migr_var_coef_high", 1, F_OF(stock, migr_var_coef_high)},
    {RV_INT, "PredTemp_type", 1, EQ_ID(stock, pred_temp_response_eqn)},
    {RV_FLOAT, "PredTemp_parm1", 1, EQ_P(stock, pred_temp_response_eqn, 0)},
    {RV_FLOAT, "PredTemp_parm2", 1, EQ_P(stock, pred_temp_response_eqn, 1)},
    {RV_FLOAT, "PredTemp_parm3", 1, EQ_P(stock, pred_temp_response_eqn, 2)},
    {RV_INT, "MigrEqn_type", 1, EQ_ID(stock, migration_eqn)},
    {RV_FLOAT, "MigrEqn_parm1", 1, EQ_P(stock, migration_eqn, 0)},
    {RV_FLOAT, "MigrEqn_parm2", 1, EQ_P(stock, migration_eqn, 1)},
    {RV_FLOAT, "MigrEqn_parm3", 1, EQ_P(stock, migration_eqn, 2)},
    {RV_FLOAT, "MigrEqn_parm4", 1, EQ_P(stock, migration_eqn, 3)},
    {RV_FLOAT, "MigrEqn_parm5", 1, EQ_P(stock, migration_eqn, 4)},
    {RV_FLOAT, "MigrEqn_parm6", 1, EQ_P(stock, migration_eqn, 5)},
    {0, nullptr, 0, nullptr},
};

// Fields are read straight from a release record. Each is a single value.
const report_var release_vars[] = {
    {RV_FLOAT, "vitality", 1, F_OF(release, vitality)},
    {RV_FLOAT, "vitality_change", 1, F_OF(release, vitality_change)},
    {RV_INT, "smolt_onset", 1, I_OF(release, smolt_onset)},
    {RV_INT, "start_date", 1, I_OF(release, start_date)},
    {RV_INT, "smolt_finish", 1, I_OF(release, smolt_finish)},
    {RV_FLOAT, "length", 1, F_OF(release, length)},
    {0, nullptr, 0, nullptr},
};

// Records are the translist a dam holds, as found by get_transport_segment.
const report_var transport_vars[] = {
    {RV_INT, "start_by_date", 1, I_OF(translist, start_by_date)},
    {RV_INT, "start_date", 1, I_OF(translist, start_date)},
    {RV_INT, "start_count", 1, I_OF(translist, start_count)},
    {RV_INT, "max_restarts", 1, I_OF(translist, max_restarts)},
    {RV_INT, "restart_by_date", 1, I_OF(translist, restart_by_date)},
    {RV_INT, "restart_date", 1, I_OF(translist, restart_date)},
    {RV_INT, "restart_count", 1, I_OF(translist, restart_count)},
    {RV_INT, "end_date", 1, I_OF(translist, end_date)},
    {RV_INT, "end_count", 1, I_OF(translist, end_count)},
    {RV_INT, "num_low_days", 1, I_OF(translist, num_low_days)},
    {RV_FLOAT, "hfl_passed_perc", 1, F_OF(translist, hfl_passed_perc)},
    {RV_FLOAT, "high_flow", 1, F_OF(translist, high_flow)},
    {RV_FLOAT, "transport_rate", 1, F_OF(translist, transport_rate)},
    {0, nullptr, 0, nullptr},
};

// The two coefficient arrays give five columns each, headed "mod_coeffs_a_[0]" to
// "mod_coeffs_a_[4]". They may be split across pages.
const report_var headwater_vars[] = {
    {RV_FLOAT, "flow_coef", 1, F_OF(headwater_part, flow_coef)},
    {RV_FLOAT, "flow_max", 1, F_OF(headwater_part, flow_max)},
    {RV_FLOAT, "flow_mean", 1, F_OF(headwater_part, flow_mean)},
    {RV_FLOAT, "mod_ou_r", 1, F_OF(headwater_part, mod_ou_r)},
    {RV_FLOAT, "mod_hi_sigma", 1, F_OF(headwater_part, mod_hi_sigma)},
    {RV_FLOAT, "mod_lo_sigma", 1, F_OF(headwater_part, mod_lo_sigma)},
    {RV_INT, "mod_start_hi_sigma", 1, I_OF(headwater_part, mod_start_hi_sigma)},
    {RV_INT, "mod_end_hi_sigma", 1, I_OF(headwater_part, mod_end_hi_sigma)},
    {RV_FLOAT, "mod_coeffs_a", 5, FA_OF(headwater_part, mod_coeffs_a)},
    {RV_FLOAT, "mod_coeffs_b", 5, FA_OF(headwater_part, mod_coeffs_b)},
    {0, nullptr, 0, nullptr},
};

// A single per-species value: the row's species index selects the reach's pred_mean entry, and an
// index past the vector's end gives a blank cell.
const report_var reach_spec_vars[] = {
    {RV_SPEC_ARRAY, "pred_mean", 1,
     [](const void *r, int i, int) {
         const reach_part *p = static_cast<const reach_part *>(r);
         if (i < 0 || i >= static_cast<int>(p->pred_mean.size()))
             return none();
         return fv(p->pred_mean[static_cast<size_t>(i)]);
     }},
    {0, nullptr, 0, nullptr},
};

const report_var reach_vars[] = {
    {RV_FLOAT, "pred_dist", 1, F_OF(reach_part, pred_dist)},
    {RV_FLOAT, "loss_min", 1, F_OF(reach_part, loss_min)},
    {RV_FLOAT, "loss_max", 1, F_OF(reach_part, loss_max)},
    {RV_FLOAT, "flow_max", 1, F_OF(reach_part, flow_max)},
    {RV_FLOAT, "gas_theta", 1, F_OF(reach_part, gas_theta)},
    {0, nullptr, 0, nullptr},
};

// One record per run: lookup_run ignores the item name.
const report_var run_vars[] = {
    {RV_FLOAT, "gas_dissp_exp", 1, F_OF(run_struct, gas_dissp_exp)},
    {RV_FLOAT, "hw_flow_prop", 1, F_OF(run_struct, hw_flow_prop)},
    {RV_FLOAT, "ufree", 1, F_OF(run_struct, ufree)},
    {RV_FLOAT, "fork_threshold", 1, F_OF(run_struct, fork_threshold)},
    {RV_INT, "runtime_settings", 1,
     [](const void *r, int, int) {
         // runtime_settings is converted to a 32-bit int because report_value's integer member
         // holds that width.
         return iv(static_cast<int32_t>(static_cast<const run_struct *>(r)->runtime_settings));
     }},
    {RV_INT, "mortality_class", 1, I_OF(run_struct, mortality_class)},
    {0, nullptr, 0, nullptr},
};

// Every entry is RV_OUTPUT, so an empty output slot writes no cell at all.
const report_var monte_vars[] = {
    {RV_OUTPUT, "mean_passage", 1, MC_F(mean_passage)},
    {RV_OUTPUT, "passage_std_dev", 1, MC_F(passage_std_dev)},
    {RV_OUTPUT, "passage_coeff_variance", 1, MC_F(passage_coeff_variance)},
    {RV_OUTPUT, "passage_skew", 1, MC_F(passage_skew)},
    {RV_OUTPUT, "passage_kurtosis", 1, MC_F(passage_kurtosis)},
    {RV_OUTPUT, "mean_travel_time", 1, MC_F(mean_travel_time)},
    {RV_OUTPUT, "travel_time_std_dev", 1, MC_F(travel_time_std_dev)},
    {RV_OUTPUT, "travel_time_coeff_variance", 1, MC_F(travel_time_coeff_variance)},
    {RV_OUTPUT, "travel_time_skew", 1, MC_F(travel_time_skew)},
    {RV_OUTPUT, "travel_time_kurt", 1, MC_F(travel_time_kurt)},
    {RV_OUTPUT, "average_flow", 1, MC_F(average_flow)},
    {RV_OUTPUT, "bypass_passage", 1, MC_F(bypass_passage)},
    {RV_OUTPUT, "turbine_passage", 1, MC_F(turbine_passage)},
    {RV_OUTPUT, "spill_passage", 1, MC_F(spill_passage)},
    {RV_OUTPUT, "transport_passage", 1, MC_F(transport_passage)},
    {RV_OUTPUT, "premort_transport_total", 1, MC_F(premort_transport_total)},
    {RV_OUTPUT, "postmort_transport_total", 1, MC_F(postmort_transport_total)},
    {RV_OUTPUT, "fpe", 1, MC_F(fpe)},
    {RV_OUTPUT, "bypass_input", 1, MC_F(bypass_input)},
    {RV_OUTPUT, "turbine_input", 1, MC_F(turbine_input)},
    {RV_OUTPUT, "spill_input", 1, MC_F(spill_input)},
    {RV_OUTPUT, "project_input", 1, MC_F(project_input)},
    {0, nullptr, 0, nullptr},
};

// ---------------------------------------------------------------------------
// Name lists.

namespace {

// Kept name arrays, one per table (the texts point into the tables).
std::map<const report_var *, std::unique_ptr<const char *[]>> &name_lists()
{
    // Name arrays are built once per table and held until free_report_lists. The map owns only the
    // pointer arrays; the strings belong to the static tables.
    static std::map<const report_var *, std::unique_ptr<const char *[]>> lists;
    return lists;
}

const char *const *kept_names(const report_var *table)
{
    auto &lists = name_lists();
    auto it = lists.find(table);
    if (it != lists.end())
        return it->second.get();
    // A failed build is not stored, so the next request tries again.
    const char *const *names = create_names_list(table);
    if (names == nullptr)
        return nullptr;
    // The array came from new[], which unique_ptr of an array type releases with delete[]. The
    // const_cast only matches the stored pointer type.
    lists[table].reset(const_cast<const char **>(names));
    return names;
}

} // namespace

// Counts entries up to the terminator and copies their name pointers into a null-terminated array
// of n + 1. An empty table gives an array holding only the null. A direct caller owns the array.
const char *const *create_names_list(const report_var *table)
{
    size_t n = 0;
    while (table[n].name != nullptr)
        ++n;
    // With nothrow, a failed allocation returns null (logged) instead of throwing.
    const char **names = new (std::nothrow) const char *[n + 1];
    if (names == nullptr) {
        log_msg(L_ERROR, "Ran out of virtual memory!\n");
        return nullptr;
    }
    for (size_t i = 0; i < n; ++i)
        names[i] = table[i].name;
    names[n] = nullptr;
    return names;
}

const char *const *get_dam_varnames() { return kept_names(dam_vars); }
const char *const *get_dam_spec_varnames() { return kept_names(dam_spec_vars); }
const char *const *get_species_varnames() { return kept_names(species_vars); }
const char *const *get_stock_varnames() { return kept_names(stock_vars); }
const char *const *get_release_varnames() { return kept_names(release_vars); }
const char *const *get_transport_varnames() { return kept_names(transport_vars); }
const char *const *get_headwater_varnames() { return kept_names(headwater_vars); }
const char *const *get_reach_varnames() { return kept_names(reach_vars); }
const char *const *get_reach_spec_varnames() { return kept_names(reach_spec_vars); }
const char *const *get_run_varnames() { return kept_names(run_vars); }
const char *const *get_output_varnames() { return kept_names(monte_vars); }

// Builds a new variable list over the table's names with nothing selected. It is null when there
// is no names function or it fails. The caller releases it with destroy_report_list.
report_struct *get_var_list(int table, report_names_fn names_fn)
{
    const char *const *names = names_fn ? names_fn() : nullptr;
    if (names == nullptr)
        return nullptr;
    report_struct *list = new report_struct;
    list->table = table;
    for (const char *const *n = names; *n != nullptr; ++n)
        list->names.emplace_back(*n);
    list->count = static_cast<int>(list->names.size());
    list->selected.assign(list->names.size(), 0);
    return list;
}

void destroy_report_list(report_struct *list) { delete list; }

// ---------------------------------------------------------------------------
// Item lists.

namespace {

struct kept_lists {
    // One kept list per report slot. Species and stocks each have two slots, so choices made in
    // the species category stay apart from the species chosen as a second-level index.
    std::unique_ptr<report_struct> dam, dam_spec, headwater, reach, reach_spec, species_list,
        species_index, stock_list, stock_index, transport;
};

kept_lists &lists()
{
    static kept_lists k;
    return k;
}

// The list is on the heap with nothing selected. The caller, or the kept slot it is moved into,
// owns it.
report_struct *make_list(int table, const char *title, const std::vector<std::string> &names)
{
    report_struct *list = new report_struct;
    list->table = table;
    list->title = title;
    list->names = names;
    list->count = static_cast<int>(names.size());
    list->selected.assign(names.size(), 0);
    return list;
}

// Walks the segments from river_mouth along `next`, so names come in river order. Passing the same
// type twice selects a single type.
std::vector<std::string> segment_names(int type1, int type2)
{
    std::vector<std::string> names;
    for (river_segment *s = river_mouth; s != nullptr; s = s->next)
        if (s->seg_type == type1 || s->seg_type == type2)
            names.push_back(s->seg_name);
    return names;
}

std::vector<std::string> species_names()
{
    std::vector<std::string> names;
    for (const species &s : specs)
        names.push_back(s.name);
    return names;
}

std::vector<std::string> stock_names()
{
    std::vector<std::string> names;
    // Empty stock slots are skipped, so list positions need not match positions in `stocks`.
    for (const auto &s : stocks)
        if (s)
            names.push_back(s->name);
    return names;
}

// Brings a kept list in line with the items the model holds now: when
// their names differ from the list's, the list is made anew over them, and
// each name chosen before and still present stays chosen (an item that is
// gone takes its choice with it; one that comes is not chosen). A list
// whose names are unchanged stays the same object with its choices.
report_struct *follow(std::unique_ptr<report_struct> &slot, int table, const char *title,
                      const std::vector<std::string> &names)
{
    // Vector equality needs the same names in the same order. A reordering alone rebuilds the
    // list, keeping its choices by name.
    if (slot && slot->names == names)
        return slot.get();
    std::unique_ptr<report_struct> list(make_list(table, title, names));
    // Example: old names {A, B} with B chosen, new names {B, C}: B stays chosen, C starts unchosen
    // and A's choice is dropped.
    if (slot)
        for (size_t i = 0; i < list->names.size(); ++i)
            for (size_t j = 0; j < slot->names.size() && j < slot->selected.size(); ++j)
                if (slot->selected[j] && slot->names[j] == list->names[i])
                    list->selected[i] = 1;
    // The old list is destroyed here. A pointer returned for it earlier is no longer valid once
    // the names change.
    slot = std::move(list);
    return slot.get();
}

report_struct *kept(std::unique_ptr<report_struct> &slot, int table, const char *title,
                    std::vector<std::string> (*names)())
{
    return follow(slot, table, title, names());
}

// Dam lists include powerhouse segments, which get_dam_segment also finds.
std::vector<std::string> dam_names() { return segment_names(DAM_SEG, POWERHOUSE_SEG); }
std::vector<std::string> headwater_names() { return segment_names(HEADWATER_SEG, HEADWATER_SEG); }
std::vector<std::string> reach_names() { return segment_names(REACH_SEG, REACH_SEG); }

} // namespace

report_struct *get_dam_list() { return kept(lists().dam, RT_DAM, "Dams", dam_names); }
// Uses the same names as the dam list but a separate kept slot, so the two categories' choices are
// independent.
report_struct *get_dam_spec_list() { return kept(lists().dam_spec, RT_DAM_SPEC, "Dams", dam_names); }
report_struct *get_headwater_list()
{
    return kept(lists().headwater, RT_HEADWATER, "Headwaters", headwater_names);
}
report_struct *get_reach_list() { return kept(lists().reach, RT_REACH, "Reaches", reach_names); }
report_struct *get_reach_spec_list()
{
    return kept(lists().reach_spec, RT_REACH_SPEC, "Reaches", reach_names);
}
report_struct *get_species_list()
{
    return kept(lists().species_list, RT_SPECIES, "Species", species_names);
}
report_struct *get_species_index()
{
    return kept(lists().species_index, RT_SPECIES, "Species", species_names);
}
report_struct *get_stock_list() { return kept(lists().stock_list, RT_STOCK, "Stocks", stock_names); }
report_struct *get_stock_index() { return kept(lists().stock_index, RT_STOCK, "Stocks", stock_names); }

report_struct *get_transport_list()
{
    // Only plain dam segments that hold a transport are listed. The names are gathered on each
    // call and then matched against the kept list.
    std::vector<std::string> names;
    for (river_segment *s = river_mouth; s != nullptr; s = s->next)
        if (s->seg_type == DAM_SEG && s->dam && s->dam->transport)
            names.push_back(s->seg_name);
    return follow(lists().transport, RT_TRANSPORT, "Transport", names);
}

// Copies a window's rows back into the list. A name that appears among the rows takes its row's
// choice; a name not shown keeps its old choice. Returns 1 when the rows are exactly the list's
// names in order, else 0. A null list gives 1.
int report_take_rows(report_struct *list, const std::vector<std::string> &rows,
                     const std::vector<unsigned char> &chosen)
{
    if (list == nullptr)
        return 1;
    for (size_t j = 0; j < list->names.size() && j < list->selected.size(); ++j) {
        bool shown = false, on = false;
        for (size_t r = 0; r < rows.size(); ++r)
            if (rows[r] == list->names[j]) {
                shown = true;
                // For a name shown twice, it stays chosen if any of its rows is chosen. A row
                // beyond `chosen` counts as unchosen.
                on = on || (r < chosen.size() && chosen[r] != 0);
            }
        if (shown)
            list->selected[j] = on ? 1 : 0;
    }
    return rows == list->names ? 1 : 0;
}

report_struct *get_river_list(int type1, int type2)
{
    // A fresh list that is not kept: the caller owns it. It has table 0 and an empty title.
    return make_list(0, "", segment_names(type1, type2));
}

void free_report_lists()
{
    // Replacing the kept lists and clearing the name map frees every list and name array handed
    // out earlier.
    lists() = kept_lists{};
    name_lists().clear();
}

// ---------------------------------------------------------------------------
// Lookups.

const dam_part *get_dam_segment(const char *name)
{
    // Searches dams first, then powerhouses, matching the segments dam_names lists.
    river_segment *s = find_seg_by_name(river_mouth, DAM_SEG, name);
    if (s == nullptr)
        s = find_seg_by_name(river_mouth, POWERHOUSE_SEG, name);
    // A segment found without its dam part is reported the same way as a missing segment.
    if (s == nullptr || !s->dam) {
        log_msg(L_ERROR, "Can't find dam segment %s!\n", name);
        return nullptr;
    }
    return s->dam.get();
}

const reach_part *get_reach_segment(const char *name)
{
    river_segment *s = find_seg_by_name(river_mouth, REACH_SEG, name);
    if (s == nullptr || !s->reach) {
        log_msg(L_ERROR, "Can't find reach segment %s!\n", name);
        return nullptr;
    }
    return s->reach.get();
}

const headwater_part *get_headwater_segment(const char *name)
{
    river_segment *s = find_seg_by_name(river_mouth, HEADWATER_SEG, name);
    if (s == nullptr || !s->headw) {
        log_msg(L_ERROR, "Can't find headwater segment %s!\n", name);
        return nullptr;
    }
    return s->headw.get();
}

const translist *get_transport_segment(const char *name)
{
    river_segment *s = find_seg_by_name(river_mouth, DAM_SEG, name);
    if (s == nullptr || !s->dam) {
        log_msg(L_ERROR, "Can't find dam segment %s!\n", name);
        return nullptr;
    }
    // A dam without a transport gives null without a message. report_write_var then writes no
    // cells for it.
    return s->dam->transport.get();
}

const species *get_species_by_name(const char *name)
{
    // The first species with the name is returned; a later one with the same name is never
    // reached.
    for (const species &s : specs)
        if (s.name == name)
            return &s;
    log_msg(L_ERROR, "Couldn't find species %s\n", name);
    return nullptr;
}

const stock *get_stock_by_name(const char *name)
{
    for (const auto &s : stocks)
        if (s && s->name == name)
            return s.get();
    log_msg(L_ERROR, "Couldn't find stock %s\n", name);
    return nullptr;
}

const run_struct *get_run() { return current; }

// ---------------------------------------------------------------------------
// The two report windows' data.

namespace {

// These adapters give the typed lookups the untyped form the report choices call. Each one logs
// when the name is unknown.
const void *lookup_dam(const char *n) { return get_dam_segment(n); }
const void *lookup_reach(const char *n) { return get_reach_segment(n); }
const void *lookup_headwater(const char *n) { return get_headwater_segment(n); }
const void *lookup_transport(const char *n) { return get_transport_segment(n); }
const void *lookup_species(const char *n) { return get_species_by_name(n); }
const void *lookup_stock(const char *n) { return get_stock_by_name(n); }
// The name is ignored. write_data calls this with an empty name, since the global category has no
// item list.
const void *lookup_run(const char *) { return get_run(); }

// The two species-indexed categories take get_species_index as their second-level list. Its row
// positions become the index the per-species accessors read. The list ends at the null-name entry.
report_choice input_choices[] = {
    {"dam/spec", RT_DAM_SPEC, 0, lookup_dam, get_dam_spec_varnames, get_dam_spec_list,
     get_species_index, nullptr, nullptr},
    {"dam", RT_DAM, 0, lookup_dam, get_dam_varnames, get_dam_list, nullptr, nullptr, nullptr},
    {"headwater", RT_HEADWATER, 0, lookup_headwater, get_headwater_varnames, get_headwater_list,
     nullptr, nullptr, nullptr},
    {"reservoir/spec", RT_REACH_SPEC, 0, lookup_reach, get_reach_spec_varnames,
     get_reach_spec_list, get_species_index, nullptr, nullptr},
    {"reservoir", RT_REACH, 0, lookup_reach, get_reach_varnames, get_reach_list, nullptr, nullptr,
     nullptr},
    {"global", RT_RUN, 0, lookup_run, get_run_varnames, nullptr, nullptr, nullptr, nullptr},
    {"species", RT_SPECIES, 0, lookup_species, get_species_varnames, get_species_list, nullptr,
     nullptr, nullptr},
    {"stock", RT_STOCK, 0, lookup_stock, get_stock_varnames, get_stock_list, nullptr, nullptr,
     nullptr},
    {"transport", RT_TRANSPORT, 1, lookup_transport, get_transport_varnames, get_transport_list,
     nullptr, nullptr, nullptr},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Choices index this array by their RT_ numbers, so its order must follow those numbers. The null
// entry ends it.
const report_var *const input_tables[] = {
    dam_spec_vars, dam_vars,  species_vars,  release_vars,    transport_vars, headwater_vars,
    reach_spec_vars, reach_vars, run_vars, stock_vars, nullptr,
};

// The single output category. Its records are the monte_slots arrays that monte_vars' accessors
// index by output slot.
report_choice monte_choices[] = {
    {"alterns", 0, 0, get_altern_year, get_output_varnames, get_output_list, get_output_index,
     get_output_index2, nullptr},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

const report_var *const monte_tables[] = {monte_vars, nullptr};

} // namespace

report_info input_report_info = {"Input Report Tool", input_choices, input_tables};
report_info monte_report_info = {"Monte Report Tool", monte_choices, monte_tables};

// 1 as soon as any variable is chosen. A null category or one without a variable list gives 0.
int report_variables_set(const report_info *, const report_choice *category)
{
    if (category == nullptr || category->variables == nullptr)
        return 0;
    for (unsigned char s : category->variables->selected)
        if (s)
            return 1;
    return 0;
}

// Three outcomes: -1 for a category without an item list, 0 when the list cannot be had or nothing
// in it is chosen, 1 when some item is chosen. Calling items() may rebuild the kept list first.
int report_categories_set(const report_info *, const report_choice *category)
{
    if (category == nullptr)
        return 0;
    if (category->items == nullptr)
        return -1;
    const report_struct *list = category->items();
    if (list == nullptr)
        return 0;
    for (unsigned char s : list->selected)
        if (s)
            return 1;
    return 0;
}
