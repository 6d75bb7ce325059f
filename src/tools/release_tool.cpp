// The Release Tool (see release_tool.h).
#include "tools/release_tool.h"

#include "app/data_control.h"
#include "app/idc_bounds.h"
#include "app/q1main.h"
#include "app/run_guard.h"
#include "app/ut_utilities.h"
#include "app/window_openers.h"
#include "dialogs/dialog_base.h"
#include "dialogs/edit_line.h"
#include "engine/records.h"
#include "graphs/data/broadcaster.h"
#include "graphs/graph_dialog.h"
#include "graphs/schedule_tool.h"
#include "kit/app.h"
#include "kit/focus_watch.h"
#include "kit/modal.h"
#include "tools/release_graph.h"

#include <cstdlib>

const char *const kReleaseToolAlternativeMark = " (alternative running)";

std::string ZatReleaseTool::csSiteSave_;
std::string ZatReleaseTool::csSpeciesSave_;
std::string ZatReleaseTool::csStockSave_;

namespace {

// The four rows: edit field, slider, range, the copy's field, the value
// shown without a current release.
struct Row {
    int edit, slider, max;
    ZatReleaseCopies::Field field;
    int none;
    bool day;
};
constexpr Row kRows[4] = {
    {640, 750, 365, ZatReleaseCopies::ReleaseDay, 80, true},
    {641, 751, 365, ZatReleaseCopies::SmoltOnset, 70, true},
    {642, 752, 365, ZatReleaseCopies::SmoltFinish, 70, true},
    {643, 753, 300, ZatReleaseCopies::Length, 0, false},
};
constexpr int kSite = 770, kSpecies = 771, kStock = 772, kExisting = 773;
// The boxes that name a release.
constexpr int kNaming[3] = {kSite, kSpecies, kStock};
constexpr int kCreate = 700, kDelete = 701, kWithMouse = 715;
constexpr int kNewLabel = 800, kExistingLabel = 801, kDateText = 802;
constexpr const char *kCaption = "Release Tool";

bool large() { return appWin ? appWin->largeScreen_ != 0 : zApp::largeScreen(); }

int rowOfEdit(int id)
{
    for (int r = 0; r < 4; ++r)
        if (kRows[r].edit == id)
            return r;
    return -1;
}

std::string boxText(zComboBoxBase *b)
{
    return b && b->selection() >= 0 ? b->item(b->selection()) : std::string();
}

// Each scroller adapter tells the tool its row's settled position.
void _cbRowScrolled(void *r, const int pos)
{
    auto *rs = static_cast<ZatReleaseTool::RowScroll *>(r);
    rs->tool->scrollChanged(rs->row, pos);
}

} // namespace

ZatReleaseTool *ZatReleaseTool::instance() { return dynamic_cast<ZatReleaseTool *>(theReleaseTool_); }

ZatReleaseTool::ZatReleaseTool(zWindow *parent, const char *site)
    : zDialogFrame(nullptr, zResId(large() ? 825 : 844))
{
    (void)parent;
    consCommon();
    selectRelease(site ? site : "");
}

ZatReleaseTool::ZatReleaseTool(zWindow *parent) : zDialogFrame(nullptr, zResId(large() ? 825 : 844))
{
    (void)parent;
    consCommon();
    busy_ = 1;
    setExactSelection(combo(kSite), csSiteSave_.c_str());
    setExactSelection(combo(kSpecies), csSpeciesSave_.c_str());
    setExactSelection(combo(kStock), csStockSave_.c_str());
    busy_ = 0;
    cbComboSelChange();
}

