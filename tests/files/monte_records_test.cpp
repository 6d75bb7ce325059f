// Monte Carlo job records: a new job, archive names and defaults, the
// refused alternatives, the mapping of games onto archive games, the game
// spills table and copies of alternatives.
#include "files/monte_records.h"

#include "support/fixture_river.h"

#include <gtest/gtest.h>

namespace {

// A new job comes with flags 12, a count of zero and no alternatives, and is handed back to
// free_monte_object when done.
TEST(MonteRecords, NewJobIsEmpty)
{
    monte_object *job = make_monte_object();
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->flags, 12);
    EXPECT_EQ(job->count, 0);
    EXPECT_TRUE(job->alternatives.empty());
    free_monte_object(job);
}

TEST(MonteRecords, ArchiveNameChangeMarksTheAlternative)
{
    // Each row gives the archive name held before, the name passed to set_flow_archive, the name
    // expected after and the expected modified mark. A null name empties the archive name, and the
    // mark is set only when the name really changes, so setting the same name or emptying an empty
    // one leaves it 0.
    struct Case {
        const char *before;
        const char *name;
        const char *after;
        int modified;
    } cases[] = {
        {"a.arc", "a.arc", "a.arc", 0},
        {"a.arc", "b.arc", "b.arc", 1},
        {"", "b.arc", "b.arc", 1},
        {"a.arc", nullptr, "", 1},
        {"", nullptr, "", 0},
    };
    for (const Case &c : cases) {
        // A fresh alternative per row, so that a mark set by one row cannot be seen by the next.
        alternative_object alt;
        alt.flow_archive = c.before;
        set_flow_archive(&alt, c.name);
        EXPECT_EQ(alt.flow_archive, c.after) << c.before;
        EXPECT_EQ(alt.modified, c.modified) << c.before;
    }
}

TEST(MonteRecords, DefaultsTakeFlowsAndElevationsFromTheArchive)
{
    alternative_object alt;
    alt.spill_source = SPILL_FROM_ARCHIVE;
    // With the spill source set to SPILL_FROM_ARCHIVE beforehand, the defaults return 1, set the
    // flow source to 8 and the elevation source to 4, and put the spill source back to 0.
    EXPECT_EQ(set_altern_defaults(&alt), 1);
    EXPECT_EQ(alt.flow_source, 8);
    EXPECT_EQ(alt.spill_source, 0);
    EXPECT_EQ(alt.elev_source, 4);
}

TEST(MonteRecords, AlternativesThatCannotRunAreRefused)
{
    // An alternative is accepted only with a non-empty name and at least one year and one game;
    // every refusal writes exactly one ERROR line, every acceptance none.
    struct Case {
        const char *name;
        int years, games, ok;
    } cases[] = {
        {"a", 1, 1, 1}, {"a", 3, 20, 1}, {"", 1, 1, 0},
        {"a", 0, 1, 0}, {"a", -2, 1, 0}, {"a", 1, 0, 0},
    };
    for (const Case &c : cases) {
        alternative_object alt;
        alt.name = c.name;
        alt.years = c.years;
        alt.games = c.games;
        // Captured inside the loop so that the ERROR count covers this row's check alone.
        LogCapture log;
        EXPECT_EQ(check_alternative(&alt), c.ok) << c.name << c.years << c.games;
        EXPECT_EQ(log.count("ERROR"), c.ok ? 0 : 1);
    }
}

TEST(MonteRecords, GamesMapOntoArchiveGamesByRuns)
{
    // runs[i] is how many consecutive games draw on archive game i, so archive games with 0 runs
    // are skipped: {5, 0, 5} gives games 0 to 4 archive game 0 and games 5 to 9 archive game 2.
    struct Case {
        std::vector<int32_t> runs;
        std::vector<int> archive_games;  // for games 0, 1, ...; then -1
    } cases[] = {
        {{2, 0, 1}, {0, 0, 2}},
        {{5, 0, 5}, {0, 0, 0, 0, 0, 2, 2, 2, 2, 2}},
        {{0, 0, 3}, {2, 2, 2}},
        {{1, 1, 1, 1}, {0, 1, 2, 3}},
        {{0, 0}, {}},
    };
    for (const Case &c : cases) {
        multi_data m;
        m.runs = c.runs;
        // The archive game count matches the runs, one entry per archive game.
        m.archive_games = static_cast<int32_t>(c.runs.size());
        int n = static_cast<int>(c.archive_games.size());
        for (int g = 0; g < n; ++g)
            EXPECT_EQ(multi_archive_game(&m, g), c.archive_games[g]) << "game " << g;
        // One past the last game and any negative game both map to -1; with runs {0, 0} even game
        // 0 does.
        EXPECT_EQ(multi_archive_game(&m, n), -1);
        EXPECT_EQ(multi_archive_game(&m, -1), -1);
    }
}

TEST(MonteRecords, GameSpillsRowsArePeriodsWideAndZeroed)
{
    // Three rows of four periods; every cell starts with planned and total at 0.
    game_spills_table *t = alloc_game_spills(3, 4);
    ASSERT_NE(t, nullptr);
    for (int r = 0; r < 3; ++r)
        for (int p = 0; p < 4; ++p) {
            EXPECT_EQ(t->row(r)[p].planned, 0.0f);
            EXPECT_EQ(t->row(r)[p].total, 0.0f);
            // A distinct value per cell, 10 * r + p, so that rows overlapping in memory would show
            // up when read back below.
            t->row(r)[p].total = static_cast<float>(10 * r + p);
        }
    for (int r = 0; r < 3; ++r)
        for (int p = 0; p < 4; ++p)
            EXPECT_EQ(t->row(r)[p].total, static_cast<float>(10 * r + p));
    free_game_spills(t);
    // A negative row or period count gives no table, while a zero-sized table is still a table
    // that must be freed.
    EXPECT_EQ(alloc_game_spills(-1, 4), nullptr);
    EXPECT_EQ(alloc_game_spills(2, -1), nullptr);
    game_spills_table *empty = alloc_game_spills(0, 0);
    ASSERT_NE(empty, nullptr);
    free_game_spills(empty);
}

TEST(MonteRecords, CopiesOwnTheirGameMapping)
{
    // A copy or an assignment gets its own multi_data: changing the copy's runs or offsets leaves
    // the original's at 1 and 10.
    alternative_object alt;
    alt.name = "a";
    alt.input_files = {"x.dat"};
    alt.multi = std::make_unique<multi_data>();
    alt.multi->runs = {1, 2};
    alt.multi->offsets = {{10, 20}};
    alternative_object copy = alt;
    ASSERT_NE(copy.multi, nullptr);
    EXPECT_NE(copy.multi.get(), alt.multi.get());
    copy.multi->runs[0] = 9;
    copy.multi->offsets[0][0] = 99;
    EXPECT_EQ(alt.multi->runs[0], 1);
    EXPECT_EQ(alt.multi->offsets[0][0], 10);
    alternative_object assigned;
    assigned = alt;
    EXPECT_EQ(assigned.multi->runs, alt.multi->runs);
    // Freeing the original empties its name and input files and leaves its multi null, while the
    // assigned copy keeps both of its runs.
    free_alternative_object(&alt);
    EXPECT_EQ(alt.multi, nullptr);
    EXPECT_TRUE(alt.name.empty());
    EXPECT_TRUE(alt.input_files.empty());
    EXPECT_EQ(assigned.multi->runs.size(), 2u);
}

} // namespace
