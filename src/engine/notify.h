// The four plain entry points through which the engine, the readers and
// the run modes reach the windows. Each does nothing (AnnounceFatalError
// only ends the process) until the window layer installs a handler, so
// the model runs the same with no window, as in batch mode.
#pragma once

extern "C" {
// Shows the segment being computed in the main window's status line.
void SetStatusLine(const char *text);
// Shows the fatal-error notice when one exists, then ends the process with status 1.
[[noreturn]] void AnnounceFatalError(void);
// Hands one formatted message of the message log to the log window.
void addToLogWindow(const char *text, int level);
// Monte Carlo progress: counts and percentages of games, years, alternatives.
void SetMonteGauges(int games, int game_percent, int years, int year_percent,
                    int alternatives, int alternative_percent);
}

// Handlers installed by the window layer; null means "no window".
// AnnounceFatalError's handler shows the notice; the process ends with
// status 1 after it returns in any case.
struct notify_handlers {
    void (*status_line)(const char *text) = nullptr;
    void (*fatal_error)() = nullptr;
    void (*log_window)(const char *text, int level) = nullptr;
    void (*monte_gauges)(int, int, int, int, int, int) = nullptr;
};

// Installs the handlers (copied whole); returns the previous set.
notify_handlers set_notify_handlers(const notify_handlers &handlers);

// True while a log window handler is installed.
bool log_window_installed();
