// The shell's shared globals, defined once here for every layer.
#include "base/ShellGlobals.h"

#include <cstring>

char BaseDirectory[kMaxPath] = {};
char PlayerDirectory[kMaxPath] = {};
char TempDirectory[kMaxPath] = {};
HWND MainWindowHandle = nullptr;
std::int32_t CpuHasSse = 0;
// Starts at 1; the message loop runs until something sets it to 0, as EndOnFatalReadError does.
std::int32_t IsRunning = 1;
std::int32_t SoundLevel = 0;
std::int32_t BubblePopLevel = 0;
float BubblePopFactor = 0.0f;
std::uint8_t IsModal = 0;
std::uint32_t LastFrameTime = 0;

std::uint8_t SetModalFlag(std::uint8_t value) {
    IsModal = value;
    return IsModal;
}

bool SetShellFolder(char (&folder)[kMaxPath], const char* text) {
    const std::size_t n = std::strlen(text);
    // Room must stay for the terminator: 259 characters fit, while 260 are refused and the folder
    // keeps its old text.
    if (n >= kMaxPath) return false;
    std::memcpy(folder, text, n + 1);
    return true;
}
