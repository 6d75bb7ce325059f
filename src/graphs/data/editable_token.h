// Editable graph data token: a 366-day model input of one site that the
// user changes with the mouse in an editable graph window or by day ranges
// in the schedule tool, then applies to the model or resets. The token
// never writes the model: it reads and writes the cache of one daily-series
// data control, and refills itself whenever that cache changes.
#pragma once

#include "app/events.h"
#include "app/idc_bounds.h"
#include "graphs/data/token.h"

class idcEditGraphBase;

class ZatEditGraphDataToken : public ZatGraphDataToken {
public:
    // Whole-number x; input flag set; attached to the control's cache
    // change event (a null control attaches to nothing).
    ZatEditGraphDataToken(const char *titlePrefix, const char *key, int requestId, int mapObjectType,
                          idcEditGraphBase *control, int yScaleMode);
    ~ZatEditGraphDataToken() override;

    // Pushes pending mouse edits into the cache first, then copies the
    // key's container into the values, each as the float the model holds. 0 when the control has no container
    // for the key (the values stay as they were); notifies evFilled.
    int Fill(const char *site, const char *species) override;
    // The graph title line, then one line per legend.
    void writeHeader(FILE **file) override;
    // The modified flag of the key's cached container; 0 without one.
    int isDirty() override;

    virtual void DetachEvents();
    // Writes the key's container to the model (clears the output-valid
    // flags, reloads every graph), then notifies the control's cache change.
    virtual void Apply();
    // Writes every cached container of the control, then notifies.
    virtual void ApplyAll();
    // Drops the key's container from the cache: the token refills from the model.
    virtual void Reset();
    // Drops the control's whole cache.
    virtual void ResetAll();
    // Stores every value of the token into the key's container (as the
    // float the model will hold), clears the pending flag and notifies the
    // control's cache change.
    virtual void SetData();
    // Marks mouse edits as pending (not yet in the cache).
    virtual void SetDirty();

    void RegisterEvents();
    // Cache change of the control: pending edits give way, the token
    // refills and notifies evInvalidate.
    void cbInvalidate();
    static void _cbInvalidate(void *receiver);

    utImplicit0 evInvalidate; // after a refill caused by a cache change
    utImplicit0 evFilled;     // at the end of every successful Fill
    int pending = 0;          // values hold mouse edits not yet in the cache
    // The values the data-file reader takes for this series: the schedule
    // tool refuses a value outside them, a mouse edit stays within them.
    idcBound bound = idcBound::of(range_block::run, nullptr);
    idcEditGraphBase *dataControl;
};
