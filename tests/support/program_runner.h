// Runs the real quelp1 program in a scratch directory with no display and
// collects its exit status, standard output and standard error.
#pragma once

#include <string>

struct ProgramResult {
    int status = -1; // exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// A fresh scratch directory under the temporary directory, removed by the
// destructor.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    void write(const std::string &name, const std::string &text) const;
    // Copies a file of the source tree's data/ folder into the directory.
    void copy_data(const std::string &name) const;

private:
    std::string path_;
};

// The sample season (data/base.dat) with every drawn value at its mean
// (runtime_settings 1), so that a run repeats exactly.
std::string quiet_sample_season();

// Runs QUELP_PROGRAM with `args` (split at blanks by the shell) in `dir`,
// with DISPLAY unset and QT_QPA_PLATFORM unset.
ProgramResult run_program(const std::string &dir, const std::string &args);
// The same, the program started by the name `program` (a link to it, say).
ProgramResult run_program(const std::string &dir, const std::string &args, const std::string &program);
