// The Wayland side of the SDL windows.
#include "platform/window/SdlWayland.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdio>
#include <cstring>

#if defined(SDL_VIDEO_DRIVER_WAYLAND) && defined(QV_WITH_WAYLAND)
#include <wayland-client.h>

// Made from wayland-protocols' description by wayland-scanner at build time.
#include <xdg-foreign-unstable-v2-client-protocol.h>
#endif

namespace qv::window {

#if defined(SDL_VIDEO_DRIVER_WAYLAND) && defined(QV_WITH_WAYLAND)
namespace {

// On an event queue of its own over SDL's connection: SDL's queue, read by SDL's pump,
// never sees these objects' events.
class WaylandExport : public ExportedToplevel {
  public:
    explicit WaylandExport(wl_display* display) : display_(display) {}
    ~WaylandExport() override {
        if (exported_ != nullptr) zxdg_exported_v2_destroy(exported_);
        if (exporter_ != nullptr) zxdg_exporter_v2_destroy(exporter_);
        if (registry_ != nullptr) wl_registry_destroy(registry_);
        if (wrapper_ != nullptr) wl_proxy_wrapper_destroy(wrapper_);
        if (queue_ != nullptr) {
            wl_display_flush(display_);
            wl_event_queue_destroy(queue_);
        }
    }
    WaylandExport(const WaylandExport&) = delete;
    WaylandExport& operator=(const WaylandExport&) = delete;

    bool Export(wl_surface* surface) {
        queue_ = wl_display_create_queue(display_);
        if (queue_ == nullptr) return false;
        wrapper_ = static_cast<wl_display*>(wl_proxy_create_wrapper(display_));
        if (wrapper_ == nullptr) return false;
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper_), queue_);
        registry_ = wl_display_get_registry(wrapper_);
        if (registry_ == nullptr) return false;
        static const wl_registry_listener kRegistry{
            [](void* self, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
                auto* e = static_cast<WaylandExport*>(self);
                if (e->exporter_ == nullptr &&
                    std::strcmp(interface, zxdg_exporter_v2_interface.name) == 0) {
                    e->exporter_ = static_cast<zxdg_exporter_v2*>(
                        wl_registry_bind(registry, name, &zxdg_exporter_v2_interface, 1));
                }
            },
            [](void*, wl_registry*, uint32_t) {}};
        wl_registry_add_listener(registry_, &kRegistry, this);
        if (wl_display_roundtrip_queue(display_, queue_) < 0 || exporter_ == nullptr) return false;
        exported_ = zxdg_exporter_v2_export_toplevel(exporter_, surface);
        static const zxdg_exported_v2_listener kExported{
            [](void* self, zxdg_exported_v2*, const char* handle) {
                static_cast<WaylandExport*>(self)->handle_ = handle;
            }};
        zxdg_exported_v2_add_listener(exported_, &kExported, this);
        return wl_display_roundtrip_queue(display_, queue_) >= 0 && !handle_.empty();
    }
    std::string Handle() const override { return handle_; }

  private:
    wl_display* const display_;
    wl_event_queue* queue_ = nullptr;
    wl_display* wrapper_ = nullptr;
    wl_registry* registry_ = nullptr;
    zxdg_exporter_v2* exporter_ = nullptr;
    zxdg_exported_v2* exported_ = nullptr;
    std::string handle_;
};

}  // namespace
#endif

std::unique_ptr<ExportedToplevel> ExportWaylandToplevel(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_WAYLAND) && defined(QV_WITH_WAYLAND)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) ||
        info.subsystem != SDL_SYSWM_WAYLAND || info.info.wl.display == nullptr ||
        info.info.wl.surface == nullptr) {
        return nullptr;
    }
    auto exported = std::make_unique<WaylandExport>(info.info.wl.display);
    if (!exported->Export(info.info.wl.surface)) {
        std::fprintf(stderr,
                     "Wayland: the compositor exports no window (xdg-foreign), dialogs are not "
                     "tied to the game's window\n");
        return nullptr;
    }
    return exported;
#else
    (void)window;
    return nullptr;
#endif
}

}  // namespace qv::window
