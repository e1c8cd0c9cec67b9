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

#include "platform/text/Cp932.h"
#include "platform/window/Clock.h"
#include "platform/window/Window.h"

namespace qv::ui {
namespace {

struct Entry {
    HWND target;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::function<void()> action;  // set: run on the dialog's thread instead of dispatching
};

// What the user does is taken ahead of work the program queued (refreshes and the like), so
// that Cancel never waits behind it; each of the two keeps its own order.
class ThreadQueue {
  public:
    void Push(Entry e) { Push(entries_, std::move(e)); }
    void PushFromUser(Entry e) { Push(fromUser_, std::move(e)); }
    std::optional<Entry> PopWait(std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex_);
        auto any = [this] { return !fromUser_.empty() || !entries_.empty(); };
        if (!any()) wake_.wait_for(lock, wait, any);
        std::deque<Entry>& from = !fromUser_.empty() ? fromUser_ : entries_;
        if (from.empty()) return std::nullopt;
        Entry e = std::move(from.front());
        from.pop_front();
        return e;
    }

  private:
    void Push(std::deque<Entry>& to, Entry e) {
        {
            std::lock_guard lock(mutex_);
            to.push_back(std::move(e));
        }
        wake_.notify_one();
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Entry> fromUser_;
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
            ControlView v;
            v.id = c.id;
            v.kind = c.kind;
            v.text = std::string(c.text);
            v.style = c.style;
            controls_.push_back(std::move(v));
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
    // On the dialog's thread (other threads queue it). tell: the backend hears of it.
    bool SetControlText(std::int32_t id, const std::string& text, bool tell = true);
    bool HasControl(std::int32_t id) const {
        if (id == 0) return true;
        std::lock_guard lock(mutex_);
        return std::any_of(controls_.begin(), controls_.end(),
                           [id](const ControlView& c) { return c.id == id; });
    }
    // Runs fn on the control's state under the lock; false when there is no such control. The
    // backend then hears of the change when fn returns true.
    template <class Fn>
    bool Change(std::int32_t id, Fn&& fn);
    template <class Fn>
    bool Read(std::int32_t id, Fn&& fn) const {
        std::lock_guard lock(mutex_);
        const ControlView* c = Find(id);
        if (c == nullptr) return false;
        fn(*c);
        return true;
    }
    // Every control, for changes that touch several (a radio group).
    template <class Fn>
    void ChangeAll(Fn&& fn);
    std::int32_t Focus() const {
        std::lock_guard lock(mutex_);
        return focus_;
    }
    bool Capturing() const {
        std::lock_guard lock(mutex_);
        return capturing_;
    }
    void SetCapturing(bool capture) {
        std::lock_guard lock(mutex_);
        capturing_ = capture;
    }
    void SetFocus(std::int32_t id) {
        std::lock_guard lock(mutex_);
        focus_ = id;
    }
    bool HasDefaultButton() const {
        return std::any_of(
            dialogTemplate.controls.begin(), dialogTemplate.controls.end(),
            [](const ControlTemplate& c) { return c.kind == ControlKind::kDefPushButton; });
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

  protected:
    void EnabledChanged(bool enabled) override;

  private:
    ControlView* Find(std::int32_t id) {
        if (id <= 0) return nullptr;
        for (ControlView& c : controls_) {
            if (c.id == id) return &c;
        }
        return nullptr;
    }
    const ControlView* Find(std::int32_t id) const { return const_cast<Dialog*>(this)->Find(id); }

    mutable std::mutex mutex_;
    std::string title_;
    std::vector<ControlView> controls_;
    std::int32_t focus_ = 0;
    bool capturing_ = false;
};

std::mutex g_mutex;  // guards the open list and the backend
std::vector<Dialog*> g_open;
DialogBackend* g_backend = nullptr;
bool g_refused = false;  // teardown: no dialog opens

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

template <class Fn>
bool Dialog::Change(std::int32_t id, Fn&& fn) {
    std::optional<ControlView> changed;
    {
        std::lock_guard lock(mutex_);
        ControlView* c = Find(id);
        if (c == nullptr) return false;
        if (fn(*c)) changed = *c;
    }
    if (changed) {
        if (DialogBackend* b = Backend()) b->ControlChanged(this, *changed);
    }
    return true;
}

template <class Fn>
void Dialog::ChangeAll(Fn&& fn) {
    std::vector<ControlView> changed;
    {
        std::lock_guard lock(mutex_);
        for (ControlView& c : controls_) {
            if (fn(c)) changed.push_back(c);
        }
    }
    if (DialogBackend* b = Backend()) {
        for (const ControlView& c : changed) b->ControlChanged(this, c);
    }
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

INT_PTR Dispatch(Dialog& d, UINT message, WPARAM wParam, LPARAM lParam) {
    const INT_PTR handled = d.proc(&d, message, wParam, lParam);
    // The title bar's close becomes the cancel command when the procedure leaves it.
    if (!handled && message == WM_CLOSE) d.proc(&d, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
    return handled;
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

namespace {

WPARAM Command(std::int32_t id, UINT code) {
    return MAKEWPARAM(static_cast<std::uint16_t>(id), static_cast<std::uint16_t>(code));
}

// What an edit keeps of a typed text: cut to its limit in code page 932 bytes on a character
// boundary; nullopt when the text has no code page 932 form.
std::optional<std::string> FitTypedText(const std::string& typed, std::size_t limit) {
    if (limit == 0) return typed;
    const std::optional<std::string> cp932 = qv::text::Utf8ToCp932(typed);
    if (!cp932) return std::nullopt;
    if (cp932->size() <= limit) return typed;
    return qv::text::Cp932ToUtf8(
        std::string_view(*cp932).substr(0, qv::text::Cp932TruncateLength(*cp932, limit)));
}

// Runs fn on the dialog's thread, from the user's side.
template <class Fn>
bool AsUser(HWND handle, Fn fn) {
    return WithDialog(handle, [&](Dialog& d) {
        d.queue->PushFromUser(Entry{&d, 0, 0, 0, [&d, fn] { fn(d); }});
    });
}

bool IsEnabled(const Dialog& d, std::int32_t id) {
    bool enabled = false;
    d.Read(id, [&](const ControlView& c) { enabled = c.enabled; });
    return enabled;
}

}  // namespace

bool UserSetsText(HWND handle, std::int32_t controlId, const std::string& text) {
    return AsUser(handle, [controlId, text](Dialog& d) {
        std::size_t limit = 0;
        std::string before;
        bool readOnly = false;
        if (!d.Read(controlId, [&](const ControlView& c) {
                limit = c.limit;
                before = c.text;
                readOnly = (c.style & kStyleReadOnly) != 0;
            })) {
            return;
        }
        if (readOnly) {
            if (DialogBackend* b = Backend()) b->TextChanged(&d, controlId, before);
            return;
        }
        const std::optional<std::string> kept = FitTypedText(text, limit);
        if (!kept) {
            // Refused: the toolkit shows the text as it was.
            if (DialogBackend* b = Backend()) b->TextChanged(&d, controlId, before);
            return;
        }
        // Kept as typed, the control shows it already; told back, it would arrive behind newer
        // key presses and set the control back to this older text.
        if (!d.SetControlText(controlId, *kept, *kept != text)) return;
        Dispatch(d, WM_COMMAND, Command(controlId, EN_CHANGE), 0);
    });
}

bool UserClicks(HWND handle, std::int32_t controlId) {
    return AsUser(handle, [controlId](Dialog& d) {
        if (!IsEnabled(d, controlId)) return;
        bool isRadio = false;
        d.Read(controlId,
               [&](const ControlView& c) { isRadio = c.kind == ControlKind::kRadioButton; });
        if (isRadio) {
            // An auto radio button: checked, and the others of its run of radio buttons cleared.
            const auto& controls = d.dialogTemplate.controls;
            std::size_t at = 0;
            while (at < controls.size() && controls[at].id != controlId) ++at;
            std::size_t first = at;
            std::size_t last = at;
            while (first > 0 && controls[first - 1].kind == ControlKind::kRadioButton) --first;
            while (last + 1 < controls.size() &&
                   controls[last + 1].kind == ControlKind::kRadioButton)
                ++last;
            for (std::size_t i = first; i <= last && i < controls.size(); ++i) {
                const bool check = controls[i].id == controlId;
                d.Change(controls[i].id, [check](ControlView& c) {
                    if (c.checked == check) return false;
                    c.checked = check;
                    return true;
                });
            }
        }
        Dispatch(d, WM_COMMAND, Command(controlId, BN_CLICKED), 0);
    });
}

bool UserCloses(HWND handle) {
    return WithDialog(handle, [](Dialog& d) {
        d.queue->PushFromUser(Entry{&d, WM_CLOSE, 0, 0, {}});
    });
}

bool UserSelects(HWND handle, std::int32_t controlId, int index) {
    return AsUser(handle, [controlId, index](Dialog& d) {
        bool ok = false;
        d.Change(controlId, [&](ControlView& c) {
            ok = c.enabled && index >= 0 && static_cast<std::size_t>(index) < c.items.size();
            if (!ok || c.selection == index) return false;
            c.selection = index;
            return true;
        });
        if (ok) Dispatch(d, WM_COMMAND, Command(controlId, CBN_SELCHANGE), 0);
    });
}

bool UserClicksColumn(HWND handle, std::int32_t controlId, int column) {
    return AsUser(handle, [controlId, column](Dialog& d) {
        if (!IsEnabled(d, controlId)) return;
        NMLISTVIEW notice{{&d, static_cast<UINT_PTR>(controlId), LVN_COLUMNCLICK}, -1, column};
        Dispatch(d, WM_NOTIFY, static_cast<WPARAM>(controlId), reinterpret_cast<LPARAM>(&notice));
    });
}

bool UserPressesEscape(HWND handle) {
    return AsUser(handle,
                  [](Dialog& d) { Dispatch(d, WM_COMMAND, Command(IDCANCEL, BN_CLICKED), 0); });
}

bool UserPressesEnter(HWND handle) {
    return AsUser(handle, [](Dialog& d) {
        if (d.HasDefaultButton()) Dispatch(d, WM_COMMAND, Command(IDOK, BN_CLICKED), 0);
    });
}

namespace {

// Told to the procedure only while the dialog still captures when it gets there.
bool AsCapturedInput(HWND handle, UINT message, WPARAM wParam) {
    return AsUser(handle, [message, wParam](Dialog& d) {
        if (d.Capturing()) Dispatch(d, message, wParam, 0);
    });
}

}  // namespace

bool UserPressesKey(HWND handle, std::uint32_t linuxKeyCode) {
    return AsCapturedInput(handle, WM_KEYDOWN, linuxKeyCode);
}

bool UserPressesMouseButton(HWND handle, int button) {
    switch (button) {
        case 0:
            return AsCapturedInput(handle, WM_LBUTTONDOWN, 0);
        case 1:
            return AsCapturedInput(handle, WM_RBUTTONDOWN, 0);
        case 2:
            return AsCapturedInput(handle, WM_MBUTTONDOWN, 0);
        case 3:
            return AsCapturedInput(handle, WM_XBUTTONDOWN, MAKEWPARAM(0, XBUTTON1));
        case 4:
            return AsCapturedInput(handle, WM_XBUTTONDOWN, MAKEWPARAM(0, XBUTTON2));
        default:
            return false;
    }
}

bool UserTurnsWheel(HWND handle, int notches) {
    if (notches == 0) return false;
    const auto delta = static_cast<std::int16_t>(std::clamp(notches, -255, 255) * WHEEL_DELTA);
    return AsCapturedInput(handle, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<std::uint16_t>(delta)));
}

bool CapturesInput(HWND handle) {
    bool capturing = false;
    WithDialog(handle, [&](Dialog& d) { capturing = d.Capturing(); });
    return capturing;
}

std::optional<ControlView> ControlState(HWND handle, std::int32_t controlId) {
    std::optional<ControlView> out;
    WithDialog(handle,
               [&](Dialog& d) { d.Read(controlId, [&](const ControlView& c) { out = c; }); });
    return out;
}

std::int32_t FocusedControl(HWND handle) {
    std::int32_t id = 0;
    WithDialog(handle, [&](Dialog& d) { id = d.Focus(); });
    return id;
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

bool TimerRunning(HWND handle, UINT_PTR id) {
    bool running = false;
    WithDialog(handle, [&](Dialog& d) { running = d.timers.count(id) != 0; });
    return running;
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

namespace {

// Runs fn on the control's state; false when the dialog or control is missing or fn says so.
template <class Fn>
bool ChangeControl(HWND handle, int controlId, Fn&& fn) {
    bool ok = false;
    qv::ui::WithDialog(handle, [&](Dialog& d) {
        d.Change(controlId, [&](qv::ui::ControlView& c) {
            ok = fn(c);
            return ok;
        });
    });
    return ok;
}

template <class T, class Fn>
T ReadControl(HWND handle, int controlId, T fallback, Fn&& fn) {
    T out = fallback;
    qv::ui::WithDialog(handle, [&](Dialog& d) {
        d.Read(controlId, [&](const qv::ui::ControlView& c) { out = fn(c); });
    });
    return out;
}

bool InRange(int index, std::size_t size) {
    return index >= 0 && static_cast<std::size_t>(index) < size;
}

}  // namespace

LRESULT SendDlgMessage(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    Dialog* target = nullptr;
    qv::ui::WithDialog(handle, [&](Dialog& d) {
        if (d.OnOwnThread()) {
            target = &d;
        } else {
            d.Post(message, wParam, lParam);
        }
    });
    // Outside the live-window lock: the procedure may open or end dialogs.
    if (target != nullptr) result = target->proc(target, message, wParam, lParam);
    return result;
}

BOOL EnableDlgItem(HWND handle, int controlId, BOOL enable) {
    return ChangeControl(handle, controlId, [&](qv::ui::ControlView& c) {
        c.enabled = enable != FALSE;
        return true;
    });
}

BOOL SetDlgItemFocus(HWND handle, int controlId) {
    bool ok = false;
    qv::ui::WithDialog(handle, [&](Dialog& d) {
        ok = d.Read(controlId, [](const qv::ui::ControlView&) {});
        if (!ok) return;
        d.SetFocus(controlId);
        if (qv::ui::DialogBackend* b = qv::ui::Backend()) b->FocusChanged(&d, controlId);
    });
    return ok ? TRUE : FALSE;
}

BOOL CaptureDlgInput(HWND handle, BOOL capture) {
    return qv::ui::WithDialog(handle,
                              [capture](Dialog& d) {
                                  const bool on = capture != FALSE;
                                  d.SetCapturing(on);
                                  if (qv::ui::DialogBackend* b = qv::ui::Backend()) {
                                      b->InputCaptured(&d, on);
                                  }
                              })
               ? TRUE
               : FALSE;
}

BOOL LimitDlgItemText(HWND handle, int controlId, std::size_t maxBytes) {
    return ChangeControl(handle, controlId, [&](qv::ui::ControlView& c) {
        c.limit = maxBytes;
        return true;
    });
}

BOOL ProgressSetPos(HWND handle, int controlId, int position) {
    return ChangeControl(handle, controlId, [&](qv::ui::ControlView& c) {
        if (c.kind != ControlKind::kProgressBar) return false;
        c.position = std::clamp(position, 0, kProgressMax);
        return true;
    });
}

BOOL CheckRadioButton(HWND handle, int first, int last, int check) {
    bool found = false;
    qv::ui::WithDialog(handle, [&](Dialog& d) {
        d.ChangeAll([&](qv::ui::ControlView& c) {
            if (c.kind != ControlKind::kRadioButton || c.id < first || c.id > last) return false;
            found = found || c.id == check;
            c.checked = c.id == check;
            return true;
        });
    });
    return found ? TRUE : FALSE;
}

UINT IsDlgButtonChecked(HWND handle, int controlId) {
    return ReadControl(handle, controlId, BST_UNCHECKED, [](const qv::ui::ControlView& c) {
        return c.checked ? BST_CHECKED : BST_UNCHECKED;
    });
}

int ComboAddString(HWND handle, int controlId, const char* text) {
    int index = -1;
    ChangeControl(handle, controlId, [&](qv::ui::ControlView& c) {
        if (c.kind != ControlKind::kComboBox) return false;
        c.items.emplace_back(text != nullptr ? text : "");
        index = static_cast<int>(c.items.size()) - 1;
        return true;
    });
    return index;
}

BOOL ComboSetCurSel(HWND handle, int controlId, int index) {
    return ChangeControl(handle, controlId, [&](qv::ui::ControlView& c) {
        if (!InRange(index, c.items.size())) return false;
        c.selection = index;
        return true;
    });
}

int ComboGetCurSel(HWND handle, int controlId) {
    return ReadControl(handle, controlId, -1,
                       [](const qv::ui::ControlView& c) { return c.selection; });
}

std::string ComboGetText(HWND handle, int controlId, int index) {
    return ReadControl(handle, controlId, std::string(), [&](const qv::ui::ControlView& c) {
        return InRange(index, c.items.size()) ? c.items[static_cast<std::size_t>(index)]
                                              : std::string();
    });
}

int ListInsertColumn(HWND handle, int controlId, int index, const char* header, int width) {
    int at = -1;
    ChangeControl(handle, controlId, [&](qv::ui::ControlView& c) {
        if (c.kind != ControlKind::kListView || index < 0) return false;
        at = std::min(index, static_cast<int>(c.columns.size()));
        c.columns.insert(c.columns.begin() + at, qv::ui::ListColumn{header ? header : "", width});
        for (qv::ui::ListRow& r : c.rows) {
            if (static_cast<std::size_t>(at) < r.cells.size()) {
                r.cells.insert(r.cells.begin() + at, std::string());
            }
        }
        return true;
    });
    return at;
}

BOOL ListSetColumn(HWND handle, int controlId, int index, const char* header, int width) {
    return ChangeControl(handle, controlId, [&](qv::ui::ControlView& c) {
        if (!InRange(index, c.columns.size())) return false;
        c.columns[static_cast<std::size_t>(index)] =
            qv::ui::ListColumn{header ? header : "", width};
        return true;
    });
}

BOOL ListDeleteColumn(HWND handle, int controlId, int index) {
    return ChangeControl(handle, controlId, [&](qv::ui::ControlView& c) {
        if (!InRange(index, c.columns.size())) return false;
        c.columns.erase(c.columns.begin() + index);
        for (qv::ui::ListRow& r : c.rows) {
            if (static_cast<std::size_t>(index) < r.cells.size())
                r.cells.erase(r.cells.begin() + index);
        }
        return true;
    });
}

int ListColumnCount(HWND handle, int controlId) {
    return ReadControl(handle, controlId, 0, [](const qv::ui::ControlView& c) {
        return static_cast<int>(c.columns.size());
    });
}

BOOL ListDeleteAllItems(HWND handle, int controlId) {
    return ChangeControl(handle, controlId, [](qv::ui::ControlView& c) {
        if (c.kind != ControlKind::kListView) return false;
        c.rows.clear();
        return true;
    });
}

int ListInsertItem(HWND handle, int controlId, int index, const char* text, LPARAM param) {
    int at = -1;
    ChangeControl(handle, controlId, [&](qv::ui::ControlView& c) {
        if (c.kind != ControlKind::kListView || index < 0) return false;
        at = std::min(index, static_cast<int>(c.rows.size()));
        c.rows.insert(c.rows.begin() + at, qv::ui::ListRow{param, {text ? text : ""}});
        return true;
    });
    return at;
}

BOOL ListSetItemText(HWND handle, int controlId, int item, int column, const char* text) {
    return ChangeControl(handle, controlId, [&](qv::ui::ControlView& c) {
        if (!InRange(item, c.rows.size()) || !InRange(column, c.columns.size())) return false;
        auto& cells = c.rows[static_cast<std::size_t>(item)].cells;
        if (cells.size() <= static_cast<std::size_t>(column))
            cells.resize(static_cast<std::size_t>(column) + 1);
        cells[static_cast<std::size_t>(column)] = text ? text : "";
        return true;
    });
}

int ListGetItemText(HWND handle, int controlId, int item, int column, char* out, int cap) {
    if (out == nullptr || cap <= 0) return 0;
    const std::string text =
        ReadControl(handle, controlId, std::string(), [&](const qv::ui::ControlView& c) {
            if (!InRange(item, c.rows.size())) return std::string();
            const auto& cells = c.rows[static_cast<std::size_t>(item)].cells;
            return InRange(column, cells.size()) ? cells[static_cast<std::size_t>(column)]
                                                 : std::string();
        });
    // Cut on a UTF-8 character boundary.
    std::size_t n = std::min({text.size(), kListTextMax, static_cast<std::size_t>(cap - 1)});
    if (n < text.size()) {
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0u) == 0x80u) --n;
    }
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return static_cast<int>(n);
}

int ListFindItem(HWND handle, int controlId, LPARAM param) {
    return ReadControl(handle, controlId, -1, [&](const qv::ui::ControlView& c) {
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            if (c.rows[i].param == param) return static_cast<int>(i);
        }
        return -1;
    });
}

int ListItemCount(HWND handle, int controlId) {
    return ReadControl(handle, controlId, 0, [](const qv::ui::ControlView& c) {
        return static_cast<int>(c.rows.size());
    });
}

BOOL ListSortItems(HWND handle, int controlId, PFNLVCOMPARE compare, LPARAM data) {
    if (compare == nullptr) return FALSE;
    std::optional<std::vector<qv::ui::ListRow>> rows =
        ReadControl(handle, controlId, std::optional<std::vector<qv::ui::ListRow>>(),
                    [](const qv::ui::ControlView& c) {
                        return c.kind == ControlKind::kListView
                                   ? std::optional<std::vector<qv::ui::ListRow>>(c.rows)
                                   : std::nullopt;
                    });
    if (!rows) return FALSE;
    // The compare reads the list as it stands, so the rows are sorted outside the lock.
    std::stable_sort(rows->begin(), rows->end(),
                     [&](const qv::ui::ListRow& a, const qv::ui::ListRow& b) {
                         return compare(a.param, b.param, data) < 0;
                     });
    return ChangeControl(handle, controlId, [&](qv::ui::ControlView& c) {
        c.rows = std::move(*rows);
        return true;
    });
}
