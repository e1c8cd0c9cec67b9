// The program's resources as data.
#include "resources/Resources.h"

namespace {

constexpr StringResource kStrings[] = {
    {IDS_APP_TITLE, "Quorvanta"},
    {IDC_ZEMBORA, "ZEMBORA"},
};

constexpr AcceleratorEntry kAccelerators109[] = {
    {FALT, '?', IDM_ABOUT},
    {FALT, '/', IDM_ABOUT},
};

constexpr AcceleratorTable kAccelerators[] = {
    {IDC_ZEMBORA, kAccelerators109},
};

constexpr ControlTemplate kAboutControls[] = {
    {ControlKind::kIcon, -1, "", IDI_ZEMBORA, 14, 14, 21, 20},
    {ControlKind::kStatic, -1, "Quorvanta Version 1.0", 0, 42, 18, 119, 8},
    {ControlKind::kDefPushButton, IDOK, "OK", 0, 130, 41, 50, 14},
};

constexpr DialogTemplate kDialogs[] = {
    {IDD_ABOUTBOX, "バージョン情報", 187, 62, "Noto Sans CJK JP", 9, kAboutControls},
};

// A fish on a disc of water, on the line.
constexpr PaletteEntry kIconPalette[] = {
    {'b', 0xFF1B4F8Cu},  // rim
    {'w', 0xFF4FA3E0u},  // water
    {'o', 0xFFF29A2Eu},  // fish
    {'k', 0xFF101010u},  // eye
    {'l', 0xFFF4F4F4u},  // line
};

constexpr std::string_view kIcon107Rows[] = {
    "............bbbbbbbb............", ".........bbbbbbbbbbbbbb.........",
    ".......bbbbbbwwwwwwbbbbbb.......", "......bbbbwwwwwwwwwwwwbbbb......",
    ".....bbbwlwwwwwwwwwwwwwwbbb.....", "....bbbwwlwwwwwwwwwwwwwwwbbb....",
    "...bbbwwwlwwwwwwwwwwwwwwwwbbb...", "..bbbwwwwlwwwwwwwwwwwwwwwwwbbb..",
    "..bbwwwwwlwwwwwwwwwwwwwwwwwwbb..", ".bbbwwwwwlwwwwwwwwwwwwwwwwwwbbb.",
    ".bbwwwwwwlwwwwwwwwwwwwwwwwwwwbb.", ".bbwwwwwwwwwooooowwwwwwwwwwowbb.",
    "bbbwwwwwwooooooooooowwwwwwoowbbb", "bbwwwwwooooooooooooooowwwooowwbb",
    "bbwwwwookkkooooooooooowwoooowwbb", "bbwwwwookkkooooooooooooooooowwbb",
    "bbwwwwoooooooooooooooooooooowwbb", "bbwwwwoooooooooooooooowwoooowwbb",
    "bbwwwwwooooooooooooooowwwooowwbb", "bbbwwwwwwooooooooooowwwwwwoowbbb",
    ".bbwwwwwwwwwooooowwwwwwwwwwowbb.", ".bbwwwwwwwwwwwwwwwwwwwwwwwwwwbb.",
    ".bbbwwwwwwwwwwwwwwwwwwwwwwwwbbb.", "..bbwwwwwwwwwwwwwwwwwwwwwwwwbb..",
    "..bbbwwwwwwwwwwwwwwwwwwwwwwbbb..", "...bbbwwwwwwwwwwwwwwwwwwwwbbb...",
    "....bbbwwwwwwwwwwwwwwwwwwbbb....", ".....bbbwwwwwwwwwwwwwwwwbbb.....",
    "......bbbbwwwwwwwwwwwwbbbb......", ".......bbbbbbwwwwwwbbbbbb.......",
    ".........bbbbbbbbbbbbbb.........", "............bbbbbbbb............",
};
constexpr std::string_view kIcon108Rows[] = {
    ".....bbbbbb.....", "...bbbwwwwbbb...", "..bblwwwwwwwbb..", ".bbwlwwwwwwwwbb.",
    ".bwwlwwwwwwwwwb.", "bbwwlwwwwwwwwwbb", "bwwwkkoooowwwowb", "bwwokkooooowoowb",
    "bwwokkooooowoowb", "bwwwoooooowwwowb", "bbwwwwwwwwwwwwbb", ".bwwwwwwwwwwwwb.",
    ".bbwwwwwwwwwwbb.", "..bbwwwwwwwwbb..", "...bbbwwwwbbb...", ".....bbbbbb.....",
};

constexpr IconResource kIcons[] = {
    {IDI_ZEMBORA, 32, kIcon107Rows, kIconPalette},
    {IDI_SMALL, 16, kIcon108Rows, kIconPalette},
};

constexpr ModuleResources kProgram{kStrings, kAccelerators, kDialogs, kIcons};

}  // namespace

const ModuleResources& ProgramResources() {
    return kProgram;
}
