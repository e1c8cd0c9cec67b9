// The frame driver: skip rules, step order, the frame time across the clock's wrap, the
// under-water pass on real pixels and the frame-rate caption.
#include <cmath>
#include <list>

#include "app/FrameDriver.h"
#include "app/WinMain.h"
#include "app/support/ShellFixture.h"
#include "base/ReadError.h"
#include "engine/GameObject.h"
#include "engine/GameState.h"
#include "engine/ObjectManager.h"
#include "engine/Orientation.h"
#include "engine/PlayerGameObject.h"
#include "game/paralysis/BubbleBurst.h"
#include "game/paralysis/Shibire.h"
#include "platform/gfx/Presenter.h"

namespace qv::test {
namespace {

// What the game's lists have done since the last entry of the log. The bubble trains and the
// paralyses step without a call of their own to see, so the entry after a step notes it first.
struct ListSteps {
    float bubbles = 0.0f;
    float paralysis = 0.0f;
    int deadFishLeft = 0;  // neither landed nor gone
};
ListSteps& SeenSteps() {
    static ListSteps seen;
    return seen;
}
ListSteps StepsNow() {
    ListSteps now;
    const std::list<BubbleBurst>& bursts = TheBubbleBurstList.Bursts();
    if (!bursts.empty()) now.bubbles = bursts.front().accumulator;
    const std::list<ShibireEntry>& entries = TheShibireList.Entries();
    if (!entries.empty()) now.paralysis = entries.front().elapsed;
    for (PtrListNode* n = TheStageObjectManager.objects.Head(); n != nullptr; n = n->next) {
        const auto* o = reinterpret_cast<const BasicGameObject*>(n->value);
        if (o->typeId == kTypeDeadFish && o->paused == 0 && !IsMarkedForRemoval(*o)) {
            ++now.deadFishLeft;
        }
    }
    return now;
}
void Log(std::string what) {
    const ListSteps now = StepsNow();
    ListSteps& seen = SeenSteps();
    if (now.deadFishLeft < seen.deadFishLeft) RecordCall("land");
    if (now.bubbles != seen.bubbles) RecordCall("updateBubbleBursts");
    if (now.paralysis != seen.paralysis) RecordCall("updateParalysis");
    seen = now;
    RecordCall(std::move(what));
}

// An object that writes what it is asked to do into the log of the recording services.
class TraceObject : public BasicGameObject {
  public:
    explicit TraceObject(std::string name) : name_(std::move(name)) {}
    void Update(double dt) override {
        lastDt = dt;
        Log(name_ + ".Update");
    }
    std::int32_t PostUpdate() override {
        Log(name_ + ".PostUpdate");
        return 0;
    }
    void Draw() override { Log(name_ + ".Draw"); }
    double lastDt = -1.0;

