// Dialogs 130 (the tables) and 132 (the name entry), run on the dialog worker.
#include "highscore/HighScoreDialogs.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "base/BoundedCopy.h"
#include "base/GameSystem.h"
#include "highscore/HighScoreFiles.h"
#include "highscore/PlayResult.h"
#include "highscore/Uploader.h"
#include "platform/fs/System.h"
#include "platform/ui/MessageBox.h"
#include "resources/Resources.h"

// Which tables the list shows: nonzero the local ones, 0 the server's. The radio buttons set it,
// and each set-up of dialog 130 puts it back to 1.
std::int32_t ShowLocalHighScores = 1;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// The context of the dialog being shown (one worker at a time).
const HighScoreDialogContext* g_context = nullptr;

const char* const kStageNames[] = {"Easy", "Normal", "Hard"};

// Stages 1 to 3 have a name; any other stage gives an empty string, so the congratulation message
// then names none.
const char* StageName(std::uint8_t stage) {
    return stage >= 1 && stage <= 3 ? kStageNames[stage - 1] : "";
}

// The wParam of a selection change on control id. The set-up routines send it so that the list
// fills through the dialog procedure, the same way a choice by the user would fill it.
WPARAM SelChange(int id) {
    return MAKEWPARAM(static_cast<std::uint16_t>(id), static_cast<std::uint16_t>(CBN_SELCHANGE));
}

// Shows the context's stored name and password in the edits, converted to UTF-8 under the
// high-score lock. It does nothing until WM_INITDIALOG has set the context.
void FillAccountEdits(HWND dialog) {
    if (g_context == nullptr) return;
    const Lock lock(HighScoreLock());
    SetDlgItemText(dialog, IDC_USERNAME,
                   NameToUtf8(g_context->userName, g_context->fieldSize).c_str());
    SetDlgItemText(dialog, IDC_PASSWORD,
                   NameToUtf8(g_context->password, g_context->fieldSize).c_str());
}

// Both combos must have a selection; while either returns a negative index, the list is left as it
// is. The stage combo's index i stands for stage i + 1 in FillHighScoreList.
void RefillHighScoreList(HWND dialog) {
    const int stage = ComboGetCurSel(dialog, IDC_STAGE);
    const int kind = ComboGetCurSel(dialog, IDC_RECORDKIND);
    if (stage < 0 || kind < 0) return;
    FillHighScoreList(dialog, static_cast<std::int8_t>(stage), static_cast<std::uint32_t>(kind));
}

// The button is disabled for the whole run and enabled again on every path. Nothing is sent unless
// ReadServerUserFields accepts the edits. Upload passes a null command with 1, and net rank passes
// kCommandNetRank with 0.
void OnUploadOrNetRank(HWND dialog, int button) {
    EnableDlgItem(dialog, button, FALSE);
    if (ReadServerUserFields(dialog) != 0) {
        if (button == IDC_UPLOAD) {
            HandleClientResult(dialog, g_context, RunUploader(dialog, g_context, nullptr), 1);
        } else if (g_context->password[0] == '\0') {
            MessageBox(dialog, "接続用パスワードが空です。", "Quorvanta", MB_OK | MB_ICONERROR);
        } else {
            HandleClientResult(dialog, g_context, RunUploader(dialog, g_context, kCommandNetRank),
                               0);
        }
    }
    // A registration may have changed the password; stale edits would copy it back.
    FillAccountEdits(dialog);
    RefillHighScoreList(dialog);
    EnableDlgItem(dialog, button, TRUE);
}

