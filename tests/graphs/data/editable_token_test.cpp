// Editable graph data token on the fixture river: an edit reaches its data
// control's cache and, through Apply, the model; every token on the same
// control and site follows the cache; reset brings back the model's values.
#include "graphs/data/editable_token.h"

#include <gtest/gtest.h>

#include "app/app_test_util.h"
#include "app/idc_edit_graph.h"
#include "engine/records.h"
#include "support/fixture_river.h"

namespace {

// A one-series token of the reach flow loss, built as the input leaves are.
class LossToken : public ZatEditGraphDataToken {
public:
    // The size fields are set before `reserveZeros` and `Fill` run, so the token is one series of
    // 366 daily points when its values are read from the control for `site`.
    explicit LossToken(const char *site)
        : ZatEditGraphDataToken("Loss for", site, 4103, 10, &idcegFlowLoss_, 2)
    {
        nSeries = 1;
        nPoints = 366;
        xMax = 366.0;
        reserveZeros();
        legends.push_back("Loss Rate (kcfs)");
        Fill(site, nullptr);
    }
};

class EditToken : public RiverControls {
protected:
    void SetUp() override
    {
        RiverControls::SetUp();
        // The daily loss is (d mod 7) - 3, which repeats weekly through -3..3. Day 40 gives 5 - 3
        // = 2, so any change at that day is easy to see.
        for (int d = 0; d < 366; ++d)
            S("Fork Reach")->reach->loss[d] = static_cast<float>(d % 7) - 3.0f;
    }
};

TEST_F(EditToken, FillsFromTheControlAndScalesSigned)
{
    LossToken t("Fork Reach");
    EXPECT_EQ(t.inputFlag, 1);
    for (int d = 0; d < 366; ++d)
        ASSERT_EQ(t.at(d), static_cast<float>(d % 7) - 3.0f) << d;
    EXPECT_EQ(t.yMax, 3.0);
    EXPECT_EQ(t.yMin, -3.0);
    EXPECT_EQ(t.isDirty(), 0);
}

TEST_F(EditToken, EditThroughCacheAndApplyReachesTheModel)
{
    // Both tokens are on the same control and site, so an edit pushed by `a` must show up in `b`
    // through the control's cache.
    LossToken a("Fork Reach"), b("Fork Reach");
    Counter invalidA, invalidB, reloads;
    invalidA.watch(a.evInvalidate);
    invalidB.watch(b.evInvalidate);
    reloads.watch(GEUpdateAllDataTokens_);

    // A mouse edit: values changed, pending, then pushed with SetData.
    a.values[40] = 8.5;
    a.SetDirty();
    EXPECT_EQ(S("Fork Reach")->reach->loss[40], static_cast<float>(40 % 7) - 3.0f);
    // `SetData` moves the pending edit into the cache, clears `pending` and invalidates each token
    // once. `isDirty` stays 1, because the model still holds the old value.
    a.SetData();
    EXPECT_EQ(a.pending, 0);
    EXPECT_EQ(idcegFlowLoss_.GetData("Fork Reach")->getDouble(40), 8.5);
    EXPECT_EQ(b.at(40), 8.5); // the other window follows the cache
    EXPECT_EQ(invalidA.n, 1);
    EXPECT_EQ(invalidB.n, 1);
    EXPECT_EQ(a.isDirty(), 1);
    // The model is untouched until Apply.
    EXPECT_NE(S("Fork Reach")->reach->loss[40], 8.5f);

    // Both output flags are set first so the test can see `Apply` clear them.
    GOutputsValid_[0] = GOutputsValid_[1] = 1;
    // `Apply` writes the cache into the model, clears the output flags, fires the global reload
    // event once, clears dirty, and invalidates `a` a second time.
    a.Apply();
    EXPECT_EQ(S("Fork Reach")->reach->loss[40], 8.5f);
    EXPECT_EQ(GOutputsValid_[0], 0);
    EXPECT_EQ(GOutputsValid_[1], 0);
    EXPECT_EQ(reloads.n, 1);
    EXPECT_EQ(a.isDirty(), 0);
    EXPECT_EQ(invalidA.n, 2);

    // Unwatch before the counters go out of scope, so the events keep no link to them.
    invalidA.unwatch(a.evInvalidate);
    invalidB.unwatch(b.evInvalidate);
    reloads.unwatch(GEUpdateAllDataTokens_);
}

TEST_F(EditToken, PendingEditsArePushedBeforeFollowingAnotherSite)
{
    LossToken t("Fork Reach");
    t.values[10] = -9;
    t.SetDirty();
    // Following another site returns 1. The pending -9 on day 10 has already been pushed into the
    // Fork Reach cache, which the next check reads.
    EXPECT_EQ(t.Fill("Tributary Reach", nullptr), 1);
    EXPECT_EQ(idcegFlowLoss_.GetData("Fork Reach")->getDouble(10), -9.0);
    EXPECT_EQ(t.key, "Tributary Reach");
    EXPECT_EQ(t.at(10), S("Tributary Reach")->reach->loss[10]);
}

TEST_F(EditToken, CacheChangeDropsPendingEditsAndResetRestoresTheModel)
{
    LossToken t("Fork Reach");
    const double model10 = t.at(10);
    // The cache gets a new day-10 value while the token has its own unpushed edit at day 20. The
    // notify drops that edit and refills from the cache, so day 10 reads 4.0 and day 20 is back at
    // 20 mod 7 - 3 = 3.
    idcegFlowLoss_.ModifyCache("Fork Reach", 10, 4.0);
    t.values[20] = 6;
    t.SetDirty();
    idcegFlowLoss_.evCacheChanged.notify();
    EXPECT_EQ(t.pending, 0);
    EXPECT_EQ(t.at(10), 4.0);
    EXPECT_EQ(t.at(20), static_cast<float>(20 % 7) - 3.0f);

    t.Reset();
    EXPECT_EQ(t.at(10), model10);
    idcegFlowLoss_.ModifyCache("Tributary Reach", 1, 2.0);
    idcegFlowLoss_.ModifyCache("Fork Reach", 1, 2.0);
    // Two sites are cached here, yet one entry remains, refilled from the model: day 1 becomes 1
    // mod 7 - 3 = -2.
    t.ResetAll();
    EXPECT_EQ(idcegFlowLoss_.cacheCount(), 1); // refilled for the token's own site only
    EXPECT_EQ(t.at(1), static_cast<float>(1 % 7) - 3.0f);
}

TEST_F(EditToken, UnknownSiteFillsNothing)
{
    // An unknown site leaves `siteFound` at 0 and all values at zero. `Apply` and `Reset` are then
    // called only to show they run; a later `Fill` with a known site still succeeds.
    LossToken t("No Such Reach");
    EXPECT_EQ(t.siteFound, 0);
    EXPECT_EQ(t.isDirty(), 0);
    t.Apply(); // nothing to write
    t.Reset();
    for (int d = 0; d < 366; ++d)
        ASSERT_EQ(t.at(d), 0.0);
    EXPECT_EQ(t.Fill("Fork Reach", nullptr), 1);
    EXPECT_EQ(t.siteFound, 1);
}

TEST_F(EditToken, DestroyedTokenLeavesNoListener)
{
    // Constructing the token adds one listener on the cache-changed event, and destroying it
    // removes that listener. The notify afterwards runs with no listener of the dead token left.
    const int before = idcegFlowLoss_.evCacheChanged.count();
    {
        LossToken t("Fork Reach");
        EXPECT_EQ(idcegFlowLoss_.evCacheChanged.count(), before + 1);
    }
    EXPECT_EQ(idcegFlowLoss_.evCacheChanged.count(), before);
    idcegFlowLoss_.evCacheChanged.notify();
}

TEST_F(EditToken, SavedFileHasTheEditableHeader)
{
    LossToken t("Fork Reach");
    // `mkstemp` creates the file and its descriptor is closed at once, so `saveAs` writes the file
    // by its path.
    char path[] = "/tmp/quelp1-edit-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_EQ(t.saveAs(path), 0);
    FILE *f = std::fopen(path, "r");
    ASSERT_NE(f, nullptr);
    char line[200];
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "Loss for Fork Reach\n");
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "Loss Rate (kcfs)\n");
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    // The first data row is x = 0 with the day-0 loss of 0 mod 7 - 3 = -3.00.
    EXPECT_STREQ(line, "     0            -3.00   \n");
    std::fclose(f);
    std::remove(path);
}

} // namespace
