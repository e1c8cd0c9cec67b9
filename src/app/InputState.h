// The per-frame input block: eight buttons with their release edges, four item keys, and how
// they reach the menus or the angler in each scene.
#pragma once

#include <cstdint>

#include "engine/InputActions.h"

class InputState {
  public:
    // On activation changes: zeroes the eight flags and the held states of item keys 3 and 4,
    // and lets every button and direction source go without a flag.
    void ClearFlags();
    // Button code kActionUp to kActionItem: held in the play scene; elsewhere a release of a
    // held button sets its flag.
    void SetButton(std::uint32_t code, std::uint8_t pressed);
    // Item key codes kActionItemKey1 to kActionItemKey4 (play scene).
    void OnItemKey(std::int32_t code, std::uint8_t pressed);
    // Play scene, after polling: the item button, the land button's block, flags = held states.
    void MapStageButtons();
    void ApplyToScene();

    // By ButtonIndex; item key n at n - 1.
    std::uint32_t button[kButtonCount] = {};
    std::uint32_t flag[kButtonCount] = {};
    std::uint32_t itemKey[kItemKeyCount] = {};
    // The scene start (`SceneState::starts`) in which each flag was raised: a menu takes only
    // the flags raised since it came up.
    std::uint32_t raisedIn[kButtonCount] = {};
    // The scene start in which each button went down: one held as a screen comes up is let go
    // there without a flag, so it acts only once pressed again.
    std::uint32_t pressedIn[kButtonCount] = {};
};

extern InputState TheInputState;

// The four direction sources: the direction each last reported (-1, 0, +1).
extern std::int32_t AxisXDirection;
extern std::int32_t AxisYDirection;
extern std::int32_t PovXDirection;
extern std::int32_t PovYDirection;
// An axis value whose magnitude is below it counts as centred.
extern std::int32_t AxisDeadZone;

// One rule for every source: the button of the previous direction is released (with its flag
// outside the play scene), the new one held.
void ReportDirection(std::int32_t* source, ButtonIndex negativeButton, ButtonIndex positiveButton,
                     std::int32_t direction);
// The axes of codes 201 (lateral) and 202 (move), -1000..1000.
void OnLateralAxis(std::int32_t value);
void OnMoveAxis(std::int32_t value);
void SetHorizontalDirection(std::int32_t dir);
void SetVerticalDirection(std::int32_t dir);
// Hundredths of a degree clockwise from up; 0xFFFFFFFF centred.
void OnPovHat(std::uint32_t angle);
// A pad pulled out never reports its stick's or hat's return to rest: the buttons the four
// sources hold are let go without a flag (the player let go of nothing) and the sources centred.
void LetGoOfDirectionSources();
