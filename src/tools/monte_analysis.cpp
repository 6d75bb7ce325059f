// The Monte Carlo analysis window.
#include "tools/monte_analysis.h"

#include "app/q1main.h"
#include "app/ut_utilities.h"
#include "engine/records.h"
#include "dialogs/dialog_base.h"
#include "dialogs/text_out.h"
#include "graphs/data/token.h"
#include "graphs/graph_dialog.h"
#include "graphs/graph_layers.h"
#include "graphs/graph_mediator.h"
#include "graphs/graph_mouse.h"
#include "graphs/graph_pane.h"
#include "kit/app.h"
#include "kit/focus_watch.h"
#include "kit/modal.h"
#include "files/alternatives_list.h"
#include "tools/alternative_files.h"
#include "tools/monte_carlo_windows.h"

#include <algorithm>

namespace {

const char kCaption[] = "Alternative Analysis";
const char kErrorCaption[] = "Alternative Analysis error";

// Control ids of the window's layout. R_SURVIVAL through R_CUM must stay consecutive, because
// onControl sends any click with an id in that range to setKind.
enum {
    CB_ALT = 770, CB_YEAR = 771, CB_RELEASE = 772, CB_POINT = 773, B_PLOT = 707, B_PRINT = 728, B_DONE = 709,
    B_HELP = 711, R_SURVIVAL = 670, R_TRAVEL = 671, R_FREQ = 672, R_CUM = 673, E_BIN = 640, T_ROUTE_NOTICE = 787
};

// Shown in the route fields whose numbers the run did not record.
const char kNotRecorded[] = "not recorded";

} // namespace

// The one open analysis window. The constructor sets it, the destructor clears it only while it
// still points to that window, and instance() returns it.
ZasMonteAnalDlg *ZasMonteAnalDlg::instance_ = nullptr;

// Frame style of the graph window: popup with border, dialog frame, sizing
// border, minimize and maximize boxes.
const unsigned long kGraphFrameStyle = 0x80C70000UL;

ZasMonteAnalDlg::ZasMonteAnalDlg(zWindow *parent) : zDialogFrame(parent, zResId(monteLargeLayout() ? 832 : 836))
{
    // While busy_ is raised, onControl drops every notification except Help, so the checks and
    // texts set below do not run the handlers.
    busy_ = true;
    instance_ = this;
    caption("Monte Analysis Tool");
    // Each control of the layout reports to onControl with its own id. The id is captured, since
    // the callback does not pass it.
    for (int id : controlIds())
        if (auto *c = dynamic_cast<zControl *>(control(id)))
            c->setNotify([this, id](zControl *, int code) { onControl(id, code); });
    // The first kind is survival frequency, which matches the survival bin size that binInForce_
    // starts with and that setKind also restores.
    ctl<zCheckBox>(R_SURVIVAL)->check(true);
    ctl<zCheckBox>(R_FREQ)->check(true);
    ctl<zCheckBox>(R_TRAVEL)->check(false);
    ctl<zCheckBox>(R_CUM)->check(false);
    setText(E_BIN, binInForce_);
    setIcon(818);
    show();
    busy_ = false;
    // The graph must exist before altsUpdated: that call ends in showHistogram through invalidate,
    // and showHistogram does nothing without token_ and graph_.
    CreateGraphWindow();
    altsUpdated();
    // Alternatives made since (the Monte Carlo tool's New, a batch run,
    // copies) are listed before the list drops down.
    kitOnFocusIn(control(CB_ALT), [this]() { refreshAlternatives(); });
}

ZasMonteAnalDlg::~ZasMonteAnalDlg()
{
    // Raised before the graph goes, so cbGraphRemoved, should it still run, does not call
    // destroy() on a window already being torn down.
    closing_ = true;
    // A later window may have replaced instance_, and that one must stay registered.
    if (instance_ == this)
        instance_ = nullptr;
    DestroyGraphWindow();
}

