// The quit signals' thread.
#include "platform/window/QuitSignals.h"

#include <pthread.h>

#include <ctime>

namespace qv::window {
namespace {

sigset_t QuitSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

}  // namespace

void BlockQuitSignals() {
    const sigset_t set = QuitSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

QuitSignals::QuitSignals(std::function<void()> onSignal) {
    const sigset_t set = QuitSet();
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
    thread_ = std::thread([this, set, onSignal = std::move(onSignal)] {
        const timespec tick{0, 100'000'000};  // how soon the end is noticed
        while (!ending_) {
            if (sigtimedwait(&set, nullptr, &tick) > 0) onSignal();
        }
    });
    // Named before anything can look: a look at the process tells the one thread that takes them.
    pthread_setname_np(thread_.native_handle(), kQuitSignalsThreadName);
}

QuitSignals::~QuitSignals() {
    ending_ = true;
    thread_.join();
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace qv::window
