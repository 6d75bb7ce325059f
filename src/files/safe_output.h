// Output files replaced whole, never emptied in place: the new content goes
// to a temporary file made with a unique name in the same directory, and
// only after every write, the flush and the close succeeded is it renamed
// over the output name. On any failure the temporary file is removed and the
// earlier file stays as it was. A symbolic link at the output name is
// replaced by the new file, never followed; a device, FIFO or directory at
// the name is refused. The temporary names live in a table that a signal
// handler may read (`remove_pending_outputs`), so an interrupted run leaves
// no temporary file behind. The file renamed is the one made: when the
// temporary name no longer holds the file written through the descriptor
// (another user replaced it in a shared directory), nothing is renamed.
// Outputs that belong together are put in place as one set (commit_set):
// all of them, or none, each earlier file kept until the last is in place.
// An ending signal taken on any thread while a set is being placed waits
// for the set to be whole (ending_signal_deferred). A caller with steps of
// its own between putting a file in place and keeping it (a rename of an
// alternative and its list) places it the same way (place, then
// finish_placing or undo_placing) inside the same scope that holds the
// signals (ending_signals_held). Two sets placed at once in one folder, by
// two threads or two processes, never interleave: a set takes the lock of
// every folder it is placed in (the lock a run takes of its working
// directory) for the length of its placing, and one placed second waits
// for the first.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <initializer_list>
#include <vector>
#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>

class ending_signals_held;

class safe_output {
public:
    safe_output() = default;
    // Failures are logged unless told otherwise: a caller that tells the
    // user itself (a message box) passes false, so a failure is said once.
    explicit safe_output(bool log_failures) : log_failures_(log_failures) {}
    ~safe_output(); // discards a file not committed, puts back one placed and not finished
    safe_output(const safe_output&) = delete;
    safe_output& operator=(const safe_output&) = delete;

    // Makes the temporary file beside `path`. False (with an error message
    // naming the output) when it cannot be made or the name is not a
    // regular file or a link: error() is then EISDIR for a directory, EINVAL
    // for any other kind (reason() "not a file that can be replaced").
    [[nodiscard]] bool open(const std::string& path);
    // The stream to write to (null when not open).
    FILE* stream() const { return file_; }
    const std::string& path() const { return path_; }
    // Name of the temporary file while open (readable after a flush).
    const std::string& temp_path() const { return temp_; }
    // The descriptor of the temporary file while open (-1 otherwise): a
    // writer that cannot use the stream writes through it, never opening
    // the temporary file again by its name.
    int descriptor() const;
    bool is_open() const { return file_ != nullptr; }
    // The error number of the last failed open or commit (EIO when the
    // system gave none); 0 after a success.
    int error() const { return error_; }
    // The reason of the last failure as told to the user: the system's
    // text for error(), or what was found wrong.
    std::string reason() const;
    // Flushes, checks the stream and closes it; then renames the temporary
    // file over the output name. False (error logged, temporary removed,
    // old file untouched) on any failure.
    [[nodiscard]] bool commit();
    // Closes and removes the temporary file; the output name is untouched.
    // A temporary that cannot be removed is logged as left.
    void discard();
    // A write failed: logs "unable to write {name}: reason" with the
    // system's text for `err` (no reason when 0), then discards. Writers
    // that find a failure themselves end with this, so the message names
    // the file whatever tag the failed line was reported under.
    void abandon(int err);

