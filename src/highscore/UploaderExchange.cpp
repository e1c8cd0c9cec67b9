// Dialog 136's exchange with the server, on the client's dispatch thread: the connect, the
// upload of "HighScore.dat", the server's tables, ranks and credentials, and the refusals.
#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "base/BoundedCopy.h"
#include "highscore/AccountFile.h"
#include "highscore/HighScoreFiles.h"
#include "highscore/ServerMessages.h"
#include "highscore/UploaderSession.h"
#include "platform/protect/Protector.h"
#include "platform/text/Cp932.h"
#include "platform/ui/MessageBox.h"

namespace uploader {

namespace {

constexpr UINT kConnectMs = 20000;
constexpr UINT kProgressMs = 1000;
constexpr UINT kTablesWaitMs = 30000;  // for the server's tables after an upload
// The message is 8 bytes plus the file. The expected traffic is compared with bytes sent plus
// bytes received in UpdateSendProgress, so it counts the upload twice, once each way, plus 52. A
// file of N bytes gives 2 × (8 + N) + 52.
constexpr std::uint32_t kUploadMessageSize = 8 + kLocalHighScoreFileSize;
constexpr std::uint32_t kExpectedTrafficBytes = 2 * kUploadMessageSize + 52;
constexpr std::uint32_t kSendGuaranteed = 0x28;
constexpr std::uint32_t kSendOnProcess = 0x0C;

// Returns the client's result and writes the send's handle only when the caller passes somewhere
// to put it.
Result Send(Session& s, const MessageBytes& message, std::uint32_t flags,
            std::uintptr_t context = 0, Handle* handle = nullptr) {
    Handle h = 0;
    const Result r = s.client->Send(message, flags, context, h);
    if (handle != nullptr) *handle = h;
    return r;
}

HRESULT SendHighScoreFile(Session& s) {
    // Both the accepted-message path and the kSendTables message reach this. A second request on
    // the same session returns S_OK without sending anything.
    if (s.uploading.exchange(true)) return S_OK;  // one upload per connection
    AppendClientLog(s, "サーバーへハイスコア情報を送信中...");
    MessageBytes file;
    {
        // This is the same recursive lock that StoreServerCredentials holds while it rewrites the
        // settings.
        const std::lock_guard<std::recursive_mutex> lock(HighScoreLock());
        std::ifstream in(BasePath(kLocalHighScoreFile), std::ios::binary);
        if (!in) return E_FAIL;
        // One byte more than the expected size is asked for, so gcount equals the size only for a
        // file of exactly that length. A file of size + 5 bytes reads size + 1 and fails, and a
        // shorter file fails too.
        file.resize(kLocalHighScoreFileSize + 1);
        in.read(reinterpret_cast<char*>(file.data()), static_cast<std::streamsize>(file.size()));
        if (static_cast<std::size_t>(in.gcount()) != kLocalHighScoreFileSize) return E_FAIL;
        file.resize(kLocalHighScoreFileSize);
    }
    std::unique_ptr<MessageBytes> buffer;
    try {
        // An allocation failure while building the message queues an error box on the dialog's
        // thread and ends the upload.
        buffer = std::make_unique<MessageBytes>(BuildUploadMessage(file));
    } catch (const std::bad_alloc&) {
        QueueBox(s, "送信データをヒープ化出来ませんでした。", "SendData", MB_OK | MB_ICONERROR);
        return E_FAIL;
    }
    Handle h = 0;
    const Result r = Send(s, *buffer, kSendOnProcess, 0, &h);
    // Any result other than kOk or kPending is returned as the HRESULT, and the buffer is freed
    // here.
    if (!IsPending(r)) return static_cast<HRESULT>(r);
    {
        // The buffer stays in the session until OnSendComplete sees this send's handle and resets
        // it under the same mutex.
        std::lock_guard lock(s.mutex);
        s.uploadBuffer = std::move(buffer);
    }
    s.sendHandle = h;
    // A nonzero expected value lets the progress timer draw. FinishSendProgress sets it back to 0.
    s.expected = kExpectedTrafficBytes;
    QueueTimer(s, kTimerProgress, kProgressMs);
    return S_OK;
}

std::string CredentialsNotice(const std::string& user) {
    // If the name cannot be converted from CP932, the notice shows an empty name.
    const std::optional<std::string> shown = qv::text::Cp932ToUtf8(user);
    return "ハイスコアサーバー接続用のパスワードが更新されました。\nユーザー名 ： " +
           shown.value_or(std::string());
}

// Checks, writes "Setting.txt", then the memory; a refusal or a failed rewrite changes nothing.
HRESULT StoreServerCredentials(Session& s, const ServerMessage& m, bool* changed) {
    *changed = false;
    // Both fields are checked before anything is written, so a refusal leaves the file and the
    // memory as they were.
    if (!IsStorableAccountText(m.user) || !IsStorableAccountText(m.pass)) return E_FAIL;
    const HighScoreDialogContext& c = *s.context;
    const std::lock_guard<std::recursive_mutex> lock(HighScoreLock());
    // Identical credentials succeed with changed left false, so there is no rewrite and no notice.
    if (m.user == c.userName && m.pass == c.password) return S_OK;
    // A null protect folder is passed on as an empty string.
    const qv::protect::Protector protector(c.protectFolder != nullptr ? c.protectFolder : "");
    const std::optional<std::string> sealed = protector.Protect(m.pass);
    if (!sealed) return E_FAIL;
    if (!RewriteAccountFile(BasePath(kSettingsFile), m.user, *sealed)) return E_FAIL;
    CopyBounded(c.userName, c.fieldSize, m.user.c_str());
    CopyBounded(c.password, c.fieldSize, m.pass.c_str());
    *changed = true;
    return S_OK;
}

void OnAccepted(Session& s, const ServerMessage& m) {
    // The server's player id is recorded first, so a later kMsgDestroyPlayer for that id ends the
    // dialog.
    s.serverPlayerId = m.playerId;
    s.hasServerPlayer = true;
    switch (m.code) {
        case kAcceptNewCredentials: {
            // Credentials are only taken when this opening asked for a new password. Otherwise the
            // message is dropped.
            if (s.request != kRequestCreatePass) return;
            bool changed = false;
            if (StoreServerCredentials(s, m, &changed) != S_OK) {
                PostCommand(s, IDCANCEL);
                return;
            }
            // The acknowledgement goes out before the notice, because RunTimedMessageBox holds
            // this dispatch thread for up to its wait. Its result is not checked.
            Send(s, BuildMessage({kMsgCredentialsStored}), kSendGuaranteed);
            if (changed) {
                RunTimedMessageBox(s, s.dialog, CredentialsNotice(m.user), "接続情報更新",
                                   MB_OK | MB_ICONINFORMATION);
            }
            return;
        }
        case kAcceptSendTables:
            if (SendHighScoreFile(s) != S_OK) PostCommand(s, IDCANCEL);
            return;
        case kAcceptNetRank:
            AppendClientLog(s, "最新のネットランクを確認しています...");
            // Only kOk or kPending count as sent. Anything else cancels the dialog.
            if (!IsPending(Send(s, BuildMessage({kMsgAcknowledge, kAckNetRank}), kSendGuaranteed)))
                PostCommand(s, IDCANCEL);
            return;
        default:
            return;
    }
}

void OnTables(Session& s, const ServerMessage& m) {
    // The tables must look like a high-score file image before they are written atomically.
    // Failing either step cancels the dialog and leaves the tables timer running.
    const bool stored = IsHighScoreFileImage(m.tables.data(), m.tables.size()) &&
                        WriteFileAtomically(BasePath(kServerHighScoreFile),
                                            MessageBytes(m.tables.begin(), m.tables.end()));
    if (!stored) {
        PostCommand(s, IDCANCEL);
        return;
    }
    // The tables timer, queued after the upload completed, is stopped only once the tables are
    // stored.
    QueueKillTimer(s, kTimerTables);
    LoadServerHighScores();
    AppendClientLog(s, "最新のネットランクを確認しています...");
    const Result r = Send(s, BuildMessage({kMsgAcknowledge, kAckTablesStored}),
                          kSendGuaranteed | qv::net::kSendSync);
    // This send is synchronous, so only kOk counts. A pending result cancels here, unlike the
    // IsPending checks elsewhere.
    if (r != qv::net::kOk) PostCommand(s, IDCANCEL);
}

void OnRanks(Session& s, const ServerMessage& m) {
    AppendClientLog(s, "最新のネットランクを受信...");
    QueueKillTimer(s, kTimerTables);
    // This draws the final progress and zeroes the expected size.
    FinishSendProgress(s);
    const std::string lines = RankLines(m.ranks);
    // If there are no rank lines, no box is shown, and the dialog still ends with OK.
    if (!lines.empty()) {
        RunTimedMessageBox(s, s.dialog, "あなたののネットランクは以下のとおりです。\n\n" + lines,
                           "ネットランクの受信", MB_OK | MB_ICONINFORMATION);
    }
    PostCommand(s, IDOK);
}

void OnServerMessage(Session& s, const MessageBytes& data) {
    const ServerMessage m = ParseServerMessage(data);
    switch (m.kind) {
        case ServerMessage::Kind::kAccepted:
            OnAccepted(s, m);
            break;
        case ServerMessage::Kind::kSendTables:
            if (SendHighScoreFile(s) != S_OK) PostCommand(s, IDCANCEL);
            break;
        case ServerMessage::Kind::kTables:
            OnTables(s, m);
            break;
        case ServerMessage::Kind::kRanks:
            OnRanks(s, m);
            break;
        case ServerMessage::Kind::kRefused:
            // Only refusal codes 1 and 2 show a box, and ShowRefusal shows each code at most once
            // per opening.
            if (m.code == 1 || m.code == 2) ShowRefusal(s, m.code);
            break;
        case ServerMessage::Kind::kIgnored:
            break;
    }
}

void OnSendComplete(Session& s, const ClientEvent& e) {
    // Only the upload's own send is handled here. A zero handle never matches.
    if (e.handle != 0 && e.handle == s.sendHandle) {
        {
            std::lock_guard lock(s.mutex);
            // The upload buffer is released whether the send succeeded or failed.
            s.uploadBuffer.reset();
        }
        if (e.result == qv::net::kOk) {
            AppendClientLog(s, "ハイスコア情報を送信しました...");
            AppendClientLog(s, "最新のサーバーハイスコアを受信しています...");
            if (IsPending(Send(s, BuildMessage({kMsgUploadDone}), kSendGuaranteed))) {
                QueueTimer(s, kTimerTables, kTablesWaitMs);
            } else {
                PostCommand(s, IDCANCEL);
            }
        } else if (e.result != qv::net::kErrUserCancel) {
            PostCommand(s, IDCANCEL);
        }
    }
    // Whichever of the three handles equals the event's handle is cleared. The compare-exchange
    // leaves a handle that has since been replaced untouched. For example, e.handle == sendHandle
    // zeroes sendHandle alone.
    for (auto* h : {&s.enumHandle, &s.connectHandle, &s.sendHandle}) {
        Handle expected = e.handle;
        if (expected != 0) h->compare_exchange_strong(expected, 0);
    }
}

void ConnectToServer(Session& s, const qv::net::HostAddress& host) {
    AppendClientLog(s, "サーバーへ接続しています...");
    Handle h = 0;
    // The handle is stored, and the 20 s connect timer started, only when the connect is pending.
    const Result r = s.client->Connect(host, s.playerName,
                                       MessageBytes(s.connectData.begin(), s.connectData.end()), h);
    if (IsPending(r)) {
        s.connectHandle = h;
        QueueTimer(s, kTimerConnect, kConnectMs);
    } else {
        // Nothing else would end the dialog: the enumeration is over.
        PostCommand(s, IDCANCEL);
    }
}

}  // namespace

void OnClientEvent(Session& s, const ClientEvent& e) {
    // Once the end is decided or the dialog is closing, every event is dropped.
    if (s.ending || s.closing) return;
    switch (e.id) {
        case qv::net::kMsgConnectComplete:
            // The connect timer is stopped on success and on failure alike.
            QueueKillTimer(s, kTimerConnect);
            s.connectHandle = 0;
            if (e.result == qv::net::kOk) {
                AppendClientLog(s, "サーバーとの接続に成功しました...");
            } else {
                AppendClientLog(s, "サーバーとの接続に失敗しました...");
                std::int32_t code = kResultFailed;
                // The code is read little-endian from the first four bytes. Shorter data keeps
                // kResultFailed. The bytes 0A 00 00 00 give 10, which is then turned into
                // kResultFailed.
                if (e.data.size() >= 4) {
                    code = static_cast<std::int32_t>(static_cast<std::uint32_t>(e.data[0]) |
                                                     e.data[1] << 8 | e.data[2] << 16 |
                                                     static_cast<std::uint32_t>(e.data[3]) << 24);
                }
                // 10 is a refused registration and 1 would read as done: both failed.
                if (code == 10 || code == kResultDone) code = kResultFailed;
                // The result is stored before the Cancel is posted.
                s.result = code;
                PostCommand(s, IDCANCEL);
            }
            break;
        case qv::net::kMsgDestroyPlayer:
            AppendClientLog(s, "サーバー接続の切断...");
            // Only the server's own player ends the dialog, and only after an accepted message has
            // named it.
            if (s.hasServerPlayer && e.playerId == s.serverPlayerId) PostCommand(s, IDCANCEL);
            break;
        case qv::net::kMsgEnumHostsResponse: {
            // Answers from further hosts are ignored after the first.
            if (s.connecting.exchange(true)) break;  // one connect
            QueueKillTimer(s, kTimerEnum);
            Handle h = 0;
            {
                // The handle is taken under the mutex that guards the search's start, so a search
                // still being started cannot hide its handle.
                std::lock_guard lock(s.enumMutex);
                h = s.enumHandle.exchange(0);
            }
            // The search still running is cancelled outside the lock, so that it reports no more
            // hosts.
            if (h != 0) s.client->Cancel(h);
            AppendClientLog(s, "サーバーが見つかりました...");
            ConnectToServer(s, e.host);
            break;
        }
        case qv::net::kMsgReceive:
            OnServerMessage(s, e.data);
            break;
        case qv::net::kMsgSendComplete:
            OnSendComplete(s, e);
            break;
        case qv::net::kMsgTerminateSession:
            AppendClientLog(s, "サーバー接続の切断...");
            // A terminated session always cancels the dialog, whatever stage the exchange had
            // reached.
            PostCommand(s, IDCANCEL);
            break;
        default:
            break;
    }
}

}  // namespace uploader
