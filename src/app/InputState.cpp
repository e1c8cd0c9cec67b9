// The input block and the direction sources.
#include "app/InputState.h"

#include "engine/PlayerGameObject.h"
#include "game/scene/SceneState.h"

InputState TheInputState;
std::int32_t AxisXDirection = 0;
std::int32_t AxisYDirection = 0;
std::int32_t PovXDirection = 0;
std::int32_t PovYDirection = 0;
// With axes reporting -1000..1000, a value of 200 or more counts as +1 and -200 or less as -1; for
// example 150 gives 0 and -250 gives -1.
std::int32_t AxisDeadZone = 200;

namespace {

// Any of these bits in the player's stateBits blocks the land button in MapStageButtons.
constexpr std::uint32_t kLandingBits = 0xF0000u;

bool InPlay() {
    return TheSceneState.scene == kScenePlay;
}

// A release outside play raises the button's flag, when the press came on the screen now up.
void Release(InputState& s, std::uint32_t i) {
    // The flag is raised only outside play, only for a button that was held, and only when it went
    // down in the current scene start; raisedIn then records that start, so
    // DropDirectionsFromBefore keeps the flag.
    if (!InPlay() && s.button[i] == 1 && s.pressedIn[i] == TheSceneState.starts) {
        s.flag[i] = 1;
        s.raisedIn[i] = TheSceneState.starts;
    }
    s.button[i] = 0;
}

void Press(InputState& s, std::uint32_t i) {
    // pressedIn is stamped only on the up-to-down edge, so a press reported again while held keeps
    // the scene start it first went down in.
    if (s.button[i] == 0) s.pressedIn[i] = TheSceneState.starts;
    s.button[i] = 1;
}

// A direction let go before the menu came up (on the screen before, in play, during the outro)
// does not move the new menu's cursor.
void DropDirectionsFromBefore(InputState& s) {
    for (std::uint32_t i = kButtonUp; i <= kButtonLeft; ++i) {
        if (s.raisedIn[i] != TheSceneState.starts) s.flag[i] = 0;
    }
}

void ClearDirectionFlags(InputState& s) {
    for (std::uint32_t i = kButtonUp; i <= kButtonLeft; ++i) s.flag[i] = 0;
}

void ToggleFocus() {
    TheSceneState.focus = TheSceneState.focus ? 0 : 1;
}

// The stage select's cursor of the focused part: the menu (1) or the stage pictures (0).
void MoveFocusedCursorBy(std::int8_t step) {
    TheSceneState.focus ? MoveMenuCursorBy(step) : MoveStageCursorBy(step);
}

// For example, with the dead zone at 200, a value of 200 gives 1, 199 gives 0 and -200 gives -1.
std::int32_t AxisDirection(std::int32_t value) {
    if (value >= AxisDeadZone) return 1;
    if (value <= -AxisDeadZone) return -1;
    return 0;
}

}  // namespace

void InputState::ClearFlags() {
    for (std::uint32_t& f : flag) f = 0;
    // Item keys 1 and 2 keep their held state, so a release of either after reactivation still
    // reaches the angler through OnItemKey.
    itemKey[ItemKeyOf(kActionItemKey3) - 1] = 0;
    itemKey[ItemKeyOf(kActionItemKey4) - 1] = 0;
    // What was let go while the devices were away never comes: every button and direction is
    // up, and one still held acts once pressed again (the devices report it only then).
    for (std::uint32_t& b : button) b = 0;
    // With every source at 0, the next report of a held stick or hat differs from it, so
    // ReportDirection presses its button anew.
    AxisXDirection = AxisYDirection = PovXDirection = PovYDirection = 0;
}

void InputState::SetButton(std::uint32_t code, std::uint8_t pressed) {
    if (!IsButtonAction(code)) return;
    const ButtonIndex i = ButtonOf(code);
    if (pressed) {
        Press(*this, i);
    } else {
        Release(*this, i);
    }
}

void InputState::OnItemKey(std::int32_t code, std::uint8_t pressed) {
    // Negative codes are rejected before the unsigned cast, which would otherwise turn them into
    // large codes.
    if (code < 0 || !IsItemKeyAction(static_cast<std::uint32_t>(code))) return;
    const std::int32_t n = ItemKeyOf(static_cast<std::uint32_t>(code));
    std::uint32_t& held = itemKey[n - 1];
    // Only edges reach the angler: a press while already held, or a release while up, just stores
    // the state. The state is stored even when there is no player.
    if (pressed && held == 0) {
        if (CurrentPlayer != nullptr) CurrentPlayer->OnItemKeyPressed(n);
    } else if (!pressed && held == 1) {
        if (CurrentPlayer != nullptr) CurrentPlayer->OnItemKeyReleased(n);
    }
    held = pressed ? 1 : 0;
}

void InputState::MapStageButtons() {
    PlayerGameObject* player = CurrentPlayer;
    for (std::uint32_t i = kButtonUp; i <= kButtonItem; ++i) {
        if (i == kButtonItem && player != nullptr) {
            // The held item is released when the item button was held last frame (itemButtonHeld)
            // and is up now, and only while the player holds something; itemButtonHeld then takes
            // this frame's state.
            if (player->heldItem != nullptr && player->itemButtonHeld != 0 && button[i] == 0) {
                player->ReleaseHeldItem();
            }
            player->itemButtonHeld = button[i];
        }
        if (i == kButtonLand && player != nullptr &&
            ((player->stateBits & kLandingBits) != 0 || player->busy != 0)) {
            // A zero button makes the flag assignment below clear the flag, so the land button
            // does nothing while any landing bit is set or the player is busy.
            button[i] = 0;
            flag[i] = 0;
        }
        // In play each flag mirrors its button's held state every frame, so a held button reaches
        // the angler on every frame it stays down.
        flag[i] = button[i] == 1 ? 1 : 0;
        raisedIn[i] = TheSceneState.starts;
    }
}

