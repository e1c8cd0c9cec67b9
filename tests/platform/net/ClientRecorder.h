// The client's events as a test sees them: recorded from the handler's thread, waited for on
// the test's.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/net/Client.h"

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
    // Waits until count events came (or 3 s, a failure).
    std::vector<ClientEvent> WaitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(3), [&] { return events_.size() >= count; });
        return events_;
    }
    // The last event of the id so far, waited for up to the time.
    std::optional<ClientEvent> WaitForEvent(std::uint32_t id, std::chrono::milliseconds timeout) {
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

}  // namespace qv::net::test
