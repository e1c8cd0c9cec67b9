// The main window's commands (the wParam of WM_COMMAND) that the scenes post as well as the
// shell: the resources' menu and the game name each by this one constant.
#pragma once

#include <cstdint>

inline constexpr std::uint16_t IDM_EXIT = 105;
