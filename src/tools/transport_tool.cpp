// The Transport Tool (see transport_tool.h).
#include "tools/transport_tool.h"

#include "app/data_control.h"
#include "app/idc_bounds.h"
#include "app/idc_select.h"
#include "app/q1main.h"
#include "app/run_guard.h"
#include "app/ut_utilities.h"
#include "app/window_openers.h"
#include "dialogs/dialog_base.h"
#include "dialogs/edit_line.h"
#include "engine/records.h"
#include "kit/app.h"
#include "kit/focus_watch.h"
#include "kit/modal.h"

#include <unordered_set>
#include <algorithm>
#include <cstdlib>

namespace {

struct RowSpec {
    int edit, slider;
};
constexpr RowSpec kRows[ZatTransportTool::RowCount] = {
    {640, 750}, {641, 751}, {642, 752}, {643, 753}, {644, 754}, {645, 755}, {646, 756}, {647, 757},
};
// Fixed ranges (the start and restart rows follow their mode).
constexpr int kFixedMax[ZatTransportTool::RowCount] = {365, 2000, 365, 2000, 365, 250, 100, 500};

constexpr int kDam = 770, kReach = 771, kExisting = 772, kStartMode = 773, kRestartMode = 774, kSpecies = 765;
constexpr int kStartLabel = 650, kRestartLabel = 651;
constexpr int kNever = 670, kOnce = 671, kAsNeeded = 672;
constexpr int kFractions = 610, kCreate = 700, kDelete = 701;
constexpr int kNewLabel = 800, kExistingLabel = 801, kDateText = 802;

bool large() { return appWin ? appWin->largeScreen_ != 0 : zApp::largeScreen(); }

void _cbRowScrolled(void *r, const int pos)
{
    auto *rs = static_cast<ZatTransportTool::RowScroll *>(r);
    rs->tool->scrollChanged(rs->row, pos);
}

constexpr const char *kCaption = "Transport Tool";

void message(zWindow *w, const char *text) { zMessage(w, text, kCaption, MB_OK | MB_ICONINFORMATION); }

} // namespace

ZatTransportTool *ZatTransportTool::instance() { return dynamic_cast<ZatTransportTool *>(theTransportTool_); }

ZatTransportTool::ZatTransportTool(zWindow *parent) : zDialogFrame(nullptr, zResId(large() ? 826 : 846))
{
    (void)parent;
    consCommon();
}

void ZatTransportTool::consCommon()
{
    setDeleteOnClose(true);
    caption(kCaption);
    theTransportTool_ = this;
    busy_ = 1;
    for (int r = 0; r < RowCount; ++r)
        if (zScrollBarCtrl *s = slider(Row(r))) {
            s->setRange(0, kFixedMax[r]);
            s->setPageStep(10);
            rowScroll_[r] = RowScroll{this, Row(r)};
            scrollers_[r] = new ZatImConScroller(s);
            s->setScroller(scrollers_[r]);
            scrollers_[r]->evPosition.attach(new utMaplet1<const int>(&_cbRowScrolled, &rowScroll_[r]));
        }
    if (auto *b = dynamic_cast<zRadioButton *>(control(kOnce)))
        b->check(true);
    // The texts of each row, greyed with it: its name and the low end of
    // its range (the texts just before the slider) and the high end (the
    // field's label).
    for (int r = 0; r < RowCount; ++r) {
        const std::vector<zWindow *> &all = children();
        const auto at = std::find(all.begin(), all.end(), static_cast<zWindow *>(slider(Row(r))));
        for (auto i = at; i != all.begin() && dynamic_cast<zStaticText *>(*(i - 1)); --i)
            rowTexts_[r].push_back(*(i - 1));
        if (zWindow *high = labelOf(kRows[r].edit))
            rowTexts_[r].push_back(high);
    }
    marks_ = new ZatCornerMarks;
    marks_->build(this);
    // The day fields gaining the focus show their day as a date: start and
    // restart only when they go by day.
    for (Row r : {Start, Restart, EndDay})
        kitOnFocusIn(edit(r), [this, r]() {
            const translist *t = copies_.current();
            const bool byDay = r == EndDay || (t && (r == Start ? t->start_by_date : t->restart_by_date));
            if (busy_ || !byDay)
                return;
            std::string date;
            formatDate(int(std::atol(edit(r)->text().c_str())), &date);
            if (auto *d = dynamic_cast<zStaticText *>(control(kDateText)))
                d->text(date.c_str());
        });
    if (zComboBoxBase *b = combo(kSpecies))
        for (const species &sp : specs)
            b->add(sp.name.c_str());
    if (zComboBoxBase *b = combo(kDam))
        for (river_segment *d : dams)
            b->add(d->seg_name.c_str());
    offerReachesBelow(nullptr);
    for (int id : {kStartMode, kRestartMode})
        if (zComboBoxBase *b = combo(id)) {
            b->add("On day");
            b->add("If daily count above");
        }
    AttachEvents();
    copies_.build();
    busy_ = 0;
    setIcon(818);
    updateDialog();
    show();
    cbRunStatusChanged();
    open_ = 1;
}

