// The action map, the device slots and the reading of buffered entries.
#include "app/InputDevices.h"

#include <cstdio>
#include <cstring>

#include "app/DeviceSetup.h"
#include "app/InputConfigScreen.h"
#include "app/InputState.h"
#include "app/MainWindow.h"
#include "app/Settings.h"
#include "app/ShellState.h"
#include "base/ShellGlobals.h"
#include "game/scene/SceneState.h"
#include "platform/input/InputService.h"
#include "platform/window/Clock.h"
#include "platform/window/Window.h"
#include "resources/Resources.h"

// Creates DirectInput, fills one action format from InputActionTable and enumerates attached
// devices by semantics. Each device found gets the format mapped and fills one of four slots by
// its type, each slot with an acquired flag. Each frame, ProcessInputDevice acquires and polls a
// device, tries again after lost input, reads up to 24 buffered entries, and Dispatch sends each
// entry's action code to TheInputState or the scene handlers. ProcessFrameInput enumerates again
// when the input service counts new arrivals. ConfigureInputDevices empties the slots around the
// configuration screen and enumerates afterwards.
IDirectInput8A* DirectInput = nullptr;
// Client-sized image surface in the back buffer's format; only in full screen is it passed to the
// configuration screen as its target.
IDirect3DSurface8* InputConfigSurface = nullptr;
IDirectInputDevice8A* KeyboardDevice = nullptr;
IDirectInputDevice8A* MouseDevice = nullptr;
IDirectInputDevice8A* GamepadDevice = nullptr;
IDirectInputDevice8A* JoystickDevice = nullptr;
// Set to 1 when Acquire succeeded for that slot's device; ReacquireDevices tries only slots whose
// flag is set.
std::uint32_t IsKeyboardAcquired = 0;
std::uint32_t IsMouseAcquired = 0;
std::uint32_t IsGamepadAcquired = 0;
std::uint32_t IsJoystickAcquired = 0;

// One row per action: the game code comes back in each buffered entry's uAppData, the semantic is
// the default control, and DIA_APPFIXED rows (exit, decide) cannot be edited on the configuration
// screen. Left, right and turn each appear twice, once for the keyboard and once for the mouse,
// with one game code.
DIACTIONA InputActionTable[kInputActionCount] = {
    {kActionUp, DIKEYBOARD_I, 0, "餌を上げる", {}, 0, 0},
    {kActionDown, DIKEYBOARD_K, 0, "餌を下げる", {}, 0, 0},
    {kActionRight, DIKEYBOARD_L, 0, "右へ移動", {}, 0, 0},
    {kActionLeft, DIKEYBOARD_J, 0, "左へ移動", {}, 0, 0},
    {kActionTurn, DIKEYBOARD_SEMICOLON, 0, "方向転換", {}, 0, 0},
    {kActionLand, DIKEYBOARD_SPACE, 0, "魚を釣り上げる", {}, 0, 0},
    {kActionDischarge, DIKEYBOARD_COLON, 0, "痺れ球を作動させる", {}, 0, 0},
    {kActionItem, DIKEYBOARD_H, 0, "ｱｲﾃﾑを操作する", {}, 0, 0},
    {kActionExit, DIKEYBOARD_ESCAPE, DIA_APPFIXED, "ｹﾞｰﾑ終了", {}, 0, 0},
    {kActionMenuExit, DIBUTTON_ARCADES_MENU, 0, "終了", {}, 0, 0},
    {kActionItemKey1, DIKEYBOARD_PERIOD, 0, "撒きえを投げる", {}, 0, 0},
    {kActionItemKey2, DIKEYBOARD_SLASH, 0, "痺れ球を投げる", {}, 0, 0},
    {kActionDecide, DIKEYBOARD_RETURN, DIA_APPFIXED, "選択を確定", {}, 0, 0},
    {kActionPause, DIBUTTON_ARCADES_PAUSE, 0, "確定", {}, 0, 0},
    {kActionLeft, DIMOUSE_BUTTON0, 0, "左へ移動", {}, 0, 0},
    {kActionRight, DIMOUSE_BUTTON1, 0, "右へ移動", {}, 0, 0},
    {kActionTurn, DIMOUSE_BUTTON2, 0, "方向転換", {}, 0, 0},
    {kActionWheel, DIMOUSE_WHEEL, 0, "餌の自動移動", {}, 0, 0},
    {kActionLateralAxis, DIAXIS_ARCADES_LATERAL, 0, "左右の移動", {}, 0, 0},
    {kActionMoveAxis, DIAXIS_ARCADES_MOVE, 0, "餌の移動", {}, 0, 0},
    {kActionPov, DIPOV_ANY_1, 0, "ｷｬﾗｸﾀｰ操作", {}, 0, 0},
};

