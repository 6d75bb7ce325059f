// Graph mediators: token and layers of one graph window, reload, follow,
// save and help; the edit buttons of editable graphs; the species choice
// of passage histograms.
#include "graphs/graph_mediator.h"

#include "app/data_control.h"
#include "app/q1main.h"
#include "dialogs/dialog_base.h"
#include "engine/records.h"
#include "graphs/data/editable_token.h"
#include "graphs/data/token.h"
#include "graphs/graph_dialog.h"
#include "graphs/graph_pane.h"
#include "graphs/schedule_tool.h"
#include "kit/app.h"

#include <string>

// Ties one graph window to its data token: the graph mediator hands the token to the pane and the
// window, refills it on a reload, on the pointer passing another site of its map object type, or
// on the user's choice, and owns it until it is destroyed. Drawing layers attach themselves to the
// pane's draw event and are kept by the mediator. The editable mediator routes the seven edit
// buttons and a single schedule tool to its editable token. The species mediator fills the species
// box and refills the token for the species chosen. Series 1 and 2 are blue, 3 black, 4 green, and
// every other index red.
zColor graphSeriesColour(int i)
{
    switch (i) {
    case 1: case 2: return zColor(0, 0, 255);
    case 3: return zColor(0, 0, 0);
    case 4: return zColor(0, 255, 0);
    default: return zColor(255, 0, 0);
    }
}

// ---- layer base --------------------------------------------------------------

ZatGraphSubMediator::~ZatGraphSubMediator() { ZatGraphSubMediator::DetachEvents(); }

// DetachEvents detaches with a key built from the same function and receiver, so the two must stay
// matched.
void ZatGraphSubMediator::RegisterEvents() { pane->evDraw.attach(new utMaplet0(&ZatGraphSubMediator::_evDraw, this)); }

void ZatGraphSubMediator::DetachEvents()
{
    utMaplet0 key(&ZatGraphSubMediator::_evDraw, this);
    pane->evDraw.detach(&key);
}

void ZatGraphSubMediator::_evDraw(void *r) { static_cast<ZatGraphSubMediator *>(r)->evDraw(); }

// ---- graph mediator --------------------------------------------------------------

ZatGraphMediator::ZatGraphMediator(ZatGraphDialog *window, ZatGraphDataToken *token)
    : window_(window), pane_(window->pane()), token_(token), broadcaster_(ZatGraphUpdateMed::instance().get())
{
    // Pane and window get the token before scaleUpdated, which shows the token's y limits.
    pane_->setToken(token_);
    window_->setDataToken(token_);
    window_->scaleUpdated();
    RegisterEvents();
    DrawLabels();
    pane_->invalidate();
}

// The mediator owns the token: the layers are cleared before it is deleted.
ZatGraphMediator::~ZatGraphMediator()
{
    DetachEvents();
    subs_.clear();
    delete token_;
}

void ZatGraphMediator::RegisterEvents()
{
    broadcaster_->evUpdate.attach(new ZatGraphUpdateMed::UpdateMaplet(&ZatGraphMediator::_cbGraphUpdate, this));
    window_->evRemove.attach(new utMaplet0(&ZatGraphMediator::_cbRemove, this));
    window_->evSave.attach(new utMaplet0(&ZatGraphMediator::_cbSave, this));
    window_->evHelp.attach(new utMaplet0(&ZatGraphMediator::_cbHelp, this));
    GEUpdateAllDataTokens_.attach(new utMaplet0(&ZatGraphMediator::_cbReload, this));
}

void ZatGraphMediator::DetachEvents()
{
    ZatGraphUpdateMed::UpdateMaplet upd(&ZatGraphMediator::_cbGraphUpdate, this);
    broadcaster_->evUpdate.detach(&upd);
    utMaplet0 remove(&ZatGraphMediator::_cbRemove, this), save(&ZatGraphMediator::_cbSave, this),
        help(&ZatGraphMediator::_cbHelp, this), reload(&ZatGraphMediator::_cbReload, this);
    window_->evRemove.detach(&remove);
    window_->evSave.detach(&save);
    window_->evHelp.detach(&help);
    GEUpdateAllDataTokens_.detach(&reload);
}

