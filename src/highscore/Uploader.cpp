// Dialog 136, the uploader: finding the server, uploading and downloading the tables.
#include "highscore/Uploader.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <new>
#include <optional>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/BoundedCopy.h"
#include "base/ShellGlobals.h"
#include "highscore/AccountFile.h"
#include "highscore/HighScoreFiles.h"
#include "highscore/ServerAddress.h"
#include "highscore/ServerMessages.h"
#include "platform/protect/Protector.h"
#include "platform/text/Cp932.h"
#include "platform/ui/MessageBox.h"
#include "platform/window/Clock.h"
#include "resources/Resources.h"

namespace {

using qv::net::ClientEvent;
using qv::net::Handle;
using qv::net::Result;

constexpr UINT_PTR kTimerEnum = 1;
constexpr UINT_PTR kTimerConnect = 2;
constexpr UINT_PTR kTimerTables = 3;
constexpr UINT_PTR kTimerProgress = 4;
constexpr UINT kEnumWithAddressMs = 30000;
constexpr UINT kEnumSubnetMs = 5000;
constexpr UINT kConnectMs = 20000;
constexpr UINT kProgressMs = 1000;
constexpr UINT kTablesWaitMs = 30000;  // for the server's tables after an upload
constexpr std::uint32_t kUploadMessageSize = 8 + kLocalHighScoreFileSize;
constexpr std::uint32_t kExpectedTrafficBytes = 2 * kUploadMessageSize + 52;
constexpr std::uint32_t kSendGuaranteed = 0x28;
constexpr std::uint32_t kSendOnProcess = 0x0C;
constexpr std::size_t kLogMax = 1023;
constexpr char kPlayerName[] = "QVClient";
constexpr char kApplicationName[] = "QuorvantaHighScoreClient";

UploaderSettings& Settings() {
    static UploaderSettings settings;
    return settings;
}

bool IsPending(Result r) {
    return r == qv::net::kOk || r == qv::net::kPending;
}

// The refused-upload boxes of one opening: one open at a time and each code once. They run on
// a box thread (MessageBox.h), so the dialog's connection and timers go on; owned by the dialog,
// they keep the user's clicks from it until answered. They may outlive the opening.
struct RefusalBoxes {
    std::mutex mutex;
    std::uint32_t shownCodes = 0;  // one bit per code
    int waiting = 0;               // boxes due once the open one is closed
    bool open = false;
};

// One opening of the dialog. Made at WM_INITDIALOG, dropped after the connection is closed;
// the client's handler reaches the dialog only through work queued for its thread, which
// checks that its opening is still the current one.
struct Session {
    HWND dialog = nullptr;
    const HighScoreDialogContext* context = nullptr;
    std::uint64_t serial = 0;
    std::uint32_t request = kRequestUpload;
    std::array<std::uint8_t, kConnectRequestSize> connectData{};
    std::string playerName = kPlayerName;

    std::atomic<std::int32_t> result{kResultFailed};
    std::atomic<std::uint32_t> expected{0};
    // The end is decided (an answer taken, Cancel, a failure, a timer): what the server sends
    // after it shows nothing.
    std::atomic<bool> ending{false};
    std::atomic<bool> closing{false};
    std::atomic<bool> connecting{false};  // one connect
    std::atomic<bool> uploading{false};   // one upload
    bool serverIpFound = false;           // dialog thread
    bool onSubnet = false;                // dialog thread
    std::mutex enumMutex;  // the search's start and its handle, before its answer is handled
    std::atomic<Handle> enumHandle{0};
    std::atomic<Handle> connectHandle{0};
    std::atomic<Handle> sendHandle{0};
    std::atomic<bool> hasServerPlayer{false};
    std::atomic<std::uint32_t> serverPlayerId{0};

    std::unique_ptr<qv::net::Client> client;
    std::unique_ptr<qv::net::LobbiedApplication> lobby;
    std::unique_ptr<qv::net::ClientWizard> wizard;

    std::mutex mutex;  // the log, its refresh and the upload's buffer
    std::string log;
    bool refreshQueued = false;  // the dialog's thread will show the log as it then stands
    std::unique_ptr<MessageBytes> uploadBuffer;

    std::shared_ptr<RefusalBoxes> refusals = std::make_shared<RefusalBoxes>();

