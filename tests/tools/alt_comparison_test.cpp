// The alternative comparison window on the results of a batch run of the
// example alternatives: the choice chain, the K-S line against the batch
// statistics functions, an alternative compared with itself, and an
// output file that cannot be read (an empty one is left on disk).
#include "tools/alt_comparison.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/window_openers.h"
#include "dialogs/shots.h"
#include "kit/app.h"
#include "kit/focus_watch.h"
#include "kit/graph_support.h"
#include "kit/modal.h"
#include "files/alternatives_list.h"
#include "modes/analysis_stats.h"
#include "support/golden.h"
#include "support/log_capture.h"
#include "support/program_runner.h"
#include "support/scratch_cwd.h"
#include "tools/example_results_fixture.h"
#include "tools/monte_carlo_windows.h"

namespace fs = std::filesystem;

namespace {

class AltComparisonTest : public ExampleResultsTest<ZasMonteAltCmpDlg> {
protected:
    AltComparisonTest() : ExampleResultsTest("altcmp") {}
};

// The sample of one alternative as the batch statistics give it.
std::vector<float> batchSample(const std::string &name, int year, const std::string &segment, bool travel)
{
    at_struct *at = parse_at_input((name + "/" + name + ".out").c_str());
    EXPECT_NE(at, nullptr);
    std::vector<float> out;
    if (!at)
        return out;
    std::vector<summary_struct> combined;
    float released = 0.0f;
    EXPECT_EQ(get_data(at->games, at->year[year].releases, segment.c_str(), travel ? ANALYSIS_TRAVEL_TIME : 0,
                       &released, &combined), 1);
    std::vector<rls_stats> stats;
    split_data(combined, &stats, &out);
    if (!travel) {
        summary_values sv;
        out.clear();
        create_summary(stats.data(), released, static_cast<int>(stats.size()), &sv, 0, &out);
    }
    at_struct_free(at);
    return out;
}

// The window with the list that dropped down over it, as the user sees
// them, into build/screenshots/<name>.png.
bool grabWithOpenList(zWindow *w, const std::string &name)
{
    kitProcessEvents();
    QWidget *frame = w->widget()->window();
    QWidget *list = QApplication::activePopupWidget();
    if (!list)
        return false;
    const QPoint at = list->mapToGlobal(QPoint(0, 0)) - frame->mapToGlobal(QPoint(0, 0));
    const QRect all = frame->rect().united(QRect(at, list->size()));
    QPixmap shot(all.size());
    shot.fill(Qt::white);
    QPainter p(&shot);
    p.drawPixmap(-all.topLeft(), frame->grab());
    p.drawPixmap(at - all.topLeft(), list->grab());
    p.end();
    return shot.save(QString::fromStdString(shotPath(name)));
}

} // namespace

TEST_F(AltComparisonTest, KolmogorovSmirnovLineMatchesTheBatchStatistics)
{
    LogCapture log;
    win = new ZasMonteAltCmpDlg(nullptr);
    EXPECT_EQ(text(630), "");
    choose(770, "archive_games");
    choose(774, "archive_table");
    ASSERT_EQ(ctl<zComboBoxBase>(771)->count(), 2);
    ASSERT_EQ(ctl<zComboBoxBase>(765)->count(), 3);
    EXPECT_EQ(ctl<zComboBoxBase>(772)->item(0), "All (All)");
    // A single release was not chosen before: entry 1 is.
    EXPECT_EQ(ctl<zComboBoxBase>(772)->selection(), 1);
    choose(772, "All (All)");
    choose(766, "All (All)");
    const std::string point = win->passagePoint();
    ASSERT_FALSE(point.empty());

    for (bool travel : {false, true}) {
        SCOPED_TRACE(travel);
        ctl<zButton>(travel ? 671 : 670)->click();
        EXPECT_EQ(text(631), "");
        ctl<zButton>(707)->click();
        std::vector<float> a = batchSample("archive_games", 0, point, travel);
        std::vector<float> b = batchSample("archive_table", 0, point, travel);
        float d = 0, p = 0;
        kstwo(a.data(), int(a.size()), b.data(), int(b.size()), &d, &p);
        EXPECT_EQ(text(630), "Kolmogorov - Smirnov test");
        EXPECT_EQ(text(631), kitFormat("    probability: %f   d: %f\n", p, d));
    }
    // Five games against ten: the sizes differ and the log says so.
    EXPECT_GE(log.count("num0 and num1 don't match.  I don't know what that means.\n"), 1);
    EXPECT_GE(log.count("KS test: prob: "), 2);

    // Any change of the choice empties the result lines.
    choose(771, "2");
    EXPECT_EQ(text(630), "");
}

