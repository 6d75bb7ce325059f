// Fuzz target for the river description reader: any bytes given as a river
// description must be read or refused without a crash, a hang, a leak or a
// sanitizer report, and leave no river records behind once they are freed.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/records.h"
#include "files/river_desc.h"

namespace {

// One scratch file per process, rewritten for every input.
const std::string& fuzz_river_path()
{
    // Never destroyed: the clean-up at exit still needs the name.
    static const std::string* path = [] {
        const char* dir = std::getenv("TMPDIR");
        auto* pattern = new std::string(std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") +
                                        "/quelp_fuzz_riverXXXXXX");
        int fd = mkstemp(pattern->data());
        if (fd < 0) std::abort();
        close(fd);
        std::atexit([] { unlink(path->c_str()); });
        return pattern;
    }();
    return *path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = fuzz_river_path();
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return 0;
    if (size > 0) std::fwrite(data, 1, size, out);
    std::fclose(out);
    get_river_file(path.c_str());
    destroy_river_records();
    return 0;
}
