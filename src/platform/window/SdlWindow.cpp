// SDL2 windows and the SDL presenter.
#include "platform/window/SdlWindow.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "platform/gfx/GfxEnvironment.h"
#include "platform/gfx/Presenter.h"
#include "platform/window/FrameFit.h"
#include "platform/window/SdlWayland.h"
#include "platform/window/SdlWaylandShm.h"
#include "platform/window/SdlX11.h"

namespace qv::window {
namespace {

struct NativeWindow {
    SDL_Window* window = nullptr;
    // On SDL's Wayland driver, which gives no window surface without GL: buffers of our own in
    // shared memory on SDL's surface of the window.
    std::unique_ptr<WaylandShmSurface> shm;
    // Only where neither is there: a renderer and a streaming texture of the frame's size.
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    FrameScaling scaling = FrameScaling::kSharp;
    int frameWidth = 0;
    int frameHeight = 0;
    // The fit of the last frame in the window's drawable, and that drawable's size: mouse
    // positions go back through it.
    FrameFit fit;
    int outputWidth = 0;
    int outputHeight = 0;
    // Its xdg-foreign export on SDL's Wayland driver, made when first asked for once shown.
    std::unique_ptr<ExportedToplevel> exported;
    // On SDL's Wayland driver: the keys down as it gets the keyboard, and of them the modifiers
    // whose press SDL made up then, until they are let go.
    std::unique_ptr<WaylandKeysAtEnter> keysAtEnter;
    std::set<int> heldAtEnter;
    // The client size last seen while neither full screen nor minimised; 0 for a window that
    // opened full screen.
    int windowedWidth = 0;
    int windowedHeight = 0;

    ~NativeWindow() {
        exported.reset();  // before its surface goes
        keysAtEnter.reset();
        shm.reset();
        if (texture != nullptr) SDL_DestroyTexture(texture);
        if (renderer != nullptr) SDL_DestroyRenderer(renderer);
        if (window != nullptr) SDL_DestroyWindow(window);
    }
};

// The rows of a surface as 32-bit pixels.
std::uint32_t* Row(SDL_Surface& surface, int y) {
    return reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface.pixels) +
                                            static_cast<std::ptrdiff_t>(y) * surface.pitch);
}

// Frames go into the window's own surface where SDL gives one, without GL (a GL renderer costs
// the driver's start and tens of MB), or on SDL's Wayland driver into shared-memory buffers of
// our own on its surface: copied, or each pixel repeated into a whole n by n block, or stretched
// bilinearly for the smooth scaling. Where there is neither they go through a renderer's
// texture, scaled by the renderer with the same fit.
class SdlPresenter : public gfx::Presenter {
  public:
    explicit SdlPresenter(NativeWindow& native) : native_(native) {}
    void Show(const gfx::FrameView& frame) override {
        if (native_.window == nullptr || frame.argb == nullptr) return;
        native_.frameWidth = frame.width;
        native_.frameHeight = frame.height;
        if (native_.renderer != nullptr) {
            if (Upload(frame)) DrawTexture();
            return;
        }
        DrawSurface(frame);
        Keep(frame);  // after: the frame is on screen first
    }
    // The last frame again, fitted to the window as it is now: from the renderer's texture,
    // which holds it, or from the copy kept for the window's surface.
    void ShowAgain() {
        if (native_.window == nullptr) return;
        if (native_.renderer != nullptr) {
            if (native_.texture != nullptr) DrawTexture();
            return;
        }
        if (last_.empty()) return;
        DrawSurface(
            gfx::FrameView{last_.data(), lastWidth_, lastHeight_, lastWidth_, true, nullptr});
    }

