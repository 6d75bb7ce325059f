// Fuzz target for the data-file reader: any bytes given as a data file must
// be read or refused without a crash, a hang, a leak or a sanitizer report,
// and whatever model they give must save to a file that reads back without
// an error and saves again to the same text (saving never changes the
// model); the text of every value a Monte Carlo alternative starts from
// must read back to a model that gives the same text, on a small river (two reaches, a dam with a storage basin and an
// additional powerhouse, a headwater, one release site, two species, one
// stock) that the data file fills.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "engine/defaults.h"
#include "engine/notify.h"
#include "engine/records.h"
#include "files/datafile.h"
#include "files/datafile_writer.h"
#include "files/parse_utils.h"
#include "files/tokenizer.h"
#include "files/river_desc.h"
#include "modes/alternative_start.h"
#include "modes/batch_guard.h"
#include "fuzz_scratch.h"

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

// The text of a saved file without its header comments (they hold the
// file name and the date).
std::string datafile_fuzz_body(const std::string &path)
{
    std::string text;
    FILE *in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) text.append(buf, n);
    std::fclose(in);
    std::string body;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (text[at] != '#') body.append(text, at, end - at + 1);
        at = end + 1;
    }
    return body;
}

// Builds the river when no river is loaded (another target in the same
// process may have freed it).
void datafile_fuzz_river_ready()
{
    if (river_mouth != nullptr && find_seg_by_name(river_mouth, REACH_SEG, "Fuzz Mouth") != nullptr)
        return;
    destroy_river_records();
    const std::string desc = fuzz_write("dfriver.desc", datafile_fuzz_river, sizeof datafile_fuzz_river - 1);
    if (get_river_file(desc.c_str()) != 0) std::abort();
    unlink(desc.c_str());
    reset_name_lists();
    init_quelp();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    datafile_fuzz_river_ready();
    const std::string path = fuzz_write("fz.dat", data, size);
    // The include scan finds every file the reading opens (an output that
    // would replace one is refused by it), without the model.
    const std::vector<std::string> scanned = data_file_includes(path.c_str());
    {
        opened_recording opened;
        // The clear flag drops the releases, schedules and transport of the
        // previous input, so memory does not grow from input to input.
        parse_datafile(path.c_str(), 1, 0);
        char real[PATH_MAX];
        const std::string top = realpath(path.c_str(), real) != nullptr ? std::string(real) : path;
        for (const opened_input &f : opened.files()) {
            if (f.path == top || std::find(scanned.begin(), scanned.end(), f.path) != scanned.end()) continue;
            std::fprintf(stderr, "the reading opened {%s}, the include scan did not find it\n", f.path.c_str());
            std::abort();
        }
    }

    // Both saves land in the scratch directory, removed at exit.
    static const std::string saved = fuzz_scratch_dir() + "/saved.dat";
    static const std::string again = fuzz_scratch_dir() + "/again.dat";
    if (write_data_file(saved.c_str()) != 0) return 0;
    long errors = input_error_count();
    {
        // The messages of the reading back are kept to show a failure.
        static std::string messages;
        messages.clear();
        notify_handlers keep = set_notify_handlers(notify_handlers{});
        notify_handlers mine = keep;
        mine.log_window = [](const char *text, int) { messages += text ? text : ""; };
        set_notify_handlers(mine);
        {
            input_reading reading;
            parse_datafile(saved.c_str(), 1, 0);
        }
        set_notify_handlers(keep);
        if (input_error_count() != errors) {
            std::fprintf(stderr, "the saved model reads back with errors:\n%s\n", messages.c_str());
            std::abort();
        }
    }
    if (write_data_file(again.c_str()) != 0) std::abort();
    if (datafile_fuzz_body(saved) != datafile_fuzz_body(again)) {
        std::fprintf(stderr, "the saved model changed when read back and saved again\n");
        std::abort();
    }

    // Every value, as the alternatives' start keeps it, reads back whole.
    std::string every, every_again;
    int err = 0;
    if (!season_inputs_text(&every, &err)) std::abort();
    errors = input_error_count();
    {
        input_reading reading;
        if (parse_datafile_text("(every value)", every, 1) == 0 || input_error_count() != errors) {
            std::fprintf(stderr, "the text of every value reads back with errors:\n%s\n", every.c_str());
            std::abort();
        }
    }
    if (!season_inputs_text(&every_again, &err)) std::abort();
    if (every != every_again) {
        std::fprintf(stderr, "the text of every value changed when read back\n");
        std::abort();
    }
    return 0;
}
