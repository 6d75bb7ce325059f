// The inputs in force saved across a Monte Carlo run: after the run has read
// other data files, the values the user had are back, and so are the
// places they were set (a file's line or a window), never the temporary
// file they were read back from, which is gone.
#include "app/inputs_in_force.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "app/app_test_util.h"
#include "app/idc_select.h"
#include "engine/defaults.h"
#include "engine/log.h"
#include "files/datafile.h"
#include "support/scratch_cwd.h"

namespace {

class InputsInForceTest : public RiverControlsInScratchDir {
protected:
    InputsInForceTest() : RiverControlsInScratchDir("quelp_inputs_") {}
};

TEST_F(InputsInForceTest, AfterTheRunARefusedValueNamesWhereTheUserSetIt)
{
    // The user's file, then the day mean set in the FGE window.
    std::ofstream("base.dat") << "version 7\n"
                                 "dam Lower_Dam\n"
                                 "\tday_fge_mean Chinook_1 0.55\n"
                                 "\tday_fge_low Chinook_1 0.45\n"
                                 "\tday_fge_high Chinook_1 0.65\n"
                                 "end dam\n";
    // An alternative's year file, as the run reads it.
    std::ofstream("year.dat") << "version 7\n\n\n"
                                 "dam Lower_Dam\n"
                                 "\tday_fge_mean Chinook_1 0.5\n"
                                 "\tday_fge_low Chinook_1 0.4\n"
                                 "\tday_fge_high Chinook_1 0.6\n"
                                 "end dam\n";
    {
        LogCapture reading;
        ASSERT_EQ(parse_datafile("base.dat", 0, 0), 1);
        ASSERT_EQ(reading.problems(), "");
    }
    idcFGE_.Setup();
    datContainer *fge = idcFGE_.GetData("Lower Dam", "Chinook 1");
    ASSERT_NE(fge, nullptr);
    fge->setDouble(0, 0.6000001);
    idcFGE_.ApplyData(fge);
    const std::vector<triple_places> before = all_value_places();

    utInputsInForce inputs;
    ASSERT_TRUE(inputs.save());
    {
        LogCapture reading;
        ASSERT_EQ(parse_datafile("year.dat", 0, 0), 1);
        ASSERT_EQ(reading.problems(), "");
    }
    ASSERT_TRUE(inputs.restore());

    EXPECT_TRUE(all_value_places() == before);
    LogCapture log;
    EXPECT_EQ(stochastic_param_check(), 1);
    // The file by its absolute path: the scratch directory lies outside the
    // directory the test started in.
    const std::string base = "File: {" + (dir_ / "base.dat").string() + "}";
    EXPECT_EQ(log.text(), "ERROR: bad stochastic param daytime fge for Chinook 1 at Lower Dam.\n"
                          "\t-->mean not in range 0.500000 <= mean <= 0.600000\n"
                          "ERROR: \tLine: 4, " + base + "\n"
                          "ERROR: \tLine: 5, " + base + "\n"
                          "ERROR: \tSet in the window: {Dam > FGE}\n");
}

// Values a data file leaves out where they are the river's and the
// defaults' come back too when the run changed them: a dam's one
// powerhouse's priority, a species' predator mortality coefficient, the
// report date.
TEST_F(InputsInForceTest, ValuesLeftOutAtTheirDefaultsComeBack)
{
    river_segment *upper = find_seg_by_name(river_mouth, DAM_SEG, "Upper Dam");
    ASSERT_NE(upper, nullptr);
    ASSERT_EQ(upper->dam->additional_powerhouse, nullptr);
    const int32_t priority = upper->dam->powerhouse_priority;
    const float coefficient = specs[0].time_coef_v16;
    const std::string date = current->rt_report_date;
    utInputsInForce inputs;
    ASSERT_TRUE(inputs.save());
    std::ofstream("year.dat") << "version 7\nrt_report_date May_1\n"
                                 "species Chinook_1\n\ttime_coef_v16 0.5\nend species\n"
                                 "dam Upper_Dam\n\tpowerhouse_priority 2\nend dam\n";
    {
        LogCapture reading;
        ASSERT_EQ(parse_datafile("year.dat", 1, 0), 1);
        ASSERT_EQ(reading.problems(), "");
    }
    ASSERT_NE(upper->dam->powerhouse_priority, priority);
    ASSERT_TRUE(inputs.restore());
    EXPECT_EQ(upper->dam->powerhouse_priority, priority);
    EXPECT_EQ(specs[0].time_coef_v16, coefficient);
    EXPECT_EQ(current->rt_report_date, date);
}

// A river with another number of values by the time the inputs are read
// back (a stock more) gives no way to pair the saved places with the
// values: no place is left naming the temporary file, which is gone.
TEST_F(InputsInForceTest, AReadBackWithAnotherNumberOfValuesLeavesNoPlaceInTheTemporaryFile)
{
    utInputsInForce inputs;
    ASSERT_TRUE(inputs.save());
    const size_t stocksBefore = stocks.size();
    ASSERT_NE(new_global_stock("Extra_Stock"), 0);
    const bool restored = inputs.restore();
    stocks.resize(stocksBefore);
    ASSERT_TRUE(restored);
    std::vector<std::string> inTheTemporaryFile;
    for (const triple_places &t : all_value_places())
        for (const value_place &p : {t.low, t.mean, t.high})
            if (std::string(place_file_name(p.file)).find("quelp1-inputs-") != std::string::npos)
                inTheTemporaryFile.push_back(place_file_name(p.file) + std::string(" line ") + std::to_string(p.line));
    EXPECT_EQ(inTheTemporaryFile.size(), 0u) << inTheTemporaryFile.front();
}

// A temporary that cannot be removed is said, so the user may remove it:
// here the folder of the saved inputs holds a file of the user's.
TEST_F(InputsInForceTest, AFolderThatCannotBeRemovedIsSaid)
{
    const char *old = std::getenv("TMPDIR");
    const std::string oldTmp = old ? old : "";
    ASSERT_EQ(setenv("TMPDIR", dir_.c_str(), 1), 0);
    utInputsInForce inputs;
    const bool saved = inputs.save();
    if (old)
        setenv("TMPDIR", oldTmp.c_str(), 1);
    else
        unsetenv("TMPDIR");
    ASSERT_TRUE(saved);
    std::filesystem::path folder;
    for (const auto &e : std::filesystem::directory_iterator(dir_))
        if (e.path().filename().string().rfind("quelp1-inputs-", 0) == 0)
            folder = e.path();
    ASSERT_FALSE(folder.empty());
    std::ofstream(folder / "mine.txt") << "kept\n";
    LogCapture log;
    inputs.discard();
    EXPECT_TRUE(std::filesystem::exists(folder / "mine.txt"));
    EXPECT_NE(log.text().find("ERROR: " + folder.string() + ":"), std::string::npos) << log.text();
}

} // namespace
