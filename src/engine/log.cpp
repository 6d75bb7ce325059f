// The message log. Batch runs record messages in a private log file and
// echo them on standard output; repeated errors and warnings are folded
// into one "Last message repeated" line. Interactive runs hand every
// message to the log window, which filters the levels itself.
#include "engine/log.h"

#include "engine/notify.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

const char *const error_prefixes[NUM_LOG_LEVELS] = {
    "ERROR: ", "Warning: ", "  ", "  ", "  ", "FATAL: ", "",
};

std::atomic<int32_t> log_warning{1};
std::atomic<int32_t> log_message{0};
std::atomic<int32_t> log_raw{0};
std::atomic<int32_t> log_debug{0};

namespace {

// Batch recording state. The main thread and the run thread both log, so
// the repeat folding and the file are guarded by one mutex.
std::mutex log_mutex;
bool batch_logging = false;     // create_log_file was called
std::string message_filename;   // name of the batch log file, empty when none
FILE *msg_file = nullptr;       // the batch log file, or null
std::string last_message;       // text of the last message recorded
int message_count = 0;          // times that text was recorded in a row
int last_level = 0;             // level of the repeated message
// The first error writing a message to standard output (0: none yet). A
// run whose messages were lost says so at its end and fails.
std::atomic<int> stdout_error{0};

// Notes the error just met on standard output, when it is the first.
void note_stdout_error()
{
    int expected = 0;
    (void)stdout_error.compare_exchange_strong(expected, errno != 0 ? errno : EIO);
}

// Writes a text to standard output and pushes it out, noting a failure.
void write_stdout(const char *text)
{
    errno = 0;
    if (fputs(text, stdout) == EOF || fflush(stdout) != 0)
        note_stdout_error();
}

const char *prefix_of(int level)
{
    return (level >= 0 && level < NUM_LOG_LEVELS) ? error_prefixes[level] : "";
}

bool level_recorded(int level)
{
    switch (level) {
    case L_WARNING: return log_warning.load() != 0;
    case L_MESSAGE: return log_message.load() != 0;
    case L_RAW: return log_raw.load() != 0;
    case L_DEBUG: return log_debug.load() != 0;
    default: return true;
    }
}

// Writes one line to the log file (when open) and standard output.
// Caller holds log_mutex.
void write_batch(const char *text)
{
    if (msg_file) {
        fputs(text, msg_file);
        fflush(msg_file);
    }
    write_stdout(text);
}

std::string repeat_line(int level, int repeats)
{
    char line[128];
    snprintf(line, sizeof line, "%sLast message repeated %d time%s.\n", prefix_of(level),
             repeats, repeats > 1 ? "s" : "");
    return line;
}

// Repeat folding of one recorded message. Caller holds log_mutex.
void record_batch(int level, const std::string &text)
{
    if (text == last_message && (level == L_ERROR || level == L_WARNING)) {
        ++message_count;
        if (message_count > 1)
            return;
        last_level = level;
        write_batch(text.c_str());
        return;
    }
    std::string out;
    if (message_count >= 2)
        out = repeat_line(last_level, message_count - 1);
    out += text;
    last_message = text;
    last_level = level;
    message_count = 1;
    write_batch(out.c_str());
}

// Records a message when no memory is left to fold repeats: it is written
// as it is, and the next message starts a new fold. Caller holds log_mutex.
void record_batch_unfolded(const char *text)
{
    last_message.clear();
    message_count = 0;
    write_batch(text);
}

void reset_repeat_state()
{
    last_message.clear();
    message_count = 0;
    last_level = 0;
}

} // namespace

std::atomic<uint64_t> log_messages_shown{0};

void log_msg(int level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vlog_msg(level, format, args);
    va_end(args);
}

void vlog_msg(int level, const char *format, va_list args)
{
    // With no log window, a message of a level that is off goes nowhere:
    // nothing to format.
    const bool recorded = level_recorded(level);
    if (!recorded && !log_window_installed())
        return;
    if (recorded)
        log_messages_shown.fetch_add(1, std::memory_order_relaxed);
    // Most messages fit in a line on the stack; a longer one (a long file
    // name, say) is formatted again at its full length, never cut.
    const char *prefix = prefix_of(level);
    const size_t prefix_len = strlen(prefix);
    char line[512];
    memcpy(line, prefix, prefix_len);
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(line + prefix_len, sizeof line - prefix_len, format ? format : "", copy);
    va_end(copy);
    if (n < 0)
        line[prefix_len] = '\0';
    // A message about memory running out must still be seen: when its
    // whole text cannot be held, the part formatted on the stack is shown.
    std::string text;
    const char *shown = line;
    try {
        if (n >= 0 && static_cast<size_t>(n) >= sizeof line - prefix_len) {
            text.assign(prefix, prefix_len);
            text.resize(prefix_len + static_cast<size_t>(n) + 1);
            vsnprintf(text.data() + prefix_len, static_cast<size_t>(n) + 1, format, args);
            text.resize(prefix_len + static_cast<size_t>(n));
            shown = text.c_str();
        }
    } catch (const std::bad_alloc &) {
        shown = line;
    }

    if (level == L_FATAL) {
        fputs(shown, stderr);
        fflush(stderr);
    }
    {
        std::lock_guard<std::mutex> lock(log_mutex);
        if (batch_logging && level_recorded(level)) {
            try {
                record_batch(level, std::string(shown));
            } catch (const std::bad_alloc &) {
                record_batch_unfolded(shown);
            }
        }
    }
    if (level == L_FATAL)
        AnnounceFatalError();
    try {
        addToLogWindow(shown, level);
    } catch (const std::bad_alloc &) {
        // The log window has no room for the line; the run goes on.
    }
}

