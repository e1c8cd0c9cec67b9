// The device slots: the first device of each kind, hot-plugging, buffering only while
// acquired, the start-up and teardown steps, and the configuration screen's sequence.
#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "app/InputConfigScreen.h"
#include "app/support/ShellFixture.h"
#include "platform/gfx/Presenter.h"
#include "platform/ui/DialogDriver.h"
#include "support/TestFolder.h"
#include "support/Waits.h"

namespace qv::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kWaitingPrompt =
    "キー、マウスのボタンかパッドの操作を押してください。Escキーでやめます。";

class InputDevicesTest : public ShellFixture {
  protected:
    void SetUp() override {
        ShellFixture::SetUp();
        OpenMainWindow();
        TakeServiceCalls();
    }
    void TearDown() override {
        input::SetUserMapFile("");
        ShellFixture::TearDown();
    }
};

TEST_F(InputDevicesTest, StartUpFillsTheFormatMakesTheSurfaceAndTakesTheFirstOfEachKind) {
    ASSERT_TRUE(MakeDevice(true));
    const std::uint32_t firstPad = devices.PlugGamepad();
    devices.PlugGamepad();  // a second pad is ignored
    ASSERT_EQ(InitDirectInput(), S_OK);
    ASSERT_EQ(InitInputActionFormat(), S_OK);
    EXPECT_EQ(InputActionFormat.dwSize, 328u);
    EXPECT_EQ(InputActionFormat.dwDataSize, 84u);
    EXPECT_EQ(InputActionFormat.dwNumActions, 21u);
    EXPECT_EQ(InputActionFormat.dwGenre, 0x21000000u);
    EXPECT_EQ(InputActionFormat.dwBufferSize, 24u);
    EXPECT_EQ(InputActionFormat.lAxisMin, -1000);
    EXPECT_EQ(InputActionFormat.lAxisMax, 1000);
    EXPECT_STREQ(InputActionFormat.tszActionMap, "Quorvanta");
    ASSERT_NE(InputConfigSurface, nullptr);
    EXPECT_EQ(InputConfigSurface->Width(), 640);
    EXPECT_EQ(InputConfigSurface->Height(), 480);
    EXPECT_EQ(InputConfigSurface->Format(), PresentParameters.BackBufferFormat);
    ASSERT_NE(KeyboardDevice, nullptr);
    ASSERT_NE(MouseDevice, nullptr);
    ASSERT_NE(GamepadDevice, nullptr);
    EXPECT_EQ(GamepadDevice->PhysicalId(), firstPad);
    EXPECT_EQ(JoystickDevice, nullptr);
    EXPECT_EQ(IsKeyboardAcquired + IsMouseAcquired + IsGamepadAcquired, 3u);

    ReleaseDirectInput();
    EXPECT_EQ(DirectInput, nullptr);
    EXPECT_EQ(InputConfigSurface, nullptr);
    EXPECT_EQ(KeyboardDevice, nullptr);
    EXPECT_EQ(IsKeyboardAcquired, 0u);
}

TEST_F(InputDevicesTest, EventsAreBufferedOnlyWhileAcquired) {
    StartInput();
    TheSceneState.scene = 4;
    ASSERT_EQ(UnacquireDevices(), DI_OK);
    devices.Key(input::kKeyI, true);  // while inactive: lost
    ASSERT_EQ(ReacquireDevices(), DI_OK);
    ProcessInputDevice(KeyboardDevice);
    EXPECT_EQ(TheInputState.button[kButtonUp], 0u);
    devices.Key(input::kKeyK, true);
    ProcessInputDevice(KeyboardDevice);
    EXPECT_EQ(TheInputState.button[kButtonDown], 1u);
}

TEST_F(InputDevicesTest, AcquireResultsAndTheFirstFailureOfReacquire) {
    std::uint32_t flag = 7;
    EXPECT_EQ(AcquireDevice(nullptr, &flag), E_FAIL);
    EXPECT_EQ(flag, 7u);
    EXPECT_EQ(ProcessInputDevice(nullptr), E_FAIL);
    const std::uint32_t pad = devices.PlugGamepad();
    devices.PlugJoystick();
    StartInput();
    ASSERT_EQ(UnacquireDevices(), DI_OK);
    devices.Unplug(pad);  // pulled out while the window was away
    // The keyboard and the mouse are taken, then the pad fails: the joystick is not tried.
    EXPECT_EQ(ReacquireDevices(), DIERR_UNPLUGGED);
    EXPECT_TRUE(KeyboardDevice->IsAcquired());
    EXPECT_TRUE(MouseDevice->IsAcquired());
    EXPECT_FALSE(JoystickDevice->IsAcquired());
    EXPECT_EQ(AcquireDevice(GamepadDevice, &IsGamepadAcquired), DIERR_UNPLUGGED);
    EXPECT_EQ(IsGamepadAcquired, 0u);
    EXPECT_EQ(ReacquireDevices(), DI_OK);  // the pad's flag is clear: the joystick's result
    EXPECT_TRUE(JoystickDevice->IsAcquired());
}

