// Guards of a batch run: working-directory lock, ending signals, fatal
// clean-up and the count of input errors.
#include "modes/batch_guard.h"

#include <atomic>
#include <cerrno>
#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

#include "engine/escaped_name.h"
#include "engine/file_lookup.h"
#include "engine/log.h"
#include "engine/notify.h"
#include "engine/run_state.h"
#include "files/ending_signals.h"
#include "files/safe_output.h"
#include "modes/stderr_capture.h"

namespace {

std::atomic<int> reading_depth{0};
std::atomic<long> input_errors{0};

// While any input_reading scope lives, the log window's entry point passes
// through counting_hook, which counts and forwards to the handler it
// replaced.
std::mutex scope_lock;
void (*forwarded_hook)(const char *, int) = nullptr;

void counting_hook(const char *text, int level)
{
    count_logged_message(level);
    if (forwarded_hook != nullptr)
        forwarded_hook(text, level);
}

// The batch log's name, kept where a signal handler can read it; and as a
// message shows it (escaped_name), for the handler to say as it is.
char log_name[PATH_MAX];
char log_name_said[4 * PATH_MAX];
volatile sig_atomic_t have_log_name = 0;

// The -o file a fatal end would leave unwritten, kept where the fatal end
// reads it without allocating.
char unwritten_output[4 * PATH_MAX]; // the name escaped: at most four bytes for each
std::atomic<bool> have_unwritten_output{false};

// The batch run's lock, held for the life of the process.
run_directory_lock process_lock;

const char kLockedOut[] = "another quelp1 run is working in this directory";

// How long a set waits for a folder another run works in, in milliseconds.
const char kLockWaitVariable[] = "QUELP1_LOCK_WAIT_MS";

// The file-size limit at the time the guards were installed (0: none):
// the file whose write was stopped is the one that reached it.
off_t size_limit = 0;

void read_size_limit()
{
    struct rlimit limit;
    size_limit = 0;
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        size_limit = off_t(limit.rlim_cur);
}

// The output (or the batch log) that reached the file-size limit, its name
// as a message shows it, or null.
// Looked for before the temporary files are removed.
const char *file_at_size_limit()
{
    if (size_limit <= 0)
        return nullptr;
    if (const char *output = pending_output_of_size(size_limit))
        return output;
    struct stat st;
    if (have_log_name && ::stat(log_name, &st) == 0 && st.st_size >= size_limit)
        return log_name_said;
    return nullptr;
}

// Runs in the ending signal's handler: nothing may be said from here, so a
// name that cannot be removed is not.
void remove_all_temporaries()
{
    remove_temporaries(false);
    if (have_log_name)
        (void)::unlink(log_name);
}

// 1 in a batch run, where the process is the run from its start; the
// desktop program runs only while the run words say so.
volatile sig_atomic_t process_is_a_run = 0;

bool run_going()
{
    return process_is_a_run != 0 || run_mode.running.load() != 0;
}

// True when standard output is a pipe or socket whose reader is gone.
bool standard_output_closed()
{
    struct pollfd out = {STDOUT_FILENO, POLLOUT, 0};
    return ::poll(&out, 1, 0) == 1 && (out.revents & (POLLERR | POLLHUP)) != 0;
}

// The text said on an ending signal or a fatal end, built in place (no
// allocation in a signal handler) and written with one call, so it is
// never split by another thread's output.
class ending_text {
public:
    ending_text &operator<<(const char *part)
    {
        for (; *part != '\0' && used_ < sizeof text_ - 1; ++part)
            text_[used_++] = *part;
        return *this;
    }
    ending_text &operator<<(int number)
    {
        char digits[12];
        int n = 0;
        unsigned value = number < 0 ? 0u - unsigned(number) : unsigned(number);
        do
            digits[n++] = char('0' + value % 10);
        while ((value /= 10) != 0);
        if (number < 0)
            *this << "-";
        while (n > 0 && used_ < sizeof text_ - 1)
            text_[used_++] = digits[--n];
        return *this;
    }
    // On standard error and, while the desktop program captures it in a
    // file, on the terminal the program was started from too.
    void say() const
    {
        say_on(STDERR_FILENO);
        const int terminal = stderr_before_capture();
        if (terminal >= 0)
            say_on(terminal);
    }
    // Nothing is left to tell of a write that fails here.
    void say_on(int fd) const
    {
        ssize_t ignored = ::write(fd, text_, used_);
        (void)ignored;
    }

private:
    char text_[PATH_MAX + 256];
    size_t used_ = 0;
};

// Says what ended the program and only what it stopped: the run when one
// was going, the outputs being written when there were any (they are
// removed, so no output is replaced by an unfinished file). The signal may
// come on any thread, also while another thread places a set of outputs,
// whose names then hold earlier files half exchanged: the handler then
// leaves everything as it is and returns, and that thread raises the
// signal again on itself once the set is whole (ending_signal_deferred),
// which ends the program here with the same status and words.
// The action a fault's signal had before the handler was installed (a
// sanitizer's handler, or the default), which a fault of the program's own
// is passed on to. Written before the handler is installed, read only
// after.
struct sigaction fault_action_before[NSIG];

// A fault's signal another process sent (kill, sigqueue, tgkill), or one
// deferred while a set was placed and raised again by its scope; not the
// kernel's for a fault, nor the program's own abort(). The process id the
// sender's is compared with is the kernel's own: getpid() can be replaced
// (a preloaded library that fixes it for repeatable runs), si_pid cannot.
bool sent_by_another_process(int signal_number, const siginfo_t *info)
{
    if (info == nullptr || (info->si_code != SI_USER && info->si_code != SI_QUEUE && info->si_code != SI_TKILL))
        return false;
    return info->si_pid != static_cast<pid_t>(::syscall(SYS_getpid)) || ending_signal_raised_again(signal_number);
}

// A fault of the program's own: to the handler it had before, else ended
// with the default action (core dump) once this handler returns.
void pass_fault_on(int signal_number, siginfo_t *info, void *context)
{
    const struct sigaction &before = fault_action_before[signal_number];
    if ((before.sa_flags & SA_SIGINFO) != 0 && before.sa_sigaction != nullptr) {
        before.sa_sigaction(signal_number, info, context);
        return;
    }
    if ((before.sa_flags & SA_SIGINFO) == 0 && before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
        before.sa_handler(signal_number);
        return;
    }
    struct sigaction fallback;
    std::memset(&fallback, 0, sizeof fallback);
    fallback.sa_handler = SIG_DFL;
    ::sigaction(signal_number, &fallback, nullptr);
    // Held back until this handler returns, then taken by the default
    // (also when the fault would not come again).
    ::raise(signal_number);
}

void on_ending_signal(int signal_number, siginfo_t *info, void *context)
{
    const int interrupted_errno = errno;
    if (is_fault_signal(signal_number) && !sent_by_another_process(signal_number, info)) {
        pass_fault_on(signal_number, info, context);
        errno = interrupted_errno;
        return;
    }
    if (ending_signal_deferred(signal_number)) {
        errno = interrupted_errno; // the interrupted code goes on
        return;
    }
    const char *too_large = signal_number == SIGXFSZ ? file_at_size_limit() : nullptr;
    const bool outputs_unfinished = outputs_pending();
    const bool run_stopped = run_going();
    remove_all_temporaries();
    const ending_signal *row = find_ending_signal(signal_number);
    const bool real_time = is_real_time_signal(signal_number);
    ending_text text;
    text << "quelp1: ";
    if (signal_number == SIGPIPE && standard_output_closed())
        text << "standard output closed (broken pipe)";
    else if (real_time)
        text << "real-time signal " << signal_number << " (RTMIN+" << signal_number - SIGRTMIN << ")";
    else
        text << (row != nullptr ? row->words : "ended by a signal");
    if (too_large != nullptr)
        text << " writing {" << too_large << "}";
    if (run_stopped)
        text << "; run stopped";
    if (outputs_unfinished)
        text << (run_stopped ? ", " : "; ") << "no output replaced by unfinished files";
    text << "\n";
    text.say();
    ::_exit(row != nullptr ? row->status : real_time ? 128 + signal_number : 1);
}

// The ending signals the program found ignored before it installed any
// handler (bit n - 1 for signal n), read once: they stay ignored, as
// `nohup`, a shell's `trap ''` and a script's background jobs ask. (The
// desktop program ignores SIGXFSZ itself; that one is not what it found.)
unsigned long long found_ignored = 0;
bool found_read = false;

bool is_handler(const struct sigaction &now, void (*handler)(int))
{
    return (now.sa_flags & SA_SIGINFO) == 0 && now.sa_handler == handler;
}

bool is_ours(const struct sigaction &now)
{
    return (now.sa_flags & SA_SIGINFO) != 0 && now.sa_sigaction == on_ending_signal;
}

// With `size_limit_ends`, a write past the file-size limit ends the
// program as the other signals do; without, the signal is ignored and the
// write fails with EFBIG, which the writer reports as that file's failure.
void install_signal_handlers(bool size_limit_ends)
{
    read_size_limit();
    // Left alone: a signal found ignored at the start, and one with a
    // handler other than this program's (a profiler's SIGPROF), which
    // keeps it. A fault's signal with another's handler (a sanitizer's)
    // is handled, and its faults passed on to that handler.
    unsigned long long left_alone = 0;
    for_each_ending_signal([&](int number) {
        struct sigaction now;
        if (::sigaction(number, nullptr, &now) != 0)
            return;
        if (!found_read && is_handler(now, SIG_IGN))
            found_ignored |= ending_signal_bit(number);
        const bool someone_elses = !is_handler(now, SIG_DFL) && !is_handler(now, SIG_IGN) && !is_ours(now);
        if (is_fault_signal(number) && !is_ours(now))
            fault_action_before[number] = now;
        if ((found_ignored & ending_signal_bit(number)) != 0 || (someone_elses && !is_fault_signal(number)))
            left_alone |= ending_signal_bit(number);
    });
    found_read = true;
    ending_signals_left_alone = left_alone;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = on_ending_signal;
    // A call interrupted by a signal put off while a set is placed goes on.
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    action.sa_mask = ending_signal_set();
    // A fault's handler runs where a sanitizer's would: on the thread's
    // own signal stack, when it has one (a stack overflow).
    struct sigaction fault_action = action;
    fault_action.sa_flags |= SA_ONSTACK;
    struct sigaction ignore;
    std::memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for_each_ending_signal([&](int number) {
        if ((left_alone & ending_signal_bit(number)) != 0)
            return;
        ::sigaction(number,
                    is_fault_signal(number)                    ? &fault_action
                    : number != SIGXFSZ || size_limit_ends     ? &action
                                                               : &ignore,
                    nullptr);
    });
}

// A fatal end leaves the -o file as it was: said as a run that fails says
// it, on standard output with the run's other errors.
void say_output_unwritten()
{
    if (!have_unwritten_output.exchange(false))
        return;
    ending_text text;
    text << "ERROR: the run failed: output file {" << unwritten_output << "} not written\n";
    std::fflush(stdout); // after what the run said before
    text.say_on(STDOUT_FILENO);
}

// A fatal message ends the run as an ending signal does: the sets being
// placed on other threads end whole first, and none begins after.
void on_fatal()
{
    take_the_end_after_fatal();
    say_output_unwritten();
    remove_temporaries(true);
    delete_log_file();
    have_log_name = 0;
}

} // namespace

