// The time-of-day window on the sample river (dam predation probability
// per six-hour block): hour labels, tied rows, edits spread to every dam
// and species, Reset of one pair, switching dams, Apply into the record,
// and Apply shut off during a run.
#include "tools/time_of_day_mediator.h"

#include "app/idc_time.h"
#include "dialogs/sample_river.h"
#include "dialogs/shots.h"
#include "dialogs/value_slider.h"
#include "engine/records.h"

#include <gtest/gtest.h>

namespace {

// Fixture that opens the time-of-day mediator over the predation probability table; its helpers
// reach one row's controls and read the table's value for a dam, species and six-hour block
// (period 0 to 3).
class TimeOfDayTest : public sample::Test {
protected:
    void open(int layout = 821)
    {
        w = new ZatDialogBase(appWin, zResId(layout));
        med = new ZasDialogMedTimeBase(&idcPredatorProbability_, w, "Dam Predation Probability");
        // Events are processed so the window has filled its controls before a test reads them.
        kitProcessEvents();
    }
    void close(int button = ZAT_CANCEL)
    {
        w->button(button)->click();
        kitProcessEvents();
        // Only the pointer is cleared; the mediator pointer is left as it was.
        w = nullptr;
    }
    // Boxes in a row are T, D and S in that order, so box 0 ties rows, 1 spreads over dams and 2
    // over species.
    void tick(int row, int box) { sample::item<ZatCheckBoxGroup>(w, ZAT_ROLE_GROUP, row)->box(box)->click(); }
    ZatTrelkSlider *slider(int row) { return sample::item<ZatTrelkSlider>(w, ZAT_ROLE_VALUE, row); }
    double value(int dam, int sp, int period)
    {
        // Values come from the cache keyed by the dam's segment name and the species name, not
        // from the dam record, so they show edits before Apply.
        return idcPredatorProbability_.GetData(dams[size_t(dam)]->seg_name.c_str(), spec_names[size_t(sp)].c_str())->getDouble(period);
    }
    ZatDialogBase *w = nullptr;
    ZasDialogMedTimeBase *med = nullptr;
};

TEST_F(TimeOfDayTest, RowsReadAsSixHourBlocks)
{
    open();
    const char *labels[] = {"0:00-6:00", "6:00-12:00", "12:00-18:00", "18:00-24:00"};
    for (int r = 0; r < 4; ++r) EXPECT_EQ(sample::item<zStaticText>(w, ZAT_ROLE_LABEL, r)->text(), labels[r]);
    EXPECT_EQ(w->boxNames(), (std::vector<std::string>{"T", "D", "S"}));
    EXPECT_FALSE(w->deltaGroup()->isVisible());
    EXPECT_EQ(w->comboBox(0)->count(), num_dams);
    EXPECT_EQ(w->comboBox(1)->count(), num_specs);
    EXPECT_DOUBLE_EQ(slider(1)->value(), value(0, 0, 1));
    kitGrab(w, shotPath("time-of-day-small-check").c_str());
    close();
}

TEST_F(TimeOfDayTest, TiedRowsMoveTogetherAndUntiedOnesAlone)
{
    open();
    // Read first so the untied rows can be shown unchanged after the tied edit.
    const double p1 = value(0, 0, 1), p3 = value(0, 0, 3);
    tick(0, 0);
    tick(2, 0);
    // Rows 0 and 2 both carry T, so moving row 2 also sets row 0.
    slider(2)->setSliderValue(0.4);
    EXPECT_DOUBLE_EQ(value(0, 0, 0), 0.4);
    EXPECT_DOUBLE_EQ(value(0, 0, 2), 0.4);
    EXPECT_DOUBLE_EQ(value(0, 0, 1), p1);
    EXPECT_DOUBLE_EQ(value(0, 0, 3), p3);
    EXPECT_DOUBLE_EQ(slider(0)->value(), 0.4); // shown at once
    slider(1)->setSliderValue(0.7); // untied
    EXPECT_DOUBLE_EQ(value(0, 0, 1), 0.7);
    EXPECT_DOUBLE_EQ(value(0, 0, 0), 0.4);
    EXPECT_TRUE(w->dirtyShown());
    close();
}

TEST_F(TimeOfDayTest, DamAndSpeciesBoxesSpreadAnEdit)
{
    ASSERT_GE(num_dams, 2);
    ASSERT_GE(num_specs, 2);
    open();
    // Dam 1, species 1 lies outside a D-only spread, which covers every dam for species 0 alone.
    const double other = value(1, 1, 3);
    tick(3, 1); // D
    slider(3)->setSliderValue(0.25);
    for (int d = 0; d < num_dams; ++d) EXPECT_DOUBLE_EQ(value(d, 0, 3), 0.25) << d;
    EXPECT_DOUBLE_EQ(value(1, 1, 3), other);
    tick(3, 2); // and S
    slider(3)->setSliderValue(0.35);
    for (int d = 0; d < num_dams; ++d)
        for (int s = 0; s < num_specs; ++s) EXPECT_DOUBLE_EQ(value(d, s, 3), 0.35) << d << "," << s;
    close();
}

TEST_F(TimeOfDayTest, ResetDropsOnlyTheShownPairAndSwitchingKeepsEdits)
{
    open();
    const double d0 = value(0, 0, 0), d1 = value(1, 0, 0);
    // A value on the other side of 0.5 always differs from d0, e.g. d0 = 0.3 gives 0.9.
    slider(0)->setSliderValue(d0 < 0.5 ? 0.9 : 0.1);
    w->comboBox(0)->userSelect(1);
    EXPECT_DOUBLE_EQ(slider(0)->value(), d1);
    // Dam 1 has no edit yet, so no dirty mark is shown for it.
    EXPECT_FALSE(w->dirtyShown());
    slider(0)->setSliderValue(d1 < 0.5 ? 0.8 : 0.2);
    // Reset drops only the dam 1 edit; the switch back below finds dam 0's edit still there.
    w->button(ZAT_RESET)->click();
    EXPECT_DOUBLE_EQ(slider(0)->value(), d1);
    w->comboBox(0)->userSelect(0);
    EXPECT_DOUBLE_EQ(slider(0)->value(), d0 < 0.5 ? 0.9 : 0.1); // kept in the cache
    EXPECT_TRUE(w->dirtyShown());
    close();
}

TEST_F(TimeOfDayTest, ApplyWritesTheRecordAndARunStopsIt)
{
    // Kept so the test can restore the record through OK at its end.
    const float before = dams[0]->dam->species_data[0].predation_prob[2];
    open();
    slider(2)->setSliderValue(0.6);
    w->button(ZAT_APPLY)->click();
    EXPECT_FLOAT_EQ(dams[0]->dam->species_data[0].predation_prob[2], 0.6f);
    EXPECT_FALSE(w->dirtyShown());
    close();
    // Set before opening, so the window starts with its run-state buttons off.
    run_mode.running = 1;
    open();
    for (int id : {ZAT_OK, ZAT_APPLY, ZAT_APPLYALL}) EXPECT_FALSE(w->button(id)->isEnabled()) << id;
    slider(2)->setSliderValue(0.1);
    // The callbacks are called directly to check that they write nothing even when reached past
    // the disabled buttons.
    med->cbApply(1);
    med->cbApplyAll(1);
    EXPECT_FLOAT_EQ(dams[0]->dam->species_data[0].predation_prob[2], 0.6f);
    run_mode.running = 0;
    // The notification makes the window re-read the run state and enable its buttons.
    GERunStatusChanged_.notify();
    EXPECT_TRUE(w->button(ZAT_OK)->isEnabled());
    slider(2)->setSliderValue(double(before));
    close(ZAT_OK);
    EXPECT_FLOAT_EQ(dams[0]->dam->species_data[0].predation_prob[2], before);
}

} // namespace
