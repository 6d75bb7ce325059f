// Report windows on the sample river and on Monte Carlo results of the
// example alternatives: which lists a category shows, the selections kept
// in the back end, Clear, and the text a View shows, which must be the
// report file the back end writes for the same selection; the lists
// following the model after the changes a user makes (transports,
// releases, a season read, a run, alternatives' results removed), and a
// row acting on the item it shows.
#include "tools/report_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/data_control.h"
#include "dialogs/text_out.h"
#include "engine/defaults.h"
#include "engine/flow.h"
#include "engine/game.h"
#include "engine/headwater.h"
#include "engine/records.h"
#include "engine/spill.h"
#include "files/datafile.h"
#include "files/parse_utils.h"
#include "files/river_desc.h"
#include "kit/app.h"
#include "kit/dialog_geometry.h"
#include "dialogs/shots.h"
#include "modes/alt_reports.h"
#include "files/alternatives_list.h"
#include "modes/report_frame.h"
#include "modes/report_vars.h"
#include "engine/run_state.h"
#include "support/golden.h"
#include "support/log_capture.h"
#include "support/program_runner.h"
#include "support/scratch_cwd.h"
#include "tools/monte_carlo_windows.h"
#include "tools/release_tool.h"
#include "tools/transport_tool.h"

#include <cstdio>
#include <functional>
#include <optional>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> fileLines(const std::string &path)
{
    std::vector<std::string> out;
    std::istringstream in(read_text_file(path));
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

std::vector<std::string> paneLines(ZatTextOutDialog *w)
{
    std::vector<std::string> out;
    for (int i = 0; i < w->pane()->lineCount(); ++i)
        out.push_back(w->pane()->line(i));
    if (!w->pane()->pendingText().empty())
        out.push_back(w->pane()->pendingText());
    return out;
}

// The rows of a list, and the rows of it chosen.
std::vector<std::string> rowsOf(zListBox *list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i)
        out.push_back(list->item(i));
    return out;
}

std::vector<std::string> chosenOf(zListBox *list)
{
    std::vector<std::string> out;
    for (int i : list->selections())
        out.push_back(list->item(i));
    return out;
}

// The rows of a report that name an item: a label in the first 21
// columns (the heading lines leave them blank), then the values.
std::vector<std::string> itemRows(const std::vector<std::string> &lines)
{
    std::vector<std::string> out;
    for (const std::string &l : lines)
        if (l.size() > 21 && l[0] != '#' && l.find_first_not_of(' ') < 21)
            out.push_back(l);
    return out;
}

// The header's "#Written on <date>" line differs when a second passes
// between the view and the file written for comparison: only the date is
// masked, so the line must still be in the same place on both sides.
std::vector<std::string> withoutWriteDate(std::vector<std::string> lines)
{
    static const std::string written = "#Written on ";
    for (std::string &line : lines)
        if (line.compare(0, written.size(), written) == 0)
            line = written + "<date>";
    return lines;
}

class ReportWindowsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        kitInit();
        LogCapture log;
        destroy_river_records();
        reset_name_lists();
        free_report_lists();
        ASSERT_EQ(get_river_file(QUELP_SOURCE_DIR "/data/tarnvale.desc"), 0);
        current = &run;
        mark_only_dams_active();
        fill_headwaters_from_dams(river_mouth);
        init_quelp();
        parse_datafile(QUELP_SOURCE_DIR "/data/base.dat", 0, 0);
        set_planned_spill();
        compute_all_flow();
    }
    static void TearDownTestSuite()
    {
        free_report_lists();
        model_cleanup();
        destroy_river_records();
    }
    void SetUp() override { ASSERT_TRUE(enter_scratch_dir("reportwin", dir, old)); }
    void TearDown() override
    {
        for (zWindow *w : windows)
            delete w;
        setMonteLargeLayout(-1);
        leave_scratch_dir(dir, old);
    }
    template <class T> T *ctl(zDialogFrame *w, int id) { return dynamic_cast<T *>(w->control(id)); }
    // Selects the entries of a list by their texts, as a user clicks them.
    void pick(zDialogFrame *w, int listId, const std::vector<std::string> &names)
    {
        auto *list = ctl<zListBox>(w, listId);
        ASSERT_NE(list, nullptr);
        for (const std::string &n : names) {
            int at = list->find(n.c_str());
            ASSERT_GE(at, 0) << n;
            list->userSelect(at);
        }
    }
    // The view must show the report file the back end writes now.
    void expectViewEqualsBackEnd(ZatDataReportTool *tool, report_info *info, bool all)
    {
        ZatTextOutDialog *out = tool->view(all);
        ASSERT_NE(out, nullptr);
        windows.push_back(out);
        const std::string path =
            all ? write_all_report_file(info) : write_current_report_file(info, &info->choices[tool->currentCategory()]);
        ASSERT_FALSE(path.empty());
        std::vector<std::string> expected = fileLines(path);
        fs::remove(path);
        EXPECT_GT(expected.size(), 5u);
        const std::vector<std::string> shown = withoutWriteDate(paneLines(out));
        EXPECT_NE(std::find(shown.begin(), shown.end(), "#Written on <date>"), shown.end());
        EXPECT_EQ(shown, withoutWriteDate(expected));
    }

    fs::path dir, old;
    std::vector<zWindow *> windows;
};

} // namespace