    // Outputs replaced together (a Monte Carlo alternative's output, index
    // and game summaries; the parts of a control file): all are closed and
    // checked first, in order, up to the first that fails (the one said,
    // with its own reason; the rest are dropped unsaid). Then the lock of
    // every folder the set is placed in is taken, in one order (device,
    // inode) so that two sets cannot each hold what the other waits for: a
    // folder another run works in, or another set is being placed in, is
    // waited for (placing_lock_wait; from a thread inside a
    // no_wait_for_other_runs only in a folder whose run lock this process
    // holds, for its own placings), and when it is not free by then the
    // set is refused, its first output in that folder said with the reason
    // "another quelp1 run is working in {folder}" (error() EBUSY; a lock
    // whose every try was interrupted until then: EINTR, said so). A folder
    // whose run lock this process holds itself (noted with
    // note_directory_lock) is not waited on; the placings of this
    // process's threads there go one after the other. A folder on a file
    // system without locks is placed in without one, said once per folder
    // with the reason (say_folder_not_lockable); a folder whose lock fails
    // otherwise (it cannot be looked at, descriptors run out, a failing
    // disk) keeps the set out, said "cannot lock the folder {folder}:
    // reason" (error() its error number). Only
    // with every lock are the outputs put in
    // place, one after the other with the ending signals held back on
    // this thread and deferred on the others (ending_signal_deferred); the
    // locks are let go after the set is whole. An earlier file at a
    // name is kept until every output is in place: swapped to the
    // temporary name; where the file system cannot swap, linked to a
    // second name; where it cannot link either, renamed aside to a unique
    // name beside it. When one cannot be put in place, those already
    // placed are put back, a name that had no file is removed again. False
    // when any failed: then none is replaced, the failure is logged with a
    // line naming every output of the set whose earlier file is at its
    // name as not written and kept (an earlier file that could not be put
    // back is said once, with the name it is kept at). An earlier file
    // that cannot be removed once the set is whole is a warning naming
    // where it is left; the set is placed.
    [[nodiscard]] static bool commit_set(const std::vector<safe_output*>& outputs);
    [[nodiscard]] static bool commit_set(std::initializer_list<safe_output*> outputs)
    {
        return commit_set(std::vector<safe_output*>(outputs));
    }
    // A set that is a unit of its own within a run that holds its outputs
    // (a Monte Carlo alternative, placed when it finishes): placed now, as
    // commit_set places a set when nothing is held, the outputs the run
    // holds staying held. The same as commit_set otherwise.
    [[nodiscard]] static bool commit_set_now(const std::vector<safe_output*>& outputs);

    // A run whose outputs are placed together at its end (a batch run:
    // its summaries, a real-time run's set and the -o file go in place as
    // one set once it succeeded, or none does; a Monte Carlo alternative
    // is placed at its own end, commit_set_now). While the run holds its outputs,
    // commit and commit_set place nothing: each output is closed and
    // checked as they close it (a failure then is said and fails them as
    // before; its descriptor is let go) and stays at its temporary name,
    // taken out of the object it was written through.
    // place_run_outputs then places every output held as one set
    // (commit_set), nothing where a temporary name no longer holds the
    // file made; drop_run_outputs discards them, each earlier file kept
    // and named as kept. Either ends the holding.
    static void hold_run_outputs();
    [[nodiscard]] static bool place_run_outputs();
    static void drop_run_outputs();
    // True while a run holds its outputs (from hold_run_outputs to the
    // placing or the dropping).
    static bool holding_run_outputs();

