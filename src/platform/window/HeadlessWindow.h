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
    void SetScaling(HWND handle, FrameScaling scaling) override;
    bool WindowedSize(HWND handle, int* width, int* height) const override;
    bool WorkArea(int* width, int* height) override;
    int RefreshRate(HWND handle) const override;

    // Queues an event for the next Pump (any thread); window null: the last window opened.
    void Script(const NativeEvent& event, HWND window = nullptr);
    // Makes the next Open fail.
    void FailNextOpen() { failNextOpen_ = true; }
    // What a desktop would answer: its work area (none by default), its refresh (0 by default:
    // frames unpaced), and the size the player gave the last window opened (by default the one
    // it was opened at; a full-screen window has none).
    void SetWorkArea(int width, int height);
    void SetRefreshRate(int hz);
    void ResizeLast(int width, int height);
    FrameScaling Scaling() const;

    std::vector<std::string> Captions() const;  // every caption change, in order
    std::vector<WindowSetup> Opened() const;
    int CloseCount() const;

  private:
    mutable std::mutex mutex_;
    std::deque<std::pair<HWND, NativeEvent>> script_;
    std::vector<std::string> captions_;
    std::vector<WindowSetup> opened_;
    HWND last_ = nullptr;
    int workWidth_ = 0;
    int workHeight_ = 0;
    int refreshRate_ = 0;
    int lastWidth_ = 0;
    int lastHeight_ = 0;
    bool lastFullScreen_ = false;
    FrameScaling scaling_ = FrameScaling::kSharp;
    int closes_ = 0;
    bool failNextOpen_ = false;
};

}  // namespace qv::window
