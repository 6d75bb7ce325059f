// The signals that end the program (in batch and on the desktop), with the
// exit status each gives and the words that say which one came.
#pragma once

#include <csignal>

struct EndingSignal {
    int signal_number;
    int status;
    const char *said;
};

inline constexpr EndingSignal ending_signals[] = {
    {SIGINT, 130, "quelp1: interrupted"},
    {SIGTERM, 143, "quelp1: terminated"},
    {SIGHUP, 129, "quelp1: hung up"},
    {SIGPIPE, 141, "quelp1: broken pipe"},
};
