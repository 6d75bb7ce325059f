// The desktop program's main window: menu bar with the drop-downs that list
// the river's dams, reaches, headwaters, storage dams and release sites,
// toolbar, status line, the map pane, the About box and fatal-error notice,
// the interactive start-up and shutdown, the window side of the engine's
// status-line and fatal-error entry points, the dispatch of every menu and
// toolbar command, and the scenario run on its own thread.
#pragma once

#include "kit/controls.h"
#include "kit/window.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class zMenu;
class zHelp;
class zClipboard;
class zStatusLineEZ;
class zToolbar;
class zTimer;
class utRunThread;

// The About box: layout 847 on a large screen, else 848; text 760 shows the
// program's version. OK (710) closes it.
class DAbout : public zDialogFrame {
public:
    DAbout(zWindow *parent, int largeScreen);
    ~DAbout() override;
    int command(zCommandEvt *e) override;
    // The About box being shown modally, or null (tests answer it).
    static DAbout *shown_;
};

// The fatal-error notice: layout 849 on a large screen, else 850; text 760
// names the message log window's file. OK (710) closes it.
class DFatal : public zDialogFrame {
public:
    DFatal(zWindow *parent, int largeScreen);
    int command(zCommandEvt *e) override;
};

// How long a message of the user's own action (a command refused during a
// run) stays on the status line before the run's texts take it again, in
// milliseconds: long enough to be read while a game names every segment.
inline constexpr int kStatusHoldMs = 4000;

// The parts of the season File > Open clears before it reads a file.
enum q1Replaced { Q1R_RELEASES = 1, Q1R_TRANSPORTS = 2, Q1R_SPILL = 4 };
// What happened to the values a file read with errors refused: "the
// releases and transports are those it gives; other values refused keep
// their earlier settings" for the parts `replaced` ("those they give" for
// several files), or "the values refused keep their earlier settings".
std::string q1RefusedValuesWords(int replaced, bool severalFiles = false);

// Kinds of river segments listed in the menus.
enum { Q1_DAM = 1, Q1_REACH = 2, Q1_HEADWATER = 3 };

// The submenus that list sites, in id order from 1000.
enum q1SiteMenu {
    Q1M_RELEASE_NEW,      // "R&elease" > "&New": release sites
    Q1M_NSAT_DAM,         // "&TDG Saturation > 100%" > "&Dam"
    Q1M_NSAT_REACH,       //   > "&Reach"
    Q1M_WTEMP_DAM,        // "&Water Temperature" > "&Dam"
    Q1M_WTEMP_REACH,      //   > "&Reach"
    Q1M_HEADW_TEMP,       // "&Headwater Temperature"
    Q1M_VELOCITY,         // "&Velocity"
    Q1M_FLOW_DAMS,        // "F&low" > "&Dams"
    Q1M_FLOW_REACHES,     //   > "&Reaches"
    Q1M_FLOW_HEADWATERS,  //   > "&Headwaters" > "&Flows"
    Q1M_FLOW_LOSS,        //   > "&Loss"
    Q1M_FLOW_ELEVATION,   //   > "&Elevation"
    Q1M_FLOW_RESERVOIRS,  //   > "Re&servoirs": dams with a storage basin
    Q1M_DAM_SPILL,        // "&Dam" > "&Spill"
    Q1M_PASS_DAM,         // "&Passage" > "&Passage" > "&Dam"
    Q1M_PASS_REACH,       //   > "&Reach"
    Q1M_PASS_BYPASS,      // "&Bypass Passage"
    Q1M_PASS_TURBINE,     // "&Turbine Passage"
    Q1M_PASS_SPILLWAY,    // "&Spillway Passage"
    Q1M_PASS_TRANSPORT,   // "T&ransport Passage"
    Q1M_COUNT
};
// Item counts, one per kind of list.
enum q1SiteKind { Q1K_DAMS, Q1K_REACHES, Q1K_HEADWATERS, Q1K_SITES, Q1K_STORAGE, Q1K_COUNT };

class Q1Main : public zAppFrame {
public:
    Q1Main();
    ~Q1Main() override;

    // Start-up of the model for this window (file names, log window,
    // captured standard error, river, defaults, data files, spill and
    // flows). 1 on success, 0 when the river description is unreadable.
    int ModelStartup(const char *cmdLine, const char *program);
    // Shows the captured standard error in the "QUELP Error" box.
    void showStderrMsg();

    // Appends the program's drop-downs to the bar read from menu 401.
    void SetUpMenu();
    // A menu of the segments of one type (1 dam, 2 reach, 3 headwater;
    // with storageOnly and type 1 only dams with a storage basin), in the
    // order of the segment list; ids from *nextId, left past the last.
    zMenu *CreateRiverSegmentMenu(int *nextId, int type, int storageOnly);
    // The n-th (from 0) segment the same filter selects; null for a
    // negative n or past the end.
    const char *RiverSegmentName(int n, int type, int storageOnly) const;
    // The n-th (from 0) release site; null for a negative n or past the end.
    const char *ReleaseSiteName(int n) const;

    void createFatalErrorDlg();
    // Shows the fatal-error notice (when made) and ends the process with 1.
    [[noreturn]] void AnnounceFatalError();
    // Writes field 0 of the status line (main thread): the window's own
    // text, shown at once. It is newer than a message held there and than
    // a run's text waiting behind it, so both give way.
    void SetStatusLine(const char *text);
    // A text of the run (a segment's name, how the run ended), main thread:
    // shown at once, or, while a message of the user's own action is held
    // on the line, kept until the hold ends, the latest one shown then.
    void runStatusText(const std::string &text);
    // Whether a message is held on the status line.
    bool statusHeld() const { return statusHeld_; }

