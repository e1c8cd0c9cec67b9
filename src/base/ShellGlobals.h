// The shell's globals that every layer reads: the data folders and the main window.
// The program entry fills them at start-up; nothing else writes them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/common/Win32Types.h"

inline constexpr std::size_t kMaxPath = 260;

extern char BaseDirectory[kMaxPath];  // the working folder at start-up; root of data paths
extern char TempDirectory[kMaxPath];  // the run's private temporary folder, ending in "/"
extern HWND MainWindowHandle;         // owner of boxes; null before the window exists
extern std::int32_t CpuHasSse;
extern std::int32_t IsRunning;  // the message loop runs while non-zero

// Copies text into BaseDirectory or TempDirectory; false (and nothing changed) when too long.
bool SetShellFolder(char (&folder)[kMaxPath], const char* text);
