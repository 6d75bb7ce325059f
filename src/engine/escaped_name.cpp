// A name as a message shows it.
#include "engine/escaped_name.h"

std::string escaped_name(const std::string& name)
{
    std::string shown;
    // Reserving the name's own size covers a name with nothing to escape; each escaped byte adds
    // three more bytes.
    shown.reserve(name.size());
    escape_name_into(name.data(), name.size(), [&](const char* text, size_t n) { shown.append(text, n); });
    return shown;
}

size_t escaped_length(const char* name, size_t length)
{
    // Counts the bytes without building the text: "a\n" puts 1 plain byte and a 4-byte escape, so
    // 5.
    size_t n = 0;
    escape_name_into(name, length, [&](const char*, size_t piece) { n += piece; });
    return n;
}
