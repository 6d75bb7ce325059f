// The release graph (see release_graph.h).
#include "tools/release_graph.h"

#include "graphs/data/release_token.h"
#include "graphs/graph_dialog.h"
#include "graphs/graph_layers.h"
#include "graphs/graph_pane.h"
#include "graphs/mediator_builder.h"
#include "kit/window.h"

namespace {

// This turns a member function into a plain callback that takes the object pointer. Each
// instantiation is a single function, so DetachEvents() can rebuild the same pointer that
// RegisterEvents() attached.
template <void (ZasReleaseEGM::*M)()> void call(void *r) { (static_cast<ZasReleaseEGM *>(r)->*M)(); }
// OK, Apply and Apply All are the editable base's own, the step every
// editable graph's takes.
template <void (ZatEditGraphMediator::*M)()> void taking(void *r) { (static_cast<ZasReleaseEGM *>(r)->*M)(); }
using RM = ZasReleaseEGM;
using EM = ZatEditGraphMediator;
// Both RegisterEvents() and DetachEvents() walk kButtons, which keeps every attach paired with a
// detach.
struct Handler {
    utImplicit0 ZatGraphDialog::*event;
    void (*fn)(void *);
};
// The window's buttons act once, through the tool (the editable base's own
// button handlers are not connected); Schedule stays with the base.
const Handler kButtons[] = {
    {&ZatGraphDialog::evOK, &taking<&EM::cbOK>},             {&ZatGraphDialog::evCancel, &call<&RM::cbCancel>},
    {&ZatGraphDialog::evApply, &taking<&EM::cbApply>},       {&ZatGraphDialog::evReset, &call<&RM::cbReset>},
    {&ZatGraphDialog::evApplyAll, &taking<&EM::cbApplyAll>}, {&ZatGraphDialog::evResetAll, &call<&RM::cbResetAll>},
};

using P1 = utMaplet1<const zPoint>;
using R1 = utMaplet1<const zRect>;
// This does the same as call, but for the draw-data layer's point and rect handlers.
template <void (ZasReleaseMedDrawData::*M)(const zPoint)> void onPoint(void *r, const zPoint p)
{
    (static_cast<ZasReleaseMedDrawData *>(r)->*M)(p);
}
template <void (ZasReleaseMedDrawData::*M)(const zRect)> void onRect(void *r, const zRect a)
{
    (static_cast<ZasReleaseMedDrawData *>(r)->*M)(a);
}
// The right-button drag and area selection go straight to the base draw-data handlers, with no
// writability check.
void movedR(void *r, const zPoint p) { static_cast<ZasGraphMedDrawData *>(r)->evMouseMovedRButtonPressed(p); }
void areaR(void *r, const zRect a) { static_cast<ZasGraphMedDrawData *>(r)->evRButtonAreaSelection(a); }
using DD = ZasReleaseMedDrawData;

} // namespace

// ---- mediator ---------------------------------------------------------------------------

ZasReleaseEGM::ZasReleaseEGM(ZatGraphDialog *window, ZasReleaseEGDT *token, ZasReleaseEditor *tool)
    : ZatEditGraphMediator(window, token), releaseToken_(token), tool_(tool)
{
    // The base connected its own buttons and the token's refill; this
    // window's buttons go to the tool instead.
    ZatEditGraphMediator::DetachEvents();
    pane_->drawMethod(2);
    // The layers are registered and inserted in the order of this array.
    ZatGraphSubMediator *layers[] = {
        new ZasGraphMedDrawLines(pane_),
        new ZasGraphMedDrawAxisYD(pane_),
        new ZasGraphMedDrawAxisXI(pane_),
        new ZasGraphMedZoom(pane_, window_),
        new ZasGraphMedPosition(pane_, window_, nullptr),
        new ZasReleaseMedDrawData(pane_, token),
    };
    for (ZatGraphSubMediator *s : layers) {
        s->RegisterEvents();
        insertSubMediator(s);
    }
    // The call is qualified, so this class's own connections are made even while the object is
    // still being built.
    ZasReleaseEGM::RegisterEvents();
}

ZasReleaseEGM::~ZasReleaseEGM() { ZasReleaseEGM::DetachEvents(); }

void ZasReleaseEGM::RegisterEvents()
{
    for (const Handler &h : kButtons)
        (window_->*h.event).attach(new utMaplet0(h.fn, this));
    window_->evSchedule.attach(new utMaplet0(&call<&RM::cbScheduleForward>, this));
    // Without a tool, there is no removal event to follow.
    if (tool_)
        tool_->evRemove.attach(new utMaplet0(&call<&RM::cbReltoolRemove>, this));
    releaseToken_->evInvalidate.attach(new utMaplet0(&call<&RM::cbInvalidate>, this));
    // A refill of the token also redraws, just as an invalidation does.
    releaseToken_->evFilled.attach(new utMaplet0(&call<&RM::cbInvalidate>, this));
}

void ZasReleaseEGM::DetachEvents()
{
    for (const Handler &h : kButtons) {
        // The key is built from the same callback and object as the one attached for that button.
        utMaplet0 key(h.fn, this);
        (window_->*h.event).detach(&key);
    }
    utMaplet0 sched(&call<&RM::cbScheduleForward>, this);
    window_->evSchedule.detach(&sched);
    if (tool_) {
        utMaplet0 removed(&call<&RM::cbReltoolRemove>, this);
        tool_->evRemove.detach(&removed);
    }
    utMaplet0 inval(&call<&RM::cbInvalidate>, this);
    releaseToken_->evInvalidate.detach(&inval);
    releaseToken_->evFilled.detach(&inval);
}

