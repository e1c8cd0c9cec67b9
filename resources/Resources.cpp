// The program's resources as data.
#include "resources/Resources.h"

namespace {

// Each string id maps to its text; IDC_ZEMBORA also keys the accelerator table below.
constexpr StringResource kStrings[] = {
    {IDS_APP_TITLE, "Quorvanta"},
    {IDC_ZEMBORA, "ZEMBORA"},
};

// Both entries send IDM_ABOUT with FALT, one for the '?' key and one for '/'.
constexpr AcceleratorEntry kAccelerators109[] = {
    {FALT, '?', IDM_ABOUT},
    {FALT, '/', IDM_ABOUT},
};

// Binds the table above to IDC_ZEMBORA, the same id that the string table names.
constexpr AcceleratorTable kAccelerators[] = {
    {IDC_ZEMBORA, kAccelerators109},
};

// Each row gives the kind, control id, text, an icon id, then position and size and an optional
// style; only the icon row sets an icon id, here IDI_ZEMBORA.
constexpr ControlTemplate kAboutControls[] = {
    {ControlKind::kIcon, -1, "", IDI_ZEMBORA, 14, 14, 21, 20},
    {ControlKind::kStatic, -1, "Quorvanta Version 1.0", 0, 42, 18, 119, 8},
    {ControlKind::kDefPushButton, IDOK, "OK", 0, 130, 41, 50, 14},
};

// The sixteen controls include IDC_RECORDKIND and IDC_SCORELIST, whose ids recur in the name-entry
// dialog; the password edit alone carries kStylePassword.
constexpr ControlTemplate kHighScoreControls[] = {
    {ControlKind::kGroupBox, -1, "サーバー接続設定", 0, 7, 7, 269, 48},
    {ControlKind::kEdit, IDC_USERNAME, "", 0, 12, 17, 107, 13},
    {ControlKind::kEdit, IDC_PASSWORD, "", 0, 166, 17, 105, 13, kStylePassword},
    {ControlKind::kPushButton, IDC_UPLOAD, "送信(&D)", 0, 125, 17, 34, 14},
    {ControlKind::kStatic, -1, "ユーザー名 ：", 0, 13, 36, 78, 9},
    {ControlKind::kPushButton, IDC_NETRANK, "ネットランクの確認(&R)", 0, 99, 33, 87, 14},
    {ControlKind::kStatic, -1, "パスワード ：", 0, 232, 36, 42, 9},
    {ControlKind::kGroupBox, -1, "ハイスコアの選択", 0, 7, 56, 269, 24},
    {ControlKind::kRadioButton, IDC_LOCALSCORES, "ローカルハイスコア(&L)", 0, 12, 67, 80, 10},
    {ControlKind::kRadioButton, IDC_SERVERSCORES, "サーバーハイスコア(&S)", 0, 94, 67, 77, 10},
    {ControlKind::kStatic, -1, "ステージ選択：", 0, 5, 87, 48, 10, kStyleRightAligned},
    {ControlKind::kComboBox, IDC_STAGE, "", 0, 57, 84, 63, 64},
    {ControlKind::kStatic, -1, "記録の選択：", 0, 145, 87, 44, 11, kStyleRightAligned},
    {ControlKind::kComboBox, IDC_RECORDKIND, "", 0, 194, 84, 82, 64},
    {ControlKind::kListView, IDC_SCORELIST, "", 0, 7, 102, 269, 110, kStyleClickableHeaders},
    {ControlKind::kDefPushButton, IDOK, "&OK", 0, 226, 218, 50, 14},
};

// IDC_MESSAGE starts with empty text; unlike the high-score dialog this one has both a Cancel
// button and a default OK.
constexpr ControlTemplate kNameEntryControls[] = {
    {ControlKind::kStatic, IDC_MESSAGE, "", 0, 7, 10, 269, 23},
    {ControlKind::kStatic, -1, "名前を入力してください。", 0, 7, 36, 147, 8},
    {ControlKind::kStatic, -1, "記録の選択：", 0, 194, 36, 44, 10, kStyleRightAligned},
    {ControlKind::kEdit, IDC_NAME, "", 0, 7, 46, 172, 15},
    {ControlKind::kComboBox, IDC_RECORDKIND, "", 0, 194, 47, 82, 64},
    {ControlKind::kListView, IDC_SCORELIST, "", 0, 7, 66, 269, 61, kStyleClickableHeaders},
    {ControlKind::kPushButton, IDCANCEL, "&Cancel", 0, 167, 132, 50, 14},
    {ControlKind::kDefPushButton, IDOK, "&OK", 0, 226, 132, 50, 14},
};

// No default button: Enter does nothing while an upload runs.
constexpr ControlTemplate kUploaderControls[] = {
    {ControlKind::kEdit, IDC_UPLOADLOG, "", 0, 7, 7, 237, 54, kStyleMultiLine | kStyleReadOnly},
    {ControlKind::kProgressBar, IDC_UPLOADBAR, "", 0, 7, 65, 237, 12},
    {ControlKind::kStatic, IDC_UPLOADBYTES, "", 0, 7, 83, 171, 12},
    {ControlKind::kPushButton, IDCANCEL, "キャンセル", 0, 194, 81, 50, 14},
};

// Each dialog gives its id, title, width, height, font name and size, and controls. The flood
// bench finds the uploader window by exactly its title here, so changing that text breaks the
// bench. IDD_HIGHSCORE and IDD_NAMEENTRY share one title, so a title alone does not tell them
// apart.
constexpr DialogTemplate kDialogs[] = {
    {IDD_ABOUTBOX, "バージョン情報", 187, 62, "Noto Sans CJK JP", 9, kAboutControls},
    {IDD_HIGHSCORE, "Quorvanta - ﾊｲｽｺｱ", 283, 239, "Noto Sans CJK JP", 8, kHighScoreControls},
    {IDD_NAMEENTRY, "Quorvanta - ﾊｲｽｺｱ", 283, 153, "Noto Sans CJK JP", 8, kNameEntryControls},
    {IDD_UPLOADER, "Quorvanta - HighScoreUploader", 251, 102, "Noto Sans CJK JP", 8,
     kUploaderControls},
};

// A fish on a disc of water, on the line.
constexpr PaletteEntry kIconPalette[] = {
    {'b', 0xFF1B4F8Cu},  // rim
    {'w', 0xFF4FA3E0u},  // water
    {'o', 0xFFF29A2Eu},  // fish
    {'k', 0xFF101010u},  // eye
    {'l', 0xFFF4F4F4u},  // line
};

// These are 32 rows of 32 characters, matching the 32 given with them in kIcons; each letter picks
// a palette colour, and '.' is not among the palette's letters.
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
// The small icon is 16 rows of 16 characters in the same palette.
constexpr std::string_view kIcon108Rows[] = {
    ".....bbbbbb.....", "...bbbwwwwbbb...", "..bblwwwwwwwbb..", ".bbwlwwwwwwwwbb.",
    ".bwwlwwwwwwwwwb.", "bbwwlwwwwwwwwwbb", "bwwwkkoooowwwowb", "bwwokkooooowoowb",
    "bwwokkooooowoowb", "bwwwoooooowwwowb", "bbwwwwwwwwwwwwbb", ".bwwwwwwwwwwwwb.",
    ".bbwwwwwwwwwwbb.", "..bbwwwwwwwwbb..", "...bbbwwwwbbb...", ".....bbbbbb.....",
};

// Each icon gives its id, its size, its rows and its palette; for both entries the size equals the
// row count and each row's length.
constexpr IconResource kIcons[] = {
    {IDI_ZEMBORA, 32, kIcon107Rows, kIconPalette},
    {IDI_SMALL, 16, kIcon108Rows, kIconPalette},
};

// Gathers the four tables into the one object that ProgramResources hands out.
constexpr ModuleResources kProgram{kStrings, kAccelerators, kDialogs, kIcons};

}  // namespace

// Returns a reference to a constexpr object at namespace scope, so it stays valid for the whole
// run and every call gives the same object.
const ModuleResources& ProgramResources() {
    return kProgram;
}
