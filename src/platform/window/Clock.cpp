// The millisecond clock.
#include "platform/window/Clock.h"

#include <time.h>
#include <chrono>
#include <thread>

namespace qv::window {
namespace {

class MonotonicClock : public ClockSource {
  public:
    std::uint32_t NowMs() const override { return MonotonicMs(); }
};

const MonotonicClock g_monotonic;
// Null means Clock() falls back to g_monotonic; SetClock stores the pointer as given, so an
// installed clock must outlive every reader.
std::atomic<const ClockSource*> g_clock{nullptr};

}  // namespace

std::uint32_t MonotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Example: 5 s and 250000000 ns give 5250 ms; the cast below keeps the low 32 bits, so the
    // count wraps.
    const auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                    static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
}

void SetClock(const ClockSource* clock) {
    g_clock.store(clock);
}

const ClockSource& Clock() {
    const ClockSource* c = g_clock.load();
    return c ? *c : g_monotonic;
}

}  // namespace qv::window

// Reads whichever clock is installed, so a ManualClock also drives this.
DWORD timeGetTime() {
    return qv::window::Clock().NowMs();
}
UINT timeBeginPeriod(UINT) {
    return TIMERR_NOERROR;
}
UINT timeEndPeriod(UINT) {
    return TIMERR_NOERROR;
}
// Always sleeps real time, even while a manual clock is installed.
void Sleep(DWORD ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
