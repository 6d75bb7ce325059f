// A C library stream over a descriptor whose reads or writes a test
// program decides: the stand-ins for fdopen that play a failing disk make
// their streams with this. `File` is the test's record of one such
// stream, with the descriptor (`fd`) and the stream's buffer (`buffer`,
// whose size is the block the stream writes or reads at once); the seek
// and close are by default the descriptor's own.
#pragma once

#include <cstdio>
#include <memory>
#include <sys/types.h>
#include <unistd.h>

template <class File>
int seek_cookie_file(void *cookie, off64_t *at, int whence)
{
    const off64_t to = ::lseek64(static_cast<File *>(cookie)->fd, *at, whence);
    if (to < 0)
        return -1;
    *at = to;
    return 0;
}

template <class File>
int close_cookie_file(void *cookie)
{
    std::unique_ptr<File> file(static_cast<File *>(cookie));
    return ::close(file->fd);
}

// The stream over `file`'s descriptor, fully buffered in its buffer, with
// `read` or `write` (null for the other), `close` (by default the
// descriptor's close, which frees the record) and `seek` (by default the
// descriptor's); the stream owns `file`. Null when it cannot be made.
template <class File>
FILE *cookie_stream(std::unique_ptr<File> file, const char *mode, cookie_read_function_t *read,
                    cookie_write_function_t *write, cookie_close_function_t *close = close_cookie_file<File>,
                    cookie_seek_function_t *seek = seek_cookie_file<File>)
{
    FILE *stream = fopencookie(file.get(), mode, cookie_io_functions_t{read, write, seek, close});
    if (stream == nullptr)
        return nullptr;
    (void)std::setvbuf(stream, file->buffer, _IOFBF, sizeof file->buffer);
    file.release(); // the stream's close frees it
    return stream;
}
