// The worker threads of the dialogs and notices.
#include "app/WorkerDialogs.h"

#include <cstring>
#include <system_error>

#include "app/HighScoreSortState.h"
#include "app/Settings.h"
#include "base/BoundedCopy.h"
#include "base/ShellGlobals.h"
#include "highscore/HighScoreDialogs.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/window/Window.h"
#include "resources/Resources.h"

MessageBoxRequest NoticeRequest;
std::atomic<std::int32_t> IsModalThreadOpen{0};
std::unique_ptr<std::thread> ModalThreadHandle;
std::atomic<std::int32_t> IsNetworkBusy{0};

namespace {

// Set by a worker once its window is down; tells the shutdown whether it is still up.
std::atomic<bool> g_workerDone{true};

void NoticeThread() {
    IsModalThreadOpen = 1;
    MessageBox(NoticeRequest.owner, NoticeRequest.text, NoticeRequest.caption, NoticeRequest.style);
    g_workerDone = true;  // before the main window can hear of it
    PostMessage(MainWindowHandle, WM_WORKER_CLOSED, 0, 0);
}

// The run's sort state and the account settings, as the high-score dialogs take them.
HighScoreDialogContext DialogContext() {
    HighScoreDialogContext c{};
    for (std::size_t i = 0; i < kRecordKindCount; ++i) {
        c.sort.directions[i] = SortDirections[i].get();
        c.sort.lengths[i] = SortDirections[i] ? kSortDirectionLengths[i] : 0;
    }
    c.sort.lastSortColumns = LastSortColumns.data();
    c.userName = HsUserName;
    c.password = HsPass;
    c.fieldSize = kAccountFieldSize;
    c.ipUrlDomain = IpUrlDomain;
    c.ipUrlDir = IpUrlDir;
    c.protectFolder = ProtectFolder().c_str();
    c.networkBusy = &IsNetworkBusy;
    return c;
}

void RunDialog(std::uint16_t templateId, DLGPROC proc) {
    IsModalThreadOpen = 1;
    HighScoreDialogContext context = DialogContext();
    DialogBoxParam(&ProgramResources(), MAKEINTRESOURCE(templateId), MainWindowHandle, proc,
                   reinterpret_cast<LPARAM>(&context));
    g_workerDone = true;  // before the main window can hear of it
    PostMessage(MainWindowHandle, WM_WORKER_CLOSED, 0, 0);
}

void HighScoreDialogThread() {
    RunDialog(IDD_HIGHSCORE, HighScoreDlgProc);
}

void NameEntryDialogThread() {
    RunDialog(IDD_NAMEENTRY, NameEntryDlgProc);
}

// Starts worker unless one exists; 1 when it runs.
std::uint32_t StartWorker(void (*worker)()) {
    if (IsModalThreadOpen || ModalThreadHandle) return 0;
    try {
        g_workerDone = false;
        ModalThreadHandle = std::make_unique<std::thread>(worker);
    } catch (const std::system_error&) {
        g_workerDone = true;
        return 0;
    }
    return 1;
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
    return StartWorker(NoticeThread);
}

std::uint32_t StartHighScoreDialog() {
    return StartWorker(HighScoreDialogThread);
}
std::uint32_t StartNameEntryDialog() {
    return StartWorker(NameEntryDialogThread);
}

bool HasModalThread() {
    return ModalThreadHandle != nullptr;
}

void CloseModalThread() {
    if (!ModalThreadHandle) return;
    const bool windowUp = !g_workerDone;
    if (windowUp) {
        // Shutdown while the worker's window is up (or about to be): end it, refuse one that has
        // not opened yet or is still being set up, and answer every box at once, so the worker
        // can finish.
        qv::ui::RefuseDialogs(true);
        qv::ui::EndAllDialogs(IDCANCEL);
        qv::ui::CloseOpenMessageBoxes();
    }
    if (ModalThreadHandle->joinable()) ModalThreadHandle->join();
    if (windowUp) {
        qv::ui::EndBoxThreads();  // the boxes its dialogs left on threads of their own
        qv::ui::RefuseDialogs(false);
    }
    ModalThreadHandle.reset();
}
