// The alternative comparison window.
#include "tools/alt_comparison.h"

#include "app/q1main.h"
#include "dialogs/dialog_base.h"
#include "engine/log.h"
#include "kit/app.h"
#include "kit/focus_watch.h"
#include "kit/modal.h"
#include "files/alternatives_list.h"
#include "modes/analysis_stats.h"
#include "tools/alternative_files.h"
#include "tools/monte_carlo_windows.h"

namespace {

// Caption of this window's warning boxes; the missing-file error in compareReadAltern uses its own
// caption.
const char kCaption[] = "Alternative Comparison";
// Combo boxes of each alternative: alternative, year, release.
const int altBox[2] = {770, 774};
const int yearBox[2] = {771, 765};
const int releaseBox[2] = {772, 766};
// CB_POINT lists the passage points, T_LINE1 and T_LINE2 are the two output lines, and R_SURVIVAL
// and R_TRAVEL are check boxes that act as a pair choosing what is compared.
enum { CB_POINT = 773, T_LINE1 = 630, T_LINE2 = 631, B_COMPUTE = 707, B_DONE = 709, B_HELP = 711,
       R_SURVIVAL = 670, R_TRAVEL = 671 };

} // namespace

// The one open comparison window: set by the constructor, cleared by the destructor only when it
// still points at the dying window.
ZasMonteAltCmpDlg *ZasMonteAltCmpDlg::instance_ = nullptr;

ZasMonteAltCmpDlg::ZasMonteAltCmpDlg(zWindow *parent)
    : zDialogFrame(parent, zResId(monteLargeLayout() ? 831 : 835))
{
    // While busy_ is set, onControl ignores every notification except Help, so the checks and list
    // filling below start no handlers.
    busy_ = true;
    instance_ = this;
    caption("Alternative Comparison");
    // Every control reports to onControl with its own id, so a single dispatcher handles all of
    // them.
    for (int id : controlIds())
        if (auto *c = dynamic_cast<zControl *>(control(id)))
            c->setNotify([this, id](zControl *, int code) { onControl(id, code); });
    clearOutput();
    // Survival is chosen at start; cbCompute reads only this box to decide between survival and
    // travel time.
    ctl<zCheckBox>(R_SURVIVAL)->check(true);
    ctl<zCheckBox>(R_TRAVEL)->check(false);
    altsUpdated();
    setIcon(818);
    show();
    busy_ = false;
    // Alternatives made or removed since (the Monte Carlo tool's New, a
    // batch run, copies, a deleted folder) are listed as on disk when
    // either list takes the focus and each time it drops down, also when
    // it already has the focus.
    for (int id : altBox) {
        // Focus-in and drop-down both refresh, so a list that already has the focus still shows
        // alternatives made or removed since.
        kitOnFocusIn(control(id), [this]() { refreshAlternatives(); });
        ctl<zComboBoxBase>(id)->onBeforePopup([this]() { refreshAlternatives(); });
    }
}

ZasMonteAltCmpDlg::~ZasMonteAltCmpDlg()
{
    if (instance_ == this)
        instance_ = nullptr;
}

// A window is made only when none is open and a parent is given; with a null parent and no window,
// null is returned. The window deletes itself on close, and its destructor clears instance_.
ZasMonteAltCmpDlg *ZasMonteAltCmpDlg::instance(zWindow *parent)
{
    if (!instance_ && parent) {
        auto *w = new ZasMonteAltCmpDlg(parent);
        w->setDeleteOnClose(true);
    }
    return instance_;
}

void ZasMonteAltCmpDlg::setText(int id, const std::string &text)
{
    if (auto *c = ctl<zControl>(id))
        c->text(text.c_str());
}

void ZasMonteAltCmpDlg::clearOutput()
{
    setText(T_LINE1, "");
    setText(T_LINE2, "");
}

