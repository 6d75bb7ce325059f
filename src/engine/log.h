// The message log: every part of the model reports through log_msg.
// Batch runs record messages in a private log file in the temporary
// directory and echo them on standard output, filtered per level and with
// repeated errors and warnings folded into one "Last message repeated"
// line; interactive runs hand every message to the log window.
#pragma once

#include <cstdarg>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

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
// at any length) and dispatches it. The message is formed here, and every
// text it is formed with (each %s and %c) is shown through escaped_name,
// so a name the user gave can never work the terminal nor hide a byte,
// whoever calls: line breaks and tabs belong in the format. A %s's
// precision counts the bytes of the text taken, its width those shown;
// %n writes nothing. A fatal
// message goes to standard error; in batch mode a recorded message goes to
// the log file (when it could be made) and to standard output; every
// message is handed to the log window. Does not return for L_FATAL.
// Safe to call from the main thread and the run thread.
// With no log window installed, a message of a level whose switch is off
// is dropped before formatting.
void log_msg(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
// The same with the arguments of a caller's own variadic function.
void vlog_msg(int level, const char *format, va_list args) __attribute__((format(printf, 2, 0)));

// A message formed as log_msg forms one (every text through the escaper),
// for what is said outside the log: standard error, a box, the words a
// signal handler says later.
std::string formed_message(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string vformed_message(const char *format, va_list args) __attribute__((format(printf, 1, 0)));
// Writes a message formed so to `file` (the river description's messages
// go to standard error); what fprintf returns.
int fprint_message(FILE *file, const char *format, ...) __attribute__((format(printf, 2, 3)));
int vfprint_message(FILE *file, const char *format, va_list args) __attribute__((format(printf, 2, 0)));

// What the messages of this thread are about in a Monte Carlo run, while
// the scope lives: an alternative and, within it, a year and a game
// (counted from 0, as the messages count them; -1 for none). The first
// error or warning said in a context other than the last one said is
// preceded by a line naming it, "In alternative NAME, year Y, game G:"
// ("In alternative NAME:" and "In alternative NAME, year Y:" without a
// game or year), written as it is, without a level's prefix; in the log
// window it comes in one text with the message, so the window shows and
// counts the two together. A repeat is folded only within one context:
// the count never hides a change of alternative, year or game. An error
// or warning with no context after one was said is preceded by "Outside
// the alternatives:". Scopes nest: the one inside names the whole context
// (the alternative again), and the one before it comes back when it ends;
// an outermost scope begins a context of its own even for the alternative
// named last. Each thread has its own (the desktop's run thread).
class message_context {
public:
    explicit message_context(const std::string &alternative, int year = -1, int game = -1);
    ~message_context();
    message_context(const message_context &) = delete;
    message_context &operator=(const message_context &) = delete;

    const std::string &alternative() const { return alternative_; }
    int year() const { return year_; }
    int game() const { return game_; }
    // The number of the outermost scope it is in: two runs of one
    // alternative are told apart.
    unsigned long run() const { return run_; }

private:
    std::string alternative_;
    int year_;
    int game_;
    unsigned long run_;
    const message_context *outer_; // the scope it is in, or null
};

// Says a text of the program's own lines (a legend, a report's heading, a
// message made before it is said) at `level`, as log_msg says a message:
// its line breaks and tabs are its own, every other byte goes through the
// escaper. A text formed with a name is said with log_msg instead, the
// name its argument.
void log_lines(int level, const char *text);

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
// message, a pending "Last message repeated" line of a batch run, or what
// another writer left buffered, all pushed out now), 0 when all of it was
// written. A run asks before it places its outputs, so that nothing it
// has still to say can fail it after they are placed; a repeat after the
// line written here is counted afresh. A closed pipe whose SIGPIPE is ignored, or a full
// device, or a standard output closed at the start, loses the run's
// messages: the run must say so and fail.
[[nodiscard]] int standard_output_error();
