// Keys on SDL's Wayland driver under sway, headless, through the compositor's own keyboard
// (qv-wayland-input): a key held as the game window or a dialog gets the keyboard acts only once
// let go and pressed again, and under a de or fr keymap the input configuration screen names the
// keys as the layout prints them and takes them by their places. What the game did is read from
// grim's pictures of its window; a check that something did not happen waits for frames the
// game drew after the key's event (its menu's fish swim in every frame) instead of a pause.
#include <iterator>

#include "app/desktop/SwaySupport.h"

namespace qv::test::desktop {
namespace {

constexpr const char* kConfiguration = "入力設定";
constexpr const char* kTables = "Quorvanta - ﾊｲｽｺｱ";
// Linux key codes.
constexpr int kEscape = 1;
constexpr int kReturn = 28;
constexpr int kLeftCtrl = 29;
constexpr int kLeftShift = 42;
constexpr int kUp = 103;
constexpr int kDown = 108;

// The main menu's cursor fish, on the left of an entry (54 pixels apart): its orange body.
constexpr int kCursorX = 177;
constexpr int kCursorY[4] = {274, 328, 382, 436};
constexpr std::uint32_t kCursorOrange = 0xff8c1a;
constexpr std::chrono::seconds kBound{20};

class SwayKeysTest : public MenuSwayTest {
  protected:
    void TearDown() override {
        if (game_ > 0 && GameRunning()) {
            kill(game_, SIGKILL);
            WaitExit(game_, 5s);
            game_ = -1;
        }
        SwayTest::TearDown();
    }

    fs::path MapFile() const { return runtime_ / "config.d" / "quorvanta" / "input-map.txt"; }
    std::string StoredMap() const { return ReadAll(MapFile()); }

    // The game on SDL's Wayland driver at its main menu, its window with the keyboard.
    void StartOnTheMainMenu() {
        StartGame(",0", {"SDL_VIDEODRIVER=wayland"});
        ASSERT_TRUE(WaitWindow([](const SwayWindow& w) { return IsGame(w) && w.focused; }))
            << "no game window with the keyboard: " << Shows() << "\n"
            << ReadAll(runtime_ / "game.log");
        const std::optional<SwayWindow> game = WaitWindow(IsGame);
        ASSERT_TRUE(game && game->shell == "xdg_shell") << Shows();
        ASSERT_TRUE(WaitForMenu("keys-menu")) << "no main menu: " << Shows();
        const std::optional<SwayWindow> shown = WaitWindow(IsGame);
        ASSERT_TRUE(shown) << Shows();
        picture_ = InnerPicture(*shown);
    }
    // The game's 640x480 picture inside its window's own area.
    static Area InnerPicture(const SwayWindow& w) {
        SwayWindow inner = w;
        inner.x = w.innerX;
        inner.y = w.innerY;
        inner.width = w.innerWidth;
        inner.height = w.innerHeight;
        return PictureOf(inner);
    }
    // A point of the game's picture on the output.
    int X(int x) const { return picture_.x + x * picture_.width / 640; }
    int Y(int y) const { return picture_.y + y * picture_.height / 480; }

