// Data-file reader: reach and headwater blocks, the equation block, the
// output settings and output gas forms, and blocks naming segments that the
// river does not have.
#include <gtest/gtest.h>

#include <string>

#include "engine/equation.h"
#include "engine/records.h"
#include "files/datafile.h"
#include "files/datafile_test_util.h"
#include "engine/run_state.h"
#include "support/fixture_river.h"

namespace {

// Each test reads a file through this fixture and compares the transcript of reader complaints
// with the expected text, where an empty string means the reader raised none. Segment names are
// written in files with underscores for spaces, so `Fork_Reach` reaches the segment `Fork Reach`.
class SegmentBlockTest : public DataFileFixture {
protected:
    // Reads the text as a whole file; returns the errors and warnings.
    std::string read(const std::string &text, const char *name = "s.dat")
    {
        // The name passed here is the one the transcript quotes as `File: {s.dat}`, so every
        // expected transcript depends on this default name.
        return read_whole_file(name, text);
    }
};

// One reach block sets every reach value. `[a:b]` fills days a to b, `[*]` fills every day up to
// 365, and `[10]` fills a single day. The text after `end reach` is accepted without complaint.
TEST_F(SegmentBlockTest, ReachValues)
{
    EXPECT_EQ(read("version 7\nreach Fork_Reach\n"
                   "\tpred_mean Steelhead 1500\n\tpred_dist 1.5\n\tloss_max 3\n\tloss_min -2\n"
                   "\tflow_max 400\n\tgas_theta 0.08\n"
                   "\tflow [0:99] 120 [100:365] 80\n\tloss [*] 0.5\n\televation_change [10] -1\n"
                   "\tdelta_water_temp [0] 1.5 [1:365] 0.25\n"
                   "\toutput_settings 6\nend reach (Fork_Reach)\n"),
              "");
    reach_part *r = FixtureRiver::seg("Fork Reach")->reach.get();
    // Index 1 is Steelhead, the species the equation tests below also write as `specs[1]`.
    EXPECT_FLOAT_EQ(r->pred_mean[1], 1500.0f);
    EXPECT_FLOAT_EQ(r->pred_dist, 1.5f);
    EXPECT_FLOAT_EQ(r->loss_max, 3.0f);
    EXPECT_FLOAT_EQ(r->loss_min, -2.0f);
    EXPECT_FLOAT_EQ(r->flow_max, 400.0f);
    EXPECT_FLOAT_EQ(r->gas_theta, 0.08f);
    EXPECT_FLOAT_EQ(r->flow[99], 120.0f);
    EXPECT_FLOAT_EQ(r->flow[100], 80.0f);
    EXPECT_FLOAT_EQ(r->loss[365], 0.5f);
    EXPECT_FLOAT_EQ(r->elevation_change[10], -1.0f);
    // A daily temperature change fills both half-day steps of its day.
    EXPECT_FLOAT_EQ(r->delta_water_temp[0], 1.5f);
    EXPECT_FLOAT_EQ(r->delta_water_temp[1], 1.5f);
    // Day d fills the half-day slots 2d and 2d+1, so `[1:365]` covers slots 2 to 731 and day 0
    // covers slots 0 and 1.
    EXPECT_FLOAT_EQ(r->delta_water_temp[2], 0.25f);
    EXPECT_FLOAT_EQ(r->delta_water_temp[731], 0.25f);
    EXPECT_EQ(FixtureRiver::seg("Fork Reach")->output_settings, 6u);
}

// Before version 7 one predator density serves every species; from 7 the
// species name comes first.
TEST_F(SegmentBlockTest, PredMeanByVersion)
{
    // In version 6 a lone number is taken as the density for every species. This is a warning, not
    // an error, and it names the reach.
    EXPECT_EQ(read("version 6\nreach Mouth_Reach\n\tpred_mean 12.5\nend reach\n"),
              "Warning: token {pred_mean} being applied for all species at Mouth Reach\n"
              "Warning: \tLine: 3, File: {s.dat}\n");
    // The loop checks every species slot, not only Steelhead's.
    for (float d : FixtureRiver::seg("Mouth Reach")->reach->pred_mean) EXPECT_FLOAT_EQ(d, 12.5f);

    // In version 7 the first word must be a species, so `12.5` is refused as a species name. Only
    // that line is dropped, and `pred_dist` after it is still read.
    EXPECT_EQ(read("version 7\nreach Mouth_Reach\n\tpred_mean 12.5\n\tpred_dist 4\nend reach\n"),
              "ERROR: unknown species {12.5}: line discarded\n"
              "ERROR: \tLine: 3, File: {s.dat}\n");
    EXPECT_FLOAT_EQ(FixtureRiver::seg("Mouth Reach")->reach->pred_dist, 4.0f);
}

// A block naming a missing segment is read completely into a temporary
// segment that leaves the river unchanged, also when the file ends inside
// the block.
TEST_F(SegmentBlockTest, MissingSegmentsLeaveTheRiverUnchanged)
{
    struct Case {
        const char *text;
        const char *transcript;
    };
    // In the headwater case the block is closed by its `end` and `ufree` follows it. In the reach
    // case `ufree` comes first and the file ends inside the block, so the EOF warning comes before
    // the discard message and both point at the last line, 4.
    const Case cases[] = {
        {"version 7\nheadwater Dry_Creek_Headwater\n\tflow_max 40\nend headwater\nufree 0.05\n",
         "ERROR: headwater Dry Creek Headwater does not exist: I will try and discard data\n"
         "ERROR: \tLine: 2, File: {s.dat}\n"
         "ERROR: \tDiscarded the data for hdwtr Dry Creek Headwater\n"
         "ERROR: \tLine: 4, File: {s.dat}\n"},
        {"version 7\nufree 0.05\nreach Gone_Reach\n\tpred_dist 2\n",
         "ERROR: reach Gone Reach does not exist: I will try and discard data.\n"
         "ERROR: \tLine: 3, File: {s.dat}\n"
         "Warning: encountered EOF before end statement while parsing reach Gone Reach\n"
         "Warning: \tLine: 4, File: {s.dat}\n"
         "ERROR: \tDiscarded the data for reach Gone Reach\n"
         "ERROR: \tLine: 4, File: {s.dat}\n"},
    };
    // The segment count is taken before the cases so each case can show that its temporary segment
    // was not added to the river.
    int segments = count_segments();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // `ufree` is reset so each case proves that the value outside the block is read again,
        // whether it comes before or after the discarded block.
        run.ufree = 0;
        EXPECT_EQ(read(c.text), c.transcript);
        EXPECT_EQ(count_segments(), segments);
        EXPECT_FLOAT_EQ(run.ufree, 0.05f);
    }
}

