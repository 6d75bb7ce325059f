/*
 * Runs the program under test through the shell and provides scratch directories for its files.
 * ScratchDir makes a unique directory with mkdtemp under TMPDIR, or /tmp when that is unset or
 * empty, and removes it with all its contents on destruction. If mkdtemp fails, path_ stays empty
 * and nothing is removed. run_program sends the two output streams to hidden files in the
 * directory, reads them back and deletes them.
 */
#include "support/program_runner.h"

#include "support/golden.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

ScratchDir::ScratchDir()
{
    const char *tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/quelp1-test-XXXXXX";
    if (mkdtemp(tmpl.data()) != nullptr)
        path_ = tmpl;
}

ScratchDir::~ScratchDir()
{
    std::error_code ignored;
    if (!path_.empty())
        std::filesystem::remove_all(path_, ignored);
}

void ScratchDir::write(const std::string &name, const std::string &text) const
{
    std::ofstream(file(name), std::ios::binary) << text;
}

void ScratchDir::copy_data(const std::string &name) const
{
    std::filesystem::copy_file(std::string(QUELP_SOURCE_DIR) + "/data/" + name, file(name),
                               std::filesystem::copy_options::overwrite_existing);
}

std::string quiet_sample_season()
{
    // Only the first occurrence is replaced; if it is absent, the test is marked failed and the
    // text comes back unchanged.
    std::string text = read_text_file(std::string(QUELP_SOURCE_DIR) + "/data/base.dat");
    const std::string from = "runtime_settings 0";
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos)
        text.replace(at, from.size(), "runtime_settings 1");
    return text;
}

ProgramResult run_program(const std::string &dir, const std::string &args)
{
    return run_program(dir, args, QUELP_PROGRAM);
}

ProgramResult run_program(const std::string &dir, const std::string &args, const std::string &program)
{
    ProgramResult result;
    std::string out = dir + "/.stdout", err = dir + "/.stderr";
    // `dir` and `program` are single-quoted, but `args` is not, so the shell splits and expands
    // it.
    std::string command = "cd '" + dir + "' && env -u DISPLAY -u QT_QPA_PLATFORM '" + program + "' " + args +
                          " >'" + out + "' 2>'" + err + "'";
    int raw = std::system(command.c_str());
    // The status stays -1 when system fails or the program ends by a signal.
    if (raw != -1 && WIFEXITED(raw))
        result.status = WEXITSTATUS(raw);
    result.out = read_text_file(out);
    result.err = read_text_file(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return result;
}