void ZatGraphMediator::insertSubMediator(ZatGraphSubMediator *sub) { subs_.emplace_back(sub); }

// The index only advances when nothing was erased, so the element that slides into place is
// checked too; every layer of that kind goes.
void ZatGraphMediator::removeSubMediator(int isA)
{
    for (size_t i = 0; i < subs_.size();) {
        if (subs_[i]->isA() == isA)
            subs_.erase(subs_.begin() + long(i));
        else
            ++i;
    }
}

// Detaching first stops further callbacks; pane and window drop the token before the destructor
// deletes it. Nothing may use this object after the delete.
void ZatGraphMediator::cbRemove()
{
    DetachEvents();
    pane_->setToken(nullptr);
    window_->setDataToken(nullptr);
    evRemoved.notify(this);
    delete this;
}

void ZatGraphMediator::showRefilled()
{
    window_->scaleUpdated();
    const std::string &title = token_->getGraphTitle();
    window_->setTitleLabel(title.c_str());
    window_->caption(title.c_str());
    pane_->invalidate();
}

// Fixed-data tokens are not refilled, but refilled stays 1, so their scale and title are still
// shown again.
void ZatGraphMediator::cbReload()
{
    if (!token_)
        return;
    int refilled = 1;
    if (!token_->fixedData) {
        // The key is cleared for Fill and restored only if Fill left it empty: key "A", a failed
        // Fill that sets nothing, and the key is "A" again.
        std::string key = token_->key;
        token_->key.clear();
        refilled = token_->Fill(key.c_str(), nullptr);
        // A token that did not refill keeps its site.
        if (token_->key.empty())
            token_->key = key;
    }
    if (refilled)
        showRefilled();
}

// Follows only when follow is on, for the token's own map object type and a site other than the
// one shown; the window is only updated when Fill reports success.
void ZatGraphMediator::cbGraphUpdate(const char *name, const int type)
{
    if (!window_->follow() || !token_ || !name || type != token_->mapObjectType || token_->key == name)
        return;
    if (token_->Fill(name, nullptr))
        showRefilled();
}

void ZatGraphMediator::cbSave()
{
    if (token_)
        token_->fileSave(window_);
}

void ZatGraphMediator::cbHelp()
{
    if (!token_)
        return;
    zatHelp(token_->helpPage);
}

void ZatGraphMediator::DrawLabels()
{
    for (size_t i = 0; i < token_->legends.size(); ++i)
        window_->addLegendLabel(token_->legends[i].c_str(), graphSeriesColour(int(i)), -1);
    window_->setTitleLabel(token_->getGraphTitle().c_str());
}

void ZatGraphMediator::_cbRemove(void *r) { static_cast<ZatGraphMediator *>(r)->cbRemove(); }
void ZatGraphMediator::_cbGraphUpdate(void *r, const char *name, const int type)
{
    static_cast<ZatGraphMediator *>(r)->cbGraphUpdate(name, type);
}
void ZatGraphMediator::_cbReload(void *r) { static_cast<ZatGraphMediator *>(r)->cbReload(); }
void ZatGraphMediator::_cbSave(void *r) { static_cast<ZatGraphMediator *>(r)->cbSave(); }
void ZatGraphMediator::_cbHelp(void *r) { static_cast<ZatGraphMediator *>(r)->cbHelp(); }

// ---- editable graph mediator --------------------------------------------------------

