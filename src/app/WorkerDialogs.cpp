// The worker threads of the dialogs and notices.
#include "app/WorkerDialogs.h"

#include <cstring>
#include <system_error>

#include "base/BoundedCopy.h"
#include "base/ShellGlobals.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/window/Window.h"

MessageBoxRequest NoticeRequest;
std::atomic<std::int32_t> IsModalThreadOpen{0};
std::unique_ptr<std::thread> ModalThreadHandle;
std::atomic<std::int32_t> IsNetworkBusy{0};

namespace {

// Set by a worker as its last step; tells the shutdown whether its window is still up.
std::atomic<bool> g_workerDone{true};

void NoticeThread() {
    IsModalThreadOpen = 1;
    MessageBox(NoticeRequest.owner, NoticeRequest.text, NoticeRequest.caption, NoticeRequest.style);
    PostMessage(MainWindowHandle, WM_WORKER_CLOSED, 0, 0);
    g_workerDone = true;
}

}  // namespace

MessageBoxRequest::MessageBoxRequest() : owner(nullptr), text{}, caption{}, style(0), result(0) {}

MessageBoxRequest& MessageBoxRequest::Set(HWND newOwner, const char* newText,
                                          const char* newCaption, std::uint32_t newStyle) {
    owner = newOwner;
    CopyBounded(text, sizeof text, newText);
    CopyBounded(caption, sizeof caption, newCaption);
    style = newStyle;
    result = 0;
    return *this;
}

std::uint32_t StartNoticeThread() {
    if (IsModalThreadOpen || ModalThreadHandle) return 0;
    try {
        g_workerDone = false;
        ModalThreadHandle = std::make_unique<std::thread>(NoticeThread);
    } catch (const std::system_error&) {
        g_workerDone = true;
        return 0;
    }
    return 1;
}

std::uint32_t StartHighScoreDialog() {
    return 0;
}
std::uint32_t StartNameEntryDialog() {
    return 0;
}

std::uint8_t SetModalFlag(std::uint8_t value) {
    IsModal = value;
    return IsModal;
}

bool HasModalThread() {
    return ModalThreadHandle != nullptr;
}

void CloseModalThread() {
    if (!ModalThreadHandle) return;
    if (!g_workerDone) {
        // Shutdown while the worker's window is up: end it so the worker can finish.
        qv::ui::EndAllDialogs(IDCANCEL);
        qv::ui::CloseOpenMessageBoxes();
    }
    if (ModalThreadHandle->joinable()) ModalThreadHandle->join();
    ModalThreadHandle.reset();
}
