// Edit-graph data controls: day series round trips for every leaf, and the
// storage-dam coupling of basin volume, inflow and outflow.
#include "app/idc_edit_graph.h"

#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "app/app_test_util.h"
#include "support/fixture_river.h"

namespace {

// Each kcfs of net flow held for one day changes the basin by this many kaf. For example, 10 kcfs
// of inflow with no outflow adds 19.8347 in a day, which is the step the volume expectations below
// are built from.
constexpr double kKaf = 1.98347; // kaf per kcfs-day

// Starts from the river fixture and sets every output-valid flag to 1. A test can then see which
// of them an apply clears.
class EditGraph : public RiverControls {
protected:
    void SetUp() override
    {
        RiverControls::SetUp();
        for (auto &f : GOutputsValid_)
            f = 1;
    }
};

// Describes one leaf control: the name it is keyed by in the fixture river, the day index checked,
// and accessors to the model cell that day maps to.
struct RoundTrip {
    const char *name;
    idcEditGraphBase *ctl;
    const char *key;
    int day;
    std::function<float *(river_segment *)> field; // the day's model value
    std::function<float(river_segment *)> also;     // a second place the write must reach, or null
};

// Checks each leaf in four steps. The cache reads the model value, a reset or a purge throws a
// pending edit away, and an apply writes the cell as a float. The apply also clears the modified
// mark and both output-valid flags.
TEST_F(EditGraph, RoundTripEveryLeaf)
{
    // The temperature series keeps two cells per day. Day 40 reads index 80, and an apply must
    // also reach index 81.
    const RoundTrip cases[] = {
        {"headwater_flow", &idcegHeadwaterFlow_, "Main Headwater", 40,
         [](river_segment *s) { return &s->headw->flow[40]; }, nullptr},
        {"headwater_temp", &idcegHeadwaterTemp_, "Tributary Headwater", 40,
         [](river_segment *s) { return &s->headw->water_temp[80]; },
         [](river_segment *s) { return s->headw->water_temp[81]; }},
        {"basin_volume", &idcegBasinVolume_, "Upper Dam", 40,
         [](river_segment *s) { return &s->dam->storage_basin->basin_volume[40]; }, nullptr},
        {"dam_outflow", &idcegEditDamFlow_, "Upper Dam", 40, [](river_segment *s) { return &s->dam->flow[40]; },
         nullptr},
        {"reach_loss", &idcegFlowLoss_, "Fork Reach", 40, [](river_segment *s) { return &s->reach->loss[40]; },
         nullptr},
        {"elevation_change", &idcegElevationChange_, "Tributary Reach", 40,
         [](river_segment *s) { return &s->reach->elevation_change[40]; }, nullptr},
    };
    for (const RoundTrip &c : cases) {
        SCOPED_TRACE(c.name);
        river_segment *seg = FixtureRiver::seg(c.key);
        *c.field(seg) = 7.25f;
        // GetData fills the cache from the model on first use. 7.25 is exact as a float, so the
        // double it shows compares equal.
        datContainer *data = c.ctl->GetData(c.key);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->getDouble(c.day), 7.25);

        // Reset drops the edit and leaves the model alone.
        c.ctl->ModifyCache(c.key, c.day, 3.5);
        // ClearCache discards the 3.5 edit before anything is applied, so the model still holds
        // 7.25.
        c.ctl->ClearCache();
        EXPECT_EQ(*c.field(seg), 7.25f);
        c.ctl->ModifyCache(c.key, c.day, 3.5);
        // A purge notification drops the edits of every control. The next GetData refills from the
        // model and shows 7.25 again.
        GEPurgeAllIDCs_.notify();
        EXPECT_EQ(*c.field(seg), 7.25f);
        EXPECT_EQ(c.ctl->GetData(c.key)->getDouble(c.day), 7.25);

        // Apply writes the cell, narrowed to single precision.
        c.ctl->ModifyCache(c.key, c.day, 0.1);
        // 0.1 has no exact float. The model cell therefore ends up holding 0.1f, which is why the
        // comparison below is against a float and not against the double 0.1.
        data = c.ctl->GetData(c.key);
        EXPECT_EQ(data->modified, 1);
        // Sets both flags again so that the test can see the apply clear them.
        GOutputsValid_[0] = GOutputsValid_[1] = 1;
        c.ctl->ApplyData(data);
        EXPECT_EQ(*c.field(seg), 0.1f);
        if (c.also) {
            EXPECT_EQ(c.also(seg), 0.1f);
        }
        EXPECT_EQ(data->modified, 0);
        EXPECT_EQ(GOutputsValid_[0], 0);
        EXPECT_EQ(GOutputsValid_[1], 0);
    }
}

