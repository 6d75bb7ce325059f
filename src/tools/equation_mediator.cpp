// Equation editor mediator: boxes, slider rows, curve and the form change.
#include "tools/equation_mediator.h"

#include "app/idc_equation.h"
#include "graphs/equation_dialog.h"
#include "dialogs/value_slider.h"
#include "engine/equation.h"
#include "engine/records.h"
#include "graphs/data/equation_curves.h"
#include "graphs/data/token.h"
#include "graphs/data/token_builder.h"
#include "graphs/graph_layers.h"
#include "graphs/graph_mouse.h"
#include "graphs/graph_pane.h"
#include "graphs/mediator_builder.h"

#include <algorithm>

namespace {
// Sets the busy flag and clears it on every way out.
struct BusyScope {
    // Holds the mediator's busy_ flag: set to 1 on entry and to 0 on every exit. It does not
    // restore an earlier value. The guarded callbacks return early while the flag is set, so
    // widget events fired by the mediator's own changes are ignored.
    int &flag;
    explicit BusyScope(int &f) : flag(f) { flag = 1; }
    ~BusyScope() { flag = 0; }
};
} // namespace

// The order matters: events are registered, the three boxes are made and filled, and the row count
// is set before drawDialog. The graph is then set up, and the list is filled with busy_ set by
// hand.
ZasDialogMedEquationBase::ZasDialogMedEquationBase(idcEquationBase *control, ZatEquationDialogBase *dialog,
                                                   const char *site)
    : ZatDialogMedBase(control, dialog), factory_(ZatEquationFactory::instance()), eqControl_(control),
      eqDialog_(dialog)
{
    RegisterEvents();
    for (unsigned n = 0; n < 3; ++n)
        dialog->addComboBox(n);
    // The form box changes the equation: not while a Monte Carlo run works.
    dialog->lockWhileRunning(dialog->comboBox(2));
    addListItems(site);
    dialog->caption(control->GetCaption());
    // A negative maxParams means as many rows as the widest accepted form. For example, forms
    // showing 3 and 5 parameters give 5 rows, and forms that find_default_eq cannot find count for
    // nothing.
    int rows = control->maxParams;
    if (rows < 0) {
        rows = 0;
        for (int id : control->eqTypes)
            if (const equation *e = find_default_eq(id))
                rows = std::max(rows, e->num_shown);
    }
    dialog->rowCount = rows;
    dialog->drawDialog(30);
    dialog->drawStandardLayout(5000);
    // pane_ may be null; every later use checks it first.
    pane_ = dialog->graphPane();
    setupGraph();
    busy_ = 1;
    listUpdate();
    busy_ = 0;
    dialog->relayout();
}

// Sub-mediators go first. The pane is told to drop the token before the token is deleted, so the
// pane never holds a deleted token.
ZasDialogMedEquationBase::~ZasDialogMedEquationBase()
{
    subs_.clear();
    delete evaluator_;
    evaluator_ = nullptr;
    if (pane_)
        pane_->setToken(nullptr);
    delete token_;
    token_ = nullptr;
}

std::string ZasDialogMedEquationBase::key(int box) { return dialog_->getComboBoxText(box); }

// Returns null unless boxes 0 and 1 both report a selection (a non-negative result when asked with
// -1). Otherwise it returns the control's data for the texts of those two boxes.
datContainer *ZasDialogMedEquationBase::shown()
{
    if (dialog_->selectComboBox(-1, 0) < 0 || dialog_->selectComboBox(-1, 1) < 0)
        return nullptr;
    return eqControl_->GetData(key(0).c_str(), key(1).c_str());
}

