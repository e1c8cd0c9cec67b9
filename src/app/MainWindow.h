// The main window: its class, its creation, its procedure and the about box.
#pragma once

#include <cstdint>

#include "platform/common/Win32Types.h"

ATOM RegisterMainWindowClass(HINSTANCE instance);
// 1 on success, 0 when the window cannot be created.
std::int32_t CreateMainWindow(HINSTANCE instance, int showCommand);
// False when the priority class is refused (the box has been shown then).
bool ApplyProcessPriority();
LRESULT MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

inline constexpr std::int32_t kClientWidth = 640;
inline constexpr std::int32_t kClientHeight = 480;
