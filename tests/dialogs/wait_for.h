// Window tests that wait for the run thread: process the main thread's
// events until a condition holds, with a limit so a hang fails the test.
#pragma once

#include <chrono>
#include <thread>

#include "kit/app.h"

namespace kittest {

// Processes events until the condition holds (at most `seconds`); false
// when it never did.
template <class Pred> bool waitFor(Pred pred, int seconds = 20)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        kitProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace kittest
