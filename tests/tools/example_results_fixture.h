// A fixture for the windows that read the results of a batch Monte Carlo
// run of the example alternatives: the examples run once in batch mode for
// every case of a test file; each case works in its own copy of them, with
// the alternatives list read afresh and every modal question recorded (and
// answered OK). Window is the window class under test, held in win.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/alternatives_list.h"
#include "kit/app.h"
#include "kit/controls.h"
#include "kit/modal.h"
#include "support/program_runner.h"
#include "support/scratch_cwd.h"
#include "tools/monte_carlo_windows.h"

template <class Window> class ExampleResultsTest : public ::testing::Test {
protected:
    // scratchPrefix names each case's scratch folder.
    explicit ExampleResultsTest(const char *scratchPrefix) : scratchPrefix_(scratchPrefix) {}

    static void SetUpTestSuite()
    {
        kitInit();
        results = new ScratchDir;
        std::filesystem::copy(std::string(QUELP_SOURCE_DIR) + "/data/examples", results->file("examples"),
                              std::filesystem::copy_options::recursive);
        results->copy_data("flow.archive");
        results->copy_data("base.dat");
        ProgramResult batch = run_program(results->file("examples"), "-b -m");
        ASSERT_EQ(batch.status, 0) << batch.err;
    }
    static void TearDownTestSuite()
    {
        delete results;
        results = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(enter_scratch_dir(scratchPrefix_, dir, old));
        std::filesystem::copy(results->file("examples"), dir / "examples",
                              std::filesystem::copy_options::recursive);
        std::filesystem::current_path(dir / "examples");
        altern_update_directory();
        kitSetModalHook([this](const kitModalRequest &r) {
            asked.push_back(r.text);
            return kitModalAnswer{IDOK, ""};
        });
    }
    void TearDown() override
    {
        delete win;
        win = nullptr;
        kitSetModalHook(nullptr);
        setMonteLargeLayout(-1);
        empty_altern_list();
        leave_scratch_dir(dir, old);
    }
    template <class T> T *ctl(int id) { return dynamic_cast<T *>(win->control(id)); }
    // Picks the item of this text in a combo box as the user would.
    void choose(int id, const std::string &text)
    {
        auto *c = ctl<zComboBoxBase>(id);
        int at = c->find(text.c_str());
        ASSERT_GE(at, 0) << text;
        c->userSelect(at);
    }
    std::string text(int id) { return ctl<zControl>(id)->text(); }
    // An alternative made on disk in the working directory (as the Monte
    // Carlo tool's New or a copy would), with a file of its name alone.
    static void makeAlternative(const std::string &name)
    {
        std::filesystem::create_directories(name);
        std::ofstream(name + "/" + name + ".alt") << "version 7\nalternative " << name << "\nend\n";
    }

    static inline ScratchDir *results = nullptr;
    std::filesystem::path dir, old;
    Window *win = nullptr;
    std::vector<std::string> asked;

private:
    const char *scratchPrefix_;
};
