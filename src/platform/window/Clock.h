// The millisecond clock of the multimedia timer and the thread sleep. The clock is monotonic,
// truncated to 32 bits, so it wraps after 49.7 days; tests inject a manual clock instead.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/common/Win32Types.h"

namespace qv::window {

class ClockSource {
  public:
    virtual ~ClockSource() = default;
    virtual std::uint32_t NowMs() const = 0;
    // A manual clock moves only when told; waits on it are polled rather than slept through.
    virtual bool IsManual() const { return false; }
};

class ManualClock : public ClockSource {
  public:
    explicit ManualClock(std::uint32_t start = 0) : now_(start) {}
    std::uint32_t NowMs() const override { return now_.load(); }
    bool IsManual() const override { return true; }
    void Set(std::uint32_t ms) { now_.store(ms); }
    void Advance(std::uint32_t ms) { now_.fetch_add(ms); }

  private:
    std::atomic<std::uint32_t> now_;
};

// Installs the clock read from now on; null restores the monotonic clock. The clock must
// outlive its use.
void SetClock(const ClockSource* clock);
const ClockSource& Clock();

// CLOCK_MONOTONIC in milliseconds, truncated to u32.
std::uint32_t MonotonicMs();

}  // namespace qv::window

inline constexpr UINT TIMERR_NOERROR = 0;

DWORD timeGetTime();
// The timer period: our clock is always fine-grained, so these only answer "no error".
UINT timeBeginPeriod(UINT periodMs);
UINT timeEndPeriod(UINT periodMs);
void Sleep(DWORD ms);
