// The desktop window backend: SDL2 windows, and the presenter that shows the device's frames
// in them (the window's own surface, no GL: the frame copied as it is into a window of its size,
// else stretched to the window's real size with its aspect kept; no vertical sync; mouse
// positions reach the hook in frame pixels). Lives on the main thread; installs its presenter
// while a window is open.
#pragma once

#include <memory>

#include "platform/window/Window.h"

namespace qv::window {

class SdlWindows : public WindowBackend {
  public:
    SdlWindows();
    ~SdlWindows() override;
    SdlWindows(const SdlWindows&) = delete;
    SdlWindows& operator=(const SdlWindows&) = delete;

    bool Open(HWND handle, const WindowSetup& setup) override;
    void Close(HWND handle) override;
    void SetCaption(HWND handle, const std::string& caption) override;
    void Show(HWND handle, int command) override;
    void Pump() override;
    void DropPendingInput() override;
    std::uint64_t NativeWindowId(HWND handle) const override;

    // Every SDL event is also handed here (the input service reads its devices' events).
    using EventHook = void (*)(const void* sdlEvent, void* context);
    void SetEventHook(EventHook hook, void* context);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qv::window