ZatTransportTool::~ZatTransportTool()
{
    DetachEvents();
    copies_.clear();
    if (theTransportTool_ == this)
        theTransportTool_ = nullptr;
    for (int r = 0; r < RowCount; ++r) {
        if (zScrollBarCtrl *s = slider(Row(r)))
            s->setScroller(nullptr);
        delete scrollers_[r];
        scrollers_[r] = nullptr;
    }
    delete marks_;
    marks_ = nullptr;
}

void ZatTransportTool::AttachEvents()
{
    GERunStatusChanged_.attach(new utMaplet0(&ZatTransportTool::_cbRunStatusChanged, this));
    GEPurgeAllIDCs_.attach(new utMaplet0(&ZatTransportTool::_cbPurgeAll, this));
}

void ZatTransportTool::DetachEvents()
{
    utMaplet0 run(&ZatTransportTool::_cbRunStatusChanged, this);
    GERunStatusChanged_.detach(&run);
    utMaplet0 purge(&ZatTransportTool::_cbPurgeAll, this);
    GEPurgeAllIDCs_.detach(&purge);
}

void ZatTransportTool::_cbPurgeAll(void *r) { static_cast<ZatTransportTool *>(r)->cbPurgeAll(); }
void ZatTransportTool::_cbRunStatusChanged(void *r) { static_cast<ZatTransportTool *>(r)->cbRunStatusChanged(); }

zEditLine *ZatTransportTool::edit(Row row) const { return dynamic_cast<zEditLine *>(control(kRows[row].edit)); }
zScrollBarCtrl *ZatTransportTool::slider(Row row) const
{
    return dynamic_cast<zScrollBarCtrl *>(control(kRows[row].slider));
}
bool ZatTransportTool::dirtyShown() const { return marks_ && marks_->shown(); }

river_segment *ZatTransportTool::getReach() const
{
    zComboBoxBase *b = combo(kReach);
    const int n = b ? b->selection() : -1;
    return n >= 0 && size_t(n) < reachOffer_.size() ? reachOffer_[size_t(n)] : nullptr;
}

void ZatTransportTool::offerReachesBelow(river_segment *dam)
{
    zComboBoxBase *b = combo(kReach);
    if (!b || (offered_ && dam == offeredFor_))
        return;
    river_segment *chosen = getReach();
    offered_ = true;
    offeredFor_ = dam;
    reachOffer_.clear();
    // The segments below the dam, found in one walk down; offered in the
    // river's own order.
    std::unordered_set<const river_segment *> below;
    for (const river_segment *s = dam ? dam->down : nullptr; s; s = s->down)
        below.insert(s);
    for (river_segment *s = river_mouth; s; s = s->next)
        if (s->seg_type == REACH_SEG && (!dam || below.count(s)))
            reachOffer_.push_back(s);
    b->clear();
    int keep = -1;
    for (size_t i = 0; i < reachOffer_.size(); ++i) {
        b->add(reachOffer_[i]->seg_name.c_str());
        if (reachOffer_[i] == chosen)
            keep = int(i);
    }
    b->selection(keep);
}

// ---- the dialog -------------------------------------------------------------------------

