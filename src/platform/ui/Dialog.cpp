// The dialog model: per-thread queues, modal loops, timers and the cross-thread calls.
#include "platform/ui/Dialog.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/window/Clock.h"

namespace qv::ui {
namespace {

struct Entry {
    HWND target;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::function<void()> action;  // set: run on the dialog's thread instead of dispatching
};

class ThreadQueue {
  public:
    void Push(Entry e) {
        {
            std::lock_guard lock(mutex_);
            entries_.push_back(std::move(e));
        }
        wake_.notify_one();
    }
    std::optional<Entry> PopWait(std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex_);
        if (entries_.empty()) wake_.wait_for(lock, wait, [this] { return !entries_.empty(); });
        if (entries_.empty()) return std::nullopt;
        Entry e = std::move(entries_.front());
        entries_.pop_front();
        return e;
    }

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Entry> entries_;
};

std::shared_ptr<ThreadQueue>& QueueOfThisThread() {
    thread_local std::shared_ptr<ThreadQueue> queue = std::make_shared<ThreadQueue>();
    return queue;
}

struct Timer {
    UINT period;
    std::uint32_t start;
};

class Dialog final : public PlatformWindow {
  public:
    Dialog(std::shared_ptr<ThreadQueue> queue, const DialogTemplate& t, HINSTANCE instance,
           HWND owner, DLGPROC proc)
        : queue(std::move(queue)),
          dialogTemplate(t),
          instance(instance),
          owner(owner),
          proc(proc),
          thread(std::this_thread::get_id()),
          title_(t.title) {
        for (const ControlTemplate& c : t.controls) {
            controls_.push_back(ControlView{c.id, c.kind, std::string(c.text)});
        }
    }

    bool Post(UINT message, WPARAM wParam, LPARAM lParam) override {
        queue->Push(Entry{this, message, wParam, lParam, {}});
        return true;
    }
    void SetText(const std::string& text) override { SetControlText(0, text); }
    std::string Text() const override { return ControlText(0); }

    // On any thread: the model's copy of a text. Id 0 is the title.
    std::string ControlText(std::int32_t id) const {
        std::lock_guard lock(mutex_);
        if (id == 0) return title_;
        for (const ControlView& c : controls_) {
            if (c.id == id) return c.text;
        }
        return {};
    }
    // On the dialog's thread (other threads queue it).
    bool SetControlText(std::int32_t id, const std::string& text);
    bool HasControl(std::int32_t id) const {
        if (id == 0) return true;
        std::lock_guard lock(mutex_);
        return std::any_of(controls_.begin(), controls_.end(),
                           [id](const ControlView& c) { return c.id == id; });
    }
    DialogView View() {
        std::lock_guard lock(mutex_);
        return DialogView{this, owner, instance, &dialogTemplate, title_, controls_};
    }
    bool OnOwnThread() const { return std::this_thread::get_id() == thread; }
    // Runs fn on the dialog's thread: at once when called there, else queued.
    void OnThread(std::function<void()> fn) {
        if (OnOwnThread()) {
            fn();
        } else {
            queue->Push(Entry{this, 0, 0, 0, std::move(fn)});
        }
    }

    const std::shared_ptr<ThreadQueue> queue;
    const DialogTemplate& dialogTemplate;
    const HINSTANCE instance;
    const HWND owner;
    const DLGPROC proc;
    const std::thread::id thread;
    // The dialog's thread only.
    bool ended = false;
    INT_PTR result = 0;
    std::map<UINT_PTR, Timer> timers;

