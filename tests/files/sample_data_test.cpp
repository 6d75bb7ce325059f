// The sample inputs shipped with the program: the Tarnvale river
// description and its season data file load without a single error or
// warning, fill every record they are meant to fill, pass the data checks,
// and give a season whose survival and travel times look like a river's.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine/defaults.h"
#include "engine/flow.h"
#include "engine/game.h"
#include "engine/log.h"
#include "engine/records.h"
#include "files/datafile.h"
#include "files/parse_utils.h"
#include "files/river_desc.h"
#include "engine/run_state.h"
#include "support/fixture_river.h"

namespace {

// The river and season are loaded once for the whole suite, so every test reads the same global
// records. A setting one test changes, such as runtime_settings or the computed flows, is still
// there for the tests that run after it.
class SampleData : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // One capture spans both reads, so messages from the river file and from the data file
        // both end up in problems_.
        LogCapture log;
        destroy_river_records();
        reset_name_lists();
        // The river description is read before init_quelp and the season file, so the season data
        // is applied to a river that already exists.
        desc_result_ = get_river_file(QUELP_SOURCE_DIR "/data/tarnvale.desc");
        init_quelp();
        data_result_ = parse_datafile(QUELP_SOURCE_DIR "/data/base.dat", 0, 0);
        // Only error, warning and fatal entries are kept, so problems_ stays empty on a clean load
        // even when informational messages were logged.
        for (const LogCapture::Entry &e : log.entries())
            if (e.level == L_ERROR || e.level == L_WARNING || e.level == L_FATAL)
                problems_ += e.text;
    }
    static void TearDownTestSuite()
    {
        // running is cleared before model_cleanup, because the game test below leaves it set to 1.
        run_mode.running = 0;
        model_cleanup();
        destroy_river_records();
    }

    // The start values are results a successful setup never gives (-1 here, 0 for data_result_),
    // so a setup that stops early fails the checks in the first test.
    static int desc_result_;
    static int data_result_;
    static std::string problems_;
};

int SampleData::desc_result_ = -1;
int SampleData::data_result_ = 0;
std::string SampleData::problems_;

river_segment *seg(int type, const char *name)
{
    // Searches from river_mouth by type and name; the result can be null, so callers assert it
    // before they dereference it.
    return find_seg_by_name(river_mouth, type, name);
}

TEST_F(SampleData, LoadsWithoutErrorsOrWarnings)
{
    // The river reader reports success as 0 and the data-file parser as 1.
    EXPECT_EQ(desc_result_, 0);
    EXPECT_EQ(data_result_, 1);
    EXPECT_EQ(problems_, "");
    // A new capture holds only data_check's own messages, which are printed if the check fails.
    LogCapture log;
    EXPECT_EQ(data_check(), 0) << log.text();
}

TEST_F(SampleData, HeadwatersHaveAFreshetAndSeasonalTemperatures)
{
    int headwaters = 0;
    for (river_segment *s = river_mouth; s; s = s->next) {
        if (s->seg_type != HEADWATER_SEG) continue;
        SCOPED_TRACE(s->seg_name);
        ++headwaters;
        const headwater_part &hw = *s->headw;
        // Day 0's flow is the baseline for the freshet. With 10 on day 0 and a peak of 40, the
        // check 40 > 3 × 10 passes.
        float low = hw.flow[0], peak = 0;
        for (int d = 0; d < DAYS_IN_SEASON; ++d) {
            ASSERT_GT(hw.flow[d], 0.0f) << "day " << d;
            ASSERT_LE(hw.flow[d], hw.flow_max) << "day " << d;
            peak = std::max(peak, hw.flow[d]);
        }
        EXPECT_GT(peak, 3 * low); // a spring freshet
        // The starting values lie outside any water temperature the checks accept, so the first
        // step replaces both.
        float coldest = 100, warmest = -100;
        for (int k = 0; k < STEPS_IN_SEASON; ++k) {
            coldest = std::min(coldest, hw.water_temp[k]);
            warmest = std::max(warmest, hw.water_temp[k]);
        }
        EXPECT_GE(coldest, 3.0f);
        EXPECT_LE(coldest, 6.0f);
        EXPECT_GE(warmest, 17.0f);
        EXPECT_LE(warmest, 21.0f);
    }
    EXPECT_EQ(headwaters, 2);
    // The main stem's freshet is in the hundreds of kcfs.
    river_segment *tarn = seg(HEADWATER_SEG, "Tarn River Headwater");
    ASSERT_NE(tarn, nullptr);
    float peak = 0;
    for (float f : tarn->headw->flow) peak = std::max(peak, f);
    EXPECT_GE(peak, 200.0f);
}

