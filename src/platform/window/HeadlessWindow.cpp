// The headless window backend.
#include "platform/window/HeadlessWindow.h"

namespace qv::window {

bool HeadlessWindows::Open(HWND handle, const WindowSetup& setup) {
    std::lock_guard lock(mutex_);
    if (failNextOpen_) {
        failNextOpen_ = false;
        return false;
    }
    opened_.push_back(setup);
    captions_.push_back(setup.caption);
    last_ = handle;
    return true;
}

void HeadlessWindows::Close(HWND handle) {
    std::lock_guard lock(mutex_);
    ++closes_;
    if (last_ == handle) last_ = nullptr;
    std::erase_if(script_, [handle](const auto& e) { return e.first == handle; });
}

void HeadlessWindows::SetCaption(HWND, const std::string& caption) {
    std::lock_guard lock(mutex_);
    captions_.push_back(caption);
}

void HeadlessWindows::Show(HWND, int) {}

void HeadlessWindows::Pump() {
    std::unique_lock lock(mutex_);
    // Nothing scripted: no queue to make (a frame's pass allocates nothing).
    if (script_.empty()) return;
    std::deque<std::pair<HWND, NativeEvent>> events;
    events.swap(script_);
    lock.unlock();
    for (const auto& [window, event] : events) Deliver(window, event);
}

void HeadlessWindows::Script(const NativeEvent& event, HWND window) {
    std::lock_guard lock(mutex_);
    script_.emplace_back(window ? window : last_, event);
}

std::vector<std::string> HeadlessWindows::Captions() const {
    std::lock_guard lock(mutex_);
    return captions_;
}

std::vector<WindowSetup> HeadlessWindows::Opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

int HeadlessWindows::CloseCount() const {
    std::lock_guard lock(mutex_);
    return closes_;
}

}  // namespace qv::window
