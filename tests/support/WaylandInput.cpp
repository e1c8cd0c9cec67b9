// A virtual keyboard and pointer on a Wayland compositor's seat, for desktop tests under a
// headless compositor: a keymap of the "us" layout compiled with libxkbcommon (what a real
// keyboard of the seat would send), keys by their Linux codes, the pointer at absolute points.
// Reads one command a line on standard input and answers "ok" once the compositor has it:
//   key CODE | down CODE | up CODE   a key tapped, pressed, let go
//   layout NAME                      the keyboard's keymap that of an xkb layout ("de", "fr")
//   sym KEYSYM                       the key that types the keysym unshifted on it, tapped
//                                    (answers "no key" when the layout has none)
//   move X Y W H                     the pointer to (X, Y) of a W x H layout
//   click                            the left button pressed and let go
// The protocols' descriptions are written here from their documented requests (no package
// holds their XML).
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

namespace {

const wl_interface* kNone[] = {nullptr, nullptr, nullptr, nullptr, nullptr};

// zwp_virtual_keyboard_v1 and its manager.
const wl_message kKeyboardRequests[] = {{"keymap", "uhu", kNone},
                                        {"key", "uuu", kNone},
                                        {"modifiers", "uuuu", kNone},
                                        {"destroy", "", kNone}};
const wl_interface kVirtualKeyboard = {"zwp_virtual_keyboard_v1", 1, 4,
                                       kKeyboardRequests,         0, nullptr};
const wl_interface* kCreateKeyboard[] = {&wl_seat_interface, &kVirtualKeyboard};
const wl_message kKeyboardManagerRequests[] = {{"create_virtual_keyboard", "on", kCreateKeyboard}};
const wl_interface kKeyboardManager = {"zwp_virtual_keyboard_manager_v1", 1, 1,
                                       kKeyboardManagerRequests,          0, nullptr};

// zwlr_virtual_pointer_v1 and its manager (version 1 of both).
const wl_message kPointerRequests[] = {
    {"motion", "uff", kNone},   {"motion_absolute", "uuuuu", kNone},
    {"button", "uuu", kNone},   {"axis", "uuf", kNone},
    {"frame", "", kNone},       {"axis_source", "u", kNone},
    {"axis_stop", "uu", kNone}, {"axis_discrete", "uufi", kNone},
    {"destroy", "", kNone}};
const wl_interface kVirtualPointer = {"zwlr_virtual_pointer_v1", 1, 9,
                                      kPointerRequests,          0, nullptr};
const wl_interface* kCreatePointer[] = {&wl_seat_interface, &kVirtualPointer};
const wl_message kPointerManagerRequests[] = {{"create_virtual_pointer", "?on", kCreatePointer},
                                              {"destroy", "", kNone}};
const wl_interface kPointerManager = {"zwlr_virtual_pointer_manager_v1", 1, 2,
                                      kPointerManagerRequests,           0, nullptr};

constexpr std::uint32_t kKeymap = 0, kKey = 1, kModifiers = 2;
constexpr std::uint32_t kMotionAbsolute = 1, kButton = 2, kFrame = 4;
constexpr std::uint32_t kLeftButton = 0x110;  // BTN_LEFT
constexpr std::uint32_t kLeftShift = 42;      // KEY_LEFTSHIFT

struct Globals {
    wl_seat* seat = nullptr;
    wl_proxy* keyboards = nullptr;
    wl_proxy* pointers = nullptr;
};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t) {
    auto* g = static_cast<Globals*>(data);
    if (std::strcmp(interface, "wl_seat") == 0 && g->seat == nullptr) {
        g->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, kKeyboardManager.name) == 0) {
        g->keyboards =
            static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kKeyboardManager, 1));
    } else if (std::strcmp(interface, kPointerManager.name) == 0) {
        g->pointers = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kPointerManager, 1));
    }
}
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

