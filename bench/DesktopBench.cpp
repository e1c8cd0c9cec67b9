// The desktop start-up and memory: the real executable in a virtual display (Xvfb), windowed,
// side by side with a bare SDL2 window program started and measured the same way in the same
// run. Not a test (run by hand: build/bench/qv_desktop_bench [--starts N] [EXE...]).
//
// Start-up: from the fork to the first frame on screen, seen from outside the process: the
// window's pixel at (20, 20) shows the main menu's sky (the bare window presents that colour).
// Resident: VmRSS of the process 1 s after that frame (the main menu), 2.5 s into play of
// "Easy", and 1 s after the high-score tables have opened from the main menu; the bare window
// 1 s after its frame. Frame rate: the SHOWFPS caption 2.5 s after the first frame and 2.5 s
// into play. CPU: the share of one core the process used from 0.5 s to 2.5 s after the first
// frame and over the 2.5 s into play. Each game runs twice a turn, with its frames paced to the
// display and unpaced ("Window.txt"). Every figure is the median over the starts; the starts of
// the programs take turns, so the machine's load falls on all of them alike, and each start is
// also taken against the bare window's of its turn (the median of the differences). More than
// one EXE (an older build, say) are measured in the same turns, each under its own heading.
// --start-up-only: each game is closed at its first frame, for many starts in little time.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/VirtualDisplay.h"

// After ours: these define macros that our names would clash with.
#include <X11/extensions/XTest.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::uint32_t kMenuSky = 0x87bfe5;  // the main menu's sky at (20, 20)
constexpr std::uint32_t kEasySky = 0x84cefc;  // the sky over the lake at (20, 60)
constexpr const char* kTablesCaption = "Quorvanta - ﾊｲｽｺｱ";

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "desktop bench: %s\n", why.c_str());
    std::exit(1);
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

double LoadAverage() {
    double one = 0.0;
    std::ifstream("/proc/loadavg") >> one;
    return one;
}

// User and system time of the process in seconds; 0 when it cannot be read.
double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0.0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    double ticks = 0.0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i >= 14) ticks += std::atof(field.c_str());
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The share of a core in percent the process used over the time since the sample.
struct CpuSample {
    double cpu = 0.0;
    Clock::time_point at;
};
CpuSample SampleCpu(pid_t pid) {
    return {CpuSeconds(pid), Clock::now()};
}
double CpuPercentSince(pid_t pid, const CpuSample& from) {
    const double wall = std::chrono::duration<double>(Clock::now() - from.at).count();
    return wall > 0.0 ? 100.0 * (CpuSeconds(pid) - from.cpu) / wall : 0.0;
}

// VmRSS of the process in MB; 0 when it cannot be read.
double ResidentMb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    }
    return 0.0;
}

// stdout and stderr of the children go to the log.
pid_t Spawn(const std::vector<std::string>& args, const std::string& folder,
            const std::string& display, const std::string& log) {
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(127);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
        }
        if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
        // A silent device: no notice of a missing one comes over the menu.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Ends the process: a close request first, then SIGKILL when it lingers.
void End(pid_t pid, Clock::duration grace) {
    const auto end = Clock::now() + grace;
    int status = 0;
    while (Clock::now() < end) {
        if (waitpid(pid, &status, WNOHANG) == pid) return;
        std::this_thread::sleep_for(10ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
}

int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

bool Near(std::uint32_t a, std::uint32_t b, int tolerance = 40) {
    for (int shift : {0, 8, 16}) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(d) > tolerance) return false;
    }
    return true;
}

// The tests' virtual display, named to the programs the benchmark starts, and what the benchmark
// reads and does there.
class BenchDisplay {
  public:
    BenchDisplay() : display_("1024x768x24", false) {
        if (display_.Name().empty()) Fail("Xvfb did not start (is it installed?)");
        x_ = display_.X();
        if (x_ == nullptr) Fail("cannot open " + display_.Name());
        XSetErrorHandler(&IgnoreXError);
    }

    const std::string& Name() const { return display_.Name(); }

