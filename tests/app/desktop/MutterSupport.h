// Desktop tests under mutter (GNOME's window manager and compositor), headless with a virtual
// monitor and Xwayland, on a session bus of its own: mutter and the game run as an unprivileged
// user (as root the tests take "nobody"), keys and clicks come through mutter's remote-desktop
// interface on that bus (its virtual keyboard and pointer, which mutter handles as a player's
// own), the stacking, the focus and the windows' answers to mutter's pings from Xwayland.
#pragma once

#include <fcntl.h>
#include <glob.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstring>
#include <optional>
#include <sstream>

#include "app/desktop/DesktopSupport.h"
#include "app/desktop/SessionUser.h"

namespace qv::test::desktop {

// Just enough of the D-Bus wire protocol (little-endian, EXTERNAL authentication) for method
// calls with plain arguments and an object path or nothing back.
class BusConnection {
  public:
    BusConnection() = default;
    ~BusConnection() {
        if (fd_ >= 0) close(fd_);
    }
    BusConnection(const BusConnection&) = delete;
    BusConnection& operator=(const BusConnection&) = delete;

    // address: "unix:path=..." or "unix:abstract=..."; false with why when it fails.
    bool Connect(const std::string& address, std::string* why) {
        sockaddr_un to{};
        to.sun_family = AF_UNIX;
        socklen_t length = 0;
        const auto value = [&](const std::string& key) -> std::optional<std::string> {
            const std::size_t at = address.find(key + "=");
            if (at == std::string::npos) return std::nullopt;
            const std::size_t from = at + key.size() + 1;
            return address.substr(from, address.find(',', from) - from);
        };
        if (const auto path = value("path"); path && path->size() < sizeof to.sun_path) {
            std::memcpy(to.sun_path, path->c_str(), path->size());
            length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path->size() + 1);
        } else if (const auto name = value("abstract");
                   name && name->size() + 1 < sizeof to.sun_path) {
            std::memcpy(to.sun_path + 1, name->c_str(), name->size());
            length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name->size());
        } else {
            *why = "no address in \"" + address + "\"";
            return false;
        }
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&to), length) != 0) {
            *why = "cannot connect to " + address + ": " + std::strerror(errno);
            return false;
        }
        std::string uid;
        for (char c : std::to_string(geteuid())) {
            static const char kHex[] = "0123456789abcdef";
            uid += kHex[static_cast<unsigned char>(c) >> 4];
            uid += kHex[static_cast<unsigned char>(c) & 15];
        }
        const std::string hello = std::string(1, '\0') + "AUTH EXTERNAL " + uid + "\r\n";
        if (!Send(hello) || Line().rfind("OK ", 0) != 0 || !Send("BEGIN\r\n")) {
            *why = "the bus refused us";
            return false;
        }
        return Call("/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello",
                    "org.freedesktop.DBus", "", {}, why)
            .has_value();
    }

    // A method call's body, marshalled by the caller with the helpers below.
    struct Body {
        std::string bytes;
        void Align(std::size_t n) {
            while (bytes.size() % n != 0) bytes += '\0';
        }
        void U32(std::uint32_t v) {
            Align(4);
            bytes.append(reinterpret_cast<const char*>(&v), 4);
        }
        void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
        void Boolean(bool v) { U32(v ? 1 : 0); }
        void Double(double v) {
            Align(8);
            bytes.append(reinterpret_cast<const char*>(&v), 8);
        }
        void String(const std::string& s) {
            U32(static_cast<std::uint32_t>(s.size()));
            bytes += s;
            bytes += '\0';
        }
        void Signature(const std::string& s) {
            bytes += static_cast<char>(s.size());
            bytes += s;
            bytes += '\0';
        }
    };

    // The reply's body; nullopt with the error when the call failed.
    std::optional<std::string> Call(const std::string& path, const std::string& interface,
                                    const std::string& member, const std::string& destination,
                                    const std::string& signature, const Body& body,
                                    std::string* why) {
        const std::uint32_t serial = ++serial_;
        Body fields;
        const auto field = [&](char code, char type, const std::string& text) {
            fields.Align(8);
            fields.bytes += code;
            fields.Signature(std::string(1, type));
            if (type == 'g') {
                fields.Signature(text);
            } else {
                fields.String(text);
            }
        };
        field(1, 'o', path);
        field(2, 's', interface);
        field(3, 's', member);
        field(6, 's', destination);
        if (!signature.empty()) field(8, 'g', signature);
        Body message;
        message.bytes = std::string("l\1\0\1", 4);
        message.U32(static_cast<std::uint32_t>(body.bytes.size()));
        message.U32(serial);
        message.U32(static_cast<std::uint32_t>(fields.bytes.size()));
        message.bytes += fields.bytes;
        message.Align(8);
        message.bytes += body.bytes;
        if (!Send(message.bytes)) {
            *why = "the bus went away";
            return std::nullopt;
        }
        // Signals and other replies before ours are passed over.
        while (true) {
            std::string head = Read(16);
            if (head.size() != 16 || head[0] != 'l') {
                *why = "the bus went away";
                return std::nullopt;
            }
            const auto u32 = [](const std::string& s, std::size_t at) {
                std::uint32_t v = 0;
                std::memcpy(&v, s.data() + at, 4);
                return v;
            };
            const std::uint32_t bodyLength = u32(head, 4);
            const std::uint32_t fieldsLength = u32(head, 12);
            const std::size_t padded = (fieldsLength + 7) / 8 * 8;
            const std::string headerFields = Read(padded);
            const std::string replyBody = Read(bodyLength);
            if (headerFields.size() != padded || replyBody.size() != bodyLength) {
                *why = "the bus went away";
                return std::nullopt;
            }
            const int type = head[1];
            if (type != 2 && type != 3) continue;  // neither a reply nor an error
            // The reply serial: field 5, signature "u", its value aligned to 4 in the message.
            std::optional<std::uint32_t> replyTo;
            for (std::size_t at = 0; at + 8 <= headerFields.size();) {
                const char code = headerFields[at];
                const std::uint8_t signatureLength =
                    static_cast<std::uint8_t>(headerFields[at + 1]);
                const char kind = headerFields[at + 2];
                std::size_t v = at + 3 + signatureLength;
                const auto align = [&](std::size_t n) { v = (v + 16 + n - 1) / n * n - 16; };
                std::size_t end = v;
                if (kind == 'u') {
                    align(4);
                    if (code == 5) replyTo = u32(headerFields, v);
                    end = v + 4;
                } else if (kind == 's' || kind == 'o') {
                    align(4);
                    end = v + 4 + u32(headerFields, v) + 1;
                } else if (kind == 'g') {
                    end = v + 1 + static_cast<std::uint8_t>(headerFields[v]) + 1;
                } else {
                    break;
                }
                at = (end + 16 + 7) / 8 * 8 - 16;
            }
            if (replyTo != serial) continue;
            if (type == 3) {
                *why = member + ": " + PrintableText(replyBody);
                return std::nullopt;
            }
            return replyBody;
        }
    }

  private:
    static std::string PrintableText(const std::string& s) {
        std::string out;
        for (char c : s) {
            if (std::isprint(static_cast<unsigned char>(c))) out += c;
        }
        return out;
    }
    bool Send(const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = write(fd_, bytes.data() + sent, bytes.size() - sent);
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }
    std::string Read(std::size_t count) {
        std::string out(count, '\0');
        std::size_t got = 0;
        while (got < count) {
            const ssize_t n = read(fd_, out.data() + got, count - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        out.resize(got);
        return out;
    }
    std::string Line() {
        std::string line;
        char c = 0;
        while (read(fd_, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }

    int fd_ = -1;
    std::uint32_t serial_ = 0;
};

class MutterTest : public ::testing::Test {
  protected:
    static constexpr int kWidth = 1024;
    static constexpr int kHeight = 768;
    static constexpr std::uint32_t kLeftShift = 42;  // a Linux key code

    void SetUp() override {
        for (const char* program : {"mutter", "dbus-run-session", "Xwayland"}) {
            if (FindProgram(program).empty())
                GTEST_SKIP() << program << " is not installed (scripts/install-deps)";
        }
        const std::optional<SessionUser> user = SessionUser::ForTests();
        ASSERT_TRUE(user) << "no user nobody to run mutter as";
        user_ = *user;
        static int count = 0;
        runtime_ = fs::temp_directory_path() /
                   ("qv-mutter-" + std::to_string(getpid()) + "-" + std::to_string(++count));
        fs::remove_all(runtime_);
        fs::create_directories(runtime_ / "game");
        // The session bus lets this process in too (the user's own alone by default).
        std::ofstream(runtime_ / "bus.conf")
            << "<busconfig><type>session</type><keep_umask/><listen>unix:dir=" << runtime_.string()
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/>"
               "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
               "<allow own=\"*\"/></policy></busconfig>\n";
        // What the session's programs are told, once Xwayland is up.
        const std::string env = (runtime_ / "session.env").string();
        std::ofstream(runtime_ / "session.sh")
            << "printf '%s\\n' \"$DISPLAY\" \"$XAUTHORITY\" \"$WAYLAND_DISPLAY\" "
               "\"$DBUS_SESSION_BUS_ADDRESS\" > "
            << env << ".part && mv " << env << ".part " << env << " && exec sleep 100000\n";
        fs::copy_file(QV_LSAN_SUPPRESSIONS, runtime_ / "lsan.supp");
        user_.Own(runtime_);
        chmod(runtime_.c_str(), 0700);
        mutter_ =
            SpawnAsUser({"dbus-run-session", "--config-file=" + (runtime_ / "bus.conf").string(),
                         "--", "mutter", "--wayland", "--headless", "--virtual-monitor",
                         std::to_string(kWidth) + "x" + std::to_string(kHeight), "--", "sh",
                         (runtime_ / "session.sh").string()},
                        {"GSETTINGS_BACKEND=memory"}, runtime_ / "mutter.log", {}, true);
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < end && !fs::exists(env)) {
            if (waitpid(mutter_, nullptr, WNOHANG) == mutter_) {
                mutter_ = -1;
                FAIL() << "mutter ended: " << ReadAll(runtime_ / "mutter.log");
            }
            std::this_thread::sleep_for(20ms);
        }
        std::ifstream in(env);
        std::getline(in, x11_);
        std::getline(in, xauthority_);
        std::getline(in, wayland_);
        std::getline(in, bus_);
        ASSERT_FALSE(x11_.empty() || wayland_.empty() || bus_.empty())
            << "mutter did not come up: " << ReadAll(runtime_ / "mutter.log");
        setenv("XAUTHORITY", xauthority_.c_str(), 1);
        x_ = XOpenDisplay(x11_.c_str());
        ASSERT_NE(x_, nullptr) << "cannot open Xwayland's " << x11_;
        XSetErrorHandler(&IgnoreXError);
        // Mutter's pings are answered to the root window: seen here too.
        XSelectInput(x_, DefaultRootWindow(x_), SubstructureNotifyMask);
        std::string why;
        ASSERT_TRUE(bus_connection_.Connect(bus_, &why)) << why;
        const std::optional<std::string> created = bus_connection_.Call(
            "/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop", "CreateSession",
            "org.gnome.Mutter.RemoteDesktop", "", {}, &why);
        ASSERT_TRUE(created && created->size() > 4) << why;
        std::uint32_t length = 0;
        std::memcpy(&length, created->data(), 4);
        session_ = created->substr(4, length);
        ASSERT_TRUE(Session("Start", "", {})) << "the remote-desktop session did not start";
        // The first key of the session's keyboard reaches no window (mutter makes the device
        // then): a Shift, which the game does not read.
        Tap(kLeftShift);
    }
    void TearDown() override {
        if (game_ > 0) WaitExit(game_, 0ms);
        if (x_ != nullptr) XCloseDisplay(x_);
        x_ = nullptr;
        if (mutter_ > 0) {
            kill(-mutter_, SIGTERM);
            WaitExit(mutter_, 10s);
            kill(-mutter_, SIGKILL);
        }
        std::error_code ec;
        if (!runtime_.empty()) fs::remove_all(runtime_, ec);
    }

    // Runs a program as the session's user in the session's environment and extra, its output
    // into log; ownGroup: in a process group of its own, which the teardown ends whole.
    pid_t SpawnAsUser(const std::vector<std::string>& args, const std::vector<std::string>& extra,
                      const fs::path& log, const fs::path& folder = {}, bool ownGroup = false) {
        std::vector<std::string> env{
            "XDG_RUNTIME_DIR=" + runtime_.string(), "HOME=" + runtime_.string(),
            "PATH=/usr/local/bin:/usr/bin:/bin",
            "LSAN_OPTIONS=suppressions=" + (runtime_ / "lsan.supp").string()};
        if (!x11_.empty()) {
            env.push_back("DISPLAY=" + x11_);
            env.push_back("XAUTHORITY=" + xauthority_);
            env.push_back("WAYLAND_DISPLAY=" + wayland_);
            env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_);
        }
        if (const char* asan = std::getenv("ASAN_OPTIONS"))
            env.push_back(std::string("ASAN_OPTIONS=") + asan);
        env.insert(env.end(), extra.begin(), extra.end());
        return user_.Spawn(args, env, log, folder, {.ownGroup = ownGroup});
    }

    // A call on the remote-desktop session; false when mutter refused it.
    bool Session(const std::string& member, const std::string& signature,
                 const BusConnection::Body& body) {
        std::string why;
        const bool done = bus_connection_
                              .Call(session_, "org.gnome.Mutter.RemoteDesktop.Session", member,
                                    "org.gnome.Mutter.RemoteDesktop", signature, body, &why)
                              .has_value();
        if (!done) ADD_FAILURE() << why;
        return done;
    }
    // A key by its Linux code, pressed and let go; the game reads its devices once a frame.
    void Tap(std::uint32_t code) {
        for (bool down : {true, false}) {
            BusConnection::Body b;
            b.U32(code);
            b.Boolean(down);
            Session("NotifyKeyboardKeycode", "ub", b);
            std::this_thread::sleep_for(60ms);
        }
        std::this_thread::sleep_for(140ms);
    }
    // The pointer to a point of the monitor: into its corner first (relative moves stop there),
    // then to the point; a left click there.
    void Click(int x, int y) {
        for (const auto& [dx, dy] :
             {std::pair<double, double>{-4.0 * kWidth, -4.0 * kHeight}, {double(x), double(y)}}) {
            BusConnection::Body b;
            b.Double(dx);
            b.Double(dy);
            Session("NotifyPointerMotionRelative", "dd", b);
        }
        std::this_thread::sleep_for(50ms);
        for (bool down : {true, false}) {
            BusConnection::Body b;
            b.I32(0x110);  // BTN_LEFT
            b.Boolean(down);
            Session("NotifyPointerButton", "ib", b);
            std::this_thread::sleep_for(30ms);
        }
    }
    // Where the pointer is on the monitor, as Xwayland has it.
    std::pair<int, int> Pointer() {
        Window root = 0, child = 0;
        int x = -1, y = -1, wx = 0, wy = 0;
        unsigned mask = 0;
        XQueryPointer(x_, DefaultRootWindow(x_), &root, &child, &x, &y, &wx, &wy, &mask);
        return {x, y};
    }

    // The managed windows of Xwayland, bottom first, and the one with the focus.
    std::vector<Window> Stacking() {
        const Atom list = XInternAtom(x_, "_NET_CLIENT_LIST_STACKING", False);
        std::vector<Window> out;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(x_, DefaultRootWindow(x_), list, 0, 1024, False, XA_WINDOW, &type,
                               &format, &count, &after, &data) == Success &&
            data != nullptr && format == 32) {
            const auto* ids = reinterpret_cast<const unsigned long*>(data);
            out.assign(ids, ids + count);
        }
        if (data) XFree(data);
        return out;
    }
    Window Active() {
        const Atom active = XInternAtom(x_, "_NET_ACTIVE_WINDOW", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        Window w = 0;
        if (XGetWindowProperty(x_, DefaultRootWindow(x_), active, 0, 1, False, XA_WINDOW, &type,
                               &format, &count, &after, &data) == Success &&
            data != nullptr && count == 1)
            w = static_cast<Window>(*reinterpret_cast<const unsigned long*>(data));
        if (data) XFree(data);
        return w;
    }
    // The managed window whose name passes; 0 when none does.
    Window Named(const std::function<bool(const std::string&)>& match) {
        for (Window w : Stacking()) {
            if (match(WindowName(x_, w))) return w;
        }
        return 0;
    }
    Window WaitNamed(const std::function<bool(const std::string&)>& match,
                     std::chrono::milliseconds timeout = kPatience) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            if (Window w = Named(match)) return w;
            std::this_thread::sleep_for(50ms);
        }
        return 0;
    }
    bool WaitActive(Window w, std::chrono::milliseconds timeout = 10s) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            if (Active() == w) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    // Whether upper lies above lower in mutter's stacking.
    bool StackedAbove(Window upper, Window lower) {
        const std::vector<Window> s = Stacking();
        const auto u = std::find(s.begin(), s.end(), upper);
        const auto l = std::find(s.begin(), s.end(), lower);
        return u != s.end() && l != s.end() && u > l;
    }
    // The window's client area on the monitor.
    struct Rect {
        int x = 0, y = 0, width = 0, height = 0;
    };
    Rect Geometry(Window w) {
        XWindowAttributes a{};
        Rect r;
        if (!XGetWindowAttributes(x_, w, &a)) return r;
        Window child = 0;
        XTranslateCoordinates(x_, w, DefaultRootWindow(x_), 0, 0, &r.x, &r.y, &child);
        r.width = a.width;
        r.height = a.height;
        return r;
    }
    std::string Shows() {
        std::string out = "windows, bottom first:";
        const Window active = Active();
        for (Window w : Stacking()) {
            const Rect r = Geometry(w);
            out += " \"" + WindowName(x_, w) + "\" (" + std::to_string(r.x) + "," +
                   std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
                   std::to_string(r.height) + (w == active ? " focused" : "") + ")";
        }
        return out;
    }
    // Sends the window manager's ping (EWMH) to the window, as mutter does when it is clicked;
    // whether its answer, sent to the root window, came within the bound.
    bool Ping(Window w, std::chrono::milliseconds bound) {
        // Told apart from mutter's own pings.
        return PingWindow(x_, w, ++pings_ * 1000 + 7, bound).has_value();
    }

    // The game from a copy of the built game folder, as the session's user; broken: the list
    // of Easy's stage left empty, so that choosing it opens the read-error box.
    void StartGame(const std::string& fullScreenLine, bool brokenEasy = false) {
        const fs::path folder = runtime_ / "game";
        fs::copy(QV_GAME_DIR, folder, fs::copy_options::recursive);
        WriteSessionSettings(folder, fullScreenLine);
        if (brokenEasy) {
            const fs::path plain = runtime_ / "Stage01ObjectList.txt";
            std::ofstream(plain) << "[NumListObject]\n";
            const pid_t packer =
                Spawn({QV_PACKER, "--build-key", plain.string(),
                       (folder / "Stage01ObjectList.bfe").string(), "Stage01ObjectList.txt"},
                      "", "");
            ASSERT_EQ(WaitExit(packer, 30s), 0) << "packing the broken list";
        }
        const fs::path game = runtime_ / "quorvanta";
        fs::copy_file(QV_GAME_EXE, game, fs::copy_options::overwrite_existing);
        user_.Own(runtime_);
        game_ =
            SpawnAsUser({game.string()}, {"SDL_AUDIODRIVER=dummy"}, runtime_ / "game.log", folder);
    }
    bool GameRunning() { return game_ > 0 && waitpid(game_, nullptr, WNOHANG) == 0; }

    SessionUser user_;
    fs::path runtime_;
    std::string x11_, xauthority_, wayland_, bus_;
    pid_t mutter_ = -1;
    pid_t game_ = -1;
    int pings_ = 0;
    Display* x_ = nullptr;
    BusConnection bus_connection_;
    std::string session_;
};

}  // namespace qv::test::desktop
