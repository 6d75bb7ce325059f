// The hooks of the graph windows in the window table, and the save dialog
// of the graph data file.
#include "graphs/graph_windows.h"

#include "app/q1main.h"
#include "app/window_openers.h"
#include "graphs/data/input_tokens.h"
#include "graphs/data/output_tokens.h"
#include "graphs/data/passage_tokens.h"
#include "graphs/graph_dialog.h"
#include "graphs/mediator_builder.h"
#include "kit/modal.h"
#include "modes/run_files.h"

#include <cstring>
#include <string>

const char kSaveWhileComputing[] =
    "The results of this graph are being computed by a run: save them when the run has ended. Nothing was saved.";

namespace {

// Asks for the file, refuses a file of the session, confirms an overwrite,
// writes, reports a failure. Nothing is asked or written while a run is
// computing the graph's results: what it holds then are no results.
void saveGraphData(ZatGraphDataToken *token, zWindow *parent)
{
    if (token->resultsBeingComputed()) {
        zMessage(parent, kSaveWhileComputing, "Graph Save Error", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    zFileSaveAsForm form(parent, "Save data as..", "*.txt",
                         {{"Text Files (*.txt)", "*.txt"}, {"All Files (*.*)", "*.*"}});
    if (!form.completed())
        return;
    const char *name = form.name().c_str();
    // Never over a file the session runs on.
    const std::string refusal = write_refusal(name, file_writer::other);
    if (!refusal.empty()) {
        zMessage(parent, refusal.c_str(), "Graph Save Error", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (!kitConfirmOverwrite(parent, name))
        return;
    // The box gives the system's reason, so the user need not look for it
    // in the Message Log.
    if (const int err = token->saveAs(name))
        zMessage(parent, (std::string("Unable to write file ") + name + ": " + std::strerror(err) + ".").c_str(),
                 "Graph Save Error", MB_OK);
}

// The one builder, kept for the program's life (made with the main window
// as the parent of every window it opens).
ZasMediatorBuilder *builder()
{
    static utSmartCPtr<ZasMediatorBuilder> shared;
    if (!shared)
        shared = ZasMediatorBuilder::instance(appWin).get();
    return shared.get();
}

zWindow *siteGraph(SiteGraph kind, const std::string &segment)
{
    ZasMediatorBuilder *b = builder();
    const char *s = segment.c_str();
    switch (kind) {
    case SiteGraph::DamNSat: b->makeGraphDialog(new ZasDamNSatGDT(s)); break;
    case SiteGraph::ReachNSat: b->makeGraphDialog(new ZasReachNSatGDT(s)); break;
    case SiteGraph::DamWaterTemp: b->makeGraphDialog(new ZasDamWaterTempGDT(s)); break;
    case SiteGraph::ReachWaterTemp: b->makeGraphDialog(new ZasReachWaterTempGDT(s)); break;
    case SiteGraph::HeadwaterTemp: return b->makeEditGraphDialog(new ZasHeadwaterTempGDT(s), 0);
    case SiteGraph::ReachVelocity: b->makeGraphDialog(new ZasReachVelGDT(s)); break;
    case SiteGraph::DamFlow: b->makeGraphDialog(new ZasDamFlowGDT(s)); break;
    case SiteGraph::ReachFlow: b->makeGraphDialog(new ZasReachFlowGDT(s)); break;
    case SiteGraph::HeadwaterFlow: return b->makeEditGraphDialog(new ZasHeadwaterFlowGDT(s), 0);
    case SiteGraph::FlowLoss: return b->makeEditGraphDialog(new ZasFlowLossGDT(s), 0);
    case SiteGraph::ElevationChange: return b->makeEditGraphDialog(new ZasElevationChangeGDT(s), 0);
    case SiteGraph::BasinVolume: return b->makeEditGraphDialog(new ZasBasinVolumeGDT(s), GRAPH_NO_FOLLOW);
    case SiteGraph::EditDamFlow: return b->makeEditGraphDialog(new ZasEditDamFlowGDT(s), GRAPH_NO_FOLLOW);
    case SiteGraph::DamSpill: b->makeGraphDialog(new ZasDamSpillGDT(s)); break;
    case SiteGraph::DamPassHist: b->makeSpeciesDialog(new ZasDamPassHistGDT(s)); break;
    case SiteGraph::ReachPassHist: b->makeSpeciesDialog(new ZasReachPassHistGDT(s)); break;
    case SiteGraph::BypassPassHist: b->makeSpeciesDialog(new ZasBypassPassHistGDT(s)); break;
    case SiteGraph::TurbinePassHist: b->makeSpeciesDialog(new ZasTurbinePassHistGDT(s)); break;
    case SiteGraph::SpillwayPassHist: b->makeSpeciesDialog(new ZasSpillwayPassHistGDT(s)); break;
    case SiteGraph::TransportPassHist: b->makeSpeciesDialog(new ZasTransportPassHistGDT(s)); break;
    }
    return b->lastWindow();
}

} // namespace

void registerGraphWindows()
{
    ZatGraphDataToken::fileSaveHook_ = &saveGraphData;
    WindowOpeners &o = windowOpeners();
    o.equationDialog = [](int requestId) { return builder()->makeEquationDialog(requestId, nullptr); };
    o.siteGraph = &siteGraph;
    o.request = [](int requestId, const std::string &site) {
        ZasMediatorBuilder *b = builder();
        b->makeDialog(requestId, site.c_str());
        return b->lastWindow();
    };
}