    // The address lookup; last, so that it is stopped and waited for before the rest goes.
    std::jthread lookup;
};

// The dialog thread's current opening.
Session* g_current = nullptr;
std::uint64_t g_serial = 0;

bool IsCurrent(std::uint64_t serial) {
    return g_current != nullptr && g_current->serial == serial;
}

// Runs fn on the dialog's thread for this opening only; never waits.
template <class Fn>
void OnDialog(Session& s, Fn fn) {
    const std::uint64_t serial = s.serial;
    Session* target = &s;
    qv::ui::RunOnDialogThread(s.dialog, [serial, target, fn] {
        if (IsCurrent(serial)) fn(*target);
    });
}

void EndWith(Session& s, INT_PTR code) {
    s.ending = true;
    EndDialog(s.dialog, code);
}

void PostCommand(Session& s, int id) {
    s.ending = true;
    OnDialog(s, [id](Session& d) { EndWith(d, id == IDOK ? kResultDone : d.result.load()); });
}

void QueueTimer(Session& s, UINT_PTR id, UINT ms) {
    OnDialog(s, [id, ms](Session& d) { SetTimer(d.dialog, id, ms, nullptr); });
}

void QueueKillTimer(Session& s, UINT_PTR id) {
    OnDialog(s, [id](Session& d) { KillTimer(d.dialog, id); });
}

// A box shown on the dialog's thread, owned by the dialog.
void QueueBox(Session& s, const char* text, const char* caption, UINT style) {
    OnDialog(s, [text, caption, style](Session& d) {
        if (!d.closing) MessageBox(d.dialog, text, caption, style);
    });
}

void ShowRefusal(Session& s, std::uint32_t code) {
    const std::shared_ptr<RefusalBoxes> boxes = s.refusals;
    {
        std::lock_guard lock(boxes->mutex);
        const std::uint32_t bit = 1u << code;
        if ((boxes->shownCodes & bit) != 0) return;
        boxes->shownCodes |= bit;
        if (boxes->open) {
            ++boxes->waiting;
            return;
        }
        boxes->open = true;
    }
    const HWND owner = s.dialog;
    const bool started = qv::ui::RunBoxThread([boxes, owner] {
        for (;;) {
            MessageBox(owner,
                       "送信ﾊｲｽｺｱﾌｧｲﾙの内容が不正確であった可能性がある為、送信できませんでした。",
                       "送信ｴﾗｰ", MB_OK | MB_ICONERROR);
            std::lock_guard lock(boxes->mutex);
            if (boxes->waiting == 0) {
                boxes->open = false;
                return;
            }
            --boxes->waiting;
        }
    });
    if (!started) {
        std::lock_guard lock(boxes->mutex);
        boxes->open = false;
        boxes->waiting = 0;
    }
}

// The longest prefix of at most max bytes that ends on a UTF-8 character boundary.
std::size_t Utf8Cut(const std::string& text, std::size_t max) {
    if (text.size() <= max) return text.size();
    std::size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0u) == 0x80u) --n;
    return n;
}

void AppendClientLog(Session& s, const char* line) {
    {
        std::lock_guard lock(s.mutex);
        // A full log stays as it is: a flood of lines costs it neither copies nor refreshes.
        if (s.log.size() >= kLogMax) return;
        std::string joined = s.log.empty() ? std::string(line) : s.log + "\r\n" + line;
        joined.resize(Utf8Cut(joined, kLogMax));
        s.log = std::move(joined);
        // Lines that come faster than the dialog shows them share one refresh.
        if (s.refreshQueued) return;
        s.refreshQueued = true;
    }
    // The queued refresh shows the log as it stands when it runs.
    auto refresh = [](Session& d) {
        std::string text;
        {
            std::lock_guard lock(d.mutex);
            d.refreshQueued = false;
            text = d.log;
        }
        SetDlgItemText(d.dialog, IDC_UPLOADLOG, text.c_str());
    };
    OnDialog(s, refresh);
}

void ShowProgress(Session& s, std::uint64_t total, std::uint32_t expected) {
    const int percent = static_cast<int>(total * 100 / expected);
    char text[96];
    std::snprintf(text, sizeof text, "送信済みデータ ： %d/%d KBytes",
                  static_cast<int>(total / 1024), static_cast<int>(expected / 1024));
    const std::string shown = text;
    OnDialog(s, [percent, shown](Session& d) {
        ProgressSetPos(d.dialog, IDC_UPLOADBAR, percent);
        SetDlgItemText(d.dialog, IDC_UPLOADBYTES, shown.c_str());
    });
}

