// Shared-memory buffers on SDL's Wayland surface.
#include "platform/window/SdlWaylandShm.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#if defined(SDL_VIDEO_DRIVER_WAYLAND) && defined(QV_WITH_WAYLAND)
#include <wayland-client.h>

#include "platform/window/SdlWaylandQueue.h"
#endif

namespace qv::window {

#if defined(SDL_VIDEO_DRIVER_WAYLAND) && defined(QV_WITH_WAYLAND)
namespace {

// How long a picture waits for the compositor to let go of a buffer before it is skipped.
constexpr std::chrono::milliseconds kReleaseWait{100};

// One buffer in a memory file of its own, so that each is made anew at another size while the
// compositor may still read the other.
struct Buffer {
    wl_buffer* buffer = nullptr;
    void* memory = MAP_FAILED;
    std::size_t bytes = 0;
    int width = 0;
    int height = 0;
    bool busy = false;  // attached and not yet released by the compositor

    void Drop() {
        if (buffer != nullptr) wl_buffer_destroy(buffer);
        if (memory != MAP_FAILED) munmap(memory, bytes);
        buffer = nullptr;
        memory = MAP_FAILED;
        bytes = 0;
        width = height = 0;
        busy = false;
    }
};

// Its objects on an event queue of its own over SDL's connection: SDL's pump never dispatches
// their events (the buffers' releases), read here when a buffer is wanted.
class ShmSurface : public WaylandShmSurface {
  public:
    ShmSurface(wl_display* display, wl_surface* surface)
        : queue_(display), display_(display), surface_(surface) {}
    ~ShmSurface() override {
        for (Buffer& b : buffers_) b.Drop();
        if (shm_ != nullptr) wl_shm_destroy(shm_);
    }
    ShmSurface(const ShmSurface&) = delete;
    ShmSurface& operator=(const ShmSurface&) = delete;

    // "" when it can draw, else why not.
    const char* Start() {
        static const wl_registry_listener kRegistry{
            [](void* self, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
                auto* s = static_cast<ShmSurface*>(self);
                if (s->shm_ == nullptr && std::strcmp(interface, wl_shm_interface.name) == 0) {
                    s->shm_ = static_cast<wl_shm*>(
                        wl_registry_bind(registry, name, &wl_shm_interface, 1));
                    wl_shm_add_listener(s->shm_, &kShm, s);
                }
            },
            [](void*, wl_registry*, uint32_t) {}};
        if (const char* why = queue_.Open(&kRegistry, this); *why != '\0') return why;
        // The globals, then the formats of the wl_shm bound.
        if (!queue_.Roundtrip() || !queue_.Roundtrip()) return "the connection failed";
        if (shm_ == nullptr) return "the compositor offers no wl_shm";
        if (!xrgb_) return "the compositor's wl_shm has no XRGB8888";
        return "";
    }

    bool Begin(int width, int height, ShmPicture* picture) override {
        current_ = nullptr;
        if (width <= 0 || height <= 0) return false;
        Buffer* b = Free();
        if (b == nullptr) return false;
        if ((b->width != width || b->height != height) && !Make(*b, width, height)) return false;
        current_ = b;
        picture->pixels = static_cast<std::uint32_t*>(b->memory);
        picture->width = width;
        picture->height = height;
        picture->pitch = width * 4;
        return true;
    }
    void Commit() override {
        if (current_ == nullptr) return;
        wl_surface_attach(surface_, current_->buffer, 0, 0);
        // Buffer damage from SDL's wl_compositor version 4 on; before it, surface damage.
        if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(surface_)) >= 4) {
            wl_surface_damage_buffer(surface_, 0, 0, current_->width, current_->height);
        } else {
            wl_surface_damage(surface_, 0, 0, current_->width, current_->height);
        }
        wl_surface_commit(surface_);
        current_->busy = true;
        current_ = nullptr;
        wl_display_flush(display_);
    }

  private:
    static const wl_shm_listener kShm;

    // A buffer the compositor does not hold, the releases read up to now, else waited for.
    Buffer* Free() {
        wl_display_dispatch_queue_pending(display_, queue_.queue());
        const auto end = std::chrono::steady_clock::now() + kReleaseWait;
        while (true) {
            for (Buffer& b : buffers_) {
                if (!b.busy) return &b;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !ReadFor(static_cast<int>(left.count()))) return nullptr;
        }
    }
    // Reads what the compositor sent within the time and dispatches this queue's part; SDL's
    // events wait on its own queue for its pump.
    bool ReadFor(int milliseconds) {
        while (wl_display_prepare_read_queue(display_, queue_.queue()) != 0) {
            if (wl_display_dispatch_queue_pending(display_, queue_.queue()) < 0) return false;
        }
        if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(display_);
            return false;
        }
        pollfd p{wl_display_get_fd(display_), POLLIN, 0};
        if (poll(&p, 1, milliseconds) <= 0) {
            wl_display_cancel_read(display_);
            return true;
        }
        if (wl_display_read_events(display_) < 0) return false;
        return wl_display_dispatch_queue_pending(display_, queue_.queue()) >= 0;
    }
    bool Make(Buffer& b, int width, int height) {
        b.Drop();
        const std::size_t bytes =
            static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
        const int fd = memfd_create("quorvanta-frame", MFD_CLOEXEC);
        if (fd < 0) return false;
        if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
            close(fd);
            return false;
        }
        void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (memory == MAP_FAILED) {
            close(fd);
            return false;
        }
        wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, static_cast<int32_t>(bytes));
        close(fd);  // the pool holds its own
        if (pool == nullptr) {
            munmap(memory, bytes);
            return false;
        }
        b.buffer =
            wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
        wl_shm_pool_destroy(pool);  // the buffer keeps the memory
        b.memory = memory;
        b.bytes = bytes;
        if (b.buffer == nullptr) {
            b.Drop();
            return false;
        }
        b.width = width;
        b.height = height;
        static const wl_buffer_listener kBuffer{
            [](void* self, wl_buffer*) { static_cast<Buffer*>(self)->busy = false; }};
        wl_buffer_add_listener(b.buffer, &kBuffer, &b);
        return true;
    }

    WaylandQueue queue_;  // first made, last destroyed
    wl_display* const display_;
    wl_surface* const surface_;
    wl_shm* shm_ = nullptr;
    bool xrgb_ = false;
    std::array<Buffer, 2> buffers_;
    Buffer* current_ = nullptr;
};

const wl_shm_listener ShmSurface::kShm{[](void* self, wl_shm*, uint32_t format) {
    if (format == WL_SHM_FORMAT_XRGB8888) static_cast<ShmSurface*>(self)->xrgb_ = true;
}};

}  // namespace
#endif

std::unique_ptr<WaylandShmSurface> OpenWaylandShm(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_WAYLAND) && defined(QV_WITH_WAYLAND)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) ||
        info.subsystem != SDL_SYSWM_WAYLAND || info.info.wl.display == nullptr ||
        info.info.wl.surface == nullptr) {
        return nullptr;
    }
    auto shm = std::make_unique<ShmSurface>(info.info.wl.display, info.info.wl.surface);
    if (const char* why = shm->Start(); *why != '\0') {
        std::fprintf(stderr, "Wayland: %s, frames go through SDL's renderer\n", why);
        return nullptr;
    }
    return shm;
#else
    (void)window;
    return nullptr;
#endif
}

}  // namespace qv::window