void ZatReleaseTool::consCommon()
{
    setDeleteOnClose(true);
    theReleaseTool_ = this;
    busy_ = 0;
    for (int r = 0; r < 4; ++r) {
        rowScroll_[r] = RowScroll{this, r};
        if (zScrollBarCtrl *s = slider(r)) {
            s->setRange(0, kRows[r].max);
            s->setPageStep(10);
            scrollers_[r] = new ZatImConScroller(s);
            s->setScroller(scrollers_[r]);
            scrollers_[r]->evPosition.attach(new utMaplet1<const int>(&_cbRowScrolled, &rowScroll_[r]));
        }
    }
    marks_ = new ZatCornerMarks;
    marks_->build(this);
    // A field gaining the focus shows its day as a date.
    for (int r = 0; r < 4; ++r)
        kitOnFocusIn(edit(r), [this, r]() { setDateToField(r); });

    if (zComboBoxBase *b = combo(kSite))
        for (rel_site *s = release_site; s; s = s->next)
            b->add(s->name.c_str());
    if (zComboBoxBase *b = combo(kSpecies))
        for (const species &sp : specs)
            b->add(sp.name.c_str());
    if (zComboBoxBase *b = combo(kStock)) {
        for (const auto &st : stocks)
            if (st)
                b->add(st->name.c_str());
        b->add("Generic");
    }
    for (int id : {kSite, kSpecies, kStock})
        if (zComboBoxBase *b = combo(id); b && b->count() > 0)
            b->selection(0);

    AttachEvents();
    copies_.build();
    ofRunningAlternative_ = runEndDropsEdits();

    token_ = new ZasReleaseEGDT(this, "Release Schedule");
    graphMediator_ = zasOpenReleaseGraph(this, token_);
    graph_ = graphMediator_ ? graphMediator_->window() : nullptr;
    if (graph_) {
        graph_->evRemove.attach(new utMaplet0(&ZatReleaseTool::_cbGraphGone, this));
    } else {
        delete token_;
        token_ = nullptr;
    }

    setIcon(818);
    // Beside its graph (600 pixels wide at 40, 40).
    move(660, 40);
    updateDialog();
    show();
    cbRunStatusChanged();
    open_ = 1;
}

ZatReleaseTool::~ZatReleaseTool()
{
    DetachEvents();
    if (graph_) {
        utMaplet0 gone(&ZatReleaseTool::_cbGraphGone, this);
        graph_->evRemove.detach(&gone);
        graph_ = nullptr;
        graphMediator_ = nullptr;
        token_ = nullptr;
    }
    evRemove.notify(); // the release graph closes
    copies_.clear();
    if (theReleaseTool_ == this)
        theReleaseTool_ = nullptr;
    for (int r = 0; r < 4; ++r) {
        if (zScrollBarCtrl *s = slider(r))
            s->setScroller(nullptr);
        delete scrollers_[r];
        scrollers_[r] = nullptr;
    }
    delete marks_;
    marks_ = nullptr;
    evRemove.clear();
    evInvalidate.clear();
}

void ZatReleaseTool::AttachEvents()
{
    GEPurgeAllIDCs_.attach(new utMaplet0(&ZatReleaseTool::_cbPurgeAll, this));
    evInvalidate.attach(new utMaplet0(&ZatReleaseTool::_cbInvalidate, this));
    ZatGraphUpdateMed::instance()->evUpdate.attach(
        new ZatGraphUpdateMed::UpdateMaplet(&ZatReleaseTool::_cbGraphUpdate, this));
    GERunStatusChanged_.attach(new utMaplet0(&ZatReleaseTool::_cbRunStatusChanged, this));
}

void ZatReleaseTool::DetachEvents()
{
    utMaplet0 purge(&ZatReleaseTool::_cbPurgeAll, this);
    GEPurgeAllIDCs_.detach(&purge);
    utMaplet0 inval(&ZatReleaseTool::_cbInvalidate, this);
    evInvalidate.detach(&inval);
    ZatGraphUpdateMed::UpdateMaplet upd(&ZatReleaseTool::_cbGraphUpdate, this);
    ZatGraphUpdateMed::instance()->evUpdate.detach(&upd);
    utMaplet0 run(&ZatReleaseTool::_cbRunStatusChanged, this);
    GERunStatusChanged_.detach(&run);
}

// The graph window went (its mediator deleted the token with it).
void ZatReleaseTool::_cbGraphGone(void *r)
{
    auto *t = static_cast<ZatReleaseTool *>(r);
    t->graph_ = nullptr;
    t->graphMediator_ = nullptr;
    t->token_ = nullptr;
}

void ZatReleaseTool::_cbPurgeAll(void *r) { static_cast<ZatReleaseTool *>(r)->cbPurgeAll(); }
void ZatReleaseTool::_cbInvalidate(void *r) { static_cast<ZatReleaseTool *>(r)->updateDialog(); }
void ZatReleaseTool::_cbRunStatusChanged(void *r) { static_cast<ZatReleaseTool *>(r)->cbRunStatusChanged(); }
void ZatReleaseTool::_cbGraphUpdate(void *r, const char *name, const int type)
{
    static_cast<ZatReleaseTool *>(r)->cbGraphUpdate(name, type);
}

