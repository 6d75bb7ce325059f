// Schedule window mediators.
#include "tools/schedule_mediators.h"

#include "app/idc_schedule.h"
#include "app/q1main.h"
#include "kit/app.h"

// Uses the same large-screen test as the other tool windows to choose between two layouts. The
// caller's mediator takes the window.
ZatScheduleDialogBase *zasNewScheduleWindow(zWindow *parent)
{
    const bool large = appWin ? appWin->largeScreen_ != 0 : zApp::largeScreen();
    return new ZatScheduleDialogBase(parent, zResId(large ? 600 : 840));
}

namespace {
// list1 may be null for a window with one list. The edit boxes get their labels in the order
// given, numbered from 0.
void label(ZatScheduleDialogBase *w, const char *title, const char *list0, const char *list1,
           std::initializer_list<const char *> edits)
{
    w->setTitleText(title);
    w->setListBoxLabel(list0, 0);
    if (list1)
        w->setListBoxLabel(list1, 1);
    unsigned n = 0;
    for (const char *e : edits) w->setEditBoxLabel(e, n++);
}
}

ZasSDMPlannedSpillDays::ZasSDMPlannedSpillDays(zWindow *parent)
    : ZatScheduleDialogMedBase(&idcPlannedSpillDays_, zasNewScheduleWindow(parent), "Planned Spill Days")
{
    // One list and three edit boxes, numbered 0 to 2.
    label(window(), "Planned Spill Days", "Spill Days", nullptr, {"Start Day", "Stop Day", "Spill Fraction"});
}

ZasSDMFishSpillList::ZasSDMFishSpillList(zWindow *parent)
    : ZatScheduleDialogMedBase(&idcFishSpillList_, zasNewScheduleWindow(parent), "Preferred Fish Spill Periods")
{
    ZatScheduleDialogBase *w = window();
    label(w, "Preferred Fish Spill Periods", "Preferred Days", "Preferred Hours",
          {"Start Day", "Stop Day", "Start Hour", "Stop Hour"});
    // Unlike the planned spill window, this one uses a second list, a fourth edit box and a check
    // box.
    w->showEditBox(1, 3);
    w->showCheckBox(1);
    w->setCheckBoxText("Preferred");
    // Offset from the planned spill window that opens with it.
    zRect g = w->geometry();
    // A window laid out at (100, 80) moves to (125, 105).
    w->move(g.left + 25, g.top + 25);
}

// Laid out like the fish spill window, but its check box reads "On" and it keeps its laid-out
// place.
ZasSDMPhouseSchedList::ZasSDMPhouseSchedList(zWindow *parent)
    : ZatScheduleDialogMedBase(&idcPhouseSchedList_, zasNewScheduleWindow(parent), "Powerhouse Schedule")
{
    ZatScheduleDialogBase *w = window();
    label(w, "Powerhouse Schedule", "Day List", "Hour List", {"Start Day", "Stop Day", "Start Hour", "Stop Hour"});
    w->showEditBox(1, 3);
    w->showCheckBox(1);
    w->setCheckBoxText("On");
}
