// The mediator builder on the sample river after one scenario run: the
// table of request ids to the window kind and token class they open, the
// storage-basin pair, the passage histograms with their species choice
// and following the map, the notice of a route histogram the run did not
// record, and screenshots of passage histograms and an
// editable graph.
#include "graphs/mediator_builder.h"

#include "app/ut_utilities.h"
#include "app/window_openers.h"
#include "graphs/data/broadcaster.h"
#include "graphs/data/input_tokens.h"
#include "graphs/data/output_tokens.h"
#include "graphs/data/passage_tokens.h"
#include "graphs/graph_dialog.h"
#include "graphs/graph_mediator.h"
#include "graphs/graph_pane.h"
#include "graphs/passage_notice.h"
#include "graphs/graph_windows.h"
#include "graphs/graph_test_util.h"
#include "kit/graph_support.h"
#include "tools/equation_mediator.h"

#include <numeric>
#include <typeinfo>

using namespace graphtest;

namespace {

// Fixture that loads the sample river and runs one scenario once for the whole suite, so every
// case sees the same run results; each case gets its own builder reference and a list of the
// windows it opened.
class BuilderTest : public ::testing::Test {
protected:
    // Order matters: the window system is started before any window kind is registered, both
    // registries are filled before any makeDialog call, and the river is loaded before the
    // scenario runs, since the run works on the loaded river and fills the passage results the
    // histogram cases sum.
    static void SetUpTestSuite()
    {
        kitInit();
        registerGraphWindows();
        registerEquationEditors();
        loadSampleRiver();
        runSampleScenario();
    }
    // Runs once after the last case, so a case that changes the river or reruns the scenario must
    // put it back itself.
    static void TearDownTestSuite() { unloadRiver(); }
    void SetUp() override { builder = ZasMediatorBuilder::instance(nullptr); }
    // Windows are closed while the builder reference is still held; only then is the reference
    // dropped.
    void TearDown() override
    {
        closeAll();
        builder = nullptr;
    }
    // Every top-level window the builder opened in this case, closed.
    void closeAll()
    {
        // ZatGraphDialog is tried before the wider zDialogFrame, so each window gets command 706
        // once; a window of neither type is left open but still dropped from the list.
        for (zWindow *w : opened) {
            if (auto *g = dynamic_cast<ZatGraphDialog *>(w))
                g->sendCommand(706);
            else if (auto *d = dynamic_cast<zDialogFrame *>(w))
                d->sendCommand(706);
        }
        opened.clear();
        // Lets the queued close commands be handled before the next case opens its windows.
        kitProcessEvents();
    }
    // Returns what the builder reports as its last window and records it only when non-null, so an
    // id that opens nothing gives nullptr and adds nothing to close.
    zWindow *request(int id, const char *site)
    {
        builder->makeDialog(id, site);
        if (zWindow *w = builder->lastWindow())
            opened.push_back(w);
        return builder->lastWindow();
    }
    utSmartCPtr<ZasMediatorBuilder> builder;
    std::vector<zWindow *> opened;
};

// Each row gives the request id and site, the window kind the builder must report, and, for graph
// windows, the exact token class and style.
TEST_F(BuilderTest, RequestIdsToWindowKindAndTokenClass)
{
    using K = GraphWindowKind;
    struct Case {
        int id;
        const char *site;
        K kind;
        const std::type_info *token; // null: no graph token
        int style;
    } cases[] = {
        {4000, "Lowgate Dam", K::Graph, &typeid(ZasDamSpillGDT), 2},
        {4001, "Lowgate Dam", K::Graph, &typeid(ZasDamFlowGDT), 2},
        {4003, "Lowgate Dam", K::Graph, &typeid(ZasDamNSatGDT), 2},
        {4004, "Lowgate Dam", K::Graph, &typeid(ZatGraphDataToken), 0},
        {4005, "Lowgate Dam", K::Graph, &typeid(ZatGraphDataToken), 0},
        {4006, "Lowgate Dam", K::Graph, &typeid(ZatGraphDataToken), 0},
        {4008, "Lowgate Dam", K::Graph, &typeid(ZasDamWaterTempGDT), 2},
        {4100, "Lowgate Pool", K::EditGraph, &typeid(ZasElevationChangeGDT), 11},
        {4102, "Lowgate Pool", K::Graph, &typeid(ZasReachVelGDT), 2},
        {4103, "Lowgate Pool", K::EditGraph, &typeid(ZasFlowLossGDT), 11},
        {4104, "Lowgate Pool", K::Graph, &typeid(ZasReachWaterTempGDT), 2},
        {4106, "Lowgate Pool", K::Graph, &typeid(ZasReachNSatGDT), 2},
        {4107, "Lowgate Pool", K::Graph, &typeid(ZasReachFlowGDT), 2},
        {4200, "Tarn River Headwater", K::EditGraph, &typeid(ZasHeadwaterFlowGDT), 11},
        {4202, "Tarn River Headwater", K::EditGraph, &typeid(ZasHeadwaterTempGDT), 11},
        {4400, "Lowgate Dam", K::SpeciesGraph, &typeid(ZasDamPassHistGDT), 6},
        {4401, "Lowgate Pool", K::SpeciesGraph, &typeid(ZasReachPassHistGDT), 6},
        {4402, "Lowgate Dam", K::SpeciesGraph, &typeid(ZasBypassPassHistGDT), 6},
        {4403, "Lowgate Dam", K::SpeciesGraph, &typeid(ZasSpillwayPassHistGDT), 6},
        {4404, "Lowgate Dam", K::SpeciesGraph, &typeid(ZasTransportPassHistGDT), 6},
        {4405, "Lowgate Dam", K::SpeciesGraph, &typeid(ZasTurbinePassHistGDT), 6},
        {4108, "Lowgate Pool", K::EquationEditor, nullptr, 0},
        {4300, "Lowgate Dam", K::EquationEditor, nullptr, 0},
        {4301, "Lowgate Dam", K::EquationEditor, nullptr, 0},
        {4302, "Lowgate Dam", K::EquationEditor, nullptr, 0},
        {4303, "Lowgate Dam", K::EquationEditor, nullptr, 0},
        {4304, "Lowgate Dam", K::EquationEditor, nullptr, 0},
        {4305, "Lowgate Dam", K::EquationEditor, nullptr, 0},
        {4306, "Lowgate Dam", K::EquationEditor, nullptr, 0},
        {4350, "Lowgate Dam", K::EquationEditor, nullptr, 0},
        {4352, "Lowgate Dam", K::EquationEditor, nullptr, 0},
        {4353, "Lowgate Dam", K::EquationEditor, nullptr, 0},
        // Opened elsewhere (menus, time-of-day and schedule hooks) or never.
        {0, "Lowgate Dam", K::None, nullptr, 0},
        {4002, "Lowgate Dam", K::None, nullptr, 0},
        {4101, "Lowgate Pool", K::None, nullptr, 0},
        {4105, "Lowgate Pool", K::None, nullptr, 0},
        {4201, "Tarn River Headwater", K::None, nullptr, 0},
        {4351, "Lowgate Dam", K::None, nullptr, 0},
        {4354, "Lowgate Dam", K::None, nullptr, 0},
        {4355, "Lowgate Dam", K::None, nullptr, 0},
        {428, "Lowgate Dam", K::None, nullptr, 0},
        {512, "Lowgate Dam", K::None, nullptr, 0},
        {519, "Lowgate Dam", K::None, nullptr, 0},
        {4004, "Lowgate Pool", K::None, nullptr, 0}, // the dam series need a dam
    };
    // Every row is requested in turn; the kind must match and a window must exist exactly when the
    // kind is not None. Rows with no token class, the equation editors and the None rows, stop
    // after these two checks.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        zWindow *w = request(c.id, c.site);
        EXPECT_EQ(builder->lastKind(), c.kind);
        EXPECT_EQ(w != nullptr, c.kind != K::None);
        if (!c.token)
            continue;
        auto *g = dynamic_cast<ZatGraphDialog *>(w);
        ASSERT_NE(g, nullptr);
        ASSERT_NE(g->dataToken(), nullptr);
        // typeid of the dereferenced token gives its dynamic class, so the match is exact: row
        // 4004 expects the base ZatGraphDataToken, and a derived token would fail it.
        EXPECT_EQ(typeid(*g->dataToken()), *c.token);
        EXPECT_EQ(g->dataToken()->key, c.site);
        EXPECT_EQ(g->style(), c.style);
        // The pane draws the same token object the dialog holds, not a copy.
        EXPECT_EQ(g->pane()->token(), g->dataToken());
        ASSERT_NE(builder->lastMediator(), nullptr);
        // The standard five, and the editing layer or the notice layer.
        EXPECT_EQ(builder->lastMediator()->subMediatorCount(), 6);
    }
}

