// The program's resources: string table, accelerators, the about dialog and the icons.
#pragma once

#include <cstdint>

#include "platform/common/Resources.h"

inline constexpr std::uint16_t IDS_APP_TITLE = 103;
inline constexpr std::uint16_t IDC_ZEMBORA = 109;  // the class-name string and the accelerators
inline constexpr std::uint16_t IDD_ABOUTBOX = 103;
inline constexpr std::uint16_t IDI_ZEMBORA = 107;
inline constexpr std::uint16_t IDI_SMALL = 108;
inline constexpr std::uint16_t IDM_ABOUT = 104;
inline constexpr std::uint16_t IDM_EXIT = 105;

// The program's module: what its instance handle points at.
const ModuleResources& ProgramResources();
