// Dialog 136, the uploader: the dialog and its thread (its opening, timers and commands), and
// the boxes after it ended.
#include "highscore/Uploader.h"

#include <cstring>
#include <memory>
#include <mutex>

#include "base/BoundedCopy.h"
#include "highscore/HighScoreFiles.h"
#include "highscore/ServerMessages.h"
#include "highscore/UploaderSession.h"
#include "platform/ui/MessageBox.h"
#include "resources/Resources.h"

namespace uploader {

// Points at the session that g_opening owns while dialog 136 is open; null otherwise.
Session* g_current = nullptr;

// Work queued for a session runs only while that session is still open. A later session has a new
// serial, so a stale callback does nothing.
bool IsCurrent(std::uint64_t serial) {
    return g_current != nullptr && g_current->serial == serial;
}

// ending is set before the dialog is ended, so code that checks it already sees the session as
// ending.
void EndWith(Session& s, INT_PTR code) {
    s.ending = true;
    EndDialog(s.dialog, code);
}

void PostCommand(Session& s, int id) {
    s.ending = true;
    // IDOK ends with kResultDone. Any other id ends with the session's result as it stands when
    // the queued call runs.
    OnDialog(s, [id](Session& d) { EndWith(d, id == IDOK ? kResultDone : d.result.load()); });
}

void QueueTimer(Session& s, UINT_PTR id, UINT ms) {
    OnDialog(s, [id, ms](Session& d) { SetTimer(d.dialog, id, ms, nullptr); });
}

void QueueKillTimer(Session& s, UINT_PTR id) {
    OnDialog(s, [id](Session& d) { KillTimer(d.dialog, id); });
}

}  // namespace uploader

using namespace uploader;

namespace {

// Counts openings, so the first session gets serial 1.
std::uint64_t g_serial = 0;

// No user gives an upload. A user without a password gives kRequestRegister, and a user with one
// gives kRequestUpload. A matching command text then overrides this; a null command keeps it.
// Example: user "abc", pass "" and no command give 1.
std::uint32_t RequestFor(const char* user, const char* pass, const char* command) {
    std::uint32_t request = kRequestUpload;
    if (user[0] != '\0') request = pass[0] == '\0' ? kRequestRegister : kRequestUpload;
    if (command != nullptr) {
        if (std::strcmp(command, kCommandCreatePass) == 0) request = kRequestCreatePass;
        if (std::strcmp(command, kCommandCancelCreatePass) == 0) request = kRequestCancelCreatePass;
        if (std::strcmp(command, kCommandNetRank) == 0) request = kRequestNetRank;
    }
    return request;
}

std::unique_ptr<Session> g_opening;  // the dialog thread's opening, owned

void OnInitDialog(HWND dialog, const UploaderParam* param) {
    auto s = std::make_unique<Session>();
    s->dialog = dialog;
    s->context = param->context;
    s->serial = ++g_serial;
    // CloseConnection sets it back to 0.
    if (s->context->networkBusy != nullptr) *s->context->networkBusy = 1;
    {
        // The name and password are copied under the high-score lock into 16-byte buffers, the
        // size of the connect data's text fields.
        const std::lock_guard<std::recursive_mutex> lock(HighScoreLock());
        char user[16] = {};
        char pass[16] = {};
        CopyBounded(user, sizeof user, s->context->userName);
        CopyBounded(pass, sizeof pass, s->context->password);
        s->request = RequestFor(user, pass, param->command);
        s->connectData = BuildConnectRequest(s->request, user, pass);
    }
    // g_current must be set before the connection starts, because its callbacks check it through
    // IsCurrent and the dialog procedure.
    g_opening = std::move(s);
    g_current = g_opening.get();
    Session& session = *g_opening;
    SetDlgItemText(dialog, IDC_UPLOADBYTES, "送信済みデータ ： 0/0 Bytes");
    // If the start fails, the dialog ends at once with the session's result.
    if (StartServerConnection(session) != S_OK) EndWith(session, session.result);
}

void OnTimer(Session& s, UINT_PTR id) {
    if (id == kTimerEnum) {
        // A connection is under way, so the search's time limit no longer applies.
        if (s.connecting) {
            KillTimer(s.dialog, kTimerEnum);
            return;
        }
        // The search at the looked-up address timed out. Its enumeration is cancelled and the
        // subnet search follows; that search's own time-out leads to kResultFailed below.
        if (s.serverIpFound) {
            s.serverIpFound = false;
            KillTimer(s.dialog, kTimerEnum);
            // exchange clears the handle, so it is cancelled only once, here or in
            // CloseConnection.
            const Handle h = s.enumHandle.exchange(0);
            if (h != 0) s.client->Cancel(h);
            AppendClientLog(s, "サブネット上のサーバーに接続中...");
            if (EnumServerHosts(s, nullptr) != S_OK) EndWith(s, kResultFailed);
            return;
        }
        EndWith(s, kResultFailed);
        return;
    }
    if (id == kTimerProgress) {
        UpdateSendProgress(s);
        return;
    }
    // Any other timer is one-shot: it ends the dialog with the current result.
    KillTimer(s.dialog, id);
    EndWith(s, s.result);
}

}  // namespace