TEST_F(SampleData, EveryDamAndReachIsFilled)
{
    std::set<std::string> transporting;
    for (river_segment *s = river_mouth; s; s = s->next) {
        SCOPED_TRACE(s->seg_name);
        if (s->seg_type == REACH_SEG) {
            for (float d : s->reach->pred_mean) EXPECT_GT(d, 0.0f);
        } else if (s->seg_type == DAM_SEG) {
            const dam_part &dam = *s->dam;
            EXPECT_NE(dam.fish_spill, nullptr);
            EXPECT_NE(dam.planned_spill, nullptr);
            for (const dam_species &sd : dam.species_data) {
                EXPECT_GT(sd.spill_mort_mean, 0.0f);
                EXPECT_GT(sd.bypass_mort_mean, 0.0f);
                EXPECT_GT(sd.turbine_mort_mean, 0.0f);
                EXPECT_GT(sd.transport_mort_mean, 0.0f);
            }
            // Only dams with a transport record join the set. Each of them must deliver its fish
            // to Estuary Reach.
            if (dam.transport) {
                transporting.insert(s->seg_name);
                EXPECT_EQ(dam.transport->target_seg, seg(REACH_SEG, "Estuary Reach"));
            }
        }
    }
    // The set must match exactly, so a dam that gains or loses transport fails the test.
    EXPECT_EQ(transporting, (std::set<std::string>{"Wren Dam", "Greystone Dam"}));
    river_segment *thistle = seg(DAM_SEG, "Thistle Dam");
    ASSERT_NE(thistle, nullptr);
    ASSERT_NE(thistle->dam->storage_basin, nullptr);
    const basin &b = *thistle->dam->storage_basin;
    for (float v : b.basin_volume) {
        EXPECT_GE(v, b.basin_min);
        EXPECT_LE(v, b.basin_max);
    }
}

TEST_F(SampleData, ReleasesInSpringWithPathsToTheMouth)
{
    int releases = 0;
    for (release *r = run.releases; r; r = r->next) {
        ++releases;
        SCOPED_TRACE(r->site->name);
        float total = 0;
        for (float n : r->number) total += n;
        EXPECT_GE(total, 50000.0f);
        EXPECT_LE(total, 500000.0f);
        EXPECT_GE(r->start_date, 90);  // April
        EXPECT_LE(r->start_date, 180); // June
        ASSERT_NE(r->path, nullptr);
        // The last entry of the path must be river_mouth, so every release is routed all the way
        // out.
        rls_seg *last = r->path;
        while (last->next) last = last->next;
        EXPECT_EQ(last->seg, river_mouth);
    }
    EXPECT_GE(releases, 4);
}

// One game without sampling variance: every release reaches the mouth with
// a survival and a travel time a fisheries biologist would believe, and no
// dam without transport loses more than a modest share of its fish.
TEST_F(SampleData, OneGameGivesPlausibleSurvivalAndTravelTimes)
{
    // Both settings stay set after this test ends; TearDownTestSuite clears only running.
    run.runtime_settings |= RT_SUPPRESS_VARIANCE;
    run_mode.running = 1;
    ASSERT_EQ(simulation_init(1), 0);
    ASSERT_EQ(run_the_model(0), 0);
    for (release *r = run.releases; r; r = r->next) {
        SCOPED_TRACE(r->species->name + " at " + r->site->name);
        float released = 0;
        for (float n : r->number) released += n;
        // entering starts at the number released, then takes each segment's passage, so a dam's
        // ratio measures only the loss at that dam.
        float entering = released;
        rls_seg *e = r->path;
        for (; e; e = e->next) {
            ASSERT_FALSE(e->game_data.empty());
            const rls_seg_data &d = *e->game_data[0];
            float passed = 0, weighted = 0;
            for (int k = 0; k < STEPS_IN_SEASON; ++k) {
                ASSERT_TRUE(std::isfinite(d.passage[k]));
                passed += d.passage[k];
                // Dividing k by 2 turns a step into days at two steps per day, so step 10 counts
                // as day 5.
                weighted += d.passage[k] * (k / 2.0f);
            }
            if (e->seg->seg_type == DAM_SEG && !e->seg->dam->transport) {
                SCOPED_TRACE(e->seg->seg_name);
                EXPECT_GE(passed / entering, 0.85f);
                EXPECT_LT(passed / entering, 0.995f);
            }
            if (!e->next) {
                float survival = passed / released;
                EXPECT_GE(survival, 0.3f);
                EXPECT_LE(survival, 0.9f);
                // This is the mean day of passage weighted by numbers. Half the fish at step 10
                // and half at step 30 give (5 + 15) / 2 = 10 days.
                float travel_days = weighted / passed;
                EXPECT_GE(travel_days, 2.0f);
                EXPECT_LE(travel_days, 45.0f);
            }
            entering = passed;
        }
    }
}

// Reading the data file again, as every year of a Monte Carlo run and File >
// Open do after clearing the earlier data, gives the river the start-up
// read gave: the same spill and powerhouse shares at every dam and slice.
TEST_F(SampleData, ReadingTheFileAgainGivesTheSameRiver)
{
    // The values are gathered in the order of dams, each dam's spill then its powerhouse
    // fractions, so the two readings compare element by element.
    auto dam_water = [] {
        std::vector<float> v;
        for (river_segment *d : dams) {
            v.insert(v.end(), std::begin(d->dam->spill), std::end(d->dam->spill));
            v.insert(v.end(), std::begin(d->dam->phouse_flow_fraction), std::end(d->dam->phouse_flow_fraction));
        }
        return v;
    };
    ASSERT_EQ(compute_all_flow(), 0);
    const std::vector<float> first = dam_water();
    float mean_spill = 0;
    for (river_segment *d : dams)
        for (float f : d->dam->spill) mean_spill += f / (SLICES_IN_SEASON * dams.size());
    EXPECT_LT(mean_spill, 0.5f) << "the sample's powerhouses take most of the river";

    LogCapture log;
    ASSERT_EQ(parse_datafile(QUELP_SOURCE_DIR "/data/base.dat", 1, 0), 1);
    ASSERT_EQ(compute_all_flow(), 0);
    // The floats must be exactly equal, so any drift between the first read and the second fails.
    EXPECT_TRUE(dam_water() == first);
}

} // namespace
