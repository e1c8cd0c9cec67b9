// What a screen reader sees of a program's windows, read from outside the program over the
// accessibility bus (AT-SPI): a session message bus of the caller's own, which starts the
// accessibility bus for the programs started after it, and the windows, labels, tables and
// entries of a process read from there. The reading speaks AT-SPI's D-Bus interfaces over a
// connection of each session's own: libatspi, once ended in a process, does not start again
// there, so it could not follow a second case's session.
#pragma once

// Before Xlib, whose macros (Bool, None, Status) would rename D-Bus's names.
#include <atspi/atspi-constants.h>
#include <dbus/dbus.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qv::test::a11y {

// An object of a program on the accessibility bus: the program's bus name and the object's path.
struct Object {
    std::string bus;
    std::string path;
};

// A reply (or nothing, for a call that failed: the object or its program went away).
struct Unref {
    void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};
using Reply = std::unique_ptr<DBusMessage, Unref>;

// A session message bus for the programs started after it on the display, with the
// accessibility bus it starts: DBUS_SESSION_BUS_ADDRESS names it in this process's environment
// while the object lives. It and what it started (the bus launcher, the
// accessibility bus and its registry) run in a process group of their own, ended with it.
class SessionBus {
  public:
    explicit SessionBus(const std::string& display) {
        // What the bus starts outlives its parents when the group ends: this process reaps it.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            close(fds[0]);
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            setenv("DISPLAY", display.c_str(), 1);
            unsetenv("AT_SPI_BUS_ADDRESS");
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) dup2(null, STDERR_FILENO);
            const std::string fd = "--print-address=" + std::to_string(fds[1]);
            execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", fd.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (pid_ > 0) setpgid(pid_, pid_);
        char ch = 0;
        while (read(fds[0], &ch, 1) == 1 && ch != '\n') session_ += ch;
        close(fds[0]);
        if (session_.empty()) return;
        setenv("DBUS_SESSION_BUS_ADDRESS", session_.c_str(), 1);
        // Either would keep the programs off this session's accessibility bus, which they find
        // as on a desktop: through the display or the session bus.
        unsetenv("NO_AT_BRIDGE");
        unsetenv("AT_SPI_BUS_ADDRESS");
        const std::string a11y = AccessibilityBusAddress();
        if (!a11y.empty()) bus_ = Open(a11y);
    }
    ~SessionBus() {
        if (bus_ != nullptr) {
            dbus_connection_close(bus_);
            dbus_connection_unref(bus_);
        }
        if (!session_.empty()) unsetenv("DBUS_SESSION_BUS_ADDRESS");
        if (pid_ <= 0) return;
        kill(-pid_, SIGTERM);
        // Until nothing of the group is left; a member still ending comes to this process.
        const auto term = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        bool killed = false;
        while (kill(-pid_, 0) == 0) {
            if (waitpid(-pid_, nullptr, WNOHANG) > 0) continue;
            const auto now = std::chrono::steady_clock::now();
            if (now >= term + std::chrono::seconds(5)) break;  // a zombie of another parent
            if (now >= term && !killed) killed = kill(-pid_, SIGKILL) == 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // Whether both buses are up and this process is on the accessibility bus.
    bool Connected() const { return bus_ != nullptr; }

    // The showing top-level windows of the process; none while it is not on the bus.
    std::vector<Object> Windows(pid_t pid) {
        std::vector<Object> out;
        for (const Object& app : Children({"org.a11y.atspi.Registry", kRoot})) {
            if (ProcessOf(app.bus) != static_cast<std::uint32_t>(pid)) continue;
            for (const Object& w : Children(app))
                if (HasState(w, ATSPI_STATE_SHOWING)) out.push_back(w);
        }
        return out;
    }
    // The process's showing window of the title.
    std::optional<Object> WindowTitled(pid_t pid, const std::string& title) {
        for (const Object& w : Windows(pid))
            if (Name(w) == title) return w;
        return std::nullopt;
    }

    std::vector<Object> Children(const Object& o) {
        std::vector<Object> out;
        const Reply r = Call(o, "org.a11y.atspi.Accessible", "GetChildren");
        DBusMessageIter it, list;
        if (!r || !dbus_message_iter_init(r.get(), &it) ||
            dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY)
            return out;
        dbus_message_iter_recurse(&it, &list);
        while (dbus_message_iter_get_arg_type(&list) == DBUS_TYPE_STRUCT) {
            if (std::optional<Object> child = ObjectAt(&list)) out.push_back(*child);
            dbus_message_iter_next(&list);
        }
        return out;
    }
    std::string Name(const Object& o) {
        return Property(o, "org.a11y.atspi.Accessible", "Name").value_or("");
    }
    AtspiRole Role(const Object& o) {
        const Reply r = Call(o, "org.a11y.atspi.Accessible", "GetRole");
        dbus_uint32_t role = ATSPI_ROLE_INVALID;
        if (r) dbus_message_get_args(r.get(), nullptr, DBUS_TYPE_UINT32, &role, DBUS_TYPE_INVALID);
        return static_cast<AtspiRole>(role);
    }
    bool HasState(const Object& o, AtspiStateType state) {
        const Reply r = Call(o, "org.a11y.atspi.Accessible", "GetState");
        DBusMessageIter it, words;
        if (!r || !dbus_message_iter_init(r.get(), &it) ||
            dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY)
            return false;
        dbus_message_iter_recurse(&it, &words);
        for (int word = 0; dbus_message_iter_get_arg_type(&words) == DBUS_TYPE_UINT32; ++word) {
            dbus_uint32_t bits = 0;
            dbus_message_iter_get_basic(&words, &bits);
            if (word == state / 32) return (bits >> (state % 32) & 1u) != 0;
            dbus_message_iter_next(&words);
        }
        return false;
    }
    // The whole text of an object with text (a label, an entry, a cell); nullopt for one without.
    std::optional<std::string> Text(const Object& o) {
        const dbus_int32_t start = 0, end = -1;  // -1: to the end
        const Reply r = Call(o, "org.a11y.atspi.Text", "GetText", DBUS_TYPE_INT32, &start,
                             DBUS_TYPE_INT32, &end, DBUS_TYPE_INVALID);
        const char* text = nullptr;
        if (!r ||
            !dbus_message_get_args(r.get(), nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID))
            return std::nullopt;
        return std::string(text);
    }

    // Every object under o, depth first in the order the program keeps them, down to depth
    // levels; a table's cells are left to Rows.
    void Visit(const Object& o, const std::function<void(const Object&, AtspiRole)>& visit,
               int depth = 12) {
        for (const Object& child : Children(o)) {
            const AtspiRole role = Role(child);
            visit(child, role);
            if (depth > 1 && role != ATSPI_ROLE_TABLE && role != ATSPI_ROLE_TREE_TABLE)
                Visit(child, visit, depth - 1);
        }
    }
    // The first object under o that matches.
    std::optional<Object> Find(const Object& o,
                               const std::function<bool(const Object&, AtspiRole)>& match) {
        std::optional<Object> found;
        Visit(o, [&](const Object& a, AtspiRole role) {
            if (!found && match(a, role)) found = a;
        });
        return found;
    }
    // The texts of the labels under o, in the order the program keeps them.
    std::vector<std::string> Labels(const Object& o) {
        std::vector<std::string> out;
        Visit(o, [&](const Object& a, AtspiRole role) {
            if (role == ATSPI_ROLE_LABEL) out.push_back(Text(a).value_or(Name(a)));
        });
        return out;
    }
    // The first table's rows under o as the player sees them (the view's order): each row's
    // first columns cells' texts.
    std::vector<std::vector<std::string>> Rows(const Object& o, int columns) {
        std::vector<std::vector<std::string>> rows;
        const std::optional<Object> view = Find(o, [](const Object&, AtspiRole role) {
            return role == ATSPI_ROLE_TABLE || role == ATSPI_ROLE_TREE_TABLE;
        });
        if (!view) return rows;
        const Reply count = Call(*view, "org.freedesktop.DBus.Properties", "Get", DBUS_TYPE_STRING,
                                 &kTable, DBUS_TYPE_STRING, &kRowCount, DBUS_TYPE_INVALID);
        dbus_int32_t n = 0;
        DBusMessageIter it, value;
        if (!count || !dbus_message_iter_init(count.get(), &it) ||
            dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_VARIANT)
            return rows;
        dbus_message_iter_recurse(&it, &value);
        if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_INT32) return rows;
        dbus_message_iter_get_basic(&value, &n);
        for (dbus_int32_t r = 0; r < n; ++r) {
            std::vector<std::string> cells;
            for (dbus_int32_t c = 0; c < columns; ++c) {
                const Reply at = Call(*view, kTable, "GetAccessibleAt", DBUS_TYPE_INT32, &r,
                                      DBUS_TYPE_INT32, &c, DBUS_TYPE_INVALID);
                DBusMessageIter cell;
                if (!at || !dbus_message_iter_init(at.get(), &cell)) return rows;
                const std::optional<Object> o2 = ObjectAt(&cell);
                if (!o2) return rows;
                cells.push_back(Text(*o2).value_or(Name(*o2)));
            }
            rows.push_back(std::move(cells));
        }
        return rows;
    }

  private:
    static constexpr const char* kRoot = "/org/a11y/atspi/accessible/root";
    static constexpr const char* kTable = "org.a11y.atspi.Table";
    static constexpr const char* kRowCount = "NRows";
    static constexpr int kCallMs = 20000;  // a bound for failing, not a pace

    static DBusConnection* Open(const std::string& address) {
        DBusError error;
        dbus_error_init(&error);
        DBusConnection* c = dbus_connection_open_private(address.c_str(), &error);
        if (c != nullptr && !dbus_bus_register(c, &error)) {
            dbus_connection_close(c);
            dbus_connection_unref(c);
            c = nullptr;
        }
        dbus_error_free(&error);
        return c;
    }
    // The accessibility bus's address, asked of the session bus (which starts the bus on the
    // first question); empty when it does not answer.
    std::string AccessibilityBusAddress() const {
        DBusConnection* session = Open(session_);
        if (session == nullptr) return {};
        std::string out;
        DBusMessage* call = dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus",
                                                         "org.a11y.Bus", "GetAddress");
        const Reply r(call != nullptr ? dbus_connection_send_with_reply_and_block(session, call,
                                                                                  kCallMs, nullptr)
                                      : nullptr);
        const char* text = nullptr;
        if (r &&
            dbus_message_get_args(r.get(), nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID))
            out = text;
        if (call != nullptr) dbus_message_unref(call);
        dbus_connection_close(session);
        dbus_connection_unref(session);
        return out;
    }

    // A method called on the object with the arguments (type, pointer pairs ending in
    // DBUS_TYPE_INVALID); its reply, nothing when the call failed.
    template <typename... Args>
    Reply Call(const Object& o, const char* interface, const char* method, Args... args) {
        if (bus_ == nullptr) return nullptr;
        DBusMessage* call =
            dbus_message_new_method_call(o.bus.c_str(), o.path.c_str(), interface, method);
        if (call == nullptr) return nullptr;
        if constexpr (sizeof...(Args) > 0) {
            if (!dbus_message_append_args(call, args...)) {
                dbus_message_unref(call);
                return nullptr;
            }
        }
        DBusError error;
        dbus_error_init(&error);
        Reply r(dbus_connection_send_with_reply_and_block(bus_, call, kCallMs, &error));
        dbus_error_free(&error);
        dbus_message_unref(call);
        // Signals the programs send pile up unread otherwise.
        while (DBusMessage* m = dbus_connection_pop_message(bus_)) dbus_message_unref(m);
        return r;
    }
    std::optional<std::string> Property(const Object& o, const char* interface, const char* name) {
        const Reply r = Call(o, "org.freedesktop.DBus.Properties", "Get", DBUS_TYPE_STRING,
                             &interface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
        DBusMessageIter it, value;
        if (!r || !dbus_message_iter_init(r.get(), &it) ||
            dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_VARIANT)
            return std::nullopt;
        dbus_message_iter_recurse(&it, &value);
        if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_STRING) return std::nullopt;
        const char* text = nullptr;
        dbus_message_iter_get_basic(&value, &text);
        return std::string(text);
    }
    // The (bus name, path) structure at the iterator.
    static std::optional<Object> ObjectAt(DBusMessageIter* it) {
        if (dbus_message_iter_get_arg_type(it) != DBUS_TYPE_STRUCT) return std::nullopt;
        DBusMessageIter fields;
        dbus_message_iter_recurse(it, &fields);
        const char* bus = nullptr;
        const char* path = nullptr;
        if (dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_STRING) return std::nullopt;
        dbus_message_iter_get_basic(&fields, &bus);
        dbus_message_iter_next(&fields);
        if (dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_OBJECT_PATH) return std::nullopt;
        dbus_message_iter_get_basic(&fields, &path);
        return Object{bus, path};
    }
    // The process on the other end of a bus name; 0 when unknown.
    std::uint32_t ProcessOf(const std::string& name) {
        const char* n = name.c_str();
        const Reply r =
            Call({"org.freedesktop.DBus", "/org/freedesktop/DBus"}, "org.freedesktop.DBus",
                 "GetConnectionUnixProcessID", DBUS_TYPE_STRING, &n, DBUS_TYPE_INVALID);
        dbus_uint32_t pid = 0;
        if (r) dbus_message_get_args(r.get(), nullptr, DBUS_TYPE_UINT32, &pid, DBUS_TYPE_INVALID);
        return pid;
    }

    pid_t pid_ = -1;
    std::string session_;
    DBusConnection* bus_ = nullptr;
};

// Polls the condition until it holds or the timeout passes; whether it held.
inline bool WaitUntil(const std::function<bool()>& holds, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!holds()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

}  // namespace qv::test::a11y
