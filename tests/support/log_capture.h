// Stands in for the log window during a test: every message the model
// logs while a capture lives is kept with its level, so a test can check
// the exact texts it expects.
#pragma once

#include <string>
#include <vector>

// Collects every message of the message log while it exists (it stands in
// for the log window), then restores the previous window handler.
class LogCapture {
public:
    struct Entry {
        int level;
        std::string text;
    };
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    const std::vector<Entry> &entries() const { return entries_; }
    // All texts joined, in order.
    std::string text() const;
    // The errors and warnings, prefixes included, in order.
    std::string problems() const;
    // Number of messages whose text contains the fragment.
    int count(const std::string &fragment) const;
    void clear() { entries_.clear(); }

private:
    static void hook(const char *text, int level);
    static LogCapture *active_;
    LogCapture *outer_;
    std::vector<Entry> entries_;
    void (*old_hook_)(const char *, int);
};
