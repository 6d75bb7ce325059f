// One game of fish passage: the season's water, the migration multipliers
// and the post-order walk of the river tree; and the per-run preparation
// (mortality switches, migration factors and survival by age per half-day
// step, output flags in force, release statistics, data checks).
#include "engine/game.h"

#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "engine/dam_passage.h"
#include "engine/defaults.h"
#include "engine/fish_equations.h"
#include "engine/gas_mortality.h"
#include "engine/flow.h"
#include "engine/log.h"
#include "engine/notify.h"
#include "engine/random.h"
#include "engine/reach_passage.h"
#include "engine/records.h"
#include "engine/release_stats.h"
#include "engine/run_state.h"

namespace {

const char *on_off(uint32_t bit) { return (current->runtime_settings & bit) ? "On" : "Off"; }

void fill_migration_factor(stock &st) {
    for (int i = 0; i < STEPS_IN_SEASON; ++i)
        st.migration_factor[i] = mb1factor(&st.migration_eqn, 0.5 * i);
}

// Survival by age of each half-day step from the simple mortality rate
// per day, kept both as the species' cumulative vector and as a logarithm
// that cannot underflow. A rate below 0 is taken as 0 and a step's
// survival is at least 0, so parameters outside the equation's range
// cannot make fish; a rate that is not a finite number is an error
// (false).
bool fill_surv_by_age(species &sp, int index) {
    std::vector<double> step(STEPS_IN_SEASON);
    for (int i = 0; i < STEPS_IN_SEASON; ++i) {
        float rate = compute_SimpleMort_eqn(0.5 * i, &sp.simple_mort_equation);
        if (!std::isfinite(rate)) {
            log_msg(L_ERROR, "simple mortality equation %d of %s gives %s at age %g days\n",
                    sp.simple_mort_equation.id, sp.name.c_str(),
                    std::isnan(rate) ? "nan" : (rate > 0.0f ? "inf" : "-inf"), 0.5 * i);
            return false;
        }
        if (rate < 0.0f) rate = 0.0f;
        step[i] = 1.0 - 0.5 * rate;
        if (step[i] < 0.0) step[i] = 0.0;
    }
    sp.surv_by_age[0] = static_cast<float>(step[0]);
    for (int i = 1; i < STEPS_IN_SEASON; ++i)
        sp.surv_by_age[i] = static_cast<float>(sp.surv_by_age[i - 1] * step[i]);
    set_log_surv_by_age(index, step.data());
    return true;
}

// A release sited on a headwater leaves it as released, within the
// season (the fish after it are censored there).
void headwater_passage(river_segment *seg, int game) {
    for (release *rls = current->releases; rls; rls = rls->next) {
        rls_seg *e = rls->path;
        if (!e || e->seg != seg) continue;
        rls_seg_data *rec = game_record(e, game);
        if (!rec || !rec->passage) continue;
        const int steps = release_season_steps(rls);
        for (int k = 0; k < steps; ++k) rec->passage[k] = rls->number[k];
    }
}

} // namespace

void set_scenario_output_flags(river_segment *seg) {
    if (seg->seg_type == DAM_SEG || seg->seg_type == REACH_SEG || seg->seg_type == HEADWATER_SEG)
        seg->output_flags = OUTPUT_PASSAGE | seg->output_settings;
    else
        seg->output_flags = OUTPUT_PASSAGE;
}

namespace {
int prepare_run(int mode) {
    log_msg(L_DEBUG, "\n");
    log_msg(L_DEBUG, "initializing simulation\n\t%s\t%s\n\t%s\t%s\n\t%s\t%s\n",
            "pred dens/vol flag ", on_off(RT_PRED_DENSITY_BY_VOLUME), "age dep fge flag ",
            on_off(RT_AGE_DEPENDENT_FGE), "suppress variance flag ", on_off(RT_SUPPRESS_VARIANCE));

    mortality_type = mortality_switches{};
    if (current->mortality_class == MORTALITY_GAS_PRED) {
        mortality_type.gas_mort = 1;
        mortality_type.predation = 1;
    } else if (current->mortality_class == MORTALITY_SIMPLE) {
        mortality_type.simple_mort = 1;
    }
    log_msg(L_DEBUG, "using mortality class %d\n", current->mortality_class);

    init_release_stats();

    int problems = 0;
    if (current->releases) {
        clear_log_surv_by_age();
        for (size_t i = 0; i < specs.size(); ++i) {
            fill_migration_factor(specs[i].stock);
            if (mortality_type.simple_mort && !fill_surv_by_age(specs[i], static_cast<int>(i)))
                ++problems;
        }
        for (auto &st : stocks)
            if (st) fill_migration_factor(*st);
        for (river_segment *s = river_mouth; s; s = s->next) {
            if (mode == 1)
                set_scenario_output_flags(s);
            else
                s->output_flags = s->output_settings;
        }
    }

    if (data_check() + problems > 0) {
        log_msg(L_ERROR, "aborting run due to bad parameter values.\n");
        return 1;
    }
    return 0;
}

} // namespace

