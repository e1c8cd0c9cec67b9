// The GTK backend's owner rule: transient for the owner, the owner disabled, its modal raised.
#include "platform/ui/GtkUiImpl.h"

#include <cstdio>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace qv::ui {

void GtkUi::Impl::Forget(GtkWidget* window) {
    std::erase_if(owned, [window](const Owned& o) { return o.window == window; });
}

void GtkUi::Impl::Raise(qv::common::WindowRef owner, int depth) {
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
        if (it->owner.handle != owner.handle || it->owner.serial != owner.serial) continue;
        bool disabled = false;
        qv::common::LiveWindows::With(it->handle,
                                      [&](PlatformWindow& w) { disabled = !w.Enabled(); });
        if (depth < 8 && disabled) {
            Raise(it->handle, depth + 1);
            return;
        }
        gtk::Present(it->window);
        return;
    }
}

void GtkUi::RaiseModalOf(qv::common::WindowRef owner) {
    Impl* impl = impl_.get();
    {
        std::lock_guard lock(impl->startMutex);
        if (!impl->wanted) return;  // nothing was ever shown
    }
    impl->Later([impl, owner] { impl->Raise(owner); });
}

// A dialog or box is transient for its owner and disables it, and only it.
namespace gtk {

namespace {

#ifdef GDK_WINDOWING_X11
// The game's window given the focus brings up what disables it, heard here: the thread that
// serves that window may be the one waiting for this dialog or box, and hears nothing then.
struct OwnerWatch {
    qv::common::WindowRef owner;
    GdkWindow* foreign;
    ~OwnerWatch();
};

GdkFilterReturn OnOwnerFocus(GdkXEvent* x, GdkEvent*, gpointer p) {
    const auto* e = static_cast<const XEvent*>(x);
    if (e->type != FocusIn || e->xfocus.detail == NotifyPointer || e->xfocus.mode == NotifyGrab ||
        e->xfocus.mode == NotifyUngrab)
        return GDK_FILTER_CONTINUE;
    qv::common::TakesUserInput(static_cast<const OwnerWatch*>(p)->owner,
                               qv::common::UserInput::kFocus);
    return GDK_FILTER_CONTINUE;
}

OwnerWatch::~OwnerWatch() {
    gdk_window_remove_filter(foreign, OnOwnerFocus, this);
    g_object_unref(foreign);
}
#endif

}  // namespace

namespace {

// The X server's time now (the user's reach for the game came before it): a window manager
// with focus-stealing prevention (GNOME's) takes a request stamped so for the user's own, not
// for an old one to answer with "is ready". GDK_CURRENT_TIME elsewhere.
guint32 UserTime(GtkWidget* window) {
#ifdef GDK_WINDOWING_X11
    GdkWindow* gdk = gtk_widget_get_window(window);
    if (gdk != nullptr && GDK_IS_X11_WINDOW(gdk)) return gdk_x11_get_server_time(gdk);
#endif
    (void)window;
    return GDK_CURRENT_TIME;
}

}  // namespace

void Present(GtkWidget* window) {
    gtk_window_present_with_time(GTK_WINDOW(window), UserTime(window));
}

// Before the window is shown: transient for its owner (a dialog of ours, or the game's own
// window through its X window), so that the window manager keeps it above the owner and
// centred on it, with the modal hint; the toolkit's own modality would block every other
// window of the game. A window without an owner is kept above the others instead.
void SetOwner(GtkUi::Impl& impl, GtkWidget* window, qv::common::WindowRef owner,
              qv::common::WindowRef handle) {
    impl.owned.push_back({owner, window, handle});
    if (owner.handle == nullptr) {
        gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
        return;
    }
    const auto dialog = impl.dialogs.find(owner.serial);
    if (dialog != impl.dialogs.end()) {
        gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(dialog->second.window));
        gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER_ON_PARENT);
    }
    gtk_widget_realize(window);
    GdkWindow* gdk = gtk_widget_get_window(window);
    if (gdk == nullptr) return;
    gdk_window_set_modal_hint(gdk, TRUE);
