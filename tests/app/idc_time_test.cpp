// Time-of-day data control: the dam predation probabilities per six-hour
// block, set or incremented for one pair or every dam and species.
#include "app/idc_time.h"

#include <gtest/gtest.h>

#include "app/app_test_util.h"
#include "support/fixture_river.h"

namespace {

// Each test builds a fresh fixture river and counts cache-changed events; TearDown clears the
// cache before the river is destroyed.
class TimeOfDay : public ::testing::Test {
protected:
    idcPredatorProbability ctl{428};
    Counter changes;
    void SetUp() override
    {
        FixtureRiver::build();
        ctl.evCacheChanged.attach(new utMaplet0(&Counter::_cb, &changes));
    }
    void TearDown() override
    {
        ctl.ClearCache();
        FixtureRiver::destroy();
    }
    // Returns a reference so tests can both seed and read the model; species index 0 is "Chinook
    // 1" and 1 is "Steelhead", matching the mapping used below.
    float &prob(const char *dam, int spec, int block)
    {
        return FixtureRiver::seg(dam)->dam->species_data[static_cast<size_t>(spec)].predation_prob[block];
    }
    // Fills the key lists directly; until this runs they are empty, which is the state
    // AllDamsAndSpecies checks first.
    void fillKeys()
    {
        ctl.secondKeys = {"Chinook 1", "Steelhead"};
        ctl.firstKeys = {"Lower Dam", "Upper Dam"};
    }
};

TEST_F(TimeOfDay, RoundTrip)
{
    prob("Upper Dam", 1, 3) = 0.25f;
    datContainer *c = ctl.GetData("Upper Dam", "Steelhead");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getDouble(3), 0.25);
    // Argument order is index, all-dams flag, all-species flag, value, dam, species, add flag.
    ctl.ModifyCache(3, 0, 0, 0.9, "Upper Dam", "Steelhead", 0);
    ctl.ClearCache();
    EXPECT_EQ(prob("Upper Dam", 1, 3), 0.25f);
    ctl.ModifyCache(3, 0, 0, 0.9, "Upper Dam", "Steelhead", 0);
    // The purge empties the cache and drops the pending edit without writing it.
    GEPurgeAllIDCs_.notify();
    EXPECT_EQ(ctl.cacheCount(), 0);
    EXPECT_EQ(prob("Upper Dam", 1, 3), 0.25f);
    ctl.ModifyCache(3, 0, 0, 0.6, "Upper Dam", "Steelhead", 0);
    GOutputsValid_[0] = GOutputsValid_[1] = 1;
    ctl.ApplyCache();
    EXPECT_EQ(prob("Upper Dam", 1, 3), 0.6f);
    EXPECT_EQ(GOutputsValid_[0], 0);
    EXPECT_EQ(ctl.GetData("Fork Reach", "Steelhead"), nullptr);
    EXPECT_EQ(ctl.GetData("Upper Dam", "no such species"), nullptr);
    // An unknown species makes ModifyCache return 0.
    EXPECT_EQ(ctl.ModifyCache(0, 1, 1, 0.1, "Upper Dam", "no such species", 0), 0);
}

TEST_F(TimeOfDay, AddMode)
{
    struct Case {
        const char *name;
        double value;
        int add;
        double after;
        int modified;
    };
    const Case cases[] = {
        {"add", 0.1, 1, 0.25 + 0.1, 1},
        {"set", 0.1, 0, 0.1, 1},
        {"add_zero", 0.0, 1, 0.25, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        ctl.ClearCache();
        prob("Lower Dam", 0, 2) = 0.25f;
        datContainer *c = ctl.GetData("Lower Dam", "Chinook 1");
        changes.n = 0;
        // Adding zero still returns 1 and notifies, but leaves the container unmodified.
        EXPECT_EQ(ctl.ModifyCache(2, 0, 0, k.value, "Lower Dam", "Chinook 1", k.add), 1);
        EXPECT_DOUBLE_EQ(c->getDouble(2), k.after);
        EXPECT_EQ(c->modified, k.modified);
        EXPECT_EQ(changes.n, 1);
    }
}

TEST_F(TimeOfDay, AllDamsAndSpecies)
{
    // Before the window has filled the key lists the all-forms touch nothing
    // but still cache the given pair and notify.
    EXPECT_EQ(ctl.ModifyCache(1, 1, 0, 0.5, "Lower Dam", "Chinook 1", 0), 1);
    EXPECT_EQ(ctl.cacheCount(), 1);
    EXPECT_EQ(ctl.GetData("Lower Dam", "Chinook 1")->getDouble(1), prob("Lower Dam", 0, 1));
    EXPECT_EQ(changes.n, 1);

    fillKeys();
    struct Case {
        const char *name;
        int allDams, allSpecies;
        int cached;
    };
    const Case cases[] = {
        {"every_dam", 1, 0, 2},
        {"every_species", 0, 1, 2},
        {"every_pair", 1, 1, 4},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        ctl.ClearCache();
        changes.n = 0;
        // An increment reaches each container exactly once.
        EXPECT_EQ(ctl.ModifyCache(0, k.allDams, k.allSpecies, 0.125, "Lower Dam", "Chinook 1", 1), 1);
        EXPECT_EQ(ctl.cacheCount(), k.cached);
        EXPECT_EQ(changes.n, 1);
        for (int i = 0; i < ctl.cacheCount(); ++i) {
            datContainer *c = ctl.cacheAt(i);
            // The model has not been written yet, so it still holds the base value, and the
            // species index is derived from string slot 1.
            const double base =
                prob(c->getString(0).c_str(), c->getString(1) == "Chinook 1" ? 0 : 1, 0);
            EXPECT_DOUBLE_EQ(c->getDouble(0), base + 0.125) << c->getString(0) << "/" << c->getString(1);
        }
    }
}

} // namespace
