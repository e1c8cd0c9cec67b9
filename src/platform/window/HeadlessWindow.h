// The headless window backend: no native window; tests script the native events and read
// back the captions that were set.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window/Window.h"

namespace qv::window {

class HeadlessWindows : public WindowBackend {
  public:
    bool Open(HWND handle, const WindowSetup& setup) override;
    void Close(HWND handle) override;
    void SetCaption(HWND handle, const std::string& caption) override;
    void Show(HWND handle, int command) override;
    void Pump() override;

    // Queues an event for the next Pump (any thread); window null: the last window opened.
    void Script(const NativeEvent& event, HWND window = nullptr);
    // Makes the next Open fail.
    void FailNextOpen() { failNextOpen_ = true; }

    std::vector<std::string> Captions() const;  // every caption change, in order
    std::vector<WindowSetup> Opened() const;
    int CloseCount() const;

  private:
    mutable std::mutex mutex_;
    std::deque<std::pair<HWND, NativeEvent>> script_;
    std::vector<std::string> captions_;
    std::vector<WindowSetup> opened_;
    HWND last_ = nullptr;
    int closes_ = 0;
    bool failNextOpen_ = false;
};

}  // namespace qv::window
