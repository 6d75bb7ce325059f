// The Runtime Settings dialog on the sample river: the option bits and the
// mortality class through the window, the corner marks, a class the
// window cannot show, the run state (nothing edited while a Monte Carlo run
// works, the record shown again at its end; edits kept through a scenario
// run for Apply), and the settings saved in a data file and read back.
#include "tools/run_settings.h"

#include "app/data_control.h"
#include "app/run_guard.h"
#include "app/window_openers.h"
#include "dialogs/dialog_base.h"
#include "dialogs/held_run.h"
#include "dialogs/sample_river.h"
#include "dialogs/shots.h"
#include "engine/records.h"
#include "files/datafile.h"
#include "files/datafile_writer.h"
#include "tools/all_windows.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace {

class RunSettingsTest : public sample::Test {
protected:
    void SetUp() override
    {
        sample::Test::SetUp();
        registerAllWindows();
        bits_ = current->runtime_settings;
        cls_ = current->mortality_class;
    }
    void TearDown() override
    {
        delete theRunSettings_;
        held::hold(held::Run::none);
        current->runtime_settings = bits_;
        current->mortality_class = cls_;
        sample::Test::TearDown();
    }
    ZasRunSettings *open()
    {
        auto *w = static_cast<ZasRunSettings *>(windowOpeners().runSettings());
        kitProcessEvents();
        return w;
    }
    uint32_t bits_ = 0;
    int cls_ = 0;
};

TEST_F(RunSettingsTest, BitsRoundTripThroughTheWindowAndADataFile)
{
    struct Case {
        uint32_t start;
        int startClass;
        bool b0, b1, b2;
        int radio; // 670 or 672
        uint32_t bits;
        int cls;
    } cases[] = {
        {0u, 0, true, false, true, 672, 5u, 1},
        {7u, 1, false, true, false, 670, 2u, 0},
        {0x18u, 0, true, true, true, 670, 0x1Fu, 0}, // higher bits survive Apply
    };
    char path[] = "/tmp/quelp1-rsXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    for (const Case &c : cases) {
        current->runtime_settings = c.start;
        current->mortality_class = c.startClass;
        ZasRunSettings *w = open();
        EXPECT_FALSE(w->dirtyShown());
        w->box(812)->check(c.b0);
        w->box(813)->check(c.b1);
        w->box(814)->check(c.b2);
        w->radio(c.radio)->click();
        EXPECT_TRUE(w->dirtyShown());
        EXPECT_FALSE(w->radio(c.radio == 670 ? 672 : 670)->check());
        GOutputsValid_[1] = 1;
        w->button(707)->click();
        EXPECT_FALSE(w->dirtyShown());
        EXPECT_EQ(current->runtime_settings, c.bits);
        EXPECT_EQ(current->mortality_class, c.cls);
        EXPECT_EQ(GOutputsValid_[1].load(), 0);
        w->button(1)->click(); // OK closes
        kitProcessEvents();
        EXPECT_EQ(theRunSettings_, nullptr);
        // Saved and read back: the file keeps every bit, the higher ones too.
        ASSERT_EQ(write_output_file(path), 0);
        current->runtime_settings = 0;
        current->mortality_class = 1 - c.cls;
        ASSERT_EQ(parse_datafile(path, 0, 0), 1);
        EXPECT_EQ(current->runtime_settings, c.bits);
        EXPECT_EQ(current->mortality_class, c.cls);
    }
    std::remove(path);
}

TEST_F(RunSettingsTest, CancelUnknownClassAndRunState)
{
    current->runtime_settings = 0;
    current->mortality_class = 0;
    ZasRunSettings *w = open();
    w->box(813)->click();
    EXPECT_TRUE(w->dirtyShown());
    w->button(2)->click();
    kitProcessEvents();
    EXPECT_EQ(current->runtime_settings, 0u);
    // The next opening shows the run's values; Reset reloads them.
    w = open();
    EXPECT_FALSE(w->box(813)->check());
    w->box(812)->click();
    w->button(712)->click();
    EXPECT_FALSE(w->box(812)->check());
    EXPECT_FALSE(w->dirtyShown());
    w->button(2)->click();
    kitProcessEvents();
    for (int largeLayout : {0, 1}) {
        appWin->largeScreen_ = largeLayout;
        w = open();
        EXPECT_EQ(w->layout()->id, largeLayout ? 811 : 839);
        w->box(814)->click();
        kitGrab(w, shotPath(std::string("run-settings-") + (largeLayout ? "10pt" : "8pt")).c_str());
        w->button(2)->click();
        kitProcessEvents();
    }
    appWin->largeScreen_ = 0;

    // A class the window cannot show: neither radio, and OK asks for one.
    current->mortality_class = 5;
    w = open();
    EXPECT_FALSE(w->radio(670)->check());
    EXPECT_FALSE(w->radio(672)->check());
    sample::asked().clear();
    w->button(1)->click();
    kitProcessEvents();
    ASSERT_EQ(sample::asked().size(), 1u);
    EXPECT_EQ(sample::asked()[0].text, "You must select a mortality class.");
    EXPECT_EQ(sample::asked()[0].title, "QUELP Passage Runtime Settings");
    EXPECT_EQ(theRunSettings_, w);
    EXPECT_EQ(current->mortality_class, 5);

    // A run thread alive: OK and Apply are off and write nothing.
    w->radio(672)->click();
    run_thread_alive = 1;
    GERunStatusChanged_.notify();
    EXPECT_FALSE(w->button(1)->isEnabled());
    EXPECT_FALSE(w->button(707)->isEnabled());
    zCommandEvt apply(707);
    w->command(&apply);
    EXPECT_EQ(current->mortality_class, 5);
    run_thread_alive = 0;
    GERunStatusChanged_.notify();
    EXPECT_TRUE(w->button(707)->isEnabled());
}

