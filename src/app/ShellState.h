// The flags and handles of the program entry and the main window. Main thread only.
#pragma once

#include <cstdint>

#include "base/ShellGlobals.h"
#include "platform/common/Win32Types.h"
#include "platform/window/Window.h"

// The message loop runs while set. Defined for now with the game objects (engine/GameObject.cpp),
// which clear it when an object has no usable texture.
extern HINSTANCE InstanceHandle;
extern char WindowClassName[100];  // string-table entry 109
extern std::int32_t IsWindowActive;
extern std::int32_t IsInputActive;
extern std::int32_t IsDeviceLost;
extern std::int32_t InputConfigInFullScreen;
extern std::uint32_t LastFrameTime;  // ms stamp of the last frame that ran
extern HACCEL AcceleratorTable;      // loaded only while windowed
