// List data controls: every table's round trip between a cell and its
// model field, and the tables with rules of their own (powerhouse chains
// and priority, output settings with the flow indicator, headwater
// modulation).
#include "app/idc_list.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/app_test_util.h"
#include "app/idc_edit_graph.h"
#include "engine/run_state.h"
#include "support/fixture_river.h"

namespace {

// Counts GEUpdateAllDataTokens_ notifications for each test, and starts with both output-valid
// flags at 1 so that a clearing apply shows.
class ListControls : public RiverControls {
protected:
    Counter updates;
    void SetUp() override
    {
        RiverControls::SetUp();
        GEUpdateAllDataTokens_.attach(new utMaplet0(&Counter::_cb, &updates));
        GOutputsValid_[0] = GOutputsValid_[1] = 1;
    }
    void TearDown() override
    {
        // Builds a maplet with the same callback and pointer as the one attached in SetUp and
        // passes it to detach for that listener.
        utMaplet0 key(&Counter::_cb, &updates);
        GEUpdateAllDataTokens_.detach(&key);
        RiverControls::TearDown();
    }
    // Gives the index of a row label, or -1 when the control does not list it.
    static int rowOf(const idcListBase &c, const std::string &label)
    {
        auto it = std::find(c.rowLabels.begin(), c.rowLabels.end(), label);
        return it == c.rowLabels.end() ? -1 : static_cast<int>(it - c.rowLabels.begin());
    }
};

struct ListCase {
    const char *name;
    std::function<std::unique_ptr<idcListBase>()> make;
    const char *row; // row label
    int column;
    std::function<float *()> field;
};

// Builds a fresh control for each case, so that no cache or labels carry over from the case
// before.
template <class T> std::function<std::unique_ptr<idcListBase>()> mk()
{
    return [] { return std::make_unique<T>(); };
}

// Each table must show its model field in the right cell, keep the model on a reset or a purge,
// and apply even an out-of-range value. An apply also invalidates outputs, sends one update and
// clears the mark.
TEST_F(ListControls, RoundTripEveryTable)
{
    // The unregulated headwater table lists only headwaters with a flow share.
    S("Main Headwater")->headw->flow_coef = 1.0f;
    // A zero flow share keeps Tributary Headwater out of the unregulated table.
    S("Tributary Headwater")->headw->flow_coef = 0.0f;
    const ListCase cases[] = {
        {"river_params", mk<idcRiverParameters>(), "Ufree (kfs *10^-1)", 0, [] { return &current->ufree; }},
        {"unreg_max_flow", mk<idcHdwUnregMaxFlow>(), "Main Headwater", 0,
         [] { return &S("Main Headwater")->headw->flow_max; }},
        {"pred_dist", mk<idcPredDistCoef>(), "Fork Reach", 0, [] { return &S("Fork Reach")->reach->pred_dist; }},
        {"reach_pred_coef", mk<idcReachPredCoeff>(), "Steelhead", 2, [] { return &specs[1].reach_pred_coef_high; }},
        {"pred_mort_coef", mk<idcPredMortCoef>(), "Chinook 1", 1, [] { return &specs[0].time_coef_v16; }},
        {"tailrace_pred_coef", mk<idcTailracePredCoeff>(), "Steelhead", 0,
         [] { return &specs[1].tailrace_pred_coef_mean; }},
        {"forebay_pred_coef", mk<idcForebayPredCoeff>(), "Chinook 1", 1,
         [] { return &specs[0].forebay_pred_coef_low; }},
        {"vvar_species", mk<idcVVAR>(), "Steelhead", 0, [] { return &specs[1].stock.v_var; }},
        {"vvar_stock", mk<idcVVAR>(), "Wild Stock", 0, [] { return &stocks[0]->v_var; }},
        {"mig_rate_var_stock", mk<idcMigRateVar>(), "Wild Stock", 2, [] { return &stocks[0]->migr_var_coef_high; }},
        {"mig_rate_var_species", mk<idcMigRateVar>(), "Chinook 1", 0,
         [] { return &specs[0].stock.migr_var_coef_mean; }},
        {"spill_cap", mk<idcDamSpillCap>(), "Upper Dam", 0, [] { return &S("Upper Dam")->dam->spill_cap; }},
        {"tailrace_length", mk<idcDamTailraceLength>(), "Lower Dam", 0,
         [] { return &S("Lower Dam")->dam->tailrace_length; }},
        {"phouse_cap", mk<idcPhouseCap>(), "Lower Dam Powerhouse 2", 0,
         [] { return &S("Lower Dam Powerhouse 2")->dam->powerhouse_capacity; }},
        {"spill_thresh", mk<idcPhouseSpillThresh>(), "Lower Dam", 0,
         [] { return &S("Lower Dam")->dam->powerhouse_threshold; }},
        {"dam_gas_theta", mk<idcDamGasTheta>(), "Upper Dam", 0, [] { return &S("Upper Dam")->dam->gas_theta; }},
        {"dam_k_entrain", mk<idcDamKEntrain>(), "Lower Dam", 0, [] { return &S("Lower Dam")->dam->k_entrain; }},
        {"reach_gas_theta", mk<idcReachGasTheta>(), "Tributary Reach", 0,
         [] { return &S("Tributary Reach")->reach->gas_theta; }},
    };
    for (const ListCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto ctl = c.make();
        ctl->Setup();
        const int row = rowOf(*ctl, c.row);
        ASSERT_GE(row, 0);
        // Cells run row by row. For Steelhead's high reach coefficient, that is the Steelhead row
        // times the column count, plus 2.
        const int cell = row * static_cast<int>(ctl->columnLabels.size()) + c.column;
        float *field = c.field();
        *field = 1.5f;
        datContainer *data = ctl->GetData();
        ASSERT_NE(data, nullptr);
        // One double per cell: rows times columns.
        EXPECT_EQ(data->lengthDoubleVec(), static_cast<int>(ctl->rowLabels.size() * ctl->columnLabels.size()));
        EXPECT_EQ(data->getDouble(cell), 1.5);

        // Reset and purge drop the edit; the model keeps its value.
        ctl->ModifyCache(cell, 9.0);
        ctl->ClearCache();
        EXPECT_EQ(*field, 1.5f);
        ctl->ModifyCache(cell, 9.0);
        GEPurgeAllIDCs_.notify();
        EXPECT_EQ(*field, 1.5f);
        EXPECT_EQ(ctl->GetData()->getDouble(cell), 1.5);

        // A value beyond the window's range is applied unchanged.
        const double value = ctl->maxVal() * 10 + 0.3;
        ctl->ModifyCache(cell, value);
        GOutputsValid_[0] = GOutputsValid_[1] = 1;
        const int before = updates.n;
        ctl->ApplyCache();
        EXPECT_EQ(*field, static_cast<float>(value));
        EXPECT_EQ(GOutputsValid_[0], 0);
        EXPECT_EQ(GOutputsValid_[1], 0);
        EXPECT_EQ(updates.n, before + 1);
        EXPECT_EQ(ctl->GetData()->modified, 0);
    }
}

// A second Setup gives the same label list as a single one. The species-and-stock table lists both
// species and then the stock.
TEST_F(ListControls, SetupBuildsLabelsOnce)
{
    idcDamSpillCap ctl;
    ctl.Setup();
    ctl.Setup();
    EXPECT_EQ(ctl.rowLabels, (std::vector<std::string>{"Lower Dam", "Upper Dam"}));
    idcVVAR vvar;
    vvar.Setup();
    EXPECT_EQ(vvar.rowLabels, (std::vector<std::string>{"Chinook 1", "Steelhead", "Wild Stock"}));
}

// With every flow share at 0, the table and its container are empty. An apply still invalidates
// outputs and sends one update.
TEST_F(ListControls, NoUnregulatedHeadwaters)
{
    S("Main Headwater")->headw->flow_coef = 0.0f;
    S("Tributary Headwater")->headw->flow_coef = 0.0f;
    idcHdwUnregMaxFlow ctl;
    ctl.Setup();
    EXPECT_TRUE(ctl.rowLabels.empty());
    datContainer *c = ctl.GetData();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->lengthDoubleVec(), 0);
    ctl.ApplyData(c);
    EXPECT_EQ(GOutputsValid_[0], 0);
    EXPECT_EQ(updates.n, 1);
}

