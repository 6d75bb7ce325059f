// The desktop program's main window and its interactive start-up and
// shutdown. The window lists the river's sites in its menus once the river
// description is read; the engine reaches it only through SetStatusLine and
// AnnounceFatalError, whose texts and notice are handed to the main thread.
#include "app/q1main.h"

#include "app/data_control.h"
#include "dialogs/log_window.h"
#include "engine/game.h"
#include "engine/notify.h"
#include "engine/records.h"
#include "kit/app.h"
#include "kit/menu.h"
#include "kit/modal.h"
#include "kit/status.h"
#include "modes/run_state.h"
#include "modes/startup.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <unistd.h>

Q1Main *appWin = nullptr;
zPane *theMapPane_ = nullptr;
zWindow *theReleaseTool_ = nullptr;
zWindow *theTransportTool_ = nullptr;
zWindow *theMonteCarloTool_ = nullptr;
zWindow *theRunSettings_ = nullptr;
char readname[1024] = "*.dat";
char writename[1024] = "*.dat";

DAbout *DAbout::shown_ = nullptr;

namespace {

// The main window as the run thread may see it: set and cleared on the
// main thread, read by the notification entries from any thread.
std::atomic<Q1Main *> liveMain{nullptr};
// Set by the first fatal message; later ones only wait for the end.
std::atomic<bool> fatalStarted{false};
std::string programName;
int exitStatus = 0;

const char kNotAvailable[] = "This command is not available yet.";

// Help items and their pages of the help file.
struct helpItem {
    int id;
    long page;
};
const helpItem helpItems[] = {{104, 1}, {532, 2}, {450, 3}, {451, 4}, {452, 5}, {533, 6}};

// Commands of the menus and the toolbar whose windows and actions come
// with later parts of the program.
const int laterCommands[] = {100, 102, 103, 105, 109, 110, 410, 412, 424, 426, 427, 428, 430, 431,
                             432, 433, 434, 435, 436, 437, 440, 453, 454, 455, 456, 459, 503, 507,
                             509, 510, 511, 512, 513, 514, 517, 518, 519, 520, 521, 523, 524, 525,
                             528, 529, 531, 535, 539, 540, 541, 542, 545, 546, 547, 548};

// What each site submenu lists.
const q1SiteKind menuKind[Q1M_COUNT] = {
    Q1K_SITES,      Q1K_DAMS,    Q1K_REACHES, Q1K_DAMS,    Q1K_REACHES, Q1K_HEADWATERS, Q1K_REACHES,
    Q1K_DAMS,       Q1K_REACHES, Q1K_HEADWATERS, Q1K_REACHES, Q1K_REACHES, Q1K_STORAGE, Q1K_DAMS,
    Q1K_DAMS,       Q1K_REACHES, Q1K_DAMS,    Q1K_DAMS,    Q1K_DAMS,    Q1K_DAMS};

bool selects(const river_segment *s, int type, int storageOnly)
{
    if (s->seg_type != type)
        return false;
    if (storageOnly && type == Q1_DAM)
        return s->dam && s->dam->storage_basin;
    return true;
}

void statusLineEntry(const char *text)
{
    std::string t = text ? text : "";
    if (isMainThread()) {
        if (Q1Main *m = liveMain.load())
            m->SetStatusLine(t.c_str());
        return;
    }
    postToMainThread([t]() {
        if (Q1Main *m = liveMain.load())
            m->SetStatusLine(t.c_str());
    });
}

// Shows the notice once. On the main thread the window ends the process
// itself; a run thread hands the notice to the main thread and waits, so
// the process ends from the main thread while this thread is blocked.
void fatalErrorEntry()
{
    if (fatalStarted.exchange(true)) {
        if (isMainThread())
            return; // the caller ends the process with status 1
        for (;;)
            pause(); // the first fatal message ends the process
    }
    Q1Main *m = liveMain.load();
    if (!m || !kitReady())
        return;
    if (isMainThread())
        m->AnnounceFatalError();
    auto shown = std::make_shared<std::promise<void>>();
    std::future<void> done = shown->get_future();
    postToMainThread([shown]() {
        if (Q1Main *w = liveMain.load())
            w->AnnounceFatalError();
        shown->set_value(); // no window any more: the caller ends the process
    });
    done.wait();
}

void openLogWindowHook(void *context)
{
    ZatLogDialog::instance(static_cast<Q1Main *>(context), 1);
}

void showStderrHook(void *context)
{
    static_cast<Q1Main *>(context)->showStderrMsg();
}

} // namespace

int q1IsLargeScreen(int screenWidth) { return screenWidth > 1024 ? 1 : 0; }

void q1SetProgramName(const char *argv0) { programName = argv0 ? argv0 : ""; }
int q1ExitStatus() { return exitStatus; }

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

    // The map pane fills the client area; the map is drawn into it.
    theMapPane_ = new zPane(this, new zSizer);
    theMapPane_->setBackground(zColor(255, 255, 255));
    theMapPane_->show();
    toolbar_->setPressed(100, true);

    help_ = new zHelp("quelp1.zhp");
    clipboard_ = new zClipboard;
    setIcon(818);

    run_mode.running = 0;
    GERunStatusChanged_.attach(new utMaplet0(&Q1Main::_cbRunStatusChanged, this));
}

