// The Monte Carlo analysis: bin counts and histograms of hand-made games
// (survival and travel time, frequency and cumulative, one game, no
// passage), whether a dam's games show that routes were not recorded, and
// the window on the results of a batch run of the examples, whose numbers
// must be those of the batch statistics functions, with the route fractions
// of the sample's dams or the notice that a run did not record them.
#include "tools/monte_analysis.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <fstream>
#include <numeric>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/window_openers.h"
#include "dialogs/user_press.h"
#include "dialogs/message_box_shot.h"
#include "dialogs/text_out.h"
#include "kit/focus_watch.h"
#include "kit/graph_support.h"
#include "graphs/data/token.h"
#include "graphs/graph_dialog.h"
#include "kit/app.h"
#include "kit/modal.h"
#include "files/alternatives_list.h"
#include "support/golden.h"
#include "support/log_capture.h"
#include "support/program_runner.h"
#include "support/scratch_cwd.h"
#include "tools/example_results_fixture.h"
#include "tools/monte_carlo_windows.h"

namespace fs = std::filesystem;

namespace {

// Games of the given totals out of 1000 released, passing days 100..110.
std::vector<rls_stats> games(const std::vector<float> &totals)
{
    std::vector<rls_stats> out;
    for (float t : totals) {
        rls_stats s;
        s.total = t;
        s.first_day = 100;
        s.last_day = 110;
        s.mean = s.median = s.mode = 105.0f;
        s.std_dev = 2.0f;
        s.bypass_out = t / 2;
        s.turbine_out = t / 2;
        out.push_back(s);
    }
    return out;
}

} // namespace

