// What the uploader's files share: one opening of dialog 136 and the calls between its parts
// (the dialog on its thread, the connection's set-up, the exchange on the client's dispatch
// thread, and what they show in the dialog).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "highscore/ServerMessages.h"
#include "highscore/Uploader.h"

namespace uploader {

using qv::net::ClientEvent;
using qv::net::Handle;
using qv::net::Result;

inline constexpr UINT_PTR kTimerEnum = 1;
inline constexpr UINT_PTR kTimerConnect = 2;
inline constexpr UINT_PTR kTimerTables = 3;
inline constexpr UINT_PTR kTimerProgress = 4;
inline constexpr char kPlayerName[] = "QVClient";
inline constexpr char kApplicationName[] = "QuorvantaHighScoreClient";

inline bool IsPending(Result r) {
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

// Uploader.cpp: the dialog and its thread.
extern Session* g_current;  // the dialog thread's current opening
bool IsCurrent(std::uint64_t serial);

// Runs fn on the dialog's thread for this opening only; never waits.
template <class Fn>
void OnDialog(Session& s, Fn fn) {
    const std::uint64_t serial = s.serial;
    Session* target = &s;
    qv::ui::RunOnDialogThread(s.dialog, [serial, target, fn] {
        if (IsCurrent(serial)) fn(*target);
    });
}

void EndWith(Session& s, INT_PTR code);
void PostCommand(Session& s, int id);
void QueueTimer(Session& s, UINT_PTR id, UINT ms);
void QueueKillTimer(Session& s, UINT_PTR id);

// UploaderView.cpp: the log, the progress and the boxes.
void QueueBox(Session& s, const char* text, const char* caption, UINT style);
void ShowRefusal(Session& s, std::uint32_t code);
void AppendClientLog(Session& s, const char* line);
HRESULT UpdateSendProgress(Session& s);
HRESULT FinishSendProgress(Session& s);
std::int32_t RunTimedMessageBox(Session& s, HWND owner, const std::string& text,
                                const char* caption, UINT style);

// UploaderConnection.cpp: the address lookup, the search and the connection's end, on the
// dialog's thread.
HRESULT EnumServerHosts(Session& s, const std::string* address);
HRESULT StartServerConnection(Session& s);
void CloseConnection(Session& s);

// UploaderExchange.cpp: the server's messages, on the client's dispatch thread.
void OnClientEvent(Session& s, const ClientEvent& e);

}  // namespace uploader