TEST_F(InputDevicesTest, PadPulledOutReportsItselfUnpluggedAndTheNextOneTakesItsSlot) {
    StartInput();
    EXPECT_EQ(GamepadDevice, nullptr);
    const std::uint32_t first = devices.PlugGamepad();
    ProcessFrameInput();  // plugged in while the game runs
    ASSERT_NE(GamepadDevice, nullptr);
    EXPECT_EQ(IsGamepadAcquired, 1u);
    devices.Unplug(first);
    EXPECT_EQ(ProcessInputDevice(GamepadDevice), DIERR_UNPLUGGED);
    ProcessFrameInput();  // nothing arrived: the slot keeps the dead pad
    EXPECT_EQ(GamepadDevice->PhysicalId(), first);

    const std::uint32_t second = devices.PlugGamepad();
    ProcessFrameInput();
    ASSERT_NE(GamepadDevice, nullptr);
    EXPECT_EQ(GamepadDevice->PhysicalId(), second);
    TheSceneState.scene = 4;
    devices.PadAxis(second, input::kPadLeftY, 1000);
    EXPECT_EQ(ProcessInputDevice(GamepadDevice), DI_OK);
    EXPECT_EQ(TheInputState.button[kButtonDown], 1u);
}

TEST_F(InputDevicesTest, JoystickTakesItsOwnSlotWithAxesHatAndButtonZero) {
    StartInput();
    const std::uint32_t stick = devices.PlugJoystick();
    ProcessFrameInput();
    ASSERT_NE(JoystickDevice, nullptr);
    TheSceneState.scene = 4;
    devices.PadAxis(stick, 0, -1000);
    devices.Hat(stick, 18000);
    devices.PadButton(stick, 0, true);
    ProcessInputDevice(JoystickDevice);
    EXPECT_EQ(TheInputState.button[kButtonLeft], 1u);
    EXPECT_EQ(TheInputState.button[kButtonDown], 1u);
    // Button 0 decides: on a menu it runs the entry.
    ShowMenu(1, {3});
    devices.PadButton(stick, 0, false);
    devices.PadButton(stick, 0, true);
    ProcessInputDevice(JoystickDevice);
    EXPECT_EQ(TheSceneState.scene, kSceneStageSelect);
}

// Waits until the control shows the text; false, naming what it shows, after the bound.
testing::AssertionResult ShowsSoon(HWND dialog, std::int32_t id, const std::string& text) {
    if (WaitUntil([&] { return ui::DialogDriver::Text(dialog, id) == text; })) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << "control " << id << " shows \"" << ui::DialogDriver::Text(dialog, id) << "\", not \""
           << text << "\"";
}

// Runs the screen on this thread while user does its part on another. A screen the user's part
// left open is cancelled, at once when that part failed, so the test ends.
template <class User>
HRESULT Configure(User user) {
    std::atomic<bool> ended{false};
    std::thread t([&] {
        user();
        while (!ended) {
            HWND left = ui::DialogDriver::WaitForDialog(kInputConfigDialogId,
                                                        std::chrono::milliseconds(10));
            if (left == nullptr) continue;
            if (!testing::Test::HasFailure()) {
                if (ui::DialogDriver::WaitClosed(left, kWaitBound)) continue;
                ADD_FAILURE() << "the screen was left open";
            }
            ui::DialogDriver::Click(left, IDCANCEL);
            ui::DialogDriver::WaitClosed(left, kWaitBound);
        }
    });
    const HRESULT hr = ConfigureInputDevices();
    ended = true;
    t.join();
    return hr;
}

