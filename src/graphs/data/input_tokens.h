// Editable input tokens: the daily inputs a user draws in an editable
// graph (headwater flow and temperature, a storage dam's basin volume and
// outflow, a reach's flow loss and elevation change), each bound to one
// daily-series data control. The headwater flow, basin volume and dam
// outflow are coupled: editing any of them recomputes the others in the
// controls' caches (volumes legal within the basin and the inflow, outflow
// from inflow and volume change).
#pragma once

#include "graphs/data/editable_token.h"

// One series of 366 days on a daily-series control; filled once.
class ZasSiteInputGDT : public ZatEditGraphDataToken {
protected:
    // `block` and `keyword`: the data-file value the series is saved as.
    ZasSiteInputGDT(const char *titlePrefix, const char *site, int requestId, int mapObjectType,
                    idcEditGraphBase *control, int yScaleMode, const char *legend, int page,
                    range_block block, const char *keyword);
};

class ZasHeadwaterFlowGDT : public ZasSiteInputGDT {
public:
    explicit ZasHeadwaterFlowGDT(const char *site);
    QUELP_GRAPH_SCALE_GROUP(scaleGroup_)
    static GraphScaleGroup scaleGroup_;

    void Apply() override;
    void ApplyAll() override;
    void Reset() override;
    void ResetAll() override;
    void SetData() override;
    // When the headwater flows into a storage dam: legal volumes, then the
    // outflow, for that dam.
    void prodBasin();
};

class ZasHeadwaterTempGDT : public ZasSiteInputGDT {
public:
    explicit ZasHeadwaterTempGDT(const char *site);
    QUELP_GRAPH_SCALE_GROUP(scaleGroup_)
    static GraphScaleGroup scaleGroup_;
};

class ZasBasinVolumeGDT : public ZasSiteInputGDT {
public:
    explicit ZasBasinVolumeGDT(const char *site);
    QUELP_GRAPH_SCALE_GROUP(scaleGroup_)
    static GraphScaleGroup scaleGroup_;

    void Apply() override;
    void ApplyAll() override;
    void Reset() override;
    void ResetAll() override;
    void SetData() override;
};

// The outflow is derived: applying it writes the basin volumes.
class ZasEditDamFlowGDT : public ZasSiteInputGDT {
public:
    explicit ZasEditDamFlowGDT(const char *site);
    QUELP_GRAPH_SCALE_GROUP(scaleGroup_)
    static GraphScaleGroup scaleGroup_;

    void Apply() override;
    void ApplyAll() override;
    void Reset() override;
    void ResetAll() override;
    void SetData() override;
    // 0 only for a storage dam whose volume container and inflow container
    // both exist unmodified; 1 otherwise.
    int isDirty() override;
};

class ZasFlowLossGDT : public ZasSiteInputGDT {
public:
    explicit ZasFlowLossGDT(const char *site);
    QUELP_GRAPH_SCALE_GROUP(scaleGroup_)
    static GraphScaleGroup scaleGroup_;
};

class ZasElevationChangeGDT : public ZasSiteInputGDT {
public:
    explicit ZasElevationChangeGDT(const char *site);
    QUELP_GRAPH_SCALE_GROUP(scaleGroup_)
    static GraphScaleGroup scaleGroup_;
};
