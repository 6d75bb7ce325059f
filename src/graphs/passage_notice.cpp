// Notice layer of the graphs of run results.
#include "graphs/passage_notice.h"

#include "graphs/data/passage_tokens.h"
#include "graphs/graph_pane.h"
#include "kit/display.h"

std::string ZasGraphMedPassageNotice::noticeText() const
{
    const ZatGraphDataToken *t = pane->token();
    if (t == nullptr)
        return std::string();
    // Asked at every draw: a token filled before the run started holds
    // results that the run is replacing.
    if (t->resultsBeingComputed())
        return kResultsBeingComputed;
    const auto *hist = dynamic_cast<const ZasBasePassHistGDT *>(t);
    return hist != nullptr ? hist->notice : std::string();
}

void ZasGraphMedPassageNotice::evDraw()
{
    if (busy)
        return;
    const std::string text = noticeText();
    if (text.empty())
        return;
    busy = 1;
    zDisplay *d = pane->display();
    d->lock();
    const zFont oldFont = d->font(zFont("Arial", 9));
    const zDimension x = d->getTextDim("X");
    const zRect r = pane->getGraphRegion(x.width, x.height);
    if (r.left < r.right && r.top < r.bottom) {
        // Dark red on the plot's own background, in the upper half where
        // the zero line never runs.
        d->setTextColor(zColor(160, 0, 0));
        const zRect band(r.left, r.top + r.height() / 3 - x.height, r.right, r.top + r.height() / 3 + x.height);
        d->textInRect(band, text.c_str(), 1);
        d->setTextColor(zColors::black);
    }
    d->font(oldFont);
    d->unlock();
    busy = 0;
}
