// One run thread: a std::thread that runs a run body (a scenario or a
// Monte Carlo series), keeps its result, and clears the run thread alive
// word as its very last act. Its owner polls finished() on the main
// thread, then joins; the thread is never detached, and the destructor
// joins a thread that is still there.
//
// The lock of the working directory the run writes is handed to it at
// the start and held until the ended thread is joined, so no other run,
// batch or desktop, writes the same study meanwhile.
//
// No Qt: the main thread's side (events, status line, menus) belongs to
// the owner.
#pragma once

#include "modes/batch_guard.h"

#include <atomic>
#include <functional>
#include <thread>

class utRunThread {
public:
    utRunThread() = default;
    ~utRunThread();
    utRunThread(const utRunThread &) = delete;
    utRunThread &operator=(const utRunThread &) = delete;

    // Starts `body` on a new thread, holding `lock` (the working
    // directory's, taken by the caller) until join(). The caller has
    // claimed the alive word (claimRunThread). False when no thread could
    // be made; the alive word and the lock are then released here. When
    // memory runs out in the body, the run ends with the result
    // `outOfMemory` and a message in the log.
    bool start(std::function<int()> body, int outOfMemory = -1, run_directory_lock lock = run_directory_lock());
    // True once the body has returned and the alive word is clear.
    bool finished() const { return finished_.load(); }
    // Waits for the thread to end (main thread; after finished() this
    // only collects the ended thread), then releases the run's lock.
    void join();
    bool joinable() const { return thread_.joinable(); }
    // The body's result; valid after join().
    int result() const { return result_; }

    // Tests: the next start fails as if the system had no thread to give.
    static void failNextStart();

private:
    void body();
    void notStarted();
    std::function<int()> body_;
    int outOfMemory_ = -1;
    std::thread thread_;
    run_directory_lock lock_;
    std::atomic<bool> finished_{false};
    int result_ = 0;
};