    // The output as grim takes it, kept in the session's folder only.
    qv::gfx::Image Look() {
        const fs::path file = runtime_ / "look.png";
        Capture({"grim", file.string()}, SessionEnv());
        qv::gfx::Image image;
        qv::gfx::ReadImageFile(file.string(), image);
        return image;
    }
    // The last look, kept beside the build's other pictures.
    void Keep(const std::string& name) {
        std::error_code ec;
        fs::copy_file(runtime_ / "look.png",
                      std::string(QV_SHOT_DIR) + "/sway-keys-" + name + ".png",
                      fs::copy_options::overwrite_existing, ec);
    }
    // The menu's cursor on the entry, and at no other entry's place (an orange fish of the
    // background may swim over one of them).
    bool CursorOn(const qv::gfx::Image& image, int entry) const {
        for (int e = 0; e < 4; ++e) {
            if (Near(At(image, X(kCursorX), Y(kCursorY[e])), kCursorOrange, 60) != (e == entry))
                return false;
        }
        return true;
    }
    // The cursor on the entry in three looks in a row.
    ::testing::AssertionResult WaitCursor(int entry) {
        const auto end = std::chrono::steady_clock::now() + kPatience;
        int seen = 0;
        qv::gfx::Image image;
        while (std::chrono::steady_clock::now() < end && GameRunning()) {
            image = Look();
            seen = CursorOn(image, entry) ? seen + 1 : 0;
            if (seen == 3) return ::testing::AssertionSuccess();
        }
        Keep("cursor-" + std::to_string(entry));
        return ::testing::AssertionFailure() << "the main menu's cursor is not on entry " << entry
                                             << (GameRunning() ? "" : " (the game has ended)");
    }
    // Waits until the game has drawn n frames after everything sent so far (its picture
    // changed n times: the menu's fish move in every frame); false when they do not come.
    bool Frames(int n) {
        const auto picture = [this](const qv::gfx::Image& image) {
            std::vector<std::uint32_t> v;
            for (int y = 0; y < 480; y += 8)
                for (int x = 0; x < 640; x += 8) v.push_back(At(image, X(x), Y(y)));
            return v;
        };
        std::vector<std::uint32_t> last = picture(Look());
        const auto end = std::chrono::steady_clock::now() + kBound;
        for (int seen = 0; seen < n;) {
            if (std::chrono::steady_clock::now() > end || !GameRunning()) return false;
            std::vector<std::uint32_t> now = picture(Look());
            if (now != last) ++seen;
            last = std::move(now);
        }
        return true;
    }
    // What the cursor is on now, after frames drawn since everything sent so far.
    ::testing::AssertionResult CursorStaysOn(int entry) {
        if (!Frames(3)) return ::testing::AssertionFailure() << "no frames drawn";
        const qv::gfx::Image image = Look();
        if (CursorOn(image, entry)) return ::testing::AssertionSuccess();
        Keep("cursor-moved");
        return ::testing::AssertionFailure() << "the cursor left entry " << entry;
    }
    std::optional<SwayWindow> Dialog(const char* title, bool focused) {
        return WaitWindow(
            [&](const SwayWindow& w) { return w.name == title && (!focused || w.focused); });
    }
    bool Gone(const char* title) {
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < end) {
            const std::vector<SwayWindow> windows = Windows();
            if (std::none_of(windows.begin(), windows.end(),
                             [&](const SwayWindow& w) { return w.name == title; }))
                return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    // The game window given the keyboard back by sway once its dialog has gone.
    ::testing::AssertionResult GameHasTheKeyboard() {
        if (WaitWindow([](const SwayWindow& w) { return IsGame(w) && w.focused; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the game has not the keyboard: " << Shows();
    }
    bool GameRunning() {
        if (game_ <= 0) return false;
        int status = 0;
        if (waitpid(game_, &status, WNOHANG) != game_) return true;
        std::printf("sway keys: the game ended with %d\n",
                    WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status));
        game_ = -1;
        return false;
    }

    Area picture_;
};

// How a key comes to be held as a window gets the keyboard.
enum class HeldInto {
    kTheStartingGame,       // held before the program starts, into its first window
    kTheGameFromTheTables,  // held as the tables close (by sway's kill), into the game window
    kTheTables,             // Return held as it opens the tables, into them
};

struct HeldCase {
    const char* name;
    HeldInto into;
    int key;
};

// Lowering the bait (the menu's cursor down) on K, Down and Left Shift: SDL's Wayland driver
// makes a press of a modifier held as its window gets the keyboard, of no other key.
class DesktopSwayHeldKeysTest : public SwayKeysTest {};

TEST_F(DesktopSwayHeldKeysTest, AKeyHeldIntoAWindowActsOnlyOncePressedAgain) {
    fs::create_directories(MapFile().parent_path());
    std::ofstream(MapFile()) << "# Controls per action: number=control, control\n"
                                "2=K, Down, LeftShift\n";
    const HeldCase cases[] = {
        {"Shift into the starting game", HeldInto::kTheStartingGame, kLeftShift},
        {"Shift into the game from the tables", HeldInto::kTheGameFromTheTables, kLeftShift},
        {"Escape into the game from the tables", HeldInto::kTheGameFromTheTables, kEscape},
        {"Return into the tables", HeldInto::kTheTables, kReturn},
    };
    for (const HeldCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string key = std::to_string(c.key);
        switch (c.into) {
            case HeldInto::kTheStartingGame:
                Input("down " + key);
                StartOnTheMainMenu();
                if (HasFatalFailure()) return;
                ASSERT_TRUE(CursorStaysOn(0)) << "held into the window";
                Input("up " + key);
                ASSERT_TRUE(CursorStaysOn(0)) << "let go";
                Input("key " + key);
                ASSERT_TRUE(WaitCursor(1)) << "pressed again";
                Input("key " + std::to_string(kDown));
                ASSERT_TRUE(WaitCursor(2));  // the tables' entry, for the cases below
                break;
            case HeldInto::kTheGameFromTheTables: {
                // The tables from the third entry, the key held as sway closes them.
                ASSERT_TRUE(WaitCursor(2));
                Input("key " + std::to_string(kReturn));
                const std::optional<SwayWindow> tables = Dialog(kTables, true);
                ASSERT_TRUE(tables) << "no tables with the keyboard: " << Shows();
                Input("down " + key);
                Capture({"swaymsg", "[con_id=" + std::to_string(tables->id) + "]", "kill"},
                        SessionEnv());
                ASSERT_TRUE(Gone(kTables)) << "the tables stay open";
                ASSERT_TRUE(GameHasTheKeyboard());
                ASSERT_TRUE(CursorStaysOn(2)) << "held into the window";
                Input("up " + key);
                ASSERT_TRUE(CursorStaysOn(2)) << "let go";
                const std::vector<SwayWindow> windows = Windows();
                EXPECT_TRUE(std::none_of(windows.begin(), windows.end(), [](const SwayWindow& w) {
                    return w.name == kTables;
                })) << "the tables opened again";
                if (c.key == kLeftShift) {
                    Input("key " + key);
                    ASSERT_TRUE(WaitCursor(3)) << "pressed again";
                    Input("key " + std::to_string(kUp));
                    ASSERT_TRUE(WaitCursor(2));
                }
                break;
            }
            case HeldInto::kTheTables:
                // The cursor on the tables' entry; Return opens them, held into them and let go
                // there, Escape then closes them: had the held Return closed them, that Escape
                // would end the game.
                ASSERT_TRUE(WaitCursor(2));
                Input("down " + key);
                ASSERT_TRUE(Dialog(kTables, true)) << "no tables with the keyboard: " << Shows();
                Input("up " + key);
                Input("key " + std::to_string(kEscape));
                ASSERT_TRUE(Gone(kTables)) << "Escape pressed again did not close the tables";
                ASSERT_TRUE(GameHasTheKeyboard());
                EXPECT_TRUE(CursorStaysOn(2)) << "the game ended or its cursor moved";
                EXPECT_TRUE(GameRunning()) << ReadAll(runtime_ / "game.log");
                break;
        }
    }
    // Pressed again on the menu, Escape ends the game as a normal quit.
    Input("key " + std::to_string(kEscape));
    const int status = WaitExit(game_, kPatience);
    game_ = -1;
#if defined(__SANITIZE_ADDRESS__)
    // The leak check at the game's exit counts what Mesa (SDL's GL renderer, unloaded by then:
    // no module left to suppress it by) and libxkbcommon keep for the process's life; here the
    // game ending by itself is what shows.
    EXPECT_GE(status, 0) << "Escape did not end the game: " << ReadAll(runtime_ / "game.log");
#else
    EXPECT_EQ(status, 0) << "Escape did not end the game: " << ReadAll(runtime_ / "game.log");
#endif
}

struct LayoutCase {
    const char* layout;
    const char* turn;     // the default turn's key, as the screen shows it
    const char* pressed;  // the keysym pressed on the screen for raising the bait
    const char* pressedShown;
    const char* typed;  // the keysym typed into the field of lowering it
    const char* typedShown;
    const char* stored;  // the map's lines: places, whatever the layout
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.layout;
}

class DesktopSwayKeyNamesTest : public SwayKeysTest,
                                public ::testing::WithParamInterface<LayoutCase> {
  protected:
    // The screen where it is now, once sway has placed it: listed first, it may not have its
    // place and size yet. Empty (the window's fields 0) when it is not there.
    SwayWindow Screen() {
        std::optional<SwayWindow> last;
        const auto end = std::chrono::steady_clock::now() + kBound;
        while (std::chrono::steady_clock::now() < end) {
            const std::optional<SwayWindow> now =
                WaitWindow([](const SwayWindow& w) { return w.name == kConfiguration; }, 5s);
            if (!now) break;
            if (last && last->innerX == now->innerX && last->innerY == now->innerY &&
                last->innerWidth == now->innerWidth && last->innerHeight == now->innerHeight)
                return *now;
            last = now;
            std::this_thread::sleep_for(50ms);
        }
        return last ? *last : SwayWindow{};
    }
    // A click on the screen at a point of its template, in dialog units (313 by 301).
    void ClickOnScreen(double unitsX, double unitsY) {
        const SwayWindow screen = Screen();
        Click(screen.innerX + static_cast<int>(unitsX * screen.innerWidth / 313),
              screen.innerY + static_cast<int>(unitsY * screen.innerHeight / 301));
    }
    static double RowY(int row) { return 7 + 12 * row + 5.5; }
    // Whether the line under the buttons shows text: the screen says there what a waiting
    // action waits for, and nothing else.
    bool ShowsPrompt() {
        const SwayWindow screen = Screen();
        const qv::gfx::Image image = Look();
        const int x = screen.innerX + 7 * screen.innerWidth / 313;
        const int y = screen.innerY + 284 * screen.innerHeight / 301;
        for (int j = 0; j < 8 * screen.innerHeight / 301; ++j) {
            for (int i = 0; i < 150 * screen.innerWidth / 313; ++i) {
                if (Near(At(image, x + i, y + j), 0x303030, 0x50)) return true;
            }
        }
        return false;
    }
    ::testing::AssertionResult StartWaiting(int row) {
        ClickOnScreen(291, RowY(row));
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < end) {
            if (ShowsPrompt()) return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "the screen does not wait for row " << row;
    }
    // What a field shows: clicked, all of it selected (Ctrl and the layout's A), the primary
    // selection read until it shows the text expected or the bound passes.
    std::string FieldText(int row, const std::string& expected) {
        std::string text;
        const auto end = std::chrono::steady_clock::now() + kBound;
        for (int attempt = 0; std::chrono::steady_clock::now() < end; ++attempt) {
            if (attempt % 2 == 0) ClickOnScreen(197, RowY(row));
            Input("down " + std::to_string(kLeftCtrl));
            Input("sym a");
            Input("up " + std::to_string(kLeftCtrl));
            const auto again = std::chrono::steady_clock::now() + 2s;
            // Nothing said while no field has the selection yet.
            while ((text = Capture({"sh", "-c", "wl-paste --primary --no-newline 2>/dev/null"},
                                   SessionEnv())) != expected &&
                   std::chrono::steady_clock::now() < again)
                std::this_thread::sleep_for(20ms);
            if (text == expected) return text;
        }
        Look();
        Keep("field");
        return text;
    }
};

// The raise and the lower (rows 0 and 1), the turn (row 4).
TEST_P(DesktopSwayKeyNamesTest, TheScreenShowsAndTakesTheLayoutsNamesAndTheKeysThenAct) {
    if (FindProgram("wl-paste").empty())
        GTEST_SKIP() << "wl-paste is not installed (scripts/install-deps)";
    const LayoutCase& c = GetParam();
    Input(std::string("layout ") + c.layout);
    StartOnTheMainMenu();
    if (HasFatalFailure()) return;
    Input("key " + std::to_string(kDown));
    ASSERT_TRUE(WaitCursor(1));
    Input("key " + std::to_string(kReturn));
    ASSERT_TRUE(Dialog(kConfiguration, true))
        << "no configuration screen with the keyboard: " << Shows();
    EXPECT_EQ(FieldText(4, c.turn), c.turn) << "the turn's key";
    EXPECT_FALSE(ShowsPrompt());
    ASSERT_TRUE(StartWaiting(0));
    Input(std::string("sym ") + c.pressed);
    EXPECT_EQ(FieldText(0, c.pressedShown), c.pressedShown) << "the key pressed";
    ASSERT_EQ(FieldText(1, "K, Down"), "K, Down");  // selected: typed over
    Input(std::string("sym ") + c.typed);
    ClickOnScreen(225, 7 + 21 * 12 + 6 + 7);  // OK
    ASSERT_TRUE(Gone(kConfiguration)) << "the screen stays open";
    ASSERT_TRUE(GameHasTheKeyboard());
    const std::string expected =
        "# Controls per action: number=control, control\n" + std::string(c.stored);
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (StoredMap() != expected && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(StoredMap(), expected);
    // The keys chosen move the cursor: the lowering key down, the raising key up.
    Input(std::string("sym ") + c.typed);
    EXPECT_TRUE(WaitCursor(2)) << "the typed key did not lower";
    Input(std::string("sym ") + c.pressed);
    EXPECT_TRUE(WaitCursor(1)) << "the pressed key did not raise";
    std::printf("sway keyboard %s: turn \"%s\", pressed %s \"%s\", typed %s \"%s\"\n", c.layout,
                c.turn, c.pressed, c.pressedShown, c.typed, c.typedShown);
}

INSTANTIATE_TEST_SUITE_P(Layouts, DesktopSwayKeyNamesTest,
                         ::testing::Values(LayoutCase{"fr", "M", "a", "A", "w", "W", "1=Q\n2=Z\n"},
                                           LayoutCase{"de", "Ö", "z", "Z", "udiaeresis", "Ü",
                                                      "1=Y\n2=[\n"}),
                         [](const auto& info) { return std::string(info.param.layout); });

}  // namespace
}  // namespace qv::test::desktop