Q1Main::~Q1Main()
{
    if (liveMain.load() == this)
        liveMain = nullptr;
    model_cleanup();
    reset_all_spill();
    reset_all_dams();
    reset_all_releases();

    delete toolbar_;
    toolbar_ = nullptr;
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
    program_args args;
    startup_status status = model_startup(cmdLine ? cmdLine : "", program, &args, &hooks);
    if (status != STARTUP_OK)
        return 0;
    GOutputsValid_[0] = 1;
    run_mode.running = run_mode.batch.load();
    model_cleanup();
    if (theMapPane_)
        theMapPane_->invalidate();
    return 1;
}

void Q1Main::showStderrMsg()
{
    char buf[512];
    std::fflush(stderr);
    std::rewind(stderr);
    size_t n = std::fread(buf, 1, 505, stderr);
    if (n == 505) {
        std::memcpy(buf + n, "...", 3);
        n += 3;
    }
    buf[n] = '\0';
    zMessage(this, buf, "QUELP Error", MB_OK | MB_ICONEXCLAMATION);
    std::rewind(stderr);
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
}

void Q1Main::createFatalErrorDlg()
{
    if (fatalDlg_)
        return;
    fatalDlg_ = new DFatal(appWin ? appWin : this, largeScreen_);
    if (ZatLogDialog::instance(nullptr, 0))
        if (auto *t = dynamic_cast<zControl *>(fatalDlg_->control(760)))
            t->text(ZatLogDialog::logFileName_);
}

void Q1Main::AnnounceFatalError()
{
    if (fatalDlg_)
        fatalDlg_->modal();
    std::exit(1);
}

void Q1Main::SetStatusLine(const char *text)
{
    if (statusLine_)
        statusLine_->setText(0, text ? text : "");
}

void Q1Main::PurgeAllIDCs() { GEPurgeAllIDCs_.notify(); }
void Q1Main::UpdateAllDataTokens() { GEUpdateAllDataTokens_.notify(); }
void Q1Main::RunStatusChanged() { GERunStatusChanged_.notify(); }

void Q1Main::updatedOutputLocking() { kitMenuCheck(this, 548, lock_output_settings.load() != 0); }

void Q1Main::_cbRunStatusChanged(void *receiver) { static_cast<Q1Main *>(receiver)->cbRunStatusChanged(); }

void Q1Main::cbRunStatusChanged()
{
    bool running = run_mode.running.load() != 0;
    kitMenuEnable(this, 538, running);
    kitMenuEnable(this, 528, !running);
    kitMenuEnable(this, 410, !running);
}

void Q1Main::menuHighlight(int id)
{
    std::string hint;
    if (id >= 0)
        zResId(id).loadStr(hint);
    SetStatusLine(hint.c_str());
}

void Q1Main::showAbout()
{
    DAbout about(this, largeScreen_);
    DAbout::shown_ = &about;
    about.modal();
    DAbout::shown_ = nullptr;
}

// A toggle the user clicked (map and grid buttons, their View items, the
// lock of output settings) keeps showing the state that is in force.
void Q1Main::keepMarks()
{
    if (toolbar_) {
        toolbar_->setPressed(105, true);
        toolbar_->setPressed(100, true);
    }
    kitMenuCheck(this, 109, true);
    kitMenuCheck(this, 110, true);
    updatedOutputLocking();
}

void Q1Main::notAvailable() { zMessage(this, kNotAvailable, "QUELP Passage", MB_OK | MB_ICONINFORMATION); }

int Q1Main::command(zCommandEvt *e)
{
    const int id = e->cmd();
    if (id >= 1000) {
        // Site items: graphs and the release tool come later; an id in no
        // range does nothing.
        for (int m = 0; m < Q1M_COUNT; ++m) {
            if (id >= menuBase_[m] && id < menuBase_[m] + menuCount_[menuKind[m]]) {
                notAvailable();
                break;
            }
        }
        return 1;
    }
    switch (id) {
    case 416:
        zApp::quit(0);
        return 1;
    case 302:
        if (ZatLogDialog *log = ZatLogDialog::instance(this, 1))
            log->show();
        return 1;
    case 534:
        showAbout();
        return 1;
    case 538:
        // Cancel Run: the run thread sees the cleared running flag before
        // its next segment and the stop flag inside flow and gas.
        if (run_mode.running.load()) {
            GOutputsValid_[0] = 0;
            GOutputsValid_[1] = 0;
            run_mode.stop = 1;
            run_mode.running = 0;
        }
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
    for (int later : laterCommands) {
        if (later == id) {
            notAvailable();
            keepMarks();
            return 1;
        }
    }
    zMessage(this, "Unknown menu item selected - should never happen", "Development Message",
             MB_OK | MB_ICONINFORMATION);
    return 1;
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
        ZatLogDialog *log = ZatLogDialog::instance(main, 0);
        if (log && log->nChar() > 0)
            log->bringForward();
        zApp::go();
    }
    // A fatal notice handed over while the loop was ending still ends the
    // process with status 1.
    if (fatalStarted.load())
        std::exit(1);
    exitStatus = started ? 0 : 1;

    ZatLogDialog::deleteLogFile();
    delete ZatLogDialog::instance(nullptr, 0);
    // Nothing may write into the captured file once it is removed.
    if (!run_mode.batch.load()) {
        std::fflush(stderr);
        if (!std::freopen("/dev/null", "w", stderr))
            std::fclose(stderr);
        std::remove(quelp_stderr_name);
    }
    delete main;
}
