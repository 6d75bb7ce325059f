// The notice layer of the passage histograms on the sample river: before
// any run the window of a dam's passage says that there is no run yet
// across its plot and under it (not a total of 0 "no fish released"); after
// a run the notice goes and the total is shown. Screenshots of both.
#include "graphs/passage_notice.h"

#include "graphs/data/passage_tokens.h"
#include "graphs/graph_dialog.h"
#include "graphs/graph_mediator.h"
#include "graphs/graph_test_util.h"
#include "graphs/graph_windows.h"
#include "graphs/mediator_builder.h"
#include "tools/equation_mediator.h"

using namespace graphtest;

namespace {

class PassageNoticeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        kitInit();
        registerGraphWindows();
        registerEquationEditors();
    }
    void SetUp() override
    {
        loadSampleRiver();
        builder = ZasMediatorBuilder::instance(nullptr);
    }
    void TearDown() override
    {
        if (window)
            window->sendCommand(706);
        kitProcessEvents();
        builder = nullptr;
        unloadRiver();
    }
    // A passage histogram window of the token, and its notice layer.
    ZasGraphMedPassageNotice *open(ZasBasePassHistGDT *token)
    {
        builder->makeSpeciesDialog(token);
        window = static_cast<ZatGraphDialog *>(builder->lastWindow());
        ZatGraphMediator *m = builder->lastMediator();
        for (int i = 0; m && i < m->subMediatorCount(); ++i)
            if (m->subMediator(i)->isA() == GRAPH_MED_NOTICE)
                return static_cast<ZasGraphMedPassageNotice *>(m->subMediator(i));
        return nullptr;
    }
    utSmartCPtr<ZasMediatorBuilder> builder;
    ZatGraphDialog *window = nullptr;
};

TEST_F(PassageNoticeTest, BeforeAnyRunTheHistogramSaysThereIsNoRunYet)
{
    ASSERT_NE(current->releases, nullptr);
    ZasGraphMedPassageNotice *notice = open(new ZasDamPassHistGDT("Lowgate Dam"));
    ASSERT_NE(notice, nullptr);
    auto *token = static_cast<ZasDamPassHistGDT *>(window->dataToken());
    EXPECT_EQ(notice->noticeText(), kNoRunYet);
    EXPECT_EQ(token->xAxisText, kNoRunYet);
    shoot(window, "graph_passage_no_run_yet");

    // The run fills the same window; the notice goes and the total shows.
    runSampleScenario();
    GEUpdateAllDataTokens_.notify();
    kitProcessEvents();
    EXPECT_EQ(notice->noticeText(), "");
    EXPECT_GT(token->totalPassage, 0.0f);
    EXPECT_EQ(token->xAxisText.rfind("total passage ", 0), 0u) << token->xAxisText;
    shoot(window, "graph_passage_after_run");
}

} // namespace