int simulation_init(int mode) {
    try {
        return prepare_run(mode);
    } catch (const std::bad_alloc &) {
        log_msg(L_ERROR, "out of memory preparing the run\n");
        return 1;
    }
}

int compute_seg(river_segment *seg, int game) {
    // The order is the river's: made once, again only when segments were
    // made or freed or another root is asked for (games run one at a time).
    static struct {
        river_segment *root = nullptr;
        uint64_t version = 0;
        std::vector<river_segment *> order;
    } walk;
    if (walk.root != seg || walk.version != segment_list_version()) {
        walk.order = headwaters_first_order(seg);
        walk.root = seg;
        walk.version = segment_list_version();
    }
    // Every segment after all segments above it; the first failure ends
    // the game.
    for (river_segment *s : walk.order) {
        if (run_mode.running.load() == 0) return 0; // cancelled: the rest is skipped
        if (!run_mode.batch.load()) SetStatusLine(s->seg_name.c_str());
        switch (s->seg_type) {
        case REACH_SEG:
            if (reach_model(s, game) != 0) return -1;
            break;
        case DAM_SEG:
            if (dam_model(s, game) != 0) return -1;
            break;
        case HEADWATER_SEG:
            headwater_passage(s, game);
            break;
        default:
            break;
        }
    }
    return 0;
}

namespace {
int play_game(int game) {
    // A cancelled run stays cancelled: the game never raises the flag.
    if (run_mode.running.load() == 0) return -1;
    if (compute_game_water() != 0) {
        log_msg(L_ERROR, "flow initialization failure; execution aborted.\n");
        return -1;
    }
    if (run_mode.running.load() == 0) return -1;
    const bool fixed = (current->runtime_settings & RT_SUPPRESS_VARIANCE) != 0;
    for (release *rls = current->releases; rls; rls = rls->next) {
        rls->total_released = 0.0f;
        const stock *st = rls->stock ? rls->stock : &rls->species->stock;
        if (st->migr_var_coef_low == st->migr_var_coef_high || fixed)
            rls->migr_draw = st->migr_var_coef_mean;
        else
            rls->migr_draw = static_cast<float>(
                broken_stick_sample(st->migr_var_coef_mean, st->migr_var_coef_low, st->migr_var_coef_high));
        float total = 0.0f;
        for (int k = 0; k < STEPS_IN_SEASON; ++k) total += rls->number[k];
        rls->total_released = total;
        if (!clear_seg_data(rls, game)) {
            log_msg(L_ERROR, "game %d simulation aborted\n", game);
            return -1;
        }
    }
    if (compute_seg(river_mouth, game) != 0) return -1;
    return run_mode.running.load() == 1 ? 0 : -1;
}

// After memory ran out in a game, what the engine keeps from game to game
// may be half made: all of it is dropped, and made again when needed.
void forget_kept_memory() {
    clear_reach_memory();
    forget_dam_routes();
    clear_gas_mort_caches();
    clear_temp_response_caches();
    invalidate_water();
}

} // namespace

int run_the_model(int game) {
    try {
        return play_game(game);
    } catch (const std::bad_alloc &) {
        // Whatever the game had taken is given back on the way out.
        forget_kept_memory();
        log_msg(L_ERROR, "out of memory in game %d: the game is not finished\n", game);
        return -1;
    }
}

void model_cleanup() { destroy_travel_table(); }