// In version 7 the water temperatures are given by day and spread over half-day slots. `[0:99]`
// fills slots 0 to 199 and `[100:365]` fills 200 to 731, which is why slots 199 and 200 differ.
TEST_F(SegmentBlockTest, HeadwaterValuesAndTemperatureByVersion)
{
    EXPECT_EQ(read("version 7\nheadwater Main_Headwater\n\tflow_max 250\n\tflow [*] 140\n"
                   "\tmod_ou_r 0.9\n\tmod_hi_sigma 0.3\n\tmod_lo_sigma 0.04\n"
                   "\tmod_start_hi_sigma 40\n\tmod_end_hi_sigma 190\n\tflow_mean 6\n"
                   "\tmod_coeffs_a 1 0.5\n\tmod_coeffs_b [4] 2\n"
                   "\twater_temp [0:99] 6 [100:365] 14\nend headwater\n"),
              "");
    headwater_part *hw = FixtureRiver::seg("Main Headwater")->headw.get();
    EXPECT_FLOAT_EQ(hw->flow_max, 250.0f);
    EXPECT_FLOAT_EQ(hw->flow[200], 140.0f);
    EXPECT_FLOAT_EQ(hw->mod_ou_r, 0.9f);
    EXPECT_EQ(hw->mod_start_hi_sigma, 40);
    EXPECT_EQ(hw->mod_end_hi_sigma, 190);
    EXPECT_FLOAT_EQ(hw->flow_mean, 6.0f);
    EXPECT_FLOAT_EQ(hw->mod_coeffs_a[1], 0.5f);
    EXPECT_FLOAT_EQ(hw->mod_coeffs_b[4], 2.0f);
    EXPECT_FLOAT_EQ(hw->water_temp[199], 6.0f);
    EXPECT_FLOAT_EQ(hw->water_temp[200], 14.0f);
    EXPECT_FLOAT_EQ(hw->water_temp[731], 14.0f);

    // Without a version line the temperatures are 732 half-day values.
    std::string t = read("headwater Main_Headwater\n\twater_temp [0:99] 6 [100:731] 14\nend\n");
    // Without a version line the reader reports an error but still reads the ranges as half-day
    // slots, so `[0:99]` stops at slot 99. `hw` still points at the same segment the first read
    // filled.
    EXPECT_EQ(t, "ERROR: No version known for this file, parsing token water_temp.\n"
                 "ERROR: \tLine: 2, File: {s.dat}\n");
    EXPECT_FLOAT_EQ(hw->water_temp[99], 6.0f);
    EXPECT_FLOAT_EQ(hw->water_temp[100], 14.0f);
}