// Filled by InitInputActionFormat; enumeration, BuildActionMap and SetActionMap all use this one
// format.
DIACTIONFORMATA InputActionFormat{};

namespace {

// Names the program's action map.
constexpr GUID kActionMapGuid = {
    0x5a454d42u, 0x4f52u, 0x4101u, {0x8a, 0x51, 0x75, 0x6f, 0x72, 0x76, 0x61, 0x6e}};
constexpr DWORD kFormatSize = 328;
// Both the device's buffer size and the length of the array each ProcessInputDevice call reads
// into.
constexpr DWORD kBufferEntries = 24;
// Five Acquire tries, each failed one followed by a 50 ms sleep: at most about 250 ms of waiting
// per device per call.
constexpr int kReacquireAttempts = 5;
constexpr DWORD kReacquireWaitMs = 50;

// Arrivals seen by the last enumeration.
std::uint32_t EnumeratedArrivals = 0;

// Stores the arrival count it enumerates for, so RegisterArrivedDevices enumerates again only
// after the input service counts another arrival.
HRESULT EnumerateDevices() {
    EnumeratedArrivals = qv::input::DeviceArrivals();
    return DirectInput->EnumDevicesBySemantics(
        nullptr, &InputActionFormat, EnumSemanticDeviceCallback, nullptr, DIEDBSFL_ATTACHEDONLY);
}

// An empty slot only has its flag cleared; a filled one is unacquired, released and emptied, so
// RegisterInputDevice can fill it again.
void ReleaseSlot(IDirectInputDevice8A*& device, std::uint32_t& acquired) {
    if (device != nullptr) {
        device->Unacquire();
        device->Release();
        device = nullptr;
    }
    acquired = 0;
}

void ReleaseDevices() {
    ReleaseSlot(KeyboardDevice, IsKeyboardAcquired);
    ReleaseSlot(MouseDevice, IsMouseAcquired);
    ReleaseSlot(GamepadDevice, IsGamepadAcquired);
    ReleaseSlot(JoystickDevice, IsJoystickAcquired);
}

// Wheel up (data >= 0) first releases a held down button, else presses up; wheel down does the
// mirror. For example, with down held, one wheel-up entry releases down and leaves up unchanged.
void OnWheel(std::int32_t data) {
    InputState& s = TheInputState;
    if (data >= 0) {
        if (s.button[kButtonDown]) {
            s.SetButton(kActionDown, 0);
        } else {
            s.SetButton(kActionUp, 1);
        }
    } else {
        if (s.button[kButtonUp]) {
            s.SetButton(kActionUp, 0);
        } else {
            s.SetButton(kActionDown, 1);
        }
    }
}

void Dispatch(const DIDEVICEOBJECTDATA& entry) {
    // Only dwData exactly 0x80 counts as pressed; any other value, 0 included, is a release.
    const std::uint8_t pressed = entry.dwData == 0x80 ? 1 : 0;
    const bool play = TheSceneState.scene == kScenePlay;
    const std::uint32_t code = static_cast<std::uint32_t>(entry.uAppData);
    // uAppData carries the game code from InputActionTable; codes with no case are ignored.
    switch (code) {
        case kActionUp:
        case kActionDown:
        case kActionRight:
        case kActionLeft:
        case kActionTurn:
        case kActionLand:
        case kActionDischarge:
        case kActionItem:
            TheInputState.SetButton(code, pressed);
            break;
        case kActionExit:
        case kActionMenuExit:
            // Both exit actions post the exit command to the main window instead of acting here.
            PostMessage(MainWindowHandle, WM_COMMAND, IDM_EXIT, 0);
            break;
        case kActionItemKey1:
        case kActionItemKey2:
        case kActionItemKey3:
        case kActionItemKey4:
            // Item keys and the wheel act only in the play scene; axes, POV and the decide keys
            // act in every scene.
            if (play) TheInputState.OnItemKey(static_cast<std::int32_t>(code), pressed);
            break;
        case kActionWheel:
            if (play) OnWheel(static_cast<std::int32_t>(entry.dwData));
            break;
        case kActionLateralAxis:
            OnLateralAxis(static_cast<std::int32_t>(entry.dwData));
            break;
        case kActionMoveAxis:
            OnMoveAxis(static_cast<std::int32_t>(entry.dwData));
            break;
        case kActionPov:
            OnPovHat(entry.dwData);
            break;
        case kActionDecide:
        case kActionPause:
            OnDecideOrSkip(pressed);
            break;
        default:
            break;
    }
}

}  // namespace