    struct TopLevel {
        Window window = 0;
        std::string name;
    };
    std::vector<TopLevel> TopLevels() {
        std::vector<TopLevel> out;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(x_, DefaultRootWindow(x_), &root, &parent, &children, &count)) return out;
        const Atom netName = XInternAtom(x_, "_NET_WM_NAME", False);
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a{};
            if (!XGetWindowAttributes(x_, children[i], &a) || a.map_state != IsViewable) continue;
            TopLevel t{children[i], {}};
            XTextProperty text{};
            if ((XGetTextProperty(x_, children[i], &text, netName) ||
                 XGetWMName(x_, children[i], &text)) &&
                text.value != nullptr) {
                t.name.assign(reinterpret_cast<char*>(text.value), text.nitems);
                XFree(text.value);
            }
            out.push_back(t);
        }
        if (children) XFree(children);
        return out;
    }
    // The mapped top-level whose name passes; 0 when none does.
    Window Find(const std::function<bool(const std::string&)>& match) {
        for (const TopLevel& t : TopLevels()) {
            if (match(t.name)) return t.window;
        }
        return 0;
    }
    std::string NameOf(Window w) {
        for (const TopLevel& t : TopLevels()) {
            if (t.window == w) return t.name;
        }
        return {};
    }
    // The colour (0xRRGGBB) of a pixel of the window; 0xFFFFFFFF when it cannot be read.
    std::uint32_t Pixel(Window w, int x, int y) {
        XImage* image = XGetImage(x_, w, x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr) return 0xFFFFFFFFu;
        const auto rgb = static_cast<std::uint32_t>(XGetPixel(image, 0, 0) & 0xFFFFFF);
        XDestroyImage(image);
        return rgb;
    }
    void Focus(Window w) {
        XSetInputFocus(x_, w, RevertToParent, CurrentTime);
        XFlush(x_);
    }
    void Tap(const char* key) {
        const KeyCode code = XKeysymToKeycode(x_, XStringToKeysym(key));
        XTestFakeKeyEvent(x_, code, True, CurrentTime);
        XFlush(x_);
        std::this_thread::sleep_for(60ms);
        XTestFakeKeyEvent(x_, code, False, CurrentTime);
        XFlush(x_);
        std::this_thread::sleep_for(250ms);
    }
    void Close(Window w) { qv::test::SendClose(x_, w); }

  private:
    qv::test::VirtualDisplay display_;
    Display* x_ = nullptr;
};

// Waits for the window and then for the colour at its pixel; the time since start, or nothing.
struct FirstFrame {
    Window window = 0;
    double ms = 0.0;
};
std::optional<FirstFrame> WaitForFirstFrame(BenchDisplay& x, Clock::time_point start,
                                            const std::string& captionPrefix, int px, int py,
                                            std::uint32_t rgb) {
    const auto end = start + 30s;
    Window w = 0;
    std::uint32_t last = 0;
    while (Clock::now() < end) {
        if (w == 0) {
            w = x.Find([&](const std::string& n) { return n.rfind(captionPrefix, 0) == 0; });
        }
        if (w != 0) {
            last = x.Pixel(w, px, py);
            if (Near(last, rgb)) {
                return FirstFrame{
                    w, std::chrono::duration<double, std::milli>(Clock::now() - start).count()};
            }
            // SDL may make the window again (with another visual): look for it anew.
            if (last == 0xFFFFFFFFu) w = 0;
        }
        std::this_thread::sleep_for(w == 0 ? 2ms : 1ms);
    }
    std::fprintf(stderr, "desktop bench: window %lx, pixel %06x\n", w, last);
    return std::nullopt;
}

// The frame rate in the caption "<title> -- FramePerSec : N"; -1 when it shows none.
double CaptionFps(BenchDisplay& x, Window w) {
    const std::string name = x.NameOf(w);
    const std::string mark = "FramePerSec : ";
    const std::size_t at = name.find(mark);
    return at == std::string::npos ? -1.0 : std::atof(name.c_str() + at + mark.size());
}

