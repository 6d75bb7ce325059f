// Shared by the main window tests: the desktop program's main window
// started on the sample river in a scratch working directory (the river is
// read once per process), every modal question recorded and answered from a
// script, spy hooks for the window table, a recorder of the global
// events, and a gate that holds the scenario's run thread.
#pragma once

#include "app/data_control.h"
#include "app/q1main.h"
#include "app/window_openers.h"
#include "dialogs/log_window.h"
#include "dialogs/log_window_hooks.h"
#include "dialogs/wait_for.h"
#include "kit/app.h"
#include "kit/modal.h"
#include "kit/status.h"
#include "engine/run_state.h"
#include "modes/startup.h"
#include "support/golden.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace q1test {

// ---- modal questions --------------------------------------------------------

// Every question asked, and the answers still to give (in order); a
// question with no scripted answer gets IDOK.
inline std::vector<kitModalRequest> asked;
inline std::deque<kitModalAnswer> script;

inline void answerFromScript()
{
    kitSetModalHook([](const kitModalRequest &r) {
        asked.push_back(r);
        if (script.empty()) {
            kitModalAnswer a;
            a.result = IDOK;
            return a;
        }
        kitModalAnswer a = script.front();
        script.pop_front();
        return a;
    });
}

inline kitModalAnswer answer(int result, const std::string &fileName = std::string())
{
    kitModalAnswer a;
    a.result = result;
    a.fileName = fileName;
    return a;
}

// The texts of the questions asked, as "title: text".
inline std::vector<std::string> questions()
{
    std::vector<std::string> out;
    for (const kitModalRequest &r : asked)
        out.push_back(r.title + ": " + r.text);
    return out;
}

// ---- the main window on the sample river ---------------------------------------

inline std::string scratch;
inline int savedStderr = -1;

// A fresh working directory holding the sample river and data file; the
// log window's file goes there too.
inline std::string makeScratch()
{
    char dir[] = "/tmp/quelp1-q1mainXXXXXX";
    if (!mkdtemp(dir))
        return std::string();
    for (const char *f : {"tarnvale.desc", "base.dat"})
        std::ofstream(std::string(dir) + "/" + f) << read_text_file(std::string(QUELP_SOURCE_DIR) + "/data/" + f);
    setenv("TMPDIR", dir, 1);
    return dir;
}

// The sample data file with two lines the reader refuses (mortalities
// outside 0 to 1) and one it takes that leaves Lowgate Dam's spill
// mortality of Chinook_0 with its least value above its mean: a run on it
// is refused by the checks of the random parameters.
inline void writeRefusedData(const std::string &path)
{
    std::string text = read_text_file(std::string(QUELP_SOURCE_DIR) + "/data/base.dat");
    for (auto [from, to] : {std::pair<std::string, std::string>{"spill_mort_mean Chinook_0  0.02", "spill_mort_mean Chinook_0  1.5"},
                            {"spill_mort_low Chinook_0  0.01", "spill_mort_low Chinook_0  0.025"},
                            {"bypass_mort_mean Chinook_0  0.02", "bypass_mort_mean Chinook_0  -0.5"}}) {
        const size_t at = text.find(from);
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
    }
    std::ofstream(path) << text;
}

// Starts the window as the interactive entry does, up to the event loop.
inline void startMainWindow()
{
    kitInit();
    scratch = makeScratch();
    ASSERT_FALSE(scratch.empty());
    ASSERT_EQ(chdir(scratch.c_str()), 0);
    savedStderr = dup(2);
    answerFromScript();
    q1InstallNotifyHandlers();
    registerLogWindow();
    auto *w = new Q1Main;
    ASSERT_EQ(w->ModelStartup("", "quelp1"), 1);
    w->SetUpMenu();
    w->show();
    w->createFatalErrorDlg();
    kitProcessEvents();
}

inline void stopMainWindow()
{
    std::fflush(stderr);
    dup2(savedStderr, 2);
    std::clearerr(stderr);
    ZatLogDialog::deleteLogFile();
    delete ZatLogDialog::instance(nullptr, 0);
    delete appWin;
    if (chdir("/") == 0)
        std::filesystem::remove_all(scratch);
    kitSetModalHook(nullptr);
}

// ---- spy hooks ------------------------------------------------------------------

// Every hook call as one text ("listDialog river parameters"); window
// hooks return a small frame of their own that the test may measure.
inline std::vector<std::string> calls;
inline std::vector<zWindow *> opened;

inline zWindow *spyWindow()
{
    auto *w = new zPopupFrame(nullptr, new zFrameSizer(100, 100, 300, 200), FRAME_NORMAL, "spy");
    opened.push_back(w);
    return w;
}

inline void closeSpyWindows()
{
    for (zWindow *w : opened)
        delete w;
    opened.clear();
    calls.clear();
}

inline const char *graphName(SiteGraph g)
{
    static const char *const names[] = {
        "DamNSat",     "ReachNSat",       "DamWaterTemp",  "ReachWaterTemp",  "HeadwaterTemp",
        "ReachVelocity", "DamFlow",       "ReachFlow",     "HeadwaterFlow",   "FlowLoss",
        "ElevationChange", "BasinVolume", "EditDamFlow",   "DamSpill",        "DamPassHist",
        "ReachPassHist", "BypassPassHist", "TurbinePassHist", "SpillwayPassHist", "TransportPassHist"};
    return names[static_cast<int>(g)];
}

