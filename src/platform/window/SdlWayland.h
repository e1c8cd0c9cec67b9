// What SDL leaves undone on its Wayland driver: the game's window exported (xdg-foreign), so
// that the dialogs, another Wayland client, can be tied to it, and the keys held as the window
// gets the keyboard. Only the SDL window backend uses it; on other video drivers it does nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;

namespace qv::window {

// An export of a window's surface; the handle stays valid while it lives.
class ExportedToplevel {
  public:
    virtual ~ExportedToplevel() = default;
    virtual std::string Handle() const = 0;
};

// The shown window's surface exported through the compositor's zxdg_exporter_v2; null when the
// window is not on Wayland or the compositor exports nothing (one line on stderr says so then).
std::unique_ptr<ExportedToplevel> ExportWaylandToplevel(SDL_Window* window);

// Whether the window is on SDL's Wayland driver.
bool IsWaylandWindow(SDL_Window* window);

// The keys down as the window's surface gets the keyboard (wl_keyboard.enter), read on a
// keyboard of its own on the seat SDL uses: SDL 2.26 makes a press of each modifier among them
// (and of no other key; the compositor sends no press of a key already down).
class WaylandKeysAtEnter {
  public:
    virtual ~WaylandKeysAtEnter() = default;
    // The Linux codes down at the oldest enter not yet taken, the compositor's events read up to
    // now; empty when none came. One call per focus SDL reports gained.
    virtual std::vector<std::uint32_t> TakeEnter() = 0;
};

// Null when the window is not on Wayland or the seat has no keyboard.
std::unique_ptr<WaylandKeysAtEnter> WatchWaylandKeysAtEnter(SDL_Window* window);

}  // namespace qv::window
