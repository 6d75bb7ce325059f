// The sample river and its season read into the model's records, as at
// start-up, with a private scratch directory for the files a test writes:
// the shared fixture of the data-file writer tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/defaults.h"
#include "engine/records.h"
#include "engine/run_state.h"
#include "files/datafile.h"
#include "files/output_helpers.h"
#include "files/parse_utils.h"
#include "files/river_desc.h"

class SampleModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char *tmp = std::getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/quelp_model_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override
    {
        destroy_river_records();
        clear_saved_comments();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // The sample river with its sample data, as at start-up (or the river
    // and season files a test set in river_ and season_).
    void load_sample()
    {
        destroy_river_records();
        reset_name_lists();
        clear_saved_comments();
        lock_output_settings = 0;
        ::testing::internal::CaptureStderr();
        int river = get_river_file((river_.empty() ? sample_river_file() : river_).c_str());
        std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_EQ(river, 0) << err;
        current = &run;
        init_quelp();
        ASSERT_EQ(parse_datafile((season_.empty() ? sample_season_file() : season_).c_str(), 1, 0), 1);
    }

    static std::string sample_river_file() { return std::string(QUELP_SOURCE_DIR) + "/data/tarnvale.desc"; }
    static std::string sample_season_file() { return std::string(QUELP_SOURCE_DIR) + "/data/base.dat"; }

    std::string dir_;
    std::string river_;   // empty: the sample river
    std::string season_;  // empty: the sample season
};
