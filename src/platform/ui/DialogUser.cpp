// What the backend and the headless driver call: the user's actions, queued on the dialog's
// thread ahead of the program's work, and the model read from any thread.
#include "platform/ui/Dialog.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/text/Cp932.h"
#include "platform/ui/DialogModel.h"

namespace qv::ui {
namespace {

// The control id goes in the low word and the notification code in the high word. Both are cut to
// 16 bits.
WPARAM Command(std::int32_t id, UINT code) {
    return MAKEWPARAM(static_cast<std::uint16_t>(id), static_cast<std::uint16_t>(code));
}

// What an edit keeps of a typed text: cut to its limit in code page 932 bytes on a character
// boundary; nullopt when the text has no code page 932 form.
std::optional<std::string> FitTypedText(const std::string& typed, std::size_t limit) {
    // A limit of 0 means no limit. Text that fits comes back as typed, without a round trip
    // through code page 932.
    if (limit == 0) return typed;
    const std::optional<std::string> cp932 = qv::text::Utf8ToCp932(typed);
    if (!cp932) return std::nullopt;
    if (cp932->size() <= limit) return typed;
    return qv::text::Cp932ToUtf8(
        std::string_view(*cp932).substr(0, qv::text::Cp932TruncateLength(*cp932, limit)));
}

// Runs fn on the dialog's thread, from the user's side.
template <class Fn>
bool AsUser(HWND handle, Fn fn) {
    // Returns whether the dialog was found, not whether fn has run. fn runs later on the dialog's
    // thread, ahead of any entries the program queued.
    return WithDialog(handle, [&](Dialog& d) {
        d.queue->PushFromUser(Entry{&d, 0, 0, 0, [&d, fn] { fn(d); }});
    });
}

bool IsEnabled(const Dialog& d, std::int32_t id) {
    bool enabled = false;
    // A missing control reads as disabled.
    d.Read(id, [&](const ControlView& c) { enabled = c.enabled; });
    return enabled;
}

}  // namespace

bool UserSetsText(HWND handle, std::int32_t controlId, const std::string& text) {
    return AsUser(handle, [controlId, text](Dialog& d) {
        std::size_t limit = 0;
        std::string before;
        bool readOnly = false;
        if (!d.Read(controlId, [&](const ControlView& c) {
                limit = c.limit;
                before = c.text;
                readOnly = (c.style & kStyleReadOnly) != 0;
            })) {
            return;
        }
        // For a read-only control, and below for refused text, the backend gets the old text back
        // so the toolkit shows it again.
        if (readOnly) {
            if (DialogBackend* b = Backend()) b->TextChanged(&d, controlId, before);
            return;
        }
        const std::optional<std::string> kept = FitTypedText(text, limit);
        if (!kept) {
            // Refused: the toolkit shows the text as it was.
            if (DialogBackend* b = Backend()) b->TextChanged(&d, controlId, before);
            return;
        }
        // Kept as typed, the control shows it already; told back, it would arrive behind newer
        // key presses and set the control back to this older text.
        if (!d.SetControlText(controlId, *kept, *kept != text)) return;
        Dispatch(d, WM_COMMAND, Command(controlId, EN_CHANGE), 0);
    });
}

bool UserClicks(HWND handle, std::int32_t controlId) {
    return AsUser(handle, [controlId](Dialog& d) {
        // A click on a disabled or missing control does nothing: no checks change and no
        // BN_CLICKED is sent.
        if (!IsEnabled(d, controlId)) return;
        bool isRadio = false;
        d.Read(controlId,
               [&](const ControlView& c) { isRadio = c.kind == ControlKind::kRadioButton; });
        if (isRadio) {
            // An auto radio button: checked, and the others of its run of radio buttons cleared.
            const auto& controls = d.dialogTemplate.controls;
            std::size_t at = 0;
            while (at < controls.size() && controls[at].id != controlId) ++at;
            std::size_t first = at;
            std::size_t last = at;
            while (first > 0 && controls[first - 1].kind == ControlKind::kRadioButton) --first;
            while (last + 1 < controls.size() &&
                   controls[last + 1].kind == ControlKind::kRadioButton)
                ++last;
            for (std::size_t i = first; i <= last && i < controls.size(); ++i) {
                const bool check = controls[i].id == controlId;
                d.Change(controls[i].id, [check](ControlView& c) {
                    // Only controls whose checked flag flips are reported to the backend.
                    if (c.checked == check) return false;
                    c.checked = check;
                    return true;
                });
            }
        }
        Dispatch(d, WM_COMMAND, Command(controlId, BN_CLICKED), 0);
    });
}

bool UserCloses(HWND handle) {
    return WithDialog(handle, [](Dialog& d) {
        // WM_CLOSE is queued as a message from the user, ahead of the program's work, with no
        // enabled check.
        d.queue->PushFromUser(Entry{&d, WM_CLOSE, 0, 0, {}});
    });
}

bool UserSelects(HWND handle, std::int32_t controlId, int index) {
    return AsUser(handle, [controlId, index](Dialog& d) {
        bool ok = false;
        d.Change(controlId, [&](ControlView& c) {
            ok = c.enabled && index >= 0 && static_cast<std::size_t>(index) < c.items.size();
            // When the index is already selected, ok stays true. The backend is not told, but
            // CBN_SELCHANGE is still dispatched.
            if (!ok || c.selection == index) return false;
            c.selection = index;
            return true;
        });
        if (ok) Dispatch(d, WM_COMMAND, Command(controlId, CBN_SELCHANGE), 0);
    });
}

bool UserClicksColumn(HWND handle, std::int32_t controlId, int column) {
    return AsUser(handle, [controlId, column](Dialog& d) {
        if (!IsEnabled(d, controlId)) return;
        // notice lives on this call's stack, so it is valid only while Dispatch runs. Its item is
        // -1 and its sub-item is the clicked column.
        NMLISTVIEW notice{{&d, static_cast<UINT_PTR>(controlId), LVN_COLUMNCLICK}, -1, column};
        Dispatch(d, WM_NOTIFY, static_cast<WPARAM>(controlId), reinterpret_cast<LPARAM>(&notice));
    });
}

bool UserPressesEscape(HWND handle) {
    // Always sends IDCANCEL, whether or not the template holds such a control.
    return AsUser(handle,
                  [](Dialog& d) { Dispatch(d, WM_COMMAND, Command(IDCANCEL, BN_CLICKED), 0); });
}

bool UserPressesEnter(HWND handle) {
    return AsUser(handle, [](Dialog& d) {
        // Sends IDOK whenever the template has any default push button, whatever that button's id.
        if (d.HasDefaultButton()) Dispatch(d, WM_COMMAND, Command(IDOK, BN_CLICKED), 0);
    });
}

namespace {

// Told to the procedure only while the dialog still captures when it gets there.
bool AsCapturedInput(HWND handle, UINT message, WPARAM wParam) {
    return AsUser(handle, [message, wParam](Dialog& d) {
        if (d.Capturing()) Dispatch(d, message, wParam, 0);
    });
}

}  // namespace

bool UserPressesKey(HWND handle, std::uint32_t linuxKeyCode) {
    // The Linux key code is passed unchanged as wParam.
    return AsCapturedInput(handle, WM_KEYDOWN, linuxKeyCode);
}

bool UserPressesMouseButton(HWND handle, int button) {
    // Buttons 0 to 4 map to left, right, middle and the two extra buttons. Any other number
    // returns false and queues nothing.
    switch (button) {
        case 0:
            return AsCapturedInput(handle, WM_LBUTTONDOWN, 0);
        case 1:
            return AsCapturedInput(handle, WM_RBUTTONDOWN, 0);
        case 2:
            return AsCapturedInput(handle, WM_MBUTTONDOWN, 0);
        case 3:
            return AsCapturedInput(handle, WM_XBUTTONDOWN, MAKEWPARAM(0, XBUTTON1));
        case 4:
            return AsCapturedInput(handle, WM_XBUTTONDOWN, MAKEWPARAM(0, XBUTTON2));
        default:
            return false;
    }
}

bool UserTurnsWheel(HWND handle, int notches) {
    // Zero notches return false and queue nothing.
    if (notches == 0) return false;
    // The clamp keeps the product within int16: 255 × 120 = 30600. A negative delta goes into the
    // high word as its two's complement, so -1 notch gives -120, which is 0xFF88.
    const auto delta = static_cast<std::int16_t>(std::clamp(notches, -255, 255) * WHEEL_DELTA);
    return AsCapturedInput(handle, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<std::uint16_t>(delta)));
}