// 4351 is a None row for makeDialog yet opens through makeEquationDialog, while a graph id such as
// 4001 gives nothing there.
TEST_F(BuilderTest, EquationEditorOnlyThroughItsOwnCall)
{
    EXPECT_EQ(request(4351, "Lowgate Dam"), nullptr);
    zWindow *w = builder->makeEquationDialog(4351, nullptr);
    ASSERT_NE(w, nullptr);
    opened.push_back(w);
    EXPECT_EQ(w->caption(), "Population Density vs. Depth");
    EXPECT_EQ(builder->makeEquationDialog(4001, nullptr), nullptr);
}

// No answers are queued, so each question is answered IDOK and only its text and title are
// checked.
TEST_F(BuilderTest, StorageBasinPair)
{
    ModalAnswers answers;
    // A dam without a storage basin: one information box, no window.
    EXPECT_EQ(request(4007, "Lowgate Dam"), nullptr);
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(answers.asked[0].text, "This dam does not have a storage basin");
    EXPECT_EQ(answers.asked[0].title, "QUELP Passage");
    // A name that names no dam: nothing at all.
    EXPECT_EQ(request(4007, "Nowhere Dam"), nullptr);
    // The count stays at one: an unknown dam name raises no question.
    EXPECT_EQ(answers.asked.size(), 1u);
    // The storage dam: volume, then outflow 25 pixels right and down.
    builder->makeDialog(4007, "Thistle Dam");
    auto *outflow = static_cast<ZatGraphDialog *>(builder->lastWindow());
    ASSERT_NE(outflow, nullptr);
    opened.push_back(outflow);
    EXPECT_EQ(typeid(*outflow->dataToken()), typeid(ZasEditDamFlowGDT));
    // The editable style 11 with flag 16 added, 27 in all.
    EXPECT_EQ(outflow->style(), 16 | 11);
    // 703 is the button the following tests click to turn following on.
    EXPECT_FALSE(outflow->buttonById(703)); // no follow toggle
    zRect g = outflow->geometry();
    // The volume window is fetched from the openers and recorded so closeAll closes it too.
    auto *volume = static_cast<ZatGraphDialog *>(windowOpeners().siteGraph(SiteGraph::BasinVolume, "Thistle Dam"));
    opened.push_back(volume);
    EXPECT_EQ(typeid(*volume->dataToken()), typeid(ZasBasinVolumeGDT));
    zRect v = volume->geometry();
    // Example: a volume window at left 100, top 80 puts the outflow window at 125, 105, with the
    // same width.
    EXPECT_EQ(g.left - v.left, 25);
    EXPECT_EQ(g.top - v.top, 25);
    EXPECT_EQ(g.width(), v.width());
}