// The bin sizes the analysis takes are those the window lets through: a
// size it does not take makes no bins, and the window's refusal says why.
TEST(AnalysisBins, BinSizeGivesTheNumberOfBins)
{
    const struct {
        float range;
        const char *text;
        int bins;  // 0: not taken
        const char *refusal;
    } cases[] = {
        {1.0f, "0.02", 50, ""},
        {1.0f, "0.1", 10, ""},
        {1.0f, " 0.25 ", 4, ""},
        {1.0f, "0.005", 200, ""},
        {1.0f, "1", 1, ""},
        {13.0f, "1", 13, ""},
        {365.0f, "1", 200, ""},  // a long travel time: 200 bins at most
        {1.0f, "0.001", 200, ""},  // a tiny size: the most bins
        {1.0f, "0.000000001", 200, ""},   // more bins than an int holds
        {1.0f, "0.0000000001", 200, ""},
        {365.0f, "0.0000000001", 200, ""},
        {1.0f, "1e-9", 200, ""},  // with an exponent
        {1.0f, "1e-10", 200, ""},
        {1.0f, "1e9", 1, ""},
        {1.0f, "2.5E-1", 4, ""},
        {1.0f, ".5e+0", 2, ""},
        {1.0f, "-1e-3", 0, "-0.001 is not a bin size: give a number above 0."},
        {1.0f, "1e", 0, "\"1e\" is not a number."},
        {1.0f, "e5", 0, "\"e5\" is not a number."},
        {1.0f, "1e5.5", 0, "\"1e5.5\" is not a number."},
        // Numbers past the sizes taken are said to be so, as typed.
        {1.0f, "1e99", 0, "1e99 is too large a bin size: give at most 1e38."},
        {1.0f, "1e39", 0, "1e39 is too large a bin size: give at most 1e38."},
        {1.0f, " 1e308 ", 0, "1e308 is too large a bin size: give at most 1e38."},
        {1.0f, "1e400", 0, "1e400 is too large a bin size: give at most 1e38."},
        {1.0f, "0.5e99999999999999999999", 0,
         "0.5e99999999999999999999 is too large a bin size: give at most 1e38."},
        {1.0f, "1e-39", 0, "1e-39 is too small a bin size: give at least 1e-38."},
        {1.0f, "1e-400", 0, "1e-400 is too small a bin size: give at least 1e-38."},
        {1.0f, "1000e-400", 0, "1000e-400 is too small a bin size: give at least 1e-38."},
        {1.0f, "1e38", 1, ""},
        {1.0f, "1e-38", 200, ""},
        {1.0f, "5", 1, ""},        // larger than the range: one bin
        {1.0f, "0", 0, "0 is not a bin size: give a number above 0."},
        {1.0f, "-3", 0, "-3 is not a bin size: give a number above 0."},
        {1.0f, "", 0, "\"\" is not a number."},
        {1.0f, "0.02x", 0, "\"0.02x\" is not a number."},
        {1.0f, "nan", 0, "\"nan\" is not a number."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        float width = -1;
        EXPECT_EQ(analysisBinCount(c.range, c.text, &width), c.bins);
        EXPECT_FLOAT_EQ(width, c.bins ? c.range / c.bins : 0.0f);
        EXPECT_EQ(analysisBinSizeRefusal(c.text), c.refusal);
        const AnalysisResult r = analyseGames(games({400, 600}), 1000.0f, {}, ANAL_SURVIVAL_FREQ, c.text);
        EXPECT_EQ(r.histValid, c.bins != 0);
        EXPECT_EQ(r.message, c.refusal);
    }
}

TEST(AnalysisBins, HistogramsHoldPercentOfGames)
{
    // Survival 0.15, 0.25, 0.35, 0.35 (ascending by passage).
    const std::vector<rls_stats> g = games({150, 250, 350, 350});
    AnalysisResult f = analyseGames(g, 1000.0f, {}, ANAL_SURVIVAL_FREQ, "0.02");
    ASSERT_TRUE(f.histValid);
    ASSERT_EQ(f.bins.size(), 50u);
    EXPECT_FLOAT_EQ(f.bins[7], 25.0f);
    EXPECT_FLOAT_EQ(f.bins[12], 25.0f);
    EXPECT_FLOAT_EQ(f.bins[17], 50.0f);
    EXPECT_FLOAT_EQ(std::accumulate(f.bins.begin(), f.bins.end(), 0.0f), 100.0f);
    EXPECT_NEAR(f.mean, 27.5f, 1e-4);
    EXPECT_EQ(f.games, 4);
    EXPECT_FLOAT_EQ(f.range, 1.0f);
    EXPECT_EQ(f.indexAxis, 0);
    EXPECT_TRUE(f.routeValid);
    EXPECT_FLOAT_EQ(f.day.mean, 105.0f);

    AnalysisResult c = analyseGames(g, 1000.0f, {}, ANAL_SURVIVAL_CUM, "0.02");
    EXPECT_FLOAT_EQ(c.bins[6], 0.0f);
    EXPECT_FLOAT_EQ(c.bins[12], 50.0f);
    EXPECT_FLOAT_EQ(c.bins.back(), 100.0f);

    // Travel times up to 12.7 days: 13 bins of a day, the x axis in days.
    AnalysisResult t = analyseGames(g, 1000.0f, {2.5f, 3.5f, 3.9f, 12.7f}, ANAL_TRAVEL_FREQ, "1");
    ASSERT_TRUE(t.histValid);
    EXPECT_EQ(t.bins.size(), 13u);
    EXPECT_FLOAT_EQ(t.range, 13.0f);
    EXPECT_EQ(t.indexAxis, 1);
    EXPECT_FLOAT_EQ(t.bins[3], 50.0f);
    EXPECT_FLOAT_EQ(t.bins[12], 25.0f);
    // The mean is weighted by each game's passage.
    EXPECT_NEAR(t.mean, (2.5f * 150 + 3.5f * 250 + 3.9f * 350 + 12.7f * 350) / 1100.0f, 1e-4);

    // One game: its value, no spread.
    AnalysisResult one = analyseGames(games({400}), 1000.0f, {}, ANAL_SURVIVAL_FREQ, "0.02");
    EXPECT_NEAR(one.mean, 40.0f, 1e-4);
    EXPECT_EQ(one.stdDev, 0.0f);
    EXPECT_EQ(one.kurtosis, 0.0f);

    // No passage at all.
    LogCapture log;
    AnalysisResult none = analyseGames(games({0, 0}), 1000.0f, {}, ANAL_SURVIVAL_FREQ, "0.02");
    EXPECT_FALSE(none.statsValid);
    EXPECT_FALSE(none.histValid);
    EXPECT_EQ(none.message, "Insufficient passage to perform analysis");
    EXPECT_EQ(none.caption, "Alternative Analysis error");
}

TEST(AnalysisRoutes, GamesWithPassageButNoCountsWereNotRecorded)
{
    auto withPassage = [](void (*set)(rls_stats &)) {
        std::vector<rls_stats> g = games({300, 200});
        for (rls_stats &s : g) {
            s.bypass_out = s.turbine_out = 0.0f;
            set(s);
        }
        return g;
    };
    struct Case {
        const char *what;
        std::vector<rls_stats> stats;
        bool notRecorded;
    } cases[] = {
        {"passage, nothing else", withPassage([](rls_stats &) {}), true},
        {"transport recorded, routes not", withPassage([](rls_stats &s) { s.transport_in = s.transport_out = 50; }),
         true},
        {"routes recorded", games({300, 200}), false},
        {"fish entering counted (a reach, or a dam with no fish in any route)",
         withPassage([](rls_stats &s) { s.total_in = s.total; }), false},
        {"spillway entry only", withPassage([](rls_stats &s) { s.spillway_in = 1; }), false},
        {"no passage", games({0, 0}), false},
        {"no games", {}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(routesNotRecorded(c.stats), c.notRecorded) << c.what;
}

namespace {

class AnalysisWindowTest : public ExampleResultsTest<ZasMonteAnalDlg> {
protected:
    AnalysisWindowTest() : ExampleResultsTest("analysis") {}
    void TearDown() override
    {
        delete printed;
        ExampleResultsTest::TearDown();
    }

    void shoot(const char *name)
    {
        fs::create_directories(QUELP_BINARY_DIR "/screenshots");
        EXPECT_TRUE(kitGrab(win, (std::string(QUELP_BINARY_DIR "/screenshots/") + name + ".png").c_str()));
    }

    ZatTextOutDialog *printed = nullptr;
};

} // namespace

TEST_F(AnalysisWindowTest, PlotShowsTheBatchStatisticsOfTheChosenGames)
{
    win = new ZasMonteAnalDlg(nullptr);
    choose(770, "archive_table");
    choose(772, "All (All)");
    const std::string point = win->passagePoint();
    ASSERT_FALSE(point.empty());
    ctl<zButton>(707)->click();
    ASSERT_TRUE(win->result().statsValid) << (asked.empty() ? "" : asked.back());

    // The same games through the batch statistics functions.
    at_struct *at = parse_at_input("archive_table/archive_table.out");
    ASSERT_NE(at, nullptr);
    std::vector<summary_struct> combined;
    float released = 0;
    ASSERT_EQ(get_data(at->games, at->year[0].releases, point.c_str(), 0, &released, &combined), 1);
    std::vector<rls_stats> stats;
    std::vector<game_days> days;
    split_data(combined, &stats, nullptr, &days);
    summary_values sv;
    std::vector<float> survival;
    create_summary(stats.data(), released, int(stats.size()), &sv, 0, &survival, days.data());
    float mean = 0, sd = 0, var = 0, skew = 0, kurt = 0;
    moment(survival.data(), int(survival.size()), &mean, &sd, &var, &skew, &kurt);
    // The first and last days straight from the file's records: every
    // release's day weighted by its passage, over the games with passage.
    double first = 0, last = 0, weight = 0;
    for (int g = 0; g < at->games; ++g) {
        double game_total = 0, game_first = 0, game_last = 0;
        for (const rls *r = at->year[0].releases; r != nullptr; r = r->next)
            for (const river_seg_info *s = r->segs; s != nullptr; s = s->next)
                if (s->name == point && size_t(g) < s->games.size()) {
                    const rls_stats &R = s->games[size_t(g)];
                    game_total += R.total;
                    game_first += double(R.first_day) * R.total;
                    game_last += double(R.last_day) * R.total;
                }
        if (game_total >= 0.1 && game_total <= released) {
            first += game_first;
            last += game_last;
            weight += game_total;
        }
    }
    ASSERT_GT(weight, 0.0);
    at_struct_free(at);

    EXPECT_EQ(text(630), kitFormat("%.2f", mean * 100.0f));
    EXPECT_EQ(text(631), kitFormat("%.2f", sd * 100.0f));
    EXPECT_EQ(text(633), kitFormat("%.2f", skew));
    EXPECT_EQ(text(635), kitFormat("%d", int(survival.size())));
    EXPECT_EQ(text(650), kitFormat("%.2f", sv.mean));
    EXPECT_EQ(text(653), kitFormat("%.2f", first / weight));
    EXPECT_EQ(text(654), kitFormat("%.2f", last / weight));
    EXPECT_EQ(text(653), kitFormat("%.2f", sv.first));
    const std::vector<float> &bins = win->result().bins;
    ASSERT_EQ(bins.size(), 50u);
    EXPECT_NEAR(std::accumulate(bins.begin(), bins.end(), 0.0f), 100.0f, 1e-3);
    EXPECT_EQ(win->graphTitle(), "archive_table, year 1, Survival Analysis");
    EXPECT_EQ(win->graphXText(), "All (All) at " + point);
    // The graph draws the same bins.
    ZatGraphDataToken *token = win->graphToken();
    ASSERT_NE(token, nullptr);
    ASSERT_EQ(token->nPoints, 50);
    for (int i = 0; i < 50; ++i)
        EXPECT_FLOAT_EQ(float(token->at(unsigned(i))), bins[size_t(i)]) << i;
    EXPECT_EQ(token->xAxisText, "All (All) at " + point);
    EXPECT_EQ(win->graphWindow()->title(), "archive_table, year 1, Survival Analysis");

    printed = win->cbPrint();
    ASSERT_NE(printed, nullptr);
    ASSERT_GT(printed->pane()->lineCount(), 10);
    EXPECT_EQ(printed->pane()->line(0), "Alternative name: archive_table");
    EXPECT_EQ(printed->pane()->line(1), "Year: 1");
    EXPECT_EQ(printed->pane()->line(3), "Passage point: " + point);
    EXPECT_EQ(printed->pane()->line(5), "Calculating Passage");

    // Any change below the alternative drops the numbers.
    ctl<zButton>(673)->click();
    EXPECT_EQ(text(630), "");
    ctl<zButton>(671)->click();
    EXPECT_EQ(text(640), "1");
    EXPECT_FALSE(win->control(640)->isEnabled());
    ctl<zButton>(707)->click();
    ASSERT_TRUE(win->result().histValid);
    EXPECT_EQ(win->result().indexAxis, 1);
    EXPECT_NEAR(win->result().bins.back(), 100.0f, 1e-3);
    EXPECT_EQ(win->graphToken()->indexAxis, 1);

    // Closing the graph closes the analysis window.
    delete win->graphWindow();
    kitProcessEvents();
    EXPECT_EQ(ZasMonteAnalDlg::instance(nullptr), nullptr);
    win = nullptr;
}

// A bin size the analysis does not take (0, a negative one, no number, one
// too large or too small) is refused when the field is left or at a Plot,
// as the other number fields refuse theirs: the field shows the size in
// force again, which a Plot then uses. Any size from 1e-38 to 1e38 is taken.
TEST_F(AnalysisWindowTest, ABinSizeTheAnalysisDoesNotTakeIsRefused)
{
    win = new ZasMonteAnalDlg(nullptr);
    choose(770, "archive_table");
    choose(772, "All (All)");
    auto *bin = ctl<zControl>(640);
    ctl<zButton>(707)->click();
    ASSERT_EQ(win->result().bins.size(), 50u);
    const struct {
        const char *typed;
        bool leave;        // the field left before the Plot
        const char *said;  // "" for none
        const char *inForce;
        size_t bins;
    } cases[] = {
        {"0", false, "0 is not a bin size: give a number above 0.", "0.02", 50},
        {"0.1", false, "", "0.1", 10},
        {"abc", false, "\"abc\" is not a number.", "0.1", 10},
        {"-0.5", true, "-0.5 is not a bin size: give a number above 0.", "0.1", 10},
        {"0.25", true, "", "0.25", 4},
        {"1e308", true, "1e308 is too large a bin size: give at most 1e38.", "0.25", 4},
        {"1e-400", false, "1e-400 is too small a bin size: give at least 1e-38.", "0.25", 4},
        {"-1", false, "-1 is not a bin size: give a number above 0.", "0.25", 4},
        {"5", false, "", "5", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        asked.clear();
        bin->text(c.typed);
        if (c.leave) {
            kitSendFocusOut(bin);
            kitProcessEvents();
            EXPECT_EQ(asked, *c.said ? std::vector<std::string>{c.said} : std::vector<std::string>{});
            asked.clear();
        }
        ctl<zButton>(707)->click();
        if (!c.leave)
            EXPECT_EQ(asked, *c.said ? std::vector<std::string>{c.said} : std::vector<std::string>{});
        else
            EXPECT_TRUE(asked.empty()) << asked.front();
        EXPECT_EQ(text(640), c.inForce);
        ASSERT_TRUE(win->result().histValid);
        EXPECT_EQ(win->result().bins.size(), c.bins);
    }

    // The refusal as the user sees it.
    kitSetModalHook(nullptr);
    bin->text("0");
    auto box = shootNextMessageBox("monte_analysis_bin_size_refused");
    ctl<zButton>(707)->click();
    EXPECT_TRUE(box->taken);
    EXPECT_EQ(box->text, "0 is not a bin size: give a number above 0.");
    kitSetModalHook([this](const kitModalRequest &r) {
        asked.push_back(r.text);
        return kitModalAnswer{IDOK, ""};
    });
}

// Done pressed with the mouse while the bin size holds what a Plot would
// refuse: Done closes without the size, so the field's loss of the focus
// to it checks nothing (a box would swallow the click) and the window
// closes at the first press. Left for a button that plots, it is checked.
TEST_F(AnalysisWindowTest, DonePressedFromTheBinSizeClosesWithoutCheckingIt)
{
    for (const char *typed : {"abc", "0"}) {
        SCOPED_TRACE(typed);
        auto *opened = new ZasMonteAnalDlg(nullptr);
        opened->setDeleteOnClose(true); // as the menu opens it
        QPointer<QWidget> open(opened->widget());
        asked.clear();
        EXPECT_TRUE(typeThenPress(dynamic_cast<zEditLine *>(opened->control(640)), typed, opened->control(709)));
        EXPECT_EQ(asked, std::vector<std::string>{});
        EXPECT_EQ(ZasMonteAnalDlg::instance(nullptr), nullptr);
        kitProcessEvents();
        EXPECT_TRUE(open.isNull());
    }
    win = new ZasMonteAnalDlg(nullptr);
    choose(770, "archive_table");
    choose(772, "All (All)");
    asked.clear();
    EXPECT_TRUE(typeThenPress(ctl<zEditLine>(640), "abc", win->control(707)));
    EXPECT_EQ(asked, std::vector<std::string>{"\"abc\" is not a number."});
    EXPECT_EQ(text(640), "0.02");
    EXPECT_TRUE(win->isVisible());
}

TEST_F(AnalysisWindowTest, AnotherYearKeepsTheReleaseAndPassagePoint)
{
    win = new ZasMonteAnalDlg(nullptr);
    choose(770, "archive_table");
    auto *releases = ctl<zComboBoxBase>(772);
    ASSERT_GT(releases->count(), 2);
    const std::string release = releases->item(2);
    choose(772, release);
    auto *points = ctl<zComboBoxBase>(773);
    ASSERT_GT(points->count(), 1);
    const std::string point = points->item(points->count() - 1);
    choose(773, point);
    choose(771, "2");
    EXPECT_EQ(releases->item(releases->selection()), release);
    EXPECT_EQ(win->passagePoint(), point);

    // Plot without an output file says so.
    asked.clear();
    fs::remove("user_flows/user_flows.out");
    choose(770, "user_flows");
    EXPECT_EQ(asked, (std::vector<std::string>{"Cannot find alternative file user_flows/user_flows.out"}));
    ctl<zButton>(707)->click();
    EXPECT_EQ(asked.back(), "No data available!");
}

// The year list holds the output file's year records in order: the entry
// shown is the record whose results are shown, whatever number the file
// gives that record ("year 2" first here).
TEST_F(AnalysisWindowTest, TheYearShownIsTheYearWhoseResultsAreShown)
{
    std::string out = read_text_file("archive_table/archive_table.out");
    const size_t first = out.find("\nyear 0\n");
    ASSERT_NE(first, std::string::npos);
    out.replace(first, 8, "\nyear 2\n");
    std::ofstream("archive_table/archive_table.out", std::ios::binary) << out;

    win = new ZasMonteAnalDlg(nullptr);
    choose(770, "archive_table");
    auto *years = ctl<zComboBoxBase>(771);
    ASSERT_EQ(years->count(), 3);
    EXPECT_EQ(years->item(years->selection()), "1");
    choose(772, "All (All)");
    ctl<zButton>(707)->click();
    ASSERT_TRUE(win->result().statsValid);
    const std::string mean = text(630);
    EXPECT_EQ(win->graphTitle(), "archive_table, year 1, Survival Analysis");
    // The same as choosing the first year by hand.
    choose(771, "2");
    choose(771, "1");
    ctl<zButton>(707)->click();
    EXPECT_EQ(text(630), mean);
}

// Alternatives made after the window was opened are listed once the list
// is used (it takes the focus before it drops down) or the window is opened
// again, and the chosen alternative keeps its year, release and passage
// point; one that is gone takes its results with it. The Monte Carlo
// tool's list of alternatives, whose positions and run flags follow the
// directory it last read, is left alone.
TEST_F(AnalysisWindowTest, AlternativesMadeLaterAreListedWhenTheListIsUsed)
{
    registerMonteCarloWindows();
    win = new ZasMonteAnalDlg(nullptr);
    choose(770, "archive_table");
    choose(771, "2");
    const std::string point = win->passagePoint();
    ASSERT_FALSE(point.empty());
    auto *alts = ctl<zComboBoxBase>(770);
    const int listed = get_altern_list_size();
    const struct {
        const char *made;
        std::function<void()> use;
    } cases[] = {
        {"made_later", [this]() { kitGiveFocus(win->control(770)); }},
        {"made_after_that", []() { windowOpeners().report(ReportKind::MonteAnalysis); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.made);
        makeAlternative(c.made);
        EXPECT_EQ(alts->find(c.made), -1);
        c.use();
        EXPECT_GE(alts->find(c.made), 0);
        EXPECT_EQ(alts->item(alts->selection()), "archive_table");
        EXPECT_EQ(ctl<zComboBoxBase>(771)->item(ctl<zComboBoxBase>(771)->selection()), "2");
        EXPECT_EQ(win->passagePoint(), point);
        EXPECT_EQ(get_altern_list_size(), listed);
    }
    fs::remove_all("archive_table");
    kitGiveFocus(win->control(770));
    EXPECT_EQ(alts->find("archive_table"), -1);
    EXPECT_EQ(alts->selection(), -1);
    EXPECT_EQ(ctl<zComboBoxBase>(771)->count(), 0);
    EXPECT_EQ(win->passagePoint(), "");
}

TEST_F(AnalysisWindowTest, RouteFractionsOfTheSampleDamsOrWhyThereAreNone)
{
    auto plotAt = [this](const char *alternative, const char *point) {
        choose(770, alternative);
        choose(772, "All (All)");
        choose(773, point);
        ctl<zButton>(707)->click();
        kitProcessEvents();
    };
    // The sample records every dam's routes: the exit shares add up to 100,
    // and the dam that transports shows its transport.
    win = new ZasMonteAnalDlg(nullptr);
    plotAt("user_flows", "Wren Dam");
    ASSERT_TRUE(win->result().routeValid);
    EXPECT_FALSE(win->result().routesNotRecorded);
    float shares = 0;
    for (int id : {780, 781, 782, 783})
        shares += std::stof(text(id));
    EXPECT_NEAR(shares, 100.0f, 0.05f);
    EXPECT_GT(std::stof(text(783)), 0.0f) << "Wren Dam transports";
    EXPECT_GT(std::stof(text(781)), 0.0f) << "some fish pass the turbines";
    EXPECT_EQ(text(787), "");
    // A reach has no routes: the fields stay empty without a notice.
    plotAt("user_flows", "Wren Pool");
    EXPECT_FALSE(win->result().routeValid);
    EXPECT_EQ(text(780), "");
    EXPECT_EQ(text(787), "");
    delete win;
    win = nullptr;

    // The same season with passage only recorded at the dams.
    std::ifstream in(QUELP_SOURCE_DIR "/data/base.dat");
    std::stringstream season;
    season << in.rdbuf();
    std::ofstream(dir / "base.dat")
        << std::regex_replace(season.str(), std::regex("output_settings [0-9]+"), "output_settings 1");
    std::ofstream(".quelp1-alts") << "user_flows\n";
    ProgramResult batch = run_program(fs::current_path().string(), "-b -m");
    ASSERT_EQ(batch.status, 0) << batch.err;
    altern_update_directory();
    win = new ZasMonteAnalDlg(nullptr);
    plotAt("user_flows", "Wren Dam");
    ASSERT_TRUE(win->result().statsValid);
    EXPECT_TRUE(win->result().routesNotRecorded);
    for (int id : {780, 781, 782, 783, 784})
        EXPECT_EQ(text(id), "not recorded") << id;
    EXPECT_EQ(text(785), "");
    EXPECT_EQ(text(787), kRoutesNotRecordedNotice);
    shoot("monte_analysis_routes_not_recorded");
    printed = win->cbPrint();
    ASSERT_NE(printed, nullptr);
    bool said = false;
    for (int i = 0; i < printed->pane()->lineCount(); ++i)
        said = said || printed->pane()->line(i).find(kRoutesNotRecordedNotice) != std::string::npos;
    EXPECT_TRUE(said);
}

TEST_F(AnalysisWindowTest, ScreenshotsInBothLayoutSizes)
{
    fs::create_directories(QUELP_BINARY_DIR "/screenshots");
    for (int large : {0, 1}) {
        setMonteLargeLayout(large);
        win = new ZasMonteAnalDlg(nullptr);
        choose(770, "archive_games");
        choose(773, "Lowgate Dam"); // a dam: the route fractions show
        ctl<zButton>(707)->click();
        kitProcessEvents();
        EXPECT_TRUE(win->result().routeValid);
        const std::string path = std::string(QUELP_BINARY_DIR "/screenshots/monte_analysis_") +
                                 (large ? "10pt" : "8pt") + ".png";
        EXPECT_TRUE(kitGrab(win, path.c_str()));
        if (large) {
            ASSERT_NE(win->graphWindow(), nullptr);
            EXPECT_TRUE(kitGrab(win->graphWindow(), QUELP_BINARY_DIR "/screenshots/monte_analysis_graph.png"));
        }
        delete win;
        win = nullptr;
    }
}
