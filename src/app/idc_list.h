// List data controls: model parameters that form a plain table (one row
// per dam, reach, headwater, powerhouse, species or stock, or a few fixed
// rows; one to nine columns). One container, keyed "all", "all", carries
// the whole table, row-major, between the records and the list or
// check-box window.
#pragma once

#include <string>
#include <vector>

#include "app/data_control.h"

struct river_segment;
struct species;
struct stock;

class idcListBase : public interfaceDataControl {
public:
    explicit idcListBase(int dialogId);
    ~idcListBase() override;

    // rows x columns doubles (shape from the label lists), strings "all", "all".
    datContainer *NewData() override;
    // Stores one cell (row-major index) and notifies evCacheChanged.
    virtual int ModifyCache(const int index, const double value);
    // The one cached table, filled from the model on first use.
    virtual datContainer *GetData();
    // Builds the labels once per process; callers call it before GetData.
    virtual void Setup() = 0;
    virtual double minVal() = 0;
    virtual double maxVal() = 0;
    virtual double minValu(int index);
    virtual double maxValu(int index);

    int dialogId;
    std::vector<std::string> rowLabels;
    std::vector<std::string> columnLabels;

protected:
    int columns() const { return static_cast<int>(columnLabels.size()); }
};

// Rows are the segments of one type (in list order) that pass a filter;
// one column; each cell one float field of the segment.
class idcSegmentFieldList : public idcListBase {
public:
    using field_fn = float *(*)(river_segment *seg); // null when the part is missing
    using filter_fn = bool (*)(const river_segment *seg);
    idcSegmentFieldList(int dialogId, int helpPage, int segType, const char *column,
                        double lo, double hi, field_fn field, filter_fn filter = nullptr);
    void Setup() override;
    int FillData(datContainer *c) override;
    void ApplyData(datContainer *c) override;
    double minVal() override { return lo_; }
    double maxVal() override { return hi_; }

private:
    int segType_;
    const char *column_;
    double lo_, hi_;
    field_fn field_;
    filter_fn filter_;
};

// Rows are the species (then, for stock tables, the stocks); each column
// one float field of the record.
class idcSpeciesFieldList : public idcListBase {
public:
    using species_field_fn = float *(*)(species &s, int column);
    using stock_field_fn = float *(*)(stock &s, int column);
    idcSpeciesFieldList(int dialogId, int helpPage, std::vector<std::string> columns, double lo,
                        double hi, species_field_fn speciesField, stock_field_fn stockField);
    void Setup() override;
    int FillData(datContainer *c) override;
    void ApplyData(datContainer *c) override;
    double minVal() override { return lo_; }
    double maxVal() override { return hi_; }

private:
    float *cell(int row, int column) const;
    std::vector<std::string> columns_;
    double lo_, hi_;
    species_field_fn speciesField_;
    stock_field_fn stockField_; // null: species rows only
};

// ---- the leaves, in construction order ----

class idcRiverParameters : public idcListBase {
public:
    idcRiverParameters();
    void Setup() override;
    int FillData(datContainer *c) override;
    void ApplyData(datContainer *c) override;
    double minVal() override { return 0.0; }
    double maxVal() override { return 0.4; }
};

class idcHeadwaterModulation : public idcListBase {
public:
    idcHeadwaterModulation();
    void Setup() override;
    int FillData(datContainer *c) override;
    // Only a changed table is applied: it recomputes the unregulated
    // headwater flows and drops the cached headwater flow series.
    void ApplyData(datContainer *c) override;
    double minVal() override { return 0.0; }
    double maxVal() override { return 2.0; }
};

struct idcHdwUnregMaxFlow : idcSegmentFieldList { idcHdwUnregMaxFlow(); };
struct idcPredDistCoef : idcSegmentFieldList { idcPredDistCoef(); };
struct idcReachPredCoeff : idcSpeciesFieldList { idcReachPredCoeff(); };
struct idcPredMortCoef : idcSpeciesFieldList { idcPredMortCoef(); };
struct idcTailracePredCoeff : idcSpeciesFieldList { idcTailracePredCoeff(); };
struct idcForebayPredCoeff : idcSpeciesFieldList { idcForebayPredCoeff(); };
struct idcVVAR : idcSpeciesFieldList { idcVVAR(); };
struct idcMigRateVar : idcSpeciesFieldList { idcMigRateVar(); };
struct idcDamSpillCap : idcSegmentFieldList { idcDamSpillCap(); };
struct idcDamTailraceLength : idcSegmentFieldList { idcDamTailraceLength(); };

