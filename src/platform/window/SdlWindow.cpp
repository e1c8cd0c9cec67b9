// SDL2 windows and the SDL presenter.
#include "platform/window/SdlWindow.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "platform/gfx/GfxEnvironment.h"
#include "platform/gfx/Presenter.h"
#include "platform/window/FrameFit.h"
#include "platform/window/SdlWayland.h"
#include "platform/window/SdlX11.h"

namespace qv::window {
namespace {

struct NativeWindow {
    SDL_Window* window = nullptr;
    int frameWidth = 0;
    int frameHeight = 0;
    // The fit of the last frame in the window's surface, and that surface's size: mouse
    // positions go back through it.
    FrameFit fit;
    int outputWidth = 0;
    int outputHeight = 0;
    // Its xdg-foreign export on SDL's Wayland driver, made when first asked for once shown.
    std::unique_ptr<ExportedToplevel> exported;
};

// Frames go into the window's own surface, without GL (a GL renderer costs the driver's start
// and about 100 MB): copied row by row when the window is the frame's size, else stretched
// bilinearly into the fit with black around it, which is faster here than a GL texture.
class SdlPresenter : public gfx::Presenter {
  public:
    explicit SdlPresenter(NativeWindow& native) : native_(native) {}
    void Show(const gfx::FrameView& frame) override {
        if (native_.window == nullptr || frame.argb == nullptr) return;
        Keep(frame);
        Draw(frame);
    }
    // The last frame again, fitted to the window as it is now.
    void ShowAgain() {
        if (native_.window == nullptr || last_.empty()) return;
        Draw(gfx::FrameView{last_.data(), lastWidth_, lastHeight_, lastWidth_, true, nullptr});
    }

  private:
    // The frame's pixels live for the call only: a copy stays for ShowAgain.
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
    void Draw(const gfx::FrameView& frame) {
        // The size the window really has now, not the one it asked for: a full-screen window
        // is whatever the window manager (or the player) made of it.
        SDL_Surface* surface = SDL_GetWindowSurface(native_.window);
        if (surface == nullptr) return;
        native_.frameWidth = frame.width;
        native_.frameHeight = frame.height;
        native_.fit = FitFrame(surface->w, surface->h, frame.width, frame.height);
        native_.outputWidth = surface->w;
        native_.outputHeight = surface->h;
        const int pitchBytes = frame.pitch * static_cast<int>(sizeof(std::uint32_t));
        if (surface->w == frame.width && surface->h == frame.height) {
            Copy(frame, pitchBytes, *surface);
        } else {
            Stretch(frame, pitchBytes, *surface);
        }
        SDL_UpdateWindowSurface(native_.window);
    }
    static bool IsXrgb(const SDL_Surface& surface) {
        return surface.format->format == SDL_PIXELFORMAT_RGB888 ||
               surface.format->format == SDL_PIXELFORMAT_ARGB8888;
    }
    // The frame's bytes as they are: the window shows exactly the back buffer's colours.
    static void Copy(const gfx::FrameView& frame, int pitchBytes, SDL_Surface& surface) {
        if (!IsXrgb(surface)) {
            SDL_ConvertPixels(frame.width, frame.height, SDL_PIXELFORMAT_ARGB8888, frame.argb,
                              pitchBytes, surface.format->format, surface.pixels, surface.pitch);
            return;
        }
        const std::size_t rowBytes = static_cast<std::size_t>(frame.width) * sizeof(std::uint32_t);
        for (int y = 0; y < frame.height; ++y) {
            std::memcpy(static_cast<std::uint8_t*>(surface.pixels) +
                            static_cast<std::ptrdiff_t>(y) * surface.pitch,
                        frame.argb + static_cast<std::ptrdiff_t>(y) * frame.pitch, rowBytes);
        }
    }
    void Stretch(const gfx::FrameView& frame, int pitchBytes, SDL_Surface& surface) {
        // The alpha byte goes unread on an X8R8G8B8 surface: the frame can be read as one,
        // which lets the linear stretch (same formats only) take it.
        const Uint32 format = surface.format->format == SDL_PIXELFORMAT_RGB888
                                  ? SDL_PIXELFORMAT_RGB888
                                  : SDL_PIXELFORMAT_ARGB8888;
        SDL_Surface* source =
            SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(frame.argb), frame.width,
                                               frame.height, 32, pitchBytes, format);
        if (source == nullptr) return;
        SDL_FillRect(&surface, nullptr, SDL_MapRGB(surface.format, 0, 0, 0));
        SDL_Rect target{native_.fit.x, native_.fit.y, native_.fit.width, native_.fit.height};
        if (SDL_SoftStretchLinear(source, nullptr, &surface, &target) != 0) {
            SDL_BlitScaled(source, nullptr, &surface, &target);  // another surface format
        }
        SDL_FreeSurface(source);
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

SdlWindows::SdlWindows() : impl_(std::make_unique<Impl>()) {}

SdlWindows::~SdlWindows() {
    while (!impl_->windows.empty()) Close(impl_->windows.begin()->first);
    if (impl_->videoUp) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

const char* SdlWindows::VideoDriver() {
    if (!impl_->videoUp && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) impl_->videoUp = true;
    return impl_->videoUp ? SDL_GetCurrentVideoDriver() : nullptr;
}

bool SdlWindows::Open(HWND handle, const WindowSetup& setup) {
    if (!impl_->videoUp) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            std::fprintf(stderr, "SDL video: %s\n", SDL_GetError());
            return false;
        }
        impl_->videoUp = true;
    }
    // The window's surface in shared memory, not through a GL texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // A full-screen game stays on screen, its last frame under the dialog that takes the focus.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (setup.fullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    auto native = std::make_unique<NativeWindow>();
    native->window = SDL_CreateWindow(setup.caption.c_str(), SDL_WINDOWPOS_UNDEFINED,
                                      SDL_WINDOWPOS_UNDEFINED, setup.width, setup.height, flags);
    if (native->window == nullptr) {
        std::fprintf(stderr, "SDL window: %s\n", SDL_GetError());
        return false;
    }
    if (SDL_Surface* icon = IconSurface(setup.icon)) {
        SDL_SetWindowIcon(native->window, icon);
        SDL_FreeSurface(icon);
    }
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
    NativeWindow& n = *it->second;
    impl_->byId.erase(SDL_GetWindowID(n.window));
    n.exported.reset();  // before its surface goes
    SDL_DestroyWindow(n.window);
    impl_->windows.erase(it);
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
    // X numbers the keys 8 above the Linux codes.
    return ScancodeOfX11Key(impl.windows.begin()->second->window, linuxCode + 8);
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
        if (impl_->ForADisabledWindow(e)) continue;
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
