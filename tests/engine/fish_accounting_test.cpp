// Whole games on the fixture river, checked by the fish accounting: with
// every mortality off each release's fish are passed, censored or carried
// by transport at every segment of its path; with mortality on no fish are
// created and every number stays finite. The rows are the ways fish used
// to go missing: a dam whose powerhouses stand still for some hours while
// the spill equation sends only part of the fish over the spillway, a dam
// at full spill with the spill equation's variance on, a dam without water
// on some days or from early in the season to its end, a dam whose
// powerhouses take a sliver of the flow, and a release whose lots run past
// the season's last day. Plus the check itself on records
// that lose or create fish, and its allowance for rounding: a season of
// float sums passes, fish lost for a cause do not, also at the end of a
// long river read from its files.
#include "engine/fish_accounting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <limits>
#include <ostream>
#include <string>
#include <utility>

#include "engine/equation.h"
#include "engine/game.h"
#include "engine/notify.h"
#include "engine/period_list.h"
#include "engine/random.h"
#include "engine/release_stats.h"
#include "engine/records.h"
#include "engine/run_state.h"
#include "engine/defaults.h"
#include "engine/flow.h"
#include "engine/headwater.h"
#include "engine/spill.h"
#include "engine/transport.h"
#include "files/datafile.h"
#include "files/river_desc.h"
#include "support/fixture_river.h"
#include "support/generated_river.h"
#include "support/log_capture.h"
#include "support/period_lists.h"
#include "support/program_runner.h"

namespace {

class FishFates : public ::testing::Test {
protected:
    void SetUp() override {
        FixtureRiver::build();
        // Fish at both sites and on the main stem's headwater, in lots over
        // eight days, so they meet the lower dam in every slice of a day.
        FixtureRiver::add_headwater_release();
        for (release *x = current->releases; x; x = x->next) {
            x->start_date = x->smolt_onset = x->smolt_finish = 120;
            for (int k = 0; k < 16; ++k) x->number[k] = 1000.0f + 10.0f * k;
        }
        current->runtime_settings |= RT_SUPPRESS_VARIANCE;
        dseed = 4711.0;
        run_mode.running = 1;
        run_mode.batch = 1;
    }
    void TearDown() override {
        run_mode.running = 0;
        run_mode.batch = 0;
        model_cleanup();
        FixtureRiver::destroy();
    }

