// The message log: every part of the model reports through log_msg.
// Batch runs record messages in a private log file in the temporary
// directory and echo them on standard output, filtered per level and with
// repeated errors and warnings folded into one "Last message repeated"
// line; interactive runs hand every message to the log window.
#pragma once

#include <cstdarg>
#include <atomic>
#include <cstdint>

// Message levels, with the prefix each message gets.
enum {
    L_ERROR = 0,   // "ERROR: ", always recorded
    L_WARNING = 1, // "Warning: ", recorded while log_warning is on
    L_MESSAGE = 2, // two blanks, recorded while log_message is on
    L_RAW = 3,     // two blanks, recorded while log_raw is on
    L_DEBUG = 4,   // two blanks, recorded while log_debug is on
    L_FATAL = 5,   // "FATAL: ", always recorded; ends the program
    L_PLAIN = 6,   // no prefix, always recorded
    NUM_LOG_LEVELS = 7
};

// Prefix of each level, indexed by level.
extern const char *const error_prefixes[NUM_LOG_LEVELS];

// The four level switches (non-zero = on). log_warning starts on, the
// others off. Set by the command line and toggled by the log window while
// the run thread may be logging, hence atomic.
extern std::atomic<int32_t> log_warning;
extern std::atomic<int32_t> log_message;
extern std::atomic<int32_t> log_raw;
extern std::atomic<int32_t> log_debug;

// Formats one message (the level's prefix, then the caller's text, whole
// at any length) and dispatches it: a fatal
// message goes to standard error; in batch mode a recorded message goes to
// the log file (when it could be made) and to standard output; every
// message is handed to the log window. Does not return for L_FATAL.
// Safe to call from the main thread and the run thread.
// With no log window installed, a message of a level whose switch is off
// is dropped before formatting.
void log_msg(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
// The same with the arguments of a caller's own variadic function.
void vlog_msg(int level, const char *format, va_list args) __attribute__((format(printf, 2, 0)));

// Messages of a level switched on, since the program started.
extern std::atomic<uint64_t> log_messages_shown;

// Logs "<name>:<system error text>\n" at L_ERROR for the current errno
// (empty name for null, empty text for an unknown error number). Returns 0.
int perror_msg(const char *name);

// Batch start-up: switches the log to batch recording and creates the log
// file "quelp1XXXXXX.logfile" (unique, mode 0600) in $TMPDIR or /tmp.
// Returns the file's name, or null when the file could not be made (the
// messages then still reach standard output).
[[nodiscard]] const char *create_log_file();

// Program end: writes a pending "Last message repeated" line, closes and
// removes the batch log file and leaves batch recording. A log file that
// cannot be removed is said on standard output ("Warning: the run's log
// file {...} could not be removed: <reason>").
void delete_log_file();

// Program start, before any file is opened: /dev/null is opened on each
// of the descriptors 0, 1 and 2 that is closed, so that no file of the
// program's (the batch log, a temporary output) takes its place and
// swallows what is written there. A standard output found closed loses
// the run's messages: it is kept as standard output's first error (EBADF,
// standard_output_error), and the run says so and fails. 0, or the error
// number when /dev/null could not be opened.
[[nodiscard]] int open_closed_standard_descriptors();

// The error number of the first failure writing to standard output (a
// message, or what another writer left buffered, pushed out now), 0 when
// all of it was written. A closed pipe whose SIGPIPE is ignored, or a full
// device, or a standard output closed at the start, loses the run's
// messages: the run must say so and fail.
[[nodiscard]] int standard_output_error();
