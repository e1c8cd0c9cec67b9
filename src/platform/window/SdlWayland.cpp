// The Wayland side of the SDL windows.
#include "platform/window/SdlWayland.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>

#if defined(SDL_VIDEO_DRIVER_WAYLAND) && defined(QV_WITH_WAYLAND)
#include <wayland-client.h>

#include "platform/window/SdlWaylandQueue.h"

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
    explicit WaylandExport(wl_display* display) : queue_(display) {}
    // Proxies made through the queue go here, before the queue_ member is destroyed after this
    // body, so none outlives its queue.
    ~WaylandExport() override {
        if (exported_ != nullptr) zxdg_exported_v2_destroy(exported_);
        if (exporter_ != nullptr) zxdg_exporter_v2_destroy(exporter_);
    }
    WaylandExport(const WaylandExport&) = delete;
    WaylandExport& operator=(const WaylandExport&) = delete;

    // Takes two round trips on its own queue. The first gets the registry's globals, binding the
    // first zxdg_exporter_v2 seen at version 1. The second gets the exported toplevel's handle
    // event. A handle that never came makes it false; exported_ is then left for the destructor.
    bool Export(wl_surface* surface) {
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
        // Open returns an empty string on success, so a non-empty first character means it failed.
        if (*queue_.Open(&kRegistry, this) != '\0' || !queue_.Roundtrip() || exporter_ == nullptr)
            return false;
        exported_ = zxdg_exporter_v2_export_toplevel(exporter_, surface);
        static const zxdg_exported_v2_listener kExported{
            [](void* self, zxdg_exported_v2*, const char* handle) {
                // Copied into the std::string, so the handle outlives the callback that carries
                // it.
                static_cast<WaylandExport*>(self)->handle_ = handle;
            }};
        zxdg_exported_v2_add_listener(exported_, &kExported, this);
        return queue_.Roundtrip() && !handle_.empty();
    }
    std::string Handle() const override { return handle_; }

  private:
    WaylandQueue queue_;  // first made, last destroyed
    zxdg_exporter_v2* exporter_ = nullptr;
    zxdg_exported_v2* exported_ = nullptr;
    std::string handle_;
};

// A seat's keyboard of our own on its own event queue over SDL's connection: the compositor
// sends every keyboard of the client the same enters, and SDL's pump reads them for both.
class KeysAtEnter : public WaylandKeysAtEnter {
  public:
    // surface_ is SDL's and is not destroyed here; it serves only to tell this window's enters
    // from another surface's.
    KeysAtEnter(wl_display* display, wl_surface* surface) : queue_(display), surface_(surface) {}
    // The keyboard goes before the seat it came from. queue_ is destroyed last, after this body.
    ~KeysAtEnter() override {
        if (keyboard_ != nullptr) wl_keyboard_destroy(keyboard_);
        if (seat_ != nullptr) wl_seat_destroy(seat_);
    }
    KeysAtEnter(const KeysAtEnter&) = delete;
    KeysAtEnter& operator=(const KeysAtEnter&) = delete;

