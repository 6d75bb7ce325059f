// The desktop program's main window and its interactive start-up and
// shutdown. The window lists the river's sites in its menus once the river
// description is read; the engine reaches it only through SetStatusLine and
// AnnounceFatalError, whose texts and notice are handed to the main thread.
// Every window of the folders above opens through the hooks of
// window_openers; a scenario runs on a std::thread watched by a 500 ms poll.
#include "app/q1main.h"

#include "app/data_control.h"
#include "app/idc_list.h"
#include "app/idc_select.h"
#include "app/run_guard.h"
#include "app/run_thread.h"
#include "app/window_openers.h"
#include "engine/escaped_name.h"
#include "engine/game.h"
#include "engine/log.h"
#include "engine/notify.h"
#include "engine/records.h"
#include "files/datafile.h"
#include "files/datafile_writer.h"
#include "kit/app.h"
#include "kit/menu.h"
#include "kit/modal.h"
#include "kit/status.h"
#include "engine/run_state.h"
#include "modes/batch_guard.h"
#include "modes/run_files.h"
#include "modes/scenario_run.h"
#include "modes/startup.h"
#include "modes/stderr_capture.h"
#include "files/safe_output.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

Q1Main *appWin = nullptr;
zPane *theMapPane_ = nullptr;
zWindow *theReleaseTool_ = nullptr;
zWindow *theTransportTool_ = nullptr;
zWindow *theMonteCarloTool_ = nullptr;
zWindow *theRunSettings_ = nullptr;
std::string readname = "*.dat";
std::string writename = "*.dat";

DAbout *DAbout::shown_ = nullptr;

