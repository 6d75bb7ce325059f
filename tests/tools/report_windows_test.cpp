// Report windows on the sample river and on Monte Carlo results of the
// example alternatives: which lists a category shows, the selections kept
// in the back end, Clear, and the text a View shows, which must be the
// report file the back end writes for the same selection.
#include "tools/report_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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