TEST_F(InputDevicesTest, ConfigurationRemapsStoresTheMapAndEnumeratesAgain) {
    TestFolder folder(TestFolder::Role::kPlain);
    input::SetUserMapFile(folder / "config/input-map.txt");
    FullScreen = 1;
    ASSERT_TRUE(MakeDevice(false));
    ASSERT_EQ(InitDirectInput(), S_OK);
    ASSERT_EQ(InitInputActionFormat(), S_OK);
    const std::uint32_t pad = devices.PlugGamepad();
    ProcessFrameInput();
    IDirectInputDevice8A* before = KeyboardDevice;
    const HRESULT hr = Configure([] {
        HWND screen = ui::DialogDriver::WaitForDialog(kInputConfigDialogId, kWaitBound);
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(ui::DialogDriver::Text(screen, kInputEditBase + 5), "Space");
        EXPECT_EQ(ui::DialogDriver::Text(screen, kInputEditBase + 12), "Return");  // fixed
        EXPECT_EQ(ui::DialogDriver::Text(screen, kInputEditBase + 18), "Pad LeftX, Joy Axis 0");
        ui::DialogDriver::Type(screen, kInputEditBase + 5, "Pad A, X");
        ui::DialogDriver::Click(screen, IDOK);
    });
    EXPECT_EQ(hr, DI_OK);
    EXPECT_EQ(InputConfigInFullScreen, 1);
    ASSERT_NE(KeyboardDevice, nullptr);
    EXPECT_NE(KeyboardDevice, before);  // released and made again
    EXPECT_EQ(IsKeyboardAcquired, 1u);
    ASSERT_NE(GamepadDevice, nullptr);

    TheSceneState.scene = 4;
    devices.Key(input::kKeySpace, true);
    ProcessInputDevice(KeyboardDevice);
    EXPECT_EQ(TheInputState.button[kButtonLand], 0u);  // Space no longer lands
    devices.PadButton(pad, input::kPadA, true);
    ProcessInputDevice(GamepadDevice);
    EXPECT_EQ(TheInputState.button[kButtonLand], 1u);

    // Read again at the next start.
    input::SetUserMapFile(folder / "config/input-map.txt");
    const auto& stored = input::CurrentUserMap().actions;
    ASSERT_EQ(stored.count(5), 1u);
    EXPECT_EQ(stored.at(5).size(), 2u);
    EXPECT_FALSE(folder.Exists("config/input-map.txt.tmp"));
}

TEST_F(InputDevicesTest, PressedControlIsCapturedAndCancelKeepsTheMap) {
    ASSERT_TRUE(MakeDevice(true));
    ASSERT_EQ(InitDirectInput(), S_OK);
    ASSERT_EQ(InitInputActionFormat(), S_OK);
    const std::uint32_t pad = devices.PlugGamepad();
    const HRESULT hr = Configure([&] {
        HWND screen = ui::DialogDriver::WaitForDialog(kInputConfigDialogId, kWaitBound);
        ASSERT_NE(screen, nullptr);
        ui::DialogDriver::Click(screen, kInputCaptureBase + 0);
        ASSERT_TRUE(ShowsSoon(screen, kInputCaptureBase + 0, "..."));
        devices.PadButton(pad, input::kPadY, true);
        // The screen's timer looks for the pad as the clock moves on.
        ASSERT_TRUE(WaitUntil([&] {
            clock.Advance(50);
            return ui::DialogDriver::Text(screen, kInputEditBase + 0) != "I, Up";
        })) << "the pad's press was not taken";
        EXPECT_EQ(ui::DialogDriver::Text(screen, kInputEditBase + 0), "I, Up, Pad Y");
        ui::DialogDriver::Click(screen, IDCANCEL);
    });
    EXPECT_EQ(hr, DI_OK);
    EXPECT_EQ(InputConfigInFullScreen, 0);  // windowed
    EXPECT_TRUE(input::CurrentUserMap().actions.empty());
}

