// Values set in the windows are held to what the data-file reader takes:
// a table of window edits on the sample river, each first refused with the
// reader's range (the value in force kept), then set within it and
// applied; the season is then saved with Save As and read back by the
// batch program without a refusal.
#include "q1main_fixture.h"

#include "app/idc_bounds.h"
#include "app/idc_edit_graph.h"
#include "app/idc_schedule.h"
#include "app/idc_select.h"
#include "app/ut_utilities.h"
#include "engine/records.h"
#include "dialogs/dialog_base.h"
#include "dialogs/message_box_shot.h"
#include "dialogs/layout_controls.h"
#include "dialogs/schedule_dialog.h"
#include "dialogs/select_dialog.h"
#include "dialogs/value_slider.h"
#include "graphs/data/input_tokens.h"
#include "graphs/schedule_tool.h"
#include "support/program_runner.h"
#include "tools/all_windows.h"
#include "tools/release_copies.h"
#include "tools/release_tool.h"

#include <functional>
#include <memory>

using namespace q1test;

namespace {

class WindowBounds : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        startMainWindow();
        registerAllWindows();
    }
    static void TearDownTestSuite() { stopMainWindow(); }
    void SetUp() override
    {
        answerFromScript();
        asked.clear();
        script.clear();
    }
};

// One edit of a daily series in the Schedule Tool: days 300 to 310 set to
// a value, then Apply.
struct SeriesEdit {
    const char *name;
    std::function<ZatEditGraphDataToken *()> token;
    const char *refused, *message, *taken;
    std::function<double()> inForce; // the model's day 305
};

// The Schedule Tool's "<<==" with the given value; the questions it asked.
std::vector<std::string> setDays(ZatScheduleTool *tool, const char *value)
{
    asked.clear();
    tool->startEdit()->text("300");
    tool->stopEdit()->text("310");
    tool->valueEdit()->text(value);
    tool->sendCommand(609);
    return questions();
}