// Lower Dam gets a chain of two additional powerhouses.
river_segment *addSecondPowerhouse()
{
    // Linked behind Powerhouse 2, this makes Lower Dam a chain of three segments.
    river_segment *p2 = new_river_segment(POWERHOUSE_SEG);
    p2->seg_name = "Lower Dam Powerhouse 3";
    S("Lower Dam Powerhouse 2")->dam->additional_powerhouse = p2;
    return p2;
}

// Only Lower Dam and Powerhouse 2 get threshold rows, and writing row 1 leaves Powerhouse 3 at 7.
// The priority table shows one row per dam with two house columns. Ticking house 2 sets Powerhouse
// 2's priority to 0, and Powerhouse 3 keeps 1.
TEST_F(ListControls, PowerhouseChains)
{
    river_segment *p1 = S("Lower Dam Powerhouse 2");
    river_segment *p2 = addSecondPowerhouse();
    p2->dam->powerhouse_threshold = 7.0f;
    p2->dam->powerhouse_priority = 1;

    idcPhouseSpillThresh thresh;
    thresh.Setup();
    EXPECT_EQ(thresh.rowLabels, (std::vector<std::string>{"Lower Dam", "Lower Dam Powerhouse 2"}));
    thresh.ModifyCache(1, 33.0);
    thresh.ApplyCache();
    EXPECT_EQ(p1->dam->powerhouse_threshold, 33.0f);
    EXPECT_EQ(p2->dam->powerhouse_threshold, 7.0f);

    idcPhousePriority prio;
    prio.Setup();
    EXPECT_EQ(prio.rowLabels, (std::vector<std::string>{"Lower Dam"}));
    EXPECT_EQ(prio.columnLabels, (std::vector<std::string>{"house 1", "house 2"}));
    prio.ModifyCache(1, 1.0); // house 2 gets priority
    prio.ApplyCache();
    EXPECT_EQ(p1->dam->powerhouse_priority, 0);
    EXPECT_EQ(p2->dam->powerhouse_priority, 1); // later houses are not shown and not changed
}