// While `lock_output_settings` is set, a file's `output_settings` is ignored and the segment keeps
// the value 1 given beforehand. The lock is cleared before the next read.
TEST_F(SegmentBlockTest, OutputSettingsRespectTheLock)
{
    river_segment *hw = FixtureRiver::seg("Main Headwater");
    hw->output_settings = 1;
    lock_output_settings = 1;
    read("version 7\nheadwater Main_Headwater\n\toutput_settings 3\nend\n");
    EXPECT_EQ(hw->output_settings, 1u);
    lock_output_settings = 0;
    // The obsolete `monte_output` is read as `output_settings` with a warning, so the value 3 is
    // now stored.
    EXPECT_EQ(read("version 7\nheadwater Main_Headwater\n\tmonte_output 3\nend\n"),
              "Warning: obsolete token {monte_output}.  Parsing as output_settings.\n"
              "Warning: \tLine: 3, File: {s.dat}\n");
    EXPECT_EQ(hw->output_settings, 3u);

    // Settings that are no number: the error names the segment.
    const std::string reach = read("version 7\nreach Fork_Reach\n\toutput_settings many\nend\n");
    EXPECT_NE(reach.find("ERROR: Parsing integer for output settings for reach Fork Reach\n"), std::string::npos)
        << reach;
}

// `on` followed by a range allocates a per-slice array covering all `SLICES_IN_SEASON` slices.
// `Off` (capitalised here) sets the pointer back to null, and an unknown flag drops only its own
// line.
TEST_F(SegmentBlockTest, OutputGasOnAndOff)
{
    reach_part *r = FixtureRiver::seg("Mouth Reach")->reach.get();
    read("version 7\nreach Mouth_Reach\n\toutput_gas on [*] 110\nend\n");
    ASSERT_NE(r->output_gas, nullptr);
    EXPECT_FLOAT_EQ(r->output_gas[0], 110.0f);
    EXPECT_FLOAT_EQ(r->output_gas[SLICES_IN_SEASON - 1], 110.0f);
    read("version 7\nreach Mouth_Reach\n\toutput_gas Off\nend\n");
    EXPECT_EQ(r->output_gas, nullptr);
    EXPECT_EQ(read("version 7\nreach Mouth_Reach\n\toutput_gas maybe 3\n\tpred_dist 9\nend\n"),
              "ERROR: input gas: bad reset flag {maybe}: line discarded\n"
              "ERROR: \tLine: 3, File: {s.dat}\n");
    EXPECT_FLOAT_EQ(r->pred_dist, 9.0f);
}

// ---------------------------------------------------------------------------
// Equation block: every case reads the fish depth equation of Steelhead,
// whose record starts as equation 27 with a changed parameter 0.

struct EquationCase {
    const char *name;
    const char *block;      // after "fish_depth_eqn"
    int id;                 // expected id afterwards
    // These are the expected value and bounds of parameter 0 after the read.
    float p0, p0_min, p0_max;
    const char *transcript;
};

