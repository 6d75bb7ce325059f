// The message log. Batch runs record messages in a private log file and
// echo them on standard output; repeated errors and warnings are folded
// into one "Last message repeated" line. Interactive runs hand every
// message to the log window, which filters the levels itself.
#include "engine/log.h"

#include "engine/escaped_name.h"
#include "engine/notify.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstddef>
#include <algorithm>
#include <cstring>
#include <cwchar>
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

// What messages are about (message_context): this thread's innermost
// scope (a plain pointer: a thread-local with a destructor to register
// could fail where memory runs out), and what the last context line said
// (guarded by log_mutex).
thread_local const message_context *about_now = nullptr;
struct about {
    bool set = false;
    std::string alternative;
    int year = -1;
    int game = -1;
    unsigned long run = 0;
};
about about_said;
std::atomic<unsigned long> runs_begun{0};

bool said_now(const message_context *now)
{
    if (now == nullptr || !about_said.set)
        return (now == nullptr) == !about_said.set;
    return about_said.run == now->run() && about_said.year == now->year() && about_said.game == now->game() &&
           about_said.alternative == now->alternative();
}

// The line said before an error or warning of this thread, empty when its
// context is the one said last; notes it said. Caller holds log_mutex.
std::string context_change_line()
{
    const message_context *now = about_now;
    if (said_now(now))
        return std::string();
    std::string line;
    if (now == nullptr) {
        line = "Outside the alternatives:\n";
        about_said = about();
        return line;
    }
    line = "In alternative " + escaped_name(now->alternative());
    if (now->year() >= 0)
        line += ", year " + std::to_string(now->year());
    if (now->game() >= 0)
        line += ", game " + std::to_string(now->game());
    line += ":\n";
    about_said.alternative = now->alternative();
    about_said.year = now->year();
    about_said.game = now->game();
    about_said.run = now->run();
    about_said.set = true;
    return line;
}

void reset_repeat_state()
{
    last_message.clear();
    message_count = 0;
    last_level = 0;
    about_said = about();
}

// A bounded place a message is formed in. What does not fit is counted,
// not written, so the caller can form the message again in a place of
// the length counted; a terminating zero always fits.
class message_room {
public:
    message_room(char *at, size_t size) : at_(at), size_(size) {}

    void put(const char *text, size_t n)
    {
        if (length_ + 1 < size_) {
            const size_t fits = std::min(n, size_ - 1 - length_);
            memcpy(at_ + length_, text, fits);
        }
        length_ += n;
    }
    void pad(size_t n)
    {
        static const char blanks[] = "                ";
        while (n > 0) {
            const size_t piece = std::min(n, sizeof blanks - 1);
            put(blanks, piece);
            n -= piece;
        }
    }
    // One conversion of the C library's, its arguments as given.
    template <class... A>
    void print(const char *spec, A... values)
    {
        const size_t left = length_ + 1 < size_ ? size_ - length_ : 0;
        const int n = snprintf(left > 0 ? at_ + length_ : nullptr, left, spec, values...);
        if (n > 0)
            length_ += static_cast<size_t>(n);
    }
    // A text shown through the escaper, in `width` bytes at least.
    void escaped(const char *text, size_t n, size_t width, bool left_aligned)
    {
        const size_t shown = escaped_length(text, n);
        const size_t blanks = width > shown ? width - shown : 0;
        if (!left_aligned)
            pad(blanks);
        escape_name_into(text, n, [this](const char *piece, size_t k) { put(piece, k); });
        if (left_aligned)
            pad(blanks);
    }
    void end() { at_[std::min(length_, size_ - 1)] = '\0'; }
    bool fits() const { return length_ < size_; }
    size_t length() const { return length_; }

private:
    char *at_;
    size_t size_;
    size_t length_ = 0;
};

// A conversion whose value the C library formats, with the values of its
// '*' fields (`stars` of them) before it.
template <class T>
void print_value(message_room &out, const char *spec, int stars, const int (&star)[2], T value)
{
    if (stars == 0)
        out.print(spec, value);
    else if (stars == 1)
        out.print(spec, star[0], value);
    else
        out.print(spec, star[0], star[1], value);
}

enum class length_mod { none, hh, h, l, ll, L, j, z, t };

