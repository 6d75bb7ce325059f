/*
 * Checks that the version text is one fixed string returned at the same address on every call, and
 * that the run-state flags start at zero.
 */
#include "engine/run_state.h"

#include <gtest/gtest.h>

#include <string>

TEST(RunState, VersionTextIsStableAndCut)
{
    const char *first = get_program_version();
    EXPECT_STREQ(first, "QUELP v1.6.0 (Solaris 2.x)");
    EXPECT_EQ(first, get_program_version());
}

TEST(RunState, StartsIdle)
{
    EXPECT_EQ(run_mode.running.load(), 0);
    EXPECT_EQ(run_mode.mode.load(), 0);
    EXPECT_EQ(run_mode.job.load(), nullptr);
    EXPECT_EQ(lock_output_settings.load(), 0);
    EXPECT_STREQ(mortality_class_names[MORTALITY_SIMPLE], "simple");
}
