// Run side of the Monte Carlo tool: "Run" turns the flagged alternatives
// into a job that the Monte Carlo driver runs on a worker thread; the
// driver's progress reaches the three counters and gauges through posted
// work on the main thread; "Cancel Run" asks the driver to stop; a 500 ms
// timer on the main thread notices the end, joins the thread, frees the
// job, gives the window back and refreshes every window that shows Monte
// Carlo results. The run reads the alternatives' data files in place of the
// inputs in force: those are saved before the run and put back after it,
// and the status line says how the run ended. A run whose outputs would
// replace a file the session runs on, or in a directory another run works
// in, is refused before it starts; a run that does not start writes
// nothing.
#include "tools/monte_carlo_tool.h"
#include "tools/monte_carlo_ids.h"

#include "app/data_control.h"
#include "app/run_guard.h"
#include "engine/notify.h"
#include "kit/app.h"
#include "kit/modal.h"
#include "files/alternatives_list.h"
#include "modes/batch_guard.h"
#include "modes/monte_carlo.h"
#include "modes/run_files.h"
#include "files/monte_records.h"
#include "files/safe_output.h"
#include "engine/run_state.h"
#include "tools/alternative_files.h"

#include <algorithm>

using namespace monte_tool_ids;

namespace {

const char kCaption[] = "Monte Carlo Tool";

// Called by the driver on the run thread after every game: the six values
// go to the main thread, and reach the tool only while it exists and runs.
void gaugesFromRunThread(int games, int gamePercent, int years, int yearPercent, int alternatives,
                         int alternativePercent)
{
    postToMainThread([=]() {
        ZasMonteCarloTool *tool = monteCarloTool();
        if (tool && tool->monteRunActive())
            tool->setStatusProgress(games, gamePercent, years, yearPercent, alternatives, alternativePercent);
    });
}

// Controls that edit the working copy, the list of alternatives or the
// working directory: disabled while a run is active.
const int runLocked[] = {B_NEW,       B_DELETE,  B_RENAME, B_OK,      B_CANCEL, B_APPLY,    B_RESET, B_APPLY_ALL,
                         B_RESET_ALL, L_ALTERNS, E_CURDIR, B_GET_DIR, B_GO,     CB_ALTERNS, B_RUN};
const int runLockedEditing[] = {E_NGAMES,     R_FLOW_ARCH, R_FLOW_USER, L_FILES,        E_NFILES,
                                B_USE_NFILES, E_FILENAME,  B_SET_FILE,  B_SET_ALL_FILE, B_GET_YEAR_FILE};

} // namespace

void installMonteGauges()
{
    notify_handlers h = set_notify_handlers(notify_handlers{});
    h.monte_gauges = gaugesFromRunThread;
    set_notify_handlers(h);
}

std::string ZasMonteCarloTool::textProgress(int percent)
{
    const int p = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    std::string text(25, '_');
    for (int i = 0; i < p / 4; ++i)
        text[static_cast<size_t>(i)] = '+';
    const std::string label = kitFormat(" %d%s ", p, "%");
    const size_t at = static_cast<size_t>(12 - static_cast<int>(label.size()) / 2);
    text.replace(at, label.size(), label);
    return text;
}

void ZasMonteCarloTool::setStatusProgress(int games, int gamePercent, int years, int yearPercent,
                                          int alternatives, int alternativePercent)
{
    setText(T_GAMES, kitFormat("%d", games).c_str());
    setText(T_YEARS, kitFormat("%d", years).c_str());
    setText(T_ALTERNS, kitFormat("%d", alternatives).c_str());
    setText(T_GAMES_GAUGE, textProgress(gamePercent).c_str());
    setText(T_YEARS_GAUGE, textProgress(yearPercent).c_str());
    setText(T_ALTERNS_GAUGE, textProgress(alternativePercent).c_str());
}

void ZasMonteCarloTool::clearProgress()
{
    for (int id : {T_GAMES_GAUGE, T_YEARS_GAUGE, T_ALTERNS_GAUGE})
        setText(id, textProgress(0).c_str());
}

void ZasMonteCarloTool::cbRunStatusChanged()
{
    enableId(B_RUN, !runActive() && !monteRunActive());
}

