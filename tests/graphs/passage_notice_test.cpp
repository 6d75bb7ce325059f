// The notice layer of the graphs of run results on the sample river:
// before any run the window of a dam's passage says that there is no run
// yet across its plot and under it (not a total of 0 "no fish released");
// after a run the notice goes and the total is shown, and once a Monte
// Carlo run has put the inputs back it says that run dropped the results.
// While a run works, passage and output graphs say that their results are
// being computed and save nothing. Screenshots of each.
#include "graphs/passage_notice.h"

#include "app/inputs_in_force.h"
#include "app/run_guard.h"
#include "dialogs/message_box_shot.h"
#include "graphs/data/output_tokens.h"
#include "graphs/data/passage_tokens.h"
#include "graphs/graph_dialog.h"
#include "graphs/graph_mediator.h"
#include "graphs/graph_pane.h"
#include "graphs/graph_test_util.h"
#include "graphs/graph_windows.h"
#include "graphs/mediator_builder.h"
#include "support/golden.h"
#include "tools/equation_mediator.h"

#include <cstdio>
#include <functional>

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
    ZasGraphMedPassageNotice *open(ZasBasePassHistGDT *token) { return open(token, true); }
    // A graph window of the token (with the species choice or not), and its
    // notice layer.
    ZasGraphMedPassageNotice *open(ZatGraphDataToken *token, bool species)
    {
        if (species)
            builder->makeSpeciesDialog(token);
        else
            builder->makeGraphDialog(token);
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

    // A Monte Carlo run's end puts the inputs in force back, which drops the
    // results: the same window says so, naming that run.
    {
        utInputsInForce inputs;
        ASSERT_TRUE(inputs.save());
        ASSERT_TRUE(inputs.restore());
    }
    GEUpdateAllDataTokens_.notify();
    kitProcessEvents();
    EXPECT_EQ(notice->noticeText(), kNoResultsSinceMonteCarlo);
    EXPECT_EQ(token->xAxisText, kNoResultsSinceMonteCarlo);
    shoot(window, "graph_passage_after_monte_carlo");
    results_dropped_by_monte_carlo = 0;
}

// What the token's graph data file holds: its header and values.
std::string dataFileOf(ZatGraphDataToken *t)
{
    char *text = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&text, &size);
    if (f == nullptr)
        return std::string();
    t->writeHeader(&f);
    t->writeData(&f);
    std::fclose(f);
    std::string out(text, size);
    std::free(text);
    return out;
}

// While a run works a graph of run results holds zeros: across its plot it
// says that the results are being computed, under it no total of the run
// before stands, its corners carry the out-of-date marks, and its Save
// refuses with a box saying why, asking for no file and writing none.
// Once the run has ended it shows and saves the new results; an edit after
// that marks them out of date without saying they are being computed.
TEST_F(PassageNoticeTest, WhileARunWorksTheResultsAreBeingComputedAndNotSaved)
{
    runSampleScenario();
    const zColor yellow(255, 255, 0), white(255, 255, 255);
    std::filesystem::path dir, old;
    ASSERT_TRUE(enter_scratch_dir("quelp_graph_save_", dir, old));
    const std::string saved = (dir / "graph during run.txt").string();
    struct Case {
        const char *name;
        std::function<ZatGraphDataToken *()> make;
        bool species;
    } cases[] = {
        {"passage", [] { return new ZasDamPassHistGDT("Lowgate Dam"); }, true},
        {"flow", [] { return new ZasDamFlowGDT("Lowgate Dam"); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(saved.c_str());
        ZasGraphMedPassageNotice *notice = open(c.make(), c.species);
        ASSERT_NE(notice, nullptr);
        ZatGraphDataToken *token = window->dataToken();
        zDisplay *canvas = window->pane()->canvas();
        // Every graph reloaded, as a run's start and end and an edit do.
        auto reload = [this]() {
            GEUpdateAllDataTokens_.notify();
            kitProcessEvents();
            window->pane()->kitRender();
        };
        EXPECT_EQ(notice->noticeText(), "");
        const std::string label = token->xAxisText;

        // The run starts.
        run_mode.running = 1;
        reload();
        EXPECT_EQ(notice->noticeText(), kResultsBeingComputed);
        if (c.species) {
            EXPECT_EQ(token->xAxisText, kResultsBeingComputed) << "was " << label;
        }
        EXPECT_EQ(canvas->getPixel(5, 5), yellow);
        shoot(window, std::string("graph_") + c.name + "_during_run");
        {
            ModalAnswers answers;
            answers.fileName = saved;
            window->sendCommand(411);
            ASSERT_EQ(answers.asked.size(), 1u);
            EXPECT_EQ(answers.asked[0].kind, kitModalRequest::MessageBox);
            EXPECT_EQ(answers.asked[0].text, kSaveWhileComputing);
        }
        EXPECT_FALSE(std::filesystem::exists(saved));
        // The box as the user sees it.
        auto box = shootNextMessageBox(std::string("graph_") + c.name + "_save_refused_during_run");
        window->sendCommand(411);
        EXPECT_TRUE(box->taken);
        EXPECT_EQ(box->text, kSaveWhileComputing);
        EXPECT_FALSE(std::filesystem::exists(saved));

        // The run ends: the new results are shown and saved.
        run_mode.running = 0;
        reload();
        EXPECT_EQ(notice->noticeText(), "");
        EXPECT_EQ(token->xAxisText, label);
        EXPECT_EQ(canvas->getPixel(5, 5), white);
        double sum = 0;
        for (double v : token->values)
            sum += v;
        EXPECT_GT(sum, 0.0);
        {
            ModalAnswers answers;
            answers.fileName = saved;
            window->sendCommand(411);
            ASSERT_EQ(answers.asked.size(), 1u);
            EXPECT_EQ(answers.asked[0].kind, kitModalRequest::FileSave);
        }
        EXPECT_EQ(read_text_file(saved), dataFileOf(token));

        // An edit: out of date, not being computed.
        GOutputsValid_[0] = GOutputsValid_[1] = 0;
        reload();
        EXPECT_EQ(notice->noticeText(), "");
        EXPECT_EQ(canvas->getPixel(5, 5), yellow);
        GOutputsValid_[0] = GOutputsValid_[1] = 1;
        window->sendCommand(706);
        window = nullptr;
        kitProcessEvents();
    }
    leave_scratch_dir(dir, old);
}

} // namespace
