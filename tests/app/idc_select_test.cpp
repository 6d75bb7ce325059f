// Select data controls: every table's round trip for a pair of keys, the
// all-keys edits, and the dam-or-powerhouse key resolution.
#include "app/idc_select.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "app/app_test_util.h"
#include "app/idc_equation.h"
#include "support/fixture_river.h"

namespace {

class Selects : public RiverControls {
protected:
    // Each test starts with the key and label lists of all five controls filled.
    void SetUp() override
    {
        RiverControls::SetUp();
        // The casts give the initializer list a single element type.
        for (idcSelectBase *c : {static_cast<idcSelectBase *>(&idcReachPredDensity_),
                                 static_cast<idcSelectBase *>(&idcDamPredDensity_),
                                 static_cast<idcSelectBase *>(&idcDamMortality_),
                                 static_cast<idcSelectBase *>(&idcSeparationProb_),
                                 static_cast<idcSelectBase *>(&idcFGE_)})
            c->Setup();
    }
};

// cell is the container index that must mirror the model value field() points at.
struct SelectCase {
    const char *name;
    idcSelectBase *ctl;
    const char *key1, *key2;
    int cell;
    std::function<float *()> field;
};

TEST_F(Selects, RoundTripEveryTable)
{
    const SelectCase cases[] = {
        // Rows are the reaches in list order: Mouth, Fork, Tributary.
        {"reach_pred_density", &idcReachPredDensity_, "ALL", "Steelhead", 1,
         [] { return &S("Fork Reach")->reach->pred_mean[1]; }},
        // Two cells per dam in list order: Lower, Upper.
        {"dam_pred_forebay", &idcDamPredDensity_, "ALL", "Chinook 1", 2,
         [] { return &S("Upper Dam")->dam->species_data[0].pred_density_forebay; }},
        {"dam_pred_tailrace", &idcDamPredDensity_, "ALL", "Chinook 1", 1,
         [] { return &S("Lower Dam")->dam->species_data[0].pred_density_tailrace; }},
        {"bypass_mort_high", &idcDamMortality_, "Lower Dam", "Steelhead", 5,
         [] { return &S("Lower Dam")->dam->species_data[1].bypass_mort_high; }},
        {"transport_mort_mean", &idcDamMortality_, "Lower Dam Powerhouse 2", "Chinook 1", 9,
         [] { return &S("Lower Dam Powerhouse 2")->dam->species_data[0].transport_mort_mean; }},
        {"separation", &idcSeparationProb_, "Lower Dam Powerhouse 2", "all", 1,
         [] { return &S("Lower Dam Powerhouse 2")->dam->species_data[1].separation_prob; }},
        {"night_fge_low", &idcFGE_, "Upper Dam", "Steelhead", 4,
         [] { return &S("Upper Dam")->dam->species_data[1].night_fge_low; }},
    };
    for (const SelectCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Purging first makes GetData read the model fresh instead of returning a container cached
        // by an earlier case.
        GEPurgeAllIDCs_.notify();
        float *field = c.field();
        *field = 0.125f;
        datContainer *d = c.ctl->GetData(c.key1, c.key2);
        ASSERT_NE(d, nullptr);
        // The container holds one double per row and column label pair.
        EXPECT_EQ(d->lengthDoubleVec(), static_cast<int>(c.ctl->rowLabels.size() * c.ctl->columnLabels.size()));
        EXPECT_EQ(d->getDouble(c.cell), 0.125);

        // Two edits are discarded, one by ClearCache and one by the purge notification, so the
        // model value must still be 0.125.
        c.ctl->ModifyCache(c.key1, c.key2, c.cell, 0.5, 0, 0);
        c.ctl->ClearCache();
        c.ctl->ModifyCache(c.key1, c.key2, c.cell, 0.5, 0, 0);
        GEPurgeAllIDCs_.notify();
        EXPECT_EQ(*field, 0.125f);

        // Not refused above the range; narrowed to single precision.
        c.ctl->ModifyCache(c.key1, c.key2, c.cell, c.ctl->maxVal() + 0.1, 0, 0);
        GOutputsValid_[0] = GOutputsValid_[1] = 1;
        c.ctl->ApplyCache();
        // The stored value is the out-of-range sum narrowed to float.
        EXPECT_EQ(*field, static_cast<float>(c.ctl->maxVal() + 0.1));
        EXPECT_EQ(GOutputsValid_[0], 0);
        EXPECT_EQ(GOutputsValid_[1], 0);
    }
}

TEST_F(Selects, KeyLists)
{
    EXPECT_EQ(idcReachPredDensity_.firstKeys, (std::vector<std::string>{"ALL"}));
    EXPECT_EQ(idcReachPredDensity_.secondKeys, (std::vector<std::string>{"Chinook 1", "Steelhead"}));
    EXPECT_EQ(idcDamMortality_.firstKeys,
              (std::vector<std::string>{"Lower Dam", "Upper Dam", "Lower Dam Powerhouse 2"}));
    EXPECT_EQ(idcSeparationProb_.secondKeys, (std::vector<std::string>{"all"}));
    EXPECT_EQ(idcSeparationProb_.rowLabels, (std::vector<std::string>{"Chinook 1", "Steelhead"}));
    const auto before = idcFGE_.firstKeys;
    // Calling Setup again must not append duplicate keys.
    idcFGE_.Setup();
    EXPECT_EQ(idcFGE_.firstKeys, before);
    EXPECT_EQ(idcDamMortality_.GetData("Lower Dam", "no such species"), nullptr);
    // A reach name is not a valid key for a dam control.
    EXPECT_EQ(idcDamMortality_.GetData("Fork Reach", "Steelhead"), nullptr);
    // An unknown site returns 0 even when both all-flags are set.
    EXPECT_EQ(idcDamMortality_.ModifyCache("nowhere", "Steelhead", 0, 1.0, 1, 1), 0);
}

TEST_F(Selects, AllKeysEditNotifiesOnce)
{
    struct Case {
        const char *name;
        idcSelectBase *ctl;
        int allFirst, allSecond;
        int cached; // containers cached afterwards
    };
    const Case cases[] = {
        {"mortality_every_pair", &idcDamMortality_, 1, 1, 3 * 2},
        {"mortality_every_site", &idcDamMortality_, 1, 0, 3},
        {"mortality_every_species", &idcDamMortality_, 0, 1, 2},
        {"reach_density_all_first_is_itself", &idcReachPredDensity_, 1, 0, 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        GEPurgeAllIDCs_.notify();
        Counter changes;
        k.ctl->evCacheChanged.attach(new utMaplet0(&Counter::_cb, &changes));
        const char *key1 = k.ctl->firstKeys[0].c_str();
        const char *key2 = k.ctl->secondKeys[0].c_str();
        // The edit uses the first key of each list; with the all-flags set, every site/species
        // combination is cached (3 × 2 = 6 for mortality), yet the event fires once.
        EXPECT_EQ(k.ctl->ModifyCache(key1, key2, 1, 0.75, k.allFirst, k.allSecond), 1);
        EXPECT_EQ(changes.n, 1);
        EXPECT_EQ(k.ctl->cacheCount(), k.cached);
        // Every cached container, not only the named one, must carry the edited cell.
        for (int i = 0; i < k.ctl->cacheCount(); ++i)
            EXPECT_EQ(k.ctl->cacheAt(i)->getDouble(1), 0.75);
        utMaplet0 key(&Counter::_cb, &changes);
        k.ctl->evCacheChanged.detach(&key);
    }
}

TEST_F(Selects, PowerhouseKeyFallsBackToAdditionalPowerhouse)
{
    // A dam of the name comes first; only a name no dam bears reaches the
    // additional powerhouse.
    river_segment *ph = S("Lower Dam Powerhouse 2");
    ph->dam->species_data[0].separation_prob = 0.25f;
    EXPECT_EQ(idcSeparationProb_.GetData("Lower Dam Powerhouse 2", "all")->getDouble(0), 0.25);
    // After the rename, "Upper Dam" names both a dam and the powerhouse, and the lookup must
    // return the dam's value.
    ph->seg_name = "Upper Dam";
    S("Upper Dam")->dam->species_data[0].separation_prob = 0.5f;
    EXPECT_EQ(idcSeparationProb_.GetData("Upper Dam", "all")->getDouble(0), 0.5);
}

TEST_F(Selects, FgeApplyTellsTheFgeEquation)
{
    Counter changes;
    idcFGEEquation_.evCacheChanged.attach(new utMaplet0(&Counter::_cb, &changes));
    // Applying a container from the FGE control fires exactly one cache-changed event on the FGE
    // equation control.
    idcFGE_.ApplyData(idcFGE_.GetData("Lower Dam", "Chinook 1"));
    EXPECT_EQ(changes.n, 1);
    utMaplet0 key(&Counter::_cb, &changes);
    idcFGEEquation_.evCacheChanged.detach(&key);
}

} // namespace