// A ticked cell writes priority 0. A cell under 0.5 writes 1, and from 0.5 up it writes 0. Each
// case first sets the priority to 7, so the written value is seen.
TEST_F(ListControls, PriorityRounding)
{
    struct Case {
        double cell;
        int priority;
    };
    const Case cases[] = {{0.0, 1}, {0.4, 1}, {0.49, 1}, {0.5, 0}, {1.0, 0}};
    idcPhousePriority prio;
    prio.Setup();
    for (const Case &c : cases) {
        S("Lower Dam")->dam->powerhouse_priority = 7;
        prio.ModifyCache(0, c.cell);
        prio.ApplyCache();
        EXPECT_EQ(S("Lower Dam")->dam->powerhouse_priority, c.priority) << "cell " << c.cell;
    }
    // Filling shows a house with priority 0 as ticked.
    S("Lower Dam")->dam->powerhouse_priority = 0;
    S("Lower Dam Powerhouse 2")->dam->powerhouse_priority = 1;
    prio.ClearCache();
    EXPECT_EQ(prio.GetData()->getDouble(0), 1.0);
    EXPECT_EQ(prio.GetData()->getDouble(1), 0.0);
}

// Nine columns, with row 0 for "all". Column 6 shows bit 8 (Spill), and column 8 marks the
// flow-indicator segment. Lower Dam's bit 12 has no column.
TEST_F(ListControls, DamOutputSettingsAndFlowIndicator)
{
    idcDamOutputSetting ctl;
    ctl.Setup();
    ASSERT_EQ(ctl.rowLabels, (std::vector<std::string>{"all", "Lower Dam", "Upper Dam"}));
    const int cols = 9;
    river_segment *lower = S("Lower Dam");
    river_segment *upper = S("Upper Dam");
    lower->output_settings = (1u << 8) | (1u << 12); // spill, and a bit no column names
    current->flow_indicator_segment = upper;
    datContainer *c = ctl.GetData();
    EXPECT_EQ(c->getDouble(1 * cols + 6), 1.0); // "Spill" is bit 8
    EXPECT_EQ(c->getDouble(1 * cols + 0), 0.0);
    EXPECT_EQ(c->getDouble(2 * cols + 8), 1.0); // Upper Dam is the flow indicator
    EXPECT_EQ(c->getDouble(0 * cols + 7), 0.0); // placeholders stay 0

    struct Case {
        const char *name;
        double lowerInd, upperInd;
        river_segment *expect;
    };
    const Case cases[] = {
        {"none_marked", 0.0, 0.0, nullptr},
        {"lower_marked", 0.9, 0.0, lower},
        {"both_marked_last_wins", 1.0, 1.0, upper},
    };
    lock_output_settings = 1; // the lock only concerns data files
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // The cases show how cells become bits. 0.6 sets Passage (bit 0), 0.5 sets nothing, and 0
        // clears Spill. For the indicator, none marked gives null, 0.9 marks Lower Dam, and with
        // both marked the later row, Upper Dam, wins.
        ctl.ModifyCache(1 * cols + 0, 0.6);  // Passage
        ctl.ModifyCache(1 * cols + 4, 0.5);  // WTemp: not above 0.5
        ctl.ModifyCache(1 * cols + 6, 0.0);  // Spill off
        ctl.ModifyCache(1 * cols + 8, k.lowerInd);
        ctl.ModifyCache(2 * cols + 8, k.upperInd);
        ctl.ModifyCache(0 * cols + 3, 1.0); // the "all" row is never read
        GOutputsValid_[0] = GOutputsValid_[1] = 1;
        const int before = updates.n;
        ctl.ApplyCache();
        // The settings are built only from the columns, so the bit 12 read in the fill is gone
        // after the apply.
        EXPECT_EQ(lower->output_settings, 1u); // built anew: bit 12 cleared
        EXPECT_EQ(upper->output_settings, 0u);
        EXPECT_EQ(current->flow_indicator_segment, k.expect);
        // No input changed: outputs stay valid and no graph reloads.
        EXPECT_EQ(GOutputsValid_[0], 1);
        EXPECT_EQ(GOutputsValid_[1], 1);
        EXPECT_EQ(updates.n, before);
    }
    lock_output_settings = 0;
}

