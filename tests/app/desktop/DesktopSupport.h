// What the desktop tests share: a virtual display (Xvfb) of their own, the game started in a
// folder of its own, its top-level windows, screenshots of the display.
#pragma once

// GoogleTest before Xlib, whose macros (Bool, None, Status) would rename its names.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/gfx/ImageCodec.h"
#include "support/VirtualDisplay.h"

namespace qv::test::desktop {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How long a window, a box or the game's exit may take on a loaded machine (the first box
// starts GTK): a bound for failing, not a pace; every wait returns once its condition holds.
constexpr std::chrono::seconds kPatience{60};

// The program's path on PATH; empty when it is not there.
inline std::string FindProgram(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= p.size()) {
        const std::size_t end = p.find(':', start);
        const std::string dir =
            p.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0)
            return dir + "/" + program;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}

// audioDriver: SDL's sound driver for the game ("dummy" plays into nothing; an unknown name
// makes the game run silent after its notice).
inline pid_t Spawn(const std::vector<std::string>& args, const std::string& folder,
                   const std::string& display, const char* audioDriver = "no-such-driver") {
    const pid_t pid = fork();
    if (pid == 0) {
        if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(127);
        if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
        setenv("SDL_AUDIODRIVER", audioDriver, 1);
        // The desktop libraries keep some allocations until exit; our own leaks still count.
        setenv("LSAN_OPTIONS", "suppressions=" QV_LSAN_SUPPRESSIONS, 1);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// The exit code, or -1 when the process has not ended within the timeout (it is killed then).
inline int WaitExit(pid_t pid, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        std::this_thread::sleep_for(10ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

struct Found {
    Window window = 0;
    std::string name;
    int width = 0;
    int height = 0;
};

// A window's name (_NET_WM_NAME); empty when it has none.
inline std::string WindowName(Display* d, Window w) {
    std::string name;
    XTextProperty text{};
    if (XGetTextProperty(d, w, &text, XInternAtom(d, "_NET_WM_NAME", False)) && text.value) {
        name.assign(reinterpret_cast<char*>(text.value), text.nitems);
        XFree(text.value);
    }
    return name;
}

// The first viewable named window at most depth levels under w: a window manager puts each
// window of the game into a frame of its own.
inline Found NamedInside(Display* d, Window w, int depth) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Found found;
    if (depth <= 0 || !XQueryTree(d, w, &root, &parent, &children, &count)) return found;
    for (unsigned i = 0; i < count && found.window == 0; ++i) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
        std::string name = WindowName(d, children[i]);
        if (!name.empty()) {
            found = Found{children[i], std::move(name), a.width, a.height};
        } else {
            found = NamedInside(d, children[i], depth - 1);
        }
    }
    if (children) XFree(children);
    return found;
}

// The viewable windows on the root: each one's named window inside a frame, else itself.
inline std::vector<Found> TopLevels(Display* d) {
    std::vector<Found> out;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return out;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
        Found f{children[i], WindowName(d, children[i]), a.width, a.height};
        if (f.name.empty()) {
            const Found inside = NamedInside(d, children[i], 3);
            if (inside.window != 0) f = inside;
        }
        out.push_back(f);
    }
    if (children) XFree(children);
    return out;
}

inline Found WaitFor(Display* d, const std::function<bool(const Found&)>& match,
                     std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        for (const Found& f : TopLevels(d)) {
            if (match(f)) return f;
        }
        std::this_thread::sleep_for(50ms);
    }
    return {};
}

// Sends the window manager's ping (EWMH) to w; the time its answer, which goes to the root
// window, took to come to d (which selects the root's substructure events), nullopt when none
// with this stamp came within the bound.
inline std::optional<std::chrono::milliseconds> PingWindow(Display* d, Window w, long stamp,
                                                           std::chrono::milliseconds bound) {
    const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(d, "_NET_WM_PING", False);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = protocols;
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(ping);
    e.xclient.data.l[1] = stamp;
    e.xclient.data.l[2] = static_cast<long>(w);
    const auto sent = std::chrono::steady_clock::now();
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
    while (std::chrono::steady_clock::now() < sent + bound) {
        XEvent got{};
        if (!XCheckTypedEvent(d, ClientMessage, &got)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (got.xclient.window == DefaultRootWindow(d) && got.xclient.message_type == protocols &&
            got.xclient.data.l[0] == static_cast<long>(ping) && got.xclient.data.l[1] == stamp)
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - sent);
    }
    return std::nullopt;
}

// The colour (0xRRGGBB) of a pixel of the display; 0xFFFFFFFF when it cannot be read.
inline std::uint32_t RootPixel(Display* d, int x, int y) {
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return 0xFFFFFFFFu;
    const auto rgb = static_cast<std::uint32_t>(XGetPixel(image, 0, 0) & 0xFFFFFF);
    XDestroyImage(image);
    return rgb;
}

// Each channel within tolerance.
inline bool Near(std::uint32_t a, std::uint32_t b, int tolerance = 40) {
    for (int shift : {0, 8, 16}) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(d) > tolerance) return false;
    }
    return true;
}

// The whole display, or the rectangle of it given by left, top, width and height.
inline void Screenshot(Display* d, const std::string& path, int left = 0, int top = 0,
                       int width = 0, int height = 0) {
    XWindowAttributes a{};
    XGetWindowAttributes(d, DefaultRootWindow(d), &a);
    if (width > 0 && height > 0) {
        a.width = width;
        a.height = height;
    }
    XImage* image =
        XGetImage(d, DefaultRootWindow(d), left, top, a.width, a.height, AllPlanes, ZPixmap);
    if (image == nullptr) return;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(a.width) * a.height);
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            pixels[static_cast<std::size_t>(y) * a.width + x] =
                0xFF000000u | static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
        }
    }
    XDestroyImage(image);
    qv::gfx::WritePngFile(path, pixels.data(), a.width, a.height, a.width);
}

