// Keys held into a dialog or box: a key down before the window came up or took the focus does
// nothing there until it is let go and pressed again. Only X needs this: GDK's Wayland backend
// makes no press of the keys the compositor names as held when the keyboard comes, and repeats
// only a key pressed while it has the keyboard; the release of a held key alone does nothing.
#include "platform/ui/GtkUiImpl.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <set>

namespace qv::ui {

namespace gtk {

namespace {

#ifdef GDK_WINDOWING_X11
// The keys of a server's key vector (a bit per key code). Key codes start at 8: the first byte,
// which Xlib leaves out of a KeymapNotify, names none.
std::set<guint16> KeysIn(const char (&vector)[32]) {
    std::set<guint16> down;
    for (int code = 8; code < 256; ++code) {
        if ((static_cast<unsigned char>(vector[code / 8]) >> (code % 8)) & 1u)
            down.insert(static_cast<guint16>(code));
    }
    return down;
}
#endif

// The keys down at this moment, by their X key code; empty where the display cannot tell.
std::set<guint16> KeysDownNow(GtkWidget* window) {
#ifdef GDK_WINDOWING_X11
    GdkDisplay* display = gtk_widget_get_display(window);
    if (display != nullptr && GDK_IS_X11_DISPLAY(display)) {
        char keys[32] = {};
        XQueryKeymap(gdk_x11_display_get_xdisplay(display), keys);
        return KeysIn(keys);
    }
#else
    (void)window;
#endif
    return {};
}

struct HeldKeys {
    GtkWidget* window;
    std::set<guint16> down;  // held since before the window came up or took the focus
    ~HeldKeys();
};

// A key held since before is dropped, its autorepeated presses and its release with it, until
// it has been let go: a Return held into the window presses no button, a letter types nothing.
gboolean OnHeldKey(GtkWidget*, GdkEventKey* e, gpointer p) {
    auto* held = static_cast<HeldKeys*>(p);
    const auto it = held->down.find(e->hardware_keycode);
    if (it == held->down.end()) return FALSE;
    if (e->type == GDK_KEY_RELEASE) held->down.erase(it);
    return TRUE;
}

#ifdef GDK_WINDOWING_X11
// The server follows every FocusIn with the keys down at that moment (KeymapNotify, which
// names no window). Read when GTK gets to the event, the keymap would also hold a key pressed
// after the focus came, and its press, queued behind, would be lost. UI thread only.
HeldKeys* g_awaitingKeymap = nullptr;

GdkFilterReturn OnAnyEvent(GdkXEvent* x, GdkEvent*, gpointer) {
    const auto* e = static_cast<const XEvent*>(x);
    if (e->type == KeymapNotify && g_awaitingKeymap != nullptr)
        g_awaitingKeymap->down = KeysIn(e->xkeymap.key_vector);
    g_awaitingKeymap = nullptr;  // the state comes right behind its FocusIn or not at all
    return GDK_FILTER_CONTINUE;
}

// Under XInput 2 GDK selects neither core focus events nor the keymap state on its windows:
// added to what it selects, again at each map in case GDK has selected afresh since.
void AskForFocusAndKeymapState(GtkWidget* widget) {
    GdkWindow* window = gtk_widget_get_window(widget);
    if (window == nullptr || !GDK_IS_X11_WINDOW(window)) return;
    Display* display = GDK_WINDOW_XDISPLAY(window);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, GDK_WINDOW_XID(window), &attributes) == 0) return;
    constexpr long kWanted = FocusChangeMask | KeymapStateMask;
    if ((attributes.your_event_mask & kWanted) != kWanted)
        XSelectInput(display, GDK_WINDOW_XID(window), attributes.your_event_mask | kWanted);
}

// The keys down as the server gives the window the focus: read now for a display that sends no
// state, replaced by the state that follows the event. GTK's own focus signal may come earlier
// (while the pointer is over a new window), before a key that is then held into the window
// went down.
GdkFilterReturn OnFocusArrives(GdkXEvent* x, GdkEvent*, gpointer p) {
    const auto* e = static_cast<const XEvent*>(x);
    if (e->type == FocusIn && e->xfocus.detail != NotifyPointer) {
        auto* held = static_cast<HeldKeys*>(p);
        held->down = KeysDownNow(held->window);
        g_awaitingKeymap = held;
    }
    return GDK_FILTER_CONTINUE;
}
#endif

HeldKeys::~HeldKeys() {
#ifdef GDK_WINDOWING_X11
    if (g_awaitingKeymap == this) g_awaitingKeymap = nullptr;
#endif
}

}  // namespace

// Connected ahead of every other key handler of the window. GDK asks X for repeats without
// releases in between, so a held key stays in the set until it is really let go.
void IgnoreKeysHeldFromBefore(GtkWidget* window) {
    auto* held = new HeldKeys{window, {}};
    g_object_set_data_full(G_OBJECT(window), "qv-held-keys", held,
                           [](gpointer p) { delete static_cast<HeldKeys*>(p); });
    const auto note = +[](GtkWidget* w, gpointer p) {
        static_cast<HeldKeys*>(p)->down = KeysDownNow(w);
#ifdef GDK_WINDOWING_X11
        AskForFocusAndKeymapState(w);
#endif
    };
    g_signal_connect_data(window, "map", G_CALLBACK(note), held, nullptr, GConnectFlags{});
#ifdef GDK_WINDOWING_X11
    static const bool watchingAll = [] {
        gdk_window_add_filter(nullptr, OnAnyEvent, nullptr);
        return true;
    }();
    (void)watchingAll;
    const auto watch = +[](GtkWidget* w, gpointer p) {
        gdk_window_add_filter(gtk_widget_get_window(w), OnFocusArrives, p);
        AskForFocusAndKeymapState(w);
    };
    if (gtk_widget_get_realized(window)) watch(window, held);
    g_signal_connect_data(window, "realize", G_CALLBACK(watch), held, nullptr, GConnectFlags{});
    g_signal_connect_data(window, "unrealize", G_CALLBACK(+[](GtkWidget* w, gpointer p) {
                              gdk_window_remove_filter(gtk_widget_get_window(w), OnFocusArrives, p);
                          }),
                          held, nullptr, GConnectFlags{});
#endif
    for (const char* signal : {"key-press-event", "key-release-event"}) {
        g_signal_connect_data(window, signal, G_CALLBACK(OnHeldKey), held, nullptr,
                              GConnectFlags{});
    }
}

}  // namespace gtk

}  // namespace qv::ui
