// SIGTERM and SIGINT, taken on a thread of their own instead of by a handler, so that they are
// heard whatever the program's threads wait on (a start-up box, a dialog's set-up).
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include <signal.h>

namespace qv::window {

class QuitSignals {
  public:
    // Blocks the two signals in the calling thread and in every thread it makes from now on,
    // so it is made first, before any other thread; onSignal runs on the signals' thread at
    // each of them.
    explicit QuitSignals(std::function<void()> onSignal);
    ~QuitSignals();  // the thread ends; the calling thread's signal mask is as it was
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

  private:
    sigset_t previous_{};
    std::atomic<bool> ending_{false};
    std::thread thread_;
};

// Asks the desktop's event loop to quit, as the window's close box does (SDL_QUIT); any thread.
void PostQuitEvent();

}  // namespace qv::window