// Adds one row per record of the given kind from table t. Each loop stops at the smaller of the
// table's own count and the fixed slot count, so a count larger than its array is cut to the
// array. cells is scratch space that each row reuses.
void AddRows(HWND dialog, std::uint32_t kind, const HighScoreTable& t, std::string* cells) {
    switch (kind) {
        case kRecordKindScore:
            // Ranks are 1-based: row r shows rank r + 1.
            for (std::size_t r = 0; r < t.rowCount && r < kHighScoreRows; ++r) {
                const std::size_t n = ScoreRowCells(static_cast<std::int32_t>(r + 1), t.score[r],
                                                    t.name[r], t.stats[r], cells);
                AddScoreListRow(dialog, kind, cells, n);
            }
            break;
        case kRecordKindCombo:
            // A record is known by its level, not by its slot.
            for (std::size_t i = 0; i < t.comboCount && i < kComboSlots; ++i) {
                AddScoreListRow(dialog, kind, cells,
                                ComboRowCells(t.combos[i].level, t.combos[i], cells));
            }
            break;
        case kRecordKindCatch:
        // Catch and paralysis records share one loop; only the count and the record array differ.
        case kRecordKindParalysis: {
            const bool catches = kind == kRecordKindCatch;
            const std::size_t count = catches ? t.catchCount : t.paralysisCount;
            const CountRecord* records = catches ? t.catchRecords : t.paralysisRecords;
            for (std::size_t i = 0; i < count && i < kCountSlots; ++i) {
                AddScoreListRow(dialog, kind, cells, CountRowCells(kind, records[i], cells));
            }
            break;
        }
        // An unknown kind adds no rows.
        default:
            break;
    }
}

// What both procedures do alike outside WM_COMMAND: the initialisation with the shell's
// context, the close box (ends with the low word of wParam) and the list's header clicks.
INT_PTR SharedMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, void (*init)(HWND)) {
    // WM_INITDIALOG keeps lParam as the context for every later message, then runs the set-up of
    // the dialog being shown.
    switch (message) {
        case WM_INITDIALOG:
            g_context = reinterpret_cast<const HighScoreDialogContext*>(lParam);
            init(dialog);
            return FALSE;  // the set-up placed the keyboard itself
        case WM_CLOSE:
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        case WM_NOTIFY:
            return OnScoreListNotify(dialog, lParam);
        default:
            return FALSE;
    }
}

}  // namespace

// Prepares the list for the kind outside the lock, then adds the rows of every table whose stage
// is stageIndex + 1 and sorts them. Several tables with the same stage all contribute.
void FillHighScoreList(HWND dialog, std::int8_t stageIndex, std::uint32_t kind) {
    PrepareScoreList(dialog, kind, ScoreListOwner::kHighScoreDialog);
    const Lock lock(HighScoreLock());
    // The server file is read only in the server view and only while the server tables are empty,
    // so tables already loaded are not read again. If that load returns 0, the prepared list stays
    // empty.
    if (ShowLocalHighScores == 0 && ServerHighScores.Empty() && LoadServerHighScores() == 0) {
        return;  // no server file: an empty list, unsorted
    }
    const HighScoreTables& shown = ShowLocalHighScores != 0 ? LocalHighScores : ServerHighScores;
    std::string cells[kMaxScoreListColumns];
    for (const HighScoreTable& t : shown.list) {
        if (t.stage == stageIndex + 1) AddRows(dialog, kind, t, cells);
    }
    SortScoreList(dialog);
}

// Reloads the local tables under the lock on every opening. If there are none, it returns at once,
// leaving both combos empty and the list unbound.
void InitHighScoreDialog(HWND dialog) {
    ShowLocalHighScores = 1;  // the radio it sets below
    {
        const Lock lock(HighScoreLock());
        LocalHighScores.Clear();
        TheGameSystem.LoadHighScores(&LocalHighScores);
        if (LocalHighScores.Empty()) return;
        int position = 0;
        for ([[maybe_unused]] const HighScoreTable& t : LocalHighScores.list) {
            const std::string label =
                position < 3 ? kStageNames[position] : std::to_string(position + 1);
            ComboAddString(dialog, IDC_STAGE, label.c_str());
            ++position;
        }
    }
    for (const char* label : kRecordKindLabels) ComboAddString(dialog, IDC_RECORDKIND, label);
    BindScoreList(dialog, g_context, ScoreListOwner::kHighScoreDialog);
    LimitDlgItemText(dialog, IDC_USERNAME, kAccountTypedBytes);
    LimitDlgItemText(dialog, IDC_PASSWORD, kAccountTypedBytes);
    FillAccountEdits(dialog);
    ComboSetCurSel(dialog, IDC_STAGE, 0);
    ComboSetCurSel(dialog, IDC_RECORDKIND, 0);
    // Goes through HighScoreDlgProc, which refills with both selections now at 0.
    // ShowLocalHighScores is already 1, so the first fill shows the local tables even though the
    // radio is checked only afterwards.
    SendDlgMessage(dialog, WM_COMMAND, SelChange(IDC_STAGE), 0);
    CheckRadioButton(dialog, IDC_LOCALSCORES, IDC_SERVERSCORES, IDC_LOCALSCORES);
    SetDlgItemFocus(dialog, IDC_STAGE);
}

