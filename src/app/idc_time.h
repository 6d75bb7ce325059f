// Time-of-day data control: values a dam holds for one species in each of
// the four six-hour blocks of the day (block k covers hours 6k to 6k + 6),
// here the dam predation probabilities. One container per (dam, species);
// one edit, as a value or an increment, can go to every dam, every species
// or both.
#pragma once

#include <string>
#include <vector>

#include "app/data_control.h"

class idcTimeBase : public interfaceDataControl {
public:
    explicit idcTimeBase(int dialogId);
    ~idcTimeBase() override;

    // Sets (add == 0) or adds to block `index` of the (key1, key2) container,
    // or, with the flags, of every listed dam and/or species; notifies once.
    virtual int ModifyCache(const int index, const int allFirst, const int allSecond, const double value,
                            const char *key1, const char *key2, const int add);
    virtual datContainer *GetData(const char *key1, const char *key2);
    virtual double minVal() = 0;
    virtual double maxVal() = 0;

    int dialogId;
    // Filled by the time-of-day window: dam names and species names.
    std::vector<std::string> firstKeys;
    std::vector<std::string> secondKeys;
};

class idcPredatorProbability : public idcTimeBase {
public:
    explicit idcPredatorProbability(int dialogId);
    // 4 doubles, dam and species names.
    datContainer *NewData() override;
    int FillData(datContainer *c) override;
    void ApplyData(datContainer *c) override;
    double minVal() override { return 0.0; }
    double maxVal() override { return 1.0; }
};

extern idcPredatorProbability idcPredatorProbability_;
