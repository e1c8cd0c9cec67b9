// The dialog model: per-thread queues, modal loops, timers and the open list.
#include "platform/ui/Dialog.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/ui/DialogModel.h"
#include "platform/window/Clock.h"
#include "platform/window/Window.h"

namespace qv::ui {
namespace {

std::shared_ptr<ThreadQueue>& QueueOfThisThread() {
    thread_local std::shared_ptr<ThreadQueue> queue = std::make_shared<ThreadQueue>();
    return queue;
}

std::mutex g_mutex;  // guards the open list and the backend
std::vector<Dialog*> g_open;
DialogBackend* g_backend = nullptr;
bool g_refused = false;  // teardown: no dialog opens

}  // namespace

DialogBackend* Backend() {
    std::lock_guard lock(g_mutex);
    return g_backend;
}

void Dialog::EnabledChanged(bool enabled) {
    if (DialogBackend* b = Backend()) b->EnabledChanged(this, enabled);
}

bool Dialog::SetControlText(std::int32_t id, const std::string& text, bool tell) {
    {
        std::lock_guard lock(mutex_);
        if (id == 0) {
            title_ = text;
        } else {
            auto it = std::find_if(controls_.begin(), controls_.end(),
                                   [id](const ControlView& c) { return c.id == id; });
            if (it == controls_.end()) return false;
            it->text = text;
        }
    }
    if (!tell) return true;
    if (DialogBackend* b = Backend()) b->TextChanged(this, id, text);
    return true;
}

INT_PTR Dispatch(Dialog& d, UINT message, WPARAM wParam, LPARAM lParam) {
    const INT_PTR handled = d.proc(&d, message, wParam, lParam);
    // The title bar's close becomes the cancel command when the procedure leaves it.
    if (!handled && message == WM_CLOSE) d.proc(&d, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
    return handled;
}

namespace {

std::vector<Dialog*> OpenOnThisThread() {
    std::lock_guard lock(g_mutex);
    std::vector<Dialog*> out;
    for (Dialog* d : g_open) {
        if (d->OnOwnThread()) out.push_back(d);
    }
    return out;
}

bool IsOpenHere(HWND h) {
    std::lock_guard lock(g_mutex);
    for (Dialog* d : g_open) {
        if (d == h) return d->OnOwnThread();
    }
    return false;
}

// The template's first control that takes the keyboard, enabled; 0 when none does.
std::int32_t FirstTabStop(const Dialog& d) {
    for (const ControlTemplate& t : d.dialogTemplate.controls) {
        if (t.id <= 0) continue;
        switch (t.kind) {
            case ControlKind::kEdit:
            case ControlKind::kComboBox:
            case ControlKind::kListView:
            case ControlKind::kRadioButton:
            case ControlKind::kPushButton:
            case ControlKind::kDefPushButton: {
                bool enabled = false;
                d.Read(t.id, [&](const ControlView& c) { enabled = c.enabled; });
                if (enabled) return t.id;
                break;
            }
            default:
                break;
        }
    }
    return 0;
}

// Timers of every dialog of this thread that are due; how long until the next one.
std::chrono::milliseconds FireTimers() {
    const auto& clock = qv::window::Clock();
    std::uint32_t next = clock.IsManual() ? 5u : 50u;
    for (Dialog* d : OpenOnThisThread()) {
        std::vector<UINT_PTR> due;
        const std::uint32_t now = clock.NowMs();
        for (auto& [id, t] : d->timers) {
            const std::uint32_t elapsed = now - t.start;
            if (elapsed >= t.period) {
                due.push_back(id);
                t.start = now;
            } else {
                next = std::min(next, t.period - elapsed);
            }
        }
        for (UINT_PTR id : due) {
            if (!IsOpenHere(d)) break;
            Dispatch(*d, WM_TIMER, id, 0);
        }
    }
    return std::chrono::milliseconds(next);
}

// How often a modal loop on a thread with windows looks at their events at least: the desktop
// pings them, and an exposed window shows its frame again at once.
constexpr std::chrono::milliseconds kWindowsLook{16};

void RunModal(Dialog& dialog) {
    ThreadQueue& queue = *dialog.queue;
    const bool windows = qv::window::ThreadHasWindows();
    while (!dialog.ended) {
        if (windows) qv::window::KeepWindowsAlive();
        std::chrono::milliseconds wait = FireTimers();
        if (dialog.ended) break;
        if (windows) wait = std::min(wait, kWindowsLook);
        std::optional<Entry> e = queue.PopWait(wait);
        if (!e) continue;
        if (!IsOpenHere(e->target)) continue;  // its dialog has closed meanwhile
        auto& target = static_cast<Dialog&>(*e->target);
        if (e->action) {
            e->action();
        } else {
            Dispatch(target, e->message, e->wParam, e->lParam);
        }
    }
}

}  // namespace

void SetDialogBackend(DialogBackend* backend) {
    std::lock_guard lock(g_mutex);
    g_backend = backend;
}

void EndAllDialogs(INT_PTR code) {
    for (HWND h : OpenDialogs()) EndDialog(h, code);
}

bool RunOnDialogThread(HWND handle, std::function<void()> fn) {
    return WithDialog(handle, [&](Dialog& d) { d.queue->Push(Entry{&d, 0, 0, 0, std::move(fn)}); });
}

void RefuseDialogs(bool refuse) {
    std::lock_guard lock(g_mutex);
    g_refused = refuse;
}

bool DialogsRefused() {
    std::lock_guard lock(g_mutex);
    return g_refused;
}

std::vector<HWND> OpenDialogs() {
    std::lock_guard lock(g_mutex);
    return std::vector<HWND>(g_open.begin(), g_open.end());
}

}  // namespace qv::ui

using qv::ui::Dialog;

INT_PTR DialogBoxParam(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc,
                       LPARAM param) {
    using namespace qv::ui;
    if (instance == nullptr || proc == nullptr || !IS_INTRESOURCE(templateName)) return -1;
    const DialogTemplate* t = ModuleResources::Find(instance->dialogs, RESOURCE_ID(templateName));
    if (t == nullptr) return -1;

    auto dialog = std::make_unique<Dialog>(QueueOfThisThread(), *t, instance, owner, proc);
    Dialog& d = *dialog;
    // The live-window lock is never taken under g_mutex: WithDialog takes them the other way.
    if (DialogsRefused()) return IDCANCEL;
    qv::common::LiveWindows::Add(&d);
    // The owner takes no input while the dialog is open, and has it back before the dialog goes.
    std::optional<qv::common::DisabledOwner> disabled(std::in_place, owner);
    DialogBackend* const backend = Backend();
    if (backend != nullptr) backend->Opened(d.View());
    // As the desktop's dialog manager: a set-up that returns TRUE leaves the keyboard on the
    // first control that takes it; one that placed the focus itself returns FALSE.
    if (Dispatch(d, WM_INITDIALOG, 0, param) != FALSE) {
        if (const std::int32_t first = FirstTabStop(d); first != 0) SetDlgItemFocus(&d, first);
    }
    bool refused = false;
    {
        // Open (found by others) only once it is set up, as a user sees it. Checked where the
        // dialog joins the open list, so a teardown's EndAllDialogs either sees it or refuses it.
        std::lock_guard lock(g_mutex);
        refused = g_refused;
        if (!refused) g_open.push_back(&d);
    }
    // Refused meanwhile: ended as soon as its set-up returns, with WM_DESTROY like any other.
    if (!refused) RunModal(d);
    disabled.reset();
    d.timers.clear();
    Dispatch(d, WM_DESTROY, 0, 0);
    {
        std::lock_guard lock(g_mutex);
        std::erase(g_open, &d);
    }
    qv::common::LiveWindows::Remove(&d);
    if (DialogBackend* b = Backend()) b->Closed(&d);
    return refused ? IDCANCEL : d.result;
}

BOOL EndDialog(HWND handle, INT_PTR result) {
    return qv::ui::WithDialog(handle,
                              [result](Dialog& d) {
                                  d.OnThread([&d, result] {
                                      if (d.ended) return;
                                      d.ended = true;
                                      d.result = result;
                                  });
                              })
               ? TRUE
               : FALSE;
}

UINT_PTR SetTimer(HWND handle, UINT_PTR id, UINT periodMs, void* callback) {
    if (callback != nullptr || id == 0) return 0;
    const bool ok = qv::ui::WithDialog(handle, [&](Dialog& d) {
        d.OnThread([&d, id, periodMs] {
            d.timers[id] = qv::ui::Timer{periodMs, qv::window::Clock().NowMs()};
        });
    });
    return ok ? id : 0;
}

BOOL KillTimer(HWND handle, UINT_PTR id) {
    return qv::ui::WithDialog(handle,
                              [&](Dialog& d) { d.OnThread([&d, id] { d.timers.erase(id); }); })
               ? TRUE
               : FALSE;
}