void ZasMonteCarloTool::cbRunMonte()
{
    // Another run (or a cancelled one still ending) in progress: nothing starts.
    if (runActive() || monteRunActive() || thread_.joinable())
        return;
    // The run plays what the fields show: what was typed and not set is
    // set first, or refused and nothing starts.
    if (!takeTyped())
        return;
    cbListBoxAlterns();

    // The job is made from the working copy, edits saved or not, so the
    // run can be checked before anything is written.
    std::unique_ptr<monte_object> job(make_monte_object());
    if (!job)
        return;
    auto *supplemental = ctl<zCheckBox>(C_SUPPLEMENTAL);
    job->flags = supplemental && supplemental->check() ? 1 : 0;
    reset_altern_list();
    for (int i = 0; i < get_altern_list_size(); ++i, inc_altern_list()) {
        if (get_current_altern_list_flag() && work_ && i < static_cast<int>(work_->alternatives.size()))
            job->alternatives.push_back(work_->alternatives[static_cast<size_t>(i)]);
    }
    job->count = static_cast<int>(job->alternatives.size());
    if (job->count == 0) {
        zMessage(this, "No alternatives selected - nothing to run.", kCaption, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // No output of the run may replace a file the session runs on or
    // another of its outputs: refused before anything is written.
    const std::vector<run_file> files = job_files(*job);
    const std::string refusal = monte_run_refusal(files);
    if (!refusal.empty()) {
        zMessage(this, refusal.c_str(), kCaption, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Asked before the folder's lock is taken: while the question waits
    // for its answer, any run may work there.
    int answer = IDNO;
    if (someAltDirty()) {
        answer = zMessage(this, "Save all edited data before running?", kCaption, MB_YESNOCANCEL | MB_ICONQUESTION)
                     .result();
        if (answer == IDCANCEL)
            return;
        // The question ran an event loop: a scenario run may have begun
        // (where the directory has no lock to refuse it).
        if (runActive() || thread_.joinable())
            return;
    }
    // Every box from here on waits until the lock below is let go (made
    // before it, this scope ends after it).
    LaterBoxes boxes(this);
    // No other run, here or in another process, may write this directory
    // while this one does, nor while its edits are saved: the lock is
    // taken before anything is written and held until the run's thread is
    // joined. A refusal saves nothing.
    run_directory_lock lock;
    const std::string locked = lock_directory_for_run(lock);
    if (!locked.empty()) {
        warn(locked);
        return;
    }
    // The alternatives' files only: the list of alternatives to run is
    // written once nothing can stop the run. A save that failed (its box
    // said why) stops the run: the edits stay in the window, unsaved.
    if (answer == IDYES && applyRecords() != 0)
        return;
    // Saved while nothing else reads or writes the records; without them
    // the run would leave the user on the last alternative's inputs.
    if (!inputsInForce_.save()) {
        warn("The inputs in force could not be kept for after the run (the Message Log says why): the Monte Carlo "
             "run was not started.");
        return;
    }
    if (!claimRunThread()) {
        inputsInForce_.discard();
        return;
    }
    // What a run ended at once (killed) left beside this run's outputs,
    // in its folder and in each alternative's whose lock is free for the
    // look (another run's may be that run's): said in the Message Log,
    // left as it is.
    say_leftover_temporaries(run_output_names(files));
    // The alternatives chosen are the list a batch run would take, written
    // last, whole beside the earlier list: one that cannot be written
    // stops the run (the box says why).
    AltsToRunStep list;
    if (const int err = list.write(namesToRun())) {
        releaseRunThread();
        inputsInForce_.discard();
        altsToRunNotWritten(err);
        return;
    }
    // The counters and gauges show this run from now on, until another
    // starts: the tool's refreshes leave them alone.
    countersShowRun_ = true;
    setStatusProgress(0, 0, 0, 0, 0, 0);
    job_ = std::move(job);
    // What this run reads and writes is the session's from now on (noted
    // before its thread reads the job).
    note_alternatives_run(files);
    run_mode.job = job_.get();
    beginRunWords(2);
    GERunStatusChanged_.notify();
    GEUpdateAllDataTokens_.notify();

    monte_object *theJob = job_.get();
    int listError = 0;
    bool started = false;
    {
        // The list goes in place with the run's start, or the earlier one
        // stays: an ending signal waits for either.
        ending_signals_held hold;
        listError = list.place(hold);
        if (listError == 0) {
            started = thread_.start(
                [theJob]() {
                    if (runThreadHook_)
                        runThreadHook_();
                    const int status = run_monte_carlo(theJob);
                    run_mode.mode = 1;
                    return status;
                },
                -1, std::move(lock));
            if (started)
                list.keep();
            else
                list.undo();
        }
    }
    if (!started) {
        if (listError != 0)
            releaseRunThread(); // no thread was tried
        inputsInForce_.discard();
        if (listError != 0) {
            altsToRunNotWritten(listError);
        } else {
            // The earlier list is back: the choice in the window is not the
            // one on disk any more.
            runsListChanged_ = true;
            warn("Scenario Run failed!", "Quelp Passage Error");
        }
        run_mode.running = 0;
        run_mode.mode = 0;
        run_mode.job = nullptr;
        job_.reset();
        GERunStatusChanged_.notify();
        GEUpdateAllDataTokens_.notify();
        return;
    }
    runsListChanged_ = false;
    timer_ = std::make_unique<zTimer>(500, [this]() { cbTimer(); });
    setRunControls(true);
}

void ZasMonteCarloTool::setRunControls(bool running)
{
    for (int id : runLocked)
        enableId(id, !running);
    if (running) {
        disableFlowArchGroup();
        for (int id : runLockedEditing)
            enableId(id, false);
    }
    enableId(B_CANCEL_RUN, running);
}

void ZasMonteCarloTool::cbCancelMonte()
{
    if (!monteRunActive())
        return;
    cancelRunWords();
}

void ZasMonteCarloTool::cbTimer()
{
    // The end: the driver is done (mode left 2) and the thread's last act,
    // releasing the run thread word, is past.
    if (!timer_ || run_mode.mode.load() == 2 || run_thread_alive.load() != 0)
        return;
    // Stopped so no second tick starts the end again. The end is queued
    // behind the gauge values the thread handed over, so the gauges end on
    // the run's last values; the timer stays until then (the window cannot
    // be closed meanwhile).
    timer_->stop();
    postToMainThread([]() {
        if (ZasMonteCarloTool *tool = monteCarloTool())
            tool->endOfRun();
    });
}

// Short enough for the main window's status line at 800 pixels: the
// outcome and the alternatives failed first, then the other counts (after
// a Cancel only those that are not 0), so a narrower line cuts only those.
std::string ZasMonteCarloTool::runEndText(int status, int count, int finished, int failed, int stopped,
                                          bool cancelled, bool inputsBack)
{
    std::string text;
    if (cancelled) {
        const int notRun = std::max(0, count - finished - failed - stopped);
        std::string counts;
        const struct {
            int n;
            const char *what;
        } parts[] = {{finished, "finished"}, {stopped, "stopped"}, {notRun, "not run"}};
        for (const auto &p : parts)
            if (p.n > 0)
                counts += (counts.empty() ? ": " : ", ") + kitFormat("%d %s", p.n, p.what);
        text = kitFormat("Cancelled, %d failed%s.", failed, counts.c_str());
    } else if (failed > 0) {
        text = kitFormat("Monte Carlo failed: %d failed, %d finished.", failed, finished);
    } else if (status != 0) {
        text = kitFormat("Monte Carlo failed: %d finished, output errors.", finished);
    } else {
        text = kitFormat("Monte Carlo done: %d finished, 0 failed.", finished);
    }
    if (!inputsBack)
        text += " The inputs in force before the run could not be read back; the Message Log says why.";
    return text;
}

void ZasMonteCarloTool::endOfRun()
{
    if (!timer_ || !thread_.joinable())
        return;
    thread_.join();
    run_mode.running = 0;
    const int status = thread_.result();
    const bool cancelled = run_cancel_requested.load() != 0;
    const int count = job_ ? job_->count : 0;
    const int finished = job_ ? job_->finished : 0;
    const int failed = job_ ? job_->failed : 0;
    const int stopped = job_ ? job_->cancelled : 0;
    // The inputs the user had, before any window reads the records again.
    const bool inputsBack = inputsInForce_.restore();
    // The end lists the folder several times (here, the report caches,
    // the working copy read again): each fault of it is said once.
    alternative_listings_together once;
    MonteRunCleanup();
    timer_.reset();
    GERunStatusChanged_.notify();
    GEUpdateAllDataTokens_.notify();
    // The list of alternatives to run is the one the run wrote as it
    // started: its rows could not be chosen since. Nothing is written now
    // that the run's lock is let go; the working copy is read again below
    // (GEPurgeAllIDCs_), the choice with it from the list on disk.
    refreshMonteDialogs(false);
    GEPurgeAllIDCs_.notify();
    runsListChanged_ = false;
    // The counters and gauges keep the run's last report (the work it
    // did): the refreshes above leave them alone.
    SetStatusLine(runEndText(status, count, finished, failed, stopped, cancelled, inputsBack).c_str());
}

void ZasMonteCarloTool::MonteRunCleanup()
{
    // The counters and gauges keep the run's last values (the work it
    // did) until the next run starts.
    setRunControls(false);
    updateDialog();
    enableId(B_CANCEL_RUN, false);
    run_mode.job = nullptr;
    job_.reset();
}
