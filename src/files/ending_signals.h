// The signals that end the program, in batch and on the desktop, with the
// exit status each ends it with and the words that say which one came.
// The one list: the handlers are installed for these signals and each
// holds the others back while it runs (batch_guard), and these are the
// signals held back while a set of outputs is placed (safe_output), so a
// signal added here is handled, held back and said everywhere.
#pragma once

#include <csignal>

struct ending_signal {
    int number;
    int status;        // the program's exit status
    const char *words; // said after "quelp1: "
};

inline constexpr ending_signal ending_signal_table[] = {
    {SIGINT, 130, "interrupted"},
    {SIGTERM, 143, "terminated"},
    {SIGHUP, 129, "hung up"},
    // Handled as the others: the temporaries go and no core is dumped.
    {SIGQUIT, 131, "quit"},
    // The handler says when it was standard output that closed.
    {SIGPIPE, 141, "broken pipe"},
    // A write past the file-size limit: status 1, as any failed write; the
    // handler names the file. The desktop program ignores it (the write
    // fails with EFBIG and its writer says so).
    {SIGXFSZ, 1, "file size limit exceeded"},
    // The processor-time limit a batch system sets on a job (`ulimit -t`):
    // sent once at the soft limit, the process killed at the hard one, so
    // the handler has that long to end.
    {SIGXCPU, 152, "CPU time limit exceeded"},
    // Signals whose default ends the process, some sent by schedulers ahead
    // of a time limit. (The signals of a fault in the program itself keep
    // their default, and SIGPROF is left to profilers.)
    {SIGUSR1, 138, "user signal 1"},
    {SIGUSR2, 140, "user signal 2"},
    {SIGALRM, 142, "alarm clock"},
    {SIGVTALRM, 154, "virtual timer expired"},
};

// The row of `number`, or null when it is no ending signal.
constexpr const ending_signal *find_ending_signal(int number)
{
    for (const ending_signal &row : ending_signal_table)
        if (row.number == number)
            return &row;
    return nullptr;
}

// Every ending signal, as a set for a mask.
inline sigset_t ending_signal_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (const ending_signal &row : ending_signal_table)
        sigaddset(&set, row.number);
    return set;
}