zEditLine *ZatReleaseTool::edit(int row) const { return dynamic_cast<zEditLine *>(control(kRows[row].edit)); }
zScrollBarCtrl *ZatReleaseTool::slider(int row) const
{
    return dynamic_cast<zScrollBarCtrl *>(control(kRows[row].slider));
}

bool ZatReleaseTool::dirtyShown() const { return marks_ && marks_->shown(); }

void ZatReleaseTool::markCurrentChanged() { copies_.markCurrentChanged(); }

// ---- the dialog -------------------------------------------------------------------------

void ZatReleaseTool::updateDialog()
{
    if (busy_)
        return;
    busy_ = 1;
    const release *cur = copies_.current();
    for (int r = 0; r < 4; ++r) {
        const long v = cur ? ZatReleaseCopies::field(cur, kRows[r].field) : kRows[r].none;
        if (zScrollBarCtrl *s = slider(r))
            s->setPos(int(std::clamp(v, 0L, long(kRows[r].max))));
        if (zEditLine *e = edit(r))
            e->text(kitFormat("%d", int(v)).c_str());
    }
    // The boxes name the release shown: boxes that already name it (the
    // stock box on "Generic" names any stock) stay as the user set them.
    if (cur && copies_.find(boxText(combo(kSite)), boxText(combo(kSpecies)), boxText(combo(kStock))) !=
                   copies_.currentIndex()) {
        setExactSelection(combo(kSite), cur->site ? cur->site->name.c_str() : "");
        setExactSelection(combo(kSpecies), cur->species ? cur->species->name.c_str() : "");
        setExactSelection(combo(kStock), ZatReleaseCopies::stockName(cur));
    }
    for (int i = 0; i < 3; ++i)
        shownBoxes_[i] = boxText(combo(kNaming[i]));
    if (zComboBoxBase *b = combo(kExisting)) {
        b->clear();
        for (int i = 0; i < copies_.size(); ++i)
            b->add(copies_.name(i).c_str());
        b->selection(copies_.currentIndex());
    }
    if (marks_)
        marks_->show(copies_.currentChanged() ? 1 : 0);

    const bool running = isRunning() != 0;
    const bool applied = copies_.currentHasSource();
    auto enable = [this](int id, bool on) {
        if (zWindow *w = control(id))
            w->enable(on);
    };
    // Nothing is edited while a Monte Carlo run works: the releases shown
    // may be those of the alternative it runs, and its end makes the
    // copies again. During a scenario run the copies take edits, applied
    // after it.
    const bool edits = !runEndDropsEdits(), editable = cur && edits;
    enable(kCreate, edits);
    enable(kDelete, editable);
    enable(ZAT_APPLY, cur && !running);
    for (int r = 0; r < 4; ++r) {
        enable(kRows[r].edit, editable);
        enable(kRows[r].slider, editable);
        // The row's name greys with it.
        if (zWindow *name = labelOf(kRows[r].slider))
            name->enable(editable);
    }
    if (zWindow *w = control(kExistingLabel))
        cur &&applied ? w->show() : w->hide();
    if (zWindow *w = control(kNewLabel))
        cur && !applied ? w->show() : w->hide();
    // Reset reads the run's records: never while a run thread may free them.
    enable(ZAT_RESET, cur && applied && !running);
    enable(ZAT_RESETALL, !running);
    // The graph's Reset and Reset All reach cbReset and cbResetAll: off
    // where those do nothing.
    for (auto [id, on] : {std::pair{int(ZAT_RESET), cur && !running}, std::pair{int(ZAT_RESETALL), !running}})
        if (zWindow *b = graph_ ? graph_->buttonById(id) : nullptr)
            b->enable(on);

    std::string title;
    if (cur) {
        title = copies_.name(copies_.currentIndex());
    } else {
        title = "Release Tool: " + boxText(combo(kSite)) + " (" + boxText(combo(kSpecies)) + ", " +
                boxText(combo(kStock)) + ")";
    }
    if (ofRunningAlternative_ && !edits)
        title += kReleaseToolAlternativeMark;
    caption(title.c_str());
    if (token_) {
        token_->titlePrefix = title;
        token_->Fill(nullptr, nullptr);
        if (graph_)
            graph_->setTitleLabel(token_->getGraphTitle().c_str());
    }
    if (auto *d = dynamic_cast<zStaticText *>(control(kDateText)))
        d->text("");
    busy_ = 0;
}

