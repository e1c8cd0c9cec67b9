// What every window of the platform layer is: the main window of the window service and the
// dialogs of the ui service. A handle stays usable by other threads only while it is alive,
// so the calls that take a handle from anywhere go through LiveWindows.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "platform/common/Win32Types.h"

struct PlatformWindow {
    PlatformWindow() = default;
    PlatformWindow(const PlatformWindow&) = delete;
    PlatformWindow& operator=(const PlatformWindow&) = delete;
    virtual ~PlatformWindow() = default;

    // Queues a message for the window's thread; any thread, never blocks on the window.
    virtual bool Post(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // The caption (UTF-8).
    virtual void SetText(const std::string& text) = 0;
    virtual std::string Text() const = 0;
};

namespace qv::common {

// The set of live windows. A window registers itself once constructed and leaves before it
// dies; With runs its action under the lock, so the window cannot die during the action.
class LiveWindows {
  public:
    static void Add(PlatformWindow* w) {
        std::lock_guard lock(Mutex());
        Set().insert(w);
    }
    static void Remove(PlatformWindow* w) {
        std::lock_guard lock(Mutex());
        Set().erase(w);
    }
    template <class Fn>
    static bool With(HWND w, Fn&& fn) {
        std::lock_guard lock(Mutex());
        if (w == nullptr || Set().count(w) == 0) return false;
        std::forward<Fn>(fn)(*w);
        return true;
    }

  private:
    static std::recursive_mutex& Mutex() {
        static std::recursive_mutex m;
        return m;
    }
    static std::set<PlatformWindow*>& Set() {
        static std::set<PlatformWindow*> s;
        return s;
    }
};

}  // namespace qv::common
