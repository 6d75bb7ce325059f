// Guards of a batch run: the advisory lock that keeps a second run out of
// the same working directory, the handlers of the signals that end a run
// (interrupt, terminate, hang-up, broken pipe, file-size limit), removal of
// temporary outputs and of the batch log on a fatal message, and the count
// of errors reported while the inputs are read (any of them makes the run
// fail).
#pragma once

#include <string>

struct program_args;

// Takes the lock of the working directory for this process's run. False
// (with a message) when another run holds it; the lock ends with the
// process. A directory that cannot be locked at all (not readable, a file
// system without locks) is warned about and the run goes on.
bool lock_working_directory();

// Installs the handlers of SIGINT, SIGTERM, SIGHUP, SIGPIPE and SIGXFSZ for
// a batch run and a fatal-message handler: each removes every temporary
// output not yet committed, every other temporary noted (see safe_output.h)
// and the batch log file `log_file` (may be null), says on standard error
// what happened (past the file-size limit, naming the file being written
// when it is known; a broken pipe, saying when it was standard output that
// closed), that the run was stopped and, when outputs were being written,
// that none was replaced by an unfinished file, and ends the process with
// status 130, 143, 129, 141 or 1 (the file-size limit and a fatal message).
void install_batch_guards(const char *log_file);

// The same signal handlers for the desktop program, which has no batch log;
// its fatal end removes the temporaries itself (`remove_temporaries`). A
// run is said to be stopped only when one was going (the run words).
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

// The name a path has on the disk, to compare two names of one file: made
// absolute, each symbolic link in it followed, "." and repeated "/" taken
// out, ".." taking back the part before it (by its text from the first
// part that is not there). Two spellings of a file not made yet give one
// name.
std::string canonical_name(const std::string &path);

// The name the -o file is written at: a symbolic link at the given name is
// followed to the file it names, which is replaced while the link stays;
// any other name as given.
std::string output_write_name(const std::string &given);

enum class output_check {
    before_the_run, // what the run reads and writes, and every file read so far
    after_the_run,  // every file the run read while it ran
};
// True when the -o name of a batch run (and, for a ".ctrl" name, each part
// file it writes) is a file that can be written and no file that the run
// reads or writes otherwise: the river description, the -c control file,
// the -f data file's includes, the list of alternatives and the file and
// outputs of each alternative it names (loaded or not), each loaded
// alternative's year data files and flow archive, the summary, the game
// summaries, the real-time data file and outputs, and every other file
// the run has read (the tokenizer notes each one it opens). Files are the
// same when they are one file on the disk (device and inode), or, while
// either is not there, when their canonical names are equal. The -f data
// file itself may be written back (a save over the file opened).
// Before the run the -o name must not be a FIFO, device, directory or
// socket (through its links): such a name is refused with what it is.
// False, with every collision said naming both files, otherwise. Call
// before the first game (after the job of a Monte Carlo run is loaded),
// and again after the run, before the -o file is written: files the run
// read while it ran (includes of the years' data files) are known then.
bool output_name_is_free(const program_args &args, output_check when = output_check::before_the_run);
