// One run thread and its last act.
#include "app/run_thread.h"

#include "app/run_guard.h"
#include "engine/log.h"
#include "files/safe_output.h"

#include <new>
#include <system_error>

namespace {
std::atomic<bool> failNext{false};
}

void utRunThread::failNextStart() { failNext = true; }

utRunThread::~utRunThread() { join(); }

bool utRunThread::start(std::function<int()> body, int outOfMemory, run_directory_lock lock)
{
    join();
    // Released with the local copy when no thread comes.
    lock_ = std::move(lock);
    body_ = std::move(body);
    outOfMemory_ = outOfMemory;
    finished_ = false;
    result_ = 0;
    if (failNext.exchange(false)) {
        notStarted();
        return false;
    }
    try {
        thread_ = std::thread(&utRunThread::body, this);
    } catch (const std::system_error &) {
        notStarted();
        return false;
    } catch (const std::bad_alloc &) {
        notStarted();
        return false;
    }
    return true;
}

void utRunThread::body()
{
    // Made while the step that starts it holds the ending signals back:
    // the run takes them as any thread of the program does.
    take_ending_signals_here();
    // The runs turn memory that runs out into their own failures; anything
    // left fails the run here instead of ending the program.
    try {
        result_ = body_ ? body_() : 0;
    } catch (const std::bad_alloc &) {
        log_msg(L_ERROR, "out of memory: run stopped\n");
        result_ = outOfMemory_;
    }
    finished_ = true;
    // Last act: from here on the thread touches nothing of the model.
    releaseRunThread();
}

void utRunThread::notStarted()
{
    lock_.release();
    releaseRunThread();
}

void utRunThread::join()
{
    if (thread_.joinable())
        thread_.join();
    // The run has ended: the next one, here or in another process, may
    // write the directory.
    lock_.release();
}