void ZatReleaseTool::selectRelease(const char *site)
{
    const std::string name = site ? site : "";
    changeRelease([this, &name] {
        busy_ = 1;
        setExactSelection(combo(kSite), name.c_str());
        busy_ = 0;
        const int n = copies_.findSite(boxText(combo(kSite)));
        if (n >= 0)
            copies_.select(n);
        else
            copies_.selectNone();
        return true;
    });
}

void ZatReleaseTool::selectRelease(int n)
{
    changeRelease([this, n] {
        copies_.select(n);
        return true;
    });
}

void ZatReleaseTool::changeRelease(const std::function<bool()> &choose)
{
    // The boxes as the user set them (a change of site, species or stock
    // is already in its box) and as the dialog last showed them.
    std::string chosen[3], shown[3];
    for (int i = 0; i < 3; ++i) {
        chosen[i] = boxText(combo(kNaming[i]));
        shown[i] = shownBoxes_[i];
    }
    auto showBoxes = [this](const std::string (&texts)[3]) {
        busy_ = 1;
        for (int i = 0; i < 3; ++i)
            setExactSelection(combo(kNaming[i]), texts[i].c_str());
        busy_ = 0;
    };
    // Taking what was typed shows the release it was typed for again (its
    // boxes with it): refused, that release stays shown as it was.
    if (!takeTypedFields()) {
        showBoxes(shown);
        updateDialog();
        return;
    }
    // Taken: the boxes show the user's choice again, so that the release
    // chosen is the one they name and a Create makes it where they say.
    showBoxes(chosen);
    if (choose())
        updateDialog();
}

void ZatReleaseTool::saveLocation()
{
    csSiteSave_ = boxText(combo(kSite));
    csSpeciesSave_ = boxText(combo(kSpecies));
    csStockSave_ = boxText(combo(kStock));
}

void ZatReleaseTool::cbComboSelChange()
{
    if (busy_)
        return;
    const std::string site = boxText(combo(kSite)), spec = boxText(combo(kSpecies)), stock = boxText(combo(kStock));
    changeRelease([&] {
        const int n = copies_.find(site, spec, stock);
        if (n >= 0)
            copies_.select(n);
        else
            copies_.selectNone();
        return true;
    });
}

void ZatReleaseTool::cbComboSelExisting()
{
    if (busy_)
        return;
    if (zComboBoxBase *b = combo(kExisting); b && b->selection() >= 0)
        selectRelease(b->selection());
}

void ZatReleaseTool::cbGraphUpdate(const char *name, const int type)
{
    if (type != 40 || !name)
        return;
    auto *mouse = dynamic_cast<zCheckBox *>(control(kWithMouse));
    // What was typed belongs to the release shown: the pointer passing a
    // site leaves it shown (choosing another takes or refuses it).
    if (!mouse || !mouse->check() || typedUnset())
        return;
    const int n = copies_.findSite(name);
    if (n >= 0) {
        copies_.select(n);
    } else {
        copies_.selectNone();
        busy_ = 1;
        setExactSelection(combo(kSite), name);
        busy_ = 0;
    }
    updateDialog();
}

// ---- rows -------------------------------------------------------------------------------

void ZatReleaseTool::setDateToField(int row)
{
    if (busy_)
        return;
    std::string date;
    if (row >= 0 && row < 4 && kRows[row].day)
        if (zEditLine *e = edit(row))
            formatDate(int(std::atol(e->text().c_str())), &date);
    if (auto *d = dynamic_cast<zStaticText *>(control(kDateText)))
        d->text(date.c_str());
}