#ifdef GDK_WINDOWING_X11
    // Mapped as the user's answer to what they just did, so it takes the focus.
    if (GDK_IS_X11_WINDOW(gdk)) gdk_x11_window_set_user_time(gdk, UserTime(window));
#endif
#ifdef GDK_WINDOWING_WAYLAND
    // The game's window on SDL's Wayland driver, another client: tied through its export.
    if (dialog == impl.dialogs.end() && GDK_IS_WAYLAND_WINDOW(gdk)) {
        std::string exported;
        qv::common::LiveWindows::With(owner,
                                      [&](PlatformWindow& w) { exported = w.exportedHandle; });
        if (!exported.empty() &&
            !gdk_wayland_window_set_transient_for_exported(gdk, exported.data()))
            std::fprintf(stderr, "GTK: a dialog cannot be tied to the game's window\n");
    }
#endif
#ifdef GDK_WINDOWING_X11
    std::uint64_t native = 0;
    qv::common::LiveWindows::With(owner, [&](PlatformWindow& w) { native = w.nativeWindow; });
    GdkDisplay* display = gtk_widget_get_display(window);
    if (dialog == impl.dialogs.end() && native != 0 && GDK_IS_X11_DISPLAY(display)) {
        GdkWindow* foreign =
            gdk_x11_window_foreign_new_for_display(display, static_cast<::Window>(native));
        if (foreign != nullptr) {
            gdk_window_set_transient_for(gdk, foreign);
            // Core focus events, added to what GDK selects there (it would ask for XInput's).
            Display* x = GDK_DISPLAY_XDISPLAY(display);
            XWindowAttributes a{};
            if (XGetWindowAttributes(x, static_cast<::Window>(native), &a))
                XSelectInput(x, static_cast<::Window>(native), a.your_event_mask | FocusChangeMask);
            auto* watch = new OwnerWatch{owner, foreign};
            gdk_window_add_filter(foreign, OnOwnerFocus, watch);
            g_object_set_data_full(G_OBJECT(window), "qv-owner", watch,
                                   [](gpointer p) { delete static_cast<OwnerWatch*>(p); });
        }
    }
#endif
}

namespace {

// While a dialog's own dialog or box is open, its controls take nothing (set insensitive from
// the model) and its window's keys, clicks and wheel turns go nowhere; a click, the close box
// or the focus brings the newer window up. Connected ahead of the window's other handlers.
gboolean OnDisabledInput(GtkWidget*, GdkEvent* e, gpointer p) {
    using qv::common::UserInput;
    UserInput input = UserInput::kKey;
    if (e->type == GDK_BUTTON_PRESS) input = UserInput::kButtonDown;
    if (e->type == GDK_SCROLL) input = UserInput::kWheel;
    return qv::common::TakesUserInput(*static_cast<qv::common::WindowRef*>(p), input) ? FALSE
                                                                                      : TRUE;
}

}  // namespace

void ConnectOwnerSignals(GtkWidget* window, qv::common::WindowRef opening) {
    auto* ref = new qv::common::WindowRef(opening);
    g_object_set_data_full(G_OBJECT(window), "qv-opening", ref,
                           [](gpointer p) { delete static_cast<qv::common::WindowRef*>(p); });
    for (const char* signal :
         {"key-press-event", "key-release-event", "button-press-event", "scroll-event"}) {
        g_signal_connect_data(window, signal, G_CALLBACK(OnDisabledInput), ref, nullptr,
                              GConnectFlags{});
    }
    HWND handle = opening.handle;
    g_signal_connect_data(
        window, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer p) -> gboolean {
            qv::common::TakesUserInput(static_cast<HWND>(p), qv::common::UserInput::kFocus);
            return FALSE;
        }),
        handle, nullptr, GConnectFlags{});
}

}  // namespace gtk

}  // namespace qv::ui
