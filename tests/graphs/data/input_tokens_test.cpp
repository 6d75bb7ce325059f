// Editable input tokens on the fixture river: the look of each class, and
// the storage-dam coupling of basin volume, inflow and outflow through the
// data controls' caches, up to the model on Apply.
#include "graphs/data/input_tokens.h"

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "app/app_test_util.h"
#include "app/idc_edit_graph.h"
#include "engine/records.h"
#include "support/fixture_river.h"

namespace {

constexpr double kKaf = 1.98347; // kaf per kcfs-day

class InputTokens : public RiverControls {
protected:
    void SetUp() override
    {
        RiverControls::SetUp();
        basin &b = *S("Upper Dam")->dam->storage_basin;
        for (int d = 0; d < 366; ++d) {
            b.basin_volume[d] = 300.0f;
            S("Main Headwater")->headw->flow[d] = 10.0f;
            S("Upper Dam")->dam->flow[d] = 10.0f;
        }
        GEPurgeAllIDCs_.notify();
    }
    static double vol(int d) { return idcegBasinVolume_.GetData("Upper Dam")->getDouble(d); }
    static double out(int d) { return idcegEditDamFlow_.GetData("Upper Dam")->getDouble(d); }
};

TEST_F(InputTokens, LookOfEveryClass)
{
    struct Case {
        std::function<ZatEditGraphDataToken *()> make;
        int request, mapType, mode, help;
        const char *title, *legend;
        idcEditGraphBase *control;
    } cases[] = {
        {[] { return new ZasHeadwaterFlowGDT("Main Headwater"); }, 4200, 100, 0, 42, "Flow for Main Headwater",
         "Flow Rate (kcfs)", &idcegHeadwaterFlow_},
        {[] { return new ZasHeadwaterTempGDT("Main Headwater"); }, 4202, 100, 0, 43,
         "Water Temperature for Main Headwater", "Water Temperature (C)", &idcegHeadwaterTemp_},
        {[] { return new ZasBasinVolumeGDT("Upper Dam"); }, 4007, 50, 0, 44, "Basin Volume for Upper Dam",
         "Volume in Kiloacre-feet", &idcegBasinVolume_},
        {[] { return new ZasEditDamFlowGDT("Upper Dam"); }, 4002, 50, 0, 45, "Outflow for Upper Dam",
         "Outflow in kcfs", &idcegEditDamFlow_},
        {[] { return new ZasFlowLossGDT("Fork Reach"); }, 4103, 10, 2, 33, "Loss for Fork Reach", "Loss Rate (kcfs)",
         &idcegFlowLoss_},
        {[] { return new ZasElevationChangeGDT("Fork Reach"); }, 4100, 10, 1, 32, "Elevation Change for Fork Reach",
         "Elevation Change (ft)", &idcegElevationChange_},
    };
    for (const Case &c : cases) {
        std::unique_ptr<ZatEditGraphDataToken> t(c.make());
        SCOPED_TRACE(c.title);
        EXPECT_EQ(t->requestId, c.request);
        EXPECT_EQ(t->mapObjectType, c.mapType);
        EXPECT_EQ(t->yScaleMode, c.mode);
        EXPECT_EQ(t->helpPage, c.help);
        EXPECT_EQ(t->getGraphTitle(), c.title);
        EXPECT_EQ(t->legends, std::vector<std::string>{c.legend});
        EXPECT_EQ(t->dataControl, c.control);
        EXPECT_EQ(t->inputFlag, 1);
        EXPECT_EQ(t->nSeries, 1);
        EXPECT_EQ(t->nPoints, 366);
        EXPECT_EQ(t->xMax, 366.0);
        EXPECT_NE(t->evScaleChanged(), nullptr);
        datContainer *data = c.control->GetData(t->key.c_str());
        ASSERT_NE(data, nullptr);
        for (int d = 0; d < 366; ++d)
            ASSERT_EQ(t->at(d), data->getDouble(d)) << d;
    }
}

// Each series is held to the values the data file takes for the keyword it
// is saved as (the Schedule Tool refuses beyond them, a drag stops there).
TEST_F(InputTokens, EachSeriesIsBoundedAsTheDataFileReadsIt)
{
    struct Case {
        std::function<ZatEditGraphDataToken *()> make;
        double lo, hi;
    } cases[] = {
        {[] { return new ZasHeadwaterFlowGDT("Main Headwater"); }, 0, df_bound::FLOW},
        {[] { return new ZasHeadwaterTempGDT("Main Headwater"); }, df_bound::TEMP_MIN, df_bound::TEMP_MAX},
        {[] { return new ZasBasinVolumeGDT("Upper Dam"); }, 0, df_bound::VOLUME},
        {[] { return new ZasEditDamFlowGDT("Upper Dam"); }, 0, df_bound::FLOW},
        {[] { return new ZasFlowLossGDT("Fork Reach"); }, -df_bound::FLOW, df_bound::FLOW},
        {[] { return new ZasElevationChangeGDT("Fork Reach"); }, -df_bound::ELEVATION, df_bound::ELEVATION},
    };
    for (const Case &c : cases) {
        std::unique_ptr<ZatEditGraphDataToken> t(c.make());
        SCOPED_TRACE(t->getGraphTitle());
        EXPECT_EQ(t->bound.lo, c.lo);
        EXPECT_EQ(t->bound.hi, c.hi);
    }
}

TEST_F(InputTokens, OutflowFollowsTheVolumeChange)
{
    ZasBasinVolumeGDT v("Upper Dam");
    ZasEditDamFlowGDT f("Upper Dam");
    // 200 and 198.01653 on days 5 and 6 with an inflow of 10 on day 5.
    v.values[5] = 200.0;
    for (int d = 6; d < 366; ++d)
        v.values[d] = 198.01653;
    v.SetDirty();
    v.SetData();
    EXPECT_NEAR(f.at(5), 11.0, 1e-5);
    EXPECT_NEAR(f.at(365), 10.0, 1e-12); // the inflow of day 365
    EXPECT_EQ(v.isDirty(), 1);
    EXPECT_EQ(f.isDirty(), 1);
}

TEST_F(InputTokens, VolumeAboveTheBasinIsHeldAtTheMaximum)
{
    ZasBasinVolumeGDT v("Upper Dam");
    ZasEditDamFlowGDT f("Upper Dam");
    // Day 1 drawn at 900: held at the maximum 500, but also at most what
    // a day of inflow can add to day 0 (300 + 10 * 1.98347).
    v.values[1] = 900.0;
    v.SetData();
    EXPECT_NEAR(vol(1), 300.0 + 10 * kKaf, 1e-9);
    EXPECT_DOUBLE_EQ(v.at(1), idcHeldValue(vol(1))); // shown as the float the model will hold
    // The outflow of day 0 falls by what the basin kept.
    EXPECT_NEAR(f.at(0), 10.0 + (300.0 - vol(1)) / kKaf, 1e-9);
}

TEST_F(InputTokens, DrawnOutflowThatWouldEmptyTheBasinIsCut)
{
    ZasBasinVolumeGDT v("Upper Dam");
    ZasEditDamFlowGDT f("Upper Dam");
    // 200 kcfs on day 10 would take 380 kaf from a basin of 300.
    f.values[10] = 200.0;
    f.SetDirty();
    f.SetData();
    EXPECT_EQ(vol(11), 100.0); // the basin minimum
    EXPECT_EQ(v.at(11), 100.0);
    EXPECT_NEAR(out(10), 10.0 + (300.0 - 100.0) / kKaf, 1e-9);
    EXPECT_DOUBLE_EQ(f.at(10), idcHeldValue(out(10)));
    EXPECT_LT(f.at(10), 200.0);

    // Reset on the outflow window: the model's volumes and their outflow.
    f.Reset();
    EXPECT_EQ(vol(11), 300.0);
    EXPECT_NEAR(f.at(10), 10.0, 1e-12);
    EXPECT_EQ(v.at(11), 300.0);
}

TEST_F(InputTokens, OutflowApplyWritesTheBasinVolumes)
{
    ZasEditDamFlowGDT f("Upper Dam");
    f.values[10] = 20.0;
    f.SetData();
    const double kept = vol(11);
    EXPECT_NEAR(kept, 300.0 - 10 * kKaf, 1e-9);
    Counter reloads;
    reloads.watch(GEUpdateAllDataTokens_);
    f.Apply();
    reloads.unwatch(GEUpdateAllDataTokens_);
    EXPECT_EQ(reloads.n, 1);
    EXPECT_EQ(S("Upper Dam")->dam->storage_basin->basin_volume[11], static_cast<float>(kept));
    EXPECT_EQ(f.isDirty(), 0);
}

TEST_F(InputTokens, HeadwaterEditRelegalisesTheBasinBelow)
{
    ZasHeadwaterFlowGDT hw("Main Headwater");
    ZasBasinVolumeGDT v("Upper Dam");
    ZasEditDamFlowGDT f("Upper Dam");
    // A basin rising by 10 kaf a day needs inflow; with the inflow of day 0
    // cut to 1 kcfs, day 1 can only rise by 1.98347 kaf.
    for (int d = 0; d < 366; ++d)
        idcegBasinVolume_.ModifyCache("Upper Dam", d, std::min(300.0 + 10.0 * d, 500.0));
    hw.values[0] = 1.0;
    hw.SetData();
    EXPECT_NEAR(vol(1), 300.0 + kKaf, 1e-9);
    EXPECT_NEAR(f.at(0), 1.0 + (300.0 - vol(1)) / kKaf, 1e-9);
    EXPECT_EQ(f.isDirty(), 1);

    // Reset of the headwater brings its model flow back and recomputes the outflow.
    hw.Reset();
    EXPECT_EQ(hw.at(0), 10.0);
    EXPECT_NEAR(f.at(0), 10.0 + (300.0 - vol(1)) / kKaf, 1e-9);
}

TEST_F(InputTokens, OutflowOfADamWithoutBasinIsDirtyAndInert)
{
    ZasEditDamFlowGDT f("Lower Dam");
    EXPECT_EQ(f.siteFound, 0);
    EXPECT_EQ(f.isDirty(), 1);
    f.Reset();
    f.Apply();
    ZasHeadwaterFlowGDT trib("Tributary Headwater");
    trib.values[3] = 55;
    trib.SetData(); // flows into no storage dam: nothing else changes
    EXPECT_EQ(idcegHeadwaterFlow_.GetData("Tributary Headwater")->getDouble(3), 55.0);
}

} // namespace
