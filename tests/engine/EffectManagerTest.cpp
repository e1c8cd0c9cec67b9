/*
 * Tests of the effect manager that need no effect files. Start builds an Effect by hand with one
 * segment and one pause-changing command, stores it in a manager slot and sets its bit on the
 * object. Each test then finishes, removes, clears or deletes that effect. It checks the object's
 * pause value and effect bits, and for scale the orientation. The expectations show that ending an
 * effect runs its commands and clears its bit, while Clear drops the commands and leaves the bit
 * set.
 */
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "engine/Orientation.h"
#include "engine/Texture.h"
#include "engine/TextureResource.h"

namespace {

using qv::test::EngineTest;

class EffectManagerTest : public EngineTest {
  protected:
    // An effect on object whose one command sets the object's pause value.
    Effect* Start(BasicGameObject* object, std::uint32_t bit, std::uint32_t pauseValue) {
        auto* e = new Effect;
        e->object = object;
        e->effectBit = bit;
        e->segmentCount = 1;
        e->commandCount = 1;
        e->commands = new CommandEntry[1];
        auto* c = new CS_ChangeGOPause;
        c->target = object;
        c->pause = pauseValue;
        e->commands[0].type = kCmdChangeGOPause;
        e->commands[0].command = c;
        // The slot holds the effect's address as an integer, so the pointer goes through
        // uintptr_t, which keeps the address intact.
        TheEffectManager.AddSlot()->value = reinterpret_cast<std::uintptr_t>(e);
        // The tests expect ending the effect to clear this bit, so it must be set here first.
        object->effectBits |= bit;
        return e;
    }
};

TEST_F(EffectManagerTest, FinishedEffectsRunTheirCommandsOnceAndClearTheirBit) {
    BasicGameObject object;
    Effect* e = Start(&object, kEffectBitColour, 5);
    // With finished set, the next Update ends the effect at once: its command sets paused to 5,
    // and the frame time is still recorded.
    e->finished = 1;
    TheEffectManager.Update(0.02);
    EXPECT_EQ(TheEffectManager.Count(), 0u);
    EXPECT_EQ(object.paused, 5);
    EXPECT_EQ(object.effectBits, 0u);
    EXPECT_DOUBLE_EQ(TheEffectManager.frameTime, 0.02);
}

TEST_F(EffectManagerTest, RemoveRefusesAnEffectThatIsGone) {
    BasicGameObject object;
    Effect* e = Start(&object, kEffectBitPosition, 2);
    EXPECT_EQ(TheEffectManager.RemoveEffect(e), 1);
    EXPECT_EQ(object.paused, 2);
    EXPECT_EQ(object.effectBits, 0u);
    // The first call ended the effect and ran its command; a second call on the same pointer finds
    // nothing and returns 0.
    EXPECT_EQ(TheEffectManager.RemoveEffect(e), 0);
}

TEST_F(EffectManagerTest, ClearDropsCommandsAndBits) {
    BasicGameObject object;
    Start(&object, kEffectBitRolling, 9);
    TheEffectManager.Clear();
    EXPECT_EQ(TheEffectManager.Count(), 0u);
    EXPECT_EQ(object.paused, 0);
    // Clear discards the effect without running its command, so paused stays 0 and the rolling bit
    // is still set.
    EXPECT_EQ(object.effectBits, kEffectBitRolling);
}

TEST_F(EffectManagerTest, ScaleEffectWritesBackOrIsUndone) {
    BasicTextureResource resource;
    resource.scale = Vector2{1.0f, 1.0f};
    // One pass without write-back and one with it, each on a fresh object.
    for (const std::int16_t writeBack : {0, 1}) {
        BasicGameObject object;
        BasicTexture* texture = object.AddTexture(kTextureBasic, nullptr);
        texture->resource = &resource;
        object.orientation = new BasicOrientation;
        object.orientation->texture = texture;
        object.orientation->baseSize = Vector2{20.0f, 10.0f};
        Vector2 own{1.0f, 1.0f};
        object.orientation->SetScale(nullptr, &own);
        // What the effect's frames did: the size follows the effect scale, the own scale stays.
        object.effectScale = Vector2{2.0f, 3.0f};
        Vector2 applied = object.effectScale;
        object.orientation->ApplyScale(&applied);
        ASSERT_FLOAT_EQ(object.orientation->size.y, 30.0f);
        Effect* e = Start(&object, kEffectBitScale, 0);
        e->UpdateAtDeleteEM = writeBack;
        TheEffectManager.DeleteEffect(e);
        // Base size 20x10 times effect scale 2x3 gave 40x30. With write-back, scale 3 stays and so
        // does 40x30. Without it, the own scale 1 gives back 20x10.
        EXPECT_FLOAT_EQ(object.orientation->scale.y, writeBack ? 3.0f : 1.0f) << writeBack;
        EXPECT_FLOAT_EQ(object.orientation->size.x, writeBack ? 40.0f : 20.0f) << writeBack;
        EXPECT_FLOAT_EQ(object.orientation->size.y, writeBack ? 30.0f : 10.0f) << writeBack;
    }
}

}  // namespace
