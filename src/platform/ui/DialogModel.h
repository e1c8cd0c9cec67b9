// What the dialog model's files share (the ui library's own): a dialog's queue and state under
// one lock, its timers, the backend, how a handle finds its dialog and how a message reaches
// its procedure.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/ui/Dialog.h"

namespace qv::ui {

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

DialogBackend* Backend();
INT_PTR Dispatch(Dialog& d, UINT message, WPARAM wParam, LPARAM lParam);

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

}  // namespace qv::ui
