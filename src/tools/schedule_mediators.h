// The three schedule windows: planned spill days of each dam (a value per
// day), preferred fish spill hours of each dam and operating hours of
// each powerhouse (a flag per hour). Each creates its own window on the
// parent, binds it to its schedule data control and labels the controls.
#pragma once

#include "dialogs/schedule_dialog.h"

class zWindow;

class ZasSDMPlannedSpillDays : public ZatScheduleDialogMedBase {
public:
    explicit ZasSDMPlannedSpillDays(zWindow *parent);
    ~ZasSDMPlannedSpillDays() override = default;
};

class ZasSDMFishSpillList : public ZatScheduleDialogMedBase {
public:
    explicit ZasSDMFishSpillList(zWindow *parent);
    ~ZasSDMFishSpillList() override = default;
};

class ZasSDMPhouseSchedList : public ZatScheduleDialogMedBase {
public:
    explicit ZasSDMPhouseSchedList(zWindow *parent);
    ~ZasSDMPhouseSchedList() override = default;
};

// The schedule window of a layout size: 600 on large screens, else 840.
ZatScheduleDialogBase *zasNewScheduleWindow(zWindow *parent);
