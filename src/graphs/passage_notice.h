// The notice layer of the passage histogram windows: when the histogram's
// route was not recorded in the last run at its dam, or no run has been
// made yet, the notice is written across the plot, so that the flat line
// under it is not read as "no fish took this route".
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
    // The text drawn for the pane's token: its notice when it is a passage
    // histogram, else empty (nothing drawn).
    std::string noticeText() const;
};