// Covers lookups that find no series. A name whose segment lacks the data gives null, and a
// ModifyCache on an unknown name returns 0.
TEST_F(EditGraph, NamesThatCarryNoSeries)
{
    EXPECT_EQ(idcegBasinVolume_.GetData("Lower Dam"), nullptr); // no storage basin
    EXPECT_EQ(idcegEditDamFlow_.GetData("Lower Dam"), nullptr);
    EXPECT_EQ(idcegHeadwaterFlow_.GetData("Upper Dam"), nullptr);
    EXPECT_EQ(idcegFlowLoss_.GetData("Main Headwater"), nullptr);
    EXPECT_EQ(idcegFlowLoss_.ModifyCache("nowhere", 3, 1.0), 0);
    // A name not yet cached is filled first, then the day changes.
    EXPECT_EQ(idcegFlowLoss_.ModifyCache("Fork Reach", 3, 1.5), 1);
    // The failed edit on "nowhere" cached nothing, so only Fork Reach is counted.
    EXPECT_EQ(idcegFlowLoss_.cacheCount(), 1);
    EXPECT_EQ(idcegFlowLoss_.GetData("Fork Reach")->getDouble(3), 1.5);
}

// Day 10 reads index 20, the first of its two cells. The apply then writes that value into both
// cells, so index 21 goes from 14 to 10.
TEST_F(EditGraph, HeadwaterTempDayBecomesUniformOnApply)
{
    river_segment *hw = FixtureRiver::seg("Main Headwater");
    hw->headw->water_temp[20] = 10.0f;
    hw->headw->water_temp[21] = 14.0f;
    datContainer *c = idcegHeadwaterTemp_.GetData("Main Headwater");
    EXPECT_EQ(c->getDouble(10), 10.0);
    idcegHeadwaterTemp_.ApplyData(c);
    EXPECT_EQ(hw->headw->water_temp[21], 10.0f);
}

// Puts a volume, inflow and outflow series into the caches of Upper Dam.
void setSeries(double volume, double inflow, double outflow)
{
    // Covers day indexes 0 to 365 for all three series, so that the coupling has a value for every
    // day it reads.
    for (int d = 0; d < 366; ++d) {
        idcegBasinVolume_.ModifyCache("Upper Dam", d, volume);
        idcegHeadwaterFlow_.ModifyCache("Main Headwater", d, inflow);
        idcegEditDamFlow_.ModifyCache("Upper Dam", d, outflow);
    }
}

// Basin limits are 10 and 100, there is no outflow, and 10 kcfs flows in on days 0 and 1. The
// volumes come out as day 0's 5 plus the running inflow times kKaf: 24.83 and 44.67. The edited 50
// and 200 are both replaced.
TEST_F(EditGraph, MakeLegalExample)
{
    river_segment *dam = FixtureRiver::seg("Upper Dam");
    dam->dam->storage_basin->basin_min = 10.0f;
    dam->dam->storage_basin->basin_max = 100.0f;
    setSeries(50.0, 0.0, 0.0);
    idcegBasinVolume_.ModifyCache("Upper Dam", 0, 5.0);
    idcegBasinVolume_.ModifyCache("Upper Dam", 1, 50.0);
    idcegBasinVolume_.ModifyCache("Upper Dam", 2, 200.0);
    idcegHeadwaterFlow_.ModifyCache("Main Headwater", 0, 10.0);
    idcegHeadwaterFlow_.ModifyCache("Main Headwater", 1, 10.0);
    int changes = 0;
    struct Count {
        static void _cb(void *n) { ++*static_cast<int *>(n); }
    };
    // Counts each evCacheChanged notification into the local variable. The whole makeLegal pass is
    // expected to fire it only once.
    idcegBasinVolume_.evCacheChanged.attach(new utMaplet0(&Count::_cb, &changes));

    idcegBasinVolume_.makeLegal("Upper Dam");

    datContainer *v = idcegBasinVolume_.GetData("Upper Dam");
    EXPECT_EQ(v->getDouble(0), 5.0); // day 0 is never raised to the minimum
    EXPECT_NEAR(v->getDouble(1), 5.0 + 10.0 * kKaf, 1e-12);
    EXPECT_NEAR(v->getDouble(2), 5.0 + 20.0 * kKaf, 1e-12);
    EXPECT_EQ(changes, 1);
    // Removes the listener so that later notifications do not reach the counter, a local that goes
    // away when the test ends.
    idcegBasinVolume_.evCacheChanged.clear();
    // The records are not touched by the coupling.
    EXPECT_NE(dam->dam->storage_basin->basin_volume[1], static_cast<float>(5.0 + 10.0 * kKaf));
}

// In the first half, volume is constant at 300 with 60 flowing in, so calcFlow gives an outflow of
// 60 on every day. In the second half, inflow equals outflow, so calcVolume rebuilds the volume
// from the flows and the 999 on day 200 goes back to 300.
TEST_F(EditGraph, SteadyStateCoupling)
{
    setSeries(300.0, 60.0, 0.0);
    idcegEditDamFlow_.calcFlow("Upper Dam");
    datContainer *q = idcegEditDamFlow_.GetData("Upper Dam");
    for (int d = 0; d < 366; ++d)
        ASSERT_EQ(q->getDouble(d), 60.0) << "day " << d;

    setSeries(300.0, 60.0, 60.0);
    idcegBasinVolume_.ModifyCache("Upper Dam", 200, 999.0);
    idcegEditDamFlow_.calcVolume("Upper Dam");
    datContainer *v = idcegBasinVolume_.GetData("Upper Dam");
    for (int d = 0; d < 366; ++d)
        ASSERT_EQ(v->getDouble(d), 300.0) << "day " << d;
}