// Parameter 0 of default equation 27 has value 39 and bounds 0.01 to 100. A valid id reloads these
// defaults over the prepared 77, while an invalid id or a non-numeric name leaves the record as
// prepared (id 27, value 77). A value of 150 outside the given bounds 0 to 1 keeps 150, resets the
// bounds to the defaults and widens the max to 150. Equation 27 has parameters 0 to 2, so index 3
// and index -1 are both refused.
const EquationCase equation_cases[] = {
    {"value_and_bounds", "27\n\t\tparameter 0 50 10 90\n\tend\n", 27, 50, 10, 90, ""},
    {"value_keeps_default_bounds", "27\n\t\tparameter 0 50\n\tend\n", 27, 50, 0.01f, 100, ""},
    {"unnamed_parameters_take_defaults", "27\n\tend\n", 27, 39, 0.01f, 100, ""},
    {"violated_bounds_reset_and_widened", "27\n\t\tparameter 0 150 0 1\n\tend\n", 27, 150, 0.01f,
     150,
     "ERROR: equation 27, param 0, min<=val<=max was violated.\n"
     "ERROR: \tLine: 4, File: {e.dat}\n"},
    {"parameter_beyond_count", "27\n\t\tparameter 3 1\n\tend\n", 27, 39, 0.01f, 100,
     "ERROR: equation 27 only has 3 parameters. Param 3 discarded.\n"
     "ERROR: \tLine: 4, File: {e.dat}\n"},
    {"negative_parameter", "27\n\t\tparameter -1 1\n\tend\n", 27, 39, 0.01f, 100,
     "ERROR: equation 27 only has 3 parameters. Param -1 discarded.\n"
     "ERROR: \tLine: 4, File: {e.dat}\n"},
    {"id_out_of_range", "55\n\t\tparameter 0 1\n\tend\n", 27, 77, 0.01f, 100,
     "ERROR: Equation number must be between 0 and 54\n"
     "ERROR: \tLine: 3, File: {e.dat}\n"
     "ERROR: Will attempt to skip rest of invalid equation.\n"
     "ERROR: \tLine: 3, File: {e.dat}\n"},
    {"id_not_a_number", "deep\n\t\tparameter 0 1\n\tend\n", 27, 77, 0.01f, 100,
     "ERROR: The name of an equation must be an integer. Name is {deep}\n"
     "ERROR: \tLine: 3, File: {e.dat}\n"
     "ERROR: Will attempt to skip rest of invalid equation.\n"
     "ERROR: \tLine: 3, File: {e.dat}\n"},
};

class EquationBlockTest : public DataFileFixture,
                          public ::testing::WithParamInterface<EquationCase> {};

TEST_P(EquationBlockTest, ReadsFromTheDefaultsOfItsId)
{
    const EquationCase &c = GetParam();
    equation &eq = specs[1].fish_depth_eqn;
    // The record starts from the defaults of 27 with parameter 0 set to 77. A case that rereads
    // the defaults therefore shows 39, and one that skips the block shows 77.
    eq = *find_default_eq(27);
    eq.param[0].value = 77;
    // `v_var` follows the equation so that every case can check that the species block is still
    // read after the equation, even a failed one.
    std::string path = write_file("e.dat", std::string("version 7\nspecies Steelhead\n"
                                                       "\tfish_depth_eqn ") +
                                               c.block + "\tv_var 55\nend species\n");
    LogCapture log;
    parse_datafile(path.c_str(), 0, 0);
    EXPECT_EQ(problems(log), c.transcript);
    EXPECT_EQ(eq.id, c.id);
    EXPECT_FLOAT_EQ(eq.param[0].value, c.p0);
    EXPECT_FLOAT_EQ(eq.param[0].min, c.p0_min);
    EXPECT_FLOAT_EQ(eq.param[0].max, c.p0_max);
    EXPECT_FLOAT_EQ(specs[1].stock.v_var, 55.0f); // the species block goes on
}

// Each case's `name` becomes the test name, so it must be made only of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, EquationBlockTest, ::testing::ValuesIn(equation_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// The file ends inside an equation, so both the equation and the enclosing species block warn. The
// parameter value and max read before the end are kept.
TEST_F(SegmentBlockTest, EndOfFileInsideAnEquation)
{
    EXPECT_EQ(read("version 7\nspecies Steelhead\n\tfish_depth_eqn 27\n\t\tparameter 1 60 0 90\n"),
              "Warning: EOF detected while parsing equation.\n"
              "Warning: \tLine: 4, File: {s.dat}\n"
              "Warning: encountered EOF before end statement while parsing species Steelhead\n"
              "Warning: \tLine: 4, File: {s.dat}\n");
    EXPECT_FLOAT_EQ(specs[1].fish_depth_eqn.param[1].value, 60.0f);
    EXPECT_FLOAT_EQ(specs[1].fish_depth_eqn.param[1].max, 90.0f);

    // The end of the file in place of a minimum ends the equation silently.
    EXPECT_EQ(read("version 7\nspecies Steelhead\n\tfish_depth_eqn 27\n\t\tparameter 1 61\n"),
              "Warning: encountered EOF before end statement while parsing species Steelhead\n"
              "Warning: \tLine: 4, File: {s.dat}\n");
    // When the file ends right after a value, where a minimum could follow, only the species
    // warning appears and the value is kept.
    EXPECT_FLOAT_EQ(specs[1].fish_depth_eqn.param[1].value, 61.0f);
}

