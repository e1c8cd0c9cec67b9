// The X11 side of the SDL windows.
#include "platform/window/SdlX11.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace qv::window {

bool CoverDisplayWithoutWindowManager(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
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
    if (attributes.x == bounds.x && attributes.y == bounds.y && attributes.width == bounds.w &&
        attributes.height == bounds.h) {
        return false;
    }
    XMoveResizeWindow(display, own, bounds.x, bounds.y, static_cast<unsigned>(bounds.w),
                      static_cast<unsigned>(bounds.h));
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
    return static_cast<unsigned long>(info.info.x11.window);
#else
    (void)window;
    return 0;
#endif
}

}  // namespace qv::window
