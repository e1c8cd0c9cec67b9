// The window service: classes, windows, queues and the resource look-ups.
#include "platform/window/Window.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/gfx/GfxEnvironment.h"
#include "platform/window/Clock.h"
#include "platform/window/HeadlessWindow.h"

namespace qv::window {
namespace {

// What RegisterClassEx stored under a class name; CreateWindowEx copies it, so a window keeps it
// after the class is unregistered.
struct ClassRecord {
    WNDPROC proc = nullptr;
    HICON icon = nullptr;
    HICON smallIcon = nullptr;
};

// The HWND handed out is this object's address; Find compares handles with the live list. Only the
// queue and the caption are locked, because Post and the caption calls may come from any thread.
class ServiceWindow final : public PlatformWindow {
  public:
    ServiceWindow(WNDPROC proc, WindowSetup setup, WindowBackend* backend)
        : proc(proc),
          setup(std::move(setup)),
          backend(backend),
          thread(std::this_thread::get_id()),
          caption_(this->setup.caption) {}

    // Appends without limit and cannot fail.
    bool Post(UINT message, WPARAM wParam, LPARAM lParam) override {
        std::lock_guard lock(mutex_);
        queue_.push_back(MSG{this, message, wParam, lParam});
        return true;
    }
    // An unchanged caption never reaches the backend; the backend is called after the lock is
    // released.
    void SetText(const std::string& text) override {
        {
            std::lock_guard lock(mutex_);
            if (text == caption_) return;
            caption_ = text;
        }
        backend->SetCaption(this, text);
    }
    std::string Text() const override {
        std::lock_guard lock(mutex_);
        return caption_;
    }
    // Oldest match first. low and high both 0 accept any message; otherwise the range is
    // inclusive, so low == high == WM_ACTIVATE takes only activations and leaves the rest queued
    // in order.
    bool Take(MSG* msg, UINT low, UINT high, bool remove) {
        std::lock_guard lock(mutex_);
        for (auto it = queue_.begin(); it != queue_.end(); ++it) {
            if ((low == 0 && high == 0) || (it->message >= low && it->message <= high)) {
                *msg = *it;
                if (remove) queue_.erase(it);
                return true;
            }
        }
        return false;
    }
    bool HasAny() const {
        std::lock_guard lock(mutex_);
        return !queue_.empty();
    }
    bool HasPending(UINT message) const {
        std::lock_guard lock(mutex_);
        return std::any_of(queue_.begin(), queue_.end(),
                           [message](const MSG& m) { return m.message == message; });
    }

    const WNDPROC proc;
    const WindowSetup setup;
    WindowBackend* const backend;
    // The creating thread: DestroyWindow is refused elsewhere, and only this thread's pumps and
    // peeks see the window.
    const std::thread::id thread;
    // Counts the changes between enabled and disabled, from whichever thread made them.
    std::atomic<std::uint32_t> enableChanges{0};
    // Touched on the window's own thread only.
    bool active = false;
    bool visible = false;
    bool minimized = false;
    bool nativeFocus = false;       // the desktop gives it the keyboard
    // Compared with enableChanges by FollowEnabled; a difference means at least one change not yet
    // handled.
    std::uint32_t seenChanges = 0;  // of enableChanges

  protected:
    // Any thread may disable or enable the window, so only the atomic counter is touched here.
    void EnabledChanged(bool) override { ++enableChanges; }

