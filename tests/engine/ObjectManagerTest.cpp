/*
 * Tests the object managers: a local GameObjectManager made per test, and the global stage, main
 * menu, stage select, outro and effect managers, whose pointers and accumulators each test sets
 * back itself. Update walks the list in append order. It deletes objects whose state word equals
 * kStateRemove, and objects appended during the walk take part in it. Removal also clears the
 * current stage state and cuts effects loose. The global managers add clocks and fixed-step easing
 * on top of that walk. Separate searches bind number and palette textures, the player and the
 * stage state to the objects they find.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "SpyParts.h"
#include "base/Random.h"
#include "engine/Orientation.h"
#include "engine/StageClock.h"
#include "engine/Texture.h"
#include "engine/TextureResource.h"
#include "engine/WaterOrientation.h"

namespace {

using qv::test::AddSpy;
using qv::test::DrawLog;
using qv::test::EngineTest;

// An object that runs a given action in its update.
class ActingObject : public BasicGameObject {
  public:
    // Counts the call before the action runs, so a test can tell whether a given walk reached this
    // object. It then hands on to the base update.
    void Update(double dt) override {
        ++updates;
        if (action) action();
        BasicGameObject::Update(dt);
    }
    // Null means the object does nothing extra. The tests clear it from inside the action so that
    // it fires only once.
    std::function<void()> action;
    int updates = 0;
};

class ObjectManagerTest : public EngineTest {};

// Each case gets a fresh manager. kStateRemove|0x1 survives, so the test is on the whole word and
// not on a bit. kStateDying alone also keeps the object.
TEST_F(ObjectManagerTest, OnlyTheExactRemoveWordDeletes) {
    const std::pair<std::uint32_t, bool> cases[] = {
        {kStateRemove, true}, {kStateRemove | 0x1, false}, {kStateDying, false}, {0, false}};
    for (const auto& [bits, deleted] : cases) {
        GameObjectManager manager;
        auto* o = new BasicGameObject;
        o->stateBits = bits;
        manager.Append(o);
        manager.Update(0.016);
        EXPECT_EQ(manager.Objects().Count(), deleted ? 0u : 1u) << std::hex << bits;
    }
}

// The walk order is first, second, third, and second's action marks all three. Only third, which
// is still ahead, goes in this update. first and second both stay, including second, which marked
// itself. The next update deletes those two.
TEST_F(ObjectManagerTest, MarksDuringTheWalkTakeEffectAsTheListIsWalked) {
    GameObjectManager manager;
    auto* first = new ActingObject;
    auto* second = new ActingObject;
    auto* third = new ActingObject;
    manager.Append(first);
    manager.Append(second);
    manager.Append(third);
    second->action = [&] {
        first->stateBits = kStateRemove;   // behind the walk: goes next update
        third->stateBits = kStateRemove;   // ahead: goes in this walk
        second->stateBits = kStateRemove;  // itself: the walk goes on
        second->action = nullptr;
    };
    manager.Update(0.01);
    EXPECT_EQ(manager.Objects().Count(), 2u);
    EXPECT_TRUE(manager.Contains(first));
    EXPECT_TRUE(manager.Contains(second));
    manager.Update(0.01);
    EXPECT_EQ(manager.Objects().Count(), 0u);
}

// List order is head, tail, then fromHead. In the second update fromHead is the last object and
// the one that appends fromLast.
TEST_F(ObjectManagerTest, ObjectsAppendedDuringTheWalk) {
    // An object appended while an earlier one updates is reached by the same walk; one
    // appended by the last object of the walk waits for the next update.
    GameObjectManager manager;
    auto* head = new ActingObject;
    auto* tail = new ActingObject;
    manager.Append(head);
    manager.Append(tail);
    ActingObject* fromHead = nullptr;
    ActingObject* fromLast = nullptr;
    head->action = [&] {
        fromHead = new ActingObject;
        manager.Append(fromHead);
        head->action = nullptr;
    };
    manager.Update(0.01);
    ASSERT_NE(fromHead, nullptr);
    EXPECT_EQ(fromHead->updates, 1);
    fromHead->action = [&] {
        fromLast = new ActingObject;
        manager.Append(fromLast);
        fromHead->action = nullptr;
    };
    manager.Update(0.01);
    ASSERT_NE(fromLast, nullptr);
    EXPECT_EQ(fromLast->updates, 0);
    manager.Update(0.01);
    EXPECT_EQ(fromLast->updates, 1);
    // tail is updated once in each of the three walks, whatever was appended around it.
    EXPECT_EQ(tail->updates, 3);
}

// FindStageState returns 1 and publishes the holder's StageState through CurrentStageState, which
// removal must later clear.
TEST_F(ObjectManagerTest, RemovalStopsEffectsAndClearsTheStageState) {
    auto* holder = new BasicGameObject;
    holder->typeId = kTypeStageStateHolder;
    holder->gameStateKind = kStateStage;
    holder->gameState = new StageState;
    holder->manager = &TheStageObjectManager;
    TheStageObjectManager.Append(holder);
    EXPECT_EQ(TheStageObjectManager.FindStageState(), 1);
    EXPECT_EQ(CurrentStageState, holder->gameState);

    auto* effect = new Effect;
    effect->object = holder;
    effect->segmentCount = 1;
    effect->commandCount = 1;
    effect->commands = new CommandEntry[1];
    // The effect manager holds effects as integer slot values, so the pointer is cast in.
    TheEffectManager.AddSlot()->value = reinterpret_cast<std::uintptr_t>(effect);

    GameObjectManager other;
    // Removing through a manager whose list lacks the object returns 0 and touches neither the
    // stage state nor the effect.
    EXPECT_EQ(other.RemoveObject(holder), 0) << "not in that list";
    EXPECT_EQ(TheStageObjectManager.RemoveObject(holder), 1);
    EXPECT_EQ(CurrentStageState, nullptr);
    EXPECT_EQ(effect->object, nullptr);
    EXPECT_EQ(effect->output, nullptr);
    EXPECT_EQ(effect->finished, 1);
    EXPECT_EQ(effect->commands, nullptr);
    // The detached effect still takes up its slot. The effect manager's next update drops it
    // because finished is 1.
    EXPECT_EQ(TheEffectManager.Count(), 1u);
    TheEffectManager.Update(0.01);
    EXPECT_EQ(TheEffectManager.Count(), 0u);

    // A list that has no holder leaves no pointer behind either.
    auto* again = new BasicGameObject;
    again->typeId = kTypeStageStateHolder;
    again->gameStateKind = kStateStage;
    again->gameState = new StageState;
    TheStageObjectManager.Append(again);
    TheStageObjectManager.FindStageState();
    // The packed list declares a count of 0, so loading it replaces the list and the earlier
    // holder goes with it. The search then finds nothing and clears CurrentStageState.
    Pack("Stage02ObjectList.txt", "[NumListObject]\n,0\n");
    TheStageObjectManager.LoadObjectList(kListStage, "Stage02ObjectList.txt");
    EXPECT_EQ(TheStageObjectManager.FindStageState(), 0);
    EXPECT_EQ(CurrentStageState, nullptr);
}

// A span of time as the frame driver hands it on: frames of a quarter second at most.
std::vector<double> QuarterSecondFrames(double total) {
    // Example: 2.7 gives ten 0.25 frames, then about 0.2. A total of exactly 0.25 or less gives a
    // single frame.
    std::vector<double> frames;
    for (; total > 0.25; total -= 0.25) frames.push_back(0.25);
    frames.push_back(total);
    return frames;
}

// The stage clock takes one second off remainingSeconds for each whole second in its accumulator
// and keeps the fraction. 2.7 s gives 98 with 0.7 left, and 0.5 + 0.6 gives 99 with 0.1 left. In
// the 150-second case the count stops at 0 and does not go negative, while the accumulator still
// drains to 0.
TEST_F(ObjectManagerTest, StageClockCountsWholeSeconds) {
    struct Case {
        std::vector<double> frames;
        std::int32_t remaining;
        double accumulator;
    };
    const Case cases[] = {
        {QuarterSecondFrames(2.7), 98, 0.7},
        {{0.5, 0.6}, 99, 0.1},
        {{0.999}, 100, 0.999},
        {{1.0, 1.0, 1.0}, 97, 0.0},
        {QuarterSecondFrames(150.0), 0, 0.0},
    };
    for (const Case& c : cases) {
        // The accumulator lives on the global manager and carries over between updates, so each
        // case starts it from zero.
        TheStageObjectManager.accumulator = 0.0;
        StageState state;
        state.remainingSeconds = 100;
        CurrentStageState = &state;
        for (double dt : c.frames) TheStageObjectManager.Update(dt);
        EXPECT_EQ(state.remainingSeconds, c.remaining);
        EXPECT_NEAR(TheStageObjectManager.accumulator, c.accumulator, 1e-9);
        CurrentStageState = nullptr;
    }
    TheStageObjectManager.accumulator = 0.0;
    // With no stage state, the whole second is still taken out of the accumulator and only the 0.5
    // remains.
    TheStageObjectManager.Update(1.5);
    EXPECT_NEAR(TheStageObjectManager.accumulator, 0.5, 1e-9) << "consumed without a stage";
}

TEST_F(ObjectManagerTest, TimeIsUpOnTheFrameTheClockReachesZero) {
    StageState state;
    state.remainingSeconds = 3;
    CurrentStageState = &state;
    TheStageObjectManager.accumulator = 0.0;
    // Drains any calls logged earlier, so only calls made by these updates are checked.
    qv::test::TakeServiceCalls();
    // That is eleven 0.25 frames, so two whole seconds pass and 0.75 stays in the accumulator. The
    // next 0.25 completes the third second.
    for (double dt : QuarterSecondFrames(2.75)) TheStageObjectManager.Update(dt);
    EXPECT_EQ(state.remainingSeconds, 1);
    EXPECT_TRUE(qv::test::TakeServiceCalls().empty()) << "a second left";
    TheStageObjectManager.Update(0.25);
    EXPECT_EQ(state.remainingSeconds, 0);
    EXPECT_EQ(qv::test::TakeServiceCalls(), std::vector<std::string>{"stageTimeUp"});
    CurrentStageState = nullptr;
    TheStageObjectManager.accumulator = 0.0;
}

// Puts a cursor at y 100 with a target at y 300, then feeds one second of equal frames at the
// given rate. FindCursorObject is called after Append so that the search can see the cursor.
float CursorAfterOneSecond(int fps) {
    TheMainMenuObjectManager.RemoveAllObjects();
    auto* cursor = new BasicGameObject;
    cursor->typeId = kTypeMenuCursor;
    cursor->orientation = new BasicOrientation;
    cursor->orientation->centre = Vector2{50.0f, 100.0f};
    TheMainMenuObjectManager.Append(cursor);
    TheMainMenuObjectManager.FindCursorObject();
    TheMainMenuObjectManager.target = Vector2{50.0f, 300.0f};
    TheMainMenuObjectManager.accumulator = 0.0;
    for (int i = 0; i < fps; ++i) TheMainMenuObjectManager.Update(1.0 / fps);
    // Whatever is left of the last step is taken by a frame that just reaches it.
    TheMainMenuObjectManager.Update(0.0125);
    return cursor->orientation->centre.y;
}

TEST_F(ObjectManagerTest, MenuCursorEasesInFixedStepsAtAnyFrameRate) {
    const float at30 = CursorAfterOneSecond(30);
    const float at300 = CursorAfterOneSecond(300);
    // Forty easing steps, each keeping 92.5% of the 200-pixel gap. Matching it at both 30 and 300
    // fps shows that the cursor moves in fixed steps, not in proportion to the frame length.
    const float expected = 300.0f - 200.0f * std::pow(0.925f, 40.0f);
    EXPECT_NEAR(at30, expected, 0.01f);
    EXPECT_NEAR(at300, expected, 0.01f);
}

TEST_F(ObjectManagerTest, MenuCursorStartsLeftOfTheFirstEntryAndSlowsForLongMoves) {
    auto strip = std::make_unique<AnimationTextureResource>();
    CopyName(strip->fileName, "Cursor");
    strip->frameCount = 2;
    strip->intervals = std::make_unique<float[]>(2);
    strip->intervals[0] = strip->intervals[1] = 0.5f;
    // The animation resource is registered under the name SetTexture looks up, with two frames of
    // 0.5 s each.
    TheTextureResourceMap.Insert(std::move(strip));
    auto entry = [](float x, float y) {
        auto* o = new BasicGameObject;
        o->category = kCategoryMenuEntry;
        o->orientation = new BasicOrientation;
        o->orientation->centre = Vector2{x, y};
        o->orientation->topLeftOffset = Vector2{-40.0f, -10.0f};
        return o;
    };
    MainMenuObjectManager& menu = TheMainMenuObjectManager;
    auto* cursor = new BasicGameObject;
    cursor->typeId = kTypeMenuCursor;
    cursor->orientation = new BasicOrientation;
    auto* anim = static_cast<AnimationTexture*>(cursor->AddTexture(kTextureAnimation, nullptr));
    anim->SetTexture("Cursor");
    anim->Restart();
    cursor->currentTexture = anim;
    menu.Append(entry(200.0f, 150.0f));
    menu.Append(entry(200.0f, 250.0f));
    menu.Append(cursor);
    menu.FindCursorObject();

    // PlaceCursor uses the entry appended first, at (200, 150). Its left edge is 200 - 40, and the
    // cursor and the target both go to (135, 150).
    menu.PlaceCursor();
    EXPECT_FLOAT_EQ(cursor->orientation->centre.x, 135.0f);  // left edge 160, then 25 more
    EXPECT_FLOAT_EQ(cursor->orientation->centre.y, 150.0f);
    EXPECT_FLOAT_EQ(menu.target.x, 135.0f);
    EXPECT_FLOAT_EQ(menu.target.y, 150.0f);

    struct Case {
        float entryY;
        float factor;  // 2 - distance / 37, at least 0.1
    };
    // The distance is taken from the cursor's y of 150. 187 is 37 away, giving 1.0. 230 is 80
    // away, and 2 - 80/37 falls below the floor. 50 is 100 away, which shows the distance is
    // unsigned.
    const Case cases[] = {{150.0f, 2.0f}, {187.0f, 1.0f}, {230.0f, 0.1f}, {50.0f, 0.1f}};
    for (const Case& c : cases) {
        anim->frame = 1;
        anim->timeInFrame = 0.25;
        // Each call restarts the animation at frame 0 and sets its first interval to 0.5 times the
        // factor. The cursor's animation then has an interval array of its own.
        menu.UpdateCursorSpeed(c.entryY);
        EXPECT_EQ(anim->frame, 0u) << c.entryY;
        EXPECT_EQ(anim->timeInFrame, 0.0) << c.entryY;
        ASSERT_NE(anim->intervals, nullptr);
        EXPECT_NEAR(anim->intervals[0], 0.5f * c.factor, 1e-5f) << c.entryY;
    }
    // The resource map is global, so the strip is taken out again for later tests.
    TheTextureResourceMap.Clear();
}

// The stage select's walking actor 1000, owned by the manager for the test's length.
class StageSelectActorTest : public EngineTest {
  protected:
    // The actor is held by the stage select manager's actor1000 field and not by its object list.
    // TearDown therefore deletes it and also resets the walk state shared across tests.
    void SetUp() override {
        actor = new BasicGameObject;
        actor->typeId = kTypeActor1000;
        walker = new DynamicOrientation;
        walker->maxSpeed = 50.0f;
        walker->wanderDurationMax = 1.0;
        walker->centre = Vector2{100.0f, 200.0f};
        walker->bounds = RECT{0, 0, 640, 480};
        actor->orientation = walker;
        walker->Attach(actor);
        TheSSObjectManager.actor1000 = actor;
        TheSSObjectManager.walkDirection = 0;
        TheSSObjectManager.walkTimer = 0.0f;
    }
    void TearDown() override {
        delete TheSSObjectManager.actor1000;
        TheSSObjectManager.actor1000 = nullptr;
        TheSSObjectManager.walkDirection = 0;
        TheSSObjectManager.walkTimer = 0.0f;
    }
    BasicGameObject* actor = nullptr;
    DynamicOrientation* walker = nullptr;
};

TEST_F(StageSelectActorTest, RestsAtLeastOneAndAHalfSecondsAndWalksUpToFour) {
    // A fixed seed makes the run of random walks and rests repeat from one run to the next.
    SeedRandom(20261215);
    const double dt = 1.0 / 60.0;
    std::vector<double> walks;
    std::vector<double> rests;
    double span = 0.0;
    std::int8_t last = 0;
    bool bothWays[2] = {false, false};
    for (int frame = 0; frame < 60 * 120; ++frame) {
        TheSSObjectManager.Update(dt);
        TheSSObjectManager.PostUpdate();
        span += dt;
        const std::int8_t now = TheSSObjectManager.walkDirection;
        // A span closes only when the actor switches between resting and walking. The unfinished
        // last span is never recorded.
        if ((now != 0) != (last != 0)) {
            (last != 0 ? walks : rests).push_back(span);
            span = 0.0;
        }
        if (now != 0) bothWays[now > 0 ? 1 : 0] = true;
        last = now;
    }
    ASSERT_GE(walks.size(), 5u);
    EXPECT_TRUE(bothWays[0] && bothWays[1]);
    for (double rest : rests) EXPECT_GE(rest, 1.5 - 1e-9);
    double longest = 0.0;
    for (double walk : walks) {
        // A switch is seen only at the end of a frame, so up to two frames are allowed on top of
        // the four seconds.
        EXPECT_LE(walk, 4.0 + 2 * dt);
        longest = std::max(longest, walk);
    }
    // Ending is a 1-in-2000 draw while the walk is young: walks run most of their four seconds.
    EXPECT_GT(longest, 3.0);
}

TEST_F(StageSelectActorTest, AttachPointFollowsTheRodOffsetFlippedAndRotatedWithTheActor) {
    PlayerGameObject angler;
    angler.currentRodOffset = Vector2{10.0f, 5.0f};
    CurrentPlayer = &angler;
    // The spy texture allows the y flip that quadrant 0 applies to the rod offset.
    auto* texture = AddSpy(*actor, kStateDefault);
    texture->yFlipAllowed = 1;
    actor->currentTexture = texture;
    walker->quadrant = 0;  // mirrored on y: the offset's y turns over
    walker->angle = 90.0f;
    TheSSObjectManager.PostUpdate();
    // (10, -5) turned by 90 degrees is (-5, -10), from the centre (100, 200).
    EXPECT_NEAR(TheSSObjectManager.attachPoint.x, 95.0f, 1e-4f);
    EXPECT_NEAR(TheSSObjectManager.attachPoint.y, 190.0f, 1e-4f);

    // In quadrant 1 at angle 0 the offset (10, 5) is added to the centre unchanged, giving (110,
    // 205).
    walker->quadrant = 1;
    walker->angle = 0.0f;
    TheSSObjectManager.PostUpdate();
    EXPECT_NEAR(TheSSObjectManager.attachPoint.x, 110.0f, 1e-4f);
    EXPECT_NEAR(TheSSObjectManager.attachPoint.y, 205.0f, 1e-4f);
    CurrentPlayer = nullptr;
}

TEST_F(ObjectManagerTest, NumberTexturesBindOnlyAsFirstTextureUntilKindZero) {
    GameObjectManager manager;
    // When first is false, a basic texture is added ahead of it, so the number texture is not the
    // object's first texture.
    auto numberObject = [&](std::uint32_t kind, bool first) {
        auto* o = new BasicGameObject;
        if (!first) o->AddTexture(kTextureBasic, nullptr);
        auto* n = static_cast<NumberTexture*>(o->AddTexture(kTextureNumber, nullptr));
        n->numberKind = kind;
        manager.Append(o);
        return n;
    };
    NumberTexture* chances = numberObject(1, true);
    NumberTexture* score = numberObject(30, true);
    NumberTexture* second = numberObject(2, false);
    NumberTexture* enemies = numberObject(24, true);
    NumberTexture* unknown = numberObject(99, true);
    NumberTexture* stop = numberObject(0, true);
    NumberTexture* after = numberObject(2, true);
    // With no current stage state, nothing is bound.
    EXPECT_EQ(manager.BindNumberTextures(), 0) << "no stage state";
    EXPECT_EQ(chances->value, nullptr);

    StageState state;
    CurrentStageState = &state;
    // Kind 1 binds chances, 30 binds integerScore and 24 binds stats.enemies[1]. Kind 99 is passed
    // over. Kind 0 stops the search, so the kind-2 texture after it stays unbound. The kind-2
    // texture that is not first is unbound as well.
    EXPECT_EQ(manager.BindNumberTextures(), 0) << "kind 0 ends the binding";
    EXPECT_EQ(chances->value, reinterpret_cast<std::uint32_t*>(&state.chances));
    EXPECT_EQ(score->value, reinterpret_cast<std::uint32_t*>(&state.integerScore));
    EXPECT_EQ(second->value, nullptr);
    EXPECT_EQ(enemies->value, &state.stats.enemies[1]);
    EXPECT_EQ(unknown->value, nullptr);
    EXPECT_EQ(stop->value, nullptr);
    EXPECT_EQ(after->value, nullptr);
    CurrentStageState = nullptr;
}

TEST_F(ObjectManagerTest, SearchesLeaveTheirPointersWhenNothingQualifies) {
    GameObjectManager manager;
    PlayerGameObject player;
    CurrentPlayer = &player;
    // With an empty list, FindPlayer leaves the current pointer alone.
    manager.FindPlayer();
    EXPECT_EQ(CurrentPlayer, &player) << "no candidate";
    auto* impostor = new BasicGameObject;
    impostor->category = kCategoryPlayer;
    impostor->typeId = kTypePlayer;
    manager.Append(impostor);
    // An object with the player category and type that is only a BasicGameObject still replaces
    // the pointer, here with null.
    manager.FindPlayer();
    EXPECT_EQ(CurrentPlayer, nullptr) << "a candidate of another class";

    auto* plainState = new BasicGameObject;
    plainState->typeId = kTypeStageStateHolder;
    plainState->gameStateKind = kStateStage;
    plainState->gameState = new BasicGameState;
    manager.Append(plainState);
    // A holder whose state is not a StageState is not accepted.
    EXPECT_EQ(manager.FindStageState(), 0);
}

TEST_F(ObjectManagerTest, StageDrawQueuesUnderwaterObjectsAfterTheBase) {
    // Types 401, 410 and 411 go into UnderwaterDrawList instead of being drawn. Only type 7 is
    // drawn directly.
    for (std::int32_t id : {401, 7, 410, 411}) {
        auto* o = new BasicGameObject;
        o->typeId = id;
        o->currentTexture = AddSpy(*o, 0x1);
        TheStageObjectManager.Append(o);
    }
    auto* base = new BasicGameObject;
    base->category = kCategoryStageBase;
    base->typeId = kTypePlayer;
    base->currentTexture = AddSpy(*base, 0x1);
    TheStageObjectManager.Append(base);
    // Once detached, the base object is drawn before the rest of the list.
    ASSERT_EQ(TheStageObjectManager.DetachBaseObject(), 1);
    DrawLog().clear();
    TheStageObjectManager.Draw();
    ASSERT_EQ(DrawLog().size(), 2u);
    EXPECT_EQ(DrawLog()[0].owner, base);
    EXPECT_EQ(DrawLog()[1].owner->typeId, 7);
    EXPECT_EQ(UnderwaterDrawList.Count(), 3u);
    // Clear empties the underwater queue and forgets the detached base object.
    TheStageObjectManager.Clear();
    EXPECT_EQ(UnderwaterDrawList.Count(), 0u);
    EXPECT_EQ(TheStageObjectManager.baseObject, nullptr);
}

TEST_F(ObjectManagerTest, OutroShowsTheActorOfTheStage) {
    for (std::int32_t id : {1000, 1001, 5}) {
        auto* o = new BasicGameObject;
        o->typeId = id;
        o->currentTexture = AddSpy(*o, 0x1);
        TheOutroObjectManager.Append(o);
    }
    for (const auto& [stage, shown] :
         {std::pair{1, 1000}, std::pair{2, 1000}, std::pair{3, 1001}}) {
        CurrentStage = stage;
        DrawLog().clear();
        TheOutroObjectManager.Draw();
        ASSERT_EQ(DrawLog().size(), 2u);
        EXPECT_EQ(DrawLog()[0].owner->typeId, shown) << stage;
    }
    CurrentStage = 0;
}

TEST_F(ObjectManagerTest, EffectValuesReachTheOrientation) {
    GameObjectManager manager;
    auto* o = new BasicGameObject;
    o->orientation = new BasicOrientation;
    o->orientation->scale = Vector2{1.0f, 1.0f};
    o->effectBits = kEffectBitPosition | kEffectBitScale | kEffectBitRolling;
    o->effectPosition = Vector2{12.0f, 34.0f};
    o->effectScale = Vector2{300.0f, 0.5f};
    o->effectRolling = 45;
    o->positionWriteBack = 1;
    manager.Append(o);
    // With write-back set, the effect position becomes the centre. Scale and rolling go only to
    // what is drawn: the rolling value ends up in drawnAngle, and the stored scale and angle are
    // left unchanged.
    manager.ApplyEffectValues();
    EXPECT_FLOAT_EQ(o->orientation->centre.x, 12.0f);
    EXPECT_FLOAT_EQ(o->orientation->centre.y, 34.0f);
    EXPECT_FLOAT_EQ(o->orientation->scale.x, 1.0f) << "the stored scale stays";
    EXPECT_FLOAT_EQ(o->orientation->angle, 0.0f) << "the stored angle stays";
    EXPECT_EQ(o->orientation->drawnAngle, 45);
}

TEST_F(ObjectManagerTest, PositionEffectsAreClampedOnTheSlotThatIsDrawn) {
    struct Case {
        bool dynamic;
        std::uint8_t writeBack;
        Vector2 slot;    // the effect position after the frame, where the sprite is drawn
        Vector2 centre;  // the orientation's own centre
    };
    // Bounds of 0 to 100, shrunk by the half size of 10, clamp (150, -20) to (90, 10). With
    // write-back the centre takes the clamped point. Without it the centre keeps the unclamped
    // effect position.
    const Case cases[] = {
        {true, 0, {90.0f, 10.0f}, {150.0f, -20.0f}},
        {true, 1, {90.0f, 10.0f}, {90.0f, 10.0f}},
        {false, 0, {150.0f, -20.0f}, {150.0f, -20.0f}},  // a basic orientation has no bounds
    };
    for (const Case& c : cases) {
        GameObjectManager manager;
        auto* o = new BasicGameObject;
        if (c.dynamic) {
            auto* d = new DynamicOrientation;
            d->bounds = RECT{0, 0, 100, 100};
            o->orientation = d;
        } else {
            o->orientation = new BasicOrientation;
        }
        o->orientation->Attach(o);
        o->orientation->halfSize = Vector2{10.0f, 10.0f};
        o->effectBits = kEffectBitPosition;
        o->effectPosition = Vector2{150.0f, -20.0f};
        o->positionWriteBack = c.writeBack;
        manager.Append(o);
        manager.ApplyEffectValues();
        Vector2 drawn{};
        o->orientation->GetDrawPosition(&drawn);
        EXPECT_FLOAT_EQ(drawn.x, c.slot.x);
        EXPECT_FLOAT_EQ(drawn.y, c.slot.y);
        EXPECT_FLOAT_EQ(o->orientation->centre.x, c.centre.x);
        EXPECT_FLOAT_EQ(o->orientation->centre.y, c.centre.y);
    }
}

TEST_F(ObjectManagerTest, EntriesRemovalByIdAndManagerKinds) {
    GameObjectManager manager;
    for (int i = 0; i < 5; ++i) {
        auto* o = new BasicGameObject;
        // Objects 0 to 3 are stage entries, with object 1 given the kept type. Object 4 is the
        // only menu entry.
        o->category = i < 4 ? kCategoryStageEntry : kCategoryMenuEntry;
        o->typeId = i == 1 ? kTypeKeptOnListSwap : i;
        o->orientation = new BasicOrientation;
        o->orientation->centre = Vector2{100.0f + i, 0.0f};
        o->orientation->topLeftOffset = Vector2{-10.0f, 0.0f};
        manager.Append(o);
    }
    MenuEntry* entries = nullptr;
    // Three of the four stage entries are collected. leftX is centre.x plus topLeftOffset.x, so
    // 102 - 10 gives 92 for the object appended third. The caller owns the returned array.
    EXPECT_EQ(manager.CollectStageEntries(&entries), 3);
    EXPECT_FLOAT_EQ(entries[2].leftX, 92.0f);
    delete[] entries;
    EXPECT_EQ(manager.CollectMenuEntries(&entries), 1);
    EXPECT_EQ(entries[0].typeId, 4);
    delete[] entries;
    // Of the five objects, only one survives this call, and the id-500 removal that follows takes
    // it.
    manager.RemoveObjectsNotId500();
    ASSERT_EQ(manager.Objects().Count(), 1u);
    manager.RemoveObjectsId500();
    EXPECT_EQ(manager.Objects().Count(), 0u);

    // Kinds 1 to 3 map to the general, stage and UI managers. 0 and 4 map to none.
    EXPECT_EQ(GetObjectManager(1), &TheGeneralObjectManager);
    EXPECT_EQ(GetObjectManager(2), &TheStageObjectManager);
    EXPECT_EQ(GetObjectManager(3), &TheUIObjectManager);
    EXPECT_EQ(GetObjectManager(4), nullptr);
    EXPECT_EQ(GetObjectManager(0), nullptr);
}

}  // namespace

namespace {

TEST_F(ObjectManagerTest, StageBoundsPalettesAndStageSelectPictures) {
    // WaterLineY splits the screen. Water objects are bounded from 300 down to 480, the player's
    // bottom bound becomes 300, and the bait's bounds come from its half size and the rod tip.
    WaterLineY = 300.0f;
    GameObjectManager manager;
    auto* fish = new BasicGameObject;
    fish->category = kCategoryWater;
    fish->typeId = 12;
    fish->orientation = new qv::test::StillWaterOrientation;
    manager.Append(fish);
    auto* angler = new PlayerGameObject;
    angler->category = kCategoryPlayer;
    angler->typeId = kTypePlayer;
    angler->orientation = new DynamicOrientation;
    angler->rodTip = Vector2{0.0f, 100.0f};
    angler->bait = new BasicGameObject;
    angler->bait->orientation = new DynamicOrientation;
    angler->bait->orientation->halfSize = Vector2{4.5f, 3.5f};
    auto* palette = static_cast<PaletteTexture*>(angler->AddTexture(kTexturePalette, nullptr));
    palette->paletteKind = 101;
    manager.Append(angler);
    manager.SetMoveBounds();
    manager.BindPaletteTextures();
    const RECT w = static_cast<DynamicOrientation*>(fish->orientation)->bounds;
    EXPECT_EQ(w.top, 300);
    EXPECT_EQ(w.bottom, 480);
    EXPECT_EQ(static_cast<DynamicOrientation*>(angler->orientation)->bounds.bottom, 300);
    const RECT b = static_cast<DynamicOrientation*>(angler->bait->orientation)->bounds;
    EXPECT_EQ(b.left, -4);
    EXPECT_EQ(b.top, 196);
    EXPECT_EQ(b.bottom, 380);
    // Palette kind 101 binds to the shared palette index.
    EXPECT_EQ(palette->value, &TheSharedPaletteIndex);

    for (std::int32_t cursor = 0; cursor < 3; ++cursor) {
        auto* picture = new BasicGameObject;
        picture->category = kCategoryStagePicture;
        picture->typeId = cursor;
        TheSSObjectManager.Append(picture);
    }
    auto* actor = new BasicGameObject;
    actor->typeId = kTypeActor1001;
    actor->orientation = new BasicOrientation;
    actor->orientation->centre = Vector2{5.0f, 5.0f};
    TheSSObjectManager.Append(actor);
    // DetachActors moves the actor out of the list into actor1001, which leaves the three
    // pictures, and resets its x to 0.
    TheSSObjectManager.DetachActors();
    EXPECT_EQ(TheSSObjectManager.actor1001, actor);
    EXPECT_FLOAT_EQ(actor->orientation->centre.x, 0.0f);
    EXPECT_EQ(TheSSObjectManager.Objects().Count(), 3u);
    // Selecting stage 2 highlights the list object at index 2.
    TheSSObjectManager.SelectStage(2);
    EXPECT_EQ(TheSSObjectManager.highlighted, TheSSObjectManager.ObjectAt(2));
}

}  // namespace
