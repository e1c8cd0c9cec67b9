// Frames of a window on SDL's Wayland driver in shared-memory buffers (wl_shm) attached to SDL's
// own surface of the window: no GL context, no renderer. SDL keeps the surface's role, its
// decorations, buffer scale and size; this only attaches, damages and commits.
#pragma once

#include <cstdint>
#include <memory>

struct SDL_Window;

namespace qv::window {

// An XRGB8888 picture of the window's size in pixels, drawn and then shown.
struct ShmPicture {
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;  // in bytes
};

class WaylandShmSurface {
  public:
    virtual ~WaylandShmSurface() = default;
    // A buffer of this size to draw into, one the compositor has let go of (waited for a
    // moment); false when none came free or none could be made (the picture is skipped then).
    virtual bool Begin(int width, int height, ShmPicture* picture) = 0;
    // The buffer Begin gave attached to the window's surface, damaged whole, committed.
    virtual void Commit() = 0;
};

// Null when the window is not on Wayland; null with one line on stderr when the compositor offers
// no wl_shm, or no XRGB8888 in it.
std::unique_ptr<WaylandShmSurface> OpenWaylandShm(SDL_Window* window);

}  // namespace qv::window
