// The default action map as the game builds it (the action table and each semantic's default
// controls), for the tests and tools that press controls: a changed default moves their presses
// with it instead of leaving them on a control nothing reads.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/InputDevices.h"
#include "platform/input/Controls.h"
#include "platform/input/DirectInput.h"

namespace qv::test {

// The default controls of every action that delivers the code, in the table's order.
inline std::vector<input::Control> DefaultControlsOf(std::uint32_t code) {
    std::vector<input::Control> out;
    for (const DIACTIONA& a : InputActionTable) {
        if (a.uAppData != code) continue;
        for (const input::Control& c : input::DefaultControls(a.dwSemantic)) out.push_back(c);
    }
    return out;
}

// The first key of the default map that delivers the code; a code without a key is a fault of
// the caller's.
inline std::uint16_t DefaultKey(std::uint32_t code) {
    for (const input::Control& c : DefaultControlsOf(code)) {
        if (c.device == input::DeviceClass::kKeyboard) return c.index;
    }
    throw std::logic_error("no default key for action " + std::to_string(code));
}

}  // namespace qv::test
