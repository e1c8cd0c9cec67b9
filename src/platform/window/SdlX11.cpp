// The X11 side of the SDL windows.
#include "platform/window/SdlX11.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace qv::window {

// Reads the X display and window through SDL, then the attributes of that window and of its root.
// The root's all_event_masks is the union of the masks that all clients select on it, so a set
// SubstructureRedirectMask means some client redirects its children. Only when no client does is
// the window moved over the SDL display's bounds, and true is returned only after that move.
bool CoverDisplayWithoutWindowManager(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo needs info.version filled in first and fails without it.
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) ||
        info.subsystem != SDL_SYSWM_X11) {
        return false;
    }
    ::Display* display = info.info.x11.display;
    const ::Window own = info.info.x11.window;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, own, &attributes)) return false;
    XWindowAttributes root{};
    if (!XGetWindowAttributes(display, attributes.root, &root)) return false;
    // A window manager is the one client that redirects the root window's children.
    if ((root.all_event_masks & SubstructureRedirectMask) != 0) return false;
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &bounds) != 0) return false;
    // No redirecting client means the window is a direct child of the root, so x and y are already
    // screen coordinates and can be compared with the display bounds. A window already in place
    // returns false and sends no request.
    if (attributes.x == bounds.x && attributes.y == bounds.y && attributes.width == bounds.w &&
        attributes.height == bounds.h) {
        return false;
    }
    XMoveResizeWindow(display, own, bounds.x, bounds.y, static_cast<unsigned>(bounds.w),
                      static_cast<unsigned>(bounds.h));
    // Without the flush, the move request could wait in Xlib's output buffer until some later call
    // flushes it.
    XFlush(display);
    return true;
#else
    (void)window;
    return false;
#endif
}

unsigned long X11WindowOf(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) ||
        info.subsystem != SDL_SYSWM_X11) {
        return 0;
    }
    // The X window id is widened to unsigned long so the header needs no X11 types; 0 is returned
    // for every failure.
    return static_cast<unsigned long>(info.info.x11.window);
#else
    (void)window;
    return 0;
#endif
}

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

// The events SDL pushes while it reads the handed-back key, up to its release.
struct KeyWatch {
    // Cleared at the first key release, so events SDL makes after it are not taken as the key's.
    bool watching = true;
    // The scancode of the first key-down seen; -1 until one arrives.
    int scancode = -1;
    // Copies in the order SDL made them, used to find and remove those events from the queue.
    std::vector<SDL_Event> made;
};

// Installed as an SDL event watch, so it runs for each event SDL adds while pumping. It only
// records; the return value is ignored for watches, so no event is dropped here.
int WatchKey(void* context, SDL_Event* e) {
    auto* w = static_cast<KeyWatch*>(context);
    if (!w->watching) return 0;
    switch (e->type) {
        case SDL_KEYDOWN:
            if (w->scancode < 0) w->scancode = e->key.keysym.scancode;
            w->made.push_back(*e);
            break;
        case SDL_TEXTINPUT:
        case SDL_TEXTEDITING:
            w->made.push_back(*e);
            break;
        case SDL_KEYUP:
            w->made.push_back(*e);
            w->watching = false;
            break;
        default:
            break;
    }
    return 0;
}

// Type and timestamp must agree. For key events the scancode then decides; every other event is
// compared byte for byte over the whole union.
bool SameEvent(const SDL_Event& a, const SDL_Event& b) {
    if (a.type != b.type || a.common.timestamp != b.common.timestamp) return false;
    if (a.type == SDL_KEYDOWN || a.type == SDL_KEYUP) {
        return a.key.keysym.scancode == b.key.keysym.scancode;
    }
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace
#endif

int ScancodeOfX11Key(SDL_Window* window, unsigned keycode) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) ||
        info.subsystem != SDL_SYSWM_X11) {
        return -1;
    }
    // Keycodes outside 8..255 cannot come from the X server, so they answer 0 without touching the
    // queue.
    if (keycode < 8 || keycode > 255) return 0;
    ::Display* display = info.info.x11.display;
    // What X has for SDL already is SDL's first; the handed-back key goes in front of the rest.
    SDL_PumpEvents();
    XEvent press{};
    press.xkey.type = KeyPress;
    press.xkey.display = display;
    press.xkey.window = info.info.x11.window;
    // Fields not set here stay zero, including the modifier state and the time.
    press.xkey.root = DefaultRootWindow(display);
    press.xkey.keycode = keycode;
    press.xkey.same_screen = True;
    XEvent release = press;
    release.xkey.type = KeyRelease;
    KeyWatch watch;
    // Added before the events are put back, so the pump below is watched from its first event.
    SDL_AddEventWatch(WatchKey, &watch);
    XPutBackEvent(display, &release);
    // XPutBackEvent pushes onto the head of Xlib's queue, so the release goes first and the press
    // then lands ahead of it.
    XPutBackEvent(display, &press);
    SDL_PumpEvents();
    // The watch points at a local; it must be gone before this function returns.
    SDL_DelEventWatch(WatchKey, &watch);
    // The game never sees them: out of the queue, the others kept in their order.
    std::vector<SDL_Event> queued(static_cast<std::size_t>(
        std::max(0, SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT))));
    // Nothing to take out when SDL made no event of the key or the queue is empty.
    if (!watch.made.empty() && !queued.empty()) {
        const int n = SDL_PeepEvents(queued.data(), static_cast<int>(queued.size()), SDL_GETEVENT,
                                     SDL_FIRSTEVENT, SDL_LASTEVENT);
        // The count actually taken; a failed call gives -1, which becomes 0 here.
        queued.resize(static_cast<std::size_t>(std::max(0, n)));
        std::vector<SDL_Event> kept;
        for (const SDL_Event& e : queued) {
            // Each match removes one record, so equal events are removed as many times as they
            // were made. Example: made = {down A, text "a", up A}, queue = {X, down A, text "a",
            // up A, Y}; kept = {X, Y}.
            auto ours = std::find_if(watch.made.begin(), watch.made.end(),
                                     [&](const SDL_Event& m) { return SameEvent(m, e); });
            if (ours != watch.made.end()) {
                watch.made.erase(ours);
            } else {
                kept.push_back(e);
            }
        }
        if (!kept.empty()) {
            // The queue was emptied, so adding to its back restores the kept events in their
            // order.
            SDL_PeepEvents(kept.data(), static_cast<int>(kept.size()), SDL_ADDEVENT, SDL_FIRSTEVENT,
                           SDL_LASTEVENT);
        }
    }
    // 0 when SDL made no key-down, the same as for a keycode out of range.
    return watch.scancode < 0 ? 0 : watch.scancode;
#else
    (void)window;
    (void)keycode;
    return -1;
#endif
}

}  // namespace qv::window