// Copies both edits into the context's fields, converted and capped at kAccountTypedBytes. It
// returns 1 on success and 0 without a context, or when the converted name is shorter than
// kMinUserNameBytes, after a message box. An empty password passes here.
std::int32_t ReadServerUserFields(HWND dialog) {
    if (g_context == nullptr) return 0;
    char text[256];
    GetDlgItemText(dialog, IDC_USERNAME, text, sizeof text);
    const std::string user = Utf8ToName(text, kAccountTypedBytes);
    if (user.size() < kMinUserNameBytes) {
        char message[256];
        std::snprintf(message, sizeof message,
                      "ユーザー名が最低文字数に達していません。\n最低文字数は%dです。",
                      static_cast<int>(kMinUserNameBytes));
        MessageBox(dialog, message, "文字数エラー", MB_OK | MB_ICONERROR);
        return 0;
    }
    GetDlgItemText(dialog, IDC_PASSWORD, text, sizeof text);
    const std::string password = Utf8ToName(text, kAccountTypedBytes);
    // The lock is held only for the copies, so it is never held while the message box above is
    // shown.
    const Lock lock(HighScoreLock());
    CopyBounded(g_context->userName, g_context->fieldSize, user.c_str());
    CopyBounded(g_context->password, g_context->fieldSize, password.c_str());
    return 1;
}

// Every message but WM_COMMAND goes to SharedMessage with this dialog's set-up. Each control
// reacts only to its own notification code and returns FALSE otherwise.
INT_PTR HighScoreDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_COMMAND)
        return SharedMessage(dialog, message, wParam, lParam, InitHighScoreDialog);
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    switch (id) {
        case IDOK:
        case IDCANCEL:
            EndDialog(dialog, id);
            return TRUE;
        case IDC_LOCALSCORES:
        case IDC_SERVERSCORES:
            if (code != BN_CLICKED) return FALSE;
            ShowLocalHighScores = id == IDC_LOCALSCORES ? 1 : 0;
            RefillHighScoreList(dialog);
            return TRUE;
        case IDC_STAGE:
        case IDC_RECORDKIND:
            if (code != CBN_SELCHANGE) return FALSE;
            RefillHighScoreList(dialog);
            return TRUE;
        case IDC_UPLOAD:
        case IDC_NETRANK:
            // The server buttons do nothing until WM_INITDIALOG has set a context.
            if (code != BN_CLICKED || g_context == nullptr) return FALSE;
            OnUploadOrNetRank(dialog, id);
            return TRUE;
        default:
            return FALSE;
    }
}

// Lists only this play's results: one score row with the play's rank, plus only those combo, catch
// and paralysis entries flagged as new records.
void FillNameEntryList(HWND dialog, std::uint32_t kind) {
    PrepareScoreList(dialog, kind, ScoreListOwner::kNameEntryDialog);
    const Lock lock(HighScoreLock());
    const PlayResult& p = ThePlayResult;
    std::string cells[kMaxScoreListColumns];
    switch (kind) {
        case kRecordKindScore:
            AddScoreListRow(dialog, kind, cells,
                            ScoreRowCells(p.rank, p.score, p.previousName, p.stats, cells));
            break;
        case kRecordKindCombo:
            for (std::size_t i = 0; i < p.comboCount && i < kComboSlots; ++i) {
                const ComboRecord& r = p.combos[i].record;
                if (p.combos[i].newRecord != 0) {
                    AddScoreListRow(dialog, kind, cells, ComboRowCells(r.level, r, cells));
                }
            }
            break;
        case kRecordKindCatch:
        case kRecordKindParalysis: {
            const bool catches = kind == kRecordKindCatch;
            const std::size_t count = catches ? p.catchCount : p.paralysisCount;
            const PendingCount* entries = catches ? p.catchRecords : p.paralysisRecords;
            for (std::size_t i = 0; i < count && i < kCountSlots; ++i) {
                if (entries[i].newRecord != 0) {
                    AddScoreListRow(dialog, kind, cells,
                                    CountRowCells(kind, entries[i].record, cells));
                }
            }
            break;
        }
        default:
            break;
    }
    SortScoreList(dialog);
}

