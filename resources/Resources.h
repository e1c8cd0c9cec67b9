// The program's resources: string table, accelerators, the about dialog and the icons.
#pragma once

#include <cstdint>

#include "base/WindowCommands.h"
#include "platform/common/Resources.h"

inline constexpr std::uint16_t IDS_APP_TITLE = 103;
inline constexpr std::uint16_t IDC_ZEMBORA = 109;  // the class-name string and the accelerators
inline constexpr std::uint16_t IDD_ABOUTBOX = 103;
inline constexpr std::uint16_t IDI_ZEMBORA = 107;
inline constexpr std::uint16_t IDI_SMALL = 108;
inline constexpr std::uint16_t IDM_ABOUT = 104;

// The high-score table (130) and name-entry (132) dialogs and their controls.
inline constexpr std::uint16_t IDD_HIGHSCORE = 130;
inline constexpr std::uint16_t IDD_NAMEENTRY = 132;
inline constexpr std::int32_t IDC_UPLOAD = 4;
inline constexpr std::int32_t IDC_NETRANK = 6;
inline constexpr std::int32_t IDC_STAGE = 1000;
inline constexpr std::int32_t IDC_RECORDKIND = 1002;
inline constexpr std::int32_t IDC_NAME = 1003;
inline constexpr std::int32_t IDC_MESSAGE = 1004;
inline constexpr std::int32_t IDC_SCORELIST = 1005;
inline constexpr std::int32_t IDC_USERNAME = 1023;
inline constexpr std::int32_t IDC_PASSWORD = 1024;
inline constexpr std::int32_t IDC_LOCALSCORES = 1025;
inline constexpr std::int32_t IDC_SERVERSCORES = 1026;

// The uploader (136), nested in the table dialog: its log, bar and byte count.
inline constexpr std::uint16_t IDD_UPLOADER = 136;
inline constexpr std::int32_t IDC_UPLOADLOG = 1020;
inline constexpr std::int32_t IDC_UPLOADBAR = 1021;
inline constexpr std::int32_t IDC_UPLOADBYTES = 1022;

// The program's module: what its instance handle points at.
const ModuleResources& ProgramResources();
