// The input configuration screen: a modal dialog of our own listing the actions by name, each
// that is not fixed with an edit field of the controls that serve it ("I, Pad A"); the player
// types key or control names, or presses a control while a field's "入力" button waits for it:
// a key or a mouse button on the screen itself (Esc ends the wait), a pad's control anywhere.
// Keys are shown and typed by the names the keyboard layout in use gives them and kept by their
// places. A control another action has, pressed or typed, is moved only when the player says
// so; OK refuses a field whose text names no control.
#pragma once

#include <cstdint>

#include "platform/common/Resources.h"
#include "platform/input/DirectInput.h"

inline constexpr std::uint16_t kInputConfigDialogId = 140;
// Control ids: the edit of action i is kInputEditBase + i, its capture button kInputCaptureBase +
// i.
inline constexpr std::int32_t kInputEditBase = 1100;
inline constexpr std::int32_t kInputCaptureBase = 1200;
inline constexpr std::int32_t kInputDefaultsButton = 1300;
// The line under the buttons that says what a waiting action waits for.
inline constexpr std::int32_t kInputPromptText = 1301;

// The screen's template and the module it lives in.
const ModuleResources& InputConfigResources();

// The screen as the input service runs it; false when the player cancels.
bool RunInputConfigScreen(const qv::input::ConfigureRequest& request, qv::input::UserMap& map);
