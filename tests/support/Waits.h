// How a test waits on code that runs on another thread: on the condition itself, up to a bound
// far beyond any delay a loaded machine gives a thread, so only a fault reaches it.
#pragma once

#include <chrono>
#include <thread>

namespace qv::test {

// Every wait on another thread, a peer or a window: a thread's work, an event, a reply, a frame.
inline constexpr std::chrono::seconds kWaitBound{30};
// A wait behind tens of megabytes of traffic (the floods), which a sanitizer slows many times.
inline constexpr std::chrono::seconds kFloodBound{120};

// Polls the condition (each poll may do a step of its own, such as pumping messages) until it
// holds or the bound passes; whether it held.
template <class Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds bound = kWaitBound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace qv::test
