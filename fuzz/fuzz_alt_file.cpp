// Fuzz target for the alternative file reader: any bytes given as
// name/name.alt must be read or refused without a crash, a hang, a leak or a
// sanitizer report, and the counts they claim must never size anything by
// themselves. What the reading opens and names, the scan of the file
// (alternative_file_reads) finds too.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/alt_file.h"
#include "files/monte_records.h"
#include "files/tokenizer.h"
#include "fuzz_scratch.h"

namespace {

bool has(const std::vector<std::string> &names, const std::string &name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::string real_name(const std::string &name)
{
    char real[PATH_MAX];
    return realpath(name.c_str(), real) != nullptr ? std::string(real) : name;
}

// The flow archive the reading looks at, named beside the alternative's
// file or from the working directory.
// (The archive is opened by the name as written: compared as real names.)
bool is_archive(const std::vector<std::string> &archives, const std::string &dir, const std::string &path)
{
    const std::string real = real_name(path);
    for (const std::string &name : archives)
        if (real_name(name) == real || real_name(dir + name) == real) return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = fuzz_write("fz/fz.alt", data, size);
    const alternative_file_names scanned = alternative_file_reads(path.c_str());
    alternative_object alternative;
    set_altern_defaults(&alternative);
    opened_recording opened;
    open_and_parse_alternative(path.c_str(), &alternative);
    const std::string top = real_name(path);
    const std::string dir = top.substr(0, top.rfind('/') + 1);
    for (const opened_input &f : opened.files()) {
        if (f.path == top || has(scanned.includes, f.path) || is_archive(scanned.archives, dir, f.path)) continue;
        std::fprintf(stderr, "the reading opened {%s}, the scan did not find it\n", f.path.c_str());
        std::abort();
    }
    for (const std::string &year : alternative.input_files) {
        if (year.empty() || has(scanned.years, year)) continue;
        std::fprintf(stderr, "the reading took the year file {%s}, the scan did not find it\n", year.c_str());
        std::abort();
    }
    if (!alternative.flow_archive.empty() && !has(scanned.archives, alternative.flow_archive)) {
        std::fprintf(stderr, "the reading took the archive {%s}, the scan did not find it\n",
                     alternative.flow_archive.c_str());
        std::abort();
    }
    return 0;
}
