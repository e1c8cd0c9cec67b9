// The headless driver tests use on dialogs and message boxes: wait for a dialog to open, read
// its texts, type, click and close as a user would. Runs on the test's own thread while the
// dialog runs on its thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/ui/Dialog.h"

namespace qv::ui {

class DialogDriver {
  public:
    // The first open dialog of the template, waiting up to timeout; null when none opened.
    static HWND WaitForDialog(std::uint16_t templateId,
                              std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Waits until the dialog has closed; false on timeout.
    static bool WaitClosed(HWND dialog,
                           std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Waits until the dialog's thread has handled what was queued for it before; false when
    // the dialog closed first or on timeout.
    static bool WaitIdle(HWND dialog, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Waits until the dialog has timer id running (set on its thread, perhaps from a queued
    // call); false when the dialog closed first or on timeout.
    static bool WaitForTimer(HWND dialog, UINT_PTR id,
                             std::chrono::milliseconds timeout = std::chrono::seconds(5));
    static bool Click(HWND dialog, std::int32_t controlId) { return UserClicks(dialog, controlId); }
    static bool Type(HWND dialog, std::int32_t controlId, const std::string& text) {
        return UserSetsText(dialog, controlId, text);
    }
    static bool Close(HWND dialog) { return UserCloses(dialog); }
    static bool PressKey(HWND dialog, std::uint32_t linuxKeyCode) {
        return UserPressesKey(dialog, linuxKeyCode);
    }
    static std::string Text(HWND dialog, std::int32_t controlId) {
        return ControlText(dialog, controlId);
    }
    static std::string Title(HWND dialog) { return DialogTitle(dialog); }
};

}  // namespace qv::ui
