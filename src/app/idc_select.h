// Select data controls: a small table of model values for a pair of keys
// picked in the select window: a site (dam or powerhouse, or the single
// choice "ALL") and a species (or the single choice "all"). One edit can
// be carried to every key of either list at once.
#pragma once

#include <string>
#include <vector>

#include "app/data_control.h"
#include "app/idc_bounds.h"

class idcSelectBase : public interfaceDataControl {
public:
    idcSelectBase(int dialogId, int helpPage);
    ~idcSelectBase() override;

    // rows x columns doubles, 2 key strings.
    datContainer *NewData() override;
    // Stores one cell for the keys and, when asked, for every first key,
    // every second key or every pair; notifies once.
    virtual int ModifyCache(const char *key1, const char *key2, const int index, const double value,
                            const int allFirst, const int allSecond);
    virtual datContainer *GetData(const char *key1, const char *key2);
    // Copies the model values behind the container's keys into it; 0 when
    // the keys name nothing this control carries.
    int FillData(datContainer *c) override;
    // Writes the container into the model values behind its keys (refused
    // while a run is active).
    void ApplyData(datContainer *c) override;
    // Base lists: every species as second key, every dam as first key.
    virtual void Setup();
    virtual double minVal() = 0;
    virtual double maxVal() = 0;

    int dialogId;
    std::vector<std::string> rowLabels;
    std::vector<std::string> columnLabels;
    std::vector<std::string> firstKeys;
    std::vector<std::string> secondKeys;

protected:
    // One cell of a container and the model value it shows.
    struct modelCell {
        int index;
        float *value;
    };
    // The model value behind each cell of the container, for its keys;
    // false when the keys name nothing this control carries.
    virtual bool modelCells(datContainer *c, std::vector<modelCell> &cells) = 0;
    // Called after an edit has been written into the model.
    virtual void applied() {}
};

// Predator density of every reach for one species.
class idcReachPredDensity : public idcSelectBase {
public:
    idcReachPredDensity();
    void Setup() override;
    double minVal() override { return 0.0; }
    double maxVal() override { return 10000.0; }

protected:
    bool modelCells(datContainer *c, std::vector<modelCell> &cells) override;
};

// Forebay and tailrace predator density of every dam for one species.
class idcDamPredDensity : public idcSelectBase {
public:
    idcDamPredDensity();
    void Setup() override;
    double minVal() override { return 0.0; }
    double maxVal() override { return 40000.0; }

protected:
    bool modelCells(datContainer *c, std::vector<modelCell> &cells) override;
};

// Route mortalities (mean, low, high) of a dam or powerhouse for one species.
class idcDamMortality : public idcSelectBase {
public:
    idcDamMortality();
    void Setup() override;
    // The reader's range of a route mortality.
    double minVal() override { return idcBound::of(range_block::dam, "spill_mort_mean").lo; }
    double maxVal() override { return idcBound::of(range_block::dam, "spill_mort_mean").hi; }

protected:
    bool modelCells(datContainer *c, std::vector<modelCell> &cells) override;
};

// Separation probability of every species at a dam or powerhouse.
class idcSeparationProb : public idcSelectBase {
public:
    idcSeparationProb();
    void Setup() override;
    double minVal() override { return idcBound::of(range_block::dam, "separation_prob").lo; }
    double maxVal() override { return idcBound::of(range_block::dam, "separation_prob").hi; }

protected:
    bool modelCells(datContainer *c, std::vector<modelCell> &cells) override;
};

// Day and night fish guidance (mean, low, high) of a powerhouse for one
// species; applying also tells the FGE equation control.
class idcFGE : public idcSelectBase {
public:
    idcFGE();
    void Setup() override;
    double minVal() override { return idcBound::of(range_block::dam, "day_fge_mean").lo; }
    double maxVal() override { return idcBound::of(range_block::dam, "day_fge_mean").hi; }

protected:
    bool modelCells(datContainer *c, std::vector<modelCell> &cells) override;
    void applied() override;
};

extern idcReachPredDensity idcReachPredDensity_;
extern idcDamPredDensity idcDamPredDensity_;
extern idcDamMortality idcDamMortality_;
extern idcSeparationProb idcSeparationProb_;
extern idcFGE idcFGE_;
