// Token builder: the look of every equation editor's curve token and the
// three plain dam series, filled from the dam's records.
#include "graphs/data/token_builder.h"

#include <memory>

#include <gtest/gtest.h>

#include "app/data_container.h"
#include "app/data_control.h"
#include "engine/records.h"
#include "support/fixture_river.h"

namespace {

// Each test gets a freshly built fixture river. TearDown purges the cached day series before it
// destroys the river.
class TokenBuilder : public ::testing::Test {
protected:
    void SetUp() override { FixtureRiver::build(); }
    void TearDown() override
    {
        GEPurgeAllIDCs_.notify(); // no cached day series outlive the river
        FixtureRiver::destroy();
    }
};

TEST_F(TokenBuilder, EquationTokensTable)
{
    // Each row pairs an equation request id with the look its token must have. Every x axis runs
    // from 0 to the row's point count, so xMax is checked against points.
    struct Case {
        int id;
        const char *prefix;
        int mapType, points;
        const char *xText, *yText;
        double yMax;
        int help;
    } cases[] = {
        {4108, "Gas Distribution", 10, 100, "distance along reach (mi)  -  red=left, blue=right", "% TDG Sat > 100", 40,
         58},
        {4300, "Dam Spill Equation", 50, 100, "% river spilled", "% passage in spill", 100, 21},
        {4301, "TDG Saturation > 100% Equation (Day)", 50, 250, "kcfs spilled", "% TDG saturation above 100", 40, 24},
        {4302, "Night Fge Equation", 50, 100, "fish age since smoltification (days)", "% passage in bypass", 100, 25},
        {4303, "Transport Mortality Equation", 50, 100, "water particle travel time", "% transport mortality", 100,
         22},
        {4304, "Dam Delay Equation", 50, 24, "time of day", "delay prob", 1, 23},
        {4305, "TDG Saturation > 100% Equation (Night)", 50, 250, "kcfs spilled", "% TDG saturation above 100", 40,
         41},
        {4306, "TDG Saturation > 100% Equation (Backup)", 50, 250, "kcfs spilled", "% TDG saturation above 100", 40,
         51},
        {4350, "Gas Mortality", 50, 50, "% TDG Sat > 100", "% mort / day", 20, 26},
        {4351, "Population Density vs. Depth", 50, 100, "depth (ft)", "pop density (%/v.ft)", 15, 27},
        {4352, "Migration", 50, 170, "Julian Day", "mi / day", 30, 28},
        {4353, "Predator Temperature Response", 50, 61, "Temperature (deg C)", "Pred Tmp Rsp", 100, 89},
        {4354, "Simple Mortality", 50, 100, "days since onset of migration", "mortality fraction per day", 1, 87},
        {4355, "FLUSH Transport Merit (D)", 50, 100, "survival fraction in-river", "merit of transport (D)", 2, 88},
    };
    // Int slot 0 of the container becomes the token's requestId (12 below). String slot 2 is
    // appended to every title after the prefix and one blank.
    datContainer eq(35, 13, 3);
    eq.setInt(0, 12);
    eq.setString(2, "Y = b*X + a*(1 - exp(-k*X))");
    // The builder is a single shared instance: two calls return the same pointer.
    ZatGraphDataTokenBuilder *b = ZatGraphDataTokenBuilder::instance();
    EXPECT_EQ(b, ZatGraphDataTokenBuilder::instance());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        // getToken hands over a new token or null. The unique_ptr frees each one before the next
        // row.
        std::unique_ptr<ZatGraphDataToken> t(b->getToken(c.id, &eq));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->getGraphTitle(), std::string(c.prefix) + " Y = b*X + a*(1 - exp(-k*X))");
        EXPECT_EQ(t->requestId, 12);
        EXPECT_EQ(t->mapObjectType, c.mapType);
        EXPECT_EQ(t->nPoints, c.points);
        EXPECT_EQ(t->xMin, 0.0);
        EXPECT_EQ(t->xMax, c.points);
        EXPECT_EQ(t->xAxisText, c.xText);
        EXPECT_EQ(t->yAxisText, c.yText);
        EXPECT_EQ(t->yMin, 0.0);
        EXPECT_EQ(t->yMax, c.yMax);
        EXPECT_EQ(t->helpPage, c.help);
        // Equation tokens carry only their look: no series and no values until something fills
        // them.
        EXPECT_EQ(t->yScaleMode, 0);
        EXPECT_EQ(t->nSeries, 0);
        EXPECT_TRUE(t->values.empty());
    }
    // These ids sit just outside the equation table: 4107 below 4108, 4309 past 4306, 4356 past
    // 4355. 0 and 4000 are outside it altogether.
    for (int id : {0, 4000, 4107, 4309, 4356})
        EXPECT_EQ(b->getToken(id, &eq), nullptr) << id;
    // A null container yields null even for the valid id 4300. The cast selects the container
    // overload rather than the site-name one.
    EXPECT_EQ(b->getToken(4300, static_cast<datContainer *>(nullptr)), nullptr);
}

