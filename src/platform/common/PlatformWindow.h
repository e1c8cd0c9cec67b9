// What every window of the platform layer is: the main window of the window service and the
// dialogs of the ui service. A handle stays usable by other threads only while it is alive,
// so the calls that take a handle from anywhere go through LiveWindows.
#pragma once

#include <atomic>
#include <cstdint>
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

    // A modal dialog or box the window owns disables it until it closes, as on the desktop:
    // counted, since one window may own a dialog and a box at once. Any thread.
    void Disable() {
        if (disabled_.fetch_add(1) == 0) EnabledChanged(false);
    }
    void Enable() {
        int n = disabled_.load();
        while (n > 0 && !disabled_.compare_exchange_weak(n, n - 1)) {
        }
        if (n == 1) EnabledChanged(true);
    }
    bool Enabled() const { return disabled_.load() == 0; }

    // The X window that shows it, 0 when none (set by the backend that made it).
    std::atomic<std::uint64_t> nativeWindow{0};

  protected:
    // On the thread that disabled or enabled it.
    virtual void EnabledChanged(bool /*enabled*/) {}

  private:
    std::atomic<int> disabled_{0};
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

// Disables the owner for its lifetime (no owner: nothing).
class DisabledOwner {
  public:
    explicit DisabledOwner(HWND owner) : owner_(owner) {
        LiveWindows::With(owner_, [](PlatformWindow& w) { w.Disable(); });
    }
    ~DisabledOwner() {
        LiveWindows::With(owner_, [](PlatformWindow& w) { w.Enable(); });
    }
    DisabledOwner(const DisabledOwner&) = delete;
    DisabledOwner& operator=(const DisabledOwner&) = delete;

  private:
    const HWND owner_;
};

// False while a modal dialog or box the window owns is open; any thread.
inline bool IsWindowEnabled(HWND w) {
    bool enabled = true;
    LiveWindows::With(w, [&](PlatformWindow& p) { enabled = p.Enabled(); });
    return enabled;
}

// Who draws the modal windows (the ui backend): brings the one that disables owner to the
// front when the user reaches for the owner. Any thread, never waits.
class ModalFront {
  public:
    virtual ~ModalFront() = default;
    virtual void RaiseModalOf(HWND owner) = 0;
};

inline std::atomic<ModalFront*>& ModalFrontSlot() {
    static std::atomic<ModalFront*> front{nullptr};
    return front;
}
inline void SetModalFront(ModalFront* front) {
    ModalFrontSlot().store(front);
}
inline void RaiseModalOf(HWND owner) {
    if (ModalFront* f = ModalFrontSlot().load()) f->RaiseModalOf(owner);
}

}  // namespace qv::common