bool ZatReleaseTool::editChanged(int row)
{
    if (busy_ || row < 0 || row > 3)
        return true;
    zEditLine *e = edit(row);
    if (!e)
        return true;
    const release *cur = copies_.current();
    const long inForce = cur ? ZatReleaseCopies::field(cur, kRows[row].field) : kRows[row].none;
    // A field left while a Monte Carlo run works shows the value in force
    // again; a value typed there is not taken, and the box says so.
    if (runEndDropsEdits()) {
        const std::string shown = kitFormat("%ld", inForce);
        if (e->text() != shown)
            zatEditRefused(this, kCaption, [&] {
                e->text(shown.c_str());
                setDateToField(row);
            });
        return false;
    }
    long v = inForce;
    std::string why;
    bool read = zatReadWholeField(e, inForce, &v, &why);
    // A day outside the season is refused: the value in force stays.
    if (read && kRows[row].day && v != inForce && (v < 0 || v > kRows[row].max)) {
        why = kitFormat("%ld is outside the range [0 - %d].", v, kRows[row].max);
        v = inForce;
    }
    // A fish length the data file would not take back is refused with its range.
    if (read && kRows[row].field == ZatReleaseCopies::Length)
        read = (why = idcBound::of(range_block::release, "length").refusal(double(v))).empty();
    if (read && cur && v != inForce) {
        busy_ = 1;
        if (zScrollBarCtrl *s = slider(row))
            s->setPos(int(std::clamp(v, 0L, long(kRows[row].max))));
        copies_.setField(kRows[row].field, v);
        busy_ = 0;
        // Shows what the copy took (a release day stays within the season).
        updateDialog();
    } else {
        // The field shows the value in force.
        e->text(kitFormat("%ld", inForce).c_str());
    }
    setDateToField(row);
    if (why.empty())
        return true;
    zMessage(this, why.c_str(), kCaption, MB_OK | MB_ICONINFORMATION);
    return false;
}

namespace {
// Whether the row's field shows other than its value in force.
bool fieldTyped(const ZatReleaseTool *t, const release *cur, int row)
{
    const long inForce = cur ? ZatReleaseCopies::field(cur, kRows[row].field) : kRows[row].none;
    const zEditLine *e = t->edit(row);
    return e && e->text() != kitFormat("%ld", inForce);
}
} // namespace

bool ZatReleaseTool::takeTypedFields()
{
    for (int r = 0; r < 4; ++r)
        if (fieldTyped(this, copies_.current(), r) && !editChanged(r))
            return false;
    return !graphMediator_ || graphMediator_->takeScheduleTyped();
}

bool ZatReleaseTool::typedUnset() const
{
    const release *cur = copies_.current();
    for (int r = 0; r < 4; ++r)
        if (fieldTyped(this, cur, r))
            return true;
    const ZatScheduleTool *t = graphMediator_ ? graphMediator_->scheduleTool() : nullptr;
    return t && t->typedUnset();
}

void ZatReleaseTool::scrollChanged(int row, int pos)
{
    if (busy_ || row < 0 || row > 3)
        return;
    if (zatEditRefused(this, kCaption, [this] { updateDialog(); }))
        return;
    busy_ = 1;
    if (zEditLine *e = edit(row))
        e->text(kitFormat("%d", pos).c_str());
    if (copies_.current())
        copies_.setField(kRows[row].field, pos);
    busy_ = 0;
    updateDialog();
    setDateToField(row);
}

// ---- create and delete ------------------------------------------------------------------

void ZatReleaseTool::cbCreate()
{
    if (zatEditRefused(this, kCaption))
        return;
    // The new release is shown: what was typed for the one shown is taken first.
    const std::string site = boxText(combo(kSite)), spec = boxText(combo(kSpecies)), stock = boxText(combo(kStock));
    changeRelease([&] {
        switch (copies_.create(site, spec, stock)) {
        case ZatReleaseCopies::NoSite:
            zMessage(this, "Could not find release site", kCaption, MB_OK | MB_ICONINFORMATION);
            return false;
        case ZatReleaseCopies::NoSpecies:
            zMessage(this, "Could not find species", kCaption, MB_OK | MB_ICONINFORMATION);
            return false;
        case ZatReleaseCopies::NoMemory:
            return false;
        case ZatReleaseCopies::Created:
            break;
        }
        return true;
    });
}

void ZatReleaseTool::cbDelete()
{
    if (zatEditRefused(this, kCaption))
        return;
    changeRelease([this] {
        copies_.removeCurrent();
        return true;
    });
}

// ---- writing ----------------------------------------------------------------------------

