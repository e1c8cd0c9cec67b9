// The devices a backend reports (the SDL one on the desktop, a scripted one in tests) and the
// user's map. Backends attach and detach physical devices and hand their events here; the
// service passes each event to every acquired device object of that physical device.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/input/Controls.h"
#include "platform/input/HeldControls.h"

namespace qv::input {

struct PhysicalDevice {
    std::uint32_t id;
    DeviceClass deviceClass;
    std::string name;
};

// A new physical device; its id (never 0, never reused).
std::uint32_t AttachDevice(DeviceClass deviceClass, std::string name);
void DetachDevice(std::uint32_t id);
bool IsDeviceAttached(std::uint32_t id);
// In the order they arrived.
std::vector<PhysicalDevice> AttachedDevices();
// How many devices have arrived so far (a change means a device was plugged in).
std::uint32_t DeviceArrivals();

// The one way in for every backend (SdlInput, ScriptedInput): a control of an attached device
// (its class is the device's) changed to value. Each acquired device object of the device maps
// it through its action map into its buffer; an event of a device not attached is dropped.
void DeliverEvent(std::uint32_t device, ControlKind kind, std::uint16_t index, std::int32_t value,
                  std::uint32_t time = 0);

// What an attached gamepad or joystick holds now, from every event it reported, read or not
// (pads report while the game window is in the background); empty for other devices.
const HeldControls* HeldOnDevice(std::uint32_t id);

// The last control pressed on an attached gamepad or joystick (acquired or not) since the last
// call, for the configuration screen, whichever window is active.
bool TakeLastPressed(Control* control);

// The key play reads for a key pressed in another window (the configuration screen), by its Linux
// input code (the desktop keyboard's hardware keycode less 8). The desktop installs its window
// backend's reading, so the key goes through the same keymap as in play; without one, or when it
// answers -1 (no window to read it with), the code's position on the keyboard (KeyOfLinuxCode).
// 0: a key play does not read.
using KeyReader = int (*)(std::uint32_t linuxCode, void* context);
void SetKeyReader(KeyReader reader, void* context);
std::uint16_t KeyPlayReads(std::uint32_t linuxCode);

// What the keyboard layout in use calls the key at a position, for the configuration screen,
// as the desktop's own keyboard settings name it ("a", "ö", "Left Alt"). The desktop installs
// its window backend's naming; false when it cannot ask (no layout to read), true with "" for a
// key the layout does not name.
using KeyNamer = bool (*)(std::uint16_t key, std::string* name, void* context);
void SetKeyNamer(KeyNamer namer, void* context);
// Every position's label on the layout in use; empty without a namer or when it cannot ask.
KeyLabels LayoutKeyLabels();

// Where the user's map lives ("": nowhere, kept in memory only); setting it reads the file.
void SetUserMapFile(std::string path);
// Saves the current map to the file; true when there is no file to write.
bool StoreUserMap();
const std::string& UserMapFile();
UserMap& CurrentUserMap();

// Tests: the result every device object's Unacquire gives while not DI_OK (no device here
// fails to let go by itself; a pad pulled out is the real fault of Acquire and Poll).
struct InputFaults {
    std::int32_t unacquire = 0;
};
InputFaults& Faults();

// Tests: every device detached, the map and its file forgotten, no faults, no key namer.
void ResetInputService();

}  // namespace qv::input
