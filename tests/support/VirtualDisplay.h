// A virtual X display of its own for the programs that need a real one (Xvfb picks a free
// number), and the close request a window manager would send.
#pragma once

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace qv::test {

struct XvfbServer {
    pid_t pid = -1;
    std::string display;  // ":N"; empty when none started
};

// Xvfb with one screen ("WxHxD"); it ends with the caller. Nothing started when Xvfb is
// missing or fails.
inline XvfbServer StartXvfb(const char* screen) {
    XvfbServer server;
    int fds[2];
    if (pipe(fds) != 0) return server;
    server.pid = fork();
    if (server.pid == 0) {
        close(fds[0]);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    char ch = 0;
    while (read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
    close(fds[0]);
    if (!number.empty()) server.display = ":" + number;
    return server;
}

inline void StopXvfb(XvfbServer& server) {
    if (server.pid > 0) {
        kill(server.pid, SIGTERM);
        waitpid(server.pid, nullptr, 0);
    }
    server = XvfbServer{};
}

// Xvfb with one screen and a connection to it, both ended with the object. exportDisplay: DISPLAY
// names it for the libraries this process starts (GTK, SDL); the desktop tests hand it to the
// programs they start instead.
class VirtualDisplay {
  public:
    explicit VirtualDisplay(const char* screen, bool exportDisplay = true)
        : server_(StartXvfb(screen)) {
        if (server_.display.empty()) return;
        if (exportDisplay) setenv("DISPLAY", server_.display.c_str(), 1);
        x_ = XOpenDisplay(server_.display.c_str());
    }
    ~VirtualDisplay() {
        if (x_ != nullptr) XCloseDisplay(x_);
        StopXvfb(server_);
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // nullptr when Xvfb is missing or did not start.
    Display* X() const { return x_; }
    // ":N"; empty when none started.
    const std::string& Name() const { return server_.display; }

  private:
    XvfbServer server_;
    Display* x_ = nullptr;
};

// The program's one display, started by the first call and ended when the program does: GTK
// starts once a process and keeps its connection. What is registered with atexit after the
// first call ends before it.
inline VirtualDisplay& ProgramDisplay(const char* screen) {
    static VirtualDisplay display(screen);
    return display;
}

inline void SendClose(Display* d, Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
}

}  // namespace qv::test