void ZatTransportTool::updateDialog()
{
    if (busy_)
        return;
    busy_ = 1;
    const translist *t = copies_.current();
    const translist shown = t ? *t : ZatTransportCopies::toolDefaults();
    auto setRow = [this](Row r, int max, long v) {
        if (zScrollBarCtrl *s = slider(r)) {
            s->setRange(0, max);
            s->setPos(int(std::clamp(v, 0L, long(max))));
        }
        if (zEditLine *e = edit(r))
            e->text(kitFormat("%d", int(v)).c_str());
    };
    auto setModeRow = [&](Row r, int labelId, int modeBox, int byDate, long date, long count) {
        if (auto *l = dynamic_cast<zStaticText *>(control(labelId)))
            l->text(byDate ? "365" : "2000");
        if (zComboBoxBase *b = combo(modeBox))
            b->selection(byDate ? 0 : 1);
        setRow(r, byDate ? 365 : 2000, byDate ? date : count);
    };
    setModeRow(Start, kStartLabel, kStartMode, shown.start_by_date, shown.start_date, shown.start_count);
    for (int id : {kNever, kOnce, kAsNeeded})
        if (auto *b = dynamic_cast<zRadioButton *>(control(id)))
            b->check(false);
    const int radio = shown.max_restarts == -1 ? kAsNeeded : shown.max_restarts == 0 ? kNever : kOnce;
    if (auto *b = dynamic_cast<zRadioButton *>(control(radio)))
        b->check(true);
    setModeRow(Restart, kRestartLabel, kRestartMode, shown.restart_by_date, shown.restart_date, shown.restart_count);
    for (Row r : {EndDay, EndCount, LowDays, HighFlow, Passage, Speed})
        setRow(r, kFixedMax[r], valueInForce(r));

    // The reach box offers the reaches below the dam being edited: the
    // current copy's, or the one chosen for a new transport.
    river_segment *dam = t ? t->source_seg : nullptr;
    if (!t)
        if (zComboBoxBase *b = combo(kDam); b && b->selection() >= 0 && size_t(b->selection()) < dams.size())
            dam = dams[size_t(b->selection())];
    offerReachesBelow(dam);
    if (t) {
        setExactSelection(combo(kDam), t->source_seg ? t->source_seg->seg_name.c_str() : "");
        // A release point the box does not offer shows no reach.
        const auto at = std::find(reachOffer_.begin(), reachOffer_.end(), t->target_seg);
        if (zComboBoxBase *b = combo(kReach))
            b->selection(at == reachOffer_.end() ? -1 : int(at - reachOffer_.begin()));
        setExactSelection(combo(kSpecies), t->high_flow_species ? t->high_flow_species->name.c_str() : "");
    }
    if (zComboBoxBase *b = combo(kExisting)) {
        b->clear();
        for (int i = 0; i < copies_.size(); ++i) {
            const translist *c = copies_.copy(i);
            b->add(c->source_seg ? c->source_seg->seg_name.c_str() : "");
        }
        b->selection(copies_.currentIndex());
    }
    if (marks_)
        marks_->show(t && copies_.dirty(copies_.currentIndex()) ? 1 : 0);

    const bool running = isRunning() != 0;
    auto enable = [this](int id, bool on) {
        if (zWindow *w = control(id))
            w->enable(on);
    };
    // Whether the dam has a transport in the run; a Monte Carlo run re-reads
    // the dams' records on its own thread, so they are looked at only
    // between runs.
    if (!running)
        inRun_ = t && t->source_seg && t->source_seg->dam && t->source_seg->dam->transport;
    const bool inRun = t && inRun_;
    // Nothing is edited while a Monte Carlo run works: its end makes the
    // copies again from the dams. During a scenario run the copies take
    // edits, applied after it. The dam and existing-transport boxes only
    // choose what is shown.
    const bool edits = !runEndDropsEdits(), editable = t && edits;
    enable(kDelete, editable);
    enable(ZAT_APPLY, t && !running);
    enable(kCreate, t == nullptr && edits);
    for (int r = 0; r < RowCount; ++r) {
        enable(kRows[r].edit, editable);
        enable(kRows[r].slider, editable);
        for (zWindow *text : rowTexts_[r])
            text->enable(editable);
    }
    for (int id : {kNever, kOnce, kAsNeeded})
        enable(id, editable);
    if (zWindow *name = labelOf(kNever))
        name->enable(editable);
    for (int id : {kReach, kStartMode, kRestartMode, kSpecies})
        enable(id, edits);
    if (zWindow *w = control(kExistingLabel))
        inRun ? w->show() : w->hide();
    if (zWindow *w = control(kNewLabel))
        t && !inRun ? w->show() : w->hide();
    // Reset reads the dams' records: never while a run thread may replace them.
    enable(ZAT_RESET, inRun && !running);
    enable(ZAT_RESETALL, !running);
    if (auto *d = dynamic_cast<zStaticText *>(control(kDateText)))
        d->text("");
    busy_ = 0;
}