namespace {
// Turns a member function into a plain callback taking the receiver; each handler gets its own
// function pointer, which is what the detach keys match on.
template <void (ZatEditGraphMediator::*M)()> void call(void *r) { (static_cast<ZatEditGraphMediator *>(r)->*M)(); }
using EM = ZatEditGraphMediator;
struct EditHandler {
    utImplicit0 ZatGraphDialog::*event;
    void (*fn)(void *);
};
// Registration and detaching both walk this one table, so the seven button events always stay
// paired.
const EditHandler kEditHandlers[] = {
    {&ZatGraphDialog::evOK, &call<&EM::cbOK>},           {&ZatGraphDialog::evCancel, &call<&EM::cbCancel>},
    {&ZatGraphDialog::evApply, &call<&EM::cbApply>},     {&ZatGraphDialog::evReset, &call<&EM::cbReset>},
    {&ZatGraphDialog::evApplyAll, &call<&EM::cbApplyAll>}, {&ZatGraphDialog::evResetAll, &call<&EM::cbResetAll>},
    {&ZatGraphDialog::evSchedule, &call<&EM::cbSchedule>},
};
} // namespace

ZatEditGraphMediator::ZatEditGraphMediator(ZatGraphDialog *window, ZatEditGraphDataToken *token)
    : ZatGraphMediator(window, token), editToken_(token)
{
    // Called by name here, because the base constructor's call reaches only the base registration.
    ZatEditGraphMediator::RegisterEvents();
}

ZatEditGraphMediator::~ZatEditGraphMediator()
{
    ZatEditGraphMediator::DetachEvents();
    // evClosing is detached and tool_ cleared before destroy, so cbSchedToolRemove cannot run
    // against a half-destroyed mediator.
    if (tool_) {
        utMaplet0 key(&call<&EM::cbSchedToolRemove>, this);
        tool_->evClosing.detach(&key);
        ZatScheduleTool *t = tool_;
        tool_ = nullptr;
        t->destroy();
    }
}

void ZatEditGraphMediator::RegisterEvents()
{
    for (const EditHandler &h : kEditHandlers)
        (window_->*h.event).attach(new utMaplet0(h.fn, this));
    editToken_->evInvalidate.attach(new utMaplet0(&call<&EM::cbInvalidate>, this));
    // Editable graphs follow their token's cache instead of every reload.
    utMaplet0 reload(&ZatGraphMediator::_cbReload, this);
    GEUpdateAllDataTokens_.detach(&reload);
}

void ZatEditGraphMediator::DetachEvents()
{
    for (const EditHandler &h : kEditHandlers) {
        utMaplet0 key(h.fn, this);
        (window_->*h.event).detach(&key);
    }
    utMaplet0 inv(&call<&EM::cbInvalidate>, this);
    editToken_->evInvalidate.detach(&inv);
}

// OK, Apply and Apply All all take the schedule tool's typed range first; OK and Apply then do the
// same on the token.
void ZatEditGraphMediator::cbOK() { taking(&ZatEditGraphMediator::okTaken); }
void ZatEditGraphMediator::cbApply() { taking(&ZatEditGraphMediator::applyTaken); }
void ZatEditGraphMediator::cbApplyAll() { taking(&ZatEditGraphMediator::applyAllTaken); }

void ZatEditGraphMediator::taking(void (ZatEditGraphMediator::*then)())
{
    // The schedule tool edits the graph's series: a range typed into it
    // and not set is set first, or refused with its box, both windows
    // then staying open (OK closes nothing).
    if (!takeScheduleTyped()) {
        window_->keepOpen();
        return;
    }
    (this->*then)();
}

// Without a tool, nothing is typed, so the action goes ahead.
bool ZatEditGraphMediator::takeScheduleTyped() { return !tool_ || tool_->takeTyped(); }
void ZatEditGraphMediator::okTaken() { editToken_->Apply(); }
void ZatEditGraphMediator::applyTaken() { editToken_->Apply(); }
void ZatEditGraphMediator::applyAllTaken() { editToken_->ApplyAll(); }
// Cancel and Reset alike discard the token's edits; Cancel never consults the schedule tool.
void ZatEditGraphMediator::cbCancel() { editToken_->Reset(); }
void ZatEditGraphMediator::cbReset() { editToken_->Reset(); }
void ZatEditGraphMediator::cbResetAll() { editToken_->ResetAll(); }