    static void no_mortality() {
        current->mortality_class = 2; // neither predation, gas nor simple mortality
        FixtureRiver::no_dam_mortality();
    }
    static int play() { return FixtureRiver::prepare_and_play(0); }
};

// Every species' spill equation at the lower dam: (a + b X + e) / 100 of
// the percentage X spilled, with variance v.
void lower_dam_spill_equation(float a, float b, float v) {
    for (river_segment *p : {FixtureRiver::seg("Lower Dam")})
        for (dam_species &d : p->dam->species_data) {
            d.spill_equation = *find_default_eq(1);
            d.spill_equation.param[0].value = a;
            d.spill_equation.param[1].value = b;
            d.spill_equation.param[2].value = v;
        }
}

// The lower dam's two powerhouses run from noon to midnight only.
void powerhouses_off_before_noon() {
    for (const char *name : {"Lower Dam", "Lower Dam Powerhouse 2"}) {
        dam_part &d = *FixtureRiver::seg(name)->dam;
        destroy_period_struct(d.powerhouse_schedule);
        d.powerhouse_schedule = make_period_list({{0, 365, 0.0f, {{12, 24}}}});
    }
}

struct FateCase {
    const char *name;
    void (*setup)();
    bool transport;
    void (*played)() = nullptr; // checks that the game met the case
};

const FateCase fate_cases[] = {
    {"powerhouses off before noon, a spill equation of 0.7 at full spill",
     [] {
         powerhouses_off_before_noon();
         lower_dam_spill_equation(0.0f, 0.7f, 0.0f);
     },
     false},
    {"full spill with the spill equation's variance on",
     [] {
         std::fill_n(FixtureRiver::seg("Lower Dam")->dam->planned_spill_fraction,
                     SLICES_IN_SEASON, 1.0f);
         lower_dam_spill_equation(0.0f, 1.0f, 70.0f);
         current->runtime_settings &= ~RT_SUPPRESS_VARIANCE;
     },
     false},
    {"a dam without water for six days",
     [] {
         // Both headwaters dry from day 122 to day 127 and no minimum flow
         // kept in the reaches: no water reaches the lower dam on those days.
         for (const char *name : {"Main Headwater", "Tributary Headwater"})
             std::fill_n(FixtureRiver::seg(name)->headw->flow + 122, 6, 0.0f);
         for (const char *name : {"Fork Reach", "Tributary Reach"})
             FixtureRiver::seg(name)->reach->flow_min = 0.0f;
     },
     false,
     [] {
         const dam_part &d = *FixtureRiver::seg("Lower Dam")->dam;
         for (int day = 122; day < 128; ++day) EXPECT_EQ(d.flow[day], 0.0f) << day;
     }},
    {"a dam dry from day 100 to the season's end, variance on",
     [] {
         // Most fish reach the lower dam after its water stops and wait in
         // its forebay to the season's end: a season of float sums. Lots
         // of fractional size from day 60 to day 159, whose rounding comes
         // to more than a millionth of the fish.
         for (release *x = current->releases; x; x = x->next) {
             x->start_date = x->smolt_onset = x->smolt_finish = 60;
             for (int k = 0; k < 200; ++k) x->number[k] = 2500.7f + 137.7f * k;
         }
         for (const char *name : {"Main Headwater", "Tributary Headwater"})
             std::fill(FixtureRiver::seg(name)->headw->flow + 100,
                       FixtureRiver::seg(name)->headw->flow + DAYS_IN_SEASON, 0.0f);
         for (const char *name : {"Fork Reach", "Tributary Reach"})
             FixtureRiver::seg(name)->reach->flow_min = 0.0f;
         current->runtime_settings &= ~RT_SUPPRESS_VARIANCE;
     },
     false,
     [] {
         const dam_part &d = *FixtureRiver::seg("Lower Dam")->dam;
         for (int day = 100; day < DAYS_IN_SEASON; ++day) ASSERT_EQ(d.flow[day], 0.0f) << day;
     }},
    {"a release whose last lots fall after the season",
     [] {
         release *r = find_release(FixtureRiver::site("Top Site"), nullptr);
         r->start_date = r->smolt_onset = r->smolt_finish = 363;
         std::fill(std::begin(r->number), std::end(r->number), 0.0f);
         for (int k = 0; k < 10; ++k) r->number[k] = 50000.0f; // days 363 to 367
     },
     false},
    {"powerhouses taking a sliver of the flow, a spill equation of 0.7",
     [] {
         // The lower dam spills all but 12 cfs of its 120 kcfs: the float
         // spill share's rounding is large against the powerhouses' shares,
         // whose sum then misses 1 by far more than their own rounding.
         // Not scaled to 1, they lose most of a fish of a release of
         // 17,200, hundreds of times the check's allowance.
         FixtureRiver::seg("Lower Dam")->dam->powerhouse_capacity = 0.007f;
         FixtureRiver::seg("Lower Dam Powerhouse 2")->dam->powerhouse_capacity = 0.005f;
         lower_dam_spill_equation(0.0f, 0.7f, 0.0f);
     },
     false,
     [] {
         const dam_part &d = *FixtureRiver::seg("Lower Dam")->dam;
         const dam_part &p = *FixtureRiver::seg("Lower Dam Powerhouse 2")->dam;
         // Both powerhouses run while the dam spills all but a sliver.
         const int slice = SLICES_PER_DAY * 130 + 1;
         EXPECT_GT(d.phouse_flow_fraction[slice], 0.0f);
         EXPECT_GT(p.phouse_flow_fraction[slice], 0.0f);
         EXPECT_GT(d.spill[slice], 0.9998f);
     }},
    {"transport with the powerhouses off before noon",
     [] {
         powerhouses_off_before_noon();
         lower_dam_spill_equation(0.0f, 0.7f, 0.0f);
     },
     true},
};

void PrintTo(const FateCase &c, std::ostream *os) { *os << c.name; }

class FishFatesRows : public FishFates, public ::testing::WithParamInterface<FateCase> {};

TEST_P(FishFatesRows, WithoutMortalityEveryFishHasAFate) {
    const FateCase &c = GetParam();
    no_mortality();
    c.setup();
    if (c.transport) {
        ASSERT_EQ(FixtureRiver::add_season_transport("Upper Dam", "Mouth Reach", 100.0f), 1);
    }
    LogCapture log;
    ASSERT_EQ(play(), 0);
    if (c.played) c.played();
    std::string problem;
    double largest = 0.0;
    EXPECT_EQ(check_fish_fates(0, true, &problem, &largest), 0) << problem;
    RecordProperty("largest_gap_share", std::to_string(largest));
    for (release *r = current->releases; r; r = r->next) {
        rls_seg *last = r->path;
        while (last->next) last = last->next;
        EXPECT_GT(account_fish(r, last, 0).passed, 0.0) << r->site->name;
    }
}

TEST_P(FishFatesRows, WithMortalityNoFishAreCreatedAndEveryNumberIsFinite) {
    const FateCase &c = GetParam();
    c.setup();
    if (c.transport) {
        ASSERT_EQ(FixtureRiver::add_season_transport("Upper Dam", "Mouth Reach", 100.0f), 1);
    }
    for (int mclass : {MORTALITY_GAS_PRED, MORTALITY_SIMPLE}) {
        current->mortality_class = mclass;
        LogCapture log;
        ASSERT_EQ(play(), 0);
        std::string problem;
        EXPECT_EQ(check_fish_fates(0, false, &problem), 0) << "class " << mclass << ": " << problem;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, FishFatesRows, ::testing::ValuesIn(fate_cases),
                         [](const ::testing::TestParamInfo<FateCase> &i) {
                             std::string n;
                             for (const char *p = i.param.name; *p && n.size() < 40; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) n += *p;
                             return n + std::to_string(i.index);
                         });

TEST_F(FishFates, ReleaseAfterTheSeasonIsCensoredAtItsSiteWithAWarning) {
    no_mortality();
    // On the headwater and on a reach: five daily lots of 100000 from day
    // 363; days 366 and 367 lie after the season.
    for (release *r = current->releases; r; r = r->next) {
        if (r->site->name == "Tributary Site") continue;
        r->start_date = r->smolt_onset = r->smolt_finish = 363;
        std::fill(std::begin(r->number), std::end(r->number), 0.0f);
        for (int k = 0; k < 10; ++k) r->number[k] = 50000.0f;
    }
    LogCapture log;
    ASSERT_EQ(play(), 0);
    for (const char *site : {"Top Site", "Fork Site"}) {
        SCOPED_TRACE(site);
        release *r = find_release(FixtureRiver::site(site), nullptr);
        // Named once per check of the data (the game's preparation).
        EXPECT_EQ(log.count(std::string("release ") + site +
                            " (Chinook 1, Generic, day 363): 200000 fish released on days 366 to 367, after the season's "
                            "last day 365, are counted as censored at the release site"),
                  1)
            << log.text();
        const rls_seg_data &at_site = *r->path->game_data[0];
        EXPECT_GE(at_site.censored, 200000.0f);
        // Only the season's fish leave the headwater or enter the reach.
        const float *in = r->path->seg->seg_type == HEADWATER_SEG ? at_site.passage
                                                                  : at_site.entering.get();
        ASSERT_NE(in, nullptr);
        double season = 0;
        for (int k = 0; k < STEPS_IN_SEASON; ++k) season += in[k];
        EXPECT_EQ(season, 300000.0);
    }
    std::string problem;
    EXPECT_EQ(check_fish_fates(0, true, &problem), 0) << problem;
}

// The check on a game's records edited by hand: fish lost, fish created
// and a number that is not finite at the release site, which every element
// below it carries in its account.
TEST_F(FishFates, TheCheckFindsLostCreatedAndNonFiniteFish) {
    no_mortality();
    ASSERT_EQ(play(), 0);
    ASSERT_EQ(check_fish_fates(0, true), 0);
    release *r = current->releases;
    rls_seg_data &first = *r->path->game_data[0];
    int elements = 0;
    for (rls_seg *e = r->path; e; e = e->next) ++elements;
    const float kept = first.censored;
    struct {
        const char *name;
        float censored;
        bool fails_with_mortality; // fewer fish may have died
    } cases[] = {
        {"a hundred fish lost", kept - 100.0f, false},
        {"a hundred fish created", kept + 100.0f, true},
        {"a censored count that is not a number", std::numeric_limits<float>::quiet_NaN(), true},
        {"an infinite censored count", std::numeric_limits<float>::infinity(), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        first.censored = c.censored;
        std::string problem;
        EXPECT_EQ(check_fish_fates(0, true, &problem), elements);
        EXPECT_NE(problem.find(r->site->name), std::string::npos) << problem;
        EXPECT_EQ(check_fish_fates(0, false), c.fails_with_mortality ? elements : 0);
    }
    first.censored = kept;
    EXPECT_EQ(check_fish_fates(0, true), 0);
}

// Whole rivers read from their files: the sample river and its season,
// the benchmark's generated river of 30 dams, and a chain of 2,000 short
// segments with a dam every tenth. Each game passes the check with its
// mortality on and off; without mortality, a share of each release's fish
// taken from or added to the last element of its path is caught there,
// however long the path. And the statistics of every release whose site
// is on a reach count every fish of the season entering it there: its
// "total in" is the fish released, the first day's lots included.
struct RiverCase {
    const char *name;
    // Writes the river into the directory; the description and data file.
    std::pair<std::string, std::string> (*files)(const ScratchDir &);
    double planted; // share of the fish released planted at the last element
};

const RiverCase river_cases[] = {
    {"sample river",
     [](const ScratchDir &) {
         return std::pair<std::string, std::string>{QUELP_SOURCE_DIR "/data/tarnvale.desc",
                                                    QUELP_SOURCE_DIR "/data/base.dat"};
     },
     1e-5},
    {"generated river of 30 dams",
     [](const ScratchDir &d) {
         write_generated_river(d.path(), 20);
         return std::pair{d.file("big.desc"), d.file("big.dat")};
     },
     1e-5},
    {"chain of 2000 segments",
     [](const ScratchDir &d) {
         write_chain_river(d.path(), 2000);
         return std::pair{d.file("chain.desc"), d.file("chain.dat")};
     },
     1e-4},
};

void PrintTo(const RiverCase &c, std::ostream *os) { *os << c.name; }

class FishFatesOnRivers : public ::testing::TestWithParam<RiverCase> {
protected:
    void TearDown() override {
        run_mode.running = 0;
        run_mode.batch = 0;
        model_cleanup();
        destroy_river_records();
    }
    // Reads the river and its season as a batch scenario run does.
    static void read(const std::pair<std::string, std::string> &files) {
        ASSERT_EQ(get_river_file(files.first.c_str()), 0) << files.first;
        current = &run;
        mark_only_dams_active();
        fill_headwaters_from_dams(river_mouth);
        init_quelp();
        ASSERT_EQ(parse_datafile(files.second.c_str(), 0, 0), 1) << files.second;
        set_planned_spill();
        dseed = 4711.0;
        run_mode.running = 1;
        run_mode.batch = 1;
    }
    // The releases whose first element is a reach; each one's "total in"
    // there is the fish released in the season, within the rounding of
    // two float sums of as many lots.
    static int check_total_in() {
        int checked = 0;
        for (release *r = current->releases; r; r = r->next) {
            if (r->path->seg->seg_type != REACH_SEG) continue;
            rls_seg_data &d = *r->path->game_data[0];
            d.stats.computed = 0;
            compute_stats(&d, r->path->seg, r->start_date, static_cast<int>(r->stats.mean));
            const double released = static_cast<double>(r->total_released) - fish_after_season(r);
            const int lots = static_cast<int>(std::count_if(
                r->number, r->number + release_season_steps(r), [](float n) { return n != 0.0f; }));
            EXPECT_NEAR(d.stats.total_in, released, 2.0 * lots * FLT_EPSILON * released)
                << r->site->name;
            ++checked;
        }
        return checked;
    }
    // Adds `share` of each release's fish to the censored count of the
    // last element of its path, which only that element's account holds.
    static int plant(double share) {
        int releases = 0;
        for (release *r = current->releases; r; r = r->next, ++releases) {
            rls_seg *last = r->path;
            while (last->next) last = last->next;
            rls_seg_data &d = *last->game_data[0];
            d.censored = static_cast<float>(d.censored + share * account_fish(r, last, 0).released);
        }
        return releases;
    }
};

TEST_P(FishFatesOnRivers, FishPlantedAtTheLastElementAreCaught) {
    const RiverCase &c = GetParam();
    ScratchDir dir;
    const auto files = c.files(dir);
    LogCapture log;
    for (bool mortality : {true, false}) {
        SCOPED_TRACE(mortality ? "mortality on" : "mortality off");
        read(files);
        if (!mortality) {
            current->mortality_class = 2;
            FixtureRiver::no_dam_mortality();
        }
        ASSERT_EQ(FixtureRiver::prepare_and_play(0), 0) << log.text();
        std::string problem;
        double largest = 0.0;
        EXPECT_EQ(check_fish_fates(0, !mortality, &problem, &largest), 0) << problem;
        EXPECT_GT(check_total_in(), 0);
        // The margin the closing notes report.
        RecordProperty(mortality ? "largest_gap_share_mortality" : "largest_gap_share",
                       std::to_string(largest));
        if (!mortality) {
            const int releases = plant(-c.planted);
            ASSERT_GT(releases, 0);
            EXPECT_EQ(check_fish_fates(0, true, &problem), releases);
            EXPECT_NE(problem.find("fish without a fate"), std::string::npos) << problem;
            plant(2 * c.planted);
            EXPECT_EQ(check_fish_fates(0, true, &problem), releases);
            EXPECT_NE(problem.find("more fish than released"), std::string::npos) << problem;
        }
        model_cleanup();
        destroy_river_records();
    }
}

INSTANTIATE_TEST_SUITE_P(Rivers, FishFatesOnRivers, ::testing::ValuesIn(river_cases),
                         [](const ::testing::TestParamInfo<RiverCase> &i) {
                             std::string n;
                             for (const char *p = i.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) n += *p;
                             return n;
                         });

} // namespace
