// Per-game spill schedules: the fish spill slices of an hour list and its
// daily fraction, and the planned spill fraction per six-hour slice that an
// archive period's planned and over-generation spill give a dam.
#include "modes/game_spill.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/log.h"
#include "engine/period_list.h"
#include "engine/records.h"
#include "files/flow_archive.h"
#include "files/monte_records.h"
#include "support/fixture_river.h"
#include "support/period_lists.h"

namespace {

// The hour ranges alone, as the sub-list of one day span.
period_list_struct *make_hours(const std::vector<std::pair<int, int>> &hours)
{
    period_list_struct *day = make_period_list({{0, 0, 0.0f, hours}});
    period_list_struct *sub = day->sub_list;
    day->sub_list = nullptr;
    destroy_period_struct(day);
    if (sub != nullptr)
        sub->prev = nullptr;
    return sub;
}

struct HourCase {
    const char *name;
    std::vector<std::pair<int, int>> hours;
    int slices[4];
    double fraction;
    bool mismatch;  // the rounding is reported
    const char *said = ""; // the hours the warning says are taken
};

class FishHours : public ::testing::TestWithParam<HourCase> {};

TEST_P(FishHours, SlicesAndDailyFraction)
{
    const HourCase &c = GetParam();
    LogCapture log;
    period_list_struct *hours = make_hours(c.hours);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(fish_hour(hours, k), c.slices[k]) << "slice " << k;
    EXPECT_DOUBLE_EQ(daily_fraction(hours), c.fraction);
    EXPECT_EQ(log.count("spill schedule and dam time slice mismatch") > 0, c.mismatch) << log.text();
    if (c.mismatch) {
        EXPECT_EQ(log.count(c.said), 1) << log.text();
    }
    // The slices are taken: a warning, not an error.
    for (const auto &e : log.entries())
        EXPECT_EQ(e.level, L_WARNING) << e.text;
    destroy_period_struct(hours);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, FishHours,
    ::testing::Values(
        HourCase{"night_as_two_ranges", {{0, 6}, {18, 24}}, {1, 0, 0, 1}, 0.5, false},
        HourCase{"off_grid_rounded", {{2, 20}}, {1, 1, 1, 0}, 18.0 / 24.0, true,
                 "fish spill hours 2:20 taken as 0:18\n"},
        HourCase{"start_too_late_in_its_slice", {{4, 20}}, {0, 1, 1, 0}, 16.0 / 24.0, true,
                 "fish spill hours 4:20 taken as 6:18\n"},
        HourCase{"short_range_fills_no_slice", {{13, 14}}, {0, 0, 0, 0}, 1.0 / 24.0, true,
                 "fish spill hours 13:14 fill no six-hour slice, none taken\n"},
        HourCase{"late_start_in_a_short_range", {{16, 20}}, {0, 0, 0, 0}, 4.0 / 24.0, true,
                 "fish spill hours 16:20 fill no six-hour slice, none taken\n"},
        HourCase{"whole_day", {{0, 24}}, {1, 1, 1, 1}, 1.0, false},
        HourCase{"no_hours", {}, {0, 0, 0, 0}, 0.0, false}),
    [](const auto &info) { return std::string(info.param.name); });

// The answer follows the hours, not the address of the list: a list changed
// in place (as a freed list's memory reused by a new one) is rounded anew.
TEST(FishHoursCache, FollowsTheContentOfAReusedList)
{
    period_list_struct *hours = make_hours({{0, 6}});
    EXPECT_EQ(fish_hour(hours, 0), 1);
    EXPECT_EQ(fish_hour(hours, 3), 0);
    EXPECT_DOUBLE_EQ(daily_fraction(hours), 0.25);
    hours->start = 18;
    hours->end = 24;
    EXPECT_EQ(fish_hour(hours, 0), 0);
    EXPECT_EQ(fish_hour(hours, 3), 1);
    EXPECT_DOUBLE_EQ(daily_fraction(hours), 0.25);
    hours->end = 20;
    EXPECT_DOUBLE_EQ(daily_fraction(hours), 2.0 / 24.0);
    destroy_period_struct(hours);
}

// One dam with a flow of 100 kcfs every day, fish spill at night (hours
// 0-6 and 18-24: slices 0 and 3, half the day), an archive of one period.
class SpillSchedule : public ::testing::Test {
protected:
    void SetUp() override
    {
        FixtureRiver::build();
        dam = FixtureRiver::seg("Lower Dam");
        ASSERT_NE(dam, nullptr);
        for (float &f : dam->dam->flow)
            f = 100.0f;
        header.ndams = 1;
        header.dams = {dam};
    }
    void TearDown() override
    {
        FixtureRiver::destroy();
    }
    void schedules(const std::vector<period_span> &fish, const std::vector<period_span> &planned)
    {
        destroy_period_struct(dam->dam->fish_spill);
        destroy_period_struct(dam->dam->planned_spill);
        dam->dam->fish_spill = make_period_list(fish);
        dam->dam->planned_spill = make_period_list(planned);
    }
    void period(int start, int end)
    {
        header.periods = make_period_list({{start, end, 0.0f, {}}});
        header.nperiods = 1;
    }
    float slice(int day, int k) const
    {
        return dam->dam->planned_spill_fraction[4 * day + k];
    }