// The opener is saved, cleared and restored; the checks in between are EXPECTs, so a failing one
// still reaches the restore.
TEST_F(BuilderTest, ReleaseToolWaitsForItsWindow)
{
    ModalAnswers answers;
    auto saved = windowOpeners().releaseTool;
    windowOpeners().releaseTool = nullptr;
    EXPECT_EQ(windowOpeners().request(4500, "Thistle Hatchery"), nullptr);
    EXPECT_EQ(answers.count("This command is not available yet."), 1);
    windowOpeners().releaseTool = saved;
}

TEST_F(BuilderTest, PassageHistogramSpeciesAndFollowing)
{
    builder->makeSpeciesDialog(new ZasDamPassHistGDT("Lowgate Dam"));
    auto *w = static_cast<ZatGraphDialog *>(builder->lastWindow());
    opened.push_back(w);
    ZatGraphDataToken *t = w->dataToken();
    zComboBoxBase *box = w->comboBox();
    ASSERT_NE(box, nullptr);
    // One entry per species in spec_names order, then one more, which starts selected as "All".
    ASSERT_EQ(box->count(), num_specs + 1);
    for (int i = 0; i < num_specs; ++i)
        EXPECT_EQ(box->item(i), spec_names[size_t(i)]);
    EXPECT_EQ(box->item(box->selection()), "All");
    // Positive only because the suite setup ran a scenario; before any run the sum would not be
    // checked this way.
    const double all = std::accumulate(t->values.begin(), t->values.end(), 0.0);
    EXPECT_GT(all, 0);
    EXPECT_EQ(w->caption(), "Passage for Lowgate Dam");
    shoot(w, "graph_passage_lowgate_all");
    // One species: fewer fish.
    box->userSelect(0);
    EXPECT_EQ(t->species, spec_names[0]);
    const double one = std::accumulate(t->values.begin(), t->values.end(), 0.0);
    EXPECT_LT(one, all);
    // Following the map: only with the toggle, only dams, keeping the species.
    utSmartCPtr<ZatGraphUpdateMed> bc = ZatGraphUpdateMed::instance().get();
    bc->updateGraphs("Cinder Falls Dam", 50);
    EXPECT_EQ(t->key, "Lowgate Dam");
    static_cast<zBitmapToggle *>(w->buttonById(703))->click();
    EXPECT_EQ(w->follow(), 1);
    // Marrow Bend is not a dam, so even with following on the key stays.
    bc->updateGraphs("Marrow Bend", 10);
    EXPECT_EQ(t->key, "Lowgate Dam");
    bc->updateGraphs("Cinder Falls Dam", 50);
    EXPECT_EQ(t->key, "Cinder Falls Dam");
    EXPECT_EQ(t->species, spec_names[0]);
    EXPECT_EQ(w->caption(), "Passage for Cinder Falls Dam");
    EXPECT_EQ(w->title(), "Passage for Cinder Falls Dam");
}

