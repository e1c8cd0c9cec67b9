// The headless input backend: a keyboard and a mouse attached for its lifetime, pads plugged
// in and out on request, and events made as the devices would report them. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/input/Controls.h"

namespace qv::input {

class ScriptedInput {
  public:
    ScriptedInput();
    ~ScriptedInput();
    ScriptedInput(const ScriptedInput&) = delete;
    ScriptedInput& operator=(const ScriptedInput&) = delete;

    std::uint32_t Keyboard() const { return keyboard_; }
    std::uint32_t Mouse() const { return mouse_; }
    std::uint32_t PlugGamepad();
    std::uint32_t PlugJoystick();
    void Unplug(std::uint32_t device);

    void Key(std::uint16_t scancode, bool down);
    void MouseButton(std::uint16_t button, bool down);
    void Wheel(std::int32_t notches);
    void PadButton(std::uint32_t pad, std::uint16_t button, bool down);
    void PadAxis(std::uint32_t pad, std::uint16_t axis, std::int32_t value);
    void Hat(std::uint32_t pad, std::uint32_t angle);

  private:
    std::uint32_t keyboard_ = 0;
    std::uint32_t mouse_ = 0;
    std::vector<std::uint32_t> plugged_;
};

}  // namespace qv::input
