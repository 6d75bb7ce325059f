// The notice layer of the read-only graphs of run results: what the graph
// cannot show is written across the plot, so that the flat line under it
// is not read as results. While a run works, the dam, reach and passage
// graphs say that their results are being computed; a passage histogram
// also says when its route was not recorded in the last run at its dam,
// or no run has been made yet.
#pragma once

#include "graphs/graph_mediator.h"

#include <string>

// Layer number of the notice, after the standard layers of graph_mediator.h.
constexpr int GRAPH_MED_NOTICE = 1021;

class ZasGraphMedPassageNotice : public ZatGraphSubMediator {
public:
    using ZatGraphSubMediator::ZatGraphSubMediator;
    ~ZasGraphMedPassageNotice() override { DetachEvents(); }
    int isA() override { return GRAPH_MED_NOTICE; }
    void evDraw() override;
    // The text drawn for the pane's token: that its results are being
    // computed, a passage histogram's notice, else empty (nothing drawn).
    std::string noticeText() const;
};
