// Editable graph data token: edits travel through the data control's cache.
#include "graphs/data/editable_token.h"

#include "app/idc_edit_graph.h"

ZatEditGraphDataToken::ZatEditGraphDataToken(const char *prefix, const char *k, int request, int mapType,
                                             idcEditGraphBase *control, int mode)
    : ZatGraphDataToken(prefix, k, request, mapType, mode, 1), dataControl(control)
{
    // Set after the base constructor, so this token always reports itself as a model input
    // whatever the base gave inputFlag.
    inputFlag = 1;
    // Once attached, every cache change of the control reaches cbInvalidate and refills this
    // token, including changes raised by this token's own SetData, Apply and ApplyAll.
    RegisterEvents();
}

ZatEditGraphDataToken::~ZatEditGraphDataToken()
{
    // Detaching comes first so that a cache change notified during teardown cannot call back into
    // this object. Then its own listeners are dropped.
    DetachEvents();
    evFilled.clear();
    evInvalidate.clear();
}

void ZatEditGraphDataToken::RegisterEvents()
{
    if (dataControl != nullptr)
        dataControl->evCacheChanged.attach(new utMaplet0(&ZatEditGraphDataToken::_cbInvalidate, this));
}

void ZatEditGraphDataToken::DetachEvents()
{
    if (dataControl == nullptr)
        return;
    // This stack maplet carries the same callback and receiver as the one attached in
    // RegisterEvents; that pair is what detach is given to find the attached entry.
    utMaplet0 keyMaplet(&ZatEditGraphDataToken::_cbInvalidate, this);
    dataControl->evCacheChanged.detach(&keyMaplet);
}

void ZatEditGraphDataToken::_cbInvalidate(void *receiver)
{
    static_cast<ZatEditGraphDataToken *>(receiver)->cbInvalidate();
}

void ZatEditGraphDataToken::cbInvalidate()
{
    // Pending is cleared before Fill, so Fill does not push the old mouse edits back into the
    // cache that just changed. Unsaved edits give way to the cache.
    pending = 0;
    Fill(key.c_str(), nullptr);
    evInvalidate.notify();
}

int ZatEditGraphDataToken::Fill(const char *site, const char *species)
{
    // Mouse edits must reach the cache before it is read, or the copy below would overwrite them.
    // SetData notifies the cache change, which re-enters through cbInvalidate. Pending is already
    // 0 by then, so the re-entry does not loop.
    if (pending)
        SetData();
    ZatGraphDataToken::Fill(site, species);
    if (dataControl == nullptr)
        return 0;
    datContainer *c = dataControl->GetData(key.c_str());
    if (c == nullptr) {
        siteFound = 0;
        return 0;
    }
    siteFound = 1;
    // Copies only as many values as both sides hold. With 366 points and a 365-long container, the
    // last point keeps its previous value.
    const int n = nPoints < c->lengthDoubleVec() ? nPoints : c->lengthDoubleVec();
    // Shown as the model holds them once applied: a float each, whatever
    // digits were typed or computed into the cache.
    for (int i = 0; i < n; ++i)
        store(i, idcHeldValue(c->getDouble(i)));
    if (autoScale)
        setYBounds(1);
    evFilled.notify();
    return 1;
}

void ZatEditGraphDataToken::SetData()
{
    if (dataControl == nullptr)
        return;
    datContainer *c = dataControl->GetData(key.c_str());
    if (c == nullptr)
        return;
    const int n = nPoints < c->lengthDoubleVec() ? nPoints : c->lengthDoubleVec();
    // Values are rounded to the model's float before they enter the cache, so a refill shows the
    // same numbers the graph held.
    for (int i = 0; i < n; ++i)
        c->setDouble(i, idcHeldValue(at(static_cast<unsigned>(i))), 0);
    pending = 0;
    // This token is a listener too and refills here. Pending is already 0, so that refill does not
    // call SetData again.
    dataControl->evCacheChanged.notify();
}

void ZatEditGraphDataToken::SetDirty()
{
    pending = 1;
}

void ZatEditGraphDataToken::Apply()
{
    if (dataControl == nullptr)
        return;
    datContainer *c = dataControl->GetData(key.c_str());
    if (c == nullptr)
        return;
    dataControl->ApplyData(c);
    dataControl->evCacheChanged.notify();
}

void ZatEditGraphDataToken::ApplyAll()
{
    if (dataControl == nullptr)
        return;
    dataControl->ApplyCache();
    dataControl->evCacheChanged.notify();
}

void ZatEditGraphDataToken::Reset()
{
    if (dataControl == nullptr)
        return;
    datContainer *c = dataControl->GetData(key.c_str());
    if (c != nullptr)
        dataControl->ClearCache(c);
}

void ZatEditGraphDataToken::ResetAll()
{
    if (dataControl != nullptr)
        dataControl->ClearCache();
}

int ZatEditGraphDataToken::isDirty()
{
    if (dataControl == nullptr)
        return 0;
    datContainer *c = dataControl->GetData(key.c_str());
    return c != nullptr ? c->modified : 0;
}

void ZatEditGraphDataToken::writeHeader(FILE **file)
{
    FILE *f = *file;
    // The title line is written first, then one line per legend.
    std::fprintf(f, "%s\n", getGraphTitle().c_str());
    for (const std::string &legend : legends)
        std::fprintf(f, "%s\n", legend.c_str());
}
