// The program entry's and the main window's flags and handles.
#include "app/ShellState.h"

HINSTANCE InstanceHandle = nullptr;
char WindowClassName[100] = {};
std::int32_t IsWindowActive = 0;
std::int32_t IsInputActive = 0;
std::int32_t IsDeviceLost = 0;
std::int32_t InputConfigInFullScreen = 0;
HACCEL AcceleratorTable = nullptr;