TEST_F(ReportWindowsTest, EachCategoryShowsItsListsAndTheVariablesLast)
{
    auto *tool = new ZasInputReportTool(nullptr);
    windows.push_back(tool);
    const struct {
        const char *category;
        std::vector<bool> shown; // 620..623
    } cases[] = {
        {"dam/spec", {true, true, true, false}},
        {"global", {true, false, false, false}},
        {"dam", {true, true, false, false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.category);
        auto *cat = ctl<zComboBoxBase>(tool, 771);
        cat->userSelect(cat->find(c.category));
        for (int k = 0; k < 4; ++k) {
            auto *list = ctl<zListBox>(tool, 620 + k);
            EXPECT_EQ(list->isVisible(), c.shown[k]) << k;
            if (!c.shown[k]) {
                EXPECT_EQ(list->count(), 0);
            }
        }
    }
    EXPECT_TRUE(tool->control(729)->isEnabled());
}

// Every category: each list as wide as its longest name, every control
// inside the window (Done and Help at its right edge), the window inside
// the screen; on a smaller screen the lists give way so that the window
// still fits.
TEST_F(ReportWindowsTest, InputReportShowsWholeNamesAndEveryControlInsideTheScreen)
{
    const struct Screen {
        zRect area;
        bool namesWhole;
    } screens[] = {{zRect(0, 0, 800, 600), true}, {zRect(0, 0, 680, 480), false}};
    for (const Screen &screen : screens) {
        SCOPED_TRACE(screen.area.width());
        kitSetAvailableScreen(screen.area);
        auto *tool = new ZasInputReportTool(nullptr);
        windows.push_back(tool);
        auto *cat = ctl<zComboBoxBase>(tool, 771);
        ASSERT_GT(cat->count(), 2);
        for (int c = 0; c < cat->count(); ++c) {
            const std::string name = cat->item(c);
            SCOPED_TRACE(name);
            cat->userSelect(c);
            kitProcessEvents();
            const zRect client = tool->getClientRect();
            for (int id : tool->controlIds()) {
                zWindow *w = tool->control(id);
                if (!w || !w->isVisible())
                    continue;
                const zRect g = w->geometry();
                EXPECT_TRUE(g.left >= 0 && g.right <= client.right && g.bottom <= client.bottom)
                    << id << " at " << g.left << ".." << g.right << " in " << client.right;
            }
            EXPECT_GE(tool->control(711)->geometry().right, client.right - 20);
            for (int k = 0; k < 4; ++k) {
                auto *list = ctl<zListBox>(tool, 620 + k);
                if (!list->isVisible() || !screen.namesWhole)
                    continue;
                EXPECT_LE(kitListFitWidth(list), list->geometry().width()) << "list " << k;
            }
            const zRect frame = kitFrameRect(tool);
            EXPECT_TRUE(frame.left >= screen.area.left && frame.right <= screen.area.right &&
                        frame.top >= screen.area.top && frame.bottom <= screen.area.bottom)
                << frame.left << "," << frame.top << " " << frame.width() << " x " << frame.height();
            if (screen.namesWhole && (name == "dam/spec" || name == "global")) {
                std::string file = name;
                std::replace(file.begin(), file.end(), '/', '_');
                EXPECT_TRUE(kitGrab(tool, shotPath("input_report_" + file).c_str()));
            }
        }
        windows.pop_back();
        delete tool;
    }
    kitSetAvailableScreen(zRect());
}

TEST_F(ReportWindowsTest, ViewShowsTheBackEndsReportAtTheChosenLineLength)
{
    auto *tool = new ZasInputReportTool(nullptr);
    windows.push_back(tool);
    auto *cat = ctl<zComboBoxBase>(tool, 771);
    cat->userSelect(cat->find("dam"));
    auto *dams = ctl<zListBox>(tool, 620);
    ASSERT_GT(dams->count(), 2);
    dams->userSelect(0);
    dams->userSelect(1);
    auto *vars = ctl<zListBox>(tool, 621);
    ASSERT_GT(vars->count(), 12);
    for (int i = 0; i < 12; ++i)
        vars->userSelect(i);
    ctl<zComboBoxBase>(tool, 770)->userSelect(2);
    expectViewEqualsBackEnd(tool, &input_report_info, false);
    EXPECT_EQ(g_report_line_length, 140);
    EXPECT_EQ(report_page_columns(), 10);

    // A second category with a selection: View All covers both.
    cat->userSelect(cat->find("global"));
    auto *runVars = ctl<zListBox>(tool, 620);
    runVars->userSelect(0);
    runVars->userSelect(1);
    ctl<zComboBoxBase>(tool, 770)->userSelect(0);
    expectViewEqualsBackEnd(tool, &input_report_info, true);
    EXPECT_EQ(g_report_line_length, 80);

    // Clear empties the current category only.
    tool->cbClear();
    EXPECT_TRUE(ctl<zListBox>(tool, 620)->selections().empty());
    report_choice &global = input_report_info.choices[tool->currentCategory()];
    for (unsigned char f : global.variables->selected)
        EXPECT_EQ(f, 0);
    cat->userSelect(cat->find("dam"));
    EXPECT_EQ(ctl<zListBox>(tool, 620)->selections().size(), 2u);
    tool->cbClearAll();
    cat->userSelect(cat->find("dam"));
    EXPECT_TRUE(ctl<zListBox>(tool, 620)->selections().empty());

    fs::create_directories(QUELP_BINARY_DIR "/screenshots");
    EXPECT_TRUE(kitGrab(windows.back(), QUELP_BINARY_DIR "/screenshots/report_output_window.png"));
}

TEST_F(ReportWindowsTest, MonteReportShowsTheAlternativesResults)
{
    // Results of the examples from a batch run.
    fs::copy(std::string(QUELP_SOURCE_DIR) + "/data/examples", dir / "examples", fs::copy_options::recursive);
    fs::copy_file(std::string(QUELP_SOURCE_DIR) + "/data/flow.archive", dir / "flow.archive");
    fs::copy_file(std::string(QUELP_SOURCE_DIR) + "/data/base.dat", dir / "base.dat");
    ProgramResult batch = run_program((dir / "examples").string(), "-b -m");
    ASSERT_EQ(batch.status, 0) << batch.err;
    fs::current_path(dir / "examples");
    LogCapture log;
    altern_update_directory();
    report_update_directory();

    for (int large : {0, 1}) {
        setMonteLargeLayout(large);
        auto *tool = new ZasMonteReportTool(nullptr);
        windows.push_back(tool);
        EXPECT_EQ(tool->categoryCount(), 1);
        for (int id : {771, 729, 713})
            EXPECT_FALSE(tool->control(id)->isEnabled()) << id;
        auto *years = ctl<zListBox>(tool, 620);
        ASSERT_GT(years->count(), 1);
        EXPECT_EQ(years->item(0).rfind("archive_games", 0), 0u) << years->item(0);
        if (large == 0) {
            years->userSelect(0);
            ctl<zListBox>(tool, 621)->userSelect(0);
            ctl<zListBox>(tool, 622)->userSelect(0);
            ctl<zListBox>(tool, 622)->userSelect(1);
            auto *vars = ctl<zListBox>(tool, 623);
            for (int i = 0; i < vars->count() && i < 8; ++i)
                vars->userSelect(i);
        }
        // Selections live in the back end: they survive a refresh and a
        // new window.
        tool->altsUpdated();
        EXPECT_TRUE(ctl<zListBox>(tool, 620)->selected(0));
        EXPECT_EQ(ctl<zListBox>(tool, 623)->selections().size(), 8u);
        expectViewEqualsBackEnd(tool, &monte_report_info, false);
        const std::string shot = std::string(QUELP_BINARY_DIR "/screenshots/monte_report_tool_") +
                                 (large ? "10pt" : "8pt") + ".png";
        EXPECT_TRUE(kitGrab(tool, shot.c_str()));
        windows.erase(std::find(windows.begin(), windows.end(), static_cast<zWindow *>(tool)));
        delete tool;
        EXPECT_EQ(ZasMonteReportTool::instance(nullptr), nullptr);
    }
    clear_report_alternative_statics();
    empty_altern_list();
}

// The transport list follows the model after each change a user makes,
// keeping the choices of dams that still transport, and a row always acts
// on the dam it shows: View prints the start_date of the dam chosen, never
// that of the dam a row number now falls on.
TEST_F(ReportWindowsTest, TransportListFollowsTheModelAndViewPrintsTheDamChosen)
{
    const std::string wren = "Wren Dam", greystone = "Greystone Dam", fennick = "Fennick Dam";
    // The season of the sample river, read again as File > Open reads it
    // (the earlier transports, releases and schedules dropped), with the
    // notices the main window gives after it.
    auto readSeason = [](const std::string &path) {
        LogCapture quiet;
        ASSERT_EQ(parse_datafile(path.c_str(), 1, 0), 1) << path;
        GEPurgeAllIDCs_.notify();
        GEUpdateAllDataTokens_.notify();
    };
    const std::string base = QUELP_SOURCE_DIR "/data/base.dat";
    auto transportTool = [] {
        auto *t = new ZatTransportTool(nullptr);
        kitProcessEvents();
        return t;
    };
    auto dropWren = [] {
        for (river_segment *d : dams)
            if (d->seg_name == "Wren Dam")
                d->dam->transport.reset();
    };
    struct Case {
        const char *change;
        std::vector<std::string> chosenBefore;
        std::function<void(ZasInputReportTool *)> apply;
        std::vector<std::string> shownAfter, chosenAfter;
        std::vector<std::string> click;                  // rows clicked after the change
        std::optional<std::vector<std::string>> shownAtView; // when not shownAfter
        std::vector<std::string> reported;               // the dams View prints, in order
    } cases[] = {
        {"Transport Tool: Delete This Transport (Wren Dam), Apply All", {wren, greystone},
         [&](ZasInputReportTool *) {
             ZatTransportTool *t = transportTool();
             for (int i = 0; i < t->copies().size(); ++i)
                 if (t->copies().copy(i)->source_seg->seg_name == wren)
                     t->copies().select(i);
             t->updateDialog();
             t->button(701)->click();
             t->button(708)->click();
             delete t;
         },
         {greystone}, {greystone}, {}, std::nullopt, {greystone}},
        {"Transport Tool: a new transport at Fennick Dam, Apply All", {wren},
         [&](ZasInputReportTool *) {
             ZatTransportTool *t = transportTool();
             t->copies().select(-1);
             t->updateDialog();
             auto at = std::find_if(dams.begin(), dams.end(),
                                    [&](river_segment *d) { return d->seg_name == fennick; });
             ASSERT_NE(at, dams.end());
             river_segment *dam = *at;
             t->combo(770)->userSelect(int(at - dams.begin()));
             river_segment *below = dam->down;
             while (below && below->seg_type != REACH_SEG)
                 below = below->down;
             t->combo(771)->userSelect(t->combo(771)->find(below->seg_name.c_str()));
             t->combo(765)->userSelect(0);
             t->button(700)->click();
             t->button(708)->click();
             delete t;
         },
         {wren, greystone, fennick}, {wren}, {fennick}, std::nullopt, {wren, fennick}},
        {"Release Tool: a release deleted, Apply All", {greystone},
         [&](ZasInputReportTool *) {
             auto *t = new ZatReleaseTool(nullptr);
             kitProcessEvents();
             const int before = t->copies().size();
             t->cbDelete();
             t->cbApplyAll();
             EXPECT_EQ(t->copies().size(), before - 1);
             delete t;
             kitProcessEvents();
         },
         {wren, greystone}, {greystone}, {}, std::nullopt, {greystone}},
        {"File > Open: a season with transport at Greystone and Fennick", {wren, greystone},
         [&](ZasInputReportTool *) {
             std::ofstream("season.dat") << "version 7\n"
                                            "dam Greystone_Dam\n  transport\n    start_date 95\n"
                                            "    release_point Estuary_Reach\n  end transport\nend dam\n"
                                            "dam Fennick_Dam\n  transport\n    start_date 110\n"
                                            "    release_point Estuary_Reach\n  end transport\nend dam\n";
             readSeason("season.dat");
         },
         {greystone, fennick}, {greystone}, {}, std::nullopt, {greystone}},
        // A change no window hears of: the rows are those from before; a
        // click acts on the dam its row shows, and the list is shown anew.
        {"Wren's transport removed unannounced, then a click on Wren Dam", {}, [&](ZasInputReportTool *) { dropWren(); },
         {wren, greystone}, {}, {wren}, std::vector<std::string>{greystone}, {}},
        {"Wren's transport removed unannounced, then a click on Greystone Dam", {},
         [&](ZasInputReportTool *) { dropWren(); }, {wren, greystone}, {}, {greystone},
         std::vector<std::string>{greystone}, {greystone}},
        // While a run is going the run owns the records: the list follows
        // when the run's end is announced.
        {"a run going, then its end", {wren, greystone},
         [&](ZasInputReportTool *tool) {
             run_mode.running = 1;
             dropWren();
             GERunStatusChanged_.notify();
             GEUpdateAllDataTokens_.notify();
             EXPECT_EQ(rowsOf(ctl<zListBox>(tool, 620)), (std::vector<std::string>{wren, greystone}));
             run_mode.running = 0;
             GERunStatusChanged_.notify();
         },
         {greystone}, {greystone}, {}, std::nullopt, {greystone}},
    };

    auto *tool = new ZasInputReportTool(nullptr);
    windows.push_back(tool);
    auto *cat = ctl<zComboBoxBase>(tool, 771);
    cat->userSelect(cat->find("transport"));
    auto *items = ctl<zListBox>(tool, 620);
    auto *vars = ctl<zListBox>(tool, 621);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.change);
        readSeason(base);
        tool->cbClearAll();
        EXPECT_EQ(rowsOf(items), (std::vector<std::string>{wren, greystone}));
        pick(tool, 620, c.chosenBefore);
        pick(tool, 621, {"start_date"});
        c.apply(tool);
        kitProcessEvents();
        EXPECT_EQ(rowsOf(items), c.shownAfter);
        EXPECT_EQ(chosenOf(items), c.chosenAfter);
        if (c.change == cases[0].change) {
            EXPECT_TRUE(kitGrab(tool, shotPath("input_report_transport_deleted").c_str()));
        }
        for (const std::string &row : c.click) {
            const int at = items->find(row.c_str());
            EXPECT_GE(at, 0) << row;
            items->userSelect(at);
        }
        ZatTextOutDialog *out = tool->view(false);
        ASSERT_NE(out, nullptr);
        windows.push_back(out);
        std::vector<std::string> expected;
        for (const std::string &dam : c.reported) {
            const translist *t = get_transport_segment(dam.c_str());
            ASSERT_NE(t, nullptr) << dam;
            char row[64];
            std::snprintf(row, sizeof row, "%21.21s%11d", dam.c_str(), t->start_date);
            expected.push_back(row);
        }
        EXPECT_EQ(itemRows(paneLines(out)), expected);
        EXPECT_EQ(rowsOf(items), c.shownAtView.value_or(c.shownAfter));
        EXPECT_EQ(chosenOf(items), c.reported);
        EXPECT_EQ(chosenOf(vars), std::vector<std::string>{"start_date"});
    }
    readSeason(base);
    tool->cbClearAll();
}

