// Defaults and checks: the fixture river gets every default and passes the
// checks; geometry is derived without ever dividing by zero; each bad input
// is counted once with its message.
#include "engine/defaults.h"
#include "engine/powerhouse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/period_list.h"
#include "engine/records.h"
#include "engine/transport.h"
#include "support/fixture_river.h"

namespace {

// Fixture for every test here; each test builds the fixture river itself, and TearDown takes it
// down again, so no test starts on a river another test changed.
class Defaults : public ::testing::Test {
protected:
    // Runs after each test, even one whose assertions failed, so the globals the river sets up
    // (dams, phouses, specs, current) are given back before the next build.
    void TearDown() override { FixtureRiver::destroy(); }
};

TEST_F(Defaults, FixtureRiverGetsEveryDefaultAndPassesTheChecks) {
    {
        // The build gets its own capture in its own scope, so what building logs is checked apart
        // from what data_check logs below.
        LogCapture log;
        FixtureRiver::build();
        // Building may log, but no entry may be at level 0, the level data_check uses for the
        // problems it finds.
        for (const auto &e : log.entries()) EXPECT_NE(e.level, 0) << e.text;
    }
    LogCapture log;
    // data_check returns the number of problems it found; the fixture river must have none, and
    // the captured text says which if it does.
    EXPECT_EQ(data_check(), 0) << log.text();

    // Two dams but three powerhouses: Lower Dam's second powerhouse is its own segment, listed in
    // phouses (at index 2) but not in dams.
    ASSERT_EQ(num_dams, 2);
    EXPECT_EQ(dams[0], FixtureRiver::seg("Lower Dam"));
    ASSERT_EQ(num_powerhouses, 3);
    EXPECT_EQ(phouses[2], FixtureRiver::seg("Lower Dam Powerhouse 2"));

    // The defaults Lower Dam is given, including the equation ids its first species and its nsat
    // backup start from.
    const dam_part &lower = *FixtureRiver::seg("Lower Dam")->dam;
    EXPECT_EQ(lower.forebay_depth, 100.0f);
    EXPECT_EQ(lower.full_pool_head, 50.0f);
    EXPECT_EQ(lower.bypass_elevation, 50.0f);  // now a height above the floor
    EXPECT_EQ(lower.ngates, 1.0f);
    EXPECT_EQ(lower.gate_width, 1320.0f);
    EXPECT_EQ(lower.river_width, 1000.0f);
    EXPECT_EQ(lower.species_data[0].fge_equation.id, 22);
    EXPECT_EQ(lower.nsat_backup_equation.id, 18);

    const reach_part &fork = *FixtureRiver::seg("Fork Reach")->reach;
    EXPECT_EQ(fork.depth, 35.0f);
    // The volume stays -1, the value that marks it as not given.
    EXPECT_EQ(fork.volume, -1.0f);
    // The slope is kept in radians: the 20 degrees default is 20 × π / 180 ≈ 0.349.
    EXPECT_NEAR(fork.slope, 20.0 * M_PI / 180.0, 1e-6);
    EXPECT_EQ(fork.pred_mean[1], 2000.0f);

    // Species 1 is Steelhead with the Generic stock, while stocks[0] is a separate stock with its
    // own migration equation.
    EXPECT_EQ(specs[1].name, "Steelhead");
    EXPECT_EQ(specs[1].stock.name, "Generic");
    EXPECT_EQ(specs[1].fish_depth_eqn.id, 27);
    EXPECT_EQ(stocks[0]->migration_eqn.id, 24);
    EXPECT_EQ(FixtureRiver::seg("Main Headwater")->headw->water_temp[731], 15.0f);
    // The default segment list holds exactly one item, the river mouth.
    ASSERT_NE(default_segment_list, nullptr);
    EXPECT_EQ(default_segment_list->item, river_mouth);
    EXPECT_EQ(default_segment_list->next, nullptr);
}

TEST_F(Defaults, SeparationProbabilityBySpeciesName) {
    FixtureRiver::build();
    // Species names that are the same but for case get 0.2; "Steelhead 2" is not taken as
    // Steelhead, and any other name gets 0.8.
    const struct {
        const char *name;
        float want;
    } cases[] = {{"STEELHEAD", 0.2f}, {"steelhead", 0.2f}, {"Steelhead 2", 0.8f}, {"Coho", 0.8f}};
    spec_names.clear();
    for (const auto &c : cases) spec_names.push_back(c.name);
    // num_specs must match the new name list before allocate_species, so the species arrays are
    // sized for the four cases.
    num_specs = static_cast<int32_t>(spec_names.size());
    allocate_species();
    for (river_segment *d : {FixtureRiver::seg("Lower Dam"), FixtureRiver::seg("Upper Dam")}) {
        // Each dam's species data is allocated and then filled for the new species list, so
        // separation_prob at index j follows cases[j]'s name.
        allocate_dam_species(d);
        init_dam_species(d);
        for (int j = 0; j < num_specs; ++j)
            EXPECT_FLOAT_EQ(d->dam->species_data[j].separation_prob, cases[j].want) << cases[j].name;
    }
}

// Elevations below sea level are taken as given, with a warning that says
// so (no error: the run goes on with them); the dams the model cannot use
// never get here, the river description's reader refuses them.
TEST_F(Defaults, ForebayAndTailrace) {
    // A 0 in floor, fb_elev, fb_depth, tr_elev or head means not given. In "nothing given" the
    // floor 100 plus the standard depth 112 gives the forebay 212, and 212 less the standard head
    // 75 gives the tailrace 137. Where elevations are given, depth and head follow from them: in
    // "forebay below sea level" the depth is -10 − (−200) = 190 and the head −10 − (−50) = 40.
    const struct {
        const char *what;
        float floor, fb_elev, fb_depth, tr_elev, head;
        float want_depth, want_fb_elev, want_head, want_tr_elev;
        const char *warning;
        // A 0 written for the forebay's or the tailrace's elevation, and
        // the warning that says what is taken for it.
        bool fb_written_0 = false, tr_written_0 = false;
        // Cases that list fewer values keep these defaults: no 0 written and no second warning.
        const char *zero_warning = nullptr;
    } cases[] = {
        {"nothing given", 100, 0, 0, 0, 0, 112, 212, 75, 137, nullptr},
        {"elevations given", 100, 200, 0, 150, 0, 100, 200, 50, 150, nullptr},
        {"depth and head given", 100, 0, 80, 0, 30, 80, 180, 30, 150, nullptr},
        {"floor far below sea level", -60, 100, 0, 30, 0, 160, 100, 70, 30,
         "Warning: dam Upper Dam: its floor lies more than 50 ft below sea level: elevations taken as given "
         "(floor -60 ft, forebay 100 ft, tailrace 30 ft)\n"},
        // Elevations not given are named with what they come from.
        {"floor and tailrace below sea level", -60, 0, 0, 0, 0, 112, 52, 75, -23,
         "Warning: dam Upper Dam: its floor lies more than 50 ft below sea level, its tailrace does not lie "
         "above sea level: elevations taken as given where written (floor -60 ft; forebay 52 ft, not given: the "
         "floor -60 ft plus the standard depth of 112 ft; tailrace -23 ft, not given: the forebay 52 ft less the "
         "standard head of 75 ft)\n"},
        {"forebay below sea level", -200, -10, 0, -50, 0, 190, -10, 40, -50,
         "Warning: dam Upper Dam: its floor lies more than 50 ft below sea level, its forebay does not lie "
         "above sea level, its tailrace does not lie above sea level: elevations taken as given (floor -200 "
         "ft, forebay -10 ft, tailrace -50 ft)\n"},
        {"floor just above the bound", -50, 0, 0, 0, 0, 112, 62, 75, -13,
         "Warning: dam Upper Dam: its tailrace does not lie above sea level: elevations taken as given where "
         "written (floor -50 ft; forebay 62 ft, not given: the floor -50 ft plus the standard depth of 112 ft; "
         "tailrace -13 ft, not given: the forebay 62 ft less the standard head of 75 ft)\n"},
        {"forebay 0 written", 10, 0, 0, 60, 0, 112, 122, 62, 60, nullptr, true, false,
         "Warning: dam Upper Dam: forebay_elevation 0 is taken as not given: forebay 122 ft (the floor 10 ft plus "
         "the standard depth of 112 ft)\n"},
        {"forebay 0 written, depth given", 10, 0, 80, 60, 0, 80, 90, 30, 60, nullptr, true, false,
         "Warning: dam Upper Dam: forebay_elevation 0 is taken as not given: forebay 90 ft (the floor 10 ft plus "
         "forebay_depth 80 ft)\n"},
        {"tailrace 0 written", 0, 100, 0, 0, 0, 100, 100, 75, 25, nullptr, false, true,
         "Warning: dam Upper Dam: tailrace_elevation 0 is taken as not given: tailrace 25 ft (the forebay 100 ft "
         "less the standard head of 75 ft)\n"},
        {"tailrace 0 written, head given", 0, 100, 0, 0, 30, 100, 100, 30, 70, nullptr, false, true,
         "Warning: dam Upper Dam: tailrace_elevation 0 is taken as not given: tailrace 70 ft (the forebay 100 ft "
         "less full_pool_head 30 ft)\n"},
        {"forebay 0 written, floor far below sea level", -100, 0, 0, -30, 0, 112, 12, 42, -30,
         "Warning: dam Upper Dam: its floor lies more than 50 ft below sea level, its tailrace does not lie "
         "above sea level: elevations taken as given where written (floor -100 ft; forebay 12 ft, not given: the "
         "floor -100 ft plus the standard depth of 112 ft; tailrace -30 ft)\n",
         true, false,
         "Warning: dam Upper Dam: forebay_elevation 0 is taken as not given: forebay 12 ft (the floor -100 ft plus "
         "the standard depth of 112 ft)\n"},
    };
    // Each case rebuilds the river, because init_dams changes the dam in place.
    for (const auto &c : cases) {
        FixtureRiver::build();
        dam_part &d = *FixtureRiver::seg("Upper Dam")->dam;
        d.floor_elevation = c.floor;
        d.forebay_elevation = c.fb_elev;
        d.forebay_depth = c.fb_depth;
        d.tailrace_elevation = c.tr_elev;
        d.full_pool_head = c.head;
        d.bypass_elevation = c.floor + 10;
        d.forebay_elevation_written_0 = c.fb_written_0;
        d.tailrace_elevation_written_0 = c.tr_written_0;
        LogCapture log;
        // The 0-written flags must be set before this call, since they decide whether a 0
        // elevation is replaced.
        init_dams();
        EXPECT_EQ(d.forebay_depth, c.want_depth) << c.what;
        EXPECT_EQ(d.forebay_elevation, c.want_fb_elev) << c.what;
        EXPECT_EQ(d.full_pool_head, c.want_head) << c.what;
        EXPECT_EQ(d.tailrace_elevation, c.want_tr_elev) << c.what;
        EXPECT_EQ(d.bypass_elevation, 10.0f) << c.what;
        // Upper Dam is named once for each expected message and nowhere else, so the last case,
        // which has both warnings, logs exactly two entries naming it.
        EXPECT_EQ(log.count("Upper Dam"), (c.warning ? 1 : 0) + (c.zero_warning ? 1 : 0)) << c.what << log.text();
        for (const char *warning : {c.warning, c.zero_warning}) {
            if (warning) {
                EXPECT_EQ(log.count(warning), 1) << c.what << log.text();
            }
        }
        // None of these cases is refused: below sea level or not, a dam gets warnings only.
        for (const LogCapture::Entry &e : log.entries()) EXPECT_NE(e.level, L_ERROR) << e.text;
    }
}

// Reach geometry: every derived value is finite, and whatever cannot be
// derived is reported, never filled with an infinity.
TEST_F(Defaults, ReachGeometry) {
    // Cases use the pattern of the reach fields: volume, area and length give depth and width. In
    // "depth from volume and area", 2.64e9 / 5.28e7 = 50 ft. The area 5.28e7 divided by the length
    // 10 and by 5280 gives the width 1000.
    const float M = -1.0f;  // not given
    const struct {
        const char *what;
        float volume, area, width, depth, upper, lower, length, slope;
        float want_depth, want_upper, want_lower, want_width, want_slope_deg;
        const char *message;
    } cases[] = {
        {"depth from volume and area", 2.64e9f, 5.28e7f, M, M, M, M, 10, M, 50, 50, 50, 1000, 40, nullptr},
        {"one depth for both ends", M, M, 1000, 25, M, M, 10, 20, 25, 25, 25, 1000, 20, nullptr},
        {"upper deeper than lower", M, M, 1000, M, 20, 10, 10, 20, 15, 10, 10, 1000, 20,
         "reach Fork Reach: upper depth 20 ft is deeper than its lower depth 10 ft: both taken as 10 ft\n"},
        {"slope too steep", M, M, 100, M, 30, 30, 10, 80, 30, 30, 30, 100, 59.036243f,
         "reach Fork Reach: bank slope 80 degrees does not fit its width 100 ft over depths 30 and 30 ft: "
         "slope 59.04 degrees taken (a bottom width of 0)\n"},
        {"standard slope too steep", M, M, 50, M, 30, 30, 10, M, 30, 30, 30, 50, 39.805571f,
         "reach Fork Reach: bank slope 40 degrees (the standard slope) does not fit its width 50 ft over "
         "depths 30 and 30 ft: slope 39.81 degrees taken (a bottom width of 0)\n"},
        {"zero surface area, width gives depth", 5.28e8f, 0, 1000, M, M, M, 10, M, 10, 10, 10, 1000, 40, nullptr},
        {"zero surface area, no width", 5.28e8f, 0, M, M, M, M, 10, M, 0, 0, 0, 0, 0,
         "missing depth information for Fork Reach"},
        {"zero length", 2.64e9f, 5.28e7f, M, M, M, M, 0, M, 50, 50, 50, 0, 0,
         "missing width information for Fork Reach"},
        {"zero width", 5.28e8f, M, 0, M, M, M, 10, M, 0, 0, 0, 0, 0,
         "missing depth information for Fork Reach"},
        {"nothing given", M, M, M, M, M, M, 10, M, 0, 0, 0, 0, 0, "missing width information for Fork Reach"},
        {"no depths, a width and slope given", M, M, 1000, M, M, M, 10, 20, 0, 0, 0, 1000, 90,
         "missing depth information for Fork Reach"},
    };
    // Each case starts from a fresh build, since init_other_segs writes the derived values back
    // into the reach.
    for (const auto &c : cases) {
        FixtureRiver::build();
        reach_part &r = *FixtureRiver::seg("Fork Reach")->reach;
        r.volume = c.volume;
        r.surface_area = c.area;
        r.width = c.width;
        r.depth = c.depth;
        r.upper_depth = c.upper;
        r.lower_depth = c.lower;
        r.length = c.length;
        r.slope = c.slope;
        LogCapture log;
        init_other_segs();
        // The derived values must be finite in every case, the failing ones too, before their
        // exact values are checked.
        for (float v : {r.depth, r.upper_depth, r.lower_depth, r.width, r.slope})
            EXPECT_TRUE(std::isfinite(v)) << c.what;
        EXPECT_FLOAT_EQ(r.depth, c.want_depth) << c.what;
        EXPECT_FLOAT_EQ(r.upper_depth, c.want_upper) << c.what;
        EXPECT_FLOAT_EQ(r.lower_depth, c.want_lower) << c.what;
        EXPECT_FLOAT_EQ(r.width, c.want_width) << c.what;
        // The slope is compared in degrees. When the slope does not fit, it is capped at
        // atan((width / 2) / depth): width 100 over depths 30 gives atan(50 / 30) ≈ 59.04, and the
        // standard 40 degrees on width 50 gives atan(25 / 30) ≈ 39.81.
        EXPECT_NEAR(r.slope * 180.0 / M_PI, c.want_slope_deg, 1e-3) << c.what;
        // Every case expects the volume back at -1, including the cases where one was given and
        // depth came from it.
        EXPECT_EQ(r.volume, -1.0f) << c.what;
        if (c.message) {
            EXPECT_EQ(log.count(c.message), 1) << c.what << "\n" << log.text();
            // A correction the run goes on with is a warning; what cannot
            // be derived is an error that refuses the run.
            const bool corrected = std::string(c.message).rfind("reach ", 0) == 0;
            for (const auto &e : log.entries()) {
                if (e.text.find(c.message) != std::string::npos) {
                    EXPECT_EQ(e.level, corrected ? L_WARNING : L_ERROR) << c.what;
                }
                // A reach that is refused has no correction said of it.
                if (!corrected) {
                    EXPECT_NE(e.level, L_WARNING) << c.what << ": " << e.text;
                }
            }
        } else {
            // A reach needing no correction logs nothing at all.
            EXPECT_EQ(log.entries().size(), 0u) << c.what << "\n" << log.text();
        }
    }
}

TEST_F(Defaults, PowerhousesOfADam) {
    FixtureRiver::build();
    const dam_part &dam = *FixtureRiver::seg("Lower Dam")->dam;
    const dam_part &ph = *FixtureRiver::seg("Lower Dam Powerhouse 2")->dam;
    // The dam's own powerhouse has priority 0 and the added one 1. Both record that the dam has
    // two powerhouses, while Upper Dam has one.
    EXPECT_EQ(dam.powerhouse_priority, 0);
    EXPECT_EQ(ph.powerhouse_priority, 1);
    EXPECT_EQ(dam.powerhouse_count, 2);
    EXPECT_EQ(ph.powerhouse_count, 2);
    EXPECT_EQ(FixtureRiver::seg("Upper Dam")->dam->powerhouse_count, 1);
    // On day index 100 the first powerhouse takes the whole flow fraction and the second none.
    EXPECT_EQ(dam.phouse_flow_fraction[100], 1.0f);
    EXPECT_EQ(ph.phouse_flow_fraction[100], 0.0f);
    // The defaults' shares add up to 1: nothing is left to scale them by.
    FixtureRiver::seg("Lower Dam")->dam->phouse_share_divisor[100] = 0.5;
    // init_dams recomputes the divisor, so the 0.5 written above is overwritten with 0.
    init_dams();
    EXPECT_EQ(dam.phouse_share_divisor[100], 0.0);
    ASSERT_NE(ph.powerhouse_schedule, nullptr);
    // The added powerhouse gets a schedule of 365 days whose first sub-list ends at 24.
    EXPECT_EQ(ph.powerhouse_schedule->end, 365);
    EXPECT_EQ(ph.powerhouse_schedule->sub_list->end, 24);
    // The added powerhouse has the same FGE equation and fifth parameter as the dam for each
    // species, and a night FGE mean of 0.5.
    for (int j = 0; j < num_specs; ++j) {
        EXPECT_EQ(ph.species_data[j].fge_equation.id, dam.species_data[j].fge_equation.id);
        EXPECT_EQ(ph.species_data[j].fge_equation.param[4].value, dam.species_data[j].fge_equation.param[4].value);
        EXPECT_EQ(ph.species_data[j].night_fge_mean, 0.5f);
    }
}

TEST_F(Defaults, RunRecordAndWidthsFromNeighbours) {
    FixtureRiver::build();
    // The run record's defaults: water travel runs from Tributary Reach down to the river mouth.
    EXPECT_EQ(current->water_travel_lower_segment, river_mouth);
    EXPECT_EQ(current->water_travel_upper_segment, FixtureRiver::seg("Tributary Reach"));
    EXPECT_EQ(current->rt_report_date, "Unknown");
    EXPECT_FLOAT_EQ(current->ufree, 0.045f);

    // Only the name of Fork Reach changes. After init_runs the upper segment is that reach, no
    // longer Tributary Reach, so the choice depends on segment names.
    FixtureRiver::seg("Fork Reach")->seg_name = "Little Heron Pool";
    FixtureRiver::seg("Mouth Reach")->reach->width = 800;
    init_runs();
    init_dependent_variables();
    EXPECT_EQ(current->water_travel_upper_segment, FixtureRiver::seg("Little Heron Pool"));
    // A dam takes its river width from the reach below it. Mouth Reach's 800 is written before
    // init_dependent_variables, so Lower Dam picks it up while Upper Dam keeps 1000.
    EXPECT_EQ(FixtureRiver::seg("Lower Dam")->dam->river_width, 800.0f);  // the reach below
    EXPECT_EQ(FixtureRiver::seg("Upper Dam")->dam->river_width, 1000.0f);
}

TEST_F(Defaults, RemoveAllData) {
    FixtureRiver::build();
    river_segment *dam = FixtureRiver::seg("Lower Dam");
    // A spill schedule, a transport and a flow indicator are added first, so remove_all_data has
    // each kind of data to clear.
    dam->dam->fish_spill = new_period_struct();
    translist t;
    copy_trns(nullptr, &t);
    t.source_seg = dam;
    t.target_seg = river_mouth;
    // add_transport returns 1 when the transport from Lower Dam to the mouth was taken.
    ASSERT_EQ(add_transport(&t), 1);
    current->flow_indicator_segment = dam;
    remove_all_data();
    EXPECT_EQ(dam->dam->fish_spill, nullptr);
    // The powerhouse is back on its start-up schedule, running at all hours.
    ASSERT_NE(dam->dam->powerhouse_schedule, nullptr);
    // The slice looked up is 4 × 100 + 2. A schedule running at all hours reads 1 there.
    EXPECT_EQ(dam_slice_in_schedule(dam->dam->powerhouse_schedule, 4 * 100 + 2), 1);
    EXPECT_EQ(dam->dam->transport, nullptr);
    EXPECT_EQ(current->releases, nullptr);
    EXPECT_EQ(current->flow_indicator_segment, nullptr);
}

// One data_check case. spoil breaks a freshly built river, problems is the count data_check must
// return, and each string in messages must appear exactly once in the log.
struct CheckCase {
    const char *what;
    std::function<void()> spoil;
    int problems;
    std::vector<std::string> messages;
};

// Short name for looking up a fixture segment by name; used inside the case lambdas.
river_segment *S(const char *name) { return FixtureRiver::seg(name); }

TEST_F(Defaults, DataCheckCountsEachProblem) {
    const CheckCase cases[] = {
        {"clean river", [] {}, 0, {}},
        {"day outside the season in a schedule",
         [] {
             period_list_struct *p = new_period_struct();
             p->start = 300;
             // Day 366 is past the season's last day 365, so this schedule is a bad period list.
             p->end = 366;
             S("Lower Dam")->dam->fish_spill = p;
         },
         1, {"bad period list at Lower Dam\n"}},
        {"two positive elevation changes",
         [] {
             // Two positive changes are one problem. The message gives how many days, the first
             // and last, and the highest value with its day.
             S("Fork Reach")->reach->elevation_change[3] = 1.0f;
             S("Fork Reach")->reach->elevation_change[9] = 0.5f;
         },
         1, {"elevation change out of range for Fork Reach on 2 days of the season (first day 3, last 9): the "
             "highest, 1 ft on day 3, is above the full pool (0)\n"}},
        {"one positive elevation change",
         [] { S("Fork Reach")->reach->elevation_change[200] = 2.5f; },
         1, {"elevation change out of range for Fork Reach: the highest, 2.5 ft on day 200, is above the full pool (0)\n"}},
        {"smolt finish before onset",
         [] { find_release(FixtureRiver::site("Fork Site"), nullptr)->smolt_finish = 60; }, 1,
         {"bad smolt dates for release Fork Site (Chinook 1, Generic, day 80): smolt_finish 60 is before "
          "smolt_onset 70\n"}},
        // Releases sharing a site are told apart by species, stock and day.
        {"smolt dates of one of three releases at a site",
         [] {
             // Two more releases of stocks[0] at Fork Site, on days 90 and 100, each with smolt
             // dates equal to its start. Only the one on day 100 gets finish 95, before its onset,
             // and the message tells it apart by stock and day.
             rel_site *fork = FixtureRiver::site("Fork Site");
             for (int k = 0; k < 2; ++k) {
                 release *r = construct_release();
                 r->site = fork;
                 r->stock = stocks[0].get();
                 r->start_date = 90 + 10 * k;
                 r->smolt_onset = r->smolt_finish = r->start_date;
                 if (k == 1) r->smolt_finish = 95;
                 activate_release(r);
             }
         },
         1,
         {"bad smolt dates for release Fork Site (Chinook 1, Wild Stock, day 100): smolt_finish 95 is before "
          "smolt_onset 100\n"}},
        {"start date past the season",
         [] { find_release(FixtureRiver::site("Fork Site"), nullptr)->start_date = 366; }, 1,
         {"bad start date 366 for release Fork Site (Chinook 1, Generic)\n"}},
        {"start date before the season",
         [] { find_release(FixtureRiver::site("Tributary Site"), nullptr)->start_date = -1; }, 1,
         {"bad start date -1 for release Tributary Site (Chinook 1, Generic)\n"}},
        {"depth equation with dmode above dbot",
         [] {
             // Parameter 0 is dmode and parameter 1 is dbot; 80 > 60 makes the equation bad.
             specs[0].fish_depth_eqn.param[0].value = 80;
             specs[0].fish_depth_eqn.param[1].value = 60;
         },
         1, {"bad population density equation params for Chinook 1\n\tdmode > dbot\n"}},
        {"species migration with bmin above bmax",
         [] { specs[1].stock.migration_eqn.param[0].value = 100; }, 1,
         {"bad migration equation params for Steelhead\n\tbmin > bmax\n"}},
        {"stock migration with bmin above bmax", [] { stocks[0]->migration_eqn.param[0].value = 100; }, 1,
         {"bad migration equation params for Wild Stock\n\tbmin > bmax\n"}},
        {"two bad triples count once",
         [] {
             // Two triples out of order, at a dam and for a species, each get their own message,
             // but together they count as one problem.
             S("Upper Dam")->dam->species_data[0].bypass_mort_low = 0.5f;
             specs[1].reach_pred_coef_high = -5;
         },
         1, {"bad stochastic param bypass mort for Chinook 1 at Upper Dam.\n\t-->",
             "bad stochastic param reach pred coeff for Steelhead.\n\t-->"}},
        {"spill mortality is not checked at an additional powerhouse",
         [] { S("Lower Dam Powerhouse 2")->dam->species_data[0].spill_mort_low = 0.5f; }, 0, {}},
        {"transport that does not move",
         [] {
             translist t;
             copy_trns(nullptr, &t);
             t.source_seg = S("Upper Dam");
             t.target_seg = river_mouth;
             // The dam holds its own copy of the transport, and a rate of 0 is reported with two
             // decimals.
             S("Upper Dam")->dam->transport.reset(new translist(t));
             S("Upper Dam")->dam->transport->transport_rate = 0;
         },
         1, {"bad transport rate 0.00 for dam Upper Dam\n"}},
        {"reach of zero width", [] { S("Mouth Reach")->reach->width = 0; }, 1,
         {"missing or zero width for reach Mouth Reach\n"}},
        {"reach of zero length and depth",
         [] {
             // Unlike the stochastic triples, two faults of one reach count as two problems.
             S("Tributary Reach")->reach->length = 0;
             S("Tributary Reach")->reach->lower_depth = 0;
         },
         2, {"missing or zero length for reach Tributary Reach\n", "missing or zero depth for reach Tributary Reach\n"}},
        // Fish numbers a release tool can set without the data-file reader.
        {"negative fish in a half-day",
         [] { find_release(FixtureRiver::site("Fork Site"), nullptr)->number[5] = -10.0f; }, 1,
         {"bad number of fish -10 in step 5 for release Fork Site (Chinook 1, Generic, day 80)\n"}},
        {"not-a-number fish", [] { find_release(FixtureRiver::site("Fork Site"), nullptr)->number[0] = std::nanf(""); },
         1, {"bad number of fish nan in step 0 for release Fork Site (Chinook 1, Generic, day 80)\n"}},
        {"infinite fish",
         [] { find_release(FixtureRiver::site("Tributary Site"), nullptr)->number[9] = -HUGE_VALF; }, 1,
         {"bad number of fish -inf in step 9 for release Tributary Site (Chinook 1, Generic, day 80)\n"}},
        {"several bad steps of one release count once, the first is named",
         [] {
             // The bad steps are set out of index order; the message names step 3, the lowest
             // index, not the one written first.
             release *r = find_release(FixtureRiver::site("Fork Site"), nullptr);
             r->number[7] = -1.0f;
             r->number[3] = std::nanf("");
         },
         1, {"bad number of fish nan in step 3 for release Fork Site (Chinook 1, Generic, day 80)\n"}},
        {"bad numbers in two releases",
         [] {
             find_release(FixtureRiver::site("Fork Site"), nullptr)->number[1] = -2.0f;
             find_release(FixtureRiver::site("Tributary Site"), nullptr)->number[2] = -3.0f;
         },
         2, {"bad number of fish -2 in step 1 for release Fork Site (Chinook 1, Generic, day 80)\n",
             "bad number of fish -3 in step 2 for release Tributary Site (Chinook 1, Generic, day 80)\n"}},
        {"finite numbers whose total overflows",
         [] {
             release *r = find_release(FixtureRiver::site("Fork Site"), nullptr);
             // Each number is finite, but 3e38 + 3e38 passes the largest float, about 3.4e38, so
             // the total is inf and one problem is reported for the total, none for the steps.
             r->number[0] = 3e38f;
             r->number[1] = 3e38f;
         },
         1, {"bad total of fish inf for release Fork Site (Chinook 1, Generic, day 80)\n"}},
        {"negative total set by a tool",
         [] { find_release(FixtureRiver::site("Fork Site"), nullptr)->total_released = -5.0f; }, 1,
         {"bad total of fish -5 for release Fork Site (Chinook 1, Generic, day 80)\n"}},
        {"not-a-number total set by a tool",
         [] { find_release(FixtureRiver::site("Tributary Site"), nullptr)->total_released = std::nanf(""); }, 1,
         {"bad total of fish nan for release Tributary Site (Chinook 1, Generic, day 80)\n"}},
        {"no fish at all is no problem",
         [] {
             release *r = find_release(FixtureRiver::site("Fork Site"), nullptr);
             // All steps and the total are 0, which is allowed: an empty release is not a problem.
             for (float &n : r->number) n = 0.0f;
             r->total_released = 0.0f;
         },
         0, {}},
    };
    for (const CheckCase &c : cases) {
        FixtureRiver::build();
        // The spoiling runs after the build and before the capture, so only data_check's messages
        // are captured.
        c.spoil();
        LogCapture log;
        EXPECT_EQ(data_check(), c.problems) << c.what << "\n" << log.text();
        for (const std::string &m : c.messages) EXPECT_EQ(log.count(m), 1) << c.what << ": " << m;
        // Every message data_check logs for a problem is at level 0.
        for (const auto &e : log.entries()) EXPECT_EQ(e.level, 0) << e.text;
        // A river with no problems gets no messages at all.
        if (c.problems == 0) {
            EXPECT_TRUE(log.entries().empty()) << c.what << "\n" << log.text();
        }
    }
    // An elevation change out of range is kept as given: a check after it
    // (the one before each run, after the one when a file was read) refuses
    // it again, so no run goes past it.
    FixtureRiver::build();
    S("Fork Reach")->reach->elevation_change[3] = 1.0f;
    // Captures the first check's messages so they are kept out of the checks below.
    LogCapture quiet;
    data_check();
    EXPECT_EQ(S("Fork Reach")->reach->elevation_change[3], 1.0f);
    // The value left in place is counted again by the second check.
    EXPECT_EQ(data_check(), 1);
}

// Fish let go after the season's last day are no problem of the data: the
// check warns of them, naming the release, the fish and the days, and
// every game counts them censored at the site.
TEST_F(Defaults, DataCheckWarnsOfFishReleasedAfterTheSeason) {
    struct {
        const char *what;
        // Steps go two to a day from the start date. With start 363, steps 0 to 5 cover days 363
        // to 365, and steps 6 to 9 fall on days 366 and 367: 4 × 500 = 2000 fish. With start 364,
        // steps 6 and 7 both fall on day 367: 1000 fish.
        int start, first, end; // half-day steps [first, end) of 500 fish
        const char *warning;
    } cases[] = {
        {"lots to the last day", 363, 0, 6, nullptr},
        {"two days after the season", 363, 0, 10,
         "release Fork Site (Chinook 1, Generic, day 363): 2000 fish released on days 366 to 367, after the "
         "season's last day 365, are counted as censored at the release site\n"},
        {"one half-day after the season", 365, 0, 3,
         "release Fork Site (Chinook 1, Generic, day 365): 500 fish released on days 366 to 366, after the "
         "season's last day 365, are counted as censored at the release site\n"},
        {"only the second day after the season", 364, 6, 8,
         "release Fork Site (Chinook 1, Generic, day 364): 1000 fish released on days 367 to 367, after the "
         "season's last day 365, are counted as censored at the release site\n"},
    };
    for (const auto &c : cases) {
        FixtureRiver::build();
        release *r = find_release(FixtureRiver::site("Fork Site"), nullptr);
        // The smolt dates follow the start date, so the smolt check finds nothing and only the
        // late fish can be logged.
        r->start_date = r->smolt_onset = r->smolt_finish = c.start;
        // Every step is cleared first, so only the steps in [first, end) hold fish.
        std::fill(std::begin(r->number), std::end(r->number), 0.0f);
        for (int k = c.first; k < c.end; ++k) r->number[k] = 500.0f;
        LogCapture log;
        // Late fish are not a data problem: the count stays 0 in every case.
        EXPECT_EQ(data_check(), 0) << c.what << "\n" << log.text();
        if (c.warning) {
            // At most one entry: a single warning for the release, however many late steps it has.
            ASSERT_EQ(log.entries().size(), 1u) << c.what << "\n" << log.text();
            EXPECT_EQ(log.entries()[0].level, L_WARNING) << c.what;
            EXPECT_EQ(log.count(c.warning), 1) << c.what << "\n" << log.text();
        } else {
            EXPECT_TRUE(log.entries().empty()) << c.what << "\n" << log.text();
        }
    }
}

TEST_F(Defaults, EqualTriplesPassTheStochasticChecks) {
    FixtureRiver::build();
    // Triples whose low, mean and high are all equal must pass; the day FGE triple is made equal
    // by setting its low and high to its mean.
    for (river_segment *s : phouses)
        for (dam_species &d : s->dam->species_data) {
            d.spill_mort_low = d.spill_mort_mean = d.spill_mort_high = 0.1f;
            d.bypass_mort_low = d.bypass_mort_mean = d.bypass_mort_high = 0.2f;
            d.day_fge_low = d.day_fge_high = d.day_fge_mean;
        }
    for (species &sp : specs) sp.reach_pred_coef_low = sp.reach_pred_coef_high = sp.reach_pred_coef_mean;
    LogCapture log;
    // stochastic_param_check counts the bad triples on its own; with every triple equal it finds
    // none.
    EXPECT_EQ(stochastic_param_check(), 0) << log.text();
}

}  // namespace
