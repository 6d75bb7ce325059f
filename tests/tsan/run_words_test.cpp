// The words a run thread shares with the main thread, driven hard from
// both sides: starts, cancels at every moment of a run, the poll of the
// thread's end, status texts handed to the main thread's queue, the join,
// and the guard that keeps a second run out while a cancelled thread still
// computes. Built plainly with the other tests and, by `make tsan`, under
// ThreadSanitizer, which reports any access the words leave unordered.
#include "app/data_control.h"
#include "app/run_guard.h"
#include "app/run_thread.h"
#include "engine/run_state.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

// The main thread's queue of posted work, as the window kit keeps it.
class mainQueue {
public:
    void post(std::function<void()> fn)
    {
        std::lock_guard<std::mutex> lock(m_);
        q_.push_back(std::move(fn));
    }
    void process()
    {
        for (;;) {
            std::function<void()> fn;
            {
                std::lock_guard<std::mutex> lock(m_);
                if (q_.empty())
                    return;
                fn = std::move(q_.front());
                q_.pop_front();
            }
            fn();
        }
    }

private:
    std::mutex m_;
    std::deque<std::function<void()>> q_;
};

// A run of `segments` segments: like the engine's walk it checks the
// running flag before each segment and hands the segment's name to the
// main thread; it fails when it was cancelled, as a cancelled game does.
int walk(mainQueue &queue, std::vector<std::string> &shown, int segments)
{
    run_mode.stop = 0; // the engine clears the stop flag at the start
    for (int s = 0; s < segments; ++s) {
        if (run_mode.running.load() == 0)
            return 2;
        std::string name = "segment " + std::to_string(s);
        queue.post([&shown, name]() { shown.push_back(name); });
        if (s % 7 == 0)
            std::this_thread::yield();
    }
    run_mode.mode = 0;
    return run_mode.running.load() == 1 ? 0 : 2;
}

class RunWords : public ::testing::Test {
protected:
    void SetUp() override
    {
        run_mode.running = 0;
        run_mode.stop = 0;
        run_mode.mode = 0;
        run_thread_alive = 0;
        run_cancel_requested = 0;
    }
};

TEST_F(RunWords, StartCancelAndEndAtEveryMoment)
{
    const int rounds = 300;
    int cancelled = 0, completed = 0;
    for (int round = 0; round < rounds; ++round) {
        mainQueue queue;
        std::vector<std::string> shown;
        ASSERT_TRUE(claimRunThread()) << round;
        beginRunWords(1);
        utRunThread thread;
        ASSERT_TRUE(thread.start([&]() { return walk(queue, shown, 40); }));

        // A second start, a data file and the windows' apply are refused
        // until the thread has ended, cancelled or not.
        // Odd rounds are cancelled at a tick of their own (whether the walk
        // is still going then is up to the threads); even rounds never.
        const int cancelAt = round % 2 ? (round / 2) % 30 : -1;
        bool didCancel = false;
        for (int tick = 0; !thread.finished(); ++tick) {
            // Once the thread's last act is done a claim may succeed; never
            // before.
            EXPECT_TRUE(runActive() || thread.finished());
            if (claimRunThread()) {
                EXPECT_TRUE(thread.finished());
                releaseRunThread();
            }
            if (tick == cancelAt)
                didCancel = cancelRunWords();
            queue.process();
        }
        // The end is queued behind every text the thread handed over.
        bool ended = false;
        queue.post([&]() {
            thread.join();
            ended = true;
        });
        queue.process();
        ASSERT_TRUE(ended);
        EXPECT_EQ(run_thread_alive.load(), 0);
        if (didCancel) {
            ++cancelled;
            EXPECT_EQ(GOutputsValid_[0].load(), 0);
            EXPECT_EQ(GOutputsValid_[1].load(), 0);
            EXPECT_EQ(run_cancel_requested.load(), 1);
        } else {
            ++completed;
            EXPECT_EQ(thread.result(), 0);
            EXPECT_EQ(shown.size(), 40u);
        }
        if (!shown.empty()) {
            EXPECT_EQ(shown.back(), "segment " + std::to_string(shown.size() - 1));
        }
        run_mode.running = 0;
        EXPECT_FALSE(runActive());
    }
    EXPECT_GE(completed, rounds / 2);
    EXPECT_EQ(cancelled + completed, rounds);
}

TEST_F(RunWords, CancelledThreadKeepsTheGuardUntilItsLastAct)
{
    std::atomic<bool> letGo{false};
    ASSERT_TRUE(claimRunThread());
    beginRunWords(1);
    utRunThread thread;
    ASSERT_TRUE(thread.start([&]() {
        while (!letGo.load())
            std::this_thread::yield();
        return run_mode.running.load() == 1 ? 0 : 2;
    }));
    EXPECT_TRUE(cancelRunWords());
    EXPECT_FALSE(cancelRunWords()); // nothing left to cancel
    // Not running any more, but the thread lives: still no new run.
    EXPECT_EQ(run_mode.running.load(), 0);
    EXPECT_TRUE(runActive());
    EXPECT_FALSE(claimRunThread());
    letGo = true;
    thread.join();
    EXPECT_EQ(thread.result(), 2);
    EXPECT_FALSE(runActive());
    // A new start clears the request and the stop flag.
    ASSERT_TRUE(claimRunThread());
    beginRunWords(1);
    EXPECT_EQ(run_cancel_requested.load(), 0);
    EXPECT_EQ(run_mode.stop.load(), 0);
    releaseRunThread();
    run_mode.running = 0;
}

// Memory that runs out in a run body ends the run as failed, with its
// reason in the log and the guard released, instead of ending the program.
TEST_F(RunWords, BodyOutOfMemoryEndsAsAFailedRun)
{
    LogCapture log;
    ASSERT_TRUE(claimRunThread());
    beginRunWords(1);
    utRunThread thread;
    ASSERT_TRUE(thread.start([]() -> int { throw std::bad_alloc(); }, 2));
    thread.join();
    EXPECT_TRUE(thread.finished());
    EXPECT_EQ(thread.result(), 2);
    EXPECT_EQ(run_thread_alive.load(), 0);
    EXPECT_FALSE(runActive() && run_mode.running.load() == 0);
    EXPECT_EQ(log.count("out of memory: run stopped"), 1) << log.text();
    run_mode.running = 0;
}

TEST_F(RunWords, ThreadThatCannotStartReleasesTheGuard)
{
    ASSERT_TRUE(claimRunThread());
    utRunThread thread;
    utRunThread::failNextStart();
    EXPECT_FALSE(thread.start([]() { return 0; }));
    EXPECT_EQ(run_thread_alive.load(), 0);
    EXPECT_FALSE(thread.joinable());
}

} // namespace