run_directory_lock::outcome run_directory_lock::take()
{
    if (lock_.held())
        return taken;
    error_ = 0;
    // Opened anew for every holder: a flock held through another open of
    // the lock file, in this process too, refuses this one.
    if (!lock_.open(".")) {
        error_ = errno != 0 ? errno : EIO;
        return failed;
    }
    const folder_lock::outcome got = lock_.take_now();
    if (got != folder_lock::taken) {
        error_ = lock_.error();
        lock_.release(); // what blocked it is named still (blocked_said)
        switch (got) {
        case folder_lock::held_elsewhere:
            return held_elsewhere;
        case folder_lock::blocked:
            return blocked;
        case folder_lock::not_lockable:
            return not_lockable;
        default:
            return failed;
        }
    }
    // A set this process places here does not wait on this lock. A lock
    // that cannot be noted so (too many held) would keep this process's
    // own sets waiting: it is let go, and the run refused with the reason.
    if (const int err = lock_.note_as_run_lock(); err != 0) {
        error_ = err;
        lock_.release(); // lets the flock go
        return failed;
    }
    return taken;
}

std::string run_directory_lock::failed_said() const
{
    const std::string here = current_working_directory();
    return "cannot lock the folder {" + escaped_name(here.empty() ? "." : here) + "}: " +
           std::strerror(error_ != 0 ? error_ : EIO);
}

