// Modal dialogs made from templates (dialog units, controls with ids and texts), on the model
// of the desktop's dialog manager: each thread that runs a dialog has one message queue; a
// dialog runs its own modal loop on it (a dialog opened from a dialog procedure nests on the
// same thread); timers run on the injectable clock of the window service. Every call that may
// come from another thread (posting, timers, texts, ending) only queues work for the dialog's
// thread and never waits for it. A backend (GTK on the desktop) draws the dialogs; without one
// they exist only as the model, which the headless driver operates.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/common/PlatformWindow.h"
#include "platform/common/Resources.h"
#include "platform/common/Win32Types.h"

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using UINT_PTR = std::uintptr_t;

// Runs the dialog of the template named by templateName (MAKEINTRESOURCE) in instance until
// EndDialog; returns its result, or -1 when the template does not exist.
INT_PTR DialogBoxParam(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc,
                       LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);
BOOL SetDlgItemText(HWND dialog, int controlId, const char* text);
UINT GetDlgItemText(HWND dialog, int controlId, char* out, int capacity);
// WM_TIMER with wParam id every periodMs on the dialog clock; the callback must be null.
UINT_PTR SetTimer(HWND dialog, UINT_PTR id, UINT periodMs, void* callback);
BOOL KillTimer(HWND dialog, UINT_PTR id);

namespace qv::ui {

struct ControlView {
    std::int32_t id;
    ControlKind kind;
    std::string text;
};

// What a backend is told of a dialog when it opens.
struct DialogView {
    HWND handle;
    HWND owner;
    HINSTANCE instance;
    const DialogTemplate* dialogTemplate;
    std::string title;
    std::vector<ControlView> controls;
};

class DialogBackend {
  public:
    virtual ~DialogBackend() = default;
    // All three are called on the dialog's thread and must not wait for the toolkit.
    virtual void Opened(const DialogView& view) = 0;
    virtual void Closed(HWND dialog) = 0;
    // controlId 0 names the title.
    virtual void TextChanged(HWND dialog, std::int32_t controlId, const std::string& text) = 0;
};

// Null: dialogs are not drawn (headless).
void SetDialogBackend(DialogBackend* backend);

// What the user does, from any thread: a text typed into a control (then EN_CHANGE), a
// button clicked (WM_COMMAND, BN_CLICKED), the title bar's close (WM_CLOSE). False when the
// dialog is gone.
bool UserSetsText(HWND dialog, std::int32_t controlId, const std::string& text);
bool UserClicks(HWND dialog, std::int32_t controlId);
bool UserCloses(HWND dialog);

// Queues EndDialog(code) for every open dialog (teardown); any thread.
void EndAllDialogs(INT_PTR code);

// Reading the model, from any thread.
std::vector<HWND> OpenDialogs();
std::uint16_t TemplateIdOf(HWND dialog);  // 0 when not an open dialog
std::string ControlText(HWND dialog, std::int32_t controlId);
std::string DialogTitle(HWND dialog);

}  // namespace qv::ui
