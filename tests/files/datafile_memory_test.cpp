// Data-file and flow-archive readers when memory runs out: the allocations
// the readers make
// without exceptions are made to fail by kind (their size), in a process of
// their own, so that the keyword lists built on first use are built here.
// The reading stops at the line where memory ran out, says what could not
// be had and never reads the rest of the file as unknown commands.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>

#include "engine/records.h"
#include "files/datafile.h"
#include "files/datafile_test_util.h"
#include "files/flow_archive.h"
#include "files/keywords.h"
#include "support/log_capture.h"

namespace {

// Size of the allocations that fail; 0: none.
std::atomic<std::size_t> failing_size{0};
// Size of the allocations with exceptions that throw; 0: none.
std::atomic<std::size_t> throwing_size{0};
// Release records made and not yet deleted.
std::atomic<long> releases_alive{0};

} // namespace

// The allocation without exceptions, failing for the chosen size.
void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    if (size == failing_size.load())
        return nullptr;
    try {
        void *p = ::operator new(size);
        if (size == sizeof(release))
            ++releases_alive;
        return p;
    } catch (...) {
        return nullptr;
    }
}

// The allocation with exceptions (library containers), throwing for the
// chosen size.
void *operator new(std::size_t size)
{
    if (size != 0 && size == throwing_size.load())
        throw std::bad_alloc();
    if (void *p = std::malloc(size != 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void *p) noexcept
{
    std::free(p);
}

void operator delete(void *p, std::size_t size) noexcept
{
    if (p != nullptr && size == sizeof(release))
        --releases_alive;
    std::free(p);
}

namespace {

class ReadingOutOfMemory : public DataFileFixture {
protected:
    void TearDown() override
    {
        failing_size = 0;
        DataFileFixture::TearDown();
    }
    // Reads `text` as data file `name` with allocations of `size` failing:
    // the reader's result and its errors and warnings.
    int read_failing(std::size_t size, const std::string &name, const std::string &text,
                     std::string *said) const
    {
        std::string path = write_file(name, text);
        LogCapture log;
        failing_size = size;
        int result = parse_datafile(path.c_str(), 0, 0);
        failing_size = 0;
        *said = problems(log);
        return result;
    }
};

const char sample[] = "version 7\n"
                      "mortality_class simple\n"
                      "release Steelhead Fork_Site 120\n"
                      "\tnumber [0] 7000\n"
                      "\tlength 120\n"
                      "end release\n"
                      "ufree 0.07\n";

// One process, in order: the first read builds the keyword lists; then a
// release block whose record cannot be made.
TEST_F(ReadingOutOfMemory, ReadingStopsWhereMemoryRanOutAndSaysWhat)
{
    struct Case {
        const char *what;
        std::size_t failing;
        const char *said; // the message, with its place
    } cases[] = {
        {"a keyword list built on first use", sizeof(command_list),
         "ERROR: out of memory for the keyword list of a reader: the rest of the data file is not read\n"
         "ERROR: \tLine: 1, File: {oom.dat}\n"},
        {"the record of a release", sizeof(release),
         "ERROR: out of memory for a release: the rest of the data file is not read\n"
         "ERROR: \tLine: 3, File: {oom.dat}\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int releases = [] {
            int n = 0;
            for (release *r = run.releases; r; r = r->next) ++n;
            return n;
        }();
        std::string said;
        EXPECT_EQ(read_failing(c.failing, "oom.dat", sample, &said), 0);
        EXPECT_EQ(said, c.said);
        EXPECT_EQ(said.find("unknown command"), std::string::npos);
        // The read after it, with memory, takes the whole file: a list
        // whose making failed is made again.
        EXPECT_EQ(read_failing(0, "again.dat", sample, &said), 1);
        EXPECT_EQ(said, "");
        EXPECT_FLOAT_EQ(run.ufree, 0.07f);
        int after = 0;
        for (release *r = run.releases; r; r = r->next) ++after;
        EXPECT_EQ(after, releases + 1);
        run.ufree = 0.0f;
    }
}

// Memory that runs out inside a release block, after the release's record
// was made (the name of its stock, here, which a library string holds),
// stops the reading, and the record, linked to nothing yet, is freed: a
// release being added, and one read only to be dropped.
TEST_F(ReadingOutOfMemory, AReleaseWhoseBlockRunsOutOfMemoryIsFreed)
{
    const std::string stock(100, 's');
    const struct {
        const char *what;
        std::string text;
    } cases[] = {
        {"added", "version 7\nrelease Steelhead Fork_Site 120\n\tstock " + stock + "\nend release\n"},
        {"dropped", "version 7\nmodify_release Nobody Fork_Site 120\n\tstock " + stock + "\nend release\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = write_file("oom.dat", c.text);
        const long alive_before = releases_alive.load();
        LogCapture log;
        throwing_size = stock.size() + 1;
        const int result = parse_datafile(path.c_str(), 0, 0);
        throwing_size = 0;
        EXPECT_EQ(result, 0);
        EXPECT_NE(problems(log).find("ERROR: out of memory: the rest of the data file is not read\n"
                                     "ERROR: \tLine: 3, File: {oom.dat}\n"),
                  std::string::npos)
            << problems(log);
        EXPECT_EQ(releases_alive.load(), alive_before);
    }
}

// A flow archive whose keyword list cannot be made is not read: the
// header is refused at the line where memory ran out, and the same archive
// reads whole once memory is there.
TEST_F(ReadingOutOfMemory, AFlowArchiveStopsWhereMemoryRanOutAndSaysWhat)
{
    const std::string path = write_file("oom.arc", "V1.0 QUELP Flow Archive\n"
                                                   "dams 1 LWD\ngames 1\nyears 1\nperiods 1 0:365\ndata\n"
                                                   "a b c LWD 0 0.9 0 7000\n");
    {
        LogCapture log;
        failing_size = sizeof(command_list);
        archive_header *header = parse_arc_header(path.c_str());
        failing_size = 0;
        EXPECT_EQ(header, nullptr);
        EXPECT_EQ(problems(log), "ERROR: out of memory for the keyword list of a reader: the rest of the "
                                 "flow archive is not read\n"
                                 "ERROR: \tLine: 2, File: {" + path + "}\n");
    }
    archive_header *header = parse_arc_header(path.c_str());
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->games, 1);
    free_archive_header(header);
}

} // namespace
