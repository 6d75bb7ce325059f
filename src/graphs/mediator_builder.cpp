// Mediator builder: the request-id catalogue and the window-making
// operations of the graph windows.
#include "graphs/mediator_builder.h"

#include "app/q1main.h"
#include "app/ut_utilities.h"
#include "app/window_openers.h"
#include "engine/records.h"
#include "graphs/data/input_tokens.h"
#include "graphs/data/output_tokens.h"
#include "graphs/data/token_builder.h"
#include "graphs/graph_dialog.h"
#include "graphs/graph_layers.h"
#include "graphs/graph_mediator.h"
#include "graphs/graph_mouse.h"
#include "graphs/graph_pane.h"
#include "graphs/passage_notice.h"
#include "kit/app.h"
#include "kit/dialog_geometry.h"
#include "kit/modal.h"

// The one builder. instance() sets it on its first call, and the destructor clears it only when
// that builder is the one being destroyed.
ZasMediatorBuilder *ZasMediatorBuilder::_instance = nullptr;
// -1 sets no override, so largeScreen() asks the main window, or the kit when there is no main
// window yet.
int ZasMediatorBuilder::largeLayouts_ = -1;
// While this is null, makeEquationDialog shows the not-available box and returns null.
zWindow *(*ZasMediatorBuilder::equationMaker_)(zWindow *, int, const char *, int) = nullptr;

namespace {
const unsigned long kFrameStyle = 0x80C70000UL;
}

// Only the first call builds, so the parent given on any later call is ignored and every caller
// shares the same builder.
utSmartCPtr<ZasMediatorBuilder> ZasMediatorBuilder::instance(zWindow *parent)
{
    if (!_instance)
        _instance = new ZasMediatorBuilder(parent);
    return utSmartCPtr<ZasMediatorBuilder>(_instance);
}

ZasMediatorBuilder::ZasMediatorBuilder(zWindow *parent)
    : parent_(parent), tokenBuilder_(ZatGraphDataTokenBuilder::instance())
{
}

// Clearing the pointer lets a later instance() call build a new builder instead of handing out a
// destroyed one.
ZasMediatorBuilder::~ZasMediatorBuilder()
{
    if (_instance == this)
        _instance = nullptr;
}

// An override of 0 or 1 wins; otherwise the main window's flag decides, and the kit's screen test
// is used when there is no main window.
int ZasMediatorBuilder::largeScreen()
{
    if (largeLayouts_ >= 0)
        return largeLayouts_;
    return appWin ? appWin->largeScreen_ : (zApp::largeScreen() ? 1 : 0);
}

// The layers are registered and inserted in the order of the array, so changing that order changes
// the order the mediator holds them in.
void addStandardLayers(ZatGraphMediator *m)
{
    ZatGraphPane *pane = m->pane();
    ZatGraphSubMediator *layers[] = {
        new ZasGraphMedDrawLines(pane),
        new ZasGraphMedDrawAxisYD(pane),
        new ZasGraphMedDrawAxisXI(pane),
        new ZasGraphMedZoom(pane, m->window()),
        new ZasGraphMedPosition(pane, m->window(), nullptr),
    };
    for (ZatGraphSubMediator *s : layers) {
        s->RegisterEvents();
        m->insertSubMediator(s);
    }
}

// makeDialog and makeEquationDialog call this with nulls before they try anything, so a request
// that opens nothing leaves lastWindow() null rather than the previous window.
void ZasMediatorBuilder::opened(zWindow *w, GraphWindowKind kind, ZatGraphMediator *m)
{
    last_ = w;
    lastKind_ = kind;
    lastMediator_ = m;
}

// The frame starts at 40,40, is 440 high and as wide as asked, and the kind alone picks the
// mediator class.
ZatGraphDialog *ZasMediatorBuilder::openGraph(ZatGraphDataToken *token, int style, int width, GraphWindowKind kind)
{
    auto *w = new ZatGraphDialog(parent_, style, new zFrameSizer(40, 40, width, 440), kFrameStyle,
                                 token->getGraphTitle().c_str());
    ZatGraphMediator *m;
    if (kind == GraphWindowKind::SpeciesGraph)
        m = new ZasGraphSpeciesMediator(w, token);
    else if (kind == GraphWindowKind::EditGraph)
        m = new ZatEditGraphMediator(w, static_cast<ZatEditGraphDataToken *>(token));
    else
        m = new ZatGraphMediator(w, token);
    addStandardLayers(m);
    // The notice layer is inserted after the standard layers, and only for the read-only kinds.
    if (kind == GraphWindowKind::SpeciesGraph || kind == GraphWindowKind::Graph) {
        // Read-only graphs: results being computed, and for passage
        // histograms a route the last run did not record.
        auto *notice = new ZasGraphMedPassageNotice(w->pane());
        notice->RegisterEvents();
        m->insertSubMediator(notice);
    }
    if (kind == GraphWindowKind::EditGraph) {
        // This static_cast relies on EditGraph being requested only through makeEditGraphDialog,
        // whose parameter is already an editable token.
        auto *draw = new ZasGraphMedDrawData(w->pane(), static_cast<ZatEditGraphDataToken *>(token));
        draw->RegisterEvents();
        m->insertSubMediator(draw);
    }
    opened(w, kind, m);
    return w;
}

