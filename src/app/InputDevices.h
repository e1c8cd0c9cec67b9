// The input devices: the action table and format, the DirectInput object, the four device
// slots with their acquired flags, reading the buffered entries of a device each frame, and
// the configuration screen's sequence.
#pragma once

#include <cstdint>

#include "engine/InputActions.h"
#include "platform/common/Win32Types.h"
#include "platform/gfx/Surface.h"
#include "platform/input/DirectInput.h"

inline constexpr std::uint32_t kInputActionCount = 21;
extern DIACTIONA InputActionTable[kInputActionCount];
extern DIACTIONFORMATA InputActionFormat;

extern IDirectInput8A* DirectInput;
extern IDirect3DSurface8* InputConfigSurface;
extern IDirectInputDevice8A* KeyboardDevice;
extern IDirectInputDevice8A* MouseDevice;
extern IDirectInputDevice8A* GamepadDevice;
extern IDirectInputDevice8A* JoystickDevice;
extern std::uint32_t IsKeyboardAcquired;
extern std::uint32_t IsMouseAcquired;
extern std::uint32_t IsGamepadAcquired;
extern std::uint32_t IsJoystickAcquired;

HRESULT InitDirectInput();
HRESULT InitInputActionFormat();
BOOL EnumSemanticDeviceCallback(const DIDEVICEINSTANCEA* instance, IDirectInputDevice8A* device,
                                DWORD flags, DWORD remaining, void* context);
void RegisterInputDevice(IDirectInputDevice8A* device, std::uint8_t deviceType);
HRESULT AcquireDevice(IDirectInputDevice8A* device, std::uint32_t* acquired);
HRESULT ReacquireDevices();
HRESULT UnacquireDevices();
void ReleaseDirectInput();
HRESULT ProcessInputDevice(IDirectInputDevice8A* device);
// The frame's poll of the mouse: the same operation as ProcessInputDevice.
HRESULT ProcessMouseInput(IDirectInputDevice8A* device);
void ProcessFrameInput();
// The frame's poll of a slot whose device answered DIERR_UNPLUGGED after its tries (a pad pulled
// out): its acquired flag is cleared, so that it is only acquired afresh before each later frame,
// and the directions its stick and hat held are let go. The slot keeps the device until a pad
// plugged in takes it (RegisterArrivedDevices).
void LetGoOfUnpluggedDevice(std::uint32_t* acquired);
// A pad plugged in since the last enumeration takes its empty slot (or the slot of a pad
// that was pulled out).
void RegisterArrivedDevices();

HRESULT ConfigureInputDevices();
BOOL ConfigureDevicesCallback(void* target, void* context);