// The keyboard and the mouse as a player remaps them: what is pressed on the screen itself is
// taken for the waiting action by the key's position, as play reads it; what reaches the game
// window behind it is not (the click that would bring that window to the front); Esc ends the
// wait, not the screen.
TEST_F(InputDevicesTest, KeysAndButtonsPressedOnTheScreenAreTakenAndEscEndsOnlyTheWait) {
    TestFolder folder(TestFolder::Role::kPlain);
    input::SetUserMapFile(folder / "config/input-map.txt");
    ASSERT_TRUE(MakeDevice(false));
    ASSERT_EQ(InitDirectInput(), S_OK);
    ASSERT_EQ(InitInputActionFormat(), S_OK);
    constexpr std::uint32_t kLinuxT = 20;
    constexpr std::uint16_t kKeyT = 23;  // where play reads T
    constexpr std::uint32_t kLinuxEscape = 1;
    constexpr std::int32_t kTurn = 4;  // the turn's keyboard row
    constexpr std::int32_t kLand = 5;
    constexpr std::int32_t kLeft = 3;
    const HRESULT hr = Configure([&] {
        HWND screen = ui::DialogDriver::WaitForDialog(kInputConfigDialogId, kWaitBound);
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(ui::DialogDriver::Text(screen, kInputPromptText), "");
        ui::DialogDriver::Click(screen, kInputCaptureBase + kTurn);
        ASSERT_TRUE(ShowsSoon(screen, kInputCaptureBase + kTurn, "..."));
        EXPECT_EQ(ui::DialogDriver::Text(screen, kInputPromptText), kWaitingPrompt);
        devices.Key(input::kKeyL, true);
        devices.MouseButton(0, true);
        clock.Advance(200);  // the screen's timer looks for pads meanwhile
        ASSERT_TRUE(ui::DialogDriver::WaitIdle(screen, kWaitBound));
        EXPECT_EQ(ui::DialogDriver::Text(screen, kInputEditBase + kTurn), ";");
        EXPECT_EQ(ui::DialogDriver::Text(screen, kInputCaptureBase + kTurn), "...");
        ui::DialogDriver::PressKey(screen, kLinuxT);
        ASSERT_TRUE(ShowsSoon(screen, kInputEditBase + kTurn, "T"));
        ASSERT_TRUE(ShowsSoon(screen, kInputCaptureBase + kTurn, "入力"));
        EXPECT_EQ(ui::DialogDriver::Text(screen, kInputPromptText), "");  // the wait is over

        ui::DialogDriver::Click(screen, kInputCaptureBase + kLand);
        ASSERT_TRUE(ShowsSoon(screen, kInputCaptureBase + kLand, "..."));
        EXPECT_EQ(ui::DialogDriver::Text(screen, kInputPromptText), kWaitingPrompt);
        ui::DialogDriver::PressKey(screen, kLinuxEscape);
        ASSERT_TRUE(ShowsSoon(screen, kInputCaptureBase + kLand, "入力"));
        EXPECT_EQ(ui::DialogDriver::Text(screen, kInputPromptText), "");
        EXPECT_FALSE(ui::CapturesInput(screen));
        EXPECT_EQ(ui::DialogDriver::Text(screen, kInputEditBase + kLand), "Space");

        ui::DialogDriver::Click(screen, kInputCaptureBase + kLeft);
        ASSERT_TRUE(ShowsSoon(screen, kInputCaptureBase + kLeft, "..."));
        ui::UserPressesMouseButton(screen, 1);
        ASSERT_TRUE(ShowsSoon(screen, kInputEditBase + kLeft, "J, Left, Mouse Right"));
        ui::DialogDriver::Click(screen, IDOK);
    });
    EXPECT_EQ(hr, DI_OK);

    TheSceneState.scene = 4;
    devices.Key(kKeyT, true);
    devices.MouseButton(1, true);
    ProcessInputDevice(KeyboardDevice);
    ProcessInputDevice(MouseDevice);
    EXPECT_EQ(TheInputState.button[kButtonTurn], 1u);  // T turns
    EXPECT_EQ(TheInputState.button[kButtonLeft], 1u);  // the right button walks left
    EXPECT_EQ(TheInputState.button[kButtonLand], 0u);
    // The right button was the mouse's 右へ移動: moved, as the player agreed (the box's answer).
    EXPECT_EQ(input::FormatUserMap(input::CurrentUserMap()),
              "# Controls per action: number=control, control\n4=J, Left, Mouse Right\n5=T\n"
              "16=\n");
}

// Each side button of the mouse is bound by its own name, and play reads it there.
TEST_F(InputDevicesTest, EachMouseSideButtonIsBoundByItsOwnName) {
    ASSERT_TRUE(MakeDevice(false));
    ASSERT_EQ(InitDirectInput(), S_OK);
    ASSERT_EQ(InitInputActionFormat(), S_OK);
    const struct {
        int button;
        std::int32_t row;  // the turn, the landing
        const char* shown;
    } cases[] = {{3, 4, ";, Mouse 4"}, {4, 5, "Space, Mouse 5"}};
    const HRESULT hr = Configure([&] {
        HWND screen = ui::DialogDriver::WaitForDialog(kInputConfigDialogId);
        ASSERT_NE(screen, nullptr);
        for (const auto& c : cases) {
            ui::DialogDriver::Click(screen, kInputCaptureBase + c.row);
            ASSERT_TRUE(ShowsSoon(screen, kInputCaptureBase + c.row, "..."));
            ui::UserPressesMouseButton(screen, c.button);
            EXPECT_TRUE(ShowsSoon(screen, kInputEditBase + c.row, c.shown)) << c.button;
        }
        ui::DialogDriver::Click(screen, IDOK);
    });
    EXPECT_EQ(hr, DI_OK);
    EXPECT_EQ(input::FormatUserMap(input::CurrentUserMap()),
              "# Controls per action: number=control, control\n5=;, Mouse 4\n6=Space, Mouse 5\n");
    TheSceneState.scene = 4;
    devices.MouseButton(3, true);
    devices.MouseButton(4, true);
    ProcessInputDevice(MouseDevice);
    EXPECT_EQ(TheInputState.button[kButtonTurn], 1u);  // the back button turns
    EXPECT_EQ(TheInputState.button[kButtonLand], 1u);  // the forward button lands
}