    // One output put in place as a set's are, for a caller with steps of
    // its own before it decides: closed and checked, then put in place
    // with the earlier file at the name kept (as commit_set does). Only
    // inside a scope holding the ending signals, which it is given as a
    // token, so that no handler touches the name until the caller has
    // decided. False (the failure said unless told otherwise, error() set,
    // the temporary removed): the earlier file is as it was. Once placed,
    // finish_placing drops the earlier file, undo_placing puts it back (a
    // name that had none is removed again); one never finished is put
    // back when the output goes.
    [[nodiscard]] bool place(const ending_signals_held& held);
    void undo_placing();
    void finish_placing();

private:
    [[nodiscard]] bool close_checked(); // flush, stream error check, fsync, fclose
    // While the run holds its outputs: the outputs closed and checked as
    // commit_set closes them, and taken into the run's set (see
    // hold_run_outputs). False, said as commit_set says a failure, when
    // one is not open or fails its close.
    [[nodiscard]] static bool hold(const std::vector<safe_output*>& outputs);
    // Takes over what `from` made (its stream, temporary and pending
    // name), leaving it with nothing open.
    void take_over(safe_output& from);
    // The one output closed and checked, its last error cleared first; a
    // stream never opened fails with EBADF (commit, place).
    [[nodiscard]] bool closed_to_place();
    [[nodiscard]] bool rename_over();
    // Puts the temporary file in place keeping the earlier file (see
    // commit_set).
    [[nodiscard]] bool place_keeping_earlier();
    // The two ways of keeping it where names cannot be swapped.
    [[nodiscard]] bool place_over_link();
    [[nodiscard]] bool place_renaming_aside();
    [[nodiscard]] bool place_at_free_name();
    [[nodiscard]] bool placing_failed(int err); // said and kept; always false
    // The earlier file could not be put back at the name: said, with
    // `kept_at`, the name it is kept at (none: it had none).
    void not_put_back(int err, const std::string& kept_at);
    void fail(int err); // records the error number (EIO for none)
    void report(const char* reason) const; // "unable to write {name}: reason"
    bool temp_is_ours() const; // the temporary name still holds the file made
    // Removes a file of ours (a temporary, an earlier file's second name);
    // one that cannot be removed is logged ("unable to remove {name}"), as
    // it stays beside the output. errno is kept.
    // A second name of an earlier file is said even when failures are
    // not logged (`always`): no caller can say it, and the user's file is
    // left there.
    void remove_own(const std::string& name, bool always = false) const;
    // A set not put in place: every output discarded and the set said kept.
    static void set_kept(const std::vector<safe_output*>& outputs);
    FILE* file_ = nullptr;
    int fd_ = -1; // the descriptor made, under file_ while it is open
    bool log_failures_ = true;
    bool replaced_ = false; // the temporary name was found holding another file
    // Held by the run, closed and checked: the file made (device, inode),
    // which its temporary name must still hold when it is placed.
    bool closed_ = false;
    dev_t made_dev_ = 0;
    ino_t made_ino_ = 0;
    [[nodiscard]] bool held_temp_is_ours() const;
    bool special_ = false;  // open found a FIFO, device or socket at the name
    // Not put back as it was (said with the name its earlier file is kept
    // at): left out of the line that says the set's files are kept.
    bool not_as_it_was_ = false;
    std::string locked_out_; // why a folder's lock kept the set out (another run past the wait, a blocked lock file)
    std::string path_;
    std::string temp_;
    int slot_ = -1; // entry in the table of pending temporary names
    int error_ = 0;
    // How the new file was put in place: swapped with the earlier one,
    // over the earlier one kept at a second name (a link, or the unique
    // name it was renamed to), or at a name with no file.
    enum class placed { not_yet, swapped, earlier_at_backup, new_name };
    placed placed_ = placed::not_yet;
    std::string backup_; // the earlier file's second name (placed::earlier_at_backup)
};

// The lock of a folder, the same for every run that writes in it, whoever
// its user: an exclusive flock of the lock file folder_lock_file within
// it. Where it is missing the file is made under a unique temporary name
// beside it (folder_lock_file and a ".tmp" ending), its mode set to 0644
// on purpose (never left to the umask, so that every user of the folder
// can open it for the lock, for which reading is enough) and the result
// checked, locked, and only then put at its name without replacing
// anything (a hard link; where the file system has none, a rename that
// replaces nothing; where it has neither, the file is made at its name
// and its mode set after). So the name never shows a file whose mode is
// not set yet, and a file made is never left by a failure. The holder
// removes it before it lets the lock go (one that cannot be removed is
// said); one left by a run that ended without removing it (killed, a
// crash) holds no lock, and the next run takes it. What stands at the
// name and keeps the lock from being taken (a folder, a link, a FIFO or
// device, a file of another user's that cannot be opened) blocks the
// folder: it is named with its reason, and the run or set is refused. A
// folder this run cannot make the file in (it may not write there) and
// that holds none is locked by a flock of the folder itself opened for
// reading. Only a file system without locks (ENOLCK, EOPNOTSUPP) cannot
// be locked; any other failure to take the lock (descriptors, memory or
// room running out, a failing disk, a folder that can be neither written
// nor read) fails it, with its reason.
inline constexpr char folder_lock_file[] = ".quelp1.lock";
class folder_lock {
public:
    enum outcome { taken, held_elsewhere, blocked, not_lockable, failed };
    folder_lock() = default;
    ~folder_lock() { release(); }
    folder_lock(folder_lock&& other) noexcept;
    folder_lock& operator=(folder_lock&& other) noexcept;
    folder_lock(const folder_lock&) = delete;
    folder_lock& operator=(const folder_lock&) = delete;

