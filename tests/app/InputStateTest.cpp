// The input block through the real path: scripted device events, the buffered read of a
// device, and the frame's input step in each scene.
#include <functional>
#include <string>
#include <vector>

#include "app/support/ShellFixture.h"
#include "engine/Buffer/PowerMeter.h"
#include "engine/GameState.h"
#include "engine/ObjectManager.h"
#include "engine/Orientation.h"
#include "engine/PlayerGameObject.h"
#include "game/item/Item.h"

namespace qv::test {
namespace {

using input::kKeyEscape;
using input::kKeyI;
using input::kKeyK;
using input::kKeyReturn;
using input::kKeySpace;

class InputStateTest : public ShellFixture {
  protected:
    void SetUp() override {
        ShellFixture::SetUp();
        OpenMainWindow();
        StartInput();
        AxisXDirection = AxisYDirection = PovXDirection = PovYDirection = 0;
        // A screen is up, whatever the tests before left: the block starts with no button down
        // on any screen.
        TheSceneState.starts = 1;
        TakeServiceCalls();
        savedHook_ = HookPosition;
        HookPosition = Vector2{100.0f, WaterLineY - 10.0f};
    }
    void TearDown() override {
        CurrentPlayer = nullptr;
        TheStageObjectManager.RemoveAllObjects();
        HookPosition = savedHook_;
        ShellFixture::TearDown();
    }
    // Dead fish at the hook: each call of the angler's land action lands one of them.
    void DeadFishAtHook(int count) {
        for (int i = 0; i < count; ++i) {
            auto* fish = new BasicGameObject;
            fish->typeId = kTypeDeadFish;
            fish->orientation = new BasicOrientation;
            fish->orientation->centre = HookPosition;
            TheStageObjectManager.Append(fish);
        }
    }
    int Landed() const {
        int landed = 0;
        for (PtrListNode* n = TheStageObjectManager.objects.Head(); n != nullptr; n = n->next) {
            landed += reinterpret_cast<BasicGameObject*>(n->value)->paused != 0 ? 1 : 0;
        }
        return landed;
    }
    void Tap(std::uint16_t key) {
        devices.Key(key, true);
        devices.Key(key, false);
    }
    // One frame's input step: every device read, then the scene's use of the block.
    void Frame() {
        ProcessInputDevice(MouseDevice);
        ProcessInputDevice(KeyboardDevice);
        if (GamepadDevice) ProcessInputDevice(GamepadDevice);
        ProcessFrameInput();
    }
    // The held buttons by their action codes.
    std::vector<std::uint32_t> Held() const {
        std::vector<std::uint32_t> held;
        for (std::uint32_t i = kButtonUp; i <= kButtonItem; ++i) {
            if (TheInputState.button[i]) held.push_back(ActionOf(static_cast<ButtonIndex>(i)));
        }
        return held;
    }
    PlayerGameObject player;

