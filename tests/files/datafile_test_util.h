// Shared by the data-file reader tests: a fixture that builds the small
// in-memory river and gives each test its own directory of data files, and
// the transcript of errors and warnings a read produced.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/log.h"
#include "files/datafile.h"
#include "engine/run_state.h"
#include "support/fixture_river.h"

class DataFileFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        FixtureRiver::build();
        clear_saved_comments();
        lock_output_settings = 0;
        const char *tmp = std::getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/quelp_df_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = std::filesystem::canonical(tmpl).string();
    }
    void TearDown() override
    {
        FixtureRiver::destroy();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    const std::string &dir() const { return dir_; }

    // Writes a file into the test directory; returns its path.
    std::string write_file(const std::string &name, const std::string &text) const
    {
        std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // The errors and warnings of a read, prefixes included, in order.
    static std::string problems(const LogCapture &log) { return log.problems(); }

    // Reads the text as a whole data file `name` of the test directory,
    // expecting the read to succeed; returns the errors and warnings.
    std::string read_whole_file(const std::string &name, const std::string &text) const
    {
        std::string path = write_file(name, text);
        LogCapture log;
        EXPECT_EQ(parse_datafile(path.c_str(), 0, 0), 1);
        return problems(log);
    }

    // Number of segments on the river.
    static int count_segments()
    {
        int n = 0;
        for (river_segment *s = river_mouth; s; s = s->next) ++n;
        return n;
    }

    // Replaces {DIR} with the test directory.
    std::string with_dir(std::string text) const
    {
        for (size_t at; (at = text.find("{DIR}")) != std::string::npos;)
            text.replace(at, 5, dir_);
        return text;
    }

    // What write_saved_comments writes for the path.
    static std::string saved_comments(const char *path)
    {
        char *buffer = nullptr;
        size_t size = 0;
        FILE *stream = open_memstream(&buffer, &size);
        const int written = write_saved_comments(stream, path);
        std::fclose(stream);
        EXPECT_EQ(written, 0) << path;
        std::string out(buffer, size);
        std::free(buffer);
        return out;
    }

private:
    std::string dir_;
};
