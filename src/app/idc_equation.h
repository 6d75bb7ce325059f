// Equation data controls: every parameterised model equation the equation
// windows edit. A container carries one equation record (id, counts,
// display name, each parameter's value, minimum, maximum and name) for a
// pair of keys (a dam, powerhouse or reach; a species or stock).
#pragma once

#include <vector>

#include "app/data_control.h"

struct equation;

class idcEquationBase : public interfaceDataControl {
public:
    explicit idcEquationBase(int dialogId);
    ~idcEquationBase() override;

    // Accepts an id known to the default table; others are ignored.
    void addEqType(int id);

    // 35 doubles, 13 strings, 3 ints.
    datContainer *NewData() override;
    // Resolves the keys to a record and copies it in; 0 when a key names nothing.
    int FillData(datContainer *c) override;
    // Resolves the keys and writes the record; nothing when a key names nothing.
    void ApplyData(datContainer *c) override;

    virtual int GetEquationData(const equation *eq, datContainer *c);
    virtual void SetEquationData(equation *eq, datContainer *c);
    // param >= 0: the value of that parameter; param < 0: the equation id
    // (value + 0.1, truncated). Notifies evCacheChanged.
    virtual int ModifyCache(const int param, const int, const int, const double value, const char *key1,
                            const char *key2, const int);
    virtual datContainer *GetData(const char *key1, const char *key2);
    virtual const char *GetCaption() { return "Equation"; }
    // A new container filled from the model, not cached; the caller owns it.
    virtual datContainer *GetULData(const char *key1, const char *key2);
    virtual int selBySpecies() { return 1; }
    virtual int selByFeature() { return 1; }
    virtual int selByDam() { return 1; }
    virtual int selByPowerhouse() { return 0; }
    virtual int selByStock() { return 0; }
    virtual int selByReach() { return 0; }

    int dialogId;
    std::vector<int> eqTypes;
    int maxParams = -1;

protected:
    // The record the keys select, or null.
    virtual equation *recordFor(const char *key1, const char *key2) = 0;
    datContainer *makeProbe(const char *key1, const char *key2);
};

// A leaf described by its table row.
class idcEquationLeaf : public idcEquationBase {
public:
    enum key_kind { DAM_SPECIES, DAM_ONLY, PHOUSE_SPECIES, REACH_ONLY, SPECIES_ONLY, SPECIES_OR_STOCK };
    idcEquationLeaf(int dialogId, const char *caption, key_kind keys, std::vector<int> ids, int flagSpecies,
                    int flagDam, int flagPhouse, int flagStock, int flagReach, int flagFeature);
    const char *GetCaption() override { return caption_; }
    int selBySpecies() override { return flags_[0]; }
    int selByDam() override { return flags_[1]; }
    int selByPowerhouse() override { return flags_[2]; }
    int selByStock() override { return flags_[3]; }
    int selByReach() override { return flags_[4]; }
    int selByFeature() override { return flags_[5]; }

protected:
    equation *recordFor(const char *key1, const char *key2) override;
    // The record owning the equation: a dam_species (dam or powerhouse and
    // species), a dam_part, a reach_part, a species or a stock; or null.
    void *ownerFor(const char *key1, const char *key2) const;
    // Which equation of the resolved owner the leaf edits.
    virtual equation *pick(void *owner) = 0;
    key_kind keys_;

private:
    const char *caption_;
    int flags_[6];
};

struct idcSpillEquation : idcEquationLeaf {
    idcSpillEquation();
    equation *pick(void *owner) override;
};
struct idcNSatEquation : idcEquationLeaf {
    idcNSatEquation();
    equation *pick(void *owner) override;
};
// Attaches itself to GEUpdateAllDataTokens_ on its first fill, so an open
// FGE window hears of every change of the model.
struct idcFGEEquation : idcEquationLeaf {
    idcFGEEquation();
    equation *pick(void *owner) override;
    int FillData(datContainer *c) override;
    void cbUpdateSelf();
    static void _cbUpdateSelf(void *receiver);
    int selfUpdateAttached = 0;
};
// Its containers also show the transport mortality (mean, low, high) in
// doubles 12 to 14; they are never written back.
struct idcTransMortEquation : idcEquationLeaf {
    idcTransMortEquation();
    equation *pick(void *owner) override;
    int FillData(datContainer *c) override;
};
struct idcDamDelayEquation : idcEquationLeaf {
    idcDamDelayEquation();
    equation *pick(void *owner) override;
};
struct idcNightNSatEquation : idcEquationLeaf {
    idcNightNSatEquation();
    equation *pick(void *owner) override;
};
// Applying also tells the day and night gas controls.
struct idcBackupNSatEquation : idcEquationLeaf {
    idcBackupNSatEquation();
    equation *pick(void *owner) override;
    void ApplyData(datContainer *c) override;
};
struct idcGasDistEquation : idcEquationLeaf {
    idcGasDistEquation();
    equation *pick(void *owner) override;
};
struct idcGasMortEquation : idcEquationLeaf {
    idcGasMortEquation();
    equation *pick(void *owner) override;
};
// Applying always tells the gas mortality control.
struct idcFDensEquation : idcEquationLeaf {
    idcFDensEquation();
    equation *pick(void *owner) override;
    void ApplyData(datContainer *c) override;
};
struct idcMigrationEquation : idcEquationLeaf {
    idcMigrationEquation();
    equation *pick(void *owner) override;
};
struct idcPredTempEquation : idcEquationLeaf {
    idcPredTempEquation();
    equation *pick(void *owner) override;
};
struct idcSimpleMortEquation : idcEquationLeaf {
    idcSimpleMortEquation();
    equation *pick(void *owner) override;
};
struct idcFLUSHTransEquation : idcEquationLeaf {
    idcFLUSHTransEquation();
    equation *pick(void *owner) override;
};

extern idcSpillEquation idcSpillEquation_;
extern idcNSatEquation idcNSatEquation_;
extern idcFGEEquation idcFGEEquation_;
extern idcTransMortEquation idcTransMortEquation_;
extern idcDamDelayEquation idcDamDelayEquation_;
extern idcNightNSatEquation idcNightNSatEquation_;
extern idcBackupNSatEquation idcBackupNSatEquation_;
extern idcGasDistEquation idcGasDistEquation_;
extern idcGasMortEquation idcGasMortEquation_;
extern idcFDensEquation idcFDensEquation_;
extern idcMigrationEquation idcMigrationEquation_;
extern idcPredTempEquation idcPredTempEquation_;
extern idcSimpleMortEquation idcSimpleMortEquation_;
extern idcFLUSHTransEquation idcFLUSHTransEquation_;

// The equation control whose request id is dialogId, or null.
idcEquationBase *findEquationControl(int dialogId);
