// The key the input configuration screen takes is the key play reads: for every keycode of the
// X server's map, the key the screen would bind (the input service's key reader, as the program
// installs it) against the scancode SDL reports when that key is pressed on the game window,
// under the default map and under one with Caps Lock made a Ctrl, loaded into this test's own
// display before SDL starts. Under the default map the position table (the screen's reading
// without a window) also agrees with SDL on every letter, digit and named key.
// GoogleTest before Xlib, whose macros (Bool, None, Status) would rename its names.
#include <gtest/gtest.h>

#include <SDL.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/input/Controls.h"
#include "platform/input/InputService.h"
#include "platform/window/SdlWindow.h"
#include "support/VirtualDisplay.h"

namespace qv::window {
namespace {

using namespace std::chrono_literals;

// A key with a name of its own ("Key N" is only a number).
bool HasName(int scancode) {
    return scancode > 0 && scancode < input::kMaxKey &&
           input::ControlName({input::DeviceClass::kKeyboard, input::ControlKind::kKey,
                               static_cast<std::uint16_t>(scancode)})
                   .rfind("Key ", 0) != 0;
}

// What play and the screen make of one key.
struct KeyReading {
    int keycode;
    std::string keysym;
    int play;    // SDL's scancode on the game window; 0: no key event
    int screen;  // what the screen binds
};

class SdlKeymapTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Its connection held open for the whole suite: the server forgets a loaded map when
        // its last client goes.
        display_ = std::make_unique<test::VirtualDisplay>("640x480x24");
        x_ = display_->X();
    }
    static void TearDownTestSuite() {
        x_ = nullptr;
        display_.reset();
    }
    void SetUp() override {
        if (x_ == nullptr) GTEST_SKIP() << "Xvfb is not installed or did not start";
    }
    void TearDown() override {
        input::SetKeyReader(nullptr, nullptr);
        input::SetKeyNamer(nullptr, nullptr);
    }

    // setxkbmap with the arguments on this test's display; its exit status.
    static int SetKeyboardMap(std::vector<std::string> args) {
        const pid_t pid = fork();
        if (pid == 0) {
            std::vector<char*> argv;
            std::string program = "setxkbmap";
            std::string option = "-display";
            std::string display = display_->Name();
            argv.push_back(program.data());
            argv.push_back(option.data());
            argv.push_back(display.data());
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execvp("setxkbmap", argv.data());
            _exit(127);
        }
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

    // The mapped top-level window with the name, or 0.
    static Window Named(const std::string& name) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (!XQueryTree(x_, DefaultRootWindow(x_), &root, &parent, &children, &count)) return 0;
        for (unsigned c = 0; c < count && found == 0; ++c) {
            XWindowAttributes a{};
            char* got = nullptr;
            if (XGetWindowAttributes(x_, children[c], &a) && a.map_state == IsViewable &&
                XFetchName(x_, children[c], &got) && got != nullptr && name == got)
                found = children[c];
            if (got != nullptr) XFree(got);
        }
        if (children != nullptr) XFree(children);
        return found;
    }

    // The key's first symbol in the server's map as it is now (this connection's own copy is
    // not told of a new map).
    static KeySym SymOf(int keycode) {
        XkbDescPtr map = XkbGetMap(x_, XkbAllClientInfoMask, XkbUseCoreKbd);
        if (map == nullptr) return NoSymbol;
        const auto k = static_cast<KeyCode>(keycode);
        const KeySym sym = XkbKeyNumSyms(map, k) > 0 ? XkbKeySymEntry(map, k, 0, 0) : NoSymbol;
        XkbFreeKeyboard(map, 0, True);
        return sym;
    }

