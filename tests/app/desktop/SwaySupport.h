// Desktop tests under sway, headless (its pixman renderer, no input devices), with Xwayland:
// sway and the game run as an unprivileged user (sway refuses root; as root the tests take
// "nobody"), keys and clicks come from a virtual keyboard and pointer on sway's seat
// (qv-wayland-input), the window tree from swaymsg, pictures from grim.
#pragma once

#include <fcntl.h>
#include <glob.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

#include "app/desktop/DesktopSupport.h"
#include "app/desktop/SessionUser.h"

namespace qv::test::desktop {

// Just enough JSON for sway's tree.
struct Json {
    // Only the field matching kind is filled: boolean for kBool, number for kNumber, text for
    // kString, items for arrays and members for objects. A parsed null leaves every field at its
    // default.
    enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = Kind::kNull;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Json> items;
    // Keys are kept in their order in the input, duplicates included.
    std::vector<std::pair<std::string, Json>> members;

    // A linear scan where the first equal key wins. It gives nullptr when the key is absent or
    // when the node is not an object, since members is then empty.
    const Json* Get(const std::string& key) const {
        for (const auto& [k, v] : members) {
            if (k == key) return &v;
        }
        return nullptr;
    }
    // Reads one value starting at the beginning of s. Text after the first complete value is not
    // looked at, so "{} x" parses as an empty object. A failure anywhere gives nullopt.
    static std::optional<Json> Parse(const std::string& s) {
        std::size_t at = 0;
        Json j;
        if (!Value(s, at, j, 0)) return std::nullopt;
        return j;
    }