  private:
    // The frame's pixels live for the call only, and a window's surface is made anew when its
    // size changes: a copy stays for ShowAgain.
    void Keep(const gfx::FrameView& frame) {
        lastWidth_ = frame.width;
        lastHeight_ = frame.height;
        last_.resize(static_cast<std::size_t>(frame.width) *
                     static_cast<std::size_t>(frame.height));
        for (int y = 0; y < frame.height; ++y) {
            std::memcpy(last_.data() + static_cast<std::ptrdiff_t>(y) * frame.width,
                        frame.argb + static_cast<std::ptrdiff_t>(y) * frame.pitch,
                        static_cast<std::size_t>(frame.width) * sizeof(std::uint32_t));
        }
    }
    void DrawSurface(const gfx::FrameView& frame) {
        if (native_.shm) {
            DrawShm(frame);
            return;
        }
        // The size the window really has now, not the one it asked for: a window the player or
        // the window manager resized, a full-screen one.
        SDL_Surface* surface = SDL_GetWindowSurface(native_.window);
        if (surface == nullptr) return;
        Draw(frame, *surface);
        SDL_UpdateWindowSurface(native_.window);
    }
    // Into a buffer of the window's size in pixels (its size times the buffer scale SDL gives
    // its surface), not before SDL has mapped the window: a buffer on a surface the compositor
    // has not configured yet is an error of the protocol.
    void DrawShm(const gfx::FrameView& frame) {
        if ((SDL_GetWindowFlags(native_.window) & SDL_WINDOW_HIDDEN) != 0) return;
        int width = 0;
        int height = 0;
        SDL_GetWindowSizeInPixels(native_.window, &width, &height);
        ShmPicture picture;
        if (!native_.shm->Begin(width, height, &picture)) return;
        SDL_Surface* surface =
            SDL_CreateRGBSurfaceWithFormatFrom(picture.pixels, picture.width, picture.height, 32,
                                               picture.pitch, SDL_PIXELFORMAT_RGB888);
        if (surface == nullptr) return;
        Draw(frame, *surface);
        SDL_FreeSurface(surface);
        native_.shm->Commit();
    }
    void Draw(const gfx::FrameView& frame, SDL_Surface& surface) {
        native_.fit = FitFrame(surface.w, surface.h, frame.width, frame.height, native_.scaling);
        native_.outputWidth = surface.w;
        native_.outputHeight = surface.h;
        const int pitchBytes = frame.pitch * static_cast<int>(sizeof(std::uint32_t));
        FillBars(surface, native_.fit);
        if (native_.fit.scale == 1) {
            Copy(frame, pitchBytes, surface, native_.fit);
        } else if (native_.fit.scale > 1 && IsXrgb(surface)) {
            Blocks(frame, surface, native_.fit);
        } else {
            Stretch(frame, pitchBytes, surface, native_.fit);
        }
    }
    static bool IsXrgb(const SDL_Surface& surface) {
        return surface.format->format == SDL_PIXELFORMAT_RGB888 ||
               surface.format->format == SDL_PIXELFORMAT_ARGB8888;
    }
    // Black around the picture; a surface made anew after a resize holds anything.
    static void FillBars(SDL_Surface& surface, const FrameFit& fit) {
        const Uint32 black = SDL_MapRGB(surface.format, 0, 0, 0);
        const SDL_Rect bars[] = {
            {0, 0, surface.w, fit.y},
            {0, fit.y + fit.height, surface.w, surface.h - fit.y - fit.height},
            {0, fit.y, fit.x, fit.height},
            {fit.x + fit.width, fit.y, surface.w - fit.x - fit.width, fit.height},
        };
        for (const SDL_Rect& r : bars) {
            if (r.w > 0 && r.h > 0) SDL_FillRect(&surface, &r, black);
        }
    }
    // The frame's bytes as they are: the window shows exactly the back buffer's colours.
    static void Copy(const gfx::FrameView& frame, int pitchBytes, SDL_Surface& surface,
                     const FrameFit& fit) {
        const int bytesPerPixel = surface.format->BytesPerPixel;
        void* target = static_cast<std::uint8_t*>(surface.pixels) +
                       static_cast<std::ptrdiff_t>(fit.y) * surface.pitch +
                       static_cast<std::ptrdiff_t>(fit.x) * bytesPerPixel;
        if (!IsXrgb(surface)) {
            SDL_ConvertPixels(frame.width, frame.height, SDL_PIXELFORMAT_ARGB8888, frame.argb,
                              pitchBytes, surface.format->format, target, surface.pitch);
            return;
        }
        const std::size_t rowBytes = static_cast<std::size_t>(frame.width) * sizeof(std::uint32_t);
        for (int y = 0; y < frame.height; ++y) {
            std::memcpy(Row(surface, fit.y + y) + fit.x,
                        frame.argb + static_cast<std::ptrdiff_t>(y) * frame.pitch, rowBytes);
        }
    }
    // Each frame pixel an n by n block: one row widened, then copied n - 1 times below itself.
    static void Blocks(const gfx::FrameView& frame, SDL_Surface& surface, const FrameFit& fit) {
        const int n = fit.scale;
        const std::size_t rowBytes = static_cast<std::size_t>(fit.width) * sizeof(std::uint32_t);
        for (int y = 0; y < frame.height; ++y) {
            const std::uint32_t* source = frame.argb + static_cast<std::ptrdiff_t>(y) * frame.pitch;
            std::uint32_t* first = Row(surface, fit.y + y * n) + fit.x;
            std::uint32_t* out = first;
            for (int x = 0; x < frame.width; ++x) {
                for (int k = 0; k < n; ++k) *out++ = source[x];
            }
            for (int k = 1; k < n; ++k)
                std::memcpy(Row(surface, fit.y + y * n + k) + fit.x, first, rowBytes);
        }
    }
    static void Stretch(const gfx::FrameView& frame, int pitchBytes, SDL_Surface& surface,
                        const FrameFit& fit) {
        // The alpha byte goes unread on an X8R8G8B8 surface: the frame can be read as one,
        // which lets the linear stretch (same formats only) take it.
        const Uint32 format = surface.format->format == SDL_PIXELFORMAT_RGB888
                                  ? SDL_PIXELFORMAT_RGB888
                                  : SDL_PIXELFORMAT_ARGB8888;
        SDL_Surface* source =
            SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(frame.argb), frame.width,
                                               frame.height, 32, pitchBytes, format);
        if (source == nullptr) return;
        SDL_Rect target{fit.x, fit.y, fit.width, fit.height};
        if (fit.scale > 0 || SDL_SoftStretchLinear(source, nullptr, &surface, &target) != 0) {
            SDL_BlitScaled(source, nullptr, &surface, &target);  // nearest: whole blocks
        }
        SDL_FreeSurface(source);
    }
    // The frame into the renderer's streaming texture, made anew when the frame's size changes.
    bool Upload(const gfx::FrameView& frame) {
        int textureWidth = 0;
        int textureHeight = 0;
        if (native_.texture != nullptr) {
            SDL_QueryTexture(native_.texture, nullptr, nullptr, &textureWidth, &textureHeight);
        }
        if (native_.texture == nullptr || textureWidth != frame.width ||
            textureHeight != frame.height) {
            if (native_.texture != nullptr) SDL_DestroyTexture(native_.texture);
            // X8R8G8B8: the frame's alpha byte is not blended with what is under it.
            native_.texture =
                SDL_CreateTexture(native_.renderer, SDL_PIXELFORMAT_RGB888,
                                  SDL_TEXTUREACCESS_STREAMING, frame.width, frame.height);
            if (native_.texture == nullptr) return false;
            SDL_SetTextureBlendMode(native_.texture, SDL_BLENDMODE_NONE);
        }
        return SDL_UpdateTexture(native_.texture, nullptr, frame.argb,
                                 frame.pitch * static_cast<int>(sizeof(std::uint32_t))) == 0;
    }
    // The texture fitted to the renderer's output as it is now, bars cleared around it.
    void DrawTexture() {
        SDL_Renderer* renderer = native_.renderer;
        int width = 0;
        int height = 0;
        if (SDL_GetRendererOutputSize(renderer, &width, &height) != 0) return;
        native_.fit =
            FitFrame(width, height, native_.frameWidth, native_.frameHeight, native_.scaling);
        native_.outputWidth = width;
        native_.outputHeight = height;
        SDL_SetTextureScaleMode(native_.texture,
                                native_.fit.scale > 0 ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        const SDL_Rect target{native_.fit.x, native_.fit.y, native_.fit.width, native_.fit.height};
        SDL_RenderCopy(renderer, native_.texture, nullptr, &target);
        SDL_RenderPresent(renderer);
    }

    NativeWindow& native_;
    std::vector<std::uint32_t> last_;
    int lastWidth_ = 0;
    int lastHeight_ = 0;
};