// Schedule keeps the editable base's behaviour.
void ZasReleaseEGM::cbScheduleForward() { cbSchedule(); }

void ZasReleaseEGM::okTaken()
{
    // closing_ stops a second OK or Cancel from acting while one is in progress. If the tool goes
    // away during cbOK(), cbReltoolRemove() sees closing_ set and only forgets the tool.
    if (closing_ || !tool_)
        return;
    closing_ = 1;
    tool_->cbOK();
    // A tool still there refused a value typed into it: both stay open.
    // (One whose going waits for the end of its own event closes this
    // window then, as its removal does.)
    if (tool_) {
        closing_ = 0;
        window_->keepOpen();
    }
}

void ZasReleaseEGM::cbCancel()
{
    // closing_ stays set, so later presses are ignored and the tool's removal only clears tool_.
    if (closing_ || !tool_)
        return;
    closing_ = 1;
    tool_->cbCancel();
}

// With the tool gone, the Apply, Reset, Apply All and Reset All buttons do nothing.
void ZasReleaseEGM::applyTaken()
{
    if (tool_)
        tool_->cbApply();
}
void ZasReleaseEGM::cbReset()
{
    if (tool_)
        tool_->cbReset();
}
void ZasReleaseEGM::applyAllTaken()
{
    if (tool_)
        tool_->cbApplyAll();
}
void ZasReleaseEGM::cbResetAll()
{
    if (tool_)
        tool_->cbResetAll();
}

// The base redraws the graph.
void ZasReleaseEGM::cbInvalidate() { ZatEditGraphMediator::cbInvalidate(); }

void ZasReleaseEGM::cbReltoolRemove()
{
    // The tool is being destroyed: forget it before anything else runs.
    utMaplet0 removed(&call<&RM::cbReltoolRemove>, this);
    // The callback is detached and tool_ cleared first, so nothing forwards to the tool while it
    // is being destroyed.
    tool_->evRemove.detach(&removed);
    tool_ = nullptr;
    // When OK or Cancel started the closing, this window is left alone here.
    if (closing_)
        return;
    closing_ = 1;
    window_->destroy(); // its removal deletes this mediator and the token
}

// ---- mouse layer ------------------------------------------------------------------------

ZasReleaseMedDrawData::ZasReleaseMedDrawData(ZatGraphPane *pane, ZasReleaseEGDT *token)
    : ZasGraphMedDrawData(pane, token), releaseToken_(token)
{
    ZasReleaseMedDrawData::RegisterEvents();
}

ZasReleaseMedDrawData::~ZasReleaseMedDrawData() { ZasReleaseMedDrawData::DetachEvents(); }

void ZasReleaseMedDrawData::RegisterEvents()
{
    // Detaching first means a second registration does not attach the handlers twice.
    ZasReleaseMedDrawData::DetachEvents();
    pane->evLButtonPressed.attach(new P1(&onPoint<&DD::onLButtonPressed>, this));
    pane->evMouseMovedLButtonPressed.attach(new P1(&onPoint<&DD::onMovedLButtonPressed>, this));
    pane->evMouseMovedRButtonPressed.attach(new P1(&movedR, this));
    pane->evLButtonAreaSelection.attach(new R1(&onRect<&DD::onLButtonAreaSelection>, this));
    pane->evRButtonAreaSelection.attach(new R1(&areaR, this));
}

void ZasReleaseMedDrawData::DetachEvents()
{
    // The base layer's handlers are removed along with this layer's.
    ZasGraphMedDrawData::DetachEvents();
    P1 a(&onPoint<&DD::onLButtonPressed>, this), b(&onPoint<&DD::onMovedLButtonPressed>, this), c(&movedR, this);
    R1 d(&onRect<&DD::onLButtonAreaSelection>, this), e(&areaR, this);
    pane->evLButtonPressed.detach(&a);
    pane->evMouseMovedLButtonPressed.detach(&b);
    pane->evMouseMovedRButtonPressed.detach(&c);
    pane->evLButtonAreaSelection.detach(&d);
    pane->evRButtonAreaSelection.detach(&e);
}

void ZasReleaseMedDrawData::onLButtonPressed(const zPoint p)
{
    // Left-button edits reach the base only while the token can be written, so a read-only graph
    // cannot be changed by dragging.
    if (releaseToken_->isWritable())
        evLButtonPressed(p);
}

void ZasReleaseMedDrawData::onMovedLButtonPressed(const zPoint p)
{
    if (releaseToken_->isWritable())
        evMouseMovedLButtonPressed(p);
}

void ZasReleaseMedDrawData::onLButtonAreaSelection(const zRect r)
{
    if (releaseToken_->isWritable())
        evLButtonAreaSelection(r);
}

// ---- window -----------------------------------------------------------------------------

ZasReleaseEGM *zasOpenReleaseGraph(ZasReleaseEditor *tool, ZasReleaseEGDT *token)
{
    // Without a token, no window is made.
    if (!token)
        return nullptr;
    auto *w = new ZatGraphDialog(nullptr, GRAPH_EDITABLE | GRAPH_DATE_TEXT | GRAPH_EDIT_BUTTONS,
                                 new zFrameSizer(40, 40, 600, 440), 0x80C70000UL, token->getGraphTitle().c_str());
    auto *m = new ZasReleaseEGM(w, token, tool);
    // The window is shown only once its mediator has connected its events.
    w->show();
    return m;
}