// Fails before making the surface when D3DDevice is absent, so the Direct3D device must exist
// first. On success, the input service gets RunInputConfigScreen as its configuration screen.
HRESULT InitDirectInput() {
    HRESULT hr = DirectInput8Create(InstanceHandle, DIRECTINPUT_VERSION, &DirectInput);
    if (FAILED(hr)) return hr;
    if (D3DDevice == nullptr) return E_FAIL;
    hr = D3DDevice->CreateImageSurface(kClientWidth, kClientHeight,
                                       PresentParameters.BackBufferFormat, &InputConfigSurface);
    if (FAILED(hr)) return hr;
    qv::input::SetConfigureScreen(RunInputConfigScreen);
    return S_OK;
}

HRESULT InitInputActionFormat() {
    DIACTIONFORMATA& f = InputActionFormat;
    f = DIACTIONFORMATA{};
    f.dwSize = kFormatSize;
    f.dwActionSize = sizeof(DIACTIONA);
    // Four bytes per action.
    f.dwDataSize = kInputActionCount * 4;
    f.dwNumActions = kInputActionCount;
    f.rgoAction = InputActionTable;
    f.guidActionMap = kActionMapGuid;
    f.dwGenre = DIVIRTUAL_ARCADE_SIDE2SIDE;
    f.dwBufferSize = kBufferEntries;
    f.lAxisMin = -1000;
    f.lAxisMax = 1000;
    // The action map is named by the window title, cut to fit tszActionMap.
    std::snprintf(f.tszActionMap, sizeof f.tszActionMap, "%s", WindowTitle);
    // The format is filled even without DirectInput; only the enumeration needs it, so
    // InitDirectInput must come first.
    if (DirectInput == nullptr) return E_FAIL;
    return EnumerateDevices();
}

