// Scenario run: prepare, size the block heap for one game's passage
// vectors, run game 0 and write summary.dat.
#include "modes/scenario_run.h"

#include "engine/game.h"
#include "engine/headwater.h"
#include "engine/heap.h"
#include "engine/log.h"
#include "engine/records.h"
#include "engine/spill.h"
#include "engine/run_state.h"
#include "modes/summary.h"

#include <new>

namespace {

int run_scenario()
{
    // A run starts: an earlier Cancel's stop request no longer applies.
    run_mode.stop = 0;
    if (simulation_init(1) != 0)
        return SCENARIO_REFUSED;
    mark_only_dams_active();
    set_planned_spill();

    unsigned path_elements = 0;
    for (release *r = current->releases; r != nullptr; r = r->next)
        for (rls_seg *s = r->path; s != nullptr; s = s->next)
            ++path_elements;
    if (heap_init(PASSAGE_BLOCK_SIZE, path_elements) < 0)
        log_msg(L_FATAL, "Out of memory!\n");

    if (run_the_model(0) != 0)
        return SCENARIO_GAME_FAILED;
    return write_output_summary(0, -1, -1) == 0 ? SCENARIO_OK : SCENARIO_NO_SUMMARY;
}

} // namespace

int run_scenario_mode()
{
    // The game turns memory that runs out into a failed game; this catches
    // what is left (the preparation, the summary file, whose new text is
    // dropped on the way out).
    try {
        return run_scenario();
    } catch (const std::bad_alloc &) {
        log_msg(L_ERROR, "out of memory: scenario run stopped\n");
        return SCENARIO_GAME_FAILED;
    }
}
