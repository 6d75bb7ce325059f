// The signals that end the program (in batch and on the desktop), with the
// exit status each gives and the words that say which one came: what the
// tests expect, written out apart from the program's own table, which may
// hold no signal that has no row here.
#pragma once

#include <atomic>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <string>
#include <string_view>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "files/ending_signals.h"

struct EndingSignal {
    int signal_number;
    int status;
    const char *said;
};

inline constexpr EndingSignal ending_signals[] = {
    {SIGINT, 130, "quelp1: interrupted"},
    {SIGTERM, 143, "quelp1: terminated"},
    {SIGHUP, 129, "quelp1: hung up"},
    {SIGQUIT, 131, "quelp1: quit"},
    {SIGPIPE, 141, "quelp1: broken pipe"},
    {SIGXCPU, 152, "quelp1: CPU time limit exceeded"},
    {SIGUSR1, 138, "quelp1: user signal 1"},
    {SIGUSR2, 140, "quelp1: user signal 2"},
    {SIGALRM, 142, "quelp1: alarm clock"},
    {SIGVTALRM, 154, "quelp1: virtual timer expired"},
    {SIGPROF, 155, "quelp1: profiling timer expired"},
    {SIGIO, 157, "quelp1: I/O possible"},
    {SIGPWR, 158, "quelp1: power failure"},
    {SIGSTKFLT, 144, "quelp1: stack fault"},
};

// The signals of a fault, sent by another process (`kill -SEGV`): they end
// the program as those above do, with words that say they were sent. The
// kernel's own, for a fault of the program, keep their default.
inline constexpr EndingSignal sent_fault_signals[] = {
    {SIGSEGV, 139, "quelp1: segmentation fault signal sent by another process"},
    {SIGBUS, 135, "quelp1: bus error signal sent by another process"},
    {SIGFPE, 136, "quelp1: floating-point exception signal sent by another process"},
    {SIGILL, 132, "quelp1: illegal instruction signal sent by another process"},
    {SIGABRT, 134, "quelp1: abort signal sent by another process"},
    {SIGTRAP, 133, "quelp1: trace/breakpoint trap signal sent by another process"},
    {SIGSYS, 159, "quelp1: bad system call signal sent by another process"},
};

// Real-time signals end the program as well, with status 128 and the
// number and their words made of it ("quelp1: real-time signal 34
// (RTMIN+0)").
inline int real_time_signal_status(int signal_number)
{
    return 128 + signal_number;
}
inline std::string real_time_signal_said(int signal_number)
{
    return "quelp1: real-time signal " + std::to_string(signal_number) + " (RTMIN+" +
           std::to_string(signal_number - SIGRTMIN) + ")";
}

// The exit status and words of any ending signal, a real-time one too.
struct SignalEnd {
    int status;
    std::string said;
};
inline SignalEnd end_by(int signal_number)
{
    for (const EndingSignal &row : ending_signals)
        if (row.signal_number == signal_number)
            return {row.status, row.said};
    for (const EndingSignal &row : sent_fault_signals)
        if (row.signal_number == signal_number)
            return {row.status, row.said};
    return {real_time_signal_status(signal_number), real_time_signal_said(signal_number)};
}

// Sets every ending signal back to its default action, as a process
// started by an interactive shell has them: the program leaves a signal it
// finds ignored alone, so a test started by a script in the background
// (SIGINT and SIGQUIT ignored) or under `nohup` would see no end. The
// signals of a fault keep what they have (a sanitizer's handler).
inline void set_ending_signals_to_default()
{
    for_each_ending_signal([](int number) {
        if (!is_fault_signal(number))
            std::signal(number, SIG_DFL);
    });
}

// Done at the start of every test program that includes this, for the
// tests that install the program's handlers in their own process.
inline const bool ending_signals_at_default_from_the_start = (set_ending_signals_to_default(), true);

// Every signal the program ends on, but the file-size limit's (which needs
// a limit set and is tested on its own), has its row above, with the same
// status and words.
template <size_t programs, size_t rows>
constexpr bool every_row_has_its_test_row(const ending_signal (&program_table)[programs],
                                          const EndingSignal (&test_rows)[rows])
{
    for (const ending_signal &program : program_table) {
        if (program.number == SIGXFSZ)
            continue;
        bool found = false;
        for (const EndingSignal &row : test_rows) {
            const std::string_view said = row.said;
            found |= row.signal_number == program.number && row.status == program.status &&
                     said.starts_with("quelp1: ") && said.substr(8) == program.words;
        }
        if (!found)
            return false;
    }
    return true;
}
constexpr bool every_ending_signal_has_its_row()
{
    return every_row_has_its_test_row(ending_signal_table, ending_signals) &&
           every_row_has_its_test_row(sent_fault_signal_table, sent_fault_signals);
}
static_assert(every_ending_signal_has_its_row(), "a signal that ends the program has no row of tests");

// A thread that holds no signal back (as the desktop program's Qt threads
// and a run thread's peers), for a death test's process: a signal sent to
// it runs the handler there. `handled` turns true once a handler has run
// on it and returned (or when the test sets it). It takes signals only
// while it waits for them (made with them held back, it lets them in
// with sigsuspend), so one sent before it first waits is not missed.
class SignalTakingThread {
public:
    SignalTakingThread() : thread_(start_holding_back([this] {
        sigset_t none;
        sigemptyset(&none);
        thread_id = static_cast<pid_t>(::syscall(SYS_gettid));
        for (;;) {
            ::sigsuspend(&none); // returns once a handler has run here and returned
            handled = true;
        }
    }))
    {
    }
    ~SignalTakingThread() { thread_.detach(); } // it pauses until the process ends
    SignalTakingThread(const SignalTakingThread &) = delete;
    SignalTakingThread &operator=(const SignalTakingThread &) = delete;

    // Sends it `signal_number`, from this process or, `from_another`, from
    // a process made for that, and waits until its handler has returned,
    // or the process ended (5 s at most).
    void take(int signal_number, bool from_another = false)
    {
        if (from_another) {
            while (thread_id == 0)
                std::this_thread::yield();
            const pid_t self = ::getpid(), thread = thread_id;
            const pid_t sender = ::fork();
            if (sender == 0)
                ::_exit(::syscall(SYS_tgkill, self, thread, signal_number) == 0 ? 0 : 1);
            ::waitpid(sender, nullptr, 0);
        } else {
            pthread_kill(thread_.native_handle(), signal_number);
        }
        for (int i = 0; i < 5000 && !handled; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    std::atomic<bool> handled{false};
    std::atomic<pid_t> thread_id{0};

private:
    // A thread made with every signal held back, which it inherits.
    template <typename Body> static std::thread start_holding_back(Body body)
    {
        sigset_t all, before;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &before);
        std::thread made(body);
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        return made;
    }
    std::thread thread_;
};