TEST_F(AltComparisonTest, AnAlternativeAgainstItselfHasNoDistance)
{
    win = new ZasMonteAltCmpDlg(nullptr);
    choose(770, "user_flows");
    choose(774, "user_flows");
    ctl<zButton>(707)->click();
    EXPECT_EQ(text(631), "    probability: 1.000000   d: 0.000000\n");
}

TEST_F(AltComparisonTest, UnreadableOutputsAreReportedAndNeverRemoved)
{
    fs::create_directory("empty_run");
    std::ofstream("empty_run/empty_run.alt") << "version 7\nalternative empty_run\nend alternative (empty_run)\n";
    std::ofstream("empty_run/empty_run.out").flush();
    altern_update_directory();
    win = new ZasMonteAltCmpDlg(nullptr);
    choose(770, "empty_run");
    EXPECT_TRUE(fs::exists("empty_run/empty_run.out"));
    EXPECT_EQ(ctl<zComboBoxBase>(771)->count(), 0);
    ctl<zButton>(707)->click();
    EXPECT_EQ(text(630), "Unable to compare alternatives.");
    EXPECT_EQ(text(631), "No data available.");

    fs::remove("empty_run/empty_run.out");
    choose(774, "empty_run");
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), "Cannot find alternative file empty_run/empty_run.out");
}

// Alternatives made after the window was opened are listed in both lists
// once either is used (it takes the focus before it drops down) or the
// window is opened again, open or after Done; each side keeps its year,
// release and passage point. One that is gone takes its side's choice
// with it. The Monte Carlo tool's list of alternatives is left alone.
TEST_F(AltComparisonTest, AlternativesMadeLaterAreListedWhenAListIsUsedOrTheWindowOpens)
{
    registerMonteCarloWindows();
    auto open = []() { return dynamic_cast<ZasMonteAltCmpDlg *>(windowOpeners().report(ReportKind::AltComparison)); };
    win = open();
    ASSERT_NE(win, nullptr);
    auto chooseBoth = [this]() {
        choose(770, "archive_table");
        choose(771, "2");
        choose(774, "user_flows");
    };
    chooseBoth();
    const std::string point = win->passagePoint();
    ASSERT_FALSE(point.empty());
    const int listed = get_altern_list_size();
    const struct {
        const char *made;
        std::function<void()> use;
        bool keepsChoice;
    } cases[] = {
        {"made_first", [this]() { kitGiveFocus(win->control(770)); }, true},
        {"made_second", [this]() { kitGiveFocus(win->control(774)); }, true},
        {"made_third", [&]() { EXPECT_EQ(open(), win); }, true},
        {"made_after_done", [&]() {
             ctl<zButton>(709)->click(); // Done: the window is gone
             kitProcessEvents();
             win = open();
         }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.made);
        makeAlternative(c.made);
        for (int box : {770, 774})
            EXPECT_EQ(ctl<zComboBoxBase>(box)->find(c.made), -1) << box;
        c.use();
        ASSERT_NE(win, nullptr);
        for (int box : {770, 774})
            EXPECT_GE(ctl<zComboBoxBase>(box)->find(c.made), 0) << box;
        EXPECT_EQ(get_altern_list_size(), listed);
        if (!c.keepsChoice)
            continue;
        EXPECT_EQ(ctl<zComboBoxBase>(770)->item(ctl<zComboBoxBase>(770)->selection()), "archive_table");
        EXPECT_EQ(ctl<zComboBoxBase>(771)->item(ctl<zComboBoxBase>(771)->selection()), "2");
        EXPECT_EQ(ctl<zComboBoxBase>(774)->item(ctl<zComboBoxBase>(774)->selection()), "user_flows");
        EXPECT_EQ(win->passagePoint(), point);
    }

    // The first side's alternative is gone: its choice goes, the second's stays.
    chooseBoth();
    fs::remove_all("archive_table");
    kitGiveFocus(win->control(774));
    EXPECT_EQ(ctl<zComboBoxBase>(770)->find("archive_table"), -1);
    EXPECT_EQ(ctl<zComboBoxBase>(770)->selection(), -1);
    EXPECT_EQ(ctl<zComboBoxBase>(771)->count(), 0);
    EXPECT_EQ(win->passagePoint(), "");
    EXPECT_EQ(ctl<zComboBoxBase>(774)->item(ctl<zComboBoxBase>(774)->selection()), "user_flows");
    EXPECT_GT(ctl<zComboBoxBase>(765)->count(), 0);
}

