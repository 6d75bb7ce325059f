// Notice layer of the passage histograms.
#include "graphs/passage_notice.h"

#include "graphs/data/passage_tokens.h"
#include "graphs/graph_pane.h"
#include "kit/display.h"

std::string ZasGraphMedPassageNotice::noticeText() const
{
    const auto *t = dynamic_cast<const ZasBasePassHistGDT *>(pane->token());
    return t != nullptr ? t->notice : std::string();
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