// Refills all three boxes and selects the first entry of each, except box 0, which selects `site`
// when it is listed. At the end it records the selections as the baseline for updateEquation.
void ZasDialogMedEquationBase::addListItems(const char *site)
{
    if (busy_)
        return;
    BusyScope b(busy_);
    for (unsigned n = 0; n < 3; ++n)
        dialog_->clearComboBox(n);
    // Box 1: species, then stocks.
    int anyKey1 = 0;
    if (eqControl_->selBySpecies()) {
        // The loop stops at the smaller of num_specs and spec_names.size(), so neither one can
        // overrun the other.
        for (int i = 0; i < num_specs && i < int(spec_names.size()); ++i)
            dialog_->addComboBoxText(spec_names[size_t(i)].c_str(), 1);
        anyKey1 = 1;
    }
    if (eqControl_->selByStock()) {
        for (const auto &s : stocks)
            dialog_->addComboBoxText(s->name.c_str(), 1);
        anyKey1 = 1;
    }
    // When neither species nor stocks apply, one placeholder entry stands in box 1 and the box is
    // shown with 0.
    if (!anyKey1) {
        dialog_->addComboBoxText("all species", 1);
        dialog_->showComboBox(0, 1);
    }
    // Box 0: the sites.
    std::vector<std::string> sites;
    // Only the first matching kind applies, checked in order: powerhouse, dam, reach.
    if (eqControl_->selByPowerhouse()) {
        for (river_segment *s : phouses)
            sites.push_back(s->seg_name);
    } else if (eqControl_->selByDam()) {
        for (river_segment *s : dams)
            sites.push_back(s->seg_name);
    } else if (eqControl_->selByReach()) {
        // Walks the segment chain from river_mouth through next and keeps the reach segments only.
        for (river_segment *s = river_mouth; s; s = s->next)
            if (s->seg_type == REACH_SEG)
                sites.push_back(s->seg_name);
    }
    int first = 0;
    if (sites.empty()) {
        dialog_->addComboBoxText("all dams", 0);
        dialog_->showComboBox(0, 0);
    } else {
        for (size_t i = 0; i < sites.size(); ++i) {
            dialog_->addComboBoxText(sites[i].c_str(), 0);
            // There is no break, so with duplicate names the last match wins. A null or unlisted
            // site leaves `first` at 0.
            if (site && sites[i] == site)
                first = int(i);
        }
    }
    // Box 2: the forms the control accepts.
    for (int id : eqControl_->eqTypes)
        if (const equation *e = find_default_eq(id))
            dialog_->addComboBoxText(e->display_name ? e->display_name : "", 2);
    // With at most one form there is nothing to choose, so box 2 is shown with 0.
    if (eqControl_->eqTypes.size() <= 1)
        dialog_->showComboBox(0, 2);
    dialog_->selectComboBox(first, 0);
    dialog_->selectComboBox(0, 1);
    dialog_->selectComboBox(0, 2);
    for (unsigned n = 0; n < 3; ++n)
        selections_[n] = dialog_->selectComboBox(-1, n);
}

// Replaces the graph token and the evaluator for container `c`. The pane is cleared before the old
// token is deleted. The evaluator is built from the form id in getInt(0).
void ZasDialogMedEquationBase::newToken(datContainer *c)
{
    if (pane_)
        pane_->setToken(nullptr);
    delete token_;
    token_ = ZatGraphDataTokenBuilder::instance()->getToken(eqControl_->dialogId, c);
    if (token_)
        token_->inputFlag = 1;
    if (pane_)
        pane_->setToken(token_);
    delete evaluator_;
    evaluator_ = factory_->BuildEquation(c->getInt(0));
}

// Does nothing without shown data. Otherwise it builds the token, selects the matching form in box
// 2, and, only when a pane exists, creates and registers the six drawing layers.
void ZasDialogMedEquationBase::setupGraph()
{
    datContainer *c = shown();
    if (!c)
        return;
    newToken(c);
    for (size_t i = 0; i < eqControl_->eqTypes.size(); ++i)
        if (eqControl_->eqTypes[i] == c->getInt(0)) {
            dialog_->selectComboBox(int(i), 2);
            break;
        }
    if (!pane_)
        return;
    ZatGraphSubMediator *layers[] = {
        new ZasGraphMedDrawLines(pane_), new ZasGraphMedDrawAxisYD(pane_), new ZasGraphMedDrawAxisXI(pane_),
        new ZasGraphMedDrawText(pane_),  new ZasGraphMedZoom(pane_, nullptr),
        new ZasGraphMedPosition(pane_, nullptr, eqDialog_),
    };
    for (ZatGraphSubMediator *s : layers) {
        s->RegisterEvents();
        insertSubMediator(s);
    }
    pane_->relayout();
}

void ZasDialogMedEquationBase::insertSubMediator(ZatGraphSubMediator *sub) { subs_.emplace_back(sub); }

