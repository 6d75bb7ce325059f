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
#pragma once

#include <cstdio>
#include <string>
#include <initializer_list>
#include <vector>
#include <csignal>
#include <sys/types.h>

class safe_output {
public:
    safe_output() = default;
    // Failures are logged unless told otherwise: a caller that tells the
    // user itself (a message box) passes false, so a failure is said once.
    explicit safe_output(bool log_failures) : log_failures_(log_failures) {}
    ~safe_output(); // discards a file not committed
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
    // checked first; only when all are good are they put in place, one
    // after the other with the interrupting signals held back. An earlier
    // file at a name is kept (swapped to the temporary name, or linked
    // there where the file system cannot swap) until every output is in
    // place: when one cannot be put in place, those already placed are put
    // back, a name that had no file is removed again. False when any
    // failed: then none is replaced, the failure is logged with a line
    // naming every output of the set as not written and kept.
    [[nodiscard]] static bool commit_set(const std::vector<safe_output*>& outputs);
    [[nodiscard]] static bool commit_set(std::initializer_list<safe_output*> outputs)
    {
        return commit_set(std::vector<safe_output*>(outputs));
    }

private:
    [[nodiscard]] bool close_checked(); // flush, stream error check, fsync, fclose
    [[nodiscard]] bool rename_over();
    // Puts the temporary file in place keeping the earlier file (see
    // commit_set); undo_placing puts the earlier file back, finish_placing
    // drops it.
    [[nodiscard]] bool place_keeping_earlier();
    void undo_placing();
    void finish_placing();
    void fail(int err); // records the error number (EIO for none)
    void report(const char* reason) const; // "unable to write {name}: reason"
    bool temp_is_ours() const; // the temporary name still holds the file made
    // Removes a file of ours (a temporary, an earlier file's second name);
    // one that cannot be removed is logged ("unable to remove {name}"), as
    // it stays beside the output. errno is kept.
    void remove_own(const std::string& name) const;
    FILE* file_ = nullptr;
    bool log_failures_ = true;
    bool replaced_ = false; // the temporary name was found holding another file
    bool special_ = false;  // open found a FIFO, device or socket at the name
    std::string path_;
    std::string temp_;
    int slot_ = -1; // entry in the table of pending temporary names
    int error_ = 0;
    enum class placed { not_yet, swapped, over_link_backup, new_name };
    placed placed_ = placed::not_yet;
    std::string backup_; // the earlier file linked here (placed::over_link_backup)
};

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

// Removes every temporary file not yet committed or discarded. Safe to
// call from a signal handler (unlink only).
void remove_pending_outputs();

// True while an output's temporary file is not yet committed or discarded
// (an output is being written). Safe to call from a signal handler.
bool outputs_pending();

// The output whose temporary file holds at least `size` bytes (the one a
// write past the file-size limit was stopped in), or null. Safe to call
// from a signal handler (stat only); the text lives in a fixed table.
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
// While one lives, the ending signals wait on the calling thread: a file
// made and noted in its scope is never left between the two.
class ending_signals_held {
public:
    ending_signals_held();
    ~ending_signals_held();
    ending_signals_held(const ending_signals_held&) = delete;
    ending_signals_held& operator=(const ending_signals_held&) = delete;
private:
    sigset_t before_;
};
// Forgets `path` and every name noted below it (a directory's files).
void forget_temporary(const std::string& path);
// Removes the pending outputs and every noted temporary (after a fatal
// message, those kept for the user stay). Safe to call from a signal
// handler (unlink and rmdir only).
void remove_temporaries(bool after_fatal);