// No water is created or lost: each day's volume change is what flowed in
// less what flowed out, and no outflow is negative.
::testing::AssertionResult balanced()
{
    datContainer *v = idcegBasinVolume_.GetData("Upper Dam");
    datContainer *in = idcegHeadwaterFlow_.GetData("Main Headwater");
    datContainer *out = idcegEditDamFlow_.GetData("Upper Dam");
    const basin &b = *FixtureRiver::seg("Upper Dam")->dam->storage_basin;
    // Stops at day 364 because each day's change needs the next day's volume. Day 0 skips the
    // basin-limit check, since makeLegal leaves it as it is.
    for (int d = 0; d < 365; ++d) {
        const double change = v->getDouble(d + 1) - v->getDouble(d);
        const double net = (in->getDouble(d) - out->getDouble(d)) * kKaf;
        // The tolerance grows with the volume. At a volume of 300, a mismatch of up to about 3e-7
        // kaf passes.
        if (std::fabs(change - net) > 1e-9 * (1.0 + std::fabs(v->getDouble(d))))
            return ::testing::AssertionFailure() << "day " << d << ": volume change " << change << " vs net flow " << net;
        if (out->getDouble(d) < -1e-9)
            return ::testing::AssertionFailure() << "day " << d << ": negative outflow " << out->getDouble(d);
        if (d > 0 && (v->getDouble(d) < b.basin_min - 1e-9 || v->getDouble(d) > b.basin_max + 1e-9))
            return ::testing::AssertionFailure() << "day " << d << ": volume " << v->getDouble(d) << " out of the basin";
    }
    // Day 365 has no later volume to absorb a difference, so outflow must equal inflow exactly on
    // that day.
    if (out->getDouble(365) != in->getDouble(365))
        return ::testing::AssertionFailure() << "last day outflow differs from inflow";
    return ::testing::AssertionSuccess();
}

// Each case begins with a purge and the steady series 300, 60, 60. It then makes its edit and runs
// the coupling calls, and finally checks the result with balanced().
TEST_F(EditGraph, EditsKeepWaterBalance)
{
    struct Case {
        const char *name;
        std::function<void()> edit; // the user's edit, then the coupling the graphs run
    };
    const Case cases[] = {
        {"inflow_raised",
         [] {
             idcegHeadwaterFlow_.ModifyCache("Main Headwater", 100, 160.0);
             idcegBasinVolume_.makeLegal("Upper Dam");
             idcegEditDamFlow_.calcFlow("Upper Dam");
         }},
        {"inflow_cut",
         [] {
             for (int d = 100; d < 120; ++d)
                 idcegHeadwaterFlow_.ModifyCache("Main Headwater", d, 0.0);
             idcegBasinVolume_.makeLegal("Upper Dam");
             idcegEditDamFlow_.calcFlow("Upper Dam");
         }},
        {"volume_raised_beyond_inflow",
         [] {
             idcegBasinVolume_.ModifyCache("Upper Dam", 150, 480.0);
             idcegBasinVolume_.makeLegal("Upper Dam");
             idcegEditDamFlow_.calcFlow("Upper Dam");
         }},
        {"volume_above_basin",
         [] {
             for (int d = 150; d < 160; ++d)
                 idcegBasinVolume_.ModifyCache("Upper Dam", d, 900.0);
             // Passes nullptr where the other cases pass a dam name, and expects the same balance
             // afterwards.
             idcegBasinVolume_.makeLegal(nullptr);
             idcegEditDamFlow_.calcFlow(nullptr);
         }},
        {"outflow_raised_until_basin_empties",
         [] {
             for (int d = 50; d < 80; ++d)
                 idcegEditDamFlow_.ModifyCache("Upper Dam", d, 200.0);
             // This case first rebuilds the volume from the raised outflow. It then fires the
             // volume control's evCacheChanged and recomputes the outflow.
             idcegEditDamFlow_.calcVolume("Upper Dam");
             idcegBasinVolume_.evCacheChanged.notify();
             idcegEditDamFlow_.calcFlow("Upper Dam");
         }},
        {"outflow_cut_until_basin_fills",
         [] {
             for (int d = 50; d < 80; ++d)
                 idcegEditDamFlow_.ModifyCache("Upper Dam", d, 0.0);
             idcegEditDamFlow_.calcVolume(nullptr);
             idcegEditDamFlow_.calcFlow(nullptr);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GEPurgeAllIDCs_.notify();
        setSeries(300.0, 60.0, 60.0);
        c.edit();
        EXPECT_TRUE(balanced());
    }
}

} // namespace
