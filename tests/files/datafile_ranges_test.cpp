// Data-file reader, plausible values: one row per kind of physical value
// (flows, temperatures, gas, fractions, densities, coefficients, counts of
// fish...). A value outside its range is refused at its own line with file
// and line named and the value before stays; the range's own ends are
// taken.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "engine/period_list.h"
#include "engine/records.h"
#include "engine/run_state.h"
#include "files/datafile.h"
#include "files/datafile_test_util.h"
#include "support/fixture_river.h"

namespace {

// A float 1.7e38 (no exponents in data files): finite, far beyond any river.
const char *const HUGE_NUMBER = "170000000000000000000000000000000000000";

// One row of the table describes one value: a file that holds it, a bad value with its refusal and
// line, and two values that are taken.
struct RangeCase {
    const char *name;
    const char *text;     // a whole file; {V} stands for the value
    const char *bad;      // refused
    const char *message;  // first line of the refusal
    int line;             // line named with it
    const char *low;      // the range's ends (or values near them), both taken
    const char *high;
    float (*stored)();    // where the value goes (null: not looked at)
    // Rows with true check that a refused value leaves the value read before it.
    bool keeps_earlier = true; // false: each block starts from the defaults
};

// Looks up a fixture river segment by its spaced name.
river_segment *seg(const char *name) { return FixtureRiver::seg(name); }
// Index 1 holds Steelhead, as in the dam tests, where Chinook_1 sits at index 0.
dam_species &steelhead_at(const char *dam) { return seg(dam)->dam->species_data[1]; }

const RangeCase range_cases[] = {
    // Run settings.
    {"ufree", "version 7\nufree {V}\n", "-0.5", "ufree value -0.5 outside 0 to 100", 2, "0",
     "100", [] { return run.ufree; }},
    {"fork_threshold", "version 7\nfork_threshold {V}\n", "1.5",
     "fork_threshold value 1.5 outside 0 to 1", 2, "0", "1", [] { return run.fork_threshold; }},
    {"gas_dissp_exp", "version 7\ngas_dissp_exp {V}\n", "-1", "gas_dissp_exp value -1 outside 0 to 100",
     2, "0", "100", [] { return run.gas_dissp_exp; }},
    // Species and stocks.
    {"species v_var", "version 7\nspecies Steelhead\n\tv_var {V}\nend\n", HUGE_NUMBER,
     "v_var value 1.7e+38 outside 0 to 1000000", 3, "0", "1000000",
     [] { return specs[1].stock.v_var; }},
    {"stock migration spread", "version 7\nstock Wild_Stock\n\tmigr_var_coef_mean {V}\nend\n", "-1",
     "migr_var_coef_mean value -1 outside 0 to 1000", 3, "0", "1000",
     [] { return stocks[0]->migr_var_coef_mean; }},
    {"predation coefficient", "version 7\nspecies Steelhead\n\tforebay_pred_coef_mean {V}\nend\n",
     "20000", "forebay_pred_coef_mean value 20000 outside 0 to 10000", 3, "0", "10000",
     [] { return specs[1].forebay_pred_coef_mean; }},
    // Releases (a negative number of fish has its own message).
    {"release number",
     "version 7\nrelease Steelhead Fork_Site 120\n\tnumber [0] 10\n\t[1] {V}\nend release\n",
     HUGE_NUMBER, "number value 1.7e+38 outside -3.4028235e+38 to 1000000000", 4, "0", "1000000000",
     nullptr},
    {"release length",
     "version 7\nrelease Steelhead Fork_Site 120\n\tlength {V}\n\tnumber [0] 10\nend release\n",
     "20000", "length value 20000 outside 0 to 10000", 3, "0", "10000",
     nullptr},
    // Reaches.
    {"reach flow", "version 7\nreach Fork_Reach\n\tflow [0:9] 100\n\t[10:365] {V}\nend\n", "-3",
     "flow value -3 outside 0 to 10000", 4, "0", "10000",
     [] { return seg("Fork Reach")->reach->flow[365]; }},
    {"reach loss", "version 7\nreach Fork_Reach\n\tloss [*] {V}\nend\n", "-20000",
     "loss value -20000 outside -10000 to 10000", 3, "-10000", "10000",
     [] { return seg("Fork Reach")->reach->loss[0]; }},
    {"reach elevation change", "version 7\nreach Fork_Reach\n\televation_change [3] {V}\nend\n",
     "5000", "elevation_change value 5000 outside -1000 to 1000", 3, "-1000", "1000",
     [] { return seg("Fork Reach")->reach->elevation_change[3]; }},
    {"reach temperature change", "version 7\nreach Fork_Reach\n\tdelta_water_temp [*] {V}\nend\n",
     "60", "delta_water_temp value 60 outside -50 to 50", 3, "-50", "50",
     [] { return seg("Fork Reach")->reach->delta_water_temp[0]; }},
    {"reach gas", "version 7\nreach Fork_Reach\n\toutput_gas on [*] {V}\nend\n", "2000",
     "output_gas value 2000 outside 0 to 1000", 3, "0", "1000",
     [] { return seg("Fork Reach")->reach->output_gas ? seg("Fork Reach")->reach->output_gas[7] : -1.0f; }},
    {"reach gas exchange", "version 7\nreach Fork_Reach\n\tgas_theta {V}\nend\n", "-0.1",
     "gas_theta value -0.1 outside 0 to 100", 3, "0", "100",
     [] { return seg("Fork Reach")->reach->gas_theta; }},
    {"reach predator density", "version 7\nreach Fork_Reach\n\tpred_mean Steelhead {V}\nend\n",
     HUGE_NUMBER, "pred_mean value 1.7e+38 outside 0 to 10000000", 3, "0", "10000000",
     [] { return seg("Fork Reach")->reach->pred_mean[1]; }},
    {"reach predator distribution", "version 7\nreach Fork_Reach\n\tpred_dist {V}\nend\n", "30",
     "pred_dist value 30 outside -20 to 20", 3, "-20", "20",
     [] { return seg("Fork Reach")->reach->pred_dist; }},
    // Headwaters: the temperature that turned the passage into NaN.
    {"headwater temperature",
     "version 7\nheadwater Main_Headwater\n\twater_temp [0:6] 5.0\n\t\t[7:365] {V}\nend\n",
     HUGE_NUMBER, "water_temp value 1.7e+38 outside -5 to 50", 4, "-5", "50",
     [] { return seg("Main Headwater")->headw->water_temp[2 * 300]; }},
    {"headwater flow", "version 7\nheadwater Main_Headwater\n\tflow [*] {V}\nend\n", "10001",
     "flow value 10001 outside 0 to 10000", 3, "0", "10000",
     [] { return seg("Main Headwater")->headw->flow[0]; }},
    {"headwater modulation", "version 7\nheadwater Main_Headwater\n\tmod_ou_r {V}\nend\n", "1.5",
     "mod_ou_r value 1.5 outside 0 to 1", 3, "0", "1",
     [] { return seg("Main Headwater")->headw->mod_ou_r; }},
    {"headwater modulation shape", "version 7\nheadwater Main_Headwater\n\tmod_coeffs_a 1 {V}\nend\n",
     "-5000", "mod_coeffs_a value -5000 outside -1000 to 1000", 3, "-1000", "1000",
     [] { return seg("Main Headwater")->headw->mod_coeffs_a[1]; }},
    // Dams.
    {"dam mortality", "version 7\ndam Lower_Dam\n\tturbine_mort_mean Steelhead {V}\nend\n", "1.2",
     "turbine_mort_mean value 1.2 outside 0 to 1", 3, "0", "1",
     [] { return steelhead_at("Lower Dam").turbine_mort_mean; }},
    {"dam guidance", "version 7\ndam Lower_Dam\n\tday_fge_mean Steelhead {V}\nend\n", "-0.1",
     "day_fge_mean value -0.1 outside 0 to 1", 3, "0", "1",
     [] { return steelhead_at("Lower Dam").day_fge_mean; }},
    {"dam transit time", "version 7\ndam Lower_Dam\n\tmean_forebay_transit_time Steelhead {V}\nend\n",
     "10000", "mean_forebay_transit_time value 10000 outside 0 to 8784", 3, "0", "8784",
     [] { return steelhead_at("Lower Dam").mean_forebay_transit_time; }},
    {"dam predator density", "version 7\ndam Lower_Dam\n\tpred_density_tailrace Steelhead {V}\nend\n",
     "-4", "pred_density_tailrace value -4 outside 0 to 10000000", 3, "0", "10000000",
     [] { return steelhead_at("Lower Dam").pred_density_tailrace; }},
    {"dam predation probability", "version 7\ndam Lower_Dam\n\tpredation_prob Steelhead 1 1 {V} 1\nend\n",
     "7", "predation_prob value 7 outside 0 to 1", 3, "0", "1",
     [] { return steelhead_at("Lower Dam").predation_prob[2]; }},
    {"dam flow", "version 7\ndam Lower_Dam\n\tflow [*] {V}\nend\n", HUGE_NUMBER,
     "flow value 1.7e+38 outside 0 to 10000", 3, "0", "10000",
     [] { return seg("Lower Dam")->dam->flow[200]; }},
    {"dam capacity", "version 7\ndam Lower_Dam\n\tpowerhouse_capacity {V}\nend\n", "-1",
     "powerhouse_capacity value -1 outside 0 to 10000", 3, "0", "10000",
     [] { return seg("Lower Dam")->dam->powerhouse_capacity; }},
    {"dam entrainment", "version 7\ndam Lower_Dam\n\tk_entrain {V}\nend\n", "-2",
     "k_entrain value -2 outside 0 to 100", 3, "0", "100",
     [] { return seg("Lower Dam")->dam->k_entrain; }},
    {"dam tailrace length", "version 7\ndam Lower_Dam\n\ttailrace_length {V}\nend\n", "200000",
     "tailrace_length value 200000 outside 0 to 100000", 3, "0", "100000",
     [] { return seg("Lower Dam")->dam->tailrace_length; }},
    {"dam planned spill", "version 7\ndam Lower_Dam\n\tplanned_spill 0:365 = {V}\nend\n", "-1",
     "planned spill -1 below 0", 3, "0", "1.5",  // above 1 the spill is set to 1, and said so
     [] { return seg("Lower Dam")->dam->planned_spill->value; }},
    // Transport (each block builds a new record from the defaults).
    {"transport fraction",
     "version 7\ndam Upper_Dam\n\ttransport\n\t\thfl_passed_perc {V}\n"
     "\t\trelease_point Mouth_Reach\n\tend transport\nend\n",
     "80", "hfl_passed_perc value 80 outside 0 to 1", 4, "0", "1",
     [] { return seg("Upper Dam")->dam->transport->hfl_passed_perc; }, false},
};

// Each row of the table is one test parameter; read_whole_file and problems come from
// DataFileFixture.
class DataFileRangeTest : public DataFileFixture, public ::testing::WithParamInterface<RangeCase> {
protected:
    // Puts the value in place of the first "{V}"; every text in the table holds exactly one, so
    // find never fails here.
    static std::string with_value(std::string text, const char *value)
    {
        const size_t at = text.find("{V}");
        return text.replace(at, 3, value);
    }
};

TEST_P(DataFileRangeTest, ValueOutsideItsRangeIsRefusedAtItsLine)
{
    // The row that this instance runs.
    const RangeCase &c = GetParam();
    // A first read stores the range's low end, so "not taken" is visible.
    ASSERT_EQ(read_whole_file("low.dat", with_value(c.text, c.low)), "");
    // Without a stored accessor there is nothing to compare, and before stays 0.
    const float before = c.stored ? c.stored() : 0.0f;
    const std::string problems = read_whole_file("ranges.dat", with_value(c.text, c.bad));
    const std::string expected = std::string("ERROR: ") + c.message + ": not taken\nERROR: \tLine: " +
                                 std::to_string(c.line) + ", File: {ranges.dat}\n";
    // Only the start of the transcript is compared, since a refusal can be followed by further
    // messages, as the transport rows are.
    EXPECT_EQ(problems.substr(0, expected.size()), expected) << problems;
    if (c.stored) {
        // The bad value never reached its field; std::stof turns HUGE_NUMBER into 1.7e38, which is
        // still finite as a float.
        EXPECT_NE(c.stored(), std::stof(c.bad));
        // Transport rows build a new record for each block, so there the earlier value cannot be
        // expected to remain.
        if (c.keeps_earlier) {
            EXPECT_EQ(c.stored(), before);
        }
    }
}

// Both ends of each range are read without a word and stored exactly.
TEST_P(DataFileRangeTest, EndsOfTheRangeAreTaken)
{
    const RangeCase &c = GetParam();
    // Each end is read as a whole file of its own, so the two reads do not depend on each other.
    for (const char *value : {c.low, c.high}) {
        EXPECT_EQ(read_whole_file("ends.dat", with_value(c.text, value)), "") << value;
        if (c.stored) {
            // The comparison is exact, since a value written in the file must come back as the
            // same float that std::stof gives for its text.
            EXPECT_EQ(c.stored(), std::stof(value)) << value;
        }
    }
}

// Each row's name becomes the name of its test instance.
INSTANTIATE_TEST_SUITE_P(Values, DataFileRangeTest, ::testing::ValuesIn(range_cases),
                         [](const ::testing::TestParamInfo<RangeCase> &info) {
                             std::string name = info.param.name;
                             // Any character that is not a letter or a digit becomes an
                             // underscore, so "reach flow" becomes "reach_flow"; the names in the
                             // table are unique, so the instance names are too.
                             for (char &ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

} // namespace
