// What the message log window shares with the run thread, without Qt: its
// private log file ("quelp1XXXXXX.logfile" in $TMPDIR or /tmp, made once per
// process, readable only by the user), whether a window was ever made, and
// the messages shown while no window is open (waiting for the next one). One
// mutex guards all of it; the window holds it also while it shows a message,
// so a message never finds the window half made.
#pragma once

#include <cstddef>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>

struct logRecord {
    std::mutex mutex;
    FILE *file = nullptr;
    char fileName[1024] = "";
    bool windowMade = false;  // a window was made once: messages wait from then on
    bool writeFailed = false; // a write to the file failed (said once)
    int writeError = 0;       // the error number of that write
    std::deque<std::string> waiting; // oldest first
    size_t waitingTotal = 0;         // characters of waiting
};

// The process's record.
logRecord &theLogRecord();

// A window is being made (main thread): opens the log file when none is
// open and marks that a window exists. Takes the lock: the run thread reads
// both while its messages arrive.
void logWindowMade(logRecord &r);

// With the lock held. Appends a shown message to the file; true only for
// the first write that fails (to be told once, with writeError).
[[nodiscard]] bool logWrite(logRecord &r, const char *text);
// With the lock held. A shown message while no window is open: once a
// window has been made, written to the file and held for the next window (the oldest dropped
// beyond `bound` characters); before that it goes nowhere. True only for
// the first write that fails.
[[nodiscard]] bool logWaitWhileClosed(logRecord &r, const char *text, size_t bound);
