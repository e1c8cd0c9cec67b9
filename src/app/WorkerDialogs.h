// Dialogs and notices that run on a worker thread beside the game: at most one at a time;
// each tells the main window with WM_USER+100 when it closes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "base/ShellGlobals.h"
#include "platform/common/Win32Types.h"

inline constexpr UINT WM_WORKER_CLOSED = WM_USER + 100;

struct MessageBoxRequest {
    MessageBoxRequest();
    // Copies at most 1023 and 255 characters, always terminated; result 0.
    MessageBoxRequest& Set(HWND owner, const char* text, const char* caption, std::uint32_t style);

    HWND owner;
    char text[1024];
    char caption[256];
    std::uint32_t style;
    std::int32_t result;
};

extern MessageBoxRequest NoticeRequest;
// Written by the worker (1) and the main thread (0).
extern std::atomic<std::int32_t> IsModalThreadOpen;
// The running worker, from its start until WM_USER+100 or the shutdown; main thread only.
extern std::unique_ptr<std::thread> ModalThreadHandle;
// Set by the upload dialog's thread while it talks to the server; no frame runs meanwhile.
extern std::atomic<std::int32_t> IsNetworkBusy;

// 1 when the worker was started, 0 when refused (a worker exists) or not created.
std::uint32_t StartNoticeThread();
// Dialogs 130 and 132 on the worker, owned by the main window.
std::uint32_t StartHighScoreDialog();
std::uint32_t StartNameEntryDialog();

// Whether a worker thread is still held (started and not yet closed by WM_USER+100).
bool HasModalThread();
// Joins and forgets a worker thread still held (shutdown and WM_USER+100). A worker whose
// window is still open (shutdown) has its window ended first, so the join cannot hang.
void CloseModalThread();
