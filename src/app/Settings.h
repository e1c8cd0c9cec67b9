// The settings of "Setting.txt": globals of the shell, filled once at start-up.
#pragma once

#include <cstdint>
#include <string>

#include "base/DebugLog.h"
#include "base/ShellGlobals.h"

inline constexpr char kSettingsFileName[] = "Setting.txt";
inline constexpr std::size_t kUrlFieldSize = 256;
inline constexpr std::size_t kAccountFieldSize = 16;

extern std::int32_t GetDh;
extern std::int32_t Eula;
extern std::int32_t ShowFps;
extern std::int32_t FullScreen;
extern std::uint32_t PriorityClass;
extern char IpUrlDomain[kUrlFieldSize];
extern char IpUrlDir[kUrlFieldSize];
extern char HsUserName[kAccountFieldSize];
extern char HsPass[kAccountFieldSize];

// Windows priority classes, as the settings name them.
inline constexpr std::uint32_t IDLE_PRIORITY_CLASS = 0x40;
inline constexpr std::uint32_t BELOW_NORMAL_PRIORITY_CLASS = 0x4000;
inline constexpr std::uint32_t NORMAL_PRIORITY_CLASS = 0x20;
inline constexpr std::uint32_t ABOVE_NORMAL_PRIORITY_CLASS = 0x8000;
inline constexpr std::uint32_t HIGH_PRIORITY_CLASS = 0x80;
inline constexpr std::uint32_t REALTIME_PRIORITY_CLASS = 0x100;

std::uint32_t PriorityLevelToClass(std::int32_t level);
void SetBubblePopLevel(std::int32_t level);

// The folder of the per-user key that protects the stored password; the user's config
// folder unless a test sets its own.
void SetProtectFolder(std::string folder);
const std::string& ProtectFolder();
