// The small in-memory river of the engine tests (see fixture_river.h).
#include "support/fixture_river.h"

#include <cstring>

#include "engine/defaults.h"
#include "engine/flow.h"
#include "engine/game.h"
#include "engine/heap.h"
#include "engine/item_list.h"
#include "engine/transport.h"
#include "engine/notify.h"

namespace {

// Makes a named segment of `type` with two points. set_reach and set_dam dereference s->reach and
// s->dam without a check, so build calls them only on segments made as REACH_SEG and DAM_SEG.
river_segment *make(int type, const char *name, const char *river, float lat) {
    river_segment *s = new_river_segment(type);
    s->seg_name = name;
    s->river_name = river;
    // Two points: downstream end, then upstream end 0.1 degree north.
    add_seg_point(s, lat, -120.0f);
    add_seg_point(s, lat + 0.1f, -120.0f);
    return s;
}

void set_reach(river_segment *s) {
    reach_part &r = *s->reach;
    r.length = 10.0f;
    r.width = 1000.0f;
    r.upper_depth = 30.0f;
    r.lower_depth = 40.0f;
    r.slope = 20.0f;
    r.lower_elev = 100.0f;
    r.flow_max = 300.0f;
    r.flow_min = 10.0f;
}

void set_dam(river_segment *s) {
    dam_part &d = *s->dam;
    d.floor_elevation = 100.0f;
    d.forebay_elevation = 200.0f;
    d.tailrace_elevation = 150.0f;
    d.bypass_elevation = 150.0f;
    d.flow_max = 300.0f;
    d.powerhouse_capacity = 150.0f;
    d.river_flow_min = 10.0f;
    // Sets every entry of the dam's flow array, whatever its length.
    for (float &f : d.flow) f = 120.0f;
}

// Joins a main-stem pair both ways. The tributary's joint at Fork Reach is set by hand in build,
// so fork_reach->up stays Upper Dam.
void link(river_segment *down, river_segment *up) {
    down->up = up;
    up->down = down;
}

}  // namespace

void FixtureRiver::build() {
    // Clears any earlier river, so that repeated builds start from no records.
    destroy();
    spec_names = {"Chinook 1", "Steelhead"};
    num_specs = 2;
    new_global_stock("Wild Stock");

    river_segment *mouth = make(REACH_SEG, "Mouth Reach", "Main River", 45.5f);
    river_segment *lower_dam = make(DAM_SEG, "Lower Dam", "Main River", 46.0f);
    river_segment *fork_reach = make(REACH_SEG, "Fork Reach", "Main River", 46.0f);
    river_segment *upper_dam = make(DAM_SEG, "Upper Dam", "Main River", 46.0f);
    river_segment *main_hw = make(HEADWATER_SEG, "Main Headwater", "Main River", 46.5f);
    river_segment *trib_reach = make(REACH_SEG, "Tributary Reach", "Side Creek", 46.2f);
    river_segment *trib_hw = make(HEADWATER_SEG, "Tributary Headwater", "Side Creek", 46.6f);
    river_segment *ph2 = make(POWERHOUSE_SEG, "Lower Dam Powerhouse 2", "Main River", 46.0f);

    link(mouth, lower_dam);
    link(lower_dam, fork_reach);
    link(fork_reach, upper_dam);
    // Only the tributary's down is set here, so Fork Reach keeps Upper Dam as its up.
    fork_reach->fork = trib_reach;
    trib_reach->down = fork_reach;
    link(upper_dam, main_hw);
    link(trib_reach, trib_hw);

    for (river_segment *r : {mouth, fork_reach, trib_reach}) set_reach(r);
    for (river_segment *d : {lower_dam, upper_dam}) set_dam(d);
    lower_dam->dam->additional_powerhouse = ph2;
    // Powerhouse 2 is never passed to set_dam, so this capacity is the only dam value set on it
    // here.
    ph2->dam->powerhouse_capacity = 50.0f;
    for (river_segment *h : {main_hw, trib_hw}) {
        h->headw->flow_max = 200.0f;
        for (float &f : h->headw->flow) f = 60.0f;
    }
    add_basin(upper_dam, 100.0f, 500.0f);

    rel_site *fork_site = new_release_site("Fork Site");
    fork_site->seg = fork_reach;
    fork_site->rivermile = 2.0f;
    rel_site *trib_site = new_release_site("Tributary Site");
    trib_site->seg = trib_reach;
    trib_site->rivermile = 3.0f;

    // Species data is allocated only after every segment and site exists. init_quelp then fills
    // the defaults, and the releases are activated last, on top of them.
    allocate_species();
    init_quelp();

    for (rel_site *s : {trib_site, fork_site}) {
        release *r = construct_release();
        r->site = s;
        activate_release(r);
    }
}

void FixtureRiver::destroy() {
    destroy_river_records();
    free_list(default_segment_list, nullptr);
    default_segment_list = nullptr;
}

river_segment *FixtureRiver::seg(const char *name) {
    // A linear walk in creation order that returns nullptr when no segment has the name.
    for (river_segment *s = river_mouth; s; s = s->next) {
        if (s->seg_name == name) return s;
    }
    return nullptr;
}

rel_site *FixtureRiver::site(const char *name) {
    for (rel_site *s = release_site; s; s = s->next) {
        if (s->name == name) return s;
    }
    return nullptr;
}

int FixtureRiver::add_season_transport(const char *source, const char *target, float rate) {
    translist t;
    copy_trns(nullptr, &t);
    // An unknown name yields a null segment, which is passed to add_transport as it is.
    t.transport_rate = rate;
    t.source_seg = seg(source);
    t.target_seg = seg(target);
    t.start_date = 0;
    t.end_date = 365;
    t.max_restarts = -1;
    return add_transport(&t);
}

release *FixtureRiver::add_headwater_release() {
    rel_site *top = new_release_site("Top Site");
    top->seg = seg("Main Headwater");
    release *r = construct_release();
    r->site = top;
    activate_release(r);
    return r;
}

void FixtureRiver::no_dam_mortality() {
    // Covers every segment with a dam part, including powerhouse segments, since they carry one,
    // as ph2->dam shows.
    for (river_segment *s = river_mouth; s; s = s->next) {
        if (!s->dam) continue;
        for (dam_species &d : s->dam->species_data) {
            d.spill_mort_mean = d.spill_mort_low = d.spill_mort_high = 0.0f;
            d.bypass_mort_mean = d.bypass_mort_low = d.bypass_mort_high = 0.0f;
            d.turbine_mort_mean = d.turbine_mort_low = d.turbine_mort_high = 0.0f;
            d.transport_mort_mean = d.transport_mort_low = d.transport_mort_high = 0.0f;
            // Zeroes the first four parameters of the transport mortality equation, by index.
            for (int i = 0; i < 4; ++i) d.trans_mort_equation.param[i].value = 0.0f;
        }
    }
}

int FixtureRiver::prepare_and_play(int game) {
    // Paths are counted only after simulation_init returns. A failed preparation returns before
    // the heap is touched.
    if (simulation_init(1) != 0) return 99;
    unsigned elements = 0;
    for (release *r = current->releases; r; r = r->next)
        for (rls_seg *e = r->path; e; e = e->next) ++elements;
    // The heap is sized as path elements times the games from 0 to `game`. For example, two
    // releases with 5 and 3 elements and game 1 give 8 * 2 = 16.
    heap_init(PASSAGE_BLOCK_SIZE, elements * static_cast<unsigned>(game + 1));
    return run_the_model(game);
}