struct GameFigures {
    std::vector<double> startMs, menuMb, playMb, dialogMb, menuFps, playFps, menuCpu, playCpu;
    // Each start against the bare window's of the same turn (game minus bare): what the load
    // of the moment does to both falls out.
    std::vector<double> startOverBareMs;
};

enum class Then { kPlay, kDialog, kClose };

void RunGame(BenchDisplay& x, const std::string& exe, const std::string& folder,
             const std::string& log, Then then, double bareMs, GameFigures& into) {
    const Clock::time_point start = Clock::now();
    const pid_t pid = Spawn({exe}, folder, x.Name(), log);
    const std::optional<FirstFrame> first =
        WaitForFirstFrame(x, start, "Quorvanta", 20, 20, kMenuSky);
    if (!first) {
        End(pid, 0s);
        Fail(exe + ": no main menu within 30 s (see " + log + ")");
    }
    into.startMs.push_back(first->ms);
    into.startOverBareMs.push_back(first->ms - bareMs);
    if (then == Then::kClose) {
        x.Close(first->window);
        End(pid, 10s);
        return;
    }
    const Clock::time_point shown = Clock::now();
    std::this_thread::sleep_until(shown + 500ms);
    const CpuSample menu = SampleCpu(pid);
    std::this_thread::sleep_until(shown + 1s);
    into.menuMb.push_back(ResidentMb(pid));
    std::this_thread::sleep_until(shown + 2500ms);
    into.menuCpu.push_back(CpuPercentSince(pid, menu));
    into.menuFps.push_back(CaptionFps(x, first->window));
    x.Focus(first->window);
    std::this_thread::sleep_for(100ms);
    if (then == Then::kPlay) {
        x.Tap("Return");  // the stage select
        std::this_thread::sleep_for(300ms);
        x.Tap("Return");  // "Easy"
        std::this_thread::sleep_for(300ms);
        x.Tap("Return");  // no intro
        const auto end = Clock::now() + 15s;
        while (!Near(x.Pixel(first->window, 20, 60), kEasySky) && Clock::now() < end) {
            std::this_thread::sleep_for(20ms);
        }
        if (Clock::now() >= end) Fail(exe + ": no play of \"Easy\"");
        const CpuSample play = SampleCpu(pid);
        std::this_thread::sleep_for(2500ms);
        into.playCpu.push_back(CpuPercentSince(pid, play));
        into.playMb.push_back(ResidentMb(pid));
        into.playFps.push_back(CaptionFps(x, first->window));
    } else {
        x.Tap("k");
        x.Tap("k");
        x.Tap("Return");  // the high-score tables
        const auto end = Clock::now() + 15s;
        Window tables = 0;
        while ((tables = x.Find([](const std::string& n) { return n == kTablesCaption; })) == 0 &&
               Clock::now() < end) {
            std::this_thread::sleep_for(20ms);
        }
        if (tables == 0) Fail(exe + ": no high-score tables");
        std::this_thread::sleep_for(1s);
        into.dialogMb.push_back(ResidentMb(pid));
        x.Close(tables);
        std::this_thread::sleep_for(300ms);
    }
    x.Close(first->window);
    End(pid, 10s);
}

void RunBare(BenchDisplay& x, const std::string& exe, const std::string& log,
             std::vector<double>& ms, std::vector<double>& mb) {
    const Clock::time_point start = Clock::now();
    const pid_t pid = Spawn({exe}, "", x.Name(), log);
    const std::optional<FirstFrame> first =
        WaitForFirstFrame(x, start, "bare window", 20, 20, kMenuSky);
    if (!first) {
        End(pid, 0s);
        Fail("the bare window showed no frame within 30 s (see " + log + ")");
    }
    ms.push_back(first->ms);
    std::this_thread::sleep_for(1s);
    mb.push_back(ResidentMb(pid));
    x.Close(first->window);
    End(pid, 5s);
}

