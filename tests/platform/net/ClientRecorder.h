// The client's events and its reading as a test sees them: recorded from the client's threads,
// waited for on the test's.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/net/Client.h"
#include "support/Waits.h"

namespace qv::net::test {

class Recorder {
  public:
    ClientHandler Handler() {
        return [this](const ClientEvent& e) {
            std::lock_guard lock(mutex_);
            events_.push_back(e);
            changed_.notify_all();
        };
    }
    // Waits until count events came (or the bound passed, a failure).
    std::vector<ClientEvent> WaitFor(std::size_t count) {
        return WaitUntil([count](const std::vector<ClientEvent>& e) { return e.size() >= count; });
    }
    // Waits until the events so far hold the condition (or the bound passed); the events.
    std::vector<ClientEvent> WaitUntil(
        const std::function<bool(const std::vector<ClientEvent>&)>& condition) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, qv::test::kWaitBound, [&] { return condition(events_); });
        return events_;
    }
    // The last event of the id so far, waited for up to the time.
    std::optional<ClientEvent> WaitForEvent(
        std::uint32_t id, std::chrono::milliseconds timeout = qv::test::kWaitBound) {
        std::unique_lock lock(mutex_);
        std::optional<ClientEvent> found;
        changed_.wait_for(lock, timeout, [&] {
            for (const ClientEvent& e : events_) {
                if (e.id == id) found = e;
            }
            return found.has_value();
        });
        return found;
    }
    std::vector<ClientEvent> Now() {
        std::lock_guard lock(mutex_);
        return events_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<ClientEvent> events_;
};

// The client's reading as it reports it (ClientSettings::readWaitChanged): stopped for its
// handler or for the server, and read again.
class ReadWaits {
  public:
    // For the settings; it keeps this alive as long as the client keeps it.
    static std::function<void(bool)> Observer(const std::shared_ptr<ReadWaits>& self) {
        return [self](bool waiting) {
            std::lock_guard lock(self->mutex_);
            self->waiting_ = waiting;
            self->pauses_ += waiting ? 1 : 0;
            self->changed_.notify_all();
        };
    }
    // Whether the client stopped reading within the time (it may have read on since).
    bool WaitPaused(std::chrono::milliseconds timeout = qv::test::kWaitBound) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [this] { return pauses_ > 0; });
    }
    bool Waiting() {
        std::lock_guard lock(mutex_);
        return waiting_;
    }
    int Pauses() {
        std::lock_guard lock(mutex_);
        return pauses_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool waiting_ = false;
    int pauses_ = 0;
};

// Runs the action when it goes. A test that holds the client's handler declares one after the
// client, to let the handler go: a test that ends early then fails at once instead of leaving
// the client's Close waiting for a handler that is never let go.
class OnExit {
  public:
    explicit OnExit(std::function<void()> action) : action_(std::move(action)) {}
    ~OnExit() { action_(); }
    OnExit(const OnExit&) = delete;
    OnExit& operator=(const OnExit&) = delete;

  private:
    std::function<void()> action_;
};

}  // namespace qv::net::test