  private:
    mutable std::mutex mutex_;
    std::deque<MSG> queue_;
    std::string caption_;
};

std::mutex g_mutex;  // guards the class table and the window list
// Set by AskQuit, cleared by the PeekMessage that turns it into WM_CLOSE messages.
std::atomic<bool> g_quitAsked{false};
std::map<std::string, ClassRecord> g_classes;
std::vector<ServiceWindow*> g_windows;
// Null selects the built-in headless backend at each use.
WindowBackend* g_backend = nullptr;

HeadlessWindows& BuiltInBackend() {
    // Built on first use; each window made without an installed backend shares this one.
    static HeadlessWindows backend;
    return backend;
}

// A linear scan under the lock; a handle not in the list, including one already destroyed, gives
// null.
ServiceWindow* Find(HWND handle) {
    std::lock_guard lock(g_mutex);
    for (ServiceWindow* w : g_windows) {
        if (w == handle) return w;
    }
    return nullptr;
}

// The windows of the calling thread, gathered into a list the thread keeps, so that a pass of
// the message loop allocates nothing once the list has grown. A window procedure may pump
// again inside a pass: each nesting level has a list of its own.
class ThreadWindows {
  public:
    // Takes the list of the current depth, then deepens. Example: PeekMessage uses level 0; a
    // procedure that peeks again from inside it gets level 1, so the outer list is left intact.
    ThreadWindows() : list_(Level(depth_++)) { Gather(); }
    // Frees the level for the next object made at this depth.
    ~ThreadWindows() { --depth_; }
    ThreadWindows(const ThreadWindows&) = delete;
    ThreadWindows& operator=(const ThreadWindows&) = delete;

    void Gather() {
        std::lock_guard lock(g_mutex);
        // Cleared first, so the list holds only this thread's windows as of now.
        list_.clear();
        for (ServiceWindow* w : g_windows) {
            if (w->thread == std::this_thread::get_id()) list_.push_back(w);
        }
    }
    const std::vector<ServiceWindow*>& List() const { return list_; }

  private:
    static std::vector<ServiceWindow*>& Level(std::size_t level) {
        // A deque keeps its elements in place as it grows.
        thread_local std::deque<std::vector<ServiceWindow*>> levels;
        while (levels.size() <= level) levels.emplace_back();
        return levels[level];
    }
    static thread_local std::size_t depth_;
    std::vector<ServiceWindow*>& list_;
};

thread_local std::size_t ThreadWindows::depth_ = 0;

// A repeated state does nothing, so duplicate focus events make no second WM_ACTIVATE. The
// graphics side hears of the change before the procedure does. send calls the procedure at once;
// otherwise the change is queued.
void SetActive(ServiceWindow& w, bool active, bool send) {
    if (w.active == active) return;
    w.active = active;
    gfx::NotifyWindowActivation(active);
    const WPARAM state = active ? WA_ACTIVE : WA_INACTIVE;
    if (send) {
        w.proc(&w, WM_ACTIVATE, state, 0);
    } else {
        w.Post(WM_ACTIVATE, state, 0);
    }
}

// A window that a modal dialog or box disabled or enabled since the thread last looked: it is
// inactive while disabled; once enabled it is active again if it has the desktop's keyboard,
// with nothing of what was pressed on it meanwhile.
void FollowEnabled(ServiceWindow& w) {
    const std::uint32_t changes = w.enableChanges.load();
    // Any number of changes since the last look is handled as one: disabled and enabled again
    // counts 2, and still gives a single pass.
    if (changes == w.seenChanges) return;
    w.seenChanges = changes;
    // Drops the input pressed while the window was disabled, before the activation messages are
    // sent.
    w.backend->DropPendingInput();
    // Sent, as the desktop sends them when a dialog takes the activation and gives it back.
    SetActive(w, false, true);
    if (w.Enabled() && w.nativeFocus) SetActive(w, true, true);
}

}  // namespace

void AskQuit() {
    // Any thread may set it; only a PeekMessage on a thread with windows consumes it.
    g_quitAsked = true;
}

void SetWindowBackend(WindowBackend* backend) {
    std::lock_guard lock(g_mutex);
    // Windows made earlier keep the backend they were opened with.
    g_backend = backend;
}

void Deliver(HWND handle, const NativeEvent& event) {
    ServiceWindow* w = Find(handle);
    // Events for a handle already destroyed are dropped.
    if (w == nullptr) return;
    switch (event.kind) {
        case NativeEvent::Kind::kFocusGained:
            w->nativeFocus = true;
            // A disabled window is not activated: the dialog or box that disables it comes up.
            // Sent: a key pressed as the keyboard comes, pumped with it, finds the devices back.
            // A deactivation still queued goes first, so that the window ends active.
            if (qv::common::TakesUserInput(w, qv::common::UserInput::kFocus)) {
                MSG queued;
                // Example: a focus loss posted WA_INACTIVE and a focus gain follows before the
                // queue is read; the procedure gets WA_INACTIVE here, then WA_ACTIVE, and ends
                // active.
                while (w->Take(&queued, WM_ACTIVATE, WM_ACTIVATE, true)) {
                    w->proc(w, queued.message, queued.wParam, queued.lParam);
                }
                SetActive(*w, true, true);
            }
            break;
        case NativeEvent::Kind::kFocusLost:
            w->nativeFocus = false;
            // Posted: the procedure hears of the loss at its next message pass.
            SetActive(*w, false, false);
            break;
        case NativeEvent::Kind::kClose:
            // Not while a dialog or box disables the window: that comes up instead.
            if (qv::common::TakesUserInput(w, qv::common::UserInput::kClose))
                w->Post(WM_CLOSE, 0, 0);
            break;
        case NativeEvent::Kind::kExpose:
            // At once: the thread may be held by a modal dialog or box, or draw no frame while
            // inactive in full screen; the window never shows black meanwhile.
            w->backend->PresentLastFrame(w);
            // At most one WM_PAINT waits in the queue, however many exposes come.
            if (!w->HasPending(WM_PAINT)) w->Post(WM_PAINT, 0, 0);
            break;
        case NativeEvent::Kind::kChar:
            // An Alt character becomes WM_SYSCHAR, which TranslateAccelerator takes as an Alt key.
            w->Post(event.alt ? WM_SYSCHAR : WM_CHAR, event.character, event.alt ? kKeyAltDown : 0);
            break;
    }
}

void KeepWindowsAlive() {
    ThreadWindows windows;
    const std::vector<ServiceWindow*>& list = windows.List();
    if (list.empty()) return;
    // A box without an owner holds the thread as well: its windows take nothing meanwhile
    // (nothing is sent to their procedures from inside the modal loop).
    std::vector<std::optional<qv::common::DisabledOwner>> held(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i]->Enabled()) held[i].emplace(list[i]);
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        WindowBackend* backend = list[i]->backend;
        const auto before = list.begin() + static_cast<std::ptrdiff_t>(i);
        // Each backend is pumped once, at the first window that uses it. Example: windows A(b1),
        // B(b2), C(b1) pump b1 at A and b2 at B, and skip C.
        if (std::none_of(list.begin(), before,
                         [backend](const ServiceWindow* w) { return w->backend == backend; })) {
            backend->Pump();
        }
    }
}

