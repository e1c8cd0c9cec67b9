// SIGTERM and SIGINT, taken on a thread of their own instead of by a handler, so that they are
// heard whatever the program's threads wait on (a start-up box, a dialog's set-up).
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include <signal.h>

namespace qv::window {

// Blocks the two signals in the calling thread and in every thread it makes from now on; called
// first, before any other thread, so that none of them is ended by one.
void BlockQuitSignals();

// The name of the signals' thread (as /proc and a debugger show it): every other thread of the
// program blocks the two signals.
inline constexpr const char* kQuitSignalsThreadName = "qv-signals";

class QuitSignals {
  public:
    // Blocks the two signals here too; onSignal runs on the signals' thread at each of them.
    // Made once what onSignal reaches exists, and destroyed before it goes.
    explicit QuitSignals(std::function<void()> onSignal);
    ~QuitSignals();  // the thread ends; the calling thread's signal mask is as it was
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

  private:
    sigset_t previous_{};
    std::atomic<bool> ending_{false};
    std::thread thread_;
};

}  // namespace qv::window