SDL_Surface* IconSurface(HICON icon) {
    if (icon == nullptr || icon->size <= 0 || icon->size > 256) return nullptr;
    SDL_Surface* s =
        SDL_CreateRGBSurfaceWithFormat(0, icon->size, icon->size, 32, SDL_PIXELFORMAT_ARGB8888);
    if (s == nullptr) return nullptr;
    for (int y = 0; y < icon->size; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) +
                                                     static_cast<std::ptrdiff_t>(y) * s->pitch);
        for (int x = 0; x < icon->size; ++x) row[x] = IconPixel(*icon, x, y);
    }
    return s;
}

}  // namespace

struct SdlWindows::Impl {
    SdlPresentation presentation = SdlPresentation::kAuto;
    bool videoUp = false;
    std::map<HWND, std::unique_ptr<NativeWindow>> windows;
    std::map<std::uint32_t, HWND> byId;
    std::unique_ptr<SdlPresenter> presenter;
    EventHook hook = nullptr;
    void* hookContext = nullptr;

    HWND FromId(std::uint32_t id) const {
        auto it = byId.find(id);
        return it == byId.end() ? nullptr : it->second;
    }
    HWND Any() const { return windows.empty() ? nullptr : windows.begin()->first; }
    NativeWindow* NativeOf(std::uint32_t id) const {
        auto it = windows.find(FromId(id));
        return it == windows.end() ? nullptr : it->second.get();
    }