bool ThreadHasWindows() {
    std::lock_guard lock(g_mutex);
    return std::any_of(g_windows.begin(), g_windows.end(), [](const ServiceWindow* w) {
        return w->thread == std::this_thread::get_id();
    });
}

bool IsWindowActiveNow(HWND handle) {
    ServiceWindow* w = Find(handle);
    // An unknown handle reads as inactive; the next queries also answer false or empty for one.
    return w && w->active;
}

bool IsWindowVisible(HWND handle) {
    ServiceWindow* w = Find(handle);
    return w && w->visible;
}

bool IsWindowMinimized(HWND handle) {
    ServiceWindow* w = Find(handle);
    return w && w->minimized;
}

std::string WindowCaption(HWND handle) {
    ServiceWindow* w = Find(handle);
    return w ? w->Text() : std::string();
}

WindowSetup SetupOf(HWND handle) {
    ServiceWindow* w = Find(handle);
    return w ? w->setup : WindowSetup{};
}

int LiveWindowCount() {
    std::lock_guard lock(g_mutex);
    return static_cast<int>(g_windows.size());
}

void WindowBackend::WaitForEvents(std::uint32_t timeoutMs) {
    // Sleeps the whole time; a backend overrides this to return early on events.
    std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
}

void SetFrameScaling(HWND handle, FrameScaling scaling) {
    if (ServiceWindow* w = Find(handle)) w->backend->SetScaling(w, scaling);
}

bool WindowedClientSize(HWND handle, int* width, int* height) {
    ServiceWindow* w = Find(handle);
    return w != nullptr && w->backend->WindowedSize(w, width, height);
}