TEST_F(ListControls, ReachAndHeadwaterOutputBits)
{
    // Reach rows have 8 columns. Ticking the first 7 sets bits 0, 3, 4, 5, 6, 7 and 9, as the list
    // below names them.
    idcReachOutputSetting reach;
    reach.Setup();
    const int rcols = 8;
    const int row = rowOf(reach, "Fork Reach");
    reach.GetData();
    for (int k = 0; k < 7; ++k)
        reach.ModifyCache(row * rcols + k, 1.0);
    reach.ApplyCache();
    // Passage, Flow, WTemp, TDG Sat, Velocity, Loss, Elevation.
    EXPECT_EQ(S("Fork Reach")->output_settings, (1u << 0) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 6) |
                                                    (1u << 7) | (1u << 9));

    idcHeadwOutputSetting hw;
    hw.Setup();
    // With every low bit set, column 0 reads as ticked. An apply writes back only bits 3 and 4, so
    // every other bit is cleared.
    S("Main Headwater")->output_settings = 0xFFFFu;
    hw.ClearCache();
    const int hrow = rowOf(hw, "Main Headwater");
    EXPECT_EQ(hw.GetData()->getDouble(hrow * 2 + 0), 1.0);
    hw.ApplyCache();
    EXPECT_EQ(S("Main Headwater")->output_settings, (1u << 3) | (1u << 4));
}

