// Guards of a batch run: the advisory lock that keeps a second run out of
// the same working directory (desktop runs take the same lock), the handlers of the signals that end a run
// (interrupt, terminate, hang-up, quit, broken pipe, file-size and
// processor-time limits, the user, timer and real-time signals, every other
// whose default ends the process: files/ending_signals.h), removal of
// temporary outputs and of the batch log on a fatal message, which also
// says that the -o file was not written, and the count of errors reported
// while the inputs are read (any of them makes the run fail).
#pragma once

#include <string>

#include "files/safe_output.h"

// The lock of a working directory that keeps two runs, batch or desktop,
// from writing one study: the folder's lock (its lock file, the same for
// every user: folder_lock, files/safe_output.h), taken without waiting. A
// flock belongs to the open file, not to the process, so two holders in
// one process refuse each other as two processes do. Released by
// release(), the destructor or the process's end.
class run_directory_lock {
public:
    enum outcome { taken, held_elsewhere, blocked, not_lockable, failed };
    run_directory_lock() = default;
    ~run_directory_lock() { release(); }
    run_directory_lock(run_directory_lock &&other) noexcept = default;
    run_directory_lock &operator=(run_directory_lock &&other) noexcept = default;
    run_directory_lock(const run_directory_lock &) = delete;
    run_directory_lock &operator=(const run_directory_lock &) = delete;

    // Takes the lock of the working directory (an interrupted try is made
    // again). blocked when what stands at the lock file's name keeps it
    // from being taken (blocked_said() names it with the reason): the run
    // is refused. not_lockable when its file system has no locks (error()
    // gives the reason): a run may go on then, without the lock. failed
    // for any other failure (the directory cannot be found or looked at,
    // can be neither written in nor read, descriptors run out, a failing
    // disk, the lock cannot be noted as this process's own once taken and
    // is let go): the run is refused, failed_said() giving the reason.
    outcome take();
    void release() { lock_.release(); }
    bool held() const { return lock_.held(); }
    int error() const { return error_; }
    std::string blocked_said() const { return lock_.blocked_said(); }
    // "cannot lock the folder {folder}: reason".
    std::string failed_said() const;
    // What a desktop user is told of a blocked lock file: "The lock file
    // of this directory is a directory: " and `not_done`, the file's whole
    // name on its second line.
    std::string blocked_text(const std::string &not_done) const;
    // What a desktop user is told of a lock that failed: "The lock of this
    // directory cannot be taken: reason: " and `not_done`, the directory
    // on its second line.
    std::string failed_text(const std::string &not_done) const;

private:
    folder_lock lock_;
    int error_ = 0;
};

// Takes the lock of the working directory for this process's run. False
// (with a message) when another run holds it, what stands at its lock
// file's name blocks it ("the lock file {name} is a directory: run not
// started"), or the lock fails ("cannot lock the folder {folder}: reason:
// run not started"); the lock ends with the process, or at
// unlock_working_directory. A directory on a file system without locks is
// warned about and the run goes on without the lock.
bool lock_working_directory();
// Lets the working directory's lock go (its lock file removed, or said
// when it cannot be), before the run's last words are counted.
void unlock_working_directory();

// Takes `lock` for one desktop run in the working directory (held until
// the run ends). An empty text when the run may go on (a directory on a
// file system without locks is warned about in the log, as in batch
// mode); else the refusal the user is shown, the directory (or the lock
// file that blocks the lock: blocked_text) on its second line.
std::string lock_directory_for_run(run_directory_lock &lock);

// What a desktop user is told when another run holds the working
// directory's lock: "Another quelp1 run is working in this directory: "
// and `not_done` (what was not done, "run not started"), the directory on
// its second line.
std::string working_directory_locked(const std::string &not_done);

// Installs the handlers of the ending signals (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGPIPE, SIGXFSZ, SIGXCPU, SIGUSR1, SIGUSR2, SIGALRM,
// SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT, the real-time signals, and
// SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP and SIGSYS when another
// process sends them: files/ending_signals.h) for a batch run and a
// fatal-message handler. A fault of the program's own (the kernel's
// signal, its own abort()) goes on to the handler the signal had before (a
// sanitizer's) or ends the process by the default action. A
// signal the process found ignored before its first handler was installed
// stays ignored, and one with a handler other than this program's (a
// profiler's) keeps it, but a fault's; neither is held back while a set is
// placed. The
// handlers: each removes every temporary output not yet committed, every
// other temporary noted (see safe_output.h) and the batch log file
// `log_file` (may be null), says on standard error
// what happened (the signal's words; past the file-size limit, naming the
// file being written when it is known; a broken pipe, saying when it was
// standard output that closed), that the run was stopped and, when outputs
// were being written, that none was replaced by an unfinished file, and
// ends the process with the signal's status (128 and its number, but 1
// past the file-size limit) or, after a fatal message, 1. A real-time
// signal's words are "real-time signal N (RTMIN+K)".
// A signal taken on any thread while a set of outputs is being placed
// (safe_output::commit_set) ends the program only once the set is whole:
// all placed or all put back.
void install_batch_guards(const char *log_file);

// Names the -o file of a batch run that a fatal message would leave
// unwritten: the fatal end then says "the run failed: output file {name}
// not written", as a run that fails otherwise does. Set as the run starts;
// null once the file is written or what became of it was said (the run
// refused for it, or its failure said). Kept in a fixed buffer, so the
// fatal end allocates nothing; a name longer than a path is not kept.
void set_output_unwritten_at_fatal(const char *name);

// How long a set waits for a folder another run works in
// (set_placing_lock_wait): QUELP1_LOCK_WAIT_MS, a whole number of
// milliseconds. A value that is none is said (a warning naming the
// variable and the value) and the default used; one past the longest wait
// is said and the longest used. Unset or empty: the wait is left as it
// is (the default unless set). Read as a
// batch run's guards are installed and as the desktop program opens its
// log window.
void read_placing_lock_wait();

// The same signal handlers for the desktop program (a signal found ignored
// stays ignored there too), which has no batch log;
// its fatal end removes the temporaries itself (`remove_temporaries`). A
// run is said to be stopped only when one was going (the run words). The
// words reach the terminal also while standard error is captured in a file
// (stderr_capture). The file-size signal is ignored there: a write past
// the limit fails (EFBIG) and its writer says so, while the session goes
// on.
void install_desktop_guards();

// While one lives, error messages logged (by any thread) count as input
// errors; the log window's handler is wrapped for the time, so messages
// still reach it. Scopes nest.
class input_reading {
public:
    input_reading();
    ~input_reading();
    input_reading(const input_reading &) = delete;
    input_reading &operator=(const input_reading &) = delete;
};

// Error messages logged inside input_reading scopes since the start (or
// the last reset).
long input_error_count();
void reset_input_error_count();
// Counts one logged message when an input_reading scope lives.
void count_logged_message(int level);
