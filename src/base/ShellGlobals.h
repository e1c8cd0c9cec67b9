// The shell's globals that every layer reads: the data folders, the main window, the sound
// setting, the modal flag and the time of the last frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/common/Win32Types.h"

inline constexpr std::size_t kMaxPath = 260;

extern char BaseDirectory[kMaxPath];  // the game folder; root of data paths
// Where the files the game writes lie ("Setting.txt", the high-score files, "Debug.txt"): the
// game folder itself, or the player's own folder when the game runs installed.
extern char PlayerDirectory[kMaxPath];
extern char TempDirectory[kMaxPath];  // the run's private temporary folder, ending in "/"
extern HWND MainWindowHandle;         // owner of boxes; null before the window exists
extern std::int32_t CpuHasSse;
extern std::int32_t IsRunning;   // the message loop runs while non-zero
extern std::int32_t SoundLevel;  // the setting; the sound manager reads its low 8 bits
// The bubble setting (0 to 10) and the factor of bubbles per burst it gives; read by the game.
extern std::int32_t BubblePopLevel;
extern float BubblePopFactor;
// Set while a modal window (a worker dialog, the input configuration) is over the game: the
// sprites are drawn dimmed.
extern std::uint8_t IsModal;
// The one writer of IsModal, for the shell and the scenes alike; returns the new value.
std::uint8_t SetModalFlag(std::uint8_t value);
extern std::uint32_t LastFrameTime;  // ms stamp of the last frame that ran; a scene load resets it

// Copies text into one of the folders above; false (and nothing changed) when too long.
bool SetShellFolder(char (&folder)[kMaxPath], const char* text);
