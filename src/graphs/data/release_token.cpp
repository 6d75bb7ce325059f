// The release graph's token (see release_token.h).
#include "graphs/data/release_token.h"

#include "engine/records.h"

namespace {
// Runs when the tool raises evRemove; the receiver is the token that RegisterEvents attached, and
// it stops using the tool.
void _cbToolRemoved(void *receiver) { static_cast<ZasReleaseEGDT *>(receiver)->forgetTool(); }
} // namespace

ZasReleaseEGDT::ZasReleaseEGDT(ZasReleaseEditor *tool, const char *titlePrefix)
    : ZatEditGraphDataToken(titlePrefix, "", 0, -1, nullptr, 0), tool_(tool)
{
    nSeries = 1;
    nPoints = DAYS_IN_SEASON;
    xMin = 0.0;
    xMax = 366.0;
    // Makes 1 × 366 zero slots; store ignores any index it has no slot for, so without this Fill
    // would write nothing.
    reserveZeros();
    legends.push_back("Fish Released");
    helpPage = 40;
    // A day's fish go into its first step, which the reader bounds.
    bound = idcBound::of(range_block::release, "number");
    // Filled before the events are attached: from the tool's current release, or all zeros when
    // there is none.
    Fill(nullptr, nullptr);
    RegisterEvents();
}

ZasReleaseEGDT::~ZasReleaseEGDT() { DetachEvents(); }

void ZasReleaseEGDT::RegisterEvents()
{
    if (!tool_)
        return;
    tool_->evInvalidate.attach(new utMaplet0(&ZatEditGraphDataToken::_cbInvalidate, this));
    tool_->evRemove.attach(new utMaplet0(&_cbToolRemoved, this));
}

void ZasReleaseEGDT::DetachEvents()
{
    if (!tool_)
        return;
    // Detaching uses local maplets built from the same callback and receiver as the ones attached
    // in RegisterEvents.
    utMaplet0 inval(&ZatEditGraphDataToken::_cbInvalidate, this);
    tool_->evInvalidate.detach(&inval);
    utMaplet0 removed(&_cbToolRemoved, this);
    tool_->evRemove.detach(&removed);
}

void ZasReleaseEGDT::forgetTool()
{
    // Detach first: once tool_ is null, DetachEvents returns without doing anything.
    DetachEvents();
    tool_ = nullptr;
}

int ZasReleaseEGDT::Fill(const char *site, const char *species)
{
    ZatGraphDataToken::Fill(site, species);
    // Every day is cleared first, so days before the release day, and the whole graph when there
    // is no current release, read 0.
    for (int d = 0; d < DAYS_IN_SEASON; ++d)
        store(d, 0.0);
    if (const release *r = tool_ ? tool_->currentRelease() : nullptr) {
        const int s = r->start_date;
        // Example: start_date 10 puts steps 0 and 1 on day 10, and the loop stops at day 365
        // (steps 710 and 711). Start -3 begins at day 0 with steps 6 and 7. The test d - s < 366
        // keeps the step index below 732.
        for (int d = s < 0 ? 0 : s; d < DAYS_IN_SEASON && d - s < DAYS_IN_SEASON; ++d)
            store(d, double(r->number[2 * (d - s)]) + double(r->number[2 * (d - s) + 1]));
    }
    setYBounds(1);
    evFilled.notify();
    return 1;
}

void ZasReleaseEGDT::SetData()
{
    // Pending edits are cleared even when there is no current release; in that case the edits are
    // dropped.
    pending = 0;
    release *r = tool_ ? tool_->currentRelease() : nullptr;
    if (!r)
        return;
    const int s = r->start_date;
    for (int d = s < 0 ? 0 : s; d < DAYS_IN_SEASON && d - s < DAYS_IN_SEASON; ++d) {
        float *half = &r->number[2 * (d - s)];
        const float v = float(at(unsigned(d)));
        // Example: steps 30 and 20 with a graph value of 50 are kept as they are; a graph value of
        // 80 becomes 80 and 0.
        if (v == half[0] + half[1])
            continue; // untouched: the day keeps its split over the two steps
        half[0] = v;
        half[1] = 0.0f;
    }
    tool_->markCurrentChanged();
    tool_->evInvalidate.notify();
}

void ZasReleaseEGDT::SetDirty()
{
    // The copy is marked changed at once, so isDirty reports the edit before SetData writes it.
    pending = 1;
    if (tool_ && tool_->currentRelease())
        tool_->markCurrentChanged();
}

// Read from the tool's changed flag, not from the base class's dirty field.
int ZasReleaseEGDT::isDirty() { return tool_ && tool_->currentRelease() && tool_->currentChanged() ? 1 : 0; }

int ZasReleaseEGDT::isWritable() { return tool_ && tool_->currentRelease() ? 1 : 0; }

void ZasReleaseEGDT::Apply()
{
    if (tool_)
        tool_->cbApply();
}

void ZasReleaseEGDT::ApplyAll()
{
    if (tool_)
        tool_->cbApplyAll();
}

void ZasReleaseEGDT::Reset()
{
    if (tool_)
        tool_->cbReset();
}

void ZasReleaseEGDT::ResetAll()
{
    if (tool_)
        tool_->cbResetAll();
}