void ZatTransportTool::setDirty()
{
    if (copies_.current()) {
        copies_.setDirty(copies_.currentIndex(), 1);
        if (marks_)
            marks_->show(1);
    }
}

void ZatTransportTool::showDateFor(Row row, long value)
{
    std::string date;
    const bool dayRow = row == Start || row == Restart || row == EndDay;
    if (dayRow && slider(row) && slider(row)->maxPos() == 365)
        formatDate(int(value), &date);
    if (auto *d = dynamic_cast<zStaticText *>(control(kDateText)))
        d->text(date.c_str());
}

void ZatTransportTool::store(Row row, long v)
{
    translist *t = copies_.current();
    if (!t)
        return;
    switch (row) {
    case Start: (t->start_by_date ? t->start_date : t->start_count) = int(v); break;
    case Restart: (t->restart_by_date ? t->restart_date : t->restart_count) = int(v); break;
    case EndDay: t->end_date = int(v); break;
    case EndCount: t->end_count = int(v); break;
    case LowDays: t->num_low_days = int(v); break;
    case HighFlow: t->high_flow = float(v); break;
    case Passage: t->hfl_passed_perc = float(v) / 100.0f; break;
    case Speed: t->transport_rate = float(v); break;
    default: break;
    }
}

long ZatTransportTool::valueInForce(Row row) const
{
    const translist *t = copies_.current();
    const translist shown = t ? *t : ZatTransportCopies::toolDefaults();
    switch (row) {
    case Start: return shown.start_by_date ? shown.start_date : shown.start_count;
    case Restart: return shown.restart_by_date ? shown.restart_date : shown.restart_count;
    case EndDay: return shown.end_date;
    case EndCount: return shown.end_count;
    case LowDays: return shown.num_low_days;
    case HighFlow: return long(shown.high_flow);
    case Passage: return long(shown.hfl_passed_perc * 100.0f);
    case Speed: return long(shown.transport_rate);
    default: return 0;
    }
}

void ZatTransportTool::editChanged(Row row)
{
    zEditLine *e = edit(row);
    zScrollBarCtrl *s = slider(row);
    if (busy_ || !e || !s)
        return;
    // Leaving a field unchanged changes nothing, also when the value in
    // force lies outside the slider's range (a data file may set one).
    const long inForce = valueInForce(row);
    // A field left while a Monte Carlo run works shows the value in force
    // again; a value typed there is not taken, and the box says so.
    if (runEndDropsEdits()) {
        const std::string shown = kitFormat("%d", int(inForce));
        if (e->text() != shown)
            zatEditRefused(this, kCaption, [&] {
                e->text(shown.c_str());
                showDateFor(row, inForce);
            });
        return;
    }
    busy_ = 1;
    long v = inForce;
    std::string why;
    if (zatReadWholeField(e, inForce, &v, &why) && v != inForce) {
        // A value outside its row's range (the slider's) is refused with
        // the range: the value in force stays.
        if (v < s->minPos() || v > s->maxPos()) {
            why = idcOutsideRange(double(v), s->minPos(), s->maxPos());
            v = inForce;
        } else {
            s->setPos(int(v));
            setDirty();
            store(row, v);
        }
    }
    // The field shows the value in force.
    e->text(kitFormat("%d", int(v)).c_str());
    showDateFor(row, v);
    busy_ = 0;
    if (!why.empty())
        message(this, why.c_str());
}

void ZatTransportTool::scrollChanged(Row row, int pos)
{
    if (busy_)
        return;
    if (zatEditRefused(this, kCaption, [this] { updateDialog(); }))
        return;
    busy_ = 1;
    if (zEditLine *e = edit(row))
        e->text(kitFormat("%d", pos).c_str());
    setDirty();
    showDateFor(row, pos);
    store(row, pos);
    busy_ = 0;
}