    // Finds the folder `dir` and looks at it (its device and inode in
    // folder()). False with errno set when it cannot be (the lock fails).
    [[nodiscard]] bool open(const std::string& dir);
    const struct stat& folder() const { return folder_; }
    // One try to take the lock, without waiting for another holder (an
    // interrupted or refused-for-now call is made again at once, a few
    // times). held_elsewhere: another holder (error() EWOULDBLOCK; EAGAIN
    // when the lock file changed at every look, holders coming and going);
    // blocked: what stands at the lock file's name (blocked_said());
    // not_lockable: a file system without locks (error() ENOLCK or
    // EOPNOTSUPP); failed: any other failure (error(): EINTR when every
    // try was interrupted), said with failed_said().
    outcome take_now();
    // Whether what stands at the lock file's name would keep a take from
    // taking it (blocked_said() then says what), looked at only: nothing is
    // made and no lock is taken, so no other run is kept out meanwhile.
    [[nodiscard]] bool blocked_now();
    // The lock file held is noted for removal when an ending signal or a
    // fatal message ends the process (note_temporary), before a signal
    // may end it. Notes the lock held as this process's run lock of the
    // folder (note_directory_lock): 0, or the error number (the caller
    // then lets it go).
    [[nodiscard]] int note_as_run_lock();
    // Removes the lock file while still holding it (where it can be: a
    // set of this process placing in the folder under its run lock just
    // then leaves it), then lets the lock go. A lock file that cannot be
    // removed (a folder whose sticky bit keeps another user's file, a file
    // system gone read-only) is said, as left holding no lock. What
    // blocked a try is said still (blocked_said).
    void release();
    bool held() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    int error() const { return error_; }
    // The lock file's whole name, and what keeps it from being taken:
    // "the lock file {name} is a directory" (or "is a symbolic link", "is
    // not a regular file", "cannot be opened: reason").
    std::string lock_file_said() const;
    std::string blocker() const;
    std::string blocked_said() const;
    // A lock that failed: "cannot lock the folder {folder}: reason".
    std::string failed_said() const;

private:
    outcome try_once();
    // The lock file made where none is (see the head of the class); again:
    // the name was taken meanwhile, look again.
    enum class made { taken, again, other };
    made make_and_take(outcome* got);
    made make_at_name(outcome* got);
    outcome take_folder_itself(int err);
    outcome fail_with(int err);
    // Removes a name of this lock's own in the folder (the temporary made,
    // the lock file held): one that cannot be removed is said.
    void remove_own(const char* name, bool lock_file);
    // Removes the lock file when its name holds the file `mine` (one this
    // lock made or holds), said when it cannot be.
    void remove_if_named(const struct stat& mine);
    std::string dir_;
    std::string noted_name_; // the lock file held, as noted for removal at an ending signal
    int where_ = -1;      // the folder, named only (O_PATH)
    int fd_ = -1;         // the descriptor the flock is held on
    bool on_file_ = false; // fd_ is of the lock file (removed at release)
    bool run_lock_ = false; // note_as_run_lock
    struct stat folder_ {};
    int error_ = 0;
    mode_t blocker_ = 0; // the kind of file blocking the name (0: one that cannot be opened, error_)
};

