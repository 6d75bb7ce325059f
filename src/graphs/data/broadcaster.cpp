// Graph update broadcaster: the hovered map object, told to every graph.
#include "graphs/data/broadcaster.h"

utSmartCPtr<ZatGraphUpdateMed> ZatGraphUpdateMed::_instance;

utSmartCPtr<ZatGraphUpdateMed> &ZatGraphUpdateMed::instance()
{
    if (!_instance)
        _instance = new ZatGraphUpdateMed();
    return _instance;
}

void ZatGraphUpdateMed::updateGraphs(const char *name, const int type)
{
    evUpdate.notify(name, type);
}

ZatGraphUpdateMed::~ZatGraphUpdateMed()
{
    evUpdate.clear();
}
