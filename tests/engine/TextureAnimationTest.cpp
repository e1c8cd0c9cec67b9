// The per-frame animation of the texture classes: frame steps, end-of-loop commands, timing
// controls, the flip turn and the index events.
#include <vector>

#include "TextureTestSupport.h"

namespace qv::test {
namespace {

// An animation resource of n frames without a device texture.
std::unique_ptr<AnimationTextureResource> Resource(const char* name, std::vector<float> intervals) {
    // A 64 by 16 texture cut into 16 by 16 frames, with one frame per interval; an empty list
    // leaves intervals unset and frameCount at 0.
    auto r = std::make_unique<AnimationTextureResource>();
    CopyName(r->fileName, name);
    r->fileType = kTextureFileAnimation;
    r->textureSize = Vector2{64.0f, 16.0f};
    r->scale = Vector2{1.0f, 1.0f};
    r->frameSize = r->framePixelSize = Vector2{16.0f, 16.0f};
    r->frameCount = static_cast<std::uint32_t>(intervals.size());
    if (!intervals.empty()) {
        r->intervals = std::make_unique<float[]>(intervals.size());
        for (std::size_t i = 0; i < intervals.size(); ++i) r->intervals[i] = intervals[i];
    }
    return r;
}

// Records the texture events it is told about.
class EventSpy : public BasicGameObject {
  public:
    // The direction is kept as a signed byte, so a value of -1 reads back as -1.
    void OnTextureEvent(BasicTexture*, std::int32_t event, std::int32_t, std::uint32_t d) override {
        flipEvents.push_back(event);
        directions.push_back(static_cast<std::int8_t>(d));
    }
    void OnAnimIndexEvent(std::int32_t, std::int32_t frame) override { frames.push_back(frame); }
    std::vector<std::int32_t> flipEvents;
    std::vector<std::int8_t> directions;
    std::vector<std::int32_t> frames;
};

class TextureAnimationTest : public testing::Test {
  protected:
    void SetUp() override {
        // Walk has three frames of 0.25, Turn has four of 0.1, and Instant has two of 0.
        TheTextureResourceMap.Insert(Resource("Walk", {0.25f, 0.25f, 0.25f}));
        TheTextureResourceMap.Insert(Resource("Turn", {0.1f, 0.1f, 0.1f, 0.1f}));
        TheTextureResourceMap.Insert(Resource("Instant", {0.0f, 0.0f}));
    }
    void TearDown() override {
        // The map and CurrentPlayer are shared state, so clearing them keeps one test's resources
        // and player out of the next.
        TheTextureResourceMap.Clear();
        CurrentPlayer = nullptr;
    }
    template <class T>
    T* Add(BasicGameObject& o, std::uint32_t type, const char* name) {
        // The static_cast relies on the type code creating a T; the texture is then bound to the
        // named resource.
        auto* t = static_cast<T*>(o.AddTexture(static_cast<std::int32_t>(type), nullptr));
        t->SetTexture(name);
        return t;
    }
    // One pending command that pauses o.
    static void PauseOnLoopEnd(AnimationTexture& t, BasicGameObject& o) {
        // One command that sets o's pause to 1; the tests show it runs when the loop wraps or on
        // Reset, and Restart drops it unrun.
        t.commands = new CommandEntry[1];
        t.commandCount = 1;
        auto* pause = new CS_ChangeGOPause;
        pause->target = &o;
        pause->pause = 1;
        t.commands[0].type = kCmdChangeGOPause;
        t.commands[0].command = pause;
    }
};

TEST_F(TextureAnimationTest, UpdatesStepWrapAndRunTheLoopCommandsOnce) {
    struct Case {
        std::vector<double> updates;
        std::uint32_t frame;
        double time;
        std::int32_t paused;
    };
    // 0.25 meets the first interval exactly, so the frame moves to 1 with 0 left over. 0.6 passes
    // two intervals with 0.1 left, giving frame 2. 0.8 passes all three (0.75), so the frame wraps
    // to 0 with 0.05 left and the command runs. The count then drops to 0, so a second wrap runs
    // nothing.
    const Case cases[] = {
        {{0.25}, 1, 0.0, 0},        // an interval exactly reached advances
        {{0.1, 0.1}, 0, 0.2, 0},    // not yet
        {{0.6}, 2, 0.1, 0},         // several frames at once
        {{0.8}, 0, 0.05, 1},        // past the last frame: wrap, commands run
        {{0.8, 0.75}, 0, 0.05, 1},  // the next wrap runs none (the count is 0)
    };
    for (const Case& c : cases) {
        BasicGameObject o;
        auto* t = Add<AnimationTexture>(o, kTextureAnimation, "Walk");
        t->Restart();
        PauseOnLoopEnd(*t, o);
        for (double dt : c.updates) t->Update(dt);
        EXPECT_EQ(t->frame, c.frame) << c.updates[0];
        EXPECT_NEAR(t->timeInFrame, c.time, 1e-6) << c.updates[0];
        EXPECT_EQ(o.paused, c.paused) << c.updates[0];
        if (c.paused) {
            EXPECT_EQ(t->commandCount, 0u);
        }
    }
}

TEST_F(TextureAnimationTest, ResetRunsPendingCommandsAndRestartDropsThem) {
    BasicGameObject o;
    auto* t = Add<AnimationTexture>(o, kTextureAnimation, "Walk");
    t->Restart();
    PauseOnLoopEnd(*t, o);
    // Restart discards the pending command without running it.
    t->Restart();
    EXPECT_EQ(o.paused, 0);
    EXPECT_EQ(t->commands, nullptr);
    PauseOnLoopEnd(*t, o);
    t->Update(0.3);
    // Reset runs the command added after the restart, then returns to frame 0 with no time in it.
    t->Reset();
    EXPECT_EQ(o.paused, 1);
    EXPECT_EQ(t->frame, 0u);
    EXPECT_EQ(t->timeInFrame, 0.0);
}

TEST_F(TextureAnimationTest, FramesOfNoTimeDoNotHangTheUpdate) {
    BasicGameObject o;
    auto* t = Add<AnimationTexture>(o, kTextureAnimation, "Instant");
    t->Restart();
    // With zero intervals, Update must still return; the frame stays inside the two frames.
    t->Update(0.5);
    EXPECT_LT(t->frame, 2u);
}

TEST_F(TextureAnimationTest, TimingControls) {
    BasicGameObject o;
    auto* t = Add<AnimationTexture>(o, kTextureAnimation, "Walk");
    t->Restart();
    // Two SlowDown(2) calls leave the intervals at 2.25 times their base; 0, 1 and 3 change
    // nothing.
    t->SlowDown(2);
    t->SlowDown(2);
    EXPECT_FLOAT_EQ(t->intervals[0], 0.25f * 2.25f);
    t->SlowDown(0);
    t->SlowDown(1);
    t->SlowDown(3);
    EXPECT_FLOAT_EQ(t->intervals[0], 0.25f * 2.25f);
    // 0.5 applies to the base 0.25, not to the slowed value.
    t->SetSpeedFactor(0.5f);
    EXPECT_FLOAT_EQ(t->intervals[2], 0.125f) << "the factor is absolute";
}

TEST_F(TextureAnimationTest, IntervalsFromThePlayerTable) {
    PlayerGameObject player;
    // Each table slot holds its own index, so a first interval shows which slot was read.
    for (int i = 0; i < 36; ++i) player.factorTable[i] = static_cast<float>(i);
    CurrentPlayer = &player;
    TheTextureResourceMap.Insert(Resource("Land", std::vector<float>(11, 1.0f)));
    struct Case {
        std::uint8_t kind;
        bool scaled;
        float first;
    };
    const Case cases[] = {{1, false, 0},       {2, false, 11},       {0, false, 11},
                          {3, false, 22},      {4, false, 29},       {9, false, 29},
                          {1, true, 0},        {2, true, 11 * 0.5f}, {3, true, 22 * 0.3f},
                          {0, true, 11 * 0.3f}};
    // Kind 1 reads from slot 0, kinds 2 and 0 from 11, kind 3 from 22, and kinds 4 and 9 from 29.
    // When scaled, kind 2 is multiplied by 0.5 and kinds 3 and 0 by 0.3.
    for (const Case& c : cases) {
        BasicGameObject o;
        auto* t = Add<AnimationTexture>(o, kTextureAnimation, "Land");
        t->Restart();
        t->SetIntervalsFromPlayer(c.kind, c.scaled);
        EXPECT_FLOAT_EQ(t->intervals[0], c.first) << int(c.kind) << c.scaled;
    }
    BasicGameObject o;
    auto* t = Add<AnimationTexture>(o, kTextureAnimation, "Land");
    t->Restart();
    // Kind 3 writes seven values, 22 to 28, so the eighth frame keeps the resource's 1.0.
    t->SetIntervalsFromPlayer(3, false);
    EXPECT_FLOAT_EQ(t->intervals[6], 28.0f);
    EXPECT_FLOAT_EQ(t->intervals[7], 1.0f) << "seven values only";
    auto* shortOne = Add<AnimationTexture>(o, kTextureAnimation, "Walk");
    shortOne->Restart();
    shortOne->SetIntervalsFromPlayer(1, false);  // three frames take three values
    EXPECT_FLOAT_EQ(shortOne->intervals[2], 2.0f);
}

TEST_F(TextureAnimationTest, IndexEventsReportEveryFrameThenMinusOne) {
    EventSpy o;
    auto* t = Add<AnimIndexEventTexture>(o, kTextureAnimIndexEvent, "Walk");
    t->Restart(&o);
    // Restart and the three updates report 0, 1 and 2, then -1 when the loop ends.
    for (int i = 0; i < 3; ++i) t->Update(0.25);
    EXPECT_EQ(o.frames, (std::vector<std::int32_t>{0, 1, 2, -1}));
    // Frame 0 of the next loop is reported only on the following update.
    t->Update(0.1);
    EXPECT_EQ(o.frames.back(), 0) << "the next loop starts with frame 0";
}

TEST_F(TextureAnimationTest, FlipTurnRunsToItsEndWithStartTurnZero) {
    EventSpy o;
    o.orientation = new DynamicOrientation;
    o.orientation->drawnAngle = 30;
    auto* t = Add<FlipTexture>(o, kTextureFlip, "Turn");
    t->flipAxis = 2;
    // Four frames give a lastFrame of 3.
    t->Restart(&o);
    EXPECT_EQ(t->lastFrame, 3u);
    // A turn of +1 from a drawn angle of 30 sets the offset to 30 + 180 = 210.
    t->StartTurn(1);
    EXPECT_FLOAT_EQ(t->rotationOffset, 210.0f);
    t->Update(0.125);
    // 0.25 of the turn's 0.4 total has passed, which is past the halfway point.
    t->Update(0.125);
    EXPECT_EQ(t->halfWay, 1);
    // The last 0.25 ends the turn, reporting frames 0 to 3 and then -1.
    t->Update(0.25);
    EXPECT_EQ(o.flipEvents, (std::vector<std::int32_t>{0, 1, 2, 3, -1}));
    EXPECT_EQ(t->direction, 0) << "StartTurn(0) ends the turn";
    EXPECT_FLOAT_EQ(t->rotationOffset, 210.0f) << "as a turn started with +1";
    EXPECT_EQ(t->frame, 0u);
    const std::size_t seen = o.flipEvents.size();
    // Once the direction is 0, updates report nothing.
    t->Update(1.0);
    EXPECT_EQ(o.flipEvents.size(), seen) << "an idle flip does not run";
}

TEST_F(TextureAnimationTest, FlipTurnOfTheObjectAndTheStateChangeThatInterruptsIt) {
    EventSpy o;
    o.orientation = new DynamicOrientation;
    o.orientation->drawnAngle = 30;
    auto* walk = Add<AnimationTexture>(o, kTextureAnimation, "Walk");
    walk->taiouState = kStateDefault;
    auto* turn = Add<FlipTexture>(o, kTextureFlip, "Turn");
    turn->taiouState = kStateFlipTurnX;
    turn->flipAxis = 1;
    turn->Restart(&o);
    // Only axis 1 may turn on this object.
    o.flipTurnAxes = 1;
    o.SetState(kStateDefault, nullptr, 0);
    ASSERT_EQ(o.currentTexture, walk);

    // A turn on an axis not in flipTurnAxes changes neither the state nor the texture.
    o.StartFlipTurn(2, 1);  // not an axis of this object
    EXPECT_EQ(o.stateBits, kStateDefault);
    EXPECT_EQ(o.currentTexture, walk);

    // A valid turn adds the flip bit and switches to the turn texture without reporting any event
    // yet.
    o.StartFlipTurn(1, 1);
    EXPECT_EQ(o.stateBits, kStateDefault | kStateFlipTurnX);
    EXPECT_EQ(o.currentTexture, turn);
    EXPECT_EQ(turn->direction, 1);
    EXPECT_FLOAT_EQ(turn->rotationOffset, 210.0f);
    EXPECT_TRUE(o.flipEvents.empty());

    // Any other change while the flip nibble is set tells the object its turn is cut short.
    o.ChangeState(0xF0, 0x10, nullptr, 1);
    EXPECT_EQ(o.flipEvents, (std::vector<std::int32_t>{-2}));
    EXPECT_EQ(o.directions, (std::vector<std::int8_t>{1}));
    // Changing the flip nibble itself, or any change once it is clear, tells nothing.
    o.currentTexture = turn;
    o.ChangeState(kStateFlipTurnMask, 0, nullptr, 1);
    o.currentTexture = turn;
    o.ChangeState(0xF0, 0x20, nullptr, 1);
    EXPECT_EQ(o.flipEvents.size(), 1u);
}

TEST_F(TextureAnimationTest, FinishTurnBeforeHalfWayTurnsBack) {
    EventSpy o;
    o.orientation = new DynamicOrientation;
    auto* t = Add<FlipTexture>(o, kTextureFlip, "Turn");
    t->flipAxis = 2;
    t->Restart(&o);
    // With a drawn angle of 0, a turn of -1 keeps the offset at 0.
    t->StartTurn(-1);
    EXPECT_FLOAT_EQ(t->rotationOffset, 0.0f);
    // Finishing before halfway ends the turn at 180 and reports -1 with direction 0.
    t->FinishTurn();
    EXPECT_EQ(t->direction, 0);
    EXPECT_FLOAT_EQ(t->rotationOffset, 180.0f);
    EXPECT_EQ(o.flipEvents.back(), -1);
    EXPECT_EQ(o.directions.back(), 0);
}

TEST_F(TextureAnimationTest, MaxDigitsLaysOutRightAlignedOffsets) {
    auto strip = std::make_unique<NumberTextureResource>();
    CopyName(strip->fileName, "Digits");
    strip->fileType = kTextureFileStrip;
    strip->textureSize = Vector2{80, 8};
    // Ten 8-pixel digits fit across the 80-pixel strip.
    strip->frameSize = strip->framePixelSize = Vector2{8, 8};
    TheTextureResourceMap.Insert(std::move(strip));
    BasicGameObject o;
    auto* n = Add<NumberTexture>(o, kTextureNumber, "Digits");
    // Digit i sits at (5 - 1 - i) × 8, so the first digit is at 32 and the fifth at 0, aligned to
    // the right.
    n->SetMaxDigits(5);
    ASSERT_NE(n->digitOffsets, nullptr);
    EXPECT_FLOAT_EQ(n->digitOffsets[0].x, 32.0f);
    EXPECT_FLOAT_EQ(n->digitOffsets[1].x, 24.0f);
    EXPECT_FLOAT_EQ(n->digitOffsets[4].x, 0.0f);
    // A maximum of 0 frees the offsets and leaves them null.
    n->SetMaxDigits(0);
    EXPECT_EQ(n->digitOffsets, nullptr);
}

}  // namespace
}  // namespace qv::test