  private:
    Vector2 savedHook_{};
};

TEST_F(InputStateTest, ReleaseOutsidePlaySetsOneFlagThatTheMenuConsumes) {
    ShowMenu(1, {3, 5, 6, 2});
    Tap(kKeyK);
    ASSERT_EQ(ProcessInputDevice(KeyboardDevice), DI_OK);
    EXPECT_EQ(TheInputState.flag[kButtonDown], 1u);
    EXPECT_EQ(TheInputState.button[kButtonDown], 0u);
    ProcessFrameInput();
    ProcessFrameInput();
    EXPECT_EQ(TheSceneState.menuCursor, 1);  // one step down, not two
    EXPECT_EQ(TheInputState.flag[kButtonDown], 0u);
}

TEST_F(InputStateTest, HeldLandButtonActsEveryFrameInPlayUntilReleased) {
    TheSceneState.scene = 4;
    CurrentPlayer = &player;
    DeadFishAtHook(3);
    devices.Key(kKeySpace, true);
    Frame();
    Frame();
    devices.Key(kKeySpace, false);
    Frame();
    EXPECT_EQ(Landed(), 2);
}

struct BlockCase {
    const char* name;
    std::uint32_t stateBits;
    std::uint8_t busy;
    bool acts;
};

class LandBlock : public InputStateTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(LandBlock, LandingOrBusyAnglerCountsTheLandButtonAsReleased) {
    TheSceneState.scene = 4;
    CurrentPlayer = &player;
    player.stateBits = GetParam().stateBits;
    player.busy = GetParam().busy;
    DeadFishAtHook(1);
    devices.Key(kKeySpace, true);
    Frame();
    EXPECT_EQ(TheInputState.button[kButtonLand], GetParam().acts ? 1u : 0u);
    EXPECT_EQ(Landed(), GetParam().acts ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, LandBlock,
                         ::testing::Values(BlockCase{"Free", 0x1, 0, true},
                                           BlockCase{"Landing", 0x20000, 0, false},
                                           BlockCase{"LandingHighBit", 0x80000, 0, false},
                                           BlockCase{"Busy", 0, 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct AxisCase {
    const char* name;
    std::uint16_t axis;
    std::int32_t value;
    std::vector<std::uint32_t> held;
};

class AxisDeadZoneCase : public InputStateTest, public ::testing::WithParamInterface<AxisCase> {};

TEST_P(AxisDeadZoneCase, MagnitudeBelow200IsCentred) {
    TheSceneState.scene = 4;
    const std::uint32_t pad = devices.PlugGamepad();
    ProcessFrameInput();  // the new pad takes its slot
    ASSERT_NE(GamepadDevice, nullptr);
    devices.PadAxis(pad, GetParam().axis, GetParam().value);
    ASSERT_EQ(ProcessInputDevice(GamepadDevice), DI_OK);
    EXPECT_EQ(Held(), GetParam().held);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AxisDeadZoneCase,
    ::testing::Values(AxisCase{"Right199", input::kPadLeftX, 199, {}},
                      AxisCase{"Right200", input::kPadLeftX, 200, {kActionRight}},
                      AxisCase{"Left199", input::kPadLeftX, -199, {}},
                      AxisCase{"Left200", input::kPadLeftX, -200, {kActionLeft}},
                      AxisCase{"Down200", input::kPadLeftY, 200, {kActionDown}},
                      AxisCase{"Up1000", input::kPadLeftY, -1000, {kActionUp}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InputStateTest, AxisFromFullLeftToFullRightInOneReadReleasesLeftWithItsFlag) {
    TheSceneState.scene = 1;
    const std::uint32_t pad = devices.PlugGamepad();
    ProcessFrameInput();
    devices.PadAxis(pad, input::kPadLeftX, -1000);
    devices.PadAxis(pad, input::kPadLeftX, 1000);
    ASSERT_EQ(ProcessInputDevice(GamepadDevice), DI_OK);
    EXPECT_EQ(Held(), (std::vector<std::uint32_t>{kActionRight}));
    EXPECT_EQ(TheInputState.flag[kButtonLeft], 1u);
    EXPECT_EQ(TheInputState.flag[kButtonRight], 0u);
}

TEST_F(InputStateTest, HatWalksTheDiagonalsAndBackToCentre) {
    TheSceneState.scene = 4;
    const std::uint32_t pad = devices.PlugGamepad();
    ProcessFrameInput();
    const struct {
        std::uint32_t angle;
        std::vector<std::uint32_t> held;
    } steps[] = {{4500, {kActionUp, kActionRight}},
                 {9000, {kActionRight}},
                 {13500, {kActionDown, kActionRight}},
                 {18000, {kActionDown}},
                 {22500, {kActionDown, kActionLeft}},
                 {27000, {kActionLeft}},
                 {31500, {kActionUp, kActionLeft}},
                 {0, {kActionUp}},
                 {input::kHatCentred, {}}};
    for (const auto& s : steps) {
        devices.Hat(pad, s.angle);
        ASSERT_EQ(ProcessInputDevice(GamepadDevice), DI_OK);
        EXPECT_EQ(Held(), s.held) << "angle " << s.angle;
    }
}

TEST_F(InputStateTest, WheelNotchStartsTheBaitAndTheOtherWayStopsIt) {
    TheSceneState.scene = 4;
    const struct {
        std::int32_t notches;
        std::vector<std::uint32_t> held;
    } steps[] = {{1, {kActionUp}}, {-1, {}}, {-1, {kActionDown}}, {1, {}}};
    for (const auto& s : steps) {
        devices.Wheel(s.notches);
        ASSERT_EQ(ProcessInputDevice(MouseDevice), DI_OK);
        EXPECT_EQ(Held(), s.held) << s.notches;
    }
    TheSceneState.scene = 1;  // the wheel is read only in play
    devices.Wheel(1);
    ProcessInputDevice(MouseDevice);
    EXPECT_TRUE(Held().empty());
}

// What came within one frame acts in the order it came, on whichever backend reported it.
TEST_F(InputStateTest, PressesWithinOneFrameActInTheOrderTheyCame) {
    TheSceneState.scene = 4;
    const struct {
        const char* name;
        std::vector<std::pair<std::uint16_t, bool>> keys;
        std::vector<std::uint32_t> held;
    } cases[] = {
        {"pressed and let go", {{kKeyI, true}, {kKeyI, false}}, {}},
        {"let go and pressed again", {{kKeyI, true}, {kKeyI, false}, {kKeyI, true}}, {kActionUp}},
        {"one let go among others", {{kKeyK, true}, {kKeyI, true}, {kKeyK, false}}, {kActionUp}},
        {"the other let go", {{kKeyK, true}, {kKeyI, true}, {kKeyI, false}}, {kActionDown}},
    };
    for (const auto& c : cases) {
        for (const auto& [key, down] : c.keys) devices.Key(key, down);
        Frame();
        EXPECT_EQ(Held(), c.held) << c.name;
        devices.Key(kKeyI, false);
        devices.Key(kKeyK, false);
        Frame();
        ASSERT_TRUE(Held().empty()) << c.name;
    }
}

TEST_F(InputStateTest, OverflowingBufferDropsTheWholeRead) {
    TheSceneState.scene = 4;
    for (int i = 0; i < 12; ++i) Tap(kKeyK);
    devices.Key(kKeyI, true);  // the 25th entry does not fit
    EXPECT_EQ(ProcessInputDevice(KeyboardDevice), DI_BUFFEROVERFLOW);
    EXPECT_TRUE(Held().empty());
    devices.Key(kKeyI, true);
    EXPECT_EQ(ProcessInputDevice(KeyboardDevice), DI_OK);
    EXPECT_EQ(Held(), (std::vector<std::uint32_t>{kActionUp}));
}

class ExitInEveryScene : public InputStateTest, public ::testing::WithParamInterface<int> {};

TEST_P(ExitInEveryScene, EscapeAndThePadsMenuButtonEndTheProgram) {
    TheSceneState.scene = static_cast<std::uint8_t>(GetParam());
    devices.Key(kKeyEscape, true);
    ProcessInputDevice(KeyboardDevice);
    PumpMessages();
    EXPECT_FALSE(IsRunning);

    IsRunning = 1;
    const std::uint32_t pad = devices.PlugGamepad();
    ProcessFrameInput();
    TakeServiceCalls();
    devices.PadButton(pad, input::kPadBack, true);
    ProcessInputDevice(GamepadDevice);
    PumpMessages();
    EXPECT_FALSE(IsRunning);
    IsRunning = 1;
    devices.PadButton(pad, input::kPadBack, false);  // a release counts as well
    ProcessInputDevice(GamepadDevice);
    PumpMessages();
    EXPECT_FALSE(IsRunning);
}

INSTANTIATE_TEST_SUITE_P(Scenes, ExitInEveryScene, ::testing::Values(0, 1, 2, 3, 4, 5));

TEST_F(InputStateTest, ReturnAndThePadsStartButtonDecide) {
    // The press decides (the stage select's entry), the release does nothing.
    ShowMenu(1, {3});
    Tap(kKeyReturn);
    ProcessInputDevice(KeyboardDevice);
    EXPECT_EQ(TheSceneState.scene, kSceneStageSelect);
    const std::uint32_t pad = devices.PlugGamepad();
    ProcessFrameInput();
    ShowMenu(1, {3});
    devices.PadButton(pad, input::kPadStart, true);
    ProcessInputDevice(GamepadDevice);
    EXPECT_EQ(TheSceneState.scene, kSceneStageSelect);
}

// The angler answers a press of an item key with a filled slot by charging that slot's throw,
// and the release of the charged key by throwing it.
TEST_F(InputStateTest, ItemKeysCallTheAnglerOnEdgesInPlayOnly) {
    TheSceneState.scene = 4;
    CurrentPlayer = &player;
    BasicItem bait;
    BasicItem ball;
    player.currentItems[0] = &bait;
    player.currentItems[1] = &ball;
    devices.Key(input::kKeyPeriod, true);
    ProcessInputDevice(KeyboardDevice);
    EXPECT_EQ(player.chargingSlot, 1u);
    player.chargingSlot = player.meterFlags = 0;  // put away: a second press would charge again
    devices.Key(input::kKeyPeriod, true);         // still held: no second call
    ProcessInputDevice(KeyboardDevice);
    EXPECT_EQ(player.chargingSlot, 0u);
    devices.Key(input::kKeySlash, true);
    ProcessInputDevice(KeyboardDevice);
    EXPECT_EQ(player.chargingSlot, 2u);
    devices.Key(input::kKeySlash, false);
    ProcessInputDevice(KeyboardDevice);
    EXPECT_EQ(player.chargingSlot, 0u) << "the release throws";

    TheSceneState.scene = 1;
    player.chargingSlot = 1;
    devices.Key(input::kKeyPeriod, false);
    ProcessInputDevice(KeyboardDevice);
    EXPECT_EQ(player.chargingSlot, 1u) << "a release outside play reached the angler";
    EXPECT_EQ(TheInputState.itemKey[0], 1u);
    player.currentItems[0] = player.currentItems[1] = nullptr;
    ThePowerMeterPair.Reset();
}

TEST_F(InputStateTest, ReleasingTheItemButtonDropsTheHeldItem) {
    TheSceneState.scene = 4;
    CurrentPlayer = &player;
    devices.Key(input::kKeyH, true);
    Frame();
    EXPECT_EQ(player.itemButtonHeld, 1u);
    BasicItem item;
    item.paused = 1;  // held on the hook
    player.heldItem = &item;
    devices.Key(input::kKeyH, false);
    Frame();
    EXPECT_EQ(player.itemButtonHeld, 0u);
    EXPECT_EQ(player.heldItem, nullptr);
    EXPECT_EQ(item.paused, 0u) << "the item is let go";
}

TEST_F(InputStateTest, PausedAnglerTakesNoActions) {
    TheSceneState.scene = 4;
    CurrentPlayer = &player;
    player.paused = 1;
    DeadFishAtHook(1);
    devices.Key(kKeySpace, true);
    Frame();
    EXPECT_EQ(Landed(), 0);
}

TEST_F(InputStateTest, StageSelectTogglesTheFocusAndMovesTheFocusedCursor) {
    ShowMenu(2, {1, 12});
    Tap(input::kKeyL);  // right: the stage pictures
    Frame();
    Tap(kKeyI);         // up: to the menu
    Tap(input::kKeyJ);  // left: the menu cursor
    Frame();
    EXPECT_EQ(TheSceneState.focus, 1);
    EXPECT_EQ(TheSceneState.stageCursor, 1);
    EXPECT_EQ(TheSceneState.menuCursor, 1);  // left from the first entry wraps to the last
}

// The hints under the stage pictures draw the arrow keys: they work as I, K, J and L do.
TEST_F(InputStateTest, ArrowKeysWalkTheStageSelectAsTheLettersDo) {
    ShowMenu(2, {1, 12});
    Tap(input::kKeyRight);  // the stage pictures
    Frame();
    Tap(input::kKeyUp);  // to the menu
    Tap(input::kKeyLeft);
    Frame();
    EXPECT_EQ(TheSceneState.focus, 1);
    EXPECT_EQ(TheSceneState.stageCursor, 1);
    EXPECT_EQ(TheSceneState.menuCursor, 1);
    Tap(input::kKeyDown);  // back to the pictures
    Tap(input::kKeyLeft);
    Frame();
    EXPECT_EQ(TheSceneState.focus, 0);
    EXPECT_EQ(TheSceneState.stageCursor, 0);
}

// A direction let go while the outro runs is not meant for the result screen that follows it.
TEST_F(InputStateTest, OutroMenuMovesOnlyOnceTheOutroHasStopped) {
    ShowMenu(5, {1, 3, 2});
    TheSceneState.running = 1;
    Tap(kKeyK);
    Frame();
    EXPECT_EQ(TheSceneState.menuCursor, 0);
    TheSceneState.running = 0;
    ++TheSceneState.starts;  // the result screen comes up
    Frame();
    EXPECT_EQ(TheSceneState.menuCursor, 0);
    Tap(kKeyK);
    Frame();
    EXPECT_EQ(TheSceneState.menuCursor, 1);
}

// A key held down as a screen comes up (through the stage's end, or the decide of the screen
// before) is let go there without acting: it counts once it is pressed again. From play to the
// result screen (scene 4, then 5 once the outro stops), to the main menu and to stage select.
TEST_F(InputStateTest, AKeyHeldAsAScreenComesUpActsThereOnlyOncePressedAgain) {
    struct Case {
        const char* name;
        std::uint8_t before;
        std::uint8_t screen;
    };
    for (const Case c :
         {Case{"result screen", 4, 5}, Case{"main menu", 5, 1}, Case{"stage select", 1, 2}}) {
        SCOPED_TRACE(c.name);
        ShowMenu(c.before, {1, 3, 2});
        CurrentPlayer = c.before == 4 ? &player : nullptr;
        devices.Key(input::kKeyRight, true);
        Frame();
        ShowMenu(c.screen, {1, 3, 2});
        ++TheSceneState.starts;  // the screen comes up
        CurrentPlayer = nullptr;
        Frame();
        devices.Key(input::kKeyRight, false);
        Frame();
        EXPECT_EQ(TheSceneState.menuCursor, 0);
        EXPECT_EQ(TheSceneState.stageCursor, 0);
        Tap(input::kKeyRight);
        Frame();
        EXPECT_EQ(TheSceneState.menuCursor + TheSceneState.stageCursor, 1) << "pressed again";
    }
}

// The same for a pad's stick and hat: held as the stage select comes up, let go there, then
// pushed again.
TEST_F(InputStateTest, AStickOrHatHeldAsAScreenComesUpActsThereOnlyOncePushedAgain) {
    const std::uint32_t pad = devices.PlugGamepad();
    ProcessFrameInput();
    ASSERT_NE(GamepadDevice, nullptr);
    const struct {
        const char* name;
        std::function<void(bool)> push;
    } rows[] = {
        {"stick", [&](bool on) { devices.PadAxis(pad, input::kPadLeftX, on ? 1000 : 0); }},
        {"hat", [&](bool on) { devices.Hat(pad, on ? 9000 : input::kHatCentred); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ShowMenu(1, {3, 5, 6, 2});
        row.push(true);
        Frame();
        ShowMenu(2, {1, 12});
        ++TheSceneState.starts;
        Frame();
        row.push(false);
        Frame();
        EXPECT_EQ(TheSceneState.stageCursor, 0);
        row.push(true);
        Frame();
        row.push(false);
        Frame();
        EXPECT_EQ(TheSceneState.stageCursor, 1) << "pushed again";
    }
}

// A stick reports every change of its value while it is held; only a new direction presses.
// Here the right key shares the stick's button: the stick held, the key tapped (one step), the
// stick reported again, then let go; and the stick held through a switch to another window and
// back, reported again there, let go, then pushed again.
TEST_F(InputStateTest, AStickReportedAgainWhileHeldIsNoNewPress) {
    const std::uint32_t pad = devices.PlugGamepad();
    ProcessFrameInput();
    ASSERT_NE(GamepadDevice, nullptr);
    ShowMenu(1, {3, 5, 6, 2});
    devices.PadAxis(pad, input::kPadLeftX, 900);
    Frame();
    Tap(input::kKeyRight);
    Frame();
    ASSERT_EQ(TheSceneState.menuCursor, 1);
    devices.PadAxis(pad, input::kPadLeftX, 950);
    Frame();
    devices.PadAxis(pad, input::kPadLeftX, 0);
    Frame();
    EXPECT_EQ(TheSceneState.menuCursor, 1) << "the stick reported again moved the cursor";

    devices.PadAxis(pad, input::kPadLeftX, 900);
    Frame();
    SendMessage(MainWindowHandle, WM_ACTIVATE, WA_INACTIVE, 0);
    SendMessage(MainWindowHandle, WM_ACTIVATE, WA_ACTIVE, 0);
    devices.PadAxis(pad, input::kPadLeftX, 950);
    Frame();
    devices.PadAxis(pad, input::kPadLeftX, 0);
    Frame();
    EXPECT_EQ(TheSceneState.menuCursor, 1) << "held through the switch";
    devices.PadAxis(pad, input::kPadLeftX, 900);
    Frame();
    devices.PadAxis(pad, input::kPadLeftX, 0);
    Frame();
    EXPECT_EQ(TheSceneState.menuCursor, 2) << "pushed again";
}

// A key held as another window takes the activation and let go there: its release never
// comes. Once the game window is active again the key is up, and its first press acts.
TEST_F(InputStateTest, AKeyLetGoWhileTheWindowIsInactiveIsUpOnceItIsActive) {
    ShowMenu(1, {3, 5, 6, 2});
    devices.Key(input::kKeyRight, true);
    Frame();
    SendMessage(MainWindowHandle, WM_ACTIVATE, WA_INACTIVE, 0);
    devices.Key(input::kKeyRight, false);  // to the other window
    SendMessage(MainWindowHandle, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_TRUE(Held().empty());
    ShowMenu(2, {1, 12});
    ++TheSceneState.starts;
    Tap(input::kKeyRight);
    Frame();
    EXPECT_EQ(TheSceneState.stageCursor, 1);
}

TEST_F(InputStateTest, ClearFlagsKeepsItemKeysOneAndTwo) {
    for (std::uint32_t& f : TheInputState.flag) f = 1;
    for (std::uint32_t& k : TheInputState.itemKey) k = 1;
    TheInputState.ClearFlags();
    for (std::uint32_t f : TheInputState.flag) EXPECT_EQ(f, 0u);
    EXPECT_EQ(TheInputState.itemKey[0], 1u);
    EXPECT_EQ(TheInputState.itemKey[1], 1u);
    EXPECT_EQ(TheInputState.itemKey[2], 0u);
    EXPECT_EQ(TheInputState.itemKey[3], 0u);
}

}  // namespace
}  // namespace qv::test