// Help is answered before the busy_ check, so it works even while a handler runs.
void ZasMonteAltCmpDlg::onControl(int id, int code)
{
    if (id == B_HELP) {
        if (code == CN_CLICKED) {
            zatHelp(79);
        }
        return;
    }
    // Handlers below change selections themselves; the guard stops those changes from re-entering
    // onControl.
    if (busy_)
        return;
    const bool sel = code == CN_SELCHANGE, click = code == CN_CLICKED;
    busy_ = true;
    if (sel && id == altBox[0]) compareReadAltern(0);
    else if (sel && id == altBox[1]) compareReadAltern(1);
    else if (sel && id == yearBox[0]) cbYear(0);
    else if (sel && id == yearBox[1]) cbYear(1);
    else if (sel && id == releaseBox[0]) cbRelease(0);
    else if (sel && id == releaseBox[1]) cbRelease(1);
    else if (sel && id == CB_POINT) cbPassPoint();
    else if (click && (id == R_SURVIVAL || id == R_TRAVEL)) {
        // The two boxes behave as radio buttons: the one clicked is checked and the other cleared,
        // and the old result no longer fits.
        ctl<zCheckBox>(R_SURVIVAL)->check(id == R_SURVIVAL);
        ctl<zCheckBox>(R_TRAVEL)->check(id == R_TRAVEL);
        clearOutput();
    } else if (click && id == B_COMPUTE) {
        // cbCompute returns at once while busy_ is set, so the flag is dropped first.
        busy_ = false;
        cbCompute();
    } else if (click && id == B_DONE) {
        // The flag is reset before destroy, because destroy may delete this window; nothing
        // touches members afterwards.
        busy_ = false;
        if (deleteOnClose())
            destroy();
        else
            hide();
        return;
    }
    busy_ = false;
}

void ZasMonteAltCmpDlg::altsUpdated()
{
    point_.clear();
    points_.clear();
    // These are all seven lists: both sides' alternative, year and release boxes, and the passage
    // point box.
    for (int id : {770, 774, 771, 765, 772, 766, 773})
        if (auto *c = ctl<zComboBoxBase>(id))
            c->clear();
    for (MonteChoice &a : alt_)
        a.clear();
    // Read from the directory itself: the list of alternatives belongs to
    // the Monte Carlo tool, whose positions and run flags follow it.
    for (const std::string &name : alternatives_in_directory(false)) {
        ctl<zComboBoxBase>(altBox[0])->add(name.c_str());
        ctl<zComboBoxBase>(altBox[1])->add(name.c_str());
    }
    clearOutput();
}

void ZasMonteAltCmpDlg::refreshAlternatives()
{
    if (busy_)
        return;
    const std::vector<std::string> names = alternatives_in_directory(false);
    busy_ = true;
    for (int which = 0; which < 2; ++which) {
        auto *box = ctl<zComboBoxBase>(altBox[which]);
        std::vector<std::string> shown;
        for (int i = 0; i < box->count(); ++i)
            shown.push_back(box->item(i));
        // An unchanged list is left alone so its selection and the side's choices stay.
        if (names == shown)
            continue;
        // The choice is kept by name. For example, with b chosen in a, b, c and a new list a, c,
        // find gives -1, the selection is cleared and that side's data is dropped.
        const std::string chosen = box->selection() >= 0 ? box->item(box->selection()) : std::string();
        box->clear();
        for (const std::string &name : names)
            box->add(name.c_str());
        const int at = chosen.empty() ? -1 : box->find(chosen.c_str());
        box->selection(at);
        if (!chosen.empty() && at < 0) {
            // The alternative chosen on this side is gone, and its
            // years, releases and results with it; the year, release and
            // passage point of one still listed stay.
            alt_[which].clear();
            ctl<zComboBoxBase>(yearBox[which])->clear();
            makePanelReleases(which);
            clearOutput();
        }
    }
    busy_ = false;
}

void ZasMonteAltCmpDlg::compareReadAltern(int which)
{
    clearOutput();
    MonteChoice &a = alt_[which];
    auto *years = ctl<zComboBoxBase>(yearBox[which]);
    years->clear();
    auto *box = ctl<zComboBoxBase>(altBox[which]);
    const std::string name = box->item(box->selection());
    const std::string path = MonteChoice::outputPath(name);
    // Checked first so a missing file gives this message rather than a failed read.
    if (!readableFile(path)) {
        a.clear();
        zMessage(this, ("Cannot find alternative file " + path).c_str(), "Alternative Comparison error",
                 MB_OK | MB_ICONEXCLAMATION);
        makePanelReleases(which);
        return;
    }
    if (!a.read(path)) {
        makePanelReleases(which);
        return;
    }
    // Years are listed 1 to at->years, and the first one is chosen to match list index 0.
    for (int y = 1; y <= a.at->years; ++y)
        years->add(kitFormat("%d", y).c_str());
    a.chooseYear(0);
    years->selection(0);
    makePanelReleases(which);
}

void ZasMonteAltCmpDlg::cbYear(int which)
{
    MonteChoice &a = alt_[which];
    const int sel = ctl<zComboBoxBase>(yearBox[which])->selection();
    // This is ignored when no alternative is loaded or nothing is selected.
    if (!a.at || sel < 0)
        return;
    a.chooseYear(sel);
    makePanelReleases(which);
    clearOutput();
}

