// Tokenizer and input buffers: every text input of the program (river
// description, data files, alternative files, flow archives, Monte Carlo
// output and index files) is read line by line through one line buffer per
// open stream, cut into tokens, with one-token take-back and line counting so
// that every message about an input file names the file and the line.
// Beside it sits the include stack of saved parse contexts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/types.h>
#include <vector>

// Longest word a token holds; a caller's token buffer holds at least
// MAX_TOKEN_LEN + 1 characters. A longer word is an error naming file and
// line: it is consumed whole and its first MAX_TOKEN_LEN characters returned
// (buf_word_cut tells), which name nothing: a caller that takes a word for
// a file's name refuses a cut one rather than open another file.
constexpr int MAX_TOKEN_LEN = 128;
constexpr int TOKEN_BUF_SIZE = MAX_TOKEN_LEN + 1;
// Longest line read (bytes, without its end): a longer line is an error
// naming file and line, and is skipped whole.
constexpr size_t MAX_LINE_LEN = 1024 * 1024;

// Opens a file for reading ("r", opened as "rb") and gives it a fresh line
// buffer. Returns null when the open failed; any other mode is refused
// (outputs are written through safe_output). The file must be a regular
// file: a FIFO, device or directory is refused without waiting on it or
// reading from it. Nothing is reported here: the caller names the file and
// gives buf_open_failure() as the reason.
FILE* buf_open(const char* path, const char* mode);
// Opens a text held in memory for reading as if it were a file named
// `name` (the name its messages give), with a fresh line buffer; the text
// must outlive the stream, closed with buf_close. No file is made or
// opened, nor noted among the files read. Null when the stream cannot be
// made (buf_open_failure says why).
FILE* buf_open_text(const char* name, const std::string& text);
// A file buf_open opened: one file on the disk (device and inode) and the
// name it was opened by.
struct opened_input {
    dev_t device = 0;
    ino_t inode = 0;
    std::string path;
};
// Every file buf_open opened in this process (by any thread), each once,
// in the order first opened, under the name first opened by (a later
// name when the first no longer holds the file: its inode was given to
// another): what the program read, includes and files whose reading failed
// part way among them.
std::vector<opened_input> buf_opened_files();
// While one lives, every file buf_open opens on this thread is also kept
// in it, each once, also a file opened before it was made: the files one
// reading opened (a data file and its includes). Recordings nest; the
// innermost one keeps the files.
class opened_recording {
public:
    opened_recording();
    ~opened_recording();
    opened_recording(const opened_recording&) = delete;
    opened_recording& operator=(const opened_recording&) = delete;
    const std::vector<opened_input>& files() const { return files_; }

private:
    std::vector<opened_input> files_;
    std::vector<opened_input>* outer_;
};
// Why the last buf_open of this thread failed: the system's description
// of its error ("No such file or directory", "Is a directory", ...) or
// what kind of file was refused ("a FIFO, not a regular file").
const char* buf_open_failure();
// True when the last buf_open of this thread failed on a name that holds
// something it could not read (no permission, a loop of links, an I/O
// error, ...); false when nothing is at the name, or it is no regular file
// (a directory, FIFO or device, which no reading takes).
bool buf_open_left_unread();
// The stream's own messages (a zero byte, a line or word too long) go to
// standard error followed by "file <path> line <n>", instead of the log:
// for a reader that reports every error there.
void buf_messages_to_stderr(FILE* file);
// The stream's own messages are not said and its failed reads not counted
// (it still stops at a zero byte or a failed read): for a reader that only
// looks at a file the program reads properly elsewhere, where they are said.
void buf_quiet(FILE* file);
// Drops the stream's buffer and closes the stream; null gives 0, else the
// result of fclose.
int buf_close(FILE* file);
// Path the stream was opened with ("Standard Input" for a stream without a
// buffer of its own) and the number of lines read so far.
const char* buf_path(FILE* file);
int32_t buf_line(FILE* file);
// Renames the stream's buffer: the name messages give for the file.
void buf_set_path(FILE* file, const char* path);
// Counts one line read by a caller that reads whole lines itself.
void incr_buf_line(FILE* file);
// Sets the count of lines read, for a caller that moved the stream to the
// start of a line whose number it knows (the next line read is line + 1).
void buf_set_line(FILE* file, int32_t line);
// Reads the next line whole (up to MAX_LINE_LEN) into the stream's buffer;
// returns the line text ending in a newline, or null at the end of the file.
// A zero byte ends the reading with an error (the file is not text), and so
// does a read that fails: "read error: <the system's reason>: reading
// stopped" with the file and line, counted in buf_read_errors().
char* Read_Line(FILE* file);
// One character straight from the stream, for a reader that reads past the
// line buffer (a caller that counts its own lines with incr_buf_line): EOF
// at the end of the file, and also after a read error, which is reported
// and counted as Read_Line does.
int buf_getc(FILE* file);
// Reports and counts, as buf_getc does, a read of the stream that failed
// with the error number `err`, for a reader that reads with std::getc
// itself (the line being read is the one after those counted).
void buf_read_error(FILE* file, int err);
// Read errors met by this thread's streams since the program started: a
// reader compares the count before and after, since a failed read looks to
// it like the end of the file.
long buf_read_errors();
// Watches a reading for read errors: made before the reading, it tells
// whether a read failed since (a token that did not come may then be no
// end of the file).
class read_error_watch {
public:
    read_error_watch() : before_(buf_read_errors()) {}
    bool met() const { return buf_read_errors() != before_; }

private:
    long before_;
};
// True when a zero byte or a read error ended the reading of the stream:
// its message, with the file and line, is already said.
bool buf_reading_stopped(FILE* file);
// True when the last line Read_Line gave was longer than it takes: said
// with its file and line, and given as an empty line.
bool buf_line_skipped(FILE* file);
// The error number of the read that stopped the stream (0: no read failed;
// a quiet stream's too).
int buf_read_failure(FILE* file);
// A file a reader that only looks (for the names a file reads) could not
// read, though it is there: the name it looked at, the system's reason,
// and whether it opened and a read of it failed part way (else it could
// not be opened). What it holds is not known.
struct unread_input {
    std::string path;
    std::string reason;
    bool part_way = false;
};
// Next token into `token` (at least TOKEN_BUF_SIZE characters): 0, or -1 at
// the end of the file. `prompt` is shown when reading from a terminal.
int pop_token(FILE* file, char* token, const char* prompt);
// True when the token pop_token gave last from the stream is only the start
// of a word longer than MAX_TOKEN_LEN (said as an error with its place).
bool buf_word_cut(FILE* file);
// After pop_token gave a word taken as a name (a file's, an alternative's):
// true when the word is the whole name, not cut and ending at a blank, a
// line's end or a comment. Else false, the rest of the name (up to a blank,
// the line's end or a comment) consumed, so that no part of it is read as
// a word of its own, and `whole`, when given, the name as written: `xé.dat`
// is no name `x` and a word `.dat`.
bool buf_name_whole(FILE* file, std::string* whole = nullptr);
// Takes back the token just read (once): the next pop_token returns it again.
void push_last_token(FILE* file);
// Drops the rest of the current line.
void reset_input(FILE* file);
// 1 when the text, written into an input file as it is, reads back as this
// one word: 1 to MAX_TOKEN_LEN characters, each a letter, a digit or one of
// ". / _ + - ~". Anything else (a blank, "#", any other mark, a byte from
// 128 up, a longer text) would be cut into other tokens or shortened.
int reads_as_one_word(const char* text);
// Copies a name with every blank written as "_" (one token in a file).
char* string_to_word(const char* name, char* out);
std::string name_to_word(const std::string& name);

// Include stack of saved parse contexts (one per thread).
int can_pop_buf();
void push_buf(void* pointer);
void* pop_buf();