// OK with a field whose text names no control: the player is told, the field shows its controls
// again and the screen stays; the map is not touched.
TEST_F(InputDevicesTest, TextNamingNoControlIsRefusedAndTheFieldKeepsItsControls) {
    ASSERT_TRUE(MakeDevice(false));
    ASSERT_EQ(InitDirectInput(), S_OK);
    ASSERT_EQ(InitInputActionFormat(), S_OK);
    constexpr std::int32_t kGroundBait = 10;  // 撒きえを投げる: "."
    const struct {
        const char* typed;
        const char* told;
    } cases[] = {
        {"foo", "「foo」という操作はありません。\n「撒きえを投げる」の操作を元に戻しました。"},
        {"., Mouse 9",
         "「Mouse 9」という操作はありません。\n「撒きえを投げる」の操作を元に戻しました。"},
        {" ",
         "「撒きえを投げる」の欄に操作がありません。\n「撒きえを投げる」の操作を元に戻しました。"},
    };
    const HRESULT hr = Configure([&] {
        HWND screen = ui::DialogDriver::WaitForDialog(kInputConfigDialogId);
        ASSERT_NE(screen, nullptr);
        for (const auto& c : cases) {
            boxes.Clear();
            ui::DialogDriver::Type(screen, kInputEditBase + kGroundBait, c.typed);
            ui::DialogDriver::Click(screen, IDOK);
            EXPECT_TRUE(ShowsSoon(screen, kInputEditBase + kGroundBait, ".")) << c.typed;
            ASSERT_TRUE(ui::DialogDriver::WaitIdle(screen)) << "the screen closed on " << c.typed;
            const auto shown = boxes.Shown();
            ASSERT_EQ(shown.size(), 1u) << c.typed;
            EXPECT_EQ(shown[0].text, c.told);
            EXPECT_EQ(shown[0].owner, screen);
        }
        ui::DialogDriver::Click(screen, IDOK);  // the field as it was: accepted
        EXPECT_TRUE(ui::DialogDriver::WaitClosed(screen));
    });
    EXPECT_EQ(hr, DI_OK);
    EXPECT_TRUE(input::CurrentUserMap().actions.empty());
}

