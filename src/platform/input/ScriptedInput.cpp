// Scripted devices for tests.
#include "platform/input/ScriptedInput.h"

#include <algorithm>

#include "platform/input/InputService.h"

namespace qv::input {

// The keyboard and mouse attach at construction, so they take ids before any pad plugged here.
ScriptedInput::ScriptedInput()
    : keyboard_(AttachDevice(DeviceClass::kKeyboard, "Keyboard")),
      mouse_(AttachDevice(DeviceClass::kMouse, "Mouse")) {}

// Detaches everything attached here, including pads still plugged. Unplug has already removed its
// ids from plugged_, so none is detached twice.
ScriptedInput::~ScriptedInput() {
    DetachDevice(keyboard_);
    DetachDevice(mouse_);
    for (std::uint32_t d : plugged_) DetachDevice(d);
}

std::uint32_t ScriptedInput::PlugGamepad() {
    plugged_.push_back(AttachDevice(DeviceClass::kGamepad, "Pad"));
    return plugged_.back();
}

std::uint32_t ScriptedInput::PlugJoystick() {
    plugged_.push_back(AttachDevice(DeviceClass::kJoystick, "Joystick"));
    return plugged_.back();
}

// An id not plugged here is still detached from the service.
void ScriptedInput::Unplug(std::uint32_t device) {
    DetachDevice(device);
    plugged_.erase(std::remove(plugged_.begin(), plugged_.end(), device), plugged_.end());
}

void ScriptedInput::Key(std::uint16_t scancode, bool down) {
    DeliverEvent(keyboard_, ControlKind::kKey, scancode, down ? kButtonDown : 0);
}

void ScriptedInput::MouseButton(std::uint16_t button, bool down) {
    DeliverEvent(mouse_, ControlKind::kButton, button, down ? kButtonDown : 0);
}

void ScriptedInput::Wheel(std::int32_t notches) {
    // Each notch becomes kWheelNotch units, and negative notches give a negative value. The index
    // is always 0.
    DeliverEvent(mouse_, ControlKind::kWheel, 0, notches * kWheelNotch);
}

void ScriptedInput::PadButton(std::uint32_t pad, std::uint16_t button, bool down) {
    DeliverEvent(pad, ControlKind::kButton, button, down ? kButtonDown : 0);
}

void ScriptedInput::PadAxis(std::uint32_t pad, std::uint16_t axis, std::int32_t value) {
    DeliverEvent(pad, ControlKind::kAxis, axis, value);
}

void ScriptedInput::Hat(std::uint32_t pad, std::uint32_t angle) {
    // The angle is passed through as the event's value. Only kHatCentred counts as centred for the
    // held set and for presses.
    DeliverEvent(pad, ControlKind::kHat, 0, static_cast<std::int32_t>(angle));
}

}  // namespace qv::input
