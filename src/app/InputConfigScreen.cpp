// The input configuration screen on the dialog model.
#include "app/InputConfigScreen.h"

#include <string>
#include <vector>

#include "app/InputDevices.h"
#include "base/ShellGlobals.h"
#include "platform/input/InputService.h"
#include "platform/ui/Dialog.h"
#include "platform/window/Window.h"

namespace {

constexpr UINT_PTR kCaptureTimer = 1;
constexpr UINT kCapturePeriodMs = 50;
constexpr std::int16_t kRowHeight = 12;
constexpr std::int16_t kTop = 7;
constexpr const char* kCaptureText = "入力";
constexpr const char* kWaitingText = "...";

struct Screen {
    const qv::input::ConfigureRequest* request = nullptr;
    qv::input::UserMap* map = nullptr;
    int capturing = -1;  // the action waiting for a control, or -1
};
// The screen is modal on the main thread: at most one at a time.
Screen* OpenScreen = nullptr;

bool IsFixed(const DIACTIONFORMATA& f, DWORD i) {
    return (f.rgoAction[i].dwFlags & DIA_APPFIXED) != 0;
}

std::string Joined(const std::vector<qv::input::Control>& controls) {
    std::string out;
    for (const qv::input::Control& c : controls) {
        std::string name = qv::input::ControlName(c);
        if (name.empty()) continue;
        if (name == ",") name = "Key 54";
        if (!out.empty()) out += ", ";
        out += name;
    }
    return out;
}

std::vector<qv::input::Control> Parsed(const std::string& text) {
    std::vector<qv::input::Control> out;
    std::size_t start = 0;
    while (start <= text.size() && out.size() < 8) {
        const std::size_t comma = text.find(',', start);
        const std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (auto c = qv::input::ParseControl(item)) out.push_back(*c);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

std::string EditText(HWND dialog, int id) {
    char text[256] = {};
    GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

void FillEdits(HWND dialog, const qv::input::UserMap& map) {
    const DIACTIONFORMATA& f = *OpenScreen->request->format;
    for (DWORD i = 0; i < f.dwNumActions && i < kInputActionCount; ++i) {
        const std::string text = Joined(qv::input::ControlsOfAction(f, i, map));
        SetDlgItemText(dialog, kInputEditBase + static_cast<int>(i), text.c_str());
    }
}

// Ends the wait of the action that waits, its control unchanged.
void StopWaiting(HWND dialog) {
    const int i = OpenScreen->capturing;
    if (i < 0) return;
    SetDlgItemText(dialog, kInputCaptureBase + i, kCaptureText);
    KillTimer(dialog, kCaptureTimer);
    CaptureDlgInput(dialog, FALSE);
    OpenScreen->capturing = -1;
}

// A control pressed while waiting replaces the action's control of the same device.
void Take(HWND dialog, const qv::input::Control& c) {
    const int i = OpenScreen->capturing;
    if (i < 0 || !qv::input::IsBindable(c)) return;
    std::vector<qv::input::Control> controls = Parsed(EditText(dialog, kInputEditBase + i));
    std::erase_if(controls, [&](const qv::input::Control& k) { return k.device == c.device; });
    controls.push_back(c);
    SetDlgItemText(dialog, kInputEditBase + i, Joined(controls).c_str());
    StopWaiting(dialog);
}

// A key pressed on the screen while an action waits: Esc ends the wait; Return is the decide
// key's and never another action's.
void TakeKey(HWND dialog, std::uint32_t linuxKeyCode) {
    const std::uint16_t key = qv::input::KeyOfLinuxCode(linuxKeyCode);
    if (key == qv::input::kKeyEscape) {
        StopWaiting(dialog);
    } else if (key != 0 && key != qv::input::kKeyReturn) {
        Take(dialog, {qv::input::DeviceClass::kKeyboard, qv::input::ControlKind::kKey, key});
    }
}

void TakeMouseButton(HWND dialog, std::uint16_t button) {
    Take(dialog, {qv::input::DeviceClass::kMouse, qv::input::ControlKind::kButton, button});
}

void Accept(HWND dialog) {
    const DIACTIONFORMATA& f = *OpenScreen->request->format;
    qv::input::UserMap& map = *OpenScreen->map;
    for (DWORD i = 0; i < f.dwNumActions && i < kInputActionCount; ++i) {
        if (IsFixed(f, i)) continue;
        std::vector<qv::input::Control> controls =
            Parsed(EditText(dialog, kInputEditBase + static_cast<int>(i)));
        if (controls == qv::input::DefaultControls(f.rgoAction[i].dwSemantic)) {
            map.actions.erase(i);
        } else {
            map.actions[i] = std::move(controls);
        }
    }
}

INT_PTR InputConfigDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: {
            FillEdits(dialog, *OpenScreen->map);
            const qv::input::ConfigureRequest& r = *OpenScreen->request;
            if (r.callback != nullptr) r.callback(r.params->lpUnkDDSTarget, r.context);
            return TRUE;
        }
        case WM_TIMER:
            if (wParam != kCaptureTimer || OpenScreen->capturing < 0) return TRUE;
            {
                // Pads and joysticks reach the input service through the game window's
                // events, whichever window is active.
                MSG msg;
                PeekMessage(&msg, MainWindowHandle, 0, 0, PM_NOREMOVE);
                qv::input::Control c{};
                if (qv::input::TakeLastPressed(&c)) Take(dialog, c);
            }
            return TRUE;
        case WM_KEYDOWN:
            TakeKey(dialog, static_cast<std::uint32_t>(wParam));
            return TRUE;
        case WM_LBUTTONDOWN:
            TakeMouseButton(dialog, 0);
            return TRUE;
        case WM_RBUTTONDOWN:
            TakeMouseButton(dialog, 1);
            return TRUE;
        case WM_MBUTTONDOWN:
            TakeMouseButton(dialog, 2);
            return TRUE;
        case WM_XBUTTONDOWN:
            TakeMouseButton(dialog, HIWORD(wParam) == XBUTTON1 ? 3 : 4);
            return TRUE;
        case WM_MOUSEWHEEL:
            Take(dialog, {qv::input::DeviceClass::kMouse, qv::input::ControlKind::kWheel, 0});
            return TRUE;
        case WM_CLOSE:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            if (id == IDOK) {
                Accept(dialog);
                EndDialog(dialog, IDOK);
            } else if (id == IDCANCEL) {
                EndDialog(dialog, IDCANCEL);
            } else if (id == kInputDefaultsButton) {
                FillEdits(dialog, qv::input::UserMap{});
            } else if (id >= kInputCaptureBase &&
                       id < kInputCaptureBase + static_cast<int>(kInputActionCount)) {
                StopWaiting(dialog);
                OpenScreen->capturing = id - kInputCaptureBase;
                qv::input::TakeLastPressed(nullptr);
                // The keyboard and the mouse come as the screen's own events.
                CaptureDlgInput(dialog, TRUE);
                SetDlgItemText(dialog, id, kWaitingText);
                SetTimer(dialog, kCaptureTimer, kCapturePeriodMs, nullptr);
            }
            return TRUE;
        }
        default:
            return FALSE;
    }
}

std::vector<ControlTemplate> MakeControls() {
    std::vector<ControlTemplate> c;
    for (std::uint32_t i = 0; i < kInputActionCount; ++i) {
        const auto y = static_cast<std::int16_t>(kTop + i * kRowHeight);
        const DIACTIONA& a = InputActionTable[i];
        c.push_back({ControlKind::kStatic, -1, a.lptszActionName, 0, 7, y, 110, 10});
        if ((a.dwFlags & DIA_APPFIXED) != 0) {
            // Fixed: shown, not edited.
            c.push_back({ControlKind::kStatic, kInputEditBase + static_cast<std::int32_t>(i), "", 0,
                         122, y, 150, 10});
        } else {
            c.push_back({ControlKind::kEdit, kInputEditBase + static_cast<std::int32_t>(i), "", 0,
                         122, y, 150, 11});
            c.push_back({ControlKind::kPushButton, kInputCaptureBase + static_cast<std::int32_t>(i),
                         kCaptureText, 0, 276, y, 30, 11});
        }
    }
    const auto y = static_cast<std::int16_t>(kTop + kInputActionCount * kRowHeight + 6);
    c.push_back({ControlKind::kPushButton, kInputDefaultsButton, "初期設定", 0, 7, y, 50, 14});
    c.push_back({ControlKind::kDefPushButton, IDOK, "OK", 0, 200, y, 50, 14});
    c.push_back({ControlKind::kPushButton, IDCANCEL, "キャンセル", 0, 256, y, 50, 14});
    return c;
}

}  // namespace

const ModuleResources& InputConfigResources() {
    static const std::vector<ControlTemplate> controls = MakeControls();
    static const DialogTemplate dialogs[] = {
        {kInputConfigDialogId, "入力設定", 313,
         static_cast<std::int16_t>(kTop + kInputActionCount * kRowHeight + 28), "MS UI Gothic", 9,
         controls}};
    static const ModuleResources module{{}, {}, dialogs, {}};
    return module;
}

bool RunInputConfigScreen(const qv::input::ConfigureRequest& request, qv::input::UserMap& map) {
    if (OpenScreen != nullptr || request.format == nullptr) return false;
    Screen screen{&request, &map, -1};
    OpenScreen = &screen;
    const INT_PTR result =
        DialogBoxParam(&InputConfigResources(), MAKEINTRESOURCE(kInputConfigDialogId),
                       request.params ? request.params->hwnd : nullptr, InputConfigDlgProc, 0);
    OpenScreen = nullptr;
    return result == IDOK;
}