// ---- create, delete, write --------------------------------------------------------------

void ZatTransportTool::cbCreate()
{
    if (zatEditRefused(this, kCaption))
        return;
    const struct {
        int id;
        const char *text;
    } checks[] = {
        {kDam, "Transport Dam - selection error"},
        {kReach, "Release Reach - selection error"},
        {kStartMode, "Start Transportation - selection error"},
        {kRestartMode, "Restart Transportation - selection error"},
        {kSpecies, "Separation Termination species - selection error"},
    };
    for (const auto &c : checks) {
        zComboBoxBase *b = combo(c.id);
        if (!b || b->selection() < 0) {
            message(this, c.text);
            return;
        }
    }
    translist t;
    t.start_by_date = combo(kStartMode)->selection() == 0 ? 1 : 0;
    t.restart_by_date = combo(kRestartMode)->selection() == 0 ? 1 : 0;
    const int start = slider(Start)->pos(), restart = slider(Restart)->pos();
    (t.start_by_date ? t.start_date : t.start_count) = start;
    (t.restart_by_date ? t.restart_date : t.restart_count) = restart;
    auto checked = [this](int id) {
        auto *b = dynamic_cast<zRadioButton *>(control(id));
        return b && b->check();
    };
    t.max_restarts = checked(kNever) ? 0 : checked(kAsNeeded) ? -1 : 1;
    t.end_date = slider(EndDay)->pos();
    t.end_count = slider(EndCount)->pos();
    t.num_low_days = slider(LowDays)->pos();
    t.hfl_passed_perc = float(slider(Passage)->pos()) / 100.0f;
    t.high_flow = float(slider(HighFlow)->pos());
    t.transport_rate = float(slider(Speed)->pos());
    t.source_seg = dams[size_t(combo(kDam)->selection())];
    t.target_seg = getReach();
    t.high_flow_species = &specs[size_t(combo(kSpecies)->selection())];
    // What Apply would refuse is not created: the reason is said now.
    if (const char *why = ZatTransportCopies::refusal(t)) {
        message(this, why);
        return;
    }
    copies_.append(t);
    updateDialog();
}

void ZatTransportTool::cbDelete()
{
    if (!copies_.current() || zatEditRefused(this, kCaption))
        return;
    copies_.removeCurrent();
    updateDialog();
}

void ZatTransportTool::afterWrite()
{
    GOutputsValid_[1] = 0;
    updateDialog();
    if (windowOpeners().redrawMap)
        windowOpeners().redrawMap();
    GEUpdateAllDataTokens_.notify();
}

void ZatTransportTool::cbApply()
{
    if (isRunning() || !copies_.current())
        return;
    // A release reach that is not below its dam would lose every
    // transported fish, a speed of 0 never delivers them: such a transport
    // is not written, and the message says why. Nothing changed in the
    // run, so the results shown stay as current as they were.
    if (const char *why = ZatTransportCopies::refusal(*copies_.current())) {
        message(this, why);
        return;
    }
    if (copies_.apply(copies_.currentIndex()))
        afterWrite();
}

bool ZatTransportTool::cbApplyAll()
{
    if (isRunning())
        return false;
    busy_ = 1;
    const int refused = copies_.applyAll();
    busy_ = 0;
    if (refused >= 0) {
        // The first copy that cannot be written is shown with its reason;
        // the run keeps every transport it has until it is mended or deleted.
        copies_.select(refused);
        updateDialog();
        message(this, ZatTransportCopies::refusal(*copies_.copy(refused)));
        return false;
    }
    afterWrite();
    return true;
}

void ZatTransportTool::cbReset()
{
    if (isRunning() || !copies_.current())
        return;
    copies_.reset(copies_.currentIndex());
    updateDialog();
}

void ZatTransportTool::cbResetAll()
{
    if (isRunning())
        return;
    copies_.resetAll();
    updateDialog();
}

void ZatTransportTool::cbOK()
{
    if (!open_)
        return;
    // A copy that cannot be written keeps the window open on it.
    if (!isRunning() && !cbApplyAll())
        return;
    open_ = 0;
    destroy();
}

void ZatTransportTool::cbCancel()
{
    if (!open_)
        return;
    open_ = 0;
    // The copies go with the tool: nothing needs reloading.
    destroy();
}

