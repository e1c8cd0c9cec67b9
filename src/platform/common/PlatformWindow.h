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

namespace qv::common {
class DisabledOwner;
inline std::recursive_mutex& LiveWindowsMutex();  // the live-window lock
}  // namespace qv::common

struct PlatformWindow {
    PlatformWindow() : serial(NextSerial()) {}
    PlatformWindow(const PlatformWindow&) = delete;
    PlatformWindow& operator=(const PlatformWindow&) = delete;
    virtual ~PlatformWindow() = default;

    // This window among all made in the run: a later one at the same address has another, so
    // what was queued or held for this one never reaches that one.
    const std::uint64_t serial;

    // Queues a message for the window's thread; any thread, never blocks on the window.
    virtual bool Post(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // The caption (UTF-8).
    virtual void SetText(const std::string& text) = 0;
    virtual std::string Text() const = 0;

    // False while a modal dialog or box the window owns is open (DisabledOwner); any thread.
    bool Enabled() const {
        std::lock_guard lock(qv::common::LiveWindowsMutex());
        return disabled_ == 0;
    }

    // The X window that shows it, 0 when none (set by the backend that made it).
    std::atomic<std::uint64_t> nativeWindow{0};
    // The handle other Wayland clients tie their windows to it by (xdg-foreign), "" when none;
    // under the live-window lock.
    std::string exportedHandle;

  protected:
    // Under the live-window lock, on the thread that disabled or enabled it.
    virtual void EnabledChanged(bool /*enabled*/) {}

  private:
    friend class qv::common::DisabledOwner;
    static std::uint64_t NextSerial() {
        static std::atomic<std::uint64_t> next{0};
        return ++next;
    }
    // Counted, since one window may own a dialog and a box at once; under the live-window lock.
    void Disable() {
        if (disabled_++ == 0) EnabledChanged(false);
    }
    void Enable() {
        if (disabled_ > 0 && --disabled_ == 0) EnabledChanged(true);
    }
    int disabled_ = 0;
};

namespace qv::common {

inline std::recursive_mutex& LiveWindowsMutex() {
    static std::recursive_mutex m;
    return m;
}

// One opening of a window: its handle and its serial. Null when it names none.
struct WindowRef {
    HWND handle = nullptr;
    std::uint64_t serial = 0;
};

// The set of live windows. A window registers itself once constructed and leaves before it
// dies; With runs its action under the lock, so the window cannot die during the action.
class LiveWindows {
  public:
    static void Add(PlatformWindow* w) {
        std::lock_guard lock(LiveWindowsMutex());
        Set().insert(w);
    }
    static void Remove(PlatformWindow* w) {
        std::lock_guard lock(LiveWindowsMutex());
        Set().erase(w);
    }
    template <class Fn>
    static bool With(HWND w, Fn&& fn) {
        std::lock_guard lock(LiveWindowsMutex());
        if (w == nullptr || Set().count(w) == 0) return false;
        std::forward<Fn>(fn)(*w);
        return true;
    }
    // Only while that opening is alive, not a later window at its address.
    template <class Fn>
    static bool With(WindowRef w, Fn&& fn) {
        std::lock_guard lock(LiveWindowsMutex());
        if (w.handle == nullptr || Set().count(w.handle) == 0 || w.handle->serial != w.serial)
            return false;
        std::forward<Fn>(fn)(*w.handle);
        return true;
    }
    // The live window's opening; null when w is not alive.
    static WindowRef RefOf(HWND w) {
        WindowRef ref;
        With(w, [&](PlatformWindow& p) { ref = {&p, p.serial}; });
        return ref;
    }

  private:
    static std::set<PlatformWindow*>& Set() {
        static std::set<PlatformWindow*> s;
        return s;
    }
};

// Disables the owner for its lifetime (no owner: nothing). Only that opening of the owner is
// enabled again: a later window at its address is not.
class DisabledOwner {
  public:
    explicit DisabledOwner(HWND owner) {
        LiveWindows::With(owner, [this](PlatformWindow& w) {
            owner_ = {&w, w.serial};
            w.Disable();
        });
    }
    ~DisabledOwner() {
        LiveWindows::With(owner_, [](PlatformWindow& w) { w.Enable(); });
    }
    DisabledOwner(const DisabledOwner&) = delete;
    DisabledOwner& operator=(const DisabledOwner&) = delete;

  private:
    WindowRef owner_;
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
    virtual void RaiseModalOf(WindowRef owner) = 0;
};

inline std::atomic<ModalFront*>& ModalFrontSlot() {
    static std::atomic<ModalFront*> front{nullptr};
    return front;
}
// The swap point: installed with the other backends (none: nothing is raised).
inline void SetModalFront(ModalFront* front) {
    ModalFrontSlot().store(front);
}

// What the user aims at a window.
enum class UserInput {
    kKey,         // a key pressed or let go, a typed character
    kButtonDown,  // a mouse button pressed
    kButtonUp,
    kWheel,
    kMotion,
    kClose,  // the close box
    kFocus,  // the window got the keyboard
};

// The one rule for every window, the game's and the dialogs': input goes to a window only
// while no modal dialog or box it owns is open; refused, a press, the close box or the focus
// brings that modal up instead. An opening that has closed takes nothing (its window may still
// be on screen a moment); a window never registered is not ours to filter. Any thread.
inline bool TakesUserInput(WindowRef w, UserInput input) {
    bool live = false;
    bool enabled = true;
    LiveWindows::With(w, [&](PlatformWindow& p) {
        live = true;
        enabled = p.Enabled();
    });
    if (!live) return false;
    if (enabled) return true;
    const bool reaches =
        input == UserInput::kButtonDown || input == UserInput::kClose || input == UserInput::kFocus;
    if (ModalFront* f = ModalFrontSlot().load(); f != nullptr && reaches) f->RaiseModalOf(w);
    return false;
}
inline bool TakesUserInput(HWND w, UserInput input) {
    const WindowRef ref = LiveWindows::RefOf(w);
    return ref.handle == nullptr || TakesUserInput(ref, input);
}

}  // namespace qv::common