// A step of a desktop test that did not come within its bound. Thrown, it ends the test at that
// step (GoogleTest reports it as the failure), so a fault costs one bound, not one for each step
// after it, each waiting on a screen that cannot come any more.
struct StepFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Fails the step with what the display showed: the whole display kept as
// <build>/desktop-failed-<step>.png, named in the failure.
[[noreturn]] inline void FailStep(Display* d, const std::string& step, const std::string& what) {
    std::string file = step;
    for (char& c : file) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') c = '-';
    }
    const std::string shot = std::string(QV_SHOT_DIR) + "/desktop-failed-" + file + ".png";
    Screenshot(d, shot);
    throw StepFailed("step \"" + step + "\": " + what + "; the display then: " + shot);
}

// WaitFor, failing the step when no window matches within the timeout.
inline Found AwaitWindow(Display* d, const std::string& step,
                         const std::function<bool(const Found&)>& match,
                         std::chrono::milliseconds timeout) {
    const Found f = WaitFor(d, match, timeout);
    if (f.window == 0) {
        std::string shown;
        for (const Found& w : TopLevels(d))
            shown += (shown.empty() ? "" : ", ") + ("\"" + w.name + "\"");
        FailStep(d, step,
                 "no such window within " + std::to_string(timeout.count()) +
                     " ms (shown: " + (shown.empty() ? "none" : shown) + ")");
    }
    return f;
}

// Windows of the game come and go while the tests look at them: a request on one that has just
// gone fails (and reports the failure) instead of ending the test program.
inline int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

// The desktop tests' one base: a virtual display of its own and a private game folder for each
// case, the game started there and its window found.
class DesktopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (FindProgram("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
        // Xvfb takes the first free number itself, so cases may run side by side.
        virtual_ = std::make_unique<VirtualDisplay>(screen_.c_str(), false);
        display_ = virtual_->Name();
        x_ = virtual_->X();
        ASSERT_NE(x_, nullptr) << "no virtual display";
        XSetErrorHandler(&IgnoreXError);
        if (withWindowManager_) StartWindowManager();
        if (HasFatalFailure()) return;
        folder_ = fs::temp_directory_path() / ("qv-desktop-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        // A game a failed case left running.
        if (game_ > 0 && waitpid(game_, nullptr, WNOHANG) == 0) WaitExit(game_, 0ms);
        if (manager_ > 0) {
            kill(manager_, SIGTERM);
            WaitExit(manager_, 5s);
        }
        x_ = nullptr;
        virtual_.reset();
        std::error_code ec;
        if (!folder_.empty()) fs::remove_all(folder_, ec);
    }
    void WriteSettings(const std::string& fullScreenLine) {
        std::ofstream out(folder_ / "Setting.txt");
        out << "[GETDH]\n,1\n[EULA]\n,1\n[SHOWFPS]\n,1\n[FULLSCREEN]\n"
            << fullScreenLine
            << "\n[PRIORITYLEVEL]\n,3\n[DEBUGREPORT]\n,0\n[IPURL_DOMAIN]\n,127.0.0.1\n"
               "[IPURL_DIR]\n,hs\n[BUBBLEPOPLEVEL]\n,2\n[SOUNDLEVEL]\n,5\n[HSUSERNAME]\n,a\n"
               "[HSPASS]\n,p\n";
    }
    pid_t StartGame(const char* audioDriver = "no-such-driver") {
        return Spawn({QV_GAME_EXE}, folder_.string(), display_, audioDriver);
    }
    // The game's window once it shows, its client area's place on the root window read and the
    // focus given to it; the step fails when no window comes.
    Found FindGame() {
        const Found w = AwaitWindow(
            x_, "game-window", [](const Found& f) { return f.name.rfind("Quorvanta", 0) == 0; },
            kPatience);
        window_ = w.window;
        Window child = 0;
        XTranslateCoordinates(x_, window_, DefaultRootWindow(x_), 0, 0, &left_, &top_, &child);
        XSetInputFocus(x_, window_, RevertToParent, CurrentTime);
        XFlush(x_);
        return w;
    }

    // Openbox on the display, as a player's desktop has a window manager: it frames, stacks and
    // focuses the windows, keeps a dialog above the window it belongs to.
    void StartWindowManager() {
        const std::string openbox = FindProgram("openbox");
        ASSERT_FALSE(openbox.empty()) << "openbox is not installed (scripts/install-deps)";
        manager_ = Spawn({openbox, "--sm-disable"}, "", display_);
        // A window manager is the one client that redirects the root window's children.
        const auto end = std::chrono::steady_clock::now() + kPatience;
        XWindowAttributes root{};
        while (std::chrono::steady_clock::now() < end) {
            if (XGetWindowAttributes(x_, DefaultRootWindow(x_), &root) &&
                (root.all_event_masks & SubstructureRedirectMask) != 0)
                return;
            std::this_thread::sleep_for(50ms);
        }
        FAIL() << "openbox did not come up";
    }

    std::string screen_ = "1024x768x24";  // the virtual display's size; set before SetUp
    bool withWindowManager_ = false;      // set before SetUp
    pid_t manager_ = -1;
    std::string display_;
    std::unique_ptr<VirtualDisplay> virtual_;
    Display* x_ = nullptr;
    fs::path folder_;
    pid_t game_ = -1;  // the game StartGame started, ended with the case
    Window window_ = 0;
    int left_ = 0;  // the game window's client area on the root window
    int top_ = 0;
};

}  // namespace qv::test::desktop
