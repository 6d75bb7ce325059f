// A name as a message shows it: the one escaper of every message that
// echoes a name the user gave (on the command line, in a file, or the
// working folder's). The log escapes every text a message is formed with
// through it (log_msg); the texts said outside the log (a box's, standard
// error's, a signal handler's) call it where they are made.
#pragma once

#include <cstddef>
#include <string>

// Each control byte and each byte from 127 up as "\x" and two hexadecimal
// digits (ESC as "\x1b"), every other byte as it is, so that a name never
// works the terminal nor hides a byte in the message. Escaping a name
// already escaped gives it back unchanged.
std::string escaped_name(const std::string& name);

// The same, piece by piece, allocating nothing: `put(text, length)` takes
// each run of bytes shown as they are and each escape in turn (for the
// log, which must still say a message when memory has run out).
template <class Put>
void escape_name_into(const char* name, size_t length, Put&& put)
{
    static const char digits[] = "0123456789abcdef";
    size_t plain = 0; // bytes shown as they are, not yet put
    for (size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte >= 0x20 && byte < 0x7f) {
            ++plain;
            continue;
        }
        if (plain > 0)
            put(name + i - plain, plain);
        plain = 0;
        const char escape[4] = {'\\', 'x', digits[byte >> 4], digits[byte & 0xf]};
        put(escape, sizeof escape);
    }
    if (plain > 0)
        put(name + length - plain, plain);
}

// Bytes escape_name_into puts for `length` bytes of `name`.
size_t escaped_length(const char* name, size_t length);