HRESULT UpdateSendProgress(Session& s) {
    const std::uint32_t expected = s.expected;
    if (expected == 0 || !s.client) return E_FAIL;
    qv::net::ConnectionInfo info;
    s.client->GetConnectionInfo(info);
    ShowProgress(s, info.bytesSent + info.bytesReceived, expected);
    return S_OK;
}

HRESULT FinishSendProgress(Session& s) {
    QueueKillTimer(s, kTimerProgress);
    const HRESULT hr = UpdateSendProgress(s);
    s.expected = 0;
    return hr;
}

// A box on a short-lived thread of its own, waited for at most 15 s on the window service's
// clock; the wait also ends when the dialog closes. A box that outlives the wait stays open.
std::int32_t RunTimedMessageBox(Session& s, HWND owner, const std::string& text,
                                const char* caption, UINT style) {
    struct Notice {
        qv::ui::MessageBoxRequest request;
        std::atomic<bool> done{false};
    };
    auto notice = std::make_shared<Notice>();
    notice->request = {owner, text, caption, style};
    // From before the box: read after it, the wait would start late by however long this
    // thread took to run again, and a box shown at 0 could outlive 15 s.
    const auto& clock = qv::window::Clock();
    const std::uint32_t start = clock.NowMs();
    const bool started = qv::ui::RunBoxThread([notice] {
        const auto& r = notice->request;
        MessageBox(r.owner, r.text.c_str(), r.caption.c_str(), r.style);
        notice->done = true;
    });
    if (!started) return kNoticeNotStarted;
    for (;;) {
        if (notice->done) return kNoticeClosed;
        if (clock.NowMs() - start >= kNoticeWaitMs || s.closing) return kNoticeTimedOut;
        std::this_thread::sleep_for(std::chrono::milliseconds(clock.IsManual() ? 1 : 10));
    }
}

Result Send(Session& s, const MessageBytes& message, std::uint32_t flags,
            std::uintptr_t context = 0, Handle* handle = nullptr) {
    Handle h = 0;
    const Result r = s.client->Send(message, flags, context, h);
    if (handle != nullptr) *handle = h;
    return r;
}

// --- the exchange, on the client's dispatch thread ---

HRESULT SendHighScoreFile(Session& s) {
    if (s.uploading.exchange(true)) return S_OK;  // one upload per connection
    AppendClientLog(s, "サーバーへハイスコア情報を送信中...");
    MessageBytes file;
    {
        const std::lock_guard<std::recursive_mutex> lock(HighScoreLock());
        std::ifstream in(BasePath(kLocalHighScoreFile), std::ios::binary);
        if (!in) return E_FAIL;
        file.resize(kLocalHighScoreFileSize + 1);
        in.read(reinterpret_cast<char*>(file.data()), static_cast<std::streamsize>(file.size()));
        if (static_cast<std::size_t>(in.gcount()) != kLocalHighScoreFileSize) return E_FAIL;
        file.resize(kLocalHighScoreFileSize);
    }
    std::unique_ptr<MessageBytes> buffer;
    try {
        buffer = std::make_unique<MessageBytes>(BuildUploadMessage(file));
    } catch (const std::bad_alloc&) {
        QueueBox(s, "送信データをヒープ化出来ませんでした。", "SendData", MB_OK | MB_ICONERROR);
        return E_FAIL;
    }
    Handle h = 0;
    const Result r = Send(s, *buffer, kSendOnProcess, 0, &h);
    if (!IsPending(r)) return static_cast<HRESULT>(r);
    {
        std::lock_guard lock(s.mutex);
        s.uploadBuffer = std::move(buffer);
    }
    s.sendHandle = h;
    s.expected = kExpectedTrafficBytes;
    QueueTimer(s, kTimerProgress, kProgressMs);
    return S_OK;
}

std::string CredentialsNotice(const std::string& user) {
    const std::optional<std::string> shown = qv::text::Cp932ToUtf8(user);
    return "ハイスコアサーバー接続用のパスワードが更新されました。\nユーザー名 ： " +
           shown.value_or(std::string());
}