void ZasMonteAltCmpDlg::makePanelReleases(int which)
{
    MonteChoice &a = alt_[which];
    auto *box = ctl<zComboBoxBase>(releaseBox[which]);
    // The release text chosen before is remembered, so chooseRemembered can pick the same entry in
    // the new year's list; a negative result leaves no selection.
    const std::string remembered = box->item(box->selection());
    box->clear();
    for (const std::string &e : a.releaseEntries())
        box->add(e.c_str());
    const int entry = a.chooseRemembered(remembered);
    if (entry >= 0)
        box->selection(entry);
    makePanelSegments(which);
}

void ZasMonteAltCmpDlg::cbRelease(int which)
{
    MonteChoice &a = alt_[which];
    // A release can only be chosen within a year.
    if (!a.year) {
        zMessage(this, "No active year!", kCaption, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    clearOutput();
    const int entry = ctl<zComboBoxBase>(releaseBox[which])->selection();
    if (!a.chooseRelease(entry))
        zMessage(this, "No release found!", kCaption, MB_OK | MB_ICONEXCLAMATION);
    // The points are rebuilt even when the release was not found, so the point list is emptied
    // when no release remains.
    makePanelSegments(which);
}

void ZasMonteAltCmpDlg::makePanelSegments(int which)
{
    // Only the first alternative's releases offer passage points; the
    // second alternative is looked up by the point's name.
    if (which != 0)
        return;
    auto *box = ctl<zComboBoxBase>(CB_POINT);
    const std::string remembered = box->item(box->selection());
    box->clear();
    points_.clear();
    point_.clear();
    if (!alt_[0].release)
        return;
    points_ = alt_[0].passagePoints();
    for (const std::string &p : points_)
        box->add(p.c_str());
    // The earlier point is kept when it is still listed, otherwise the first point is used, or
    // none when the list is empty; point_ follows the selection.
    int at = box->find(remembered.c_str());
    if (at < 0)
        at = points_.empty() ? -1 : 0;
    box->selection(at);
    if (at >= 0)
        point_ = points_[static_cast<size_t>(at)];
}

void ZasMonteAltCmpDlg::cbPassPoint()
{
    if (!alt_[0].release) {
        zMessage(this, "No active release!", kCaption, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    clearOutput();
    const int sel = ctl<zComboBoxBase>(CB_POINT)->selection();
    // A selection outside points_ clears point_, so Compute then reports no data.
    if (sel < 0 || sel >= static_cast<int>(points_.size())) {
        point_.clear();
        zMessage(this, "No current segment!", kCaption, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    point_ = points_[static_cast<size_t>(sel)];
}

void ZasMonteAltCmpDlg::cbCompute()
{
    if (busy_)
        return;
    busy_ = true;
    // Travel time is compared whenever survival is unchecked.
    const bool travel = !ctl<zCheckBox>(R_SURVIVAL)->check();
    MonteSample s[2];
    for (int k = 0; k < 2; ++k) {
        bool splitFailed = false;
        // Both sides are sampled at the same point name. If either side fails, nothing is
        // computed; splitFailed picks a side-specific message, and any other failure is reported
        // as no data.
        if (point_.empty() || !alt_[k].at || !monteSample(alt_[k], point_, travel, &s[k], &splitFailed)) {
            if (splitFailed) {
                setText(T_LINE1, k == 0 ? "Unable to create comparison arrays!" : "Unable to create histogram arrays!");
            } else {
                setText(T_LINE1, "Unable to compare alternatives.");
                setText(T_LINE2, "No data available.");
            }
            busy_ = false;
            return;
        }
    }
    // Samples of different sizes are only logged; kstwo takes each array with its own length, so
    // the test still runs.
    if (s[0].values.size() != s[1].values.size())
        log_msg(L_MESSAGE, "num0 and num1 don't match.  I don't know what that means.\n");
    float d = 0.0f, prob = 0.0f;
    // kstwo gives the statistic D and its probability. For example, with values {0.2, 0.4} against
    // {0.6, 0.8} the samples never overlap, so D is 1.
    kstwo(s[0].values.data(), static_cast<int>(s[0].values.size()), s[1].values.data(),
          static_cast<int>(s[1].values.size()), &d, &prob);
    log_msg(L_MESSAGE, "KS test: prob: %f  d: %f\n", prob, d);
    setText(T_LINE1, "Kolmogorov - Smirnov test");
    setText(T_LINE2, kitFormat("    probability: %f   d: %f\n", prob, d));
    busy_ = false;
}