    void PurgeAllIDCs();
    void UpdateAllDataTokens();
    void RunStatusChanged();
    // The check mark of "&Lock Output Settings" follows lock_output_settings.
    void updatedOutputLocking();

    // Every menu item and toolbar button: file commands, map and window
    // commands, parameter windows, graphs of the site items (ids from
    // 1000), tools, runs, the output-settings lock and help pages.
    int command(zCommandEvt *e) override;
    void menuHighlight(int id) override;
    // Closing the main window ends the program as "&Exit" does.
    int kill() override;

    // File Open (410) and Save As (412).
    void openDataFile();
    void saveDataFileAs();
    // Run Scenario (528) and Cancel Run (538).
    void runScenario();
    void cancelRun();
    // The 500 ms poll of a scenario run: once the run thread has finished,
    // hands the end of the run to the main thread's queue, behind every
    // status text the thread handed over before.
    void cbTimer();
    // The end of a scenario run (main thread): joins the thread; a refused
    // or failed run clears the output-valid flags; the running flag is
    // cleared, GERunStatusChanged_ and GEUpdateAllDataTokens_ are
    // notified, and the status line says "Done." or that the run failed.
    void endRun();
    // Exit and shutdown during a run: cancels it, waits for every run
    // thread (scenario or Monte Carlo) to end while still processing
    // events, and joins the scenario thread.
    void finishRunNow();
    // Listener of GERunStatusChanged_: the run items follow the running flag.
    virtual void cbRunStatusChanged();
    static void _cbRunStatusChanged(void *receiver);

    // The About box, run modally.
    void showAbout();

    // Input files read with errors: the errors logged while reading each
    // and the parts of the season cleared before it was read (q1Replaced
    // bits: those are now what the file gave, whatever it refused); a
    // later read of the same file replaces its entry, a clean one drops
    // it. Shown on the status line when it has nothing else to say and
    // after a failed run.
    void noteFileRead(const std::string &name, long errors, int replaced = 0);
    // "base.dat was read with errors: ..." saying which parts are those
    // the files gave and that the other values refused keep their earlier
    // settings; empty when every file was read cleanly.
    std::string inputErrorsNote() const;
    struct fileRead {
        std::string name;
        long errors;
        int replaced;
    };
    std::vector<fileRead> filesWithErrors_;

    zStatusLineEZ *statusLine_ = nullptr;
    zToolbar *toolbar_ = nullptr;
    zHelp *help_ = nullptr;
    zClipboard *clipboard_ = nullptr;
    // 1 when the screen was wider than 1024 pixels at construction: the
    // 10-point dialog layouts are used.
    int largeScreen_ = 0;
    // First id and item count of every site submenu.
    int menuBase_[Q1M_COUNT] = {};
    int menuCount_[Q1K_COUNT] = {};
    DFatal *fatalDlg_ = nullptr;
    // The scenario run thread and its poll timer; null while none is watched.
    std::unique_ptr<utRunThread> runThread_;
    std::unique_ptr<zTimer> pollTimer_;
    // Ends the hold of a message on the status line (kStatusHoldMs); made
    // by the first hold, stopped while nothing is held.
    std::unique_ptr<zTimer> statusHold_;

private:
    void siteCommand(int id);
    void mapToggled();
    void gridToggled();
    // A tool kept in its global pointer: shown when open, else made by the hook.
    void openTool(zWindow *&instance, const std::function<zWindow *()> &hook);
    // While a run works (or the end of a scenario run is still to be
    // handled): the status line says that the command is not available
    // during a run, held there over the run's texts, and true. False
    // otherwise, the line unchanged.
    bool refusedDuringRun(const char *command);
    // Shows a message of the user's own action and holds it for
    // kStatusHoldMs: the run's texts arriving meanwhile wait (a text
    // already waiting stays waiting).
    void holdStatusLine(const std::string &text);
    // The hold's end: the latest run text that waited, if any, is shown.
    void endStatusHold();
    bool statusHeld_ = false;
    std::optional<std::string> waitingRunText_;
    void openOutputSettings();
    bool endPosted_ = false;
};

// Whether a screen of this width takes the 10-point layouts.
int q1IsLargeScreen(int screenWidth);
// The release-site menu: one item per release site in list order, ids
// from *nextId, left past the last.
zMenu *CreateReleaseSiteMenu(int *nextId);

// The main window (parent of every window) and its map pane; null until
// the main window is made.
extern Q1Main *appWin;
extern zPane *theMapPane_;
// Single tool windows, null while closed.
extern zWindow *theReleaseTool_;
extern zWindow *theTransportTool_;
extern zWindow *theMonteCarloTool_;
extern zWindow *theRunSettings_;
// Last names chosen in the file dialogs; both start as "*.dat".
extern std::string readname;
extern std::string writename;

// The filters of both file dialogs: (description, pattern).
const std::vector<std::pair<std::string, std::string>> &q1FileTypes();
// Save As: a shortened extension in the last four characters completed
// (".spi" to ".spill", ".CTR" to ".CTRL"...); other names unchanged.
std::string q1CompleteSaveName(const std::string &name);

// Tests: called on the run thread with an empty text when it starts, before
// any work, and with every status text it hands over, before it is handed
// over (a test holds the thread there). Empty to remove.
void q1SetRunThreadProbe(std::function<void(const std::string &)> probe);

// Installs the window side of SetStatusLine and AnnounceFatalError: the
// text and the notice reach the main thread as posted work; a run thread
// waits until the notice is answered. Kept when called again.
void q1InstallNotifyHandlers();

// The program's name (argv[0]) for locating its own file, set by main
// before the entry runs, and the exit status the entry leaves for main.
void q1SetProgramName(const char *argv0);
int q1ExitStatus();