namespace {

// The main window as the run thread may see it: set and cleared on the
// main thread, read by the notification entries from any thread.
std::atomic<Q1Main *> liveMain{nullptr};
// Set by the first fatal message; later ones only wait for the end.
std::atomic<bool> fatalStarted{false};
std::string programName;
int exitStatus = 0;

// The test probe of the run thread's status texts.
std::mutex probeMutex;
std::function<void(const std::string &)> runThreadProbe;

const char kRunFailed[] = "Scenario Run failed!";

// The last part of a path: what the user sees of a file's name.
std::string q1Basename(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Help items and their pages of the help file.
struct helpItem {
    int id;
    long page;
};
const helpItem helpItems[] = {{104, 1}, {532, 2}, {450, 3}, {451, 4}, {452, 5}, {533, 6}};

// List windows: command, data control, title.
struct listCommand {
    int id;
    idcListBase *control;
    const char *title;
};
const listCommand listCommands[] = {
    {430, &idcRiverParameters_, "river parameters"},
    {431, &idcReachPredCoeff_, "reach predation coefficient (km^2 predator^-1 day^-1)"},
    {432, &idcForebayPredCoeff_, "forebay predation coefficient (km^2 predator^-1 day^-1)"},
    {433, &idcTailracePredCoeff_, "tailrace predation coefficient (km^2 predator^-1 day^-1)"},
    {434, &idcVVAR_, "velocity variance parameter"},
    {435, &idcMigRateVar_, "migration rate variance"},
    {456, &idcPredDistCoef_, "predator distribution coefficient"},
    {503, &idcHdwUnregMaxFlow_, "unregulated headwater flow maximums"},
    {507, &idcHeadwaterModulation_, "headwater and storage basin modulation"},
    {513, &idcDamSpillCap_, "spill cap"},
    {518, &idcPhouseCap_, "powerhouse capacity"},
    {521, &idcPhouseSpillThresh_, "powerhouse spill thresholds"},
    {545, &idcDamGasTheta_, "Dam Gas Theta"},
    {546, &idcReachGasTheta_, "Reach Gas Theta"},
    {547, &idcDamKEntrain_, "K Entrain"},
};

// Select windows: command, the window's two numbers, data control, title.
struct selectCommand {
    int id;
    int n1, n2;
    idcSelectBase *control;
    const char *title;
};
const selectCommand selectCommands[] = {
    {426, 2, 0, &idcReachPredDensity_, "reach predator density (predators km^-2)"},
    {427, 2, 1, &idcDamPredDensity_, "dam predator density (predators km^-2)"},
    {523, 2, 1, &idcDamMortality_, "mortality"},
    {524, 2, 1, &idcFGE_, "fge"},
};

// Equation editors: command and the request ids of its windows, in the
// order they open (0 ends the list).
struct equationCommand {
    int id;
    int requests[3];
};
const equationCommand equationCommands[] = {
    {436, {4352}},       {437, {4351, 4350}}, {453, {4353}},
    {454, {4354}},       {455, {4355}},       {459, {4108}},
    {510, {4303}},       {511, {4300}},       {514, {4306, 4305, 4301}},
    {517, {4304}},       {525, {4302}},
};

// Report windows of the Analysis menu.
const int reportCommands[] = {539, 540, 541, 542};

// Windows opened by one command cascade: each further one is moved this
// far right and down from its own first position.
const int kCascade = 25;

// What each site submenu lists.
const q1SiteKind menuKind[Q1M_COUNT] = {
    Q1K_SITES,      Q1K_DAMS,    Q1K_REACHES, Q1K_DAMS,    Q1K_REACHES, Q1K_HEADWATERS, Q1K_REACHES,
    Q1K_DAMS,       Q1K_REACHES, Q1K_HEADWATERS, Q1K_REACHES, Q1K_REACHES, Q1K_STORAGE, Q1K_DAMS,
    Q1K_DAMS,       Q1K_REACHES, Q1K_DAMS,    Q1K_DAMS,    Q1K_DAMS,    Q1K_DAMS};

// The graph each segment submenu opens (the release-site menu opens the
// release tool; "Re&servoirs" opens the basin volume and then the outflow).
const SiteGraph menuGraph[Q1M_COUNT] = {
    SiteGraph::DamNSat, // unused: release sites
    SiteGraph::DamNSat,        SiteGraph::ReachNSat,      SiteGraph::DamWaterTemp,
    SiteGraph::ReachWaterTemp, SiteGraph::HeadwaterTemp,  SiteGraph::ReachVelocity,
    SiteGraph::DamFlow,        SiteGraph::ReachFlow,      SiteGraph::HeadwaterFlow,
    SiteGraph::FlowLoss,       SiteGraph::ElevationChange, SiteGraph::BasinVolume,
    SiteGraph::DamSpill,       SiteGraph::DamPassHist,    SiteGraph::ReachPassHist,
    SiteGraph::BypassPassHist, SiteGraph::TurbinePassHist, SiteGraph::SpillwayPassHist,
    SiteGraph::TransportPassHist};

// Moves a window by `offset` pixels right and down from where it is. The
// place is set as a client rectangle also for offset 0, so that every
// window of a cascade is placed alike whether or not it is shown yet.
void moveBy(zWindow *w, int offset)
{
    if (!w)
        return;
    zRect g = w->geometry();
    w->setGeometry(zRect(g.left + offset, g.top + offset, g.right + offset, g.bottom + offset));
}

// Ends the process after a fatal message: the files are flushed and no
// destructor runs, so nothing is freed under a run thread that may still
// be alive. The log files and the captured standard error stay on disk.
[[noreturn]] void endAfterFatal()
{
    // Taken as an ending signal takes it: a set another thread places ends
    // whole first, and none begins after.
    take_the_end_after_fatal();
    remove_temporaries(true); // the log files stay for the user
    // The status is 1 whatever the flush says; nothing is left to tell it.
    (void)std::fflush(nullptr);
    std::_Exit(1);
}

bool endsWithNoCase(const std::string &name, const char *ending)
{
    size_t n = std::strlen(ending);
    if (name.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(name[name.size() - n + i])) != ending[i])
            return false;
    return true;
}

// A file that can be opened and read from its start (an empty file too);
// a directory or a missing or unreadable file cannot.
bool readable(const std::string &name)
{
    FILE *f = std::fopen(name.c_str(), "r");
    if (!f)
        return false;
    std::fgetc(f);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool selects(const river_segment *s, int type, int storageOnly)
{
    if (s->seg_type != type)
        return false;
    if (storageOnly && type == Q1_DAM)
        return s->dam && s->dam->storage_basin;
    return true;
}

// The run thread's test probe (see q1SetRunThreadProbe).
void probeRunThread(const std::string &text)
{
    std::function<void(const std::string &)> probe;
    {
        std::lock_guard<std::mutex> lock(probeMutex);
        probe = runThreadProbe;
    }
    if (probe)
        probe(text);
}

void statusLineEntry(const char *text)
{
    std::string t = text ? text : "";
    if (!isMainThread())
        probeRunThread(t);
    // The engine's texts are the run's (a game's segment, a Monte Carlo
    // run's end): a message the user's action holds on the line keeps it.
    if (isMainThread()) {
        if (Q1Main *m = liveMain.load())
            m->runStatusText(t);
        return;
    }
    postToMainThread([t]() {
        if (Q1Main *m = liveMain.load())
            m->runStatusText(t);
    });
}

// Shows the notice once. On the main thread the window ends the process
// itself; a run thread hands the notice to the main thread and waits, so
// the process ends from the main thread while this thread is blocked.
void fatalErrorEntry()
{
    if (fatalStarted.exchange(true)) {
        if (isMainThread())
            endAfterFatal();
        for (;;)
            pause(); // the first fatal message ends the process
    }
    Q1Main *m = liveMain.load();
    if (!m || !kitReady())
        endAfterFatal();
    if (isMainThread())
        m->AnnounceFatalError();
    // A run thread: the main thread shows the notice (a blocking call) and
    // ends the process while this thread waits here.
    auto shown = std::make_shared<std::promise<void>>();
    std::future<void> done = shown->get_future();
    postToMainThread([shown]() {
        if (Q1Main *w = liveMain.load())
            w->AnnounceFatalError();
        shown->set_value(); // no window any more
    });
    done.wait();
    endAfterFatal();
}

void openLogWindowHook(void *context)
{
    if (windowOpeners().logWindow)
        windowOpeners().logWindow(static_cast<Q1Main *>(context), true);
}

void showStderrHook(void *context)
{
    static_cast<Q1Main *>(context)->showStderrMsg();
}

} // namespace

int q1IsLargeScreen(int screenWidth) { return screenWidth > 1024 ? 1 : 0; }

void q1SetProgramName(const char *argv0) { programName = argv0 ? argv0 : ""; }
int q1ExitStatus() { return exitStatus; }

void q1SetRunThreadProbe(std::function<void(const std::string &)> probe)
{
    std::lock_guard<std::mutex> lock(probeMutex);
    runThreadProbe = std::move(probe);
}

const std::vector<std::pair<std::string, std::string>> &q1FileTypes()
{
    static const std::vector<std::pair<std::string, std::string>> types = {
        {"Dat Files (*.dat)", "*.dat"},         {"Behavior Files (*.beh)", "*.beh"},
        {"Reservoir Files (*.res)", "*.res"},   {"Spill Files (*.spill)", "*.spill"},
        {"Flow Files (*.flow)", "*.flow"},      {"Dam Files (*.dam)", "*.dam"},
        {"Release Files (*.rls)", "*.rls"},     {"River Files (*.river)", "*.river"},
        {"Config Files (*.cnf)", "*.cnf"},      {"Control Files (*.ctrl)", "*.ctrl"},
        {"All Files (*.*)", "*.*"},
    };
    return types;
}

std::string q1CompleteSaveName(const std::string &name)
{
    struct completion {
        const char *upper, *lower, *rest;
    };
    static const completion completions[] = {
        {".CTR", ".ctr", "l"}, {".SPI", ".spi", "ll"}, {".FLO", ".flo", "w"}, {".RIV", ".riv", "er"}};
    if (name.size() < 4)
        return name;
    const std::string tail = name.substr(name.size() - 4);
    for (const completion &c : completions) {
        if (tail == c.upper) {
            std::string rest = c.rest;
            for (char &ch : rest)
                ch = char(std::toupper(static_cast<unsigned char>(ch)));
            return name + rest;
        }
        if (endsWithNoCase(name, c.lower))
            return name.substr(0, name.size() - 4) + c.lower + c.rest;
    }
    return name;
}

void q1InstallNotifyHandlers()
{
    notify_handlers h = set_notify_handlers(notify_handlers{});
    h.status_line = statusLineEntry;
    h.fatal_error = fatalErrorEntry;
    set_notify_handlers(h);
}

// ---- About box and fatal-error notice ----------------------------------------

DAbout::DAbout(zWindow *parent, int largeScreen) : zDialogFrame(parent, zResId(largeScreen ? 847 : 848))
{
    if (auto *t = dynamic_cast<zControl *>(control(760)))
        t->text(get_program_version());
    setIcon(818);
}

DAbout::~DAbout()
{
    if (shown_ == this)
        shown_ = nullptr;
}

int DAbout::command(zCommandEvt *e)
{
    if (e->cmd() == 710) {
        endModal(710);
        return 1;
    }
    return 0;
}

DFatal::DFatal(zWindow *parent, int largeScreen) : zDialogFrame(parent, zResId(largeScreen ? 849 : 850))
{
    setIcon(818);
}

int DFatal::command(zCommandEvt *e)
{
    if (e->cmd() == 710) {
        endModal(710);
        return 1;
    }
    return 0;
}

// ---- main window -------------------------------------------------------------

Q1Main::Q1Main() : zAppFrame(nullptr, new zFrameSizer(10, 10, 800, 600), FRAME_NORMAL, get_program_version())
{
    largeScreen_ = q1IsLargeScreen(zApp::screenWidth());
    appWin = this;
    liveMain = this;

    setMenu(401);
    kitTagMenuIds(this, 401);

    // Toolbar: file buttons, map toggles, UnZoom, run buttons, mouse tool.
    toolbar_ = new zToolbar(this);
    toolbar_->addSpacer(9);
    toolbar_->addButton(410, 410);
    toolbar_->addButton(412, 411);
    toolbar_->addButton(102, 102);
    toolbar_->addSpacer(10);
    toolbar_->addButton(105, 105, true);
    toolbar_->addButton(100, 100, true);
    toolbar_->addSpacer(9);
    toolbar_->addTextButton(440, "UnZoom", 80);
    toolbar_->addSpacer(9);
    toolbar_->addButton(528, 528);
    toolbar_->addSpacer(10);
    toolbar_->addButton(538, 538);
    toolbar_->addSpacer(10);
    toolbar_->addButton(103, 103);
    toolbar_->addSpacer(10);
    toolbar_->setPressed(105, true);
    toolbar_->show(true);

    // Status line: main text, latitude, longitude, hovered icon, clock.
    statusLine_ = new zStatusLineEZ(this);
    statusLine_->addField(10, 80);
    statusLine_->addField(20, 80);
    statusLine_->addField(5, 220);
    statusLine_->addClock();
    statusLine_->show(true);

    // The map pane fills the client area; the map (with its mouse tool,
    // mediator and grid lines) is made by its own folder when installed,
    // else the pane stays plain.
    if (windowOpeners().createMap)
        windowOpeners().createMap(this);
    if (!theMapPane_) {
        theMapPane_ = new zPane(this, new zSizer);
        theMapPane_->setBackground(zColor(255, 255, 255));
        theMapPane_->show();
    }
    toolbar_->setPressed(100, true);

    help_ = new zHelp("quelp1.zhp");
    clipboard_ = new zClipboard;
    setIcon(818);

    run_mode.running = 0;
    GERunStatusChanged_.attach(new utMaplet0(&Q1Main::_cbRunStatusChanged, this));
}

Q1Main::~Q1Main()
{
    // Nothing below may be freed under a run thread.
    finishRunNow();
    if (liveMain.load() == this)
        liveMain = nullptr;
    if (windowOpeners().destroyMap)
        windowOpeners().destroyMap(this);
    model_cleanup();
    reset_all_spill();
    reset_all_dams();
    reset_all_releases();

    delete toolbar_;
    toolbar_ = nullptr;
    statusHold_.reset();
    kitSetStatusLine(nullptr);
    delete statusLine_;
    statusLine_ = nullptr;
    delete help_;
    help_ = nullptr;
    delete clipboard_;
    clipboard_ = nullptr;
    delete fatalDlg_;
    fatalDlg_ = nullptr;

    utMaplet0 key(&Q1Main::_cbRunStatusChanged, this);
    GERunStatusChanged_.detach(&key);
    if (appWin == this)
        appWin = nullptr;
    // The pane goes before the frame, while its native window is whole.
    delete theMapPane_;
    theMapPane_ = nullptr;
}

int Q1Main::ModelStartup(const char *cmdLine, const char *program)
{
    startup_hooks hooks;
    hooks.context = this;
    hooks.open_log_window = openLogWindowHook;
    hooks.show_stderr = showStderrHook;
    hooks.file_read = [](void *context, const char *name, long errors) {
        static_cast<Q1Main *>(context)->noteFileRead(name ? name : "", errors);
    };
    program_args args;
    startup_status status = model_startup(cmdLine ? cmdLine : "", program, &args, &hooks);
    if (status != STARTUP_OK)
        return 0;
    if (windowOpeners().logFileName)
        note_session_output("the Message Log's file", windowOpeners().logFileName());
    // Inputs read with errors: the status line says so (the Message Log,
    // brought forward by their messages, lists them).
    SetStatusLine(inputErrorsNote().c_str());
    GOutputsValid_[0] = 1;
    run_mode.running = run_mode.batch.load();
    model_cleanup();
    // The map objects from the river just read, then a redraw.
    if (windowOpeners().readMap)
        windowOpeners().readMap(this);
    if (theMapPane_)
        theMapPane_->invalidate();
    return 1;
}

void Q1Main::showStderrMsg()
{
    char buf[512];
    size_t n = read_captured_stderr(buf, 505);
    if (n == 505) {
        std::memcpy(buf + n, "...", 3);
        n += 3;
    }
    buf[n] = '\0';
    zMessage(this, buf, "QUELP Error", MB_OK | MB_ICONEXCLAMATION);
}

zMenu *Q1Main::CreateRiverSegmentMenu(int *nextId, int type, int storageOnly)
{
    auto *menu = new zMenu;
    for (river_segment *s = river_mouth; s; s = s->next)
        if (selects(s, type, storageOnly))
            menu->append((*nextId)++, s->seg_name.c_str());
    return menu;
}

const char *Q1Main::RiverSegmentName(int n, int type, int storageOnly) const
{
    if (n < 0)
        return nullptr;
    for (river_segment *s = river_mouth; s; s = s->next)
        if (selects(s, type, storageOnly) && n-- == 0)
            return s->seg_name.c_str();
    return nullptr;
}

const char *Q1Main::ReleaseSiteName(int n) const
{
    if (n < 0)
        return nullptr;
    for (rel_site *r = release_site; r; r = r->next)
        if (n-- == 0)
            return r->name.c_str();
    return nullptr;
}

zMenu *CreateReleaseSiteMenu(int *nextId)
{
    auto *menu = new zMenu;
    for (rel_site *r = release_site; r; r = r->next)
        menu->append((*nextId)++, r->name.c_str());
    return menu;
}
void Q1Main::SetUpMenu()
{
    int next = 1000;
    // A site submenu: its first id and item count are kept for dispatch.
    auto sites = [&](q1SiteMenu which, int type, int storageOnly) {
        menuBase_[which] = next;
        zMenu *m = which == Q1M_RELEASE_NEW ? CreateReleaseSiteMenu(&next)
                                            : CreateRiverSegmentMenu(&next, type, storageOnly);
        menuCount_[menuKind[which]] = m->count();
        return m;
    };
    auto pair = [&](q1SiteMenu dams, q1SiteMenu reaches) {
        auto *m = new zMenu;
        m->appendPopup("&Dam", sites(dams, Q1_DAM, 0));
        m->appendPopup("&Reach", sites(reaches, Q1_REACH, 0));
        return m;
    };

    auto *release = new zMenu;
    release->appendPopup("&New", sites(Q1M_RELEASE_NEW, 0, 0));
    release->append(424, "Release &Tool....");
    kitAppendMenu(this, "R&elease", release);

    auto *reservoir = new zMenu;
    reservoir->append(426, "&Reach Predator Density...");
    reservoir->append(456, "&Predator Distribution Coefficient...");
    reservoir->append(546, "Reach &Gas Theta...");
    reservoir->append(459, "Gas D&istribution");
    reservoir->appendPopup("&TDG Saturation > 100%", pair(Q1M_NSAT_DAM, Q1M_NSAT_REACH));
    reservoir->appendPopup("&Water Temperature", pair(Q1M_WTEMP_DAM, Q1M_WTEMP_REACH));
    reservoir->appendPopup("&Headwater Temperature", sites(Q1M_HEADW_TEMP, Q1_HEADWATER, 0));
    reservoir->appendPopup("&Velocity", sites(Q1M_VELOCITY, Q1_REACH, 0));
    reservoir->append(430, "R&iver Parameters...");
    kitAppendMenu(this, "&Reservoir", reservoir);

    auto *behavior = new zMenu;
    auto *predation = new zMenu;
    predation->append(431, "Reach &Activity...");
    predation->append(432, "&Forebay...");
    predation->append(433, "&Tailrace...");
    behavior->appendPopup("&Predation Coef", predation);
    behavior->append(434, "&VVar...");
    behavior->append(435, "Migration &Rate Variance...");
    behavior->append(453, "Predation &Temperature Response Equation...");
    behavior->append(436, "&Migration Equation...");
    behavior->append(437, "&Gas Mortality Equation...");
    behavior->append(454, "&Simple Mortality Equation...");
    behavior->append(455, "&FLUSH Transport Merit Equation...");
    kitAppendMenu(this, "&Behavior", behavior);

    auto *flow = new zMenu;
    flow->appendPopup("&Dams", sites(Q1M_FLOW_DAMS, Q1_DAM, 0));
    flow->appendPopup("&Reaches", sites(Q1M_FLOW_REACHES, Q1_REACH, 0));
    auto *headwaters = new zMenu;
    headwaters->appendPopup("&Flows", sites(Q1M_FLOW_HEADWATERS, Q1_HEADWATER, 0));
    headwaters->append(503, "&Unregulated Max...");
    flow->appendPopup("&Headwaters", headwaters);
    flow->appendPopup("&Loss", sites(Q1M_FLOW_LOSS, Q1_REACH, 0));
    flow->appendPopup("&Elevation", sites(Q1M_FLOW_ELEVATION, Q1_REACH, 0));
    flow->appendPopup("Re&servoirs", sites(Q1M_FLOW_RESERVOIRS, Q1_DAM, 1));
    flow->append(507, "Headwater &Modulation...");
    kitAppendMenu(this, "F&low", flow);

    auto *dam = new zMenu;
    dam->append(509, "&Transport...");
    dam->append(510, "Transport &Mortality Equation...");
    dam->append(511, "Spill &Efficiency...");
    dam->appendPopup("&Spill", sites(Q1M_DAM_SPILL, Q1_DAM, 0));
    dam->append(512, "Sp&ill Schedule...");
    dam->append(513, "Spill &Cap...");
    dam->append(427, "Predator Densit&y...");
    dam->append(428, "Predation Pro&bability...");
    dam->append(514, "&TDG Saturation Equations...");
    dam->append(545, "Dam Gas Theta...");
    dam->append(547, "K Entrain...");
    dam->append(517, "De&lay Equation...");
    dam->append(518, "&Powerhouse Capacity...");
    dam->append(519, "P&owerhouse Schedule...");
    dam->append(520, "Po&werhouse Priority...");
    dam->append(521, "Powerho&use Spill Thresholds...");
    dam->append(523, "Mo&rtality...");
    dam->append(524, "&FGE...");
    dam->append(525, "F&GE Equation...");
    kitAppendMenu(this, "&Dam", dam);

    auto *passage = new zMenu;
    passage->appendPopup("&Passage", pair(Q1M_PASS_DAM, Q1M_PASS_REACH));
    passage->appendPopup("&Bypass Passage", sites(Q1M_PASS_BYPASS, Q1_DAM, 0));
    passage->appendPopup("&Turbine Passage", sites(Q1M_PASS_TURBINE, Q1_DAM, 0));
    passage->appendPopup("&Spillway Passage", sites(Q1M_PASS_SPILLWAY, Q1_DAM, 0));
    passage->appendPopup("T&ransport Passage", sites(Q1M_PASS_TRANSPORT, Q1_DAM, 0));
    kitAppendMenu(this, "&Passage", passage);

    auto *runMenu = new zMenu;
    runMenu->append(528, "Run &Scenario");
    runMenu->append(538, "&Cancel Run");
    runMenu->append(529, "&Monte Carlo");
    runMenu->appendSeparator();
    runMenu->append(548, "&Lock Output Settings");
    runMenu->append(535, "&Output Settings");
    runMenu->append(531, "&Runtime Settings...");
    kitAppendMenu(this, "Ru&n", runMenu);

    auto *analysis = new zMenu;
    analysis->append(539, "&Input Data Report");
    analysis->append(540, "Mo&nte Data Report");
    analysis->append(541, "Monte Alt. &Comparison");
    analysis->append(542, "Monte &Analysis");
    kitAppendMenu(this, "&Analysis", analysis);

    auto *helpMenu = new zMenu;
    helpMenu->append(104, "&Contents");
    helpMenu->append(533, "&Introduction");
    helpMenu->append(532, "&Getting Started");
    helpMenu->append(450, "&Keyword Glossary");
    helpMenu->append(451, "&Parameter Glossary");
    helpMenu->append(452, "&Technical Details");
    helpMenu->append(534, "&About QUELP.1");
    kitAppendMenu(this, "&Help", helpMenu);

    kitMenuEnable(this, 538, false);
    updatedOutputLocking();
    // The View marks show the map and grid buttons' state.
    kitMenuCheck(this, 109, toolbar_->pressed(100));
    kitMenuCheck(this, 110, toolbar_->pressed(105));
}

void Q1Main::createFatalErrorDlg()
{
    if (fatalDlg_)
        return;
    fatalDlg_ = new DFatal(appWin ? appWin : this, largeScreen_);
    const WindowOpeners &o = windowOpeners();
    if (o.logWindow && o.logFileName && o.logWindow(nullptr, false))
        if (auto *t = dynamic_cast<zControl *>(fatalDlg_->control(760)))
            t->text(o.logFileName().c_str());
}

void Q1Main::AnnounceFatalError()
{
    if (fatalDlg_)
        fatalDlg_->modal();
    endAfterFatal();
}

void Q1Main::SetStatusLine(const char *text)
{
    if (statusHold_)
        statusHold_->stop();
    statusHeld_ = false;
    waitingRunText_.reset();
    if (statusLine_)
        statusLine_->setText(0, text ? text : "");
}

void Q1Main::runStatusText(const std::string &text)
{
    if (statusHeld_) {
        waitingRunText_ = text;
        return;
    }
    if (statusLine_)
        statusLine_->setText(0, text.c_str());
}

void Q1Main::holdStatusLine(const std::string &text)
{
    if (statusLine_)
        statusLine_->setText(0, text.c_str());
    statusHeld_ = true;
    // One timer serves every hold; a new hold starts its time again.
    if (statusHold_)
        statusHold_->start();
    else
        statusHold_ = std::make_unique<zTimer>(kStatusHoldMs, [this]() { endStatusHold(); });
}

void Q1Main::endStatusHold()
{
    if (statusHold_)
        statusHold_->stop();
    if (!statusHeld_)
        return;
    statusHeld_ = false;
    if (waitingRunText_ && statusLine_)
        statusLine_->setText(0, waitingRunText_->c_str());
    waitingRunText_.reset();
}

std::string q1RefusedValuesWords(int replaced, bool severalFiles)
{
    static const struct {
        int part;
        const char *words;
    } parts[] = {{Q1R_RELEASES, "releases"}, {Q1R_TRANSPORTS, "transports"}, {Q1R_SPILL, "spill settings"}};
    std::vector<const char *> named;
    for (const auto &p : parts)
        if (replaced & p.part)
            named.push_back(p.words);
    if (named.empty())
        return "the values refused keep their earlier settings";
    std::string list = named[0];
    for (size_t i = 1; i < named.size(); ++i)
        list += std::string(i + 1 == named.size() ? " and " : ", ") + named[i];
    return "the " + list + (severalFiles ? " are those they give" : " are those it gives") +
           "; other values refused keep their earlier settings";
}

void Q1Main::noteFileRead(const std::string &name, long errors, int replaced)
{
    // One file under two names (relative at start-up, whole from the file
    // dialog) is one entry.
    std::error_code ec;
    std::string key = std::filesystem::weakly_canonical(std::filesystem::path(name), ec).string();
    if (ec || key.empty())
        key = name;
    std::erase_if(filesWithErrors_, [&key](const fileRead &f) { return f.name == key; });
    if (errors > 0)
        filesWithErrors_.push_back({key, errors, replaced});
}

std::string Q1Main::inputErrorsNote() const
{
    if (filesWithErrors_.empty())
        return std::string();
    // The latest file first; the rest are counted.
    std::string text = q1Basename(filesWithErrors_.back().name);
    const size_t others = filesWithErrors_.size() - 1;
    if (others == 0)
        text += " was read with errors";
    else
        text += kitFormat(" and %zu other file%s were read with errors", others, others == 1 ? "" : "s");
    // A part one of them cleared is now what the files gave.
    int replaced = 0;
    for (const fileRead &f : filesWithErrors_)
        replaced |= f.replaced;
    return text + ": " + q1RefusedValuesWords(replaced, others > 0) + "; see the Message Log.";
}

void Q1Main::PurgeAllIDCs() { GEPurgeAllIDCs_.notify(); }
void Q1Main::UpdateAllDataTokens() { GEUpdateAllDataTokens_.notify(); }
void Q1Main::RunStatusChanged() { GERunStatusChanged_.notify(); }

void Q1Main::updatedOutputLocking() { kitMenuCheck(this, 548, lock_output_settings.load() != 0); }

void Q1Main::_cbRunStatusChanged(void *receiver) { static_cast<Q1Main *>(receiver)->cbRunStatusChanged(); }

// Only the menu items follow the run; the toolbar buttons with the same
// ids stay enabled and their handlers refuse. Save As is refused during a
// run as Open is, so its item follows too.
void Q1Main::cbRunStatusChanged()
{
    const bool active = runActive();
    kitMenuEnable(this, 538, run_mode.running.load() != 0);
    kitMenuEnable(this, 528, !active);
    kitMenuEnable(this, 410, !active);
    kitMenuEnable(this, 412, !active);
}

void Q1Main::menuHighlight(int id)
{
    std::string hint;
    if (id >= 0)
        zResId(id).loadStr(hint);
    // Leaving the menus, the line shows again that inputs were refused.
    if (hint.empty())
        hint = inputErrorsNote();
    SetStatusLine(hint.c_str());
}

void Q1Main::showAbout()
{
    DAbout about(this, largeScreen_);
    DAbout::shown_ = &about;
    about.modal();
    DAbout::shown_ = nullptr;
}

// ---- commands ------------------------------------------------------------------

namespace {

// A window opened by a hook is shown; several opened by one command
// cascade by kCascade pixels each.
void showOpened(zWindow *w, int cascadeIndex = 0)
{
    if (!w)
        return;
    moveBy(w, cascadeIndex * kCascade);
    w->show();
}

} // namespace

int Q1Main::kill()
{
    finishRunNow();
    zApp::quit(0);
    return 1;
}

void Q1Main::openTool(zWindow *&instance, const std::function<zWindow *()> &hook)
{
    if (instance) {
        instance->show();
        return;
    }
    if (!hook) {
        showNotAvailable();
        return;
    }
    if (zWindow *w = hook()) {
        instance = w;
        w->show();
    }
}

// The three output-settings windows: dams widened by half in place,
// reaches moved 25 pixels right and down and widened the same way,
// headwaters moved 50 pixels right and down.
void Q1Main::openOutputSettings()
{
    const auto &hook = windowOpeners().checkBoxDialog;
    if (!hook) {
        showNotAvailable();
        return;
    }
    struct outputWindow {
        CheckBoxKind kind;
        idcListBase *control;
        const char *title;
        int offset;
        bool widen;
    } windows[] = {
        {CheckBoxKind::DamOutput, &idcDamOutputSetting_, "Output Settings for Dams", 0, true},
        {CheckBoxKind::ReachOutput, &idcReachOutputSetting_, "Output Settings for Reaches", kCascade, true},
        {CheckBoxKind::HeadwOutput, &idcHeadwOutputSetting_, "Output Settings for Headwaters", 2 * kCascade, false},
    };
    for (const outputWindow &o : windows) {
        zWindow *w = hook(o.kind, o.control, o.title);
        if (!w)
            continue;
        zRect g = w->geometry();
        const int width = o.widen ? 3 * g.width() / 2 : g.width();
        w->setGeometry(zRect(g.left + o.offset, g.top + o.offset, g.left + o.offset + width, g.bottom + o.offset));
        w->show();
    }
}

// The Map toggle: shown, the frame takes three quarters of its width as
// height; hidden, it loses the map pane's height and the status line's 27
// pixels. Position and width stay.
void Q1Main::mapToggled()
{
    const bool on = toolbar_->pressed(105);
    const zRect r = geometry();
    if (on) {
        statusLine_->show(true);
        theMapPane_->show();
        setGeometry(zRect(r.left, r.top, r.right, r.top + (3 * r.width()) / 4));
    } else {
        const int paneHeight = theMapPane_->geometry().height();
        statusLine_->show(false);
        theMapPane_->hide();
        setGeometry(zRect(r.left, r.top, r.right, r.bottom - (paneHeight + 27)));
    }
    kitMenuCheck(this, 110, on);
}

// The Grid toggle: grid lines on the map follow the button; the View item's
// mark follows too. Without a map the toggle keeps its state.
void Q1Main::gridToggled()
{
    const bool on = toolbar_->pressed(100);
    if (!windowOpeners().showGrid) {
        showNotAvailable();
        toolbar_->setPressed(100, !on);
        kitMenuCheck(this, 109, !on);
        return;
    }
    windowOpeners().showGrid(on);
    kitMenuCheck(this, 109, on);
}

void Q1Main::siteCommand(int id)
{
    WindowOpeners &o = windowOpeners();
    for (int m = 0; m < Q1M_COUNT; ++m) {
        const q1SiteKind kind = menuKind[m];
        const int n = id - menuBase_[m];
        if (n < 0 || n >= menuCount_[kind])
            continue;
        if (m == Q1M_RELEASE_NEW) {
            const char *site = ReleaseSiteName(n);
            if (!o.releaseTool) {
                showNotAvailable();
                continue;
            }
            if (zWindow *w = o.releaseTool(site ? site : "")) {
                theReleaseTool_ = w;
                w->show();
            }
            continue;
        }
        const int type = kind == Q1K_REACHES ? Q1_REACH : kind == Q1K_HEADWATERS ? Q1_HEADWATER : Q1_DAM;
        const char *name = RiverSegmentName(n, type, kind == Q1K_STORAGE ? 1 : 0);
        if (!name)
            continue;
        if (!o.siteGraph) {
            showNotAvailable();
            continue;
        }
        const std::string segment = name;
        showOpened(o.siteGraph(menuGraph[m], segment));
        if (m == Q1M_FLOW_RESERVOIRS)
            showOpened(o.siteGraph(SiteGraph::EditDamFlow, segment), 1);
    }
}

int Q1Main::command(zCommandEvt *e)
{
    const int id = e->cmd();
    WindowOpeners &o = windowOpeners();
    if (id >= 1000) {
        siteCommand(id);
        return 1;
    }
    switch (id) {
    case 410:
        openDataFile();
        return 1;
    case 412:
        saveDataFileAs();
        return 1;
    case 102:
        if (o.printMap)
            o.printMap();
        else
            showNotAvailable();
        return 1;
    case 103:
        if (o.mouseTool)
            showOpened(o.mouseTool());
        else
            showNotAvailable();
        return 1;
    case 302:
        if (!o.logWindow)
            showNotAvailable();
        else if (zWindow *log = o.logWindow(this, true))
            log->show();
        return 1;
    case 416:
        finishRunNow();
        zApp::quit(0);
        return 1;
    case 440:
        if (o.unZoom)
            o.unZoom();
        else
            showNotAvailable();
        return 1;
    case 109:
        toolbar_->setPressed(100, !toolbar_->pressed(100));
        gridToggled();
        return 1;
    case 100:
        gridToggled();
        return 1;
    case 110:
        toolbar_->setPressed(105, !toolbar_->pressed(105));
        mapToggled();
        return 1;
    case 105:
        mapToggled();
        return 1;
    case 534:
        showAbout();
        return 1;
    case 424:
        openTool(theReleaseTool_, o.releaseTool ? std::function<zWindow *()>([&o]() { return o.releaseTool(""); })
                                                : std::function<zWindow *()>());
        return 1;
    case 509:
        openTool(theTransportTool_, o.transportTool);
        return 1;
    case 529:
        openTool(theMonteCarloTool_, o.monteCarloTool);
        return 1;
    case 531:
        openTool(theRunSettings_, o.runSettings);
        return 1;
    case 428:
        if (o.timeBaseDialog)
            showOpened(o.timeBaseDialog(428));
        else
            showNotAvailable();
        return 1;
    case 512:
    case 519:
        if (!o.scheduleDialog) {
            showNotAvailable();
        } else if (id == 512) {
            // The fish spill window places itself 25 pixels right of and
            // below the planned spill window; no cascade is added here.
            showOpened(o.scheduleDialog(ScheduleKind::PlannedSpillDays));
            showOpened(o.scheduleDialog(ScheduleKind::FishSpillList));
        } else {
            showOpened(o.scheduleDialog(ScheduleKind::PhouseSchedList));
        }
        return 1;
    case 520:
        if (o.checkBoxDialog)
            showOpened(o.checkBoxDialog(CheckBoxKind::PhousePriority, &idcPhousePriority_, "Powerhouse Priority"));
        else
            showNotAvailable();
        return 1;
    case 535:
        openOutputSettings();
        return 1;
    case 528:
        runScenario();
        return 1;
    case 538:
        cancelRun();
        return 1;
    case 548:
        lock_output_settings = lock_output_settings.load() ? 0 : 1;
        updatedOutputLocking();
        if (o.lockOutputSettingsChanged)
            o.lockOutputSettingsChanged(lock_output_settings.load());
        return 1;
    default:
        break;
    }
    for (const helpItem &h : helpItems) {
        if (h.id == id) {
            if (help_)
                help_->jumpToPage(h.page);
            return 1;
        }
    }
    for (const listCommand &c : listCommands) {
        if (c.id == id) {
            if (o.listDialog)
                showOpened(o.listDialog(c.control, c.title));
            else
                showNotAvailable();
            return 1;
        }
    }
    for (const selectCommand &c : selectCommands) {
        if (c.id == id) {
            if (o.selectDialog)
                showOpened(o.selectDialog(c.control, c.title, c.n1, c.n2));
            else
                showNotAvailable();
            return 1;
        }
    }
    for (const equationCommand &c : equationCommands) {
        if (c.id == id) {
            if (!o.equationDialog) {
                showNotAvailable();
                return 1;
            }
            for (int k = 0; k < 3 && c.requests[k] != 0; ++k)
                showOpened(o.equationDialog(c.requests[k]), k);
            return 1;
        }
    }
    for (int report : reportCommands) {
        if (report == id) {
            if (o.report)
                showOpened(o.report(static_cast<ReportKind>(id)));
            else
                showNotAvailable();
            return 1;
        }
    }
    zMessage(this, "Unknown menu item selected - should never happen", "Development Message",
             MB_OK | MB_ICONINFORMATION);
    return 1;
}

// ---- data files ----------------------------------------------------------------

bool Q1Main::refusedDuringRun(const char *command)
{
    if (!runActive() && !pollTimer_ && !endPosted_)
        return false;
    // The menu item is greyed; the toolbar button, which stays enabled,
    // says why nothing happens, held on the line long enough to be read
    // (a game names its next segment within milliseconds).
    holdStatusLine(std::string(command) + " is not available during a run.");
    return true;
}

void Q1Main::openDataFile()
{
    // The run thread reads and writes the records until it has ended.
    if (refusedDuringRun("Open"))
        return;
    zFileOpenForm form(this, "Read File", readname.c_str(), q1FileTypes());
    if (!form.completed())
        return;
    readname = form.name();
    // Nothing is reset for a file that cannot be read.
    if (!readable(readname)) {
        log_msg(L_ERROR, "Unable to open data file %s\n", readname.c_str());
        return;
    }
    struct question {
        const char *text, *title;
        void (*reset)();
        int part; // what the reset clears (q1Replaced)
    };
    static const question spill = {"Reset all spill?", "Reading Spill", reset_all_spill, Q1R_SPILL};
    static const question dams = {"Reset all dams?", "Reading Dams", reset_all_dams, Q1R_TRANSPORTS};
    static const question releases = {"Reset all releases?", "Reading Releases", reset_all_releases,
                                      Q1R_RELEASES};
    const question *ask = nullptr;
    bool resetAll = true;
    if (endsWithNoCase(readname, ".spill") || endsWithNoCase(readname, ".spi"))
        ask = &spill;
    else if (endsWithNoCase(readname, ".dam"))
        ask = &dams;
    else if (endsWithNoCase(readname, ".rls"))
        ask = &releases;
    for (const char *part : {".beh", ".res", ".flo", ".flow", ".riv", ".river", ".cnf"})
        if (endsWithNoCase(readname, part))
            resetAll = false;
    // The parts cleared are afterwards only what the file gives: a part
    // it refuses (a release at a site this river lacks) is gone.
    int replaced = 0;
    if (ask) {
        zMessage answer(this, ask->text, ask->title, MB_YESNO | MB_ICONQUESTION);
        if (answer.isYes()) {
            ask->reset();
            replaced = ask->part;
        }
    } else if (resetAll) {
        reset_all_spill();
        reset_all_dams();
        reset_all_releases();
        replaced = Q1R_RELEASES | Q1R_TRANSPORTS | Q1R_SPILL;
    }
    const long errorsBefore = input_error_count();
    {
        input_reading reading;
        opened_recording opened;
        parse_datafile(readname.c_str(), 0, 1);
        // The session's data file is this one now, with what it included;
        // the files read before stay the session's (the model holds what
        // they gave it).
        note_file_read(read_place::data_file, readname, opened.files());
    }
    const long errors = input_error_count() - errorsBefore;
    noteFileRead(readname, errors, replaced);

    GOutputsValid_[0] = 1;
    GOutputsValid_[1] = 0;
    PurgeAllIDCs();
    UpdateAllDataTokens();
    if (windowOpeners().redrawMap)
        windowOpeners().redrawMap();
    else if (theMapPane_)
        theMapPane_->invalidate();
    // The Message Log lists the refused lines; the user is told here that
    // the file was not taken whole, and what became of the values refused.
    SetStatusLine(errors > 0 ? inputErrorsNote().c_str() : "");
    if (errors > 0) {
        std::string words = q1RefusedValuesWords(replaced);
        words[0] = char(std::toupper(static_cast<unsigned char>(words[0])));
        const std::string text =
            q1Basename(readname) + " was read with errors. " + words + "; the Message Log lists the lines.";
        zMessage(this, text.c_str(), "Reading Data File", MB_OK | MB_ICONEXCLAMATION);
    }
}

namespace {

// The reason a season's save failed, for its box: the reason the writer
// gave (a file it could not open, a control file's set it could not place:
// another run working in its folder is no system text), else the writer's
// error number; the number-format error was logged where it happened. A
// control file's part that could not be opened is one of nine files,
// which the Message Log names.
std::string saveFailureReason(const std::string &path, int result, const std::string &reason)
{
    if (result > 1)
        return reason.empty() ? std::strerror(result) : reason;
    if (result < 0 && output_file_names(path.c_str()).size() == 1 && !reason.empty())
        return reason;
    return "the Message Log says why";
}

} // namespace

void Q1Main::saveDataFileAs()
{
    // The run thread rebuilds input records while the writer would read them.
    if (refusedDuringRun("Save As"))
        return;
    zFileSaveAsForm form(this, "Write File", writename.c_str(), q1FileTypes());
    if (!form.completed())
        return;
    writename = q1CompleteSaveName(form.name());
    // A name the saved season could not be read back under: nothing written.
    const std::string refusal = output_name_refusal(writename.c_str());
    if (!refusal.empty()) {
        zMessage(this, (refusal + ".").c_str(), "File Save Error", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Nor over another file the session runs on; over the data file read
    // (and a control file's own parts) it is a save.
    const std::string clash = write_refusal(writename, file_writer::season_save);
    if (!clash.empty()) {
        zMessage(this, clash.c_str(), "File Save Error", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (!kitConfirmOverwrite(this, writename.c_str()))
        return;
    std::string reason;
    int result = 0;
    {
        // The window keeps answering: a control file's set placed in a
        // folder another run works in is refused at once, not waited for.
        no_wait_for_other_runs here;
        result = write_output_file(writename.c_str(), &reason);
    }
    if (result != 0)
        zMessage(this,
                 ("Unable to write file " + escaped_name(writename) + ": " + saveFailureReason(writename, result, reason) + ".")
                     .c_str(),
                 "File Save Error", MB_OK | MB_ICONEXCLAMATION);
}

// ---- the scenario run ------------------------------------------------------------

void Q1Main::runScenario()
{
    // Refused while running and while a cancelled run thread (scenario or
    // Monte Carlo) is still computing.
    if (refusedDuringRun("Run Scenario"))
        return;
    // The summary it writes must not replace a file the session runs on.
    const std::string refusal = scenario_run_refusal();
    if (!refusal.empty()) {
        zMessage(this, refusal.c_str(), "Quelp Passage Error", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Nor may another run, here or in another process, write the same
    // directory: the lock is held until the run's thread is joined.
    run_directory_lock lock;
    const std::string locked = lock_directory_for_run(lock);
    if (!locked.empty()) {
        zMessage(this, locked.c_str(), "Quelp Passage Error", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (!claimRunThread())
        return;
    // What a run ended at once (killed) left beside the summary, found
    // under this run's lock: said in the Message Log, left as it is.
    const std::vector<run_file> outputs = scenario_run_outputs();
    say_leftover_temporaries(run_output_names(outputs));
    SetStatusLine("Running Scenario...");
    const int valid0 = GOutputsValid_[0].load(), valid1 = GOutputsValid_[1].load();
    const int dropped = results_dropped_by_monte_carlo.load();
    beginRunWords(1);
    RunStatusChanged();
    UpdateAllDataTokens();

    runThread_ = std::make_unique<utRunThread>();
    const bool started = runThread_->start([]() {
        probeRunThread(std::string());
        int outcome = run_scenario_mode();
        run_mode.mode = 0;
        return outcome;
    }, SCENARIO_GAME_FAILED, std::move(lock));
    if (!started) {
        runThread_.reset();
        zMessage(this, kRunFailed, "Quelp Passage Error", MB_OK | MB_ICONEXCLAMATION);
        run_mode.running = 0;
        run_mode.mode = 0;
        // Nothing ran: the outputs shown are those from before.
        GOutputsValid_[0] = valid0;
        GOutputsValid_[1] = valid1;
        results_dropped_by_monte_carlo = dropped;
        RunStatusChanged();
        UpdateAllDataTokens();
        SetStatusLine(kRunFailed);
        return;
    }
    // The summary the run writes is the session's from now on.
    note_session_output(outputs.front().what, outputs.front().name);
    pollTimer_ = std::make_unique<zTimer>(500, [this]() { cbTimer(); });
}

void Q1Main::cancelRun()
{
    // Nothing is notified: the items change when the thread has ended.
    cancelRunWords();
}

void Q1Main::cbTimer()
{
    if (!runThread_ || !runThread_->finished() || endPosted_)
        return;
    if (pollTimer_)
        pollTimer_->stop();
    // Every status text the thread handed over is queued already; the end
    // is queued behind them, so "Done." is the last text shown.
    endPosted_ = true;
    postToMainThread([]() {
        if (Q1Main *m = liveMain.load())
            m->endRun();
    });
}

void Q1Main::endRun()
{
    if (!runThread_)
        return;
    endPosted_ = false;
    runThread_->join();
    const int outcome = runThread_->result();
    runThread_.reset();
    pollTimer_.reset();
    // A cancelled run ends as the user asked (its flags are cleared
    // already); one the data checks refused or whose game failed must not
    // leave its partial results marked current.
    const bool failed = run_cancel_requested.load() == 0 &&
                        (outcome == SCENARIO_REFUSED || outcome == SCENARIO_GAME_FAILED);
    if (failed) {
        GOutputsValid_[0] = 0;
        GOutputsValid_[1] = 0;
    }
    // A game that ran but whose summary file could not be written keeps
    // its results on show, yet the run failed: the user asked for the file.
    const bool noSummary = run_cancel_requested.load() == 0 && outcome == SCENARIO_NO_SUMMARY;
    run_mode.running = 0;
    RunStatusChanged();
    UpdateAllDataTokens();
    // A run that failed on inputs a file could not set says so too, and
    // one without its summary names it (the Message Log says why).
    // The summary is never emptied before its replacement is whole: a file
    // at its name after the failure is the earlier one, as it was.
    std::error_code kept;
    const std::string note = failed      ? inputErrorsNote()
                             : !noSummary ? ""
                             : std::filesystem::is_regular_file("summary.dat", kept)
                                 ? "Old summary.dat kept."
                                 : "No summary.dat.";
    // The last of the run's texts: it waits behind a held message too.
    runStatusText(failed || noSummary
                      ? (note.empty() ? std::string(kRunFailed) : std::string(kRunFailed) + " " + note)
                      : "Done.");
}

void Q1Main::finishRunNow()
{
    if (!runThread_ && run_thread_alive.load() == 0)
        return;
    cancelRunWords();
    // The thread may still hand over texts, log lines or a fatal notice:
    // the main thread keeps processing them while it waits.
    while (run_thread_alive.load() != 0) {
        if (kitReady())
            kitProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (kitReady())
        kitProcessEvents();
    if (runThread_)
        endRun();
}

// ---- program entry -----------------------------------------------------------

void zApp::zAppEntry(const char *commandLine)
{
    q1InstallNotifyHandlers();
    auto *main = new Q1Main;
    int started = main->ModelStartup(commandLine, programName.c_str());
    if (started && !run_mode.batch.load()) {
        main->SetUpMenu();
        main->show();
        main->createFatalErrorDlg();
        if (windowOpeners().raiseLog)
            windowOpeners().raiseLog();
        zApp::go();
    }
    // However the loop ended, no run thread outlives it; a fatal notice
    // handed over meanwhile still ends the process with status 1.
    main->finishRunNow();
    if (fatalStarted.load())
        endAfterFatal();
    exitStatus = started ? 0 : 1;

    if (windowOpeners().closeLog)
        windowOpeners().closeLog();
    // Nothing may write into the captured file once it is removed.
    if (!run_mode.batch.load())
        end_stderr_capture();
    delete main;
}
