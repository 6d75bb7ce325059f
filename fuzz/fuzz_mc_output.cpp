// Fuzz target for the Monte Carlo output file reader: any bytes given as an
// output file must be read or refused without a crash, a hang, a leak or a
// sanitizer report; the years and games a file claims never size more than
// the file can hold.
#include <cstddef>
#include <cstdint>

#include "files/mc_output_file.h"
#include "fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = fuzz_write("fz/fz.out", data, size);
    at_struct *at = parse_at_input(path.c_str());
    at_struct_free(at);
    return 0;
}