  private:
    std::string name_;
};

// A stage object that takes part only through what the game's code asks of it.
class QuietObject : public BasicGameObject {
  public:
    void Update(double) override {}
    std::int32_t PostUpdate() override { return 0; }
    void Draw() override {}
};

// A wandering fish: the lure search asks it to look for something to chase.
class SpottingOrientation : public StillWaterOrientation {
  public:
    std::int32_t SpotTarget() override {
        Log("lureSearchPass");
        return 0;
    }
};

// The angler: a turn starts its move the other way.
class TracingAngler : public PlayerGameObject {
  public:
    TracingAngler() {
        auto* facing = new DynamicOrientation;
        facing->owner = this;
        orientation = facing;
        bait = new BasicGameObject;
        bait->orientation = new BasicOrientation;
    }
    std::int32_t ChangeState(std::uint32_t, std::uint32_t setBits, PtrList*,
                             std::uint32_t) override {
        if (setBits == kStateMoving) Log("turn");
        return 0;
    }
    static constexpr std::uint32_t kStateMoving = 0x10;
};

class FrameDriverTest : public ShellFixture {
  protected:
    void SetUp() override {
        ShellFixture::SetUp();
        OpenMainWindow();
        ASSERT_TRUE(MakeDevice(true));
        Add(TheMainMenuObjectManager, "Menu");
        Add(TheSSObjectManager, "Select");
        Add(TheGeneralObjectManager, "General");
        Add(TheStageObjectManager, "Stage");
        Add(TheStageIntroObjectManager, "Intro");
        Add(TheOutroObjectManager, "Outro");
        ui = Add(TheUIObjectManager, "UI");
        LastFrameTime = 1000;
        clock.Set(1016);
        StockTheLists();
        // The angler's movement reads the directions held.
        TheGameServices.inputFlags = []() -> const std::uint32_t* {
            Log("updatePlayerMovement");
            return TheInputState.flag;
        };
    }
    void TearDown() override {
        TheShibireList.ReleaseAll();
        for (GameObjectManager* m : managers_) m->RemoveAllObjects();
        UnderwaterDrawList.Clear();
        TheBubbleBurstList.Clear();
        HookPosition = savedHook_;
        BubblePopFactor = savedPopFactor_;
        ShellFixture::TearDown();
    }
    // One bubble train and one paralysis, neither due within a frame; a wandering fish for
    // the lure search; a dead fish at the hook for the land action.
    void StockTheLists() {
        savedHook_ = HookPosition;
        savedPopFactor_ = BubblePopFactor;
        BubblePopFactor = 1.0f;
        const Vector2 at{100.0f, WaterLineY - 10.0f};
        BubbleBurst* burst = TheBubbleBurstList.Add(&at, kBurstDead, 1);
        ASSERT_NE(burst, nullptr);
        for (BubbleEvent& e : burst->events) e.delay = 1000.0f;
        auto* fish = new QuietObject;
        fish->orientationKind = kOrientationWater;
        fish->stateBits = 0x11;  // wandering
        fish->orientation = new SpottingOrientation;
        TheStageObjectManager.Append(fish);
        TheShibireList.Add(100.0f, fish);
        auto* dead = new QuietObject;
        dead->typeId = kTypeDeadFish;
        dead->orientation = new BasicOrientation;
        dead->orientation->centre = at;
        TheStageObjectManager.Append(dead);
        HookPosition = at;
        SeenSteps() = StepsNow();
    }
    TraceObject* Add(GameObjectManager& m, const char* name) {
        auto* o = new TraceObject(name);
        m.Append(o);
        managers_.push_back(&m);
        return o;
    }
    TraceObject* ui = nullptr;