void ZasMonteAnalDlg::CreateGraphWindow()
{
    // A placeholder of one series of 50 zero points over 0..50. showHistogram replaces its values
    // on every refresh.
    token_ = new ZatGraphDataToken("Analysis Tool", "", 0, 0, 0, 0);
    token_->fixedData = 1;
    token_->validityMarks = 0;
    token_->nSeries = 1;
    token_->nPoints = 50;
    token_->xMax = 50.0;
    for (int i = 0; i < 50; ++i)
        token_->insert(0.0, 1);
    token_->legends = {"percent"};
    token_->setYBounds(1);
    token_->helpPage = 81;
    // The graph is a separate frame of 600 by 440 at 40,40, titled from the token.
    graph_ = new ZatGraphDialog(this, 0, new zFrameSizer(40, 40, 600, 440), kGraphFrameStyle,
                                token_->getGraphTitle().c_str());
    // Closing the graph by hand runs cbGraphRemoved through this hook, which closes the analysis
    // too.
    graph_->evRemove.attach(new utMaplet0(&ZasMonteAnalDlg::_cbGraphRemoved, this));
    // The mediator takes the token; the header marks the token as owned by the mediator and the
    // mediator as deleted with the graph window.
    mediator_ = new ZatGraphMediator(graph_, token_);
    graph_->pane()->drawMethod(3);
    ZatGraphPane *pane = graph_->pane();
    ZatGraphSubMediator *layers[] = {
        new ZasGraphMedDrawLines(pane),
        new ZasGraphMedDrawAxisYD(pane),
        new ZasGraphMedDrawAxisXI(pane),
        new ZasGraphMedZoom(pane, graph_),
        new ZasGraphMedPosition(pane, graph_, nullptr),
    };
    // Each layer registers its events before the mediator takes it.
    for (ZatGraphSubMediator *layer : layers) {
        layer->RegisterEvents();
        mediator_->insertSubMediator(layer);
    }
}

// The static trampoline the removal event calls, with the window as its receiver.
void ZasMonteAnalDlg::_cbGraphRemoved(void *r) { static_cast<ZasMonteAnalDlg *>(r)->cbGraphRemoved(); }

// Closing the graph closes the analysis.
void ZasMonteAnalDlg::cbGraphRemoved()
{
    // The token and mediator went with the graph, so the pointers are dropped; showHistogram,
    // graphWindow() and graphToken() then treat the graph as gone.
    graphGone_ = true;
    token_ = nullptr;
    mediator_ = nullptr;
    // The graph closed first, so it takes the analysis with it. closing_ is raised before
    // destroy() so the teardown cannot start twice.
    if (!closing_) {
        closing_ = true;
        destroy();
    }
}

void ZasMonteAnalDlg::DestroyGraphWindow()
{
    // Nothing to delete when the graph already closed or was never made.
    if (graphGone_ || !graph_)
        return;
    // A maplet built from the same function and receiver as the attached one, so detach can find
    // the attached one.
    utMaplet0 key(&ZasMonteAnalDlg::_cbGraphRemoved, this);
    ZatGraphDialog *g = graph_;
    // The state is cleared and the hook detached before the delete, so deleting the graph does not
    // run cbGraphRemoved into destroy() during this window's own destruction.
    graph_ = nullptr;
    graphGone_ = true;
    token_ = nullptr;
    mediator_ = nullptr;
    g->evRemove.detach(&key);
    delete g;
}

// The histogram of the last Plot in the graph, or one zero bin over 0..1.
void ZasMonteAnalDlg::showHistogram()
{
    if (graphGone_ || !token_ || !graph_)
        return;
    const AnalysisResult &r = result_;
    // After a Plot with a histogram, the graph takes its title, axis texts and one point per bin
    // (1 to 200 of them).
    if (r.histValid) {
        token_->titlePrefix = graphTitle_;
        token_->getGraphTitle();
        graph_->setTitleLabel(graphTitle_.c_str());
        token_->xAxisText = graphXText_;
        token_->yAxisText = "percent";
        token_->values.clear();
        token_->nPoints = static_cast<int>(r.bins.size());
        for (float b : r.bins)
            token_->insert(b, 0);
        token_->setYBounds(1);
        // 1.0 for survival; for travel time, the last value's whole days plus one, as analyseGames
        // sets it.
        token_->xMax = r.range;
        token_->indexAxis = r.indexAxis;
    } else {
        // With no histogram, one zero bin over 0..1 replaces whatever the previous Plot drew.
        token_->values.clear();
        token_->nPoints = 1;
        token_->insert(0.0, 0);
        token_->xMax = 1.0;
        token_->setYBounds(1);
    }
    // Rescale to the new bounds first, then redraw.
    graph_->scaleUpdated();
    graph_->pane()->invalidate();
}

ZasMonteAnalDlg *ZasMonteAnalDlg::instance(zWindow *parent)
{
    // A window is made only when none is open and a parent is given. The constructor sets
    // instance_, so the new window is what comes back. With delete-on-close, Done destroys it
    // rather than hiding it.
    if (!instance_ && parent) {
        auto *w = new ZasMonteAnalDlg(parent);
        w->setDeleteOnClose(true);
    }
    return instance_;
}