int DisplayRefreshRate(HWND handle) {
    ServiceWindow* w = Find(handle);
    // 0 for an unknown handle, as for a backend with no display.
    return w != nullptr ? w->backend->RefreshRate(w) : 0;
}

bool DesktopWorkArea(int* width, int* height) {
    WindowBackend* backend = nullptr;
    {
        std::lock_guard lock(g_mutex);
        // Chosen under the lock, but asked after it is released.
        backend = g_backend ? g_backend : &BuiltInBackend();
    }
    return backend->WorkArea(width, height);
}

void WaitForMessages(std::uint32_t timeoutMs) {
    // A manual clock returns at once, and so does a timeout of 0.
    if (timeoutMs == 0 || Clock().IsManual()) return;
    ThreadWindows windows;
    const std::vector<ServiceWindow*>& list = windows.List();
    // Returns without waiting when any window of the thread has a message queued.
    if (std::any_of(list.begin(), list.end(), [](const ServiceWindow* w) { return w->HasAny(); }))
        return;
    if (list.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return;
    }
    // Only the first window's backend is waited on, whichever backends the others use.
    list.front()->backend->WaitForEvents(timeoutMs);
}

}  // namespace qv::window

using qv::window::ServiceWindow;

ATOM RegisterClassEx(const WNDCLASSEX* windowClass) {
    // A class needs a name and a procedure; the name is copied into the table key.
    if (windowClass == nullptr || windowClass->lpszClassName == nullptr ||
        windowClass->lpfnWndProc == nullptr) {
        return 0;
    }
    std::lock_guard lock(qv::window::g_mutex);
    auto [it, added] = qv::window::g_classes.try_emplace(
        windowClass->lpszClassName,
        qv::window::ClassRecord{windowClass->lpfnWndProc, windowClass->hIcon,
                                windowClass->hIconSm});
    // A name already registered keeps its first record and answers 0.
    if (!added) return 0;
    // The number of classes after the addition, so at least 1.
    return static_cast<ATOM>(qv::window::g_classes.size());
}

BOOL UnregisterClass(const char* className, HINSTANCE) {
    if (className == nullptr) return FALSE;
    std::lock_guard lock(qv::window::g_mutex);
    // Windows already made keep their copy of the record.
    return qv::window::g_classes.erase(className) ? TRUE : FALSE;
}

HWND CreateWindowEx(DWORD, const char* className, const char* title, DWORD style, int, int,
                    int width, int height, HWND, void*, HINSTANCE, void*) {
    using namespace qv::window;
    ClassRecord record;
    WindowBackend* backend = nullptr;
    {
        std::lock_guard lock(g_mutex);
        auto it = className ? g_classes.find(className) : g_classes.end();
        if (it == g_classes.end()) return nullptr;
        record = it->second;
        backend = g_backend ? g_backend : &BuiltInBackend();
    }
    WindowSetup setup;
    setup.caption = title ? title : "";
    setup.fullScreen = (style & WS_MAXIMIZE) != 0;
    // Full screen is never resizable. Example: WS_THICKFRAME at 640 by 480 gives a resizable 640
    // by 480 client, since GetSystemMetrics answers 0 for every frame metric.
    setup.resizable = !setup.fullScreen && (style & WS_THICKFRAME) != 0;
    setup.width = setup.fullScreen ? width : width - 2 * GetSystemMetrics(SM_CXFIXEDFRAME);
    setup.height = setup.fullScreen ? height
                                    : height - GetSystemMetrics(SM_CYCAPTION) -
                                          2 * GetSystemMetrics(SM_CYFIXEDFRAME);
    setup.icon = record.icon;
    setup.smallIcon = record.smallIcon;
    // A size of 0 or less fails before the backend is asked for anything.
    if (setup.width <= 0 || setup.height <= 0) return nullptr;

    auto* w = new ServiceWindow(record.proc, setup, backend);
    if (!backend->Open(w, setup)) {
        // Not yet in the window list or the live registry, so deleting it is enough.
        delete w;
        return nullptr;
    }
    w->nativeWindow = backend->NativeWindowId(w);
    {
        std::lock_guard lock(g_mutex);
        // Listed only after a successful Open, so Find never returns a window without a native
        // side.
        g_windows.push_back(w);
    }
    qv::common::LiveWindows::Add(w);
    return w;
}