// Forms `format` with `args` into `out` as printf does, but that every
// text (%s, %c) is shown through the escaper.
void form_message(message_room &out, const char *format, va_list args)
{
    const int err = errno;
    const char *p = format;
    while (*p != '\0') {
        const char *percent = strchr(p, '%');
        if (percent == nullptr) {
            out.put(p, strlen(p));
            return;
        }
        out.put(p, static_cast<size_t>(percent - p));
        const char *q = percent + 1;
        if (*q == '%') {
            out.put("%", 1);
            p = q + 1;
            continue;
        }
        bool left_aligned = false;
        while (*q != '\0' && strchr("-+ #0'I", *q) != nullptr)
            left_aligned = left_aligned || *q++ == '-';
        int stars = 0;
        int star[2] = {0, 0};
        long width = 0;
        if (*q == '*') {
            star[stars] = va_arg(args, int);
            width = star[stars++];
            if (width < 0) {
                left_aligned = true;
                width = -width;
            }
            ++q;
        } else {
            while (*q >= '0' && *q <= '9')
                width = std::min(width * 10 + (*q++ - '0'), 1L << 20);
        }
        long precision = -1;
        if (*q == '.') {
            ++q;
            precision = 0;
            if (*q == '*') {
                star[stars] = va_arg(args, int);
                precision = star[stars++];
                ++q;
            } else {
                while (*q >= '0' && *q <= '9')
                    precision = std::min(precision * 10 + (*q++ - '0'), 1L << 30);
            }
        }
        length_mod mod = length_mod::none;
        if (q[0] == 'h' && q[1] == 'h') {
            mod = length_mod::hh;
            q += 2;
        } else if (q[0] == 'l' && q[1] == 'l') {
            mod = length_mod::ll;
            q += 2;
        } else if (*q == 'h' || *q == 'l' || *q == 'L' || *q == 'q' || *q == 'j' || *q == 'z' || *q == 't') {
            mod = *q == 'h' ? length_mod::h : *q == 'l' ? length_mod::l : *q == 'j' ? length_mod::j
                : *q == 'z' ? length_mod::z : *q == 't' ? length_mod::t : *q == 'q' ? length_mod::ll
                : length_mod::L;
            ++q;
        }
        const char conversion = *q;
        if (conversion == '\0') { // a format cut short: said as written
            out.put(percent, strlen(percent));
            return;
        }
        p = q + 1;
        char spec[64];
        const size_t spec_length = static_cast<size_t>(p - percent);
        const bool spec_fits = spec_length < sizeof spec;
        if (spec_fits) {
            memcpy(spec, percent, spec_length);
            spec[spec_length] = '\0';
        } else {
            strcpy(spec, "%"); // never met: a width or precision of 60 digits
        }
        switch (conversion) {
        case 's':
            if (mod == length_mod::l) {
                const wchar_t *wide = va_arg(args, const wchar_t *);
                if (spec_fits)
                    print_value(out, spec, stars, star, wide);
                break;
            } else {
                const char *text = va_arg(args, const char *);
                if (text == nullptr)
                    text = "(null)";
                const size_t n = precision >= 0 ? strnlen(text, static_cast<size_t>(precision)) : strlen(text);
                out.escaped(text, n, static_cast<size_t>(width), left_aligned);
            }
            break;
        case 'c': {
            const char c = static_cast<char>(va_arg(args, int));
            out.escaped(&c, 1, static_cast<size_t>(width), left_aligned);
            break;
        }
        case 'd':
        case 'i':
            switch (mod) {
            case length_mod::l: print_value(out, spec, stars, star, va_arg(args, long)); break;
            case length_mod::ll: print_value(out, spec, stars, star, va_arg(args, long long)); break;
            case length_mod::j: print_value(out, spec, stars, star, va_arg(args, intmax_t)); break;
            case length_mod::z: print_value(out, spec, stars, star, va_arg(args, ssize_t)); break;
            case length_mod::t: print_value(out, spec, stars, star, va_arg(args, ptrdiff_t)); break;
            default: print_value(out, spec, stars, star, va_arg(args, int)); break;
            }
            break;
        case 'o':
        case 'u':
        case 'x':
        case 'X':
            switch (mod) {
            case length_mod::l: print_value(out, spec, stars, star, va_arg(args, unsigned long)); break;
            case length_mod::ll: print_value(out, spec, stars, star, va_arg(args, unsigned long long)); break;
            case length_mod::j: print_value(out, spec, stars, star, va_arg(args, uintmax_t)); break;
            case length_mod::z: print_value(out, spec, stars, star, va_arg(args, size_t)); break;
            case length_mod::t: print_value(out, spec, stars, star, va_arg(args, ptrdiff_t)); break;
            default: print_value(out, spec, stars, star, va_arg(args, unsigned)); break;
            }
            break;
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if (mod == length_mod::L)
                print_value(out, spec, stars, star, va_arg(args, long double));
            else
                print_value(out, spec, stars, star, va_arg(args, double));
            break;
        case 'p':
            print_value(out, spec, stars, star, va_arg(args, void *));
            break;
        case 'n':
            (void)va_arg(args, void *); // nothing is written through it
            break;
        case 'm': { // the system's text of the error number met before
            const char *said = strerror(err);
            out.put(said, strlen(said));
            break;
        }
        default: // no conversion: said as written
            out.put(percent, spec_length);
            break;
        }
    }
}

} // namespace

message_context::message_context(const std::string &alternative, int year, int game)
    : alternative_(alternative), year_(year), game_(game),
      run_(about_now != nullptr ? about_now->run() : runs_begun.fetch_add(1) + 1), outer_(about_now)
{
    about_now = this;
}

message_context::~message_context()
{
    about_now = outer_;
}

std::atomic<uint64_t> log_messages_shown{0};

void log_msg(int level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vlog_msg(level, format, args);
    va_end(args);
}