    // The scancode SDL's Wayland driver gives a modifier by its Linux code (the evdev table);
    // 0 for any other key.
    static int ModifierOfLinuxCode(std::uint32_t code) {
        switch (code) {
            case 29:
                return SDL_SCANCODE_LCTRL;
            case 42:
                return SDL_SCANCODE_LSHIFT;
            case 54:
                return SDL_SCANCODE_RSHIFT;
            case 56:
                return SDL_SCANCODE_LALT;
            case 97:
                return SDL_SCANCODE_RCTRL;
            case 100:
                return SDL_SCANCODE_RALT;
            case 125:
                return SDL_SCANCODE_LGUI;
            case 126:
                return SDL_SCANCODE_RGUI;
            default:
                return 0;
        }
    }
    // A key held as the window got the keyboard does nothing there until let go and pressed
    // again. On Wayland SDL makes up a press of each modifier held at that moment (no other
    // key: the compositor sends none): those presses and their releases are not the player's.
    bool MadeUpAtEnter(const SDL_Event& e) const {
        if (e.type == SDL_WINDOWEVENT) {
            NativeWindow* n = NativeOf(e.window.windowID);
            if (n == nullptr || n->keysAtEnter == nullptr) return false;
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                n->heldAtEnter.clear();
                for (std::uint32_t code : n->keysAtEnter->TakeEnter()) {
                    if (const int modifier = ModifierOfLinuxCode(code)) {
                        n->heldAtEnter.insert(modifier);
                    }
                }
            } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                n->heldAtEnter.clear();
            }
            return false;
        }
        if (e.type != SDL_KEYDOWN && e.type != SDL_KEYUP) return false;
        NativeWindow* n = NativeOf(e.key.windowID);
        if (n == nullptr) return false;
        const auto held = n->heldAtEnter.find(e.key.keysym.scancode);
        if (held == n->heldAtEnter.end()) return false;
        if (e.type == SDL_KEYUP) n->heldAtEnter.erase(held);
        return true;
    }

    bool VideoUp() {
        if (videoUp) return true;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            std::fprintf(stderr, "SDL video: %s\n", SDL_GetError());
            return false;
        }
        videoUp = true;
        return true;
    }

    // The player's size of the window, kept while it is neither full screen (the game's or the
    // desktop's, which covers the display) nor minimised; a window that opened full screen
    // has none.
    void SizeChanged(std::uint32_t id) {
        auto it = windows.find(FromId(id));
        if (it == windows.end()) return;
        NativeWindow& n = *it->second;
        if (n.windowedWidth <= 0) return;
        const Uint32 flags = SDL_GetWindowFlags(n.window);
        if ((flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MINIMIZED)) != 0) return;
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(n.window, &width, &height);
        SDL_Rect display{};
        if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(n.window)), &display) == 0 &&
            width == display.w && height == display.h) {
            return;
        }
        if (width > 0 && height > 0) {
            n.windowedWidth = width;
            n.windowedHeight = height;
        }
    }

    // A key, button or wheel turn on a window that a modal dialog or box disables is not its
    // input: a press of a button brings the dialog up instead.
    bool ForADisabledWindow(const SDL_Event& e) const {
        using qv::common::UserInput;
        std::uint32_t id = 0;
        UserInput input = UserInput::kKey;
        switch (e.type) {
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                id = e.key.windowID;
                break;
            case SDL_TEXTINPUT:
                id = e.text.windowID;
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                id = e.button.windowID;
                input =
                    e.type == SDL_MOUSEBUTTONDOWN ? UserInput::kButtonDown : UserInput::kButtonUp;
                break;
            case SDL_MOUSEWHEEL:
                id = e.wheel.windowID;
                input = UserInput::kWheel;
                break;
            case SDL_MOUSEMOTION:
                id = e.motion.windowID;
                input = UserInput::kMotion;
                break;
            default:
                return false;
        }
        HWND w = FromId(id);
        return w != nullptr && !qv::common::TakesUserInput(w, input);
    }

    // Mouse positions come in window coordinates; the hook gets the frame's pixel under them,
    // through the fit the last frame was drawn with.
    void MouseToFrame(SDL_Event& e) const {
        std::uint32_t id = 0;
        int* x = nullptr;
        int* y = nullptr;
        if (e.type == SDL_MOUSEMOTION) {
            id = e.motion.windowID;
            x = &e.motion.x;
            y = &e.motion.y;
        } else if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) {
            id = e.button.windowID;
            x = &e.button.x;
            y = &e.button.y;
        } else {
            return;
        }
        auto it = windows.find(FromId(id));
        if (it == windows.end()) return;
        const NativeWindow& n = *it->second;
        if (n.fit.width <= 0 || n.fit.height <= 0) return;
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(n.window, &width, &height);
        if (width <= 0 || height <= 0) return;
        // Window points to output pixels (they differ on a high-density display).
        const FramePoint p = ToFramePoint(n.fit, n.frameWidth, n.frameHeight,
                                          *x * n.outputWidth / width, *y * n.outputHeight / height);
        *x = p.x;
        *y = p.y;
        if (e.type == SDL_MOUSEMOTION) {
            e.motion.xrel = e.motion.xrel * n.outputWidth / width * n.frameWidth / n.fit.width;
            e.motion.yrel = e.motion.yrel * n.outputHeight / height * n.frameHeight / n.fit.height;
        }
    }
};

