// Process-wide run state, output-settings lock, version text and
// mortality class names.
#include "engine/run_state.h"

#include <cstring>

run_mode_struct run_mode;
std::atomic<int32_t> lock_output_settings{0};

const char *const mortality_class_names[NUM_MORTALITY_CLASSES] = {"gas_pred", "simple"};

namespace {
// The embedded version string: two what-marker lines, the product line
// first and the defining source file with its revision second.
const char embedded_version[] =
    "@(#)QUELP v1.6.0 (Solaris 2.x)\n"
    "@(#)run_state.cpp 5.35 00/01/04\n";
char program_version[64];
}

const char *get_program_version()
{
    if (program_version[0] == '\0') {
        const char *start = std::strstr(embedded_version, "QUELP");
        if (start == nullptr)
            start = embedded_version;
        const char *end = std::strchr(start, '\n');
        size_t len = end ? static_cast<size_t>(end - start) : std::strlen(start);
        if (len >= sizeof program_version)
            len = sizeof program_version - 1;
        std::memcpy(program_version, start, len);
        program_version[len] = '\0';
    }
    return program_version;
}
