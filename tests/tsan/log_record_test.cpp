// The log window's record while the first window is made during a run: the
// run thread's messages and the window's making take the same lock, so a
// message sees either no window (it goes nowhere) or the window with its
// log file open (it is written and kept). Built plainly with the other
// tests and, by `make tsan`, under ThreadSanitizer, which reports any
// access the two leave unordered.
#include "app/log_record.h"
#include "files/safe_output.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

TEST(LogRecord, TheFirstWindowMadeDuringARunSeesEveryMessageWhole)
{
    char dir[] = "/tmp/quelp log record XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    setenv("TMPDIR", dir, 1);
    const std::string message = "ERROR: a message of the run\n";
    logRecord r;
    std::atomic<bool> started{false}, stop{false};
    std::thread run([&]() {
        while (!stop.load()) {
            // As the window's entry takes messages from the run thread.
            std::lock_guard<std::mutex> lock(r.mutex);
            EXPECT_FALSE(logWaitWhileClosed(r, message.c_str(), 100 * message.size()));
            started = true;
        }
    });
    while (!started.load())
        std::this_thread::yield();
    logWindowMade(r);
    for (;;) {
        std::lock_guard<std::mutex> lock(r.mutex);
        if (r.waiting.size() >= 10)
            break;
    }
    stop = true;
    run.join();
    ASSERT_NE(r.file, nullptr);
    std::fflush(r.file);
    std::stringstream written;
    written << std::ifstream(r.fileName).rdbuf();
    // Whole messages only, at least those waiting.
    const std::string text = written.str();
    ASSERT_GE(text.size(), 10 * message.size());
    EXPECT_EQ(text.size() % message.size(), 0u);
    EXPECT_EQ(text.substr(text.size() - message.size()), message);
    EXPECT_EQ(r.waitingTotal, r.waiting.size() * message.size());
    std::fclose(r.file);
    unlink(r.fileName);
    forget_temporary(r.fileName);
    rmdir(dir);
}