void ZatEditGraphMediator::cbGraphUpdate(const char *name, const int type)
{
    // The range belongs to the site shown: the pointer passing another
    // site does not carry it there (OK, Apply and Apply All take it).
    if (tool_ && tool_->typedUnset())
        return;
    ZatGraphMediator::cbGraphUpdate(name, type);
}

// One tool per mediator: a second press shows the open tool instead of making another.
void ZatEditGraphMediator::cbSchedule()
{
    if (tool_) {
        tool_->show();
        return;
    }
    tool_ = new ZatScheduleTool(window_, editToken_);
    tool_->evClosing.attach(new utMaplet0(&call<&EM::cbSchedToolRemove>, this));
}

// The token's values changed, so the pane is redrawn and its y limits are shown again.
void ZatEditGraphMediator::cbInvalidate()
{
    pane_->invalidate();
    window_->scaleUpdated();
}

// The tool closes itself; forgetting it keeps the destructor from destroying it a second time.
void ZatEditGraphMediator::cbSchedToolRemove() { tool_ = nullptr; }

// ---- species graph mediator ----------------------------------------------------------

ZasGraphSpeciesMediator::ZasGraphSpeciesMediator(ZatGraphDialog *window, ZatGraphDataToken *token)
    : ZatGraphMediator(window, token)
{
    // Bounded by both num_specs and the name list, so a shorter list is never overrun; "All" is
    // appended last.
    for (int i = 0; i < num_specs && i < int(spec_names.size()); ++i)
        window_->addComboBoxText(spec_names[i].c_str());
    window_->addComboBoxText("All");
    if (zComboBoxBase *box = window_->comboBox()) {
        // find gives a negative result when the text is missing, and then nothing is selected.
        int all = box->find("All");
        if (all >= 0)
            window_->selectComboBox(all);
    }
    ZasGraphSpeciesMediator::RegisterEvents();
}

ZasGraphSpeciesMediator::~ZasGraphSpeciesMediator() { ZasGraphSpeciesMediator::DetachEvents(); }

void ZasGraphSpeciesMediator::RegisterEvents()
{
    window_->evCombobox.attach(new utMaplet0(&ZasGraphSpeciesMediator::_cbCombobox, this));
}

void ZasGraphSpeciesMediator::DetachEvents()
{
    utMaplet0 key(&ZasGraphSpeciesMediator::_cbCombobox, this);
    window_->evCombobox.detach(&key);
}

void ZasGraphSpeciesMediator::_cbCombobox(void *r) { static_cast<ZasGraphSpeciesMediator *>(r)->cbCombobox(); }

void ZasGraphSpeciesMediator::cbCombobox()
{
    std::string text;
    // Stops when no text is read, when there is no token, or when the species is already the
    // token's, so re-choosing it does not refill.
    if (window_->getComboBoxText(text, -1) < 0 || !token_ || token_->species == text)
        return;
    // A null name keeps the token's site and changes only the species.
    token_->Fill(nullptr, text.c_str());
    const std::string &title = token_->getGraphTitle();
    window_->setTitleLabel(title.c_str());
    window_->caption(title.c_str());
    pane_->invalidate();
    window_->scaleUpdated();
}

void ZasGraphSpeciesMediator::cbGraphUpdate(const char *name, const int type)
{
    // Same filter as the base mediator.
    if (!window_->follow() || !token_ || !name || type != token_->mapObjectType || token_->key == name)
        return;
    token_->Fill(name, nullptr);
    // Unlike the base mediator, the window is updated whatever Fill returns.
    showRefilled();
}