// Opens a bypass histogram of Lowgate Dam and finds its notice layer by kind among the
// sub-mediators, keeping the last match; the window is recorded so it is closed.
TEST_F(BuilderTest, RouteHistogramOfTheSampleOrItsNoticeWhenNotRecorded)
{
    auto open = [this](const char *name) {
        builder->makeSpeciesDialog(new ZasBypassPassHistGDT("Lowgate Dam"));
        auto *w = static_cast<ZatGraphDialog *>(builder->lastWindow());
        opened.push_back(w);
        ZatGraphMediator *m = builder->lastMediator();
        ZasGraphMedPassageNotice *notice = nullptr;
        for (int i = 0; i < m->subMediatorCount(); ++i)
            if (m->subMediator(i)->isA() == GRAPH_MED_NOTICE)
                notice = static_cast<ZasGraphMedPassageNotice *>(m->subMediator(i));
        EXPECT_NE(notice, nullptr);
        shoot(w, name);
        return std::make_pair(static_cast<ZasBypassPassHistGDT *>(w->dataToken()), notice);
    };
    // The sample records the routes of its dams.
    auto [recorded, quiet] = open("graph_bypass_lowgate");
    EXPECT_GT(recorded->totalPassage, 0.0f);
    ASSERT_NE(quiet, nullptr);
    EXPECT_EQ(quiet->noticeText(), "");

    // A run that did not record them: the window says so.
    river_segment *dam = getRiverSegmentHandle("Lowgate Dam", DAM_SEG);
    ASSERT_NE(dam, nullptr);
    // Only passage output is kept for the dam and the scenario rerun, so the run has no route
    // records; the settings are then put back and the run repeated, because the suite's later
    // cases share these run results.
    const uint32_t settings = dam->output_settings;
    dam->output_settings = OUTPUT_PASSAGE;
    runSampleScenario();
    auto [unrecorded, notice] = open("graph_bypass_not_recorded");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->noticeText(), kRoutesNotRecorded);
    EXPECT_EQ(unrecorded->xAxisText, kRoutesNotRecorded);
    dam->output_settings = settings;
    runSampleScenario();
}

TEST_F(BuilderTest, PlainGraphFollowsAndReloads)
{
    // A dam flow graph with following turned on, moved to Harrow Dam through the broadcaster.
    zWindow *w0 = windowOpeners().siteGraph(SiteGraph::DamFlow, "Lowgate Dam");
    auto *w = static_cast<ZatGraphDialog *>(w0);
    opened.push_back(w);
    ZatGraphDataToken *t = w->dataToken();
    static_cast<zBitmapToggle *>(w->buttonById(703))->click();
    utSmartCPtr<ZatGraphUpdateMed> bc = ZatGraphUpdateMed::instance().get();
    bc->updateGraphs("Harrow Dam", 50);
    EXPECT_EQ(t->key, "Harrow Dam");
    EXPECT_EQ(w->caption(), "Flow for Harrow Dam");
    // A reload re-reads the model for the same site.
    const double d100 = t->values[100];
    river_segment *harrow = nullptr;
    // The scan keeps the last dam of that name, if any.
    for (river_segment *s : dams)
        if (s->seg_name == "Harrow Dam")
            harrow = s;
    ASSERT_NE(harrow, nullptr);
    const float saved = harrow->dam->flow[100];
    harrow->dam->flow[100] = float(d100 + 11);
    GEUpdateAllDataTokens_.notify();
    EXPECT_NEAR(t->values[100], d100 + 11, 1e-3);
    harrow->dam->flow[100] = saved;
    GEUpdateAllDataTokens_.notify();
}

TEST_F(BuilderTest, EditableGraphScreenshot)
{
    // The headwater flow graph is editable; it must show button 714 as well as 706 before the
    // screenshot is taken.
    zWindow *w = windowOpeners().siteGraph(SiteGraph::HeadwaterFlow, "Tarn River Headwater");
    opened.push_back(w);
    auto *g = static_cast<ZatGraphDialog *>(w);
    EXPECT_NE(g->buttonById(714), nullptr);
    EXPECT_EQ(g->buttonById(706) != nullptr, true);
    shoot(g, "graph_edit_headwater_flow");
}

} // namespace