void ZasMonteAnalDlg::setText(int id, const std::string &text)
{
    if (auto *c = ctl<zControl>(id)) {
        c->kitSetting = true;
        c->text(text.c_str());
        c->kitSetting = false;
    }
}

std::string ZasMonteAnalDlg::textOf(int id) const
{
    // A combo box gives the text of its selected entry, other controls give their own text, and an
    // id with no control gives an empty string.
    if (auto *c = ctl<zComboBoxBase>(id))
        return c->item(c->selection());
    auto *c = ctl<zControl>(id);
    return c ? c->text() : std::string();
}

void ZasMonteAnalDlg::onControl(int id, int code)
{
    // Help is handled before the busy_ check, so it works during setup and during a computation.
    if (id == B_HELP) {
        if (code == CN_CLICKED) {
            zatHelp(80);
        }
        return;
    }
    if (busy_)
        return;
    const bool sel = code == CN_SELCHANGE, click = code == CN_CLICKED;
    // Plot goes out before busy_ is raised here: cbCompute checks and raises busy_ itself and
    // would otherwise return at once.
    if (click && id == B_PLOT) {
        cbCompute();
        return;
    }
    // Left for Done, which closes the window without the size, the field
    // is not checked: a box there would swallow the click.
    if (id == E_BIN && (code == CN_KILLFOCUS || code == CN_RETURN)) {
        if (!zatFocusLeftForCancel(this, code, B_DONE))
            takeBinSize();
        return;
    }
    if (click && id == B_PRINT) {
        cbPrint();
        return;
    }
    if (click && id == B_DONE) {
        // A window made by instance() is destroyed; any other is only hidden.
        if (deleteOnClose())
            destroy();
        else
            hide();
        return;
    }
    // Raised so that clearing and refilling the combo boxes in these handlers does not start the
    // handlers again.
    busy_ = true;
    if (sel && id == CB_ALT) {
        readAltern();
        invalidate();
    } else if (sel && id == CB_YEAR) {
        cbYear();
    } else if (sel && id == CB_RELEASE) {
        cbRelease();
    } else if (sel && id == CB_POINT) {
        cbPassPoint();
    } else if (click && id >= R_SURVIVAL && id <= R_CUM) {
        setKind(id);
    }
    busy_ = false;
}

void ZasMonteAnalDlg::invalidate()
{
    // Any change of choice drops the computed numbers. setTextValues then blanks the fields and
    // puts the one zero bin in the graph.
    result_ = AnalysisResult();
    setTextValues();
}

void ZasMonteAnalDlg::altsUpdated()
{
    // A full reset: the chosen point, the point list and the loaded alternative are dropped with
    // the entries of all four boxes.
    point_.clear();
    points_.clear();
    choice_.clear();
    for (int id : {CB_ALT, CB_YEAR, CB_RELEASE, CB_POINT})
        ctl<zComboBoxBase>(id)->clear();
    // Read from the directory itself: the list of alternatives belongs to
    // the Monte Carlo tool, whose positions and run flags follow it.
    for (const std::string &name : alternatives_in_directory(false))
        ctl<zComboBoxBase>(CB_ALT)->add(name.c_str());
    invalidate();
}

void ZasMonteAnalDlg::refreshAlternatives()
{
    // Focus can arrive while code is changing the controls; the list is left as it is then.
    if (busy_)
        return;
    auto *alts = ctl<zComboBoxBase>(CB_ALT);
    const std::vector<std::string> names = alternatives_in_directory(false);
    std::vector<std::string> shown;
    for (int i = 0; i < alts->count(); ++i)
        shown.push_back(alts->item(i));
    if (names == shown)
        return;
    // The chosen name is read before the list is cleared, so the same alternative can be selected
    // again by name after its position moves.
    const std::string chosen = alts->selection() >= 0 ? alts->item(alts->selection()) : std::string();
    if (!chosen.empty() && std::find(names.begin(), names.end(), chosen) == names.end()) {
        // The alternative whose results are shown is gone.
        busy_ = true;
        altsUpdated();
        busy_ = false;
        return;
    }
    // The year, release, passage point and results stay those of the
    // alternative chosen.
    busy_ = true;
    // Only the alternatives box is refilled; the other boxes and result_ stay untouched.
    alts->clear();
    for (const std::string &name : names)
        alts->add(name.c_str());
    if (!chosen.empty())
        alts->selection(alts->find(chosen.c_str()));
    busy_ = false;
}