// While a Monte Carlo run works the window edits nothing: its boxes,
// radios, Reset, OK and Apply are off, and a change that arrives all the
// same is put back with the box. A window opened during the run shows the
// settings of the alternative running; at the run's end it shows the
// user's again, and edits are taken. During a scenario run the record is
// the user's: only OK and Apply are off, a change is taken and waits for
// Apply after the run.
TEST_F(RunSettingsTest, NothingIsEditedDuringAMonteCarloRunAndEditsWaitOutAScenarioRun)
{
    current->runtime_settings = 0;
    current->mortality_class = 0;
    held::hold(held::Run::monteCarlo);
    // The alternative's settings in the record while the run goes.
    current->runtime_settings = 7;
    current->mortality_class = 1;
    ZasRunSettings *w = open();
    EXPECT_TRUE(w->box(813)->check());
    for (int id : {1, 707, 712})
        EXPECT_FALSE(w->button(id)->isEnabled()) << id;
    for (int id : {812, 813, 814})
        EXPECT_FALSE(w->box(id)->isEnabled()) << id;
    for (int id : {670, 672})
        EXPECT_FALSE(w->radio(id)->isEnabled()) << id;
    kitGrab(w, shotPath("run-settings-during-monte-carlo-run").c_str());
    struct Case {
        const char *what;
        int id;
        std::function<void()> change; // what the control shows before its command
    } cases[] = {
        {"a bit", 813, [w] { w->box(813)->check(false); }},
        {"the class", 670, [w] {
             w->radio(670)->check(true);
             w->radio(672)->check(false);
         }},
        {"Reset", 712, [] {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sample::asked().clear();
        c.change();
        held::command(w, c.id);
        if (c.id != 712) {
            held::expectEditRefusedOnce(sample::asked(), "QUELP Passage Runtime Settings");
        }
        EXPECT_TRUE(w->box(813)->check());
        EXPECT_TRUE(w->radio(672)->check());
        EXPECT_FALSE(w->radio(670)->check());
        EXPECT_FALSE(w->dirtyShown());
    }
    // The run ends with the user's settings back in the record.
    current->runtime_settings = 0;
    current->mortality_class = 0;
    held::hold(held::Run::none);
    EXPECT_FALSE(w->box(813)->check());
    EXPECT_TRUE(w->radio(670)->check());
    EXPECT_FALSE(w->radio(672)->check());
    for (int id : {1, 707, 712})
        EXPECT_TRUE(w->button(id)->isEnabled()) << id;
    sample::asked().clear();
    w->box(813)->click();
    EXPECT_TRUE(sample::asked().empty());
    EXPECT_TRUE(w->dirtyShown());
    // Edits made before a run are kept through it.
    held::hold(held::Run::monteCarlo);
    held::hold(held::Run::none);
    EXPECT_TRUE(w->box(813)->check());
    EXPECT_TRUE(w->dirtyShown());

    // A scenario run: the edits are made, kept at its end and applied after.
    w->button(712)->click();
    EXPECT_FALSE(w->dirtyShown());
    held::hold(held::Run::scenario);
    for (int id : {1, 707})
        EXPECT_FALSE(w->button(id)->isEnabled()) << id;
    EXPECT_TRUE(w->button(712)->isEnabled());
    kitGrab(w, shotPath("run-settings-during-scenario-run").c_str());
    sample::asked().clear();
    w->box(814)->click();
    w->radio(672)->click();
    EXPECT_TRUE(sample::asked().empty());
    EXPECT_TRUE(w->box(814)->check());
    EXPECT_TRUE(w->radio(672)->check());
    EXPECT_TRUE(w->dirtyShown());
    held::command(w, 707); // Apply waits for the run's end
    EXPECT_EQ(current->runtime_settings, 0u);
    held::hold(held::Run::none);
    EXPECT_TRUE(w->box(814)->check());
    EXPECT_TRUE(w->dirtyShown());
    w->button(707)->click();
    EXPECT_EQ(current->runtime_settings, 4u);
    EXPECT_EQ(current->mortality_class, 1);
}

} // namespace
