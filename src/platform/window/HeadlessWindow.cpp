// The headless window backend.
#include "platform/window/HeadlessWindow.h"

namespace qv::window {

// A failure armed by FailNextOpen is spent on this one call and records nothing. A success records
// the setup and its caption, which becomes the first entry Captions returns for that window. It
// also makes this handle the last window, the only one whose size and full-screen state
// WindowedSize answers for.
bool HeadlessWindows::Open(HWND handle, const WindowSetup& setup) {
    std::lock_guard lock(mutex_);
    if (failNextOpen_) {
        failNextOpen_ = false;
        return false;
    }
    opened_.push_back(setup);
    captions_.push_back(setup.caption);
    last_ = handle;
    lastWidth_ = setup.width;
    lastHeight_ = setup.height;
    lastFullScreen_ = setup.fullScreen;
    return true;
}

// Counts every call, even for a handle never opened. Events still queued for the handle are
// dropped, so a later Pump delivers nothing to a closed window. last_ is cleared only when it is
// this handle.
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

// The queue is swapped out under the lock and delivered after unlocking. Deliver can then call
// Script or any other locked method without deadlock. Events scripted during delivery wait for the
// next Pump.
void HeadlessWindows::Pump() {
    std::unique_lock lock(mutex_);
    // Nothing scripted: no queue to make (a frame's pass allocates nothing).
    if (script_.empty()) return;
    std::deque<std::pair<HWND, NativeEvent>> events;
    events.swap(script_);
    lock.unlock();
    for (const auto& [window, event] : events) Deliver(window, event);
}

void HeadlessWindows::SetScaling(HWND, FrameScaling scaling) {
    std::lock_guard lock(mutex_);
    scaling_ = scaling;
}

// Only the last window opened has a size here, and none when it opened full screen. ResizeLast
// changes the size without touching that flag.
bool HeadlessWindows::WindowedSize(HWND handle, int* width, int* height) const {
    std::lock_guard lock(mutex_);
    if (handle != last_ || lastFullScreen_) return false;
    *width = lastWidth_;
    *height = lastHeight_;
    return true;
}

// False until SetWorkArea gave two positive sizes; the default 0 by 0 counts as none.
bool HeadlessWindows::WorkArea(int* width, int* height) {
    std::lock_guard lock(mutex_);
    if (workWidth_ <= 0 || workHeight_ <= 0) return false;
    *width = workWidth_;
    *height = workHeight_;
    return true;
}

int HeadlessWindows::RefreshRate(HWND) const {
    std::lock_guard lock(mutex_);
    return refreshRate_;
}

void HeadlessWindows::SetWorkArea(int width, int height) {
    std::lock_guard lock(mutex_);
    workWidth_ = width;
    workHeight_ = height;
}

void HeadlessWindows::SetRefreshRate(int hz) {
    std::lock_guard lock(mutex_);
    refreshRate_ = hz;
}

void HeadlessWindows::ResizeLast(int width, int height) {
    std::lock_guard lock(mutex_);
    lastWidth_ = width;
    lastHeight_ = height;
}

FrameScaling HeadlessWindows::Scaling() const {
    std::lock_guard lock(mutex_);
    return scaling_;
}

// A null window is resolved to last_ now, at queue time, not at Pump. Before any Open, or after
// the last window closed, the event is queued for a null handle.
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
