// Engine notification entry points: forward to installed window handlers.
#include "engine/notify.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace {
// Keeps one set of window handlers behind a mutex, plus an atomic flag for whether a log handler
// is installed. Each entry point copies the set under the lock and calls its handler after the
// lock is released, so a handler may install new handlers without deadlocking.
std::mutex handlers_mutex;
notify_handlers handlers;
std::atomic<bool> log_window_set{false};

notify_handlers current_handlers()
{
    std::lock_guard<std::mutex> lock(handlers_mutex);
    return handlers;
}
}

notify_handlers set_notify_handlers(const notify_handlers &next)
{
    std::lock_guard<std::mutex> lock(handlers_mutex);
    notify_handlers previous = handlers;
    handlers = next;
    // Set under the same lock as the handlers, so log_window_installed can read it without taking
    // the mutex.
    log_window_set.store(next.log_window != nullptr);
    return previous;
}

extern "C" void SetStatusLine(const char *text)
{
    if (auto h = current_handlers().status_line)
        h(text);
}

extern "C" void AnnounceFatalError(void)
{
    if (auto h = current_handlers().fatal_error)
        h();
    std::exit(1);
}

bool log_window_installed()
{
    return log_window_set.load();
}

extern "C" void addToLogWindow(const char *text, int level)
{
    if (auto h = current_handlers().log_window)
        h(text, level);
}

extern "C" void SetMonteGauges(int games, int game_percent, int years, int year_percent,
                               int alternatives, int alternative_percent)
{
    if (auto h = current_handlers().monte_gauges)
        h(games, game_percent, years, year_percent, alternatives, alternative_percent);
}
