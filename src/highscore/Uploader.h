// Dialog 136, the uploader: finds the high-score server (the address page, then the host's
// enumeration or the subnet's), connects with the account and the request, and follows the
// server's messages: it uploads "HighScore.dat", stores the server's tables in "ServerHS.dat",
// stores issued credentials, and shows the net ranks. It ends with a result code that
// HandleClientResult turns into a box or the registration question.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "highscore/ScoreList.h"
#include "platform/net/Client.h"
#include "platform/net/Lobby.h"
#include "platform/net/WebFetch.h"
#include "platform/ui/Dialog.h"

// The command texts of the uploader's parameter (none: an upload).
inline constexpr char kCommandNetRank[] = "\\\\\\\\GET_NETRANK\\\\\\\\";
inline constexpr char kCommandCreatePass[] = "\\\\\\\\CREATE_PASS\\\\\\\\";
inline constexpr char kCommandCancelCreatePass[] = "\\\\\\\\CANCEL_CREATEPASS\\\\\\\\";

// The uploader's end codes.
enum ClientResult : std::int32_t {
    kResultDone = 1,
    kResultFailed = 2,
    kResultNameTaken = 11,
    kResultNameUnknown = 12,
    kResultPassIssuedElsewhere = 13,
    kResultRefused20 = 20,
    kResultRefused21 = 21,
    kResultRefused22 = 22,
};

// The dialog's parameter.
struct UploaderParam {
    const HighScoreDialogContext* context;
    const char* command;  // null, or one of the command texts
};

// Set in code only; tests point them at their own servers and doubles.
struct UploaderSettings {
    qv::net::ClientSettings client;
    qv::net::WebFetchSettings lookup;
    // Null: the desktop's (never lobby-launched).
    std::function<std::unique_ptr<qv::net::LobbiedApplication>()> makeLobby;
    std::function<std::unique_ptr<qv::net::ClientWizard>()> makeWizard;
};
void SetUploaderSettings(const UploaderSettings& settings);

INT_PTR HighScoreUploaderDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Runs dialog 136 nested on the calling thread; its end code.
std::int32_t RunUploader(HWND owner, const HighScoreDialogContext* context, const char* command);

// The boxes after dialog 136 ended, owned by owner (the table dialog); 12 asks whether to
// register and runs the uploader again. Nothing once the program tears down.
void HandleClientResult(HWND owner, const HighScoreDialogContext* context, std::int32_t result,
                        std::int32_t fromUpload);

// The wait result of a timed notice.
inline constexpr std::int32_t kNoticeClosed = 0;
inline constexpr std::int32_t kNoticeTimedOut = 0x102;
inline constexpr std::int32_t kNoticeNotStarted = -1;
inline constexpr std::uint32_t kNoticeWaitMs = 15000;
