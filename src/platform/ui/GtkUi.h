// The desktop ui backend: GTK3 on one long-lived UI thread draws the message boxes and the
// dialogs of the model. Callers on other threads hand work to the UI thread and never run GTK
// themselves; a message box waits for its answer, a dialog's thread never waits for GTK.
#pragma once

#include <memory>

#include "platform/common/PlatformWindow.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"

namespace qv::ui {

class GtkUi : public MessageBoxBackend, public DialogBackend, public qv::common::ModalFront {
  public:
    // Starts the UI thread. GTK starts there with the first box or dialog; when it cannot open
    // the display it says so once on standard error, boxes fall back to standard error and
    // dialogs are not drawn.
    static std::unique_ptr<GtkUi> Start();
    // The display server the game's window is on, named by SDL's video driver ("x11",
    // "wayland"); before the first box or dialog. GTK then opens that one, not whichever it
    // would pick itself (Wayland on a desktop that offers both): a dialog can only be tied to
    // a window of its own display server. Null or another driver: GTK's own choice.
    void FollowVideoDriver(const char* driver);
    ~GtkUi() override;  // closes what is open, ends the UI thread and joins it
    GtkUi(const GtkUi&) = delete;
    GtkUi& operator=(const GtkUi&) = delete;

    int Show(const MessageBoxRequest& request) override;
    void CancelAll() override;

    void Opened(const DialogView& view) override;
    void Closed(HWND dialog) override;
    void TextChanged(HWND dialog, std::int32_t controlId, const std::string& text) override;
    void ControlChanged(HWND dialog, const ControlView& control) override;
    void FocusChanged(HWND dialog, std::int32_t controlId) override;
    void InputCaptured(HWND dialog, bool capture) override;
    void EnabledChanged(HWND dialog, bool enabled) override;

    // Brings up the newest dialog or box of owner (it disables the owner); any thread.
    void RaiseModalOf(qv::common::WindowRef owner) override;

    struct Impl;

  private:
    explicit GtkUi(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace qv::ui
