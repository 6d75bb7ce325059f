// A scratch working directory for the tests of modules that read and write
// files relative to the working directory: a fresh directory under /tmp is
// made the working directory for one case and removed afterwards.
#pragma once

#include <filesystem>

// Makes a fresh directory from the template "/tmp/<prefix>XXXXXX" (mkdtemp)
// and makes it the working directory. `dir` gets its canonical path,
// `old_cwd` the working directory before. False when it cannot be made.
bool enter_scratch_dir(const char *prefix, std::filesystem::path &dir,
                       std::filesystem::path &old_cwd);

// Back to `old_cwd`; the scratch directory removed with all it holds.
void leave_scratch_dir(const std::filesystem::path &dir, const std::filesystem::path &old_cwd);