void InputState::ApplyToScene() {
    switch (TheSceneState.scene) {
        case kSceneOutro:
            // A running outro ignores directions; once it has stopped, the outro takes them as the
            // main menu does.
            if (TheSceneState.running) break;
            [[fallthrough]];
        case kSceneMainMenu:
            DropDirectionsFromBefore(*this);
            // Down or Right steps the cursor by +1, Up or Left by -1; when both kinds are flagged
            // in one frame, both calls run, in this order.
            if (flag[kButtonDown] || flag[kButtonRight]) MoveMenuCursorBy(1);
            if (flag[kButtonUp] || flag[kButtonLeft]) MoveMenuCursorBy(-1);
            // Cleared after use, so each press moves the cursor only once.
            ClearDirectionFlags(*this);
            break;
        case kSceneStageSelect:
            DropDirectionsFromBefore(*this);
            // Up and Down both toggle the focus, so both flagged in one frame toggle it twice and
            // leave it where it was.
            if (flag[kButtonUp]) ToggleFocus();
            if (flag[kButtonDown]) ToggleFocus();
            if (flag[kButtonRight]) MoveFocusedCursorBy(1);
            if (flag[kButtonLeft]) MoveFocusedCursorBy(-1);
            ClearDirectionFlags(*this);
            break;
        case kScenePlay:
            // With no player, or with the player paused, the flags are left set.
            if (CurrentPlayer == nullptr || CurrentPlayer->paused) break;
            // The angler's actions: each button's index, not its code.
            for (std::uint32_t i = kButtonTurn; i <= kButtonItem; ++i) {
                if (flag[i] == 0) continue;
                CurrentPlayer->OnActionButton(static_cast<ButtonIndex>(i));
                // Cleared after delivery; in play MapStageButtons raises the flag again next frame
                // while the button is still held.
                flag[i] = 0;
            }
            break;
        default:
            break;
    }
}

void ReportDirection(std::int32_t* source, ButtonIndex negativeButton, ButtonIndex positiveButton,
                     std::int32_t direction) {
    const std::int32_t before = *source;
    // A stick reported again where it is held presses nothing anew.
    if (before == direction) return;
    // For example, a source at -1 that now reports +1 releases the negative button, presses the
    // positive one and stores +1.
    if (before != 0) Release(TheInputState, before < 0 ? negativeButton : positiveButton);
    if (direction != 0) Press(TheInputState, direction < 0 ? negativeButton : positiveButton);
    *source = direction;
}

void OnLateralAxis(std::int32_t value) {
    ReportDirection(&AxisXDirection, kButtonLeft, kButtonRight, AxisDirection(value));
}

void OnMoveAxis(std::int32_t value) {
    ReportDirection(&AxisYDirection, kButtonUp, kButtonDown, AxisDirection(value));
}

void SetHorizontalDirection(std::int32_t dir) {
    ReportDirection(&PovXDirection, kButtonLeft, kButtonRight, dir);
}

void SetVerticalDirection(std::int32_t dir) {
    ReportDirection(&PovYDirection, kButtonUp, kButtonDown, dir);
}

void OnPovHat(std::uint32_t angle) {
    // Centred: both hat directions are let go.
    if (angle == 0xFFFFFFFFu) {
        SetHorizontalDirection(0);
        SetVerticalDirection(0);
        return;
    }
    // Exactly right (9000) or exactly left (27000) lets go of the vertical direction.
    if (angle == 9000 || angle == 27000) {
        if (PovYDirection != 0) SetVerticalDirection(0);
    }
    // For example, 4500 (up and right) holds the right direction here and the up direction below,
    // since it is under 9000.
    if (angle > 0 && angle < 18000) {
        SetHorizontalDirection(1);
    } else if (angle > 18000) {
        SetHorizontalDirection(-1);
    }
    // Exactly up (0) or exactly down (18000) lets go of the horizontal direction.
    if (angle == 0 || angle == 18000) {
        if (PovXDirection != 0) SetHorizontalDirection(0);
    }
    if (angle > 9000 && angle < 27000) {
        SetVerticalDirection(1);
    } else if (angle < 9000 || angle > 27000) {
        SetVerticalDirection(-1);
    }
}

void LetGoOfDirectionSources() {
    const struct {
        std::int32_t* source;
        ButtonIndex negative;
        ButtonIndex positive;
    } sources[] = {{&AxisXDirection, kButtonLeft, kButtonRight},
                   {&AxisYDirection, kButtonUp, kButtonDown},
                   {&PovXDirection, kButtonLeft, kButtonRight},
                   {&PovYDirection, kButtonUp, kButtonDown}};
    for (const auto& s : sources) {
        // The button is zeroed directly rather than through Release, so no flag is raised and
        // pressedIn is left as it was.
        if (*s.source != 0) TheInputState.button[*s.source < 0 ? s.negative : s.positive] = 0;
        *s.source = 0;
    }
}
