// What SDL leaves undone on its Wayland driver: the game's window exported (xdg-foreign), so
// that the dialogs, another Wayland client, can be tied to it. Only the SDL window backend
// uses it; on other video drivers it does nothing.
#pragma once

#include <memory>
#include <string>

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

}  // namespace qv::window