class idcPhouseCap : public idcListBase {
public:
    idcPhouseCap();
    void Setup() override;
    int FillData(datContainer *c) override;
    void ApplyData(datContainer *c) override;
    double minVal() override { return 0.0; }
    double maxVal() override { return 1000.0; }
};

// Each dam and every powerhouse of its chain that another powerhouse follows.
class idcPhouseSpillThresh : public idcListBase {
public:
    idcPhouseSpillThresh();
    void Setup() override;
    int FillData(datContainer *c) override;
    void ApplyData(datContainer *c) override;
    double minVal() override { return 0.0; }
    double maxVal() override { return 250.0; }
};

// Dams with an additional powerhouse; a ticked cell (priority 0) gives the
// house priority.
class idcPhousePriority : public idcListBase {
public:
    idcPhousePriority();
    void Setup() override;
    int FillData(datContainer *c) override;
    void ApplyData(datContainer *c) override;
    double minVal() override { return 0.0; }
    double maxVal() override { return 1.0; }
};

// Output settings of one kind of site: row 0 "all", then the sites; each
// column one bit of the site's output_settings word. Applying clears no
// output-valid flag and fires no event.
class idcOutputSettingBase : public idcListBase {
public:
    // bits[c]: the bit of column c, -1 for a column without a bit.
    idcOutputSettingBase(int dialogId, int helpPage, int segType,
                         std::vector<std::string> columns, std::vector<int> bits);
    void Setup() override;
    int FillData(datContainer *c) override;
    void ApplyData(datContainer *c) override;
    double minVal() override { return 0.0; }
    double maxVal() override { return 1.0; }

protected:
    int segType_;
    std::vector<std::string> columns_;
    std::vector<int> bits_;
};

// The dams' table also holds the "Flow Ind." column: the run's flow
// indicator dam.
class idcDamOutputSetting : public idcOutputSettingBase {
public:
    idcDamOutputSetting();
    int FillData(datContainer *c) override;
    void ApplyData(datContainer *c) override;
};
struct idcReachOutputSetting : idcOutputSettingBase { idcReachOutputSetting(); };
struct idcHeadwOutputSetting : idcOutputSettingBase { idcHeadwOutputSetting(); };

struct idcDamGasTheta : idcSegmentFieldList { idcDamGasTheta(); };
struct idcDamKEntrain : idcSegmentFieldList { idcDamKEntrain(); };
struct idcReachGasTheta : idcSegmentFieldList { idcReachGasTheta(); };

extern idcRiverParameters idcRiverParameters_;
extern idcHeadwaterModulation idcHeadwaterModulation_;
extern idcHdwUnregMaxFlow idcHdwUnregMaxFlow_;
extern idcPredDistCoef idcPredDistCoef_;
extern idcReachPredCoeff idcReachPredCoeff_;
extern idcPredMortCoef idcPredMortCoef_;
extern idcTailracePredCoeff idcTailracePredCoeff_;
extern idcForebayPredCoeff idcForebayPredCoeff_;
extern idcVVAR idcVVAR_;
extern idcMigRateVar idcMigRateVar_;
extern idcDamSpillCap idcDamSpillCap_;
extern idcDamTailraceLength idcDamTailraceLength_;
extern idcPhouseCap idcPhouseCap_;
extern idcPhouseSpillThresh idcPhouseSpillThresh_;
extern idcPhousePriority idcPhousePriority_;
extern idcDamOutputSetting idcDamOutputSetting_;
extern idcReachOutputSetting idcReachOutputSetting_;
extern idcHeadwOutputSetting idcHeadwOutputSetting_;
extern idcDamGasTheta idcDamGasTheta_;
extern idcDamKEntrain idcDamKEntrain_;
extern idcReachGasTheta idcReachGasTheta_;
