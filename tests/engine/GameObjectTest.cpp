/*
 * Tests a game object's state and component rules: texture choice by state mask, state changes,
 * liveness from the top bits, drawing of children, updates while paused, Init and copying.
 * Textures and physics are spies from SpyParts that count resets, updates and draws, and draws go
 * into a shared DrawLog. The tests therefore read those counts rather than screen output. Texture
 * selection runs as a parameterised table over one fixed set of four textures. The other tests
 * build their objects by hand, and IsRunning is set back to 1 after a test clears it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "EngineTestSupport.h"
#include "SpyParts.h"
#include "engine/GameState.h"
#include "engine/Orientation.h"
#include "engine/WaterOrientation.h"

namespace {

using qv::test::AddSpy;
using qv::test::DrawLog;
using qv::test::SpyPhysics;
using qv::test::SpyTexture;

// One selection row: which texture is current before the call, the bits and only-if-new flag
// passed to SetState, the texture expected to become current, and the texture expected to record
// one reset.
struct SelectCase {
    const char* name;
    int currentBefore;  // index of the current texture before, -1 none
    std::uint32_t bits;
    std::uint32_t onlyIfNew;
    int chosen;
    int resetOf;  // texture reset by the selection, -1 none
};

// gtest uses this to name a failing row by its description instead of printing its raw bytes.
void PrintTo(const SelectCase& c, std::ostream* os) {
    *os << c.name;
}

// Masks of the four textures: 0x30, 0x10, 0x1, 0x200.
const SelectCase kSelectCases[] = {
    {"exact match beats an earlier shared bit", -1, 0x10, 0, 1, -1},
    {"shared bit", -1, 0x20, 0, 0, -1},
    {"unserved bits fall back to the default", -1, 0x400, 0, 2, -1},
    {"only-if-new keeps a texture that shares a bit", 0, 0x10, 1, 0, -1},
    {"without only-if-new the same bits reselect", 0, 0x10, 0, 1, 0},
    {"the chosen texture is reset when it was current", 1, 0x10, 0, 1, 1},
    {"only-if-new still changes when no bit is shared", 0, 0x200, 1, 3, 0},
};

class SelectTest : public testing::TestWithParam<SelectCase> {};

// Worked rows: with bits 0x10, texture 1 (mask 0x10) matches exactly and beats texture 0 (0x30),
// which only shares the bit. Bits 0x400 match no mask, so texture 2 (0x1) is used.
TEST_P(SelectTest, PicksByMask) {
    const SelectCase& c = GetParam();
    BasicGameObject object;
    SpyTexture* t[4] = {AddSpy(object, 0x30), AddSpy(object, 0x10), AddSpy(object, 0x1),
                        AddSpy(object, 0x200)};
    object.currentTexture = c.currentBefore >= 0 ? t[c.currentBefore] : nullptr;
    // SetState returns the requested bits in every row, even when no texture serves them.
    EXPECT_EQ(object.SetState(c.bits, nullptr, c.onlyIfNew), static_cast<std::int32_t>(c.bits));
    EXPECT_EQ(object.stateBits, c.bits);
    EXPECT_EQ(object.currentTexture, t[c.chosen]);
    // Whenever a selection happens, the texture that was current before the call gets exactly one
    // reset. Nothing is reset when no texture was current, or when only-if-new kept the current
    // one.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(t[i]->resets, i == c.resetOf ? 1 : 0) << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, SelectTest, testing::ValuesIn(kSelectCases));

// When no texture serves the state, a plain object ends up with no current texture and its
// orientation's texture is cleared. A water object falls back to its first texture instead.
TEST(GameObject, WithoutAnyServingTextureOnlyWaterObjectsDiffer) {
    BasicGameObject plain;
    plain.orientation = new BasicOrientation;
    AddSpy(plain, 0x40);
    EXPECT_EQ(plain.SelectTextureForState(0x2, nullptr, 0), 1);
    EXPECT_EQ(plain.currentTexture, nullptr);
    EXPECT_EQ(plain.orientation->texture, nullptr);

    BasicGameObject fish;
    fish.category = kCategoryWater;
    SpyTexture* first = AddSpy(fish, 0x40);
    AddSpy(fish, 0x80);
    EXPECT_EQ(fish.SelectTextureForState(0x2, nullptr, 0), 1);
    EXPECT_EQ(fish.currentTexture, first) << "a water object always shows something";

    // A water object with no textures at all returns -1, is set to kStateRemove and paused, and
    // clears IsRunning. The flag is set first so that the clearing can be seen.
    IsRunning = 1;
    BasicGameObject bare;
    bare.category = kCategoryWater;
    bare.stateBits = 0x10;
    EXPECT_EQ(bare.SetState(0x1, nullptr, 0), -1);
    EXPECT_EQ(bare.stateBits, kStateRemove);
    EXPECT_EQ(bare.paused, 1);
    EXPECT_FALSE(IsRunning);
    IsRunning = 1;
}

// Worked: 0x211 with 0xF0 cleared gives 0x201. In the second call, 0x201 with 0xF00 cleared and
// 0x200 set is still 0x201, and the 0x200 texture becomes current.
TEST(GameObject, ChangeStateClearsSetsAndSelects) {
    BasicGameObject object;
    AddSpy(object, 0x1);
    SpyTexture* hooked = AddSpy(object, 0x200);
    object.stateBits = 0x211;
    EXPECT_EQ(object.ChangeState(0xF0, 0, nullptr, 1), 0x201);
    EXPECT_EQ(object.ChangeState(0xF00, 0x200, nullptr, 1), 0x201);
    EXPECT_EQ(object.currentTexture, hooked);
}

// An object is alive while none of the top four bits (0xF0000000) is set: 0x0FFFFFFF is alive,
// while 0x40000001 is not.
TEST(GameObject, IsAliveUntilATopNibbleBit) {
    const std::pair<std::uint32_t, int> cases[] = {
        {0x1, 1}, {0x0FFFFFFF, 1}, {0x10000000, 0}, {0x80000000, 0}, {0x40000001, 0}};
    for (const auto& [bits, alive] : cases) {
        BasicGameObject o;
        o.stateBits = bits;
        EXPECT_EQ(o.IsAlive(), alive) << std::hex << bits;
    }
}

// Drawing is skipped only when stateBits equals kStateRemove exactly; adding any other bit brings
// it back. The parent draws with no offset, then each textured child draws offset by the parent
// centre (100,50). The grandchildren and the untextured child add no draws, which gives three in
// all.
TEST(GameObject, DrawHidesOnlyTheExactRemoveWordAndOffsetsChildren) {
    struct Case {
        std::uint32_t bits;
        std::size_t draws;
    };
    for (const Case c : {Case{kStateRemove, 0u}, Case{kStateRemove | 0x1, 3u}, Case{0x1, 3u}}) {
        DrawLog().clear();
        BasicGameObject parent;
        parent.orientation = new BasicOrientation;
        parent.orientation->centre = Vector2{100.0f, 50.0f};
        parent.currentTexture = AddSpy(parent, 0x1);
        for (int i = 0; i < 2; ++i) {
            auto* child = new BasicGameObject;
            child->currentTexture = AddSpy(*child, 0x1);
            auto* grandchild = new BasicGameObject;
            grandchild->currentTexture = AddSpy(*grandchild, 0x1);
            child->AddChild(grandchild);
            parent.AddChild(child);
        }
        parent.AddChild(new BasicGameObject);  // no texture: not drawn
        parent.stateBits = c.bits;
        parent.Draw();
        ASSERT_EQ(DrawLog().size(), c.draws) << std::hex << c.bits;
        if (c.draws == 0) continue;
        EXPECT_FALSE(DrawLog()[0].hasOffset);
        EXPECT_TRUE(DrawLog()[1].hasOffset);
        EXPECT_FLOAT_EQ(DrawLog()[1].offset.x, 100.0f);
        EXPECT_FLOAT_EQ(DrawLog()[2].offset.y, 50.0f);
        EXPECT_EQ(DrawLog()[1].owner, parent.ChildAt(0));
    }
}

// The first call runs unpaused and the second paused. Only the unpaused call reaches the physics,
// while both calls update the texture and the child.
TEST(GameObject, PausedObjectStillUpdatesTextureAndChildren) {
    int physicsUpdates = 0;
    BasicGameObject object;
    object.orientation = new BasicOrientation;
    object.orientation->AddPhysics(new SpyPhysics(&physicsUpdates));
    SpyTexture* texture = AddSpy(object, 0x1);
    object.currentTexture = texture;
    auto* child = new BasicGameObject;
    SpyTexture* childTexture = AddSpy(*child, 0x1);
    child->currentTexture = childTexture;
    object.AddChild(child);
    for (const int paused : {0, 1}) {
        object.paused = paused;
        object.Update(0.1);
    }
    EXPECT_EQ(texture->updates, 2);
    EXPECT_EQ(childTexture->updates, 2);
    EXPECT_EQ(physicsUpdates, 1);
}

// AddTexture refuses kinds 7 and 0. Init then clears the pause, records the manager, gathers the
// flip axis into flipTurnAxes, sets texture owners, rewinds animations and selects the flip
// texture.
TEST(GameObject, InitRestartsAnimationsAndGathersFlipAxes) {
    BasicGameObject object;
    auto* flip = static_cast<FlipTexture*>(object.AddTexture(kTextureFlip, nullptr));
    flip->flipAxis = 2;
    flip->taiouState = 0x1;
    auto* anim = static_cast<AnimationTexture*>(object.AddTexture(kTextureAnimation, nullptr));
    anim->frame = 3;
    anim->commandCount = 1;
    // The command would pause the object with 7 if it ran. Because paused still reads 0 after
    // Init, the restart must have dropped the command without running it.
    anim->commands = new CommandEntry[1];
    anim->commands[0].type = kCmdChangeGOPause;
    auto* pause = new CS_ChangeGOPause;
    pause->target = &object;
    pause->pause = 7;
    anim->commands[0].command = pause;
    EXPECT_EQ(object.AddTexture(7, nullptr), nullptr);
    EXPECT_EQ(object.AddTexture(0, nullptr), nullptr);
    EXPECT_EQ(object.textures.Count(), 2u);

    object.paused = 1;
    EXPECT_EQ(object.Init(&TheUIObjectManager), 1);
    EXPECT_EQ(object.paused, 0);
    EXPECT_EQ(object.flipTurnAxes, 2);
    EXPECT_EQ(flip->owner, &object);
    EXPECT_EQ(anim->frame, 0u);
    EXPECT_EQ(anim->commands, nullptr) << "restart drops commands unrun";
    EXPECT_EQ(object.manager, &TheUIObjectManager);
    EXPECT_EQ(object.currentTexture, flip);
}

// Copy construction gives the clone its own orientation, move points, textures, intervals, game
// state and children. It restarts the clone in state 0x1 and unpaused, but keeps effectBits.
TEST(GameObject, CloneCopiesEveryComponentAndStartsAsNew) {
    BasicGameObject prototype;
    std::strcpy(prototype.objectName, "Fish2_Big");
    prototype.category = kCategoryWater;
    prototype.typeId = 12;
    prototype.orientationKind = kOrientationDynamic;
    auto* dyn = new DynamicOrientation;
    dyn->movePoint = BasicMovePoint(2);
    MovePathRecord path[2] = {{1, 2, 0.5}, {3, 4, 0.5}};
    dyn->movePoint.SetPoints(2, path);
    dyn->centre = Vector2{10.0f, 20.0f};
    prototype.orientation = dyn;
    auto* basic = prototype.AddTexture(kTextureBasic, nullptr);
    basic->taiouState = 0x1;
    auto* anim = static_cast<AnimationTexture*>(prototype.AddTexture(kTextureAnimation, nullptr));
    anim->taiouState = 0x10;
    anim->frameCount = 2;
    anim->intervals = std::make_unique<float[]>(2);
    anim->intervals[1] = 0.25f;
    prototype.textureCount = 2;
    prototype.gameStateKind = kStateStage;
    auto* stage = new StageState;
    stage->waterLine = 250;
    stage->waterRect = RECT{0, 250, 640, 480};
    prototype.gameState = stage;
    prototype.AddChild(new BasicGameObject);
    prototype.stateBits = 0x20;
    prototype.paused = 1;
    prototype.effectBits = 0x10;
    prototype.effectScale = Vector2{2.0f, 2.0f};
    // WaterLineY is zeroed so the copy of the stage state can be seen setting it back to 250.
    WaterLineY = 0.0f;

    BasicGameObject clone(prototype);
    EXPECT_STREQ(clone.objectName, "Fish2_Big");
    EXPECT_EQ(clone.stateBits, 0x1u);
    EXPECT_EQ(clone.paused, 0);
    EXPECT_EQ(clone.effectBits, 0x10u);
    ASSERT_NE(clone.orientation, nullptr);
    EXPECT_NE(clone.orientation, prototype.orientation);
    auto* copied = dynamic_cast<DynamicOrientation*>(clone.orientation);
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied->movePoint.points.get(), dyn->movePoint.points.get());
    EXPECT_FLOAT_EQ(copied->movePoint.points[1].x, 3.0f);
    EXPECT_EQ(copied->owner, &clone);
    ASSERT_EQ(clone.textures.Count(), 2u);
    EXPECT_NE(clone.TextureAt(0), basic);
    // The current texture is the copy's first texture, the one whose taiouState matches the
    // restarted state 0x1.
    EXPECT_EQ(clone.currentTexture, clone.TextureAt(0));
    auto* animCopy = dynamic_cast<AnimationTexture*>(clone.TextureAt(1));
    ASSERT_NE(animCopy, nullptr);
    EXPECT_NE(animCopy->intervals.get(), anim->intervals.get());
    EXPECT_FLOAT_EQ(animCopy->intervals[1], 0.25f);
    ASSERT_NE(clone.gameState, nullptr);
    EXPECT_NE(clone.gameState, prototype.gameState);
    EXPECT_FLOAT_EQ(WaterLineY, 250.0f) << "copying a stage state sets the water line";
    EXPECT_EQ(WaterRect.top, 250);
    ASSERT_EQ(clone.children.Count(), 1u);
    EXPECT_NE(clone.ChildAt(0), prototype.ChildAt(0));
}

// Each row gives a source class, a kind, and whether cloning by that kind succeeds.
TEST(GameObject, ComponentCloneNeedsTheExactClassOfItsKind) {
    const qv::test::StillWaterOrientation water;
    const DynamicOrientation dynamic;
    struct Case {
        const BasicOrientation* source;
        std::int32_t kind;
        std::int32_t result;
    };
    for (const Case c : {Case{&water, 1, 1}, Case{&water, 2, 0}, Case{&water, 3, 1},
                         Case{&dynamic, 2, 1}, Case{&dynamic, 3, 0}, Case{&dynamic, 4, 0}}) {
        // out starts non-null so the test can see that a refused clone writes null into it.
        BasicOrientation* out = new BasicOrientation;
        EXPECT_EQ(BasicGameObject::CloneOrientationByKind(&out, c.source, c.kind), c.result);
        EXPECT_EQ(out != nullptr, c.result == 1);
        delete out;
    }
    const FishState fish;
    BasicGameState* state = nullptr;
    // A FishState is refused as kStateWaterObject but accepted as kStateFish and kStateBasic, and
    // the kStateFish copy keeps the fish kind.
    EXPECT_EQ(BasicGameObject::CloneGameStateByKind(&state, &fish, kStateWaterObject), 0);
    EXPECT_EQ(BasicGameObject::CloneGameStateByKind(&state, &fish, kStateFish), 1);
    EXPECT_EQ(state->kind, static_cast<std::uint32_t>(kStateFish));
    EXPECT_EQ(BasicGameObject::CloneGameStateByKind(&state, &fish, kStateBasic), 1);
    delete state;
}

}  // namespace