// A private copy of the built game folder, windowed, with the frame rate in the caption, its
// frames paced or not.
std::string PrepareFolder(const fs::path& root, std::size_t index, bool paced) {
    const fs::path folder = root / ("game-" + std::to_string(index) + (paced ? "-paced" : ""));
    fs::copy(QV_GAME_DIR, folder, fs::copy_options::recursive);
    std::ofstream(folder / "Window.txt") << "paced=" << (paced ? 1 : 0) << "\n";
    std::ofstream(folder / "Setting.txt")
        << "[GETDH]\n,1\n[EULA]\n,1\n[SHOWFPS]\n,1\n[FULLSCREEN]\n,0\n[PRIORITYLEVEL]\n,3\n"
           "[DEBUGREPORT]\n,0\n[IPURL_DOMAIN]\n,example.org\n[IPURL_DIR]\n,hs\n"
           "[BUBBLEPOPLEVEL]\n,2\n[SOUNDLEVEL]\n,5\n[HSUSERNAME]\n,a\n[HSPASS]\n,p\n";
    return folder.string();
}

}  // namespace

int main(int argc, char** argv) {
    int starts = 5;
    bool startUpOnly = false;
    std::vector<std::string> games;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--starts" && i + 1 < argc) {
            starts = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--start-up-only") {
            startUpOnly = true;
        } else {
            games.push_back(fs::absolute(a).string());
        }
    }
    if (games.empty()) games.push_back(QV_GAME_EXE);

    const fs::path root =
        fs::temp_directory_path() / ("qv-desktop-bench-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    // Each game paced, then unpaced.
    std::vector<std::string> runs;
    std::vector<std::string> folders;
    for (std::size_t g = 0; g < games.size(); ++g) {
        for (bool paced : {true, false}) {
            runs.push_back(games[g]);
            folders.push_back(PrepareFolder(root, g, paced));
        }
    }
    const std::string log = (root / "programs.log").string();

    const double loadBefore = LoadAverage();
    std::vector<GameFigures> figures(runs.size());
    std::vector<double> bareMs, bareMb;
    {
        BenchDisplay x;
        // Each turn: the bare window and every game once to the tables, once into play.
        for (int s = 0; s < starts; ++s) {
            RunBare(x, QV_BARE_WINDOW_EXE, log, bareMs, bareMb);
            for (std::size_t g = 0; g < runs.size(); ++g) {
                for (Then then : startUpOnly ? std::vector<Then>{Then::kClose, Then::kClose}
                                             : std::vector<Then>{Then::kPlay, Then::kDialog})
                    RunGame(x, runs[g], folders[g], log, then, bareMs.back(), figures[g]);
            }
        }
    }
    const double loadAfter = LoadAverage();

    for (std::size_t g = 0; g < runs.size(); ++g) {
        const GameFigures& f = figures[g];
        std::printf("%s, frames %s:\n", runs[g].c_str(), g % 2 == 0 ? "paced" : "unpaced");
        std::printf(
            "desktop start-up: %.0f ms to the first main-menu frame on screen, %.0f ms for "
            "a bare window\n",
            Median(f.startMs), Median(bareMs));
        const auto [low, high] =
            std::minmax_element(f.startOverBareMs.begin(), f.startOverBareMs.end());
        std::printf(
            "desktop start-up against the bare window of the same turn: %+.0f ms median "
            "(%+.0f to %+.0f)\n",
            Median(f.startOverBareMs), *low, *high);
        if (startUpOnly) continue;
        std::printf(
            "desktop resident: %.0f MB at the main menu, %.0f MB in play, %.0f MB after a "
            "dialog, %.0f MB for a bare window\n",
            Median(f.menuMb), Median(f.playMb), Median(f.dialogMb), Median(bareMb));
        std::printf(
            "desktop frame rate: %.0f frames per second at the main menu, %.0f in play "
            "(SHOWFPS, windowed)\n",
            Median(f.menuFps), Median(f.playFps));
        std::printf("desktop CPU: %.0f %% of a core at the main menu, %.0f %% in play\n",
                    Median(f.menuCpu), Median(f.playCpu));
    }
    std::printf(
        "(%d starts of each, %zu game starts of each build and mode; 1-minute load average %.1f "
        "before, %.1f after, %u cores)\n",
        starts, static_cast<std::size_t>(2 * starts), loadBefore, loadAfter,
        std::thread::hardware_concurrency());
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
