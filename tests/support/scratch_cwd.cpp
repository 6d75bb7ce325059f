// The scratch working directory of the tests (see scratch_cwd.h).
#include "support/scratch_cwd.h"

#include <cstdlib>
#include <string>

namespace fs = std::filesystem;

bool enter_scratch_dir(const char *prefix, fs::path &dir, fs::path &old_cwd) {
    std::string tmpl = std::string("/tmp/") + prefix + "XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) return false;
    // canonical resolves any link in the /tmp path, so `dir` matches what current_path reports
    // inside it.
    dir = fs::canonical(tmpl);
    old_cwd = fs::current_path();
    fs::current_path(dir);
    return true;
}

// Leaves the directory before removing it; both calls throw on failure.
void leave_scratch_dir(const fs::path &dir, const fs::path &old_cwd) {
    fs::current_path(old_cwd);
    fs::remove_all(dir);
}