// The kind combo gets only the kinds this play achieved, in label order. Its first entry is then
// selected and a selection change is sent, so NameEntryDlgProc fills the list. The name edit
// starts with the system's user name.
void InitNameEntryDialog(HWND dialog) {
    {
        const Lock lock(HighScoreLock());
        const PlayResult& p = ThePlayResult;
        char message[256];
        std::snprintf(message, sizeof message,
                      "おめでとうございます！！！\n%sｽﾃｰｼﾞで、ﾊｲｽｺｱを記録しました！！",
                      StageName(p.stage));
        SetDlgItemText(dialog, IDC_MESSAGE, message);
        // The entries are indexed like kRecordKindLabels, so achieved[k] decides whether label k
        // is added.
        const bool achieved[kRecordKindCount] = {p.ranked != 0, p.HasNewCombo(),
                                                 p.HasNewCatchRecord(), p.HasNewParalysisRecord()};
        for (std::uint32_t k = 0; k < kRecordKindCount; ++k) {
            if (achieved[k]) ComboAddString(dialog, IDC_RECORDKIND, kRecordKindLabels[k]);
        }
    }
    BindScoreList(dialog, g_context, ScoreListOwner::kNameEntryDialog);
    ComboSetCurSel(dialog, IDC_RECORDKIND, 0);
    SendDlgMessage(dialog, WM_COMMAND, SelChange(IDC_RECORDKIND), 0);
    LimitDlgItemText(dialog, IDC_NAME, kPlayerNameBytes);
    SetDlgItemText(dialog, IDC_NAME, qv::fs::UserName().c_str());
    SetDlgItemFocus(dialog, IDC_NAME);
}

INT_PTR NameEntryDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // The close box commits nothing.
    if (message != WM_COMMAND)
        return SharedMessage(dialog, message, wParam, lParam, InitNameEntryDialog);
    const int id = LOWORD(wParam);
    // The name is copied into the play result and committed within one hold of the lock. The
    // dialog returns IDOK only when CommitToTable returned nonzero, and IDCANCEL otherwise.
    if (id == IDOK) {
        char text[256];
        GetDlgItemText(dialog, IDC_NAME, text, sizeof text);
        const std::string name = Utf8ToName(text, kPlayerNameBytes);
        std::int32_t saved = 0;
        {
            const Lock lock(HighScoreLock());
            CopyRecordName(ThePlayResult.name, name.c_str());
            saved = ThePlayResult.CommitToTable();
        }
        EndDialog(dialog, saved != 0 ? IDOK : IDCANCEL);
        return TRUE;
    }
    if (id == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    // The combo holds only the achieved kinds, so its index is not the kind; the selected text is
    // matched against kRecordKindLabels to find the kind.
    if (id == IDC_RECORDKIND && HIWORD(wParam) == CBN_SELCHANGE) {
        const std::string selected =
            ComboGetText(dialog, IDC_RECORDKIND, ComboGetCurSel(dialog, IDC_RECORDKIND));
        for (std::uint32_t k = 0; k < kRecordKindCount; ++k) {
            if (selected == kRecordKindLabels[k]) {
                FillNameEntryList(dialog, k);
                return TRUE;
            }
        }
        return TRUE;  // no match does nothing
    }
    // Other commands are left to the default dialog handling.
    return FALSE;
}
