// Compares two alternatives on every field an alternative file carries
// (the directory is where the file lies, not in it; the modified flag is
// the Monte Carlo tool's own state).
#pragma once

#include "files/monte_records.h"

#include <gtest/gtest.h>

inline void expect_same_alternative_fields(const alternative_object &got, const alternative_object &want)
{
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.flow_source, want.flow_source);
    EXPECT_EQ(got.spill_source, want.spill_source);
    EXPECT_EQ(got.elev_source, want.elev_source);
    EXPECT_EQ(got.flow_archive, want.flow_archive);
    EXPECT_EQ(got.years, want.years);
    EXPECT_EQ(got.input_files, want.input_files);
    EXPECT_EQ(got.games, want.games);
    ASSERT_EQ(got.multi != nullptr, want.multi != nullptr);
    if (want.multi) {
        EXPECT_EQ(got.multi->archive_games, want.multi->archive_games);
        EXPECT_EQ(got.multi->years, want.multi->years);
        EXPECT_EQ(got.multi->runs, want.multi->runs);
        EXPECT_EQ(got.multi->total_runs, want.multi->total_runs);
    }
}