  private:
    mutable std::mutex mutex_;
    std::string title_;
    std::vector<ControlView> controls_;
};

std::mutex g_mutex;  // guards the open list and the backend
std::vector<Dialog*> g_open;
DialogBackend* g_backend = nullptr;

DialogBackend* Backend() {
    std::lock_guard lock(g_mutex);
    return g_backend;
}

bool Dialog::SetControlText(std::int32_t id, const std::string& text) {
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
    if (DialogBackend* b = Backend()) b->TextChanged(this, id, text);
    return true;
}

// Runs fn on the live dialog named by handle (under the live-window lock).
template <class Fn>
bool WithDialog(HWND handle, Fn&& fn) {
    bool found = false;
    qv::common::LiveWindows::With(handle, [&](PlatformWindow& w) {
        if (auto* d = dynamic_cast<Dialog*>(&w)) {
            found = true;
            fn(*d);
        }
    });
    return found;
}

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

void Dispatch(Dialog& d, UINT message, WPARAM wParam, LPARAM lParam) {
    const INT_PTR handled = d.proc(&d, message, wParam, lParam);
    // The title bar's close becomes the cancel command when the procedure leaves it.
    if (!handled && message == WM_CLOSE) d.proc(&d, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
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

void RunModal(Dialog& dialog) {
    ThreadQueue& queue = *dialog.queue;
    while (!dialog.ended) {
        const std::chrono::milliseconds wait = FireTimers();
        if (dialog.ended) break;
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

bool UserSetsText(HWND handle, std::int32_t controlId, const std::string& text) {
    return WithDialog(handle, [&](Dialog& d) {
        d.queue->Push(Entry{&d, 0, 0, 0, [&d, controlId, text] {
                                if (!d.SetControlText(controlId, text)) return;
                                Dispatch(d, WM_COMMAND,
                                         MAKEWPARAM(static_cast<std::uint16_t>(controlId),
                                                    static_cast<std::uint16_t>(EN_CHANGE)),
                                         0);
                            }});
    });
}

bool UserClicks(HWND handle, std::int32_t controlId) {
    return WithDialog(handle, [&](Dialog& d) {
        d.Post(WM_COMMAND,
               MAKEWPARAM(static_cast<std::uint16_t>(controlId),
                          static_cast<std::uint16_t>(BN_CLICKED)),
               0);
    });
}

bool UserCloses(HWND handle) {
    return WithDialog(handle, [](Dialog& d) { d.Post(WM_CLOSE, 0, 0); });
}

void EndAllDialogs(INT_PTR code) {
    for (HWND h : OpenDialogs()) EndDialog(h, code);
}

std::vector<HWND> OpenDialogs() {
    std::lock_guard lock(g_mutex);
    return std::vector<HWND>(g_open.begin(), g_open.end());
}

std::uint16_t TemplateIdOf(HWND handle) {
    std::uint16_t id = 0;
    WithDialog(handle, [&](Dialog& d) { id = d.dialogTemplate.id; });
    return id;
}

std::string ControlText(HWND handle, std::int32_t controlId) {
    std::string text;
    WithDialog(handle, [&](Dialog& d) { text = d.ControlText(controlId); });
    return text;
}

std::string DialogTitle(HWND handle) {
    return ControlText(handle, 0);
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
    qv::common::LiveWindows::Add(&d);
    {
        std::lock_guard lock(g_mutex);
        g_open.push_back(&d);
    }
    if (DialogBackend* b = Backend()) b->Opened(d.View());
    Dispatch(d, WM_INITDIALOG, 0, param);
    RunModal(d);
    {
        std::lock_guard lock(g_mutex);
        std::erase(g_open, &d);
    }
    qv::common::LiveWindows::Remove(&d);
    if (DialogBackend* b = Backend()) b->Closed(&d);
    return d.result;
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

BOOL SetDlgItemText(HWND handle, int controlId, const char* text) {
    const std::string value = text ? text : "";
    bool ok = false;
    qv::ui::WithDialog(handle, [&](Dialog& d) {
        ok = d.HasControl(controlId);
        if (ok) d.OnThread([&d, controlId, value] { d.SetControlText(controlId, value); });
    });
    return ok ? TRUE : FALSE;
}

UINT GetDlgItemText(HWND handle, int controlId, char* out, int capacity) {
    if (out == nullptr || capacity <= 0) return 0;
    const std::string text = qv::ui::ControlText(handle, controlId);
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(capacity - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return static_cast<UINT>(n);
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