std::string run_directory_lock::failed_text(const std::string &not_done) const
{
    const std::string here = current_working_directory();
    return "The lock of this directory cannot be taken: " + std::string(std::strerror(error_ != 0 ? error_ : EIO)) +
           ": " + not_done + ".\n{" + escaped_name(here.empty() ? "." : here) + "}";
}

std::string run_directory_lock::blocked_text(const std::string &not_done) const
{
    return "The lock file of this directory " + lock_.blocker() + ": " + not_done + ".\n{" + escaped_name(lock_.lock_file_said()) +
           "}";
}

bool lock_working_directory()
{
    switch (process_lock.take()) {
    case run_directory_lock::taken:
        return true;
    case run_directory_lock::held_elsewhere:
        log_msg(L_ERROR, "%s: run not started\n", kLockedOut);
        return false;
    case run_directory_lock::blocked:
        log_msg(L_ERROR, "%s: run not started\n", process_lock.blocked_said().c_str());
        return false;
    case run_directory_lock::failed:
        log_msg(L_ERROR, "%s: run not started\n", process_lock.failed_said().c_str());
        return false;
    case run_directory_lock::not_lockable:
        break;
    }
    // A file system without locks: the run still goes on.
    say_folder_not_lockable(".", process_lock.error());
    return true;
}