// The Monte Carlo report's lists follow the alternatives' results: an
// alternative whose results were removed outside the window leaves the
// lists at the next View, which prints the alternative year chosen, with
// its own values, and nothing of the one gone.
TEST_F(ReportWindowsTest, MonteReportListsFollowTheAlternativesResults)
{
    // Two alternatives of one year and one game: 1000 fish released at
    // Lower Mill, of which a passes 400 and b 700 at Lower Dam.
    std::ofstream(".quelp1-alts") << "a\nb\n";
    for (const auto &[name, passed] : {std::pair<std::string, int>{"a", 400}, {"b", 700}}) {
        fs::create_directories(name);
        std::ofstream(name + "/" + name + ".alt") << "alternative " << name << "\n";
        std::ofstream(name + "/" + name + ".out")
            << "alternative " << name << "\nyears 1\ngames 1\n\nyear 0\n"
            << "release Chinook_1 Lower_Mill 100\n\tsmolt 90\tstats 95 105 1000 100 100 99 2 0\n\n"
            << "\triver_segment Lower_Dam\n\tgame 0\tstats 104 114 " << passed
            << " 108 108 107 2 90\n\tend river_segment (Lower_Dam)\n\nend release (Lower_Mill)\n";
    }
    LogCapture log;
    altern_update_directory();
    report_update_directory();
    auto *tool = new ZasMonteReportTool(nullptr);
    windows.push_back(tool);
    tool->cbClear();
    auto *years = ctl<zListBox>(tool, 620);
    ASSERT_EQ(rowsOf(years), (std::vector<std::string>{"a, year 1", "b, year 1"}));
    pick(tool, 620, {"a, year 1", "b, year 1"});
    pick(tool, 621, {"Lower Mill(Chinook 1)[100]"});
    pick(tool, 622, {"Lower Dam"});
    pick(tool, 623, {"mean_passage"});

    fs::remove("a/a.out");
    ZatTextOutDialog *out = tool->view(false);
    ASSERT_NE(out, nullptr);
    windows.push_back(out);
    EXPECT_EQ(rowsOf(years), std::vector<std::string>{"b, year 1"});
    EXPECT_EQ(chosenOf(years), std::vector<std::string>{"b, year 1"});
    const std::vector<std::string> lines = paneLines(out);
    auto starting = [&](const std::string &text) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string &l) { return l.rfind(text, 0) == 0; });
    };
    EXPECT_EQ(starting("b, year 1"), 1);
    EXPECT_EQ(starting("a, year 1"), 0);
    // b's survival, 100 x 700 / 1000, and not a's.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "            Lower Dam      70.00"), 1);
    EXPECT_EQ(starting("            Lower Dam      40.00"), 0);
    EXPECT_EQ(log.count("No data pointer in alternative report!"), 0);
    clear_report_alternative_statics();
    empty_altern_list();
}

