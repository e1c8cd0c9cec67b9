// The GTK backend's UI thread: GTK started on it at the first box or dialog, and its work queue.
#include "platform/ui/GtkUiImpl.h"

#include <cstdio>

namespace qv::ui {

// Sets the wanted flag under startMutex and wakes the UI thread only on the first call; every
// later call returns at the flag, so GTK is started at most once.
void GtkUi::Impl::Want() {
    {
        std::lock_guard lock(startMutex);
        if (wanted) return;
        wanted = true;
    }
    startWake.notify_all();
}

bool GtkUi::Impl::WaitUp() {
    Want();
    // Blocks until the UI thread settles upPromise: true once the main loop exists, false when GTK
    // could not start or the object ended first.
    return up.get();
}

bool GtkUi::Impl::Failed() const {
    // The zero-length wait asks without blocking; only a settled false counts, so work posted
    // while GTK is still starting is queued, not dropped.
    return up.wait_for(std::chrono::seconds(0)) == std::future_status::ready && !up.get();
}

bool GtkUi::Impl::Later(std::function<void()> fn) {
    Want();
    return !Failed() && Post(std::move(fn));
}

bool GtkUi::Impl::Post(std::function<void()> fn) {
    // Holding postMutex keeps a source from being added after the UI thread has set stopped; the
    // destroy notify deletes Posted whether or not fn ran, releasing whatever fn captured.
    std::lock_guard lock(postMutex);
    if (stopped) return false;
    auto* boxed = new Posted{this, std::move(fn)};
    boxed->published.store(true, std::memory_order_release);
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
            auto* posted = static_cast<Posted*>(p);
            // Work reached during teardown is dropped unrun; the teardown closes the windows
            // itself.
            if (posted->published.load(std::memory_order_acquire) && !posted->impl->draining)
                posted->fn();
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer p) { delete static_cast<Posted*>(p); });
    return true;
}

std::unique_ptr<GtkUi> GtkUi::Start() {
    auto impl = std::make_unique<Impl>();
    Impl* raw = impl.get();
    impl->thread = std::thread([raw] {
        std::string backend;
        {
            std::unique_lock lock(raw->startMutex);
            raw->startWake.wait(lock, [raw] { return raw->wanted || raw->ending; });
            // A start settled false even when ending wins, so a WaitUp after this never blocks.
            if (!raw->wanted || raw->ending) {
                raw->upPromise.set_value(false);  // a box asked from now on is not left waiting
                return;
            }
            backend = raw->displayBackend;
        }
        // Restricts GDK to the backend FollowVideoDriver recorded for the game's window.
        if (!backend.empty()) gdk_set_allowed_backends(backend.c_str());
        bool started = gtk_init_check(nullptr, nullptr);
        if (!started && !backend.empty()) {
            // GDK_BACKEND asks for another one: better a box on it than none.
            std::fprintf(stderr, "GTK: cannot open the game window's display (%s), trying others\n",
                         backend.c_str());
            gdk_set_allowed_backends(nullptr);
            started = gtk_init_check(nullptr, nullptr);
        }
        if (!started) {
            // Said once: the boxes go to standard error from here on, the dialogs undrawn.
            std::fprintf(stderr, "GTK: cannot open the display, no boxes or dialogs on screen\n");
            raw->upPromise.set_value(false);
            return;
        }
        // Japanese texts need a CJK face; the set-up installs Noto CJK.
        g_object_set(gtk_settings_get_default(), "gtk-font-name", "Noto Sans CJK JP 10", nullptr);
        gtk::InstallCompactControls();
        raw->loop = g_main_loop_new(nullptr, FALSE);
        raw->upPromise.set_value(true);
        g_main_loop_run(raw->loop);
        {
            std::lock_guard lock(raw->postMutex);
            // Set before draining, so Post refuses new work from here on.
            raw->stopped = true;
        }
        raw->draining = true;
        const std::set<GtkWidget*> open = raw->boxes;
        // Responding erases the box from boxes and answers it with its closed-without-a-button
        // value, hence the copy.
        for (GtkWidget* w : open) gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_DELETE_EVENT);
        for (auto& [h, d] : raw->dialogs) gtk_widget_destroy(d.window);
        raw->boxes.clear();
        raw->dialogs.clear();
        raw->owned.clear();
        // Dispatches whatever is still pending; queued Posted entries are deleted unrun, so held
        // box states answer with their default.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        g_main_loop_unref(raw->loop);
    });
    return std::unique_ptr<GtkUi>(new GtkUi(std::move(impl)));
}

void GtkUi::FollowVideoDriver(const char* driver) {
    const std::string name = driver != nullptr ? driver : "";
    std::lock_guard lock(impl_->startMutex);
    // Only "x11" or "wayland" are kept; "kmsdrm" or a null driver gives an empty name and GTK
    // picks its own backend.
    impl_->displayBackend = name == "x11" || name == "wayland" ? name : std::string();
}

GtkUi::GtkUi(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

GtkUi::~GtkUi() {
    Impl* impl = impl_.get();
    bool started = false;
    {
        std::lock_guard lock(impl->startMutex);
        impl->ending = true;
        started = impl->wanted;
    }
    impl->startWake.notify_all();
    // Quit is posted only if GTK came up; otherwise the thread has returned or returns on seeing
    // ending.
    if (started && impl->up.get()) impl->Post([impl] { g_main_loop_quit(impl->loop); });
    impl->thread.join();
}

}  // namespace qv::ui
