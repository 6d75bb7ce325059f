// Fuzz target for the alternative file reader: any bytes given as
// name/name.alt must be read or refused without a crash, a hang, a leak or a
// sanitizer report, and the counts they claim must never size anything by
// themselves.
#include <cstddef>
#include <cstdint>

#include "files/alt_file.h"
#include "files/monte_records.h"
#include "fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = fuzz_write("fz/fz.alt", data, size);
    alternative_object alternative;
    set_altern_defaults(&alternative);
    open_and_parse_alternative(path.c_str(), &alternative);
    return 0;
}
