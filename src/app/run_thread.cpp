// One run thread and its last act.
#include "app/run_thread.h"

#include "app/run_guard.h"

#include <system_error>

namespace {
std::atomic<bool> failNext{false};
}

void utRunThread::failNextStart() { failNext = true; }

utRunThread::~utRunThread() { join(); }

bool utRunThread::start(std::function<int()> body)
{
    join();
    body_ = std::move(body);
    finished_ = false;
    result_ = 0;
    if (failNext.exchange(false)) {
        releaseRunThread();
        return false;
    }
    try {
        thread_ = std::thread(&utRunThread::body, this);
    } catch (const std::system_error &) {
        releaseRunThread();
        return false;
    }
    return true;
}

void utRunThread::body()
{
    result_ = body_ ? body_() : 0;
    finished_ = true;
    // Last act: from here on the thread touches nothing of the model.
    releaseRunThread();
}

void utRunThread::join()
{
    if (thread_.joinable())
        thread_.join();
}
