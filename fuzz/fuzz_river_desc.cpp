// Fuzz target for the river description reader: any bytes given as a river
// description must be read or refused without a crash, a hang, a leak or a
// sanitizer report, and leave no river records behind once they are freed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/records.h"
#include "files/river_desc.h"
#include "fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz_write("fz.desc", data, size);
    get_river_file(path.c_str());
    destroy_river_records();
    return 0;
}
