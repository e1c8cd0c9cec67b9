// The actions' one set of names, from the input devices to the angler: the codes the action
// table gives each action, the eight buttons they hold by their index in the input block, and
// the conversions between the two.
#pragma once

#include <cstdint>

// Action codes (the application data of each action).
enum InputAction : std::uint32_t {
    kActionUp = 1,  // button 1 ... button 8
    kActionDown = 2,
    kActionRight = 3,
    kActionLeft = 4,
    kActionTurn = 5,
    kActionLand = 6,
    kActionDischarge = 7,
    kActionItem = 8,
    kActionExit = 10,
    kActionMenuExit = 11,
    kActionItemKey1 = 16,  // item key 1 ... item key 4
    kActionItemKey2 = 17,
    kActionItemKey3 = 18,
    kActionItemKey4 = 19,
    kActionWheel = 103,
    kActionLateralAxis = 201,
    kActionMoveAxis = 202,
    kActionPov = 301,
    kActionDecide = 1000,
    kActionPause = 1001,
};

// The eight buttons by their index in the input block: the button of action code n is index
// n - 1 (ButtonOf). The angler's action button receives this index, so the turn (code 5) is
// its action 4. In play the flags of the first four are the angler's direction inputs.
enum ButtonIndex : std::uint8_t {
    kButtonUp,    // raise the bait
    kButtonDown,  // lower the bait
    kButtonRight,
    kButtonLeft,
    kButtonTurn,
    kButtonLand,
    kButtonDischarge,
    kButtonItem,
};

inline constexpr std::uint32_t kButtonCount = kButtonItem + 1;
inline constexpr std::uint32_t kItemKeyCount = kActionItemKey4 - kActionItemKey1 + 1;

constexpr bool IsButtonAction(std::uint32_t code) {
    return code >= kActionUp && code <= kActionItem;
}

constexpr ButtonIndex ButtonOf(std::uint32_t buttonCode) {
    return static_cast<ButtonIndex>(buttonCode - kActionUp);
}

constexpr InputAction ActionOf(ButtonIndex button) {
    return static_cast<InputAction>(static_cast<std::uint32_t>(button) + kActionUp);
}

// The item keys are numbered 1 to 4 (the angler's item slots): the code less 15.
constexpr bool IsItemKeyAction(std::uint32_t code) {
    return code >= kActionItemKey1 && code <= kActionItemKey4;
}

constexpr std::int32_t ItemKeyOf(std::uint32_t itemKeyCode) {
    return static_cast<std::int32_t>(itemKeyCode - kActionItemKey1) + 1;
}