void ZatReleaseTool::afterWrite()
{
    GOutputsValid_[1] = 0;
    updateDialog();
    if (windowOpeners().redrawMap)
        windowOpeners().redrawMap();
    GEUpdateAllDataTokens_.notify();
}

void ZatReleaseTool::cbApply()
{
    if (isRunning() || !copies_.current() || !takeTypedFields())
        return;
    // Only graph edits not yet written reach the copy here: an Apply without
    // them keeps each day's split over its two half-day steps.
    if (token_ && token_->pending)
        token_->SetData();
    copies_.apply(copies_.currentIndex());
    afterWrite();
    evInvalidate.notify();
}

void ZatReleaseTool::cbApplyAll()
{
    if (isRunning() || !takeTypedFields())
        return;
    if (token_ && token_->pending)
        token_->SetData();
    copies_.applyAll();
    afterWrite();
    evInvalidate.notify();
}

void ZatReleaseTool::cbReset()
{
    if (isRunning() || !copies_.current())
        return;
    copies_.reset(copies_.currentIndex());
    updateDialog();
    evInvalidate.notify();
}

void ZatReleaseTool::cbResetAll()
{
    if (isRunning())
        return;
    copies_.resetAll();
    updateDialog();
    evInvalidate.notify();
}

void ZatReleaseTool::cbOK()
{
    // A value typed and not yet taken (the graph's OK leaves the field
    // its focus) is taken first; one refused keeps the tool open with its
    // box said.
    if (!open_ || !takeTypedFields())
        return;
    open_ = 0;
    saveLocation();
    cbApplyAll();
    destroy();
}

void ZatReleaseTool::cbCancel()
{
    if (!open_)
        return;
    open_ = 0;
    saveLocation();
    // The copies go with the tool: nothing to reload (and nothing is read
    // from the run while a run thread may be using it).
    destroy();
}

void ZatReleaseTool::cbHelp() { zatHelp(72); }

void ZatReleaseTool::cbPurgeAll()
{
    copies_.build();
    ofRunningAlternative_ = runEndDropsEdits();
    updateDialog();
    evInvalidate.notify();
}

void ZatReleaseTool::cbRunStatusChanged()
{
    const bool running = isRunning() != 0;
    if (!running)
        copies_.relink(); // the run may have replaced the releases the copies came from
    for (int id : {ZAT_OK, ZAT_APPLYALL, ZAT_RESETALL})
        if (zWindow *w = control(id))
            w->enable(!running);
    updateDialog();
}

int ZatReleaseTool::command(zCommandEvt *e)
{
    const int id = e->id;
    const int row = rowOfEdit(id);
    if (row >= 0) {
        // Leaving a field for Cancel checks nothing: Cancel drops it.
        if ((e->notifyCode == CN_KILLFOCUS && !zatFocusLeftForCancel(this, e->notifyCode)) ||
            e->notifyCode == CN_RETURN)
            editChanged(row);
        return 1;
    }
    switch (id) {
    case kSite:
    case kSpecies:
    case kStock:
        if (e->notifyCode == CN_SELCHANGE)
            cbComboSelChange();
        return 1;
    case kExisting:
        if (e->notifyCode == CN_SELCHANGE)
            cbComboSelExisting();
        return 1;
    case kCreate: cbCreate(); return 1;
    case kDelete: cbDelete(); return 1;
    case ZAT_OK: cbOK(); return 1;
    case ZAT_CANCEL: cbCancel(); return 1;
    case ZAT_APPLY: cbApply(); return 1;
    case ZAT_RESET: cbReset(); return 1;
    case ZAT_APPLYALL: cbApplyAll(); return 1;
    case ZAT_RESETALL: cbResetAll(); return 1;
    case ZAT_HELP: cbHelp(); return 1;
    case kWithMouse: return 1;
    default: return 0;
    }
}

int ZatReleaseTool::kill()
{
    open_ = 0;
    return 1;
}

zWindow *openReleaseTool(const std::string &site)
{
    if (ZatReleaseTool *t = ZatReleaseTool::instance()) {
        t->show();
        if (!site.empty())
            t->selectRelease(site.c_str());
        return t;
    }
    if (site.empty())
        return new ZatReleaseTool(appWin);
    return new ZatReleaseTool(appWin, site.c_str());
}