BOOL EnumSemanticDeviceCallback(const DIDEVICEINSTANCEA*, IDirectInputDevice8A* device, DWORD,
                                DWORD, void*) {
    // Exclusive in full screen, shared in a window, in both cases only while the window is in the
    // foreground.
    device->SetCooperativeLevel(MainWindowHandle, FullScreen
                                                      ? DISCL_EXCLUSIVE | DISCL_FOREGROUND
                                                      : DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    HRESULT hr = device->BuildActionMap(&InputActionFormat, nullptr, 0);
    // Only these codes stop the whole enumeration; any other failure of BuildActionMap or
    // SetActionMap still registers the device.
    if (hr == DIERR_INVALIDPARAM || hr == DIERR_MAPFILEFAIL) return DIENUM_STOP;
    hr = device->SetActionMap(&InputActionFormat, nullptr, 0);
    if (hr == DIERR_ACQUIRED || hr == DIERR_INVALIDPARAM) return DIENUM_STOP;
    RegisterInputDevice(device, device->DeviceType());
    return DIENUM_CONTINUE;
}

// Each slot keeps the first device of its type. AddRef gives the slot its own reference, which
// ReleaseSlot drops. Devices of other types are not kept.
void RegisterInputDevice(IDirectInputDevice8A* device, std::uint8_t deviceType) {
    IDirectInputDevice8A** slot = nullptr;
    std::uint32_t* acquired = nullptr;
    switch (deviceType) {
        case DI8DEVTYPE_MOUSE:
            slot = &MouseDevice;
            acquired = &IsMouseAcquired;
            break;
        case DI8DEVTYPE_KEYBOARD:
            slot = &KeyboardDevice;
            acquired = &IsKeyboardAcquired;
            break;
        case DI8DEVTYPE_JOYSTICK:
            slot = &JoystickDevice;
            acquired = &IsJoystickAcquired;
            break;
        case DI8DEVTYPE_GAMEPAD:
            slot = &GamepadDevice;
            acquired = &IsGamepadAcquired;
            break;
        default:
            return;
    }
    if (*slot != nullptr) return;
    device->AddRef();
    *slot = device;
    AcquireDevice(device, acquired);
}

// The flag reflects only this call's outcome.
HRESULT AcquireDevice(IDirectInputDevice8A* device, std::uint32_t* acquired) {
    if (device == nullptr) return E_FAIL;
    const HRESULT hr = device->Acquire();
    *acquired = SUCCEEDED(hr) ? 1 : 0;
    return hr;
}

HRESULT ReacquireDevices() {
    HRESULT last = S_OK;
    // Copies of the slots taken now. Only devices both present and flagged acquired are tried, and
    // the first failure ends the loop and is returned. With none to try, S_OK is returned.
    const struct {
        IDirectInputDevice8A* device;
        std::uint32_t acquired;
    } slots[] = {{KeyboardDevice, IsKeyboardAcquired},
                 {MouseDevice, IsMouseAcquired},
                 {GamepadDevice, IsGamepadAcquired},
                 {JoystickDevice, IsJoystickAcquired}};
    for (const auto& s : slots) {
        if (s.device == nullptr || s.acquired == 0) continue;
        last = s.device->Acquire();
        if (FAILED(last)) return last;
    }
    return last;
}

HRESULT UnacquireDevices() {
    // The first failure returns at once, so devices after it are not unacquired.
    for (IDirectInputDevice8A* d : {KeyboardDevice, MouseDevice, GamepadDevice, JoystickDevice}) {
        if (d == nullptr) continue;
        const HRESULT hr = d->Unacquire();
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

// The devices are released before the DirectInput object; clearing the hook leaves the input
// service with no configuration screen.
void ReleaseDirectInput() {
    ReleaseDevices();
    if (DirectInput != nullptr) {
        DirectInput->Release();
        DirectInput = nullptr;
    }
    if (InputConfigSurface != nullptr) {
        InputConfigSurface->Release();
        InputConfigSurface = nullptr;
    }
    qv::input::SetConfigureScreen(nullptr);
}

HRESULT ProcessInputDevice(IDirectInputDevice8A* device) {
    if (device == nullptr) return E_FAIL;
    HRESULT hr = device->Acquire();
    // These Acquire results end the read at once; any other result goes on to Poll.
    if (hr == DIERR_OTHERAPPHASPRIO || hr == DIERR_NOTINITIALIZED || hr == DIERR_INVALIDPARAM) {
        return hr;
    }
    // A pad pulled out has lost its input: the tries below give it its chance to come back.
    hr = device->Poll();
    // After lost input, up to kReacquireAttempts tries are made; a successful one polls again and
    // goes on to read, and if every try fails, the last Acquire error is returned.
    if (hr == DIERR_NOTACQUIRED || hr == DIERR_INPUTLOST) {
        for (int attempt = 0; attempt < kReacquireAttempts; ++attempt) {
            hr = device->Acquire();
            if (hr == DI_OK) {
                hr = device->Poll();
                if (FAILED(hr)) return hr;
                break;
            }
            Sleep(kReacquireWaitMs);
        }
        if (FAILED(hr)) return hr;
    } else if (hr == DIERR_NOTINITIALIZED) {
        return hr;
    }
    DIDEVICEOBJECTDATA entries[kBufferEntries];
    DWORD count = kBufferEntries;
    hr = device->GetDeviceData(kObjectDataSize, entries, &count, 0);
    // On DI_BUFFEROVERFLOW no entry is dispatched and that code is returned.
    if (FAILED(hr) || hr == DI_BUFFEROVERFLOW) return hr;
    // Entries are handled in buffer order, never more than the array holds.
    for (DWORD i = 0; i < count && i < kBufferEntries; ++i) Dispatch(entries[i]);
    return hr;
}

HRESULT ProcessMouseInput(IDirectInputDevice8A* device) {
    return ProcessInputDevice(device);
}

// ReacquireDevices skips a slot whose flag is 0; ProcessInputDevice still calls Acquire itself.
void LetGoOfUnpluggedDevice(std::uint32_t* acquired) {
    // Acquired afresh before each frame from now on, which fails at once without the waits.
    *acquired = 0;
    LetGoOfDirectionSources();
}

void RegisterArrivedDevices() {
    // Nothing is done until the arrival count differs from the one the last enumeration stored.
    if (DirectInput == nullptr || qv::input::DeviceArrivals() == EnumeratedArrivals) return;
    // A pad that was pulled out gives its slot to the one plugged in.
    if (GamepadDevice != nullptr && !GamepadDevice->IsAttached()) {
        ReleaseSlot(GamepadDevice, IsGamepadAcquired);
    }
    if (JoystickDevice != nullptr && !JoystickDevice->IsAttached()) {
        ReleaseSlot(JoystickDevice, IsJoystickAcquired);
    }
    EnumerateDevices();
}

// New devices are registered before the stage buttons are mapped and the state is applied to the
// scene.
void ProcessFrameInput() {
    RegisterArrivedDevices();
    if (TheSceneState.scene == kScenePlay) TheInputState.MapStageButtons();
    TheInputState.ApplyToScene();
}

HRESULT ConfigureInputDevices() {
    DICONFIGUREDEVICESPARAMSA params{};
    params.dwSize = 64;
    params.dwcUsers = 1;
    params.lptszUserNames = nullptr;
    params.dwcFormats = 1;
    params.lprgFormats = &InputActionFormat;
    params.hwnd = MainWindowHandle;
    params.dics = DICOLORSET{36,          0xFFFFFFFFu, 0xFF3CBFF1u, 0x80FFFFFFu, 0xFF3CBFF1u,
                             0x808C988Cu, 0x80710000u, 0x80000000u, 0x80000000u};
    // Only full screen passes a target surface and the callback below; windowed, neither is given.
    params.lpUnkDDSTarget = FullScreen ? InputConfigSurface : nullptr;
    // When unacquiring fails, 0 (S_OK) is returned and the screen is not opened.
    if (FAILED(UnacquireDevices())) return 0;
    // The slots are emptied so the enumeration after the screen fills them again under the edited
    // map.
    ReleaseDevices();
    if (FullScreen) InputConfigInFullScreen = 1;
    if (DirectInput == nullptr) return E_FAIL;
    DirectInput->ConfigureDevices(FullScreen ? ConfigureDevicesCallback : nullptr, &params,
                                  DICD_EDIT, nullptr);
    // The result of ConfigureDevices is not checked; the slots are enumerated again either way.
    return EnumerateDevices();
}

// Copies the target surface onto the back buffer and presents it, the opposite direction of
// KeepLastFrameIn's copy; returns TRUE in every case.
BOOL ConfigureDevicesCallback(void* target, void*) {
    auto* surface = static_cast<IDirect3DSurface8*>(target);
    if (surface == nullptr || D3DDevice == nullptr) return TRUE;
    D3DDevice->BeginScene();
    IDirect3DSurface8* back = nullptr;
    if (SUCCEEDED(D3DDevice->GetRenderTarget(&back)) && back != nullptr) {
        D3DDevice->CopyRects(surface, nullptr, 0, back, nullptr);
        back->Release();
    }
    D3DDevice->EndScene();
    D3DDevice->Present(nullptr, nullptr, nullptr, nullptr);
    return TRUE;
}
