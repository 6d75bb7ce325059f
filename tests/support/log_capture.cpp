// The log window stand-in of the tests (see log_capture.h).
#include "support/log_capture.h"

#include "engine/log.h"
#include "engine/notify.h"

// The innermost live capture; each one saves the one before in outer_, so captures nest like a
// stack and must end in reverse order.
LogCapture *LogCapture::active_ = nullptr;

LogCapture::LogCapture() : outer_(active_) {
    active_ = this;
    // Swaps in empty handlers to read the current set, then reinstates that set with only the log
    // window hook replaced.
    notify_handlers h = set_notify_handlers(notify_handlers{});
    old_hook_ = h.log_window;
    h.log_window = &LogCapture::hook;
    set_notify_handlers(h);
}

LogCapture::~LogCapture() {
    notify_handlers h = set_notify_handlers(notify_handlers{});
    h.log_window = old_hook_;
    set_notify_handlers(h);
    active_ = outer_;
}

// A null text is kept as an empty string, and messages arriving with no capture alive are dropped.
void LogCapture::hook(const char *text, int level) {
    if (active_) active_->entries_.push_back({level, text ? text : ""});
}

std::string LogCapture::text() const {
    std::string all;
    for (const Entry &e : entries_) all += e.text;
    return all;
}

int LogCapture::count(const std::string &fragment) const {
    int n = 0;
    for (const Entry &e : entries_) n += e.text.find(fragment) != std::string::npos ? 1 : 0;
    return n;
}

// Keeps only L_ERROR and L_WARNING entries.
std::string LogCapture::problems() const {
    std::string out;
    for (const Entry &e : entries_)
        if (e.level == L_ERROR || e.level == L_WARNING) out += e.text;
    return out;
}
