// Invariants of the river's water that every computed season must keep:
// no NaN or infinity in any flow, depth, velocity, temperature or gas
// vector; flows at or above 0; spill, planned spill, powerhouse shares and
// daylight within 0..1; dissolved gas at or above 0; and the balance of
// water from segment to segment. Usable after any test that computes water
// on the river built in memory.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Every violation found on the segments from river_mouth, one line each
// ("<segment> <vector>[<index>] = <value>: <rule>"); empty when sound.
// At most `limit` lines are collected.
std::vector<std::string> water_invariant_violations(size_t limit = 20);

// Success when no invariant is violated, else a failure listing the first
// violations: EXPECT_TRUE(water_is_sound()).
::testing::AssertionResult water_is_sound();

// Water balance of a computed season on the segments from river_mouth: at
// every reach flow + loss equals what comes in from above (both branches
// at a confluence), every dam passes what its upper segment brings (its
// storage basin's release added below a headwater) and every additional
// powerhouse carries its dam's flow. One line per violation, at most
// `limit`; empty when balanced. Meaningful after a complete flow walk.
std::vector<std::string> water_balance_violations(size_t limit = 20);
// EXPECT_TRUE(water_is_conserved()) after compute_all_flow returned 0.
::testing::AssertionResult water_is_conserved();