// The Monte Data Report lists the alternatives' results, which no change of
// the model's inputs touches: open in a folder without alternatives (nor
// a list of them), it says what it found once for its opening and once for
// a refresh, and nothing when the windows are told the model changed.
TEST_F(ReportWindowsTest, MonteReportIsQuietWhenTheModelChanges)
{
    ZasMonteReportTool *tool = nullptr;
    const struct {
        const char *step;
        std::function<void()> act;
    } steps[] = {
        {"opening", [&]() { windows.push_back(tool = new ZasMonteReportTool(nullptr)); }},
        {"a refresh", [&]() { tool->altsUpdated(); }},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.step);
        LogCapture said;
        s.act();
        EXPECT_EQ(said.count("Can't access .quelp1-alts in the current working directory!"), 1);
        EXPECT_EQ(said.count("No alternatives found in current directory!"), 1);
    }
    EXPECT_EQ(rowsOf(ctl<zListBox>(tool, 620)), std::vector<std::string>{});
    EXPECT_EQ(ctl<zControl>(tool, 630)->text(), "Altern Years");
    LogCapture log;
    GEUpdateAllDataTokens_.notify();
    GEPurgeAllIDCs_.notify();
    GERunStatusChanged_.notify();
    EXPECT_EQ(log.entries().size(), 0u);
    clear_report_alternative_statics();
    empty_altern_list();
}