std::uint32_t Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::uint32_t>(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

// The Linux codes of the keys of the layout in use by their unshifted keysyms.
std::map<xkb_keysym_t, std::uint32_t> g_keys;
// The keyboard's modifiers as its keys set them: the compositor takes a virtual keyboard's
// modifiers from its own request only, as a real keyboard's from its keys.
xkb_state* g_state = nullptr;

// A layout's keymap as text in a file the compositor can map; -1 on failure.
int KeymapOf(const std::string& layout, std::size_t* size) {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (context == nullptr) return -1;
    const xkb_rule_names names{"evdev", "pc105", layout.c_str(), "", ""};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
    if (keymap != nullptr) {
        if (g_state != nullptr) xkb_state_unref(g_state);
        g_state = xkb_state_new(keymap);
        g_keys.clear();
        for (xkb_keycode_t key = xkb_keymap_max_keycode(keymap);
             key >= xkb_keymap_min_keycode(keymap) && key >= 8; --key) {
            const xkb_keysym_t* syms = nullptr;
            if (xkb_keymap_key_get_syms_by_level(keymap, key, 0, 0, &syms) > 0)
                g_keys[syms[0]] = key - 8;  // the lowest code wins
        }
    }
    int fd = -1;
    if (text != nullptr) {
        *size = std::strlen(text) + 1;
        fd = memfd_create("qv-keymap", MFD_CLOEXEC);
        if (fd >= 0 && write(fd, text, *size) != static_cast<ssize_t>(*size)) {
            close(fd);
            fd = -1;
        }
    }
    std::free(text);
    if (keymap) xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    return fd;
}

// A key pressed or let go, and the modifiers it changes.
void SendKey(wl_proxy* keyboard, std::uint32_t code, bool down) {
    wl_proxy_marshal(keyboard, kKey, Now(), code, down ? 1u : 0u);
    if (g_state == nullptr) return;
    const auto changed = xkb_state_update_key(g_state, code + 8, down ? XKB_KEY_DOWN : XKB_KEY_UP);
    if ((changed & (XKB_STATE_MODS_EFFECTIVE | XKB_STATE_LAYOUT_EFFECTIVE)) == 0) return;
    wl_proxy_marshal(keyboard, kModifiers,
                     xkb_state_serialize_mods(g_state, XKB_STATE_MODS_DEPRESSED),
                     xkb_state_serialize_mods(g_state, XKB_STATE_MODS_LATCHED),
                     xkb_state_serialize_mods(g_state, XKB_STATE_MODS_LOCKED),
                     xkb_state_serialize_layout(g_state, XKB_STATE_LAYOUT_EFFECTIVE));
}

// The keyboard's keymap replaced; false when the layout compiles to none. The compositor hands
// the keymap on with the next key of this keyboard, and Xwayland drops that key while it
// compiles the keymap: a Shift tapped now, for no window in particular.
bool UploadKeymap(wl_display* display, wl_proxy* keyboard, const std::string& layout) {
    std::size_t size = 0;
    const int keymap = KeymapOf(layout, &size);
    if (keymap < 0) return false;
    wl_proxy_marshal(keyboard, kKeymap, XKB_KEYMAP_FORMAT_TEXT_V1, keymap,
                     static_cast<std::uint32_t>(size));
    close(keymap);
    if (wl_display_roundtrip(display) < 0) return false;
    SendKey(keyboard, kLeftShift, true);
    SendKey(keyboard, kLeftShift, false);
    return wl_display_roundtrip(display) >= 0;
}

}  // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no Wayland display\n");
        return 1;
    }
    Globals g;
    wl_registry* registry = wl_display_get_registry(display);
    static const wl_registry_listener listener{OnGlobal, OnGlobalRemove};
    wl_registry_add_listener(registry, &listener, &g);
    wl_display_roundtrip(display);
    if (g.seat == nullptr || g.keyboards == nullptr || g.pointers == nullptr) {
        std::fprintf(stderr, "the compositor has no seat or no virtual keyboard or pointer\n");
        return 1;
    }
    auto* keyboard =
        wl_proxy_marshal_constructor(g.keyboards, 0, &kVirtualKeyboard, g.seat, nullptr);
    auto* pointer = wl_proxy_marshal_constructor(g.pointers, 0, &kVirtualPointer, g.seat, nullptr);
    // Before any window is there to take the Shift.
    if (!UploadKeymap(display, keyboard, "us")) {
        std::fprintf(stderr, "no keymap for the us layout\n");
        return 1;
    }
    std::cout << "ready" << std::endl;

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        if (command == "key" || command == "down" || command == "up" || command == "sym") {
            std::uint32_t code = 0;
            if (command == "sym") {
                std::string name;
                in >> name;
                const auto key =
                    g_keys.find(xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS));
                if (key == g_keys.end()) {
                    std::cout << "no key: " << line << std::endl;
                    continue;
                }
                code = key->second;
                command = "key";
            } else {
                in >> code;
            }
            if (command != "up") SendKey(keyboard, code, true);
            if (command == "key") {
                wl_display_roundtrip(display);
                usleep(40 * 1000);  // a finger's tap: the game reads its keys once a frame
            }
            if (command != "down") SendKey(keyboard, code, false);
        } else if (command == "layout") {
            std::string layout;
            in >> layout;
            if (layout.empty() || !UploadKeymap(display, keyboard, layout)) {
                std::cout << "no keymap: " << line << std::endl;
                continue;
            }
        } else if (command == "move") {
            std::uint32_t x = 0, y = 0, w = 0, h = 0;
            in >> x >> y >> w >> h;
            wl_proxy_marshal(pointer, kMotionAbsolute, Now(), x, y, w, h);
            wl_proxy_marshal(pointer, kFrame);
        } else if (command == "click") {
            wl_proxy_marshal(pointer, kButton, Now(), kLeftButton, 1u);
            wl_proxy_marshal(pointer, kFrame);
            wl_display_roundtrip(display);
            wl_proxy_marshal(pointer, kButton, Now(), kLeftButton, 0u);
            wl_proxy_marshal(pointer, kFrame);
        } else {
            std::cout << "unknown: " << line << std::endl;
            continue;
        }
        if (wl_display_roundtrip(display) < 0) return 1;
        std::cout << "ok" << std::endl;
    }
    wl_proxy_destroy(pointer);
    wl_proxy_destroy(keyboard);
    wl_display_disconnect(display);
    return 0;
}
