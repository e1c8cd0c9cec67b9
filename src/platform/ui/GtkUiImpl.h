// The GTK backend's shared state and the helpers its files hand each other; GTK sources only.
#pragma once

// Ahead of GTK, whose TRUE and FALSE macros would break the declarations of our own.
#include "platform/ui/GtkUi.h"

#include <gtk/gtk.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qv::ui {

struct GtkUi::Impl {
    std::thread thread;
    GMainLoop* loop = nullptr;
    // UI thread only.
    std::set<GtkWidget*> boxes;
    struct DialogWidgets {
        GtkWidget* window = nullptr;
        std::map<std::int32_t, GtkWidget*> controls;
        std::map<std::int32_t, gulong> handlers;  // blocked while the model sets the widget
    };
    // The open dialogs and boxes with their owners, oldest first (UI thread only): the newest
    // one an owner has is the one that comes up when the user reaches for the owner.
    struct Owned {
        qv::common::WindowRef owner;
        GtkWidget* window;
        qv::common::WindowRef handle;  // the dialog's; null for a box
    };
    std::vector<Owned> owned;
    void Forget(GtkWidget* window);
    // Presents the newest window owner has, or the one that disables that in turn.
    void Raise(qv::common::WindowRef owner, int depth = 0);
    // Everything of a dialog is kept by its opening's serial, never by its handle: the next
    // dialog of the thread may get the same address while work for this one is still queued.
    // The newest state and text of each control still to show, under pendingMutex: a control
    // changed faster than GTK draws it holds one copy and one queued update, not one of each
    // per change (a list filled cell by cell is rebuilt once, from its last state).
    using ControlKey = std::pair<std::uint64_t, std::int32_t>;
    std::mutex pendingMutex;
    std::map<ControlKey, ControlView> pendingControl;
    std::map<ControlKey, std::string> pendingText;
    std::map<std::uint64_t, DialogWidgets> dialogs;  // UI thread only

    // GTK (and with it the display's GL probe) starts on the UI thread at the first box or
    // dialog, not with the program: a run that shows none never pays for it.
    std::mutex startMutex;
    std::condition_variable startWake;
    bool wanted = false;  // a box or dialog asked for GTK
    bool ending = false;
    std::string displayBackend;  // GDK's name of the game window's display server; "" any
    std::promise<bool> upPromise;
    std::shared_future<bool> up = upPromise.get_future().share();

    // Asks for GTK; any thread, never waits.
    void Want();
    // Whether GTK came up; starts it when nobody has yet and waits for it.
    bool WaitUp();
    // Boxes are numbered as they are asked for; a cancel answers every box asked for before it,
    // also one still waiting for GTK to come up.
    std::atomic<std::uint64_t> boxesAsked{0};
    std::atomic<std::uint64_t> cancelledUpTo{0};
    bool Cancelled(std::uint64_t box) const;

    bool Failed() const;

    // Runs fn on the UI thread later; any thread, never waits. False, with fn dropped, when
    // GTK could not start or the UI thread has ended; work still queued when it ends is dropped
    // unrun as well. Whatever fn holds is let go either way, so a box's answer always comes.
    bool Later(std::function<void()> fn);
    // The work is published through a flag of ours as well: glib hands the source over with
    // locks of its own, which a thread checker does not see.
    struct Posted {
        Impl* impl;
        std::function<void()> fn;
        std::atomic<bool> published{false};
    };
    bool Post(std::function<void()> fn);
    std::mutex postMutex;
    bool stopped = false;   // the main loop has ended: nothing more is queued
    bool draining = false;  // UI thread only: queued work is let go unrun
};

// What one file of the backend lends the others; UI thread only.
namespace gtk {

// GtkWidgets.cpp
void InstallCompactControls();  // once GTK is up
std::string Mnemonic(const std::string& text);
void FitLabel(GtkWidget* label, int lines);
void Apply(GtkWidget* w, gulong handler, qv::common::WindowRef dialog, const ControlView& c);
// Runs fn with the dialog while that opening is alive (under the live-window lock, so it stays
// so): what a closed dialog's window still sends reaches no later dialog at its address.
template <class Fn>
bool ToOpening(qv::common::WindowRef dialog, Fn&& fn) {
    return qv::common::LiveWindows::With(dialog, [&](PlatformWindow& w) { fn(&w); });
}
// A key already down when the window comes up or takes the focus does nothing there until
// let go and pressed again.
void IgnoreKeysHeldFromBefore(GtkWidget* window);
// Set on a dialog's window while the dialog captures input.
inline constexpr char kCapturingKey[] = "qv-capturing";

// GtkOwners.cpp
void SetOwner(GtkUi::Impl& impl, GtkWidget* window, qv::common::WindowRef owner,
              qv::common::WindowRef handle);
void ConnectOwnerSignals(GtkWidget* window, qv::common::WindowRef handle);
// Brings the window up and gives it the keyboard, as the answer to the user's last input.
void Present(GtkWidget* window);

}  // namespace gtk

}  // namespace qv::ui