TEST_F(WindowBounds, EditsOutsideTheReadersRangeAreRefusedAndTheSavedSeasonReadsBack)
{
    auto hw = [] { return getRiverSegmentHandle("Tarn River Headwater", HEADWATER_SEG); };
    const SeriesEdit series[] = {
        {"headwater flow", [] { return new ZasHeadwaterFlowGDT("Tarn River Headwater"); }, "9999999",
         "Schedule Tool: 9999999 is outside the range [0 - 10000].", "9999",
         [hw] { return double(hw()->headw->flow[305]); }},
        {"headwater temperature", [] { return new ZasHeadwaterTempGDT("Tarn River Headwater"); }, "60",
         "Schedule Tool: 60 is outside the range [-5 - 50].", "24",
         [hw] { return double(hw()->headw->water_temp[305 * 2]); }},
        // Below 0 the reader's range alone decides, though the graph is
        // drawn from 0 up.
        {"headwater temperature below 0", [] { return new ZasHeadwaterTempGDT("Tarn River Headwater"); }, "-5.01",
         "Schedule Tool: -5.01 is outside the range [-5 - 50].", "-2",
         [hw] { return double(hw()->headw->water_temp[305 * 2]); }},
        {"elevation change", [] { return new ZasElevationChangeGDT("Harrow Pool"); }, "-1500",
         "Schedule Tool: -1500 is outside the range [-1000 - 1000].", "-3",
         [] { return double(getRiverSegmentHandle("Harrow Pool", REACH_SEG)->reach->elevation_change[305]); }},
        {"loss rate", [] { return new ZasFlowLossGDT("Harrow Pool"); }, "-20000",
         "Schedule Tool: -20000 is outside the range [-10000 - 10000].", "2",
         [] { return double(getRiverSegmentHandle("Harrow Pool", REACH_SEG)->reach->loss[305]); }},
    };
    for (const SeriesEdit &e : series) {
        SCOPED_TRACE(e.name);
        std::unique_ptr<ZatEditGraphDataToken> token(e.token());
        auto *tool = new ZatScheduleTool(nullptr, token.get(), 1);
        kitProcessEvents();
        const double before = e.inForce();
        EXPECT_EQ(setDays(tool, e.refused), std::vector<std::string>{e.message});
        EXPECT_EQ(token->values[305], before); // the value in force stays
        const std::string name = e.name;
        if (name == "headwater flow" || name == "headwater temperature below 0") {
            const std::string shot =
                name == "headwater flow" ? "schedule_tool_value_refused" : "schedule_tool_temp_refused";
            EXPECT_TRUE(kitGrab(tool, shotPath(shot).c_str()));
            // The refusal as the user sees it.
            kitSetModalHook(nullptr);
            auto box = shootNextMessageBox(shot + "_box");
            setDays(tool, e.refused);
            answerFromScript();
            EXPECT_TRUE(box->taken);
            EXPECT_EQ("Schedule Tool: " + box->text, e.message);
        }
        EXPECT_TRUE(setDays(tool, e.taken).empty());
        tool->sendCommand(707); // Apply
        EXPECT_NEAR(e.inForce(), std::stod(e.taken), 1e-3);
        tool->sendCommand(710);
        kitProcessEvents();
    }

    // A planned spill fraction below none, or above all of the flow (which
    // the run would take as all of it), in the planned spill days window.
    auto *sw = new ZatScheduleDialogBase(appWin, zResId(600));
    new ZatScheduleDialogMedBase(&idcPlannedSpillDays_, sw, "Planned Spill Days");
    kitProcessEvents();
    auto enter = [sw](const char *value) {
        asked.clear();
        for (auto [n, text] : {std::pair<unsigned, const char *>{0, "300"}, {1, "310"}, {2, value}})
            sw->edit(n)->userType(text);
        static_cast<zButton *>(sw->control(609))->click();
        return questions();
    };
    const std::string dam = sw->getComboBoxText(0);
    river_segment *spillDam = getRiverSegmentHandle(dam.c_str(), DAM_SEG);
    ASSERT_NE(spillDam, nullptr);
    EXPECT_EQ(enter("-0.5"), std::vector<std::string>{"Schedule Tool: -0.5 is outside the range [0 - 1]."});
    EXPECT_NE(idcPlannedSpillDays_.GetData(dam.c_str(), "all")->getDouble(305), -0.5);
    EXPECT_EQ(enter("340000000000000000000000000000000000000"),
              std::vector<std::string>{
                  "Schedule Tool: 340000000000000000000000000000000000000 is outside the range [0 - 1]."});
    kitSetModalHook(nullptr);
    {
        auto box = shootNextMessageBox("planned_spill_refused_box");
        enter("1.5");
        answerFromScript();
        EXPECT_TRUE(box->taken);
        EXPECT_EQ(box->text, "1.5 is outside the range [0 - 1].");
    }
    EXPECT_NE(idcPlannedSpillDays_.GetData(dam.c_str(), "all")->getDouble(305), 1.5);
    EXPECT_TRUE(enter("0.25").empty());
    static_cast<zButton *>(sw->control(ZAT_APPLY))->click();
    static_cast<zButton *>(sw->control(ZAT_CANCEL))->click();
    kitProcessEvents();
    idcPlannedSpillDays_.ClearCache();
    EXPECT_DOUBLE_EQ(idcPlannedSpillDays_.GetData(dam.c_str(), "all")->getDouble(305), 0.25);

    // A fish guidance efficiency in the FGE window, typed into the Slider
    // Value box of its first row (the day mean).
    auto *fw = new ZatSelectDialogBase(appWin, zResId(824), 2, 1);
    new ZatSelectDialogMedBase(&idcFGE_, fw, "FGE");
    kitProcessEvents();
    ZatTrelkSlider *row[3] = {};
    {
        std::unique_ptr<ZatItemIterator> it(fw->getItemIterator());
        while (ZatItem *i = it ? it->next() : nullptr)
            if (i->role == ZAT_ROLE_VALUE && i->id >= 0 && i->id < 3)
                row[i->id] = dynamic_cast<ZatTrelkSlider *>(i->control);
    }
    ZatTrelkSlider *fge = row[0];
    ASSERT_TRUE(row[0] && row[1] && row[2]);
    // A mean between the low and high the season has (checked before a run).
    char mean[32];
    std::snprintf(mean, sizeof mean, "%g", (row[1]->value() + row[2]->value()) / 2);
    const double fgeBefore = fge->value();
    auto typeFge = [fge](const char *text) {
        asked.clear();
        fge->openValueDialog();
        fge->valueDialog()->edit()->text(text);
        zCommandEvt ok(1);
        fge->valueDialog()->command(&ok);
        kitProcessEvents();
        return questions();
    };
    zCommandEvt cancel(2);
    for (auto [typed, said] : {std::pair{"1.5", "Slider Value: 1.5 is outside the range [0 - 1]."},
                               {"1.0000001", "Slider Value: 1.0000001 is outside the range [0 - 1]."}}) {
        EXPECT_EQ(typeFge(typed), std::vector<std::string>{said});
        EXPECT_EQ(fge->value(), fgeBefore);
        fge->valueDialog()->command(&cancel);
        kitProcessEvents();
    }
    {
        // The refusal as the user sees it: the value as typed, outside.
        kitSetModalHook(nullptr);
        auto box = shootNextMessageBox("fge_value_refused_box");
        typeFge("1.0000001");
        answerFromScript();
        EXPECT_TRUE(box->taken);
        EXPECT_EQ(box->text, "1.0000001 is outside the range [0 - 1].");
        fge->valueDialog()->command(&cancel);
        kitProcessEvents();
    }
    EXPECT_TRUE(typeFge(mean).empty());
    EXPECT_DOUBLE_EQ(fge->value(), std::stod(mean));
    fw->button(ZAT_APPLY)->click();
    fw->button(ZAT_CANCEL)->click();
    kitProcessEvents();

    // The Release Tool's fish length.
    auto *rt = static_cast<ZatReleaseTool *>(windowOpeners().releaseTool(""));
    ASSERT_NE(rt, nullptr);
    kitProcessEvents();
    rt->selectRelease(0);
    const long length = ZatReleaseCopies::field(rt->currentRelease(), ZatReleaseCopies::Length);
    asked.clear();
    rt->edit(3)->userType("20000");
    rt->edit(3)->userReturn();
    EXPECT_EQ(questions(), std::vector<std::string>{"Release Tool: 20000 is outside the range [0 - 10000]."});
    EXPECT_EQ(ZatReleaseCopies::field(rt->currentRelease(), ZatReleaseCopies::Length), length);
    EXPECT_EQ(rt->edit(3)->text(), std::to_string(length));
    EXPECT_TRUE(kitGrab(rt, shotPath("release_tool_length_refused").c_str()));
    asked.clear();
    rt->edit(3)->userType("9000");
    rt->edit(3)->userReturn();
    EXPECT_TRUE(asked.empty());
    dynamic_cast<zButton *>(rt->item(707))->click(); // Apply
    delete rt;
    kitProcessEvents();

    // Saved and read back by the batch program.
    script = {answer(IDOK, scratch + "/saved.dat")};
    appWin->sendCommand(412);
    ASSERT_TRUE(std::filesystem::exists(scratch + "/saved.dat"));
    const std::string text = read_text_file(scratch + "/saved.dat");
    EXPECT_NE(text.find("9999"), std::string::npos);
    ProgramResult batch = run_program(scratch, "-b -s -f saved.dat");
    EXPECT_EQ(batch.status, 0) << batch.out << batch.err;
    EXPECT_EQ(batch.out.find("not taken"), std::string::npos) << batch.out;
    EXPECT_EQ(batch.out.find("ERROR"), std::string::npos) << batch.out;
}

} // namespace
