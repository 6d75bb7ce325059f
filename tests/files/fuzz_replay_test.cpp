// Replays the seed corpus of every fuzz target as a plain test, so the fuzz
// entry files keep compiling and their seeds keep passing in every build
// (with the sanitizers in the sanitizer build).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Each fuzz file defines LLVMFuzzerTestOneInput, and renaming it per include gives each file its
// own symbol, so all of them link into one test. The #undef keeps each rename out of the next
// include.
#define LLVMFuzzerTestOneInput quelp_fuzz_river_desc
#include "../../fuzz/fuzz_river_desc.cpp"
#undef LLVMFuzzerTestOneInput

#define LLVMFuzzerTestOneInput quelp_fuzz_datafile
#include "../../fuzz/fuzz_datafile.cpp"
#undef LLVMFuzzerTestOneInput

#define LLVMFuzzerTestOneInput quelp_fuzz_alt_file
#include "../../fuzz/fuzz_alt_file.cpp"
#undef LLVMFuzzerTestOneInput

#define LLVMFuzzerTestOneInput quelp_fuzz_flow_archive
#include "../../fuzz/fuzz_flow_archive.cpp"
#undef LLVMFuzzerTestOneInput

#define LLVMFuzzerTestOneInput quelp_fuzz_mc_output
#include "../../fuzz/fuzz_mc_output.cpp"
#undef LLVMFuzzerTestOneInput

#define LLVMFuzzerTestOneInput quelp_fuzz_mc_index
#include "../../fuzz/fuzz_mc_index.cpp"
#undef LLVMFuzzerTestOneInput

#define LLVMFuzzerTestOneInput quelp_fuzz_alternatives_list
#include "../../fuzz/fuzz_alternatives_list.cpp"
#undef LLVMFuzzerTestOneInput

#define LLVMFuzzerTestOneInput quelp_fuzz_command_line
#include "../../fuzz/fuzz_command_line.cpp"
#undef LLVMFuzzerTestOneInput

#define LLVMFuzzerTestOneInput quelp_fuzz_game
#include "../../fuzz/fuzz_game.cpp"
#undef LLVMFuzzerTestOneInput

namespace {

struct FuzzTarget {
    const char* name;
    // The renamed fuzz entry. The replay counts any return other than 0 as a failure.
    int (*entry)(const uint8_t*, size_t);
};

// Each name is both the corpus folder under fuzz/corpus and the test's suffix, so it must stay a
// valid gtest name (letters, digits, underscores).
const FuzzTarget targets[] = {
    {"fuzz_river_desc", quelp_fuzz_river_desc},
    {"fuzz_datafile", quelp_fuzz_datafile},
    {"fuzz_alt_file", quelp_fuzz_alt_file},
    {"fuzz_flow_archive", quelp_fuzz_flow_archive},
    {"fuzz_mc_output", quelp_fuzz_mc_output},
    {"fuzz_mc_index", quelp_fuzz_mc_index},
    {"fuzz_alternatives_list", quelp_fuzz_alternatives_list},
    {"fuzz_command_line", quelp_fuzz_command_line},
    {"fuzz_game", quelp_fuzz_game},
};

class FuzzReplay : public ::testing::TestWithParam<FuzzTarget> {};

TEST_P(FuzzReplay, SeedCorpusRunsCleanly)
{
    namespace fs = std::filesystem;
    // QUELP_SOURCE_DIR must come from the build. A missing folder fails the test instead of
    // passing with no seeds.
    fs::path dir = fs::path(QUELP_SOURCE_DIR) / "fuzz" / "corpus" / GetParam().name;
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    int seeds = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        // Subfolders and other non-regular entries are neither run nor counted.
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().string());
        // The target's stderr output is captured and dropped so that only failures show in the
        // log.
        testing::internal::CaptureStderr();
        EXPECT_EQ(GetParam().entry(bytes.data(), bytes.size()), 0);
        testing::internal::GetCapturedStderr();
        seeds++;
    }
    // A corpus folder that exists but holds no files fails here.
    EXPECT_GT(seeds, 0);
    // Empty input too.
    EXPECT_EQ(GetParam().entry(nullptr, 0), 0);
}

// The generator names each test after its target, for example
// Fuzz/FuzzReplay.SeedCorpusRunsCleanly/fuzz_datafile.
INSTANTIATE_TEST_SUITE_P(Fuzz, FuzzReplay, ::testing::ValuesIn(targets),
                         [](const ::testing::TestParamInfo<FuzzTarget>& info) { return std::string(info.param.name); });

} // namespace