// Before a run that will place a file at `path`: what stands at the name
// of its folder's lock file and would keep the placing from taking the
// lock (a folder, a link, a file that cannot be opened), looked at only
// (blocked_now: no lock is taken, no other run kept out). 0 when nothing
// does; else the error number, with blocked_said() in `said`.
[[nodiscard]] int lock_file_blocked(const std::string& path, std::string* said);

// The directories whose run lock this process holds (a batch run's working
// directory, a desktop run's): the holder notes the descriptor that holds
// the flock when it has taken it, and forgets it before closing it. A set
// placed in such a directory takes no lock of its own there (it would wait
// on this process); it keeps the holder's lock alive through a copy of the
// descriptor until the set is whole. note_directory_lock gives 0, or the
// error number when the lock cannot be noted (the directory cannot be
// looked at; ENOLCK: too many held): the holder then lets it go, or its
// own sets would wait on it. A descriptor of the directory itself is
// looked at for it; one of its lock file is noted with `folder`, the
// directory's own status.
[[nodiscard]] int note_directory_lock(int fd);
[[nodiscard]] int note_directory_lock(int fd, const struct stat& folder);
void forget_directory_lock(int fd);
// How long a set waits for the lock of a folder it is placed in before it
// is refused (the default unless set: a placing takes milliseconds, a run
// in the folder hours). A wait past the longest is the longest.
inline constexpr std::chrono::milliseconds default_placing_lock_wait{10000};
inline constexpr std::chrono::milliseconds longest_placing_lock_wait{86400000}; // one day
void set_placing_lock_wait(std::chrono::milliseconds wait);
std::chrono::milliseconds placing_lock_wait();
// While one lives, a set placed from this thread does not wait for a
// folder whose lock another process holds: it is refused at once, as
// after the wait. For the window's thread, which must go on answering
// while another run works in the folder; the placings of this process's
// other threads (milliseconds) are still waited for, and other threads
// keep the wait that is set.
class no_wait_for_other_runs {
public:
    no_wait_for_other_runs();
    ~no_wait_for_other_runs();
    no_wait_for_other_runs(const no_wait_for_other_runs&) = delete;
    no_wait_for_other_runs& operator=(const no_wait_for_other_runs&) = delete;
};

// A folder whose lock cannot be taken at all (a file system without locks:
// `err`), where a run or a set goes on without it: warns "cannot lock the
// folder {dir}: reason", once per folder (by device and inode, and whole
// name) in the life of the process.
void say_folder_not_lockable(const std::string& dir, int err);

// The temporaries of the outputs `paths` that a run ended at once (SIGKILL,
// a crash) may have left beside them: an output's temporary name (a dot,
// the output's name, ".tmp" and six letters or digits: an unfinished new
// file, or the earlier file, kept there or renamed aside while a set was
// being placed) and that name with ".old" after it (a second name of the
// earlier file). Looked for only in a folder whose lock this process holds
// (its run lock) or takes for the look and lets go: where another run
// works, they may be that run's. Each found is said in a warning, with
// what it may hold; none is removed, as one may hold the user's earlier
// file. A folder that cannot be listed is passed over.
void say_leftover_temporaries(const std::vector<std::string>& paths);

// Logs that the outputs named were not written and the files at their names
// are kept: "{a}, {b} and {c} not written: the files at these names are kept
// as they were".
void report_set_kept(const std::vector<std::string>& paths);

// The process's file-creation mask, read from "Umask:" in /proc/self/status
// (022 when that cannot be read). Reading it never changes it, unlike
// umask(), so a thread creating a file at the same moment is not affected.
mode_t current_umask();
// The permissions an ordinary new file gets: 0666 less the umask.
mode_t new_file_mode();

// Writes `text` to `path` through a safe_output. False on failure (logged).
[[nodiscard]] bool write_file_safely(const std::string& path, const std::string& text);

// Removes every temporary file not yet committed or discarded, except a
// temporary name that holds (or is about to hold) an earlier file while
// its set is placed. Safe to call from a signal handler (unlink only).
void remove_pending_outputs();

