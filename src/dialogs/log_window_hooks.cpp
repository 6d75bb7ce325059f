// Installs the message log window's hooks into the main window's table.
#include "dialogs/log_window_hooks.h"

#include "app/q1main.h"
#include "app/window_openers.h"
#include "dialogs/log_window.h"

void registerLogWindow()
{
    WindowOpeners &o = windowOpeners();
    // A window is made only when create is true, with main as its parent.
    o.logWindow = [](Q1Main *main, bool create) -> zWindow * { return ZatLogDialog::instance(main, create ? 1 : 0); };
    o.raiseLog = []() {
        // Raising never makes a window; an existing one is brought forward only when its pane
        // holds characters.
        ZatLogDialog *log = ZatLogDialog::instance(nullptr, 0);
        if (log && log->nChar() > 0)
            log->bringForward();
    };
    o.logFileName = []() { return std::string(ZatLogDialog::logFileName_); };
    o.closeLog = []() {
        // The file is removed before the window is deleted; delete on a null instance does
        // nothing.
        ZatLogDialog::deleteLogFile();
        delete ZatLogDialog::instance(nullptr, 0);
    };
}