TEST_F(TokenBuilder, DamSeriesFromTheRecords)
{
    // Forebay depth rises by 1/8 a day, so its greatest value is the last day: 100 + 365/8 =
    // 145.625. Tailrace depth cycles as 50 − d%9, so its greatest is 50, on day 0.
    river_segment *dam = FixtureRiver::seg("Lower Dam");
    for (int d = 0; d < 366; ++d) {
        dam->dam->fb_depth[d] = 100.0f + static_cast<float>(d) / 8;
        dam->dam->tr_depth[d] = 50.0f - static_cast<float>(d % 9);
    }
    ZatGraphDataTokenBuilder *b = ZatGraphDataTokenBuilder::instance();
    // For 4006 no day values are seeded, so every point is 0 and the y range falls back to 10.
    struct Case {
        int id;
        const char *title, *legend;
        int help;
        const float *days; // null: all zero
    } cases[] = {
        {4004, "Dam Forebay Depth Lower Dam", "Depth", 29, dam->dam->fb_depth},
        {4005, "Dam Tailrace Depth Lower Dam", "Depth", 30, dam->dam->tr_depth},
        {4006, "Dam Drop Ratio (calc during simulation) Lower Dam", "Drop Ratio", 31, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        // This is the site-name overload of getToken; its third argument is null here.
        std::unique_ptr<ZatGraphDataToken> t(b->getToken(c.id, "Lower Dam", nullptr));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->getGraphTitle(), c.title);
        EXPECT_EQ(t->legends, std::vector<std::string>{c.legend});
        EXPECT_EQ(t->helpPage, c.help);
        EXPECT_EQ(t->requestId, c.id);
        EXPECT_EQ(t->mapObjectType, 50);
        EXPECT_EQ(t->nSeries, 1);
        EXPECT_EQ(t->nPoints, 366);
        EXPECT_EQ(t->xMax, 366.0);
        ASSERT_EQ(t->values.size(), 366u);
        // top starts at 0, so an all-zero series leaves it at 0 and the expected yMax becomes the
        // fallback of 10 instead.
        double top = 0;
        for (int d = 0; d < 366; ++d) {
            const double want = c.days ? c.days[d] : 0.0;
            top = std::max(top, want);
            ASSERT_EQ(t->at(d), want) << d;
        }
        EXPECT_EQ(t->yMax, c.days ? top : 10.0);
        // A fill is the base's: the values stay.
        EXPECT_EQ(t->Fill("Upper Dam", nullptr), 0);
        // After Fill with "Upper Dam", day 100 still holds the Lower Dam value. For the forebay
        // that is 100 + 100/8 = 112.5.
        EXPECT_EQ(t->at(100), c.days ? c.days[100] : 0.0);
    }
    // Null comes back for a site the test uses as a reach, for an unknown site, and for a null
    // name. 4007 is also refused here, although makeSiteToken below accepts it.
    EXPECT_EQ(b->getToken(4004, "Fork Reach", nullptr), nullptr);
    EXPECT_EQ(b->getToken(4005, "No Dam", nullptr), nullptr);
    EXPECT_EQ(b->getToken(4006, nullptr, nullptr), nullptr);
    EXPECT_EQ(b->getToken(4007, "Lower Dam", nullptr), nullptr);
}

TEST_F(TokenBuilder, SiteTokenForEveryGraphRequestId)
{
    struct Case {
        int id;
        const char *site;
        const char *titlePrefix;
    } cases[] = {
        {4000, "Lower Dam", "Spill fraction for"},
        {4001, "Lower Dam", "Flow for"},
        {4002, "Upper Dam", "Outflow for"},
        {4003, "Lower Dam", "TDG Saturation > 100% Output for"},
        {4004, "Lower Dam", "Dam Forebay Depth"},
        {4005, "Lower Dam", "Dam Tailrace Depth"},
        {4006, "Lower Dam", "Dam Drop Ratio (calc during simulation)"},
        {4007, "Upper Dam", "Basin Volume for"},
        {4008, "Lower Dam", "Water Temperature (C) for"},
        {4100, "Fork Reach", "Elevation Change for"},
        {4102, "Fork Reach", "Reach Velocity for"},
        {4103, "Fork Reach", "Loss for"},
        {4104, "Fork Reach", "Water Temperature (C) for"},
        {4106, "Fork Reach", "TDG Saturation > 100% Output for"},
        {4107, "Fork Reach", "Flow for"},
        {4200, "Main Headwater", "Flow for"},
        {4202, "Main Headwater", "Water Temperature for"},
        {4400, "Lower Dam", "Passage for"},
        {4401, "Fork Reach", "Passage for"},
        {4402, "Lower Dam", "Bypass Passage for"},
        {4403, "Lower Dam", "Spillway Passage for"},
        {4404, "Lower Dam", "Transport Passage for"},
        {4405, "Lower Dam", "Turbine Passage for"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        // makeSiteToken builds one token per graph request id. Its title is the prefix, a blank
        // and the site, and it holds nSeries × 366 day values.
        std::unique_ptr<ZatGraphDataToken> t(makeSiteToken(c.id, c.site));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->getGraphTitle(), std::string(c.titlePrefix) + " " + c.site);
        EXPECT_EQ(t->siteFound, 1);
        EXPECT_EQ(t->values.size(), static_cast<size_t>(t->nSeries * 366));
    }
    // 4101, 4105 and 4201 fall in the gaps between site ids. 4108 and 4300 are equation ids, and
    // 4500 and 428 lie outside every range.
    for (int id : {0, 4101, 4105, 4201, 4108, 4300, 4500, 428})
        EXPECT_EQ(makeSiteToken(id, "Lower Dam"), nullptr) << id;
    // A null site name yields no token even for a valid id.
    EXPECT_EQ(makeSiteToken(4001, nullptr), nullptr);
}

} // namespace