// Checks, writes "Setting.txt", then the memory; a refusal or a failed rewrite changes nothing.
HRESULT StoreServerCredentials(Session& s, const ServerMessage& m, bool* changed) {
    *changed = false;
    if (!IsStorableAccountText(m.user) || !IsStorableAccountText(m.pass)) return E_FAIL;
    const HighScoreDialogContext& c = *s.context;
    const std::lock_guard<std::recursive_mutex> lock(HighScoreLock());
    if (m.user == c.userName && m.pass == c.password) return S_OK;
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
    s.serverPlayerId = m.playerId;
    s.hasServerPlayer = true;
    switch (m.code) {
        case kAcceptNewCredentials: {
            if (s.request != kRequestCreatePass) return;
            bool changed = false;
            if (StoreServerCredentials(s, m, &changed) != S_OK) {
                PostCommand(s, IDCANCEL);
                return;
            }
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
            if (!IsPending(Send(s, BuildMessage({kMsgAcknowledge, kAckNetRank}), kSendGuaranteed)))
                PostCommand(s, IDCANCEL);
            return;
        default:
            return;
    }
}

void OnTables(Session& s, const ServerMessage& m) {
    const bool stored = IsHighScoreFileImage(m.tables.data(), m.tables.size()) &&
                        WriteFileAtomically(BasePath(kServerHighScoreFile),
                                            MessageBytes(m.tables.begin(), m.tables.end()));
    if (!stored) {
        PostCommand(s, IDCANCEL);
        return;
    }
    QueueKillTimer(s, kTimerTables);
    LoadServerHighScores();
    AppendClientLog(s, "最新のネットランクを確認しています...");
    const Result r = Send(s, BuildMessage({kMsgAcknowledge, kAckTablesStored}),
                          kSendGuaranteed | qv::net::kSendSync);
    if (r != qv::net::kOk) PostCommand(s, IDCANCEL);
}

void OnRanks(Session& s, const ServerMessage& m) {
    AppendClientLog(s, "最新のネットランクを受信...");
    QueueKillTimer(s, kTimerTables);
    FinishSendProgress(s);
    const std::string lines = RankLines(m.ranks);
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
            if (m.code == 1 || m.code == 2) ShowRefusal(s, m.code);
            break;
        case ServerMessage::Kind::kIgnored:
            break;
    }
}

