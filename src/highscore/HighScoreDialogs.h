// The high-score dialogs: 130 shows the local or the server tables and holds the server
// account; 132 takes the name of a play that made a record and commits it. Both run on the
// shell's dialog worker; their parameter is a HighScoreDialogContext.
#pragma once

#include <cstdint>

#include "highscore/ScoreList.h"
#include "platform/ui/Dialog.h"

// Dialog 130 shows the local tables (1) or the server's (0).
extern std::int32_t ShowLocalHighScores;

INT_PTR HighScoreDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR NameEntryDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

void InitHighScoreDialog(HWND dialog);
void InitNameEntryDialog(HWND dialog);
void FillHighScoreList(HWND dialog, std::int8_t stageIndex, std::uint32_t kind);
void FillNameEntryList(HWND dialog, std::uint32_t kind);
// 1 when the user name (at least 4 bytes) was accepted and both fields were stored.
std::int32_t ReadServerUserFields(HWND dialog);

inline constexpr std::size_t kMinUserNameBytes = 4;
inline constexpr std::size_t kAccountTypedBytes = 15;
inline constexpr std::size_t kPlayerNameBytes = 14;