INT_PTR HighScoreUploaderDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            OnInitDialog(dialog, reinterpret_cast<const UploaderParam*>(lParam));
            return TRUE;
        case WM_TIMER:
            // Timers for any window but the current session's dialog are ignored.
            if (g_current != nullptr && g_current->dialog == dialog) OnTimer(*g_current, wParam);
            return TRUE;
        case WM_COMMAND:
            if (g_current == nullptr || g_current->dialog != dialog) return FALSE;
            if (LOWORD(wParam) == IDOK) {
                EndWith(*g_current, kResultDone);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                EndWith(*g_current, g_current->result);
                return TRUE;
            }
            return FALSE;
        case WM_DESTROY:
            if (g_current != nullptr && g_current->dialog == dialog) {
                // The connection closes before the session is freed, since CloseConnection uses
                // the session. Clearing g_current before the reset makes IsCurrent false for
                // anything still queued.
                CloseConnection(*g_current);
                g_current = nullptr;
                g_opening.reset();
            }
            return TRUE;
        default:
            return FALSE;
    }
}

std::int32_t RunUploader(HWND owner, const HighScoreDialogContext* context, const char* command) {
    if (context == nullptr) return kResultFailed;
    UploaderParam param{context, command};
    // The dialog is modal and nested, so param on this stack lives as long as the dialog does.
    const INT_PTR result =
        DialogBoxParam(&ProgramResources(), MAKEINTRESOURCE(IDD_UPLOADER), owner,
                       HighScoreUploaderDlgProc, reinterpret_cast<LPARAM>(&param));
    return static_cast<std::int32_t>(result);
}

void HandleClientResult(HWND owner, const HighScoreDialogContext* context, std::int32_t result,
                        std::int32_t fromUpload) {
    // Loops so that the result of the kCommandCreatePass run is handled like any other result.
    for (;;) {
        // Checked on each pass, since a box or a nested uploader may have let the program begin
        // tearing down.
        if (qv::ui::DialogsRefused()) return;  // teardown: nothing follows
        const char* text = nullptr;
        const char* caption = "サーバーへの接続失敗";
        switch (result) {
            case kResultFailed:
                // With fromUpload non-zero, a failure shows no box.
                if (fromUpload != 0) return;
                text =
                    "ハイスコア情報が送信できませんでした。\nしばらく時間を置いてからもう一度送信し"
                    "て下さい。";
                caption = "Upload失敗";
                break;
            case kResultNameTaken:
                text = "現在使用中のユーザー名は既に登録されています。";
                caption = "ユーザー名の重複";
                break;
            case kResultPassIssuedElsewhere:
                text = "違うユーザー名で既にパスワードが発行されています。";
                break;
            case kResultRefused20:
            case kResultRefused21:
            case kResultRefused22:
                text = "現在のユーザー情報ではサーバーに接続できません。";
                break;
            case kResultNameUnknown: {
                const int answer =
                    MessageBox(owner,
                               "現在のユーザー名で、ハイスコアサーバーにユーザー登録をしますか？\n"
                               "（接続用パスワードは自動的に発行されます。）",
                               "ハイスコアサーバー登録確認", MB_YESNO | MB_ICONQUESTION);
                // Checked again, since teardown may have begun while the question was open.
                if (qv::ui::DialogsRefused()) return;
                if (answer != IDYES) {
                    // Declining runs the uploader with the cancel command and ignores its result.
                    RunUploader(owner, context, kCommandCancelCreatePass);
                    return;
                }
                result = RunUploader(owner, context, kCommandCreatePass);
                continue;
            }
            default:
                // kResultDone and any unlisted code show nothing.
                return;
        }
        MessageBox(owner, text, caption, MB_OK | MB_ICONERROR);
        return;
    }
}
