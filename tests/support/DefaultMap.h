// The action map as the device objects build it (the action table, each action's default
// controls or the user's map, through the same ControlsOfAction), for the tests and tools that
// press controls: a changed default moves their presses with it instead of leaving them on a
// control nothing reads.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/InputDevices.h"
#include "platform/input/Controls.h"
#include "platform/input/DirectInput.h"
#include "platform/input/InputService.h"

namespace qv::test {

// The controls of every action that delivers the code, in the table's order.
inline std::vector<input::Control> DefaultControlsOf(std::uint32_t code) {
    DIACTIONFORMATA format{};
    format.dwNumActions = kInputActionCount;
    format.rgoAction = InputActionTable;
    std::vector<input::Control> out;
    for (DWORD i = 0; i < kInputActionCount; ++i) {
        if (InputActionTable[i].uAppData != code) continue;
        for (const input::Control& c :
             input::ControlsOfAction(format, i, input::CurrentUserMap())) {
            out.push_back(c);
        }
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