void ZasMonteAnalDlg::readAltern()
{
    auto *years = ctl<zComboBoxBase>(CB_YEAR);
    years->clear();
    choice_.clear();
    // The output file is found from the alternative's name alone.
    const std::string path = MonteChoice::outputPath(textOf(CB_ALT));
    // choice_ is already cleared, so makePanelReleases empties the release and point boxes as
    // well.
    if (!readableFile(path)) {
        zMessage(this, ("Cannot find alternative file " + path).c_str(), kErrorCaption, MB_OK | MB_ICONEXCLAMATION);
        makePanelReleases();
        return;
    }
    // A file that fails to read leaves the boxes empty without a message from this window.
    if (!choice_.read(path)) {
        makePanelReleases();
        return;
    }
    for (int y = 1; y <= choice_.at->years; ++y)
        years->add(kitFormat("%d", y).c_str());
    // The first year record is chosen, and its entry shown: the entries
    // are the file's year records in order, whatever numbers they carry.
    choice_.chooseYear(0);
    if (choice_.year)
        years->selection(0);
    makePanelReleases();
}

void ZasMonteAnalDlg::cbYear()
{
    // A selection of -1, or no file loaded, changes nothing.
    const int sel = ctl<zComboBoxBase>(CB_YEAR)->selection();
    if (!choice_.at || sel < 0)
        return;
    choice_.chooseYear(sel);
    makePanelReleases();
    invalidate();
}

void ZasMonteAnalDlg::makePanelReleases()
{
    auto *box = ctl<zComboBoxBase>(CB_RELEASE);
    // The release text is kept across the refill, so the same release stays chosen when the new
    // year lists it; chooseRemembered gives -1 when it is not there.
    const std::string remembered = textOf(CB_RELEASE);
    box->clear();
    for (const std::string &e : choice_.releaseEntries())
        box->add(e.c_str());
    const int entry = choice_.chooseRemembered(remembered);
    if (entry >= 0)
        box->selection(entry);
    makePanelSegments();
}

