// The desktop program's standard error, captured in a file of the working
// directory so that what the program and its libraries write there can be
// shown in a message box and read after the session. The file is opened
// only as a regular file with a single name: a symbolic link, FIFO,
// device or hard-linked file at the name is left alone and the program
// carries on without capture, saying so in the log. At the end standard
// error goes back where it was, and the file is removed only when this run
// made it and it is still the file the run made.
#pragma once

#include <cstddef>

// Sends standard error into `name` in the working directory: a new file,
// or an existing regular file emptied first. A capture already in place is
// ended first. True when standard error now goes to the file; false (with
// a warning naming the file and the reason) when it still goes where it
// went before.
bool capture_stderr(const char *name);

// True while standard error goes to the captured file.
bool stderr_captured();

// Copies up to `size` bytes from the start of the captured file into
// `buffer`, without moving the place where standard error writes. Returns
// the number of bytes copied: 0 when nothing is captured.
size_t read_captured_stderr(char *buffer, size_t size);

// Ends the capture: standard error back where it went before (or to
// /dev/null when it was closed), so nothing writes into the file any
// more; the file removed when this run created it and the name still
// holds that same file. Nothing happens when nothing is captured.
void end_stderr_capture();
