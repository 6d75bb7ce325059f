// Raw passage dump on the fixture river: which segments and tables are
// dumped, in which order, which statistic each table row holds, and which
// game's statistics fill them.
#include "files/raw_dump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/records.h"
#include "support/fixture_river.h"

namespace {

struct SegSetting {
    const char *segment;
    uint32_t settings;
};

class RawDump : public ::testing::Test {
protected:
    void SetUp() override
    {
        FixtureRiver::build();
        saved_raw_ = log_raw.load();
        // A third release above the upper dam; the list then reads Top Site,
        // Fork Site, Tributary Site.
        rel_site *top = new_release_site("Top Site");
        top->seg = FixtureRiver::seg("Main Headwater");
        release *r = construct_release();
        r->site = top;
        activate_release(r);
        for (release *rls = current->releases; rls; rls = rls->next) {
            ASSERT_EQ(alloc_seg_data(rls, 1), 1);
            float base = rls->site == top ? 10.0f : rls->site == FixtureRiver::site("Fork Site") ? 100.0f : 1000.0f;
            // Every statistic of a path element differs from the others, so
            // a getter that reads the wrong field shows.
            for (rls_seg *e = rls->path; e; e = e->next) {
                rls_stats &s = e->game_data[0]->stats;
                s.total = base + 1;
                s.mean = base + 2;
                s.bypass_in = base + 3;
                s.bypass_out = base + 4;
                s.turbine_in = base + 5;
                s.turbine_out = base + 6;
                s.spillway_in = base + 7;
                s.spillway_out = base + 8;
                s.transport_in = base + 9;
                s.transport_out = base + 10;
            }
        }
    }
    void TearDown() override
    {
        log_raw = saved_raw_;
        FixtureRiver::destroy();
    }

    static std::string dump(const std::vector<SegSetting> &settings, int game = 0)
    {
        for (river_segment *s = river_mouth; s; s = s->next) s->output_settings = 0;
        for (const SegSetting &s : settings) FixtureRiver::seg(s.segment)->output_settings = s.settings;
        char *buffer = nullptr;
        size_t size = 0;
        FILE *f = open_memstream(&buffer, &size);
        EXPECT_EQ(summary_dump(f, game), 1);
        std::fclose(f);
        std::string text(buffer, size);
        std::free(buffer);
        return text;
    }

    // Every piece stands between blanks in the file.
    static std::string pieces(const std::vector<std::string> &list)
    {
        std::string out;
        for (const std::string &p : list) out += " " + p + " ";
        return out;
    }

    int32_t saved_raw_ = 0;
};

const std::vector<std::string> header = {"\nData dump for the following (all) releases:\n",
                                         "Top Site\n", "Fork Site\n", "Tributary Site\n"};

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST_F(RawDump, TablesFollowTypeAndSettingsFromTheHeadwatersDown)
{
    struct Case {
        const char *name;
        int raw;
        std::vector<SegSetting> settings;
        std::vector<std::string> expected; // empty: nothing written
    };
    const Case cases[] = {
        {"raw switch off", 0, {{"Upper Dam", 7}}, {}},
        {"nothing flagged", 1, {}, {}},
        // The upper dam gets all five tables; only the top release passes
        // it, the releases starting below it show 0.
        {"dam with every table", 1, {{"Upper Dam", 7}},
         header + std::vector<std::string>{
                      "\nRaw Dump for Upper Dam\n",
                      "\nTotal Passage\n", "11", "0", "0", "\nMean Passage Day\n", "12", "0", "0", "\n",
                      "\nBypass Input\n", "13", "0", "0", "\nBypass Output\n", "14", "0", "0", "\n",
                      "\nTurbine Input\n", "15", "0", "0", "\nTurbine Output\n", "16", "0", "0", "\n",
                      "\nSpillway Input\n", "17", "0", "0", "\nSpillway Output\n", "18", "0", "0", "\n",
                      "\nPremort Transport\n", "19", "0", "0", "\nPostmort Transport\n", "20", "0", "0",
                      "\n"}},
        // The side branch comes before the segment below the confluence; a
        // reach with route tracking only gets the line naming it; a dam with
        // the transport bit only gets the transport table.
        {"side branch first", 1, {{"Lower Dam", 2}, {"Fork Reach", 4}, {"Tributary Reach", 1}},
         header + std::vector<std::string>{
                      "\nRaw Dump for Tributary Reach\n",
                      "\nTotal Passage\n", "0", "0", "1001", "\nMean Passage Day\n", "0", "0", "1002", "\n",
                      "\nRaw Dump for Fork Reach\n",
                      "\nRaw Dump for Lower Dam\n",
                      "\nPremort Transport\n", "19", "109", "1009", "\nPostmort Transport\n", "20", "110",
                      "1010", "\n"}},
    };
    for (const Case &c : cases) {
        log_raw = c.raw;
        EXPECT_EQ(dump(c.settings), c.expected.empty() ? "" : pieces(c.expected)) << c.name;
    }
}

// The header comes again with every dump of the whole river, and each piece
// also reaches the log at the raw-data level.
TEST_F(RawDump, EveryDumpHasItsHeaderAndIsLogged)
{
    log_raw = 1;
    LogCapture log;
    std::string first = dump({{"Fork Reach", 4}});
    std::string second = dump({{"Fork Reach", 4}});
    const std::string expected = pieces(header + std::vector<std::string>{"\nRaw Dump for Fork Reach\n"});
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, expected);
    EXPECT_EQ(log.count("Raw Dump for Fork Reach"), 2);
}

// A game's dump holds that game's statistics: its record's while it has
// one, else those kept when the game was pruned; 0 where the game has
// neither (a pruned game whose statistics were not kept).
TEST_F(RawDump, EachGameDumpsItsOwnStatistics)
{
    log_raw = 1;
    rls_seg *e = current->releases->path;
    while (e != nullptr && e->seg != FixtureRiver::seg("Upper Dam"))
        e = e->next;
    ASSERT_NE(e, nullptr) << "the top release passes the upper dam";
    ASSERT_EQ(current->releases->site->name, "Top Site");

    // Game 0 has been pruned to its kept statistics, game 1 to nothing,
    // game 2 still has its record; game 3 was never run.
    rls_stats kept;
    kept.total = 501;
    kept.mean = 502;
    kept.computed = 1;
    rls_stats not_kept;
    not_kept.computed = STATS_NOT_KEPT;
    e->kept_stats = {kept, not_kept};
    e->game_data.resize(3);
    e->spare = std::move(e->game_data[0]);
    e->game_data[2] = std::make_unique<rls_seg_data>();
    e->game_data[2]->stats.total = 701;
    e->game_data[2]->stats.mean = 702;

    const struct {
        int game;
        const char *total, *mean;
    } cases[] = {{0, "501", "502"}, {1, "0", "0"}, {2, "701", "702"}, {3, "0", "0"}};
    for (const auto &c : cases) {
        const std::string expected =
            pieces(header + std::vector<std::string>{"\nRaw Dump for Upper Dam\n", "\nTotal Passage\n",
                                                     c.total, "0", "0", "\nMean Passage Day\n", c.mean,
                                                     "0", "0", "\n"});
        EXPECT_EQ(dump({{"Upper Dam", 1}}, c.game), expected) << "game " << c.game;
    }
}
