// The key presses a window is sent, as another client of the display sees them: a test holds a
// key with XTest and waits until the server has repeated it to the focused window, instead of
// guessing the autorepeat's delay. XInput 2, as the toolkits select their keys with it: the
// server then sends the window's core key events to nobody else.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/record.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace qv::test {

// Whether the server sent window w (or one inside it) at least count presses of the key within the
// timeout, counted from now; the presses sent before are not seen.
inline bool WaitForKeyPresses(Display* d, Window w, KeyCode key, int count,
                              std::chrono::milliseconds timeout) {
    int opcode = 0, event = 0, error = 0;
    int major = 2, minor = 0;
    if (!XQueryExtension(d, "XInputExtension", &opcode, &event, &error) ||
        XIQueryVersion(d, &major, &minor) != Success)
        return false;
    // The window and those inside it: a toolkit may focus a window of its own in there.
    std::vector<Window> windows{w};
    for (std::size_t i = 0; i < windows.size(); ++i) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(d, windows[i], &root, &parent, &children, &n)) continue;
        windows.insert(windows.end(), children, children + n);
        if (children != nullptr) XFree(children);
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_KeyPress);
    XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
    for (Window each : windows) XISelectEvents(d, each, &mask, 1);
    XSync(d, False);
    const auto inside = [&windows](Window each) {
        return std::find(windows.begin(), windows.end(), each) != windows.end();
    };
    int seen = 0;
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (seen < count && std::chrono::steady_clock::now() < end) {
        if (XPending(d) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        XEvent e{};
        XNextEvent(d, &e);
        if (e.xcookie.type != GenericEvent || e.xcookie.extension != opcode ||
            !XGetEventData(d, &e.xcookie))
            continue;
        const auto* pressed = static_cast<const XIDeviceEvent*>(e.xcookie.data);
        if (e.xcookie.evtype == XI_KeyPress && inside(pressed->event) &&
            pressed->detail == static_cast<int>(key))
            ++seen;
        XFreeEventData(d, &e.xcookie);
    }
    XIEventMask none{XIAllMasterDevices, 0, nullptr};
    for (Window each : windows) XISelectEvents(d, each, &none, 1);
    XSync(d, False);
    return seen >= count;
}

// Whether the server delivered at least count presses of the key to any client within the
// timeout, counted from now; seen with the RECORD extension on connections of its own, so that
// the window's own client still gets every one (an XInput 2 selection on its window would take
// them from a client that reads core events). False when the display has no RECORD.
inline bool WaitForDeliveredKeyPresses(const char* display, KeyCode key, int count,
                                       std::chrono::milliseconds timeout) {
    Display* control = XOpenDisplay(display);
    Display* data = XOpenDisplay(display);
    int major = 0, minor = 0;
    bool ok = control != nullptr && data != nullptr && XRecordQueryVersion(control, &major, &minor);
    XRecordContext context = 0;
    struct Seen {
        KeyCode key;
        int presses = 0;
    } seen{key};
    if (ok) {
        XRecordRange* range = XRecordAllocRange();
        range->delivered_events.first = KeyPress;
        range->delivered_events.last = KeyPress;
        XRecordClientSpec clients = XRecordAllClients;
        context = XRecordCreateContext(control, 0, &clients, 1, &range, 1);
        XFree(range);
        XSync(control, False);
        ok = context != 0 && XRecordEnableContextAsync(
                                 data, context,
                                 [](XPointer p, XRecordInterceptData* d) {
                                     auto* s = reinterpret_cast<Seen*>(p);
                                     // The wire's event: its type, then its detail (the keycode).
                                     // The
                                     // protocol's header would clash with the dialogs' own BOOL.
                                     if (d->category == XRecordFromServer && d->data_len > 0) {
                                         const auto* e =
                                             reinterpret_cast<const unsigned char*>(d->data);
                                         if ((e[0] & 0x7F) == KeyPress && e[1] == s->key)
                                             ++s->presses;
                                     }
                                     XRecordFreeData(d);
                                 },
                                 reinterpret_cast<XPointer>(&seen));
    }
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (ok && seen.presses < count && std::chrono::steady_clock::now() < end) {
        XRecordProcessReplies(data);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (context != 0) {
        XRecordDisableContext(control, context);
        XSync(control, False);
        XRecordProcessReplies(data);
        XRecordFreeContext(control, context);
    }
    if (data != nullptr) XCloseDisplay(data);
    if (control != nullptr) XCloseDisplay(control);
    return seen.presses >= count;
}

}  // namespace qv::test