// A list that drops down offers the alternatives on disk at that moment,
// also when it is opened without taking the focus (it has it already, or
// the window is not active): an alternative whose folder was deleted is
// not offered, and the side that had chosen it loses its choice before
// the list shows.
TEST_F(AltComparisonTest, AListOffersTheAlternativesOnDiskWhenItDropsDown)
{
    const struct {
        const char *how;
        std::function<void(zWindow *)> open;
    } cases[] = {
        {"mouse", [](zWindow *box) {
             const zPoint middle(box->widget()->width() / 2, box->widget()->height() / 2);
             kitSendMouse(box, KIT_MOUSE_PRESS, middle, MK_LBUTTON, MK_LBUTTON);
         }},
        {"keys", [](zWindow *box) { QTest::keyClick(box->widget(), Qt::Key_Down, Qt::AltModifier); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        win = new ZasMonteAltCmpDlg(nullptr);
        choose(770, "archive_table");
        choose(774, "user_flows");
        ASSERT_FALSE(win->passagePoint().empty());
        makeAlternative("made_later");
        fs::remove_all("archive_table");
        c.open(win->control(774));
        kitProcessEvents();
        ASSERT_NE(QApplication::activePopupWidget(), nullptr);
        for (int box : {770, 774}) {
            EXPECT_EQ(ctl<zComboBoxBase>(box)->find("archive_table"), -1) << box;
            EXPECT_GE(ctl<zComboBoxBase>(box)->find("made_later"), 0) << box;
        }
        EXPECT_EQ(ctl<zComboBoxBase>(770)->selection(), -1);
        EXPECT_EQ(ctl<zComboBoxBase>(771)->count(), 0);
        EXPECT_EQ(win->passagePoint(), "");
        EXPECT_EQ(ctl<zComboBoxBase>(774)->item(ctl<zComboBoxBase>(774)->selection()), "user_flows");
        if (std::string(c.how) == "mouse") {
            EXPECT_TRUE(grabWithOpenList(win, "alt_comparison_list_opened"));
        }
        QApplication::activePopupWidget()->close();
        kitProcessEvents();
        delete win;
        win = nullptr;
        // The next case starts from the examples as run.
        fs::remove_all("made_later");
        fs::copy(results->file("examples") + "/archive_table", "archive_table", fs::copy_options::recursive);
    }
}

TEST_F(AltComparisonTest, ScreenshotsInBothLayoutSizes)
{
    fs::create_directories(QUELP_BINARY_DIR "/screenshots");
    for (int large : {0, 1}) {
        setMonteLargeLayout(large);
        win = new ZasMonteAltCmpDlg(nullptr);
        choose(770, "archive_games");
        choose(774, "user_flows");
        ctl<zButton>(707)->click();
        kitProcessEvents();
        const std::string path = std::string(QUELP_BINARY_DIR "/screenshots/alt_comparison_") +
                                 (large ? "10pt" : "8pt") + ".png";
        EXPECT_TRUE(kitGrab(win, path.c_str()));
        delete win;
        win = nullptr;
    }
}
