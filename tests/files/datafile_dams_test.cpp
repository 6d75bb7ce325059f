// Data-file reader: the dam block (dams and additional powerhouses, values,
// per-species values and equations, schedules, storage volume, obsolete
// keywords) and the transport sub-block.
#include <gtest/gtest.h>

#include <string>

#include "engine/equation.h"
#include "engine/period_list.h"
#include "engine/records.h"
#include "files/datafile.h"
#include "files/datafile_test_util.h"
#include "support/fixture_river.h"

namespace {

// Fixture for the dam block: each read writes a whole file named d.dat, parses it and returns what
// the reader said, and dam() reaches the dam part of a fixture river segment by name.
class DamBlockTest : public DataFileFixture {
protected:
    // Returns the reader's errors and warnings as one transcript, each message followed by its
    // "Line: n, File: {d.dat}" line, and an empty string when the file reads without a word.
    std::string read(const std::string &text) { return read_whole_file("d.dat", text); }
    // File text names segments with underscores (Lower_Dam) while the fixture river is looked up
    // by the spaced name ("Lower Dam"); the pointer comes from the segment's own dam member, which
    // keeps ownership of it.
    static dam_part *dam(const char *name) { return FixtureRiver::seg(name)->dam.get(); }
};

// Every dam keyword with a single value, a per-species value or a schedule is read into its own
// field, and a later list of the same keyword replaces the earlier one whole.
TEST_F(DamBlockTest, DamValuesAndPerSpeciesValues)
{
    // The block ends with "end dam (Lower_Dam)", so words after the end keyword are accepted, and
    // the empty expected transcript shows that none of these lines draws a warning.
    EXPECT_EQ(read("version 7\ndam Lower_Dam\n"
                   "\tspill_mort_mean Steelhead 0.02\n\tbypass_mort_low Chinook_1 0.01\n"
                   "\tturbine_mort_high Steelhead 0.12\n\ttransport_mort_mean Steelhead 0.05\n"
                   "\tmean_forebay_transit_time Steelhead 1.5\n\tseparation_prob Steelhead 0.3\n"
                   "\tday_fge_mean Steelhead 0.7\n\tnight_fge_high Chinook_1 0.6\n"
                   "\tpred_density_forebay Steelhead 300\n\tpred_density_tailrace Steelhead 600\n"
                   "\tpredation_prob Steelhead 0.5 1 1 0.5\n"
                   "\tflow [*] 180\n\tflow_max 320\n\tflow_min 40\n\tspill_cap 150\n"
                   "\tpowerhouse_capacity 160\n\tpowerhouse_priority 2\n"
                   "\tpowerhouse_threshold 20\n\ttailrace_length 900\n\tgas_theta 0.1\n"
                   "\tk_entrain 0.2\n\tmod_ou_r 0.4\n\tmod_weekly_amp 0.1\n"
                   "\tfish_spill 100:160 (0:6, 18:24)\n\tplanned_spill 100:130 = 0.3, 131:160 = 0.2\n"
                   "\tspecies\n\toutput_settings 1\nend dam (Lower_Dam)\n"),
              "");
    // species_data is indexed by species: Steelhead lines land at index 1 and Chinook_1 lines at
    // index 0, as the reads of both below show.
    dam_part *d = dam("Lower Dam");
    const dam_species &sh = d->species_data[1];
    EXPECT_FLOAT_EQ(sh.spill_mort_mean, 0.02f);
    EXPECT_FLOAT_EQ(d->species_data[0].bypass_mort_low, 0.01f);
    EXPECT_FLOAT_EQ(sh.turbine_mort_high, 0.12f);
    EXPECT_FLOAT_EQ(sh.transport_mort_mean, 0.05f);
    EXPECT_FLOAT_EQ(sh.mean_forebay_transit_time, 1.5f);
    EXPECT_FLOAT_EQ(sh.separation_prob, 0.3f);
    EXPECT_FLOAT_EQ(sh.day_fge_mean, 0.7f);
    EXPECT_FLOAT_EQ(d->species_data[0].night_fge_high, 0.6f);
    EXPECT_FLOAT_EQ(sh.pred_density_forebay, 300.0f);
    EXPECT_FLOAT_EQ(sh.pred_density_tailrace, 600.0f);
    // The four numbers after the species fill predation_prob in order: 0.5 1 1 0.5 gives entry 0 =
    // 0.5 and entry 2 = 1.
    EXPECT_FLOAT_EQ(sh.predation_prob[0], 0.5f);
    EXPECT_FLOAT_EQ(sh.predation_prob[2], 1.0f);
    // "[*]" fills every day of the series, so the last entry, 365, holds the 180 as well.
    EXPECT_FLOAT_EQ(d->flow[365], 180.0f);
    EXPECT_FLOAT_EQ(d->flow_max, 320.0f);
    EXPECT_FLOAT_EQ(d->flow_min, 40.0f);
    EXPECT_FLOAT_EQ(d->spill_cap, 150.0f);
    EXPECT_FLOAT_EQ(d->powerhouse_capacity, 160.0f);
    EXPECT_EQ(d->powerhouse_priority, 2);
    EXPECT_FLOAT_EQ(d->powerhouse_threshold, 20.0f);
    EXPECT_FLOAT_EQ(d->tailrace_length, 900.0f);
    EXPECT_FLOAT_EQ(d->gas_theta, 0.1f);
    EXPECT_FLOAT_EQ(d->k_entrain, 0.2f);
    EXPECT_FLOAT_EQ(d->mod_ou_r, 0.4f);
    EXPECT_FLOAT_EQ(d->mod_weekly_amp, 0.1f);
    // "100:160 (0:6, 18:24)" becomes one period node from day 100 to day 160, with the hour ranges
    // hung on its sub_list.
    ASSERT_NE(d->fish_spill, nullptr);
    EXPECT_EQ(d->fish_spill->start, 100);
    EXPECT_EQ(d->fish_spill->end, 160);
    ASSERT_NE(d->fish_spill->sub_list, nullptr);
    // "100:130 = 0.3, 131:160 = 0.2" becomes two linked nodes, and the second one carries 0.2.
    ASSERT_NE(d->planned_spill, nullptr);
    ASSERT_NE(d->planned_spill->next, nullptr);
    EXPECT_FLOAT_EQ(d->planned_spill->next->value, 0.2f);
    // output_settings is stored on the river segment, not on its dam part.
    EXPECT_EQ(FixtureRiver::seg("Lower Dam")->output_settings, 1u);

    // A second list replaces the first.
    read("version 7\ndam Lower_Dam\n\tplanned_spill 0:365 = 0.1\nend\n");
    // After the one-period list is read, next is null: the earlier two-node list was dropped, not
    // merged with the new one.
    EXPECT_EQ(d->planned_spill->next, nullptr);
    EXPECT_FLOAT_EQ(d->planned_spill->value, 0.1f);
}

// Whether a predator density must name a species depends on the file version.
TEST_F(DamBlockTest, PredatorDensityByVersion)
{
    // In version 6 a predator density without a species is applied to every species, with a
    // warning at its line, and pred_pop_tailrace is read as pred_density_tailrace; that line then
    // draws both warnings in turn.
    EXPECT_EQ(read("version 6\ndam Upper_Dam\n\tpred_density_forebay 250\n"
                   "\tpred_pop_tailrace 450\nend\n"),
              "Warning: token {pred_density_forebay} being applied for all species at Upper Dam\n"
              "Warning: \tLine: 3, File: {d.dat}\n"
              "Warning: obsolete token {pred_pop_tailrace}.  Parsing as {pred_density_tailrace}.\n"
              "Warning: \tLine: 4, File: {d.dat}\n"
              "Warning: token {pred_density_tailrace} being applied for all species at Upper Dam\n"
              "Warning: \tLine: 4, File: {d.dat}\n");
    // Each species of Upper Dam got the two values, not only the first one.
    for (const dam_species &sd : dam("Upper Dam")->species_data) {
        EXPECT_FLOAT_EQ(sd.pred_density_forebay, 250.0f);
        EXPECT_FLOAT_EQ(sd.pred_density_tailrace, 450.0f);
    }
    // In version 7 the first word after the keyword is always a species, so "250" is looked up as
    // a species name, and the whole line is dropped.
    EXPECT_EQ(read("version 7\ndam Upper_Dam\n\tpred_density_forebay 250\nend\n"),
              "ERROR: unknown species {250}: line discarded\n"
              "ERROR: \tLine: 3, File: {d.dat}\n");
}

// The block of an additional powerhouse reads into the powerhouse, also as a
// sub-block of its dam; a name that is neither is read and dropped.
TEST_F(DamBlockTest, AdditionalPowerhousesAndMissingDams)
{
    // The nested powerhouse block reads into the powerhouse until "end additional_powerhouse",
    // after which the dam block goes on (spill_cap 222 goes to Lower Dam); a later block of its
    // own adds to the same powerhouse.
    EXPECT_EQ(read("version 7\ndam Lower_Dam\n"
                   "\tadditional_powerhouse Lower_Dam_Powerhouse_2\n"
                   "\t\tpowerhouse_capacity 55\n\t\tday_fge_mean Steelhead 0.4\n"
                   "\tend additional_powerhouse\n"
                   "\tspill_cap 222\nend dam\n"
                   "dam Lower_Dam_Powerhouse_2\n\tpowerhouse_threshold 12\nend\n"),
              "");
    // The powerhouse is a river segment of its own with its own dam part, so dam() finds it by
    // name as it finds a dam.
    dam_part *ph = dam("Lower Dam Powerhouse 2");
    EXPECT_FLOAT_EQ(ph->powerhouse_capacity, 55.0f);
    EXPECT_FLOAT_EQ(ph->species_data[1].day_fge_mean, 0.4f);
    // The second block for the powerhouse does not reset it: the capacity and guidance from the
    // nested block stay next to the new threshold.
    EXPECT_FLOAT_EQ(ph->powerhouse_threshold, 12.0f);
    EXPECT_FLOAT_EQ(dam("Lower Dam")->spill_cap, 222.0f);

    // The count of segments is kept so the test can show that a name missing from the river adds
    // no segment.
    int segments = count_segments();
    EXPECT_EQ(read("version 7\ndam Phantom_Dam\n\tspill_cap 5\n\tfish_spill 1:2\n"
                   "\ttransport\n\t\trelease_point Mouth_Reach\n\tend\nend dam\nufree 0.05\n"),
              "Warning: Phantom Dam does not exist: I will try and discard the dam data\n"
              "Warning: \tLine: 2, File: {d.dat}\n"
              "ERROR: transport record data invalid for dam Phantom Dam, discarded\n"
              "ERROR: \tLine: 7, File: {d.dat}\n"
              "ERROR: Parsing transport for dam Phantom Dam\n"
              "ERROR: \tLine: 7, File: {d.dat}\n"
              "ERROR: \tDiscarded the data for dam Phantom Dam\n"
              "ERROR: \tLine: 8, File: {d.dat}\n");
    // Reading an unknown dam created no segment.
    EXPECT_EQ(count_segments(), segments);
    // The line after the dropped block was read, so the reader kept its place in the file.
    EXPECT_FLOAT_EQ(run.ufree, 0.05f);

    // A powerhouse block that names a dam is dropped: the dam keeps its own
    // values, and the dam block goes on after it.
    const float upper_capacity = dam("Upper Dam")->powerhouse_capacity;
    EXPECT_EQ(read("version 7\ndam Lower_Dam\n"
                   "\tadditional_powerhouse Upper_Dam\n\t\tpowerhouse_capacity 77\n\tend additional_powerhouse\n"
                   "\tspill_cap 333\nend dam\n"),
              "Warning: Upper Dam is a dam, not an additional powerhouse: I will try and discard the data\n"
              "Warning: \tLine: 3, File: {d.dat}\n"
              "ERROR: \tDiscarded the data for dam Upper Dam\n"
              "ERROR: \tLine: 5, File: {d.dat}\n");
    EXPECT_FLOAT_EQ(dam("Upper Dam")->powerhouse_capacity, upper_capacity);
    EXPECT_FLOAT_EQ(dam("Lower Dam")->spill_cap, 333.0f);
    EXPECT_EQ(count_segments(), segments);
}

// Dam values an additional powerhouse never uses (and a save does not
// write in its block) are said at their line when a powerhouse block gives
// them; in a dam block they are taken without a word.
TEST_F(DamBlockTest, PowerhouseSaysWhichDamValuesItDoesNotUse)
{
    // Each entry is one dam line that a powerhouse does not use; the equation entries carry their
    // own indented end line, so each entry stays a complete unit inside either block.
    const char *const lines[] = {
        "spill_mort_mean Steelhead 0.1", "spill_mort_low Steelhead 0.1", "spill_mort_high Steelhead 0.1",
        "transport_mort_mean Steelhead 0.1", "transport_mort_low Steelhead 0.1",
        "transport_mort_high Steelhead 0.1", "mean_forebay_transit_time Steelhead 2",
        "separation_prob Steelhead 0.5", "pred_density_forebay Steelhead 10",
        "pred_density_tailrace Steelhead 10", "predation_prob Steelhead 0.1 0.1 0.1 0.1", "flow_max 100", "flow_min 10",
        "spill_cap 100", "tailrace_length 100", "gas_theta 0.1", "k_entrain 0.1", "mod_ou_r 0.5",
        "mod_ou_sigma 0.1", "mod_norm_sigma 0.1", "mod_weekly_amp 0.1", "fish_spill 1:2",
        "planned_spill 1:2 = 0.5", "flow [*] 100", "spill_equation Steelhead 1\n\t\tend",
        "trans_mort_equation Steelhead 28\n\t\tend", "delay_equation Steelhead 46\n\t\tend",
        "nsat_equation 18\n\t\tend", "nsat_day_equation 18\n\t\tend", "nsat_night_equation 18\n\t\tend",
        "nsat_backup_equation 18\n\t\tend",
    };
    // SCOPED_TRACE names the failing line, since every entry runs the same two checks.
    for (const char *line : lines) {
        SCOPED_TRACE(line);
        // The keyword is the text up to the first space, for example "spill_equation" out of
        // "spill_equation Steelhead 1\n\t\tend", and the expected warning names it.
        const std::string keyword = std::string(line).substr(0, std::string(line).find(' '));
        EXPECT_EQ(read(std::string("version 7\ndam Lower_Dam\n\tadditional_powerhouse Lower_Dam_Powerhouse_2\n\t\t") +
                       line + "\n\tend additional_powerhouse\nend dam\n"),
                  "Warning: " + keyword + " is not used in an additional powerhouse\n"
                  "Warning: \tLine: 4, File: {d.dat}\n");
        // The same line in the dam's own block is taken without a word.
        EXPECT_EQ(read(std::string("version 7\ndam Lower_Dam\n\t") + line + "\nend dam\n"), "");
    }
    // The powerhouse named by a block of its own, and the values it uses.
    EXPECT_EQ(read("version 7\ndam Lower_Dam_Powerhouse_2\n\tpowerhouse_capacity 50\n"
                   "\tday_fge_mean Steelhead 0.4\n\tspill_cap 20\nend\n"),
              "Warning: spill_cap is not used in an additional powerhouse\n"
              "Warning: \tLine: 5, File: {d.dat}\n");
}

// Powerhouse blocks nested thousands deep are read without a call per
// level: those beyond the limit are reported with file and line and
// dropped, the blocks around them still read.
TEST_F(DamBlockTest, DeeplyNestedPowerhousesAreLimited)
{
    // Builds 20000 "additional_powerhouse" lines, then the capacity, then 20000 "end" lines, so
    // only an iterative reader with a depth limit gets through the text.
    std::string text = "version 7\ndam Lower_Dam\n";
    // The depth is far beyond the limit of 8, so the blocks past the limit are dropped and not
    // read as values.
    const int depth = 20000;
    for (int i = 0; i < depth; ++i) text += "additional_powerhouse Lower_Dam_Powerhouse_2\n";
    text += "\tpowerhouse_capacity 66\n";
    for (int i = 0; i < depth; ++i) text += "end\n";
    // spill_cap follows all the end lines, so it only reaches Lower Dam if every end line was
    // matched to its block, the dropped blocks included.
    text += "spill_cap 333\nend dam\n";
    int segments = count_segments();
    // The log can hold many messages, so the test looks for the expected one inside it; on a
    // failure only the first 400 characters are shown.
    std::string log = read(text);
    EXPECT_NE(log.find("ERROR: powerhouse blocks nested more than 8 deep: block {Lower Dam Powerhouse 2} "
                       "discarded\nERROR: \tLine: 11, File: {d.dat}\n"),
              std::string::npos)
        << log.substr(0, 400);
    EXPECT_FLOAT_EQ(dam("Lower Dam")->spill_cap, 333.0f);
    // The innermost value went to the dropped block.
    EXPECT_NE(dam("Lower Dam Powerhouse 2")->powerhouse_capacity, 66.0f);
    // Deep nesting creates no new segments.
    EXPECT_EQ(count_segments(), segments);
}

// Hours and days of a dam schedule are range-checked as they are read; a
// schedule outside them leaves the one before in place.
TEST_F(DamBlockTest, SchedulesOutsideTheDayAndHoursAreRefused)
{
    // A valid schedule is stored first: days 10 to 20, hours 0 to 6.
    ASSERT_EQ(read("version 7\ndam Lower_Dam\n\tfish_spill 10:20 (0:6)\nend\n"), "");
    // The three lines break a range each: an hour end far above 24, a negative start hour, and a
    // day end above 365.
    const char *const bad[] = {"fish_spill 0:365 (0:2147483647)", "powerhouse_schedule 0:365 (-6:6)",
                               "fish_spill 0:99999 (0:6)"};
    for (const char *line : bad) {
        EXPECT_EQ(read(std::string("version 7\ndam Lower_Dam\n\t") + line + "\nend\n"),
                  "ERROR: schedule outside days 0 to 365 or hours 0 to 24: not taken\n"
                  "ERROR: \tLine: 3, File: {d.dat}\n")
            << line;
    }
    // The refused lines left the first schedule in place, with its start day of 10 and its hour
    // end of 6.
    ASSERT_NE(dam("Lower Dam")->fish_spill, nullptr);
    EXPECT_EQ(dam("Lower Dam")->fish_spill->start, 10);
    EXPECT_EQ(dam("Lower Dam")->fish_spill->sub_list->end, 6);

    // Values after fish spill periods are no part of the schedule (no file
    // keeps them): they are not taken, so saving cannot change the model.
    ASSERT_EQ(read("version 7\ndam Lower_Dam\n\tfish_spill 130 = 0.3, 131:160 = 0.2 (0:6 = 4)\nend\n"), "");
    // The check walks every period and every hour sub-list, so a value kept on any node at all
    // would show up.
    for (const period_list_struct *p = dam("Lower Dam")->fish_spill; p != nullptr; p = p->next) {
        EXPECT_EQ(p->value, 0.0f);
        for (const period_list_struct *h = p->sub_list; h != nullptr; h = h->next)
            EXPECT_EQ(h->value, 0.0f);
    }
}

TEST_F(DamBlockTest, DamEquations)
{
    EXPECT_EQ(read("version 7\ndam Lower_Dam\n"
                   "\tnsat_equation 17\n\t\tparameter 0 2\n\tend nsat_equation\n"
                   "\tnsat_night_equation 15\n\tend\n"
                   "\tfge_equation Steelhead 22\n\t\tparameter 4 95\n\tend fge_equation\n"
                   "\ttrans_mort_equation Chinook_1 28\n\t\tparameter 1 0.1\n\tend\n"
                   "\tspill_equation Cutthroat 1\n\t\tparameter 0 9\n\tend\n"
                   "\tspill_cap 77\nend\n"),
              "Warning: unknown species {Cutthroat} in eqn: skipping\n"
              "Warning: \tLine: 14, File: {d.dat}\n");
    dam_part *d = dam("Lower Dam");
    // A single nsat_equation sets both the day and the backup equations, parameters included,
    // while nsat_night_equation sets the night one on its own.
    EXPECT_EQ(d->nsat_day_equation.id, 17);
    EXPECT_EQ(d->nsat_backup_equation.id, 17);
    EXPECT_FLOAT_EQ(d->nsat_backup_equation.param[0].value, 2.0f);
    EXPECT_EQ(d->nsat_night_equation.id, 15);
    // "parameter 4 95" sets entry 4 of the Steelhead FGE equation's parameters.
    EXPECT_FLOAT_EQ(d->species_data[1].fge_equation.param[4].value, 95.0f);
    // trans_mort_equation for Chinook_1 lands in species_data[0].
    EXPECT_EQ(d->species_data[0].trans_mort_equation.id, 28);
    EXPECT_FLOAT_EQ(d->species_data[0].trans_mort_equation.param[1].value, 0.1f);
    EXPECT_FLOAT_EQ(d->spill_cap, 77.0f);
}

// Old equation numbers and the old delay equation, by file version.
TEST_F(DamBlockTest, EquationsOfOldFiles)
{
    // In version 4, spill equation 30 is read as 35, and a delay_equation without a species is
    // obsolete: it is dropped together with its parameter and end lines.
    EXPECT_EQ(read("version 4\ndam Upper_Dam\n\tspill_equation Steelhead 30\n\tend\n"
                   "\tdelay_equation 21\n\t\tparameter 0 1\n\tend\nend\n"),
              "Warning: spill cubic eqn number has changed.  Updating from 30 to 35.\n"
              "Warning: \tLine: 3, File: {d.dat}\n"
              "Warning: obsolete token {delay_equation}.  Data discarded.\n"
              "Warning: \tLine: 5, File: {d.dat}\n");
    dam_part *d = dam("Upper Dam");
    EXPECT_EQ(d->species_data[1].spill_equation.id, 35);
    EXPECT_EQ(d->species_data[1].delay_equation.id, 46); // untouched default

    // Version 5: the maxima of the first two parameters return to the
    // defaults after reading.
    EXPECT_EQ(read("version 5\ndam Upper_Dam\n\tdelay_equation Steelhead 46\n"
                   "\t\tparameter 0 50 0 500\n\t\tparameter 1 60 0 600\n\t\tparameter 2 0.5 0 5\n"
                   "\tend\nend\n"),
              "");
    // The delay equation read in version 5 gave maxima of 500, 600 and 5 in its parameter lines.
    const equation &eq = d->species_data[1].delay_equation;
    EXPECT_FLOAT_EQ(eq.param[0].value, 50.0f);
    // The first two maxima end at 100 and not at the 500 and 600 in the file, while parameter 2
    // keeps its 5.
    EXPECT_FLOAT_EQ(eq.param[0].max, 100.0f);
    EXPECT_FLOAT_EQ(eq.param[1].max, 100.0f);
    EXPECT_FLOAT_EQ(eq.param[2].max, 5.0f);
}

TEST_F(DamBlockTest, StorageVolumeNeedsABasin)
{
    EXPECT_EQ(read("version 7\ndam Upper_Dam\n\tstorage_volume [0:99] 400 [100:365] 300\nend\n"
                   "dam Lower_Dam\n\tstorage_volume [*] 250\n\tspill_cap 99\nend\n"),
              "Warning: storage volume specified for dam Lower Dam, with no reservoir in "
              "description file\n"
              "Warning: \tLine: 6, File: {d.dat}\n");
    ASSERT_NE(dam("Upper Dam")->storage_basin, nullptr);
    // "[0:99] 400 [100:365] 300" splits between days 99 and 100.
    EXPECT_FLOAT_EQ(dam("Upper Dam")->storage_basin->basin_volume[99], 400.0f);
    EXPECT_FLOAT_EQ(dam("Upper Dam")->storage_basin->basin_volume[100], 300.0f);
    EXPECT_EQ(dam("Lower Dam")->storage_basin, nullptr);
    EXPECT_FLOAT_EQ(dam("Lower Dam")->spill_cap, 99.0f);
}

TEST_F(DamBlockTest, ObsoleteKeywordsSkipTheirNumbers)
{
    // The numbers after each obsolete keyword are used up and not read as keywords;
    // sluice_equation is dropped with its parameter and end lines and, unlike the other three,
    // without a warning.
    EXPECT_EQ(read("version 7\ndam Lower_Dam\n\tspill 1 2 3\n\tnight_spill 4\n"
                   "\tspill_mort_var Steelhead 0.1 0.2\n"
                   "\tsluice_equation Steelhead 3\n\t\tparameter 0 1\n\tend\n"
                   "\tspill_cap 66\nend\n"),
              "Warning: obsolete token {spill}.  Data discarded.\n"
              "Warning: \tLine: 3, File: {d.dat}\n"
              "Warning: obsolete token {night_spill}.  Data discarded.\n"
              "Warning: \tLine: 4, File: {d.dat}\n"
              "Warning: obsolete token {spill_mort_var}.  Data discarded.\n"
              "Warning: \tLine: 5, File: {d.dat}\n");
    // The dam line after the obsolete ones is still read.
    EXPECT_FLOAT_EQ(dam("Lower Dam")->spill_cap, 66.0f);
}

// With the finish flag the planned spill of the new schedules and the flows
// of the new headwater series are computed at once (File Open).
TEST_F(DamBlockTest, FinishFlagComputesSpillAndFlows)
{
    // The fish spill covers days 90 to 130 at all hours, the planned spill days 100 to 110 at 0.4,
    // and the headwater flow is 77 on every day.
    std::string text = "version 7\ndam Lower_Dam\n\tfish_spill 90:130 (0:24)\n"
                       "\tplanned_spill 100:110 = 0.4\nend\n"
                       "headwater Main_Headwater\n\tflow [*] 77\nend\n";
    std::string path = write_file("f.dat", text);
    dam_part *d = dam("Lower Dam");
    // With a finish flag of 0 the values are only read, and nothing is computed from them.
    parse_datafile(path.c_str(), 0, 0);
    // Entry 4 * 105 + 1 lies in the planned spill's days; before the finishing read it is still 0.
    float before = d->planned_spill_fraction[4 * 105 + 1];
    LogCapture log;
    // The same file read again with a finish flag of 1 returns 1 and says nothing.
    EXPECT_EQ(parse_datafile(path.c_str(), 0, 1), 1);
    EXPECT_EQ(problems(log), "");
    EXPECT_FLOAT_EQ(before, 0.0f);
    // Day 105 lies in both the fish spill and the planned spill, so its entry is above 0; day 120
    // lies in the fish spill only, so its entry stays 0.
    EXPECT_GT(d->planned_spill_fraction[4 * 105 + 1], 0.0f);
    EXPECT_FLOAT_EQ(d->planned_spill_fraction[4 * 120 + 1], 0.0f);
    // The mouth carries more than the 77 that the headwater was given, so flows were computed down
    // the river from the new series.
    EXPECT_GT(FixtureRiver::seg("Mouth Reach")->reach->flow[200], 77.0f);
}

// ---------------------------------------------------------------------------
// Transport.

TEST_F(DamBlockTest, TransportRecordIsStored)
{
    EXPECT_EQ(read("version 7\ndam Upper_Dam\n\ttransport\n"
                   "\t\tstart_by_date 0\n\t\tstart_date 95\n\t\tstart_count 800\n"
                   "\t\tmax_restarts -1\n\t\trestart_by_date 1\n\t\trestart_date 140\n"
                   "\t\trestart_count 300\n\t\tend_date 400\n\t\tend_count 200\n"
                   "\t\tnum_low_days 3\n\t\thfl_passed_perc 0.7\n\t\thigh_flow 210\n"
                   "\t\thigh_flow_species Chinook_1\n\t\ttransport_rate 120\n"
                   "\t\trelease_point Mouth_Reach\n\tend transport (Upper_Dam)\n\tspill_cap 88\nend\n"),
              "Warning: day 400 lies outside the season (0 to 365): using 365\n"
              "Warning: \tLine: 11, File: {d.dat}\n");
    dam_part *d = dam("Upper Dam");
    ASSERT_NE(d->transport, nullptr);
    // The record is read through a reference, so every field checked below comes from the same
    // record.
    const translist &t = *d->transport;
    EXPECT_EQ(t.start_by_date, 0);
    EXPECT_EQ(t.start_date, 95);
    EXPECT_EQ(t.start_count, 800);
    EXPECT_EQ(t.max_restarts, -1);
    EXPECT_EQ(t.restart_by_date, 1);
    EXPECT_EQ(t.restart_date, 140);
    EXPECT_EQ(t.restart_count, 300);
    EXPECT_EQ(t.end_date, 365);
    EXPECT_EQ(t.end_count, 200);
    EXPECT_EQ(t.num_low_days, 3);
    EXPECT_FLOAT_EQ(t.hfl_passed_perc, 0.7f);
    EXPECT_FLOAT_EQ(t.high_flow, 210.0f);
    // Chinook_1 resolves to the species record specs[0], not to a copy.
    EXPECT_EQ(t.high_flow_species, &specs[0]);
    EXPECT_FLOAT_EQ(t.transport_rate, 120.0f);
    // The source is the dam's own segment, and the target is the segment named by release_point.
    EXPECT_EQ(t.source_seg, FixtureRiver::seg("Upper Dam"));
    EXPECT_EQ(t.target_seg, FixtureRiver::seg("Mouth Reach"));
    EXPECT_FLOAT_EQ(d->spill_cap, 88.0f);
}

// A record the check refuses (release point not below the dam, no speed)
// leaves the dam without transport, also one it had before; a block the
// file ends inside is checked as at its end.
TEST_F(DamBlockTest, RefusedTransportLeavesNone)
{
    // Each case gives the lines after "transport" and the full transcript expected for them.
    struct Case {
        const char *lines;
        const char *transcript;
    };
    const Case cases[] = {
        {"\t\trelease_point Tributary_Reach\n\tend\nend\n",
         "ERROR: transport record data invalid for dam Lower Dam, discarded\n"
         "ERROR: \tLine: 5, File: {d.dat}\n"
         "ERROR: Parsing transport for dam Lower Dam\n"
         "ERROR: \tLine: 5, File: {d.dat}\n"},
        {"\t\ttransport_rate 0\n\tend\nend\n",
         "ERROR: transport record data invalid for dam Lower Dam, discarded\n"
         "ERROR: \tLine: 5, File: {d.dat}\n"
         "ERROR: Parsing transport for dam Lower Dam\n"
         "ERROR: \tLine: 5, File: {d.dat}\n"},
        {"\t\thigh_flow_species Cutthroat\n\t\trelease_point Nowhere\n\t\ttransport_rate 0\n",
         "ERROR: transport: unknown species {Cutthroat}: line discarded\n"
         "ERROR: \tLine: 4, File: {d.dat}\n"
         "ERROR: unknown transport target reach {Nowhere}: line discarded\n"
         "ERROR: \tLine: 5, File: {d.dat}\n"
         "Warning: encountered EOF before end statement while parsing transport at dam Lower "
         "Dam\n"
         "Warning: \tLine: 6, File: {d.dat}\n"
         "ERROR: transport record data invalid for dam Lower Dam, discarded\n"
         "ERROR: \tLine: 6, File: {d.dat}\n"
         "ERROR: Parsing transport for dam Lower Dam\n"
         "ERROR: \tLine: 6, File: {d.dat}\n"
         "Warning: encountered EOF before end statement while parsing dam Lower Dam\n"
         "Warning: \tLine: 6, File: {d.dat}\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines);
        // Each case first installs a valid transport, so the null checked afterwards shows that a
        // refused record removes the earlier one.
        EXPECT_EQ(read("version 7\ndam Lower_Dam\n\ttransport\n\t\trelease_point Mouth_Reach\n"
                       "\tend\nend\n"),
                  "");
        ASSERT_NE(dam("Lower Dam")->transport, nullptr);
        // The third case has no end lines, so the file ends inside both the transport and the dam
        // blocks.
        EXPECT_EQ(read(std::string("version 7\ndam Lower_Dam\n\ttransport\n") + c.lines),
                  c.transcript);
        EXPECT_EQ(dam("Lower Dam")->transport, nullptr);
    }
}

// A rate too small to bring even the season's first fish over the 10 miles
// from Upper Dam to the mouth before the season ends is refused at the line
// that set it (or at the block's end when the record kept its default);
// one that lands them on the last step is kept.
TEST_F(DamBlockTest, TransportThatCannotDeliverWithinTheSeasonIsRefused)
{
    struct Case {
        const char *rate_line;
        const char *transcript; // empty: kept
    };
    // Traced: 10 / 0.0273 is about 366.3 days, past the season's day 365; 10 / 0.0274 is about
    // 364.96 days, just inside it.
    const Case cases[] = {
        {"\t\ttransport_rate 0.00000001\n",
         "ERROR: transport rate 1e-08 mi/day at dam Upper Dam cannot carry fish the 10 miles to "
         "Mouth Reach within the season: transport discarded\n"
         "ERROR: \tLine: 4, File: {d.dat}\n"
         "ERROR: Parsing transport for dam Upper Dam\n"
         "ERROR: \tLine: 6, File: {d.dat}\n"},
        {"\t\ttransport_rate 0.0273\n", // 732.6 half-day steps
         "ERROR: transport rate 0.0273 mi/day at dam Upper Dam cannot carry fish the 10 miles to "
         "Mouth Reach within the season: transport discarded\n"
         "ERROR: \tLine: 4, File: {d.dat}\n"
         "ERROR: Parsing transport for dam Upper Dam\n"
         "ERROR: \tLine: 6, File: {d.dat}\n"},
        {"\t\ttransport_rate 0.0274\n", ""}, // 729.9 steps: the last ones
    };
    // The refusal is named twice: once at the rate line (4) and once at the transport's end line
    // (6).
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate_line);
        EXPECT_EQ(read(std::string("version 7\ndam Upper_Dam\n\ttransport\n") + c.rate_line +
                       "\t\trelease_point Mouth_Reach\n\tend\nend\n"),
                  c.transcript);
        // Transport is null exactly when a transcript was expected, and present when the case
        // reads without a word.
        EXPECT_EQ(dam("Upper Dam")->transport == nullptr, *c.transcript != '\0');
    }
}

} // namespace
