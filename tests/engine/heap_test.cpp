#include "engine/heap.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/log_capture.h"
#include "support/sanitizer.h"

namespace {

// Each case works on its own heap; the model's base_heap is never released.
class BlockHeap : public ::testing::Test {
protected:
    block_heap heap{0, 0, nullptr, nullptr};
    void TearDown() override { block_heap_release(&heap); }

    std::vector<void *> take_all()
    {
        std::vector<void *> blocks;
        while (void *b = block_heap_alloc(&heap))
            blocks.push_back(b);
        return blocks;
    }
    unsigned blocks() const { return heap.block_size ? unsigned(heap.total / heap.block_size) : 0; }
};

} // namespace

TEST_F(BlockHeap, UnsizedHeapHasNothing)
{
    EXPECT_EQ(block_heap_alloc(&heap), nullptr);
    EXPECT_EQ(block_heap_free(&heap, nullptr), 0);
}

TEST_F(BlockHeap, SizingRules)
{
    struct Step {
        unsigned size, count;
        int result;
        unsigned blocks_after;
    };
    struct Case {
        const char *name;
        std::vector<Step> steps;
    } cases[] = {
        {"growing an unsized heap makes 100", {{2928, 0, 0, 100}}},
        {"growing a one-chunk heap doubles it", {{2928, 30, 0, 30}, {2928, 0, 0, 60}}},
        {"a smaller request changes nothing", {{2928, 50, 0, 50}, {2928, 10, 0, 50}}},
        {"the block size cannot change", {{2928, 10, 0, 10}, {4, 10, 1, 10}, {4, 0, 1, 10}}},
        {"size 0 is refused", {{0, 10, 1, 0}}},
        {"growing twice adds the first chunk each time",
         {{2928, 10, 0, 10}, {2928, 25, 0, 25}, {2928, 0, 0, 35}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const Step &s : c.steps) {
            EXPECT_EQ(block_heap_init(&heap, s.size, s.count), s.result);
            EXPECT_EQ(blocks(), s.blocks_after);
        }
        EXPECT_EQ(take_all().size(), blocks());
        block_heap_release(&heap);
    }
}

TEST_F(BlockHeap, BlocksAreDistinctAndComeBackLastInFirstOut)
{
    ASSERT_EQ(block_heap_init(&heap, 16, 8), 0);
    std::vector<void *> all = take_all();
    ASSERT_EQ(all.size(), 8u);
    EXPECT_EQ(std::set<void *>(all.begin(), all.end()).size(), 8u);
    // Pushed from the chunk's start upward, so handed out from the top down.
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_EQ(static_cast<char *>(all[i - 1]) - static_cast<char *>(all[i]), 16);
    EXPECT_EQ(block_heap_free(&heap, all[2]), 0);
    EXPECT_EQ(block_heap_free(&heap, all[5]), 0);
    EXPECT_EQ(block_heap_alloc(&heap), all[5]);
    EXPECT_EQ(block_heap_alloc(&heap), all[2]);
    EXPECT_EQ(block_heap_alloc(&heap), nullptr);
}

TEST_F(BlockHeap, GrowsWhileBlocksAreOut)
{
    ASSERT_EQ(block_heap_init(&heap, 2928, 10), 0);
    std::vector<void *> out;
    for (int i = 0; i < 3; ++i)
        out.push_back(block_heap_alloc(&heap));
    // Write into the outstanding blocks: they must survive the growth.
    for (size_t i = 0; i < out.size(); ++i)
        static_cast<float *>(out[i])[731] = float(i + 1);

    ASSERT_EQ(block_heap_init(&heap, 2928, 20), 0);
    std::vector<void *> free_now = take_all();
    EXPECT_EQ(free_now.size(), 17u);
    std::set<void *> distinct(free_now.begin(), free_now.end());
    distinct.insert(out.begin(), out.end());
    EXPECT_EQ(distinct.size(), 20u);

    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(static_cast<float *>(out[i])[731], float(i + 1));
        EXPECT_EQ(block_heap_free(&heap, out[i]), 0);
    }
    for (void *b : free_now)
        EXPECT_EQ(block_heap_free(&heap, b), 0);
    // Every block is back; the stack is full.
    int extra;
    EXPECT_EQ(block_heap_free(&heap, &extra), 1);
    EXPECT_EQ(take_all().size(), 20u);
}

TEST(BaseHeap, ModelHeapGrowsOnDemand)
{
    ASSERT_EQ(heap_init(PASSAGE_BLOCK_SIZE, 2), 0);
    void *a = heap_alloc();
    void *b = heap_alloc();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(heap_alloc(), nullptr);
    // An empty heap is grown with a count of 0 and tried again.
    ASSERT_EQ(heap_init(PASSAGE_BLOCK_SIZE, 0), 0);
    void *c = heap_alloc();
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(heap_free(a), 0);
    EXPECT_EQ(heap_free(b), 0);
    EXPECT_EQ(heap_free(c), 0);
    EXPECT_EQ(heap_init(4, 10), 1);
}

// The passage vectors that memory cannot hold are named with their number
// and size, and the heap keeps the blocks it had. The address space is
// lowered for the one call, far below what the vectors need.
TEST(BaseHeap, PassageVectorsMemoryCannotHoldAreNamed)
{
    if (address_sanitizer)
        GTEST_SKIP() << "the address sanitizer's shadow memory does not fit any address-space limit";
    ASSERT_EQ(heap_init(PASSAGE_BLOCK_SIZE, 2), 0);
    rlim_t in_use = 0;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0)
            in_use = static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
    ASSERT_GT(in_use, 0u);
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
    struct rlimit lowered = saved;
    lowered.rlim_cur = in_use + 64 * 1024 * 1024;
    if (saved.rlim_cur != RLIM_INFINITY && saved.rlim_cur < lowered.rlim_cur)
        GTEST_SKIP() << "the address space is limited already";
    const unsigned blocks = 1000000; // 2.9 GB
    LogCapture log;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &lowered), 0);
    const int result = heap_init(PASSAGE_BLOCK_SIZE, blocks);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(log.count("no memory for 1000000 passage vectors of 2928 bytes\n"), 1) << log.text();
    // The blocks it had are still there.
    void *a = heap_alloc();
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(heap_free(a), 0);
}

TEST(Dvector, IndexesRunFromLowMinusOneToHigh)
{
    struct Case {
        long low, high;
    } cases[] = {{1, 3}, {1, 1}, {0, 0}, {5, 9}};
    for (const Case &c : cases) {
        double *v = dvector(c.low, c.high, "a test vector");
        for (long i = c.low - 1; i <= c.high; ++i)
            v[i] = double(i); // out of range writes are caught by the sanitizer build
        for (long i = c.low - 1; i <= c.high; ++i)
            EXPECT_EQ(v[i], double(i));
        free_dvector(v, c.low, c.high);
    }
}

// The failure says what the vector was for.
TEST(DvectorDeathTest, ImpossibleRangeEndsTheProgram)
{
    EXPECT_EXIT(dvector(5, 1, "the test's table"), ::testing::ExitedWithCode(1),
                "Numerical Recipes run-time error...\nallocation failure in dvector\\(\\)\n"
                "no memory for the test's table\n"
                "...now exiting to system...\n");
}