namespace {

// Puts a text of the program's own lines: its line breaks and tabs as they
// are, every other byte through the escaper.
void form_lines(message_room &out, const char *text)
{
    while (*text != '\0') {
        const size_t run = strcspn(text, "\n\t");
        escape_name_into(text, run, [&out](const char *piece, size_t k) { out.put(piece, k); });
        text += run;
        if (*text != '\0')
            out.put(text++, 1);
    }
}

// Forms a message of `level`, its prefix then what `form(room, last)`
// puts (called a second time, `last` true, for a message too long for the
// stack), and dispatches it: a fatal message goes to standard error; in
// batch mode a recorded message goes to the log file (when it could be
// made) and to standard output, after its context line when that changed;
// every message is handed to the log window.
template <class Form>
void say(int level, bool recorded, Form &&form)
{
    if (recorded)
        log_messages_shown.fetch_add(1, std::memory_order_relaxed);
    // Most messages fit in a line on the stack; a longer one (a long file
    // name, say) is formed again at its full length, never cut.
    const char *prefix = prefix_of(level);
    const size_t prefix_len = strlen(prefix);
    char line[512];
    memcpy(line, prefix, prefix_len);
    message_room room(line + prefix_len, sizeof line - prefix_len);
    form(room, false);
    room.end();
    // A message about memory running out must still be seen: when its
    // whole text cannot be held, the part formed on the stack is shown.
    std::string text;
    const char *shown = line;
    try {
        if (!room.fits()) {
            text.assign(prefix, prefix_len);
            text.resize(prefix_len + room.length() + 1);
            message_room whole(text.data() + prefix_len, room.length() + 1);
            form(whole, true);
            text.resize(prefix_len + std::min(whole.length(), room.length()));
            shown = text.c_str();
        }
    } catch (const std::bad_alloc &) {
        shown = line;
    }

    if (level == L_FATAL) {
        fputs(shown, stderr);
        fflush(stderr);
    }
    // The context line said before the message, when it changed.
    std::string context;
    {
        std::lock_guard<std::mutex> lock(log_mutex);
        try {
            if ((level == L_ERROR || level == L_WARNING) && recorded)
                context = context_change_line();
        } catch (const std::bad_alloc &) {
            context.clear(); // the message is said all the same
        }
        if (batch_logging && recorded) {
            try {
                if (!context.empty())
                    record_batch(L_PLAIN, context);
                record_batch(level, std::string(shown));
            } catch (const std::bad_alloc &) {
                record_batch_unfolded(shown);
            }
        }
    }
    if (level == L_FATAL)
        AnnounceFatalError();
    try {
        if (!context.empty()) {
            context += shown;
            shown = context.c_str();
        }
        addToLogWindow(shown, level);
    } catch (const std::bad_alloc &) {
        // The log window has no room for the line; the run goes on.
    }
}

} // namespace

void vlog_msg(int level, const char *format, va_list args)
{
    // With no log window, a message of a level that is off goes nowhere:
    // nothing to form.
    const bool recorded = level_recorded(level);
    if (!recorded && !log_window_installed())
        return;
    if (format == nullptr)
        format = "";
    say(level, recorded, [&](message_room &room, bool last) {
        if (last) {
            form_message(room, format, args);
            return;
        }
        va_list copy;
        va_copy(copy, args);
        form_message(room, format, copy);
        va_end(copy);
    });
}

void log_lines(int level, const char *text)
{
    const bool recorded = level_recorded(level);
    if (!recorded && !log_window_installed())
        return;
    say(level, recorded, [text](message_room &room, bool) { form_lines(room, text != nullptr ? text : ""); });
}

std::string vformed_message(const char *format, va_list args)
{
    if (format == nullptr)
        format = "";
    char line[512];
    message_room room(line, sizeof line);
    va_list copy;
    va_copy(copy, args);
    form_message(room, format, copy);
    va_end(copy);
    room.end();
    if (room.fits())
        return line;
    std::string text(room.length() + 1, '\0');
    message_room whole(text.data(), text.size());
    form_message(whole, format, args);
    text.resize(std::min(whole.length(), room.length()));
    return text;
}

std::string formed_message(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = vformed_message(format, args);
    va_end(args);
    return text;
}

int vfprint_message(FILE *file, const char *format, va_list args)
{
    const std::string text = vformed_message(format, args);
    return fputs(text.c_str(), file) == EOF ? -1 : static_cast<int>(text.size());
}

int fprint_message(FILE *file, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = vfprint_message(file, format, args);
    va_end(args);
    return n;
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
        const std::string text = std::string("Warning: the run's log file {") + escaped_name(left) +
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
    // The repeats of the last message are said now, not at the program's
    // end: the line is one of the run's words.
    if (batch_logging && message_count >= 2) {
        write_batch(repeat_line(last_level, message_count - 1).c_str());
        message_count = 1;
    }
    // What other writers left buffered is pushed out now; an error met
    // earlier stays set on the stream.
    errno = 0;
    if (fflush(stdout) != 0 || ferror(stdout))
        note_stdout_error();
    return stdout_error.load();
}