// Returns 0 whether a window opened or not; callers find the window through lastWindow().
int ZasMediatorBuilder::makeGraphDialog(ZatGraphDataToken *token)
{
    if (token)
        openGraph(token, GRAPH_DATE_TEXT, 600, GraphWindowKind::Graph);
    return 0;
}

int ZasMediatorBuilder::makeSpeciesDialog(ZatGraphDataToken *token)
{
    if (token)
        openGraph(token, GRAPH_DATE_TEXT | GRAPH_SPECIES, 640, GraphWindowKind::SpeciesGraph);
    return 0;
}

ZatGraphDialog *ZasMediatorBuilder::makeEditGraphDialog(ZatEditGraphDataToken *token, int style)
{
    if (!token)
        return nullptr;
    // The caller's style bits are kept and the editable, date-text and edit-button bits are added
    // to them.
    return openGraph(token, style | GRAPH_EDITABLE | GRAPH_DATE_TEXT | GRAPH_EDIT_BUTTONS, 600,
                     GraphWindowKind::EditGraph);
}

zWindow *ZasMediatorBuilder::makeEquationDialog(const int id, const char *name)
{
    opened(nullptr, GraphWindowKind::None, nullptr);
    if (!equationMaker_) {
        showNotAvailable();
        return nullptr;
    }
    zWindow *w = equationMaker_(parent_, id, name, largeScreen());
    if (w)
        opened(w, GraphWindowKind::EquationEditor, nullptr);
    return w;
}

// For any other id this returns at once and leaves lastWindow() as it was.
int ZasMediatorBuilder::makeTimeBaseDialog(const int id)
{
    if (id != 428)
        return 0;
    if (windowOpeners().timeBaseDialog)
        opened(windowOpeners().timeBaseDialog(id), GraphWindowKind::None, nullptr);
    else
        showNotAvailable();
    return 0;
}

// lastWindow() is never updated here, even when the hook opens windows.
int ZasMediatorBuilder::makeScheduleDialog(const int id)
{
    auto &o = windowOpeners();
    if (id != 512 && id != 519)
        return 0;
    if (!o.scheduleDialog) {
        showNotAvailable();
        return 0;
    }
    // 512 opens two schedule windows through the hook: the planned spill days first, then the fish
    // spill list.
    if (id == 512) {
        o.scheduleDialog(ScheduleKind::PlannedSpillDays);
        o.scheduleDialog(ScheduleKind::FishSpillList);
    } else {
        o.scheduleDialog(ScheduleKind::PhouseSchedList);
    }
    return 0;
}

int ZasMediatorBuilder::makeDialog(const int id, const char *name)
{
    opened(nullptr, GraphWindowKind::None, nullptr);
    // Site tokens get an empty name for a null name, while the equation ids below pass the
    // original name, so their null still means the first listed site.
    const char *site = name ? name : "";
    switch (id) {
    case 4000: case 4001: case 4003: case 4008: case 4102: case 4104: case 4106: case 4107:
        return makeGraphDialog(makeSiteToken(id, site));
    case 4004: case 4005: case 4006:
        // These ids take their token from the token builder and open with style 0, with no date
        // text; a null token opens nothing.
        if (ZatGraphDataToken *t = tokenBuilder_->getToken(id, site, nullptr))
            openGraph(t, 0, 600, GraphWindowKind::Graph);
        return 0;
    case 4007: {
        river_segment *dam = getRiverSegmentHandle(site, 1);
        // An unknown site returns with no message and nothing opened.
        if (!dam)
            return 0;
        if (!dam->dam || !dam->dam->storage_basin) {
            zMessage(appWin, "This dam does not have a storage basin", "QUELP Passage", MB_OK | MB_ICONINFORMATION);
            return 0;
        }
        // Two editors open, the basin volume and then the outflow. The outflow is shifted 25 right
        // and 25 down from its frame position so both stay visible, and it is the window
        // lastWindow() reports.
        makeEditGraphDialog(new ZasBasinVolumeGDT(site), GRAPH_NO_FOLLOW);
        ZatGraphDialog *outflow = makeEditGraphDialog(new ZasEditDamFlowGDT(site), GRAPH_NO_FOLLOW);
        if (outflow) {
            int x = 0, y = 0;
            kitFramePosition(outflow, &x, &y);
            outflow->move(x + 25, y + 25);
        }
        return 0;
    }
    case 4100: makeEditGraphDialog(new ZasElevationChangeGDT(site), 0); return 0;
    case 4103: makeEditGraphDialog(new ZasFlowLossGDT(site), 0); return 0;
    case 4108: case 4300: case 4301: case 4302: case 4303: case 4304: case 4305: case 4306: case 4350: case 4352:
    case 4353:
        makeEquationDialog(id, name);
        return 0;
    case 4200: makeEditGraphDialog(new ZasHeadwaterFlowGDT(site), 0); return 0;
    case 4202: makeEditGraphDialog(new ZasHeadwaterTempGDT(site), 0); return 0;
    case 4400: case 4401: case 4402: case 4403: case 4404: case 4405:
        return makeSpeciesDialog(makeSiteToken(id, site));
    // The release tool's window becomes lastWindow(); without the hook the not-available box is
    // shown instead.
    case 4500:
        if (windowOpeners().releaseTool)
            opened(windowOpeners().releaseTool(site), GraphWindowKind::ReleaseTool, nullptr);
        else
            showNotAvailable();
        return 0;
    default: return 0;
    }
}
