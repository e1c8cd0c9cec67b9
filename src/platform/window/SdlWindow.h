// The desktop window backend: SDL2 windows, and the presenter that shows the device's frames
// in them (the window's own surface where SDL gives one, without GL; on SDL's Wayland driver
// shared-memory buffers of our own; else a renderer's texture; the frame scaled to the window's
// real size with its aspect kept, sharp or smooth; no vertical sync: the frame driver paces; mouse
// positions reach the hook in frame pixels). Lives on the main thread; installs its presenter while
// a window is open.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/window/Window.h"

namespace qv::window {

// kAuto: the window's own surface or, on Wayland, buffers of our own, a renderer only where
// neither is there; kRenderer: always a renderer (for the tests of that path on a display that
// has surfaces).
enum class SdlPresentation { kAuto, kRenderer };

class SdlWindows : public WindowBackend {
  public:
    // The smallest client size the player can drag a resizable window to.
    static constexpr int kMinimumWidth = 320;
    static constexpr int kMinimumHeight = 240;
    static constexpr int kAssumedRefreshRate = 60;

    explicit SdlWindows(SdlPresentation presentation = SdlPresentation::kAuto);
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
    void SetScaling(HWND handle, FrameScaling scaling) override;
    bool WindowedSize(HWND handle, int* width, int* height) const override;
    bool WorkArea(int* width, int* height) override;
    int RefreshRate(HWND handle) const override;

    // SDL's video driver ("x11", "wayland", ...), its video started for it; null when it
    // cannot start (the first window then says why).
    const char* VideoDriver();
    // Shows the last frame it was given again, fitted to the window as it is now (an expose, a
    // change of size while no frame comes: a modal dialog or box holds the game's thread).
    void PresentLastFrame(HWND handle) override;
    // The xdg-foreign handle of the window on SDL's Wayland driver ("" elsewhere), once shown.
    std::string ExportedHandle(HWND handle) override;

    // Every SDL event is also handed here (the input service reads its devices' events).
    using EventHook = void (*)(const void* sdlEvent, void* context);
    void SetEventHook(EventHook hook, void* context);

    // The scancode play reads for the key with this Linux input code, through SDL's keymap of
    // the open window's display (0: a key SDL does not know); -1 without a window, and on SDL's
    // Wayland driver, which reads keys by their places (the input service's position reading).
    // Its shape is the input service's key reader; windows is the SdlWindows.
    static int ReadKey(std::uint32_t linuxCode, void* windows);
    // The name SDL's keymap (the display's keyboard layout) gives the key at this scancode, as
    // the desktop's keyboard settings show it ("" for a key it does not name); false before the
    // video is up. Its shape is the input service's key namer; windows is the SdlWindows.
    static bool NameKey(std::uint16_t scancode, std::string* name, void* windows);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qv::window
