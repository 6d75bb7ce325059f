// Shared by the fuzz targets: a private scratch directory per process in
// the temporary directory, removed at exit, and writing an input into a
// file of it. Kept header-only so every target stays one file to build.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

inline const std::string &fuzz_scratch_dir()
{
    // Never destroyed: the clean-up at exit still needs the name.
    static const std::string *dir = [] {
        const char *tmp = std::getenv("TMPDIR");
        auto *pattern = new std::string(std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                                        "/quelp_fuzzXXXXXX");
        if (mkdtemp(pattern->data()) == nullptr) std::abort();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(*dir, ignored);
        });
        return pattern;
    }();
    return *dir;
}

// Writes the bytes to `name` below the scratch directory; returns the path.
inline std::string fuzz_write(const std::string &name, const void *data, size_t size)
{
    std::string path = fuzz_scratch_dir() + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FILE *out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) std::abort();
    if (size > 0) std::fwrite(data, 1, size, out);
    std::fclose(out);
    return path;
}