void unlock_working_directory()
{
    process_lock.release();
}

std::string working_directory_locked(const std::string &not_done)
{
    const std::string here = current_working_directory();
    const char *dir = here.empty() ? "." : here.c_str();
    // The batch message as a sentence of its own; the directory on a line
    // of its own, so a box breaks no line inside it but where it is too
    // long.
    std::string text = kLockedOut;
    text[0] = 'A';
    return text + ": " + not_done + ".\n{" + escaped_name(dir) + "}";
}

std::string lock_directory_for_run(run_directory_lock &lock)
{
    switch (lock.take()) {
    case run_directory_lock::taken:
        return std::string();
    case run_directory_lock::held_elsewhere:
        return working_directory_locked("run not started");
    case run_directory_lock::blocked:
        return lock.blocked_text("run not started");
    case run_directory_lock::failed:
        return lock.failed_text("run not started");
    case run_directory_lock::not_lockable:
        break;
    }
    say_folder_not_lockable(".", lock.error());
    return std::string();
}

void read_placing_lock_wait()
{
    const char *text = std::getenv(kLockWaitVariable);
    if (text == nullptr || *text == '\0')
        return;
    // Digits only: no sign, fraction, exponent or unit. Counted up to just
    // past the longest wait, so no value overflows.
    const long long longest = longest_placing_lock_wait.count();
    long long ms = 0;
    for (const char *c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') {
            log_msg(L_WARNING, "%s=%s is not a whole number of milliseconds: waiting %lld ms\n", kLockWaitVariable,
                    text, static_cast<long long>(default_placing_lock_wait.count()));
            set_placing_lock_wait(default_placing_lock_wait);
            return;
        }
        ms = std::min(ms * 10 + (*c - '0'), longest + 1);
    }
    if (ms > longest)
        log_msg(L_WARNING, "%s=%s is longer than the longest wait, one day: waiting %lld ms\n", kLockWaitVariable,
                text, longest);
    set_placing_lock_wait(std::chrono::milliseconds(std::min(ms, longest)));
}

void install_batch_guards(const char *log_file)
{
    read_placing_lock_wait();
    process_is_a_run = 1;
    have_log_name = 0;
    if (log_file != nullptr && std::strlen(log_file) < sizeof log_name) {
        std::memcpy(log_name, log_file, std::strlen(log_file) + 1);
        const std::string said = escaped_name(log_file);
        std::memcpy(log_name_said, said.c_str(), said.size() + 1);
        have_log_name = 1;
    }
    install_signal_handlers(true);

    notify_handlers handlers = set_notify_handlers(notify_handlers{});
    handlers.fatal_error = on_fatal;
    set_notify_handlers(handlers);
}

void set_output_unwritten_at_fatal(const char *name)
{
    have_unwritten_output = false;
    if (name == nullptr || *name == '\0' || std::strlen(name) >= PATH_MAX)
        return;
    const std::string shown = escaped_name(name);
    std::memcpy(unwritten_output, shown.c_str(), shown.size() + 1);
    have_unwritten_output = true;
}

void install_desktop_guards()
{
    process_is_a_run = 0;
    have_log_name = 0;
    // A file too large is the failure of that file's write, told by its
    // writer; the session, with its unsaved edits, goes on.
    install_signal_handlers(false);
}

input_reading::input_reading()
{
    std::lock_guard<std::mutex> guard(scope_lock);
    if (reading_depth++ == 0) {
        notify_handlers handlers = set_notify_handlers(notify_handlers{});
        forwarded_hook = handlers.log_window;
        handlers.log_window = counting_hook;
        set_notify_handlers(handlers);
    }
}

input_reading::~input_reading()
{
    std::lock_guard<std::mutex> guard(scope_lock);
    if (--reading_depth == 0) {
        notify_handlers handlers = set_notify_handlers(notify_handlers{});
        handlers.log_window = forwarded_hook;
        set_notify_handlers(handlers);
        forwarded_hook = nullptr;
    }
}

long input_error_count()
{
    return input_errors.load();
}

void reset_input_error_count()
{
    input_errors = 0;
}

void count_logged_message(int level)
{
    if ((level == L_ERROR || level == L_FATAL) && reading_depth.load() > 0)
        ++input_errors;
}
