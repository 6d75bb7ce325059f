// The mouse tool: its twelve lists with the labels and request ids offered
// per kind of object and the default choices; a choice changed in the
// window changes what a click opens and survives hiding and showing; the
// objects passed for release sites and for the others; clicks on empty
// map, "No Operation" and a missing object open nothing; both layouts.
#include "map/mouse_tool.h"

#include "app/window_openers.h"
#include "kit/app.h"
#include "kit/modal.h"
#include "map/model/map_model.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

struct request {
    int id;
    std::string site;
    bool operator==(const request &) const = default;
};
std::vector<request> requests;

class MouseTool : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        kitInit();
        mkdir(QUELP_BINARY_DIR "/screenshots", 0755);
        windowOpeners().request = [](int id, const std::string &site) {
            requests.push_back({id, site});
            return nullptr;
        };
    }
    static void TearDownTestSuite() { windowOpeners().request = nullptr; }
    void SetUp() override
    {
        requests.clear();
        tool = ZasMouseTool::instance(nullptr);
    }
    void TearDown() override { delete ZasMouseTool::existing(); }
    ZasMouseTool *tool = nullptr;
};

TEST_F(MouseTool, ListsOfferTheirRequestIdsAndStartOnTheDefaults)
{
    struct Case {
        int entry;
        ZasMouseTool::typeCategory category;
        ZasMouseTool::mouseButton button;
        int count;              // labels offered
        const char *chosen;     // label selected at creation
        int requestId;          // what a click opens
    } cases[] = {
        {2300, ZasMouseTool::DAM, ZasMouseTool::LEFT, 18, "Passage Histogram", 4400},
        {2340, ZasMouseTool::DAM, ZasMouseTool::MIDDLE, 18, "Flow Rate", 4001},
        {2366, ZasMouseTool::DAM, ZasMouseTool::RIGHT, 18, "Spill Rate", 4000},
        {2310, ZasMouseTool::RELEASE_SITE, ZasMouseTool::LEFT, 2, "No Operation", 0},
        {2350, ZasMouseTool::RELEASE_SITE, ZasMouseTool::MIDDLE, 2, "No Operation", 0},
        {2367, ZasMouseTool::RELEASE_SITE, ZasMouseTool::RIGHT, 2, "Release Tool", 4500},
        {2320, ZasMouseTool::REACH, ZasMouseTool::LEFT, 9, "Passage Histogram", 4401},
        {2360, ZasMouseTool::REACH, ZasMouseTool::MIDDLE, 9, "TDG Saturation > 100%", 4106},
        {2368, ZasMouseTool::REACH, ZasMouseTool::RIGHT, 9, "Water Temperature", 4104},
        {2330, ZasMouseTool::HEADWATER, ZasMouseTool::LEFT, 3, "No Operation", 0},
        {2365, ZasMouseTool::HEADWATER, ZasMouseTool::MIDDLE, 3, "Headwater Flow", 4200},
        {2369, ZasMouseTool::HEADWATER, ZasMouseTool::RIGHT, 3, "Headwater Temperature", 4202},
    };
    for (const Case &c : cases) {
        zComboBoxBase *box = tool->comboBox(c.category, c.button);
        ASSERT_NE(box, nullptr) << c.entry;
        EXPECT_EQ(box->id(), c.entry);
        EXPECT_EQ(box->count(), c.count) << c.entry;
        EXPECT_EQ(box->item(box->selection()), c.chosen) << c.entry;
        EXPECT_EQ(tool->requestIdFor(c.entry), c.requestId) << c.entry;
    }
    // Where the dam list's labels meet their request ids.
    zComboBoxBase *dam = tool->comboBox(ZasMouseTool::DAM, ZasMouseTool::LEFT);
    const std::vector<std::pair<const char *, int>> damSpots = {
        {"No Operation", 0}, {"Basin Volume", 4007}, {"Transport Mortality Equation", 4303}, {"Turbine Histogram", 4405}};
    for (const auto &[label, id] : damSpots) {
        dam->userSelect(dam->find(label));
        EXPECT_EQ(tool->requestIdFor(2300), id) << label;
    }
}

TEST_F(MouseTool, AChangeInTheWindowDecidesWhatTheNextClickOpens)
{
    mapObject reach(MAP_REACH, "Marrow Bend"), site(MAP_RELEASE_SITE, "Cinder Pool Site"), dam(MAP_DAM, "Harrow Dam");
    tool->show();
    zComboBoxBase *middle = tool->comboBox(ZasMouseTool::REACH, ZasMouseTool::MIDDLE);
    middle->userSelect(middle->find("Gas Distribution"));
    EXPECT_TRUE(kitGrab(tool, QUELP_BINARY_DIR "/screenshots/mouse_tool_changed.png"));
    // Done hides it; showing it again keeps the choice.
    tool->sendCommand(709);
    EXPECT_FALSE(tool->isVisible());
    ZasMouseTool::instance(nullptr)->show();
    EXPECT_EQ(middle->item(middle->selection()), "Gas Distribution");

    tool->dialogBuildRequest(2360, &site, &reach);   // middle click on a reach
    tool->dialogBuildRequest(2367, &site, &reach);   // right click on a release site
    tool->dialogBuildRequest(2300, &site, &dam);     // left click on a dam
    tool->dialogBuildRequest(2310, &site, &reach);   // "No Operation"
    tool->dialogBuildRequest(100, &site, &reach);    // empty map
    tool->dialogBuildRequest(102, nullptr, nullptr);
    tool->dialogBuildRequest(9999, &site, &reach);   // no such entry
    tool->dialogBuildRequest(2320, &site, nullptr);  // no line remembered yet
    EXPECT_EQ(requests, (std::vector<request>{{4108, "Marrow Bend"}, {4500, "Cinder Pool Site"}, {4400, "Harrow Dam"}}));
}

TEST_F(MouseTool, BothLayoutsHoldTheTwelveListsAndTheButtons)
{
    for (int layout : {810, 838}) {
        ZasMouseTool w(nullptr, zResId(layout));
        EXPECT_EQ(w.caption(), "Mouse Tool");
        for (int id : {2300, 2340, 2366, 2310, 2350, 2367, 2320, 2360, 2368, 2330, 2365, 2369, 709, 711})
            EXPECT_NE(w.control(id), nullptr) << layout << " " << id;
        w.show();
        std::string path = std::string(QUELP_BINARY_DIR "/screenshots/mouse_tool_") + std::to_string(layout) + ".png";
        EXPECT_TRUE(kitGrab(&w, path.c_str()));
    }
}

} // namespace