// Removes every sub-mediator of kind isA. The index advances only when nothing was erased, so
// adjacent matches are all removed.
void ZasDialogMedEquationBase::removeSubMediator(int isA)
{
    for (size_t i = 0; i < subs_.size();) {
        if (subs_[i]->isA() == isA)
            subs_.erase(subs_.begin() + long(i));
        else
            ++i;
    }
}

// Container layout used here: getInt(2) is the parameter count n. Parameter k keeps its value at
// getDouble(3k), its slider range at 3k+1 and 3k+2, and its label at getString(3+k). For example,
// k=2 reads the value at 6, the range 7 to 8, and label 5.
void ZasDialogMedEquationBase::listUpdate()
{
    std::unique_ptr<ZatItemIterator> it{dialog_->getItemIterator()};
    datContainer *c = shown();
    // With no data, only the value controls are hidden; the labels keep their text.
    if (!c) {
        while (it && (true)) {
            ZatItem *item = it->next();
            if (!item)
                break;
            if (item->role == ZAT_ROLE_VALUE)
                item->control->hide();
        }
        return;
    }
    if (const equation *d = find_default_eq(c->getInt(0)))
        eqDialog_->setDividerParam(d->index);
    else
        eqDialog_->setDividerParam(-1);
    const int n = c->getInt(2);
    while (it) {
        ZatItem *item = it->next();
        if (!item)
            break;
        const int k = item->id;
        if (item->role == ZAT_ROLE_VALUE) {
            auto *s = dynamic_cast<ZatTrelkSlider *>(item->control);
            // Value items with id at least n, or that are not sliders, are hidden, so a form with
            // fewer parameters shows fewer rows.
            if (s && k < n) {
                s->setRange(c->getDouble(3 * k + 1), c->getDouble(3 * k + 2));
                s->showModelValue(c->getDouble(3 * k));
                s->show();
            } else {
                item->control->hide();
            }
        } else if (item->role == ZAT_ROLE_LABEL) {
            if (k < n) {
                static_cast<zStaticText *>(item->control)->text(c->getString(3 + k).c_str());
                item->control->show();
            } else {
                item->control->hide();
            }
        }
    }
    for (size_t i = 0; i < eqControl_->eqTypes.size(); ++i)
        if (eqControl_->eqTypes[i] == c->getInt(0)) {
            dialog_->selectComboBox(int(i), 2);
            break;
        }
    updateEquation();
    updateGraph();
}

// Rebuilds the token only when a box selection differs from the recorded one, or when there is no
// token yet.
void ZasDialogMedEquationBase::updateEquation()
{
    datContainer *c = shown();
    if (!c)
        return;
    int now[3];
    for (unsigned n = 0; n < 3; ++n)
        now[n] = dialog_->selectComboBox(-1, n);
    if (now[0] == selections_[0] && now[1] == selections_[1] && now[2] == selections_[2] && token_)
        return;
    for (int n = 0; n < 3; ++n)
        selections_[n] = now[n];
    newToken(c);
}

// The evaluator fills the token from the data. The dirty mark then mirrors the container's
// modified flag, so unapplied edits show.
void ZasDialogMedEquationBase::updateGraph()
{
    datContainer *c = shown();
    if (!c || !token_)
        return;
    if (evaluator_)
        evaluator_->process(c, token_);
    if (c->modified)
        token_->setDirty();
    else
        token_->clearDirty();
    if (pane_) {
        pane_->relayout();
        pane_->invalidate();
    }
}

// Attaches the slider's change event to _cbEditSliderDoubleModified on this mediator, then fills
// the item with the same index layout as listUpdate.
void ZasDialogMedEquationBase::cbControlRegistration(ZatItem *item)
{
    datContainer *c = shown();
    if (!c)
        return;
    const int k = item->id;
    if (item->role == ZAT_ROLE_VALUE) {
        if (auto *s = dynamic_cast<ZatTrelkSlider *>(item->control)) {
            s->evChanged.attach(
                new utMaplet2<const double, const int>(&ZatDialogMedBase::_cbEditSliderDoubleModified, this));
            s->setRange(c->getDouble(3 * k + 1), c->getDouble(3 * k + 2));
            s->showModelValue(c->getDouble(3 * k));
            s->show();
        }
    } else if (item->role == ZAT_ROLE_LABEL) {
        static_cast<zStaticText *>(item->control)->text(c->getString(3 + k).c_str());
        item->control->show();
    }
}