    // Opens a game window on the display's current map, focuses it, and reads every keycode:
    // pressed and released there (a pointer move behind each marks the end of what it made),
    // then through the reader the screen uses.
    static std::vector<KeyReading> ReadEveryKey() {
        std::vector<KeyReading> out;
        SdlWindows windows;
        struct Seen {
            int scancode = 0;
            bool marker = false;
        } seen;
        windows.SetEventHook(
            [](const void* event, void* context) {
                const auto& e = *static_cast<const SDL_Event*>(event);
                auto& s = *static_cast<Seen*>(context);
                if (e.type == SDL_KEYDOWN && s.scancode == 0) s.scancode = e.key.keysym.scancode;
                if (e.type == SDL_MOUSEMOTION) s.marker = true;
            },
            &seen);
        int marker = 0;  // the handle only names the window here
        const HWND handle = reinterpret_cast<HWND>(&marker);
        if (!windows.Open(handle, WindowSetup{"keymap", 200, 200, false})) {
            ADD_FAILURE() << "no SDL window";
            return out;
        }
        windows.Show(handle, SW_SHOWDEFAULT);
        // No window manager hands out the focus here: given as a player's click would.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (SDL_GetKeyboardFocus() == nullptr && std::chrono::steady_clock::now() < deadline) {
            windows.Pump();
            if (const Window w = Named("keymap"); w != 0) {
                XSetInputFocus(x_, w, RevertToParent, CurrentTime);
                XSync(x_, False);
            }
            std::this_thread::sleep_for(5ms);
        }
        if (SDL_GetKeyboardFocus() == nullptr) {
            ADD_FAILURE() << "the game window never had the keyboard";
            return out;
        }
        input::SetKeyReader(&SdlWindows::ReadKey, &windows);
        // The pointer's moves go to a point inside the window.
        int left = 0, top = 0;
        Window child = 0;
        XTranslateCoordinates(x_, Named("keymap"), DefaultRootWindow(x_), 0, 0, &left, &top,
                              &child);
        int minKey = 0, maxKey = 0;
        XDisplayKeycodes(x_, &minKey, &maxKey);
        for (int k = minKey; k <= maxKey; ++k) {
            seen = Seen{};
            XTestFakeKeyEvent(x_, static_cast<unsigned>(k), True, CurrentTime);
            XTestFakeKeyEvent(x_, static_cast<unsigned>(k), False, CurrentTime);
            XTestFakeMotionEvent(x_, -1, left + 50 + (k % 2) * 10, top + 50, CurrentTime);
            XSync(x_, False);
            const auto end = std::chrono::steady_clock::now() + 10s;
            while (!seen.marker && std::chrono::steady_clock::now() < end) {
                windows.Pump();
                if (!seen.marker) std::this_thread::sleep_for(1ms);
            }
            if (!seen.marker) {
                ADD_FAILURE() << "keycode " << k << ": the pointer's move never came";
                break;
            }
            const char* name = XKeysymToString(SymOf(k));
            out.push_back({k, name ? name : "NoSymbol", seen.scancode,
                           input::KeyPlayReads(static_cast<std::uint32_t>(k - 8))});
        }
        input::SetKeyReader(nullptr, nullptr);
        return out;
    }

    static void ExpectScreenBindsWhatPlayReads(const std::vector<KeyReading>& keys) {
        ASSERT_GE(keys.size(), 200u);
        for (const KeyReading& k : keys) {
            EXPECT_EQ(k.screen, k.play) << "keycode " << k.keycode << " (" << k.keysym << ")";
        }
    }

    static inline std::unique_ptr<test::VirtualDisplay> display_;
    static inline Display* x_ = nullptr;
};

TEST_F(SdlKeymapTest, UnderTheDefaultMapTheScreenAndThePositionTableBindWhatPlayReads) {
    ASSERT_EQ(SetKeyboardMap({"-layout", "us", "-option", ""}), 0);
    const std::vector<KeyReading> keys = ReadEveryKey();
    ExpectScreenBindsWhatPlayReads(keys);
    // The table, both ways: where SDL puts a named key, and what the table names.
    int named = 0;
    for (const KeyReading& k : keys) {
        const int table = input::KeyOfLinuxCode(static_cast<std::uint32_t>(k.keycode - 8));
        if (HasName(k.play) || HasName(table)) {
            EXPECT_EQ(table, k.play) << "keycode " << k.keycode << " (" << k.keysym << ")";
            named += 1;
        }
    }
    EXPECT_GE(named, 26 + 10 + 12 + 30);  // letters, digits, F1-F12 and the other named keys
}