void ZatTransportTool::cbPurgeAll()
{
    copies_.build();
    updateDialog();
}

void ZatTransportTool::cbRunStatusChanged()
{
    const bool running = isRunning() != 0;
    for (int id : {int(ZAT_OK), int(ZAT_APPLYALL)})
        if (zWindow *w = control(id))
            w->enable(!running);
    updateDialog();
}

int ZatTransportTool::command(zCommandEvt *e)
{
    const int id = e->id;
    for (int r = 0; r < RowCount; ++r)
        if (kRows[r].edit == id) {
            // Leaving a field for Cancel checks nothing: Cancel drops it.
            if ((e->notifyCode == CN_KILLFOCUS && !zatFocusLeftForCancel(this, e->notifyCode)) ||
                e->notifyCode == CN_RETURN)
                editChanged(Row(r));
            return 1;
        }
    const bool select = e->notifyCode == CN_SELCHANGE;
    // The boxes and buttons that edit the current copy: refused while a
    // Monte Carlo run works, the tool showing the copy as it is.
    const bool edits = copies_.current() &&
                       (id == kNever || id == kOnce || id == kAsNeeded ||
                        (select && (id == kStartMode || id == kRestartMode || id == kReach || id == kSpecies)));
    if (edits && !busy_ && zatEditRefused(this, kCaption, [this] { updateDialog(); }))
        return 1;
    switch (id) {
    case kDam:
        if (select && !busy_) {
            zComboBoxBase *b = combo(kDam);
            const int n = b->selection();
            copies_.select(n >= 0 ? copies_.findDam(dams[size_t(n)]) : -1);
            updateDialog();
        }
        return 1;
    case kExisting:
        if (select && !busy_) {
            copies_.select(combo(kExisting)->selection());
            updateDialog();
        }
        return 1;
    case kStartMode:
    case kRestartMode:
        // Switches the row to the other field of its pair. Runs without the
        // busy flag so the refill below is never skipped.
        if (select && !busy_)
            if (translist *t = copies_.current()) {
                const int byDate = 1 - combo(id)->selection();
                (id == kStartMode ? t->start_by_date : t->restart_by_date) = byDate;
                copies_.setDirty(copies_.currentIndex(), 1);
                updateDialog();
            }
        return 1;
    case kNever:
    case kOnce:
    case kAsNeeded:
        if (busy_)
            return 1;
        for (int other : {kNever, kOnce, kAsNeeded})
            if (other != id)
                if (auto *b = dynamic_cast<zRadioButton *>(control(other)))
                    b->check(false);
        if (auto *b = dynamic_cast<zRadioButton *>(control(id)))
            b->check(true);
        if (translist *t = copies_.current()) {
            t->max_restarts = id == kNever ? 0 : id == kOnce ? 1 : -1;
            setDirty();
        }
        return 1;
    case kReach:
        if (select && !busy_)
            if (translist *t = copies_.current()) {
                t->target_seg = getReach();
                setDirty();
            }
        return 1;
    case kSpecies:
        if (select && !busy_)
            if (translist *t = copies_.current()) {
                const int n = combo(kSpecies)->selection();
                t->high_flow_species = n >= 0 ? &specs[size_t(n)] : nullptr;
                setDirty();
            }
        return 1;
    case kFractions:
        if (windowOpeners().selectDialog)
            windowOpeners().selectDialog(&idcSeparationProb_, "fraction returned to river when separating", 1, 1);
        else
            showNotAvailable();
        return 1;
    case kCreate: cbCreate(); return 1;
    case kDelete: cbDelete(); return 1;
    case ZAT_APPLY: cbApply(); return 1;
    case ZAT_APPLYALL: cbApplyAll(); return 1;
    case ZAT_RESET: cbReset(); return 1;
    case ZAT_RESETALL: cbResetAll(); return 1;
    case ZAT_OK: cbOK(); return 1;
    case ZAT_CANCEL: cbCancel(); return 1;
    case ZAT_HELP: zatHelp(73); return 1;
    default: return 0;
    }
}

int ZatTransportTool::kill()
{
    open_ = 0;
    return 1;
}

zWindow *openTransportTool()
{
    if (ZatTransportTool *t = ZatTransportTool::instance()) {
        t->show();
        return t;
    }
    return new ZatTransportTool(appWin);
}