int perror_msg(const char *name)
{
    int err = errno;
    const char *description = "";
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
    if (err > 0) {
        const char *known = strerrordesc_np(err);
        if (known)
            description = known;
    }
#else
    char buffer[256];
    if (err > 0 && strerror_r(err, buffer, sizeof buffer) == 0 &&
        strncmp(buffer, "Unknown error", 13) != 0)
        description = buffer;
#endif
    log_msg(L_ERROR, "%s:%s\n", name ? name : "", description);
    return 0;
}

const char *create_log_file()
{
    std::lock_guard<std::mutex> lock(log_mutex);
    if (msg_file) {
        // The earlier log is removed unread: what its close says does not
        // matter, and a removal that fails has no log left to be said in
        // (the file is private to the user, in the temporary folder).
        (void)fclose(msg_file);
        msg_file = nullptr;
        if (!message_filename.empty())
            (void)unlink(message_filename.c_str());
    }
    batch_logging = true;
    reset_repeat_state();

    // A unique name made and opened in one step, readable by the owner
    // only, so no other user can predict, replace or read the log.
    const char *dir = getenv("TMPDIR");
    std::string path = (dir && *dir) ? dir : "/tmp";
    if (path.back() != '/')
        path += '/';
    path += "quelp1XXXXXX.logfile";
    message_filename.clear();
    int fd = mkstemps(path.data(), 8);
    if (fd < 0)
        return nullptr;
    // mkstemps made it for the owner only already; this only says so.
    (void)fchmod(fd, S_IRUSR | S_IWUSR);
    msg_file = fdopen(fd, "w+");
    if (!msg_file) {
        // The empty file made just now: nothing of the user's is in it.
        (void)close(fd);
        (void)unlink(path.c_str());
        return nullptr;
    }
    message_filename = path;
    return message_filename.c_str();
}

void delete_log_file()
{
    std::string left; // the log file, when it could not be removed
    int why = 0;
    {
        std::lock_guard<std::mutex> lock(log_mutex);
        if (batch_logging && message_count >= 2)
            write_batch(repeat_line(last_level, message_count - 1).c_str());
        // The log is removed unread: what its close says does not matter.
        if (msg_file) {
            (void)fclose(msg_file);
            msg_file = nullptr;
        }
        if (!message_filename.empty()) {
            if (unlink(message_filename.c_str()) != 0 && errno != ENOENT) {
                why = errno;
                left = message_filename;
            }
            message_filename.clear();
        }
        batch_logging = false;
        reset_repeat_state();
    }
    // A log left in the temporary folder is said where the run's messages
    // went, whatever the switches: nothing else tells of it. The run did
    // what it was asked, so it is a warning.
    if (!left.empty()) {
        const std::string text = std::string("Warning: the run's log file {") + left +
                                 "} could not be removed: " + std::strerror(why) + "\n";
        std::lock_guard<std::mutex> lock(log_mutex);
        write_stdout(text.c_str());
    }
}

int open_closed_standard_descriptors()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lower descriptors are open by now: the lowest free one is fd.
        const int null = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null < 0)
            return errno != 0 ? errno : EIO;
        if (null != fd) {
            const bool moved = dup2(null, fd) == fd;
            const int err = errno;
            (void)close(null); // /dev/null, nothing written to it
            if (!moved)
                return err != 0 ? err : EIO;
        }
        if (fd == STDOUT_FILENO) {
            int expected = 0;
            (void)stdout_error.compare_exchange_strong(expected, EBADF);
        }
    }
    return 0;
}

int standard_output_error()
{
    std::lock_guard<std::mutex> lock(log_mutex);
    // What other writers left buffered is pushed out now; an error met
    // earlier stays set on the stream.
    errno = 0;
    if (fflush(stdout) != 0 || ferror(stdout))
        note_stdout_error();
    return stdout_error.load();
}
