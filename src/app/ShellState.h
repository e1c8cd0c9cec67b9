// The flags and handles of the program entry and the main window. Main thread only.
#pragma once

#include <cstdint>

#include "base/ShellGlobals.h"
#include "platform/common/Win32Types.h"
#include "platform/window/Window.h"

extern HINSTANCE InstanceHandle;
extern char WindowClassName[100];  // string-table entry 109
extern std::int32_t IsWindowActive;
extern std::int32_t IsInputActive;
extern std::int32_t IsDeviceLost;
extern std::int32_t InputConfigInFullScreen;
extern HACCEL AcceleratorTable;  // loaded only while windowed
