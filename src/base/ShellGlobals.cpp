#include "base/ShellGlobals.h"

#include <cstring>

char BaseDirectory[kMaxPath] = {};
char TempDirectory[kMaxPath] = {};
HWND MainWindowHandle = nullptr;
std::int32_t CpuHasSse = 0;
std::int32_t IsRunning = 1;

bool SetShellFolder(char (&folder)[kMaxPath], const char* text) {
    const std::size_t n = std::strlen(text);
    if (n >= kMaxPath) return false;
    std::memcpy(folder, text, n + 1);
    return true;
}
