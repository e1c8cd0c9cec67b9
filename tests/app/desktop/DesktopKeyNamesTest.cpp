// The input configuration screen under other keyboards, through the real windows: a layout
// loaded into this test's own display (setxkbmap) before the game starts, the screen opened
// from the main menu, a key pressed there for raising the bait and a name typed with the
// layout's keys for lowering it. The fields are read as the player sees them (selected, then
// the selection asked for), the stored map holds the keys' places, and the main menu's cursor
// then moves with the keys the player chose.
#include "app/desktop/DesktopGame.h"

// After gtest: the X headers define macros that its names would clash with.
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace qv::test::desktop {
namespace {

struct KeyboardCase {
    const char* name;
    std::vector<std::string> map;  // setxkbmap's arguments
    const char* turn;              // the default turn's key, as the screen shows it
    const char* pressed;           // the keysym pressed on the screen for raising the bait
    const char* pressedShown;
    const char* typed;  // the keysym typed into the field of lowering it
    const char* typedShown;
    const char* stored;  // the map's lines: places, whatever the layout
    // The question cases: the discharge's default key as shown, and its keysym.
    const char* dischargeShown = nullptr;
    const char* dischargeKey = nullptr;
};

// The main menu's cursor fish, on the left of an entry (54 pixels apart): its orange body.
constexpr int kCursorX = 177;
constexpr int kCursorY[4] = {274, 328, 382, 436};
constexpr std::uint32_t kCursorOrange = 0xff8c1a;
// How long a field may take to show its text, or the screen its box, on a loaded machine: a
// bound for failing, after which the case ends at that step.
constexpr std::chrono::seconds kFieldBound{20};

// Rows of the screen: raising and lowering the bait, the turn, the electric balls' discharge.
constexpr int kRaise = 0;
constexpr int kLower = 1;
constexpr int kTurn = 4;
constexpr int kDischarge = 6;

class DesktopKeyNamesTest : public DesktopGameTest,
                            public ::testing::WithParamInterface<KeyboardCase> {
  protected:
    void TearDown() override {
        if (keys_ != nullptr) XCloseDisplay(keys_);
        if (requestor_ != 0 && x_ != nullptr) XDestroyWindow(x_, requestor_);
        if (game_ > 0) {
            kill(game_, SIGKILL);
            WaitExit(game_, 5s);
        }
        std::error_code ec;
        fs::remove(MapFile(), ec);
        DesktopGameTest::TearDown();
    }

    // setxkbmap on this display; its exit status. A connection opened after it reads keys on the
    // new map (the first one keeps the map it started with).
    int LoadKeyboard(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {FindProgram("setxkbmap"), "-display", display_, "-option",
                                         ""};
        if (argv[0].empty()) return -1;
        argv.insert(argv.end(), args.begin(), args.end());
        const int status = WaitExit(Spawn(argv, "", ""), kPatience);
        if (status == 0) keys_ = XOpenDisplay(display_.c_str());
        return keys_ != nullptr ? status : -1;
    }
    KeyCode CodeOf(const char* keysym) { return XKeysymToKeycode(keys_, XStringToKeysym(keysym)); }
    void Tap(KeyCode code) {
        XTestFakeKeyEvent(x_, code, True, CurrentTime);
        XTestFakeKeyEvent(x_, code, False, CurrentTime);
        XFlush(x_);
    }
    void Tap(const char* keysym) { Tap(CodeOf(keysym)); }

    // Orange on the entry and at no other entry's place: an orange fish of the menu's background
    // may swim over one of them.
    bool CursorOn(int entry) {
        for (int e = 0; e < 4; ++e) {
            if (Near(Pixel(kCursorX, kCursorY[e]), kCursorOrange, 60) != (e == entry)) return false;
        }
        return true;
    }
    // Waits until the cursor has come to the entry and stays there for three looks in a row: a
    // key released moves it in the next frame.
    testing::AssertionResult WaitCursor(int entry) {
        const auto end = std::chrono::steady_clock::now() + kPatience;
        int seen = 0;
        while (std::chrono::steady_clock::now() < end) {
            seen = CursorOn(entry) ? seen + 1 : 0;
            if (seen == 3) return testing::AssertionSuccess();
            std::this_thread::sleep_for(20ms);
        }
        FailStep(x_, "cursor-on-entry-" + std::to_string(entry),
                 "the main menu's cursor did not come to entry " + std::to_string(entry));
    }

    // The game's close box, and the normal quit it leads to.
    void CloseTheGame() {
        SendClose(x_, window_);
        EXPECT_EQ(WaitExit(game_, kPatience), 0);
        game_ = -1;
    }
    // The game's window, given the focus, once the main menu shows with the cursor on its first
    // entry.
    void StartOnTheMainMenu() {
        fs::copy(QV_GAME_DIR, folder_, fs::copy_options::recursive);
        WriteSettings(",0");
        StartOnMainMenu();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(WaitCursor(0));
    }
    // A click on the screen at a point of its template, in dialog units (313 by 301).
    void ClickOnConfiguration(const Found& screen, double unitsX, double unitsY) {
        ClickOn(screen, unitsX, unitsY, 313, 301);
    }
    static double RowY(int row) { return 7 + 12 * row + 5.5; }
    void ClickField(const Found& screen, int row) { ClickOnConfiguration(screen, 197, RowY(row)); }

    // Whether the line under the buttons shows text: the screen says there what a waiting
    // action waits for, and nothing else.
    bool ShowsPrompt(const Found& screen) {
        int left = 0, top = 0;
        Window child = 0;
        XTranslateCoordinates(x_, screen.window, DefaultRootWindow(x_), 0, 0, &left, &top, &child);
        const int x = left + 7 * screen.width / 313;
        const int y = top + 284 * screen.height / 301;
        const int width = 150 * screen.width / 313;
        const int height = 8 * screen.height / 301;
        XImage* image =
            XGetImage(x_, DefaultRootWindow(x_), x, y, width, height, AllPlanes, ZPixmap);
        if (image == nullptr) return false;
        bool text = false;
        for (int j = 0; j < height && !text; ++j) {
            for (int i = 0; i < width && !text; ++i) {
                text = Near(static_cast<std::uint32_t>(XGetPixel(image, i, j) & 0xFFFFFF), 0x303030,
                            0x50);
            }
        }
        XDestroyImage(image);
        return text;
    }
    // A 入力 button clicked, then the wait until the screen waits for a control.
    testing::AssertionResult StartWaiting(const Found& screen, int row) {
        ClickOnConfiguration(screen, 291, RowY(row));
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (!ShowsPrompt(screen) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(20ms);
        if (ShowsPrompt(screen)) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "the screen does not wait for row " << row;
    }

    // The text of the primary selection ("" while nobody holds one).
    std::string Selection() {
        if (requestor_ == 0)
            requestor_ = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 0, 0, 1, 1, 0, 0, 0);
        const Atom utf8 = XInternAtom(x_, "UTF8_STRING", False);
        const Atom property = XInternAtom(x_, "QV_SELECTION", False);
        XConvertSelection(x_, XA_PRIMARY, utf8, property, requestor_, CurrentTime);
        XFlush(x_);
        XEvent e{};
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (!XCheckTypedWindowEvent(x_, requestor_, SelectionNotify, &e)) {
            if (std::chrono::steady_clock::now() > end) return {};
            std::this_thread::sleep_for(10ms);
        }
        if (e.xselection.property == 0) return {};
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string text;
        if (XGetWindowProperty(x_, requestor_, property, 0, 1024, True, AnyPropertyType, &type,
                               &format, &count, &after, &data) == 0 &&
            data != nullptr) {
            text.assign(reinterpret_cast<char*>(data), count);
        }
        if (data != nullptr) XFree(data);
        return text;
    }
    // What a field of the screen shows: clicked, all of it selected (Ctrl+A), the selection read
    // until it shows the text expected or the bound passes. The window manager hands a click on
    // after a grab, so keys sent behind it may come first, and a click that comes late takes the
    // selection away: every other try clicks, the others only select. The field has the focus,
    // all of it selected, once its text is read. The screen is shot when the text never comes.
    std::string FieldText(const Found& screen, int row, const std::string& expected) {
        const KeyCode control = CodeOf("Control_L");
        std::string text;
        const auto end = std::chrono::steady_clock::now() + kFieldBound;
        for (int attempt = 0; std::chrono::steady_clock::now() < end; ++attempt) {
            XSetSelectionOwner(x_, XA_PRIMARY, 0, CurrentTime);  // nothing left of a read before
            if (attempt % 2 == 0) ClickField(screen, row);
            XTestFakeKeyEvent(x_, control, True, CurrentTime);
            Tap("a");
            XTestFakeKeyEvent(x_, control, False, CurrentTime);
            XFlush(x_);
            const auto again = std::chrono::steady_clock::now() + 2s;
            while ((text = Selection()) != expected && std::chrono::steady_clock::now() < again)
                std::this_thread::sleep_for(20ms);
            if (text == expected) return text;
        }
        int left = 0, top = 0;
        Window child = 0;
        XTranslateCoordinates(x_, screen.window, DefaultRootWindow(x_), 0, 0, &left, &top, &child);
        Screenshot(x_, std::string(QV_SHOT_DIR) + "/desktop-key-names-field.png", left, top,
                   screen.width, screen.height);
        return text;
    }
    // The field's text, the step failed when it does not show the one expected.
    void ExpectField(const Found& screen, int row, const std::string& expected,
                     const std::string& step) {
        const std::string text = FieldText(screen, row, expected);
        if (text != expected)
            FailStep(
                x_, step,
                "row " + std::to_string(row) + " shows \"" + text + "\", not \"" + expected + "\"");
    }
    // The screen's question box (a window of the screen's title besides it), the step failed when
    // none comes within the bound.
    Found AwaitQuestion(const Found& screen, const std::string& step, const std::string& what) {
        const Found box = WaitFor(
            x_, [&](const Found& f) { return f.name == "入力設定" && f.window != screen.window; },
            kFieldBound);
        if (box.window == 0) FailStep(x_, step, what);
        return box;
    }
    // Waits until the screen has gone, then gives the game window the focus (again, until it
    // holds it: the window manager hands it on as well) and waits until the game shows its menu
    // undimmed, its cursor on the second entry: the screen's loop has returned.
    void WaitClosed(const Found& screen) {
        const auto open = [&] {
            for (const Found& f : TopLevels(x_))
                if (f.window == screen.window) return true;
            return false;
        };
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (open() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(20ms);
        ASSERT_FALSE(open()) << "the screen stays open";
        while (!Focused(window_) && std::chrono::steady_clock::now() < end) {
            XSetInputFocus(x_, window_, RevertToParent, CurrentTime);
            XFlush(x_);
            std::this_thread::sleep_for(20ms);
        }
        ASSERT_TRUE(Focused(window_)) << "the game window does not get the focus back";
        ASSERT_TRUE(WaitCursor(1));
    }
    // The stored map once it reads as expected (the game writes it after the screen has gone),
    // else what it holds at the bound.
    std::string WaitStoredMap(const std::string& expected) {
        const auto end = std::chrono::steady_clock::now() + kPatience;
        std::string map;
        while ((map = StoredMap()) != expected && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(20ms);
        return map;
    }

    Display* keys_ = nullptr;
    Window requestor_ = 0;
};

TEST_P(DesktopKeyNamesTest, TheScreenShowsAndTakesTheLayoutsNamesAndTheKeysThenAct) {
    const KeyboardCase& c = GetParam();
    std::error_code ec;
    fs::remove(MapFile(), ec);
    ASSERT_EQ(LoadKeyboard(c.map), 0) << "setxkbmap " << c.name;
    ASSERT_NE(CodeOf(c.pressed), 0) << c.pressed << " is on no key of " << c.name;
    ASSERT_NE(CodeOf(c.typed), 0) << c.typed << " is on no key of " << c.name;
    StartOnTheMainMenu();
    if (HasFatalFailure()) return;
    Tap("Down");
    ASSERT_TRUE(WaitCursor(1));
    Found screen = OpenConfiguration();
    ASSERT_NE(screen.window, 0u) << "no input configuration screen";
    ExpectField(screen, kTurn, c.turn, "turn-shown");
    // Pressed while the raise's 入力 button waits; typed over the lower's field, selected.
    EXPECT_FALSE(ShowsPrompt(screen));
    ASSERT_TRUE(StartWaiting(screen, kRaise));
    Tap(c.pressed);
    ExpectField(screen, kRaise, c.pressedShown, "pressed-shown");
    ExpectField(screen, kLower, "K, Down", "lower-selected");  // selected: typed over
    Tap(c.typed);
    ClickOnConfiguration(screen, 225, 7 + 21 * 12 + 6 + 7);  // OK
    WaitClosed(screen);
    if (HasFatalFailure()) return;
    const std::string expected =
        "# Controls per action: number=control, control\n" + std::string(c.stored);
    const std::string map = WaitStoredMap(expected);
    if (map != expected) FailStep(x_, "stored-map", "the map stored is \"" + map + "\"");

    // The keys chosen move the cursor: the lowering key down, the raising key up.
    Tap(c.typed);
    EXPECT_TRUE(WaitCursor(2)) << "the typed key did not lower";
    Tap(c.pressed);
    EXPECT_TRUE(WaitCursor(1)) << "the pressed key did not raise";

    // Shown again from the stored places, by the layout's names.
    screen = OpenConfiguration();
    ASSERT_NE(screen.window, 0u) << "the screen did not open again";
    const std::string raise = FieldText(screen, kRaise, c.pressedShown);
    EXPECT_EQ(raise, c.pressedShown);
    const std::string lower = FieldText(screen, kLower, c.typedShown);
    EXPECT_EQ(lower, c.typedShown);
    std::string stored = c.stored;
    std::replace(stored.begin(), stored.end(), '\n', ' ');
    std::printf(
        "keyboard %s: turn shown \"%s\"; pressed %s shown \"%s\", typed %s shown "
        "\"%s\"; stored %s\n",
        c.name, c.turn, c.pressed, raise.c_str(), c.typed, lower.c_str(), stored.c_str());
    Tap("Escape");
    WaitClosed(screen);
    if (HasFatalFailure()) return;
    CloseTheGame();
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, DesktopKeyNamesTest,
    ::testing::Values(KeyboardCase{"us", {"-layout", "us"}, ";", "q", "Q", "z", "Z", "1=Q\n2=Z\n"},
                      KeyboardCase{"fr", {"-layout", "fr"}, "M", "a", "A", "w", "W", "1=Q\n2=Z\n"},
                      KeyboardCase{
                          "de", {"-layout", "de"}, "Ö", "z", "Z", "udiaeresis", "Ü", "1=Y\n2=[\n"},
                      KeyboardCase{"jp106",
                                   {"-layout", "jp", "-model", "jp106"},
                                   ";",
                                   "at",
                                   "@",
                                   "bracketright",
                                   "]",
                                   "1=[\n2=\\\n"}),
    [](const ::testing::TestParamInfo<KeyboardCase>& info) { return info.param.name; });

// The discharge's key typed over the turn's field, or pressed for the turn, on layouts where it
// has a letter of its own: each time the screen asks whether it moves (answered No with Esc).
class DesktopKeyQuestionTest : public DesktopKeyNamesTest {};

TEST_P(DesktopKeyQuestionTest, ATypedOrPressedKeyAnotherActionHasIsAskedAbout) {
    const KeyboardCase& c = GetParam();
    std::error_code ec;
    fs::remove(MapFile(), ec);
    ASSERT_EQ(LoadKeyboard(c.map), 0) << "setxkbmap " << c.name;
    ASSERT_NE(CodeOf(c.dischargeKey), 0) << c.dischargeKey << " is on no key of " << c.name;
    StartOnTheMainMenu();
    if (HasFatalFailure()) return;
    Tap("Down");
    ASSERT_TRUE(WaitCursor(1));
    const Found screen = OpenConfiguration();
    ASSERT_NE(screen.window, 0u) << "no input configuration screen";
    ExpectField(screen, kDischarge, c.dischargeShown, "discharge-shown");
    ExpectField(screen, kTurn, c.turn, "turn-selected");  // selected: typed over
    Tap(c.dischargeKey);
    ClickOnConfiguration(screen, 225, 7 + 21 * 12 + 6 + 7);  // OK
    Found box = AwaitQuestion(
        screen, "typed-question",
        std::string("\"") + c.dischargeShown + "\" typed for the turn was taken with no question");
    Tap("Escape");
    const auto gone = [&](Window w) {
        const auto end = std::chrono::steady_clock::now() + kFieldBound;
        while (std::chrono::steady_clock::now() < end) {
            bool open = false;
            for (const Found& f : TopLevels(x_)) open = open || f.window == w;
            if (!open) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    };
    if (!gone(box.window)) FailStep(x_, "typed-question-answered", "Esc left the box open");
    XSetInputFocus(x_, screen.window, RevertToParent, CurrentTime);  // No: taken out again
    ASSERT_TRUE(StartWaiting(screen, kTurn));
    Tap(c.dischargeKey);
    box = AwaitQuestion(screen, "pressed-question",
                        std::string("\"") + c.dischargeShown +
                            "\" pressed for the turn was taken with no question");
    Tap("Escape");
    if (!gone(box.window)) FailStep(x_, "pressed-question-answered", "Esc left the box open");
    XSetInputFocus(x_, screen.window, RevertToParent, CurrentTime);
    ExpectField(screen, kDischarge, c.dischargeShown, "discharge-kept");
    std::printf("keyboard %s: \"%s\" typed and pressed for the turn: asked both times\n", c.name,
                c.dischargeShown);
    SendClose(x_, screen.window);
    WaitClosed(screen);
    if (HasFatalFailure()) return;
    CloseTheGame();
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, DesktopKeyQuestionTest,
    ::testing::Values(KeyboardCase{"fr", {"-layout", "fr"}, "M", "", "", "", "", "", "Ù", "ugrave"},
                      KeyboardCase{
                          "de", {"-layout", "de"}, "Ö", "", "", "", "", "", "Ä", "adiaeresis"}),
    [](const ::testing::TestParamInfo<KeyboardCase>& info) { return info.param.name; });

}  // namespace
}  // namespace qv::test::desktop