BOOL DestroyWindow(HWND handle) {
    using namespace qv::window;
    ServiceWindow* w = Find(handle);
    // Only the creating thread may destroy a window; other threads get FALSE.
    if (w == nullptr || w->thread != std::this_thread::get_id()) return FALSE;
    // Sent while the window is still listed, so the procedure may still use its handle.
    w->proc(w, WM_DESTROY, 0, 0);
    qv::common::LiveWindows::Remove(w);
    {
        std::lock_guard lock(g_mutex);
        std::erase(g_windows, w);
    }
    // Unlisted before Close, so Find and Deliver return nothing for the handle while it is torn
    // down.
    w->backend->Close(w);
    delete w;
    return TRUE;
}

BOOL ShowWindow(HWND handle, int command) {
    using namespace qv::window;
    ServiceWindow* w = Find(handle);
    if (w == nullptr) return FALSE;
    // The return value is the visibility before the call, as ShowWindow answers on the desktop.
    const BOOL wasVisible = w->visible ? TRUE : FALSE;
    w->backend->Show(w, command);
    switch (command) {
        case SW_HIDE:
            // Hiding leaves minimized as it was.
            w->visible = false;
            break;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
            w->visible = true;
            w->minimized = true;
            break;
        default:
            w->visible = true;
            w->minimized = false;
            // Showing a window makes it the active one, as the desktop would.
            if (!wasVisible) {
                const std::string exported = w->backend->ExportedHandle(w);
                qv::common::LiveWindows::With(
                    w, [&](PlatformWindow& p) { p.exportedHandle = exported; });
                w->nativeFocus = true;
                SetActive(*w, true, true);
            }
            break;
    }
    return wasVisible;
}