// For the handler of an ending signal, on whatever thread it runs. False:
// no set of outputs is being placed, and from now on none starts (a set
// about to be placed waits for the end), so the handler may remove the
// temporaries and end the program. True: a set is being placed, or
// another step that must end whole runs (ending_signals_held, on another
// thread, which holds the signals back on itself); its names
// hold earlier files and new ones half exchanged, so the handler must
// touch nothing and return. The signal is noted, and the thread placing
// the set raises it again on itself once the set is whole, all placed or
// all put back, so the program still ends with that signal's status and
// words. Safe to call from a signal handler (lock-free atomics and pause
// only).
bool ending_signal_deferred(int signal_number);

// True when `signal_number` is a deferred ending signal that the scope
// which deferred it raised again on its own thread (ending_signals_held),
// so that the handler does not take it for the process's own fault. Safe
// to call from a signal handler.
bool ending_signal_raised_again(int signal_number);

// True while an output's temporary file is not yet committed or discarded
// (an output is being written). Safe to call from a signal handler.
bool outputs_pending();

// The output whose temporary file holds at least `size` bytes (the one a
// write past the file-size limit was stopped in), its name as a message
// shows it (escaped_name, made when the output was opened), or null. Safe to call
// from a signal handler (stat only); the text lives in the table of
// pending temporaries.
const char* pending_output_of_size(off_t size);

// Other temporary files and directories of the program (the kept inputs of
// a Monte Carlo run, the log window's file), noted so that an ending signal
// or a fatal message removes them as well: files first, then directories
// (which must be empty by then). A name is noted before the file or
// directory can hold anything of the user's.
enum temporary_kind {
    TEMPORARY_FILE,
    TEMPORARY_DIRECTORY,
    TEMPORARY_FILE_KEPT_AFTER_FATAL, // told to the user by the fatal notice
};
void note_temporary(const std::string& path, temporary_kind kind);
// While one lives, the ending signals (every signal whose default ends
// the process but SIGKILL, and a fault's sent by another process,
// files/ending_signals.h; not one the program found ignored or with
// another's handler) wait on every thread: held back on the calling thread
// (a fault's deferred there too, by its handler), deferred by the handler
// on any other (ending_signal_deferred) and raised again here when the
// last scope of the program ends. Steps that must end whole (a set of outputs
// placed; an alternative's directory renamed with its files and list; a
// file made and noted) run in one. When the program's end was taken
// already, the scope is never entered: the thread waits for the end.
class ending_signals_held {
public:
    ending_signals_held();
    ~ending_signals_held();
    ending_signals_held(const ending_signals_held&) = delete;
    ending_signals_held& operator=(const ending_signals_held&) = delete;
private:
    sigset_t before_;
};
// A thread made inside an ending_signals_held scope inherits the signals
// held back there; at its start it takes them again with this, as the
// program's other threads do (a run started with the list it runs).
void take_ending_signals_here();
// Forgets `path` and every name noted below it (a directory's files).
void forget_temporary(const std::string& path);
// For a fatal message, on whatever thread it is logged, before anything is
// removed: the end is taken as an ending signal's handler takes it
// (ending_signal_deferred). Sets being placed on other threads (and their
// other steps that must end whole) are waited for until they are whole;
// from then on no set begins (a thread about to place one waits for the
// program's end), so no name changes under remove_temporaries. This
// thread's own scopes, when the message comes from inside one, are not
// waited for (they cannot end: the message does not return); a name of
// theirs that holds an earlier file is left as it is. When the end was
// taken already (a signal's handler, another fatal message), the thread
// waits for the program to end.
void take_the_end_after_fatal();
// Removes the pending outputs and every noted temporary (after a fatal
// message, those kept for the user stay), never a temporary name that
// holds an earlier file. Safe to call from a signal handler (unlink and
// rmdir only). After a fatal message it is called once the end is taken
// (take_the_end_after_fatal), so that no set is being placed meanwhile.
void remove_temporaries(bool after_fatal);