SdlWindows::SdlWindows(SdlPresentation presentation) : impl_(std::make_unique<Impl>()) {
    impl_->presentation = presentation;
}

SdlWindows::~SdlWindows() {
    while (!impl_->windows.empty()) Close(impl_->windows.begin()->first);
    if (impl_->videoUp) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

const char* SdlWindows::VideoDriver() {
    if (!impl_->videoUp && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) impl_->videoUp = true;
    return impl_->videoUp ? SDL_GetCurrentVideoDriver() : nullptr;
}

bool SdlWindows::Open(HWND handle, const WindowSetup& setup) {
    if (!impl_->VideoUp()) return false;
    // The window's surface in shared memory, not through a GL texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // A full-screen game stays on screen, its last frame under the dialog that takes the focus.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (setup.fullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (setup.resizable) flags |= SDL_WINDOW_RESIZABLE;
    auto native = std::make_unique<NativeWindow>();
    native->window = SDL_CreateWindow(setup.caption.c_str(), SDL_WINDOWPOS_UNDEFINED,
                                      SDL_WINDOWPOS_UNDEFINED, setup.width, setup.height, flags);
    if (native->window == nullptr) {
        std::fprintf(stderr, "SDL window: %s\n", SDL_GetError());
        return false;
    }
    if (setup.resizable) SDL_SetWindowMinimumSize(native->window, kMinimumWidth, kMinimumHeight);
    if (!setup.fullScreen) {
        native->windowedWidth = setup.width;
        native->windowedHeight = setup.height;
    }
    if (SDL_Surface* icon = IconSurface(setup.icon)) {
        SDL_SetWindowIcon(native->window, icon);
        SDL_FreeSurface(icon);
    }
    // On SDL's Wayland driver: buffers of our own, the renderer only where the compositor has
    // none for us (OpenWaylandShm says why).
    if (impl_->presentation != SdlPresentation::kRenderer) {
        native->shm = OpenWaylandShm(native->window);
    }
    // Before the window is shown, so that a driver that must make it anew for the renderer
    // does so while nobody knows it yet.
    if (!native->shm && (impl_->presentation == SdlPresentation::kRenderer ||
                         SDL_GetWindowSurface(native->window) == nullptr)) {
        native->renderer = SDL_CreateRenderer(native->window, -1, 0);
        if (native->renderer == nullptr) {
            std::fprintf(stderr, "SDL renderer: %s\n", SDL_GetError());
            return false;
        }
    }
    // After the renderer, which may have made the window's surface anew.
    native->keysAtEnter = WatchWaylandKeysAtEnter(native->window);
    impl_->byId[SDL_GetWindowID(native->window)] = handle;
    impl_->presenter = std::make_unique<SdlPresenter>(*native);
    gfx::Environment().presenter = impl_->presenter.get();
    impl_->windows[handle] = std::move(native);
    return true;
}

void SdlWindows::Close(HWND handle) {
    auto it = impl_->windows.find(handle);
    if (it == impl_->windows.end()) return;
    if (impl_->presenter && gfx::Environment().presenter == impl_->presenter.get()) {
        gfx::Environment().presenter = nullptr;
    }
    impl_->presenter.reset();
    impl_->byId.erase(SDL_GetWindowID(it->second->window));
    impl_->windows.erase(it);
}

void SdlWindows::SetScaling(HWND handle, FrameScaling scaling) {
    auto it = impl_->windows.find(handle);
    if (it != impl_->windows.end()) it->second->scaling = scaling;
}

bool SdlWindows::WindowedSize(HWND handle, int* width, int* height) const {
    auto it = impl_->windows.find(handle);
    if (it == impl_->windows.end()) return false;
    const NativeWindow& n = *it->second;
    if (n.windowedWidth <= 0 || n.windowedHeight <= 0) return false;
    *width = n.windowedWidth;
    *height = n.windowedHeight;
    return true;
}

bool SdlWindows::WorkArea(int* width, int* height) {
    SDL_Rect area{};
    if (!impl_->VideoUp() || SDL_GetDisplayUsableBounds(0, &area) != 0 || area.w <= 0 ||
        area.h <= 0) {
        return false;
    }
    *width = area.w;
    *height = area.h;
    return true;
}

int SdlWindows::RefreshRate(HWND handle) const {
    auto it = impl_->windows.find(handle);
    if (it == impl_->windows.end()) return 0;
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(it->second->window);
    // A display that reports none (a virtual one) is taken for the common 60 Hz.
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0 || mode.refresh_rate <= 0) {
        return kAssumedRefreshRate;
    }
    return mode.refresh_rate;
}