    bool Start() {
        static const wl_registry_listener kRegistry{
            [](void* self, wl_registry* registry, uint32_t name, const char* interface,
               uint32_t version) {
                auto* k = static_cast<KeysAtEnter*>(self);
                if (k->seat_ == nullptr && std::strcmp(interface, wl_seat_interface.name) == 0) {
                    // Binds at the lower of the compositor's version and 5; with version 3
                    // offered, 3 is used.
                    k->seat_ = static_cast<wl_seat*>(wl_registry_bind(
                        registry, name, &wl_seat_interface, version < 5 ? version : 5));
                }
            },
            [](void*, wl_registry*, uint32_t) {}};
        if (*queue_.Open(&kRegistry, this) != '\0' || !queue_.Roundtrip() || seat_ == nullptr)
            return false;
        static const wl_seat_listener kSeat{
            [](void* self, wl_seat* seat, uint32_t capabilities) {
                auto* k = static_cast<KeysAtEnter*>(self);
                // Only the first capabilities event that has a keyboard makes one. A keyboard
                // added or removed later changes nothing here.
                if (k->keyboard_ == nullptr && (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0) {
                    k->keyboard_ = wl_seat_get_keyboard(seat);
                    wl_keyboard_add_listener(k->keyboard_, &kKeyboard, k);
                }
            },
            [](void*, wl_seat*, const char*) {}};
        // Added only after the first round trip, because seat_ exists only once the registry's
        // globals were read.
        wl_seat_add_listener(seat_, &kSeat, this);
        // The capabilities, then (for a window that has the keyboard already) its enter.
        return queue_.Roundtrip() && queue_.Roundtrip() && keyboard_ != nullptr;
    }
    // Enters are returned oldest first, one per call. Two focus gains before any call leave two
    // entries, taken by two calls.
    std::vector<std::uint32_t> TakeEnter() override {
        // SDL's pump has read its own enter; ours may have come in a later read.
        queue_.Roundtrip();
        if (enters_.empty()) return {};
        std::vector<std::uint32_t> keys = std::move(enters_.front());
        enters_.pop_front();
        return keys;
    }

  private:
    static const wl_keyboard_listener kKeyboard;

    WaylandQueue queue_;  // first made, last destroyed
    wl_surface* const surface_;
    wl_seat* seat_ = nullptr;
    wl_keyboard* keyboard_ = nullptr;
    // Each enter of the window's surface not yet taken, in order: its keys.
    std::deque<std::vector<std::uint32_t>> enters_;
};

// The keymap's descriptor is closed because nothing reads it. Enter records the held keys, and
// leave, key, modifiers and repeat events are ignored.
const wl_keyboard_listener KeysAtEnter::kKeyboard{
    [](void*, wl_keyboard*, uint32_t, int fd, uint32_t) { close(fd); },
    [](void* self, wl_keyboard*, uint32_t, wl_surface* surface, wl_array* keys) {
        auto* k = static_cast<KeysAtEnter*>(self);
        // The compositor sends enters for any of the client's surfaces; only this window's count.
        if (surface != k->surface_) return;
        std::vector<std::uint32_t> down;
        const auto* codes = static_cast<const uint32_t*>(keys->data);
        // keys->size is in bytes, so a 12-byte array holds three 32-bit Linux codes.
        for (std::size_t i = 0; i < keys->size / sizeof(uint32_t); ++i) down.push_back(codes[i]);
        k->enters_.push_back(std::move(down));
    },
    [](void*, wl_keyboard*, uint32_t, wl_surface*) {},
    [](void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {},
    [](void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {},
    [](void*, wl_keyboard*, int32_t, int32_t) {}};

// The window's Wayland display and surface; false elsewhere.
bool WaylandOf(SDL_Window* window, wl_display** display, wl_surface** surface) {
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo needs the caller's SDL version in info.version before the call.
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) ||
        info.subsystem != SDL_SYSWM_WAYLAND || info.info.wl.display == nullptr ||
        info.info.wl.surface == nullptr) {
        return false;
    }
    *display = info.info.wl.display;
    *surface = info.info.wl.surface;
    return true;
}

}  // namespace
#endif

bool IsWaylandWindow(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_WAYLAND) && defined(QV_WITH_WAYLAND)
    wl_display* display = nullptr;
    wl_surface* surface = nullptr;
    // The display and surface found are discarded; only whether both exist matters.
    return WaylandOf(window, &display, &surface);
#else
    (void)window;
    return false;
#endif
}

std::unique_ptr<WaylandKeysAtEnter> WatchWaylandKeysAtEnter(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_WAYLAND) && defined(QV_WITH_WAYLAND)
    wl_display* display = nullptr;
    wl_surface* surface = nullptr;
    // Null without a message both here and when Start fails: no seat, no keyboard, or a failed
    // connection.
    if (!WaylandOf(window, &display, &surface)) return nullptr;
    auto watch = std::make_unique<KeysAtEnter>(display, surface);
    if (!watch->Start()) return nullptr;
    return watch;
#else
    (void)window;
    return nullptr;
#endif
}

std::unique_ptr<ExportedToplevel> ExportWaylandToplevel(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_WAYLAND) && defined(QV_WITH_WAYLAND)
    wl_display* display = nullptr;
    wl_surface* surface = nullptr;
    if (!WaylandOf(window, &display, &surface)) return nullptr;
    auto exported = std::make_unique<WaylandExport>(display);
    if (!exported->Export(surface)) {
        // Printed only when the window is on Wayland and the export failed; a window on another
        // driver gets null silently above.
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
