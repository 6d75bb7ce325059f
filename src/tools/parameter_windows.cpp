// The parameter windows' hooks. Every window is made on the main window
// from its layout of the screen's size (10-point above 1024 pixels) and
// handed to its mediator, which deletes itself when the window closes.
#include "tools/parameter_windows.h"

#include "app/idc_list.h"
#include "app/idc_select.h"
#include "app/q1main.h"
#include "app/window_openers.h"
#include "dialogs/checkbox_dialog.h"
#include "dialogs/list_dialog.h"
#include "dialogs/select_dialog.h"
#include "kit/app.h"
#include "tools/output_settings_mediators.h"
#include "tools/schedule_mediators.h"
#include "tools/time_of_day_mediator.h"

namespace {
// The larger layouts are used when the main window reports a large screen; before the main window
// exists, the application is asked instead.
bool large() { return appWin ? appWin->largeScreen_ != 0 : zApp::largeScreen(); }
}

// Each hook stores a lambda in the shared opener table. The mediators made with new are not kept
// anywhere here, and the window pointer is what the caller gets back.
void registerParameterWindows()
{
    WindowOpeners &o = windowOpeners();
    o.listDialog = [](idcListBase *control, const std::string &title) -> zWindow * {
        auto *w = new ZatListDialogBase(appWin, zResId(large() ? 823 : 841));
        new ZatListDialogMedBase(control, w, title.c_str());
        return w;
    };
    // The kind picks the mediator only. All kinds share the same window layout, and any kind not
    // listed gets the plain base mediator, which has none of the output tables' row and column
    // rules.
    o.checkBoxDialog = [](CheckBoxKind kind, idcListBase *control, const std::string &title) -> zWindow * {
        auto *w = new ZatCheckBoxDialogBase(appWin, zResId(large() ? 823 : 841));
        switch (kind) {
        case CheckBoxKind::DamOutput: new ZasDamOutputCBDMedBase(control, w, title.c_str()); break;
        case CheckBoxKind::ReachOutput: new ZasReachOutputCBDMedBase(control, w, title.c_str()); break;
        case CheckBoxKind::HeadwOutput: new ZasHeadwOutputCBDMedBase(control, w, title.c_str()); break;
        default: new ZatCheckBoxDialogMedBase(control, w, title.c_str()); break;
        }
        return w;
    };
    // The number of check columns and the dam flag go to the window itself, not to its mediator.
    o.selectDialog = [](idcSelectBase *control, const std::string &title, int checkColumns, int damFlag) -> zWindow * {
        auto *w = new ZatSelectDialogBase(appWin, zResId(large() ? 824 : 842), checkColumns, damFlag);
        new ZatSelectDialogMedBase(control, w, title.c_str());
        return w;
    };
    // Here the mediator builds its own window, so the window is taken from it. A kind outside the
    // three cases returns null.
    o.scheduleDialog = [](ScheduleKind kind) -> zWindow * {
        switch (kind) {
        case ScheduleKind::PlannedSpillDays: return (new ZasSDMPlannedSpillDays(appWin))->window();
        case ScheduleKind::FishSpillList: return (new ZasSDMFishSpillList(appWin))->window();
        case ScheduleKind::PhouseSchedList: return (new ZasSDMPhouseSchedList(appWin))->window();
        }
        return nullptr;
    };
    o.timeBaseDialog = [](int requestId) { return zasOpenTimeBaseDialog(requestId); };
}