void SdlWindows::SetCaption(HWND handle, const std::string& caption) {
    auto it = impl_->windows.find(handle);
    if (it != impl_->windows.end()) SDL_SetWindowTitle(it->second->window, caption.c_str());
}

void SdlWindows::Show(HWND handle, int command) {
    auto it = impl_->windows.find(handle);
    if (it == impl_->windows.end()) return;
    SDL_Window* w = it->second->window;
    switch (command) {
        case SW_HIDE:
            SDL_HideWindow(w);
            break;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
            SDL_ShowWindow(w);
            SDL_MinimizeWindow(w);
            break;
        default:
            SDL_ShowWindow(w);
            if (SDL_GetWindowFlags(w) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(w);
            if (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) CoverDisplayWithoutWindowManager(w);
            SDL_RaiseWindow(w);
            break;
    }
}

std::uint64_t SdlWindows::NativeWindowId(HWND handle) const {
    auto it = impl_->windows.find(handle);
    return it == impl_->windows.end() ? 0 : X11WindowOf(it->second->window);
}

void SdlWindows::PresentLastFrame(HWND handle) {
    if (impl_->windows.count(handle) != 0 && impl_->presenter) impl_->presenter->ShowAgain();
}

std::string SdlWindows::ExportedHandle(HWND handle) {
    auto it = impl_->windows.find(handle);
    if (it == impl_->windows.end()) return {};
    NativeWindow& n = *it->second;
    if (!n.exported) n.exported = ExportWaylandToplevel(n.window);
    return n.exported ? n.exported->Handle() : std::string();
}

void SdlWindows::DropPendingInput() {
    if (!impl_->videoUp) return;
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_KEYDOWN, SDL_MOUSEWHEEL);
}