// A control another action has: the player is asked whether it moves; No keeps both fields,
// Yes moves it and leaves the other action without it. An action of the same game code (the
// mouse's turn) may share it without a word.
TEST_F(InputDevicesTest, AControlOfAnotherActionMovesOnlyWhenThePlayerSaysSo) {
    ASSERT_TRUE(MakeDevice(false));
    ASSERT_EQ(InitDirectInput(), S_OK);
    ASSERT_EQ(InitInputActionFormat(), S_OK);
    constexpr std::uint32_t kLinuxSpace = 57;
    constexpr std::int32_t kTurn = 4;
    constexpr std::int32_t kLand = 5;
    constexpr std::int32_t kMouseTurn = 16;  // Mouse Middle
    const HRESULT hr = Configure([&] {
        HWND screen = ui::DialogDriver::WaitForDialog(kInputConfigDialogId);
        ASSERT_NE(screen, nullptr);
        const struct {
            int answer;
            const char* turn;
            const char* land;
        } cases[] = {{IDNO, ";", "Space"}, {IDYES, "Space", ""}};
        for (const auto& c : cases) {
            boxes.Clear();
            boxes.SetAnswer(c.answer);
            ui::DialogDriver::Click(screen, kInputCaptureBase + kTurn);
            ASSERT_TRUE(ShowsSoon(screen, kInputCaptureBase + kTurn, "..."));
            ui::DialogDriver::PressKey(screen, kLinuxSpace);
            ASSERT_TRUE(ShowsSoon(screen, kInputCaptureBase + kTurn, "入力"));
            ASSERT_TRUE(ui::DialogDriver::WaitIdle(screen));
            EXPECT_EQ(ui::DialogDriver::Text(screen, kInputEditBase + kTurn), c.turn);
            EXPECT_EQ(ui::DialogDriver::Text(screen, kInputEditBase + kLand), c.land);
            EXPECT_EQ(ui::DialogDriver::Text(screen, kInputPromptText), "");
            const auto shown = boxes.Shown();
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(
                shown[0].text,
                "「Space」は「魚を釣り上げる」に使われています。\n「方向転換」に移しますか？");
            EXPECT_EQ(shown[0].style, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
        }
        boxes.Clear();
        ui::DialogDriver::Click(screen, kInputCaptureBase + kMouseTurn);
        ASSERT_TRUE(ShowsSoon(screen, kInputCaptureBase + kMouseTurn, "..."));
        ui::UserPressesMouseButton(screen, 3);
        EXPECT_TRUE(ShowsSoon(screen, kInputEditBase + kMouseTurn, "Mouse 4"));
        ui::DialogDriver::Click(screen, kInputCaptureBase + kTurn);
        ASSERT_TRUE(ShowsSoon(screen, kInputCaptureBase + kTurn, "..."));
        ui::UserPressesMouseButton(screen, 3);
        EXPECT_TRUE(ShowsSoon(screen, kInputEditBase + kTurn, "Space, Mouse 4"));
        EXPECT_TRUE(boxes.Shown().empty());
        ui::DialogDriver::Click(screen, IDOK);
        EXPECT_TRUE(ui::DialogDriver::WaitClosed(screen));
    });
    EXPECT_EQ(hr, DI_OK);
    TheSceneState.scene = 4;
    devices.Key(input::kKeySpace, true);
    ProcessInputDevice(KeyboardDevice);
    EXPECT_EQ(TheInputState.button[kButtonTurn], 1u);  // Space turns
    EXPECT_EQ(TheInputState.button[kButtonLand], 0u);  // and no longer lands
}

// A keyboard layout as the desktop's namer and reader give it: the key at each position by the
// layout's name (a us keyboard's where the layout does not say otherwise), and the place play
// reads for a key's Linux code (its position, or where an option moved it).
struct FakeLayout {
    std::map<std::uint16_t, std::string> names;
    std::map<std::uint32_t, std::uint16_t> moved;  // Linux code -> the place play reads

    static bool Name(std::uint16_t key, std::string* name, void* context) {
        const auto& layout = *static_cast<const FakeLayout*>(context);
        if (const auto it = layout.names.find(key); it != layout.names.end()) {
            *name = it->second;
        } else if (key >= 4 && key <= 29) {
            *name = std::string(1, static_cast<char>('a' + (key - 4)));
        } else if (key == input::kKeySpace || key == input::kKeyReturn) {
            *name = key == input::kKeySpace ? "Space" : "Return";
        } else if (key == input::kKeyUp || key == input::kKeyLeft) {
            *name = key == input::kKeyUp ? "Up" : "Left";
        } else {
            name->clear();
        }
        return true;
    }
    static int Read(std::uint32_t linuxCode, void* context) {
        const auto& layout = *static_cast<const FakeLayout*>(context);
        const auto it = layout.moved.find(linuxCode);
        return it != layout.moved.end() ? it->second : input::KeyOfLinuxCode(linuxCode);
    }
};

class LayoutScreenTest : public InputDevicesTest {
  protected:
    void Install(const FakeLayout& layout) {
        input::SetKeyNamer(&FakeLayout::Name, const_cast<FakeLayout*>(&layout));
        input::SetKeyReader(&FakeLayout::Read, const_cast<FakeLayout*>(&layout));
    }
    void TearDown() override {
        input::SetKeyNamer(nullptr, nullptr);
        input::SetKeyReader(nullptr, nullptr);
        InputDevicesTest::TearDown();
    }
};

struct LayoutCase {
    const char* layout;
    FakeLayout keys;
    const char* turn;       // the default turn's key as shown
    const char* discharge;  // the default discharge's key (":" at the JIS place)
    std::uint32_t pressed;  // the Linux code pressed for the turn
    const char* pressedShown;
    std::uint16_t pressedPlace;
    const char* typed;  // for landing
    std::uint16_t typedPlace;
    const char* question;    // asked for the typed key, or ""
    const char* raiseTyped;  // a character this layout has on no key: refused
    const char* stored;
};

class LayoutScreen : public LayoutScreenTest, public ::testing::WithParamInterface<LayoutCase> {};

// The screen under a French and a German layout, through its own key path: the defaults shown
// by the layout's names of their places, a key pressed on the screen shown by its label and kept
// by its place, a name typed read on the layout (in either case, asked about when another action
// has it), a character of no key refused, and play reading those places.
TEST_P(LayoutScreen, KeysAreShownPressedAndTypedByTheLayoutsNamesAndKeptByTheirPlaces) {
    const LayoutCase& c = GetParam();
    constexpr std::int32_t kRaise = 0;
    constexpr std::int32_t kTurn = 4;
    constexpr std::int32_t kLand = 5;
    constexpr std::int32_t kDischarge = 6;
    Install(c.keys);
    ASSERT_TRUE(MakeDevice(false));
    ASSERT_EQ(InitDirectInput(), S_OK);
    ASSERT_EQ(InitInputActionFormat(), S_OK);
    boxes.SetAnswer(IDYES);
    const HRESULT hr = Configure([&] {
        HWND screen = ui::DialogDriver::WaitForDialog(kInputConfigDialogId, kWaitBound);
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(ui::DialogDriver::Text(screen, kInputEditBase + kTurn), c.turn);
        EXPECT_EQ(ui::DialogDriver::Text(screen, kInputEditBase + kDischarge), c.discharge);
        ui::DialogDriver::Click(screen, kInputCaptureBase + kTurn);
        ASSERT_TRUE(ShowsSoon(screen, kInputCaptureBase + kTurn, "..."));
        ui::DialogDriver::PressKey(screen, c.pressed);
        EXPECT_TRUE(ShowsSoon(screen, kInputEditBase + kTurn, c.pressedShown));
        ui::DialogDriver::Type(screen, kInputEditBase + kLand, c.typed);
        ui::DialogDriver::Type(screen, kInputEditBase + kRaise, c.raiseTyped);
        ui::DialogDriver::Click(screen, IDOK);
        EXPECT_TRUE(ShowsSoon(screen, kInputEditBase + kRaise, "I, Up"));
        ASSERT_TRUE(ui::DialogDriver::WaitIdle(screen));
        ui::DialogDriver::Click(screen, IDOK);
        ASSERT_TRUE(ui::DialogDriver::WaitClosed(screen));
    });
    ASSERT_EQ(hr, DI_OK);
    std::vector<std::string> told;
    for (const auto& box : boxes.Shown()) told.push_back(box.text);
    std::vector<std::string> expected = {
        "「" + std::string(c.raiseTyped) +
        "」という操作はありません。\n「餌を上げる」の操作を元に戻しました。"};
    if (*c.question != '\0') expected.emplace_back(c.question);
    EXPECT_EQ(told, expected);
    EXPECT_EQ(input::FormatUserMap(input::CurrentUserMap()),
              "# Controls per action: number=control, control\n" + std::string(c.stored));
    // The places play reads: the key pressed turns, the key typed lands.
    TheSceneState.scene = 4;
    devices.Key(c.pressedPlace, true);
    devices.Key(c.typedPlace, true);
    ProcessInputDevice(KeyboardDevice);
    EXPECT_EQ(TheInputState.button[kButtonTurn], 1u);
    EXPECT_EQ(TheInputState.button[kButtonLand], 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, LayoutScreen,
    ::testing::Values(
        LayoutCase{"fr",
                   {{{4, "q"},
                     {20, "a"},
                     {26, "z"},
                     {29, "w"},
                     {16, ","},
                     {51, "m"},
                     {52, "ù"},
                     {54, ";"},
                     {55, ":"},
                     {56, "!"}},
                    {}},
                   "M",
                   "Ù",
                   16,
                   "A",
                   20,
                   "w, Space",
                   29,
                   "",
                   "Ö",
                   "5=Q\n6=Z, Space\n"},
        LayoutCase{
            "de",
            {{{28, "z"},
              {29, "y"},
              {51, "ö"},
              {52, "ä"},
              {47, "ü"},
              {54, ","},
              {55, "."},
              {56, "-"}},
             {}},
            "Ö",
            "Ä",
            21,
            "Z",
            28,
            "ä, space",
            52,
            "「Ä」は「痺れ球を作動させる」に使われています。\n「魚を釣り上げる」に移しますか？",
            ";",
            "5=Y\n6=', Space\n7=\n"}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.layout; });

// Alt moved to the Windows key's place (altwin:swap_alt_win): play reads the Alt key there, and
// the screen names it, where the layout gives no name, by a name rather than a number.
TEST_F(LayoutScreenTest, AKeyTheLayoutDoesNotNameIsShownByAReadableName) {
    constexpr std::uint32_t kLinuxLeftAlt = 56;
    constexpr std::uint16_t kLeftWindows = 227;
    constexpr std::int32_t kTurn = 4;
    const FakeLayout swapped{{}, {{kLinuxLeftAlt, kLeftWindows}}};
    Install(swapped);
    ASSERT_TRUE(MakeDevice(false));
    ASSERT_EQ(InitDirectInput(), S_OK);
    ASSERT_EQ(InitInputActionFormat(), S_OK);
    const HRESULT hr = Configure([&] {
        HWND screen = ui::DialogDriver::WaitForDialog(kInputConfigDialogId, kWaitBound);
        ASSERT_NE(screen, nullptr);
        ui::DialogDriver::Click(screen, kInputCaptureBase + kTurn);
        ASSERT_TRUE(ShowsSoon(screen, kInputCaptureBase + kTurn, "..."));
        ui::DialogDriver::PressKey(screen, kLinuxLeftAlt);
        EXPECT_TRUE(ShowsSoon(screen, kInputEditBase + kTurn, "LeftWindows"));
        ui::DialogDriver::Click(screen, IDOK);
        ASSERT_TRUE(ui::DialogDriver::WaitClosed(screen));
    });
    ASSERT_EQ(hr, DI_OK);
    EXPECT_EQ(input::FormatUserMap(input::CurrentUserMap()),
              "# Controls per action: number=control, control\n5=LeftWindows\n");
    TheSceneState.scene = 4;
    devices.Key(kLeftWindows, true);
    ProcessInputDevice(KeyboardDevice);
    EXPECT_EQ(TheInputState.button[kButtonTurn], 1u);
}

// A control typed into a field that another action has asks what a pressed one asks: No takes
// it out of the typed field and keeps the screen open, Yes moves it.
TEST_F(InputDevicesTest, ATypedControlOfAnotherActionAsksAsAPressedOne) {
    ASSERT_TRUE(MakeDevice(false));
    ASSERT_EQ(InitDirectInput(), S_OK);
    ASSERT_EQ(InitInputActionFormat(), S_OK);
    constexpr std::int32_t kRaise = 0;
    constexpr std::int32_t kLand = 5;
    const HRESULT hr = Configure([&] {
        HWND screen = ui::DialogDriver::WaitForDialog(kInputConfigDialogId);
        ASSERT_NE(screen, nullptr);
        const struct {
            int answer;
            const char* land;
            const char* raise;
        } cases[] = {{IDNO, "Space", "I, Up"}, {IDYES, "Space, i", "Up"}};
        for (const auto& c : cases) {
            boxes.Clear();
            boxes.SetAnswer(c.answer);
            ui::DialogDriver::Type(screen, kInputEditBase + kLand, "Space, i");
            ui::DialogDriver::Click(screen, IDOK);
            if (c.answer == IDYES) {
                ASSERT_TRUE(ui::DialogDriver::WaitClosed(screen));
            } else {
                EXPECT_TRUE(ShowsSoon(screen, kInputEditBase + kLand, c.land));
                ASSERT_TRUE(ui::DialogDriver::WaitIdle(screen)) << "the screen closed on No";
                EXPECT_EQ(ui::DialogDriver::Text(screen, kInputEditBase + kRaise), c.raise);
            }
            const auto shown = boxes.Shown();
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].text,
                      "「I」は「餌を上げる」に使われています。\n「魚を釣り上げる」に移しますか？");
            EXPECT_EQ(shown[0].style, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
            EXPECT_EQ(shown[0].owner, screen);
        }
    });
    EXPECT_EQ(hr, DI_OK);
    EXPECT_EQ(input::FormatUserMap(input::CurrentUserMap()),
              "# Controls per action: number=control, control\n1=Up\n6=Space, I\n");
    TheSceneState.scene = 4;
    devices.Key(input::kKeyI, true);
    ProcessInputDevice(KeyboardDevice);
    EXPECT_EQ(TheInputState.button[kButtonLand], 1u);  // I lands
    EXPECT_EQ(TheInputState.button[kButtonUp], 0u);    // and no longer raises
}

TEST_F(InputDevicesTest, FailedUnacquireLeavesTheDevicesAlone) {
    StartInput();
    input::Faults().unacquire = E_FAIL;
    EXPECT_EQ(ConfigureInputDevices(), 0);
    EXPECT_NE(KeyboardDevice, nullptr);
    EXPECT_TRUE(ui::OpenDialogs().empty());
}

TEST_F(InputDevicesTest, ScreenCallbackCopiesTheTargetOntoTheBackBuffer) {
    ASSERT_TRUE(MakeDevice(false));
    ASSERT_EQ(InitDirectInput(), S_OK);
    InputConfigSurface->SetPixel(10, 20, 0xFF123456u);
    gfx::CountingPresenter presenter;
    gfx::Environment().presenter = &presenter;
    EXPECT_EQ(ConfigureDevicesCallback(InputConfigSurface, nullptr), TRUE);
    EXPECT_EQ(D3DDevice->BackBuffer().Pixel(10, 20), 0xFF123456u);
    EXPECT_EQ(presenter.Frames(), 1u);
    EXPECT_EQ(ConfigureDevicesCallback(nullptr, nullptr), TRUE);
    gfx::Environment().presenter = nullptr;
}

}  // namespace
}  // namespace qv::test
