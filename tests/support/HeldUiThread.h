// A GTK main loop held busy by a test: work for GTK (events, queued updates) waits behind it.
#pragma once

#include <glib.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

namespace qv::test {

// Holds the UI thread busy until let go, so that work for GTK queues up behind it.
class HeldUiThread {
  public:
    HeldUiThread() {
        state_->self = state_;
        state_->published.store(true, std::memory_order_release);
        // The callback gets the bare pointer and reads nothing else of it before the acquire.
        g_idle_add(
            [](gpointer p) -> gboolean {
                auto* raw = static_cast<State*>(p);
                if (!raw->published.load(std::memory_order_acquire)) return G_SOURCE_REMOVE;
                const std::shared_ptr<State> s = std::move(raw->self);
                s->running.set_value();
                s->released.wait();
                return G_SOURCE_REMOVE;
            },
            state_.get());
        running_ = state_->running.get_future().wait_for(std::chrono::seconds(10)) ==
                   std::future_status::ready;
    }
    ~HeldUiThread() { Release(); }
    HeldUiThread(const HeldUiThread&) = delete;
    HeldUiThread& operator=(const HeldUiThread&) = delete;
    bool Running() const { return running_; }
    void Release() {
        if (!released_) state_->release.set_value();
        released_ = true;
    }

  private:
    struct State {
        std::promise<void> running;
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::shared_ptr<State> self;  // the callback's share, should the test end before it runs
        std::atomic<bool> published{false};  // glib's own hand-off is hidden from a thread checker
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    bool running_ = false;
    bool released_ = false;
};

}  // namespace qv::test
