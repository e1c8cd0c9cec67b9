// The start and the end of a strike on the real angler: a pickup while the angler cannot act.
#include "AnglerFixture.h"
#include "game/item/Item.h"

namespace qv::test {
namespace {

class StrikeStartTest : public AnglerTest {
  protected:
    void SetUp() override {
        AnglerTest::SetUp();
        Pack("Item_Makie_01.txt", MeterFile(1.0f, -1, 64.0f, 64.0f), "PowerMeter");
    }
    // A ground bait afloat at the point.
    BasicItem* Afloat(const Vector2& at) {
        const std::uint8_t level = 1;
        BasicItem* item = CreateItemObject(nullptr, 1, &level);
        item->orientation->SetPosition(nullptr, at.x, at.y);
        item->itemState = kItemInWater;
        TheStageObjectManager.Append(item);
        item->Init(&TheStageObjectManager);
        return item;
    }
};

TEST_F(StrikeStartTest, AnItemIsPickedUpOnlyWhenTheAnglerCanAct) {
    for (const bool turning : {true, false}) {
        SCOPED_TRACE(turning ? "turning" : "standing");
        Play(1);
        Lower(40.0f);
        BasicItem* item = Afloat(HookPosition);
        if (turning) {
            angler->OnActionButton(4);
            Frame();
            ASSERT_NE(angler->stateBits & kStateFlipTurnMask, 0u);
            angler->itemButtonHeld = 1;
            for (int i = 0; i < 500 && (angler->stateBits & kStateFlipTurnMask) != 0; ++i) {
                item->orientation->centre = HookPosition;
                Frame();
                EXPECT_EQ(CurrentStageState->chances, 5);
                if ((angler->stateBits & kStateFlipTurnMask) == 0) break;  // taken as it ended
                EXPECT_EQ(angler->hooked, 0u);
                EXPECT_EQ(item->paused, 0) << "left in the water";
            }
        }
        angler->itemButtonHeld = 1;
        if (angler->hooked == 0) {
            item->orientation->centre = HookPosition;
            Frame();
        }
        EXPECT_EQ(angler->hooked, 1u) << "taken once the angler can act";
        EXPECT_EQ(angler->itemOnHook, 1u);
        EXPECT_EQ(CurrentStageState->chances, 5);
        angler->itemButtonHeld = 0;
        angler->EndStrikeQuietly();
        ChangeScene(kSceneMainMenu, nullptr);
    }
}

}  // namespace
}  // namespace qv::test
