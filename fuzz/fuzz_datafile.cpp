// Fuzz target for the data-file reader: any bytes given as a data file must
// be read or refused without a crash, a hang, a leak or a sanitizer report,
// on a small river (two reaches, a dam with a storage basin and an
// additional powerhouse, a headwater, one release site, two species, one
// stock) that the data file fills.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/defaults.h"
#include "engine/records.h"
#include "files/datafile.h"
#include "files/parse_utils.h"
#include "files/river_desc.h"

namespace {

const char datafile_fuzz_river[] =
    "species Chinook 1\n"
    "species Steelhead\n"
    "stock Wild Stock\n"
    "release_site Fuzz Site\n"
    "\tlatlon 46.15 -119.15\n"
    "end\n"
    "river Fuzz River\n"
    "\tflow_max 300\n"
    "\tflow_min 20\n"
    "\treach Fuzz Mouth\n"
    "\t\tlatlon 46.0 -119.0\n"
    "\t\tlatlon 46.1 -119.1\n"
    "\t\twidth 1200\n"
    "\t\tupper_depth 35\n"
    "\t\tlower_depth 40\n"
    "\tend\n"
    "\treach Fuzz Pool\n"
    "\t\tlatlon 46.1 -119.1\n"
    "\t\tlatlon 46.15 -119.15\n"
    "\t\tlatlon 46.2 -119.2\n"
    "\t\twidth 900\n"
    "\t\tupper_depth 25\n"
    "\t\tlower_depth 30\n"
    "\tend\n"
    "\tdam Fuzz Dam\n"
    "\t\tlatlon 46.2 -119.2\n"
    "\t\tpowerhouse_capacity 150\n"
    "\t\tpowerhouse_2_capacity 40\n"
    "\t\tstorage_basin 100 500\n"
    "\t\tfloor_elevation 100\n"
    "\t\tforebay_elevation 200\n"
    "\t\ttailrace_elevation 140\n"
    "\tend\n"
    "end\n";

// A scratch file in the temporary directory, made once per process.
std::string datafile_fuzz_scratch(const char *stem)
{
    const char *dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/" + stem +
                          "XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) std::abort();
    close(fd);
    return pattern;
}

void datafile_fuzz_write(const std::string &path, const void *data, size_t size)
{
    FILE *out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) std::abort();
    if (size > 0) std::fwrite(data, 1, size, out);
    std::fclose(out);
}

// Builds the river when no river is loaded (another target in the same
// process may have freed it).
void datafile_fuzz_river_ready()
{
    if (river_mouth != nullptr && find_seg_by_name(river_mouth, REACH_SEG, "Fuzz Mouth") != nullptr)
        return;
    destroy_river_records();
    static const std::string desc = datafile_fuzz_scratch("quelp_fuzz_dfriver");
    datafile_fuzz_write(desc, datafile_fuzz_river, sizeof datafile_fuzz_river - 1);
    if (get_river_file(desc.c_str()) != 0) std::abort();
    unlink(desc.c_str());
    reset_name_lists();
    init_quelp();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    datafile_fuzz_river_ready();
    static const std::string path = datafile_fuzz_scratch("quelp_fuzz_datafile");
    static const bool cleanup = [] {
        std::atexit([] { unlink(path.c_str()); });
        return true;
    }();
    (void)cleanup;
    datafile_fuzz_write(path, data, size);
    // The clear flag drops the releases, schedules and transport of the
    // previous input, so memory does not grow from input to input.
    parse_datafile(path.c_str(), 1, 0);
    return 0;
}