// Caps Lock made a Ctrl: SDL reads that key as the left Ctrl, and so must the screen.
TEST_F(SdlKeymapTest, UnderARemappedMapTheScreenBindsWhatPlayReads) {
    ASSERT_EQ(SetKeyboardMap({"-layout", "us", "-option", "", "-option", "ctrl:nocaps"}), 0);
    const KeyCode caps = 66;
    ASSERT_EQ(SymOf(caps), static_cast<KeySym>(XK_Control_L)) << "the map was not loaded";
    const std::vector<KeyReading> keys = ReadEveryKey();
    ExpectScreenBindsWhatPlayReads(keys);
    for (const KeyReading& k : keys) {
        if (k.keycode == caps) {
            EXPECT_EQ(k.play, 224);  // LeftCtrl
        }
    }
    SetKeyboardMap({"-layout", "us", "-option", ""});
}

// The names the screen shows and reads, through the namer the program installs: for keys of
// each layout, loaded before SDL starts, the place play reads (the key reader) and the label
// the layout gives that place (the namer), as the layout prints them.
TEST_F(SdlKeymapTest, TheNamerGivesTheLabelsOfTheLayoutInUse) {
    struct Reading {
        unsigned keycode;  // X's: the Linux code plus 8
        int place;
        const char* label;
    };
    const struct {
        std::vector<std::string> map;
        std::vector<Reading> keys;
    } layouts[] = {
        {{"-layout", "us"},
         {{24, 20, "Q"},
          {38, 4, "A"},
          {47, 51, ";"},
          {48, 52, "'"},
          {64, 226, "Left Alt"},
          {65, 44, "Space"},
          {133, 227, "Left Windows"}}},
        {{"-layout", "fr"},
         {{24, 20, "A"},
          {38, 4, "Q"},
          {47, 51, "M"},
          {58, 16, "Comma"},
          {48, 52, "Ù"},
          {35, 48, "$"},
          // SDL keeps the digits on the top row, as the layout's shifted level has them.
          {10, 30, "1"},
          {11, 31, "2"}}},
        {{"-layout", "de"},
         {{29, 28, "Z"}, {52, 29, "Y"}, {47, 51, "Ö"}, {48, 52, "Ä"}, {34, 47, "Ü"}}},
        {{"-layout", "jp", "-model", "jp106"},
         {{47, 51, ";"},
          {48, 52, ":"},
          {34, 47, "@"},
          {51, 49, "]"},
          {97, 135, "\\"},
          {132, 137, "\\"}}},
        // Alt moved to the Windows key's place: its key reads as a Windows key, and says so.
        {{"-layout", "us", "-option", "altwin:swap_alt_win"},
         {{64, 227, "Left Windows"}, {133, 226, "Left Alt"}}},
    };
    for (const auto& layout : layouts) {
        std::vector<std::string> clear = {"-option", ""};
        clear.insert(clear.end(), layout.map.begin(), layout.map.end());
        ASSERT_EQ(SetKeyboardMap(clear), 0) << layout.map.back();
        SdlWindows windows;
        int marker = 0;
        const HWND handle = reinterpret_cast<HWND>(&marker);
        ASSERT_TRUE(windows.Open(handle, WindowSetup{"names", 100, 100, false}));
        input::SetKeyReader(&SdlWindows::ReadKey, &windows);
        input::SetKeyNamer(&SdlWindows::NameKey, &windows);
        const input::KeyLabels labels = input::LayoutKeyLabels();
        ASSERT_FALSE(labels.Empty());
        for (const Reading& k : layout.keys) {
            const int place = input::KeyPlayReads(k.keycode - 8);
            EXPECT_EQ(place, k.place) << layout.map.back() << " keycode " << k.keycode;
            EXPECT_EQ(labels.Of(static_cast<std::uint16_t>(place)), k.label)
                << layout.map.back() << " keycode " << k.keycode;
        }
        input::SetKeyNamer(nullptr, nullptr);
        input::SetKeyReader(nullptr, nullptr);
    }
    SetKeyboardMap({"-layout", "us", "-option", ""});
}

}  // namespace
}  // namespace qv::window