// When the edit is refused, cbInvalidate runs instead and the cache is not touched. The keys are
// copied into strings first so that their c_str pointers stay valid through ModifyCache.
void ZasDialogMedEquationBase::cbEditSliderDoubleModified(const double value, const int k)
{
    if (busy_)
        return;
    if (zatEditRefused(dialog_, dialog_->caption(), [this] { cbInvalidate(); }))
        return;
    BusyScope b(busy_);
    const std::string k0 = key(0), k1 = key(1);
    eqControl_->ModifyCache(k, 0, 0, value, k0.c_str(), k1.c_str(), deltaMode_);
    updateGraph();
}

// Handles a change of form in box 2.
void ZasDialogMedEquationBase::cbStaticComboBox3(const int)
{
    if (busy_)
        return;
    // The box shows the form in force again.
    if (zatEditRefused(dialog_, dialog_->caption(), [this] { cbInvalidate(); }))
        return;
    const int sel = dialog_->selectComboBox(-1, 2);
    if (dialog_->selectComboBox(-1, 0) < 0 || dialog_->selectComboBox(-1, 1) < 0 || sel < 0 ||
        sel >= int(eqControl_->eqTypes.size()))
        return;
    datContainer *c = shown();
    if (!c)
        return;
    const int t = eqControl_->eqTypes[size_t(sel)];
    // Choosing the form already in force changes nothing.
    if (t == c->getInt(0))
        return;
    const std::string k0 = key(0), k1 = key(1);
    // When the model's own data already uses the chosen form, cbReset restores those parameters
    // instead of the defaults.
    std::unique_ptr<datContainer> fresh(eqControl_->GetULData(k0.c_str(), k1.c_str()));
    if (fresh && fresh->getInt(0) == t) {
        // The model already uses this form: its own parameters come back.
        cbReset(0);
        return;
    }
    const equation *d = find_default_eq(t);
    if (!d)
        return;
    // Otherwise `c` is filled from the chosen form's default equation and marked modified.
    // Listeners are told through evCacheChanged.
    eqControl_->GetEquationData(d, c);
    c->modified = 1;
    eqControl_->evCacheChanged.notify();
}

// The notify runs after the busy scope closes, so callbacks it triggers on this mediator are not
// skipped.
void ZasDialogMedEquationBase::cbApply(const int)
{
    if (busy_)
        return;
    datContainer *c = nullptr;
    {
        BusyScope b(busy_);
        c = shown();
        if (c)
            eqControl_->ApplyData(c);
    }
    if (c)
        eqControl_->evCacheChanged.notify();
}

void ZasDialogMedEquationBase::cbApplyAll(const int)
{
    if (busy_)
        return;
    {
        BusyScope b(busy_);
        eqControl_->ApplyCache();
    }
    eqControl_->evCacheChanged.notify();
}

// Clears the cache entry of the shown data, then refills the rows while still marked busy.
void ZasDialogMedEquationBase::cbReset(const int)
{
    if (busy_)
        return;
    BusyScope b(busy_);
    datContainer *c = shown();
    if (!c)
        return;
    eqControl_->ClearCache(c);
    listUpdate();
}

// Opens the token's help page when a token exists, else the control's.
void ZasDialogMedEquationBase::cbHelp(const int)
{
    zatHelp(token_ ? token_->helpPage : eqControl_->helpPage);
}

// Returns null when no equation control answers requestId. Otherwise it opens the large or small
// dialog resource and wires a mediator to it. Two request ids get extra graph or label setup.
zWindow *zasOpenEquationDialog(zWindow *parent, int requestId, const char *site, int large)
{
    idcEquationBase *control = findEquationControl(requestId);
    if (!control)
        return nullptr;
    auto *dialog = new ZatEquationDialogBase(parent, zResId(large ? 822 : 833));
    new ZasDialogMedEquationBase(control, dialog, site);
    if (requestId == 4304 && dialog->graphPane())
        dialog->graphPane()->drawMethod(2);
    if (requestId == 4352)
        dialog->showPositionDateLabel(5);
    return dialog;
}

// Makes zasOpenEquationDialog the builder's maker for equation dialogs.
void registerEquationEditors() { ZasMediatorBuilder::equationMaker_ = &zasOpenEquationDialog; }
