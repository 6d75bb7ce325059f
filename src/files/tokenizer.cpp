// Tokenizer and input buffers: one line buffer per open stream, lines read
// whole whatever their length, tokens cut from them, one-token take-back,
// and line counting for messages about input files. Also the include stack
// of parse contexts waiting for an included file to end.
#include "files/tokenizer.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/escaped_name.h"
#include "engine/log.h"

namespace {

struct buf_info {
    int32_t line_number = 0;   // lines read so far
    std::string line = "\n";   // current line, ending in a newline
    size_t pos = 0;            // next character to read
    size_t token_len = 0;      // characters the last token took (0 after a take-back)
    std::string path;
    bool stopped = false;      // a zero byte or a read error was met: reading ends
    bool to_stderr = false;    // messages go to standard error, not the log
    bool quiet = false;        // messages are not said (a reader that only looks)
    int read_errno = 0;        // the error of the read that failed, when one did
    bool line_skipped = false; // the last line Read_Line gave was too long: given empty
    bool word_cut = false;     // the last token pop_token gave was a longer word, cut
};

// Buffers by stream. A stream without a buffer of its own (null, or never
// opened through buf_open) uses the standard input's buffer. The table is
// locked only while it is searched or changed; each buffer is used by the
// one thread that reads its stream.
std::mutex table_lock;
std::unordered_map<FILE*, std::unique_ptr<buf_info>>& table()
{
    static std::unordered_map<FILE*, std::unique_ptr<buf_info>> buffers;
    return buffers;
}
buf_info& stdin_buf()
{
    static buf_info info{0, "\n", 0, 0, "Standard Input"};
    return info;
}

buf_info& get_buf(FILE* file)
{
    std::lock_guard<std::mutex> guard(table_lock);
    auto it = table().find(file);
    if (file == nullptr || it == table().end()) return stdin_buf();
    return *it->second;
}

// Word characters: letters, digits and . / _ + - ~
bool is_word_char(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '.' || c == '/' || c == '_' || c == '+' || c == '-' || c == '~';
}

// Characters that separate tokens: blanks, control characters, DEL and
// every byte from 128 up.
bool is_skipped(unsigned char c)
{
    return c < '!' || c >= 127;
}

thread_local std::vector<void*> include_stack;

// Every file opened for reading, each once (see buf_opened_files).
std::mutex opened_lock;
std::vector<opened_input>& opened()
{
    static std::vector<opened_input> files;
    return files;
}

// The recording of this thread's opens, when one lives (see
// opened_recording).
thread_local std::vector<opened_input>* recording = nullptr;

// False when there was no memory to note it: a file not noted is not read.
bool note_opened(const struct stat& st, const char* path)
{
    std::lock_guard<std::mutex> guard(opened_lock);
    try {
        if (recording != nullptr) {
            bool known = false;
            for (const opened_input& f : *recording)
                known = known || (f.device == st.st_dev && f.inode == st.st_ino);
            if (!known) recording->push_back(opened_input{st.st_dev, st.st_ino, path});
        }
        for (opened_input& f : opened()) {
            if (f.device != st.st_dev || f.inode != st.st_ino) continue;
            // The name noted no longer holds that file: it was removed and
            // its inode given to the file opened now.
            struct stat noted;
            if (::stat(f.path.c_str(), &noted) != 0 || noted.st_dev != st.st_dev ||
                noted.st_ino != st.st_ino)
                f.path = path;
            return true;
        }
        opened().push_back(opened_input{st.st_dev, st.st_ino, path});
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Read errors met by this thread's streams (see buf_read_errors).
thread_local long read_errors = 0;

// Why the last buf_open of this thread failed: a refusal of its own, or
// else the system's error number. Kept without allocating, so a failed
// open never throws.
thread_local const char* open_refusal = nullptr;
thread_local int open_errno = 0;

void failed_open(int err, const char* refusal = nullptr)
{
    open_errno = err;
    open_refusal = refusal;
}

// An error about the stream's current line, with its place: through the
// log ("\tLine: %d, File: {%s}"), or on standard error ("file %s line %d")
// for a stream whose reader reports there, so that a message and its
// place always stand together on one stream.
void line_error(const buf_info& b, const char* format, ...) __attribute__((format(printf, 2, 3)));
void line_error(const buf_info& b, const char* format, ...)
{
    if (b.quiet) return;
    va_list args;
    va_start(args, format);
    if (b.to_stderr) {
        vfprint_message(stderr, format, args);
        std::fprintf(stderr, "file %s line %d\n", escaped_name(b.path).c_str(), b.line_number);
        std::fflush(stderr);
    } else {
        vlog_msg(L_ERROR, format, args);
        log_msg(L_ERROR, "\tLine: %d, File: {%s}\n", b.line_number, escaped_name(b.path).c_str());
    }
    va_end(args);
}

// The stream failed to read (an I/O error, not the end of the file): the
// system's reason with the place, and no more reading from it. `err` is
// the errno of the failed read, taken before anything else could change it.
void read_failed(buf_info& b, int err)
{
    if (b.stopped) return;
    b.stopped = true;
    b.read_errno = err != 0 ? err : EIO;
    if (b.quiet) return;
    ++read_errors;
    line_error(b, "read error: %s: reading stopped\n", std::strerror(err != 0 ? err : EIO));
}

} // namespace

namespace {

// Why a file that opened is no input: a FIFO, device or directory (the
// last with the system's text for EISDIR).
const char* not_regular(mode_t mode)
{
    if (S_ISDIR(mode)) return nullptr;
    if (S_ISFIFO(mode)) return "a FIFO, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device, not a regular file";
    return "not a regular file";
}

// Opens an input file: only a regular file is read. The open does not wait
// (a FIFO with no writer would block it), and a FIFO, device or directory
// is refused before a byte is read. On failure `failed_open` was told why.
FILE* open_regular_input(const char* path)
{
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        failed_open(errno);
        return nullptr;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        failed_open(errno);
        ::close(fd);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        failed_open(errno, not_regular(st.st_mode));
        return nullptr;
    }
    // Noted before a byte is read: whatever the reading gives, an output
    // of the run is checked against every file it read.
    if (!note_opened(st, path)) {
        ::close(fd);
        errno = ENOMEM;
        failed_open(errno);
        return nullptr;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        failed_open(errno);
        ::close(fd);
    }
    return file;
}

} // namespace

FILE* buf_open(const char* path, const char* mode)
{
    failed_open(EINVAL);
    if (path == nullptr || mode == nullptr) return nullptr;
    log_msg(L_DEBUG, "opening file %s\n", escaped_name(path).c_str());
    // Input only: every output goes through safe_output, which keeps the
    // old file until the new content is complete.
    if (mode[0] != 'r' || std::strchr(mode, '+') != nullptr) {
        failed_open(EINVAL, "not opened for writing here");
        errno = EINVAL;
        return nullptr;
    }
    FILE* file = open_regular_input(path);
    if (file == nullptr) return nullptr;
    auto info = std::make_unique<buf_info>();
    info->path = path;
    std::lock_guard<std::mutex> guard(table_lock);
    table()[file] = std::move(info);
    return file;
}

FILE* buf_open_text(const char* name, const std::string& text)
{
    failed_open(EINVAL);
    if (name == nullptr || text.empty()) return nullptr;
    FILE* file = ::fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    if (file == nullptr) {
        failed_open(errno);
        return nullptr;
    }
    auto info = std::make_unique<buf_info>();
    info->path = name;
    std::lock_guard<std::mutex> guard(table_lock);
    table()[file] = std::move(info);
    return file;
}

int buf_close(FILE* file)
{
    if (file == nullptr) return 0;
    log_msg(L_DEBUG, "closing file %s\n", escaped_name(get_buf(file).path).c_str());
    {
        std::lock_guard<std::mutex> guard(table_lock);
        table().erase(file);
    }
    return std::fclose(file);
}

std::vector<opened_input> buf_opened_files()
{
    std::lock_guard<std::mutex> guard(opened_lock);
    return opened();
}

const char* buf_open_failure()
{
    return open_refusal != nullptr ? open_refusal : std::strerror(open_errno);
}

bool buf_open_left_unread()
{
    return open_refusal == nullptr && open_errno != ENOENT && open_errno != ENOTDIR && open_errno != EISDIR;
}

void buf_messages_to_stderr(FILE* file)
{
    if (file != nullptr) get_buf(file).to_stderr = true;
}

void buf_quiet(FILE* file)
{
    if (file != nullptr) get_buf(file).quiet = true;
}

opened_recording::opened_recording() : outer_(recording)
{
    recording = &files_;
}

opened_recording::~opened_recording()
{
    recording = outer_;
}

const char* buf_path(FILE* file)
{
    return get_buf(file).path.c_str();
}

void buf_set_path(FILE* file, const char* path)
{
    get_buf(file).path = path ? path : "";
}

int32_t buf_line(FILE* file)
{
    return get_buf(file).line_number;
}

void incr_buf_line(FILE* file)
{
    get_buf(file).line_number++;
}

void buf_set_line(FILE* file, int32_t line)
{
    get_buf(file).line_number = line;
}

char* Read_Line(FILE* file)
{
    buf_info& b = get_buf(file);
    FILE* in = file ? file : stdin;
    b.pos = 0;
    b.token_len = 0;
    b.line.assign("\n");
    b.line_skipped = false;
    if (b.stopped) return nullptr;
    b.line_number++;
    std::string text;
    int c;
    bool any = false;
    bool too_long = false;
    errno = 0;
    while ((c = std::getc(in)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (c == '\r') {
            // CR LF and a lone CR both end the line.
            int after = std::getc(in);
            if (after != '\n' && after != EOF) std::ungetc(after, in);
            break;
        }
        if (c == '\0') {
            // A zero byte never occurs in a text file: stop reading here
            // rather than take binary data for words.
            line_error(b, "file is not text (a zero byte): reading stopped\n");
            b.stopped = true;
            b.line.assign("\n");
            return nullptr;
        }
        if (text.size() >= MAX_LINE_LEN) {
            too_long = true;   // the rest of the line is read and dropped
            continue;
        }
        text.push_back(static_cast<char>(c));
    }
    if (c == EOF && std::ferror(in)) {
        // A failed read is no end of file: the part of the line read is
        // dropped and the reader sees the input end, with the error counted.
        read_failed(b, errno);
        b.line.assign("\n");
        return nullptr;
    }
    if (!any) {
        b.line_number--;   // nothing read: no line to count
        return nullptr;
    }
    if (too_long) {
        line_error(b, "line longer than %zu bytes: the line is skipped\n", MAX_LINE_LEN);
        text.clear();
        b.line_skipped = true;
    }
    b.line = std::move(text);
    b.line.push_back('\n');
    return b.line.data();
}

int buf_getc(FILE* file)
{
    buf_info& b = get_buf(file);
    FILE* in = file ? file : stdin;
    if (b.stopped) return EOF;
    errno = 0;
    int c = std::getc(in);
    if (c == EOF && std::ferror(in)) buf_read_error(file, errno);
    return c;
}

void buf_read_error(FILE* file, int err)
{
    buf_info& b = get_buf(file);
    // The line being read is the one after those counted.
    b.line_number++;
    read_failed(b, err);
    b.line_number--;
}

long buf_read_errors()
{
    return read_errors;
}

bool buf_reading_stopped(FILE* file)
{
    return get_buf(file).stopped;
}

bool buf_word_cut(FILE* file)
{
    return get_buf(file).word_cut;
}

bool buf_name_whole(FILE* file, std::string* whole)
{
    buf_info& b = get_buf(file);
    size_t end = b.pos;
    while (end < b.line.size()) {
        const char c = b.line[end];
        // A blank (space, tab, carriage return, vertical tab, form feed),
        // the line's end or a comment.
        if (c == ' ' || (c >= '\t' && c <= '\r') || c == '#') break;
        ++end;
    }
    if (end == b.pos && !b.word_cut) return true;
    if (whole != nullptr) whole->assign(b.line, b.pos - b.token_len, end - (b.pos - b.token_len));
    b.token_len += end - b.pos;
    b.pos = end;
    return false;
}

bool buf_line_skipped(FILE* file)
{
    return get_buf(file).line_skipped;
}

int buf_read_failure(FILE* file)
{
    return get_buf(file).read_errno;
}

int pop_token(FILE* file, char* token, const char* /*prompt*/)
{
    buf_info& b = get_buf(file);
    b.word_cut = false;
    for (;;) {
        unsigned char c = b.pos < b.line.size() ? static_cast<unsigned char>(b.line[b.pos]) : '\n';
        if (c == '\n' || c == '\0' || c == '#') {
            if (Read_Line(file) == nullptr) {
                token[0] = '\0';
                return -1;
            }
            continue;
        }
        if (is_skipped(c)) {
            b.pos++;
            continue;
        }
        break;
    }
    size_t start = b.pos;
    unsigned char first = static_cast<unsigned char>(b.line[b.pos++]);
    token[0] = static_cast<char>(first);
    size_t len = 1;
    if (is_word_char(first)) {
        while (b.pos < b.line.size() && is_word_char(static_cast<unsigned char>(b.line[b.pos]))) {
            if (len < static_cast<size_t>(MAX_TOKEN_LEN)) token[len++] = b.line[b.pos];
            b.pos++;
        }
        if (b.pos - start > static_cast<size_t>(MAX_TOKEN_LEN)) {
            // The whole word is consumed (its rest is no further token); the
            // caller gets its first MAX_TOKEN_LEN characters.
            token[len] = '\0';
            b.word_cut = true;
            line_error(b, "word longer than %d characters: {%.40s...}\n", MAX_TOKEN_LEN, token);
        }
    }
    token[len] = '\0';
    b.token_len = b.pos - start;
    return 0;
}

void push_last_token(FILE* file)
{
    buf_info& b = get_buf(file);
    b.pos -= b.token_len;
    b.token_len = 0;
}

void reset_input(FILE* file)
{
    buf_info& b = get_buf(file);
    if (b.pos < b.line.size()) {
        b.line.resize(b.pos);
        b.line.push_back('\n');
    }
}

int reads_as_one_word(const char* text)
{
    if (text == nullptr || text[0] == '\0')
        return 0;
    size_t len = 0;
    for (; text[len] != '\0'; ++len)
        if (len >= static_cast<size_t>(MAX_TOKEN_LEN) ||
            !is_word_char(static_cast<unsigned char>(text[len])))
            return 0;
    return 1;
}

char* string_to_word(const char* name, char* out)
{
    size_t i = 0;
    for (; name[i] != '\0'; ++i) out[i] = name[i] == ' ' ? '_' : name[i];
    out[i] = '\0';
    return out;
}

std::string name_to_word(const std::string& name)
{
    std::string word = name;
    for (char& c : word)
        if (c == ' ') c = '_';
    return word;
}

int can_pop_buf()
{
    return include_stack.empty() ? 0 : 1;
}

void push_buf(void* pointer)
{
    include_stack.push_back(pointer);
}

void* pop_buf()
{
    if (include_stack.empty()) {
        log_msg(L_DEBUG, "I can't pop the buffer off the stack because %s\n%s\n",
                "there ain't no buffers there.", "Bozo alert!");
        return nullptr;
    }
    void* top = include_stack.back();
    include_stack.pop_back();
    return top;
}