  private:
    // The cast to unsigned char keeps bytes above 0x7F from reaching isspace as negative values.
    static void Space(const std::string& s, std::size_t& at) {
        while (at < s.size() && std::isspace(static_cast<unsigned char>(s[at]))) ++at;
    }
    static bool String(const std::string& s, std::size_t& at, std::string& out) {
        if (at >= s.size() || s[at] != '"') return false;
        ++at;
        while (at < s.size() && s[at] != '"') {
            if (s[at] == '\\' && at + 1 < s.size()) {
                ++at;
                const char c = s[at];
                if (c == 'u' && at + 4 < s.size()) {
                    const unsigned code = std::stoul(s.substr(at + 1, 4), nullptr, 16);
                    // This leaves at on the last hex digit; the loop's ++at then steps past it.
                    at += 4;
                    if (code < 0x80) {
                        out += static_cast<char>(code);
                    } else if (code < 0x800) {
                        out += static_cast<char>(0xC0 | (code >> 6));
                        out += static_cast<char>(0x80 | (code & 0x3F));
                    } else {
                        out += static_cast<char>(0xE0 | (code >> 12));
                        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                        out += static_cast<char>(0x80 | (code & 0x3F));
                    }
                } else {
                    out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
                }
            } else {
                out += s[at];
            }
            ++at;
        }
        // Running off the end before a closing quote fails.
        if (at >= s.size()) return false;
        ++at;
        return true;
    }
    // Recursive descent that chooses a branch by the first non-space character: braces and
    // brackets for containers, a quote for strings, then the true, false and null literals, and
    // otherwise a number. More than 64 nested levels fail instead of recursing further.
    static bool Value(const std::string& s, std::size_t& at, Json& j, int depth) {
        if (depth > 64) return false;
        Space(s, at);
        if (at >= s.size()) return false;
        const char c = s[at];
        if (c == '{' || c == '[') {
            const bool object = c == '{';
            j.kind = object ? Kind::kObject : Kind::kArray;
            ++at;
            Space(s, at);
            // For an empty container, the comma expression consumes the closing bracket and then
            // returns true.
            if (at < s.size() && s[at] == (object ? '}' : ']')) return ++at, true;
            while (true) {
                Json v;
                std::string key;
                if (object) {
                    Space(s, at);
                    // Each object member must be a quoted key followed by a colon and then its
                    // value.
                    if (!String(s, at, key)) return false;
                    Space(s, at);
                    if (at >= s.size() || s[at++] != ':') return false;
                }
                if (!Value(s, at, v, depth + 1)) return false;
                if (object) {
                    j.members.emplace_back(std::move(key), std::move(v));
                } else {
                    j.items.push_back(std::move(v));
                }
                Space(s, at);
                if (at >= s.size()) return false;
                // After a comma the loop reads another element, so a trailing comma fails on the
                // closing bracket that follows.
                if (s[at] == ',') {
                    ++at;
                    continue;
                }
                // Anything else between elements fails, as in [1 2].
                if (s[at] != (object ? '}' : ']')) return false;
                ++at;
                return true;
            }
        }
        if (c == '"') {
            j.kind = Kind::kString;
            return String(s, at, j.text);
        }
        // The literals are matched as prefixes, so "truex" reads as true and the x is left for the
        // caller's separator check.
        if (s.compare(at, 4, "true") == 0 || s.compare(at, 5, "false") == 0) {
            j.kind = Kind::kBool;
            j.boolean = s[at] == 't';
            at += j.boolean ? 4 : 5;
            return true;
        }
        // The kind stays at its default kNull, since every caller passes a freshly made Json.
        if (s.compare(at, 4, "null") == 0) {
            at += 4;
            return true;
        }
        char* end = nullptr;
        j.kind = Kind::kNumber;
        // Any form strtod accepts is taken and stored as a double. Failing to consume even one
        // character is a parse failure.
        j.number = std::strtod(s.c_str() + at, &end);
        if (end == s.c_str() + at) return false;
        at = static_cast<std::size_t>(end - s.c_str());
        return true;
    }
};

// A window of sway's tree.
struct SwayWindow {
    // Read from the tree's "id" number; it stays 0 when the key is absent.
    long id = 0;  // sway's container id
    std::string name;
    std::string shell;  // "xwayland" or "xdg_shell"
    // The container's whole "rect" in output coordinates, title bar and borders included.
    int x = 0, y = 0, width = 0, height = 0;
    // The client's own area on the output, inside the title bar and borders.
    int innerX = 0, innerY = 0, innerWidth = 0, innerHeight = 0;
    // Each of these flags is true only when the tree holds the key as a JSON true.
    bool focused = false;
    bool urgent = false;
    bool visible = false;
    bool fullScreen = false;
    // True when the window was reached through any floating_nodes list, including lists further up
    // the tree.
    bool floating = false;
    // Half-open on both axes: with x=0 and width=1280, columns 0 to 1279 are inside and 1280 is
    // not.
    bool Contains(int px, int py) const {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
};

// Walks sway's tree depth first, taking a node as a window when it has a string "shell" and a
// "name". A parent is added before its children, and the children in "nodes" before those in
// "floating_nodes".
inline void CollectWindows(const Json& node, bool floating, std::vector<SwayWindow>& out) {
    const Json* name = node.Get("name");
    const Json* shell = node.Get("shell");
    if (shell != nullptr && shell->kind == Json::Kind::kString && name != nullptr) {
        SwayWindow w;
        w.name = name->text;
        w.shell = shell->text;
        if (const Json* id = node.Get("id")) w.id = static_cast<long>(id->number);
        if (const Json* r = node.Get("rect")) {
            // A missing rect field reads as 0.
            w.x = static_cast<int>(r->Get("x") ? r->Get("x")->number : 0);
            w.y = static_cast<int>(r->Get("y") ? r->Get("y")->number : 0);
            w.width = static_cast<int>(r->Get("width") ? r->Get("width")->number : 0);
            w.height = static_cast<int>(r->Get("height") ? r->Get("height")->number : 0);
        }
        // The inner area defaults to the whole rect. It stays so when window_rect is absent or has
        // no width or height.
        w.innerX = w.x;
        w.innerY = w.y;
        w.innerWidth = w.width;
        w.innerHeight = w.height;
        if (const Json* r = node.Get("window_rect")) {
            const auto number = [&](const char* key) {
                return static_cast<int>(r->Get(key) ? r->Get(key)->number : 0);
            };
            // window_rect is taken as an offset from rect. For example, rect 100,50 and
            // window_rect 2,30 1276x688 give an inner area at 102,80.
            if (number("width") > 0 && number("height") > 0) {
                w.innerX = w.x + number("x");
                w.innerY = w.y + number("y");
                w.innerWidth = number("width");
                w.innerHeight = number("height");
            }
        }
        const auto flag = [&](const char* key) {
            const Json* v = node.Get(key);
            return v != nullptr && v->kind == Json::Kind::kBool && v->boolean;
        };
        w.focused = flag("focused");
        w.urgent = flag("urgent");
        w.visible = flag("visible");
        const Json* mode = node.Get("fullscreen_mode");
        // Any non-zero number counts. A missing key, or a non-number value whose number field
        // stays 0, counts as not full screen.
        w.fullScreen = mode != nullptr && mode->number != 0;
        w.floating = floating;
        out.push_back(std::move(w));
    }
    for (const char* list : {"nodes", "floating_nodes"}) {
        if (const Json* children = node.Get(list)) {
            // Once set, the floating flag stays true for every deeper node.
            for (const Json& c : children->items)
                CollectWindows(c, floating || std::string(list) == "floating_nodes", out);
        }
    }
}

// Runs a program to its end with the environment given added; its standard output.
inline std::string Capture(const std::vector<std::string>& args,
                           const std::vector<std::string>& env) {
    // stdout alone is piped; stderr is inherited. A failing pipe gives an empty string, and an
    // exec failure shows as empty output with exit status 127.
    int out[2];
    if (pipe(out) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        // putenv runs only in the child, so the test process's environment is unchanged.
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // The parent must close its write end, or read would never see end of file after the child
    // exits.
    close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    // The child is reaped only after its output is drained, so a child that fills the pipe is
    // never left blocked while the parent waits.
    waitpid(pid, nullptr, 0);
    return text;
}

class SwayTest : public ::testing::Test {
  protected:
    // The headless output's size, also used as the pointer's coordinate space in Click.
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 720;

    // Skips the test when any of the four tools is missing. It then builds a fresh runtime folder
    // holding sway's config, starts sway as the session user, waits for its sockets and display,
    // and starts the input helper.
    void SetUp() override {
        for (const char* program : {"sway", "swaymsg", "grim", "Xwayland"}) {
            if (FindProgram(program).empty())
                GTEST_SKIP() << program << " is not installed (scripts/install-deps)";
        }
        // As root: sway and the game as nobody, in a folder of theirs.
        const std::optional<SessionUser> user = SessionUser::ForTests();
        ASSERT_TRUE(user.has_value()) << "no user nobody to run sway as";
        user_ = *user;
        // The counter gives each SetUp in one process its own folder, even though the pid stays
        // the same.
        static int count = 0;
        runtime_ = fs::temp_directory_path() /
                   ("qv-sway-" + std::to_string(getpid()) + "-" + std::to_string(++count));
        // Clears any folder left behind by an earlier run that had the same pid.
        fs::remove_all(runtime_);
        for (const char* sub : {"game", "config.d", "data.d"})
            fs::create_directories(runtime_ / sub);
        // The exec line writes DISPLAY to a .part file and then renames it. The polling reader
        // therefore finds either nothing or the whole line, never a partial one.
        std::ofstream(runtime_ / "config")
            << "xwayland enable\noutput HEADLESS-1 resolution " << kWidth << "x" << kHeight
            << "\nexec printenv DISPLAY > " << (runtime_ / "display").string() << ".part && mv "
            << (runtime_ / "display").string() << ".part " << (runtime_ / "display").string()
            << "\n";
        // The programs and the leak list in the session's folder: the user may not reach the
        // build's folder (a clone under root's home).
        fs::copy_file(QV_WAYLAND_INPUT, runtime_ / "qv-wayland-input");
        fs::copy_file(QV_LSAN_SUPPRESSIONS, runtime_ / "lsan.supp");
        // Ownership passes to the session user before the mode is narrowed to 0700, so that user
        // can still reach the folder.
        OwnAll(runtime_);
        chmod(runtime_.c_str(), 0700);
        sway_ = SpawnAsUser(
            {"sway", "-c", (runtime_ / "config").string()},
            {"WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"},
            runtime_ / "sway.log");
        // Up once its Wayland socket, its IPC socket and Xwayland's display are there.
        const auto end = std::chrono::steady_clock::now() + kPatience;
        // Polls every 20ms until all three values are known or kPatience runs out. If sway exits
        // first, it is reaped, marked as gone so TearDown skips it, and the test fails with sway's
        // log.
        while (std::chrono::steady_clock::now() < end &&
               (wayland_.empty() || ipc_.empty() || x11_.empty())) {
            if (waitpid(sway_, nullptr, WNOHANG) == sway_) {
                sway_ = -1;
                FAIL() << "sway ended: " << ReadAll(runtime_ / "sway.log");
            }
            wayland_ = First(runtime_ / "wayland-[0-9]");
            ipc_ = First(runtime_ / "sway-ipc.*.sock");
            std::ifstream display(runtime_ / "display");
            // x11_ stays empty until the renamed file exists.
            std::getline(display, x11_);
            std::this_thread::sleep_for(20ms);
        }
        ASSERT_FALSE(wayland_.empty() || ipc_.empty() || x11_.empty())
            << "sway did not come up: " << ReadAll(runtime_ / "sway.log");
        // WAYLAND_DISPLAY gets just the socket's name within XDG_RUNTIME_DIR, while ipc_ keeps its
        // full path for SWAYSOCK.
        wayland_ = fs::path(wayland_).filename().string();
        // The input helper comes last because it needs WAYLAND_DISPLAY in SessionEnv.
        StartInput();
    }
    // Stops things in order: the input helper by closing both of its pipes, which gives it end of
    // input; then the game; then sway by SIGTERM; and finally the folder.
    void TearDown() override {
        if (input_ > 0) {
            close(inputTo_);
            fclose(inputFrom_);
            WaitExit(input_, 5s);
        }
        if (game_ > 0) WaitExit(game_, 0ms);
        if (sway_ > 0) {
            kill(sway_, SIGTERM);
            WaitExit(sway_, 10s);
        }
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        if (!runtime_.empty()) fs::remove_all(runtime_, ec);
    }

    // Returns the first path in glob's sorted order, or an empty string when nothing matches or
    // glob fails.
    static std::string First(const fs::path& pattern) {
        glob_t g{};
        std::string found;
        if (glob(pattern.c_str(), 0, nullptr, &g) == 0 && g.gl_pathc > 0) found = g.gl_pathv[0];
        globfree(&g);
        return found;
    }
    void OwnAll(const fs::path& p) const { user_.Own(p); }
    // The session's environment: its runtime folder, displays and a home of its own.
    std::vector<std::string> SessionEnv() const {
        std::vector<std::string> env{"XDG_RUNTIME_DIR=" + runtime_.string(),
                                     "HOME=" + runtime_.string(),
                                     "XDG_CONFIG_HOME=" + (runtime_ / "config.d").string(),
                                     "XDG_DATA_HOME=" + (runtime_ / "data.d").string()};
        // Only the displays already found are added, so sway itself is started with the folders
        // alone.
        if (!wayland_.empty()) env.push_back("WAYLAND_DISPLAY=" + wayland_);
        if (!x11_.empty()) env.push_back("DISPLAY=" + x11_);
        if (!ipc_.empty()) env.push_back("SWAYSOCK=" + ipc_);
        return env;
    }
    // Runs a program as the session's user with the session's environment and extra, standard
    // output and error into log when given; its standard input from in when not -1.
    pid_t SpawnAsUser(const std::vector<std::string>& args, const std::vector<std::string>& extra,
                      const fs::path& log, const fs::path& folder = {}, int in = -1, int out = -1) {
        std::vector<std::string> env = SessionEnv();
        env.insert(env.end(), extra.begin(), extra.end());
        // A fixed PATH makes program lookup as the session user independent of the test's own
        // PATH.
        env.push_back("PATH=/usr/local/bin:/usr/bin:/bin");
        // The suppressions file was copied into the runtime folder so the session user can read
        // it.
        env.push_back("LSAN_OPTIONS=suppressions=" + (runtime_ / "lsan.supp").string());
        // ASAN_OPTIONS is passed on only when the test process has it set.
        if (const char* asan = std::getenv("ASAN_OPTIONS"))
            env.push_back(std::string("ASAN_OPTIONS=") + asan);
        return user_.Spawn(args, env, log, folder, {.in = in, .out = out});
    }

    // The virtual keyboard and pointer, fed line by line.
    void StartInput() {
        // Two pipes: commands go to the helper's stdin and replies come back from its stdout. The
        // parent closes the child's ends so that either side sees end of file once the other
        // closes.
        int to[2], from[2];
        ASSERT_EQ(pipe(to), 0);
        ASSERT_EQ(pipe(from), 0);
        input_ = SpawnAsUser({(runtime_ / "qv-wayland-input").string()}, {}, runtime_ / "input.log",
                             {}, to[0], from[1]);
        close(to[0]);
        close(from[1]);
        inputTo_ = to[1];
        // The reply end is wrapped in a stream so replies can be read line by line with fgets.
        inputFrom_ = fdopen(from[0], "r");
        // The helper must announce "ready" before it takes any command.
        ASSERT_EQ(ReadLine(), "ready") << ReadAll(runtime_ / "input.log");
    }
    // Reads at most 255 characters per call, so a longer line arrives over several calls. Trailing
    // CR and LF are stripped, and end of file or a missing stream gives an empty string.
    std::string ReadLine() {
        char line[256];
        if (inputFrom_ == nullptr || fgets(line, sizeof line, inputFrom_) == nullptr) return {};
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        return s;
    }
    // Sends one command per line and expects an "ok" reply to each. Assertion failures carry the
    // command.
    void Input(const std::string& command) {
        const std::string line = command + "\n";
        ASSERT_EQ(write(inputTo_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        ASSERT_EQ(ReadLine(), "ok") << command;
    }
    // A key by its Linux code, tapped; the game reads its devices once a frame.
    void Tap(int code) {
        Input("key " + std::to_string(code));
        // The pause gives the game time to read its devices in its next frame.
        std::this_thread::sleep_for(200ms);
    }
    void Click(int x, int y) {
        // The position is sent together with the output's size; the output's centre is "move 640
        // 360 1280 720".
        Input("move " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(kWidth) +
              " " + std::to_string(kHeight));
        Input("click");
    }

    std::vector<SwayWindow> Windows() {
        // Each call fetches a fresh tree as raw JSON. Output that cannot be parsed gives no
        // windows.
        const std::string text = Capture({"swaymsg", "-r", "-t", "get_tree"}, SessionEnv());
        std::vector<SwayWindow> out;
        if (const std::optional<Json> tree = Json::Parse(text)) CollectWindows(*tree, false, out);
        return out;
    }
    // Polls every 50ms and returns the first match in tree order, or nullopt on timeout.
    std::optional<SwayWindow> WaitWindow(const std::function<bool(const SwayWindow&)>& match,
                                         std::chrono::milliseconds timeout = kPatience) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            for (const SwayWindow& w : Windows()) {
                if (match(w)) return w;
            }
            std::this_thread::sleep_for(50ms);
        }
        return std::nullopt;
    }
    // A one-line summary for failure messages, such as windows: "a" (xdg_shell 0,0 1280x720
    // focused).
    std::string Shows() {
        std::string out = "windows:";
        for (const SwayWindow& w : Windows()) {
            out += " \"" + w.name + "\" (" + w.shell + " " + std::to_string(w.x) + "," +
                   std::to_string(w.y) + " " + std::to_string(w.width) + "x" +
                   std::to_string(w.height) + (w.focused ? " focused" : "") +
                   (w.urgent ? " urgent" : "") + (w.floating ? " floating" : "") +
                   (w.fullScreen ? " full-screen" : "") + ")";
        }
        return out;
    }
    // The whole output as grim takes it.
    qv::gfx::Image Picture(const std::string& name) {
        // grim writes into the runtime folder. A copy also goes to QV_SHOT_DIR as sway-<name>.png,
        // overwriting any older one, with errors ignored.
        const fs::path file = runtime_ / (name + ".png");
        Capture({"grim", file.string()}, SessionEnv());
        qv::gfx::Image image;
        qv::gfx::ReadImageFile(file.string(), image);
        std::error_code ec;
        fs::copy_file(file, std::string(QV_SHOT_DIR) + "/sway-" + name + ".png",
                      fs::copy_options::overwrite_existing, ec);
        return image;
    }
    // Returns a pixel's colour with the top byte masked off. Outside the image it returns
    // 0xFFFFFFFF, which no masked pixel can equal. pitch is counted in pixels here.
    static std::uint32_t At(const qv::gfx::Image& image, int x, int y) {
        if (x < 0 || y < 0 || x >= image.width || y >= image.height) return 0xFFFFFFFFu;
        return image.argb[static_cast<std::size_t>(y) * image.pitch + x] & 0xFFFFFF;
    }

    // The game from a copy of the built game folder, as the session's user.
    void StartGame(const std::string& fullScreenLine, const std::vector<std::string>& extra = {}) {
        const fs::path folder = runtime_ / "game";
        fs::copy(QV_GAME_DIR, folder, fs::copy_options::recursive);
        WriteSessionSettings(folder, fullScreenLine);
        const fs::path game = runtime_ / "quorvanta";
        fs::copy_file(QV_GAME_EXE, game, fs::copy_options::overwrite_existing);
        // The fresh copies belong to the test's own user, so ownership is handed over again before
        // the game starts.
        OwnAll(runtime_);
        std::vector<std::string> env{"SDL_AUDIODRIVER=dummy"};
        env.insert(env.end(), extra.begin(), extra.end());
        game_ = SpawnAsUser({game.string()}, env, runtime_ / "game.log", folder);
    }
    // WNOHANG gives 0 only while the child is still running.
    bool GameRunning() { return game_ > 0 && waitpid(game_, nullptr, WNOHANG) == 0; }

    // The process ids stay -1 and the input ends stay -1 or nullptr until they are started.
    // TearDown relies on this to skip anything that never started.
    SessionUser user_;
    fs::path runtime_;
    std::string wayland_;
    std::string ipc_;
    std::string x11_;
    pid_t sway_ = -1;
    pid_t game_ = -1;
    pid_t input_ = -1;
    int inputTo_ = -1;
    FILE* inputFrom_ = nullptr;
};

inline bool IsGame(const SwayWindow& w) {
    // A prefix match: rfind from position 0 can only match at the start of the name.
    return w.name.rfind("Quorvanta", 0) == 0;
}

struct Area {
    int x = 0, y = 0, width = 0, height = 0;
};

class MenuSwayTest : public SwayTest {
  protected:
    // Where the game's 4:3 picture lies in its window: centred, at the largest whole multiple
    // that fits (sharp, the default), a smaller window's scaled down.
    static Area PictureOf(const SwayWindow& game) {
        double scale = std::min(game.width / 640.0, game.height / 480.0);
        if (scale >= 1) scale = std::floor(scale);
        const int width = static_cast<int>(640 * scale);
        const int height = static_cast<int>(480 * scale);
        return {game.x + (game.width - width) / 2, game.y + (game.height - height) / 2, width,
                height};
    }
    // The main menu's sky where the picture starts, the game's window read anew each time: it
    // may be listed before it has its size (or its full screen).
    bool WaitForMenu(const std::string& picture) {
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < end) {
            // Each round waits at most 5s for the window, inside the overall kPatience.
            if (const std::optional<SwayWindow> game = WaitWindow(IsGame, 5s)) {
                const Area area = PictureOf(*game);
                const int x = area.x + area.width * 20 / 640;
                const int y = area.y + area.height * 20 / 480;
                // A window still listed at zero size gives an empty area, which is skipped rather
                // than sampled.
                if (area.width > 0 && Near(At(Picture(picture), x, y), 0x87bfe5)) return true;
            }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
};

}  // namespace qv::test::desktop
