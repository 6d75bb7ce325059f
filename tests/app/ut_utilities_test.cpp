// Season dates, segment look-up by name and type, and the run-active test.
#include "app/ut_utilities.h"

#include <string>

#include <gtest/gtest.h>

#include "engine/run_state.h"
#include "support/fixture_river.h"

namespace {

TEST(FormatDate, SeasonDays)
{
    struct Case {
        int day;
        const char *text;
    };
    const Case cases[] = {
        {0, "Jan 1"},     {30, "Jan 31"},  {31, "Feb 1"},     {59, "Feb 29"},  {60, "March 1"},
        {90, "March 31"}, {91, "April 1"}, {121, "May 1"},    {152, "June 1"}, {182, "July 1"},
        {213, "Aug 1"},   {244, "Sept 1"}, {273, "Sept 30"},  {274, "Oct 1"},  {305, "Nov 1"},
        {335, "Dec 1"},   {365, "Dec 31"}, {366, ""},         {-1, ""},
    };
    for (const Case &c : cases) {
        // Seeding the text with "stale" shows that the out-of-range days 366 and -1 clear it to
        // empty rather than leave it untouched, while the day passed in is still returned.
        std::string text = "stale";
        EXPECT_EQ(formatDate(c.day, &text), c.day);
        EXPECT_EQ(text, c.text) << "day " << c.day;
    }
}

class SegmentLookup : public ::testing::Test {
protected:
    // Each test gets a freshly built fixture river, so the rename of a segment in one test cannot
    // leak into the next.
    void SetUp() override { FixtureRiver::build(); }
    void TearDown() override { FixtureRiver::destroy(); }
};

TEST_F(SegmentLookup, NameAndTypeMustBothMatch)
{
    river_segment *dam = FixtureRiver::seg("Lower Dam");
    ASSERT_NE(dam, nullptr);
    EXPECT_EQ(getRiverSegmentHandle("Lower Dam", DAM_SEG), dam);
    EXPECT_EQ(getRiverSegmentHandle("Lower Dam", REACH_SEG), nullptr);
    // The name must match exactly: a different case or a prefix such as "Lower" finds nothing, and
    // a null name gives null.
    EXPECT_EQ(getRiverSegmentHandle("lower dam", DAM_SEG), nullptr);
    EXPECT_EQ(getRiverSegmentHandle("Lower", DAM_SEG), nullptr);
    EXPECT_EQ(getRiverSegmentHandle(nullptr, DAM_SEG), nullptr);
    EXPECT_EQ(getRiverSegmentHandle("Lower Dam Powerhouse 2", POWERHOUSE_SEG),
              FixtureRiver::seg("Lower Dam Powerhouse 2"));
}

TEST_F(SegmentLookup, ReachOfSameNameEarlierInListDoesNotHideTheDam)
{
    river_segment *reach = FixtureRiver::seg("Mouth Reach"); // first in the list
    river_segment *dam = FixtureRiver::seg("Lower Dam");
    // The reach comes first in the list, so giving it the dam's name shows the search skips a name
    // match of the wrong type.
    reach->seg_name = "Lower Dam";
    EXPECT_EQ(getRiverSegmentHandle("Lower Dam", DAM_SEG), dam);
    EXPECT_EQ(getRiverSegmentHandle("Lower Dam", REACH_SEG), reach);
}

TEST(IsRunning, FollowsTheRunningFlag)
{
    run_mode.running = 1;
    EXPECT_EQ(isRunning(), 1);
    // Setting the shared flag back to 0 leaves no run marked active for later tests.
    run_mode.running = 0;
    EXPECT_EQ(isRunning(), 0);
}

} // namespace