void ZasMonteAnalDlg::cbRelease()
{
    // Without a year there are no releases to choose.
    if (!choice_.year) {
        zMessage(this, "No active year!", kCaption, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // The points are rebuilt even after a failed choice; without a release they stay empty, so
    // Plot says no data.
    if (!choice_.chooseRelease(ctl<zComboBoxBase>(CB_RELEASE)->selection()))
        zMessage(this, "No release found!", kCaption, MB_OK | MB_ICONEXCLAMATION);
    makePanelSegments();
    invalidate();
}

void ZasMonteAnalDlg::makePanelSegments()
{
    auto *box = ctl<zComboBoxBase>(CB_POINT);
    // The point text is remembered in the same way. If the new list holds it, it stays chosen;
    // otherwise the first point is chosen; with no points the selection is -1 and point_ stays
    // empty.
    const std::string remembered = textOf(CB_POINT);
    box->clear();
    points_.clear();
    point_.clear();
    if (!choice_.release)
        return;
    points_ = choice_.passagePoints();
    for (const std::string &p : points_)
        box->add(p.c_str());
    int at = box->find(remembered.c_str());
    if (at < 0)
        at = points_.empty() ? -1 : 0;
    box->selection(at);
    if (at >= 0)
        point_ = points_[static_cast<size_t>(at)];
}

void ZasMonteAnalDlg::cbPassPoint()
{
    if (!choice_.release) {
        zMessage(this, "No active release!", kCaption, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    const int sel = ctl<zComboBoxBase>(CB_POINT)->selection();
    // Guards against a selection outside the list, which would index past points_.
    if (sel < 0 || sel >= static_cast<int>(points_.size())) {
        point_.clear();
        zMessage(this, "No current segment!", kCaption, MB_OK | MB_ICONEXCLAMATION);
    } else {
        point_ = points_[static_cast<size_t>(sel)];
    }
    invalidate();
}

void ZasMonteAnalDlg::setKind(int radio)
{
    // Survival resets the size to 0.02: over the range 1.0, analysisBinCount gives 1/0.02+0.5 =
    // 50.5, so 50 bins. Travel time takes 1 with the field disabled: a range of 30 days gives 30
    // bins, and more than 200 days caps at 200.
    if (radio == R_SURVIVAL || radio == R_TRAVEL) {
        const bool survival = radio == R_SURVIVAL;
        ctl<zCheckBox>(R_SURVIVAL)->check(survival);
        ctl<zCheckBox>(R_TRAVEL)->check(!survival);
        binInForce_ = survival ? "0.02" : "1";
        setText(E_BIN, binInForce_);
        control(E_BIN)->enable(survival);
    } else {
        // Frequency and cumulative are a second pair, each excluding the other.
        ctl<zCheckBox>(R_FREQ)->check(radio == R_FREQ);
        ctl<zCheckBox>(R_CUM)->check(radio == R_CUM);
    }
    invalidate();
}

bool ZasMonteAnalDlg::takeBinSize()
{
    const std::string typed = textOf(E_BIN);
    // An empty refusal means the typed text is a bin size the analysis takes.
    const std::string refusal = analysisBinSizeRefusal(typed.c_str());
    if (refusal.empty()) {
        binInForce_ = typed;
        return true;
    }
    // The field goes back to the size in force before the box appears, so the box's text matches
    // what the next Plot uses.
    setText(E_BIN, binInForce_);
    zMessage(this, refusal.c_str(), kCaption, MB_OK | MB_ICONEXCLAMATION);
    return false;
}

void ZasMonteAnalDlg::cbCompute()
{
    if (busy_)
        return;
    // A bin size the analysis does not take plots nothing: the box says
    // why and the field shows the size in force, which the next Plot uses.
    if (!takeBinSize())
        return;
    busy_ = true;
    result_ = AnalysisResult();
    const bool travel = ctl<zCheckBox>(R_TRAVEL)->check();
    // Travel adds 2 and cumulative adds 1, matching the ANAL_ kinds: travel cumulative gives 3 and
    // survival frequency gives 0.
    const int kind = (travel ? 2 : 0) + (ctl<zCheckBox>(R_CUM)->check() ? 1 : 0);
    MonteSample sample;
    bool splitFailed = false;
    // No passage point or no loaded file: there are no games to sample.
    if (point_.empty() || !choice_.at) {
        zMessage(this, "No data available!", kCaption, MB_OK | MB_ICONEXCLAMATION);
    } else if (!monteSample(choice_, point_, travel, &sample, &splitFailed)) {
        zMessage(this, splitFailed ? "Unable to create histogram arrays!" : "Unable to create histogram!", kCaption,
                 MB_OK | MB_ICONEXCLAMATION);
    } else {
        // The field is read again here; takeBinSize has just accepted its text.
        result_ = analyseGames(sample.stats, sample.released, sample.travel, kind, textOf(E_BIN).c_str(),
                               sample.days);
        // Route counts are kept only at dams, and only when asked for; a
        // point the loaded river names as a reach has no routes to record.
        result_.routesNotRecorded =
            getRiverSegmentHandle(point_.c_str(), REACH_SEG) == nullptr && routesNotRecorded(sample.stats);
        // analyseGames can stop with its own message, for example for too little passage.
        if (!result_.message.empty())
            zMessage(this, result_.message.c_str(), result_.caption.c_str(), MB_OK | MB_ICONEXCLAMATION);
        // Title and axis text change only when a histogram was made, so showHistogram never pairs
        // new labels with missing bins.
        if (result_.histValid) {
            graphTitle_ = textOf(CB_ALT) + ", year " + textOf(CB_YEAR) + ", " +
                          (travel ? "Travel Time" : "Survival Analysis");
            graphXText_ = textOf(CB_RELEASE) + " at " + textOf(CB_POINT);
        }
    }
    // The fields and graph are refreshed even when the Plot failed; they then show the reset
    // result.
    setTextValues();
    busy_ = false;
}

void ZasMonteAnalDlg::setTextValues()
{
    const AnalysisResult &r = result_;
    auto f = [](float v) { return kitFormat("%.2f", v); };
    // The twelve fields in the order of texts below. The coefficient of variation is stdDev /
    // mean, and 0 when the mean is 0: a mean of 80 and a deviation of 4 show "0.05".
    const int statIds[] = {630, 631, 632, 633, 634, 635, 650, 651, 652, 653, 654, 655};
    if (r.statsValid) {
        const std::string texts[] = {f(r.mean), f(r.stdDev), f(r.mean != 0.0f ? r.stdDev / r.mean : 0.0f),
                                     f(r.skew), f(r.kurtosis), kitFormat("%d", r.games), f(r.day.mean),
                                     f(r.day.median), f(r.day.mode), f(r.day.first), f(r.day.last),
                                     f(r.day.std_dev)};
        for (int i = 0; i < 12; ++i)
            setText(statIds[i], texts[i]);
    } else {
        for (int id : statIds)
            setText(id, "");
    }
    // Entries 0 to 6 fill fields 780 to 786. The first five are the route shares and FPE; the last
    // two are the transport counts.
    const float route[] = {r.route.bypass, r.route.turbine, r.route.spillway, r.route.transport,
                           r.route.fpe, r.route.transport_in, r.route.transport_out};
    // Without route records the shares and FPE are unknown; the transport
    // counts stand when the dam recorded transport.
    const bool transport = r.route.transport_in > 0.0f || r.route.transport_out > 0.0f;
    for (int i = 0; i < 7; ++i) {
        // Without route records, fields 780 to 784 read "not recorded"; 785 and 786 show the
        // transport counts when either is positive, else stay blank.
        if (r.routesNotRecorded)
            setText(780 + i, i < 5 ? std::string(kNotRecorded) : transport ? f(route[i]) : std::string());
        else
            setText(780 + i, r.routeValid ? f(route[i]) : std::string());
    }
    setText(T_ROUTE_NOTICE, r.routesNotRecorded ? kRoutesNotRecordedNotice : "");
    showHistogram();
}

ZatTextOutDialog *ZasMonteAnalDlg::cbPrint()
{
    const AnalysisResult &r = result_;
    // Nothing to print while computing, or when the last Plot gave neither statistics nor routes.
    if (busy_ || (!r.statsValid && !r.routeValid))
        return nullptr;
    // The output window deletes itself when closed; the pointer is returned only so a caller can
    // reach it.
    auto *out = new ZatTextOutDialog(nullptr, new zFrameSizer(50, 50, 400, 300), 445, "Output Window", 0);
    out->setDeleteOnClose(true);
    auto add = [out](const std::string &s) { out->addString(s.c_str()); };
    add(kitFormat("Alternative name: %s\n", textOf(CB_ALT).c_str()));
    // Year entries are numbered from 1 in readAltern, so the selection plus one is the year shown.
    add(kitFormat("Year: %d\n", ctl<zComboBoxBase>(CB_YEAR)->selection() + 1));
    add(kitFormat("Release: %s\n", textOf(CB_RELEASE).c_str()));
    add(kitFormat("Passage point: %s\n", textOf(CB_POINT).c_str()));
    add(ctl<zCheckBox>(R_TRAVEL)->check() ? "\nCalculating Travel Time\n\n" : "\nCalculating Passage\n\n");
    if (r.statsValid) {
        add(kitFormat("\tMean:  %f\n", r.mean));
        add(kitFormat("\tStandard Deviaton:  %f\n", r.stdDev));
        add(kitFormat("\tCoefficient of Variance:  %f\n", r.mean != 0.0f ? r.stdDev / r.mean : 0.0f));
        add(kitFormat("\tSkew:  %f\n", r.skew));
        add(kitFormat("\tKurtosis:  %f\n", r.kurtosis));
        add(kitFormat("\tGames:  %d\n", r.games));
        add(kitFormat("\tDay of passage mean:  %f\n", r.day.mean));
        add(kitFormat("\tDay of passage median:  %f\n", r.day.median));
        add(kitFormat("\tDay of passage mode:  %f\n", r.day.mode));
        add(kitFormat("\tDay of passage first:  %f\n", r.day.first));
        add(kitFormat("\tDay of passage last:  %f\n", r.day.last));
        add(kitFormat("\tDay of passage standard deviation:  %f\n", r.day.std_dev));
    }
    // Route lines are printed only when some share is positive.
    if (r.routeValid &&
        (r.route.bypass > 0 || r.route.turbine > 0 || r.route.spillway > 0 || r.route.transport > 0)) {
        add(kitFormat("\tPassage via bypass:  %f\n", r.route.bypass));
        add(kitFormat("\tPassage via turbine:  %f\n", r.route.turbine));
        add(kitFormat("\tPassage via spillway:  %f\n", r.route.spillway));
        add(kitFormat("\tPassage via transport:  %f\n", r.route.transport));
        add(kitFormat("\tFPE:  %f\n", r.route.fpe));
    }
    if (r.routesNotRecorded)
        add(kitFormat("\t%s\n", kRoutesNotRecordedNotice));
    // Transport counts are printed whenever positive, whether or not the routes were recorded.
    if (r.route.transport_in > 0 || r.route.transport_out > 0) {
        add(kitFormat("\tPremort Transport:  %f\n", r.route.transport_in));
        add(kitFormat("\tPostmort Transport:  %f\n", r.route.transport_out));
    }
    return out;
}