// Every segment block the file ends inside is closed there as its `end`
// would close it, with a warning naming the block by its own keyword and
// name (a transport block by its dam), innermost first; what was read is
// kept and nothing is refused.
TEST_F(SegmentBlockTest, EndOfFileClosesEveryBlockKindThere)
{
    struct Case {
        const char *kind;
        const char *text;
        const char *transcript;
        // The predicate reads back the value set inside the block, showing that the block's data
        // was kept after the end of the file closed it.
        bool (*kept)();
    };
    const Case cases[] = {
        {"headwater", "version 7\nheadwater Main_Headwater\n\tflow_max 321\n",
         "Warning: encountered EOF before end statement while parsing headwater Main Headwater\n"
         "Warning: \tLine: 3, File: {s.dat}\n",
         [] { return FixtureRiver::seg("Main Headwater")->headw->flow_max == 321.0f; }},
        {"reach", "version 7\nreach Fork_Reach\n\tpred_dist 3.5\n",
         "Warning: encountered EOF before end statement while parsing reach Fork Reach\n"
         "Warning: \tLine: 3, File: {s.dat}\n",
         [] { return FixtureRiver::seg("Fork Reach")->reach->pred_dist == 3.5f; }},
        {"dam", "version 7\ndam Lower_Dam\n\tspill_cap 321\n",
         "Warning: encountered EOF before end statement while parsing dam Lower Dam\n"
         "Warning: \tLine: 3, File: {s.dat}\n",
         [] { return FixtureRiver::seg("Lower Dam")->dam->spill_cap == 321.0f; }},
        {"additional_powerhouse",
         "version 7\ndam Lower_Dam\n\tadditional_powerhouse Lower_Dam_Powerhouse_2\n\t\tpowerhouse_capacity 55\n",
         "Warning: encountered EOF before end statement while parsing additional_powerhouse Lower Dam "
         "Powerhouse 2\n"
         "Warning: \tLine: 4, File: {s.dat}\n"
         "Warning: encountered EOF before end statement while parsing dam Lower Dam\n"
         "Warning: \tLine: 4, File: {s.dat}\n",
         [] { return FixtureRiver::seg("Lower Dam Powerhouse 2")->dam->powerhouse_capacity == 55.0f; }},
        {"transport",
         "version 7\ndam Upper_Dam\n\ttransport\n\t\ttransport_rate 120\n\t\trelease_point Mouth_Reach\n",
         "Warning: encountered EOF before end statement while parsing transport at dam Upper Dam\n"
         "Warning: \tLine: 5, File: {s.dat}\n"
         "Warning: encountered EOF before end statement while parsing dam Upper Dam\n"
         "Warning: \tLine: 5, File: {s.dat}\n",
         [] {
             // `release_point` takes a segment name and stores a pointer to that segment, which is
             // compared here with the river's own `Mouth Reach`.
             const translist *t = FixtureRiver::seg("Upper Dam")->dam->transport.get();
             return t != nullptr && t->transport_rate == 120.0f && t->target_seg == FixtureRiver::seg("Mouth Reach");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(read(c.text), c.transcript);
        EXPECT_TRUE(c.kept());
    }
}

// An include inside a block: the block goes on in the included file and
// back in the including one.
TEST_F(SegmentBlockTest, IncludeInsideABlock)
{
    // The included part has no version line and no block keyword. Its lines are read as part of
    // the including file's open reach block.
    write_file("part.dat", "\tpred_dist 3\n\tgas_theta 0.2\n");
    // `loss_max` comes after the include, so the block is shown to go on in the outer file once
    // the included file ends.
    EXPECT_EQ(read("version 7\nreach Fork_Reach\n\tinclude part.dat\n\tloss_max 7\nend\n"), "");
    reach_part *r = FixtureRiver::seg("Fork Reach")->reach.get();
    EXPECT_FLOAT_EQ(r->pred_dist, 3.0f);
    EXPECT_FLOAT_EQ(r->gas_theta, 0.2f);
    EXPECT_FLOAT_EQ(r->loss_max, 7.0f);
}

} // namespace