void SdlWindows::SetEventHook(EventHook hook, void* context) {
    impl_->hook = hook;
    impl_->hookContext = context;
}

int SdlWindows::ReadKey(std::uint32_t linuxCode, void* windows) {
    const Impl& impl = *static_cast<const SdlWindows*>(windows)->impl_;
    if (impl.windows.empty()) return -1;
    if (linuxCode > 247) return 0;
    SDL_Window* window = impl.windows.begin()->second->window;
    // SDL's Wayland driver reads a key of a keyboard by its place (the evdev table), as the
    // input service's position reading does, and knows nothing at F21 to F24.
    if (IsWaylandWindow(window)) return linuxCode >= 191 && linuxCode <= 194 ? 0 : -1;
    // X numbers the keys 8 above the Linux codes.
    return ScancodeOfX11Key(window, linuxCode + 8);
}

bool SdlWindows::NameKey(std::uint16_t scancode, std::string* name, void* windows) {
    const Impl& impl = *static_cast<const SdlWindows*>(windows)->impl_;
    if (!impl.videoUp) return false;
    name->clear();
    if (scancode == 0 || scancode >= SDL_NUM_SCANCODES) return true;
    const SDL_Keycode key = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode));
    if (key == SDLK_UNKNOWN) return true;
    // SDL's "GUI" is the key the keyboard prints a Windows logo on.
    if (key == SDLK_LGUI) {
        *name = "Left Windows";
    } else if (key == SDLK_RGUI) {
        *name = "Right Windows";
    } else if (const char* n = SDL_GetKeyName(key); n != nullptr) {
        *name = n;
    }
    return true;
}

void SdlWindows::Pump() {
    if (!impl_->videoUp) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (impl_->MadeUpAtEnter(e) || impl_->ForADisabledWindow(e)) continue;
        impl_->MouseToFrame(e);
        if (impl_->hook) impl_->hook(&e, impl_->hookContext);
        using Kind = NativeEvent::Kind;
        switch (e.type) {
            case SDL_QUIT:
                if (HWND w = impl_->Any()) Deliver(w, NativeEvent{Kind::kClose});
                break;
            case SDL_WINDOWEVENT: {
                HWND w = impl_->FromId(e.window.windowID);
                if (w == nullptr) break;
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        Deliver(w, NativeEvent{Kind::kFocusGained});
                        break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        Deliver(w, NativeEvent{Kind::kFocusLost});
                        break;
                    case SDL_WINDOWEVENT_CLOSE:
                        Deliver(w, NativeEvent{Kind::kClose});
                        break;
                    case SDL_WINDOWEVENT_EXPOSED:
                        Deliver(w, NativeEvent{Kind::kExpose});
                        break;
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        impl_->SizeChanged(e.window.windowID);
                        // Fitted anew at once: no frame may come while a modal holds the
                        // thread, and SDL's Wayland driver sends no expose after a resize.
                        PresentLastFrame(w);
                        break;
                    default:
                        break;
                }
                break;
            }
            case SDL_KEYDOWN: {
                HWND w = impl_->FromId(e.key.windowID);
                const Uint16 mod = e.key.keysym.mod;
                if (w == nullptr || (mod & KMOD_ALT) == 0) break;
                const SDL_Keycode sym = e.key.keysym.sym;
                char32_t c = 0;
                if (sym == SDLK_SLASH) c = (mod & KMOD_SHIFT) ? U'?' : U'/';
                if (sym == SDLK_QUESTION) c = U'?';
                if (c != 0) Deliver(w, NativeEvent{Kind::kChar, c, true});
                break;
            }
            default:
                break;
        }
    }
}

}  // namespace qv::window
