// The desktop program's standard error, captured in a file of the working
// directory so that what the program and its libraries write there can be
// shown in a message box and read after the session. The file is opened
// only as a regular file with a single name: a symbolic link, FIFO,
// device or hard-linked file at the name is left alone and the program
// carries on without capture, saying so in the log. What is written
// through stdio's standard error is also kept in memory as it is written,
// so the box has it when the file could not hold it (a full disk, a
// file-size limit) or could not be captured; what the file could not hold
// goes to where standard error went before, the terminal, as do the
// words of an ending signal. At the end
// standard error goes back where it was, and the file is removed only when
// this run made it and it is still the file the run made.
#pragma once

#include <cstddef>

// Sends standard error into `name` in the working directory: a new file,
// or an existing regular file emptied first. A capture already in place is
// ended first. True when standard error now goes to the file; false (with
// a warning naming the file and the reason) when it still goes where it
// went before. Either way, from here until end_stderr_capture what is
// written through stdio's standard error is kept in memory too (stdio's
// `stderr` is then a stream of this module's, so fileno(stderr) is -1:
// the file is at STDERR_FILENO).
bool capture_stderr(const char *name);

// True while standard error goes to the captured file.
bool stderr_captured();

// While standard error goes to the captured file, the descriptor of where
// it went before (the terminal the program was started from), for what
// must be said there too (the words of an ending signal); -1 otherwise.
// Safe to call from a signal handler: the capture starts and ends with the
// ending signals held, so a handler never finds a descriptor being closed.
int stderr_before_capture();

// Copies up to `size` bytes of what standard error received since the
// capture was asked for into `buffer`: from the start of the captured
// file, without moving the place where standard error writes, or, when
// the file could not hold it all or was not captured, from the text kept
// in memory. Returns the number of bytes copied: 0 when no capture was
// asked for.
size_t read_captured_stderr(char *buffer, size_t size);

// Ends the capture: standard error back where it went before (or to
// /dev/null when it was closed), so nothing writes into the file any
// more, and no longer kept in memory; the file removed when this run
// created it and the name still holds that same file. Nothing happens
// when nothing is captured.
void end_stderr_capture();