BOOL UpdateWindow(HWND handle) {
    ServiceWindow* w = qv::window::Find(handle);
    if (w == nullptr) return FALSE;
    // Sent even when a WM_PAINT is queued; that one stays queued.
    w->proc(w, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL SetWindowText(HWND handle, const char* text) {
    // Null sets an empty caption; an unknown handle answers FALSE.
    const std::string value = text ? text : "";
    return qv::common::LiveWindows::With(handle, [&](PlatformWindow& w) { w.SetText(value); })
               ? TRUE
               : FALSE;
}

int GetWindowText(HWND handle, char* out, int capacity) {
    if (out == nullptr || capacity <= 0) return 0;
    std::string text;
    qv::common::LiveWindows::With(handle, [&](PlatformWindow& w) { text = w.Text(); });
    // Truncated to leave room for the terminator. Example: "Hello" with capacity 4 copies "Hel"
    // and returns 3; an unknown handle gives "" and 0.
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(capacity - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return static_cast<int>(n);
}

BOOL PostMessage(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    bool posted = false;
    qv::common::LiveWindows::With(
        handle, [&](PlatformWindow& w) { posted = w.Post(message, wParam, lParam); });
    return posted ? TRUE : FALSE;
}

BOOL PeekMessage(MSG* msg, HWND handle, UINT filterMin, UINT filterMax, UINT removeFlags) {
    using namespace qv::window;
    if (msg == nullptr) return FALSE;
    ThreadWindows windows;
    const std::vector<ServiceWindow*>& list = windows.List();
    // Handled first, so activation follows the enabled state before any message is read.
    for (ServiceWindow* w : list) FollowEnabled(*w);
    // A quit asked before the first window waits for it.
    if (!list.empty() && g_quitAsked.exchange(false)) {
        for (ServiceWindow* w : list) w->Post(WM_CLOSE, 0, 0);
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Each backend once, however many of the thread's windows it serves.
        WindowBackend* backend = list[i]->backend;
        const auto before = list.begin() + static_cast<std::ptrdiff_t>(i);
        if (std::none_of(list.begin(), before,
                         [backend](const ServiceWindow* w) { return w->backend == backend; })) {
            backend->Pump();
        }
    }
    // Refills the same vector that list refers to, so the loop below sees the windows as they are
    // now.
    windows.Gather();  // the pump may not destroy windows, but be sure
    // Windows are scanned in list order; the first window with a matching message wins, not the
    // oldest message of the thread.
    for (ServiceWindow* w : list) {
        if (handle != nullptr && w != handle) continue;
        if (w->Take(msg, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0)) return TRUE;
    }
    return FALSE;
}

BOOL TranslateMessage(const MSG*) {
    // Characters already arrive as WM_CHAR or WM_SYSCHAR through Deliver, so there is nothing to
    // translate.
    return FALSE;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (msg == nullptr) return 0;
    return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT SendMessage(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    ServiceWindow* w = qv::window::Find(handle);
    if (w == nullptr) return 0;
    // Calls the procedure on the calling thread, whichever thread made the window; an unknown
    // handle answers 0.
    return w->proc(w, message, wParam, lParam);
}

LRESULT DefWindowProc(HWND handle, UINT message, WPARAM, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE:
            // The destroy happens only when the calling thread made the window.
            DestroyWindow(handle);
            return 0;
        case WM_SETTEXT:
            SetWindowText(handle, reinterpret_cast<const char*>(lParam));
            return TRUE;
        default:
            return 0;
    }
}

HDC BeginPaint(HWND, PAINTSTRUCT* paint) {
    // There is no drawing context: callers get a null HDC and an empty rectangle.
    if (paint) *paint = PAINTSTRUCT{nullptr, FALSE, RECT{0, 0, 0, 0}};
    return nullptr;
}

BOOL EndPaint(HWND, const PAINTSTRUCT*) {
    return TRUE;
}

int GetSystemMetrics(int) {
    // Every index is 0, so CreateWindowEx subtracts no frame.
    return 0;
}

int LoadString(HINSTANCE instance, UINT id, char* out, int capacity) {
    if (out == nullptr || capacity <= 0) return 0;
    // A failed look-up still leaves an empty string in out.
    out[0] = '\0';
    if (instance == nullptr) return 0;
    const StringResource* s =
        ModuleResources::Find(instance->strings, static_cast<std::uint16_t>(id));
    if (s == nullptr) return 0;
    const std::size_t n = std::min(s->text.size(), static_cast<std::size_t>(capacity - 1));
    std::memcpy(out, s->text.data(), n);
    out[n] = '\0';
    return static_cast<int>(n);
}

HACCEL LoadAccelerators(HINSTANCE instance, const char* name) {
    // Only integer resource names are looked up; a string name gives null.
    if (instance == nullptr || !IS_INTRESOURCE(name)) return nullptr;
    return ModuleResources::Find(instance->accelerators, RESOURCE_ID(name));
}

int TranslateAccelerator(HWND handle, HACCEL table, const MSG* msg) {
    if (table == nullptr || msg == nullptr) return 0;
    if (msg->message != WM_CHAR && msg->message != WM_SYSCHAR) return 0;
    const bool alt = msg->message == WM_SYSCHAR;
    for (const AcceleratorEntry& e : table->entries) {
        // The first entry with the same key and the same Alt state wins. Example: Alt+x arrives as
        // WM_SYSCHAR 'x' and matches only an entry for 'x' that has FALT.
        if (e.key == msg->wParam && ((e.flags & FALT) != 0) == alt) {
            SendMessage(handle, WM_COMMAND, MAKEWPARAM(e.command, 1), 0);
            return 1;
        }
    }
    return 0;
}

HICON LoadIcon(HINSTANCE instance, const char* name) {
    if (instance == nullptr || !IS_INTRESOURCE(name)) return nullptr;
    return ModuleResources::Find(instance->icons, RESOURCE_ID(name));
}

HCURSOR LoadCursor(HINSTANCE, const char* name) {
    // Only the IDC_ARROW pointer itself is recognised; any other name, even one with the same
    // number, gives null.
    return name == IDC_ARROW ? static_cast<HCURSOR>(IDC_ARROW) : nullptr;
}
