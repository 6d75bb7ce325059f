// A name as a message shows it: the one escaper of every message that
// echoes a name the user gave (on the command line, in a file, or the
// working folder's).
#pragma once

#include <string>

// Each control byte and each byte from 127 up as "\x" and two hexadecimal
// digits (ESC as "\x1b"), every other byte as it is, so that a name never
// works the terminal nor hides a byte in the message.
std::string escaped_name(const std::string& name);
