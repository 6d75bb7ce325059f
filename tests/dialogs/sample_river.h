// The desktop program's main window started on the sample river
// (data/tarnvale.desc and data/base.dat copied into a scratch working
// directory), for the parameter window tests; every modal question is
// recorded and answered by `answer` (OK unless a test says otherwise).
// Include in one test file per program: it installs a global environment.
#pragma once

#include "app/data_control.h"
#include "app/idc_list.h"
#include "app/q1main.h"
#include "dialogs/log_window.h"
#include "dialogs/log_window_hooks.h"
#include "kit/app.h"
#include "kit/modal.h"
#include "engine/run_state.h"
#include "modes/startup.h"
#include "support/golden.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace sample {

inline std::vector<kitModalRequest> &asked()
{
    static std::vector<kitModalRequest> a;
    return a;
}
// The answer to the next questions; IDOK by default.
inline std::function<int(const kitModalRequest &)> &answer()
{
    static std::function<int(const kitModalRequest &)> f;
    return f;
}
// A list control over a table of its own: the row-major cells `model`
// (padded with zeros to rows x cols), row labels "<rowName>i", column
// labels "<colName>j" and the range 0 to `top`.
struct OwnTableControl : idcListBase {
    int rows, cols;
    std::vector<double> model;
    std::string rowName, colName;
    double top;
    OwnTableControl(int id, int r, int c, std::vector<double> m, std::string rowName_, std::string colName_, double top_)
        : idcListBase(id), rows(r), cols(c), model(std::move(m)), rowName(std::move(rowName_)),
          colName(std::move(colName_)), top(top_)
    {
        model.resize(size_t(r * c), 0.0);
    }
    void Setup() override
    {
        rowLabels.clear();
        columnLabels.clear();
        for (int i = 0; i < rows; ++i) rowLabels.push_back(rowName + std::to_string(i));
        for (int j = 0; j < cols; ++j) columnLabels.push_back(colName + std::to_string(j));
    }
    int FillData(datContainer *c) override
    {
        for (size_t i = 0; i < model.size(); ++i) c->setDouble(int(i), model[i]);
        c->modified = 0;
        return 1;
    }
    void ApplyData(datContainer *c) override
    {
        if (applyRefused())
            return;
        for (size_t i = 0; i < model.size(); ++i) model[i] = c->getDouble(int(i));
        c->modified = 0;
        interfaceDataControl::ApplyData(c);
    }
    double minVal() override { return 0; }
    double maxVal() override { return top; }
};

inline void recordQuestions()
{
    kitSetModalHook([](const kitModalRequest &r) {
        asked().push_back(r);
        kitModalAnswer a;
        a.result = answer() ? answer()(r) : IDOK;
        return a;
    });
}

class Env : public ::testing::Environment {
public:
    void SetUp() override
    {
        kitInit();
        char dir[] = "/tmp/quelp1-paramwinXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        scratch_ = dir;
        for (const char *f : {"tarnvale.desc", "base.dat"})
            std::ofstream(scratch_ + "/" + f) << read_text_file(std::string(QUELP_SOURCE_DIR) + "/data/" + f);
        setenv("TMPDIR", dir, 1);
        ASSERT_EQ(chdir(dir), 0);
        savedStderr_ = dup(2);
        recordQuestions();
        registerLogWindow();
        auto *w = new Q1Main;
        ASSERT_EQ(w->ModelStartup("", "quelp1"), 1);
        w->SetUpMenu();
        kitProcessEvents();
    }
    void TearDown() override
    {
        std::fflush(stderr);
        dup2(savedStderr_, 2);
        std::clearerr(stderr);
        ZatLogDialog::deleteLogFile();
        delete ZatLogDialog::instance(nullptr, 0);
        delete appWin;
        kitProcessEvents();
        // Whole, with whatever the tests wrote there (a summary, a saved file).
        std::error_code ignored;
        std::filesystem::remove_all(scratch_, ignored);
        kitSetModalHook(nullptr);
    }

private:
    std::string scratch_;
    int savedStderr_ = -1;
};

inline ::testing::Environment *const env = ::testing::AddGlobalTestEnvironment(new Env);

// Each case starts with no cached edits, no run, no recorded question.
class Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        run_mode.running = 0;
        GEPurgeAllIDCs_.notify();
        asked().clear();
        answer() = nullptr;
        recordQuestions();
    }
    void TearDown() override
    {
        run_mode.running = 0;
        kitProcessEvents();
        GEPurgeAllIDCs_.notify();
    }
};

} // namespace sample

#include "dialogs/layout_controls.h"

#include <memory>

namespace sample {
// The control of a table item by role and id (null when none).
template <class T, class W> T *item(W *window, int role, int id)
{
    std::unique_ptr<ZatItemIterator> it(window->getItemIterator());
    while (ZatItem *i = it ? it->next() : nullptr)
        if (i->role == role && i->id == id)
            return dynamic_cast<T *>(i->control);
    return nullptr;
}
// How many controls of a role are shown.
template <class W> int shownCount(W *window, int role)
{
    int n = 0;
    std::unique_ptr<ZatItemIterator> it(window->getItemIterator());
    while (ZatItem *i = it ? it->next() : nullptr)
        n += i->role == role && i->control->isVisible();
    return n;
}
} // namespace sample
