// Hooks of the Monte Carlo windows and their common refresh.
#include "tools/monte_carlo_windows.h"

#include "app/q1main.h"
#include "app/window_openers.h"
#include "tools/alt_comparison.h"
#include "tools/monte_analysis.h"
#include "tools/monte_carlo_tool.h"
#include "tools/report_windows.h"

#include "kit/app.h"

namespace {
// -1 means no layout was chosen; setMonteLargeLayout stores 0 or 1 to override the main window, or
// -1 to follow it again.
int largeLayoutChoice = -1;
}

int monteLargeLayout()
{
    // A stored choice of 0 or more wins; otherwise the main window's flag is used, or, with no
    // main window, the application's screen query mapped to 1 or 0.
    if (largeLayoutChoice >= 0)
        return largeLayoutChoice;
    return appWin ? appWin->largeScreen_ : (zApp::largeScreen() ? 1 : 0);
}

void setMonteLargeLayout(int large) { largeLayoutChoice = large; }

void refreshMonteWindows()
{
    // Each window is looked up without an owner; a null result means it is not open and it is
    // skipped.
    if (ZasMonteReportTool *r = ZasMonteReportTool::instance(nullptr))
        r->altsUpdated();
    if (ZasMonteAltCmpDlg *c = ZasMonteAltCmpDlg::instance(nullptr))
        c->altsUpdated();
    if (ZasMonteAnalDlg *a = ZasMonteAnalDlg::instance(nullptr))
        a->altsUpdated();
}

void registerMonteCarloWindows()
{
    WindowOpeners &w = windowOpeners();
    w.monteCarloTool = []() { return openMonteCarloTool(); };
    w.report = [](ReportKind kind) -> zWindow * {
        switch (kind) {
        case ReportKind::InputReport: {
            ZasInputReportTool *r = ZasInputReportTool::instance(appWin);
            r->show();
            return r;
        }
        case ReportKind::MonteReport: {
            // A missing Monte report window is made without an owner; delete-on-close is set
            // whether it was found or made here.
            ZasMonteReportTool *r = ZasMonteReportTool::instance(appWin ? static_cast<zWindow *>(appWin) : nullptr);
            if (!r)
                r = new ZasMonteReportTool(nullptr);
            r->setDeleteOnClose(true);
            r->show();
            return r;
        }
        case ReportKind::AltComparison: {
            ZasMonteAltCmpDlg *c = ZasMonteAltCmpDlg::instance(appWin ? static_cast<zWindow *>(appWin) : nullptr);
            // A window found open reloads its alternatives; only one made here gets
            // delete-on-close.
            if (!c) {
                c = new ZasMonteAltCmpDlg(nullptr);
                c->setDeleteOnClose(true);
            } else {
                c->refreshAlternatives();
            }
            c->show();
            return c;
        }
        case ReportKind::MonteAnalysis: {
            ZasMonteAnalDlg *a = ZasMonteAnalDlg::instance(appWin ? static_cast<zWindow *>(appWin) : nullptr);
            if (!a) {
                a = new ZasMonteAnalDlg(nullptr);
                a->setDeleteOnClose(true);
            } else {
                a->refreshAlternatives();
            }
            a->show();
            return a;
        }
        default:
            break;
        }
        // Any other kind lands here: the user is told it is not available and no window is
        // returned.
        showNotAvailable();
        return nullptr;
    };
    w.lockOutputSettingsChanged = [](int locked) {
        // The lock state reaches the tool only while the tool exists.
        if (ZasMonteCarloTool *tool = monteCarloTool())
            tool->setLockOutputSettings(locked);
    };
}