TEST_F(ListControls, HeadwaterModulationAppliesOnlyWhenChanged)
{
    // The first apply and the apply after setting 1.0 again count as unchanged. Neither recomputes
    // flow, sends an update or purges the flow cache. A change to 0.5 recomputes every day as 0.5
    // × 100 = 50, purges the headwater flow cache, sends one update and invalidates outputs.
    idcHeadwaterModulation &ctl = idcHeadwaterModulation_;
    ctl.Setup();
    current->hw_flow_prop = 1.0f;
    // A flat seasonal shape without noise: the unregulated flow is the
    // proportion times the mean flow on every day.
    headwater_part &hw = *S("Main Headwater")->headw;
    hw.flow_mean = 100.0f;
    hw.mod_coeffs_a[0] = 1.0f;
    hw.mod_lo_sigma = hw.mod_hi_sigma = 0.0f;
    datContainer *c = ctl.GetData();
    idcegHeadwaterFlow_.GetData("Main Headwater");
    ASSERT_EQ(idcegHeadwaterFlow_.cacheCount(), 1);

    ctl.ApplyCache(); // unchanged: nothing at all
    EXPECT_EQ(updates.n, 0);
    // 60 is the flow the fixture gave this headwater before the test.
    EXPECT_EQ(hw.flow[0], 60.0f); // no flow recomputed
    EXPECT_EQ(GOutputsValid_[0], 1);
    EXPECT_EQ(idcegHeadwaterFlow_.cacheCount(), 1);

    ctl.ModifyCache(0, 1.0); // the same value: still unchanged
    ctl.ApplyCache();
    EXPECT_EQ(updates.n, 0);

    ctl.ModifyCache(0, 0.5);
    ASSERT_EQ(c->modified, 1);
    ctl.ApplyCache();
    EXPECT_EQ(current->hw_flow_prop, 0.5f);
    for (int d : {0, 200, 365})
        EXPECT_EQ(hw.flow[d], 50.0f) << "day " << d; // recomputed with the new proportion
    EXPECT_EQ(idcegHeadwaterFlow_.cacheCount(), 0); // flow graphs re-read the new flows
    EXPECT_EQ(updates.n, 1);
    EXPECT_EQ(GOutputsValid_[0], 0);
    EXPECT_EQ(c->modified, 0);
}

// While a run is active, neither table's apply writes anything. Each logs "a run is active" once,
// and no update is sent. The spill-cap edit stays cached and goes in once running is back to 0.
TEST_F(ListControls, NothingWrittenWhileRunning)
{
    idcDamSpillCap ctl;
    ctl.Setup();
    S("Lower Dam")->dam->spill_cap = 4.0f;
    ctl.ModifyCache(0, 99.0);
    run_mode.running = 1;
    LogCapture log;
    ctl.ApplyCache();
    idcDamOutputSetting out;
    out.Setup();
    S("Lower Dam")->output_settings = 1u;
    // Nine columns per row, so cell 9 is Lower Dam's Passage column.
    out.ModifyCache(9 + 0, 0.0);
    out.ApplyCache();
    run_mode.running = 0;
    EXPECT_EQ(S("Lower Dam")->dam->spill_cap, 4.0f);
    EXPECT_EQ(S("Lower Dam")->output_settings, 1u);
    EXPECT_EQ(updates.n, 0);
    EXPECT_EQ(log.count("a run is active"), 2);
    // The edit waits in the cache and goes in once the run has ended.
    ctl.ApplyCache();
    EXPECT_EQ(S("Lower Dam")->dam->spill_cap, 99.0f);
}

} // namespace
