// What SDL leaves undone on an X server without a window manager. Only the SDL window backend
// uses it; on other video drivers it does nothing.
#pragma once

struct SDL_Window;

namespace qv::window {

// With no window manager nobody honours SDL's full-screen request: the window keeps the size it
// asked for while SDL draws for the whole display. Places the window over its display's bounds
// then; false when nothing was done (a window manager runs, not X11, already in place).
bool CoverDisplayWithoutWindowManager(SDL_Window* window);

// The X window behind the SDL window; 0 on other video drivers.
unsigned long X11WindowOf(SDL_Window* window);

// The scancode SDL gives the X key with this keycode on the window's display, read through SDL's
// own keymap: the key is handed to SDL as a press and a release on the window, and the events
// SDL makes of them are taken out of its queue again. 0 for a key SDL does not know; -1 when
// the window is not on X11.
int ScancodeOfX11Key(SDL_Window* window, unsigned keycode);

}  // namespace qv::window