    river_segment *dam = nullptr;
    archive_header header;
};

struct ScheduleCase {
    const char *name;
    std::vector<period_span> fish;
    std::vector<period_span> planned;
    int first, last;  // the archive period
    game_spill row;   // planned, over, total (kcfs)
    int source;
    int result;
    float fish_value;   // fish slices on the period's first day
    float other_value;  // the other slices that day
    int last_set_day;   // last day of the period with a value (-1: none)
    const char *message;  // expected in the log ("" for none)
};

class SpillScheduleCases : public SpillSchedule, public ::testing::WithParamInterface<ScheduleCase> {};

TEST_P(SpillScheduleCases, SetsTheSlicesOfThePeriod)
{
    const ScheduleCase &c = GetParam();
    schedules(c.fish, c.planned);
    period(c.first, c.last);
    // Left-overs of an earlier game are cleared.
    for (float &f : dam->dam->planned_spill_fraction)
        f = 0.9f;
    LogCapture log;
    EXPECT_EQ(compute_spill_sched(dam, &header, &c.row, c.source), c.result) << log.text();

    EXPECT_NEAR(slice(c.first, 0), c.fish_value, 1e-5);
    EXPECT_NEAR(slice(c.first, 3), c.fish_value, 1e-5);
    EXPECT_NEAR(slice(c.first, 1), c.other_value, 1e-5);
    EXPECT_NEAR(slice(c.first, 2), c.other_value, 1e-5);
    for (int d = 0; d < DAYS_IN_SEASON; ++d) {
        const bool set = d >= c.first && d <= c.last_set_day;
        for (int k = 0; k < 4; ++k) {
            const float v = slice(d, k);
            ASSERT_TRUE(std::isfinite(v));
            if (!set) {
                ASSERT_EQ(v, 0.0f) << "day " << d << " slice " << k;
            }
        }
    }
    if (*c.message != '\0') {
        EXPECT_GT(log.count(c.message), 0) << log.text();
    }
    // A schedule that is set says at most a warning of what it took.
    if (c.result == 0) {
        EXPECT_EQ(log.count("ERROR"), 0) << log.text();
    }
}

const std::vector<period_span> night{{0, 365, 0.0f, {{0, 6}, {18, 24}}}};
const std::vector<period_span> planned_all{{0, 365, 0.3f, {}}};

INSTANTIATE_TEST_SUITE_P(
    Periods, SpillScheduleCases,
    ::testing::Values(
        // 0.2 x 100 x 10 / (10 x 0.5 x 100) = 0.4 in the fish slices.
        ScheduleCase{"archive_plan", night, planned_all, 10, 19, {0.2f, 0.0f, 100.0f}, 2, 0, 0.4f,
                     0.0f, 19, ""},
        // 0.4 + 0.4 / 0.5 = 1.2: fish slices 1, the rest 0.2 x 0.5 / 0.5.
        ScheduleCase{"overgeneration_overflows", night, planned_all, 10, 19,
                     {0.2f, 0.4f, 100.0f}, 2, 0, 1.0f, 0.2f, 19, ""},
        ScheduleCase{"plan_above_all_spill", night, planned_all, 10, 19, {0.6f, 0.0f, 100.0f}, 2,
                     0, 1.0f, 0.0f, 19, "inadequate spill schedule"},
        ScheduleCase{"nothing_from_archive", night, planned_all, 10, 19, {0.0f, 0.0f, 100.0f}, 2,
                     0, 0.0f, 0.0f, -1, ""},
        // User data: the dam's own planned value in its fish slices.
        ScheduleCase{"own_plan", night, planned_all, 10, 19, {0.2f, 0.0f, 100.0f}, 0, 0, 0.3f,
                     0.0f, 19, ""},
        // Own plan only where its entry lies; the rest of the period has no
        // fish spill hours and needs none.
        ScheduleCase{"own_plan_past_fish_hours", {{0, 14, 0.0f, {{0, 6}, {18, 24}}}},
                     {{0, 14, 0.3f, {}}}, 10, 19, {0.0f, 0.0f, 100.0f}, 0, 0, 0.3f, 0.0f, 14, ""},
        ScheduleCase{"fish_hours_elsewhere", {{200, 300, 0.0f, {{0, 6}, {18, 24}}}},
                     planned_all, 10, 19, {0.2f, 0.0f, 100.0f}, 2, 1, 0.0f, 0.0f, -1,
                     "unable to match fish spill period"},
        // Fish spill all day: over-generation has no other hours to go to.
        ScheduleCase{"fish_hours_all_day", {{0, 365, 0.0f, {{0, 24}}}}, planned_all, 10, 19,
                     {0.2f, 0.9f, 100.0f}, 2, 0, 1.0f, 1.0f, 19, ""},
        ScheduleCase{"no_plan_entry_overgeneration_only", night, {}, 10, 19,
                     {0.2f, 0.25f, 100.0f}, 2, 0, 0.5f, 0.0f, 19, "no planned spill hours"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SpillSchedule, PeriodPastTheSeasonIsCutWithAWarning)
{
    schedules(night, planned_all);
    period(360, 400);
    LogCapture log;
    game_spill row{0.0f, 0.2f, 100.0f};
    EXPECT_EQ(compute_spill_sched(dam, &header, &row, 2), 0);
    EXPECT_EQ(log.count("period data beyond last season day"), 1) << log.text();
    EXPECT_NEAR(slice(365, 0), 0.4f, 1e-5);
    EXPECT_NEAR(slice(359, 0), 0.0f, 1e-5);
}

TEST_F(SpillSchedule, EveryArchiveDamOfTheRiverGetsItsRow)
{
    schedules(night, planned_all);
    river_segment *upper = FixtureRiver::seg("Upper Dam");
    for (float &f : upper->dam->flow)
        f = 100.0f;
    destroy_period_struct(upper->dam->fish_spill);
    destroy_period_struct(upper->dam->planned_spill);
    upper->dam->fish_spill = make_period_list(night);
    upper->dam->planned_spill = make_period_list(planned_all);
    // Rows: an abbreviation the river lacks, the lower dam, the upper dam.
    header.dams = {nullptr, dam, upper};
    header.ndams = 3;
    header.periods = make_period_list({{0, 99, 0.0f, {}}, {100, 199, 0.0f, {}}});
    header.nperiods = 2;
    game_spills_table *spills = alloc_game_spills(3, 2);
    ASSERT_NE(spills, nullptr);
    spills->row(0)[0] = {0.9f, 0.0f, 100.0f};
    spills->row(1)[1] = {0.1f, 0.0f, 100.0f};
    spills->row(2)[0] = {0.3f, 0.0f, 100.0f};
    LogCapture log;
    EXPECT_EQ(monte_compute_spill_schedules(&header, spills, 2), &header);
    EXPECT_NEAR(dam->dam->planned_spill_fraction[4 * 50], 0.0f, 1e-6);
    EXPECT_NEAR(dam->dam->planned_spill_fraction[4 * 150], 0.2f, 1e-5);
    EXPECT_NEAR(upper->dam->planned_spill_fraction[4 * 50], 0.6f, 1e-5);
    EXPECT_NEAR(upper->dam->planned_spill_fraction[4 * 150], 0.0f, 1e-6);
    free_game_spills(spills);
}

} // namespace
