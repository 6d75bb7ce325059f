// Schedule data controls: the planned spill of each dam (a value per day),
// the preferred fish spill hours of each dam and the operating hours of
// each powerhouse (a flag per hour of each day). A schedule is a period
// list in the model and a container in the windows: 366 doubles (day form)
// or 8784 = 366 x 24 ints, hour h of day d at 24 d + h (hour form).
#pragma once

#include <string>
#include <vector>

#include "app/data_control.h"
#include "app/idc_bounds.h"

struct period_list_struct;
struct river_segment;

class idcScheduleBase : public interfaceDataControl {
public:
    idcScheduleBase(int dialogId, int helpPage);
    ~idcScheduleBase() override;

    // Two strings only; leaves give their shape.
    datContainer *NewData() override;
    // Set one day value (day form), in the key's container and, when asked,
    // in those of every first key and/or every second key; notifies once.
    virtual int ModifyCache(const char *key1, const char *key2, const int index, const double value,
                            const int allKey1, const int allKey2);
    // Set one hour flag (hour form), likewise.
    virtual int ModifyCache(const char *key1, const char *key2, const int index, const int value,
                            const int allKey1, const int allKey2);
    virtual datContainer *GetData(const char *key1, const char *key2);
    // Builds the key lists once per process.
    virtual void Setup();

    int FillData(datContainer *c) override;
    void ApplyData(datContainer *c) override;

    // Period list into container, and container into a new period list that
    // replaces *list.
    void getFromList(datContainer *c, period_list_struct *list);
    void putToList(datContainer *c, period_list_struct **list);

    // The day values the data-file reader takes (unbounded by default).
    virtual idcBound bound() { return idcBound::of(range_block::run, nullptr); }

    int dialogId;
    std::vector<std::string> firstKeys;
    std::vector<std::string> secondKeys;

protected:
    // The address of the model's list pointer for the owner named key1,
    // or null when the owner is not found.
    virtual period_list_struct **listFor(const char *key1) = 0;
    // The owner names offered as first keys.
    virtual void addFirstKeys();

private:
    template <class T>
    int modifyAll(const char *key1, const char *key2, int allKey1, int allKey2, T store);
};

// Planned spill fraction of each day of a dam.
class idcPlannedSpillDays : public idcScheduleBase {
public:
    idcPlannedSpillDays();
    datContainer *NewData() override;
    idcBound bound() override { return idcBound::of(range_block::dam, "planned_spill"); }

protected:
    period_list_struct **listFor(const char *key1) override;
};

// Fish spill hours of a dam.
class idcFishSpillList : public idcScheduleBase {
public:
    idcFishSpillList();
    datContainer *NewData() override;

protected:
    period_list_struct **listFor(const char *key1) override;
};

// Operating hours of a powerhouse: an additional powerhouse of that name
// first, else the dam.
class idcPhouseSchedList : public idcScheduleBase {
public:
    idcPhouseSchedList();
    datContainer *NewData() override;

protected:
    period_list_struct **listFor(const char *key1) override;
    void addFirstKeys() override;
};

extern idcPlannedSpillDays idcPlannedSpillDays_;
extern idcFishSpillList idcFishSpillList_;
extern idcPhouseSchedList idcPhouseSchedList_;