  private:
    std::vector<GameObjectManager*> managers_;
    Vector2 savedHook_{};
    float savedPopFactor_ = 0.0f;
};

TEST_F(FrameDriverTest, PlaySceneRunsEveryStepInOrder) {
    TheSceneState.scene = 4;
    IsWindowActive = IsInputActive = 1;
    TracingAngler player;
    CurrentPlayer = &player;
    StartInput();
    IsMouseAcquired = 0;                  // acquired again by the frame before it is read
    devices.MouseButton(2, true);         // the turn button
    devices.Key(input::kKeySpace, true);  // the land button
    RunFrame();
    CurrentPlayer = nullptr;
    EXPECT_EQ(IsMouseAcquired, 1u);
    EXPECT_EQ(
        TakeServiceCalls(),
        (std::vector<std::string>{"turn", "land", "General.Update", "Stage.Update", "UI.Update",
                                  "updateBubbleBursts", "updateParalysis", "updatePlayerMovement",
                                  "General.PostUpdate", "Stage.PostUpdate", "UI.PostUpdate",
                                  "lureSearchPass", "Stage.Draw", "General.Draw", "UI.Draw"}));
    EXPECT_EQ(LastFrameTime, 1016u);
}

// A pad pulled out in play: the frame's read has its five tries (a 50 ms wait after each), the
// stick it held is let go, later frames only try to take it afresh, the keyboard plays on, and
// a pad plugged in is read.
TEST_F(FrameDriverTest, APadPulledOutInPlayIsTriedThenTheKeyboardPlaysOnAndANewPadIsRead) {
    TheSceneState.scene = 4;
    IsWindowActive = IsInputActive = 1;
    StartInput();
    const auto frame = [this] {
        clock.Advance(16);
        RunFrame();
    };
    const std::uint32_t first = devices.PlugGamepad();
    frame();  // the pad takes its slot
    ASSERT_NE(GamepadDevice, nullptr);
    devices.PadAxis(first, input::kPadLeftX, -1000);
    frame();
    EXPECT_EQ(TheInputState.button[kButtonLeft], 1u);

    devices.Unplug(first);
    const std::uint32_t before = window::MonotonicMs();
    frame();
    EXPECT_GE(window::MonotonicMs() - before, 250u);  // the five tries
    EXPECT_EQ(TheInputState.button[kButtonLeft], 0u);
    EXPECT_EQ(IsGamepadAcquired, 0u);
    devices.Key(input::kKeyL, true);
    frame();
    EXPECT_EQ(TheInputState.button[kButtonRight], 1u);
    EXPECT_EQ(IsGamepadAcquired, 0u);  // tried afresh and skipped, no tries
    ASSERT_NE(GamepadDevice, nullptr);
    EXPECT_EQ(GamepadDevice->PhysicalId(), first);

    const std::uint32_t second = devices.PlugGamepad();
    frame();
    ASSERT_NE(GamepadDevice, nullptr);
    EXPECT_EQ(GamepadDevice->PhysicalId(), second);
    EXPECT_EQ(IsGamepadAcquired, 1u);
    devices.PadAxis(second, input::kPadLeftY, 1000);
    frame();
    EXPECT_EQ(TheInputState.button[kButtonDown], 1u);
    EXPECT_EQ(TheInputState.button[kButtonRight], 1u);
    TakeServiceCalls();
}

struct SceneCase {
    const char* name;
    std::uint8_t scene;
    std::uint8_t running;
    std::vector<std::string> trace;
};

class SceneOrder : public FrameDriverTest, public ::testing::WithParamInterface<SceneCase> {};

TEST_P(SceneOrder, EachSceneUpdatesAndDrawsItsManagers) {
    TheSceneState.scene = GetParam().scene;
    TheSceneState.running = GetParam().running;
    TheSceneState.elapsed = 0.0f;
    IsWindowActive = 0;
    RunFrame();  // inactive windowed: frames run without input
    EXPECT_EQ(TakeServiceCalls(), GetParam().trace);
    // The intro's timer runs only while it is running.
    EXPECT_EQ(TheSceneState.elapsed > 0.0f, GetParam().running != 0);
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, SceneOrder,
    ::testing::Values(SceneCase{"MainMenu",
                                1,
                                0,
                                {"Menu.Update", "UI.Update", "updateBubbleBursts", "UI.PostUpdate",
                                 "Menu.Draw"}},
                      SceneCase{"StageSelect",
                                2,
                                0,
                                {"Select.Update", "UI.Update", "updateBubbleBursts",
                                 "Select.PostUpdate", "UI.PostUpdate", "Select.Draw"}},
                      SceneCase{"IntroRunning",
                                3,
                                1,
                                {"UI.Update", "updateBubbleBursts", "UI.PostUpdate", "Stage.Draw",
                                 "General.Draw", "UI.Draw", "Intro.Draw"}},
                      SceneCase{"OutroResultScreen",
                                5,
                                0,
                                {"UI.Update", "updateBubbleBursts", "UI.PostUpdate", "Stage.Draw",
                                 "General.Draw", "UI.Draw", "Outro.Draw"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct SkipCase {
    const char* name;
    int networkBusy;
    std::uint32_t now;
    int fullScreen;
    int active;
};

class SkipRules : public FrameDriverTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(SkipRules, SkippedFrameDoesNothingAndKeepsTheClock) {
    const SkipCase& c = GetParam();
    TheSceneState.scene = 4;
    IsNetworkBusy = c.networkBusy;
    clock.Set(c.now);
    FullScreen = c.fullScreen;
    IsWindowActive = c.active;
    gfx::CountingPresenter presenter;
    gfx::Environment().presenter = &presenter;
    RunFrame();
    gfx::Environment().presenter = nullptr;
    EXPECT_TRUE(TakeServiceCalls().empty());
    EXPECT_EQ(LastFrameTime, 1000u);
    EXPECT_EQ(presenter.Frames(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, SkipRules,
                         ::testing::Values(SkipCase{"UploadOpen", 1, 1016, 0, 1},
                                           SkipCase{"SameMillisecond", 0, 1000, 0, 1},
                                           SkipCase{"FullScreenInactive", 0, 1016, 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrameDriverTest, LostDeviceOnlyTriesTheRestoreAndEndsTheGameWhenItFails) {
    TheSceneState.scene = 4;
    IsDeviceLost = 1;
    RunFrame();
    EXPECT_EQ(DeviceResetRetryCount, 1);  // one restore attempt
    EXPECT_TRUE(TakeServiceCalls().empty());
    EXPECT_EQ(LastFrameTime, 1000u);
    PumpMessages();
    EXPECT_TRUE(IsRunning);

    DeviceResetRetryCount = 500;  // the attempt that gives up
    RunFrame();
    PumpMessages();  // the posted exit command
    EXPECT_FALSE(IsRunning);
}

TEST_F(FrameDriverTest, FrameTimeIsRightAcrossTheClockWrap) {
    TheSceneState.scene = 1;
    LastFrameTime = 0xFFFFFFF0u;
    clock.Set(0x00000010u);
    RunFrame();
    EXPECT_NEAR(ui->lastDt, 0.032, 1e-12);
    EXPECT_EQ(LastFrameTime, 0x10u);
}

TEST_F(FrameDriverTest, AFrameHandsOnAQuarterSecondAtMost) {
    struct Case {
        std::uint32_t last;
        std::uint32_t now;
        double dt;
    };
    const Case cases[] = {
        {1000, 1100, 0.1},
        {1000, 1250, 0.25},
        {1000, 1251, 0.25},
        {1000, 61000, 0.25},
        {0xFFFFFF00u, 0x20000u, 0.25},  // a long stand across the wrap
    };
    TheSceneState.scene = 1;
    for (const Case& c : cases) {
        LastFrameTime = c.last;
        clock.Set(c.now);
        RunFrame();
        EXPECT_NEAR(ui->lastDt, c.dt, 1e-12) << c.now - c.last << " ms";
        EXPECT_EQ(LastFrameTime, c.now) << "the clock takes the whole stand";
    }
}

// An object that paints a solid block across the water line.
class BlockObject : public BasicGameObject {
  public:
    void Draw() override {
        const D3DRECT block{100, 100, 200, 300};
        D3DDevice->Clear(1, &block, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);
    }
};

TEST_F(FrameDriverTest, UnderwaterObjectsShowOnlyBelowTheWaterLine) {
    const RECT savedWater = WaterRect;
    WaterRect = RECT{0, 200, 640, 480};
    IDirect3DSurface8& target = D3DDevice->BackBuffer();
    D3DDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
    BlockObject block;
    UnderwaterDrawList.PushBack(reinterpret_cast<std::uintptr_t>(&block));
    DrawUnderwaterOnly();
    EXPECT_EQ(UnderwaterDrawList.Count(), 0u);
    EXPECT_EQ(target.Pixel(150, 150), 0xFF00FF00u);  // above the line: as before
    EXPECT_EQ(target.Pixel(150, 199), 0xFF00FF00u);
    EXPECT_EQ(target.Pixel(150, 200), 0xFFFF0000u);  // at and below: the object
    EXPECT_EQ(target.Pixel(150, 299), 0xFFFF0000u);
    EXPECT_EQ(target.Pixel(50, 250), 0xFF00FF00u);

    // No image surface for a water line at 0: drawn without the restore.
    WaterRect = RECT{0, 0, 640, 480};
    UnderwaterDrawList.PushBack(reinterpret_cast<std::uintptr_t>(&block));
    D3DDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
    DrawUnderwaterOnly();
    EXPECT_EQ(target.Pixel(150, 150), 0xFFFF0000u);
    WaterRect = savedWater;
}

TEST_F(FrameDriverTest, RenderClearsToOpaqueBlackAndPresents) {
    gfx::CountingPresenter presenter;
    gfx::Environment().presenter = &presenter;
    D3DDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF123456u, 1.0f, 0);
    TheSceneState.scene = 0;
    RenderFrame();
    EXPECT_EQ(presenter.Frames(), 1u);
    EXPECT_EQ(D3DDevice->BackBuffer().Pixel(320, 240), 0xFF000000u);
    gfx::Environment().presenter = nullptr;
}

TEST_F(FrameDriverTest, FailedPresentResetsAndSetsTheRenderStatesAgain) {
    D3DDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    gfx::Environment().faults.present = true;
    RenderFrame();
    gfx::Environment().faults.present = false;
    DWORD cull = 0;
    D3DDevice->GetRenderState(D3DRS_CULLMODE, &cull);
    EXPECT_EQ(cull, static_cast<DWORD>(D3DCULL_NONE));  // reset, then the fixed states again
}

TEST_F(FrameDriverTest, FrameRateCounterUpdatesAboutOnceASecond) {
    FrameRateCounter c;
    c.Count(500);
    EXPECT_EQ(c.framesPerSecond, 0);
    for (std::uint32_t t = 510; t <= 1500; t += 10) c.Count(t);
    // At 1010 ms, 52 frames in one whole second; then counting starts again.
    EXPECT_EQ(c.framesPerSecond, 52);
    EXPECT_EQ(c.start, 1010u);
    EXPECT_EQ(c.frames, 49.0f);
}

TEST_F(FrameDriverTest, CaptionShowsTheLastCompletedSecond) {
    ShowFps = 1;
    TheFpsCounter = FrameRateCounter{};
    TheFpsCounter.framesPerSecond = 58;
    TheSceneState.scene = 1;
    RunFrame();
    EXPECT_EQ(window::WindowCaption(MainWindowHandle), "Quorvanta -- FramePerSec : 58");
}

// Counts what the frame asks of it; with fail set its update raises a read error, as an effect
// or template opened during the frame does when its file is missing.
class CountingObject : public BasicGameObject {
  public:
    explicit CountingObject(bool fail = false) : fail_(fail) {}
    void Update(double) override {
        ++updates;
        if (!fail_) return;
        ParseFileInfo info;
        info.fileName = "Effect/Missing.txt";
        RaiseReadError(info, kReadErrOpen);
    }
    void Draw() override { ++draws; }
    int updates = 0;
    int draws = 0;

  private:
    bool fail_;
};

class FrameReadErrorTest : public ShellFixture {
  protected:
    void SetUp() override {
        ShellFixture::SetUp();
        OpenMainWindow();
        ASSERT_TRUE(MakeDevice(true));
        SetFatalReadErrorShutdown(ShutdownDevices);
    }
    void TearDown() override {
        SetFatalReadErrorShutdown(nullptr);
        TheMainMenuObjectManager.RemoveAllObjects();
        TheUIObjectManager.RemoveAllObjects();
        gfx::Environment().presenter = nullptr;
        ShellFixture::TearDown();
    }
};

TEST_F(FrameReadErrorTest, ShowsOneBoxEndsTheLoopAndRunsNothingAfterIt) {
    auto* failing = new CountingObject(true);
    auto* later = new CountingObject;
    auto* ui = new CountingObject;
    TheMainMenuObjectManager.Append(failing);
    TheMainMenuObjectManager.Append(later);
    TheUIObjectManager.Append(ui);
    gfx::CountingPresenter presenter;
    gfx::Environment().presenter = &presenter;
    TheSceneState.scene = 1;
    LastFrameTime = 1000;
    int steps = 0;
    while (IsRunning && steps < 5) {
        clock.Set(1016 + 16 * steps);
        RunMessageLoopStep();
        ++steps;
    }
    EXPECT_EQ(steps, 1) << "the loop ends after the frame that failed";
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].caption, "ﾌｧｲﾙ読み込み時ｴﾗｰ");
    EXPECT_NE(boxes.Shown()[0].text.find("Effect/Missing.txt"), std::string::npos);
    EXPECT_EQ(failing->updates, 1);
    EXPECT_EQ(later->updates + ui->updates + later->draws + ui->draws, 0);
    EXPECT_EQ(presenter.Frames(), 0u);
    EXPECT_EQ(D3DDevice, nullptr) << "the devices are shut down";
}

}  // namespace
}  // namespace qv::test
