// Output files replaced whole, never emptied in place: the new content goes
// to a temporary file made with a unique name in the same directory, and
// only after every write, the flush and the close succeeded is it renamed
// over the output name. On any failure the temporary file is removed and the
// earlier file stays as it was. A symbolic link at the output name is
// replaced by the new file, never followed; a device, FIFO or directory at
// the name is refused. The temporary names live in a table that a signal
// handler may read (`remove_pending_outputs`), so an interrupted run leaves
// no temporary file behind.
#pragma once

#include <cstdio>
#include <string>
#include <sys/types.h>

class safe_output {
public:
    safe_output() = default;
    ~safe_output(); // discards a file not committed
    safe_output(const safe_output&) = delete;
    safe_output& operator=(const safe_output&) = delete;

    // Makes the temporary file beside `path`. False (with an error message
    // naming the output) when it cannot be made or the name is not a
    // regular file or a link.
    bool open(const std::string& path);
    // The stream to write to (null when not open).
    FILE* stream() const { return file_; }
    const std::string& path() const { return path_; }
    // Name of the temporary file while open (readable after a flush).
    const std::string& temp_path() const { return temp_; }
    bool is_open() const { return file_ != nullptr; }
    // The error number of the last failed open or commit (EIO when the
    // system gave none); 0 after a success.
    int error() const { return error_; }
    // Flushes, checks the stream and closes it; then renames the temporary
    // file over the output name. False (error logged, temporary removed,
    // old file untouched) on any failure.
    bool commit();
    // Closes and removes the temporary file; the output name is untouched.
    void discard();
    // A write failed: logs "unable to write {name}: reason" with the
    // system's text for `err` (no reason when 0), then discards. Writers
    // that find a failure themselves end with this, so the message names
    // the file whatever tag the failed line was reported under.
    void abandon(int err);

    // Two outputs replaced together (a Monte Carlo alternative's output and
    // index): both are closed and checked first; only when both are good
    // are both renamed, with the interrupting signals held back between
    // the two renames. False when either failed: then neither is replaced.
    static bool commit_pair(safe_output& first, safe_output& second);

private:
    bool close_checked(); // flush, stream error check, fsync, fclose
    bool rename_over();
    void fail(int err); // records the error number (EIO for none)
    FILE* file_ = nullptr;
    std::string path_;
    std::string temp_;
    int slot_ = -1; // entry in the table of pending temporary names
    int error_ = 0;
};

// The process's file-creation mask, read from "Umask:" in /proc/self/status
// (022 when that cannot be read). Reading it never changes it, unlike
// umask(), so a thread creating a file at the same moment is not affected.
mode_t current_umask();
// The permissions an ordinary new file gets: 0666 less the umask.
mode_t new_file_mode();

// Writes `text` to `path` through a safe_output. False on failure (logged).
bool write_file_safely(const std::string& path, const std::string& text);

// Removes every temporary file not yet committed or discarded. Safe to
// call from a signal handler (unlink only).
void remove_pending_outputs();
