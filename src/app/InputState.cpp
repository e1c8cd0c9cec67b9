// The input block and the direction sources.
#include "app/InputState.h"

#include "engine/GameServices.h"
#include "engine/PlayerGameObject.h"
#include "game/scene/SceneState.h"

InputState TheInputState;
std::int32_t AxisXDirection = 0;
std::int32_t AxisYDirection = 0;
std::int32_t PovXDirection = 0;
std::int32_t PovYDirection = 0;
std::int32_t AxisDeadZone = 200;

namespace {

constexpr std::uint32_t kLandingBits = 0xF0000u;
// The buttons of the four directions.
constexpr std::uint32_t kUpButton = 1;
constexpr std::uint32_t kDownButton = 2;
constexpr std::uint32_t kRightButton = 3;
constexpr std::uint32_t kLeftButton = 4;

bool InPlay() {
    return TheSceneState.scene == kScenePlay;
}

// A release outside play raises the button's flag, when the press came on the screen now up.
void Release(InputState& s, std::uint32_t i) {
    if (!InPlay() && s.button[i] == 1 && s.pressedIn[i] == TheSceneState.starts) {
        s.flag[i] = 1;
        s.raisedIn[i] = TheSceneState.starts;
    }
    s.button[i] = 0;
}

void Press(InputState& s, std::uint32_t i) {
    if (s.button[i] == 0) s.pressedIn[i] = TheSceneState.starts;
    s.button[i] = 1;
}

void ReleaseButton(std::uint32_t n) {
    if (n < 1 || n > 8) return;
    Release(TheInputState, n - 1);
}

// A direction let go before the menu came up (on the screen before, in play, during the outro)
// does not move the new menu's cursor.
void DropDirectionsFromBefore(InputState& s) {
    for (std::uint32_t i = 0; i < 4; ++i) {
        if (s.raisedIn[i] != TheSceneState.starts) s.flag[i] = 0;
    }
}

std::int32_t AxisDirection(std::int32_t value) {
    if (value >= AxisDeadZone) return 1;
    if (value <= -AxisDeadZone) return -1;
    return 0;
}

}  // namespace

void InputState::ClearFlags() {
    for (std::uint32_t& f : flag) f = 0;
    itemKey[2] = 0;
    itemKey[3] = 0;
    // What was let go while the devices were away never comes: every button and direction is
    // up, and one still held acts once pressed again (the devices report it only then).
    for (std::uint32_t& b : button) b = 0;
    AxisXDirection = AxisYDirection = PovXDirection = PovYDirection = 0;
}

void InputState::SetButton(std::uint32_t code, std::uint8_t pressed) {
    if (code < 1 || code > 8) return;
    const std::uint32_t i = code - 1;
    if (pressed) {
        Press(*this, i);
    } else {
        Release(*this, i);
    }
}

void InputState::OnItemKey(std::int32_t code, std::uint8_t pressed) {
    const std::int32_t n = code - 15;
    if (n < 1 || n > 4) return;
    std::uint32_t& held = itemKey[n - 1];
    if (pressed && held == 0) {
        TheGameServices.onItemKeyPressed(CurrentPlayer, n);
    } else if (!pressed && held == 1) {
        TheGameServices.onItemKeyReleased(CurrentPlayer, n);
    }
    held = pressed ? 1 : 0;
}

void InputState::MapStageButtons() {
    PlayerGameObject* player = CurrentPlayer;
    for (std::uint32_t n = 1; n <= 8; ++n) {
        const std::uint32_t i = n - 1;
        if (n == 8 && player != nullptr) {
            if (player->heldItem != nullptr && player->itemButtonHeld != 0 && button[i] == 0) {
                TheGameServices.releaseHeldItem(player);
            }
            player->itemButtonHeld = button[i];
        }
        if (n == 6 && player != nullptr &&
            ((player->stateBits & kLandingBits) != 0 || player->busy != 0)) {
            button[i] = 0;
            flag[i] = 0;
        }
        flag[i] = button[i] == 1 ? 1 : 0;
        raisedIn[i] = TheSceneState.starts;
    }
}

void InputState::ApplyToScene() {
    switch (TheSceneState.scene) {
        case kSceneOutro:
            if (TheSceneState.running) break;
            [[fallthrough]];
        case kSceneMainMenu:
            DropDirectionsFromBefore(*this);
            if (flag[1] || flag[2]) MoveMenuCursorBy(1);
            if (flag[0] || flag[3]) MoveMenuCursorBy(-1);
            flag[0] = flag[1] = flag[2] = flag[3] = 0;
            break;
        case kSceneStageSelect:
            DropDirectionsFromBefore(*this);
            if (flag[0]) TheSceneState.focus = TheSceneState.focus ? 0 : 1;
            if (flag[1]) TheSceneState.focus = TheSceneState.focus ? 0 : 1;
            if (flag[2]) TheSceneState.focus ? MoveMenuCursorBy(1) : MoveStageCursorBy(1);
            if (flag[3]) TheSceneState.focus ? MoveMenuCursorBy(-1) : MoveStageCursorBy(-1);
            flag[0] = flag[1] = flag[2] = flag[3] = 0;
            break;
        case kScenePlay:
            if (CurrentPlayer == nullptr || CurrentPlayer->paused) break;
            for (std::uint32_t n = 5; n <= 8; ++n) {
                if (flag[n - 1] == 0) continue;
                TheGameServices.onActionButton(CurrentPlayer, static_cast<std::uint8_t>(n - 1));
                flag[n - 1] = 0;
            }
            break;
        default:
            break;
    }
}

void ReportDirection(std::int32_t* source, std::uint32_t negativeButton,
                     std::uint32_t positiveButton, std::int32_t direction) {
    const std::int32_t before = *source;
    // A stick reported again where it is held presses nothing anew.
    if (before == direction) return;
    if (before != 0) ReleaseButton(before < 0 ? negativeButton : positiveButton);
    if (direction != 0) Press(TheInputState, (direction < 0 ? negativeButton : positiveButton) - 1);
    *source = direction;
}

void OnLateralAxis(std::int32_t value) {
    ReportDirection(&AxisXDirection, kLeftButton, kRightButton, AxisDirection(value));
}

void OnMoveAxis(std::int32_t value) {
    ReportDirection(&AxisYDirection, kUpButton, kDownButton, AxisDirection(value));
}

void SetHorizontalDirection(std::int32_t dir) {
    ReportDirection(&PovXDirection, kLeftButton, kRightButton, dir);
}

void SetVerticalDirection(std::int32_t dir) {
    ReportDirection(&PovYDirection, kUpButton, kDownButton, dir);
}

void OnPovHat(std::uint32_t angle) {
    if (angle == 0xFFFFFFFFu) {
        SetHorizontalDirection(0);
        SetVerticalDirection(0);
        return;
    }
    if (angle == 9000 || angle == 27000) {
        if (PovYDirection != 0) SetVerticalDirection(0);
    }
    if (angle > 0 && angle < 18000) {
        SetHorizontalDirection(1);
    } else if (angle > 18000) {
        SetHorizontalDirection(-1);
    }
    if (angle == 0 || angle == 18000) {
        if (PovXDirection != 0) SetHorizontalDirection(0);
    }
    if (angle > 9000 && angle < 27000) {
        SetVerticalDirection(1);
    } else if (angle < 9000 || angle > 27000) {
        SetVerticalDirection(-1);
    }
}