// Installs a spy in every hook of the table.
inline void installSpies()
{
    WindowOpeners &o = windowOpeners();
    auto note = [](std::string text) { calls.push_back(std::move(text)); };
    o.listDialog = [note](idcListBase *, const std::string &title) {
        note("listDialog " + title);
        return spyWindow();
    };
    o.checkBoxDialog = [note](CheckBoxKind kind, idcListBase *, const std::string &title) {
        note("checkBoxDialog " + std::to_string(static_cast<int>(kind)) + " " + title);
        return spyWindow();
    };
    o.selectDialog = [note](idcSelectBase *, const std::string &title, int n1, int n2) {
        note("selectDialog " + title + " " + std::to_string(n1) + "," + std::to_string(n2));
        return spyWindow();
    };
    o.scheduleDialog = [note](ScheduleKind kind) {
        note("scheduleDialog " + std::to_string(static_cast<int>(kind)));
        return spyWindow();
    };
    o.equationDialog = [note](int request) {
        note("equationDialog " + std::to_string(request));
        return spyWindow();
    };
    o.timeBaseDialog = [note](int request) {
        note("timeBaseDialog " + std::to_string(request));
        return spyWindow();
    };
    o.siteGraph = [note](SiteGraph kind, const std::string &segment) {
        note(std::string("siteGraph ") + graphName(kind) + " " + segment);
        return spyWindow();
    };
    o.releaseTool = [note](const std::string &site) {
        note("releaseTool " + site);
        return spyWindow();
    };
    o.transportTool = [note]() {
        note("transportTool");
        return spyWindow();
    };
    o.runSettings = [note]() {
        note("runSettings");
        return spyWindow();
    };
    o.monteCarloTool = [note]() {
        note("monteCarloTool");
        return spyWindow();
    };
    o.report = [note](ReportKind kind) {
        note("report " + std::to_string(static_cast<int>(kind)));
        return spyWindow();
    };
    o.lockOutputSettingsChanged = [note](int locked) { note("lockOutputSettingsChanged " + std::to_string(locked)); };
    o.printMap = [note]() { note("printMap"); };
    o.unZoom = [note]() { note("unZoom"); };
    o.showGrid = [note](bool on) { note(std::string("showGrid ") + (on ? "on" : "off")); };
    o.redrawMap = [note]() { note("redrawMap"); };
    o.mouseTool = [note]() {
        note("mouseTool");
        return spyWindow();
    };
}

inline void removeSpies() { windowOpeners() = WindowOpeners(); }

// ---- global events ----------------------------------------------------------------

// Records each notification of the three global events with the run state
// and the status line at that moment.
struct eventLog {
    std::vector<std::string> lines;
    static void _purge(void *s) { static_cast<eventLog *>(s)->note("purge"); }
    static void _update(void *s) { static_cast<eventLog *>(s)->note("update"); }
    static void _status(void *s) { static_cast<eventLog *>(s)->note("status"); }
    void note(const char *what)
    {
        lines.push_back(std::string(what) + " running=" + std::to_string(run_mode.running.load()) + " valid=" +
                        std::to_string(GOutputsValid_[0].load()) + std::to_string(GOutputsValid_[1].load()));
    }
    void attach()
    {
        GEPurgeAllIDCs_.attach(new utMaplet0(&eventLog::_purge, this));
        GEUpdateAllDataTokens_.attach(new utMaplet0(&eventLog::_update, this));
        GERunStatusChanged_.attach(new utMaplet0(&eventLog::_status, this));
    }
    void detach()
    {
        utMaplet0 a(&eventLog::_purge, this), b(&eventLog::_update, this), c(&eventLog::_status, this);
        GEPurgeAllIDCs_.detach(&a);
        GEUpdateAllDataTokens_.detach(&b);
        GERunStatusChanged_.detach(&c);
    }
};

// ---- the scenario's run thread held -------------------------------------------

// Holds the run thread at the first status text equal to `at` ("" is the
// thread's start, before any work) until release(); records every text.
// The gate's state is shared with the probe the run thread holds: a probe
// the thread took before the gate was let go may still run after it, on
// state that is still there.
class runGate {
public:
    explicit runGate(std::string at) : s_(std::make_shared<state>())
    {
        s_->at = std::move(at);
        q1SetRunThreadProbe([s = s_](const std::string &text) { s->seen(text); });
    }
    ~runGate()
    {
        release();
        q1SetRunThreadProbe(nullptr);
    }
    bool reached()
    {
        std::lock_guard<std::mutex> lock(s_->m);
        return s_->reached;
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(s_->m);
        s_->released = true;
        s_->cv.notify_all();
    }
    // The segment names handed over, in order (the start marker left out).
    std::vector<std::string> texts()
    {
        std::lock_guard<std::mutex> lock(s_->m);
        return s_->texts;
    }

private:
    struct state {
        void seen(const std::string &text)
        {
            std::unique_lock<std::mutex> lock(m);
            if (!text.empty())
                texts.push_back(text);
            if (text == at && !reached) {
                reached = true;
                cv.wait(lock, [this]() { return released; });
            }
        }
        std::string at;
        std::mutex m;
        std::condition_variable cv;
        bool reached = false, released = false;
        std::vector<std::string> texts;
    };
    std::shared_ptr<state> s_;
};

// ---- waiting ----------------------------------------------------------------

using kittest::waitFor;

} // namespace q1test
