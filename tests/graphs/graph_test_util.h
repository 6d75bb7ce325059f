// Shared by the graph window tests: the window system started offscreen,
// the sample river loaded (and run once when passage is wanted), tokens of
// known values, modal questions answered, and screenshots saved for review.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/data_control.h"
#include "engine/defaults.h"
#include "engine/flow.h"
#include "engine/game.h"
#include "engine/records.h"
#include "engine/spill.h"
#include "files/datafile.h"
#include "files/parse_utils.h"
#include "files/river_desc.h"
#include "graphs/data/editable_token.h"
#include "graphs/data/token.h"
#include "kit/app.h"
#include "kit/modal.h"
#include "kit/window.h"
#include "engine/run_state.h"
#include "modes/scenario_run.h"
#include "support/log_capture.h"
#include "support/scratch_cwd.h"

namespace graphtest {

// A screenshot of a window into the build tree's screenshot folder.
inline void shoot(zWindow *w, const std::string &name)
{
    std::filesystem::create_directories(QUELP_BINARY_DIR "/screenshots");
    kitProcessEvents();
    EXPECT_TRUE(kitGrab(w, (std::string(QUELP_BINARY_DIR "/screenshots/") + name + ".png").c_str())) << name;
}

// The sample river with its season data, flows and planned spill computed.
inline void loadSampleRiver()
{
    LogCapture log;
    run_mode.running = 0;
    destroy_river_records();
    reset_name_lists();
    get_river_file(QUELP_SOURCE_DIR "/data/tarnvale.desc");
    init_quelp();
    parse_datafile(QUELP_SOURCE_DIR "/data/base.dat", 0, 0);
    set_planned_spill();
    compute_all_flow();
    GOutputsValid_[0] = 1;
    GOutputsValid_[1] = 0;
}

// One scenario game of the loaded river, run in a scratch directory so the
// summary file goes there.
inline void runSampleScenario()
{
    LogCapture log;
    std::filesystem::path dir, old;
    ASSERT_TRUE(enter_scratch_dir("quelp_graph_", dir, old));
    run_mode.running = 1;
    run_mode.mode = 1;
    run_scenario_mode();
    run_mode.running = 0;
    run_mode.mode = 0;
    leave_scratch_dir(dir, old);
    GOutputsValid_[0] = 1;
    GOutputsValid_[1] = 1;
}

inline void unloadRiver()
{
    run_mode.running = 0;
    GEPurgeAllIDCs_.notify();
    model_cleanup();
    destroy_river_records();
}

// A read-only token holding the given series one after another.
class SeriesToken : public ZatGraphDataToken {
public:
    SeriesToken(int series, std::vector<double> v, int mode = 0, const char *prefix = "Test series for")
        : ZatGraphDataToken(prefix, "Site", 0, 50, mode, 1)
    {
        nSeries = series;
        nPoints = series > 0 ? int(v.size()) / series : 0;
        xMin = 0;
        xMax = nPoints;
        values = std::move(v);
        for (int s = 0; s < series; ++s)
            legends.push_back("series " + std::to_string(s));
        setYBounds(1);
    }
};

// Records the modal questions and answers them from a list (IDOK when the
// list runs out); a file dialog gets `fileName`.
struct ModalAnswers {
    std::vector<kitModalRequest> asked;
    std::vector<int> results;
    std::string fileName;
    ModalAnswers()
    {
        kitSetModalHook([this](const kitModalRequest &r) {
            asked.push_back(r);
            kitModalAnswer a;
            a.result = results.empty() ? IDOK : results.front();
            if (!results.empty())
                results.erase(results.begin());
            a.fileName = fileName;
            return a;
        });
    }
    ~ModalAnswers() { kitSetModalHook(nullptr); }
    int count(const std::string &text) const
    {
        int n = 0;
        for (const auto &r : asked)
            n += r.text == text;
        return n;
    }
};

} // namespace graphtest
