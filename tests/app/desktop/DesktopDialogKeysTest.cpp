// The game's dialogs and boxes under a window manager, with keys held into them as a hand does:
// a key already down when one comes up does nothing there until let go and pressed again, its
// autorepeat included. And the focus given to the game's window while one is open comes back
// to it, whichever thread of the game waits for it.
#include "app/desktop/DesktopGame.h"

namespace qv::test::desktop {
namespace {

constexpr int kEasySeconds = 10;
constexpr const char* kNameEntry = "Quorvanta - ﾊｲｽｺｱ";
constexpr const char* kConfiguration = "入力設定";
constexpr const char* kReadError = "ﾌｧｲﾙ読み込み時ｴﾗｰ";

class DesktopDialogKeysTest : public DesktopGameTest {
  protected:
    // From the stage select into Easy; the time its play starts (the intro over).
    std::chrono::steady_clock::time_point StartEasy() {
        Tap("Return");
        EXPECT_TRUE(WaitProbe(20, 300, 0x144364)) << "no intro: " << Shows();
        // The title stays over the water for its last moments; the stage's clock starts after.
        return std::chrono::steady_clock::now() + 1500ms;
    }
    // Waits until the stage title comes down over the water once the time has run out: a row
    // of probes it covers at once and a fish (two at most) cannot.
    void WaitForTheOutro(std::chrono::steady_clock::time_point playStart) {
        std::this_thread::sleep_until(playStart + 2s);  // the water, long before the time is up
        constexpr int kProbes[] = {160, 240, 320, 400, 480};
        std::uint32_t water[std::size(kProbes)];
        for (std::size_t i = 0; i < std::size(kProbes); ++i) water[i] = Pixel(kProbes[i], 200);
        const auto covered = [&] {
            std::size_t n = 0;
            for (std::size_t i = 0; i < std::size(kProbes); ++i)
                n += Near(Pixel(kProbes[i], 200), water[i], 10) ? 0 : 1;
            return n;
        };
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (covered() < 4 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(50ms);
        EXPECT_GE(covered(), 4u) << "no outro: " << Shows();
    }
    // The name entry the play's record opens, with the focus the window manager gave it.
    Found WaitForNameEntry() {
        const Found entry = WaitForTitle(kNameEntry);
        if (entry.window != 0 && !WaitFocused(entry.window)) {
            ADD_FAILURE() << "the name entry came up without the focus";
            XSetInputFocus(x_, entry.window, RevertToParent, CurrentTime);
        }
        return entry;
    }
    void WaitUntilClosed(Window w) {
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (Open(w) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(50ms);
        EXPECT_FALSE(Open(w)) << "the dialog stays open: " << Shows();
        XSetInputFocus(x_, window_, RevertToParent, CurrentTime);
        XFlush(x_);
    }
};

// Three records on Easy, each with a key held into its name entry: L from play, an apostrophe
// from the moment the time is up, Return through FINISH. Each repeats on the entry, and is
// let go there: the entry stays open with the offered name, which a fresh Return stores (Esc
// after the held Return, so that a record stored shows the held key pressed OK).
TEST_F(DesktopDialogKeysTest, AKeyHeldIntoTheNameEntryDoesNothingThere) {
    CopyGameWithShortEasy(kEasySeconds);
    if (HasFatalFailure()) return;
    StartOnMainMenu();
    if (HasFatalFailure()) return;
    const std::string login = LoginName();
    ASSERT_FALSE(login.empty());
    Tap("Return");
    struct Case {
        const char* key;
        bool fromPlay;  // pressed 3 s before the time is up, else once the outro shows
    };
    const Case cases[] = {{"l", true}, {"apostrophe", false}, {"Return", false}};
    std::vector<std::string> stored;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(WaitProbe(320, 110, 0xd2eeff)) << "no stage select: " << Shows();
        const auto playStart = StartEasy();
        const auto press = [&] {
            for (const Found& f : TopLevels(x_)) {
                ASSERT_NE(f.name, kNameEntry) << "the name entry came up before the key went down";
            }
            Press(c.key);
        };
        if (c.fromPlay) {
            std::this_thread::sleep_until(playStart + std::chrono::seconds(kEasySeconds - 3));
            press();
        }
        WaitForTheOutro(playStart);
        if (!c.fromPlay) press();
        if (HasFatalFailure()) return;
        const Found entry = WaitForNameEntry();
        ASSERT_NE(entry.window, 0u) << "no name entry: " << Shows();
        EXPECT_TRUE(SeeRepeats(entry.window, c.key)) << "the key did not repeat on the entry";
        Release(c.key);
        const bool isReturn = std::string(c.key) == "Return";
        EXPECT_TRUE(Open(entry.window)) << "the held key closed the name entry: " << Shows();
        Tap(isReturn ? "Escape" : "Return");
        WaitUntilClosed(entry.window);
        if (!isReturn) stored.push_back(login);
        EXPECT_EQ(EasyRecords(), stored) << "the held key changed what the entry stored";
        if (isReturn) break;
        // The result screen's second entry: the stage select.
        Tap("k");
        Tap("Return");
    }
    EXPECT_TRUE(GameRunning()) << Shows();
}

// A record's name entry, typed into the moment it has the keyboard, as a player does who sees
// it come up: the name replaces the one offered (none of it goes to the list), and OK stores it.
TEST_F(DesktopDialogKeysTest, ANameTypedAsTheEntryComesUpIsTheOneStored) {
    CopyGameWithShortEasy(kEasySeconds);
    if (HasFatalFailure()) return;
    StartOnMainMenu();
    if (HasFatalFailure()) return;
    Tap("Return");
    ASSERT_TRUE(WaitProbe(320, 110, 0xd2eeff)) << "no stage select: " << Shows();
    WaitForTheOutro(StartEasy());
    const Found entry = WaitForNameEntry();
    ASSERT_NE(entry.window, 0u) << "no name entry: " << Shows();
    const KeyCode shift = XKeysymToKeycode(x_, XStringToKeysym("Shift_L"));
    for (const char* key : {"T", "e", "s", "t", "e", "r", "7"}) {
        const bool capital = std::isupper(static_cast<unsigned char>(key[0])) != 0;
        const std::string lower(1, static_cast<char>(std::tolower(key[0])));
        const KeyCode code = XKeysymToKeycode(x_, XStringToKeysym(lower.c_str()));
        if (capital) XTestFakeKeyEvent(x_, shift, True, CurrentTime);
        XTestFakeKeyEvent(x_, code, True, CurrentTime);
        XTestFakeKeyEvent(x_, code, False, CurrentTime);
        if (capital) XTestFakeKeyEvent(x_, shift, False, CurrentTime);
    }
    XFlush(x_);
    Tap("Return");
    WaitUntilClosed(entry.window);
    EXPECT_EQ(EasyRecords(), std::vector<std::string>{"Tester7"}) << Shows();
    EXPECT_TRUE(GameRunning()) << Shows();
}

// The configuration screen and its question box take the focus back from the game's window,
// as every dialog does, though the game's own thread waits in them. Return held from the main
// menu into the screen presses none of its buttons.
TEST_F(DesktopDialogKeysTest, TheConfigurationScreenAndItsBoxTakeTheFocusBack) {
    fs::copy(QV_GAME_DIR, folder_, fs::copy_options::recursive);
    StartOnMainMenu();
    if (HasFatalFailure()) return;
    Tap("Down");  // the second entry
    Press("Return");
    const Found screen = WaitForTitle(kConfiguration);
    ASSERT_NE(screen.window, 0u) << "no configuration screen: " << Shows();
    ASSERT_TRUE(WaitFocused(screen.window)) << "the screen came up without the focus";
    EXPECT_TRUE(SeeRepeats(screen.window, "Return")) << "Return did not repeat on the screen";
    Release("Return");
    EXPECT_TRUE(FocusComesBackFromTheGame(screen.window))
        << "the focus stays on the game's window: " << Shows();
    ASSERT_TRUE(Open(screen.window)) << "Return held into the screen ended it: " << Shows();

    // Landing's 入力 button, then ; (the turn's): the screen asks.
    ClickOn(screen, 291, 7 + 12 * 5 + 5.5, 313, 301);
    // The wait for a control starts on the screen's thread: ; again until the box shows.
    Found asked;
    for (int i = 0; i < 10 && asked.window == 0; ++i) {
        Tap("semicolon");
        asked = WaitFor(
            x_,
            [&](const Found& f) { return f.name == kConfiguration && f.window != screen.window; },
            2s);
    }
    ASSERT_NE(asked.window, 0u) << "no word that ; is the turn's: " << Shows();
    EXPECT_TRUE(WaitFocused(asked.window)) << "the box came up without the focus";
    EXPECT_TRUE(FocusComesBackFromTheGame(asked.window))
        << "the focus stays on the game's window: " << Shows();
    Tap("Escape");
    WaitUntilClosed(asked.window);
    SendClose(x_, screen.window);  // landing still waits for a control: Esc would be one
    WaitUntilClosed(screen.window);
    EXPECT_TRUE(GameRunning()) << Shows();
}

// The read-error box takes the focus back as well; Return held from the stage select into it
// answers nothing, so the game waits for the player's answer.
TEST_F(DesktopDialogKeysTest, TheReadErrorBoxTakesTheFocusBackAndAHeldReturnAnswersNothing) {
    fs::copy(QV_GAME_DIR, folder_, fs::copy_options::recursive);
    PackIntoCopy("Stage01ObjectList", "[NumListObject]\n");  // the count's value line is missing
    if (HasFatalFailure()) return;
    StartOnMainMenu();
    if (HasFatalFailure()) return;
    Tap("Return");
    ASSERT_TRUE(WaitProbe(320, 110, 0xd2eeff)) << "no stage select: " << Shows();
    Press("Return");  // "Easy", read as it starts
    const Found box = WaitForTitle(kReadError);
    ASSERT_NE(box.window, 0u) << "no read-error box: " << Shows();
    ASSERT_TRUE(WaitFocused(box.window)) << "the box came up without the focus";
    EXPECT_TRUE(SeeRepeats(box.window, "Return")) << "Return did not repeat on the box";
    Release("Return");
    EXPECT_TRUE(FocusComesBackFromTheGame(box.window))
        << "the focus stays on the game's window: " << Shows();
    EXPECT_TRUE(Open(box.window) && GameRunning()) << "the held Return answered: " << Shows();
    Tap("Return");
    EXPECT_EQ(WaitExit(game_, kPatience), 1);
}

}  // namespace
}  // namespace qv::test::desktop
