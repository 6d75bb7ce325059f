// The signals that end the program, in batch and on the desktop, with the
// exit status each ends it with and the words that say which one came:
// every signal whose default action ends the process, and those of a fault
// in the program itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP,
// SIGSYS) when another process sends them (`kill -SEGV`): a fault of the
// program's own keeps its default action, or the handler it had (a
// sanitizer's). The one list, with the real-time signals: the handlers are
// installed for these signals and each holds the others back while it runs
// (batch_guard), and these are the signals held back while a set of
// outputs is placed (safe_output; a fault's signal is deferred there by
// its handler instead, so that a fault of the placing code still reaches
// the sanitizer), so a signal added here is handled, held back and said
// everywhere. A signal the program finds ignored at its start (`nohup`, a
// shell's `trap ''`, a script's background job) or, but for a fault's,
// with a handler of someone else's (a profiler's SIGPROF) is left as it
// is: neither handled nor held back. Signals 32 and 33 are the C library's
// own: no program may handle them, so sent by another process they end it
// at once, as SIGKILL does.
#pragma once

#include <atomic>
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
    // of a time limit.
    {SIGUSR1, 138, "user signal 1"},
    {SIGUSR2, 140, "user signal 2"},
    {SIGALRM, 142, "alarm clock"},
    {SIGVTALRM, 154, "virtual timer expired"},
    // The others whose default ends the process: ended the same way, so
    // that none cuts a set of outputs in half.
    {SIGPROF, 155, "profiling timer expired"},
    {SIGIO, 157, "I/O possible"},
    {SIGPWR, 158, "power failure"},
    {SIGSTKFLT, 144, "stack fault"},
};

// The signals of a fault of the program, ending it as the table's do only
// when another process sends them (the kernel's own keep their default,
// or the handler found): their words say so.
inline constexpr ending_signal sent_fault_signal_table[] = {
    {SIGSEGV, 139, "segmentation fault signal sent by another process"},
    {SIGBUS, 135, "bus error signal sent by another process"},
    {SIGFPE, 136, "floating-point exception signal sent by another process"},
    {SIGILL, 132, "illegal instruction signal sent by another process"},
    {SIGABRT, 134, "abort signal sent by another process"},
    {SIGTRAP, 133, "trace/breakpoint trap signal sent by another process"},
    {SIGSYS, 159, "bad system call signal sent by another process"},
};

// A signal of a fault of the program (sent_fault_signal_table). Safe in a
// signal handler.
constexpr bool is_fault_signal(int number)
{
    for (const ending_signal &row : sent_fault_signal_table)
        if (row.number == number)
            return true;
    return false;
}

// The real-time signals, SIGRTMIN to SIGRTMAX (those below SIGRTMIN are
// the C library's own), end the program too: status 128 and the number,
// words "real-time signal N (RTMIN+K)". Safe in a signal handler.
inline bool is_real_time_signal(int number)
{
    return number >= SIGRTMIN && number <= SIGRTMAX;
}

// The row of `number` in either table, or null when it is no ending
// signal (or a real-time one).
constexpr const ending_signal *find_ending_signal(int number)
{
    for (const ending_signal &row : ending_signal_table)
        if (row.number == number)
            return &row;
    for (const ending_signal &row : sent_fault_signal_table)
        if (row.number == number)
            return &row;
    return nullptr;
}

// Calls `take(number)` for every ending signal: the table's, the faults'
// and the real-time ones.
template <typename Take> void for_each_ending_signal(Take take)
{
    for (const ending_signal &row : ending_signal_table)
        take(row.number);
    for (const ending_signal &row : sent_fault_signal_table)
        take(row.number);
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number)
        take(number);
}

// The ending signals the program leaves as it found them (ignored, or
// another's handler), bit n - 1 for signal n: set as the handlers are
// installed, read wherever signals are held back.
inline std::atomic<unsigned long long> ending_signals_left_alone{0};
static_assert(std::atomic<unsigned long long>::is_always_lock_free, "read where signals are held back");

inline unsigned long long ending_signal_bit(int number)
{
    return number >= 1 && number <= 64 ? 1ULL << (number - 1) : 0;
}

// Every ending signal the program handles (all of them until the handlers
// are installed), as a set for a mask: what a handler holds back while it
// runs. Without `faults`, those of a fault left out: what a thread placing
// a set holds back.
inline sigset_t ending_signal_set(bool faults = true)
{
    const unsigned long long left_alone = ending_signals_left_alone.load();
    sigset_t set;
    sigemptyset(&set);
    for_each_ending_signal([&](int number) {
        if ((left_alone & ending_signal_bit(number)) == 0 && (faults || !is_fault_signal(number)))
            sigaddset(&set, number);
    });
    return set;
}
