// Fuzz target for the Monte Carlo index file reader: any bytes given as an
// index file must be read or refused without a crash, a hang, a leak or a
// sanitizer report.
#include <cstddef>
#include <cstdint>

#include "files/mc_index_file.h"
#include "fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = fuzz_write("fz/fz.ind", data, size);
    monte_index *index = parse_monte_index(path.c_str());
    monte_index_free(index);
    return 0;
}