void OnSendComplete(Session& s, const ClientEvent& e) {
    if (e.handle != 0 && e.handle == s.sendHandle) {
        {
            std::lock_guard lock(s.mutex);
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
    for (auto* h : {&s.enumHandle, &s.connectHandle, &s.sendHandle}) {
        Handle expected = e.handle;
        if (expected != 0) h->compare_exchange_strong(expected, 0);
    }
}

void ConnectToServer(Session& s, const qv::net::HostAddress& host) {
    AppendClientLog(s, "サーバーへ接続しています...");
    Handle h = 0;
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

void OnClientEvent(Session& s, const ClientEvent& e) {
    if (s.ending || s.closing) return;
    switch (e.id) {
        case qv::net::kMsgConnectComplete:
            QueueKillTimer(s, kTimerConnect);
            s.connectHandle = 0;
            if (e.result == qv::net::kOk) {
                AppendClientLog(s, "サーバーとの接続に成功しました...");
            } else {
                AppendClientLog(s, "サーバーとの接続に失敗しました...");
                std::int32_t code = kResultFailed;
                if (e.data.size() >= 4) {
                    code = static_cast<std::int32_t>(static_cast<std::uint32_t>(e.data[0]) |
                                                     e.data[1] << 8 | e.data[2] << 16 |
                                                     static_cast<std::uint32_t>(e.data[3]) << 24);
                }
                // 10 is a refused registration and 1 would read as done: both failed.
                if (code == 10 || code == kResultDone) code = kResultFailed;
                s.result = code;
                PostCommand(s, IDCANCEL);
            }
            break;
        case qv::net::kMsgDestroyPlayer:
            AppendClientLog(s, "サーバー接続の切断...");
            if (s.hasServerPlayer && e.playerId == s.serverPlayerId) PostCommand(s, IDCANCEL);
            break;
        case qv::net::kMsgEnumHostsResponse: {
            if (s.connecting.exchange(true)) break;  // one connect
            QueueKillTimer(s, kTimerEnum);
            Handle h = 0;
            {
                std::lock_guard lock(s.enumMutex);
                h = s.enumHandle.exchange(0);
            }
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
            PostCommand(s, IDCANCEL);
            break;
        default:
            break;
    }
}

// --- the dialog's thread ---

HRESULT EnumServerHosts(Session& s, const std::string* address) {
    // An empty address would mean the subnet to the client.
    if (address != nullptr && address->empty())
        return static_cast<HRESULT>(qv::net::kErrAddressing);
    {
        // An answer can be handled before EnumHosts returns: it finds the handle here.
        std::lock_guard lock(s.enumMutex);
        Handle h = 0;
        const Result r = s.client->EnumHosts(address != nullptr ? *address : std::string(), h);
        if (!IsPending(r)) return static_cast<HRESULT>(r);
        s.enumHandle = h;
    }
    s.onSubnet = address == nullptr;
    SetTimer(s.dialog, kTimerEnum, address != nullptr ? kEnumWithAddressMs : kEnumSubnetMs,
             nullptr);
    return S_OK;
}

HRESULT InitDirectPlay(Session& s) {
    const UploaderSettings& settings = Settings();
    Session* raw = &s;
    s.client = std::make_unique<qv::net::Client>(
        [raw](const ClientEvent& e) { OnClientEvent(*raw, e); }, settings.client);
    s.lobby = settings.makeLobby ? settings.makeLobby()
                                 : std::make_unique<qv::net::DesktopLobbiedApplication>();
    Result r = s.lobby ? s.wizard->Init(*s.client, *s.lobby) : qv::net::kFail;
    bool launched = false;
    if (r == qv::net::kOk) {
        qv::net::ClientWizard* wizard = s.wizard.get();
        r = s.lobby->Initialize(
            [wizard](std::uint32_t id, const qv::net::Bytes& data) {
                return wizard->LobbyMessage(id, data);
            },
            launched);
    }
    if (r != qv::net::kOk) {
        MessageBox(s.dialog, "InitDirectPlayに失敗しました。", "Quorvanta", MB_OK | MB_ICONERROR);
        return static_cast<HRESULT>(r);
    }
    return launched ? S_FALSE : S_OK;
}

HRESULT SearchAtAddress(Session& s, const std::string& address) {
    const HRESULT r = EnumServerHosts(s, &address);
    if (static_cast<Result>(r) == qv::net::kErrAddressing) {
        MessageBox(s.dialog, "サーバーIPの表記が正しくありません。", "接続エラー",
                   MB_OK | MB_ICONINFORMATION);
    }
    return r;
}

// Once the lookup is in: its box, if any, on the dialog's thread, then the search at the
// address (resolved: the address a name stands for, empty when it did not resolve) or on the
// subnet.
void SearchAfterLookup(Session& s, const ServerAddressLookup& page, const std::string* resolved) {
    std::string address;
    s.serverIpFound = ReportServerAddress(s.dialog, page, &address) != 0;
    HRESULT r = S_OK;
    if (s.serverIpFound) {
        AppendClientLog(s, "サーバーに接続中...");
        r = SearchAtAddress(s, resolved != nullptr ? *resolved : address);
    } else {
        AppendClientLog(s, "サブネット上のサーバーに接続中...");
        r = EnumServerHosts(s, nullptr);
    }
    if (r != S_OK) EndWith(s, s.result);
}

// The address page is asked, and a name it gives resolved within the lookup's time limit, on a
// thread the opening owns: the dialog still takes Cancel, and its end stops the lookup at once,
// whatever it waits on. The rest follows on the dialog's thread.
HRESULT LookUpThenSearch(Session& s, const qv::net::WebFetchSettings& lookup) {
    const HighScoreDialogContext& c = *s.context;
    const std::string domain = c.ipUrlDomain != nullptr ? c.ipUrlDomain : "";
    const std::string dir = c.ipUrlDir != nullptr ? c.ipUrlDir : "";
    const std::uint64_t serial = s.serial;
    Session* target = &s;
    const HWND dialog = s.dialog;
    try {
        s.lookup = std::jthread([=](std::stop_token stop) {
            const ServerAddressLookup page =
                LookUpServerAddress(domain.c_str(), dir.c_str(), lookup, stop);
            std::optional<std::string> resolved;
            if (page.found && !page.address.empty() && !qv::net::IsDottedIpv4(page.address)) {
                const qv::net::Resolver resolve =
                    lookup.resolve ? lookup.resolve : qv::net::Resolver(qv::net::ResolveIpv4);
                std::vector<std::string> found;
                const int code = qv::net::ResolveWithin(
                    resolve, page.address, std::chrono::steady_clock::now() + lookup.totalTimeout,
                    found, stop);
                // Empty: the addressing failure.
                resolved = code == 0 && !found.empty() ? found.front() : std::string();
            }
            if (stop.stop_requested()) return;
            qv::ui::RunOnDialogThread(dialog, [serial, target, page, resolved] {
                if (IsCurrent(serial))
                    SearchAfterLookup(*target, page, resolved ? &*resolved : nullptr);
            });
        });
    } catch (const std::system_error&) {
        AppendClientLog(s, "サブネット上のサーバーに接続中...");
        return EnumServerHosts(s, nullptr);
    }
    return S_OK;
}

HRESULT StartServerConnection(Session& s) {
    const UploaderSettings& settings = Settings();
    s.wizard = settings.makeWizard ? settings.makeWizard()
                                   : std::make_unique<qv::net::DesktopClientWizard>();
    if (!s.wizard) return E_FAIL;
    const HRESULT init = InitDirectPlay(s);
    if (init != S_OK && init != S_FALSE) return init;
    if (init == S_FALSE) {  // lobby-launched
        s.connecting = true;
        const Result r = s.wizard->ConnectUsingLobbySettings(
            qv::net::Bytes(s.connectData.begin(), s.connectData.end()));
        if (!IsPending(r)) {
            MessageBox(s.dialog, "Lobby Settingsを介した接続に失敗しました。", "Quorvanta",
                       MB_OK | MB_ICONERROR);
            return static_cast<HRESULT>(r);
        }
        s.playerName = s.wizard->PlayerName();
        return S_OK;
    }
    return LookUpThenSearch(s, settings.lookup);
}

void CloseConnection(Session& s) {
    s.closing = true;
    KillTimer(s.dialog, kTimerEnum);
    KillTimer(s.dialog, kTimerConnect);
    KillTimer(s.dialog, kTimerTables);
    if (s.client) {
        for (auto* h : {&s.enumHandle, &s.connectHandle, &s.sendHandle}) {
            const Handle handle = h->exchange(0);
            if (handle != 0) s.client->Cancel(handle);
        }
        s.client->Close();
        s.client.reset();
    }
    if (s.lobby) {
        s.lobby->Close();
        s.lobby.reset();
    }
    s.wizard.reset();
    if (s.context->networkBusy != nullptr) *s.context->networkBusy = 0;
}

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
    if (s->context->networkBusy != nullptr) *s->context->networkBusy = 1;
    {
        const std::lock_guard<std::recursive_mutex> lock(HighScoreLock());
        char user[16] = {};
        char pass[16] = {};
        CopyBounded(user, sizeof user, s->context->userName);
        CopyBounded(pass, sizeof pass, s->context->password);
        s->request = RequestFor(user, pass, param->command);
        s->connectData = BuildConnectRequest(s->request, user, pass);
    }
    g_opening = std::move(s);
    g_current = g_opening.get();
    Session& session = *g_opening;
    SetDlgItemText(dialog, IDC_UPLOADBYTES, "送信済みデータ ： 0/0 Bytes");
    if (StartServerConnection(session) != S_OK) EndWith(session, session.result);
}

void OnTimer(Session& s, UINT_PTR id) {
    if (id == kTimerEnum) {
        if (s.connecting) {
            KillTimer(s.dialog, kTimerEnum);
            return;
        }
        if (s.serverIpFound) {
            s.serverIpFound = false;
            KillTimer(s.dialog, kTimerEnum);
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
    KillTimer(s.dialog, id);
    EndWith(s, s.result);
}

}  // namespace

void SetUploaderSettings(const UploaderSettings& settings) {
    Settings() = settings;
}

INT_PTR HighScoreUploaderDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            OnInitDialog(dialog, reinterpret_cast<const UploaderParam*>(lParam));
            return TRUE;
        case WM_TIMER:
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
    const INT_PTR result =
        DialogBoxParam(&ProgramResources(), MAKEINTRESOURCE(IDD_UPLOADER), owner,
                       HighScoreUploaderDlgProc, reinterpret_cast<LPARAM>(&param));
    return static_cast<std::int32_t>(result);
}

void HandleClientResult(HWND owner, const HighScoreDialogContext* context, std::int32_t result,
                        std::int32_t fromUpload) {
    for (;;) {
        if (qv::ui::DialogsRefused()) return;  // teardown: nothing follows
        const char* text = nullptr;
        const char* caption = "サーバーへの接続失敗";
        switch (result) {
            case kResultFailed:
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
                if (qv::ui::DialogsRefused()) return;
                if (answer != IDYES) {
                    RunUploader(owner, context, kCommandCancelCreatePass);
                    return;
                }
                result = RunUploader(owner, context, kCommandCreatePass);
                continue;
            }
            default:
                return;
        }
        MessageBox(owner, text, caption, MB_OK | MB_ICONERROR);
        return;
    }
}
