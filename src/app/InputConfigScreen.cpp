// The input configuration screen on the dialog model.
#include "app/InputConfigScreen.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/InputDevices.h"
#include "base/ShellGlobals.h"
#include "engine/TextureDevice.h"
#include "platform/input/InputService.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/window/Window.h"

namespace {

constexpr UINT_PTR kCaptureTimer = 1;
constexpr UINT kCapturePeriodMs = 50;
constexpr std::int16_t kRowHeight = 12;
constexpr std::int16_t kTop = 7;
constexpr const char* kCaptureText = "入力";
constexpr const char* kWaitingText = "...";
constexpr const char* kCaption = "入力設定";
constexpr const char* kWaitingPrompt =
    "キー、マウスのボタンかパッドの操作を押してください。Escキーでやめます。";

struct Screen {
    const qv::input::ConfigureRequest* request = nullptr;
    qv::input::UserMap* map = nullptr;
    int capturing = -1;  // the action waiting for a control, or -1
    // What each field was last set to by the screen: a refused text goes back to it.
    std::vector<std::vector<qv::input::Control>> shown;
};
// The screen is modal on the main thread: at most one at a time.
Screen* OpenScreen = nullptr;

bool IsFixed(const DIACTIONFORMATA& f, DWORD i) {
    return (f.rgoAction[i].dwFlags & DIA_APPFIXED) != 0;
}

// A field's text: each control by its name on the keyboard layout in use.
std::string Joined(const std::vector<qv::input::Control>& controls) {
    const qv::input::KeyLabels labels = qv::input::LayoutKeyLabels();
    std::string out;
    for (const qv::input::Control& c : controls) {
        if (qv::input::ControlName(c).empty()) continue;
        if (!out.empty()) out += ", ";
        out += qv::input::ControlNameOn(c, labels);
    }
    return out;
}

// The controls a field names, keys by their names on the layout in use; the first item that
// names none in *unknown (when asked), with the empty items skipped.
std::vector<qv::input::Control> Parsed(const std::string& text, std::string* unknown = nullptr) {
    const qv::input::KeyLabels labels = qv::input::LayoutKeyLabels();
    std::vector<qv::input::Control> out;
    std::size_t start = 0;
    while (start <= text.size() && out.size() < 8) {
        const std::size_t comma = text.find(',', start);
        const std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (auto c = qv::input::ParseControlOn(item, labels)) {
            out.push_back(*c);
        } else if (unknown != nullptr && unknown->empty() &&
                   item.find_first_not_of(" \t") != std::string::npos) {
            *unknown = item.substr(item.find_first_not_of(" \t"));
        }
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

void SetField(HWND dialog, int i, std::vector<qv::input::Control> controls) {
    SetDlgItemText(dialog, kInputEditBase + i, Joined(controls).c_str());
    OpenScreen->shown[static_cast<std::size_t>(i)] = std::move(controls);
}

void FillEdits(HWND dialog, const qv::input::UserMap& map) {
    const DIACTIONFORMATA& f = *OpenScreen->request->format;
    OpenScreen->shown.resize(kInputActionCount);
    for (DWORD i = 0; i < f.dwNumActions && i < kInputActionCount; ++i) {
        SetField(dialog, static_cast<int>(i), qv::input::ControlsOfAction(f, i, map));
    }
}

std::string ActionName(int i) {
    const char* name = OpenScreen->request->format->rgoAction[i].lptszActionName;
    return name != nullptr ? name : "";
}

// Another action the player can change whose field has the control, or -1. An action of the
// same game code (the mouse's and the keyboard's 左へ移動) may share it.
int HolderOf(HWND dialog, int i, const qv::input::Control& c) {
    const DIACTIONFORMATA& f = *OpenScreen->request->format;
    for (DWORD j = 0; j < f.dwNumActions && j < kInputActionCount; ++j) {
        if (static_cast<int>(j) == i || IsFixed(f, j) ||
            f.rgoAction[j].uAppData == f.rgoAction[i].uAppData) {
            continue;
        }
        const auto held = Parsed(EditText(dialog, kInputEditBase + static_cast<int>(j)));
        if (std::find(held.begin(), held.end(), c) != held.end()) return static_cast<int>(j);
    }
    return -1;
}

// Asks whether the control the holder's field has goes to action i; on Yes it leaves the holder.
bool MovedOnAnswer(HWND dialog, const qv::input::Control& c, int holder, int i) {
    const std::string text = "「" + qv::input::ControlNameOn(c, qv::input::LayoutKeyLabels()) +
                             "」は「" + ActionName(holder) + "」に使われています。\n「" +
                             ActionName(i) + "」に移しますか？";
    if (MessageBox(dialog, text.c_str(), kCaption, MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return false;
    }
    std::vector<qv::input::Control> rest = Parsed(EditText(dialog, kInputEditBase + holder));
    std::erase(rest, c);
    SetField(dialog, holder, std::move(rest));
    return true;
}

// Ends the wait of the action that waits, its control unchanged.
void StopWaiting(HWND dialog) {
    const int i = OpenScreen->capturing;
    if (i < 0) return;
    SetDlgItemText(dialog, kInputCaptureBase + i, kCaptureText);
    SetDlgItemText(dialog, kInputPromptText, "");
    KillTimer(dialog, kCaptureTimer);
    CaptureDlgInput(dialog, FALSE);
    OpenScreen->capturing = -1;
}

// A control pressed while waiting replaces the action's control of the same device. One that
// another action has is moved here only when the player says so.
void Take(HWND dialog, const qv::input::Control& c) {
    const int i = OpenScreen->capturing;
    if (i < 0 || !qv::input::IsBindable(c)) return;
    StopWaiting(dialog);
    if (const int holder = HolderOf(dialog, i, c);
        holder >= 0 && !MovedOnAnswer(dialog, c, holder, i)) {
        return;
    }
    std::vector<qv::input::Control> controls = Parsed(EditText(dialog, kInputEditBase + i));
    std::erase_if(controls, [&](const qv::input::Control& k) { return k.device == c.device; });
    controls.push_back(c);
    SetField(dialog, i, std::move(controls));
}

// A key pressed on the screen while an action waits: Esc ends the wait; Return is the decide
// key's and never another action's.
void TakeKey(HWND dialog, std::uint32_t linuxKeyCode) {
    // Through the keymap play reads the key with, whatever the layout makes of it.
    const std::uint16_t key = qv::input::KeyPlayReads(linuxKeyCode);
    if (key == qv::input::kKeyEscape) {
        StopWaiting(dialog);
    } else if (key != 0 && key != qv::input::kKeyReturn) {
        Take(dialog, {qv::input::DeviceClass::kKeyboard, qv::input::ControlKind::kKey, key});
    }
}

void TakeMouseButton(HWND dialog, std::uint16_t button) {
    Take(dialog, {qv::input::DeviceClass::kMouse, qv::input::ControlKind::kButton, button});
}

// A field whose text names something that is no control, or names none where the screen had
// shown controls, goes back to what it held, and the player is told; false then. (A field the
// player emptied by moving its control elsewhere may stay empty.)
bool FieldsNameControls(HWND dialog) {
    const DIACTIONFORMATA& f = *OpenScreen->request->format;
    for (DWORD i = 0; i < f.dwNumActions && i < kInputActionCount; ++i) {
        if (IsFixed(f, i)) continue;
        const int id = kInputEditBase + static_cast<int>(i);
        std::string unknown;
        const bool none = Parsed(EditText(dialog, id), &unknown).empty();
        if (unknown.empty() && !(none && !OpenScreen->shown[i].empty())) continue;
        const std::string name = ActionName(static_cast<int>(i));
        const std::string text = (unknown.empty() ? "「" + name + "」の欄に操作がありません。"
                                                  : "「" + unknown + "」という操作はありません。") +
                                 "\n「" + name + "」の操作を元に戻しました。";
        SetField(dialog, static_cast<int>(i), OpenScreen->shown[i]);
        MessageBox(dialog, text.c_str(), kCaption, MB_OK | MB_ICONWARNING);
        SetDlgItemFocus(dialog, id);
        return false;
    }
    return true;
}

// A control typed into a field that another action's field has: the player is asked as for a
// pressed one. Yes moves it; No takes it out of the typed field again and keeps the screen open
// (false) so the player sees it.
bool TypedControlsSettled(HWND dialog) {
    const DIACTIONFORMATA& f = *OpenScreen->request->format;
    bool settled = true;
    for (DWORD i = 0; i < f.dwNumActions && i < kInputActionCount; ++i) {
        if (IsFixed(f, i)) continue;
        const int row = static_cast<int>(i);
        std::vector<qv::input::Control> controls = Parsed(EditText(dialog, kInputEditBase + row));
        const std::vector<qv::input::Control> shown = OpenScreen->shown[i];
        for (const qv::input::Control& c : std::vector<qv::input::Control>(controls)) {
            if (std::find(shown.begin(), shown.end(), c) != shown.end()) continue;
            const int holder = HolderOf(dialog, row, c);
            if (holder < 0 || MovedOnAnswer(dialog, c, holder, row)) continue;
            std::erase(controls, c);
            SetField(dialog, row, controls);
            settled = false;
        }
    }
    return settled;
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

// The screen is a window of its own, not drawn into the full-screen target: the target gets
// the picture the game showed last, which the game's callback then puts on screen under it
// (never a black screen behind the dialog).
void KeepLastFrameIn(void* target) {
    auto* surface = static_cast<IDirect3DSurface8*>(target);
    if (surface == nullptr || D3DDevice == nullptr) return;
    IDirect3DSurface8* back = nullptr;
    if (SUCCEEDED(D3DDevice->GetRenderTarget(&back)) && back != nullptr) {
        D3DDevice->CopyRects(back, nullptr, 0, surface, nullptr);
        back->Release();
    }
}

INT_PTR InputConfigDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: {
            FillEdits(dialog, *OpenScreen->map);
            const qv::input::ConfigureRequest& r = *OpenScreen->request;
            if (r.callback != nullptr) {
                KeepLastFrameIn(r.params->lpUnkDDSTarget);
                r.callback(r.params->lpUnkDDSTarget, r.context);
            }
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
                StopWaiting(dialog);
                if (!FieldsNameControls(dialog) || !TypedControlsSettled(dialog)) return TRUE;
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
                SetDlgItemText(dialog, kInputPromptText, kWaitingPrompt);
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
    c.push_back({ControlKind::kStatic, kInputPromptText, "", 0, 7, y + 18, 299, 10});
    return c;
}

}  // namespace

const ModuleResources& InputConfigResources() {
    static const std::vector<ControlTemplate> controls = MakeControls();
    static const DialogTemplate dialogs[] = {
        {kInputConfigDialogId, kCaption, 313,
         static_cast<std::int16_t>(kTop + kInputActionCount * kRowHeight + 42), "MS UI Gothic", 9,
         controls}};
    static const ModuleResources module{{}, {}, dialogs, {}};
    return module;
}

bool RunInputConfigScreen(const qv::input::ConfigureRequest& request, qv::input::UserMap& map) {
    if (OpenScreen != nullptr || request.format == nullptr) return false;
    Screen screen{&request, &map, -1, {}};
    OpenScreen = &screen;
    const INT_PTR result =
        DialogBoxParam(&InputConfigResources(), MAKEINTRESOURCE(kInputConfigDialogId),
                       request.params ? request.params->hwnd : nullptr, InputConfigDlgProc, 0);
    OpenScreen = nullptr;
    return result == IDOK;
}
