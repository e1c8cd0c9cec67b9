// Stand-ins for the input devices: empty slots unless a test fills them.
#include "app/FrameStandIns.h"

// Replaces the input device functions with ones that log each call by name through
// qv::standin::Record. They return the HRESULTs a test puts in the shared InputResults. The device
// slots start empty and the acquired flags start at zero.
IDirectInputDevice8A* KeyboardDevice = nullptr;
IDirectInputDevice8A* MouseDevice = nullptr;
IDirectInputDevice8A* GamepadDevice = nullptr;
IDirectInputDevice8A* JoystickDevice = nullptr;
std::uint32_t IsKeyboardAcquired = 0;
std::uint32_t IsMouseAcquired = 0;
std::uint32_t IsGamepadAcquired = 0;
std::uint32_t IsJoystickAcquired = 0;
InputState TheInputState;

namespace qv::standin {
InputResults& Input() {
    static InputResults results;
    return results;
}
}  // namespace qv::standin

HRESULT AcquireDevice(IDirectInputDevice8A* device, std::uint32_t* acquired) {
    if (device == nullptr) return E_FAIL;
    qv::standin::Record(std::string("Input.Acquire ") + device->name);
    // A failing HRESULT chosen by a test leaves *acquired at 0; a succeeding one sets it to 1.
    const HRESULT hr = qv::standin::Input().acquire;
    *acquired = SUCCEEDED(hr) ? 1 : 0;
    return hr;
}

HRESULT ProcessInputDevice(IDirectInputDevice8A* device) {
    // A null device is not logged and still succeeds.
    if (device == nullptr) return S_OK;
    qv::standin::Record(std::string("Input.Process ") + device->name);
    return S_OK;
}

void ProcessFrameInput() {
    qv::standin::Record("Input.ProcessFrameInput");
}

HRESULT ReacquireDevices() {
    qv::standin::Record("Input.Reacquire");
    return qv::standin::Input().reacquire;
}

HRESULT UnacquireDevices() {
    qv::standin::Record("Input.Unacquire");
    return qv::standin::Input().unacquire;
}

void InputState::ClearFlags() {
    qv::standin::Record("Input.ClearFlags");
}