bool CapturesInput(HWND handle) {
    bool capturing = false;
    WithDialog(handle, [&](Dialog& d) { capturing = d.Capturing(); });
    return capturing;
}

std::optional<ControlView> ControlState(HWND handle, std::int32_t controlId) {
    std::optional<ControlView> out;
    WithDialog(handle,
               [&](Dialog& d) { d.Read(controlId, [&](const ControlView& c) { out = c; }); });
    return out;
}

std::int32_t FocusedControl(HWND handle) {
    std::int32_t id = 0;
    WithDialog(handle, [&](Dialog& d) { id = d.Focus(); });
    return id;
}

bool TimerRunning(HWND handle, UINT_PTR id) {
    bool running = false;
    // timers is kept for the dialog's thread only; WaitForTimer reaches this through
    // AskDialogThread.
    WithDialog(handle, [&](Dialog& d) { running = d.timers.count(id) != 0; });
    return running;
}

std::uint16_t TemplateIdOf(HWND handle) {
    std::uint16_t id = 0;
    // 0 means the handle no longer names a dialog; AskDialogThread relies on this to detect a
    // closed dialog.
    WithDialog(handle, [&](Dialog& d) { id = d.dialogTemplate.id; });
    return id;
}

std::string ControlText(HWND handle, std::int32_t controlId) {
    std::string text;
    WithDialog(handle, [&](Dialog& d) { text = d.ControlText(controlId); });
    return text;
}

std::string DialogTitle(HWND handle) {
    // Id 0 selects the title in Dialog::ControlText.
    return ControlText(handle, 0);
}

}  // namespace qv::ui
